// Records made once by whichever thread comes first: every record is made
// exactly once per use, is complete when a waiting reader gets it, and a
// stamp left by an earlier use never reads as made.
#include <qnArdevalCore/simulation/qnvRecordStamp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace Ardeval;

// A record whose words a reader checks: all of them say which record and which use.
struct Payload
{
    std::int64_t words[16];
    void Fill(std::int64_t record, std::int64_t serial)
    {
        for (std::int64_t& w : words)
            w = record * 1000 + serial;
    }
    bool Holds(std::int64_t record, std::int64_t serial) const
    {
        for (const std::int64_t w : words)
            if (w != record * 1000 + serial)
                return false;
        return true;
    }
};

struct Records
{
    explicit Records(std::size_t count)
        : stamps(new std::atomic<std::int64_t>[count]), payloads(count), made(count)
    {
        for (std::size_t k = 0; k < count; ++k)
        {
            stamps[k].store(0);
            made[k] = std::make_unique<std::atomic<int>>(0);
        }
    }
    // Record k for the use `serial`, made here unless claimed; waits for it with wait.
    void Ensure(std::size_t k, std::int64_t serial, bool wait, std::atomic<int>* makesHere = nullptr)
    {
        qnvRecordStamp::MakeOnce(stamps[k], serial, wait,
                                 [&]
                                 {
                                     payloads[k].Fill(std::int64_t(k), serial);
                                     made[k]->fetch_add(1);
                                     if (makesHere)
                                         makesHere->fetch_add(1);
                                 });
    }
    std::unique_ptr<std::atomic<std::int64_t>[]> stamps;
    std::vector<Payload> payloads;
    std::vector<std::unique_ptr<std::atomic<int>>> made;
};

// Eight threads make their shares and then read every record in order, on
// three uses of the same records. The last thread starts only once the
// others have read everything: its share was made by them, and it makes none.
TEST(RecordStamp, EveryRecordIsMadeOnceAndComplete)
{
    constexpr int kThreads = 8;
    constexpr std::size_t kRecords = 700;
    Records records(kRecords);
    for (const std::int64_t serial : {0, 1, 7})
    {
        SCOPED_TRACE(serial);
        for (auto& m : records.made)
            m->store(0);
        std::atomic<int> finished{0}, lateMakes{0};
        std::atomic<bool> incomplete{false};
        std::vector<std::thread> team;
        for (int t = 0; t < kThreads; ++t)
            team.emplace_back(
                [&, t]
                {
                    const bool late = t == kThreads - 1;
                    if (late)
                        while (finished.load() < kThreads - 1)
                            std::this_thread::yield();
                    for (std::size_t k = std::size_t(t); k < kRecords; k += kThreads)
                        records.Ensure(k, serial, false, late ? &lateMakes : nullptr);
                    for (std::size_t k = 0; k < kRecords; ++k)
                    {
                        records.Ensure(k, serial, true, late ? &lateMakes : nullptr);
                        if (!qnvRecordStamp::IsMade(records.stamps[k], serial) ||
                            !records.payloads[k].Holds(std::int64_t(k), serial))
                            incomplete.store(true);
                    }
                    finished.fetch_add(1);
                });
        for (std::thread& thread : team)
            thread.join();
        EXPECT_FALSE(incomplete.load());
        EXPECT_EQ(0, lateMakes.load());
        for (std::size_t k = 0; k < kRecords; ++k)
            ASSERT_EQ(1, records.made[k]->load()) << "record " << k;
        // Made for this use, not for the next.
        EXPECT_TRUE(qnvRecordStamp::IsMade(records.stamps[0], serial));
        EXPECT_FALSE(qnvRecordStamp::IsMade(records.stamps[0], serial + 1));
    }
}

// A reader that finds the record being made waits until it is made; one
// that does not wait leaves at once without making it.
TEST(RecordStamp, AReaderWaitsForTheRecordAnotherIsMaking)
{
    Records records(1);
    std::atomic<bool> making{false}, release{false};
    std::thread maker(
        [&]
        {
            qnvRecordStamp::MakeOnce(records.stamps[0], 3, true,
                                     [&]
                                     {
                                         making.store(true);
                                         while (!release.load())
                                             std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                         records.payloads[0].Fill(0, 3);
                                         records.made[0]->fetch_add(1);
                                     });
        });
    while (!making.load())
        std::this_thread::yield();
    records.Ensure(0, 3, false);
    EXPECT_FALSE(qnvRecordStamp::IsMade(records.stamps[0], 3));
    std::atomic<bool> got{false};
    std::thread reader(
        [&]
        {
            records.Ensure(0, 3, true);
            EXPECT_TRUE(records.payloads[0].Holds(0, 3));
            got.store(true);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got.load());
    release.store(true);
    maker.join();
    reader.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(1, records.made[0]->load());
}
} // namespace
