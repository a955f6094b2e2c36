// The vertex-data visualiser's cached colouring: 4,194,304 records taken from
// the nails of the 1001 x 1001 pocket stock of bench/PocketEngine.h (two
// tools, eight operations, deviations written from a formula) coloured in
// modes -1, 1, 2, 9, 10 and 16 on 1 and 4 threads, beside a plain loop that
// looks each record's key up in the same scheme keys with std::upper_bound
// and writes the colour with the alpha (goals: every mode within 2 x the
// plain loop on one thread; 4 threads at least 3 x one thread). Beside
// them a stripped prototype gives the same colours through a plain per-move
// table, and the alternating cases time the three pass by pass.
#include "PocketEngine.h"

#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

namespace
{
using Point = cadcam::qnTPoint3d<float>;
// This is 2 to the power 22, a little over four times the 1,002,001 nails of the stock, so the
// nails repeat. It also stays below 2 to the power 24, so float(k) in TheJob is exact for every
// record index.
constexpr std::size_t kRecords = 4194304;

// The fixture that all cases share. The visualiser inside parameters is given the address of the
// engine's simulation list, so the engine has to live as long as the parameters are used.
struct Job
{
    std::unique_ptr<Ardeval::qnvEngine> engine;
    std::unique_ptr<Ardeval::qnvParameters> parameters;
    std::vector<Ardeval::qnvVertexData> records;
};

// The first call cuts the whole pocket, so each case calls this before its timing loop. The null
// check is not synchronised: the first call has to come from one thread, outside any parallel
// region. The cases later change only the colouring mode, which each of them sets for itself.
Job& TheJob()
{
    // Made once for all cases and never destroyed.
    static Job* job = nullptr;
    if (job != nullptr)
        return *job;
    job = new Job();
    job->engine = pocketengine::PocketStock("VertexColorBench", 1);
    const std::vector<pocketjob::Move> moves = pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth);
    for (std::size_t k = 0; k < moves.size(); ++k)
    {
        // True for one index only, so the second ball tool takes over halfway and the moves of
        // both halves carry different tools.
        if (k == moves.size() / 2)
            job->engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(
                                     enginetooltest::BallEnd(double(pocketjob::kRadius), 30.0))),
                                 2);
        // The product is taken before the integer division, which spreads the moves evenly over
        // operations 1 to 8. With 1,000 moves, moves 0 to 124 get 1, move 125 gets 2 and move 999
        // gets 7992 / 1000 + 1 = 8.
        job->engine->SetOperation(std::int32_t(k * 8 / moves.size()) + 1);
        job->engine->Cut(pocketengine::At(moves[k].start), pocketengine::At(moves[k].end));
    }
    job->engine->OnSimulationEnded();
    // The nails are read through the field workpiece, so the data model chosen above must be one
    // whose workpiece has this type.
    auto* stock = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(job->engine->GetWorkpiece());
    std::vector<Ardeval::qnvVertexData> nails;
    // The float quotient may fall just under a whole number, hence the rounding instead of a plain
    // cast. The extra one counts the nail at the far edge: 1000 intervals have 1001 nails.
    const int side = int(std::lround(pocketjob::kSide / pocketjob::kSpacing)) + 1;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            nails.push_back(stock->GetNail(i, j).vertexData);
    job->records.resize(kRecords);
    for (std::size_t k = 0; k < kRecords; ++k)
    {
        // After the last nail the copying starts again at the first. Only the fields written below
        // differ between the repeats, while the move index stays that of the nail.
        Ardeval::qnvVertexData d = nails[k % nails.size()];
        // A sine between -0.3 and 0.3 with a period of about 6,283 records, so neighbouring
        // records have close deviations while the whole set runs through the full range, past the
        // limits of both targets below.
        const float deviation = 0.3f * std::sin(0.001f * float(k));
        // The last argument alternates between 1 and 2, which are the two keys of the target map
        // set further down.
        Ardeval::EncodeGougeExcessValue(d.deviation, deviation, 1 + std::int32_t(k % 2));
        // The ids run from 0 to 4 and are never -1, so the chunk mode translates an id for every
        // record.
        d.chunkId = std::int32_t(k % 5);
        job->records[k] = d;
    }
    job->parameters = std::make_unique<Ardeval::qnvParameters>();
    Ardeval::qnvVertexDataVisualizer& v = *job->parameters->GetVertexDataVisualizer();
    const Ardeval::qnvSimulationList& list = *job->engine->GetSimulationList();
    v.SetSimulationList(&list);
    // The tools are taken from the finished list, after the second SetTool, so that both tools can
    // get a colour.
    v.UpdateToolColorMap(list.tools);
    std::map<std::int32_t, Ardeval::qnvVertexDataVisualizer::TargetEntry> targets;
    targets[1] = {-0.1f, 0.1f, Ardeval::qnvColorData(10, 20, 30, 255)};
    targets[2] = {-0.2f, 0.2f, Ardeval::qnvColorData(40, 50, 60, 255)};
    v.SetTargetMap(targets);
    // The offset mode subtracts this value before its lookup: a deviation of 0.08 is looked up as
    // 0.03.
    v.GetOffsetDeviationColorScheme().SetOffsetValue(0.05f);
    // Chunk ids 1 to 4 name global chunks, 0 the default one.
    static const std::vector<std::int32_t> localToGlobal = {3, 7, 1, 9};
    Ardeval::qnvVertexDataVisualizer::ChunkLookup chunks;
    // The lookup holds only the address of the vector. It is static because the visualiser hands
    // the lookup out again long after this function has returned.
    chunks.localToGlobal = &localToGlobal;
    chunks.defaultGlobalId = 5;
    v.SetChunkLookup(chunks);
    return *job;
}

