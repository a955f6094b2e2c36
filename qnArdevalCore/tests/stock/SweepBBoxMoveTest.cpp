/*
 * Checks the boxes computed for tool moves, comparing them with corners worked out by hand or with
 * a box gathered by stepping through the real motion. Moves enter as lists of linear trace pieces,
 * and the sampled checks walk the same pieces with independent oracle code, so both sides share
 * nothing but the input. The lower-level sweeps are tested first, then the whole-move computation
 * that combines tool elements, behaviour flags, safety distances, turning and debug drawing. The
 * whole-move tests share a fixture whose tool data must be precomputed before a box can come out.
 * Debug drawing goes through named global groups, so the drawing test clears them before and after
 * use.
 */
#include "EngineToolTestSupport.h"
#include "Oracles/SweptShapeSampler.h"
#include "RecordingWorkpiece.h"
#include "SweepBoxExpectations.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/stock/qnSweepBBoxMove.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace sweep_b_box_move_test
{
namespace
{
using sweeptest::ExpectEncloses;

namespace sweep = Ardeval::qnSweepBBox;
using sweep::Box;
using sweep::Frame;
using sweep::Point;
using Q = MATH::Quaternion<float>;
using Ardeval::qnvGeneralLinearToolTrace;
using Behavior = ArdevalUtil::qnvToolBehavior;

oracle::Vec3 V(const Point& p)
{
    return {p.x, p.y, p.z};
}

// The oracle takes the scalar part first, so w lands at index 0 and x, y, z follow.
oracle::Quat Qd(const Q& q)
{
    return {q.w, q.x, q.y, q.z};
}

// The default quaternion has w = 1 and no vector part, the identity, so a frame given by position
// alone keeps the tool axis along +Z.
Frame F(const Point& p, const Q& q = Q(1.0f, 0.0f, 0.0f, 0.0f))
{
    Frame f;
    f.position = p;
    f.orientation = q;
    return f;
}

// Four independent normal values divided by their common length are spread evenly over the unit
// quaternions, so no direction of turn is favoured.
Q RandomUnitQuaternion(std::mt19937& random)
{
    std::normal_distribution<float> n;
    Q q(n(random), n(random), n(random), n(random));
    const float l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return Q(q.w / l, q.x / l, q.y / l, q.z / l);
}

void ExpectBox(const Box& box, const Point& lo, const Point& hi)
{
    // The assertion leaves just this helper, which keeps the corners of an uninitialised box from
    // being compared; the calling test carries on with its next check.
    ASSERT_TRUE(box.IsInitialized());
    EXPECT_NEAR(box.min.x, lo.x, 1e-4f);
    EXPECT_NEAR(box.min.y, lo.y, 1e-4f);
    EXPECT_NEAR(box.min.z, lo.z, 1e-4f);
    EXPECT_NEAR(box.max.x, hi.x, 1e-4f);
    EXPECT_NEAR(box.max.y, hi.y, 1e-4f);
    EXPECT_NEAR(box.max.z, hi.z, 1e-4f);
}

// The exact box of a cylinder whose lower end starts `start` above the tool
// tip, at every instant of the real motion (position linear, orientation on
// the short arc), joined.
oracle::SampledBox SampleRevolvedSweep(const qnvGeneralLinearToolTrace& piece, double r, double length,
                                       double start, int steps)
{
    const Frame f0 = piece.GetStartFrame(), f1 = piece.GetEndFrame();
    oracle::SampledBox box;
    // Runs through steps + 1 instants, so both the start pose (t = 0) and the end pose (t = 1) are
    // part of the box.
    for (int s = 0; s <= steps; ++s)
    {
        const double t = double(s) / steps;
        const oracle::Quat q = oracle::ShortArc(Qd(f0.orientation), Qd(f1.orientation), t);
        const oracle::Vec3 a = oracle::Rotate(q, {0.0, 0.0, 1.0});
        oracle::Vec3 base;
        for (int i = 0; i < 3; ++i)
            base[i] = V(f0.position)[i] + t * (V(f1.position)[i] - V(f0.position)[i]) + a[i] * start;
        // Passing the same base and axis for both ends turns the sweep sampler into a sampler of
        // one cylinder standing still. Adding the two corners of each such box is enough to join
        // axis-aligned boxes.
        const oracle::SampledBox at = oracle::SampleCylinderSweep(base, base, a, a, r, length, 1);
        box.Add(at.min);
        box.Add(at.max);
    }
    return box;
}

// The second argument is a diameter: 4 gives radius 2, so a path from x = 0 to 10 spans -2 to 12.
// A start of 3 shifts the Z range from 0..10 to 3..13 without changing the length. A zero
// diameter, a negative length or an empty piece list must give an uninitialised box, not a
// degenerate one.
TEST(SweepBBoxMove, RevolvedProfileAlongX)
{
    const sweep::Pieces pieces{qnvGeneralLinearToolTrace(F(Point(0, 0, 0)), F(Point(10, 0, 0)))};
    ExpectBox(sweep::ComputeUsingRevolvedProfile(pieces, 4.0f, 10.0f, 0.0f), Point(-2, -2, 0),
              Point(12, 2, 10));
    ExpectBox(sweep::ComputeUsingRevolvedProfile(pieces, 4.0f, 10.0f, 3.0f), Point(-2, -2, 3),
              Point(12, 2, 13));
    EXPECT_FALSE(sweep::ComputeUsingRevolvedProfile(pieces, 0.0f, 10.0f, 0.0f).IsInitialized());
    EXPECT_FALSE(sweep::ComputeUsingRevolvedProfile(pieces, 4.0f, -1.0f, 0.0f).IsInitialized());
    EXPECT_FALSE(sweep::ComputeUsingRevolvedProfile(sweep::Pieces(), 4.0f, 10.0f, 0.0f).IsInitialized());
}

// Random chains of pieces whose tool axis turns: never smaller than the
// densely sampled element, for both the revolved and the local-box bases.
TEST(SweepBBoxMove, ChainsAgainstDenseSampling)
{
    // The fixed seed makes a failing trial number repeatable. Adding or removing a draw anywhere
    // in the loop changes the trials that follow.
    std::mt19937 random(48);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    for (int trial = 0; trial < 60; ++trial)
    {
        SCOPED_TRACE(trial);
        sweep::Pieces pieces;
        // Each third trial keeps the identity orientation through the whole chain, which covers
        // pure translation; the other trials turn at every piece.
        Frame previous = F(Point(coordinate(random), coordinate(random), coordinate(random)),
                           trial % 3 == 0 ? Q(1, 0, 0, 0) : RandomUnitQuaternion(random));
        for (int k = 0; k < 3; ++k)
        {
            const Frame next = F(Point(coordinate(random), coordinate(random), coordinate(random)),
                                 trial % 3 == 0 ? previous.orientation : RandomUnitQuaternion(random));
            pieces.emplace_back(previous, next);
            // The next piece starts exactly where this one ends, so the three pieces form one
            // connected path.
            previous = next;
        }
        const float start = trial % 2 == 0 ? 0.0f : 2.5f;
        // The function takes the diameter 6 while the sampler below takes the radius 3; the two
        // must be changed together.
        const Box revolved = sweep::ComputeUsingRevolvedProfile(pieces, 6.0f, 8.0f, start);
        oracle::SampledBox sampled;
        for (const qnvGeneralLinearToolTrace& piece : pieces)
        {
            const oracle::SampledBox one = SampleRevolvedSweep(piece, 3.0, 8.0, start, 400);
            sampled.Add(one.min);
            sampled.Add(one.max);
        }
        ExpectEncloses(revolved, sampled, 80.0);

        Box local;
        // The box is deliberately not centred on the tool axis: turning about that axis moves its
        // corners, which a cylinder about the same axis would not show.
        local.min = Point(-1.0f, -2.0f, 0.5f);
        local.max = Point(3.0f, 1.0f, 6.0f);
        const Box swept = sweep::ComputeLocalBoxSweep(pieces, local);
        oracle::SampledBox boxes;
        for (const qnvGeneralLinearToolTrace& piece : pieces)
        {
            const Frame f0 = piece.GetStartFrame(), f1 = piece.GetEndFrame();
            const oracle::SampledBox one =
                oracle::SampleLocalBoxSweep(V(f0.position), Qd(f0.orientation), V(f1.position),
                                            Qd(f1.orientation), V(local.min), V(local.max), 400);
            boxes.Add(one.min);
            boxes.Add(one.max);
        }
        ExpectEncloses(swept, boxes, 80.0);
    }
    EXPECT_FALSE(sweep::ComputeLocalBoxSweep(sweep::Pieces(), Box()).IsInitialized());
}

// The radius is the distance from the axis to the farthest corner, and the range along the axis is
// kept. For axis 0 the box has y up to 4 and z up to 1 in size, giving sqrt(16 + 1) = sqrt(17),
// while x stays 1..3. The near side of the box plays no part, since the result is the full round
// body about an axis through the origin.
TEST(SweepBBoxMove, BodyOfRevolutionPerAxis)
{
    struct Case
    {
        int axis;
        Point lo, hi;
        Point expectedLo, expectedHi;
    };
    const float r = std::sqrt(17.0f);
    const Case cases[] = {
        {0, Point(1, 2, -1), Point(3, 4, 1), Point(1, -r, -r), Point(3, r, r)},
        {1, Point(2, 1, -1), Point(4, 3, 1), Point(-r, 1, -r), Point(r, 3, r)},
        {2, Point(2, -1, 1), Point(4, 1, 3), Point(-r, -r, 1), Point(r, r, 3)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.axis);
        Box box;
        box.min = c.lo;
        box.max = c.hi;
        ExpectBox(sweep::ComputeBodyOfRevolution(box, c.axis), c.expectedLo, c.expectedHi);
    }
    EXPECT_FALSE(sweep::ComputeBodyOfRevolution(Box(), 0).IsInitialized());
}

TEST(SweepBBoxMove, ExtrudedProfileInTurning)
{
    cadcam::qnPlanarProfile profile;
    profile.contours.push_back(geometry_test::PolygonContour<double>({{0, 0}, {2, 0}, {2, 3}, {0, 3}}));
    const cadcam::qnExtrudedSolidDefinition<double> insert(
        profile, cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0, 1, 0)), enginetooltest::kMm);
    // The two pieces meet at z = 5. The first raises the profile along Z, the second moves it
    // outwards in X, and the largest radius about Z comes from the second while the axial range
    // starts in the first, so both must be joined.
    const sweep::Pieces pieces{qnvGeneralLinearToolTrace(F(Point(0, 0, 0)), F(Point(0, 0, 5))),
                               qnvGeneralLinearToolTrace(F(Point(0, 0, 5)), F(Point(1, 0, 5)))};
    // About Z: radius up to 3 (corner (2, 0) moved to x = 3), axial 0 to 8.
    ExpectBox(sweep::ComputeUsingExtrudedProfileInTurning(pieces, insert, 2), Point(-3, -3, 0),
              Point(3, 3, 8));
    // About X: axial 0 to 3, radius up to |(0, 8)|.
    ExpectBox(sweep::ComputeUsingExtrudedProfileInTurning(pieces, insert, 0), Point(0, -8, -8),
              Point(3, 8, 8));
    EXPECT_FALSE(sweep::ComputeUsingExtrudedProfileInTurning(sweep::Pieces(), insert, 2).IsInitialized());
}

