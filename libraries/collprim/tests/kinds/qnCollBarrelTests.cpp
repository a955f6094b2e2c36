/*
 * Checks the plain, advanced and truncated barrel primitives, first by their derived dimensions
 * and refused inputs, then by contacts worked out by hand, and last against solids of revolution
 * built independently from the same arc. ArcSolid turns an arc into a radius per height, and the
 * random test hands that solid to the helpers together with the primitive, a motion and a
 * triangle. Each primitive is compared both moving and at rest in the middle of the same motion.
 */
#include <collprim/kinds/qnCollBarrel.h>
#include <collprim/kinds/qnCollTruncated.h>
#include <collprim/swept/qnProfToolMakers.h>

#include "SweptTestSupport.h"

#include <sweepdist/prof/AsyTonne.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Konus.h>
#include <sweepdist/prof/Zylinder.h>

#include <testsupport/DynamicType.h>

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

namespace qn_coll_barrel_tests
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

// The radius at height z is the arc's half chord there plus centreRadius, which may be negative
// when the centre lies beyond the axis. Clamping at 0 keeps the root real at heights the arc does
// not reach.
oracle::RevolvedSolid ArcSolid(double H, double arcRadius, double centreHeight, double centreRadius)
{
    return {0,
            H,
            [=](double z)
            {
                const double a = arcRadius * arcRadius - (z - centreHeight) * (z - centreHeight);
                return std::sqrt(std::max(0.0, a)) + centreRadius;
            },
            {}};
}

TEST(CollBarrel, Construction)
{
    const cc::qnCollBarrel plain(1, 2, 2, 0, 0.5, kTolerance);
    EXPECT_DOUBLE_EQ(plain.GetParams().GetArcCentreHeight(), 1);
    // The arc of radius 2 is centred at height 1, so at the bottom the radius is sqrt(2 * 2 - 1 *
    // 1) = sqrt(3).
    EXPECT_DOUBLE_EQ(plain.GetParams().GetBottomRadius(), std::sqrt(3.0));
    EXPECT_EQ(plain.GetHeight(), 1.5);
    EXPECT_DOUBLE_EQ(plain.GetBoundingRadius(), std::sqrt(1.5 * 1.5 + 4));
    EXPECT_EQ(testsupport::DynamicType(plain.GetParams().GetProfTool()), typeid(prof::AsyTonne_flach));

    const cc::qnCollBarrelAdvanced advanced(2, 1.4, 2, 0.5, 0, 0, kTolerance);
    EXPECT_EQ(advanced.GetParams().GetBottomRadius(), 2);
    EXPECT_EQ(advanced.GetParams().GetArcCentreToTop(), 2);
    // The centre at 1.2 lies above the height of 1, and the distance to the top is held at 0
    // instead of becoming -0.2.
    const cc::qnCollBarrelAdvanced high(1, 1.4, 2, 0.5, 1.2, 0, kTolerance);
    EXPECT_EQ(high.GetParams().GetArcCentreToTop(), 0) << "the centre above the top";

    // An arc as good as straight: a cone or a cylinder tool.
    EXPECT_EQ(testsupport::DynamicType(*cc::MakeProfBarrelTool(1, 2, 3, 1e9, 0)),
              typeid(prof::Konus_links_hoch));
    EXPECT_EQ(testsupport::DynamicType(*cc::MakeProfBarrelTool(2, 2, 3, 1e10, 0)),
              typeid(prof::Zylinder_flach));
    // The arc reaches the axis at the bottom, or never gets down there.
    EXPECT_THROW(cc::qnCollBarrel(1, 1, 1, 0, 0, kTolerance), prof::WerkzeugFehler);
    // The arc of radius 1 is centred at the top, 2 above the bottom, so it ends before it gets
    // down there. With a height of 1 it would just meet the axis.
    EXPECT_THROW(cc::qnCollBarrel(2, 1, 1, 0, 0, kTolerance), prof::WerkzeugFehler);
    // The chord from radius 1 to radius 2 over a height of 3 is sqrt(10) = 3.16 long, more than
    // the diameter 2 of the arc's circle.
    EXPECT_THROW(cc::MakeProfBarrelTool(1, 2, 3, 1, 0), prof::WerkzeugFehler)
        << "an arc shorter than its chord";

    cc::qnCollBarrel b(2, 1.5, 2, 1, 0, kTolerance);
    cc::qnCollBarrelAdvanced a(2, 1.4, 2, 0.5, 0.8, 0, kTolerance);
    testprim::ExpectLineRefused(b, L"Check for qnCollBarrel with a line not implemented yet");
    testprim::ExpectLineRefused(a, L"Check for qnCollBarrelAdvanced with a line not implemented yet");
    const cc::qnCollTruncatedBarrel tb(0, 2, 1.5, 2, 1, 0.5, 1.5, 0, kTolerance);
    // A margin of 0 demands that the stored lower radius equals the profile's radius at the lower
    // cut exactly.
    EXPECT_NEAR(tb.GetLowerRadius(), tb.GetParams().RadiusAt(0.5), 0);
    testprim::ExpectLineRefused(const_cast<cc::qnCollTruncatedBarrel&>(tb),
                                L"Check for qnCollTruncatedBarrel with a line not implemented yet");
}

