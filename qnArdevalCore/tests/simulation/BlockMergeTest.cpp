// The divisions' results merged block by block: a block is merged only once
// every division has cut it, never by the division that cut it last while
// others are ahead, once, with the divisions' results of each move joined;
// what nobody took is merged at the end.
#include <qnArdevalCore/simulation/qnvBlockMerge.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace block_merge_test
{
using Ardeval::qnvBlockMerge;
using Ardeval::qnvMergedBlockHook;
using MoveResult = Ardeval::qnvMoveSimulation::MoveResult;

namespace
{
constexpr std::int64_t kBlock = qnvBlockMerge::kMergeBlock;

// Division k's result of move d: its own bit of the first element word and
// the move in the second, so that the join of every division's is known.
MoveResult ResultOf(std::int32_t k, std::int64_t d)
{
    MoveResult r;
    r.elementFlags[0] = 1u << k;
    r.elementFlags[1] = static_cast<std::uint32_t>(d + 1);
    return r;
}

// A word no merge writes.
MoveResult Unmerged()
{
    MoveResult r;
    r.elementFlags[3] = 0xdeadu;
    return r;
}

bool IsMerged(const MoveResult& r, std::int32_t divisions, std::int64_t d)
{
    return r.elementFlags[0] == (1u << divisions) - 1u &&
           r.elementFlags[1] == static_cast<std::uint32_t>(d + 1) && r.elementFlags[3] == 0u;
}

// Records the blocks it sees and whether each move was merged when seen.
struct SeenBlocks final : qnvMergedBlockHook
{
    SeenBlocks(std::int64_t first, std::int32_t divisions) : first(first), divisions(divisions) {}
    void Merged(std::int64_t firstMove, const MoveResult* results, std::size_t count) override
    {
        for (std::size_t k = 0; k < count; ++k)
            if (!IsMerged(results[k], divisions, firstMove - first + std::int64_t(k)))
                mergedWhenSeen.store(false);
        std::lock_guard<std::mutex> lock(mutex);
        blocks.push_back({firstMove, count});
    }
    std::vector<std::pair<std::int64_t, std::size_t>> Blocks()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks;
    }
    const std::int64_t first;
    const std::int32_t divisions;
    std::atomic<bool> mergedWhenSeen{true};
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, std::size_t>> blocks;
};

struct MergeRun
{
    MergeRun(std::int32_t divisions, std::int64_t moves, qnvMergedBlockHook* hook = nullptr)
        : results(static_cast<std::size_t>(divisions)), merged(static_cast<std::size_t>(moves), Unmerged())
    {
        std::vector<const std::vector<MoveResult>*> perDivision;
        for (std::vector<MoveResult>& r : results)
        {
            r.reserve(static_cast<std::size_t>(moves));
            perDivision.push_back(&r);
        }
        merge.reset(new qnvBlockMerge(first, first + moves, perDivision, merged.data(), hook));
    }
    // Division k cuts its next moves up to move `upTo` (exclusive, from the run's first).
    void CutTo(std::int32_t k, std::int64_t upTo)
    {
        std::vector<MoveResult>& mine = results[static_cast<std::size_t>(k)];
        for (std::int64_t d = static_cast<std::int64_t>(mine.size()); d < upTo; ++d)
        {
            mine.push_back(ResultOf(k, d));
            merge->Cut(first + d);
        }
    }
    std::int64_t MergedCount(std::int64_t from, std::int64_t to, std::int32_t divisions) const
    {
        std::int64_t count = 0;
        for (std::int64_t d = from; d < to; ++d)
            count += IsMerged(merged[static_cast<std::size_t>(d)], divisions, d) ? 1 : 0;
        return count;
    }

    const std::int64_t first = 1000;
    std::vector<std::vector<MoveResult>> results;
    std::vector<MoveResult> merged;
    std::unique_ptr<qnvBlockMerge> merge;
};
} // namespace

TEST(BlockMerge, TheDivisionThatCutsABlockLastLeavesItsMergeToTheDivisionsAhead)
{
    const std::int64_t moves = 2 * kBlock + 22;
    MergeRun run(3, moves);
    run.CutTo(0, kBlock);
    run.CutTo(1, kBlock);
    EXPECT_EQ(0, run.MergedCount(0, moves, 3)) << "a block some division has not cut";
    run.CutTo(2, kBlock);
    EXPECT_EQ(0, run.MergedCount(0, moves, 3)) << "the last division merged";
    // Division 0 ends its next block: it takes the first.
    run.CutTo(0, 2 * kBlock);
    EXPECT_EQ(kBlock, run.MergedCount(0, kBlock, 3));
    EXPECT_EQ(0, run.MergedCount(kBlock, moves, 3));
    // Taken once: a later end of a block by another division leaves it.
    run.merged[5] = Unmerged();
    run.CutTo(1, 2 * kBlock);
    run.CutTo(2, 2 * kBlock);
    run.CutTo(1, moves);
    EXPECT_FALSE(IsMerged(run.merged[5], 3, 5));
    EXPECT_EQ(kBlock, run.MergedCount(kBlock, 2 * kBlock, 3)) << "division 1 ahead takes the second";
    run.CutTo(0, moves);
    run.CutTo(2, moves);
    EXPECT_EQ(0, run.MergedCount(2 * kBlock, moves, 3)) << "cut last by division 2";
    // The end merges what nobody took, and nothing twice.
    run.merge->MergeRest(static_cast<std::size_t>(moves));
    EXPECT_FALSE(IsMerged(run.merged[5], 3, 5));
    EXPECT_EQ(moves - 1, run.MergedCount(0, moves, 3));
}

