#pragma once
// The pocket of the engine's cutting benchmarks: the four variants (ball or
// flat end mill, level or ramping zig-zag), the bare height field that
// computes only the exact lower envelope per nail, and the engine cutting
// the pocket through its public interface; shared by the benchmarks that
// time the engine beside the field.
#include "EngineToolTestSupport.h"
#include "PocketJob.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The C library's root, declared free of side effects as it is for the
// arguments it gets here (never negative): the field's nail loop then
// vectorises whether or not the build lets the root set errno.
extern "C" float sqrtf(float) noexcept __attribute__((const));

namespace enginecutpocket
{
using namespace Ardeval;
using pocketjob::Point;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// The pocket's stock, tool and zig-zag are the shared pocket job's.
using pocketjob::kDepth;
using pocketjob::kMovesPerPass;
using pocketjob::kPasses;
using pocketjob::kRadius;
using pocketjob::kSide;
using pocketjob::kSpacing;
using pocketjob::kTop;
using pocketjob::Move;

enum class Shape
{
    Ball,
    Flat
};

struct Variant
{
    const char* name;
    Shape shape;
    bool ramp;
};
const Variant kVariants[] = {{"ball level", Shape::Ball, false},
                             {"flat level", Shape::Flat, false},
                             {"ball ramp", Shape::Ball, true},
                             {"flat ramp", Shape::Flat, true}};

// Nine moves of 10 mm along X, then 1 mm over in Y; every pass reverses.
template <typename Height> std::vector<Move> ZigZag(Height z)
{
    std::vector<Move> moves;
    for (int pass = 0; pass < kPasses; ++pass)
    {
        const float y = 0.5f + float(pass);
        const bool forward = pass % 2 == 0;
        for (int k = 0; k < kMovesPerPass; ++k)
        {
            const float x0 = forward ? 5.0f + 10.0f * float(k) : kSide - 5.0f - 10.0f * float(k);
            const float x1 = forward ? x0 + 10.0f : x0 - 10.0f;
            moves.push_back({Point(x0, y, z(x0)), Point(x1, y, z(x1))});
        }
        const Point end = moves.back().end;
        moves.push_back({end, Point(end.x, y + 1.0f, end.z)});
    }
    return moves;
}

inline std::vector<Move> Pocket(bool ramp)
{
    if (ramp)
        return ZigZag([](float x) { return kTop - 1.0f - 2.0f * x / kSide; });
    return ZigZag([](float) { return kTop - kDepth; });
}

inline int Runs()
{
    const char* text = std::getenv("ENGINE_CUT_RUNS");
    const int runs = text != nullptr ? std::atoi(text) : 0;
    return runs > 0 ? runs : 6;
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

template <typename F> double Milliseconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Two roads on one job, one after the other, Runs() times: each returns its
// run's milliseconds (its set-up untimed). The medians and the median of the
// per-run ratios first / second.
struct Alternation
{
    std::vector<double> firstMs, secondMs, ratios;
    double First() const { return Median(firstMs); }
    double Second() const { return Median(secondMs); }
    double Ratio() const { return Median(ratios); }
};

template <typename A, typename B> Alternation Alternate(A&& first, B&& second)
{
    Alternation a;
    for (int run = 0; run < Runs(); ++run)
    {
        a.firstMs.push_back(first());
        a.secondMs.push_back(second());
        a.ratios.push_back(a.firstMs.back() / a.secondMs.back());
    }
    return a;
}

// The grid index at or below / at or above v, clamped to the grid.
inline int Floor(const Scaling& s, float v)
{
    return std::max(0, std::min(s.count - 1, int(std::floor((v - s.origin) / s.spacing))));
}
inline int Ceil(const Scaling& s, float v)
{
    return std::max(0, std::min(s.count - 1, int(std::ceil((v - s.origin) / s.spacing))));
}

// The root of v, 0 for v at most 0 (a select, not a branch).
inline float ClampedRoot(float v)
{
    return ::sqrtf(v > 0.0f ? v : 0.0f);
}

// The peer: one float per nail, the tops in world heights.
class BareHeightField
{
public:
    BareHeightField(const Scaling& x, const Scaling& y) : m_x(x), m_y(y) {}
    void Reset() { m_heights.assign(std::size_t(m_x.count) * std::size_t(m_y.count), kTop); }
    const std::vector<float>& Heights() const { return m_heights; }

    void Cut(const std::vector<Move>& moves, Shape shape, int threads)
    {
        if (shape == Shape::Ball)
            CutWith<Shape::Ball>(moves, threads);
        else
            CutWith<Shape::Flat>(moves, threads);
    }

private:

    template <Shape S> void CutWith(const std::vector<Move>& moves, int threads)
    {
        const float r2Tool = kRadius * kRadius;
#pragma omp parallel num_threads(threads)
        {
            const int n = omp_get_num_threads(), t = omp_get_thread_num();
            for (const Move& m : moves)
            {
                const float ax = m.start.x, ay = m.start.y, dx = m.end.x - ax, dy = m.end.y - ay;
                const float dz = m.end.z - m.start.z;
                const float length = std::sqrt(dx * dx + dy * dy);
                const bool plan = length > 1e-6f;
                const float ux = plan ? dx / length : 1.0f, uy = plan ? dy / length : 0.0f;
                const float along = plan ? length : 0.0f;
                const float slope = plan ? dz / length : 0.0f;
                // Where the ball's lowest point leaves the centre line: the
                // root of the convex envelope's derivative.
                const float leadFactor = plan ? dz / std::sqrt(length * length + dz * dz) : 0.0f;
                const float az = plan ? m.start.z : std::min(m.start.z, m.end.z);
                const int i0 = Floor(m_x, std::min(ax, m.end.x) - kRadius);
                const int i1 = Ceil(m_x, std::max(ax, m.end.x) + kRadius);
                const int j0 = Floor(m_y, std::min(ay, m.end.y) - kRadius);
                const int j1 = Ceil(m_y, std::max(ay, m.end.y) + kRadius);
                for (int j = j0 + ((t - j0) % n + n) % n; j <= j1; j += n)
                {
                    float* row = &m_heights[std::size_t(j) * std::size_t(m_x.count)];
                    const float py = m_y.GetCoordinate(j) - ay;
#pragma omp simd
                    for (int i = i0; i <= i1; ++i)
                    {
                        const float px = (m_x.origin + float(i) * m_x.spacing) - ax;
                        const float q = px * ux + py * uy;
                        const float e = py * ux - px * uy;
                        const float r2 = r2Tool - e * e;
                        // Selects rather than branches, so that the loop vectorises.
                        const float r = ClampedRoot(r2);
                        const float lo = q - r > 0.0f ? q - r : 0.0f;
                        const float hi = q + r < along ? q + r : along;
                        float z;
                        if (S == Shape::Ball)
                        {
                            const float lead = q - r * leadFactor;
                            const float above = lead > lo ? lead : lo;
                            const float w = above < hi ? above : hi;
                            const float off = q - w;
                            const float rest = r2 - off * off;
                            z = az + kRadius + w * slope - ClampedRoot(rest);
                        }
                        else
                            z = az + (slope >= 0.0f ? lo : hi) * slope;
                        const float old = row[i];
                        const bool lower = (r2 >= 0.0f) & (lo <= hi) & (z < old);
                        row[i] = lower ? z : old;
                    }
                }
            }
        }
    }

    Scaling m_x, m_y;
    std::vector<float> m_heights;
};

inline MATH::Frame<float> At(const Point& p)
{
    MATH::Frame<float> f;
    f.position = p;
    return f;
}

// The engine through its public interface, on built-in settings.
class EngineJob
{
public:
    EngineJob(std::int32_t dataModel, float spacing, Shape shape)
    {
        const char* tmp = std::getenv("TMPDIR");
        const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        qnvEngineDebug::SetDefaultSettingsFilePath(
            misc::qnstring(folder + "/EngineCutBench-no-such-folder/ArdevalEngine.ini"));
        engine = std::make_unique<qnvEngine>();
        engine->ForceDataModel(dataModel);
        engine->SetPrecision(spacing);
        const auto cutter = shape == Shape::Ball ? enginetooltest::BallEnd(kRadius, 30.0)
                                                 : enginetooltest::Cylinder(kRadius, 0.0, 30.0);
        engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(cutter)), 1);
    }
    // A new stock, and one move above it so that the swept-box test has the
    // stock's box (a scan of every nail, once per stock) before the timing.
    void NewStock()
    {
        const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
        engine->SetStockCube(Point(0, 0, 0), Point(kSide, kSide, kTop), none, noneMax);
        const MATH::Frame<float> above = At(Point(0.0f, 0.0f, 2.0f * kTop));
        engine->Cut(above, above);
    }
    qnvFieldWorkpiece* ThreeAxis() { return dynamic_cast<qnvFieldWorkpiece*>(engine->GetWorkpiece()); }
    const qnvListSurface& SurfaceZ()
    {
        return dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece()).GetSurface(2);
    }
    Scaling GridX()
    {
        return ThreeAxis() ? ThreeAxis()->GetHeightField().GetScalingX() : SurfaceZ().GetScalingU();
    }
    Scaling GridY()
    {
        return ThreeAxis() ? ThreeAxis()->GetHeightField().GetScalingY() : SurfaceZ().GetScalingV();
    }
    // The tops of the nails along Z in world heights, row by row (an empty nail at 0).
    std::vector<float> Tops()
    {
        std::vector<float> tops;
        if (qnvFieldWorkpiece* stock = ThreeAxis())
        {
            const qnvHeightField2d& field = stock->GetHeightField();
            const float z0 = stock->GetFieldOrigin().z;
            for (int j = 0; j < field.GetCountY(); ++j)
                for (int i = 0; i < field.GetCountX(); ++i)
                    tops.push_back(z0 + field.GetHeight(i, j));
            return tops;
        }
        const qnvListSurface& z = SurfaceZ();
        for (int j = 0; j < z.GetCountV(); ++j)
            for (int i = 0; i < z.GetCountU(); ++i)
            {
                const qnvSurfaceElementList& nail = *z.GetNail(i, j);
                tops.push_back(nail.empty() ? 0.0f : nail.back().height + z.GetBaseOffset());
            }
        return tops;
    }

    std::unique_ptr<qnvEngine> engine;
};

