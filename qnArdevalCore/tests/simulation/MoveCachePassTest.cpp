/*
 * Exercises cache passes that write pages of moves to files, list each move in the sub-volume
 * cells its swept box reaches, and empty its slot in the move list. The fixture-based tests tie a
 * cache to a list with NewCache, fill the list with Append and run CacheMoves, usually with Boxes
 * supplying the swept boxes. An Entry from a lock call reloads moves and holds them until it is
 * destroyed. Page size and folder travel through the process-wide settings object, so the fixture
 * puts them back after each test. The threaded tests append all their moves before a thread
 * starts.
 */
#include <qnArdevalCore/simulation/qnMoveCache.h>

#include "MoveCacheTestSupport.h"
#include "RecordingWorkpiece.h"
#include "SettingsTestSupport.h"
#include "ToolTraceTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnMoveStorageQueue.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>
#include <moves/qnBoostArchives.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace move_cache_pass_test
{
using namespace Ardeval;
using namespace tracetest;

namespace
{
using Box = MoveCache::Box;
// Compared whole against the message GetMoveUnsafe throws for an emptied slot, so a change of
// wording there shows up as a failure here.
const std::wstring kReleased = L"Ardeval::qnvMoveList::GetMoveUnsafe: The move was released by move caching.";

Box MakeBox(float x0, float y0, float z0, float x1, float y1, float z1)
{
    Box box;
    box.min = P(x0, y0, z0);
    box.max = P(x1, y1, z1);
    return box;
}

// A 32-nail field per axis at spacing 1 from 0, cells of 8 nails: 4 x 4 x 4.
SubVolumeLayout Layout()
{
    const ArdevalUtil::qnFieldCoordinateScaling axis(32, 1.0f, 31.0f, 0.0f);
    return qnvFieldSubVolumes<int>(axis, axis, axis, 8, 8, 8).axes;
}

// Move i sweeps a small box at x = i mod 32 unless told otherwise.
struct Boxes : MoveCache::SweptBoxSource
{
    // Moves listed here get their own box; a default Box() counts as empty.
    std::map<int, Box> special;
    // Counts requests, so a test can show that a pass never got as far as asking for boxes.
    std::atomic<int> calls{0};
    Box GetSweptBox(const qnvMoveList&, std::int32_t i) override
    {
        ++calls;
        const auto it = special.find(i);
        if (it != special.end())
            return it->second;
        // The box stays between two nails and in the first cell of y and z, so an ordinary move
        // lands in exactly one cell: move 9 sweeps x 9.2 to 9.6 and goes to cell (1, 0, 0), and so
        // does move 41.
        const float x = float(i % 32);
        return MakeBox(x + 0.2f, 1.2f, 1.2f, x + 0.6f, 1.6f, 1.6f);
    }
};

void Append(qnvMoveList& list, int count)
{
    for (int k = 0; k < count; ++k)
    {
        // The index doubles as sequence number, so the values ExpectOriginal looks for follow from
        // the slot alone.
        const int i = list.GetMoveCount();
        qnvAdditionalMoveParameters p;
        p.sequenceNumber = i;
        p.toolIdx = i % 3;
        list.AppendMove(qnvGeneralLinearToolTrace(At(float(i), 0, 0), At(float(i), 1, 0)), p);
    }
}

void ExpectOriginal(const qnvMoveList& list, int i)
{
    // Reads the slot directly, which neither throws for an empty slot nor makes the move stay
    // after its lock is gone.
    const qnvToolMove* move = list.GetMoves()[std::size_t(i)];
    // A null slot ends this helper before the dereference, but the calling test goes on.
    ASSERT_NE(nullptr, move) << i;
    EXPECT_EQ(i, move->GetParameters().sequenceNumber);
    EXPECT_EQ(i % 3, move->GetParameters().toolIdx);
    ExpectSameFrame(At(float(i), 1, 0), move->GetTrace()->GetEndFrame());
}

using movecachetest::MessageOf;

// Counts listings, not cells: a move entered twice in one cell's runs adds 2, so an expected 1
// also rules out duplicates.
std::size_t CellsListing(const MoveCache& cache, int move)
{
    std::size_t n = 0;
    for (const MoveCache::CachedSubVolume& cell : cache.GetSubVolumes().elements)
        for (std::int32_t i : MoveCache::ExpandRuns(cell.moveRuns))
            n += i == move;
    return n;
}

// Page size and cache folder for one test.
class MoveCachePass : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings object is one shared instance, so its values are saved before the test's
        // own go in.
        qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
        m_oldPageSize = settings->m_MoveCachePageSize.value;
        m_oldFolder = settings->m_MoveCacheTempFolder.value;
        settings->m_MoveCacheTempFolder.value = misc::qnstring(m_folder.WPath());
    }
    // Runs after a failed assertion too, so a broken test does not hand its page size or folder to
    // the next one.
    void TearDown() override
    {
        qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
        settings->m_MoveCachePageSize.value = m_oldPageSize;
        settings->m_MoveCacheTempFolder.value = m_oldFolder;
    }
    // The page size is not a constructor argument but goes through the settings, so it is stored
    // before the cache is built. The list and the caller then share ownership of the cache.
    std::shared_ptr<MoveCache> NewCache(int pageSize, qnvMoveList& list)
    {
        qnvEngineDebug::GetInstance()->m_MoveCachePageSize.value = pageSize;
        auto cache = std::make_shared<MoveCache>(Layout(), 1e-4f);
        list.SetMoveCache(cache);
        list.SetCachingMode(true);
        return cache;
    }

    settingstest::TempFolder m_folder;
    int m_oldPageSize = 0;
    misc::qnstring m_oldFolder;
};
} // namespace

