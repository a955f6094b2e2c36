/*
 * Tests segments, polylines, arcs, contours and boxes for intersection, and reports where along
 * the first operand the hits lie. The public overloads for float and double forward mostly to
 * shared templates, which discard pairs by bounding box where they can before doing exact work.
 * Straight pieces go through one segment test, while curved geometry goes through
 * FindIntersections or IntersectLineArc. The functions about parts of a polyline build on this:
 * they cut a segment at its contacts with a polygon, sort the parameters and ask qnIsInside for
 * the location of the middle of the pieces.
 */
#include "cadcam/qnIsIntersect.h"

#include "intersection/ArcPointParameter.h"


#include "cadcam/qnBoxPruning.h"

#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnGeometryUtils.h"
#include "cadcam/qnIntersectionHelpers.h"
#include "cadcam/qnIsInside.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnPolyLineHelpers.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace cadcam
{
namespace qnIsIntersect
{
namespace
{
// Each segment has to reach the line of the other. For four collinear points that cannot tell a
// gap from an overlap, which is why the boxes must overlap as well.
template <typename T>
bool Segments(const qnTPoint2d<T>& a, const qnTPoint2d<T>& b, const qnTPoint2d<T>& c, const qnTPoint2d<T>& d)
{
    return detail::SegmentBoxesOverlap(a, b, c, d) && detail::SegmentCrossesLine(c, d, a, b) &&
           detail::SegmentCrossesLine(a, b, c, d);
}

// Writing the bound as i + 1 < size keeps an empty polyline from wrapping the unsigned size.
// Polylines with fewer than two points have no segments and give false.
template <typename T>
bool SegmentPolyLine(const qnTPoint2d<T>& a, const qnTPoint2d<T>& b, const qn2dPolyLine<T>& polyLine)
{
    const typename qn2dPolyLine<T>::Points& points = polyLine.GetPoints();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        if (Segments(a, b, points[i], points[i + 1]))
            return true;
    return false;
}

// Exactly on the polyline: cross product 0 and the projection within a segment.
template <typename T> bool PointOnPolyLine(const qnTPoint2d<T>& p, const qn2dPolyLine<T>& polyLine)
{
    const typename qn2dPolyLine<T>::Points& points = polyLine.GetPoints();
    // A lone point forms no segment for the loop below, so it is compared by equality.
    if (points.size() == 1)
        return p == points.front();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        const qnTPoint2d<T>& r = points[i];
        const qnTPoint2d<T> rs = points[i + 1] - r;
        const qnTPoint2d<T> rp = p - r;
        if (rp.Cross(rs) != T(0))
            continue;
        const T dot = rp.Dot(rs);
        if (T(0) <= dot && dot <= rs.GetLength2())
            return true;
    }
    return false;
}

// Inclusive and without tolerance: boxes that share only an edge or a corner still touch, so
// contacts at the rim survive this filter.
template <typename T> bool BoxesTouch(const qn2dBoundingBox<T>& a, const qn2dBoundingBox<T>& b)
{
    return a.max.x >= b.min.x && a.min.x <= b.max.x && a.max.y >= b.min.y && a.min.y <= b.max.y;
}

// Stops at the first hit in the order of the first polyline, then the second. On success the two
// pointers refer to the start points of the hit segments inside the polylines' own storage, so
// they last no longer than those points. Read them only when the result is true: on false they may
// be untouched or may hold the last segments visited.
template <typename T>
bool PolyLinePair(const qn2dPolyLine<T>& first, const qn2dPolyLine<T>& second, const qnTPoint2d<T>*& firstSegment,
                  const qnTPoint2d<T>*& secondSegment)
{
    if (first.size() == 1 || second.size() == 1)
        throw misc::qnException(0, misc::MakeErrorMessage("cadcam::qnIsIntersect::FindIntersection",
                                                          L"FindIntersection can't proceed with single-point "
                                                          L"polylines."));
    const qn2dBoundingBox<T> secondBox = second.GetBoundingBox();
    if (!BoxesTouch(first.GetBoundingBox(), secondBox))
        return false;
    const typename qn2dPolyLine<T>::Points& a = first.GetPoints();
    const typename qn2dPolyLine<T>::Points& b = second.GetPoints();
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
    {
        firstSegment = &a[i];
        // A segment of A that misses B's box skips B's whole row.
        if (!BoxesTouch(qn2dBoundingBox<T>(a[i], a[i + 1]), secondBox))
            continue;
        for (std::size_t j = 0; j + 1 < b.size(); ++j)
        {
            secondSegment = &b[j];
            if (Segments(a[i], a[i + 1], b[j], b[j + 1]))
                return true;
        }
    }
    return false;
}

template <typename T> bool IntersectPolyLines(const qn2dPolyLine<T>& first, const qn2dPolyLine<T>& second)
{
    // One-point polylines are handled here because PolyLinePair throws on them. If both have one
    // point, the test comes down to equality of the two points.
    if (first.size() == 1)
        return PointOnPolyLine(first.GetPoints().front(), second);
    if (second.size() == 1)
        return PointOnPolyLine(second.GetPoints().front(), first);
    const qnTPoint2d<T>* a = nullptr;
    const qnTPoint2d<T>* b = nullptr;
    return PolyLinePair(first, second, a, b);
}

// Appends the parameters along a-b and keeps what the vector already holds. They come in the order
// of the polyline's segments, not sorted, and a hit at a vertex shared by two segments can appear
// twice. Callers that need ordered pieces must sort, as IsSomePartOfSegmentIn does.
template <typename T>
bool SegmentPolyLineParameters(const qnTPoint2d<T>& a, const qnTPoint2d<T>& b, const qn2dPolyLine<T>& polyLine,
                               std::vector<T>& parameters)
{
    bool hit = false;
    const typename qn2dPolyLine<T>::Points& points = polyLine.GetPoints();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        const qnTPoint2d<T>& r = points[i];
        const qnTPoint2d<T>& s = points[i + 1];
        if (Segments(a, b, r, s))
        {
            parameters.push_back(GetSegmentIntersectionParameter(a, b, r, s));
            hit = true;
        }
    }
    return hit;
}

// Keeps only the parameters on the first geometry, so swapping the arguments changes the meaning
// of the output. New values are appended to the vector.
template <typename T>
bool GeometryPair(const qn2dGeometry<T>& first, const qn2dGeometry<T>& second, std::vector<T>& parameters)
{
    const std::vector<IntersectionPoint<T>> records = FindIntersections(first, second);
    for (const IntersectionPoint<T>& r : records)
        parameters.push_back(r.firstParameter);
    return !records.empty();
}

// Appends to parameters and positions in step, so a position matches the arc parameter pushed with
// it. A position points at the start of a polyline segment in the polyline's storage and holds the
// parameter along that segment, which ties its lifetime to those points.
template <typename T>
bool ArcPolyLine(const qn2dArc<T>& arc, const qn2dPolyLine<T>& polyLine, std::vector<T>& parameters,
                 std::vector<PolyLinePosition<T>>& positions)
{
    const typename qn2dPolyLine<T>::Points& points = polyLine.GetPoints();
    if (points.size() < 2)
        return false;
    const T eps = qn2dTolerance<T>::kTolerance;
    const qn2dBoundingBox<T>& arcBox = arc.GetBoundingBox();
    bool hit = false;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        const qnTPoint2d<T>& r = points[i];
        // For double, a segment apart from the arc's box is dropped together with the vertex check
        // for its start point. For float the full computation runs on every segment.
        if constexpr (std::is_same<T, double>::value)
            if (detail::IsSegmentApartFromBox(r, points[i + 1], arcBox))
                continue;
        const qn2dLine<T> segment(r, points[i + 1]);
        const std::vector<IntersectionPoint<T>> records = FindIntersections(arc, segment);
        bool atSegmentStart = false;
        for (const IntersectionPoint<T>& rec : records)
        {
            parameters.push_back(rec.firstParameter);
            positions.push_back({&r, rec.secondParameter});
            // Parameter 0 is the segment's start. Noting it here prevents the vertex check below
            // from reporting the same contact a second time.
            if (std::fabs(rec.secondParameter) <= eps)
                atSegmentStart = true;
        }
        if (!records.empty())
            hit = true;
        if (atSegmentStart)
            continue;
        // A vertex on the arc that the segment starting there did not report
        // (off the arc's circle by more than the tolerance it is not).
        bool offCircle = false;
        if constexpr (std::is_same<T, double>::value)
            offCircle = IsOffCircle(r, arc.GetCenter(), arc.GetRadius(), qn2dTolerance<T>::kTolerance);
        // The distance is squared, hence the comparison with kTolerance2. The circle test comes
        // first, so a vertex it rules out skips the distance calculation.
        if (!offCircle && qnMinSquaredDistance::CalculateToGeometry(r, arc) <= qn2dTolerance<T>::kTolerance2)
        {
            parameters.push_back(qnGeometryEvaluator::GetParameterFromPoint(arc, r));
            positions.push_back({&r, T(0)});
            hit = true;
        }
    }
    return hit;
}

