// The gouge and excess lists through the engine on the pocket of the engine
// cut bench (100 x 100 x 20 mm at 0.1 mm, the 1,000 level moves of the 10 mm
// ball), data model 1 (1001 x 1001 nails) and data model 3 (1001 x 1001 x
// 201), against the closed height field target of about 202,000 triangles.
//
// Every case runs five turns, its variants alternating, and prints medians,
// so that one run of this binary gives every figure the speed goals are
// judged by:
//   - the 3-axis pass on 1 and 8 threads, beside a stripped pass (plain nail
//     tops, the same deviation rule and the same hand-out: groups of four
//     rows, chunks of 16, Hilbert blocks), with the words hashed on both
//     thread counts and compared with the stripped pass's;
//   - the first list after the cuts (the worker done) on 1 and 8 threads,
//     the cached list, the list after a tolerance change, the excess list
//     after the gouge list and the list after one more plunge, per model.
// Run pinned, e.g. `taskset -c 0-7 bench/GougeListBench`, once with the
// default wait policy and once with OMP_WAIT_POLICY=passive.
#include "PocketEngine.h"
#include "TargetComparisonJob.h"

#include <qnArdevalCore/comparison/qnvFieldWorkPieceComparerDistTool.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace Ardeval;
using namespace targetcomparisonjob;
using Point = qnvFieldWorkPieceComparerDistTool::Point;

constexpr int kTurns = 5;

