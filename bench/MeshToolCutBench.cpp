// Mesh-defined tools on the three-axis road through the public interface:
// the pocket of bench/PocketJob.h (100 x 100 x 20 mm at 0.1 mm, a 10 mm ball
// end mill, level moves 2 mm deep) cut with the ball end as a mesh tool
// ("MeshTools" 1) on the 3-axis stock and on the three-direction stock, with
// 1 and 4 threads: moves per second, nails changed per second and the shares
// of the decomposition and the sweep ("3xMT Decompose", "3xMT subtract").
// Yardsticks in the same process: the same pocket through the analytic
// revolved road ("MeshTools" 0), and the plain method for a mesh tool, the
// tool mesh rasterised as a full volume at 100 positions along each move
// (the mesh volume rasteriser and the segment appliers). Every nail of the
// mesh road is compared with the analytic road's. MESH_TOOL_CUT_MOVES sets
// the number of the pocket's moves (1,000 by default). A non-convex case: a
// bull-nose mill mesh of 20,000 triangles handed straight to the mesh-tool
// simulation on the three-direction stock, every division on a thread of its
// own as the parallel move simulation runs them (MESH_TOOL_BULL_MOVES moves,
// 100 by default). The floor of a move's steps before the sweep (face
// marking and region labelling on the tool mesh in arrays,
// bench/MeshToolMarkingFloor.h) beside the library's decomposition and both
// roads, its regions checked face by face against the library's; and the
// floor of the whole move on the three-direction stock, the sweep into the
// nails added (bench/MeshToolSweepFloor.h), whose nails are hashed against
// the library's after the same moves. Every pocket's nails are hashed.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "EngineToolTestSupport.h"
#include "MeshToolMarkingFloor.h"
#include "MeshToolSweepFloor.h"
#include "PocketJob.h"
#include "meshcut/MeshToolStepSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/meshproc/qnvOpenMeshHelpers.h>
#include <qnArdevalCore/simulation/LastCutTracker.h>
#include <qnArdevalCore/meshcut/IntersectBoxInPlace.h>
#include <qnArdevalCore/meshcut/qnvConvexMeshDecomposer.h>
#include <qnArdevalCore/meshcut/qnvMeshToolCutHelpers.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSimulation.h>
#include <qnArdevalCore/meshcut/qnvMeshVolumeSubtractor.h>
#include <qnArdevalCore/meshcut/qnvSegmentSubtraction.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvMillingMap.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <benchmark/benchmark.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;
using Frame = MATH::Frame<float>;

// Only the position is set; the orientation stays what Frame's default constructor gives, so the
// frames of a move's two ends differ by translation alone.
Frame At(const Point& p)
{
    Frame f;
    f.position = p;
    return f;
}

// MESH_TOOL_CUT_MOVES shortens the pocket but can't lengthen it. atoi gives 0 for text that isn't
// a number, so "abc", "0" and "-5" all end as one move, and a value beyond the pocket's length
// leaves it whole. With at least one move kept, the callers that read moves[0] have something to
// read.
std::vector<pocketjob::Move> Moves()
{
    std::vector<pocketjob::Move> moves = pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth);
    if (const char* n = std::getenv("MESH_TOOL_CUT_MOVES"))
        moves.resize(std::min(moves.size(), std::size_t(std::max(1, std::atoi(n)))));
    return moves;
}

// An empty TMPDIR counts as unset. UseSettings writes to this path and the benchmarks register the
// same path as the engine's default settings file, so both must go on calling this function.
std::string SettingsPath()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/MeshToolCutBench.ini";
}

// The engine reads the file again at every simulation.
void UseSettings(int meshTools, int threads)
{
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file. ReloadInstance below therefore finds the complete text; a named stream
    // would still be open at that point.
    std::ofstream(SettingsPath()) << "[DebugEngine]\nMeshTools=" << meshTools
                                  << "\nParallelSolidThreadCount=" << threads << "\n";
    qnvEngineDebug::ReloadInstance();
}

// The result of one pocket cut from start to end. It holds copies and no reference to the engine,
// which is gone when CutPocket returns.
struct Run
{
    // Wall time of the cut alone; building the engine, reading the tops and hashing lie outside
    // it.
    double seconds = 0.0;
    // Top height of each upright nail, rows of x one after another, so that entry j * count + i is
    // nail (i, j).
    std::vector<float> tops;
    // Seconds taken from the process-wide profile table, which CutPocket clears before the run.
    double decompose = 0.0, subtract = 0.0, fullVolume = 0.0;
    std::uint64_t hash = 0;
};

// Brings both stock types to one flat list with i running fastest, so that two runs on the same
// model can be compared entry by entry. On the three-direction stock it reads surface 2 alone; the
// other two directions show up in the hash but not here.
std::vector<float> Tops(qnvWorkpiece& stock)
{
    std::vector<float> tops;
    if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(&stock))
    {
        const qnvHeightField2d& h = field->GetHeightField();
        for (int j = 0; j < h.GetCountY(); ++j)
            for (int i = 0; i < h.GetCountX(); ++i)
                tops.push_back(field->GetFieldOrigin().z + h.GetHeight(i, j));
        return tops;
    }
    // A cast to a reference throws std::bad_cast for a stock that is neither of the two types,
    // where the pointer cast above gives null.
    const qnvListSurface& s = dynamic_cast<qnvExtFieldWorkpiece&>(stock).GetSurface(2);
    for (int j = 0; j < s.GetCountV(); ++j)
        for (int i = 0; i < s.GetCountU(); ++i)
        {
            const qnvSurfaceElementList& nail = *s.GetNail(i, j);
            // The last element of a nail is taken as its top. A nail without elements has been cut
            // through and reads 0, the height of the block's underside.
            tops.push_back(nail.empty() ? 0.0f : nail.back().height + s.GetBaseOffset());
        }
    return tops;
}

// Field by field: an element has a padding byte after its flags.
struct ElementFields
{
    // Eleven members of four bytes each make 44 bytes with no padding between them, which lets
    // NailHasher hash the struct as raw bytes and ReportDifferingNails compare it with memcmp. A
    // member of another size could bring padding back and make equal elements look different.
    float height, normal[3];
    std::int32_t deviation, stamp, chunkId, auxId;
    std::uint32_t flags, user[2];
};
// Both the hash and the comparison of nails go through this copy, so a field added to the element
// is checked only once it is added here and in ElementFields.
ElementFields FieldsOf(const qnvSurfaceElement& e)
{
    const qnvVertexData& v = e.vertexData;
    // The three flags are packed into one word, a byte apart: flags 1, 2 and 3 become 0x030201.
    return {e.height,   {v.normal[0], v.normal[1], v.normal[2]},
            v.deviation, v.stamp,
            v.chunkId,  v.auxId,
            std::uint32_t(v.flag0) | std::uint32_t(v.flag1) << 8 | std::uint32_t(v.flag2) << 16,
            {e.userValue[0], e.userValue[1]}};
}

// Each byte is xored in before the multiplication, which wraps modulo 2^64 as unsigned arithmetic
// does. The state carries over from one Add to the next, so the hash depends on the order of the
// calls as well as on the data.
struct NailHasher
{
    std::uint64_t hash = 1469598103934665603ull;
    void Add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t k = 0; k < size; ++k)
            hash = (hash ^ bytes[k]) * 1099511628211ull;
    }
    // Copies the fields out first, then picks the byte overload above for the copy. Hashing the
    // element itself would take in its padding byte, whose value is undetermined.
    void Add(const qnvSurfaceElement& e)
    {
        const ElementFields f = FieldsOf(e);
        Add(&f, sizeof f);
    }
};

