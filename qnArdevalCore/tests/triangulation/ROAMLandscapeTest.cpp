// The adaptive surfaces as grids of patches: invalid sizes, the patch range
// of an update, thresholds and full rebuilds, workers on threads of their
// own, and the bottom re-done where the top found holes.
#include "ROAMTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace ROAMLandscapeTest
{
using namespace roamtest;
using namespace Ardeval;

// Narrows the wide message one character at a time, which keeps plain ASCII texts such as "Invalid
// field size" intact. A call that doesn't throw gives the text "no throw", so the comparison fails
// with a readable value; exceptions of other types pass through to the test framework.
std::string Thrown(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const qnvException& e)
    {
        return std::string(e.GetMessage().begin(), e.GetMessage().end());
    }
    return "no throw";
}

TEST(ROAMLandscape, InvalidSizesThrow)
{
    auto stock = BoxStock(40, 40, 1.0f, 2.0f);
    qnvROAMTerrain terrain(*stock);
    qnvROAMParameters p = terrain.GetParameters();
    p.fieldSize = 64;
    EXPECT_EQ("Invalid field size", Thrown([&] { CustomLandscape l(terrain, p, true); }));
    // Taken afresh from the terrain, so that the patch size is the one value changed and the field
    // size of the first case can't be what throws.
    p = terrain.GetParameters();
    p.patchVertices = 32;
    EXPECT_EQ("Invalid ROAM patch size", Thrown([&] { CustomLandscape l(terrain, p, true); }));
}

TEST(ROAMLandscape, PatchRangeOfAnUpdate)
{
    auto stock = BoxStock(97, 97, 1.0f, 2.0f);
    qnvROAMTerrain terrain(*stock);
    qnvROAMLandscape& top = terrain.GetTop();
    // x0 equals x1, so the rectangle has no width although it spans 35 rows; it neither starts a
    // job nor uses up the pending rebuild.
    top.UpdateRegion(5, 5, 5, 40);
    EXPECT_TRUE(top.IsFullRebuildPending()) << "an empty rectangle waits";
    EXPECT_TRUE(top.GetLastJob().empty());
    // This rectangle lies inside patch (0, 0), but the first update that isn't empty carries out
    // the pending rebuild: 96 cells per side in patches of 32 make 3 x 3 = 9 patches.
    top.UpdateRegion(10, 10, 20, 20);
    EXPECT_FALSE(top.IsFullRebuildPending());
    EXPECT_EQ(9u, top.GetLastJob().size()) << "the rebuild takes every patch";
    // The range is first column, first row, last column, last row of patches, both ends included.
    // Neighbouring patches share a vertex line, so x0 = 32 still belongs to patch 0 as its last
    // column, (32 - 1) / 32 = 0, while x0 = 33 begins at patch 1. The far end is x1 / 32, held to
    // the last patch: 96 / 32 = 3 becomes 2. Coordinates outside the field are cut back to it.
    const struct
    {
        int x0, y0, x1, y1;
        std::array<int, 4> range;
    } cases[] = {{32, 0, 40, 10, {0, 0, 1, 0}},  {33, 1, 40, 10, {1, 0, 1, 0}}, {0, 0, 96, 96, {0, 0, 2, 2}},
                 {40, 64, 95, 70, {1, 1, 2, 2}}, {64, 5, 96, 6, {1, 0, 2, 0}},  {-20, -5, 200, 300, {0, 0, 2, 2}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1);
        top.UpdateRegion(c.x0, c.y0, c.x1, c.y1);
        const auto& r = top.GetLastPatchRange();
        EXPECT_EQ(c.range, (std::array<int, 4>{r[0], r[1], r[2], r[3]}));
    }
    auto narrow = BoxStock(65, 65, 1.0f, 2.0f);
    qnvROAMTerrain two(*narrow);
    two.UpdateAll();
    // 64 / 32 would name a third patch column, but 64 cells make just two, with indices 0 and 1.
    two.GetTop().UpdateRegion(40, 0, 64, 10);
    EXPECT_EQ(1, two.GetTop().GetLastPatchRange()[2]) << "the last vertex column belongs to the last patch";
}

TEST(ROAMLandscape, OnlyANewThresholdRebuilds)
{
    auto stock = BoxStock(65, 33, 1.0f, 4.0f);
    RandomCuts(*stock, 2, 3, false);
    qnvROAMTerrain terrain(*stock);
    qnvROAMLandscape& top = terrain.GetTop();
    terrain.UpdateAll();
    EXPECT_FALSE(top.IsFullRebuildPending());
    // Setting the value already in force must not raise the flag, or each repeated setting would
    // cost a full rebuild.
    top.SetVarianceThreshold(top.GetVarianceThreshold());
    EXPECT_FALSE(top.IsFullRebuildPending());
    const std::size_t arenas = top.GetPool().GetArenaCount();
    ASSERT_GT(arenas, 0u);
    // Far above the stock's height of 4, so no height difference in the field can call for a fine
    // split.
    top.SetVarianceThreshold(50.0f);
    EXPECT_TRUE(top.IsFullRebuildPending());
    // The rectangle touches patch 0 alone; that the job below holds both patches shows that the
    // pending rebuild overrides the range.
    top.UpdateRegion(1, 1, 2, 2);
    EXPECT_FALSE(top.IsFullRebuildPending());
    EXPECT_EQ(2u, top.GetLastJob().size()) << "every patch";
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(1, top.GetChangedMarkers()[k]);
        // 90 indices are 30 triangles, against 2048 for a patch of 32 x 32 cells at full
        // resolution.
        EXPECT_LE(top.GetPatch(k).GetIndexCount(), 90u) << "coarse again";
    }
}