// Appends parameters along the geometry, not along the polyline.
template <typename T>
bool GeometryPolyLine(const qn2dGeometry<T>& geometry, const qn2dPolyLine<T>& polyLine, std::vector<T>& parameters)
{
    const typename qn2dPolyLine<T>::Points& points = polyLine.GetPoints();
    if (points.size() < 2)
        return false;
    // Arcs take the route that also catches vertices lying on the arc. The cast relies on this
    // check, and the positions are dropped because this caller has no use for them.
    if (qnGeometryUtils::IsArc(geometry))
    {
        std::vector<PolyLinePosition<T>> positions;
        return ArcPolyLine(static_cast<const qn2dArc<T>&>(geometry), polyLine, parameters, positions);
    }
    bool hit = false;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        const qn2dLine<T> segment(points[i], points[i + 1]);
        if (GeometryPair(geometry, segment, parameters))
            hit = true;
    }
    return hit;
}

// Looks only for contact between the outlines. A contour lying wholly within another without
// touching it gives false.
template <typename T> bool Contours(const qn2dContour<T>& first, const qn2dContour<T>& second)
{
    const qn2dBoundingBox<T>& secondBox = second.GetBoundingBox();
    if (!BoxesTouch(first.GetBoundingBox(), secondBox))
        return false;
    for (const typename qn2dContour<T>::GeometryPointer& m1 : first)
    {
        const qn2dGeometry<T>& a = *m1;
        if (!BoxesTouch(a.GetBoundingBox(), secondBox))
            continue;
        for (const typename qn2dContour<T>::GeometryPointer& m2 : second)
            if (!FindIntersections(a, *m2).empty())
                return true;
    }
    return false;
}

