// The profile helpers: joining parts, the inward offset through the mirrored
// cross-section, the cut at a height, the move along the axis, the joining of
// shaft parts and the optic tip geometry.
#include "ApproximationTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnBasicMillApproximations.h>
#include <toolapprox/qnOpticTipGeometry.h>
#include <toolapprox/qnProfileContourHelpers.h>

#include <cadcam/qnIsEqual.h>
#include <cadcam/qncadcamException.h>
#include <tools/qnMeshSolidDefinition.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace profile_contour_helpers_tests
{
namespace
{
using namespace approxtest;
using namespace cadcam;

// An approximation only as the carrier of a profile tolerance.
class Joiner
{
public:
    // The chord tolerance is fixed at 0.01 and only the profile tolerance varies. The initialisers
    // run in the order of the member declarations, so the tool exists before the approximation
    // receives it.
    explicit Joiner(double t)
        : m_tool(10, Holder(), 30, 15, CylinderArbor(30, 50), kMm), m_approximation(m_tool, 0.01, t)
    {
    }
    // Both operators expose the approximation, so a test can write Joiner(t)->AppendPart(...). The
    // temporary lives until the end of that full expression, which covers the call.
    const qnEndMillApproximation<double>& operator*() const { return m_approximation; }
    const qnEndMillApproximation<double>* operator->() const { return &m_approximation; }

private:
    // Must stay declared before m_approximation, which is constructed from it.
    qnEndMill m_tool;
    qnEndMillApproximation<double> m_approximation;
};

TEST(AppendPart, JoiningCases)
{
    // The ring returns to its first point (1, 0), which makes it a closed part.
    const Contour square = LinesThrough({{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0}});
    // When a part does not start where the target ends, the heights decide. From (2, 5) to a part
    // at (3, 5) one horizontal line is enough. To a part at (3, 6) the target goes back to (0, 5)
    // and the part is entered from (0, 6), leaving the step from 5 to 6 on the axis undrawn. The
    // closed square shows the effect of the tolerance: at 0 it is appended as it is, at 0.1 it
    // gets the same two connecting lines.
    const struct
    {
        const char* name;
        double t;
        Contour target;
        Contour part;
        std::vector<Ends> expected;
    } cases[] = {
        {"closed part, t 0: appended unchanged",
         0.0,
         LinesThrough({{0, 5}, {3, 5}}),
         square,
         {{{0, 5}, {3, 5}}, {{1, 0}, {2, 0}}, {{2, 0}, {2, 1}}, {{2, 1}, {1, 1}}, {{1, 1}, {1, 0}}}},
        {"part starting where the target ends",
         0.1,
         LinesThrough({{0, 0}, {2, 0}, {2, 5}}),
         LinesThrough({{2, 5}, {3, 6}}),
         {{{0, 0}, {2, 0}}, {{2, 0}, {2, 5}}, {{2, 5}, {3, 6}}}},
        {"part off the axis at the target's end height: one horizontal line",
         0.0,
         LinesThrough({{0, 0}, {2, 0}, {2, 5}}),
         LinesThrough({{3, 5}, {3, 8}}),
         {{{0, 0}, {2, 0}}, {{2, 0}, {2, 5}}, {{2, 5}, {3, 5}}, {{3, 5}, {3, 8}}}},
        {"part at another height: down to the axis and back out",
         0.0,
         LinesThrough({{0, 0}, {2, 0}, {2, 5}}),
         LinesThrough({{3, 6}, {3, 8}}),
         {{{0, 0}, {2, 0}}, {{2, 0}, {2, 5}}, {{2, 5}, {0, 5}}, {{0, 6}, {3, 6}}, {{3, 6}, {3, 8}}}},
        {"empty target: the part opened from the axis",
         0.0,
         Contour(),
         LinesThrough({{4, 2}, {4, 8}}),
         {{{0, 2}, {4, 2}}, {{4, 2}, {4, 8}}}},
        {"closed part, t > 0: joined like an open one",
         0.1,
         LinesThrough({{0, 5}, {3, 5}}),
         square,
         {{{0, 5}, {3, 5}},
          {{3, 5}, {0, 5}},
          {{0, 0}, {1, 0}},
          {{1, 0}, {2, 0}},
          {{2, 0}, {2, 1}},
          {{2, 1}, {1, 1}},
          {{1, 1}, {1, 0}}}},
        {"empty part: nothing", 0.1, LinesThrough({{0, 5}, {3, 5}}), Contour(), {{{0, 5}, {3, 5}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // AppendPart extends its target in place, so each case works on a copy.
        Contour target = c.target;
        const std::size_t partSize = c.part.size();
        Joiner(c.t)->AppendPart(target, c.part);
        // The connecting lines belong in the target; the caller's part must not grow by them.
        EXPECT_EQ(c.part.size(), partSize);
        const std::vector<Ends> pieces = Pieces(target);
        // An assertion and not an expectation, because the loop below indexes both lists up to
        // this size.
        ASSERT_EQ(pieces.size(), c.expected.size());
        for (std::size_t i = 0; i < pieces.size(); ++i)
        {
            ExpectNear(pieces[i].start, c.expected[i].start, 1e-12);
            ExpectNear(pieces[i].end, c.expected[i].end, 1e-12);
        }
    }
}

TEST(OffsetProfile, DistanceZeroKeepsTheContour)
{
    Contour profile;
    // The last argument is the sweep, not the end angle: from 270 degrees over 90 the arc runs
    // from (0, 0) to (5, 5), where the next line starts.
    profile.AddGeometry(Arc(P2(0, 5), 5, 270, 90));
    profile.AddGeometry(Line(P2(5, 5), P2(5, 10)));
    const Contour same = OffsetProfile(profile, 0.01, 0.0);
    EXPECT_TRUE(qnIsEqual::Check(same, profile));
    // Equality alone might be judged by shape, so the type is checked too. With distance 0 the
    // chord tolerance of 0.01 must not break the arc into lines.
    EXPECT_NE(AsArc(**same.begin()), nullptr);
}

TEST(OffsetProfile, ArcsBecomeLinesInsideTheProfile)
{
    Contour profile;
    profile.AddGeometry(Arc(P2(0, 5), 5, 270, 90));
    profile.AddGeometry(Line(P2(5, 5), P2(5, 10)));
    profile.AddGeometry(Line(P2(5, 10), P2(0, 10)));
    const double a = 0.001;
    // With a = 0.001 and b = 0.1 every sampled point must lie between 0.1 and 0.101 from the exact
    // profile, give or take 1e-6.
    const double b = 0.1;
    const Contour offset = OffsetProfile(profile, a, b);
    ASSERT_FALSE(offset.empty());
    // The exact profile is sampled far more finely than the result, so that the error of replacing
    // its arc by a chain stays below the slack of 1e-6.
    const std::vector<P2> exact = Sample({&profile}, 4000);
    // The profile begins and ends on the axis; closing it along the axis gives a region that
    // points can be tested against.
    const std::vector<P2> region = ClosedByAxis(exact);
    for (const GeometryPointer& g : offset)
        EXPECT_EQ(AsArc(*g), nullptr);
    // The chords lie within a of the arc, the offset b further in.
    for (const P2& p : Sample({&offset}, 16))
    {
        // The offset is taken on the mirrored cross-section, so this makes sure that nothing of
        // the mirrored half is left in the result.
        EXPECT_GE(p.x, 0.0);
        EXPECT_TRUE(InsideOrOn(p, region, 1e-6));
        EXPECT_GE(DistanceToChain(p, exact), b - 1e-6);
        EXPECT_LE(DistanceToChain(p, exact), b + a + 1e-6);
    }
}

TEST(OffsetProfile, OpenRectangleProfile)
{
    const double r = 4.0;
    const double h = 10.0;
    const double b = 0.5;
    // Radius 4, height 10 and offset 0.5 put the corners at (3.5, 0.5) and (3.5, 9.5). The ends
    // stay on the axis, at heights 0.5 and 9.5, because the axis is not a wall and is not moved
    // inwards.
    const Contour offset = OffsetProfile(LinesThrough({{0, 0}, {r, 0}, {r, h}, {0, h}}), 0.01, b);
    ASSERT_FALSE(offset.empty());
    EXPECT_TRUE(offset.IsContinuous(1e-9));
    // One step for each piece is enough, as a straight line is described by its ends.
    const std::vector<P2> points = Sample({&offset}, 1);
    for (const P2& p : points)
        EXPECT_GE(p.x, 0.0);
    ExpectNear(points.front(), P2(0, b), 1e-9);
    ExpectNear(points.back(), P2(0, h - b), 1e-9);
    // The corners are looked for by distance and not by index, so extra points along the straight
    // sides are allowed.
    for (const P2& corner : {P2(r - b, b), P2(r - b, h - b)})
        EXPECT_LE(DistanceToChain(corner, points), 1e-9);
}

TEST(OffsetProfile, OffsetBeyondTheRadius)
{
    {
        SCOPED_TRACE("a profile clear of the axis vanishes");
        // The ring is 1 wide and the offset 3, so nothing remains. That counts as an empty result,
        // not as an error.
        EXPECT_TRUE(OffsetProfile(LinesThrough({{1, 0}, {2, 0}, {2, 5}, {1, 5}}), 0.01, 3.0).empty());
    }
    {
        SCOPED_TRACE("a profile on the axis cannot be offset");
        // The same offset on a profile that touches the axis, radius 2 against 3, throws instead.
        // A caller has to expect both outcomes.
        EXPECT_EQ(ErrorCode(
                      [] {
                          OffsetProfile(LinesThrough({{0, 0}, {2, 0}, {2, 5}, {0, 5}}), 0.01, 3.0);
                      }),
                  kCouldNotConnectPassedContours);
    }
}

TEST(OffsetProfile, RingClearOfTheAxisIsOffsetAsItIs)
{
    qn2dPolyLine<double> ring;
    // The first point is repeated at the end to close the ring.
    for (const P2& p : {P2(2, 0), P2(4, 0), P2(4, 6), P2(2, 6), P2(2, 0)})
        ring.PushBackPoint(p);
    // A ring that does not touch the axis has a real inner wall, which moves as well: x from 2..4
    // to 2.5..3.5 and y from 0..6 to 0.5..5.5.
    const Contour offset = OffsetProfilePolyLine(ring, 0.01, 0.5);
    const qn2dBoundingBox<double>& box = offset.GetBoundingBox();
    EXPECT_NEAR(box.min.x, 2.5, 1e-9);
    EXPECT_NEAR(box.max.x, 3.5, 1e-9);
    EXPECT_NEAR(box.min.y, 0.5, 1e-9);
    EXPECT_NEAR(box.max.y, 5.5, 1e-9);
}

TEST(MirrorProfile, FullCrossSection)
{
    // An empty polyline is refused while it is being tested for closedness, hence the code.
    EXPECT_EQ(ErrorCode([] { MirrorProfile(qn2dPolyLine<double>()); }),
              kEmptyContourCantBeCheckedForCloseness);
    {
        SCOPED_TRACE("open half profile");
        qn2dPolyLine<double> half;
        for (const P2& p : {P2(0, 0), P2(3, 0), P2(3, 5), P2(0, 5)})
            half.PushBackPoint(p);
        // The four points become seven. Both axis points are used once on the way round, the two
        // at radius 3 are mirrored in reverse order, and the start is repeated to close the
        // outline.
        const std::vector<P2> expected{{0, 0}, {3, 0}, {3, 5}, {0, 5}, {-3, 5}, {-3, 0}, {0, 0}};
        const qn2dPolyLine<double> full = MirrorProfile(half);
        ASSERT_EQ(full.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ExpectNear(full.GetPoints()[i], expected[i], 0.0);
    }
    {
        SCOPED_TRACE("closed profile along the axis: starts at its lowest axis point, the run thinned");
        qn2dPolyLine<double> closed;
        // The ring starts away from the axis, at (3, 5). The result has to begin at (0, 0) and
        // drop (0, 3), the middle of the axis run, which makes it the same outline as from the
        // open half.
        for (const P2& p : {P2(3, 5), P2(0, 5), P2(0, 3), P2(0, 0), P2(3, 0), P2(3, 5)})
            closed.PushBackPoint(p);
        const std::vector<P2> expected{{0, 0}, {3, 0}, {3, 5}, {0, 5}, {-3, 5}, {-3, 0}, {0, 0}};
        const qn2dPolyLine<double> full = MirrorProfile(closed);
        ASSERT_EQ(full.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ExpectNear(full.GetPoints()[i], expected[i], 0.0);
    }
}

TEST(SplitAtHeight, Cases)
{
    // Only a piece that really crosses the height is divided. The line from (10, 0) to (11, 10)
    // cut at 5 gives the shared point (10.5, 5). A crossing 5e-7 from an end is inside the limit
    // of 1e-6, so the line stays whole and goes to the side where most of it lies.
    const struct
    {
        const char* name;
        Contour contour;
        double h;
        std::vector<Ends> lower;
        std::vector<Ends> upper;
    } cases[] = {
        {"vertical line", LinesThrough({{4, 0}, {4, 20}}), 15, {{{4, 0}, {4, 15}}}, {{{4, 15}, {4, 20}}}},
        {"horizontal line at the height goes below",
         LinesThrough({{0, 15}, {4, 15}}),
         15,
         {{{0, 15}, {4, 15}}},
         {}},
        {"touching at an end: the side of its midpoint",
         LinesThrough({{4, 15}, {4, 20}}),
         15,
         {},
         {{{4, 15}, {4, 20}}}},
        {"crossing within 1e-6 of an end: not cut",
         LinesThrough({{4, 0}, {4, 15 + 5e-7}}),
         15,
         {{{4, 0}, {4, 15 + 5e-7}}},
         {}},
        // Off the axis, beyond twice the box's width: cut like any other.
        {"contour off the axis",
         LinesThrough({{10, 0}, {11, 10}}),
         5,
         {{{10, 0}, {10.5, 5}}},
         {{{10.5, 5}, {11, 10}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Contour lower;
        Contour upper;
        SplitAtHeight(c.contour, c.h, lower, upper);
        // The pairs hold pointers, so both sides run through one check without copying contours.
        for (const auto& side : {std::make_pair(&lower, &c.lower), std::make_pair(&upper, &c.upper)})
        {
            const std::vector<Ends> pieces = Pieces(*side.first);
            ASSERT_EQ(pieces.size(), side.second->size());
            for (std::size_t i = 0; i < pieces.size(); ++i)
            {
                ExpectNear(pieces[i].start, (*side.second)[i].start, 1e-12);
                ExpectNear(pieces[i].end, (*side.second)[i].end, 1e-12);
            }
        }
    }
}

// The cut refuses what the revolved profile refuses, before any split: a
// tool dimension that is not finite stopped the process in the intersection.
TEST(SplitAtHeight, RefusesValuesThatAreNotFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The x values are reported as radius, the y values and the cutting height as height. A finite
    // height is refused as well when it is too large: 2e150 lies above the limit of 1e150.
    const struct
    {
        const char* name;
        Contour contour;
        double h;
        std::int32_t code;
    } cases[] = {
        {"radius NaN", LinesThrough({{0, 0}, {nan, 0}, {nan, 20}}), 15, kInvalidRadiusInProfile},
        {"infinite top", LinesThrough({{0, 0}, {5, 0}, {5, inf}}), 15, kInvalidHeightInProfile},
        {"height NaN", LinesThrough({{0, 0}, {5, 0}, {5, 20}}), nan, kInvalidHeightInProfile},
        {"height above 1e150", LinesThrough({{0, 0}, {5, 0}, {5, 20}}), 2e150, kInvalidHeightInProfile},
        {"arc of centre NaN", [&] { Contour c; c.AddGeometry(Arc(P2(nan, 5), 5, 270, 90)); return c; }(), 2,
         kInvalidRadiusInProfile},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Contour lower;
        Contour upper;
        EXPECT_EQ(ErrorCode([&] { SplitAtHeight(c.contour, c.h, lower, upper); }), c.code);
        // Both outputs are still empty after the exception, so a caller that catches it is not
        // left with half a split.
        EXPECT_TRUE(lower.empty());
        EXPECT_TRUE(upper.empty());
    }
}

TEST(SplitAtHeight, ArcIsCutAtItsCrossing)
{
    Contour contour;
    contour.AddGeometry(Arc(P2(0, 5), 5, 270, 90));
    Contour lower;
    Contour upper;
    // On the circle around (0, 5) with radius 5, height 2 is 3 below the centre, so x = sqrt(25 -
    // 9) = 4. The arc is cut at (4, 2).
    SplitAtHeight(contour, 2.0, lower, upper);
    ASSERT_EQ(lower.size(), 1u);
    ASSERT_EQ(upper.size(), 1u);
    // Both halves must still be arcs; a cut that turned them into chords could have the right end
    // points all the same.
    EXPECT_NE(AsArc(**lower.begin()), nullptr);
    EXPECT_NE(AsArc(**upper.begin()), nullptr);
    ExpectNear(EndsOf(**lower.begin()).end, P2(4, 2), 1e-9);
    ExpectNear(EndsOf(**upper.begin()).start, P2(4, 2), 1e-9);
    ExpectNear(EndsOf(**upper.begin()).end, P2(5, 5), 1e-9);
}

TEST(TranslateAlongAxis, MovesEveryPointAndKeepsArcs)
{
    Contour contour;
    contour.AddGeometry(Line(P2(0, 0), P2(5, 0)));
    // The arc sweeps 90 degrees from 270 and so begins at (5, 0), where the line ends.
    contour.AddGeometry(Arc(P2(5, 1), 1, 270, 90));
    const Contour moved = TranslateAlongAxis(contour, 7.5);
    ASSERT_EQ(moved.size(), 2u);
    const qn2dArc<double>* arc = AsArc(**std::next(moved.begin()));
    ASSERT_NE(arc, nullptr);
    // Only the centre moves, from height 1 to 8.5; the radius is compared exactly because a shift
    // must not recompute it.
    ExpectNear(arc->GetCenter(), P2(5, 8.5), 1e-12);
    EXPECT_EQ(arc->GetRadius(), 1.0);
    const std::vector<P2> before = Sample({&contour}, 8);
    const std::vector<P2> after = Sample({&moved}, 8);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        ExpectNear(after[i], before[i] + P2(0, 7.5), 1e-12);
}

TEST(ConnectPassedContours, PartsAtTheirHeightsAndNamedFailures)
{
    using Part = qnToolShaft::PartPointer;
    // The tolerance of 1.0 is large on purpose of the cases below: it is less than the radius 5 of
    // the wide part but more than the 0.5 of the thin one.
    const Joiner joiner(1.0);
    const Part wide(new qnCuttingPartDefinition<double>(
        qnRevolvedSolidDefinition<double>(LinesThrough({{0, 0}, {5, 0}, {5, 10}, {0, 10}}), kMm)));
    const Part thin(new qnCuttingPartDefinition<double>(
        qnRevolvedSolidDefinition<double>(LinesThrough({{0, 0}, {0.5, 0}, {0.5, 10}, {0, 10}}), kMm)));
    const Part mesh(new qnCuttingPartDefinition<double>(qnMeshSolidDefinition<double>(Tetrahedron())));

    // Each part comes with the height at which it is placed. Two parts of height 10 at 0 and 10
    // fill 0 to 20, and drawing that in by 1.0 leaves 1 to 19 with radius 4.
    const Contour joined = joiner->ConnectPassedContours({{wide, 0.0}, {wide, 10.0}}, L"CuttingPart");
    const qn2dBoundingBox<double>& box = joined.GetBoundingBox();
    EXPECT_NEAR(box.min.y, 1.0, 1e-9);
    EXPECT_NEAR(box.max.y, 19.0, 1e-9);
    EXPECT_NEAR(box.max.x, 4.0, 1e-9);

    // The message is made from the caller's label and the position of the failing part counted
    // from 1, so the thin part in second place is reported as 2.
    EXPECT_EQ(ErrorMessage(
                  [&] {
                      joiner->ConnectPassedContours({{wide, 0.0}, {thin, 10.0}}, L"CuttingPart");
                  }),
              L"Could not connect passed contours ( CuttingPart: 2 ) ");
    // This failure has code 0 and can be told from others by its text only.
    EXPECT_EQ(ErrorCode(
                  [&] {
                      joiner->ConnectPassedContours({{wide, 0.0}, {thin, 10.0}}, L"CuttingPart");
                  }),
              0);
    // A mesh has no profile to join. It fails with a specific code rather than with the labelled
    // message.
    EXPECT_EQ(ErrorCode(
                  [&] {
                      joiner->ConnectPassedContours({{mesh, 0.0}}, L"ShaftPart");
                  }),
              kCouldntHandleMeshSolidDefinition);
}

TEST(OpticTipGeometry, TipFrame)
{
    qnOpticTipFrame frame;
    qnTPoint3d<double> tip;
    {
        SCOPED_TRACE("flag set");
        const double c = Deg(25.0);
        const double d = Deg(10.0);
        ComputeOpticTipFrame(0.5, true, c, d, frame, tip);
        // With d at 10 degrees, h * cos(d) is 0.5 again and h * sin(d) is 0.5 * tan(d), so the tip
        // lies at about x = -0.088, z = 0.5.
        const double h = 0.5 / std::cos(d);
        EXPECT_NEAR(tip.x, -h * std::sin(d), 1e-15);
        EXPECT_EQ(tip.y, 0.0);
        EXPECT_NEAR(tip.z, h * std::cos(d), 1e-15);
        EXPECT_EQ(frame.p.x, tip.x);
        EXPECT_EQ(frame.u.x, 1.0);
        EXPECT_EQ(frame.v.z, -1.0);
        // The value depends on the tip computed above: tan(25 degrees) * -0.088 + 0.5 is about
        // 0.459.
        EXPECT_NEAR(frame.s, std::tan(c) * tip.x + 0.5, 1e-15);
        EXPECT_NEAR(frame.k, std::tan(c), 1e-15);
    }
    {
        SCOPED_TRACE("flag clear");
        const double c = Deg(30.0);
        ComputeOpticTipFrame(1.0, false, c, 0.0, frame, tip);
        // With the flag clear the height follows from c instead of d: 1 / cos(30 degrees) is about
        // 1.155.
        EXPECT_NEAR(tip.z, 1.0 / std::cos(c), 1e-15);
        EXPECT_NEAR(frame.u.x, std::cos(c), 1e-15);
        EXPECT_NEAR(frame.u.z, -std::sin(c), 1e-15);
        EXPECT_NEAR(frame.v.x, -std::sin(c), 1e-15);
        EXPECT_NEAR(frame.v.z, -std::cos(c), 1e-15);
        EXPECT_EQ(frame.s, 1.0);
        EXPECT_EQ(frame.k, 0.0);
    }
}

TEST(OpticTipGeometry, FacePlanes)
{
    qnOpticTipFrame frame;
    qnTPoint3d<double> tip;
    ComputeOpticTipFrame(1.0, true, 0.0, 0.0, frame, tip);
    std::array<qnPlane, 10> planes;
    const double a = Deg(30.0);
    ComputeOpticFacePlanes(a, 4.0, 2.0, 1.0, 0.0, frame, tip, planes);
    // The frame turned by -a: R = (0, -sin a, -cos a), the point (0, 0, 1) + R.
    const double s = std::sin(a);
    const double c = std::cos(a);
    // The fourth value is the normal times a point on the plane. For the eighth row the point (0,
    // -s, 1 - c) gives s * s - c * (1 - c), which at 30 degrees is 0.25 - 0.116 = 0.134.
    const qnPlane expected[10] = {{1, 0, 0, 0},         {1, 0, 0, 0},
                                  {-1, 0, 0, 1},        {0, -1, 0, 1},
                                  {0, 1, 0, 1},         {0, 0, 1, 4},
                                  {0, 0, 1, 1},         {0, -s, -c, s * s - c * (1 - c)},
                                  {0, 0, -1, -(1 - c)}, {0, s, -c, s * s - c * (1 - c)}};
    for (int i = 0; i < 10; ++i)
    {
        // The trace counts the planes from 1, while the arrays are indexed from 0.
        SCOPED_TRACE(i + 1);
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(planes[i][j], expected[i][j], 1e-15);
    }
}
} // namespace
} // namespace profile_contour_helpers_tests
