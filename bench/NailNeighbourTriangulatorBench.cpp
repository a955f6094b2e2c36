// The nail-neighbour triangulation of three-direction stocks cut through the
// engine's public interface (outside every timed region):
// - S: a 20 x 20 x 10 mm box at 0.1 mm (201 x 201 x 101 nails) after 100
//   seeded plunges and slots of a 3 mm ball and a 2 mm flat end mill;
// - L: the 100 x 100 x 20 mm box at 0.1 mm (1001 x 1001 x 201 nails) after
//   the 1,000-move pocket of EngineCutBench (bench/PocketJob.h).
// Cases, on the calling thread: GetMesh of the nail-neighbour triangulator
// (the basic builder: what the engine's mesh query calls with the setting
// UseNailNeighbourTriangulator on), RunTriangulation with the edge-sharpening
// triangulator, GetNailNeighbourMesh into a binary STL file, and the run's
// steps timed one by one (linking of all sub-volumes, polygon set-up, basic
// builder, mesh creation), with the basic builder, the edge-sharpening
// triangulator and the sweep-distance triangulator (the setting
// UseSweepDistDCELTriangulator on: vertices snapped onto the moves' swept
// surfaces). Counters: points, edges, triangles, feature vertices; for the
// sweep-distance run also its queries, queries per second of the builder,
// vertices snapped and flips chosen (goal: at most 3 times the
// edge-sharpening run), and the floor of the snapping: the library's
// queries of the run alone, on one thread. The yardstick: OpenMesh's
// TriMesh::add_face of the run's own triangles (the half-edge structure of
// an open library built from the same faces; vertices added outside the
// timed region), and the engine's mesh
// query with the setting off (road B, the render manager's export) on one
// thread. The peer binary (bench/peers/nailneighbour.cmake) compiles this
// file with QN_VOLUME_TO_MESH_PEER and adds OpenVDB's volumeToMesh on one
// thread (TBB's limit) of each stock's narrow-band level set, built once
// outside the timed region from road B's closed surface (voxel = the nail
// spacing, three voxels each side). The ratios are printed after the last
// case, with the floor of the linking: the cell healer's passes that the
// linker makes on every run, alone, and a stripped nail pass that reaches
// the same verdicts on the same sub-volumes.
#if defined(__GNUC__) && !defined(__clang__)
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset: g++ reports it once the copy is inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "EngineToolTestSupport.h"
#include "PocketJob.h"
#include "ScopedSettingSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvDexelFieldCellHealer.h>
#include <qnArdevalCore/tooltrace/SweepDistAdapter.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvEdgeSharpeningDCELTriangulator.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvSweepDistDCELTriangulator.h>

#include <meshtools/qnvOpenMeshTypes.h>
#include <misc/qnAutoPointer.h>

#include "MeshBytesHash.h"
#include "NailNeighbourMeshFloor.h"
#include "StrippedNailLinking.h"

#include <benchmark/benchmark.h>

#include <omp.h>

#include <sys/resource.h>

#if defined(QN_VOLUME_TO_MESH_PEER)
#include <openvdb/openvdb.h>
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/VolumeToMesh.h>
#include <tbb/global_control.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace Ardeval;
namespace nn = Ardeval::NailNeighbourTriangulator;
using Point = cadcam::qnTPoint3d<float>;
using Clock = std::chrono::steady_clock;

MATH::Frame<float> At(float x, float y, float z)
{
    MATH::Frame<float> f;
    f.position = Point(x, y, z);
    return f;
}

std::string TempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
}

std::unique_ptr<qnvEngine> NewEngine(const Point& hi)
{
    qnvEngineDebug::SetDefaultSettingsFilePath(
        misc::qnstring(TempFolder() + "/NailNeighbourTriangulatorBench-no-such-folder/ArdevalEngine.ini"));
    auto engine = std::make_unique<qnvEngine>();
    engine->ForceDataModel(3);
    engine->SetPrecision(0.1f);
    const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    engine->SetStockCube(Point(0, 0, 0), hi, none, noneMax);
    return engine;
}

// 100 seeded plunges and slots, the tools taking turns.
std::unique_ptr<qnvEngine> CutSmall()
{
    auto engine = NewEngine(Point(20, 20, 10));
    engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(1.5, 20.0))),
                    1);
    engine->SetTool(
        enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(1.0, 0.0, 20.0))), 2);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> xy(0.5f, 19.5f), depth(4.0f, 9.0f);
    for (int n = 0; n < 100; ++n)
    {
        engine->SetTool(
            enginetooltest::ToolPointer(roadtest::OneFluteTool(
                n % 2 == 0 ? enginetooltest::BallEnd(1.5, 20.0) : enginetooltest::Cylinder(1.0, 0.0, 20.0))),
            3 + n);
        const float x = xy(random), y = xy(random), z = depth(random);
        if (random() % 2u == 0)
            engine->Cut(At(x, y, 12.0f), At(x, y, z));
        else
            engine->Cut(At(x, y, z), At(xy(random), xy(random), z));
    }
    engine->OnSimulationEnded();
    return engine;
}

std::unique_ptr<qnvEngine> CutLarge()
{
    auto engine = NewEngine(Point(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop));
    engine->SetTool(enginetooltest::ToolPointer(
                        roadtest::OneFluteTool(enginetooltest::BallEnd(pocketjob::kRadius, 30.0))),
                    1);
    for (const pocketjob::Move& m : pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth))
        engine->Cut(At(m.start.x, m.start.y, m.start.z), At(m.end.x, m.end.y, m.end.z));
    engine->OnSimulationEnded();
    return engine;
}

