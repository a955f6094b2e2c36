#pragma once
// The data of one nail end point apart from its height; the same record is
// the per-vertex data of triangulated stock surfaces. Every field is copied
// as an opaque value except the move stamp, whose encoding lives here:
// stamp = ((move index + 1) << 2) + (tool element kind - 1). Stamps are
// compared as unsigned words, so a point that a move made reads as stamped
// whatever the move index (below 4 means no move).
#include <cstdint>
#include <cstring>

namespace Ardeval
{
namespace detail
{
[[noreturn]] void ThrowTooManyMoves();
} // namespace detail

struct qnvVertexData
{
    // The largest move index a stamp can hold.
    static constexpr std::int32_t kMaxMoveIndex = 1073741822;

    // Packed gouge/excess deviation; -1 (all bits set) when not set.
    std::int32_t deviation = -1;
    // Outward normal in the nail's local frame (grid axes first, nail axis last).
    float normal[3] = {0.0f, 0.0f, 1.0f};
    std::int32_t stamp = 0;
    // -1 while chunk detection has not assigned one.
    std::int32_t chunkId = -1;
    std::uint8_t flag0 = 0;
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;
    std::int32_t auxId = -1;

    // m < 0 clears the move and keeps the kind; above kMaxMoveIndex throws
    // misc::qnException "Cannot handle more than 1073741822 moves!".
    void SetMoveIndex(std::int32_t moveIndex)
    {
        if (moveIndex < 0)
        {
            stamp &= 3;
            return;
        }
        if (moveIndex > kMaxMoveIndex)
            detail::ThrowTooManyMoves();
        const std::uint32_t move = static_cast<std::uint32_t>(moveIndex) + 1u;
        stamp = static_cast<std::int32_t>((move << 2) | (static_cast<std::uint32_t>(stamp) & 3u));
    }
    // The stamp of a new element: the kind (code - 1), the move (none when
    // negative; above kMaxMoveIndex throws), then the first flag byte.
    void SetMoveStamp(std::int32_t moveIndex, std::int32_t code, std::uint8_t flag)
    {
        stamp = code - 1;
        SetMoveIndex(moveIndex);
        flag0 = flag;
    }
    // -1 when no move made the point.
    std::int32_t GetMoveIndex() const
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(stamp) >> 2) - 1;
    }
    // 1 flute, 2 shaft, 3 arbor, 4 holder.
    std::int32_t GetToolElementKind() const { return (stamp & 3) + 1; }
    bool IsStampedByMove() const { return static_cast<std::uint32_t>(stamp) >= 4u; }
    // Forgets the move, keeps the kind bits.
    void ResetMove() { stamp &= 3; }

    // The deviation word read as a float: the unset word (all bits set) and
    // INT_MAX are NaNs.
    float GetDeviationAsFloat() const
    {
        float value;
        std::memcpy(&value, &deviation, sizeof value);
        return value;
    }
    // What welding and flat-face merging require of two vertices: equal
    // deviations as floats (an unknown one matches nothing, itself neither),
    // normal, stamp, chunk id and first flag; flag1, flag2 and auxId do not count.
    bool IsIdenticalTo(const qnvVertexData& other) const
    {
        return GetDeviationAsFloat() == other.GetDeviationAsFloat() && normal[0] == other.normal[0] &&
               normal[1] == other.normal[1] && normal[2] == other.normal[2] && stamp == other.stamp &&
               chunkId == other.chunkId && flag0 == other.flag0;
    }
};
} // namespace Ardeval
