/*
 * Checks a list surface, a grid of nails in which a cell points either to a shared sentinel list
 * or to a private list of its own. A write through one cell swaps the sentinel for a private copy,
 * so the cases compare pointers to see what a cell shares and heights to see what it holds. The
 * fixture cases start from a 4 x 3 grid whose cells all point to the empty nail; the others build
 * their own surfaces. Besides the nails they cover sub-volume records, the limit on the cell
 * count, tolerances, changed flags, collected points and scratch copies.
 */
#include "StockTestSupport.h"

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailSlabStore.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace list_surface_test
{
using Ardeval::qnvCoordinateSelector;
using Ardeval::qnvListSurface;
using Ardeval::qnvSurfaceElementList;
using ArdevalUtil::qnFieldCoordinateScaling;
using stocktest::Axis;
using geometry_test::ExpectRootMessage;
using stocktest::Heights;

namespace
{
class ListSurfaceTest : public ::testing::Test
{
protected:
    // Selector 2 makes the nails run along Z. The grid axes follow cyclically, so U is X and V is
    // Y.
    ListSurfaceTest() : surface(qnvCoordinateSelector(2u)) {}
    // Columns run from 0 to 3 and rows from 0 to 2, with base 0 and range 10. After this call the
    // default nail is still an empty list; a case that needs one has to set it up first.
    void SetUp() override { surface.Initialize(Axis(4), Axis(3), 0.0f, 10.0f); }

    qnvListSurface surface;
};

// A scratch copy as the rasterisers make one: it frees its own nails first.
class ScratchCopy : public qnvListSurface
{
public:
    explicit ScratchCopy(const qnvListSurface& source) : qnvListSurface(source, RasterCopy()) {}
    // A derived destructor runs before its base's, so the cells are released while the base part,
    // with its sentinel pointers, is still whole.
    ~ScratchCopy() override { ReleaseCells(); }
};
} // namespace

TEST_F(ListSurfaceTest, WritesGetPrivateCopiesAndNeverChangeASentinel)
{
    EXPECT_EQ(surface.GetEmptyNail(), surface.GetNail(0, 0));
    // One step past each side of the grid. Both accesses answer with null here, so callers have to
    // test the pointer before they use it.
    for (const auto& ij : {std::pair<int, int>{4, 0}, {-1, 0}, {0, 3}, {0, -1}})
    {
        SCOPED_TRACE(std::to_string(ij.first) + "," + std::to_string(ij.second));
        EXPECT_EQ(nullptr, surface.GetNail(ij.first, ij.second));
        EXPECT_EQ(nullptr, surface.GetNailForWrite(ij.first, ij.second));
    }

    // All cells now point to one list with the heights 2 and 7. The first write to (1, 1) gives
    // that cell a copy with the same heights, and the other cells keep the shared list.
    surface.SetAllToDefault(2.0f, 7.0f);
    EXPECT_EQ(surface.GetDefaultNail(), surface.GetNail(1, 1));
    qnvSurfaceElementList* nail = surface.GetNailForWrite(1, 1);
    ASSERT_NE(nullptr, nail);
    EXPECT_FALSE(surface.IsSentinel(nail));
    EXPECT_EQ(std::vector<float>({2, 7}), Heights(*nail));
    // Emptying the private list shows that a second write does not copy the default nail again: it
    // must hand back this list, and the sentinel must still read 2 and 7.
    nail->clear();
    EXPECT_EQ(nail, surface.GetNailForWrite(1, 1)) << "a second write returns the same list";
    EXPECT_EQ(std::vector<float>({2, 7}), Heights(*surface.GetDefaultNail()));
    EXPECT_EQ(surface.GetDefaultNail(), surface.GetNail(2, 1));
    // The arguments are first and last column, then first and last row. Row 2 alone has no private
    // nail; the second range reaches past the grid on all sides and takes in the private cell (1,
    // 1).
    EXPECT_TRUE(surface.AllCellsShared(0, 3, 2, 2));
    EXPECT_FALSE(surface.AllCellsShared(-5, 10, -5, 10));

    float lo = 0, hi = 0;
    EXPECT_TRUE(surface.GetDefaultNailRange(lo, hi));
    EXPECT_EQ(2.0f, lo);
    EXPECT_EQ(7.0f, hi);

    // A reset cell goes to the empty nail, not back to the default nail it held before the write.
    surface.ResetNail(1, 1);
    EXPECT_EQ(surface.GetEmptyNail(), surface.GetNail(1, 1));
    EXPECT_EQ(surface.GetNail(3, 2), surface.GetNailUnchecked(3, 2));
    // In spite of its name this access refuses row 3 of a 3-row grid. It throws where GetNail
    // returns null.
    EXPECT_THROW(surface.GetNailUnchecked(0, 3), std::out_of_range);
    EXPECT_THROW(surface.GetNailSlot(-1, 0), std::out_of_range);
}

// The writes of a pass (one taker per thread) against single writes on a
// twin surface: the same nails for sentinel, emptied and private cells,
// null outside the grid, the same list on a second write, sentinels kept;
// one thread's pass runs over more nails than a slab holds.
TEST(ListSurface, WritesOfAPassGiveWhatSingleWritesGive)
{
    qnvListSurface single{qnvCoordinateSelector(2u)}, pass{qnvCoordinateSelector(2u)};
    constexpr int kColumns = 200, kRows = 240, kSerialRows = 120;
    // The serial rows hold 200 x 120 = 24000 nails. If a slab had room for that many, the single
    // taker below might never need a second one, and the case would no longer show what happens
    // then.
    ASSERT_GT(std::size_t(kColumns) * kSerialRows, Ardeval::qnvNailSlabStore::SlotsPerSlab());
    for (qnvListSurface* s : {&single, &pass})
    {
        s->Initialize(Axis(kColumns), Axis(kRows), 0.0f, 10.0f);
        s->SetAllToDefault(2.0f, 7.0f);
        // Each 7th cell, counted row by row, is emptied and then each 11th from 3 on becomes
        // private, so the pass meets all three kinds of cell. A cell in both series, such as k =
        // 14, ends as a private copy of the empty nail.
        for (int k = 0; k < kColumns * kRows; k += 7)
            s->ResetNail(k % kColumns, k / kColumns);
        for (int k = 3; k < kColumns * kRows; k += 11)
            s->GetNailForWrite(k % kColumns, k / kColumns)->SubtractRange(3.0f, 4.0f);
    }
    // Field by field: new elements leave their padding as it was.
    const auto same = [](const qnvSurfaceElementList* a, const qnvSurfaceElementList* b)
    {
        // The sizes must agree before the loop, which indexes both lists with the same k.
        if (a->size() != b->size())
            return false;
        for (std::size_t k = 0; k < a->size(); ++k)
        {
            const Ardeval::qnvSurfaceElement &x = (*a)[k], &y = (*b)[k];
            const Ardeval::qnvVertexData &p = x.vertexData, &q = y.vertexData;
            // Comparing height and normal as bytes demands the same bits: 0 and -0 would count as
            // different, and equal NaN patterns as the same.
            if (std::memcmp(&x.height, &y.height, sizeof x.height) != 0 ||
                std::memcmp(p.normal, q.normal, sizeof p.normal) != 0 || p.deviation != q.deviation ||
                p.stamp != q.stamp || p.chunkId != q.chunkId || p.flag0 != q.flag0 || p.flag1 != q.flag1 ||
                p.flag2 != q.flag2 || p.auxId != q.auxId || x.GetUserValue() != y.GetUserValue())
                return false;
        }
        return true;
    };
    // Several threads add to this, hence the atomic. They only count, and the assertion is made
    // once after the parallel region.
    std::atomic<int> wrong{0};
    const auto row = [&](int j, Ardeval::qnvNailSlabStore::Taker& taker)
    {
        // The loop starts one column before the grid and ends one after it, to meet the null
        // answers too.
        for (int i = -1; i <= kColumns; ++i)
        {
            qnvSurfaceElementList* a = single.GetNailForWrite(i, j);
            qnvSurfaceElementList* b = pass.GetNailForWrite(i, j, taker);
            if (a == nullptr || b == nullptr)
            {
                // Two nulls are right only outside the grid. A null from just one surface, or for
                // a cell inside, counts as an error.
                wrong += a != b || (i >= 0 && i < kColumns && j >= 0 && j < kRows) ? 1 : 0;
                continue;
            }
            // The last test asks for the same cell again with the same taker; by then the cell is
            // private and must give the list it gave before.
            wrong += !same(a, b) || pass.IsSentinel(b) || b != pass.GetNailForWrite(i, j, taker) ? 1 : 0;
            // The end of the cut moves with the column, from 5.5 at column 0 to 7.49 at column
            // 199, so neighbouring nails differ and a mixed-up list shows in the final comparison.
            a->SubtractRange(5.0f, 5.5f + 0.01f * float(i));
            b->SubtractRange(5.0f, 5.5f + 0.01f * float(i));
        }
    };
    {
        Ardeval::qnvNailSlabStore::Taker taker = pass.NailTaker();
        for (int j = -1; j < kSerialRows; ++j)
            row(j, taker);
    }
#pragma omp parallel num_threads(4)
    {
        // Declared inside the region, so that each thread has a taker of its own.
        Ardeval::qnvNailSlabStore::Taker taker = pass.NailTaker();
        // Rows are dealt out in turn: with four threads, thread 1 takes 121, 125 and so on. The
        // step is the real thread count, so a smaller team still covers the rows. Row 240 lies
        // outside the grid on purpose.
        for (int j = kSerialRows + omp_get_thread_num(); j <= kRows; j += omp_get_num_threads())
            row(j, taker);
    }
    EXPECT_EQ(0, wrong.load());
    // The nails are compared again after all writes, since a later write could have spilled into a
    // list that was right when it was checked.
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i)
            ASSERT_TRUE(same(single.GetNail(i, j), pass.GetNail(i, j))) << i << "," << j;
    EXPECT_EQ(std::vector<float>({2, 7}), Heights(*pass.GetDefaultNail()));
    EXPECT_TRUE(pass.GetEmptyNail()->empty());
    EXPECT_EQ(single.GetMemoryUsage(), pass.GetMemoryUsage());
}

