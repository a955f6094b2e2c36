// An intermediate field's nodes come from blocks reused across applications
// (moves) and, while the nail slabs' reserve is held, across fields and
// surfaces (stocks) of the same size on the same thread; another thread's
// spares are never taken; the last hold's going frees every spare; a block
// that cannot be had ends an offer with the field sound. The oracles: node
// addresses against the blocks a field had before, and the nails of a
// second surface given the same offers by a field that reused nothing.
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailSlabReserveHold.h>
#include <qnArdevalCore/stock/qnvNailSlabStore.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace intermediate_field_spares_test
{
namespace
{
using namespace Ardeval;
using Field = SI::qnvIntermediateDexelField;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// 20,000 cells: two blocks of 16,384 nodes when every cell is offered.
constexpr int kCountI = 200, kCountJ = 100;

Field::Geometry MakeGeometry(int countI, int countJ)
{
    Field::Geometry g;
    g.xScaling = Scaling(countI, 1.0f, float(countI - 1), 0.0f);
    g.yScaling = qnvFieldCoordinateInterleavedScaling<Scaling>(Scaling(countJ, 1.0f, float(countJ - 1), 0.0f),
                                                               FieldInterleaving(1, 0));
    return g;
}

// A surface of full nails from 0 to 10.
struct Stock
{
    Stock() : surface(qnvCoordinateSelector(2u))
    {
        surface.Initialize(Scaling(kCountI, 1.0f, float(kCountI - 1), 0.0f),
                           Scaling(kCountJ, 1.0f, float(kCountJ - 1), 0.0f), 0.0f, 20.0f);
        surface.SetAllToDefault(0.0f, 10.0f);
    }
    qnvListSurface surface;
    qnvExtFieldRenderUpdateProxy proxy;
};

using Hold = Ardeval::qnvNailSlabReserveHold;

// Row j of a move: every cell cut up to 12 from a low that varies along the
// row (offered by blocks, the normals written afterwards) or, when constant,
// from one low (each accepted end's normal written as it is taken).
void OfferRow(Field& field, int j, int move, bool constant = false)
{
    MoveStampInfo stamp;
    stamp.move = move;
    field.SetMoveInfo(stamp);
    const Field::NailSetter<1, 0> lows(&field);
    const Field::NailSetter<0, 0> highs(&field);
    if (constant)
    {
        lows.SetRowConstant(0, j, 2.0f + 0.01f * float((j * 3 + move) % 300), kCountI, 0.0f, 0.0f, 1.0f);
        highs.SetRowConstant(0, j, 12.0f, kCountI, 0.0f, 0.0f, 1.0f);
        return;
    }
    std::vector<float> heights(kCountI);
    for (int i = 0; i < kCountI; ++i)
        heights[std::size_t(i)] = 2.0f + 0.01f * float((i * 7 + j * 3 + move) % 300);
    std::vector<std::int32_t> masks(kCountI / 4, 0);
    std::vector<float*> slots(kCountI);
    lows.SetRowBlocks(0, j, heights.data(), masks.data(), kCountI / 4, slots.data());
    for (float* slot : slots)
        if (slot != nullptr)
            Field::NailSetter<1, 0>::WriteNormal(slot, 0.0f, 0.0f, 1.0f);
    highs.SetRowConstant(0, j, 12.0f, kCountI, 0.0f, 0.0f, 1.0f);
}

// The addresses of the nodes pending now.
std::set<const void*> PendingNodes(const Field& field)
{
    std::set<const void*> nodes;
    for (const Field::BufferedNail* n = field.GetPendingHead(); n != nullptr; n = n->next)
        nodes.insert(n);
    return nodes;
}

bool Within(const std::set<const void*>& nodes, const std::set<const void*>& earlier)
{
    for (const void* n : nodes)
        if (earlier.count(n) == 0)
            return false;
    return true;
}

bool Disjoint(const std::set<const void*>& a, const std::set<const void*>& b)
{
    for (const void* n : a)
        if (b.count(n) != 0)
            return false;
    return true;
}

// Three moves, each applied: every cell.
void CutThreeMoves(Field& field, Stock& stock, bool constant = false)
{
    for (int move = 0; move < 3; ++move)
    {
        for (int j = 0; j < kCountJ; ++j)
            OfferRow(field, j, move, constant);
        field.ApplyToSurfaceAdditive(stock.proxy, true, false);
    }
}

// Every element of every nail of the two surfaces, byte for byte.
bool SameNails(const qnvListSurface& a, const qnvListSurface& b)
{
    for (int j = 0; j < kCountJ; ++j)
        for (int i = 0; i < kCountI; ++i)
        {
            const qnvSurfaceElementList& p = *a.GetNail(i, j);
            const qnvSurfaceElementList& q = *b.GetNail(i, j);
            if (p.size() != q.size())
                return false;
            for (std::size_t k = 0; k < p.size(); ++k)
                if (p[k].height != q[k].height ||
                    std::memcmp(p[k].vertexData.normal, q[k].vertexData.normal,
                                sizeof p[k].vertexData.normal) != 0 ||
                    p[k].vertexData.stamp != q[k].vertexData.stamp)
                    return false;
        }
    return true;
}

// The nails a field that reuses nothing leaves after CutThreeMoves.
struct Oracle
{
    explicit Oracle(bool constant = false)
    {
        Field field(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ));
        CutThreeMoves(field, stock, constant);
    }
    Stock stock;
};

TEST(IntermediateFieldSpares, AFieldOfTheSameSizeOnTheSameThreadTakesWhatTheLastOneLeft)
{
    ASSERT_FALSE(qnvNailSlabStore::IsReserveHeld()) << "nothing in this binary holds the reserve for long";
    const Oracle oracle;
    const std::size_t sparesBefore = Field::GetSpareCount();
    Hold hold;
    std::set<const void*> nodes;
    {
        Stock stock;
        Field field(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ));
        for (int j = 0; j < kCountJ; ++j)
            OfferRow(field, j, 0);
        ASSERT_EQ(2u, field.GetBlockCount());
        nodes = PendingNodes(field);
        ASSERT_EQ(std::size_t(kCountI * kCountJ), nodes.size());
        field.ApplyToSurfaceAdditive(stock.proxy, true, false);
        // The next moves take their nodes from the same blocks.
        for (int move = 1; move < 3; ++move)
        {
            for (int j = 0; j < kCountJ; ++j)
                OfferRow(field, j, move);
            EXPECT_TRUE(Within(PendingNodes(field), nodes)) << move;
            EXPECT_EQ(2u, field.GetBlockCount());
            field.ApplyToSurfaceAdditive(stock.proxy, true, false);
        }
        EXPECT_TRUE(SameNails(stock.surface, oracle.stock.surface));
    }
    // Two blocks, the index and the nail cache.
    EXPECT_EQ(sparesBefore + 4, Field::GetSpareCount());
    EXPECT_GE(Field::GetSpareBytes(), std::uint64_t(2 * 16384 * sizeof(Field::BufferedNail)));

    // A new stock: its field makes no node, index or cache of its own.
    Stock next;
    {
        Field field(next.surface, nullptr, MakeGeometry(kCountI, kCountJ));
        EXPECT_EQ(sparesBefore + 2, Field::GetSpareCount());
        for (int j = 0; j < kCountJ; ++j)
            OfferRow(field, j, 0);
        EXPECT_EQ(sparesBefore, Field::GetSpareCount());
        EXPECT_TRUE(Within(PendingNodes(field), nodes));
        field.ApplyToSurfaceAdditive(next.proxy, true, false);
        for (int move = 1; move < 3; ++move)
        {
            for (int j = 0; j < kCountJ; ++j)
                OfferRow(field, j, move);
            field.ApplyToSurfaceAdditive(next.proxy, true, false);
        }
    }
    // What the earlier nodes held leaves no trace in the nails.
    EXPECT_TRUE(SameNails(next.surface, oracle.stock.surface));
    // A field of another size takes none of it.
    {
        Stock other;
        Field field(other.surface, nullptr, MakeGeometry(kCountI, kCountJ - 1));
        EXPECT_EQ(sparesBefore + 4, Field::GetSpareCount());
    }
}

