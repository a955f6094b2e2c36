/*
 * Splits a move into frames and drives a list of sweepers from one frame to the next. BeginMove
 * places the sweepers at the start and has SetMove fix the frame count; Step is then called until
 * it returns false, with PrimeDirections as an optional call ahead of it. Within a step the
 * sweepers travel with the old orientation and take the new one only at the end, so a turn is
 * approximated by short translations.
 */
#include "SolidIntersection/Intersectors/qnvSIStampInterpolator.h"

#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnConstants.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Ardeval
{
namespace
{
using Point = qnvSIStampInterpolator::Point;

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kUnsetAngle = 3e38f;
// Degrees; the facade's stamping angle by default. It stands in for a limit
// that cannot bound the step (0, negative or not finite), so a turning move
// is never stamped coarser than this.
constexpr float kDefaultAngleLimit = 1.0f;

// trunc(value / limit) + 2. A limit of 0 or not finite gives no usable
// count: `unusable` then (2 for the geometric count, so it never raises the
// minimum; the largest count for the linear one).
int FrameCount(float value, float limit, int unusable)
{
    // The count includes both end frames. With value 0.1 and limit 0.03, q is 3.33 and the result
    // 5: four steps of 0.025, each below the limit.
    const float q = value / limit;
    if (!(q == q) || !(std::fabs(q) < 2e9f))
        return unusable;
    return int(q) + 2;
}
} // namespace

// Keeps a pointer to the list, which must therefore outlive this object.
qnvSIStampInterpolator::qnvSIStampInterpolator(qnvSISweeperList& list, float length)
    : sweeperList(&list), stepLength(length)
{
    UpdateMaxStepAngle();
}

void qnvSIStampInterpolator::UpdateMaxStepAngle()
{
    maxStepAngle = qnvEngineDebug::GetInstance()->m_5xSolidStampingMaxAngle.value * kDegreesToRadians;
    tipRadius = sweeperList->tipRadius;
    const float maxRadius = sweeperList->maxRadius;
    // A point at maxRadius moves by angle times radius in a turn, so this holds that arc to 0.9 of
    // a step length. Step length 1 and radius 10 give 0.09 rad, about 5.2 degrees.
    if (std::fabs(stepLength) > 1e-6f && std::fabs(maxRadius) > 1e-6f)
        maxStepAngle = std::min(maxStepAngle, 0.9f * stepLength / maxRadius);
}

void qnvSIStampInterpolator::BeginMove(const qnvSolidPosition& start, const qnvSolidPosition& end,
                                       float maxAngleDegrees, bool correctDefault, bool newChain)
{
    correctRotation = correctDefault;
    const int correctSetting = qnvEngineDebug::GetInstance()->m_CorrectStampingRotation.value;
    // A negative setting leaves the caller's choice in force; 1 turns the correction on, and any
    // other value from 0 up turns it off.
    if (correctSetting >= 0)
        correctRotation = correctSetting == 1;
    SetMove(start.position, end.position, start.orientation.GetVector(), end.orientation.GetVector(),
            maxAngleDegrees, !newChain);
    current = start;
    for (SI::Solid::qnvSweeper* sweeper : sweeperList->sweepers)
        sweeper->SetPosition(current.OffsetAlongOrientation(sweeper->distToTip));
}

void qnvSIStampInterpolator::SetMove(const Point& start, const Point& end, const Point& s, const Point& e,
                                     float maxAngleDegrees, bool continuing)
{
    UpdateMaxStepAngle();
    startPosition = start;
    moveVector = end - start;
    startOrientation = s;
    orientationDelta = e - s;
    endOrientation = e;
    planeNormal = ComputeRotationPlaneNormal(s, e, moveVector);
    sinAngle = s.Cross(e).GetLength();

    const float c = s.Dot(e);
    float theta;
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos
    // returns NaN.
    if (c > 1.0f || std::fabs(c - 1.0f) <= 1e-10f)
        theta = 0.0f;
    else if (c < -1.0f || std::fabs(c + 1.0f) <= 1e-10f)
        theta = misc::kPiF;
    else
        theta = std::acos(c);

    const int nGeometric = FrameCount(theta, maxStepAngle, 2);
    const float settingAngle = qnvEngineDebug::GetInstance()->m_5xSolidStampingMaxAngle.value;
    float limit = settingAngle != kUnsetAngle ? settingAngle : maxAngleDegrees;
    if (!(limit > 0.0f) || !std::isfinite(limit))
        limit = kDefaultAngleLimit;
    const int nSetting = FrameCount(theta, limit * kDegreesToRadians, 2);
    if (std::fabs(theta) <= 1e-6f)
        orientationDelta = Point(0, 0, 0);

    int nLinear = INT_MAX;
    if (std::fabs(stepLength) > 1e-6f)
    {
        const float longest =
            std::max(std::max(std::fabs(moveVector.x), std::fabs(moveVector.y)), std::fabs(moveVector.z));
        nLinear = std::max(2, FrameCount(longest, stepLength, INT_MAX));
    }
    // Opposite directions define no single plane to turn in, so they get just the two end frames.
    // Otherwise a turn of 0.52 rad at 0.09 rad per step gives 7, a travel of 4 at step length 1
    // gives 6, and a limit of 8 degrees gives 5: max(5, min(7, 6)) is 6. A pure translation needs
    // only 2.
    if (std::fabs(c + 1.0f) <= 1e-6f)
        frameCount = 2;
    else
        frameCount = std::max(nSetting, std::min(nGeometric, nLinear));

    directionsPrimed = false;
    // Frame 0 repeats the place where the preceding move ended, so a continuing move skips it.
    nextFrame = continuing ? 1 : 0;
    const unsigned steps = unsigned(frameCount - nextFrame);
    totalSteps += steps;
    maxSteps = std::max(maxSteps, steps);
    moveCount += 1;
}

// Returns the zero vector for parallel directions. The sign is chosen so that an orientation
// crossed with the normal points along the travel d, which CorrectRotation relies on. With s =
// (0,0,1) tilting towards x while moving along x, n becomes (0,-1,0) and s x n is (1,0,0).
Point qnvSIStampInterpolator::ComputeRotationPlaneNormal(const Point& s, const Point& e, const Point& d)
{
    Point n = s.Cross(e);
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
        return n;
    n.Normalize();
    if (n.Dot(d.Cross(s)) + n.Dot(d.Cross(e)) < 0.0f)
        n = -n;
    return n;
}

// Advances the caller's counter only on success. PrimeDirections passes a copy of nextFrame and so
// looks ahead without consuming the frame.
bool qnvSIStampInterpolator::NextFrame(Point& position, Point& orientation, int& counter) const
{
    const int i = counter;
    if (i >= frameCount)
        return false;
    // SetMove leaves frameCount at 2 or more, so the divisor is not zero, and the last frame gets
    // t = 1 exactly.
    const float t = float(i) / float(frameCount - 1);
    position = startPosition + moveVector * t;
    if (qnvEngineDebug::GetInstance()->m_SweepDistInterpolation.value == 1)
    {
        orientation = startOrientation + orientationDelta * t;
    }
    else if (sinAngle != 0.0f)
    {
        const float phi = std::asin(sinAngle);
        orientation = (startOrientation * std::sin((1.0f - t) * phi) + endOrientation * std::sin(t * phi)) *
                      (1.0f / sinAngle);
    }
    else
    {
        orientation = startOrientation;
    }
    orientation.Normalize();
    counter += 1;
    return true;
}

// The sweep to the returned point still has the previous orientation. The shift makes its leading
// rim point end where the new orientation has it, as result + u1 * tipRadius equals framePosition
// + u2 * tipRadius. Without a rotation plane there is nothing to shift.
Point qnvSIStampInterpolator::CorrectRotation(const Point& previousPosition, const Point& previousOrientation,
                                              const Point& framePosition, const Point& frameOrientation) const
{
    (void)previousPosition;
    if (planeNormal.x == 0.0f && planeNormal.y == 0.0f && planeNormal.z == 0.0f)
        return framePosition;
    Point u1 = previousOrientation.Cross(planeNormal);
    Point u2 = frameOrientation.Cross(planeNormal);
    // Normalize throws the null-vector error for either.
    u1.Normalize();
    u2.Normalize();
    return framePosition + (u2 - u1) * tipRadius;
}

void qnvSIStampInterpolator::PrimeDirections()
{
    Point position, orientation;
    int counter = nextFrame;
    if (NextFrame(position, orientation, counter))
    {
        const qnvSweepDirections directions(qnvVectorDirections(position - current.position),
                                            current.orientation);
        for (SI::Solid::qnvSweeper* sweeper : sweeperList->sweepers)
            sweeper->StartSweep(directions);
    }
    // Tells Step that StartSweep has been issued for the coming frame, so it does not issue it
    // again.
    directionsPrimed = true;
}

bool qnvSIStampInterpolator::Step()
{
    Point framePosition, frameOrientation;
    if (!NextFrame(framePosition, frameOrientation, nextFrame))
        return false;
    const Point target = correctRotation ? CorrectRotation(current.position, current.orientation.GetVector(),
                                                           framePosition, frameOrientation)
                                         : framePosition;
    const qnvSweepDirections directions(qnvVectorDirections(target - current.position), current.orientation);
    if (!directionsPrimed)
    {
        for (SI::Solid::qnvSweeper* sweeper : sweeperList->sweepers)
            sweeper->StartSweep(directions);
    }
    directionsPrimed = false;
    const qnvSolidPosition end(target, current.orientation);
    for (SI::Solid::qnvSweeper* sweeper : sweeperList->sweepers)
        sweeper->Sweep(directions, end.OffsetAlongOrientation(sweeper->distToTip));
    for (SI::Solid::qnvSweeper* sweeper : sweeperList->sweepers)
        sweeper->FinishSweep();
    // Only here do the sweepers turn. They are put on the frame's own position, so a correction
    // shift lasts for one sweep and does not add up over the steps.
    const qnvSolidPosition next(framePosition, qnvUnitVectorDirections(frameOrientation));
    for (SI::Solid::qnvSweeper* sweeper : sweeperList->sweepers)
        sweeper->SetPosition(next.OffsetAlongOrientation(sweeper->distToTip));
    current = next;
    return true;
}

// The counters are reset even when printing is off, so a report covers the moves since the last
// call.
void qnvSIStampInterpolator::LogStatistics()
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    if (settings->m_PrintSolidStampingStats.value && moveCount != 0)
        QNV_DEBUG_LINE(L"Stamping-Steps ---  Total: " << totalSteps << L" / avg: " << (totalSteps / moveCount)
                                                      << L" / max: " << maxSteps);
    totalSteps = 0;
    maxSteps = 0;
    moveCount = 0;
}
} // namespace Ardeval
