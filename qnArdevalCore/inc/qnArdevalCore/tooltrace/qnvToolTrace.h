#pragma once
// The geometry of one move: the tool frame (tip position, orientation turning
// +Z onto the tool axis, which points from the tip to the shank) at the start
// and the end, and how it travels in between, t from 0 (start) to 1 (end).
// Six concrete kinds, all plain float values with no shared parts: general
// linear, grinding thread (a general linear trace tagged with the turning
// rotary axis), revolved linear (tool axes instead of orientations), two-point
// helix, sweep helix and thread. Only the linear kinds interpolate; the others
// throw and are linearised first. Angles in trace data are degrees, thread
// phases radians. Every failure throws misc::qnException with code 0.
//
// Kinds are told apart by the two visitors; neither is deleted through its
// base. The setter visitor has no grinding slot: a grinding thread trace
// reaches its general linear slot, the abstract helix its any-other slot.
#include <qnArdevalCore/tooltrace/qnvPosition.h>

#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>

namespace Ardeval
{
class qnvToolTrace;
class qnvGeneralLinearToolTrace;
class qnvGrindingThreadToolTrace;
class qnvRevolvedLinearToolTrace;
class qnvTwoPointHelixToolTrace;
class qnvSweepHelixToolTrace;
class qnvThreadToolTrace;

class qnvToolTraceVisitor
{
public:
    virtual void Visit(const qnvGrindingThreadToolTrace& trace) = 0;
    virtual void Visit(const qnvSweepHelixToolTrace& trace) = 0;
    virtual void Visit(const qnvTwoPointHelixToolTrace& trace) = 0;
    virtual void Visit(const qnvThreadToolTrace& trace) = 0;
    virtual void Visit(const qnvRevolvedLinearToolTrace& trace) = 0;
    virtual void Visit(const qnvGeneralLinearToolTrace& trace) = 0;
    virtual void Visit(const qnvToolTrace& trace) = 0;

protected:
    ~qnvToolTraceVisitor() = default;
};

class qnvToolTraceVisitorSetter
{
public:
    virtual void Visit(qnvSweepHelixToolTrace& trace) = 0;
    virtual void Visit(qnvTwoPointHelixToolTrace& trace) = 0;
    virtual void Visit(qnvThreadToolTrace& trace) = 0;
    virtual void Visit(qnvRevolvedLinearToolTrace& trace) = 0;
    virtual void Visit(qnvGeneralLinearToolTrace& trace) = 0;
    virtual void Visit(qnvToolTrace& trace) = 0;

protected:
    ~qnvToolTraceVisitorSetter() = default;
};

class qnvToolTrace
{
public:
    using Frame = MATH::Frame<float>;
    using Point = cadcam::qnTPoint3d<float>;
    using Quaternion = MATH::Quaternion<float>;

    virtual ~qnvToolTrace() = default;

    virtual Frame GetStartFrame() const = 0;
    virtual Frame GetEndFrame() const = 0;
    virtual Frame GetInterpolatedFrame(float t) const = 0;
    virtual void Accept(qnvToolTraceVisitorSetter& visitor) = 0;
    virtual void Accept(qnvToolTraceVisitor& visitor) const = 0;

protected:
    qnvToolTrace() = default;
    qnvToolTrace(const qnvToolTrace&) = default;
    qnvToolTrace& operator=(const qnvToolTrace&) = default;
};

class qnvLinearToolTrace : public qnvToolTrace
{
public:
    // Start at t <= 1e-6, end at t >= 0.999999; otherwise the position blend
    // and the slerp of the orientations.
    Frame GetInterpolatedFrame(float t) const override;

protected:
    qnvLinearToolTrace() = default;
    qnvLinearToolTrace(const qnvLinearToolTrace&) = default;
    qnvLinearToolTrace& operator=(const qnvLinearToolTrace&) = default;
};

class qnvGeneralLinearToolTrace : public qnvLinearToolTrace
{
public:
    qnvGeneralLinearToolTrace() = default;
    qnvGeneralLinearToolTrace(const Frame& start, const Frame& end) : m_startFrame(start), m_endFrame(end) {}

