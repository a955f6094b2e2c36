#pragma once
// One straight move of a tool element: the move's vector record, the tool
// orientation and their relation. With u the move's unit direction and n the
// orientation: perpendicular when |u . n| <= 1e-5, pointsAlong when u . n > 0
// and not perpendicular, parallel when |u x n|^2 < 1e-10; a zero move is
// parallel and perpendicular at once. The constructor refuses an orientation
// whose three components all lie within 1e-6 of 0 ("Orientation is null in
// qnvSweepDirections!"). Reversed and Flipped recompute the relation; the
// mirrored and rotated copies keep it. Plain values.
#include "SolidIntersection/Sweepers/qnvSIVectorDirections.h"

namespace Ardeval
{
class qnvSweepDirections
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    // A zero move with a zero orientation.
    qnvSweepDirections() { UpdateFlags(); }
    qnvSweepDirections(const qnvVectorDirections& moveDirections,
                       const qnvUnitVectorDirections& toolOrientation);

    void UpdateFlags();

    // The move negated.
    qnvSweepDirections Reversed() const;
    // The orientation negated.
    qnvSweepDirections Flipped() const;
    // The z components of move and orientation negated.
    qnvSweepDirections MirroredZ() const;
    // Move and orientation turned about Z by (s1, c1), then about X by (s2, c2).
    qnvSweepDirections Transformed(float s1, float c1, float s2, float c2) const;
    // Move and orientation turned clockwise about Z, seen from +Z.
    qnvSweepDirections RotatedAboutZ(float s, float c) const;

    Point GetEndPoint(const Point& position) const { return move.GetEndPoint(position); }

    qnvVectorDirections move;
    qnvUnitVectorDirections orientation;
    bool isParallel = false;
    bool isPerpendicular = false;
    bool pointsAlong = false;
};
} // namespace Ardeval
