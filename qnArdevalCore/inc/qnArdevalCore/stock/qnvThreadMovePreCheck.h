#pragma once
// Whether the holder of a thread move can touch the stock at all, judged on
// the stock's rotational field: the material as a profile in the half plane
// (axial coordinate, radius) of the turning axis the field was made for. The
// move is classified by how it goes around the turning axis (a thread about
// another axis than the field's is never rejected), the element's mesh is
// swept into a profile box {axial min, radius min, axial max, radius max},
// and the box is tested against the field's material nail by nail. Every
// doubtful case answers that the element may touch.
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <cadcam/qnBoundingBox.h>
#include <cadcam/qnTPoint.h>

#include <cstdint>

namespace cadcam
{
template <typename T> class qnSolidDefinition;
}

namespace Ardeval
{
class qnvThreadToolTrace;

namespace ThreadMovePreCheck
{
enum MoveClass
{
    kAxial = 1,
    kRotation = 2,
    kRadiusChange = 3,
    kRotationWithRadiusChange = 4,
    kOutOfReach = 98,
    kAxisDoesNotFollow = 99,
    kOtherTurningAxis = 999
};

using Point = cadcam::qnTPoint3d<float>;

using ProfileBox = cadcam::qn2dBoundingBox<float>;

// turningAxis: the axis the field was made for.
int ClassifyThreadMove(const qnvThreadToolTrace& trace, std::int32_t turningAxis,
                       const cadcam::qnSolidDefinition<double>& solid, const qnvRotationalField& field);
bool IsProfileBoxFreeInRotationalField(const ProfileBox& box, const qnvRotationalField& field);
// The triangle's corners at the start and far frames, in the system whose
// turning axis is X, boxed by the class's rule; other classes: the empty box.
ProfileBox SweptTriangleProfileBox(int moveClass, const qnvThreadToolTrace& trace, std::int32_t turningAxis,
                                   const Point (&triangle)[3]);
// False only when the element certainly misses the field's material.
bool ThreadMoveMayTouchProfile(const qnvThreadToolTrace& trace, std::int32_t turningAxis,
                               const cadcam::qnSolidDefinition<double>& solid, const qnvRotationalField& field);

// In the (y, z) plane of the turning-axis-is-X system, the axis at the origin.
double DistancePointToSegment2d(const Point& a, const Point& b);
bool IsAxisInsideTriangle2d(const Point& a, const Point& b, const Point& c);
double GetRadius(const Point& p);
} // namespace ThreadMovePreCheck
} // namespace Ardeval
