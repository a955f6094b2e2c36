/*
 * Keeps a set of handlers without deleting them and passes each parameter change on to its
 * members; null is never stored, so the notification loop calls through the pointers without a
 * test.
 */
#include <qnArdevalCore/diagnostics/qnvEngineParamsHandler.h>

namespace Ardeval
{
void qnvEngineParamsHandlerCollection::ParamsChanged()
{
    for (qnvEngineParamsHandler* handler : m_handlers)
        handler->ParamsChanged();
}

void qnvEngineParamsHandlerCollection::Insert(qnvEngineParamsHandler* handler)
{
    if (handler != nullptr)
        m_handlers.insert(handler);
}

void qnvEngineParamsHandlerCollection::Remove(qnvEngineParamsHandler* handler) { m_handlers.erase(handler); }

std::vector<qnvEngineParamsHandler*> qnvEngineParamsHandlerCollection::Members() const
{
    return std::vector<qnvEngineParamsHandler*>(m_handlers.begin(), m_handlers.end());
}
} // namespace Ardeval
