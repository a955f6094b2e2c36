/*
 * Sends debug text to an installed capture callback or, when none is set and QN_DEBUG_OUTPUT is
 * exactly "1", to stderr. One mutex guards both the callback slot and the output.
 */
#include "platform/DebugSink.h"

#include "platform/CodePage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform
{
namespace
{
std::mutex& SinkMutex()
{
    static std::mutex m;
    return m;
}

DebugCapture& Capture()
{
    static DebugCapture c;
    return c;
}

bool StderrEnabled()
{
    // Read once, on the first output that finds no callback; later changes to the variable have no
    // effect.
    static const bool enabled = [] {
        const char* v = std::getenv("QN_DEBUG_OUTPUT");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}
} // namespace

void DebugOutput(const std::string& text)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (Capture())
    {
        // Runs with the non-recursive mutex held, so the callback must not call DebugOutput or
        // SetDebugCapture.
        Capture()(text);
        return;
    }
    if (StderrEnabled())
    {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

void DebugOutput(const std::wstring& text) { DebugOutput(WideToUtf8(text)); }

DebugCapture SetDebugCapture(DebugCapture capture)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    DebugCapture previous = std::move(Capture());
    Capture() = std::move(capture);
    return previous;
}
} // namespace platform
