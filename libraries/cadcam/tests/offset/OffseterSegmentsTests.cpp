/*
 * Checks the steps that turn loose offset segments into one outline: splitting at parameters or
 * contour crossings, dropping degenerate and repeated segments, and walking the rest into a closed
 * contour. Splitting and walking build on each other, since the walk joins segments at their end
 * points only and fails on overlaps that were not split. Expected results are mostly compared as
 * text, so order and direction of the pieces count as well as their shape. Near-limit values such
 * as 1e-13 and 1e-11 pin the tolerances on both sides.
 */
#include <testsupport/SplitTestSupport.h>

#include <cadcam/qn2dOffseterSegmentsConnector.h>
#include <cadcam/qn2dOffseterSegmentsUtils.h>

#include <misc/qnConstants.h>

#include <cmath>
#include <vector>

namespace offseter_segments_tests
{
namespace
{
using namespace split_test;
using cadcam::qn2dOffseterSegmentsConnector;
using cadcam::qn2dOffseterSegmentsUtils;
using geometry_test::ExpectNotImplemented;
using geometry_test::ExpectRootMessage;
using Segments = std::vector<GeometryPointer>;
using Texts = std::vector<std::string>;

// Error messages carry the throwing function's qualified name, so the failure tests also fix which
// step of the connector gives up.
const std::wstring kConnector = L"cadcam::qn2dOffseterSegmentsConnector::";

// The visitor collects the pieces while the geometry accepts it; the output is returned by value
// because the splitter dies here.
Segments SplitAt(const Geometry& geometry, const std::vector<double>& parameters)
{
    qn2dOffseterSegmentsUtils::qnSplitGeometryVisitor splitter(parameters);
    geometry.AcceptVisitor(splitter);
    return splitter.GetOutput();
}

// Shoelace sum over the chords, positive for counter-clockwise. An arc counts as its chord, so the
// value is exact only for contours of lines.
double SignedArea(const Contour& contour)
{
    double area = 0.0;
    for (const GeometryPointer& g : contour)
        area += g->GetStartPoint().Cross(g->GetEndPoint());
    return area / 2;
}

TEST(OffseterSegmentsUtilsTest, SplitVisitorKeepsInnerParameters)
{
    const Line line(Point(0, 0), Point(2, 0));
    // Unsorted input with both ends, a near-zero value and a repeat: only one cut at 0.5 remains,
    // hence two pieces.
    EXPECT_EQ(DescribeAll(SplitAt(line, {1, 0.5, 1e-13, 0, 0.5})),
              (Texts{"line (0,0)-(1,0)", "line (1,0)-(2,0)"}));
    // The first parameter lies about 1e-12 from the end and is dropped; the next, about 1.1e-12
    // away, still cuts.
    EXPECT_EQ(SplitAt(line, {0.999999999999}).size(), 1u);
    EXPECT_EQ(SplitAt(line, {0.9999999999989}).size(), 2u);

    const Arc clockwise(Point(0, 0), 1.0, 10.0, -90.0);
    // A sweep of -90 from 10 halves to -45 each; the second piece starts at 10 - 45 = -35,
    // reported as 325.
    EXPECT_EQ(DescribeAll(SplitAt(clockwise, {0.5})),
              (Texts{"arc c(0,0) r1 10 -45", "arc c(0,0) r1 325 -45"}));
    ExpectNotImplemented([] { SplitAt(cadcam::qn2dPoint<double>(Point(0, 0)), {0.5}); });
}

TEST(OffseterSegmentsUtilsTest, SplitAtContourCrossings)
{
    const Contour square = MakeContour({L(0, 0, 2, 0), L(2, 0, 2, 2), L(2, 2, 0, 2), L(0, 2, 0, 0)});
    const GeometryPointer across = L(-1, 1, 3, 1);
    const GeometryPointer touching = L(2, 2, 3, 3);
    const GeometryPointer away = A(5, 5, 1, 0, 90);
    // The square spans 0 to 2, so the line at y = 1 is cut at x = 0 and x = 2 into three pieces;
    // with one piece each for the other two, five come back in input order.
    const Segments result =
        qn2dOffseterSegmentsUtils::SplitAtContourCrossings({across, touching, away}, square);
    ASSERT_EQ(result.size(), 5u);
    EXPECT_EQ(DescribeAll(Segments(result.begin(), result.begin() + 3)),
              (Texts{"line (-1,1)-(0,1)", "line (0,1)-(2,1)", "line (2,1)-(3,1)"}));
    // Touching at an end point leaves one piece equal to the segment; missing keeps the very geometry.
    EXPECT_EQ(Describe(*result[3]), Describe(*touching));
    EXPECT_EQ(result[4].Get(), away.Get());
}

TEST(OffseterSegmentsUtilsTest, DegenerateAndDuplicateSegmentsGo)
{
    const GeometryPointer first = L(0, 0, 1e6, 0);
    // Of six segments two remain: the reversed and the repeated copy of the first go, as do the
    // one 1e-7 long and the arc sharing its ends with the line before it.
    const Segments kept = qn2dOffseterSegmentsUtils::RemoveDegenerateAndDuplicateSegments(
        {first, L(1e6, 0, 0, 0), L(0, 0, 1e6, 0), L(5, 5, 5 + 1e-7, 5), L(0, 1, 0, 2),
         // Arcs are told apart by their end points only.
         GeometryPointer(new Arc(Point(0, 1.5), Point(0, 1), Point(0, 2), false))});
    ASSERT_EQ(kept.size(), 2u);
    // Among equals the earliest wins, and it is the same object, not a copy.
    EXPECT_EQ(kept[0].Get(), first.Get());
    EXPECT_EQ(Describe(*kept[1]), "line (0,1)-(0,2)");
    EXPECT_TRUE(qn2dOffseterSegmentsUtils::RemoveDegenerateAndDuplicateSegments({}).empty());
}

TEST(OffseterSegmentsConnectorTest, SquareInAnyOrderIsWalkedClockwise)
{
    // Order and direction of the input don't matter: (0,0)-(1,0) is given away from the start but
    // comes out last and reversed.
    const Contour square = qn2dOffseterSegmentsConnector::ConnectSegments(
        {L(1, 1, 1, 0), L(0, 1, 1, 1), L(0, 0, 1, 0), L(0, 0, 0, 1)});
    EXPECT_EQ(DescribeAll(square),
              (Texts{"line (0,0)-(0,1)", "line (0,1)-(1,1)", "line (1,1)-(1,0)", "line (1,0)-(0,0)"}));
    EXPECT_TRUE(square.IsClosed());

    // Two squares sharing a side: the shared side is inside and stays out.
    const Contour both = qn2dOffseterSegmentsConnector::ConnectSegments(
        {L(0, 0, 1, 0), L(1, 0, 1, 1), L(1, 1, 0, 1), L(0, 1, 0, 0), L(1, 0, 2, 0), L(2, 0, 2, 1),
         L(2, 1, 1, 1), L(1, 1, 1, 0)});
    EXPECT_EQ(DescribeAll(both), (Texts{"line (0,0)-(0,1)", "line (0,1)-(1,1)", "line (1,1)-(2,1)",
                                        "line (2,1)-(2,0)", "line (2,0)-(1,0)", "line (1,0)-(0,0)"}));
    EXPECT_TRUE(both.IsClosed());
    // Two unit squares walked clockwise give -2.
    EXPECT_LT(SignedArea(both), 0.0);
}

TEST(OffseterSegmentsConnectorTest, DirectionsAreMeasuredAwayFromTheVertex)
{
    // The arc leaves (0, 0) along the bottom line and bends up: only a step
    // along both tells that the arc is the more left-hand choice.
    const Segments segments = {L(0, 0, 2, 0), L(2, 0, 1, 1),
                               GeometryPointer(new Arc(Point(0, 1), Point(0, 0), Point(1, 1), false))};
    // Taking the arc first leads on through (1,1) and (2,0) and back along the bottom line, so all
    // three segments are used.
    const Contour outline = qn2dOffseterSegmentsConnector::ConnectSegments(segments);
    ASSERT_EQ(outline.size(), 3u);
    EXPECT_EQ(Describe(**outline.begin()), "arc c(0,1) r1 270 90");
    EXPECT_TRUE(outline.IsClosed());

    // A line and an arc joining the same two points: the later one is left out.
    const Contour there = qn2dOffseterSegmentsConnector::ConnectSegments({L(0, 0, 2, 0), A(1, 0, 1, 0, 180)});
    EXPECT_EQ(DescribeAll(there), (Texts{"line (0,0)-(2,0)", "line (2,0)-(0,0)"}));

    // One full circle.
    const Contour circle = qn2dOffseterSegmentsConnector::ConnectSegments({A(0, 0, 1, 0, 360)});
    ASSERT_EQ(circle.size(), 1u);
    EXPECT_TRUE(circle.IsClosed());
}

TEST(OffseterSegmentsConnectorTest, WalkClosesAtTheStartVertex)
{
    // The last edge ends within the vertex tolerance beside the first start:
    // a line 1e-13 away, and an arc whose computed end misses (0, 0) by an
    // ulp. The walk stops there, and the end is moved onto the start.
    const GeometryPointer arc = A(0.3, -0.4, 0.5, 60, std::atan2(0.4, -0.3) * 180 / misc::kPi - 60);
    const std::vector<Segments> cases = {
        {L(0, 0, 0, 1), L(0, 1, 1, 1), L(1, 1, 1, 0), L(1, 0, 1e-13, 0)},
        {L(0, 0, 0, 1), L(0, 1, 1, 1), GeometryPointer(new Line(Point(1, 1), arc->GetStartPoint())), arc},
    };
    for (std::size_t k = 0; k < cases.size(); ++k)
    {
        SCOPED_TRACE(k);
        // If rounding ever put the end exactly on (0, 0), the case would no longer test the
        // tolerance, so it stops here.
        ASSERT_NE(cases[k].back()->GetEndPoint(), Point(0, 0));
        const Contour outline = qn2dOffseterSegmentsConnector::ConnectSegments(cases[k]);
        ASSERT_EQ(outline.size(), 4u);
        EXPECT_TRUE(outline.IsClosed());
        EXPECT_EQ(outline.GetStartPoint(), Point(0, 0));
        EXPECT_EQ(outline.GetEndPoint(), Point(0, 0));
        EXPECT_EQ(Describe(**outline.begin()), "line (0,0)-(0,1)");
    }
}

TEST(OffseterSegmentsConnectorTest, DanglingSegmentIsWalkedOutAndBack)
{
    // Arriving at (1,1) from the left, the diagonal is the more left-hand way and is taken before
    // the side down. At (2,2) nothing else leaves, so the same segment leads back, giving six
    // pieces from five.
    const Contour outline = qn2dOffseterSegmentsConnector::ConnectSegments(
        {L(0, 0, 1, 0), L(1, 0, 1, 1), L(1, 1, 0, 1), L(0, 1, 0, 0), L(1, 1, 2, 2)});
    EXPECT_EQ(DescribeAll(outline), (Texts{"line (0,0)-(0,1)", "line (0,1)-(1,1)", "line (1,1)-(2,2)",
                                           "line (2,2)-(1,1)", "line (1,1)-(1,0)", "line (1,0)-(0,0)"}));
}

TEST(OffseterSegmentsConnectorTest, Failures)
{
    ExpectRootMessage([] { qn2dOffseterSegmentsConnector::ConnectSegments({}); },
                      kConnector + L"FindStartVertex: Can't find vertex to start.");
    ExpectRootMessage(
        []
        {
            // The third segment is only 1e-13 long, too short to give a direction at its vertex.
            qn2dOffseterSegmentsConnector::ConnectSegments(
                {L(0, 0, 1, 0), L(1, 0, 1, 1), L(1, 1, 1, 1 + 1e-13), L(1, 1, 0, 0)});
        },
        kConnector + L"CalcDirectionLength: Too small geometry for connection.");
    // The raw pointer serves only to add points; the smart pointer made below takes ownership, so
    // it must not be deleted here.
    auto* polyLine = new cadcam::qn2dPolyLine<double>();
    polyLine->AddPoint(Point(0, 0));
    polyLine->AddPoint(Point(0, 1));
    const GeometryPointer polyGeometry(polyLine);
    ExpectNotImplemented(
        [&] {
            // The polyline closes the triangle from (0,0) to (0,1), but the connector handles no
            // such kind and must say so instead of skipping it.
            qn2dOffseterSegmentsConnector::ConnectSegments({L(0, 0, 1, 0), L(1, 0, 0, 1), polyGeometry});
        });
    // Overlapping segments that were never split: the walk circles behind
    // the start for ever, and is stopped.
    ExpectRootMessage(
        []
        {
            qn2dOffseterSegmentsConnector::ConnectSegments(
                {L(4, 1, 0, 3), L(0, 3, 2, 3), L(0, 2, 0, 3), L(0, 3, 0, 1)});
        },
        kConnector + L"ConnectSegments: The segments don't form a closed outline.");

    // The visitor moves a start point only by a hair: 1e-11 is refused, while 1e-13 below is
    // accepted.
    qn2dOffseterSegmentsConnector::SetStartPointVisitor far(Point(0, 1e-11));
    Line line(Point(0, 0), Point(1, 0));
    ExpectRootMessage([&] { line.AcceptVisitor(far); },
                      kConnector + L"SetStartPointVisitor::Visit: New start point is too far.");
    qn2dOffseterSegmentsConnector::SetStartPointVisitor near(Point(1, 1e-13));
    Arc arc(Point(0, 0), 1.0, 0.0, 90.0);
    arc.AcceptVisitor(near);
    // The arc is changed in place, and its start reads back as exactly the point given, not one
    // recomputed from the angle.
    EXPECT_EQ(arc.GetStartPoint(), Point(1, 1e-13));
}
} // namespace
} // namespace offseter_segments_tests
