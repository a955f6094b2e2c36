/*
 * Checks the helpers that prepare a tool profile for a revolved mesh: shifting it along x,
 * offsetting it as a contour, extending open ends to the axis and cutting off what lies left of
 * it. In these profiles x is the distance from the axis and y the height. The helpers change the
 * contour they are given, so the tests compare against a copy or a freshly built profile.
 * LogCapture picks up the warnings that OffsetToolContour writes when it reduces an offset or
 * gives up.
 */
#include "SettingsTestSupport.h"

#include <testsupport/GeometryBuilders.h>

#include <cadcam/qnMinSquaredDistance.h>
#include <qnArdevalCore/tooltrace/qnvRevolvedMeshHelpers.h>

#include <cmath>
#include <string>
#include <vector>

namespace revolved_mesh_helpers_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dArc;
using cadcam::qn2dContour;
using cadcam::qn2dLine;
using Point = cadcam::qnTPoint2d<double>;
using GeometryPointer = misc::qnAutoPointer<cadcam::qn2dGeometry<double>>;

// Radius 5, corner radius 1, height 10, from the axis at the bottom to the axis at the top.
qn2dContour<double> BullNose()
{
    qn2dContour<double> contour;
    contour.AddGeometry(MakeLine<double>(0, 0, 4, 0));
    // The arc around (4, 1) starts at 270 degrees and sweeps 90, so it runs from (4, 0) to (5, 1)
    // and joins the lines before and after it.
    contour.AddGeometry(MakeArc<double>(4, 1, 1, 270, 90));
    contour.AddGeometry(MakeLine<double>(5, 1, 5, 10));
    contour.AddGeometry(MakeLine<double>(5, 10, 0, 10));
    return contour;
}

