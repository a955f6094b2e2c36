#pragma once
// Block maxima of a division's field rows along X: per block of 32 nails of
// a field row (field columns 32 b ..), a height no nail of the block is
// above, valid while the row's serial is the height field's
// (qnvHeightField2d::TakeHeightBounds). Rows that visit a block in parts
// (a row's ends) gather them until the block is covered, which then takes
// the highest height they left.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvHeightField2d;

// Owned by the division's intersection structure, used by its thread only.
struct NailBlockMaxima
{
    static constexpr std::int32_t kBlockNails = 32;

    // Scanners built while false keep no maxima (the plain loop).
    bool enabled = true;

    std::int32_t rows = 0;
    std::int32_t columns = 0;
    // Blocks per row, rounded up to whole cache lines.
    std::int32_t rowStride = 0;
    std::vector<float> tops;
    // Per row the height serial its tops hold under; 0: none, and the row
    // still unbounded with no parts, as Fit left it.
    std::vector<std::uint64_t> serials;
    // Per row how many visits in turn passed over no block; from kTries on
    // the row's next kRests visits go without the bounds.
    static constexpr std::uint8_t kTries = 4, kRests = 12;
    std::vector<std::uint8_t> misses;
    // Per block the nails cutting rows visited in parts since it was last
    // bounded (bit n: nail 32 b + n) and the highest height they left them
    // at: while nothing raises, those nails stay at or below it.
    struct Parts
    {
        std::uint32_t nails = 0;
        float highest = 0.0f;
    };
    std::vector<Parts> parts;
    // The serial every row's tops hold under (0: not known).
    std::uint64_t allRows = 0;
    // How many reads across the rows in turn passed over less than half
    // their nails; from kTries on the next kRests go without the bounds.
    std::uint8_t acrossMisses = 0;
    // Whether a reader whose count of misses is this takes the bounds on
    // its next visit, counting a resting visit.
    static bool Tries(std::uint8_t& count)
    {
        if (count < kTries)
            return true;
        if (++count == kTries + kRests)
            count = 0;
        return false;
    }
    // Whether the next read across the rows takes the bounds.
    bool TriesAcross() { return Tries(acrossMisses); }
    void TriedAcross(std::int32_t passed, std::int32_t nails)
    {
        acrossMisses = 2 * std::int64_t(passed) >= nails ? 0 : std::uint8_t(acrossMisses + 1);
    }

    // Laid out for rows x columns nails; a new layout drops every row.
    void Fit(std::int32_t rows_, std::int32_t columns_);
    float* Row(std::int32_t a) { return tops.data() + std::ptrdiff_t(a) * rowStride; }
    // Row a's tops under the field's serial: a row of another serial starts
    // over, with no bound.
    float* CurrentRow(std::int32_t a, const qnvHeightField2d& field);
    // Every row's tops under the field's serial, for reading them across
    // the rows without asking each row.
    void CurrentRows(const qnvHeightField2d& field);
    // A cutting row visited nails n0..n1 of block b of row a (0 <= n0 <=
    // n1 < 32; nails past the grid's last count as visited) and left them at
    // or below highest (not NaN, below the block's bound): once every nail
    // of the block was so, the block takes the highest of its parts.
    void AddPart(std::int32_t a, std::int32_t b, std::int32_t n0, std::int32_t n1, float highest)
    {
        static_assert(kBlockNails == 32, "a bit per nail of a block");
        Parts& p = parts[std::size_t(a) * std::size_t(rowStride) + std::size_t(b)];
        p.highest = p.nails == 0 ? highest : std::max(p.highest, highest);
        p.nails |= (~0u >> (31 - (n1 - n0))) << n0;
        if (p.nails != ~0u)
            return;
        float& bound = Row(a)[b];
        bound = std::min(bound, p.highest);
        p.nails = 0;
    }
};
} // namespace Ardeval
