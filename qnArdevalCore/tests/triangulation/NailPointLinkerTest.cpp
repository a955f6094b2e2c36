// The nail-point linker of a sub-volume: its edge cases, its storage, and
// oracles on real stocks (the partners it links against the sections they
// share, the components of its link graph against the material lattice).
#include "triangulation/NailNeighbourStocks.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

#include "StockLogTestSupport.h"
#include "stock/NailNeighbourCheckCounters.h"

#include <testsupport/AllocationCounting.h>

#include <qnArdevalCore/stock/qnvNailNeighboursConsistencyCheck.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

namespace nail_point_linker_test
{

namespace NailPointLinkerTest
{
using namespace nailneighbourtest;

TEST(NailPointLinkerStocks, FreshBoxStockLinksConsistently)
{
    const auto stock = BoxStock(Point(0, 0, 0), Point(3, 2.5f, 2), 0.25f);
    const Ardeval::NailNeighbourCheckResults r = Ardeval::CheckNailNeighbourConsistency(*stock);
    EXPECT_EQ((std::array<std::int32_t, 9>{}), nailneighbourcheck::Counters(r));
    NailPointLinker linker;
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *stock, WholeField(*stock), nullptr);
    EXPECT_FALSE(linker.references.empty());
    EXPECT_EQ(1u, LinkComponents(linker));
    EXPECT_EQ(1u, MaterialLatticeComponents(*stock));
}
TEST(NailPointLinkerStocks, LinksOfEverySectionOnCutStocks)
{
    for (const std::int32_t model : {3})
        for (StockCase& c : Stocks(model, 0.1f, true))
        {
            SCOPED_TRACE(c.name);
            Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
            NailPointLinker linker;
            Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, WholeField(stock), nullptr);
            const std::size_t missing = CheckLinks(linker).size();
            // Random cuts leave sections whose heal fails, and sections
            // that lose a point to a later heal stay unlinked.
            if (c.components != 0)
            {
                EXPECT_EQ(0u, missing);
            }
            if (c.components != 0)
            {
                EXPECT_EQ(c.components, LinkComponents(linker));
                EXPECT_EQ(c.components, MaterialLatticeComponents(stock));
            }
        }
}

// A section of two points on two edges links the points its entry recorded
// without looking them up: each must be the reference of its edge's key
// and the only one of that key, counted over all references, on cut
// stocks whose local heals moved points across the grid.
TEST(NailPointLinkerStocks, RecordedSectionPointsAreTheOnlyPointsOfTheirEdges)
{
    using Ardeval::qnvNailNeighbours::SectionEntry;
    std::size_t recorded = 0;
    for (const float spacing : {0.1f, 0.25f})
        for (StockCase& c : Stocks(3, spacing, true))
        {
            SCOPED_TRACE(c.name);
            Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
            NailPointLinker linker;
            Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, WholeField(stock), nullptr);
            std::map<std::array<std::int32_t, 4>, std::size_t> keys;
            for (const NailPointReference& r : linker.references)
                ++keys[{r.cell[0], r.cell[1], r.cell[2], r.direction}];
            const Ardeval::qnvNailNeighbours::SectionGrid& grid =
                Ardeval::qnvNailNeighbours::GetCachedStorage(linker).sectionGrid;
            for (std::size_t index = 0; index < grid.entries.size(); ++index)
            {
                const SectionEntry& e = grid.entries[index];
                if ((e.flags & SectionEntry::kSecondPoint) != 0 || e.count != 2 ||
                    e.points[0] == SectionEntry::kNoPoint || e.points[1] == SectionEntry::kNoPoint)
                    continue;
                int normal = 0;
                std::int32_t cell[3];
                grid.Decode(index, normal, cell);
                EXPECT_NE(e.points[0] & 3u, e.points[1] & 3u);
                for (const std::uint32_t tag : e.points)
                {
                    ASSERT_LT(tag >> 2, linker.references.size());
                    const NailPointReference& r = linker.references[tag >> 2];
                    const int edge = int(tag & 3u);
                    EXPECT_NE(0, e.flags & (1 << edge));
                    std::int32_t key[3];
                    int direction = 0;
                    Ardeval::qnvNailNeighbours::SectionEdgeKey(cell, normal, edge, key, direction);
                    EXPECT_TRUE(r.HasKey(key, direction)) << "entry " << index << " edge " << edge;
                    EXPECT_EQ(1u, (keys[{key[0], key[1], key[2], direction}]));
                    ++recorded;
                }
            }
        }
    EXPECT_GT(recorded, 1000u);
}

// The nail points of the ranges as a plain scan finds them: every nail of
// each view in turn (Z, Y, X), cell by cell, each element whose floor cell
// along the nail lies in the range.
struct CollectedPoint
{
    int direction;
    std::int32_t cell[3];
    const Ardeval::qnvSurfaceElement* element;
    std::uint32_t indexOnNail;
    bool operator==(const CollectedPoint& o) const
    {
        return direction == o.direction && cell[0] == o.cell[0] && cell[1] == o.cell[1] && cell[2] == o.cell[2] &&
               element == o.element && indexOnNail == o.indexOnNail;
    }
};

