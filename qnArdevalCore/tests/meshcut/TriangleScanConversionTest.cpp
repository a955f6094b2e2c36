/*
 * Checks which lattice nodes the triangle scans report, in which order, and with which height and
 * normal. The scans call back for each covered node; two recording subclasses store these calls as
 * visits, and the tests compare them with hand-made lists, a brute-force oracle or the plane
 * equation. The plain scan takes points in grid coordinates, which equal world coordinates on the
 * unit axes used here, except with interleaved rows, where points first go through ToGrid. A
 * recorder collects visits over all its calls, so tests use a new one per triangle or clear it in
 * between.
 */
#include "Oracles/LatticeTriangleOracle.h"

#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldRasterizer.h>
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldSmoothedRasterizer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace triangle_scan_conversion_test
{
using Ardeval::FieldInterleaving;
using Ardeval::qnTriangleToHeightFieldRasterizer;
using Ardeval::qnTriangleToHeightFieldSmoothedRasterizer;
using ArdevalUtil::qnFieldCoordinateScaling;
using P = cadcam::qnTPoint3d<double>;
using PF = cadcam::qnTPoint3d<float>;

namespace
{
enum Kind
{
    kPoint,
    kMin,
    kMax
};

// One callback from a scan. Cap visits carry no height or normal; both are stored as zero, and the
// kind tells them apart from a real point at height 0.
struct Visit
{
    int i;
    int j;
    float height;
    float normal[3];
    Kind kind;
};

// Unit spacing from 0: grid coordinates are world coordinates.
qnFieldCoordinateScaling UnitAxis(int count)
{
    // For 20 nodes the axis runs from 0 to 19 in steps of 1.
    return qnFieldCoordinateScaling(count, 1.0f, float(count - 1), 0.0f);
}

// Passes itself as the template argument of its base and overrides the callbacks, so it sees just
// what a real target would be told.
class RecordingScan : public qnTriangleToHeightFieldRasterizer<RecordingScan>
{
public:
    RecordingScan(int countI, int countJ, const FieldInterleaving& division = FieldInterleaving(), bool origin = false)
        : qnTriangleToHeightFieldRasterizer(UnitAxis(countI), UnitAxis(countJ), division, origin, 0.0)
    {
    }

    // The position held by the scan has to agree with the arguments while the callback runs, as a
    // target may read either.
    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&n)[3]) override
    {
        EXPECT_EQ(i, GetCurrentColumn());
        EXPECT_EQ(j, GetCurrentRow());
        visits.push_back({i, j, height, {n[0], n[1], n[2]}, kPoint});
    }
    void AddMinNailAt(std::int32_t i, std::int32_t j) override { visits.push_back({i, j, 0.0f, {}, kMin}); }
    void AddMaxNailAt(std::int32_t i, std::int32_t j) override { visits.push_back({i, j, 0.0f, {}, kMax}); }

    // Keeps the order of the visits and any duplicates, so comparing the result with a list also
    // tests the scan order. The kind is dropped, which lets cap scans be compared with point
    // scans.
    std::vector<std::pair<int, int>> Points() const
    {
        std::vector<std::pair<int, int>> points;
        for (const Visit& v : visits)
            points.emplace_back(v.i, v.j);
        return points;
    }

    std::vector<Visit> visits;
};

// Records the scan that interpolates vertex normals. It takes float points, unlike the plain scan,
// which takes doubles.
class RecordingSmoothScan : public qnTriangleToHeightFieldSmoothedRasterizer
{
public:
    RecordingSmoothScan(int countI, int countJ)
        : qnTriangleToHeightFieldSmoothedRasterizer(UnitAxis(countI), UnitAxis(countJ), FieldInterleaving(), 0.0f)
    {
    }
    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&n)[3]) override
    {
        visits.push_back({i, j, height, {n[0], n[1], n[2]}, kPoint});
    }
    // Caps are ignored, because the tests feed this recorder through RasterizeTriangle alone.
    void AddMinNailAt(std::int32_t, std::int32_t) override {}
    void AddMaxNailAt(std::int32_t, std::int32_t) override {}

    std::vector<Visit> visits;
};

