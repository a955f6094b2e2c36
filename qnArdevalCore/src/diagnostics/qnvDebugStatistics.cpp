#include <qnArdevalCore/diagnostics/qnvDebugStatistics.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

namespace Ardeval
{
namespace
{
const wchar_t* const kCollisionFlushLabels[qnvCollisionFlushStats::CounterCount] = {L"beforeRevolved",
                                                                                    L"beforeMesh"};

const wchar_t* const kCutMethodLabels[qnvCutMethodStats::CounterCount] = {
    L"cut",
    L"bufferedCut",
    L"circularCut",
    L"bufferedCircularCut",
    L"circularSweepCut",
    L"bufferedCircularSweepCut",
    L"simulateBufferedCuts",
};

template <typename Stats>
std::wstring BuildReport(const wchar_t* title, const wchar_t* const* labels, const Stats& stats,
                         bool skipZero)
{
    std::wstring text = title;
    for (std::size_t i = 0; i < Stats::CounterCount; ++i)
    {
        const std::uint32_t count = stats.Get(i);
        if (skipZero && count == 0)
            continue;
        text += L", ";
        text += labels[i];
        text += L": ";
        text += std::to_wstring(count);
    }
    return text;
}

qnvCollisionFlushStats g_collisionFlushes;
} // namespace

std::wstring qnvCollisionFlushStats::GetReport() const
{
    return BuildReport(L"CollisionFlushes", kCollisionFlushLabels, *this, false);
}

qnvCollisionFlushStats& qnvCollisionFlushStats::Global()
{
    return g_collisionFlushes;
}

std::wstring qnvCutMethodStats::GetReport() const
{
    return BuildReport(L"CutMethodStats", kCutMethodLabels, *this, true);
}

void LogCollisionFlushes()
{
    QNV_DEBUG_LINE(qnvCollisionFlushStats::Global().GetReport());
}

void LogCutMethodStats(const qnvCutMethodStats& stats)
{
    QNV_DEBUG_LINE(stats.GetReport());
}

std::uint32_t qnvDrawModeState::Advance(std::int32_t request)
{
    if (m_state > 3u)
        return m_state;
    switch (request)
    {
    case 0:
        m_state = 1u;
        break;
    case 1:
        m_state = m_state == 3u ? 3u : 2u;
        break;
    case 2:
        m_state = 3u;
        break;
    default:
        break;
    }
    return m_state;
}
} // namespace Ardeval