TEST_F(ListSurfaceTest, SentinelInitialisation)
{
    struct DefaultCase
    {
        float lo;
        float hi;
        float expectedLo;
        float expectedHi;
    };
    // A lower end of -2 is raised to 0, the surface's base. An upper end below the lower one is
    // raised to it, so 3 and 1 give two elements at height 3.
    for (const DefaultCase& c : {DefaultCase{-2, 5, 0, 5}, DefaultCase{3, 1, 3, 3}, DefaultCase{1, 4, 1, 4}})
    {
        SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
        // InitDefaultNail refuses a second call, so each round has to clear the sentinels first.
        surface.ClearSentinelsAndReset();
        surface.InitDefaultNail(c.lo, c.hi);
        const qnvSurfaceElementList& d = *surface.GetDefaultNail();
        ASSERT_EQ(2u, d.size());
        EXPECT_EQ(c.expectedLo, d[0].height);
        EXPECT_EQ(c.expectedHi, d[1].height);
        EXPECT_EQ(-1.0f, d[0].vertexData.normal[2]);
        EXPECT_EQ(1.0f, d[1].vertexData.normal[2]);
        EXPECT_EQ(1, d[0].vertexData.flag1);
        EXPECT_EQ(-1, d[1].vertexData.chunkId);
        ExpectRootMessage([&] { surface.InitDefaultNail(0, 1); }, L"DefaultNail is already initialized");
        EXPECT_EQ(c.expectedHi, surface.GetDefaultNail()->back().height) << "unchanged by the refused call";
    }
    // The clearing in the last round left the min and max nails unset, so the first call of each
    // passes and the second is refused.
    surface.InitMinNail(1.0f);
    surface.InitMaxNail(6.0f);
    ExpectRootMessage([&] { surface.InitMinNail(2.0f); }, L"MinNail is already initialized");
    ExpectRootMessage([&] { surface.InitMaxNail(2.0f); }, L"MaxNail is already initialized");
}

