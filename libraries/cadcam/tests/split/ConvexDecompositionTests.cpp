/*
 * Checks the split of a polygon into the fewest convex pieces. Solve collects the output of the
 * tested class in a fresh list, and ExpectValidPartition judges the result by geometry: closed,
 * counter-clockwise, convex pieces whose areas add up to the polygon's. BruteForcePartition
 * supplies the smallest possible count by trying every diagonal, so the random test can compare
 * piece counts without stored answers. The remaining tests fix exact vertex lists for small
 * shapes, the messages for refused input, and the output list after a failure.
 */
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qn2dConvexDecomposition.h>

#include <misc/qnConstants.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace convex_decomposition_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dConvexDecomposition;
using PolyLine = cadcam::qn2dPolyLine<double>;
using Point = cadcam::qnTPoint2d<double>;
using Pieces = std::vector<PolyLine>;
using Pairs = std::vector<std::pair<double, double>>;

// Expected messages are this prefix, then the name of the method that throws, then the text, so
// moving a check to another method changes the expected string.
const std::wstring kPrefix = L"cadcam::qn2dConvexDecomposition::";

Pieces Solve(const PolyLine& polyLine)
{
    Pieces pieces;
    qn2dConvexDecomposition::Solve(polyLine, pieces);
    return pieces;
}

// Takes the ring without its repeated closing point, since the indices wrap by themselves. With
// the point repeated, both turns around it would involve a zero-length edge, give a cross product
// of 0 and hide a reflex corner at the start. A straight corner also gives 0 and passes; a
// clockwise convex ring fails.
bool TurnsLeftEverywhere(const std::vector<Point>& p)
{
    const std::size_t n = p.size();
    for (std::size_t k = 0; k < n; ++k)
        if ((p[(k + 1) % n] - p[k]).Cross(p[(k + 2) % n] - p[(k + 1) % n]) < 0.0)
            return false;
    return true;
}

// Every piece closed, counter-clockwise and convex; together they cover the polygon.
void ExpectValidPartition(const PolyLine& polygon, const Pieces& pieces)
{
    double area = 0.0;
    for (const PolyLine& piece : pieces)
    {
        // A fatal assertion leaves only this helper, not the calling test. It has to precede the
        // convexity check, which drops the last point on the assumption that it repeats the first.
        ASSERT_TRUE(piece.IsClosed());
        EXPECT_GT(piece.GetSignedArea(), 0.0);
        EXPECT_TRUE(TurnsLeftEverywhere(std::vector<Point>(piece.begin(), piece.end() - 1)));
        area += piece.GetSignedArea();
    }
    // The polygon may be clockwise and have a negative area, while the pieces are all positive,
    // hence the absolute value. For the L shape below the two pieces of 1.5 add up to 3.
    EXPECT_NEAR(area, std::fabs(polygon.GetSignedArea()), 1e-9);
}

// The reference: convex, or the best split along any proper diagonal.
class BruteForcePartition
{
public:
    // The ring must be counter-clockwise and without the closing point. A clockwise triangle would
    // fail the left-turn test, have no diagonal to try, and end with the start value of best
    // instead of 1.
    explicit BruteForcePartition(std::vector<Point> polygon) : m_polygon(std::move(polygon)) {}

    int Count()
    {
        // Sub-polygons are passed on as lists of indices into m_polygon, starting with the whole
        // ring 0 to n - 1. That gives the memo exact integer keys instead of coordinates.
        std::vector<int> all(m_polygon.size());
        for (std::size_t k = 0; k < all.size(); ++k)
            all[k] = static_cast<int>(k);
        return Count(all);
    }

private:
    // True when the closed segments ab and cd share a point: either each separates the ends of the
    // other, or an end of one lies on the other. Mere touching therefore counts, which lets Count
    // reject a diagonal that runs through a third vertex.
    static bool Crosses(const Point& a, const Point& b, const Point& c, const Point& d)
    {
        auto side = [](const Point& p, const Point& q, const Point& r)
        {
            const double v = (q - p).Cross(r - p);
            return v > 0 ? 1 : (v < 0 ? -1 : 0);
        };
        // Only a bounding box test, so it says that r is on the segment pq only once side has
        // returned 0 for the three points.
        auto within = [](const Point& p, const Point& q, const Point& r)
        {
            return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
                   r.y <= std::max(p.y, q.y);
        };
        const int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
        return (s1 * s2 < 0 && s3 * s4 < 0) || (s1 == 0 && within(a, b, c)) || (s2 == 0 && within(a, b, d)) ||
               (s3 == 0 && within(c, d, a)) || (s4 == 0 && within(c, d, b));
    }

