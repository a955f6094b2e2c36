// The collision time of a tool, the motion simulation and a collision mesh
// moving through frames, each beside its yardstick in one process:
// - the first collision time of a 10 mm ball end mill (shaft, arbor,
//   holder) for 200 seeded linear moves of 50 to 100 mm into the pocket of
//   bench/PocketEngine.h, tolerance 0.01 mm, beside FCL's conservative
//   advancement of the element meshes against the stock's surface mesh and
//   beside standing probes every 0.01 mm along 20 of the moves (its own
//   benchmark, so it can run without FCL);
// - two tools through 1,000 frames on a straight line and on a quarter
//   circle through the stock top, beside 1,000 Cut calls per tool and, on
//   the line, one Cut of the whole line per tool (the least the motion has
//   to do) and its check-only form; warmed up, the ways in rotating order,
//   medians and best of five runs;
// - a 100,000-triangle fixture through 1,000 frames 5 mm clear of the stock
//   box, and 100 frames sliding 0.3 mm above the top beside MoveMesh and
//   CheckMeshes per frame.
// The times, ratios and agreement figures are printed at exit.
#include "EngineToolTestSupport.h"
#include "PocketEngine.h"
#include "TargetMeshTestSupport.h"

#include <qnArdevalCore/collision/qnvCollisionQuery.h>
#include <qnArdevalCore/collision/qnvCollisionTime.h>
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/engine/qnSimulateMotionResult.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMeshUtility.h>

#include <qnArdevalUtil/qnMotion.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <tools/qnTypedRevolvedTools.h>

