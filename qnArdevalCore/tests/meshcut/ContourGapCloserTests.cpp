/*
 * Checks how gaps between neighbouring members of a 2D contour are closed, for each pairing of
 * lines and arcs, at the seam, and for inputs that are no contour or are empty. The tests build a
 * small contour with a known gap, run CloseGaps with a tolerance of 0.01, and compare the members
 * of the returned contour by count, kind and end points. The pattern they pin down is that lines
 * give way and arcs do not: a line's end point is moved where the rules allow it, otherwise a
 * straight bridge is inserted. The member count therefore tells which of the two happened.
 */
#include <testsupport/GeometryBuilders.h>

#include <qnArdevalCore/meshcut/qn2dContourGapCloser.h>

#include <cmath>
#include <vector>

namespace contour_gap_closer_tests
{
namespace
{
using namespace geometry_test;
using Ardeval::qn2dContourGapCloser;
using cadcam::qn2dArc;
using cadcam::qn2dContour;
using cadcam::qn2dGeometry;
using cadcam::qn2dLine;
using Geometry = misc::qnAutoPointer<qn2dGeometry<float>>;
using Pt = cadcam::qnTPoint2d<float>;

std::vector<Geometry> Members(const qn2dContour<float>& contour)
{
    return std::vector<Geometry>(contour.begin(), contour.end());
}

// Tells a written arc from a straight bridge, since both are held through the same base type.
bool IsArc(const Geometry& g)
{
    return dynamic_cast<const qn2dArc<float>*>(g.Get()) != nullptr;
}

// A tolerance of 0 demands exact equality, used where a coordinate must be carried over and not
// recomputed.
void ExpectPoint(const Pt& actual, double x, double y, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
}

// The gap of 0.5 is fifty times the tolerance, yet no bridge appears: between two lines the
// tolerance plays no part, and the second line simply starts at (1, 0).
TEST(ContourGapCloser, LineToLineMovesTheSecondStartWhateverTheGap)
{
    const qn2dContour<float> result = qn2dContourGapCloser::CloseGaps(
        MakeContour<float>({MakeLine<float>(0, 0, 1, 0), MakeLine<float>(1.5, 0, 2, 0)}), 0.01f);
    const std::vector<Geometry> m = Members(result);
    ASSERT_EQ(m.size(), 2u);
    ExpectPoint(m[0]->GetStartPoint(), 0, 0, 0);
    ExpectPoint(m[0]->GetEndPoint(), 1, 0, 0);
    ExpectPoint(m[1]->GetStartPoint(), 1, 0, 0);
    ExpectPoint(m[1]->GetEndPoint(), 2, 0, 0);
}

// Line (0,0)-(1,0) followed by the lower half circle starting `gap` to the right.
TEST(ContourGapCloser, LineToArcStretchesSmallGapsAndBridgesLargeOnes)
{
    struct Case
    {
        double gap;
        std::size_t count;
        // Where the line must end afterwards: at the arc's start when stretched, at its old end
        // when bridged.
        double lineEnd;
    };
    // A gap of 0.005 is within 0.01, so the line grows to x = 1.005 and two members remain. A gap
    // of 0.02 exceeds it, so the line still ends at 1 and a third member spans 1 to 1.02.
    for (const Case c : {Case{0.005, 2, 1.005}, Case{0.02, 3, 1.0}})
    {
        // Centre (2 + gap, 0), radius 1, from 180 degrees over 180 degrees: the arc starts at (1 +
        // gap, 0) and ends at (3 + gap, 0).
        const Geometry arc = MakeArc<float>(2 + c.gap, 0, 1, 180, 180);
        const qn2dContour<float> result =
            qn2dContourGapCloser::CloseGaps(MakeContour<float>({MakeLine<float>(0, 0, 1, 0), arc}), 0.01f);
        const std::vector<Geometry> m = Members(result);
        ASSERT_EQ(m.size(), c.count) << c.gap;
        ExpectPoint(m[0]->GetEndPoint(), c.lineEnd, 0);
        if (c.count == 3)
        {
            ExpectPoint(m[1]->GetStartPoint(), 1, 0);
            ExpectPoint(m[1]->GetEndPoint(), 1 + c.gap, 0);
        }
        const Geometry& written = m.back();
        ASSERT_TRUE(IsArc(written));
        // Exact comparison: the arc keeps its end points in both cases, and the line or the bridge
        // adapts to it.
        EXPECT_EQ(written->GetStartPoint(), arc->GetStartPoint());
        EXPECT_EQ(written->GetEndPoint(), arc->GetEndPoint());
        EXPECT_TRUE(result.IsContinuous(1e-6f));
    }
}

TEST(ContourGapCloser, ArcToLineMovesTheLineStartOrBridges)
{
    for (const double gap : {0.005, 0.02})
    {
        // Upper half circle from (2, 0) to (0, 0), then a line from (-gap, 0).
        const Geometry arc = MakeArc<float>(1, 0, 1, 0, 180);
        const qn2dContour<float> result = qn2dContourGapCloser::CloseGaps(
            MakeContour<float>({arc, MakeLine<float>(-gap, 0, -3, 0)}), 0.01f);
        const std::vector<Geometry> m = Members(result);
        const bool bridged = gap > 0.01;
        ASSERT_EQ(m.size(), bridged ? 3u : 2u) << gap;
        EXPECT_TRUE(IsArc(m[0]));
        if (bridged)
        {
            // Compared with the arc's own end point and not with (0, 0), because an end computed
            // from centre, radius and angle need not be exactly zero.
            EXPECT_EQ(m[1]->GetStartPoint(), arc->GetEndPoint());
            ExpectPoint(m[1]->GetEndPoint(), -gap, 0);
        }
        else
            EXPECT_EQ(m[1]->GetStartPoint(), arc->GetEndPoint());
        ExpectPoint(m.back()->GetEndPoint(), -3, 0);
    }
}

// Neither arc may be moved, so the tolerance does not help: a gap of 1e-7, far below 0.01, still
// gets its own line.
TEST(ContourGapCloser, ArcToArcBridgesEvenATinyGap)
{
    const Geometry first = MakeArc<float>(-1, 0, 1, 90, -90); // (-1, 1) to (0, 0), clockwise
    // Starts at about (0, 1e-7), just above the end of the first arc.
    const Geometry second = MakeArc<float>(1, 1e-7, 1, 180, 90);
    const qn2dContour<float> result =
        qn2dContourGapCloser::CloseGaps(MakeContour<float>({first, second}), 0.01f);
    const std::vector<Geometry> m = Members(result);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_FALSE(IsArc(m[1]));
    EXPECT_EQ(m[1]->GetStartPoint(), first->GetEndPoint());
    EXPECT_EQ(m[1]->GetEndPoint(), second->GetStartPoint());
    EXPECT_NEAR(m[1]->GetLength(), 1e-7, 2e-8);
    // With tolerance 0 this holds only if the bridge takes over both arc end points bit for bit.
    EXPECT_TRUE(result.IsContinuous(0.0f));

    // Arcs that meet exactly need no bridge; a reversed arc is written as seen.
    const Geometry reversed = MakeArc<float>(1, 0, 1, 180, -90); // (0, 0) to (1, 1), clockwise ...
    reversed->Reverse();                               // ... now (1, 1) to (0, 0)
    const Geometry after = MakeArc<float>(-1, 0, 1, 0, 90); // (0, 0) to (-1, 1)
    const qn2dContour<float> exact =
        qn2dContourGapCloser::CloseGaps(MakeContour<float>({reversed, after}), 0.01f);
    const std::vector<Geometry> e = Members(exact);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]->GetStartPoint(), reversed->GetStartPoint());
    EXPECT_EQ(e[0]->GetEndPoint(), reversed->GetEndPoint());
    // The arc was built with a sweep of -90 degrees and then reversed, so it must be written with
    // +90; a copy that ignored the reversal would show -90.
    EXPECT_NEAR(static_cast<const qn2dArc<float>&>(*e[0]).GetSweepAngle(), 90.0f, 1e-4f);
}

