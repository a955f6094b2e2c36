// The render manager of the three-direction stock: the sub-volume size, the
// render instance and its records, the invalidations (also from eight
// threads at once), the last move, the group ids and their queued commands,
// the refined triangles, and the changed records after real cuts against a
// comparison of the nails before and after.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourStocks.h"

#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace ext_field_render_manager_test
{
using namespace Ardeval;
using nailneighbourtest::BoxStock;
using nailneighbourtest::Point;
using Manager = qnvExtFieldRenderManager;
using Instance = qnvExtFieldRenderManager::RenderInstance;

// Runs the call and gives back the text of the misc::qnException it throws, so one EXPECT_EQ
// checks both that it threw and what it said. The result "no throw" matches no expected message.
// An exception of another type is not caught here and fails the test by itself.
std::string MessageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        // The text is copied once, so begin() and end() below belong to the same string.
        const std::wstring text = e.GetMessage().c_str();
        // Each wide character is narrowed to one char, which keeps ASCII messages intact; text
        // beyond ASCII could not be compared this way.
        return std::string(text.begin(), text.end());
    }
    return "no throw";
}

// Between 65 and 96 nails along each axis at 0.25: three sub-volumes of 32.
std::unique_ptr<qnvExtFieldWorkpiece> Box64()
{
    // 17 / 0.25 gives 68 steps per axis. Two sub-volumes of 32 cover nails 0 to 63, and the rest
    // fall into a third, partly filled one. Tests that expect a 3 x 3 x 3 grid or use nail 32 as
    // the first of layer 1 depend on these numbers.
    return BoxStock(Point(0, 0, 0), Point(17.0f, 17.0f, 17.0f), 0.25f);
}

// A refused or unchanged size must leave the instance alone, while an accepted new size drops the
// instance and the refined triangles, since both are laid out per sub-volume. The debug setting
// and the load path are checked after that.
TEST(ExtFieldRenderManager, SubVolumeSize)
{
    const auto stock = Box64();
    Manager& manager = stock->GetRenderManager();
    EXPECT_EQ(32, manager.GetSubVolumeSize());
    manager.CreateInstance();
    const Instance* instance = manager.GetRenderInstance();
    ASSERT_NE(nullptr, instance);
    ASSERT_NE(nullptr, manager.GetRefinedTriangleGrid());
    manager.SetSubVolumeSize(32);
    EXPECT_EQ(instance, manager.GetRenderInstance()) << "an unchanged size does nothing";
    // None of these is a power of two: 24 is 16 + 8 and 3 is 2 + 1. Zero needs its own care,
    // because the usual bit test x & (x - 1) gives 0 for it as well.
    for (const std::int32_t bad : {0, 24, -8, 3})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ("Velmor: Invalid sub-volume size! Please set sub-volume size to 2^x.",
                  MessageOf([&] { manager.SetSubVolumeSize(bad); }));
        EXPECT_EQ(32, manager.GetSubVolumeSize());
        EXPECT_EQ(instance, manager.GetRenderInstance());
    }
    // From here the pointer held in instance is stale. The manager does not build a replacement by
    // itself; CreateInstance has to be called again.
    manager.SetSubVolumeSize(64);
    EXPECT_EQ(64, manager.GetSubVolumeSize());
    EXPECT_EQ(nullptr, manager.GetRenderInstance());
    EXPECT_EQ(nullptr, manager.GetRefinedTriangleGrid());

    ArdevalUtil::qnvExperimentalSettings settings;
    settings.m_subVolumeSize = 32;
    manager.ApplyExperimentalSettings(settings);
    EXPECT_EQ(32, manager.GetSubVolumeSize());
    {
        // The struct still asks for 32 while the debug setting holds 16, so the result shows which
        // of the two has priority. The inner block limits the override to these checks.
        const nailneighbourtest::ScopedSetting<int> size(&qnvEngineDebug::m_SubVolumeSize, 16);
        manager.ApplyExperimentalSettings(settings);
        EXPECT_EQ(16, manager.GetSubVolumeSize()) << "the setting wins";
    }
    EXPECT_TRUE(manager.GetEnableSharpEdges());
    settings.m_enableSharpEdges = false;
    manager.ApplyExperimentalSettings(settings);
    EXPECT_FALSE(manager.GetEnableSharpEdges());
    manager.SetEnableSharpEdges(true);
    EXPECT_TRUE(manager.GetEnableSharpEdges());
    // 12 is 8 + 4, a value SetSubVolumeSize would refuse with an exception; the load path stores
    // it as given.
    manager.LoadSubVolumeSize(12);
    EXPECT_EQ(12, manager.GetSubVolumeSize()) << "loaded without the test";
}