std::vector<CollectedPoint> ScanNailPoints(Ardeval::qnvExtFieldWorkpiece& stock, const CellRange& r)
{
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    const Ardeval::qnvUniformNailModelAdapter<Ardeval::qnvExtFieldWorkpiece> adapter(stock);
    const Ardeval::qnvAxisScalings scalings = adapter.GetScalings();
    std::vector<CollectedPoint> points;
    const int directions[3] = {2, 1, 0};
    for (const int d : directions)
    {
        const Ardeval::RangeI& ri = r[std::size_t((d + 1) % 3)];
        const Ardeval::RangeI& rj = r[std::size_t((d + 2) % 3)];
        const Ardeval::RangeI& rk = r[std::size_t(d)];
        const Scaling& along = scalings.Get(d);
        const float base = adapter.GetOffsets().Get(d);
        const float lo = Scaling::GetSignedOffset(rk.begin, along, base) - along.spacing / 2.0f;
        const float hi = Scaling::GetSignedOffset(rk.end, along, base) + along.spacing / 2.0f;
        for (std::int32_t i = std::max(ri.begin, 0); i < ri.end; ++i)
            for (std::int32_t j = std::max(rj.begin, 0); j < rj.end; ++j)
            {
                const Ardeval::qnvSurfaceElementList* nail = adapter.GetConstNailFastButUnsafe(d, i, j);
                if (nail == nullptr)
                    continue;
                for (std::size_t e = 0; e < nail->size(); ++e)
                {
                    const float h = (*nail)[e].height;
                    if (h < lo || h > hi)
                        continue;
                    const std::int32_t k = Scaling::GetFloorIndex(h, along.spacing, along.origin - base);
                    if (k < rk.begin || k > rk.end - 1)
                        continue;
                    CollectedPoint p{d, {i, j, k}, &(*nail)[e], std::uint32_t(e)};
                    Ardeval::qnvNailNeighbours::ToWorldOrder(p.cell[0], p.cell[1], p.cell[2], d);
                    points.push_back(p);
                }
            }
    }
    return points;
}

// Cells that share a nail (the stock's sentinels), runs of them broken by
// private nails, empty nails and windows reaching past the grid all give
// the points a plain scan gives, in its order.
TEST(NailPointLinkerStocks, TheCollectedPointsAreThoseOfAPlainScan)
{
    std::vector<StockCase> stocks = Stocks(3, 0.1f, true);
    for (StockCase& c : stocks)
    {
        SCOPED_TRACE(c.name);
        Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
        const CellRange whole = WholeField(stock);
        std::vector<CellRange> ranges = {whole};
        for (int a = 0; a < 3; ++a)
        {
            // A slab in the middle of each axis, and a window past each end.
            CellRange slab = whole;
            slab[std::size_t(a)] = Ardeval::RangeI(whole[std::size_t(a)].end / 3, whole[std::size_t(a)].end / 3 + 2);
            ranges.push_back(slab);
            CellRange past = whole;
            past[std::size_t(a)] = Ardeval::RangeI(-5, 7);
            past[std::size_t((a + 1) % 3)] =
                Ardeval::RangeI(whole[std::size_t((a + 1) % 3)].end - 9, whole[std::size_t((a + 1) % 3)].end + 70);
            ranges.push_back(past);
        }
        const std::vector<float> before = NailSnapshot(stock);
        for (const CellRange& range : ranges)
        {
            NailPointLinker linker;
            Ardeval::qnvNailNeighbours::LinkNailsInSubVolumeWithoutHealing(linker, stock, range, nullptr);
            const std::vector<CollectedPoint> expected = ScanNailPoints(stock, range);
            ASSERT_EQ(expected.size(), linker.references.size());
            for (std::size_t k = 0; k < expected.size(); ++k)
            {
                const NailPointReference& r = linker.references[k];
                const CollectedPoint got{r.direction, {r.cell[0], r.cell[1], r.cell[2]}, r.element, r.indexOnNail};
                ASSERT_TRUE(expected[k] == got) << "point " << k;
                EXPECT_EQ(std::int32_t(k), r.vectorIndex);
            }
        }
        EXPECT_TRUE(before == NailSnapshot(stock));
    }
}

class NailPointLinkerLog : public stocktest::StockLogTest
{
};

TEST_F(NailPointLinkerLog, AnEmptySubVolumeClearsTheGridAndHealsOnce)
{
    ShowDebugMessages(false, "ShowHealStats=1\n");
    const auto stock = BoxStock(Point(0, 0, 0), Point(3, 3, 3), 0.25f);
    NailPointLinker linker;
    // A first link fills the grid.
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *stock, WholeField(*stock), nullptr);
    ASSERT_FALSE(Ardeval::qnvNailNeighbours::GetCachedStorage(linker).sectionGrid.entries.empty());
    ClearLog();
    const CellRange inner = {Ardeval::RangeI(4, 8), Ardeval::RangeI(4, 8), Ardeval::RangeI(4, 8)};
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *stock, inner, nullptr);
    EXPECT_TRUE(linker.references.empty());
    const Ardeval::qnvNailNeighbours::SectionGrid& grid =
        Ardeval::qnvNailNeighbours::GetCachedStorage(linker).sectionGrid;
    EXPECT_TRUE(grid.entries.empty());
    EXPECT_EQ(0u, grid.countX);
    // HealSafe (on by default) walks each of the 4 x 4 nails of each field.
    EXPECT_EQ((std::vector<std::string>{"Heal: 0/0, failed: 0, long: 0/48, normal-adjust: 0/0"}), LogLines());
}

