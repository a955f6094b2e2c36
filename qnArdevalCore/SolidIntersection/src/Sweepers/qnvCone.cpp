/*
 * Describes a cone by its small and large circle and answers which part of its side faces a move.
 * The shape values come from the radii and height, the axis and rotation from SetPosition, and the
 * origin of the cone's own system from MoveTo. In that system the axis is +Z and the origin is the
 * apex, or the small centre when the apex is infinitely far away.
 */
#include "SolidIntersection/Sweepers/qnvCone.h"

#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"
#include "SolidIntersection/FaceScanning/qnvUnitCircleSegment.h"

#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace Solid
{
using Point = cadcam::qnTPoint3d<float>;

qnvConeCenterTransformation::qnvConeCenterTransformation(const float (&rotation)[4], const Point& origin)
    : sinAzimuth(rotation[0]), cosAzimuth(rotation[1]), sinTilt(rotation[2]), cosTilt(rotation[3]),
      translation(origin)
{
}

// Builds the rotation that takes the axis to +Z: the azimuth turn about Z brings its horizontal
// part onto +Y, then the tilt about X lifts it to +Z. For the axis (0.6, 0, 0.8) the four values
// are 1, 0, 0.6 and 0.8.
qnvConeCenterTransformation qnvConeCenterTransformation::RotationFromAxis(const qnvUnitVectorDirections& u)
{
    const Point zero(0.0f, 0.0f, 0.0f);
    if (u.isVertical)
    {
        const float up[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        const float down[4] = {0.0f, 1.0f, 0.0f, -1.0f};
        return qnvConeCenterTransformation(u.pointsUp ? up : down, zero);
    }
    const cadcam::qnTPoint2d<float> d = u.GetXYDirection();
    const float a = d.x, b = d.y;
    const float rotation[4] = {a, b, b * u.y + a * u.x, u.z};
    return qnvConeCenterTransformation(rotation, zero);
}

Point qnvConeCenterTransformation::ToCenterSystem(const Point& p) const
{
    const float dx = p.x - translation.x, dy = p.y - translation.y, dz = p.z - translation.z;
    const float x = cosAzimuth * dx - sinAzimuth * dy;
    const float t = sinAzimuth * dx + cosAzimuth * dy;
    return Point(x, cosTilt * t - sinTilt * dz, sinTilt * t + cosTilt * dz);
}

Point qnvConeCenterTransformation::RotateToWorld(const Point& v) const
{
    const float t = cosTilt * v.y + sinTilt * v.z;
    const float z = cosTilt * v.z - sinTilt * v.y;
    return Point(cosAzimuth * v.x + sinAzimuth * t, cosAzimuth * t - sinAzimuth * v.x, z);
}

qnvCone::qnvCone(float radius1, float radius2, float height_)
    : firstIsLarger(radius1 > radius2), smallCenter(0.0f, 0.0f, 0.0f), largeCenter(0.0f, 0.0f, 0.0f),
      smallRadius(radius1 < radius2 ? radius1 : radius2), largeRadius(radius1 > radius2 ? radius1 : radius2),
      height(height_), apexDistance(0.0f), slope(0.0f), sinHalfAngle(0.0f), cosHalfAngle(1.0f)
{
    UpdateShape();
}

// Radii 2 and 5 with height 6 give delta 3 and slope 0.5, so q is 0.25 and the apex lies 4 before
// the small circle.
void qnvCone::UpdateShape()
{
    const float delta = std::fabs(largeRadius - smallRadius);
    slope = height != 0.0f ? delta / height : kConeInfinity;
    const float slant = std::sqrt(height * height + delta * delta);
    // A point (no height, equal radii) keeps the axis-parallel half angle.
    if (slant != 0.0f)
    {
        sinHalfAngle = delta / slant;
        cosHalfAngle = height / slant;
    }
    if (std::fabs(smallRadius) >= std::fabs(slope))
    {
        const float q = slope / smallRadius;
        // A ratio this small counts as an apex at infinity: small radius 20 with slope 1e-4 gives
        // 5e-6 and lands here.
        apexDistance = std::fabs(q) <= 1e-5f ? kConeInfinity : 1.0f / q;
    }
    else
        apexDistance = slope == kConeInfinity ? 0.0f : smallRadius / slope;
}

void qnvCone::SetRotationFromAxis()
{
    centerSystem = qnvConeCenterTransformation::RotationFromAxis(axis.unit);
}

void qnvCone::UpdateCenterSystemOrigin()
{
    const Point u = axis.unit.GetVector();
    if (apexDistance != kConeInfinity)
        centerSystem.translation =
            Point(smallCenter.x - apexDistance * u.x, smallCenter.y - apexDistance * u.y,
                  smallCenter.z - apexDistance * u.z);
    else
        centerSystem.translation = smallCenter;
}

// The point is the centre of the circle given first. The axis is flipped when that circle is the
// larger, so it runs from small to large either way. A height below the zero band makes
// qnvVectorDirections throw.
void qnvCone::SetPosition(const Point& point, const qnvUnitVectorDirections& orientation)
{
    qnvVectorDirections placed(orientation, height);
    if (firstIsLarger)
        placed = placed.Negated();
    axis = placed;
    SetRotationFromAxis();
    MoveTo(point);
}

void qnvCone::MoveTo(const Point& point)
{
    const Point& v = axis.vector;
    if (firstIsLarger)
    {
        smallCenter = Point(point.x - v.x, point.y - v.y, point.z - v.z);
        largeCenter = point;
    }
    else
    {
        smallCenter = point;
        largeCenter = Point(point.x + v.x, point.y + v.y, point.z + v.z);
    }
    UpdateCenterSystemOrigin();
}

const qnvConeCenterTransformation& qnvCone::GetTransformationToConeCenterSystem() const
{
    if (IsCylinder())
        throw misc::qnException(0, L"SI::Solid::qnvCone::GetTransformationToConeCenterSystem: Cannot compute "
                                   L"system for cylinder (cone end is infinite far away)");
    return centerSystem;
}

Point qnvCone::ToWorld(const Point& p) const
{
    const Point r = centerSystem.RotateToWorld(p);
    const Point& o = centerSystem.translation;
    return Point(r.x + o.x, r.y + o.y, r.z + o.z);
}

Point qnvCone::GetSmallCirclePoint(const Vector2d& u) const
{
    // Counted from the origin that UpdateCenterSystemOrigin sets: from the apex the radius is
    // slope times z, while a cylinder starts at its small centre.
    const float z = !IsCylinder() ? smallRadius / slope : 0.0f;
    return ToWorld(Point(smallRadius * u.x, smallRadius * u.y, z));
}

Point qnvCone::GetLargeCirclePoint(const Vector2d& u) const
{
    const float z = !IsCylinder() ? largeRadius / slope : height;
    return ToWorld(Point(largeRadius * u.x, largeRadius * u.y, z));
}

bool qnvCone::GetVisibleArc(const qnvSweepDirections& directions,
                            FaceScanning::qnvUnitCircleSegment& out) const
{
    using Arc = FaceScanning::qnvUnitCircleSegment;
    if (directions.isParallel)
    {
        out = Arc::FullOrEmpty(!directions.pointsAlong);
        return false;
    }
    if (slope == kConeInfinity)
    {
        out = Arc::FullOrEmpty(directions.pointsAlong);
        return false;
    }
    const qnvConeCenterTransformation& s = centerSystem;
    const qnvSweepDirections t = directions.Transformed(s.sinAzimuth, s.cosAzimuth, s.sinTilt, s.cosTilt);
    const Vector2d bc = t.move.unit.GetXYDirection();
    const float b = bc.x, c = bc.y;
    // Turns the horizontal part of the move onto +Y, so f is the rise along the cone axis per unit
    // of sideways travel.
    const qnvSweepDirections t2 = t.RotatedAboutZ(-b, c);
    const float f = t2.move.unit.z / t2.move.unit.y;
    const float g = slope * f;
    float h = 1.0f - g * g;
    if (h < 0.0f)
        h = 0.0f;
    // A steeper move touches the side in no tangent line: toward the apex, with f below 0, the
    // whole side faces forward, and toward the wide end none of it does.
    if (apexDistance != kConeInfinity && std::fabs(f) > 1.0f / slope)
    {
        out = Arc::FullOrEmpty(f < 0.0f);
        return false;
    }
    h = std::sqrt(h);
    // Both directions have the dot product g with (b, c), which is where the side's normal is
    // square to the move. For (b, c) = (0, 1), slope 0.5 and f = 1, g is 0.5 and they are about
    // (-0.87, 0.5) and (0.87, 0.5).
    const Vector2d start(b * g - c * h, c * g + b * h);
    const Vector2d end(b * g + c * h, c * g - b * h);
    out = Arc::FromDirectionsOrFull(start, end, f < 0.0f);
    return !out.empty && !out.full;
}
} // namespace Solid
} // namespace SI
} // namespace Ardeval
