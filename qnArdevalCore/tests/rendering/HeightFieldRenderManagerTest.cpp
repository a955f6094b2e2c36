// The 3-axis stock's render manager against recording targets: batches and
// slots, clean and empty sub-volumes, edge groups, full renders, thread
// counts, group ids, the throttle, id mode, the three target kinds, deferred
// deletions, and a renderer that throws inside the parallel region.
#include "HeightFieldRenderStocks.h"
#include "../ScopedSettingSupport.h"

#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnException.h>
#include <misc/qnIProgressHandlerBase.h>
#include <moves/qnPhysicalCoreCount.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <map>
#include <set>
#include <string>
#include <thread>

namespace height_field_render_manager_test
{
using namespace hfrendertest;
using Ardeval::qnvEngineDebug;
using Ardeval::qnvHeightFieldRenderManager;
using Ardeval::qnvRenderProgressThrottle;
using Ardeval::qnvStockSubVolume;
using settingstest::ScopedSetting;
namespace au = ArdevalUtil;

// One call as the target received it. Deletions are stored with both counts at zero, so a test
// tells calls apart by kind and not by an empty count.
struct Call
{
    char kind;  // 't' without attributes, 'T' with, 'L' lines, 'D' delete
    std::int32_t id;
    std::size_t vertices;
    std::size_t indices;
};

// Logs the calls in arrival order, so a test can check what was sent and in which sequence. The
// using declaration is needed because overriding some SetTriangles overloads hides the base
// class's other ones.
class IndexedRecorder : public au::qnvIndexedAbstractRenderer
{
public:
    using au::qnvIndexedAbstractRenderer::SetTriangles;
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t id) override { calls.push_back({'D', id, 0, 0}); }
    void SetTriangles(std::int32_t id, const au::qnvTriangleVertex* v, std::size_t count, bool, const std::uint32_t* indices,
                      std::size_t indexCount) override
    {
        (void)v;
        (void)indices;
        calls.push_back({'t', id, count, indexCount});
    }
    void SetTriangles(std::int32_t id, const au::qnvTriangleVertex* v, std::size_t count, bool indexed,
                      const std::uint32_t* indices, std::size_t indexCount, const au::qnvTriangleAttributes* a) override
    {
        calls.push_back({'T', id, count, indexCount});
        EXPECT_TRUE(indexed);
        EXPECT_EQ(0u, a->count);
        // Each vertex once, in order of first use.
        std::size_t next = 0;
        // next counts the distinct vertices met so far. An index may repeat an earlier vertex or
        // equal next, which introduces a new one. Indices 0, 1, 2, 2, 1, 3 take next through 1, 2,
        // 3, 3, 3, 4, so count has to be 4. A skipped vertex fails inside the loop, an
        // unreferenced one at the end fails after it.
        for (std::size_t k = 0; k < indexCount; ++k)
        {
            EXPECT_LE(indices[k], next);
            if (indices[k] == next)
                ++next;
        }
        EXPECT_EQ(count, next);
        triangles[id].assign(v, v + count);
    }
    void SetLines(std::int32_t id, const au::qnvLineVertex*, std::size_t count, bool, const std::uint32_t*,
                  std::size_t indexCount) override
    {
        calls.push_back({'L', id, count, indexCount});
    }
    // Filters by kind but keeps the arrival order, so the result can be compared with the slot
    // order. The calls are copied, which lets a caller clear the log afterwards.
    std::vector<Call> Of(char kind) const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == kind)
                out.push_back(c);
        return out;
    }

    std::vector<Call> calls;
    std::map<std::int32_t, std::vector<au::qnvTriangleVertex>> triangles;
};