TEST_F(ListSurfaceTest, RasterCapsCombineIntoTheDefaultNail)
{
    // The three sentinels agree on the heights 1 and 6, so a min nail joined with a max nail
    // equals the default nail.
    surface.InitDefaultNail(1.0f, 6.0f);
    surface.InitMinNail(1.0f);
    surface.InitMaxNail(6.0f);
    // The range has to be tested on the float itself: NaN and 1e30 have no int value, and -0.5
    // would be cut to column 0. Column 4 is one past the last.
    for (const float x : {std::nanf(""), -0.5f, 4.0f, 1e30f})
    {
        surface.AddElementAt(x, 0, 1.0f, nullptr);
        surface.SetMaxNailAt(x, 0);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(surface.GetEmptyNail(), surface.GetNail(i, 0)) << "nodes outside the grid change nothing";

    // On an empty cell this call sets only the lower cap, the shared min nail. Whichever cap comes
    // first, the second turns the cell into the shared default nail, without a private copy.
    surface.SetDefaultNailAt(0, 0);
    EXPECT_EQ(surface.GetMinNail(), surface.GetNail(0, 0));
    surface.SetMaxNailAt(0, 0);
    EXPECT_EQ(surface.GetDefaultNail(), surface.GetNail(0, 0)) << "min then max gives the default nail";
    surface.SetMaxNailAt(1, 0);
    surface.SetDefaultNailAt(1, 0);
    EXPECT_EQ(surface.GetDefaultNail(), surface.GetNail(1, 0));

    surface.AddElementAt(2, 0, 0.5f, nullptr);
    surface.SetMaxNailAt(2, 0);
    EXPECT_EQ(std::vector<float>({0.5f, 6.0f}), Heights(*surface.GetNail(2, 0)))
        << "appended to a private nail";
    EXPECT_EQ(-1, surface.GetNail(2, 0)->back().vertexData.deviation);

    // These two cells get only one cap each. MaterializeHalfNails gives such cells private lists,
    // while a cell with both caps, like (0, 0), stays on the default nail.
    surface.SetMaxNailAt(3, 2);
    surface.SetDefaultNailAt(3, 1);
    surface.SetMaxNailAt(99, 0); // outside: nothing
    surface.MaterializeHalfNails();
    EXPECT_FALSE(surface.IsSentinel(surface.GetNail(3, 2)));
    EXPECT_EQ(std::vector<float>({6.0f}), Heights(*surface.GetNail(3, 2)));
    EXPECT_EQ(std::vector<float>({1.0f}), Heights(*surface.GetNail(3, 1)));
    EXPECT_EQ(surface.GetDefaultNail(), surface.GetNail(0, 0));
}

TEST(ListSurface, SubVolumeRecordsShareTheirBoundaryNails)
{
    struct SubVolumeCase
    {
        int countU;
        int countV;
        std::vector<std::array<int, 4>> boxes;
    };
    const SubVolumeCase cases[] = {
        {10, 10, {{-1, -1, 15, 15}}},
        {30, 10, {{-1, -1, 15, 15}, {15, -1, 31, 15}}},
        {15, 15, {{-1, -1, 15, 15}, {15, -1, 31, 15}, {-1, 15, 15, 31}, {15, 15, 31, 31}}},
    };
    for (const SubVolumeCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.countU) + " x " + std::to_string(c.countV));
        qnvListSurface surface(qnvCoordinateSelector(1u));
        surface.Initialize(Axis(c.countU), Axis(c.countV), 0.0f, 1.0f);
        const std::vector<Ardeval::qnvStockSubVolume>& records = *surface.GetSubVolumes();
        ASSERT_EQ(c.boxes.size(), records.size());
        EXPECT_EQ(16, surface.GetSubVolumeEdge());
        for (std::size_t k = 0; k < records.size(); ++k)
        {
            EXPECT_EQ(c.boxes[k][0], records[k].minI);
            EXPECT_EQ(c.boxes[k][1], records[k].minJ);
            EXPECT_EQ(c.boxes[k][2], records[k].maxI);
            EXPECT_EQ(c.boxes[k][3], records[k].maxJ);
            EXPECT_TRUE(records[k].changed);
            EXPECT_FALSE(records[k].fastRenderOnly);
            EXPECT_EQ(0u, records[k].renderedCount);
        }
    }
    // With 0 as the first argument no records are laid out, and the count along U is 0.
    qnvListSurface none(qnvCoordinateSelector(0u));
    none.SetSubVolumes(0, Axis(10), Axis(10));
    EXPECT_TRUE(none.GetSubVolumes()->empty());
    EXPECT_EQ(0, none.GetSubVolumeCountU());
}

