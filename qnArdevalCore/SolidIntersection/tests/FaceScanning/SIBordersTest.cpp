/*
 * Checks border shapes that cut a plane into sets of columns, one interval per row: sphere chords,
 * bands, half spheres, half-planes and half-ellipses, plus the upward plane of a rectangle. The
 * tests build a shape, read its row span with GetRange and compare GetInterval at chosen rows with
 * values worked out by hand. Sloped half-ellipses are instead compared point by point with their
 * region, computed in double. Rows outside the span are queried too, because the answer there can
 * be empty or everything. In a P2, x is the row coordinate and y the column coordinate.
 */
#include "SolidIntersection/FaceScanning/qnvSIBorders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace si_borders_test
{
using namespace Ardeval::SI;
using P2 = qnvSIPoint2;
using P3 = qnvSIPoint3;

namespace
{
// Stands for an unbounded end, so a half-line has one end at kMax or -kMax and everything has
// both.
constexpr float kMax = qnvSIInterval::kMax;

// The default tolerance of 0 demands exact ends. An interval with an inner hole fails even when
// its outer ends match.
void ExpectInterval(float lo, float hi, const qnvSIInterval& s, float tolerance = 0.0f)
{
    EXPECT_NEAR(lo, s.low, tolerance);
    EXPECT_NEAR(hi, s.high, tolerance);
    EXPECT_FALSE(s.HasInnerHole());
}

// The ends belong to the set and so do the ends of the hole: with 0..10 and a hole 3..4, y = 3 is
// inside and y = 3.5 is not.
bool Contains(const qnvSIInterval& s, float y)
{
    return s.low <= y && y <= s.high && !(s.HasInnerHole() && s.holeLow < y && y < s.holeHigh);
}
} // namespace

TEST(SIBorders, SphereChordsAndEnds)
{
    // The radius 2 is passed together with its square 4; the centre is at row 1, column 2.
    const qnvBordersSphere sphere(P2(1.0f, 2.0f), 2.0f, 4.0f);
    ExpectInterval(-1.0f, 3.0f, sphere.GetRange());
    // The outermost rows touch the circle in one point, which must come back as the interval 2..2
    // and not as empty.
    ExpectInterval(2.0f, 2.0f, sphere.GetInterval(3.0f));
    ExpectInterval(2.0f, 2.0f, sphere.GetInterval(-1.0f));
    ExpectInterval(0.0f, 4.0f, sphere.GetInterval(1.0f));
    // One row off the centre the half chord is sqrt(4 - 1).
    ExpectInterval(2.0f - std::sqrt(3.0f), 2.0f + std::sqrt(3.0f), sphere.GetInterval(2.0f), 1e-6f);
    EXPECT_TRUE(sphere.GetInterval(3.001f).IsEmpty());
}

TEST(SIBorders, BandRowsAndColumns)
{
    struct Case
    {
        const char* name;
        P2 start, end, direction;
        float range[2];
        float row;
        float interval[2];
    };
    // The diagonal case has direction (s, s): its end corners reach s beyond rows 0 and 4, and a
    // half width of 1 measured along a column becomes 1 / s, about 1.414.
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {"along the column axis covers every column",
         P2(1, 0),
         P2(1, 5),
         P2(0, 1),
         {0, 2},
         1.5f,
         {-kMax, kMax}},
        {"along the row axis", P2(0, 3), P2(6, 3), P2(1, 0), {0, 6}, 2.0f, {2, 4}},
        {"backwards along the row axis", P2(6, 3), P2(0, 3), P2(-1, 0), {0, 6}, 2.0f, {2, 4}},
        {"diagonal", P2(0, 0), P2(4, 4), P2(s, s), {-s, 4 + s}, 1.0f, {1 - 1 / s, 1 + 1 / s}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnvBordersLineSegments band(c.start, c.end, c.direction, 1.0f);
        ExpectInterval(c.range[0], c.range[1], band.GetRange(), 1e-6f);
        ExpectInterval(c.interval[0], c.interval[1], band.GetInterval(c.row), 1e-5f);
    }
}

TEST(SIBorders, HalfSphereFacingAlongRows)
{
    const qnvBordersHalfSphere half(P2(0, 0), 2.0f, 4.0f, P2(1, 0));
    ExpectInterval(0.0f, 2.0f, half.GetRange());
    // The flags have to be read apart from the row sets. This shape is open below and its row -0.5
    // is everything, while the start cap in HalfEllipseOpenSidesFollowTheRowDirection is open
    // below and its row -0.5 is empty.
    EXPECT_TRUE(half.IsOpenBelow());
    EXPECT_FALSE(half.IsOpenAbove());
    // Behind the centre everything (the part behind the diameter), ahead the chord.
    ExpectInterval(-kMax, kMax, half.GetInterval(-0.5f));
    ExpectInterval(-std::sqrt(3.0f), std::sqrt(3.0f), half.GetInterval(1.0f), 1e-6f);
    // The row through the centre already counts as ahead, so it gives the full chord of 4 and not
    // everything.
    ExpectInterval(-2.0f, 2.0f, half.GetInterval(0.0f));
    EXPECT_TRUE(half.GetInterval(2.5f).IsEmpty());

    // Facing along the columns, the part behind the diameter runs through rows on both sides, so
    // both sides are open. In row 1 the lower end is unbounded and the arc closes the upper one.
    const qnvBordersHalfSphere across(P2(0, 0), 2.0f, 4.0f, P2(0, 1));
    EXPECT_TRUE(across.IsOpenBelow());
    EXPECT_TRUE(across.IsOpenAbove());
    ExpectInterval(-2.0f, 2.0f, across.GetRange());
    ExpectInterval(-kMax, std::sqrt(3.0f), across.GetInterval(1.0f), 1e-6f);
}

TEST(SIBorders, LineSegmentHalfPlanes)
{
    const qnvBordersLineSegment edge(P2(0, 0), P2(1, 1), P2(1, 0));
    // The normal is the segment's direction (1, 1) turned towards the given side and left
    // unnormalised, hence the exact comparison with 1 and -1. A negative y puts the set below the
    // line.
    EXPECT_EQ(1.0f, edge.normal.x);
    EXPECT_EQ(-1.0f, edge.normal.y);
    EXPECT_TRUE(edge.IsOpenBelow());
    EXPECT_FALSE(edge.IsOpenAbove());
    ExpectInterval(0.0f, 1.0f, edge.GetRange());
    ExpectInterval(-kMax, 0.5f, edge.GetInterval(0.5f));

    const qnvBordersLineSegment other(P2(0, 0), P2(1, 1), P2(0, 1));
    ExpectInterval(0.25f, kMax, other.GetInterval(0.25f));

    // A segment lying within one row has no single crossing column, so that row yields everything.
    const qnvBordersLineSegment vertical(P2(2, 0), P2(2, 5), P2(3, 1));
    ExpectInterval(-kMax, kMax, vertical.GetInterval(2.0f));

    // Through a centre, perpendicular to a normal: the points c +- L (-n.y, n.x).
    const qnvBordersLineSegment torus(P2(1, 1), P2(0.6f, 0.8f), 2.0f);
    ExpectInterval(1.0f - 1.6f, 1.0f + 1.6f, torus.GetRange(), 1e-6f);
    // The line falls by 0.6 / 0.8 columns per row: half a row past the centre it is at 1 - 0.375 =
    // 0.625, and the positive normal.y keeps the columns above it.
    ExpectInterval(1.0f + (-0.6f / 0.8f) * 0.5f, kMax, torus.GetInterval(1.5f), 1e-6f);
    EXPECT_TRUE(torus.IsOpenBelow());
    EXPECT_FALSE(torus.IsOpenAbove());
}

TEST(SIBorders, HalfEllipseOfALevelMoveIsAHalfLine)
{
    // A level move along the column axis: the cap is the segment across it.
    const qnvBordersHalfEllipse start(P3(0, 1, 0), P2(0, 1), 0.0f, 0.0f, 2.0f, P2(5, 5), true);
    // With sinE = 0 the ellipse has no minor axis and flattens to a straight segment. Start and
    // end then share the boundary column 5 and take opposite sides of it.
    const qnvBordersHalfEllipse end(P3(0, 1, 0), P2(0, 1), 0.0f, 0.0f, 2.0f, P2(5, 5), false);
    ExpectInterval(3.0f, 7.0f, start.GetRange());
    ExpectInterval(5.0f, kMax, start.GetInterval(6.0f));
    ExpectInterval(-kMax, 5.0f, end.GetInterval(6.0f));
    EXPECT_TRUE(start.GetInterval(7.5f).IsEmpty());

    // Across the rows: beyond major along the crossing the base set decides by side.
    const qnvBordersHalfEllipse across(P3(1, 0, 0), P2(1, 0), 0.0f, 0.0f, 2.0f, P2(5, 5), true);
    EXPECT_FALSE(across.IsOpenAbove());
    EXPECT_TRUE(across.IsOpenBelow());
    ExpectInterval(-kMax, kMax, across.GetInterval(5.5f));
    EXPECT_TRUE(across.GetInterval(4.5f).IsEmpty());
}

// The row sets of sloped caps against the region itself: a column y of row x
// lies on the move's side of the cap when its (across, along) coordinates
// (a, b) satisfy sign b >= m sqrt(1 - a^2 / M^2) at the start and the
// reverse at the end. Only points of the band (|a| <= M) away from the curve count.
TEST(SIBorders, SlopedHalfEllipseMatchesItsRegion)
{
    const double kPi = 3.14159265358979323846;
    // Counts the compared points, since the skips below could otherwise leave the test passing
    // with nothing compared.
    int checked = 0;
    for (double plan : {0.0, 20.0, 45.0, 80.0, 100.0, 135.0, 200.0, 260.0, 315.0})
    {
        for (double elevation : {-60.0, -30.0, -5.0, 5.0, 30.0, 60.0})
        {
            for (bool isStart : {true, false})
            {
                SCOPED_TRACE(std::to_string(plan) + " " + std::to_string(elevation) +
                             (isStart ? " start" : " end"));
                const float tx = float(std::cos(plan * kPi / 180)), ty = float(std::sin(plan * kPi / 180));
                const float sinE = float(std::sin(elevation * kPi / 180)),
                            cosE = float(std::cos(elevation * kPi / 180));
                const float slope = sinE / cosE;
                const float r = 2.0f;
                const P2 c(3.0f, -1.0f);
                const qnvBordersHalfEllipse cap(P3(tx * cosE, ty * cosE, sinE), P2(tx, ty), slope, sinE, r, c,
                                                isStart);
                // Plan 0 and elevation 30 give minor = 1. In row x = 3.5 the start set must leave
                // out the columns with sqrt(1 - dy^2 / 4) > 0.5, that is |dy| < 1.732, so it has a
                // gap from about -2.732 to 0.732. This is why membership is tested through
                // Contains.
                const double major = r, minor = std::fabs(double(sinE) * r), sign = slope >= 0 ? 1.0 : -1.0;
                const qnvSIInterval range = cap.GetRange();
                // Starts just inside the range, because at its very end the row merely touches the
                // cap and rounding could decide the answer.
                for (double x = range.low + 1e-3; x < range.high; x += 0.05)
                {
                    const qnvSIInterval set = cap.GetInterval(float(x));
                    for (double y = c.y - 3.0; y <= c.y + 3.0; y += 0.01)
                    {
                        const double dx = x - c.x, dy = y - c.y;
                        const double a = dx * ty - dy * tx;
                        const double b = dx * tx + dy * ty;
                        // Also keeps the argument of the square root below from going negative.
                        if (std::fabs(a) > major - 1e-3)
                            continue;
                        const double curve = sign * minor * std::sqrt(1.0 - a * a / (major * major));
                        // The cap works in float and this check in double, so points this close to
                        // the curve may fall on either side.
                        if (std::fabs(b - curve) < 1e-3)
                            continue;
                        const bool ahead = b > curve;
                        EXPECT_EQ(isStart ? ahead : !ahead, Contains(set, float(y)))
                            << "x " << x << " y " << y;
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 100000);
}

TEST(SIBorders, HalfEllipseOpenSidesFollowTheRowDirection)
{
    // The slope 0.75 is 0.6 / 0.8, the rise over the run of the unit direction; with radius 1 the
    // bulge is 0.6.
    const qnvBordersHalfEllipse start(P3(0.8f, 0.0f, 0.6f), P2(1, 0), 0.75f, 0.6f, 1.0f, P2(0, 0), true);
    const qnvBordersHalfEllipse end(P3(0.8f, 0.0f, 0.6f), P2(1, 0), 0.75f, 0.6f, 1.0f, P2(0, 0), false);
    EXPECT_TRUE(start.IsOpenBelow());
    EXPECT_FALSE(start.IsOpenAbove());
    EXPECT_FALSE(end.IsOpenBelow());
    EXPECT_TRUE(end.IsOpenAbove());
    // A rising move along +x: the caps bulge forward by r sinE.
    ExpectInterval(-0.0f, 0.6f, start.GetRange(), 1e-6f);
    // A row missing the ellipse: the base set by its side.
    EXPECT_TRUE(start.GetInterval(-0.5f).IsEmpty());
    ExpectInterval(-kMax, kMax, end.GetInterval(-0.5f));
}

TEST(SIBorders, UpwardPlaneOfALevelRectangle)
{
    // The rectangle of a level move of length L = 3 and radius r = 0.5 at height 2.
    const qnvSIPlane plane = MakeUpwardPlane(P3(0, 0.5f, 2), P3(3, 0, 0), P3(3, -1, 0));
    EXPECT_EQ(0.0f, plane.normal[0]);
    EXPECT_EQ(0.0f, plane.normal[1]);
    // The cross product of the two edge vectors is (0, 0, -3). It is turned upward but not scaled
    // to unit length, so z is the rectangle's area 3 and the distance is 3 * 2 = 6.
    EXPECT_EQ(2 * 0.5f * 3.0f, plane.normal[2]);
    EXPECT_EQ(6.0f, plane.distance);
    // These edges also have a downward cross product, (0, 0, -1), so the sign must be turned here
    // as well.
    const qnvSIPlane flipped = MakeUpwardPlane(P3(0, 0, 1), P3(0, 1, 0), P3(1, 0, 0));
    EXPECT_EQ(1.0f, flipped.normal[2]);
    EXPECT_EQ(1.0f, flipped.distance);
}
} // namespace si_borders_test