TEST(IntermediateFieldSpares, AnotherThreadsSparesAreNotTaken)
{
    ASSERT_FALSE(qnvNailSlabStore::IsReserveHeld());
    Hold hold;
    const std::size_t sparesBefore = Field::GetSpareCount();
    std::set<const void*> theirs;
    std::thread other(
        [&theirs]
        {
            Stock stock;
            Field field(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ));
            for (int j = 0; j < kCountJ; ++j)
                OfferRow(field, j, 0);
            theirs = PendingNodes(field);
        });
    other.join();
    ASSERT_EQ(sparesBefore + 4, Field::GetSpareCount());
    Stock stock;
    {
        Field field(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ));
        for (int j = 0; j < kCountJ; ++j)
            OfferRow(field, j, 0);
        EXPECT_EQ(sparesBefore + 4, Field::GetSpareCount());
        EXPECT_TRUE(Disjoint(PendingNodes(field), theirs))
            << "this thread's nodes are in memory it touched first";
    }
    EXPECT_EQ(sparesBefore + 8, Field::GetSpareCount());
}

TEST(IntermediateFieldSpares, NothingIsKeptWithoutAHoldAndTheLastHoldsGoingFreesEverySpare)
{
    ASSERT_FALSE(qnvNailSlabStore::IsReserveHeld());
    // Earlier tests' spares went with their holds.
    ASSERT_EQ(0u, Field::GetSpareCount());
    const auto cutOnce = []
    {
        Stock stock;
        Field field(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ));
        CutThreeMoves(field, stock);
    };
    cutOnce();
    EXPECT_EQ(0u, Field::GetSpareCount());
    EXPECT_EQ(0u, Field::GetSpareBytes());

    const struct mallinfo2 before = mallinfo2();
    Hold outer;
    {
        Hold inner;
        cutOnce();
        EXPECT_EQ(4u, Field::GetSpareCount());
    }
    EXPECT_EQ(4u, Field::GetSpareCount()) << "one hold is left";
    const std::uint64_t kept = Field::GetSpareBytes();
    EXPECT_EQ(2 * 16384 * sizeof(Field::BufferedNail) +
                  std::size_t(kCountI * kCountJ) * (sizeof(Field::IndexCell) + sizeof(void*)),
              kept);
    outer.Drop();
    EXPECT_EQ(0u, Field::GetSpareCount());
    EXPECT_EQ(0u, Field::GetSpareBytes());
    const struct mallinfo2 after = mallinfo2();
    const std::uint64_t heapBefore = before.uordblks + before.hblkhd,
                        heapAfter = after.uordblks + after.hblkhd;
    // The heap's own count is back where it was (a sanitiser's allocator keeps none).
    if (heapBefore != 0)
    {
        EXPECT_LT(heapAfter, heapBefore + kept / 16);
    }
}

