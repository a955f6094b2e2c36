#include <testsupport/GeometryBuilders.h>

#include <cadcam/qn2dSelfIntersectionChecker.h>

#include <misc/qnConstants.h>

#include <cmath>
#include <random>
#include <vector>

namespace self_intersection_tests
{
namespace
{
using namespace geometry_test;
using cadcam::HasSelfIntersections;
using PolyLine = cadcam::qn2dPolyLine<double>;
using PolyChecker = cadcam::qn2dSelfIntersectionChecker<PolyLine>;
using ContourF = cadcam::qn2dContour<float>;
using AutoF = misc::qnAutoPointer<cadcam::qn2dGeometry<float>>;

const wchar_t* const kLengthMessage = L"cadcam::ValidateGeometriesLengths: qn2dSelfIntersectionChecker: "
                                      L"Unsupported contour or polyline. There are "
                                      L"too big and too small geometries together.";
const wchar_t* const kKindMessage =
    L"qn2dSelfIntersectionChecker: Unsupported contour. Only Arc and Line geometries are supported.";

// A closed star-shaped polygon: angles in order, radii varying, so it is simple.
PolyLine StarPolygon(std::size_t count, std::mt19937& random)
{
    std::uniform_real_distribution<double> radius(5.0, 10.0);
    PolyLine polygon;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double angle = 2 * misc::kPi * double(i) / double(count);
        const double r = radius(random);
        polygon.AddPoint(P<double>(r * std::cos(angle), r * std::sin(angle)));
    }
    polygon.Close();
    return polygon;
}

bool SweepAnswer(const PolyLine& polyLine)
{
    return PolyChecker(std::vector<PolyLine>{polyLine}).HasIntersectionsSweep();
}

bool PairwiseAnswer(const PolyLine& polyLine)
{
    return PolyChecker(std::vector<PolyLine>{polyLine}).HasIntersectionsPairwise();
}

TEST(SelfIntersectionTest, SmallPolyLines)
{
    EXPECT_FALSE(HasSelfIntersections(PolyLine()));
    EXPECT_FALSE(HasSelfIntersections(PolyLineOf({{1, 1}})));
    // Two points are never validated, even when they coincide.
    PolyLine twoSame;
    twoSame.AddPoint(P<double>(1, 1));
    twoSame.AddPoint(P<double>(1, 1));
    EXPECT_FALSE(HasSelfIntersections(twoSame));

    EXPECT_FALSE(HasSelfIntersections(PolyLineOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}})));
    EXPECT_TRUE(HasSelfIntersections(PolyLineOf({{0, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}})));
    EXPECT_FALSE(HasSelfIntersections(PolyLineOf({{0, 0}, {1, 0}, {1, 1}})));
    // Running straight back over the previous segment.
    EXPECT_TRUE(HasSelfIntersections(PolyLineOf({{0, 0}, {2, 0}, {1, 0}})));
    // A vertex touching an earlier segment.
    EXPECT_TRUE(HasSelfIntersections(PolyLineOf({{0, 0}, {4, 0}, {4, 2}, {2, 0}})));
}

TEST(SelfIntersectionTest, LengthValidation)
{
    // AddPoint drops duplicates, so the zero-length segment is made in place.
    PolyLine withZero = PolyLineOf({{0, 0}, {1, 0}, {1, 1}, {2, 1}});
    *(withZero.begin() + 2) = P<double>(1, 0);
    ExpectRootMessage([&] { HasSelfIntersections(withZero); }, kLengthMessage);

    const PolyLine spread = PolyLineOf({{0, 0}, {1, 0}, {1, 2e12}});
    ExpectRootMessage([&] { HasSelfIntersections(spread); }, kLengthMessage);
    const PolyLine limit = PolyLineOf({{0, 0}, {1, 0}, {1, 1e12}});
    ASSERT_EQ(cadcam::qn2dLine<double>(P<double>(1, 0), P<double>(1, 1e12)).GetLength(), 1e12);
    EXPECT_FALSE(HasSelfIntersections(limit));

    ContourF contour;
    contour.AddGeometry(MakeLine<float>(0, 0, 1e-6, 0));
    contour.AddGeometry(MakeLine<float>(1e-6, 0, 1e-6, 3e6));
    ExpectRootMessage([&] { HasSelfIntersections(contour); }, kLengthMessage);
}

