/*
 * Tests whether a box of grid cells is cut by one of several parallel planes, which the
 * constructor converts to grid indices once.
 */
#include <qnArdevalCore/triangulation/qnCubeFilterBase.h>

#include <algorithm>

namespace mesh
{
namespace
{
// Of the largest axis spacing: how near a plane a box still counts as cut.
constexpr float kPlaneToleranceFactor = 0.05f;
} // namespace

qnCubeFilterPlane::qnCubeFilterPlane(const float (&normal)[3], const std::vector<float>& planeOffsets,
                                     const Scaling (&scalings)[3])
    : offsets(planeOffsets)
{
    float originTerm = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        // With normal (0,0,1), z origin 10, spacing 2 on each axis and offset 15, the scaled
        // normal is (0,0,2), the offset becomes 5 and the tolerance 0.1.
        scaledNormal[a] = normal[a] * scalings[a].spacing;
        originTerm += normal[a] * scalings[a].origin;
    }
    for (float& d : offsets)
        d -= originTerm;
    tolerance = kPlaneToleranceFactor * std::max({scalings[0].spacing, scalings[1].spacing, scalings[2].spacing});
}

// True when the box has corners on both sides of a plane or one within the tolerance. In the
// example above k = 2 and nk = 1 give -1 and 1, a cut; k = 3 gives 1 and 3, none.
bool qnCubeFilterPlane::PreTest(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                std::uint64_t nj, std::uint64_t nk) const
{
    const float xs[2] = {static_cast<float>(i), static_cast<float>(i + ni)};
    const float ys[2] = {static_cast<float>(j), static_cast<float>(j + nj)};
    const float zs[2] = {static_cast<float>(k), static_cast<float>(k + nk)};
    for (const float offset : offsets)
    {
        bool below = false, above = false;
        for (const float x : xs)
            for (const float y : ys)
                for (const float z : zs)
                {
                    const float value = scaledNormal[0] * x + scaledNormal[1] * y + scaledNormal[2] * z - offset;
                    below = below || value <= tolerance;
                    above = above || value >= -tolerance;
                }
        if (below && above)
            return true;
    }
    return false;
}
} // namespace mesh
