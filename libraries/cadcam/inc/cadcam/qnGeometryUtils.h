#pragma once
// Small geometric queries: the arc-kind test, boxes spanned by end points,
// chord counts for approximating arcs, the circle through three points, the
// direction of a profile at its middle height and 3D point arithmetic.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dGeometry.h"
#include "cadcam/qn2dPolyLine.h"
#include "cadcam/qn3dPoint.h"

#include <boost/shared_ptr.hpp>
#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace cadcam
{
namespace qnGeometryUtils
{
// Const visitor whose flag tells whether the visited geometry is of kind
// Kind; every other kind reaches a fallback that does nothing.
template <typename Kind, typename Base> class qnIsGeometryVisitor;

// A contour is not an arc, even when its only member is one.
bool IsArc(const qn2dGeometry<float>& geometry);
bool IsArc(const qn2dGeometry<double>& geometry);
// Some member is an arc; an empty contour has none.
bool ContainsArc(const qn2dContour<double>& contour);
} // namespace qnGeometryUtils

// The bounding box equals the box of the two end points within 1e-12 times
// the largest coordinate involved: the geometry reaches no extreme between its ends.
bool IsBoxSpannedByEndPoints(const qn2dGeometry<double>& geometry);
// Stops at the first geometry that fails; an empty list gives true.
bool AllBoxesSpannedByEndPoints(const std::vector<misc::qnAutoPointer<qn2dGeometry<double>>>& geometries);
bool AllBoxesSpannedByEndPoints(const std::vector<boost::shared_ptr<qn2dGeometry<double>>>& geometries);
// Records whose first field points to the geometry.
template <typename Record, typename = decltype(*std::declval<const Record&>().first)>
bool AllBoxesSpannedByEndPoints(const std::vector<Record>& records)
{
    for (const Record& record : records)
        if (!IsBoxSpannedByEndPoints(*record.first))
            return false;
    return true;
}

// The largest angle in radians one chord of an arc of the radius may span
// while deviating at most the tolerance; a tolerance of 0 gives the minimum
// step (1e-12, float 1e-6), one of at least the radius gives pi.
double GetArcStepAngle(double tolerance, double radius);
float GetArcStepAngle(float tolerance, float radius);
// The chord count over a non-negative sweep in degrees, at least 1. A count
// beyond the 32-bit range (a tolerance near 0 over all but tiny sweeps)
// throws misc::qnException.
std::int32_t GetArcSegmentsCount(double tolerance, double radius, double sweep);
std::int32_t GetArcSegmentsCount(float tolerance, float radius, float sweep);

// False, writing nothing, for exactly collinear points.
bool CircleFromThreePoints(const qnTPoint2d<double>& P1, const qnTPoint2d<double>& P2, const qnTPoint2d<double>& P3,
                           qnTPoint2d<double>& center, double& radius);

// Whether the outermost segment at the middle height of a profile runs
// downward. A profile with no segment there to the right of x = -1 throws.
bool RunsDownwardAtMidHeight(const qn2dPolyLine<double>& polyLine);

// New points with an empty box.
qn3dPoint<double> operator*(double s, const qn3dPoint<double>& p);
qn3dPoint<double> operator-(const qn3dPoint<double>& a, const qn3dPoint<double>& b);
qn3dPoint<double> operator+(const qn3dPoint<double>& a, const qn3dPoint<double>& b);
qn3dPoint<double> CrossProduct(const qn3dPoint<double>& a, const qn3dPoint<double>& b);
} // namespace cadcam
