/*
 * Works out where a tool motion starts, ends and passes through, and makes shifted or
 * axis-permuted copies of linear motions. Each Accept hands the object to a visitor overload,
 * which is how code elsewhere learns the concrete kind of a trace it holds by base reference. The
 * thread trace has the longest path: its end is first derived without any turning from the stored
 * start and far frames, then start and end are both turned about the turning axis by a phase that
 * depends on pitch and offset. The turning transformations bring a frame into a system whose X is
 * the turning axis and back again.
 */
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include "ToolTraceFrames.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <qnArdevalUtil/qnvCutInterpolator.h>

#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
namespace turning = qnvTurningTransformations;

namespace
{
using Frame = qnvToolTrace::Frame;
using Point = qnvToolTrace::Point;
using Quaternion = qnvToolTrace::Quaternion;

// In the tool's own system its axis is +Z, so an orientation's tool axis is this vector rotated by
// it.
const Point kToolAxis(0.0f, 0.0f, 1.0f);

// +Z onto the direction; a direction that is not of unit length is normalised
// first, since the tilt is taken from its z.
Quaternion OrientationOfDirection(const Point& direction)
{
    const float length2 = direction.GetLength2();
    // A zero direction is passed on as it is, since dividing by its length would give NaN, and a
    // squared length of exactly 1 needs no division. For (0, 0, 2) length2 is 4, so the direction
    // goes on as (0, 0, 1).
    if (length2 == 0.0f || length2 == 1.0f)
        return MATH::QuaternionFromDirectionAndSpin(direction, 0.0f);
    const float length = std::sqrt(length2);
    return MATH::QuaternionFromDirectionAndSpin(
        Point(direction.x / length, direction.y / length, direction.z / length), 0.0f);
}

// The clean-up runs on a local copy, so the trace keeps the direction it was given while callers
// receive the cleaned one.
qnvPosition CleanPosition(const Point& position, const Point& direction)
{
    qnvPosition p(position, direction);
    p.CleanUpDirection();
    return p;
}

// The attribute lets a function with a return value end in this call without a return statement.
[[noreturn]] void ThrowNotImplemented(const wchar_t* text)
{
    throw misc::qnException(0, text);
}
} // namespace

// The parameter t is used as given, without clamping. Positions are weighted per coordinate: from
// x = 0 to x = 8 with t = 0.25 the result is 0.75 * 0 + 0.25 * 8 = 2. Orientations go through
// Slerp instead, because weighting their components would not turn them evenly.
Frame BlendTraceFrames(const Frame& start, const Frame& end, float t)
{
    const float u = 1.0f - t;
    const Point p(u * start.position.x + t * end.position.x, u * start.position.y + t * end.position.y,
                  u * start.position.z + t * end.position.z);
    return Frame(p,
                 Quaternion::Slerp(start.orientation, end.orientation, t, ArdevalUtil::kMoveSlerpThreshold));
}

// A spin of the tool about its own axis does not show in this vector. Tests for a changing
// orientation therefore have to compare the angle around Z as well.
Point GetToolAxis(const Frame& frame)
{
    return Quaternion::Rotate(frame.orientation, kToolAxis);
}

Frame qnvLinearToolTrace::GetInterpolatedFrame(float t) const
{
    // Close to either end the end frame itself is returned, so no rounding from the blend gets
    // into it. The same two tests catch t below 0 or above 1, so the trace is not extended beyond
    // its ends.
    if (t <= 1e-6f)
        return GetStartFrame();
    if (t >= 0.999999f)
        return GetEndFrame();
    return BlendTraceFrames(GetStartFrame(), GetEndFrame(), t);
}

// The static type of *this selects the visitor overload, so this body cannot move to a base class
// without changing which overload is called. The setter variant passes a mutable object, the other
// one a const object.
void qnvGeneralLinearToolTrace::Accept(qnvToolTraceVisitorSetter& visitor)
{
    visitor.Visit(*this);
}
void qnvGeneralLinearToolTrace::Accept(qnvToolTraceVisitor& visitor) const
{
    visitor.Visit(*this);
}

