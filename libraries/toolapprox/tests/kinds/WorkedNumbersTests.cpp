// The worked numbers of the kinds' profiles: vertices read by the oracle, and
// the failures with their messages and codes.
#include "ApproximationTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnToolApproximations.h>

#include <cadcam/qnIsEqual.h>
#include <cadcam/qncadcamCodes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace worked_numbers_tests
{
namespace
{
using namespace approxtest;
using namespace cadcam;

// Survives the large tolerances that the tips refuse.
cadcam::qnArborDefinition<double> WideArbor()
{
    return CylinderArbor(30.0, 50.0);
}

// The coordinates are written out to six decimals, hence the tolerance 1e-6 at the end.
TEST(WorkedNumbers, ProfileVertices)
{
    // The tip angle 118 leaves the cutting edge 90 - 59 = 31 degrees above the horizontal, so the
    // cone is 5 * 0.600861 = 3.0043 high.
    const double drillTip = 5.0 * std::tan(Deg(31.0));
    ExpectVertexCases(
        {
            {"end mill D10 L20 S30, t 0.1",
             [] { return Own(new qnEndMill(10, Holder(), 30, 20, Arbor(), kMm)); },
             0.1,
             {{0, 0.1}, {4.9, 0.1}, {4.9, 20}},
             {{4.9, 20}, {4.9, 30}}},
            {"lollipop mill D10 Do6",
             [] { return Own(new qnLolMill(10, Holder(), 30, 15, Arbor(), 6, kMm)); },
             0.0,
             {{0, 0}, {3, 9}, {3, 15}},
             {{3, 15}, {3, 30}}},
            {"lollipop mill Do = D",
             [] { return Own(new qnLolMill(10, Holder(), 30, 15, Arbor(), 10, kMm)); },
             0.0,
             {{0, 0}, {5, 5}, {5, 15}},
             {{5, 15}, {5, 30}}},
            {"bore bar D10 c1 taper 10 L20",
             [] {
                 // The corner circle about (4, 1) touches the side at (4 + cos 10, 1 + sin 10) =
                 // (4.984808, 1.173648), slightly above its centre because the side leans inwards.
                 // The side then climbs 18.826352 and moves in by 3.319594 to x = 1.665214.
                 return Own(new qnBoreBar(10, Holder(), 30, 20, Arbor(), 1, 10, kCorner,
                                          Extender(10, 20, kMm), kMm));
             },
             0.0,
             {{0, 0}, {4, 0}, {4.984808, 1.173648}, {1.665214, 20}},
             {{1.665214, 20}, {1.665214, 30}}},
            {"face mill D10 c1 Do14 taper 45",
             []
             {
                 // The corner's centre is (5, 1), so the arc ends at (5 + sin 45, 1 - cos 45). The
                 // cone covers the remaining 1.292893 to the outside radius 7 and climbs by the
                 // same amount to 1.585786.
                 return Own(new qnFaceMill(10, Holder(), 30, 20, Arbor(), 1, 14, 45, kCorner,
                                           Extender(10, 20, kMm), kMm));
             },
             0.0,
             {{0, 0}, {5, 0}, {5.707107, 0.292893}, {7, 1.585786}, {7, 20}},
             {{7, 20}, {7, 30}}},
            {"drill 118",
             [] { return Own(new qnDrill(10, Holder(), 30, 15, Arbor(), 118, kMm)); },
             0.0,
             {{0, 0}, {5, drillTip}, {5, 15}},
             {{5, 15}, {5, 30}}},
            {"drill 180",
             [] { return Own(new qnDrill(10, Holder(), 30, 15, Arbor(), 180, kMm)); },
             0.1,
             {{0, 0.1}, {4.9, 0.1}, {4.9, 15}},
             {{4.9, 15}, {4.9, 30}}},
            {"centre drill D10 dp4 lp6 120/90",
             [] {
                 // The 120 degree point on the pilot radius 2 is 2 * tan 30 = 1.154701 high. The
                 // pilot ends that much below 6, at 4.845299, and the 90 degree cone adds the
                 // radial width 3.
                 return Own(new qnCtrDrill(10, Holder(), 30, 15, Arbor(), 120, 90, 4, 6,
                                           Extender(10, 15, kMm), kMm));
             },
             0.0,
             {{0, 0}, {2, 1.154701}, {2, 4.845299}, {5, 7.845299}, {5, 15}},
             {{5, 15}, {5, 30}}},
        },
        1e-6);
}

// The ball has radius 5 and ends where it meets the neck radius. For a neck radius of 3 the sweep
// from the lowest point is 180 - asin(3 / 5) = 180 - 36.8699 = 143.1301 degrees; for a neck as
// wide as the ball it stops at the equator after 90.
TEST(WorkedNumbers, LollipopBallSweep)
{
    const struct
    {
        double outsideDiameter;
        double sweep;
    } cases[] = {{6.0, 143.1301}, {10.0, 90.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.outsideDiameter);
        const qnLolMill tool(10, Holder(), 30, 15, Arbor(), c.outsideDiameter, kMm);
        const qnLolMillApproximation<double> approximation(tool, 0.0, 0.0);
        const qn2dArc<double>* ball = AsArc(**approximation.GetCuttingPartContour().begin());
        ASSERT_NE(ball, nullptr);
        EXPECT_NEAR(ball->GetSweepAngle(), c.sweep, 1e-4);
    }
    // Repeated with an exact comparison: with neck and ball equally wide the sweep has to be 90
    // without any rounding error.
    const qnLolMill full(10, Holder(), 30, 15, Arbor(), 10, kMm);
    EXPECT_EQ(AsArc(**qnLolMillApproximation<double>(full, 0.0, 0.0).GetCuttingPartContour().begin())
                  ->GetSweepAngle(),
              90.0);
}

// The three tools agree in each dimension they share. The extra value 3 of the taps has no
// counterpart in the countersink, so equality also shows that it does not enter the profile.
TEST(WorkedNumbers, TapsEqualTheCountersinkOfTheirCorner)
{
    for (const double corner : {0.0, 1.0})
        for (const double t : {0.0, 0.1})
        {
            SCOPED_TRACE("corner " + std::to_string(corner) + ", t " + std::to_string(t));
            // The type has to go with the radius: corner 0 is passed as having no corner.
            const CornerType type = corner > 0.0 ? kCorner : kNoCorner;
            const qnCSink sink(10, Holder(), 30, 15, Arbor(), corner, type, 118, Extender(10, 15, kMm), kMm);
            const qnTapLH left(10, Holder(), 30, 15, Arbor(), corner, type, 118, 3, Extender(10, 15, kMm),
                               kMm);
            const qnTapRH right(10, Holder(), 30, 15, Arbor(), corner, type, 118, 3, Extender(10, 15, kMm),
                                kMm);
            const qnCSinkApproximation<double> expected(sink, 0.0, t);
            const qnTapLHApproximation<double> leftHand(left, 0.0, t);
            const qnTapRHApproximation<double> rightHand(right, 0.0, t);
            // The list's type is spelled out because the two addresses have different pointer
            // types, from which a bare braced list could not deduce a common one.
            for (const qnRevolvedToolApproximation<double>* tap :
                 std::initializer_list<const qnRevolvedToolApproximation<double>*>{&leftHand, &rightHand})
            {
                EXPECT_TRUE(qnIsEqual::Check(tap->GetCuttingPartContour(), expected.GetCuttingPartContour()));
                EXPECT_TRUE(
                    qnIsEqual::Check(tap->GetNonCuttingPartContour(), expected.GetNonCuttingPartContour()));
            }
        }
}

TEST(WorkedNumbers, Failures)
{
    const struct
    {
        const char* name;
        // Every row brings its own lambda type, so std::function gives them a common one. Rows
        // with code 0 are told apart by their message alone.
        std::function<void()> build;
        int code;
        std::wstring message;
    } cases[] = {
        {"convex-tip flatness",
         []
         {
             const qnConvexTipMill tool(10, Holder(), 30, 15, Arbor(), 1, 5, 3.999, Extender(10, 15, kMm),
                                        kMm);
             // The object is built and dropped at once; the error has to come from the constructor
             // itself.
             qnConvexTipMillApproximation<double>(tool, 0.0, 0.01);
         },
         0, L"profile flathnes to large"},
        {"barrel mill fillet", [] { qnBarrelMillApproximation<double>(qnBarrelMill(), 0.01, -14.0); },
         cadcam::kErrorComputingFilletParametersForQnBarrelMillTool,
         L"Error computing fillet parameters for a qnBarrelMill tool"},
        {"advanced barrel mill fillet",
         [] { qnBarrelAdvancedMillApproximation<double>(qnBarrelAdvancedMill(), 0.01, 2.0); },
         cadcam::kErrorComputingFilletParametersForQnBarrelAdvancedMillTool,
         L"Error computing fillet parameters for a qnBarrelAdvancedMill tool"},
        {"slot mill shoulder",
         []
         {
             // The shoulder radius 6 exceeds the tool radius 5, and the base at 15 lies far above
             // the flute length 5, so a neck is needed and its width is tested, even with t = 0.
             const qnSlotMill tool(10, Holder(), 5, Arbor(), 0, kNoCorner, 30, Extender(12, 15, kMm), kMm);
             qnSlotMillApproximation<double>(tool, 0.0, 0.0);
         },
         0, L"Tool shoulder wider than it's cutting part!"},
        {"end mill tolerance",
         [] { qnEndMillApproximation<double>(qnEndMill(10, Holder(), 30, 15, WideArbor(), kMm), 0.0, 5.0); },
         0, L"profile tolerance larger than toolRadius"},
        {"counterbore tolerance",
         []
         {
             // The tolerance 6 exceeds the radius 5. The end mill and spherical mill rows use
             // exactly 5, which is refused as well, since nothing of the radius would remain.
             const qnCntrBore tool(10, Holder(), 30, 15, WideArbor(), Extender(10, 15, kMm), kMm);
             qnCntrBoreApproximation<double>(tool, 0.0, 6.0);
         },
         0, L"profile tolerance larger than toolRadius or cornerRadius"},
        {"spherical mill tolerance",
         []
         { qnSpherMillApproximation<double>(qnSpherMill(10, Holder(), 30, 15, WideArbor(), kMm), 0.0, 5.0); },
         0, L"profile tolerance larger than toolRadius or cornerRadius"},
        {"slot mill tolerance",
         [] {
             qnSlotMillApproximation<double>(qnSlotMill(10, Holder(), 5, WideArbor(), 0, kNoCorner, kMm), 0.0,
                                             5.5);
         },
         0, L"profile tolerance larger than toolRadius"},
        {"convex-tip tolerance after the flatness test",
         []
         {
             // Flatness 0 with tip radius 6 passes the flatness test, so the tolerance 5, equal to
             // the tool radius, is what fails.
             const qnConvexTipMill tool(10, Holder(), 30, 15, WideArbor(), 0, 6, 0, Extender(10, 15, kMm),
                                        kMm);
             qnConvexTipMillApproximation<double>(tool, 0.0, 5.0);
         },
         0, L"profile tolerance larger than toolRadius"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The build runs twice, once for the code and once for the message, so a row's lambda must
        // fail the same way on each call. The text is compared in full, so it has to match the
        // thrown message letter for letter.
        EXPECT_EQ(ErrorCode(c.build), c.code);
        EXPECT_EQ(ErrorMessage(c.build), c.message);
    }
}
} // namespace
} // namespace worked_numbers_tests
