/*
 * Sends a failed check to one process-wide handler or, while that is null, as a line of text to
 * the debug output.
 */
#include <qnArdevalMath/qnvAssert.h>

#include <platform/DebugSink.h>

#include <atomic>
#include <string>

namespace Ardeval
{
namespace math
{
namespace
{
std::atomic<AssertionHandler> g_handler{nullptr};
} // namespace

void ReportAssertion(const char* expression, const char* file, int line)
{
    // A single load serves both test and call, so a concurrent swap cannot null the pointer in
    // between.
    if (AssertionHandler handler = g_handler.load(std::memory_order_acquire))
    {
        handler(expression, file, line);
        return;
    }
    std::string text = "Assertion failed: ";
    text += expression;
    text += ", file ";
    text += file;
    text += ", line ";
    text += std::to_string(line);
    text += "\n";
    platform::DebugOutput(text);
}

AssertionHandler SetAssertionHandler(AssertionHandler handler)
{
    return g_handler.exchange(handler, std::memory_order_acq_rel);
}
} // namespace math
} // namespace Ardeval