// CreateInstance has two preconditions with a message each: three nail directions, and a stock
// that has been initialised. After either failure the manager must still have no instance.
TEST(ExtFieldRenderManager, CreateInstanceNeedsAnInitialisedThreeDirectionStock)
{
    qnvExtFieldWorkpiece single;
    single.SetDirectionMode(false);
    single.InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(4, 4, 4)), 0.0f, qnvWorkpiece::Box(), 0.5f,
                                  qnvWorkpiece::Box());
    EXPECT_EQ("Can't create render-instance for simple dexel-field. Please use 3-ortho-field!",
              MessageOf([&] { single.GetRenderManager().CreateInstance(); }));
    EXPECT_EQ(nullptr, single.GetRenderManager().GetRenderInstance());
    // On a three-direction stock these two calls create a missing instance, and other tests here
    // rely on that. On a simple field they must return quietly instead of running into the
    // exception of CreateInstance.
    single.GetRenderManager().UpdateAfterCut();
    single.GetRenderManager().SetAllSentinelOnly(true);
    EXPECT_EQ(nullptr, single.GetRenderManager().GetRenderInstance()) << "nothing for a simple field";

    qnvExtFieldWorkpiece fresh;
    // Only the direction mode is set and no geometry is given, so the first precondition holds and
    // the second one fails.
    fresh.SetDirectionMode(true);
    EXPECT_EQ("Can't create render-instance for non initialized workpiece!",
              MessageOf([&] { fresh.GetRenderManager().CreateInstance(); }));
    EXPECT_EQ(nullptr, fresh.GetRenderManager().GetRenderInstance());
    EXPECT_FALSE(fresh.GetRenderManager().HasChangedRegion());
}