TEST_F(NailPointLinkerLog, ANailWithThreeElementsWarnsAndItsPointsAreLinked)
{
    ShowDebugMessages();
    const auto stock = BoxStock(Point(0, 0, 0), Point(3, 3, 3), 0.25f);
    // A third element on Z nail (5, 6), high above the lower half the
    // sub-volume takes.
    Ardeval::qnvSurfaceElementList* nail = stock->GetSurface(2).GetNailForWrite(5, 6);
    ASSERT_NE(nullptr, nail);
    ASSERT_EQ(2u, nail->size());
    Ardeval::qnvSurfaceElement extra = nail->back();
    extra.height += 0.05f;
    nail->push_back(extra);
    CellRange range = WholeField(*stock);
    range[2] = Ardeval::RangeI(0, range[2].end / 2);
    ClearLog();
    NailPointLinker linker;
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *stock, range, nullptr);
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                     "Warning: uneven number of nail-points at nailDir=2, ix=5, iy=6"));
    const NailPointReference* bottom = nullptr;
    for (const NailPointReference& r : linker.references)
        if (r.direction == 2 && r.cell[0] == 5 && r.cell[1] == 6)
            bottom = &r;
    ASSERT_NE(nullptr, bottom);
    EXPECT_EQ(0u, bottom->indexOnNail);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_NE(nullptr, bottom->links[slot]) << "slot " << slot;
    EXPECT_EQ(0u, CheckLinks(linker).size());
}

TEST(NailPointLinkerStocks, WithHealNewOffTheNailsStayAsTheyAre)
{
    std::vector<StockCase> stocks = Stocks(3, 0.1f, true);
    // After the engines, which read the settings when they start.
    ScopedSetting<bool> healNew(&Ardeval::qnvEngineDebug::m_HealNew, false);
    for (StockCase& c : stocks)
    {
        SCOPED_TRACE(c.name);
        Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
        const std::vector<float> before = NailSnapshot(stock);
        NailPointLinker linker;
        Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, WholeField(stock), nullptr);
        EXPECT_TRUE(before == NailSnapshot(stock));
        // Sections with an odd count stay unlinked; the others link consistently.
        CheckLinks(linker);
    }
}

// The linking marks the grid while it collects the points; without local
// heals nothing changes the grid after, so marking the linked references
// again by MarkSections gives the same entries, recorded points included,
// and the same touched words. Sub-volumes of the stock, the border ones
// short, and the whole field.
TEST(NailPointLinkerStocks, TheCollectionMarksTheGridAsMarkSectionsDoes)
{
    using Ardeval::qnvNailNeighbours::SectionEntry;
    std::vector<StockCase> stocks = Stocks(3, 0.25f, true);
    // After the engines, which read the settings when they start.
    ScopedSetting<bool> healNew(&Ardeval::qnvEngineDebug::m_HealNew, false);
    std::size_t marked = 0;
    for (StockCase& c : stocks)
    {
        SCOPED_TRACE(c.name);
        Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
        const CellRange whole = WholeField(stock);
        std::vector<CellRange> boxes = {whole};
        for (std::int32_t x = whole[0].begin; x + 1 < whole[0].end; x += 9)
            for (std::int32_t z = whole[2].begin; z + 1 < whole[2].end; z += 7)
                boxes.push_back({Ardeval::RangeI(x, std::min(x + 10, whole[0].end)), whole[1],
                                 Ardeval::RangeI(z, std::min(z + 8, whole[2].end))});
        NailPointLinker linker;
        NailPointLinker again;
        for (const CellRange& box : boxes)
        {
            Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, box, nullptr);
            if (linker.references.empty())
                continue;
            again.ranges = box;
            again.references = linker.references;
            Ardeval::qnvNailNeighbours::MarkSections(again);
            const Ardeval::qnvNailNeighbours::SectionGrid& linked =
                Ardeval::qnvNailNeighbours::GetCachedStorage(linker).sectionGrid;
            const Ardeval::qnvNailNeighbours::SectionGrid& remarked =
                Ardeval::qnvNailNeighbours::GetCachedStorage(again).sectionGrid;
            ASSERT_EQ(remarked.entries.size(), linked.entries.size());
            EXPECT_TRUE(remarked.touched == linked.touched);
            std::size_t differ = 0;
            for (std::size_t k = 0; k < linked.entries.size(); ++k)
            {
                const SectionEntry& a = linked.entries[k];
                const SectionEntry& b = remarked.entries[k];
                differ += a.flags != b.flags || a.count != b.count || a.points[0] != b.points[0] ||
                                  a.points[1] != b.points[1]
                              ? 1u
                              : 0u;
                marked += b.count != 0 ? 1u : 0u;
            }
            EXPECT_EQ(0u, differ);
        }
    }
    EXPECT_GT(marked, 1000u);
}

TEST(NailPointLinkerGrid, ASecondPointOnAnEdgeSetsBitFour)
{
    Ardeval::qnvNailNeighbours::SectionGrid grid;
    grid.Reset({Ardeval::RangeI(0, 4), Ardeval::RangeI(0, 4), Ardeval::RangeI(0, 4)});
    const std::int32_t cell[3] = {1, 2, 3};
    const Ardeval::qnvNailNeighbours::SectionEntry& e = grid.entries[grid.Index(2, cell)];
    struct Row
    {
        int edge;
        std::uint8_t flags;
        std::uint16_t count;
    };
    for (const Row& row : {Row{0, 1, 1}, Row{2, 5, 2}, Row{2, 21, 3}, Row{3, 29, 4}, Row{0, 29, 5}})
    {
        SCOPED_TRACE("edge " + std::to_string(row.edge));
        grid.Mark(2, cell, row.edge);
        EXPECT_EQ(row.flags, e.flags);
        EXPECT_EQ(row.count, e.count);
    }
    // Cells outside the grid are ignored.
    const std::int32_t outside[3] = {7, 0, 0};
    grid.Mark(2, outside, 0);
    std::size_t marked = 0;
    for (const Ardeval::qnvNailNeighbours::SectionEntry& x : grid.entries)
        marked += x.count;
    EXPECT_EQ(5u, marked);
}