// Processor time of the calling thread in milliseconds; 2 s and 500,000 ns give 2000.5. Only a
// difference of two readings taken on the same thread means anything.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Passes over all records on the given number of threads (static schedule):
// makeWorker() gives each thread its own worker, called for every record
// index of its share. The counter is the slowest thread's own CPU time: on a
// loaded machine the wall time of several threads mostly tells how long
// they waited for a core.
template <typename MakeWorker>
void ThreadedPasses(benchmark::State& state, int threads, const MakeWorker& makeWorker)
{
    const std::int64_t n = std::int64_t(kRecords);
    // The figure is a minimum over passes of a maximum over threads. Passes with threads at 10,
    // 12, 11 ms and 9, 14, 9 ms give 12 and 14, and 12 is reported. The large start value gives
    // way to the first pass.
    double bestSlowestThread = 1e30;
    for (auto _ : state)
    {
        double slowestThread = 0.0;
#pragma omp parallel num_threads(threads) reduction(max : slowestThread)
        {
            // Read inside the region, because every thread has its own clock, and before the
            // worker is made, so that building the worker counts as part of the pass.
            const double start = ThreadCpuMs();
            // One worker per thread: a worker may carry state that changes from call to call, such
            // as the move list view in Colour, which must not be shared.
            auto worker = makeWorker();
            // No barrier before the clock is read: a thread that waits for
            // a descheduled one spins, and the spin is not its own work.
#pragma omp for schedule(static) nowait
            for (std::int64_t k = 0; k < n; ++k)
                worker(std::size_t(k));
            // Inside the region this is the thread's private copy; the max reduction merges the
            // copies when the region ends.
            slowestThread = ThreadCpuMs() - start;
        }
        bestSlowestThread = std::min(bestSlowestThread, slowestThread);
        benchmark::ClobberMemory();
    }
    state.counters["slowest_thread_cpu_ms"] = bestSlowestThread;
    // The rate is divided by the time the case is registered with. Both users of this function ask
    // for real time, so it follows the wall clock, unlike the counter above.
    state.counters["vertices/s"] =
        benchmark::Counter(double(kRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Measures GetVertexColorCached. The mode is set once, before any thread starts, and the threads
// then share the visualiser, the records and the output. Each writes only the colours of its own
// indices, so no lock is needed.
void Colour(benchmark::State& state, std::int32_t mode)
{
    Job& job = TheJob();
    Ardeval::qnvVertexDataVisualizer& v = *job.parameters->GetVertexDataVisualizer();
    v.SetColoringMode(mode);
    std::vector<Ardeval::qnvColorData> colours(kRecords);
    Ardeval::qnvSimulationList& list = *job.engine->GetSimulationList();
    // The closure returned here owns its move list view, and mutable lets the call receive that
    // view as a non-const object. A new view is made for every thread and every pass.
    ThreadedPasses(state, int(state.range(0)), [&] {
        return [&v, &job, &colours, context = Ardeval::qnvMoveListView(list, Ardeval::qnvLocalMoveList::Region())](
                   std::size_t k) mutable { v.GetVertexColorCached(job.records[k], context, colours[k]); };
    });
    benchmark::DoNotOptimize(colours.data());
}

// The plain loop: the record's move index as the key into the tool scheme's keys.
inline Ardeval::qnvColorData YardstickColour(const Ardeval::qnvVertexData& record, const std::vector<float>& keys,
                                            const std::vector<Ardeval::qnvColorData>& palette)
{
    // Folds the move index into the range of a small scheme: move 13 gives key 5.
    const float key = float(record.GetMoveIndex() % 8);
    const auto at = std::upper_bound(keys.begin(), keys.end(), key);
    // A key at or above the last scheme key makes upper_bound return the end, which is clamped to
    // the last colour. The tables must hold at least one entry, as there is no colour to fall back
    // on.
    Ardeval::qnvColorData c = palette[std::min<std::size_t>(std::size_t(at - keys.begin()), keys.size() - 1)];
    c.alpha = 255;
    return c;
}

void YardstickPass(const Job& job, const std::vector<float>& keys, const std::vector<Ardeval::qnvColorData>& palette,
                   std::vector<Ardeval::qnvColorData>& colours)
{
    for (std::size_t k = 0; k < kRecords; ++k)
        colours[k] = YardstickColour(job.records[k], keys, palette);
}

// Splits the scheme's pairs into two parallel arrays, so the search reads keys only. It appends,
// so both vectors must come in empty, and the keys must ascend for upper_bound to work.
void YardstickTables(const Job& job, std::vector<float>& keys, std::vector<Ardeval::qnvColorData>& palette)
{
    const Ardeval::qnvColorScheme& scheme =
        job.parameters->GetVertexDataVisualizer()->GetSchemeForDrawMode(WorkpieceDrawModes::WDM_TOOL);
    for (const Ardeval::qnvColorSchemeEntry& e : scheme.GetEntries())
    {
        keys.push_back(e.first);
        palette.push_back(e.second);
    }
}

void Yardstick(benchmark::State& state)
{
    Job& job = TheJob();
    std::vector<float> keys;
    std::vector<Ardeval::qnvColorData> palette;
    YardstickTables(job, keys, palette);
    std::vector<Ardeval::qnvColorData> colours(kRecords);
    for (auto _ : state)
    {
        YardstickPass(job, keys, palette, colours);
        benchmark::DoNotOptimize(colours.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices/s"] =
        benchmark::Counter(double(kRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The plain loop on 1 and 4 threads, timed as the colouring is: what the
// machine's memory gives a pass over the same records.
void YardstickThreads(benchmark::State& state)
{
    Job& job = TheJob();
    std::vector<float> keys;
    std::vector<Ardeval::qnvColorData> palette;
    YardstickTables(job, keys, palette);
    std::vector<Ardeval::qnvColorData> colours(kRecords);
    // This worker has no state of its own. The tables are only read and each index is written by
    // one thread, so capturing everything by reference is enough.
    ThreadedPasses(state, int(state.range(0)), [&] {
        return [&](std::size_t k) { colours[k] = YardstickColour(job.records[k], keys, palette); };
    });
    benchmark::DoNotOptimize(colours.data());
}

// The least code that gives the same colours: what a record's move decides
// is read from a plain per-move table made once per pass, the rest of the
// rule (deviation decode and step scan, chunk translation, collision and
// highlight) is applied inline with the mode fixed at compile time.
struct PlainTable
{
    // In the other modes each entry stays at the default colour and the record loop does not read
    // it.
    std::vector<Ardeval::qnvColorData> moveColour; // modes 1 and 9
    std::vector<std::uint8_t> collided;           // collision override possible
    std::int32_t moveCount = 0;
};

template <std::int32_t Mode>
void PlainPass(const Ardeval::qnvVertexDataVisualizer& v, const Ardeval::qnvSimulationList& list,
               const std::vector<Ardeval::qnvVertexData>& records, std::vector<Ardeval::qnvColorData>& colours)
{
    using V = Ardeval::qnvVertexDataVisualizer;
    PlainTable t;
    // The table is built again on every call, so its cost is part of each timed pass. The settings
    // below are likewise read once, before the record loop.
    t.moveCount = list.moveList.GetMoveCount();
    t.moveColour.resize(std::size_t(t.moveCount));
    t.collided.resize(std::size_t(t.moveCount));
    const Ardeval::qnvColorScheme& tools = *static_cast<const Ardeval::qnvColorScheme*>(v.GetToolColorScheme());
    const Ardeval::qnvColorScheme& operations =
        *static_cast<const Ardeval::qnvColorScheme*>(v.GetOperationColorScheme());
    const bool showCollisions = v.GetShowCollisions();
    const Ardeval::qnvColorData base = v.GetDefaultColor();
    for (std::int32_t m = 0; m < t.moveCount; ++m)
    {
        const Ardeval::qnvToolMove& move = list.moveList.GetMoveUnsafe(m);
        Ardeval::qnvColorData c = base;
        if (Mode == V::kTool && !tools.empty())
        {
            const std::int32_t i = v.GetToolColorIndex(move);
            // The index is clamped into the scheme at both ends: with three entries, -1 becomes 0
            // and 7 becomes 2. The test for an empty scheme above keeps the upper bound from
            // becoming -1.
            c = tools[std::size_t(std::min(std::max(i, 0), std::int32_t(tools.size()) - 1))].second;
        }
        if (Mode == V::kOperation)
            V::LookupStep(operations, float(move.GetParameters().operationId), c);
        t.moveColour[std::size_t(m)] = c;
        // The global switch and the move's flag bit are joined here, so the record loop has one
        // byte to test beside the record's own flag.
        t.collided[std::size_t(m)] = showCollisions && (move.GetFlags() & 0x2u) != 0;
    }
    const std::int32_t drawMove = Ardeval::qnvEngineDebug::GetInstance()->m_DrawMove.value;
    const bool untouchedExcess = Ardeval::qnvEngineDebug::GetInstance()->m_GEUntouchedAreasAllwaysExcess.value;
    // The offset read below belongs to whichever scheme is chosen here, so plain deviation mode
    // uses its own scheme's offset and not the 0.05 of TheJob. The scheme reached through the
    // const_cast is only read.
    const Ardeval::qnvColorScheme& deviations = *static_cast<const Ardeval::qnvColorScheme*>(
        Mode == V::kDeviation ? v.GetDeviationColorScheme() : &const_cast<V&>(v).GetOffsetDeviationColorScheme());
    const float offset = deviations.GetOffsetValue();
    const Ardeval::qnvColorScheme& chunkScheme = *static_cast<const Ardeval::qnvColorScheme*>(v.GetChunksColorScheme());
    const V::ChunkLookup chunks = v.GetChunkLookup();
    const std::size_t n = records.size();
    for (std::size_t k = 0; k < n; ++k)
    {
        const Ardeval::qnvVertexData& d = records[k];
        const std::int32_t index = d.GetMoveIndex();
        // One unsigned comparison covers both ends: an index of -1 turns into 4294967295 and fails
        // just as an index past the last move does. Every access to the table depends on it.
        const bool present = std::uint32_t(index) < std::uint32_t(t.moveCount);
        Ardeval::qnvColorData c = base;
        if (Mode == V::kTool)
        {
            // Three cases: a listed move takes its table colour, an index past the list is itself
            // looked up as a key, and a negative index keeps the default colour.
            if (present)
                c = t.moveColour[std::size_t(index)];
            else if (index >= 0)
                V::LookupStep(tools, float(index), c);
        }
        if (Mode == V::kOperation && present)
            c = t.moveColour[std::size_t(index)];
        if (Mode == V::kDeviation || Mode == V::kDeviationOffset)
        {
            const std::int32_t word = d.deviation;
            // These two words stand for no deviation, and such records keep the default colour.
            if (word != -1 && word != INT_MAX)
            {
                // The shift drops the low seven bits and keeps the sign; a word of 1280 passes 10
                // on to be unpacked.
                float dev = Ardeval::UnpackCompactFloat(word >> 7);
                // Mirrors the deviation of a record without a listed move about the offset, so
                // that it ends above it. With offset 0.05, -0.02 becomes 0.1 + 0.02 = 0.12.
                if (!present && untouchedExcess && offset > dev)
                    dev = 2.0f * offset - dev;
                // Has to follow the mirroring, which works on the unshifted value: the 0.12 from
                // above is looked up as 0.07.
                if (Mode == V::kDeviationOffset)
                    dev -= offset;
                V::LookupStep(deviations, dev, c);
            }
        }
        if (Mode == V::kChunks && d.chunkId != -1)
        {
            const std::int32_t g =
                Ardeval::TranslateLocalChunkIdToGlobal(chunks.localToGlobal, chunks.defaultGlobalId, d.chunkId);
            // More chunks than colours wrap around: chunk 9 in a scheme of eight takes entry 1.
            // The empty test also prevents a modulo by zero.
            if (g >= 0 && !chunkScheme.empty())
                c = chunkScheme[std::size_t(g) % chunkScheme.size()].second;
        }
        // Collision needs both the move's table entry and the record's flag, and present has to be
        // tested before the table is indexed.
        if ((Mode == V::kSolid || Mode == V::kTool || Mode == V::kOperation) && present &&
            t.collided[std::size_t(index)] && d.flag0 != 0)
            c = v.GetCollisionColor();
        // Comes last so that the highlight wins over a collision. A draw move of -1 marks the
        // records whose index is -1, and anything lower turns the highlight off.
        if (drawMove >= -1 && drawMove == index)
            c = V::kHighlightColor;
        // Whatever colour was chosen, collision and highlight included, gets the default colour's
        // alpha in the top byte: 0x80112233 with alpha 255 becomes 0xFF112233.
        colours[k] = Ardeval::qnvColorData::FromWord((c.ToWord() & 0x00FFFFFFu) | std::uint32_t(base.alpha) << 24);
    }
}

void PlainPassOfMode(std::int32_t mode, const Ardeval::qnvVertexDataVisualizer& v,
                     const Ardeval::qnvSimulationList& list, const std::vector<Ardeval::qnvVertexData>& records,
                     std::vector<Ardeval::qnvColorData>& colours)
{
    using V = Ardeval::qnvVertexDataVisualizer;
    // Turns the run-time mode into one of the compiled passes. Each mode without a case of its own
    // runs the offset pass, so a newly registered mode needs its case here.
    switch (mode)
    {
    case V::kSolid:
        return PlainPass<V::kSolid>(v, list, records, colours);
    case V::kTool:
        return PlainPass<V::kTool>(v, list, records, colours);
    case V::kDeviation:
        return PlainPass<V::kDeviation>(v, list, records, colours);
    case V::kOperation:
        return PlainPass<V::kOperation>(v, list, records, colours);
    case V::kChunks:
        return PlainPass<V::kChunks>(v, list, records, colours);
    default:
        return PlainPass<V::kDeviationOffset>(v, list, records, colours);
    }
}

// The prototype on one thread; it must give the visualiser's colours exactly.
void Prototype(benchmark::State& state, std::int32_t mode)
{
    Job& job = TheJob();
    Ardeval::qnvVertexDataVisualizer& v = *job.parameters->GetVertexDataVisualizer();
    v.SetColoringMode(mode);
    Ardeval::qnvSimulationList& list = *job.engine->GetSimulationList();
    std::vector<Ardeval::qnvColorData> colours(kRecords);
    for (auto _ : state)
    {
        PlainPassOfMode(mode, v, list, job.records, colours);
        benchmark::DoNotOptimize(colours.data());
        benchmark::ClobberMemory();
    }
    // The check runs after the timing loop, on the colours of the last pass, and compares whole
    // colours with alpha. A single difference marks the case as failed.
    Ardeval::qnvMoveListView context(list, Ardeval::qnvLocalMoveList::Region());
    std::size_t differing = 0;
    for (std::size_t k = 0; k < kRecords; ++k)
    {
        Ardeval::qnvColorData c;
        v.GetVertexColorCached(job.records[k], context, c);
        differing += c != colours[k] ? 1 : 0;
    }
    if (differing != 0)
        state.SkipWithError((std::to_string(differing) + " colours differ from the visualiser's").c_str());
    state.counters["vertices/s"] =
        benchmark::Counter(double(kRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// On a shared machine the load changes between cases: this one alternates
// the yardstick, the prototype and the visualiser (one thread) pass by pass
// and reports the ratios of their best passes.
void Alternating(benchmark::State& state, std::int32_t mode)
{
    using Clock = std::chrono::steady_clock;
    Job& job = TheJob();
    Ardeval::qnvVertexDataVisualizer& v = *job.parameters->GetVertexDataVisualizer();
    v.SetColoringMode(mode);
    Ardeval::qnvSimulationList& list = *job.engine->GetSimulationList();
    std::vector<float> keys;
    std::vector<Ardeval::qnvColorData> palette;
    YardstickTables(job, keys, palette);
    std::vector<Ardeval::qnvColorData> colours(kRecords);
    // Best time in milliseconds per slot: 0 is the plain loop, 1 the prototype, 2 the visualiser.
    double best[3] = {1e30, 1e30, 1e30};
    const auto timed = [&](int slot, auto&& pass) {
        const Clock::time_point start = Clock::now();
        pass();
        // Both barriers stand before the second clock reading, so the compiler cannot drop the
        // stores or move them out of the timed span.
        benchmark::DoNotOptimize(colours.data());
        benchmark::ClobberMemory();
        best[slot] = std::min(best[slot], std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    for (auto _ : state)
    {
        timed(0, [&] { YardstickPass(job, keys, palette, colours); });
        timed(1, [&] { PlainPassOfMode(mode, v, list, job.records, colours); });
        timed(2, [&] {
            // A fresh view for each pass, so nothing cached carries over from the previous one and
            // its construction is timed, as it is in Colour.
            Ardeval::qnvMoveListView context(list, Ardeval::qnvLocalMoveList::Region());
            for (std::size_t k = 0; k < kRecords; ++k)
                v.GetVertexColorCached(job.records[k], context, colours[k]);
        });
    }
    state.counters["yardstick_ms"] = best[0];
    state.counters["prototype_ms"] = best[1];
    state.counters["ours_ms"] = best[2];
    // The two best passes may come from different iterations; 30 ms over 20 ms gives 1.5.
    state.counters["ours/yardstick"] = best[2] / best[0];
    state.counters["ours/prototype"] = best[2] / best[1];
}
} // namespace

BENCHMARK(Yardstick)->Unit(benchmark::kMillisecond);
// Real time is needed with several threads, since the processor time of the main thread would
// cover only its own share of the records.
BENCHMARK(YardstickThreads)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Colour, modeMinus1, -1)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Colour, mode1, 1)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Colour, mode2, 2)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Colour, mode9, 9)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Colour, mode10, 10)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Colour, mode16, 16)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Prototype, modeMinus1, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Prototype, mode1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Prototype, mode2, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Prototype, mode9, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Prototype, mode10, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Prototype, mode16, 16)->Unit(benchmark::kMillisecond);
// A fixed count gives each of the three slots exactly eight passes to pick its best from.
BENCHMARK_CAPTURE(Alternating, modeMinus1, -1)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Alternating, mode1, 1)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Alternating, mode2, 2)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Alternating, mode9, 9)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Alternating, mode10, 10)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Alternating, mode16, 16)->Iterations(8)->Unit(benchmark::kMillisecond);