    // Counts the edges hit by a ray from q towards larger x; an odd number means inside. The
    // strict comparison on both ends counts a vertex on the ray once for a passing outline, and it
    // skips horizontal edges, so the division never has a zero denominator. For (0.5, 0.5) in the
    // unit square only the edge at x = 1 is hit.
    static bool Inside(const std::vector<Point>& p, const Point& q)
    {
        bool inside = false;
        for (std::size_t k = 0; k < p.size(); ++k)
        {
            const Point& a = p[k];
            const Point& b = p[(k + 1) % p.size()];
            if ((q.y > a.y) != (q.y > b.y) && a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y) > q.x)
                inside = !inside;
        }
        return inside;
    }

    // The fewest pieces of a polygon are the smallest sum of the counts of its two halves over all
    // valid diagonals. Both halves have fewer vertices than the whole, so the recursion ends, at
    // the latest with triangles.
    int Count(const std::vector<int>& indices)
    {
        // The same sub-polygon is reached through different orders of cutting; without the lookup
        // each order would repeat its whole search.
        const auto known = m_memo.find(indices);
        if (known != m_memo.end())
            return known->second;
        std::vector<Point> p;
        for (int i : indices)
            p.push_back(m_polygon[std::size_t(i)]);
        if (TurnsLeftEverywhere(p))
            return m_memo[indices] = 1;
        // Larger than any real count, yet two of them add up to 1 << 21, which still fits an int
        // when both halves report it.
        int best = 1 << 20;
        const std::size_t n = p.size();
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 2; j < n; ++j)
            {
                // Starting j at i + 2 leaves out neighbours, but vertices 0 and n - 1 are also
                // joined by an edge and need their own test. The midpoint decides for the whole
                // diagonal, because one that meets no edge stays on one side of the outline.
                if ((i == 0 && j == n - 1) || !Inside(p, (p[i] + p[j]) * 0.5))
                    continue;
                bool free = true;
                for (std::size_t k = 0; k < n && free; ++k)
                {
                    const std::size_t k1 = (k + 1) % n;
                    // The edges that end at i or j touch the diagonal there by construction, and
                    // Crosses would report each of them as a hit.
                    if (k != i && k != j && k1 != i && k1 != j)
                        free = !Crosses(p[i], p[j], p[k], p[k1]);
                }
                if (!free)
                    continue;
                // Both halves keep the two ends of the diagonal and the counter-clockwise order.
                // With n = 6, i = 1 and j = 3 the first is 1, 2, 3 and the second 3, 4, 5, 0, 1.
                std::vector<int> first(indices.begin() + std::ptrdiff_t(i),
                                       indices.begin() + std::ptrdiff_t(j) + 1);
                std::vector<int> second(indices.begin() + std::ptrdiff_t(j), indices.end());
                second.insert(second.end(), indices.begin(), indices.begin() + std::ptrdiff_t(i) + 1);
                best = std::min(best, Count(first) + Count(second));
            }
        return m_memo[indices] = best;
    }

    std::vector<Point> m_polygon;
    // Entries stay valid for the life of the object because m_polygon does not change after
    // construction.
    std::map<std::vector<int>, int> m_memo;
};

