#pragma once
// Builders of the 2D shapes the tests share, in float or double: arcs,
// polylines through point lists, squares, contours of members or of lines
// through points, circles; contours as numbers for exact comparisons; and
// checks of points and thrown messages.
// Polylines keep their points exactly as given (repeats included) unless
// built by adding them; closed shapes repeat their first point (polylines)
// or end where they start (contours). Squares start at their lower-left
// corner, counter-clockwise or, reversed, going up first.
#include <testsupport/GeometryTestSupport.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace geometry_test
{
template <typename T>
misc::qnAutoPointer<cadcam::qn2dGeometry<T>> MakeArc(double cx, double cy, double r, double start,
                                                     double sweep)
{
    return misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(new cadcam::qn2dArc<T>(
        P<T>(cx, cy), static_cast<T>(r), static_cast<T>(start), static_cast<T>(sweep)));
}

template <typename T>
std::vector<cadcam::qnTPoint2d<T>> PointsFrom(const std::vector<std::pair<double, double>>& xy)
{
    std::vector<cadcam::qnTPoint2d<T>> points;
    for (const auto& p : xy)
        points.push_back(P<T>(p.first, p.second));
    return points;
}

template <typename T = double>
cadcam::qn2dPolyLine<T> PolyLineOf(const std::vector<cadcam::qnTPoint2d<T>>& points)
{
    cadcam::qn2dPolyLine<T> polyLine;
    for (const cadcam::qnTPoint2d<T>& p : points)
        polyLine.PushBackPoint(p);
    return polyLine;
}

template <typename T = double>
cadcam::qn2dPolyLine<T> PolyLineOf(const std::vector<std::pair<double, double>>& points)
{
    return PolyLineOf(PointsFrom<T>(points));
}

// Chosen for braced lists of (x, y) pairs.
template <typename T = double>
cadcam::qn2dPolyLine<T> PolyLineOf(std::initializer_list<std::pair<double, double>> points)
{
    return PolyLineOf<T>(std::vector<std::pair<double, double>>(points));
}

// Through AddPoint, which leaves out a point that repeats the last one.
template <typename T = double>
cadcam::qn2dPolyLine<T> PolyLineAddingPoints(const std::vector<std::pair<double, double>>& points)
{
    cadcam::qn2dPolyLine<T> polyLine;
    for (const cadcam::qnTPoint2d<T>& p : PointsFrom<T>(points))
        polyLine.AddPoint(p);
    return polyLine;
}

// The points of a polyline as (x, y) pairs, for comparing with a list.
template <typename T> std::vector<std::pair<double, double>> PointsOf(const cadcam::qn2dPolyLine<T>& polyLine)
{
    std::vector<std::pair<double, double>> points;
    for (const cadcam::qnTPoint2d<T>& p : polyLine)
        points.emplace_back(p.x, p.y);
    return points;
}

template <typename T = double>
cadcam::qn2dPolyLine<T> SquarePolyLine(double x0, double y0, double side, bool counterClockwise = true)
{
    cadcam::qn2dPolyLine<T> square =
        PolyLineOf<T>({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}});
    if (!counterClockwise)
        square.Reverse();
    return square;
}

// Braced member lists give double contours unless T is named.
template <typename T = double>
cadcam::qn2dContour<T> MakeContour(const std::vector<misc::qnAutoPointer<cadcam::qn2dGeometry<T>>>& members)
{
    cadcam::qn2dContour<T> contour;
    for (const auto& m : members)
        contour.AddGeometry(m);
    return contour;
}

// Open: a line from each point to the next.
template <typename T = double>
cadcam::qn2dContour<T> LinesThrough(const std::vector<cadcam::qnTPoint2d<T>>& points)
{
    cadcam::qn2dContour<T> contour;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        contour.AddGeometry(
            misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(new cadcam::qn2dLine<T>(points[i], points[i + 1])));
    return contour;
}

template <typename T = double>
cadcam::qn2dContour<T> LinesThrough(std::initializer_list<cadcam::qnTPoint2d<T>> points)
{
    return LinesThrough(std::vector<cadcam::qnTPoint2d<T>>(points));
}

// Closed: the lines through the points and back to the first.
template <typename T = double>
cadcam::qn2dContour<T> PolygonContour(const std::vector<cadcam::qnTPoint2d<T>>& points)
{
    std::vector<cadcam::qnTPoint2d<T>> closed(points);
    if (!closed.empty())
        closed.push_back(closed.front());
    return LinesThrough(closed);
}

inline cadcam::qn2dContour<double> RectangleContour(double x0, double y0, double x1, double y1)
{
    return PolygonContour<double>({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

inline cadcam::qn2dContour<double> SquareContour(double x0, double y0, double side,
                                                 bool counterClockwise = true)
{
    if (counterClockwise)
        return RectangleContour(x0, y0, x0 + side, y0 + side);
    return PolygonContour<double>({{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}});
}

// One full counter-clockwise arc from angle 0.
inline cadcam::qn2dContour<double> CircleContour(double cx, double cy, double r)
{
    return MakeContour({MakeArc<double>(cx, cy, r, 0, 360)});
}

// The members of a contour as the numbers that make them, for comparing two
// contours exactly: a line as {0, start, end}, an arc as {1, centre, radius,
// stored start and sweep angle, reversed flag}, any other kind as {2, start, end}.
template <typename T> std::vector<std::vector<double>> MembersOf(const cadcam::qn2dContour<T>& contour)
{
    std::vector<std::vector<double>> members;
    for (const auto& g : contour)
    {
        const auto* arc = dynamic_cast<const cadcam::qn2dArc<T>*>(g.Get());
        const auto* line = dynamic_cast<const cadcam::qn2dLine<T>*>(g.Get());
        const cadcam::qnTPoint2d<T> s = g->GetStartPoint(), e = g->GetEndPoint();
        if (arc != nullptr)
            members.push_back({1, double(arc->GetCenter().x), double(arc->GetCenter().y), double(arc->GetRadius()),
                               double(arc->GetStoredStartAngle()), double(arc->GetStoredSweepAngle()),
                               arc->IsReversed() ? 1.0 : 0.0});
        else
            members.push_back({line != nullptr ? 0.0 : 2.0, double(s.x), double(s.y), double(e.x), double(e.y)});
    }
    return members;
}

template <typename T>
void ExpectPointNear(const cadcam::qnTPoint2d<T>& actual, double x, double y, double tolerance)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
}

template <typename T>
void ExpectPointNear(const cadcam::qnTPoint2d<T>& actual, const cadcam::qnTPoint2d<T>& expected,
                     double tolerance)
{
    ExpectPointNear(actual, expected.x, expected.y, tolerance);
}

// Any two 3D points or vectors with x, y and z.
template <typename V> void ExpectXyzNear(const V& actual, const V& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// What ErrorMessage gives for a call that returns normally: no text.
inline const std::wstring kNoError;

// The message of the thrown error, or kNoError.
template <typename F> std::wstring ErrorMessage(F&& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage();
    }
    return kNoError;
}

// The same as bytes, for messages of ASCII text.
template <typename F> std::string NarrowErrorMessage(F&& call)
{
    const std::wstring message = ErrorMessage(call);
    return std::string(message.begin(), message.end());
}
} // namespace geometry_test
