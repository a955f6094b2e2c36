// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "StockLogTestSupport.h"

#include <qnArdevalCore/meshproc/qnvMeshRepair.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace mesh_repair_test
{
using Ardeval::qnvMeshRepair;
using Mesh = cadcam::qnTMesh<float>;
using MeshPtr = misc::qnAutoPointer<Mesh>;
using P = cadcam::qnTPoint3d<float>;
using Tri = Mesh::triangle_type;

MeshPtr MakeMesh(const std::vector<P>& points, const std::vector<std::array<std::uint32_t, 3>>& faces,
                 float precision = 1e-6f)
{
    Mesh::TriangleVector triangles;
    for (const auto& f : faces)
        triangles.emplace_back(f[0], f[1], f[2], P(0, 0, 1));
    const cadcam::qnContainerMeshF container(points, triangles, measures::qnUnitsFactory::Millimeters,
                                             precision);
    return MeshPtr(new Mesh(container));
}

// An open bowl: a square rim 10 x 10 at z = 10 fanned to its centre at z = 0.
MeshPtr Bowl(float precision = 1e-6f)
{
    return MakeMesh({P(0, 0, 10), P(10, 0, 10), P(10, 10, 10), P(0, 10, 10), P(5, 5, 0)},
                    {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}, precision);
}

MeshPtr Tetrahedron()
{
    return MakeMesh({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1)},
                    {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}});
}

// How many triangles use each undirected edge, by corner coordinates.
std::map<std::pair<std::tuple<float, float, float>, std::tuple<float, float, float>>, int>
EdgeUse(const Mesh& m)
{
    std::map<std::pair<std::tuple<float, float, float>, std::tuple<float, float, float>>, int> use;
    for (const Tri& t : m.GetTriangles())
        for (int k = 0; k < 3; ++k)
        {
            const P& a = m.GetPoints()[t.indices[k]];
            const P& b = m.GetPoints()[t.indices[(k + 1) % 3]];
            auto ka = std::make_tuple(a.x, a.y, a.z), kb = std::make_tuple(b.x, b.y, b.z);
            ++use[{std::min(ka, kb), std::max(ka, kb)}];
        }
    return use;
}

class MeshRepairTest : public stocktest::StockLogTest
{
};

TEST_F(MeshRepairTest, DebugLinesAndClosedMeshUnchanged)
{
    ShowDebugMessages();
    const MeshPtr closed = Tetrahedron();
    const std::vector<P> points = closed->GetPoints();
    qnvMeshRepair repair;
    repair.CloseOpenMesh(closed);
    const std::vector<std::string> expected = {
        "Retrieve the deepest z-value in the mesh", "Convert to Open Mesh", "GetCoarseBoundary",
        "Pull down the borders to the point of deepest to get closed sides",
        "Create additional 0 triangles. "};
    EXPECT_EQ(expected, LogLines());
    EXPECT_EQ(4u, closed->GetTriangles().size());
    EXPECT_EQ(points, closed->GetPoints());

    ClearLog();
    const MeshPtr empty = MakeMesh({}, {});
    repair.CloseOpenMesh(empty);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_TRUE(empty->GetTriangles().empty());
}

TEST_F(MeshRepairTest, NullPointers)
{
    qnvMeshRepair repair;
    for (const MeshPtr& m :
         {MeshPtr(), MeshPtr(new Mesh(Mesh::PointVectorPtr(new Mesh::PointVector()),
                                      Mesh::TriangleVectorPtr(), measures::qnUnitsFactory::Millimeters))})
    {
        try
        {
            repair.CloseOpenMesh(m);
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(misc::qnstring(L"Accessing QN_NULL pointer"), e.GetMessage());
        }
    }
}

TEST_F(MeshRepairTest, BowlCurtainReachesTheLowestPointInEveryPrecision)
{
    for (const float precision : {1e-6f, 0.001f})
    {
        SCOPED_TRACE(precision);
        const MeshPtr bowl = Bowl(precision);
        qnvMeshRepair repair;
        repair.CloseOpenMesh(bowl);
        EXPECT_EQ(0.0f, qnvMeshRepair::GetDeepestZ(bowl));
        // Four rim sides, two curtain triangles each.
        EXPECT_EQ(12u, bowl->GetTriangles().size());
        const Mesh::PointVector& cp = *repair.GetCurtainPoints();
        const Mesh::TriangleVector& ct = *repair.GetCurtainTriangles();
        ASSERT_EQ(8u, ct.size());
        for (std::size_t k = 0; k < ct.size(); ++k)
        {
            SCOPED_TRACE(k);
            const P& p0 = cp[3 * k];
            const P& p1 = cp[3 * k + 1];
            const P& p2 = cp[3 * k + 2];
            EXPECT_EQ(0.0f, std::min({p0.z, p1.z, p2.z}));
            // First of a pair (A, A', B), second (B, A', B'): the border runs A -> B.
            const bool first = k % 2 == 0;
            const P a = first ? p0 : p1;
            const P b = first ? p2 : p0;
            // The height of A for the first, of B for the second: p0 in both.
            const float h = p0.z;
            const P& n = ct[k].normal;
            EXPECT_FLOAT_EQ(h * (b.y - a.y), n.x);
            EXPECT_FLOAT_EQ(-h * (b.x - a.x), n.y);
            EXPECT_EQ(0.0f, n.z);
            EXPECT_GT(n.x * (b.y - a.y) - n.y * (b.x - a.x), 0.0f);
        }
        // Welded to the rim: every rim edge now has the fan on one side and the curtain on the other.
        int rimEdges = 0;
        for (const auto& e : EdgeUse(*bowl))
            if (std::get<2>(e.first.first) == 10.0f && std::get<2>(e.first.second) == 10.0f)
            {
                ++rimEdges;
                EXPECT_EQ(2, e.second);
            }
        EXPECT_EQ(4, rimEdges);
    }
}

TEST_F(MeshRepairTest, DegenerateSegmentsCountButAddNothing)
{
    ShowDebugMessages();
    const MeshPtr mesh = Bowl();
    qnvMeshRepair repair;
    // A segment vertical in plan, then one lying at the deepest z.
    const std::vector<Ardeval::CoarseBoundary::Polyline> borders = {
        {Ardeval::CoarseBoundary::Point(0, 0, 5), Ardeval::CoarseBoundary::Point(0, 0, 7),
         Ardeval::CoarseBoundary::Point(1, 0, 0), Ardeval::CoarseBoundary::Point(2, 0, 0)}};
    repair.PullDownBorders(borders, 0.0f, mesh);
    // The middle segment (0, 0, 7) -> (1, 0, 0) is a real one.
    EXPECT_EQ((std::vector<std::string>{"Create additional 6 triangles. "}), LogLines());
    EXPECT_EQ(1u, repair.GetCurtainTriangles()->size());
    EXPECT_EQ(5u, mesh->GetTriangles().size());
}
} // namespace mesh_repair_test
