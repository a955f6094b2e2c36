/*
 * Saves the engine-wide flag and the calling thread's OpenMP limit before changing them, then
 * restores them on destruction, so nested scopes must end in reverse order.
 */
#pragma once
// Sets "ParallelTurning" and the OpenMP thread count for one bench run and
// puts both back.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <omp.h>

#include <algorithm>

class ParallelTurningScope
{
public:
    ParallelTurningScope(bool parallel, int threads)
        : m_old(omp_get_max_threads()),
          m_parallel(Ardeval::qnvEngineDebug::GetInstance()->m_ParallelTurning.value)
    {
        Ardeval::qnvEngineDebug::GetInstance()->m_ParallelTurning.value = parallel;
        // OpenMP requires a positive count, so 0 or -3 becomes 1.
        omp_set_num_threads(std::max(1, threads));
    }
    ~ParallelTurningScope()
    {
        omp_set_num_threads(m_old);
        Ardeval::qnvEngineDebug::GetInstance()->m_ParallelTurning.value = m_parallel;
    }
    // A copy's destructor would restore the old settings a second time.
    ParallelTurningScope(const ParallelTurningScope&) = delete;
    ParallelTurningScope& operator=(const ParallelTurningScope&) = delete;

private:
    int m_old;
    bool m_parallel;
};
