#pragma once
// The refinement job loop takes its thread count from the parameter store;
// the benchmarks point the store at a folder of their own and write it there.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <misc/qnRegistryParamStorage.h>
#include <misc/qnThreadParams.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace refinebench
{
// threads > 1 runs the job's loop in a parallel region of that many threads.
inline void UseJobThreadCount(int threads)
{
    static std::string folder;
    if (folder.empty())
    {
        char name[] = "/tmp/qnRefinementBenchXXXXXX";
        folder = mkdtemp(name);
        setenv("QN_PARAM_STORE_DIR", folder.c_str(), 1);
    }
    misc::qnWinRegParamStorage store(misc::qnstring(L"Kolvane"), misc::qnstring(L"Tarvoss"),
                                     misc::qnstring(L"OpenmpParams"));
    store.SetULong(misc::qnstring(L"ThreadCount"), std::uint32_t(threads));
    misc::qnOpenMPParams::ResetForTesting();
    misc::qnOpenMPParams::initialize();
    Ardeval::qnvEngineDebug::GetInstance()->m_ParallelRefine.value = threads > 1;
}
} // namespace refinebench