// Made on first use and destroyed after the last case: an engine must not
// outlive the settings it holds, which static destruction would not ensure.
std::unique_ptr<qnvEngine>& Engine(int which)
{
    static std::unique_ptr<qnvEngine>* engines = new std::unique_ptr<qnvEngine>[2];
    return engines[which];
}

qnvExtFieldWorkpiece& Stock(int which)
{
    if (!Engine(which))
        Engine(which) = which == 0 ? CutSmall() : CutLarge();
    return dynamic_cast<qnvExtFieldWorkpiece&>(*Engine(which)->GetWorkpiece());
}

nn::NailNeighbourTriangulationParameters Parameters(qnvExtFieldWorkpiece& stock)
{
    nn::NailNeighbourTriangulationParameters p;
    Point lo, hi;
    stock.GetStockBoundingBox(lo, hi);
    p.box = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    return p;
}

const char* Name(int which)
{
    return which == 0 ? "S" : "L";
}

// The fastest time of each case and stock, for the ratios.
std::map<std::string, double>& Best()
{
    static std::map<std::string, double> best;
    return best;
}

void Record(const std::string& key, double seconds)
{
    auto it = Best().find(key);
    if (it == Best().end() || seconds < it->second)
        Best()[key] = seconds;
}

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

std::uint64_t MeshHash(const cadcam::qnTMesh<float>& mesh)
{
    return benchhash::MeshBytesHash(mesh);
}

void MeshCounters(benchmark::State& state, const cadcam::qnTMesh<float>& mesh)
{
    std::fprintf(stderr, "mesh hash %s: %016llx\n", Name(int(state.range(0))),
                 static_cast<unsigned long long>(MeshHash(mesh)));
    state.counters["points"] = double(mesh.GetPoints().size());
    state.counters["triangles"] = double(mesh.GetTriangles().size());
}

// Page faults of the process so far: a run's fresh memory costs the
// kernel's page clearing on first touch.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_GetMesh(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock(int(state.range(0)));
    const nn::NailNeighbourTriangulationParameters p = Parameters(stock);
    nn::MeshPointer mesh;
    long faults = 0;
    for (auto _ : state)
    {
        const long f0 = MinorFaults();
        const auto t0 = Clock::now();
        nn::GetMesh(stock, p, mesh);
        Record(std::string("GetMesh ") + Name(int(state.range(0))), Seconds(t0, Clock::now()));
        faults = MinorFaults() - f0;
        benchmark::DoNotOptimize(mesh.Get());
    }
    MeshCounters(state, *mesh);
    state.counters["page_faults"] = double(faults);
}

// Counts the feature vertices the triangulator inserts.
class FeatureCounter : public nn::Components::qnvEdgeSharpeningDCELTriangulator
{
public:
    using qnvEdgeSharpeningDCELTriangulator::qnvEdgeSharpeningDCELTriangulator;
    nn::VertexId InsertFeatureVertex(nn::Triangulator::TriangulatorData& td,
                                     const std::vector<nn::HalfEdgeId>& polygon,
                                     const std::vector<nn::VertexId>& vertices, int kind) override
    {
        ++features;
        return qnvEdgeSharpeningDCELTriangulator::InsertFeatureVertex(td, polygon, vertices, kind);
    }
    std::size_t features = 0;
};

enum class Builder
{
    Basic,
    Sharpening,
    Sweep
};

