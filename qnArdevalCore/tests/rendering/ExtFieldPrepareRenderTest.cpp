// The render preparation of the three-direction stock and its selectors:
// batches, the selectors' picks and group deletions, the saved render state,
// healing on the serial and the parallel path, errors out of the loop, the
// log lines, thread-count independence, and the surface prepared after each
// move against a fresh full preparation of the same stock.
#include "GLTestSupport.h"
#include "StockLogTestSupport.h"
#include "StockTestSupport.h"
#include "triangulation/NailNeighbourStocks.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace ext_field_prepare_render_test
{
using namespace Ardeval;
using nailneighbourtest::Point;
using nailneighbourtest::ScopedSetting;
using Manager = qnvExtFieldRenderManager;
using Instance = Manager::RenderInstance;
using Triangle = std::array<float, 9>;

// The triangles of every sub-volume handed over, each as its sorted corners.
class Collector final : public qnPrimitivesHandler
{
public:
    // Replaces what was stored for this sub-volume and does not add to it. After several
    // preparations the map holds the latest triangles of each one, while handed keeps counting.
    void HandlePrimitives(qnvCollectTriangle& ct) override
    {
        std::vector<Triangle>& list = triangles[ct.linearIndex];
        list.clear();
        for (const Brenvik::CubeTriangle& t : ct.builder.GetTriangleList().GetTriangles())
        {
            std::array<std::array<float, 3>, 3> c;
            for (int v = 0; v < 3; ++v)
                for (int a = 0; a < 3; ++a)
                    c[std::size_t(v)][std::size_t(a)] = t.vertices[v].position[a];
            // Rotate the smallest corner first, keeping the orientation.
            const std::size_t s = std::size_t(std::min_element(c.begin(), c.end()) - c.begin());
            // Corners B, C, A with A the smallest become A, B, C. Sorting the corners outright
            // would make a triangle equal to its flipped counterpart.
            Triangle out;
            for (std::size_t v = 0; v < 3; ++v)
                for (std::size_t a = 0; a < 3; ++a)
                    out[v * 3 + a] = c[(s + v) % 3][a];
            list.push_back(out);
        }
        // The order in which triangles were produced must not matter when two runs are compared.
        std::sort(list.begin(), list.end());
        ++handed;
    }
    // A sub-volume handed over without triangles still gets an entry, with an empty list. The
    // number of keys is therefore the number handed over, not the number with triangles.
    std::map<std::int64_t, std::vector<Triangle>> triangles;
    std::size_t handed = 0;
};

class RecordingTarget final : public ArdevalUtil::qnvAbstractRendererBase
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    // Keeps ids in the order of deletion; the tests compare the whole vector, so a repeated
    // deletion would show.
    void DeleteGroup(std::int32_t id) override { deleted.push_back(id); }
    std::vector<std::int32_t> deleted;
};

// Selects the given indices; counts End.
class FixedSelector final : public qnSubvolumeSelectorBase
{
public:
    explicit FixedSelector(std::vector<std::int32_t> indices) : m_indices(std::move(indices)) {}
    // Copies the indices afresh and sets the cursor back, so the same selector can be begun more
    // than once.
    void Begin(bool& whole) override
    {
        whole = false;
        m_selection = m_indices;
        m_cursor = 0;
    }
    // Lets a test tell whether a preparation got as far as ending its selection.
    void End() override { ++ends; }
    int ends = 0;

private:
    std::vector<std::int32_t> m_indices;
};

// The stock measures size by size by half of that, with 0.25 between nails. A sub-volume of 8
// nails spans 2 units, so a side of 6 has 25 nails: three full sub-volumes and a fourth with a
// single nail column.
std::unique_ptr<qnvExtFieldWorkpiece> Stock(float size = 6.0f)
{
    auto stock = nailneighbourtest::BoxStock(Point(0, 0, 0), Point(size, size, size * 0.5f), 0.25f);
    stock->SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
    stock->GetRenderManager().SetSubVolumeSize(8);
    return stock;
}

const qnTriangulationFilter kNoFilter;

TEST(ExtFieldSelectors, BatchesOfTwenty)
{
    // 45 is no multiple of 20, so the last batch is a short one: 20 + 20 + 5.
    std::vector<std::int32_t> indices(45);
    for (std::size_t m = 0; m < indices.size(); ++m)
        indices[m] = std::int32_t(m);
    FixedSelector selector(indices);
    bool whole = true;
    selector.Begin(whole);
    EXPECT_EQ(45u, selector.Count());
    const std::int32_t* first = nullptr;
    const std::int32_t* behind = nullptr;
    bool last = true;
    const std::size_t sizes[] = {20, 20, 5};
    for (int b = 0; b < 3; ++b)
    {
        SCOPED_TRACE(b);
        EXPECT_EQ(sizes[b], selector.NextBatch(first, behind, last));
        // The batch is the half-open range from first to behind, so the difference is its length.
        EXPECT_EQ(std::ptrdiff_t(sizes[b]), behind - first);
        EXPECT_EQ(std::int32_t(b * 20), *first);
        // The end is reported together with the last indices, not by an extra empty batch after
        // them.
        EXPECT_EQ(b == 2, last);
    }
    EXPECT_EQ(45u, selector.Position());
    FixedSelector none({});
    none.Begin(whole);
    // Set to false first, so that the true below must come from the call itself.
    last = false;
    EXPECT_EQ(0u, none.NextBatch(first, behind, last));
    EXPECT_TRUE(last);
}

