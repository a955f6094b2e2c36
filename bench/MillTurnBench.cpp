// Mill-turn on one three-direction stock, phase by phase: a cylinder of 100
// mm diameter and 200 mm length about X at 0.2 mm (1,001 x 501 x 501 nails
// per direction, about 1.25 million nails) holding its rotational field
// through the stock's own instance, cut by the contour road of the turning
// intersector (the facing and roughing job of TurningBenchJob.h), then a
// flat 10 mm wide and 5 mm deep over 100 mm in 20 boxes subtracted from the
// three list surfaces as milling leaves them (each box invalidated as the
// move simulation's post-processing does), then one more roughing pass.
//
// Timed apart (seconds, one run of the whole sequence per iteration):
//   firstTurningMove   field creation with the central-plane update and the move
//   turningJob         the other 227 moves
//   firstMillingMove   the write-back of the turning changes and the first box
//   millingJob         the other 19 boxes
//   nextTurningUpdate  the conversion of the milled stock (the full update over
//                      the changed axial ranges)
//   turningPass        one roughing pass at radius 28
// Yardstick in the same run: the 228 moves on a bare rotational field of the
// same grids holding the same cylinder (bareJob); jobRatio = (first move +
// job) / bareJob, the field's creation included, movesRatio the time per
// move against the bare field's; radialNailsDiffering counts the radial
// nails whose ends differ by more than 0.01 mm between the two after the
// job (0 when both roads turned the same profile). The boxes stand for the end mill's cuts:
// the milling intersectors are not what is measured here.
//
// BM_MillTurnThroughTheEngine runs the same job through the facade: the
// cylinder set up by SetStockCylinder in data model 3 at 0.2 mm, the spindle
// on about X, the 80 degree diamond insert of the tool model (0.8 mm corner)
// on the same 228 moves, then a 10 mm end mill with the spindle off cutting
// the flat 5 mm deep over 100 mm in 20 moves, then the spindle on and the
// roughing pass at radius 28 with the insert. Its phases are those above,
// each timed through Cut: nextTurningUpdate is the approach and the first
// move into material (the conversion of the milled stock and the move),
// turningPass the other 16 moves, simulationEnd OnSimulationEnded (the
// write-back of the pass and the rotational test), slowestTurningMove the
// job's slowest move and otherMovesRatio the time per move of the other 226
// against the bare field's; bareJob is the bare field's job run in the same
// iteration.
#include "TurningBenchJob.h"
#include "turning/MillTurnStockSupport.h"

#include "EngineToolTestSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>
#include <memory>

namespace
{
using namespace Ardeval;
using namespace turningbench;
using Clock = std::chrono::steady_clock;

constexpr float kStockSpacing = 0.2f;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

std::unique_ptr<qnvExtFieldWorkpiece> CylinderStock()
{
    return millturn::MakeStock({0.0, -50.0, -50.0}, {200.0, 50.0, 50.0}, kStockSpacing,
                               millturn::AxisCylinder(0, 50.0, 0.0, 200.0));
}

// The box [x0, x1] x [-5, 5] x [z0, 60] out of every nail that crosses it.
void MillBox(qnvExtFieldWorkpiece& stock, float x0, float x1, float z0)
{
    const float lo[3] = {x0, -5.0f, z0}, hi[3] = {x1, 5.0f, 60.0f};
    for (int d = 0; d < 3; ++d)
    {
        qnvListSurface& s = stock.GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (int j = 0; j < s.GetCountV(); ++j)
        {
            const float b = s.GetScalingV().origin + float(j) * s.GetScalingV().spacing;
            if (b <= lo[v] || b >= hi[v])
                continue;
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                const float a = s.GetScalingU().origin + float(i) * s.GetScalingU().spacing;
                if (a <= lo[u] || a >= hi[u])
                    continue;
                const float base = s.GetBaseOffset();
                if (s.GetNailForWrite(i, j)->SubtractRange(lo[d] - base, hi[d] - base))
                    s.MarkCellChanged(i, j);
            }
        }
    }
    stock.InvalidateRegion(
        qnvExtFieldWorkpiece::Box(cadcam::qnTPoint3d<float>(x0, -5.0f, z0), cadcam::qnTPoint3d<float>(x1, 5.0f, 60.0f)));
}

// The radial nails' ends, per nail.
std::vector<std::vector<float>> RadialEnds(const qnvRotationalField& field)
{
    std::vector<std::vector<float>> ends(static_cast<std::size_t>(field.radialNails->GetCount()));
    for (std::int32_t i = 0; i < field.radialNails->GetCount(); ++i)
        for (const qnvSurfaceElement& e : field.radialNails->GetNail(i))
            ends[static_cast<std::size_t>(i)].push_back(e.height);
    return ends;
}

double CountDiffering(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    double n = 0.0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        bool same = a[i].size() == b[i].size();
        for (std::size_t k = 0; same && k < a[i].size(); ++k)
            same = std::fabs(a[i][k] - b[i][k]) <= 0.01f;
        n += same ? 0.0 : 1.0;
    }
    return n;
}