TEST(MoveCacheRuns, AppendTrimAndExpand)
{
    std::vector<std::int32_t> runs;
    for (int i : {3, 4, 5, 9, 11, 12})
        MoveCache::AppendToRuns(runs, i);
    // A run is a first index, followed by the negated exclusive end when it holds more than one
    // move: 3, 4, 5 becomes 3, -6, while 9 on its own stays 9.
    EXPECT_EQ((std::vector<std::int32_t>{3, -6, 9, 11, -13}), runs);
    // A start inside a run cuts it: from 4 on, the run 3 to 5 still yields 4 and 5.
    EXPECT_EQ((std::vector<std::int32_t>{4, 5, 9, 11, 12}), MoveCache::ExpandRuns(runs, 4));
    struct Case
    {
        // Moves from this index on are dropped. A run left with one move loses its end mark: start
        // 12 turns 11, -13 into 11, while start 5 turns 3, -6 into 3, -5.
        int start;
        std::vector<std::int32_t> left;
    } cases[] = {{13, {3, -6, 9, 11, -13}},
                 {12, {3, -6, 9, 11}},
                 {11, {3, -6, 9}},
                 {10, {3, -6, 9}},
                 {5, {3, -5}},
                 {4, {3}},
                 {3, {}}};
    for (const Case& c : cases)
    {
        // TrimRuns edits in place, so each case works on a fresh copy.
        std::vector<std::int32_t> trimmed = runs;
        MoveCache::TrimRuns(trimmed, c.start);
        EXPECT_EQ(c.left, trimmed) << c.start;
    }
}

// Each step appends one move and runs a pass with that move as the current one. A page is written
// once the current move has reached its exclusive end, so with size 2 the fourth step, current
// move 3, has written moves 0 and 1 alone.
TEST_F(MoveCachePass, PageSizeTwoReleasesOnePageBehind)
{
    qnvMoveList list;
    const auto cache = NewCache(2, list);
    Boxes boxes;
    for (int n = 1; n <= 6; ++n)
    {
        Append(list, 1);
        cache->CacheMoves(list, n - 1, boxes, false);
        if (n == 4)
        {
            for (int i : {0, 1})
                EXPECT_EQ(kReleased, MessageOf([&] { list.GetMoveUnsafe(i); })) << i;
            // Page 1 holds the current move 3, so neither of its moves may leave memory yet.
            ExpectOriginal(list, 2);
            ExpectOriginal(list, 3);
            EXPECT_EQ(2, cache->GetCachedEnd());
        }
    }
    // The step with current move 4 wrote page 1; current move 5 still holds back page 2.
    for (int i : {2, 3})
        EXPECT_EQ(nullptr, list.GetMoves()[std::size_t(i)]);
    ExpectOriginal(list, 4);
    EXPECT_EQ(4, cache->GetCachedEnd());
    // Every move is in its cell once.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(1u, CellsListing(*cache, i)) << i;

    // Locking every page brings every move back equal to the original.
    {
        // The entry needs a name: its lifetime is the lock, and the slots empty again when the
        // block ends.
        const MoveCache::Entry entry = list.LockPagesForMoves(0, list.GetMoveCount());
        for (int i = 0; i < 6; ++i)
            ExpectOriginal(list, i);
    }
    EXPECT_EQ(nullptr, list.GetMoves()[0]);
}