TEST(ExtFieldSelectors, AllAndPlanes)
{
    const auto stock = Stock();
    Instance& instance = stock->GetRenderManager().GetRenderSubVolumes();
    // Marks the records as uniform beforehand, so that Begin can be seen to clear the flag on each
    // one.
    for (qnBaseRenderSubVolume& r : instance.subVolumes.elements)
        r.uniform = true;
    qnAllSubvolumeSelector all(*stock);
    bool whole = false;
    all.Begin(whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(instance.subVolumes.elements.size(), all.Count());
    for (const qnBaseRenderSubVolume& r : instance.subVolumes.elements)
        EXPECT_FALSE(r.uniform);

    const float normal[3] = {1, 0, 0};
    // The plane lies a hair beyond the face at x = 1, at about 1.0000005. The first box must still
    // count as cut, while the one that starts at 1.01 must not.
    const std::vector<float> offsets = {1.0f + 5e-7f};
    qnPlanesSubvolumeSelector planes(*stock, normal, offsets);
    using Box = qnSubvolumeSelectorBase::Box;
    EXPECT_TRUE(planes.CutByPlanes(Box(Point(0, 0, 0), Point(1, 1, 1)))) << "touching a face";
    EXPECT_TRUE(planes.CutByPlanes(Box(Point(1, 0, 0), Point(2, 1, 1))));
    EXPECT_FALSE(planes.CutByPlanes(Box(Point(1.01f, 0, 0), Point(2, 1, 1))));
    const std::vector<float> none;
    // Without offsets there is no plane, so even a box of 9 units is not cut.
    EXPECT_FALSE(qnPlanesSubvolumeSelector(*stock, normal, none).CutByPlanes(Box(Point(0, 0, 0), Point(9, 9, 9))));
    // The section through the stock's middle picks the column of sub-volumes
    // it cuts that hold surface.
    const std::vector<float> middle = {3.1f};
    // Sub-volumes are 2 units wide here, so the plane at 3.1 falls into the column from 2 to 4.
    qnPlanesSubvolumeSelector section(*stock, normal, middle);
    section.Begin(whole);
    // The loop below would prove nothing on an empty selection, so that is ruled out first.
    ASSERT_GT(section.Count(), 0u);
    for (const std::int32_t m : section.GetSelection())
    {
        std::int32_t c[3];
        instance.subVolumes.CoordinatesOf(std::size_t(m), c[0], c[1], c[2]);
        const Box box = qnSubvolumeSelectorBase::SubVolumeBox(c[0], c[1], c[2], instance.subVolumes);
        EXPECT_TRUE(box.min.x <= 3.1f + 1e-5f && box.max.x >= 3.1f - 1e-5f);
        EXPECT_FALSE(instance.subVolumes[std::size_t(m)].uniform);
    }
}

TEST(ExtFieldSelectors, RendererSelectorPlainForm)
{
    const auto stock = Stock();
    Manager& manager = stock->GetRenderManager();
    Instance& instance = manager.GetRenderSubVolumes();
    Instance::Grid& grid = instance.subVolumes;
    RecordingTarget target;
    // The first false leaves out force all: the selector goes by the changed ranges. These are
    // still infinite on a new instance, which is why Begin reports the whole stock.
    qnRendererSubvolumeSelector first(*stock, &target, false, false, qnRendererSubvolumeSelector::Everything());
    bool whole = false;
    first.Begin(whole);
    EXPECT_TRUE(whole) << "the changed ranges were infinite";
    // Counts the sub-volumes that hold surface after Begin has set the flags. Uniform ones have
    // nothing to triangulate and must not be in the selection.
    std::size_t surface = 0;
    for (const qnBaseRenderSubVolume& r : grid.elements)
    {
        EXPECT_FALSE(r.changed);
        surface += r.uniform ? 0 : 1;
    }
    EXPECT_EQ(surface, first.Count());
    EXPECT_TRUE(target.deleted.empty()) << "nothing was drawn yet";
    first.End();
    EXPECT_FALSE(manager.HasChangedRegion()) << "another target empties the ranges";
    // A drawn sub-volume that became uniform loses both groups once.
    std::size_t m = 0;
    // Relies on the stock having at least one uniform sub-volume.
    while (!grid[m].uniform)
        ++m;
    // Makes the record look as if the sub-volume had been drawn before. Begin then has groups to
    // delete for it.
    grid[m].empty = false;
    std::int32_t c[3];
    grid.CoordinatesOf(m, c[0], c[1], c[2]);
    // The expected vector is the same in both passes: the first deletes both groups and sets empty
    // again, so the second finds nothing more to delete.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        // Ranges count nails, not sub-volumes. For c = 1 the range is 8 to 9, the first nail of
        // that sub-volume and no other.
        manager.InvalidateSubVolumes(RangeI(c[0] * 8, c[0] * 8 + 1), RangeI(c[1] * 8, c[1] * 8 + 1),
                                     RangeI(c[2] * 8, c[2] * 8 + 1), false);
        qnRendererSubvolumeSelector again(*stock, &target, false, false, qnRendererSubvolumeSelector::Everything());
        again.Begin(whole);
        EXPECT_FALSE(whole);
        EXPECT_EQ(0u, again.Count());
        EXPECT_EQ((std::vector<std::int32_t>{instance.GetTriangleGroupId(c[0], c[1], c[2]),
                                             instance.GetEdgeGroupId(c[0], c[1], c[2])}),
                  target.deleted);
        EXPECT_TRUE(grid[m].empty);
    }
    // The index box limits the pick.
    manager.InvalidateAllSubVolumes();
    // The ranges are half-open, so RangeI(0, 1) admits index 0 alone in x and y, while z stays
    // unlimited.
    const RangeI box[3] = {RangeI(0, 1), RangeI(0, 1), RangeI::Full()};
    qnRendererSubvolumeSelector boxed(*stock, nullptr, false, false, box);
    boxed.Begin(whole);
    for (const std::int32_t s : boxed.GetSelection())
    {
        grid.CoordinatesOf(std::size_t(s), c[0], c[1], c[2]);
        EXPECT_EQ(0, c[0]);
        EXPECT_EQ(0, c[1]);
    }
    // End keeps the ranges for the instance's own renderer without force all.
    manager.InvalidateSubVolumes(RangeI(0, 1), RangeI(0, 1), RangeI(0, 1), false);
    // The same kind of selector as before, but aimed at the instance's own renderer. End must now
    // leave the ranges alone, where End for the recording target emptied them.
    qnRendererSubvolumeSelector own(*stock, &instance.GetRenderer(), false, false,
                                    qnRendererSubvolumeSelector::Everything());
    own.End();
    EXPECT_TRUE(manager.HasChangedRegion());
    // With force all the selection covers the whole stock, so even for the own renderer no changed
    // range is left over after End.
    qnRendererSubvolumeSelector forced(*stock, &instance.GetRenderer(), true, true,
                                       qnRendererSubvolumeSelector::Everything());
    forced.Begin(whole);
    EXPECT_TRUE(whole);
    for (const qnBaseRenderSubVolume& r : grid.elements)
        EXPECT_FALSE(r.sentinelOnly) << "the hint reset";
    forced.End();
    EXPECT_FALSE(manager.HasChangedRegion());
}

TEST(ExtFieldSelectors, RendererSelectorDeferringForm)
{
    // 12 units long, so that a good part of the stock lies beyond the end of the move at x = 2.
    const auto stock = Stock(12.0f);
    Manager& manager = stock->GetRenderManager();
    // Switches on the deferring form, in which sub-volumes out of the move's reach may wait for a
    // later preparation.
    const ScopedSetting<std::int32_t> deferring(&qnvEngineDebug::m_SubvolumesUpdated, 1);
    Instance& instance = manager.GetRenderSubVolumes();
    Instance::Grid& grid = instance.subVolumes;
    // A move along +X ending at x = 2: the sub-volumes beyond are not reached.
    manager.SetLastMove(nailneighbourtest::FrameAt(-3, 0, 5), nailneighbourtest::FrameAt(2, 0, 5));
    RecordingTarget target;
    Collector drawn;
    std::size_t deferredAtFirst = 0;
    // The first round builds the deferred list, rounds 2 to 9 leave its length as it is, and the
    // tenth draws what is on it.
    for (int preparation = 1; preparation <= 10; ++preparation)
    {
        SCOPED_TRACE(preparation);
        // From the second round on only nail 0 in x counts as changed. There is something to
        // prepare each time, but none of it lies among the deferred sub-volumes.
        if (preparation > 1)
            manager.InvalidateSubVolumes(RangeI(0, 1), RangeI(0, 100), RangeI(0, 100), false);
        qnRendererSubvolumeSelector selector(*stock, &target, false, false,
                                             qnRendererSubvolumeSelector::Everything());
        manager.PrepareRender(drawn, selector, kNoFilter, true);
        EXPECT_EQ(preparation, manager.GetRenderCount());
        if (preparation == 1)
        {
            deferredAtFirst = manager.GetDeferredList().size();
            EXPECT_GT(deferredAtFirst, 0u);
            for (const std::int32_t m : manager.GetDeferredList())
            {
                std::int32_t c[3];
                grid.CoordinatesOf(std::size_t(m), c[0], c[1], c[2]);
                // The near side of the box is compared: a sub-volume that merely reaches across x
                // = 2 is within the move's reach and must not be deferred.
                EXPECT_GT(qnSubvolumeSelectorBase::SubVolumeBox(c[0], c[1], c[2], grid).min.x, 2.0f);
                EXPECT_EQ(0u, drawn.triangles.count(m)) << "not drawn yet";
            }
        }
        else if (preparation < 10)
        {
            EXPECT_EQ(deferredAtFirst, manager.GetDeferredList().size());
        }
    }
    EXPECT_TRUE(manager.GetDeferredList().empty()) << "drawn at the tenth";
    std::size_t withSurface = 0;
    for (const qnBaseRenderSubVolume& r : grid.elements)
        withSurface += r.uniform ? 0 : 1;
    // The map has one entry for each sub-volume ever handed over. Equal counts mean that the tenth
    // round caught up on the missing ones.
    EXPECT_EQ(withSurface, drawn.triangles.size());

    // A sub-volume that became uniform loses its groups in the caller's target.
    std::size_t m = 0;
    while (!grid[m].uniform)
        ++m;
    std::int32_t c[3];
    grid.CoordinatesOf(m, c[0], c[1], c[2]);
    manager.InvalidateSubVolumes(RangeI(c[0] * 8, c[0] * 8 + 1), RangeI(c[1] * 8, c[1] * 8 + 1),
                                 RangeI(c[2] * 8, c[2] * 8 + 1), false);
    // Drops what the ten preparations deleted, so that only this selector's deletions are
    // compared.
    target.deleted.clear();
    // Unlike in the plain form, the record's empty flag is not touched by hand; it stays as the
    // preparations left it, and both groups must still be deleted.
    qnRendererSubvolumeSelector selector(*stock, &target, false, false, qnRendererSubvolumeSelector::Everything());
    bool whole = false;
    selector.Begin(whole);
    EXPECT_EQ((std::vector<std::int32_t>{instance.GetTriangleGroupId(c[0], c[1], c[2]),
                                         instance.GetEdgeGroupId(c[0], c[1], c[2])}),
              target.deleted);
}