TEST_F(ListSurfaceTest, TooManyCellsAreRefusedBeforeAnyAllocation)
{
    surface.SetAllToDefault(0.0f, 5.0f);
    surface.GetNailForWrite(1, 1);
    const std::size_t records = surface.GetSubVolumes()->size();
    const std::size_t columns = surface.GetChangedColumns().size();
    // 46341 x 46341 = 2147488281 is just above 2147483647, the largest 32-bit int. A negative
    // count is refused with the same message.
    for (const auto& counts : {std::pair<int, int>{50000, 50000}, {46341, 46341}, {-2, 3}})
    {
        SCOPED_TRACE(std::to_string(counts.first) + " x " + std::to_string(counts.second));
        ExpectRootMessage([&] { surface.Initialize(Axis(counts.first), Axis(counts.second), 0.0f, 1.0f); },
                          L"Precision is too high.\nPlease reduce the precision.\n");
        // A refused call does not keep the old grid: the cells are gone and reads give null, while
        // the sub-volume records and changed flags keep their former sizes.
        EXPECT_TRUE(surface.GetCells().empty());
        EXPECT_EQ(records, surface.GetSubVolumes()->size()) << "no sub-volumes laid out for the refused grid";
        EXPECT_EQ(columns, surface.GetChangedColumns().size());
        EXPECT_LT(surface.GetMemoryUsage(), 4096u);
        EXPECT_EQ(nullptr, surface.GetNail(0, 0));
    }
    // A long axis alone is accepted; what counts is the number of cells.
    surface.Initialize(Axis(46340), Axis(1), 0.0f, 1.0f);
    EXPECT_EQ(surface.GetEmptyNail(), surface.GetNail(46339, 0));
}

