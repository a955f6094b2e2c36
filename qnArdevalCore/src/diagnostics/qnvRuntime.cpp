/*
 * Turns memory figures into a load check that throws when memory runs short, and asks OpenGL about
 * extensions and the swap interval. The check and the headroom figure prefer the debug setting
 * once it has been changed, and otherwise use a limit held in an atomic. Both swap interval
 * functions pass through the extension test first, so without a current context one answers false
 * and the other does nothing.
 */
#include <qnArdevalCore/diagnostics/qnvRuntime.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLFunctions.h>

#include <misc/qnException.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace Ardeval
{
namespace
{
std::atomic<float> g_memoryLoadLimit{0.95f};

// The counts become floats before the subtraction: an available figure above
// its total then gives a negative share instead of a wrapped huge one.
float Share(std::uint64_t total, std::uint64_t available, std::uint64_t base)
{
    // A zero base gives a load of 0 instead of an infinity or a NaN.
    if (base == 0)
        return 0.0f;
    return (static_cast<float>(total) - static_cast<float>(available)) / static_cast<float>(base);
}

const char* const kSwapControl = "WGL_EXT_swap_control";
} // namespace

namespace
{
float LoadOf(const qnvMemoryStatus& status)
{
    const float load = Share(status.ullTotalPageFile, status.ullAvailPageFile, status.ullTotalPageFile);
    // A negative share arises when more is available than the total: 8 in total with 10 available
    // gives -0.25, which is logged and returned as 0.
    if (load > 1.0f || load < 0.0f)
    {
        QNV_DEBUG_LINE(L"Error computing memory load. Load: " << misc::FloatToString(load));
        return load > 1.0f ? 1.0f : 0.0f;
    }
    return load;
}
} // namespace

float ComputeMemoryLoad()
{
    return LoadOf(ReadMemoryStatus());
}

void CheckMemoryLoad(const misc::qnstring& caller)
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    float load = 0.0f;
    if (settings->m_DisableVirtualMemory.value)
    {
        const qnvMemoryStatus status = ReadRecentMemoryStatus();
        // Total and free include swap, but the base is physical memory alone, and the result is
        // not clamped. With 16 GB of memory, 8 GB of swap and 7 GB free the load is (24 - 7) / 16,
        // about 1.06.
        load = Share(status.ullTotalPageFile, status.ullAvailPageFile, status.ullTotalPhys);
    }
    else
    {
        // The render batches check twice a sub-volume on every thread.
        load = LoadOf(ReadRecentMemoryStatus());
    }
    const float limit =
        settings->m_MaxMemoryLoad.IsChanged() ? settings->m_MaxMemoryLoad.value : GetMemoryLoadLimit();
    // A load equal to the limit still passes. The caller's name goes to the log only, as the
    // exception does not carry it.
    if (load > limit)
    {
        QNV_DEBUG_LINE(L"Memory load: " << misc::FloatToString(load) << L" Called from: " << caller);
        throw misc::qnException(0, misc::qnstring(L"Memory critically low."));
    }
}

float GetMemoryHeadroom()
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    float limit = GetMemoryLoadLimit();
    const float configured = settings->m_MaxMemoryLoad.value;
    // A setting outside 0 to 1 is ignored here and the common limit used, while CheckMemoryLoad
    // takes a changed setting as it is.
    if (settings->m_MaxMemoryLoad.IsChanged() && configured >= 0.0f && configured <= 1.0f)
        limit = configured;
    const qnvMemoryStatus status = ReadMemoryStatus();
    // Bytes left above the reserve: 16 GB in total, 4 GB available and a limit of 0.95 give 4 -
    // 0.05 * 16 = 3.2 GB. The result is negative once the reserve itself is in use.
    return static_cast<float>(status.ullAvailPhys) - (1.0f - limit) * static_cast<float>(status.ullTotalPhys);
}

float GetMemoryLoadLimit()
{
    return g_memoryLoadLimit.load(std::memory_order_relaxed);
}

void SetMemoryLoadLimit(float limit)
{
    // The sign is dropped, so -0.9 is stored as 0.9. There is no upper bound: from 1 on, a load
    // clamped by LoadOf can no longer exceed the limit.
    g_memoryLoadLimit.store(std::fabs(limit), std::memory_order_relaxed);
}

void GetMemoryInfo(qnvMemoryInfo& info)
{
    info.MemoryStatus = ReadMemoryStatus();
    info.ProcessCounters = ReadProcessMemoryCounters();
}

bool IsGLExtensionSupported(const char* name)
{
    // Entries are separated by blanks, so a name with a blank could match across two of them, and
    // an empty name would match at once.
    if (name == nullptr || *name == '\0' || std::strchr(name, ' ') != nullptr)
        return false;
    using GetString = const unsigned char* (*)(unsigned int name);
    using GL = ArdevalUtil::qnGLFunctions;
    // Without a context there is nothing to ask, and nothing more to report.
    const auto getString =
        GL::HasCurrentContext() ? reinterpret_cast<GetString>(GL::LoadAddress("glGetString")) : nullptr;
    if (getString == nullptr)
    {
        ArdevalUtil::GlobalErrorHandler.Report("OpenGL function glGetString is not available on this platform", 0);
        return false;
    }
    const char* list = reinterpret_cast<const char*>(getString(GL::GL_EXTENSIONS));
    if (list == nullptr)
        return false;
    const std::size_t length = std::strlen(name);
    // An occurrence counts only at the start of the list or after a blank,
    // never merely because the previous near match ended there.
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + length, name))
    {
        const bool starts = at == list || at[-1] == ' ';
        // Both ends must lie on an entry's border. WGL_EXT_swap_control is thus not found inside
        // WGL_EXT_swap_control_tear, and the search goes on behind that near match.
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

bool IsSwapIntervalOn()
{
    if (!IsGLExtensionSupported(kSwapControl))
        return false;
    using GetSwapInterval = int (*)();
    const auto getInterval =
        reinterpret_cast<GetSwapInterval>(ArdevalUtil::qnGLFunctions::LoadAddress("wglGetSwapIntervalEXT"));
    // The address is tested even though the extension is listed, and a missing function counts as
    // off.
    return getInterval != nullptr && getInterval() != 0;
}

void SetSwapIntervalOn(bool on)
{
    if (!IsGLExtensionSupported(kSwapControl))
        return;
    using SwapInterval = int (*)(int);
    const auto setInterval =
        reinterpret_cast<SwapInterval>(ArdevalUtil::qnGLFunctions::LoadAddress("wglSwapIntervalEXT"));
    if (setInterval != nullptr)
        setInterval(on ? 1 : 0);
}
} // namespace Ardeval
