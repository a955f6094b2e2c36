#include "EngineToolTestSupport.h"
#include "RecordingRoad.h"
#include "RecordingWorkpiece.h"
#include "SettingsTestSupport.h"
#include "ToolTraceTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvMemoryFigures.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvParallelMoveSimulator.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnException.h>
#include <misc/qnIProgressHandlerBase.h>

#include <gtest/gtest.h>

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace parallel_move_simulation_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
namespace ms = Ardeval::qnvMoveSimulation;
namespace mms = Ardeval::qnvMultipleMoveSimulation;

namespace
{
using enginetooltest::ErrorText;

// A nail field of the test's own that the road cuts: each call writes only
// the rows of its interleaving (row j belongs to division j mod n), as a real
// intersector does. A cell keeps the lowest depth and the move that made it.
constexpr int kSize = 48;
struct Field
{
    float depth[kSize][kSize];
    std::int32_t stamp[kSize][kSize];
    void Reset()
    {
        for (int j = 0; j < kSize; ++j)
            for (int i = 0; i < kSize; ++i)
            {
                depth[j][i] = 10.0f;
                stamp[j][i] = -1;
            }
    }
    bool operator==(const Field& o) const
    {
        return std::memcmp(depth, o.depth, sizeof depth) == 0 &&
               std::memcmp(stamp, o.stamp, sizeof stamp) == 0;
    }
};
Field g_field;
std::atomic<int> g_lastMove{-1};
int g_failDivision = -1;
int g_failMove = -1;

mi::Result FieldPiece(const mi::LinearizedToolTraceSegment& piece, const qnvToolTrace&,
                      const mi::Parameters& p)
{
    if (p.collisionCheck)
        return mi::Result(); // only the cutting passes remove material here
    const std::int32_t move = p.stamp.moveIndex;
    if (p.interleaving.divisionNumber == g_failDivision && move == g_failMove)
        throw misc::qnException(0, L"injected failure on thread " + std::to_wstring(g_failDivision));
    int seen = g_lastMove.load();
    while (seen < move && !g_lastMove.compare_exchange_weak(seen, move))
    {
    }
    const auto a = piece.trace->GetStartFrame().position;
    const auto b = piece.trace->GetEndFrame().position;
    // A radius that depends on the element, so that both tools leave their own marks.
    const float radius = p.toolElement->GetOwningTool().uniqueId == 0 ? 3.0f : 1.5f;
    mi::Result result;
    const int n = p.interleaving.divisionCount;
    for (int j = p.interleaving.divisionNumber; j < kSize; j += n)
        for (int i = 0; i < kSize; ++i)
        {
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float l2 = dx * dx + dy * dy;
            float t = l2 > 0 ? ((i - a.x) * dx + (j - a.y) * dy) / l2 : 0.0f;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            const float ex = a.x + t * dx - i, ey = a.y + t * dy - j;
            const float d2 = ex * ex + ey * ey;
            if (d2 > radius * radius)
                continue;
            const float z = a.z + t * (b.z - a.z) + std::sqrt(d2) * 0.25f;
            if (z < g_field.depth[j][i])
            {
                g_field.depth[j][i] = z;
                g_field.stamp[j][i] = move;
                result.flags |= mi::Result::kIntersected;
                result.changedBox.AddPoint(cadcam::qnTPoint3d<float>(float(i), float(j), z));
            }
        }
    return result;
}

const mi::Roads& FieldRoads()
{
    static const mi::Roads roads = []
    {
        mi::Roads r = mi::DefaultRoads();
        r.revolved = &FieldPiece;
        return r;
    }();
    return roads;
}

// Writes the last move the road has seen when the event is applied.
std::vector<std::pair<std::uint64_t, int>> g_events;
class ProbeEvent final : public SimulationEvent
{
public:
    void Apply(const ReplayContext& context) override
    {
        g_events.emplace_back(context.moveIndex, g_lastMove.load());
    }
};

class AbortingHandler final : public qnDravikArdevalProgressHandler
{
public:
    void SetJobType(std::int32_t type) override { jobType = type; }
    std::int32_t jobType = -1;
    explicit AbortingHandler(std::uint32_t abortAt) : m_abortAt(abortAt) {}
    bool IsAborted() override { return position >= m_abortAt; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t p) override
    {
        positions.push_back(p);
        return position = p;
    }
    std::uint32_t Step(std::uint32_t c) override { return position += c; }
    void Reset() override {}
    std::uint32_t position = 0;
    std::vector<std::uint32_t> positions;

private:
    std::uint32_t m_abortAt;
};

// 200 zig-zag moves of a large and a small tool, a behaviour event every 50
// moves (none for eventEvery 0); with helixEvery, every helixEvery-th move is
// a full circle of many linear pieces instead.
struct Program
{
    explicit Program(int moves = 200, int eventEvery = 50, int helixEvery = 0) : player(list)
    {
        for (int t = 0; t < 2; ++t)
        {
            qnvToolPointer tool(new qnvTool(enginetooltest::MakeGeneric(1, 0, 0, 0), t, 20));
            tool->behavior.Flute.RemovesMaterial = true;
            list.AppendTool(tool);
        }
        for (int k = 0; k < moves; ++k)
        {
            if (eventEvery > 0 && k % eventEvery == 0 && k > 0)
            {
                ArdevalUtil::qnvToolBehavior b;
                b.Flute.RemovesMaterial = true;
                list.AddEvent(EventPointer(new SetToolBehaviorEvent(b)));
                list.AddEvent(EventPointer(new ProbeEvent()));
            }
            qnvAdditionalMoveParameters parameters;
            parameters.sequenceNumber = k;
            parameters.toolIdx = (k / 25) % 2;
            const float y = float((k * 7) % kSize);
            const float x0 = (k % 2) ? 2.0f : 45.0f, x1 = (k % 2) ? 45.0f : 2.0f;
            const float z = 9.0f - 0.02f * float(k % 200) - 0.001f * float(k / 200);
            if (helixEvery > 0 && k % helixEvery == helixEvery - 1)
            {
                list.AppendMove(qnvSweepHelixToolTrace(tracetest::At(24.0f, y, z), 360.0f,
                                                       cadcam::qnTPoint3d<float>(24.0f, -10.0f, z),
                                                       cadcam::qnTPoint3d<float>(0.0f, 0.0f, 1.0f), -0.5f,
                                                       0.0f),
                                parameters);
                continue;
            }
            list.AppendMove(
                qnvGeneralLinearToolTrace(tracetest::At(x0, y, z), tracetest::At(x1, (y + 5) - 2, z)),
                parameters);
        }
        for (int k = 0; k < 12; ++k)
        {
            context.cutCallbacks[k % 4] = &callbacks[k];
            context.collisionCallbacks[k % 4] = &callbacks[k];
            context.engagementCallbacks[k % 4] = &callbacks[k];
        }
        // The chords of a helix follow the stock's size.
        if (helixEvery > 0)
            stock.Initialize(qnvWorkpiece::Box(cadcam::qnTPoint3d<float>(0, 0, 0),
                                               cadcam::qnTPoint3d<float>(kSize, kSize, 10)),
                             0.5f, false);
        context.workpiece = &stock;
        context.additionalToolData = &list.additionalToolData;
        context.records = &records;
        context.roads = &FieldRoads();
        context.settings = ms::SimulationSettings();
        g_field.Reset();
        g_lastMove = -1;
        g_events.clear();
        g_failDivision = g_failMove = -1;
    }
    std::vector<ms::MoveResult> Parallel(int threads, int packet, std::int64_t stop = -1)
    {
        qnvParallelMoveSimulator simulator(threads);
        simulator.packetSize = packet;
        records.SetDivisionCount(threads);
        std::vector<ms::MoveResult> results;
        qnvLoopProgress progress;
        simulator.Simulate(player, stop < 0 ? std::int64_t(list.GetMoveCount()) : stop, context, stock,
                           results, progress, mms::ReplayHooks());
        regions = simulator.regionCount;
        return results;
    }
    std::vector<ms::MoveResult> Sequential()
    {
        std::vector<ms::MoveResult> results;
        qnvLoopProgress progress;
        mms::IterateOverMoves(player, 0, list.GetMoveCount(), context, results, FieldInterleaving(), scratch,
                              progress, mms::ReplayHooks());
        return results;
    }