// Initialises the stock passed in and returns that same object, so the caller keeps ownership and
// any earlier field is set up anew.
stocktest::RecordingWorkpiece& FieldOf(stocktest::RecordingWorkpiece& stock, const Point& lo, const Point& hi)
{
    Box box;
    box.min = lo;
    box.max = hi;
    stock.Initialize(box, 0.1f, false);
    return stock;
}

// Every point of the wire inside the grown field box, at every instant, lies
// in the wire box.
TEST(SweepBBoxMove, WireAgainstSampling)
{
    stocktest::RecordingWorkpiece stock;
    FieldOf(stock, Point(0, 0, 0), Point(10, 10, 5));
    const cadcam::qnWireSolidDefinition<double> wire(0.25, 50, enginetooltest::kMm, 1);
    // The growth of the field box equals the wire's first constructor argument; the sampling below
    // and the expected box at the end both depend on the two agreeing.
    const float d = 0.25f;
    // A quaternion holds half the angle, so this turns by 0.6 rad about X, taking the wire axis
    // from (0, 0, 1) to (0, -sin 0.6, cos 0.6).
    const Q tilted(std::cos(0.3f), std::sin(0.3f), 0.0f, 0.0f);
    const struct
    {
        // "Vertical beside" starts and ends outside the field and cuts across a corner: it is
        // within the grown field from t of about 0.24, when x reaches -0.25, to 0.61, when y
        // passes 10.25. The wire is thus inside for just part of the move.
        const char* name;
        Frame from, to;
    } cases[] = {
        {"vertical across", F(Point(-5, 5, 0)), F(Point(15, 5, 0))},
        {"vertical beside", F(Point(-5, -5, 0)), F(Point(15, 20, 3))},
        {"tilted", F(Point(-5, 2, 1), tilted), F(Point(12, 8, 2), tilted)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sweep::Pieces pieces{qnvGeneralLinearToolTrace(c.from, c.to)};
        const Box box = sweep::ComputeUsingWireSolid(pieces, wire, stock);
        ASSERT_TRUE(box.IsInitialized());
        for (int s = 0; s <= 200; ++s)
        {
            const Frame f = pieces[0].GetInterpolatedFrame(s / 200.0f);
            const Point axis = Q::Rotate(f.orientation, Point(0, 0, 1));
            // Steps along the centre line in tenths, 40 to either side of the tip, which is far
            // enough to leave the field at both ends even when tilted.
            for (int k = -400; k <= 400; ++k)
            {
                const Point p = f.position + axis * (k * 0.1f);
                const bool inField =
                    p.x >= -d && p.x <= 10 + d && p.y >= -d && p.y <= 10 + d && p.z >= -d && p.z <= 5 + d;
                // The wire reaches far beyond the stock, and the box is required to hold just the
                // stretch inside the grown field; without this skip the long ends would fail the
                // check.
                if (!inField)
                    continue;
                // An assertion rather than an expectation stops at the first point outside; one
                // wrong box could otherwise report up to 201 * 801 failures per case. The 1e-4
                // leaves room for float rounding.
                ASSERT_TRUE(p.x >= box.min.x - 1e-4f && p.x <= box.max.x + 1e-4f &&
                            p.y >= box.min.y - 1e-4f && p.y <= box.max.y + 1e-4f &&
                            p.z >= box.min.z - 1e-4f && p.z <= box.max.z + 1e-4f)
                    << s << " " << k;
            }
        }
    }
    // A wire that turns gets the grown field box.
    const sweep::Pieces turning{qnvGeneralLinearToolTrace(F(Point(5, 5, 0)), F(Point(5, 5, 0), tilted))};
    ExpectBox(sweep::ComputeUsingWireSolid(turning, wire, stock), Point(-d, -d, -d),
              Point(10 + d, 10 + d, 5 + d));
}

// A generic tool of a flute (radius 1, z 0..10) and a shaft (radius 2, z
// 10..20) moving along X by 10.
struct ToolFixture
{
    ToolFixture() : tool(enginetooltest::ToolPointer(enginetooltest::MakeGeneric(1, 1, 0, 0)), kTool, 20)
    {
        // The element boxes come from this precomputed data, so it has to be filled before any box
        // is asked for.
        data.PrecomputeNewTool(tool);
        Behavior b;
        // The shaft gets no flags of its own. That is what separates the two: a move without
        // includeAll takes the flute alone, and only the flute grows by its safety distance.
        b.Flute.RemovesMaterial = true;
        b.Flute.IsSafetyDistanceChecked = true;
        data.SetToolBehavior(0, kTool, b);
        FieldOf(stock, Point(-50, -50, -50), Point(50, 50, 50));
    }
    // With includeAll set, elements that remove no material count too. The caller's buffer
    // receives the pieces of the move, so it can be reused from call to call and inspected
    // afterwards.
    Box Move(std::int64_t number, bool includeAll, sweep::Pieces& pieces)
    {
        return sweep::ComputeForToolMove(trace, sweep::MoveOfTool{number, kTool}, tool, data,
                                         sweep::MoveContext(), stock, safety, includeAll, pieces);
    }

    static constexpr int kTool = 3;
    Ardeval::qnvTool tool;
    Ardeval::qnvAdditionalToolData data;
    stocktest::RecordingWorkpiece stock;
    Ardeval::qnvCollisionHandling::SafetyDistances safety;
    qnvGeneralLinearToolTrace trace{F(Point(0, 0, 0)), F(Point(10, 0, 0))};
};

TEST(SweepBBoxMove, WholeMoveElementsAndFlags)
{
    ToolFixture f;
    sweep::Pieces pieces;
    ExpectBox(f.Move(0, false, pieces), Point(-1, -1, 0), Point(11, 1, 10));
    // One linear trace yields a single piece; the buffer now has content, which the negative move
    // number below must clear.
    EXPECT_EQ(pieces.size(), 1u);
    ExpectBox(f.Move(0, true, pieces), Point(-2, -2, 0), Point(12, 2, 20));
    // The flute checks its safety distance, the shaft does not.
    f.safety.flute = 0.5f;
    // The shaft distance is large on purpose: if it were applied, the box would reach x = -9
    // instead of staying at -2.
    f.safety.shaft = 7.0f;
    // The distance grows the flute on all sides, its lower end included: x from -1..11 to
    // -1.5..11.5 and z from 0..10 to -0.5..10.5.
    ExpectBox(f.Move(0, false, pieces), Point(-1.5f, -1.5f, -0.5f), Point(11.5f, 1.5f, 10.5f));
    // The joined box takes its faces from different elements: the lower Z from the grown flute,
    // the sides and the top from the shaft left at its own size.
    ExpectBox(f.Move(0, true, pieces), Point(-2, -2, -0.5f), Point(12, 2, 20));
    // A negative move number: the empty box and an emptied buffer.
    EXPECT_FALSE(f.Move(-1, true, pieces).IsInitialized());
    EXPECT_TRUE(pieces.empty());
    // A turning move about Z leaves the box round about the axis.
    sweep::MoveContext turning;
    turning.turning = true;
    turning.turningAxis = 2;
    // Revolved first, then grown by the flute's safety distance.
    const float r = std::sqrt(122.0f) + 0.5f;
    // The farthest corner (11, 1) gives sqrt(122), about 11.045, and 0.5 is added to reach 11.545.
    // Growing first would give the corner (11.5, 1.5) and a radius of about 11.597, well outside
    // the tolerance, so the order of the two steps is pinned here. This overload needs no piece
    // buffer.
    ExpectBox(sweep::ComputeForToolMove(f.trace, sweep::MoveOfTool{0, ToolFixture::kTool}, f.tool, f.data,
                                        turning, f.stock, f.safety, false),
              Point(-r, -r, -0.5f), Point(r, r, 10.5f));
}

// The box of a run of drawn lines.
Box BoxOfLines(const std::vector<Ardeval::DebugDrawLine>& lines, std::size_t from, std::size_t count)
{
    Box box;
    // The caller must make sure that the run lies within the lines; twelve lines are the edges of
    // one box. Each end point is joined as a box of zero size.
    for (std::size_t i = from; i < from + count; ++i)
    {
        box += Box(lines[i].first, lines[i].first);
        box += Box(lines[i].second, lines[i].second);
    }
    return box;
}

TEST(SweepBBoxMove, DebugDrawingOfTheElementBoxes)
{
    ToolFixture f;
    // Groups are global and found by name, so whatever an earlier test drew has to go before the
    // line counts below mean anything.
    Ardeval::RemoveDebugDrawGroups(L"sweepBBoxes");
    const Ardeval::qnvDebugDrawGroup& group = Ardeval::GetDebugDrawGroup(L"sweepBBoxes", 0);
    sweep::Pieces pieces;
    f.Move(0, true, pieces);
    EXPECT_TRUE(group.GetLines().empty() && group.GetTexts().empty()) << "off unless asked";

    sweep::MoveContext context;
    context.debugDraw = true;
    // The safety distance makes the final box differ from the element's own box, so a drawing that
    // mixed up the two would be noticed.
    f.safety.flute = 0.5f;
    const Box result = sweep::ComputeForToolMove(f.trace, sweep::MoveOfTool{0, ToolFixture::kTool}, f.tool,
                                                 f.data, context, f.stock, f.safety, false, pieces);
    // The flute alone: its local box at the start and at the end (yellow), then the sweep box (red).
    const std::vector<Ardeval::DebugDrawLine> lines = group.GetLines();
    // Three boxes of twelve edges make 36 lines. The assertion also protects the fixed ranges read
    // below, which would run past a shorter list.
    ASSERT_EQ(36u, lines.size());
    ExpectBox(BoxOfLines(lines, 0, 12), Point(-1, -1, 0), Point(1, 1, 10));
    ExpectBox(BoxOfLines(lines, 12, 12), Point(9, -1, 0), Point(11, 1, 10));
    ExpectBox(BoxOfLines(lines, 24, 12), result.min, result.max);
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ(2, lines[i].layer);
        const Ardeval::DebugDrawColor colour =
            i < 24 ? Ardeval::DebugDrawColor{1, 1, 0, 1} : Ardeval::DebugDrawColor{1, 0, 0, 1};
        EXPECT_EQ(colour, lines[i].color) << i;
    }
    const std::vector<Ardeval::DebugDrawText> texts = group.GetTexts();
    ASSERT_EQ(2u, texts.size());
    // The label is the element type less one, written as a number, and is the same for the start
    // box and the sweep box.
    const std::string label = std::to_string(f.tool.GetElements()[0].GetElementType() - 1);
    EXPECT_EQ(label, texts[0].text);
    EXPECT_EQ(label, texts[1].text);
    // Labels sit at the upper corner of their box: the ungrown flute at the start of the move,
    // then the grown sweep. The local box at the end has no label.
    EXPECT_EQ(Point(1, 1, 10), texts[0].position);
    EXPECT_EQ(result.max, texts[1].position);

    // An empty local box draws nothing.
    Ardeval::RemoveDebugDrawGroups(L"sweepBBoxes");
    // The pieces still hold the move from above, so the empty local box alone accounts for nothing
    // being drawn.
    sweep::DrawSweepBoxes(pieces, Box(), result, 1);
    EXPECT_TRUE(Ardeval::GetDebugDrawGroup(L"sweepBBoxes", 0).GetLines().empty());
    Ardeval::RemoveDebugDrawGroups(L"sweepBBoxes");
}

// Missing data is treated in two ways: asking for one element directly throws, even with no pieces
// to sweep, whereas the whole-move computation passes over the element and can end with an
// uninitialised box.
TEST(SweepBBoxMove, MissingElementData)
{
    ToolFixture f;
    Ardeval::qnvAdditionalToolData empty;
    EXPECT_EQ(enginetooltest::ErrorText(
                  [&]
                  { sweep::ComputeUsingToolElementBBox(sweep::Pieces(), f.tool.GetElements()[0], empty); }),
              "Ardeval::qnSweepBBox::ComputeUsingToolElementBBox: Missing precomputed data!");
    // The whole-move box skips elements without data.
    empty.SetToolBehavior(0, ToolFixture::kTool, Behavior());
    // includeAll is set so that the behaviour flags cannot be the reason for leaving elements out;
    // the absent precomputed data is.
    EXPECT_FALSE(sweep::ComputeForToolMove(f.trace, sweep::MoveOfTool{0, ToolFixture::kTool}, f.tool, empty,
                                           sweep::MoveContext(), f.stock, f.safety, true)
                     .IsInitialized());
}
} // namespace
} // namespace sweep_b_box_move_test
