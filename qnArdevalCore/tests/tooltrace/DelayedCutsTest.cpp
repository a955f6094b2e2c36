/*
 * Checks that cuts can be queued and carried out later, once the tool has moved far enough from
 * where each queued move ended. A queue takes a copy of the trace, its pieces and the parameters
 * together with a threshold; later moves run the due cuts from the front, and a final call runs
 * whatever is left in a map of queues keyed by element identifier. No real cutting happens: the
 * recording roads write each cut to a log shared by the whole program, and the tests read order
 * and move numbers from there. The fixture clears that log, so it has to be constructed before
 * anything is cut.
 */
#include "EngineToolTestSupport.h"
#include "RecordingWorkpiece.h"
#include "ToolTraceTestSupport.h"
#include "simulation/RecordingRoad.h"

#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvDelayedCuts.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvSIScanShare.h>

#include <gtest/gtest.h>

#include <cmath>

namespace delayed_cuts_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
// Holds everything the queued parameters point to. The parameters store raw addresses of the
// fixture's own members, so the fixture must outlive the queues filled from it and must not be
// copied.
struct Fixture
{
    Fixture() : tool(enginetooltest::ToolPointer(enginetooltest::MakeGeneric(1, 1, 0, 0)), 3, 20)
    {
        data.PrecomputeNewTool(tool);
        data.SetToolBehavior(0, tool.uniqueId, ArdevalUtil::qnvToolBehavior());
        roadtest::Log().Clear();
        parameters.workpiece = &stock;
        parameters.additionalToolData = &data;
        parameters.nailCallback = &callback;
        Use(0);
    }
    // Switches element, solid and kind together, since a cut whose stamp names another element
    // than its solid would be logged under the wrong kind. Cuts queued earlier keep their own copy
    // of the parameters.
    void Use(int element)
    {
        parameters.toolElement = &tool.GetElements()[element];
        parameters.solid = parameters.toolElement->GetSolid();
        parameters.stamp.elementKind = parameters.toolElement->GetElementType();
    }
    // A straight move along x, queued with its threshold.
    void Queue(DelayedCutQueue& queue, float from, float to, float threshold, int moveIndex)
    {
        // Trace and pieces are locals that die on return, so the queue must not keep references to
        // them.
        const qnvGeneralLinearToolTrace trace(tracetest::At(from, 0, 0), tracetest::At(to, 0, 0));
        mi::LinearizedMove pieces;
        pieces.traces = {trace};
        // The move number is the mark by which CutMoves later recognises this cut in the log.
        parameters.stamp.moveIndex = moveIndex;
        queue.Push(trace, pieces, parameters, threshold);
    }
    // Gives the move numbers in the order the cuts were carried out, accumulated since the fixture
    // was made.
    std::vector<int> CutMoves() const
    {
        std::vector<int> moves;
        for (const roadtest::Cut& c : roadtest::Log().cuts)
            moves.push_back(c.move);
        return moves;
    }

    qnvTool tool;
    qnvAdditionalToolData data;
    stocktest::RecordingWorkpiece stock;
    roadtest::SilentCallback callback;
    mi::Parameters parameters;
    mi::Settings settings;
};

// A current move of length 1 whose end at x is what the distance to a queued cut is measured to.
qnvGeneralLinearToolTrace EndingAt(float x)
{
    return qnvGeneralLinearToolTrace(tracetest::At(x - 1, 0, 0), tracetest::At(x, 0, 0));
}
} // namespace

TEST(DelayedCuts, DistanceFromFrame)
{
    const MATH::Frame<float> origin;
    // The distance is the larger of the part across the axis and the part along it, not the
    // straight-line length: (3, 4, 2) gives max(5, 2) = 5. The part along the axis counts without
    // its sign, so -7 gives 7.
    EXPECT_FLOAT_EQ(5.0f, GetDistanceFromFrame(origin, Point(3, 4, 2)));
    EXPECT_FLOAT_EQ(7.0f, GetDistanceFromFrame(origin, Point(0, 0, -7)));
    // Axis turned onto +X: (3, 4, 2) is 3 along it and sqrt(20) across.
    const float h = std::sqrt(0.5f);
    const MATH::Frame<float> turned(Point(1, 0, 0), MATH::Quaternion<float>(h, 0, h, 0));
    EXPECT_NEAR(std::sqrt(20.0f), GetDistanceFromFrame(turned, Point(4, 4, 2)), 1e-5f);
    // Relative to the frame's origin this point is (9, 1, 0), 9 along the turned axis and 1
    // across, so now the axial part wins.
    EXPECT_NEAR(9.0f, GetDistanceFromFrame(turned, Point(10, 1, 0)), 1e-5f);
}

TEST(DelayedCuts, DueOnlyWhenFartherThanTheThreshold)
{
    Fixture f;
    DelayedCutQueue queue;
    // The queued move ends at 0.25. An end at 0.75 is exactly 0.5 away, and these values are exact
    // in float, so the comparison really meets equality; 0.76 is 0.51 away and triggers the cut.
    f.Queue(queue, 0, 0.25f, 0.5f, 7);
    // Equal distance is not due.
    EXPECT_EQ(0u,
              ExecuteDueDelayedCuts(queue, EndingAt(0.75f), f.settings, roadtest::RecordingRoads()).flags);
    EXPECT_EQ(1u, queue.GetCount());
    const mi::Result r =
        ExecuteDueDelayedCuts(queue, EndingAt(0.76f), f.settings, roadtest::RecordingRoads());
    EXPECT_EQ(1u, r.flags);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(std::vector<int>{7}, f.CutMoves());
}