TEST_F(ListSurfaceTest, ReinitialisingResetsTheNails)
{
    surface.SetAllToDefault(0.0f, 5.0f);
    qnvSurfaceElementList* written = surface.GetNailForWrite(2, 2);
    written->clear();
    const Ardeval::qnvListSurface::Cell* cells = surface.GetCells().data();
    surface.Initialize(Axis(4), Axis(3), 0.0f, 10.0f);
    EXPECT_EQ(cells, surface.GetCells().data()) << "the same grid keeps its cell array";
    EXPECT_EQ(surface.GetEmptyNail(), surface.GetNail(2, 2));
    EXPECT_TRUE(surface.GetDefaultNail()->empty());
    EXPECT_TRUE(surface.IsInitialized());

    // After Free the grid's counts are the same as before, so the reuse seen above must not be
    // taken here: there are no cells left to keep.
    surface.Free();
    EXPECT_EQ(nullptr, surface.GetNail(0, 0));
    surface.Initialize(Axis(4), Axis(3), 0.0f, 10.0f);
    EXPECT_EQ(surface.GetEmptyNail(), surface.GetNail(3, 2)) << "the same grid after Free is laid out again";

    surface.Initialize(Axis(5), Axis(5), 0.0f, 10.0f);
    EXPECT_EQ(25u, surface.GetCells().size());
    EXPECT_EQ(5u, surface.GetChangedColumns().size());
}