// Separation must exceed tol on some axis to count as apart. With tol 0.1, a box ending at x = 1
// overlaps one starting at 1.05 but not one starting at 1.2, if their y ranges meet.
template <typename T> bool Overlap(const qn2dBoundingBox<T>& a, const qn2dBoundingBox<T>& b, T tol)
{
    return !(a.min.x - tol > b.max.x || a.min.y - tol > b.max.y || b.min.x - tol > a.max.x ||
             b.min.y - tol > a.max.y);
}

// Piece middles this close to the polygon's border are classified as 2, so a small rounding error
// on a piece running along an edge does not turn it into inside or outside.
constexpr double kLocationTolerance = 1e-11;
} // namespace

bool IsIntersect(const qnTPoint2d<float>& a, const qnTPoint2d<float>& b, const qnTPoint2d<float>& c,
                 const qnTPoint2d<float>& d)
{
    return Segments(a, b, c, d);
}
bool IsIntersect(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b, const qnTPoint2d<double>& c,
                 const qnTPoint2d<double>& d)
{
    return Segments(a, b, c, d);
}
bool IsIntersect(const qn2dLine<float>& first, const qn2dLine<float>& second)
{
    return Segments(first.GetStartPoint(), first.GetEndPoint(), second.GetStartPoint(), second.GetEndPoint());
}
bool IsIntersect(const qn2dLine<double>& first, const qn2dLine<double>& second)
{
    return Segments(first.GetStartPoint(), first.GetEndPoint(), second.GetStartPoint(), second.GetEndPoint());
}
bool IsIntersect(const qnTPoint2d<float>& a, const qnTPoint2d<float>& b, const qn2dPolyLine<float>& polyLine)
{
    return SegmentPolyLine(a, b, polyLine);
}
bool IsIntersect(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b, const qn2dPolyLine<double>& polyLine)
{
    return SegmentPolyLine(a, b, polyLine);
}
bool IsIntersect(const qn2dLine<float>& line, const qn2dPolyLine<float>& polyLine)
{
    return SegmentPolyLine(line.GetStartPoint(), line.GetEndPoint(), polyLine);
}
bool IsIntersect(const qn2dLine<double>& line, const qn2dPolyLine<double>& polyLine)
{
    return SegmentPolyLine(line.GetStartPoint(), line.GetEndPoint(), polyLine);
}
bool IsIntersect(const qn2dPolyLine<float>& first, const qn2dPolyLine<float>& second)
{
    return IntersectPolyLines(first, second);
}
bool IsIntersect(const qn2dPolyLine<double>& first, const qn2dPolyLine<double>& second)
{
    return IntersectPolyLines(first, second);
}
// Collects the full list of intersections and only asks whether it is empty, so it costs as much
// as FindIntersection.
bool IsIntersect(const qn2dGeometry<float>& first, const qn2dGeometry<float>& second)
{
    return !FindIntersections(first, second).empty();
}
bool IsIntersect(const qn2dGeometry<double>& first, const qn2dGeometry<double>& second)
{
    return !FindIntersections(first, second).empty();
}
bool IsIntersect(const qn2dContour<float>& first, const qn2dContour<float>& second)
{
    return Contours(first, second);
}
bool IsIntersect(const qn2dContour<double>& first, const qn2dContour<double>& second)
{
    return Contours(first, second);
}