TEST(NailPointLinkerGrid, IndexAndDecodeRoundTrip)
{
    std::mt19937 random(3);
    for (int trial = 0; trial < 20; ++trial)
    {
        const std::int32_t b[3] = {std::int32_t(random() % 40u) - 20, std::int32_t(random() % 40u) - 20,
                                   std::int32_t(random() % 40u) - 20};
        const std::int32_t n[3] = {1 + std::int32_t(random() % 9u), 1 + std::int32_t(random() % 9u),
                                   1 + std::int32_t(random() % 9u)};
        Ardeval::qnvNailNeighbours::SectionGrid grid;
        grid.Reset({Ardeval::RangeI(b[0], b[0] + n[0]), Ardeval::RangeI(b[1], b[1] + n[1]),
                    Ardeval::RangeI(b[2], b[2] + n[2])});
        SCOPED_TRACE("trial " + std::to_string(trial));
        for (int k = 0; k < 20; ++k)
        {
            // One cell of margin on each side.
            const std::int32_t cell[3] = {b[0] - 1 + std::int32_t(random() % std::uint32_t(n[0] + 2)),
                                          b[1] - 1 + std::int32_t(random() % std::uint32_t(n[1] + 2)),
                                          b[2] - 1 + std::int32_t(random() % std::uint32_t(n[2] + 2))};
            const int normal = int(random() % 3u);
            ASSERT_TRUE(grid.Holds(cell));
            const std::size_t index = grid.Index(normal, cell);
            ASSERT_LT(index, grid.entries.size());
            int decodedNormal = -1;
            std::int32_t decoded[3];
            grid.Decode(index, decodedNormal, decoded);
            EXPECT_EQ(normal, decodedNormal);
            EXPECT_EQ(cell[0], decoded[0]);
            EXPECT_EQ(cell[1], decoded[1]);
            EXPECT_EQ(cell[2], decoded[2]);
        }
    }
}

// Decode divides by multiplying with reciprocals that Reset keeps: every
// index of grids of many shapes (one count 2, long thin ones, a reset to
// other counts) decodes to a cell and normal that Index maps back to it.
TEST(NailPointLinkerGrid, EveryIndexDecodesToTheSectionItIndexes)
{
    const std::int32_t shapes[][6] = {{0, 0, 0, 0, 0, 0},     {0, 1, 0, 1, 0, 1},     {-5, 28, 7, 40, 1, 2},
                                      {3, 4, 100, 400, -2, 1}, {0, 257, 0, 3, 0, 65}, {-1000, -999, 0, 2, 5, 600}};
    Ardeval::qnvNailNeighbours::SectionGrid grid;
    for (const auto& shape : shapes)
    {
        grid.Reset({Ardeval::RangeI(shape[0], shape[1]), Ardeval::RangeI(shape[2], shape[3]),
                    Ardeval::RangeI(shape[4], shape[5])});
        SCOPED_TRACE("shape " + std::to_string(shape[0]) + ".." + std::to_string(shape[1]) + ", " +
                     std::to_string(shape[2]) + ".." + std::to_string(shape[3]) + ", " + std::to_string(shape[4]) +
                     ".." + std::to_string(shape[5]));
        ASSERT_EQ(grid.countX * grid.countY * grid.countZ * 3u, grid.entries.size());
        std::size_t wrong = 0;
        for (std::size_t index = 0; index < grid.entries.size(); ++index)
        {
            int normal = -1;
            std::int32_t cell[3];
            grid.Decode(index, normal, cell);
            if (normal < 0 || normal > 2 || !grid.Holds(cell) || grid.Index(normal, cell) != index)
                ++wrong;
        }
        EXPECT_EQ(0u, wrong);
    }
}

// A reset clears only what was marked since the last one: after marks
// in one shape, a reset to smaller counts and back to the first leaves
// every entry of each shape clear.
TEST(NailPointLinkerGrid, AResetToOtherCountsLeavesEveryEntryClear)
{
    const Ardeval::qnvNailNeighbours::CellRange large = {Ardeval::RangeI(0, 33), Ardeval::RangeI(32, 65),
                                                         Ardeval::RangeI(64, 97)};
    const Ardeval::qnvNailNeighbours::CellRange small = {Ardeval::RangeI(0, 33), Ardeval::RangeI(32, 65),
                                                         Ardeval::RangeI(96, 101)};
    Ardeval::qnvNailNeighbours::SectionGrid grid;
    const auto markSome = [&grid](const Ardeval::qnvNailNeighbours::CellRange& r)
    {
        for (std::int32_t x = r[0].begin - 1; x < r[0].end + 1; x += 5)
            for (std::int32_t z = r[2].begin - 1; z < r[2].end + 1; z += 2)
            {
                const std::int32_t cell[3] = {x, r[1].end, z};
                grid.Mark(x % 3 == 0 ? 0 : 2, cell, (x + z) & 3);
            }
    };
    const auto clear = [&grid]
    {
        std::size_t set = 0;
        for (const Ardeval::qnvNailNeighbours::SectionEntry& e : grid.entries)
            set += e.flags != 0 || e.count != 0 ? 1u : 0u;
        for (const std::uint64_t w : grid.touched)
            set += w != 0 ? 1u : 0u;
        return set;
    };
    grid.Reset(large);
    markSome(large);
    ASSERT_NE(0u, clear());
    grid.Reset(small);
    EXPECT_EQ(grid.countX * grid.countY * grid.countZ * 3u, grid.entries.size());
    EXPECT_EQ(0u, clear());
    markSome(small);
    ASSERT_NE(0u, clear());
    grid.Reset(large);
    EXPECT_EQ(grid.countX * grid.countY * grid.countZ * 3u, grid.entries.size());
    EXPECT_EQ(0u, clear());
}

