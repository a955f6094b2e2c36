// How a closed contour passes a line at each of their intersections: the
// records are written by hand here (not collected), so that each case
// names exactly the element and parameter the classifier reads.
#include <qnArdevalCore/engine/qnArdevalException.h>
#include <qnArdevalCore/turning/qnvContourCrossingClassifier.h>

#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace contour_crossing_classifier_test
{

namespace contourcrossingclassifiertest
{
template <typename T> using Contour = cadcam::qn2dContour<T>;
template <typename T> using Point = cadcam::qnTPoint2d<T>;
template <typename T> using Record = Ardeval::qnvContourIntersection<T>;

template <typename T> void AddPolyline(Contour<T>& contour, const std::vector<Point<double>>& points)
{
    for (std::size_t k = 0; k + 1 < points.size(); ++k)
        contour.AddGeometry(
            geometry_test::MakeLine<T>(points[k].x, points[k].y, points[k + 1].x, points[k + 1].y));
}

template <typename T> void AddArc(Contour<T>& contour, double cx, double cy, double r, double start, double sweep)
{
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(new cadcam::qn2dArc<T>(
        Point<T>(T(cx), T(cy)), T(r), T(start), T(sweep))));
}

// Counter-clockwise square (0, 0)..(2, 2): bottom, right, top, left.
template <typename T> Contour<T> Square()
{
    Contour<T> c;
    AddPolyline(c, {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
    return c;
}

// Diamond (1, 0), (2, 1), (1, 2), (0, 1).
template <typename T> Contour<T> Diamond()
{
    Contour<T> c;
    AddPolyline(c, {{1, 0}, {2, 1}, {1, 2}, {0, 1}, {1, 0}});
    return c;
}

// The upper half disc of radius 1: the diameter, then the arc back.
template <typename T> Contour<T> HalfDisc()
{
    Contour<T> c;
    AddPolyline(c, {{-1, 0}, {1, 0}});
    AddArc(c, 0, 0, 1, 0, 180);
    return c;
}

// The upper half disc of centre (7.5, 3.5) and radius 1.5: the arc leaves
// the diameter's ends tangent to the vertical lines x = 6 and 9.
template <typename T> Contour<T> RaisedHalfDisc()
{
    Contour<T> c;
    AddPolyline(c, {{6, 3.5}, {9, 3.5}});
    AddArc(c, 7.5, 3.5, 1.5, 0, 180);
    return c;
}

// Down the left side onto y = 0, along it, then down a step: the contour
// leaves the line to the other side.
template <typename T> Contour<T> Step()
{
    Contour<T> c;
    AddPolyline(c, {{0, 1}, {0, 0}, {2, 0}, {2, -1}, {3, -1}, {3, 1}, {0, 1}});
    return c;
}

// Two separate stretches on y = 0 with a notch between them.
template <typename T> Contour<T> TwoFeet()
{
    Contour<T> c;
    AddPolyline(c, {{0, 2}, {0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}, {3, 0}, {3, 2}, {0, 2}});
    return c;
}

// Down to the origin and back up, on a line (arc = false) or a clockwise
// quarter arc of centre (1, 0) (arc = true); the top closes it.
template <typename T> Contour<T> Notch(bool arc)
{
    Contour<T> c;
    AddPolyline(c, {{-1, 1}, {0, 0}});
    if (arc)
        AddArc(c, 1, 0, 1, 180, -90);
    else
        AddPolyline(c, {{0, 0}, {1, 1}});
    AddPolyline(c, {{1, 1}, {-1, 1}});
    return c;
}

template <typename T> Record<T> MakeRecord(double lineParameter, double x, double y, int element, double parameter)
{
    Record<T> r;
    r.lineParameter = T(lineParameter);
    r.point = Point<T>(T(x), T(y));
    r.element = element;
    r.elementParameter = T(parameter);
    return r;
}

template <typename T> struct ClassifyCase
{
    const char* name;
    std::function<Contour<T>()> contour;
    Point<double> lineStart, lineEnd;
    std::vector<Record<T>> records;
    int current;
    int code;
    // The record the stretch ends at; -1: none open.
    int stretchEnd;
};

template <typename T> void RunClassifyCases(const std::vector<ClassifyCase<T>>& cases)
{
    for (const ClassifyCase<T>& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ardeval::qnvContourElements<T> elements;
        elements.Assign(c.contour());
        const Ardeval::qnvContourCrossingClassifier<T> classifier(
            elements, Point<T>(T(c.lineStart.x), T(c.lineStart.y)), Point<T>(T(c.lineEnd.x), T(c.lineEnd.y)),
            c.records);
        Point<T> tangent, stretchTangent;
        auto stretchEnd = c.records.end();
        EXPECT_EQ(c.code, classifier.Classify(c.records.begin() + c.current, tangent, stretchEnd, stretchTangent));
        if (c.stretchEnd < 0)
            EXPECT_TRUE(stretchEnd == c.records.end());
        else
            EXPECT_EQ(c.stretchEnd, stretchEnd - c.records.begin());
    }
}
} // namespace contourcrossingclassifiertest

using namespace contourcrossingclassifiertest;

TEST(ContourCrossingClassifier, CodesOfTheDoubleClassifier)
{
    const auto rec = MakeRecord<double>;
    const std::vector<ClassifyCase<double>> cases = {
        {"a transversal crossing of a line element", Square<double>, {-1, 1}, {3, 1},
         {rec(1, 0, 1, 3, 0.5), rec(3, 2, 1, 1, 0.5)}, 0, 1, -1},
        {"a tangent at an arc's inner point", HalfDisc<double>, {-2, 1}, {2, 1}, {rec(2, 0, 1, 1, 0.5)}, 0, 2, -1},
        {"a vertex passed through", Diamond<double>, {-1, 1}, {3, 1},
         {rec(1, 0, 1, 3, 1.0), rec(3, 2, 1, 1, 0.0)}, 1, 1, -1},
        {"a vertex passed through, met as an element's end", Diamond<double>, {-1, 1}, {3, 1},
         {rec(1, 0, 1, 3, 1.0), rec(3, 2, 1, 0, 1.0)}, 1, 1, -1},
        {"a vertex touched", Diamond<double>, {-1, 2}, {3, 2}, {rec(2, 1, 2, 2, 0.0)}, 0, 2, -1},
        {"a stretch returning to the same side", Square<double>, {-1, 0}, {3, 0},
         {rec(1, 0, 0, 0, 0.0), rec(3, 2, 0, 0, 1.0)}, 0, 4, 1},
        {"a stretch leaving to the other side", Step<double>, {-1, 0}, {4, 0},
         {rec(1, 0, 0, 1, 0.0), rec(3, 2, 0, 1, 1.0), rec(4, 3, 0, 4, 0.5)}, 0, 3, 1},
        {"a stretch ends at the first record leaving the line", TwoFeet<double>, {-1, 0}, {4, 0},
         {rec(1, 0, 0, 1, 0.0), rec(2, 1, 0, 1, 1.0), rec(3, 2, 0, 5, 0.0), rec(4, 3, 0, 5, 1.0)}, 0, 4, 1},
        {"the second stretch on its own", TwoFeet<double>, {-1, 0}, {4, 0},
         {rec(1, 0, 0, 1, 0.0), rec(2, 1, 0, 1, 1.0), rec(3, 2, 0, 5, 0.0), rec(4, 3, 0, 5, 1.0)}, 2, 4, 3},
        {"an arc leaving a vertex tangent to the line bends back: a touch", RaisedHalfDisc<double>, {9, 3}, {9, 6},
         {rec(0.5, 9, 3.5, 1, 0.0)}, 0, 2, -1},
        {"an arc reaching a vertex tangent to the line came from its side: a touch", RaisedHalfDisc<double>, {6, 3},
         {6, 6}, {rec(0.5, 6, 3.5, 1, 1.0)}, 0, 2, -1},
        {"an arc leaving a vertex tangent to the line, the line passed", HalfDisc<double>, {-1, -1}, {-1, 2},
         {rec(1, -1, 0, 0, 0.0)}, 0, 2, -1},
        {"an element on the line met inside", Square<double>, {-1, 0}, {3, 0}, {rec(2, 1, 0, 0, 0.5)}, 0, 4, -1},
    };
    RunClassifyCases(cases);
}

TEST(ContourCrossingClassifier, FloatToleranceAtVertices)
{
    const auto rec = MakeRecord<float>;
    // A point 1.2e-6 from the vertex at the origin: within 1.5e-6 for an
    // arc (the touch, 2), beyond 1e-6 for a line (an inner crossing, 1).
    Ardeval::qnvContourElements<float> arcElements;
    arcElements.Assign(Notch<float>(true));
    const Point<float> arcStart = arcElements[1].start;
    const double away = 1.2e-6;
    const std::vector<ClassifyCase<float>> cases = {
        {"a line's start 1.2e-6 away is no vertex", [] { return Notch<float>(false); }, {-2, 0}, {2, 0},
         {rec(2, away / std::sqrt(2.0), away / std::sqrt(2.0), 1, away / 1.4142)}, 0, 1, -1},
        {"an arc's start 1.2e-6 away is the vertex", [] { return Notch<float>(true); }, {-2, 0}, {2, 0},
         {rec(2, arcStart.x, arcStart.y + away, 1, away / 1.5708)}, 0, 2, -1},
        {"a float vertex touched", Diamond<float>, {-1, 2}, {3, 2}, {rec(2, 1, 2, 2, -1e-7)}, 0, 2, -1},
    };
    RunClassifyCases(cases);

    // The tangent of an arc met at -1e-7 is the tangent at its start.
    Ardeval::qnvContourElements<float> disc;
    disc.Assign(HalfDisc<float>());
    const std::vector<Record<float>> records = {rec(0, 1, 0, 1, -1e-7)};
    const Ardeval::qnvContourCrossingClassifier<float> classifier(disc, Point<float>(0, -1), Point<float>(2, 1),
                                                                  records);
    Point<float> tangent, stretchTangent;
    auto stretchEnd = records.end();
    EXPECT_EQ(2, classifier.Classify(records.begin(), tangent, stretchEnd, stretchTangent));
    const Point<float> atStart = disc[1].TangentAt(0.0f);
    EXPECT_EQ(atStart.x, tangent.x);
    EXPECT_EQ(atStart.y, tangent.y);
}

TEST(ContourCrossingClassifier, AStretchWithoutContinuationThrows)
{
    Ardeval::qnvContourElements<double> square;
    square.Assign(Square<double>());
    const std::vector<Record<double>> records = {MakeRecord<double>(1, 0, 0, 0, 0.0)};
    const Ardeval::qnvContourCrossingClassifier<double> classifier(square, Point<double>(-1, 0),
                                                                   Point<double>(3, 0), records);
    Point<double> tangent, stretchTangent;
    auto stretchEnd = records.end();
    try
    {
        classifier.Classify(records.begin(), tangent, stretchEnd, stretchTangent);
        ADD_FAILURE() << "no exception";
    }
    catch (const Ardeval::qnArdevalException& e)
    {
        EXPECT_EQ(3320, e.GetCode());
        EXPECT_EQ(std::wstring(L"Could not determine intersection multiplicity."), std::wstring(e.GetMessage()));
    }
}

TEST(ContourCrossingClassifier, FlatElementsOfAContour)
{
    Ardeval::qnvContourElements<double> disc;
    disc.Assign(HalfDisc<double>());
    ASSERT_EQ(2u, disc.size());
    EXPECT_TRUE(disc.IsClosed());
    const double pi = std::acos(-1.0);
    EXPECT_NEAR(2.0 + pi, disc.GetLength(), 1e-12);
    EXPECT_NEAR(pi / 2, disc.GetSignedArea(), 1e-12);
    EXPECT_TRUE(disc[1].isArc);
    // An arc's tangent has the length of its radius, a line's is end - start.
    EXPECT_NEAR(0.0, disc[1].TangentAt(0.5).y, 1e-12);
    EXPECT_NEAR(-1.0, disc[1].TangentAt(0.5).x, 1e-12);
    EXPECT_EQ(2.0, disc[0].TangentAt(0.3).x);
    disc.MirrorY();
    EXPECT_NEAR(-pi / 2, disc.GetSignedArea(), 1e-12);
    EXPECT_NEAR(0.0, disc.GetUpper().y, 1e-12) << "the whole disc lies below the axis now";

    Ardeval::qnvContourElements<double> open;
    Contour<double> path;
    AddPolyline(path, {{0, 0}, {1, 0}, {1, 1}});
    open.Assign(path);
    EXPECT_FALSE(open.IsClosed());
    Ardeval::qnvContourElements<double> square;
    square.Assign(Square<double>());
    EXPECT_EQ(4.0, square.GetSignedArea());
}
} // namespace contour_crossing_classifier_test