TEST(ExtFieldPrepareRender, RepairModeAndIndexDecomposition)
{
    struct ModeCase
    {
        std::int32_t eliminateSetting, type;
        bool eliminate, whole;
        int mode;
    };
    // With the setting at INT_MAX the arguments decide: no repair gives 0, repair of a part 1,
    // repair of the whole 2. With the setting at 1 the type decides, so type 2 gives mode 2 even
    // when the caller asks for no repair. A setting of 0 or type 3 gives 0.
    const ModeCase cases[] = {{INT_MAX, 0, false, false, 0}, {INT_MAX, 0, false, true, 0},
                              {INT_MAX, 0, true, false, 1},  {INT_MAX, 0, true, true, 2},
                              {1, 2, false, false, 2},       {1, 2, true, true, 2},
                              {0, 0, true, true, 0},         {1, 3, true, true, 0}};
    for (const ModeCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.eliminateSetting) + " " + std::to_string(c.type));
        const ScopedSetting<std::int32_t> e(&qnvEngineDebug::m_EliminateTVertices, c.eliminateSetting);
        const ScopedSetting<std::int32_t> t(&qnvEngineDebug::m_TVertexRepairType5x, c.type);
        EXPECT_EQ(c.mode, Manager::GetTVertexRepairMode(c.eliminate, c.whole));
    }
    const qnvFieldRenderSubVolumes3d<> grid(stocktest::Axis(4), stocktest::Axis(5), stocktest::Axis(6), 1);
    std::int32_t i, j, k;
    // x runs fastest, then y, then z. In a grid of 4 by 5 by 6, index 70 is 2 + 4 * 2 + 20 * 3.
    grid.CoordinatesOf(70, i, j, k);
    EXPECT_EQ(2, i);
    EXPECT_EQ(2, j);
    EXPECT_EQ(3, k);
}

struct Outcome
{
    Collector collected;
    Manager::PassReport report;
    // In this order: triangulated, healed locally, long heals, failed. They are totals of the
    // instance over its preparations, so tests on a reused stock compare differences.
    std::int32_t counters[4];
};

// A full non-committing preparation of every sub-volume.
Outcome PrepareAll(qnvExtFieldWorkpiece& stock)
{
    Outcome run;
    // Forces all sub-volumes and has no target, so no group is deleted and the pick does not
    // depend on which records are marked as changed.
    qnRendererSubvolumeSelector selector(stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
    run.report = stock.GetRenderManager().PrepareRender(run.collected, selector, kNoFilter, false);
    // Read only after the preparation, because callers may pass a stock whose render instance has
    // not been created before.
    const Instance::HealStatistics& h = stock.GetRenderManager().GetRenderInstance()->healStatistics;
    run.counters[0] = h.triangulated;
    run.counters[1] = h.local;
    run.counters[2] = h.longHeals;
    run.counters[3] = h.failed;
    return run;
}

// Adds nothing to the log fixture; the separate name groups the tests that read log lines.
class ExtFieldPrepareRenderLog : public stocktest::StockLogTest
{
};

TEST_F(ExtFieldPrepareRenderLog, NothingSelectedLeavesTheStateAndWritesNoLine)
{
    const auto stock = Stock();
    Manager& manager = stock->GetRenderManager();
    // Created before the messages are switched on, so that nothing logged while creating it can
    // appear among the lines checked below.
    manager.CreateInstance();
    ShowDebugMessages(false, "ShowTriangleNumber=1\n");
    // A copy of the records, taken while they are still marked as changed from their creation.
    std::vector<qnBaseRenderSubVolume> before = manager.GetRenderInstance()->subVolumes.elements;
    for (const bool commit : {true, false})
    {
        FixedSelector none({});
        Collector collected;
        manager.PrepareRender(collected, none, kNoFilter, commit);
        // With nothing selected the preparation stops before End. That is what keeps the changed
        // region for the next one.
        EXPECT_EQ(0, none.ends);
        EXPECT_EQ(0u, collected.handed);
    }
    EXPECT_TRUE(LogLines().empty());
    EXPECT_TRUE(manager.HasChangedRegion());
    EXPECT_EQ(before.size(), manager.GetRenderInstance()->subVolumes.elements.size());
    for (std::size_t m = 0; m < before.size(); ++m)
        EXPECT_TRUE(manager.GetRenderInstance()->subVolumes[m].changed);
}

TEST_F(ExtFieldPrepareRenderLog, PreparationLines)
{
    const auto stock = Stock();
    ShowDebugMessages(false, "ShowTriangleNumber=1\nLogDurations=1\n");
    // The logged total counts the triangulated triangles, before any repair.
    const ScopedSetting<std::int32_t> noRepair(&qnvEngineDebug::m_EliminateTVertices, 0);
    // Forces everything, so the reported number covers the whole stock.
    const Outcome run = PrepareAll(*stock);
    const std::vector<std::string> lines = LogLines();
    const auto at = std::find(lines.begin(), lines.end(),
                              "Number of Triangles in Draw/Render: " + std::to_string(run.report.triangles));
    // The two lines behind the total are read by position. If the total were not found the
    // difference would be 0, and this stops the test before at[1] is touched.
    ASSERT_LE(3, lines.end() - at);
    // rfind with position 0 only tests the start of the line, so other text before the name would
    // fail.
    EXPECT_EQ(0u, at[1].rfind("triangulationTime=", 0));
    EXPECT_NE(std::string::npos, at[1].find(", postProcessTime="));
    EXPECT_EQ(0u, at[2].rfind("healTime=", 0));
    EXPECT_NE(std::string::npos, at[2].find(", triangAfterHealTime="));
    EXPECT_NE(std::string::npos, at[2].find(", repairTVertTime="));
    // The duration of the whole call is written when it ends and so must be the last line.
    EXPECT_NE(std::string::npos, lines.back().find(" in Ardeval::qnvExtFieldRenderManager::PrepareRender"));

    // A sub-volume that fails every time: the warning and the failed counter.
    ClearLog();
    // The probe takes the first sub-volume it is asked about and lets it fail on every try, so
    // neither heal can rescue it.
    std::int32_t failing = -1;
    stock->GetRenderManager().SetTriangulationProbe(
        [&failing](std::int32_t m, int)
        {
            if (failing < 0)
                failing = m;
            return m == failing;
        });
    // The probe writes the captured index without any lock, so only one thread may run it.
    const ScopedSetting<std::int32_t> serial(&qnvEngineDebug::m_TriangulateOpenMPThreads, 1);
    const Outcome failed = PrepareAll(*stock);
    // The first preparation has already added to the totals, so only the difference belongs to the
    // failing sub-volume.
    EXPECT_EQ(1, failed.counters[3] - run.counters[3]);
    std::int32_t c[3];
    stock->GetRenderManager().GetRenderInstance()->subVolumes.CoordinatesOf(std::size_t(failing), c[0], c[1], c[2]);
    // The warning names the sub-volume by its first nail: coordinates (1, 0, 0) appear as "(8,0,0,
    // size:8)".
    const std::string warning = "Warning: Render after heal failed! (" + std::to_string(c[0] * 8) + "," +
                                std::to_string(c[1] * 8) + "," + std::to_string(c[2] * 8) + ", size:8)";
    const std::vector<std::string> after = LogLines();
    EXPECT_NE(after.end(), std::find(after.begin(), after.end(), warning));
}

// The text after "Called from: " in the memory check's line, "" without one.
std::string MemoryCheckCaller(const std::vector<std::string>& lines)
{
    static const std::string marker = " Called from: ";
    for (const std::string& line : lines)
    {
        const std::size_t at = line.find(marker);
        // Both parts are required: the line must start as a memory line and also carry the marker,
        // since other lines may contain either text.
        if (line.rfind("Memory load: ", 0) == 0 && at != std::string::npos)
            return line.substr(at + marker.size());
    }
    return std::string();
}

// The message of the exception the call throws, "" without one.
template <typename Call> misc::qnstring MessageOf(Call call)
{
    // Catches only this exception type. Anything else passes through and fails the calling test
    // instead of looking like an empty message.
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage();
    }
    return misc::qnstring();
}

