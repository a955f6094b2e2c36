// Polyline to contour conversion, rotating a closed polyline, length tests,
// vertex parameters on a segment, and the small geometry queries.
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qnGeometryUtils.h>
#include <cadcam/qnPolyLineHelpers.h>

#include <misc/qnConstants.h>

#include <cmath>
#include <utility>

namespace poly_line_helpers_tests
{
using namespace cadcam;
using geometry_test::ExpectCadcamCode;
using geometry_test::ExpectRootMessage;
using geometry_test::MakeLine;
using geometry_test::P;
using geometry_test::PolyLineOf;
using geometry_test::Slot;

namespace
{
// Makes an arc of the unit circle about the origin, with angles in degrees. It is returned as a
// pointer to the base type so that it can go straight into contours and lists.
misc::qnAutoPointer<qn2dGeometry<double>> Arc(double start, double sweep)
{
    return misc::qnAutoPointer<qn2dGeometry<double>>(new qn2dArc<double>(P<double>(0, 0), 1.0, start, sweep));
}
} // namespace

TEST(PolyLineHelpers, ConvertToContour)
{
    const qn2dContour<double> two = ConvertPolyLineToContour(PolyLineOf({{0, 0}, {1, 0}, {1, 1}}));
    // Each pair of neighbouring vertices becomes one line, so three vertices give two.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(geometry_test::ConstSlotOf(**two.begin()), Slot::Line);
    EXPECT_EQ(two.GetEndPoint(), P<double>(1, 1));
    const qn2dContour<double> one = ConvertPolyLineToContour(PolyLineOf({{3, 4}}));
    ASSERT_EQ(one.size(), 1u);
    // A single vertex has no neighbour to form a line with and becomes a point, not a line of zero
    // length.
    EXPECT_EQ(geometry_test::ConstSlotOf(**one.begin()), Slot::Point);
    EXPECT_TRUE(ConvertPolyLineToContour(qn2dPolyLine<double>()).empty());

    // Filling replaces what the contour held.
    qn2dContour<double> reused = two;
    PolyLineOf({{5, 5}, {6, 6}}).FillContour(reused);
    ASSERT_EQ(reused.size(), 1u);
    // Only the line from (5, 5) to (6, 6) is left. The two unit lines copied in before would have
    // added 2 to the length.
    EXPECT_EQ(reused.GetLength(), std::sqrt(2.0));

    std::vector<qn2dContour<double>> contours(3);
    ConvertPolyLinesToContours({PolyLineOf({{0, 0}, {1, 0}})}, contours);
    // The list started with three contours, so a size of 1 shows that the output is replaced and
    // not appended to.
    ASSERT_EQ(contours.size(), 1u);
    // Contours keep the order of the polylines: entry 1 comes from the one with three vertices and
    // so has two lines.
    EXPECT_EQ(
        ConvertPolyLinesToContours({PolyLineOf({{0, 0}}), PolyLineOf({{0, 0}, {1, 0}, {2, 0}})})[1].size(),
        2u);
}

TEST(PolyLineHelpers, SetBeginRotatesAClosedPolyLine)
{
    struct Case
    {
        std::size_t index;
        std::vector<qnTPoint2d<double>> expected;
    };
    const qnTPoint2d<double> a(0, 0), b(1, 0), c(1, 1);
    // The old closing vertex is dropped and the new first vertex is repeated at the end, so the
    // size stays 4: a, b, c, a begun at index 1 becomes b, c, a, b. Index 3 is the closing copy of
    // a and leaves the order unchanged.
    const Case cases[] = {
        {2, {c, a, b, c}},
        {1, {b, c, a, b}},
        {0, {a, b, c, a}},
        {3, {a, b, c, a}},
    };
    for (const Case& cs : cases)
    {
        // Built again for each case because SetBegin changes the polyline in place.
        qn2dPolyLine<double> triangle = PolyLineOf({{0, 0}, {1, 0}, {1, 1}, {0, 0}});
        triangle.SetBegin(triangle.begin() + static_cast<std::ptrdiff_t>(cs.index));
        EXPECT_EQ(triangle.GetPoints(), cs.expected);
    }
    qn2dPolyLine<double> open = PolyLineOf({{0, 0}, {1, 0}, {1, 1}});
    ExpectRootMessage([&] { open.SetBegin(open.begin() + 1); },
                      L"cadcam::qn2dPolyLine<double>::SetBegin: Can't cycle begin point on open polyline.");
    qn2dPolyLine<double> closed = PolyLineOf({{0, 0}, {1, 0}, {1, 1}, {0, 0}});
    ExpectRootMessage([&] { closed.SetBegin(closed.end()); },
                      L"cadcam::qn2dPolyLine<double>::SetBegin: Invalid input iterator");
    qn2dPolyLine<double> empty;
    // An empty polyline fails with the closedness error, although the iterator passed is also
    // end().
    ExpectCadcamCode([&] { empty.SetBegin(empty.end()); }, kEmptyContourCantBeCheckedForCloseness);
}

TEST(PolyLineHelpers, LengthWithin)
{
    EXPECT_TRUE(IsLengthWithin(qn2dLine<double>(P<double>(1, 1), P<double>(1, 1)), 0.0));
    EXPECT_FALSE(IsLengthWithin(qn2dLine<float>(P<float>(0, 0), P<float>(1e-3f, 0)), 0.0f));
    const qn2dPolyLine<double> bent = PolyLineOf({{0, 0}, {3, 4}, {3, 5}});
    // The length is 5 + 1 = 6. The limit itself still counts as within, as the next check shows.
    EXPECT_FALSE(IsLengthWithin(bent, 5.5));
    EXPECT_TRUE(IsLengthWithin(bent, 6.0));
    EXPECT_TRUE(IsLengthWithin(PolyLineOf({{7, 7}}), 0.0));
    EXPECT_TRUE(IsLengthWithin(static_cast<const qn2dGeometry<double>&>(bent), 6.0));
}

TEST(PolyLineHelpers, VertexParametersOnSegment)
{
    // The value already in the list has to survive, which shows that the function appends. Callers
    // who want only new results must clear the list first.
    std::vector<double> parameters{9.0};
    CollectVertexParametersOnSegment(P<double>(0, 0), P<double>(4, 0), PolyLineOf({{1, 0}, {2, 1}, {3, 0}}),
                                     parameters);
    // Vertices on the segment give x / 4, so 1 and 3 become 0.25 and 0.75. The vertex (2, 1) is
    // off the segment and adds nothing.
    EXPECT_EQ(parameters, (std::vector<double>{9.0, 0.25, 0.75}));
    // Near enough relative to the coordinates, and unclamped beyond the ends.
    parameters.clear();
    CollectVertexParametersOnSegment(P<double>(0, 1000), P<double>(4, 1000),
                                     PolyLineOf({{2, 1000 + 1e-10}, {4 + 2e-10, 1000}, {3, 1001}}),
                                     parameters);
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_DOUBLE_EQ(parameters[0], 0.5);
    // The vertex lies 2e-10 past the end, close enough to be accepted, and its parameter is not
    // pulled back to 1. Code that uses the list has to cope with values slightly outside 0 to 1.
    EXPECT_GT(parameters[1], 1.0);
    parameters.clear();
    CollectVertexParametersOnSegment(P<double>(0, 0), P<double>(4, 0), PolyLineOf({{1, 1}, {3, 1}}),
                                     parameters);
    EXPECT_TRUE(parameters.empty());
}

TEST(GeometryUtils, ArcKind)
{
    EXPECT_TRUE(qnGeometryUtils::IsArc(*Arc(0, 90)));
    EXPECT_FALSE(qnGeometryUtils::IsArc(qn2dLine<double>(P<double>(0, 0), P<double>(1, 0))));
    EXPECT_FALSE(qnGeometryUtils::IsArc(qn2dPoint<double>(P<double>(0, 0))));
    EXPECT_FALSE(qnGeometryUtils::IsArc(PolyLineOf({{0, 0}, {1, 0}})));
    qn2dContour<double> holdsArc;
    holdsArc.AddGeometry(Arc(0, 90));
    // IsArc looks only at the kind of the object itself, while ContainsArc looks at the members of
    // the contour.
    EXPECT_FALSE(qnGeometryUtils::IsArc(holdsArc));
    EXPECT_TRUE(qnGeometryUtils::ContainsArc(holdsArc));
    EXPECT_FALSE(qnGeometryUtils::ContainsArc(qn2dContour<double>()));
    EXPECT_TRUE(qnGeometryUtils::IsArc(qn2dArc<float>(P<float>(0, 0), 1.0f, 0.0f, 10.0f)));
}

TEST(GeometryUtils, BoxesSpannedByEndPoints)
{
    // The quarter arc runs from (1, 0) to (0, 1) and stays within the box of these two points. The
    // half circle below runs from (1, 0) to (-1, 0) but rises to y = 1, which its ends do not
    // show.
    EXPECT_TRUE(IsBoxSpannedByEndPoints(*Arc(0, 90)));
    EXPECT_FALSE(IsBoxSpannedByEndPoints(*Arc(0, 180)));
    EXPECT_TRUE(IsBoxSpannedByEndPoints(qn2dLine<double>(P<double>(3, 1), P<double>(-2, 5))));
    const std::vector<misc::qnAutoPointer<qn2dGeometry<double>>> mixed{MakeLine<double>(0, 0, 1, 1), Arc(0, 180)};
    EXPECT_FALSE(AllBoxesSpannedByEndPoints(mixed));
    // With no members there is nothing to contradict the claim, so the answer is true.
    EXPECT_TRUE(AllBoxesSpannedByEndPoints(std::vector<misc::qnAutoPointer<qn2dGeometry<double>>>{}));
    const std::vector<boost::shared_ptr<qn2dGeometry<double>>> shared{
        boost::shared_ptr<qn2dGeometry<double>>(new qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 90.0))};
    EXPECT_TRUE(AllBoxesSpannedByEndPoints(shared));
    // The pairs hold plain pointers to geometries owned by the list above, which has to stay alive
    // while they are used.
    const std::vector<std::pair<const qn2dGeometry<double>*, int>> records{{mixed[0].Get(), 0}, {mixed[1].Get(), 1}};
    EXPECT_FALSE(AllBoxesSpannedByEndPoints(records));
}

