#pragma once
// The divisions' results of a parallel region merged block by block of
// kMergeBlock moves, without a meeting. A block can be merged once every
// division has cut it; the division that cuts it last is the one furthest
// behind, whose moves every other division waits for at the region's end,
// so it leaves the merge to the divisions ahead of it: each division, at
// the end of each of its blocks, claims and merges the earlier blocks that
// every division has cut. Blocks are cut through in order by every
// division, so they become complete in order. What nobody claimed is
// merged by MergeRest once every division is done. The merge of a move
// takes the divisions in order, as a merge after a meeting would; each
// block is merged once. A hook sees each block the divisions merge, right
// after its merge, on the division that merged it; the blocks MergeRest
// merges it does not see.
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvMergedBlockHook
{
public:
    // The merged results of moves [firstMove, firstMove + count), in place
    // until the region ends. Called for different blocks at once.
    virtual void Merged(std::int64_t firstMove, const qnvMoveSimulation::MoveResult* results,
                        std::size_t count) = 0;

protected:
    ~qnvMergedBlockHook() = default;
};

class qnvBlockMerge
{
public:
    using MoveResult = qnvMoveSimulation::MoveResult;
    static constexpr std::int64_t kMergeBlock = 64;

    // The results of division k are *perDivision[k] (room for every move
    // reserved, so that they do not move while others read them); move
    // first + d is merged into merged[d].
    qnvBlockMerge(std::int64_t first, std::int64_t end,
                  std::vector<const std::vector<MoveResult>*> perDivision, MoveResult* merged,
                  qnvMergedBlockHook* hook = nullptr)
        : m_first(first), m_end(end), m_perDivision(std::move(perDivision)), m_merged(merged), m_hook(hook),
          m_divisions(static_cast<std::int32_t>(m_perDivision.size())),
          m_blocks(static_cast<std::size_t>((end - first + kMergeBlock - 1) / kMergeBlock)),
          m_done(new std::atomic<std::int32_t>[m_blocks])
    {
        for (std::size_t k = 0; k < m_blocks; ++k)
            m_done[k].store(0, std::memory_order_relaxed);
    }

    // Called by a division once its result of `move` is in its vector.
    void Cut(std::int64_t move)
    {
        const std::int64_t d = move - m_first;
        if ((d + 1) % kMergeBlock != 0 && move + 1 != m_end)
            return;
        const std::size_t block = static_cast<std::size_t>(d / kMergeBlock);
        // The last division to get here is behind every other: it merges nothing.
        if (m_done[block].fetch_add(1, std::memory_order_acq_rel) + 1 < m_divisions)
            MergeCompleteBefore(block);
    }

    // When every division is done: the blocks of the first `count` moves nobody merged.
    void MergeRest(std::size_t count)
    {
        for (std::size_t block = 0; block < m_blocks && block * kMergeBlock < count; ++block)
            if (m_done[block].load(std::memory_order_acquire) <= m_divisions)
                Merge(block, std::min(count, (block + 1) * static_cast<std::size_t>(kMergeBlock)));
    }

private:
    // Blocks before `block` that every division has cut, each claimed by
    // one division (its count taken past the division count) and merged.
    void MergeCompleteBefore(std::size_t block)
    {
        for (std::size_t b = m_unclaimed.load(std::memory_order_relaxed); b < block; ++b)
        {
            std::int32_t seen = m_done[b].load(std::memory_order_acquire);
            if (seen < m_divisions)
                return;
            if (seen > m_divisions ||
                !m_done[b].compare_exchange_strong(seen, m_divisions + 1, std::memory_order_acq_rel))
                continue;
            // A hint only: claims are read from the counts.
            m_unclaimed.store(b + 1, std::memory_order_relaxed);
            const std::size_t from = b * static_cast<std::size_t>(kMergeBlock);
            const std::size_t upTo = Merge(b, (b + 1) * static_cast<std::size_t>(kMergeBlock));
            if (m_hook != nullptr)
                m_hook->Merged(m_first + static_cast<std::int64_t>(from), m_merged + from, upTo - from);
        }
    }

    // The end of the merged moves.
    std::size_t Merge(std::size_t block, std::size_t upTo)
    {
        upTo = std::min(upTo, static_cast<std::size_t>(m_end - m_first));
        for (std::size_t d = block * static_cast<std::size_t>(kMergeBlock); d < upTo; ++d)
        {
            MoveResult sum = (*m_perDivision[0])[d];
            for (std::size_t k = 1; k < m_perDivision.size(); ++k)
                sum.Merge((*m_perDivision[k])[d]);
            m_merged[d] = sum;
        }
        return upTo;
    }

    const std::int64_t m_first, m_end;
    const std::vector<const std::vector<MoveResult>*> m_perDivision;
    MoveResult* const m_merged;
    qnvMergedBlockHook* const m_hook;
    const std::int32_t m_divisions;
    const std::size_t m_blocks;
    std::unique_ptr<std::atomic<std::int32_t>[]> m_done;
    // No block before it is left to claim.
    std::atomic<std::size_t> m_unclaimed{0};
};
} // namespace Ardeval
