// The three-direction comparer on the pocket of the engine cut bench: a 100 x
// 100 x 20 mm box at 0.1 mm on data model 3 (1001 x 1001 x 201 nails), the
// 1,000 level moves of the 10 mm ball 2 mm deep, against a closed height
// field over the box (316 x 316 cells of two triangles on top, a sine floor
// 2 mm below the stock top with 0.3 mm amplitude, so that the pocket both
// gouges and leaves material; walls and a flat bottom: about 202,000
// triangles).
//
// Cases: the deviation pass after Update (every nail end point measured and
// classified) on 1 and 8 configured threads ("ThreadCount" of the parameter
// store's "OpenmpParams" section, in a fresh store folder), the same pass
// with UseGECalculationMode 4 (the distance queries alone, unsigned), the
// gouge and the excess report after the pass, the comparer's construction
// (its worker builds the distance calculator and the inside tester), and,
// side by side in this process, a plain loop over the same end points asking
// the distance calculator alone. The last case prints the figures and the
// ratios: 8 threads against 1, the signed pass against the plain loop and
// against the unsigned pass.
#include "PocketEngine.h"
#include "TargetComparisonJob.h"

#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>

#include <qnArdevalCore/collision/qnvPointInMeshTester.h>
#include <qnArdevalCore/comparison/qnvDistToolComparer.h>
#include <qnArdevalCore/comparison/qnvFieldWorkPieceComparerDistTool.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <mesh/qnDistToolMeshPoint.h>
#include <misc/qnIProgressHandlerBase.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace Ardeval;
using namespace targetcomparisonjob;

// The records hashed, so that a change to a report can be seen to keep them.
void PrintReportHash(const char* stock, bool gouge, const std::vector<ArdevalUtil::GougeReport>& report)
{
    std::uint64_t hash = 1469598103934665603ull;
    const auto mix = [&hash](const void* bytes, std::size_t n)
    {
        for (std::size_t b = 0; b < n; ++b)
            hash = (hash ^ static_cast<const unsigned char*>(bytes)[b]) * 1099511628211ull;
    };
    for (const ArdevalUtil::GougeReport& r : report)
    {
        mix(&r.deviation, sizeof r.deviation);
        mix(r.position, sizeof r.position);
        mix(&r.moveIndex, sizeof r.moveIndex);
        mix(&r.operationId, sizeof r.operationId);
        mix(&r.targetId, sizeof r.targetId);
    }
    std::printf("%s %s report: %zu records, hash %016llx\n", stock, gouge ? "gouge" : "excess", report.size(),
                static_cast<unsigned long long>(hash));
}

