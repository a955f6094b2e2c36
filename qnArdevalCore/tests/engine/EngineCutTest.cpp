// The cut operations through the facade: the refusals, the swept-box skip,
// the single and buffered roads, the reports of a buffered run and the nails
// a flat end mill leaves, against a per-nail model of the swept flute.
#include "RecordingTestSupport.h"
#include "engine/EngineCutTestSupport.h"
#include "recording/NcLogTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/recording/qnvNcLogger.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/simulation/qnvParallelMoveSimulator.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace engine_cut_test
{
using namespace enginecuttest;
using Ardeval::qnvMoveReport;
namespace mi = Ardeval::qnvMoveIntersection;

namespace
{
using enginetooltest::ErrorText;

// The default roads with the revolved one replaced.
template <mi::PieceRoad Road> const mi::Roads& RoadsWith()
{
    // Each Road makes its own instance of the template and so its own static table, filled on the
    // first call. The tests store the table's address in Cut().roads, which is why it must outlive
    // this function.
    static const mi::Roads roads = []
    {
        // Starting from a copy of the default table keeps the other roads working, so an injected
        // failure or result comes from the revolved road alone.
        mi::Roads r = mi::DefaultRoads();
        r.revolved = Road;
        return r;
    }();
    return roads;
}

// Per nail the height a flat end mill of the radius leaves after level or
// sloped moves from its tip positions: the lowest tip over the nail along
// each move, densely sampled; the uncut top where no move passes.
std::vector<float> FlatEndEnvelope(const std::vector<std::pair<Point, Point>>& moves, int n, float spacing,
                                   float radius, float top)
{
    // The heights lie row by row, nail (i, j) at j * n + i, the same order as Heights uses, so the
    // two lists can be compared index by index. Starting at the uncut top makes it the result for
    // a nail that no move passes.
    std::vector<float> heights(static_cast<std::size_t>(n * n), top);
    for (const auto& m : moves)
        for (int s = 0; s <= 2000; ++s)
        {
            // Both ends of the move are sampled, as s runs from 0 to 2000 inclusive. A move 32 mm
            // long is thus looked at every 0.016 mm, and a move of zero length is the same point
            // over and over, which does no harm to a minimum.
            const float t = s / 2000.0f;
            const Point c(m.first.x + t * (m.second.x - m.first.x), m.first.y + t * (m.second.y - m.first.y),
                          m.first.z + t * (m.second.z - m.first.z));
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                {
                    const float dx = i * spacing - c.x, dy = j * spacing - c.y;
                    // The end of the mill is flat, so a nail anywhere under the circle, its rim
                    // included, is cut down to the height of the tip. The minimum keeps the
                    // deepest pass, whatever the order of the moves.
                    if (dx * dx + dy * dy <= radius * radius)
                        heights[j * n + i] = std::min(heights[j * n + i], c.z);
                }
        }
    return heights;
}

// Whether the nail is within the oracle's sampling error of the flute's rim
// over one of the moves.
bool NearRim(const std::vector<std::pair<Point, Point>>& moves, float x, float y, float radius)
{
    // Works in plan: it finds the point of the move's path nearest to the nail and compares that
    // distance with the radius. There the sampled model and the real sweep may disagree on whether
    // the nail was touched at all, so the caller leaves such nails out.
    for (const auto& m : moves)
    {
        const float dx = m.second.x - m.first.x, dy = m.second.y - m.first.y;
        const float l2 = dx * dx + dy * dy;
        // A plunge, a retract and a move of zero length have no extent in plan, so l2 is 0. They
        // take t = 0, their one position, instead of dividing by zero.
        float t = l2 > 0 ? ((x - m.first.x) * dx + (y - m.first.y) * dy) / l2 : 0.0f;
        t = std::max(0.0f, std::min(1.0f, t));
        const float ex = m.first.x + t * dx - x, ey = m.first.y + t * dy - y;
        // The band of 0.02 is a little wider than the 0.016 between two samples of the longest
        // move. With a radius of 5, a nail 5.01 from the path is left out and one 5.03 away is
        // still compared.
        if (std::fabs(std::sqrt(ex * ex + ey * ey) - radius) < 0.02f)
            return true;
    }
    return false;
}

std::vector<float> Heights(const Ardeval::qnvFieldWorkpiece& stock, int n)
{
    // The order must stay that of FlatEndEnvelope, with i running fastest, or the comparison would
    // pair different nails.
    std::vector<float> heights;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            heights.push_back(stock.GetNailHeight(i, j));
    return heights;
}

class EngineCut : public CutEngineTest
{
protected:
    // Nails stand on both edges of the stock, hence one more than the number of gaps.
    int NailCount() const { return static_cast<int>(kSize / kSpacing) + 1; }
};

// A road that fails every cutting pass.
mi::Result FailingPiece(const mi::LinearizedToolTraceSegment&, const Ardeval::qnvToolTrace&,
                        const mi::Parameters&)
{
    // The text is what the tests read back through ErrorText, which shows that the error of the
    // road reaches the caller of the engine unchanged.
    throw misc::qnException(0, L"injected road failure");
}

// Fails the cutting passes of move 1 only.
mi::Result FailingSecondMove(const mi::LinearizedToolTraceSegment& piece, const Ardeval::qnvToolTrace& move,
                             const mi::Parameters& p)
{
    // The index is the move's place in the move list, counted from 0. A skipped move takes no
    // place there, so index 1 can be the third cut that was buffered.
    if (p.stamp.moveIndex == 1)
        throw misc::qnException(0, L"injected road failure");
    return mi::DefaultRoads().revolved(piece, move, p);
}

// Fails the cutting passes of move 2 only.
mi::Result FailingThirdMove(const mi::LinearizedToolTraceSegment& piece, const Ardeval::qnvToolTrace& move,
                            const mi::Parameters& p)
{
    if (p.stamp.moveIndex == 2)
        throw misc::qnException(0, L"injected road failure");
    return mi::DefaultRoads().revolved(piece, move, p);
}

// A road under which only the holder's collision pass meets material.
mi::Result HolderCollides(const mi::LinearizedToolTraceSegment&, const Ardeval::qnvToolTrace&,
                          const mi::Parameters& p)
{
    // A pass for another part of the tool, or one that is no collision check, gives back an empty
    // result. No material is removed, and the one thing to report is the holder's collision, type
    // 4 here. The tests must switch the holder's collision check on, or no such pass is asked for.
    mi::Result r;
    if (p.collisionCheck && p.toolElement->GetElementType() == 4)
        r.flags = mi::Result::kIntersected;
    return r;
}

// The first pair passes far over the stock, so the swept box misses it and the move is skipped.
// The second runs with the tip at z = 8, which is 2 below the top.
const Frame kAboveA = At(2, 2, 60), kAboveB = At(18, 18, 60);
const Frame kInA = At(5, 10, 8), kInB = At(15, 10, 8);
} // namespace

TEST_F(EngineCut, RefusalsChangeNothingButTheRecord)
{
    // Each case brings a fresh engine into the state that is to be refused. The setup is a
    // function because it must run inside the loop, right before the cut it belongs to.
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
        const char* message;
    };
    const Case cases[] = {
        {"no stock", [this] { MakeEngine("", false, true); },
         "Cannot simulate Cut without a stock, please call SetMesh() or SetStock*() first!"},
        {"buffered moves wait",
         [this]
         {
             MakeEngine();
             engine->BufferedCut(kInA, kInB);
         },
         "There are buffered moves, that were not simulated yet. Can't simulate the current single move "
         "directly, "
         "call SimulateBufferedMoves() first!"},
        {"no tool", [this] { MakeEngine("", true, false); },
         "Cut-tool-index is not in range of current tools! Could not create new move!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.setUp();
        recordingtest::FlushedRecording log(*engine, "refused_cut");
        // Both sizes are taken after the setup, since the case with waiting moves already has one
        // in the list. What counts is that the refused cut adds nothing to them.
        const std::int32_t moves = MoveCount();
        const std::size_t flags = Cut().skipFlags.size();
        EXPECT_EQ(ErrorText([&] { engine->Cut(kInA, kInB); }), c.message);
        EXPECT_EQ(MoveCount(), moves);
        EXPECT_EQ(Cut().skipFlags.size(), flags);
        EXPECT_EQ(log.Records().size(), 84u) << "recorded before it was refused";
        EXPECT_EQ(log.FirstOpcode(), 44);
        engine->StopRecord();
    }
    // The buffered road refuses only a missing tool; without a stock it appends.
    MakeEngine("", true, false);
    EXPECT_EQ(ErrorText([&] { engine->BufferedCut(kInA, kInB); }),
              "Cut-tool-index is not in range of current tools! Could not create new move!");
    EXPECT_TRUE(Cut().skipFlags.empty());
    // With no stock there is no box to miss, so the move is appended with flag 0, to be simulated,
    // whereas the buffered cut refused above left no flag at all.
    MakeEngine("", false, true);
    engine->BufferedCut(kInA, kInB);
    EXPECT_EQ(MoveCount(), 1);
    EXPECT_EQ(Cut().skipFlags, std::vector<std::uint8_t>{0});
}

TEST_F(EngineCut, BadMoveIndexIsRefused)
{
    MakeEngine();
    engine->BufferedCut(kInA, kInB);
    engine->BufferedCut(kInB, kInA);
    const Ardeval::qnvMoveList& list = List().moveList;
    // Two moves make 0 and 1 the valid indices. The bad ones lie just below, just past the end and
    // far beyond it.
    for (std::int32_t bad : {-1, 2, 1000})
        EXPECT_EQ(ErrorText([&] { list.ConvertToMoveIndex(bad); }),
                  "Ardeval::qnvMoveList::ConvertToMoveIndex: Cannot convert invalid move index!")
            << bad;
    EXPECT_EQ(list.ConvertToMoveIndex(0), 0);
    EXPECT_EQ(list.ConvertToMoveIndex(1), 1);
}

TEST_F(EngineCut, MoveAboveTheStockIsSkippedButMovesTheTool)
{
    for (const bool logOnlyCutting : {false, true})
    {
        SCOPED_TRACE(logOnlyCutting ? "LogOnlyCuttingTools" : "all logged");
        MakeEngine(ncloggertest::NcLogSettings(m_folder.Path(), logOnlyCutting ? "LogOnlyCuttingTools=1\n" : ""));
        // The flags are filled beforehand so that the zero expected below shows that the skipped
        // cut cleared them. Otherwise a collision of an earlier move could be taken for one of
        // this move.
        Cut().lastCollisionFlags = 0xff;
        EXPECT_FALSE(engine->Cut(kAboveA, kAboveB));
        EXPECT_EQ(MoveCount(), 0);
        EXPECT_EQ(NextToSimulate(), 0u);
        EXPECT_EQ(Cut().lastCollisionFlags, 0u);
        EXPECT_EQ(engine->GetStatusValue(), 0);
        EXPECT_EQ(engine->GetCurrentPosition().position, kAboveB.position);
        const std::string log = misc::WideToAnsi(engine->GetNcLogger().GetFileName());
        // A skipped move is written to the NC log by default and left out when the log is limited
        // to cutting tools.
        EXPECT_EQ(ncloggertest::CountMoveComments(ncloggertest::ReadNcLog(log)), logOnlyCutting ? 0 : 1);
        // The skipped move took no number: the next one is move 0.
        engine->Cut(kInA, kInB);
        ASSERT_EQ(MoveCount(), 1);
        EXPECT_EQ(Record(0).sequenceNumber, 0);
    }
}

TEST_F(EngineCut, SweptBoxTouchingTheStockOnAFaceIsSimulated)
{
    MakeEngine();
    // The flat tip lies on the top face: nothing is removed, but the move is simulated.
    EXPECT_FALSE(engine->Cut(At(5, 10, kTop), At(15, 10, kTop)));
    EXPECT_EQ(MoveCount(), 1);
    EXPECT_EQ(NextToSimulate(), 1u);
    // The side face: the box of the whole tool counts, and the holder
    // (radius 20) reaches furthest; at x = 40 its box touches x = 20.
    const float holderRadius = 20.0f;
    // The box runs from x = 20 to 60 and shares just the face at x = 20 with the stock. With 0.01
    // more it begins at 20.01, and the next cut is skipped, so the count stays at 2.
    EXPECT_FALSE(engine->Cut(At(kSize + holderRadius, 2, 5), At(kSize + holderRadius, 18, 5)));
    EXPECT_EQ(MoveCount(), 2);
    // A hair beyond is skipped.
    EXPECT_FALSE(
        engine->Cut(At(kSize + holderRadius + 0.01f, 2, 5), At(kSize + holderRadius + 0.01f, 18, 5)));
    EXPECT_EQ(MoveCount(), 2);
}

TEST_F(EngineCut, BufferedReportsInterleaveSkippedAndSimulatedMovesInBufferOrder)
{
    MakeEngine();
    const std::uint64_t counter = *engine->GetStockChangeCounter();
    engine->SetMoveID(1.5f);
    engine->BufferedCut(kAboveA, kAboveB);
    engine->SetMoveID(2.5f);
    engine->BufferedCut(kInA, kInB);
    engine->SetMoveID(3.5f);
    engine->BufferedCut(kAboveB, kAboveA);
    // A 1 marks a skipped move. Skipped moves wait in a list of their own and the others in the
    // move list, so the flags are the one record of how the two interleave. The run reads them to
    // put the reports back into the order of buffering.
    EXPECT_EQ(Cut().skipFlags, (std::vector<std::uint8_t>{1, 0, 1}));
    ASSERT_EQ(Cut().skippedMoves.size(), 2u);
    EXPECT_EQ(MoveCount(), 1);
    EXPECT_EQ(NextToSimulate(), 0u);

    std::vector<qnvMoveReport> reports;
    engine->SimulateBufferedCuts(reports);
    ASSERT_EQ(reports.size(), 3u);
    const float ids[3] = {1.5f, 2.5f, 3.5f};
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(reports[k].moveId, ids[k]);
        EXPECT_EQ(reports[k].toolId, 0);
        EXPECT_EQ(reports[k].relativeToolIndex, 0);
        EXPECT_EQ(reports[k].collisionFlags, 0);
        EXPECT_FALSE(reports[k].flushRequested);
        EXPECT_EQ(reports[k].materialRemoved, k == 1);
    }
    // Flags and skipped moves belong to one run. If they stayed, the next run would report these
    // moves a second time.
    EXPECT_TRUE(Cut().skipFlags.empty());
    EXPECT_TRUE(Cut().skippedMoves.empty());
    EXPECT_EQ(NextToSimulate(), 1u);
    EXPECT_GT(*engine->GetStockChangeCounter(), counter);
    // The buffer is empty again: a single cut is accepted.
    EXPECT_TRUE(engine->Cut(At(10, 2, 7), At(10, 18, 7)));
}