// Only the tool axis of each frame survives. The spin about it is dropped, and a frame later asked
// from the revolved trace has spin 0.
void qnvGeneralLinearToolTrace::ToRevolvedLinearTrace(qnvRevolvedLinearToolTrace& revolved) const
{
    revolved.SetStart(m_startFrame.position, GetToolAxis(m_startFrame));
    revolved.SetEnd(m_endFrame.position, GetToolAxis(m_endFrame));
}

// The YZX and ZXY permutations are the turning transformations of axes 1 and 2.
qnvGeneralLinearToolTrace qnvGeneralLinearToolTrace::CreatePermutedYZX() const
{
    return qnvGeneralLinearToolTrace(turning::TransformFrameToTurningSystem(m_startFrame, 1),
                                     turning::TransformFrameToTurningSystem(m_endFrame, 1));
}

qnvGeneralLinearToolTrace qnvGeneralLinearToolTrace::CreatePermutedZXY() const
{
    return qnvGeneralLinearToolTrace(turning::TransformFrameToTurningSystem(m_startFrame, 2),
                                     turning::TransformFrameToTurningSystem(m_endFrame, 2));
}

// Both ends get the same offset and the orientations stay, so the move keeps its direction; the
// original trace is not touched.
qnvGeneralLinearToolTrace qnvGeneralLinearToolTrace::CreateShiftedZ(float offset) const
{
    qnvGeneralLinearToolTrace shifted(*this);
    shifted.m_startFrame.position.z += offset;
    shifted.m_endFrame.position.z += offset;
    return shifted;
}

// True when the orientation changes between the ends, by tilt or by spin. The tilt is measured as
// the distance between the tips of the two unit tool axes: equal axes give 0, axes at a right
// angle give about 1.414. The spin is compared only when the tilt is within tolerance, and against
// the same number.
bool qnvGeneralLinearToolTrace::ExceedsTolerance(float tolerance) const
{
    using Q = MATH::Quaternion<float>;
    const Point a = Q::Rotate(m_startFrame.orientation, Point(0, 0, 1));
    const Point b = Q::Rotate(m_endFrame.orientation, Point(0, 0, 1));
    const Point d = b - a;
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > tolerance)
        return true;
    return std::fabs(Q::GetAngleAroundZ(m_startFrame.orientation) - Q::GetAngleAroundZ(m_endFrame.orientation)) >
           tolerance;
}

Frame qnvGrindingThreadToolTrace::GetInterpolatedFrame(float) const
{
    ThrowNotImplemented(L"qnvGrindingThreadToolTrace::GetInterpolatedFrame not implemented yet.");
}

void qnvGrindingThreadToolTrace::Accept(qnvToolTraceVisitor& visitor) const
{
    visitor.Visit(*this);
}

qnvRevolvedLinearToolTrace::qnvRevolvedLinearToolTrace(const qnvGeneralLinearToolTrace& trace)
{
    trace.ToRevolvedLinearTrace(*this);
}

// The frame is built anew on each call, because the trace stores a position and a direction but no
// quaternion.
Frame qnvRevolvedLinearToolTrace::GetStartFrame() const
{
    return Frame(m_startPosition, OrientationOfDirection(m_startDirection));
}

Frame qnvRevolvedLinearToolTrace::GetEndFrame() const
{
    return Frame(m_endPosition, OrientationOfDirection(m_endDirection));
}

void qnvRevolvedLinearToolTrace::Accept(qnvToolTraceVisitorSetter& visitor)
{
    visitor.Visit(*this);
}
void qnvRevolvedLinearToolTrace::Accept(qnvToolTraceVisitor& visitor) const
{
    visitor.Visit(*this);
}

qnvPosition qnvRevolvedLinearToolTrace::GetStartPosition() const
{
    return CleanPosition(m_startPosition, m_startDirection);
}

