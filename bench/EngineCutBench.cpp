// A 3-axis pocketing job end to end: a 100 x 100 x 20 box stock at 0.1 mm
// nail spacing (1001 x 1001 nails), a 10 mm ball or flat end mill, a
// zig-zag of 1,000 moves (100 passes 1 mm apart along Y, each nine moves of
// 10 mm along X and a 1 mm step-over), level 2 mm deep or ramping from 1 mm
// deep at x = 0 to 3 mm at x = 100 (down on the forward passes, up on the
// way back).
//
// The peer is a bare height field: the engine's nails, and per move and per
// nail of the move's box the exact lower envelope of the swept tool in
// closed form (ball: the minimum over the move's parameter of the centre's
// height less the root of the radius squared minus the squared plan
// distance, convex in the parameter; flat: the lower end of the covered
// parameter interval), rows split over OpenMP threads, all moves in one
// region, the nail loop vectorised (this file builds without errno from the
// square root, so that the compiler may). The engine does all of its work besides: stamps, normals, nail
// callbacks, nail groups, interleaving and the per-move simulation.
//
// BM_EngineAgainstHeightField runs both on one job alternately, ENGINE_CUT_RUNS
// times (6 unless set), and prints the medians, the median of the per-run
// ratios engine / height field, each side's speed-up from one thread, and
// checks that both removed the same volume (1e-5 relative) nail by nail.
// Timed with them, the peer's road on the engine's 44-byte nails (same
// heights as the peer, nail for nail). At exit one table gathers the
// deciding figures of the cases that ran. The engine's time includes the
// end of the simulation (the stock's flush).
// Beside it: move by move against buffered, the three-direction stock
// against the 3-axis one, the stock volume against the nails' volume at
// fine spacing, and hashes of the stock after the pocket for 1, 2, 3, 8 and
// 16 threads on both models against the hashes the cutting code has always
// produced. Below the facade the level job through the move simulation
// alone (ThreeAxisCutJob), to tell the facade's share from the simulation's.
#include "EngineCutPocket.h"
#include "NailHash.h"
#include "simulation/ThreeAxisCutJob.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace enginecutpocket;

// The peer's road on the engine's nails: the bare height field's envelope
// over 44-byte nails (eleven times the peer's float), visiting per row only
// the tool's footprint, and writing what the engine writes on a changed
// nail (height, normal, deviation, stamp and its flag). It tells how much of
// the peer's lead is its nail size: the engine's nail is fixed.
class NailLayoutField
{
public:
    NailLayoutField(const Scaling& x, const Scaling& y) : m_x(x), m_y(y) {}
    void Reset()
    {
        qnvSurfaceElement top;
        top.height = kTop;
        m_nails.assign(std::size_t(m_x.count) * std::size_t(m_y.count), top);
    }
    std::vector<float> Heights() const
    {
        std::vector<float> heights(m_nails.size());
        for (std::size_t k = 0; k < m_nails.size(); ++k)
            heights[k] = m_nails[k].height;
        return heights;
    }

    void Cut(const std::vector<Move>& moves, Shape shape, int threads)
    {
        if (shape == Shape::Ball)
            CutWith<Shape::Ball>(moves, threads);
        else
            CutWith<Shape::Flat>(moves, threads);
    }

private:

