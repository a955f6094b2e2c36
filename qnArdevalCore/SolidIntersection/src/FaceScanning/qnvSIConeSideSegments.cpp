/*
 * Projects the visible part of a cone's side onto the sweep grid and clips grid rows to the
 * resulting outline. The projection works out which arcs of the cone's circles are visible, splits
 * them into pieces and gives each piece to one of its sides. A side bounds its piece by two side
 * lines and two ends, which are elliptical arcs or, for an axis lying in the grid plane, straight
 * lines. An empty row range marks a part or a side as not in use, so ranges must be emptied before
 * a side is filled again.
 */
#include "SolidIntersection/FaceScanning/qnvConeSideSegments.h"

#include "FaceScanningGeometry.h"
#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"
#include "SolidIntersection/Sweepers/qnvCone.h"

#include <cmath>
#include <utility>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
using Vector2d = qnvSegment::Vector2d;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
float ConeCross(const Vector2d& a, const Vector2d& b)
{
    return a.x * b.y - a.y * b.x;
}

float Dot(const Vector2d& a, const Vector2d& b)
{
    return a.x * b.x + a.y * b.y;
}

Vector2d AxisInGridPlane(const qnvUnitVectorDirections& u)
{
    // A vertical axis has no direction in the plane. A fixed one will do, since the end ellipses
    // are then circles.
    if (u.isVertical)
        return Vector2d(0.0f, 1.0f);
    return u.xyDirection;
}

void Widen(qnvSegment& owner, const qnvSegment& part)
{
    // Leaves out empty parts, whose placeholder bounds of 0 would otherwise pull the owner's range
    // down to row 0.
    if (part.HasEmptyRange())
        return;
    if (owner.HasEmptyRange())
        owner.SetRowRange(part.firstRow, part.lastRow);
    else
        owner.SetRowRange(part.firstRow < owner.firstRow ? part.firstRow : owner.firstRow,
                          part.lastRow > owner.lastRow ? part.lastRow : owner.lastRow);
}
} // namespace

qnvConeSideSegments::qnvConeSideSegments(const qnvSweepGrid* grid)
    : qnvSegment(grid), firstSideLine(grid), secondSideLine(grid), smallEndArc(grid), largeEndArc(grid),
      smallEndLine(grid), largeEndLine(grid)
{
}

void qnvConeSideSegments::ClipPlain(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t rowIndex,
                                    bool transposed) const
{
    // The two ends are taken as lines or as arcs, never both. A part that doesn't reach this row
    // sets no limit on it.
    const qnvSegment* parts[4] = {&firstSideLine, &secondSideLine,
                                  edgeOn ? static_cast<const qnvSegment*>(&smallEndLine) : &smallEndArc,
                                  edgeOn ? static_cast<const qnvSegment*>(&largeEndLine) : &largeEndArc};
    for (const qnvSegment* s : parts)
        if (s->CoversRow(rowIndex))
            s->ClipRow(intervals, rowCoordinate, rowIndex, transposed);
}

void qnvConeSideSegments::ClipRow(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t rowIndex,
                                  bool transposed) const
{
    if (!inverted)
    {
        ClipPlain(intervals, rowCoordinate, rowIndex, transposed);
        return;
    }
    // Clips a copy to the plain outline and then cuts what is left out of the caller's intervals:
    // if a row holds 0 to 9 and the outline keeps 3 to 5, 3 to 5 is removed. The scratch copy is a
    // member, so one object must not clip two rows at the same time.
    invertedScratch.intervals = intervals.intervals;
    ClipPlain(invertedScratch, rowCoordinate, rowIndex, transposed);
    for (const qnvColumnInterval& kept : invertedScratch.intervals)
        intervals.CutOut(kept.first, kept.last);
}

void qnvConeSideSegments::Transpose()
{
    firstSideLine.Transpose();
    secondSideLine.Transpose();
    smallEndArc.Transpose();
    largeEndArc.Transpose();
    smallEndLine.Transpose();
    largeEndLine.Transpose();
    UpdateRowRange();
}

// Empties the parts but not the range of this object itself, which qnvConeSideProjection::Reset
// clears.
void qnvConeSideSegments::Reset()
{
    edgeOn = false;
    for (qnvSegment* s : {static_cast<qnvSegment*>(&firstSideLine), static_cast<qnvSegment*>(&secondSideLine),
                          static_cast<qnvSegment*>(&smallEndArc), static_cast<qnvSegment*>(&largeEndArc),
                          static_cast<qnvSegment*>(&smallEndLine), static_cast<qnvSegment*>(&largeEndLine)})
        s->SetRowRange(0, 0);
}