// With 27 sub-volumes an instance uses 55 consecutive group ids: base to base + 26 for triangles,
// base + 27 to base + 53 for edges, and base + 54 for the whole mesh.
TEST(ExtFieldRenderManager, NewInstanceRecordsAndGroupIds)
{
    const auto stock = Box64();
    Manager& manager = stock->GetRenderManager();
    manager.CreateInstance();
    const Instance& instance = *manager.GetRenderInstance();
    const Instance::Grid& grid = instance.subVolumes;
    ASSERT_EQ(3, grid.GetCountX());
    ASSERT_EQ(3, grid.GetCountY());
    ASSERT_EQ(3, grid.GetCountZ());
    const std::int32_t n = std::int32_t(grid.elements.size());
    // A new instance starts with every record marked for a full update, so no sub-volume counts as
    // up to date before it has been handled once. Tests that look at single invalidations have to
    // clear these marks first.
    for (const qnBaseRenderSubVolume& r : grid.elements)
    {
        ASSERT_TRUE(r.changed);
        ASSERT_TRUE(r.fullUpdate);
    }
    EXPECT_TRUE(manager.HasChangedRegion());
    // The ranges start as the special Full value and not as 0..3, so code that reads them has to
    // cope with a range wider than the grid.
    for (const RangeI& r : instance.changedRanges)
        EXPECT_EQ(RangeI::Full(), r);
    // The offset 5 is 2 + 1 * 3 + 0 * 9: x runs fastest, then y, then z. The edge id is the same
    // offset moved up by n.
    EXPECT_EQ(instance.triangleGroupBase + 5, instance.GetTriangleGroupId(2, 1, 0));
    EXPECT_EQ(instance.triangleGroupBase + n + 5, instance.GetEdgeGroupId(2, 1, 0));
    EXPECT_EQ(instance.triangleGroupBase + 2 * n, instance.GetWholeMeshGroup());
    // A new instance reserves new ids.
    const std::int32_t base = instance.triangleGroupBase;
    // This drops the instance that the references instance and grid point into, which is why base
    // was copied out before. Neither reference may be used below.
    manager.RebuildSubVolumes();
    manager.CreateInstance();
    // The new ids must start behind all 55 old ones, so a queued deletion of an old group cannot
    // hit a new group. A lower bound is enough, as ids may also be reserved elsewhere in between.
    EXPECT_GE(manager.GetRenderInstance()->triangleGroupBase, base + 2 * n + 1);
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own and brings in
// the log helpers.
class ExtFieldRenderManagerLog : public stocktest::StockLogTest
{
};

TEST_F(ExtFieldRenderManagerLog, CreationAndHealLines)
{
    ShowDebugMessages(false, "ShowHealStats=1\n");
    const auto stock = Box64();
    // Drops the lines logged while the stock was built, so the exact comparison below sees only
    // those of the manager.
    ClearLog();
    Manager& manager = stock->GetRenderManager();
    manager.CreateInstance();
    const std::size_t n = manager.GetRenderInstance()->subVolumes.elements.size();
    Instance::HealStatistics& heals = manager.GetRenderInstance()->healStatistics;
    // Four different values, so two swapped counters would show up in the text. They need not add
    // up: 3 + 2 + 1 is less than 9.
    heals.triangulated = 9;
    heals.local = 3;
    heals.longHeals = 2;
    heals.failed = 1;
    manager.RebuildSubVolumes();
    // The first line comes from CreateInstance, the second from RebuildSubVolumes, which reports
    // the statistics as it drops the instance. Statistics of a living instance are therefore not
    // in the log yet.
    EXPECT_EQ((std::vector<std::string>{"Created renderer-manager with " + std::to_string(n) + " 3d-subvolumes",
                                        "Healed Subvolumes: local: 3, long: 2, failed: 1 from 9"}),
              LogLines());
    ClearLog();
    manager.SetSuppressCreationLog(true);
    manager.CreateInstance();
    EXPECT_TRUE(LogLines().empty()) << "suppressed";
}

TEST(ExtFieldRenderManager, InvalidationOfNailRanges)
{
    const auto stock = Box64();
    Manager& manager = stock->GetRenderManager();
    // Unlike SetAllSentinelOnly, an invalidation does not create a missing instance. Nothing is
    // lost by that, since a later instance starts with all its records changed.
    manager.InvalidateSubVolumes(RangeI(0, 1), RangeI(0, 1), RangeI(0, 1), false);
    manager.InvalidateAllSubVolumes();
    EXPECT_EQ(nullptr, manager.GetRenderInstance()) << "nothing without an instance";
    manager.CreateInstance();
    Instance& instance = *manager.GetRenderInstance();
    Instance::Grid& grid = instance.subVolumes;
    // Brings the instance to a state where every effect of a call is visible: changed is false so
    // that a hit sets it, and fullUpdate is true so that a render-only hit clears it.
    const auto reset = [&]
    {
        for (qnBaseRenderSubVolume& r : grid.elements)
            r.changed = false, r.fullUpdate = true;
        for (RangeI& r : instance.changedRanges)
            r.SetEmpty();
        // The returned groups are not needed. The calls bring all nine tiles of each direction up
        // to date; otherwise IsGroupChanged would still report the marks of the new instance or of
        // the previous case.
        for (int d = 0; d < 3; ++d)
            for (std::int32_t v = 0; v < 3; ++v)
                for (std::int32_t u = 0; u < 3; ++u)
                    instance.GetTiling(d).GetCurrentGroup(u, v);
    };
    struct InvalidateCase
    {
        RangeI x;
        bool renderOnly;
        std::int32_t rows;
    };
    // Ranges are half open. Nails 0..32 end at nail 31 and stay in layer 0, while 0..33 includes
    // nail 32 and reaches layer 1. The range 5..5 is empty and hits nothing, and -9..200 is cut
    // down to the three layers of the grid.
    const InvalidateCase cases[] = {{RangeI(0, 32), false, 1}, {RangeI(0, 33), false, 2}, {RangeI(0, 33), true, 2},
                                    {RangeI(5, 5), false, 0},  {RangeI(-9, 200), true, 3}};
    for (const InvalidateCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x.begin) + " " + std::to_string(c.x.end) + (c.renderOnly ? " render" : ""));
        reset();
        EXPECT_FALSE(manager.HasChangedRegion());
        // Along Y the single nail 32 selects layer 1 alone, and 0..100 along Z is cut down to all
        // three layers. So a case hits rows * 1 * 3 records.
        manager.InvalidateSubVolumes(c.x, RangeI(32, 33), RangeI(0, 100), c.renderOnly);
        for (std::int32_t k = 0; k < grid.GetCountZ(); ++k)
            for (std::int32_t j = 0; j < grid.GetCountY(); ++j)
                for (std::int32_t i = 0; i < grid.GetCountX(); ++i)
                {
                    const bool hit = i < c.rows && j == 1;
                    EXPECT_EQ(hit, grid(i, j, k).changed) << i << j << k;
                    // fullUpdate may drop to false only on a record that was hit by a render-only
                    // call; a full call and an untouched record both keep it true.
                    EXPECT_EQ(!(hit && c.renderOnly), grid(i, j, k).fullUpdate) << i << j << k;
                }
        EXPECT_EQ(c.rows > 0, manager.HasChangedRegion());
        if (c.rows > 0)
        {
            // The ranges count sub-volumes and not nails: nails 0..33 become 0..2. They are also
            // cut to the grid, so -9..200 becomes 0..3.
            EXPECT_EQ(RangeI(0, c.rows), instance.changedRanges[0]);
            EXPECT_EQ(RangeI(1, 2), instance.changedRanges[1]);
            // The Z-nail tiles (x, y) of the range, and only those.
            EXPECT_TRUE(instance.GetTiling(2).IsGroupChanged(c.rows - 1, 1));
            // Tile (0, 0) belongs to Y layer 0, which nail 32 does not touch.
            EXPECT_FALSE(instance.GetTiling(2).IsGroupChanged(0, 0));
            EXPECT_TRUE(instance.GetTiling(0).IsGroupChanged(1, 0)) << "X-nail tile (y, z)";
            // Tile indices follow the axes in cyclic order after the nail direction, so Y nails
            // use (z, x) with z first. Swapping the two would test a different tile.
            EXPECT_TRUE(instance.GetTiling(1).IsGroupChanged(0, c.rows - 1)) << "Y-nail tile (z, x)";
        }
    }
    // The chunk detection's index-box form marks the same records.
    reset();
    // This form takes the three ranges in one box and has no render-only choice, so fullUpdate
    // stays true. It marks 2 * 1 * 3 = 6 records.
    manager.InvalidateSubVolumesInIndexBox({RangeI(0, 33), RangeI(32, 33), RangeI(0, 100)});
    for (std::size_t m = 0; m < grid.elements.size(); ++m)
    {
        std::int32_t i, j, k;
        grid.CoordinatesOf(m, i, j, k);
        EXPECT_EQ(i < 2 && j == 1, grid[m].changed) << m;
        EXPECT_TRUE(grid[m].fullUpdate) << m;
    }
    // The whole-grid form.
    reset();
    manager.InvalidateAllSubVolumes();
    for (const qnBaseRenderSubVolume& r : grid.elements)
        EXPECT_TRUE(r.changed && r.fullUpdate);
    EXPECT_EQ(RangeI::Full(), instance.changedRanges[2]);
    EXPECT_TRUE(instance.GetTiling(1).IsGroupChanged(0, 0));
    // Invalidations only set marks; none of the calls above may count as a rendering.
    EXPECT_EQ(0, manager.GetRenderCount());
}

