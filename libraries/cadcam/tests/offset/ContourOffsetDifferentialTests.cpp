// The contour offsetter and its pair passes against the reference kept in
// Oracles/: the same pieces in the same order, bit for bit, and the same
// errors, on stars, random star-shaped polygons and rings of lines and arcs,
// offset outwards and inwards.
#include "Oracles/ContourOffsetReference.h"

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContourOffsetter.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dOverlapSegmentsFinder.h>
#include <cadcam/qn2dTranslator.h>
#include <cadcam/qnBoxPruning.h>
#include <cadcam/qnContourOffset.h>
#include <cadcam/qnGeometryCopy.h>
#include <cadcam/qnGeometryEvaluator.h>
#include <cadcam/qnSplitGeometries.h>
#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace contour_offset_differential_tests
{
using namespace cadcam;

namespace
{
using Point = qnTPoint2d<double>;
using Contour = qn2dContour<double>;
using Shared = boost::shared_ptr<qn2dGeometry<double>>;
using Auto = misc::qnAutoPointer<qn2dGeometry<double>>;

Point Polar(const Point& centre, double radius, double degrees)
{
    const double a = degrees * misc::kPi / 180.0;
    return Point(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
}

Contour Polygon(const std::vector<Point>& points)
{
    Contour contour;
    for (std::size_t i = 0; i < points.size(); ++i)
        contour.AddGeometry(Auto(new qn2dLine<double>(points[i], points[(i + 1) % points.size()])));
    return contour;
}

// Spikes between two radii.
Contour Star(std::size_t spikes, double outer, double inner)
{
    std::vector<Point> points;
    for (std::size_t i = 0; i < 2 * spikes; ++i)
        points.push_back(
            Polar(Point(0.0, 0.0), i % 2 == 0 ? outer : inner, 180.0 * static_cast<double>(i) / spikes));
    return Polygon(points);
}

// A star-shaped polygon of random radii, counter-clockwise.
Contour RandomPolygon(std::mt19937& random, std::size_t count)
{
    std::uniform_real_distribution<double> radius(2.0, 6.0);
    std::vector<Point> points;
    for (std::size_t i = 0; i < count; ++i)
        points.push_back(Polar(Point(0.3, -0.2), radius(random), 360.0 * static_cast<double>(i) / count));
    return Polygon(points);
}

// Half-disc bumps of random radii around a circle, joined by lines.
Contour Bumps(std::mt19937& random, std::size_t count)
{
    std::uniform_real_distribution<double> size(0.3, 0.9);
    std::vector<qn2dArc<double>> arcs;
    for (std::size_t k = 0; k < count; ++k)
    {
        const double a = 360.0 * static_cast<double>(k) / count;
        const double r = std::min(size(random), 0.45 * 2.0 * misc::kPi * 8.0 / count);
        arcs.emplace_back(Polar(Point(0.0, 0.0), 8.0, a), r, a < 90.0 ? a + 270.0 : a - 90.0, 180.0);
    }
    Contour contour;
    for (std::size_t k = 0; k < count; ++k)
    {
        contour.AddGeometry(Auto(new qn2dArc<double>(arcs[k])));
        contour.AddGeometry(
            Auto(new qn2dLine<double>(arcs[k].GetEndPoint(), arcs[(k + 1) % count].GetStartPoint())));
    }
    return contour;
}

void ExpectSameGeometry(const qn2dGeometry<double>& expected, const qn2dGeometry<double>& actual)
{
    const auto* expectedArc = dynamic_cast<const qn2dArc<double>*>(&expected);
    const auto* actualArc = dynamic_cast<const qn2dArc<double>*>(&actual);
    ASSERT_EQ(expectedArc == nullptr, actualArc == nullptr);
    EXPECT_EQ(expected.GetStartPoint().x, actual.GetStartPoint().x);
    EXPECT_EQ(expected.GetStartPoint().y, actual.GetStartPoint().y);
    EXPECT_EQ(expected.GetEndPoint().x, actual.GetEndPoint().x);
    EXPECT_EQ(expected.GetEndPoint().y, actual.GetEndPoint().y);
    if (expectedArc == nullptr)
        return;
    EXPECT_EQ(expectedArc->GetCenter().x, actualArc->GetCenter().x);
    EXPECT_EQ(expectedArc->GetCenter().y, actualArc->GetCenter().y);
    EXPECT_EQ(expectedArc->GetRadius(), actualArc->GetRadius());
    EXPECT_EQ(expectedArc->GetStartAngle(), actualArc->GetStartAngle());
    EXPECT_EQ(expectedArc->GetSweepAngle(), actualArc->GetSweepAngle());
}

std::wstring ErrorOf(const std::function<void()>& run)
{
    try
    {
        run();
    }
    catch (const misc::qnException& e)
    {
        return L"qnException " + std::to_wstring(e.GetCode()) + L": " + std::wstring(e.GetFullMessage());
    }
    catch (const std::exception& e)
    {
        const std::string what = e.what();
        return L"exception: " + std::wstring(what.begin(), what.end());
    }
    return {};
}

void ExpectSameContour(const Contour& expected, const Contour& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    auto e = expected.begin();
    auto a = actual.begin();
    for (std::size_t k = 0; e != expected.end(); ++e, ++a, ++k)
    {
        SCOPED_TRACE("piece " + std::to_string(k));
        ExpectSameGeometry(**e, **a);
    }
}

void ExpectSameOffset(const std::vector<Contour>& input, double d)
{
    std::vector<Contour> expected;
    std::vector<Contour> actual;
    const std::wstring expectedError = ErrorOf([&] { expected = offset_reference::Offset(input, d); });
    const std::wstring actualError = ErrorOf([&] { actual = qn2dContourOffsetter::Offset(input, d); });
    ASSERT_EQ(expectedError, actualError);
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t c = 0; c < expected.size(); ++c)
    {
        SCOPED_TRACE("contour " + std::to_string(c));
        ExpectSameContour(expected[c], actual[c]);
    }
}

std::vector<Shared> Members(const Contour& contour)
{
    std::vector<Shared> geometries;
    for (const auto& member : contour)
        geometries.push_back(qnGeometryCopy::Copy<Shared>(*member));
    return geometries;
}
// The pair pass's records on every geometry, bit for bit as the reference's.
void ExpectSamePairRecords(const std::vector<Shared>& geometries, double inflation, bool skipShortQueries)
{
    std::vector<qnSplitGeometries::ParameterPoints> expected(geometries.size());
    std::vector<qnSplitGeometries::ParameterPoints> actual(geometries.size());
    offset_reference::IntersectAllPairs(geometries, expected, inflation, skipShortQueries);
    qnSplitGeometries::IntersectAllPairs(geometries, actual, inflation, skipShortQueries);
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_EQ(expected[i].size(), actual[i].size()) << i;
        for (std::size_t k = 0; k < expected[i].size(); ++k)
        {
            EXPECT_EQ(expected[i][k].first, actual[i][k].first);
            EXPECT_EQ(expected[i][k].second.x, actual[i][k].second.x);
            EXPECT_EQ(expected[i][k].second.y, actual[i][k].second.y);
        }
    }
}
} // namespace

