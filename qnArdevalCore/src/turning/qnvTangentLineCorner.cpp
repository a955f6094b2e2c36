/*
 * Finds where the tangent lines of two points meet, each line given by its point and normal.
 * Near-parallel lines yield the midpoint, or nothing when both stamps agree above their two lowest
 * bits; a meeting point too far from p1 also falls back to the midpoint.
 */
#include <qnArdevalCore/turning/qnvTangentLineCorner.h>

#include <cmath>
#include <cstdint>

namespace Ardeval
{
void ComputeLineIntersection2d(const cadcam::qnTPoint2d<float>& p1, const cadcam::qnTPoint2d<float>& n1,
                               const qnvVertexData& a1, const cadcam::qnTPoint2d<float>& p2,
                               const cadcam::qnTPoint2d<float>& n2, const qnvVertexData& a2,
                               cadcam::qnTPoint2d<float>& point, bool& hasPoint, bool& isIntersection,
                               float cosineThreshold, float maxDistance)
{
    hasPoint = false;
    isIntersection = false;
    const cadcam::qnTPoint2d<float> middle((p1.x + p2.x) * 0.5f, (p1.y + p2.y) * 0.5f);
    const float d = n1.x * n2.x + n1.y * n2.y;
    if (std::fabs(std::fabs(d) - 1.0f) <= 1e-6f || d > cosineThreshold + 1e-6f)
    {
        const std::uint32_t move1 = static_cast<std::uint32_t>(a1.stamp) >> 2;
        const std::uint32_t move2 = static_cast<std::uint32_t>(a2.stamp) >> 2;
        if (move1 == move2)
            return;
        point = middle;
        hasPoint = true;
        return;
    }
    hasPoint = true;
    // The tangent at p1 runs along (-n1.y, n1.x). With p1 (0, 0), n1 (0, 1), p2 (2, 1), n2 (1, 0),
    // t is -2 and the point (2, 0).
    const float t = ((p2.x - p1.x) * n2.x + (p2.y - p1.y) * n2.y) / (n1.x * n2.y - n1.y * n2.x);
    if (std::fabs(t) <= maxDistance + 1e-6f)
    {
        point = cadcam::qnTPoint2d<float>(p1.x - t * n1.y, p1.y + t * n1.x);
        isIntersection = true;
        return;
    }
    point = middle;
}
} // namespace Ardeval
