// Grinding moves through the facade on the wheel scene: a three-direction
// cylinder stock (diameter 40, 100 long along X at 0.1 mm), the turning axis
// X, a revolved wheel (diameter 60, 6 wide, 1 mm edge radii) cutting one full
// turn of a helical groove, 2 mm advance at 1 mm depth. A grinding move spans
// at most half a turn (its turn angle is an atan2), so the turn is four
// quarter-turn moves. Serial ("ParallelGrinding" off) and parallel with 2, 4,
// 6 and 8 configured threads. Counters: pairs and triangles per move, buffered
// points per second, moves per second.
//
// Yardstick in the same process: the same spiral as 360 one-degree five-axis
// moves of the same wheel (the wheel turned with the spiral, "Discrete5x" on).
// At exit: the speed-ups against the goals (4 threads at least 2.5 times the
// serial; the grinding road at least twice the chain) and the nails of the
// two results compared within the one-degree chord error of the wheel plus
// one nail spacing. Beside them: the serial road's phases timed apart, a
// lower bound of the serial road (the least of its fixed work) and the
// stripped rasterising of the same pairs, the floors of the two goals.
// GRINDING_RUNS sets the runs per case (3 by default).
#include "comparison/ThreadCountScope.h"
#include "meshcut/GrindingTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldRasterizer.h>
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldSmoothedRasterizer.h>
#include <qnArdevalCore/meshcut/qnvGrindingSimulation.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <omp.h>
#include <string>
#include <tuple>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace
{
using namespace grindingtest;
using Ardeval::qnvGrindingSimulation;

constexpr float kLength = 100.0f;
constexpr float kSpacing = 0.1f;
constexpr double kX0 = 47.0;

int Runs()
{
    const char* text = std::getenv("GRINDING_RUNS");
    const int n = text != nullptr ? std::atoi(text) : 3;
    return n > 0 ? n : 3;
}

// With PERF_CTL_FD and PERF_ACK_FD (perf's --control fd:ctl,ack with
// --delay=-1) the counters run only while the moves do.
struct PerfWindow
{
    PerfWindow() : ctl(Fd("PERF_CTL_FD")), ack(Fd("PERF_ACK_FD")) {}
    static int Fd(const char* name)
    {
        const char* text = std::getenv(name);
        return text != nullptr ? std::atoi(text) : -1;
    }
    void Send(const char* command) const
    {
        if (ctl < 0)
            return;
        if (write(ctl, command, std::strlen(command)) < 0)
            return;
        char reply[8];
        if (ack >= 0 && read(ack, reply, sizeof reply) < 0)
            return;
    }
    int ctl, ack;
};
const PerfWindow g_perf;

// Process-wide minor page faults and CPU seconds (user + system).
struct Usage
{
    static Usage Now()
    {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        const auto s = [](const timeval& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
        return {static_cast<double>(r.ru_minflt), s(r.ru_utime) + s(r.ru_stime)};
    }
    double faults, cpu;
};

struct Summary
{
    std::map<std::string, double> seconds;
    std::map<std::string, std::uint64_t> hashes;
    std::string nailCheck;
    ~Summary()
    {
        std::printf("\nGrinding, one full turn (median seconds, the moves alone without the run's end; hash of the resulting nails):\n");
        for (const auto& entry : seconds)
            if (hashes.count(entry.first) != 0)
                std::printf("  %-18s %8.3f  %016llx\n", entry.first.c_str(), entry.second,
                            static_cast<unsigned long long>(hashes.at(entry.first)));
            else
                std::printf("  %-18s %8.3f\n", entry.first.c_str(), entry.second);
        const auto at = [this](const char* key) { return seconds.count(key) != 0 ? seconds.at(key) : 0.0; };
        if (at("parallel/4") > 0.0)
            std::printf("  4 threads against serial: %.2f x, the moves alone %.2f x (goal 2.5)\n",
                        at("serial") / at("parallel/4"), at("serial/moves") / std::max(at("parallel/4/moves"), 1e-12));
        if (at("serial") > 0.0 && at("chain") > 0.0)
            std::printf("  grinding road against the 360-move chain: serial %.2f x, 4 threads %.2f x (goal 2)\n",
                        at("chain") / at("serial"), at("parallel/4") > 0.0 ? at("chain") / at("parallel/4") : 0.0);
        if (at("bound") > 0.0 && at("chain") > 0.0)
            std::printf("  lower bound of the serial road (surface, rasterising into per-nail lists, height order): "
                        "%.2f x the chain (goal 2); ours serial %.2f x the bound's time\n",
                        at("chain") / at("bound"), at("serial") / at("bound"));
        if (at("stripped/0") > 0.0 && at("stripped/4") > 0.0)
            std::printf("  stripped rasterising of the same pairs (floor of the rasterising phase): 4 threads %.2f x "
                        "serial; ours, the moves alone, %.2f x\n",
                        at("stripped/0") / at("stripped/4"),
                        at("serial/moves") / std::max(at("parallel/4/moves"), 1e-12));
        if (!nailCheck.empty())
            std::printf("  %s\n", nailCheck.c_str());
    }
};
Summary g_summary;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// FNV-1a over every nail's heights and normals, bit for bit: a change
// that is meant to keep the results must keep this.
std::uint64_t NailHash(Ardeval::qnvEngine& engine)
{
    std::uint64_t h = 1469598103934665603ull;
    const auto add = [&h](const void* data, std::size_t size)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t k = 0; k < size; ++k)
            h = (h ^ bytes[k]) * 1099511628211ull;
    };
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& surface = engine.GetExtFieldWorkpiece()->GetSurface(d);
        for (int j = 0; j < surface.GetScalingV().count; ++j)
            for (int i = 0; i < surface.GetScalingU().count; ++i)
            {
                const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(i, j);
                if (nail == nullptr)
                    continue;
                for (std::size_t k = 0; k < nail->size(); ++k)
                {
                    add(&(*nail)[k].height, sizeof(float));
                    add((*nail)[k].vertexData.normal, 3 * sizeof(float));
                }
            }
    }
    return h;
}

