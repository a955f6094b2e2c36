#pragma once
// Operations on tool half profiles (x the distance from the axis, y the height).
// An inward offset works on the full cross-section: the half profile is
// mirrored about the axis, offset as a closed polygon, fitted into exactly one
// piece and cut back at x = 0, so an offset profile is made of lines only and
// lies at x >= 0. Failures: qncadcamException 2179 when the offset does not
// give exactly one piece, 2190 for an empty polyline to mirror, 2143 and 2144
// for values that are not finite in a profile cut at a height.
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dPolyLine.h>

namespace cadcam
{
// A copy when the contour is empty or |distance| <= 1e-12 (arcs stay arcs);
// otherwise the contour polygonised within the chord tolerance and offset
// inward by the distance.
qn2dContour<double> OffsetProfile(const qn2dContour<double>& contour, double chordTolerance, double distance);
// An empty result means the whole section vanished under the offset.
qn2dContour<double> OffsetProfilePolyLine(const qn2dPolyLine<double>& polyLine, double chordTolerance,
                                          double distance);
// The full cross-section of a revolved part, symmetric about the axis: the
// profile, then its mirror image (-x, y) run backwards, as one closed polygon.
qn2dPolyLine<double> MirrorProfile(const qn2dPolyLine<double>& polyLine);
// Closes the polyline and offsets it by the signed distance (negative inward);
// the offset contours joined into one.
qn2dContour<double> OffsetClosedPolyLine(const qn2dPolyLine<double>& polyLine, double distance);
// A copy moved by (0, height); arcs stay arcs.
qn2dContour<double> TranslateAlongAxis(const qn2dContour<double>& contour, double height);
// Appends the pieces below y = height to the lower contour and those above to
// the upper one, in the order of the input. A geometry crossing the height is
// cut there (crossings within 1e-6 of an end do not cut); one that does not
// cross goes to the side of its midpoint (on the line counts as above); a line
// lying at the height goes to the lower contour. A contour or height that is
// not finite or above 1e150 in size throws as a revolved profile does (2143, 2144).
void SplitAtHeight(const qn2dContour<double>& contour, double height, qn2dContour<double>& lower,
                   qn2dContour<double>& upper);
} // namespace cadcam