bool Run(qnvTurningIntersector& in, std::size_t first, std::size_t last, std::int32_t move0)
{
    bool changed = false;
    for (std::size_t k = first; k < last; ++k)
        changed = turningtest::Cut(in, Job()[k].first, Job()[k].second, true, move0 + std::int32_t(k)).changed ||
                  changed;
    return changed;
}

// The job on a bare field of the grids holding the cylinder, timed into
// seconds; differing counts the radial nails off the turned ones.
bool BareJob(benchmark::State& state, const Insert& insert,
             const std::pair<ArdevalUtil::qnFieldCoordinateScaling, ArdevalUtil::qnFieldCoordinateScaling>& scalings,
             const std::vector<std::vector<float>>& turned, double& seconds, double& differing)
{
    state.PauseTiming();
    auto bare = std::make_unique<qnvTurningFieldWithoutExtField>(scalings.first, scalings.second);
    for (std::int32_t i = 0; i < bare->field.radialNails->GetCount(); ++i)
        bare->field.radialNails->GetNail(i).ClipToRange(0.0f, kRadius);
    for (std::int32_t j = 0; j < bare->field.axialNails->GetCount(); ++j)
    {
        qnvSurfaceElementList& nail = bare->field.axialNails->GetNail(j);
        if (scalings.second.origin + float(j) * scalings.second.spacing >= kRadius)
            nail.clear();
    }
    auto bareIn = std::make_unique<qnvTurningIntersector>(insert.ContourKey(bare.get()));
    state.ResumeTiming();
    const Clock::time_point t = Clock::now();
    const bool ok = Run(*bareIn, 0, Job().size(), 0);
    seconds += Seconds(t);
    state.PauseTiming();
    // Both roads must have turned the same profile.
    differing = CountDiffering(turned, RadialEnds(bare->field));
    bareIn.reset();
    bare.reset();
    state.ResumeTiming();
    return ok;
}

void Report(benchmark::State& state, bool ok, const double (&sums)[7], double differing)
{
    if (!ok)
        state.SkipWithError("a phase did not change the stock");
    const double n = double(state.iterations());
    const char* names[7] = {"firstTurningMove", "turningJob",  "firstMillingMove", "millingJob",
                            "nextTurningUpdate", "turningPass", "bareJob"};
    for (int k = 0; k < 7; ++k)
        state.counters[names[k]] = sums[k] / n;
    state.counters["jobRatio"] = (sums[0] + sums[1]) / sums[6];
    // Without the creation: the 227 moves against the bare field's 228.
    state.counters["radialNailsDiffering"] = differing;
    state.counters["movesRatio"] = sums[1] / 227.0 / (sums[6] / 228.0);
}

void BM_MillTurnPhases(benchmark::State& state)
{
    static const Insert insert;
    double sums[7] = {0, 0, 0, 0, 0, 0, 0};
    double differing = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto stock = CylinderStock();
        qnvUpdatedRenderable_RotationalFieldInstance& instance = stock->GetRotationalFieldInstance();
        auto in = std::make_unique<qnvTurningIntersector>(insert.ContourKey(&instance));
        state.ResumeTiming();

        Clock::time_point t = Clock::now();
        ok = Run(*in, 0, 1, 0) && ok;
        sums[0] += Seconds(t);
        t = Clock::now();
        ok = Run(*in, 1, Job().size(), 0) && ok;
        instance.SetRotationalChangesPending();
        sums[1] += Seconds(t);
        state.PauseTiming();
        const std::vector<std::vector<float>> turned = RadialEnds(instance.GetField());
        state.ResumeTiming();

        // Milling: the flat from the top of the roughed shaft (radius 30) 5 mm down.
        t = Clock::now();
        ok = instance.SyncRotationalChangesTo3d() && ok;
        MillBox(*stock, 50.0f, 55.0f, 25.0f);
        sums[2] += Seconds(t);
        t = Clock::now();
        for (int k = 1; k < 20; ++k)
            MillBox(*stock, 50.0f + 5.0f * float(k), 55.0f + 5.0f * float(k), 25.0f);
        sums[3] += Seconds(t);

        t = Clock::now();
        instance.GetUpdatedField();
        sums[4] += Seconds(t);
        t = Clock::now();
        bool pass = false;
        const float r = 28.0f, face = kLength - 2.0f;
        pass = turningtest::Cut(*in, Tool(face + 10.0f, r), Tool(face, r), true, 1000).changed || pass;
        for (int k = 0; k < 17; ++k)
            pass = turningtest::Cut(*in, Tool(face - 10.0f * float(k), r), Tool(face - 10.0f * float(k + 1), r), true,
                                    1001 + k)
                       .changed ||
                   pass;
        ok = pass && ok;
        sums[5] += Seconds(t);

        // The yardstick: the same job on a bare field of the same grids and cylinder.
        state.PauseTiming();
        const auto scalings = instance.GetField().GetScalings();
        in.reset();
        stock.reset();
        state.ResumeTiming();
        ok = BareJob(state, insert, scalings, turned, sums[6], differing) && ok;
    }
    Report(state, ok, sums, differing);
}
BENCHMARK(BM_MillTurnPhases)->Iterations(2)->Unit(benchmark::kSecond);