TEST_F(MoveCachePass, ForcedPassInsideAPageKeepsItsMovesLockable)
{
    qnvMoveList list;
    const auto cache = NewCache(100, list);
    Boxes boxes;
    Append(list, 5);
    // The last argument forces the pass, so moves 0 to 3 are written though the page has room for
    // 100. The bound 4 is exclusive, which keeps move 4 in memory.
    cache->CacheMoves(list, 4, boxes, true);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(nullptr, list.GetMoves()[std::size_t(i)]) << i;
    ExpectOriginal(list, 4);
    // The partial page already has its own file, and that is what the lock below loads from.
    ASSERT_EQ(1u, cache->GetPages().size());
    EXPECT_FALSE(cache->GetPages()[0].fileName.empty());
    {
        const MoveCache::Entry entry = list.LockPagesForMoves(0, 4);
        for (int i = 0; i < 4; ++i)
            ExpectOriginal(list, i);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(nullptr, list.GetMoves()[std::size_t(i)]) << i;

    // The next pass completes the page's file.
    cache->CacheAllMoves(list, boxes, true);
    // Unlike the pass bounded by a current move, CacheAllMoves takes the last move too.
    EXPECT_EQ(nullptr, list.GetMoves()[4]);
    // Reading the file directly shows that it now holds the first four moves as well as the fifth,
    // in order.
    MoveCache::MoveRefs onDisk;
    MoveCache::CommonMoveStorageQueue::GetInstance().ReadMoves(*cache, cache->GetPages()[0].fileName, onDisk);
    ASSERT_EQ(5u, onDisk.size());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i, onDisk[std::size_t(i)]->GetParameters().sequenceNumber);
    const MoveCache::Entry entry = list.LockPagesForMoves(0, 5);
    for (int i = 0; i < 5; ++i)
        ExpectOriginal(list, i);
}

TEST_F(MoveCachePass, EmptySweptBoxGoesOnlyToItsPage)
{
    qnvMoveList list;
    const auto cache = NewCache(4, list);
    Boxes boxes;
    boxes.special[1] = Box();
    boxes.special[2] = MakeBox(-10, -10, -10, 100, 100, 100); // the whole field
    Append(list, 4);
    cache->CacheMoves(list, 4, boxes, false);
    // An empty box reaches no cell, so no sub-volume lock can bring this move back; the page lock
    // below still does.
    EXPECT_EQ(0u, CellsListing(*cache, 1));
    // The box reaches past the field on all sides and is cut to its 4 * 4 * 4 = 64 cells.
    EXPECT_EQ(64u, CellsListing(*cache, 2));
    EXPECT_EQ(1u, CellsListing(*cache, 0));
    const MoveCache::Entry entry = list.LockPagesForMoves(0, 4);
    for (int i = 0; i < 4; ++i)
        ExpectOriginal(list, i);
}

TEST_F(MoveCachePass, PageSizeBelowOneIsOne)
{
    for (int size : {0, -5})
    {
        qnvMoveList list;
        EXPECT_EQ(1, NewCache(size, list)->GetPageSize());
    }
}