TEST(ListSurface, PointToleranceAndExtent)
{
    struct ToleranceCase
    {
        qnFieldCoordinateScaling u;
        float base;
        float range;
        float extent;
        float precision;
        float tolerance;
    };
    // The tolerances fit the larger of extent x 1e-5 and precision x 1e-3. The first row gives 100
    // x 1e-5 = 0.001 against 0.0005; the second gives 1 x 1e-3 = 0.001 against 0.0001. The extent
    // is the largest absolute coordinate, so an origin of -300 gives 300.
    const ToleranceCase cases[] = {
        {Axis(3, 0.5f), 0.0f, 100.0f, 100.0f, 0.5f, 0.001f},
        {Axis(11, 1.0f), 0.0f, 5.0f, 10.0f, 1.0f, 0.001f},
        {Axis(11, 1.0f, -300.0f), 0.0f, 5.0f, 300.0f, 1.0f, 0.003f},
        {Axis(5, 0.25f), -50.0f, 20.0f, 50.0f, 0.25f, 0.0005f},
    };
    for (const ToleranceCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.extent));
        qnvListSurface surface(qnvCoordinateSelector(2u));
        surface.Initialize(c.u, c.u, c.base, c.range);
        EXPECT_FLOAT_EQ(c.extent, surface.GetExtent());
        EXPECT_FLOAT_EQ(c.precision, surface.GetPrecision());
        EXPECT_FLOAT_EQ(c.tolerance, surface.GetPointTolerance());
    }
    qnvListSurface surface(qnvCoordinateSelector(2u));
    // With spacings of 1 and 0.5 the finer one is the precision.
    surface.Initialize(Axis(11), Axis(3, 0.5f), 0.0f, 5.0f);
    EXPECT_FLOAT_EQ(0.5f, surface.GetPrecision());
    // The extent only grows: the later 20 leaves 1000 in place, and 1000 x 1e-5 = 0.01.
    surface.RaiseExtent(1000.0f);
    surface.RaiseExtent(20.0f);
    EXPECT_FLOAT_EQ(0.01f, surface.GetPointTolerance());
}

TEST(ListSurface, CoordinateSelector)
{
    struct SelectorCase
    {
        float x;
        float y;
        float z;
        int index;
        const wchar_t* error;
    };
    // Only the three positive unit axes are accepted. The vector (0.6, 0.8, 0) has length 1 but
    // two components, and -1 is refused with the same text.
    const SelectorCase cases[] = {
        {1, 0, 0, 0, nullptr},
        {0, 1, 0, 1, nullptr},
        {0, 0, 1, 2, nullptr},
        {0, 0, 2, -1,
         L"Cannot create qnvCoordinateSelector with invalid coordVector! Must be a unit vector!"},
        {0.6f, 0.8f, 0, -1,
         L"Cannot create qnvCoordinateSelector with invalid coordVector!  Must be a unit vector "
         L"with only one component!"},
        {-1, 0, 0, -1,
         L"Cannot create qnvCoordinateSelector with invalid coordVector!  Must be a unit vector with only "
         L"one "
         L"component!"},
    };
    for (const SelectorCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z));
        if (c.error != nullptr)
        {
            ExpectRootMessage([&] { (void)qnvCoordinateSelector(c.x, c.y, c.z); }, c.error);
            continue;
        }
        const qnvCoordinateSelector selector(c.x, c.y, c.z);
        EXPECT_EQ(static_cast<std::uint32_t>(c.index), selector.GetIndex());
        EXPECT_EQ((c.index + 1u) % 3u, selector.GetFirstGridAxis());
        EXPECT_EQ((c.index + 2u) % 3u, selector.GetSecondGridAxis());
    }
    ExpectRootMessage(
        [] { (void)qnvCoordinateSelector(3u); },
        L"Cannot create qnvCoordinateSelector with invalid coordIndex! Must be either X, Y or Z!");
}

TEST_F(ListSurfaceTest, MemoryCountsOnlyPrivateNails)
{
    surface.SetAllToDefault(0.0f, 5.0f);
    const std::uint64_t shared = surface.GetMemoryUsage();
    // The shared state costs the object and one pointer per cell of capacity; the lists of the
    // sentinels are not added.
    EXPECT_EQ(sizeof(qnvListSurface) + surface.GetCells().capacity() * sizeof(void*), shared);
    qnvSurfaceElementList* nail = surface.GetNailForWrite(0, 0);
    // A private nail adds 44 bytes for each element it has room for, used or not, and 24 for the
    // list.
    EXPECT_EQ(shared + nail->capacity() * 44u + 24u, surface.GetMemoryUsage());
}

