#include <testsupport/SplitTestSupport.h>

#include <cadcam/qn2dArcMerger.h>
#include <misc/qnConstants.h>
#include <misc/qnFastTrig.h>

#include <vector>

namespace arc_merger_tests
{
namespace
{
using namespace split_test;
using cadcam::qn2dArcMerger;
using geometry_test::ExpectNotImplemented;
using geometry_test::ExpectRootMessage;
using Sequence = std::vector<GeometryPointer>;

// An arc whose end points are given exactly, so that neighbours join without gaps.
GeometryPointer ArcFromTo(double radius, double start, double sweep, const Point& from, const Point& to)
{
    return GeometryPointer(new Arc(Point(0, 0), radius, start, sweep, from, to));
}

Point OnCircle(double radius, double angle)
{
    return Point(radius * misc::CosDeg(angle), radius * misc::SinDeg(angle));
}

Sequence Merge(Sequence sequence, double tolerance = 1e-6)
{
    qn2dArcMerger::MergeArcs(sequence, tolerance);
    return sequence;
}

TEST(ArcMergerTest, NeighboursOnOneCircleBecomeOneArc)
{
    const Sequence two = Merge({ArcFromTo(1, 0, 45, OnCircle(1, 0), OnCircle(1, 45)),
                                ArcFromTo(1, 45, 45, OnCircle(1, 45), OnCircle(1, 90))});
    ASSERT_EQ(two.size(), 1u);
    const auto* merged = dynamic_cast<const Arc*>(two[0].Get());
    ASSERT_NE(merged, nullptr);
    ExpectPointNear(merged->GetCenter(), 0, 0, 1e-12);
    EXPECT_NEAR(merged->GetRadius(), 1.0, 1e-12);
    EXPECT_NEAR(merged->GetStartAngle(), 0.0, 1e-9);
    EXPECT_NEAR(merged->GetSweepAngle(), 90.0, 1e-9);
    EXPECT_EQ(merged->GetStartPoint(), OnCircle(1, 0));
    EXPECT_EQ(merged->GetEndPoint(), OnCircle(1, 90));

    // A run of three is merged step by step, beyond a half turn.
    const Sequence three = Merge({ArcFromTo(2, 0, 90, OnCircle(2, 0), OnCircle(2, 90)),
                                  ArcFromTo(2, 90, 90, OnCircle(2, 90), OnCircle(2, 180)),
                                  ArcFromTo(2, 180, 90, OnCircle(2, 180), OnCircle(2, 270))});
    ASSERT_EQ(three.size(), 1u);
    EXPECT_NEAR(dynamic_cast<const Arc&>(*three[0]).GetSweepAngle(), 270.0, 1e-9);

    // Clockwise arcs merge the same way.
    const Sequence clockwise = Merge({ArcFromTo(1, 90, -45, OnCircle(1, 90), OnCircle(1, 45)),
                                      ArcFromTo(1, 45, -45, OnCircle(1, 45), OnCircle(1, 0))});
    ASSERT_EQ(clockwise.size(), 1u);
    EXPECT_NEAR(dynamic_cast<const Arc&>(*clockwise[0]).GetSweepAngle(), -90.0, 1e-9);

    // Two halves closing a full circle.
    const Sequence circle = Merge({ArcFromTo(1, 0, 180, OnCircle(1, 0), OnCircle(1, 180)),
                                   ArcFromTo(1, 180, 180, OnCircle(1, 180), OnCircle(1, 0))});
    ASSERT_EQ(circle.size(), 1u);
    EXPECT_NEAR(dynamic_cast<const Arc&>(*circle[0]).GetSweepAngle(), 360.0, 1e-9);
}

TEST(ArcMergerTest, PairsThatStayApart)
{
    // Opposite senses.
    EXPECT_EQ(Merge({ArcFromTo(1, 0, 45, OnCircle(1, 0), OnCircle(1, 45)),
                     ArcFromTo(1, 90, -45, OnCircle(1, 90), OnCircle(1, 45))})
                  .size(),
              2u);
    // Only neighbours are tried: a line between two arcs keeps them apart.
    EXPECT_EQ(Merge({ArcFromTo(1, 0, 45, OnCircle(1, 0), OnCircle(1, 45)), L(0, 0, 1, 1),
                     ArcFromTo(1, 45, 45, OnCircle(1, 45), OnCircle(1, 90))})
                  .size(),
              3u);
    // The same arc twice: the sweep to the end is 90 against a total of 180.
    EXPECT_EQ(Merge({A(0, 0, 1, 0, 90), A(0, 0, 1, 0, 90)}).size(), 2u);

    // Circles of radius 1 and 1.001 touching at 45 degrees: the samples stray
    // from the circle through their outer ends.
    const Sequence pair = {ArcFromTo(1, 0, 45, OnCircle(1, 0), OnCircle(1, 45)),
                           GeometryPointer(new Arc(OnCircle(-0.001, 45), 1.001, 45, 45, OnCircle(1, 45),
                                                   OnCircle(-0.001, 45) + OnCircle(1.001, 90)))};
    EXPECT_EQ(Merge(pair, 1e-6).size(), 2u);
}

TEST(ArcMergerTest, LooseToleranceMergesCloseCircles)
{
    // The second arc joins the same two points of the unit circle on a circle
    // of radius 1.01: its samples stray by about 8e-4 from the unit circle.
    const Point u = OnCircle(1, 67.5);
    const double c = std::cos(22.5 * misc::kPi / 180);
    const double delta = c - std::sqrt(c * c + 1.01 * 1.01 - 1);
    const Sequence pair = {ArcFromTo(1, 0, 45, OnCircle(1, 0), OnCircle(1, 45)),
                           GeometryPointer(new Arc(u * delta, OnCircle(1, 45), OnCircle(1, 90), false))};
    ASSERT_NEAR(dynamic_cast<const Arc&>(*pair[1]).GetRadius(), 1.01, 1e-12);
    EXPECT_EQ(Merge(pair, 1e-6).size(), 2u);
    const Sequence loose = Merge(pair, 1e-2);
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_EQ(loose[0]->GetStartPoint(), OnCircle(1, 0));
    EXPECT_EQ(loose[0]->GetEndPoint(), OnCircle(1, 90));
}

TEST(ArcMergerTest, HelpersAndErrors)
{
    EXPECT_EQ(qn2dArcMerger::GetFartherPoint(Point(0, 0), {Point(1, 0), Point(-1, 0)}), Point(-1, 0));
    EXPECT_EQ(qn2dArcMerger::GetFartherPoint(Point(0, 0), {Point(0, 0), Point(0, 0)}), Point(0, 0));
    ExpectRootMessage([] { qn2dArcMerger::GetFartherPoint(Point(0, 0), {}); },
                      L"cadcam::qn2dArcMerger::GetFartherPoint: Points container must not be empty.");

    Point centre(7, 7);
    EXPECT_FALSE(
        qn2dArcMerger::GetMeanCircumcentre({Point(2, 0), Point(3, 0)}, Point(0, 0), Point(1, 0), centre));
    EXPECT_EQ(centre, Point(7, 7));
    // The centres (0.5, 0) and (1, 0), averaged.
    EXPECT_TRUE(
        qn2dArcMerger::GetMeanCircumcentre({Point(0, 1), Point(2, 0)}, Point(1, 1), Point(1, -1), centre));
    ExpectPointNear(centre, 0.75, 0, 1e-12);

    // Only a line or an arc may follow the first element.
    const GeometryPointer point(new cadcam::qn2dPoint<double>(Point(0, 0)));
    EXPECT_EQ(Merge({point, L(0, 0, 1, 0)}).size(), 2u);
    ExpectNotImplemented([&] { Merge({A(0, 0, 1, 0, 90), point}); });
    ExpectNotImplemented([&] { Merge({point, A(0, 0, 1, 0, 90)}); });
    // A failure leaves the sequence as it was.
    Sequence sequence{A(0, 0, 1, 0, 45), A(0, 0, 1, 45, 45), point};
    EXPECT_THROW(qn2dArcMerger::MergeArcs(sequence, 1e-6), misc::qnException);
    EXPECT_EQ(sequence.size(), 3u);
}
} // namespace
} // namespace arc_merger_tests