// A buffered run that removes material counts as one stock change and
// reports one region: the union of its moves' swept boxes, here two end mill
// moves apart from each other in a corner of the stock, and last a move
// beside the stock that only its holder's box reaches: simulated, it changes
// nothing.
TEST_F(EngineCut, BufferedRunThatRemovesReportsTheUnionOfItsMoves)
{
    MakeEngine();
    const float depth = 8.0f;
    const Point a0(4, 5, depth), a1(8, 5, depth), b0(12, 9, depth), b1(12, 13, depth);
    const std::uint64_t counter = *engine->GetStockChangeCounter();
    EXPECT_FALSE(stock->GetModifiedRegion().IsInitialized());
    engine->BufferedCut(At(a0.x, a0.y, a0.z), At(a1.x, a1.y, a1.z));
    engine->BufferedCut(At(b0.x, b0.y, b0.z), At(b1.x, b1.y, b1.z));
    const float holderRadius = 20.0f;
    // The holder's box touches the side face, so the move gets into the list and is simulated. Its
    // box must not enter the union all the same, because it changed nothing.
    engine->BufferedCut(At(kSize + holderRadius, 2, 5), At(kSize + holderRadius, 18, 5));
    ASSERT_EQ(MoveCount(), 3);
    std::vector<qnvMoveReport> reports;
    engine->SimulateBufferedCuts(reports);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[0].materialRemoved);
    EXPECT_TRUE(reports[1].materialRemoved);
    EXPECT_FALSE(reports[2].materialRemoved);
    // The run's own count and the region's report.
    EXPECT_EQ(*engine->GetStockChangeCounter(), counter + 2);
    const cadcam::qn3dBoundingBox<float>& region = stock->GetModifiedRegion();
    ASSERT_TRUE(region.IsInitialized());
    // From the first move's left rim to the second's right, from the first's
    // front rim to the second's back, within a nail; down to the depth cut.
    const float near = kSpacing + 1e-3f;
    // With a radius of 5 the region runs from -1 to 17 in x and from 0 to 18 in y. Had the third
    // move been counted, x would reach well past 20.
    EXPECT_NEAR(region.min.x, a0.x - kRadius, near);
    EXPECT_NEAR(region.max.x, b0.x + kRadius, near);
    EXPECT_NEAR(region.min.y, a0.y - kRadius, near);
    EXPECT_NEAR(region.max.y, b1.y + kRadius, near);
    EXPECT_LE(region.min.z, depth + 1e-3f);
    EXPECT_GE(region.max.z, depth);
}

