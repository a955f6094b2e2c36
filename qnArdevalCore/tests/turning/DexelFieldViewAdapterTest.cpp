/*
 * Checks how grid views and nail-set adapters address the cells of a stock's list surfaces, once
 * in the surface's own axis order and once with the two axes exchanged. The tests start from a
 * stock with a different nail count on each axis, so an exchanged index or count shows up as a
 * mismatch. Views and adapters are compared by the address of the nail they return, which ties
 * both orders to the same storage. Further checks cover out-of-range access, the sharing of empty
 * cells and the choice of surfaces for a turning axis.
 */
#include "MillTurnStockSupport.h"

#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/turning/qnvListSurfaceNailSetAdapter.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace DexelFieldViewAdapterTest
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// A stock of 4 x 5 x 6 nails whose every nail carries its own cell in its
// first element, so that addressing can be read back.
std::unique_ptr<qnvExtFieldWorkpiece> TaggedStock()
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    qnvExtFieldWorkpiece::Box world;
    stock->InitializeWorldFromScaling(Scaling(4, 1.0f, 3.0f, -1.0f), Scaling(5, 0.5f, 2.0f, 2.0f),
                                      Scaling(6, 2.0f, 10.0f, -3.0f), world, 0.5f);
    for (int d = 0; d < 3; ++d)
    {
        qnvListSurface& s = stock->GetSurface(d);
        for (int j = 0; j < s.GetCountV(); ++j)
        {
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                // GetNailForWrite gives the cell a nail of its own. Cells that still shared a
                // sentinel would return equal addresses, and the pointer comparisons in the tests
                // could then pass for the wrong cell.
                qnvSurfaceElementList& nail = *s.GetNailForWrite(i, j);
                // The tag is unique because i and j stay below 10: cell (3, 4) of surface 2 gets
                // 200 + 30 + 4 = 234, the largest tag there is. The closing element at 1000
                // therefore lies above each tag and the heights of a nail stay in rising order.
                nail.push_back(MakePlainSurfaceElement(static_cast<float>(100 * d + 10 * i + j), -1.0f));
                nail.push_back(MakePlainSurfaceElement(1000.0f, 1.0f));
            }
        }
    }
    return stock;
}

using millturn::MessageOf;

// Compared as a whole string, so a change to the wording of the exception breaks these tests.
const std::wstring kOutOfRange = L"Could not get dexel from dexelfield! Coordinates out of range!";

TEST(DexelFieldViews, TransposedViewExchangesCountsAndAddressesTheSurfaceTransposed)
{
    auto stock = TaggedStock();
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        qnvListSurface& s = stock->GetSurface(d);
        const qnvDexelFieldView plain = qnvDexelFieldView::Create(s);
        const qnvTransposedDexelFieldView swapped = qnvTransposedDexelFieldView::Create(s);
        EXPECT_EQ(s.GetCountU(), plain.first.count);
        EXPECT_EQ(s.GetCountV(), plain.second.count);
        EXPECT_EQ(s.GetCountV(), swapped.first.count);
        EXPECT_EQ(s.GetCountU(), swapped.second.count);
        // Compares the complete scalings, so an exchange that swapped the counts but left origin
        // or spacing behind would fail here.
        EXPECT_EQ(plain.first, swapped.second);
        EXPECT_EQ(plain.second, swapped.first);
        EXPECT_EQ(s.GetBaseOffset(), swapped.baseOffset);
        EXPECT_EQ(&s, swapped.surface);
        for (int i = 0; i < swapped.first.count; ++i)
        {
            for (int j = 0; j < swapped.second.count; ++j)
            {
                // On surface 2, which has 4 x 5 nails, swapped cell (4, 3) must be the very nail
                // that plain cell (3, 4) returns.
                EXPECT_EQ(&qnvTransposedDexelFieldView::GetDexelListOrThrow(swapped, i, j),
                          &qnvDexelFieldView::GetDexelListOrThrow(plain, j, i));
                // A row is created with the second index and read with the first, so
                // Create(swapped, j) read at i names the same cell as the swapped view at (i, j).
                EXPECT_EQ(&qnvTransposedDexelFieldRow::Create(swapped, j).GetDexelListOrThrow(i),
                          &qnvDexelFieldRow::Create(plain, i).GetDexelListOrThrow(j));
            }
        }
    }
}

