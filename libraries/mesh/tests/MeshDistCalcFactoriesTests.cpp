// The factories of the mesh distance calculators: what each builds, that every
// result owns its object alone, and that the keys of a map reach the answers.
#include "MeshTestSupport.h"

#include <mesh/qnDistCalc.h>
#include <mesh/qnDistToolMeshPoint.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace mesh_dist_calc_factories_tests
{
using namespace meshtest;

TEST(MeshDistCalcFactories, OneMeshTwiceGivesTwoIndependentCalculators)
{
    // The calculators receive the address of this mesh. It is declared before them and so outlives
    // them.
    const cadcam::qnTMeshF cube = MakeCube<float>(2.0f);
    const auto first = distTool::CreateMeshPointDistCalc(&cube, 100, 100);
    const auto second = distTool::CreateMeshPointDistCalc(&cube, 100, 100);
    ASSERT_FALSE(first.IsNull());
    ASSERT_FALSE(second.IsNull());
    EXPECT_NE(first.Get(), second.Get());
    // A count of 1 on both results shows that neither the factory nor the other calculator keeps a
    // reference.
    EXPECT_EQ(first.GetRefCount(), 1);
    EXPECT_EQ(second.GetRefCount(), 1);
    EXPECT_TRUE(first.GetData()->owner);
    EXPECT_NE(dynamic_cast<distTool::qnDistToolMeshPoint*>(first.Get()), nullptr);
    for (const P3f& q : {P3f(1, 1, 5), P3f(-3, 1, 1), P3f(1, 1, 1), P3f(4, 4, 4)})
    {
        SCOPED_TRACE(q.z);
        // Exact comparison: both calculators are built from the same mesh and arguments, so even
        // the rounding must agree.
        EXPECT_EQ(first->GetDistance(q), second->GetDistance(q));
    }
    // The cube spans 0 to 2 on each axis: z = 5 is 3 above the top, and the centre is 1 from every
    // face.
    EXPECT_FLOAT_EQ(first->GetDistance(P3f(1, 1, 5)), 3.0f);
    EXPECT_FLOAT_EQ(first->GetDistance(P3f(1, 1, 1)), 1.0f) << "unsigned inside";
}

TEST(MeshDistCalcFactories, TheKeysOfTheMapReachTheAnswers)
{
    const cadcam::qnTMeshF near = MakeCube<float>(1.0f);
    const cadcam::qnTMeshF far = MakeCube<float>(1.0f, P3f(10, 0, 0));
    // Keys 3 and 9 are neither consecutive nor zero-based, so an answer giving a position in the
    // map instead of its key would fail.
    const distTool::qnDistToolMeshPoint::MeshMap meshes{{3, &near}, {9, &far}};
    const auto calc = distTool::CreateDistToolMeshPoint(meshes, 100, 16);
    EXPECT_EQ(calc.GetRefCount(), 1);
    // The near cube covers x 0 to 1 and the far one 10 to 11, which leaves no query in doubt about
    // its mesh. For example, x = 13 is 13 - 11 = 2 from the far cube.
    const struct
    {
        P3f query;
        std::int32_t key;
        float distance;
    } cases[] = {{P3f(0.5f, 0.5f, 1.5f), 3, 0.5f}, {P3f(-1, 0.5f, 0.5f), 3, 1.0f},
                 {P3f(10.5f, 0.5f, 3), 9, 2.0f}, {P3f(13, 0.5f, 0.5f), 9, 2.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.query.x);
        P3f nearest, normal;
        // Starts at a value no case expects, so a key that was never written is noticed.
        std::int32_t key = -1;
        EXPECT_FLOAT_EQ(calc->FindNearestWithMeshKey(c.query, nearest, normal, key), c.distance);
        EXPECT_EQ(key, c.key);
    }
}

TEST(MeshDistCalcFactories, TheProxyAnswersAsItsCalculatorAndTheDeviationOfAMeshWithItselfIsZero)
{
    const cadcam::qnTMeshF cube = MakeCube<float>(1.0f);
    for (const std::int32_t useCache : {0, 1})
    {
        SCOPED_TRACE(useCache);
        const auto proxy = distTool::CreateMeshDistCalcProxy(&cube, useCache, 100, 100, false);
        EXPECT_EQ(proxy.GetRefCount(), 1);
        EXPECT_NE(dynamic_cast<distcalc::qn3dDistCalcMeshProxy<float>*>(proxy.Get()), nullptr);
        EXPECT_FLOAT_EQ(proxy->GetDistance(P3f(0.5f, 0.5f, 3)), 2.0f);
        // The repeated query must give the same 3 - 1 = 2 with either value of useCache.
        EXPECT_FLOAT_EQ(proxy->GetDistance(P3f(0.5f, 0.5f, 3)), 2.0f) << "answered again";

        const auto same = distTool::CreateMaxDevCalc(&cube, &cube, useCache);
        EXPECT_EQ(same.GetRefCount(), 1);
        // Exactly zero, with no tolerance, because both sides are the same object.
        EXPECT_EQ(same->GetDistance(), 0.0f);
        // The addresses must be the caller's own, not those of copies.
        EXPECT_EQ(same->GetFirstMesh(), &cube);
        EXPECT_EQ(same->GetSecondMesh(), &cube);
    }
}
} // namespace mesh_dist_calc_factories_tests