    qnvSimulationList list;
    qnvSimulationPlayer player;
    stocktest::RecordingWorkpiece stock;
    roadtest::SilentCallback callbacks[12];
    ms::MoveSimulationRecords records;
    ms::Context context;
    ms::Scratch scratch;
    std::int64_t regions = 0;
};
} // namespace

TEST(ParallelMoveSimulation, SameFieldAndResultsForEveryThreadCount)
{
    Program sequential;
    const std::vector<ms::MoveResult> expected = sequential.Sequential();
    const Field reference = g_field;
    ASSERT_EQ(200u, expected.size());
    EXPECT_NE(0u, expected[0].flags);
    const auto events = g_events;
    EXPECT_EQ((std::vector<std::pair<std::uint64_t, int>>{{50, 49}, {100, 99}, {150, 149}}), events);

    for (int threads : {1, 2, 4, 8})
    {
        SCOPED_TRACE(threads);
        Program run;
        const std::vector<ms::MoveResult> results = run.Parallel(threads, 64);
        ASSERT_EQ(expected.size(), results.size());
        for (std::size_t k = 0; k < results.size(); ++k)
            ASSERT_TRUE(expected[k] == results[k]) << "move " << k;
        EXPECT_TRUE(reference == g_field);
        EXPECT_EQ(events, g_events);
        // Packets end at the events at 50, 100 and 150.
        EXPECT_EQ(4, run.regions);
    }
}

TEST(ParallelMoveSimulation, FailureOnOneThreadReturnsItsMessageAndMergesNothingOfThePacket)
{
    Program run;
    g_failDivision = 2;
    g_failMove = 75; // inside [64, 100), after the event at 50
    auto future = std::async(std::launch::async, [&] { return ErrorText([&] { run.Parallel(4, 64); }); });
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        std::abort(); // a hang
    EXPECT_EQ("injected failure on thread 2", future.get());

    // A run that stops at the failing packet: the finished packets are there.
    g_failDivision = g_failMove = -1;
    Program again;
    g_failDivision = 2;
    g_failMove = 75;
    std::vector<ms::MoveResult> results;
    qnvParallelMoveSimulator simulator(4);
    simulator.packetSize = 64;
    again.records.SetDivisionCount(4);
    qnvLoopProgress progress;
    EXPECT_ANY_THROW(simulator.Simulate(again.player, 200, again.context, again.stock, results, progress,
                                        mms::ReplayHooks()));
    EXPECT_EQ(50u, results.size());
    // The same simulator runs again without the old message.
    g_failDivision = g_failMove = -1;
    again.player.SetNextMoveToSimulate(50);
    results.clear();
    EXPECT_NO_THROW(simulator.Simulate(again.player, 200, again.context, again.stock, results, progress,
                                       mms::ReplayHooks()));
    EXPECT_EQ(150u, results.size());
}

TEST(MultipleMoveSimulation, PlayerFormErrorsAndAbort)
{
    Program run(60);
    std::unique_ptr<qnvParallelMoveSimulator> holder;
    std::vector<ms::MoveResult> results;
    EXPECT_EQ(ErrorText(
                  [&] {
                      mms::IterateOverMoves(run.player, 61, run.context, results, false, holder, run.scratch,
                                            nullptr);
                  }),
              "Stopping index is out of range, can't simulate tool-moves!");
    run.player.SetNextMoveToSimulate(5);
    EXPECT_EQ(ErrorText(
                  [&] {
                      mms::IterateOverMoves(run.player, 4, run.context, results, false, holder, run.scratch,
                                            nullptr);
                  }),
              "Stopping index is in the past, can't simulate tool-moves!");
    // Nothing to do: the callbacks hear of 0 moves.
    mms::IterateOverMoves(run.player, 5, run.context, results, false, holder, run.scratch, nullptr);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(-1, g_lastMove.load());

    run.player.SetNextMoveToSimulate(0);
    AbortingHandler handler(25);
    mms::IterateOverMoves(run.player, 60, run.context, results, false, holder, run.scratch, &handler);
    // Reports after 9, 19 and 29 moves: the abort is seen at the third.
    EXPECT_EQ(29u, run.player.nextMoveToSimulate);
    EXPECT_EQ(29u, results.size());
    EXPECT_EQ((std::vector<std::uint32_t>{9, 19, 29, 60}), handler.positions);
    EXPECT_EQ(9, handler.jobType) << "the job type of a run of moves";
    // The event at 50 comes with the rest of the run.
    mms::IterateOverMoves(run.player, 60, run.context, results, false, holder, run.scratch, nullptr);
    EXPECT_EQ(60u, run.player.nextMoveToSimulate);
    EXPECT_EQ((std::vector<std::pair<std::uint64_t, int>>{{50, 49}}), g_events);
}

TEST(MultipleMoveSimulation, FailureLeavesThePlayerAfterTheCompletedMoves)
{
    for (bool parallel : {false, true})
    {
        SCOPED_TRACE(parallel);
        Program run(120);
        g_failDivision = 0;
        g_failMove = 70;
        std::unique_ptr<qnvParallelMoveSimulator> holder;
        std::vector<ms::MoveResult> results;
        EXPECT_EQ(ErrorText(
                      [&] {
                          mms::IterateOverMoves(run.player, 120, run.context, results, parallel, holder,
                                                run.scratch, nullptr);
                      }),
                  "injected failure on thread 0");
        // Sequential: the moves before the failing one; parallel: the packets before the event at 50
        // (the default packet is larger than the run).
        EXPECT_EQ(parallel ? 50u : 70u, run.player.nextMoveToSimulate);
        EXPECT_EQ(run.player.nextMoveToSimulate, results.size());
    }
}

