#pragma once
// Whether the holder of a thread move can touch the stock at all, judged on
// the stock's rotational profile: the material as a profile in the half
// plane (axial coordinate, radius) of the turning axis, held as two 1-D
// dexel fields (nails at axial positions running in radius, and nails at
// radial positions running along the axis). The move is classified by how
// it goes around the turning axis, the element's mesh is swept into a box in
// that half plane, and the box is tested against the profile's material.
// Every doubtful case answers that the element may touch.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cadcam/qnTPoint.h>

#include <utility>
#include <vector>

namespace cadcam
{
template <typename T> class qnSolidDefinition;
}

namespace Ardeval
{
class qnvThreadToolTrace;

// {axial min, radius min, axial max, radius max}.
struct qnvProfileBox
{
    float x0 = 3e38f, y0 = 3e38f, x1 = -3e38f, y1 = -3e38f;
    void Unite(const qnvProfileBox& o);
};

using qnvFreeIntervals = std::vector<std::pair<float, float>>;

// Nail k at origin + k x spacing; material in the element pairs [entry, exit).
struct qnvTDexelField1d
{
    ArdevalUtil::qnFieldCoordinateScaling scaling;
    std::vector<qnvSurfaceElementList> nails;

    // The stretches of [y0, y1] that no nail with x0 <= its position <= x1
    // covers with material.
    void GetFreeIntervals(const qnvProfileBox& box, qnvFreeIntervals& list) const;
    // Throws "Index for 1d-dexelfield is out of range!" outside the field.
    const qnvSurfaceElementList& GetNail(std::int64_t k) const;
};

// What the check reads of the stock's rotational field.
struct qnvRotationalProfileView
{
    std::int32_t turningAxis = 0;
    qnvTDexelField1d axial;  // nails at axial positions, running in radius
    qnvTDexelField1d radial; // nails at radial positions, running along the axis
    float axialMin = 0.0f, axialMax = 0.0f, radialMax = 0.0f;
};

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

int ClassifyThreadMove(const qnvThreadToolTrace& trace, std::int32_t turningAxis,
                       const cadcam::qnSolidDefinition<double>& solid, const qnvRotationalProfileView& field);
bool IsProfileBoxFreeInRotationalField(const qnvProfileBox& box, const qnvRotationalProfileView& field);
// The triangle's corners at the start and far frames, in the system whose
// turning axis is X, boxed by the class's rule; other classes: the empty box.
qnvProfileBox SweptTriangleProfileBox(int moveClass, const qnvThreadToolTrace& trace,
                                      std::int32_t turningAxis, const Point (&triangle)[3]);
// False only when the element certainly misses the profile's material.
bool ThreadMoveMayTouchProfile(const qnvThreadToolTrace& trace, std::int32_t turningAxis,
                               const cadcam::qnSolidDefinition<double>& solid,
                               const qnvRotationalProfileView& field);

// In the (y, z) plane of the turning-axis-is-X system, the axis at the origin.
double DistancePointToSegment2d(const Point& a, const Point& b);
bool IsAxisInsideTriangle2d(const Point& a, const Point& b, const Point& c);
double GetRadius(const Point& p);
} // namespace ThreadMovePreCheck
} // namespace Ardeval
