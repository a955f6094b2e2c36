#include <testsupport/SplitTestSupport.h>

#include <cadcam/qnSplitGeometries.h>

#include <misc/qnConstants.h>

#include <algorithm>
#include <vector>

namespace split_geometries_tests
{
namespace
{
using namespace split_test;
using cadcam::qnSplitGeometries;
using geometry_test::ExpectNotImplemented;
using geometry_test::ExpectRootMessage;
using Pieces = std::vector<GeometryPointer>;
using Shared = boost::shared_ptr<Geometry>;
using Box = cadcam::qn2dBoundingBox<double>;

Pieces Split(const Pieces& input, double tolerance = 1e-8)
{
    return qnSplitGeometries::Split(input, tolerance);
}

std::vector<Point> InsertedCutPoints(const Pieces& input)
{
    cadcam::qnUniquePointsSet<double> set(1e-8);
    qnSplitGeometries::GatherCutPoints(input, set);
    return set.GetInsertedPoints();
}

std::vector<Point> UnifiedCutPoints(const Pieces& input)
{
    cadcam::qnUniquePointsSet<double> set(1e-8);
    qnSplitGeometries::GatherCutPoints(input, set);
    return set.GetAllPoints();
}

std::size_t CountNear(const std::vector<Point>& points, double x, double y)
{
    return static_cast<std::size_t>(std::count_if(
        points.begin(), points.end(),
        [&](const Point& p) { return std::fabs(p.x - x) < 1e-12 && std::fabs(p.y - y) < 1e-12; }));
}

void ExpectInsideEndPointBox(const Geometry& g)
{
    EXPECT_EQ(g.GetBoundingBox(), Box(g.GetStartPoint(), g.GetEndPoint())) << Describe(g);
}

TEST(GatherCutPointsTest, EndPointsCrossingsAndArcExtremes)
{
    // Each intersection is recorded on both geometries.
    const std::vector<Point> crossing = InsertedCutPoints({L(0, 0, 2, 2), L(0, 2, 2, 0)});
    EXPECT_EQ(crossing.size(), 6u);
    EXPECT_EQ(CountNear(crossing, 1, 1), 2u);
    const std::vector<Point> unified = UnifiedCutPoints({L(0, 0, 2, 2), L(0, 2, 2, 0)});
    EXPECT_EQ(unified.size(), 5u);
    EXPECT_EQ(CountNear(unified, 1, 1), 1u);

    // Both ends lie on quarter turns and are listed again as extremes.
    const std::vector<Point> half = InsertedCutPoints({A(0, 0, 1, 0, 180)});
    ASSERT_EQ(half.size(), 5u);
    EXPECT_EQ(CountNear(half, 1, 0), 2u);
    EXPECT_EQ(CountNear(half, 0, 1), 1u);
    EXPECT_EQ(CountNear(half, -1, 0), 2u);

    // A clockwise arc from 30 degrees down to -60 passes the extreme at 0.
    const std::vector<Point> clockwise = InsertedCutPoints({A(0, 0, 2, 30, -90)});
    ASSERT_EQ(clockwise.size(), 3u);
    EXPECT_EQ(CountNear(clockwise, 2, 0), 1u);
}

TEST(GatherCutPointsTest, OverlapsAndTouches)
{
    // Collinear lines: the overlap ends come from the engine, the middle is added.
    const std::vector<Point> lines = InsertedCutPoints({L(0, 0, 2, 0), L(1, 0, 3, 0)});
    EXPECT_EQ(CountNear(lines, 1.5, 0), 2u);
    EXPECT_EQ(UnifiedCutPoints({L(0, 0, 2, 0), L(1, 0, 3, 0)}).size(), 5u);
    EXPECT_GE(CountNear(lines, 1, 0), 1u);
    EXPECT_GE(CountNear(lines, 2, 0), 1u);

    // Two arcs of one circle overlapping from 60 to 90 degrees: each end
    // strictly inside the other arc is a touch.
    const Pieces arcs = {A(0, 0, 1, 10, 80), A(0, 0, 1, 60, 80)};
    const std::vector<Point> touching = InsertedCutPoints(arcs);
    EXPECT_GE(CountNear(touching, arcs[1]->GetStartPoint().x, arcs[1]->GetStartPoint().y), 2u);
    EXPECT_GE(CountNear(touching, arcs[0]->GetEndPoint().x, arcs[0]->GetEndPoint().y), 2u);

    // A line ending on the inside of an arc.
    const std::vector<Point> onArc = InsertedCutPoints({A(0, 0, 1, 0, 180), L(0, 1, 0, 3)});
    EXPECT_GE(CountNear(onArc, 0, 1), 3u);

    // A line of length 1e-12 only brings its own points.
    const std::vector<Point> tiny = InsertedCutPoints({L(0, 0, 2, 0), L(1, -0.5e-12, 1, 0.5e-12)});
    EXPECT_EQ(tiny.size(), 4u);
}

TEST(SplitGeometriesTest, CrossingLinesMeetAtOneBitIdenticalPoint)
{
    const Pieces pieces = Split({L(0, 0, 2, 2), L(0, 2, 2, 0)});
    ASSERT_EQ(pieces.size(), 4u);
    const Point middle = pieces[0]->GetEndPoint();
    ExpectPointNear(middle, 1, 1, 1e-15);
    std::size_t atMiddle = 0;
    for (const GeometryPointer& piece : pieces)
        atMiddle += (piece->GetStartPoint() == middle) + (piece->GetEndPoint() == middle);
    EXPECT_EQ(atMiddle, 4u);
    EXPECT_EQ(DescribeAll(pieces), (std::vector<std::string>{"line (0,0)-(1,1)", "line (1,1)-(2,2)",
                                                             "line (0,2)-(1,1)", "line (1,1)-(2,0)"}));

    // The shared-pointer form returns the same pieces and all cut points.
    std::vector<Point> cutPoints(7);
    const std::vector<Shared> shared =
        qnSplitGeometries::Split(std::vector<Shared>{Shared(new Line(Point(0, 0), Point(2, 2))),
                                                     Shared(new Line(Point(0, 2), Point(2, 0)))},
                                 1e-8, cutPoints);
    EXPECT_EQ(DescribeAll(shared), DescribeAll(pieces));
    EXPECT_EQ(cutPoints.size(), 5u);
    EXPECT_EQ(CountNear(cutPoints, 1, 1), 1u);
}

TEST(SplitGeometriesTest, ReversedGeometriesKeepTheirDirection)
{
    // Pieces of a geometry running towards smaller x are listed from its end.
    const Pieces pieces = Split({L(1, 0, 0, 0), L(0.5, -1, 0.5, 1)});
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(Describe(*pieces[0]), "line (0.5,0)-(0,0)");
    EXPECT_EQ(Describe(*pieces[1]), "line (1,0)-(0.5,0)");
}

TEST(SplitGeometriesTest, ArcsAreCutAtTheirExtremes)
{
    // Running towards smaller x, the half circle is cut from its end.
    const Pieces half = Split({A(0, 0, 1, 0, 180)});
    EXPECT_EQ(DescribeAll(half), (std::vector<std::string>{"arc c(0,0) r1 90 90", "arc c(0,0) r1 0 90"}));
    for (const GeometryPointer& piece : half)
        ExpectInsideEndPointBox(*piece);

    const Pieces circle = Split({A(3, 4, 2, 0, 360)});
    ASSERT_EQ(circle.size(), 4u);
    EXPECT_EQ(circle.front()->GetStartPoint(), circle.back()->GetEndPoint());
    ExpectPointNear(circle.front()->GetStartPoint(), 5, 4);
    for (std::size_t k = 0; k < circle.size(); ++k)
    {
        ExpectInsideEndPointBox(*circle[k]);
        EXPECT_NEAR(circle[k]->GetLength(), misc::kPi, 1e-12);
        if (k > 0)
        {
            EXPECT_EQ(circle[k - 1]->GetEndPoint(), circle[k]->GetStartPoint());
        }
    }

    const Pieces clockwise = Split({A(0, 0, 1, 135, -90)});
    EXPECT_EQ(DescribeAll(clockwise),
              (std::vector<std::string>{"arc c(0,0) r1 135 -45", "arc c(0,0) r1 90 -45"}));
    // Reversed for the cut, a clockwise arc still runs clockwise.
    const Pieces back = Split({A(0, 0, 1, 45, 90)});
    EXPECT_EQ(DescribeAll(back), (std::vector<std::string>{"arc c(0,0) r1 90 45", "arc c(0,0) r1 45 45"}));
}

TEST(SplitGeometriesTest, PointsTinyGeometriesAndOverlaps)
{
    const Pieces withPoint =
        Split({L(0, 0, 2, 0), GeometryPointer(new cadcam::qn2dPoint<double>(Point(0.5, 0)))});
    EXPECT_EQ(DescribeAll(withPoint), (std::vector<std::string>{"line (0,0)-(0.5,0)", "line (0.5,0)-(2,0)"}));

    // Shorter than the tolerance: closed ones go at once, open ones merge into one cut point.
    EXPECT_TRUE(Split({L(1, 1, 1, 1)}).empty());
    EXPECT_TRUE(Split({L(1, 1, 1 + 1e-9, 1)}).empty());

    const Pieces overlap = Split({L(0, 0, 2, 0), L(1, 0, 3, 0)});
    EXPECT_EQ(DescribeAll(overlap),
              (std::vector<std::string>{"line (0,0)-(1,0)", "line (1,0)-(1.5,0)", "line (1.5,0)-(2,0)",
                                        "line (1,0)-(1.5,0)", "line (1.5,0)-(2,0)", "line (2,0)-(3,0)"}));

    cadcam::qn2dPolyLine<double>* polyLine = new cadcam::qn2dPolyLine<double>();
    polyLine->AddPoint(Point(0, 0));
    polyLine->AddPoint(Point(1, 0));
    const GeometryPointer polyGeometry(polyLine);
    ExpectNotImplemented([&] { Split({L(0, 0, 1, 1), polyGeometry}); });
    ExpectNotImplemented([&] { Split({GeometryPointer(new Contour(MakeContour({L(0, 0, 1, 1)})))}); });
}

TEST(SplitGeometriesTest, ArcFittedIntoTheBoxOfItsEndPoints)
{
    // The arc from -10 to 10 degrees bulges beyond its end points in x.
    const Arc bulging(Point(0, 0), 1.0, 350.0, 20.0);
    ASSERT_NE(bulging.GetBoundingBox(), Box(bulging.GetStartPoint(), bulging.GetEndPoint()));
    const GeometryPointer fitted = qnSplitGeometries::FitArcInBoundingBoxOfEndpoints(bulging);
    EXPECT_EQ(fitted->GetStartPoint(), bulging.GetStartPoint());
    EXPECT_EQ(fitted->GetEndPoint(), bulging.GetEndPoint());
    ExpectInsideEndPointBox(*fitted);

    // End points with exactly one x: nothing but their chord fits.
    const GeometryPointer chord =
        qnSplitGeometries::FitArcInBoundingBoxOfEndpoints(Arc(Point(0, 0), 1.0, 90.0, -180.0));
    EXPECT_EQ(Describe(*chord), "line (0,1)-(0,-1)");

    const Arc skewed(Point(0, 0), 1.0, 340.0, 30.0);
    const GeometryPointer moved = qnSplitGeometries::FitArcInBoundingBoxOfEndpoints(skewed);
    ASSERT_NE(dynamic_cast<const Arc*>(moved.Get()), nullptr);
    ExpectInsideEndPointBox(*moved);
    EXPECT_EQ(moved->GetStartPoint(), skewed.GetStartPoint());
    EXPECT_EQ(moved->GetEndPoint(), skewed.GetEndPoint());
    EXPECT_GT(dynamic_cast<const Arc*>(moved.Get())->GetSweepAngle(), 0.0);
}

TEST(SplitGeometriesTest, AlmostStraight)
{
    EXPECT_TRUE(qnSplitGeometries::IsAlmostStraight(Line(Point(0, 0), Point(3, 4))));
    EXPECT_TRUE(qnSplitGeometries::IsAlmostStraight(Line(Point(1, 1), Point(1, 1))));
    // Sagitta 1e-5 on a chord of 2: length over chord is 1 + 3.3e-11.
    EXPECT_TRUE(qnSplitGeometries::IsAlmostStraight(Arc(Point(0, -50000), 50000.00001, 89.9977, 0.00458)));
    EXPECT_FALSE(qnSplitGeometries::IsAlmostStraight(Arc(Point(0, 0), 1.0, 0.0, 10.0)));
    EXPECT_FALSE(qnSplitGeometries::IsAlmostStraight(Arc(Point(0, 0), 1.0, 0.0, 360.0)));
}
} // namespace

TEST(SplitGeometriesTest, ToleranceBelowTheRoundingOfFarCoordinates)
{
    // At 1e6 a tolerance of 1e-12 is below one ulp; the geometry must still come back.
    for (double base : {0.0, 1e3, 1e6, 1e9})
    {
        const Pieces pieces = Split({L(base, base, base + 1, base), L(base + 0.5, base - 1, base + 0.5, base + 1)}, 1e-12);
        EXPECT_EQ(pieces.size(), 4u) << base;
    }
}
} // namespace split_geometries_tests
