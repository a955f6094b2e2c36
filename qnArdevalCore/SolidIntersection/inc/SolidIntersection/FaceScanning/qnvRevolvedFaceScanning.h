#pragma once
// The scan of one face of revolution of a tool held at a fixed position (no
// motion) into the upper or the lower nail ends of an intermediate dexel
// field: a profile
// segment (x along the tool axis from the position, y the radius) revolved
// about the axis is a cone frustum, a cylinder or a flat annulus. Its outline
// seen along the nails is rasterised row by row and each nail inside gets the
// face's height. The upper scan runs on the position mirrored in z and the
// setter negates the heights back; the lower scan is its mirror image on the
// real position.
#include "SolidIntersection/FaceScanning/qnvQuadricScanning.h"

#include <cadcam/qnTPoint.h>

namespace Ardeval
{
class qnvDebugDrawGroup;
namespace SI
{
class qnvIntermediateDexelField;
}

// Arc 1 on the small end circle, line 1, arc 2 on the large end circle,
// line 2: one closed loop. All four degenerate when nothing is visible.
struct qnvFaceOutline
{
    qnvCircleSegment3d arc1;
    qnvLineSegment3d line1;
    qnvCircleSegment3d arc2;
    qnvLineSegment3d line2;

    // The loop's y-monotone pieces in order.
    void AppendYMonotoneSegments(qnvYMonotoneSegments& out) const;
};

using qnvProfilePoint = cadcam::qnTPoint2d<float>;

void BuildFaceOutline(const qnvSolidPosition& position, const qnvProfilePoint& p0, const qnvProfilePoint& p1,
                      qnvFaceOutline& outline);
// With otherArcs, the loop through the end circles' other arcs (between the
// same silhouette points); nothing when the visible arcs are full or empty.
void BuildFaceOutline(const qnvSolidPosition& position, const qnvProfilePoint& p0, const qnvProfilePoint& p1,
                      bool otherArcs, qnvFaceOutline& outline);

// Segments running toward smaller x scan nothing (the face is scanned from
// its other side), nor does any call with skip set. debugId >= 0 draws the
// pieces into the group when one is given.
void ScanRevolvedProfileSegment(const qnvSolidPosition& position, const qnvProfilePoint& p0,
                                const qnvProfilePoint& p1, bool skip, SI::qnvIntermediateDexelField& field,
                                int debugId, qnvDebugDrawGroup* debugGroup = nullptr);
// The same rules, into the lower ends: the side of the face facing -z.
void ScanRevolvedProfileSegmentLower(const qnvSolidPosition& position, const qnvProfilePoint& p0,
                                     const qnvProfilePoint& p1, bool skip,
                                     SI::qnvIntermediateDexelField& field, int debugId,
                                     qnvDebugDrawGroup* debugGroup = nullptr);

// A profile segment of a closed profile revolved into both ends of the
// nails, one end per pass: the upper ends in the first pass, the lower ends
// in the second. Applying the field between the passes keeps nails with one
// end pending; after the second they hold the band's crossings. Only
// segments running toward larger x (and flat rings) are scanned, so the
// outer boundary of the profile must run that way.
void ScanRevolvedProfileBand(const qnvSolidPosition& position, const qnvProfilePoint& p0,
                             const qnvProfilePoint& p1, bool firstPass, SI::qnvIntermediateDexelField& field,
                             int debugId = -1, qnvDebugDrawGroup* debugGroup = nullptr);
} // namespace Ardeval