// Target for unindexed triangles. It reduces a render to the set of ids found in the triangles'
// contexts, so that a whole stock can be compared with a single expected value.
class PlainRecorder : public au::qnvAbstractRenderer
{
public:
    using au::qnvAbstractRenderer::SetTriangles;
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override {}
    void SetTriangles(std::int32_t, const au::qnvRenderTriangle* t, std::size_t count,
                      const au::qnvTriangleAttributes*) override
    {
        for (std::size_t k = 0; k < count; ++k)
        {
            // A triangle without a context is recorded as -2, because -1 is already a real result:
            // id mode yields it for the colour 0xFFFFFFFF. The alpha check below is skipped for
            // such triangles, as it applies to id mode.
            if (t[k].context == nullptr)
            {
                ids.insert(-2);
                continue;
            }
            // In id mode the context points to three consecutive 32-bit ids, one per corner.
            // Inserting all three makes a triangle with differing corners show up as an extra
            // member of the set.
            const std::int32_t* id = static_cast<const std::int32_t*>(t[k].context);
            ids.insert(id[0]);
            ids.insert(id[1]);
            ids.insert(id[2]);
            EXPECT_EQ(0.0f, t[k].color[0][3]);
        }
    }
    void SetLines(std::int32_t, const au::qnvRenderLine*, std::size_t) override {}
    std::set<std::int32_t> ids;
};

// Derives straight from the common base and so is neither of the two renderer kinds above. The
// manager has to reject it, which the id mode test relies on.
class ThirdKind : public au::qnvAbstractRendererBase
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override {}
};

// 82 x 40 nails: 9 x 5 = 45 sub-volumes of 9 nails.
std::unique_ptr<qnvFieldWorkpiece> Stock45()
{
    auto stock = BoxStock(82, 40, 1.0f, 5.0f);
    // EXPECT and not ASSERT, because googletest's fatal assertions return void and do not compile
    // in a function with a result. On a mismatch the stock is still returned and the test goes on.
    EXPECT_EQ(45u, stock->GetSubVolumes()->size());
    return stock;
}

void Render(qnvHeightFieldRenderManager& manager, qnvFieldWorkpiece& stock, au::qnvAbstractRendererBase* target)
{
    // No handler is attached to this throttle, so renders made through this helper report no
    // progress. Origin and scale are taken from the stock again on each call.
    qnvRenderProgressThrottle throttle;
    const Frame f = FrameOf(stock);
    manager.Render(stock.GetSubVolumes(), stock, f.origin, f.scale, throttle, target);
}

TEST(HeightFieldRenderManager, FortyFiveSubVolumesRunInBatchesOfTwentyAndSerialOnRendererZero)
{
    for (int threads : {4, 1})
    {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, threads);
        auto stock = Stock45();
        qnvHeightFieldRenderManager& manager = stock->GetRenderManager();
        // Reserves two group ids per sub-volume, 90 here: base to base + 44 for triangles and base
        // + 45 to base + 89 for edge lines.
        manager.BeginRender(45, true);
        IndexedRecorder target;
        Render(manager, *stock, &target);
        const auto& list = *stock->GetSubVolumes();
        for (std::size_t t = 0; t < 20; ++t)
        {
            const auto& r = manager.GetRenderer(t);
            // A serial run works through renderer 0 alone, so the other nineteen must still be
            // empty.
            if (threads == 1 && t > 0)
            {
                EXPECT_EQ(0u, r.GetVertices().GetVertexCount()) << "renderer " << t;
                continue;
            }
            // A renderer keeps the last sub-volume it was given. With four threads the batches are
            // 0 to 19, 20 to 39 and 40 to 44, so renderer 3 ends with 43, while renderer 7 gets
            // nothing from the short last batch and still holds 27. In the serial run renderer 0
            // ends with 44.
            const std::size_t m = threads == 1 ? 44 : (t < 5 ? 40 + t : 20 + t);
            ASSERT_GT(r.GetVertices().GetVertexCount(), 0u);
            // The first vertex lies on the sub-volume's lowest nail in both directions, which
            // makes it usable as a fingerprint of the sub-volume the renderer filled last.
            EXPECT_EQ(float(list[m].minI), r.GetVertices()[0].position[0]) << "renderer " << t;
            EXPECT_EQ(float(list[m].minJ), r.GetVertices()[0].position[1]) << "renderer " << t;
        }
        const std::vector<Call> sent = target.Of('T');
        ASSERT_EQ(45u, sent.size());
        std::uint64_t total = 0;
        for (std::size_t m = 0; m < 45; ++m)
        {
            // The target must receive the groups by ascending sub-volume index for either thread
            // count, even though several threads may finish their slots in another order.
            EXPECT_EQ(manager.GetGroupBase() + std::int32_t(m), sent[m].id) << "slot order";
            EXPECT_FALSE(list[m].changed);
            EXPECT_EQ(1, list[m].flags[0]);
            // Three indices make one triangle, so the record's count must agree with what really
            // reached the target. The sum of these counts is then compared with the stock's own
            // total.
            EXPECT_EQ(sent[m].indices / 3, list[m].renderedCount);
            total += list[m].renderedCount;
        }
        EXPECT_EQ(total, stock->GetRenderedTriangleCount());
        EXPECT_EQ(45u, target.Of('t').size());

        // Only the changed one again, the others keep their groups.
        target.calls.clear();
        (*stock->GetSubVolumes())[3].changed = true;
        Render(manager, *stock, &target);
        ASSERT_EQ(1u, target.Of('T').size());
        // The id comes from the position in the list and not from the number of changed records:
        // record 3 goes to base + 3 although it is the only one sent.
        EXPECT_EQ(manager.GetGroupBase() + 3, target.Of('T')[0].id);
        EXPECT_TRUE(target.Of('D').empty());
        manager.EndRender();
    }
}