std::string LoadAverage()
{
    char text[64] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r"))
    {
        if (std::fgets(text, sizeof text, f) == nullptr)
            text[0] = '\0';
        std::fclose(f);
    }
    std::string load(text);
    return load.substr(0, load.find(' ', load.find(' ') + 1));
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The processor seconds so far of each thread of a team of n (the runtime
// keeps its threads between regions of one size).
std::vector<double> TeamSeconds(int n)
{
    std::vector<double> seconds(static_cast<std::size_t>(n), 0.0);
#pragma omp parallel num_threads(n)
    seconds[static_cast<std::size_t>(omp_get_thread_num())] = ThreadSeconds();
    return seconds;
}

double Total(const std::vector<double>& before, const std::vector<double>& after)
{
    double sum = 0.0;
    for (std::size_t t = 0; t < before.size() && t < after.size(); ++t)
        sum += after[t] - before[t];
    return sum;
}

double Busiest(const std::vector<double>& before, const std::vector<double>& after)
{
    double most = 0.0;
    for (std::size_t t = 0; t < before.size() && t < after.size(); ++t)
        most = std::max(most, after[t] - before[t]);
    return most;
}

using Samples = std::map<std::string, std::vector<double>>;

double Median(const Samples& samples, const std::string& key)
{
    const auto it = samples.find(key);
    if (it == samples.end() || it->second.empty())
        return 0.0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ratio(double a, double b)
{
    return b > 0.0 ? a / b : 0.0;
}

std::uint64_t WordHash(qnvFieldWorkpiece& stock)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (int j = 0; j < stock.GetNailCountY(); ++j)
        for (int i = 0; i < stock.GetNailCountX(); ++i)
            hash = (hash ^ static_cast<std::uint32_t>(*stock.GetNailDeviation(i, j))) * 1099511628211ull;
    return hash;
}

std::uint64_t ReportHash(const std::vector<ArdevalUtil::GougeReport>& report)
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
    return hash;
}

// The stripped 3-axis pass: the same signed deviation of every nail top
// from plain arrays (heights copied out once), through the comparer's own
// calculator and vertical test, handed out as the pass must (groups of four
// rows, dynamic chunks of 16, 4 x 4 Hilbert blocks), with no stock, no
// settings, no progress, no exception collection.
namespace stripped
{
struct Field
{
    int nx = 0, ny = 0;
    float sx = 0, ox = 0, sy = 0, oy = 0, z0 = 0, h = 0;
    std::vector<float> height;
    std::vector<std::int32_t> words;
};

Field Read(qnvFieldWorkpiece& stock)
{
    Field f;
    f.nx = stock.GetNailCountX();
    f.ny = stock.GetNailCountY();
    const auto& xy = stock.GetXYScalings();
    f.sx = xy[0].spacing;
    f.ox = xy[0].origin;
    f.sy = xy[1].spacing;
    f.oy = xy[1].origin;
    f.z0 = stock.GetFieldOrigin().z;
    f.h = stock.GetPrecision();
    f.height.resize(static_cast<std::size_t>(f.nx) * static_cast<std::size_t>(f.ny));
    for (int j = 0; j < f.ny; ++j)
        for (int i = 0; i < f.nx; ++i)
            f.height[static_cast<std::size_t>(j) * static_cast<std::size_t>(f.nx) + static_cast<std::size_t>(i)] =
                stock.GetNailHeight(i, j);
    f.words.assign(f.height.size(), -1);
    return f;
}

float Deviation(const qnvFieldWorkPieceComparerDistTool& comparer, const Point& p, float h, std::int32_t& id)
{
    Point q, n;
    std::int32_t idDist = 0;
    const float d = comparer.GetDistCalcMesh()->FindNearestWithMeshKey(p, q, n, idDist);
    std::int32_t idIn = 0;
    const bool inside = comparer.VerticalTest(p, idIn) < 0.0f;
    Point v = d != 0.0f ? Point((q.x - p.x) / d, (q.y - p.y) / d, (q.z - p.z) / d) : n;
    if (d == 0.0f)
        v.Normalize();
    const auto in = [&](const Point& x, std::int32_t& k) { return comparer.VerticalTest(x, k); };
    if (!inside)
    {
        if (v.z == 0.0f && h > d)
        {
            std::int32_t idA = 0, idB = 0;
            const float sA = in(p + v * h, idA), sB = in(p - v * h, idB);
            if (sA < 0.0f && sB < 0.0f)
            {
                id = sA < sB ? idA : idB;
                return (sA + sB) * 0.5f;
            }
        }
        id = idDist;
        return d;
    }
    id = idIn;
    if (h <= d)
        return -d;
    if (v.z == 0.0f)
    {
        std::int32_t idA = 0, idB = 0, idC = 0;
        const bool aIn = in(p + v * h, idA) < 0.0f, bIn = in(p - v * h, idB) < 0.0f;
        if (aIn != bIn && !(in(p + v * ((aIn ? -2.0f : 2.0f) * h), idC) < 0.0f))
            id = idDist;
    }
    else if (v.z > 0.0f)
        id = idDist;
    else if (static_cast<double>(v.z) > qnvFieldWorkPieceComparerDistTool::kSteepDown)
    {
        Point across(v.x, v.y, 0.0f);
        across.Normalize();
        std::int32_t idA = 0, idB = 0;
        if ((in(p + across * h, idA) < 0.0f) != (in(p - across * h, idB) < 0.0f))
            id = idDist;
    }
    return -d;
}

void Pass(const qnvFieldWorkPieceComparerDistTool& comparer, Field& f, int threads)
{
    std::fill(f.words.begin(), f.words.end(), -1);
    const int groups = (f.ny + 3) / 4;
#pragma omp parallel for schedule(dynamic, 16) num_threads(threads)
    for (int g = 0; g < groups; ++g)
        for (int bx = 0; bx < f.nx; bx += 4)
            for (const auto& offset : qnvFieldWorkPieceComparerDistTool::kHilbertOrder)
            {
                const int i = bx + offset[0], j = 4 * g + offset[1];
                if (i >= f.nx || j >= f.ny)
                    continue;
                const std::size_t k = static_cast<std::size_t>(j) * static_cast<std::size_t>(f.nx) +
                                      static_cast<std::size_t>(i);
                const float height = f.height[k];
                if (height <= 0.0f)
                {
                    f.words[k] = 2147483647;
                    continue;
                }
                const Point p(static_cast<float>(i) * f.sx + f.ox, static_cast<float>(j) * f.sy + f.oy,
                              f.z0 + height);
                float d;
                std::int32_t id = 0;
                if (static_cast<double>(p.z) > static_cast<double>(f.z0) + 1e-6)
                    d = Deviation(comparer, p, f.h, id);
                else
                {
                    const std::uint32_t bits = 2147483647u;
                    std::memcpy(&d, &bits, sizeof d);
                }
                EncodeGougeExcessValue(f.words[k], d, id);
            }
}
} // namespace stripped

// The 3-axis pass and the stripped pass in turn on 1 and 8 threads.
void BM_FieldPassInTurn(benchmark::State& state)
{
    FieldJob& job = TheFieldJob();
    qnvFieldWorkpiece& stock = job.Stock();
    stripped::Field field = stripped::Read(stock);
    Samples s;
    std::map<int, std::uint64_t> hashes;
    std::size_t differ = 0;
    for (auto _ : state)
        for (int turn = 0; turn < kTurns; ++turn)
            for (const int threads : {1, 8})
            {
                const ThreadCountScope scope(threads);
                qnvFieldWorkPieceComparerDistTool comparer(&job.targets);
                {
                    // The worker's preparation is not the pass's.
                    P3f closest, normal;
                    std::int32_t id = 0;
                    comparer.GetPointDeviation(stock, P3f(0, 0, -1e30f), closest, normal, id);
                }
                const std::string t = "/" + std::to_string(threads);
                const auto ours = [&]
                {
                    comparer.Update();
                    const std::vector<double> before = TeamSeconds(threads);
                    s["ours" + t].push_back(Time([&] { comparer.CalculateDeviations(stock, nullptr); }));
                    s["ours cpu" + t].push_back(LastProcessorSeconds());
                    const std::vector<double> after = TeamSeconds(threads);
                    s["ours busiest" + t].push_back(Busiest(before, after));
                    s["ours work" + t].push_back(Total(before, after));
                };
                const auto floor = [&]
                {
                    const std::vector<double> before = TeamSeconds(threads);
                    s["floor" + t].push_back(Time([&] { stripped::Pass(comparer, field, threads); }));
                    const std::vector<double> after = TeamSeconds(threads);
                    s["floor busiest" + t].push_back(Busiest(before, after));
                    s["floor work" + t].push_back(Total(before, after));
                };
                // Each goes first in turn: the first pass over a new calculator warms its per-thread slots.
                if (turn % 2 == 0)
                {
                    ours();
                    floor();
                }
                else
                {
                    floor();
                    ours();
                }
                const std::uint64_t hash = WordHash(stock);
                if (hashes.count(threads) != 0 && hashes[threads] != hash)
                    hashes[threads] = 0;
                else
                    hashes[threads] = hash;
                std::size_t n = 0;
                for (int j = 0; j < field.ny; ++j)
                    for (int i = 0; i < field.nx; ++i)
                        n += *stock.GetNailDeviation(i, j) !=
                                     field.words[static_cast<std::size_t>(j) * static_cast<std::size_t>(field.nx) +
                                                 static_cast<std::size_t>(i)]
                                 ? 1
                                 : 0;
                differ = std::max(differ, n);
            }
    std::printf("3-axis pass, %d turns in turn, medians (load %s):\n", kTurns, LoadAverage().c_str());
    std::printf("  ours    1 / 8 threads %.3f s / %.3f s = %.2f (goal >= 6); processor time 8 / 1 threads %.2f\n",
                Median(s, "ours/1"), Median(s, "ours/8"), Ratio(Median(s, "ours/1"), Median(s, "ours/8")),
                Ratio(Median(s, "ours cpu/8"), Median(s, "ours cpu/1")));
    std::printf("  stripped 1 / 8 threads %.3f s / %.3f s = %.2f; ours / stripped: 1 thread %.2f, 8 threads %.2f\n",
                Median(s, "floor/1"), Median(s, "floor/8"), Ratio(Median(s, "floor/1"), Median(s, "floor/8")),
                Ratio(Median(s, "ours/1"), Median(s, "floor/1")), Ratio(Median(s, "ours/8"), Median(s, "floor/8")));
    std::printf("  busiest thread's processor time 1 / 8 threads: ours %.3f s / %.3f s = %.2f, stripped %.3f s / "
                "%.3f s = %.2f\n",
                Median(s, "ours busiest/1"), Median(s, "ours busiest/8"),
                Ratio(Median(s, "ours busiest/1"), Median(s, "ours busiest/8")), Median(s, "floor busiest/1"),
                Median(s, "floor busiest/8"), Ratio(Median(s, "floor busiest/1"), Median(s, "floor busiest/8")));
    std::printf("  the team's processor time 1 / 8 threads: ours %.3f s / %.3f s, stripped %.3f s / %.3f s\n",
                Median(s, "ours work/1"), Median(s, "ours work/8"), Median(s, "floor work/1"), Median(s, "floor work/8"));
    std::printf("  words hash 1 thread %016llx, 8 threads %016llx (0: varied between turns); words unlike the "
                "stripped pass's: at most %zu\n",
                static_cast<unsigned long long>(hashes[1]), static_cast<unsigned long long>(hashes[8]), differ);
}

// The 3-axis first list's parts outside the pass's region, on 1 and 8
// threads in turn: the word reset that opens a pass after Update, the flush
// of pending cuts, and the gouge and excess reports from the stored words.
void BM_FieldSerialParts(benchmark::State& state)
{
    FieldJob& job = TheFieldJob();
    qnvFieldWorkpiece& stock = job.Stock();
    qnvFieldWorkPieceComparerDistTool comparer(&job.targets);
    {
        const ThreadCountScope scope(8);
        comparer.CalculateDeviations(stock, nullptr);
    }
    Samples s;
    std::vector<ArdevalUtil::GougeReport> report;
    std::uint64_t hashes[2][2] = {};
    bool same = true;
    for (auto _ : state)
        for (int turn = 0; turn < kTurns; ++turn)
            for (const int threads : {1, 8})
            {
                const ThreadCountScope scope(threads);
                const std::string t = "/" + std::to_string(threads);
                s["flush" + t].push_back(Time([&] { stock.FlushPendingCuts(); }));
                for (const bool gouge : {true, false})
                {
                    s[(gouge ? "gouge" : "excess") + t].push_back(
                        Time([&] { comparer.GetGougeReport(stock, job.List(), 0.0f, report, nullptr, gouge); }));
                    std::uint64_t& h = hashes[threads == 1 ? 0 : 1][gouge ? 1 : 0];
                    const std::uint64_t now = ReportHash(report);
                    same = same && (h == 0 || h == now);
                    h = now;
                }
                // The words reset last: the next pass of the other cases measures them anew.
                s["reset" + t].push_back(Time([&] { stock.ResetDeviation(); }));
                comparer.Update();
                comparer.CalculateDeviations(stock, nullptr);
            }
    same = same && hashes[0][0] == hashes[1][0] && hashes[0][1] == hashes[1][1];
    std::printf("3-axis parts outside the pass, %d turns in turn, medians in ms, 1 / 8 threads (load %s):\n", kTurns,
                LoadAverage().c_str());
    for (const char* part : {"reset", "flush", "gouge", "excess"})
        std::printf("  %-8s %8.3f / %8.3f\n", part, 1e3 * Median(s, std::string(part) + "/1"),
                    1e3 * Median(s, std::string(part) + "/8"));
    std::printf("  reports hashed: gouge %016llx, excess %016llx, %s on 1 and 8 threads and in every turn\n",
                static_cast<unsigned long long>(hashes[0][1]), static_cast<unsigned long long>(hashes[0][0]),
                same ? "equal" : "NOT EQUAL");
}

// Through the facade: the pocket's engine of data model 1 or 3 with the
// target set on it once.
qnvEngine& FacadeEngine(std::int32_t model)
{
    qnvEngine* engine = model == 3 ? TheJob().engine.get() : TheFieldJob().engine.get();
    if (engine->GetTargets() == 0)
    {
        engine->SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new MeshF(TheTarget())), false);
        engine->SetGougeTolerance(-0.05f, -1);
        engine->SetExcessTolerance(0.05f, -1);
    }
    return *engine;
}

