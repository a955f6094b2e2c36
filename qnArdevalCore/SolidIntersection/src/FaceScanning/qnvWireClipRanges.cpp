/*
 * Works out which stretch of an endless wire matters while it moves from one line to another past
 * a box, as a parameter range along the wire. ComputeWireClipRanges takes the guide ranges from a
 * pair of planes, then WireBoxRange classifies how the start and end lines cross the enlarged box
 * and picks a range for that combination. If both lines miss, SearchWireHit bisects the move for a
 * line that hits. Parameters are distances from the line's point, which holds only for axes of
 * unit length.
 */
#include "SolidIntersection/FaceScanning/qnvWireClipRanges.h"

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalGeom/LineBoxSlabTest.h>

#include <misc/qnException.h>

#include <Wm5DistLine3Box3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Ardeval
{
namespace WireClip
{
namespace
{
// The bisection over the move gives up after this many halvings.
constexpr int kSearchRounds = 12;
// No parameter found yet.
constexpr float kNoParameter = 3e38f;

qnvVector3 ToVector(const Point& p)
{
    return qnvVector3(p.x, p.y, p.z);
}

Point ToPoint(const qnvVector3& v)
{
    return Point(v.x, v.y, v.z);
}

// Exact comparison is enough, since the normals compared after a hit come from FaceNormal or its
// negation. A negated zero still equals zero.
bool SameNormal(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

float DistanceFromLine(const Point& c, const Line& line)
{
    const Point w = c - line.point;
    return (w - line.axis * w.Dot(line.axis)).GetLength();
}

// One line through opposite faces, the other through adjacent ones: the end
// the two share (a common entry or exit face) is kept, the diagonal spans.
Interval SharedFaceRange(const BoxCrossing& c0, const BoxCrossing& c1, float u, float m, float v, float f)
{
    Interval result = Interval::Everything();
    // u and m are copies of crossing values, so testing for equality is exact. With crossings 2 to
    // 6 and 3 to 5 and f = 10, a shared entry gives 2 to 12 and a shared exit gives -4 to 6. The
    // two lines cannot share both faces, because only one of them passes through opposite faces.
    const auto rule = [&](float a, float b)
    {
        if (a == u || b == u)
            result.Set(u, u + f);
        else if (a == m || b == m)
            result.Set(m - f, m);
        else
            result.Set(v - f, v + f);
    };
    if (SameNormal(c0.entryNormal, c1.entryNormal))
        rule(c0.entry, c1.entry);
    if (SameNormal(c0.exitNormal, c1.exitNormal))
        rule(c0.exit, c1.exit);
    return result;
}
} // namespace

// Solves lo <= (P + t * d) . n <= hi for t. With P . n = 1, d . n = 0.5, lo = 2 and hi = 4 the
// result is 2 to 6. A negative d . n swaps the two solutions, hence min and max.
Interval PlanePairRange(const Point& P, const Point& d, const Point& n, float lo, float hi)
{
    const float c = d.Dot(n);
    // A line parallel to the planes is not limited by them, wherever it lies.
    if (std::fabs(c) <= 1e-6f)
        return Interval::Everything();
    const float pn = P.Dot(n);
    const float t1 = (lo - pn) / c;
    const float t2 = (hi - pn) / c;
    return Interval::Make(std::min(t1, t2), std::max(t1, t2));
}

int ClassifyLineBox(const Line& line, const Point& boxMin, const Point& boxMax, BoxCrossing& crossing)
{
    const MATH::LineBoxSlabTest slabs(ToVector(line.point), ToVector(line.axis), ToVector(boxMin),
                                      ToVector(boxMax));
    int entryFace = 0, exitFace = 0;
    // On a miss the normals in crossing are not written, so they mean something only when the
    // result is not kMissesBox.
    if (!slabs.Test(crossing.entry, crossing.exit, entryFace, exitFace))
        return kMissesBox;
    crossing.entryNormal = ToPoint(MATH::LineBoxSlabTest::FaceNormal(entryFace));
    crossing.exitNormal = ToPoint(MATH::LineBoxSlabTest::FaceNormal(exitFace));
    return SameNormal(crossing.exitNormal, -crossing.entryNormal) ? kOppositeFaces : kAdjacentFaces;
}

Line WireLineAt(const Line& start, const Line& end, float t)
{
    Line line;
    line.point = start.point + (end.point - start.point) * t;
    line.axis = start.axis + (end.axis - start.axis) * t;
    // Blending unit vectors shortens them: halfway between two perpendicular axes the length is
    // about 0.71. The distance and crossing parameters need length 1.
    line.axis.Normalize();
    return line;
}

float WireLineBoxDistance(const Line& start, const Line& end, float t, float threshold, const Point& boxMin,
                          const Point& boxMax)
{
    const Line line = WireLineAt(start, end, t);
    const Point centre = (boxMin + boxMax) * 0.5f;
    const float dc = DistanceFromLine(centre, line);
    // Beyond the threshold the distance to the box centre is good enough and spares the exact
    // query. A threshold of -1 forces the exact distance, because dc is never negative.
    if (dc > threshold)
        return dc;
    const Point half = (boxMax - boxMin) * 0.5f;
    const Wm5::Line3<float> wmLine(Wm5::Vector3<float>(line.point.x, line.point.y, line.point.z),
                                   Wm5::Vector3<float>(line.axis.x, line.axis.y, line.axis.z));
    const Wm5::Box3<float> box(Wm5::Vector3<float>(centre.x, centre.y, centre.z), Wm5::Vector3<float>::UNIT_X,
                               Wm5::Vector3<float>::UNIT_Y, Wm5::Vector3<float>::UNIT_Z, half.x, half.y,
                               half.z);
    return Wm5::DistLine3Box3<float>(wmLine, box).Get();
}

Interval SearchWireHit(const Line& start, const Line& end, const Point& boxMin, const Point& boxMax)
{
    // The full diagonal is twice the farthest reach of the box from its centre, so a line farther
    // away than g cannot touch it.
    const float g = (boxMax - boxMin).GetLength();
    const Point centre = (boxMin + boxMax) * 0.5f;
    float E = WireLineBoxDistance(start, end, 0.0f, g, boxMin, boxMax);
    float F = WireLineBoxDistance(start, end, 1.0f, g, boxMin, boxMax);
    float lo = 0.0f, hi = 1.0f;
    for (int round = 0; round < kSearchRounds; ++round)
    {
        const float t = (lo + hi) * 0.5f;
        const Line line = WireLineAt(start, end, t);
        float J = DistanceFromLine(centre, line);
        if (J < g)
        {
            BoxCrossing crossing;
            if (ClassifyLineBox(line, boxMin, boxMax, crossing) != kMissesBox)
            {
                // One diagonal to either side of the middle of the crossing covers the whole
                // chord, which is at most g long.
                const float L = (crossing.entry + crossing.exit) * 0.5f;
                return Interval::Make(L - g, L + g);
            }
            J = WireLineBoxDistance(start, end, t, -1.0f, boxMin, boxMax);
        }
        // Goes on only while the middle is nearer than at least one end. E and F are the distances
        // at lo and hi, and the farther end is replaced by the middle.
        if (!(E > J) && !(F > J))
            break;
        if (E > F)
        {
            lo = t;
            E = J;
        }
        else
        {
            hi = t;
            F = J;
        }
    }
    return Interval::Everything();
}

Interval WireBoxRange(const Line& start, const Line& end, const Point& boxMin, const Point& boxMax)
{
    const float f = (boxMax - boxMin).GetLength();
    BoxCrossing c0, c1;
    const int k0 = ClassifyLineBox(start, boxMin, boxMax, c0);
    const int k1 = ClassifyLineBox(end, boxMin, boxMax, c1);
    const bool sameEntry = SameNormal(c0.entryNormal, c1.entryNormal);
    const bool sameExit = SameNormal(c0.exitNormal, c1.exitNormal);
    // The classes act as digits: the switch relies on each pair having its own sum. The next
    // numbers up then record whether the two lines share faces, for example 20 becomes 21 or 22.
    int code = k0 + k1;
    if (code == 2)
        code = sameEntry ? 3 : 4;
    else if (code == 11)
        code = sameEntry || sameExit ? 12 : 13;
    else if (code == 20)
        code = sameEntry && sameExit ? 21 : 22;

    // u and m become the smallest and largest parameter over the lines that hit. A line that
    // misses is left out, as its crossing holds no usable values.
    float u = kNoParameter, m = -kNoParameter;
    if (k0 != kMissesBox)
    {
        u = std::min(u, std::min(c0.entry, c0.exit));
        m = std::max(m, std::max(c0.entry, c0.exit));
    }
    if (k1 != kMissesBox)
    {
        u = std::min(u, std::min(c1.entry, c1.exit));
        m = std::max(m, std::max(c1.entry, c1.exit));
    }
    const float v = (u + m) * 0.5f;
    switch (code)
    {
    case 0:
        return SearchWireHit(start, end, boxMin, boxMax);
    case 1:
    case 4:
    case 10:
    case 13:
    case 22:
        // The lines use different faces, or only one hits, so the range extends one diagonal to
        // each side of the middle: u = 2, m = 6 and f = 10 give -6 to 14.
        return Interval::Make(v - f, v + f);
    case 3:
    case 21:
        return Interval::Make(u, m);
    case 12:
        return SharedFaceRange(c0, c1, u, m, v, f);
    default:
        throw misc::qnException(0, L"Velmor: Wire intersection test failed!");
    }
}
} // namespace WireClip

namespace
{
using WireClip::Interval;
using WireClip::Point;

// (0, 0) unless both planes bound the wire on both sides.
void GuideRange(const WireClip::Line& line, const Point& n, float a, float b, float& low, float& high)
{
    // The pair (0, 0) means no guide, and CutSteps tests for exactly that. It remains for a zero
    // normal, for planes closer than 1e-6 and for a wire parallel to them.
    low = high = 0.0f;
    if ((n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) || !(std::fabs(a - b) > 1e-6f))
        return;
    const Interval I = WireClip::PlanePairRange(line.point, line.axis, n, std::min(a, b), std::max(a, b));
    if (I.high != FLT_MAX && I.low != -FLT_MAX)
    {
        low = I.low;
        high = I.high;
    }
}
} // namespace

qnvWireClipRanges ComputeWireClipRanges(float inflation, const WireClip::Line& start,
                                        const WireClip::Line& end, const Point& boxMin, const Point& boxMax,
                                        const Point& guideNormal, float guideA, float guideB)
{
    qnvWireClipRanges ranges;
    GuideRange(start, guideNormal, guideA, guideB, ranges.startGuideLow, ranges.startGuideHigh);
    GuideRange(end, guideNormal, guideA, guideB, ranges.endGuideLow, ranges.endGuideHigh);

    // The box grows along its diagonal, so inflation is shared out among the axes: for a cube and
    // an inflation of 1 each side moves by about 0.58.
    Point u = boxMax - boxMin;
    u.Normalize();
    const Interval R = WireClip::WireBoxRange(start, end, boxMin - u * inflation, boxMax + u * inflation);
    // Without a bounded range the guide values found above are dropped too, and the caller gets a
    // default result.
    if (R.low > R.high || R.high == FLT_MAX || R.low == -FLT_MAX)
        return qnvWireClipRanges();
    ranges.startLow = ranges.endLow = R.low;
    ranges.startHigh = ranges.endHigh = R.high;
    return ranges;
}

qnvWireClipRanges ComputeWireClipRanges(float inflation, const qnvRevolvedLinearToolTrace& trace,
                                        const Point& boxMin, const Point& boxMax, const Point& guideNormal,
                                        float guideA, float guideB)
{
    const qnvPosition s = trace.GetStartPosition();
    const qnvPosition e = trace.GetEndPosition();
    return ComputeWireClipRanges(inflation, {s.position, s.direction}, {e.position, e.direction}, boxMin,
                                 boxMax, guideNormal, guideA, guideB);
}
} // namespace Ardeval
