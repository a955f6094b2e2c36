#pragma once
// The row set-up of one move's scan along the column axis, made once and
// read by every division of a parallel run. Without swapped axes the
// scanner's rows are the field's X rows, which every division walks alike
// for its own interleaved nails; what a row needs apart from the nails (cap
// ends, the field columns it covers, its height and normal) does not depend
// on the division. The rows are cut into one block per division (at most
// kMaxBlocks): each division fills its own block first, then takes the
// blocks round the ring from its own, reads those that are done, fills
// those that nobody took, looks once more at those another division is
// still filling and makes their rows itself if they are still not done. Divisions that come together spread
// the set-up over the team; a division that comes first fills it all, and those after it read it.
//
// The set-up is keyed by the exact bits of everything it is made from (the
// move line as the scan sees it, the tool, the grid's geometry and the
// division count); a division whose key differs, or that comes while the
// first one is keying it, makes its own as before. Nobody waits. A block's
// rows are ordered by its state (release / acquire); the owner resets the
// share only where no division can still read it (the window barriers of
// the parallel run). A scan of more than kMaxRows rows keeps nothing.
// Storage is taken when the share is first keyed and kept for the next move
// of the same record. The move's line as the scans take it (start, end and
// their derived terms) is published beside it by the first division the
// same way, for every move. The move's column lines (qnvSILineShare.h) are kept
// beside it, made when a division first asks for them and reset with it.
#include "SolidIntersection/FaceScanning/qnvSILineShare.h"
#include "SolidIntersection/FaceScanning/qnvScalarInterval.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace Ardeval
{
namespace SI
{
class qnvSIScanShare
{
public:
    using Interval = qnvScalarInterval<float>;
    static constexpr std::int32_t kMaxRows = 256;
    // Words of a key: the move line, the tool and the grid, as bits.
    static constexpr int kKeyWords = 24;

    // The bits a set-up is made from; unused words stay zero.
    struct Key
    {
        std::uint32_t words[kKeyWords] = {};
        int count = 0;

        void Add(float value)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            words[count++] = bits;
        }
        void Add(std::int32_t value) { words[count++] = static_cast<std::uint32_t>(value); }
        // The words every axis scan's key starts with: the tool's tag, the
        // move line and the grid as the scanner sees it.
        template <class Scanner, class Line>
        static Key OfAxisScan(std::int32_t tool, const Scanner& sc, const Line& line)
        {
            Key key;
            key.Add(tool);
            for (const auto* p : {&line.start, &line.end})
            {
                key.Add(p->x);
                key.Add(p->y);
                key.Add(p->z);
            }
            key.Add(line.radius);
            key.Add(sc.rowOrigin);
            key.Add(sc.rowSpacing);
            key.Add(sc.rowInverseSpacing);
            key.Add(sc.rowCount);
            key.Add(sc.rowStep);
            key.Add(sc.rowOffset);
            key.Add(sc.columnOrigin);
            key.Add(sc.columnSpacing);
            key.Add(sc.columnInverseSpacing);
            key.Add(sc.columnStep);
            return key;
        }
        bool operator==(const Key& other) const
        {
            return count == other.count && std::memcmp(words, other.words, sizeof words) == 0;
        }
    };

    // One scanner row of the scan: the field columns first..last it covers
    // (unclamped, before any interleaving), the cap ends of the start and
    // end regions, its base height, normal and whether it is a row of one
    // height; the column ranges of the start ball on that row, and the
    // field columns each range covers (rounded inwards, unclamped).
    struct Row
    {
        std::int32_t firstColumn;
        std::int32_t lastColumn;
        float lowCap;
        float highCap;
        float height;
        float normal[3];
        bool oneHeight;
        std::int8_t jointRanges;
        float joint[2][2];
        std::int32_t jointColumns[2][2];
    };

    // The field columns some rows cover: the least and greatest first and
    // last columns, and whether every row is of one height.
    struct Span
    {
        std::int32_t minFirst = INT_MAX;
        std::int32_t maxFirst = INT_MIN;
        std::int32_t minLast = INT_MAX;
        std::int32_t maxLast = INT_MIN;
        bool oneHeight = true;

        void Add(const Row& row)
        {
            minFirst = std::min(minFirst, row.firstColumn);
            maxFirst = std::max(maxFirst, row.firstColumn);
            minLast = std::min(minLast, row.lastColumn);
            maxLast = std::max(maxLast, row.lastColumn);
            oneHeight = oneHeight && row.oneHeight;
        }
        void Add(const Span& other)
        {
            minFirst = std::min(minFirst, other.minFirst);
            maxFirst = std::max(maxFirst, other.maxFirst);
            minLast = std::min(minLast, other.minLast);
            maxLast = std::max(maxLast, other.maxLast);
            oneHeight = oneHeight && other.oneHeight;
        }
    };

    static constexpr std::int32_t kMaxBlocks = 16;

    // The joint ball's rows as a walk takes them four at a time, from the
    // first row it walks: each row's ranges' field columns (a range the
    // row lacks: INT_MAX, INT_MIN), their hull, d = x - cA and d * d.
    static constexpr std::int32_t kLanes = 4;
    struct JointLanes
    {
        const std::int32_t* low[2];
        const std::int32_t* high[2];
        const std::int32_t* hullLow;
        const std::int32_t* hullHigh;
        const float* across;
        const float* acrossSquared;
    };
    // Room for kMaxRows such rows and a lane beyond them (so that four
    // rows may be stored from any row), left as they are till set.
    struct JointLaneRows
    {
        static constexpr std::int32_t kSize = kMaxRows + kLanes;
        std::int32_t low[2][kSize];
        std::int32_t high[2][kSize];
        std::int32_t hullLow[kSize];
        std::int32_t hullHigh[kSize];
        float across[kSize];
        float acrossSquared[kSize];
        // Row i from a shared row's ranges and its d.
        void Set(std::int32_t i, const Row& row, float d)
        {
            for (int j = 0; j < 2; ++j)
            {
                low[j][i] = j < row.jointRanges ? row.jointColumns[j][0] : INT_MAX;
                high[j][i] = j < row.jointRanges ? row.jointColumns[j][1] : INT_MIN;
            }
            hullLow[i] = std::min(low[0][i], low[1][i]);
            hullHigh[i] = std::max(high[0][i], high[1][i]);
            across[i] = d;
            acrossSquared[i] = d * d;
        }
        JointLanes From(std::int32_t i) const
        {
            return {
                {low[0] + i, low[1] + i}, {high[0] + i, high[1] + i}, hullLow + i, hullHigh + i, across + i,
                acrossSquared + i};
        }
    };

    qnvSIScanShare() = default;
    qnvSIScanShare(const qnvSIScanShare&) = delete;
    qnvSIScanShare& operator=(const qnvSIScanShare&) = delete;
    ~qnvSIScanShare() { delete m_lines.load(std::memory_order_relaxed); }

    // Whether each division makes a scan's rows alone, in its own set-up,
    // rather than here: rows another core made cost a division more to read
    // than to make. The move line and the column lines are shared either
    // way; kept through Reset.
    void SetRowsMadeAlone(bool alone) { m_rowsAlone = alone; }
    bool RowsMadeAlone() const { return m_rowsAlone; }

    // Empty again; only where no division reads it.
    void Reset()
    {
        m_state.store(kEmpty, std::memory_order_relaxed);
        m_lineState.store(kLineEmpty, std::memory_order_relaxed);
        if (qnvSILineShare* lines = m_lines.load(std::memory_order_relaxed))
            lines->Reset();
    }

    // The move's line as the scans take it: kLineWords words made from
    // kLineKeyWords key words, published by the first division that claims
    // them and read by those that come with the same key bit for bit. Nobody
    // waits: a division that comes before they are published makes its own.
    static constexpr int kLineKeyWords = 7;
    static constexpr int kLineWords = 19;
    // The key the words were published with, null till they are; the words.
    const std::uint32_t* PublishedMoveLineKey() const
    {
        return m_lineState.load(std::memory_order_acquire) == kLineReady ? m_lineKey : nullptr;
    }
    const float* PublishedMoveLineWords() const { return m_lineWords; }
    // The right to publish them, for the first division that asks.
    bool ClaimMoveLine()
    {
        std::uint8_t expected = kLineEmpty;
        return m_lineState.load(std::memory_order_relaxed) == kLineEmpty &&
               m_lineState.compare_exchange_strong(expected, kLineMaking, std::memory_order_relaxed);
    }
    // The key's kLineKeyWords words and the kLineWords words, as bytes.
    void PublishMoveLine(const void* key, const void* words)
    {
        std::memcpy(m_lineKey, key, sizeof(std::uint32_t) * kLineKeyWords);
        std::memcpy(m_lineWords, words, sizeof m_lineWords);
        m_lineState.store(kLineReady, std::memory_order_release);
    }

    // The move's column lines, made by the first division that asks; null
    // when no room can be had.
    qnvSILineShare* LineShare()
    {
        qnvSILineShare* lines = m_lines.load(std::memory_order_acquire);
        if (lines != nullptr)
            return lines;
        std::unique_ptr<qnvSILineShare> made(new (std::nothrow) qnvSILineShare);
        if (!made)
            return nullptr;
        if (m_lines.compare_exchange_strong(lines, made.get(), std::memory_order_acq_rel,
                                            std::memory_order_acquire))
            return made.release();
        return lines;
    }

    // The share keyed for the rows first..last in `blocks` blocks (1 to
    // kMaxBlocks), with the start ball's rows when `joint` and the rows'
    // start and end regions when `regions`: keyed here by the first division to come while it is empty, or
    // found keyed with the same key; null otherwise, and when the rows do not fit or no room can be had.
    qnvSIScanShare* Open(const Key& key, std::int32_t first, std::int32_t last, std::int32_t blocks,
                         bool joint, std::int32_t jointFirst, std::int32_t jointLast, bool regions = true)
    {
        const std::uint32_t state = m_state.load(std::memory_order_acquire);
        if (state == kKeyed)
            return m_key == key ? this : nullptr;
        const std::int64_t rows = std::int64_t(last) - first + 1;
        if (state != kEmpty || rows < 0 || rows > kMaxRows || blocks < 1 || blocks > kMaxBlocks)
            return nullptr;
        std::uint32_t expected = kEmpty;
        if (!m_state.compare_exchange_strong(expected, kKeying, std::memory_order_acquire,
                                             std::memory_order_relaxed))
            return nullptr;
        if (!m_rows)
            m_rows.reset(new (std::nothrow) Row[kMaxRows]);
        if (regions && !m_regions)
            m_regions.reset(new (std::nothrow) Interval[2 * kMaxRows]);
        if (joint && !m_jointLanes)
            m_jointLanes.reset(new (std::nothrow) JointLaneRows);
        if (!m_rows || (regions && !m_regions) || (joint && !m_jointLanes))
            // Left keying: every division makes its own set-up.
            return nullptr;
        m_key = key;
        firstRow = first;
        lastRow = last;
        m_blockCount = blocks;
        m_blockRows = std::int32_t((rows + blocks - 1) / blocks);
        hasJoint = joint;
        jointFirstRow = jointFirst;
        jointLastRow = jointLast;
        for (std::atomic<std::uint8_t>& block : m_blocks)
            block.store(kBlockEmpty, std::memory_order_relaxed);
        m_state.store(kKeyed, std::memory_order_release);
        return this;
    }

    // The key and block count it was keyed with.
    const Key& GetKey() const { return m_key; }
    std::int32_t BlockCount() const { return m_blockCount; }
    std::int32_t BlockOf(std::int32_t row) const
    {
        return m_blockRows > 0 ? (row - firstRow) / m_blockRows : 0;
    }
    // The rows of block b (empty past the last row).
    std::int32_t BlockFirstRow(std::int32_t b) const { return firstRow + b * m_blockRows; }
    std::int32_t BlockLastRow(std::int32_t b) const
    {
        return std::int32_t(std::min<std::int64_t>(std::int64_t(BlockFirstRow(b)) + m_blockRows - 1, lastRow));
    }
    // The right to fill block b, for the first division that asks.
    bool ClaimBlock(std::int32_t b)
    {
        std::uint8_t expected = kBlockEmpty;
        return m_blocks[b].compare_exchange_strong(expected, kBlockFilling, std::memory_order_relaxed);
    }
    void PublishBlock(std::int32_t b) { m_blocks[b].store(kBlockReady, std::memory_order_release); }
    // Whether block b, or row's block, is filled and readable.
    bool IsBlockReady(std::int32_t b) const { return m_blocks[b].load(std::memory_order_acquire) == kBlockReady; }
    bool IsReady(std::int32_t row) const { return IsBlockReady(BlockOf(row)); }

    // Every block with rows, from the division's own one (division modulo
    // the block count) round the ring, so that divisions that come together
    // fill apart: a block nobody took is filled here by fill(b) and
    // published; each block found done goes through read(b) once. Blocks
    // another division is still filling are passed over and looked at once
    // more at the end. True when every block was read.
    template <class Fill, class Read> bool ForEachBlockFrom(std::int32_t division, Fill&& fill, Read&& read)
    {
        const std::int32_t count = m_blockCount;
        const std::int32_t own = division > 0 ? division % count : 0;
        std::int32_t later[kMaxBlocks];
        std::int32_t waiting = 0;
        for (std::int32_t t = 0; t < count; ++t)
        {
            const std::int32_t b = own + t < count ? own + t : own + t - count;
            if (BlockFirstRow(b) > BlockLastRow(b))
                continue;
            if (!IsBlockReady(b) && ClaimBlock(b))
            {
                fill(b);
                PublishBlock(b);
            }
            if (IsBlockReady(b))
                read(b);
            else
                later[waiting++] = b;
        }
        bool all = true;
        for (std::int32_t w = 0; w < waiting; ++w)
        {
            if (IsBlockReady(later[w]))
                read(later[w]);
            else
                all = false;
        }
        return all;
    }

    // Rows first..last through use(a, row) in order: a block nobody took
    // is filled here by fill(b) and published; the rows of a block another
    // division is still filling are made here by make(a). False when use
    // refuses a row.
    template <class Fill, class Make, class Use>
    bool ForEachRow(std::int32_t first, std::int64_t last, Fill&& fill, Make&& make, Use&& use)
    {
        for (std::int32_t a = first; a <= last;)
        {
            const std::int32_t b = BlockOf(a);
            const std::int64_t blockEnd = std::min<std::int64_t>(BlockLastRow(b), last);
            if (!IsBlockReady(b) && ClaimBlock(b))
            {
                fill(b);
                PublishBlock(b);
            }
            if (IsBlockReady(b))
            {
                for (; a <= blockEnd; ++a)
                    if (!use(a, RowAt(a)))
                        return false;
            }
            else
            {
                for (; a <= blockEnd; ++a)
                    if (!use(a, make(a)))
                        return false;
            }
        }
        return true;
    }

    // The scan's rows firstRow..lastRow, set when keyed.
    std::int32_t firstRow = 0;
    std::int32_t lastRow = -1;
    // The start ball's rows (within the scan's rows), and whether the
    // scan's kind keeps them; set when keyed.
    bool hasJoint = false;
    std::int32_t jointFirstRow = 0;
    std::int32_t jointLastRow = -1;

    // Written only by the filler of the row's block.
    Row& RowAt(std::int32_t row) { return m_rows[row - firstRow]; }
    const Row& RowAt(std::int32_t row) const { return m_rows[row - firstRow]; }
    // The rows of the start and end regions a division's buffers take
    // (kept by scans whose kind has them), and the span of block b's rows.
    Interval& StartRegionAt(std::int32_t row) { return m_regions[row - firstRow]; }
    const Interval& StartRegionAt(std::int32_t row) const { return m_regions[row - firstRow]; }
    Interval& EndRegionAt(std::int32_t row) { return m_regions[kMaxRows + row - firstRow]; }
    const Interval& EndRegionAt(std::int32_t row) const { return m_regions[kMaxRows + row - firstRow]; }
    // The joint ball's rows in lanes (kept when keyed with them), set by
    // the filler of the row's block, and as a walk from row on takes them.
    void SetJointLanes(std::int32_t row, const Row& shared, float d)
    {
        m_jointLanes->Set(row - firstRow, shared, d);
    }
    JointLanes JointLanesFrom(std::int32_t row) const { return m_jointLanes->From(row - firstRow); }
    // The lane rows themselves, indexed by row - firstRow, for a filler
    // that sets several rows at once.
    JointLaneRows& JointLaneStore() { return *m_jointLanes; }
    Span& SpanOf(std::int32_t b) { return m_spans[b]; }
    const Span& SpanOf(std::int32_t b) const { return m_spans[b]; }

private:
    static constexpr std::uint32_t kEmpty = 0;
    static constexpr std::uint32_t kKeying = 1;
    static constexpr std::uint32_t kKeyed = 2;
    static constexpr std::uint8_t kBlockEmpty = 0;
    static constexpr std::uint8_t kBlockFilling = 1;
    static constexpr std::uint8_t kBlockReady = 2;

    static constexpr std::uint8_t kLineEmpty = 0;
    static constexpr std::uint8_t kLineMaking = 1;
    static constexpr std::uint8_t kLineReady = 2;

    std::atomic<std::uint32_t> m_state{kEmpty};
    std::atomic<std::uint8_t> m_lineState{kLineEmpty};
    // Room for four words past the key, so that it may be read 16 bytes at a time.
    std::uint32_t m_lineKey[kLineKeyWords + 1] = {};
    float m_lineWords[kLineWords] = {};
    Key m_key;
    std::int32_t m_blockCount = 1;
    std::int32_t m_blockRows = 0;
    std::atomic<std::uint8_t> m_blocks[kMaxBlocks] = {};
    Span m_spans[kMaxBlocks];
    std::unique_ptr<Row[]> m_rows;
    std::unique_ptr<Interval[]> m_regions;
    std::unique_ptr<JointLaneRows> m_jointLanes;
    std::atomic<qnvSILineShare*> m_lines{nullptr};
    bool m_rowsAlone = false;
};

// The shares of one move record, one per tool element. A share keeps its
// address while the record lives, so that a division may still read it
// through its pointer; copies share nothing.
class qnvSIScanShares
{
public:
    qnvSIScanShares() = default;
    qnvSIScanShares(const qnvSIScanShares&) {}
    qnvSIScanShares& operator=(const qnvSIScanShares&) { return *this; }
    qnvSIScanShares(qnvSIScanShares&&) noexcept = default;
    qnvSIScanShares& operator=(qnvSIScanShares&&) noexcept = default;

    // Share k, empty, made when the record has none yet.
    qnvSIScanShare* Fresh(std::size_t k)
    {
        while (m_shares.size() <= k)
            m_shares.push_back(std::make_unique<qnvSIScanShare>());
        m_shares[k]->Reset();
        return m_shares[k].get();
    }

private:
    std::vector<std::unique_ptr<qnvSIScanShare>> m_shares;
};
} // namespace SI
} // namespace Ardeval
