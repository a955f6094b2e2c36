// The border-nail store: what a store copies and resets, the widened and
// clamped ranges, the restore by stamp and lower neighbour, the erasure of
// one cell, the refused direction, the debug lines, and eight threads whose
// operations leave the store as a serial replay per cell does.
#include "SettingsTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/rendering/qnvBorderNailStore.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace border_nail_store_test
{
using namespace Ardeval;
using nailneighbourtest::BoxStock;
using nailneighbourtest::Point;
using Cell = BorderNailStore::Cell;

// 17 nails along each axis; every nail gets its own values, each element
// fields the store must reset and fields it must keep.
std::unique_ptr<qnvExtFieldWorkpiece> MarkedStock(std::int32_t seed)
{
    // A side of 4 at a spacing of 0.25 gives 4 / 0.25 + 1 = 17 nails, so indices run from 0 to 16.
    // The later tests rely on that 17 for their clamps and flat indices.
    auto stock = BoxStock(Point(0, 0, 0), Point(4, 4, 4), 0.25f);
    for (int d = 0; d < 3; ++d)
    {
        qnvListSurface& s = stock->GetSurface(d);
        for (int v = 0; v < s.GetCountV(); ++v)
            for (int u = 0; u < s.GetCountU(); ++u)
            {
                qnvSurfaceElementList& nail = *s.GetNailForWrite(u, v);
                for (std::size_t e = 0; e < nail.size(); ++e)
                {
                    qnvVertexData& data = nail[e].vertexData;
                    // With u and v at most 16 the decimal fields never run into each other: seed
                    // 1, d 2, v 3, u 4 gives 120304. The id is never -1 and id + 7 is never 0, so
                    // a reset field cannot be mistaken for a marked one.
                    const std::int32_t id = seed * 100000 + d * 10000 + v * 100 + u;
                    data.deviation = id;
                    data.chunkId = id + 1;
                    // The remainder drops the seed and the direction, so 120304 gives 4 * 305 =
                    // 1220 in any stock. Nails at the same u and v therefore carry equal stamps in
                    // stocks of different seeds.
                    data.stamp = 4 * (id % 1000 + 1);
                    data.flag2 = std::uint8_t(e + 1);
                    nail[e].SetUserValue(std::uint64_t(id) + 7);
                }
            }
    }
    return stock;
}

BorderNailBox Box(RangeI x, RangeI y, RangeI z)
{
    return {x, y, z};
}

// Equal but for the fields a store resets.
bool SameKeptFields(const qnvSurfaceElementList& a, const qnvSurfaceElementList& b)
{
    // The sizes are compared first because the loop indexes both lists with one counter. The
    // deviation, the chunkId and the user value are left out, as those are what a store resets;
    // heights and normals must match exactly, without a tolerance.
    if (a.size() != b.size())
        return false;
    for (std::size_t e = 0; e < a.size(); ++e)
    {
        const qnvVertexData &p = a[e].vertexData, &q = b[e].vertexData;
        if (a[e].height != b[e].height || p.normal[0] != q.normal[0] || p.normal[1] != q.normal[1] ||
            p.normal[2] != q.normal[2] || p.stamp != q.stamp || p.flag0 != q.flag0 || p.flag1 != q.flag1 ||
            p.flag2 != q.flag2 || p.auxId != q.auxId)
            return false;
    }
    return true;
}

bool SameAll(const qnvSurfaceElementList& a, const qnvSurfaceElementList& b)
{
    // Builds on the kept fields and adds the three reset ones. The size check in that call is also
    // what makes indexing b by a's size valid here.
    if (!SameKeptFields(a, b))
        return false;
    for (std::size_t e = 0; e < a.size(); ++e)
        if (a[e].vertexData.deviation != b[e].vertexData.deviation ||
            a[e].vertexData.chunkId != b[e].vertexData.chunkId || a[e].GetUserValue() != b[e].GetUserValue())
            return false;
    return true;
}

// An entry is named by its cell, the axis its nails run along and the axis along which the row
// advances. The third axis, 3 - i - r, follows from these two and is the one the border lies
// across.
BorderNailKey Key(const Cell& c, std::int32_t i, std::int32_t r)
{
    BorderNailKey k;
    k.cell[0] = c[0];
    k.cell[1] = c[1];
    k.cell[2] = c[2];
    k.nailDirection = i;
    k.runDirection = r;
    return k;
}

TEST(BorderNailStore, AStoreKeepsResetCopiesOfTheHighBorderRows)
{
    auto stock = MarkedStock(1);
    BorderNailStore store;
    // The box ends at 8 on each axis and the store widens that end by one, so the rows cover
    // indices 0 to 8 and lie at index 8 of the axis they border.
    StoreBorderNails(*stock, Box({0, 8}, {0, 8}, {0, 8}), 2, {0, 0, 0}, store);
    const BorderNailStore::Map map = store.GetSnapshot();
    // Three nail directions times two run directions for each make the six entries of one cell.
    ASSERT_EQ(6u, map.size());
    std::size_t filled = 0;
    for (const auto& entry : map)
    {
        // The axis numbers add up to 3, so the remaining axis comes by subtraction: nails along 0
        // in a row along 2 leave k = 1.
        const std::int32_t i = entry.first.nailDirection, r = entry.first.runDirection, k = 3 - i - r;
        SCOPED_TRACE(std::to_string(i) + " " + std::to_string(r));
        EXPECT_EQ(2, entry.second.stamp);
        ASSERT_EQ(9u, entry.second.nails.size()) << "the widened range [0, 9)";
        for (std::int32_t j = 0; j < 9; ++j)
        {
            // The nail of direction i at r = j, k = 8 (the widened end - 1).
            std::int32_t c[3] = {0, 0, 0};
            c[r] = j;
            c[k] = 8;
            // A surface of direction i takes its u from axis i + 1 and its v from axis i + 2,
            // modulo 3. For i = 1, r = 0, k = 2 that reads GetNail(8, j). The component c[i] stays
            // 0 and is not read.
            const qnvSurfaceElementList& original =
                *stock->GetSurface(i).GetNail(c[(i + 1) % 3], c[(i + 2) % 3]);
            const qnvSurfaceElementList& copy = entry.second.nails[std::size_t(j)];
            EXPECT_TRUE(SameKeptFields(original, copy)) << j;
            filled += copy.empty() ? 0 : 1;
            for (const qnvSurfaceElement& e : copy)
            {
                EXPECT_EQ(-1, e.vertexData.deviation);
                EXPECT_EQ(-1, e.vertexData.chunkId);
                EXPECT_EQ(0u, e.GetUserValue());
            }
            if (!original.empty())
            {
                // Looks at the source again after the copy was found reset, so a store that
                // cleared the fields in the stock itself would fail here.
                EXPECT_NE(-1, original.front().vertexData.deviation) << "the stock keeps its own";
            }
        }
    }
    // There are 6 * 9 = 54 copies. Without this bound the loop over elements could pass on empty
    // nails without comparing anything.
    EXPECT_GT(filled, 30u) << "the rows cross material";
}

// Only the end of a range is widened; the begin is merely raised to 0. {8, 16} becomes [8, 17),
// while {8, 17} would become [8, 18) and is cut back to the 17 nails, so both give 9 nails and a
// border at 16.
TEST(BorderNailStore, TheWidenedRangesClampAtTheNailCounts)
{
    auto stock = MarkedStock(1);
    struct Row
    {
        RangeI range;
        std::size_t length;
        std::int32_t borderAt;
    };
    for (const Row& row : {Row{{0, 8}, 9, 8}, Row{{8, 16}, 9, 16}, Row{{8, 17}, 9, 16}, Row{{-3, 30}, 17, 16},
                           Row{{16, 17}, 1, 16}})
    {
        SCOPED_TRACE(std::to_string(row.range.begin) + " " + std::to_string(row.range.end));
        BorderNailStore store;
        // The same range on all three axes lets one expected length and one border index serve all
        // six entries, whichever axes they pair.
        StoreBorderNails(*stock, Box(row.range, row.range, row.range), 3, {1, 1, 1}, store);
        for (const auto& entry : store.GetSnapshot())
        {
            ASSERT_EQ(row.length, entry.second.nails.size());
            const std::int32_t i = entry.first.nailDirection, r = entry.first.runDirection, k = 3 - i - r;
            std::int32_t c[3] = {0, 0, 0};
            // The first nail of a row sits at the clamped begin. For {-3, 30} that is index 0, not
            // -3, and the row then holds all 17 nails.
            c[r] = std::max(0, row.range.begin);
            c[k] = row.borderAt;
            EXPECT_TRUE(SameKeptFields(*stock->GetSurface(i).GetNail(c[(i + 1) % 3], c[(i + 2) % 3]),
                                       entry.second.nails.front()));
        }
    }
    // An empty widened range stamps the entries and keeps no nails.
    BorderNailStore store;
    // The x range starts at 20, beyond the last nail at 16, so nothing remains after clamping. The
    // entries of nails along x are empty as well, although their own rows run over y and z, where
    // the ranges are not empty.
    StoreBorderNails(*stock, Box({20, 30}, {0, 8}, {0, 8}), 5, {0, 0, 0}, store);
    ASSERT_EQ(6u, store.GetEntryCount());
    for (const auto& entry : store.GetSnapshot())
    {
        EXPECT_EQ(5, entry.second.stamp);
        EXPECT_TRUE(entry.second.nails.empty());
    }
}

// A snapshot of every nail of the stock.
std::vector<qnvSurfaceElementList> AllNails(const qnvExtFieldWorkpiece& stock)
{
    // The nesting direction, v, u fixes the flat index d * 17 * 17 + v * 17 + u. The restore tests
    // look nails up by that formula, so the loop order must not change.
    std::vector<qnvSurfaceElementList> out;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        for (int v = 0; v < s.GetCountV(); ++v)
            for (int u = 0; u < s.GetCountU(); ++u)
                out.push_back(*s.GetNail(u, v));
    }
    return out;
}

