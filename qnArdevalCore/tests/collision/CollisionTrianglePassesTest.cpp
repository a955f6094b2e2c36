// The two triangle passes of a collision-mesh check: when the surface pass
// runs, its maps' one reservation, and which nails it marks as crossed by
// the material surface.
#include "../ScopedSettingSupport.h"
#include "../TargetMeshTestSupport.h"
#include "TriangleCheckTestSupport.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <gtest/gtest.h>

namespace collision_triangle_passes_test
{
using Ardeval::qnvMeshCollisionChecker;
using targetmeshtest::MeshF;
using targetmeshtest::P3d;
using targetmeshtest::P3f;
using Frame = MATH::Frame<float>;
using Q = MATH::Quaternion<float>;

namespace
{
qnvMeshCollisionChecker::Mesh Cube()
{
    return qnvMeshCollisionChecker::Mesh(new MeshF(targetmeshtest::MakeBox(P3d(-1, -1, -1), P3d(1, 1, 1), 2)));
}

Frame Above(float x, float y, float gap)
{
    return Frame(P3f(x, y, 3.0f + gap), Q(1, 0, 0, 0));
}

Ardeval::qnvCollisionQuery Query(bool point)
{
    Ardeval::qnvCollisionQuery::Request request;
    request.wantsCollisionPoint = point;
    return Ardeval::qnvCollisionQuery(request, nullptr, nullptr);
}

std::size_t MarkedNails(const qnvMeshCollisionChecker& checker, int direction)
{
    std::size_t n = 0;
    for (const auto& block : checker.GetSurfaceCells(direction))
        n += block.second.size();
    return n;
}
} // namespace

// The cube 0.25 beside and above the stock's edge at x = 10, z = 2: its
// grown box holds material at the edge, 0.35 away from the cube.
class CollisionTrianglePasses : public testing::Test
{
protected:
    triangle_check_test_support::Stock s;
    std::vector<Ardeval::MeshCollisionRecord> records;
    qnvMeshCollisionChecker checker;
    settingstest::ScopedSetting<int> distanceMode{&Ardeval::qnvEngineDebug::m_CollisionMeshMode, 1};

    void CheckBesideTheEdge(float level)
    {
        const std::int32_t id = checker.AddMesh(Cube(), {level});
        checker.MoveMesh(id, Frame(P3f(11.25f, 5.0f, 3.25f), Q(1, 0, 0, 0)));
        checker.CheckMeshes(s.stock, records, Query(false));
    }
};

TEST_F(CollisionTrianglePasses, TheSurfaceMapsAreReservedOncePerLife)
{
    CheckBesideTheEdge(0.3f);
    EXPECT_TRUE(records.empty());
    ASSERT_TRUE(checker.AreSurfaceCellsReserved());
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        const Ardeval::qnvListSurface& surface = s.stock.GetSurface(d);
        EXPECT_GE(double(checker.GetSurfaceCells(d).bucket_count()),
                  0.05 * surface.GetCountU() * surface.GetCountV());
    }
    checker.Reset();
    EXPECT_FALSE(checker.AreSurfaceCellsReserved());
}

TEST_F(CollisionTrianglePasses, OnlyBorderAndDifferingNailsAreMarked)
{
    CheckBesideTheEdge(0.3f);
    // The z nails inside the edge all hold [0, 2]: only the last material
    // column, beside the empty border one, is marked.
    const Ardeval::qnvListSurface& z = s.stock.GetSurface(2);
    EXPECT_GT(MarkedNails(checker, 2), 0u);
    for (const auto& block : checker.GetSurfaceCells(2))
        for (const auto& nail : block.second)
            EXPECT_GE(nail.first + 2, z.GetCountU()) << "nail " << nail.first << ", " << nail.second;
    // Nearer than the level: the distance test finds the edge.
    CheckBesideTheEdge(0.6f);
    EXPECT_EQ(records.size(), 1u);
}
TEST_F(CollisionTrianglePasses, AQuickHitThatSatisfiesTheQueryEndsTheCheck)
{
    checker.MoveMesh(checker.AddMesh(Cube(), {0.5f}), Above(5, 5, -0.5f));
    checker.CheckMeshes(s.stock, records, Query(false));
    EXPECT_EQ(records.size(), 1u);
    EXPECT_FALSE(checker.AreSurfaceCellsReserved()) << "no surface pass";
}

} // namespace collision_triangle_passes_test