TEST(HeightFieldRenderManager, AnEmptySubVolumeDeletesItsTriangleGroupOnlyWhenItHadOne)
{
    ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, 1);
    auto stock = Stock45();
    qnvHeightFieldRenderManager& manager = stock->GetRenderManager();
    manager.BeginRender(45, true);
    IndexedRecorder target;
    Render(manager, *stock, &target);
    // Sub-volume 10 (the second row's second) is inner: emptied it has nothing.
    auto& record = (*stock->GetSubVolumes())[10];
    // The bounds are inclusive at both ends. A single nail left standing would still give
    // triangles, and the group would then be refilled and not deleted.
    for (int i = record.minI; i <= record.maxI; ++i)
        for (int j = record.minJ; j <= record.maxJ; ++j)
            stock->GetNail(i, j).height = 0.0f;
    // The first round finds flags[0] at 1 from the full render, deletes the group and clears the
    // flag. The second round finds 0 and must send nothing, so a group is not deleted twice.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        target.calls.clear();
        // Rendering clears this mark, so it has to be set again in each round. Without it the
        // second round would pass merely because the record was skipped.
        record.changed = true;
        Render(manager, *stock, &target);
        EXPECT_TRUE(target.Of('T').empty());
        const std::vector<Call> deleted = target.Of('D');
        if (round == 0)
        {
            ASSERT_EQ(1u, deleted.size());
            EXPECT_EQ(manager.GetGroupBase() + 10, deleted[0].id);
        }
        else
        {
            EXPECT_TRUE(deleted.empty());
        }
        EXPECT_EQ(0, record.flags[0]);
        EXPECT_EQ(0u, record.renderedCount);
    }
    manager.EndRender();
}

TEST(HeightFieldRenderManager, EdgeGroupsFollowTheRenderSwitch)
{
    ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, 1);
    auto stock = Stock45();
    qnvHeightFieldRenderManager& manager = stock->GetRenderManager();
    manager.BeginRender(45, true);
    IndexedRecorder target;
    Visualizer(*stock).SetRenderSwitch(true);
    Render(manager, *stock, &target);
    const std::vector<Call> lines = target.Of('L');
    ASSERT_FALSE(lines.empty());
    std::set<std::int32_t> lineIds;
    for (const Call& c : lines)
    {
        // Edge lines use the upper half of the reserved ids, base + 45 up to but not including
        // base + 90, so they cannot collide with the triangle groups below.
        EXPECT_GE(c.id, manager.GetGroupBase() + 45);
        EXPECT_LT(c.id, manager.GetGroupBase() + 90);
        lineIds.insert(c.id);
    }
    EXPECT_TRUE(manager.GetEdgesDrawn());
    Visualizer(*stock).SetRenderSwitch(false);
    // The first render left the records clean, and clean ones are skipped. Marking them makes the
    // second render visit them and drop their line groups.
    stock->MarkAllSubVolumesChanged();
    target.calls.clear();
    Render(manager, *stock, &target);
    EXPECT_TRUE(target.Of('L').empty());
    std::set<std::int32_t> deleted;
    for (const Call& c : target.Of('D'))
        deleted.insert(c.id);
    // Equality of the sets proves both directions: each line group sent before is deleted, and no
    // triangle group is deleted along with them, since the triangles are still there.
    EXPECT_EQ(lineIds, deleted);
    for (const auto& record : *stock->GetSubVolumes())
        EXPECT_EQ(0, record.flags[1]);
    manager.EndRender();
}