    Frame GetStartFrame() const override { return m_startFrame; }
    Frame GetEndFrame() const override { return m_endFrame; }
    void Accept(qnvToolTraceVisitorSetter& visitor) override;
    void Accept(qnvToolTraceVisitor& visitor) const override;

    void SetStartFrame(const Frame& frame) { m_startFrame = frame; }
    void SetEndFrame(const Frame& frame) { m_endFrame = frame; }
    void SetFrames(const Frame& start, const Frame& end)
    {
        m_startFrame = start;
        m_endFrame = end;
    }

    // End position minus start position.
    Point GetTranslation() const { return m_endFrame.position - m_startFrame.position; }
    // Positions copied, directions +Z turned by the orientations; the spin is lost.
    void ToRevolvedLinearTrace(qnvRevolvedLinearToolTrace& revolved) const;
    // Positions (x, y, z) -> (y, z, x), orientations turned along.
    qnvGeneralLinearToolTrace CreatePermutedYZX() const;
    // Positions (x, y, z) -> (z, x, y), orientations turned along.
    qnvGeneralLinearToolTrace CreatePermutedZXY() const;
    // Both positions raised by offset along z.
    qnvGeneralLinearToolTrace CreateShiftedZ(float offset) const;
    // The tool axes (+Z turned by each orientation) lie more than tolerance
    // apart, or the angles about Z (degrees) differ by more than tolerance.
    // The positions do not count.
    bool ExceedsTolerance(float tolerance) const;

private:
    Frame m_startFrame;
    Frame m_endFrame;
};

class qnvGrindingThreadToolTrace : public qnvGeneralLinearToolTrace
{
public:
    qnvGrindingThreadToolTrace() = default;
    qnvGrindingThreadToolTrace(const Frame& start, const Frame& end, std::int32_t turningRotaryAxis)
        : qnvGeneralLinearToolTrace(start, end), m_turningRotaryAxis(turningRotaryAxis)
    {
    }

    // Throws: grinding threads are never interpolated.
    Frame GetInterpolatedFrame(float t) const override;
    void Accept(qnvToolTraceVisitor& visitor) const override;
    using qnvGeneralLinearToolTrace::Accept;

    std::int32_t GetTurningRotaryAxis() const { return m_turningRotaryAxis; }
    void SetTurningRotaryAxis(std::int32_t axis) { m_turningRotaryAxis = axis; }

private:
    std::int32_t m_turningRotaryAxis = 0;
};

class qnvRevolvedLinearToolTrace : public qnvLinearToolTrace
{
public:
    // The three orientation flags of ClassifyOrientation.
    struct OrientationClass
    {
        bool vertical;
        bool constant;
        bool changing;
    };

    qnvRevolvedLinearToolTrace() = default;
    qnvRevolvedLinearToolTrace(const Point& startPosition, const Point& startDirection,
                               const Point& endPosition, const Point& endDirection)
        : m_startPosition(startPosition), m_startDirection(startDirection), m_endPosition(endPosition),
          m_endDirection(endDirection)
    {
    }
    explicit qnvRevolvedLinearToolTrace(const qnvGeneralLinearToolTrace& trace);

    // The stored position; the orientation turns +Z onto the stored direction
    // (normalised) with no spin.
    Frame GetStartFrame() const override;
    Frame GetEndFrame() const override;
    void Accept(qnvToolTraceVisitorSetter& visitor) override;
    void Accept(qnvToolTraceVisitor& visitor) const override;
    // The stored position and direction, the direction cleaned up.
    virtual qnvPosition GetStartPosition() const;
    virtual qnvPosition GetEndPosition() const;