TEST(GeometryUtils, ArcStepsAndCounts)
{
    // The step is 2 * acos(1 - tolerance / radius) in radians: the angle whose chord strays from
    // the arc by exactly the tolerance.
    EXPECT_NEAR(GetArcStepAngle(0.01, 1.0), 2 * std::acos(0.99), 1e-15);
    EXPECT_NEAR(GetArcStepAngle(0.01f, 1.0f), 0.28308f, 1e-5f);
    // With tolerance 0 the formula gives a step of 0. The lower limit, larger for float, keeps a
    // later division by the step finite.
    EXPECT_EQ(GetArcStepAngle(0.0, 1.0), 1e-12);
    EXPECT_EQ(GetArcStepAngle(0.0f, 1.0f), 1e-6f);
    // The formula would give 2 * acos(-1), a full turn. The step is limited to half a turn.
    EXPECT_NEAR(GetArcStepAngle(2.0, 1.0), misc::kPi, 1e-15);
    struct Case
    {
        double tolerance, radius, sweep;
        std::int32_t count;
    };
    // The count is the sweep divided by the step, rounded up, and at least 1. For tolerance 0.01
    // and radius 1 the step is about 0.283, so 90 degrees give 1.571 / 0.283 = 5.55 and thus 6
    // segments.
    const Case cases[] = {
        {0.01, 1, 90, 6}, {0.01, 1, 0, 1}, {0.01, 10, 360, 71}, {0.01, 10, 90, 18}, {1, 1, 360, 2}, {5, 1, 10, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetArcSegmentsCount(c.tolerance, c.radius, c.sweep), c.count);
        EXPECT_EQ(GetArcSegmentsCount(float(c.tolerance), float(c.radius), float(c.sweep)), c.count);
    }
}

