/*
 * Takes a recursive lock for as long as the pointer base lives and remembers the creating thread,
 * so that use from another thread throws while destruction there is only reported.
 */
#include "misc/qnSharedResourcePointer.h"

#include "misc/qnException.h"

#include <platform/DebugSink.h>

namespace misc
{
qnSharedResourcePointerBase::qnSharedResourcePointerBase(qnSharedRecursiveMutex& lock)
    : m_record(new Record{std::this_thread::get_id(), &lock, false})
{
    lock.Lock();
    m_record->held = true;
}

qnSharedResourcePointerBase::~qnSharedResourcePointerBase()
{
    if (!m_record)
        return; // moved from
    // A wrong thread is only logged; the lock is still released, in the name of the recorded
    // thread, since the running one may not be its holder.
    CheckDeleteThread();
    if (m_record->held)
        m_record->lock->UnlockFor(m_record->thread);
}

void qnSharedResourcePointerBase::CheckUseThread() const
{
    // A moved-from pointer has no record and is refused like a foreign thread.
    if (!m_record || m_record->thread != std::this_thread::get_id())
        throw qnException(0, qnstring(L"qnSharedResourcePointer should only be used in a thread where it was created"));
}

bool qnSharedResourcePointerBase::CheckDeleteThread() const
{
    if (m_record && m_record->thread == std::this_thread::get_id())
        return true;
    platform::DebugOutput(std::string("qnSharedResourcePointerBase should only be deleted in a thread where it was created"));
    return false;
}
} // namespace misc