    const Point& GetStoredStartPosition() const { return m_startPosition; }
    const Point& GetStoredStartDirection() const { return m_startDirection; }
    const Point& GetStoredEndPosition() const { return m_endPosition; }
    const Point& GetStoredEndDirection() const { return m_endDirection; }
    void SetStart(const Point& position, const Point& direction)
    {
        m_startPosition = position;
        m_startDirection = direction;
    }
    void SetEnd(const Point& position, const Point& direction)
    {
        m_endPosition = position;
        m_endDirection = direction;
    }

    Point GetTranslation() const { return m_endPosition - m_startPosition; }
    qnvRevolvedLinearToolTrace CreatePermutedYZX() const;
    qnvRevolvedLinearToolTrace CreatePermutedZXY() const;
    qnvRevolvedLinearToolTrace CreateShiftedZ(float offset) const;

    // On the stored directions a and b: vertical when both have x and y within
    // 1e-6 of 0 and z above 0; constant when |a x b|^2 < 1e-12 and a . b > 0.
    OrientationClass ClassifyOrientation() const;
    // Constant orientation and a translation parallel to the cleaned start direction.
    bool IsMovingAlongOrientation() const;
    // Constant orientation and both ends within the tolerance of one plane
    // across the tool axis (in units of the direction's length).
    bool IsPlanarToOrientation(float tolerance) const;

private:
    Point m_startPosition;
    Point m_startDirection = Point(0.0f, 0.0f, 1.0f);
    Point m_endPosition;
    Point m_endDirection = Point(0.0f, 0.0f, 1.0f);
};

class qnvHelixToolTrace : public qnvToolTrace
{
public:
    Frame GetStartFrame() const override { return m_startFrame; }
    // Throws: helices are linearised, never interpolated.
    Frame GetInterpolatedFrame(float t) const override;
    void Accept(qnvToolTraceVisitorSetter& visitor) override;

    const Point& GetCenter() const { return m_center; }
    const Point& GetNormal() const { return m_normal; }
    void SetStartFrame(const Frame& frame) { m_startFrame = frame; }
    void SetCenter(const Point& center) { m_center = center; }
    void SetNormal(const Point& normal) { m_normal = normal; }

protected:
    qnvHelixToolTrace() = default;
    qnvHelixToolTrace(const Frame& start, const Point& center, const Point& normal)
        : m_startFrame(start), m_center(center), m_normal(normal)
    {
    }
    qnvHelixToolTrace(const qnvHelixToolTrace&) = default;
    qnvHelixToolTrace& operator=(const qnvHelixToolTrace&) = default;

private:
    Frame m_startFrame;
    Point m_center = Point(0.0f, 0.0f, 0.0f);
    Point m_normal = Point(0.0f, 0.0f, 0.0f);
};

// An arc or helix from the start frame to the end frame about the line
// through the centre along the normal.
class qnvTwoPointHelixToolTrace : public qnvHelixToolTrace
{
public:
    qnvTwoPointHelixToolTrace() = default;
    qnvTwoPointHelixToolTrace(const Frame& start, const Frame& end, const Point& center, const Point& normal)
        : qnvHelixToolTrace(start, center, normal), m_endFrame(end)
    {
    }

    Frame GetEndFrame() const override { return m_endFrame; }
    void Accept(qnvToolTraceVisitorSetter& visitor) override;
    void Accept(qnvToolTraceVisitor& visitor) const override;

    void SetEndFrame(const Frame& frame) { m_endFrame = frame; }

private:
    Frame m_endFrame;
};

// An arc or helix from the start frame by a signed sweep angle (degrees,
// counter-clockwise about the normal) with linear changes of height along the
// normal and of radius.
class qnvSweepHelixToolTrace : public qnvHelixToolTrace
{
public:
    qnvSweepHelixToolTrace() = default;
    qnvSweepHelixToolTrace(const Frame& start, float sweepAngle, const Point& center, const Point& normal,
                           float heightChange, float radiusChange)
        : qnvHelixToolTrace(start, center, normal), m_sweepAngle(sweepAngle), m_heightChange(heightChange),
          m_radiusChange(radiusChange)
    {
    }

