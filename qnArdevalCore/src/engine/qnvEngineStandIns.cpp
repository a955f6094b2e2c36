#include <qnArdevalCore/engine/qnvEngineStandIns.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnException.h>

#include <string>

namespace Ardeval
{
void ThrowNotBuilt(const char* operation)
{
    throw misc::qnException(0, misc::qnstring(std::string("Not available in this engine: ") + operation));
}

void HealStock(qnvExtFieldWorkpiece&, std::int32_t, qnIProgressHandlerBase*)
{
    QNV_DEBUG_LINE(L"qnvEngine::RepairStock - stock healing is not available, the stock is left as it is");
}
} // namespace Ardeval