TEST_F(EngineCut, SkippedBufferedMoveTakesNoNumber)
{
    MakeEngine();
    engine->BufferedCut(kInA, kInB);
    engine->SetMoveID(9.0f);
    engine->BufferedCut(kAboveA, kAboveB);
    engine->BufferedCut(kInB, kInA);
    // The flags hold one entry for each buffered cut, while the move list below holds two moves
    // numbered 0 and 1 without a gap. An index into the reports is therefore not an index into the
    // move list: report 2 belongs to move 1.
    EXPECT_EQ(Cut().skipFlags, (std::vector<std::uint8_t>{0, 1, 0}));
    ASSERT_EQ(Cut().skippedMoves.size(), 1u);
    EXPECT_EQ(Cut().skippedMoves[0].moveId, 9.0f);
    ASSERT_EQ(MoveCount(), 2);
    EXPECT_EQ(Record(0).sequenceNumber, 0);
    EXPECT_EQ(Record(1).sequenceNumber, 1);
    std::vector<qnvMoveReport> reports;
    engine->SimulateBufferedCuts(reports);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[0].materialRemoved);
    EXPECT_FALSE(reports[1].materialRemoved);
    EXPECT_EQ(reports[1].moveId, 9.0f);
}

TEST_F(EngineCut, EmptyBufferRunReportsNothingAndLeavesTheCounter)
{
    MakeEngine();
    const std::uint64_t counter = *engine->GetStockChangeCounter();
    // The list is handed in with four entries to show that a run with nothing to do still empties
    // it.
    std::vector<qnvMoveReport> reports(4);
    engine->SimulateBufferedCuts(reports);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(*engine->GetStockChangeCounter(), counter);
}

TEST_F(EngineCut, DisabledSimulationMarksMovesSimulatedWithoutCutting)
{
    MakeEngine("DisableMoveSimulation=1\n");
    engine->BufferedCut(kAboveA, kAboveB);
    engine->BufferedCut(kInA, kInB);
    engine->BufferedCut(kAboveB, kAboveA);
    std::vector<qnvMoveReport> reports;
    engine->SimulateBufferedCuts(reports);
    // Only the skipped moves before the first inside one are covered.
    EXPECT_EQ(reports.size(), 1u);
    // The inside move counts as simulated although nothing was cut, so it no longer waits. The
    // nail checked next still has its full height.
    EXPECT_EQ(NextToSimulate(), 1u);
    EXPECT_EQ(stock->GetNailHeight(40, 40), kTop);
    // A single cut is appended and stays unsimulated: the next one is refused.
    EXPECT_FALSE(engine->Cut(kInA, kInB));
    EXPECT_EQ(MoveCount(), 2);
    EXPECT_EQ(NextToSimulate(), 1u);
    EXPECT_EQ(ErrorText([&] { engine->Cut(kInA, kInB); }),
              "There are buffered moves, that were not simulated yet. Can't simulate the current single move "
              "directly, call SimulateBufferedMoves() first!");
}

TEST_F(EngineCut, FailedSingleCutDoesNotBlockTheNextOne)
{
    MakeEngine();
    Cut().roads = &RoadsWith<&FailingPiece>();
    // The move was appended before the road failed, and it stays in the list. It counts as
    // simulated, with no flags set, because a move left waiting would make every later single cut
    // be refused.
    EXPECT_EQ(ErrorText([&] { engine->Cut(kInA, kInB); }), "injected road failure");
    ASSERT_EQ(MoveCount(), 1);
    EXPECT_EQ(NextToSimulate(), 1u);
    EXPECT_EQ(List().moveList.GetMoveUnsafe(0).GetFlags(), 0u);
    // Without a table of its own the engine uses the default roads again.
    Cut().roads = nullptr;
    EXPECT_TRUE(engine->Cut(At(10, 2, 7), At(10, 18, 7)));
    EXPECT_EQ(MoveCount(), 2);
    EXPECT_EQ(NextToSimulate(), 2u);
}

TEST_F(EngineCut, FailedBufferedRunKeepsTheRemainingMovesPending)
{
    // The parallel run is switched off, so the moves are cut one after the other and the failure
    // comes at the first of them.
    MakeEngine("UseParallelSolidIntersection=0\n");
    engine->BufferedCut(kInA, kInB);
    engine->BufferedCut(kInB, kInA);
    Cut().roads = &RoadsWith<&FailingPiece>();
    std::vector<qnvMoveReport> reports;
    EXPECT_EQ(ErrorText([&] { engine->SimulateBufferedCuts(reports); }), "injected road failure");
    // Unlike a failed single cut, a failed run does not step over the move it failed at. Both
    // moves still wait, which is why a single cut is refused, and a second run with working roads
    // finishes them.
    EXPECT_EQ(NextToSimulate(), 0u);
    EXPECT_EQ(ErrorText([&] { engine->Cut(kInA, kInB); }),
              "There are buffered moves, that were not simulated yet. Can't simulate the current single move "
              "directly, call SimulateBufferedMoves() first!");
    Cut().roads = nullptr;
    engine->SimulateBufferedCuts(reports);
    EXPECT_EQ(NextToSimulate(), 2u);
}

TEST_F(EngineCut, FlatEndMillLeavesTheSweptEnvelopeOnBothRoads)
{
    // The moves cover the cases in which the sweep is made differently. They also overlap, so a
    // nail may be cut by several of them and must end at the lowest.
    const std::vector<std::pair<Point, Point>> moves = {
        {Point(-6, 4, 8), Point(26, 4, 8)},      // level across the stock
        {Point(10, -6, 9), Point(10, 26, 6.5f)}, // sloped
        {Point(15, 15, 12), Point(15, 15, 5)},   // plunge
        {Point(15, 15, 5), Point(15, 15, 12)},   // retract
        {Point(3, 16, 7), Point(3, 16, 7)},      // zero length
        {Point(5, 12, 7.5f), Point(12, 16, 7.5f)}};
    const int n = NailCount();
    const std::vector<float> expected = FlatEndEnvelope(moves, n, kSpacing, kRadius, kTop);
    std::vector<std::vector<float>> results;
    // The parallel run, on eight interleavings of the nails, gives the same stock bit for bit.
    for (const char* road : {"single", "buffered", "buffered parallel"})
    {
        SCOPED_TRACE(road);
        // A thread count of 8 is asked for on the single road too, and yet no parallel simulator
        // may appear there: just a buffered run makes one.
        const bool single = std::string(road) == "single";
        MakeEngine(std::string(road) == "buffered" ? "UseParallelSolidIntersection=0\n"
                                                   : "ParallelSolidThreadCount=8\n");
        for (const auto& m : moves)
        {
            const Frame a = At(m.first.x, m.first.y, m.first.z), b = At(m.second.x, m.second.y, m.second.z);
            if (single)
                engine->Cut(a, b);
            else
                engine->BufferedCut(a, b);
        }
        if (!single)
        {
            std::vector<qnvMoveReport> reports;
            engine->SimulateBufferedCuts(reports);
            EXPECT_EQ(reports.size(), moves.size());
        }
        if (std::string(road) == "buffered parallel")
        {
            ASSERT_TRUE(Cut().parallelSimulator);
            EXPECT_EQ(Cut().parallelSimulator->GetThreadCount(), 8);
            EXPECT_GT(Cut().parallelSimulator->regionCount, 0);
        }
        else
            EXPECT_FALSE(Cut().parallelSimulator);
        // The end of the simulation comes before the heights are read, so that work the engine may
        // still hold back is in the stock.
        engine->OnSimulationEnded();
        const std::vector<float> got = Heights(*stock, n);
        int lowered = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                const float h = got[j * n + i];
                if (h < kTop)
                    ++lowered;
                // Nails at the rim are counted as lowered but not compared, as the model cannot
                // decide them.
                if (NearRim(moves, i * kSpacing, j * kSpacing, kRadius))
                    continue;
                // The tolerance covers the sampling in height. The sloped move drops 2.5 over 2000
                // steps, which is 0.00125 a step, and a nail may be left by the flute between two
                // samples.
                ASSERT_NEAR(h, expected[j * n + i], 2e-3) << "nail " << i << ", " << j;
            }
        // This guards the comparison itself: if hardly anything were cut, stock and model would
        // agree without having shown much.
        EXPECT_GT(lowered, n * n / 4);
        results.push_back(got);
    }
    // The roads are compared with each other exactly, and over every nail, the rim included.
    // Equality of the first with the second and the second with the third covers all three.
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[1], results[2]);
}

