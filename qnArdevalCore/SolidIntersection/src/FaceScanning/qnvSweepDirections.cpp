/*
 * Pairs a move direction with a tool axis and classifies how the two lie to each other as
 * parallel, perpendicular or pointing along. The constructor rejects a null axis, then derives the
 * flags. Reversed and Flipped negate just one of the two vectors and so derive the flags again;
 * the mirrored and rotated copies send both vectors through the same map and carry the flags over.
 */
#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"

#include "SolidIntersection/qnvSITolerances.h"

#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
qnvSweepDirections::qnvSweepDirections(const qnvVectorDirections& moveDirections,
                                       const qnvUnitVectorDirections& toolOrientation)
    : move(moveDirections), orientation(toolOrientation)
{
    if (SI::IsNullVector(orientation.x, orientation.y, orientation.z))
        throw misc::qnException(0, L"Orientation is null in qnvSweepDirections!");
    UpdateFlags();
}

void qnvSweepDirections::UpdateFlags()
{
    isParallel = false;
    isPerpendicular = false;
    pointsAlong = false;
    const qnvUnitVectorDirections& u = move.unit;
    const qnvUnitVectorDirections& n = orientation;
    const float d = u.x * n.x + u.y * n.y + u.z * n.z;
    // Within the tolerance pointsAlong stays false, so false alone does not mean that the axis
    // points against the move; isPerpendicular has to be tested with it.
    if (std::fabs(d) <= SI::kPerpendicularTolerance)
        isPerpendicular = true;
    else
        pointsAlong = d > 0.0f;
    // For unit vectors the squared cross product is the squared sine of the angle, so an axis
    // opposite to the move counts as parallel too.
    const float cx = u.y * n.z - u.z * n.y;
    const float cy = u.z * n.x - u.x * n.z;
    const float cz = u.x * n.y - u.y * n.x;
    if (cx * cx + cy * cy + cz * cz < SI::kParallelCrossTolerance2)
        isParallel = true;
}

qnvSweepDirections qnvSweepDirections::Reversed() const
{
    qnvSweepDirections reversed(*this);
    reversed.move = move.Negated();
    reversed.UpdateFlags();
    return reversed;
}

qnvSweepDirections qnvSweepDirections::Flipped() const
{
    qnvSweepDirections flipped(*this);
    flipped.orientation = orientation.Negated();
    flipped.UpdateFlags();
    return flipped;
}

qnvSweepDirections qnvSweepDirections::MirroredZ() const
{
    qnvSweepDirections mirrored(*this);
    mirrored.move = move.MirroredZ();
    mirrored.orientation = orientation.MirroredZ();
    return mirrored;
}

qnvSweepDirections qnvSweepDirections::Transformed(float s1, float c1, float s2, float c2) const
{
    qnvSweepDirections transformed(*this);
    transformed.move = move.Rotated(s1, c1, s2, c2);
    transformed.orientation = orientation.Rotated(s1, c1, s2, c2);
    return transformed;
}

qnvSweepDirections qnvSweepDirections::RotatedAboutZ(float s, float c) const
{
    qnvSweepDirections rotated(*this);
    rotated.move = move.RotatedAboutZ(s, c);
    rotated.orientation = orientation.RotatedAboutZ(s, c);
    return rotated;
}
} // namespace Ardeval