TEST_F(ExtFieldPrepareRenderLog, MemoryChecksNameTheirCallers)
{
    const auto stock = Stock();
    Manager& manager = stock->GetRenderManager();
    ShowDebugMessages();
    const misc::qnstring low = L"Memory critically low.";
    // A reference to the live setting, so each assignment takes effect at once. It is not scoped
    // and has to be put back by hand after each check.
    float& limit = qnvEngineDebug::GetInstance()->m_MaxMemoryLoad.value;
    const float unlimited = limit;
    // No memory load is below zero, so with a limit of -1 the next check must fail.
    limit = -1.0f;
    EXPECT_EQ(low, MessageOf([&] { manager.CreateInstance(); }));
    EXPECT_EQ("void qnvExtFieldRenderManager::CreateInstance()", MemoryCheckCaller(LogLines()));
    limit = unlimited;

    // The check before a batch; the non-committing preparation restores its records.
    manager.CreateInstance();
    Instance& instance = *manager.GetRenderInstance();
    // A count that no triangulation has set. It must still be there after each failed preparation
    // below, or the records were not restored.
    instance.subVolumes[3].triangleCount = 77;
    // With a single thread the order of the memory checks and the probe calls is fixed, so the
    // caller in the log is always the same.
    const ScopedSetting<std::int32_t> serial(&qnvEngineDebug::m_TriangulateOpenMPThreads, 1);
    ClearLog();
    limit = -1.0f;
    EXPECT_EQ(low, MessageOf([&] { PrepareAll(*stock); }));
    limit = unlimited;
    EXPECT_EQ("void qnvExtFieldRenderManager::Triangulate(CollectTriangleArray& ctArray,size_t &num)",
              MemoryCheckCaller(LogLines()));
    EXPECT_EQ(77u, instance.subVolumes[3].triangleCount);

    // The check after the batch: the load rises while it is triangulated.
    ClearLog();
    // The check before the batch still passes; the probe then lowers the limit while the batch
    // runs, so the check behind it is the first to fail. Returning false means that the
    // triangulation itself counts as good.
    manager.SetTriangulationProbe(
        [&limit](std::int32_t, int)
        {
            limit = -1.0f;
            return false;
        });
    EXPECT_EQ(low, MessageOf([&] { PrepareAll(*stock); }));
    limit = unlimited;
    // Without the probe removed, a later preparation would lower the limit again.
    manager.SetTriangulationProbe(nullptr);
    // The tab is part of the expected text; replacing it with a space would break the comparison.
    EXPECT_EQ("CheckMemoryLoad void qnvExtFieldRenderManager::Triangulate( GLsizei\t*t_ids, size_t &num)",
              MemoryCheckCaller(LogLines()));
    EXPECT_EQ(77u, instance.subVolumes[3].triangleCount);
}

// Counts the flushes of buffered cuts a preparation asks for.
class FlushCountingStock final : public qnvExtFieldWorkpiece
{
public:
    // Counts first and then does the real work, so the stock behaves like its base class.
    bool FlushPendingCuts() override
    {
        ++flushes;
        return qnvExtFieldWorkpiece::FlushPendingCuts();
    }
    int flushes = 0;
};

TEST(ExtFieldPrepareRender, PendingCutsAreAppliedUnlessDeferredAndCommitted)
{
    // Set up by hand because the helper Stock() can't return this derived type.
    FlushCountingStock stock;
    stock.SetDirectionMode(true);
    stock.InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(6, 6, 3)), 0.0f, qnvExtFieldWorkpiece::Box(),
                                 0.25f, qnvExtFieldWorkpiece::Box());
    stock.SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
    Manager& manager = stock.GetRenderManager();
    manager.SetSubVolumeSize(8);
    manager.CreateInstance();
    struct FlushCase
    {
        std::int32_t deferred;
        bool commit;
        bool flushed;
    };
    // Three of the four combinations apply the pending cuts. Only a committing preparation with
    // deferring switched on leaves them waiting.
    const FlushCase cases[] = {{0, true, true}, {0, false, true}, {1, false, true}, {1, true, false}};
    for (const FlushCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.deferred) + (c.commit ? " commit" : " keep"));
        const ScopedSetting<std::int32_t> deferred(&qnvEngineDebug::m_SubvolumesUpdated, c.deferred);
        stock.flushes = 0;
        // One index is enough to get past the empty selection, and handed must then be exactly 1.
        FixedSelector first({0});
        Collector collected;
        manager.PrepareRender(collected, first, kNoFilter, c.commit);
        EXPECT_EQ(1u, collected.handed);
        // Only whether a flush was asked for matters, not how often.
        EXPECT_EQ(c.flushed, stock.flushes > 0) << stock.flushes;
    }
}

// The stock's drawn flag: set by every preparation that gets past its
// switches (an empty selection and a non-committing export included), left
// by one that does not, cleared when the field is laid out again.
TEST(ExtFieldPrepareRender, EveryPreparationMarksTheStockDrawn)
{
    struct DrawnCase
    {
        const char* name;
        bool allDirections, generate, commit;
        std::vector<std::int32_t> picked;
        bool drawn;
    };
    // The first three rows differ in commit and selection and must all set the flag. The last two
    // stop at a switch, one because no triangles are wanted, the other because only one nail
    // direction exists.
    const DrawnCase cases[] = {{"commit", true, true, true, {0}, true},
                               {"export", true, true, false, {0}, true},
                               {"nothing selected", true, true, true, {}, true},
                               {"no triangles asked", true, false, true, {0}, false},
                               {"Z nails only", false, true, true, {0}, false}};
    for (const DrawnCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ScopedSetting<bool> generate(&qnvEngineDebug::m_GenerateTriangles, c.generate);
        // A new stock for each row, since a flag left set by an earlier row would hide a
        // preparation that does not set it.
        qnvExtFieldWorkpiece stock;
        stock.SetDirectionMode(c.allDirections);
        stock.InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(6, 6, 3)), 0.0f,
                                     qnvExtFieldWorkpiece::Box(), 0.25f, qnvExtFieldWorkpiece::Box());
        stock.SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
        stock.GetRenderManager().SetSubVolumeSize(8);
        EXPECT_FALSE(stock.IsRenderPrepared());
        FixedSelector selector(c.picked);
        Collector collected;
        stock.GetRenderManager().PrepareRender(collected, selector, kNoFilter, c.commit);
        EXPECT_EQ(c.drawn, stock.IsRenderPrepared());
        // A new layout has not been drawn yet.
        stock.InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(4, 4, 2)), 0.0f,
                                     qnvExtFieldWorkpiece::Box(), 0.25f, qnvExtFieldWorkpiece::Box());
        // The flag must go down even in the rows where it had just been set.
        EXPECT_FALSE(stock.IsRenderPrepared());
    }
}

TEST(ExtFieldPrepareRender, TheStockBoxDiagonalIsDrawnOnlyWhenAsked)
{
    const auto stock = Stock();
    // Comes before the recording GL is installed, so calls made while the instance is created are
    // not recorded.
    stock->GetRenderManager().CreateInstance();
    gltest::RecordingGL gl;
    const ArdevalUtil::qnGLFunctions::ScopedLock lock;
    for (const bool shown : {false, true})
    {
        SCOPED_TRACE(shown);
        const ScopedSetting<bool> show(&qnvEngineDebug::m_ShowCurrentStockBoundingBox, shown);
        gl.ClearCalls();
        // Nothing is selected, so no triangles are drawn and the calls recorded can only belong to
        // the diagonal.
        FixedSelector none({});
        Collector collected;
        stock->GetRenderManager().PrepareRender(collected, none, kNoFilter, true);
        // One line between opposite corners of the 6 by 6 by 3 stock. With the switch off the
        // recorded list must be empty, so even a lone glColor4f would fail.
        const std::vector<std::string> expected = {"glColor4f 1 1 0 1", "glBegin 1", "glVertex3f 0 0 0",
                                                   "glVertex3f 6 6 3", "glEnd"};
        EXPECT_EQ(shown ? expected : std::vector<std::string>(), gl.Calls());
    }
}

