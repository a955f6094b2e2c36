#pragma once
// Precondition checks of the engine's math and geometry types. A failed check
// is reported (expression, file, line) and the operation goes on with its
// fallback result; it never aborts and never throws.

namespace Ardeval
{
namespace math
{
using AssertionHandler = void (*)(const char* expression, const char* file, int line);

// Reports through the installed handler, or to the debugger output when none is set.
void ReportAssertion(const char* expression, const char* file, int line);

// Installs a handler (null restores the debugger output); returns the previous one.
AssertionHandler SetAssertionHandler(AssertionHandler handler);
} // namespace math
} // namespace Ardeval

#define QNV_ASSERT(expr)                                                                                       \
    ((expr) ? static_cast<void>(0) : ::Ardeval::math::ReportAssertion(#expr, __FILE__, __LINE__))
