/*
 * Locates a point against a closed polygon or an axis-aligned box, and decides whether one
 * polyline or box lies inside another. Locations are coded 0 for outside, 1 for inside and 2 for
 * on the border within the tolerance. The polygon test checks the distance to the border first and
 * then counts the edges crossed by a ray towards positive x. The polygon-in-polygon test starts
 * from the location of one vertex, rejects proper crossings and leaves border contacts to
 * qnIsIntersect, which calls back into the point test.
 */
#include "cadcam/qnIsInside.h"

#include "cadcam/qnIntersectionHelpers.h"
#include "cadcam/qnIsIntersect.h"
#include "cadcam/qnMinSquaredDistance.h"

#include <misc/qnException.h>

#include <cmath>

namespace cadcam
{
namespace
{
// Has no general definition, so GetPointLocation compiles only for the types specialised below.
template <typename T> struct InsideTraits;
template <> struct InsideTraits<float>
{
    static constexpr const char* kGetPointLocation = "cadcam::qnIsInside<float>::GetPointLocation";
};
template <> struct InsideTraits<double>
{
    static constexpr const char* kGetPointLocation = "cadcam::qnIsInside<double>::GetPointLocation";
};

constexpr const char* kIsPolygonInsidePolygon = "cadcam::qnIsInside<double>::IsPolygonInsidePolygon";

template <typename T>
bool EdgeCrossesRay(const qnTPoint2d<T>& p, const qnTPoint2d<T>& a, const qnTPoint2d<T>& b)
{
    // An edge covers the heights (lower, upper]: a vertex at the ray's height
    // counts only for the edges whose upper end it is.
    const qnTPoint2d<T>& upper = a.y > b.y ? a : b;
    if (upper.y == p.y)
        return upper.x > p.x;
    const T lower = a.y < b.y ? a.y : b.y;
    // An edge that starts at the ray's height fails here. The strict bounds also keep a.y and b.y
    // different, so the divisor below is nonzero.
    if (!(upper.y > p.y && lower < p.y))
        return false;
    // For a = (0, 0), b = (4, 4) and p = (1, 1), w is 0.25 and the edge meets the ray at x = 1.
    const T w = (p.y - a.y) / (b.y - a.y);
    if (!(w >= T(0) && w <= T(1)))
        return false;
    return (b.x - a.x) * w + a.x >= p.x;
}
} // namespace

template <typename T>
std::int32_t qnIsInside<T>::GetPointLocation(const qnTPoint2d<T>& point, const qn2dPolyLine<T>& polygon, T tolerance)
{
    if (!polygon.IsClosed())
        throw misc::qnException(
            0, misc::MakeErrorMessage(InsideTraits<T>::kGetPointLocation, L"Open polylines not supported"));
    const typename qn2dPolyLine<T>::Points& points = polygon.GetPoints();
    // A single point has no interior, so the answer is 2 or 0 and never 1.
    if (points.size() == 1)
        return (points.front() - point).GetLength2() <= tolerance * tolerance ? 2 : 0;

    const T tol2 = tolerance * tolerance;
    int crossings = 0;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        // The closing edge from the last point back to the first has zero length here.
        const qnTPoint2d<T>& a = points[i];
        const qnTPoint2d<T>& b = points[i + 1 < n ? i + 1 : 0];
        if ((a.y < point.y - tolerance && b.y < point.y - tolerance) ||
            (a.y > point.y + tolerance && b.y > point.y + tolerance))
            continue;
        if (std::fabs(a.y - b.y) <= tolerance)
        {
            const T minX = a.x < b.x ? a.x : b.x;
            const T maxX = a.x < b.x ? b.x : a.x;
            if (point.x + tolerance >= minX && point.x <= maxX + tolerance)
                return 2;
            // An exactly level edge at the ray's height would pass the upper-end rule in
            // EdgeCrossesRay and flip the parity.
            if (a.y == b.y)
                continue;
        }
        else
        {
            T t;
            qnTPoint2d<T> closest;
            if (qnMinSquaredDistance::GetClosestPointOnSegment(point, a, b, t, closest) <= tol2)
                return 2;
        }
        if (EdgeCrossesRay(point, a, b))
            ++crossings;
    }
    return (crossings % 2) != 0 ? 1 : 0;
}

