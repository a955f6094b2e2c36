// Where the wall time of one buffered pocket run goes, phase by phase: the
// pocket of EngineCutBench (every variant, 1, 8 and 16 threads; ball level also at 0.05 mm), cut
// ENGINE_CUT_RUNS times (6 unless set) alternately with the bare height
// field, and per run the facade's three calls timed from here with the
// process's minor page faults. With the simulation built with the
// QN_RUN_TIMELINE option the run's own marks (qnvRunTimeline.h) add the
// calling thread's serial phases around the region and, per thread of the
// region, its start, its shares of preparing, cutting and merging, and its
// waits at the barriers; per move, the thread that took longest and by how
// much. The table holds the medians over the runs, in microseconds. With
// RUN_TIMELINE_MOVES set to a file name, the last run's move ends per thread
// (a line per move: its index, then each thread's end in us after the fork)
// are written there.
#include "EngineCutPocket.h"

#include <qnArdevalCore/simulation/qnvRunTimeline.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace enginecutpocket;
namespace rt = Ardeval::runtimeline;

// The minor page faults of the whole process since it started, with those of other threads
// included. Only the difference of two readings means something, and that difference also covers
// faults taken inside the parallel region.
std::int64_t ProcessFaults()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double Us(std::int64_t ns)
{
    return double(ns) * 1e-3;
}

// One run's figures by name, in the order of the table.
class Phases
{
public:
    // Looks the name up linearly and opens a new row on its first use, so the rows print in the
    // order in which the names were first added. A figure that some runs skip has fewer values
    // than the others, and its median is taken over those it has.
    void Add(const std::string& name, double value)
    {
        for (auto& [key, values] : m_rows)
            if (key == name)
            {
                values.push_back(value);
                return;
            }
        m_rows.push_back({name, {value}});
    }
    void Print() const
    {
        for (const auto& [name, values] : m_rows)
        {
            // Sorts a copy, as the method is const. The ends of the sorted copy are the smallest
            // and largest value in the brackets. A row is created with its first value, so front
            // and back exist.
            std::vector<double> v = values;
            std::sort(v.begin(), v.end());
            std::printf("  %-44s %10.1f   (%.1f .. %.1f)\n", name.c_str(), Median(values), v.front(),
                        v.back());
        }
    }

private:
    std::vector<std::pair<std::string, std::vector<double>>> m_rows;
};

// Raw marks in nanoseconds; lastThread is the index of the thread that set the latest one.
struct Span
{
    std::int64_t first = 0, last = 0;
    int lastThread = 0;
};

// The earliest and the latest of a mark over the threads.
Span Over(const rt::Record& r, int threads, rt::ThreadMark mark)
{
    // Starts from thread 0, so there must be at least one thread. The comparison for the latest is
    // strict, so among equal marks the lowest thread index is named. Marks 5, 3, 9 give first 3,
    // last 9, lastThread 2.
    Span s{r.threads[0].at[mark], r.threads[0].at[mark], 0};
    for (int t = 1; t < threads; ++t)
    {
        const std::int64_t v = r.threads[t].at[mark];
        s.first = std::min(s.first, v);
        if (v > s.last)
            s = {s.first, v, t};
    }
    return s;
}

// The longest of to - from over the threads, and which thread.
std::pair<std::int64_t, int> Longest(const rt::Record& r, int threads, rt::ThreadMark from, rt::ThreadMark to)
{
    std::pair<std::int64_t, int> m{r.threads[0].at[to] - r.threads[0].at[from], 0};
    // Pairs compare by duration first and then by thread, so a tie goes to the higher index,
    // unlike in Over. Durations 40, 70, 70 give {70, 2}.
    for (int t = 1; t < threads; ++t)
        m = std::max(m, std::make_pair(r.threads[t].at[to] - r.threads[t].at[from], t));
    return m;
}

