#pragma once
// Cut interpolators: the tool frame at a parameter t along a single move (0
// start, 1 end) and the length of its path, for linear moves, arcs and helices
// given by both ends, and sweeps given by an angle. The step interpolators hand
// out n equal steps of t one pair of frames at a time: exactly n pairs, the
// last ending at the end frame exactly, none when n is 0. Orientations blend
// by slerp with the linear fallback at 0.98481 (a sweep keeps its start
// orientation). Plain copyable values; every failure throws from the
// constructor or GetPositionAt (misc::qnException with code 0, or the
// geometry library's 2189 for a null normal).
//
// Arcs run counter-clockwise about their plane normal. Their local system
// has +Z along the negated unit normal, so there a clockwise turn about +Z
// (seen from +Z) is the arc's turn.
#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnTPoint.h>

namespace ArdevalUtil
{
using CutPoint = cadcam::qnTPoint3d<float>;
using CutFrame = MATH::Frame<float>;

// The slerp threshold of every orientation blend along a move: unit
// quaternions up to about 20 degrees apart are blended linearly.
constexpr float kMoveSlerpThreshold = 0.98481f;

// An arc's local system: local +Z is unitAxis (the negated unit normal), the
// rotation turns +Z onto it with no spin, and local coordinates are the
// conjugate rotation of (point - centre).
struct qnvArcLocalSystem
{
    qnvArcLocalSystem() = default;
    qnvArcLocalSystem(const CutPoint& start, const CutPoint& end, const CutPoint& center,
                      const CutPoint& unitAxis);

    CutPoint ToWorldDirection(const CutPoint& local) const
    {
        return MATH::Quaternion<float>::Rotate(rotation, local);
    }

    MATH::Quaternion<float> rotation;
    CutPoint localStart;
    CutPoint localEnd;
    float startRadius = 0.0f;
    float endRadius = 0.0f;
};

// The clockwise angle in [0, 2 pi) from the unit direction s to the unit
// direction e of the local plane.
double GetClockwiseArcAngle(float sx, float sy, float ex, float ey);

// The point start turned by angle (degrees, counter-clockwise) about the line
// through centre along normal ((0, 0, 1) when all zero), its distance from the
// line grown by radiusChange and moved by heightChange along the unit normal.
// False, with point untouched, when start lies exactly on the line.
bool GetSweptPoint(const CutPoint& start, const CutPoint& center, const CutPoint& normal, float angle,
                   float heightChange, float radiusChange, CutPoint& point);

class qnvCutInterpolator
{
public:
    using Frame = CutFrame;
    using Point = CutPoint;

    virtual ~qnvCutInterpolator() = default;
    virtual Frame GetPositionAt(float t) const = 0;

    const Frame& GetStart() const { return m_start; }
    // A sweep keeps no end frame (position 0, identity).
    const Frame& GetEnd() const { return m_end; }
    float GetLength() const { return m_length; }

protected:
    qnvCutInterpolator() = default;
    qnvCutInterpolator(const Frame& start, const Frame& end) : m_start(start), m_end(end) {}

    Frame m_start;
    Frame m_end;
    float m_length = 0.0f;
};

// n equal steps of t over [0, 1]: exactly n pairs, the last ending at 1.
class qnvCutStepSequence
{
public:
    qnvCutStepSequence() = default;
    // A count outside [0, 2^31) (from a non-positive step length, say)
    // throws the message given.
    qnvCutStepSequence(double count, const wchar_t* invalidMessage);

    int GetStepCount() const { return m_count; }
    float GetStepWidth() const { return m_dt; }
    // The next pair of parameters; false once all n are handed out.
    bool Next(float& from, float& to);
    // The frames of the path at the next pair, left untouched at the end.
    bool Next(const qnvCutInterpolator& path, CutFrame& first, CutFrame& second);

private:
    float m_t = 0.0f;
    float m_dt = 0.0f;
    int m_step = 0;
    int m_count = 0;
};

class qnvLinearCutInterpolator : public qnvCutInterpolator
{
public:
    qnvLinearCutInterpolator(const Frame& start, const Frame& end);

    // The start frame at t exactly 0, the end frame at exactly 1; otherwise
    // the position blend (extrapolating outside [0, 1]) and the slerp.
    Frame GetPositionAt(float t) const override;
};

class qnvLinearCutStepInterpolator : public qnvLinearCutInterpolator
{
public:
    // n = ceil(length / step); a step length that is not positive throws
    // unless the move has length 0 (n = 0).
    qnvLinearCutStepInterpolator(float step, const Frame& start, const Frame& end);

    virtual bool GetNextStep(Frame& first, Frame& second);
    int GetStepCount() const { return m_steps.GetStepCount(); }

private:
    qnvCutStepSequence m_steps;
};

class qnvArcCutInterpolator : public qnvCutInterpolator
{
public:
    // The normal is left normalised and negated. Throws "CirclePlaneNormal
    // must not be zero in ..." for a normal of squared length at most 1e-12
    // and "Can't simulate arcmove with endpoint on rotation-axis!" for an end
    // within 1e-6 of the axis. The sweep is the counter-clockwise angle in
    // [0, 2 pi); the length is sqrt((sweep r)^2 + h^2 + dr^2), r the mean
    // radius, h the rise along the normal, dr the radius change: exact for
    // helices, the straight distance for a zero sweep, never above a spiral's.
    qnvArcCutInterpolator(const Frame& start, const Frame& end, const Point& center, Point& normal);

    // The start or end frame at t exactly 0 or 1; otherwise radius, angle and
    // height linear in t about the centre.
    Frame GetPositionAt(float t) const override;
    float GetSweep() const { return m_sweep; }

private:
    Point m_center;
    qnvArcLocalSystem m_plane;
    float m_sweep = 0.0f;
    float m_startDirectionX = 1.0f;
    float m_startDirectionY = 0.0f;
};

class qnvArcCutStepInterpolator : public qnvArcCutInterpolator
{
public:
    // The normal is copied. n = ceil(max(length / step, r (pi / 2) f / 360))
    // with r the mean distance of the ends from the centre, or ceil(length /
    // step) when f is 0. The fifth float is not used.
    qnvArcCutStepInterpolator(float step, const Frame& start, const Frame& end, const Point& center,
                              Point normal, float unused, float factor);

    virtual bool GetNextStep(Frame& first, Frame& second);
    int GetStepCount() const { return m_steps.GetStepCount(); }

private:
    qnvCutStepSequence m_steps;
};

class qnvArcSweepCutInterpolator : public qnvCutInterpolator
{
public:
    // A normal with all components 0 throws 2189. The start radius for the
    // length is |start - centre| with half the radius change (perpendicular
    // off), or the distance from the axis with the whole radius change
    // (perpendicular on); the length is signed like the sweep, and |height
    // change| for a sweep of 0 or a vanishing radius.
    qnvArcSweepCutInterpolator(const Frame& start, float sweepAngle, const Point& center, const Point& normal,
                               float heightChange, float radiusChange, bool perpendicular);

    // The start frame at t exactly 0; otherwise the start turned by t times
    // the sweep reduced into (0, 360], with t times the height and radius
    // changes, keeping the start orientation. Throws "Arc sweep cut center and
    // start point must be different." for a start on the axis.
    Frame GetPositionAt(float t) const override;

private:
    Point m_center;
    float m_sweepAngle = 0.0f;
    float m_heightChange = 0.0f;
    float m_radiusChange = 0.0f;
    Point m_normal;
    Point m_negatedUnitNormal;
};
} // namespace ArdevalUtil