TEST(ContourOffsetDifferential, StarsMatchTheReference)
{
    const struct
    {
        std::size_t spikes;
        double outer;
        double inner;
    } stars[] = {{5, 3.0, 1.0}, {12, 4.0, 3.0}, {60, 10.0, 9.0}, {250, 10.0, 9.0}};
    for (const auto& star : stars)
        for (const double d : {0.5, -0.2, 0.05, -0.6, 2.0})
        {
            SCOPED_TRACE(std::to_string(star.spikes) + " spikes, d " + std::to_string(d));
            ExpectSameOffset({Star(star.spikes, star.outer, star.inner)}, d);
        }
}

TEST(ContourOffsetDifferential, RandomPolygonsMatchTheReference)
{
    std::mt19937 random(65);
    for (int round = 0; round < 24; ++round)
    {
        const std::size_t count = 5 + static_cast<std::size_t>(round) * 7;
        const Contour polygon = RandomPolygon(random, count);
        for (const double d : {0.4, -0.3, 1.5, -1.1})
        {
            SCOPED_TRACE("round " + std::to_string(round) + ", d " + std::to_string(d));
            ExpectSameOffset({polygon}, d);
        }
    }
}

TEST(ContourOffsetDifferential, LinesAndArcsMatchTheReference)
{
    std::mt19937 random(6565);
    for (int round = 0; round < 16; ++round)
    {
        const Contour bumps = Bumps(random, 6 + static_cast<std::size_t>(round) * 3);
        for (const double d : {0.5, -0.2, 0.9, -0.45})
        {
            SCOPED_TRACE("round " + std::to_string(round) + ", d " + std::to_string(d));
            ExpectSameOffset({bumps}, d);
        }
    }
}

TEST(ContourOffsetDifferential, NestedContoursMatchTheReference)
{
    std::mt19937 random(7);
    const Contour outer = RandomPolygon(random, 40);
    Contour inner = Star(8, 1.2, 0.6);
    inner.Reverse();
    for (const double d : {0.3, -0.3, 0.8})
    {
        SCOPED_TRACE("d " + std::to_string(d));
        ExpectSameOffset({outer, inner}, d);
    }
}

TEST(ContourOffsetDifferential, CoincidingOffsetsMatchTheReference)
{
    // Facing sides exactly 2d apart: their offsets run on top of each other and are cut away.
    const Contour left = Polygon({Point(0.0, 0.0), Point(1.0, 0.0), Point(1.0, 1.0), Point(0.0, 1.0)});
    const Contour right = Polygon({Point(2.0, 0.25), Point(3.0, 0.25), Point(3.0, 1.25), Point(2.0, 1.25)});
    const Contour below = Polygon({Point(0.0, -2.0), Point(3.0, -2.0), Point(3.0, -1.0), Point(0.0, -1.0)});
    for (const double d : {0.5, 0.25})
    {
        SCOPED_TRACE("d " + std::to_string(d));
        ExpectSameOffset({left, right, below}, d);
    }
}

// Strips and comb teeth about as wide as twice the distance: the offsets of one
// side run beside, onto and across the other side and its offsets.
TEST(ContourOffsetDifferential, ThinShapesMatchTheReference)
{
    std::vector<std::pair<std::string, Contour>> shapes;
    for (const double w : {0.1, 0.39, 0.4, 0.41, 0.8})
        shapes.emplace_back("strip " + std::to_string(w),
                            Polygon({Point(0.0, 0.0), Point(3.0, 0.0), Point(3.0, w), Point(0.0, w)}));
    std::vector<Point> comb{Point(0.0, 0.0), Point(4.0, 0.0)};
    for (int k = 0; k < 5; ++k)
    {
        const double x = 4.0 - 0.8 * k;
        comb.insert(comb.end(), {Point(x, 2.0), Point(x - 0.4, 2.0), Point(x - 0.4, 0.5), Point(x - 0.8, 0.5)});
    }
    comb.back() = Point(0.0, 2.0);
    shapes.emplace_back("comb", Polygon(comb));
    std::mt19937 random(404);
    shapes.emplace_back("bumps", Bumps(random, 40));
    for (const auto& shape : shapes)
        for (const double d : {0.2, -0.2, 0.05, -0.05, 0.4, -0.4, 0.21, -0.195})
        {
            SCOPED_TRACE(shape.first + ", d " + std::to_string(d));
            ExpectSameOffset({shape.second}, d);
        }
}

// Stretches kept in both directions: a side two squares share, a contour given twice
// and a contour with its reversal.
TEST(ContourOffsetDifferential, SharedStretchesMatchTheReference)
{
    const Contour square = Polygon({Point(0.0, 0.0), Point(1.0, 0.0), Point(1.0, 1.0), Point(0.0, 1.0)});
    const Contour beside = Polygon({Point(1.0, 0.0), Point(2.0, 0.0), Point(2.0, 1.0), Point(1.0, 1.0)});
    const Contour shifted = Polygon({Point(1.0, 0.5), Point(2.0, 0.5), Point(2.0, 1.5), Point(1.0, 1.5)});
    const Contour reversed = Polygon({Point(0.0, 1.0), Point(1.0, 1.0), Point(1.0, 0.0), Point(0.0, 0.0)});
    const std::pair<const char*, std::vector<Contour>> inputs[] = {{"side shared", {square, beside}},
                                                                   {"half a side shared", {square, shifted}},
                                                                   {"given twice", {square, square}},
                                                                   {"with its reversal", {square, reversed}}};
    for (const auto& input : inputs)
        for (const double d : {0.2, -0.2, 0.6, -0.45})
        {
            SCOPED_TRACE(std::string(input.first) + ", d " + std::to_string(d));
            ExpectSameOffset(input.second, d);
        }
}

TEST(ContourOffsetDifferential, ErrorsMatchTheReference)
{
    Contour open;
    open.AddGeometry(Auto(new qn2dLine<double>(Point(0.0, 0.0), Point(1.0, 0.0))));
    open.AddGeometry(Auto(new qn2dLine<double>(Point(1.0, 0.0), Point(1.0, 1.0))));
    ExpectSameOffset({open}, 0.5);
    // Coordinates that are not finite or near the largest double, and distances
    // so large that the offsets of a unit square cover each other.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double big = std::numeric_limits<double>::max();
    for (const Point corner :
         {Point(1.0, 1.0), Point(inf, 1.0), Point(nan, 1.0), Point(big, 1.0), Point(big, big)})
        for (const double d : {0.5, -0.5, 1e150, 1e300, 0.25 * big, big, -big, inf, nan})
        {
            SCOPED_TRACE("corner " + std::to_string(corner.x) + ", d " + std::to_string(d));
            ExpectSameOffset({Polygon({Point(0.0, 0.0), Point(1.0, 0.0), corner, Point(0.0, 1.0)})}, d);
        }
}