TEST(ConvexDecompositionTest, ConvexityTest)
{
    const PolyLine square = PolyLineOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    PolyLine clockwise = square;
    clockwise.Reverse();
    EXPECT_TRUE(qn2dConvexDecomposition::IsPolyLineConvex(square));
    EXPECT_TRUE(qn2dConvexDecomposition::IsPolyLineConvex(clockwise));
    // This polyline and the next are open. The convexity test accepts them, while Solve throws for
    // an open polyline.
    EXPECT_TRUE(qn2dConvexDecomposition::IsPolyLineConvex(PolyLineOf({{0, 0}, {5, 0}, {1, 7}})));
    EXPECT_TRUE(qn2dConvexDecomposition::IsPolyLineConvex(PolyLineOf({{0, 0}, {1, 0}, {2, 0}, {3, 0}})));
    // A straight corner is ignored.
    EXPECT_TRUE(qn2dConvexDecomposition::IsPolyLineConvex(
        PolyLineOf({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}})));
    // At (1, 1) the edge (-1, 0) is followed by (0, 1), a cross product of -1 against the positive
    // ones at the other corners.
    EXPECT_FALSE(qn2dConvexDecomposition::IsPolyLineConvex(
        PolyLineOf({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}})));
    // The reflex corner at the first point counts too.
    EXPECT_FALSE(qn2dConvexDecomposition::IsPolyLineConvex(
        PolyLineOf({{1, 1}, {1, 2}, {0, 2}, {0, 0}, {2, 0}, {2, 1}, {1, 1}})));
}

TEST(ConvexDecompositionTest, ConvexPolygonsAreOnePiece)
{
    const Pieces triangle = Solve(PolyLineOf({{0, 0}, {4, 0}, {1, 3}, {0, 0}}));
    ASSERT_EQ(triangle.size(), 1u);
    EXPECT_EQ(PointsOf(triangle[0]), (Pairs{{0, 0}, {4, 0}, {1, 3}, {0, 0}}));

    // Clockwise input: the reversed vertex list, starting at the last vertex before the closing one.
    const Pieces square = Solve(PolyLineOf({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}));
    ASSERT_EQ(square.size(), 1u);
    EXPECT_EQ(PointsOf(square[0]), (Pairs{{1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}}));
}

// The only reflex corner is vertex 3 at (1, 1), and only the diagonal to vertex 0 removes it:
// cutting from 3 to 5 would leave a cross product of -1 there. The best partition is thus unique
// and its vertices can be compared exactly.
TEST(ConvexDecompositionTest, LShapeGivesTwoCounterClockwisePieces)
{
    const PolyLine lShape = PolyLineOf({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}});
    const Pieces pieces = Solve(lShape);
    ASSERT_EQ(pieces.size(), 2u);
    // The first piece holds the edge from vertex 0 to vertex 1.
    EXPECT_EQ(PointsOf(pieces[0]), (Pairs{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 0}}));
    // The shared diagonal is walked from vertex 0 to vertex 3 here and the other way in the first
    // piece, as two counter-clockwise neighbours require.
    EXPECT_EQ(PointsOf(pieces[1]), (Pairs{{1, 1}, {1, 2}, {0, 2}, {0, 0}, {1, 1}}));
    ExpectValidPartition(lShape, pieces);

    // Clockwise, the same two pieces come out counter-clockwise.
    PolyLine clockwise = lShape;
    clockwise.Reverse();
    const Pieces reversed = Solve(clockwise);
    ASSERT_EQ(reversed.size(), 2u);
    ExpectValidPartition(clockwise, reversed);
}

