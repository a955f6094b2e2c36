/*
 * Checks a visitor that finds the greatest x a 2D outline reaches and the y intervals where it
 * reaches it. Extract runs the visitor over one geometry and returns both results; SilhouetteWidth
 * then reduces the intervals to the length of the longest connected run. Intervals appear in
 * visiting order and may touch, overlap or have zero length, since merging is left to
 * SilhouetteWidth.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dContourSilhouetteExtractor.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <cadcam/qn2dPolyLine.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace contour_silhouette_extractor_tests
{
namespace
{
using namespace cadcam;
using P = qnTPoint2d<double>;
using Intervals = std::vector<std::pair<double, double>>;
using Extractor = qn2dContourSilhouetteExtractor<double>;

struct Result
{
    Intervals intervals;
    // Starts at the extractor's own marker for no x found yet.
    double maxX = Extractor::kNoX;
};

Result Extract(const qn2dGeometry<double>& g)
{
    Result r;
    // The extractor writes through these pointers during the visit, so r must exist before it and
    // is complete once AcceptVisitor returns.
    Extractor extractor(&r.intervals, &r.maxX);
    g.AcceptVisitor(extractor);
    return r;
}

template <typename G, typename... A> misc::qnAutoPointer<qn2dGeometry<double>> Make(A&&... a)
{
    return misc::qnAutoPointer<qn2dGeometry<double>>(new G(std::forward<A>(a)...));
}

// Half profile of a cylinder: bottom from the axis outwards, side upwards, top back to the axis.
// The axis itself is not closed by a line.
qn2dContour<double> FlatEndMill(double r, double h)
{
    qn2dContour<double> c;
    c.AddGeometry(Make<qn2dLine<double>>(P(0, 0), P(r, 0)));
    c.AddGeometry(Make<qn2dLine<double>>(P(r, 0), P(r, h)));
    c.AddGeometry(Make<qn2dLine<double>>(P(r, h), P(0, h)));
    return c;
}

TEST(ContourSilhouetteExtractor, FlatEndMillCollectsBothCornersAndTheSide)
{
    const Result r = Extract(FlatEndMill(3.0, 20.0));
    // The bottom touches x = 3 at y = 0, the side along 0 to 20 and the top at y = 20, which gives
    // one interval per line.
    EXPECT_EQ((Intervals{{0, 0}, {0, 20}, {20, 20}}), r.intervals);
    EXPECT_EQ(3.0, r.maxX);
    EXPECT_EQ(20.0, SilhouetteWidth(r.intervals));
}

TEST(ContourSilhouetteExtractor, BallEndTakesTheArcEndAndTheSide)
{
    qn2dContour<double> c;
    // The arc runs from 270 to 360 degrees and ends at (2, 2), where the side begins. Its end is
    // computed, hence the tolerance in the checks on the first interval.
    c.AddGeometry(Make<qn2dArc<double>>(P(0, 2), 2.0, 270.0, 90.0));
    c.AddGeometry(Make<qn2dLine<double>>(P(2, 2), P(2, 10)));
    const Result r = Extract(c);
    ASSERT_EQ(2u, r.intervals.size());
    EXPECT_NEAR(2.0, r.intervals[0].first, 1e-12);
    EXPECT_NEAR(2.0, r.intervals[0].second, 1e-12);
    EXPECT_EQ(std::make_pair(2.0, 10.0), r.intervals[1]);
    EXPECT_NEAR(8.0, SilhouetteWidth(r.intervals), 1e-12);
}

TEST(ContourSilhouetteExtractor, ArcAcrossAngleZeroOffersItsRightmostPoint)
{
    // The arc runs from 330 to 30 degrees. Both ends lie at x = 1 + 2 cos 30, about 2.73, so the
    // maximum of 3 comes from the crossing at angle 0.
    const Result r = Extract(qn2dArc<double>(P(1, 5), 2.0, 330.0, 60.0));
    EXPECT_EQ((Intervals{{5, 5}}), r.intervals);
    EXPECT_EQ(3.0, r.maxX);
    EXPECT_EQ(0.0, SilhouetteWidth(r.intervals));
}

TEST(ContourSilhouetteExtractor, ToleranceDecidesBetweenJoiningAndRestarting)
{
    struct Case
    {
        double dx;
        Intervals expected;
    };
    // A second point within the tolerance adds its interval, one clearly further right discards
    // what was collected, and one clearly further left is ignored.
    for (const Case& c : {Case{1e-13, {{1, 1}, {2, 2}}}, Case{1e-11, {{2, 2}}}, Case{-1e-11, {{1, 1}}}})
    {
        qn2dContour<double> contour;
        contour.AddGeometry(Make<qn2dPoint<double>>(P(4, 1)));
        contour.AddGeometry(Make<qn2dPoint<double>>(P(4 + c.dx, 2)));
        EXPECT_EQ(c.expected, Extract(contour).intervals) << c.dx;
    }
}

TEST(ContourSilhouetteExtractor, PolylineSegmentsAreVisitedAsLines)
{
    qn2dPolyLine<double> pl;
    for (const P& p : {P(0, 0), P(2, 1), P(2, 4), P(1, 6), P(2, 8), P(2, 9)})
        pl.AddPoint(p);
    const Result r = Extract(pl);
    // Segment by segment: the first reaches x = 2 at its end, the second runs along it from 1 to
    // 4, the third leaves at 4, the fourth returns at 8 and the last runs from 8 to 9.
    EXPECT_EQ((Intervals{{1, 1}, {1, 4}, {4, 4}, {8, 8}, {8, 9}}), r.intervals);
    // The run from 1 to 4 wins over 8 to 9, and the gap between them is not bridged.
    EXPECT_EQ(3.0, SilhouetteWidth(r.intervals));
}

TEST(ContourSilhouetteExtractor, EmptyOrPointOnlyCollectionsHaveNoWidth)
{
    EXPECT_EQ(0.0, SilhouetteWidth(Intervals{}));
    EXPECT_EQ(0.0, SilhouetteWidth(Intervals{{3, 3}, {1, 1}}));
    // Unsorted overlapping parts merge; the longest merged run wins.
    EXPECT_EQ(6.0, SilhouetteWidth(Intervals{{5, 7}, {0, 2}, {1, 3}, {6, 11}, {2, 2.5}}));
}

TEST(ContourSilhouetteExtractor, CurvesAndMissingMembersAreRefused)
{
    qn2dContour<double> c = FlatEndMill(1, 1);
    c.AddGeometry(Make<geometry_test::TestCurve>());
    try
    {
        Extract(c);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(std::wstring(L"Not supported by qn2dContourSilhouetteExtractor!"), e.GetMessage());
    }
    qn2dContour<double> holed;
    // Adding the null pointer is accepted; the refusal is expected during the visit.
    holed.AddGeometry(misc::qnAutoPointer<qn2dGeometry<double>>());
    EXPECT_ANY_THROW(Extract(holed));
}
} // namespace
} // namespace contour_silhouette_extractor_tests
