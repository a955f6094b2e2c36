// The stock's call back for exact normals: each OpenMP thread asks its own
// sweep-distance query, so the stock's loops call without a lock.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/comparison/SweepDistanceQuery.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnNullPointer.h>
#include <misc/qnThreadParams.h>

#include <omp.h>

#include <algorithm>

namespace Ardeval
{
void qnvEngine::ResetSweepDistanceQueries()
{
    // Sized before any stock loop calls: no thread reads while another grows
    // it. The surface extraction may run more threads than the OpenMP
    // default when its setting asks for them.
    const std::int32_t slots =
        std::max({1, misc::qnOpenMPParams::GetPerThreadSlotCount(),
                  qnvEngineDebug::GetInstance()->m_TriangulateOpenMPThreads.value});
    std::vector<misc::qnAutoPointer<SweepDistAdapter::SweepDistanceQuery>> fresh(static_cast<std::size_t>(slots));
    m_sweepDistanceQueries.swap(fresh);
}

void qnvEngine::PreparePerThreadData(std::int32_t threads)
{
    // Inside a region other threads may read the slots: they stay as they are.
    if (omp_in_parallel() != 0)
        return;
#pragma omp critical(qnvEnginePerThreadData)
    {
        if (m_sweepDistanceQueries.size() < static_cast<std::size_t>(std::max(threads, 1)))
            m_sweepDistanceQueries.resize(static_cast<std::size_t>(threads));
        for (misc::qnAutoPointer<SweepDistAdapter::SweepDistanceQuery>& slot : m_sweepDistanceQueries)
            if (slot.IsNull())
                slot = misc::qnAutoPointer<SweepDistAdapter::SweepDistanceQuery>(
                    new SweepDistAdapter::SweepDistanceQuery());
    }
}

const SweepDistAdapter::SweepDistanceQuery* qnvEngine::GetSweepDistanceQuery(std::size_t thread) const
{
    return thread < m_sweepDistanceQueries.size() ? m_sweepDistanceQueries[thread].Get() : nullptr;
}

std::int32_t qnvEngine::GetEnhancedNormal(qnvMoveListView& moves, std::int32_t moveIndex, const float (&position)[3],
                                          float (&normal)[3])
{
    try
    {
        const int thread = omp_get_thread_num();
        if (thread < 0 || static_cast<std::size_t>(thread) >= m_sweepDistanceQueries.size())
            misc::ThrowNullPointerAccess();
        misc::qnAutoPointer<SweepDistAdapter::SweepDistanceQuery>& slot =
            m_sweepDistanceQueries[static_cast<std::size_t>(thread)];
        if (slot.IsNull())
            slot = misc::qnAutoPointer<SweepDistAdapter::SweepDistanceQuery>(new SweepDistAdapter::SweepDistanceQuery());
        return slot->EnhanceNormal(moves, moveIndex, position, normal);
    }
    catch (...)
    {
        // Whatever the debug setting says: a failed enhancement is a fault.
        QNV_LOG_LINE(L"Caught exception during normal enhancement!");
        return -42;
    }
}
} // namespace Ardeval