// Builds a new recorder for each call, so no visit or triangle state carries over from an earlier
// one.
std::vector<std::pair<int, int>> Scan(const P& a, const P& b, const P& c, int countI = 20, int countJ = 20)
{
    RecordingScan scan(countI, countJ);
    scan.Rasterize(a, b, c);
    return scan.Points();
}

PF F(const P& p)
{
    return PF(float(p.x), float(p.y), float(p.z));
}
} // namespace

TEST(TriangleScanConversion, CoversColumnByColumnWithHalfOpenEdges)
{
    using Points = std::vector<std::pair<int, int>>;
    struct CoverageCase
    {
        const char* name;
        P a, b, c;
        Points expected;
    };
    // A column i is covered for left <= i < right, and in it the rows for lower <= j < upper. In
    // the first case column 1 runs from y = 0 to y = 3 and gives rows 0, 1 and 2; column 4 is the
    // right end and gives none. The last three cases project onto a line and enclose no node,
    // whatever their heights.
    const CoverageCase cases[] = {
        // The lower edge y = 0 is covered, the upper edge x + y = 4 is not.
        {"right angle at the origin",
         P(0, 0, 1),
         P(4, 0, 1),
         P(0, 4, 1),
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {3, 0}}},
        // The right vertical x = 4 and the upper edge y = x are not covered.
        {"right vertical",
         P(0, 0, 0),
         P(4, 0, 0),
         P(4, 4, 0),
         {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}}},
        {"right angle of legs 2", P(0, 0, 1), P(2, 0, 1), P(0, 2, 1), {{0, 0}, {0, 1}, {1, 0}}},
        {"all points at one x", P(2, 0, 0), P(2, 5, 0), P(2, 9, 0), {}},
        {"collinear in the grid plane", P(0, 0, 0), P(2, 2, 5), P(4, 4, 1), {}},
        {"standing vertical", P(1, 1, 0), P(5, 1, 0), P(5, 1, 7), {}},
    };
    for (const CoverageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The vectors are compared unsorted, so columns must come in ascending order and rows must
        // ascend within each column.
        EXPECT_EQ(c.expected, Scan(c.a, c.b, c.c));
        EXPECT_EQ(c.expected, Scan(c.c, c.a, c.b)) << "the vertex order does not matter";
    }
}

TEST(TriangleScanConversion, HeightsFollowThePlane)
{
    RecordingScan flat(20, 20);
    flat.Rasterize(P(0, 0, 1), P(4, 0, 1), P(0, 4, 1));
    for (const Visit& v : flat.visits)
        EXPECT_EQ(1.0f, v.height);
    // The normal of the sorted points, so its sign follows their order.
    EXPECT_NEAR(1.0, std::fabs(flat.GetPlaneNormal()[2]), 1e-12);

    RecordingScan tilted(20, 20);
    // The three points lie on the plane z = x, so a node's height has to equal its column exactly.
    tilted.Rasterize(P(0, 0, 0), P(2, 0, 2), P(0, 2, 0));
    ASSERT_FALSE(tilted.visits.empty());
    for (const Visit& v : tilted.visits)
    {
        SCOPED_TRACE(std::to_string(v.i) + "," + std::to_string(v.j));
        EXPECT_EQ(float(v.i), v.height);
    }
}

TEST(TriangleScanConversion, ClippingToTheGridKeepsHeightsAndNormals)
{
    // The first vertex lies left of and below the grid and the others beyond the small one, so the
    // scan has to enter the triangle in its middle on both axes.
    const P a(-3.3, -2.1, 1.5), b(9.7, 1.2, -4.0), c(2.4, 11.6, 6.25);
    const PF na(1, 0, 0), nb(2, 5, 0), nc(0, 0, -3);
    RecordingSmoothScan whole(100, 100), clipped(5, 4);
    for (RecordingSmoothScan* scan : {&whole, &clipped})
        scan->RasterizeTriangle(F(a), F(b), F(c), na, nb, nc);
    std::vector<Visit> expected;
    for (const Visit& v : whole.visits)
    {
        // Filtering keeps the order of the large scan, so the two lists can be compared entry by
        // entry.
        if (v.i < 5 && v.j < 4)
            expected.push_back(v);
    }
    ASSERT_EQ(expected.size(), clipped.visits.size());
    ASSERT_FALSE(expected.empty());
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        EXPECT_EQ(expected[k].i, clipped.visits[k].i);
        EXPECT_EQ(expected[k].j, clipped.visits[k].j);
        // Heights must be identical, not just close: a node's height may not depend on where
        // clipping let the scan start. Normals are allowed a small rounding difference.
        EXPECT_EQ(expected[k].height, clipped.visits[k].height);
        for (int n = 0; n < 3; ++n)
            EXPECT_NEAR(expected[k].normal[n], clipped.visits[k].normal[n], 1e-6);
    }
}