TEST(GeometryUtils, CircleThroughThreePoints)
{
    qnTPoint2d<double> centre(7, 7);
    double radius = -1;
    ASSERT_TRUE(CircleFromThreePoints(P<double>(1, 0), P<double>(0, 1), P<double>(-1, 0), centre, radius));
    EXPECT_NEAR(centre.x, 0.0, 1e-15);
    EXPECT_NEAR(centre.y, 0.0, 1e-15);
    EXPECT_NEAR(radius, 1.0, 1e-15);
    ASSERT_TRUE(CircleFromThreePoints(P<double>(4, 1), P<double>(2, 3), P<double>(0, 1), centre, radius));
    EXPECT_NEAR(centre.x, 2.0, 1e-14);
    EXPECT_NEAR(centre.y, 1.0, 1e-14);
    EXPECT_NEAR(radius, 2.0, 1e-14);
    // Set again after the successful calls, so that the check below can tell whether a refused
    // call wrote to the centre.
    centre = P<double>(7, 7);
    // Points on one straight line have no circle through them. The function says so by its return
    // value instead of throwing.
    EXPECT_FALSE(CircleFromThreePoints(P<double>(0, 0), P<double>(1, 1), P<double>(2, 2), centre, radius));
    EXPECT_EQ(centre, P<double>(7, 7));
}