// The five-axis chain: one-degree moves along the spiral, the wheel turned with it.
Frame TurnedWheel(double theta)
{
    Frame f = WheelFrame(kX0, theta);
    const MATH::Quaternion<float> turn(static_cast<float>(std::cos(theta / 2)), static_cast<float>(std::sin(theta / 2)),
                                       0.0f, 0.0f);
    f.orientation = MATH::Quaternion<float>::MultiplyNormalized(turn, f.orientation);
    return f;
}

int CutChain(Ardeval::qnvEngine& engine)
{
    int cut = 0;
    for (int k = 0; k < 360; ++k)
        cut += engine.Cut(TurnedWheel(2.0 * kPi * k / 360.0), TurnedWheel(2.0 * kPi * (k + 1) / 360.0)) ? 1 : 0;
    // Single cuts may stay buffered (and unreported) until the run ends.
    engine.OnSimulationEnded();
    return cut;
}

struct SettingScope
{
    explicit SettingScope(bool parallel)
        : oldParallel(Ardeval::qnvEngineDebug::GetInstance()->m_ParallelGrinding.value),
          oldDiscrete(Ardeval::qnvEngineDebug::GetInstance()->m_Discrete5x.value)
    {
        Ardeval::qnvEngineDebug::GetInstance()->m_ParallelGrinding.value = parallel;
        Ardeval::qnvEngineDebug::GetInstance()->m_Discrete5x.value = 1;
    }
    ~SettingScope()
    {
        Ardeval::qnvEngineDebug::GetInstance()->m_ParallelGrinding.value = oldParallel;
        Ardeval::qnvEngineDebug::GetInstance()->m_Discrete5x.value = oldDiscrete;
    }
    bool oldParallel;
    std::int32_t oldDiscrete;
};

void BM_GrindingTurn(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    comparertest::ThreadCountScope scope(std::max(threads, 1));
    SettingScope settings(threads > 0);
    std::vector<double> times, moveTimes, faults, busy;
    qnvGrindingSimulation::ResetTotals();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Ardeval::qnvEngine> engine = MakeScene(kLength, kSpacing);
        state.ResumeTiming();
        g_perf.Send("enable\n");
        const Usage u0 = Usage::Now();
        const auto t0 = std::chrono::steady_clock::now();
        CutGroove(*engine, kX0, 4);
        const auto t1 = std::chrono::steady_clock::now();
        const Usage u1 = Usage::Now();
        g_perf.Send("disable\n");
        faults.push_back(u1.faults - u0.faults);
        busy.push_back((u1.cpu - u0.cpu) / std::chrono::duration<double>(t1 - t0).count());
        // The run's end (the stock's rotational check) is the same serial work in every form.
        engine->OnSimulationEnded();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        moveTimes.push_back(std::chrono::duration<double>(t1 - t0).count());
        state.PauseTiming();
        g_summary.hashes[threads > 0 ? "parallel/" + std::to_string(threads) : std::string("serial")] = NailHash(*engine);
        engine.reset();
        state.ResumeTiming();
    }
    const qnvGrindingSimulation::Totals t = qnvGrindingSimulation::GetTotals();
    double total = 0.0;
    for (double s : times)
        total += s;
    const double moves = static_cast<double>(std::max<std::uint64_t>(t.moves, 1));
    state.counters["pairs"] = static_cast<double>(t.pairs) / moves;
    state.counters["triangles_per_move"] = static_cast<double>(t.triangles) / moves;
    state.counters["points_per_s"] = static_cast<double>(t.points) / total;
    state.counters["moves_per_s"] = static_cast<double>(t.moves) / total;
    // Of the moves alone: page faults per turn and busy threads (CPU over wall seconds).
    state.counters["faults"] = Median(faults);
    state.counters["busy_threads"] = Median(busy);
    const std::string name = threads > 0 ? "parallel/" + std::to_string(threads) : std::string("serial");
    g_summary.seconds[name] = Median(times);
    g_summary.seconds[name + "/moves"] = Median(moveTimes);
}

void BM_FiveAxisChain(benchmark::State& state)
{
    SettingScope settings(false);
    std::vector<double> times, busy;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Ardeval::qnvEngine> engine = MakeScene(kLength, kSpacing);
        state.ResumeTiming();
        g_perf.Send("enable\n");
        const Usage u0 = Usage::Now();
        const auto t0 = std::chrono::steady_clock::now();
        CutChain(*engine);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        busy.push_back((Usage::Now().cpu - u0.cpu) / times.back());
        g_perf.Send("disable\n");
        state.PauseTiming();
        g_summary.hashes["chain"] = NailHash(*engine);
        engine.reset();
        state.ResumeTiming();
    }
    double total = 0.0;
    for (double s : times)
        total += s;
    state.counters["moves_per_s"] = 360.0 * static_cast<double>(times.size()) / total;
    state.counters["busy_threads"] = Median(busy);
    g_summary.seconds["chain"] = Median(times);
}