qnvPosition qnvRevolvedLinearToolTrace::GetEndPosition() const
{
    return CleanPosition(m_endPosition, m_endDirection);
}

// Directions can go through the same call as positions because permuting the axes involves no
// translation.
qnvRevolvedLinearToolTrace qnvRevolvedLinearToolTrace::CreatePermutedYZX() const
{
    return qnvRevolvedLinearToolTrace(turning::Transform_To_TurningAxisIsX_System(m_startPosition, 1),
                                      turning::Transform_To_TurningAxisIsX_System(m_startDirection, 1),
                                      turning::Transform_To_TurningAxisIsX_System(m_endPosition, 1),
                                      turning::Transform_To_TurningAxisIsX_System(m_endDirection, 1));
}

qnvRevolvedLinearToolTrace qnvRevolvedLinearToolTrace::CreatePermutedZXY() const
{
    return qnvRevolvedLinearToolTrace(turning::Transform_To_TurningAxisIsX_System(m_startPosition, 2),
                                      turning::Transform_To_TurningAxisIsX_System(m_startDirection, 2),
                                      turning::Transform_To_TurningAxisIsX_System(m_endPosition, 2),
                                      turning::Transform_To_TurningAxisIsX_System(m_endDirection, 2));
}

// A direction has no place, so only the two positions move.
qnvRevolvedLinearToolTrace qnvRevolvedLinearToolTrace::CreateShiftedZ(float offset) const
{
    qnvRevolvedLinearToolTrace shifted(*this);
    shifted.m_startPosition.z += offset;
    shifted.m_endPosition.z += offset;
    return shifted;
}

Frame qnvHelixToolTrace::GetInterpolatedFrame(float) const
{
    ThrowNotImplemented(L"qnvHelixToolTrace::GetInterpolatedFrame not implemented yet.");
}

// The cast selects the base class overload. The two-point and sweep helixes override this method
// to reach the overloads of their own.
void qnvHelixToolTrace::Accept(qnvToolTraceVisitorSetter& visitor)
{
    visitor.Visit(static_cast<qnvToolTrace&>(*this));
}

void qnvTwoPointHelixToolTrace::Accept(qnvToolTraceVisitorSetter& visitor)
{
    visitor.Visit(*this);
}
void qnvTwoPointHelixToolTrace::Accept(qnvToolTraceVisitor& visitor) const
{
    visitor.Visit(*this);
}

// The end is computed from the start, centre, normal and sweep values each time, so it follows a
// change to any of them. The tool keeps the start's orientation along the whole sweep.
Frame qnvSweepHelixToolTrace::GetEndFrame() const
{
    const Frame start = GetStartFrame();
    Point end;
    // A false result means there is no swept point, so end must not be used; the failure is logged
    // before it is thrown.
    if (!ArdevalUtil::GetSweptPoint(start.position, GetCenter(), GetNormal(), m_sweepAngle, m_heightChange,
                                    m_radiusChange, end))
    {
        QNV_DEBUG_LINE(L"Arc sweep cut center and start point must be different.");
        throw misc::qnException(0, L"Arc sweep cut center and start point must be different.");
    }
    return Frame(end, start.orientation);
}

void qnvSweepHelixToolTrace::Accept(qnvToolTraceVisitorSetter& visitor)
{
    visitor.Visit(*this);
}
void qnvSweepHelixToolTrace::Accept(qnvToolTraceVisitor& visitor) const
{
    visitor.Visit(*this);
}

// The sign of the pitch does not matter here. The frame methods compare with exactly 0 instead, to
// keep the phase division away from a zero divisor.
bool qnvThreadToolTrace::HasZeroPitch() const
{
    return std::fabs(m_pitch) <= 1e-6f;
}

// Gives the part of a turn left over after whole pitches, in radians: length 5 with pitch 2 leaves
// 1, which is half a turn or about 3.14. The pitch must not be 0. Its sign has no effect, since
// fmod takes the sign of the length; the sense of rotation is applied in RotateAroundTurningAxis.
float qnvThreadToolTrace::PhaseAngle(float length) const
{
    return static_cast<float>(6.283185307179586 * double(std::fmod(length, m_pitch)) /
                              double(std::fabs(m_pitch)));
}

