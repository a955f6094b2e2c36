#pragma once
// Where a tool stands: a point on the tool axis (the tool tip at a move's
// ends) and the axis as a unit direction record. Both constructors refuse a
// null orientation ("Orientation is null in qnvSolidPosition!") when all three
// components of the given vector (or of the given record's vector) lie within
// 1e-6 of 0. The vector form tests the vector as given: one of length between
// 1e-6 and about 1e-3 is accepted, although its record becomes the zero
// direction. The copies never fail.
#include "SolidIntersection/Sweepers/qnvSIVectorDirections.h"

namespace Ardeval
{
class qnvSolidPosition
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    // The origin with the zero orientation.
    qnvSolidPosition() = default;
    qnvSolidPosition(const Point& point, const Point& orientationVector);
    qnvSolidPosition(const Point& point, const qnvUnitVectorDirections& directions);

    // The orientation negated.
    qnvSolidPosition Flipped() const;
    // z of the position and of the orientation negated.
    qnvSolidPosition MirroredZ() const;
    // Moved by d along the orientation.
    qnvSolidPosition OffsetAlongOrientation(float d) const;

    Point position;
    qnvUnitVectorDirections orientation;
};
} // namespace Ardeval
