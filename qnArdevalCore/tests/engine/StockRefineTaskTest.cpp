// The sub-volume task on an engine's re-simulator: what it stores, that a
// higher factor is never replaced, the export files, a failure inside the
// set-up's critical section leaving it for the other tasks, and the refined
// stock's own render manager triangulating the core.
#include "EngineTestSupport.h"
#include "engine/RefineSceneSupport.h"
#include "simulation/ScopedValue.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefinePrimitives.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnRendererPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace stock_refine_task_test
{
using namespace Ardeval;
using Container = StockRefineResimulator::PrimitivesContainer;

namespace
{
// With these values a sub-volume is 16 * 0.5 = 8 units wide, so a stock edge of 20 units reaches
// into a third one. That is why the tests can use the indices 0, 1 and 2, with 1 having neighbours
// on both sides.
constexpr float kSize = 20.0f;
constexpr float kSpacing = 0.5f;
constexpr std::int32_t kEdge = 16;

// An engine's re-simulator handed a scene as a pass would hand it: the
// stock, its render layout, the snapshot and the move map.
struct TaskScene
{
    // The initialisers run in the order in which the members are declared, not the order written
    // here. The layout reads *stock, so the stock has to stay declared ahead of it.
    TaskScene()
        : engine(std::make_unique<qnvEngine>()), stock(refinetest::MakeStock(kSize, kSpacing)),
          layout(refinetest::MakeLayout(*stock, kEdge)), list(std::make_shared<qnvSimulationList>())
    {
        list->AppendTool(refinetest::BallTool(2.0));
        refinetest::AppendZigzag(*list, 2.0f, 18.0f, 6.0f, 16.0f, 1.5f, 12.0f);
        refinetest::CutPlainly(*stock, *list, refinetest::AllMoves(*list), 0.01f);
        // The map is built last because it takes its boxes from the moves already in the list.
        // Moves appended after this line would be in the list but not in the map.
        map = std::make_shared<qnvSubVolumeMoveMap>(layout, refinetest::SweptBallBoxes(*list, 2.0f), 0.0f);
        // The engine and the stock go in as raw pointers while the scene keeps ownership of both,
        // so the scene has to stay alive for as long as the re-simulator is used.
        Resimulator().SetTaskInputsForTesting(engine.get(), stock.get(), layout, list, map);
    }
    StockRefineResimulator& Resimulator() { return engine->GetStockRefine()->GetResimulator(); }
    RefineTask Task(std::int32_t factor, std::int32_t x = 1, std::int32_t y = 1, std::int32_t z = 1) const
    {
        RefineTask t;
        t.x = x;
        t.y = y;
        t.z = z;
        t.factor = factor;
        return t;
    }
    // Returns -1 for a cell without a result, which cannot be mistaken for the factors 2 and 4
    // that the tests store.
    std::int32_t StoredFactor(std::int32_t x = 1, std::int32_t y = 1, std::int32_t z = 1)
    {
        const auto& cell = Resimulator().GetRefinedResults()(x, y, z);
        return cell ? cell->factor : -1;
    }

    std::unique_ptr<qnvEngine> engine;
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    SubVolumeLayout layout;
    std::shared_ptr<qnvSimulationList> list;
    std::shared_ptr<qnvSubVolumeMoveMap> map;
};

class StockRefineTask : public enginetest::EngineTest
{
};

// Turns a thrown qnException into its message. Other exception types pass through, and a call that
// does not throw gives a marker text, so a comparison with an expected message fails in that case
// too.
std::wstring ErrorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage();
    }
    return L"<no exception>";
}
} // namespace