// simulateStart: when SimulateBufferedCuts was called.
void AddRegion(Phases& p, const rt::Record& r, int threads, int moves, std::int64_t simulateStart)
{
    const std::int64_t* m = r.master;
    // From here on the master rows subtract neighbouring marks. Together with "fork to join" and
    // the "facade after" row of BM_RunTimeline they cover one run's SimulateBufferedCuts call
    // without gap or overlap. The printed medians are taken row by row, so they need not add up to
    // the median of the whole.
    p.Add("master: facade before the run of moves", Us(m[rt::kIterateEnter] - simulateStart));
    p.Add("master: EndOfParallelRun", Us(m[rt::kEndOfRun] - m[rt::kIterateEnter]));
    p.Add("master: simulator look-up", Us(m[rt::kSimulator] - m[rt::kEndOfRun]));
    p.Add("master: PrepareRecords", Us(m[rt::kRecords] - m[rt::kSimulator]));
    p.Add("master: SetInterleaving", Us(m[rt::kInterleaving] - m[rt::kRecords]));
    p.Add("master: region set-up", Us(m[rt::kFork] - m[rt::kInterleaving]));
    const Span enter = Over(r, threads, rt::kEnter);
    p.Add("region: first thread in after the fork", Us(enter.first - m[rt::kFork]));
    p.Add("region: last thread in after the fork", Us(enter.last - m[rt::kFork]));
    p.Add("region: last thread in (thread)", enter.lastThread);
    const auto prepare = Longest(r, threads, rt::kEnter, rt::kPrepared);
    p.Add("region: prepare, longest", Us(prepare.first));
    const Span arrive = Over(r, threads, rt::kArrive), leave = Over(r, threads, rt::kLeave);
    p.Add("region: window barrier, last arrival - fork", Us(arrive.last - m[rt::kFork]));
    // Measured from the last arrival, so the wait for slow threads is left out and what remains is
    // the time the barrier takes to let the threads go.
    p.Add("region: window barrier, last leaves after last in", Us(leave.last - arrive.last));
    p.Add("region: window barrier, first leaves after last in", Us(leave.first - arrive.last));
    const auto cut = Longest(r, threads, rt::kLeave, rt::kCut);
    std::vector<double> cuts;
    // The same leave-to-cut interval as in Longest, kept for every thread because the shortest and
    // the median need the full set.
    for (int t = 0; t < threads; ++t)
        cuts.push_back(Us(r.threads[t].at[rt::kCut] - r.threads[t].at[rt::kLeave]));
    std::sort(cuts.begin(), cuts.end());
    p.Add("region: cut, shortest", cuts.front());
    p.Add("region: cut, median", Median(cuts));
    p.Add("region: cut, longest", Us(cut.first));
    p.Add("region: cut, longest (thread)", cut.second);
    const Span arriveEnd = Over(r, threads, rt::kArriveEnd), leaveEnd = Over(r, threads, rt::kLeaveEnd);
    // How long the first thread to finish cutting waits for the last one, so it shows how unevenly
    // the cutting was shared.
    p.Add("region: end barrier, arrivals spread", Us(arriveEnd.last - arriveEnd.first));
    p.Add("region: end barrier, last leaves after last in", Us(leaveEnd.last - arriveEnd.last));
    p.Add("region: merge, longest", Us(Longest(r, threads, rt::kLeaveEnd, rt::kMerged).first));
    p.Add("region: records freed, longest", Us(Longest(r, threads, rt::kMerged, rt::kReleased).first));
    const Span released = Over(r, threads, rt::kReleased);
    p.Add("region: join after the last body ends", Us(m[rt::kJoin] - released.last));
    p.Add("region: fork to join", Us(m[rt::kJoin] - m[rt::kFork]));
    p.Add("master: after the region (results)", Us(m[rt::kRegionDone] - m[rt::kJoin]));
    p.Add("master: events and PostProcess", Us(m[rt::kPostProcessed] - m[rt::kRegionDone]));
    p.Add("master: end of the run of moves", Us(m[rt::kIterateLeave] - m[rt::kPostProcessed]));
    std::int64_t faults = 0;
    for (int t = 0; t < threads; ++t)
        faults += r.threads[t].faultsOut - r.threads[t].faultsIn;
    p.Add("faults: region, all threads", double(faults));
    // The master's fault readings are running counts like its time marks, so the difference of two
    // neighbours belongs to the step between them.
    p.Add("faults: master, SetInterleaving",
          double(r.masterFaults[rt::kInterleaving] - r.masterFaults[rt::kRecords]));
    // Per move: how much longer its slowest division took than its median one.
    std::vector<int> slowest(static_cast<std::size_t>(threads), 0);
    std::vector<double> excessOf(static_cast<std::size_t>(threads), 0.0);
    double excess = 0.0;
    std::vector<double> d(static_cast<std::size_t>(threads));
    // A move's time is the gap between its end and the end of the move before it, so the loop
    // starts at 1 and move 0 is not counted. The upper bound keeps the index within the moves a
    // record can hold.
    for (int i = 1; i < std::min(moves, rt::kMoves); ++i)
    {
        for (int t = 0; t < threads; ++t)
        {
            const rt::ThreadRecord& own = r.threads[t];
            d[static_cast<std::size_t>(t)] = Us(own.moveDone[i] - own.moveDone[i - 1]);
        }
        const auto worst = std::max_element(d.begin(), d.end());
        const int t = int(worst - d.begin());
        // Divisions of 10, 12 and 30 us have the median 12, so thread 2 is charged with 18 us for
        // this move. With a single thread the slowest is the median and the excess stays 0.
        const double over = *worst - Median(d);
        ++slowest[static_cast<std::size_t>(t)];
        excessOf[static_cast<std::size_t>(t)] += over;
        excess += over;
    }
    p.Add("moves: sum of (slowest - median division)", excess);
    // The first maximum wins, so a tie names the lowest thread. The excess row below belongs to
    // this thread, which need not be the one with the largest excess.
    const auto most = std::max_element(slowest.begin(), slowest.end());
    p.Add("moves: most often slowest (thread)", double(most - slowest.begin()));
    p.Add("moves: ... slowest in how many", double(*most));
    p.Add("moves: ... its excess", excessOf[static_cast<std::size_t>(most - slowest.begin())]);
}

