// The vertex-data visualiser's cached colouring: 4,194,304 records taken from
// the nails of the 1001 x 1001 pocket stock of bench/PocketEngine.h (two
// tools, eight operations, deviations written from a formula) coloured in
// modes -1, 1, 2, 9, 10 and 16 on 1 and 4 threads, beside a plain loop that
// looks each record's key up in the same scheme keys with std::upper_bound
// and writes the colour with the alpha (goals: every mode within 2 x the
// plain loop on one thread; 4 threads at least 3 x one thread).
#include "PocketEngine.h"

#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Point = cadcam::qnTPoint3d<float>;
constexpr std::size_t kRecords = 4194304;

struct Job
{
    std::unique_ptr<Ardeval::qnvEngine> engine;
    std::unique_ptr<Ardeval::qnvParameters> parameters;
    std::vector<Ardeval::qnvVertexData> records;
};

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
        if (k == moves.size() / 2)
            job->engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(
                                     enginetooltest::BallEnd(double(pocketjob::kRadius), 30.0))),
                                 2);
        job->engine->SetOperation(std::int32_t(k * 8 / moves.size()) + 1);
        job->engine->Cut(pocketengine::At(moves[k].start), pocketengine::At(moves[k].end));
    }
    job->engine->OnSimulationEnded();
    auto* stock = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(job->engine->GetWorkpiece());
    std::vector<Ardeval::qnvVertexData> nails;
    const int side = int(std::lround(pocketjob::kSide / pocketjob::kSpacing)) + 1;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            nails.push_back(stock->GetNail(i, j).vertexData);
    job->records.resize(kRecords);
    for (std::size_t k = 0; k < kRecords; ++k)
    {
        Ardeval::qnvVertexData d = nails[k % nails.size()];
        const float deviation = 0.3f * std::sin(0.001f * float(k));
        Ardeval::EncodeGougeExcessValue(d.deviation, deviation, 1 + std::int32_t(k % 2));
        d.chunkId = std::int32_t(k % 5);
        job->records[k] = d;
    }
    job->parameters = std::make_unique<Ardeval::qnvParameters>();
    Ardeval::qnvVertexDataVisualizer& v = *job->parameters->GetVertexDataVisualizer();
    const Ardeval::qnvSimulationList& list = *job->engine->GetSimulationList();
    v.SetSimulationList(&list);
    v.UpdateToolColorMap(list.tools);
    std::map<std::int32_t, Ardeval::qnvVertexDataVisualizer::TargetEntry> targets;
    targets[1] = {-0.1f, 0.1f, Ardeval::qnvColorData(10, 20, 30, 255)};
    targets[2] = {-0.2f, 0.2f, Ardeval::qnvColorData(40, 50, 60, 255)};
    v.SetTargetMap(targets);
    v.GetOffsetDeviationColorScheme().SetOffsetValue(0.05f);
    return *job;
}

void Colour(benchmark::State& state, std::int32_t mode)
{
    Job& job = TheJob();
    Ardeval::qnvVertexDataVisualizer& v = *job.parameters->GetVertexDataVisualizer();
    v.SetColoringMode(mode);
    const int threads = int(state.range(0));
    std::vector<Ardeval::qnvColorData> colours(kRecords);
    Ardeval::qnvSimulationList& list = *job.engine->GetSimulationList();
    const std::int64_t n = std::int64_t(kRecords);
    for (auto _ : state)
    {
#pragma omp parallel num_threads(threads)
        {
            Ardeval::qnvMoveListView context(list, Ardeval::qnvLocalMoveList::Region());
#pragma omp for schedule(static)
            for (std::int64_t k = 0; k < n; ++k)
                v.GetVertexColorCached(job.records[std::size_t(k)], context, colours[std::size_t(k)]);
        }
        benchmark::DoNotOptimize(colours.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices/s"] =
        benchmark::Counter(double(kRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The plain loop: the record's move index as the key into the tool scheme's keys.
void Yardstick(benchmark::State& state)
{
    Job& job = TheJob();
    const Ardeval::qnvColorScheme& scheme =
        job.parameters->GetVertexDataVisualizer()->GetSchemeForDrawMode(WorkpieceDrawModes::WDM_TOOL);
    std::vector<float> keys;
    std::vector<Ardeval::qnvColorData> palette;
    for (const Ardeval::qnvColorSchemeEntry& e : scheme.GetEntries())
    {
        keys.push_back(e.first);
        palette.push_back(e.second);
    }
    const std::uint8_t alpha = 255;
    std::vector<Ardeval::qnvColorData> colours(kRecords);
    for (auto _ : state)
    {
        for (std::size_t k = 0; k < kRecords; ++k)
        {
            const float key = float(job.records[k].GetMoveIndex() % 8);
            const auto at = std::upper_bound(keys.begin(), keys.end(), key);
            Ardeval::qnvColorData c = palette[std::min<std::size_t>(std::size_t(at - keys.begin()), keys.size() - 1)];
            c.alpha = alpha;
            colours[k] = c;
        }
        benchmark::DoNotOptimize(colours.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices/s"] =
        benchmark::Counter(double(kRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(Yardstick)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Colour, modeMinus1, -1)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Colour, mode1, 1)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Colour, mode2, 2)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Colour, mode9, 9)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Colour, mode10, 10)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Colour, mode16, 16)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