// A long buffered run by 1, 4 and 8 divisions, where the divisions that
// merge the blocks of results also make their reports, totals and 3-axis
// marks, against what the run's own results give one by one: each report's
// flags and record, the change count, every sub-volume mark (the ranges of
// the results' milling boxes) and the volume tiles' changed box (their union
// in move order), to the bit.
TEST_F(EngineCut, ALongParallelRunReportsAndMarksAsItsResultsOneByOne)
{
    for (const char* settings :
         // Which blocks the divisions merge ahead depends on their speeds: the parallel runs are repeated.
         {"UseParallelSolidIntersection=0\n", "ParallelSolidThreadCount=4\n", "ParallelSolidThreadCount=8\n",
          "ParallelSolidThreadCount=4\n", "ParallelSolidThreadCount=8\n", "ParallelSolidThreadCount=8\n"})
    {
        SCOPED_TRACE(settings);
        // Sub-volumes of 14 mm: the last move of every 64 plunges alone,
        // far from the others, so that its marks are nobody else's.
        MakeEngine(settings, false);
        PlaceStock(1, 200.0f, kTop, 1.0f);
        // Four moves make one round: along x from -2 to 22, a step in y, back to -2, and another
        // step. Move 0 lies at y = 0 and z = 9.5, move 1 steps to y = 0.05 and z = 9.49, and move
        // 2 starts there.
        for (std::int64_t k = 0; k < 420; ++k)
        {
            // Passes along x, each a little deeper, with their step-overs in y.
            const float y = 0.05f * float(k / 2), z = 9.5f - 0.01f * float(k / 2);
            const std::int64_t j = k / 64;
            // The plunges are moves 63, 127, 191, 255, 319 and 383. For j = 0 to 3 they stand at y
            // = 60 with x = 60, 90, 120 and 150, and for j = 4 and 5 at y = 90 with x = 60 and 90.
            if (k % 64 == 63)
                engine->BufferedCut(At(60.0f + 30.0f * float(j % 4), 60.0f + 30.0f * float(j / 4), 9.0f),
                                    At(60.0f + 30.0f * float(j % 4), 60.0f + 30.0f * float(j / 4), 8.0f));
            else if (k % 2 == 0)
                engine->BufferedCut(At(k % 4 == 0 ? -2.0f : 22.0f, y, z),
                                    At(k % 4 == 0 ? 22.0f : -2.0f, y, z));
            else
                engine->BufferedCut(At(k % 4 == 1 ? 22.0f : -2.0f, y, z),
                                    At(k % 4 == 1 ? 22.0f : -2.0f, y + 0.05f, z - 0.01f));
        }
        // The marks left by placing the stock are cleared, so that a mark found later was made by
        // the run.
        for (Ardeval::qnvStockSubVolume& s : *stock->GetSubVolumes())
        {
            s.changed = false;
            s.fastRenderOnly = true;
        }
        // The tiles' box is not cleared by the test, so the expected one starts from its present
        // value and grows. The other box starts empty, because the stock's modified region does
        // too, as the next assertion makes sure.
        cadcam::qn3dBoundingBox<float> tiles = stock->GetVolumeGrid().GetChangedBox(), swept;
        ASSERT_FALSE(stock->GetModifiedRegion().IsInitialized());
        const std::uint64_t before = *engine->GetStockChangeCounter();
        std::vector<qnvMoveReport> reports;
        engine->SimulateBufferedCuts(reports);
        const std::vector<Ardeval::qnvMoveSimulation::MoveResult>& results = Cut().results;
        ASSERT_EQ(reports.size(), 420u);
        ASSERT_EQ(results.size(), 420u);
        std::vector<bool> changed(stock->GetSubVolumes()->size(), false);
        const std::int32_t countX = stock->GetSubVolumeCountX();
        bool removed = false;
        std::size_t removing = 0;
        for (std::size_t k = 0; k < results.size(); ++k)
        {
            const std::uint32_t flags = results[k].flags;
            // Either of the bits 1 and 4 makes the run count as a change of the stock, while bit 1
            // alone makes a report say that material was removed.
            removed |= (flags & 5u) != 0;
            removing += (flags & 1u) != 0 ? 1 : 0;
            ASSERT_EQ(reports[k].materialRemoved, (flags & 1u) != 0) << k;
            ASSERT_EQ(reports[k].flushRequested, (flags & 256u) != 0) << k;
            // Without bit 2 or 8 the report must name no collision. With one of them nothing is
            // asserted, because what is reported then also depends on the tool's settings.
            if ((flags & 10u) == 0)
            {
                ASSERT_EQ(reports[k].collisionFlags, 0) << k;
            }
            // Here the report's index may be used for the move list directly, since none of the
            // 420 moves was skipped.
            ASSERT_EQ(reports[k].moveId, Record(std::int32_t(k)).moveId) << k;
            ASSERT_EQ(reports[k].relativeToolIndex, Record(std::int32_t(k)).toolIdx) << k;
            ASSERT_EQ(reports[k].toolId, reports[0].toolId) << k;
            // A move that changed nothing has no box. It must be left out before it could reach
            // the unions or the search for sub-volumes.
            const cadcam::qn3dBoundingBox<float>& box = results[k].changedBox;
            if (!box.IsInitialized())
                continue;
            tiles += box;
            swept += box;
            // The range has x first and y second, with ends that are not included. Sub-volumes lie
            // row by row, so number s in row t is found at s + t * countX.
            const auto range = stock->GetSubVolumeRange(box);
            for (std::int32_t t = range.second.begin; t < range.second.end; ++t)
                for (std::int32_t s = range.first.begin; s < range.first.end; ++s)
                    changed[std::size_t(s) + std::size_t(t) * std::size_t(countX)] = true;
        }
        EXPECT_GT(removing, 100u);
        // The run counts once, and its modified region once (as a removing run does).
        EXPECT_EQ(*engine->GetStockChangeCounter() - before, removed ? 2u : 0u);
        // The boxes are compared by their bits, so the divisions may not gather them in another
        // way that rounds differently.
        EXPECT_EQ(BoxBits(stock->GetVolumeGrid().GetChangedBox()), BoxBits(tiles));
        // The run's total: its milling boxes' union.
        EXPECT_EQ(BoxBits(stock->GetModifiedRegion()), BoxBits(swept));
        std::size_t marked = 0;
        const std::vector<Ardeval::qnvStockSubVolume>& list = *stock->GetSubVolumes();
        for (std::size_t k = 0; k < list.size(); ++k)
        {
            // The two marks move together: a sub-volume the run reached is changed and loses
            // fastRenderOnly, and any other keeps both as the test set them.
            ASSERT_EQ(list[k].changed, changed[k]) << "sub-volume " << k;
            ASSERT_EQ(list[k].fastRenderOnly, !changed[k]) << "sub-volume " << k;
            marked += changed[k] ? 1 : 0;
        }
        // Some sub-volumes must be marked and some not, or the comparison above would hold for a
        // run that marks none or all of them.
        EXPECT_GT(marked, 0u);
        EXPECT_LT(marked, list.size());
        engine->OnSimulationEnded();
    }
}