TEST_F(MoveCachePass, SubVolumeRanges)
{
    qnvMoveList list;
    const auto cache = NewCache(4, list);
    struct Case
    {
        float lo, hi;
        // Expected half-open range of cells in x. An upper bound of 8 stops short of cell 1 while
        // 8.6 enters it; 30 to 300 is cut to 3, 4; 8.2 to 8.4 holds no nail and still yields cell
        // 1.
        int begin, end;
    } cases[] = {{0, 8, 0, 1},     {0, 8.6f, 0, 2}, {-5, 3, 0, 1},
                 {-20, -10, 0, 0}, {30, 300, 3, 4}, {8.2f, 8.4f, 1, 2}};
    for (const Case& c : cases)
    {
        const MoveCache::Range3 r = cache->GetSubVolumeRange(MakeBox(c.lo, 1, 1, c.hi, 2, 2));
        // Outside the field just the order of the bounds is checked; which values an empty range
        // carries is left open.
        if (c.begin >= c.end)
            EXPECT_GE(r.x0, r.x1) << c.lo << " " << c.hi;
        else
        {
            EXPECT_EQ(c.begin, r.x0) << c.lo << " " << c.hi;
            EXPECT_EQ(c.end, r.x1) << c.lo << " " << c.hi;
        }
        // Holds in the empty case too, since a miss in x does not change the range in y.
        EXPECT_EQ(0, r.y0);
        EXPECT_EQ(1, r.y1);
    }
    EXPECT_TRUE(cache->GetSubVolumeRange(Box()).IsEmpty());
}

TEST_F(MoveCachePass, LockEntries)
{
    qnvMoveList list;
    const auto cache = NewCache(2, list);
    Boxes boxes;
    Append(list, 8);
    cache->CacheMoves(list, 6, boxes, false); // pages 0 to 2 written, 3 not
    // Exclusive end: moves 6 and 7 form page 3 and are still in memory alone.
    ASSERT_EQ(6, cache->GetCachedEnd());

    EXPECT_TRUE(list.LockSubVolumesInBox(Box()).IsEmpty());
    EXPECT_TRUE(list.LockSubVolumesInBox(MakeBox(100, 100, 100, 101, 101, 101)).IsEmpty());
    EXPECT_TRUE(list.LockPagesForMoves(4, 3).IsEmpty());
    EXPECT_TRUE(list.LockPagesForMoves(6, 8).IsEmpty()); // page 3 not made yet
    {
        // Bounds behave as if the start were rounded down and the end up to whole pages: with size
        // 2, 4 to 4 gives pages 2 to 2 and locks nothing, whereas 5 to 5 gives pages 2 to 3 and
        // locks page 2.
        const MoveCache::Entry page4 = list.LockPagesForMoves(4, 4); // nothing
        EXPECT_TRUE(cache->GetPages()[2].lockers.empty());
        const MoveCache::Entry page5 = list.LockPagesForMoves(5, 5);
        EXPECT_EQ(1u, cache->GetPages()[2].lockers.size());
        // A lock works on whole pages, so move 4 comes back together with move 5.
        ExpectOriginal(list, 4);
        ExpectOriginal(list, 5);
        EXPECT_TRUE(cache->GetPages()[1].lockers.empty());
    }
    EXPECT_EQ(nullptr, list.GetMoves()[4]);

    // Two entries on one page load once and release with the second.
    auto first = std::make_unique<MoveCache::Entry>(list.LockPagesForMoves(0, 2));
    // The address shows whether a later lock reuses this object or loads a second one.
    qnvToolMove* const loaded = list.GetMoves()[0];
    ASSERT_NE(nullptr, loaded);
    {
        const MoveCache::Entry second = list.LockPagesForMoves(1, 2);
        EXPECT_EQ(loaded, list.GetMoves()[0]);
        // The page has two lockers here, so dropping the older one must leave the move where it
        // is.
        first.reset();
        EXPECT_EQ(loaded, list.GetMoves()[0]);
        EXPECT_EQ(1, list.GetLockCounts()[0]);
    }
    EXPECT_EQ(nullptr, list.GetMoves()[0]);
    EXPECT_EQ(0, list.GetLockCounts()[0]);

    // A move read while its sub-volume is locked stays until the next pass.
    {
        // Moves 0 to 5 all lie in the first cell, so this lock loads moves 2 and 3 together.
        const MoveCache::Entry cell = list.LockSubVolumesInBox(MakeBox(2, 1, 1, 3, 2, 2));
        ASSERT_NE(nullptr, list.GetMoves()[2]);
        // Reading through the cache, unlike reading the slot, sets the used mark on move 2.
        EXPECT_EQ(list.GetMoves()[2], cache->GetMoveFromPage(list, 2));
    }
    qnvToolMove* const kept = list.GetMoves()[2];
    ASSERT_NE(nullptr, kept);
    // Releasing the lock swapped the used mark for the kept mark, so just one of the two bits may
    // be set.
    EXPECT_EQ(qnvToolMove::kKeptMark, kept->GetFlags() & (qnvToolMove::kKeptMark | qnvToolMove::kUsedMark));
    EXPECT_EQ(nullptr, list.GetMoves()[3]); // locked, not read: released with the lock
    EXPECT_EQ(1u, cache->GetKeptMoveCount());
    Append(list, 2);
    // Current move 9 lets page 3 be written, and the same pass drops the kept move.
    cache->CacheMoves(list, 9, boxes, false);
    EXPECT_EQ(nullptr, list.GetMoves()[2]);
    EXPECT_EQ(0u, cache->GetKeptMoveCount());
    for (std::int32_t count : list.GetLockCounts())
        EXPECT_EQ(0, count);
}

