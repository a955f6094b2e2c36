#pragma once
// The undercut criteria of a two-sided intersector, set up from its tool
// profile (x = radius, y = height along the axis) and its list surface.
#include "SolidIntersection/FaceScanning/qnvUndercutChecker.h"

namespace Ardeval
{
class qnvListSurface;

namespace SI
{
// The height span of the profile's largest-radius part: 0 for a ball or a
// pointed tool, H for a straight side of height H. Throws misc::qnException
// "Not supported by qn2dContourSilhouetteExtractor!" for a free-form curve.
float SilhouetteHeight(const cadcam::qn2dContour<double>& profile);

// Adds, in this order: same XY direction, vertical axis within the
// silhouette height, horizontal axis moving horizontally, and the tolerant
// curvature criterion at 1e-5 x the surface's largest coordinate. Nothing is
// added when the profile is refused.
void AddTwoSidedUndercutCriteria(qnvUndercutChecker<qnvUndercutMoveParams_3Plus2>& checker,
                                 const cadcam::qn2dContour<double>& profile, const qnvListSurface& surface);
} // namespace SI
} // namespace Ardeval