// Records which worker handled which entry on which thread.
struct RecordingWorker final : Roam::qnvROAMThread
{
    using Roam::qnvROAMThread::qnvROAMThread;
    // Static because RunWorkers creates the workers itself and the test has no instance to ask.
    // The records therefore outlive a run and must be cleared before the next one is counted.
    static std::mutex mutex;
    static std::vector<std::pair<int, int>> handled;
    static std::set<std::thread::id> threads;
    void Run() override
    {
        ForEachOwnEntry(
            [this](std::int32_t entry)
            {
                // Both workers append to the same containers, so the lock has to cover the two
                // insertions.
                std::lock_guard<std::mutex> lock(mutex);
                handled.push_back({GetIndex(), entry});
                threads.insert(std::this_thread::get_id());
            });
    }
};
std::mutex RecordingWorker::mutex;
std::vector<std::pair<int, int>> RecordingWorker::handled;
std::set<std::thread::id> RecordingWorker::threads;

TEST(ROAMLandscape, TwoWorkersTakeEveryOtherEntryOnThreadsOfTheirOwn)
{
    qnvROAMThreadJob job;
    job.threadCount = 2;
    job.patches = {10, 11, 12, 13, 14};
    Roam::RunWorkers<RecordingWorker>(job);
    // Compared as a set because the threads may interleave in any order. The containers are read
    // without the lock, which relies on RunWorkers returning after its threads have finished.
    std::set<std::pair<int, int>> got(RecordingWorker::handled.begin(), RecordingWorker::handled.end());
    // The split goes by position in the job, not by patch number: worker 0 takes positions 0, 2
    // and 4, worker 1 takes positions 1 and 3.
    EXPECT_EQ((std::set<std::pair<int, int>>{{0, 10}, {0, 12}, {0, 14}, {1, 11}, {1, 13}}), got);
    // The set above would hide an entry handled twice; the plain count wouldn't.
    EXPECT_EQ(5u, RecordingWorker::handled.size());
    EXPECT_EQ(2u, RecordingWorker::threads.size());
    EXPECT_EQ(0u, RecordingWorker::threads.count(std::this_thread::get_id()));

    // The real phases on two threads give the single thread's triangles.
    auto stock = BoxStock(97, 65, 1.0f, 4.0f);
    RandomCuts(*stock, 17, 8, false);
    qnvROAMTerrain terrain(*stock);
    terrain.UpdateAll();
    qnvROAMLandscape& top = terrain.GetTop();
    // Kept before the phases run again, as they overwrite the landscape's own output.
    const auto single = Collected(top);
    qnvROAMThreadJob all;
    all.landscape = &top;
    all.threadCount = 2;
    for (int k = 0; k < top.GetPatchCount(); ++k)
        all.patches.push_back(k);
    // Variances come first, since the choice of triangles depends on them; the two phases are
    // separate runs so that no patch is built while another's variances are still being computed.
    Roam::RunWorkers<Roam::qnvROAMThreadVariance>(all);
    Roam::RunWorkers<Roam::qnvROAMThreadBuildPrimitive>(all);
    EXPECT_EQ(single, Collected(top));

    RecordingWorker::handled.clear();
    RecordingWorker::threads.clear();
    job.threadCount = 1;
    Roam::RunWorkers<RecordingWorker>(job);
    EXPECT_EQ(5u, RecordingWorker::handled.size());
    EXPECT_EQ(1u, RecordingWorker::threads.count(std::this_thread::get_id())) << "one worker runs on the caller";
}

TEST(ROAMLandscape, EmptiedPatchIsReDoneOnTheBottom)
{
    auto stock = BoxStock(97, 33, 1.0f, 4.0f);
    qnvROAMTerrain terrain(*stock);
    terrain.UpdateAll();
    EXPECT_EQ(0, terrain.GetTop().GetHoleMarkers()[1]);
    // Patch 1 emptied (its shared vertex columns keep material).
    for (int j = 0; j < 33; ++j)
        for (int i = 33; i < 64; ++i)
            stock->GetNail(i, j).height = 0.0f;
    // Columns 33 to 63 are the inner ones of patch 1, so the range is that patch alone and its
    // neighbours' markers stay as they were.
    terrain.GetTop().UpdateRegion(33, 0, 63, 32);
    EXPECT_EQ(1, terrain.GetTop().GetHoleMarkers()[1]);
    EXPECT_EQ(0, terrain.GetTop().GetHoleMarkers()[0]);
    // The rectangle spans all three patches, yet the bottom is flat at height 0 and changes just
    // where the top has holes. UpdateAll has already used up the bottom's full rebuild, which
    // would otherwise put every patch into the job.
    terrain.GetBottom().UpdateRegion(0, 0, 96, 32);
    EXPECT_EQ(std::vector<std::int32_t>({1}), terrain.GetBottom().GetLastJob()) << "only the patch with a hole";
    const MeshReport r = Check(*stock, TrianglesOf(*terrain.BuildMesh(-1, -1)));
    // Edges at the rim of the emptied area may be open; this counts the open ones that no empty
    // nail accounts for.
    EXPECT_EQ(0u, r.strayOpenEdges);
    EXPECT_EQ(0u, r.strayVertices);
    EXPECT_NEAR(r.fieldVolume, r.prismVolume, 1e-3);
}
} // namespace ROAMLandscapeTest