// Per model, five turns of: the first list after the cuts on 1 and on 8
// threads, the cached list, the list after a tolerance change, the excess
// list after it, then one more plunge and the list measured again (8
// threads).
void BM_FacadeListsInTurn(benchmark::State& state)
{
    const std::int32_t model = static_cast<std::int32_t>(state.range(0));
    qnvEngine& engine = FacadeEngine(model);
    std::vector<ArdevalUtil::GougeReport> list;
    Samples s;
    int agree = 0;
    const auto timed = [&](const std::string& key, auto&& f)
    {
        s[key].push_back(Time(f));
        s["cpu " + key].push_back(LastProcessorSeconds());
    };
    int plunges = 0;
    for (auto _ : state)
        for (int turn = 0; turn < kTurns; ++turn)
        {
            std::map<int, std::uint64_t> hashes;
            for (const int threads : turn % 2 == 0 ? std::vector<int>{1, 8} : std::vector<int>{8, 1})
            {
                const ThreadCountScope scope(threads);
                engine.GetTargetComparisonHandler()->Reset();
                timed("first/" + std::to_string(threads), [&] { engine.GetGougeList(list); });
                hashes[threads] = ReportHash(list);
            }
            agree += hashes[1] == hashes[8] ? 1 : 0;
            const ThreadCountScope scope(8);
            timed("cached", [&] { engine.GetGougeList(list); });
            engine.SetGougeTolerance(engine.GetGougeTolerance(-1) == -0.05f ? -0.06f : -0.05f, -1);
            timed("tolerance", [&] { engine.GetGougeList(list); });
            timed("excess", [&] { engine.GetExcessList(list); });
            const float x = 20.0f + 5.0f * static_cast<float>(plunges++);
            engine.Cut(pocketengine::At(cadcam::qnTPoint3d<float>(x, 50, 30)),
                       pocketengine::At(cadcam::qnTPoint3d<float>(x, 50, pocketjob::kTop - 3.0f)));
            timed("plunge", [&] { engine.GetGougeList(list); });
        }
    // Back to the tolerance the other cases of this process expect.
    engine.SetGougeTolerance(-0.05f, -1);
    std::printf("facade model %d, %d turns in turn, medians (load %s):\n", model, kTurns, LoadAverage().c_str());
    std::printf("  first list 1 / 8 threads %.3f s / %.3f s = %.2f (goal >= 6); processor time 8 / 1 threads %.2f\n",
                Median(s, "first/1"), Median(s, "first/8"), Ratio(Median(s, "first/1"), Median(s, "first/8")),
                Ratio(Median(s, "cpu first/8"), Median(s, "cpu first/1")));
    std::printf("  cached list %.4f ms (goal < 1); after a tolerance change %.2f ms = %.3f of the first list on 8 "
                "threads (goal <= 0.1)\n",
                1e3 * Median(s, "cached"), 1e3 * Median(s, "tolerance"),
                Ratio(Median(s, "tolerance"), Median(s, "first/8")));
    std::printf("  excess list after the gouge list %.2f ms; after one more plunge %.3f s\n",
                1e3 * Median(s, "excess"), Median(s, "plunge"));
    std::printf("  first gouge list equal on 1 and 8 threads (records hashed) in %d of %d turns\n", agree, kTurns);
}
} // namespace

BENCHMARK(BM_FieldPassInTurn)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FieldSerialParts)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FacadeListsInTurn)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);
