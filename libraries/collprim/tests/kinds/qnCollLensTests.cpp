/*
 * Checks the lens primitive, a body bounded by two spherical caps with an optional flat middle.
 * Construction cases cover the derived height, the choice of profile tool and the refused
 * dimensions; random motions and triangles are then compared with LensSolid, an independent radius
 * by height. The solid takes its total height from the primitive, so that height is verified
 * separately in the construction test.
 */
#include <collprim/build/qnCollPrimitiveList.h>
#include <collprim/hollow/qnCollSplitters.h>
#include <collprim/kinds/qnCollLens.h>

#include "SweptTestSupport.h"

#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Linse.h>

#include <testsupport/DynamicType.h>

#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

namespace qn_coll_lens_tests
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

// Caps of radius R whose arcs turn about (flat radius, R) and (flat, H - R).
oracle::RevolvedSolid LensSolid(double R, double H, double flat)
{
    return {0,
            H,
            [=](double z)
            {
                // For R = 5, H = 2 and no flat part, the middle z = 1 gives d = -4 and a radius of
                // sqrt(25 - 16) = 3. The max below keeps rounding at the tips from producing the
                // root of a negative number.
                const double d = z <= H / 2 ? z - R : z - (H - R);
                return flat + std::sqrt(std::max(0.0, R * R - d * d));
            },
            {}};
}

void ExpectMessage(double R, double D, double flat, const wchar_t* text)
{
    try
    {
        cc::qnCollLens(R, D, 0, 0, kTolerance, flat, 0, 0);
        // Reached only if the constructor accepts the dimensions. An exception of an unrelated
        // type is not caught here and fails the test through the framework.
        ADD_FAILURE();
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_EQ(e.GetMessage(), misc::qnstring(text));
    }
}

TEST(CollLens, Construction)
{
    const cc::qnCollLens thin(5, 6, 1, 3, kTolerance, 0, 0.5, 0.25);
    // The second argument is the full width: each cap is 5 - sqrt(25 - 9) = 1 high, so two make 2.
    // The offset 1 brings GetHeight to 3.
    EXPECT_DOUBLE_EQ(thin.GetLensHeight(), 2);
    EXPECT_EQ(testsupport::DynamicType(thin.GetParams().GetProfTool()), typeid(prof::Linse));
    EXPECT_DOUBLE_EQ(thin.GetHeight(), 3);
    EXPECT_DOUBLE_EQ(thin.GetBoundingRadius(), std::sqrt(9.0 + 9.0));
    EXPECT_EQ(thin.GetExtraLength2(), 0.25);
    EXPECT_EQ(thin.GetParams().GetMode(), 3);
    // Half the width equals the cap radius here, the largest width allowed, and the lens is a full
    // ball of height 10.
    EXPECT_DOUBLE_EQ(cc::qnCollLens(5, 10, 0, 0, kTolerance, 0, 0, 0).GetLensHeight(), 10);
    EXPECT_EQ(
        testsupport::DynamicType(cc::qnCollLens(5, 6, 0, 0, kTolerance, 1, 0, 0).GetParams().GetProfTool()),
        typeid(prof::Linse_flach));
    ExpectMessage(4, 10, 0, L"Lens radius(0.5 * H) exceed max possible value.");
    ExpectMessage(5, 4, 2.5, L"Lens flatnessRadius exceed Lens actual radius");
    // A flat radius equal to half the width, 2, passes the text check above but leaves no cap, and
    // the profile tool throws its own type.
    EXPECT_THROW(cc::qnCollLens(5, 4, 0, 0, kTolerance, 2, 0, 0), prof::WerkzeugFehler);
    cc::qnCollLens lens(5, 6, 0, 0, kTolerance, 0, 0, 0);
    testprim::ExpectLineRefused(lens, L"Check for qnCollLens with a line not implemented yet");

    cc::qnCollPrimitiveList list(kTolerance);
    // AddLens takes the width before the cap radius, the reverse of the constructor. Width 6 and
    // radius 5 give a lens height of 2, and the offset 2 makes 4.
    list.AddLens(6, 5, 2, 1, 0, 0.5, 0.5);
    EXPECT_EQ(cc::TellPrimitiveType(*list.GetPrimitive(0)), 7);
    EXPECT_DOUBLE_EQ(list.GetPrimitive(0)->GetHeight(), 4);
}

TEST(CollLens, AgreesWithPosedProfile)
{
    oracle::RandomGeometry rng(36124);
    cc::qnCollLens round(3, 4, 0.5, 0, kTolerance, 0, 0, 0);
    cc::qnCollLens flat(3, 4, 0.5, 0, kTolerance, 0.8, 0, 0);
    const oracle::RevolvedSolid roundSolid = LensSolid(3, round.GetLensHeight(), 0);
    const oracle::RevolvedSolid flatSolid = LensSolid(3, flat.GetLensHeight(), 0.8);
    int hits = 0;
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        const qnCollMotion m = testprim::RandomMotion(rng, rng.InBox(1), rng.Number(2, 8), i % 3 ? 0 : 0.2);
        const oracle::Triangle tri = rng.Around(m.GetPositionAt(rng.Number(0, 1)).point + kUp, 2.5);
        testprim::ExpectAgreesMoving(round, roundSolid, m, tri);
        testprim::ExpectAgreesAtRest(round, roundSolid, m.GetPositionAt(0.5), tri);
        testprim::ExpectAgreesMoving(flat, flatSolid, m, tri);
        testprim::ExpectAgreesAtRest(flat, flatSolid, m.GetPositionAt(0.5), tri);
        hits += flat.CheckMain(TestTriangle(tri).coll).collides;
    }
    // Without some real contacts the comparisons could agree on misses alone.
    EXPECT_GT(hits, 2);
    // A point at rest by the distance; a moving one straight to the contact.
    round.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    // The lens is widest, with radius 2, at half its height above the offset; the two points
    // straddle that rim by 0.01.
    const double mid = 0.5 + round.GetLensHeight() / 2;
    ExpectResult(round.CheckMain(qnTPoint3d<double>(1.99, 0, mid)), true, 0, 1);
    ExpectResult(round.CheckMain(qnTPoint3d<double>(2.01, 0, mid)), false, 1, 0);
}
} // namespace
} // namespace qn_coll_lens_tests