    // The start turned by the sweep about the normal ((0, 0, 1) when zero),
    // with the start orientation; throws "Arc sweep cut center and start point
    // must be different." when the start lies on the axis line.
    Frame GetEndFrame() const override;
    void Accept(qnvToolTraceVisitorSetter& visitor) override;
    void Accept(qnvToolTraceVisitor& visitor) const override;

    float GetSweepAngle() const { return m_sweepAngle; }
    float GetHeightChange() const { return m_heightChange; }
    float GetRadiusChange() const { return m_radiusChange; }
    void SetSweep(float sweepAngle, float heightChange, float radiusChange)
    {
        m_sweepAngle = sweepAngle;
        m_heightChange = heightChange;
        m_radiusChange = radiusChange;
    }

private:
    float m_sweepAngle = 0.0f;
    float m_heightChange = 0.0f;
    float m_radiusChange = 0.0f;
};

// A helical thread about the turning axis (0 X, 1 Y, 2 Z) through the
// origin: the tool travels straight from the stored start towards the far
// frame's axial coordinate and radius (its angle and orientation are ignored)
// and winds about the axis one turn per pitch of travel, positively for a
// non-negative pitch; the offset (a length) shifts the phase. A zero pitch is
// a plain straight move. Frames are transformed through the turning-axis-is-X
// system, so an axis other than 0, 1, 2 throws there.
class qnvThreadToolTrace : public qnvToolTrace
{
public:
    qnvThreadToolTrace() = default;
    qnvThreadToolTrace(const Frame& start, const Frame& far, float pitch, float offset,
                       std::int32_t turningAxis, bool notAHelix)
        : m_startFrame(start), m_farFrame(far), m_pitch(pitch), m_offset(offset), m_turningAxis(turningAxis),
          m_notAHelix(notAHelix)
    {
    }

    // The stored start turned by the phase of the offset.
    Frame GetStartFrame() const override;
    // The unrotated end turned by the phase of the travelled distance plus the offset.
    Frame GetEndFrame() const override;
    // Throws: threads are linearised, never interpolated.
    Frame GetInterpolatedFrame(float t) const override;
    void Accept(qnvToolTraceVisitorSetter& visitor) override;
    void Accept(qnvToolTraceVisitor& visitor) const override;

    // The far frame's axial coordinate and radius at the start's angle, with
    // the start orientation; on the axis when the start lies on it.
    Frame GetUnrotatedEndFrame() const;
    // The frame turned about the turning axis by the angle (radians), in the
    // pitch's sense; unchanged for a pitch of exactly 0.
    Frame RotateAroundTurningAxis(const Frame& frame, float angle) const;
    bool HasZeroPitch() const;
    bool HasNonNegativePitch() const { return m_pitch >= 0.0f; }

    const Frame& GetStoredStartFrame() const { return m_startFrame; }
    const Frame& GetFarFrame() const { return m_farFrame; }
    float GetPitch() const { return m_pitch; }
    float GetOffset() const { return m_offset; }
    std::int32_t GetTurningAxis() const { return m_turningAxis; }
    bool IsNotAHelix() const { return m_notAHelix; }
    void SetStoredStartFrame(const Frame& frame) { m_startFrame = frame; }
    void SetFarFrame(const Frame& frame) { m_farFrame = frame; }
    void SetPitch(float pitch) { m_pitch = pitch; }
    void SetOffset(float offset) { m_offset = offset; }
    void SetTurningAxis(std::int32_t axis) { m_turningAxis = axis; }
    void SetNotAHelix(bool notAHelix) { m_notAHelix = notAHelix; }

private:
    // 2 pi fmod(u, pitch) / |pitch|; the pitch is not zero.
    float PhaseAngle(float length) const;

    Frame m_startFrame;
    Frame m_farFrame;
    float m_pitch = 0.0f;
    float m_offset = 0.0f;
    std::int32_t m_turningAxis = 0;
    bool m_notAHelix = false;
};
} // namespace Ardeval