TEST(MultipleMoveSimulation, LoopProgressAndRangeErrors)
{
    Program run(10);
    std::vector<ms::MoveResult> results;
    qnvLoopProgress silent;
    EXPECT_EQ(ErrorText(
                  [&]
                  {
                      mms::IterateOverMoves(run.player, 5, 4, run.context, results, FieldInterleaving(),
                                            run.scratch, silent, mms::ReplayHooks());
                  }),
              "Invalid stop-index in IterateOverMoves!");
    AbortingHandler handler(1000);
    qnvLoopProgress progress(&handler, 10, 95, 5);
    progress.Update(13);
    EXPECT_TRUE(handler.positions.empty());
    progress.Update(14);
    progress.Update(20);
    progress.Finish();
    EXPECT_EQ((std::vector<std::uint32_t>{9, 95}), handler.positions);
    EXPECT_EQ(100, progress.GetPos());
}

TEST(MultipleMoveSimulation, DelayedCutsOfTheLastMovesAreFlushed)
{
    // Short rapid moves of the flute: each is shorter than its collision
    // offset, so its cut is queued; the last ones are never followed by a
    // move far enough away.
    const auto run = [](bool delay)
    {
        Program program(0);
        for (int k = 0; k < 6; ++k)
        {
            qnvAdditionalMoveParameters parameters;
            parameters.sequenceNumber = k;
            parameters.toolIdx = 0;
            parameters.rapid = true;
            const float x = 10.0f + 0.5f * float(k);
            program.list.AppendMove(
                qnvGeneralLinearToolTrace(tracetest::At(x, 20, 5), tracetest::At(x + 0.5f, 20, 5)),
                parameters);
        }
        program.context.tolerances.rapid = 2.0f;
        program.context.settings.delayCollisionCuts = delay;
        std::unique_ptr<qnvParallelMoveSimulator> holder;
        std::vector<ms::MoveResult> results;
        mms::IterateOverMoves(program.player, 6, program.context, results, false, holder, program.scratch,
                              nullptr);
        EXPECT_EQ(delay, !ms::HasNoDelayedCuts(program.records));
        // What the engine does when the structures are cleared after the run.
        ms::FlushPendingCuts(program.records, program.stock, program.context.intersectionSettings,
                             FieldRoads());
        EXPECT_TRUE(ms::HasNoDelayedCuts(program.records));
        return g_field;
    };
    const Field direct = run(false);
    const Field delayed = run(true);
    EXPECT_TRUE(direct == delayed);
    EXPECT_NE(-1, direct.stamp[20][12]);
}

class ParallelSimulatorSettings : public settingstest::SettingsTest
{
};

TEST_F(ParallelSimulatorSettings, ThreadCountFromTheSettingReplacesTheSimulator)
{
    settingstest::CountingHandler handler;
    WriteIni("[DebugEngine]\n");
    Register(&handler);
    std::unique_ptr<qnvParallelMoveSimulator> holder;
    WriteIni("[DebugEngine]\nParallelSolidThreadCount=3\n");
    qnvEngineDebug::ReloadInstance();
    qnvParallelMoveSimulator* first = &GetParallelSimulator(holder);
    EXPECT_EQ(3, first->GetThreadCount());
    EXPECT_EQ(first, &GetParallelSimulator(holder));
    WriteIni("[DebugEngine]\nParallelSolidThreadCount=2\n");
    qnvEngineDebug::ReloadInstance();
    EXPECT_EQ(2, GetParallelSimulator(holder).GetThreadCount());
    // Inside a region of 5 threads without the setting: the region's count.
    WriteIni("[DebugEngine]\n");
    qnvEngineDebug::ReloadInstance();
    int inside = 0;
#pragma omp parallel num_threads(5)
    {
#pragma omp master
        inside = omp_get_num_threads() == 5 ? qnvParallelMoveSimulator::WantedThreadCount() : 5;
    }
    EXPECT_EQ(5, inside);
    EXPECT_LE(qnvParallelMoveSimulator::WantedThreadCount(), 4);
}

// A division body with the shape of the real one: every division sums its
// share, the divisions meet at a barrier, one thread adds the shares up in a
// single section, and every division reads the total after its implicit barrier.
struct TeamSum
{
    std::int64_t total = 0;
    int singles = 0;
    int calls = 0;
    std::vector<std::int64_t> seen;
    void Run(qnvParallelMoveSimulator& simulator)
    {
        const int n = simulator.GetThreadCount();
        std::vector<std::int64_t> parts(std::size_t(n), 0);
        std::atomic<int> called{0};
        seen.assign(std::size_t(n), -1);
        simulator.RunDivisions(
            [&](std::int32_t t)
            {
                ++called;
                for (std::int64_t v = t; v < 1000; v += n)
                    parts[std::size_t(t)] += v * v;
#pragma omp barrier
#pragma omp single
                {
                    for (std::int64_t p : parts)
                        total += p;
                    ++singles;
                }
                seen[std::size_t(t)] = total;
            });
        calls = called.load();
    }
};
constexpr std::int64_t kSumOfSquares = 332833500; // 0^2 + ... + 999^2

TEST(ParallelMoveSimulator, DivisionsMeetAtBarriersAndASingleSectionOnEveryThreadCount)
{
    for (int threads : {1, 2, 4, 8})
    {
        SCOPED_TRACE(threads);
        qnvParallelMoveSimulator simulator(threads);
        TeamSum sum;
        sum.Run(simulator);
        EXPECT_EQ(kSumOfSquares, sum.total);
        EXPECT_EQ(1, sum.singles);
        EXPECT_EQ(threads, sum.calls);
        EXPECT_EQ(std::vector<std::int64_t>(std::size_t(threads), kSumOfSquares), sum.seen);
        EXPECT_EQ(1, simulator.regionCount);
    }
}

