/*
 * Tests a tube built from an outer primitive and an interior cylinder, so that a triangle inside
 * the hole counts as free. Fixed triangles cover hole, wall and outside; random moves are compared
 * with a sampled solid of revolution. SetPosition or SetMotion places the tube before a triangle
 * is checked, and the later call replaces the earlier. The last test calls HollowContact directly
 * to limit the number of intervals it can store.
 */
#include <collprim/hollow/CollisionHollowGeometry.h>
#include <collprim/kinds/qnCollCone.h>
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/kinds/qnCollSphere.h>
#include <collprim/swept/qnProfToolMakers.h>

#include "SweptTestSupport.h"

#include <collprim/core/qnCollCoreException.h>
#include <sweepdist/prof/Dreieck.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Werkzeug.h>

#include <gtest/gtest.h>

namespace collision_hollow_geometry_tests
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

// A tube of outer radius 5 and hole radius 3 from height 1 to 11.
cc::CollisionHollowGeometry Tube()
{
    return cc::CollisionHollowGeometry(cc::qnCollCylinder(1, 5, 10, 0, kTolerance),
                                       std::make_unique<cc::CollisionInteriorCylinder>(3, 10));
}

oracle::RevolvedSolid TubeSolid()
{
    // The solid spans 0 to 10 and leaves out the offset of 1 that Tube() has.
    return {0, 10, [](double) { return 5.0; }, [](double) { return 3.0; }};
}

TEST(CollisionHollowGeometry, StaticTriangles)
{
    cc::CollisionHollowGeometry tube = Tube();
    tube.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    // The height counts from zero and includes the offset: 1 + 10.
    EXPECT_EQ(tube.GetHeight(), 11);
    EXPECT_EQ(tube.GetOffset(), 1);
    TestTriangle inHole({{0, 0, 5}, {1, 0, 5}, {0, 1, 6}});
    ExpectResult(tube.CheckMain(inHole.coll), false, 1, 0);
    // Distances from the axis run from 3.5 to 4, between hole radius 3 and outer radius 5, so the
    // triangle crosses neither surface and must still be a hit.
    TestTriangle inWall({{3.5, 0, 5}, {4, 0, 5}, {3.5, 0.5, 6}});
    ExpectResult(tube.CheckMain(inWall.coll), true, 0, 1);
    TestTriangle acrossWall({{0, 0, 5}, {6, 0, 5}, {0, 1, 6}});
    ExpectResult(tube.CheckMain(acrossWall.coll), true, 0, 1);
    TestTriangle outside({{6, 0, 5}, {7, 0, 5}, {6, 1, 6}});
    // The outer variant's own empty answer.
    ExpectResult(tube.CheckMain(outside.coll), false, 1, 0);
}

TEST(CollisionHollowGeometry, RefusalsAndPlacement)
{
    try
    {
        cc::CollisionHollowGeometry(cc::qnCollSphere(0, 1, kTolerance),
                                    std::make_unique<cc::CollisionInteriorCylinder>(0.5, 2));
        ADD_FAILURE();
    }
    catch (const cc::CollCoreException& e)
    {
        EXPECT_EQ(e.GetMessage(), misc::qnstring(L"Incorrect geometry used as hollow geometry"));
    }
    EXPECT_THROW(cc::CollisionHollowGeometry(cc::qnCollCylinder(0, 2, 5, 0, kTolerance),
                                             std::make_unique<cc::CollisionInteriorCylinder>(3, 5)),
                 prof::HohlWerkzeugFehler);
    cc::CollisionHollowGeometry tube = Tube();
    EXPECT_THROW(tube.CheckMain(qnTPoint3d<double>(0, 0, 0)), misc::qnException);
    tube.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp));
    EXPECT_TRUE(tube.IsMoving());
    // Were the motion still in force, the wall would sweep across the triangle on its way to x =
    // 10 and the check below would report a hit.
    tube.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    EXPECT_FALSE(tube.IsMoving());
    TestTriangle inHole({{0, 0, 5}, {1, 0, 5}, {0, 1, 6}});
    ExpectResult(tube.CheckMain(inHole.coll), false, 1, 0);
    // The clone is checked without a placement of its own, so it must carry over both the position
    // and the hole.
    const std::unique_ptr<cc::qnCollPrimitiveGeo> clone = tube.Clone();
    ExpectResult(clone->CheckMain(inHole.coll), false, 1, 0);
}