TEST_F(EngineCut, SimulationEndPrintsTheTimerOnceAndClearsTheStatistics)
{
    MakeEngine("ShowDebugMessages=1\n");
    settingstest::DebugCapture capture;
    engine->Cut(kInA, kInB);
    // This cut passes over the stock and is skipped, yet it counts as one buffered cut below: the
    // statistics count calls, not moves simulated.
    engine->BufferedCut(kAboveA, kAboveB);
    std::vector<qnvMoveReport> reports;
    engine->SimulateBufferedCuts(reports);
    engine->OnSimulationEnded();
    const std::string first = capture.Text();
    EXPECT_NE(first.find("Velmor-simulation ended after "), std::string::npos) << first;
    EXPECT_NE(first.find("CutMethodStats, cut: 1, bufferedCut: 1, simulateBufferedCuts: 1"),
              std::string::npos)
        << first;
    // The second end follows at once. It must print neither the timer nor the old counts, which
    // shows that the first one cleared them.
    capture.Clear();
    engine->OnSimulationEnded();
    const std::string second = capture.Text();
    EXPECT_EQ(second.find("Velmor-simulation ended after "), std::string::npos) << second;
    EXPECT_EQ(second.find("cut: 1"), std::string::npos) << second;
}

TEST_F(EngineCut, HolderCollisionReachesTheReportUnlessARapidMoveSuppressesIt)
{
    struct Case
    {
        bool rapid;
        bool suppressed;
        bool disableColResult;
        std::int32_t reported;
    };
    // The collision is held back in two cases: when a rapid move meets a holder whose report is
    // suppressed for rapid moves, and when DisableColResult is set. Suppression without rapid mode
    // changes nothing, and neither does rapid mode alone.
    const Case cases[] = {{false, false, false, 8},
                          {false, true, false, 8},
                          {true, false, false, 8},
                          {true, true, false, 0},
                          {false, false, true, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rapid " << c.rapid << ", suppressed " << c.suppressed
                                        << ", DisableColResult " << c.disableColResult);
        MakeEngine(c.disableColResult ? "DisableColResult=1\n" : "");
        ArdevalUtil::qnvToolBehavior behavior;
        // The behaviour is read first and written back with the holder's fields changed, so the
        // settings of the other tool parts stay as they are.
        engine->GetToolbehavior(behavior, true);
        behavior.Holder.IsCollisionChecked = true;
        behavior.Holder.RapidCollisionReportSuppressed = c.suppressed;
        engine->SetToolbehavior(behavior, true);
        engine->SetRapidMode(c.rapid);
        Cut().roads = &RoadsWith<&HolderCollides>();
        engine->BufferedCut(kInA, kInB);
        std::vector<qnvMoveReport> reports;
        engine->SimulateBufferedCuts(reports);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].collisionFlags, c.reported);
        // The move keeps the collision whatever the report says.
        EXPECT_EQ(List().moveList.GetMoveUnsafe(0).GetFlags() & 2u, 2u);
        // The single road keeps the report's flags as the last collision flags.
        if (!c.disableColResult)
        {
            // The buffered run has emptied the buffer, so a single cut is accepted. It starts
            // where the last move ended and meets the same injected road.
            engine->Cut(kInB, kInA);
            EXPECT_EQ(engine->GetStatusValue(), c.reported);
        }
    }
}

TEST_F(EngineCut, DebugLinesOfACutAndOfItsReport)
{
    MakeEngine("ShowDebugMessages=1\nCutLog=1\nDebugVerificationResults=1\n");
    ArdevalUtil::qnvToolBehavior behavior;
    engine->GetToolbehavior(behavior, true);
    behavior.Holder.IsCollisionChecked = true;
    engine->SetToolbehavior(behavior, true);
    Cut().roads = &RoadsWith<&HolderCollides>();
    settingstest::DebugCapture capture;
    engine->SetMoveID(4.0f);
    // The first cut has no move before it and is printed as unconnected. The second starts at (18,
    // 18, 60), where the first ended, and the line break right after its position in the expected
    // text shows that the remark is missing there.
    engine->Cut(kAboveA, kAboveB);
    engine->Cut(kAboveB, At(18, 18, 70));
    const std::string text = capture.Text();
    for (const char* line : {"MoveNo/ID: 0/4", "   ToolNo: 0/0", " startPos: [2,2,60], (unconnected)",
                             "   endPos: [18,18,60]", "  tipDiff: [16,16,0]", " startOri: [0,0,1] / Roll 0\n",
                             " excluded: yes", " startPos: [18,18,60]\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    capture.Clear();
    // Both moves before this one were skipped and took no number, so this move is number 0. Its id
    // is still the 4 set before the first cut, as an id holds until another is set.
    engine->Cut(kInA, kInB);
    EXPECT_NE(capture.Text().find(" excluded: no"), std::string::npos) << capture.Text();
    EXPECT_NE(
        capture.Text().find("tool(number=0, id=0, relIdx=0), move(number=0, id=4): collisions:  holder"),
        std::string::npos)
        << capture.Text();
}

TEST_F(EngineCut, ThreadCutsBuildTheirOwnTraces)
{
    struct Case
    {
        bool helix;
        bool forceHelix;
        bool circleApproximation;
    };
    // The trace approximates by circles just when neither the call nor the setting asks for a
    // helix. Each of the two is enough to turn that off.
    for (const Case& c : {Case{false, false, true}, Case{false, true, false}, Case{true, false, false}})
    {
        SCOPED_TRACE(testing::Message() << "helix " << c.helix << ", ForceHelixThreads " << c.forceHelix);
        MakeEngine(std::string("ShowDebugMessages=1\nCutLog=1\n") +
                       (c.forceHelix ? "ForceHelixThreads=1\n" : ""),
                   false);
        engine->SetTurningRotaryAxis(1);
        settingstest::DebugCapture capture;
        engine->BufferedThreadCut(At(0, 0, 0), At(0, 10, 0), 1.5f, 0.25f, c.helix);
        for (const std::string& line :
             {std::string("   circleApprox: ") + (c.circleApproximation ? "1" : "0"),
              std::string("          pitch: 1.5"), std::string("         offset: 0.25")})
            EXPECT_NE(capture.Text().find(line), std::string::npos) << line << "\n" << capture.Text();
        // The form without pitch and offset makes a trace of another type, as the cast to the
        // grinding trace below shows. Both types take the turning axis from the engine, which is
        // why the axis is set before the cuts.
        engine->BufferedThreadCut(At(0, 0, 0), At(0, 10, 0));
        ASSERT_EQ(MoveCount(), 2);
        const auto* thread =
            dynamic_cast<const Ardeval::qnvThreadToolTrace*>(List().moveList.GetMoveUnsafe(0).GetTrace());
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(thread->IsNotAHelix(), c.circleApproximation);
        EXPECT_EQ(thread->GetPitch(), 1.5f);
        EXPECT_EQ(thread->GetOffset(), 0.25f);
        EXPECT_EQ(thread->GetTurningAxis(), 1);
        const auto* grinding = dynamic_cast<const Ardeval::qnvGrindingThreadToolTrace*>(
            List().moveList.GetMoveUnsafe(1).GetTrace());
        ASSERT_NE(grinding, nullptr);
        EXPECT_EQ(grinding->GetTurningRotaryAxis(), 1);
    }
}

TEST_F(EngineCut, WithoutCutHistoryTheSimulatedMovesAreDropped)
{
    MakeEngine("NoCutHistory=1\n");
    EXPECT_TRUE(engine->Cut(kInA, kInB));
    // The move is dropped as soon as it is simulated and the count of simulated moves goes back
    // with it. The next buffered move therefore becomes record 0 with number 0 again. A move that
    // still waits has to stay until its run is over.
    EXPECT_EQ(MoveCount(), 0);
    EXPECT_EQ(NextToSimulate(), 0u);
    engine->BufferedCut(At(10, 2, 7), At(10, 18, 7));
    ASSERT_EQ(MoveCount(), 1);
    EXPECT_EQ(Record(0).sequenceNumber, 0);
    std::vector<qnvMoveReport> reports;
    engine->SimulateBufferedCuts(reports);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].materialRemoved);
    EXPECT_EQ(MoveCount(), 0);
}