TEST(ParallelMoveSimulator, AShortTeamRaisesBeforeAnyDivisionRuns)
{
    // Nested regions get one thread: the team is smaller than the divisions.
    std::string message;
    int calls = 0;
    std::int32_t available = 0;
#pragma omp parallel num_threads(2)
    {
#pragma omp master
        {
            available = qnvParallelMoveSimulator::AvailableTeamSize(4);
            qnvParallelMoveSimulator simulator(4);
            message = ErrorText([&] { simulator.RunDivisions([&](std::int32_t) { ++calls; }); });
        }
    }
    EXPECT_EQ(1, available);
    EXPECT_EQ(0, calls);
    EXPECT_EQ("Ardeval::qnvParallelMoveSimulator: the runtime gave a team of 1 threads for 4 divisions", message);
    EXPECT_EQ(4, qnvParallelMoveSimulator::AvailableTeamSize(4));

    // An error in one division is thrown after the region, the others complete.
    qnvParallelMoveSimulator simulator(4);
    std::atomic<int> completed{0};
    EXPECT_EQ("division 3 failed", ErrorText([&] {
                  simulator.RunDivisions(
                      [&](std::int32_t t)
                      {
                          if (t == 3)
                              throw misc::qnException(0, L"division 3 failed");
                          ++completed;
                      });
              }));
    EXPECT_EQ(3, completed.load());
}

// Outside any region the team size comes from the runtime's rules, not from
// a region of its own: it must be the team a region of that size gets.
TEST(ParallelMoveSimulator, TheTeamSizeIsTheTeamARegionGets)
{
    const auto regionTeam = [](int wanted)
    {
        int team = 0;
#pragma omp parallel num_threads(wanted)
        {
#pragma omp master
            team = omp_get_num_threads();
        }
        return team;
    };
    const int levels = omp_get_max_active_levels();
    const int dynamic = omp_get_dynamic();
    struct Case
    {
        int maxActiveLevels;
        int dynamicTeams;
    };
    for (const Case c : {Case{levels, 0}, Case{0, 0}, Case{levels, 1}})
    {
        omp_set_max_active_levels(c.maxActiveLevels);
        omp_set_dynamic(c.dynamicTeams);
        for (int wanted : {1, 2, 3, 5, 8, 16})
        {
            SCOPED_TRACE(::testing::Message() << "levels " << c.maxActiveLevels << ", dynamic "
                                              << c.dynamicTeams << ", wanted " << wanted);
            const int team = qnvParallelMoveSimulator::AvailableTeamSize(wanted);
            if (c.dynamicTeams != 0)
            {
                // The runtime may choose anew for every region.
                EXPECT_GE(team, 1);
                EXPECT_LE(team, wanted);
            }
            else
            {
                EXPECT_EQ(regionTeam(wanted), team);
            }
        }
    }
    omp_set_dynamic(dynamic);
    omp_set_max_active_levels(levels);
}

TEST(ParallelMoveSimulator, AnAbortBringsEveryDivisionToTheFurthestMove)
{
    Program sequential(120);
    const std::vector<ms::MoveResult> expected = sequential.Sequential();
    for (int threads : {2, 4, 8})
    {
        SCOPED_TRACE(threads);
        Program run(120);
        qnvParallelMoveSimulator simulator(threads);
        run.records.SetDivisionCount(threads);
        AbortingHandler handler(25);
        qnvLoopProgress progress(&handler, 10, 120, 0);
        std::vector<ms::MoveResult> results;
        simulator.Simulate(run.player, 120, run.context, run.stock, results, progress, mms::ReplayHooks());
        const Field cut = g_field;
        // Thread 0 sees the abort at its report after 29 moves; the others may be
        // ahead, up to the event at 50 that ends the packet; no later packet runs.
        ASSERT_GE(results.size(), 29u);
        ASSERT_LE(results.size(), 50u);
        for (std::size_t k = 0; k < results.size(); ++k)
            ASSERT_TRUE(expected[k] == results[k]) << "move " << k;
        // Every division cut the same prefix: the field is the sequential one after it.
        Program prefix(120);
        std::vector<ms::MoveResult> partial;
        qnvLoopProgress silent;
        mms::IterateOverMoves(prefix.player, 0, std::int64_t(results.size()), prefix.context, partial,
                              FieldInterleaving(), prefix.scratch, silent, mms::ReplayHooks());
        EXPECT_TRUE(cut == g_field);
    }
}

// Inside a parallel region a nested one gets a single thread: every packet of
// a four-division simulator runs as one division on the calling thread, with
// the results and the field of the sequential road.
TEST(ParallelMoveSimulation, PacketsOfAShortTeamRunAsOneDivision)
{
    Program sequential;
    const std::vector<ms::MoveResult> expected = sequential.Sequential();
    const Field reference = g_field;
    const auto events = g_events;

    Program nested;
    std::vector<ms::MoveResult> results;
    std::string error = "not run";
    int outer = 0;
#pragma omp parallel num_threads(2)
    {
#pragma omp master
        {
            outer = omp_get_num_threads();
            error = ErrorText([&] { results = nested.Parallel(4, 64); });
        }
    }
    if (outer != 2)
        GTEST_SKIP() << "no outer team of 2 threads";
    EXPECT_EQ("", error);
    ASSERT_EQ(expected.size(), results.size());
    for (std::size_t k = 0; k < results.size(); ++k)
        ASSERT_TRUE(expected[k] == results[k]) << "move " << k;
    EXPECT_TRUE(reference == g_field);
    EXPECT_EQ(events, g_events);
    EXPECT_EQ(4, nested.regions) << "packets end at the events at 50, 100 and 150";
}

// Under a thread limit of 2 (read by the runtime when the process starts, so
// in a re-executed test binary): the engine's road divides by the two threads
// it gets and cuts what the sequential road cuts; a simulator built for eight
// divisions refuses to run its divisions, and its packets run as one division
// each, with the sequential results. A watchdog turns a hang into a failure.
TEST(ParallelMoveSimulator, EightDivisionsUnderAThreadLimitOfTwoEnd)
{
    setenv("OMP_THREAD_LIMIT", "2", 1);
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            alarm(120);
            int failures = 0;
            const auto check = [&](bool ok, const char* what)
            {
                if (!ok)
                {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++failures;
                }
            };
            check(omp_get_thread_limit() == 2, "the limit reached the runtime");
            check(qnvParallelMoveSimulator::AvailableTeamSize(8) == 2, "a team of two");

            qnvParallelMoveSimulator eight(8);
            int calls = 0;
            check(ErrorText([&] { eight.RunDivisions([&](std::int32_t) { ++calls; }); }) ==
                      "Ardeval::qnvParallelMoveSimulator: the runtime gave a team of 2 threads for 8 divisions",
                  "the short team's message");
            check(calls == 0, "no division ran");

            Program sequential;
            const std::vector<ms::MoveResult> expected = sequential.Sequential();
            const Field reference = g_field;
            Program direct;
            std::vector<ms::MoveResult> packets;
            check(ErrorText([&] { packets = direct.Parallel(8, 64); }) .empty(), "Simulate runs");
            check(packets == expected, "one division per packet: the sequential results");
            check(reference == g_field, "and the sequential field");
            check(direct.regions == 4, "every packet tried its team first");

            qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 8;
            std::unique_ptr<qnvParallelMoveSimulator> holder;
            check(GetParallelSimulator(holder).GetThreadCount() == 2, "the engine's simulator has two");
            TeamSum sum;
            sum.Run(*holder);
            check(sum.total == kSumOfSquares && sum.singles == 1, "the body's sum");
            Program engineRoad;
            std::vector<ms::MoveResult> results;
            mms::IterateOverMoves(engineRoad.player, 200, engineRoad.context, results, true, holder,
                                  engineRoad.scratch, nullptr);
            check(results == expected, "the same results");
            check(reference == g_field, "the same field");
            check(holder && holder->GetThreadCount() == 2 && holder->regionCount > 0, "run on two threads");
            std::exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("OMP_THREAD_LIMIT");
}