TEST(ExtFieldRenderManager, BoxInvalidationAndSentinelFlags)
{
    const auto stock = Box64();
    Manager& manager = stock->GetRenderManager();
    manager.SetSubVolumeSize(16);
    // Also creates the instance, which is why the next line may use it without a call to
    // CreateInstance.
    manager.SetAllSentinelOnly(true);
    Instance::Grid& grid = manager.GetRenderInstance()->subVolumes;
    for (qnBaseRenderSubVolume& r : grid.elements)
        r.changed = false;
    // The world box of nails 16..20 along X lies in sub-volume 1.
    const float x0 = grid.GetScaling(0).GetCoordinate(17), y0 = grid.GetScaling(1).GetCoordinate(1);
    const float z0 = grid.GetScaling(2).GetCoordinate(1);
    // The box is 0.6 wide, or 2.4 steps of 0.25, so it spans nails 17 to about 19.4. That is far
    // enough from both 16 and 31 that a margin of one nail would still stay inside sub-volume 1.
    const qnvWorkpiece::Box box(Point(x0, y0, z0), Point(x0 + 0.6f, y0 + 0.1f, z0 + 0.1f));
    manager.InvalidateSubVolumesInBox(box, false);
    manager.InvalidateRegion(box);
    for (std::size_t m = 0; m < grid.elements.size(); ++m)
    {
        const bool hit = m == grid.IndexOf(1, 0, 0);
        EXPECT_EQ(hit, grid[m].changed) << m;
        EXPECT_EQ(!hit, grid[m].sentinelOnly) << m;
    }
    // The region's ranges follow the floor rule on both ends.
    manager.SetAllSentinelOnly(true);
    // Nail 32 is the first of sub-volume 2 at size 16. The extra 0.01 keeps rounding in the
    // conversion back to an index from landing on nail 31.
    const float edge = grid.GetScaling(0).GetCoordinate(32) + 0.01f;
    // Minimum and maximum are the same point, so a box without extent must still reach the one
    // sub-volume that holds it. Its neighbour 1, ending at nail 31, must keep the flag.
    manager.InvalidateRegion(qnvWorkpiece::Box(Point(edge, y0, z0), Point(edge, y0, z0)));
    EXPECT_FALSE(grid(2, 0, 0).sentinelOnly);
    EXPECT_TRUE(grid(1, 0, 0).sentinelOnly);
}

// Two equal stocks get the same calls, one in a plain loop and one from eight threads; records and
// ranges must agree afterwards. A lost update in a record or in a merged range would show as a
// difference.
TEST(ExtFieldRenderManager, ConcurrentInvalidationEqualsSerial)
{
    const auto serial = Box64(), parallel = Box64();
    std::mt19937 random(5);
    // Starts from -10 to 80 and lengths from 0 to 30 against nails that end near 68 give empty
    // ranges, ranges cut at either end and ranges wholly outside the grid. The fixed seed repeats
    // the same calls in each run.
    std::uniform_int_distribution<int> lo(-10, 80), len(0, 30);
    struct Call
    {
        RangeI r[3];
        bool renderOnly;
    };
    std::vector<Call> calls(400);
    for (Call& c : calls)
    {
        for (RangeI& r : c.r)
        {
            r.begin = lo(random);
            r.end = r.begin + len(random);
        }
        c.renderOnly = random() % 5u == 0;
    }
    for (qnvExtFieldWorkpiece* stock : {serial.get(), parallel.get()})
    {
        // The size has to come first, because changing it drops the instance. Small sub-volumes
        // give many records, so the calls do not simply cover the whole grid.
        stock->GetRenderManager().SetSubVolumeSize(8);
        stock->GetRenderManager().CreateInstance();
        Instance& instance = *stock->GetRenderManager().GetRenderInstance();
        // A new instance has every record changed and full ranges; without this reset both sides
        // would be equal whatever the calls did.
        for (qnBaseRenderSubVolume& r : instance.subVolumes.elements)
            r.changed = false;
        for (RangeI& r : instance.changedRanges)
            r.SetEmpty();
    }
    // Render-only calls leave fullUpdate false only when no later full one
    // came, so the order must not matter: render only comes last in both.
    std::stable_partition(calls.begin(), calls.end(), [](const Call& c) { return !c.renderOnly; });
    // The number of full calls is also the index of the first render-only call after the
    // partition.
    const std::size_t full =
        std::size_t(std::count_if(calls.begin(), calls.end(), [](const Call& c) { return !c.renderOnly; }));
    for (const Call& c : calls)
        serial->GetRenderManager().InvalidateSubVolumes(c.r[0], c.r[1], c.r[2], c.renderOnly);
    // The two parts run one after the other, so no render-only call of a thread can overtake a
    // full call of another. Inside a part the order is left open.
    const std::pair<std::size_t, std::size_t> parts[] = {{0, full}, {full, calls.size()}};
    for (const std::pair<std::size_t, std::size_t>& part : parts)
    {
        std::vector<std::thread> threads;
        // t is captured by value because the loop goes on changing it while the threads run. The
        // reference to part stays valid until the joins below.
        for (std::size_t t = 0; t < 8; ++t)
            threads.emplace_back(
                [&, t]
                {
                    // Thread t takes calls t, t + 8, t + 16 and so on from the start of the part,
                    // so each call runs exactly once and neighbouring calls run on different
                    // threads.
                    for (std::size_t n = part.first + t; n < part.second; n += 8)
                        parallel->GetRenderManager().InvalidateSubVolumes(calls[n].r[0], calls[n].r[1], calls[n].r[2],
                                                                          calls[n].renderOnly);
                });
        for (std::thread& t : threads)
            t.join();
    }
    const Instance& a = *serial->GetRenderManager().GetRenderInstance();
    const Instance& b = *parallel->GetRenderManager().GetRenderInstance();
    std::size_t changed = 0;
    for (std::size_t m = 0; m < a.subVolumes.elements.size(); ++m)
    {
        ASSERT_EQ(a.subVolumes[m].changed, b.subVolumes[m].changed) << m;
        ASSERT_EQ(a.subVolumes[m].fullUpdate, b.subVolumes[m].fullUpdate) << m;
        changed += a.subVolumes[m].changed ? 1 : 0;
    }
    // These bounds keep the comparison meaningful: with almost no record changed, or with all of
    // them, both sides would agree too easily.
    EXPECT_GT(changed, 10u);
    EXPECT_LT(changed, a.subVolumes.elements.size());
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(a.changedRanges[d], b.changedRanges[d]);
}

