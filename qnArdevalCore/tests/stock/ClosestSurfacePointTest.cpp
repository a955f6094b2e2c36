// The stock surface point nearest to a point, found from the nails: the
// edge cases of the 3-axis and three-direction searches as tables, points
// far outside the grid, the minimum radius and the order of ties.
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/stock/qnvClosestSurfacePoint.h>

#include <gtest/gtest.h>

namespace closest_surface_point_test
{
using namespace enginecuttest;
using Ardeval::FindClosestSurfacePoint;
using Ardeval::qnvSurfacePointSearch;

class ClosestSurfacePoint : public CutEngineTest
{
protected:
    void Make(std::int32_t model)
    {
        MakeEngine("", false, false);
        PlaceStock(model, 20.0f, 10.0f, 0.25f);
    }
    static void ExpectInitialData(const qnvSurfacePointSearch& s)
    {
        EXPECT_EQ(-1, s.data.deviation);
        EXPECT_EQ(-1, s.data.chunkId);
        EXPECT_EQ(0.0f, s.data.normal[0]);
        EXPECT_EQ(1.0f, s.data.normal[2]);
    }
};

TEST_F(ClosestSurfacePoint, ThreeAxisEdgeCases)
{
    Make(1);
    ASSERT_NE(nullptr, stock);
    stock->GetNail(40, 40).vertexData.chunkId = 17;
    struct Case
    {
        const char* name;
        Point point;
        float radius;
        bool found;
        Point position;
        float normalZ;
        std::int32_t chunk;
    };
    const Case cases[] = {
        {"outside in x", Point(-5, 10, 5), 100.0f, false, Point(0, 0, 0), 1.0f, -1},
        {"far outside in x", Point(1e30f, 10, 5), 1e30f, false, Point(0, 0, 0), 1.0f, -1},
        {"far outside below", Point(10, -1e30f, 5), 1.0f, false, Point(0, 0, 0), 1.0f, -1},
        {"just above the top", Point(10.1f, 10.05f, 10.05f), 0.1f, true, Point(10, 10, 10), 1.0f, 17},
        {"just above the bottom", Point(10, 10, 0.05f), 0.1f, true, Point(10, 10, 0), -1.0f, -1},
        {"deep inside", Point(10, 10, 5), 0.1f, true, Point(10, 10, 5), 1.0f, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSurfacePointSearch s;
        EXPECT_EQ(c.found, FindClosestSurfacePoint(*stock, c.point, c.radius, s));
        EXPECT_EQ(c.chunk, s.data.chunkId);
        EXPECT_EQ(c.normalZ, s.data.normal[2]);
        if (!c.found)
        {
            ExpectInitialData(s);
            continue;
        }
        EXPECT_FLOAT_EQ(c.position.x, s.position.x);
        EXPECT_FLOAT_EQ(c.position.y, s.position.y);
        EXPECT_FLOAT_EQ(c.position.z, s.position.z);
        EXPECT_EQ(-1, s.k);
    }
}

TEST_F(ClosestSurfacePoint, ThreeDirectionEdgeCases)
{
    Make(3);
    Ardeval::qnvWorkpiece& w = *engine->GetWorkpiece();
    struct Case
    {
        const char* name;
        Point point;
        float radius;
        bool found;
        Point position;
        std::int32_t i;
        std::int32_t k;
    };
    const Case cases[] = {
        {"farther than the radius", Point(10, 10, 30), 1.0f, false, Point(), 0, 0},
        {"far outside in x", Point(1e30f, 10, 5), 1.0f, false, Point(), 0, 0},
        {"far outside below x", Point(-1e30f, 10, 5), 1.0f, false, Point(), 0, 0},
        {"huge radius far outside", Point(1e30f, 10, 5), 3e38f, false, Point(), 0, 0},
        {"radius 0 still searches 15 spacings", Point(10, 10, 12), 0.0f, true, Point(10, 10, 10), 40, -1},
        {"tie in one nail: the lower element", Point(10, 10, 5), 6.0f, true, Point(10, 10, 0), 40, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSurfacePointSearch s;
        EXPECT_EQ(c.found, FindClosestSurfacePoint(w, c.point, c.radius, s));
        if (!c.found)
        {
            ExpectInitialData(s);
            EXPECT_EQ(3e38f, s.best);
            continue;
        }
        EXPECT_NEAR(c.position.x, s.position.x, 1e-4f);
        EXPECT_NEAR(c.position.y, s.position.y, 1e-4f);
        EXPECT_NEAR(c.position.z, s.position.z, 1e-4f);
        EXPECT_EQ(c.i, s.i);
        EXPECT_EQ(c.k, s.k);
    }
    // A side face comes back in world order: the X nails' end at x = 20.
    qnvSurfacePointSearch side;
    ASSERT_TRUE(FindClosestSurfacePoint(w, Point(20.4f, 10, 5), 1.0f, side));
    EXPECT_NEAR(20.0f, side.position.x, 1e-4f);
    EXPECT_NEAR(10.0f, side.position.y, 1e-4f);
    EXPECT_NEAR(5.0f, side.position.z, 1e-4f);
    EXPECT_EQ(-1, side.i) << "the nail index along x";
    EXPECT_NEAR(1.0f, side.data.normal[0], 1e-4f) << "the normal in world order";
}
} // namespace closest_surface_point_test