TEST(TriangleScanConversion, RandomTrianglesMatchTheBruteForceCoverage)
{
    std::mt19937 random(17);
    // The range goes beyond the 40 x 35 grid on all sides, so many triangles are clipped.
    std::uniform_real_distribution<double> coordinate(-6.0, 46.0);
    std::uniform_real_distribution<double> height(-5.0, 5.0);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    const int countI = 40, countJ = 35;
    int points = 0;
    for (int t = 0; t < 600; ++t)
    {
        SCOPED_TRACE("triangle " + std::to_string(t));
        // Every fourth triangle is small, so both halves and thin slivers occur.
        const double scale = t % 4 == 0 ? 0.1 : 1.0;
        // Float vertices, so that the smoothed scan sees the same triangle.
        P pa(coordinate(random), coordinate(random), height(random));
        pa = P(float(pa.x), float(pa.y), float(pa.z));
        // The offset from the first point lies between -26 and 26 on each axis, or between -2.6
        // and 2.6 for the small triangles.
        P pb(pa.x + scale * (coordinate(random) - 20.0), pa.y + scale * (coordinate(random) - 20.0), height(random));
        pb = P(float(pb.x), float(pb.y), float(pb.z));
        P pc(pa.x + scale * (coordinate(random) - 20.0), pa.y + scale * (coordinate(random) - 20.0), height(random));
        pc = P(float(pc.x), float(pc.y), float(pc.z));
        // A linear function f(x, y) = u + v x + w y as the normals' second component is reproduced.
        const double u = value(random), v = value(random), w = value(random);
        // Interpolating between three vertices reproduces any linear function exactly. The
        // expected value at a node is therefore f itself, with no need to repeat the weights of
        // the scan.
        const auto f = [&](const P& p) { return float(u + v * p.x + w * p.y); };
        RecordingScan scan(countI, countJ);
        scan.Rasterize(pa, pb, pc);
        RecordingSmoothScan smooth(countI, countJ);
        smooth.RasterizeTriangle(F(pa), F(pb), F(pc), PF(0, f(pa), 0), PF(0, f(pb), 0), PF(0, f(pc), 0));
        const auto expected =
            oracle::CoveredLatticePoints({pa.x, pa.y}, {pb.x, pb.y}, {pc.x, pc.y}, countI, countJ);
        // Stops the test at the first difference, as the loop below indexes both visit lists
        // together.
        ASSERT_EQ(expected, scan.Points());
        ASSERT_EQ(scan.visits.size(), smooth.visits.size());
        // The plane through the three points.
        const P e1 = pb - pa, e2 = pc - pa;
        // The normal is left unscaled. Its z component is twice the signed area of the projected
        // triangle and is zero for a projection onto a line; the division by it happens only for
        // reported nodes, which such a triangle does not have.
        const double nx = e1.y * e2.z - e1.z * e2.y, ny = e1.z * e2.x - e1.x * e2.z, nz = e1.x * e2.y - e1.y * e2.x;
        for (std::size_t k = 0; k < scan.visits.size(); ++k)
        {
            const Visit& visit = scan.visits[k];
            const double z = pa.z - (nx * (visit.i - pa.x) + ny * (visit.j - pa.y)) / nz;
            // The tolerance grows with the value: at a height of 4 it is 5e-4.
            EXPECT_NEAR(z, visit.height, 1e-4 * (1.0 + std::fabs(z)));
            // Both scans must compute heights the same way, so these are compared without
            // tolerance.
            EXPECT_EQ(visit.height, smooth.visits[k].height);
            const double fv = u + v * visit.i + w * visit.j;
            EXPECT_NEAR(fv, smooth.visits[k].normal[1], 1e-4 * (1.0 + std::fabs(fv)));
        }
        points += static_cast<int>(expected.size());
    }
    EXPECT_GT(points, 10000) << "the triangles must cover enough lattice points to test anything";
}

