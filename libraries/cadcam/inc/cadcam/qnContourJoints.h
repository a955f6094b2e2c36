#pragma once
// Closing the small gaps between consecutive geometries of a contour, and
// polygonising the large connected parts of a contour.
#include "cadcam/qn2dContour.h"

#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <vector>

namespace cadcam
{
// Every junction moves to the midpoint of its gap; on a closed contour (ends
// within the tolerance) the seam too, on an open one the outer ends stay.
qn2dContour<double> ReconnectContourJoints(const qn2dContour<double>& contour, double tolerance);
// The same for the members of a contour held elsewhere, in travel order.
qn2dContour<double> ReconnectMembers(const std::vector<const qn2dGeometry<double>*>& members, double tolerance);

// The line or arc rebuilt to run from start to end.
misc::qnAutoPointer<qn2dGeometry<double>> ReconnectGeometry(const qn2dGeometry<double>& geometry,
                                                            const qnTPoint2d<double>& start,
                                                            const qnTPoint2d<double>& end);

// Chains the contour with the connecting tolerance and appends, last part
// first, one polyline per part whose box diagonal exceeds it; returns the
// number of elements the output then holds.
std::size_t PolygonizeLargeParts(const qn2dContour<double>& contour, qn2dContour<double>& output,
                                 double polygonizingTolerance, double connectingTolerance);
} // namespace cadcam
