#pragma once
// Block maxima of a division's field rows along X: per block of 32 nails of
// a field row (field columns 32 b ..), a height no nail of the block is
// above, valid while the row's serial is the height field's
// (qnvHeightField2d::TakeHeightBounds).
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
    // Per row the height serial its tops hold under; 0: none.
    std::vector<std::uint64_t> serials;
    // Per row how many visits in turn passed over no block; from kTries on
    // the row's next kRests visits go without the bounds.
    static constexpr std::uint8_t kTries = 4, kRests = 12;
    std::vector<std::uint8_t> misses;

    // Laid out for rows x columns nails; a new layout drops every row.
    void Fit(std::int32_t rows_, std::int32_t columns_);
    float* Row(std::int32_t a) { return tops.data() + std::ptrdiff_t(a) * rowStride; }
    // Row a's tops under the field's serial: a row of another serial starts
    // over, with no bound.
    float* CurrentRow(std::int32_t a, const qnvHeightField2d& field);
};
} // namespace Ardeval
