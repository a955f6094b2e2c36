#pragma once
// The grid-plane outline of the face a circular arc sweeps along a straight
// move: the tracks of the arc's two ends along the move, closed by the arc at
// the start and at the end of the move, or, for a circle seen edge-on, by
// its chord at both positions. The arc is given by its circle (centre at
// the move start, radius, the circle's normal as the orientation of the sweep
// directions) and by its two end points relative to the centre on the grid
// plane; it runs clockwise from start to end seen against the normal. The
// arc must be the part of the circle between two points whose projected
// tangents run along the move (or any part of it), so that the tracks bound
// the swept region. An arc whose ends coincide within 1e-6, and a horizontal
// circle moving within its plane, give no face.
#include "SolidIntersection/FaceScanning/qnvEllipseSegment.h"
#include "SolidIntersection/FaceScanning/qnvLineSegment.h"
#include "SolidIntersection/FaceScanning/qnvSegmentCollection.h"
#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"

#include <initializer_list>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
class qnvSweptArcSegments
{
public:
    using Vector2d = qnvSegment::Vector2d;

    // Empty; both arcs count a level chord's crossings as on the arc.
    explicit qnvSweptArcSegments(const qnvSweepGrid* grid);

    void SetArcOutline(const Vector2d& centre, const qnvSweepDirections& directions, float radius,
                       const Vector2d& start, const Vector2d& end);
    // A circle perpendicular to the move: the move is also the circle's normal.
    void SetArcOutlineAcrossMove(const Vector2d& centre, const qnvVectorDirections& move, float radius,
                                 const Vector2d& start, const Vector2d& end);
    // start a and end b, exchanged when the move points against the
    // orientation without being perpendicular to it.
    void SetArcOutlineOrdered(const Vector2d& centre, const qnvSweepDirections& directions, float radius,
                              const Vector2d& a, const Vector2d& b);

    qnvLineSegment firstTrack;
    qnvLineSegment secondTrack;
    qnvLineSegment startEdgeLine;
    qnvLineSegment endEdgeLine;
    qnvEllipseSegment startArc;
    qnvEllipseSegment endArc;
    bool edgeOn = false;
    bool isEmpty = true;
};

// Clears the collection and, unless the owner is empty, adds the segments in
// order.
void FillCollection(bool ownerIsEmpty, qnvSegmentCollection& collection,
                    std::initializer_list<qnvSegment*> segments);
// The tracks, then the edge lines or the arcs; nothing when the owner or the
// outline is empty.
void FillCollection(bool ownerIsEmpty, qnvSegmentCollection& collection, qnvSweptArcSegments& arcs);

// The half of a sphere's great circle across the move that bounds the swept
// sphere from below, cut where the circle meets the plane through the centre
// perpendicular to the orientation (the tip side is kept); empty for a
// vertical or null move and for a vertical orientation pointing down.
void SetSweptCircle(qnvSweptArcSegments& arcs, const qnvSegment::Vector2d& centre,
                    const qnvSweepDirections& directions, float radius);

// The points of the ellipse with semi-axis a along the local x axis and b
// along the local y axis `axis` (or (0, 1)) in the directions v and -v.
void EllipsePointsAlong(qnvSegment::Vector2d& plus, qnvSegment::Vector2d& minus, float a, float b,
                        const qnvSegment::Vector2d& axis, const qnvSegment::Vector2d& v);
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