TEST(DexelFieldViews, ReadAccessNeverUnsharesACellAndAllAccessorsCheckTheGrid)
{
    auto stock = TaggedStock();
    qnvListSurface& s = stock->GetSurface(2);
    // Puts one cell back on the sentinel, since TaggedStock has given each cell its own nail.
    s.ResetNail(1, 2);
    const qnvDexelFieldView plain = qnvDexelFieldView::Create(s);
    const qnvTransposedDexelFieldView swapped = qnvTransposedDexelFieldView::Create(s);
    EXPECT_TRUE(s.IsSentinel(&qnvDexelFieldView::GetDexelListOrThrow(plain, 1, 2)));
    EXPECT_TRUE(s.IsSentinel(&qnvTransposedDexelFieldView::GetDexelListOrThrow(swapped, 2, 1)));
    EXPECT_TRUE(s.IsSentinel(s.GetNail(1, 2)));
    // This has to come last: GetNailChecked hands out a nail for the cell alone, after which the
    // sentinel checks above would no longer hold for it.
    EXPECT_FALSE(s.IsSentinel(&qnvTransposedDexelFieldView::GetNailChecked(swapped, 2, 1)));

    // Surface 2 has 4 x 5 cells. With U running fastest, (4, 0) would still give the flat index 4,
    // which is below 20, so each coordinate has to be checked by itself and not just the index.
    // The exchanged accessors below get each pair reversed and so name the same cell.
    const std::vector<std::pair<int, int>> outside = {{-1, 0}, {0, -1}, {4, 0}, {0, 5}, {4, 5}};
    for (const auto& c : outside)
    {
        SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.second));
        EXPECT_EQ(kOutOfRange, MessageOf([&] { qnvDexelFieldView::GetDexelListOrThrow(plain, c.first, c.second); }));
        EXPECT_EQ(kOutOfRange, MessageOf([&] { qnvDexelFieldView::GetNailChecked(plain, c.first, c.second); }));
        // The row is created inside the lambda, so the test accepts the exception from Create as
        // well as from the read.
        EXPECT_EQ(kOutOfRange,
                  MessageOf([&] { qnvDexelFieldRow::Create(plain, c.second).GetDexelListOrThrow(c.first); }));
        EXPECT_EQ(kOutOfRange,
                  MessageOf([&] { qnvTransposedDexelFieldView::GetDexelListOrThrow(swapped, c.second, c.first); }));
        EXPECT_EQ(kOutOfRange,
                  MessageOf([&] { qnvTransposedDexelFieldView::GetNailChecked(swapped, c.second, c.first); }));
        EXPECT_EQ(kOutOfRange, MessageOf([&] {
                      qnvTransposedDexelFieldRow::Create(swapped, c.first).GetDexelListOrThrow(c.second);
                  }));
    }
}

// Spells out the state in which an adapter must start. nailIndex is -1 because 0 is already the
// index of cell (0, 0).
void ExpectFreshBase(const qnvNailSetAdapterBase& a)
{
    EXPECT_TRUE(a.caller.TargetsDoNothing());
    EXPECT_FALSE(a.caller.GetDoNothing().needsImmediateResults);
    EXPECT_TRUE(a.caller.GetDoNothing().allowsParallelMoves);
    EXPECT_EQ(0.0f, a.caller.heightOffset);
    EXPECT_EQ(0, a.caller.nailA);
    EXPECT_EQ(0, a.caller.nailB);
    EXPECT_EQ(-1, a.nailIndex);
    EXPECT_EQ(1, a.indexStep);
    EXPECT_EQ(0, a.indexOffset);
    EXPECT_FALSE(a.changed);
    EXPECT_EQ(0, a.nailsVisited);
    EXPECT_EQ(0, a.nailsLowered);
}