TEST(HeightFieldRenderManager, ColouringsThatNeedEveryNailRenderFastSubVolumesInFull)
{
    ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, 1);
    struct Case
    {
        std::int32_t kind;
        bool full;
    };
    const Case cases[] = {{-1, false}, {1, false}, {2, true}, {10, true}, {13, true}, {14, true}, {16, true}, {5, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        auto stock = BoxStock(20, 20, 1.0f, 5.0f);
        stock->FillAsFullBox();
        // Guards the precondition. If a record were not marked fast-only, the cases that expect a
        // full render could pass without the colouring having any influence.
        for (const auto& record : *stock->GetSubVolumes())
            ASSERT_TRUE(record.fastRenderOnly);
        Visualizer(*stock).SetColoringKind(c.kind);
        qnvHeightFieldRenderManager& manager = stock->GetRenderManager();
        manager.BeginRender(stock->GetSubVolumes()->size(), true);
        IndexedRecorder target;
        Render(manager, *stock, &target);
        // Grid vertices appear when the sub-volume was rendered in full, so a count above zero
        // tells the two ways apart. Renderer 0 is the one to ask because the test runs on one
        // thread.
        EXPECT_EQ(c.full, manager.GetRenderer(0).GetVertices().GetGridCount() > 0);
        manager.EndRender();
    }
}

TEST(HeightFieldRenderManager, TheThreadCountRule)
{
    auto stock = BoxStock(10, 10, 1.0f, 1.0f);
    // Prefers the physical core count and falls back to the logical one when that is not positive.
    // The standard allows hardware_concurrency to return 0, hence the lower limit of 1.
    const int cores = int(std::max<std::int64_t>(1, misc::GetPhysicalCoreCount() > 0
                                                        ? misc::GetPhysicalCoreCount()
                                                        : std::int64_t(std::thread::hardware_concurrency())));
    int threads = 0;
    {
        ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, 1);
        EXPECT_FALSE(qnvHeightFieldRenderManager::ChooseThreadCount(*stock, threads));
        EXPECT_EQ(1, threads);
    }
    {
        ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, 0);
        Visualizer(*stock).SetColoringKind(5);
        // A setting of 0 means automatic: the core count, capped at 4. Sixteen cores give 4 and
        // true, two give 2 and true, and a single core gives 1 and false, because one thread is no
        // parallel run.
        EXPECT_EQ(std::min(4, cores) > 1, qnvHeightFieldRenderManager::ChooseThreadCount(*stock, threads));
        EXPECT_EQ(std::min(4, cores), threads);
    }
    {
        ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, 6);
        ScopedSetting<bool> parallel(&qnvEngineDebug::m_ParallelTriangulation, false);
        // The result and the count are independent. With the parallel switch off the function
        // returns false yet still reports the configured 6, so a caller must look at the result
        // and not at the count alone.
        EXPECT_FALSE(qnvHeightFieldRenderManager::ChooseThreadCount(*stock, threads));
        EXPECT_EQ(6, threads);
    }
}

// Each reservation takes twice the sub-volume count. With a first base of 100, twelve sub-volumes
// use 100 to 123, the change to thirteen moves the base to 124, and the cycle after EndRender
// starts at 124 + 26 = 150.
TEST(HeightFieldRenderManager, GroupIdsAreReservedOncePerCycle)
{
    qnvHeightFieldRenderManager manager;
    manager.BeginRender(12, true);
    const std::int32_t base = manager.GetGroupBase();
    manager.BeginRender(12, true);
    EXPECT_EQ(base, manager.GetGroupBase()) << "an unchanged count inside a cycle";
    manager.BeginRender(13, true);
    EXPECT_EQ(base + 24, manager.GetGroupBase()) << "another count ends the cycle";
    manager.EndRender();
    EXPECT_FALSE(manager.IsBegun());
    manager.BeginRender(13, true);
    EXPECT_EQ(base + 24 + 26, manager.GetGroupBase()) << "ids are never reused";
}