void BM_MillTurnThroughTheEngine(benchmark::State& state)
{
    static const Insert insert;
    double sums[7] = {0, 0, 0, 0, 0, 0, 0};
    double end = 0.0, slowestMoves = 0.0;
    double differing = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto engine = std::make_unique<qnvEngine>();
        engine->ForceDataModel(3);
        engine->SetPrecision(kStockSpacing);
        const cadcam::qnTPoint3d<float> none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
        engine->SetStockCylinder(kLength, kRadius, cadcam::qnTPoint3d<float>(0, 0, 0),
                                 cadcam::qnTPoint3d<float>(1, 0, 0), none, noneMax);
        ok = engine->IsStockRotational() && ok;
        const std::uint64_t* counter = engine->GetStockChangeCounter();
        auto changes = [&, last = *counter]() mutable
        {
            const bool changed = *counter != last;
            last = *counter;
            return changed;
        };
        const auto diamond = [] {
            return enginetooltest::ToolPointer(new cadcam::qnDiamondTurningTool(
                cadcam::MakeTurningHolder(1, enginetooltest::kMm), 4.76, 5.0, kCorner, 12.7, 80.0));
        };
        engine->SetTurningSpindleMode(1);
        engine->SetTool(diamond(), 1);
        state.ResumeTiming();

        Clock::time_point t = Clock::now();
        engine->Cut(Job()[0].first, Job()[0].second);
        sums[0] += Seconds(t);
        t = Clock::now();
        double slowest = 0.0;
        for (std::size_t k = 1; k < Job().size(); ++k)
        {
            const Clock::time_point m = Clock::now();
            engine->Cut(Job()[k].first, Job()[k].second);
            slowest = std::max(slowest, Seconds(m));
        }
        sums[1] += Seconds(t);
        slowestMoves += slowest;
        state.PauseTiming();
        ok = changes() && ok;
        qnvUpdatedRenderable_RotationalFieldInstance& instance =
            engine->GetExtFieldWorkpiece()->GetRotationalFieldInstance();
        const std::vector<std::vector<float>> turned = RadialEnds(instance.GetField());
        const auto scalings = instance.GetField().GetScalings();
        engine->SetTurningSpindleMode(0);
        engine->SetTool(enginetooltest::EndMill(), 2);
        state.ResumeTiming();

        // Milling: the flat from the top of the roughed shaft (radius 30) 5 mm down.
        const auto at = [](float x, float z)
        {
            MATH::Frame<float> f;
            f.position = cadcam::qnTPoint3d<float>(x, 0.0f, z);
            return f;
        };
        t = Clock::now();
        engine->Cut(at(50.0f, 25.0f), at(55.0f, 25.0f));
        sums[2] += Seconds(t);
        t = Clock::now();
        for (int k = 1; k < 20; ++k)
            engine->Cut(at(50.0f + 5.0f * float(k), 25.0f), at(55.0f + 5.0f * float(k), 25.0f));
        sums[3] += Seconds(t);
        state.PauseTiming();
        ok = changes() && ok;
        engine->SetTurningSpindleMode(1);
        engine->SetTool(diamond(), 3);
        state.ResumeTiming();

        // The approach ends on the face: the first move into material updates the field.
        const float r = 28.0f, face = kLength - 2.0f;
        t = Clock::now();
        engine->Cut(Tool(face + 10.0f, r), Tool(face, r));
        engine->Cut(Tool(face, r), Tool(face - 10.0f, r));
        sums[4] += Seconds(t);
        t = Clock::now();
        for (int k = 1; k < 17; ++k)
            engine->Cut(Tool(face - 10.0f * float(k), r), Tool(face - 10.0f * float(k + 1), r));
        sums[5] += Seconds(t);
        t = Clock::now();
        engine->OnSimulationEnded();
        end += Seconds(t);
        state.PauseTiming();
        ok = changes() && ok;
        engine.reset();
        state.ResumeTiming();
        ok = BareJob(state, insert, scalings, turned, sums[6], differing) && ok;
    }
    Report(state, ok, sums, differing);
    state.counters["simulationEnd"] = end / double(state.iterations());
    // The job's slowest move holds the stock's one flush on the way (the
    // animation's first decision), with the write-back of what was turned so far.
    state.counters["slowestTurningMove"] = slowestMoves / double(state.iterations());
    state.counters["otherMovesRatio"] = (sums[1] - slowestMoves) / 226.0 / (sums[6] / 228.0);
}
BENCHMARK(BM_MillTurnThroughTheEngine)->Iterations(2)->Unit(benchmark::kSecond);
} // namespace

