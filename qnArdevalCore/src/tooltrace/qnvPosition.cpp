/*
 * Small geometric helpers for tool positions: cleaning and moving along a direction, a
 * collinearity test over a range of frames, and a fallback for a vanishing 2D direction. They
 * share one absolute threshold, below which a component counts as zero.
 */
#include <qnArdevalCore/tooltrace/qnvPosition.h>

#include <cmath>
#include <stdexcept>

namespace Ardeval
{
namespace
{
constexpr float kZero = 1e-6f;

const cadcam::qnTPoint3d<float>& PositionAt(const std::vector<MATH::Frame<float>>& frames, int index)
{
    // The cast to an unsigned type is only reached for indices of 0 or more, so a negative index
    // cannot wrap around to a large one.
    if (index < 0 || static_cast<std::size_t>(index) >= frames.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return frames[static_cast<std::size_t>(index)].position;
}
} // namespace

void qnvPosition::CleanUpDirection()
{
    if (std::fabs(direction.x) < kZero)
        direction.x = 0.0f;
    if (std::fabs(direction.y) < kZero)
        direction.y = 0.0f;
    // A direction without length would be useless as an axis, so it becomes the z axis.
    if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f)
        direction = Point(0.0f, 0.0f, 1.0f);
}

qnvPosition qnvPosition::MovedAlongDirection(float d) const
{
    return qnvPosition(position + direction * d, direction);
}

bool ArePositionsCollinear(const std::vector<MATH::Frame<float>>& frames, int first, int last)
{
    // Fewer than three frames always lie on a line; this also returns before an index is checked.
    if (last - first < 2)
        return true;
    const cadcam::qnTPoint3d<float>& p = PositionAt(frames, first);
    const cadcam::qnTPoint3d<float> d = p - PositionAt(frames, last);
    for (int i = first + 1; i <= last; ++i)
    {
        const cadcam::qnTPoint3d<float>& s = PositionAt(frames, i);
        float ratios[3];
        int count = 0;
        for (std::size_t k = 0; k < 3; ++k)
        {
            // An axis on which first and last agree cannot be divided by, so each frame must match
            // the first one there.
            if (std::fabs(d[k]) <= kZero)
            {
                if (std::fabs(s[k] - p[k]) > kZero)
                    return false;
            }
            else
                ratios[count++] = (s[k] - p[k]) / d[k];
        }
        // With a single varying axis the fixed axes have already proved the frame to be on the
        // line; with none, it coincides with the first.
        if (count < 2)
            continue;
        float mean = 0.0f;
        for (int k = 0; k < count; ++k)
            mean += ratios[k];
        mean /= static_cast<float>(count);
        // On a line the ratios agree. From (0, 0, 0) to (2, 4, 0), the frame (1, 2, 0) gives -0.5
        // and -0.5 and passes, while (1, 3, 0) gives -0.5 and -0.75 and fails. Order along the
        // line is not tested.
        for (int k = 0; k < count; ++k)
            if (std::fabs(mean - ratios[k]) > kZero)
                return false;
    }
    return true;
}

cadcam::qnTPoint2d<float> GetNonZeroDirection2d(const cadcam::qnTPoint2d<float>& direction)
{
    if (std::fabs(direction.x) <= kZero && std::fabs(direction.y) <= kZero)
        return cadcam::qnTPoint2d<float>(0.0f, 1.0f);
    return direction;
}
} // namespace Ardeval