// Combines the far frame's place along the axis and its radius with the start's direction around
// the axis. In the turning system a start of (0, 3, 4) has radius 5; with a far position of (10,
// 10, 0) the radius is 10, so the end is (10, 6, 8).
Frame qnvThreadToolTrace::GetUnrotatedEndFrame() const
{
    const Point s = turning::Transform_To_TurningAxisIsX_System(m_startFrame.position, m_turningAxis);
    const Point f = turning::Transform_To_TurningAxisIsX_System(m_farFrame.position, m_turningAxis);
    Point end(f.x, 0.0f, 0.0f);
    // A start on the axis has no radial direction and would divide by zero, so the end then stays
    // on the axis whatever the far radius is.
    if (s.y != 0.0f || s.z != 0.0f)
    {
        const float startRadius = std::sqrt(s.y * s.y + s.z * s.z);
        const float farRadius = std::sqrt(f.y * f.y + f.z * f.z);
        end.y = s.y * farRadius / startRadius;
        end.z = s.z * farRadius / startRadius;
    }
    // Only the position goes through the turning system: the orientation is
    // the start's, unchanged.
    return Frame(turning::Transform_From_TurningAxisIsX_System(end, m_turningAxis), m_startFrame.orientation);
}

Frame qnvThreadToolTrace::RotateAroundTurningAxis(const Frame& frame, float angle) const
{
    if (m_pitch == 0.0f)
        return frame;
    // A negative pitch turns the other way about the same axis.
    const float a = HasNonNegativePitch() ? angle : -angle;
    const Frame f = turning::TransformFrameToTurningSystem(frame, m_turningAxis);
    const float s = std::sin(a), c = std::cos(a);
    // A rotation about X: with a quarter turn, y = 1 and z = 0 become y = 0 and z = 1, while x
    // stays.
    const Point p(f.position.x, f.position.y * c - f.position.z * s, f.position.y * s + f.position.z * c);
    // FromAxisAngle takes degrees while the angle here is in radians, hence the factor.
    const Quaternion turn =
        Quaternion::FromAxisAngle(static_cast<float>(a * 57.29577951308232), 1.0f, 0.0f, 0.0f);
    return turning::Transform_From_TurningAxisIsX_System(
        Frame(p, Quaternion::MultiplyNormalized(turn, f.orientation)), m_turningAxis);
}

// The offset alone gives the start's phase: with pitch 2 and offset 0.5 the stored frame is turned
// by a quarter turn.
Frame qnvThreadToolTrace::GetStartFrame() const
{
    if (m_pitch == 0.0f)
        return m_startFrame;
    return RotateAroundTurningAxis(m_startFrame, PhaseAngle(m_offset));
}

Frame qnvThreadToolTrace::GetEndFrame() const
{
    const Frame unrotated = GetUnrotatedEndFrame();
    if (m_pitch == 0.0f)
        return unrotated;
    // The distance is the full straight length, including any change of radius, and not just the
    // part along the axis. With pitch 2, offset 0.5 and 3 travelled, 3.5 leaves 1.5, so the end is
    // turned by three quarters of a turn.
    const float travelled = (unrotated.position - m_startFrame.position).GetLength();
    return RotateAroundTurningAxis(unrotated, PhaseAngle(travelled + m_offset));
}

Frame qnvThreadToolTrace::GetInterpolatedFrame(float) const
{
    ThrowNotImplemented(L"not implemented yet qnvThreadToolTrace::GetInterpolatedFrame");
}

void qnvThreadToolTrace::Accept(qnvToolTraceVisitorSetter& visitor)
{
    visitor.Visit(*this);
}
void qnvThreadToolTrace::Accept(qnvToolTraceVisitor& visitor) const
{
    visitor.Visit(*this);
}
} // namespace Ardeval