TEST_F(StockRefineTask, StoresTheCoreWithPrivateVertexData)
{
    TaskScene scene;
    RefineStatistics statistics;
    scene.Resimulator().RefineSubVolume(scene.Task(2), false, statistics);
    const auto& cell = scene.Resimulator().GetRefinedResults()(1, 1, 1);
    // The later lines dereference the cell, so an empty one has to end the test here.
    ASSERT_TRUE(cell);
    EXPECT_EQ(2, cell->factor);
    ASSERT_NE(0u, cell->triangleList.GetTriangleCount());
    EXPECT_EQ(cell->triangleList.GetTriangleCount(), statistics.triangleCount);
    EXPECT_GT(statistics.taskTime, 0.0f);
    EXPECT_GT(cell->coreElementCount, 0u);
    // Every corner lies in the sub-volume's nail range and points at a copy
    // the container holds (the refined stock is gone).
    const SubVolumeAxis& ax = scene.layout.Get(0);
    // The core of sub-volume 1 runs from nail 16 to nail 32, which is 8 units at a spacing of 0.5.
    // The margin of 1e-4 only absorbs float rounding. The loop below checks the x coordinate
    // alone.
    const float lo = ax.scaling.GetCoordinate(kEdge) - 1e-4f,
                hi = ax.scaling.GetCoordinate(2 * kEdge) + 1e-4f;
    // Collects addresses, not values. A corner that points at equal data stored somewhere else
    // would still be found out, and that matters because such data could disappear with the
    // refined stock.
    std::set<const qnvVertexData*> owned;
    for (const auto& v : cell->vertexData)
        for (const qnvVertexData& d : v)
            owned.insert(&d);
    std::set<std::int32_t> moves;
    for (const Brenvik::CubeTriangle& t : cell->triangleList.GetTriangles())
        for (const Brenvik::CubeTriangleVertex& c : t.vertices)
        {
            ASSERT_GE(c.position[0], lo);
            ASSERT_LE(c.position[0], hi);
            // Vertices the builder makes may carry no source.
            if (c.vertexData == nullptr)
                continue;
            ASSERT_TRUE(owned.count(c.vertexData) == 1);
            moves.insert(c.vertexData->GetMoveIndex());
        }
    // This has to come before the erasing below, which is expected to empty the set. More than one
    // distinct index shows that the corners do not all carry one and the same value.
    EXPECT_GT(moves.size(), 1u) << "the re-cut stamped the refined points";
    // Takes the moves the map lists for this sub-volume out of the set, and then -1. Whatever
    // remains is a move that reached the corners although the map does not assign it to the
    // sub-volume.
    for (const std::uint64_t m : scene.map->GetMoves(1, 1, 1))
        moves.erase(static_cast<std::int32_t>(m));
    moves.erase(-1);
    EXPECT_TRUE(moves.empty()) << "only the sub-volume's moves cut it";
}

// After a chunk update a refined stock is healed when the snapshot asks
// for it (heal set, noHeal clear), and only then.
TEST_F(StockRefineTask, TheChunkStepHealsTheRefinedStockOnlyWhenTheSnapshotAsks)
{
    // The global switch stays on for all four cases, so the differences between them come from the
    // snapshot's two flags and from the chunk state.
    refinetest::ScopedValue<bool> heal(qnvEngineDebug::GetInstance()->m_Heal.value, true);
    struct Case
    {
        bool heal, noHeal, chunksUpdated, healed;
    };
    // The second case is the one that heals, and the others each change what it needs. The first
    // has heal off, the third has noHeal overruling heal, and the fourth has no updated chunks.
    for (const Case c : {Case{false, false, true, false}, Case{true, false, true, true},
                         Case{true, true, true, false}, Case{true, false, false, false}})
    {
        TaskScene scene;
        scene.list->heal = c.heal;
        scene.list->noHeal = c.noHeal;
        scene.Resimulator().SetChunksUpdatedForTesting(c.chunksUpdated);
        // Starts at the opposite of the expected value, so an observer that never runs fails the
        // case. In the first case, for example, healed starts as true and has to be set to false.
        bool healed = !c.healed;
        scene.Resimulator().SetRefinedStockObserverForTesting(
            [&](const RefineTask&, qnvExtFieldWorkpiece& refined) { healed = refined.IsHealed(); });
        RefineStatistics statistics;
        scene.Resimulator().RefineSubVolume(scene.Task(2), false, statistics);
        // The observer refers to the local variable healed, so it is removed before that variable
        // goes out of scope.
        scene.Resimulator().SetRefinedStockObserverForTesting(nullptr);
        EXPECT_EQ(c.healed, healed) << "heal " << c.heal << ", noHeal " << c.noHeal << ", chunks "
                                    << c.chunksUpdated;
        // Healing is optional but the result is not: the sub-volume is stored in all four cases.
        EXPECT_TRUE(scene.Resimulator().GetRefinedResults()(1, 1, 1));
    }
}