// A Clear between links (an empty sub-volume) leaves no entries, and the
// next Reset, to any counts, gives every entry clear again.
TEST(NailPointLinkerGrid, AResetAfterAClearLeavesEveryEntryClear)
{
    const Ardeval::qnvNailNeighbours::CellRange large = {Ardeval::RangeI(0, 33), Ardeval::RangeI(32, 65),
                                                         Ardeval::RangeI(64, 97)};
    const Ardeval::qnvNailNeighbours::CellRange small = {Ardeval::RangeI(0, 33), Ardeval::RangeI(32, 65),
                                                         Ardeval::RangeI(96, 101)};
    Ardeval::qnvNailNeighbours::SectionGrid grid;
    const auto markSome = [&grid](const Ardeval::qnvNailNeighbours::CellRange& r)
    {
        for (std::int32_t x = r[0].begin - 1; x < r[0].end + 1; x += 3)
            for (std::int32_t z = r[2].begin - 1; z < r[2].end + 1; z += 2)
            {
                const std::int32_t cell[3] = {x, (r[1].begin + r[1].end) / 2, z};
                grid.Mark(x % 3 == 0 ? 1 : 2, cell, (x + z) & 3);
            }
    };
    const auto setEntries = [&grid]
    {
        std::size_t set = 0;
        for (const Ardeval::qnvNailNeighbours::SectionEntry& e : grid.entries)
            set += e.flags != 0 || e.count != 0 ? 1u : 0u;
        for (const std::uint64_t w : grid.touched)
            set += w != 0 ? 1u : 0u;
        return set;
    };
    // Each step: the ranges of the Reset after the Clear, and whether they
    // are marked before the Clear.
    const struct
    {
        const Ardeval::qnvNailNeighbours::CellRange* ranges;
        bool mark;
    } steps[] = {{&large, true}, {&small, true}, {&large, false}, {&small, false}, {&large, true}, {&large, true}};
    for (std::size_t k = 0; k < sizeof(steps) / sizeof(steps[0]); ++k)
    {
        grid.Reset(*steps[k].ranges);
        ASSERT_EQ(grid.countX * grid.countY * grid.countZ * 3u, grid.entries.size()) << "step " << k;
        EXPECT_EQ(0u, setEntries()) << "step " << k;
        if (steps[k].mark)
        {
            markSome(*steps[k].ranges);
            ASSERT_NE(0u, setEntries()) << "step " << k;
        }
        grid.Clear();
        EXPECT_TRUE(grid.entries.empty()) << "step " << k;
        EXPECT_TRUE(grid.touched.empty()) << "step " << k;
        EXPECT_EQ(0u, grid.countX) << "step " << k;
    }
}

TEST(NailPointLinkerStorage, ACopiedLinkerIsEmptyAndPositionsNeedALink)
{
    const auto stock = BoxStock(Point(0, 0, 0), Point(2, 2, 2), 0.25f);
    NailPointLinker linker;
    const NailPointReference unlinked;
    float p[3];
    try
    {
        linker.GetNailPointPosition(unlinked, p);
        ADD_FAILURE() << "no throw";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(std::wstring(L"Accessing QN_NULL pointer"), e.GetMessage());
    }
    linker.walkFlags[1] = true;
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *stock, WholeField(*stock), nullptr);
    ASSERT_FALSE(linker.references.empty());
    const NailPointReference& r = linker.references.front();
    linker.GetNailPointPosition(r, p);
    float q[3];
    const Ardeval::qnvUniformNailModelAdapter<Ardeval::qnvExtFieldWorkpiece> adapter(*stock);
    r.GetPosition(adapter.GetScalings(), adapter.GetOffsets(), q);
    EXPECT_EQ((std::array<float, 3>{q[0], q[1], q[2]}), (std::array<float, 3>{p[0], p[1], p[2]}));

    const NailPointLinker copy(linker);
    NailPointLinker assigned;
    assigned = linker;
    for (const NailPointLinker* l : {&copy, static_cast<const NailPointLinker*>(&assigned)})
    {
        EXPECT_TRUE(l->references.empty());
        EXPECT_TRUE(l->storage.IsNull());
        EXPECT_FALSE(l->walkFlags[1]);
        EXPECT_NE(nullptr, l->workspace.get());
        EXPECT_EQ(0, l->ranges[0].GetSize());
    }
}

// The 3-axis stock's X and Y nails are empty and all its tops lie in one
// cell of the synthetic Z axis.
CellRange ThreeAxisField(const Ardeval::qnvFieldWorkpiece& stock)
{
    const Ardeval::qnvNailGridView z = Ardeval::CreateNailGridView(stock);
    return {Ardeval::RangeI(0, z.first.count), Ardeval::RangeI(0, z.second.count),
            Ardeval::RangeI(0, Ardeval::ZAxisOf3AxisModel(stock).count)};
}

