/*
 * Pairs a point with an axis direction, refuses a null direction on construction, and derives
 * changed copies that leave the original as it was.
 */
#include "SolidIntersection/Intersectors/qnvSolidPosition.h"

#include "SolidIntersection/qnvSITolerances.h"

#include <misc/qnException.h>

namespace Ardeval
{
namespace
{
// Called from the constructor bodies, so the orientation member has already been built from the
// vector when it is tested.
void RefuseNullOrientation(const cadcam::qnTPoint3d<float>& v)
{
    if (SI::IsNullVector(v.x, v.y, v.z))
        throw misc::qnException(0, L"Orientation is null in qnvSolidPosition!");
}
} // namespace

qnvSolidPosition::qnvSolidPosition(const Point& point, const Point& orientationVector)
    : position(point), orientation(orientationVector)
{
    RefuseNullOrientation(orientationVector);
}

qnvSolidPosition::qnvSolidPosition(const Point& point, const qnvUnitVectorDirections& directions)
    : position(point), orientation(directions)
{
    RefuseNullOrientation(directions.GetVector());
}

qnvSolidPosition qnvSolidPosition::Flipped() const
{
    qnvSolidPosition flipped(*this);
    flipped.orientation = orientation.Negated();
    return flipped;
}

// Point and axis are both mirrored at the plane z = 0.
qnvSolidPosition qnvSolidPosition::MirroredZ() const
{
    qnvSolidPosition mirrored(*this);
    mirrored.position.z = -position.z;
    mirrored.orientation = orientation.MirroredZ();
    return mirrored;
}

// A negative d moves backwards: (1, 2, 3) with axis (0, 0, 1) and d = -2 gives (1, 2, 1).
qnvSolidPosition qnvSolidPosition::OffsetAlongOrientation(float d) const
{
    qnvSolidPosition moved(*this);
    moved.position =
        Point(position.x + d * orientation.x, position.y + d * orientation.y, position.z + d * orientation.z);
    return moved;
}
} // namespace Ardeval