TEST_F(ListSurfaceTest, ResetOutsideClipAndChangedFlags)
{
    surface.SetAllToDefault(1.0f, 9.0f);
    // The arguments are a rectangle from (0.5, 0) to (2, 1.5) with its edges included: columns 1
    // and 2 and rows 0 and 1 stay.
    surface.ResetOutside(0.5f, 0.0f, 2.0f, 1.5f);
    for (int j = 0; j < 3; ++j)
    {
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            const bool inside = i >= 1 && i <= 2 && j <= 1;
            EXPECT_EQ(inside ? surface.GetDefaultNail() : surface.GetEmptyNail(), surface.GetNail(i, j));
        }
    }
    // One private nail beside the shared ones shows that the clip changes both kinds, the default
    // nail in place. The lower end moves from 1 to 3, and the limit 20 leaves 9 alone.
    surface.GetNailForWrite(1, 0);
    surface.ClipAllNails(3.0f, 20.0f);
    EXPECT_EQ(std::vector<float>({3, 9}), Heights(*surface.GetNail(1, 0)));
    EXPECT_EQ(std::vector<float>({3, 9}), Heights(*surface.GetDefaultNail()));

    surface.SetAllChanged(false);
    // A mark sets one flag for the column and one for the row, not one for the cell.
    surface.MarkCellChanged(3, 2);
    EXPECT_TRUE(surface.GetChangedColumns()[3]);
    EXPECT_FALSE(surface.GetChangedColumns()[2]);
    EXPECT_TRUE(surface.GetChangedRows()[2]);
    EXPECT_THROW(surface.MarkCellChanged(4, 0), std::out_of_range);
    EXPECT_THROW(surface.MarkCellChanged(0, -1), std::out_of_range);
}

// Every thread of a parallel pass marks the cells it changed. Neighbouring
// flags marked at the same moment by different threads all stay marked: in
// each round the threads leave a barrier together and walk the columns in
// step, thread t marking the columns t, t + n, ... in its own row, so that
// every word of a packed flag array would be written by all of them at once.
TEST(ListSurface, ChangedFlagsMarkedByManyThreadsAtOnceAreAllKept)
{
    constexpr int kThreads = 8, kColumns = 1 << 16, kRounds = 20;
    qnvListSurface surface(qnvCoordinateSelector(2u));
    surface.Initialize(Axis(kColumns), Axis(kThreads), 0.0f, 1.0f);
    int lostRounds = 0;
#pragma omp parallel num_threads(kThreads)
    {
        // The team may be smaller than asked for, so both the step and the number of rows expected
        // below use n.
        const int t = omp_get_thread_num(), n = omp_get_num_threads();
        // The single that clears the flags ends in an implied barrier, which is what lets the
        // threads start marking together.
        for (int round = 0; round < kRounds; ++round)
        {
#pragma omp single
            surface.SetAllChanged(false);
            for (int i = t; i < kColumns; i += n)
                surface.MarkCellChanged(i, t);
#pragma omp barrier
#pragma omp single
            {
                // The marking loop has no barrier of its own, so the explicit one above is needed
                // before the flags are read. One thread reads them and updates lostRounds while
                // the others wait at the end of the single.
                const std::vector<bool> columns = surface.GetChangedColumns();
                const std::vector<bool> rows = surface.GetChangedRows();
                if (std::count(columns.begin(), columns.end(), true) != kColumns ||
                    std::count(rows.begin(), rows.begin() + n, true) != n)
                    ++lostRounds;
            }
        }
    }
    EXPECT_EQ(0, lostRounds) << "flags lost in " << lostRounds << " of " << kRounds << " rounds";
}