TEST(ContourOffsetDifferential, PairPassesMatchTheReference)
{
    std::mt19937 random(99);
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        const Contour contour = round % 2 == 0
                                    ? RandomPolygon(random, 30 + 10 * static_cast<std::size_t>(round))
                                    : Bumps(random, 8 + static_cast<std::size_t>(round));
        // The offsets of one contour at two distances: crossings, touches and near touches.
        std::vector<Shared> geometries = Members(contour);
        for (const double d : {0.35, -0.25})
        {
            const std::vector<Contour> offset = offset_reference::Offset({contour}, d);
            for (const Contour& c : offset)
                for (const Shared& g : Members(c))
                    geometries.push_back(g);
        }
        for (const double inflation : {0.0, 1e-9, 0.05})
            ExpectSamePairRecords(geometries, inflation, true);
        const double tolerance = 1e-9;
        EXPECT_EQ(offset_reference::FindOverlaps(geometries, tolerance),
                  qn2dOverlapSegmentsFinder::Find(geometries, tolerance));
        std::vector<qnTPoint2d<double>> expectedPoints;
        std::vector<qnTPoint2d<double>> actualPoints;
        const std::vector<Shared> expectedPieces = offset_reference::Split(geometries, 1e-9, expectedPoints);
        const std::vector<Shared> actualPieces = qnSplitGeometries::Split(geometries, 1e-9, actualPoints);
        ASSERT_EQ(expectedPieces.size(), actualPieces.size());
        for (std::size_t k = 0; k < expectedPieces.size(); ++k)
            ExpectSameGeometry(*expectedPieces[k], *actualPieces[k]);
        ASSERT_EQ(expectedPoints.size(), actualPoints.size());
        for (std::size_t k = 0; k < expectedPoints.size(); ++k)
            EXPECT_TRUE(expectedPoints[k] == actualPoints[k]) << k;
    }
}

TEST(ContourOffsetDifferential, PairSearchMatchesTheGrid)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 20; ++round)
    {
        std::vector<qn2dBoundingBox<double>> boxes;
        const int count = 1 + round * 13;
        for (int k = 0; k < count; ++k)
        {
            // On a coarse lattice, so that sides coincide; some boxes long and thin, some points.
            const double x = std::floor(20.0 * unit(random)) * 0.5;
            const double y = std::floor(20.0 * unit(random)) * 0.5;
            const double w = k % 7 == 0 ? 6.0 : std::floor(3.0 * unit(random)) * 0.5;
            const double h = k % 5 == 0 ? 0.0 : std::floor(3.0 * unit(random)) * 0.5;
            boxes.emplace_back(Point(x, y), Point(x + w, y + h));
        }
        for (const double inflation : {0.0, 0.25, 1e-12})
        {
            std::vector<std::pair<std::size_t, std::size_t>> expected;
            std::vector<std::pair<std::size_t, std::size_t>> actual;
            offset_reference::ForEachOverlappingPairGrid(
                boxes, inflation, [&](std::size_t i, std::size_t j) { expected.emplace_back(i, j); });
            ForEachOverlappingPair(boxes, inflation,
                                   [&](std::size_t i, std::size_t j) { actual.emplace_back(i, j); });
            EXPECT_EQ(expected, actual) << "round " << round << ", inflation " << inflation;
            // The pairs without inflation, taken from the search with it.
            qnOverlappingPairs wide;
            wide.Find(boxes, inflation);
            qnOverlappingPairs narrow;
            narrow.SelectTouching(wide, boxes, boxes.size() / 2);
            std::vector<qn2dBoundingBox<double>> half(boxes.begin(), boxes.begin() + boxes.size() / 2);
            std::vector<std::pair<std::size_t, std::size_t>> halfExpected;
            std::vector<std::pair<std::size_t, std::size_t>> halfActual;
            offset_reference::ForEachOverlappingPairGrid(
                half, 0.0, [&](std::size_t i, std::size_t j) { halfExpected.emplace_back(i, j); });
            narrow.ForEach([&](std::size_t i, std::size_t j) { halfActual.emplace_back(i, j); });
            EXPECT_EQ(halfExpected, halfActual) << "round " << round << ", inflation " << inflation;
            // Boxes shrunk inside their own and a smaller inflation, taken from the wider search.
            std::vector<qn2dBoundingBox<double>> shrunk = boxes;
            for (std::size_t k = 0; k < shrunk.size(); k += 3)
                shrunk[k].max.x = shrunk[k].min.x + 0.5 * (shrunk[k].max.x - shrunk[k].min.x);
            std::vector<std::pair<std::size_t, std::size_t>> shrunkExpected;
            std::vector<std::pair<std::size_t, std::size_t>> shrunkActual;
            offset_reference::ForEachOverlappingPairGrid(shrunk, inflation / 2.0,
                                                         [&](std::size_t i, std::size_t j)
                                                         { shrunkExpected.emplace_back(i, j); });
            narrow.SelectOverlapping(wide, shrunk, shrunk.size(), inflation / 2.0);
            narrow.ForEach([&](std::size_t i, std::size_t j) { shrunkActual.emplace_back(i, j); });
            EXPECT_EQ(shrunkExpected, shrunkActual) << "round " << round << ", inflation " << inflation;
        }
    }
}

TEST(ContourOffsetDifferential, CutAwayOverlapsMatchTheReference)
{
    // Offsets that run on top of each other and are cut away, so that the pieces
    // after the overlap pass are no longer those the first pair search saw:
    // pieces cut in two, pieces dropped whole, indices shifted.
    const Contour square = Polygon({Point(0.0, 0.0), Point(1.0, 0.0), Point(1.0, 1.0), Point(0.0, 1.0)});
    // A shorter side 2d across: the square's offset side loses its middle.
    const Contour narrow = Polygon({Point(2.0, 0.25), Point(3.0, 0.25), Point(3.0, 0.75), Point(2.0, 0.75)});
    // Sides of a row of boxes 2d apart, each shifted up.
    const Contour row1 = Polygon({Point(2.0, 0.5), Point(3.0, 0.5), Point(3.0, 1.5), Point(2.0, 1.5)});
    const Contour row2 = Polygon({Point(4.0, -0.5), Point(5.0, -0.5), Point(5.0, 0.5), Point(4.0, 0.5)});
    // Two squares sharing part of a side.
    const Contour touching = Polygon({Point(1.0, 0.5), Point(2.0, 0.5), Point(2.0, 1.5), Point(1.0, 1.5)});
    // A spike out and back along itself, and a slot of no width cut into a box.
    const Contour spike = Polygon({Point(0.0, 0.0), Point(4.0, 0.0), Point(4.0, 1.0), Point(2.0, 1.0),
                                   Point(2.0, 3.0), Point(2.0, 1.0), Point(0.0, 1.0)});
    const Contour slot = Polygon({Point(0.0, 0.0), Point(4.0, 0.0), Point(4.0, 3.0), Point(2.0, 3.0),
                                  Point(2.0, 1.0), Point(2.0, 3.0), Point(0.0, 3.0)});
    // Arms of one contour touching along a stretch.
    const Contour arms = Polygon({Point(0.0, 0.0), Point(3.0, 0.0), Point(3.0, 1.0), Point(1.0, 1.0),
                                  Point(1.0, 2.0), Point(3.0, 2.0), Point(3.0, 3.0), Point(0.0, 3.0),
                                  Point(0.0, 2.0), Point(2.0, 2.0), Point(2.0, 1.0), Point(0.0, 1.0)});
    // A bar over a row of teeth 2d below it: its offset side is cut in many places.
    std::vector<Contour> comb{
        Polygon({Point(0.0, 0.0), Point(10.0, 0.0), Point(10.0, 1.0), Point(0.0, 1.0)})};
    for (int k = 0; k < 5; ++k)
    {
        const double x = 0.5 + 2.0 * k;
        comb.push_back(Polygon({Point(x, -2.0), Point(x + 1.0, -2.0), Point(x + 1.0, -1.0), Point(x, -1.0)}));
    }
    const struct
    {
        const char* name;
        std::vector<Contour> input;
        std::vector<double> distances;
    } cases[] = {
        {"narrow", {square, narrow}, {0.5}},    {"comb", comb, {0.5}},
        {"row", {square, row1, row2}, {0.5}},   {"touching", {square, touching}, {0.1, 0.3, -0.1}},
        {"spike", {spike}, {0.25, -0.25, 0.5}}, {"slot", {slot}, {0.25, -0.25}},
        {"arms", {arms}, {0.25, -0.25, 0.5}},
    };
    for (const auto& c : cases)
        for (const double d : c.distances)
        {
            SCOPED_TRACE(std::string(c.name) + ", d " + std::to_string(d));
            ExpectSameOffset(c.input, d);
        }
}

