// The ball-level pocket of bench/EngineCutBench.cpp (100 x 100 x 20 box at
// 0.1 mm, 10 mm ball, 1,000 level moves 2 mm deep) on the three-direction
// stock, three ways in one process, alternating: the engine's buffered run
// on the three-direction stock, the engine's buffered run on the 3-axis
// stock (the yardstick), and the stripped pocket of
// ThreeDirectionPocketFloor.h (the floor the fixed nails allow). The floor's
// nails are compared nail by nail with the engine's (every field of every
// element of the three families) and hashed as the engine's stock is.
// FLOOR_RUNS sets the repetitions (5 unless set); medians are printed, with
// the process's minor page faults during each side's runs.
#include "EngineToolTestSupport.h"
#include "NailHash.h"
#include "PocketJob.h"
#include "ThreeDirectionPocketFloor.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/simulation/qnvRunTimeline.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Ardeval;
using namespace threedirectionfloor;
using Point = cadcam::qnTPoint3d<float>;

// Text that atoi reads as zero or less, such as "abc" or "-2", gives 5 just as an unset variable
// does.
int Runs()
{
    const char* text = std::getenv("FLOOR_RUNS");
    const int runs = text != nullptr ? std::atoi(text) : 0;
    return runs > 0 ? runs : 5;
}

// The nail families the floor cuts: FLOOR_FAMILIES bit d for family d (7
// unless set; with fewer the nails cannot agree, for the cost of one family).
int Families()
{
    // Unlike Runs, there is no fallback for bad text: "abc" gives 0, and Reset then builds no
    // intersector. Reset tests bits 0 to 2, so 5 cuts families 0 and 2 and leaves 1 fresh.
    const char* text = std::getenv("FLOOR_FAMILIES");
    return text != nullptr ? std::atoi(text) : 7;
}

