#pragma once
// Runs code in a child process whose address space may grow only by a given
// amount beyond the parent's, so that a test can tell memory sized by the data
// that arrived from memory sized by a claim in the input. Not available under
// AddressSanitizer or ThreadSanitizer, whose shadow memory needs far more room.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <new>

namespace misctest
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimitWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kAddressSpaceLimitWorks = false;
#else
constexpr bool kAddressSpaceLimitWorks = true;
#endif
#else
constexpr bool kAddressSpaceLimitWorks = true;
#endif

enum LimitedRun
{
    kBodyTrue = 0,
    kBodyFalse = 1,
    kBodyOutOfMemory = 2,
    kBodyThrew = 3,
    kNoChild = 4,
    kChildDied = 5
};

// What `body` did in the child: returned true or false, ran out of memory,
// threw something else, or the child could not be made or died.
inline LimitedRun RunWithAddressSpaceGrowth(std::size_t growth, const std::function<bool()>& body)
{
    std::size_t pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    if (pages == 0)
        return kNoChild;
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + growth;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return kNoChild;
    if (child == 0)
    {
        const rlimit bound{limit, limit};
        int code = kBodyThrew;
        if (::setrlimit(RLIMIT_AS, &bound) == 0)
        {
            try
            {
                code = body() ? kBodyTrue : kBodyFalse;
            }
            catch (const std::bad_alloc&)
            {
                code = kBodyOutOfMemory;
            }
            catch (...)
            {
                code = kBodyThrew;
            }
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return kChildDied;
    return static_cast<LimitedRun>(WEXITSTATUS(status));
}
} // namespace misctest