// Every element of the three surfaces, nail by nail.
std::uint64_t NailHash(qnvExtFieldWorkpiece& stock)
{
    NailHasher hasher;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                const qnvSurfaceElementList* nail = s.GetNail(i, j);
                // The count goes in ahead of the elements, so an element that moves to a
                // neighbouring nail changes the hash: lengths 2 and 1 differ from 1 and 2 although
                // the elements follow each other in the same order. A missing nail is marked by
                // all bits set, which keeps it apart from an empty nail's 0.
                const std::uint64_t count = nail != nullptr ? nail->size() : ~0ull;
                hasher.Add(&count, sizeof count);
                if (nail != nullptr)
                    for (const qnvSurfaceElement& e : *nail)
                        hasher.Add(e);
            }
    }
    return hasher.hash;
}

// The two branches feed the hasher differently: the three-direction one adds nail counts, the
// height field just its elements. Hashes can therefore be compared between stocks of the same type
// only.
std::uint64_t StockHash(qnvWorkpiece& stock)
{
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
        return NailHash(*ext);
    NailHasher hasher;
    for (const qnvSurfaceElement& e : dynamic_cast<qnvFieldWorkpiece&>(stock).GetHeightField().GetElements())
        hasher.Add(e);
    return hasher.hash;
}

// Model 1 gives the height-field stock and model 3 the three-direction stock, as the callers'
// casts and labels expect. The caller owns the engine and with it the stock, so a reference to the
// workpiece must not outlive the returned pointer.
std::unique_ptr<qnvEngine> NewEngine(int dataModel)
{
    auto engine = std::make_unique<qnvEngine>();
    engine->ForceDataModel(dataModel);
    engine->SetPrecision(pocketjob::kSpacing);
    // The first pair of corners is the block, from the origin up to kTop. The second pair is
    // inverted, its first corner far above its second, so it encloses no volume.
    engine->SetStockCube(Point(0, 0, 0), Point(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop),
                         Point(3e38f, 3e38f, 3e38f), Point(-3e38f, -3e38f, -3e38f));
    engine->SetTool(enginetooltest::ToolPointer(
                        roadtest::OneFluteTool(enginetooltest::BallEnd(double(pocketjob::kRadius), 30.0))),
                    1);
    return engine;
}

// The timed part of a pocket run, out of line so that instruction counts name it.
__attribute__((noinline)) void TimedPocket(qnvEngine& engine, const std::vector<pocketjob::Move>& moves, Run& run)
{
    // All cuts are buffered first and then simulated by one call, unlike the move-by-move Cut in
    // MarkingAndLabellingFloor. Both the buffering and the simulation count towards the run's
    // time.
    for (const pocketjob::Move& m : moves)
        engine.BufferedCut(At(m.start), At(m.end));
    std::vector<qnvMoveReport> reports;
    engine.SimulateBufferedCuts(reports);
    // The end of the simulation reports and clears the profile table; the
    // mesh road's three-axis moves are all cut by then.
    run.decompose = GetProfileEntry("3xMT Decompose").Seconds;
    run.subtract = GetProfileEntry("3xMT subtract").Seconds;
    run.fullVolume = GetProfileEntry("MT full volume subtraction").Seconds;
    // The analytic road's buffered cuts land at the simulation's end.
    engine.OnSimulationEnded();
}

// The settings are written after the engine is made but before the first cut, which is early
// enough because they are read again at each simulation. The call leaves its settings file behind,
// so code that runs later must write its own before it relies on one road or the other.
Run CutPocket(int dataModel, int meshTools, int threads)
{
    Run run;
    auto engine = NewEngine(dataModel);
    UseSettings(meshTools, threads);
    const auto moves = Moves();
    // The profile table is shared by the whole process; without this the shares would include
    // seconds from earlier runs.
    ClearProfileTable();
    const auto t0 = std::chrono::steady_clock::now();
    TimedPocket(*engine, moves, run);
    // The clock is read before Tops and StockHash, whose walks over all nails would otherwise be
    // counted as cutting time.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.tops = Tops(*engine->GetWorkpiece());
    run.hash = StockHash(*engine->GetWorkpiece());
    return run;
}

// Collects named figures from the benchmarks and prints them, with the ratios worked out from
// them, when it is destroyed. A ratio can combine figures from two benchmarks, so it can't be
// formed before both have run.
struct Figures
{
    // The keys are assembled from strings in the benchmarks, and the destructor looks them up by
    // the same spelling. A key changed in one place alone makes its ratio line disappear without
    // an error.
    std::map<std::string, double> values;
    ~Figures()
    {
        std::printf("\nMesh-tool pocket, %zu moves:\n", Moves().size());
        for (const auto& v : values)
            std::printf("  %-40s %12.4f\n", v.first.c_str(), v.second);
        // A figure that wasn't recorded reads 0, so the conditions below drop the ratios of
        // benchmarks left out by a filter. The lookup uses at() after count() and so adds no
        // entries to the map.
        const auto get = [&](const char* k) { return values.count(k) ? values.at(k) : 0.0; };
        for (const char* stock : {"3-axis", "three-direction"})
        {
            const std::string s(stock);
            // The one-thread runs of both roads are divided: 6 s on the mesh road against 2.5 s on
            // the analytic one prints 2.40 and meets the goal.
            if (get((s + " analytic 1 s").c_str()) > 0.0)
                std::printf("  %s: mesh road / analytic road (1 thread) %.2f (goal <= 3)\n", stock,
                            get((s + " mesh 1 s").c_str()) / get((s + " analytic 1 s").c_str()));
        }
        // With 10 s on one thread and 4 s on four the line prints 2.50, just at the goal.
        if (get("three-direction mesh 4 s") > 0.0)
            std::printf("  three-direction: 4 threads speed-up %.2f (goal >= 2.5)\n",
                        get("three-direction mesh 1 s") / get("three-direction mesh 4 s"));
        // The plain method was timed on a few moves and is stored per move, so the mesh road's
        // total is divided by the number of moves before the two are compared. With 2 s for 1,000
        // moves, 0.002 s each, a plain move of 0.05 s prints 25.0.
        if (get("plain 100 positions s per move") > 0.0)
            std::printf("  plain 100-position method / mesh road per move %.1f (goal >= 10)\n",
                        get("plain 100 positions s per move") /
                            (get("three-direction mesh 1 s") / double(Moves().size())));
    }
};
// The static is made at the first call and destroyed at normal process exit, which is when the
// summary appears. If no benchmark calls this function, nothing is printed.
Figures& Table()
{
    static Figures figures;
    return figures;
}