// Compares the reset fields too, so a nail that was rewritten with equal heights but cleared ids
// still counts as a change.
bool SameStock(const qnvExtFieldWorkpiece& a, const std::vector<qnvSurfaceElementList>& b)
{
    const std::vector<qnvSurfaceElementList> nails = AllNails(a);
    if (nails.size() != b.size())
        return false;
    for (std::size_t n = 0; n < nails.size(); ++n)
        if (!SameAll(nails[n], b[n]))
            return false;
    return true;
}

TEST(BorderNailStore, ARestoreWritesTheLowerNeighboursRowsOfTheStampOnly)
{
    auto first = MarkedStock(1);
    auto second = MarkedStock(2);
    BorderNailStore store;
    // The rows are filed under cell {0, 0, 0} with stamp 2. The restores below name the cell that
    // receives, and the store is asked for the one below it on the given axis.
    StoreBorderNails(*first, Box({0, 8}, {0, 8}, {0, 8}), 2, {0, 0, 0}, store);
    const std::vector<qnvSurfaceElementList> before = AllNails(*second);

    // Another stamp, or a cell on the low end of the axis: nothing happens.
    RestoreBorderNails(*second, Box({0, 8}, {0, 8}, {8, 16}), 4, {0, 0, 1}, 2, store);
    EXPECT_TRUE(SameStock(*second, before));
    EXPECT_FALSE(AllBorderEntriesMatch(4, {0, 0, 1}, 2, store));
    // Stamp 2 is right this time, but the lower neighbour along z would have the index -1, for
    // which there is no entry.
    RestoreBorderNails(*second, Box({0, 8}, {0, 8}, {0, 8}), 2, {0, 0, 0}, 2, store);
    EXPECT_TRUE(SameStock(*second, before));
    EXPECT_FALSE(AllBorderEntriesMatch(2, {0, 0, 0}, 2, store)) << "no cell below 0";

    // The upper neighbour along z takes the first's rows at z = 8, the x and y nails.
    EXPECT_TRUE(AllBorderEntriesMatch(2, {0, 0, 1}, 2, store));
    // Cell {0, 0, 1} less one along direction 2 is {0, 0, 0}, the stored cell. Its rows at z index
    // 8 lie on the face both cells share, where the receiving box begins.
    RestoreBorderNails(*second, Box({0, 8}, {0, 8}, {8, 16}), 2, {0, 0, 1}, 2, store);
    std::size_t changed = 0;
    for (int i = 0; i < 3; ++i)
    {
        const qnvListSurface& s = second->GetSurface(i);
        for (int v = 0; v < s.GetCountV(); ++v)
            for (int u = 0; u < s.GetCountU(); ++u)
            {
                std::int32_t c[3] = {0, 0, 0};
                c[(i + 1) % 3] = u;
                c[(i + 2) % 3] = v;
                // Nails along z cross the face and are not part of it. For the other two the
                // conditional picks the axis that is neither i nor 2: y for x nails, x for y
                // nails. That index must lie in the stored row, 0 to 8.
                const bool onFace =
                    i != 2 && c[2] == 8 && c[(i + 1) % 3 == 2 ? (i + 2) % 3 : (i + 1) % 3] <= 8;
                const qnvSurfaceElementList& now = *s.GetNail(u, v);
                // The flat index of AllNails, with 17 nails along u and v.
                const qnvSurfaceElementList& mine = before[std::size_t(i * 17 * 17 + v * 17 + u)];
                if (onFace)
                {
                    ++changed;
                    const qnvSurfaceElementList& theirs = *first->GetSurface(i).GetNail(u, v);
                    EXPECT_TRUE(SameKeptFields(theirs, now)) << i << " " << u << " " << v;
                    if (!now.empty())
                    {
                        // Both seeds give a nail the same kept fields, so the cleared chunkId is
                        // what shows that the nail was written from the store.
                        EXPECT_EQ(-1, now.front().vertexData.chunkId);
                    }
                }
                else
                    EXPECT_TRUE(SameAll(mine, now)) << i << " " << u << " " << v;
            }
    }
    // Counts the nails the condition above selected, so a condition that matched too few would not
    // go unnoticed.
    EXPECT_EQ(18u, changed) << "9 x nails and 9 y nails";
}