// Runs both orders on a fresh scene each. With 4 first, the later 2 must not overwrite it; with 2
// first, the later 4 must replace it. Either way 4 remains.
TEST_F(StockRefineTask, AHigherFactorStaysWhateverTheOrder)
{
    for (const bool fourFirst : {true, false})
    {
        SCOPED_TRACE(fourFirst ? "4 then 2" : "2 then 4");
        TaskScene scene;
        RefineStatistics statistics;
        scene.Resimulator().RefineSubVolume(scene.Task(fourFirst ? 4 : 2), false, statistics);
        scene.Resimulator().RefineSubVolume(scene.Task(fourFirst ? 2 : 4), false, statistics);
        EXPECT_EQ(4, scene.StoredFactor());
    }
}

TEST_F(StockRefineTask, ExportRefinedWritesTwoFilesNamedByTheIndices)
{
    TaskScene scene;
    const std::filesystem::path old = std::filesystem::current_path();
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("refineExport" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The export files are looked for in this folder although the task is given no path, so the
    // working directory decides where they land.
    std::filesystem::current_path(folder);
    {
        refinetest::ScopedValue<bool> on(qnvEngineDebug::GetInstance()->m_ExportRefined.value, true);
        RefineStatistics statistics;
        scene.Resimulator().RefineSubVolume(scene.Task(2, 1, 0, 1), false, statistics);
    }
    // Going back comes before remove_all, because some platforms refuse to delete a folder that is
    // the current directory.
    std::filesystem::current_path(old);
    // The names are read into a set before the folder is removed and compared afterwards, so a
    // failed comparison leaves no files behind. The set also makes the directory's order
    // irrelevant and reveals an unexpected third file.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    std::filesystem::remove_all(folder);
    EXPECT_EQ((std::set<std::string>{"refineEnd_1_0_1.wp", "refineInit_1_0_1.wp"}), names);
}

TEST_F(StockRefineTask, AFailureInTheSetUpSectionLeavesItForTheOtherTasks)
{
    TaskScene scene;
    qnvParameters& parameters = *scene.engine->GetParameters();
    // Holds on to the visualiser so that it can be put back for the last part of the test.
    // Replacing it with an empty pointer is what makes the tasks fail.
    const misc::qnAutoPointer<qnvVertexDataVisualizer> visualizer = parameters.GetVertexDataVisualizer();
    parameters.SetVertexDataVisualizer(misc::qnAutoPointer<qnvVertexDataVisualizer>());
    // Every task fails inside the section; a section left locked would hang the rest.
    std::atomic<int> failed{0};
#pragma omp parallel for num_threads(4) schedule(dynamic, 1)
    // Eight tasks on four threads make threads return to the section after earlier failures. The
    // index k % 2 alternates between the sub-volumes (0, 1, 1) and (1, 1, 1).
    for (int k = 0; k < 8; ++k)
    {
        RefineStatistics statistics;
        // The exception has to be caught within the iteration, since OpenMP does not let one leave
        // the parallel region. Comparing the text makes sure that the task failed for the missing
        // visualiser and not for another reason.
        const std::wstring error = ErrorOf(
            [&] { scene.Resimulator().RefineSubVolume(scene.Task(2, k % 2, 1, 1), true, statistics); });
        if (error == L"Accessing QN_NULL pointer")
            ++failed;
    }
    EXPECT_EQ(8, failed.load());
    EXPECT_EQ(-1, scene.StoredFactor()) << "a failed task stores nothing";
    parameters.SetVertexDataVisualizer(visualizer);
    RefineStatistics statistics;
    // Uses the same re-simulator that has just failed eight times, so this shows that the failures
    // left it able to refine and store.
    scene.Resimulator().RefineSubVolume(scene.Task(2), false, statistics);
    EXPECT_EQ(2, scene.StoredFactor());
}

TEST_F(StockRefineTask, DebugRefineDrawsTheStoredSubVolume)
{
    TaskScene scene;
    // Debug groups outlive a single test, so leftovers are cleared before drawing and the test's
    // own groups are cleared at the end. Otherwise the exact counts of lines and texts below could
    // include foreign ones.
    RemoveDebugDrawGroups(L"NailData");
    refinetest::ScopedValue<bool> on(qnvEngineDebug::GetInstance()->m_DebugRefine.value, true);
    RefineStatistics statistics;
    // Without a render instance the sub-volume has no groups to draw into.
    scene.Resimulator().RefineSubVolume(scene.Task(2), false, statistics);
    EXPECT_EQ(2, scene.StoredFactor());

    // The render sub-volume's own debug group.
    scene.stock->GetRenderManager().SetSubVolumeSize(kEdge);
    const qnvExtFieldRenderManager::RenderInstance& instance = scene.stock->GetRenderManager().GetRenderSubVolumes();
    // Factor 4 lies above the stored 2, so the earlier result does not stand in the way of this
    // second run on the same sub-volume.
    scene.Resimulator().RefineSubVolume(scene.Task(4), false, statistics);
    const qnvDebugDrawGroup& group = GetDebugDrawGroup(L"NailData", instance.GetTriangleGroupId(1, 1, 1));
    const std::vector<DebugDrawLine> lines = group.GetLines();
    // A box has twelve edges, each drawn as one line. The single text is the sub-volume's index.
    ASSERT_EQ(12u, lines.size());
    for (const DebugDrawLine& line : lines)
        EXPECT_EQ(3.0f, line.width);
    EXPECT_EQ(1.0f, group.GetLineWidth()) << "the width is restored";
    const std::vector<DebugDrawText> texts = group.GetTexts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("(1, 1, 1)", texts[0].text);
    // The box spans render sub-volumes 1 and 2 less 0.1 %.
    const SubVolumeAxis& x = scene.layout.Get(0);
    // The start values lie near the ends of the float range, so the first line replaces both of
    // them.
    float lo = 3e38f, hi = -3e38f;
    for (const DebugDrawLine& line : lines)
    {
        lo = std::min({lo, line.first.x, line.second.x});
        hi = std::max({hi, line.first.x, line.second.x});
    }
    // Nails 16 to 48 lie 32 * 0.5 = 16 units apart. Half of 0.1 % of that is 0.008, so the box
    // starts 0.008 after from and ends 0.008 before to. The tolerance of 1e-4 is small enough to
    // tell this from a box that was not shrunk.
    const float from = x.scaling.GetCoordinate(x.edge), to = x.scaling.GetCoordinate(3 * x.edge);
    EXPECT_NEAR(from + 0.0005f * (to - from), lo, 1e-4f);
    EXPECT_NEAR(to - 0.0005f * (to - from), hi, 1e-4f);
    RemoveDebugDrawGroups(L"NailData");
}

TEST_F(StockRefineTask, TasksInParallelStoreWhatTheyStoreOneByOne)
{
    // Four sub-volumes along the cut, refined one by one and then by four
    // refinement threads that share the engine lock as one group.
    const std::int32_t cells[4][3] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {1, 2, 1}};
    TaskScene sequential;
    for (const auto& c : cells)
    {
        RefineStatistics statistics;
        sequential.Resimulator().RefineSubVolume(sequential.Task(2, c[0], c[1], c[2]), false, statistics);
    }
    TaskScene parallel;
    // The parallel loop runs between this call and StopAutoRefine, and the results are read after
    // both.
    enginetest::StartIdleWorker(*parallel.engine->GetStockRefine());
    std::atomic<int> failures{0};
#pragma omp parallel for num_threads(4) schedule(static, 1)
    for (int k = 0; k < 4; ++k)
    {
        // Belongs to the thread that runs the iteration and lasts until the iteration ends, so it
        // has to be created before the task is started. With four iterations and a static schedule
        // of 1, each of four threads gets one cell.
        const StockRefineResimulator::RefinementThreadMark mark;
        RefineStatistics statistics;
        try
        {
            parallel.Resimulator().RefineSubVolume(parallel.Task(2, cells[k][0], cells[k][1], cells[k][2]),
                                                   true, statistics);
        }
        catch (...)
        {
            // An exception that left the loop body would end the program, so it is counted here
            // and reported after the loop.
            ++failures;
        }
    }
    parallel.engine->GetStockRefine()->StopAutoRefine();
    EXPECT_EQ(0, failures.load());
    for (const auto& c : cells)
    {
        SCOPED_TRACE(std::to_string(c[0]) + std::to_string(c[1]) + std::to_string(c[2]));
        const auto& a = sequential.Resimulator().GetRefinedResults()(c[0], c[1], c[2]);
        const auto& b = parallel.Resimulator().GetRefinedResults()(c[0], c[1], c[2]);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->triangleList.GetTriangleCount(), b->triangleList.GetTriangleCount());
        for (std::size_t t = 0; t < a->triangleList.GetTriangleCount(); ++t)
        {
            // Compares the first corner of each triangle, index by index, so the order of the
            // triangles has to agree as well. memcmp asks for identical bits, with no tolerance
            // for rounding.
            const Brenvik::CubeTriangleVertex& p = a->triangleList[t].vertices[0];
            const Brenvik::CubeTriangleVertex& q = b->triangleList[t].vertices[0];
            ASSERT_EQ(0, std::memcmp(p.position, q.position, sizeof p.position)) << t;
            // The two containers hold their own copies of the vertex data, so the pointers
            // themselves differ. What has to agree is whether a corner has a source and which
            // stamp that source carries.
            ASSERT_EQ(p.vertexData == nullptr, q.vertexData == nullptr) << t;
            if (p.vertexData != nullptr)
            {
                ASSERT_EQ(p.vertexData->stamp, q.vertexData->stamp) << t;
            }
        }
    }
}