// The simulator prepares a window of moves ahead of the cut. One packet of
// 4,500 moves (no events) spans three windows, and every 97th move is a
// helix of more pieces than a prepared move keeps, so that each division
// makes those itself: results and field are the sequential road's.
TEST(ParallelMoveSimulation, APacketOfSeveralPreparedWindowsCutsAsTheSequentialRoad)
{
    constexpr int kMoves = 4500;
    Program sequential(kMoves, 0, 97);
    const std::vector<ms::MoveResult> expected = sequential.Sequential();
    const Field reference = g_field;
    ASSERT_EQ(std::size_t(kMoves), expected.size());
    for (int threads : {1, 2, 3, 8})
    {
        SCOPED_TRACE(threads);
        Program run(kMoves, 0, 97);
        const std::vector<ms::MoveResult> results = run.Parallel(threads, 50000);
        ASSERT_EQ(expected.size(), results.size());
        for (std::size_t k = 0; k < results.size(); ++k)
            ASSERT_TRUE(expected[k] == results[k]) << "move " << k;
        EXPECT_TRUE(reference == g_field);
        EXPECT_EQ(1, run.regions);
    }
}

// A prepared move keeps its pieces up to the limit; a helix above it keeps
// none, a line keeps its one; either cuts as the unprepared move does.
TEST(MoveSimulation, APreparedMoveKeepsItsPiecesUpToTheLimit)
{
    Program program(100, 0, 97);
    const qnvToolMove& helix = program.list.moveList.GetMoveUnsafe(96);
    const qnvToolMove& line = program.list.moveList.GetMoveUnsafe(95);
    const auto toolOf = [&](const qnvToolMove& m) -> const qnvTool&
    { return program.list.tools.GetToolEntryOfMove(m.GetParameters()); };
    ms::PreparedMove all, limited, straight;
    ms::PrepareMove(helix, toolOf(helix), program.context, all);
    ms::PrepareMove(helix, toolOf(helix), program.context, limited, 16);
    ms::PrepareMove(line, toolOf(line), program.context, straight, 16);
    for (const ms::PreparedMove* p : {&all, &limited, &straight})
    {
        EXPECT_EQ(ms::PreparedMove::Stage::Done, p->reached);
        EXPECT_FALSE(p->failure);
        EXPECT_EQ(1u, p->elements.size());
        EXPECT_EQ(1u, p->parameters.size());
    }
    EXPECT_GT(all.linearizedMove.traces.size(), 16u);
    EXPECT_TRUE(all.piecesKept);
    EXPECT_FALSE(limited.piecesKept);
    EXPECT_TRUE(limited.linearizedMove.traces.empty());
    EXPECT_TRUE(straight.piecesKept);
    EXPECT_EQ(1u, straight.linearizedMove.traces.size());

    // Each record cuts as SimulateMove does on a fresh field.
    for (const ms::PreparedMove* p : {&all, &limited})
    {
        g_field.Reset();
        ms::MoveResult prepared;
        ms::SimulatePreparedMove(helix, toolOf(helix), program.context, FieldInterleaving(), *p,
                                 program.scratch, prepared);
        const Field viaRecord = g_field;
        g_field.Reset();
        ms::MoveResult direct;
        ms::SimulateMove(helix, toolOf(helix), program.context, FieldInterleaving(), program.scratch, direct);
        EXPECT_TRUE(prepared == direct);
        EXPECT_NE(0u, direct.flags);
        EXPECT_TRUE(viaRecord == g_field);
    }
}

// A record holds shapes only for the pieces of the move last prepared into
// it, when asked: none when that move keeps no pieces or stops before its
// elements.
TEST(MoveSimulation, APreparedRecordHoldsShapesOnlyForItsLastMove)
{
    Program program(100, 0, 97);
    const qnvToolMove& helix = program.list.moveList.GetMoveUnsafe(96);
    const qnvToolMove& line = program.list.moveList.GetMoveUnsafe(95);
    const auto toolOf = [&](const qnvToolMove& m) -> const qnvTool&
    { return program.list.tools.GetToolEntryOfMove(m.GetParameters()); };
    ms::Context stopped = program.context;
    stopped.records = nullptr;
    struct Step
    {
        const char* name;
        const qnvToolMove* move;
        const ms::Context* context;
        bool withShapes;
        bool shaped;
    };
    const Step steps[] = {{"line", &line, &program.context, true, true},
                          {"helix of too many pieces", &helix, &program.context, true, false},
                          {"line again", &line, &program.context, true, true},
                          {"no records", &line, &stopped, true, false},
                          {"line once more", &line, &program.context, true, true},
                          {"line without shapes", &line, &program.context, false, false}};
    ms::PreparedMove record;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        ms::PrepareMove(*step.move, toolOf(*step.move), *step.context, record, 16, step.withShapes);
        bool any = false;
        for (const auto& shapes : record.shapes)
            if (shapes.pieces != nullptr)
            {
                any = true;
                EXPECT_EQ(&record.linearizedMove, shapes.pieces);
                EXPECT_EQ(record.linearizedMove.traces.size(), shapes.shapes.size());
            }
        EXPECT_EQ(step.shaped, any);
    }
}

// The record's shapes carry what the roads read of the stock, made for the
// context's stock, and none once the record holds no shapes.
TEST(MoveSimulation, APreparedRecordCarriesTheStockAsTheRoadsReadIt)
{
    Program program(100, 0, 97);
    const qnvToolMove& helix = program.list.moveList.GetMoveUnsafe(96);
    const qnvToolMove& line = program.list.moveList.GetMoveUnsafe(95);
    const auto toolOf = [&](const qnvToolMove& m) -> const qnvTool&
    { return program.list.tools.GetToolEntryOfMove(m.GetParameters()); };
    struct Step
    {
        const char* name;
        const qnvToolMove* move;
        bool withShapes;
        bool shaped;
    };
    const Step steps[] = {{"line", &line, true, true},
                          {"helix of too many pieces", &helix, true, false},
                          {"line again", &line, true, true},
                          {"line without shapes", &line, false, false}};
    ms::PreparedMove record;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        ms::PrepareMove(*step.move, toolOf(*step.move), program.context, record, 16, step.withShapes);
        bool any = false;
        for (const auto& shapes : record.shapes)
        {
            EXPECT_EQ(shapes.pieces != nullptr, shapes.stock != nullptr);
            if (shapes.stock == nullptr)
                continue;
            any = true;
            EXPECT_EQ(program.context.workpiece, shapes.stock);
            EXPECT_EQ(mi::NoPieceFar(*program.context.workpiece, record.linearizedMove), shapes.noneFar);
            EXPECT_EQ(program.context.workpiece->GetLargestExtent(), shapes.stockExtent);
        }
        EXPECT_EQ(step.shaped, any);
    }
}