    // Lowers nail i of a row to the envelope, given the half chord r of the
    // row's plan distance e (r2 = the radius squared less e squared) and the
    // position q along the move; writes what the engine writes.
    template <Shape S> struct Row
    {
        qnvSurfaceElement* nails;
        float x0, spacing, ax, ay, ux, uy, py, y, along, slope, leadFactor, az;
        std::int32_t stamp;

        void Lower(int i, float r2, float r) const
        {
            const float px = (x0 + float(i) * spacing) - ax;
            const float q = px * ux + py * uy;
            const float lo = q - r > 0.0f ? q - r : 0.0f;
            const float hi = q + r < along ? q + r : along;
            float at, z;
            if constexpr (S == Shape::Ball)
            {
                const float lead = q - r * leadFactor;
                const float above = lead > lo ? lead : lo;
                at = above < hi ? above : hi;
                const float off = q - at;
                const float rest = r2 - off * off;
                z = az + kRadius + at * slope - std::sqrt(rest > 0.0f ? rest : 0.0f);
            }
            else
            {
                at = slope >= 0.0f ? lo : hi;
                z = az + at * slope;
            }
            qnvSurfaceElement& nail = nails[i];
            if (!((r2 >= 0.0f) & (lo <= hi) & (z < nail.height)))
                return;
            nail.height = z;
            qnvVertexData& d = nail.vertexData;
            if constexpr (S == Shape::Ball)
            {
                // From the nail's point towards the ball's centre.
                const float inverse = 1.0f / kRadius;
                d.normal[0] = (ax + at * ux - (x0 + float(i) * spacing)) * inverse;
                d.normal[1] = (ay + at * uy - y) * inverse;
                d.normal[2] = std::max((az + kRadius + at * slope - z) * inverse, 1e-5f);
            }
            else
            {
                d.normal[0] = 0.0f;
                d.normal[1] = 0.0f;
                d.normal[2] = 1.0f;
            }
            d.deviation = -1;
            d.stamp = stamp;
            d.flag0 = 0;
        }
    };

    template <Shape S> void CutWith(const std::vector<Move>& moves, int threads)
    {
        const float r2Tool = kRadius * kRadius;
#pragma omp parallel num_threads(threads)
        {
            const int n = omp_get_num_threads(), t = omp_get_thread_num();
            for (std::size_t mi = 0; mi < moves.size(); ++mi)
            {
                const Move& m = moves[mi];
                const float ax = m.start.x, ay = m.start.y, dx = m.end.x - ax, dy = m.end.y - ay;
                const float dz = m.end.z - m.start.z;
                const float length = std::sqrt(dx * dx + dy * dy);
                const bool plan = length > 1e-6f;
                const float ux = plan ? dx / length : 1.0f, uy = plan ? dy / length : 0.0f;
                Row<S> row{nullptr,
                           m_x.origin,
                           m_x.spacing,
                           ax,
                           ay,
                           ux,
                           uy,
                           0.0f,
                           0.0f,
                           plan ? length : 0.0f,
                           plan ? dz / length : 0.0f,
                           plan ? dz / std::sqrt(length * length + dz * dz) : 0.0f,
                           plan ? m.start.z : std::min(m.start.z, m.end.z),
                           std::int32_t((std::uint32_t(mi) + 1u) << 2)};
                const int i0 = Floor(m_x, std::min(ax, m.end.x) - kRadius);
                const int i1 = Ceil(m_x, std::max(ax, m.end.x) + kRadius);
                const int j0 = Floor(m_y, std::min(ay, m.end.y) - kRadius);
                const int j1 = Ceil(m_y, std::max(ay, m.end.y) + kRadius);
                for (int j = j0 + ((t - j0) % n + n) % n; j <= j1; j += n)
                {
                    row.nails = &m_nails[std::size_t(j) * std::size_t(m_x.count)];
                    row.y = m_y.GetCoordinate(j);
                    row.py = row.y - ay;
                    if (plan && dy == 0.0f)
                    {
                        // Along X the plan distance is the row's (ux is +-1,
                        // uy 0: the same bits as the peer's per-nail terms),
                        // and the tool covers the row only within its half
                        // chord beyond the ends: the nails the engine visits.
                        const float e = row.py * ux - 0.0f * uy;
                        const float r2 = r2Tool - e * e;
                        if (r2 < 0.0f)
                            continue;
                        const float r = std::sqrt(r2);
                        const int k0 = Floor(m_x, std::min(ax, m.end.x) - r);
                        const int k1 = Ceil(m_x, std::max(ax, m.end.x) + r);
                        for (int i = k0; i <= k1; ++i)
                            row.Lower(i, r2, r);
                    }
                    else
                    {
                        for (int i = i0; i <= i1; ++i)
                        {
                            const float px = (m_x.origin + float(i) * m_x.spacing) - ax;
                            const float e = row.py * ux - px * uy;
                            const float r2 = r2Tool - e * e;
                            row.Lower(i, r2, std::sqrt(r2 > 0.0f ? r2 : 0.0f));
                        }
                    }
                }
            }
        }
    }