// The run's steps one by one, with the builder.
void RunSteps(benchmark::State& state, Builder builder)
{
    const int which = int(state.range(0));
    qnvExtFieldWorkpiece& stock = Stock(which);
    nn::NailNeighbourTriangulationParameters p = Parameters(stock);
    p.simulationList = Engine(which)->GetSimulationList();
    double link = 0, setup = 0, build = 0, create = 0;
    std::size_t points = 0, edges = 0, triangles = 0, features = 0;
    std::uint64_t queries = 0, snapped = 0, flips = 0;
    long faults[5] = {0, 0, 0, 0, 0};
    std::uint64_t hash = 0;
    for (auto _ : state)
    {
        const long f0 = MinorFaults();
        const auto t0 = Clock::now();
        nn::Triangulator::TriangulatorData data;
        nn::Triangulator::PointKeeper keeper;
        nn::Triangulator::PreAllocate(stock, keeper, data);
        const long f1 = MinorFaults();
        nn::Triangulator::LinkAllSubVolumes(stock, keeper, data, p);
        const auto t1 = Clock::now();
        const long f2 = MinorFaults();
        data.SetHalfEdgePolygonInformationFromSectionDirection();
        const auto t2 = Clock::now();
        points = std::size_t(data.GetNumberOfPoints());
        edges = std::size_t(data.heGraph.GetNumberOfEdges());
        FeatureCounter sharp(p);
        nn::Components::BasicHalfEdgeToTrianglesBuilder basic;
        nn::Components::qnvSweepDistDCELTriangulator sweep(p);
        nn::Components::AbstractHalfEdgeToTrianglesBuilder* chosen = &basic;
        if (builder == Builder::Sharpening)
            chosen = &sharp;
        else if (builder == Builder::Sweep)
            chosen = &sweep;
        const long f3 = MinorFaults();
        nn::Triangulator::BuildTrianglesWith(chosen, data);
        const auto t3 = Clock::now();
        const long f4 = MinorFaults();
        queries = sweep.GetSweep().GetQueryCount();
        snapped = sweep.GetSnappedCount();
        flips = sweep.GetFlipCount();
        keeper.Clear();
        nn::MeshPointer mesh =
            nn::Triangulator::CreateMeshFromTriangulatorData(data.points, data.byTriangle.triangles);
        const auto t4 = Clock::now();
        const long f5 = MinorFaults();
        faults[0] = f1 - f0;
        faults[1] = f2 - f1;
        faults[2] = f3 - f2;
        faults[3] = f4 - f3;
        faults[4] = f5 - f4;
        triangles = mesh->GetTriangles().size();
        hash = MeshHash(*mesh);
        features = sharp.features;
        link = Seconds(t0, t1);
        setup = Seconds(t1, t2);
        build = Seconds(t2, t3);
        create = Seconds(t3, t4);
        const char* kinds[] = {"basic ", "sharpening ", "sweep "};
        const std::string key = std::string(kinds[int(builder)]) + Name(which);
        Record("link " + key, link);
        Record("setup " + key, setup);
        Record("build " + key, build);
        Record("create " + key, create);
        Record("run " + key, Seconds(t0, t4));
    }
    const char* builders[] = {"basic", "sharpening", "sweep"};
    std::fprintf(stderr, "mesh hash %s builder %s: %016llx\n", Name(which), builders[int(builder)],
                 static_cast<unsigned long long>(hash));
    state.counters["points"] = double(points);
    state.counters["edges"] = double(edges);
    state.counters["triangles"] = double(triangles);
    state.counters["features"] = double(features);
    state.counters["link_s"] = link;
    state.counters["setup_s"] = setup;
    state.counters["builder_s"] = build;
    state.counters["mesh_s"] = create;
    // Page faults per step: sizing, linking, polygon set-up, builder, mesh.
    state.counters["faults_sizing"] = double(faults[0]);
    state.counters["faults_link"] = double(faults[1]);
    state.counters["faults_setup"] = double(faults[2]);
    state.counters["faults_builder"] = double(faults[3]);
    state.counters["faults_mesh"] = double(faults[4]);
    if (builder == Builder::Sweep)
    {
        state.counters["queries"] = double(queries);
        state.counters["queries_per_s"] = build > 0 ? double(queries) / build : 0.0;
        state.counters["snapped"] = double(snapped);
        state.counters["flips"] = double(flips);
    }
}

void BM_RunStepsBasic(benchmark::State& state)
{
    RunSteps(state, Builder::Basic);
}

void BM_RunTriangulationEdgeSharpening(benchmark::State& state)
{
    RunSteps(state, Builder::Sharpening);
}

void BM_RunTriangulationSweepDist(benchmark::State& state)
{
    RunSteps(state, Builder::Sweep);
}

// Every element height and count of the three list surfaces, in order: a
// heal that changes no nail leaves it equal.
std::vector<float> NailHeights(const qnvExtFieldWorkpiece& stock)
{
    std::vector<float> out;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int i = 0; i < surface.GetCountU(); ++i)
            for (int j = 0; j < surface.GetCountV(); ++j)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(i, j);
                out.push_back(nail == nullptr ? -1.0f : float(nail->size()));
                if (nail != nullptr)
                    for (const qnvSurfaceElement& e : *nail)
                        out.push_back(e.height);
            }
    }
    return out;
}

// Every sub-volume of the stock's grid, linked without healing; calls
// visit(box, linked, empty) for each, empty when it has no nail point.
template <typename Visit> std::size_t ForEachSubVolumeLinked(qnvExtFieldWorkpiece& stock, Visit&& visit)
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    const std::vector<RangeI> ranges[3] = {nn::Triangulator::SubVolumeNailRanges(s[0].count),
                                           nn::Triangulator::SubVolumeNailRanges(s[1].count),
                                           nn::Triangulator::SubVolumeNailRanges(s[2].count)};
    std::size_t count = 0;
    qnvNailNeighbours::NailPointLinker linker;
    for (const RangeI& x : ranges[0])
        for (const RangeI& y : ranges[1])
            for (const RangeI& z : ranges[2])
            {
                ++count;
                const qnvNailNeighbours::CellRange box = {x, y, z};
                const bool linked = qnvNailNeighbours::LinkNailsInSubVolumeWithoutHealing(linker, stock, box, nullptr);
                visit(box, linked, !linked && linker.references.empty());
            }
    return count;
}

// The floor of the linking: the cell healer's nail pass alone over the
// sub-volumes whose linking heals (found outside the timed region by linking
// without healing): those without any nail point heal once, those whose
// local heal fails heal before their second pass, on every run. Counters:
// sub-volumes, the healed ones, the empty ones among them, and whether the
// heals changed any nail of the stock (0 once earlier runs healed it).
void BM_LinkerHealsAlone(benchmark::State& state)
{
    const int which = int(state.range(0));
    qnvExtFieldWorkpiece& stock = Stock(which);
    std::vector<qnvNailNeighbours::CellRange> healed;
    std::size_t empty = 0;
    const std::size_t subVolumes = ForEachSubVolumeLinked(
        stock,
        [&](const qnvNailNeighbours::CellRange& box, bool linked, bool isEmpty)
        {
            if (linked)
                return;
            healed.push_back(box);
            empty += isEmpty ? 1u : 0u;
        });
    const std::vector<float> before = NailHeights(stock);
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        for (const qnvNailNeighbours::CellRange& box : healed)
            qnvNailNeighbours::HealSubVolumeCells(stock, box);
        Record(std::string("heals ") + Name(which), Seconds(t0, Clock::now()));
    }
    state.counters["subvolumes"] = double(subVolumes);
    state.counters["healed"] = double(healed.size());
    state.counters["empty"] = double(empty);
    state.counters["nails_changed"] = NailHeights(stock) == before ? 0.0 : 1.0;
}