// Nail boxes handed over at once leave the manager as the same boxes one by one.
TEST(ExtFieldRenderManager, NailBoxesAtOnceEqualTheBoxesOneByOne)
{
    const auto single = Box64(), batched = Box64();
    for (qnvExtFieldWorkpiece* stock : {single.get(), batched.get()})
    {
        Manager& manager = stock->GetRenderManager();
        manager.SetSubVolumeSize(8);
        // Creates the instance as well, with sentinelOnly set everywhere, so the flags cleared by
        // the boxes can be compared later.
        manager.SetAllSentinelOnly(true);
        Instance& instance = *manager.GetRenderInstance();
        // fullUpdate is cleared too, so the comparison shows that both ways set it and not just
        // that both left it alone.
        for (qnBaseRenderSubVolume& r : instance.subVolumes.elements)
            r.changed = r.fullUpdate = false;
        for (RangeI& r : instance.changedRanges)
            r.SetEmpty();
        // Comes after the set-up, so the counts and the box log cover only the intervals compared
        // below.
        manager.Reset();
        manager.SetBoxLog(true);
    }
    qnvExtFieldRenderUpdateProxy one[3], all[3];
    qnvExtFieldRenderUpdateProxy::CreateForAllDirections(one, *single, true);
    qnvExtFieldRenderUpdateProxy::CreateForAllDirections(all, *batched, true);
    std::vector<qnvWorkpiece::Box> pending;
    // With a list attached, the proxies append their boxes to it and leave the manager untouched;
    // the proxies in one have no list and invalidate straight away.
    for (qnvExtFieldRenderUpdateProxy& p : all)
        p.pendingBoxes = &pending;
    std::mt19937 random(11);
    // Nails from -3 to 72 pass both ends of the grid, and heights from -5 to 22.5 pass both ends
    // of the 17 high box. Lengths run from 0 to 2.75, so intervals without length occur too.
    std::uniform_int_distribution<int> nail(-3, 72), height(-20, 90);
    for (int n = 0; n < 300; ++n)
    {
        const int d = n % 3, i = nail(random), j = nail(random);
        const float from = 0.25f * float(height(random)), to = from + 0.25f * float(random() % 12u);
        one[d].InvalidateNailInterval(i, j, from, to);
        all[d].InvalidateNailInterval(i, j, from, to);
    }
    // One box per call, also for nails outside the grid and for intervals without length:
    // collecting filters nothing out.
    ASSERT_EQ(300u, pending.size());
    EXPECT_EQ(0u, batched->GetRenderManager().GetInvalidationCount()) << "collected, not yet handed over";
    batched->GetRenderManager().InvalidateNailBoxes(pending);

    const Manager& a = single->GetRenderManager();
    const Manager& b = batched->GetRenderManager();
    EXPECT_EQ(300u, b.GetInvalidationCount());
    EXPECT_EQ(a.GetInvalidationCount(), b.GetInvalidationCount());
    EXPECT_EQ(a.GetRegionCount(), b.GetRegionCount());
    ASSERT_EQ(a.GetBoxLog().size(), b.GetBoxLog().size());
    // The log is compared entry by entry, so the batch must also keep the order of the boxes.
    // Exact equality is asked for, as both ways start from the same nails and heights.
    for (std::size_t k = 0; k < a.GetBoxLog().size(); ++k)
    {
        EXPECT_EQ(a.GetBoxLog()[k].min, b.GetBoxLog()[k].min) << k;
        EXPECT_EQ(a.GetBoxLog()[k].max, b.GetBoxLog()[k].max) << k;
    }
    EXPECT_EQ(a.GetInvalidatedBox().min, b.GetInvalidatedBox().min);
    EXPECT_EQ(a.GetInvalidatedBox().max, b.GetInvalidatedBox().max);
    const Instance& x = *single->GetRenderManager().GetRenderInstance();
    const Instance& y = *batched->GetRenderManager().GetRenderInstance();
    std::size_t changed = 0, cleared = 0;
    for (std::size_t m = 0; m < x.subVolumes.elements.size(); ++m)
    {
        ASSERT_EQ(x.subVolumes[m].changed, y.subVolumes[m].changed) << m;
        ASSERT_EQ(x.subVolumes[m].fullUpdate, y.subVolumes[m].fullUpdate) << m;
        ASSERT_EQ(x.subVolumes[m].sentinelOnly, y.subVolumes[m].sentinelOnly) << m;
        changed += x.subVolumes[m].changed ? 1 : 0;
        cleared += x.subVolumes[m].sentinelOnly ? 0 : 1;
    }
    EXPECT_GT(changed, 10u);
    EXPECT_LT(changed, x.subVolumes.elements.size());
    EXPECT_GT(cleared, 10u);
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(x.changedRanges[d], y.changedRanges[d]);
    // Nothing to hand over changes nothing.
    batched->GetRenderManager().InvalidateNailBoxes({});
    EXPECT_EQ(300u, b.GetInvalidationCount());
}