TEST(BorderNailStore, ARestoredNailThatAlreadyHoldsTheCopyStaysShared)
{
    // Two untouched boxes: their nails are the shared full columns. The
    // source's first x nails on the face z = 8 have their enhancement done
    // (what its triangulation leaves), the next one a moved top as well.
    auto source = BoxStock(Point(0, 0, 0), Point(4, 4, 4), 0.25f);
    auto target = BoxStock(Point(0, 0, 0), Point(4, 4, 4), 0.25f);
    // x nails (i = 0) at (y, z) = (j, 8), j = 0..8: u = y, v = z.
    qnvListSurface& from = source->GetSurface(0);
    // Changes four of the nine nails in the row, j = 0 to 3. They then differ from the target's in
    // flag2, while j = 4 to 8 stay as they were built.
    for (int j = 0; j < 4; ++j)
        for (qnvSurfaceElement& e : *from.GetNailForWrite(j, 8))
            e.vertexData.flag2 = 1;
    // Nail 3 also gets a different height, which makes it the one nail of this row whose geometry
    // differs from the target's.
    from.GetNailForWrite(3, 8)->back().height -= 0.5f;
    BorderNailStore store;
    StoreBorderNails(*source, Box({0, 8}, {0, 8}, {0, 8}), 2, {0, 0, 0}, store);
    // Taken before the restore, as the target's own fields can only be checked against their
    // earlier values.
    const std::vector<qnvSurfaceElementList> before = AllNails(*target);
    RestoreBorderNails(*target, Box({0, 8}, {0, 8}, {8, 16}), 2, {0, 0, 1}, 2, store);

    const qnvListSurface& to = target->GetSurface(0);
    // The bounds are first and last u, then first and last v, all inclusive: nails 0 to 2 at z
    // index 8. A difference in flag2 alone must not make the restore write to a nail.
    EXPECT_TRUE(to.AllCellsShared(0, 2, 8, 8)) << "done against due, nothing else differs";
    EXPECT_TRUE(to.AllCellsShared(4, 8, 8, 8)) << "identical";
    EXPECT_FALSE(to.AllCellsShared(3, 3, 8, 8)) << "the moved top is written";
    EXPECT_TRUE(SameKeptFields(*from.GetNail(3, 8), *to.GetNail(3, 8)));
    EXPECT_EQ(-1, to.GetNail(3, 8)->back().vertexData.chunkId);
    // Every nail left shared has the heights, normals, stamps and flags of
    // the copy but for the enhancement, and the target's own other fields.
    for (int j = 0; j <= 8; ++j)
    {
        // Nail 3 was written by the restore and no longer has the target's own fields, so it is
        // left out.
        if (j == 3)
            continue;
        // The x nails come first in the flat order, so z index 8 begins at 8 * 17 = 136. SameAll
        // includes flag2 and so shows that the source's value of 1 was not taken over.
        const qnvSurfaceElementList &now = *to.GetNail(j, 8), &mine = before[std::size_t(8 * 17 + j)];
        EXPECT_TRUE(SameAll(mine, now)) << j;
        ASSERT_EQ(from.GetNail(j, 8)->size(), now.size());
        for (std::size_t e = 0; e < now.size(); ++e)
            EXPECT_EQ((*from.GetNail(j, 8))[e].height, now[e].height);
    }
}