// The least work the nail pass must do on a sub-volume where it changes
// nothing ("HealSafe" on: every nail of each field across the box walked,
// every grid plane of the box analysed): a nail is edited only when its
// count is odd or, at some grid point, the two crossing nails' vote
// contradicts its own state (a repair or a sliver removal follows either).
// The votes need, per field and grid point, only whether the point is in
// material and whether the nail's nearest point lies within its tolerance;
// both come from one sweep along each nail instead of a search per plane.
// Returns false where the real pass would edit a nail.
class StrippedNailPass
{
public:
    explicit StrippedNailPass(qnvExtFieldWorkpiece& stock)
        : m_views{qnvDexelFieldView::CreateForNailDir0(stock), qnvDexelFieldView::CreateForNailDir1(stock),
                  qnvDexelFieldView::CreateForNailDir2(stock)},
          m_options(qnvDexelFieldCellHealer::HealOn3Ortho::ComputeOptions(
              m_views[2], m_views[1], m_views[0], stock.GetScaledMaxAbsCoordinate(1.0f)))
    {
        stock.GetFieldScaling(m_scaling[0], m_scaling[1], m_scaling[2]);
    }

    // The shortcut may be turned off to check it against the full sweep.
    __attribute__((noinline)) bool Clean(const qnvNailNeighbours::CellRange& box, bool shortcut = true)
    {
        RangeI r[3];
        for (int a = 0; a < 3; ++a)
            r[a] = {std::max(box[a].begin, 0), std::min(box[a].end, m_scaling[a].count)};
        if (r[0].IsEmpty() || r[1].IsEmpty() || r[2].IsEmpty())
            return true;
        const std::size_t n[3] = {std::size_t(r[0].end - r[0].begin), std::size_t(r[1].end - r[1].begin),
                                  std::size_t(r[2].end - r[2].begin)};
        if (shortcut && Uniform(r))
        {
            ++uniform;
            return true;
        }
        m_bits.assign(n[0] * n[1] * n[2], 0);
        // Nails along a lie on the grid (first, second) = (a + 1, a + 2).
        for (int a = 0; a < 3; ++a)
        {
            const int p = (a + 1) % 3, q = (a + 2) % 3;
            const qnvDexelFieldView& view = m_views[a];
            for (std::int32_t u = r[p].begin; u < r[p].end; ++u)
                for (std::int32_t w = r[q].begin; w < r[q].end; ++w)
                {
                    const qnvSurfaceElementList* nail = view.surface->GetNail(u, w);
                    if (nail == nullptr)
                        return false; // the real pass throws here
                    if (nail->size() % 2 != 0)
                        return false;
                    std::size_t at[3];
                    at[p] = std::size_t(u - r[p].begin);
                    at[q] = std::size_t(w - r[q].begin);
                    Sweep(*nail, a, r[a], at, n);
                }
        }
        // In material (bit 2a) and loose (bit 2a + 1) per field a.
        for (const std::uint8_t b : m_bits)
            for (int f = 0; f < 3; ++f)
            {
                const int h = (f + 1) % 3, g = (f + 2) % 3;
                const bool hIn = (b >> (2 * h)) & 1u, gIn = (b >> (2 * g)) & 1u;
                const bool hLoose = (b >> (2 * h + 1)) & 1u, gLoose = (b >> (2 * g + 1)) & 1u;
                const bool fIn = (b >> (2 * f)) & 1u;
                const bool insideVote = (hIn && !hLoose && (gIn || gLoose)) || (hLoose && gIn && !gLoose);
                const bool outsideVote = (!hIn && !hLoose && (!gIn || gLoose)) || (hLoose && !gIn && !gLoose);
                if ((insideVote && !fIn) || (outsideVote && fIn))
                    return false;
            }
        return true;
    }

private:
    float Tolerance(const qnvSurfaceElement& e) const
    {
        return e.vertexData.IsStampedByMove() ? m_options.cutPointTolerance : m_options.initialPointTolerance;
    }

