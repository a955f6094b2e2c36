// While the nail slab store's reserve is held, slabs emptied by a stock stay
// mapped (at most kReserveSlabs of them) and the next stock's nails come from
// them without new heap memory; the last hold's going gives them back. The
// oracle is the heap's own count of bytes in use and the store's slab counts.
#include <qnArdevalCore/stock/qnvBackgroundRelease.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailSlabReserveHold.h>
#include <qnArdevalCore/stock/qnvNailSlabStore.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace nail_slab_reserve_test
{
namespace
{
using Ardeval::qnvNailSlabStore;

constexpr std::int64_t kSlabBytes = std::int64_t(qnvNailSlabStore::kSlabBytes);

// Bytes the process's heap has handed out; 0 where the allocator keeps no
// such count (a sanitiser's).
std::int64_t AllocatedBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return std::int64_t(info.uordblks) + std::int64_t(info.hblkhd);
}

using Hold = Ardeval::qnvNailSlabReserveHold;

// A three-direction stock whose every cell has a private nail of one interval.
std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> StockWithNails(float side)
{
    auto stock = std::make_unique<Ardeval::qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->Initialize(Ardeval::qnvWorkpiece::Box(cadcam::qnTPoint3d<float>(0, 0, 0),
                                                 cadcam::qnTPoint3d<float>(side, side, side)),
                      0.1f, false);
    for (int direction = 0; direction < 3; ++direction)
    {
        Ardeval::qnvListSurface& surface = stock->GetSurface(direction);
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                Ardeval::qnvSurfaceElementList* nail = surface.GetNailForWrite(i, j);
                nail->resize(2);
                (*nail)[0].height = 1.0f;
                (*nail)[1].height = float(i + j);
            }
    }
    return stock;
}

TEST(NailSlabReserve, TheNextStockTakesTheSlabsTheLastOneEmptiedAndTheLastDropFreesThem)
{
    ASSERT_FALSE(qnvNailSlabStore::IsReserveHeld()) << "nothing in this binary holds the reserve for long";
    Ardeval::qnvBackgroundRelease::WaitUntilReleased();
    const std::uint64_t slabsBefore = qnvNailSlabStore::HeldSlabs();
    ASSERT_EQ(0u, qnvNailSlabStore::ReservedSlabs());
    Hold hold;
    ASSERT_TRUE(qnvNailSlabStore::IsReserveHeld());

    std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> first = StockWithNails(20.0f);
    const std::uint64_t slabs = qnvNailSlabStore::HeldSlabs() - slabsBefore;
    ASSERT_GE(slabs, 5u);
    ASSERT_LE(slabs, qnvNailSlabStore::kReserveSlabs);
    std::vector<float> heights;
    for (int direction = 0; direction < 3; ++direction)
        for (const Ardeval::qnvSurfaceElementList* nail : first->GetSurface(direction).GetCells())
            heights.push_back((*nail)[1].height);

    // Released in the background, as an engine releases its stock.
    const std::int64_t withFirst = AllocatedBytes();
    Ardeval::ReleaseNailsInBackground(*first);
    first.reset();
    Ardeval::qnvBackgroundRelease::WaitUntilReleased();
    EXPECT_EQ(slabsBefore, qnvNailSlabStore::HeldSlabs());
    EXPECT_EQ(slabs, qnvNailSlabStore::ReservedSlabs());
    const std::int64_t afterFirst = AllocatedBytes();

    std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> second = StockWithNails(20.0f);
    EXPECT_EQ(slabsBefore + slabs, qnvNailSlabStore::HeldSlabs());
    EXPECT_EQ(0u, qnvNailSlabStore::ReservedSlabs());
    std::size_t k = 0;
    bool same = true;
    for (int direction = 0; direction < 3; ++direction)
        for (const Ardeval::qnvSurfaceElementList* nail : second->GetSurface(direction).GetCells())
            same = same && nail->size() == 2 && (*nail)[1].height == heights[k++];
    EXPECT_TRUE(same) << "the reused slabs hold the second stock's nails";
    const std::int64_t withSecond = AllocatedBytes();

    second.reset();
    EXPECT_EQ(slabs, qnvNailSlabStore::ReservedSlabs());
    hold.Drop();
    EXPECT_FALSE(qnvNailSlabStore::IsReserveHeld());
    EXPECT_EQ(0u, qnvNailSlabStore::ReservedSlabs());
    EXPECT_EQ(slabsBefore, qnvNailSlabStore::HeldSlabs());
    const std::int64_t afterDrop = AllocatedBytes();
    if (withFirst == 0)
        return;
    const std::int64_t reserved = std::int64_t(slabs) * kSlabBytes;
    // The first stock's slabs stayed in the heap's count while reserved, the
    // second stock took them without more, and the drop gave them back.
    EXPECT_GT(afterFirst + reserved / 2, withFirst);
    EXPECT_LT(withSecond, withFirst + kSlabBytes);
    EXPECT_LT(afterDrop + reserved, afterFirst + kSlabBytes);
}

TEST(NailSlabReserve, KeepsAtMostItsBoundAndOnlyWhileEveryHoldLasts)
{
    ASSERT_FALSE(qnvNailSlabStore::IsReserveHeld());
    const std::uint64_t slabsBefore = qnvNailSlabStore::HeldSlabs();
    const std::size_t perSlab = qnvNailSlabStore::SlotsPerSlab();
    const std::size_t count = (qnvNailSlabStore::kReserveSlabs + 3) * perSlab;
    const auto makeAndFree = [&]
    {
        const std::uint32_t pool = qnvNailSlabStore::OpenPool();
        std::vector<void*> slots(count);
        for (void*& slot : slots)
            slot = qnvNailSlabStore::AllocateFrom(pool);
        qnvNailSlabStore::ClosePool(pool);
        qnvNailSlabStore::FreeBatch batch;
        for (void* slot : slots)
            batch.Free(slot);
    };
    {
        Hold outer;
        {
            Hold inner;
            makeAndFree();
            EXPECT_EQ(slabsBefore, qnvNailSlabStore::HeldSlabs());
            EXPECT_EQ(qnvNailSlabStore::kReserveSlabs, qnvNailSlabStore::ReservedSlabs());
        }
        // One hold went, one is left: the reserve stays, and serves again.
        EXPECT_TRUE(qnvNailSlabStore::IsReserveHeld());
        EXPECT_EQ(qnvNailSlabStore::kReserveSlabs, qnvNailSlabStore::ReservedSlabs());
        makeAndFree();
        EXPECT_EQ(qnvNailSlabStore::kReserveSlabs, qnvNailSlabStore::ReservedSlabs());
    }
    EXPECT_EQ(0u, qnvNailSlabStore::ReservedSlabs());
    // With no hold an emptied slab goes at once.
    makeAndFree();
    EXPECT_EQ(0u, qnvNailSlabStore::ReservedSlabs());
    EXPECT_EQ(slabsBefore, qnvNailSlabStore::HeldSlabs());
    // A drop with no hold left changes nothing.
    qnvNailSlabStore::DropReserve();
    EXPECT_FALSE(qnvNailSlabStore::IsReserveHeld());
}
} // namespace
} // namespace nail_slab_reserve_test
