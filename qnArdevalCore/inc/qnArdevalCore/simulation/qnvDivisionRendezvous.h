#pragma once
// Where the divisions of one parallel simulation region meet inside a move
// (the collision-mesh road's two meetings): every division waits until all
// have arrived, or until one of them has given up its move loop by an error,
// which releases the others for the rest of the region instead of leaving
// them waiting for a division that will not come.
//
// The region installs it for each of its threads (Scope); a road running
// outside such a region meets through the OpenMP barrier of its team.
#include <atomic>
#include <cstdint>

namespace Ardeval
{
class qnvDivisionRendezvous
{
public:
    explicit qnvDivisionRendezvous(std::int32_t divisions) : m_divisions(divisions) {}
    qnvDivisionRendezvous(const qnvDivisionRendezvous&) = delete;
    qnvDivisionRendezvous& operator=(const qnvDivisionRendezvous&) = delete;

    // Waits for the other divisions; returns at once once one has given up.
    void Meet();
    // From now on no division waits.
    void GiveUp() { m_givenUp.store(true, std::memory_order_release); }
    bool IsGivenUp() const { return m_givenUp.load(std::memory_order_acquire); }

    // The rendezvous of the calling thread's region, or null.
    static qnvDivisionRendezvous* Current();

    class Scope
    {
    public:
        explicit Scope(qnvDivisionRendezvous& rendezvous);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        qnvDivisionRendezvous* m_previous;
    };

private:
    const std::int32_t m_divisions;
    std::atomic<std::int32_t> m_arrived{0};
    std::atomic<std::uint32_t> m_generation{0};
    std::atomic<bool> m_givenUp{false};
};

// Meets the other divisions of the region: through the installed
// rendezvous, else through the team's OpenMP barrier.
void MeetOtherDivisions();
} // namespace Ardeval
