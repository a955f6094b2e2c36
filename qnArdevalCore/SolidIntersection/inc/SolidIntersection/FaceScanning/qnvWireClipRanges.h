#pragma once
// How far a wire (the line P + t d through a tool position along its unit
// axis) must reach to cover the stock box at both ends of a move, and where
// it meets the two guide planes n . X = a and n . X = b. All parameters are
// along the axis from the position's point, in float.
//
// The box range treats both end lines alike: it is the lowest entry to the
// highest exit when both lines pass the same pair of faces, else the middle
// of the parameters found plus or minus the box diagonal (one end of it kept
// where one line passes opposite faces and the other adjacent ones). When
// neither end line meets the box, a bisection over the move (at most 12
// halvings, steered by the line-box distance) looks for a middle line that
// does; a move that never comes near the box gives the all-zero record.
// A box of zero size and an exactly zero interpolated axis throw
// qncadcamException 2189.
#include "SolidIntersection/FaceScanning/qnvScalarInterval.h"

#include <cadcam/qnTPoint.h>

namespace Ardeval
{
class qnvRevolvedLinearToolTrace;

struct qnvWireClipRanges
{
    float startLow = 0.0f;
    float startHigh = 0.0f;
    float endLow = 0.0f;
    float endHigh = 0.0f;
    float startGuideLow = 0.0f;
    float startGuideHigh = 0.0f;
    float endGuideLow = 0.0f;
    float endGuideHigh = 0.0f;
};

namespace WireClip
{
using Point = cadcam::qnTPoint3d<float>;
using Interval = SI::qnvScalarInterval<float>;

// The wire at one position: a point and the unit axis.
struct Line
{
    Point point;
    Point axis;
};

// Where a line crosses the box: parameters and outward face normals.
struct BoxCrossing
{
    float entry = 0.0f;
    float exit = 0.0f;
    Point entryNormal;
    Point exitNormal;
};

enum LineBoxClass
{
    kMissesBox = 0,
    kOppositeFaces = 1,
    kAdjacentFaces = 10
};

// t with lo <= n . (P + t d) <= hi; unbounded when |d . n| <= 1e-6.
Interval PlanePairRange(const Point& P, const Point& d, const Point& n, float lo, float hi);
// 0 no hit; 1 through two opposite faces; 10 through two adjacent ones.
int ClassifyLineBox(const Line& line, const Point& boxMin, const Point& boxMax, BoxCrossing& crossing);
Interval WireBoxRange(const Line& start, const Line& end, const Point& boxMin, const Point& boxMax);
// The line at t of the move: points and axes interpolated linearly, the axis normalised.
Line WireLineAt(const Line& start, const Line& end, float t);
// The distance of the box centre from the line at t when it exceeds the
// threshold, else the exact line-box distance.
float WireLineBoxDistance(const Line& start, const Line& end, float t, float threshold, const Point& boxMin,
                          const Point& boxMax);
// Neither end line meets the box: the bisection over the move.
Interval SearchWireHit(const Line& start, const Line& end, const Point& boxMin, const Point& boxMax);
} // namespace WireClip

// inflation widens the box along its diagonal at both corners; guide ranges
// are (0, 0) for a zero normal, offsets within 1e-6 or a plane parallel to the wire.
qnvWireClipRanges ComputeWireClipRanges(float inflation, const WireClip::Line& start,
                                        const WireClip::Line& end, const WireClip::Point& boxMin,
                                        const WireClip::Point& boxMax, const WireClip::Point& guideNormal,
                                        float guideA, float guideB);
qnvWireClipRanges ComputeWireClipRanges(float inflation, const qnvRevolvedLinearToolTrace& trace,
                                        const WireClip::Point& boxMin, const WireClip::Point& boxMax,
                                        const WireClip::Point& guideNormal, float guideA, float guideB);
} // namespace Ardeval
