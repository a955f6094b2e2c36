/*
 * Builds the XY outline of a circular arc swept along a straight move: two tracks drawn by the
 * arc's ends, closed by the arc at the start and at the end of the move. An arc whose axis is
 * horizontal is seen edge-on and closes with lines instead. SetSweptCircle picks the arc ends for
 * a circle and passes them on to the outline code. FillCollection gathers the segments that edgeOn
 * selects, or none when the outline is empty.
 */
#include "SolidIntersection/FaceScanning/qnvSweptArcSegments.h"

#include "FaceScanningGeometry.h"

#include <qnArdevalCore/tooltrace/qnvPosition.h>

#include <cmath>
#include <utility>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
namespace
{
using Vector2d = qnvSegment::Vector2d;
} // namespace

qnvSweptArcSegments::qnvSweptArcSegments(const qnvSweepGrid* grid)
    : firstTrack(grid), secondTrack(grid), startEdgeLine(grid), endEdgeLine(grid), startArc(grid),
      endArc(grid)
{
    startArc.acceptLevelChord = true;
    endArc.acceptLevelChord = true;
}

void qnvSweptArcSegments::SetArcOutline(const Vector2d& centre, const qnvSweepDirections& directions,
                                        float radius, const Vector2d& start, const Vector2d& end)
{
    if (SamePoint(start, end))
    {
        isEmpty = true;
        return;
    }
    const qnvUnitVectorDirections& o = directions.orientation;
    const Vector2d axis2 = o.GetXYDirection();
    const Vector2d endCentre = centre + Vector2d(directions.move.vector.x, directions.move.vector.y);
    firstTrack.SetTowards(centre + start, endCentre + start, centre + end);
    secondTrack.SetTowards(centre + end, endCentre + end, centre + start);
    isEmpty = false;
    // A horizontal axis with a move perpendicular to it slides the arc within its own vertical
    // plane; that has no area in XY and ends up empty below.
    if (!o.zIsZero)
    {
        edgeOn = false;
        // A tilted circle projects to an ellipse whose short half axis lies along the tool axis's
        // XY direction: radius 5 and o.z -0.6 give 3.
        const float minorLength = std::fabs(o.z) * radius;
        Vector2d a = start, b = end;
        if (!o.pointsUp)
            std::swap(a, b);
        startArc.SetArc(centre, radius, minorLength, axis2, a, b);
        endArc.SetArc(endCentre, radius, minorLength, axis2, a, b);
        // The two arcs bound opposite ends of the swept area and get opposite flags. With an
        // upward axis pointing along the move, the start arc is inverted and the end arc is not.
        bool inv = !(directions.pointsAlong || directions.isPerpendicular);
        if (o.pointsUp)
            inv = !inv;
        startArc.SetInverted(inv);
        endArc.SetInverted(!inv);
    }
    else if (!directions.isPerpendicular)
    {
        edgeOn = true;
        SetLineFromArcEnds(startEdgeLine, centre, axis2, start, end, directions.pointsAlong);
        SetLineFromArcEnds(endEdgeLine, endCentre, axis2, start, end, !directions.pointsAlong);
    }
    else
        isEmpty = true;
}

void qnvSweptArcSegments::SetArcOutlineAcrossMove(const Vector2d& centre, const qnvVectorDirections& move,
                                                  float radius, const Vector2d& start, const Vector2d& end)
{
    // The move's own direction serves as the axis, so the circle stands square to the move; a null
    // direction throws in the qnvSweepDirections constructor.
    SetArcOutline(centre, qnvSweepDirections(move, move.unit), radius, start, end);
}

void qnvSweptArcSegments::SetArcOutlineOrdered(const Vector2d& centre, const qnvSweepDirections& directions,
                                               float radius, const Vector2d& a, const Vector2d& b)
{
    if (directions.pointsAlong || directions.isPerpendicular)
        SetArcOutline(centre, directions, radius, a, b);
    else
        SetArcOutline(centre, directions, radius, b, a);
}

void FillCollection(bool ownerIsEmpty, qnvSegmentCollection& collection,
                    std::initializer_list<qnvSegment*> segments)
{
    // Clearing comes before the empty test so that segments of an earlier move do not stay behind.
    collection.Clear();
    if (ownerIsEmpty)
        return;
    for (qnvSegment* s : segments)
        collection.Add(s);
}

void FillCollection(bool ownerIsEmpty, qnvSegmentCollection& collection, qnvSweptArcSegments& arcs)
{
    if (arcs.edgeOn)
        FillCollection(ownerIsEmpty || arcs.isEmpty, collection,
                       {&arcs.firstTrack, &arcs.secondTrack, &arcs.startEdgeLine, &arcs.endEdgeLine});
    else
        FillCollection(ownerIsEmpty || arcs.isEmpty, collection,
                       {&arcs.firstTrack, &arcs.secondTrack, &arcs.startArc, &arcs.endArc});
}

void SetSweptCircle(qnvSweptArcSegments& arcs, const Vector2d& centre, const qnvSweepDirections& directions,
                    float radius)
{
    const qnvUnitVectorDirections& u = directions.move.unit;
    const qnvUnitVectorDirections& o = directions.orientation;
    if (u.isVertical || (o.isVertical && !o.pointsUp && !o.zIsZero))
    {
        arcs.isEmpty = true;
        return;
    }
    using Point = cadcam::qnTPoint3d<float>;
    const Point unit(u.x, u.y, u.z);
    // w is square to both move and axis; a parallel axis would make the cross product vanish, so
    // straight down replaces it. Whichever of w and -w does not lie above the centre replaces one
    // of the horizontal ends q and p. Move (1,0,0), axis (0,0.6,0.8) and radius 5 give w =
    // (0,0.8,-0.6), so q becomes (0,4) and p stays (0,-5).
    const Point w = directions.isParallel ? unit.Cross(Point(0.0f, 0.0f, -1.0f)) : unit.Cross(-o.GetVector());
    const Vector2d xy = u.xyDirection;
    Vector2d p = Vector2d(xy.y, -xy.x) * radius;
    Vector2d q = -p;
    const float k = radius / w.GetLength();
    if (k * w.z <= 0.0f)
        q = Vector2d(w.x, w.y) * k;
    else
        p = -(Vector2d(w.x, w.y) * k);
    if (SamePoint(q, p))
    {
        arcs.isEmpty = true;
        return;
    }
    arcs.SetArcOutlineAcrossMove(centre, directions.move, radius, q, p);
}

void EllipsePointsAlong(Vector2d& plus, Vector2d& minus, float a, float b, const Vector2d& axis,
                        const Vector2d& v)
{
    const Vector2d y = GetNonZeroDirection2d(axis);
    const float s = v.x * y.y - v.y * y.x;
    const float t = v.x * y.x + v.y * y.y;
    const float a2b2 = a * a * (b * b);
    Vector2d local;
    // Dividing by the larger component keeps the slope d between -1 and 1 and the divisor off zero
    // for a non-zero v. Half axis a lies across the given axis, b along it: a = 5, b = 3 and d = 0
    // give x = 5.
    if (std::fabs(s) > std::fabs(t))
    {
        const float d = t / s;
        const float x = std::sqrt(a2b2 / (b * b + a * a * (d * d)));
        local = Vector2d(x, d * x);
    }
    else
    {
        const float d = s / t;
        const float yy = std::sqrt(a2b2 / (a * a + b * b * (d * d)));
        local = Vector2d(d * yy, yy);
    }
    plus = Vector2d(local.x * y.y + local.y * y.x, local.y * y.y - local.x * y.x);
    minus = -plus;
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