// The outer polygon must be closed, while the inner one is walked as given. Shared border is
// allowed: only a part strictly outside makes the result false.
template <>
bool qnIsInside<double>::IsPolygonInsidePolygon(const qn2dPolyLine<double>& outer, const qn2dPolyLine<double>& inner)
{
    if (outer.empty())
        return false;
    if (inner.empty())
        throw misc::qnException(0, misc::MakeErrorMessage(kIsPolygonInsidePolygon,
                                                          L"IsPolygonInsidePolygon: empty inner polygon isn't "
                                                          L"supported."));
    if (!outer.IsClosed())
        throw misc::qnException(0, misc::MakeErrorMessage(kIsPolygonInsidePolygon,
                                                          L"IsPolygonInsidePolygon: provided outer polygon is open."));
    if (outer.size() == 1)
        return outer.GetPoints() == inner.GetPoints();

    const std::int32_t location = GetPointLocation(inner.GetPoints().front(), outer, 0.0);
    if (location == 0)
        return false;
    // A lone point on the border counts as inside, since location may be 2 here.
    if (inner.size() == 1)
        return true;

    const qn2dBoundingBox<double> outerBox = outer.GetBoundingBox();
    const qn2dPolyLine<double>::Points& in = inner.GetPoints();
    const qn2dPolyLine<double>::Points& out = outer.GetPoints();
    bool touched = false;
    for (std::size_t i = 0; i + 1 < in.size(); ++i)
    {
        const qnTPoint2d<double>& D = in[i];
        const qnTPoint2d<double>& Q = in[i + 1];
        if (!qnIsIntersect::BoxesOverlap(qn2dBoundingBox<double>(D, Q), outerBox, 0.0))
            return false;
        for (std::size_t j = 0; j + 1 < out.size(); ++j)
        {
            const qnTPoint2d<double>& L = out[j];
            const qnTPoint2d<double>& R = out[j + 1];
            if (!qnIsIntersect::IsIntersect(D, Q, L, R))
                continue;
            touched = true;
            // Nearly parallel segments have no well-defined crossing parameter. Their contact is
            // already noted in touched and is settled after the loops.
            if (std::fabs((Q.x - D.x) * (R.y - L.y) - (Q.y - D.y) * (R.x - L.x)) <= 1e-12)
                continue;
            // m runs along the inner segment and o along the outer edge. A contact at an end of
            // either may be a mere touch, so it does not reject by itself.
            const double m = GetSegmentIntersectionParameter(D, Q, L, R);
            const double o = GetSegmentIntersectionParameter(L, R, D, Q);
            // A proper crossing inside both segments.
            if (1e-12 < m && m < 0.999999999999 && 1e-12 < o && o < 0.999999999999)
                return false;
        }
    }
    // Without any contact the inner polyline cannot change sides, so the first vertex speaks for
    // all of it. Otherwise the pieces between contacts have to be sampled.
    if (touched || location == 2)
        return !qnIsIntersect::IsSomePartOutside(inner, outer);
    return true;
}

// The template body lives in this source file, so other translation units link against these
// instantiations.
template std::int32_t qnIsInside<float>::GetPointLocation(const qnTPoint2d<float>&, const qn2dPolyLine<float>&,
                                                          float);
template std::int32_t qnIsInside<double>::GetPointLocation(const qnTPoint2d<double>&, const qn2dPolyLine<double>&,
                                                           double);

namespace
{
// With x from 0 to 10, tol 0.5 and y well inside, x = -0.6 gives 0, x = 0.5 gives 2 and x = 5
// gives 1.
template <typename T> std::int32_t ClassifyInBox(const qnTPoint2d<T>& p, const qn2dBoundingBox<T>& box, T tol)
{
    if (p.x < box.min.x - tol || box.max.x < p.x - tol || box.min.y - tol > p.y || box.max.y < p.y - tol)
        return 0;
    if (box.min.x < p.x - tol && p.x < box.max.x - tol && box.min.y < p.y - tol && p.y < box.max.y - tol)
        return 1;
    return 2;
}

// Comparisons are inclusive and use no tolerance, so equal boxes contain each other.
template <typename T> bool BoxInBox(const qn2dBoundingBox<T>& a, const qn2dBoundingBox<T>& b)
{
    return a.min.x >= b.min.x && a.min.y >= b.min.y && a.max.x <= b.max.x && a.max.y <= b.max.y;
}
} // namespace

std::int32_t ClassifyPointInBox2d(const qnTPoint2d<float>& point, const qn2dBoundingBox<float>& box, float tolerance)
{
    return ClassifyInBox(point, box, tolerance);
}
std::int32_t ClassifyPointInBox2d(const qnTPoint2d<double>& point, const qn2dBoundingBox<double>& box,
                                  double tolerance)
{
    return ClassifyInBox(point, box, tolerance);
}
bool IsBoxInsideBox2d(const qn2dBoundingBox<float>& inner, const qn2dBoundingBox<float>& outer)
{
    return BoxInBox(inner, outer);
}
bool IsBoxInsideBox2d(const qn2dBoundingBox<double>& inner, const qn2dBoundingBox<double>& outer)
{
    return BoxInBox(inner, outer);
}
} // namespace cadcam
