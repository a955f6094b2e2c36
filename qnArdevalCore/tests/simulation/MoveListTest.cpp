/*
 * Checks how a move list hands out its moves when a cache may have emptied some of their slots.
 * The tests fill a list with linear moves, drop single slots through ReleaseSlot, and then read
 * either from the list itself or through a local list bound to one region. A local read may lock
 * that region through the list's cache, so the cache's lock call counter, read through Calls,
 * shows whether a read locked or not. Caching mode and the cached end decide between locking the
 * region and marking the move's flags instead.
 */
#include "ToolTraceTestSupport.h"

#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace move_list_test
{
using namespace Ardeval;
using namespace tracetest;

namespace
{
// The text names GetMoveUnsafe, yet GetMoveCached is expected to fail with it too, so changing the
// wording affects both ways of reading.
const wchar_t* const kReleased =
    L"Ardeval::qnvMoveList::GetMoveUnsafe: The move was released by move caching.";

// Appends to whatever the list already holds. Sequence numbers restart at 0 on each call, so they
// match the indices only for a list that was empty. Move 0 starts and ends at the origin and has
// no length.
void Fill(qnvMoveList& list, int count)
{
    for (int i = 0; i < count; ++i)
    {
        qnvAdditionalMoveParameters parameters;
        parameters.sequenceNumber = i;
        list.AppendMove(qnvGeneralLinearToolTrace(At(0, 0, 0), At(float(i), 0, 0)), parameters);
    }
}

qnvMoveList::Region Cube()
{
    qnvMoveList::Region box;
    box.min = cadcam::qnTPoint3d<float>(0, 0, 0);
    box.max = cadcam::qnTPoint3d<float>(1, 1, 1);
    return box;
}

std::uint64_t Calls(const std::shared_ptr<MoveCache>& cache)
{
    return cache->GetLockCallCount();
}
} // namespace

TEST(MoveList, UnsafeReadsAndIndices)
{
    qnvMoveList list;
    Fill(list, 4);
    list.GetMoves()[1]->SetFlags(0x40000001u);
    EXPECT_EQ(list.GetMoves()[1], &list.GetMoveUnsafe(1));
    EXPECT_EQ(0x40000001u, list.GetMoveUnsafe(1).GetFlags());
    // Releasing empties the slot without shifting the others: with slot 2 gone, index 3 still
    // converts to 3 below.
    MoveCache::ReleaseSlot(list, 2);
    geometry_test::ExpectRootMessage([&] { list.GetMoveUnsafe(2); }, kReleased);
    for (int index : {0, 3})
        EXPECT_EQ(index, list.ConvertToMoveIndex(index));
    // With four moves the valid range is 0 to 3, so these are the nearest indices outside it on
    // either side.
    for (int index : {-1, 4})
    {
        SCOPED_TRACE(index);
        geometry_test::ExpectRootMessage(
            [&] { list.ConvertToMoveIndex(index); },
            L"Ardeval::qnvMoveList::ConvertToMoveIndex: Cannot convert invalid move index!");
    }
    geometry_test::ExpectRootMessage([] { RaiseQnException("Cannot handle more than 1073741822 moves!"); },
                                     L"Cannot handle more than 1073741822 moves!");
}

TEST(MoveList, CopyShareMovesAndRefusesACache)
{
    qnvMoveList list;
    Fill(list, 3);
    // Released before the copy is made, so the copy has to take over an empty slot and still count
    // three moves.
    MoveCache::ReleaseSlot(list, 1);
    {
        qnvMoveList copy(list);
        EXPECT_EQ(3, copy.GetMoveCount());
        // Copying shares the move objects instead of duplicating them: the count is 2 while the
        // copy lives and falls back to 1 when its block ends.
        EXPECT_EQ(2, list.GetMoves()[0]->GetReferenceCount());
        EXPECT_EQ(nullptr, copy.GetMoves()[1]);
        EXPECT_EQ(nullptr, copy.GetMoveCache());
        // Appending to the copy gives it a fourth move while the source stays at three, so only
        // the moves are shared, not the array of slots.
        Fill(copy, 1);
        EXPECT_EQ(3, list.GetMoveCount());
    }
    EXPECT_EQ(1, list.GetMoves()[0]->GetReferenceCount());
    // Attached last, because a list that has a cache can no longer be copied.
    list.SetMoveCache(std::make_shared<MoveCache>());
    geometry_test::ExpectRootMessage([&] { qnvMoveList copy(list); },
                                     L"Ardeval::qnvMoveList::qnvMoveList: Not implemented yet.");
}

TEST(MoveList, CacheAndCachingModeChanges)
{
    qnvMoveList list;
    Fill(list, 3);
    EXPECT_TRUE(list.LockPagesForMoves(0, 2).IsEmpty());
    const auto first = std::make_shared<MoveCache>();
    const auto second = std::make_shared<MoveCache>();
    list.SetMoveCache(first);
    // These counts serve as a marker: setting the same cache again must leave all three in place,
    // while setting another cache further down empties them.
    list.GetLockCounts().assign(3, 1);
    list.SetMoveCache(first); // the same cache: nothing
    EXPECT_EQ(0u, Calls(first));
    EXPECT_EQ(3u, list.GetLockCounts().size());
    EXPECT_TRUE(list.LockPagesForMoves(1, 2).IsEmpty());
    EXPECT_TRUE(list.LockSubVolumesInBox(Cube()).IsEmpty());
    list.SetCachingMode(false); // unchanged
    list.SetCachingMode(true);
    // The two lock requests account for both calls. They are counted even though they return
    // nothing to hold, and the caching mode calls add none.
    EXPECT_EQ(2u, Calls(first));
    list.SetMoveCache(second);
    EXPECT_TRUE(list.GetLockCounts().empty());
    EXPECT_EQ(second, list.GetMoveCache());
    // Clearing drops the moves and detaches the cache, but the caching mode set earlier survives.
    list.Clear();
    EXPECT_EQ(0, list.GetMoveCount());
    EXPECT_EQ(nullptr, list.GetMoveCache());
    EXPECT_TRUE(list.GetCachingMode());
}

// One row per reader situation: the cache, the caching mode, the cached end
// of the cache, a released slot, a lock taken before the read.
TEST(MoveList, CachedReads)
{
    struct Case
    {
        const char* name;
        bool cache;
        bool caching;
        // The read is of move 5 out of 8, so an end of 8 covers it and an end of 0 leaves it
        // beyond the cache.
        int cachedEnd;
        bool release;
        bool lockedFirst;
        // Written to move 5 before the read. The expected word after it is compared only in rows
        // that do not throw.
        std::uint32_t flagsBefore;
        std::uint32_t flagsAfter;
        bool locked;
        int lockCalls;
        bool throws;
    };
    // The mark is bit 30: 0x5 becomes 0x40000005, with the other bits kept. A word that already
    // has bit 31 set stays as it is, and with caching off no row marks anything.
    const Case cases[] = {
        {"no cache", false, true, 0, false, false, 0u, 0u, false, 0, false},
        {"no cache, released", false, true, 0, true, false, 0u, 0u, false, 0, true},
        {"caching off locks, never marks", true, false, 0, false, false, 0u, 0u, true, 1, false},
        {"caching on, beyond the cache", true, true, 0, false, false, 0u, 0u, false, 0, false},
        {"caching on, in a written page", true, true, 8, false, false, 0u, 0x40000000u, false, 0, false},
        {"caching on, released: locks, still released", true, true, 8, true, false, 0u, 0u, true, 1, true},
        {"locked, caching on marks", true, true, 0, false, true, 0x5u, 0x40000005u, true, 1, false},
        {"locked, kept move unchanged", true, true, 0, false, true, 0x80000000u, 0x80000000u, true, 1, false},
        {"locked, caching off", true, false, 0, false, true, 0u, 0u, true, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvMoveList list;
        Fill(list, 8);
        // Created in each row, even when it is not attached, so that the call count can be read
        // the same way and stays at zero there.
        const auto cache = std::make_shared<MoveCache>();
        cache->SetCachedEnd(c.cachedEnd);
        if (c.cache)
            list.SetMoveCache(cache);
        list.SetCachingMode(c.caching);
        list.GetMoves()[5]->SetFlags(c.flagsBefore);
        // Taken before the release, since the slot is null afterwards. It is dereferenced only in
        // rows that keep the slot.
        qnvToolMove* const move = list.GetMoves()[5];
        if (c.release)
            MoveCache::ReleaseSlot(list, 5);
        // Taken before the explicit lock, so in the rows locked first the one expected call is
        // that lock and the reads add none.
        const std::uint64_t callsBefore = Calls(cache);
        qnvLocalMoveList local(list, Cube());
        if (c.lockedFirst)
            local.LockRegion();
        if (c.throws)
            geometry_test::ExpectRootMessage([&] { local.GetMoveCached(5); }, kReleased);
        else
        {
            EXPECT_EQ(move, &local.GetMoveCached(5));
            EXPECT_EQ(c.flagsAfter, move->GetFlags());
            EXPECT_EQ(move, &local.GetMoveCached(5)); // a second read locks nothing more
        }
        EXPECT_EQ(c.locked, local.IsRegionLocked());
        EXPECT_EQ(std::uint64_t(c.lockCalls), Calls(cache) - callsBefore);
    }
}

TEST(MoveList, RegionLockedOnceAcrossThreadsAndReleased)
{
    qnvMoveList list;
    Fill(list, 64);
    const auto cache = std::make_shared<MoveCache>();
    list.SetMoveCache(cache);
    qnvLocalMoveList local(list, Cube());
    std::vector<std::thread> readers;
    // Thread t reads moves t, t + 4, t + 8 and so on, so no two threads share a move but all of
    // them compete to be the first to lock the region.
    for (int t = 0; t < 4; ++t)
        readers.emplace_back(
            [&, t]
            {
                for (int i = t; i < 64; i += 4)
                    EXPECT_EQ(list.GetMoves()[i], &local.GetMoveCached(i));
            });
    for (std::thread& reader : readers)
        reader.join();
    // Sixty-four reads from four threads must end in a single lock call.
    EXPECT_EQ(1u, Calls(cache));
    // Releasing makes the local list forget its lock, so the next read locks again and the count
    // goes from 1 to 2.
    local.ReleaseRegion();
    EXPECT_FALSE(local.IsRegionLocked());
    local.GetMoveCached(0);
    EXPECT_EQ(2u, Calls(cache));

    // An empty region reads loaded moves normally.
    qnvLocalMoveList empty(list);
    EXPECT_EQ(list.GetMoves()[3], &empty.GetMoveCached(3));
    // The cache is still attached here, but without a region the released move is not brought back
    // and the read fails.
    MoveCache::ReleaseSlot(list, 4);
    geometry_test::ExpectRootMessage([&] { empty.GetMoveCached(4); }, kReleased);
}
} // namespace move_list_test