// Throws if either polyline has a single point, unlike IsIntersect for the same types.
bool FindIntersection(const qn2dPolyLine<float>& first, const qn2dPolyLine<float>& second,
                      const qnTPoint2d<float>*& firstSegment, const qnTPoint2d<float>*& secondSegment)
{
    return PolyLinePair(first, second, firstSegment, secondSegment);
}
bool FindIntersection(const qn2dPolyLine<double>& first, const qn2dPolyLine<double>& second,
                      const qnTPoint2d<double>*& firstSegment, const qnTPoint2d<double>*& secondSegment)
{
    return PolyLinePair(first, second, firstSegment, secondSegment);
}
bool FindIntersection(const qnTPoint2d<float>& a, const qnTPoint2d<float>& b, const qn2dPolyLine<float>& polyLine,
                      std::vector<float>& parameters)
{
    return SegmentPolyLineParameters(a, b, polyLine, parameters);
}
bool FindIntersection(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b,
                      const qn2dPolyLine<double>& polyLine, std::vector<double>& parameters)
{
    return SegmentPolyLineParameters(a, b, polyLine, parameters);
}
bool FindIntersection(const qn2dLine<float>& line, const qn2dPolyLine<float>& polyLine,
                      std::vector<float>& parameters)
{
    return SegmentPolyLineParameters(line.GetStartPoint(), line.GetEndPoint(), polyLine, parameters);
}
bool FindIntersection(const qn2dLine<double>& line, const qn2dPolyLine<double>& polyLine,
                      std::vector<double>& parameters)
{
    return SegmentPolyLineParameters(line.GetStartPoint(), line.GetEndPoint(), polyLine, parameters);
}
bool FindIntersection(const qn2dArc<float>& arc, const qn2dPolyLine<float>& polyLine, std::vector<float>& parameters,
                      std::vector<PolyLinePosition<float>>& positions)
{
    return ArcPolyLine(arc, polyLine, parameters, positions);
}
bool FindIntersection(const qn2dArc<double>& arc, const qn2dPolyLine<double>& polyLine,
                      std::vector<double>& parameters, std::vector<PolyLinePosition<double>>& positions)
{
    return ArcPolyLine(arc, polyLine, parameters, positions);
}
bool FindIntersection(const qn2dGeometry<float>& geometry, const qn2dPolyLine<float>& polyLine,
                      std::vector<float>& parameters)
{
    return GeometryPolyLine(geometry, polyLine, parameters);
}
bool FindIntersection(const qn2dGeometry<double>& geometry, const qn2dPolyLine<double>& polyLine,
                      std::vector<double>& parameters)
{
    return GeometryPolyLine(geometry, polyLine, parameters);
}
bool FindIntersection(const qn2dGeometry<float>& first, const qn2dGeometry<float>& second,
                      std::vector<float>& parameters)
{
    return GeometryPair(first, second, parameters);
}
bool FindIntersection(const qn2dGeometry<double>& first, const qn2dGeometry<double>& second,
                      std::vector<double>& parameters)
{
    return GeometryPair(first, second, parameters);
}
// Entries at the same index come from the same intersection only if both vectors had equal length
// on entry, since new values are appended to each.
bool FindIntersection(const qn2dArc<double>& arc, const qn2dGeometry<double>& geometry,
                      std::vector<double>& arcParameters, std::vector<double>& geometryParameters)
{
    const std::vector<IntersectionPoint<double>> records = FindIntersections(arc, geometry);
    for (const IntersectionPoint<double>& r : records)
    {
        arcParameters.push_back(r.firstParameter);
        geometryParameters.push_back(r.secondParameter);
    }
    return !records.empty();
}
// The parameters run along the segment rebuilt from the line's two end points, from its start to
// its end, and not along the arc.
bool FindIntersection(const qn2dLine<float>& line, const qn2dArc<float>& arc, std::vector<float>& parameters)
{
    const qn2dLine<float> chord(line.GetStartPoint(), line.GetEndPoint());
    const std::vector<IntersectionPoint<float>> records = IntersectLineArc(chord, arc);
    for (const IntersectionPoint<float>& r : records)
        parameters.push_back(r.firstParameter);
    return !records.empty();
}
bool FindIntersection(const qn2dLine<double>& line, const qn2dArc<double>& arc, std::vector<double>& parameters)
{
    const qn2dLine<double> chord(line.GetStartPoint(), line.GetEndPoint());
    const std::vector<IntersectionPoint<double>> records = IntersectLineArc(chord, arc);
    for (const IntersectionPoint<double>& r : records)
        parameters.push_back(r.firstParameter);
    return !records.empty();
}