TEST(NailPointLinkerStocks, ThreeAxisTopsLinkToTheirFourNeighbours)
{
    for (StockCase& c : Stocks(1, 0.1f, true))
    {
        SCOPED_TRACE(c.name);
        Ardeval::qnvFieldWorkpiece& stock = c.scene->ThreeAxis();
        const CellRange range = ThreeAxisField(stock);
        NailPointLinker linker;
        Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, range, nullptr);
        const auto top = [&](int i, int j)
        { return i >= 0 && j >= 0 && i < range[0].end && j < range[1].end ? stock.GetNailHeight(i, j) : 0.0f; };
        std::size_t checked = 0, unlinked = 0;
        std::size_t tops = 0;
        for (int i = 0; i < range[0].end; ++i)
            for (int j = 0; j < range[1].end; ++j)
                tops += top(i, j) > 0.0f ? 1u : 0u;
        ASSERT_EQ(tops, linker.references.size());
        // Slots 0..3 reach the tops at (i + 1, j), (i, j + 1), (i - 1, j), (i, j - 1).
        const int di[4] = {1, 0, -1, 0}, dj[4] = {0, 1, 0, -1};
        for (const NailPointReference& r : linker.references)
        {
            EXPECT_EQ(2, r.direction);
            EXPECT_EQ(nullptr, r.nail);
            ASSERT_NE(nullptr, r.element);
            EXPECT_EQ(r.cell[2], linker.references.front().cell[2]);
            bool allInRange = true;
            for (int slot = 0; slot < 4; ++slot)
            {
                int normal = 0;
                std::int32_t section[3];
                Ardeval::qnvNailNeighbours::SectionOfSlot(2, slot, r.cell, normal, section);
                allInRange = allInRange && SectionInRange(normal, section, range);
            }
            if (!allInRange)
                continue;
            for (int slot = 0; slot < 4; ++slot)
            {
                const int i = r.cell[0] + di[slot], j = r.cell[1] + dj[slot];
                const NailPointReference* l = r.links[slot];
                if (!(top(i, j) > 0.0f))
                {
                    EXPECT_EQ(nullptr, l) << "slot " << slot;
                    ++unlinked;
                    continue;
                }
                ASSERT_NE(nullptr, l) << "slot " << slot << " at " << r.cell[0] << ", " << r.cell[1];
                EXPECT_EQ(i, l->cell[0]);
                EXPECT_EQ(j, l->cell[1]);
                ++checked;
            }
        }
        EXPECT_GT(checked, 0u);
        if (c.name == "through-hole")
        {
            EXPECT_GT(unlinked, 0u);
        }
    }
}