#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/math/bv/OBBRSS.h>
#include <fcl/narrowphase/continuous_collision.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace
{
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;
using Q = MATH::Quaternion<float>;
// FCL's continuous collision builds for double only.
using Model = fcl::BVHModel<fcl::OBBRSS<double>>;
namespace ct = Ardeval::qnvCollisionTime;

constexpr int kMoves = 200;
constexpr int kDenseMoves = 20;
constexpr float kTolerance = 0.01f;

Frame At(float x, float y, float z)
{
    return Frame(Point(x, y, z), Q(1, 0, 0, 0));
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

enginetooltest::ToolPointer BallMill()
{
    return enginetooltest::ToolPointer(
        new cadcam::qnSpherMill(10, enginetooltest::Holder(), 40, 30, enginetooltest::Arbor(), enginetooltest::kMm));
}

template <typename T> std::shared_ptr<Model> BuildModel(const cadcam::qnTMesh<T>& mesh, std::shared_ptr<Model> model)
{
    std::vector<fcl::Vector3<double>> points;
    for (std::size_t k = 0; k < mesh.GetNumberOfPoints(); ++k)
    {
        const auto& p = mesh.GetPoint(k);
        points.emplace_back(double(p.x), double(p.y), double(p.z));
    }
    std::vector<fcl::Triangle> triangles;
    for (const auto& t : mesh.GetTriangles())
        triangles.emplace_back(t.indices[0], t.indices[1], t.indices[2]);
    model->addSubModel(points, triangles);
    return model;
}

fcl::Transform3<double> ToFcl(const Frame& f)
{
    fcl::Transform3<double> t = fcl::Transform3<double>::Identity();
    t.linear() =
        fcl::Quaternion<double>(f.orientation.w, f.orientation.x, f.orientation.y, f.orientation.z).toRotationMatrix();
    t.translation() = fcl::Vector3<double>(f.position.x, f.position.y, f.position.z);
    return t;
}

// The pocket stock with the ball end mill current, the seeded moves and the
// FCL models, made once.
struct Scene
{
    std::unique_ptr<Ardeval::qnvEngine> engine;
    std::vector<ArdevalUtil::qnLinearMove> moves;
    std::shared_ptr<Model> tool;
    std::shared_ptr<Model> stock;
    std::vector<float> ours, fcl, oursDense, dense;

    Scene()
    {
        engine = pocketengine::CutPocket("MotionSimulationBench", 3);
        engine->OnSimulationEnded();
        engine->SetTool(BallMill(), 2);
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> xy(25.0f, 75.0f), angle(0.0f, 6.2831853f), down(0.2f, 1.0f),
            length(50.0f, 100.0f);
        for (int k = 0; k < kMoves; ++k)
        {
            const Point start(xy(rng), xy(rng), pocketjob::kTop + 15.0f);
            const float a = angle(rng), d = down(rng);
            const float h = std::sqrt(1.0f - d * d);
            const Point direction(h * std::cos(a), h * std::sin(a), -d);
            const Point end = start + direction * length(rng);
            moves.emplace_back(At(start.x, start.y, start.z), At(end.x, end.y, end.z));
        }
        const Ardeval::qnvTool& entry = engine->GetSimulationList()->tools.GetToolEntry(
            engine->GetSimulationPlayer()->activeToolBase + engine->GetCurrentCutToolIndex());
        tool = std::make_shared<Model>();
        tool->beginModel();
        for (const Ardeval::qnvToolElementPointer& element : entry.GetElements())
        {
            bool fromGeometry = true;
            const auto mesh = Ardeval::qnvToolMeshUtility::CreateMeshForToolElement(*element, 0.01, 0.0, fromGeometry);
            if (mesh)
                BuildModel(*mesh, tool);
        }
        tool->endModel();
        const auto surface = engine->GetMesh(misc::qnstring(L""), 0.0f);
        stock = std::make_shared<Model>();
        stock->beginModel();
        BuildModel(*surface, stock);
        stock->endModel();
    }
};

// Kept to the end of the process: the report at exit still reads it. A
// failed set-up is printed with its message.
Scene& GetScene()
{
    static Scene* scene = []
    {
        try
        {
            return new Scene();
        }
        catch (const misc::qnException& e)
        {
            std::fprintf(stderr, "scene: %s\n", misc::qnstring(e.GetMessage()).ToStdString().c_str());
            throw;
        }
    }();
    return *scene;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Milliseconds of each way of running the motion, one entry per run.
struct MotionTimes
{
    std::vector<double> motion, loop, whole, check;
};

struct Figures
{
    double ours = 0, fcl = 0, oursDense = 0, dense = 0, clear = 0, slide = 0, slideLoop = 0;
    MotionTimes straight, arc;
    double oursProbes = 0, denseProbes = 0;
    int denseMoves = 0;
} figures;

void BM_FindToolCollisionTime(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        scene.ours.clear();
        auto start = std::chrono::steady_clock::now();
        for (const auto& move : scene.moves)
            scene.ours.push_back(scene.engine->FindToolCollisionTime(move, kTolerance));
        figures.ours = Seconds(start) / kMoves;
        std::fprintf(stderr, "collision time: %.3f ms per move\n", figures.ours * 1e3);

        scene.fcl.clear();
        fcl::CollisionObject<double> stockObject(scene.stock, fcl::Transform3<double>::Identity());
        start = std::chrono::steady_clock::now();
        for (const auto& move : scene.moves)
        {
            // FCL 0.7's mesh-mesh conservative advancement (OBBRSS and RSS,
            // linear and translation motion alike) misses contacts that its
            // discrete collide finds along the same moves: its time counts,
            // its answers are printed beside ours.
            fcl::CollisionObject<double> toolObject(scene.tool, ToFcl(move.GetStart()));
            fcl::ContinuousCollisionRequest<double> request;
            request.ccd_motion_type = fcl::CCDM_LINEAR;
            request.ccd_solver_type = fcl::CCDC_CONSERVATIVE_ADVANCEMENT;
            fcl::ContinuousCollisionResult<double> result;
            fcl::continuousCollide(&toolObject, ToFcl(move.GetEnd()), &stockObject, fcl::Transform3<double>::Identity(),
                                   request, result);
            scene.fcl.push_back(result.is_collide ? float(result.time_of_contact) : ct::kNoCollision);
            // FCL takes long: each move's answers beside ours as they come.
            const std::size_t k = scene.fcl.size() - 1;
            std::fprintf(stderr, "FCL move %zu: %.1f s so far, FCL %g, ours %g\n", k, Seconds(start), scene.fcl[k],
                         scene.ours[k]);
        }
        figures.fcl = Seconds(start) / kMoves;
        std::fprintf(stderr, "FCL continuous collision: %.3f ms per move\n", figures.fcl * 1e3);

    }
}
BENCHMARK(BM_FindToolCollisionTime)->Iterations(1)->Unit(benchmark::kMillisecond);

// Counts the probes of the search; they are the same probes either way.
class CountingFinder : public ct::FirstCollisionFinder
{
public:
    using ct::FirstCollisionFinder::FirstCollisionFinder;
    bool SimulateMove(const Ardeval::qnvTool& tool, const Ardeval::qnvGeneralLinearToolTrace& trace,
                      const ct::FirstCollisionOptions& options) override
    {
        ++probes;
        return ct::FirstCollisionFinder::SimulateMove(tool, trace, options);
    }
    long probes = 0;
};

// Standing probes every tolerance until the first contact, along the first
// moves of the collision-time bench, beside our answer for the same moves.
// Its own benchmark, so it runs without waiting for FCL. Both count their
// probes: the search makes few probes of moving pieces, the sampling many
// standing ones.
void BM_FindToolCollisionTimeDense(benchmark::State& state)
{
    Scene& scene = GetScene();
    Ardeval::qnvEngine& engine = *scene.engine;
    for (auto _ : state)
    {
        scene.oursDense.clear();
        auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < kDenseMoves; ++k)
            scene.oursDense.push_back(engine.FindToolCollisionTime(scene.moves[std::size_t(k)], kTolerance));
        figures.oursDense = Seconds(start) / kDenseMoves;

        scene.dense.clear();
        const Ardeval::qnvTool& tool = engine.GetSimulationList()->tools.GetToolEntry(
            engine.GetSimulationPlayer()->activeToolBase + engine.GetCurrentCutToolIndex());
        CountingFinder sampler(*engine.GetWorkpiece(), engine.GetSimulationList()->additionalToolData,
                               &engine.GetParameters()->experimentalSettings);
        ct::FirstCollisionOptions options;
        options.tolerance = kTolerance;
        options.toolTolerance = engine.GetWorkpiece()->ScaleByFieldMagnitude(1e-6f);
        options.cuttingTolerance = engine.GetParameters()->cuttingTolerance;
        CountingFinder search(*engine.GetWorkpiece(), engine.GetSimulationList()->additionalToolData,
                              &engine.GetParameters()->experimentalSettings);
        // The tool data answer for the tool from the next move on, as for
        // the engine's own search.
        const auto& moveList = engine.GetSimulationList()->moveList;
        options.move.toolIdx = std::int64_t(engine.GetSimulationPlayer()->activeToolBase +
                                            engine.GetCurrentCutToolIndex());
        options.move.sequenceNumber =
            moveList.GetMoveCount() == 0
                ? 0
                : moveList.GetMoveUnsafe(moveList.GetMoveCount() - 1).GetParameters().sequenceNumber + 1;
        for (int k = 0; k < kDenseMoves; ++k)
            search.FindCollisionTime(tool, scene.moves[std::size_t(k)], options);
        figures.oursProbes = double(search.probes) / kDenseMoves;
        start = std::chrono::steady_clock::now();
        for (int k = 0; k < kDenseMoves; ++k)
        {
            const auto& move = scene.moves[std::size_t(k)];
            const Point a = move.GetStart().position, b = move.GetEnd().position;
            const Point d = b - a;
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const int samples = int(std::ceil(length / kTolerance));
            float first = ct::kNoCollision;
            for (int i = 0; i <= samples && first == ct::kNoCollision; ++i)
            {
                const float t = float(i) / float(samples);
                const Frame p = At(a.x + d.x * t, a.y + d.y * t, a.z + d.z * t);
                if (sampler.SimulateMove(tool, Ardeval::qnvGeneralLinearToolTrace(p, p), options))
                    first = t;
            }
            scene.dense.push_back(first);
            std::fprintf(stderr, "dense sampling move %d: %.1f s so far\n", k, Seconds(start));
        }
        figures.dense = Seconds(start) / kDenseMoves;
        figures.denseProbes = double(sampler.probes) / kDenseMoves;
        figures.denseMoves = kDenseMoves;
    }
}
BENCHMARK(BM_FindToolCollisionTimeDense)->Iterations(1)->Unit(benchmark::kMillisecond);

// Two engines on the same fresh stock with the same two tools.
std::unique_ptr<Ardeval::qnvEngine> MotionEngine()
{
    auto engine = std::make_unique<Ardeval::qnvEngine>();
    engine->ForceDataModel(3);
    engine->SetPrecision(pocketjob::kSpacing);
    const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    engine->SetStockCube(Point(0, 0, 0), Point(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop), none, noneMax);
    engine->SetTools({{BallMill(), 1}, {BallMill(), 2}});
    return engine;
}

enum class Way
{
    Motion,    // SimulateMotion of both tools
    Loop,      // one Cut per frame step and tool
    WholeLine, // one Cut of the whole line per tool: the least the motion must do
    CheckOnly  // one check-only Cut of the whole line per tool: the motion's check probes alone
};

double RunWay(Way way, const ArdevalUtil::qnMotions& motions, int frames)
{
    auto engine = MotionEngine();
    const auto start = std::chrono::steady_clock::now();
    if (way == Way::Motion)
    {
        Ardeval::qnSimulateMotionResult result;
        engine->SimulateMotion(motions, ArdevalUtil::qnSimulateMotionOptions(), result);
    }
    else
        for (int t = 0; t < 2; ++t)
        {
            engine->SetCurrentCutTool(std::uint64_t(t));
            const ArdevalUtil::qnMotion& motion = motions.toolMotions.GetMotion(t);
            if (way == Way::Loop)
                for (int i = 1; i < frames; ++i)
                    engine->Cut(motion.GetFrame(i - 1), motion.GetFrame(i));
            else
            {
                if (way == Way::CheckOnly)
                {
                    ArdevalUtil::qnvToolBehavior b;
                    engine->GetToolbehavior(b, true);
                    for (ArdevalUtil::qnvToolElementBehavior* e : {&b.Flute, &b.Shaft, &b.Arbor, &b.Holder})
                        e->RemovesMaterial = false;
                    engine->SetToolbehavior(b, true);
                }
                engine->Cut(motion.GetFrame(0), motion.GetFrame(frames - 1));
            }
        }
    // The flush at the end is part of every way's cut.
    engine->OnSimulationEnded();
    const double ms = Seconds(start) * 1e3;
    // The engine goes before the next way runs, which then reuses its memory:
    // no way pays the first touch of fresh pages for another.
    engine.reset();
    return ms;
}

// A warm-up run, then runs that rotate the order of the ways, each on a
// fresh engine with the same stock and tools.
void RunMotion(benchmark::State& state, bool arc, MotionTimes& times)
{
    ArdevalUtil::qnMotions motions;
    const int frames = 1000;
    for (int t = 0; t < 2; ++t)
    {
        std::vector<Frame> f;
        for (int i = 0; i < frames; ++i)
        {
            const float s = float(i) / float(frames - 1);
            const float z = pocketjob::kTop - 1.0f;
            if (!arc)
                f.push_back(At(100.0f * s, t == 0 ? 30.0f : 60.0f, z));
            else
            {
                const float r = t == 0 ? 30.0f : 40.0f, a = 1.5707963f * s;
                f.push_back(At(50.0f + r * std::cos(a), 50.0f + r * std::sin(a), z));
            }
        }
        motions.toolMotions.SetMotion(t, ArdevalUtil::qnMotion(f, false));
    }
    // On the arc one Cut from first to last frame is another result.
    std::vector<Way> ways = {Way::Motion, Way::Loop};
    if (!arc)
    {
        ways.push_back(Way::WholeLine);
        ways.push_back(Way::CheckOnly);
    }
    const int runs = 5;
    for (auto _ : state)
    {
        times = MotionTimes();
        for (const Way way : ways)
            RunWay(way, motions, frames);
        for (int run = 0; run < runs; ++run)
            for (std::size_t k = 0; k < ways.size(); ++k)
            {
                const Way way = ways[(k + std::size_t(run)) % ways.size()];
                const double ms = RunWay(way, motions, frames);
                (way == Way::Motion ? times.motion
                 : way == Way::Loop ? times.loop
                 : way == Way::WholeLine ? times.whole
                                         : times.check)
                    .push_back(ms);
            }
    }
}

void BM_SimulateMotionStraight(benchmark::State& state)
{
    RunMotion(state, false, figures.straight);
}
BENCHMARK(BM_SimulateMotionStraight)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SimulateMotionArc(benchmark::State& state)
{
    RunMotion(state, true, figures.arc);
}
BENCHMARK(BM_SimulateMotionArc)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CheckMeshMotion(benchmark::State& state)
{
    Scene& scene = GetScene();
    Ardeval::qnvEngine& engine = *scene.engine;
    Ardeval::qnvMeshCollisionChecker& checker = *engine.GetMeshCollisionChecker();
    // About 100,000 triangles: 12 x 91^2.
    const Ardeval::qnvMeshCollisionChecker::Mesh fixture(new targetmeshtest::MeshF(
        targetmeshtest::MakeBox(targetmeshtest::P3d(-10, -10, -5), targetmeshtest::P3d(10, 10, 5), 91)));
    const std::int32_t id = checker.AddMesh(fixture, {2.0f, 0.5f, 0.0f});
    const std::int32_t twin = checker.AddMesh(fixture, {2.0f, 0.5f, 0.0f});
    checker.EnableMesh(twin, false);
    Ardeval::qnvCollisionQuery::Request request;
    request.wantsCollisionPoint = true;
    Ardeval::qnvCollisionQuery query(request, nullptr, nullptr);
    std::vector<Frame> clear, slide;
    for (int i = 0; i < 1000; ++i)
        clear.push_back(At(-17.0f - 2.0f - 0.1f * float(i), 50.0f, 10.0f));
    for (int i = 0; i < 100; ++i)
        slide.push_back(At(20.0f + 0.5f * float(i), 50.0f, pocketjob::kTop + 5.0f + 0.3f));
    const ArdevalUtil::qnMotion clearMotion(clear, false), slideMotion(slide, false);
    std::vector<Ardeval::MeshCollisionRecord> records;
    for (auto _ : state)
    {
        std::int32_t lastFree = 0;
        const int calls = 1000;
        auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < calls; ++k)
            checker.CheckMeshMotion(*engine.GetWorkpiece(), id, clearMotion, lastFree, records, 0, 999, query);
        figures.clear = Seconds(start) / calls;
        start = std::chrono::steady_clock::now();
        checker.CheckMeshMotion(*engine.GetWorkpiece(), id, slideMotion, lastFree, records, 0, 99, query);
        figures.slide = Seconds(start);
        checker.EnableMesh(id, false);
        checker.EnableMesh(twin, true);
        const Ardeval::qnvCollisionQuery loopQuery(request, nullptr, nullptr);
        start = std::chrono::steady_clock::now();
        for (const Frame& f : slide)
        {
            checker.MoveMesh(twin, f);
            checker.CheckMeshes(*engine.GetWorkpiece(), records, loopQuery);
            if (!records.empty())
                break;
        }
        figures.slideLoop = Seconds(start);
        checker.EnableMesh(twin, false);
        checker.EnableMesh(id, true);
    }
}
BENCHMARK(BM_CheckMeshMotion)->Iterations(1)->Unit(benchmark::kMillisecond);