TEST(TriangleScanConversion, UnusableCoordinatesReportNothing)
{
    // A NaN makes ordered comparisons false, so sorting and range checks cannot be relied on to
    // reject it. A NaN in z alone must also suppress the triangle, although its coverage would be
    // clear. The value 1e300 is finite but far too large for a 32-bit node index.
    const double nan = std::nan("");
    EXPECT_TRUE(Scan(P(0, 0, 0), P(nan, 0, 0), P(0, 4, 0)).empty());
    EXPECT_TRUE(Scan(P(0, 0, 0), P(4, 0, nan), P(0, 4, 0)).empty());
    EXPECT_TRUE(Scan(P(0, 0, 0), P(1e300, 0, 0), P(0, 4, 0)).empty());
}
TEST(TriangleScanConversion, CasesOfTheTemplate)
{
    using Points = std::vector<std::pair<int, int>>;
    struct Case
    {
        const char* name;
        P a, b, c;
        int column;  // only this column is compared, -1 for all
        Points expected;
    };
    // In the sliver, x runs from 2.1 to 2.9 and contains no column. The vertical left edge spans y
    // = 1 to 5 and gives rows 1 to 4, while a vertical right edge is left out. In the last case
    // column 2 meets just the vertex, where lower and upper bound are both 3 and the half-open
    // range is empty.
    const Case cases[] = {
        {"projection onto a segment", P(0, 0, 0), P(2, 2, 5), P(4, 4, 1), -1, {}},
        {"sliver between two columns", P(2.1, 0, 0), P(2.9, 5, 0), P(2.5, 9, 0), -1, {}},
        {"vertical left edge on column 2", P(2, 1, 0), P(2, 5, 0), P(6, 3, 0), 2, {{2, 1}, {2, 2}, {2, 3}, {2, 4}}},
        {"vertical right edge on column 4", P(0, 3, 0), P(4, 1, 0), P(4, 5, 0), 4, {}},
        {"leftmost vertex alone on column 2", P(2, 3, 0), P(6, 0, 0), P(6, 6, 0), 2, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Points got = Scan(c.a, c.b, c.c);
        // Other columns are removed because the cases with a column list only the nodes expected
        // there.
        if (c.column >= 0)
            got.erase(std::remove_if(got.begin(), got.end(), [&](const std::pair<int, int>& p) { return p.first != c.column; }),
                      got.end());
        EXPECT_EQ(c.expected, got);
    }

    // Two triangles sharing the diagonal cover the 4 x 4 nodes once.
    RecordingScan first(20, 20), second(20, 20);
    first.Rasterize(P(0, 0, 3), P(4, 0, 1), P(0, 4, 2));
    second.Rasterize(P(4, 0, 1), P(4, 4, 7), P(0, 4, 2));
    std::map<std::pair<int, int>, int> count;
    for (const auto& p : first.Points())
        ++count[p];
    // Adding 10 instead of 1 keeps the two triangles apart: 1 means the first alone, 10 the second
    // alone, 11 both, and 2 or 20 a node reported twice by one of them.
    for (const auto& p : second.Points())
        count[p] += 10;
    EXPECT_EQ(16u, count.size());
    for (const auto& entry : count)
    {
        SCOPED_TRACE(std::to_string(entry.first.first) + "," + std::to_string(entry.first.second));
        EXPECT_LT(entry.first.first, 4);
        EXPECT_LT(entry.first.second, 4);
        // The diagonal's nodes (1, 3), (2, 2), (3, 1) are the second's.
        const bool belowDiagonal = entry.first.first + entry.first.second < 4;
        EXPECT_EQ(belowDiagonal ? 1 : 10, entry.second);
    }
}

TEST(TriangleScanConversion, FlatTrianglesTakeTheHeightOfTheirHalf)
{
    RecordingScan level(20, 20);
    level.Rasterize(P(0, 0, 1), P(7, 1, 1), P(2, 6, 1));
    ASSERT_FALSE(level.visits.empty());
    for (const Visit& v : level.visits)
        EXPECT_EQ(1.0f, v.height);

    // In-plane components of 5e-7 count as flat: left of B.x A's height,
    // from B.x on B's when B lies below AC, A's otherwise.
    const double slope = 5e-7;
    struct Case
    {
        const char* name;
        P b;
        bool bBelow;
    };
    // At x = 8 the line AC is at y = 4/3, so B at y = -4 lies below it and B at y = 9 above. B's
    // height is 4e-6. Following the plane would give 3.5e-6 in column 7, so the exact 0 expected
    // left of B shows that the flat shortcut was taken.
    const Case cases[] = {{"B below AC", P(8, -4, 8 * slope), true}, {"B above AC", P(8, 9, 8 * slope), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const P a(0, 0, 0), cc(12, 2, 12 * slope);
        RecordingScan scan(20, 20);
        scan.Rasterize(a, c.b, cc);
        // Makes sure the triangle really has the tiny slope that the case is about before its
        // heights are judged.
        ASSERT_NEAR(std::fabs(scan.GetPlaneNormal()[0]), slope, 1e-9);
        int right = 0;
        for (const Visit& v : scan.visits)
        {
            SCOPED_TRACE(std::to_string(v.i) + "," + std::to_string(v.j));
            if (v.i < 8)
                EXPECT_EQ(0.0f, v.height);
            else
            {
                ++right;
                EXPECT_EQ(c.bBelow ? float(c.b.z) : 0.0f, v.height);
            }
        }
        // Without nodes from column 8 on, the comparison with B's height would never run.
        EXPECT_GT(right, 0);
    }
}

TEST(TriangleScanConversion, NodesOutsideTheGridAreNeverReported)
{
    RecordingScan scan(4, 3);
    // The triangle covers x + y < 10 and the largest node sum in a 4 x 3 grid is 3 + 2 = 5, so
    // each of the 12 nodes is expected exactly once.
    scan.Rasterize(P(-50, -50, 0), P(60, -50, 1), P(-50, 60, 2));
    std::vector<std::pair<int, int>> points = scan.Points();
    std::sort(points.begin(), points.end());
    std::vector<std::pair<int, int>> all;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            all.emplace_back(i, j);
    EXPECT_EQ(all, points);
    // The first triangle ends left of the grid and below it, the second starts at x = 5, right of
    // the last column 3.
    EXPECT_TRUE(Scan(P(-9, -9, 0), P(-2, -9, 0), P(-9, -1, 0), 4, 3).empty());
    EXPECT_TRUE(Scan(P(5, 0, 0), P(9, 0, 0), P(5, 2, 0), 4, 3).empty());
}

TEST(TriangleScanConversion, InterleavedRows)
{
    struct CountCase
    {
        int rows, n, k, expected;
    };
    // A division k of n holds the rows k, k + n, k + 2n and so on. Of 11 rows, division 2 of 3
    // holds 2, 5 and 8, which is one less than the other two divisions.
    const CountCase counts[] = {{12, 2, 1, 6}, {11, 3, 0, 4}, {11, 3, 1, 4}, {11, 3, 2, 3}, {12, 1, 0, 12}};
    for (const CountCase& c : counts)
    {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, division " + std::to_string(c.k) + " of " + std::to_string(c.n));
        EXPECT_EQ(c.expected, RecordingScan(4, c.rows, FieldInterleaving(c.n, c.k)).GetRowCount());
    }
    // Real rows 0 to 10 seen by division 1 of 2: rows 1, 3, 5, 7, 9.
    RecordingScan scan(4, 12, FieldInterleaving(2, 1), true);
    EXPECT_DOUBLE_EQ(1.0, scan.GetRowOrigin());
    EXPECT_DOUBLE_EQ(0.5, scan.GetRowsPerUnit());
    // The points are in real rows and must be converted first, as Rasterize expects grid rows.
    // With origin 1 and 0.5 rows per unit, y = 0 becomes -0.5 and y = 10 becomes 4.5, so column 0
    // covers rows 0 to 4.
    const P a = scan.ToGrid(P(0, 0, 0)), b = scan.ToGrid(P(4, 0, 0)), c = scan.ToGrid(P(0, 10, 0));
    scan.Rasterize(a, b, c);
    std::vector<int> rows;
    for (const Visit& v : scan.visits)
        if (v.i == 0)
            rows.push_back(v.j);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), rows);
}

