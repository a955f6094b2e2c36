#include "Oracles/LatticeTriangleOracle.h"

#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldRasterizer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace triangle_scan_conversion_test
{
using Ardeval::qnTriangleToHeightFieldRasterizer;
using P = cadcam::qnTPoint3d<double>;

namespace
{
struct Visit
{
    int i;
    int j;
    float height;
    float attributes[3];
};

class RecordingScan : public qnTriangleToHeightFieldRasterizer
{
public:
    using qnTriangleToHeightFieldRasterizer::qnTriangleToHeightFieldRasterizer;

    void VisitLatticePoint(std::int32_t i, std::int32_t j, float height, const float* a) override
    {
        EXPECT_EQ(i, GetCurrentColumn());
        EXPECT_EQ(j, GetCurrentRow());
        visits.push_back({i, j, height, {a[0], a[1], a[2]}});
    }

    std::vector<std::pair<int, int>> Points() const
    {
        std::vector<std::pair<int, int>> points;
        for (const Visit& v : visits)
            points.emplace_back(v.i, v.j);
        return points;
    }

    std::vector<Visit> visits;
};

std::vector<std::pair<int, int>> Scan(const P& a, const P& b, const P& c, int countI = 20, int countJ = 20)
{
    RecordingScan scan(countI, countJ);
    scan.ScanTriangle(a, b, c);
    return scan.Points();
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
        {"all points at one x", P(2, 0, 0), P(2, 5, 0), P(2, 9, 0), {}},
        {"collinear in the grid plane", P(0, 0, 0), P(2, 2, 5), P(4, 4, 1), {}},
        {"standing vertical", P(1, 1, 0), P(5, 1, 0), P(5, 1, 7), {}},
    };
    for (const CoverageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Scan(c.a, c.b, c.c));
        EXPECT_EQ(c.expected, Scan(c.c, c.a, c.b)) << "the vertex order does not matter";
    }
}

TEST(TriangleScanConversion, HeightsFollowThePlane)
{
    RecordingScan flat(20, 20);
    flat.ScanTriangle(P(0, 0, 1), P(4, 0, 1), P(0, 4, 1));
    for (const Visit& v : flat.visits)
        EXPECT_EQ(1.0f, v.height);
    // The normal of the sorted points, so its sign follows their order.
    EXPECT_NEAR(1.0, std::fabs(flat.GetPlaneNormal()[2]), 1e-12);

    RecordingScan tilted(20, 20);
    tilted.ScanTriangle(P(0, 0, 0), P(2, 0, 2), P(0, 2, 0));
    ASSERT_FALSE(tilted.visits.empty());
    for (const Visit& v : tilted.visits)
    {
        SCOPED_TRACE(std::to_string(v.i) + "," + std::to_string(v.j));
        EXPECT_EQ(float(v.i), v.height);
    }
}

TEST(TriangleScanConversion, ClippingToTheGridKeepsHeightsAndAttributes)
{
    const P a(-3.3, -2.1, 1.5), b(9.7, 1.2, -4.0), c(2.4, 11.6, 6.25);
    qnTriangleToHeightFieldRasterizer::AttributeVertex va, vb, vc;
    va.x = a.x, va.y = a.y, va.values[0] = 1.0;
    vb.x = b.x, vb.y = b.y, vb.values[0] = 2.0, vb.values[1] = 5.0;
    vc.x = c.x, vc.y = c.y, vc.values[2] = -3.0;
    RecordingScan whole(100, 100), clipped(5, 4);
    for (RecordingScan* scan : {&whole, &clipped})
    {
        scan->SetAttributeTriangle(va, vb, vc);
        scan->ScanTriangle(a, b, c);
    }
    std::vector<Visit> expected;
    for (const Visit& v : whole.visits)
    {
        if (v.i < 5 && v.j < 4)
            expected.push_back(v);
    }
    ASSERT_EQ(expected.size(), clipped.visits.size());
    ASSERT_FALSE(expected.empty());
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        EXPECT_EQ(expected[k].i, clipped.visits[k].i);
        EXPECT_EQ(expected[k].j, clipped.visits[k].j);
        EXPECT_EQ(expected[k].height, clipped.visits[k].height);
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(expected[k].attributes[n], clipped.visits[k].attributes[n]);
    }
}

TEST(TriangleScanConversion, RandomTrianglesMatchTheBruteForceCoverage)
{
    std::mt19937 random(17);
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
        const P a(coordinate(random), coordinate(random), height(random));
        const P b(a.x + scale * (coordinate(random) - 20.0), a.y + scale * (coordinate(random) - 20.0),
                  height(random));
        const P c(a.x + scale * (coordinate(random) - 20.0), a.y + scale * (coordinate(random) - 20.0),
                  height(random));
        // A linear attribute f(x, y) = u + v x + w y is reproduced exactly.
        const double u = value(random), v = value(random), w = value(random);
        RecordingScan scan(countI, countJ);
        qnTriangleToHeightFieldRasterizer::AttributeVertex attribute[3];
        const P* vertex[3] = {&a, &b, &c};
        for (int k = 0; k < 3; ++k)
        {
            attribute[k].x = vertex[k]->x;
            attribute[k].y = vertex[k]->y;
            attribute[k].values[1] = u + v * vertex[k]->x + w * vertex[k]->y;
        }
        scan.SetAttributeTriangle(attribute[0], attribute[1], attribute[2]);
        scan.ScanTriangle(a, b, c);
        const auto expected = oracle::CoveredLatticePoints({a.x, a.y}, {b.x, b.y}, {c.x, c.y}, countI, countJ);
        ASSERT_EQ(expected, scan.Points());
        // The plane through the three points.
        const P e1 = b - a, e2 = c - a;
        const double nx = e1.y * e2.z - e1.z * e2.y, ny = e1.z * e2.x - e1.x * e2.z, nz = e1.x * e2.y - e1.y * e2.x;
        for (const Visit& visit : scan.visits)
        {
            const double z = a.z - (nx * (visit.i - a.x) + ny * (visit.j - a.y)) / nz;
            EXPECT_NEAR(z, visit.height, 1e-4 * (1.0 + std::fabs(z)));
            const double f = u + v * visit.i + w * visit.j;
            EXPECT_NEAR(f, visit.attributes[1], 1e-4 * (1.0 + std::fabs(f)));
        }
        points += static_cast<int>(expected.size());
    }
    EXPECT_GT(points, 10000) << "the triangles must cover enough lattice points to test anything";
}

TEST(TriangleScanConversion, UnusableCoordinatesReportNothing)
{
    const double nan = std::nan("");
    EXPECT_TRUE(Scan(P(0, 0, 0), P(nan, 0, 0), P(0, 4, 0)).empty());
    EXPECT_TRUE(Scan(P(0, 0, 0), P(4, 0, nan), P(0, 4, 0)).empty());
    EXPECT_TRUE(Scan(P(0, 0, 0), P(1e300, 0, 0), P(0, 4, 0)).empty());
}
} // namespace triangle_scan_conversion_test