// The sub-volume (x, y, z) of the refined render grid.
using Cell = std::array<std::int32_t, 3>;

// Watches the refined stock's own render manager during a task: the
// sub-volume size it was given and every triangulation it was asked for.
// `fail` decides whether an attempt is made to fail.
struct TriangulationWatch
{
    // The observer captures this, and the destructor removes it again. A watch therefore has to be
    // declared after its scene, so that it is destroyed while the re-simulator still exists.
    explicit TriangulationWatch(TaskScene& scene) : resimulator(scene.Resimulator())
    {
        resimulator.SetRefinedStockObserverForTesting(
            [this](const RefineTask&, qnvExtFieldWorkpiece& refined)
            {
                qnvExtFieldRenderManager& manager = refined.GetRenderManager();
                size = manager.GetSubVolumeSize();
                manager.SetTriangulationProbe(
                    [this, &manager](std::int32_t index, int attempt)
                    {
                        Cell c;
                        manager.GetRenderInstance()->subVolumes.CoordinatesOf(std::size_t(index), c[0], c[1],
                                                                              c[2]);
                        // The probe runs inside the preparation's parallel loop.
                        const std::lock_guard<std::mutex> hold(attemptsLock);
                        // The lock covers the call of fail as well as the list, so a test's
                        // function may change its own variables without further locking.
                        attempts.push_back({c, attempt});
                        // An empty fail gives false, which leaves the triangulation undisturbed.
                        // The function has to be set before the task starts.
                        return fail && fail(c, attempt);
                    });
            });
    }
    ~TriangulationWatch() { resimulator.SetRefinedStockObserverForTesting(nullptr); }
    // Attempt 0 is the first try and higher numbers are retries, so a cell that was tried several
    // times is counted once.
    std::set<Cell> FirstAttempts() const
    {
        std::set<Cell> cells;
        for (const auto& a : attempts)
            if (a.second == 0)
                cells.insert(a.first);
        return cells;
    }

