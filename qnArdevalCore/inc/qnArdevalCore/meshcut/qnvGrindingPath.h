#pragma once
// The path of a grinding move: the tool travels along a spiral about the
// stock's rotary axis (angle, radius and axial position changing linearly
// between the trace's frames), approximated by a chain of rigid screw
// motions. A segment is either linear (kind 0) or a constant rotation about
// a fixed axis combined with a translation along it (kind 1), whose velocity
// field is constant in the tool frame. The chain is subdivided until each
// segment's midpoint and tool axis agree with the spiral's.
#include <qnArdevalCore/diagnostics/qnvTransform.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvGrindingThreadToolTrace;

namespace grinding
{
using Vector = math::TVector3<double>;
using Rotation = MATH::Quaternion<double>;
using Pose = qnvTransform<double>;

constexpr double kTolerance = 1e-12;

// Unit length, or the default unit vector when not longer than tolerance.
Vector Normalized(Vector v, double tolerance = kTolerance);
Rotation Multiply(const Rotation& a, const Rotation& b);
Rotation Inverse(const Rotation& q);
Vector Rotate(const Rotation& q, const Vector& v);
// 2 atan2(|(x, y, z)|, w).
double RotationAngle(const Rotation& q);
Rotation Power(const Rotation& q, double t);
// Unit axis times half the angle; zero when |(x, y, z)|^2 <= 1e-12.
Vector HalfAngleVector(const Rotation& q);
// The rotation along the shortest arc from unit a to unit b.
Rotation ShortestArc(const Vector& a, const Vector& b);
// Row-major 3x3 rotation matrix, largest-diagonal method.
Rotation FromMatrix(const double (&m)[9]);
// Positions by the full matrix, directions by its 3x3 part; inline, as
// the swept surface maps every vertex through them.
inline Vector TransformPoint(const Pose& pose, const Vector& p)
{
    const double* m = pose.Matrix.m;
    return Vector(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                  m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
}
inline Vector TransformDirection(const Pose& pose, const Vector& d)
{
    const double* m = pose.Matrix.m;
    return Vector(m[0] * d.x + m[1] * d.y + m[2] * d.z, m[4] * d.x + m[5] * d.y + m[6] * d.z,
                  m[8] * d.x + m[9] * d.y + m[10] * d.z);
}
} // namespace grinding

struct qnvGrindingPathSegment
{
    grinding::Pose start;
    grinding::Pose end;
    // 0 linear, 1 screw motion.
    std::int32_t kind = 0;
    grinding::Rotation relativeRotation;
    grinding::Vector axialTranslation;
    grinding::Vector axisPoint;
    // World frame, per unit t: v(p) = linearVelocity + angularVelocity x p.
    grinding::Vector linearVelocity;
    grinding::Vector angularVelocity;
    // The same field in the start pose's tool frame.
    grinding::Vector toolLinearVelocity;
    grinding::Vector toolAngularVelocity;

    qnvGrindingPathSegment() = default;
    qnvGrindingPathSegment(const grinding::Pose& from, const grinding::Pose& to);

    void ComputeMotion();
    void SetLinearMotion();
    // The start pose at t <= 0, the end pose at t >= 1.
    grinding::Pose Interpolate(double t) const;
    // Steps of at most `step` radians of rotation; at least 1.
    std::int32_t GetStepCount(double step) const;
};

namespace grinding
{
struct PathLimits
{
    // Radial distances below it count as on the axis.
    double stockTolerance = 0.0;
    // Squared distance allowed between a segment's midpoint and the spiral's.
    double toleranceSquared = 0.0;
};

// Deeper than this the segment is taken as it is: at most 65,536 per move.
constexpr int kMaxSubdivisionDepth = 16;

void AddDirectSegment(const Pose& p0, const Pose& p1, const Vector& toolAxis,
                      std::vector<qnvGrindingPathSegment>& out);
void SubdividePath(const Pose& p0, const Pose& p1, const Vector& axisPoint, const Vector& axis,
                   const Vector& toolAxis, const PathLimits& limits, int depth,
                   std::vector<qnvGrindingPathSegment>& out);
// Clears out and fills it with the trace's spiral about its rotary axis
// through the origin.
void BuildPath(const qnvGrindingThreadToolTrace& trace, const PathLimits& limits,
               std::vector<qnvGrindingPathSegment>& out);
} // namespace grinding
} // namespace Ardeval
