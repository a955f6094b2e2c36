#pragma once
// Steps a move whose tool orientation changes through frames (positions with
// orientations) and drives the sweepers from frame to frame as short
// straight sweeps of fixed orientation. BeginMove places the sweepers at the
// move's start; every Step sweeps them with the previous frame's
// orientation to the next frame's position (corrected for the rotation when
// asked), finishes them and turns them to the new orientation. A move that
// continues a chain skips its first frame, which the previous move stamped.
// The frame count is at least 2 whatever the angle limits are. The step
// angle is at most the caller's maximum angle (degrees), or the setting
// "5xSolidStampingMaxAngle" while that is set; a limit of 0, below 0 or not
// finite stands for 1 degree. A zero orientation during interpolation or a
// zero in-plane perpendicular throws the geometry library's 2189 ("Can't
// normalize null vector."); `current` then keeps the last completed frame.
#include "SolidIntersection/Intersectors/qnvSISweeperList.h"
#include "SolidIntersection/Intersectors/qnvSolidPosition.h"

namespace Ardeval
{
class qnvSIStampInterpolator
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    qnvSIStampInterpolator(qnvSISweeperList& sweeperList, float stepLength);

    void UpdateMaxStepAngle();
    void BeginMove(const qnvSolidPosition& start, const qnvSolidPosition& end, float maxAngleDegrees,
                   bool correctDefault, bool newChain);
    void PrimeDirections();
    // False when the move has no frame left.
    bool Step();
    void LogStatistics();

    int GetFrameCount() const { return frameCount; }
    int GetNextFrame() const { return nextFrame; }
    float GetMaxStepAngle() const { return maxStepAngle; }
    bool CorrectsRotation() const { return correctRotation; }
    const qnvSolidPosition& GetCurrent() const { return current; }
    const Point& GetPlaneNormal() const { return planeNormal; }
    unsigned GetTotalSteps() const { return totalSteps; }
    unsigned GetMaxSteps() const { return maxSteps; }
    unsigned GetMoveCount() const { return moveCount; }

    void SetMove(const Point& start, const Point& end, const Point& s, const Point& e, float maxAngleDegrees,
                 bool continuing);
    static Point ComputeRotationPlaneNormal(const Point& s, const Point& e, const Point& d);
    bool NextFrame(Point& position, Point& orientation, int& counter) const;
    Point CorrectRotation(const Point& previousPosition, const Point& previousOrientation,
                          const Point& framePosition, const Point& frameOrientation) const;

private:
    qnvSISweeperList* sweeperList;
    float stepLength;
    float maxStepAngle = 0.0f;
    float tipRadius = 0.0f;
    bool correctRotation = false;
    int frameCount = 0;
    int nextFrame = 0;
    bool directionsPrimed = false;
    Point startPosition{0, 0, 0};
    Point startOrientation{0, 0, 0};
    Point endOrientation{0, 0, 0};
    float sinAngle = 0.0f;
    Point moveVector{0, 0, 0};
    Point orientationDelta{0, 0, 0};
    Point planeNormal{0, 0, 0};
    qnvSolidPosition current;
    unsigned totalSteps = 0;
    unsigned maxSteps = 0;
    unsigned moveCount = 0;
};
} // namespace Ardeval
