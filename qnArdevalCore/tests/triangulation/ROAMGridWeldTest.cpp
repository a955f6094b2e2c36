// The welded mesh of a collector whose points lie on whole grid numbers
// against the container mesh's own weld of the same collector: the same
// points in the same order with the same data, the same triangles, the same
// precision, on grid soups and on soups the grid weld must hand back
// (heights within the tolerance, fractions, negative or huge coordinates,
// values that are not finite).
#include <qnArdevalCore/triangulation/qnvVertexDataMesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace ROAMGridWeldTest
{
using namespace Ardeval;
using Mesh = qnvTriangulator::Mesh;
using P3 = cadcam::qnTPoint3d<float>;

std::uint32_t Bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

bool SamePoint(const qnvVertexPoint& a, const qnvVertexPoint& b)
{
    const qnvVertexData &d = a.data, &e = b.data;
    return Bits(a.point.x) == Bits(b.point.x) && Bits(a.point.y) == Bits(b.point.y) &&
           Bits(a.point.z) == Bits(b.point.z) && d.deviation == e.deviation && Bits(d.normal[0]) == Bits(e.normal[0]) &&
           Bits(d.normal[1]) == Bits(e.normal[1]) && Bits(d.normal[2]) == Bits(e.normal[2]) && d.stamp == e.stamp &&
           d.chunkId == e.chunkId && d.flag0 == e.flag0 && d.flag1 == e.flag1 && d.flag2 == e.flag2 &&
           d.auxId == e.auxId;
}

void ExpectSameAsTheContainersWeld(const qnvROAMMeshCollector& collector)
{
    const misc::qnAutoPointer<Mesh> got = CreateWeldedMesh(measures::qnUnitsFactory::Units(1), collector);
    Mesh want(measures::qnUnitsFactory::Units(1), cadcam::qnMeshPrecision<float>::value);
    RebuildWithWelding(want, collector);
    EXPECT_EQ(want.GetPrecision(), got->GetPrecision());
    ASSERT_EQ(want.GetPoints().size(), got->GetPoints().size());
    for (std::size_t k = 0; k < want.GetPoints().size(); ++k)
        ASSERT_TRUE(SamePoint(want.GetPoints()[k], got->GetPoints()[k])) << "point " << k;
    ASSERT_EQ(want.GetTriangles().size(), got->GetTriangles().size());
    for (std::size_t k = 0; k < want.GetTriangles().size(); ++k)
    {
        const auto &a = want.GetTriangles()[k], &b = got->GetTriangles()[k];
        ASSERT_EQ(std::vector<std::uint32_t>(a.indices, a.indices + 3),
                  std::vector<std::uint32_t>(b.indices, b.indices + 3))
            << "triangle " << k;
        EXPECT_EQ(Bits(a.normal.x), Bits(b.normal.x));
        EXPECT_EQ(Bits(a.normal.z), Bits(b.normal.z));
    }
}

// Points straight into the lists (the collector's own checks would drop
// some), three per triangle, on a side x side grid with few heights and two
// kinds of data, so that many points meet at one place and not all weld.
qnvROAMMeshCollector GridSoup(unsigned seed, int side, std::size_t triangles, const std::vector<float>& heights)
{
    qnvROAMMeshCollector c(1e-6f);
    std::mt19937 random(seed);
    for (std::size_t t = 0; t < triangles; ++t)
    {
        for (int k = 0; k < 3; ++k)
        {
            qnvVertexData data;
            data.normal[2] = random() % 4 == 0 ? -1.0f : 1.0f;
            data.stamp = int(random() % 2);
            const P3 p(float(random() % unsigned(side)), float(random() % unsigned(side)),
                       heights[random() % heights.size()]);
            c.points->push_back(qnvVertexPoint(data, p));
        }
        const std::uint32_t n = std::uint32_t(c.points->size());
        c.triangles->emplace_back(n - 3, n - 2, n - 1, P3(0.0f, float(t % 3), 1.0f));
    }
    return c;
}

TEST(ROAMGridWeld, GivesTheContainersWeldOnGridSoupsAndWhereItHandsBack)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> apart = {0.0f, -0.0f, 1.5f, 2.25f, 7.0f, 1e-5f};
    const struct
    {
        const char* name;
        int side;
        std::size_t triangles;
        std::vector<float> heights;
        // A point set afterwards, at position `at`, or none.
        std::size_t at;
        P3 point;
    } cases[] = {
        {"grid", 40, 5000, apart, 0, P3(0, 0, 0)},
        {"one column and row", 1, 300, apart, 0, P3(0, 0, 0)},
        {"wide grid", 3000, 20000, apart, 0, P3(0, 0, 0)},
        {"heights within the tolerance", 6, 2000, {1.0f, 1.0f + 5e-7f, 3.0f}, 0, P3(0, 0, 0)},
        {"a fraction", 20, 2000, apart, 17, P3(3.5f, 2.0f, 1.5f)},
        {"a negative coordinate", 20, 2000, apart, 17, P3(3.0f, -1.0f, 1.5f)},
        {"a huge coordinate", 20, 2000, apart, 17, P3(3.0f, 4194304.0f, 1.5f)},
        {"a NaN height", 20, 2000, apart, 17, P3(3.0f, 2.0f, nan)},
        {"an infinite height", 20, 2000, apart, 17, P3(3.0f, 2.0f, inf)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvROAMMeshCollector soup = GridSoup(unsigned(c.triangles), c.side, c.triangles, c.heights);
        if (c.at != 0)
            (*soup.points)[c.at].point = c.point;
        ExpectSameAsTheContainersWeld(soup);
    }
    // An empty collector and a single triangle.
    ExpectSameAsTheContainersWeld(qnvROAMMeshCollector(1e-6f));
    ExpectSameAsTheContainersWeld(GridSoup(3, 4, 1, apart));
}
} // namespace ROAMGridWeldTest