// Returns a fixed answer from Step, so the throttle's spacing depends on a value the test chooses
// and not on real time. It never aborts.
class CountingHandler : public qnIProgressHandlerBase
{
public:
    bool IsAborted() override { return false; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t) override { return 0; }
    std::uint32_t Step(std::uint32_t) override { return answer; }
    void Reset() override {}
    std::uint32_t answer = 0;
};

TEST(HeightFieldRenderManager, TheThrottleReportsLessOftenWhileTheHandlerIsQuick)
{
    struct Case
    {
        std::uint32_t answer;
        bool adaptive;
        std::vector<std::uint32_t> positions;
    };
    // The answer controls how the gap between reports grows. At 0 it doubles, 2, 4, 8, giving 1,
    // 3, 7, 15. At 700 it grows by one, 2, 3, 4, 5, giving 1, 3, 6, 10, 15. At 2000 it stays at
    // one, as it does for any step when adaptive is off, even with an answer of 0.
    const Case cases[] = {{0, true, {1, 3, 7, 15}},
                          {700, true, {1, 3, 6, 10, 15}},
                          {2000, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
                          {0, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.answer << (c.adaptive ? " adaptive" : ""));
        CountingHandler handler;
        handler.answer = c.answer;
        qnvRenderProgressThrottle throttle;
        throttle.adaptive = c.adaptive;
        throttle.handler = &handler;
        std::vector<std::uint32_t> positions;
        for (std::uint32_t k = 1; k <= 16; ++k)
            if (throttle.Step())
                positions.push_back(k);
        EXPECT_EQ(c.positions, positions);
        // The total counts each call to Step, including those that did not reach the handler.
        EXPECT_EQ(16u, throttle.total);
    }
    // Without a handler Step returns false but still counts, so the total stays usable when nobody
    // listens.
    qnvRenderProgressThrottle silent;
    EXPECT_FALSE(silent.Step());
    EXPECT_EQ(1u, silent.total);
}

TEST(HeightFieldRenderManager, IdModeAndTheThreeTargetKinds)
{
    ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, 1);
    struct Case
    {
        std::uint32_t color;
        std::int32_t id;
    };
    // The id is the colour's low 24 bits with the top byte dropped: 0x80123456 gives 0x123456. The
    // colour with all bits set is the exception and gives -1, not 0xFFFFFF. The last case sits one
    // below that limit and must remain an ordinary id.
    const Case cases[] = {{0xFFFFFFFFu, -1}, {0x80123456u, 0x123456}, {0x01FFFFFEu, 0xFFFFFE}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.color);
        auto stock = BoxStock(10, 10, 1.0f, 2.0f);
        Visualizer(*stock).SetDefaultColor(c.color);
        qnvHeightFieldRenderManager& manager = stock->GetRenderManager();
        manager.SetIdMode(true);
        manager.BeginRender(stock->GetSubVolumes()->size(), true);
        PlainRecorder plain;
        Render(manager, *stock, &plain);
        EXPECT_EQ(std::set<std::int32_t>{c.id}, plain.ids);
        manager.EndRender();
    }
    auto stock = BoxStock(10, 10, 1.0f, 2.0f);
    qnvHeightFieldRenderManager& manager = stock->GetRenderManager();
    manager.BeginRender(stock->GetSubVolumes()->size(), true);
    PlainRecorder colours;
    Render(manager, *stock, &colours);
    EXPECT_EQ(std::set<std::int32_t>{-2}, colours.ids) << "colours carry no context";
    // The render before left the records clean. They are marked again so that the manager has
    // something to send and gets as far as choosing how to fill the unknown target.
    stock->MarkAllSubVolumesChanged();
    ThirdKind other;
    try
    {
        Render(manager, *stock, &other);
        ADD_FAILURE() << "no throw";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(misc::qnstring(L"Unknown renderer in qnvHeightFieldRenderManager::FillAbstractRenderer!"),
                  e.GetMessage());
    }
}