// The distance test of the piece selection against the graph's tree functor,
// at points along every offset curve and just inside and outside the reach of
// its generating piece, for edge offsets and junction arcs alike.
TEST(ContourOffsetDifferential, DistanceTestMatchesTheTreeFunctor)
{
    std::mt19937 random(5206);
    for (int round = 0; round < 8; ++round)
    {
        const Contour contour = round % 2 == 0
                                    ? RandomPolygon(random, 20 + 9 * static_cast<std::size_t>(round))
                                    : Bumps(random, 6 + static_cast<std::size_t>(round));
        for (const double d : {0.4, -0.3, 1.2})
        {
            SCOPED_TRACE("round " + std::to_string(round) + ", d " + std::to_string(d));
            const double scale = GetMaxContourScale({contour});
            const double eps = (scale + std::fabs(d)) * misc::kDoubleEpsilon;
            const double tol = 4.0 * std::sqrt((std::fabs(d) + eps) * eps);
            qn2dContourOffsetter::Graph graph;
            qn2dContourOffsetter::MakeContourGraph(graph, {contour}, tol, false);
            std::vector<OffsetGeometry> offsets;
            graph.GetOffsetEdges(offsets, offsets, d);
            std::vector<OffsetGeometry> single;
            graph.GetOffsetJunctionArcs(offsets, single, d, 15.0 * tol);
            std::size_t tooClose = 0;
            std::size_t checked = 0;
            // A hint carried from query to query, as the piece selection carries it.
            std::size_t hint = qn2dContourOffsetter::Graph::kNoPiece;
            for (const OffsetGeometry& record : offsets)
                for (const double t : {0.0, 0.1, 0.5, 0.77, 1.0})
                {
                    const Point p = qnGeometryEvaluator::GetPointFromParameter(*record.geometry, t);
                    for (const double reach : {std::fabs(d), std::fabs(d) * (1.0 - 1e-15), std::fabs(d) * 0.5,
                                               std::fabs(d) * (1.0 + 1e-14)})
                    {
                        const bool expected = offset_reference::IsPointTooClose(graph, record, p, reach);
                        ASSERT_EQ(expected, graph.IsPointTooClose(record, p, reach))
                            << "t " << t << " reach " << reach;
                        ASSERT_EQ(expected, graph.IsPointTooClose(record, p, reach, hint))
                            << "t " << t << " reach " << reach << " with a hint";
                        tooClose += expected ? 1 : 0;
                        ++checked;
                    }
                }
            // Both answers occur.
            EXPECT_GT(tooClose, 0u);
            EXPECT_LT(tooClose, checked);
        }
    }
}

// Query boxes reaching to and beyond the value that marks the tree's empty boxes, which pad its
// leaves past the last piece: the walk tests those boxes as the tree's own traversal does.
TEST(ContourOffsetDifferential, DistanceTestOfHugeQueriesMatchesTheTreeFunctor)
{
    std::mt19937 random(1308);
    const double empty = qn2dBoundingBox<double>::kEmpty;
    const double inf = std::numeric_limits<double>::infinity();
    for (const std::size_t count : {3u, 5u, 7u, 9u})
    {
        qn2dContourOffsetter::Graph graph;
        qn2dContourOffsetter::MakeContourGraph(graph, {RandomPolygon(random, count)}, 1e-9, false);
        std::vector<OffsetGeometry> offsets;
        graph.GetOffsetEdges(offsets, offsets, 0.3);
        std::vector<OffsetGeometry> single;
        graph.GetOffsetJunctionArcs(offsets, single, 0.3, 1e-8);
        for (const OffsetGeometry& record : offsets)
            for (const Point p :
                 {Point(0.5, 0.5), Point(1e300, 0.0), Point(-1e300, 5.0), Point(0.0, -0.99 * empty)})
                for (const double reach : {0.3, 0.99 * empty, empty, 1.7e308, inf})
                {
                    SCOPED_TRACE(std::to_string(count) + " pieces, point " + std::to_string(p.x) + " " +
                                 std::to_string(p.y) + ", reach " + std::to_string(reach));
                    const bool expected = offset_reference::IsPointTooClose(graph, record, p, reach);
                    EXPECT_EQ(expected, graph.IsPointTooClose(record, p, reach));
                }
    }
}

// With a piece box that is not finite the tries are left out and the walk
// alone answers: the piece a hint names must still be asked, query after query.
TEST(ContourOffsetDifferential, DistanceTestWithBoxesNotFiniteAsksTheHintedPiece)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    qn2dContourOffsetter::Graph graph;
    graph.SetGeometries({Shared(new qn2dLine<double>(Point(0.0, 0.0), Point(1.0, 0.0))),
                         Shared(new qn2dLine<double>(Point(nan, nan), Point(100.0, 100.0))),
                         Shared(new qn2dLine<double>(Point(0.0, 1.0), Point(0.0, 0.0)))});
    OffsetGeometry record;
    record.geometry.reset(new qn2dLine<double>(Point(0.2, 0.05), Point(0.8, 0.05)));
    std::size_t hint = qn2dContourOffsetter::Graph::kNoPiece;
    for (const Point p : {Point(0.5, 0.05), Point(0.5, 0.05), Point(0.3, 0.04), Point(0.5, 0.5), Point(0.5, 0.05)})
        for (const double reach : {0.1, 0.01})
        {
            SCOPED_TRACE("point " + std::to_string(p.x) + " " + std::to_string(p.y) + ", reach " +
                         std::to_string(reach));
            const bool expected = offset_reference::IsPointTooClose(graph, record, p, reach);
            EXPECT_EQ(expected, graph.IsPointTooClose(record, p, reach));
            EXPECT_EQ(expected, graph.IsPointTooClose(record, p, reach, hint));
        }
}

