/*
 * Turns single tool faces into boundary segments in XY: a great circle, a side line and a profile
 * line swept along a move, and a half ring standing at one position. In each holder Set computes
 * the geometry and the isEmpty flag, and GetCollection refills the collection from that state, so
 * it has to follow the Set for the same position or move.
 */
#include "SolidIntersection/FaceScanning/qnvSweptFaceSegments.h"

#include "FaceScanningGeometry.h"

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

// n / |n|; the exact zero vector throws qncadcamException 2189.
Point Normalized(Point n)
{
    n.Normalize();
    return n;
}
} // namespace

qnvSweptGreatCircleSegments::qnvSweptGreatCircleSegments(const qnvSweepGrid* grid, float circleRadius)
    : radius(circleRadius), arcs(grid)
{
}

void qnvSweptGreatCircleSegments::Set(const Point& centre, const qnvSweepDirections& directions)
{
    SetSweptCircle(arcs, XY(centre), directions, radius);
    isEmpty = arcs.isEmpty;
}

qnvSegmentCollection& qnvSweptGreatCircleSegments::GetCollection()
{
    FillCollection(isEmpty, collection, arcs);
    return collection;
}

qnvSweptSideLineSegments::qnvSweptSideLineSegments(const qnvSweepGrid* grid) : parallelogram(grid) {}

void qnvSweptSideLineSegments::Set(const Point& position, const qnvVectorDirections& axis,
                                   const qnvSweepDirections& directions, float radius)
{
    const qnvUnitVectorDirections& u = directions.move.unit;
    // Both flags are set because GetCollection asks the parallelogram alone and does not look at
    // the holder's own isEmpty.
    if (directions.isParallel || (u.xIsZero && u.yIsZero && u.zIsZero))
    {
        parallelogram.isEmpty = true;
        isEmpty = true;
        return;
    }
    // The line is offset from the cylinder axis along the normal to move and axis, on the lower
    // side. Move (1,0,0) and axis (0,0.6,0.8) give (0,-0.8,0.6), which is turned to (0,0.8,-0.6);
    // radius 5 then offsets the line by (0,4,-3).
    Point n = u.GetVector().Cross(directions.orientation.GetVector());
    if (!(n.z < 0.0f))
        n = -n;
    // n is passed by value and keeps its length; the call matters for its exception on an exact
    // zero normal, ahead of the division by length.
    Normalized(n);
    const float length = n.GetLength();
    const Point offset((radius * n.x) / length, (radius * n.y) / length, (radius * n.z) / length);
    const Point e1 = position + directions.move.vector;
    const Point e2 = position + axis.vector;
    const Point e3 = e1 + axis.vector;
    parallelogram.SetIfFacingDown(XY(position + offset), XY(e1 + offset), XY(e3 + offset), XY(e2 + offset),
                                  position + offset, n);
    isEmpty = parallelogram.isEmpty;
}

qnvSegmentCollection& qnvSweptSideLineSegments::GetCollection()
{
    parallelogram.GetCollection(collection);
    return collection;
}

qnvRingSegments::qnvRingSegments(const qnvSweepGrid* grid, float outer, float inner)
    : innerArc(grid), outerArc(grid), firstRadialLine(grid), secondRadialLine(grid), outerRadius(outer),
      innerRadius(inner)
{
}

void qnvRingSegments::Set(const qnvSolidPosition& solidPosition)
{
    isEmpty = true;
    const qnvUnitVectorDirections& o = solidPosition.orientation;
    // A horizontal axis shows the ring edge-on and a zero outer radius leaves no area; both keep
    // the holder empty.
    if (o.zIsZero || outerRadius == 0.0f)
        return;
    Vector2d axis2 = o.GetXYDirection();
    if (!o.pointsUp)
        axis2 = -axis2;
    const Vector2d perp(-axis2.y, axis2.x);
    // Radii shrink by this factor along the tilt but not along perp, which is horizontal: outer 5
    // and inner 2 with o.z 0.6 give short half axes 3 and 1.2, while the radial lines still run
    // between 2 and 5.
    const float c = std::fabs(o.z);
    const Vector2d p = XY(solidPosition.position);
    innerArc.SetHalf(p, innerRadius, c * innerRadius, axis2);
    innerArc.SetInverted(true);
    outerArc.SetHalf(p, outerRadius, c * outerRadius, axis2);
    outerArc.SetInverted(false);
    firstRadialLine.Set(p + perp * innerRadius, p + perp * outerRadius, false);
    secondRadialLine.Set(p - perp * outerRadius, p - perp * innerRadius, false);
    isEmpty = false;
}

qnvSegmentCollection& qnvRingSegments::GetCollection()
{
    FillCollection(isEmpty, collection, {&innerArc, &outerArc, &firstRadialLine, &secondRadialLine});
    return collection;
}

qnvSweptProfileLineSegments::qnvSweptProfileLineSegments(const qnvSweepGrid* grid, const Vector2d& start,
                                                         const Vector2d& end)
    : profileStart(start), profileEnd(end), parallelogram(grid)
{
}

void qnvSweptProfileLineSegments::Set(const qnvSolidPosition& solidPosition,
                                      const qnvSweepDirections& directions, bool side)
{
    isEmpty = true;
    // A stale parallelogram must not be gathered while the holder is empty.
    parallelogram.isEmpty = true;
    const qnvUnitVectorDirections& u = directions.move.unit;
    if (u.isVertical)
        return;
    isEmpty = false;
    const Vector2d xy = u.xyDirection;
    // The profile's x is measured along this horizontal radial, square to the move, and its y
    // along the tool axis. For a move along +x the radial is +y with side set and -y without.
    const Point radial = side ? Point(-xy.y, xy.x, 0.0f) : Point(xy.y, -xy.x, 0.0f);
    const Point o = solidPosition.orientation.GetVector();
    const Point& p = solidPosition.position;
    const Point q1 = p + o * profileEnd.y + radial * profileEnd.x;
    const Point q0 = p + o * profileStart.y + radial * profileStart.x;
    Point n = Normalized(o.Cross(q1 - q0));
    if (!side)
        n = -n;
    plane = qnvSolidPosition(q0, n);
    const Vector2d move = XY(directions.move.vector);
    // The corners go round the outline, the line at the start and then the same line moved in
    // reverse order; otherwise the edges would cross.
    parallelogram.SetCorners(XY(q0), XY(q1), XY(q1) + move, XY(q0) + move);
}

qnvSegmentCollection& qnvSweptProfileLineSegments::GetCollection()
{
    FillCollection(
        isEmpty || parallelogram.isEmpty, collection,
        {&parallelogram.edges[3], &parallelogram.edges[0], &parallelogram.edges[1], &parallelogram.edges[2]});
    return collection;
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