TEST(BorderNailStore, ErasingACellLeavesItsNeighboursEntries)
{
    auto stock = MarkedStock(1);
    BorderNailStore store;
    // The first cell is the one erased. The others sit beside it along x, y and z or, like {1, 2,
    // 0}, differ on two axes, so an erasure that compared too few cell indices would remove some
    // of their entries.
    const Cell cells[] = {{1, 1, 1}, {0, 1, 1}, {2, 1, 1}, {1, 0, 1}, {1, 1, 2}, {1, 2, 0}};
    for (const Cell& c : cells)
        StoreBorderNails(*stock, Box({0, 4}, {0, 4}, {0, 4}), 2, c, store);
    ASSERT_EQ(36u, store.GetEntryCount());
    EraseCellBorderEntries(store, {1, 1, 1});
    EXPECT_EQ(30u, store.GetEntryCount());
    for (std::int32_t i = 0; i < 3; ++i)
        for (const std::int32_t r : {(i + 1) % 3, (i + 2) % 3})
        {
            EXPECT_FALSE(HasBorderEntry(store, Key({1, 1, 1}, i, r)));
            // Starts at 1 to pass over the erased cell and checks that the same pair of directions
            // is still there for the five others.
            for (std::size_t c = 1; c < 6; ++c)
                EXPECT_TRUE(HasBorderEntry(store, Key(cells[c], i, r)));
        }
    EXPECT_FALSE(HasBorderEntry(store, Key({0, 1, 1}, 0, 0))) << "no pair of one direction";
    // Erasing a cell that has no entries is allowed and changes nothing.
    EraseCellBorderEntries(store, {5, 5, 5});
    EXPECT_EQ(30u, store.GetEntryCount());
}

