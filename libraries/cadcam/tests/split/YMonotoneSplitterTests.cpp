/*
 * Cuts geometry into pieces that each run one way in y, and searches profiles for a descent below
 * a height already reached. The splitter tests compare printed descriptions of the pieces first,
 * then check joins, lengths and boxes numerically. The finder tests build a finder on a contour,
 * call Find and only then read the answer; the tolerance can already be read before Find.
 */
#include <testsupport/SplitTestSupport.h>

#include <cadcam/qn2dGeometryYMonotoneSplitter.h>

namespace y_monotone_splitter_tests
{
namespace
{
using namespace split_test;
using cadcam::qn2dContourHoleFinder;
using cadcam::qn2dGeometryYMonotoneSplitter;
using Strings = std::vector<std::string>;

// Gives one string per piece in order, so a single comparison covers the number, order, direction
// and values of the pieces.
Strings SplitPieces(const Geometry& g)
{
    qn2dGeometryYMonotoneSplitter<double> splitter;
    return DescribeAll(*splitter.Split(g));
}

TEST(YMonotoneSplitterTest, ArcsAreCutAtNinetyAndTwoHundredSeventyDegrees)
{
    struct Case
    {
        const char* name;
        Arc arc;
        Strings pieces;
    };
    // An arc is given as centre, radius, start angle and sweep, and is cut where its height turns,
    // at 90 and 270 degrees. A full circle from 0 gives 0+90, 90+180 and 270+90; the first and
    // last pieces are not merged across the start. Start 100 with sweep 340 ends at 440, short of
    // 450, so 270 is its only cut. An arc that ends exactly on 90 gets no empty extra piece.
    const Case cases[] = {
        {"full circle", Arc(Point(0, 0), 1, 0, 360),
         {"arc c(0,0) r1 0 90", "arc c(0,0) r1 90 180", "arc c(0,0) r1 270 90"}},
        {"across 270 and 90 of the next turn", Arc(Point(0, 0), 1, 100, 340),
         {"arc c(0,0) r1 100 170", "arc c(0,0) r1 270 170"}},
        {"quarter up to 90", Arc(Point(0, 0), 1, 0, 90), {"arc c(0,0) r1 0 90"}},
        {"upper half", Arc(Point(2, 1), 3, 0, 180), {"arc c(2,1) r3 0 90", "arc c(2,1) r3 90 90"}},
        {"monotone between the extremes", Arc(Point(0, 0), 1, 100, 150), {"arc c(0,0) r1 100 150"}},
        {"clockwise over the top", Arc(Point(0, 0), 1, 180, -180),
         {"arc c(0,0) r1 180 -90", "arc c(0,0) r1 90 -90"}},
        {"clockwise through 270", Arc(Point(0, 0), 1, 300, -60), {"arc c(0,0) r1 300 -30", "arc c(0,0) r1 270 -30"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitPieces(c.arc), c.pieces);
    }
}

TEST(YMonotoneSplitterTest, PiecesAreMonotoneAndJoinInTheArcsDirection)
{
    GeometryPointer reversed = A(1, -1, 2, 45, 300);
    // The arc is built counter-clockwise and then turned round, so the pieces must follow its
    // present direction, not the one it was built with.
    reversed->Reverse();
    for (const GeometryPointer& arc : {A(0, 0, 1, 10, 350), A(5, 5, 0.5, 350, -340), reversed})
    {
        qn2dGeometryYMonotoneSplitter<double> splitter;
        const auto pieces = splitter.Split(*arc);
        ASSERT_FALSE(pieces->empty());
        ExpectPointNear(pieces->GetStartPoint(), arc->GetStartPoint().x, arc->GetStartPoint().y);
        ExpectPointNear(pieces->GetEndPoint(), arc->GetEndPoint().x, arc->GetEndPoint().y);
        // Continuity and equal length belong together: the first rules out gaps between pieces,
        // the second a stretch that is missing or covered twice.
        EXPECT_TRUE(pieces->IsContinuous(1e-9));
        EXPECT_NEAR(pieces->GetLength(), arc->GetLength(), 1e-9);
        for (const GeometryPointer& piece : *pieces)
        {
            // Monotone in y: the box spans exactly the heights of the ends.
            const auto& box = piece->GetBoundingBox();
            // An arc with a turning point inside would fail here: on the unit circle, 0 to 180
            // degrees has both ends at height 0 but a box reaching up to 1.
            const double lo = std::min(piece->GetStartPoint().y, piece->GetEndPoint().y);
            const double hi = std::max(piece->GetStartPoint().y, piece->GetEndPoint().y);
            EXPECT_NEAR(box.min.y, lo, 1e-9);
            EXPECT_NEAR(box.max.y, hi, 1e-9);
        }
    }
}

TEST(YMonotoneSplitterTest, OtherKindsAreCopied)
{
    cadcam::qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(Point(0, 0));
    polyLine.AddPoint(Point(1, 1));
    polyLine.AddPoint(Point(2, 0));
    const Contour contour = MakeContour({GeometryPointer(new cadcam::qn2dPolyLine<double>(polyLine)),
                                         GeometryPointer(new cadcam::qn2dPoint<double>(Point(2, 0))),
                                         GeometryPointer(new Contour(MakeContour({L(2, 0, 3, 3)})))});
    // The polyline is broken into its segments and the nested contour is flattened, so three
    // members give four pieces in the input's order.
    EXPECT_EQ(SplitPieces(contour),
              Strings({"line (0,0)-(1,1)", "line (1,1)-(2,0)", "point (2,0)", "line (2,0)-(3,3)"}));

    // Pieces are copies, not the input's members.
    qn2dGeometryYMonotoneSplitter<double> splitter;
    // A lone line needs no cutting, which makes it the case where passing on the input's own
    // member would go unnoticed without the address check.
    const Contour single = MakeContour({L(0, 0, 1, 1)});
    EXPECT_NE(splitter.Split(single)->GetGeometries().front().Get(), single.GetGeometries().front().Get());

    geometry_test::ExpectRootMessage([&] { SplitPieces(TestCurve()); },
                                     L"Not supported by qn2dGeometryYMonotoneSplitter!");
}

bool HasHole(const Contour& contour)
{
    qn2dContourHoleFinder<double> finder(contour);
    finder.Find();
    EXPECT_TRUE(finder.IsDone());
    return finder.IsHoleFound();
}

TEST(ContourHoleFinderTest, DescentsBelowTheHighestPoint)
{
    struct Case
    {
        const char* name;
        Contour profile;
        bool hole;
    };
    // A drop counts only along a member and only beyond the tolerance. From 3 down to 2 is a hole,
    // while the gap from (2, 3) to (4, 1) is not. With a largest coordinate of 5 the tolerance is
    // 5e-5, so the drop of 1e-5 to 2.99999 passes.
    const Case cases[] = {
        {"rising", MakeContour({L(0, 0, 2, 0), L(2, 0, 2, 3), L(2, 3, 3, 5), L(3, 5, 0, 5)}), false},
        {"rises, falls and rises", MakeContour({L(0, 0, 2, 0), L(2, 0, 2, 3), L(2, 3, 3, 2), L(3, 2, 3, 5)}), true},
        {"fall within the tolerance", MakeContour({L(0, 0, 2, 0), L(2, 0, 2, 3), L(2, 3, 3, 2.99999), L(3, 2.99999, 3, 5)}),
         false},
        {"fall across a jump", MakeContour({L(0, 0, 2, 0), L(2, 0, 2, 3), L(4, 1, 4, 5)}), false},
        {"fall along the axis is ignored", MakeContour({L(0, 0, 2, 0), L(2, 0, 2, 3), L(2, 3, 0, 3), L(0, 3, 0, 1)}),
         false},
        // Up to (3, 2) over the top of the circle, then down its other side.
        {"arc over a bump", MakeContour({L(0, 0, 3, 0), L(3, 0, 3, 2), A(2, 2, 1, 0, 180), L(1, 2, 1, 5)}), true},
        {"arc bulging outwards", MakeContour({L(0, 0, 2, 0), L(2, 0, 2, 2), A(2, 3, 1, 270, 180), L(2, 4, 0, 4)}),
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasHole(c.profile), c.hole);
    }
}

TEST(ContourHoleFinderTest, EmptyContourIsDoneWithoutHole)
{
    const Contour empty;
    qn2dContourHoleFinder<double> finder(empty);
    // With nothing to search, the finder is done from the start, yet calling Find must still be
    // harmless to the result.
    EXPECT_TRUE(finder.IsDone());
    finder.Find();
    EXPECT_FALSE(finder.IsHoleFound());

    const Contour profile = MakeContour({L(0, 0, 4, 0), L(4, 0, -50, 3)});
    qn2dContourHoleFinder<double> scaled(profile);
    // The tolerance scales with the largest coordinate by magnitude: x = -50 counts as 50, where
    // the width of 54 would give another value.
    EXPECT_DOUBLE_EQ(scaled.GetTolerance(), 50 * 1e-5);
    EXPECT_FALSE(scaled.IsDone());
}
} // namespace
} // namespace y_monotone_splitter_tests