// How many answers that both found a contact lie within the tolerance plus
// one nail spacing of each other along the move, and the worst distance.
void Agreement(const char* name, const Scene& scene, const std::vector<float>& ours, const std::vector<float>& peer)
{
    double worst = 0;
    int agree = 0, both = 0;
    for (std::size_t k = 0; k < ours.size() && k < peer.size(); ++k)
    {
        if (ours[k] == ct::kNoCollision || peer[k] == ct::kNoCollision)
            continue;
        const auto& m = scene.moves[k];
        const Point d = m.GetEnd().position - m.GetStart().position;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const double e = std::fabs(ours[k] - peer[k]) * length;
        ++both;
        worst = std::max(worst, e);
        agree += e <= kTolerance + pocketjob::kSpacing ? 1 : 0;
    }
    std::printf("agreement with %s within tolerance + spacing: %d of %d (worst %.4f mm)\n", name, agree, both, worst);
}

struct Report
{
    ~Report()
    {
        const bool haveScene = figures.ours > 0 || figures.oursDense > 0;
        std::printf("\n");
        if (figures.ours > 0)
            std::printf("FindToolCollisionTime per move: ours %.3f ms, FCL %.3f ms (ratio %.2f; goal: ahead of FCL)\n",
                        figures.ours * 1e3, figures.fcl * 1e3, figures.fcl / std::max(figures.ours, 1e-12));
        if (figures.denseMoves > 0)
            std::printf("FindToolCollisionTime on the first %d moves: ours %.3f ms per move, dense sampling %.3f ms "
                        "(ratio %.1f; goal: 20 times ahead of dense sampling)\n",
                        figures.denseMoves, figures.oursDense * 1e3, figures.dense * 1e3,
                        figures.dense / std::max(figures.oursDense, 1e-12));
        if (figures.denseProbes > 0)
            std::printf("  probes per move: ours %.1f (%.0f us each), dense sampling %.0f (%.0f us each): %.1f times "
                        "as many\n",
                        figures.oursProbes, figures.oursDense * 1e6 / std::max(figures.oursProbes, 1e-12),
                        figures.denseProbes, figures.dense * 1e6 / std::max(figures.denseProbes, 1e-12),
                        figures.denseProbes / std::max(figures.oursProbes, 1e-12));
        if (haveScene)
        {
            const Scene& scene = GetScene();
            if (!scene.fcl.empty())
                Agreement("FCL", scene, scene.ours, scene.fcl);
            if (!scene.dense.empty())
                Agreement("dense sampling", scene, scene.oursDense, scene.dense);
        }
        const MotionTimes& st = figures.straight;
        if (!st.motion.empty())
        {
            const double best = *std::min_element(st.motion.begin(), st.motion.end());
            const double bestLoop = *std::min_element(st.loop.begin(), st.loop.end());
            const double bestWhole = *std::min_element(st.whole.begin(), st.whole.end());
            std::printf("SimulateMotion straight, medians of %zu runs (best): %.1f ms (%.1f), 1,000 cuts per tool "
                        "%.1f ms (%.1f): %.2f times ahead (best %.2f; goal 5)\n",
                        st.motion.size(), Median(st.motion), best, Median(st.loop), bestLoop,
                        Median(st.loop) / std::max(Median(st.motion), 1e-12), bestLoop / std::max(best, 1e-12));
            std::printf("  one Cut of the whole line per tool %.1f ms (%.1f): the loop is %.2f times that (best "
                        "%.2f), ours is %.2f times it; the check-only Cut of the whole line %.1f ms\n",
                        Median(st.whole), bestWhole, Median(st.loop) / std::max(Median(st.whole), 1e-12),
                        bestLoop / std::max(bestWhole, 1e-12), Median(st.motion) / std::max(Median(st.whole), 1e-12),
                        Median(st.check));
        }
        const MotionTimes& arc = figures.arc;
        if (!arc.motion.empty())
            std::printf("SimulateMotion arc, medians of %zu runs: %.1f ms, 1,000 cuts per tool %.1f ms: ratio %.2f "
                        "(goal within 2.2)\n",
                        arc.motion.size(), Median(arc.motion), Median(arc.loop),
                        Median(arc.motion) / std::max(Median(arc.loop), 1e-12));
        if (figures.clear > 0)
            std::printf("CheckMeshMotion clear of the stock box %.2f us per call (goal under 50); sliding %.1f ms, "
                        "MoveMesh + CheckMeshes loop %.1f ms: ratio %.2f (goal within 1.2)\n",
                        figures.clear * 1e6, figures.slide * 1e3, figures.slideLoop * 1e3,
                        figures.slide / std::max(figures.slideLoop, 1e-12));
    }
} report;
} // namespace