TEST(TriangleScanConversion, CapsReportTheCoverageWithoutHeights)
{
    RecordingScan scan(20, 20);
    scan.RasterizeMinNails(P(0, 0, 0), P(4, 0, 5), P(0, 4, 9));
    const auto minPoints = scan.Points();
    // Both cap scans append to the same list, so the first result is copied out and the list
    // emptied before the second.
    scan.visits.clear();
    scan.RasterizeMaxNails(P(0, 0, 0), P(4, 0, 5), P(0, 4, 9));
    EXPECT_EQ(minPoints, scan.Points());
    EXPECT_EQ(Scan(P(0, 0, 0), P(4, 0, 5), P(0, 4, 9)), minPoints);
    for (const Visit& v : scan.visits)
        EXPECT_EQ(kMax, v.kind);
}

TEST(TriangleScanConversion, CopyingKeepsTheGridAndClearsTheTriangle)
{
    RecordingScan scan(6, 12, FieldInterleaving(3, 2), true);
    // The normal, a vertex and the plane normal are all given non-zero values before copying;
    // otherwise the zeros expected in the copy would prove nothing.
    scan.SetTriangleNormal(0.0f, 0.0f, 1.0f);
    scan.Vertices()[1] = P(1, 2, 3);
    scan.Rasterize(P(0, 0, 0), P(4, 0, 1), P(0, 3, 2));
    const RecordingScan copy(scan);
    EXPECT_EQ(scan.GetColumnCount(), copy.GetColumnCount());
    EXPECT_EQ(scan.GetRowCount(), copy.GetRowCount());
    EXPECT_EQ(scan.GetRowOrigin(), copy.GetRowOrigin());
    EXPECT_EQ(scan.GetRowsPerUnit(), copy.GetRowsPerUnit());
    EXPECT_EQ(scan.GetColumnsPerUnit(), copy.GetColumnsPerUnit());
    EXPECT_TRUE(copy.GetOriginFlag());
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(0.0f, copy.GetTriangleNormal()[k]);
        EXPECT_EQ(0.0, copy.GetPlaneNormal()[k]);
        EXPECT_EQ(0.0, copy.Vertices()[1].x + copy.Vertices()[1].y + copy.Vertices()[1].z);
    }
}