// The swept surface of one quarter-turn pair alone, the part of a move no thread shares.
void BM_QuarterTurnSurface(benchmark::State& state)
{
    std::vector<qnvGrindingSimulation::Polyline> profiles;
    Ardeval::grinding::ExtractProfilePolylines(WheelProfile(), profiles);
    std::vector<Ardeval::qnvGrindingPathSegment> path;
    Ardeval::grinding::PathLimits limits;
    limits.stockTolerance = 1e-3;
    limits.toleranceSquared = 0.1 * 0.1;
    const Ardeval::qnvGrindingThreadToolTrace trace(WheelFrame(kX0, 0), WheelFrame(kX0, kPi / 2), 0);
    Ardeval::grinding::BuildPath(trace, limits, path);
    const double stock[6] = {0, -20, -20, kLength, 20, 20};
    Ardeval::qnvGrindingIntersector intersector;
    std::size_t triangles = 0;
    for (auto _ : state)
        for (const auto& segment : path)
        {
            intersector.Intersect(segment, profiles.front(), qnvGrindingSimulation::kAngularSteps, stock);
            triangles += intersector.GetTriangles().size();
        }
    state.counters["triangles_per_s"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
}

// The signed distance of p to the wheel whose tip (its axis point on the
// left face) is at t, its axis along +X: a rectangle of radius 30 and width
// 6 in (radius, axial height) whose two outer corners are rounded by 1.
double WheelDistance(const double (&p)[3], const P3& t)
{
    const double r = std::hypot(p[1] - t.y, p[2] - t.z), z = p[0] - t.x;
    const double qx = r - (kWheelRadius - kEdgeRadius), qy = std::fabs(z - kWheelWidth / 2) - (kWheelWidth / 2 - kEdgeRadius);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - kEdgeRadius;
}

// Nail by nail: every piece of the two results' difference is shorter than
// the chord error plus a spacing. A nail that grazes the groove's surface
// can differ over a long piece while lying close to it, so each longer
// piece is also measured against the exact groove (the wheel at 3,600
// poses of the spiral): its distance from the surface is the figure that
// says whether the two results agree within the tolerance.
void BM_CompareNails(benchmark::State& state)
{
    SettingScope settings(false);
    std::vector<P3> tips;
    for (int k = 0; k < 3600; ++k)
        tips.push_back(WheelFrame(kX0, 2.0 * kPi * k / 3599.0).position);
    // Negative inside the groove.
    const auto signedDistance = [&tips](const double (&p)[3])
    {
        double best = 1e30;
        for (const P3& t : tips)
            if (std::fabs(p[1] - t.y) <= kWheelRadius + 1.0 && std::fabs(p[2] - t.z) <= kWheelRadius + 1.0)
                best = std::min(best, WheelDistance(p, t));
        return best;
    };
    for (auto _ : state)
    {
        std::unique_ptr<Ardeval::qnvEngine> grinding = MakeScene(kLength, kSpacing);
        CutGroove(*grinding, kX0, 4);
        grinding->OnSimulationEnded();
        std::unique_ptr<Ardeval::qnvEngine> chain = MakeScene(kLength, kSpacing);
        const int reported = CutChain(*chain);
        const double tolerance = kWheelRadius * (1.0 - std::cos(0.5 * kPi / 180.0)) + kSpacing;
        std::size_t nails = 0, outside = 0, offSurface = 0;
        // Off the groove by more than the tolerance: material left inside it or cut outside it.
        std::size_t wrong[2] = {0, 0};
        double worst = 0.0, worstDistance = 0.0;
        char farthest[160] = "";
        for (int d = 0; d < 3; ++d)
        {
            const Ardeval::qnvListSurface& a = grinding->GetExtFieldWorkpiece()->GetSurface(d);
            const Ardeval::qnvListSurface& b = chain->GetExtFieldWorkpiece()->GetSurface(d);
            for (int j = 0; j < a.GetScalingV().count; ++j)
                for (int i = 0; i < a.GetScalingU().count; ++i)
                {
                    const Ardeval::qnvSurfaceElementList* x = a.GetNail(i, j);
                    const Ardeval::qnvSurfaceElementList* y = b.GetNail(i, j);
                    // The boundaries of the two, merged: the difference's pieces lie between them.
                    std::vector<std::pair<float, int>> ends;
                    if (x != nullptr)
                        for (std::size_t k = 0; k < x->size(); ++k)
                            ends.emplace_back((*x)[k].height, k % 2 == 0 ? 1 : -1);
                    if (y != nullptr)
                        for (std::size_t k = 0; k < y->size(); ++k)
                            ends.emplace_back((*y)[k].height, k % 2 == 0 ? 2 : -2);
                    if (ends.empty())
                        continue;
                    ++nails;
                    std::sort(ends.begin(), ends.end());
                    int inA = 0, inB = 0;
                    double longest = 0.0, distance = 0.0;
                    int culprit = -1;
                    for (std::size_t k = 0; k + 1 < ends.size(); ++k)
                    {
                        const int c = ends[k].second;
                        (std::abs(c) == 1 ? inA : inB) += c > 0 ? 1 : -1;
                        if ((inA > 0) == (inB > 0))
                            continue;
                        const double lo = ends[k].first, hi = ends[k + 1].first;
                        longest = std::max(longest, hi - lo);
                        if (hi - lo <= tolerance)
                            continue;
                        // World points along the piece, a fiftieth of a millimetre apart.
                        const int steps = static_cast<int>(std::ceil((hi - lo) / 0.02));
                        for (int m = 0; m <= steps; ++m)
                        {
                            double p[3];
                            p[d] = lo + (hi - lo) * m / steps + a.GetBaseOffset();
                            p[(d + 1) % 3] = a.GetScalingU().origin + i * a.GetScalingU().spacing;
                            p[(d + 2) % 3] = a.GetScalingV().origin + j * a.GetScalingV().spacing;
                            const double e = signedDistance(p);
                            if (std::fabs(e) > tolerance && std::fabs(e) > distance)
                                // Inside the groove the one holding material is off, outside the one without.
                                culprit = ((inA > 0) == (e < 0.0)) ? 0 : 1;
                            distance = std::max(distance, std::fabs(e));
                        }
                    }
                    worst = std::max(worst, longest);
                    if (distance > worstDistance)
                        std::snprintf(farthest, sizeof farthest, " at the nail of direction %d through (%.2f, %.2f)", d,
                                      a.GetScalingU().origin + i * a.GetScalingU().spacing,
                                      a.GetScalingV().origin + j * a.GetScalingV().spacing);
                    worstDistance = std::max(worstDistance, distance);
                    outside += longest > tolerance ? 1 : 0;
                    offSurface += distance > tolerance ? 1 : 0;
                    if (culprit >= 0)
                        ++wrong[culprit];
                }
        }
        char text[640];
        std::snprintf(text, sizeof text,
                      "nails compared %zu, differing along the nail by more than %.4f mm: %zu (%.4f %%), longest "
                      "difference %.3f mm;\n  of those, farther than %.4f mm from the exact groove: %zu (farthest "
                      "%.4f mm%s), the grinding road's %zu, the chain's %zu; chain moves reported as cutting at once: %d of 360",
                      nails, tolerance, outside, 100.0 * double(outside) / double(std::max<std::size_t>(nails, 1)), worst,
                      tolerance, offSurface, worstDistance, farthest, wrong[0], wrong[1], reported);
        g_summary.nailCheck = text;
        state.counters["nails_beyond"] = static_cast<double>(outside);
        state.counters["nails_off_surface"] = static_cast<double>(offSurface);
        state.counters["grinding_nails_off"] = static_cast<double>(wrong[0]);
    }
}

// The serial road's phases timed apart on the benchmark turn, driven as the
// serial form drives them (fresh buffers, one per direction): the surface,
// the slot masks, rasterising into the buffers, the step's classification,
// its end, and the flush into the stock. The resulting nails must hash as
// the serial road's do.
void BM_SerialRoadPhases(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    enum Phase { kSurface, kMasks, kRaster, kClassify, kFinish, kFlush, kPhases };
    static const char* const kNames[kPhases] = {"surface", "masks", "raster", "classify", "finish", "flush"};
    std::vector<double> seconds[kPhases];
    std::vector<qnvGrindingSimulation::Polyline> profiles;
    Ardeval::grinding::ExtractProfilePolylines(WheelProfile(), profiles);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Ardeval::qnvEngine> engine = MakeScene(kLength, kSpacing);
        Ardeval::qnvExtFieldWorkpiece& stock = *engine->GetExtFieldWorkpiece();
        state.ResumeTiming();
        double spent[kPhases] = {};
        auto t = Clock::now();
        const auto lap = [&t, &spent](Phase phase)
        {
            const auto now = Clock::now();
            spent[phase] += std::chrono::duration<double>(now - t).count();
            t = now;
        };
        for (int k = 0; k < 4; ++k)
        {
            qnvGrindingSimulation simulation(stock);
            simulation.LoadStockBox();
            simulation.BuildPath(Ardeval::qnvGrindingThreadToolTrace(WheelFrame(kX0, kPi / 2 * k),
                                                                     WheelFrame(kX0, kPi / 2 * (k + 1)), 0));
            std::vector<std::unique_ptr<Ardeval::IntermediateNailBuffer>> owned;
            std::vector<Ardeval::IntermediateNailBuffer*> lists[3];
            for (int d = 0; d < 3; ++d)
            {
                owned.push_back(std::make_unique<Ardeval::IntermediateNailBuffer>(stock, d, Ardeval::FieldInterleaving()));
                lists[d].push_back(owned.back().get());
            }
            std::vector<std::uint8_t> masks;
            t = Clock::now();
            for (const auto& polyline : profiles)
                for (const auto& segment : simulation.GetSegments())
                {
                    Ardeval::qnvGrindingIntersector& intersector = simulation.GetIntersector();
                    if (!intersector.Intersect(segment, polyline, qnvGrindingSimulation::kAngularSteps,
                                               simulation.GetStockBox()))
                        continue;
                    lap(kSurface);
                    const std::size_t count = intersector.GetTriangles().size();
                    masks.resize(3 * count);
                    for (int d = 0; d < 3; ++d)
                        qnvGrindingSimulation::ComputeSlotMasks(stock, intersector.GetTriangles(), d, 1, 0, count,
                                                                masks.data() + d * count);
                    lap(kMasks);
                    bool pending = false;
                    for (int d = 0; d < 3; ++d)
                    {
                        simulation.RasterizeTriangles(*lists[d][0], masks.data() + d * count);
                        lap(kRaster);
                        lists[d][0]->ProcessTouchedNails();
                        pending = lists[d][0]->HasConflictNails() || pending;
                        lap(kClassify);
                    }
                    if (pending)
                        for (int d = 0; d < 3; ++d)
                            lists[d][0]->ResolveConflictNails(lists[(d + 1) % 3], lists[(d + 2) % 3]);
                    for (int d = 0; d < 3; ++d)
                        lists[d][0]->FinishStep();
                    lap(kFinish);
                }
            Ardeval::qnvExtFieldRenderUpdateProxy proxies[3];
            Ardeval::qnvExtFieldRenderUpdateProxy::CreateForAllDirections(proxies, stock, true);
            t = Clock::now();
            for (int d = 0; d < 3; ++d)
                lists[d][0]->Flush(proxies[d]);
            lap(kFlush);
        }
        for (int p = 0; p < kPhases; ++p)
            seconds[p].push_back(spent[p]);
        state.PauseTiming();
        g_summary.hashes["phases"] = NailHash(*engine);
        engine.reset();
        state.ResumeTiming();
    }
    double sum = 0.0;
    for (int p = 0; p < kPhases; ++p)
    {
        state.counters[std::string(kNames[p]) + "_ms"] = 1e3 * Median(seconds[p]);
        sum += Median(seconds[p]);
    }
    g_summary.seconds["phases"] = sum;
}