TEST_F(MoveCachePass, SecondListSharesTheFirstListsMoves)
{
    // Passes run on the first list alone, so the second keeps its own moves loaded throughout.
    qnvMoveList list, other;
    const auto cache = NewCache(2, list);
    Boxes boxes;
    Append(list, 4);
    Append(other, 4);
    cache->CacheMoves(list, 4, boxes, false);
    const MoveCache::Entry mine = list.LockPagesForMoves(0, 2);
    const MoveCache::Entry theirs = cache->LockPagesForMoves(other, 0, 2);
    EXPECT_NE(nullptr, list.GetMoves()[0]);
    // The other list's own loaded slot is left alone; the lock is counted.
    EXPECT_EQ(1, other.GetLockCounts()[0]);
    // The two lists register as separate lockers of the same page, even though the range is the
    // same.
    EXPECT_EQ(2u, cache->GetPages()[0].lockers.size());
}

TEST_F(MoveCachePass, PassSkippedWhileAnotherThreadHoldsTheCache)
{
    qnvMoveList list;
    const auto cache = NewCache(1, list);
    Append(list, 4);
    // A source that holds the pass inside its registration while a second pass is tried.
    struct Blocking : MoveCache::SweptBoxSource
    {
        // inside tells the test that the pass holds the cache; go lets the pass finish.
        std::atomic<bool> inside{false}, go{false};
        Box GetSweptBox(const qnvMoveList&, std::int32_t) override
        {
            inside = true;
            while (!go)
                std::this_thread::yield();
            return Box();
        }
    } blocking;
    Boxes boxes;
    // With page size 1 this pass covers moves 0 and 1, and it stays inside the source, holding the
    // cache, until go is set.
    std::thread pass([&] { cache->CacheMoves(list, 2, blocking, false); });
    // Without this wait the second pass could come first and be the one that runs.
    while (!blocking.inside)
        std::this_thread::yield();
    cache->CacheMoves(list, 4, boxes, false); // skipped, not waited for
    // The second source was not asked for a box, so the call returned before registering a move.
    EXPECT_EQ(0, boxes.calls.load());
    // A forced pass over the same moves waits, then finds them written.
    std::thread forced([&] { cache->CacheMoves(list, 2, boxes, true); });
    // Gives the forced pass time to reach its wait. The checks below also hold if it starts later,
    // because moves 0 and 1 are then already written.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    blocking.go = true;
    pass.join();
    forced.join();
    EXPECT_EQ(0, boxes.calls.load());
    EXPECT_EQ(2, cache->GetCachedEnd());
    // The moves of the skipped pass are not lost: this pass takes 2 and 3.
    cache->CacheMoves(list, 4, boxes, true);
    EXPECT_EQ(4, cache->GetCachedEnd());
}