    // Most boxes lie wholly in air or in material: when no nail across the
    // box has a point between its first and last grid plane or within a
    // tolerance of them, every nail is firm at every grid point with one
    // state, and the three fields agree everywhere exactly when all those
    // states are equal (firm votes conflict wherever one field differs).
    bool Uniform(const RangeI r[3]) const
    {
        int state = -1;
        for (int a = 0; a < 3; ++a)
        {
            const int p = (a + 1) % 3, q = (a + 2) % 3;
            const float base = m_views[a].baseOffset;
            const float v0 = ArdevalUtil::qnFieldCoordinateScaling::GetSignedOffset(r[a].begin, m_scaling[a], base);
            const float v1 = ArdevalUtil::qnFieldCoordinateScaling::GetSignedOffset(r[a].end - 1, m_scaling[a], base);
            for (std::int32_t u = r[p].begin; u < r[p].end; ++u)
                for (std::int32_t w = r[q].begin; w < r[q].end; ++w)
                {
                    const qnvSurfaceElementList* nail = m_views[a].surface->GetNail(u, w);
                    if (nail == nullptr || nail->size() % 2 != 0)
                        return false;
                    const auto less = [](const qnvSurfaceElement& e, float h) { return e.height < h; };
                    const auto first = std::lower_bound(nail->begin(), nail->end(), v0, less);
                    if (first != nail->end() && !(first->height >= v1 && first->height - v1 > Tolerance(*first)))
                        return false;
                    if (first != nail->begin() && !(v0 - (first - 1)->height > Tolerance(*(first - 1))))
                        return false;
                    const int inside = (first - nail->begin()) % 2;
                    if (state != -1 && inside != state)
                        return false;
                    state = inside;
                }
        }
        return true;
    }

    void Sweep(const qnvSurfaceElementList& nail, int a, RangeI along, std::size_t at[3], const std::size_t n[3])
    {
        const float base = m_views[a].baseOffset;
        const std::size_t size = nail.size();
        std::size_t above = size;
        if (size != 0)
        {
            const float v0 = ArdevalUtil::qnFieldCoordinateScaling::GetSignedOffset(along.begin, m_scaling[a], base);
            above = std::size_t(std::lower_bound(nail.begin(), nail.end(), v0,
                                                 [](const qnvSurfaceElement& e, float h) { return e.height < h; }) -
                                nail.begin());
        }
        for (std::int32_t t = along.begin; t < along.end; ++t)
        {
            at[a] = std::size_t(t - along.begin);
            std::uint8_t& b = m_bits[(at[0] * n[1] + at[1]) * n[2] + at[2]];
            if (size == 0)
                continue; // an empty nail: outside, infinitely far
            const float v = ArdevalUtil::qnFieldCoordinateScaling::GetSignedOffset(t, m_scaling[a], base);
            while (above < size && nail[above].height < v)
                ++above;
            const bool hasBelow = above > 0, hasAbove = above < size;
            const float dBelow = hasBelow ? std::fabs(nail[above - 1].height - v) : 3e38f;
            const float dAbove = hasAbove ? std::fabs(nail[above].height - v) : 3e38f;
            const bool below = hasBelow && dBelow < dAbove;
            const qnvSurfaceElement& nearest = nail[below ? above - 1 : above];
            const float tolerance = Tolerance(nearest);
            const bool inside = hasBelow && (above - 1) % 2 == 0;
            const bool loose = !((below ? dBelow : dAbove) > tolerance);
            b = std::uint8_t(b | (std::uint8_t(inside) << (2 * a)) | (std::uint8_t(loose) << (2 * a + 1)));
        }
    }

public:
    std::size_t uniform = 0;

private:
    qnvDexelFieldView m_views[3];
    qnvDexelFieldCellHealer::HealOptions m_options;
    ArdevalUtil::qnFieldCoordinateScaling m_scaling[3];
    std::vector<std::uint8_t> m_bits;
};

// Whether any nail point lies in the box: an element of a nail across it
// whose floor cell along the nail is in the box's range.
bool HasNailPoint(qnvExtFieldWorkpiece& stock, const qnvNailNeighbours::CellRange& box)
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    for (int a = 0; a < 3; ++a)
    {
        const int p = (a + 1) % 3, q = (a + 2) % 3;
        qnvListSurface& surface = stock.GetSurface(a);
        const float base = qnvDexelFieldView::Create(surface).baseOffset;
        for (std::int32_t u = std::max(box[p].begin, 0); u < std::min(box[p].end, s[p].count); ++u)
            for (std::int32_t w = std::max(box[q].begin, 0); w < std::min(box[q].end, s[q].count); ++w)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(u, w);
                if (nail == nullptr)
                    continue;
                for (const qnvSurfaceElement& e : *nail)
                {
                    const std::int32_t k = ArdevalUtil::qnFieldCoordinateScaling::GetFloorIndex(
                        e.height, s[a].spacing, s[a].origin - base);
                    if (k >= box[a].begin && k < box[a].end)
                        return true;
                }
            }
    }
    return false;
}