// The column walk links the 3-axis tops; the section scan, which runs while
// debug messages are on, is its independent twin: both must give the same
// references and the same links on every range a chunk pass asks for.
TEST(NailPointLinkerStocks, TheThreeAxisColumnLinksEqualTheSectionScan)
{
    struct DebugMessages
    {
        explicit DebugMessages(bool on) : old(Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        {
            Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value = on;
        }
        ~DebugMessages() { Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value = old; }
        bool old;
    };
    const auto indexOf = [](const NailPointReference* r) { return r == nullptr ? -1 : r->vectorIndex; };
    for (StockCase& c : Stocks(1, 0.1f, true))
    {
        SCOPED_TRACE(c.name);
        Ardeval::qnvFieldWorkpiece& stock = c.scene->ThreeAxis();
        const CellRange field = ThreeAxisField(stock);
        const std::int32_t nx = field[0].end, ny = field[1].end, nz = field[2].end;
        // The whole field, the chunk pass's form (z from -1), a block inside,
        // one hanging over the last columns, and a Z range whose last cell
        // holds the tops (nothing linked).
        const std::vector<CellRange> ranges = {
            field,
            {Ardeval::RangeI(0, nx), Ardeval::RangeI(0, ny), Ardeval::RangeI(-1, nz)},
            {Ardeval::RangeI(5, 21), Ardeval::RangeI(3, 19), Ardeval::RangeI(-1, nz)},
            {Ardeval::RangeI(nx - 7, nx + 4), Ardeval::RangeI(-2, 9), Ardeval::RangeI(-1, nz)},
            {Ardeval::RangeI(0, nx), Ardeval::RangeI(0, ny), Ardeval::RangeI(0, 2)}};
        std::size_t links = 0;
        for (std::size_t n = 0; n < ranges.size(); ++n)
        {
            SCOPED_TRACE(n);
            NailPointLinker columns, sections;
            {
                const DebugMessages quiet(false);
                Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(columns, stock, ranges[n], nullptr);
            }
            {
                const DebugMessages verbose(true);
                Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(sections, stock, ranges[n], nullptr);
            }
            ASSERT_EQ(sections.references.size(), columns.references.size());
            for (std::size_t k = 0; k < columns.references.size(); ++k)
            {
                const NailPointReference& a = columns.references[k];
                const NailPointReference& b = sections.references[k];
                ASSERT_EQ((std::array<std::int32_t, 3>{b.cell[0], b.cell[1], b.cell[2]}),
                          (std::array<std::int32_t, 3>{a.cell[0], a.cell[1], a.cell[2]}));
                EXPECT_EQ(b.direction, a.direction);
                EXPECT_EQ(b.element, a.element);
                EXPECT_EQ(b.nail, a.nail);
                EXPECT_EQ(b.indexOnNail, a.indexOnNail);
                EXPECT_EQ(b.vectorIndex, a.vectorIndex);
                EXPECT_EQ(nullptr, a.chainLink);
                for (int slot = 0; slot < 4; ++slot)
                {
                    ASSERT_EQ(indexOf(b.links[slot]), indexOf(a.links[slot]))
                        << "slot " << slot << " at " << a.cell[0] << ", " << a.cell[1];
                    links += a.links[slot] != nullptr ? 1u : 0u;
                }
            }
            if (n == ranges.size() - 1)
            {
                EXPECT_EQ(0u, links);
            }
            else if (n < 3)
            {
                EXPECT_GT(links, 0u);
            }
            links = 0;
        }
    }
}

// Tops on and next to the nodes of the synthetic Z axis, runs of them in
// one cell and steps across nodes: the column walk, which finds a top's
// cell from the last one, gives the cells and links of the section scan,
// which finds every top's cell anew.
TEST(NailPointLinkerStocks, ThreeAxisTopsOnTheNodesGetTheSectionScansCells)
{
    struct DebugMessages
    {
        explicit DebugMessages(bool on) : old(Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        {
            Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value = on;
        }
        ~DebugMessages() { Ardeval::qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value = old; }
        bool old;
    };
    CutScene scene(1, Point(0, 0, 0), Point(4, 4, 2), 0.25f);
    Ardeval::qnvFieldWorkpiece& stock = scene.ThreeAxis();
    const CellRange field = ThreeAxisField(stock);
    const ArdevalUtil::qnFieldCoordinateScaling z = Ardeval::ZAxisOf3AxisModel(stock);
    const float top = z.origin + static_cast<float>(z.count) * z.spacing;
    std::vector<float> heights;
    for (std::int32_t k = 0; k <= z.count; ++k)
    {
        const float node = z.origin + static_cast<float>(k) * z.spacing;
        const float next = z.origin + static_cast<float>(k + 1) * z.spacing;
        for (float h : {node, std::nextafter(node, 3e38f), 0.5f * (node + next), std::nextafter(next, -3e38f),
                        std::nextafter(node, -3e38f), node})
            if (h > 0.0f && h <= top)
                heights.push_back(h);
    }
    ASSERT_GT(heights.size(), 6u);
    std::size_t n = 0;
    for (int i = 0; i < field[0].end; ++i)
        for (int j = 0; j < field[1].end; ++j, ++n)
            // Runs of two equal tops, then the next value.
            stock.GetNail(i, j).height = heights[(n / 2) % heights.size()];
    NailPointLinker columns, sections;
    {
        const DebugMessages quiet(false);
        Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(columns, stock, field, nullptr);
    }
    {
        const DebugMessages verbose(true);
        Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(sections, stock, field, nullptr);
    }
    ASSERT_EQ(sections.references.size(), columns.references.size());
    const auto indexOf = [](const NailPointReference* r) { return r == nullptr ? -1 : r->vectorIndex; };
    std::set<std::int32_t> cells;
    for (std::size_t k = 0; k < columns.references.size(); ++k)
    {
        const NailPointReference& a = columns.references[k];
        const NailPointReference& b = sections.references[k];
        ASSERT_EQ(b.cell[2], a.cell[2]) << "top " << a.element->height << " at " << a.cell[0] << ", " << a.cell[1];
        cells.insert(a.cell[2]);
        for (int slot = 0; slot < 4; ++slot)
            ASSERT_EQ(indexOf(b.links[slot]), indexOf(a.links[slot])) << "slot " << slot;
    }
    EXPECT_GE(cells.size(), 2u) << "tops in more than one cell";
}

TEST(NailPointLinkerStocks, AThreeAxisTopOutsideItsViewThrows)
{
    CutScene scene(1, Point(0, 0, 0), Point(2, 2, 2), 0.25f);
    Ardeval::qnvFieldWorkpiece& stock = scene.ThreeAxis();
    const Ardeval::qnvNailGridView z = Ardeval::CreateNailGridView(stock);
    // A height field wider than the stock's own grid: its extra tops have
    // no nail in the view.
    ArdevalUtil::qnFieldCoordinateScaling x = z.first, y = z.second;
    x.count += 3;
    y.count += 3;
    stock.GetHeightField().Init(x, y, 0.0f);
    for (int i = 0; i < x.count; ++i)
        for (int j = 0; j < y.count; ++j)
            stock.GetNail(i, j).height = 1.0f;
    const CellRange range = {Ardeval::RangeI(0, x.count), Ardeval::RangeI(0, y.count),
                             Ardeval::RangeI(0, Ardeval::ZAxisOf3AxisModel(stock).count)};
    NailPointLinker linker;
    try
    {
        Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, range, nullptr);
        ADD_FAILURE() << "no throw";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(std::wstring(L"Cannot get nailpoint-reference for 3axis model, when nail is empty!"),
                  e.GetMessage());
    }
}
} // namespace NailPointLinkerTest
namespace NailPointLinkerTest
{
// A second link of the same sub-volume with the same linker.
std::size_t AllocationsOfSecondLink(Ardeval::qnvExtFieldWorkpiece& stock, const CellRange& range,
                                    std::size_t& points)
{
    NailPointLinker linker;
    for (bool& w : linker.walkFlags)
        w = true;
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, range, nullptr);
    const testsupport::AllocationCounter counter;
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, range, nullptr);
    points = linker.references.size();
    return counter.Count();
}

