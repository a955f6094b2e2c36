/*
 * Selects the GL function table of the current context for as long as wrapper objects for it
 * exist. The first wrapper finds or makes the context's table and publishes it, further ones for
 * the same context only raise a count, and the one that brings the count to 0 withdraws the table.
 * Entries stay in the registry after that. The registry's mutex covers each change of selection
 * and count.
 */
#include <qnArdevalUtil/qnGLContextWrapper.h>

#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnvLogStream.h>

#include <misc/qnException.h>

#include "qnGLRegistry.h"

namespace ArdevalUtil
{
namespace
{
// A destructor may not throw: under the throwing policy the text goes to
// the debugger output instead.
void ReportFromWrapperDestructor(const char* text) noexcept
{
    try
    {
        GlobalErrorHandler.Report(text, 0);
    }
    catch (const misc::qnException& error)
    {
        LogStreamHandle stream = nullptr;
        WriteLogLine(stream, error.GetMessage().c_str());
    }
    catch (...)
    {
    }
}
} // namespace

qnGLContextWrapper::qnGLContextWrapper() : m_identity(qnGLContextIdentity::Current())
{
    if (!m_identity.IsValid())
    {
        GlobalErrorHandler.Report("Cannot create an instance of qnGLContextWrapper without a valid OpenGL context", 0);
        // When the report returns, the object exists but selects nothing.
        return;
    }
    detail::Registry& registry = detail::TheRegistry();
    // The key leaves out the thread, so a wrapper made on another thread for the same handles
    // joins the selection.
    const detail::RegistryKey key{m_identity.renderingContext, m_identity.deviceContext};
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (qnGLFunctions::s_selectedTable.load(std::memory_order_relaxed) != nullptr)
    {
        const auto found = registry.entries.find(key);
        if (found == registry.entries.end() || found != registry.selected)
        {
            GlobalErrorHandler.Report("Only one instance of qnGLContextWrapper is allowed to exist at any given moment",
                                      0);
            return;
        }
        registry.count.fetch_add(1, std::memory_order_release);
        // Set only where the count was raised, so that the destructor lowers it once for each
        // raise.
        m_selecting = true;
        return;
    }
    // A context wrapped before keeps its table, pointers and all.
    const auto entry = registry.entries.try_emplace(key, m_identity).first;
    registry.selected = entry;
    registry.count.fetch_add(1, std::memory_order_release);
    // Published after the entry is complete; a thread that loads the pointer with acquire sees a
    // constructed table.
    qnGLFunctions::s_selectedTable.store(&entry->second.table, std::memory_order_release);
    m_selecting = true;
}

qnGLContextWrapper::~qnGLContextWrapper()
{
    if (!m_identity.IsValid())
    {
        ReportFromWrapperDestructor("Cannot delete an instance of qnGLContextWrapper without a valid OpenGL context");
        return;
    }
    // A refused wrapper never raised the count and must not lower it.
    if (!m_selecting)
        return;
    detail::Registry& registry = detail::TheRegistry();
    const detail::RegistryKey key{m_identity.renderingContext, m_identity.deviceContext};
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.entries.find(key);
    if (found == registry.entries.end() || found != registry.selected)
        return;
    // fetch_sub returns the value before the subtraction, so 1 means that this was the last
    // wrapper; at 2 another one still needs the table.
    if (registry.count.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        registry.selected = registry.entries.end();
        qnGLFunctions::s_selectedTable.store(nullptr, std::memory_order_release);
    }
}

std::int32_t qnGLContextWrapper::GetSelectionCount()
{
    return detail::TheRegistry().count.load(std::memory_order_acquire);
}

const qnGLFunctionTable* qnGLContextWrapper::GetSelectedTable()
{
    return qnGLFunctions::s_selectedTable.load(std::memory_order_acquire);
}
} // namespace ArdevalUtil