// A record made with the run's common reading of the context and the stock
// holds what one made alone holds; made with another context it reads that
// context's own.
TEST(MoveSimulation, ARecordFromTheCommonReadingHoldsWhatOneMadeAloneHolds)
{
    Program program(100, 0, 97);
    qnvNailCallbackDoNothing nothing;
    roadtest::SilentCallback& counted = program.callbacks[0];
    qnvAbstractNailCallback* const cut[4] = {&nothing, &counted, &nothing, &counted};
    qnvAbstractNailCallback* const none[4] = {&nothing, &nothing, &nothing, &nothing};
    std::copy(cut, cut + 4, program.context.cutCallbacks);
    std::copy(none, none + 4, program.context.collisionCallbacks);
    std::copy(none, none + 4, program.context.engagementCallbacks);
    ms::Context other = program.context;
    other.collisionCallbacks[2] = &counted;
    ms::RecordCommon common;
    ms::MakeRecordCommon(program.context, common);
    ASSERT_TRUE(common.stockRead);
    const auto toolOf = [&](const qnvToolMove& m) -> const qnvTool&
    { return program.list.tools.GetToolEntryOfMove(m.GetParameters()); };
    for (const ms::Context* context : {&program.context, &other})
        for (const std::int32_t m : {0, 95, 96})
            for (const bool withShapes : {true, false})
            {
                SCOPED_TRACE(m);
                SCOPED_TRACE(withShapes);
                const qnvToolMove& move = program.list.moveList.GetMoveUnsafe(m);
                ms::PreparedMove alone, shared;
                ms::PrepareMove(move, toolOf(move), *context, alone, 16, withShapes);
                ms::PrepareMove(move, toolOf(move), *context, shared, 16, withShapes, &common);
                ASSERT_EQ(alone.notifiedCount, shared.notifiedCount);
                EXPECT_TRUE(
                    std::equal(alone.notified, alone.notified + alone.notifiedCount, shared.notified));
                EXPECT_EQ(context == &other ? 3 : 2, int(shared.notifiedCount));
                ASSERT_EQ(alone.shapes.size(), shared.shapes.size());
                for (std::size_t k = 0; k < alone.shapes.size(); ++k)
                {
                    EXPECT_EQ(alone.shapes[k].stock, shared.shapes[k].stock);
                    EXPECT_EQ(alone.shapes[k].noneFar, shared.shapes[k].noneFar);
                    EXPECT_EQ(0, std::memcmp(&alone.shapes[k].stockExtent, &shared.shapes[k].stockExtent,
                                             sizeof(float)));
                    if (shared.shapes[k].stock == nullptr)
                        continue;
                    EXPECT_EQ(mi::NoPieceFar(*context->workpiece, shared.linearizedMove),
                              shared.shapes[k].noneFar);
                    EXPECT_EQ(context->workpiece->GetLargestExtent(), shared.shapes[k].stockExtent);
                }
                EXPECT_EQ(alone.plain.size(), shared.plain.size());
                EXPECT_TRUE(std::equal(alone.plain.begin(), alone.plain.end(), shared.plain.begin()));
            }
}

// A maker's memo of its last selection gives every record what one made
// without it holds: across tools, behaviour changes, a tool that selects
// nothing, and elements kept in order or reversed by the move.
TEST(MoveSimulation, RecordsMadeWithTheSelectionMemoHoldWhatRecordsMadeWithoutHold)
{
    Program program(100, 0, 0);
    // A tool of three elements, its shaft and holder checked: a plunge keeps
    // their order, a move along the stock reverses it.
    qnvToolPointer several(new qnvTool(enginetooltest::MakeGeneric(1, 1, 0, 1), 2, 20));
    several->behavior.Flute.RemovesMaterial = true;
    several->behavior.Shaft.IsCollisionChecked = true;
    several->behavior.Holder.IsCollisionChecked = true;
    program.list.AppendTool(several);
    for (int k = 100; k < 140; ++k)
    {
        qnvAdditionalMoveParameters parameters;
        parameters.sequenceNumber = k;
        parameters.toolIdx = 2;
        const float x = 5.0f + float(k % 30), y = 3.0f + float(k % 7);
        program.list.AppendMove(qnvGeneralLinearToolTrace(tracetest::At(x, y, 9.5f),
                                                          k % 2 == 0 ? tracetest::At(x, y, 8.5f)
                                                                     : tracetest::At(x + 4.0f, y, 9.0f)),
                                parameters);
    }
    // Tool 0 selects nothing from move 60 on (15 of its moves), tool 1 a new
    // behaviour from 80.
    ArdevalUtil::qnvToolBehavior idle, again;
    again.Flute.RemovesMaterial = true;
    program.list.additionalToolData.SetToolBehavior(60, 0, idle);
    program.list.additionalToolData.SetToolBehavior(80, 1, again);
    const auto toolOf = [&](const qnvToolMove& m) -> const qnvTool&
    { return program.list.tools.GetToolEntryOfMove(m.GetParameters()); };
    ms::RecordCommon common;
    ms::MakeRecordCommon(program.context, common);
    ms::SelectionMemo memo;
    int empty = 0, kept = 0, reversed = 0;
    // Twice over, the second time in another order of tools.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 140; ++i)
        {
            const std::int32_t m = pass == 0 ? i : (i * 37) % 140;
            SCOPED_TRACE(m);
            const qnvToolMove& move = program.list.moveList.GetMoveUnsafe(m);
            ms::PreparedMove alone, made;
            ms::PrepareMove(move, toolOf(move), program.context, alone, 16, true);
            ms::PrepareMove(move, toolOf(move), program.context, made, 16, true, &common, &memo);
            ASSERT_EQ(nullptr, alone.failure);
            ASSERT_EQ(nullptr, made.failure);
            EXPECT_EQ(alone.reached, made.reached);
            EXPECT_EQ(alone.behavior, made.behavior);
            ASSERT_EQ(alone.elements.size(), made.elements.size());
            EXPECT_TRUE(std::equal(alone.elements.begin(), alone.elements.end(), made.elements.begin()));
            EXPECT_EQ(0, std::memcmp(&alone.stepTolerance, &made.stepTolerance, sizeof(float)));
            ASSERT_EQ(alone.parameters.size(), made.parameters.size());
            for (std::size_t k = 0; k < alone.parameters.size(); ++k)
            {
                EXPECT_EQ(alone.parameters[k].solid, made.parameters[k].solid);
                EXPECT_EQ(alone.elements[k]->GetSolid(), made.parameters[k].solid);
                EXPECT_EQ(alone.parameters[k].toolElement, made.parameters[k].toolElement);
            }
            EXPECT_TRUE(
                std::equal(alone.plain.begin(), alone.plain.end(), made.plain.begin(), made.plain.end()));
            ASSERT_EQ(alone.shapes.size(), made.shapes.size());
            for (std::size_t k = 0; k < alone.shapes.size(); ++k)
            {
                const auto &a = alone.shapes[k], &b = made.shapes[k];
                EXPECT_EQ(a.pieces != nullptr, b.pieces != nullptr);
                ASSERT_EQ(a.shapes.size(), b.shapes.size());
                for (std::size_t i = 0; i < a.shapes.size(); ++i)
                {
                    EXPECT_EQ(0, std::memcmp(&a.shapes[i].box.min, &b.shapes[i].box.min,
                                             sizeof a.shapes[i].box.min));
                    EXPECT_EQ(0, std::memcmp(&a.shapes[i].box.max, &b.shapes[i].box.max,
                                             sizeof a.shapes[i].box.max));
                }
            }
            if (made.elements.empty())
                ++empty;
            else if (made.elements.size() == 3)
                ++(made.elements.front()->GetElementType() == 1 ? kept : reversed);
        }
    EXPECT_EQ(2 * 15, empty);
    EXPECT_EQ(2 * 20, kept);
    EXPECT_EQ(2 * 20, reversed);

    // Another tool entry of the same number reads the same behaviour: it
    // selects its own elements.
    const qnvTool twin(enginetooltest::MakeGeneric(1, 0, 0, 0), 2, 20);
    for (std::int32_t m = 100; m < 110; ++m)
    {
        SCOPED_TRACE(m);
        const qnvToolMove& move = program.list.moveList.GetMoveUnsafe(m);
        const qnvTool& tool = m % 2 == 0 ? twin : toolOf(move);
        ms::PreparedMove alone, made;
        ms::PrepareMove(move, tool, program.context, alone, 16, true);
        ms::PrepareMove(move, tool, program.context, made, 16, true, &common, &memo);
        EXPECT_EQ(alone.failure == nullptr, made.failure == nullptr);
        EXPECT_EQ(alone.reached, made.reached);
        ASSERT_EQ(alone.elements.size(), made.elements.size());
        EXPECT_TRUE(std::equal(alone.elements.begin(), alone.elements.end(), made.elements.begin()));
    }
}

