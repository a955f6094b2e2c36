// The nail slab store hands out each slot to one holder at a time, from
// pools and from no pool, to threads that make and free slots of each
// other's; what is freed is made again, and every slab goes back to the heap
// once its slots are freed and its pool has given it back. The oracle is a
// plain count of the slots made and freed, and a stamp written over each
// slot's whole length and read back when it is freed.
#include <qnArdevalCore/stock/qnvBackgroundRelease.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>
#include <qnArdevalCore/stock/qnvNailSlabStore.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace nail_slab_store_test
{
namespace
{
using Ardeval::qnvNailSlabStore;

constexpr std::size_t kWords = qnvNailSlabStore::kSlotBytes / sizeof(std::uint64_t);

void Stamp(void* slot, std::uint64_t stamp)
{
    std::uint64_t words[kWords];
    for (std::size_t k = 0; k < kWords; ++k)
        words[k] = stamp + k;
    std::memcpy(slot, words, sizeof words);
}

bool HasStamp(const void* slot, std::uint64_t stamp)
{
    std::uint64_t words[kWords];
    std::memcpy(words, slot, sizeof words);
    for (std::size_t k = 0; k < kWords; ++k)
        if (words[k] != stamp + k)
            return false;
    return true;
}

struct Held
{
    void* slot;
    std::uint64_t stamp;
};

// Slots handed from one thread to another, to be freed there.
struct Exchange
{
    std::mutex lock;
    std::vector<Held> slots;
};

// Frees what the store holds from earlier tests first: the background release may still be at it.
std::uint64_t SettledSlabs()
{
    Ardeval::qnvBackgroundRelease::WaitUntilReleased();
    return qnvNailSlabStore::HeldSlabs();
}
} // namespace

TEST(NailSlabStore, ThreadsMakingAndFreeingEachOthersSlotsGiveEverySlabBack)
{
    const std::uint64_t before = SettledSlabs();
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    const std::uint32_t pools[2] = {qnvNailSlabStore::OpenPool(), qnvNailSlabStore::OpenPool()};
    ASSERT_NE(0u, pools[0]);
    ASSERT_NE(pools[0], pools[1]);
    std::atomic<std::int64_t> made{0};
    std::atomic<std::int64_t> freed{0};
    std::atomic<std::int64_t> damaged{0};
    std::atomic<std::uint64_t> nextStamp{1};
    Exchange exchange;
    std::vector<std::vector<Held>> kept(kThreads);

    const auto work = [&](int t)
    {
        std::mt19937 random(1234u + static_cast<unsigned>(t));
        std::vector<Held>& mine = kept[static_cast<std::size_t>(t)];
        const auto freeOne = [&](const Held& held, qnvNailSlabStore::FreeBatch* batch)
        {
            if (!HasStamp(held.slot, held.stamp))
                ++damaged;
            if (batch != nullptr)
                batch->Free(held.slot);
            else
                qnvNailSlabStore::Free(held.slot);
            ++freed;
        };
        for (int round = 0; round < kRounds; ++round)
        {
            // Make a few thousand slots, from either pool or from none.
            const int count = 500 + static_cast<int>(random() % 4000u);
            for (int k = 0; k < count; ++k)
            {
                const unsigned from = random() % 5u;
                void* slot = from < 2    ? qnvNailSlabStore::AllocateFrom(pools[from])
                             : from == 2 ? qnvNailSlabStore::Allocate()
                                         : qnvNailSlabStore::AllocateFrom(pools[0]);
                const std::uint64_t stamp = nextStamp.fetch_add(kWords) * 1000003u;
                Stamp(slot, stamp);
                mine.push_back({slot, stamp});
                ++made;
            }
            std::shuffle(mine.begin(), mine.end(), random);
            // Hand a share to the other threads, free a share here (one at a
            // time or batched), keep the rest for later rounds.
            const std::size_t handOver = mine.size() / 3;
            {
                const std::lock_guard<std::mutex> hold(exchange.lock);
                exchange.slots.insert(exchange.slots.end(),
                                      mine.end() - static_cast<std::ptrdiff_t>(handOver), mine.end());
            }
            mine.resize(mine.size() - handOver);
            const std::size_t freeHere = mine.size() / 2;
            {
                qnvNailSlabStore::FreeBatch batch;
                for (std::size_t k = 0; k < freeHere; ++k)
                    freeOne(mine[mine.size() - 1 - k], k % 3 == 0 ? nullptr : &batch);
            }
            mine.resize(mine.size() - freeHere);
            std::vector<Held> taken;
            {
                const std::lock_guard<std::mutex> hold(exchange.lock);
                const std::size_t take = std::min<std::size_t>(exchange.slots.size(), 2000);
                taken.assign(exchange.slots.end() - static_cast<std::ptrdiff_t>(take), exchange.slots.end());
                exchange.slots.resize(exchange.slots.size() - take);
            }
            qnvNailSlabStore::FreeBatch batch;
            for (const Held& held : taken)
                freeOne(held, round % 2 == 0 ? &batch : nullptr);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (std::thread& thread : threads)
        thread.join();

    // Every slot still held keeps its stamp: no slot went to two holders.
    std::int64_t live = 0;
    for (const std::vector<Held>& mine : kept)
        for (const Held& held : mine)
        {
            EXPECT_TRUE(HasStamp(held.slot, held.stamp));
            ++live;
        }
    for (const Held& held : exchange.slots)
    {
        EXPECT_TRUE(HasStamp(held.slot, held.stamp));
        ++live;
    }
    EXPECT_EQ(0, damaged.load());
    EXPECT_EQ(made.load() - freed.load(), live);
    ASSERT_GT(live, 0);
    const std::uint64_t perSlab = qnvNailSlabStore::SlotsPerSlab();
    EXPECT_GE(qnvNailSlabStore::HeldSlabs() - before, (std::uint64_t(live) + perSlab - 1) / perSlab);

    // Freed on a thread that made none of them.
    std::thread(
        [&]
        {
            qnvNailSlabStore::FreeBatch batch;
            for (const std::vector<Held>& mine : kept)
                for (const Held& held : mine)
                    batch.Free(held.slot);
            for (const Held& held : exchange.slots)
                qnvNailSlabStore::Free(held.slot);
        })
        .join();
    // Only the slabs the pools' threads still hold remain.
    EXPECT_LE(qnvNailSlabStore::HeldSlabs() - before, std::uint64_t(2 * kThreads));
    qnvNailSlabStore::GiveBack(pools[0]);
    qnvNailSlabStore::ClosePool(pools[1]);
    EXPECT_EQ(before, qnvNailSlabStore::HeldSlabs());
    qnvNailSlabStore::ClosePool(pools[0]);
    EXPECT_EQ(before, qnvNailSlabStore::HeldSlabs());
}

TEST(NailSlabStore, AFreedSlotIsMadeAgainAndAnEmptySlabGoesAtOnce)
{
    const std::uint64_t before = SettledSlabs();
    const std::size_t perSlab = qnvNailSlabStore::SlotsPerSlab();
    ASSERT_GT(perSlab, 1000u);
    const std::uint32_t pool = qnvNailSlabStore::OpenPool();
    // Slabs with free slots left by earlier users are taken first: the pool
    // takes slots until it needs a slab of its own, then fills that one.
    std::vector<void*> slots;
    while (qnvNailSlabStore::HeldSlabs() == before)
        slots.push_back(qnvNailSlabStore::AllocateFrom(pool));
    const std::size_t earlier = slots.size() - 1;
    for (std::size_t k = 1; k < perSlab; ++k)
        slots.push_back(qnvNailSlabStore::AllocateFrom(pool));
    EXPECT_EQ(before + 1, qnvNailSlabStore::HeldSlabs());
    // Distinct and a slot apart at least.
    std::vector<char*> sorted;
    for (void* slot : slots)
        sorted.push_back(static_cast<char*>(slot));
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 1; k < sorted.size(); ++k)
        ASSERT_GE(std::size_t(sorted[k] - sorted[k - 1]), qnvNailSlabStore::kSlotBytes) << k;

    // The slab is full: a freed slot of it comes back before another slab is taken.
    void* const again = slots[earlier + 17];
    qnvNailSlabStore::Free(again);
    EXPECT_EQ(again, qnvNailSlabStore::AllocateFrom(pool));
    EXPECT_EQ(before + 1, qnvNailSlabStore::HeldSlabs());
    slots.push_back(qnvNailSlabStore::AllocateFrom(pool));
    EXPECT_EQ(before + 2, qnvNailSlabStore::HeldSlabs());

    // Given back while in use, the slabs stay until their last slot goes.
    qnvNailSlabStore::GiveBack(pool);
    EXPECT_EQ(before + 2, qnvNailSlabStore::HeldSlabs());
    qnvNailSlabStore::Free(slots.back());
    EXPECT_EQ(before + 1, qnvNailSlabStore::HeldSlabs());
    slots.pop_back();
    for (void* slot : slots)
        qnvNailSlabStore::Free(slot);
    EXPECT_EQ(before, qnvNailSlabStore::HeldSlabs());

    // A slot of no pool: a slab made for it goes with it.
    void* const lone = qnvNailSlabStore::Allocate();
    EXPECT_LE(qnvNailSlabStore::HeldSlabs(), before + 1);
    qnvNailSlabStore::Free(lone);
    EXPECT_EQ(before, qnvNailSlabStore::HeldSlabs());
    qnvNailSlabStore::ClosePool(pool);
    EXPECT_EQ(before, qnvNailSlabStore::HeldSlabs());
}

// A taker draws on the calling thread's slab of its pool as AllocateFrom
// does, mixed with it: a slot freed from the full slab comes back from
// either, the slab changes when it is full, two threads' takers of one pool
// fill slabs of their own, and every slab goes back with the slots.
TEST(NailSlabStore, ATakerHandsOutTheSlotsAllocateFromWould)
{
    const std::uint64_t before = SettledSlabs();
    const std::size_t perSlab = qnvNailSlabStore::SlotsPerSlab();
    const std::uint32_t pool = qnvNailSlabStore::OpenPool();
    const auto slabOf = [](const void* slot)
    { return reinterpret_cast<std::uintptr_t>(slot) & ~std::uintptr_t(qnvNailSlabStore::kSlabBytes - 1); };
    std::vector<void*> slots;
    {
        qnvNailSlabStore::Taker taker(pool);
        // Slabs with free slots left by earlier users come first, as in AllocateFrom.
        while (qnvNailSlabStore::HeldSlabs() == before)
            slots.push_back(slots.size() % 2 == 0 ? taker.Take() : qnvNailSlabStore::AllocateFrom(pool));
        const std::size_t own = slots.size() - 1;
        for (std::size_t k = 1; k < perSlab; ++k)
            slots.push_back(k % 3 == 0 ? qnvNailSlabStore::AllocateFrom(pool) : taker.Take());
        EXPECT_EQ(before + 1, qnvNailSlabStore::HeldSlabs());
        for (std::size_t k = own; k < slots.size(); ++k)
            ASSERT_EQ(slabOf(slots[own]), slabOf(slots[k])) << "one slab of its own, filled: " << k;
        void* const again = slots[own + 40];
        qnvNailSlabStore::Free(again);
        EXPECT_EQ(again, taker.Take());
        qnvNailSlabStore::Free(again);
        EXPECT_EQ(again, qnvNailSlabStore::AllocateFrom(pool));
        EXPECT_EQ(before + 1, qnvNailSlabStore::HeldSlabs());
        slots.push_back(taker.Take());
        EXPECT_EQ(before + 2, qnvNailSlabStore::HeldSlabs());
        EXPECT_NE(slabOf(slots[own]), slabOf(slots.back()));
        slots.push_back(qnvNailSlabStore::AllocateFrom(pool));
        EXPECT_EQ(slabOf(slots[slots.size() - 2]), slabOf(slots.back()))
            << "the taker's slab is the thread's";
    }
    std::vector<void*> other[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread(
            [&, t]
            {
                qnvNailSlabStore::Taker taker(pool);
                for (int k = 0; k < 3000; ++k)
                {
                    other[t].push_back(taker.Take());
                    Stamp(other[t].back(), std::uint64_t(t + 1) << 40 | std::uint64_t(k) << 8);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<char*> sorted;
    for (void* slot : slots)
        sorted.push_back(static_cast<char*>(slot));
    for (int t = 0; t < 2; ++t)
        for (std::size_t k = 0; k < other[t].size(); ++k)
        {
            ASSERT_TRUE(HasStamp(other[t][k], std::uint64_t(t + 1) << 40 | std::uint64_t(k) << 8))
                << t << " " << k;
            for (void* mine : other[1 - t])
                ASSERT_NE(slabOf(other[t][k]), slabOf(mine)) << "the threads share no slab";
            sorted.push_back(static_cast<char*>(other[t][k]));
        }
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 1; k < sorted.size(); ++k)
        ASSERT_GE(std::size_t(sorted[k] - sorted[k - 1]), qnvNailSlabStore::kSlotBytes) << k;
    for (char* slot : sorted)
        qnvNailSlabStore::Free(slot);
    qnvNailSlabStore::ClosePool(pool);
    EXPECT_EQ(before, qnvNailSlabStore::HeldSlabs());
}

TEST(NailSlabStore, AStocksNailsGoBackWhicheverWayTheyLeave)
{
    const std::uint64_t before = SettledSlabs();
    const auto makeStock = []
    {
        auto stock = std::make_unique<Ardeval::qnvExtFieldWorkpiece>();
        stock->SetDirectionMode(true);
        stock->Initialize(Ardeval::qnvWorkpiece::Box(cadcam::qnTPoint3d<float>(0, 0, 0),
                                                     cadcam::qnTPoint3d<float>(20, 20, 20)),
                          0.1f, false);
        return stock;
    };
    // Every cell of every direction written, in a parallel loop as the cut writes them.
    const auto writeAll = [](Ardeval::qnvExtFieldWorkpiece& stock)
    {
        for (int direction = 0; direction < 3; ++direction)
        {
            Ardeval::qnvListSurface& surface = stock.GetSurface(direction);
            const int rows = surface.GetCountV();
#pragma omp parallel for schedule(dynamic, 7) num_threads(6)
            for (int j = 0; j < rows; ++j)
                for (int i = 0; i < surface.GetCountU(); ++i)
                {
                    Ardeval::qnvSurfaceElementList* nail = surface.GetNailForWrite(i, j);
                    nail->resize(2);
                    (*nail)[0].height = float(i);
                    (*nail)[1].height = float(i + j);
                }
        }
    };
    const auto nailsOf = [](const Ardeval::qnvExtFieldWorkpiece& stock)
    {
        std::uint64_t nails = 0;
        for (int direction = 0; direction < 3; ++direction)
            nails += std::uint64_t(stock.GetSurface(direction).GetCountU()) *
                     std::uint64_t(stock.GetSurface(direction).GetCountV());
        return nails;
    };
    const std::uint64_t perSlab = qnvNailSlabStore::SlotsPerSlab();
    {
        // Destroyed with its nails.
        auto stock = makeStock();
        writeAll(*stock);
        EXPECT_GE(qnvNailSlabStore::HeldSlabs() - before, nailsOf(*stock) / perSlab);
        stock.reset();
        EXPECT_EQ(before, qnvNailSlabStore::HeldSlabs());
    }
    {
        // Its nails freed in the background after the stock is gone.
        auto stock = makeStock();
        writeAll(*stock);
        Ardeval::ReleaseNailsInBackground(*stock);
        stock.reset();
        Ardeval::qnvBackgroundRelease::WaitUntilReleased();
        EXPECT_EQ(before, qnvNailSlabStore::HeldSlabs());
    }
    {
        // Written again after a reset to empty, and nails moved to another
        // stock's surface that outlives the one that made them.
        auto stock = makeStock();
        auto other = makeStock();
        writeAll(*stock);
        stock->GetSurface(2).ResetAllToEmpty();
        writeAll(*stock);
        Ardeval::qnvListSurface& from = stock->GetSurface(2);
        Ardeval::qnvListSurface& to = other->GetSurface(2);
        for (int i = 0; i < from.GetCountU(); ++i)
            Ardeval::qnvListSurface::MoveNail(from, *from.GetNailSlot(i, 3), to, *to.GetNailSlot(i, 5));
        stock.reset();
        for (int i = 0; i < to.GetCountU(); ++i)
        {
            const Ardeval::qnvSurfaceElementList* nail = to.GetNail(i, 5);
            ASSERT_EQ(2u, nail->size());
            EXPECT_EQ(float(i), (*nail)[0].height);
            EXPECT_EQ(float(i + 3), (*nail)[1].height);
        }
        other.reset();
        EXPECT_EQ(before, qnvNailSlabStore::HeldSlabs());
    }
    {
        // A mesh-tool segment's nails, written on several threads.
        const ArdevalUtil::qnFieldCoordinateScaling tenth(301, 0.1f, 30.0f, 0.0f);
        const ArdevalUtil::qnFieldCoordinateScaling scalings[3] = {tenth, tenth, tenth};
        auto segment = std::make_unique<Ardeval::qnvListSurfaceSegment>(
            scalings, cadcam::qn3dBoundingBox<float>(cadcam::qnTPoint3d<float>(1, 1, 1),
                                                     cadcam::qnTPoint3d<float>(25, 25, 25)));
        const int first = segment->GetJOffset();
        const int rows = segment->GetCountV();
#pragma omp parallel for schedule(dynamic, 5) num_threads(6)
        for (int j = first; j < first + rows; ++j)
            for (int i = segment->GetIOffset(); i < segment->GetIOffset() + segment->GetCountU(); ++i)
                segment->GetNailForWrite(i, j)->resize(2);
        EXPECT_GE(qnvNailSlabStore::HeldSlabs() - before,
                  std::uint64_t(rows) * std::uint64_t(segment->GetCountU()) / perSlab);
        segment.reset();
        EXPECT_EQ(before, qnvNailSlabStore::HeldSlabs());
    }
    {
        // Nails made and deleted one by one, outside any surface.
        std::vector<std::unique_ptr<Ardeval::qnvSurfaceElementList>> nails;
        for (int k = 0; k < 5000; ++k)
            nails.push_back(std::make_unique<Ardeval::qnvSurfaceElementList>(std::size_t(k % 5)));
        EXPECT_LE(qnvNailSlabStore::HeldSlabs(), before + (5000 + perSlab - 1) / perSlab);
        for (int k = 0; k < 5000; ++k)
            EXPECT_EQ(std::size_t(k % 5), nails[std::size_t(k)]->size());
        nails.clear();
        EXPECT_EQ(before, qnvNailSlabStore::HeldSlabs());
    }
}
} // namespace nail_slab_store_test