// The range can only grow here, because Widen merges into what is already set. Filling a used side
// without emptying its range first would keep the old rows.
void qnvConeSideSegments::UpdateRowRange()
{
    if (edgeOn)
    {
        Widen(*this, smallEndLine);
        Widen(*this, largeEndLine);
    }
    else
    {
        Widen(*this, smallEndArc);
        Widen(*this, largeEndArc);
    }
    Widen(*this, firstSideLine);
    Widen(*this, secondSideLine);
}

// Handles a side whose whole circumference is visible or hidden. With the axis pointing up, the
// area lies between the two end ellipses, the smaller one being inverted; otherwise all parts stay
// empty.
void qnvConeSideSegments::SetFullCircles(const Solid::qnvCone& cone)
{
    const qnvUnitVectorDirections& u = cone.axis.unit;
    if (u.pointsUp)
    {
        Reset();
        const Vector2d axis2 = AxisInGridPlane(u);
        // A circle seen at a tilt shrinks along the projected axis by |z|: with z = -0.6 and
        // radius 5 the half-axes are 5 and 3.
        const float c = std::fabs(u.z);
        smallEndArc.SetFull(XY(cone.smallCenter), cone.smallRadius, c * cone.smallRadius, axis2);
        smallEndArc.SetInverted(true);
        largeEndArc.SetFull(XY(cone.largeCenter), cone.largeRadius, c * cone.largeRadius, axis2);
        largeEndArc.SetInverted(false);
    }
    else
        Reset();
    UpdateRowRange();
}

void qnvConeSideSegments::SetSideArc(const Solid::qnvCone& cone, const qnvUnitCircleSegment& arc)
{
    if (arc.empty)
    {
        Reset();
        UpdateRowRange();
        return;
    }
    const Vector2d cs = XY(cone.smallCenter), cl = XY(cone.largeCenter);
    const float rs = cone.smallRadius, rl = cone.largeRadius;
    const qnvUnitVectorDirections& u = cone.axis.unit;
    const Vector2d axis2 = AxisInGridPlane(u);
    const float c = std::fabs(u.z);
    Vector2d q = XY(cone.GetSmallCirclePoint(arc.start)) - cs;
    Vector2d r = XY(cone.GetSmallCirclePoint(arc.end)) - cs;
    Vector2d s = XY(cone.GetLargeCirclePoint(arc.start)) - cl;
    Vector2d t = XY(cone.GetLargeCirclePoint(arc.end)) - cl;
    if (u.zIsZero)
    {
        // n points to the right of the direction from the small to the large centre. Comparing the
        // arc ends along it picks the order of the lines, so that both branches trace the outline
        // clockwise.
        const Vector2d n(cl.y - cs.y, -(cl.x - cs.x));
        if (Dot(t, n) >= Dot(s, n))
        {
            firstSideLine.Set(cs + q, cl + s, false);
            secondSideLine.Set(cl + t, cs + r, false);
        }
        else
        {
            firstSideLine.Set(cs + r, cl + t, false);
            secondSideLine.Set(cl + s, cs + q, false);
        }
        edgeOn = true;
        smallEndArc.SetRowRange(0, 0);
        largeEndArc.SetRowRange(0, 0);
        SetLineFromArcEnds(smallEndLine, cs, axis2, q, r, true);
        SetLineFromArcEnds(largeEndLine, cl, axis2, s, t, false);
        UpdateRowRange();
        return;
    }
    const Vector2d psa = cs + q, pse = cs + r, pla = cl + s, ple = cl + t;
    // The side lines of a widening cone spread towards the large end, which makes this product
    // negative: directions (10, 1) and (10, -1) give -20. A clearly positive value means that they
    // don't form an outline, and the side is treated as a full circle. The tolerance lets nearly
    // parallel lines through.
    if (ConeCross(pla - psa, ple - pse) > 1e-5f)
    {
        SetFullCircles(cone);
        return;
    }
    firstSideLine.Set(psa, pla, false);
    secondSideLine.Set(ple, pse, false);
    edgeOn = false;
    smallEndLine.SetRowRange(0, 0);
    largeEndLine.SetRowRange(0, 0);
    // Seen from the other end, the arcs run the opposite way round. The side lines are already set
    // and keep their order.
    if (!u.pointsUp)
    {
        std::swap(q, r);
        std::swap(s, t);
    }
    // A small end that shrinks to a point has no arc to clip with; the side lines meet there.
    if (std::fabs(rs) <= 1e-6f || SamePoint(q, r))
        smallEndArc.SetRowRange(0, 0);
    else
        smallEndArc.SetArc(cs, rs, c * rs, axis2, q, r);
    largeEndArc.SetArc(cl, rl, c * rl, axis2, s, t);
    smallEndArc.SetInverted(u.pointsUp);
    largeEndArc.SetInverted(!u.pointsUp);
    UpdateRowRange();
}