    Scaling m_x, m_y;
    std::vector<qnvSurfaceElement> m_nails;
};


void SetAgreementCounters(benchmark::State& state, const Agreement& a, double limit)
{
    state.counters["removed rel diff"] = a.Relative();
    state.counters["max nail diff mm"] = a.maxNailDifference;
    if (!(a.Relative() <= limit))
    {
        std::fprintf(stderr, "removed %.9g against %.9g mm3, nails apart by up to %.9g mm\n", a.removedA,
                     a.removedB, a.maxNailDifference);
        state.SkipWithError("the two stocks removed different volumes");
    }
}

// Medians of the engine runs by (variant or job, spacing in um, threads), for the speed-ups.
std::map<std::tuple<int, int, int>, std::pair<double, double>>& Medians()
{
    static std::map<std::tuple<int, int, int>, std::pair<double, double>> medians;
    return medians;
}

void ThreadArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"variant", "threads", "spacing_um"});
    // On a machine with between 8 and 16 usable CPUs 16 threads share some of
    // them; a row at the CPU count shows the team without that.
    const int procs = omp_get_num_procs();
    for (int v = 0; v < 4; ++v)
    {
        for (int threads : {1, 2, 4, 8, 16})
            b->Args({v, threads, 100});
        if (procs > 8 && procs < 16)
            b->Args({v, procs, 100});
    }
    for (int threads : {1, 8})
        b->Args({0, threads, 50});
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The deciding figures, gathered as the cases run and printed in one table at exit.
class Summary
{
public:
    struct Row
    {
        double engine = 0.0, field = 0.0, onNails = 0.0, ratio = 0.0, onNailsRatio = 0.0;
    };
    static Summary& Get()
    {
        static Summary summary;
        return summary;
    }
    std::map<std::tuple<int, int, int>, Row> rows; // (variant, spacing um, threads)
    std::map<int, double> eachOverBuffered;         // by variant
    std::map<int, double> threeOverAxis;            // by threads

    ~Summary()
    {
        if (rows.empty() && eachOverBuffered.empty() && threeOverAxis.empty())
            return;
        double load[3] = {0.0, 0.0, 0.0};
        if (std::FILE* f = std::fopen("/proc/loadavg", "r"))
        {
            if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
                load[0] = load[1] = load[2] = 0.0;
            std::fclose(f);
        }
        std::printf("\nEngine against the bare height field (medians of %d alternating runs, load %.1f %.1f %.1f)\n",
                    Runs(), load[0], load[1], load[2]);
        std::printf("%-11s %4s %3s %9s %9s %9s %8s %8s %8s %8s\n", "variant", "um", "thr", "engine", "field",
                    "on nails", "eng/fld", "eng/nail", "eng x", "fld x");
        for (const auto& [key, row] : rows)
        {
            const auto one = rows.find({std::get<0>(key), std::get<1>(key), 1});
            const double engineUp = one != rows.end() ? one->second.engine / row.engine : 0.0;
            const double fieldUp = one != rows.end() ? one->second.field / row.field : 0.0;
            std::printf("%-11s %4d %3d %9.2f %9.2f %9.2f %8.3f %8.3f %8.2f %8.2f\n", kVariants[std::get<0>(key)].name,
                        std::get<1>(key), std::get<2>(key), row.engine, row.field, row.onNails, row.ratio,
                        row.onNailsRatio, engineUp, fieldUp);
        }
        for (const auto& [variant, ratio] : eachOverBuffered)
            std::printf("move by move / buffered, 1 thread, %s: %.3f (goal <= 1.3)\n", kVariants[variant].name, ratio);
        for (const auto& [threads, ratio] : threeOverAxis)
            std::printf("three-direction / 3-axis, %d threads: %.2f (goal <= 4)\n", threads, ratio);
        std::fflush(stdout);
    }
};