    StockRefineResimulator& resimulator;
    std::int32_t size = 0;
    std::mutex attemptsLock;
    std::vector<std::pair<Cell, int>> attempts;
    std::function<bool(const Cell&, int)> fail;
};

// The refined cells that hold the stored triangles' centroids.
std::set<Cell> CellsOfTriangles(const Container& c, const SubVolumeLayout& layout, const Cell& task)
{
    std::set<Cell> cells;
    for (const Brenvik::CubeTriangle& t : c.triangleList.GetTriangles())
    {
        Cell cell;
        for (int a = 0; a < 3; ++a)
        {
            const SubVolumeAxis& axis = layout.Get(a);
            // The centroid is used because a corner can lie exactly on the border between two
            // cells, where it would not tell which of them the triangle belongs to.
            const float mid = (t.vertices[0].position[a] + t.vertices[1].position[a] + t.vertices[2].position[a]) /
                              3.0f;
            // Refined sub-volume 1 starts at the task's coarse one; each is
            // 1 / factor of it wide.
            const float from = axis.scaling.GetCoordinate(task[std::size_t(a)] * axis.edge);
            const float width = float(axis.edge) * axis.scaling.spacing / float(c.factor);
            // At factor 2 a refined cell is 16 * 0.5 / 2 = 4 units wide. A centroid 5 units past
            // the start gives floor(1.25) = 1 and so cell 2. One 3 units before the start gives
            // floor(-0.75) = -1 and so cell 0 in the margin, where a plain cast would wrongly give
            // cell 1.
            cell[std::size_t(a)] = 1 + static_cast<std::int32_t>(std::floor((mid - from) / width));
        }
        cells.insert(cell);
    }
    return cells;
}