TEST_F(MoveCachePass, FailedPassChangesNothing)
{
    qnvMoveList list;
    const auto cache = NewCache(2, list);
    Boxes boxes;
    Append(list, 4);
    // The folder is changed after the cache was built, so the failure comes from the pass itself.
    qnvEngineDebug::GetInstance()->m_MoveCacheTempFolder.value =
        misc::qnstring(L"/nonexistent-folder-of-the-cache");
    EXPECT_THROW(cache->CacheMoves(list, 4, boxes, false), misc::qnException);
    // A failed write has to leave the cached end, the slots and the cells as they were, or moves
    // would be gone from memory with no file to load them from.
    EXPECT_EQ(0, cache->GetCachedEnd());
    for (int i = 0; i < 4; ++i)
    {
        ExpectOriginal(list, i);
        EXPECT_EQ(0u, CellsListing(*cache, i));
    }
    qnvEngineDebug::GetInstance()->m_MoveCacheTempFolder.value = misc::qnstring(m_folder.WPath());
    cache->CacheMoves(list, 4, boxes, false);
    EXPECT_EQ(4, cache->GetCachedEnd());
    // A count of 2 here would mean that the failed pass had left listings behind.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(1u, CellsListing(*cache, i));
    // This time the moves come back through their cells, not through page numbers.
    const MoveCache::Entry entry = list.LockSubVolumesInBox(MakeBox(0, 0, 0, 31, 31, 31));
    for (int i = 0; i < 4; ++i)
        ExpectOriginal(list, i);
}

TEST_F(MoveCachePass, FilesGoWithTheCache)
{
    qnvMoveList list;
    auto cache = NewCache(2, list);
    Boxes boxes;
    Append(list, 4);
    cache->CacheMoves(list, 4, boxes, false);
    // The names are copied out because the pages go away with the cache.
    std::vector<std::string> files;
    for (const MoveCache::CachedPage& page : cache->GetPages())
        files.emplace_back(page.fileName.begin(), page.fileName.end());
    ASSERT_EQ(2u, files.size());
    // The list shares ownership, so both it and the local pointer must let go before the cache is
    // destroyed.
    list.SetMoveCache(nullptr);
    cache.reset();
    // access returns 0 for an existing path.
    for (const std::string& file : files)
        EXPECT_NE(0, ::access(file.c_str(), F_OK)) << file;
}

// Four threads lock boxes and pages while passes run; every count goes back to 0.
TEST_F(MoveCachePass, LockersAndPassesTogether)
{
    qnvMoveList list;
    const auto cache = NewCache(8, list);
    Boxes boxes;
    // Appending never overlaps with readers (the engine appends between
    // them), so the moves are all there before the lockers start.
    Append(list, 16 + 30 * 8);
    // Pages 0 and 1 are written before a locker starts, so the moves up to 14 that the lockers ask
    // for by index are cached from the beginning.
    cache->CacheMoves(list, 16, boxes, false);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> lockers;
    for (int t = 0; t < 4; ++t)
        lockers.emplace_back(
            [&, t]
            {
                // Goes on until the passes are done, and for at least 20 rounds if they finish
                // early.
                for (int round = 0; !done || round < 20; ++round)
                {
                    // Walks the box over the field: thread 1 uses x = 1, 5, 9 and so on up to 29,
                    // then begins again at 1.
                    const float x = float((round * 4 + t) % 32);
                    try
                    {
                        const MoveCache::Entry cell =
                            cache->LockSubVolumesInBox(list, MakeBox(x, 1, 1, x + 1, 2, 2));
                        // Threads 0 and 1 share page 0, threads 2 and 3 share page 1, so loads and
                        // releases of one page compete.
                        const MoveCache::Entry page = cache->LockPagesForMoves(list, t * 4, t * 4 + 3);
                        // While the page entry is held these slots must stay filled, whatever the
                        // other threads release.
                        for (int i = t * 4; i < t * 4 + 3; ++i)
                            if (list.GetMoves()[std::size_t(i)] == nullptr)
                                ++failures;
                        // Leaves a used mark, so that releasing the locks produces kept moves for
                        // the passes to drop.
                        cache->GetMoveFromPage(list, t * 4);
                    }
                    catch (...)
                    {
                        // An exception that left the thread function would end the whole program,
                        // so it is counted here instead.
                        ++failures;
                    }
                }
            });
    for (int step = 0; step < 30; ++step)
    {
        // The bound grows by one page a step, from 16 to 248. A pass that finds the cache busy may
        // be skipped, and a later one catches up.
        cache->CacheMoves(list, 16 + step * 8, boxes, false);
        std::this_thread::yield();
    }
    done = true;
    for (std::thread& t : lockers)
        t.join();
    EXPECT_EQ(0, failures.load());
    // Writes the last page, moves 248 to 255, and whatever skipped passes left over.
    cache->CacheAllMoves(list, boxes, true);
    // Kept moves stay in their slots without a lock and would fail the null check at the end.
    cache->ReleaseKeptMoves();
    for (std::int32_t count : list.GetLockCounts())
        ASSERT_EQ(0, count);
    for (const MoveCache::CachedPage& page : cache->GetPages())
        EXPECT_TRUE(page.lockers.empty());
    for (const MoveCache::CachedSubVolume& cell : cache->GetSubVolumes().elements)
        EXPECT_TRUE(cell.lockers.empty());
    for (qnvToolMove* move : list.GetMoves())
        EXPECT_EQ(nullptr, move);
}

