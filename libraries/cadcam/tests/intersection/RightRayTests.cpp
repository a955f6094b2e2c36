#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnGeometryCopy.h>
#include <cadcam/qnIsInside.h>
#include <cadcam/qnRightRayIntersection.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <vector>

namespace
{
using namespace geometry_test;
using Geometry = cadcam::qn2dGeometry<double>;
using Shared = boost::shared_ptr<Geometry>;
using Auto = misc::qnAutoPointer<Geometry>;
using Inside = cadcam::qnIsInside<double>;

std::vector<Shared> Pieces(const cadcam::qn2dContour<double>& contour)
{
    std::vector<Shared> pieces;
    for (const auto& member : contour)
        pieces.push_back(cadcam::qnGeometryCopy::Copy<cadcam::qnGeometryCopy::SharedGeometry>(*member));
    return pieces;
}

cadcam::qn2dContour<double> UnitCircle(double start)
{
    cadcam::qn2dContour<double> circle;
    circle.AddGeometry(Auto(new cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, start, 360.0)));
    return circle;
}

struct Counts
{
    std::uint64_t crossings;
    std::uint64_t boundary;
};

Counts Count(const cadcam::qnTPoint2d<double>& p, const std::vector<Shared>& pieces, double tolerance)
{
    Counts counts{99, 99};
    Inside::CountRightRayIntersection(p, pieces, tolerance, counts.crossings, counts.boundary);
    return counts;
}

TEST(RightRayTest, SplitArcsAtExtremumPoints)
{
    EXPECT_EQ(cadcam::SplitContourAtExtremumPoints(UnitCircle(0)).size(), 4u);
    EXPECT_EQ(cadcam::SplitContourAtExtremumPoints(UnitCircle(45)).size(), 5u);

    const std::vector<cadcam::qn2dArc<double>> half =
        cadcam::SplitArcAtExtremumPoints(cadcam::qn2dArc<double>(P<double>(0, 0), 2.0, 0.0, 180.0), 1e-12);
    ASSERT_EQ(half.size(), 2u);
    EXPECT_EQ(half[0].GetEndPoint(), P<double>(0, 2));
    EXPECT_EQ(half[1].GetStartPoint(), P<double>(0, 2));
    EXPECT_EQ(half[1].GetEndPoint(), P<double>(-2, 0));

    // Clockwise pieces stay clockwise and come in travel order.
    const std::vector<cadcam::qn2dArc<double>> cw =
        cadcam::SplitArcAtExtremumPoints(cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 100.0, -200.0), 1e-12);
    ASSERT_EQ(cw.size(), 4u);
    EXPECT_LT(cw[0].GetSweepAngle(), 0.0);
    EXPECT_EQ(cw[0].GetEndPoint(), P<double>(0, 1));
    EXPECT_EQ(cw[1].GetEndPoint(), P<double>(1, 0));
    EXPECT_EQ(cw[2].GetEndPoint(), P<double>(0, -1));

    // Within the angular margin, or within the chord tolerance of an end: no split.
    EXPECT_EQ(cadcam::SplitArcAtExtremumPoints(
                  cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 90.0000000000001), 1e-12)
                  .size(),
              1u);
    EXPECT_EQ(cadcam::SplitArcAtExtremumPoints(cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 91.0), 0.1)
                  .size(),
              1u);
    EXPECT_EQ(cadcam::SplitArcAtExtremumPoints(cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 91.0), 0.01)
                  .size(),
              2u);
    EXPECT_EQ(
        cadcam::SplitArcAtExtremumPoints(cadcam::qn2dArc<float>(P<float>(0, 0), 1.0f, 10.0f, 300.0f), 1e-6f)
            .size(),
        4u);

    // Lines and points pass through; other kinds are not split.
    cadcam::qn2dContour<double> mixed;
    mixed.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    mixed.AddGeometry(Auto(new cadcam::qn2dPoint<double>(P<double>(1, 0))));
    EXPECT_EQ(cadcam::SplitContourAtExtremumPoints(mixed).size(), 2u);
    cadcam::qn2dContour<double> nested;
    nested.AddGeometry(Auto(new cadcam::qn2dContour<double>(mixed)));
    ExpectNotImplemented([&] { cadcam::SplitContourAtExtremumPoints(nested); });
}