namespace
{
template <std::size_t... I>
std::array<qnvConeSideSegments, sizeof...(I)> MakeSides(const qnvSweepGrid* grid, std::index_sequence<I...>)
{
    // Repeats the constructor call once per index, so that each element is built with the grid.
    return {{((void)I, qnvConeSideSegments(grid))...}};
}
} // namespace

qnvConeSideProjection::qnvConeSideProjection(const qnvSweepGrid* grid)
    : sides(MakeSides(grid, std::make_index_sequence<kSides>()))
{
}

void qnvConeSideProjection::Reset()
{
    for (qnvConeSideSegments& s : sides)
        s.SetRowRange(0, 0);
}

qnvConeSideSegments* qnvConeSideProjection::NextFreeSide()
{
    // Sides 0 to 2 are kept for the arcs that the Set methods place directly, so the search starts
    // after them.
    for (int i = 3; i < kSides; ++i)
        if (sides[i].HasEmptyRange())
            return &sides[i];
    return nullptr;
}

void qnvConeSideProjection::Project(const Solid::qnvCone& cone, const qnvUnitCircleSegment& arc,
                                    qnvConeSideSegments& target)
{
    if (arc.full)
    {
        target.SetFullCircles(cone);
        return;
    }
    // The target stays empty, as Reset left it.
    if (arc.empty)
        return;
    qnvUnitCircleSegment pieces[3];
    arc.SplitAtDirection(Vector2d(0.0f, 1.0f), pieces[0], pieces[1], pieces[2]);
    if (pieces[0].empty)
        return;
    target.SetSideArc(cone, pieces[0]);
    // The sides hold three arcs of three pieces each, so a free one is
    // always left for the further pieces.
    for (int k = 1; k < 3 && !pieces[k].empty; ++k)
        if (qnvConeSideSegments* side = NextFreeSide())
            side->SetSideArc(cone, pieces[k]);
}

qnvUnitCircleSegment qnvConeSideProjection::VisibleDown(const Solid::qnvCone& cone) const
{
    const qnvSweepDirections down(
        qnvVectorDirections(qnvUnitVectorDirections(Point(0.0f, 0.0f, -1.0f)), 1.0f), cone.axis.unit);
    qnvUnitCircleSegment v;
    cone.GetVisibleArc(down, v);
    return v;
}

void qnvConeSideProjection::SetStationary(const Solid::qnvCone& cone)
{
    isEmpty = false;
    Reset();
    Project(cone, VisibleDown(cone), sides[0]);
}

void qnvConeSideProjection::SetAtPathEnd(const Solid::qnvCone& cone, const qnvSweepDirections& directions)
{
    isEmpty = false;
    Reset();
    const qnvUnitCircleSegment vDown = VisibleDown(cone);
    qnvUnitCircleSegment vMove, rest, p, q;
    cone.GetVisibleArc(cone.firstIsLarger ? directions.Flipped() : directions, vMove);
    vMove.GetComplement(rest);
    // Keeps what is visible from above but not along the move. Two arcs of a circle can meet in
    // two places: 0 to 200 degrees and 180 to 380 degrees share 180 to 200 and 0 to 20, hence p
    // and q.
    vDown.IntersectTwo(rest, p, q);
    Project(cone, p, sides[0]);
    Project(cone, q, sides[1]);
}

void qnvConeSideProjection::SetBetweenMoves(const Solid::qnvCone& cone,
                                            const qnvSweepDirections& previousReversed,
                                            const qnvSweepDirections& next)
{
    isEmpty = false;
    Reset();
    const qnvUnitCircleSegment vDown = VisibleDown(cone);
    qnvUnitCircleSegment a, b, c1, c2, p, q, r;
    cone.GetVisibleArc(cone.firstIsLarger ? previousReversed.Flipped() : previousReversed, a);
    cone.GetVisibleArc(cone.firstIsLarger ? next.Flipped() : next, b);
    a.GetComplement(c1);
    b.GetComplement(c2);
    // Leaves out what either move sees; three arcs can meet in up to three pieces, one for each
    // reserved side.
    vDown.IntersectThree(c1, c2, p, q, r);
    Project(cone, p, sides[0]);
    Project(cone, q, sides[1]);
    Project(cone, r, sides[2]);
}

// Rebuilt on each call from the current sides, so it must be fetched again after a Set method. An
// empty side gives an empty collection.
qnvSegmentCollection& qnvConeSideProjection::GetCollection(int i)
{
    qnvSegmentCollection& c = collections[i];
    c.Clear();
    if (!sides[i].HasEmptyRange())
        c.Add(&sides[i]);
    return c;
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
