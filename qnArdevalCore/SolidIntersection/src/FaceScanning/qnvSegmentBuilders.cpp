/*
 * Builds the outlines, seen in XY, of triangles, tilted discs and discs swept along a move, as
 * segments on the sweep grid. Each builder owns its segments and hands them out through a
 * collection of pointers to them. A setter comes first and decides whether there is an outline at
 * all, recorded in isEmpty; the collection is then scanned. Faces that do not point up, and
 * vertical moves, leave no outline.
 */
#include "SolidIntersection/FaceScanning/qnvDiscSegments.h"
#include "SolidIntersection/FaceScanning/qnvSweptDiscSegments.h"
#include "SolidIntersection/FaceScanning/qnvTriangleSegments.h"

#include "FaceScanningGeometry.h"

#include <qnArdevalCore/tooltrace/qnvSectorHelpers.h>

#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Vector2d = qnvSegment::Vector2d;

} // namespace

qnvTriangleSegments::qnvTriangleSegments(const qnvSweepGrid* grid)
    : edges{qnvLineSegment(grid), qnvLineSegment(grid), qnvLineSegment(grid)}
{
    ListEdges();
}

qnvTriangleSegments::qnvTriangleSegments(const qnvTriangleSegments& other)
    : isEmpty(other.isEmpty), edges{other.edges[0], other.edges[1], other.edges[2]}
{
    // Listed anew, pointing at this copy's edges; the range waits for the
    // next SetTriangle.
    ListEdges();
}

// The collection holds pointers into this object, so it has to be listed again for each copy.
// Clearing first keeps an edge from being listed twice.
void qnvTriangleSegments::ListEdges()
{
    collection.Clear();
    for (qnvLineSegment& e : edges)
        collection.segments.push_back(&e);
}

void qnvTriangleSegments::SetTriangle(const Point& a, const Point& b, const Point& c,
                                      const qnvUnitVectorDirections& normal)
{
    isEmpty = true;
    // Twice the signed area in XY, positive for a clockwise triangle. A triangle seen edge-on has
    // almost none and is dropped along with those facing down.
    const float g = (a.x - b.x) * (c.y - b.y) - (a.y - b.y) * (c.x - b.x);
    if (!normal.pointsUp || std::fabs(g) <= kZeroTolerance)
    {
        // The edges stay, but no row of them may be scanned.
        collection.firstRow = INT_MAX;
        // With the first row above the last, a loop over the range runs no row.
        collection.lastRow = INT_MIN;
        return;
    }
    if (g > 0.0f)
    {
        edges[0].Set(XY(a), XY(b), false);
        edges[1].Set(XY(b), XY(c), false);
        edges[2].Set(XY(c), XY(a), false);
    }
    else
    {
        // A counterclockwise triangle is walked backward, so the edges run clockwise in both
        // branches. For a = (0, 0), b = (1, 0), c = (0, 1), g is -1 and the edges go from b to a
        // to c to b.
        edges[0].Set(XY(b), XY(a), false);
        edges[1].Set(XY(a), XY(c), false);
        edges[2].Set(XY(c), XY(b), false);
    }
    isEmpty = false;
    // The union is taken from the edges' own ranges, so it has to follow their Set calls.
    collection.UpdateRange();
}

qnvDiscSegments::qnvDiscSegments(const qnvSweepGrid* grid, float discRadius)
    : ellipse(grid), radius(discRadius)
{
}

void qnvDiscSegments::SetEmpty()
{
    isEmpty = true;
    ellipse.SetRowRange(0, 0);
}

void qnvDiscSegments::SetDisc(const qnvSolidPosition& position)
{
    const qnvUnitVectorDirections& o = position.orientation;
    if (!o.pointsUp)
    {
        SetEmpty();
        return;
    }
    isEmpty = false;
    // Seen from above, a tilted disc is an ellipse that keeps its radius across the tilt and
    // shrinks by o.z along it. Radius 5 and o.z = 0.6 give the half axes 5 and 3.
    ellipse.SetFull(XY(position.position), radius, o.z * radius, -o.GetXYDirection());
}

namespace
{
// A face square to the sweep counts as leading only if the caller accepts that case.
bool Leads(const qnvSweepDirections& d, bool acceptPerpendicular)
{
    return d.pointsAlong || (d.isPerpendicular && acceptPerpendicular);
}
} // namespace

void qnvDiscSegments::SetDiscIfLeading(const qnvSolidPosition& position, const qnvSweepDirections& directions,
                                       bool acceptPerpendicular)
{
    if (Leads(directions, acceptPerpendicular))
        SetDisc(position);
    else
        SetEmpty();
}

void qnvDiscSegments::SetDiscIfLeading(const qnvSolidPosition& position,
                                       const qnvSweepDirections& directionsA,
                                       const qnvSweepDirections& directionsB, bool acceptPerpendicularA,
                                       bool acceptPerpendicularB)
{
    if (Leads(directionsA, acceptPerpendicularA) && Leads(directionsB, acceptPerpendicularB))
        SetDisc(position);
    else
        SetEmpty();
}

qnvSegmentCollection& qnvDiscSegments::GetCollection()
{
    // Listed at each call, so the pointer refers to this object's own ellipse even after a copy.
    // The ellipse is added whether or not the disc is empty.
    collection.Clear();
    collection.Add(&ellipse);
    return collection;
}

