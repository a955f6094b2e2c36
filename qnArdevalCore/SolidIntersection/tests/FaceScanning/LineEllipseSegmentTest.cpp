/*
 * Checks how line and ellipse segments of a face outline clip grid rows into intervals of kept
 * columns. The first tests clip single rows on a unit grid and compare the intervals, row ranges,
 * texts and transposed fields with values worked out by hand. A further test holds the crossings
 * of very flat ellipses against a parametric solution in double. The last test builds random
 * segments, fills an independent model of each before any transposing, scans the segment over a
 * grid and compares the nails kept with the model's cut. Its counters run through all trials, so
 * that skipped comparisons cannot add up to an empty pass.
 */
#include "FaceScanning/OutlineScan.h"

#include "SolidIntersection/FaceScanning/qnvEllipseSegment.h"
#include "SolidIntersection/FaceScanning/qnvLineSegment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

namespace line_ellipse_segment_test
{
using Ardeval::qnvSweepGrid;
using Ardeval::SI::FaceScanning::qnvColumnInterval;
using Ardeval::SI::FaceScanning::qnvColumnIntervals;
using Ardeval::SI::FaceScanning::qnvEllipseSegment;
using Ardeval::SI::FaceScanning::qnvLineSegment;
using Ardeval::SI::FaceScanning::SetLineFromArcEnds;
using V = cadcam::qnTPoint2d<float>;

namespace
{
// Unit grid from 0, margin 0.1 on both axes.
qnvSweepGrid UnitGrid()
{
    return sitest::MakeGrid(40, 40, 1.0f, 0.0f, 1, 0, 0.1f, 0.1f);
}

// Clips one fresh row and returns what is left of it. An interval leaves out its first column and
// includes its last: {-2, 1} keeps the columns -1, 0 and 1, and {0, INT_MAX} keeps everything from
// column 1 up.
std::vector<qnvColumnInterval> Clip(Ardeval::SI::FaceScanning::qnvSegment& s, float y, bool inverted)
{
    qnvColumnIntervals row;
    // Reset makes the row one interval from INT_MIN to INT_MAX, which is why a segment that does
    // not clip returns exactly that pair.
    row.Reset();
    if (inverted)
        s.ClipRowInverted(row, y, 0, false);
    else
        s.ClipRow(row, y, 0, false);
    return row.intervals;
}

using List = std::vector<qnvColumnInterval>;
} // namespace

TEST(LineSegment, FaceSidesAndInvertedClipping)
{
    const qnvSweepGrid grid = UnitGrid();
    qnvLineSegment up(&grid);
    // The face lies to the right of the direction from the first end to the second. Going up from
    // (0, 0) to (1, 2) that is the side of larger x, so along a row the face begins at the line.
    up.Set(V(0.0f, 0.0f), V(1.0f, 2.0f), false);
    EXPECT_TRUE(up.faceBegins);
    EXPECT_FALSE(up.isHorizontal);
    // x = 0.5 on the row y = 1: columns above floor(0.4).
    EXPECT_EQ((List{{0, INT_MAX}}), Clip(up, 1.0f, false));
    // The margin changes sides with the inversion: the limit is now floor(0.5 + 0.1) = 0 and the
    // columns up to it stay.
    EXPECT_EQ((List{{INT_MIN, 0}}), Clip(up, 1.0f, true));
    qnvLineSegment down(&grid);
    // Swapping the ends moves the face to the other side but leaves lower and upper as they were,
    // since those are sorted by height. The order of the ends survives only in the normal and in
    // faceBegins.
    down.Set(V(1.0f, 2.0f), V(0.0f, 0.0f), false);
    EXPECT_FALSE(down.faceBegins);
    EXPECT_EQ((List{{INT_MIN, 0}}), Clip(down, 1.0f, false));
    EXPECT_EQ((List{{0, INT_MAX}}), Clip(down, 1.0f, true));
    EXPECT_EQ(up.lower, down.lower);
    EXPECT_EQ(up.upper, down.upper);
    // SetTowards turns the normal to the inside point.
    qnvLineSegment towards(&grid);
    // Both calls pass ends whose order alone would give the opposite side, so the result can come
    // only from the inside point: downwards with a point on the right, then upwards with a point
    // on the left.
    towards.SetTowards(V(1.0f, 2.0f), V(0.0f, 0.0f), V(5.0f, 1.0f));
    EXPECT_TRUE(towards.faceBegins);
    towards.SetTowards(V(0.0f, 0.0f), V(1.0f, 2.0f), V(-5.0f, 1.0f));
    EXPECT_FALSE(towards.faceBegins);
    // The inner range is narrower by the margin at both ends.
    qnvLineSegment inner(&grid);
    inner.Set(V(0.0f, 2.0f), V(1.0f, 5.0f), true);
    // Rows follow the same rule as columns, first excluded and last included. With the margin
    // taken inwards the range is floor(2.1) = 2 to floor(4.9) = 4, so rows 3 and 4; outwards it is
    // floor(1.9) = 1 to floor(5.1) = 5, so rows 2 to 5.
    EXPECT_EQ(2, inner.firstRow);
    EXPECT_EQ(4, inner.lastRow);
    inner.Set(V(0.0f, 2.0f), V(1.0f, 5.0f), false);
    EXPECT_EQ(1, inner.firstRow);
    EXPECT_EQ(5, inner.lastRow);

    // Horizontal lines and two equal points never clip.
    for (const auto& ends :
         {std::make_pair(V(0.0f, 1.0f), V(3.0f, 1.0f)), std::make_pair(V(2.0f, 2.0f), V(2.0f, 2.0f))})
    {
        qnvLineSegment flat(&grid);
        flat.Set(ends.first, ends.second, false);
        EXPECT_TRUE(flat.isHorizontal);
        EXPECT_EQ((List{{INT_MIN, INT_MAX}}), Clip(flat, ends.first.y, false));
        EXPECT_EQ((List{{INT_MIN, INT_MAX}}), Clip(flat, ends.first.y, true));
    }
    // The base's inverted clipping toggles the flag around ClipRow and restores it.
    qnvLineSegment& base = up;
    static_cast<Ardeval::SI::FaceScanning::qnvSegment&>(base).SetInverted(true);
    // With the flag set the two clipping calls trade results compared with the start of the test,
    // because two inversions cancel out. The flag must still be set afterwards, or the next row of
    // a scan would be cut on the wrong side.
    EXPECT_EQ((List{{INT_MIN, 0}}), Clip(up, 1.0f, false));
    EXPECT_EQ((List{{0, INT_MAX}}), Clip(up, 1.0f, true));
    EXPECT_TRUE(up.inverted);
    const qnvLineSegment copy(up);
    EXPECT_TRUE(copy.inverted);
    EXPECT_EQ(up.scanner, copy.scanner);
}

TEST(LineSegment, ToStringTransposeAndArcChord)
{
    const qnvSweepGrid grid = UnitGrid();
    qnvLineSegment line(&grid);
    line.Set(V(0.0f, 1.0f), V(2.0f, 3.0f), false);
    EXPECT_EQ(L"Line: [0,1] to [2,3] faceBegins: 1", line.ToString());
    // The upper end is passed first, yet the text starts with the lower one; the reversed
    // direction shows only as faceBegins 0.
    line.Set(V(2.5f, 3.0f), V(0.0f, 1.25f), false);
    EXPECT_EQ(L"Line: [0,1.25] to [2.5,3] faceBegins: 0", line.ToString());

    const qnvLineSegment before(line);
    line.Transpose();
    // Transposing swaps x and y of each end: (0, 1.25) becomes (1.25, 0) and (2.5, 3) becomes (3,
    // 2.5). The second call must give back each value exactly, as the checks below compare floats
    // without a tolerance.
    EXPECT_EQ(V(1.25f, 0.0f), line.lower);
    EXPECT_EQ(V(3.0f, 2.5f), line.upper);
    line.Transpose();
    EXPECT_EQ(before.lower, line.lower);
    EXPECT_EQ(before.upper, line.upper);
    EXPECT_EQ(before.normal, line.normal);
    EXPECT_EQ(before.faceBegins, line.faceBegins);
    EXPECT_EQ(before.isHorizontal, line.isHorizontal);
    EXPECT_EQ(before.inverseSlope, line.inverseSlope);

    // The chord of a disc seen edge-on, the face towards or away from the direction.
    qnvLineSegment chord(&grid);
    // The arc ends are offsets from the center, so (5, 5) with (0, -2) and (0, 2) gives the chord
    // from (5, 3) to (5, 7). The last argument decides whether the face looks along the direction
    // (1, 0) or against it.
    SetLineFromArcEnds(chord, V(5.0f, 5.0f), V(1.0f, 0.0f), V(0.0f, 2.0f), V(0.0f, -2.0f), true);
    EXPECT_EQ(V(5.0f, 3.0f), chord.lower);
    EXPECT_EQ(V(5.0f, 7.0f), chord.upper);
    EXPECT_TRUE(chord.faceBegins);
    SetLineFromArcEnds(chord, V(5.0f, 5.0f), V(1.0f, 0.0f), V(0.0f, 2.0f), V(0.0f, -2.0f), false);
    EXPECT_FALSE(chord.faceBegins);
}

TEST(EllipseSegment, CircleRowsTouchingRowsAndText)
{
    const qnvSweepGrid grid = UnitGrid();
    qnvEllipseSegment circle(&grid);
    circle.SetFull(V(0.0f, 0.0f), 1.0f, 1.0f, V(0.0f, 1.0f));
    EXPECT_TRUE(circle.isFull);
    // floor(-1 - 0.1) + 1 to floor(1 + 0.1).
    EXPECT_EQ((List{{-2, 1}}), Clip(circle, 0.0f, false));
    // Inverted: floor(-1 + 0.1) + 1 to floor(1 - 0.1) removed.
    EXPECT_EQ((List{{INT_MIN, -1}, {0, INT_MAX}}), Clip(circle, 0.0f, true));
    EXPECT_EQ(-2, circle.firstRow);
    EXPECT_EQ(1, circle.lastRow);
    // The ends of a whole ellipse are the two opposite points on its major axis. The second prints
    // as -0, so this comparison depends even on the sign of a zero.
    EXPECT_EQ(L"Full EllipseEllipse: [-1,0] to [1,-0] inverted: 0 major: 1 minor: 1", circle.ToString());

    // A row through the arc's start, above the center: the face ends there.
    qnvEllipseSegment quarter(&grid);
    quarter.SetArc(V(0.0f, 0.0f), 1.0f, 1.0f, V(0.0f, 1.0f), V(0.0f, 1.0f), V(1.0f, 0.0f));
    // The row meets the arc at x = 0 and the margin widens the face to floor(0 + 0.1) = 0. There
    // is no valid low crossing, so the interval stays open to the left.
    EXPECT_EQ((List{{INT_MIN, 0}}), Clip(quarter, 1.0f, false));
    const qnvEllipseSegment::RowCrossings touch = quarter.GetRowCrossings(1.0f);
    EXPECT_FALSE(touch.lowValid);
    EXPECT_TRUE(touch.highValid);
    // Below the center at the arc's end the low crossing counts.
    qnvEllipseSegment lower(&grid);
    lower.SetArc(V(0.0f, 0.0f), 1.0f, 1.0f, V(0.0f, 1.0f), V(1.0f, 0.0f), V(0.0f, -1.0f));
    const qnvEllipseSegment::RowCrossings end = lower.GetRowCrossings(-1.0f);
    // This arc runs clockwise from (1, 0) to (0, -1) on the right half of the circle, so its end
    // bounds the face from the right and only the high crossing is valid.
    EXPECT_TRUE(end.highValid);
    EXPECT_FALSE(end.lowValid);
    quarter.SetInverted(true);
    EXPECT_EQ(L"Ellipse: [0,1] to [1,0] inverted: 1 major: 1 minor: 1", quarter.ToString());

    // A major semi-axis of 0: no range, no crossings.
    qnvEllipseSegment point(&grid);
    // The semi-axes are 1e-7 rather than an exact 0, so this covers the tolerance as well. Even
    // the row through the center must report no crossing.
    point.SetArc(V(3.0f, 3.0f), 1e-7f, 1e-7f, V(0.0f, 1.0f), V(0.0f, 1e-7f), V(1e-7f, 0.0f));
    EXPECT_TRUE(point.HasEmptyRange());
    const qnvEllipseSegment::RowCrossings none = point.GetRowCrossings(3.0f);
    EXPECT_FALSE(none.lowValid || none.highValid);

    // A null axis becomes (0, 1) and the crossings stay finite.
    qnvEllipseSegment nullAxis(&grid);
    nullAxis.SetFull(V(0.0f, 0.0f), 2.0f, 1.0f, V(1e-7f, 0.0f));
    EXPECT_EQ(V(0.0f, 1.0f), nullAxis.minorAxis);
    const qnvEllipseSegment::RowCrossings c = nullAxis.GetRowCrossings(0.0f);
    // With the minor axis replaced by (0, 1) the major axis lies along x, so the row through the
    // center crosses at -2 and 2.
    EXPECT_FLOAT_EQ(-2.0f, c.xLow);
    EXPECT_FLOAT_EQ(2.0f, c.xHigh);
}

// Crossings of the row y with the whole ellipse, from its parametric form in
// double: y(phi) = cy + A cos(phi) + B sin(phi).
static void ParametricCrossings(const V& c, float major, float minor, V axis, double y, double& low,
                                double& high)
{
    const double ax = axis.x, ay = axis.y;
    // The major direction is the minor axis turned clockwise, (ay, -ax), which gives B its minus
    // sign.
    const double A = double(minor) * ay, B = -double(major) * ax;
    // A cos(phi) + B sin(phi) equals R cos(phi - phi0), so the row is met at phi0 plus and minus
    // acos((y - cy) / R). R is half the height of the ellipse and must not be 0.
    const double R = std::hypot(A, B), phi0 = std::atan2(B, A);
    // Rounding can push the quotient slightly past 1 or -1 near the extremes, where acos would
    // return NaN. The clamp turns such a row into a touch with two equal crossings.
    const double w = std::acos(std::max(-1.0, std::min(1.0, (y - c.y) / R)));
    double x[2];
    for (int k = 0; k < 2; ++k)
    {
        const double phi = phi0 + (k == 0 ? w : -w);
        x[k] = c.x + double(minor) * std::cos(phi) * ax + double(major) * std::sin(phi) * ay;
    }
    low = std::min(x[0], x[1]);
    high = std::max(x[0], x[1]);
}

TEST(EllipseSegment, RowsJustInsideAFlatEllipsesLowestPointCrossItTwice)
{
    const qnvSweepGrid grid = UnitGrid();
    struct Case
    {
        V center;
        float major, minor;
        V axis;
    };
    // The first is a nearly edge-on drill disc whose tip row was read as a touch.
    const Case cases[] = {{V(8.660097f, 9.999804f), 3.476112f, 0.03421402f, V(-0.6546541f, -0.7559286f)},
                          {V(-3.0f, 2.0f), 5.0f, 0.02f, V(0.8f, 0.6f)},
                          {V(1.0f, -7.0f), 2.5f, 0.01f, V(-0.28f, 0.96f)},
                          {V(0.5f, 0.5f), 9.0f, 0.05f, V(0.96f, -0.28f)}};
    for (const Case& k : cases)
    {
        qnvEllipseSegment e(&grid);
        e.SetFull(k.center, k.major, k.minor, k.axis);
        const double ax = k.axis.x, ay = k.axis.y;
        // Half the height of the tilted ellipse, the same value as R in ParametricCrossings. For
        // the second case it is hypot(0.012, 4), about 4.00002, so the lowest point lies just
        // below -2.
        const double extent = std::hypot(double(k.minor) * ay, double(k.major) * ax);
        const double lowest = double(k.center.y) - extent;
        // Heights above the lowest point, in grid units.
        for (double above : {1.5e-4, 2.8e-4, 1e-3, 1e-2})
        {
            const float y = float(lowest + above);
            SCOPED_TRACE(::testing::Message() << "center " << k.center.x << "," << k.center.y << " y " << y);
            double low, high;
            // The reference gets the row after its rounding to float, not lowest + above. This
            // close to the lowest point a small shift in height changes the crossings noticeably,
            // so both sides must use the same row.
            ParametricCrossings(k.center, k.major, k.minor, k.axis, double(y), low, high);
            ASSERT_GT(high - low, 1e-5);
            const qnvEllipseSegment::RowCrossings r = e.GetRowCrossings(y);
            ASSERT_TRUE(r.lowValid && r.highValid);
            // The tolerances scale with the width of the chord, which shrinks towards the lowest
            // point. Two crossings merged in the middle would each be off by half the width and
            // fail, however narrow the chord is.
            EXPECT_GT(double(r.xHigh) - double(r.xLow), 0.5 * (high - low));
            EXPECT_NEAR(low, r.xLow, 0.25 * (high - low));
            EXPECT_NEAR(high, r.xHigh, 0.25 * (high - low));
        }
    }
}

TEST(EllipseSegment, TransposeTwiceAndWholeEllipseRange)
{
    const qnvSweepGrid grid = sitest::MakeGrid(40, 40, 0.5f, -10.0f, 2, 1, 0.01f, 0.02f);
    qnvEllipseSegment arc(&grid);
    const V axis(0.6f, 0.8f);
    // The ends are 3 times (-0.8, 0.6) and its opposite, the two ends of the major axis, so this
    // arc is exactly half of the ellipse.
    arc.SetArc(V(1.0f, 2.0f), 3.0f, 1.5f, axis, V(-2.4f, 1.8f), V(2.4f, -1.8f));
    const qnvEllipseSegment before(arc);
    arc.Transpose();
    EXPECT_EQ(V(2.0f, 1.0f), arc.center);
    // Swapping x and y mirrors the arc and would reverse its running direction, so start and end
    // trade places too: the new start (-1.8, 2.4) is the old end (2.4, -1.8) with its coordinates
    // swapped.
    EXPECT_EQ(V(-1.8f, 2.4f), arc.arcStart);
    EXPECT_EQ(V(1.8f, -2.4f), arc.arcEnd);
    arc.Transpose();
    EXPECT_EQ(before.center, arc.center);
    EXPECT_EQ(before.arcStart, arc.arcStart);
    EXPECT_EQ(before.arcEnd, arc.arcEnd);
    EXPECT_EQ(before.minorAxis, arc.minorAxis);
    EXPECT_EQ(before.axisMostlyX, arc.axisMostlyX);
    EXPECT_EQ(before.axisRatio, arc.axisRatio);

    // A whole ellipse transposed keeps both of its extremes in its range,
    // whatever half its arc ends describe.
    qnvEllipseSegment full(&grid);
    full.SetFull(V(1.0f, 2.0f), 3.0f, 1.0f, V(0.0f, 1.0f));
    full.Transpose();
    // The major axis lies along x, so once transposed the rows span 1 - 3 to 1 + 3, widened by the
    // first axis margin of 0.01.
    const int first = Ardeval::SI::FaceScanning::GetFloorIndex(1.0f - 3.0f - 0.01f, grid.firstAxis);
    const int last = Ardeval::SI::FaceScanning::GetFloorIndex(1.0f + 3.0f + 0.01f, grid.firstAxis);
    EXPECT_EQ(first, full.firstRow);
    EXPECT_EQ(last, full.lastRow);
}

namespace
{
struct RandomSegment
{
    std::string name;
    sioracle::LineBoundary line;
    sioracle::ArcBoundary arc;
    bool isArc = false;
};

sioracle::P2 P(const V& v)
{
    return {v.x, v.y};
}

// Rows (or first-axis columns when transposed) of the segment's range: the
// nails the segment keeps equal the oracle's cut away from its boundaries.
void CompareSegment(qnvLineSegment* line, qnvEllipseSegment* ellipse, const sioracle::LineBoundary& lineModel,
                    const sioracle::ArcBoundary& arcModel, const qnvSweepGrid& grid, bool transposed,
                    bool clipInverted, double band, int& comparedNails, int& comparedLines)
{
    // Exactly one of line and ellipse must be given; the model of the other kind is ignored. The
    // cast gives both branches the base type, so the reference binds to the caller's object and
    // nothing is copied.
    Ardeval::SI::FaceScanning::qnvSegment& segment =
        line ? static_cast<Ardeval::SI::FaceScanning::qnvSegment&>(*line) : *ellipse;
    const sitest::NailSet nails = sitest::ScanSegment(segment, grid, transposed, clipInverted);
    const int lines = transposed ? nails.columns : nails.rows;
    const int across = transposed ? nails.rows : nails.columns;
    for (int k = 0; k < lines; ++k)
    {
        const double coordinate = transposed ? sitest::NailX(grid, k) : sitest::NailY(grid, k);
        sioracle::LineCut cut = line ? sioracle::CutLine(lineModel, coordinate, transposed)
                                     : sioracle::CutLine(arcModel, coordinate, transposed, band);
        if (!segment.CoversRow(k))
        {
            // Outside the range no line may cross the arc itself.
            if (!line && !arcModel.everyCrossing && !cut.ambiguous && !cut.boundaries.empty() &&
                !segment.CoversRow(k - 1) && !segment.CoversRow(k + 1))
                ADD_FAILURE() << "line " << k << " at " << coordinate
                              << " crosses the arc outside the range (" << segment.firstRow << ", "
                              << segment.lastRow << "]";
            continue;
        }
        if (cut.ambiguous)
            continue;
        ++comparedLines;
        for (int m = 0; m < across; ++m)
        {
            const double t = transposed ? sitest::NailY(grid, m) : sitest::NailX(grid, m);
            // Nails closer to a boundary than the band are not judged, because there the margins
            // decide whether a nail stays.
            bool near = false;
            for (double b : cut.boundaries)
                near = near || std::fabs(t - b) < band;
            if (near)
                continue;
            const bool expected = cut.Keeps(t);
            const bool actual = transposed ? nails.Has(k, m) : nails.Has(m, k);
            ++comparedNails;
            if (expected != actual)
            {
                ADD_FAILURE() << "line " << k << " at " << coordinate << ", nail " << m << " at " << t
                              << (expected ? " should be kept" : " should be cut");
                // One wrong nail ends the comparison of this segment, which keeps a misplaced
                // boundary from flooding the log.
                return;
            }
        }
    }
}

// Point of an ellipse around the origin, with the same parameters as ParametricCrossings. A
// growing phi runs clockwise from the minor axis: for the axis (0, 1), phi = 0 gives (0, minor)
// and a quarter turn gives (major, 0).
V OnEllipse(const V& axis, float major, float minor, double phi)
{
    const double c = std::cos(phi), s = std::sin(phi);
    return V(static_cast<float>(minor * c * axis.x + major * s * axis.y),
             static_cast<float>(minor * c * axis.y - major * s * axis.x));
}
} // namespace

// Random lines, whole ellipses and arcs (inverted, transposed, with level
// chords) against the cut of each grid line computed in double.
TEST(SegmentClipping, RandomSegmentsAgainstTheRegionOracle)
{
    const qnvSweepGrid grid = sitest::MakeGrid(160, 160, 0.125f, -10.0f, 3, 1, 0.002f, 0.003f);
    // Twice the larger margin plus some room for float rounding, 0.0062 in all. Against the
    // spacing of 0.125 this leaves out about a tenth of the nails around each boundary.
    const double band = 2.0 * 0.003 + 2e-4;
    // The fixed seed makes a failing trial repeatable. Adding, removing or moving a draw changes
    // the segments of all later trials.
    std::mt19937 random(77u);
    std::uniform_real_distribution<double> place(-6.0, 6.0), size(0.8, 4.0), unit(0.0, 1.0),
        angle(-3.14159, 3.14159);
    int comparedNails = 0, comparedLines = 0;
    for (int trial = 0; trial < 400; ++trial)
    {
        // The divisors nest, so the kinds and flags run through all their combinations every 60
        // trials. Trial 47, for example, is an arc (47 % 5 = 2), transposed (9 is odd), not
        // inverted (4 is even) and clipped inverted (2 % 3 = 2).
        const int kind = trial % 5; // line, whole ellipse, arc, half with a level chord, level-chord arc
        const bool transposed = (trial / 5) % 2 == 1;
        const bool inverted = (trial / 10) % 2 == 1;
        const bool clipInverted = (trial / 20) % 3 == 2;
        SCOPED_TRACE(testing::Message()
                     << "trial " << trial << " kind " << kind << (transposed ? " transposed" : "")
                     << (inverted ? " inverted" : "") << (clipInverted ? " clipped inverted" : ""));
        if (kind == 0)
        {
            const V a(static_cast<float>(place(random)), static_cast<float>(place(random)));
            const V b(static_cast<float>(place(random)), static_cast<float>(place(random)));
            qnvLineSegment line(&grid, inverted);
            sioracle::LineBoundary model{P(a), {b.x - a.x, b.y - a.y}, {}};
            if (trial % 2 == 0)
            {
                line.Set(a, b, false);
                // The right-hand side of the direction, as Set chooses it: the direction (1, 2)
                // gives the normal (2, -1).
                model.normal = {model.direction.y, -model.direction.x};
            }
            else
            {
                const V inside(static_cast<float>(place(random)), static_cast<float>(place(random)));
                line.SetTowards(a, b, inside);
                model.normal = {model.direction.y, -model.direction.x};
                if (model.normal.x * (inside.x - a.x) + model.normal.y * (inside.y - a.y) < 0.0)
                    model.normal = {-model.normal.x, -model.normal.y};
            }
            // The segment's own flag and the inverted clipping cancel each other, so the model is
            // flipped only when exactly one of them is on.
            if (inverted != clipInverted)
                model.normal = {-model.normal.x, -model.normal.y};
            // The model stays in the original coordinates, and CompareSegment passes the
            // transposed flag on to the oracle instead.
            if (transposed)
                line.Transpose();
            CompareSegment(&line, nullptr, model, {}, grid, transposed, clipInverted, band, comparedNails,
                           comparedLines);
            continue;
        }
        const float major = static_cast<float>(size(random));
        const float minor = static_cast<float>(major * (0.15 + 0.85 * unit(random)));
        const double theta = angle(random);
        V axis(static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)));
        const V center(static_cast<float>(place(random)), static_cast<float>(place(random)));
        qnvEllipseSegment ellipse(&grid);
        ellipse.acceptLevelChord = kind >= 3;
        sioracle::ArcBoundary model;
        if (kind == 1)
            ellipse.SetFull(center, major, minor, axis);
        else if (kind == 3)
        {
            // A minor axis straight up or down puts the major axis, and with it the chord of the
            // half, level along a row. The sign chooses which half is kept.
            axis = trial % 2 == 0 ? V(0.0f, 1.0f) : V(0.0f, -1.0f);
            ellipse.SetHalf(center, major, minor, axis);
        }
        else
        {
            // The span lies between 0.3 and 5.8, below a full turn of about 6.28, so the arc never
            // closes on itself.
            const double p0 = angle(random), span = 0.3 + unit(random) * 5.5;
            V s = OnEllipse(axis, major, minor, p0), e = OnEllipse(axis, major, minor, p0 + span);
            if (kind == 4)
                e.y = s.y; // the other end of the chord at the start's height
            if (kind == 4)
            {
                // The ellipse crossing of that row other than s.
                const qnvEllipseSegment probe = [&]
                {
                    qnvEllipseSegment full(&grid);
                    // The probe is centered at the origin because s and e are offsets from the
                    // center.
                    full.SetFull(V(0.0f, 0.0f), major, minor, axis);
                    return full;
                }();
                const auto crossings = probe.GetRowCrossings(s.y);
                // The crossing farther from s is the other end of the chord. With s.x = 1 and
                // crossings at -2 and 1 the distances are 3 and 0, so e.x becomes -2.
                e.x = std::fabs(crossings.xLow - s.x) > std::fabs(crossings.xHigh - s.x) ? crossings.xLow
                                                                                         : crossings.xHigh;
            }
            ellipse.SetArc(center, major, minor, axis, s, e);
        }
        ellipse.SetInverted(inverted);
        // The model reads the ellipse's own fields, so values adjusted by the setters do not count
        // as differences. This has to happen before Transpose, which swaps these coordinates.
        model.center = P(ellipse.center);
        model.major = ellipse.major;
        model.minor = ellipse.minor;
        model.axis = P(ellipse.minorAxis);
        model.start = P(ellipse.arcStart);
        model.end = P(ellipse.arcEnd);
        model.full = ellipse.isFull;
        model.inverted = inverted != clipInverted;
        // Level ends in the orientation scanned, on an inverted arc.
        const bool level =
            transposed ? ellipse.arcStart.x == ellipse.arcEnd.x : ellipse.arcStart.y == ellipse.arcEnd.y;
        model.everyCrossing = ellipse.acceptLevelChord && model.inverted && level && !model.full;
        if (transposed)
            ellipse.Transpose();
        CompareSegment(nullptr, &ellipse, {}, model, grid, transposed, clipInverted, band, comparedNails,
                       comparedLines);
    }
    // Lines outside the range, ambiguous lines and nails near a boundary are skipped without a
    // failure. These lower limits make the test fail if the skipping ever leaves too little to
    // compare.
    EXPECT_GT(comparedLines, 5000);
    EXPECT_GT(comparedNails, 500000);
}
} // namespace line_ellipse_segment_test
