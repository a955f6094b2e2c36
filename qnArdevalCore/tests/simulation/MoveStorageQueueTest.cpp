/*
 * Exercises a queue that appends the moves of a MoveCache to a file in the background, using real
 * temporary files. Jobs go in with Enqueue and come back with ReadMoves, or with
 * MoveCache::ReadMoveFile once the queue has let go of the cache. The moves carry running sequence
 * numbers or come in blocks of a fixed size, so a lost or partly written block shows up when the
 * file is read.
 */
#include <qnArdevalCore/simulation/qnMoveStorageQueue.h>

#include "MoveCacheTestSupport.h"
#include "SettingsTestSupport.h"
#include "ToolTraceTestSupport.h"

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace move_storage_queue_test
{
using namespace Ardeval;
using namespace tracetest;
using Queue = MoveCache::CommonMoveStorageQueue;

namespace
{
MoveCache::MoveRefs Moves(int count, int first = 0)
{
    MoveCache::MoveRefs moves;
    for (int i = first; i < first + count; ++i)
    {
        qnvAdditionalMoveParameters p;
        p.sequenceNumber = i;
        moves.emplace_back(new qnvToolMove(qnvGeneralLinearToolTrace(At(0, 0, 0), At(float(i), 1, 2)), p, 0));
    }
    return moves;
}

misc::qnstring NewFile(const settingstest::TempFolder& folder, const std::string& name)
{
    const std::string path = folder.File(name);
    std::ofstream(path, std::ios::binary).close();
    return misc::qnstring(std::wstring(path.begin(), path.end()));
}

// Polls up to 400 times with sleeps of at least 5 ms, so it gives up after no less than two
// seconds. The condition is asked once more at the end, because it may have come true during the
// last sleep.
bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 400 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

void ExpectIndices(const MoveCache::MoveRefs& moves, int count)
{
    // ASSERT_EQ leaves only this helper, not the calling test, but it keeps the loop from indexing
    // past a short list.
    ASSERT_EQ(std::size_t(count), moves.size());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(i, moves[std::size_t(i)]->GetParameters().sequenceNumber);
}

using movecachetest::MessageOf;
} // namespace

TEST(MoveStorageQueue, IdleWriterEndsAndTheNextJobStartsANewOne)
{
    settingstest::TempFolder folder;
    const misc::qnstring file = NewFile(folder, "page.tmp");
    Queue queue;
    queue.SetIdleTimeout(std::chrono::milliseconds(20));
    MoveCache cache;
    EXPECT_EQ(Queue::kStopped, queue.GetState());
    queue.Enqueue(cache, file, Moves(2));
    // Waiting for the stop makes sure that the second Enqueue finds no running writer.
    ASSERT_TRUE(WaitFor([&] { return queue.GetState() == Queue::kStopped; }));
    EXPECT_EQ(0, cache.GetPendingItems());
    // Numbers 2, 3 and 4 continue the 0 and 1 already written, so the read below must give 0 to 4.
    queue.Enqueue(cache, file, Moves(3, 2));
    MoveCache::MoveRefs read;
    queue.ReadMoves(cache, file, read);
    ExpectIndices(read, 5);
    EXPECT_EQ(0, queue.GetPendingBytes());
    EXPECT_GT(queue.GetBytesProcessed(), 26u);
}

TEST(MoveStorageQueue, WriterErrorStaysWithItsCache)
{
    settingstest::TempFolder folder;
    const misc::qnstring good = NewFile(folder, "good.tmp");
    const misc::qnstring missing(L"/nonexistent-folder-of-the-cache/page.tmp");
    Queue queue;
    MoveCache failing, healthy;
    queue.Enqueue(failing, missing, Moves(2));
    MoveCache::MoveRefs read;
    // The error of the queued write surfaces in this later call for the same cache, even though
    // the call names a good file.
    const std::wstring first = MessageOf([&] { queue.ReadMoves(failing, good, read); });
    EXPECT_EQ(0u, first.rfind(L"Ardeval::MoveCache::CommonMoveStorageQueue::SaveData: "
                              L"Failure while saving caching data: ",
                              0))
        << first;
    ASSERT_TRUE(failing.GetWriterError());
    EXPECT_EQ(first, MessageOf([&] { queue.Enqueue(failing, good, Moves(1)); }));
    EXPECT_EQ(first, MessageOf([&] { queue.ReadMoves(failing, good, read); }));

    queue.Enqueue(healthy, good, Moves(4));
    queue.ReadMoves(healthy, good, read);
    ExpectIndices(read, 4); // nothing of the failing cache reached the file
    EXPECT_FALSE(healthy.GetWriterError());
}

TEST(MoveStorageQueue, ByteBudget)
{
    // With a page size of 10, 3520 pending still passes and 3521 waits, so that bound is
    // inclusive. At 2^40 pending, 30 moves wait and 31 do not.
    struct Case
    {
        std::int64_t pending;
        std::int32_t pageSize;
        std::uint64_t moves;
        bool waits;
    } cases[] = {
        {0, 10, 10, false},
        {20 * 176, 10, 10, false},
        {20 * 176 + 1, 10, 10, true},
        {std::int64_t(1) << 40, 10, 31, false}, // more than three pages: no limit
        {std::int64_t(1) << 40, 10, 30, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.waits, Queue::ExceedsBudget(c.pending, c.pageSize, c.moves))
            << c.pending << " " << c.moves;
}

TEST(MoveStorageQueue, CacheDestroyedWhileItsJobsWait)
{
    settingstest::TempFolder folder;
    const misc::qnstring file = NewFile(folder, "many.tmp");
    Queue queue;
    auto cache = std::make_unique<MoveCache>();
    for (int i = 0; i < 40; ++i)
        queue.Enqueue(*cache, file, Moves(300));
    // The jobs are taken out before the cache is destroyed, so that none is left that refers to
    // it.
    queue.RemoveItemsOf(*cache);
    EXPECT_EQ(0, cache->GetPendingItems());
    EXPECT_EQ(0, queue.GetPendingBytes());
    cache.reset();
    // Whatever was written went in whole blocks.
    MoveCache::MoveRefs read;
    MoveCache::ReadMoveFile(file, read);
    EXPECT_EQ(0u, read.size() % 300);
    // How many of the 40 jobs were written depends on timing, so up to 12000 moves are accepted.
    EXPECT_LE(read.size(), 40u * 300u);
}

TEST(MoveStorageQueue, ShutdownDuringLongAppendsLeavesWholeBlocks)
{
    settingstest::TempFolder folder;
    const misc::qnstring file = NewFile(folder, "long.tmp");
    Queue queue;
    MoveCache cache;
    for (int i = 0; i < 30; ++i)
        queue.Enqueue(cache, file, Moves(2000));
    queue.Shutdown();
    EXPECT_EQ(Queue::kStopped, queue.GetState());
    EXPECT_EQ(0, queue.GetPendingBytes());
    EXPECT_EQ(0, cache.GetPendingItems());
    MoveCache::MoveRefs read;
    MoveCache::ReadMoveFile(file, read);
    EXPECT_EQ(0u, read.size() % 2000);
    // After Shutdown, Enqueue must raise instead of silently accepting the job.
    EXPECT_FALSE(MessageOf([&] { queue.Enqueue(cache, file, Moves(1)); }).empty());
    // The writer may have finished all 60000 moves before the shutdown; then no job was dropped
    // and no error is expected.
    if (read.size() < 30u * 2000u)
    {
        EXPECT_TRUE(cache.GetWriterError()); // dropped jobs are not silent
    }
}

TEST(MoveStorageQueue, OneQueueForTheProcess)
{
    Queue& queue = Queue::GetInstance();
    EXPECT_EQ(&queue, &Queue::GetInstance());
    EXPECT_EQ(&queue, Queue::FindInstance());
}
} // namespace move_storage_queue_test