// The vector comes by value, so sorting leaves the caller's run order alone. An even count takes
// the upper of the two middle values (index 2 of 4). An empty vector gives 0.0, which is what the
// counters show for a side that FLOOR_ONLY left out.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The process's minor page faults so far (every thread's).
double MinorFaults()
{
    // The count is cumulative since the process started, so callers subtract a reading taken
    // before the run.
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

// The callable runs once, between two reads of a monotonic clock, so a change of the system time
// cannot distort the result.
template <typename F> double Milliseconds(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Only the position is set; the orientation stays as the frame's default constructor leaves it.
MATH::Frame<float> At(const Point& p)
{
    MATH::Frame<float> f;
    f.position = p;
    return f;
}

// The radius and the 30.0 must equal those Floor's constructor gives BallEnd, since the nail
// comparison assumes that both sides cut with one shape.
enginetooltest::ToolPointer BallTool()
{
    return enginetooltest::ToolPointer(
        roadtest::OneFluteTool(enginetooltest::BallEnd(double(pocketjob::kRadius), 30.0)));
}

// The engine on built-in settings, as the engine's cutting bench sets it up.
struct EngineJob
{
    // An empty TMPDIR counts as unset. The settings path is put in place before the engine is
    // constructed, and the data model is forced before the precision, the tool and any stock.
    explicit EngineJob(std::int32_t dataModel)
    {
        const char* tmp = std::getenv("TMPDIR");
        const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        qnvEngineDebug::SetDefaultSettingsFilePath(
            misc::qnstring(folder + "/ThreeDirectionFloorBench-no-such-folder/ArdevalEngine.ini"));
        engine = std::make_unique<qnvEngine>();
        engine->ForceDataModel(dataModel);
        engine->SetPrecision(pocketjob::kSpacing);
        engine->SetTool(BallTool(), 1);
    }
    // The benchmark calls this before each timed engine run, so building the stock is not part of
    // the measured time.
    void NewStock()
    {
        // This second box has its minimum at 3e38 and its maximum at -3e38, so it is inverted and
        // contains no point.
        const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
        engine->SetStockCube(Point(0, 0, 0), Point(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop), none,
                             noneMax);
        // A set-up cut of zero length at twice the stock's height: at z = 40 over a top of 20,
        // even a 5 mm ball radius below the point stays clear of the stock, so no nail changes.
        const MATH::Frame<float> above = At(Point(0.0f, 0.0f, 2.0f * pocketjob::kTop));
        engine->Cut(above, above);
    }
    // The loop only queues the moves; SimulateBufferedCuts then runs them together.
    // OnSimulationEnded lies inside the measured call too, so the engine's closing work counts, as
    // the Finish calls count in Floor::Cut.
    void CutBuffered(const std::vector<pocketjob::Move>& moves)
    {
        for (const pocketjob::Move& m : moves)
            engine->BufferedCut(At(m.start), At(m.end));
        std::vector<qnvMoveReport> reports;
        engine->SimulateBufferedCuts(reports);
        // Keeps the optimizer from treating the otherwise unread reports as dead.
        benchmark::DoNotOptimize(reports.data());
        engine->OnSimulationEnded();
    }
    // The cast is to a reference, so it throws std::bad_cast if the job's workpiece is of another
    // type. The benchmark calls it on the jobs made with data model 3.
    qnvExtFieldWorkpiece& ThreeDirection()
    {
        return dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
    }
    std::unique_ptr<qnvEngine> engine;
};

// Heights and normals are compared as bytes, which is stricter than ==: 0.0 and -0.0 count as
// different, while two NaNs with equal bits count as the same. The remaining fields are compared
// by value.
bool SameElement(const Element& a, const Element& b)
{
    const qnvVertexData &p = a.vertexData, &q = b.vertexData;
    return std::memcmp(&a.height, &b.height, sizeof a.height) == 0 &&
           std::memcmp(p.normal, q.normal, sizeof p.normal) == 0 && p.deviation == q.deviation &&
           p.stamp == q.stamp && p.chunkId == q.chunkId && p.flag0 == q.flag0 && p.flag1 == q.flag1 &&
           p.flag2 == q.flag2 && p.auxId == q.auxId && a.GetUserValue() == b.GetUserValue();
}

// The stripped pocket: per thread, family and tool part one flat
// intersector, copied from the library's for the same options.
class Floor
{
public:
    // The stamps of the pocket's moves as the engine gives them: moves
    // counted from 0 after the stock's set-up, the flute's element kind, the
    // stamp flag set.
    static constexpr std::int32_t kFirstMove = 0;
    // Goes into the stamp word through FlatField::SetMoveInfo: with kind 1, move 0 is stored as 4
    // and move 999 as 4000.
    static constexpr std::int32_t kFluteKind = 1;

    // Keeps a pointer to the stock without owning it, so the stock must outlive this object and
    // stay uncut: Reset reads its surfaces again for every run.
    Floor(qnvExtFieldWorkpiece& fresh, int threads_)
        : stock(&fresh), threads(threads_), tool(enginetooltest::BallEnd(double(pocketjob::kRadius), 30.0))
    {
        // The nails are copied once, before the interleaving is changed; each Reset then starts
        // from these copies.
        for (int d = 0; d < 3; ++d)
            freshNails[d].Assign(fresh.GetSurface(d));
        // The model intersectors come from the division structures of this many threads.
        if (threads > 1)
            fresh.SetInterleaving(std::uint64_t(threads), false);
    }
    // Fresh nails and intersectors, not timed (the engine's stock reset is not timed either).
    void Reset()
    {
        // The profile is that of the tool's first element, and all the threads and families build
        // their intersectors from it.
        const cadcam::ToolElementProfileData& profile =
            tool.data.GetToolElementProfileData(tool.tool.GetElements()[0].GetElementId());
        for (int d = 0; d < 3; ++d)
            nails[d] = freshNails[d];
        // Dropping the old intersectors also drops their counters, so AppliedNodes and
        // TouchedCells describe the latest run alone.
        intersectors.clear();
        intersectors.resize(std::size_t(threads));
        // This is also the order in which Cut visits the parts for each move. Families hold
        // separate nails, so their order cannot change a result; parts of one family share nails,
        // so their order must stay the library's.
        for (int t = 0; t < threads; ++t)
            for (const int d : {2, 1, 0})
            {
                // The shift binds tighter than the mask: with 6, family 0 gives 0 and is skipped,
                // while 1 and 2 are built.
                if ((Families() >> d & 1) == 0)
                    continue;
                qnvListSurface& surface = stock->GetSurface(d);
                qnvSolidIntersectorStaticOptions options;
                // Thread t gets every threads-th row starting at row t: with 8 threads, thread 3
                // owns rows 3, 11, 19 and so on. No two threads share a nail, so the nails need no
                // lock.
                options.interleaving = FieldInterleaving(threads, t);
                options.verticalAxis = true;
                // The library's intersector serves only as a pattern. FlatIntersector copies its
                // sweepers and criteria, so it may go at the end of this pass, but it must live
                // until then because parts points into it.
                const qnvSolidIntersectorFactory::IntersectorPointer model =
                    qnvSolidIntersectorFactory::CreateTwoSidedIntersectors(options, profile, 0, surface);
                std::vector<const qnvSolidIntersectorTwoSides*> parts;
                // The factory may return one intersector or a collection of them; both become a
                // plain list here. A part that is not two-sided makes the reference cast throw.
                if (auto* collection = dynamic_cast<const qnvSolidIntersectorCollection*>(model.Get()))
                {
                    for (std::size_t k = 0; k < collection->GetCount(); ++k)
                        parts.push_back(
                            &dynamic_cast<const qnvSolidIntersectorTwoSides&>(collection->GetIntersector(k)));
                }
                else
                    parts.push_back(&dynamic_cast<const qnvSolidIntersectorTwoSides&>(*model));
                for (const qnvSolidIntersectorTwoSides* part : parts)
                    intersectors[std::size_t(t)].push_back(
                        {d, std::make_unique<FlatIntersector>(*part, surface, nails[d], options)});
            }
    }
    // Reset must have run first, since the region below indexes intersectors by thread number.
    // There is no work sharing over moves: each thread walks the whole list in order and cuts its
    // own rows, so no thread waits for another between moves.
    void Cut(const std::vector<pocketjob::Move>& moves)
    {
        const float extent = stock->GetLargestExtent();
        float base[3];
        for (int d = 0; d < 3; ++d)
            base[d] = stock->GetSurface(d).GetBaseOffset();
#pragma omp parallel num_threads(threads)
        {
            const int t = omp_get_thread_num();
            std::vector<Part>& mine = intersectors[std::size_t(t)];
            // Each thread has its own joint map. All of them snap the same traces in the same
            // order, so they arrive at the same end points without sharing state.
            TraceJointMap joints;
            const Point up(0.0f, 0.0f, 1.0f);
            qnvSolidIntersectorStaticOptions options;
            options.interleaving = FieldInterleaving(threads, t);
            options.verticalAxis = true;
            qnvIntersectionRequest request(options);
            // FlatIntersector throws unless this is set; it also refuses additive and immediately
            // applied requests.
            request.cut = true;
            for (std::size_t m = 0; m < moves.size(); ++m)
            {
                qnvRevolvedLinearToolTrace trace(moves[m].start, up, moves[m].end, up);
                // The snap comes before the change of axes, so the three families all start from
                // the same snapped trace.
                joints.SnapTrace(trace, TraceJointMap::Key{1, 0}, extent);
                MoveStampInfo stamp;
                stamp.move = kFirstMove + std::int32_t(m);
                stamp.code = kFluteKind;
                stamp.flagA = true;
                for (Part& part : mine)
                {
                    const int d = part.direction;
                    // Turns the axes cyclically so that the nail direction becomes the third
                    // coordinate: d = 0 gives (y, z, x), d = 1 gives (z, x, y) and d = 2 leaves
                    // (x, y, z). A cyclic turn keeps the handedness.
                    const auto axes = [d](const Point& p)
                    {
                        const float c[3] = {p.x, p.y, p.z};
                        return Point(c[(d + 1) % 3], c[(d + 2) % 3], c[d]);
                    };
                    // Heights in a family count from its base offset. The offset is taken from
                    // positions after the turn, and never from directions, which have no origin.
                    const Point down(0.0f, 0.0f, base[d]);
                    const qnvRevolvedLinearToolTrace local(
                        axes(trace.GetStoredStartPosition()) - down, axes(trace.GetStoredStartDirection()),
                        axes(trace.GetStoredEndPosition()) - down, axes(trace.GetStoredEndDirection()));
                    qnvSolidIntersectResult result;
                    part.intersector->Intersect(result, local, stamp, request);
                }
            }
            // The last run is still open and buffered after the final move; Finish closes it and
            // brings it into the nails.
            for (Part& part : mine)
            {
                bool changed = false;
                part.intersector->Finish(changed);
            }
        }
    }
    // Visits family, then j, then i, exactly as HashStock does, so equal nails feed both hashes
    // the same sequence.
    std::uint64_t Hash() const
    {
        NailHash hash;
        for (int d = 0; d < 3; ++d)
        {
            const FlatNails& n = nails[d];
            for (int j = 0; j < n.CountV(); ++j)
                for (int i = 0; i < n.CountU(); ++i)
                {
                    const std::size_t k = n.Index(i, j);
                    hash.AddNail(n.Data(k), n.Count(k));
                }
        }
        return hash.Get();
    }
    // Nails of the three families that differ from the stock's in any field of any element.
    std::int64_t Differences(const qnvExtFieldWorkpiece& cut, std::string& first) const
    {
        std::int64_t differ = 0;
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& surface = cut.GetSurface(d);
            const FlatNails& n = nails[d];
            for (int j = 0; j < n.CountV(); ++j)
                for (int i = 0; i < n.CountU(); ++i)
                {
                    const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
                    const std::size_t k = n.Index(i, j);
                    // The sizes are compared first, which keeps the element loop within both
                    // nails.
                    bool same = nail.size() == n.Count(k);
                    for (std::size_t e = 0; same && e < nail.size(); ++e)
                        same = SameElement(nail[e], n.Data(k)[e]);
                    if (same)
                        continue;
                    // Every differing nail is counted, but only the first one is written out, so
                    // the message stays short when many differ.
                    if (differ++ == 0)
                    {
                        char text[256];
                        std::snprintf(text, sizeof text, "family %d nail (%d, %d): %zu elements, floor %zu",
                                      d, i, j, nail.size(), n.Count(k));
                        first = text;
                        // Runs to the longer of the two nails; the side that has no element at e
                        // prints zeros.
                        for (std::size_t e = 0; e < std::max(nail.size(), n.Count(k)); ++e)
                        {
                            const Element* a = e < nail.size() ? &nail[e] : nullptr;
                            const Element* b = e < n.Count(k) ? &n.Data(k)[e] : nullptr;
                            std::snprintf(
                                text, sizeof text, "; [%zu] %.9g/%.9g n(%g %g %g)/(%g %g %g) s %d/%d f %d/%d",
                                e, a ? a->height : 0.0, b ? b->height : 0.0,
                                a ? a->vertexData.normal[0] : 0.0, a ? a->vertexData.normal[1] : 0.0,
                                a ? a->vertexData.normal[2] : 0.0, b ? b->vertexData.normal[0] : 0.0,
                                b ? b->vertexData.normal[1] : 0.0, b ? b->vertexData.normal[2] : 0.0,
                                a ? a->vertexData.stamp : 0, b ? b->vertexData.stamp : 0,
                                a ? a->vertexData.flag0 : 0, b ? b->vertexData.flag0 : 0);
                            first += text;
                        }
                    }
                }
        }
        return differ;
    }
    std::int64_t AppliedNodes() const
    {
        std::int64_t n = 0;
        for (const std::vector<Part>& parts : intersectors)
            for (const Part& p : parts)
                n += p.intersector->appliedNodes;
        return n;
    }
    std::int64_t TouchedCells() const
    {
        std::int64_t n = 0;
        for (const std::vector<Part>& parts : intersectors)
            for (const Part& p : parts)
                n += p.intersector->touchedCells;
        return n;
    }
    // Nails that needed more than one interval's room.
    std::size_t SpilledNails() const
    {
        // A nail that spilled keeps its mark after it shrinks, so this counts nails that spilled
        // at any time in the run.
        return nails[0].SpilledNails() + nails[1].SpilledNails() + nails[2].SpilledNails();
    }
    std::size_t PartsPerThread() const
    {
        // The first thread stands for the rest, as Reset builds the same families for each.
        return intersectors.empty() ? 0 : intersectors[0].size();
    }

private:
    struct Part
    {
        int direction;
        std::unique_ptr<FlatIntersector> intersector;
    };
    qnvExtFieldWorkpiece* stock;
    int threads;
    roadtest::RoadToolSetup tool;
    FlatNails freshNails[3];
    // The intersectors hold pointers to these members, so a Floor must not be moved once Reset has
    // run.
    FlatNails nails[3];
    // Indexed by thread, then in the cutting order set by Reset.
    std::vector<std::vector<Part>> intersectors;
};

std::uint64_t HashStock(const qnvExtFieldWorkpiece& stock)
{
    NailHash hash;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
                hash.AddNail(nail.data(), nail.size());
            }
    }
    return hash.Get();
}

