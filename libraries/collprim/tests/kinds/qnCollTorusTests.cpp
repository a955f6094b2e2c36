/*
 * Checks the torus primitive, which counts as filled: its hole belongs to the solid, so the
 * underside is a flat disc. The constructor takes the offset, the outer radius and the tube
 * radius, and the radius of the tube centres is the difference of the last two. Fixed cases cover
 * points on the surface, early rejection of triangles and the base plane in motion; random ones
 * are compared with a filled solid of revolution.
 */
#include <collprim/kinds/qnCollTorus.h>

#include "SweptTestSupport.h"

#include <cadcam/qn3dLine.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qn_coll_torus_tests
{
namespace
{
using cadcam::qnTPoint3d;
using cc::qnCollMotion;
using cc::qnCollPosition;
using testprim::ExpectResult;
using testprim::TestTriangle;

const cc::qnTolerance kTolerance(measures::qnUnitsFactory::Millimeters, 0.04);
const qnTPoint3d<double> kUp(0, 0, 1);

TEST(CollTorus, Dimensions)
{
    const cc::qnCollTorus t(1, 5, 2, kTolerance);
    // The offset 1 plus the tube diameter 4 gives 5. The bounding radius joins that height with
    // the outer radius 5, hence sqrt(50).
    EXPECT_EQ(t.GetHeight(), 5);
    EXPECT_DOUBLE_EQ(t.GetBoundingRadius(), std::sqrt(50.0));
    EXPECT_EQ(t.GetParams().GetMajorRadius(), 3);
    EXPECT_FALSE(const_cast<cc::qnCollTorus&>(t).UpdatePreCalc(3));
    EXPECT_EQ(const_cast<cc::qnCollTorus&>(t).GetPreCalc().GetSize(), 0);
}

TEST(CollTorus, PointAtRestFillsTheHole)
{
    cc::qnCollTorus t(0, 4, 1, kTolerance); // R = 3, r = 1, tube centres at height 1
    t.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    struct
    {
        qnTPoint3d<double> X;
        bool inside;
    } cases[] = {
        {{0, 0, 1}, true},         {{4, 0, 1}, true},      {{4 + 1e-9, 0, 1}, false}, {{3, 0, 2}, true},
        {{3, 0, 2 + 1e-9}, false}, {{0, 0, -1e-9}, false}, {{3.8, 0, 1.8}, false},    {{3.5, 0, 1.5}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.X.x << " " << c.X.z);
        ExpectResult(t.CheckMain(c.X), c.inside, 0, 1);
    }
    t.SetPosition(qnCollPosition(qnTPoint3d<double>(10, 0, 0), qnTPoint3d<double>(-1, 0, 0)));
    // The axis points along -x, so the tube centres lie in the plane x = 9, where 4 is the outer
    // radius.
    ExpectResult(t.CheckMain(qnTPoint3d<double>(9, 4, 0)), true, 0, 1);
}

TEST(CollTorus, LineIsRefused)
{
    cc::qnCollTorus t(0, 4, 1, kTolerance);
    testprim::ExpectLineRefused(t, L"Check for qnCollTorus with a line not implemented yet");
}

TEST(CollTorus, TriangleRejections)
{
    cc::qnCollTorus t(1, 4, 1, kTolerance);
    t.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    // All above the slab of heights 1 to 3, all below it, and one across it.
    TestTriangle above({{-5, -5, 3.1}, {5, -5, 3.1}, {0, 5, 3.2}});
    ExpectResult(t.CheckMain(above.coll), false, 1, 0);
    TestTriangle below({{-5, -5, 0.9}, {5, -5, 0.5}, {0, 5, 0.2}});
    ExpectResult(t.CheckMain(below.coll), false, 1, 0);
    TestTriangle across({{-5, -5, 0.5}, {5, -5, 0.5}, {0, 5, 3.5}});
    // At the axis this triangle passes height 2, in the middle of the filled hole.
    ExpectResult(t.CheckMain(across.coll), true, 0, 1);
    TestTriangle beside({{6, -5, 0.5}, {6, 5, 0.5}, {6, 0, 3.5}});
    // The heights overlap the slab, but x = 6 is beyond the outer radius 4.
    ExpectResult(t.CheckMain(beside.coll), false, 1, 0);

    // Moving: all below the moving base plane is free; 2e-12 above it is measured.
    t.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp));
    TestTriangle under({{-5, -5, 0.5}, {15, -5, 0.5}, {5, 5, 1}});
    // One corner lies exactly on the base plane at height 1, which still counts as free.
    ExpectResult(t.CheckMain(under.coll), false, 1, 0);
    // Just above the plane the radius is practically 3, so |10 t - 5| <= 3 gives 0.2 to 0.8.
    const cc::qnCheckRes r = t.CheckMain(qnTPoint3d<double>(5, 0, 1 + 2e-12));
    EXPECT_TRUE(r.collides);
    EXPECT_NEAR(r.start, 0.2, 1e-4) << "the flat bottom of radius R";
    EXPECT_NEAR(r.end, 0.8, 1e-4);
}

TEST(CollTorus, AgreesWithPosedProfile)
{
    oracle::RandomGeometry rng(36121);
    const double R = 2, r = 1, h0 = 0.5;
    // The primitive wants the outer radius R + r = 3, the solid the radius R = 2 of the tube
    // centres.
    cc::qnCollTorus t(h0, R + r, r, kTolerance);
    const oracle::RevolvedSolid solid = oracle::FilledTorusSolid(R, r);
    int hits = 0;
    for (int i = 0; i < 24; ++i)
    {
        SCOPED_TRACE(i);
        // A statement of its own fixes the order of the draws; C++ does not specify the order in
        // which function arguments are evaluated.
        const qnTPoint3d<double> start = rng.InBox(1);
        const qnCollMotion m = testprim::RandomMotion(rng, start, rng.Number(2, 8), i % 2 ? 0.2 : 0);
        const oracle::Triangle tri = rng.Around(m.GetPositionAt(rng.Number(0, 1)).point + kUp * 1.5, 3.5);
        testprim::ExpectAgreesMoving(t, solid, m, tri);
        testprim::ExpectAgreesAtRest(t, solid, m.GetPositionAt(0.5), tri);
        hits += t.CheckMain(TestTriangle(tri).coll).collides;
    }
    EXPECT_GT(hits, 3);
}
} // namespace
} // namespace qn_coll_torus_tests