TEST(CollBarrel, PointsAtRestAndMoving)
{
    cc::qnCollBarrel b(1, 2, 2, 0, 0, kTolerance); // the arc about (height 1, axis) of radius 2
    b.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    ExpectResult(b.CheckMain(qnTPoint3d<double>(1.9, 0, 0.9)), true, 0, 1);
    // The bottom radius is sqrt(3) = 1.732, so this point is only 0.018 outside. It is free
    // although that is less than 0.04: the check at rest adds no tolerance.
    ExpectResult(b.CheckMain(qnTPoint3d<double>(1.75, 0, 0)), false, 1, 0);
    // Moving points are not rejected by the base plane: one just below it is
    // measured and found free.
    b.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp));
    ExpectResult(b.CheckMain(qnTPoint3d<double>(5, 0, -0.1)), false, 1, 0);
    const cc::qnCheckRes r = b.CheckMain(qnTPoint3d<double>(5, 0, 1));
    EXPECT_TRUE(r.collides);
    // At height 1 the barrel has its full radius 2, so the point at x = 5 is inside while the axis
    // travels from x = 3 to x = 7 of 10.
    EXPECT_NEAR(r.start, 0.3, 1e-6);
    EXPECT_NEAR(r.end, 0.7, 1e-6);
}

TEST(CollBarrel, AgreesWithPosedProfile)
{
    oracle::RandomGeometry rng(36123);
    cc::qnCollBarrel plain(2, 1.5, 2, 1, 0.5, kTolerance);
    // The largest radius 2 and a centre 1 beyond the axis give an arc radius of 3 and a centre
    // radius of -1.
    const oracle::RevolvedSolid plainSolid = ArcSolid(2, 3, plain.GetParams().GetArcCentreHeight(), -1);
    cc::qnCollBarrelAdvanced advanced(2, 1.4, 2, 0.5, 0.8, 0.5, kTolerance);
    // Here the centre is 0.5 out from the axis, so the arc radius is 2 - 0.5 = 1.5. At the top
    // this gives sqrt(1.5 * 1.5 - 1.2 * 1.2) + 0.5 = 1.4, the top radius passed above.
    const oracle::RevolvedSolid advancedSolid = ArcSolid(2, 1.5, 0.8, 0.5);
    cc::qnCollTruncatedBarrel truncated(0.5, 2, 1.5, 2, 1, 0.5, 1.5, 0, kTolerance);
    oracle::RevolvedSolid truncatedSolid = plainSolid;
    // Truncation keeps the plain barrel's profile and narrows only the height range.
    truncatedSolid.zLo = 0.5;
    truncatedSolid.zHi = 1.5;
    testprim::OracleCase cut;
    cut.ownLift = true;
    cut.lift = 0;
    int hits = 0;
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        const qnCollMotion m = testprim::RandomMotion(rng, rng.InBox(1), rng.Number(2, 8), i % 3 ? 0 : 0.2);
        const oracle::Triangle tri = rng.Around(m.GetPositionAt(rng.Number(0, 1)).point + kUp * 1.5, 3);
        testprim::ExpectAgreesMoving(plain, plainSolid, m, tri);
        testprim::ExpectAgreesAtRest(plain, plainSolid, m.GetPositionAt(0.5), tri);
        testprim::ExpectAgreesMoving(advanced, advancedSolid, m, tri);
        testprim::ExpectAgreesAtRest(advanced, advancedSolid, m.GetPositionAt(0.5), tri);
        testprim::ExpectAgreesMoving(truncated, truncatedSolid, m, tri, cut);
        testprim::ExpectAgreesAtRest(truncated, truncatedSolid, m.GetPositionAt(0.5), tri, cut);
        hits += plain.CheckMain(TestTriangle(tri).coll).collides;
    }
    // Agreement on misses alone would prove little, so at least three of the twelve triangles must
    // touch the plain barrel.
    EXPECT_GT(hits, 2);
}
} // namespace
} // namespace qn_coll_barrel_tests
