#pragma once
// The outlines of the faces the half-sphere, cylinder-surface and ring-surface
// sweepers keep besides their builders: the swept great circle of a sphere,
// the parallelogram a cylinder's side line sweeps, the half ring of a flat
// ring face and the parallelogram a profile line sweeps. Each holder owns its
// segments and one collection; GetCollection refills the collection from
// the current outline and returns it, empty while the holder is. Copies
// start with empty collections; assignment is not offered.
#include "SolidIntersection/FaceScanning/qnvParallelogramSegments.h"
#include "SolidIntersection/FaceScanning/qnvSweptArcSegments.h"
#include "SolidIntersection/Intersectors/qnvSolidPosition.h"

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
class qnvSweptGreatCircleSegments
{
public:
    qnvSweptGreatCircleSegments(const qnvSweepGrid* grid, float circleRadius);

    // The great circle of the sphere at `centre` across the move (SetSweptCircle).
    void Set(const cadcam::qnTPoint3d<float>& centre, const qnvSweepDirections& directions);
    qnvSegmentCollection& GetCollection();

    bool isEmpty = true;
    float radius;
    qnvSweptArcSegments arcs;
    qnvSegmentCollection collection;
};

class qnvSweptSideLineSegments
{
public:
    explicit qnvSweptSideLineSegments(const qnvSweepGrid* grid);

    // The lowest side line of the cylinder of `radius` around the axis from
    // `position` along `axis`, swept along the move: the parallelogram in the
    // plane through it parallel to the axis and the move. Empty for a move
    // along the axis or a null move; a zero plane normal throws
    // qncadcamException 2189.
    void Set(const cadcam::qnTPoint3d<float>& position, const qnvVectorDirections& axis,
             const qnvSweepDirections& directions, float radius);
    qnvSegmentCollection& GetCollection();

    bool isEmpty = true;
    qnvParallelogramSegments parallelogram;
    qnvSegmentCollection collection;
};

class qnvRingSegments
{
public:
    qnvRingSegments(const qnvSweepGrid* grid, float outer, float inner);

    // The half of the flat ring around the position's axis that lies below
    // its centre; empty for a horizontal orientation or outer radius 0.
    void Set(const qnvSolidPosition& solidPosition);
    qnvSegmentCollection& GetCollection();

    bool isEmpty = true;
    qnvEllipseSegment innerArc;
    qnvEllipseSegment outerArc;
    qnvLineSegment firstRadialLine;
    qnvLineSegment secondRadialLine;
    qnvSegmentCollection collection;
    float outerRadius;
    float innerRadius;
};

class qnvSweptProfileLineSegments
{
public:
    using Vector2d = qnvSegment::Vector2d;

    // Profile points as (radial distance, height along the axis).
    qnvSweptProfileLineSegments(const qnvSweepGrid* grid, const Vector2d& start, const Vector2d& end);

    // The profile line on one side of the axis (side true: to the left of the
    // move) swept along the move, and its plane; empty for a vertical or null
    // move. A zero plane normal throws qncadcamException 2189.
    void Set(const qnvSolidPosition& solidPosition, const qnvSweepDirections& directions, bool side);
    qnvSegmentCollection& GetCollection();

    bool isEmpty = true;
    Vector2d profileStart;
    Vector2d profileEnd;
    qnvParallelogramSegments parallelogram;
    qnvSegmentCollection collection;
    qnvSolidPosition plane;
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
