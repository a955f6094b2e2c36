/*
 * Checks move lookup with no page files involved: Fill builds a list in memory and SetCachedEnd
 * declares how many of its moves count as cached. GetMoveFromPage returns the move in the slot
 * and, for an index below the cached end, sets a used mark under a spin flag that several moves
 * share. Caches can be chained, the newer one starting where the older one ends. The threaded
 * tests hold these flags or change marks under them, to show that lookups wait and that no mark is
 * lost.
 */
#include <qnArdevalCore/simulation/qnMoveCache.h>

#include "ToolTraceTestSupport.h"

#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace move_cache_test
{
using namespace Ardeval;
using namespace tracetest;

namespace
{
// A list of moves 0 .. count - 1, the trace of move i ending at x = i.
void Fill(qnvMoveList& list, int count)
{
    for (int i = 0; i < count; ++i)
    {
        qnvAdditionalMoveParameters parameters;
        parameters.sequenceNumber = i;
        list.AppendMove(qnvGeneralLinearToolTrace(At(0, 0, 0), At(float(i), 0, 0)), parameters);
    }
}
} // namespace

TEST(MoveList, AppendReleaseAndIndices)
{
    qnvMoveList list;
    // Built on the still empty list, yet it accepts moves added later, so it looks at the list at
    // the time of each call.
    const qnvLocalMoveList local(list);
    geometry_test::ExpectRootMessage(
        [&] { local.ConvertToMoveIndex(0); },
        L"Ardeval::qnvLocalMoveList::ConvertToMoveIndex: Cannot convert invalid move index!");
    Fill(list, 3);
    EXPECT_EQ(3, list.GetMoveCount());
    // The list holds the one reference.
    EXPECT_EQ(1, list.GetMoves()[1]->GetReferenceCount());
    EXPECT_EQ(1, list.GetMoves()[1]->GetParameters().sequenceNumber);
    EXPECT_EQ(0u, list.GetMoves()[1]->GetFlags());
    struct Case
    {
        int index;
        bool valid;
    };
    // Both sides of each limit for three moves: 0 and 2 are valid, -1 and 3 are not.
    for (const Case& c : {Case{0, true}, Case{2, true}, Case{-1, false}, Case{3, false}})
    {
        SCOPED_TRACE(c.index);
        if (c.valid)
        {
            EXPECT_EQ(c.index, local.ConvertToMoveIndex(c.index));
        }
        else
            geometry_test::ExpectRootMessage(
                [&] { local.ConvertToMoveIndex(c.index); },
                L"Ardeval::qnvLocalMoveList::ConvertToMoveIndex: Cannot convert invalid move index!");
    }
    MoveCache::ReleaseSlot(list, 1);
    EXPECT_EQ(nullptr, list.GetMoves()[1]);
    EXPECT_EQ(1, local.ConvertToMoveIndex(1)); // a released move keeps its index
}

TEST(MoveCache, LookupMarksMoves)
{
    qnvMoveList list;
    Fill(list, 200);
    // This cache covers moves 0 to 99; the second continues at 100 and covers 100 to 149.
    auto first = std::make_shared<MoveCache>();
    first->SetCachedEnd(100);
    MoveCache second(first);
    EXPECT_EQ(100, second.GetFirstMove());
    second.SetCachedEnd(150);
    // The kept mark plus two low bits, all of which a lookup has to leave alone.
    list.GetMoves()[7]->SetFlags(0x80000003u);
    list.GetMoves()[8]->SetFlags(0x00000005u);
    MoveCache::ReleaseSlot(list, 9);

    struct Case
    {
        const char* name;
        int index;
        std::uint32_t flagsAfter;
    };
    // The order matters, as the second row finds the mark set by the first.
    const Case cases[] = {
        {"a fresh move is marked", 5, 0x40000000u},     {"a second lookup leaves the mark", 5, 0x40000000u},
        {"a kept move stays as it is", 7, 0x80000003u}, {"other bits stay", 8, 0x40000005u},
        {"through the chain", 120, 0x40000000u},        {"beyond every cache: no mark", 160, 0x0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvToolMove* move = second.GetMoveFromPage(list, c.index);
        ASSERT_EQ(list.GetMoves()[c.index], move);
        EXPECT_EQ(c.flagsAfter, move->GetFlags());
    }
    EXPECT_EQ(nullptr, second.GetMoveFromPage(list, 9)); // released: null, no exception
    // Clears bit 30 and sets bit 31, so the flags go from 0x40000000 to 0x80000000.
    list.GetMoves()[5]->TurnUsedIntoKept();
    EXPECT_EQ(0x80000000u, list.GetMoves()[5]->GetFlags());
    second.GetMoveFromPage(list, 5);
    EXPECT_EQ(0x80000000u, list.GetMoves()[5]->GetFlags());
}

// Moves 5 and 69 share a spin flag, 5 and 6 do not; beyond the cache no flag is taken.
TEST(MoveCache, SpinFlagsBlockOnlyTheirMoves)
{
    qnvMoveList list;
    Fill(list, 200);
    MoveCache cache;
    cache.SetCachedEnd(100);
    // 69 = 5 + 64, and the flags repeat at that distance.
    EXPECT_EQ(&cache.GetMoveSpinLock(5), &cache.GetMoveSpinLock(69));
    EXPECT_NE(&cache.GetMoveSpinLock(5), &cache.GetMoveSpinLock(6));

    // The test itself holds the flag, so a lookup of move 69 has to wait while one of move 6 does
    // not.
    MoveCache::AcquireSpinLock(cache.GetMoveSpinLock(5));
    std::atomic<bool> done69{false};
    std::thread blocked(
        [&]
        {
            cache.GetMoveFromPage(list, 69);
            done69 = true;
        });
    EXPECT_EQ(list.GetMoves()[6], cache.GetMoveFromPage(list, 6));
    // If this lookup took the flag, the test would wait for itself forever.
    EXPECT_EQ(list.GetMoves()[133], cache.GetMoveFromPage(list, 133)); // 133 = 5 + 128, but not cached
    EXPECT_EQ(0u, list.GetMoves()[133]->GetFlags());
    // Time for the blocked thread to run; a lookup that ignored the flag would very likely have
    // marked move 69 by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done69.load());
    EXPECT_EQ(0u, list.GetMoves()[69]->GetFlags());
    MoveCache::ReleaseSpinLock(cache.GetMoveSpinLock(5));
    blocked.join();
    EXPECT_TRUE(done69.load());
    EXPECT_EQ(0x40000000u, list.GetMoves()[69]->GetFlags());
    EXPECT_EQ(0, cache.GetMoveSpinLock(5).load());
}

// Eight threads look moves up at once while the cache flips used marks into
// kept marks under the same spin flags: no mark is lost or doubled, no other
// bit changes.
TEST(MoveCache, ConcurrentLookups)
{
    const int moveCount = 256;
    qnvMoveList list;
    Fill(list, moveCount);
    // A varying pattern in the low six bits makes a lost or misplaced update visible.
    for (int i = 0; i < moveCount; ++i)
        list.GetMoves()[i]->SetFlags(std::uint32_t(i & 0x3F));
    MoveCache cache;
    cache.SetCachedEnd(moveCount);
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Eight threads and the test thread, nine in all, wait for each other so that
                // lookups and flips overlap.
                ++started;
                while (started.load() < 9)
                    std::this_thread::yield();
                for (int round = 0; round < 200; ++round)
                    for (int k = 0; k < moveCount; ++k)
                    {
                        // 37 and 256 have no common factor, so each round visits all moves once,
                        // from a start shifted by thread and round.
                        const int index = (k * 37 + t * 11 + round) % moveCount;
                        qnvToolMove* move = cache.GetMoveFromPage(list, index);
                        if (move != list.GetMoves()[index])
                            ADD_FAILURE() << "wrong move " << index;
                    }
            });
    // The page bookkeeping: used becomes kept, under the move's spin flag.
    int flips = 0;
    ++started;
    while (started.load() < 9)
        std::this_thread::yield();
    for (int round = 0; round < 50; ++round)
        for (int i = 0; i < moveCount; i += 3)
        {
            std::atomic<std::int32_t>& lock = cache.GetMoveSpinLock(i);
            MoveCache::AcquireSpinLock(lock);
            qnvToolMove* move = list.GetMoves()[i];
            // Check and change happen under one flag, so no lookup comes between them. A kept move
            // is not marked as used again, so it flips once at most.
            if ((move->GetFlags() & qnvToolMove::kUsedMark) != 0)
            {
                move->TurnUsedIntoKept();
                ++flips;
            }
            MoveCache::ReleaseSpinLock(lock);
        }
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < moveCount; ++i)
    {
        SCOPED_TRACE(i);
        const std::uint32_t flags = list.GetMoves()[i]->GetFlags();
        EXPECT_EQ(std::uint32_t(i & 0x3F), flags & 0x3FFFFFFFu);
        const std::uint32_t marks = flags & 0xC0000000u;
        // Exactly one of the two marks, not both and not none.
        EXPECT_TRUE(marks == qnvToolMove::kUsedMark || marks == qnvToolMove::kKeptMark) << std::hex << flags;
        // The flipping loop touches multiples of 3 alone, so the other moves can carry nothing but
        // the used mark.
        if (i % 3 != 0)
        {
            EXPECT_EQ(qnvToolMove::kUsedMark, marks);
        }
        EXPECT_EQ(0, cache.GetMoveSpinLock(i).load());
    }
    // The multiples of 3 from 0 to 255 number 86, which is 256 / 3 + 1 in whole numbers.
    EXPECT_LE(flips, moveCount / 3 + 1);
}
} // namespace move_cache_test
