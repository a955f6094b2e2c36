#pragma once
// The parallel regions of the milling-to-turning conversion: items 0 to
// count - 1, one at a time, dynamically scheduled, on several threads when
// "ParallelTurning" is on (else on the caller's alone), each worker at
// below-normal priority. An exception of an item is kept by the collector
// and raised again on the calling thread after the region (its message
// lists each failed thread's text); the other items still run.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <misc/qnException.h>
#include <misc/qnOmpExceptionCollector.h>
#include <misc/qnThreadParams.h>

#include <exception>

namespace Ardeval
{
template <class Body> void RunConversionRegion(int count, Body&& body)
{
    const bool parallel = qnvEngineDebug::GetInstance()->m_ParallelTurning.value;
    misc::qnOpenMPExceptionCollector collector;
#pragma omp parallel if (parallel)
    {
        try
        {
            qnThreadPriorityGuard priority(true);
#pragma omp for schedule(dynamic, 1)
            for (int k = 0; k < count; ++k)
            {
                try
                {
                    body(k);
                }
                catch (...)
                {
                    collector.CollectCurrent();
                }
            }
        }
        catch (...)
        {
            collector.CollectCurrent();
        }
    }
    collector.RethrowCollected();
}
} // namespace Ardeval