TEST(ListSurface, PointsAreCollectedInWorldAxes)
{
    struct DirectionCase
    {
        std::uint32_t direction;
        std::array<float, 3> point;
    };
    // Nail (1, 1) with grid U at 10 + i, V at 20 + 2 j, an element at height 3 over base 100.
    const DirectionCase cases[] = {{2, {11, 22, 103}}, {1, {22, 103, 11}}, {0, {103, 11, 22}}};
    for (const DirectionCase& c : cases)
    {
        // Direction 1 has its nails along Y, U along Z and V along X, so the point (U 11, V 22,
        // height 103) comes out as (22, 103, 11).
        SCOPED_TRACE(std::to_string(c.direction));
        qnvListSurface surface{qnvCoordinateSelector(c.direction)};
        surface.Initialize(Axis(2, 1.0f, 10.0f), Axis(2, 2.0f, 20.0f), 100.0f, 10.0f);
        surface.AddElementAt(1, 1, 3.0f, nullptr);
        surface.AddElementAt(0, 0, 4.0f, nullptr); // row and column 0 are not collected
        std::set<std::array<float, 3>> points;
        EXPECT_EQ(1u, surface.CollectPoints(points));
        ASSERT_EQ(1u, points.size());
        EXPECT_EQ(c.point, *points.begin());
    }
}

TEST_F(ListSurfaceTest, IntersectionStructuresAndRasteriser)
{
    Ardeval::qnvIntersectionStructure& single =
        surface.GetIntersectionStructures().Get(Ardeval::FieldInterleaving());
    EXPECT_EQ(&surface, &single.GetSurface());
    // The surface's extent is 10, from its range, as the grid itself reaches only to 3 and 2.
    EXPECT_FLOAT_EQ(10.0f * 1e-5f, single.GetFlushTracker().tolerance);
    EXPECT_FALSE(surface.FinishIntersectionStructures());

    const cadcam::qnTPoint3d<float> scale = surface.GetRasterScale();
    EXPECT_FLOAT_EQ(1.0f, scale.x);
    EXPECT_FLOAT_EQ(1.0f, scale.y);
    EXPECT_FLOAT_EQ(1.0f, scale.z);
    qnvListSurface row(qnvCoordinateSelector(0u));
    row.Initialize(Axis(5, 0.5f), Axis(1), 0.0f, 1.0f);
    // The scale is one over the spacing, 1 / 0.5 = 2. Its x belongs to grid axis U, though with
    // selector 0 that axis is Y in space.
    EXPECT_FLOAT_EQ(2.0f, row.GetRasterScale().x);
    EXPECT_FLOAT_EQ(1.0f, row.GetRasterScale().y) << "a single row scales by 1";
    const cadcam::qnTPoint3d<float> p(0, 0, 0);
    surface.RasterizeTriangle(p, p, p, p);
    EXPECT_EQ(surface.GetEmptyNail(), surface.GetNail(0, 0)) << "a triangle of no area visits nothing";
}

TEST_F(ListSurfaceTest, ScratchCopiesShareTheSentinelsButNotTheirNails)
{
    surface.InitDefaultNail(1.0f, 6.0f);
    surface.InitMaxNail(6.0f);
    {
        // The inner scope ends the copy's life before the last check, which shows that its
        // destructor leaves the shared sentinels alone.
        ScratchCopy copy(surface);
        EXPECT_EQ(surface.GetDefaultNail(), copy.GetDefaultNail());
        EXPECT_EQ(surface.GetEmptyNail(), copy.GetNail(3, 2));
        EXPECT_EQ(surface.GetScalingU(), copy.GetScalingU());
        copy.AddElementAt(1, 1, 2.0f, nullptr);
        copy.SetMaxNailAt(1, 1);
        EXPECT_EQ(std::vector<float>({2.0f, 6.0f}), Heights(*copy.GetNail(1, 1)));
        EXPECT_EQ(surface.GetEmptyNail(), surface.GetNail(1, 1));
    }
    EXPECT_EQ(std::vector<float>({1.0f, 6.0f}), Heights(*surface.GetDefaultNail()));
}
} // namespace list_surface_test