// The stripped nail pass beside the library's over the same sub-volumes
// (found as in BM_LinkerHealsAlone), and the library's with every nail
// walked plane by plane (its box votes off). Counters: the healed sub-volumes, those
// the stripped pass finds clean (no nail it would edit), with and without
// its shortcut, how many the shortcut decided, whether its empty
// boxes are exactly the linker's empty ones, and whether the library's
// heals changed a nail.
void BM_StrippedHealsAlone(benchmark::State& state)
{
    const int which = int(state.range(0));
    qnvExtFieldWorkpiece& stock = Stock(which);
    std::vector<qnvNailNeighbours::CellRange> healed;
    std::size_t emptyAgree = 0, emptyDisagree = 0;
    ForEachSubVolumeLinked(stock,
                           [&](const qnvNailNeighbours::CellRange& box, bool linked, bool empty)
                           {
                               (empty == !HasNailPoint(stock, box) ? emptyAgree : emptyDisagree) += 1;
                               if (!linked)
                                   healed.push_back(box);
                           });
    const std::vector<float> before = NailHeights(stock);
    StrippedNailPass stripped(stock);
    std::size_t fullClean = 0;
    for (const qnvNailNeighbours::CellRange& box : healed)
        fullClean += stripped.Clean(box, false) ? 1u : 0u;
    std::size_t clean = 0;
    for (auto _ : state)
    {
        clean = 0;
        stripped.uniform = 0;
        const auto t0 = Clock::now();
        for (const qnvNailNeighbours::CellRange& box : healed)
            clean += stripped.Clean(box) ? 1u : 0u;
        Record(std::string("stripped heals ") + Name(which), Seconds(t0, Clock::now()));
        benchmark::DoNotOptimize(clean);
        state.PauseTiming();
        const auto t1 = Clock::now();
        for (const qnvNailNeighbours::CellRange& box : healed)
            qnvNailNeighbours::HealSubVolumeCells(stock, box);
        Record(std::string("heals ") + Name(which), Seconds(t1, Clock::now()));
        // The same heals walking every nail plane by plane (no box votes).
        qnvDexelFieldCellHealer::Testing::SetBoxVotes(false);
        const auto t2 = Clock::now();
        for (const qnvNailNeighbours::CellRange& box : healed)
            qnvNailNeighbours::HealSubVolumeCells(stock, box);
        Record(std::string("plain heals ") + Name(which), Seconds(t2, Clock::now()));
        qnvDexelFieldCellHealer::Testing::SetBoxVotes(true);
        state.ResumeTiming();
    }
    state.counters["healed"] = double(healed.size());
    state.counters["stripped_clean"] = double(clean);
    state.counters["full_sweep_clean"] = double(fullClean);
    state.counters["by_shortcut"] = double(stripped.uniform);
    state.counters["empty_disagree"] = double(emptyDisagree);
    state.counters["empty_agree"] = double(emptyAgree);
    state.counters["nails_changed"] = NailHeights(stock) == before ? 0.0 : 1.0;
}

// The floor of the snapping: the library's queries alone, on the calling
// thread, for every cut vertex of the run's graph and each move of its range
// (the moves' motions and tools built outside the timed region), nothing
// written back.
void BM_SnapQueriesAlone(benchmark::State& state)
{
    const int which = int(state.range(0));
    qnvExtFieldWorkpiece& stock = Stock(which);
    nn::NailNeighbourTriangulationParameters p = Parameters(stock);
    p.simulationList = Engine(which)->GetSimulationList();
    nn::Triangulator::TriangulatorData data;
    nn::Triangulator::PointKeeper keeper;
    nn::Triangulator::PreAllocate(stock, keeper, data);
    nn::Triangulator::LinkAllSubVolumes(stock, keeper, data, p);
    qnvMoveListView view(*p.simulationList, qnvLocalMoveList::Region());
    SweepDistAdapter::MotionCreator::ToolTraceVisitor visitor;
    const std::int64_t moveCount = std::int64_t(view.GetLocal().GetMoveList().GetMoveCount());
    for (std::int64_t k = 0; k < moveCount; ++k)
        visitor.Prepare(view, std::int32_t(k));
    const std::int64_t range = std::max(0, qnvEngineDebug::GetInstance()->m_SweepDistMoveRange.value);
    const std::int64_t n = data.GetNumberOfPoints();
    std::uint64_t found = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        found = 0;
        for (nn::VertexId v = 0; v < n; ++v)
        {
            const std::int64_t m = data.GetMoveIndex(v);
            if (m == -1)
                continue;
            const auto& q = data.GetPoint(v);
            const double at[3] = {q[0], q[1], q[2]}, none[3] = {0.0, 0.0, 0.0};
            double bound = std::numeric_limits<double>::max(), parameter = 0.0, distance = 0.0, normal[3];
            double surface[3];
            int element = -1;
            bool hit = false;
            for (std::int64_t k = std::max<std::int64_t>(0, m - range); k <= m + range && k < moveCount; ++k)
                if (visitor.GetPreparedNearestSweptSurface(std::int32_t(k), at, none, bound, parameter,
                                                           distance, normal, surface, element))
                {
                    hit = true;
                    bound = distance;
                }
            found += hit ? 1u : 0u;
        }
        Record(std::string("queries ") + Name(which), Seconds(t0, Clock::now()));
    }
    state.counters["queries"] = double(visitor.GetQueryCount()) / double(state.iterations());
    state.counters["snapped"] = double(found);
}