// Cuts the same pocket through both roads on one stock type and reports the mesh road's speed and
// its largest difference in height from the analytic road. Further results go to Table() for
// ratios that span several runs.
void PocketRoads(benchmark::State& state)
{
    // The path must be registered before CutPocket, whose UseSettings writes the file and reloads
    // the settings.
    qnvEngineDebug::SetDefaultSettingsFilePath(misc::qnstring(SettingsPath()));
    const int dataModel = int(state.range(0)), threads = int(state.range(1));
    const std::string stock = dataModel == 1 ? "3-axis" : "three-direction";
    Run mesh, analytic;
    for (auto _ : state)
    {
        analytic = CutPocket(dataModel, 0, threads);
        mesh = CutPocket(dataModel, 1, threads);
        // Only the mesh road's time goes to the benchmark; the analytic run is a yardstick and
        // appears as a counter.
        state.SetIterationTime(mesh.seconds);
    }
    std::int64_t changed = 0;
    float worst = 0.0f;
    std::size_t worstAt = 0;
    for (std::size_t n = 0; n < mesh.tops.size(); ++n)
    {
        // A nail counts as changed when its top is below the block's. Cuts that touch the sideways
        // nails of the three-direction stock aren't counted, since Tops leaves those out.
        changed += mesh.tops[n] < pocketjob::kTop;
        // Both lists come from the same model and precision, so they have equal length and the
        // same nail at index n. If no nail differs, worstAt stays 0 and the table shows the first
        // nail.
        const float d = std::fabs(mesh.tops[n] - analytic.tops[n]);
        if (d > worst)
            worst = d, worstAt = n;
    }
    // The flat index is split back into column and row and scaled to millimetres. Were kNails
    // 1,000, index 2,500 at 0.1 mm would be column 500 of row 2, that is x 50.0 and y 0.2. These
    // four keys carry no thread count, so a later run on the same stock overwrites them.
    Table().values[stock + " worst nail x"] = double(worstAt % pocketjob::kNails) * pocketjob::kSpacing;
    Table().values[stock + " worst nail y"] = double(worstAt / pocketjob::kNails) * pocketjob::kSpacing;
    Table().values[stock + " worst nail mesh z"] = mesh.tops[worstAt];
    Table().values[stock + " worst nail analytic z"] = analytic.tops[worstAt];
    const double moves = double(Moves().size());
    state.counters["moves/s"] = moves / mesh.seconds;
    state.counters["nails changed/s"] = double(changed) / mesh.seconds;
    state.counters["analytic s"] = analytic.seconds;
    state.counters["decompose share"] = mesh.decompose / mesh.seconds;
    state.counters["sweep share"] = mesh.subtract / mesh.seconds;
    state.counters["full volume share"] = mesh.fullVolume / mesh.seconds;
    state.counters["worst nail"] = worst;
    const std::string t = std::to_string(threads);
    // 1 and 4 threads must leave the same nails.
    static std::map<std::string, std::vector<float>> firstTops;
    // The static map outlives this call: the first run on a stock leaves its tops here and later
    // runs are compared with them. The registration puts the one-thread run first, which is what
    // the "1 vs" in the key relies on.
    const auto other = firstTops.find(stock);
    if (other == firstTops.end())
        firstTops[stock] = mesh.tops;
    else
    {
        std::int64_t differing = 0;
        // The comparison is exact, without a tolerance, because the number of threads is meant to
        // change who cuts a nail and not the value left in it.
        for (std::size_t k = 0; k < mesh.tops.size() && k < other->second.size(); ++k)
            differing += mesh.tops[k] != other->second[k];
        Table().values[stock + " nails differing 1 vs " + t + " threads"] = double(differing);
    }
    // The hashes also cover normals, stamps, flags and user values, so they can differ where every
    // top agrees.
    std::printf("\n%s stock, %s threads: mesh road nail hash %016llx, analytic road %016llx\n", stock.c_str(),
                t.c_str(), static_cast<unsigned long long>(mesh.hash), static_cast<unsigned long long>(analytic.hash));
    Table().values[stock + " mesh " + t + " s"] = mesh.seconds;
    Table().values[stock + " analytic " + t + " s"] = analytic.seconds;
    Table().values[stock + " worst nail mm " + t] = worst;
    Table().values[stock + " decompose share " + t] = mesh.decompose / mesh.seconds;
    Table().values[stock + " sweep share " + t] = mesh.subtract / mesh.seconds;
}
// The arguments are the model, then the threads. Manual time is needed because the body also
// builds the engines and cuts the analytic pocket, which the benchmark's own clock would include.
// One iteration is enough, as it is a whole pocket.
BENCHMARK(PocketRoads)
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({3, 1})
    ->Args({3, 4})
    ->ArgNames({"model", "threads"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The plain method on the first moves of the pocket: the tool mesh rasterised
// as a full volume at 100 positions per move, each subtracted.
void PlainHundredPositions(benchmark::State& state)
{
    qnvEngineDebug::SetDefaultSettingsFilePath(misc::qnstring(SettingsPath()));
    UseSettings(1, 1);
    auto engine = NewEngine(3);
    // The first move on the mesh road makes the tool's element mesh.
    const auto moves = Moves();
    engine->Cut(At(moves[0].start), At(moves[0].end));
    auto& stock = dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
    // Borrowed from the milling map inside the stock, so it is valid only while the engine lives
    // and that entry keeps its mesh.
    const qnvMeshToolElementMesh* tool = nullptr;
    for (const auto& item : stock.GetExtFieldStructures().Get(FieldInterleaving(1, 0)).GetMillingMap())
        if (!item.second.mesh.IsNull())
            tool = item.second.mesh.operator->();
    if (tool != nullptr)
        state.counters["tool faces"] = double(tool->mesh.n_faces());
    if (tool == nullptr)
    {
        state.SkipWithError("no tool mesh");
        return;
    }
    // At most 20 moves are taken, which already makes 2,000 rasterised volumes; the result is
    // given per move so that it can be set against the full pocket.
    const std::size_t count = std::min<std::size_t>(moves.size(), 20);
    qnvExtFieldWorkpiece::Scaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    qnvNailCallbackDoNothing nothing;
    qnvExtFieldRenderUpdateProxy proxies[3];
    const FieldInterleaving all(1, 0);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t k = 0; k < count; ++k)
            for (int p = 0; p < 100; ++p)
            {
                // Dividing by 99 puts the first position at t = 0 and the last at exactly t = 1,
                // so both ends of the move are cut. Dividing by 100 would stop short of the end.
                const float t = float(p) / 99.0f;
                const Frame at = At(moves[k].start + (moves[k].end - moves[k].start) * t);
                // The segment covers 6 mm to each side of the tool position, 1 mm more than the
                // tool's radius of 5, and from 1 mm below it to 31 mm above. A larger tool would
                // need a larger box, as the numbers are fixed.
                cadcam::qn3dBoundingBox<float> box(at.position - Point(6, 6, 1), at.position + Point(6, 6, 31));
                qnvExtFieldSegment segment(x, y, z, box);
                MeshVolumeSubtraction::MoveInfo move;
                // Each position gets a fresh segment, so the time includes setting it up and
                // rasterising the whole mesh as well as the three subtractions.
                MeshVolumeSubtraction::RasterizeMeshToExtFieldSegment(tool->mesh, at, segment, all, move);
                SubtractSegmentNailDir2(stock, segment.GetSegment(2), 1e-5f, all, proxies[2], true, nothing);
                SubtractSegmentNailDir1(stock, segment.GetSegment(1), 1e-5f, all, proxies[1], true, nothing);
                SubtractSegmentNailDir0(stock, segment.GetSegment(0), 1e-5f, all, proxies[0], true, nothing);
            }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
    }
    // One iteration's seconds are divided by the moves, not by the positions: 1 s for 20 moves is
    // stored as 0.05.
    Table().values["plain 100 positions s per move"] = seconds / double(count);
    state.counters["s per move"] = seconds / double(count);
}
BENCHMARK(PlainHundredPositions)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// The floor of the steps every three-axis mesh move must take before its
// sweep: the face marking and the three directions' region labelling on the
// tool mesh held in arrays, timed move by move against the stock as the
// pocket leaves it before that move (cut through the analytic road between
// the moves, untimed). Beside it the library's marking and decomposition
// (the "3xMT Decompose" step) on the same stock states, the analytic road
// and the mesh road over the same moves. Every tenth move's colours and
// regions are compared face by face with the library's.
// Out of line, one per stock type, so that instruction counts name them.
template <typename Stock>
__attribute__((noinline)) void FloorMove(const markingfloor::ToolArrays& arrays, const Frame& s, const Frame& e,
                                         markingfloor::Work& work, Stock& stock)
{
    const FieldInterleaving all(1, 0);
    // Naming the class in the call turns off virtual dispatch, so the query goes straight to this
    // stock type's function and can be inlined. That is why the function is a template on the
    // concrete type.
    markingfloor::Move(arrays, s, e, work,
                       [&](const qnvAlignedBox3& b) { return stock.Stock::IsBoxEmpty(b, all); });
}

// The same as FloorMove without the region labelling, so the difference between the two times is
// the labelling's part.
template <typename Stock>
__attribute__((noinline)) void FloorMark(const markingfloor::ToolArrays& arrays, const Frame& s, const Frame& e,
                                         markingfloor::Work& work, Stock& stock)
{
    const FieldInterleaving all(1, 0);
    markingfloor::Mark(arrays, s, e, work, [&](const qnvAlignedBox3& b) { return stock.Stock::IsBoxEmpty(b, all); });
}

template <int DataModel> __attribute__((noinline)) Run AnalyticPocket()
{
    return CutPocket(DataModel, 0, 1);
}