TEST(ExtFieldRenderManager, SubVolumesReachedByTheLastMove)
{
    const auto stock = Box64();
    Manager& manager = stock->GetRenderManager();
    EXPECT_FALSE(manager.IsLastMoveKnown());
    for (const Point& c : {Point(-50, 0, 0), Point(0, 0, 0), Point(90, 90, 90)})
        EXPECT_TRUE(manager.IsSubVolumeReachedByLastMove(c, 0.25f, 0.25f, 0.25f)) << "a new manager reaches all";
    // The move runs from x = 0 to x = 10 at y = 0 and z = 5, so the plane through its end lies at
    // x = 10.
    manager.SetLastMove(nailneighbourtest::FrameAt(0, 0, 5), nailneighbourtest::FrameAt(10, 0, 5));
    EXPECT_TRUE(manager.IsLastMoveKnown());
    struct ReachCase
    {
        Point corner;
        bool reached;
    };
    // Size 32 at 0.25: 8 mm cubes.
    const ReachCase cases[] = {{Point(10.5f, 0, 0), false}, {Point(10.0f, 0, 0), true}, {Point(3, 0, 0), true},
                               {Point(2.5f, 40, 40), true}, {Point(-20, 0, 0), true},   {Point(10.01f, -5, 3), false}};
    // The cases follow a half-space rule: a cube counts as reached unless its lower corner lies
    // beyond the end plane. Corner 10.0 just touches it and 10.01 is past it. Distance to the side
    // does not matter (2.5, 40, 40), nor does lying behind the start (-20).
    for (const ReachCase& c : cases)
    {
        SCOPED_TRACE(c.corner.x);
        EXPECT_EQ(c.reached, manager.IsSubVolumeReachedByLastMove(c.corner, 0.25f, 0.25f, 0.25f));
    }
    // A move along the tool axis reaches everything.
    manager.SetLastMove(nailneighbourtest::FrameAt(0, 0, 5), nailneighbourtest::FrameAt(0, 0, 3));
    EXPECT_TRUE(manager.IsSubVolumeReachedByLastMove(Point(50, 50, 50), 0.25f, 0.25f, 0.25f));
}

TEST(ExtFieldRenderManager, QueuedGroupCommands)
{
    const auto stock = Box64();
    Manager& manager = stock->GetRenderManager();
    // There is neither an instance nor a command list yet, and the call must simply do nothing.
    manager.QueueGroupVisibility(true);
    misc::qnAutoPointer<qnvDeferredRenderOperations> commands(new qnvDeferredRenderOperations);
    // Set before CreateInstance, so the new instance must take over this very list; the check
    // below compares the objects and not their contents.
    manager.SetCommandList(commands);
    manager.CreateInstance();
    Instance& instance = *manager.GetRenderInstance();
    EXPECT_EQ(commands.Get(), instance.commandList.Get());
    Instance::Grid& grid = instance.subVolumes;
    const std::int32_t n = std::int32_t(grid.elements.size());
    // Drawn: (1, 0, 2) and (0, 2, 1); (2, 2, 2) drawn but uniform.
    for (const std::size_t m : {grid.IndexOf(1, 0, 2), grid.IndexOf(0, 2, 1), grid.IndexOf(2, 2, 2)})
    {
        grid[m].empty = false;
        grid[m].uniform = false;
        grid[m].triangleCount = 7;
        grid[m].refineFactor = 3;
    }
    // Overrides the value set in the loop. This record has triangles but is uniform, so it gets no
    // visibility command, yet its groups are still deleted later.
    grid(2, 2, 2).uniform = true;
    manager.QueueGroupVisibility(false);
    const std::int32_t b = instance.triangleGroupBase;
    // The indices are 0 + 2 * 3 + 1 * 9 = 15 and 1 + 0 * 3 + 2 * 9 = 19, and the edge groups lie n
    // = 27 higher. Each record queues its triangle id first and its edge id second.
    const std::int32_t m1 = std::int32_t(grid.IndexOf(0, 2, 1)), m2 = std::int32_t(grid.IndexOf(1, 0, 2));
    const std::int32_t m3 = std::int32_t(grid.IndexOf(2, 2, 2));
    // i outermost, k innermost: (0, 2, 1) before (1, 0, 2).
    EXPECT_EQ((std::vector<std::pair<std::int32_t, std::int32_t>>{
                  {b + m1, 0}, {b + n + m1, 0}, {b + m2, 0}, {b + n + m2, 0}}),
              commands->visibilityChanges);
    const std::int32_t whole = instance.GetWholeMeshGroup();
    // b and whole had to be read before this call, since the instance is gone afterwards. The
    // commands remain readable because the test holds the list itself.
    manager.RebuildSubVolumes();
    EXPECT_EQ((std::vector<std::int32_t>{b + m1, b + n + m1, b + m2, b + n + m2, b + m3, b + n + m3, whole}),
              commands->groupDeletions);
    EXPECT_EQ(nullptr, manager.GetRenderInstance());
}