TEST(ContourGapCloser, NearlyClosedContourIsClosedAtItsSeam)
{
    // The last line stops at (0, 0.005) while the first starts at (0, 0), so the seam gap is
    // within the tolerance.
    const qn2dContour<float> square =
        MakeContour<float>({MakeLine<float>(0, 0, 1, 0), MakeLine<float>(1, 0, 1, 1),
                            MakeLine<float>(1, 1, 0, 1), MakeLine<float>(0, 1, 0, 0.005)});
    const qn2dContour<float> result = qn2dContourGapCloser::CloseGaps(square, 0.01f);
    const std::vector<Geometry> m = Members(result);
    // Still four members: the seam is closed by moving a start point, not by a bridge.
    ASSERT_EQ(m.size(), 4u);
    // The first line now starts at the contour's end point; the last is written unchanged.
    ExpectPoint(m[0]->GetStartPoint(), 0, 0.005f, 0);
    ExpectPoint(m[0]->GetEndPoint(), 1, 0, 0);
    ExpectPoint(m[3]->GetStartPoint(), 0, 1, 0);
    // The expected value is a float literal because the tolerance is 0: the double 0.005 differs
    // slightly from the stored float.
    ExpectPoint(m[3]->GetEndPoint(), 0, 0.005f, 0);
    EXPECT_TRUE(result.IsClosed());

    // Exactly closed contours are copied as they are.
    const qn2dContour<float> closed = MakeContour<float>(
        {MakeLine<float>(0, 0, 1, 0), MakeLine<float>(1, 0, 0, 1), MakeLine<float>(0, 1, 0, 0)});
    const std::vector<Geometry> c = Members(qn2dContourGapCloser::CloseGaps(closed, 0.01f));
    ASSERT_EQ(c.size(), 3u);
    ExpectPoint(c[0]->GetStartPoint(), 0, 0, 0);
}

