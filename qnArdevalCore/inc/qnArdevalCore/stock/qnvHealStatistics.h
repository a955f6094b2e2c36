#pragma once
// The process-wide counters of the stock healing, and the erasing of a run of
// elements from one nail. Healing passes run on several threads and all count
// into the same counters, so they are atomics; only the report reads them.
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Ardeval
{
struct qnvHealStatistics
{
    std::atomic<std::uint32_t> healedCount{0};
    std::atomic<std::uint32_t> healAttempts{0};
    std::atomic<std::uint32_t> failedCount{0};
    std::atomic<std::uint32_t> longHealedCount{0};
    std::atomic<std::uint32_t> longAttempts{0};
    std::atomic<std::uint32_t> normalAdjustedCount{0};
    std::atomic<std::uint32_t> normalAdjustAttempts{0};
};

qnvHealStatistics& GetHealStatistics();
void ResetHealStatistics();
// "Heal: a/b, failed: c, long: d/e, normal-adjust: f/g", or "nothing healed".
std::wstring FormatHealStatistics();
// Logs the line when ShowHealStats and ShowDebugMessages are on.
void LogHealStatistics();

// A run of elements [first, last] (inclusive) of the nail in `cell`, a cell
// of `surface`.
struct qnvNailElementRange
{
    std::size_t first = 0;
    std::size_t last = 0;
    qnvListSurface* surface = nullptr;
    qnvListSurface::Cell* cell = nullptr;
};

// Removes the range's elements. A cell at a shared sentinel nail first gets a
// private copy (the sentinel stays as it is); the positions then refer to the
// copy. A range reaching past the nail's end throws std::out_of_range.
void EraseNailElements(qnvNailElementRange& range);
} // namespace Ardeval
