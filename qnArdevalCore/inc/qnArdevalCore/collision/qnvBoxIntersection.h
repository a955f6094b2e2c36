#pragma once
// Overlap of two boxes by the separating-axis test, and on overlap the
// bounds of their common volume, once in each box's own frame (coordinates
// measured from the box centre along its axes). The bounds come from the
// corners of each box inside the other and the crossings of each box's
// edges with the other's faces, clamped to the box; they enclose the common
// volume, which lets a caller narrow the stock region a mesh can reach.
#include <qnArdevalCore/collision/OrientedBoxAxesFirst.h>

#include <cadcam/qnBoundingBox.h>

namespace Ardeval
{
class qnvBoxIntersection
{
public:
    using Bounds = cadcam::qn3dBoundingBox<float>;

    // The aligned box is taken as the first oriented box (its centre, the
    // world axes, half its edges); world bounds are its centre plus
    // boundsInAlignedFrame.
    static bool IntersectAlignedAndOrientedBox(const Bounds& alignedBox, const OrientedBoxAxesFirst& orientedBox,
                                               Bounds& boundsInAlignedFrame, Bounds& boundsInOrientedFrame);

    // False leaves both outputs untouched.
    static bool IntersectOrientedBoxes(const OrientedBoxAxesFirst& a, const OrientedBoxAxesFirst& b, Bounds& boundsInA,
                                       Bounds& boundsInB);
};
} // namespace Ardeval
