// The stock surface point nearest to a point, found from the nails: the
// edge cases of the 3-axis and three-direction searches as tables, points
// far outside the grid, the minimum radius and the order of ties; with the
// turning spindle on, points on the turned groove's surface of revolution.
#include "EngineToolTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/stock/qnvClosestSurfacePoint.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

// Equal squared distances: lower i, then lower j, then Z before Y before X.
// On a cube all three directions share one grid, so the last nail with
// material of one direction stands as far from an edge as the outline's
// face of the other.
TEST_F(ClosestSurfacePoint, TiesGoToTheNailMetFirst)
{
    MakeEngine("", false, false);
    PlaceStock(3, 20.0f, 20.0f, 0.25f);
    auto& w = dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
    ArdevalUtil::qnFieldCoordinateScaling sx, sy, sz;
    w.GetFieldScaling(sx, sy, sz);
    ASSERT_EQ(sx.count, sz.count);
    ASSERT_EQ(sx.GetCoordinate(7), sz.GetCoordinate(7));
    const float mid = sx.GetCoordinate(40), next = sx.GetCoordinate(41), last = sx.GetCoordinate(sx.count - 2);
    const float face = 20.0f;
    struct Case
    {
        const char* name;
        Point point;
        Point position;
        float best;
    };
    const float half = (mid + next) / 2.0f;
    const Case cases[] = {
        {"between two nails along x: the lower i", Point(half, mid, face), Point(mid, mid, face),
         (half - mid) * (half - mid)},
        {"between two nails along y: the lower j", Point(mid, half, face), Point(mid, mid, face),
         (half - mid) * (half - mid)},
        {"a Z nail's top and an X nail's end: Z", Point(face, mid, face), Point(last, mid, face),
         (face - last) * (face - last)},
        {"a Y nail's end and an X nail's end: Y", Point(face, face, mid), Point(last, face, mid),
         (face - last) * (face - last)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSurfacePointSearch s;
        ASSERT_TRUE(FindClosestSurfacePoint(w, c.point, 0.1f, s));
        EXPECT_FLOAT_EQ(c.best, s.best);
        EXPECT_FLOAT_EQ(c.position.x, s.position.x);
        EXPECT_FLOAT_EQ(c.position.y, s.position.y);
        EXPECT_FLOAT_EQ(c.position.z, s.position.z);
    }
}

// The radius of revolution of the groove a round insert (radius 5) turns
// into a cylinder of radius 5 along x: its centre plunged at x = 10 to
// radius 6, then fed to x = 12.
double GrooveRadius(double x)
{
    double r = 5.0;
    for (const double centre : {10.0, 12.0})
        if (std::fabs(x - centre) < 5.0)
            r = std::min(r, 6.0 - std::sqrt(25.0 - (x - centre) * (x - centre)));
    if (x > 10.0 && x < 12.0)
        r = 1.0;
    return r;
}

// With the spindle on the rotational field answers: every point found from
// outside the turned groove lies on its surface of revolution within one
// radial spacing, at the angle of the point asked, and no point of the
// outline is nearer by more than a spacing.
TEST_F(ClosestSurfacePoint, TheTurningSpindleSearchesTheRotationalField)
{
    constexpr float kStep = 0.25f;
    MakeEngine("", false, false);
    engine->ForceDataModel(3);
    engine->SetPrecision(kStep);
    engine->SetStockCylinder(20, 5, Point(0, 0, 0), Point(1, 0, 0), enginetest::kNone, enginetest::kNoneMax);
    engine->SetTurningSpindleMode(1);
    engine->SetTool(enginetooltest::ToolPointer(new cadcam::qnRoundTurningTool()), 1);
    engine->Cut(At(10, 0, 9), At(10, 0, 6));
    engine->Cut(At(10, 0, 6), At(12, 0, 6));
    engine->OnSimulationEnded();
    Ardeval::qnvWorkpiece& w = *engine->GetWorkpiece();
    int radialHits = 0, axialHits = 0;
    for (const double x : {2.0, 6.5, 8.0, 9.5, 10.5, 11.0, 12.5, 14.0, 17.5})
        for (const double degrees : {0.0, 60.0, 135.0, 250.0})
            for (const double rho : {5.5, 7.0, 9.0})
            {
                const double a = degrees * 3.14159265358979 / 180.0;
                const Point p(float(x), float(rho * std::cos(a)), float(rho * std::sin(a)));
                SCOPED_TRACE(std::to_string(x) + " at " + std::to_string(degrees) + " degrees, radius " +
                             std::to_string(rho));
                qnvSurfacePointSearch s;
                ASSERT_TRUE(FindClosestSurfacePoint(w, p, 10.0f, s));
                EXPECT_EQ(-1, s.k);
                EXPECT_TRUE((s.i == -1) != (s.j == -1)) << s.i << ", " << s.j;
                radialHits += s.j == -1 ? 1 : 0;
                axialHits += s.i == -1 ? 1 : 0;
                const double found = std::hypot(double(s.position.y), double(s.position.z));
                EXPECT_NEAR(GrooveRadius(double(s.position.x)), found, kStep) << s.position.x;
                // The found point lies in the half-plane of the point asked.
                const double ay = std::cos(a), az = std::sin(a);
                EXPECT_NEAR(0.0, ay * double(s.position.z) - az * double(s.position.y), 1e-4);
                EXPECT_GE(ay * double(s.position.y) + az * double(s.position.z), -1e-4);
                // Nothing of the outline lies nearer than the point found, by
                // more than a spacing.
                const double d = std::sqrt(double(s.best));
                for (int k = 0; k <= 2000; ++k)
                {
                    const double u = 20.0 * k / 2000.0;
                    EXPECT_GE(std::hypot(u - x, GrooveRadius(u) - rho) + kStep, d) << u;
                }
            }
    EXPECT_GT(radialHits, 0);
    EXPECT_GT(axialHits, 0);
    // Radius 0 still searches 15 radial spacings: the surface 2 mm away.
    qnvSurfacePointSearch near;
    EXPECT_TRUE(FindClosestSurfacePoint(w, Point(3, 0, 7), 0.0f, near));
    EXPECT_NEAR(5.0f, near.position.z, kStep);
    // Inside the groove's mouth nothing lies within 15 spacings (3.75 mm).
    qnvSurfacePointSearch none;
    EXPECT_FALSE(FindClosestSurfacePoint(w, Point(11, 0, 7), 0.0f, none));
    EXPECT_EQ(3e38f, none.best);
}
} // namespace closest_surface_point_test