namespace
{
// The generating piece of every edge offset is the one the graph's twin index
// finds for the edge turned to run along ascending x, the records in the order
// of the vertices and their out edges, each side of a stretch kept once.
void ExpectGeneratingPiecesOfTheTwinIndex(const qn2dContourOffsetter::Graph& graph, double d)
{
    using Graph = qn2dContourOffsetter::Graph;
    std::vector<OffsetGeometry> offsets;
    graph.GetOffsetEdges(offsets, offsets, d);
    Graph::GeometryIndex index;
    for (const Shared& piece : graph.GetUniqueGeometries())
        index.Insert(piece);
    std::vector<std::int64_t> expected;
    for (std::uint64_t v = 0; v < graph.GetVertices().size(); ++v)
        for (const std::uint64_t e : graph.GetOutEdges()[v])
        {
            const Graph::GraphEdge& edge = graph.GetEdges()[e];
            const Shared normalised = qnGeometryCopy::Copy<Shared>(*edge.geometry);
            const Point s = normalised->GetStartPoint();
            const Point t = normalised->GetEndPoint();
            if (s.x > t.x || (s.x == t.x && s.y > t.y))
                normalised->Reverse();
            const std::int64_t generating = index.Find(*normalised);
            ASSERT_GE(generating, 0);
            if (edge.Offset(d))
                expected.push_back(generating);
            const Shared reversed = qnGeometryCopy::Copy<Shared>(*edge.geometry);
            reversed->Reverse();
            if (!graph.HasEdge(edge.to, v, *reversed) && edge.Offset(-d))
                expected.push_back(generating);
        }
    ASSERT_EQ(offsets.size(), expected.size());
    for (std::size_t k = 0; k < offsets.size(); ++k)
        EXPECT_EQ(offsets[k].generatingIndex, expected[k]) << "record " << k;
}

// Lines and arcs with exact and reversed copies, copies moved along x by less and
// more than the twin index's reach, one exactly at it, pieces sharing their start
// abscissa, short pieces, and in some rounds one with a NaN start.
std::vector<Shared> TwinLadenPieces(std::mt19937& random, int round)
{
    // Up to 30 from the origin a twin may lie farther than the index's reach along x.
    std::uniform_real_distribution<double> coordinate(-30.0, 30.0);
    std::uniform_int_distribution<int> pick(0, 7);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto shifted = [](const qn2dGeometry<double>& piece, double dx) -> Shared
    {
        const Point by(dx, 0.0);
        if (const auto* arc = dynamic_cast<const qn2dArc<double>*>(&piece))
            return Shared(new qn2dArc<double>(arc->GetCenter() + by, arc->GetRadius(), arc->GetStartAngle(),
                                              arc->GetSweepAngle()));
        return Shared(new qn2dLine<double>(piece.GetStartPoint() + by, piece.GetEndPoint() + by));
    };
    std::vector<Shared> pieces;
    for (int k = 0; k < 40; ++k)
    {
        const Point a(coordinate(random), coordinate(random));
        const Point b(coordinate(random), coordinate(random));
        Shared piece;
        if (pieces.empty() || pick(random) < 3)
            piece = k % 3 == 0 ? Shared(new qn2dArc<double>(Point(a.x, a.y), 0.5 + std::fabs(b.x),
                                                            (b.y + 30.0) * 5.0, k % 2 == 0 ? 120.0 : -75.0))
                               : Shared(new qn2dLine<double>(a, b));
        else
        {
            piece = qnGeometryCopy::Copy<Shared>(*pieces[static_cast<std::size_t>(k) % pieces.size()]);
            switch (pick(random))
            {
            case 0:
            case 1:
                piece->Reverse();
                break;
            case 2:
                piece = shifted(*piece, -4e-13);
                break;
            case 3:
                piece = shifted(*piece, -3e-12);
                break;
            case 6:
                piece = shifted(*piece, 4e-13);
                break;
            case 4:
                // Same start abscissa, another end.
                piece = Shared(new qn2dLine<double>(piece->GetStartPoint(), b));
                break;
            case 5:
                piece = Shared(new qn2dLine<double>(a, a + Point(1e-13, 0.0)));
                break;
            default:
                break;
            }
        }
        pieces.push_back(piece);
    }
    // A twin exactly at the reach below a kept piece.
    const double below = 20.0 - 1e-12;
    EXPECT_EQ(below + 1e-12, 20.0);
    pieces.push_back(Shared(new qn2dLine<double>(Point(20.0, 1.0), Point(25.0, 3.0))));
    pieces.push_back(Shared(new qn2dLine<double>(Point(below, 1.0), Point(25.0, 3.0))));
    if (round % 6 == 5)
        pieces.push_back(Shared(new qn2dLine<double>(Point(nan, 0.0), Point(1.0, 1.0))));
    return pieces;
}
} // namespace

// The generating pieces of the offsets of contour graphs against the twin index.
TEST(ContourOffsetDifferential, GeneratingPiecesMatchTheTwinIndex)
{
    using Graph = qn2dContourOffsetter::Graph;
    std::mt19937 random(6502);
    for (int round = 0; round < 8; ++round)
    {
        std::vector<Contour> input{round % 2 == 0 ? RandomPolygon(random, 15 + 7 * static_cast<std::size_t>(round))
                                                  : Bumps(random, 5 + static_cast<std::size_t>(round))};
        // In some rounds a square hole as well.
        if (round % 4 == 1)
            input.push_back(Polygon({Point(0.5, 0.5), Point(0.5, 1.5), Point(1.5, 1.5), Point(1.5, 0.5)}));
        for (const double d : {0.4, -0.3})
        {
            SCOPED_TRACE("round " + std::to_string(round) + ", d " + std::to_string(d));
            const double scale = GetMaxContourScale(input);
            const double eps = (scale + std::fabs(d)) * misc::kDoubleEpsilon;
            const double tol = 4.0 * std::sqrt((std::fabs(d) + eps) * eps);
            Graph graph;
            qn2dContourOffsetter::MakeContourGraph(graph, input, tol, false);
            ExpectGeneratingPiecesOfTheTwinIndex(graph, d);
        }
    }
}

