#pragma once
// The row set-up of one move's scan along the column axis, made once and
// read by every division of a parallel run. Without swapped axes the
// scanner's rows are the field's X rows, which every division walks alike
// for its own interleaved nails; what a row needs apart from the nails (cap
// ends, the field columns it covers, its height and normal) does not depend
// on the division, so the first division to reach the move computes it and
// the others read it.
//
// The set-up is keyed by the exact bits of everything it is made from (the
// move line as the scan sees it, the tool, the grid's geometry and the kind
// of scan); a division whose key differs, or that comes while another is
// still filling it, makes its own as before. Nobody waits. Filling and
// reading are ordered by the state alone (release / acquire); the owner
// resets the state only where no division can still read the set-up (the
// window barriers of the parallel run). A scan of more than kMaxRows rows
// keeps nothing. Storage is taken on the first fill and kept for the next
// move of the same record.
#include "SolidIntersection/FaceScanning/qnvScalarInterval.h"

#include <atomic>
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
        bool operator==(const Key& other) const
        {
            return count == other.count && std::memcmp(words, other.words, sizeof words) == 0;
        }
    };

    // One scanner row of the scan: the field columns first..last it covers
    // (unclamped, before any interleaving), the cap ends of the start and
    // end regions, its base height, normal and whether it is a row of one
    // height; the ranges of the start ball or disc on that row as field
    // columns.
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
        std::int32_t joint[2][2];
    };

    qnvSIScanShare() = default;
    qnvSIScanShare(const qnvSIScanShare&) = delete;
    qnvSIScanShare& operator=(const qnvSIScanShare&) = delete;

    // Empty again; only where no division reads it.
    void Reset() { m_state.store(kEmpty, std::memory_order_relaxed); }

    // The published set-up when its key is the one given, else null.
    const qnvSIScanShare* Find(const Key& key) const
    {
        if (m_state.load(std::memory_order_acquire) != kReady || !(m_key == key))
            return nullptr;
        return this;
    }
    // The right to fill it, for the first division that asks while it is
    // empty, with room for rowCount rows (at most kMaxRows); false for
    // every other, and when the room cannot be had.
    bool Claim(std::int64_t rowCount)
    {
        if (rowCount < 0 || rowCount > kMaxRows || m_state.load(std::memory_order_relaxed) != kEmpty)
            return false;
        std::uint32_t expected = kEmpty;
        if (!m_state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire,
                                             std::memory_order_relaxed))
            return false;
        if (!m_rows)
            m_rows.reset(new (std::nothrow) Row[kMaxRows]);
        if (!m_rows)
        {
            // Left filling: every division makes its own set-up.
            return false;
        }
        return true;
    }
    // Ends the claimant's fill: the set-up becomes readable under the key.
    void Publish(const Key& key)
    {
        m_key = key;
        m_state.store(kReady, std::memory_order_release);
    }

    // The scan's rows firstRow..lastRow; written by the claimant only.
    std::int32_t firstRow = 0;
    std::int32_t lastRow = -1;
    // The start ball's or disc's rows (within the scan's rows), and whether
    // they were filled.
    bool hasJoint = false;
    std::int32_t jointFirstRow = 0;
    std::int32_t jointLastRow = -1;

    Row& RowAt(std::int32_t row) { return m_rows[row - firstRow]; }
    const Row& RowAt(std::int32_t row) const { return m_rows[row - firstRow]; }

private:
    static constexpr std::uint32_t kEmpty = 0;
    static constexpr std::uint32_t kFilling = 1;
    static constexpr std::uint32_t kReady = 2;

    std::atomic<std::uint32_t> m_state{kEmpty};
    Key m_key;
    std::unique_ptr<Row[]> m_rows;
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
