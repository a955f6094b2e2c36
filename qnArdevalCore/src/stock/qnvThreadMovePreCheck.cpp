/*
 * Decides whether a threading move could touch a rotational stock profile; false means that
 * contact is ruled out. ThreadMoveMayTouchProfile has ClassifyThreadMove sort the move by its
 * start and far frames, then meshes the tool, turns each swept triangle into a box of axial
 * position and radius, merges the boxes and asks the nail fields whether the result is free.
 * Geometry is compared in a system whose x axis is the turning axis, so y and z give the radius.
 */
#include <qnArdevalCore/stock/qnvThreadMovePreCheck.h>

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/turning/qnvProfileBoxMaterialTests.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <toolapprox/qnToolPartMeshCreator.h>
#include <tools/qnSolidDefinition.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ardeval
{
namespace ThreadMovePreCheck
{
namespace
{
using Frame = MATH::Frame<float>;

Point AxisOf(const Frame& f)
{
    return MATH::Quaternion<float>::Rotate(f.orientation, Point(0.0f, 0.0f, 1.0f));
}

Point PlaceInTurningSystem(const Frame& f, const Point& v, std::int32_t axis)
{
    return qnvTurningTransformations::Transform_To_TurningAxisIsX_System(
        MATH::Quaternion<float>::Rotate(f.orientation, v) + f.position, axis);
}

// Collects the x and radius range of triangles. The fields start inverted, so the first triangle
// sets them.
struct RadialRange
{
    double minDistance = 1e308;
    double maxRadius = -1e308;
    bool axisInside = false;
    float x0 = 3e38f, x1 = -3e38f;

    void AddTriangle(const Point& a, const Point& b, const Point& c, bool radii)
    {
        if (radii)
        {
            axisInside = axisInside || IsAxisInsideTriangle2d(a, b, c);
            minDistance = std::min({minDistance, DistancePointToSegment2d(a, b),
                                    DistancePointToSegment2d(b, c), DistancePointToSegment2d(c, a)});
            maxRadius = std::max({maxRadius, GetRadius(a), GetRadius(b), GetRadius(c)});
        }
        x0 = std::min({x0, a.x, b.x, c.x});
        x1 = std::max({x1, a.x, b.x, c.x});
    }
    ProfileBox Box() const
    {
        ProfileBox box;
        // Edge distances miss a triangle that covers the axis with its inside, so the flag forces
        // the inner radius to 0.
        box.min.Set(x0, axisInside ? 0.0f : float(minDistance));
        box.max.Set(x1, float(maxRadius));
        return box;
    }
};
} // namespace

double GetRadius(const Point& p)
{
    return std::sqrt(double(p.y) * p.y + double(p.z) * p.z);
}

// Distance in the y-z plane from the turning axis, the origin there, to the segment a-b; x is
// ignored. t tells where the foot of the perpendicular lies. From (3, -4) to (3, 4), t is 32 / 64
// = 0.5 and the distance 3, although both ends are 5 away.
double DistancePointToSegment2d(const Point& a, const Point& b)
{
    const double ay = a.y, az = a.z, dy = double(b.y) - ay, dz = double(b.z) - az;
    const double dd = dy * dy + dz * dz;
    // Both ends project to one point, as on a segment parallel to the axis, and t would be a
    // division by zero.
    if (dd == 0.0)
        return std::hypot(ay, az);
    const double t = -(ay * dy + az * dz) / dd;
    if (t < 0.0 || t > 1.0)
        return std::min(std::hypot(ay, az), std::hypot(double(b.y), double(b.z)));
    return std::hypot(ay + t * dy, az + t * dz);
}

// Solves -a = s * (b - a) + t * (c - a) in the y-z plane; the origin is inside when s and t are
// not negative and their sum is below 1. A triangle seen edge-on has a zero determinant and is
// reported as not covering the axis. RadialRange loses nothing by that, since the edge distance is
// 0 where the axis meets such a triangle.
bool IsAxisInsideTriangle2d(const Point& a, const Point& b, const Point& c)
{
    const double uy = double(b.y) - a.y, uz = double(b.z) - a.z, wy = double(c.y) - a.y,
                 wz = double(c.z) - a.z;
    const double py = -double(a.y), pz = -double(a.z);
    const double det = uy * wz - uz * wy;
    if (det == 0.0)
        return false;
    const double s = (py * wz - pz * wy) / det, t = (uy * pz - uz * py) / det;
    return s >= 0.0 && t >= 0.0 && s + t < 1.0;
}

int ClassifyThreadMove(const qnvThreadToolTrace& trace, std::int32_t turningAxis,
                       const cadcam::qnSolidDefinition<double>& solid, const qnvRotationalField& field)
{
    if (trace.GetTurningAxis() != turningAxis)
        return kOtherTurningAxis;
    using qnvTurningTransformations::Transform_To_TurningAxisIsX_System;
    const Frame& start = trace.GetStoredStartFrame();
    const Frame& far = trace.GetFarFrame();
    const Point S = Transform_To_TurningAxisIsX_System(start.position, turningAxis);
    const Point E = Transform_To_TurningAxisIsX_System(far.position, turningAxis);
    const Point a0 = Transform_To_TurningAxisIsX_System(AxisOf(start), turningAxis);
    const Point a1 = Transform_To_TurningAxisIsX_System(AxisOf(far), turningAxis);
    const double r0 = GetRadius(S), r1 = GetRadius(E);

    const cadcam::qn2dBoundingBox<double> box = solid.GetPlanarBoundingBox();
    // Box diagonal plus height, taken as the farthest the tool extends from its position. With
    // radii 50 and 60 and a reach of 20, the tool stays at radius 30 or more and misses a profile
    // of radius 25.
    const double reach =
        std::hypot(box.max.x - box.min.x, box.max.y - box.min.y) + std::fabs(solid.GetHeight());
    const ProfileBox& profile = field.profileBox;
    if (std::max(std::min(r0, r1) - reach, 0.0) > profile.max.y || profile.min.x > std::max(S.x, E.x) + reach ||
        std::min(S.x, E.x) - reach > profile.max.x)
        return kOutOfReach;

    const double l0 = std::hypot(double(a0.y), double(a0.z)), l1 = std::hypot(double(a1.y), double(a1.z));
    // Cosine of the angle the tool axis turns around the turning axis; positions is the same for
    // the tool's place. If the tool axis is parallel to the turning axis, c is NaN, the tests on
    // it fail and the move ends up as one of the rotation classes.
    const double c = (double(a0.y) * a1.y + double(a0.z) * a1.z) / (l0 * l1);
    const bool radiiDiffer = std::fabs(r1 - r0) >= 1e-4 * std::max(r0, r1);
    const double positions = (double(S.y) * E.y + double(S.z) * E.z) / (r0 * r1);
    // An undefined quotient (NaN) fails both comparisons.
    const bool followsPosition = !(std::fabs(c - positions) >= 0.001);
    // 0.999 is the cosine of about 2.6 degrees. The test on squares is the finer one at larger
    // radii: at radius 50 it reacts to a difference of 0.00001, the relative one to 0.005.
    if (std::fabs(c) >= 0.999)
        return radiiDiffer || std::fabs(r0 * r0 - r1 * r1) >= 0.001 ? kRadiusChange : kAxial;
    if (!followsPosition)
        return kAxisDoesNotFollow;
    return radiiDiffer ? kRotationWithRadiusChange : kRotation;
}

// The box must be free along both sets of nails. The axial nails take the radius as first
// coordinate, hence the swapped box; min and max also put reversed bounds in order.
bool IsProfileBoxFreeInRotationalField(const ProfileBox& box, const qnvRotationalField& field)
{
    qnvIntervalList radii, axial, uncovered;
    field.radialNails->GetFreeIntervals(box, radii, uncovered);
    ProfileBox transposed;
    transposed.min.Set(std::min(box.min.y, box.max.y), std::min(box.min.x, box.max.x));
    transposed.max.Set(std::max(box.min.y, box.max.y), std::max(box.min.x, box.max.x));
    field.axialNails->GetFreeIntervals(transposed, axial, uncovered);
    return ContainsRange(radii, box.min.y, box.max.y) && ContainsRange(axial, box.min.x, box.max.x);
}

ProfileBox SweptTriangleProfileBox(int moveClass, const qnvThreadToolTrace& trace, std::int32_t turningAxis,
                                   const Point (&triangle)[3])
{
    Point s[3], e[3];
    for (int k = 0; k < 3; ++k)
    {
        s[k] = PlaceInTurningSystem(trace.GetStoredStartFrame(), triangle[k], turningAxis);
        e[k] = PlaceInTurningSystem(trace.GetFarFrame(), triangle[k], turningAxis);
    }
    RadialRange range;
    switch (moveClass)
    {
    // The distance from the axis is taken as equal at both ends, so the start supplies the radii
    // and the end only extends x.
    case kAxial:
    case kRotation:
        range.AddTriangle(s[0], s[1], s[2], true);
        range.AddTriangle(e[0], e[1], e[2], false);
        break;
    case kRotationWithRadiusChange:
    {
        RadialRange first, second;
        first.AddTriangle(s[0], s[1], s[2], true);
        second.AddTriangle(e[0], e[1], e[2], true);
        range = first;
        range.axisInside = first.axisInside && second.axisInside;
        range.minDistance = std::min(first.minDistance, second.minDistance);
        range.maxRadius = std::max(first.maxRadius, second.maxRadius);
        range.x0 = std::min(first.x0, second.x0);
        range.x1 = std::max(first.x1, second.x1);
        break;
    }
    case kRadiusChange:
        // A straight shift sweeps a prism with the two triangles as end faces. Its faces together
        // cover its whole projection along the axis, so an axis passing through the prism is
        // found.
        range.AddTriangle(s[0], s[1], s[2], true);
        range.AddTriangle(e[0], e[1], e[2], true);
        // The prism's sides: two triangles per edge.
        for (int k = 0; k < 3; ++k)
        {
            const int n = (k + 1) % 3;
            range.AddTriangle(s[k], s[n], e[n], true);
            range.AddTriangle(s[k], e[n], e[k], true);
        }
        break;
    default:
        return ProfileBox();
    }
    return range.Box();
}

bool ThreadMoveMayTouchProfile(const qnvThreadToolTrace& trace, std::int32_t turningAxis,
                               const cadcam::qnSolidDefinition<double>& solid, const qnvRotationalField& field)
{
    const int k = ClassifyThreadMove(trace, turningAxis, solid, field);
    if (k == kOutOfReach)
        return false;
    // The sweep has no shape for these classes, so contact cannot be ruled out.
    if (k == kAxisDoesNotFollow || k == kOtherTurningAxis)
        return true;
    // A zero tolerance cannot polygonise arcs; the chords of a small one lie
    // inside the arcs by at most that much, which the box is grown by.
    constexpr double kMeshTolerance = 1e-3;
    cadcam::qnToolPartMeshCreator<double> creator(0.0, kMeshTolerance, cadcam::qnToolMeshAuxiliaryPointer());
    solid.AcceptVisitor(creator);
    const cadcam::qnTMesh<double>& mesh = creator.GetMesh();
    const auto& points = mesh.GetPoints();
    ProfileBox box;
    for (const auto& t : mesh.GetTriangles())
    {
        Point corners[3];
        for (int c = 0; c < 3; ++c)
        {
            const auto& p = points[t.indices[c]];
            corners[c] = Point(float(p.x), float(p.y), float(p.z));
        }
        box.Merge(SweptTriangleProfileBox(k, trace, turningAxis, corners));
    }
    const float grow = float(kMeshTolerance);
    // The inner radius stops at 0: a box starting at radius 0.0005 would otherwise reach -0.0005.
    box.min.Set(box.min.x - grow, std::max(box.min.y - grow, 0.0f));
    box.max.Set(box.max.x + grow, box.max.y + grow);
    return !IsProfileBoxFreeInRotationalField(box, field);
}
} // namespace ThreadMovePreCheck
} // namespace Ardeval