// The graph's distinct pieces are those the twin index keeps, piece by piece in
// the order given and turned to run along ascending x: on lists of lines and
// arcs with exact and reversed copies, copies moved along x by less and more
// than the index's reach, one exactly at it, pieces sharing their start
// abscissa, short pieces, and with a NaN start, which keeps the index itself.
TEST(ContourOffsetDifferential, DistinctPiecesMatchTheTwinIndex)
{
    using Graph = qn2dContourOffsetter::Graph;
    std::mt19937 random(1865);
    for (int round = 0; round < 24; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<Shared> pieces = TwinLadenPieces(random, round);
        Graph::GeometryIndex index;
        for (const Shared& piece : pieces)
        {
            if (std::fabs(piece->GetLength()) <= 1e-12)
                continue;
            const Shared turned = qnGeometryCopy::Copy<Shared>(*piece);
            const Point s = turned->GetStartPoint();
            const Point e = turned->GetEndPoint();
            if (s.x > e.x || (s.x == e.x && s.y > e.y))
                turned->Reverse();
            if (index.Find(*turned) < 0)
                index.Insert(turned);
        }
        const std::vector<Shared> expected = index.ToVector();
        Graph graph;
        graph.SetGeometries(pieces);
        ASSERT_EQ(graph.GetUniqueGeometries().size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k)
        {
            const qn2dGeometry<double>& actual = *graph.GetUniqueGeometries()[k];
            // The NaN piece is told by its start alone.
            if (std::isnan(expected[k]->GetStartPoint().x))
                EXPECT_TRUE(std::isnan(actual.GetStartPoint().x)) << "piece " << k;
            else
                ExpectSameGeometry(*expected[k], actual);
        }
    }
}

// The generating pieces of a graph of twin-laden pieces, each given to the graph as
// an edge in the order given, against the twin index: those of the pieces the
// sorting kept and of their copies left out, exact, reversed and moved.
TEST(ContourOffsetDifferential, GeneratingPiecesOfTwinsMatchTheTwinIndex)
{
    using Graph = qn2dContourOffsetter::Graph;
    std::mt19937 random(4711);
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        // Without the NaN piece, which has no vertex, and the short ones, which the
        // sorting leaves out and which generate nothing.
        std::vector<Shared> pieces;
        for (const Shared& piece : TwinLadenPieces(random, round % 6 == 5 ? 0 : round))
            if (std::fabs(piece->GetLength()) > 1e-12)
                pieces.push_back(piece);
        std::vector<Point> points;
        for (const Shared& piece : pieces)
        {
            points.push_back(piece->GetStartPoint());
            points.push_back(piece->GetEndPoint());
        }
        Graph graph;
        graph.Init(points, pieces, 1e-9);
        for (const Shared& piece : pieces)
            graph.AddEdge(piece);
        for (const double d : {0.25, -0.5})
            ExpectGeneratingPiecesOfTheTwinIndex(graph, d);
    }
}

// The graph's vertices from cut points given in its order, which it keeps as
// they come, against those from the same points shuffled and sorted; rows of
// one ordinate test the tie on the abscissa, a point given twice the sort.
TEST(ContourOffsetDifferential, VerticesInOrderMatchTheSortedOnes)
{
    using Graph = qn2dContourOffsetter::Graph;
    std::mt19937 random(2718);
    std::uniform_int_distribution<int> grid(-20, 20);
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Point> points;
        for (int k = 0; k < 60; ++k)
            points.push_back(Point(grid(random) * 0.25, grid(random) % 4 * 0.5));
        std::vector<Point> ordered = points;
        std::sort(ordered.begin(), ordered.end(),
                  [](const Point& a, const Point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
        ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
        if (round % 2 == 1)
            ordered.insert(ordered.begin() + 3, ordered[3]);
        Graph shuffled;
        shuffled.Init(points, {}, 1e-9);
        Graph given;
        given.Init(ordered, {}, 1e-9);
        ASSERT_EQ(given.GetVertices().size(), shuffled.GetVertices().size());
        for (std::size_t k = 0; k < given.GetVertices().size(); ++k)
        {
            EXPECT_EQ(given.GetVertices()[k].x, shuffled.GetVertices()[k].x) << "vertex " << k;
            EXPECT_EQ(given.GetVertices()[k].y, shuffled.GetVertices()[k].y) << "vertex " << k;
        }
    }
}

// The crossing pass's per-kind intersections against the reference's double
// dispatch, on random lines and arcs of both turning senses with shared end
// points, tangent lines and arcs on one circle.
TEST(ContourOffsetDifferential, IntersectionsByKindMatchTheReference)
{
    std::mt19937 random(4101);
    std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
    std::uniform_real_distribution<double> radius(0.2, 2.0);
    std::uniform_real_distribution<double> angle(0.0, 360.0);
    std::uniform_real_distribution<double> sweep(-170.0, 170.0);
    const auto normalised = [](double degrees)
    {
        degrees = std::fmod(degrees, 360.0);
        return degrees < 0.0 ? degrees + 360.0 : degrees;
    };
    for (int round = 0; round < 30; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Shared> geometries;
        for (int k = 0; k < 12; ++k)
        {
            const Point centre(coordinate(random), coordinate(random));
            const double r = radius(random);
            const double a = angle(random);
            const double s = sweep(random);
            geometries.emplace_back(new qn2dArc<double>(centre, r, a, s));
            const qn2dArc<double>& arc = static_cast<const qn2dArc<double>&>(*geometries.back());
            // A line tangent at the arc's middle, one from its start, one ending on its end.
            const double m = (a + s / 2.0) * misc::kPi / 180.0;
            const Point touch(centre.x + r * std::cos(m), centre.y + r * std::sin(m));
            const Point along(-std::sin(m), std::cos(m));
            geometries.emplace_back(new qn2dLine<double>(touch - along * 1.5, touch + along * 1.5));
            geometries.emplace_back(
                new qn2dLine<double>(arc.GetStartPoint(), Point(coordinate(random), coordinate(random))));
            geometries.emplace_back(
                new qn2dLine<double>(Point(coordinate(random), coordinate(random)), arc.GetEndPoint()));
            // The rest of the circle, and a piece overlapping it.
            geometries.emplace_back(
                new qn2dArc<double>(centre, r, normalised(a + s), s > 0.0 ? 350.0 - s : -350.0 - s));
            geometries.emplace_back(new qn2dArc<double>(centre, r, normalised(a + s / 3.0), s / 2.0));
        }
        for (const double inflation : {0.0, 1e-9})
            ExpectSamePairRecords(geometries, inflation, round % 2 == 0);
    }
}

namespace
{
// Lines around random lines at the given gaps from them, in units of the
// relative unit times the largest coordinate plus the absolute unit: parallel
// neighbours and pieces, ends beside the middle and beyond the ends, and
// crossings just missed.
std::vector<Shared> LinesBesideLines(std::mt19937& random, double scale, double relativeUnit,
                                     double absoluteUnit)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Shared> geometries;
    for (int k = 0; k < 6; ++k)
    {
        const Point a(scale * unit(random), scale * unit(random));
        const Point b(scale * unit(random), scale * unit(random));
        const Point along = (b - a) * (1.0 / std::sqrt((b - a).GetLength2()));
        const Point normal(-along.y, along.x);
        const double step =
            std::max({std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y)}) * relativeUnit +
            absoluteUnit;
        geometries.emplace_back(new qn2dLine<double>(a, b));
        for (const double gap : {0.0, 0.5, 1.0, 2.0, 4.0, 8.0, 12.0, 15.9, 16.1, 20.0, 40.0, 1e3})
        {
            const Point side = normal * (gap * step);
            const Point middle = (a + b) * 0.5;
            geometries.emplace_back(new qn2dLine<double>(a + side, b + side));
            geometries.emplace_back(new qn2dLine<double>(a * 0.7 + b * 0.3 - side, a * 0.2 + b * 0.8 - side));
            geometries.emplace_back(new qn2dLine<double>(middle - side, middle - side - normal * scale));
            geometries.emplace_back(new qn2dLine<double>(b + along * (gap * step), b + along * scale + side));
            geometries.emplace_back(
                new qn2dLine<double>(a - along * (gap * step) + side, a - (along + normal) * scale));
            geometries.emplace_back(new qn2dLine<double>(middle + side + along * scale, middle + side * 3.0));
        }
    }
    return geometries;
}
} // namespace

