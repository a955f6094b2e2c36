#pragma once
// The holder of one comparison target (a float mesh) behind a shared
// recursive mutex. The target is reached only through a thread-bound
// resource pointer, which holds the mutex exclusively while it lives and may
// be used and released only on the thread that took it: take it, read or
// copy the target's auto pointer (or replace it through the slot), let it go.
// The holder itself lives behind a misc::qnAutoPointer; destroying it takes
// the mutex, deletes the target's auto pointer and leaves no lock held.
#include <misc/qnAutoPointer.h>
#include <misc/qnSharedRecursiveMutex.h>
#include <misc/qnSharedResourcePointer.h>

namespace cadcam
{
template <typename T> class qnTMesh;
}

namespace Ardeval
{
class qnvSharedTarget
{
public:
    using Target = cadcam::qnTMesh<float>;
    using TargetPointer = misc::qnAutoPointer<Target>;

    // A new mutex and an empty slot.
    qnvSharedTarget();
    ~qnvSharedTarget();
    qnvSharedTarget(const qnvSharedTarget&) = delete;
    qnvSharedTarget& operator=(const qnvSharedTarget&) = delete;

    // Designates the target's auto pointer as the slot holds it now (null
    // while there is no target). Throws "Accessing QN_NULL pointer" without
    // a mutex.
    misc::qnSharedResourcePointer<TargetPointer> GetTargetResourcePointer();
    // Designates the slot itself, for callers that replace or delete the
    // held auto pointer (a slot value is allocated with new).
    misc::qnSharedResourcePointer<TargetPointer*> GetResourceSlotPointer();

private:
    misc::qnAutoPointer<misc::qnSharedRecursiveMutex> m_mutex;
    TargetPointer* m_target = nullptr;
};
} // namespace Ardeval