void PassCase(benchmark::State& state, std::int32_t mode, const char* name)
{
    Job& job = TheJob();
    const std::int32_t threads = static_cast<std::int32_t>(state.range(0));
    const ThreadCountScope scope(threads);
    qnvEngineDebug::GetInstance()->m_UseGECalculationMode.value = mode;
    qnvDistToolComparer comparer(&job.targets);
    double total = 0.0, processor = 0.0;
    for (auto _ : state)
    {
        comparer.Update();
        const double s = Time([&] { comparer.CalculateDeviations(job.Stock(), job.List(), nullptr); });
        state.SetIterationTime(s);
        total += s;
        processor += LastProcessorSeconds();
    }
    qnvEngineDebug::GetInstance()->m_UseGECalculationMode.value = 5;
    RecordSeconds(std::string(name) + "/" + std::to_string(threads), total, processor,
                  static_cast<double>(state.iterations()));
    // Every deviation word hashed, so that a change to the pass can be seen to keep its answers.
    std::uint64_t hash = 1469598103934665603ull;
    for (const std::int32_t word : StockWords(job))
        hash = (hash ^ static_cast<std::uint32_t>(word)) * 1099511628211ull;
    std::printf("%s pass on %d threads: deviation words hash %016llx\n", name, threads,
                static_cast<unsigned long long>(hash));
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(job.points.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CalculateDeviations(benchmark::State& state)
{
    PassCase(state, 5, "signed");
}

void BM_CalculateDeviationsUnsigned(benchmark::State& state)
{
    PassCase(state, 4, "unsigned");
}

// The reset of every deviation word that opens each pass after Update, on 1
// and 8 configured threads.
void BM_ResetDeviation(benchmark::State& state)
{
    Job& job = TheJob();
    const std::int32_t threads = static_cast<std::int32_t>(state.range(0));
    const ThreadCountScope scope(threads);
    qnvExtFieldWorkpiece& stock = job.Stock();
    for (auto _ : state)
        stock.ResetDeviation();
    std::uint64_t unset = 0;
    for (const std::int32_t word : StockWords(job))
        unset += word == -1 ? 1 : 0;
    state.counters["unset words"] = static_cast<double>(unset);
}

void BM_GetGougeReport(benchmark::State& state)
{
    Job& job = TheJob();
    const ThreadCountScope scope(8);
    qnvDistToolComparer comparer(&job.targets);
    comparer.CalculateDeviations(job.Stock(), job.List(), nullptr);
    const bool gouge = state.range(0) != 0;
    std::vector<ArdevalUtil::GougeReport> report;
    for (auto _ : state)
        comparer.GetGougeReport(job.Stock(), job.List(), 0.0f, report, nullptr, gouge);
    state.counters["regions"] = static_cast<double>(report.size());
    PrintReportHash("three-direction", gouge, report);
}

void BM_ComparerConstruction(benchmark::State& state)
{
    Job& job = TheJob();
    const ThreadCountScope scope(8);
    for (auto _ : state)
    {
        qnvDistToolComparer comparer(&job.targets);
        benchmark::DoNotOptimize(comparer.GetTester().Get());
    }
    state.counters["triangles"] = static_cast<double>(job.target.GetNumberOfTriangles());
}

// The distance alone: no sign, no stock, the calculator the comparer builds.
void BM_PlainDistanceLoop(benchmark::State& state)
{
    Job& job = TheJob();
    const std::int32_t threads = static_cast<std::int32_t>(state.range(0));
    const ThreadCountScope scope(threads);
    omp_set_num_threads(threads);
    const std::int32_t handles =
        std::max<std::int32_t>(100, static_cast<std::int32_t>(job.target.GetNumberOfTriangles() / 2048));
    auto calculator = distTool::CreateDistToolMeshPoint({{0, &job.target}}, handles, 16);
    TimePointLoop(state, "plain",
                  [&](std::size_t k)
                  {
                      P3f nearest, normal;
                      std::int32_t key = -1;
                      return static_cast<double>(
                          calculator->FindNearestWithMeshKey(job.points[k], nearest, normal, key));
                  });
}

// The signed deviation of end point k with the least code (mode 5: the
// distance, 0 within 1e-6, the sign by the tester's vote or quick vote along
// the point's nail), its word into word.
template <typename Calculator>
float StrippedPoint(Calculator& calculator, const qnvPointInMeshTester& tester, const Job& job, std::size_t k,
                    std::int32_t& word)
{
    const P3f& p = job.points[k];
    P3f nearest, normal;
    std::int32_t key = 0;
    float d = calculator.FindNearestWithMeshKey(p, nearest, normal, key);
    if (static_cast<double>(d) <= 1e-6)
        d = 0.0f;
    else
    {
        const P3f toTarget((nearest.x - p.x) / d, (nearest.y - p.y) / d, (nearest.z - p.z) / d);
        const int axis = job.directions[k];
        const bool inside = axis == 0   ? qnvDistToolComparer::IsInsideAlong<0>(tester, p, toTarget)
                            : axis == 1 ? qnvDistToolComparer::IsInsideAlong<1>(tester, p, toTarget)
                                        : qnvDistToolComparer::IsInsideAlong<2>(tester, p, toTarget);
        if (inside)
            d = -d;
    }
    EncodeGougeExcessValue(word, d, key);
    return d;
}

// The stripped signed pass: the same signed deviation of every end point
// (mode 5: the distance, 0 within 1e-6, the sign by the tester's vote or
// quick vote along the point's nail), from plain arrays, with no stock, no
// settings, no cells and no progress. Its words are compared with the
// comparer's.
void BM_StrippedSignedPass(benchmark::State& state)
{
    Job& job = TheJob();
    const std::int32_t threads = static_cast<std::int32_t>(state.range(0));
    const ThreadCountScope scope(threads);
    omp_set_num_threads(threads);
    qnvDistToolComparer comparer(&job.targets);
    const qnvPointInMeshTester& tester = *comparer.GetTester().Get();
    const std::int32_t handles =
        std::max<std::int32_t>(100, static_cast<std::int32_t>(job.target.GetNumberOfTriangles() / 2048));
    auto calculator = distTool::CreateDistToolMeshPoint({{0, &job.target}}, handles, 16);
    std::vector<std::int32_t> words(job.points.size(), 0);
    TimePointLoop(state, "stripped",
                  [&](std::size_t k) { return static_cast<double>(StrippedPoint(*calculator, tester, job, k, words[k])); });
    qnvEngineDebug::GetInstance()->m_UseGECalculationMode.value = 5;
    comparer.Update();
    comparer.CalculateDeviations(job.Stock(), job.List(), nullptr);
    const std::vector<std::int32_t> passWords = StockWords(job);
    std::size_t same = 0;
    for (std::size_t k = 0; k < words.size() && k < passWords.size(); ++k)
        same += words[k] == passWords[k] ? 1 : 0;
    std::printf("stripped pass on %d threads: %zu of %zu words equal to the comparer's\n", threads, same,
                passWords.size());
}

// The floor of the pass: the least code that gives its words and cells
// with the structure the pass keeps (the words reset, per direction one
// region per element index over the rows with dynamic chunks of one, each
// row visiting the columns whose nails reach that index, the cells of each
// row filed into the ordered maps after the passes), and no settings,
// progress, exception collection or priority.
namespace floorpass
{
using CellMap = qnvDistToolComparer::CellMap;
using Key = std::array<int, 3>;

// The pass's critical path on cores of its own, whatever the machine's load:
// per region the processor time of its slowest thread (its share of the
// loop, without the wait at the end), plus the calling thread's processor
// time between the regions.
struct Span
{
    double regions = 0.0, serial = 0.0, last = 0.0, work = 0.0;
    std::vector<double> share;
    explicit Span(int threads) : share(static_cast<std::size_t>(threads), 0.0) {}
    void Open() { serial += ThreadSeconds() - last; std::fill(share.begin(), share.end(), 0.0); }
    void Close()
    {
        regions += *std::max_element(share.begin(), share.end());
        for (const double t : share)
            work += t;
        last = ThreadSeconds();
    }
    double Total() const { return regions + serial; }
};

// The cells in the maps, each thread filling the x of its own ranges.
void File(CellMap& map, std::vector<std::vector<Key>>& rows, int threads, Span& span)
{
    std::vector<Key> all;
    for (const auto& row : rows)
        all.insert(all.end(), row.begin(), row.end());
    if (all.empty())
        return;
    int lo = all[0][0], hi = all[0][0];
    for (const Key& k : all)
    {
        lo = std::min(lo, k[0]);
        hi = std::max(hi, k[0]);
    }
    const std::size_t width = static_cast<std::size_t>(hi - lo) + 1;
    std::vector<std::map<int, std::map<int, int>>*> inner(width, nullptr);
    for (const Key& k : all)
        if (inner[static_cast<std::size_t>(k[0] - lo)] == nullptr)
            inner[static_cast<std::size_t>(k[0] - lo)] = &map[k[0]];
    const std::size_t ranges = std::min<std::size_t>(width, static_cast<std::size_t>(threads) * 4);
    std::vector<std::vector<Key>> parts(ranges);
    for (const Key& k : all)
        parts[static_cast<std::size_t>(k[0] - lo) * ranges / width].push_back(k);
    span.Open();
#pragma omp parallel num_threads(threads)
    {
        const double start = ThreadSeconds();
#pragma omp for schedule(dynamic, 1) nowait
        for (std::int64_t g = 0; g < static_cast<std::int64_t>(ranges); ++g)
        {
            std::vector<Key>& keys = parts[static_cast<std::size_t>(g)];
            std::sort(keys.begin(), keys.end());
            for (const Key& k : keys)
                (*inner[static_cast<std::size_t>(k[0] - lo)])[k[1]][k[2]] = 1;
        }
        span.share[static_cast<std::size_t>(omp_get_thread_num())] = ThreadSeconds() - start;
    }
    span.Close();
}

template <int Direction, typename Calculator>
void Surface(qnvExtFieldWorkpiece& stock, Calculator& calculator, const qnvPointInMeshTester& tester,
             const Targets& targets, int threads, CellMap (&maps)[2], Span& span)
{
    constexpr int axisU = (Direction + 1) % 3, axisV = (Direction + 2) % 3;
    qnvListSurface& surface = stock.GetSurface(Direction);
    const P3f origin = stock.GetFieldOrigin();
    const float su = surface.GetScalingU().spacing, sv = surface.GetScalingV().spacing;
    float edges[3];
    qnvDistToolComparer::GetCellEdges(stock, edges);
    const int rows = surface.GetCountV(), columns = surface.GetCountU();
    std::vector<std::vector<Key>> cells[2] = {std::vector<std::vector<Key>>(static_cast<std::size_t>(rows)),
                                              std::vector<std::vector<Key>>(static_cast<std::size_t>(rows))};
    const qnvTargetSurface& target = targets.begin()->second;
    // Each row's columns whose nails reach past the pass index: later passes visit those alone.
    std::vector<std::vector<int>> deep(static_cast<std::size_t>(rows));
    bool more = true;
    for (std::size_t k = 0; more; ++k)
    {
        bool found = false;
        span.Open();
#pragma omp parallel num_threads(threads) reduction(|| : found)
        {
        const double start = ThreadSeconds();
#pragma omp for schedule(dynamic, 1) nowait
        for (int r = 0; r < rows; ++r)
        {
            std::vector<int>& listed = deep[static_cast<std::size_t>(r)];
            if (k > 0 && listed.empty())
                continue;
            const float v = origin[axisV] + static_cast<float>(r) * sv;
            const std::size_t count = k == 0 ? static_cast<std::size_t>(columns) : listed.size();
            std::size_t kept = 0;
            for (std::size_t i = 0; i < count; ++i)
            {
                const int c = k == 0 ? static_cast<int>(i) : listed[i];
                const qnvSurfaceElementList* read = surface.GetNail(c, r);
                if (read == nullptr || read->size() <= k)
                    continue;
                found = true;
                if (read->size() > k + 1)
                {
                    if (k == 0)
                        listed.push_back(c);
                    else
                        listed[kept++] = c;
                }
                qnvSurfaceElement& e = (*surface.GetNailForWrite(c, r))[k];
                if (e.vertexData.deviation == -1)
                {
                    P3f p;
                    p[Direction] = origin[Direction] + e.height;
                    p[axisU] = origin[axisU] + static_cast<float>(c) * su;
                    p[axisV] = v;
                    P3f nearest, normal;
                    std::int32_t key = 0;
                    float d = calculator.FindNearestWithMeshKey(p, nearest, normal, key);
                    if (static_cast<double>(d) <= 1e-6)
                        d = 0.0f;
                    else
                    {
                        const P3f t((nearest.x - p.x) / d, (nearest.y - p.y) / d, (nearest.z - p.z) / d);
                        if (qnvDistToolComparer::IsInsideAlong<Direction>(tester, p, t))
                            d = -d;
                    }
                    EncodeGougeExcessValue(e.vertexData.deviation, d, key);
                }
                const float dev = qnvDistToolComparer::DecodeDeviation(e.vertexData.deviation);
                const bool gouge = dev < target.gougeTolerance;
                if (!gouge && !(dev > target.excessTolerance))
                    continue;
                Key cell;
                cell[Direction] = static_cast<int>(std::floor(e.height / edges[Direction]));
                cell[axisU] = c;
                cell[axisV] = r;
                cells[gouge ? 0 : 1][static_cast<std::size_t>(r)].push_back(cell);
            }
            if (k > 0)
                listed.resize(kept);
        }
        span.share[static_cast<std::size_t>(omp_get_thread_num())] = ThreadSeconds() - start;
        }
        span.Close();
        more = found;
    }
    for (int kind = 0; kind < 2; ++kind)
        File(maps[kind], cells[kind], threads, span);
}

template <typename Calculator>
void Pass(qnvExtFieldWorkpiece& stock, Calculator& calculator, const qnvPointInMeshTester& tester,
          const Targets& targets, int threads, CellMap (&maps)[2], Span& span)
{
    span.last = ThreadSeconds();
    stock.ResetDeviation();
    Surface<2>(stock, calculator, tester, targets, threads, maps, span);
    Surface<0>(stock, calculator, tester, targets, threads, maps, span);
    Surface<1>(stock, calculator, tester, targets, threads, maps, span);
    span.serial += ThreadSeconds() - span.last;
}
} // namespace floorpass

// Ours and the floor in turn, five times on 1 and on 8 threads: the medians
// and their 1 / 8 thread ratios; the floor's words and cells are checked
// against ours.
void BM_PassAndFloorInTurn(benchmark::State& state)
{
    Job& job = TheJob();
    std::map<std::string, std::vector<double>> seconds;
    // On 8 threads a handful of words may differ between any two passes: of
    // two equally near triangles the thread's warm start keeps the one it met
    // first, and which rows a thread had before is the schedule's choice.
    std::size_t differ[2] = {0, 0};
    bool sameCells = true;
    for (auto _ : state)
        for (int turn = 0; turn < 5; ++turn)
            for (const int threads : {1, 8})
            {
                const ThreadCountScope scope(threads);
                qnvDistToolComparer comparer(&job.targets);
                // The comparer's own calculator: its per-thread warm starts decide between equally near triangles.
                auto& calculator = *comparer.GetDistCalcMesh().Get();
                std::vector<std::int32_t> ours, floorWords;
                floorpass::CellMap maps[2];
                floorpass::Span span(threads);
                const auto runOurs = [&]
                {
                    comparer.Update();
                    const std::vector<double> before = TeamSeconds(threads);
                    seconds["ours/" + std::to_string(threads)].push_back(
                        Time([&] { comparer.CalculateDeviations(job.Stock(), job.List(), nullptr); }));
                    seconds["ours busiest/" + std::to_string(threads)].push_back(
                        Busiest(before, TeamSeconds(threads)));
                    ours = StockWords(job);
                };
                const auto runFloor = [&]
                {
                    const std::vector<double> before = TeamSeconds(threads);
                    seconds["floor/" + std::to_string(threads)].push_back(Time(
                        [&] { floorpass::Pass(job.Stock(), calculator, *comparer.GetTester().Get(), job.targets, threads,
                                              maps, span); }));
                    seconds["floor busiest/" + std::to_string(threads)].push_back(
                        Busiest(before, TeamSeconds(threads)));
                    floorWords = StockWords(job);
                };
                // The first pass over a new calculator warms its per-thread slots: each goes first in turn.
                if (turn % 2 == 0)
                {
                    runOurs();
                    runFloor();
                }
                else
                {
                    runFloor();
                    runOurs();
                }
                seconds["floor path/" + std::to_string(threads)].push_back(span.Total());
                seconds["floor serial/" + std::to_string(threads)].push_back(span.serial);
                seconds["floor work/" + std::to_string(threads)].push_back(span.work);
                std::size_t& most = differ[threads == 1 ? 0 : 1];
                std::size_t count = ours.size() == floorWords.size() ? 0 : ours.size() + floorWords.size();
                for (std::size_t k = 0; k < ours.size() && k < floorWords.size(); ++k)
                    count += ours[k] != floorWords[k] ? 1 : 0;
                most = std::max(most, count);
                sameCells = sameCells && maps[0] == comparer.GetCellMap(0) && maps[1] == comparer.GetCellMap(1);
            }
    const auto median = [&](const std::string& key)
    {
        std::vector<double> v = seconds[key];
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("in turn, medians of five (load %s): ours %.3f s / %.3f s = %.2f, floor %.3f s / %.3f s = %.2f, "
                "ours / floor on 8 threads %.2f; words of the floor unlike ours: at most %zu on 1 thread, %zu on 8; "
                "cells %s\n",
                LoadAverage().c_str(), median("ours/1"), median("ours/8"), median("ours/1") / median("ours/8"),
                median("floor/1"), median("floor/8"), median("floor/1") / median("floor/8"),
                median("ours/8") / median("floor/8"), differ[0], differ[1], sameCells ? "equal" : "DIFFER");
    std::printf("  the floor's critical path on cores of its own (slowest thread's processor time per region, plus "
                "the calling thread's between regions): %.3f s / %.3f s = %.2f\n",
                median("floor path/1"), median("floor path/8"), median("floor path/1") / median("floor path/8"));
    std::printf("  the busiest thread's processor time in the pass (with the passive wait policy its time at work): "
                "ours %.3f s / %.3f s = %.2f, floor %.3f s / %.3f s = %.2f\n",
                median("ours busiest/1"), median("ours busiest/8"), median("ours busiest/1") / median("ours busiest/8"),
                median("floor busiest/1"), median("floor busiest/8"),
                median("floor busiest/1") / median("floor busiest/8"));
    std::printf("  of it between regions %.3f s / %.3f s; the threads' processor time in the regions %.3f s / %.3f s "
                "(8 / 1 threads %.2f)\n",
                median("floor serial/1"), median("floor serial/8"), median("floor work/1"), median("floor work/8"),
                median("floor work/8") / median("floor work/1"));
}

// The four one-thread passes of BM_OneThreadInTurn, each a function of its
// own so that callgrind can count each alone (--toggle-collect=*OnceOnOneThread*).
__attribute__((noinline)) double OursOnceOnOneThread(qnvDistToolComparer& comparer, Job& job)
{
    comparer.Update();
    comparer.CalculateDeviations(job.Stock(), job.List(), nullptr);
    return 0.0;
}

template <typename Calculator>
__attribute__((noinline)) double StrippedOnceOnOneThread(Calculator& calculator, const qnvPointInMeshTester& tester,
                                                         const Job& job, std::vector<std::int32_t>& words)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < job.points.size(); ++k)
        sum += static_cast<double>(StrippedPoint(calculator, tester, job, k, words[k]));
    return sum;
}

template <typename Calculator> __attribute__((noinline)) double PlainOnceOnOneThread(Calculator& calculator, const Job& job)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < job.points.size(); ++k)
    {
        P3f nearest, normal;
        std::int32_t key = -1;
        sum += static_cast<double>(calculator.FindNearestWithMeshKey(job.points[k], nearest, normal, key));
    }
    return sum;
}