TEST_F(EngineCut, EachOperationCountsItself)
{
    // The engine has no stock, which the buffered operations accept and the single ones refuse.
    // The refused calls are counted all the same, so circularCut and circularSweepCut both show 1
    // at the end, while the two buffered sweeps give 2.
    MakeEngine("ShowDebugMessages=1\n", false);
    const Point c(0, 0, 0), n(0, 0, 1);
    engine->BufferedCircularCut(At(5, 0, 0), At(0, 5, 0), c, n);
    engine->BufferedCircularSweepCut(At(5, 0, 0), 90.0f, c, n, 0.0f, 0.0f);
    engine->BufferedCircularSweepCut(At(5, 0, 0), 45.0f, c, n, 1.0f, 0.0f);
    engine->BufferedThreadCut(At(0, 0, 0), At(0, 0, 5));
    EXPECT_EQ(MoveCount(), 4);
    for (const char* failing : {"circular", "sweep"})
        EXPECT_EQ(ErrorText(
                      [&]
                      {
                          if (std::string(failing) == "circular")
                              engine->CircularCut(At(5, 0, 0), At(0, 5, 0), c, n);
                          else
                              engine->CircularSweepCut(At(5, 0, 0), 90.0f, c, n, 0.0f, 0.0f);
                      }),
                  "Cannot simulate Cut without a stock, please call SetMesh() or SetStock*() first!");
    settingstest::DebugCapture capture;
    engine->OnSimulationEnded();
    EXPECT_NE(
        capture.Text().find("CutMethodStats, circularCut: 1, bufferedCircularCut: 1, circularSweepCut: 1, "
                            "bufferedCircularSweepCut: 2"),
        std::string::npos)
        << capture.Text();
}

TEST_F(EngineCut, RunAfterAFailedBufferedRunReportsTheRestInOrder)
{
    MakeEngine("UseParallelSolidIntersection=0\n");
    engine->SetMoveID(1.0f);
    engine->BufferedCut(kInA, kInB);
    engine->SetMoveID(2.0f);
    engine->BufferedCut(kAboveA, kAboveB);
    engine->SetMoveID(3.0f);
    engine->BufferedCut(At(10, 2, 7), At(10, 18, 7));
    // The cut with id 2 is skipped, so the cut with id 3 is move 1 in the list and is the one that
    // fails.
    Cut().roads = &RoadsWith<&FailingSecondMove>();
    std::vector<qnvMoveReport> reports;
    EXPECT_EQ(ErrorText([&] { engine->SimulateBufferedCuts(reports); }), "injected road failure");
    EXPECT_EQ(NextToSimulate(), 1u);
    EXPECT_NE(List().moveList.GetMoveUnsafe(0).GetFlags(), 0u);
    Cut().roads = nullptr;
    engine->SimulateBufferedCuts(reports);
    // The second run goes on where the first stopped and reports the skipped cut and the failed
    // one. The cut with id 1 was done in the failed run and is not reported again. If its flag had
    // stayed, the reports would be off by one.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].moveId, 2.0f);
    EXPECT_FALSE(reports[0].materialRemoved);
    EXPECT_EQ(reports[1].moveId, 3.0f);
    EXPECT_TRUE(reports[1].materialRemoved);
    EXPECT_TRUE(Cut().skipFlags.empty());
}

// A buffered run that fails at its third move still completes the cutting
// results of the moves before it (and of the failing one) with their numbers.
TEST_F(EngineCut, AFailedBufferedRunCompletesTheCuttingResultsMadeBeforeIt)
{
    MakeEngine("UseParallelSolidIntersection=0\n", false);
    PlaceStock(3);
    ArdevalUtil::qnFieldCoordinateScaling scalings[3];
    // The engine is given the addresses of these three lists and fills them during the run, so
    // they must live until it is over. The results are read from them after the error.
    std::vector<Ardeval::qnvCuttingResult> z, y, x;
    engine->SetCuttingResultCallback_And_GetTransformationInfo(scalings, 0x01010101, &z, &y, &x);
    const float across[3] = {4.0f, 10.0f, 16.0f};
    for (int k = 0; k < 3; ++k)
    {
        engine->SetMoveID(1.5f + float(k));
        engine->BufferedCut(At(2, across[k], 8), At(18, across[k], 8));
    }
    Cut().roads = &RoadsWith<&FailingThirdMove>();
    std::vector<qnvMoveReport> reports;
    EXPECT_EQ(ErrorText([&] { engine->SimulateBufferedCuts(reports); }), "injected road failure");
    Cut().roads = nullptr;
    EXPECT_EQ(NextToSimulate(), 2u);
    std::set<std::int32_t> moves;
    // The number must have been filled in and must belong to the move that made the cut. That is
    // checked through the marker, which carries the move's id: 1.5 for move 0, 2.5 for move 1 and
    // 3.5 for move 2.
    for (const std::vector<Ardeval::qnvCuttingResult>* results : {&z, &y, &x})
        for (const Ardeval::qnvCuttingResult& r : *results)
        {
            ASSERT_GE(r.moveNumber, 0);
            ASSERT_LT(r.moveNumber, 3);
            EXPECT_EQ(Record(r.moveNumber).moveId, r.marker) << r.moveNumber;
            moves.insert(r.moveNumber);
        }
    // Results of moves 0 and 1 are required. Results of the failing move 2 may be there or not.
    EXPECT_EQ(1u, moves.count(0));
    EXPECT_EQ(1u, moves.count(1));
}

TEST_F(EngineCut, NewStockEmptiesTheBuffer)
{
    MakeEngine();
    engine->BufferedCut(kAboveA, kAboveB);
    engine->BufferedCut(kInA, kInB);
    // Placing a stock drops the waiting moves of both kinds. They were sorted into skipped and
    // kept by the box of the old stock, which says nothing about the new one. The single cut at
    // the end is accepted because nothing waits any more.
    PlaceStock();
    EXPECT_TRUE(Cut().skipFlags.empty());
    EXPECT_TRUE(Cut().skippedMoves.empty());
    std::vector<qnvMoveReport> reports;
    engine->SimulateBufferedCuts(reports);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(engine->Cut(kInA, kInB));
}

TEST_F(EngineCut, ACallbackThatForbidsParallelMovesKeepsTheRunSerial)
{
    struct CountingCallback : Ardeval::qnvNailCallbackDoNothing
    {
        void OnNail(std::int32_t, std::int32_t, float, float, const Ardeval::qnvVertexData*,
                    const Ardeval::qnvVertexData*, std::int32_t, float, float, const Ardeval::qnvVertexData*,
                    const Ardeval::qnvVertexData*, std::int32_t) override
        {
            ++nails;
        }
        // The counter is atomic because OnNail may be called from several threads when parallel
        // moves are allowed.
        std::atomic<int> nails{0};
    };
    for (const bool allows : {true, false})
    {
        SCOPED_TRACE(allows);
        MakeEngine("ParallelSolidThreadCount=4\n");
        CountingCallback callback;
        callback.allowsParallelMoves = allows;
        Cut().experimentalNailCallback = &callback;
        engine->BufferedCut(kInA, kInB);
        engine->BufferedCut(At(10, 2, 7), At(10, 18, 7));
        std::vector<qnvMoveReport> reports;
        engine->SimulateBufferedCuts(reports);
        EXPECT_EQ(static_cast<bool>(Cut().parallelSimulator), allows);
        EXPECT_GT(callback.nails.load(), 0);
        // The engine holds a plain pointer to the callback, which is a local of this loop. It is
        // destroyed first so that it cannot outlive what it points to.
        engine.reset();
    }
}