TEST_F(StockRefineTask, TheRefinedStocksRenderManagerTriangulatesOnlyTheCoresSubVolumesWithSurface)
{
    for (const std::int32_t factor : {2, 4})
    {
        SCOPED_TRACE(factor);
        TaskScene scene;
        TriangulationWatch watch(scene);
        RefineStatistics statistics;
        scene.Resimulator().RefineSubVolume(scene.Task(factor), false, statistics);
        // The edge stays at 16 nails whatever the factor, so a coarse sub-volume divides into
        // factor cells along each axis.
        EXPECT_EQ(kEdge, watch.size) << "the refined sub-volumes line up with the engine stock's";
        const std::set<Cell> triangulated = watch.FirstAttempts();
        // The walls of the zigzag make a few fail; they are tried again after a heal.
        for (const auto& a : watch.attempts)
            EXPECT_EQ(1u, triangulated.count(a.first)) << "a retry of a sub-volume tried before";
        // The core has the indices 1 to factor on each axis, which makes 8 cells for factor 2 and
        // 64 for factor 4. Index 0 and the indices above factor belong to the margin.
        for (const Cell& c : triangulated)
            for (const std::int32_t i : c)
            {
                EXPECT_GE(i, 1) << "the margin is never triangulated";
                EXPECT_LE(i, factor) << "nor what lies beyond the core";
            }
        if (factor == 4)
        {
            EXPECT_LT(triangulated.size(), 64u) << "sub-volumes without surface are left out";
        }
        const auto& cell = scene.Resimulator().GetRefinedResults()(1, 1, 1);
        ASSERT_TRUE(cell);
        ASSERT_NE(0u, cell->triangleList.GetTriangleCount());
        // The check in the other direction: leaving out cells must not lose surface, so a cell
        // that holds a stored triangle has to be among those triangulated.
        for (const Cell& c : CellsOfTriangles(*cell, scene.layout, Cell{1, 1, 1}))
            EXPECT_EQ(1u, triangulated.count(c)) << c[0] << c[1] << c[2] << " holds triangles, not triangulated";
    }
}