TEST(NailPointLinkerStorage, ASecondLinkAllocatesNothingPerPoint)
{
    struct Row
    {
        const char* name;
        float spacing;
    };
    std::vector<std::pair<std::size_t, std::size_t>> measured;
    for (const Row& row : {Row{"coarse", 0.4f}, Row{"fine", 0.1f}})
    {
        SCOPED_TRACE(row.name);
        StockCase c = ZigZagBall(3, row.spacing);
        Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
        std::size_t points = 0;
        const std::size_t allocations = AllocationsOfSecondLink(stock, WholeField(stock), points);
        measured.emplace_back(points, allocations);
    }
    ASSERT_GT(measured[1].first, 10 * measured[0].first);
    // Warm, the linker's storage, the point matcher's workspace and the
    // section scratch serve every point: no allocation at all.
    EXPECT_EQ(0u, measured[0].second);
    EXPECT_EQ(0u, measured[1].second);
}
} // namespace NailPointLinkerTest
} // namespace nail_point_linker_test
namespace nail_point_linker_test
{
namespace NailPointLinkerCheckTest
{
using namespace nailneighbourtest;

using nailneighbourcheck::Counters;

struct LinkedCheck
{
    Ardeval::NailNeighbourCheckResults results;
    std::vector<std::wstring> lines;
};

// The check over the stock's own linker, `edit` applied to every linker
// after it is filled.
LinkedCheck CheckStock(Ardeval::qnvExtFieldWorkpiece& stock,
                       const std::function<void(NailPointLinker&)>& edit = nullptr)
{
    Ardeval::NailNeighbourGrid grid;
    stock.GetFieldScaling(grid.axes[0], grid.axes[1], grid.axes[2]);
    grid.edge = Ardeval::qnvListSurface::kDefaultSubVolumeEdge;
    LinkedCheck run;
    run.results = Ardeval::CheckNailNeighbourLinks(
        grid,
        [&](const CellRange& range, NailPointLinker& linker)
        {
            Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, range, nullptr);
            if (edit)
                edit(linker);
        },
        [&](const std::wstring& line) { run.lines.push_back(line); });
    return run;
}

// 33 x 25 x 21 nails: 3 x 2 x 2 sub-volumes of edge 16. The point at
// cube [16, 0, 16] lies on the lower X layer and the upper Z layer of
// sub-volume (1, 0, 0); its link across x = 16 exists only below it.
TEST(NailPointLinkerStocks, BoxOfManySubVolumesChecksClean)
{
    const auto stock = BoxStock(Point(0, 0, 0), Point(8, 6, 5), 0.25f);
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock->GetFieldScaling(s[0], s[1], s[2]);
    ASSERT_GT(s[0].count, 2 * Ardeval::qnvListSurface::kDefaultSubVolumeEdge);
    ASSERT_GT(s[2].count, Ardeval::qnvListSurface::kDefaultSubVolumeEdge);
    const LinkedCheck run = CheckStock(*stock);
    EXPECT_EQ((std::array<std::int32_t, 9>{}), Counters(run.results));
    EXPECT_TRUE(run.lines.empty());
    EXPECT_EQ(Counters(run.results), Counters(Ardeval::CheckNailNeighbourConsistency(*stock)));
}

TEST(NailPointLinkerStocks, CutStocksOfManySubVolumesCheckClean)
{
    for (StockCase (*make)(std::int32_t, float) : {&ThroughHole, &CrossingSlots})
    {
        const StockCase c = make(3, 0.25f);
        SCOPED_TRACE(c.name);
        const LinkedCheck run = CheckStock(c.scene->Ext());
        EXPECT_EQ((std::array<std::int32_t, 9>{}), Counters(run.results));
    }
}

// A slot emptied in every sub-volume that holds the point stays empty after
// the merge: once per sub-volume that collects the point on its upper layers.
TEST(NailPointLinkerStocks, LinkBrokenInEverySubVolumeIsFound)
{
    const auto stock = BoxStock(Point(0, 0, 0), Point(8, 6, 5), 0.25f);
    const LinkedCheck run = CheckStock(*stock,
                                       [](NailPointLinker& linker)
                                       {
                                           for (NailPointReference& p : linker.references)
                                               if (p.cell[0] == 16 && p.cell[1] == 0 && p.cell[2] == 16 &&
                                                   p.direction == 1)
                                                   p.links[3] = nullptr;
                                       });
    // Its former partner still links to it: that link goes unreturned.
    std::array<std::int32_t, 9> expected{};
    expected[5] = 2;
    expected[8] = 1;
    EXPECT_EQ(expected, Counters(run.results));
    ASSERT_EQ(4u, run.lines.size());
    std::size_t nowhere = 0, unreturned = 0;
    for (const std::wstring& line : run.lines)
    {
        nowhere += line.find(L"Subvolume Boundary: Point has link to nowhere cube=[16, 0, 16] dir=Y index=0 "
                             L"plane=yz- ") != std::wstring::npos;
        unreturned += line.find(L"has an unreturned link to cube=[16, 0, 16] dir=Y") != std::wstring::npos;
    }
    EXPECT_EQ(2u, nowhere);
    EXPECT_EQ(1u, unreturned);
}
} // namespace NailPointLinkerCheckTest
} // namespace nail_point_linker_test