TEST(BlockMerge, OneDivisionMergesEverythingAtTheEnd)
{
    const std::int64_t moves = 3 * kBlock;
    MergeRun run(1, moves);
    run.CutTo(0, moves);
    EXPECT_EQ(0, run.MergedCount(0, moves, 1));
    run.merge->MergeRest(static_cast<std::size_t>(moves));
    EXPECT_EQ(moves, run.MergedCount(0, moves, 1));
}

// Stopped early (an abort): the end merges the common prefix, also inside a
// block not every division has ended.
TEST(BlockMerge, TheEndMergesTheMovesEveryDivisionCutAfterAStop)
{
    const std::int64_t moves = 4 * kBlock;
    MergeRun run(2, moves);
    run.CutTo(0, 3 * kBlock + 10);
    run.CutTo(1, kBlock + 30);
    const std::int64_t common = kBlock + 30;
    run.merge->MergeRest(static_cast<std::size_t>(common));
    EXPECT_EQ(common, run.MergedCount(0, common, 2));
    EXPECT_EQ(0, run.MergedCount(common, moves, 2)) << "merged past the moves every division cut";
}

// Eight threads at uneven speeds: every move merged with every division's result.
TEST(BlockMerge, DivisionsAtUnevenSpeedsMergeEveryMoveOnce)
{
    constexpr std::int32_t kDivisions = 8;
    for (const std::int64_t moves : {std::int64_t(1000), 40 * kBlock, std::int64_t(7)})
    {
        MergeRun run(kDivisions, moves);
        std::vector<std::thread> threads;
        for (std::int32_t k = 0; k < kDivisions; ++k)
            threads.emplace_back(
                [&run, k, moves]
                {
                    std::mt19937 random(static_cast<std::uint32_t>(k + 1));
                    for (std::int64_t d = 0; d < moves; d += 16)
                    {
                        run.CutTo(k, std::min(moves, d + 16));
                        if (random() % 4 == 0)
                            std::this_thread::sleep_for(std::chrono::microseconds(random() % 50));
                    }
                });
        for (std::thread& t : threads)
            t.join();
        run.merge->MergeRest(static_cast<std::size_t>(moves));
        EXPECT_EQ(moves, run.MergedCount(0, moves, kDivisions)) << moves << " moves";
    }
}

// The hook sees each block a division ahead merges, once, with its results
// merged, and none of the blocks the end merges.
TEST(BlockMerge, TheHookSeesTheBlocksTheDivisionsAheadMergeAndNotTheEnds)
{
    const std::int64_t moves = 3 * kBlock + 5;
    const std::int64_t first = 1000;
    SeenBlocks seen(first, 3);
    MergeRun run(3, moves, &seen);
    run.CutTo(0, kBlock);
    run.CutTo(1, kBlock);
    run.CutTo(2, kBlock);
    EXPECT_EQ(seen.Blocks().size(), 0u) << "the last division to cut block 0";
    // Division 0 ends block 1 ahead: it takes block 0.
    run.CutTo(0, 2 * kBlock);
    run.CutTo(1, 2 * kBlock);
    run.CutTo(2, 2 * kBlock);
    // Division 1 ends block 2 ahead: it takes block 1; division 0 then ends
    // the run's last (short) block with block 2 not complete.
    run.CutTo(1, 3 * kBlock);
    run.CutTo(0, moves);
    // Division 2 completes block 2 last; ahead of division 1 at the last
    // block's end, it takes block 2.
    run.CutTo(2, moves);
    ASSERT_EQ(seen.Blocks().size(), 3u);
    run.CutTo(1, moves);
    run.merge->MergeRest(static_cast<std::size_t>(moves));
    EXPECT_EQ(moves, run.MergedCount(0, moves, 3));
    const std::vector<std::pair<std::int64_t, std::size_t>> blocks = seen.Blocks();
    ASSERT_EQ(blocks.size(), 3u) << "the last block is the end's";
    for (std::size_t b = 0; b < blocks.size(); ++b)
        EXPECT_EQ(blocks[b], std::make_pair(first + std::int64_t(b) * kBlock, std::size_t(kBlock)));
    EXPECT_TRUE(seen.mergedWhenSeen.load());
}

} // namespace block_merge_test
