/*
 * Checks the cone primitive on its derived dimensions, on points and triangles at rest, on random
 * motions against an independent cone solid, and on the geometry it computes for a straight sweep.
 * The expected intervals matter as much as the hit flag: for triangles at rest, [1, 0] marks one
 * rejected early by the slab between the end faces and [0, 1] one that was fully tested. The sweep
 * test reuses one cone for several motions, so it also shows that the state of one computation
 * does not leak into the next.
 */
#include <collprim/kinds/qnCollCone.h>

#include "SweptTestSupport.h"

#include <sweepdist/prof/Fehler.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qn_coll_cone_tests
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

TEST(CollCone, Construction)
{
    const cc::qnCollCone c(1, 2, 4, 3, kTolerance, 7);
    EXPECT_EQ(c.GetHeight(), 4);
    // The height counts from the reference point: offset 1 plus cone height 3 gives 4. With the
    // top radius 4 the farthest rim point is sqrt(16 + 16) away.
    EXPECT_DOUBLE_EQ(c.GetBoundingRadius(), std::sqrt(16.0 + 16.0));
    EXPECT_DOUBLE_EQ(c.GetParams().GetHalfAngle(), std::atan(2.0 / 3.0));
    EXPECT_EQ(c.GetParams().GetMode(), 7);
    // A cone height of 0 is accepted and raised to 1e-9, while a negative one throws, and so does
    // a bottom radius of 0.
    const cc::qnCollCone flat(0, 2, 4, 0, kTolerance, 0);
    EXPECT_EQ(flat.GetParams().GetConeHeight(), 1e-9);
    EXPECT_THROW(cc::qnCollCone(0, 0, 4, 3, kTolerance, 0), prof::WerkzeugFehler);
    EXPECT_THROW(cc::qnCollCone(0, 2, 4, -1, kTolerance, 0), prof::WerkzeugFehler);
    cc::qnCollCone self(1, 2, 4, 3, kTolerance, 7);
    // Assigning an object's own parameters must leave them intact.
    self.AssignParams(self.GetParams());
    EXPECT_EQ(self.GetParams().GetTopRadius(), 4);
    cc::qnCollCone other(0, 1, 0.5, 2, kTolerance, 1);
    other.AssignParams(self.GetParams());
    EXPECT_EQ(other.GetHeight(), 4);
    EXPECT_EQ(other.GetParams().GetMode(), 7);
}

TEST(CollCone, PointAtRestHasNoTolerance)
{
    cc::qnCollCone c(1, 2, 4, 3, kTolerance, 0);
    c.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    ExpectResult(c.CheckMain(qnTPoint3d<double>(0, 0, 1)), true, 0, 1);
    // The offset of 1 puts the bottom face at height 1. Even 1e-13 below it is outside, while the
    // face itself belongs to the cone.
    ExpectResult(c.CheckMain(qnTPoint3d<double>(0, 0, 1 - 1e-13)), false, 1, 0);
    // Halfway up, at 2.5, the radius is (2 + 4) / 2 = 3, so this point lies exactly on the mantle
    // and counts as a contact.
    ExpectResult(c.CheckMain(qnTPoint3d<double>(3, 0, 2.5)), true, 0, 1);
    ExpectResult(c.CheckMain(qnTPoint3d<double>(3.1, 0, 2.5)), false, 1, 0);
    ExpectResult(c.CheckMain(qnTPoint3d<double>(0, 0, 4 + 1e-13)), false, 1, 0);
    testprim::ExpectLineRefused(c, L"Check for qnCollCone with a line not implemented yet");
}

TEST(CollCone, TriangleAtRest)
{
    cc::qnCollCone c(1, 2, 4, 3, kTolerance, 0);
    c.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    // In the base plane covering the bottom disc, no vertex inside.
    TestTriangle base({{-10, -10, 1}, {10, -10, 1}, {0, 10, 1}});
    // The triangle's edges pass outside the disc of radius 2, so neither a vertex nor an edge test
    // would find this contact.
    ExpectResult(c.CheckMain(base.coll), true, 0, 1);
    // Parallel to the end faces above the top: the slab rejects.
    TestTriangle top({{-10, -10, 4.5}, {10, -10, 4.5}, {0, 10, 4.5}});
    ExpectResult(c.CheckMain(top.coll), false, 1, 0);
    // Across the slab but beside the cone: not rejected, no contact, [0, 1].
    TestTriangle beside({{6, -1, 0}, {6, 1, 0}, {6, 0, 5}});
    // At x = 6 the triangle is clear of the largest radius 4, but its heights from 0 to 5 cross
    // the slab from 1 to 4.
    ExpectResult(c.CheckMain(beside.coll), false, 0, 1);
    // Through the axis.
    TestTriangle pierced({{-1, -1, 2}, {1, -1, 2}, {0, 1, 2.5}});
    ExpectResult(c.CheckMain(pierced.coll), true, 0, 1);
}