// Differs from AnalyticPocket in the MeshTools setting alone, so the two runs can be divided by
// each other.
template <int DataModel> __attribute__((noinline)) Run MeshPocket()
{
    return CutPocket(DataModel, 1, 1);
}

// The tool's element mesh as the mesh road makes it at the pocket's precision.
misc::qnAutoPointer<qnvMeshToolElementMesh> BallEndRecord()
{
    // Starts as an empty record. If the cut leaves no mesh in the milling map it is returned with
    // no faces, which is what MarkingAndLabellingFloor and SweepFloor test for before they go on.
    misc::qnAutoPointer<qnvMeshToolElementMesh> record(new qnvMeshToolElementMesh);
    // This leaves the settings file on the mesh road, so a caller that wants the analytic road
    // afterwards has to call UseSettings itself.
    UseSettings(1, 1);
    auto engine = NewEngine(3);
    const auto moves = Moves();
    engine->Cut(At(moves[0].start), At(moves[0].end));
    auto& stock = dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
    // The record's content is copied, not its pointer, so the result doesn't depend on the milling
    // map, which goes away with the engine at the end of this function.
    for (const auto& item : stock.GetExtFieldStructures().Get(FieldInterleaving(1, 0)).GetMillingMap())
        if (!item.second.mesh.IsNull())
            *record = *item.second.mesh;
    return record;
}