// The far bounds read once give each move's pieces what NoPieceFar gives.
TEST(MoveSimulation, TheFarBoundsReadOnceJudgePiecesAsTheStockDoes)
{
    Program program(100, 0, 97);
    const qnvWorkpiece& stock = *program.context.workpiece;
    const mi::FarBounds bounds = mi::GetFarBounds(stock);
    ASSERT_TRUE(bounds.field);
    const cadcam::qn3dBoundingBox<float>& field = stock.GetFieldBox();
    const float size = (field.max - field.min).GetLength();
    const auto at = [](const cadcam::qnTPoint3d<float>& p)
    {
        MATH::Frame<float> f;
        f.position = p;
        return f;
    };
    const cadcam::qnTPoint3d<float> centre = (field.min + field.max) * 0.5f;
    for (const float reach : {0.0f, 7.9f, 8.1f, 20.0f})
        for (int axis = 0; axis < 3; ++axis)
            for (const float sign : {-1.0f, 1.0f})
            {
                cadcam::qnTPoint3d<float> p = centre;
                float* const c[3] = {&p.x, &p.y, &p.z};
                const float half = axis == 0   ? field.max.x - centre.x
                                   : axis == 1 ? field.max.y - centre.y
                                               : field.max.z - centre.z;
                *c[axis] += sign * (half + reach * size);
                mi::LinearizedMove pieces;
                pieces.traces.emplace_back(at(centre), at(p));
                const bool alone = mi::NoPieceFar(stock, pieces);
                EXPECT_EQ(reach < 8.0f, alone) << reach << " " << axis << " " << sign;
                EXPECT_EQ(alone, mi::NoPieceFar(bounds, pieces)) << reach << " " << axis << " " << sign;
            }
    EXPECT_TRUE(mi::NoPieceFar(mi::FarBounds(), mi::LinearizedMove()));
}

// A callback of the do-nothing kind itself hears nothing and is not told of a
// move; every other one, one derived from that kind included, hears each
// move once per slot it fills, on every division, move by move or prepared.
TEST(MoveSimulation, EveryCallbackButTheDoNothingKindHearsOfEachMove)
{
    class Hearing final : public qnvNailCallbackDoNothing
    {
    public:
        void OnNewMove(const qnvToolMove&) override { moves.fetch_add(1, std::memory_order_relaxed); }
        std::atomic<int> moves{0};
    };
    constexpr int kMoves = 40;
    // 0: move by move on the single structure.
    for (int divisions : {0, 1, 3})
    {
        SCOPED_TRACE(divisions);
        Program program(kMoves, 0);
        qnvNailCallbackDoNothing nothing;
        Hearing hearing;
        roadtest::SilentCallback& counted = program.callbacks[0];
        qnvAbstractNailCallback* const cut[4] = {&nothing, &counted, &hearing, &nothing};
        qnvAbstractNailCallback* const collision[4] = {&counted, &nothing, &nothing, &hearing};
        qnvAbstractNailCallback* const engagement[4] = {&nothing, &nothing, &counted, &nothing};
        std::copy(cut, cut + 4, program.context.cutCallbacks);
        std::copy(collision, collision + 4, program.context.collisionCallbacks);
        std::copy(engagement, engagement + 4, program.context.engagementCallbacks);
        const std::vector<ms::MoveResult> results =
            divisions == 0 ? program.Sequential() : program.Parallel(divisions, 16);
        ASSERT_EQ(std::size_t(kMoves), results.size());
        const int each = std::max(divisions, 1) * kMoves;
        EXPECT_EQ(3 * each, counted.moves.load());
        EXPECT_EQ(2 * each, hearing.moves.load());

        ms::PreparedMove record;
        const qnvToolMove& move = program.list.moveList.GetMoveUnsafe(0);
        ms::PrepareMove(move, program.list.tools.GetToolEntryOfMove(move.GetParameters()), program.context,
                        record);
        const std::vector<qnvAbstractNailCallback*> told(record.notified,
                                                         record.notified + record.notifiedCount);
        EXPECT_EQ((std::vector<qnvAbstractNailCallback*>{&counted, &hearing, &counted, &hearing, &counted}),
                  told);

        // A record never prepared: every callback hears of the move, then the cut raises.
        const ms::PreparedMove unprepared;
        ms::MoveResult result;
        try
        {
            ms::SimulatePreparedMove(move, program.list.tools.GetToolEntryOfMove(move.GetParameters()),
                                     program.context, FieldInterleaving(), unprepared, program.scratch,
                                     result);
            ADD_FAILURE() << "no failure";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_NE(std::wstring::npos, e.GetFullMessage().find(L"the move was not prepared"));
        }
        EXPECT_EQ(3 * each + 3, counted.moves.load());
        EXPECT_EQ(2 * each + 2, hearing.moves.load());
    }
}

