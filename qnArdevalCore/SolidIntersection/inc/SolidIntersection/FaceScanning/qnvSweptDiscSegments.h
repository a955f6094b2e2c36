#pragma once
// The outline of a circle of radius r swept along a straight vector: the
// projected lateral face of a cylinder (the circle perpendicular to its axis
// swept along the axis), or of a disc swept along the tool's move. Only the
// part of the circle's rim that the face needs is swept (see the fills).
// The early exits of SetStatic and SetSweep only mark the builder empty and
// leave the outline as it was; GetCollection lists nothing while the
// builder or its outline is empty.
#include "SolidIntersection/FaceScanning/qnvSweptArcSegments.h"

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
class qnvSweptDiscSegments
{
public:
    using Vector2d = qnvSegment::Vector2d;
    using Point = cadcam::qnTPoint3d<float>;

    qnvSweptDiscSegments(const qnvSweepGrid* grid, float discRadius);

    // The lower half of the mantle of the cylinder from `center` along `move`.
    void SetStatic(const Point& center, const qnvVectorDirections& move);
    // The part of that lower half that trails the tool move of `directions`
    // (rim points p - center with (p - center) . move <= 0).
    void SetSweep(const Point& center, const qnvVectorDirections& move, const qnvSweepDirections& directions);
    // The same for a joint: the part that trails both moves A and B; the
    // cylinder runs along the move of `directions`.
    void SetSweep(const Point& center, const qnvSweepDirections& directions,
                  const qnvSweepDirections& directionsA, const qnvSweepDirections& directionsB);
    // The disc perpendicular to the orientation swept along the move: the
    // part of its rim whose swept face looks down, on the half of the rim
    // facing the move turned along the orientation. For a move along the axis
    // the whole lower half, or nothing when sideFlag is set.
    void SetSweepBySupport(const Point& center, const qnvSweepDirections& directions, bool sideFlag);
    qnvSegmentCollection& GetCollection();

    bool isEmpty = true;
    qnvSweptArcSegments arcs;
    qnvSegmentCollection collection;
    float radius;

private:
    // The ends T1, T2 of the half of the rim below the centre, with the end
    // the move's trailing side cuts off replaced.
    void GetTangentOffsets(const qnvSweepDirections& directions, Vector2d& t1, Vector2d& t2) const;
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
