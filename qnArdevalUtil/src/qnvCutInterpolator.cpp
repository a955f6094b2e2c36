/*
 * Turns cut moves into frames that can be sampled: a parameter t from 0 to 1 gives a tool position
 * along a line, an arc between two end points, or a swept helix. Constructors do the geometry once
 * and store the length, and the stepping variants derive a step count from that length and the
 * wanted step. GetNextStep then asks qnvCutStepSequence for the next interval of t and evaluates
 * the path at both its ends. Line and arc return the stored end frames for t of exactly 0 and 1,
 * so a chain of steps meets the given frames without rounding.
 */
#include <qnArdevalUtil/qnvCutInterpolator.h>

#include <cadcam/qncadcamException.h>

#include <misc/qnException.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace ArdevalUtil
{
namespace
{
using Quaternion = MATH::Quaternion<float>;

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.57079632679489661923;

// Exact comparison without tolerance: a tiny but nonzero vector does not count as null.
bool IsNull(const CutPoint& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Divides by the length without a test, so callers have to rule out a null vector first, by
// throwing or by putting the z axis in its place.
CutPoint Normalized(const CutPoint& v)
{
    const float length = v.GetLength();
    return CutPoint(v.x / length, v.y / length, v.z / length);
}

// Position runs straight and orientation by Slerp, both with the same t. Rounding can keep t = 1
// from reproducing the end position bit for bit, which is why GetPositionAt handles both ends
// before coming here.
CutFrame LinearFrame(const CutFrame& start, const CutFrame& end, float t)
{
    const CutPoint p = start.position + (end.position - start.position) * t;
    return CutFrame(p, Quaternion::Slerp(start.orientation, end.orientation, t, kMoveSlerpThreshold));
}
} // namespace

// Moves both end points into a system with its origin at the center and its z along unitAxis.
// There x and y hold the radial part and z the height, so each radius is the distance from the
// axis, not from the center.
qnvArcLocalSystem::qnvArcLocalSystem(const CutPoint& start, const CutPoint& end, const CutPoint& center,
                                     const CutPoint& unitAxis)
    : rotation(MATH::QuaternionFromDirectionAndSpin(unitAxis, 0.0f))
{
    const Quaternion back = rotation.Conjugate();
    localStart = Quaternion::Rotate(back, start - center);
    localEnd = Quaternion::Rotate(back, end - center);
    startRadius = std::sqrt(localStart.x * localStart.x + localStart.y * localStart.y);
    endRadius = std::sqrt(localEnd.x * localEnd.x + localEnd.y * localEnd.y);
}

// Expects unit vectors and returns radians from 0 up to 2 pi. From (1, 0) to (0, -1) the cross
// term is 1, giving pi / 2; to (0, 1) it is -1, giving 3 pi / 2. Equal directions give 0, not a
// full turn.
double GetClockwiseArcAngle(float sx, float sy, float ex, float ey)
{
    // In double: a quarter of unit axes must come out as exactly 90 degrees' worth of steps.
    const double c = std::max(-1.0, std::min(1.0, double(sx) * ex + double(sy) * ey));
    // The clamp above matters here: rounded unit vectors can have a product just over 1, for which
    // acos would return NaN.
    const double angle = std::acos(c);
    return double(ex) * sy - double(ey) * sx >= 0.0 ? angle : 2.0 * kPi - angle;
}

// Splits start - center into a part along the axis and a radial part, then scales and turns only
// the radial part. A null normal means the z axis. Returns false and leaves point untouched when
// start lies on the axis, as there is no direction to turn.
bool GetSweptPoint(const CutPoint& start, const CutPoint& center, const CutPoint& normal, float angle,
                   float heightChange, float radiusChange, CutPoint& point)
{
    const CutPoint axis = Normalized(IsNull(normal) ? CutPoint(0.0f, 0.0f, 1.0f) : normal);
    const CutPoint d = start - center;
    const float height = d.Dot(axis);
    CutPoint radial = d - axis * height;
    const float radius = radial.GetLength();
    if (radius == 0.0f)
        return false;
    // Scaling keeps the direction: radius 10 with a change of 5 multiplies by 1.5.
    radial *= (radius + radiusChange) / radius;
    const Quaternion turn = Quaternion::FromAxisAngle(angle, axis.x, axis.y, axis.z);
    point = center + Quaternion::Rotate(turn, radial) + axis * (height + heightChange);
    return true;
}

// Takes the count as a double so that a value too large for int, an infinity from a zero step, or
// a negative marker is caught before the cast, whose result would be undefined. A count of 0 is
// valid and makes Next return false at once.
qnvCutStepSequence::qnvCutStepSequence(double count, const wchar_t* invalidMessage)
{
    // NaN fails both tests.
    if (!(count >= 0.0 && count <= double(INT_MAX)))
        throw misc::qnException(0, invalidMessage);
    m_count = static_cast<int>(count);
    m_dt = m_count == 0 ? 0.0f : 1.0f / static_cast<float>(m_count);
}

bool qnvCutStepSequence::Next(const qnvCutInterpolator& path, CutFrame& first, CutFrame& second)
{
    float from = 0.0f, to = 0.0f;
    if (!Next(from, to))
        return false;
    first = path.GetPositionAt(from);
    second = path.GetPositionAt(to);
    return true;
}

// Hands out adjoining intervals, each starting where the one before ended. With a count of 4, m_dt
// is 0.25 and the last interval runs from 0.75 to exactly 1, which makes the path return its
// stored end frame.
bool qnvCutStepSequence::Next(float& from, float& to)
{
    if (m_step >= m_count)
        return false;
    from = m_t;
    ++m_step;
    // A product, not a running sum: t never drifts past 1 before the last step.
    m_t = m_step == m_count ? 1.0f : static_cast<float>(m_step) * m_dt;
    to = m_t;
    return true;
}

qnvLinearCutInterpolator::qnvLinearCutInterpolator(const Frame& start, const Frame& end)
    : qnvCutInterpolator(start, end)
{
    m_length = (end.position - start.position).GetLength();
}

CutFrame qnvLinearCutInterpolator::GetPositionAt(float t) const
{
    if (t == 0.0f)
        return m_start;
    if (t == 1.0f)
        return m_end;
    return LinearFrame(m_start, m_end, t);
}

// The count is rounded up, so steps are never longer than asked: length 10 with step 3 gives 4
// steps of 2.5. Length 0 skips the division and gives no steps, whatever the step is.
qnvLinearCutStepInterpolator::qnvLinearCutStepInterpolator(float step, const Frame& start, const Frame& end)
    : qnvLinearCutInterpolator(start, end),
      m_steps(m_length == 0.0f ? 0.0 : std::ceil(double(m_length / step)),
              L"Invalid step length in qnvLinearCutStepInterpolator::qnvLinearCutStepInterpolator()!")
{
}

bool qnvLinearCutStepInterpolator::GetNextStep(Frame& first, Frame& second)
{
    return m_steps.Next(*this, first, second);
}

// The normal is an in-out parameter: the caller's vector comes back as the negated unit normal.
// The sweep is clockwise seen against that negated vector, hence counterclockwise about the normal
// passed in.
qnvArcCutInterpolator::qnvArcCutInterpolator(const Frame& start, const Frame& end, const Point& center,
                                             Point& normal)
    : qnvCutInterpolator(start, end), m_center(center)
{
    if (normal.GetLength2() <= 1e-12f)
        throw misc::qnException(0, L"CirclePlaneNormal must not be zero in "
                                   L"qnvSelectiveArcCutInterpolator::qnvSelectiveArcCutInterpolator()!");
    normal = -Normalized(normal);
    m_plane = qnvArcLocalSystem(start.position, end.position, center, normal);
    const float a = m_plane.startRadius, b = m_plane.endRadius;
    // The start and end directions below are divided by these radii, so a point on the axis has to
    // be refused first.
    if (a <= 1e-6f || b <= 1e-6f)
        throw misc::qnException(0, L"Can't simulate arcmove with endpoint on rotation-axis!");
    m_startDirectionX = m_plane.localStart.x / a;
    m_startDirectionY = m_plane.localStart.y / a;
    m_sweep = static_cast<float>(GetClockwiseArcAngle(m_startDirectionX, m_startDirectionY,
                                                      m_plane.localEnd.x / b, m_plane.localEnd.y / b));
    // The rise is measured along the normal (the local z, so tilted arcs
    // measure right) and the radial change counts too, so a vanishing sweep
    // gives the straight distance the path then covers.
    const float meanRadius = (a + b) / 2.0f;
    const float turn = m_sweep * meanRadius;
    const float rise = m_plane.localEnd.z - m_plane.localStart.z;
    // Radii 10 and 10 with a quarter turn and no rise give about 15.7. Radii 10 and 12 with no
    // sweep give 2, the radial distance alone.
    m_length = std::sqrt(turn * turn + rise * rise + (b - a) * (b - a));
}

CutFrame qnvArcCutInterpolator::GetPositionAt(float t) const
{
    if (t == 0.0f)
        return m_start;
    if (t == 1.0f)
        return m_end;
    // Radius, angle and height all change linearly in t, so unequal radii give a spiral and
    // unequal heights a helix.
    const float r = m_plane.startRadius + (m_plane.endRadius - m_plane.startRadius) * t;
    const float phi = t * m_sweep;
    const float c = std::cos(phi), s = std::sin(phi);
    // Turns the start direction clockwise by phi, matching GetClockwiseArcAngle: (1, 0) at a
    // quarter turn becomes (0, -1).
    const Point local((m_startDirectionX * c + m_startDirectionY * s) * r,
                      (m_startDirectionY * c - m_startDirectionX * s) * r,
                      m_plane.localStart.z + (m_plane.localEnd.z - m_plane.localStart.z) * t);
    return Frame(m_center + m_plane.ToWorldDirection(local),
                 Quaternion::Slerp(m_start.orientation, m_end.orientation, t, kMoveSlerpThreshold));
}

namespace
{
// Returns the larger of the count by step length and a minimum by radius and factor. Mean radius
// 100 with factor 36 asks for 100 * 1.5708 * 0.1 = 15.7, so at least 16 steps. A factor of 0
// switches the minimum off.
double ArcStepCount(float step, float length, const CutPoint& center, const CutFrame& start,
                    const CutFrame& end, float factor)
{
    if (length == 0.0f && factor == 0.0f)
        return 0.0;
    // Written as a negation so that a NaN step is caught too; the -1 makes qnvCutStepSequence
    // throw the caller's message.
    if (length != 0.0f && !(step > 0.0f))
        return -1.0;
    const double perLength = length == 0.0f ? 0.0 : double(length / step);
    if (factor == 0.0f)
        return std::ceil(perLength);
    const float meanRadius =
        ((center - start.position).GetLength() + (center - end.position).GetLength()) / 2.0f;
    return std::ceil(std::max(perLength, double(meanRadius) * kHalfPi * double(factor) / 360.0));
}
} // namespace

// The normal is taken by value because the base constructor overwrites it. The base is built
// first, so m_length is ready when the steps are counted.
qnvArcCutStepInterpolator::qnvArcCutStepInterpolator(float step, const Frame& start, const Frame& end,
                                                     const Point& center, Point normal, float, float factor)
    : qnvArcCutInterpolator(start, end, center, normal),
      m_steps(ArcStepCount(step, m_length, center, start, end, factor),
              L"Invalid step length in qnvArcCutStepInterpolator::qnvArcCutStepInterpolator()!")
{
}

bool qnvArcCutStepInterpolator::GetNextStep(Frame& first, Frame& second)
{
    return m_steps.Next(*this, first, second);
}

qnvArcSweepCutInterpolator::qnvArcSweepCutInterpolator(const Frame& start, float sweepAngle,
                                                       const Point& center, const Point& normal,
                                                       float heightChange, float radiusChange,
                                                       bool perpendicular)
    : m_center(center), m_sweepAngle(sweepAngle), m_heightChange(heightChange), m_radiusChange(radiusChange),
      m_normal(normal)
{
    m_start = start;
    if (IsNull(normal))
        throw qncadcamException(2189);
    const Point offset = start.position - center;
    float d, b;
    if (perpendicular)
    {
        d = Normalized(normal).Cross(offset).GetLength();
        b = radiusChange;
    }
    else
    {
        d = offset.GetLength();
        b = radiusChange / 2.0f;
    }
    // Circumference of a full turn at the radius used for the length.
    const float e = kTwoPi * (d + b);
    if (sweepAngle == 0.0f || e == 0.0f)
        m_length = std::fabs(heightChange);
    else
    {
        // Rise per full turn over the circumference, the slope of the unrolled helix. Radius 10,
        // sweep 180 and height 5 give k = 0.159 and a length of 31.8, the hypotenuse of 31.4 and
        // 5. The branch above keeps zero sweep and zero circumference out of these divisions.
        const float k = (360.0f / sweepAngle) * heightChange / e;
        m_length = std::sqrt(k * k + 1.0f) * e * sweepAngle / 360.0f;
    }
    m_negatedUnitNormal = -Normalized(normal);
}

CutFrame qnvArcSweepCutInterpolator::GetPositionAt(float t) const
{
    if (t == 0.0f)
        return m_start;
    const float turned = t * m_sweepAngle;
    // Brings the angle into one turn; floor also lifts negative angles, so 450 becomes 90 and -90
    // becomes 270. Height and radius still use the whole t, so extra turns keep climbing.
    float alpha = turned - std::floor(turned / 360.0f) * 360.0f;
    if (alpha == 0.0f)
        alpha = 360.0f;
    Point position;
    if (!GetSweptPoint(m_start.position, m_center, m_normal, alpha, t * m_heightChange, t * m_radiusChange,
                       position))
        throw misc::qnException(0, L"Arc sweep cut center and start point must be different.");
    return Frame(position, m_start.orientation);
}
} // namespace ArdevalUtil