// The floor of the rasterising phase: the least code that finds the same
// cells as the buffers' rasterisers on the same four pairs of the turn, with
// the same slot masks, interleavings, threads and static schedules, each
// point only appended to its item's array (no nail records, no sorting, no
// flush). Serial: one slot per direction on one thread; parallel: N slots per
// direction over W threads, one region per pair, as the road runs them.
class StrippedRasterizer final : public Ardeval::qnTriangleToHeightFieldRasterizer<StrippedRasterizer>
{
public:
    struct Point
    {
        std::int32_t i, j;
        float height;
    };
    // The window: the nodes within the stock box [lo, hi] along (u, v), in the slot's rows.
    StrippedRasterizer(const Scaling& columns, const Scaling& rows, const Ardeval::FieldInterleaving& slot,
                       double nailOrigin, const float (&lo)[2], const float (&hi)[2], std::vector<Point>& out)
        : qnTriangleToHeightFieldRasterizer(columns, rows, slot, true, nailOrigin), m_out(out)
    {
        const auto node = [](float at, const Scaling& s)
        { return std::ceil((static_cast<double>(at) - s.origin) / s.spacing); };
        const auto slotRows = [&slot](double x)
        { return static_cast<std::int32_t>(x >= 0.0 ? std::ceil(x / slot.divisionCount) : std::trunc(x / slot.divisionCount)); };
        m_columnBegin = std::max(0, static_cast<std::int32_t>(node(lo[0], columns)));
        m_columnEnd = std::min(columns.count, static_cast<std::int32_t>(node(hi[0], columns)));
        m_rowBegin = std::max(0, slotRows(node(lo[1], rows) - slot.divisionNumber));
        m_rowEnd = std::min(GetRowCount(), slotRows(node(hi[1], rows) - slot.divisionNumber));
    }
    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&)[3]) override
    {
        if (i >= m_columnBegin && i < m_columnEnd && j >= m_rowBegin && j < m_rowEnd)
            m_out.push_back({i, j, height});
    }
    void AddMinNailAt(std::int32_t, std::int32_t) override {}
    void AddMaxNailAt(std::int32_t, std::int32_t) override {}
    void Run(const GridPoint& a, const GridPoint& b, const GridPoint& c) { Rasterize(ToGrid(a), ToGrid(b), ToGrid(c)); }