TEST(ExtFieldRenderManager, RefinedTriangles)
{
    const auto stock = Box64();
    Manager& manager = stock->GetRenderManager();
    Manager::RefinedTriangles list;
    Manager::RefinedTriangles::AuxiliaryList auxiliary;
    // Without an instance there is no grid to store into, so the call is ignored and does not
    // throw.
    manager.StoreRefinedTriangles(0, 0, 0, list, auxiliary);
    EXPECT_EQ(0u, manager.CountRefinedTriangles()) << "no grid yet";
    manager.CreateInstance();
    for (int t = 0; t < 4; ++t)
        list.AppendTriangle();
    auxiliary.emplace_back();
    // Storing swaps the contents, so the caller gets back the lists of the entry, which were empty
    // here. The same list can therefore be filled again further down.
    manager.StoreRefinedTriangles(1, 0, 2, list, auxiliary);
    EXPECT_EQ(0u, list.GetTriangleCount()) << "swapped into the entry";
    EXPECT_TRUE(auxiliary.empty());
    EXPECT_EQ(4u, manager.CountRefinedTriangles());
    EXPECT_EQ(1u, (*manager.GetRefinedTriangleGrid())(1, 0, 2).GetAuxiliaryList().size());
    Manager::RefinedTriangles none;
    manager.StoreRefinedTriangles(1, 0, 2, none, auxiliary);
    EXPECT_EQ(4u, manager.CountRefinedTriangles()) << "an empty list is ignored";
    for (int t = 0; t < 3; ++t)
        list.AppendTriangle();
    manager.StoreRefinedTriangles(2, 2, 2, list, auxiliary);
    EXPECT_EQ(7u, manager.CountRefinedTriangles());

    qnBaseRenderSubVolume& r = manager.GetRenderInstance()->subVolumes(1, 0, 2);
    // Four triangles are stored here, but a factor of 0 or 1 means no refinement, so they do not
    // count as refined.
    for (const std::int32_t factor : {0, 1})
    {
        r.refineFactor = factor;
        EXPECT_FALSE(manager.HasRefinedTriangles(1, 0, 2)) << factor;
    }
    r.refineFactor = 2;
    EXPECT_TRUE(manager.HasRefinedTriangles(1, 0, 2));
    // The opposite case: the factor is high enough, but the entry holds no triangles. Both
    // conditions have to be met.
    manager.GetRenderInstance()->subVolumes(0, 0, 0).refineFactor = 2;
    EXPECT_FALSE(manager.HasRefinedTriangles(0, 0, 0)) << "no triangles stored";
    manager.ResetRefinedTriangles(1, 0, 2);
    EXPECT_FALSE(manager.HasRefinedTriangles(1, 0, 2));
    const Manager::RefinedTriangles& entry = (*manager.GetRefinedTriangleGrid())(1, 0, 2);
    // Lowest id at the maximum and highest at 0 is the empty state of the pair: the first id
    // merged in by minimum and maximum then sets both.
    EXPECT_EQ(0xFFFFFFFFu, entry.GetLowestLocalId());
    EXPECT_EQ(0u, entry.GetHighestLocalId());
    EXPECT_TRUE(entry.GetAuxiliaryList().empty());
    // 7 - 4 = 3: only the entry of (1, 0, 2) was reset, and the one of (2, 2, 2) keeps its
    // triangles.
    EXPECT_EQ(3u, manager.CountRefinedTriangles());
}

// ---------------------------------------------------------------- oracle

using Snapshot = std::vector<std::vector<std::vector<float>>>;

// Copies the heights of all nails by value, so the result stays valid when a cut changes the
// stock. Nails are stored with i running fastest, and a nail without elements still adds an empty
// list; the test below needs both to turn a position back into a nail.
Snapshot Take(const qnvExtFieldWorkpiece& stock)
{
    Snapshot s(3);
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                std::vector<float> heights;
                for (const qnvSurfaceElement& e : *surface.GetNail(i, j))
                    heights.push_back(e.height);
                s[d].push_back(heights);
            }
    }
    return s;
}

