/*
 * Hands the engine lists for cutting results and later writes them, sorted, to the debug log.
 * Register passes the addresses of this object's own lists, or null pointers when disabled.
 * LogAndClear sorts what has gathered, logs it and empties the lists for the next round.
 */
#include <qnArdevalCore/diagnostics/qnvCuttingResultDebugging.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <misc/qnException.h>

#include <algorithm>
#include <tuple>

namespace Ardeval
{
namespace
{
// Every behaviour flag byte set.
constexpr std::int32_t kAllBehaviours = 0x01010101;

struct ListLabels
{
    const wchar_t* header;
    const wchar_t* indices;
    const wchar_t* interval;
};

// With the Z labels a line reads: move = 7 ( 1), (x, y) = (3, 4), (z1, z2) = (0.5, 1.5), D=2. Each
// label closes one parenthesis and opens the next.
void LogList(const qnvCuttingResultDebugging::ResultList& list, const ListLabels& labels)
{
    QNV_DEBUG_LINE(labels.header);
    for (const qnvCuttingResult& r : list)
        QNV_DEBUG_LINE(L"move = " << r.moveNumber << L" ( " << r.marker << labels.indices << r.nailA << L", "
                                  << r.nailB << labels.interval << r.start << L", " << r.end << L"), D="
                                  << r.code);
}
} // namespace

void qnvCuttingResultDebugging::Register(qnvEngine& engine, std::int32_t dataModel, bool enabled)
{
    ResultList* z = nullptr;
    ResultList* y = nullptr;
    ResultList* x = nullptr;
    if (enabled)
    {
        // Checked only when enabled. Models 1 and 2 use the z list alone, model 3 uses all three.
        if (dataModel < 1 || dataModel > 3)
            throw misc::qnException(
                0, misc::qnstring(L"Unknown stock-model in qnvCuttingResultDebugging::Register!"));
        z = &m_z;
        if (dataModel == 3)
        {
            y = &m_y;
            x = &m_x;
        }
    }
    engine.SetCuttingResultCallback_And_GetTransformationInfo(m_scalings, kAllBehaviours, z, y, x);
}

// Marker and code are not compared, so records equal in these five fields come out in no fixed
// order.
bool qnvCuttingResultDebugging::IsBefore(const qnvCuttingResult& a, const qnvCuttingResult& b)
{
    return std::tie(a.moveNumber, a.nailA, a.nailB, a.start, a.end) <
           std::tie(b.moveNumber, b.nailA, b.nailB, b.start, b.end);
}

void qnvCuttingResultDebugging::LogAndClear()
{
    // With the setting off the lists keep their contents.
    if (!qnvEngineDebug::GetInstance()->m_DebugCuttingResults.value)
        return;
    if (m_x.empty() && m_y.empty() && m_z.empty())
        return;
    for (ResultList* list : {&m_z, &m_y, &m_x})
        std::sort(list->begin(), list->end(), &IsBefore);
    LogList(m_z, {L"CuttingResultZ:", L"), (x, y) = (", L"), (z1, z2) = ("});
    LogList(m_y, {L"CuttingResultY:", L"), (z, x) = (", L"), (y1, y2) = ("});
    LogList(m_x, {L"CuttingResultX:", L"), (y, z) = (", L"), (x1, x2) = ("});
    m_z.clear();
    m_y.clear();
    m_x.clear();
}
} // namespace Ardeval
