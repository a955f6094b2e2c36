#pragma once
// A tool tip position with its tool axis (from the tip towards the shank, not
// necessarily of unit length), the form in which revolved traces hand out
// their ends, and two small helpers beside the traces: the collinearity test
// over a run of frames and the non-zero 2D direction. All in float.
#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnTPoint.h>

#include <vector>

namespace Ardeval
{
class qnvPosition
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    qnvPosition() = default;
    qnvPosition(const Point& position_, const Point& direction_) : position(position_), direction(direction_)
    {
    }
    virtual ~qnvPosition() = default;

    // An x or y below 1e-6 in magnitude becomes 0; an all-zero direction
    // then becomes (0, 0, 1). z is never snapped.
    void CleanUpDirection();
    // A copy moved by d times the direction.
    qnvPosition MovedAlongDirection(float d) const;

    Point position;
    Point direction = Point(0.0f, 0.0f, 1.0f);
};

// Whether every frame position from first + 1 up to last lies on the line
// through the positions at first and last (within 1e-6 per coordinate and per
// line parameter); points beyond the ends pass. Fewer than two steps apart is
// always collinear. An index outside the vector throws std::out_of_range.
bool ArePositionsCollinear(const std::vector<MATH::Frame<float>>& frames, int first, int last);

// The direction unchanged, or (0, 1) when both components lie within 1e-6 of 0.
cadcam::qnTPoint2d<float> GetNonZeroDirection2d(const cadcam::qnTPoint2d<float>& direction);
} // namespace Ardeval