TEST(MoveCacheStock, OnlyTheThreeDirectionStockIsCached)
{
    // The plain field stock has a refusal of its own, different from that for other stock types.
    qnvFieldWorkpiece field;
    EXPECT_EQ(L"Ardeval::MoveCache::InitializeSubVolumes: Caching for field stock is not implemented yet.",
              MessageOf([&] { MoveCache::ForWorkpiece(field, 16); }));
    stocktest::RecordingWorkpiece other;
    EXPECT_EQ(L"Ardeval::MoveCache::MoveCache: Caching is not supported for specified stock type.",
              MessageOf([&] { MoveCache::ForWorkpiece(other, 16); }));
    qnvExtFieldWorkpiece stock;
    stock.SetDirectionMode(true);
    stock.InitializeFromGeometry(qnvInitStockCube(P(10, 0, 0), P(0, 5, 3)), 0.0f, qnvExtFieldWorkpiece::Box(),
                                 0.5f, qnvExtFieldWorkpiece::Box());
    const auto cache = MoveCache::ForWorkpiece(stock, 16);
    ArdevalUtil::qnFieldCoordinateScaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    // The layout comes from the stock's own scaling, cut with the same 16 that was handed to
    // ForWorkpiece.
    EXPECT_EQ(SubVolumeAxis::Divide(x, 16), cache->GetSubVolumes().axes.Get(0));

    misc::qnMemoryIOStream stream;
    misc::qnBOBoostArchive out(&stream);
    EXPECT_EQ(L"Ardeval::MoveCache::save: Serialization of move cache is not implemented yet.",
              MessageOf([&] { cache->save(out, 0); }));
    // Back to the start, so that the reading archive begins where the writing one did.
    stream.SetPosition(0);
    misc::qnBIBoostArchive in(&stream);
    EXPECT_EQ(L"Ardeval::MoveCache::load: Serialization of move cache is not implemented yet.",
              MessageOf([&] { cache->load(in, 0); }));
}

TEST_F(MoveCachePass, MovesAddedToALockedCellStayLoaded)
{
    qnvMoveList list;
    const auto cache = NewCache(2, list);
    Boxes boxes;
    Append(list, 2);
    cache->CacheMoves(list, 2, boxes, false); // moves 0 and 1 in cell (0, 0, 0)
    auto cell = std::make_unique<MoveCache::Entry>(list.LockSubVolumesInBox(MakeBox(0.5f, 1, 1, 1, 2, 2)));
    ExpectOriginal(list, 0);
    Append(list, 2);
    cache->CacheMoves(list, 4, boxes, false); // moves 2 and 3 land in the locked cell
    for (int i = 0; i < 4; ++i)
    {
        ExpectOriginal(list, i);
        // One count per move, from the cell: moves 2 and 3 inherited a lock taken before they were
        // cached.
        EXPECT_EQ(1, list.GetLockCounts()[std::size_t(i)]) << i;
    }
    // The entry was made when the cell listed two moves, yet it has to release four.
    cell.reset();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(nullptr, list.GetMoves()[std::size_t(i)]) << i;
        EXPECT_EQ(0, list.GetLockCounts()[std::size_t(i)]) << i;
    }
}
} // namespace move_cache_pass_test
