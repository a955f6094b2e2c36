// The nearest swept surface of one move of a simulation list: the refused
// moves and bounds leave the outputs untouched; inside and outside a ball
// end mill's swept capsule the signed distance, the outward normal and the
// point agree with the capsule's.
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/tooltrace/SweepDistAdapter.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <limits>

namespace tool_trace_visitor_test
{
using Ardeval::SweepDistAdapter::MotionCreator;
using nailneighbourtest::Point;

struct Outputs
{
    double parameter = 7, distance = 7, normal[3] = {7, 7, 7}, point[3] = {7, 7, 7};
    int element = 7;
    bool Untouched() const
    {
        return parameter == 7 && distance == 7 && normal[0] == 7 && normal[1] == 7 && normal[2] == 7 &&
               point[0] == 7 && point[1] == 7 && point[2] == 7 && element == 7;
    }
};

// One move of a 10 mm ball, tip from (5, 5, 8) to (25, 5, 8), then a move
// whose tool index names no tool and a helix move of the same tool.
class OneGroove : public ::testing::Test
{
protected:
    OneGroove() : scene(3, Point(0, 0, 0), Point(30, 10, 10), 0.5f)
    {
        scene.Cut(nailneighbourtest::Cutter::Ball, 5.0,
                  {{nailneighbourtest::FrameAt(5, 5, 8), nailneighbourtest::FrameAt(25, 5, 8)}});
        list.reset(new Ardeval::qnvSimulationList(*scene.engine->GetSimulationList()));
        Ardeval::qnvAdditionalMoveParameters toolless = list->moveList.GetMoveUnsafe(0).GetParameters();
        toolless.toolIdx = 99;
        const Ardeval::qnvToolTrace& trace = *list->moveList.GetMoveUnsafe(0).GetTrace();
        list->moveList.AppendMove(trace, toolless);
        const Ardeval::qnvToolTrace::Frame start = trace.GetStartFrame(), end = trace.GetEndFrame();
        const Ardeval::qnvTwoPointHelixToolTrace helix(start, end, cadcam::qnTPoint3d<float>(15, 5, 8),
                                                       cadcam::qnTPoint3d<float>(0, 0, 1));
        list->moveList.AppendMove(helix, list->moveList.GetMoveUnsafe(0).GetParameters());
        view.reset(new Ardeval::qnvMoveListView(*list, Ardeval::qnvLocalMoveList::Region()));
    }
    bool Ask(std::int32_t move, const double (&p)[3], double bound, Outputs& o)
    {
        const double none[3] = {0, 0, 0};
        return visitor.GetNearestSweptSurface(*view, move, p, none, bound, o.parameter, o.distance, o.normal,
                                              o.point, o.element);
    }
    nailneighbourtest::CutScene scene;
    std::unique_ptr<Ardeval::qnvSimulationList> list;
    std::unique_ptr<Ardeval::qnvMoveListView> view;
    MotionCreator::ToolTraceVisitor visitor;
};

TEST_F(OneGroove, RefusedMovesAndBoundsLeaveTheOutputsAlone)
{
    const double p[3] = {15, 5, 7};
    const double big = std::numeric_limits<double>::max();
    struct Row
    {
        const char* name;
        std::int32_t move;
        double bound;
    };
    for (const Row& row : {Row{"index -1", -1, big}, Row{"index equal to the count", 3, big},
                           Row{"a move without a tool", 1, big}, Row{"a helix move", 2, big},
                           Row{"a bound below the distance", 0, 0.5}, Row{"a bound equal to it", 0, 1.0}})
    {
        SCOPED_TRACE(row.name);
        Outputs o;
        EXPECT_FALSE(Ask(row.move, p, row.bound, o));
        EXPECT_TRUE(o.Untouched());
    }
    EXPECT_EQ(2u, visitor.GetQueryCount()) << "only the bounded ones reach the library";
}

TEST_F(OneGroove, TheDistanceIsSignedAndTheNormalPointsOutOfTheTool)
{
    // Ball centres on (5..25, 5, 13), radius 5.
    struct Row
    {
        double p[3];
        double distance;
        double normal[3];
        double point[3];
    };
    const Row rows[] = {
        {{15, 5, 7}, 1, {0, 0, -1}, {15, 5, 8}},            // below the groove, in the stock
        {{15, 5, 10}, -2, {0, 0, -1}, {15, 5, 8}},          // in the swept volume
        {{15, 11, 13}, 1, {0, 1, 0}, {15, 10, 13}},         // beside the ball's equator
        {{0, 5, 13}, 0, {-1, 0, 0}, {0, 5, 13}},            // at the start's front
        {{27, 5, 11.5}, -2.5, {0.8, 0, -0.6}, {29, 5, 10}}, // in the ball at the end, off its centre
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.p[0]) + " " + std::to_string(row.p[1]) + " " +
                     std::to_string(row.p[2]));
        Outputs o;
        ASSERT_TRUE(Ask(0, row.p, std::numeric_limits<double>::max(), o));
        EXPECT_EQ(-1, o.element);
        EXPECT_GE(o.parameter, 0.0);
        EXPECT_LE(o.parameter, 1.0);
        EXPECT_NEAR(row.distance, o.distance, 1e-9);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(row.normal[k], o.normal[k], 1e-9) << k;
            EXPECT_NEAR(row.point[k], o.point[k], 1e-9) << k;
        }
    }
    EXPECT_EQ(5u, visitor.GetQueryCount());
}
} // namespace tool_trace_visitor_test