// For each move it times the floor, the marking alone, the marking against the outer box and the
// library's decomposition, all on the same stock state, and only then cuts the move. None of the
// timed steps may alter the stock, or the ones after it would see other material.
void MarkingAndLabellingFloor(benchmark::State& state)
{
    qnvEngineDebug::SetDefaultSettingsFilePath(misc::qnstring(SettingsPath()));
    const int dataModel = int(state.range(0));
    const auto moves = Moves();
    misc::qnAutoPointer<qnvMeshToolElementMesh> sweep = BallEndRecord();
    const qnvMeshToolElementMesh* record = sweep.operator->();
    if (record->mesh.n_faces() == 0)
    {
        state.SkipWithError("no tool mesh");
        return;
    }
    // The arrays keep the mesh's face numbers: the check below compares the label of face f in
    // both forms.
    const markingfloor::ToolArrays arrays = markingfloor::CopyOut(record->mesh);
    // The marking against the outer box gets a work area of its own. Sharing one would overwrite
    // the colours and the active count that the check against the library reads from the other.
    markingfloor::Work work(arrays), loose(arrays);
    MillingMapEntry entry;
    entry.sweepMesh = sweep;
    const FieldInterleaving all(1, 0);
    double floorSeconds = 0.0, librarySeconds = 0.0, markSeconds = 0.0, stockBoxSeconds = 0.0;
    double interleavedSeconds = 0.0;
    std::int64_t checked = 0, mismatches = 0, activeSum = 0, regionSum = 0, libraryRegionSum = 0;
    for (auto _ : state)
    {
        // BallEndRecord left the mesh road switched on; the cuts between the timed steps have to
        // go through the analytic road.
        UseSettings(0, 1);
        auto engine = NewEngine(dataModel);
        qnvWorkpiece& stock = *engine->GetWorkpiece();
        auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
        auto* field = dynamic_cast<qnvFieldWorkpiece*>(&stock);
        const Point lo = stock.GetFieldBox().GetMin(), hi = stock.GetFieldBox().GetMax();
        using Clock = std::chrono::steady_clock;
        for (std::size_t m = 0; m < moves.size(); ++m)
        {
            // The analytic road can hold cuts back. They must be in the stock before the marking
            // asks which boxes are empty, or a move would be measured against material that
            // earlier moves have already removed.
            stock.FlushPendingCuts();
            const Frame s = At(moves[m].start), e = At(moves[m].end);
            const auto t0 = Clock::now();
            if (ext != nullptr)
                FloorMove(arrays, s, e, work, *ext);
            else
                FloorMove(arrays, s, e, work, *field);
            const auto t1 = Clock::now();
            if (ext != nullptr)
                FloorMark(arrays, s, e, work, *ext);
            else
                FloorMark(arrays, s, e, work, *field);
            const auto t2 = Clock::now();
            // Below the query the colours need: the stock's outer box alone.
            const auto t3 = Clock::now();
            // The query answers "empty" when the box and the stock's outer box are apart on at
            // least one axis. Touching counts as overlap: with the stock ending at x = 100, a box
            // starting at 100.0 is not empty and one starting at 100.1 is. Pockets already cut
            // aren't seen, so this shows the marking's cost without the look into the nails.
            markingfloor::Mark(arrays, s, e, loose, [&](const qnvAlignedBox3& b)
                               { return !(b.min.x <= hi.x && lo.x <= b.max.x && b.min.y <= hi.y &&
                                          lo.y <= b.max.y && b.min.z <= hi.z && lo.z <= b.max.z); });
            const auto t4 = Clock::now();
            // The marking alone rewrote the same colours; the regions stand.
            bool keep = true;
            const auto t5 = Clock::now();
            if (ext != nullptr)
                BuildAxisDecompositions(*ext, all, false, s, e, false, keep, entry);
            else
                BuildAxisDecompositions(*field, all, false, s, e, false, keep, entry);
            const auto t6 = Clock::now();
            floorSeconds += std::chrono::duration<double>(t1 - t0).count();
            markSeconds += std::chrono::duration<double>(t2 - t1).count();
            stockBoxSeconds += std::chrono::duration<double>(t4 - t3).count();
            librarySeconds += std::chrono::duration<double>(t6 - t5).count();
            activeSum += work.active;
            for (int d = 0; d < 3; ++d)
                regionSum += work.regions[d];
            // The library's regions are summed over its decompositions just as the floor's are
            // over the three directions, so the two totals can be subtracted in the table.
            for (const auto& dec : entry.decompositions)
                libraryRegionSum += std::int64_t(dec->GetRegions().size());
            // Comparing every face is slow, so it is done on moves 0, 10, 20 and so on: 1,000
            // moves give 100 checks, 25 moves give 3. It lies outside all the timed spans.
            if (m % 10 == 0)
            {
                ++checked;
                // The library is expected to build one decomposition per direction when at least
                // one face is active and none when the move touches nothing.
                bool same = entry.decompositions.size() == (work.active > 0 ? 3u : 0u);
                for (std::size_t d = 0; same && d < entry.decompositions.size(); ++d)
                {
                    same = std::int32_t(entry.decompositions[d]->GetRegions().size()) == work.regions[d];
                    // The labels must be equal as numbers. Regions with the same faces but
                    // numbered in another order count as a mismatch.
                    for (std::int32_t f = 0; same && f < arrays.faces; ++f)
                        same = std::int32_t(entry.decompositions[d]->GetLabel(f)) == work.labels[d][std::size_t(f)];
                }
                mismatches += !same;
            }
            // The entry is used again for the next move. Left-over decompositions would falsify
            // both the region total and the count of 3 or 0 tested above.
            entry.decompositions.clear();
            // The analytic road's own move, timed in the same loop as the floor.
            const auto t7 = Clock::now();
            // This cut is what moves the stock on to the state the next move meets, so it has to
            // come after all the measurements of this move.
            engine->Cut(s, e);
            stock.FlushPendingCuts();
            // The flush is inside the span, so cuts that the analytic road has put off are paid
            // for by the move that made them.
            interleavedSeconds += std::chrono::duration<double>(Clock::now() - t7).count();
        }
        state.SetIterationTime(floorSeconds);
    }
    const double n = double(moves.size());
    // These runs cut the whole pocket again from one buffer, on one thread. The loop above also
    // timed the analytic road, but move by move, and the two figures are reported separately.
    const Run analytic = dataModel == 1 ? AnalyticPocket<1>() : AnalyticPocket<3>();
    const Run mesh = dataModel == 1 ? MeshPocket<1>() : MeshPocket<3>();
    const std::string stock = dataModel == 1 ? "3-axis" : "three-direction";
    state.counters["tool faces"] = double(arrays.faces);
    state.counters["floor us/move"] = 1e6 * floorSeconds / n;
    state.counters["marking us/move"] = 1e6 * markSeconds / n;
    state.counters["stock-box marking us/move"] = 1e6 * stockBoxSeconds / n;
    state.counters["library decompose us/move"] = 1e6 * librarySeconds / n;
    state.counters["analytic us/move"] = 1e6 * analytic.seconds / n;
    state.counters["analytic move by move us/move"] = 1e6 * interleavedSeconds / n;
    state.counters["mesh road us/move"] = 1e6 * mesh.seconds / n;
    state.counters["active faces/move"] = double(activeSum) / n;
    state.counters["regions/move"] = double(regionSum) / n;
    state.counters["queued edges/move"] = double(work.queued) / n;
    state.counters["moves checked"] = double(checked);
    state.counters["mismatches"] = double(mismatches);
    Table().values[stock + " floor: tool faces"] = double(arrays.faces);
    Table().values[stock + " floor: marking / analytic"] = markSeconds / analytic.seconds;
    Table().values[stock + " floor: marking + labelling / analytic"] = floorSeconds / analytic.seconds;
    Table().values[stock + " floor: marking + labelling / analytic move by move"] = floorSeconds / interleavedSeconds;
    Table().values[stock + " floor: mesh road / floor"] = mesh.seconds / floorSeconds;
    Table().values[stock + " floor: library decompose / floor"] = librarySeconds / floorSeconds;
    // Zero means equal totals only: one region too many on one move and one too few on another
    // cancel out. The face-by-face result is in the row of mismatching moves.
    Table().values[stock + " floor: regions library - floor"] = double(libraryRegionSum - regionSum);
    Table().values[stock + " floor: mismatching moves"] = double(mismatches);
}
BENCHMARK(MarkingAndLabellingFloor)
    ->Arg(1)
    ->Arg(3)
    ->ArgNames({"model"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The floor of a whole three-axis mesh move on the three-direction stock:
// marking and labelling (bench/MeshToolMarkingFloor.h), then the sweep of
// the regions into the nails (bench/MeshToolSweepFloor.h) and, for a move
// starting in material not cut before, the full tool volume. Beside it in
// the same process: the library's mesh-tool simulation on a stock of its
// own over the same moves (the same tool record, stamps, smoothing
// threshold 0.5 and last-cut records as the move intersection keeps them),
// and the analytic road's pocket through the engine. Both stocks' nails are
// hashed element by element after the moves; they must agree.
// Where two stocks differ: per direction the count and the first nails.
void ReportDifferingNails(qnvExtFieldWorkpiece& a, qnvExtFieldWorkpiece& b)
{
    // Both stocks must have nails of the same counts, as the loops take their limits from the
    // first and use the indices on both.
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& sa = a.GetSurface(d);
        const qnvListSurface& sb = b.GetSurface(d);
        int differing = 0, shown = 0;
        for (int j = 0; j < sa.GetCountV(); ++j)
            for (int i = 0; i < sa.GetCountU(); ++i)
            {
                const qnvSurfaceElementList* na = sa.GetNail(i, j);
                const qnvSurfaceElementList* nb = sb.GetNail(i, j);
                // A missing nail counts as length 0 here and so equals an empty one, whereas
                // NailHash tells the two apart.
                const std::size_t ca = na ? na->size() : 0, cb = nb ? nb->size() : 0;
                bool same = ca == cb;
                for (std::size_t k = 0; same && k < ca; ++k)
                    {
                    const ElementFields fa = FieldsOf((*na)[k]), fb = FieldsOf((*nb)[k]);
                    // Compared bit by bit, in line with the hash: 0.0 and -0.0 are different here
                    // although == would call them equal.
                    same = std::memcmp(&fa, &fb, sizeof fa) == 0;
                }
                if (same)
                    continue;
                ++differing;
                // Details are printed for the first three differing nails of a direction; the rest
                // are just counted, which keeps the output short when whole areas differ.
                if (shown++ < 3)
                {
                    std::printf("dir %d nail %d %d: %zu vs %zu\n", d, i, j, ca, cb);
                    for (std::size_t k = 0; k < std::max(ca, cb); ++k)
                    {
                        const auto show = [](const qnvSurfaceElementList* n, std::size_t k)
                        {
                            if (!n || k >= n->size())
                                return;
                            const qnvSurfaceElement& e = (*n)[k];
                            std::printf("   h %.9g n %.9g %.9g %.9g stamp %u\n", e.height, e.vertexData.normal[0],
                                        e.vertexData.normal[1], e.vertexData.normal[2], unsigned(e.vertexData.stamp));
                        };
                        // The elements are printed in pairs, first stock a, then b, and the lambda
                        // skips the side that has ended. With 4 elements against 2, the last two
                        // lines come from a alone.
                        show(na, k);
                        show(nb, k);
                    }
                }
            }
        std::printf("dir %d: %d nails differ\n", d, differing);
    }
}

// Each call gives a new, uncut block with the same corners and spacing. Comparing hashes between
// stocks depends on that equal start.
std::unique_ptr<qnvExtFieldWorkpiece> PocketBlock()
{
    return meshtoolstep::MakeBlockStock(Point(0, 0, 0), Point(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop),
                                        pocketjob::kSpacing);
}

__attribute__((noinline)) double LibraryMeshRoad(qnvExtFieldWorkpiece& stock, const std::vector<pocketjob::Move>& moves)
{
    // Last cuts are kept per interleaving. The tracker has to be the one for (1, 0), the same
    // interleaving that is passed to the simulation below.
    LastCutTracker& tracker = stock.GetExtFieldStructures().Get(FieldInterleaving(1, 0)).GetLastCutTracker();
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t m = 0; m < moves.size(); ++m)
    {
        const qnvGeneralLinearToolTrace trace(At(moves[m].start), At(moves[m].end));
        qnvMeshToolSimulation::Parameters p;
        // The parameters hold only the address of the trace, so the trace must stay alive until
        // SimulateMove returns.
        p.piece.trace = &trace;
        // Must be the number under which SweepFloor stored the tool's meshes in the milling map.
        p.elementId = 1;
        p.interleaving = FieldInterleaving(1, 0);
        p.stock = &stock;
        // The floor passes the same index for the same move. The nails' stamps are part of the
        // hash, so two different numberings could not be expected to agree.
        p.stamp.moveIndex = std::int32_t(m);
        p.toolTolerance = 1e-4f;
        qnvMeshToolSimulation::SimulateMove(p);
        // The end is recorded after the move has been cut. Recorded earlier, it would mark a place
        // as cut where material still stands.
        tracker.SetLastCut(1, 0.0f, trace.GetEndFrame());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The full tool volume at a start in material not cut before.
__attribute__((noinline)) void FloorFullVolume(qnvExtFieldWorkpiece& stock, const qnvMeshToolElementMesh& tool,
                                               const Frame& s, std::int32_t moveIndex,
                                               const FieldInterleaving& all = FieldInterleaving(1, 0))
{
    // Leaves as early as it can: a start that was already cut, a mesh without extent or a box
    // without material costs no rasterising. It doesn't record the cut itself; the caller does so
    // with SetLastCut once the whole move is done.
    LastCutTracker& tracker = stock.GetExtFieldStructures().Get(all).GetLastCutTracker();
    if (tracker.PositionWasAlreadyCut(1, 0.0f, false, s, 1e-4f))
        return;
    cadcam::qn3dBoundingBox<float> box = ComputeMeshBoundingBox(tool.mesh, s.orientation);
    if (!box.IsInitialized())
        return;
    // The box was computed for the rotated mesh at the origin, so the position is still to be
    // added to both corners.
    box.SetFromPoints(box.GetMin() + s.position, box.GetMax() + s.position);
    const qnvAlignedBox3 aligned(geom::TVector3<float>(box.GetMin().x, box.GetMin().y, box.GetMin().z),
                                 geom::TVector3<float>(box.GetMax().x, box.GetMax().y, box.GetMax().z));
    // The box is tested first, being the simpler question; the parts of the tool are looked at
    // only when the box holds material, because || stops at the first true side.
    if (stock.IsBoxEmpty(aligned, all) || !PartsMayTouchStock(tool, s, stock, all))
        return;
    // Clipping to the stock comes after the tests and keeps the segment to the nails that exist.
    // The tool stands far above the block, and without this the segment would cover that height
    // too.
    IntersectBoxInPlace(box, stock.GetFieldBox());
    qnvExtFieldRenderUpdateProxy proxies[3];
    qnvExtFieldRenderUpdateProxy::CreateForAllDirections(proxies, stock, false);
    qnvExtFieldWorkpiece::Scaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    qnvExtFieldSegment segment(x, y, z, box);
    MeshVolumeSubtraction::MoveInfo info;
    info.moveIndex = moveIndex;
    info.stampCode = 1;
    info.flag = 1;
    MeshVolumeSubtraction::RasterizeMeshToExtFieldSegment(tool.mesh, s, segment, all, info);
    qnvNailCallbackDoNothing nothing;
    // The snapping distance grows with the size of the field, whereas PlainHundredPositions passes
    // a fixed 1e-5.
    const float snap = stock.ScaleByFieldMagnitude(1e-5f);
    SubtractSegmentNailDir2(stock, segment.GetSegment(2), snap, all, proxies[2], true, nothing);
    SubtractSegmentNailDir1(stock, segment.GetSegment(1), snap, all, proxies[1], true, nothing);
    SubtractSegmentNailDir0(stock, segment.GetSegment(0), snap, all, proxies[0], true, nothing);
}

__attribute__((noinline)) void FloorMarkAndLabel(const markingfloor::ToolArrays& arrays, const Frame& s,
                                                 const Frame& e, markingfloor::Work& labels, qnvExtFieldWorkpiece& stock,
                                                 const FieldInterleaving& all = FieldInterleaving(1, 0))
{
    markingfloor::Move(arrays, s, e, labels,
                       [&](const qnvAlignedBox3& b) { return stock.qnvExtFieldWorkpiece::IsBoxEmpty(b, all); });
}

// The labels must come from FloorMarkAndLabel for the same move, stock and interleaving. The
// function reads them as they are and can't tell whether they belong to an earlier move.
__attribute__((noinline)) void FloorSweep(const markingfloor::ToolArrays& arrays, const sweepfloor::Topology& topology,
                                          const markingfloor::Work& labels, sweepfloor::Work& work,
                                          qnvExtFieldWorkpiece& stock, const Frame& s, const Frame& e,
                                          std::int32_t moveIndex, const FieldInterleaving& il = FieldInterleaving(1, 0))
{
    // Without an active face there is no region to sweep, and both the nails and the counters in
    // work stay as they are.
    if (labels.active == 0)
        return;
    // The sweeper is built anew for each move, while work is kept by the caller and carries its
    // totals across the moves.
    sweepfloor::Sweeper sweeper(arrays, topology, labels, work, stock, il, s, e, moveIndex, 1, true, 0.5f);
    sweeper.Run();
}

// Cuts the same moves into two equal blocks, one through the library and one through the floor,
// and compares the nails. Times of the floor count only if the hashes agree, since a floor that
// leaves other nails has done other work.
void SweepFloor(benchmark::State& state)
{
    qnvEngineDebug::SetDefaultSettingsFilePath(misc::qnstring(SettingsPath()));
    const auto moves = Moves();
    const misc::qnAutoPointer<qnvMeshToolElementMesh> record = BallEndRecord();
    if (record->mesh.n_faces() == 0)
    {
        state.SkipWithError("no tool mesh");
        return;
    }
    const markingfloor::ToolArrays arrays = markingfloor::CopyOut(record->mesh);
    // Topology and arrays are copied from the same mesh and used together by the sweeper, so their
    // face numbers have to belong to one another.
    const sweepfloor::Topology topology = sweepfloor::CopyTopology(record->mesh);
    double librarySeconds = 0.0, markSeconds = 0.0, sweepSeconds = 0.0, fullSeconds = 0.0;
    double libraryDecompose = 0.0, librarySubtract = 0.0;
    std::uint64_t libraryHash = 0, floorHash = 0, untouchedHash = 0;
    std::int64_t triangles = 0, nailsWritten = 0;
    std::unique_ptr<qnvExtFieldWorkpiece> libraryStock;
    for (auto _ : state)
    {
        // The hash of an uncut block. Two roads that both cut nothing would also agree, and "stock
        // changed" below shows that this is not the case.
        untouchedHash = NailHash(*PocketBlock());
        {
            auto stock = PocketBlock();
            MillingMapKey key;
            key.id = ToolElementUniqueId::FromElementId(1);
            MillingMapEntry& entry = stock->GetExtFieldStructures().Get(FieldInterleaving(1, 0)).GetMillingMap()[key];
            // The library gets copies of its own, so nothing it does to its meshes reaches the
            // record from which the floor works. The entry has to be filled before the first move
            // is simulated.
            entry.mesh = misc::qnAutoPointer<qnvMeshToolElementMesh>(new qnvMeshToolElementMesh(*record));
            entry.sweepMesh = misc::qnAutoPointer<qnvMeshToolElementMesh>(new qnvMeshToolElementMesh(*record));
            ClearProfileTable();
            librarySeconds = LibraryMeshRoad(*stock, moves);
            // Read right after the library's moves; the floor's full volume and later runs could
            // otherwise add to the table or clear it.
            libraryDecompose = GetProfileEntry("3xMT Decompose").Seconds;
            librarySubtract = GetProfileEntry("3xMT subtract").Seconds;
            libraryHash = NailHash(*stock);
            // Kept beyond this block so that ReportDifferingNails can set it beside the floor's
            // stock if the hashes differ.
            libraryStock = std::move(stock);
        }
        auto stock = PocketBlock();
        markingfloor::Work labels(arrays);
        // Bound to this stock and interleaving, and therefore made again with each new block.
        sweepfloor::Work work(*stock, arrays, FieldInterleaving(1, 0));
        LastCutTracker& tracker = stock->GetExtFieldStructures().Get(FieldInterleaving(1, 0)).GetLastCutTracker();
        using Clock = std::chrono::steady_clock;
        markSeconds = sweepSeconds = fullSeconds = 0.0;
        for (std::size_t m = 0; m < moves.size(); ++m)
        {
            const Frame s = At(moves[m].start), e = At(moves[m].end);
            const auto t0 = Clock::now();
            // The order matters: the full volume is taken out first, then the marking asks the
            // stock which boxes are empty, then the sweep uses the regions. FloorDivisionMove and
            // FloorWholeMove keep the same order.
            FloorFullVolume(*stock, *record, s, std::int32_t(m));
            const auto t1 = Clock::now();
            FloorMarkAndLabel(arrays, s, e, labels, *stock);
            const auto t2 = Clock::now();
            FloorSweep(arrays, topology, labels, work, *stock, s, e, std::int32_t(m));
            const auto t3 = Clock::now();
            // FloorFullVolume of the next move asks the tracker whether its start was already cut.
            // Without this record each move would be treated as a new plunge and rasterise the
            // full tool.
            tracker.SetLastCut(1, 0.0f, e);
            fullSeconds += std::chrono::duration<double>(t1 - t0).count();
            markSeconds += std::chrono::duration<double>(t2 - t1).count();
            sweepSeconds += std::chrono::duration<double>(t3 - t2).count();
        }
        floorHash = NailHash(*stock);
        if (floorHash != libraryHash)
            ReportDifferingNails(*libraryStock, *stock);
        triangles = work.triangles;
        nailsWritten = work.nailsWritten;
        state.SetIterationTime(fullSeconds + markSeconds + sweepSeconds);
    }
    // The analytic pocket uses an engine and a stock of its own, so it has no effect on the hashes
    // already taken.
    const Run analytic = AnalyticPocket<3>();
    const double n = double(moves.size());
    const double floorSeconds = fullSeconds + markSeconds + sweepSeconds;
    state.counters["floor us/move"] = 1e6 * floorSeconds / n;
    state.counters["marking + labelling us/move"] = 1e6 * markSeconds / n;
    state.counters["sweep us/move"] = 1e6 * sweepSeconds / n;
    state.counters["full volume us/move"] = 1e6 * fullSeconds / n;
    state.counters["library road us/move"] = 1e6 * librarySeconds / n;
    state.counters["analytic us/move"] = 1e6 * analytic.seconds / n;
    state.counters["floor / analytic"] = floorSeconds / analytic.seconds;
    state.counters["library / floor"] = librarySeconds / floorSeconds;
    state.counters["triangles/move"] = double(triangles) / n;
    state.counters["nails written/move"] = double(nailsWritten) / n;
    state.counters["hashes equal"] = libraryHash == floorHash ? 1.0 : 0.0;
    state.counters["stock changed"] = libraryHash != untouchedHash ? 1.0 : 0.0;
    std::printf("\nSweep floor, three-direction stock: library hash %016llx, floor hash %016llx, untouched %016llx\n",
                static_cast<unsigned long long>(libraryHash), static_cast<unsigned long long>(floorHash),
                static_cast<unsigned long long>(untouchedHash));
    Table().values["three-direction sweep floor: floor / analytic"] = floorSeconds / analytic.seconds;
    Table().values["three-direction sweep floor: marking + labelling / analytic"] = markSeconds / analytic.seconds;
    Table().values["three-direction sweep floor: sweep / analytic"] = sweepSeconds / analytic.seconds;
    Table().values["three-direction sweep floor: library road / floor"] = librarySeconds / floorSeconds;
    // The library's seconds come from the profile table and the floor's from the clock around its
    // calls: 0.6 s against 0.2 s gives 3.
    Table().values["three-direction sweep floor: library decompose / floor marking + labelling"] =
        libraryDecompose / markSeconds;
    Table().values["three-direction sweep floor: library sweep / floor sweep"] = librarySubtract / sweepSeconds;
    Table().values["three-direction sweep floor: nails equal"] = libraryHash == floorHash ? 1.0 : 0.0;
}
BENCHMARK(SweepFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The work of each of 4 divisions of the three-direction pocket, the
// divisions run one after another on one thread (the three-axis road has no
// barrier off the turning and five-axis paths), beside the one-division
// road, and the same for the floor of the move (bench/MeshToolSweepFloor.h):
// under callgrind the slowest division's instructions bound what 4 threads
// can gain. All four stocks' nails must agree.
void RunDivisionMove(qnvExtFieldWorkpiece& stock, const Frame& s, const Frame& e, std::int32_t m,
                     const FieldInterleaving& il)
{
    const qnvGeneralLinearToolTrace trace(s, e);
    qnvMeshToolSimulation::Parameters p;
    p.piece.trace = &trace;
    p.elementId = 1;
    // The interleaving picks the division to cut and must also be the one whose tracker is updated
    // at the end. Each division keeps its own last cut.
    p.interleaving = il;
    p.stock = &stock;
    p.stamp.moveIndex = m;
    p.toolTolerance = 1e-4f;
    qnvMeshToolSimulation::SimulateMove(p);
    stock.GetExtFieldStructures().Get(il).GetLastCutTracker().SetLastCut(1, 0.0f, trace.GetEndFrame());
}

template <int Division>
__attribute__((noinline)) void DivisionMove(qnvExtFieldWorkpiece& stock, const Frame& s, const Frame& e, std::int32_t m)
{
    // Division is a template parameter so that each of the four has a function of its own and an
    // instruction count can list them separately.
    RunDivisionMove(stock, s, e, m, FieldInterleaving(4, Division));
}

__attribute__((noinline)) void WholeMove(qnvExtFieldWorkpiece& stock, const Frame& s, const Frame& e, std::int32_t m)
{
    RunDivisionMove(stock, s, e, m, FieldInterleaving(1, 0));
}

// The floor of one division's move: its own marking, labels and rows.
struct FloorDivisionState
{
    // Each division has its own labels and sweep work, so the result of one is not overwritten by
    // the next before it is used.
    markingfloor::Work labels;
    sweepfloor::Work work;
    // The interleaving given here must equal the one the move functions use later, and the stock
    // must outlive this object, which is made for it.
    FloorDivisionState(const markingfloor::ToolArrays& a, qnvExtFieldWorkpiece& stock, const FieldInterleaving& il)
        : labels(a), work(stock, a, il)
    {
    }
};

template <int Division>
__attribute__((noinline)) void FloorDivisionMove(const markingfloor::ToolArrays& arrays,
                                                 const sweepfloor::Topology& topology, FloorDivisionState& d,
                                                 qnvExtFieldWorkpiece& stock, const qnvMeshToolElementMesh& tool,
                                                 const Frame& s, const Frame& e, std::int32_t m)
{
    // Must match the state passed as d: FourDivisionsOneAfterAnother builds floors[l] for
    // FieldInterleaving(4, l) and hands floors[0] to division 0, and so on.
    const FieldInterleaving il(4, Division);
    FloorFullVolume(stock, tool, s, m, il);
    FloorMarkAndLabel(arrays, s, e, d.labels, stock, il);
    FloorSweep(arrays, topology, d.labels, d.work, stock, s, e, m, il);
    stock.GetExtFieldStructures().Get(il).GetLastCutTracker().SetLastCut(1, 0.0f, e);
}

__attribute__((noinline)) void FloorWholeMove(const markingfloor::ToolArrays& arrays, const sweepfloor::Topology& topology,
                                              FloorDivisionState& d, qnvExtFieldWorkpiece& stock,
                                              const qnvMeshToolElementMesh& tool, const Frame& s, const Frame& e,
                                              std::int32_t m)
{
    const FieldInterleaving il(1, 0);
    FloorFullVolume(stock, tool, s, m, il);
    FloorMarkAndLabel(arrays, s, e, d.labels, stock, il);
    FloorSweep(arrays, topology, d.labels, d.work, stock, s, e, m, il);
    stock.GetExtFieldStructures().Get(il).GetLastCutTracker().SetLastCut(1, 0.0f, e);
}

void FourDivisionsOneAfterAnother(benchmark::State& state)
{
    qnvEngineDebug::SetDefaultSettingsFilePath(misc::qnstring(SettingsPath()));
    const auto moves = Moves();
    const misc::qnAutoPointer<qnvMeshToolElementMesh> record = BallEndRecord();
    const markingfloor::ToolArrays arrays = markingfloor::CopyOut(record->mesh);
    const sweepfloor::Topology topology = sweepfloor::CopyTopology(record->mesh);
    std::uint64_t whole = 0, divided = 0, floorDivided = 0;
    // Slots 0 to 3 sum up the four divisions and slot 4 the undivided road; the search for the
    // slowest covers the first four alone.
    double seconds[5] = {0, 0, 0, 0, 0};
    for (auto _ : state)
    {
        auto one = PocketBlock(), four = PocketBlock(), floorFour = PocketBlock(), floorOne = PocketBlock();
        FloorDivisionState floorWhole(arrays, *floorOne, FieldInterleaving(1, 0));
        // The stock is divided before its milling maps for the four divisions are filled and
        // before the floor's states are made for it.
        four->SetInterleaving(4, true);
        floorFour->SetInterleaving(4, true);
        // Held by pointer, so a growing vector moves pointers and not the work areas themselves.
        std::vector<std::unique_ptr<FloorDivisionState>> floors;
        for (int l = 0; l < 4; ++l)
            floors.push_back(std::make_unique<FloorDivisionState>(arrays, *floorFour, FieldInterleaving(4, l)));
        MillingMapKey key;
        key.id = ToolElementUniqueId::FromElementId(1);
        const auto prepare = [&](qnvExtFieldWorkpiece& stock, const FieldInterleaving& il)
        {
            MillingMapEntry& entry = stock.GetExtFieldStructures().Get(il).GetMillingMap()[key];
            entry.mesh = misc::qnAutoPointer<qnvMeshToolElementMesh>(new qnvMeshToolElementMesh(*record));
            entry.sweepMesh = misc::qnAutoPointer<qnvMeshToolElementMesh>(new qnvMeshToolElementMesh(*record));
        };
        prepare(*one, FieldInterleaving(1, 0));
        for (int l = 0; l < 4; ++l)
            prepare(*four, FieldInterleaving(4, l));
        using Clock = std::chrono::steady_clock;
        for (std::size_t m = 0; m < moves.size(); ++m)
        {
            const Frame s = At(moves[m].start), e = At(moves[m].end);
            const std::int32_t index = std::int32_t(m);
            auto t = Clock::now();
            // Adds the time since the last lap to slot k and starts the next span, so each lap has
            // to stand directly after the call it measures. The floor's moves follow the last lap
            // and aren't timed here.
            const auto lap = [&](int k)
            {
                const auto now = Clock::now();
                seconds[k] += std::chrono::duration<double>(now - t).count();
                t = now;
            };
            WholeMove(*one, s, e, index);
            lap(4);
            DivisionMove<0>(*four, s, e, index);
            lap(0);
            DivisionMove<1>(*four, s, e, index);
            lap(1);
            DivisionMove<2>(*four, s, e, index);
            lap(2);
            DivisionMove<3>(*four, s, e, index);
            lap(3);
            FloorDivisionMove<0>(arrays, topology, *floors[0], *floorFour, *record, s, e, index);
            FloorDivisionMove<1>(arrays, topology, *floors[1], *floorFour, *record, s, e, index);
            FloorDivisionMove<2>(arrays, topology, *floors[2], *floorFour, *record, s, e, index);
            FloorDivisionMove<3>(arrays, topology, *floors[3], *floorFour, *record, s, e, index);
            FloorWholeMove(arrays, topology, floorWhole, *floorOne, *record, s, e, index);
        }
        whole = NailHash(*one);
        divided = NailHash(*four);
        floorDivided = NailHash(*floorFour);
        // Folds the check of the undivided floor into one value: if the two floor stocks disagree
        // the hash is set to 0, which makes the equality below fail and shows as zeros in the
        // printed line.
        floorDivided = NailHash(*floorOne) == floorDivided ? floorDivided : 0;
    }
    const double slowest = *std::max_element(seconds, seconds + 4);
    state.counters["one division us/move"] = 1e6 * seconds[4] / double(moves.size());
    state.counters["slowest of 4 us/move"] = 1e6 * slowest / double(moves.size());
    // Threads can't finish before the largest share of the work: with 4 s undivided and 1.25 s for
    // the slowest division the bound is 3.2, however fast the other three are.
    state.counters["speed-up bound"] = seconds[4] / slowest;
    state.counters["hashes equal"] = whole == divided && divided == floorDivided ? 1.0 : 0.0;
    std::printf("\nOne division %016llx, four divisions %016llx, their floor %016llx\n",
                static_cast<unsigned long long>(whole), static_cast<unsigned long long>(divided),
                static_cast<unsigned long long>(floorDivided));
}
// Without manual time the benchmark's own figure covers all four stocks and the floor together;
// the useful results are the counters.
BENCHMARK(FourDivisionsOneAfterAnother)->Iterations(1);

// The bull-nose mill (radius 5, corner 1.5) of 200 segments by 48 arc steps:
// 20,000 triangles, swept along the pocket's first moves on the
// three-direction stock of the pocket.
void BullNoseOnThreeDirectionStock(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const char* n = std::getenv("MESH_TOOL_BULL_MOVES");
    std::vector<pocketjob::Move> moves = pocketjob::ZigZag(pocketjob::kTop - pocketjob::kDepth);
    // Without the variable 100 moves are cut; text that isn't a number gives one move, and the
    // pocket's own length is the upper limit.
    moves.resize(std::min(moves.size(), std::size_t(n != nullptr ? std::max(1, std::atoi(n)) : 100)));
    const meshtoolstep::Triangles bull = meshtoolstep::TorusEnd(pocketjob::kRadius, 1.5f, 30.0f, 200, 48);
    state.counters["tool faces"] = double(bull.faces.size());
    double seconds = 0.0;
    std::int64_t changed = 0;
    for (auto _ : state)
    {
        auto stock = meshtoolstep::MakeBlockStock(Point(0, 0, 0), Point(pocketjob::kSide, pocketjob::kSide, pocketjob::kTop),
                                                  pocketjob::kSpacing);
        // One thread works on the stock as it was made, with the interleaving (1, 0).
        if (threads > 1)
            stock->SetInterleaving(std::uint64_t(threads), true);
        MillingMapKey key;
        key.id = ToolElementUniqueId::FromElementId(1);
        // One milling map entry is filled per division, each with meshes made for it, so no two
        // threads start from the same mesh object. It is done before the parallel region, while a
        // single thread touches the stock.
        for (int k = 0; k < threads; ++k)
        {
            MillingMapEntry& entry = stock->GetExtFieldStructures().Get(FieldInterleaving(threads, k)).GetMillingMap()[key];
            entry.mesh = meshtoolstep::MakeToolMesh(bull, true, 0.01f);
            entry.sweepMesh = meshtoolstep::MakeToolMesh(bull, true, 0.01f);
        }
        ClearProfileTable();
        std::exception_ptr error;
        const auto t0 = std::chrono::steady_clock::now();
#pragma omp parallel num_threads(threads)
        {
            // An exception must not leave an OpenMP parallel region; it would end the program. It
            // is caught in its own thread and reported after the region.
            try
            {
                // Thread k takes division k, for which an entry was prepared above. All threads
                // run through all moves in order, each on its own division, and none waits for the
                // others between moves.
                const FieldInterleaving il(threads, omp_get_thread_num());
                for (std::size_t m = 0; m < moves.size(); ++m)
                {
                    const qnvGeneralLinearToolTrace trace(At(moves[m].start), At(moves[m].end));
                    qnvMeshToolSimulation::Parameters p;
                    p.piece.trace = &trace;
                    p.elementId = 1;
                    p.interleaving = il;
                    p.stock = stock.get();
                    p.stamp.moveIndex = std::int32_t(m);
                    p.toolTolerance = 1e-4f;
                    qnvMeshToolSimulation::SimulateMove(p);
                }
            }
            catch (...)
            {
#pragma omp critical(bullNoseBench)
                // If several threads fail, the last one to get here is kept. That is enough, as
                // afterwards only the question whether there was an error is asked.
                error = std::current_exception();
            }
        }
        // The region ends with an implied barrier, so this is the time of the slowest thread.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (error)
        {
            state.SkipWithError("the simulation threw");
            return;
        }
        state.SetIterationTime(seconds);
        // Set back in each iteration, because the stock is new each time and the count belongs to
        // one run.
        changed = 0;
        for (const float top : Tops(*stock))
            changed += top < pocketjob::kTop;
    }
    state.counters["moves/s"] = double(moves.size()) / seconds;
    state.counters["nails changed/s"] = double(changed) / seconds;
    // The table was cleared just before the timed region, so these seconds belong to the last run
    // alone.
    state.counters["decompose share"] = GetProfileEntry("3xMT Decompose").Seconds / seconds;
    state.counters["sweep share"] = GetProfileEntry("3xMT subtract").Seconds / seconds;
    const std::string t = std::to_string(threads);
    // Stored per move, so runs with different MESH_TOOL_BULL_MOVES can be compared: 5 s for 100
    // moves gives 0.05.
    Table().values["bull-nose three-direction s per move " + t] = seconds / double(moves.size());
}
BENCHMARK(BullNoseOnThreeDirectionStock)
    ->Arg(1)
    ->Arg(4)
    ->ArgNames({"threads"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