TEST(HeightFieldRenderManager, EndRenderQueuesTheDeletionsOfExistingGroupsInOrder)
{
    ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, 1);
    auto stock = BoxStock(10, 10, 1.0f, 2.0f);
    const std::size_t n = stock->GetSubVolumes()->size();
    ASSERT_EQ(9u, n);
    qnvHeightFieldRenderManager& manager = stock->GetRenderManager();
    misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations> commands(new Ardeval::qnvDeferredRenderOperations());
    manager.SetCommandList(commands);
    manager.BeginRender(n, true);
    Visualizer(*stock).SetRenderSwitch(true);
    IndexedRecorder target;
    Render(manager, *stock, &target);
    // Queues two entries per sub-volume, its triangle group and then its line group. With nine
    // sub-volumes that makes 18, starting with base and base + 9. The second value is the
    // visibility, 0 for hidden.
    manager.QueueGroupVisibility(false);
    const std::int32_t base = manager.GetGroupBase();
    ASSERT_EQ(2 * n, commands->visibilityChanges.size());
    EXPECT_EQ(std::make_pair(base, 0), commands->visibilityChanges[0]);
    EXPECT_EQ(std::make_pair(base + std::int32_t(n), 0), commands->visibilityChanges[1]);
    // The expected list must be built before EndRender, which clears the flags it is read from.
    // The order alternates by sub-volume: base, base + 9, base + 1, base + 10 and so on. The
    // middle one, number 4, has no lines and contributes base + 4 alone, which leaves 17 entries.
    std::vector<std::int32_t> expected;
    for (std::size_t m = 0; m < n; ++m)
    {
        const auto& record = (*stock->GetSubVolumes())[m];
        if (record.flags[0])
            expected.push_back(base + std::int32_t(m));
        if (record.flags[1])
            expected.push_back(base + std::int32_t(n + m));
    }
    manager.EndRender();
    EXPECT_EQ(expected, commands->groupDeletions);
    EXPECT_EQ(2 * n - 1, expected.size()) << "every sub-volume has triangles, all but the middle one lines";
    for (const auto& record : *stock->GetSubVolumes())
        EXPECT_EQ(0, record.flags[0] + record.flags[1]);
}

TEST(HeightFieldRenderManager, ARendererThrowingInSlotSevenLeavesItsRecordChangedAndTheOthersFilled)
{
    ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, true);
    for (int threads : {4, 1})
    {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        ScopedSetting<int> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, threads);
        auto stock = Stock45();
        // A cut wall inside sub-volume 7 whose move cannot be read.
        const auto& seventh = (*stock->GetSubVolumes())[7];
        // Leaving two nails uncut on each side keeps the step in height inside sub-volume 7. No
        // neighbour then has a wall with the unreadable move, and slot 7 is the only one that
        // throws.
        for (int i = seventh.minI + 2; i <= seventh.maxI - 2; ++i)
            for (int j = seventh.minJ + 2; j <= seventh.maxJ - 2; ++j)
            {
                stock->GetNail(i, j).height = 1.0f;
                stock->GetNail(i, j).vertexData.SetMoveIndex(5);
            }
        // Full rendering is forced so that the renderers really look at the cut nails and ask for
        // the wall's move.
        for (auto& record : *stock->GetSubVolumes())
            record.fastRenderOnly = false;
        qnvHeightFieldRenderManager& manager = stock->GetRenderManager();
        manager.SetWallMoveLookup(10, [](std::int32_t m, Ardeval::qnvHeightFieldWallMove&) -> bool {
            if (m == 5)
                throw misc::qnException(77, misc::qnstring(L"The move was released."));
            return false;
        });
        manager.BeginRender(45, true);
        IndexedRecorder target;
        // Taken before the render to show that the manager does not change the caller's OpenMP
        // default, not even when it leaves through an exception.
        const int before = omp_get_max_threads();
        try
        {
            Render(manager, *stock, &target);
            ADD_FAILURE() << "no throw";
        }
        catch (const misc::qnException& e)
        {
            // OpenMP does not let an exception leave a parallel region, so it has to be caught
            // inside and thrown again afterwards. Code and message must survive that trip
            // unchanged.
            EXPECT_EQ(77, e.GetCode());
            EXPECT_EQ(misc::qnstring(L"The move was released."), e.GetMessage());
        }
        EXPECT_EQ(before, omp_get_max_threads()) << "the calling thread's default stays";
        const auto& list = *stock->GetSubVolumes();
        // The serial run stops at the throw, after slots 0 to 6. With four threads the rest of the
        // first batch is still completed and sent, 20 - 1 = 19, but the two later batches do not
        // start.
        const std::size_t filled = threads == 1 ? 7 : 19;
        EXPECT_EQ(filled, target.Of('T').size());
        for (std::size_t m = 0; m < 45; ++m)
        {
            // Records that were not delivered must stay marked as changed, slot 7 among them,
            // because that mark is what brings them into the next render.
            const bool rendered = threads == 1 ? m < 7 : (m < 20 && m != 7);
            EXPECT_EQ(!rendered, list[m].changed) << m;
        }
        // The next render renders what is left once the move can be read.
        manager.SetWallMoveLookup(10, [](std::int32_t, Ardeval::qnvHeightFieldWallMove&) { return false; });
        target.calls.clear();
        Render(manager, *stock, &target);
        // Exactly the remainder is sent, 38 after the serial run and 26 after the parallel one, so
        // nothing is lost or rendered twice.
        EXPECT_EQ(45u - filled, target.Of('T').size());
        manager.SetWallMoveLookup(0, nullptr);
        manager.EndRender();
    }
}