TEST(BorderNailStore, ARangeOfCellsIsErasedCellByCellOrInOneWalk)
{
    auto stock = MarkedStock(1);
    BorderNailStore store;
    for (std::int32_t z = 0; z < 3; ++z)
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 3; ++x)
                StoreBorderNails(*stock, Box({0, 2}, {0, 2}, {0, 2}), 2, {x, y, z}, store);
    // 27 cells with 6 entries each.
    ASSERT_EQ(162u, store.GetEntryCount());
    // Two cells, fewer than the entries: cell by cell.
    EraseBorderEntriesOfCells(store, {0, 1, 1}, {2, 2, 2});
    // The upper corner is exclusive: x 0 and 1 with y = 1 and z = 1 are two cells, so 12 entries
    // go. Cell {2, 1, 1} stays.
    EXPECT_EQ(150u, store.GetEntryCount());
    EXPECT_FALSE(HasBorderEntry(store, Key({1, 1, 1}, 0, 1)));
    EXPECT_TRUE(HasBorderEntry(store, Key({2, 1, 1}, 0, 1)));
    // More cells than entries: one walk over the map.
    EraseBorderEntriesOfCells(store, {-1, -1, 2}, {100, 100, 100});
    // The range spans 101 * 101 * 98 cells, far more than the 150 entries left. Only the layer z =
    // 2 holds any, 9 cells with 54 entries, and 150 - 54 = 96. Corners outside the stored cells do
    // no harm.
    EXPECT_EQ(96u, store.GetEntryCount());
    EXPECT_FALSE(HasBorderEntry(store, Key({0, 0, 2}, 2, 0)));
    EXPECT_TRUE(HasBorderEntry(store, Key({0, 0, 1}, 2, 0)));
    // The x range [0, 0) holds no cell, so the wide y and z ranges must not cause any erasure.
    EraseBorderEntriesOfCells(store, {0, 0, 0}, {0, 3, 3});
    EXPECT_EQ(96u, store.GetEntryCount()) << "an empty range";
}