// Lines and arcs crossing an arc's circle just before and just past its ends,
// where the crossing pass tells points off the arc without their angle.
TEST(ContourOffsetDifferential, CrossingsBesideArcEndsMatchTheReference)
{
    std::mt19937 random(5206);
    std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
    std::uniform_real_distribution<double> radius(0.05, 2.0);
    std::uniform_real_distribution<double> angle(0.0, 360.0);
    std::uniform_real_distribution<double> sweep(-359.0, 359.0);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Shared> geometries;
        for (int k = 0; k < 4; ++k)
        {
            const Point centre(coordinate(random) * std::pow(10.0, round % 4), coordinate(random));
            const double r = radius(random);
            const double a = angle(random);
            const double s = round == 0 && k == 0 ? 360.0 : sweep(random);
            geometries.emplace_back(new qn2dArc<double>(centre, r, a, s));
            for (const double end : {a, a + s})
                for (const double beside : {-1e-6, -1e-10, -1e-13, 0.0, 1e-13, 1e-10, 1e-6})
                {
                    // Across the circle through the point beside the end, and along its tangent there.
                    const Point on = Polar(centre, r, end + beside);
                    const Point out = (on - centre) * (1.0 / r);
                    const Point along(-out.y, out.x);
                    geometries.emplace_back(
                        new qn2dLine<double>(on - out * 0.5 + along * 0.1, on + out * 0.5));
                    geometries.emplace_back(new qn2dLine<double>(on - along, on + along));
                    // A circle through the same point.
                    geometries.emplace_back(
                        new qn2dArc<double>(on + out * (0.5 * r), 0.5 * r, angle(random), 300.0));
                }
        }
        ExpectSamePairRecords(geometries, 0.0, false);
    }
}

// Line pairs a few touch reaches apart, where the quick test for lines that
// cannot meet hands over to the full one, at scales from small to large.
TEST(ContourOffsetDifferential, LinePairsNearTheTouchReachMatchTheReference)
{
    std::mt19937 random(2024);
    for (const double scale : {1e-3, 1.0, 1e3, 1e7})
    {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const std::vector<Shared> geometries = LinesBesideLines(random, scale, 1e-10, 0.0);
        for (const double inflation : {0.0, 1e-9 * scale})
            ExpectSamePairRecords(geometries, inflation, true);
    }
}

// End points just off another piece's box and on its carrier or circle just
// past its ends, by fractions and multiples of the touch reach, where the
// crossing pass settles end points by a margin taken once per pair.
TEST(ContourOffsetDifferential, EndPointsBesideBoxesMatchTheReference)
{
    for (const double scale : {1e-3, 1.0, 1e3, 1e7})
        for (const double shift : {0.0, 3.0})
        {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", shift " + std::to_string(shift));
            const Point origin(shift * scale, -2.0 * shift * scale);
            const Point a = origin + Point(-scale, -0.25 * scale);
            const Point b = origin + Point(scale, 0.5 * scale);
            const Point centre = origin + Point(0.0, 2.0 * scale);
            const double radius = 0.75 * scale;
            const Point arcStart = Polar(centre, radius, 20.0);
            const Point arcEnd = Polar(centre, radius, 130.0);
            std::vector<Shared> geometries;
            geometries.emplace_back(new qn2dLine<double>(a, b));
            geometries.emplace_back(new qn2dArc<double>(centre, radius, 20.0, 110.0));
            const double reach =
                std::max(scale, std::fabs(origin.x) + std::fabs(origin.y) + 3.0 * scale) * 1e-10;
            const Point along = (b - a) * (1.0 / (b - a).GetLength());
            const Point across(-along.y, along.x);
            for (const double gap : {-1.0, -0.5, 0.0, 0.5, 1.0, 1.5, 1.9, 2.0, 2.1, 2.5, 3.0, 4.0, 8.0})
            {
                const double by = gap * reach;
                // Beyond the line's ends on its carrier, beside its box's corners, off its sides, and
                // beside it near an end, just off its box with the foot inside.
                for (const Point& end :
                     {b + along * by, a - along * by, Point(b.x + by, b.y + by), Point(a.x - by, a.y - by),
                      Point(b.x + by, a.y), Point(a.x, b.y + by), (a + b) * 0.5 + across * by,
                      b + across * by - along * (0.5 * by), a - across * by + along * (0.5 * by)})
                {
                    geometries.emplace_back(new qn2dLine<double>(end, end + Point(0.3, 0.7) * scale));
                    geometries.emplace_back(new qn2dLine<double>(end - Point(0.6, -0.2) * scale, end));
                }
                // On the arc's circle just past its ends, beside its box, and just outside the circle
                // inside the sweep near the start, off the box.
                for (const Point& end :
                     {Polar(centre, radius + by, 20.0), Polar(centre, radius, 130.0 + gap * 1e-9),
                      Polar(centre, radius, 20.0 - gap * 1e-9), Point(arcStart.x + by, arcStart.y),
                      Point(arcEnd.x - by, centre.y + radius + by),
                      Polar(centre, radius + by, 20.0 + 0.5 * by / radius * 180.0 / misc::kPi)})
                {
                    geometries.emplace_back(new qn2dLine<double>(end, end + Point(-0.4, 0.5) * scale));
                    geometries.emplace_back(
                        new qn2dArc<double>(end + Point(0.2, 0.0) * scale, 0.2 * scale, 180.0, -90.0));
                }
            }
            for (const double inflation : {0.0, 1e-9 * scale})
                ExpectSamePairRecords(geometries, inflation, false);
        }
}

// Line pairs a few tolerances apart, where the overlap finder's quick test for
// lines far apart hands over to its probes.
TEST(ContourOffsetDifferential, LinePairsNearTheOverlapToleranceMatchTheReference)
{
    std::mt19937 random(2025);
    for (const double scale : {1e-3, 1.0, 1e3, 1e7})
        for (const double tolerance : {0.0, 1e-9 * scale, 1e-6 * scale, -1e-6 * scale})
        {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", tolerance " + std::to_string(tolerance));
            const std::vector<Shared> geometries =
                LinesBesideLines(random, scale, tolerance == 0.0 ? 1e-12 : 0.0, std::fabs(tolerance));
            EXPECT_EQ(offset_reference::FindOverlaps(geometries, tolerance),
                      qn2dOverlapSegmentsFinder::Find(geometries, tolerance));
        }
}

