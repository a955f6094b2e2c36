// The special cases of the kinds' profiles: vanishing corners and tolerances,
// limiting angles and the faces whose shrink the builders give in closed form.
#include "ApproximationTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnToolApproximations.h>

#include <gtest/gtest.h>

#include <cmath>

namespace kind_edge_case_tests
{
namespace
{
using namespace approxtest;
using namespace cadcam;

// Takes degrees because the tool angles are given in degrees, while std::tan expects radians; Deg
// does the conversion.
double TanDeg(double degrees)
{
    return std::tan(Deg(degrees));
}

TEST(KindEdgeCases, ProfileVertices)
{
    // The bore bar's side starts at (4.9, 0.1) and leans 10 degrees towards the axis up to the
    // flute length 20. It climbs 19.9, moves in by 0.176327 * 19.9 = 3.508907 and ends at about x
    // = 1.391.
    const double taperReach = 4.9 - TanDeg(10.0) * 19.9;
    // Height at which the tap's rounded point passes into its cone. A circle of radius 1 about (0,
    // 1) touches a cone of half angle 59 degrees at (cos 59, 1 - sin 59), about (0.515, 0.143).
    const double tap = 1.0 - std::sin(Deg(59.0));
    // A row gives a name, a maker for the tool, the shrink t, the vertices of the cutting part and
    // those of the non-cutting part. With D = 10 and t = 0.1 a plain flank lies at 5 - 0.1 = 4.9
    // and the bottom at 0.1, while the flute length 15 and the tool length 30 stay as they are.
    // Where a shaft follows, its first vertex repeats the last cutting vertex, so a gap at the
    // joint would show up here.
    ExpectVertexCases(
        {
            {"bull-nose mill, corner not above t: the end mill's profile",
             []
             { return Own(new qnBullMill(10, Holder(), 30, 15, Arbor(), 0.05, Extender(10, 15, kMm), kMm)); },
             0.1,
             {{0, 0.1}, {4.9, 0.1}, {4.9, 15}},
             {{4.9, 15}, {4.9, 30}}},
            {"bull-nose mill, full radius: no bottom line",
             [] { return Own(new qnBullMill(10, Holder(), 30, 15, Arbor(), 5, Extender(10, 15, kMm), kMm)); },
             0.0,
             {{0, 0}, {5, 5}, {5, 15}},
             {{5, 15}, {5, 30}}},
            {"lollipop mill, ball end above the remaining neck height: no flute side",
             [] { return Own(new qnLolMill(10, Holder(), 30, 15, Arbor(), 6, Extender(8, 15, kMm), kMm)); },
             0.0,
             {{0, 0}, {3, 9}, {4, 15}},
             {{4, 15}, {4, 30}}},
            {"lollipop mill, neck towards the shoulder base",
             [] { return Own(new qnLolMill(10, Holder(), 30, 15, Arbor(), 6, Extender(8, 25, kMm), kMm)); },
             0.0,
             {{0, 0}, {3, 9}, {3.375, 15}},
             {{3.375, 15}, {4, 25}, {4, 30}}},
            {"bore bar, corner not above t: the side starts at (R, t)",
             [] {
                 // The corner radius 0.05 is below t = 0.1, so no arc is left and the bottom line
                 // runs straight to (4.9, 0.1). The shaft keeps the x reached at the flute length
                 // and goes up vertically.
                 return Own(new qnBoreBar(10, Holder(), 30, 20, Arbor(), 0.05, 10, kCorner,
                                          Extender(10, 20, kMm), kMm));
             },
             0.1,
             {{0, 0.1}, {4.9, 0.1}, {taperReach, 20}},
             {{taperReach, 20}, {taperReach, 30}}},
            {"face mill, taper 90: a zero sweep corner and a flat cone",
             []
             {
                 // The corner arc sweeps 90 minus the taper, here 0 degrees, so both its ends are
                 // (5, 0) and that vertex is listed twice. The cone then runs level from x = 5 to
                 // the outside radius 7. Dropping the empty arc would shorten the list and shift
                 // the vertices after it.
                 return Own(new qnFaceMill(10, Holder(), 30, 20, Arbor(), 1, 14, 90, kCorner,
                                           Extender(10, 20, kMm), kMm));
             },
             0.0,
             {{0, 0}, {5, 0}, {5, 0}, {7, 0}, {7, 20}},
             {{7, 20}, {7, 30}}},
            {"face mill, outside diameter = tool diameter, no corner: no cone",
             []
             {
                 // The outside radius equals the tool radius, so a cone would have no width to
                 // cover. The profile falls back to three vertices, the same as those of an end
                 // mill.
                 return Own(new qnFaceMill(10, Holder(), 30, 20, Arbor(), 0, 10, 45, kNoCorner,
                                           Extender(10, 20, kMm), kMm));
             },
             0.1,
             {{0, 0.1}, {4.9, 0.1}, {4.9, 20}},
             {{4.9, 20}, {4.9, 30}}},
            {"chamfer mill, corner 0: the chamfer on the line through (h, 0)",
             [] { return Own(new qnChamferMill(5, Holder(), 30, 12, Arbor(), 0, 45, 10, kNoCorner, kMm)); },
             0.1,
             {{0, 0.1}, {2.4, 0.1}, {4.9, 2.5}, {4.9, 12}},
             {{4.9, 12}, {4.9, 30}}},
            {"countersink, corner not above t: the cone starts on the axis",
             [] {
                 // Without an arc the cone begins at (0, t). The tip angle 90 gives a slope of 45
                 // degrees, so over the run of 4.9 it climbs from 0.1 to 5.0.
                 return Own(new qnCSink(10, Holder(), 30, 15, Arbor(), 0.05, kCorner, 90,
                                        Extender(10, 15, kMm), kMm));
             },
             0.1,
             {{0, 0.1}, {4.9, 5.0}, {4.9, 15}},
             {{4.9, 15}, {4.9, 30}}},
            {"countersink, tip 180 with a corner: a zero sweep arc, then flat",
             [] {
                 // At a tip angle of 180 the cone is level and touches the rounding circle at its
                 // lowest point. The arc therefore starts and ends at (0, 0), and the cone runs
                 // along y = 0 to x = 5.
                 return Own(
                     new qnCSink(10, Holder(), 30, 15, Arbor(), 1, kCorner, 180, Extender(10, 15, kMm), kMm));
             },
             0.0,
             {{0, 0}, {0, 0}, {5, 0}, {5, 15}},
             {{5, 15}, {5, 30}}},
            {"centre drill, t > 0: the pilot point carries no t",
             [] {
                 // The pilot radius is 4 / 2 - 0.1 = 1.9. Its point climbs 1.9 * tan 30 = 1.097,
                 // measured from 0 and not from the start height 0.1. The upper end of the pilot
                 // is 6 - 0.1 - 1.097 = 4.803, and the 90 degree cone adds the radial width 3 to
                 // reach 7.803.
                 return Own(new qnCtrDrill(10, Holder(), 30, 15, Arbor(), 120, 90, 4, 6,
                                           Extender(10, 15, kMm), kMm));
             },
             0.1,
             {{0, 0.1},
              {1.9, 1.9 * TanDeg(30)},
              {1.9, 5.9 - 1.9 * TanDeg(30)},
              {4.9, 8.9 - 1.9 * TanDeg(30)},
              {4.9, 15}},
             {{4.9, 15}, {4.9, 30}}},
            {"counterbore: a rectangle",
             [] { return Own(new qnCntrBore()); },
             0.1,
             {{0, 0.1}, {4.9, 0.1}, {4.9, 15}},
             {{4.9, 15}, {4.9, 30}}},
            {"radius mill, corner not above t: no arc",
             []
             { return Own(new qnRadMill(10, Holder(), 30, 15, Arbor(), 0.05, Extender(10, 15, kMm), kMm)); },
             0.1,
             {{0, 0.1}, {4.9, 0.1}, {4.9, 15}},
             {{4.9, 15}, {4.9, 30}}},
            {"radius mill, t 0: the flank at D/2 + r",
             [] { return Own(new qnRadMill(10, Holder(), 30, 15, Arbor(), 1, Extender(10, 15, kMm), kMm)); },
             0.0,
             {{0, 0}, {5, 0}, {6, 1}, {6, 15}},
             {{6, 15}, {6, 30}}},
            {"spherical mill, flute length above the equator",
             [] { return Own(new qnSpherMill()); },
             0.0,
             {{0, 0}, {5, 5}, {5, 15}},
             {{5, 15}, {5, 30}}},
            {"reamer, factor 0: down to (h, 0)",
             [] { return Own(new qnReamer(10, Holder(), 30, 15, Arbor(), Extender(10, 15, kMm), kMm, 0.0)); },
             0.1,
             {{0, 0.1}, {4.9, 0.1}, {4.9, 0}, {4.9, 15}},
             {{4.9, 15}, {4.9, 30}}},
            {"spot drill, tip 90",
             [] { return Own(new qnSpotDrill()); },
             0.0,
             {{0, 0}, {5, 5}, {5, 15}},
             {{5, 15}, {5, 30}}},
            {"spot drill, tip 180: the bottom falls to (d, 0)",
             []
             { return Own(new qnSpotDrill(10, Holder(), 30, 15, Arbor(), 180, Extender(10, 15, kMm), kMm)); },
             0.1,
             {{0, 0.1}, {4.9, 0}, {4.9, 15}},
             {{4.9, 15}, {4.9, 30}}},
            {"tap, corner not above t: the cone starts on the axis",
             [] {
                 // The same numbers as the countersink with the small corner: the cone climbs 4.9
                 // from (0, 0.1) at 45 degrees.
                 return Own(new qnTapRH(10, Holder(), 30, 15, Arbor(), 0.05, kCorner, 90, 1,
                                        Extender(10, 15, kMm), kMm));
             },
             0.1,
             {{0, 0.1}, {4.9, 5.0}, {4.9, 15}},
             {{4.9, 15}, {4.9, 30}}},
            {"tap, t 0: the rounded point",
             [] {
                 // The arc ends at (0.515, 0.143). From there the cone rises at 90 - 59 = 31
                 // degrees over the remaining 4.485 to the radius 5, which adds 2.695 and gives a
                 // height of about 2.838.
                 return Own(new qnTapLH(10, Holder(), 30, 15, Arbor(), 1, kCorner, 118, 1,
                                        Extender(10, 15, kMm), kMm));
             },
             0.0,
             {{0, 0},
              {std::cos(Deg(59.0)), tap},
              {5, tap + TanDeg(31.0) * (5 - std::cos(Deg(59.0)))},
              {5, 15}},
             {{5, 15}, {5, 30}}},
            {"taper mill without shoulder: the flank up to the shoulder length",
             [] {
                 // The extender's length 30 equals the tool length, so no neck begins earlier. The
                 // flank leans out by tan 5 = 0.0875 per unit of height: x = 6.312 at the flute
                 // length 15 and 7.625 at 30. The shaft goes on along the same slope.
                 return Own(new qnTaperMill(10, Holder(), 30, 15, Arbor(), 0, 5, kNoCorner,
                                            Extender(8, 30, kMm), kMm));
             },
             0.0,
             {{0, 0}, {5, 0}, {5 + 15 * TanDeg(5), 15}},
             {{5 + 15 * TanDeg(5), 15}, {5 + 30 * TanDeg(5), 30}}},
            // The radial step lies at the flute length and goes with the cutting part.
            {"taper mill with shoulder: the flank up to the flute length, then a cylindrical neck",
             [] {
                 // Here the extender begins at the flute length 15. The cutting part ends with a
                 // level step from x = 6.312 in to the neck radius 8 / 2 = 4, and the shaft is
                 // vertical.
                 return Own(new qnTaperMill(10, Holder(), 30, 15, Arbor(), 0, 5, kNoCorner,
                                            Extender(8, 15, kMm), kMm));
             },
             0.0,
             {{0, 0}, {5, 0}, {5 + 15 * TanDeg(5), 15}, {4, 15}},
             {{4, 15}, {4, 30}}},
            {"slot mill, corner 0, t 0",
             [] { return Own(new qnSlotMill(10, Holder(), 5, Arbor(), 0, kNoCorner, kMm)); },
             0.0,
             {{0, 0}, {5, 0}, {5, 5}, {0, 5}},
             {}},
            {"slot mill, corners meeting: no vertical side",
             [] { return Own(new qnSlotMill(20, Holder(), 2, Arbor(), 1, kCorner, kMm)); },
             0.0,
             {{0, 0}, {9, 0}, {10, 1}, {9, 2}, {0, 2}},
             {}},
            {"slot mill, shoulder base within three t of the flute length: no neck, width not tested",
             [] {
                 // The shoulder base 5.3 is only 0.3 = 3t above the flute length 5, so no neck is
                 // built and the second list is empty. The shoulder radius 6 exceeds the tool
                 // radius 5, yet no error comes, because the width matters only once there is a
                 // neck.
                 return Own(
                     new qnSlotMill(10, Holder(), 5, Arbor(), 0, kNoCorner, 30, Extender(12, 5.3, kMm), kMm));
             },
             0.1,
             {{0, 0.1}, {4.9, 0.1}, {4.9, 4.9}, {0, 4.9}},
             {}},
            {"slot mill with neck",
             [] {
                 // The corner circles keep their centres (9, 1) and (9, 4) and shrink to radius
                 // 0.9, which gives x = 9.9 between y = 1 and y = 4. The neck is an outline of its
                 // own from axis to axis: radius 5 - 0.1, from 5 - 0.1 up to 15 - 3 * 0.1 = 14.7.
                 return Own(
                     new qnSlotMill(20, Holder(), 5, Arbor(), 1, kCorner, 30, Extender(10, 15, kMm), kMm));
             },
             0.1,
             {{0, 0.1}, {9, 0.1}, {9.9, 1.0}, {9.9, 4.0}, {9, 4.9}, {0, 4.9}},
             {{0, 4.9}, {4.9, 4.9}, {4.9, 14.7}, {0, 14.7}}},
        },
        1e-9);
}

// The neck radius is 2 / 2 = 1 and t is 1.5, so a plain subtraction would put the neck at x =
// -0.5, across the axis. The ball of radius 5 about (0, 5) shrinks to 3.5 and has to close on the
// axis instead, from (0, 1.5) over 180 degrees to (0, 8.5).
TEST(KindEdgeCases, LollipopNeckSwallowedByTheTolerance)
{
    // t above the neck radius: the ball runs round to its top on the axis, the neck lies on the axis.
    const qnLolMill tool(10, Holder(), 30, 15, CylinderArbor(30, 50), 2, kMm);
    const qnLolMillApproximation<double> approximation(tool, 0.01, 1.5);
    const qn2dArc<double>* ball = AsArc(**approximation.GetCuttingPartContour().begin());
    // AsArc gives null for a piece that is no arc; the assertion ends the test before the pointer
    // is used.
    ASSERT_NE(ball, nullptr);
    EXPECT_NEAR(ball->GetSweepAngle(), 180.0, 1e-12);
    ExpectNear(EndsOf(*ball).end, P2(0, 10 - 1.5), 1e-12);
    // Both contours are sampled along their whole length, so a stretch crossing the axis between
    // two vertices is caught as well. The small negative bound only absorbs rounding.
    for (const P2& p :
         Sample({&approximation.GetCuttingPartContour(), &approximation.GetNonCuttingPartContour()}))
        EXPECT_GE(p.x, -1e-12);
}

// D / 2 - t = 0.05 - 0.1 = -0.05 would place the start of the chamfer beyond the axis.
TEST(KindEdgeCases, ChamferMillPointedTip)
{
    // h = D/2 - t is below 0: the chamfer starts on the axis, without an error.
    const qnChamferMill tool(0.1, Holder(), 30, 12, Arbor(), 0, 45, 10, kNoCorner, kMm);
    const qnChamferMillApproximation<double> approximation(tool, 0.0, 0.1);
    const std::vector<P2> vertices = Vertices(approximation.GetCuttingPartContour());
    // Both vertices are read by index below, so a shorter list has to end the test here.
    ASSERT_GE(vertices.size(), 2u);
    ExpectNear(vertices[0], P2(0, 0.1), 1e-12);
    // The chamfer's end height is the flank radius 4.9 minus the start radius taken as 0, hence
    // 4.9 at 45 degrees. Carrying on with h = -0.05 would give 4.95.
    ExpectNear(vertices[1], P2(4.9, 4.9), 1e-12);
}

// The two tools share diameter, corner, taper and flute length, so a difference at the top can
// come only from how their builders shrink the side. For t = 0.1 it is 0.1 * tan 10 = 0.0176.
TEST(KindEdgeCases, DovetailSideLiesTanTFurtherInThanTheBoreBar)
{
    const double t = 0.1;
    const qnBoreBar bar(10, Holder(), 30, 20, Arbor(), 1, 10, kCorner, Extender(10, 20, kMm), kMm);
    const qnDoveMill dove(10, Holder(), 30, 20, Arbor(), 1, 10, kCorner, kMm);
    // The approximation is a temporary that lasts until the end of the statement. The end point
    // has to be copied into a P2 here; a reference to the contour or to its last piece would
    // dangle on the next line.
    const P2 barTop =
        EndsOf(*qnBoreBarApproximation<double>(bar, 0.0, t).GetCuttingPartContour().GetGeometries().back())
            .end;
    const P2 doveTop =
        EndsOf(*qnDoveMillApproximation<double>(dove, 0.0, t).GetCuttingPartContour().GetGeometries().back())
            .end;
    EXPECT_NEAR(barTop.x - doveTop.x, TanDeg(10.0) * t, 1e-12);
    // Compared exactly: t moves the side inwards but leaves its upper end at the flute length.
    EXPECT_EQ(barTop.y, 20.0);
    EXPECT_EQ(doveTop.y, 20.0);
}

// The faces the builders move by more than t, against their closed forms.
TEST(KindEdgeCases, FacesMovedByMoreThanT)
{
    const double t = 0.1;
    const double tau = 10.0;
    {
        // The flank stands at 5 + 1 = 6 in the exact profile and at 5.8 for t = 0.1, where a plain
        // offset would give 5.9.
        SCOPED_TRACE("radius mill flank at D/2 + r - 2t");
        const qnRadMill tool(10, Holder(), 30, 15, Arbor(), 1, Extender(10, 15, kMm), kMm);
        EXPECT_NEAR(
            EndsOf(**qnRadMillApproximation<double>(tool, 0.0, t).GetNonCuttingPartContour().begin()).start.x,
            5.0 + 1.0 - 2.0 * t, 1e-12);
    }
    {
        // With the shoulder base at 15 and t = 0.1 the neck ends at 14.7. The last piece is the
        // top line back to the axis, so either of its ends carries the height.
        SCOPED_TRACE("slot mill neck top at Lb - 3t");
        const qnSlotMill tool(20, Holder(), 5, Arbor(), 1, kCorner, 30, Extender(10, 15, kMm), kMm);
        EXPECT_NEAR(EndsOf(*qnSlotMillApproximation<double>(tool, 0.0, t)
                                .GetNonCuttingPartContour()
                                .GetGeometries()
                                .back())
                        .end.y,
                    15.0 - 3.0 * t, 1e-12);
    }
    {
        SCOPED_TRACE("face mill cone by t (1 + sin v)");
        const qnFaceMill tool(10, Holder(), 30, 20, Arbor(), 1, 14, 45, kCorner, Extender(10, 20, kMm), kMm);
        // Returns the two ends of the cone. With a corner the vertices run axis, end of the
        // bottom, end of the arc, end of the cone, so the cone lies between indices 2 and 3;
        // another corner setting would shift them.
        const auto cone = [&tool](double shrink)
        {
            const std::vector<P2> v =
                Vertices(qnFaceMillApproximation<double>(tool, 0.0, shrink).GetCuttingPartContour());
            return std::make_pair(v[2], v[3]);
        };
        const auto exact = cone(0.0);
        // Scaled to length 1, since the dot product below is a distance only for a unit normal.
        const P2 direction = (exact.second - exact.first) * (1.0 / Distance(exact.first, exact.second));
        // The direction turned left by 90 degrees. The cone climbs outwards, so this normal points
        // up and towards the axis, into the tool, and a shrink counts as positive.
        const P2 normal(-direction.y, direction.x);
        // The shrunk and the exact start of the cone also differ along the cone; projecting on the
        // normal keeps just the distance between the two lines. For t = 0.1 it is 0.1 * 1.7071 =
        // 0.1707.
        EXPECT_NEAR((cone(t).first - exact.first).Dot(normal), t * (1.0 + std::sin(Deg(45.0))), 1e-12);
    }
    {
        SCOPED_TRACE("bore bar side above the flute length by t / cos");
        const qnBoreBar tool(10, Holder(), 30, 20, Arbor(), 1, tau, kCorner, Extender(10, 20, kMm), kMm);
        // Reads the x where the shaft begins, at the flute length, so both calls measure at the
        // same height.
        const auto side = [&tool](double shrink)
        {
            return EndsOf(
                       **qnBoreBarApproximation<double>(tool, 0.0, shrink).GetNonCuttingPartContour().begin())
                .start.x;
        };
        // A side leaning by tau that moves by t at right angles to itself moves by t / cos tau
        // along x: 0.1 / 0.9848 = 0.1015.
        EXPECT_NEAR(side(0.0) - side(t), t / std::cos(Deg(tau)), 1e-12);
    }
    {
        SCOPED_TRACE("dovetail side at the flute length by t (1 / cos + tan)");
        const qnDoveMill tool(10, Holder(), 30, 20, Arbor(), 1, tau, kCorner, kMm);
        const auto side = [&tool](double shrink)
        {
            return EndsOf(**qnDoveMillApproximation<double>(tool, 0.0, shrink)
                                .GetNonCuttingPartContour()
                                .begin())
                .start.x;
        };
        // The bore bar's shift 0.1015 plus t * tan 10 = 0.0176 makes 0.1192, the same surplus that
        // the comparison of the two tools above finds.
        EXPECT_NEAR(side(0.0) - side(t), t * (1.0 / std::cos(Deg(tau)) + TanDeg(tau)), 1e-12);
    }
}

TEST(KindEdgeCases, ConvexTipMill)
{
    {
        // Without a flat there is no bottom line, so the first piece must already be the arc, and
        // it starts at (0, t).
        SCOPED_TRACE("flatness 0: the tip arc starts on the axis");
        const qnConvexTipMill tool(10, Holder(), 30, 15, Arbor(), 1, 6, 0, Extender(10, 15, kMm), kMm);
        const qnConvexTipMillApproximation<double> approximation(tool, 0.0, 0.1);
        const Geometry& first = **approximation.GetCuttingPartContour().begin();
        ASSERT_NE(AsArc(first), nullptr);
        ExpectNear(EndsOf(first).start, P2(0, 0.1), 1e-12);
    }
    {
        // The corner shrinks to radius 0 and drops out. Exactly three pieces remain: bottom line,
        // tip arc, flank. The count is asserted first because the pieces are then read by index.
        SCOPED_TRACE("corner radius equal to t: the tip arc meets the flank");
        const qnConvexTipMill tool(10, Holder(), 30, 15, Arbor(), 0.1, 6, 2, Extender(10, 15, kMm), kMm);
        const qnConvexTipMillApproximation<double> approximation(tool, 0.0, 0.1);
        const std::vector<Ends> pieces = Pieces(approximation.GetCuttingPartContour());
        ASSERT_EQ(pieces.size(), 3u);
        EXPECT_NE(AsArc(**std::next(approximation.GetCuttingPartContour().begin())), nullptr);
        EXPECT_NEAR(Distance(pieces[1].end, pieces[2].start), 0.0, 1e-9);
        EXPECT_NEAR(pieces[2].start.x, 4.9, 1e-12);
    }
    // At the validation bound Rt = D/2 - F the shrunk corner circle falls short
    // of the tip circle by g - (h - l): the tip arc ends level with its centre.
    const struct
    {
        double t;
        double gap;
    } bounds[] = {{0.0, 0.0}, {0.01, 0.004}, {0.1, 0.04}};
    // D / 2 - F = 5 - 2 = 3 is the tip radius used here. The exact profile has no gap; the shrunk
    // ones have 0.004 at t = 0.01 and 0.04 at t = 0.1, so the gap grows in proportion to t.
    for (const auto& b : bounds)
    {
        SCOPED_TRACE("bound, t " + std::to_string(b.t));
        const qnConvexTipMill tool(10, Holder(), 30, 15, Arbor(), 1, 3, 2, Extender(10, 15, kMm), kMm);
        const qnConvexTipMillApproximation<double> approximation(tool, 0.0, b.t);
        const std::vector<Ends> pieces = Pieces(approximation.GetCuttingPartContour());
        ASSERT_GE(pieces.size(), 3u);
        const qn2dArc<double>* tip = AsArc(**std::next(approximation.GetCuttingPartContour().begin()));
        ASSERT_NE(tip, nullptr);
        // A quarter turn from the lowest point of the circle ends level with its centre, at height
        // 3. The next piece starts at that same height, only farther out, so the gap is purely
        // horizontal and its y is the same for the three values of t.
        EXPECT_NEAR(tip->GetSweepAngle(), 90.0, 1e-12);
        EXPECT_NEAR(pieces[2].start.x - pieces[1].end.x, b.gap, 1e-12);
        EXPECT_NEAR(pieces[2].start.y, pieces[1].end.y, 1e-12);
        EXPECT_NEAR(pieces[2].start.y, 3.0, 1e-12);
    }
}

TEST(KindEdgeCases, BarrelMill)
{
    const qnBarrelMill tool;
    {
        // The first three pieces are taken in order as bottom line, corner arc and profile arc,
        // and the joints between them are checked one by one.
        SCOPED_TRACE("t 0: joined bottom, corner and profile arcs");
        const qnBarrelMillApproximation<double> approximation(tool, 0.0, 0.0);
        const Contour& cutting = approximation.GetCuttingPartContour();
        const std::vector<Ends> pieces = Pieces(cutting);
        ASSERT_GE(pieces.size(), 3u);
        EXPECT_EQ(pieces[0].start.y, 0.0);
        EXPECT_EQ(pieces[0].end.y, 0.0);
        const qn2dArc<double>* corner = AsArc(**std::next(cutting.begin()));
        ASSERT_NE(corner, nullptr);
        // 270 degrees points straight down from the corner's centre, so the arc leaves the level
        // bottom line without a kink.
        EXPECT_EQ(corner->GetStartAngle(), 270.0);
        EXPECT_NEAR(Distance(pieces[0].end, pieces[1].start), 0.0, 1e-9);
        EXPECT_NEAR(Distance(pieces[1].end, pieces[2].start), 0.0, 1e-9);
        // The profile circle reaches its largest radius D/2 at the height HL.
        EXPECT_LE(DistanceToChain(P2(5.0, tool.GetHL()), Sample(**std::next(cutting.begin(), 2), 20000)),
                  1e-6);
    }
    {
        // The corner radius is 0, so the profile arc follows the bottom line directly. A null from
        // AsArc shows that the first piece is a line, and its end must lie exactly at height t.
        SCOPED_TRACE("corner not above t: no corner arc");
        const qnBarrelMill noCorner(8, 10, Holder(), 30, 10, Arbor(), 0, 10, kMm);
        const qnBarrelMillApproximation<double> approximation(noCorner, 0.0, 0.1);
        const Contour& cutting = approximation.GetCuttingPartContour();
        ASSERT_GE(cutting.size(), 2u);
        EXPECT_EQ(AsArc(**cutting.begin()), nullptr);
        EXPECT_NE(AsArc(**std::next(cutting.begin())), nullptr);
        EXPECT_EQ(EndsOf(**cutting.begin()).end.y, 0.1);
    }
}
} // namespace
} // namespace kind_edge_case_tests