TEST(ContourGapCloser, OtherKindsAndEmptyContours)
{
    // A single line or arc is accepted without an error but yields an empty contour.
    EXPECT_TRUE(qn2dContourGapCloser::CloseGaps(*MakeLine<float>(0, 0, 1, 0), 0.01f).empty());
    EXPECT_TRUE(qn2dContourGapCloser::CloseGaps(*MakeArc<float>(0, 0, 1, 0, 90), 0.01f).empty());
    cadcam::qn2dPolyLine<float> polyLine;
    polyLine.AddPoint(Pt(0, 0));
    // Polylines and points are refused with a message that names the kind.
    ExpectRootMessage([&] { qn2dContourGapCloser::CloseGaps(polyLine, 0.01f); },
                      L"Gap closing is not implemented for qn2dPolyline.");
    ExpectRootMessage([] { qn2dContourGapCloser::CloseGaps(cadcam::qn2dPoint<float>(Pt(0, 0)), 0.01f); },
                      L"Gap closing is not implemented for qn2dPoint.");
    // An empty contour has no first or last point to compare, so it is an error and not an empty
    // result.
    ExpectCadcamCode([] { qn2dContourGapCloser::CloseGaps(qn2dContour<float>(), 0.01f); },
                     cadcam::kEmptyContourCantBeCheckedForCloseness);
    ExpectCadcamCode([] { Ardeval::IsContourClosedWithinTolerance(qn2dContour<float>(), 0.01f); },
                     cadcam::kEmptyContourCantBeCheckedForCloseness);
    // Both the inner gap at x = 1 and the seam gap at x = 0 are 0.005, within the tolerance.
    EXPECT_TRUE(Ardeval::IsContourClosedWithinTolerance(
        MakeContour<float>({MakeLine<float>(0, 0, 1, 0), MakeLine<float>(1, 0.005, 0, 0.005)}), 0.01f));
    // Here the ends meet exactly at (0, 0), but the inner gap of 0.02 is too large: gaps between
    // members count as well as the seam.
    EXPECT_FALSE(Ardeval::IsContourClosedWithinTolerance(
        MakeContour<float>({MakeLine<float>(0, 0, 1, 0), MakeLine<float>(1, 0.02, 0, 0)}), 0.01f));
}
} // namespace
} // namespace contour_gap_closer_tests