// Engine, height field and the peer on the engine's nails on one job, in turn, Runs() times.
void BM_EngineAgainstHeightField(benchmark::State& state)
{
    const Variant& variant = kVariants[state.range(0)];
    const int threads = int(state.range(1));
    const int micrometres = int(state.range(2));
    EngineJob job(1, float(micrometres) * 1e-3f, variant.shape);
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = threads;
    const std::vector<Move> moves = Pocket(variant.ramp);
    job.NewStock();
    BareHeightField field(job.GridX(), job.GridY());
    NailLayoutField onNails(job.GridX(), job.GridY());
    Alternation a;
    std::vector<double> onNailsMs, onNailsRatios;
    for (auto _ : state)
    {
        a = Alternate(
            [&]
            {
                job.NewStock();
                const double ms = Milliseconds([&] { CutBuffered(*job.engine, moves); });
                onNails.Reset();
                onNailsMs.push_back(Milliseconds([&] { onNails.Cut(moves, variant.shape, threads); }));
                onNailsRatios.push_back(ms / onNailsMs.back());
                return ms;
            },
            [&]
            {
                field.Reset();
                return Milliseconds([&] { field.Cut(moves, variant.shape, threads); });
            });
        state.SetIterationTime(1e-3 * a.First());
    }
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 0;
    const double engine = a.First(), peer = a.Second();
    state.counters["engine ms"] = engine;
    state.counters["field ms"] = peer;
    state.counters["peer on nails ms"] = Median(onNailsMs);
    state.counters["engine best ms"] = *std::min_element(a.firstMs.begin(), a.firstMs.end());
    state.counters["field best ms"] = *std::min_element(a.secondMs.begin(), a.secondMs.end());
    state.counters["engine/field"] = a.Ratio();
    state.counters["engine/peer on nails"] = Median(onNailsRatios);
    Summary::Get().rows[{int(state.range(0)), micrometres, threads}] = {engine, peer, Median(onNailsMs), a.Ratio(),
                                                                        Median(onNailsRatios)};
    auto& medians = Medians();
    medians[{int(state.range(0)), micrometres, threads}] = {engine, peer};
    const auto one = medians.find({int(state.range(0)), micrometres, 1});
    if (one != medians.end())
    {
        state.counters["engine speed-up"] = one->second.first / engine;
        state.counters["field speed-up"] = one->second.second / peer;
    }
    state.SetLabel(variant.name);
    const Agreement onNailsAgreement = Compare(onNails.Heights(), field.Heights(), job.GridX(), job.GridY());
    state.counters["on nails max nail diff mm"] = onNailsAgreement.maxNailDifference;
    if (onNailsAgreement.maxNailDifference != 0.0)
    {
        state.SkipWithError("the peer on the engine's nails differs from the height field");
        return;
    }
    SetAgreementCounters(state, Compare(job.Tops(), field.Heights(), job.GridX(), job.GridY()), 1e-5);
}
BENCHMARK(BM_EngineAgainstHeightField)->Apply(ThreadArgs);