TEST(IntermediateFieldSpares, ABlockThatCannotBeHadLeavesAFieldThatFinishesLikeOneThatNeverFailed)
{
    ASSERT_FALSE(qnvNailSlabStore::IsReserveHeld());
    const Oracle oracle(true);
    for (const bool held : {false, true})
    {
        SCOPED_TRACE(held);
        std::unique_ptr<Hold> hold(held ? new Hold() : nullptr);
        if (held)
        {
            // Spares of this size for this thread, so that the failing take could have had one.
            Stock warm;
            Field field(warm.surface, nullptr, MakeGeometry(kCountI, kCountJ));
            CutThreeMoves(field, warm, true);
        }
        Stock stock;
        Field field(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ));
        Field::FailBlocksAfter(1);
        bool failed = false;
        int j = 0;
        try
        {
            for (; j < kCountJ; ++j)
                OfferRow(field, j, 0, true);
        }
        catch (const std::bad_alloc&)
        {
            failed = true;
        }
        Field::FailBlocksAfter(-1);
        ASSERT_TRUE(failed);
        // 81 rows fit one block; the 82nd row's first lows took its last nodes.
        EXPECT_EQ(81, j);
        EXPECT_EQ(16384, field.GetNodesInUse());
        EXPECT_EQ(std::size_t(16384), PendingNodes(field).size());
        EXPECT_EQ(1u, field.GetBlockCount());
        // The move goes on from the failed row (its earlier cells offered again) and the rest follow.
        for (int k = j; k < kCountJ; ++k)
            OfferRow(field, k, 0, true);
        field.ApplyToSurfaceAdditive(stock.proxy, true, false);
        EXPECT_EQ(0, field.GetNodesInUse());
        for (int move = 1; move < 3; ++move)
        {
            for (int k = 0; k < kCountJ; ++k)
                OfferRow(field, k, move, true);
            field.ApplyToSurfaceAdditive(stock.proxy, true, false);
        }
        EXPECT_TRUE(SameNails(stock.surface, oracle.stock.surface));
    }
}
// A node from a reused block starts as a new one: an end whose normal the
// caller leaves unwritten reads zero, not what an earlier field's node held.
TEST(IntermediateFieldSpares, ANodeFromAReusedBlockStartsAsANewOne)
{
    Hold hold;
    for (int round = 0; round < 2; ++round)
    {
        Stock stock;
        Field field(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ));
        MoveStampInfo stamp;
        stamp.move = 7 + round;
        field.SetMoveInfo(stamp);
        for (int j = 0; j < kCountJ; ++j)
            for (int i = 0; i < kCountI; ++i)
            {
                float* low = field.SetHeight_Low(i, j, 3.0f);
                ASSERT_NE(low, nullptr);
                EXPECT_EQ(low[0], 0.0f);
                EXPECT_EQ(low[1], 0.0f);
                EXPECT_EQ(low[2], 0.0f);
                // What an earlier field leaves behind in its nodes.
                low[0] = low[1] = low[2] = std::numeric_limits<float>::quiet_NaN();
            }
        for (const Field::BufferedNail* n = field.GetPendingHead(); n != nullptr; n = n->next)
        {
            EXPECT_FALSE(n->highSet);
            EXPECT_EQ(n->high, 0.0f);
            EXPECT_EQ(n->highNormal[2], 0.0f);
            EXPECT_EQ(field.StampOf(n->highStamp).move, -1);
        }
    }
}
} // namespace
} // namespace intermediate_field_spares_test