// An abort in the second window: every division stops there and is brought to
// the furthest move, the results are the sequential ones of that prefix.
TEST(ParallelMoveSimulator, AnAbortInALaterWindowBringsEveryDivisionToTheFurthestMove)
{
    constexpr int kMoves = 4500;
    Program sequential(kMoves, 0);
    const std::vector<ms::MoveResult> expected = sequential.Sequential();
    for (int threads : {2, 8})
    {
        SCOPED_TRACE(threads);
        Program run(kMoves, 0);
        qnvParallelMoveSimulator simulator(threads);
        run.records.SetDivisionCount(threads);
        AbortingHandler handler(3000);
        qnvLoopProgress progress(&handler, 10, kMoves, 0);
        std::vector<ms::MoveResult> results;
        simulator.Simulate(run.player, kMoves, run.context, run.stock, results, progress, mms::ReplayHooks());
        const Field cut = g_field;
        // Thread 0 sees the abort at its report after 3,000 moves; no division
        // passes the end of the window that holds it.
        ASSERT_GE(results.size(), 3000u);
        ASSERT_LE(results.size(), 4096u);
        for (std::size_t k = 0; k < results.size(); ++k)
            ASSERT_TRUE(expected[k] == results[k]) << "move " << k;
        Program prefix(kMoves, 0);
        std::vector<ms::MoveResult> partial;
        qnvLoopProgress silent;
        mms::IterateOverMoves(prefix.player, 0, std::int64_t(results.size()), prefix.context, partial,
                              FieldInterleaving(), prefix.scratch, silent, mms::ReplayHooks());
        EXPECT_TRUE(cut == g_field);
    }
}

// A failure of one division in the second window ends the region with its
// message instead of leaving the others at the barrier behind the window.
TEST(ParallelMoveSimulation, AFailureInALaterWindowReturnsItsMessage)
{
    Program run(4500, 0);
    g_failDivision = 1;
    g_failMove = 3000;
    std::vector<ms::MoveResult> results;
    auto future =
        std::async(std::launch::async, [&] { return ErrorText([&] { results = run.Parallel(4, 50000); }); });
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        std::abort(); // a hang
    EXPECT_EQ("injected failure on thread 1", future.get());
    EXPECT_TRUE(results.empty());
    g_failDivision = g_failMove = -1;
}

// A move whose record cannot be made (its tool index names no tool), in the
// first window and in a later one, on every thread count: the region ends
// with the message the sequential road raises at that move, instead of
// leaving the other divisions waiting for the division that failed to make it.
TEST(ParallelMoveSimulation, AMoveWhoseRecordCannotBeMadeEndsTheRegionWithItsMessage)
{
    for (const int at : {5, 2100})
    {
        SCOPED_TRACE(at);
        const auto broken = [](Program& program)
        {
            qnvAdditionalMoveParameters parameters;
            parameters.sequenceNumber = std::int32_t(program.list.GetMoveCount());
            parameters.toolIdx = 9;
            // Past the list's own check, as a move left behind by a changed tool list.
            program.list.moveList.AppendMove(
                qnvGeneralLinearToolTrace(tracetest::At(2, 2, 9), tracetest::At(40, 2, 9)), parameters);
            for (int k = 0; k < 3; ++k)
            {
                parameters.sequenceNumber = std::int32_t(program.list.GetMoveCount());
                parameters.toolIdx = 0;
                program.list.AppendMove(
                    qnvGeneralLinearToolTrace(tracetest::At(2, 4, 9), tracetest::At(40, 4, 9)), parameters);
            }
        };
        Program sequential(at, 0);
        broken(sequential);
        const std::string expected = ErrorText([&] { sequential.Sequential(); });
        ASSERT_NE("", expected);
        for (int threads : {2, 3, 8})
        {
            SCOPED_TRACE(threads);
            Program run(at, 0);
            broken(run);
            std::vector<ms::MoveResult> results;
            auto future = std::async(std::launch::async, [&]
                                     { return ErrorText([&] { results = run.Parallel(threads, 50000); }); });
            if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
                std::abort(); // a hang
            EXPECT_EQ(expected, future.get());
            EXPECT_TRUE(results.empty());
        }
    }
}

// The figures of a machine short of memory, noting the last move cut when
// they were first read.
class ShortOfMemory final : public qnvMemoryFigures
{
public:
    static constexpr int kUnread = -2;

    bool QueryMemoryStatus(qnvMemoryStatus& status) const override
    {
        int unread = kUnread;
        lastMoveAtFirstRead.compare_exchange_strong(unread, g_lastMove.load());
        ++reads;
        status = qnvMemoryStatus();
        status.ullTotalPhys = status.ullTotalPageFile = 1000;
        status.ullAvailPhys = status.ullAvailPageFile = 10;
        return true;
    }
    bool QueryProcessCounters(qnvProcessMemoryCounters& counters) const override
    {
        counters = qnvProcessMemoryCounters();
        return true;
    }

    mutable std::atomic<int> lastMoveAtFirstRead{kUnread};
    mutable std::atomic<int> reads{0};
};

TEST(ParallelMoveSimulation, TheFiguresAreReadBeforeTheFirstCutAndEveryDivisionChecksThemAfterIt)
{
    for (int threads : {1, 2, 8})
    {
        SCOPED_TRACE(threads);
        Program run;
        ShortOfMemory figures;
        const qnvMemoryFigures* previous = qnvMemoryFigures::Install(&figures);
        const std::string text = ErrorText([&] { run.Parallel(threads, 64); });
        qnvMemoryFigures::Install(previous);
        EXPECT_EQ("Memory critically low.", text);
        // Once as the region starts, then by each division's check after its first move.
        EXPECT_EQ(threads + 1, figures.reads.load());
        EXPECT_EQ(0, g_lastMove.load());
        // With more divisions the others may cut while the first one reads.
        if (threads == 1)
        {
            EXPECT_EQ(-1, figures.lastMoveAtFirstRead.load());
        }
    }
}

} // namespace parallel_move_simulation_test