TEST(BorderNailStore, ADirectionAboveTwoIsRefused)
{
    BorderNailStore store;
    for (const std::int32_t a : {3, 7, -1})
    {
        SCOPED_TRACE(a);
        try
        {
            // The store is empty here, so the refusal depends on the direction alone and not on an
            // entry being found. The negative direction gives the same code and message as the
            // large ones.
            AllBorderEntriesMatch(2, {0, 0, 1}, a, store);
            ADD_FAILURE() << "no exception";
        }
        catch (const qncadcamException& e)
        {
            EXPECT_EQ(2250, e.GetCode());
            EXPECT_EQ(misc::qnstring(L"Coordinate index is out of bounds"), e.GetMessage());
        }
    }
}

// The base class supplies Settings(), through which the test switches the drawing of borders on
// and off.
class BorderNailDebug : public settingstest::SettingsTest
{
};

TEST_F(BorderNailDebug, EachRestoredNailIsDrawnAsALineWithTheSetting)
{
    auto first = MarkedStock(1);
    auto second = MarkedStock(2);
    BorderNailStore store;
    StoreBorderNails(*first, Box({0, 8}, {0, 8}, {0, 8}), 2, {0, 0, 0}, store);
    for (const bool on : {false, true})
    {
        SCOPED_TRACE(on);
        // Clears the group before each pass, so the count below covers only the lines of this
        // pass.
        RemoveDebugDrawGroups(L"DebugAdaptiveBorders");
        Settings()->m_DebugAdaptiveBorders.value = on;
        // The lower neighbour of {0, 1, 0} along y is the stored cell. Its rows at y index 8 are 9
        // x nails and 9 z nails, hence 18 lines. The first pass has already restored the same
        // rows, and the second still has to draw them all.
        RestoreBorderNails(*second, Box({0, 8}, {8, 16}, {0, 8}), 2, {0, 1, 0}, 1, store);
        const std::vector<DebugDrawLine> lines = GetDebugDrawGroup(L"DebugAdaptiveBorders").GetLines();
        ASSERT_EQ(on ? 18u : 0u, lines.size());
        if (on)
        {
            // Along the nail: z nails (i = 2) run over the field's z at their (x, y).
            std::size_t alongZ = 0;
            // Only a line along z has equal x and equal y at both ends, which separates the z
            // nails from the x nails.
            for (const DebugDrawLine& l : lines)
                if (l.first.x == l.second.x && l.first.y == l.second.y)
                {
                    ++alongZ;
                    // Index 8 times the spacing of 0.25 is the coordinate 2.
                    EXPECT_NEAR(2.0f, l.first.y, 0.01f) << "y index 8";
                    EXPECT_LT(l.first.z, l.second.z);
                }
            EXPECT_EQ(9u, alongZ);
        }
    }
    // The setting and the group outlive this test body, so both are put back for the tests that
    // follow.
    Settings()->m_DebugAdaptiveBorders.value = false;
    RemoveDebugDrawGroups(L"DebugAdaptiveBorders");
}