// "EnablePunching": the sheet is drawn as its top plane only, once, by the
// sub-volumes of the traced layer; the plane's area is the stock's top face.
TEST(ExtFieldPrepareRender, APunchedSheetIsDrawnAsItsTopPlaneOnce)
{
    for (const int threads : {1, 4})
    {
        SCOPED_TRACE(threads);
        const ScopedSetting<std::int32_t> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, threads);
        const ScopedSetting<bool> punching(&qnvEngineDebug::m_EnablePunching, true);
        // A new stock for each thread count, made after the punching switch is on.
        const auto stock = Stock();
        const Outcome run = PrepareAll(*stock);
        const Instance::Grid& grid = stock->GetRenderManager().GetRenderInstance()->subVolumes;
        // With one layer only, the check that upper layers stay empty would have nothing to look
        // at.
        ASSERT_GT(grid.GetCountZ(), 1);
        double area = 0.0;
        std::size_t total = 0;
        for (const auto& [index, list] : run.collected.triangles)
        {
            std::int32_t c[3];
            grid.CoordinatesOf(std::size_t(index), c[0], c[1], c[2]);
            // The far row of sub-volumes holds one nail column only: no area.
            const bool inner = c[0] + 1 < grid.GetCountX() && c[1] + 1 < grid.GetCountY();
            // The condition works both ways: inner sub-volumes of layer 0 must have triangles, and
            // the others must have none.
            EXPECT_EQ(c[2] == 0 && inner, !list.empty()) << index;
            total += list.size();
            for (const Triangle& t : list)
            {
                for (int v = 0; v < 3; ++v)
                    EXPECT_FLOAT_EQ(3.0f, t[std::size_t(v * 3 + 2)]);
                // The triangles lie flat at z = 3, so the cross product has only a z part, and
                // half its absolute value is the area.
                const double ux = t[3] - t[0], uy = t[4] - t[1], vx = t[6] - t[0], vy = t[7] - t[1];
                area += 0.5 * std::fabs(ux * vy - uy * vx);
            }
        }
        // Sub-volumes without triangles are handed over as well, so the count is that of the whole
        // grid.
        EXPECT_EQ(grid.GetCountX() * grid.GetCountY() * grid.GetCountZ(), std::int32_t(run.collected.handed));
        EXPECT_EQ(total, run.report.triangles);
        // The top face is 6 * 6 = 36. If a second layer drew the plane again the sum would come to
        // 72.
        EXPECT_NEAR(36.0, area, 1e-3);
        // No heal is tried on this path.
        EXPECT_EQ(0, run.counters[1] + run.counters[2] + run.counters[3]);
    }
}

// The alpha bytes of every corner handed over.
class AlphaCollector final : public qnPrimitivesHandler
{
public:
    void HandlePrimitives(qnvCollectTriangle& ct) override
    {
        for (const Brenvik::CubeTriangle& t : ct.builder.GetTriangleList().GetTriangles())
            for (int v = 0; v < 3; ++v)
            {
                // The top byte of the packed colour is the alpha; the other three bytes are
                // counted apart from it.
                ++alphas[t.vertices[v].colour >> 24];
                ++colours[t.vertices[v].colour & 0xFFFFFFu];
            }
    }
    std::map<std::uint32_t, std::size_t> alphas;
    std::map<std::uint32_t, std::size_t> colours;
};

