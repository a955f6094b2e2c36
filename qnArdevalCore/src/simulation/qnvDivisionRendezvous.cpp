/*
 * Makes a fixed number of threads wait for each other at a common point. A thread meets at the
 * rendezvous its innermost live Scope installed in a thread-local pointer, or at the OpenMP
 * barrier when there is none.
 */
#include <qnArdevalCore/simulation/qnvDivisionRendezvous.h>

#include <thread>

namespace Ardeval
{
namespace
{
thread_local qnvDivisionRendezvous* t_current = nullptr;
} // namespace

void qnvDivisionRendezvous::Meet()
{
    if (IsGivenUp())
        return;
    // Must be read before arriving: afterwards the last thread may already have advanced it, and
    // this one would wait for another round.
    const std::uint32_t generation = m_generation.load(std::memory_order_acquire);
    if (m_arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == m_divisions)
    {
        // Reset before the generation advances, since released threads may arrive for the next
        // round at once.
        m_arrived.store(0, std::memory_order_relaxed);
        m_generation.fetch_add(1, std::memory_order_acq_rel);
        return;
    }
    while (m_generation.load(std::memory_order_acquire) == generation && !IsGivenUp())
        std::this_thread::yield();
}

qnvDivisionRendezvous* qnvDivisionRendezvous::Current()
{
    return t_current;
}

qnvDivisionRendezvous::Scope::Scope(qnvDivisionRendezvous& rendezvous) : m_previous(t_current)
{
    t_current = &rendezvous;
}

qnvDivisionRendezvous::Scope::~Scope()
{
    t_current = m_previous;
}

void MeetOtherDivisions()
{
    if (qnvDivisionRendezvous* rendezvous = qnvDivisionRendezvous::Current())
        rendezvous->Meet();
    else
    {
#pragma omp barrier
    }
}
} // namespace Ardeval