TEST(ConvexDecompositionTest, FewestPiecesAgainstExhaustiveSearch)
{
    // A comb of three teeth: ear clipping gives eight triangles, the fewest convex pieces are four.
    const PolyLine comb =
        PolyLineOf({{0, 0}, {7, 0}, {7, 3}, {6, 3}, {5, 1}, {4, 3}, {3, 3}, {2, 1}, {1, 3}, {0, 3}, {0, 0}});
    const Pieces combPieces = Solve(comb);
    EXPECT_EQ(combPieces.size(), 4u);
    EXPECT_EQ(BruteForcePartition(std::vector<Point>(comb.begin(), comb.end() - 1)).Count(), 4);
    ExpectValidPartition(comb, combPieces);

    // The fixed seed repeats the same polygons on each run with a given standard library, so a
    // reported round can be reproduced.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> radius(1.0, 10.0);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    int compared = 0;
    for (int round = 0; round < 160; ++round)
    {
        // Runs through 5 to 10 vertices, sizes at which the exhaustive search remains affordable.
        const int n = 5 + round % 6;
        PolyLine polygon;
        for (int k = 0; k < n; ++k)
        {
            // Jitter stays below half a step, so neighbouring vertices are between 0.2 and 1.8
            // steps apart. Angles keep rising, and the widest gap, 129.6 degrees for n = 5, is
            // under a half turn, so the outline runs once around the origin without crossing
            // itself.
            const double angle = 2 * misc::kPi * (k + 0.5 + jitter(random)) / n;
            const double r = radius(random);
            polygon.AddPoint(Point(std::round(r * std::cos(angle) * 100) / 100,
                                   std::round(r * std::sin(angle) * 100) / 100));
        }
        polygon.Close();
        Pieces pieces;
        try
        {
            qn2dConvexDecomposition::Solve(polygon, pieces);
        }
        catch (const misc::qnException&)
        {
            continue; // collinear corners after rounding
        }
        ++compared;
        std::vector<Point> ccw(polygon.begin(), polygon.end() - 1);
        if (polygon.GetSignedArea() < 0)
            std::reverse(ccw.begin(), ccw.end());
        EXPECT_EQ(static_cast<int>(pieces.size()), BruteForcePartition(ccw).Count()) << "round " << round;
        ExpectValidPartition(polygon, pieces);
    }
    // Keeps the skipped rounds from emptying the test: at most 19 of the 160 may be refused.
    EXPECT_GT(compared, 140);
}

TEST(ConvexDecompositionTest, PieceBoundedByDiagonalsAloneIsCounterClockwise)
{
    // Its fewest pieces include one that touches the outline only at vertices.
    const PolyLine polygon = PolyLineOf({{1.89, 0.44},
                                         {3.71, 4.34},
                                         {-0.1, 1.08},
                                         {-5.85, 6.15},
                                         {-2.29, 1.01},
                                         {-1.79, -0.16},
                                         {-2.71, -4.38},
                                         {-0.62, -4.07},
                                         {0.76, -1.17},
                                         {8.19, -1.3},
                                         {1.89, 0.44}});
    const Pieces pieces = Solve(polygon);
    EXPECT_EQ(pieces.size(), 5u);
    // The sign check on each piece's area is what covers the piece made of diagonals only.
    ExpectValidPartition(polygon, pieces);
}

TEST(ConvexDecompositionTest, InvalidPolygons)
{
    ExpectRootMessage(
        [] {
            // The edges (0, 0)-(2, 2) and (2, 0)-(0, 2) cross at (1, 1).
            Solve(PolyLineOf({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}}));
        },
        kPrefix + L"ValidateInput: qn2dConvexDecomposition doesn't support self-intersected polygons.");
    // Corners of 1e-6 have cross products of 1e-12.
    ExpectRootMessage(
        [] {
            Solve(PolyLineOf({{0, 0}, {1e-6, 0}, {1e-6, 1e-6}, {0, 1e-6}, {0, 0}}));
        },
        kPrefix +
            L"ValidateInput: qn2dConvexDecomposition doesn't support polygons with many points on one line.");
    ExpectRootMessage(
        [] {
            // The edge from (5e-10, 1) to (0, 1 - 5e-10) is about 7.1e-10 long, just under the
            // limit of 1e-9.
            Solve(PolyLineOf({{0, 0}, {1, 0}, {1, 1}, {5e-10, 1}, {0, 1 - 5e-10}, {0, 0}}));
        },
        kPrefix + L"Solve: qn2dConvexDecomposition doesn't support polygons with segments with length "
                  L"less than 1e-9.");
    ExpectRootMessage(
        [] {
            // The four corners lack a repeated (0, 0) at the end, which is what makes the polyline
            // open.
            Solve(PolyLineOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
        },
        kPrefix + L"Convert: Can't process open polyline");
    ExpectRootMessage([] { Solve(PolyLine()); }, kPrefix + L"Convert: Can't process open polyline");
    // A failure leaves the output as it was.
    Pieces pieces{PolyLineOf({{7, 7}})};
    EXPECT_THROW(qn2dConvexDecomposition::Solve(PolyLineOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), pieces),
                 misc::qnException);
    EXPECT_EQ(pieces.size(), 1u);
}
} // namespace
} // namespace convex_decomposition_tests