// The facade's end of the simulation, called at `called`, returned at `returned`.
void AddEnd(Phases& p, const rt::Record& r, std::int64_t called, std::int64_t returned)
{
    const std::int64_t* m = r.master;
    // The record is zeroed before every run, so a zero means the mark was not set. Leaving the
    // rows out avoids differences against zero, which would be meaningless.
    if (m[rt::kEndedEnter] == 0 || m[rt::kEndRunLeave] == 0)
        return;
    p.Add("end: call to its start", Us(m[rt::kEndedEnter] - called));
    p.Add("end: flush of the pending cuts", Us(m[rt::kEndedFlushed] - m[rt::kEndedEnter]));
    p.Add("end: the run's own flush", Us(m[rt::kEndRunFlushed] - m[rt::kEndedFlushed]));
    p.Add("end: structures cleared", Us(m[rt::kEndRunCleared] - m[rt::kEndRunFlushed]));
    p.Add("end: rest of the run's end", Us(m[rt::kEndRunLeave] - m[rt::kEndRunCleared]));
    p.Add("end: after the run's end", Us(returned - m[rt::kEndRunLeave]));
}

// One run's marks per thread, in microseconds after the fork.
void PrintThreads(const rt::Record& r, int threads)
{
    // Column k prints mark k, so the names must stay in the order of the rt::ThreadMark values.
    static const char* const names[rt::kThreadMarks] = {"enter",  "prepared", "arrive", "leave",   "cut",
                                                        "at end", "left end", "merged", "released"};
    std::printf("  per thread, us after the fork (last run):\n  %6s", "thread");
    for (const char* name : names)
        std::printf(" %9s", name);
    std::printf(" %9s\n", "faults");
    const std::int64_t fork = r.master[rt::kFork];
    for (int t = 0; t < threads; ++t)
    {
        std::printf("  %6d", t);
        for (int k = 0; k < rt::kThreadMarks; ++k)
            std::printf(" %9.1f", Us(r.threads[t].at[k] - fork));
        std::printf(" %9lld\n", static_cast<long long>(r.threads[t].faultsOut - r.threads[t].faultsIn));
    }
    std::printf("  join %.1f\n", Us(r.master[rt::kJoin] - fork));
    // Where the divisions drift apart: each one's time per tenth of the moves.
    int moves = 0;
    // Counts the recorded moves by thread 0's first zero entry, which works because the record is
    // cleared before each run. The count is then used for all threads.
    while (moves < rt::kMoves && r.threads[0].moveDone[moves] != 0)
        ++moves;
    // Below ten moves the first tenth would be empty and its index negative: 9 moves give 1 * 9 /
    // 10 - 1 = -1. The file of move ends is not written in that case either.
    if (moves < 10)
        return;
    // Opened for writing from scratch, so each benchmark configuration that gets here replaces the
    // file of the one before.
    if (const char* dump = std::getenv("RUN_TIMELINE_MOVES"))
        if (std::FILE* f = std::fopen(dump, "w"))
        {
            for (int i = 0; i < moves; ++i)
            {
                std::fprintf(f, "%d", i);
                for (int t = 0; t < threads; ++t)
                    std::fprintf(f, " %.1f", Us(r.threads[t].moveDone[i] - fork));
                std::fprintf(f, "\n");
            }
            std::fclose(f);
        }
    std::printf("  per thread, us per tenth of the moves (last run):\n");
    for (int t = 0; t < threads; ++t)
    {
        std::printf("  %6d", t);
        // The first tenth counts from the thread's own leaving of the window barrier, so preparing
        // and waiting there are not part of it.
        std::int64_t from = r.threads[t].at[rt::kLeave];
        for (int k = 1; k <= 10; ++k)
        {
            // The index of the last move in tenth k. With 25 moves the tenths end at indices 1, 4,
            // 6, 9 and so on up to 24: they hold two or three moves each, and every move falls in
            // exactly one.
            const std::int64_t to = r.threads[t].moveDone[k * moves / 10 - 1];
            std::printf(" %7.1f", Us(to - from));
            from = to;
        }
        std::printf("\n");
    }
}

