// The wire-tool stage of the point matcher on real simulation lists: a kerf
// cut by two linear wire moves meeting at a corner inside the face, checked
// against the kerf's walls computed here from the moves' end points; tools
// and traces that contribute nothing; the debug record of every move.
#include "EngineToolTestSupport.h"

#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/triangulation/qnvPointMatcher.h>

#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qncadcamException.h>
#include <tools/qnToolPartDefinition.h>
#include <tools/qnWireSolidDefinition.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace point_matcher_moves_test
{

namespace PointMatcherMovesTest
{
using namespace Ardeval;
using qnvNailNeighbours::NailLinks;
using Pairs = std::vector<std::int32_t>;
using P = cadcam::qnTPoint3d<float>;
using Q = MATH::Quaternion<float>;
using Frame = MATH::Frame<float>;

// The box is three lower bounds followed by three upper ones. The tests put their points on the
// border of its side z = 0 and pass axis 2 for it, walking bottom, right, top, then left.
const float kFace[6] = {0, 0, 0, 10, 10, 10};
constexpr float kWireRadius = 0.5f;

// The wire solid is the only cutting part and the other part lists stay empty. The size is a
// diameter, so a caller that thinks in radii has to double it.
enginetooltest::ToolPointer WireTool(double diameter, double reach)
{
    enginetooltest::PartsList cutting;
    cutting.emplace_back(enginetooltest::PartPointer(new cadcam::qnCuttingPartDefinition<double>(
                             cadcam::qnWireSolidDefinition<double>(diameter, reach, enginetooltest::kMm, 0))),
                         enginetooltest::Translation(0, 0, 0));
    return enginetooltest::ToolPointer(new cadcam::qnGenericTool(enginetooltest::PartsList(), enginetooltest::PartsList(),
                                                                 enginetooltest::PartsList(), cutting,
                                                                 enginetooltest::kMm));
}

// A simulation list with one tool and the given traces as its moves, and the view of it.
struct Scene
{
    explicit Scene(const enginetooltest::ToolPointer& tool)
    {
        // This is the list's first tool, which is why Add can name it with the fixed index 0.
        simulation.tools.AppendTool(qnvToolPointer(new qnvTool(tool, 1, 1)));
    }
    // Moves are numbered from 0 in the order of the Add calls, and the moveIndex of a matching
    // point refers to that number.
    void Add(const qnvToolTrace& trace)
    {
        qnvAdditionalMoveParameters parameters;
        parameters.toolIdx = 0;
        simulation.moveList.AppendMove(trace, parameters);
    }
    qnvMoveListView& View()
    {
        // The view is built on the first call and the same object is returned from then on, so add
        // every move before asking for it.
        if (!view)
            view = std::make_unique<qnvMoveListView>(simulation, qnvLocalMoveList::Region());
        return *view;
    }

    // The view is constructed from this list, so the list is declared first: members are destroyed
    // in reverse order and the view goes before what it was built on.
    qnvSimulationList simulation;
    std::unique_ptr<qnvMoveListView> view;
};

// A move of -1 stands for a point that no move has made. Any other value has to be an index the
// scene's list holds, or matching throws.
qnvMatchingPoint At(float x, float y, float nx, float ny, std::int32_t tag, std::int32_t move)
{
    qnvMatchingPoint p;
    p.position[0] = x;
    p.position[1] = y;
    p.normal[0] = nx;
    p.normal[1] = ny;
    p.tag = tag;
    p.moveIndex = move;
    return p;
}

// The kerf of a wire of radius r from a to b and on to c (z = -5, axis +z)
// seen on the face z = 0: where its walls leave the face through the bottom
// (first leg) and the right side (second leg), in walk order, with the wall
// each point belongs to (0 left, 1 right of the heading).
struct Kerf
{
    std::vector<qnvMatchingPoint> points;
    std::vector<int> wall;
};

// Each leg adds two points, so the result has four: two on the bottom edge, then two on the right
// one. For a = (2, -5), b = (5, 5), c = (15, 2) and r = 0.5 the crossings are x = 2.98 (left) and
// 4.02 (right), then y = 2.98 (right) and 4.02 (left), so wall is 0, 1, 1, 0. Nothing checks that
// a crossing lies within 0 to 10; the end points must be chosen for that.
Kerf KerfOf(float ax, float ay, float bx, float by, float cx, float cy, float r)
{
    Kerf k;
    const auto leg = [&](float x0, float y0, float x1, float y1, bool bottom, std::int32_t move)
    {
        const float l = std::hypot(x1 - x0, y1 - y0);
        const float dx = (x1 - x0) / l, dy = (y1 - y0) / l;
        const float nx = -dy, ny = dx; // left of the heading
        std::vector<std::pair<float, int>> along;
        for (int w = 0; w < 2; ++w)
        {
            // The signed offset moves the wire's centre line sideways onto the wall: plus r to the
            // left of the heading, minus r to the right.
            const float s = w == 0 ? r : -r;
            const float px = x0 + s * nx, py = y0 + s * ny;
            // The wall's normal points into the kerf.
            const float mx = w == 0 ? -nx : nx, my = w == 0 ? -ny : ny;
            if (bottom)
            {
                // The distance along the heading from the offset start to y = 0. It divides by dy,
                // so the first leg must not run parallel to the bottom edge; the second leg needs
                // a non-zero dx for the same reason.
                const float t = (0.0f - py) / dy;
                // The y is written as exactly 0 instead of being computed, so rounding cannot lift
                // the point off the border. The tag 0 names the bottom edge, as 1 does the right
                // one.
                k.points.push_back(At(px + t * dx, 0.0f, mx, my, 0, move));
                along.push_back({px + t * dx, w});
            }
            else
            {
                const float t = (10.0f - px) / dx;
                k.points.push_back(At(10.0f, py + t * dy, mx, my, 1, move));
                along.push_back({py + t * dy, w});
            }
        }
        // Walk order: increasing x along the bottom, increasing y up the right side.
        const std::size_t first = k.points.size() - 2;
        // Points and wall numbers are swapped together, otherwise wall would describe the wrong
        // point. A leg that heads right across the right side always needs this, since its left
        // wall is the upper one.
        if (along[0].first > along[1].first)
            std::swap(k.points[first], k.points[first + 1]), std::swap(along[0], along[1]);
        k.wall.push_back(along[0].second);
        k.wall.push_back(along[1].second);
    };
    leg(ax, ay, bx, by, true, 0);
    leg(bx, by, cx, cy, false, 1);
    return k;
}

Frame At3(float x, float y, float z, const Q& q = Q())
{
    return Frame(P(x, y, z), q);
}

TEST(PointMatcherMoves, ALinearWireKerfAroundACornerPairsItsWalls)
{
    // Every case enters through the bottom, turns inside the face and leaves through the right
    // side, which is the only shape KerfOf computes. The corners differ in how sharply the path
    // turns.
    const struct
    {
        float a[2], b[2], c[2];
    } cases[] = {{{2, -5}, {5, 5}, {15, 2}}, {{3, -4}, {6, 6}, {14, 8}}, {{8, -6}, {4, 4}, {16, 3}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.b[0] << " " << c.b[1]);
        Scene scene(WireTool(2 * kWireRadius, 20));
        // The frames lie 5 below the face, and the wire's reach of 20 along +z carries it through
        // z = 0. The second move starts where this one ends, so the two kerfs join at the corner.
        scene.Add(qnvGeneralLinearToolTrace(At3(c.a[0], c.a[1], -5), At3(c.b[0], c.b[1], -5)));
        scene.Add(qnvGeneralLinearToolTrace(At3(c.b[0], c.b[1], -5), At3(c.c[0], c.c[1], -5)));
        const Kerf kerf = KerfOf(c.a[0], c.a[1], c.b[0], c.b[1], c.c[0], c.c[1], kWireRadius);
        // Each wall runs on around the corner.
        Pairs expected(4);
        // Each leg has one point per wall, so every i finds exactly one j and all four entries get
        // filled. Walls 0, 1, 1, 0 give the partners 3, 2, 1, 0.
        for (int i = 0; i < 2; ++i)
            for (int j = 2; j < 4; ++j)
                if (kerf.wall[std::size_t(i)] == kerf.wall[std::size_t(j)])
                {
                    expected[std::size_t(i)] = j;
                    expected[std::size_t(j)] = i;
                }
        NailLinks links;
        Pairs pairs(4, -1);
        links.MatchPoints(pairs.data(), kerf.points.data(), 4, kFace, 2, &scene.View());
        EXPECT_EQ(expected, pairs);
        // The number of costs shows which stage ran last: the move stage leaves one per point,
        // here 4, while the geometric stage would leave one per pair of points, here 16.
        EXPECT_EQ(4u, links.costs.size()) << "the move stage completed the pairing";
        EXPECT_EQ(2u, links.moveEntries.size());

        // Recording: every move is examined and leaves its quadrilateral.
        const float inside[3] = {5, 5, 0};
        // A face is recorded when its box holds the debug point. This one lies on the bound z = 0,
        // which counts as inside.
        links.SetDebugPoint(inside);
        links.MatchPoints(pairs.data(), kerf.points.data(), 4, kFace, 2, &scene.View());
        ASSERT_EQ(1u, links.GetDebugRecords().size());
        const qnvPointMatchingRecord& record = links.GetDebugRecords()[0];
        ASSERT_EQ(2u, record.strips.size());
        EXPECT_EQ(0, record.strips[0].moveIndex);
        EXPECT_EQ(1, record.strips[1].moveIndex);
        EXPECT_EQ(pairs, record.partners);
        // The first trace on the face is the wire's path stretched by its radius.
        const float lx = c.b[0] - c.a[0], ly = c.b[1] - c.a[1], l = std::hypot(lx, ly);
        // Entries 4 and 5 are the two ends of that trace. In the first case the start x moves back
        // from 2 to about 1.86 and the end y moves on from 5 to about 5.48.
        EXPECT_NEAR(c.a[0] - kWireRadius * lx / l, record.strips[0].points[4][0], 1e-4f);
        EXPECT_NEAR(c.b[1] + kWireRadius * ly / l, record.strips[0].points[5][1], 1e-4f);
    }
}

TEST(PointMatcherMoves, PointsOfOneMoveWhoseNeighboursContinueTheirEdgeJoinAtOnce)
{
    Scene scene(WireTool(1.0, 20));
    // Both moves run far outside the face, so their geometry cannot account for any join the test
    // sees; only the tags and move numbers of the points can.
    scene.Add(qnvGeneralLinearToolTrace(At3(50, 50, -5), At3(60, 50, -5)));
    scene.Add(qnvGeneralLinearToolTrace(At3(60, 50, -5), At3(70, 50, -5)));
    // 1 and 2 made by move 0, 3 and 4 by move 1; each index neighbour
    // carries the point's own tag.
    const qnvMatchingPoint points[6] = {At(2, 0, 0, 1, 5, -1), At(4, 0, 0, 1, 5, 0), At(10, 4, -1, 0, 9, 0),
                                        At(10, 6, -1, 0, 9, 1), At(6, 10, 0, -1, 7, 1), At(4, 10, 0, -1, 7, -1)};
    NailLinks links;
    Pairs pairs(6, -1);
    // Joining 1 to 2 leaves their old partners 0 and 3 to each other, (3, 2, 1, 0, 5, 4). Joining
    // 3 to 4 then leaves 0 with 5, which gives the expected list.
    links.MatchPoints(pairs.data(), points, 6, kFace, 2, &scene.View());
    // (1, 0, 3, 2, 5, 4): 1 joins 2, then 3 joins 4: two re-pairings, complete.
    EXPECT_EQ(Pairs({5, 2, 1, 4, 3, 0}), pairs);
    EXPECT_EQ(6u, links.costs.size()) << "no geometric stage";
    EXPECT_EQ(1u, links.moveEntries.size()) << "done before the move geometry";
}

// The matching with the scene against the matching without moves.
void ExpectNoContribution(Scene& scene, const std::vector<qnvMatchingPoint>& points, std::size_t strips)
{
    // Two separate matchers get the same points and debug point and differ only in the move list,
    // so a difference in the pairs can only come from the moves. The strip count is checked on its
    // own, because a move may be recorded without changing a pair.
    NailLinks links, plain;
    Pairs pairs(points.size(), -1), without(points.size(), -1);
    const float inside[3] = {5, 5, 0};
    links.SetDebugPoint(inside);
    plain.SetDebugPoint(inside);
    links.MatchPoints(pairs.data(), points.data(), std::int32_t(points.size()), kFace, 2, &scene.View());
    plain.MatchPoints(without.data(), points.data(), std::int32_t(points.size()), kFace, 2, nullptr);
    EXPECT_EQ(without, pairs);
    ASSERT_EQ(1u, links.GetDebugRecords().size());
    EXPECT_EQ(strips, links.GetDebugRecords()[0].strips.size());
}

std::vector<qnvMatchingPoint> CrossFace()
{
    // Three edges carry two points each, whose normals face each other like the walls of a slot.
    // Points 0 and 3 name move 0, so a list used with this face must hold at least that move.
    return {At(2, 0, 1, 0, 0, 0), At(4, 0, -1, 0, 0, -1), At(10, 4, 0, 1, 1, -1), At(10, 6, 0, -1, 1, 0),
            At(6, 10, -1, 0, 2, -1), At(4, 10, 1, 0, 2, -1)};
}

TEST(PointMatcherMoves, NonWireToolsAndTurningHelixAxesContributeNothing)
{
    {
        SCOPED_TRACE("end mill");
        Scene scene(enginetooltest::EndMill());
        scene.Add(qnvGeneralLinearToolTrace(At3(3, -5, -5), At3(10, 5, -5)));
        ExpectNoContribution(scene, CrossFace(), 0);
    }
    {
        SCOPED_TRACE("helix whose tool axis turns");
        Scene scene(WireTool(1.0, 20));
        // Only the end frame is rotated, so the tool axis differs between the start and the end of
        // the helix.
        const Q tilted = Q::FromAxisAngle(10.0f, 1.0f, 0.0f, 0.0f);
        scene.Add(qnvTwoPointHelixToolTrace(At3(8, 5, -5), At3(5, 8, -5, tilted), P(5, 5, -5), P(0, 0, 1)));
        ExpectNoContribution(scene, CrossFace(), 0);
    }
    {
        SCOPED_TRACE("zero-length linear move");
        Scene scene(WireTool(1.0, 20));
        // Start and end coincide, so the move has no heading. It is still examined and leaves a
        // strip, hence the count of 1 where the cases above expect 0.
        scene.Add(qnvGeneralLinearToolTrace(At3(5, 5, -5), At3(5, 5, -5)));
        ExpectNoContribution(scene, CrossFace(), 1);
    }
}

TEST(PointMatcherMoves, HelixBandsAreSampledWhileRecordingAndAZeroAxisThrows)
{
    Scene scene(WireTool(1.0, 20));
    // Start and end both lie 3 from the axis through (5, 5), and the sweep below begins at the
    // same frame. That is where the radius 3 checked for every strip comes from.
    scene.Add(qnvTwoPointHelixToolTrace(At3(8, 5, -5), At3(5, 8, -5), P(5, 5, -5), P(0, 0, 1)));
    scene.Add(qnvSweepHelixToolTrace(At3(8, 5, -5), 120.0f, P(5, 5, -5), P(0, 0, 1), 0.0f, 0.0f));
    std::vector<qnvMatchingPoint> points = CrossFace();
    // CrossFace names move 0 alone; without this change no point would refer to the second helix.
    points[3].moveIndex = 1;
    NailLinks links;
    Pairs pairs(points.size(), -1);
    const float inside[3] = {5, 5, 0};
    links.SetDebugPoint(inside);
    links.MatchPoints(pairs.data(), points.data(), std::int32_t(points.size()), kFace, 2, &scene.View());
    ASSERT_EQ(1u, links.GetDebugRecords().size());
    const std::vector<qnvPointMatchingStrip>& strips = links.GetDebugRecords()[0].strips;
    // How many samples a helix gets is left open. The checks require that strips of move 0 come
    // first and those of move 1 last.
    ASSERT_GE(strips.size(), 2u);
    EXPECT_EQ(0, strips.front().moveIndex);
    EXPECT_EQ(1, strips.back().moveIndex);
    for (const qnvPointMatchingStrip& s : strips)
    {
        const float r = std::hypot(s.points[0][0] - 5.0f, s.points[0][1] - 5.0f);
        EXPECT_NEAR(3.0f, r, 1e-4f) << "on the band about the axis";
    }

    Scene flat(WireTool(1.0, 20));
    flat.Add(qnvTwoPointHelixToolTrace(At3(8, 5, -5), At3(5, 8, -5), P(5, 5, -5), P(0, 0, 0)));
    NailLinks broken;
    // This drops the index 1 set above. The new list holds a single move, so keeping it would risk
    // the invalid index error in place of the one for the zero axis.
    points = CrossFace();
    geometry_test::ExpectCadcamCode(
        [&] { broken.MatchPoints(pairs.data(), points.data(), std::int32_t(points.size()), kFace, 2, &flat.View()); },
        2189);
}

TEST(PointMatcherMoves, AMoveTheListDoesNotHoldThrows)
{
    // No move is added, so the list is empty and the index 3 set below lies outside it. The whole
    // message is compared, so rewording it breaks this test.
    Scene scene(WireTool(1.0, 20));
    std::vector<qnvMatchingPoint> points = CrossFace();
    points[0].moveIndex = 3;
    NailLinks links;
    Pairs pairs(points.size(), -1);
    EXPECT_EQ("Ardeval::qnvLocalMoveList::ConvertToMoveIndex: Cannot convert invalid move index!",
              enginetooltest::ErrorText([&] {
                  links.MatchPoints(pairs.data(), points.data(), std::int32_t(points.size()), kFace, 2,
                                    &scene.View());
              }));
}
TEST(PointMatcherMoves, RandomFacesWithRandomWireMovesGiveAnInvolution)
{
    // The seed is fixed, so a round number in a failure message leads back to the same face on the
    // same standard library.
    std::mt19937 random(78);
    std::uniform_real_distribution<float> coordinate(-5.0f, 15.0f), t(0.0f, 4.0f), angle(0.0f, 6.2831853f);
    Scene scene(WireTool(1.0, 20));
    for (int m = 0; m < 12; ++m)
    {
        const P a(coordinate(random), coordinate(random), -5), b(coordinate(random), coordinate(random), -5);
        // Moves 1, 5 and 9 become helices and the other nine are linear. The tilt reaches only
        // moves 0, 3 and 6, as move 9 is a helix and takes no tilt.
        const Q tilt = m % 3 == 0 ? Q::FromAxisAngle(15.0f, 0.0f, 1.0f, 0.0f) : Q();
        if (m % 4 == 1)
            scene.Add(qnvTwoPointHelixToolTrace(Frame(a, Q()), Frame(b, Q()), P(5, 5, -5), P(0, 0, 1)));
        else
            scene.Add(qnvGeneralLinearToolTrace(Frame(a, Q()), Frame(b, tilt)));
    }
    NailLinks links;
    for (int round = 0; round < 10000; ++round)
    {
        // This yields an even count from 2 to 16; an odd one would be refused.
        const std::int32_t n = 2 * (1 + std::int32_t(random() % 8));
        std::vector<float> ts;
        for (std::int32_t i = 0; i < n; ++i)
            ts.push_back(t(random));
        std::sort(ts.begin(), ts.end());
        std::vector<qnvMatchingPoint> points;
        for (float s : ts)
        {
            // Rounding can make the distribution return its upper bound 4, and the minimum keeps
            // that on the left side, at (0, 0). A value of 2.3 falls on the top: f = 3 and the
            // point is (7, 10).
            const int side = std::min(3, int(s));
            const float f = 10.0f * (s - float(side));
            const float x = side == 0 ? f : side == 1 ? 10.0f : side == 2 ? 10.0f - f : 0.0f;
            const float y = side == 0 ? 0.0f : side == 1 ? f : side == 2 ? 10.0f : 10.0f - f;
            const float a = angle(random);
            // The remainder less 1 runs from -1 to 11: no move, or one of the twelve added above.
            points.push_back(At(x, y, std::cos(a), std::sin(a), side, std::int32_t(random() % 13) - 1));
        }
        Pairs pairs(std::size_t(n), -1);
        // The same matcher serves all rounds with changing point counts, so anything left over
        // from the previous face would show up here.
        links.MatchPoints(pairs.data(), points.data(), n, kFace, 2, &scene.View());
        for (std::int32_t i = 0; i < n; ++i)
        {
            const std::int32_t j = pairs[std::size_t(i)];
            // The range is tested before j is used as an index, and j != i rules out a point
            // paired with itself.
            ASSERT_TRUE(j >= 0 && j < n && j != i && pairs[std::size_t(j)] == i) << "round " << round;
        }
    }
}
} // namespace PointMatcherMovesTest
} // namespace point_matcher_moves_test