// Junction arcs at corners of lines: cut by their neighbours' offsets, crossing the far side of a
// narrow notch, at a corner two contours share, where a line meets an arc, on a hole, at spike tips
// and at large coordinates; the inputs of lines alone and with arcs, some of which leave no piece to locate.
TEST(ContourOffsetDifferential, JunctionArcsAtLineCornersMatchTheReference)
{
    const auto shiftedBy = [](const Contour& contour, const Point& by)
    { return *qn2dTranslator::TranslateContour(contour, by); };
    const Contour square = Polygon({Point(0.0, 0.0), Point(2.0, 0.0), Point(2.0, 2.0), Point(0.0, 2.0)});
    const Contour corner = Polygon({Point(2.0, 2.0), Point(4.0, 2.0), Point(4.0, 4.0), Point(2.0, 4.0)});
    std::vector<std::pair<std::string, std::vector<Contour>>> inputs;
    for (const double w : {0.1, 0.39, 0.41, 1.0})
        inputs.push_back(
            {"notch " + std::to_string(w),
             {Polygon({Point(0.0, 0.0), Point(3.0, 0.0), Point(3.0, 2.0), Point(1.5 + w / 2.0, 2.0),
                       Point(1.5 + w / 2.0, 0.6), Point(1.5 - w / 2.0, 0.6), Point(1.5 - w / 2.0, 2.0),
                       Point(0.0, 2.0)})}});
    inputs.push_back({"shared corner", {square, corner}});
    Contour hole = Star(9, 1.5, 0.8);
    hole.Reverse();
    inputs.push_back(
        {"star hole",
         {Polygon({Point(-3.0, -3.0), Point(3.0, -3.0), Point(3.0, 3.0), Point(-3.0, 3.0)}), hole}});
    // A square whose left side bulges out as a half circle.
    Contour lineAndArc;
    const Point bulge[] = {Point(0.0, 0.0), Point(2.0, 0.0), Point(2.0, 2.0), Point(0.0, 2.0)};
    for (int k = 0; k < 3; ++k)
        lineAndArc.AddGeometry(Auto(new qn2dLine<double>(bulge[k], bulge[k + 1])));
    lineAndArc.AddGeometry(Auto(new qn2dArc<double>(Point(0.0, 1.0), bulge[3], bulge[0], false)));
    inputs.push_back({"line and arc", {lineAndArc}});
    inputs.push_back({"far star", {shiftedBy(Star(40, 10.0, 9.0), Point(1e5, -3e5))}});
    // Spikes up from the top side, the last too thin for its tip's directions to be told apart:
    // the tip takes a cap.
    for (const double w : {0.3, 1e-3, 1e-9})
        inputs.push_back({"spike " + std::to_string(w),
                          {Polygon({Point(0.0, 0.0), Point(4.0, 0.0), Point(4.0, 2.0), Point(2.0 + w, 2.0),
                                    Point(2.0 + w / 2.0, 5.0), Point(2.0, 2.0), Point(0.0, 2.0)})}});
    std::mt19937 random(6566);
    inputs.push_back({"random and a small star",
                      {RandomPolygon(random, 80), shiftedBy(Star(6, 0.5, 0.3), Point(20.0, 0.0))}});
    for (const auto& input : inputs)
        for (const double d : {0.2, -0.2, 0.05, -0.05, 0.3, -0.3, 0.7, -0.7})
        {
            SCOPED_TRACE(input.first + ", d " + std::to_string(d));
            ExpectSameOffset(input.second, d);
        }
}

// Lines cut into pieces beside one side of a rectangle, from well within the distance of it to an
// end just within, at and just beyond it, the last piece a sliver at that end; tilted and far from
// the origin, where the rounding of the middles counts. One line is the side's own offset, which
// that side never drops.
TEST(ContourOffsetDifferential, PiecesOfLinesBesideAnInputLineMatchTheReference)
{
    const double reach = 1.0;
    const struct
    {
        const char* name;
        double degrees;
        Point by;
    } places[] = {{"at the origin", 0.0, Point(0.0, 0.0)},
                  {"tilted", 17.3, Point(0.0, 0.0)},
                  {"tilted and far", -31.0, Point(1e6, -3e5)}};
    for (const auto& place : places)
    {
        SCOPED_TRACE(place.name);
        const double a = place.degrees * misc::kPi / 180.0;
        const auto at = [&](double x, double y)
        {
            return Point(std::cos(a) * x - std::sin(a) * y + place.by.x,
                         std::sin(a) * x + std::cos(a) * y + place.by.y);
        };
        qn2dContourOffsetter::Graph graph;
        const double tolerance = 1e-12 * std::max(1.0, std::fabs(place.by.x) + std::fabs(place.by.y));
        qn2dContourOffsetter::MakeContourGraph(
            graph, {Polygon({at(0.0, 0.0), at(10.0, 0.0), at(10.0, 5.0), at(0.0, 5.0)})}, tolerance, false);
        std::int64_t bottom = -1;
        const std::vector<Shared>& pieces = graph.GetUniqueGeometries();
        for (std::size_t k = 0; k < pieces.size(); ++k)
            if ((pieces[k]->GetStartPoint() == at(0.0, 0.0) && pieces[k]->GetEndPoint() == at(10.0, 0.0)) ||
                (pieces[k]->GetStartPoint() == at(10.0, 0.0) && pieces[k]->GetEndPoint() == at(0.0, 0.0)))
                bottom = static_cast<std::int64_t>(k);
        ASSERT_GE(bottom, 0);
        std::vector<OffsetGeometry> records;
        for (const double end :
             {0.5, 1.0 - 1e-6, 1.0 - 1e-12, 1.0, 1.0 + 1e-12, 1.0 + 5e-10, 1.0 + 1e-6, 1.5})
            records.push_back(OffsetGeometry{
                Shared(new qn2dLine<double>(at(3.0, 0.9 * reach), at(7.0, end * reach))), -1, -1});
        records.push_back(OffsetGeometry{
            Shared(new qn2dLine<double>(at(3.0, 0.5 * reach), at(7.0, 0.5 * reach))), -1, bottom});
        std::vector<qn2dContourOffsetter::CutList> cuts(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            for (const double t :
                 {1.0, 1.0 - 1e-9, 1.0 - 1e-6, 0.875, 0.75, 0.625, 0.5, 0.375, 0.25, 0.125, 0.0})
            {
                const Point p = qnGeometryEvaluator::GetPointFromParameter(*records[i].geometry, t);
                cuts[i].push_back(qn2dContourOffsetter::CutPoint{t, p.x, p.y});
            }
        std::vector<qn2dContourOffsetter::CutList> expectedCuts = cuts;
        const Contour expected =
            offset_reference::SelectOffsetPieces(records, expectedCuts, graph, reach, tolerance);
        const Contour actual =
            qn2dContourOffsetter::SelectOffsetPieces(records, cuts, graph, reach, tolerance);
        ExpectSameContour(expected, actual);
        ASSERT_EQ(expectedCuts.size(), cuts.size());
        for (std::size_t i = 0; i < cuts.size(); ++i)
            EXPECT_EQ(expectedCuts[i].size(), cuts[i].size()) << i;
    }
}
} // namespace contour_offset_differential_tests