// Samples the middle of the piece between two neighbouring parameters. One sample stands for the
// whole piece only if the parameters include every point where a-b meets the border. On success
// parameter is the start of the first matching piece; otherwise it is left unchanged. Fewer than
// two parameters give false.
bool IsSomeOfDisjointSegmentsIn(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b,
                                const std::vector<double>& parameters, const qn2dPolyLine<double>& polygon,
                                std::int32_t location, double& parameter)
{
    const qnTPoint2d<double> ab = b - a;
    for (std::size_t i = 0; i + 1 < parameters.size(); ++i)
    {
        const double t0 = parameters[i];
        const double t1 = parameters[i + 1];
        // The order is checked as the loop advances, so a disorder behind the first matching piece
        // is not reported.
        if (t0 > t1)
            throw misc::qnException(0, misc::MakeErrorMessage("cadcam::qnIsIntersect::IsSomeOfDisjointSegmentsIn",
                                                              L"Intersection parameters must be sorted!"));
        // For the square from (0, 0) to (2, 2), a = (-1, 1) and b = (3, 1), the parameters are 0,
        // 0.25, 0.75 and 1. The first middle is (-0.5, 1), outside; the second is (1, 1), inside,
        // so a search for location 1 yields 0.25. Repeated parameters give a piece of zero length
        // whose middle is the contact itself, so a search for location 2 can match a mere touch.
        const qnTPoint2d<double> middle = a + ab * ((t0 + t1) / 2.0);
        if (qnIsInside<double>::GetPointLocation(middle, polygon, kLocationTolerance) == location)
        {
            parameter = t0;
            return true;
        }
    }
    return false;
}