// The parallel simulator outlives runs and stocks (its memory serves the
// next run); only another wanted thread count replaces it.
TEST_F(EngineCut, EndOfARunFlushesTheStockAndKeepsTheParallelSimulator)
{
    struct Case
    {
        const char* name;
        const char* settings;
        bool withStock;
        std::uint64_t counterStep;
    };
    // Stopping raises the counter by one when there is a stock. It does not while DrawTracePolygon
    // is set, nor without a stock.
    const Case cases[] = {{"stock", "", true, 1},
                          {"DrawTracePolygon", "DrawTracePolygon=1\n", true, 0},
                          {"no stock", "", false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeEngine(std::string(c.settings) + "ParallelSolidThreadCount=2\n", c.withStock);
        if (c.withStock)
        {
            engine->BufferedCut(kInA, kInB);
            engine->BufferedCut(kInB, kInA);
            std::vector<qnvMoveReport> reports;
            engine->SimulateBufferedCuts(reports);
            ASSERT_TRUE(Cut().parallelSimulator);
        }
        // Kept to compare the object itself and not its contents. Without a stock no run takes
        // place, so this is null and has to stay null.
        const Ardeval::qnvParallelMoveSimulator* simulator = Cut().parallelSimulator.get();
        const std::uint64_t counter = *engine->GetStockChangeCounter();
        engine->OnSimulationStopped();
        EXPECT_EQ(*engine->GetStockChangeCounter(), counter + c.counterStep);
        EXPECT_EQ(Cut().parallelSimulator.get(), simulator);
        if (c.withStock)
        {
            // A new stock and a second run: the same simulator; its results
            // are the first run's.
            PlaceStock();
            engine->BufferedCut(kInA, kInB);
            engine->BufferedCut(kInB, kInA);
            std::vector<qnvMoveReport> reports;
            engine->SimulateBufferedCuts(reports);
            EXPECT_EQ(reports.size(), 2u);
            EXPECT_EQ(Cut().parallelSimulator.get(), simulator);
            engine->OnSimulationEnded();
            const std::int32_t wanted =
                Ardeval::qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value;
            // The setting is changed in place while the engine lives, as the thread count is
            // looked up again at the next run. The old value is put back right after, because the
            // settings object is shared.
            Ardeval::qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 3;
            engine->BufferedCut(kInA, kInB);
            engine->BufferedCut(kInB, kInA);
            std::vector<qnvMoveReport> more;
            engine->SimulateBufferedCuts(more);
            Ardeval::qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = wanted;
            ASSERT_TRUE(Cut().parallelSimulator);
            EXPECT_EQ(Cut().parallelSimulator->GetThreadCount(), 3);
            engine->OnSimulationEnded();
        }
        recordingtest::FlushedRecording log(*engine, "stopped");
        engine->OnSimulationStopped();
        EXPECT_EQ(123, log.FirstOpcode());
        // The call has no arguments, so its record is the four-byte number and nothing else. In
        // the replay it comes second, after the line that opens a recording.
        EXPECT_EQ(4u, log.Records().size());
        engine->StopRecord();
        const std::vector<std::string> traces = recordingtest::ReplayTraces(log.Path());
        ASSERT_EQ(2u, traces.size());
        EXPECT_EQ("2: OnSimulationStopped()", traces[1]);
    }
}

// How a run's moves are split into runs, and what comes between them.
enum class Split
{
    OneRun,
    TwoRunsNoEnd,
    TwoRunsEnded,
    TwoRunsStopped,
    RunThenSingleCuts,
    RunEndedThenSingleCuts,
};

TEST_F(EngineCut, RunsSplitAnyWayLeaveTheNailsOfOneRun)
{
    // A zig-zag whose halves meet at a retract (the second starts elsewhere)
    // or end to end (the second goes on from the first's end, a chain the
    // divisions keep pending across the runs).
    std::vector<std::pair<Frame, Frame>> first, joined, apart;
    // Six passes along x with five step-overs between them make 11 moves. Even passes go from x =
    // 3 to 17 and odd ones back, so the last pass ends at (3, 13, 8.25), which is where the joined
    // half begins.
    for (int k = 0; k < 6; ++k)
    {
        const float y = 3.0f + 2.0f * static_cast<float>(k), z = 8.5f - 0.25f * static_cast<float>(k & 1);
        const float a = (k & 1) ? 17.0f : 3.0f, b = (k & 1) ? 3.0f : 17.0f;
        first.emplace_back(At(a, y, z), At(b, y, z));
        if (k < 5)
            first.emplace_back(At(b, y, z), At(b, y + 2.0f, z));
    }
    const Frame end = first.back().second;
    const float level = end.position.z;
    joined.emplace_back(end, At(end.position.x, 19, level));
    joined.emplace_back(At(end.position.x, 19, level), At(10, 19, level));
    joined.emplace_back(At(10, 19, level), At(10, 2, 7.5f));
    joined.emplace_back(At(10, 2, 7.5f), At(16, 9, 8.0f));
    apart.emplace_back(At(14, 18, 7.75f), At(14, 2, 7.75f));
    apart.emplace_back(At(14, 2, 7.75f), At(4, 12, 8.0f));
    const auto run = [&](const std::vector<std::pair<Frame, Frame>>& moves)
    {
        for (const auto& m : moves)
            engine->BufferedCut(m.first, m.second);
        std::vector<qnvMoveReport> reports;
        engine->SimulateBufferedCuts(reports);
        EXPECT_EQ(reports.size(), moves.size());
    };
    const auto nails =
        [&](const std::vector<std::pair<Frame, Frame>>& second, Split split, int threads, bool ball)
    {
        // Each call starts with a new engine and stock, so the results do not influence each
        // other. The elements are returned as a copy, since the next call replaces the stock they
        // came from.
        MakeEngine("ParallelSolidThreadCount=" + std::to_string(threads) + "\n");
        if (ball)
            engine->SetTool(
                enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(kRadius, 30.0))),
                1);
        std::vector<std::pair<Frame, Frame>> all = first;
        all.insert(all.end(), second.begin(), second.end());
        switch (split)
        {
        case Split::OneRun:
            run(all);
            break;
        case Split::TwoRunsNoEnd:
        case Split::TwoRunsEnded:
        case Split::TwoRunsStopped:
            run(first);
            if (split == Split::TwoRunsEnded)
                engine->OnSimulationEnded();
            else if (split == Split::TwoRunsStopped)
                engine->OnSimulationStopped();
            run(second);
            break;
        case Split::RunThenSingleCuts:
        case Split::RunEndedThenSingleCuts:
            run(first);
            if (split == Split::RunEndedThenSingleCuts)
                engine->OnSimulationEnded();
            for (const auto& m : second)
                engine->Cut(m.first, m.second);
            break;
        }
        // Each split ends with this call, the single run too, so that a chain still pending is cut
        // before the nails are read. What differs between the splits is just what happens between
        // the halves.
        engine->OnSimulationEnded();
        EXPECT_EQ(MoveCount(), static_cast<std::int32_t>(all.size()));
        return stock->GetHeightField().GetElements();
    };
    const char* names[] = {"one run",
                           "two runs",
                           "two runs ended",
                           "two runs stopped",
                           "run, then single cuts",
                           "run ended, then single cuts"};
    // The three bits of the variant choose the ball, four threads and the chained half. Variant 5,
    // for example, is the ball on one thread with the chained half.
    for (int variant = 0; variant < 2 * 2 * 2; ++variant)
    {
        const bool ball = (variant & 4) != 0, chained = (variant & 1) != 0;
        const int threads = (variant & 2) != 0 ? 4 : 1;
        const std::vector<std::pair<Frame, Frame>>& second = chained ? joined : apart;
        const std::vector<Ardeval::qnvSurfaceElement> expected = nails(second, Split::OneRun, threads, ball);
        // The cut reaches nails of every division and leaves stamps of both halves.
        std::set<std::int32_t> moves;
        for (const Ardeval::qnvSurfaceElement& e : expected)
            moves.insert(e.vertexData.GetMoveIndex());
        // Move 11 is the first of the second half. If either half had left no stamp, the
        // comparison could not tell whether the halves were joined rightly.
        EXPECT_TRUE(moves.count(0) == 1 && moves.count(static_cast<std::int32_t>(first.size())) == 1);
        for (const Split split : {Split::TwoRunsNoEnd, Split::TwoRunsEnded, Split::TwoRunsStopped,
                                  Split::RunThenSingleCuts, Split::RunEndedThenSingleCuts})
        {
            SCOPED_TRACE(std::string(names[static_cast<int>(split)]) + (chained ? ", chained" : ", apart") +
                         ", threads " + std::to_string(threads) + (ball ? ", ball" : ", flat"));
            const std::vector<Ardeval::qnvSurfaceElement> got = nails(second, split, threads, ball);
            ASSERT_EQ(got.size(), expected.size());
            std::size_t differing = 0;
            // Heights and normals are compared by their bits, so even a difference in the last
            // digit counts as a differing nail.
            for (std::size_t k = 0; k < got.size(); ++k)
                if (std::memcmp(&got[k].height, &expected[k].height, sizeof(float)) != 0 ||
                    got[k].vertexData.stamp != expected[k].vertexData.stamp ||
                    std::memcmp(got[k].vertexData.normal, expected[k].vertexData.normal,
                                sizeof got[k].vertexData.normal) != 0)
                    ++differing;
            // The ball's joint is cut once where its chain goes on: the
            // divisions keep the chain pending from one run to the next,
            // the single structure from a run to single cuts. A chain
            // finished at the end of the run is cut otherwise, so a
            // division may not finish its chain when its run ends.
            const bool kept = (split == Split::TwoRunsNoEnd && threads > 1) ||
                              (split == Split::RunThenSingleCuts && threads == 1);
            // Three situations must give the same nails: halves that do not touch, the flat mill,
            // and a chain kept across the break. The ball's chain ended between two parallel runs
            // must differ, which shows that the test can see the effect. For the remaining splits
            // nothing is asserted about the nails.
            if (!chained || !ball || kept)
            {
                EXPECT_EQ(differing, 0u);
            }
            else if (split == Split::TwoRunsEnded && threads > 1)
            {
                EXPECT_GT(differing, 0u);
            }
        }
    }
}