TEST(ListSurfaceNailSetAdapters, ExchangedAdapterAddressesTheTransposedCellWithAFreshBase)
{
    auto stock = TaggedStock();
    qnvListSurface& s = stock->GetSurface(1);
    // Serves as a recognisable pointer value that the exchange must carry over; the test compares
    // it and reads nothing through it.
    auto* structure = reinterpret_cast<qnvIntersectionStructure*>(&s);
    qnvListSurfaceAdapterS0 plain(s, structure);
    // These four values differ from the defaults on purpose: if the exchanging constructor copied
    // the base along with the grid, ExpectFreshBase would fail on them.
    plain.changed = true;
    plain.nailsVisited = 4;
    plain.nailsLowered = 2;
    plain.caller.heightOffset = 3.0f;
    const qnvListSurfaceAdapterS1 swapped(plain);
    ExpectFreshBase(swapped);
    EXPECT_EQ(s.GetScalingU(), plain.grid.xScaling);
    EXPECT_EQ(s.GetScalingV(), plain.grid.yScaling);
    EXPECT_EQ(plain.grid.yScaling, swapped.grid.xScaling);
    EXPECT_EQ(plain.grid.xScaling, swapped.grid.yScaling);
    EXPECT_EQ(s.GetBaseOffset(), swapped.baseOffset);
    EXPECT_EQ(&s, swapped.surface);
    EXPECT_EQ(structure, swapped.structure);
    for (int i = 0; i < swapped.grid.xScaling.count; ++i)
    {
        for (int j = 0; j < swapped.grid.yScaling.count; ++j)
        {
            EXPECT_EQ(plain.GetNail(j, i), swapped.GetNail(i, j));
            EXPECT_EQ(plain.GetSurfaceIndex(j, i), swapped.GetSurfaceIndex(i, j));
            // Both orders must yield the surface's own index. Surface 1 has 6 nails along U, which
            // is the swapped y count, so swapped cell (2, 3) gives 3 + 2 * 6 = 15.
            EXPECT_EQ(static_cast<std::int64_t>(j) + static_cast<std::int64_t>(i) * swapped.grid.yScaling.count,
                      swapped.GetSurfaceIndex(i, j));
        }
    }
    // Unlike the views, which throw, the adapter answers an index past the grid with a null
    // pointer, so callers have to test the result.
    EXPECT_EQ(nullptr, swapped.GetNail(swapped.grid.xScaling.count, 0));

    const float n[3] = {1.0f, 2.0f, 3.0f};
    float out[3];
    // With exchanged axes the first two components of a normal trade places and the third, along
    // the nail, stays.
    qnvSwappingPolicyXY<1>::ToSurfaceNormal(n, out);
    EXPECT_EQ((std::vector<float>{2.0f, 1.0f, 3.0f}), std::vector<float>(out, out + 3));
    qnvSwappingPolicyXY<0>::ToSurfaceNormal(n, out);
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f, 3.0f}), std::vector<float>(out, out + 3));
}

TEST(ListSurfaceNailSetAdapters, TransferPutsTheTurningAxisFirstOnBothOrthoSurfaces)
{
    auto stock = TaggedStock();
    const Scaling* axes = stock->GetFieldScalings();
    for (int a = 0; a < 3; ++a)
    {
        SCOPED_TRACE(a);
        // For a = 0 this expects surface 2 with axes 0 and 1, surface 1 with axes 0 and 2, and
        // surface 0 with axes 2 and 1. The parallel grid thus takes its x axis from the y axis of
        // orthoSecond and its y axis from that of orthoFirst.
        const qnvTransferAdapters t = qnvTransferAdapters::Create(*stock, a);
        ExpectFreshBase(t.orthoFirst);
        ExpectFreshBase(t.orthoSecond);
        ExpectFreshBase(t.parallel);
        EXPECT_EQ(&stock->GetSurface((a + 2) % 3), t.orthoFirst.surface);
        EXPECT_EQ(&stock->GetSurface((a + 1) % 3), t.orthoSecond.surface);
        EXPECT_EQ(&stock->GetSurface(a), t.parallel.surface);
        EXPECT_EQ(axes[a], t.orthoFirst.grid.xScaling);
        EXPECT_EQ(axes[(a + 1) % 3], t.orthoFirst.grid.yScaling);
        EXPECT_EQ(axes[a], t.orthoSecond.grid.xScaling);
        EXPECT_EQ(axes[(a + 2) % 3], t.orthoSecond.grid.yScaling);
        EXPECT_EQ(axes[(a + 2) % 3], t.parallel.grid.xScaling);
        EXPECT_EQ(axes[(a + 1) % 3], t.parallel.grid.yScaling);
    }
    // The modulo arithmetic used above would map 3 onto the surfaces of axis 0, so a wrong axis
    // needs a check of its own to be noticed.
    EXPECT_EQ(L"Unknown turning axis!", MessageOf([&] { qnvTransferAdapters::Create(*stock, 3); }));
}
} // namespace DexelFieldViewAdapterTest