// The floor of GetMesh: the stripped read-only linking of every sub-volume
// (bench/StrippedNailLinking.h, the least reading and pairing of the same
// points) plus the least work from the linker's links to the same mesh
// (bench/NailNeighbourMeshFloor.h), both on the calling thread. The links
// the second part starts from are the library linker's, recorded once
// outside the timed region, so that its mesh can be checked byte for byte
// against GetMesh's. Counters: whether the meshes are equal, the stripped
// linking's points, links and odd sections.
void BM_GetMeshFloor(benchmark::State& state)
{
    const int which = int(state.range(0));
    qnvExtFieldWorkpiece& stock = Stock(which);
    nn::MeshPointer ours;
    nn::GetMesh(stock, Parameters(stock), ours);
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    std::vector<qnvNailNeighbours::CellRange> boxes;
    for (const RangeI& x : nn::Triangulator::SubVolumeNailRanges(s[0].count))
        for (const RangeI& y : nn::Triangulator::SubVolumeNailRanges(s[1].count))
            for (const RangeI& z : nn::Triangulator::SubVolumeNailRanges(s[2].count))
                boxes.push_back({x, y, z});
    std::vector<nailneighbourfloor::LinkedSubVolume> linked;
    {
        qnvNailNeighbours::NailPointLinker linker;
        for (const qnvNailNeighbours::CellRange& box : boxes)
        {
            qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, box, nullptr);
            linked.push_back(nailneighbourfloor::RecordLinks(linker));
        }
    }
    const strippedlinking::ProtoField field = strippedlinking::MakeProtoField(stock);
    nn::MeshPointer mesh;
    std::uint64_t links = 0, oddSections = 0;
    std::uint64_t points = 0;
    long faults = 0;
    for (auto _ : state)
    {
        const long f0 = MinorFaults();
        const auto t0 = Clock::now();
        points = 0;
        // Nothing is kept between runs, as GetMesh keeps nothing.
        strippedlinking::SubVolumeScratch scratch;
        for (const qnvNailNeighbours::CellRange& box : boxes)
        {
            strippedlinking::ProtoLinkSubVolume(field, box, scratch);
            points += scratch.points.size();
        }
        benchmark::DoNotOptimize(scratch.partner.data());
        links = scratch.links;
        oddSections = scratch.oddSections;
        const auto t1 = Clock::now();
        nn::Triangulator::PointKeeper keeper;
        const std::uint64_t nailPoints = keeper.IndexNails(stock);
        nailneighbourfloor::MeshFloor().Run(linked, keeper, nailPoints, mesh);
        const auto t2 = Clock::now();
        faults = MinorFaults() - f0;
        benchmark::DoNotOptimize(mesh.Get());
        Record(std::string("floor link ") + Name(which), Seconds(t0, t1));
        Record(std::string("floor build ") + Name(which), Seconds(t1, t2));
        Record(std::string("floor ") + Name(which), Seconds(t0, t2));
    }
    state.counters["page_faults"] = double(faults);
    state.counters["same_mesh_as_GetMesh"] = MeshHash(*mesh) == MeshHash(*ours) ? 1.0 : 0.0;
    state.counters["points"] = double(points);
    state.counters["links"] = double(links);
    state.counters["odd_sections"] = double(oddSections);
    state.counters["triangles"] = double(mesh->GetTriangles().size());
}

void BM_GetNailNeighbourMeshToSTL(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = Stock(int(state.range(0)));
    const nn::NailNeighbourTriangulationParameters p = Parameters(stock);
    const misc::qnstring file(TempFolder() + "/NailNeighbourTriangulatorBench.stl");
    for (auto _ : state)
        benchmark::DoNotOptimize(nn::GetNailNeighbourMesh(stock, p, file).IsNull());
    std::remove((TempFolder() + "/NailNeighbourTriangulatorBench.stl").c_str());
}

misc::qnAutoPointer<cadcam::qnTMesh<float>> RoadBMesh(int which)
{
    Stock(which);
    const settingstest::ScopedSetting<bool> off(&qnvEngineDebug::m_UseNailNeighbourTriangulator, false);
    return Engine(which)->GetMesh(misc::qnstring(), 0.0f);
}

// The engine's mesh query with the setting off on one thread.
void BM_RoadBGetMesh(benchmark::State& state)
{
    const int which = int(state.range(0));
    Stock(which);
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    std::size_t triangles = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        const misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh = RoadBMesh(which);
        Record(std::string("road B ") + Name(which), Seconds(t0, Clock::now()));
        triangles = mesh->GetTriangles().size();
        benchmark::DoNotOptimize(mesh.Get());
    }
    omp_set_num_threads(before);
    state.counters["triangles"] = double(triangles);
}

#if defined(QN_VOLUME_TO_MESH_PEER)
openvdb::FloatGrid::Ptr LevelSet(int which)
{
    static openvdb::FloatGrid::Ptr grids[2];
    if (grids[which])
        return grids[which];
    openvdb::initialize();
    const misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh = RoadBMesh(which);
    const openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(0.1);
    std::vector<openvdb::Vec3s> points;
    points.reserve(mesh->GetPoints().size());
    for (const auto& p : mesh->GetPoints())
        points.push_back(transform->worldToIndex(openvdb::Vec3d(p.x, p.y, p.z)));
    std::vector<openvdb::Vec3I> triangles;
    triangles.reserve(mesh->GetTriangles().size());
    for (const auto& t : mesh->GetTriangles())
        triangles.emplace_back(t.indices[0], t.indices[1], t.indices[2]);
    grids[which] = openvdb::tools::meshToVolume<openvdb::FloatGrid>(
        openvdb::tools::QuadAndTriangleDataAdapter<openvdb::Vec3s, openvdb::Vec3I>(points, triangles),
        *transform, 3.0f, 3.0f);
    return grids[which];
}

void BM_VolumeToMeshOneThread(benchmark::State& state)
{
    const int which = int(state.range(0));
    const openvdb::FloatGrid::Ptr grid = LevelSet(which);
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    std::size_t triangles = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        std::vector<openvdb::Vec3s> points;
        std::vector<openvdb::Vec3I> tris;
        std::vector<openvdb::Vec4I> quads;
        openvdb::tools::volumeToMesh(*grid, points, tris, quads, 0.0);
        Record(std::string("volumeToMesh ") + Name(which), Seconds(t0, Clock::now()));
        triangles = tris.size() + 2 * quads.size();
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["triangles"] = double(triangles);
}
#endif