TEST_F(StockRefineTask, ARefinedSubVolumeWhoseTriangulationFailsIsHealedAndTriangulatedAgain)
{
    refinetest::ScopedValue<bool> heal(qnvEngineDebug::GetInstance()->m_Heal.value, true);
    // The triangle count of an undisturbed run, taken from a scene of its own, is the reference
    // for the run with the forced failure.
    std::size_t plain = 0;
    {
        TaskScene scene;
        RefineStatistics statistics;
        scene.Resimulator().RefineSubVolume(scene.Task(2), false, statistics);
        plain = scene.Resimulator().GetRefinedResults()(1, 1, 1)->triangleList.GetTriangleCount();
    }
    TaskScene scene;
    TriangulationWatch watch(scene);
    // The first sub-volume asked for fails until the long heal.
    std::optional<Cell> failing;
    // Which cell is asked for first can depend on the threads, so it is picked at run time. For
    // that cell attempts 0 and 1 fail and attempt 2 goes through, while the other cells are left
    // alone.
    watch.fail = [&](const Cell& c, int attempt)
    {
        if (!failing)
            failing = c;
        return c == *failing && attempt < 2;
    };
    RefineStatistics statistics;
    scene.Resimulator().RefineSubVolume(scene.Task(2), false, statistics);
    ASSERT_TRUE(failing);
    int last = -1;
    for (const auto& a : watch.attempts)
        if (a.first == *failing)
            last = std::max(last, a.second);
    EXPECT_EQ(2, last) << "tried again after the long heal";
    const auto& cell = scene.Resimulator().GetRefinedResults()(1, 1, 1);
    ASSERT_TRUE(cell);
    // An equal count shows that the retried cell's triangles are neither missing nor stored twice.
    EXPECT_EQ(plain, cell->triangleList.GetTriangleCount()) << "the healed sub-volume's triangles are kept";
}

// Collects the triangles' corner positions of every sub-volume handed over.
class CornerRecorder final : public qnPrimitivesHandler
{
public:
    // Files the corners under the sub-volume they came from, so that the test can separate core
    // and margin later. A multiset is needed because a corner shared by several triangles arrives
    // once for each of them.
    void HandlePrimitives(qnvCollectTriangle& ct) override
    {
        const Cell c = {ct.subVolumeIndex[0], ct.subVolumeIndex[1], ct.subVolumeIndex[2]};
        for (const Brenvik::CubeTriangle& t : ct.builder.GetTriangleList().GetTriangles())
            for (const Brenvik::CubeTriangleVertex& v : t.vertices)
                corners[c].insert({v.position[0], v.position[1], v.position[2]});
    }
    std::map<Cell, std::multiset<std::array<float, 3>>> corners;
};

TEST_F(StockRefineTask, TheStoredTrianglesAreWhatTheRefinedStocksRenderManagerGivesForTheCore)
{
    TaskScene scene;
    // The whole refined stock prepared by its render manager without
    // consuming anything, just before the task triangulates its core.
    CornerRecorder recorder;
    // Both triangulations work on the same refined stock, so the recorder's corners can be
    // compared exactly with what the task stores.
    scene.Resimulator().SetRefinedStockObserverForTesting(
        [&](const RefineTask&, qnvExtFieldWorkpiece& refined)
        {
            qnRendererSubvolumeSelector all(refined, nullptr, false, false, qnRendererSubvolumeSelector::Everything());
            refined.GetRenderManager().PrepareRender(recorder, all, CreateEdgeVertexDataFilter(refined), false);
        });
    RefineStatistics statistics;
    scene.Resimulator().RefineSubVolume(scene.Task(2), false, statistics);
    scene.Resimulator().SetRefinedStockObserverForTesting(nullptr);
    std::multiset<std::array<float, 3>> want;
    bool margin = false;
    for (const auto& entry : recorder.corners)
    {
        const Cell& c = entry.first;
        // At factor 2 the core consists of the cells whose three indices are all 1 or 2. One index
        // outside that range, as in (0, 1, 2), puts a cell in the margin.
        const bool core = std::all_of(c.begin(), c.end(), [](std::int32_t i) { return i >= 1 && i <= 2; });
        margin = margin || (!core && !entry.second.empty());
        if (core)
            want.insert(entry.second.begin(), entry.second.end());
    }
    // Without surface in the margin the comparison could not show that the task leaves it out.
    ASSERT_TRUE(margin) << "the margin holds surface the task must leave out";
    const auto& cell = scene.Resimulator().GetRefinedResults()(1, 1, 1);
    ASSERT_TRUE(cell);
    std::multiset<std::array<float, 3>> got;
    for (const Brenvik::CubeTriangle& t : cell->triangleList.GetTriangles())
        for (const Brenvik::CubeTriangleVertex& v : t.vertices)
            got.insert({v.position[0], v.position[1], v.position[2]});
    // Two empty sets would compare as equal, so there has to be something to compare.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(want.size(), got.size());
    // The order of the triangles does not matter here, but each position has to occur equally
    // often and with exactly the same float values.
    EXPECT_TRUE(want == got) << "the stored corners differ from the render manager's";
}