private:
    std::vector<Point>& m_out;
    std::int32_t m_columnBegin = 0, m_columnEnd = 0, m_rowBegin = 0, m_rowEnd = 0;
};

struct StrippedScene
{
    std::unique_ptr<Ardeval::qnvEngine> engine = MakeScene(kLength, kSpacing);
    std::vector<std::vector<Ardeval::qnvSweepTriangle>> pairs;
    StrippedScene()
    {
        Ardeval::qnvExtFieldWorkpiece& stock = *engine->GetExtFieldWorkpiece();
        std::vector<qnvGrindingSimulation::Polyline> profiles;
        Ardeval::grinding::ExtractProfilePolylines(WheelProfile(), profiles);
        Ardeval::grinding::PathLimits limits;
        limits.stockTolerance = stock.GetTolerance();
        const double tolerance = stock.GetScaledMaxAbsCoordinate(0.001f);
        limits.toleranceSquared = tolerance * tolerance;
        const auto lo = stock.GetWorldBoxMin(), hi = stock.GetWorldBoxMax();
        const double box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
        Ardeval::qnvGrindingIntersector intersector;
        for (int k = 0; k < 4; ++k)
        {
            const Ardeval::qnvGrindingThreadToolTrace trace(WheelFrame(kX0, kPi / 2 * k), WheelFrame(kX0, kPi / 2 * (k + 1)), 0);
            std::vector<Ardeval::qnvGrindingPathSegment> path;
            Ardeval::grinding::BuildPath(trace, limits, path);
            for (const auto& polyline : profiles)
                for (const auto& segment : path)
                    if (intersector.Intersect(segment, polyline, qnvGrindingSimulation::kAngularSteps, box))
                        pairs.push_back(intersector.GetTriangles());
        }
    }
};

