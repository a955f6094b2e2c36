#pragma once
// The frustum one straight line of a revolved tool profile sweeps about the
// tool axis, placed in world coordinates, with its centre system: the frame
// whose origin is the apex (the small-end centre for a cylinder) and whose
// +z is the axis from the small end to the large end. There the lateral
// surface is x^2 + y^2 = slope^2 z^2. 3e38 stands for infinity: the apex
// distance of a cylinder (the cylinder test is an exact comparison with it,
// so a NaN counts as a cone) and the slope of a flat ring. All float.
#include "SolidIntersection/Sweepers/qnvSIVectorDirections.h"

namespace Ardeval
{
class qnvSweepDirections;
namespace SI
{
namespace FaceScanning
{
class qnvUnitCircleSegment;
}
namespace Solid
{
constexpr float kConeInfinity = 3e38f;

// World from local: y1 = cosTilt y + sinTilt z, z1 = cosTilt z - sinTilt y,
// world = (cosAzimuth x + sinAzimuth y1, -sinAzimuth x + cosAzimuth y1, z1)
// + translation; ToCenterSystem is its exact inverse.
struct qnvConeCenterTransformation
{
    using Point = cadcam::qnTPoint3d<float>;

    qnvConeCenterTransformation() = default;
    qnvConeCenterTransformation(const float (&rotation)[4], const Point& origin);
    static qnvConeCenterTransformation Identity() { return qnvConeCenterTransformation(); }
    // The rotation that carries the unit record onto local +z, zero translation.
    static qnvConeCenterTransformation RotationFromAxis(const qnvUnitVectorDirections& unit);

    Point ToCenterSystem(const Point& world) const;
    // Rotation only.
    Point RotateToWorld(const Point& local) const;
    // RotateToWorld on four vectors held as x, y and z lanes.
    template <class L> void RotateToWorld4(typename L::V& x, typename L::V& y, typename L::V& z) const
    {
        const typename L::V ct = L::Set1(cosTilt), st = L::Set1(sinTilt);
        const typename L::V ca = L::Set1(cosAzimuth), sa = L::Set1(sinAzimuth);
        const typename L::V t = L::Add(L::Mul(ct, y), L::Mul(st, z));
        const typename L::V wz = L::Sub(L::Mul(ct, z), L::Mul(st, y));
        const typename L::V wx = L::Add(L::Mul(ca, x), L::Mul(sa, t));
        const typename L::V wy = L::Sub(L::Mul(ca, t), L::Mul(sa, x));
        x = wx;
        y = wy;
        z = wz;
    }

    float sinAzimuth = 0.0f;
    float cosAzimuth = 1.0f;
    float sinTilt = 0.0f;
    float cosTilt = 1.0f;
    Point translation = Point(0.0f, 0.0f, 0.0f);
};

class qnvCone
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using Vector2d = cadcam::qnTPoint2d<float>;

    // Unplaced: both centres at the origin, zero axis, identity centre system.
    qnvCone(float radius1, float radius2, float height);

    // slope, half-angle values and apex distance from the radii and height.
    void UpdateShape();
    void SetRotationFromAxis();
    void UpdateCenterSystemOrigin();

    // Places the end of the first radius at point, the axis along the
    // orientation (reversed when the first radius is the larger). A height
    // below -1e-6 throws the axis record's exception before anything changes.
    void SetPosition(const Point& point, const qnvUnitVectorDirections& orientation);
    // Moves both ends, keeping axis and rotation.
    void MoveTo(const Point& point);
    // Throws misc::qnException for a cylinder.
    const qnvConeCenterTransformation& GetTransformationToConeCenterSystem() const;

    bool IsCylinder() const { return apexDistance == kConeInfinity; }
    Point GetSmallCirclePoint(const Vector2d& u) const;
    Point GetLargeCirclePoint(const Vector2d& u) const;
    // The arc of centre-system directions whose surface lines face the move;
    // true when it is neither empty nor full.
    bool GetVisibleArc(const qnvSweepDirections& directions, FaceScanning::qnvUnitCircleSegment& out) const;

    bool firstIsLarger;
    Point smallCenter;
    Point largeCenter;
    qnvVectorDirections axis;
    float smallRadius;
    float largeRadius;
    float height;
    float apexDistance;
    float slope;
    float sinHalfAngle;
    float cosHalfAngle;
    qnvConeCenterTransformation centerSystem;

private:
    Point ToWorld(const Point& local) const;
};
} // namespace Solid
} // namespace SI
} // namespace Ardeval
