/*
 * Sorts the triangles of a mesh by the sign of the stored normal's z and compares the three counts
 * with expected ones. No tolerance applies, so a z of 0.0001 is up, and only what is neither above
 * nor below zero is vertical. The mesh pointer must not be null.
 */
#include <qnvPullDownTestHelpers.h>

namespace ArdevalMeshTesting
{
void GetNumTrianglesUpDownVertical(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh, std::uint64_t& up,
                                   std::uint64_t& down, std::uint64_t& vertical)
{
    up = 0;
    down = 0;
    vertical = 0;
    for (const auto& triangle : mesh->GetTriangles())
    {
        const float z = triangle.normal.z;
        if (z > 0)
            ++up;
        else if (z < 0)
            ++down;
        else
            ++vertical;
    }
}

testing::AssertionResult NumTrianglesUpDownVertical(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh,
                                                    std::uint64_t up, std::uint64_t down, std::uint64_t vertical)
{
    std::uint64_t u = 0, d = 0, v = 0;
    GetNumTrianglesUpDownVertical(mesh, u, d, v);
    if (u == up && d == down && v == vertical)
        return testing::AssertionSuccess();
    // The message carries the counts that were found, since the expected ones already stand in the
    // calling test.
    return testing::AssertionFailure() << "Direction (up, down, vertical)"
                                       << " is (" << u << ", " << d << ", " << v << ")";
}
} // namespace ArdevalMeshTesting