// Records the groups the hand-over gives the renderer.
class CountingTarget final : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t id) override { deleted.insert(id); }
    // Counts one triangle for every three indices and notes the group they were set for. Lines and
    // visibility are ignored, since the test asks about neither.
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvTriangleVertex*, std::size_t, bool,
                      const std::uint32_t*, std::size_t indices, const ArdevalUtil::qnvTriangleAttributes*) override
    {
        groups.insert(id);
        triangles += indices / 3;
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvLineVertex*, std::size_t, bool, const std::uint32_t*,
                  std::size_t) override
    {
    }
    std::set<std::int32_t> deleted, groups;
    std::size_t triangles = 0;
};

TEST_F(StockRefineTask, AnEnginesRefinementHandsItsRefinedSubVolumesToTheRenderRoad)
{
    // The engine's own pass with the library's steps over a three-direction box stock.
    qnvEngine engine;
    engine.ForceDataModel(3);
    // The second pair of points is inverted, with its first corner far above its second on every
    // axis, so it encloses nothing.
    engine.SetStockCube(refinetest::Point(0, 0, 0), refinetest::Point(20, 20, 10),
                        refinetest::Point(3e38f, 3e38f, 3e38f), refinetest::Point(-3e38f, -3e38f, -3e38f));
    // The engine keeps ownership of this stock, so the pointer must not be deleted here.
    qnvExtFieldWorkpiece* stock = engine.GetExtFieldWorkpiece();
    ASSERT_NE(nullptr, stock);
    StockRefinedBox box;
    // The low corner comes first and then the high one: the box reaches from (1, 1, 1) to (2, 2,
    // 2), close to the stock's corner at the origin.
    const float corners[6] = {1, 1, 1, 2, 2, 2};
    std::copy(corners, corners + 6, box.box);
    box.factor = 2;
    engine.GetStockRefine()->Refine({box});
    StockRefineResimulator& resimulator = engine.GetStockRefine()->GetResimulator();
    ASSERT_TRUE(resimulator.HasRefinedResults());
    std::int32_t stored = 0, at[3] = {-1, -1, -1};
    const auto& results = resimulator.GetRefinedResults();
    // Searches the whole grid instead of assuming an index, because the engine chose the layout
    // itself. Since one cell is expected to be stored, at ends up holding its coordinates, which
    // the group id below is derived from.
    for (std::size_t c = 0; c < results.elements.size(); ++c)
        if (results.elements[c])
        {
            ++stored;
            EXPECT_EQ(2, results.elements[c]->factor);
            results.CoordinatesOf(c, at[0], at[1], at[2]);
        }
    EXPECT_EQ(1, stored) << "the box lies in one sub-volume";
    CountingTarget target;
    qnRendererPrimitivesHandler handler(*stock, &target, RenderOptions::RenderOptions(), nullptr);
    // The stock has no visualiser outside Render: white edges need none.
    refinetest::ScopedValue<bool> white(qnvEngineDebug::GetInstance()->m_UseEdgesDbgColor.value, true);
    ASSERT_TRUE(resimulator.ApplyRefinedResults(*stock, handler));
    const qnvExtFieldRenderManager::RenderInstance& instance = *stock->GetRenderManager().GetRenderInstance();
    const std::int32_t group = instance.GetTriangleGroupId(at[0], at[1], at[2]);
    // Comparing whole sets also excludes triangles being set for a further group.
    EXPECT_EQ(std::set<std::int32_t>{group}, target.groups);
    EXPECT_EQ(1u, target.deleted.count(group)) << "the coarse group goes first";
    EXPECT_GT(target.triangles, 0u) << "the corner's faces, refined";
    EXPECT_EQ(2, instance.subVolumes(at[0], at[1], at[2]).refineFactor);
    // The hand-over uses the results up, so the same sub-volumes are not waiting to be handed over
    // a second time.
    EXPECT_FALSE(resimulator.HasRefinedResults());
}
} // namespace stock_refine_task_test