TEST_F(EngineCut, MovesInTheAdditiveWorkspaceAreNotSkipped)
{
    // Material may be added up to z = 30: a move above the box's material
    // but inside that space is simulated, one above it is skipped.
    MakeEngine("", false);
    engine->SetPrecision(kSpacing);
    engine->SetStockCube(Point(0, 0, 0), Point(kSize, kSize, kTop), Point(0, 0, 0), Point(kSize, kSize, 30));
    // The workspace adds room, not material.
    EXPECT_NEAR(engine->GetCurrentStockVolume(), kSize * kSize * kTop, 1.0f);
    // Nothing is removed at z = 20, so the cut answers false, just like the skipped one at z = 31.
    // The count of moves is what tells the two apart.
    EXPECT_FALSE(engine->Cut(At(5, 10, 20), At(15, 10, 20)));
    EXPECT_EQ(MoveCount(), 1);
    EXPECT_FALSE(engine->Cut(At(5, 10, 31), At(15, 10, 31)));
    EXPECT_EQ(MoveCount(), 1);
}

TEST_F(EngineCut, ThreeDirectionStockLosesTheVolumeOfTheSlot)
{
    // A 10 mm flat end mill 2 mm deep across the whole 20 mm box: 20 x 10 x 2
    // less nothing, single and buffered.
    for (const bool buffered : {false, true})
    {
        SCOPED_TRACE(buffered ? "buffered" : "single");
        MakeEngine("UseParallelSolidIntersection=0\n", false);
        // The cut starts at x = -6 and ends at 26, so a mill of radius 5 is clear of the box at
        // both ends and the slot has no round end inside. The loss is 20 * 10 * 2 = 400, and 5
        // percent of it, 20, is allowed.
        PlaceStock(3, kSize, kTop, 0.25f);
        const float before = engine->GetCurrentStockVolume();
        if (buffered)
        {
            engine->BufferedCut(At(-6, 10, 8), At(26, 10, 8));
            std::vector<qnvMoveReport> reports;
            engine->SimulateBufferedCuts(reports);
        }
        else
            engine->Cut(At(-6, 10, 8), At(26, 10, 8));
        EXPECT_NEAR(before - engine->GetCurrentStockVolume(), kSize * 2 * kRadius * 2, 0.05f * 400.0f);
    }
}

TEST_F(EngineCut, SafetyDistanceWidensTheSweptBox)
{
    // The holder (radius 20) 4 mm clear of the side face: skipped, unless its
    // safety distance of 5 is checked.
    for (const bool checked : {false, true})
    {
        SCOPED_TRACE(checked);
        MakeEngine();
        // The distance is set in both rounds, so the flag decides alone. At x = 44 the holder's
        // box begins at 24, past the side face at 20. Widened by 5 it begins at 19 and overlaps.
        engine->SetHolderSafetyDistance(5.0f);
        ArdevalUtil::qnvToolBehavior behavior;
        engine->GetToolbehavior(behavior, true);
        behavior.Holder.IsSafetyDistanceChecked = checked;
        engine->SetToolbehavior(behavior, true);
        engine->Cut(At(kSize + 24, 2, 5), At(kSize + 24, 18, 5));
        EXPECT_EQ(MoveCount(), checked ? 1 : 0);
    }
}

TEST_F(EngineCut, EveryRunDropsTheLastRunsDebugDrawingAndDrawsItsSweepBoxesWhenAsked)
{
    MakeEngine("DebugSweepBBoxes=1\n");
    // Debug drawing groups are reached by name and not through the engine, so they outlive it.
    // They are removed before and after, to keep this test apart from others that run in the same
    // process.
    Ardeval::RemoveDebugDrawGroups(L"sweepBBoxes");
    Ardeval::RemoveDebugDrawGroups(L"lastRun");
    Ardeval::qnvDebugDrawGroup& lastRun = Ardeval::GetDebugDrawGroup(L"lastRun", 0);
    lastRun.SetLayer(2)
        .AddLine(Point(0, 0, 0), Point(1, 0, 0))
        .SetLayer(0)
        .AddLine(Point(0, 0, 0), Point(0, 1, 0));
    EXPECT_TRUE(engine->Cut(kInA, kInB));
    // Of the two lines the one on layer 2 is gone and the one on layer 0 is still there. A run
    // therefore clears a layer, not the whole group.
    ASSERT_EQ(1u, lastRun.GetLines().size());
    EXPECT_EQ(0, lastRun.GetLines()[0].layer);
    // What stays is the move simulation's drawing of the cutting flute: two
    // local boxes and the sweep box, all on layer 2.
    const std::vector<Ardeval::DebugDrawLine> boxes =
        Ardeval::GetDebugDrawGroup(L"sweepBBoxes", 0).GetLines();
    // A box has 12 edges, so three boxes give 36 lines. The same number after the next cut shows
    // that its boxes took the place of these instead of being added, which would give 72.
    ASSERT_EQ(36u, boxes.size());
    for (const Ardeval::DebugDrawLine& l : boxes)
        EXPECT_EQ(2, l.layer);
    // The next run starts from nothing again.
    EXPECT_TRUE(engine->Cut(At(5, 12, 8), At(15, 12, 8)));
    EXPECT_EQ(36u, Ardeval::GetDebugDrawGroup(L"sweepBBoxes", 0).GetLines().size());
    Ardeval::RemoveDebugDrawGroups(L"sweepBBoxes");
    Ardeval::RemoveDebugDrawGroups(L"lastRun");
}

TEST_F(EngineCut, ResetEmptiesEveryDebugDrawingAndANewToolDropsTheToolDrawing)
{
    MakeEngine("DebugTool=1\n");
    Ardeval::RemoveDebugDrawGroups(L"DebugTool");
    Ardeval::RemoveDebugDrawGroups(L"kept");
    Ardeval::qnvDebugDrawGroup& kept = Ardeval::GetDebugDrawGroup(L"kept", 3);
    kept.SetLayer(4).AddPoint(Point(1, 1, 1), 2.0f);
    // Layer 9 marks the present group. A new tool has to drop it, and the group fetched afterwards
    // then starts at layer 0.
    Ardeval::GetDebugDrawGroup(L"DebugTool", 1).SetLayer(9);
    engine->SetTool(enginetooltest::EndMill(), 8);
    EXPECT_EQ(0, Ardeval::GetDebugDrawGroup(L"DebugTool", 1).GetLayer()) << "a new group: the old one went";
    EXPECT_EQ(1u, kept.GetPoints().size());

    engine->Reset();
    // Reset empties the group but keeps the object, so the reference taken before it can still be
    // used. Removing a group by name, as the next lines do, takes the group itself away.
    EXPECT_TRUE(kept.GetPoints().empty());
    EXPECT_EQ(4, kept.GetLayer()) << "the group stays with its state";
    Ardeval::RemoveDebugDrawGroups(L"DebugTool");
    Ardeval::RemoveDebugDrawGroups(L"kept");
}
} // namespace engine_cut_test