template <typename Calculator>
__attribute__((noinline)) double FloorOnceOnOneThread(Calculator& calculator, const qnvPointInMeshTester& tester,
                                                      Job& job)
{
    floorpass::CellMap maps[2];
    floorpass::Span span(1);
    floorpass::Pass(job.Stock(), calculator, tester, job.targets, 1, maps, span);
    return static_cast<double>(maps[0].size() + maps[1].size());
}

// On one thread, in turn (state.range(0) turns, the order rotating): the
// plain distance loop, the stripped signed pass over the end points in the
// pass's order, the floor of the pass and ours, all on the comparer's own
// calculator so that its warm start is the same for each. Medians of the
// calling thread's processor seconds; the stripped words are checked
// against ours.
void BM_OneThreadInTurn(benchmark::State& state)
{
    Job& job = TheJob();
    const ThreadCountScope scope(1);
    qnvEngineDebug::GetInstance()->m_UseGECalculationMode.value = 5;
    qnvDistToolComparer comparer(&job.targets);
    auto& calculator = *comparer.GetDistCalcMesh().Get();
    const qnvPointInMeshTester& tester = *comparer.GetTester().Get();
    const int turns = static_cast<int>(state.range(0));
    std::map<std::string, std::vector<double>> seconds;
    std::vector<std::int32_t> words(job.points.size(), 0);
    std::size_t differ = 0;
    bool strippedRan = false;
    double sink = 0.0;
    for (auto _ : state)
        for (int turn = 0; turn < turns; ++turn)
            for (int slot = 0; slot < 4; ++slot)
            {
                const int which = (slot + turn) % 4;
                static const char* const names[] = {"plain", "stripped", "floor", "ours"};
                const double start = ThreadSeconds();
                if (which == 0)
                    sink += PlainOnceOnOneThread(calculator, job);
                else if (which == 1)
                    sink += StrippedOnceOnOneThread(calculator, tester, job, words);
                else if (which == 2)
                    sink += FloorOnceOnOneThread(calculator, tester, job);
                else
                    sink += OursOnceOnOneThread(comparer, job);
                seconds[names[which]].push_back(ThreadSeconds() - start);
                strippedRan = strippedRan || which == 1;
                if (which == 3 && strippedRan)
                {
                    const std::vector<std::int32_t> ours = StockWords(job);
                    std::size_t count = ours.size() == words.size() ? 0 : ours.size() + words.size();
                    for (std::size_t k = 0; k < ours.size() && k < words.size(); ++k)
                        count += ours[k] != words[k] ? 1 : 0;
                    differ = std::max(differ, count);
                }
            }
    benchmark::DoNotOptimize(sink);
    const auto median = [&](const std::string& key)
    {
        std::vector<double> v = seconds[key];
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("one thread in turn, medians of %d (load %s): plain %.3f s, stripped %.3f s, floor %.3f s, ours "
                "%.3f s; ours / plain %.2f (goal <= 1.5), stripped / plain %.2f, floor / stripped %.2f, ours / "
                "stripped %.2f, ours / floor %.2f; words of the stripped pass unlike ours: at most %zu\n",
                turns, LoadAverage().c_str(), median("plain"), median("stripped"), median("floor"), median("ours"),
                median("ours") / median("plain"), median("stripped") / median("plain"),
                median("floor") / median("stripped"), median("ours") / median("stripped"),
                median("ours") / median("floor"), differ);
    for (const char* name : {"plain", "stripped", "floor", "ours"})
    {
        std::printf("  %-8s", name);
        for (const double t : seconds[name])
            std::printf(" %.3f", t);
        std::printf(" s\n");
    }
}

// The inside tester's answers at every end point (the vote, the quick
// votes, every ray's hits, the nearest hit below), hashed: a change to the
// tester's speed must leave the hash as it was.
void BM_TesterAnswers(benchmark::State& state)
{
    Job& job = TheJob();
    const ThreadCountScope scope(8);
    qnvDistToolComparer comparer(&job.targets);
    const qnvPointInMeshTester& tester = *comparer.GetTester().Get();
    const qnvMeshRayIntersector<RAY_MINUS_Z> below({{0, &job.target}});
    const std::int64_t n = static_cast<std::int64_t>(job.points.size());
    std::uint64_t sum = 0;
    for (auto _ : state)
    {
        sum = 0;
#pragma omp parallel for schedule(dynamic, 1024) num_threads(8) reduction(+ : sum)
        for (std::int64_t k = 0; k < n; ++k)
        {
            const P3f& p = job.points[static_cast<std::size_t>(k)];
            std::uint64_t h = 1469598103934665603ull;
            const auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
            mix(tester.IsInside(p));
            mix(tester.IsInsidePreferX(p));
            mix(tester.IsInsidePreferY(p));
            mix(tester.IsInsidePreferZ(p));
            std::vector<double> hits;
            const auto mixHits = [&]()
            {
                for (const double t : hits)
                {
                    std::uint64_t bits;
                    std::memcpy(&bits, &t, sizeof bits);
                    mix(bits);
                }
                mix(hits.size());
            };
            tester.GetXIntersector().GetRayHits(p, hits);
            mixHits();
            tester.GetYIntersector().GetRayHits(p, hits);
            mixHits();
            tester.GetZIntersector().GetRayHits(p, hits);
            mixHits();
            float distance = 3e38f;
            P3f normal;
            std::int32_t key = -1;
            if (below.GetNearestHit(p, distance, normal, key))
            {
                std::uint32_t bits;
                std::memcpy(&bits, &distance, sizeof bits);
                mix(bits);
            }
            sum += h;
        }
    }
    std::printf("tester answers at %lld points: hash %016llx\n", static_cast<long long>(n),
                static_cast<unsigned long long>(sum));
}

// The 3-axis comparer's pass over the nail tops of the data model 1 pocket
// (every word reset, every nail measured), on 1 and 8 configured threads.
void BM_FieldPass(benchmark::State& state)
{
    FieldJob& job = TheFieldJob();
    const std::int32_t threads = static_cast<std::int32_t>(state.range(0));
    const ThreadCountScope scope(threads);
    qnvFieldWorkPieceComparerDistTool comparer(&job.targets);
    qnvFieldWorkpiece& stock = job.Stock();
    // The worker's preparation (calculator and intersector) is not the pass's: it is joined first.
    {
        P3f closest, normal;
        std::int32_t id = 0;
        comparer.GetPointDeviation(stock, P3f(0, 0, -1e30f), closest, normal, id);
    }
    double total = 0.0, processor = 0.0;
    for (auto _ : state)
    {
        comparer.Update();
        const double s = Time([&] { comparer.CalculateDeviations(stock, nullptr); });
        state.SetIterationTime(s);
        total += s;
        processor += LastProcessorSeconds();
    }
    RecordSeconds("field/" + std::to_string(threads), total, processor, static_cast<double>(state.iterations()));
    std::uint64_t hash = 1469598103934665603ull;
    for (int j = 0; j < stock.GetNailCountY(); ++j)
        for (int i = 0; i < stock.GetNailCountX(); ++i)
            hash = (hash ^ static_cast<std::uint32_t>(*stock.GetNailDeviation(i, j))) * 1099511628211ull;
    std::printf("3-axis pass on %d threads: deviation words hash %016llx\n", threads,
                static_cast<unsigned long long>(hash));
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(job.points.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// The one-thread pass reports every four-row group: from the group's times
// the best 8-thread speed-up the pass's hand-out (chunks of 16 groups)
// allows, whatever the machine's load, and what chunks of one group would.
void BM_FieldChunkBound(benchmark::State& state)
{
    FieldJob& job = TheFieldJob();
    const ThreadCountScope scope(1);
    qnvFieldWorkPieceComparerDistTool comparer(&job.targets);
    TimingProgress progress;
    for (auto _ : state)
    {
        comparer.Update();
        progress.times.clear();
        const auto start = std::chrono::steady_clock::now();
        comparer.CalculateDeviations(job.Stock(), &progress);
        std::vector<double> group;
        auto last = start;
        const std::uint32_t groups = static_cast<std::uint32_t>((job.Stock().GetNailCountY() + 3) / 4);
        for (const auto& t : progress.times)
        {
            // The closing report names the step count, past the last group.
            if (t.first >= groups)
                break;
            const double s = std::chrono::duration<double>(t.second - last).count();
            // Groups not reported on their own share the time evenly.
            const std::size_t n = t.first + 1 > group.size() ? t.first + 1 - group.size() : 0;
            for (std::size_t k = 0; k < n; ++k)
                group.push_back(s / static_cast<double>(n));
            last = t.second;
        }
        double total = 0.0;
        for (const double g : group)
            total += g;
        const double bound16 = total / Makespan(group, 16, 8), bound1 = total / Makespan(group, 1, 8);
        std::printf("3-axis pass over %zu groups of four rows: best 1 / 8 threads with chunks of 16 groups %.2f, "
                    "of one group %.2f\n",
                    group.size(), bound16, bound1);
    }
}

// The 3-axis gouge (1) or excess (0) report from the stored words, nothing measured.
void BM_FieldGougeReport(benchmark::State& state)
{
    FieldJob& job = TheFieldJob();
    const ThreadCountScope scope(8);
    qnvFieldWorkPieceComparerDistTool comparer(&job.targets);
    comparer.CalculateDeviations(job.Stock(), nullptr);
    const bool gouge = state.range(0) != 0;
    std::vector<ArdevalUtil::GougeReport> report;
    for (auto _ : state)
        comparer.GetGougeReport(job.Stock(), job.List(), 0.0f, report, nullptr, gouge);
    state.counters["regions"] = static_cast<double>(report.size());
    PrintReportHash("3-axis", gouge, report);
}

// The distance alone over the same nail tops.
void BM_FieldPlainDistanceLoop(benchmark::State& state)
{
    FieldJob& job = TheFieldJob();
    const std::int32_t threads = static_cast<std::int32_t>(state.range(0));
    const MeshF& target = TheTarget();
    const std::int32_t handles =
        std::max<std::int32_t>(100, static_cast<std::int32_t>(target.GetNumberOfTriangles() / 2048));
    const ThreadCountScope scope(threads);
    auto calculator = distTool::CreateDistToolMeshPoint({{0, &target}}, handles, 16);
    TimePointLoop(
        state, "field-plain",
        [&](std::size_t k)
        {
            P3f nearest, normal;
            std::int32_t key = -1;
            return static_cast<double>(calculator->FindNearestWithMeshKey(job.points[k], nearest, normal, key));
        },
        static_cast<std::int64_t>(job.points.size()));
}

// Kinds: 0 the first list after the cuts (every nail measured), 1 the same
// list again (cached), 2 the list after a tolerance change (re-reported from
// the stored words), 3 the excess list after the gouge list, 4 the list
// after one more plunge of the ball (measured again).
void BM_FacadeGougeList(benchmark::State& state)
{
    const std::int32_t model = static_cast<std::int32_t>(state.range(0));
    const std::int32_t kind = static_cast<std::int32_t>(state.range(1));
    const std::int32_t threads = static_cast<std::int32_t>(state.range(2));
    const ThreadCountScope scope(threads);
    qnvEngine& engine = FacadeEngine(model);
    std::vector<ArdevalUtil::GougeReport> list;
    double total = 0.0, processor = 0.0;
    for (auto _ : state)
    {
        if (kind == 0)
            engine.GetTargetComparisonHandler()->Reset();
        else
            engine.GetGougeList(list);
        if (kind == 2)
            engine.SetGougeTolerance(engine.GetGougeTolerance(-1) == -0.05f ? -0.06f : -0.05f, -1);
        if (kind == 4)
        {
            const float x = 20.0f + 5.0f * static_cast<float>(state.iterations());
            engine.Cut(pocketengine::At(cadcam::qnTPoint3d<float>(x, 50, 30)),
                       pocketengine::At(cadcam::qnTPoint3d<float>(x, 50, pocketjob::kTop - 3.0f)));
        }
        const double s = Time([&] { kind == 3 ? engine.GetExcessList(list) : engine.GetGougeList(list); });
        state.SetIterationTime(s);
        total += s;
        processor += LastProcessorSeconds();
    }
    static const char* const names[] = {"first", "cached", "tolerance", "excess", "plunge"};
    RecordSeconds("model" + std::to_string(model) + "-" + names[kind] + "/" + std::to_string(threads), total,
                  processor, static_cast<double>(state.iterations()));
    state.counters["regions"] = static_cast<double>(list.size());
}

void FacadeCases(benchmark::internal::Benchmark* b)
{
    for (const int model : {1, 3})
    {
        b->Args({model, 0, 1})->Args({model, 0, 8});
        for (const int kind : {1, 2, 3, 4})
            b->Args({model, kind, 8});
    }
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void BM_Summary(benchmark::State& state)
{
    for (auto _ : state)
    {
    }
    const auto& s = Seconds();
    const auto at = [&s](const std::string& k) { return s.count(k) != 0 ? s.at(k) : 0.0; };
    const double points = JobMade() ? static_cast<double>(TheJob().points.size()) : 0.0;
    const double tops = static_cast<double>(TheFieldJob().points.size());
    std::printf("\n%.0f nail end points (3-axis: %.0f nail tops) against %zu triangles\n", points, tops,
                TheTarget().GetNumberOfTriangles());
    for (const auto& e : s)
        if (e.first.compare(0, 4, "cpu ") != 0)
            std::printf("  %-20s %9.3f s  %12.0f points/s  %6.2f processor s per s\n", e.first.c_str(), e.second,
                        e.second > 0 ? (e.first.compare(0, 5, "field") == 0 ? tops : points) / e.second : 0.0,
                        s.count("cpu " + e.first) != 0 && e.second > 0 ? s.at("cpu " + e.first) / e.second : 0.0);
    const auto ratio = [&](const char* label, const std::string& a, const std::string& b)
    {
        if (at(a) > 0 && at(b) > 0)
            std::printf("  %-66s %8.2f\n", label, at(a) / at(b));
    };
    ratio("signed pass 1 thread / 8 threads (goal >= 6)", "signed/1", "signed/8");
    ratio("  its processor time on 8 threads / on 1 thread", "cpu signed/8", "cpu signed/1");
    ratio("signed pass / plain distance loop, 1 thread (goal <= 1.5)", "signed/1", "plain/1");
    ratio("signed pass / plain distance loop, 8 threads", "signed/8", "plain/8");
    ratio("signed pass / unsigned pass, 1 thread", "signed/1", "unsigned/1");
    ratio("unsigned pass / plain distance loop, 1 thread", "unsigned/1", "plain/1");
    ratio("stripped signed pass / plain distance loop, 1 thread", "stripped/1", "plain/1");
    ratio("stripped signed pass / plain distance loop, 8 threads", "stripped/8", "plain/8");
    ratio("signed pass / stripped signed pass, 1 thread", "signed/1", "stripped/1");
    ratio("signed pass / stripped signed pass, 8 threads", "signed/8", "stripped/8");
    ratio("stripped signed pass 1 thread / 8 threads", "stripped/1", "stripped/8");
    ratio("3-axis pass 1 thread / 8 threads (goal >= 6)", "field/1", "field/8");
    ratio("  its processor time on 8 threads / on 1 thread", "cpu field/8", "cpu field/1");
    ratio("3-axis pass / plain distance loop on the tops, 1 thread", "field/1", "field-plain/1");
    ratio("3-axis pass / plain distance loop on the tops, 8 threads", "field/8", "field-plain/8");
    for (const char* model : {"model1", "model3"})
    {
        const std::string m(model);
        std::printf("  facade %s: first list 1 / 8 threads (goal >= 6) %.2f (processor time 8 / 1 threads %.2f), "
                    "cached list %.3f ms (goal < 1), after a tolerance change / first list (goal <= 0.1) %.3f\n",
                    model, at(m + "-first/8") > 0 ? at(m + "-first/1") / at(m + "-first/8") : 0.0,
                    at("cpu " + m + "-first/1") > 0 ? at("cpu " + m + "-first/8") / at("cpu " + m + "-first/1") : 0.0,
                    1e3 * at(m + "-cached/8"),
                    at(m + "-first/8") > 0 ? at(m + "-tolerance/8") / at(m + "-first/8") : 0.0);
    }
    for (const auto& hook : SummaryHooks())
        hook();
}

void Threads(benchmark::internal::Benchmark* b)
{
    b->Arg(1)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}
} // namespace

BENCHMARK(BM_CalculateDeviations)->Apply(Threads);
BENCHMARK(BM_CalculateDeviationsUnsigned)->Apply(Threads);
BENCHMARK(BM_PlainDistanceLoop)->Apply(Threads);
BENCHMARK(BM_ResetDeviation)->Arg(1)->Arg(8)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FieldPass)->Apply(Threads);
BENCHMARK(BM_FieldPlainDistanceLoop)->Apply(Threads);
BENCHMARK(BM_FieldChunkBound)->Iterations(5)->Unit(benchmark::kSecond);
BENCHMARK(BM_FieldGougeReport)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StrippedSignedPass)->Apply(Threads);
BENCHMARK(BM_GetGougeReport)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassAndFloorInTurn)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OneThreadInTurn)->Arg(5)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_TesterAnswers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ComparerConstruction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FacadeGougeList)->Apply(FacadeCases);
BENCHMARK(BM_Summary)->Iterations(1);