// The buffered run; returns the milliseconds its BufferedCut calls took
// (the facade's work a run pays before it cuts).
inline double CutBuffered(qnvEngine& engine, const std::vector<Move>& moves)
{
    const double callsMs = Milliseconds(
        [&]
        {
            for (const Move& m : moves)
                engine.BufferedCut(At(m.start), At(m.end));
        });
    std::vector<qnvMoveReport> reports;
    engine.SimulateBufferedCuts(reports);
    benchmark::DoNotOptimize(reports.data());
    engine.OnSimulationEnded();
    return callsMs;
}

inline void CutEach(qnvEngine& engine, const std::vector<Move>& moves)
{
    for (const Move& m : moves)
        benchmark::DoNotOptimize(engine.Cut(At(m.start), At(m.end)));
    engine.OnSimulationEnded();
}

// Sum over the nails of (top - height) times the nail's area, border nails half, corners a quarter.
inline double Removed(const std::vector<float>& tops, const Scaling& x, const Scaling& y)
{
    double sum = 0.0;
    for (int j = 0; j < y.count; ++j)
        for (int i = 0; i < x.count; ++i)
        {
            const double w =
                (i == 0 || i == x.count - 1 ? 0.5 : 1.0) * (j == 0 || j == y.count - 1 ? 0.5 : 1.0);
            sum += w * (double(kTop) - double(tops[std::size_t(j) * std::size_t(x.count) + std::size_t(i)]));
        }
    return sum * double(x.spacing) * double(y.spacing);
}

struct Agreement
{
    double removedA = 0.0, removedB = 0.0, maxNailDifference = 0.0;
    double Relative() const { return std::fabs(removedA - removedB) / std::max(1e-30, std::fabs(removedB)); }
};

inline Agreement Compare(const std::vector<float>& a, const std::vector<float>& b, const Scaling& x,
                  const Scaling& y)
{
    Agreement result;
    result.removedA = Removed(a, x, y);
    result.removedB = Removed(b, x, y);
    for (std::size_t k = 0; k < a.size() && k < b.size(); ++k)
        result.maxNailDifference = std::max(result.maxNailDifference, std::fabs(double(a[k]) - double(b[k])));
    return result;
}
} // namespace enginecutpocket