TEST(CollCone, AgreesWithPosedProfile)
{
    oracle::RandomGeometry rng(36122);
    struct
    {
        // One cone widens upwards, one narrows and one is long and slim, so both signs of the
        // slope are covered.
        double r1, r2, H;
    } shapes[] = {{1, 2.5, 3}, {2.5, 0.5, 2}, {0.5, 1, 6}};
    for (const auto& s : shapes)
    {
        cc::qnCollCone c(0.5, s.r1, s.r2, s.H, kTolerance, 0);
        const oracle::RevolvedSolid solid = oracle::ConeSolid(s.r1, s.r2, s.H);
        int hits = 0;
        for (int i = 0; i < 16; ++i)
        {
            SCOPED_TRACE(testing::Message() << s.r1 << " " << s.r2 << " case " << i);
            const qnCollMotion m = testprim::RandomMotion(rng, rng.InBox(1), rng.Number(2, 8), 0);
            const oracle::Triangle tri = rng.Around(m.GetPositionAt(rng.Number(0, 1)).point + kUp * 2, 3.5);
            testprim::ExpectAgreesMoving(c, solid, m, tri);
            // The exact static test against the oracle with no sampling slack in the
            // cone's favour.
            testprim::ExpectAgreesAtRest(c, solid, m.GetPositionAt(0.3), tri);
            hits += c.CheckMain(TestTriangle(tri).coll).collides;
        }
        // Hits are counted anew for each shape, so every one of them needs at least two contacts
        // in its 16 runs.
        EXPECT_GE(hits, 2);
    }
}

TEST(CollCone, SweptCone)
{
    cc::qnCollCone c(0, 1, 2, 3, kTolerance, 0);
    const qnCollMotion still(qnTPoint3d<double>(1, 1, 1), qnTPoint3d<double>(1, 1, 1), kUp);
    // Without any movement nothing is swept, so the area is 0 even though an enlargement of 0.1 is
    // asked for.
    EXPECT_EQ(c.ComputeSweptCone(0.1, still, kUp), 0);
    EXPECT_TRUE(c.IsSweptStationary());
    const qnCollMotion up(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 5), kUp);
    EXPECT_EQ(c.ComputeSweptCone(0.1, up, kUp), 0);
    EXPECT_TRUE(c.IsSweptAlongAxis());
    // The stationary flag left by the previous call on the same cone must have been cleared.
    EXPECT_FALSE(c.IsSweptStationary());
    const qnCollMotion side(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp);
    const double area = c.ComputeSweptCone(0, side, kUp);
    EXPECT_FALSE(c.IsSweptAlongAxis());
    // With an enlargement of 0 the enlarged radii and height must come back as the cone's own 1, 2
    // and 3.
    EXPECT_EQ(c.GetSweptEnlargement(), 0);
    EXPECT_NEAR(c.GetEnlargedBottomRadius(), 1, 1e-12);
    EXPECT_NEAR(c.GetEnlargedTopRadius(), 2, 1e-12);
    EXPECT_NEAR(c.GetEnlargedHeight(), 3, 1e-12);
    // The side planes are the planes y = -1 and y = 1 tilted by the cone's slope.
    EXPECT_NEAR(c.GetSidePoint1().y, -1, 1e-12);
    EXPECT_NEAR(c.GetSidePoint2().y, 1, 1e-12);
    // The radius grows by 1 over a height of 3, so the side plane has the normal (0, 3, 1) /
    // sqrt(10). The absolute value leaves its sign open.
    EXPECT_NEAR(std::fabs(c.GetSidePlaneNormal1().Dot(qnTPoint3d<double>(0, 3, 1)) / std::sqrt(10.0)), 1,
                1e-12);
    // The slant length sqrt(1 * 1 + 3 * 3) times the path of 10.
    EXPECT_NEAR(area, 10 * std::sqrt(10.0), 1e-9);
}
} // namespace
} // namespace qn_coll_cone_tests