TEST(HeightFieldRenderManager, TheNormalsListDrawsOneRedLinePerNail)
{
    constexpr int kSize = 64;
    au::qnOffscreenGLContext context(kSize, kSize);
    // GL calls need a current context, so nothing below may run before this succeeds.
    ASSERT_TRUE(context.MakeCurrent());
    {
        using GL = au::qnGLFunctions;
        GL::ScopedLock lock;
        // Declared before the manager, which is handed a plain pointer to it, and therefore
        // destroyed after it. The enclosing block ends before the context is released, so both are
        // destroyed while it is still current.
        au::qnGLResourceManager resources;
        auto stock = BoxStock(4, 4, 4.0f, 1.0f);
        for (auto& e : stock->GetHeightField().GetElements())
        {
            // Points the normals along x with a length of 3. A line drawn at that raw length would
            // still cover x = 2.6 for the first nail, so the dark sample there shows that the
            // length of the normal is not what sets the end of the line.
            e.vertexData.normal[0] = 3.0f;
            e.vertexData.normal[2] = 0.0f;
        }
        qnvHeightFieldRenderManager manager;
        manager.SetGLResourceManager(&resources);
        const std::size_t n = stock->GetSubVolumes()->size();
        manager.BeginRender(n, false);
        // Lines through pixel centres.
        const float origin[3] = {0.0f, 0.125f, 0.0f}, scale[3] = {4.0f, 4.0f, 2.0f};
        for (std::size_t m = 0; m < n; ++m)
            manager.CompileNormalsList(m, *stock, *stock->GetSubVolumes(), origin, scale);
        // x and y from -2 to 14, four pixels a unit.
        GL::glViewport(0, 0, kSize, kSize);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        // Sixteen units fall on 64 pixels. The origin's y of 0.125 then lands at (0.125 + 2) * 4 =
        // 8.5, the middle of pixel row 8, where rounding cannot move the line to a neighbouring
        // row.
        GL::glOrtho(-2.0, 14.0, -2.0, 14.0, -10.0, 10.0);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        // With depth test and lighting off, the lines reach the buffer in their plain colour and
        // are not hidden by one another.
        GL::glDisable(GL::GL_DEPTH_TEST);
        GL::glDisable(GL::GL_LIGHTING);
        GL::glClearColor(0, 0, 0, 1);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT);
        manager.GetGLRenderers().CallLists();
        const std::vector<std::uint8_t> image = context.ReadColor();
        // Returns the red byte of the pixel at a world position. The image starts with its top row
        // while y grows upwards, hence the flipped row. For x = 1 and y = 0.125 the pixel is 12,
        // 8, which is image row 55 and byte (55 * 64 + 12) * 4 = 14128.
        const auto at = [&](double x, double y) {
            const int px = int((x + 2.0) * 4.0), py = int((y + 2.0) * 4.0);
            return image[(std::size_t(kSize - 1 - py) * kSize + std::size_t(px)) * 4];
        };
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
            {
                SCOPED_TRACE(::testing::Message() << i << "," << j);
                EXPECT_EQ(255, at(4.0 * i + 1.0, 4.0 * j + 0.125)) << "on the line";
                EXPECT_EQ(0, at(4.0 * i + 2.6, 4.0 * j + 0.125)) << "past its end at s.z = 2";
            }
        manager.EndRender();
    }
    context.Release();
}
} // namespace height_field_render_manager_test
