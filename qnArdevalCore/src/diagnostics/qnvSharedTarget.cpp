#include <qnArdevalCore/diagnostics/qnvSharedTarget.h>

#include <mesh/qnTMesh.h>

namespace Ardeval
{
qnvSharedTarget::qnvSharedTarget() : m_mutex(new misc::qnSharedRecursiveMutex()) {}

qnvSharedTarget::~qnvSharedTarget()
{
    if (m_mutex)
    {
        misc::qnSharedResourcePointer<TargetPointer*> slot = GetResourceSlotPointer();
        delete *slot;
        *slot = nullptr;
    }
    else
    {
        delete m_target;
        m_target = nullptr;
    }
    // The slot pointer is gone (unlocked) before the last release of the
    // mutex destroys it.
    m_mutex.Reset();
}

misc::qnSharedResourcePointer<qnvSharedTarget::TargetPointer> qnvSharedTarget::GetTargetResourcePointer()
{
    // The slot is read under the lock, which the new pointer takes once more
    // before the slot pointer lets its hold go.
    const misc::qnSharedResourcePointer<TargetPointer*> slot = GetResourceSlotPointer();
    return misc::qnSharedResourcePointer<TargetPointer>(*m_mutex, *slot);
}

misc::qnSharedResourcePointer<qnvSharedTarget::TargetPointer*> qnvSharedTarget::GetResourceSlotPointer()
{
    return misc::qnSharedResourcePointer<TargetPointer*>(*m_mutex, &m_target);
}
} // namespace Ardeval