// One operation of the replay: 0 store, 1 restore, 2 erase.
struct Operation
{
    int kind;
    Cell cell;
    // An erase uses neither the stamp nor the direction, and a store does not use the direction.
    std::int32_t stamp;
    std::int32_t direction;
};

TEST(BorderNailStore, EightThreadsLeaveTheStateOfASerialReplayPerCell)
{
    auto source = MarkedStock(3);
    // The end 8 is widened to 9, so a row holds only the 5 nails from 4 to 8, which keeps the many
    // operations short.
    const BorderNailBox box = Box({4, 8}, {4, 8}, {4, 8});
    // Each thread owns the cells whose x is its number: per cell one thread,
    // so the serial replay of each thread's list in order is the reference.
    std::vector<std::vector<Operation>> lists(8);
    // A fixed seed repeats the same lists on each run. The lists are complete before a thread
    // starts, so the random engine is not shared between threads.
    std::mt19937 random(11);
    for (int t = 0; t < 8; ++t)
        for (int n = 0; n < 400; ++n)
        {
            const int kind = int(random() % 3u);
            const Cell c = {t, std::int32_t(random() % 3u), std::int32_t(random() % 3u)};
            lists[std::size_t(t)].push_back(
                {kind, c, std::int32_t(2 + random() % 2u), std::int32_t(random() % 3u)});
        }
    BorderNailStore shared;
    std::vector<std::unique_ptr<qnvExtFieldWorkpiece>> targets;
    // A restore writes to its stock, so each thread gets its own target. The source is only read,
    // which leaves the store as the one object the threads change together.
    for (int t = 0; t < 8; ++t)
        targets.push_back(MarkedStock(4));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (const Operation& op : lists[std::size_t(t)])
                {
                    if (op.kind == 0)
                        StoreBorderNails(*source, box, op.stamp, op.cell, shared);
                    else if (op.kind == 1)
                    {
                        // Along direction 0 the lower neighbour has x = t - 1 and belongs to
                        // another thread. Restores thus read entries that may be stored or erased
                        // at the same moment.
                        RestoreBorderNails(*targets[std::size_t(t)], box, op.stamp, op.cell, op.direction,
                                           shared);
                        AllBorderEntriesMatch(op.stamp, op.cell, op.direction, shared);
                    }
                    else
                        EraseCellBorderEntries(shared, op.cell);
                }
            });
    // The snapshot must wait for the last operation of each thread.
    for (std::thread& t : threads)
        t.join();

    BorderNailStore serial;
    auto target = MarkedStock(4);
    // Running the lists one after another is enough, as no two of them change the same cell.
    // Restores are left out: they must not alter the store, and one that did would show up in the
    // comparison.
    for (const std::vector<Operation>& list : lists)
        for (const Operation& op : list)
            if (op.kind == 0)
                StoreBorderNails(*source, box, op.stamp, op.cell, serial);
            else if (op.kind == 2)
                EraseCellBorderEntries(serial, op.cell);
    const BorderNailStore::Map a = shared.GetSnapshot(), b = serial.GetSnapshot();
    ASSERT_EQ(b.size(), a.size());
    // Guards against a comparison of two nearly empty maps.
    EXPECT_GT(a.size(), 20u);
    auto ia = a.begin();
    for (auto ib = b.begin(); ib != b.end(); ++ia, ++ib)
    {
        // Both maps iterate in key order, so they can be walked in step. Keys offer only a
        // less-than here, and two are equal when neither is less.
        ASSERT_FALSE(ia->first < ib->first || ib->first < ia->first);
        EXPECT_EQ(ib->second.stamp, ia->second.stamp);
        ASSERT_EQ(ib->second.nails.size(), ia->second.nails.size());
        for (std::size_t n = 0; n < ia->second.nails.size(); ++n)
            EXPECT_TRUE(SameAll(ib->second.nails[n], ia->second.nails[n]));
    }
}
} // namespace border_nail_store_test
