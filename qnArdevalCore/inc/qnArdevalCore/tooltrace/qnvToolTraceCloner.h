#pragma once
// Copies of traces of any kind, field by field: CloneUnsafe makes a heap copy
// the caller owns (and deletes through the virtual destructor); CloneInto
// makes one in the caller's storage, which the caller destroys in place
// (an 8-byte aligned room too small for the kind throws); CloneAsMember
// copies into the cloner's own trace of that kind and returns it for
// changing, valid until the next CloneAsMember of the same kind or the
// cloner's end. Copies of different kinds live side by side. The current
// clone refers to the last member copy without owning it. A trace of no known
// kind throws misc::qnException naming the dispatcher.
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnAutoPointer.h>

#include <cstddef>

namespace Ardeval
{
class qnvToolTraceCloner
{
public:
    qnvToolTraceCloner() = default;
    // The current clone would refer to the other cloner's member.
    qnvToolTraceCloner(const qnvToolTraceCloner&) = delete;
    qnvToolTraceCloner& operator=(const qnvToolTraceCloner&) = delete;

    static qnvToolTrace* CloneUnsafe(const qnvToolTrace& trace);
    static qnvToolTrace* CloneInto(const qnvToolTrace& trace, void* storage, std::size_t size);
    qnvToolTrace& CloneAsMember(const qnvToolTrace& trace);

    // The last member copy, or null before the first.
    qnvToolTrace* GetCurrentClone() const { return m_currentClone.Get(); }

private:
    misc::qnAutoPointer<qnvToolTrace> m_currentClone;
    qnvGeneralLinearToolTrace m_generalLinear;
    qnvRevolvedLinearToolTrace m_revolvedLinear;
    qnvThreadToolTrace m_thread;
    qnvTwoPointHelixToolTrace m_twoPointHelix;
    qnvSweepHelixToolTrace m_sweepHelix;
    qnvGrindingThreadToolTrace m_grindingThread;
};
} // namespace Ardeval