// Each run cuts the pocket with the engine and then with the bare field, and files its figures in
// phases; the tables are printed once after all runs. The three arguments are the variant index,
// the thread count and the grid spacing in micrometres.
void BM_RunTimeline(benchmark::State& state)
{
    const Variant& variant = kVariants[state.range(0)];
    const int threads = int(state.range(1));
    const int micrometres = int(state.range(2));
    EngineJob job(1, float(micrometres) * 1e-3f, variant.shape);
    // This setting lives in a singleton and outlasts the benchmark, so it is put back to 0 after
    // the runs.
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = threads;
    const std::vector<Move> moves = Pocket(variant.ramp);
    job.NewStock();
    BareHeightField field(job.GridX(), job.GridY());
    Phases phases;
    std::vector<double> engineMs, fieldMs, ratios;
    bool marked = false;
    for (auto _ : state)
    {
        for (int run = 0; run < Runs(); ++run)
        {
            job.NewStock();
            // Must come before the first timed call: zero stands for "not set" in the test for
            // marks below, in AddEnd and in the count of moves in PrintThreads, so marks left from
            // the previous run would pass for new ones.
            std::memset(&rt::Get(), 0, sizeof(rt::Record));
            // The faults are read before the clock here and at the later readings, so the cost of
            // reading them falls outside the first phase and at the end of each later one.
            const std::int64_t f0 = ProcessFaults(), t0 = rt::Now();
            for (const Move& m : moves)
                job.engine->BufferedCut(At(m.start), At(m.end));
            const std::int64_t f1 = ProcessFaults(), t1 = rt::Now();
            std::vector<qnvMoveReport> reports;
            job.engine->SimulateBufferedCuts(reports);
            benchmark::DoNotOptimize(reports.data());
            const std::int64_t f2 = ProcessFaults(), t2 = rt::Now();
            job.engine->OnSimulationEnded();
            const std::int64_t f3 = ProcessFaults(), t3 = rt::Now();
            field.Reset();
            const double fieldRun = Milliseconds([&] { field.Cut(moves, variant.shape, threads); });
            // Us turns nanoseconds into microseconds and the second factor makes milliseconds:
            // 5,000,000 ns become 5,000 us, then 5 ms.
            engineMs.push_back(Us(t3 - t0) * 1e-3);
            fieldMs.push_back(fieldRun);
            // Divides two times of the same run, so a slow spell of the machine that spans both
            // largely cancels. The reported ratio is the median of these, not the ratio of the two
            // medians.
            ratios.push_back(engineMs.back() / fieldRun);
            const rt::Record& r = rt::Get();
            // Each run overwrites this, so the last one decides about the header line and the
            // per-thread table, which also shows the last run.
            marked = r.master[rt::kFork] != 0 && r.master[rt::kJoin] != 0;
            phases.Add("engine ms", engineMs.back());
            phases.Add("field ms", fieldRun);
            phases.Add("engine / field", ratios.back());
            phases.Add("master: 1,000 BufferedCut calls", Us(t1 - t0));
            phases.Add("master: SimulateBufferedCuts", Us(t2 - t1));
            phases.Add("master: OnSimulationEnded", Us(t3 - t2));
            phases.Add("faults: BufferedCut calls", double(f1 - f0));
            phases.Add("faults: SimulateBufferedCuts", double(f2 - f1));
            phases.Add("faults: OnSimulationEnded", double(f3 - f2));
            if (marked)
            {
                AddRegion(phases, r, threads, int(moves.size()), t1);
                phases.Add("master: facade after the run of moves", Us(t2 - r.master[rt::kIterateLeave]));
                AddEnd(phases, r, t2, t3);
            }
        }
        // Manual time is given in seconds, hence the factor on the median in milliseconds.
        state.SetIterationTime(1e-3 * Median(engineMs));
    }
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 0;
    double load[3] = {0.0, 0.0, 0.0};
    // Linux only; where the file cannot be opened or read in full, the load prints as 0.0. Just
    // the first figure, the one-minute average, is shown.
    if (std::FILE* f = std::fopen("/proc/loadavg", "r"))
    {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = 0.0;
        std::fclose(f);
    }
    std::printf("\n%s, %d um, %d threads: medians of %d runs, us unless named (load %.1f)%s\n", variant.name,
                micrometres, threads, Runs(), load[0],
                marked ? "" : "; simulation built without QN_RUN_TIMELINE: facade calls only");
    phases.Print();
    // The record still holds the last run, as it is only cleared at the start of a run.
    if (marked)
        PrintThreads(rt::Get(), threads);
    std::fflush(stdout);
    state.counters["engine ms"] = Median(engineMs);
    state.counters["field ms"] = Median(fieldMs);
    state.counters["engine/field"] = Median(ratios);
    state.SetLabel(variant.name);
}
// Twelve combinations at 100 um plus two of variant 0 at 50 um. A single iteration is fixed
// because the repetition happens inside the loop through Runs(); further iterations would add
// their values to the same medians.
BENCHMARK(BM_RunTimeline)
    ->ArgNames({"variant", "threads", "spacing_um"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 8, 16}, {100}})
    ->Args({0, 1, 50})
    ->Args({0, 8, 50})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
