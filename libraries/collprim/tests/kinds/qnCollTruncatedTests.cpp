/*
 * Checks slices of a sphere and of a filled torus, cut by two planes across the axis. Cut heights
 * are measured from the lowest point of the whole body, and the lower cut is then placed at the
 * offset, so a body height z ends up at offset + z - lower cut. Constructor results and points at
 * rest are worked out by hand; random motions are compared with the profiles from SphereSlice and
 * TorusSlice, which need the same shift as a lift.
 */
#include <collprim/kinds/qnCollTruncated.h>

#include "SweptTestSupport.h"

#include <sweepdist/prof/Fehler.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qn_coll_truncated_tests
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

oracle::RevolvedSolid SphereSlice(double R, double lo, double hi)
{
    // The centre is at height R: for R = 2 and z = 1 the radius is sqrt(4 - 1). The max keeps
    // rounding near the poles from giving a negative root.
    return {lo, hi, [=](double z) { return std::sqrt(std::max(0.0, R * R - (z - R) * (z - R))); }, {}};
}

oracle::RevolvedSolid TorusSlice(double Rc, double r, double lo, double hi)
{
    oracle::RevolvedSolid s = oracle::FilledTorusSolid(Rc, r);
    // Only the limits are narrowed; the radius is still asked for at heights of the uncut torus.
    s.zLo = lo;
    s.zHi = hi;
    return s;
}

TEST(CollTruncated, Construction)
{
    const cc::qnCollTruncatedSphere top(0.5, 2, 1, 4, 1, kTolerance);
    // The upper cut at 4 is the pole of a ball of radius 2, so no disc remains there. The lower
    // cut at 1 leaves one of radius sqrt(3).
    EXPECT_EQ(top.GetUpperRadius(), 0);
    EXPECT_FALSE(top.GetParams().GetSlice().HasUpperDisc());
    EXPECT_TRUE(top.GetParams().GetSlice().HasLowerDisc());
    EXPECT_DOUBLE_EQ(top.GetLowerRadius(), std::sqrt(3.0));
    // The offset 0.5, the slice of 3 and the extra length 1 add up to 4.5. The bounding radius
    // below leaves out the extra length and uses 3.5.
    EXPECT_EQ(top.GetHeight(), 4.5);
    // Widest at height 2 inside the slice, three high above the offset.
    EXPECT_DOUBLE_EQ(top.GetBoundingRadius(), std::sqrt(4.0 + 3.5 * 3.5));
    // Equal cuts leave an empty slice, which is refused at construction.
    EXPECT_THROW(cc::qnCollTruncatedSphere(0, 2, 3, 3, 0, kTolerance), prof::WerkzeugFehler);

    const cc::qnCollTruncatedTorus corner(0, 4, 1, 0, 1, 0, kTolerance);
    // This slice is the lower half of the tube: radius 4 - 1 = 3 at the bottom, growing to the
    // full 4 at the height of the tube centres.
    EXPECT_EQ(corner.GetLowerRadius(), 3) << "the guard gives outer - tube at the bottom";
    EXPECT_EQ(corner.GetUpperRadius(), 4);
    EXPECT_EQ(cc::TorusRadiusAtHeight(1, 4, 1), 4);
    // Half a tube radius below the tube centres, the tube adds sqrt(1 - 0.25) to 3.
    EXPECT_DOUBLE_EQ(cc::TorusRadiusAtHeight(0.5, 4, 1), 3 + std::sqrt(0.75));

    cc::qnCollTruncatedSphere s(0, 2, 1, 3, 0, kTolerance);
    testprim::ExpectLineRefused(s, L"Check for qnCollTruncatedSphere with a line not implemented yet");
    cc::qnCollTruncatedTorus t(0, 4, 1, 0, 1, 0, kTolerance);
    testprim::ExpectLineRefused(t, L"Check for qnCollTruncatedTorus with a line not implemented yet");
}

