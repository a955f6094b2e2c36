/*
 * Reports an unavailable engine operation by throwing an exception that names it.
 */
#include <qnArdevalCore/engine/qnvEngineStandIns.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnException.h>

#include <string>

namespace Ardeval
{
// The operation text must be non-null, as it is appended to a std::string.
void ThrowNotBuilt(const char* operation)
{
    throw misc::qnException(0, misc::qnstring(std::string("Not available in this engine: ") + operation));
}
} // namespace Ardeval
