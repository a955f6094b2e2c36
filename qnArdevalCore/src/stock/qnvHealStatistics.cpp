/*
 * Keeps one process-wide set of heal counters, turns it into a line of log text, and removes a run
 * of elements from a single nail. Resetting, formatting and logging all reach the counters through
 * GetHealStatistics, so they work on the same object.
 */
#include <qnArdevalCore/stock/qnvHealStatistics.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <sstream>
#include <stdexcept>

namespace Ardeval
{
qnvHealStatistics& GetHealStatistics()
{
    // Built on the first call, once even if several threads arrive together.
    static qnvHealStatistics statistics;
    return statistics;
}

void ResetHealStatistics()
{
    // Each counter is cleared by its own store, so counting that runs at the same time can leave a
    // mix of old and new values.
    qnvHealStatistics& s = GetHealStatistics();
    s.healedCount = 0;
    s.healAttempts = 0;
    s.failedCount = 0;
    s.longHealedCount = 0;
    s.longAttempts = 0;
    s.normalAdjustedCount = 0;
    s.normalAdjustAttempts = 0;
}

std::wstring FormatHealStatistics()
{
    const qnvHealStatistics& s = GetHealStatistics();
    if (s.healAttempts == 0 && s.longAttempts == 0 && s.normalAdjustAttempts == 0)
        return L"nothing healed";
    std::wostringstream line;
    line << L"Heal: " << s.healedCount.load() << L"/" << s.healAttempts.load() << L", failed: "
         << s.failedCount.load() << L", long: " << s.longHealedCount.load() << L"/" << s.longAttempts.load()
         << L", normal-adjust: " << s.normalAdjustedCount.load() << L"/" << s.normalAdjustAttempts.load();
    return line.str();
}

void LogHealStatistics()
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    if (settings->m_ShowHealStats.value && settings->m_ShowDebugMessages.value)
        QNV_LOG_LINE(FormatHealStatistics());
}

void EraseNailElements(qnvNailElementRange& range)
{
    if (range.surface == nullptr || range.cell == nullptr || *range.cell == nullptr)
        throw std::invalid_argument("EraseNailElements: no nail");
    qnvListSurface::Cell& cell = *range.cell;
    // Positions are indices, so they carry over to the copy unchanged.
    if (range.surface->IsSentinel(cell))
        cell = new qnvSurfaceElementList(*cell);
    // Bound after the copy above, so the erase changes this cell's list and not the one other
    // cells share.
    qnvSurfaceElementList& nail = *cell;
    if (range.first > range.last)
        return;
    if (range.last >= nail.size())
        throw std::out_of_range("EraseNailElements: range beyond the nail's end");
    if (range.first == 0 && range.last + 1 == nail.size())
    {
        nail.clear();
        return;
    }
    // The range includes last, while erase stops before its end: first 2 and last 4 remove three
    // elements, up to begin + 5.
    nail.erase(nail.begin() + static_cast<std::ptrdiff_t>(range.first),
               nail.begin() + static_cast<std::ptrdiff_t>(range.last + 1));
}
} // namespace Ardeval