void ExpectNear(const Point& actual, const Point& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// The engine log lines these helpers write while it lives (no log file is
// open in the tests, so they reach the debugger output).
struct LogCapture
{
    // One parsed log line: the source file and line that wrote it, and the bare message.
    struct Line
    {
        std::string file;
        int line;
        std::wstring text;
    };

    // Splits each captured piece into file, line and text. A piece like the prefix followed by
    // "a.cpp (12):\t hi" gives a.cpp, 12 and hi. Not to be confused with the free LinesThrough,
    // which builds a contour from points.
    std::vector<Line> LinesThrough() const
    {
        std::vector<Line> lines;
        for (const std::string& piece : capture.Pieces())
        {
            const std::string prefix = "VELMOR: ";
            const std::size_t open = piece.find(" (");
            const std::size_t close = piece.find("):\t ");
            // Other debugger output is skipped here, before the arithmetic below, which needs both
            // positions to be real.
            if (piece.compare(0, prefix.size(), prefix) != 0 || open == std::string::npos ||
                close == std::string::npos)
                continue;
            // The 4 steps over the closing bracket, colon, tab and space. Trailing line breaks
            // then go, so that tests can compare the whole text.
            std::string text = piece.substr(close + 4);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            // The file name lies between prefix and bracket, and the line number starts 2
            // characters after open. Widening the text character by character works for plain
            // ASCII messages.
            lines.push_back({piece.substr(prefix.size(), open - prefix.size()),
                             std::stoi(piece.substr(open + 2, close - open - 2)),
                             std::wstring(text.begin(), text.end())});
        }
        return lines;
    }

    settingstest::DebugCapture capture;
};

// A quarter arc that starts on the axis at the bottom is enlarged rather than shifted, so the
// profile still begins at (0, 0). Its radius goes from 1 to 1.5 and its centre from (0, 1) to (0,
// 1.5). Its end thereby moves by (0.5, 0.5), and the pieces after it must move the same way to
// stay connected.
TEST(OffsetProfileAlongX, BottomQuarterArcGrowsAndTheRestFollows)
{
    qn2dContour<double> ball;
    ball.AddGeometry(MakeArc<double>(0, 1, 1, 270, 90));
    ball.AddGeometry(MakeLine<double>(1, 1, 1, 5));
    ball.AddGeometry(MakeLine<double>(1, 5, 0, 5));
    // Keeps the first arc alive, to show that the contour swaps in a new arc instead of changing
    // the shared one.
    const GeometryPointer original = *ball.begin();
    cadcam::OffsetProfileAlongX(ball, 0.5f, 0.01f);
    ASSERT_EQ(ball.size(), 3u);
    const auto* arc = dynamic_cast<const qn2dArc<double>*>(ball.begin()->Get());
    ASSERT_NE(arc, nullptr);
    ExpectNear(arc->GetCenter(), Point(0, 1.5));
    EXPECT_DOUBLE_EQ(arc->GetRadius(), 1.5);
    ExpectNear(arc->GetStartPoint(), Point(0, 0));
    ExpectNear(arc->GetEndPoint(), Point(1.5, 1.5));
    // The arc other holders share is left alone.
    EXPECT_EQ(dynamic_cast<const qn2dArc<double>&>(*original).GetRadius(), 1.0);
    auto it = std::next(ball.begin());
    ExpectNear((*it)->GetStartPoint(), Point(1.5, 1.5));
    ExpectNear((*it)->GetEndPoint(), Point(1.5, 5.5));
    ++it;
    // The top line is moved but not extended, so it ends at x = 0.5 rather than on the axis.
    ExpectNear((*it)->GetEndPoint(), Point(0.5, 5.5));
    EXPECT_TRUE(ball.IsContinuous(1e-9));
}

TEST(OffsetProfileAlongX, HalfCircleIsSplitAndNearQuarterIsNot)
{
    qn2dContour<double> half;
    // This arc runs from (0, 0) through (1, 1) to (0, 2). Only its lower quarter can grow as an
    // arc, so it is split at (1, 1), and its end lands on (0.5, 2.5).
    half.AddGeometry(MakeArc<double>(0, 1, 1, 270, 180));
    cadcam::OffsetProfileAlongX(half, 0.5f, 0.001f);
    ASSERT_GE(half.size(), 3u);
    const auto* arc = dynamic_cast<const qn2dArc<double>*>(half.begin()->Get());
    ASSERT_NE(arc, nullptr);
    EXPECT_DOUBLE_EQ(arc->GetSweepAngle(), 90.0);
    ExpectNear(arc->GetEndPoint(), Point(1.5, 1.5));
    // The upper quarter became lines moved by (0.5, 0.5).
    for (auto it = std::next(half.begin()); it != half.end(); ++it)
        EXPECT_NE(dynamic_cast<const qn2dLine<double>*>(it->Get()), nullptr);
    ExpectNear((*std::next(half.begin()))->GetStartPoint(), Point(1.5, 1.5));
    ExpectNear(half.GetEndPoint(), Point(0.5, 2.5));

    qn2dContour<double> nearQuarter;
    // The sweep is 5e-13 short of 90 degrees, which still counts as a quarter. The arc stays whole
    // and keeps its own sweep.
    nearQuarter.AddGeometry(MakeArc<double>(0, 1, 1, 270, 89.9999999999995));
    cadcam::OffsetProfileAlongX(nearQuarter, 0.25f, 0.001f);
    ASSERT_EQ(nearQuarter.size(), 1u);
    const auto* kept = dynamic_cast<const qn2dArc<double>*>(nearQuarter.begin()->Get());
    ASSERT_NE(kept, nullptr);
    EXPECT_DOUBLE_EQ(kept->GetSweepAngle(), 89.9999999999995);
    EXPECT_DOUBLE_EQ(kept->GetRadius(), 1.25);
}

TEST(OffsetProfileAlongX, OtherProfilesMoveRightAndZeroChangesNothing)
{
    qn2dContour<double> profile = BullNose();
    // The copy shares its pieces with the original, so equal piece pointers prove that a zero
    // offset replaced nothing.
    const qn2dContour<double> before = profile;
    cadcam::OffsetProfileAlongX(profile, 0.0f, 0.01f);
    EXPECT_EQ(profile.begin()->Get(), before.begin()->Get());
    // The negative offset is refused before anything is changed, so the profile keeps its four
    // pieces.
    ExpectRootMessage([&] { cadcam::OffsetProfileAlongX(profile, -1.0f, 0.01f); },
                      L"Cannot use OffsetProfileAlongX with negative offset!");
    EXPECT_EQ(profile.size(), 4u);

    // This profile starts with a line, so it moves in x alone: the start goes to (2, 0) and the
    // largest x from 5 to 7. The corner arc is broken into lines, which is why there are more than
    // four pieces.
    cadcam::OffsetProfileAlongX(profile, 2.0f, 0.01f);
    ASSERT_GT(profile.size(), 4u);
    for (const auto& piece : profile)
        EXPECT_NE(dynamic_cast<const qn2dLine<double>*>(piece.Get()), nullptr);
    ExpectNear(profile.GetStartPoint(), Point(2, 0));
    ExpectNear(profile.GetEndPoint(), Point(2, 10));
    ExpectNear(profile.GetBoundingBox().max, Point(7, 10));
}

// Every end of every piece lies at `distance` from the source profile, on the given side.
void ExpectOffsetBy(const qn2dContour<double>& result, const qn2dContour<double>& source, double distance)
{
    // An empty result would pass the loop without a single check.
    ASSERT_FALSE(result.empty());
    for (const auto& piece : result)
    {
        for (const Point& p : {piece->GetStartPoint(), piece->GetEndPoint()})
        {
            // The distance has no sign, so this can't tell a grown contour from a shrunk one. The
            // callers settle that with end points and bounding box.
            const double d = std::sqrt(cadcam::qnMinSquaredDistance::CalculateToGeometry(p, source));
            EXPECT_NEAR(d, distance, 2e-3) << p.x << ", " << p.y;
        }
    }
}

TEST(OffsetToolContour, GrowsAndShrinksABullNose)
{
    LogCapture log;
    qn2dContour<double> grown = BullNose();
    const auto growth = cadcam::OffsetToolContour(grown, 0.5, 0.001, 1e-6);
    EXPECT_TRUE(growth.offset);
    EXPECT_FALSE(growth.fellBack);
    EXPECT_FALSE(growth.reduced);
    EXPECT_EQ(growth.usedOffset, 0.5);
    // Growing by 0.5 also moves the flat ends: the bottom goes from 0 to -0.5, the top from 10 to
    // 10.5 and the radius from 5 to 5.5. Shrinking below mirrors this with 0.5, 9.5 and 4.5.
    ExpectOffsetBy(grown, BullNose(), 0.5);
    ExpectNear(grown.GetStartPoint(), Point(0, -0.5));
    ExpectNear(grown.GetEndPoint(), Point(0, 10.5));
    EXPECT_NEAR(grown.GetBoundingBox().max.x, 5.5, 1e-9);

    qn2dContour<double> shrunk = BullNose();
    const auto shrink = cadcam::OffsetToolContour(shrunk, -0.5, 0.001, 1e-6);
    EXPECT_TRUE(shrink.offset);
    EXPECT_EQ(shrink.usedOffset, -0.5);
    ExpectOffsetBy(shrunk, BullNose(), 0.5);
    ExpectNear(shrunk.GetStartPoint(), Point(0, 0.5));
    ExpectNear(shrunk.GetEndPoint(), Point(0, 9.5));
    EXPECT_NEAR(shrunk.GetBoundingBox().max.x, 4.5, 1e-9);
    EXPECT_TRUE(log.LinesThrough().empty());
}

TEST(OffsetToolContour, TooLargeShrinkIsReducedAndLogged)
{
    LogCapture log;
    qn2dContour<double> narrow = LinesThrough({{0, 0}, {2, 0}, {2, 10}, {0, 10}});
    const auto status = cadcam::OffsetToolContour(narrow, -5.0, 0.001, 1e-6);
    // The factor has to be the float 0.99 widened to double, since usedOffset is compared exactly.
    // The radius of 2 sets the limit, about 1.98, and leaves a profile about 0.02 wide.
    const double limit = static_cast<double>(0.99f) * 2.0;
    EXPECT_TRUE(status.reduced);
    EXPECT_TRUE(status.offset);
    EXPECT_FALSE(status.fellBack);
    EXPECT_EQ(status.usedOffset, -limit);
    EXPECT_NEAR(narrow.GetBoundingBox().max.x, 2.0 - limit, 1e-9);
    ASSERT_EQ(log.LinesThrough().size(), 1u);
    // This is the line of the log call in the helper's source. Moving that call means updating the
    // number here.
    EXPECT_EQ(log.LinesThrough()[0].line, 179);
    EXPECT_NE(log.LinesThrough()[0].file.find("qnvRevolvedMeshHelpers"), std::string::npos);
    EXPECT_EQ(log.LinesThrough()[0].text,
              L"Warning: collision-tolerance 5 too big for tool-element with radius 2 and height "
              L"10! Using tolerance 1.98");
}

TEST(OffsetToolContour, PieceOnTheAxisDoesNotTakeTheShrinkFromTheOthers)
{
    LogCapture log;
    // The first piece lies on the axis and has no radius to shrink. It costs one log line, but the
    // other pieces still get the full -0.5, and the result starts at (0, 0.5), without that piece.
    qn2dContour<double> profile = LinesThrough({{0, 22}, {0, 20}});
    for (const auto& piece : LinesThrough({{0, 0}, {2, 0}, {2, 10}, {0, 10}}))
        profile.AddGeometry(piece);
    const auto status = cadcam::OffsetToolContour(profile, -0.5, 0.001, 1e-6);
    EXPECT_TRUE(status.offset);
    EXPECT_EQ(status.usedOffset, -0.5);
    EXPECT_EQ(log.LinesThrough().size(), 1u);
    ExpectNear(profile.GetStartPoint(), Point(0, 0.5));
    ExpectNear(profile.GetEndPoint(), Point(0, 9.5));
}

TEST(OffsetToolContour, FailureFallsBackVisiblyAndThresholdSkips)
{
    LogCapture log;
    qn2dContour<double> broken;
    broken.AddGeometry(MakeLine<double>(0, 0, 4, 0));
    // The splitter inside the offset rejects this kind of curve. The exception doesn't reach the
    // caller: its text ends up in status.failure and the contour keeps its original pieces.
    broken.AddGeometry(GeometryPointer(new TestCurve(Point(4, 0))));
    const qn2dContour<double> before = broken;
    const auto status = cadcam::OffsetToolContour(broken, 0.5, 0.001, 1e-6);
    EXPECT_TRUE(status.fellBack);
    EXPECT_FALSE(status.offset);
    EXPECT_EQ(status.usedOffset, 0.0);
    EXPECT_EQ(status.failure, L"qn2dCurve< T > not supported by qn2dContourContinuousSplitter!");
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_EQ(broken.begin()->Get(), before.begin()->Get());
    ASSERT_EQ(log.LinesThrough().size(), 1u);
    // Tied to the position of the log call in the helper's source, like the number in the
    // reduction test.
    EXPECT_EQ(log.LinesThrough()[0].line, 195);
    EXPECT_EQ(log.LinesThrough()[0].text,
              L"Some exceptions occured while offseting the tool-contour, using non-offseted contour!");

    qn2dContour<double> profile = BullNose();
    // The size of the offset equals the threshold of 1e-3, and only a larger one would be applied.
    // All three flags stay false, so skipping can be told from falling back.
    const auto skipped = cadcam::OffsetToolContour(profile, -1e-3, 0.001, 1e-3);
    EXPECT_FALSE(skipped.offset || skipped.fellBack || skipped.reduced);
    EXPECT_EQ(profile.size(), 4u);
    qn2dContour<double> empty;
    EXPECT_FALSE(cadcam::OffsetToolContour(empty, 1.0, 0.001, 1e-6).offset);
}

TEST(ExtendToYAxis, OpenEndsReachTheAxis)
{
    // The ends at (1, 0) and (1, 2) are joined to the axis at their own heights, which adds (0, 0)
    // in front and (0, 2) behind. A second call finds both ends at x = 0 and adds nothing.
    cadcam::qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(Point(1, 0));
    polyLine.AddPoint(Point(2, 1));
    polyLine.AddPoint(Point(1, 2));
    cadcam::ExtendToYAxis(polyLine);
    EXPECT_EQ(polyLine.GetPoints(), (std::vector<Point>{{0, 0}, {1, 0}, {2, 1}, {1, 2}, {0, 2}}));
    cadcam::ExtendToYAxis(polyLine);
    EXPECT_EQ(polyLine.size(), 5u);

    // First and last point are the same, so there is no open end to extend.
    cadcam::qn2dPolyLine<double> closed;
    for (const Point& p : {Point(1, 0), Point(2, 0), Point(2, 1), Point(1, 0)})
        closed.AddPoint(p);
    cadcam::ExtendToYAxis(closed);
    EXPECT_EQ(closed.size(), 4u);
    // A single point is no line with two ends and is left as it is.
    cadcam::qn2dPolyLine<double> single;
    single.AddPoint(Point(3, 3));
    cadcam::ExtendToYAxis(single);
    EXPECT_EQ(single.size(), 1u);
}

TEST(CutContourAtYAxis, KeepsWhatLiesRightOfTheAxis)
{
    // The profile touches the axis but never crosses it, so all four pieces survive.
    qn2dContour<double> right = BullNose();
    cadcam::CutContourAtYAxis(right);
    EXPECT_EQ(right.size(), 4u);
    ExpectNear(right.GetStartPoint(), Point(0, 0));
    ExpectNear(right.GetEndPoint(), Point(0, 10));

    // Halfway along, at x = 0, the line is at y = 1. The cut puts the new start there.
    qn2dContour<double> crossing = LinesThrough({{-1, 0}, {1, 2}});
    cadcam::CutContourAtYAxis(crossing);
    ASSERT_EQ(crossing.size(), 1u);
    ExpectNear(crossing.GetStartPoint(), Point(0, 1));
    ExpectNear(crossing.GetEndPoint(), Point(1, 2));

    qn2dContour<double> left = LinesThrough({{-2, 0}, {-1, 1}});
    cadcam::CutContourAtYAxis(left);
    EXPECT_TRUE(left.empty());

    // Lying exactly on the axis counts as right of it, so the piece is kept.
    qn2dContour<double> onAxis = LinesThrough({{0, 0}, {0, 3}});
    cadcam::CutContourAtYAxis(onAxis);
    EXPECT_EQ(onAxis.size(), 1u);

    // A flat profile still loses only its left half.
    qn2dContour<double> flat = LinesThrough({{-1, 0}, {1, 0}});
    // Start and end have the same y, so the profile has no height, yet the crossing at (0, 0) must
    // still be found.
    cadcam::CutContourAtYAxis(flat);
    ASSERT_EQ(flat.size(), 1u);
    ExpectNear(flat.GetStartPoint(), Point(0, 0));
    ExpectNear(flat.GetEndPoint(), Point(1, 0));
}

TEST(CutContourAtYAxis, GrownProfileIsCutBackAtTheAxis)
{
    qn2dContour<double> profile;
    // The lower half circle from (-1, 0) to (1, 0), then up and back over the axis.
    profile.AddGeometry(MakeArc<double>(0, 0, 1, 180, 180));
    for (const auto& piece : LinesThrough({{1, 0}, {1, 3}, {-0.5, 3}}))
        profile.AddGeometry(piece);
    // The arc loses its left quarter and now starts at (0, -1), the wall stays whole, and the top
    // line is cut back from x = -0.5 to 0. That leaves three pieces.
    cadcam::CutContourAtYAxis(profile);
    ASSERT_EQ(profile.size(), 3u);
    const auto* arc = dynamic_cast<const qn2dArc<double>*>(profile.begin()->Get());
    ASSERT_NE(arc, nullptr);
    ExpectNear(arc->GetStartPoint(), Point(0, -1));
    ExpectNear(arc->GetEndPoint(), Point(1, 0));
    ExpectNear(profile.GetEndPoint(), Point(0, 3));
    // Bounding boxes are checked rather than end points, so an arc that bulges over the axis
    // between its ends would be noticed too.
    for (const auto& piece : profile)
        EXPECT_GE(piece->GetBoundingBox().min.x, -1e-12);

    // A contour made of a bare point is left alone even at x = -1, unlike the line left of the
    // axis above, which is removed.
    qn2dContour<double> point;
    point.AddGeometry(GeometryPointer(new cadcam::qn2dPoint<double>(Point(-1, 1))));
    cadcam::CutContourAtYAxis(point);
    EXPECT_EQ(point.size(), 1u);
}
} // namespace
} // namespace revolved_mesh_helpers_tests