// Item i of N slots per direction: the masked triangles of direction i / N into its slot's cells.
__attribute__((noinline)) void RasterizeStrippedItem(const Ardeval::qnvExtFieldWorkpiece& stock, std::int32_t N, int i,
                                                     const std::vector<Ardeval::qnvSweepTriangle>& triangles,
                                                     const std::vector<std::uint8_t>& masks,
                                                     std::vector<StrippedRasterizer::Point>& own)
{
    const int d = i / N, u = (d + 1) % 3, v = (d + 2) % 3;
    const Ardeval::qnvListSurface& surface = stock.GetSurface(d);
    const auto origin = stock.GetFieldOrigin();
    const double nailOrigin = d == 0 ? origin.x : (d == 1 ? origin.y : origin.z);
    own.clear();
    const auto boxLo = stock.GetWorldBoxMin(), boxHi = stock.GetWorldBoxMax();
    const float lo3[3] = {boxLo.x, boxLo.y, boxLo.z}, hi3[3] = {boxHi.x, boxHi.y, boxHi.z};
    const float lo[2] = {lo3[u], lo3[v]}, hi[2] = {hi3[u], hi3[v]};
    StrippedRasterizer r(surface.GetScalingU(), surface.GetScalingV(), Ardeval::FieldInterleaving(N, i % N), nailOrigin,
                         lo, hi, own);
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (i % N));
    const std::uint8_t* mask = masks.data() + static_cast<std::size_t>(d) * triangles.size();
    for (std::size_t t = 0; t < triangles.size(); ++t)
    {
        if ((mask[t] & bit) == 0)
            continue;
        StrippedRasterizer::GridPoint g[3];
        for (int k = 0; k < 3; ++k)
        {
            const float p[3] = {static_cast<float>(triangles[t].position[k].x),
                                static_cast<float>(triangles[t].position[k].y),
                                static_cast<float>(triangles[t].position[k].z)};
            g[k] = StrippedRasterizer::GridPoint(p[u], p[v], p[d]);
        }
        r.Run(g[0], g[1], g[2]);
    }
}

// Rasterises every pair with N slots per direction on W threads (W = 1: no region).
std::size_t RasterizeStripped(const StrippedScene& scene, int W, std::int32_t N, std::vector<std::uint8_t>& masks,
                              std::vector<std::vector<StrippedRasterizer::Point>>& out)
{
    const Ardeval::qnvExtFieldWorkpiece& stock = *scene.engine->GetExtFieldWorkpiece();
    const int items = 3 * N;
    out.resize(static_cast<std::size_t>(items));
    std::size_t points = 0;
    const auto item = [&](int i, const std::vector<Ardeval::qnvSweepTriangle>& triangles)
    { RasterizeStrippedItem(stock, N, i, triangles, masks, out[static_cast<std::size_t>(i)]); };
    for (const auto& triangles : scene.pairs)
    {
        const std::size_t count = triangles.size();
        masks.resize(3 * count);
        if (W == 1)
        {
            for (int d = 0; d < 3; ++d)
                qnvGrindingSimulation::ComputeSlotMasks(stock, triangles, d, N, 0, count, masks.data() + d * count);
            for (int i = 0; i < items; ++i)
                item(i, triangles);
        }
        else
        {
#pragma omp parallel num_threads(W)
            {
#pragma omp for schedule(static)
                for (int k = 0; k < 3 * W; ++k)
                {
                    const std::size_t piece = (count + 3 * W - 1) / (3 * W);
                    const std::size_t begin = std::min(count, piece * static_cast<std::size_t>(k));
                    for (int d = 0; d < 3; ++d)
                        qnvGrindingSimulation::ComputeSlotMasks(stock, triangles, d, N, begin,
                                                                std::min(count, begin + piece), masks.data() + d * count);
                }
#pragma omp for schedule(static, 1)
                for (int i = 0; i < items; ++i)
                    item(i, triangles);
            }
        }
        for (const auto& own : out)
            points += own.size();
    }
    return points;
}

void BM_StrippedRasterizing(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    static const StrippedScene scene;
    const int W = std::max(threads, 1);
    const std::int32_t N = threads > 0 ? std::min(W, qnvGrindingSimulation::kMaxBuffersPerDirection) : 1;
    std::vector<std::uint8_t> masks;
    std::vector<std::vector<StrippedRasterizer::Point>> out;
    // The same cells and heights as with one slot per direction (checked on the last pair).
    RasterizeStripped(scene, 1, 1, masks, out);
    std::vector<std::tuple<int, std::int32_t, std::int32_t, float>> single, slotted;
    for (int d = 0; d < 3; ++d)
        for (const StrippedRasterizer::Point& q : out[static_cast<std::size_t>(d)])
            single.emplace_back(d, q.i, q.j, q.height);
    RasterizeStripped(scene, W, N, masks, out);
    for (int i = 0; i < 3 * N; ++i)
        for (const StrippedRasterizer::Point& q : out[static_cast<std::size_t>(i)])
            slotted.emplace_back(i / N, q.i, q.j * N + i % N, q.height);
    std::sort(single.begin(), single.end());
    std::sort(slotted.begin(), slotted.end());
    state.counters["same_cells"] = single == slotted ? 1.0 : 0.0;
    std::vector<double> times;
    std::size_t points = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        points = RasterizeStripped(scene, W, N, masks, out);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["pairs"] = static_cast<double>(scene.pairs.size());
    state.counters["points"] = static_cast<double>(points);
    g_summary.seconds["stripped/" + std::to_string(threads)] = Median(times);
}