bool IsSomePartOfSegmentIn(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b,
                           const qn2dPolyLine<double>& polygon, std::int32_t location, double& parameter)
{
    // The ends 0 and 1 are seeded so that the pieces before the first contact and after the last
    // are sampled too. Without contacts the whole segment is one piece, tested at 0.5.
    std::vector<double> parameters{0.0, 1.0};
    SegmentPolyLineParameters(a, b, polygon, parameters);
    // Polygon vertices lying on the segment are cuts as well: where an edge runs along a-b, its
    // ends mark where the segment joins and leaves the border.
    CollectVertexParametersOnSegment(a, b, polygon, parameters);
    std::sort(parameters.begin(), parameters.end());
    return IsSomeOfDisjointSegmentsIn(a, b, parameters, polygon, location, parameter);
}

// A polyline with fewer than two points has no segment to sample and gives false, so a caller has
// to treat a lone point itself, as IsPolygonInsidePolygon does.
bool IsSomePartOfPolyLineIn(const qn2dPolyLine<double>& polyLine, const qn2dPolyLine<double>& polygon,
                            std::int32_t location)
{
    const qn2dPolyLine<double>::Points& points = polyLine.GetPoints();
    if (points.size() < 2)
        return false;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        double parameter;
        if (IsSomePartOfSegmentIn(points[i], points[i + 1], polygon, location, parameter))
            return true;
    }
    return false;
}

// Location 1 excludes the border, so a polyline that only runs along the polygon's edges has no
// part inside.
bool IsSomePartInside(const qn2dPolyLine<double>& polyLine, const qn2dPolyLine<double>& polygon)
{
    return IsSomePartOfPolyLineIn(polyLine, polygon, 1);
}
// Border pieces are not outside either, which lets IsPolygonInsidePolygon accept polygons that
// share edges.
bool IsSomePartOutside(const qn2dPolyLine<double>& polyLine, const qn2dPolyLine<double>& polygon)
{
    return IsSomePartOfPolyLineIn(polyLine, polygon, 0);
}

// Returns 0 for boxes apart, 1 for a shared point, 2 for a shared stretch of line and 3 for a
// shared area. With x and y from 0 to 2 in the first box, a second with x from 2 to 4 and y from 1
// to 3 gives 2; with y from 2 to 4 it gives 1.
std::int32_t GetBoxesRelation(const qn2dBoundingBox<float>& first, const qn2dBoundingBox<float>& second)
{
    const float loX = std::max(first.min.x, second.min.x);
    const float hiX = std::min(first.max.x, second.max.x);
    const float loY = std::max(first.min.y, second.min.y);
    const float hiY = std::min(first.max.y, second.max.y);
    if (!(loX <= hiX) || !(loY <= hiY))
        return 0;
    // Exact equality means the common range has no width. A box that is itself of zero width gives
    // this too, even in the middle of the other box.
    const bool touchX = loX == hiX;
    const bool touchY = loY == hiY;
    if (touchX && touchY)
        return 1;
    if (touchX || touchY)
        return 2;
    return 3;
}

// Boxes that just touch overlap even at tolerance 0, the value IsPolygonInsidePolygon passes.
bool BoxesOverlap(const qn2dBoundingBox<float>& first, const qn2dBoundingBox<float>& second, float tolerance)
{
    return Overlap(first, second, tolerance);
}
bool BoxesOverlap(const qn2dBoundingBox<double>& first, const qn2dBoundingBox<double>& second, double tolerance)
{
    return Overlap(first, second, tolerance);
}
} // namespace qnIsIntersect
} // namespace cadcam