TEST(SelfIntersectionTest, FloatContours)
{
    ContourF corner;
    corner.AddGeometry(MakeLine<float>(0, 0, 1, 0));
    corner.AddGeometry(MakeLine<float>(1, 0, 1, 1));
    EXPECT_FALSE(HasSelfIntersections(corner));

    // Members 0 and 2 touch at one point.
    ContourF touching;
    touching.AddGeometry(MakeLine<float>(0, 0, 2, 0));
    touching.AddGeometry(MakeLine<float>(2, 0, 2, 1));
    touching.AddGeometry(MakeLine<float>(2, 1, 1, 0));
    EXPECT_TRUE(HasSelfIntersections(touching));

    // A closed outline of a line and a half circle.
    ContourF dome;
    dome.AddGeometry(MakeLine<float>(-1, 0, 1, 0));
    dome.AddGeometry(AutoF(new cadcam::qn2dArc<float>(P<float>(0, 0), 1.0f, 0.0f, 180.0f)));
    ASSERT_TRUE(dome.IsClosed());
    EXPECT_FALSE(HasSelfIntersections(dome));

    // An arc folding back across the line before it.
    ContourF crossing;
    crossing.AddGeometry(MakeLine<float>(-2, 0, 2, 0));
    crossing.AddGeometry(AutoF(new cadcam::qn2dArc<float>(P<float>(1, 0), 1.0f, 0.0f, 270.0f)));
    EXPECT_TRUE(HasSelfIntersections(crossing));

    // Lengths are checked first, and a point has none.
    ContourF withPoint;
    withPoint.AddGeometry(MakeLine<float>(0, 0, 1, 0));
    withPoint.AddGeometry(AutoF(new cadcam::qn2dPoint<float>(P<float>(1, 0))));
    ExpectRootMessage([&] { HasSelfIntersections(withPoint); }, kLengthMessage);
    ContourF onlyPoint;
    onlyPoint.AddGeometry(AutoF(new cadcam::qn2dPoint<float>(P<float>(1, 0))));
    ExpectRootMessage([&] { HasSelfIntersections(onlyPoint); }, kKindMessage);
    ContourF nested;
    nested.AddGeometry(MakeLine<float>(0, 0, 1, 0));
    nested.AddGeometry(AutoF(new ContourF(corner)));
    ExpectRootMessage([&] { HasSelfIntersections(nested); }, kKindMessage);
}

TEST(SelfIntersectionTest, SeveralObjects)
{
    const PolyLine a = PolyLineOf({{0, 0}, {1, 0}, {1, 1}});
    const PolyLine b = PolyLineOf({{5, 0}, {6, 0}, {6, 1}});
    const PolyLine c = PolyLineOf({{0.5, -1}, {0.5, 2}, {3, 2}});
    EXPECT_FALSE(PolyChecker({a, b}).HasSelfIntersections());
    EXPECT_TRUE(PolyChecker({a, b, c}).HasSelfIntersections());
    EXPECT_EQ(PolyChecker({a, b, c}).GetGeometriesCount(), 6u);
}

TEST(SelfIntersectionTest, SweepAgreesWithPairwiseOnLargePolygons)
{
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round)
    {
        const std::size_t count = 55 + std::size_t(round) * 7;
        PolyLine polygon = StarPolygon(count, random);
        ASSERT_GE(PolyChecker(std::vector<PolyLine>{polygon}).GetGeometriesCount(),
                  PolyChecker::kSweepThreshold);
        EXPECT_FALSE(SweepAnswer(polygon)) << round;
        EXPECT_FALSE(PairwiseAnswer(polygon)) << round;
        EXPECT_FALSE(HasSelfIntersections(polygon)) << round;

        // Throw one vertex far out on the opposite side: its edges leave the outline across it.
        std::vector<cadcam::qnTPoint2d<double>> points = polygon.GetPoints();
        const std::size_t k = 1 + std::size_t(round) % (count - 2);
        points[k] = points[k] * -3.0;
        PolyLine crossed;
        for (const auto& p : points)
            crossed.AddPoint(p);
        EXPECT_TRUE(PairwiseAnswer(crossed)) << round;
        EXPECT_TRUE(SweepAnswer(crossed)) << round;
        EXPECT_TRUE(HasSelfIntersections(crossed)) << round;
    }
}

TEST(SelfIntersectionTest, SweepSpecialContacts)
{
    // A comb of 60 segments along x, open, without contacts.
    std::vector<std::pair<double, double>> teeth;
    for (int i = 0; i < 30; ++i)
    {
        teeth.emplace_back(2.0 * i, 0.0);
        teeth.emplace_back(2.0 * i + 1, 3.0);
    }
    PolyLine comb;
    for (const auto& p : teeth)
        comb.AddPoint(P<double>(p.first, p.second));
    ASSERT_GE(comb.size(), 56u);
    EXPECT_FALSE(SweepAnswer(comb));

    // Back over the previous piece: ..., A, B, A, ...
    PolyLine back = comb;
    back.AddPoint(P<double>(2.0 * 29, 0.0));
    EXPECT_TRUE(SweepAnswer(back));
    EXPECT_TRUE(PairwiseAnswer(back));

    // Around below the comb and up onto the interior of the first segment.
    PolyLine onSegment = comb;
    onSegment.AddPoint(P<double>(59, -2));
    onSegment.AddPoint(P<double>(0.5, -2));
    onSegment.AddPoint(P<double>(0.5, 1.5));
    EXPECT_TRUE(PairwiseAnswer(onSegment));
    EXPECT_TRUE(SweepAnswer(onSegment));

    // Three pieces meeting at one point: the path returns to an earlier vertex and leaves again.
    PolyLine threeAtOne = comb;
    threeAtOne.AddPoint(P<double>(60, -5));
    threeAtOne.AddPoint(P<double>(2.0 * 28, 0.0));
    EXPECT_TRUE(SweepAnswer(threeAtOne));
    EXPECT_TRUE(PairwiseAnswer(threeAtOne));

    // Vertical pieces are handled by the sweep too.
    PolyLine stairs;
    for (int i = 0; i < 30; ++i)
    {
        stairs.AddPoint(P<double>(i, i));
        stairs.AddPoint(P<double>(i, i + 1));
    }
    EXPECT_FALSE(SweepAnswer(stairs));
    stairs.AddPoint(P<double>(10, 5));
    EXPECT_TRUE(SweepAnswer(stairs));
}
} // namespace
} // namespace self_intersection_tests