// Which side a run of FLOOR_ONLY times: 0 all three alternating (default),
// 1 the floor alone, 2 the engine's three-direction run alone, 3 the 3-axis
// run alone (for instruction counts of one side under callgrind).
int Only()
{
    const char* text = std::getenv("FLOOR_ONLY");
    return text != nullptr ? std::atoi(text) : 0;
}

// With FLOOR_TIMELINE set, the last three-direction run's marks (only in a
// build with QN_RUN_TIMELINE): per thread its entry, cut, end and faults, in
// us after the fork, and the master's phases.
void PrintTimeline(int threads, std::int64_t before, std::int64_t after)
{
    // Without the variable the call returns before it reads the record.
    if (std::getenv("FLOOR_TIMELINE") == nullptr)
        return;
    namespace rt = Ardeval::runtimeline;
    const rt::Record& r = rt::Get();
    const std::int64_t* m = r.master;
    const auto us = [](std::int64_t ns) { return double(ns) * 1e-3; };
    // Thread and move times below are printed relative to this fork mark.
    const std::int64_t fork = m[rt::kFork];
    std::printf("timeline: call->iterate %.1f, iterate->fork %.1f, join->leave %.1f, ended: flush %.1f, "
                "rest %.1f, leave->call end %.1f (us)\n",
                us(m[rt::kIterateEnter] - before), us(fork - m[rt::kIterateEnter]),
                us(m[rt::kIterateLeave] - m[rt::kJoin]), us(m[rt::kEndedFlushed] - m[rt::kEndedEnter]),
                us(m[rt::kEndRunLeave] - m[rt::kEndedFlushed]), us(after - m[rt::kEndRunLeave]));
    std::printf("timeline: region fork->join %.1f us\n", us(m[rt::kJoin] - fork));
    // Bounded by the record's own capacity as well as by the thread count.
    for (int t = 0; t < threads && t < rt::kThreads; ++t)
    {
        const rt::ThreadRecord& o = r.threads[t];
        std::printf("  t%d in %.1f prepared %.1f cutEnd %.1f leaveEnd %.1f released %.1f faults %lld | moves "
                    "0:%.1f 1:%.1f 10:%.1f 500:%.1f 999:%.1f\n",
                    t, us(o.at[rt::kEnter] - fork), us(o.at[rt::kPrepared] - fork), us(o.at[rt::kCut] - fork),
                    us(o.at[rt::kLeaveEnd] - fork), us(o.at[rt::kReleased] - fork),
                    (long long)(o.faultsOut - o.faultsIn), us(o.moveDone[0] - fork), us(o.moveDone[1] - fork),
                    us(o.moveDone[10] - fork), us(o.moveDone[500] - fork), us(o.moveDone[999] - fork));
    }
    // Optionally writes a table with one line per move: the move's index, then each thread's
    // completion time in microseconds after the fork.
    if (const char* file = std::getenv("FLOOR_TIMELINE_MOVES"))
        if (FILE* f = std::fopen(file, "w"))
        {
            for (int i = 0; i < 1000 && i < rt::kMoves; ++i)
            {
                std::fprintf(f, "%d", i);
                for (int t = 0; t < threads && t < rt::kThreads; ++t)
                    std::fprintf(f, " %.1f", us(r.threads[t].moveDone[i] - fork));
                std::fprintf(f, "\n");
            }
            std::fclose(f);
        }
}

