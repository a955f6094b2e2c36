#pragma once
// The column lines of one move's column scans, cut once and read by every
// division of a parallel run. A column scan walks every column line of its
// window in each division, and the face's segments cut a line to the same
// field rows whatever the division: only the rows a division owns differ. A
// slot keeps per line the field rows the face covers, clipped to the field
// (at most kRoom intervals), or that the line is skipped (left open, or
// without rows), or that the reader makes the line itself (more intervals
// than the room, or a cut that failed); and, for a face kind whose line
// preparation does not depend on the division, the prepared line.
//
// A slot is keyed by the exact bits of everything its lines are cut from
// (the grid, the line range, every segment); a division finds the slot of
// its key or keys a free one, and makes its own lines when neither can be
// had. A slot another division is keying is looked at again a few hundred
// times first: keying only copies the key. The lines are cut into one block
// per division (at most kMaxBlocks): each division fills its own block
// first, then every block nobody took, round the ring; then it walks its
// lines in order, reads the blocks that are done and makes the lines of a
// block another division is still filling itself. Nobody waits for a fill.
// A block's lines are ordered by its state (release / acquire). Reset frees
// every slot at once by a new epoch, only where no division reads (the
// preparation of the move's record); storage is kept.
//
// The move's segment set-ups (qnvSISetupShare) live beside the lines and are
// reset with them.
//
// qnvSIColumnShare is one division's side of it: the move's share (null: no
// share), the scanner's grid on one division (field rows), and scratch.
#include "SolidIntersection/FaceScanning/qnvColumnIntervals.h"
#include "SolidIntersection/FaceScanning/qnvSegment.h"
#include "SolidIntersection/Intersectors/qnvSweepGrid.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace Ardeval
{
namespace SI
{
// The words a slot is keyed by: exact bits, at most kWords (more leave the
// key full, and a full key keys nothing).
class qnvSIShareKey
{
public:
    static constexpr std::size_t kWords = 512;

    void Clear() { m_count = 0; }
    void Add(std::uint32_t word)
    {
        if (m_count < kWords)
            m_words[m_count] = word;
        ++m_count;
    }
    void Add(std::int32_t value) { Add(static_cast<std::uint32_t>(value)); }
    void Add(float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        Add(bits);
    }
    // n words at once (the bits of n 32-bit values).
    void AddWords(const void* words, std::size_t n)
    {
        if (m_count + n <= kWords)
            std::memcpy(m_words + m_count, words, n * sizeof(std::uint32_t));
        m_count += n;
    }
    bool IsFull() const { return m_count > kWords; }
    const std::uint32_t* Words() const { return m_words; }
    std::size_t Count() const { return m_count; }

private:
    std::size_t m_count = 0;
    std::uint32_t m_words[kWords];
};

// One move's segment set-ups, each made once on the whole field's rows and
// read by every division. A slot is keyed by the exact bits of everything
// its build reads; the division that keys it builds on a one-division grid
// with a row log, saves the builder's words and publishes them (release);
// the others read them once published (acquire) and build themselves while
// a slot of their key is being filled, when no slot is free, or when the
// log shows that a range the build tested for emptiness is empty in their
// rows (their own build would have taken another turn). Reset frees every
// slot by a new epoch, only where no division reads.
class qnvSISetupShare
{
public:
    static constexpr int kSlots = 16;
    static constexpr std::size_t kKeyWords = 48;
    static constexpr std::size_t kPayloadWords = 112;

    class Slot
    {
    public:
        std::uint32_t* Payload() { return m_payload; }
        const std::uint32_t* Payload() const { return m_payload; }
        // Whether the build on the field failed: readers build themselves.
        bool IsOwn() const { return m_own; }

        FaceScanning::qnvRowRangeLog log;

    private:
        friend class qnvSISetupShare;
        bool Matches(const std::uint32_t* key, std::size_t words) const
        {
            return m_keyWords == words && std::memcmp(m_key, key, words * sizeof(std::uint32_t)) == 0;
        }

        std::atomic<std::uint64_t> m_state{0};
        std::size_t m_keyWords = 0;
        bool m_own = false;
        std::uint32_t m_key[kKeyWords];
        std::uint32_t m_payload[kPayloadWords];
    };

    // The slot of the key and whether the caller fills it (keyed here) or
    // reads it (published); no slot when the caller builds itself.
    struct Found
    {
        Slot* slot;
        bool fill;
    };

    qnvSISetupShare() = default;
    qnvSISetupShare(const qnvSISetupShare&) = delete;
    qnvSISetupShare& operator=(const qnvSISetupShare&) = delete;

    void Reset() { ++m_epoch; }

    Found Find(const qnvSIShareKey& shareKey)
    {
        const std::size_t words = shareKey.Count();
        if (shareKey.IsFull() || words > kKeyWords)
            return {nullptr, false};
        const std::uint32_t* key = shareKey.Words();
        const std::uint32_t hash = Hash(key, words);
        const std::uint64_t filling = m_epoch << 34 | std::uint64_t(hash) << 2 | kFilling;
        const std::uint64_t ready = filling - kFilling + kReady;
        for (int probe = 0; probe < kProbes; ++probe)
        {
            Slot& slot = m_slots[(hash + std::uint32_t(probe)) & (kSlots - 1)];
            std::uint64_t state = slot.m_state.load(std::memory_order_acquire);
            if (state >> 34 != m_epoch)
            {
                if (!slot.m_state.compare_exchange_strong(state, filling, std::memory_order_acquire,
                                                          std::memory_order_acquire))
                {
                    if (state >> 34 != m_epoch)
                        return {nullptr, false};
                }
                else
                {
                    std::memcpy(slot.m_key, key, words * sizeof(std::uint32_t));
                    slot.m_keyWords = words;
                    slot.m_own = false;
                    return {&slot, true};
                }
            }
            // Another build of the same hash is under way: build alone, never wait.
            if (state == filling)
                return {nullptr, false};
            if (state == ready && slot.Matches(key, words))
                return {&slot, false};
        }
        return {nullptr, false};
    }
    // The filled slot readable; own: the build failed on the field.
    void Publish(Slot& slot, bool own)
    {
        slot.m_own = own;
        const std::uint64_t state = slot.m_state.load(std::memory_order_relaxed);
        slot.m_state.store(state - kFilling + kReady, std::memory_order_release);
    }

private:
    static constexpr std::uint64_t kFilling = 1;
    static constexpr std::uint64_t kReady = 2;
    static constexpr int kProbes = 8;

    // Two words a step; the high half mixes best.
    static std::uint32_t Hash(const std::uint32_t* key, std::size_t words)
    {
        std::uint64_t h = 0x9e3779b97f4a7c15ull ^ words;
        std::size_t i = 0;
        for (; i + 2 <= words; i += 2)
        {
            std::uint64_t pair;
            std::memcpy(&pair, key + i, sizeof pair);
            h = (h ^ pair) * 0xff51afd7ed558ccdull;
        }
        if (i < words)
            h = (h ^ key[i]) * 0xff51afd7ed558ccdull;
        return std::uint32_t(h >> 32);
    }

    // States of other epochs are free; the first epoch is 1.
    std::uint64_t m_epoch = 1;
    Slot m_slots[kSlots];
};

class qnvSILineShare
{
public:
    static constexpr int kSlots = 32;
    static constexpr std::int32_t kMaxLines = 4096;
    static constexpr std::int32_t kMaxBlocks = 16;
    static constexpr int kRoom = 2;
    static constexpr int kStateWords = 6;

    enum class LineKind : std::uint8_t
    {
        skip,
        rows,
        own
    };
    // Intervals {first, last} of field rows first + 1 .. last, in order,
    // and the prepared line's state where the kind keeps it.
    struct Line
    {
        std::int32_t first[kRoom];
        std::int32_t last[kRoom];
        float state[kStateWords];
        std::uint8_t count;
        LineKind kind;
    };

    class Slot
    {
    public:
        std::int32_t FirstLine() const { return m_firstLine; }
        std::int32_t LastLine() const { return m_lastLine; }
        std::int32_t BlockCount() const { return m_blockCount; }
        std::int32_t BlockOf(std::int32_t line) const { return (line - m_firstLine) / m_blockLines; }
        std::int32_t BlockFirstLine(std::int32_t b) const { return m_firstLine + b * m_blockLines; }
        std::int32_t BlockLastLine(std::int32_t b) const
        {
            const std::int64_t last = std::int64_t(BlockFirstLine(b)) + m_blockLines - 1;
            return last < m_lastLine ? std::int32_t(last) : m_lastLine;
        }
        bool IsBlockReady(std::int32_t b) const
        {
            return m_blocks[b].load(std::memory_order_acquire) == kBlockReady;
        }
        // Written only by the filler of the line's block.
        Line& LineAt(std::int32_t line) { return m_lines[std::size_t(line - m_firstLine)]; }
        const Line& LineAt(std::int32_t line) const { return m_lines[std::size_t(line - m_firstLine)]; }

        // Every block nobody took, from the division's own one (division
        // modulo the block count) round the ring, filled by fill(b) and
        // published.
        template <class Fill> void FillFrom(std::int32_t division, Fill&& fill)
        {
            const std::int32_t count = m_blockCount;
            const std::int32_t own = division > 0 ? division % count : 0;
            for (std::int32_t t = 0; t < count; ++t)
            {
                const std::int32_t b = own + t < count ? own + t : own + t - count;
                std::uint8_t expected = kBlockEmpty;
                if (m_blocks[b].load(std::memory_order_relaxed) != kBlockEmpty ||
                    !m_blocks[b].compare_exchange_strong(expected, kBlockFilling, std::memory_order_relaxed))
                    continue;
                fill(b);
                m_blocks[b].store(kBlockReady, std::memory_order_release);
            }
        }

    private:
        friend class qnvSILineShare;
        static constexpr std::uint8_t kBlockEmpty = 0;
        static constexpr std::uint8_t kBlockFilling = 1;
        static constexpr std::uint8_t kBlockReady = 2;

        // Keys of one move differ early (the lines, the descriptor), so the
        // words are compared as they stand.
        bool Matches(const std::uint32_t* key, std::size_t words) const
        {
            return m_key.size() == words &&
                   std::memcmp(m_key.data(), key, words * sizeof(std::uint32_t)) == 0;
        }

        std::atomic<std::uint64_t> m_state{0};
        std::vector<std::uint32_t> m_key;
        std::int32_t m_firstLine = 0;
        std::int32_t m_lastLine = -1;
        std::int32_t m_blockCount = 1;
        std::int32_t m_blockLines = 1;
        std::atomic<std::uint8_t> m_blocks[kMaxBlocks] = {};
        std::vector<Line> m_lines;
    };

    qnvSILineShare() = default;
    qnvSILineShare(const qnvSILineShare&) = delete;
    qnvSILineShare& operator=(const qnvSILineShare&) = delete;

    // Every slot free again; only where no division reads.
    void Reset()
    {
        ++m_epoch;
        m_setups.Reset();
    }
    qnvSISetupShare& Setups() { return m_setups; }

    // The slot of the key for the lines firstLine..lastLine in `blocks`
    // blocks (clamped to 1..kMaxBlocks and the line count): found keyed with
    // it, or keyed here in a free slot; null when neither, when the lines do
    // not fit or when no room can be had.
    Slot* Open(const qnvSIShareKey& shareKey, std::int32_t firstLine, std::int32_t lastLine,
               std::int32_t blocks)
    {
        const std::int64_t lines = std::int64_t(lastLine) - firstLine + 1;
        if (lines < 1 || lines > kMaxLines || shareKey.IsFull())
            return nullptr;
        const std::uint32_t* key = shareKey.Words();
        const std::size_t words = shareKey.Count();
        const std::uint64_t keyed = m_epoch << 2 | kKeyed;
        const std::uint64_t keying = m_epoch << 2 | kKeying;
        for (Slot& slot : m_slots)
        {
            std::uint64_t state = slot.m_state.load(std::memory_order_acquire);
            const bool isFree = state != keyed && state != keying;
            if (!isFree || !slot.m_state.compare_exchange_strong(state, keying, std::memory_order_acquire,
                                                                 std::memory_order_acquire))
            {
                // Keying copies the key and nothing more: a short look again
                // spares a second slot of the same lines (and its fill).
                for (int look = 0; state == keying && look < kKeyingLooks; ++look)
                {
                    Pause();
                    state = slot.m_state.load(std::memory_order_acquire);
                }
                if (state == keyed && slot.Matches(key, words))
                    return &slot;
                continue;
            }
            // Keyed here; a slot left keying is passed over by everyone this move.
            try
            {
                slot.m_key.assign(key, key + words);
                slot.m_lines.resize(std::size_t(lines));
            }
            catch (const std::bad_alloc&)
            {
                return nullptr;
            }
            std::int32_t count = blocks < 1 ? 1 : blocks > kMaxBlocks ? kMaxBlocks : blocks;
            if (count > lines)
                count = std::int32_t(lines);
            slot.m_firstLine = firstLine;
            slot.m_lastLine = lastLine;
            slot.m_blockCount = count;
            slot.m_blockLines = std::int32_t((lines + count - 1) / count);
            for (std::atomic<std::uint8_t>& block : slot.m_blocks)
                block.store(Slot::kBlockEmpty, std::memory_order_relaxed);
            slot.m_state.store(keyed, std::memory_order_release);
            return &slot;
        }
        return nullptr;
    }

    // The slots keyed since the last reset.
    int KeyedSlots() const
    {
        int keyed = 0;
        for (const Slot& slot : m_slots)
            keyed += slot.m_state.load(std::memory_order_acquire) == (m_epoch << 2 | kKeyed) ? 1 : 0;
        return keyed;
    }

private:
    static constexpr int kKeyingLooks = 256;
    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    static constexpr std::uint64_t kKeying = 1;
    static constexpr std::uint64_t kKeyed = 2;

    // Slot states of other epochs are free; the first epoch is 1.
    std::uint64_t m_epoch = 1;
    Slot m_slots[kSlots];
    qnvSISetupShare m_setups;
};

// One division's side of the share, set for each move by its intersector.
struct qnvSIColumnShare
{
    // The move's share; null: every scan cuts its own lines.
    qnvSILineShare* share = nullptr;
    // The scanner's sweep grid with its rows the whole field's (one
    // division), read by the segments while a block is filled.
    qnvSweepGrid fieldGrid;
    // Scratch of the fills and the keys.
    FaceScanning::qnvColumnIntervals lineIntervals;
    qnvSIShareKey key;
    // The same for the segment set-ups: the grid on one division with its row log, and the key.
    qnvSweepGrid setupGrid;
    qnvSIShareKey setupKey;

    void End() { share = nullptr; }
};

} // namespace SI
} // namespace Ardeval
