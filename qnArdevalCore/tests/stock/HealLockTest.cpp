// The heal lock of the three-direction stock: a thread holding it
// exclusively passes both guards again, the stock's heal entry points wait
// for a reader and run inside a caller's exclusive hold.
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/stock/qnvHealLock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace heal_lock_test
{
using Ardeval::qnvHealLock;

TEST(HealLock, TheExclusiveHolderPassesBothGuards)
{
    // One thread takes every guard of the first block, so a guard that locked the mutex a second
    // time would hang the test rather than fail an expectation.
    qnvHealLock lock;
    EXPECT_FALSE(lock.IsHeldExclusivelyByThisThread());
    {
        const qnvHealLock::Exclusive outer(lock);
        EXPECT_TRUE(lock.IsHeldExclusivelyByThisThread());
        // Starts as true so that the check below passes only if the other thread really ran and
        // stored false. The join comes before the read, so a plain bool is enough.
        bool elsewhere = true;
        std::thread([&] { elsewhere = lock.IsHeldExclusivelyByThisThread(); }).join();
        EXPECT_FALSE(elsewhere);
        {
            // Neither locks the mutex again (which would never return).
            const qnvHealLock::Exclusive inner(lock);
            const qnvHealLock::Shared reader(lock);
            EXPECT_TRUE(lock.IsHeldExclusivelyByThisThread());
        }
        EXPECT_TRUE(lock.IsHeldExclusivelyByThisThread()) << "the inner guard does not release the outer hold";
    }
    EXPECT_FALSE(lock.IsHeldExclusivelyByThisThread());
    // Readers share it.
    const qnvHealLock::Shared a(lock);
    // The reader a is still held here, so the join returns only if a second thread can take a
    // shared guard beside it.
    bool second = false;
    std::thread([&] {
        const qnvHealLock::Shared b(lock);
        second = true;
    }).join();
    EXPECT_TRUE(second);
}

TEST(HealLock, TheStocksHealsWaitForAReader)
{
    const auto stock = nailneighbourtest::BoxStock(nailneighbourtest::Point(0, 0, 0),
                                                   nailneighbourtest::Point(2, 2, 2), 0.25f);
    const nailneighbourtest::CellRange range = nailneighbourtest::WholeField(*stock);
    // The begin and end of each axis in turn, flattened into the six numbers that the cell heals
    // take.
    const std::array<std::int32_t, 6> cells = {range[0].begin, range[0].end, range[1].begin,
                                               range[1].end,   range[2].begin, range[2].end};
    struct Case
    {
        const char* name;
        std::function<void(Ardeval::qnvExtFieldWorkpiece&)> heal;
    };
    const Case cases[] = {
        {"HealCells", [&](Ardeval::qnvExtFieldWorkpiece& s) { s.HealCells(cells); }},
        {"HealCellsSecondPass", [&](Ardeval::qnvExtFieldWorkpiece& s) { s.HealCellsSecondPass(cells); }},
        {"HealAll", [](Ardeval::qnvExtFieldWorkpiece& s) { s.HealAll(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::atomic<bool> done{false};
        // Declared outside the reader's block because the join must come after the reader is
        // released. Joined inside it, the healer would wait for the reader and the reader for the
        // healer.
        std::thread healer;
        {
            const qnvHealLock::Shared reader(stock->GetHealLock());
            healer = std::thread([&] {
                c.heal(*stock);
                done = true;
            });
            // Gives the healer time to start and reach the lock. However long this lasts, done
            // must stay false while the reader lives.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(done.load()) << "the heal ran while a reader held the lock";
        }
        healer.join();
        EXPECT_TRUE(done.load());
        // A caller holding the lock exclusively heals on the same thread.
        const qnvHealLock::Exclusive hold(stock->GetHealLock());
        c.heal(*stock);
        // The heal's own guard has ended by now and must leave the caller's hold in place. That
        // hold ends with the loop body, before the next case takes its reader on the same stock.
        EXPECT_TRUE(stock->GetHealLock().IsHeldExclusivelyByThisThread());
    }
}
} // namespace heal_lock_test