// A lower bound of the serial road: the least of the work its results fix,
// timed on the same turn. Per pair the same surface (our intersector), per
// direction every triangle of the stock's window rasterised as the buffers'
// rasterisers choose (interpolated normals within the stock along the nail,
// flat beyond it), each point with its normal appended to its nail's list,
// and every touched nail's points gathered in height order. It leaves out
// the facet normal, the normal choice and the sweep correction, the stock
// nail look-up per point, the step's classification and merge and the flush
// into the stock, so any road that gives the same nails takes longer.
struct StrippedPoint
{
    float height;
    float normal[3];
};

// The points of one direction and pair, listed per nail (cell i + j width).
struct StrippedNails
{
    std::vector<StrippedPoint> points, sorted;
    std::vector<std::int32_t> next, first, touched;
    std::int32_t width = 0;
    // The grid nodes within the stock box, ends exclusive.
    std::int32_t columnBegin = 0, columnEnd = 0, rowBegin = 0, rowEnd = 0;

    void Reset(const Ardeval::qnvListSurface& grid, const float (&lo)[2], const float (&hi)[2])
    {
        const auto node = [](float at, const ArdevalUtil::qnFieldCoordinateScaling& s)
        { return static_cast<std::int32_t>(std::ceil((static_cast<double>(at) - s.origin) / s.spacing)); };
        width = grid.GetScalingU().count;
        columnBegin = std::max(0, node(lo[0], grid.GetScalingU()));
        columnEnd = std::min(width, node(hi[0], grid.GetScalingU()));
        rowBegin = std::max(0, node(lo[1], grid.GetScalingV()));
        rowEnd = std::min(grid.GetScalingV().count, node(hi[1], grid.GetScalingV()));
        first.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(grid.GetScalingV().count), -1);
    }
    bool InWindow(std::int32_t i, std::int32_t j) const
    {
        return i >= columnBegin && i < columnEnd && j >= rowBegin && j < rowEnd;
    }
    void Add(std::int32_t i, std::int32_t j, float height, float n0, float n1, float n2)
    {
        const std::size_t cell = static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(width);
        if (first[cell] < 0)
            touched.push_back(static_cast<std::int32_t>(cell));
        next.push_back(first[cell]);
        first[cell] = static_cast<std::int32_t>(points.size());
        points.push_back({height, {n0, n1, n2}});
    }
    // Every touched nail's points in height order, one nail after the other.
    void Gather()
    {
        sorted.clear();
        for (const std::int32_t cell : touched)
        {
            const std::size_t from = sorted.size();
            for (std::int32_t k = first[static_cast<std::size_t>(cell)]; k >= 0; k = next[static_cast<std::size_t>(k)])
                sorted.push_back(points[static_cast<std::size_t>(k)]);
            first[static_cast<std::size_t>(cell)] = -1;
            for (std::size_t a = from + 1; a < sorted.size(); ++a)
                for (std::size_t b = a; b > from && sorted[b - 1].height > sorted[b].height; --b)
                    std::swap(sorted[b - 1], sorted[b]);
        }
        touched.clear();
        next.clear();
        points.clear();
    }
};

class StrippedSmoothedRasterizer final : public Ardeval::qnTriangleToHeightFieldSmoothedRasterizer
{
public:
    StrippedSmoothedRasterizer(const Scaling& columns, const Scaling& rows, double nailOrigin, StrippedNails& out)
        : qnTriangleToHeightFieldSmoothedRasterizer(columns, rows, Ardeval::FieldInterleaving(),
                                                    static_cast<float>(nailOrigin)),
          m_out(out)
    {
    }
    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&normal)[3]) override
    {
        if (m_out.InWindow(i, j))
            m_out.Add(i, j, height, normal[0], normal[1], normal[2]);
    }
    void AddMinNailAt(std::int32_t, std::int32_t) override {}
    void AddMaxNailAt(std::int32_t, std::int32_t) override {}

private:
    StrippedNails& m_out;
};

class StrippedFlatRasterizer final : public Ardeval::qnTriangleToHeightFieldRasterizer<StrippedFlatRasterizer>
{
public:
    StrippedFlatRasterizer(const Scaling& columns, const Scaling& rows, double nailOrigin, StrippedNails& out)
        : qnTriangleToHeightFieldRasterizer(columns, rows, Ardeval::FieldInterleaving(), true, nailOrigin),
          m_out(out)
    {
    }
    void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&)[3]) override
    {
        if (m_out.InWindow(i, j))
            m_out.Add(i, j, height, 0.0f, 0.0f, 1.0f);
    }
    void AddMinNailAt(std::int32_t, std::int32_t) override {}
    void AddMaxNailAt(std::int32_t, std::int32_t) override {}
    void Run(const GridPoint& a, const GridPoint& b, const GridPoint& c) { Rasterize(ToGrid(a), ToGrid(b), ToGrid(c)); }