// Every sub-volume holding a changed nail point is changed after the cut;
// the others changed lie in the move's swept box.
TEST(ExtFieldRenderManager, ChangedRecordsFollowTheChangedNails)
{
    using namespace nailneighbourtest;
    const ScopedSetting<std::int32_t> smooth(&qnvEngineDebug::m_SmoothAnimation, 1);
    for (unsigned seed : {7u, 11u})
    {
        SCOPED_TRACE(seed);
        const std::unique_ptr<CutScene> scene = NewScene(3, 0.5f);
        qnvExtFieldWorkpiece& stock = scene->Ext();
        Manager& manager = stock.GetRenderManager();
        manager.SetSubVolumeSize(4);
        // Creates the instance that the new size dropped. The reference grid is taken only after
        // that and is used through all six moves.
        manager.UpdateAfterCut();
        Instance::Grid& grid = manager.GetRenderInstance()->subVolumes;
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> xy(1.0f, 19.0f), z(4.0f, 9.0f);
        std::size_t points = 0;
        for (int move = 0; move < 6; ++move)
        {
            // Clears the marks of the previous move, so every changed record seen below comes from
            // this one.
            for (qnBaseRenderSubVolume& r : grid.elements)
                r.changed = false;
            const Snapshot before = Take(stock);
            const float h = z(random);
            const Point p0(xy(random), xy(random), h), p1(xy(random), xy(random), h);
            scene->Cut(move % 2 == 0 ? Cutter::Ball : Cutter::Flat, 2.0,
                       {{FrameAt(p0.x, p0.y, h), FrameAt(p1.x, p1.y, h)}});
            // Cuts may still be waiting at this point; the second snapshot must not be taken
            // before they are applied.
            stock.FlushPendingCuts();
            const Snapshot after = Take(stock);
            std::vector<char> needed(grid.elements.size(), 0);
            for (int d = 0; d < 3; ++d)
            {
                const qnvListSurface& s = stock.GetSurface(d);
                // The same cyclic order as for the tiles: for Z nails (d = 2) this gives u = X and
                // v = Y.
                const int u = (d + 1) % 3, v = (d + 2) % 3;
                for (std::size_t n = 0; n < before[d].size(); ++n)
                {
                    if (before[d][n] == after[d][n])
                        continue;
                    std::vector<float> differing;
                    // Needs both height lists in ascending order. It yields the points that
                    // vanished and the points that are new: going from {0, 10} to {0, 7} gives 7
                    // and 10, and the sub-volumes of both must be marked.
                    std::set_symmetric_difference(before[d][n].begin(), before[d][n].end(), after[d][n].begin(),
                                                  after[d][n].end(), std::back_inserter(differing));
                    // Undoes the storage order of Take: with 5 nails along u, entry 12 is nail (2,
                    // 2).
                    const int a = int(n % std::size_t(s.GetCountU())), b = int(n / std::size_t(s.GetCountU()));
                    for (const float height : differing)
                    {
                        Point p;
                        float world[3];
                        world[u] = s.GetScalingU().GetCoordinate(a);
                        world[v] = s.GetScalingV().GetCoordinate(b);
                        // Stored heights are relative to the base offset of the surface, while the
                        // other two coordinates are already world values.
                        world[d] = height + s.GetBaseOffset();
                        p = Point(world[0], world[1], world[2]);
                        // The range for a single point is still walked as a range with exclusive
                        // ends, so each sub-volume it reports has to be marked.
                        const SubVolumeRange cell = grid.GetSubVolumeRangeForBox(p, p);
                        for (std::int32_t k = cell.lo[2]; k < cell.hi[2]; ++k)
                            for (std::int32_t j = cell.lo[1]; j < cell.hi[1]; ++j)
                                for (std::int32_t i = cell.lo[0]; i < cell.hi[0]; ++i)
                                {
                                    ++points;
                                    needed[grid.IndexOf(i, j, k)] = 1;
                                    ASSERT_TRUE(grid(i, j, k).changed)
                                        << "move " << move << " direction " << d << " sub-volume " << i << " " << j
                                        << " " << k;
                                }
                    }
                }
            }
            // The stock also invalidates the move's swept box, so a changed
            // one beyond the changed nails lies in that box (grown by one
            // sub-volume).
            const SubVolumeRange swept = grid.GetSubVolumeRangeForBox(
                Point(std::min(p0.x, p1.x) - 4.0f, std::min(p0.y, p1.y) - 4.0f, h - 4.0f),
                Point(std::max(p0.x, p1.x) + 4.0f, std::max(p0.y, p1.y) + 4.0f, h + 24.0f));
            // Counts records that are changed although no changed nail point lies in them. They
            // are allowed, but only inside the swept range, which is checked on each axis.
            std::size_t beyond = 0;
            for (std::size_t m = 0; m < grid.elements.size(); ++m)
            {
                if (!grid[m].changed || needed[m] != 0)
                    continue;
                std::int32_t c[3];
                grid.CoordinatesOf(m, c[0], c[1], c[2]);
                ++beyond;
                for (int a = 0; a < 3; ++a)
                    EXPECT_TRUE(c[a] >= swept.lo[a] && c[a] < swept.hi[a])
                        << "move " << move << " sub-volume " << c[0] << " " << c[1] << " " << c[2];
            }
            EXPECT_LT(beyond, grid.elements.size()) << "move " << move;
        }
        // Guards against a run in which the cuts missed the stock: without changed points the
        // checks above would have nothing to test.
        EXPECT_GT(points, 100u);
    }
}
} // namespace ext_field_render_manager_test