TEST(CollisionHollowGeometry, MovingAgreesWithPosedProfile)
{
    oracle::RandomGeometry rng(36132);
    cc::CollisionHollowGeometry tube = Tube();
    int hits = 0;
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        const qnCollMotion m = testprim::RandomMotion(rng, rng.InBox(1), rng.Number(4, 12), 0);
        // Height 6 is the middle of an upright tube from 1 to 11, which puts the triangle near the
        // tube at some moment of the move.
        const oracle::Triangle tri = rng.Around(m.GetPositionAt(rng.Number(0, 1)).point + kUp * 6, 2);
        testprim::ExpectAgreesMoving(tube, TubeSolid(), m, tri, {0.05, 16, 2000});
        // Nothing here sets m on the tube, so this relies on ExpectAgreesMoving having done it.
        hits += tube.CheckMain(TestTriangle(tri).coll).collides;
    }
    // Agreement would also hold if no triangle were hit, so at least three hits are required.
    EXPECT_GT(hits, 2);
}

// A small triangle crossed by both walls in turn has two material contacts;
// with room for one, the list runs full and the outer shape's contact ends
// the interval, which still holds the sampled contact.
TEST(CollisionHollowGeometry, FullIntervalListKeepsTheLastExit)
{
    const cc::qnCollCylinder outer(0, 5, 10, 0, kTolerance);
    const cc::CollisionInteriorCylinder hole(3, 10);
    cc::CollisionHollowGeometry tube(outer, std::make_unique<cc::CollisionInteriorCylinder>(3, 10));
    const qnCollMotion m(qnTPoint3d<double>(-10, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp);
    tube.SetMotion(m);
    // With 20 units of travel, the front wall passes the triangle at about t = 0.25 to 0.37 and
    // the rear wall at about 0.65 to 0.77.
    const oracle::Triangle t{{0, -0.2, 4}, {0.3, 0.2, 4}, {0, 0.1, 5}};
    TestTriangle tri(t);
    const cc::qnCheckRes all = tube.CheckMain(tri.coll);
    ASSERT_TRUE(all.collides);

    const std::unique_ptr<prof::Werkzeug> outerTool = cc::MakeProfCylinderTool(10, 5, 0);
    const cc::ProfHollowTool tool(cc::ProfToolPart(*outerTool, 0, 10, 5, 5),
                                  cc::ProfToolPart(hole.GetProfTool(), 0, 10, 3, 3));
    const prof::Bewegung motion = oracle::LiftedMotion(m.startPoint, m.startAxis, m.endPoint, m.endAxis, 0);
    prof::Dreieck simplex(tri.v[0], tri.v[1], tri.v[2]);
    const cc::qnCheckRes full = cc::HollowContact(tool, motion, simplex, 1);
    ASSERT_TRUE(full.collides);
    const oracle::SampledContact sampled =
        oracle::SampleProfMotion(motion, TubeSolid(), oracle::TriangleSamples(t, 16), 0);
    ASSERT_TRUE(sampled.any);
    EXPECT_LE(full.start, sampled.first + 1e-6);
    EXPECT_GE(full.end, sampled.last - 1e-6);
    // Ending with the first contact would give about 0.37, while the rear wall leaves at about
    // 0.77.
    EXPECT_NEAR(full.end, all.end, 1e-6);
}
} // namespace
} // namespace collision_hollow_geometry_tests