TEST(RightRayTest, CountsOverTheUnitCircle)
{
    const std::vector<Shared> pieces = Pieces(cadcam::SplitContourAtExtremumPoints(UnitCircle(0)));
    struct Case
    {
        const char* name;
        double x;
        double y;
        std::uint64_t crossings;
        bool onBoundary;
        std::int32_t location;
    };
    const Case cases[] = {
        {"centre", 0, 0, 1, false, 1},
        {"outside right", 2, 0, 0, false, 0},
        {"on the rightmost point", 1, 0, 0, true, 2},
        {"top joint", 0, 1, 0, true, 2},
        {"left of the top joint", -2, 1, 2, false, 0},
        {"left of the bottom joint", -2, -1, 0, false, 0},
        {"inside, off the axes", 0.3, -0.6, 1, false, 1},
        {"left outside at mid height", -3, 0.5, 2, false, 0},
    };
    for (const Case& c : cases)
    {
        const Counts counts = Count(P<double>(c.x, c.y), pieces, 1e-9);
        EXPECT_EQ(counts.crossings, c.crossings) << c.name;
        EXPECT_EQ(counts.boundary != 0, c.onBoundary) << c.name;
        EXPECT_EQ(Inside::GetPointLocation(P<double>(c.x, c.y), pieces, 1e-9), c.location) << c.name;
    }
}

TEST(RightRayTest, LineWhollyToTheRightAndBadInput)
{
    const std::vector<Shared> diagonal = {
        boost::make_shared<cadcam::qn2dLine<double>>(P<double>(0, 0), P<double>(1, 1))};
    const Counts counts = Count(P<double>(-5, 0.5), diagonal, 1e-9);
    EXPECT_EQ(counts.crossings, 1u);
    EXPECT_EQ(counts.boundary, 0u);

    const std::vector<Shared> half = {
        boost::make_shared<cadcam::qn2dArc<double>>(P<double>(0, 0), 1.0, 0.0, 180.0)};
    ExpectRootMessage(
        [&] { Count(P<double>(0, 0.5), half, 1e-9); },
        L"cadcam::qnIsInside<double>::CountRightRayIntersection: Bad input geomteries. Extremum "
        L"points of every geometry must be in the endpoints.");
    cadcam::qn2dContour<double> halfContour;
    halfContour.AddGeometry(Auto(new cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 180.0)));
    halfContour.AddGeometry(MakeLine<double>(-1, 0, 1, 0));
    const std::vector<Shared> split = Pieces(cadcam::SplitContourAtExtremumPoints(halfContour));
    EXPECT_EQ(Inside::GetPointLocation(P<double>(0, 0.5), split, 1e-9), 1);
    EXPECT_EQ(Inside::GetPointLocation(P<double>(0, -0.5), split, 1e-9), 0);
    EXPECT_EQ(Inside::GetPointLocation(P<double>(0.5, 0), split, 1e-9), 2);
}

TEST(RightRayTest, TreeCountsMatchListCounts)
{
    // A rounded slot: two half circles joined by lines, split into monotone pieces.
    cadcam::qn2dContour<double> slot;
    slot.AddGeometry(MakeLine<double>(0, -1, 4, -1));
    slot.AddGeometry(Auto(new cadcam::qn2dArc<double>(P<double>(4, 0), 1.0, 270.0, 180.0)));
    slot.AddGeometry(MakeLine<double>(4, 1, 0, 1));
    slot.AddGeometry(Auto(new cadcam::qn2dArc<double>(P<double>(0, 0), 1.0, 90.0, 180.0)));
    const cadcam::qn2dContour<double> pieces = cadcam::SplitContourAtExtremumPoints(slot);
    const std::vector<Shared> shared = Pieces(pieces);
    std::vector<Auto> autos(pieces.begin(), pieces.end());
    const cadcam::qnBoundingBoxesTree<Geometry, boost::shared_ptr> sharedTree(shared);
    const cadcam::qnBoundingBoxesTree<Geometry, misc::qnAutoPointer> autoTree(autos);

    int insideCount = 0;
    for (double x = -1.5; x <= 5.5; x += 0.25)
        for (double y = -1.5; y <= 1.5; y += 0.25)
        {
            const cadcam::qnTPoint2d<double> p(x, y);
            const Counts listCounts = Count(p, shared, 1e-9);
            Counts treeCounts{7, 7};
            Inside::CountRightRayIntersection(p, sharedTree, 1e-9, treeCounts.crossings, treeCounts.boundary);
            // The tree prunes pieces left of the point, which the list counts as nothing either.
            EXPECT_EQ(treeCounts.crossings, listCounts.crossings) << x << ", " << y;
            EXPECT_EQ(treeCounts.boundary, listCounts.boundary) << x << ", " << y;
            const std::int32_t location = Inside::GetPointLocation(p, autoTree, 1e-9);
            EXPECT_EQ(location, Inside::GetPointLocation(p, shared, 1e-9)) << x << ", " << y;
            // The expected location from the slot's shape.
            const double dx = x < 0 ? x : (x > 4 ? x - 4 : 0.0);
            const double r2 = dx * dx + y * y;
            const std::int32_t expected = std::fabs(r2 - 1) < 1e-12 ? 2 : (r2 < 1 ? 1 : 0);
            EXPECT_EQ(location, expected) << x << ", " << y;
            insideCount += location == 1;
        }
    EXPECT_GT(insideCount, 20);
}
} // namespace
