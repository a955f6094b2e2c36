// The height-sorted sub-volume selector: its batches over sorted height
// ranges with the threshold's skip, the region hit test in its order of
// tests, and its picks on a stock against a walk over every sub-volume's
// box.
#include "ExtFieldTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>

#include <qnArdevalUtil/qnPolyLineTree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace height_sorted_selector_test
{
using namespace Ardeval;
using nailneighbourtest::Point;
using nailneighbourtest::ScopedSetting;
using Selector = qnHeightSortedSubvolumeSelector;
using Entry = Selector::Entry;
using Region = Selector::Region;
using P2 = cadcam::qnTPoint2d<float>;

cadcam::qn2dPolyLine<float> Rectangle(float x0, float y0, float x1, float y1)
{
    cadcam::qn2dPolyLine<float> line;
    for (const P2& p : {P2(x0, y0), P2(x1, y0), P2(x1, y1), P2(x0, y1), P2(x0, y0)})
        line.PushBackPoint(p);
    return line;
}

// Each box becomes a top-level entry of the region, so boxes listed together are separate areas
// and not holes. A hole has to be hung below its outline through children, as the hit test does
// with its ring.
Region Rectangles(std::initializer_list<std::array<float, 4>> boxes)
{
    Region region;
    for (const auto& b : boxes)
        region.emplace_back(Rectangle(b[0], b[1], b[2], b[3]));
    return region;
}

// 6 x 6 x 3 mm at 0.25 mm, sub-volumes of 8 nails (2 mm).
std::unique_ptr<qnvExtFieldWorkpiece> Stock()
{
    // The height of 3 mm is not a multiple of the 2 mm sub-volume, so the grid does not end flush
    // with the stock's top. The size is set before a selector exists, so that the selector and
    // Walk index the same grid.
    auto stock = nailneighbourtest::BoxStock(Point(0, 0, 0), Point(6, 6, 3), 0.25f);
    stock->GetRenderManager().SetSubVolumeSize(8);
    return stock;
}

// Drives TakeBatch directly, without a stock. The entries are listed by falling maximum because
// TakeBatch takes them as they come, and the cursor carries over from one step to the next.
TEST(HeightSortedSelector, BatchesFollowTheSortedRangesAndTheThreshold)
{
    struct Step
    {
        float threshold;
        std::size_t size;
        // The cursor expected after the call. It moves past skipped entries as well as taken ones,
        // so it can grow while the batch stays empty.
        std::size_t cursor;
    };
    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
        std::vector<Step> steps;
    };
    // The maxima fall from 10 to 9.56 while the minimum stays at 0, so the ranges overlap
    // throughout and just the size limit of 20 can split them.
    std::vector<Entry> overlapping;
    for (std::int32_t m = 0; m < 45; ++m)
        overlapping.push_back(Entry{m, 0.0f, 10.0f - 0.01f * float(m)});
    // Close to the lowest float, so no height in the cases falls below it and nothing is skipped.
    const float none = -3e38f;
    // A batch is opened by the highest entry left and takes in ranges that overlap it: 8 lies
    // above the minimum 0 and joins, -1 lies below it and waits for the next call. A maximum of 8
    // is dropped at threshold 9 but kept at threshold 8, so equality counts as still needed.
    const Case cases[] = {
        {"[0, 10] and [5, 8]: one batch", {{0, 0, 10}, {1, 5, 8}}, {{none, 2, 2}, {none, 0, 2}}},
        {"[0, 10] and [-5, -1]: two batches", {{0, 0, 10}, {1, -5, -1}}, {{none, 1, 1}, {none, 1, 2}}},
        {"45 overlapping: 20, 20, 5", overlapping, {{none, 20, 20}, {none, 20, 40}, {none, 5, 45}, {none, 0, 45}}},
        {"threshold 9 skips a maximum of 8", {{0, 9.5f, 10}, {1, 0, 8}}, {{none, 1, 1}, {9.0f, 0, 2}}},
        {"a threshold on the maximum keeps it", {{0, 9.5f, 10}, {1, 0, 8}}, {{none, 1, 1}, {8.0f, 1, 2}}},
        {"a flat range at the cursor takes nothing", {{0, 5, 5}, {1, 0, 4}}, {{none, 0, 0}, {none, 0, 0}}},
        {"nothing selected", {}, {{none, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::size_t cursor = 0;
        // The stale 99 shows whether TakeBatch empties its output: without that the first case
        // would end with three indices and not two.
        std::vector<std::int32_t> batch{99};
        for (const Step& s : c.steps)
        {
            const std::size_t before = cursor;
            Selector::TakeBatch(c.entries, cursor, s.threshold, batch);
            EXPECT_EQ(s.size, batch.size());
            EXPECT_EQ(s.cursor, cursor);
            // What a batch holds is the entries right behind the skipped ones.
            for (std::size_t b = 0; b < batch.size(); ++b)
                EXPECT_EQ(c.entries[cursor - batch.size() + b].index, batch[b]);
            // The batch starts at or behind the old cursor, so no entry is handed out twice. In
            // the threshold 9 case the second step goes from 1 to 2 with an empty batch, and 1 <=
            // 2 holds.
            EXPECT_LE(before, cursor - batch.size());
        }
    }
}

// MeetsRegion is asked without a call of Begin, so the test depends on the region given to the
// constructor and not on a selection.
TEST(HeightSortedSelector, TheRegionHitTestTakesContainedBoxesCornersAndCrossingEdges)
{
    auto stock = Stock();
    Region ring = Rectangles({{0, 0, 10, 10}});
    // The hole spans 2 to 8. The box from 4 to 5 lies wholly in it and meets nothing, while the
    // box with x from 1 to 3 crosses the rim at x = 2 and so covers material of the ring.
    ring[0].children.emplace_back(Rectangle(2, 2, 8, 8));
    struct Case
    {
        const char* name;
        Region region;
        std::array<float, 4> box;
        bool meets;
    };
    // The first three cases each need a different test to succeed. A region from 1.2 to 1.4
    // contains no corner of the box from 1 to 2, and the strip at y 1.4 to 1.6 passes between the
    // corners and sticks out on both sides, which leaves the edge crossings. Sharing the line x =
    // 2 has length but no area and must not count.
    const Case cases[] = {
        {"region box inside the plane box, no corner in the region", Rectangles({{1.2f, 1.2f, 1.4f, 1.4f}}),
         {1, 1, 2, 2}, true},
        {"a corner inside", Rectangles({{1.5f, 1.5f, 3, 3}}), {1, 1, 2, 2}, true},
        {"a strip crossing two edges", Rectangles({{0, 1.4f, 5, 1.6f}}), {1, 1, 2, 2}, true},
        {"beside it", Rectangles({{3, 3, 4, 4}}), {1, 1, 2, 2}, false},
        {"touching along an edge only", Rectangles({{2, 0, 3, 3}}), {1, 1, 2, 2}, false},
        {"inside the hole", ring, {4, 4, 5, 5}, false},
        {"across the hole's rim", ring, {1, 4, 3, 5}, true},
        {"second region", Rectangles({{3, 3, 4, 4}, {1.5f, 1.5f, 3, 3}}), {1, 1, 2, 2}, true},
        {"no regions", Region(), {1, 1, 2, 2}, false},
    };
    // With up along z and offset 0, the plane's coordinates are the world's x and y, so boxes and
    // regions can be written in stock millimetres.
    const float up[3] = {0, 0, 1};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Selector selector(*stock, up, 0.0f, c.region);
        const float box[4] = {c.box[0], c.box[1], c.box[2], c.box[3]};
        EXPECT_EQ(c.meets, selector.MeetsRegion(box));
    }
}

// The brute-force pick: every sub-volume not uniform (all of them with
// punching) whose z-projected box meets the region by positive area, with
// the heights of its box.
std::vector<Entry> Walk(qnvExtFieldWorkpiece& stock, float offset, float x0, float y0, float x1, float y1,
                        bool punching, float threshold)
{
    qnvExtFieldRenderManager::RenderInstance& instance = stock.GetRenderManager().GetRenderSubVolumes();
    const auto& grid = instance.subVolumes;
    std::vector<Entry> entries;
    for (std::int32_t i = 0; i < grid.GetCountX(); ++i)
        for (std::int32_t j = 0; j < grid.GetCountY(); ++j)
            for (std::int32_t k = 0; k < grid.GetCountZ(); ++k)
            {
                // The punching flag changes which sub-volumes are candidates, not the geometric
                // tests that follow.
                if (!punching && grid(i, j, k).uniform)
                    continue;
                const qnSubvolumeSelectorBase::Box b = qnSubvolumeSelectorBase::SubVolumeBox(i, j, k, grid);
                // Equality rejects as well, so a box that merely touches the region is left out,
                // in line with the hit test's touching case.
                if (b.max.x <= x0 || b.min.x >= x1 || b.max.y <= y0 || b.min.y >= y1)
                    continue;
                // Heights are measured from the plane, so the offset comes off before the
                // comparison. It is strict here: a maximum equal to the threshold is left out.
                if (b.max.z - offset > threshold)
                    entries.push_back(
                        Entry{std::int32_t(grid.IndexOf(i, j, k)), b.min.z - offset, b.max.z - offset});
            }
    return entries;
}

TEST(HeightSortedSelector, PicksTheSubVolumesOverTheRegionHighestFirst)
{
    struct Case
    {
        const char* name;
        float x0, y0, x1, y1;
        float offset;
        bool punching;
        float threshold;
    };
    const Case cases[] = {
        {"a square inside one column", 2.6f, 2.6f, 3.0f, 3.1f, 0.0f, false, -3e38f},
        {"the whole stock", -1, -1, 7, 7, 0.0f, false, -3e38f},
        {"the whole stock, punching", -1, -1, 7, 7, 0.0f, true, -3e38f},
        {"across columns, offset plane", 1, 1, 5, 3, 1.5f, false, -3e38f},
        {"a threshold before the selection", -1, -1, 7, 7, 0.0f, true, 2.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new stock for each case, since the cut changes it. The pocket from 2.1 to 3.9 stays
        // 0.1 mm inside the column from 2 to 4, and it is open at the top because it reaches z 4
        // above the stock's 3.
        auto stock = Stock();
        // A pocket makes the middle column's sub-volumes other than the rest.
        stocktest::CutBox(*stock, Point(2.1f, 2.1f, 1.2f), Point(3.9f, 3.9f, 4));
        ScopedSetting<bool> punching(&qnvEngineDebug::m_EnablePunching, c.punching);
        const Region region = Rectangles({{c.x0, c.y0, c.x1, c.y1}});
        const float up[3] = {0, 0, 1};
        Selector selector(*stock, up, c.offset, region);
        // The threshold has to be in place before Begin, because the expected list already leaves
        // out what lies at or below it.
        selector.SetThreshold(c.threshold);
        // Starts as true so that the check below proves Begin has written it.
        bool whole = true;
        selector.Begin(whole);
        EXPECT_FALSE(whole);
        const std::vector<Entry> expected = Walk(*stock, c.offset, c.x0, c.y0, c.x1, c.y1, c.punching, c.threshold);
        // Without this, a region that selects nothing would let the comparisons below pass with no
        // entry looked at.
        ASSERT_FALSE(expected.empty());
        const std::vector<Entry>& entries = selector.GetEntries();
        EXPECT_EQ(expected.size(), selector.Count());
        // Sets, because Walk lists in grid order and the selector by height. An index listed twice
        // in place of another would pass the count but leave got smaller than want.
        std::set<std::int32_t> want, got;
        for (const Entry& e : expected)
            want.insert(e.index);
        for (std::size_t m = 0; m < entries.size(); ++m)
        {
            got.insert(entries[m].index);
            const auto it = std::find_if(expected.begin(), expected.end(),
                                         [&](const Entry& e) { return e.index == entries[m].index; });
            ASSERT_NE(it, expected.end());
            EXPECT_FLOAT_EQ(it->minimum, entries[m].minimum);
            EXPECT_FLOAT_EQ(it->maximum, entries[m].maximum);
            // Neighbours may be equal, as sub-volumes of one layer can share their top.
            if (m > 0)
            {
                EXPECT_GE(entries[m - 1].maximum, entries[m].maximum) << "highest first";
            }
        }
        EXPECT_EQ(want, got);

        // Drained in batches that each start at the highest entry left.
        std::size_t handed = 0;
        bool last = false;
        const std::int32_t* first = nullptr;
        const std::int32_t* behind = nullptr;
        // An empty batch ends the loop, and last keeps what that final call wrote. The threshold
        // does not change while draining, so nothing is skipped and Position equals the sum of the
        // batch sizes.
        while (std::size_t n = selector.NextBatch(first, behind, last))
        {
            EXPECT_EQ(std::size_t(behind - first), n);
            EXPECT_LE(n, qnSubvolumeSelectorBase::kBatchSize);
            handed += n;
            EXPECT_EQ(handed, selector.Position());
        }
        EXPECT_TRUE(last);
        EXPECT_EQ(expected.size(), handed);
    }
}

TEST(HeightSortedSelector, PunchingTestsUniformSubVolumesAndNoRegionSelectsNothing)
{
    auto stock = Stock();
    // Reaches 1 mm past the stock's 0 to 6 on each side, so no sub-volume can drop out by its
    // place in the plane.
    const Region all = Rectangles({{-1, -1, 7, 7}});
    const float up[3] = {0, 0, 1};
    std::size_t counts[2];
    // The setting ends with the loop body, so the selector without regions further down runs under
    // the value found before the test.
    for (const bool punching : {false, true})
    {
        ScopedSetting<bool> setting(&qnvEngineDebug::m_EnablePunching, punching);
        Selector selector(*stock, up, 0.0f, all);
        bool whole = true;
        selector.Begin(whole);
        counts[punching ? 1 : 0] = selector.Count();
    }
    const auto& grid = stock->GetRenderManager().GetRenderSubVolumes().subVolumes;
    EXPECT_EQ(grid.elements.size(), counts[1]) << "every sub-volume lies under the region";
    EXPECT_LT(counts[0], counts[1]) << "the uniform ones are passed over without punching";
    EXPECT_GT(counts[0], 0u);

    const Region none;
    Selector selector(*stock, up, 0.0f, none);
    bool whole = true;
    selector.Begin(whole);
    EXPECT_EQ(0u, selector.Count());
    // An empty selection reports its end on the first call, so a caller looping as in the test
    // above stops at once.
    const std::int32_t* first = nullptr;
    const std::int32_t* behind = nullptr;
    bool last = false;
    EXPECT_EQ(0u, selector.NextBatch(first, behind, last));
    EXPECT_TRUE(last);
    EXPECT_EQ(0u, selector.Position());
}
} // namespace height_sorted_selector_test
