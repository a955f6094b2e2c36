#pragma once
// The configured OpenMP thread count ("ThreadCount" of the parameter store's
// "OpenmpParams" section) set for a scope and put back at its end, or set
// for good by Set. Without QN_PARAM_STORE_DIR the store moves to a fresh
// folder first, so that no user's store is written.
#include <misc/qnRegistryParamStorage.h>
#include <misc/qnThreadParams.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace comparertest
{
class ThreadCountScope
{
public:
    explicit ThreadCountScope(std::int32_t threads)
    {
        UseTemporaryStoreIfUnset();
        misc::qnOpenMPParams::initialize();
        m_previous = misc::qnOpenMPParams::GetThreadCount();
        Set(threads);
    }
    ~ThreadCountScope() { Set(m_previous); }
    ThreadCountScope(const ThreadCountScope&) = delete;
    ThreadCountScope& operator=(const ThreadCountScope&) = delete;

    static void Set(std::int32_t threads)
    {
        UseTemporaryStoreIfUnset();
        misc::qnWinRegParamStorage store(misc::qnstring(L"Kolvane"), misc::qnstring(L"Tarvoss"),
                                         misc::qnstring(L"OpenmpParams"));
        store.SetULong(misc::qnstring(L"ThreadCount"), static_cast<std::uint32_t>(threads));
        misc::qnOpenMPParams::ResetForTesting();
        misc::qnOpenMPParams::initialize();
    }

private:
    static void UseTemporaryStoreIfUnset()
    {
        if (std::getenv("QN_PARAM_STORE_DIR") != nullptr)
            return;
        const char* tmp = std::getenv("TMPDIR");
        std::string folder =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qnThreadCountXXXXXX";
        if (mkdtemp(&folder[0]) != nullptr)
            setenv("QN_PARAM_STORE_DIR", folder.c_str(), 1);
    }

    std::int32_t m_previous = 1;
};
} // namespace comparertest