// The sub-volume's colour is its first nail point's: its alpha reaches every
// corner of the cube path (both thread counts). The punched sheet's section
// takes the whole colour with its top byte cleared.
TEST(ExtFieldPrepareRender, TheSubVolumeColoursAlphaReachesEveryCorner)
{
    struct Case
    {
        int threads;
        bool punching;
        // The alpha expected at the corners, which for the punched case is not the one set on the
        // stock.
        std::uint8_t alpha;
    };
    for (const Case c : {Case{1, false, 255}, Case{1, false, 77}, Case{4, false, 128}, Case{1, true, 0}})
    {
        SCOPED_TRACE(::testing::Message() << c.threads << " " << c.punching << " " << int(c.alpha));
        const ScopedSetting<std::int32_t> count(&qnvEngineDebug::m_TriangulateOpenMPThreads, c.threads);
        const ScopedSetting<bool> punching(&qnvEngineDebug::m_EnablePunching, c.punching);
        const auto stock = Stock();
        // The punched case sets an alpha of 90 and expects 0, so a byte passed on unchanged would
        // be noticed.
        stock->GetEngineSharedData()->SetDefaultColor(qnvColorData(10, 20, 30, c.punching ? 90 : c.alpha));
        AlphaCollector collected;
        qnRendererSubvolumeSelector selector(*stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
        stock->GetRenderManager().PrepareRender(collected, selector, kNoFilter, false);
        // One single key means that no corner differs from the others in alpha.
        ASSERT_EQ(1u, collected.alphas.size());
        EXPECT_EQ(c.alpha, collected.alphas.begin()->first);
        EXPECT_GT(collected.alphas.begin()->second, 0u);
        if (c.punching)
        {
            // The bytes run from the lowest: 10 is 0x0A, 20 is 0x14 and 30 is 0x1E, which gives
            // 0x1E140A. The count must equal that of the alphas, so that no corner has another
            // colour.
            EXPECT_EQ((std::map<std::uint32_t, std::size_t>{{0x1E140Au, collected.alphas.begin()->second}}),
                      collected.colours);
        }
    }
}

TEST(ExtFieldPrepareRender, CommitFalseRestoresTheRenderState)
{
    const auto stock = Stock();
    Manager& manager = stock->GetRenderManager();
    manager.CreateInstance();
    Instance& instance = *manager.GetRenderInstance();
    // Values set by hand that a real preparation would overwrite, so the restore can be seen.
    // Without them the old and new state might agree by chance.
    instance.subVolumes[3].triangleCount = 77;
    instance.changedRanges[1] = RangeI(1, 2);
    const std::vector<qnBaseRenderSubVolume> records = instance.subVolumes.elements;
    const Outcome run = PrepareAll(*stock);
    // Shows that the pass really triangulated; otherwise unchanged records would prove nothing.
    EXPECT_GT(run.report.triangles, 10u);
    for (std::size_t m = 0; m < records.size(); ++m)
    {
        EXPECT_EQ(records[m].changed, instance.subVolumes[m].changed);
        EXPECT_EQ(records[m].triangleCount, instance.subVolumes[m].triangleCount);
        EXPECT_EQ(records[m].uniform, instance.subVolumes[m].uniform);
    }
    // Axis 1 must keep the narrow range set above, while axis 0 was never narrowed and stays
    // infinite.
    EXPECT_EQ(RangeI(1, 2), instance.changedRanges[1]);
    EXPECT_EQ(RangeI::Full(), instance.changedRanges[0]);

    // Committing keeps the counts, sets the factor and empties the ranges.
    Collector drawn;
    // Not forced, unlike PrepareAll, so this pick depends on the changed ranges and may cover only
    // a part of the stock.
    qnRendererSubvolumeSelector selector(*stock, nullptr, false, false, qnRendererSubvolumeSelector::Everything());
    manager.PrepareRender(drawn, selector, kNoFilter, true);
    std::uint64_t sum = 0;
    for (const auto& entry : drawn.triangles)
    {
        const qnBaseRenderSubVolume& r = instance.subVolumes[std::size_t(entry.first)];
        // The record's count and the triangles handed over must agree for each sub-volume the pass
        // reached.
        EXPECT_EQ(entry.second.size(), r.triangleCount);
        EXPECT_EQ(1, r.refineFactor);
        EXPECT_FALSE(r.changed);
        sum += r.triangleCount;
    }
    EXPECT_GT(sum, 10u);
    EXPECT_FALSE(manager.HasChangedRegion());
}

TEST(ExtFieldPrepareRender, HealingOnBothPathsAndErrorsOutOfTheLoop)
{
    const auto stock = Stock();
    Manager& manager = stock->GetRenderManager();
    // Repair would add or move triangles after the heal, and the exact comparisons below are about
    // the heal alone.
    const ScopedSetting<std::int32_t> noRepair(&qnvEngineDebug::m_EliminateTVertices, 0);
    const Outcome plain = PrepareAll(*stock);
    ASSERT_GT(plain.collected.triangles.size(), 2u);
    // The second sub-volume handed over, so that the failing one has neighbours before and after
    // it in the order.
    const std::int64_t victim = std::next(plain.collected.triangles.begin())->first;
    struct PathCase
    {
        const char* name;
        std::int32_t threads;
        bool parallelSetting;
        bool disable;
        bool parallelLoop;
    };
    // The loop runs in parallel only with several threads, the setting on and nothing disabling
    // it. Each of the last three rows takes away exactly one of these.
    const PathCase paths[] = {{"4 threads", 4, true, false, true},
                              {"1 thread", 1, true, false, false},
                              {"switched off", 4, false, false, false},
                              {"disabled", 4, true, true, false}};
    std::map<std::int64_t, std::vector<Triangle>> firstHealed;
    // The triangulated total as it stood before the current round; it is brought up to date at the
    // end of each round.
    std::int32_t triangulated = plain.counters[0];
    for (const PathCase& path : paths)
    {
        SCOPED_TRACE(path.name);
        const ScopedSetting<std::int32_t> threads(&qnvEngineDebug::m_TriangulateOpenMPThreads, path.threads);
        const ScopedSetting<bool> parallel(&qnvEngineDebug::m_ParallelTriangulation, path.parallelSetting);
        manager.SetDisableParallelTriangulation(path.disable);
        std::vector<int> attempts;
        // Whether each try of the victim ran inside a parallel region.
        std::vector<bool> inRegion;
        manager.SetTriangulationProbe(
            [&](std::int32_t m, int attempt)
            {
                // Other sub-volumes leave before touching the shared vectors, so the critical
                // section is entered for the victim alone.
                if (m != victim)
                    return false;
#pragma omp critical(prepareRenderTestProbe)
                {
                    attempts.push_back(attempt);
                    inRegion.push_back(omp_in_parallel() != 0);
                }
                // Tries 0 and 1 fail and try 2 succeeds, which forces both the local and the long
                // heal and then lets the sub-volume through.
                return attempt < 2;
            });
        const Outcome healed = PrepareAll(*stock);
        // Only the first try runs in the loop; the heals and their tries
        // follow it on the calling thread.
        ASSERT_FALSE(inRegion.empty());
        EXPECT_EQ(path.parallelLoop, inRegion.front());
        for (std::size_t t = 1; t < inRegion.size(); ++t)
            EXPECT_FALSE(inRegion[t]) << "try " << t;
        // Repeated tries of the victim must not add to the total: it grows by the number handed
        // over, not by the number of tries.
        EXPECT_EQ(std::int32_t(healed.collected.handed), healed.counters[0] - triangulated)
            << "one triangulated count per sub-volume";
        // The first try, the try after the local heal when it changed
        // nails, then the long heal's try.
        ASSERT_GE(attempts.size(), 2u);
        // Two or three tries are possible, since try 1 is skipped when the local heal changed no
        // nail. The first must be 0 and the last 2 in either case.
        EXPECT_EQ(0, attempts.front());
        EXPECT_EQ(2, attempts.back());
        EXPECT_EQ(plain.collected.triangles.size(), healed.collected.triangles.size());
        EXPECT_EQ(1u, healed.report.localHeals);
        // The probe refers to this round's local vectors, so it has to be gone before they are.
        manager.SetTriangulationProbe(nullptr);
        const Outcome after = PrepareAll(*stock);
        triangulated = after.counters[0];
        EXPECT_EQ(healed.counters[1], after.counters[1]) << "no heal without a failure";
        // A heal in a non-committing preparation leaves nothing behind: the next one gives the
        // original triangles again.
        EXPECT_EQ(plain.collected.triangles, after.collected.triangles);
        // Every path heals to the same triangles.
        if (firstHealed.empty())
            firstHealed = healed.collected.triangles;
        EXPECT_TRUE(firstHealed == healed.collected.triangles);
        EXPECT_EQ(1u, healed.report.longHeals);
        EXPECT_EQ(0u, healed.report.failed);
        // Put back at once, so that neither the next row nor the checks after the loop run with
        // the parallel loop disabled.
        manager.SetDisableParallelTriangulation(false);
    }
    // Without "Heal" a failing sub-volume keeps its triangles; only the
    // triangulated counter moves.
    {
        const ScopedSetting<bool> heal(&qnvEngineDebug::m_Heal, false);
        // Fails on every try; with healing off there is no second try that could change the
        // result.
        manager.SetTriangulationProbe([&](std::int32_t m, int) { return m == victim; });
        // Only serves as the baseline: the same failing pass is run twice, and the totals are
        // compared between the two.
        const Outcome before = PrepareAll(*stock);
        const Outcome unhealed = PrepareAll(*stock);
        EXPECT_EQ(before.counters[1], unhealed.counters[1]);
        EXPECT_EQ(before.counters[2], unhealed.counters[2]);
        EXPECT_EQ(before.counters[3], unhealed.counters[3]);
        EXPECT_GT(unhealed.counters[0], before.counters[0]);
        EXPECT_EQ(plain.collected.triangles.at(victim), unhealed.collected.triangles.at(victim));
    }
    // An exception in one iteration reaches the caller unchanged; the
    // non-committing preparation restores the records.
    Instance& instance = *manager.GetRenderInstance();
    // A mark that the next pass would overwrite; it has to survive both kinds of exception on both
    // thread counts.
    instance.subVolumes[std::size_t(victim)].triangleCount = 4242;
    // An exception may not leave an OpenMP region by itself, so with 4 threads it has to be caught
    // inside and thrown again outside. The serial pass is held to the same result.
    for (const std::int32_t threads : {4, 1})
    {
        SCOPED_TRACE(threads);
        const ScopedSetting<std::int32_t> t(&qnvEngineDebug::m_TriangulateOpenMPThreads, threads);
        manager.SetTriangulationProbe(
            [&](std::int32_t m, int) -> bool
            {
                if (m == victim)
                    throw misc::qnException(0, L"Memory critically low.");
                return false;
            });
        try
        {
            PrepareAll(*stock);
            ADD_FAILURE() << "no throw";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(misc::qnstring(L"Memory critically low."), e.GetMessage());
        }
        // A second, unrelated type shows that the exception keeps its type on the way out and is
        // not turned into the library's own.
        manager.SetTriangulationProbe([&](std::int32_t m, int) -> bool {
            if (m == victim)
                throw std::length_error("vector");
            return false;
        });
        EXPECT_THROW(PrepareAll(*stock), std::length_error);
        EXPECT_EQ(4242u, instance.subVolumes[std::size_t(victim)].triangleCount);
        // Still marked as changed, so the next preparation picks the sub-volume up again.
        EXPECT_TRUE(instance.subVolumes[std::size_t(victim)].changed);
    }
    manager.SetTriangulationProbe(nullptr);
}

// A copy of the triangle list handed over for each sub-volume.
class ListKeeper final : public qnPrimitivesHandler
{
public:
    void HandlePrimitives(qnvCollectTriangle& ct) override
    {
        // Copied because the list belongs to the builder, while the test needs it after the call
        // has returned.
        lists[ct.linearIndex].AssignTriangles(ct.builder.GetTriangleList());
    }
    std::map<std::int64_t, Manager::RefinedTriangles> lists;
};

// An export of a refined sub-volume takes the triangles stored for it; a
// committing preparation triangulates it anew.
TEST(ExtFieldPrepareRender, AnExportTakesTheStoredRefinedTriangles)
{
    const auto stock = Stock();
    Manager& manager = stock->GetRenderManager();
    const ScopedSetting<std::int32_t> noRepair(&qnvEngineDebug::m_EliminateTVertices, 0);
    // Filled by the same kind of preparation as plain, but with the full triangle lists, which the
    // Collector reduces to corner positions.
    ListKeeper kept;
    {
        qnRendererSubvolumeSelector selector(*stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
        manager.PrepareRender(kept, selector, kNoFilter, false);
    }
    const Outcome plain = PrepareAll(*stock);
    // The donor's triangles, unlike the victim's, are stored for the victim.
    std::int64_t victim = -1, donor = -1;
    // The victim is the first sub-volume with triangles, and the donor the first later one whose
    // triangles differ. If they were alike, the result could not show where the triangles came
    // from.
    for (const auto& entry : plain.collected.triangles)
    {
        if (entry.second.empty())
            continue;
        if (victim < 0)
            victim = entry.first;
        else if (entry.second != plain.collected.triangles.at(victim))
        {
            donor = entry.first;
            break;
        }
    }
    // Fails when no two sub-volumes differ, in which case there would be nothing to store for the
    // victim.
    ASSERT_GE(donor, 0);
    Instance& instance = *manager.GetRenderInstance();
    std::int32_t c[3];
    instance.subVolumes.CoordinatesOf(std::size_t(victim), c[0], c[1], c[2]);
    Manager::RefinedTriangles::AuxiliaryList auxiliary(1);
    manager.StoreRefinedTriangles(c[0], c[1], c[2], kept.lists.at(donor), auxiliary);
    // A factor above 1 marks the record as refined, so the stored triangles stand in for a
    // triangulation.
    instance.subVolumes[std::size_t(victim)].refineFactor = 2;
    for (const std::int32_t threads : {1, 4})
    {
        SCOPED_TRACE(threads);
        const ScopedSetting<std::int32_t> t(&qnvEngineDebug::m_TriangulateOpenMPThreads, threads);
        const std::int32_t before = instance.healStatistics.triangulated;
        const Outcome exported = PrepareAll(*stock);
        // One less than the number handed over: the victim is passed on but not triangulated.
        EXPECT_EQ(std::int32_t(exported.collected.handed) - 1, exported.counters[0] - before)
            << "the refined sub-volume is not triangulated";
        // The victim must show the donor's triangles and the rest their own, so stored triangles
        // can't leak into other sub-volumes.
        for (const auto& entry : plain.collected.triangles)
            EXPECT_TRUE(exported.collected.triangles.at(entry.first) ==
                        plain.collected.triangles.at(entry.first == victim ? donor : entry.first))
                << "sub-volume " << entry.first;
        // The export leaves the factor at 2, so the second thread count starts from the same
        // state.
        EXPECT_EQ(2, instance.subVolumes[std::size_t(victim)].refineFactor);
    }
    Collector drawn;
    qnRendererSubvolumeSelector selector(*stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
    manager.PrepareRender(drawn, selector, kNoFilter, true);
    // The committing pass triangulates the victim itself, which ends the refinement: the factor
    // goes back to 1 and the victim's own triangles return.
    EXPECT_EQ(1, instance.subVolumes[std::size_t(victim)].refineFactor);
    EXPECT_TRUE(plain.collected.triangles.at(victim) == drawn.triangles.at(victim));
}

TEST(ExtFieldPrepareRender, SameTrianglesOnOneAndFourThreads)
{
    // The seed is fixed, so the random cuts are the same on each run.
    nailneighbourtest::StockCase c = nailneighbourtest::RandomCuts(3, 0.5f, 23u);
    qnvExtFieldWorkpiece& stock = c.scene->Ext();
    stock.SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
    stock.GetRenderManager().SetSubVolumeSize(4);
    Outcome runs[2];
    const std::int32_t counts[2] = {1, 4};
    for (int r = 0; r < 2; ++r)
    {
        const ScopedSetting<std::int32_t> threads(&qnvEngineDebug::m_TriangulateOpenMPThreads, counts[r]);
        // The preparation does not commit, so the second run starts from the same records as the
        // first.
        runs[r] = PrepareAll(stock);
    }
    // Makes sure that the cuts leave enough surface for the comparison to mean something.
    EXPECT_GT(runs[0].report.triangles, 1000u);
    EXPECT_EQ(runs[0].report.triangles, runs[1].report.triangles);
    EXPECT_TRUE(runs[0].collected.triangles == runs[1].collected.triangles);
}

// After every record and tile was marked, a committing pass on four threads
// (whose team refreshes the tiles before the walk and, with the repair
// through the pending map, gives each sub-volume its own edge map) leaves
// the uniformity flags and hands over the triangles of the serial pass.
TEST(ExtFieldPrepareRender, AFourThreadPassKeepsTheSerialPassesFlagsAndTriangles)
{
    // Settings "EliminateTVertices" and "TVertexRepairType5x", the mode.
    const std::int32_t modes[2][3] = {{0, 0, 0}, {1, 2, 2}};
    // The first row has no repair, the second the repair in mode 2. The last number is checked
    // against the mode the pass really used.
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m[2]);
        nailneighbourtest::StockCase c = nailneighbourtest::RandomCuts(3, 0.5f, 41u);
        // Set after the scene, whose engine starts from the defaults.
        const ScopedSetting<std::int32_t> eliminate(&qnvEngineDebug::m_EliminateTVertices, m[0]);
        const ScopedSetting<std::int32_t> type(&qnvEngineDebug::m_TVertexRepairType5x, m[1]);
        qnvExtFieldWorkpiece& stock = c.scene->Ext();
        stock.SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
        Manager& manager = stock.GetRenderManager();
        manager.SetSubVolumeSize(4);
        manager.CreateInstance();
        std::vector<std::array<bool, 4>> flags[2];
        Collector collected[2];
        const std::int32_t counts[2] = {1, 4};
        for (int r = 0; r < 2; ++r)
        {
            const ScopedSetting<std::int32_t> threads(&qnvEngineDebug::m_TriangulateOpenMPThreads, counts[r]);
            // The first pass commits and clears the marks. Without marking everything again the
            // second would find nothing to refresh and its flags would just be those of the first.
            manager.InvalidateAllSubVolumes();
            qnRendererSubvolumeSelector selector(stock, nullptr, true, false,
                                                 qnRendererSubvolumeSelector::Everything());
            manager.PrepareRender(collected[r], selector, kNoFilter, true);
            EXPECT_EQ(m[2], manager.GetLastPassRepairMode());
            // The three directional flags are compared along with the overall one, since a
            // difference in a single direction need not show in uniform.
            for (const qnBaseRenderSubVolume& v : manager.GetRenderInstance()->subVolumes.elements)
                flags[r].push_back({v.uniform != 0, v.xUniform != 0, v.yUniform != 0, v.zUniform != 0});
            for (int d = 0; d < 3; ++d)
            {
                const Instance::Tiling& tiling = manager.GetRenderInstance()->GetTiling(d);
                const std::int32_t perRow = tiling.GetLayout().groupsPerRow;
                // A tiling without groups has a row length of 0, and the test of perRow comes
                // first so that the loop body never divides by it. With 4 groups per row, group 9
                // is column 1 of row 2.
                for (std::size_t g = 0; perRow > 0 && g < tiling.GetGroupCount(); ++g)
                    EXPECT_FALSE(tiling.IsGroupChanged(std::int32_t(g % std::size_t(perRow)),
                                                       std::int32_t(g / std::size_t(perRow))))
                        << d << " " << g;
            }
        }
        EXPECT_GT(collected[0].handed, 10u);
        // flags[0] comes from the serial pass and flags[1] from the one on four threads, record by
        // record in grid order.
        EXPECT_EQ(flags[0], flags[1]);
        EXPECT_EQ(collected[0].handed, collected[1].handed);
        EXPECT_TRUE(collected[0].triangles == collected[1].triangles);
    }
}

// Area, vector area and the area-weighted centroid's first and second
// moments along the axes: equal for two triangulations of one surface.
struct SurfaceMoments
{
    // Index 0 is the area, 1 to 3 the vector area, 4 to 6 the centroid weighted by area, and 7 to
    // 9 each normal component weighted by the centroid on the same axis.
    double values[10] = {};
};

SurfaceMoments MomentsOf(const std::vector<Triangle>& triangles)
{
    SurfaceMoments m;
    for (const Triangle& t : triangles)
    {
        // The cross product of two edges is twice the vector area. For the corners (0,0,0),
        // (1,0,0), (0,1,0) it is (0,0,1), so the area is 0.5 and the z part of the vector area
        // 0.5.
        const double u[3] = {t[3] - t[0], t[4] - t[1], t[5] - t[2]};
        const double v[3] = {t[6] - t[0], t[7] - t[1], t[8] - t[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double area = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        m.values[0] += area;
        for (int a = 0; a < 3; ++a)
        {
            // The first corner is widened to double, so the sum is formed in double and rounding
            // stays small over many triangles.
            const double c = (double(t[std::size_t(a)]) + t[std::size_t(3 + a)] + t[std::size_t(6 + a)]) / 3.0;
            m.values[1 + a] += 0.5 * n[a];
            m.values[4 + a] += area * c;
            m.values[7 + a] += 0.5 * n[a] * c;
        }
    }
    return m;
}

// Each sub-volume handed over read the engine's moves through a reader of
// its own world box, whose locks are gone by then; a stock without an engine
// gives none.
class MoveReaders final : public qnPrimitivesHandler
{
public:
    void HandlePrimitives(qnvCollectTriangle& ct) override
    {
        // A missing list means that the stock has no engine. It is counted, so that a test can
        // demand either none or some.
        if (!ct.localSimulationList)
        {
            ++missing;
            return;
        }
        qnvLocalMoveList& local = ct.localSimulationList->GetLocal();
        // The region is kept for comparison after the preparation, while the lock state has to be
        // read here during the call.
        regions[ct.linearIndex] = local.GetRegion();
        locked += local.IsRegionLocked() ? 1 : 0;
    }
    std::map<std::int64_t, qnvLocalMoveList::Region> regions;
    std::size_t missing = 0, locked = 0;
};

TEST(ExtFieldPrepareRender, EverySubVolumeReadsTheMovesOfItsOwnBox)
{
    using namespace nailneighbourtest;
    // The scene brings an engine with it, which the plain helper Stock() does not.
    const std::unique_ptr<CutScene> scene = NewScene(3, 0.5f);
    qnvExtFieldWorkpiece& stock = scene->Ext();
    stock.SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
    stock.GetRenderManager().SetSubVolumeSize(4);
    MoveReaders readers;
    qnRendererSubvolumeSelector selector(stock, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
    stock.GetRenderManager().PrepareRender(readers, selector, kNoFilter, false);
    const Instance::Grid& grid = stock.GetRenderManager().GetRenderInstance()->subVolumes;
    EXPECT_EQ(0u, readers.missing);
    EXPECT_EQ(0u, readers.locked);
    // With a single sub-volume the check could not tell its own box from that of the whole stock.
    ASSERT_GT(readers.regions.size(), 1u);
    qnvWorkpiece::Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    for (const auto& [index, region] : readers.regions)
    {
        std::int32_t c[3];
        grid.CoordinatesOf(std::size_t(index), c[0], c[1], c[2]);
        for (std::size_t a = 0; a < 3; ++a)
        {
            // The box runs from the sub-volume's first nail to the first nail of the next one.
            // With 4 nails per sub-volume, c = 2 reaches from nail 8 to nail 12, so neighbouring
            // boxes share a face.
            EXPECT_FLOAT_EQ(s[a].origin + float(c[a] * 4) * s[a].spacing, region.min[a]) << index;
            EXPECT_FLOAT_EQ(s[a].origin + float(c[a] * 4 + 4) * s[a].spacing, region.max[a]) << index;
        }
    }

    // The counterpart without an engine: the sub-volumes are still handed over, but none of them
    // has a move list.
    const auto alone = Stock();
    MoveReaders none;
    qnRendererSubvolumeSelector all(*alone, nullptr, true, false, qnRendererSubvolumeSelector::Everything());
    alone->GetRenderManager().PrepareRender(none, all, kNoFilter, false);
    EXPECT_TRUE(none.regions.empty());
    EXPECT_GT(none.missing, 0u);
}

// After every move the sub-volumes the renderer selector prepares replace
// their earlier triangles; the result is the surface of a fresh full
// preparation, sub-volume by sub-volume (the same triangles, or another
// triangulation of the same surface where a nail through the sub-volume
// changed only outside it).
TEST(ExtFieldPrepareRender, IncrementalEqualsFullAfterEveryMove)
{
    using namespace nailneighbourtest;
    const ScopedSetting<std::int32_t> smooth(&qnvEngineDebug::m_SmoothAnimation, 1);
    // Repair could change triangles in one preparation and not in the other, which would upset the
    // comparison.
    const ScopedSetting<std::int32_t> noRepair(&qnvEngineDebug::m_EliminateTVertices, 0);
    const std::unique_ptr<CutScene> scene = NewScene(3, 0.5f);
    qnvExtFieldWorkpiece& stock = scene->Ext();
    stock.SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
    Manager& manager = stock.GetRenderManager();
    manager.SetSubVolumeSize(4);
    // Lives through the whole test like a real renderer: each pass replaces only the sub-volumes
    // it prepares, and older triangles stay.
    Collector drawn;
    // A fixed seed, so that a failure at a certain move can be repeated.
    std::mt19937 random(31);
    std::uniform_real_distribution<float> xy(0.0f, 20.0f), z(4.0f, 9.5f);
    std::size_t prepared = 0, total = 0;
    std::size_t same = 0, compared = 0;
    // Round 0 makes no cut and prepares the whole stock, which gives the later rounds something to
    // build on.
    for (int move = 0; move <= 50; ++move)
    {
        SCOPED_TRACE(move);
        if (move > 0)
        {
            const float h = z(random);
            // Ball and flat cutters alternate. Both ends of a move have the same height, so the
            // cuts run level.
            scene->Cut(move % 2 == 0 ? Cutter::Ball : Cutter::Flat, 1.5,
                       {{FrameAt(xy(random), xy(random), h), FrameAt(xy(random), xy(random), h)}});
        }
        manager.UpdateAfterCut();
        // The sentinel hint lets an untouched sub-volume take other (equal)
        // triangles; without it both preparations triangulate alike.
        manager.SetAllSentinelOnly(false);
        // The counter before this pass; the difference afterwards is what this one move prepared.
        const std::size_t handed = drawn.handed;
        qnRendererSubvolumeSelector selector(stock, nullptr, false, false, qnRendererSubvolumeSelector::Everything());
        manager.PrepareRender(drawn, selector, kNoFilter, true);
        const Instance::Grid& grid = manager.GetRenderInstance()->subVolumes;
        // A sub-volume that became uniform is no longer handed over, so its old triangles would
        // stay. Removing them here does what deleting the groups does for a real renderer.
        for (std::size_t m = 0; m < grid.elements.size(); ++m)
            if (grid[m].uniform)
                drawn.triangles.erase(std::int64_t(m));
        // Round 0 is left out, because its full preparation would spoil the ratio checked at the
        // end.
        if (move > 0)
        {
            prepared += drawn.handed - handed;
            total += grid.elements.size();
        }
        // The full comparison is costly and made only at moves 0, 5, 10 and so on up to 50. The
        // incremental state still goes through all the moves in between.
        if (move % 5 != 0)
            continue;
        // Does not commit, so the records the next incremental pass starts from stay as they are.
        const Outcome full = PrepareAll(stock);
        // Empty lists are left out on both sides: a sub-volume handed over without triangles
        // counts the same as one that was not handed over.
        std::map<std::int64_t, std::vector<Triangle>> expected;
        for (const auto& entry : full.collected.triangles)
            if (!entry.second.empty())
                expected.insert(entry);
        std::map<std::int64_t, std::vector<Triangle>> actual;
        for (const auto& entry : drawn.triangles)
            if (!entry.second.empty())
                actual.insert(entry);
        ASSERT_EQ(expected.size(), actual.size());
        compared += expected.size();
        for (const auto& entry : expected)
        {
            // Checked before actual is indexed, since operator[] would otherwise add an empty list
            // for the missing key.
            ASSERT_EQ(1u, actual.count(entry.first)) << "sub-volume " << entry.first;
            const SurfaceMoments e = MomentsOf(entry.second), g = MomentsOf(actual[entry.first]);
            // The tolerance grows with the value: for an area of 4 it is 0.005, and near zero it
            // stays at 0.001.
            for (int q = 0; q < 10; ++q)
                ASSERT_NEAR(e.values[q], g.values[q], 1e-3 * (1.0 + std::fabs(e.values[q])))
                    << "sub-volume " << entry.first << " moment " << q;
            // Counts identical triangle lists as well, because the moments alone also accept a
            // different triangulation of the same surface.
            same += entry.second == actual[entry.first] ? 1 : 0;
        }
    }
    // Summed over the 50 moves, fewer than a quarter of the sub-volumes may have been prepared. An
    // incremental pass that did everything each time would be correct but fail here.
    EXPECT_LT(prepared * 4, total) << "a move prepares only what it reached";
    EXPECT_GT(same * 2, compared) << "most sub-volumes have the very same triangles";
}
} // namespace ext_field_prepare_render_test