private:
    StrippedNails& m_out;
};

void BM_StrippedRoadBound(benchmark::State& state)
{
    using FPoint = cadcam::qnTPoint3d<float>;
    const std::unique_ptr<Ardeval::qnvEngine> engine = MakeScene(kLength, kSpacing);
    const Ardeval::qnvExtFieldWorkpiece& stock = *engine->GetExtFieldWorkpiece();
    std::vector<qnvGrindingSimulation::Polyline> profiles;
    Ardeval::grinding::ExtractProfilePolylines(WheelProfile(), profiles);
    Ardeval::grinding::PathLimits limits;
    limits.stockTolerance = stock.GetTolerance();
    const double tolerance = stock.GetScaledMaxAbsCoordinate(0.001f);
    limits.toleranceSquared = tolerance * tolerance;
    const auto lo = stock.GetWorldBoxMin(), hi = stock.GetWorldBoxMax();
    const double box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    const auto origin = stock.GetFieldOrigin();
    const double origins[3] = {origin.x, origin.y, origin.z};
    std::vector<Ardeval::qnvGrindingPathSegment> path;
    Ardeval::qnvGrindingIntersector intersector;
    std::vector<std::uint8_t> masks;
    StrippedNails points[3];
    for (int d = 0; d < 3; ++d)
    {
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const float wLo[2] = {static_cast<float>(box[u]), static_cast<float>(box[v])};
        const float wHi[2] = {static_cast<float>(box[u + 3]), static_cast<float>(box[v + 3])};
        points[d].Reset(stock.GetSurface(d), wLo, wHi);
    }
    std::vector<double> times, surfaces, sorts;
    std::size_t total = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        double surface = 0.0, sorting = 0.0;
        total = 0;
        for (int k = 0; k < 4; ++k)
        {
            const Ardeval::qnvGrindingThreadToolTrace trace(WheelFrame(kX0, kPi / 2 * k), WheelFrame(kX0, kPi / 2 * (k + 1)), 0);
            Ardeval::grinding::BuildPath(trace, limits, path);
            for (const auto& polyline : profiles)
                for (const auto& segment : path)
                {
                    const auto s0 = std::chrono::steady_clock::now();
                    if (!intersector.Intersect(segment, polyline, qnvGrindingSimulation::kAngularSteps, box))
                        continue;
                    surface += std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
                    const std::vector<Ardeval::qnvSweepTriangle>& triangles = intersector.GetTriangles();
                    const std::size_t count = triangles.size();
                    masks.resize(count);
                    for (int d = 0; d < 3; ++d)
                    {
                        const int u = (d + 1) % 3, v = (d + 2) % 3;
                        const Ardeval::qnvListSurface& grid = stock.GetSurface(d);
                        StrippedNails& own = points[d];
                        StrippedSmoothedRasterizer smoothed(grid.GetScalingU(), grid.GetScalingV(), origins[d], own);
                        StrippedFlatRasterizer flat(grid.GetScalingU(), grid.GetScalingV(), origins[d], own);
                        const auto frame = [u, v, d](const Ardeval::grinding::Vector& p)
                        {
                            const double c[3] = {p.x, p.y, p.z};
                            return FPoint(static_cast<float>(c[u]), static_cast<float>(c[v]), static_cast<float>(c[d]));
                        };
                        // Only the triangles that may reach a node of the window.
                        qnvGrindingSimulation::ComputeSlotMasks(stock, triangles, d, 1, 0, count, masks.data());
                        for (std::size_t t = 0; t < count; ++t)
                        {
                            if (masks[t] == 0)
                                continue;
                            const Ardeval::qnvSweepTriangle& tri = triangles[t];
                            const FPoint a = frame(tri.position[0]), b = frame(tri.position[1]), c = frame(tri.position[2]);
                            if (std::max({a.z, b.z, c.z}) >= box[d] && std::min({a.z, b.z, c.z}) <= box[d + 3])
                                smoothed.RasterizeTriangle(a, b, c, frame(tri.normal[0]), frame(tri.normal[1]),
                                                           frame(tri.normal[2]));
                            else
                                flat.Run(StrippedFlatRasterizer::GridPoint(a.x, a.y, a.z),
                                         StrippedFlatRasterizer::GridPoint(b.x, b.y, b.z),
                                         StrippedFlatRasterizer::GridPoint(c.x, c.y, c.z));
                        }
                        const auto q0 = std::chrono::steady_clock::now();
                        total += own.points.size();
                        own.Gather();
                        sorting += std::chrono::duration<double>(std::chrono::steady_clock::now() - q0).count();
                    }
                }
        }
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        surfaces.push_back(surface);
        sorts.push_back(sorting);
    }
    state.counters["sort_ms"] = 1e3 * Median(sorts);
    state.counters["points"] = static_cast<double>(total);
    state.counters["surface_ms"] = 1e3 * Median(surfaces);
    g_summary.seconds["bound"] = Median(times);
}
} // namespace

BENCHMARK(BM_GrindingTurn)->Arg(0)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->Iterations(Runs())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SerialRoadPhases)->Iterations(Runs())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StrippedRoadBound)->Iterations(Runs())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StrippedRasterizing)->Arg(0)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->Iterations(5 * Runs())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuarterTurnSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveAxisChain)->Iterations(Runs())->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompareNails)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