TEST(DelayedCuts, OrderKeptAndStopsAtTheFirstNotDue)
{
    Fixture f;
    DelayedCutQueue queue;
    f.Queue(queue, 0, 1, 0.5f, 1);
    f.Queue(queue, 1, 2, 5.0f, 2); // not due
    f.Queue(queue, 2, 3, 0.1f, 3); // would be due
    // The end at 4 is 3 away from cut 1, beyond its 0.5, but only 2 away from cut 2, short of its
    // 5. Cut 3 is 1 away and beyond its 0.1, yet it waits behind cut 2 so that material is removed
    // in move order.
    ExecuteDueDelayedCuts(queue, EndingAt(4), f.settings, roadtest::RecordingRoads());
    EXPECT_EQ(std::vector<int>{1}, f.CutMoves());
    EXPECT_EQ(2u, queue.GetCount());
    // From 10 the distances are 8 and 7, so both remaining cuts run; the log still holds cut 1
    // from the first call.
    ExecuteDueDelayedCuts(queue, EndingAt(10), f.settings, roadtest::RecordingRoads());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), f.CutMoves());
}

TEST(DelayedCuts, QueuedCopiesOutliveTheCallersTrace)
{
    Fixture f;
    DelayedCutQueue queue;
    {
        // The inner scope destroys trace and pieces before the queue is read, so the values 4 and
        // 3 below can only come from copies.
        const qnvGeneralLinearToolTrace trace(tracetest::At(3, 0, 0), tracetest::At(4, 0, 0));
        mi::LinearizedMove pieces;
        pieces.traces = {trace};
        queue.Push(trace, pieces, f.parameters, 0.0f);
    }
    EXPECT_EQ(4.0f, queue.FrontTrace().GetEndFrame().position.x);
    ExecuteDueDelayedCuts(queue, EndingAt(10), f.settings, roadtest::RecordingRoads());
    ASSERT_EQ(1u, roadtest::Log().cuts.size());
    EXPECT_EQ(3.0f, roadtest::Log().cuts[0].startX);
}

TEST(DelayedCuts, AQueuedCutKeepsNoSharedScanSetUpOfItsMove)
{
    // The move's shared set-up lives with the move's record, which a later
    // window reuses: a cut done moves later makes its own.
    Fixture f;
    SI::qnvSIScanShare share;
    f.parameters.scanShare = &share;
    DelayedCutQueue queue;
    f.Queue(queue, 3, 4, 0.0f, 1);
    // Only the queued copy loses the pointer; the caller's parameters stay as they were for the
    // move's own cuts.
    EXPECT_EQ(&share, f.parameters.scanShare);
    EXPECT_EQ(nullptr, queue.FrontContext().scanShare);
    EXPECT_EQ(1, queue.FrontContext().stamp.moveIndex);
}

TEST(DelayedCuts, ExecuteAllByElementAndKind)
{
    Fixture f;
    DelayedCutMap map;
    EXPECT_TRUE(ExecuteAllDelayedCuts(map, f.settings, roadtest::RecordingRoads()).IsEmpty());
    EXPECT_FALSE(HasPendingDelayedCuts(map));

    // The shaft is queued first on purpose: its cut must still come last, which shows that the
    // identifier and not the time of queuing decides between elements.
    f.Use(1); // the shaft
    f.Queue(map[f.tool.GetElements()[1].GetElementId()], 0, 1, 9.0f, 5);
    f.Use(0);
    f.Queue(map[f.tool.GetElements()[0].GetElementId()], 0, 1, 9.0f, 4);
    f.Queue(map[f.tool.GetElements()[0].GetElementId()], 1, 2, 9.0f, 6);
    EXPECT_TRUE(HasPendingDelayedCuts(map));
    roadtest::Log().cutFlags = 2u; // buffered only
    // The threshold of 9 plays no part here; this call empties every queue.
    const DelayedCutResults all = ExecuteAllDelayedCuts(map, f.settings, roadtest::RecordingRoads());
    EXPECT_FALSE(HasPendingDelayedCuts(map));
    // Ascending element identifier: the flute (element 0) first, in queue order.
    EXPECT_EQ((std::vector<int>{4, 6, 5}), f.CutMoves());
    // Results are kept per element type, counted from zero: flute, shaft, then an arbor that had
    // no cut. The cut flag 2 appears as 4 in these sums.
    EXPECT_EQ(4u, all.typeFlags[0]);
    EXPECT_EQ(4u, all.typeFlags[1]);
    EXPECT_EQ(0u, all.typeFlags[2]);
    EXPECT_EQ(4u, all.allFlags);
    // The united box reaches to 2, the end of move 6, so it covers the cuts of all elements.
    EXPECT_EQ(2.0f, all.united.changedBox.max.x);
}

TEST(DelayedCuts, FailingCutStaysAtTheFront)
{
    Fixture f;
    DelayedCutQueue queue;
    f.Queue(queue, 0, 1, 0.0f, 1);
    // A cut leaves the queue only after it has succeeded, so an exception loses nothing and the
    // cut can be tried again.
    EXPECT_ANY_THROW(ExecuteDueDelayedCuts(queue, EndingAt(10), f.settings, roadtest::FailingRoads()));
    EXPECT_EQ(1u, queue.GetCount());
}
} // namespace delayed_cuts_test