TEST(CollTruncated, StaticChecks)
{
    // The ball of radius 2 cut between heights 1 and 3, the cut at the offset 0.
    cc::qnCollTruncatedSphere s(0, 2, 1, 3, 0, kTolerance);
    s.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    // On the lower disc.
    ExpectResult(s.CheckMain(qnTPoint3d<double>(0, 0, 0)), true, 0, 1);
    // On the widest circle.
    ExpectResult(s.CheckMain(qnTPoint3d<double>(2, 0, 1)), true, 0, 1);
    // The widest circle is at body height 2, now at height 1; an excess of 2e-12 is already enough
    // to be free.
    ExpectResult(s.CheckMain(qnTPoint3d<double>(2 + 2e-12, 0, 1)), false, 1, 0);
    // Below the cut.
    ExpectResult(s.CheckMain(qnTPoint3d<double>(0, 0, -0.01)), false, 1, 0);
    // Above the upper cut.
    ExpectResult(s.CheckMain(qnTPoint3d<double>(0, 0, 2.01)), false, 1, 0);

    cc::qnCollTruncatedTorus t(1, 4, 1, 0, 1, 0, kTolerance);
    t.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    // The slice fills heights 1 to 2, so this triangle passes above it, although the uncut torus
    // would reach up to 3.
    TestTriangle above({{-9, -9, 2.2}, {9, -9, 2.2}, {0, 9, 2.5}});
    ExpectResult(t.CheckMain(above.coll), false, 1, 0);
    TestTriangle across({{-9, -9, 0.5}, {9, -9, 0.5}, {0, 9, 3}});
    ExpectResult(t.CheckMain(across.coll), true, 0, 1);

    // After a motion a position makes it static again.
    t.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(50, 0, 0), kUp));
    t.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    EXPECT_FALSE(t.IsMoving());
    // The upper cut is at height 2 with radius 4, and points on the cut plane itself count as
    // contact.
    ExpectResult(t.CheckMain(qnTPoint3d<double>(3.9, 0, 2)), true, 0, 1);
}

TEST(CollTruncated, AgreesWithPosedProfile)
{
    oracle::RandomGeometry rng(36130);
    cc::qnCollTruncatedSphere sphere(0.5, 2, 0.5, 3, 0, kTolerance);
    cc::qnCollTruncatedTorus torus(0.5, 3, 1, 0.4, 1.6, 0, kTolerance);
    const oracle::RevolvedSolid sphereSolid = SphereSlice(2, 0.5, 3);
    const oracle::RevolvedSolid torusSolid = TorusSlice(2, 1, 0.4, 1.6);
    testprim::OracleCase sphereCase, torusCase;
    sphereCase.ownLift = torusCase.ownLift = true;
    // The lift is the offset less the lower cut: 0 for the sphere, 0.1 for the torus, whose height
    // 0.4 must come to lie at 0.5.
    sphereCase.lift = 0.5 - 0.5;
    torusCase.lift = 0.5 - 0.4;
    int hits = 0;
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        const qnCollMotion m = testprim::RandomMotion(rng, rng.InBox(1), rng.Number(2, 8), i % 3 ? 0 : 0.2);
        const oracle::Triangle tri = rng.Around(m.GetPositionAt(rng.Number(0, 1)).point + kUp * 1.5, 3);
        testprim::ExpectAgreesMoving(sphere, sphereSolid, m, tri, sphereCase);
        testprim::ExpectAgreesAtRest(sphere, sphereSolid, m.GetPositionAt(0.5), tri, sphereCase);
        testprim::ExpectAgreesMoving(torus, torusSolid, m, tri, torusCase);
        testprim::ExpectAgreesAtRest(torus, torusSolid, m.GetPositionAt(0.5), tri, torusCase);
        hits += torus.CheckMain(TestTriangle(tri).coll).collides;
    }
    // Agreement means little if hardly any trial touches, so a few torus contacts are required.
    EXPECT_GT(hits, 2);
}
} // namespace
} // namespace qn_coll_truncated_tests