TEST(GeometryUtils, AreaAndProfileDirection)
{
    const qn2dPolyLine<double> clockwise = PolyLineOf({{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}});
    EXPECT_EQ(clockwise.GetArea(), 4.0);
    // The square goes up first and then right, which is clockwise and gives a negative sign.
    // GetArea drops the sign.
    EXPECT_EQ(clockwise.GetSignedArea(), -4.0);
    ExpectCadcamCode([] { PolyLineOf({{0, 0}, {1, 0}}).GetArea(); }, kCantCalculateAreaOfUnclosedPolyline);

    qn2dPolyLine<double> up = PolyLineOf({{0, 0}, {1, 0}, {1, 2}, {0, 2}});
    // The middle height is y = 1, where the side from (1, 0) to (1, 2) runs upward. Reversing the
    // polyline makes the same side run downward.
    EXPECT_FALSE(RunsDownwardAtMidHeight(up));
    up.Reverse();
    EXPECT_TRUE(RunsDownwardAtMidHeight(up));
    // Nothing right of x = -1 at the middle height: no direction to report.
    ExpectRootMessage(
        [] {
            RunsDownwardAtMidHeight(PolyLineOf({{-3, 0}, {-3, 2}}));
        },
        L"cadcam::RunsDownwardAtMidHeight: No profile segment reaches the middle height.");
    ExpectRootMessage([] { RunsDownwardAtMidHeight(qn2dPolyLine<double>()); },
                      L"cadcam::RunsDownwardAtMidHeight: No profile segment reaches the middle height.");
}

TEST(GeometryUtils, PointArithmetic)
{
    const qn3dPoint<double> a(qnTPoint3d<double>(1, 2, 3));
    const qn3dPoint<double> b(qnTPoint3d<double>(4, 5, 6));
    EXPECT_EQ((2.0 * a).GetPosition(), qnTPoint3d<double>(2, 4, 6));
    EXPECT_EQ((a - b).GetPosition(), qnTPoint3d<double>(-3, -3, -3));
    EXPECT_EQ((a + b).GetPosition(), qnTPoint3d<double>(5, 7, 9));
    // Worked out by component: 2 * 6 - 3 * 5 = -3, 3 * 4 - 1 * 6 = 6 and 1 * 5 - 2 * 4 = -3.
    // Swapping the operands would flip all the signs.
    EXPECT_EQ(CrossProduct(a, b).GetPosition(), qnTPoint3d<double>(-3, 6, -3));
}
} // namespace poly_line_helpers_tests
