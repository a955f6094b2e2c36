// Global chunk ids: the components over the connection pairs, the
// persistent numbering (kept ids, splits, first numbering, renumbering), the
// allocator reset from the lookup, the count repair and its messages, and the
// pending split-off counts.
#include "ScopedSettingSupport.h"
#include "StockLogTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetectionDexelModels.h>
#include <qnArdevalCore/chunks/qnvGlobalChunkIds.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace ChunkGlobalIdsTest
{
using namespace Ardeval;
using settingstest::ScopedSetting;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Orders chunks by a table of sizes: the smaller first.
class BySize : public ChunkComparator
{
public:
    explicit BySize(std::map<std::int32_t, int> sizes) : m_sizes(std::move(sizes)) {}
    // std::map::at throws on an id that has no entry, so a test's table must hold each id the code
    // under test compares.
    bool operator()(std::int32_t a, std::int32_t b) const override { return m_sizes.at(a) < m_sizes.at(b); }

private:
    std::map<std::int32_t, int> m_sizes;
};

// A row of n sub-volumes along x, each listing the given ids.
ChunkSubVolumeGrid Row(const std::vector<std::vector<std::int32_t>>& ids)
{
    const std::int32_t n = std::int32_t(ids.size());
    ChunkSubVolumeGrid grid(Scaling(n * 4, 1.0f, float(n * 4 - 1), 0.0f), Scaling(4, 1.0f, 3.0f, 0.0f),
                            Scaling(4, 1.0f, 3.0f, 0.0f), 4, 4, 4);
    for (std::int32_t i = 0; i < n; ++i)
        grid(i, 0, 0).localIds = ids[std::size_t(i)];
    return grid;
}

TEST(GlobalChunkIds, ComponentsOverConnectionPairs)
{
    ChunkSubVolumeGrid grid = Row({{1, 2}, {3}, {4, 5}});
    // A pair in connections[0] joins an id of the sub-volume one step lower in x to an id of this
    // one. The 9 in the last pair is listed by no sub-volume, and the expected counts show that it
    // adds no chunk.
    grid(1, 0, 0).record.connections[0] = {{1, 3}};
    grid(2, 0, 0).record.connections[0] = {{3, 5}, {3, 9}};
    struct Case
    {
        const char* name;
        bool reduce;
        ChunkIndexRegion region;
        // The entry at index k belongs to local id k + 1, and -1 marks an id that the region does
        // not hold.
        std::vector<std::int32_t> chunks;
        std::int32_t count;
    } cases[] = {
        // Numbered by their lowest vertex: {1, 3, 5} first, then 2, then 4.
        {"whole row", true, WholeGridRegion(grid), {1, 2, 1, 3, 1}, 3},
        // The pairs towards a sub-volume outside the region are not walked.
        {"without the first", true, {RangeI(1, 3), RangeI(0, 1), RangeI(0, 1)}, {-1, -1, 1, 2, 1}, 2},
        {"ReduceChunks off", false, WholeGridRegion(grid), {1, 2, 3, 4, 5}, 5},
        {"no ids", true, {RangeI(0, 0), RangeI(0, 1), RangeI(0, 1)}, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ScopedSetting<bool> reduce(&qnvEngineDebug::m_ReduceChunks, c.reduce);
        std::vector<std::int32_t> chunks;
        // The start value -7 is no possible count, so the empty region has to write its 0 for the
        // case to pass.
        std::int32_t count = -7;
        qnvIncrementalChunkDetection3Ortho::ComputeRangeChunks(grid, c.region, count, chunks);
        EXPECT_EQ(c.chunks, chunks);
        EXPECT_EQ(c.count, count);
    }
}

TEST(GlobalChunkIds, PersistentIds)
{
    struct Case
    {
        const char* name;
        // Maps a new chunk to the earlier global ids found in it. In the first case chunks 1 and 2
        // both claim 3; chunk 2 is larger (20 against 10) and is served first, so it keeps 3.
        // Chunk 1 then gets 6, one above the largest kept id 5.
        std::map<std::int32_t, std::set<std::int32_t>> previous;
        // Chunks with no earlier id. They are numbered after the kept ids, larger first: 7 is
        // kept, so sizes 3 and 2 get 8 and 9.
        std::set<std::int32_t> unmatched;
        std::map<std::int32_t, int> sizes;
        std::map<std::int32_t, std::int32_t> expected;
    } cases[] = {
        {"a split keeps the id on the larger part", {{1, {3}}, {2, {3}}, {3, {5}}}, {}, {{1, 10}, {2, 20}, {3, 5}},
         {{2, 3}, {3, 5}, {1, 6}}},
        {"the first served keeps the shared smallest id; the other does not try its second",
         {{1, {2, 4}}, {2, {2}}},
         {},
         {{1, 5}, {2, 9}},
         {{2, 2}, {1, 3}}},
        {"a first numbering: the largest first", {}, {1, 2, 3}, {{1, 4}, {2, 8}, {3, 6}}, {{2, 1}, {3, 2}, {1, 3}}},
        {"new chunks after the largest kept id", {{1, {7}}}, {2, 3}, {{1, 1}, {2, 3}, {3, 2}},
         {{1, 7}, {2, 8}, {3, 9}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, AssignPersistentGlobalIds(c.previous, c.unmatched, BySize(c.sizes)));
    }
}

TEST(GlobalChunkIds, PreviousIdsSkipFreshLocalIds)
{
    // Position k in the first two lists stands for local id k + 1. Locals 1 and 2 both lie in
    // chunk 1, which collects {5, 6}; local 5 has chunk -1, so its old global 4 is dropped.
    // Without the list of fresh ids, chunk 2 would inherit 9.
    std::map<std::int32_t, std::set<std::int32_t>> previous;
    std::set<std::int32_t> unmatched;
    // Local 3 is fresh (its number had global 9 before); local 4 had none.
    CollectPreviousGlobalIds({1, 1, 2, 3, -1}, {5, 6, 9, -1, 4}, {3}, previous, unmatched);
    EXPECT_EQ((std::map<std::int32_t, std::set<std::int32_t>>{{1, {5, 6}}}), previous);
    EXPECT_EQ((std::set<std::int32_t>{2, 3}), unmatched);
}

TEST(GlobalChunkIds, RenumberingIsSequentialInDescendingChunkOrder)
{
    std::vector<std::int32_t> lookup = {9, -1, 4, 12, 9};
    // Sizes 30, 20 and 10 give the old ids 4, 12 and 9 the new numbers 1, 2 and 3. The lookup is
    // rewritten in place, with duplicates mapped alike and -1 kept; -1 must not reach the
    // comparator, whose table has no such id.
    const auto map = RenumberChunksSequentially(BySize({{4, 30}, {9, 10}, {12, 20}}), lookup);
    EXPECT_EQ((std::map<std::int32_t, std::int32_t>{{4, 1}, {9, 3}, {12, 2}}), map);
    EXPECT_EQ((std::vector<std::int32_t>{3, -1, 1, 2, 3}), lookup);
}

TEST(GlobalChunkIds, SortedIdsAndLookupEntries)
{
    EXPECT_EQ((std::vector<std::int32_t>{1, 2, 3}), GetSortedChunkIds({3, -1, 3, 1}, 2));
    EXPECT_EQ((std::vector<std::int32_t>{1, 3}), GetSortedChunkIds({3, -1, 3, 1}, -1));
    // Local ids count from 1, so local 1 reads index 0. Zero, negative and past-the-end ids give
    // -1, the same answer as an unused entry.
    const std::vector<std::int32_t> lookup = {4, -1, 6};
    const struct
    {
        std::int32_t local, entry;
    } cases[] = {{0, -1}, {-3, -1}, {1, 4}, {2, -1}, {3, 6}, {4, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.entry, GetLookupEntry(lookup, c.local)) << c.local;
}

TEST(GlobalChunkIds, AllocatorResetFromTheLookup)
{
    const struct
    {
        const char* name;
        // Unused numbers below the highest used one go on the free list in ascending order and
        // come off its end, hence 5 before 2. The -1 entries for 8 and 9 lie above 7 and are
        // simply the next new ids.
        std::vector<std::int32_t> lookup;
        std::vector<std::int32_t> handedOut;
    } cases[] = {
        {"highest used 7, 2 and 5 free", {1, -1, 1, 1, -1, 1, 2, -1, -1}, {5, 2, 8, 9}},
        {"nothing used", {-1, -1}, {1, 2}},
        {"empty", {}, {1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        IdAllocator allocator;
        // An id is taken before the reset, so state left over from earlier use would show: the
        // case with nothing used must still start at 1.
        allocator.AllocateId();
        ResetIdAllocatorFromLookup(c.lookup, allocator);
        std::vector<std::int32_t> out;
        for (std::size_t k = 0; k < c.handedOut.size(); ++k)
            out.push_back(allocator.AllocateId());
        EXPECT_EQ(c.handedOut, out);
    }
}

class GlobalChunkIdsLog : public stocktest::StockLogTest
{
};

TEST_F(GlobalChunkIdsLog, CountRepair)
{
    ShowDebugMessages();
    const std::string less = "Bug in Chunk-Detection: chunk-number calculated from diff < chunk-number retrieved "
                             "from lookup-table - making up matching consistent result";
    const std::string more = "Bug in Chunk-Detection: chunk-number calculated from diff > chunk-number retrieved "
                             "from lookup-table - making up matching consistent result";
    // Lists the ids 1 to n - 1, so that the default id n passed beside it brings the distinct
    // count to n.
    const auto ids = [](std::int32_t n)
    {
        std::vector<std::int32_t> lookup;
        for (std::int32_t k = 1; k < n; ++k)
            lookup.push_back(k);
        return lookup;
    };
    const struct
    {
        const char* name;
        // The arguments below count 10 + 2 - 1 = 11 chunks. A table with 12 raises added from 2 to
        // 3, one with 9 raises removed from 1 to 3. With 10, the previous count, both become 0 and
        // no message is expected.
        std::int32_t distinct;
        std::int32_t added, removed;
        std::string line;
    } cases[] = {
        {"12 distinct", 12, 3, 1, less}, {"9 distinct", 9, 2, 3, more}, {"10 distinct", 10, 0, 0, ""},
        {"11 as counted", 11, 2, 1, ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearLog();
        // The default id n stands for one of the distinct ids.
        const ChunkUpdateResult r = ComputeCurrentChunkResult(L"X", 10, 1, 0, 1, 1, ids(c.distinct), c.distinct);
        EXPECT_TRUE(r.valid);
        EXPECT_FALSE(r.switched);
        EXPECT_EQ(10, r.previous);
        EXPECT_EQ(c.distinct, r.current);
        EXPECT_EQ(c.added, r.added);
        EXPECT_EQ(c.removed, r.removed);
        EXPECT_EQ(r.previous + r.added - r.removed, r.current);
        const std::vector<std::string> lines = LogLines();
        EXPECT_EQ(c.line.empty() ? 0 : 1, std::count(lines.begin(), lines.end(), c.line));
    }
    // A previous count of -1 counts as 0.
    EXPECT_EQ(0, ComputeCurrentChunkResult(L"X", -1, 0, 0, 0, 0, {}, -1).previous);
}
} // namespace ChunkGlobalIdsTest
