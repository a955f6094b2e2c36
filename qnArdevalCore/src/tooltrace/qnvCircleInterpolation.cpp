/*
 * Cuts an arc move into short steps between two tool frames. Init derives the arc angle from start
 * and end, while InitSweep takes a signed sweep in degrees; both prepare the local system, and the
 * step count. GetNextStep is then called until it returns false, and each step starts at the frame
 * where the previous one ended.
 */
#include <qnArdevalCore/tooltrace/qnvCircleInterpolation.h>

#include <qnArdevalCore/tooltrace/qnvToolTraceCreator.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Quaternion = MATH::Quaternion<float>;

constexpr double kTwoPi = 6.283185307179586;
} // namespace

void qnvCircleInterpolation::InitCut(const Frame& start, const Frame& end, const Point& center,
                                     const Point& normal)
{
    m_initialised = true;
    m_center = center;
    m_startFrame = start;
    m_endFrame = end;
    m_currentFrame = start;
    m_step = 0;
    // With the count at zero, a set-up that throws further on leaves nothing to step through.
    m_stepCount = 0;
    const float length2 = normal.GetLength2();
    if (length2 <= 1e-12f)
        throw misc::qnException(0,
                                L"CirclePlaneNormal must not be zero in qnvCircleInterpolation::InitCut()!");
    const float length = std::sqrt(length2);
    const Point axis(-normal.x / length, -normal.y / length, -normal.z / length);
    m_local = ArdevalUtil::qnvArcLocalSystem(start.position, end.position, center, axis);
}

void qnvCircleInterpolation::SetUpRadii()
{
    const float r1 = m_local.startRadius, r2 = m_local.endRadius;
    if (r1 <= 1e-6f || r2 <= 1e-6f)
        throw misc::qnException(0, L"Can't simulate arcmove with endpoint on rotation-axis!");
    m_radialX = m_local.localStart.x / r1;
    m_radialY = m_local.localStart.y / r1;
    m_endDirectionX = m_local.localEnd.x / r2;
    m_endDirectionY = m_local.localEnd.y / r2;
}

void qnvCircleInterpolation::SetSteps(double arcAngle, float minimumLength, float tolerance, float degrees,
                                      bool smallArcIsOneStep)
{
    // The larger radius gives the larger chord error, so it decides. Radius 10 and tolerance 0.01
    // allow 2 * acos(0.999), about 0.0894 radians, per step, and a quarter turn of 1.5708 takes 18
    // steps. With a zero tolerance the angle in degrees is used.
    const double rmax = std::max(m_local.startRadius, m_local.endRadius);
    // A tolerance beyond the diameter allows half a turn per chord.
    const double stepAngle = tolerance != 0.0f
                                 ? 2.0 * std::acos(std::max(-1.0, 1.0 - double(tolerance) / rmax))
                                 : double(degrees) * 0.017453292519943295;
    const double steps = std::ceil(arcAngle / stepAngle);
    // NaN fails the test.
    if (!(stepAngle > 0.0))
        throw misc::qnException(0, L"Invalid step tolerance or step angle in qnvCircleInterpolation!");
    // The steps are the pieces of a move: no more than a move may become (an
    // angle that is not a number makes none), which also keeps the count an int.
    ToolTraceUtil::CheckLinearPieceCount(steps);
    double count = std::max(1.0, steps);
    // The minimum length can only lower the count: that quarter turn is 15.7 long, so a minimum of
    // 2 gives ceil(7.85) = 8 steps in place of 18.
    if (std::fabs(minimumLength) > 1e-6f)
    {
        if (smallArcIsOneStep && arcAngle < 1e-5)
            count = 1.0;
        else
            count = std::max(1.0, std::min(count, std::ceil(rmax * arcAngle / double(minimumLength))));
    }
    m_stepCount = static_cast<int>(count);
    const double perStep = arcAngle / count;
    m_stepSine = static_cast<float>(std::sin(perStep));
    m_stepCosine = static_cast<float>(std::cos(perStep));
}

int qnvCircleInterpolation::Init(float minimumLength, const Frame& start, const Frame& end,
                                 const Point& center, const Point& normal, float tolerance, float degrees)
{
    InitCut(start, end, center, normal);
    const float rmax = std::max(m_local.startRadius, m_local.endRadius);
    const float chord = (start.position - end.position).GetLength();
    // Start and end that nearly coincide count as one step and not as a full turn; a full circle
    // has to come through InitSweep.
    if (rmax >= -1e-6f && chord / rmax < 1e-5f)
    {
        m_stepCount = 1;
        return m_stepCount;
    }
    SetUpRadii();
    const double arcAngle =
        ArdevalUtil::GetClockwiseArcAngle(m_radialX, m_radialY, m_endDirectionX, m_endDirectionY);
    SetSteps(arcAngle, minimumLength, tolerance, degrees, true);
    return m_stepCount;
}

int qnvCircleInterpolation::InitSweep(float minimumLength, const Frame& start, const Frame& end,
                                      float sweepAngle, const Point& center, Point& normal, float tolerance,
                                      float degrees)
{
    // A negative sweep becomes a positive one about the reversed normal: -90 about n turns into 90
    // about -n. The normal is a reference, so the caller sees it reversed too.
    if (sweepAngle < 0.0f)
    {
        sweepAngle = -sweepAngle;
        normal = -normal;
    }
    InitCut(start, end, center, normal);
    SetUpRadii();
    SetSteps(double(sweepAngle) * kTwoPi / 360.0, minimumLength, tolerance, degrees, false);
    return m_stepCount;
}

bool qnvCircleInterpolation::GetNextStep(Frame& from, Frame& to)
{
    if (!m_initialised)
        throw misc::qnException(0, L"Could not get interpolation-step without initialization!");
    if (m_step >= m_stepCount)
        return false;
    ++m_step;
    from = m_currentFrame;
    if (m_step == m_stepCount)
    {
        // The last step gives the exact end frame, so rounding from the repeated rotations does
        // not reach the end of the move.
        to = m_endFrame;
        m_currentFrame = m_endFrame;
        return true;
    }
    // Turns the radial direction clockwise by one step; with a quarter turn per step, (1, 0)
    // becomes (0, -1).
    const float dx = m_radialX * m_stepCosine + m_radialY * m_stepSine;
    const float dy = m_radialY * m_stepCosine - m_radialX * m_stepSine;
    m_radialX = dx;
    m_radialY = dy;
    const float f = static_cast<float>(m_step) / static_cast<float>(m_stepCount);
    const float r1 = m_local.startRadius, r2 = m_local.endRadius;
    // Radius and height change linearly with the step: with 4 steps and radii from 10 to 14, the
    // first step ends at radius 11.
    const float radius = r1 + (r2 - r1) * f;
    const float z = m_local.localStart.z + (m_local.localEnd.z - m_local.localStart.z) * f;
    to = Frame(m_center + m_local.ToWorldDirection(Point(radius * dx, radius * dy, z)),
               Quaternion::Slerp(m_startFrame.orientation, m_endFrame.orientation, f,
                                 ArdevalUtil::kMoveSlerpThreshold));
    m_currentFrame = to;
    return true;
}
} // namespace Ardeval