// OpenMesh's half-edge structure of the run's own triangles.
void BM_OpenMeshAddFace(benchmark::State& state)
{
    const int which = int(state.range(0));
    qnvExtFieldWorkpiece& stock = Stock(which);
    nn::MeshPointer mesh;
    nn::GetMesh(stock, Parameters(stock), mesh);
    std::size_t refused = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto om = std::make_unique<qnvOpenMesh>();
        std::vector<qnvOpenMesh::VertexHandle> vertices;
        vertices.reserve(mesh->GetPoints().size());
        for (const auto& q : mesh->GetPoints())
            vertices.push_back(om->add_vertex(qnvOpenMesh::Point(q.x, q.y, q.z)));
        state.ResumeTiming();
        const auto t0 = Clock::now();
        refused = 0;
        for (const auto& t : mesh->GetTriangles())
            refused += om->add_face(vertices[t.indices[0]], vertices[t.indices[1]], vertices[t.indices[2]])
                               .is_valid()
                           ? 0u
                           : 1u;
        Record(std::string("add_face ") + Name(which), Seconds(t0, Clock::now()));
        state.PauseTiming();
        om.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = double(mesh->GetTriangles().size());
    state.counters["refused"] = double(refused);
}

void Ratio(const char* label, const std::string& a, const std::string& b,
           const std::string& c = std::string())
{
    const auto& best = Best();
    if (best.count(a) == 0 || best.count(b) == 0 || (!c.empty() && best.count(c) == 0))
        return;
    const double numerator = best.at(a) + (c.empty() ? 0.0 : best.at(c));
    std::printf("%-58s %8.3f\n", label, numerator / best.at(b));
}

void BM_Ratios(benchmark::State& state)
{
    for (auto _ : state)
    {
    }
    for (int which = 0; which < 2; ++which)
    {
        const std::string s = Name(which);
        std::printf("stock %s:\n", s.c_str());
        Ratio("  (polygon set-up + basic builder) / OpenMesh add_face", "setup basic " + s, "add_face " + s,
              "build basic " + s);
        Ratio("  edge-sharpening builder / basic builder", "build sharpening " + s, "build basic " + s);
        Ratio("  edge-sharpening run / basic run", "run sharpening " + s, "run basic " + s);
        Ratio("  sweep-distance run / edge-sharpening run (goal <= 3)", "run sweep " + s,
              "run sharpening " + s);
        Ratio("  floor: (edge-sharpening run + the queries alone) / edge-sharpening run",
              "run sharpening " + s, "run sharpening " + s, "queries " + s);
        Ratio("  GetMesh / OpenMesh add_face", "GetMesh " + s, "add_face " + s);
        Ratio("  GetMesh / road B GetMesh, 1 thread (goal < 1)", "GetMesh " + s, "road B " + s);
        Ratio("  GetMesh / volumeToMesh, 1 thread (goal < 1)", "GetMesh " + s, "volumeToMesh " + s);
        Ratio("  GetMesh / floor", "GetMesh " + s, "floor " + s);
        Ratio("  floor / volumeToMesh, 1 thread", "floor " + s, "volumeToMesh " + s);
        Ratio("  floor / road B GetMesh, 1 thread", "floor " + s, "road B " + s);
        Ratio("  floor's stripped linking / the run's linking", "floor link " + s, "link basic " + s);
        const auto& best = Best();
        if (best.count("floor build " + s) != 0 && best.count("run basic " + s) != 0 &&
            best.count("link basic " + s) != 0)
            std::printf("%-58s %8.3f\n", "  floor's mesh build / the run after its linking",
                        best.at("floor build " + s) / (best.at("run basic " + s) - best.at("link basic " + s)));
        Ratio("  floor: linker's heals alone / road B GetMesh, 1 thread", "heals " + s, "road B " + s);
        Ratio("  floor: linker's heals alone / volumeToMesh, 1 thread", "heals " + s, "volumeToMesh " + s);
        Ratio("  linker's heals alone / GetMesh", "heals " + s, "GetMesh " + s);
        Ratio("  stripped heals alone / linker's heals alone", "stripped heals " + s, "heals " + s);
        Ratio("  linker's heals alone / stripped heals alone", "heals " + s, "stripped heals " + s);
        Ratio("  linker's heals, every nail walked / with the box votes", "plain heals " + s, "heals " + s);
        Ratio("  floor: stripped heals alone / road B GetMesh, 1 thread", "stripped heals " + s, "road B " + s);
        Ratio("  floor: stripped heals alone / volumeToMesh, 1 thread", "stripped heals " + s,
              "volumeToMesh " + s);
    }
#if !defined(QN_VOLUME_TO_MESH_PEER)
    std::printf("  OpenVDB volumeToMesh: in the peer binary NailNeighbourPeersBench\n");
#endif
    Engine(0).reset();
    Engine(1).reset();
}

BENCHMARK(BM_GetMesh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RunStepsBasic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RunTriangulationEdgeSharpening)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RunTriangulationSweepDist)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SnapQueriesAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LinkerHealsAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StrippedHealsAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetMeshFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GetNailNeighbourMeshToSTL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RoadBGetMesh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
#if defined(QN_VOLUME_TO_MESH_PEER)
BENCHMARK(BM_VolumeToMeshOneThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif
BENCHMARK(BM_OpenMeshAddFace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ratios)->Iterations(1);
} // namespace