// Move by move against buffered on one thread, alternating.
void BM_MoveByMoveAgainstBuffered(benchmark::State& state)
{
    const Variant& variant = kVariants[state.range(0)];
    EngineJob job(1, kSpacing, variant.shape);
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 1;
    const std::vector<Move> moves = Pocket(variant.ramp);
    std::vector<float> each, buffered;
    Alternation a;
    for (auto _ : state)
    {
        a = Alternate(
            [&]
            {
                job.NewStock();
                const double ms = Milliseconds([&] { CutEach(*job.engine, moves); });
                each = job.Tops();
                return ms;
            },
            [&]
            {
                job.NewStock();
                const double ms = Milliseconds([&] { CutBuffered(*job.engine, moves); });
                buffered = job.Tops();
                return ms;
            });
        state.SetIterationTime(1e-3 * a.First());
    }
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 0;
    state.counters["move by move ms"] = a.First();
    state.counters["buffered ms"] = a.Second();
    state.counters["each/buffered"] = a.Ratio();
    Summary::Get().eachOverBuffered[int(state.range(0))] = a.Ratio();
    state.SetLabel(variant.name);
    SetAgreementCounters(state, Compare(each, buffered, job.GridX(), job.GridY()), 1e-5);
}
BENCHMARK(BM_MoveByMoveAgainstBuffered)
    ->ArgName("variant")
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The ball-level pocket on the three-direction stock against the 3-axis stock, alternating.
void BM_ThreeDirectionAgainstThreeAxis(benchmark::State& state)
{
    const int threads = int(state.range(0));
    EngineJob three(3, kSpacing, Shape::Ball), axis(1, kSpacing, Shape::Ball);
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = threads;
    const std::vector<Move> moves = Pocket(false);
    three.NewStock();
    axis.NewStock();
    const double freshThree = Removed(three.Tops(), three.GridX(), three.GridY());
    const double freshAxis = Removed(axis.Tops(), axis.GridX(), axis.GridY());
    Alternation a;
    for (auto _ : state)
    {
        a = Alternate(
            [&]
            {
                three.NewStock();
                return Milliseconds([&] { CutBuffered(*three.engine, moves); });
            },
            [&]
            {
                axis.NewStock();
                return Milliseconds([&] { CutBuffered(*axis.engine, moves); });
            });
        state.SetIterationTime(1e-3 * a.First());
    }
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 0;
    state.counters["three-direction ms"] = a.First();
    state.counters["3-axis ms"] = a.Second();
    state.counters["three/3-axis"] = a.Ratio();
    Summary::Get().threeOverAxis[threads] = a.Ratio();
    // The three-direction grid is its own (spread over a box a little larger,
    // border nails outside the stock): the removed volumes are compared, each
    // on its own grid against its fresh stock, to the grids' difference.
    Agreement removed;
    removed.removedA = Removed(three.Tops(), three.GridX(), three.GridY()) - freshThree;
    removed.removedB = Removed(axis.Tops(), axis.GridX(), axis.GridY()) - freshAxis;
    SetAgreementCounters(state, removed, 1e-3);
}
BENCHMARK(BM_ThreeDirectionAgainstThreeAxis)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The engine's stock volume against the nails' volume (border nails half,
// corners a quarter) after the ball-level pocket at fine spacing.
void BM_StockVolumeAgainstNails(benchmark::State& state)
{
    const int micrometres = int(state.range(0));
    EngineJob job(1, float(micrometres) * 1e-3f, Shape::Ball);
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 8;
    const std::vector<Move> moves = Pocket(false);
    double volume = 0.0;
    for (auto _ : state)
    {
        job.NewStock();
        CutBuffered(*job.engine, moves);
        volume = double(job.engine->GetCurrentStockVolume());
    }
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 0;
    const Scaling x = job.GridX(), y = job.GridY();
    const double nails =
        double(kTop) * double(x.count - 1) * double(x.spacing) * double(y.count - 1) * double(y.spacing) -
        Removed(job.Tops(), x, y);
    state.counters["stock mm3"] = volume;
    state.counters["nails mm3"] = nails;
    state.counters["difference mm3"] = volume - nails;
    state.counters["rel diff"] = std::fabs(volume - nails) / nails;
    if (!(std::fabs(volume - nails) <= 1e-6 * nails))
        state.SkipWithError("the stock volume is not the nails' volume");
}
BENCHMARK(BM_StockVolumeAgainstNails)
    ->ArgName("spacing_um")
    ->Arg(50)
    ->Arg(25)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

std::uint64_t HashStock(qnvWorkpiece& workpiece)
{
    NailHash hash;
    if (auto* stock = dynamic_cast<qnvFieldWorkpiece*>(&workpiece))
    {
        for (const qnvSurfaceElement& e : stock->GetHeightField().GetElements())
            hash.Add(e);
        return hash.Get();
    }
    const auto& stock = dynamic_cast<qnvExtFieldWorkpiece&>(workpiece);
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

struct HashCase
{
    std::int32_t dataModel;
    int variant;
    // What the cutting code produced before its division of work changed (0: not recorded).
    std::uint64_t expected;
};
// Recorded with g++ 12 on x86-64.
const HashCase kHashCases[] = {{1, 0, 0x7353fc9c11831272ull},
                               {1, 1, 0x1721f15f54ac97c1ull},
                               {1, 2, 0x0ea72b5a8c54f588ull},
                               {1, 3, 0xe80abb3c1a13e454ull},
                               {3, 0, 0xae9bb7186e2590f6ull}};

// The stock after the pocket, hashed for 1, 2, 3, 8 and 16 threads: every
// count gives the same bits, and those are the bits recorded above.
void BM_PocketStockHash(benchmark::State& state)
{
    const HashCase& c = kHashCases[state.range(0)];
    const Variant& variant = kVariants[c.variant];
    EngineJob job(c.dataModel, kSpacing, variant.shape);
    const std::vector<Move> moves = Pocket(variant.ramp);
    std::string label = std::string(c.dataModel == 3 ? "three-direction " : "3-axis ") + variant.name + ":";
    bool same = true;
    std::uint64_t first = 0;
    for (auto _ : state)
    {
        for (int threads : {1, 2, 3, 8, 16})
        {
            qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = threads;
            job.NewStock();
            CutBuffered(*job.engine, moves);
            const std::uint64_t hash = HashStock(*job.engine->GetWorkpiece());
            char text[32];
            std::snprintf(text, sizeof text, " %016" PRIx64, hash);
            label += text;
            if (threads == 1)
                first = hash;
            same &= hash == first && (c.expected == 0 || hash == c.expected);
        }
    }
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 0;
    state.SetLabel(label);
    if (!same)
        state.SkipWithError("the stock's bits changed");
}
BENCHMARK(BM_PocketStockHash)
    ->ArgName("case")
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// 1,000 moves 10 mm above the stock: the swept-box test skips every one.
void BM_EngineSkipAboveStock(benchmark::State& state)
{
    EngineJob job(1, kSpacing, Shape::Ball);
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 1;
    const std::vector<Move> moves = ZigZag([](float) { return kTop + 10.0f; });
    job.NewStock();
    for (auto _ : state)
        for (const Move& m : moves)
            benchmark::DoNotOptimize(job.engine->Cut(At(m.start), At(m.end)));
    qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value = 0;
}
BENCHMARK(BM_EngineSkipAboveStock)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Below the facade: the level ball job through the move simulation alone.
void ThreadCounts(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
}

std::int64_t CountChanged(Ardeval::qnvFieldWorkpiece& stock)
{
    const std::vector<qnvSurfaceElement>& nails = stock.GetHeightField().GetElements();
    return std::count_if(nails.begin(), nails.end(),
                         [](const qnvSurfaceElement& e) { return e.height != kTop; });
}

void SetCounters(benchmark::State& state, std::size_t moves, std::int64_t changed)
{
    state.counters["moves/s"] =
        benchmark::Counter(double(moves), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["nails changed/s"] =
        benchmark::Counter(double(changed), benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Run> void RunSimulation(benchmark::State& state, Run run)
{
    using P = qnvFieldWorkpiece::Point;
    auto job = std::make_unique<jobtest::ThreeAxisCutJob>(qnvInitStockCube(P(0, 0, 0), P(kSide, kSide, kTop)),
                                                          kSpacing, enginetooltest::BallEnd(kRadius, 30.0));
    for (const Move& m : Pocket(false))
        job->Append(m.start, m.end);
    for (auto _ : state)
    {
        state.PauseTiming();
        job->Refill(kTop);
        state.ResumeTiming();
        run(*job);
    }
    SetCounters(state, std::size_t(job->list.GetMoveCount()), CountChanged(job->stock));
}

void BM_MoveSimulationBuffered(benchmark::State& state)
{
    const int threads = int(state.range(0));
    RunSimulation(state, [threads](jobtest::ThreeAxisCutJob& job) { job.SimulateBuffered(threads); });
}
BENCHMARK(BM_MoveSimulationBuffered)->Apply(ThreadCounts);

void BM_MoveSimulationMoveByMove(benchmark::State& state)
{
    RunSimulation(state, [](jobtest::ThreeAxisCutJob& job) { job.SimulateSingly(); });
}
BENCHMARK(BM_MoveSimulationMoveByMove)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