qnvSweptDiscSegments::qnvSweptDiscSegments(const qnvSweepGrid* grid, float discRadius)
    : arcs(grid), radius(discRadius)
{
}

void qnvSweptDiscSegments::SetStatic(const Point& center, const qnvVectorDirections& move)
{
    if (move.unit.isVertical)
    {
        isEmpty = true;
        return;
    }
    isEmpty = false;
    const Vector2d xy = move.unit.xyDirection;
    // The arc ends lie one radius to the left and right of the move. Along +x with radius 5 they
    // are (0, 5) and (0, -5).
    arcs.SetArcOutlineAcrossMove(XY(center), move, radius, Vector2d(-xy.y, xy.x) * radius,
                                 Vector2d(xy.y, -xy.x) * radius);
}

// Starts from the two ends of the ellipse's long axis, then replaces one by the rim point where
// the move touches the disc. Of w and -w the lower one is used, w as t1 or -w as t2. With radius
// 5, orientation (0.6, 0, 0.8) and a move along +x, w is (0, -5, 0), so t2 becomes (0, 5), equal
// to t1, and SetSweep finds no arc.
void qnvSweptDiscSegments::GetTangentOffsets(const qnvSweepDirections& d, Vector2d& t1, Vector2d& t2) const
{
    const Vector2d n = d.orientation.GetXYDirection();
    const qnvUnitVectorDirections& u = d.move.unit;
    t1 = Vector2d(-n.y, n.x) * radius;
    t2 = -t1;
    // The cross product vanishes when move and orientation are parallel, so a level vector square
    // to the move stands in for it.
    const Point w = ScaledTo(
        d.isParallel ? Point(u.y, -u.x, 0.0f) : u.GetVector().Cross(d.orientation.GetVector()), radius);
    if (w.z < 0.0f)
        t1 = XY(w);
    else
        t2 = -XY(w);
}

void qnvSweptDiscSegments::SetSweep(const Point& center, const qnvVectorDirections& move,
                                    const qnvSweepDirections& directions)
{
    if (move.unit.isVertical)
    {
        isEmpty = true;
        return;
    }
    Vector2d t1, t2;
    GetTangentOffsets(directions, t1, t2);
    if (!SamePoint(t1, t2))
    {
        isEmpty = false;
        arcs.SetArcOutlineAcrossMove(XY(center), move, radius, t1, t2);
    }
    else
        isEmpty = true;
}

void qnvSweptDiscSegments::SetSweep(const Point& center, const qnvSweepDirections& directions,
                                    const qnvSweepDirections& directionsA,
                                    const qnvSweepDirections& directionsB)
{
    if (directions.move.unit.isVertical)
    {
        isEmpty = true;
        return;
    }
    Vector2d a1, a2, b1, b2;
    GetTangentOffsets(directionsA, a1, a2);
    GetTangentOffsets(directionsB, b1, b2);
    const Vector2d n = directionsA.orientation.GetXYDirection();
    // Measures an offset along the disc's long axis: the untouched t1 gives -radius and the
    // untouched t2 gives +radius.
    const auto key = [&n](const Vector2d& t) { return n.y * t.x - n.x * t.y; };
    // The common part of both arcs runs from the later start to the earlier end. Keys -5..3 and
    // -1..5 leave -1..3.
    const Vector2d t1 = key(b1) >= key(a1) ? b1 : a1;
    Vector2d t2 = key(b2) >= key(a2) ? a2 : b2;
    // Arcs without a common part are folded to one point, which the test below reports as empty.
    if (key(t1) > key(t2))
        t2 = t1;
    if (!SamePoint(t1, t2))
    {
        isEmpty = false;
        arcs.SetArcOutlineAcrossMove(XY(center), directions.move, radius, t1, t2);
    }
    else
        isEmpty = true;
}

void qnvSweptDiscSegments::SetSweepBySupport(const Point& center, const qnvSweepDirections& d, bool sideFlag)
{
    const qnvUnitVectorDirections& u = d.move.unit;
    const qnvUnitVectorDirections& n = d.orientation;
    if (u.isVertical || (u.xIsZero && u.yIsZero && u.zIsZero))
        arcs.isEmpty = true;
    else
    {
        // A vertical orientation has no XY direction, but its ellipse is a circle, so a fixed axis
        // serves.
        const Vector2d a = n.isVertical ? Vector2d(0.0f, 1.0f) : -n.xyDirection;
        Vector2d t1, t2;
        GetEllipseTangentPoints(u.xyDirection, t1, t2, radius, std::fabs(n.z) * radius, a);
        const float h = sideFlag ? 1.0f : -1.0f;
        const Point w = ScaledTo(
            d.isParallel ? Point(h * u.y, -h * u.x, 0.0f) : n.GetVector().Cross(u.GetVector()), radius);
        if (w.z <= 0.0f)
            t1 = XY(w);
        else
            t2 = -XY(w);
        arcs.SetArcOutlineOrdered(XY(center), d, radius, t1, t2);
    }
    // Read back from the arcs, so it also takes over the state SetArcOutlineOrdered left there.
    isEmpty = arcs.isEmpty;
}

qnvSegmentCollection& qnvSweptDiscSegments::GetCollection()
{
    FillCollection(isEmpty, collection, arcs);
    return collection;
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