TEST(TriangleScanConversion, SmoothedNormalsAreInterpolatedNotMadeUnit)
{
    const PF p[3] = {PF(0.3f, 0.2f, 1.0f), PF(9.7f, 1.1f, 2.0f), PF(3.2f, 8.9f, -1.0f)};
    struct Case
    {
        const char* name;
        PF n[3];
    };
    // The second case has lengths 1, 3 and about 0.7. Halfway between (0, 0, 1) and (3, 0, 0) the
    // result is (1.5, 0, 0.5), longer than 1, and it has to be reported that way.
    const Case cases[] = {{"equal", {PF(0.6f, 0, 0.8f), PF(0.6f, 0, 0.8f), PF(0.6f, 0, 0.8f)}},
                          {"different lengths", {PF(0, 0, 1), PF(3, 0, 0), PF(0, -0.5f, 0.5f)}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingSmoothScan scan(20, 20);
        scan.RasterizeTriangle(p[0], p[1], p[2], c.n[0], c.n[1], c.n[2]);
        ASSERT_GT(scan.visits.size(), 20u);
        for (const Visit& v : scan.visits)
        {
            // Barycentric weights solved directly.
            const double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y, x2 = p[2].x, y2 = p[2].y;
            // This is twice the signed area of the triangle, the common divisor of the weights. At
            // the third vertex both l0 and l1 are 0 and l2 is 1.
            const double det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
            const double l0 = ((y1 - y2) * (v.i - x2) + (x2 - x1) * (v.j - y2)) / det;
            const double l1 = ((y2 - y0) * (v.i - x2) + (x0 - x2) * (v.j - y2)) / det;
            const double l2 = 1.0 - l0 - l1;
            const double expected[3] = {l0 * c.n[0].x + l1 * c.n[1].x + l2 * c.n[2].x,
                                        l0 * c.n[0].y + l1 * c.n[1].y + l2 * c.n[2].y,
                                        l0 * c.n[0].z + l1 * c.n[1].z + l2 * c.n[2].z};
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(expected[k], v.normal[k], 1e-6) << v.i << "," << v.j << " component " << k;
        }
    }
}
} // namespace triangle_scan_conversion_test