// The three sides alternating; the floor checked against the engine's nails.
void BM_ThreeDirectionFloor(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const int only = Only();
    const std::vector<pocketjob::Move> moves = pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth);
    // The third job is never cut. It supplies the fresh nails and surfaces from which Floor
    // builds, so its stock must exist before the Floor does.
    EngineJob three(3), axis(1), model(3);
    model.NewStock();
    Floor floor(model.ThreeDirection(), threads);
    // This setting is global to the process and governs both engine jobs; it goes back to 0 after
    // the runs.
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = threads;
    std::vector<double> threeMs, axisMs, floorMs, floorOverAxis, threeOverFloor, threeOverAxis;
    std::vector<double> threeFaults, axisFaults;
    for (auto _ : state)
    {
        for (int run = 0; run < Runs(); ++run)
        {
            if (only == 0 || only == 2)
            {
                three.NewStock();
                const double faults = MinorFaults();
                const std::int64_t before = Ardeval::runtimeline::Now();
                // The stock and the first fault reading are ready before the clock starts, so
                // neither is timed.
                threeMs.push_back(Milliseconds([&] { three.CutBuffered(moves); }));
                threeFaults.push_back(MinorFaults() - faults);
                PrintTimeline(threads, before, Ardeval::runtimeline::Now());
            }
            if (only == 0 || only == 3)
            {
                axis.NewStock();
                const double faults = MinorFaults();
                axisMs.push_back(Milliseconds([&] { axis.CutBuffered(moves); }));
                axisFaults.push_back(MinorFaults() - faults);
            }
            if (only == 0 || only == 1)
            {
                floor.Reset();
                floorMs.push_back(Milliseconds([&] { floor.Cut(moves); }));
            }
            if (only == 0)
            {
                // Each ratio pairs runs of the same pass, so slow drift in machine speed affects
                // both terms alike.
                floorOverAxis.push_back(floorMs.back() / axisMs.back());
                threeOverFloor.push_back(threeMs.back() / floorMs.back());
                threeOverAxis.push_back(threeMs.back() / axisMs.back());
            }
        }
        // The library expects seconds, hence the factor. The floor's median is reported, or the
        // engine's three-direction median if the floor did not run.
        state.SetIterationTime(1e-3 * Median(floorMs.empty() ? threeMs : floorMs));
    }
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 0;
    state.counters["three-direction ms"] = Median(threeMs);
    state.counters["3-axis ms"] = Median(axisMs);
    state.counters["floor ms"] = Median(floorMs);
    state.counters["three-direction faults"] = Median(threeFaults);
    state.counters["3-axis faults"] = Median(axisFaults);
    if (only == 0)
    {
        // Medians of the per-run ratios.
        state.counters["floor/3-axis"] = Median(floorOverAxis);
        state.counters["three/floor"] = Median(threeOverFloor);
        state.counters["three/3-axis"] = Median(threeOverAxis);
    }
    // The comparison needs nails from both sides, so a run of one side ends here.
    if (only != 0)
        return;
    // Both sides still hold the nails of their last repetition, and those are what is compared.
    const std::uint64_t engineHash = HashStock(three.ThreeDirection());
    const std::uint64_t floorHash = floor.Hash();
    std::string first;
    const std::int64_t differ = floor.Differences(three.ThreeDirection(), first);
    char label[96];
    std::snprintf(label, sizeof label, "engine %016" PRIx64 " floor %016" PRIx64 " parts %zu", engineHash,
                  floorHash, floor.PartsPerThread());
    state.SetLabel(label);
    state.counters["nails differing"] = double(differ);
    state.counters["applied nodes"] = double(floor.AppliedNodes());
    state.counters["touched cells"] = double(floor.TouchedCells());
    state.counters["spilled nails"] = double(floor.SpilledNails());
    // A mismatch marks the benchmark as failed. Cutting fewer families than three ends here as
    // well, because the uncut families keep their fresh nails.
    if (differ != 0 || engineHash != floorHash)
        state.SkipWithError(("the floor's nails differ from the engine's: " + first).c_str());
}
// One iteration is enough because the body repeats the runs itself, and manual time makes the
// library report the median it is given.
BENCHMARK(BM_ThreeDirectionFloor)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
