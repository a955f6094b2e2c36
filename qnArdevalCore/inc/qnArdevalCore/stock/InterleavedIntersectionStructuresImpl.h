/*
 * Gives each division of an interleaved field its own intersection structure, and keeps one single
 * structure for runs without interleaving. A FieldInterleaving chooses between them: a count of 1
 * leads to the single structure, another count to the entry with its division number. m_handedOut
 * runs parallel to the divisions and records whether an entry was handed out, was finished, or
 * still owes a clear; Division, the finishing methods and ClearAll pass work to each other through
 * it. Threads may fetch different divisions at once, but the methods that walk or replace all
 * divisions need those threads to be idle.
 */
#pragma once
// Member definitions of InterleavedIntersectionStructures; included only by
// the source that instantiates the container for a structure kind.
#include <qnArdevalCore/stock/InterleavedIntersectionStructures.h>
#include <qnArdevalCore/tooltrace/qnvMeshCreation.h>

#include <misc/qnException.h>

#include <omp.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <vector>

namespace Ardeval
{
namespace detail
{
// The tool meshes kept beside a structure are keyed by its address; they go
// with it, or a later structure built at that address would find them.
template <typename S> void DiscardStructure(std::unique_ptr<S>& structure)
{
    if (structure)
        ReleaseMillingMap(structure.get());
    structure.reset();
}
// Null entries, as left by divisions not yet built, are accepted. The vector ends up empty because
// its size serves as the division count elsewhere.
template <typename S> void DiscardStructures(std::vector<std::unique_ptr<S>>& structures)
{
    for (std::unique_ptr<S>& structure : structures)
        DiscardStructure(structure);
    structures.clear();
}
} // namespace detail

template <typename S, typename O>
InterleavedIntersectionStructures<S, O>::InterleavedIntersectionStructures(O* owner) : m_owner(owner)
{
}

template <typename S, typename O>
InterleavedIntersectionStructures<S, O>::~InterleavedIntersectionStructures()
{
    detail::DiscardStructure(m_single);
    detail::DiscardStructures(m_divisions);
}

// Count 4 with number 2 returns m_divisions[2], and only if exactly four divisions exist. Count 1
// never looks at the divisions.
template <typename S, typename O>
S& InterleavedIntersectionStructures<S, O>::Get(const FieldInterleaving& interleaving) const
{
    if (interleaving.divisionCount == 1)
    {
        if (!m_single)
            throw misc::qnException(0, L"Single-core intersection-structures are null. Could not get "
                                       L"intersection-structures!");
        return *m_single;
    }
    // A negative count turns into a huge size_t here and so fails the comparison as well.
    if (static_cast<std::size_t>(interleaving.divisionCount) != m_divisions.size())
        throw misc::qnException(
            0, L"Interleaving does not match interleaved-intersection-structure. Could not get "
               L"interleaved structure!");
    S* division = Division(static_cast<std::size_t>(interleaving.divisionNumber));
    if (division == nullptr)
        throw misc::qnException(0, L"Intersection-structure is null. Could not get interleaved structure!");
    return *division;
}

// Numbers the divisions first and the single structure after them: with four divisions, 0 to 3 are
// divisions and 4 is the single one; with none, 0 is the single one. A division that stays null
// ends in the exception.
template <typename S, typename O>
S& InterleavedIntersectionStructures<S, O>::GetByIndex(std::uint64_t index) const
{
    if (index < m_divisions.size())
        if (S* division = Division(static_cast<std::size_t>(index)))
            return *division;
    if (index == m_divisions.size() && m_single)
        return *m_single;
    throw misc::qnException(0, L"The structure with this index does not exist.");
}

// The path by which Get and GetByIndex reach a division; it may build the entry and pay an owed
// clear, although it is const. k must be below m_divisions.size(). Different threads may call it
// with different k, since each touches only its own entries, but two threads must not share one k.
template <typename S, typename O> S* InterleavedIntersectionStructures<S, O>::Division(std::size_t k) const
{
    const std::unique_ptr<S>& division = m_divisions[k];
    if (!division && m_byFirstUse)
        m_buildDivision(*this, k);
    // Written once per use, so the threads' reads of their own entries stay cheap.
    if (division && m_handedOut[k] != kHandedOut)
    {
        // The clear runs before the state changes, so if it throws, the clear is still owed at the
        // next use.
        if (m_handedOut[k] == kClearOwed)
            qnvIntersectionStructureOps<S>::Clear(*division);
        m_handedOut[k] = kHandedOut;
    }
    return division.get();
}

// Fills one entry that Resize left null. The count passed on is the current vector size, so the
// new structure agrees with its neighbours.
template <typename S, typename O>
void InterleavedIntersectionStructures<S, O>::BuildDivision(const InterleavedIntersectionStructures& self,
                                                            std::size_t k)
{
    std::unique_ptr<S>& division = self.m_divisions[k];
    division = std::make_unique<S>(
        *self.m_owner,
        FieldInterleaving(static_cast<std::int32_t>(self.m_divisions.size()), static_cast<std::int32_t>(k)));
    // SetActiveCount skips entries that are null, so its remembered setting is applied here. With
    // count 4 and flag true the groups are enabled; with count 1 they are disabled.
    if (self.m_activeSet)
        qnvIntersectionStructureOptionalOps<S>::SetGroupsEnabled(*division,
                                                                 self.m_activeCount > 1 && self.m_activeFlag);
}

// Reads the entries directly instead of through Division, so counting builds nothing: four
// divisions of which two were used give 2.
template <typename S, typename O>
std::size_t InterleavedIntersectionStructures<S, O>::GetBuiltDivisionCount() const
{
    std::size_t built = 0;
    for (const std::unique_ptr<S>& division : m_divisions)
        built += division ? 1 : 0;
    return built;
}

// The lookup that neither throws, builds nor changes a state. A number out of range, including a
// negative one that wraps to a huge value, gives null, and callers then do nothing.
template <typename S, typename O>
S* InterleavedIntersectionStructures<S, O>::Find(const FieldInterleaving& interleaving) const
{
    if (interleaving.divisionCount == 1)
        return m_single.get();
    const std::size_t number = static_cast<std::size_t>(interleaving.divisionNumber);
    return number < m_divisions.size() ? m_divisions[number].get() : nullptr;
}

template <typename S, typename O>
void InterleavedIntersectionStructures<S, O>::Finish(const FieldInterleaving& interleaving)
{
    if (S* structure = Find(interleaving))
    {
        if (interleaving.divisionCount != 1)
        {
            // Find returned a structure, so the number is a valid index here too.
            std::uint8_t& state = m_handedOut[static_cast<std::size_t>(interleaving.divisionNumber)];
            // Such a division is cleared before it is handed out again, so finishing it now is
            // skipped and the owed state must survive.
            if (state == kClearOwed)
                return;
            state = kFinished;
        }
        qnvIntersectionStructureOps<S>::Finish(*structure);
    }
}

template <typename S, typename O> bool InterleavedIntersectionStructures<S, O>::FinishAll()
{
    // Both results are taken before they are combined; calling the two within one || would skip
    // the single structure once a division reported a change.
    const bool divisions = FinishDivisions();
    const bool single = FinishSingle();
    return divisions || single;
}

// Finishes in index order on the calling thread. An exception ends the walk at once, unlike in
// FinishEvery, which reaches the remaining divisions first.
template <typename S, typename O> bool InterleavedIntersectionStructures<S, O>::FinishDivisions()
{
    bool changed = false;
    for (std::size_t k = 0; k < m_divisions.size(); ++k)
    {
        if (m_handedOut[k] == kClearOwed)
            continue;
        m_handedOut[k] = kFinished;
        if (m_divisions[k] && qnvIntersectionStructureOps<S>::Finish(*m_divisions[k]))
            changed = true;
    }
    return changed;
}

// Stores an exception in the caller's slot instead of letting it out, because an exception must
// not leave the OpenMP loop in which FinishEvery may call this.
template <typename S, typename O>
bool InterleavedIntersectionStructures<S, O>::FinishKept(std::size_t k, std::exception_ptr& error)
{
    if (m_handedOut[k] == kClearOwed)
        return false;
    m_handedOut[k] = kFinished;
    try
    {
        return m_divisions[k] && qnvIntersectionStructureOps<S>::Finish(*m_divisions[k]);
    }
    catch (...)
    {
        error = std::current_exception();
        return false;
    }
}

// Finishes all divisions, in turn or one per thread, and only then rethrows the error of the
// lowest division number. A non-null workNs receives the summed time of the single finishes, not
// the elapsed time: four finishes of 30 us each give 120 us even when they ran side by side.
template <typename S, typename O>
bool InterleavedIntersectionStructures<S, O>::FinishEvery(bool inTurn, std::int64_t* workNs)
{
    const int n = static_cast<int>(m_divisions.size());
    // One char per division lets threads write neighbouring results without a race; vector<bool>
    // would pack them into shared bytes.
    std::vector<char> changed(static_cast<std::size_t>(n), 0);
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(n));
    std::vector<std::int64_t> work(static_cast<std::size_t>(workNs != nullptr ? n : 0), 0);
    const auto finish = [&](int k)
    {
        const std::size_t own = static_cast<std::size_t>(k);
        if (workNs == nullptr)
        {
            changed[own] = FinishKept(own, errors[own]) ? 1 : 0;
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        changed[own] = FinishKept(own, errors[own]) ? 1 : 0;
        work[own] =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
                .count();
    };
    if (inTurn)
    {
        // The divisions' last lines sit in their threads' caches: ask for
        // all of them before waiting on the first.
        if constexpr (detail::HasPrefetchFinishes<S>::value)
        {
            // Bounds only the prefetch. Divisions from number 64 on are finished all the same,
            // just without being asked for in advance.
            constexpr int kMost = 64;
            const S* handedOut[kMost] = {};
            std::size_t count = 0;
            for (int k = 0; k < n && k < kMost; ++k)
            {
                const std::size_t own = static_cast<std::size_t>(k);
                if (m_divisions[own] && m_handedOut[own] == kHandedOut)
                    handedOut[count++] = m_divisions[own].get();
            }
            S::PrefetchFinishes(handedOut, count);
        }
        for (int k = 0; k < n; ++k)
            finish(k);
    }
    else
    {
#pragma omp parallel for num_threads(n) schedule(static, 1)
        for (int k = 0; k < n; ++k)
            finish(k);
    }
    // Written before any rethrow, so the caller has the measured time even when a finish failed.
    if (workNs != nullptr)
    {
        *workNs = 0;
        for (const std::int64_t w : work)
            *workNs += w;
    }
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
    for (char c : changed)
        if (c != 0)
            return true;
    return false;
}

namespace detail
{
// The divisions' finishing of the last flush of a kind that had any, in ns; -1: none yet.
template <typename S> std::atomic<std::int64_t>& LastFinishNsOfKind()
{
    // One value per structure kind, shared by all containers of that kind in the process, hence
    // atomic.
    static std::atomic<std::int64_t> last{-1};
    return last;
}
} // namespace detail

// Picks serial or parallel finishing from the time the previous flush took. With a limit of 50000
// ns, a last value of 20000 runs in turn and 80000 runs in parallel; -1, nothing measured yet,
// also runs in parallel and thereby yields the first measurement.
template <typename S, typename O>
bool InterleavedIntersectionStructures<S, O>::FinishDivisionsInParallel(std::int64_t inTurnBelowNs)
{
    const std::size_t n = m_divisions.size();
    if (n < 2 || omp_in_parallel())
        return FinishDivisions();
    std::size_t handedOut = 0;
    for (std::size_t k = 0; k < n; ++k)
        handedOut += m_divisions[k] && m_handedOut[k] == kHandedOut ? 1 : 0;
    // Nothing was cut since the last flush, or by one division only.
    if (handedOut < 2)
        return FinishEvery(true, nullptr);
    std::atomic<std::int64_t>& kindLast = detail::LastFinishNsOfKind<S>();
    // This container's own measurement wins; the value of the kind only helps before the first
    // one. It is merely a hint, so relaxed ordering is enough.
    const std::int64_t last = m_lastFinishNs >= 0 ? m_lastFinishNs : kindLast.load(std::memory_order_relaxed);
    const bool inTurn = last >= 0 && last < inTurnBelowNs;
    std::int64_t work = 0;
    bool changed = false;
    std::exception_ptr failure;
    try
    {
        changed = FinishEvery(inTurn, &work);
    }
    catch (...)
    {
        // Held back so that the measured time is stored before the error goes on to the caller.
        failure = std::current_exception();
    }
    m_lastFinishNs = work;
    kindLast.store(work, std::memory_order_relaxed);
    if (failure)
        std::rethrow_exception(failure);
    return changed;
}

template <typename S, typename O> bool InterleavedIntersectionStructures<S, O>::FinishSingle()
{
    return m_single && qnvIntersectionStructureOps<S>::Finish(*m_single);
}

template <typename S, typename O>
void InterleavedIntersectionStructures<S, O>::Clear(const FieldInterleaving& interleaving)
{
    if (S* structure = Find(interleaving))
        qnvIntersectionStructureOps<S>::Clear(*structure);
}

// Clears what exists and builds nothing. A division may have its clear postponed to Division,
// which then does it on the thread that uses the entry next.
template <typename S, typename O> void InterleavedIntersectionStructures<S, O>::ClearAll()
{
    if (m_single)
        qnvIntersectionStructureOps<S>::Clear(*m_single);
    for (std::size_t k = 0; k < m_divisions.size(); ++k)
    {
        if (!m_divisions[k])
            continue;
        // Nothing was cut since the division finished: its clear frees only.
        if constexpr (detail::HasClearsAtNextUse<S>::value)
            if (m_handedOut[k] != kHandedOut && m_divisions[k]->ClearsAtNextUse())
            {
                // Taken only when the division was not handed out since its last finish and the
                // structure itself agrees; a division still marked as handed out is cleared right
                // away.
                m_handedOut[k] = kClearOwed;
                continue;
            }
        qnvIntersectionStructureOps<S>::Clear(*m_divisions[k]);
    }
}

template <typename S, typename O>
void InterleavedIntersectionStructures<S, O>::ResetOne(const FieldInterleaving& interleaving)
{
    if (S* structure = Find(interleaving))
        qnvIntersectionStructureOptionalOps<S>::Reset(*structure);
}

// Walks the entries directly, so divisions still waiting for their first use are skipped rather
// than built.
template <typename S, typename O> void InterleavedIntersectionStructures<S, O>::ResetAll()
{
    if (m_single)
        qnvIntersectionStructureOptionalOps<S>::Reset(*m_single);
    for (const std::unique_ptr<S>& division : m_divisions)
    {
        if (division)
            qnvIntersectionStructureOptionalOps<S>::Reset(*division);
    }
}

template <typename S, typename O> void InterleavedIntersectionStructures<S, O>::DebugDrawAll()
{
    if (m_single)
        qnvIntersectionStructureOptionalOps<S>::DebugDraw(*m_single);
    for (const std::unique_ptr<S>& division : m_divisions)
    {
        if (division)
            qnvIntersectionStructureOptionalOps<S>::DebugDraw(*division);
    }
}

template <typename S, typename O> void InterleavedIntersectionStructures<S, O>::Resize(std::uint64_t count)
{
    Resize(count, Building::InTurn);
}

// Replaces the divisions and leaves the single structure alone. If a constructor throws, the
// container is left with no divisions, not with a partly filled set.
template <typename S, typename O>
void InterleavedIntersectionStructures<S, O>::Resize(std::uint64_t count, Building building)
{
    // One division is served by the single structure, so 1 and 0 both mean an empty vector.
    const std::uint64_t target = count == 1 ? 0 : count;
    // With an unchanged count the existing divisions and their contents stay, and the building
    // argument has no effect.
    if (target == m_divisions.size())
        return;
    // FieldInterleaving holds 32-bit counts.
    if (target > static_cast<std::uint64_t>(INT32_MAX))
        throw misc::qnException(0, L"Division-count too large in FieldInterleaving!");
    // Must come before the discard, since the structures are destroyed there.
    FinishDivisions();
    detail::DiscardStructures(m_divisions);
    m_handedOut.clear();
    m_byFirstUse = false;
    const std::int32_t n = static_cast<std::int32_t>(target);
    // Filled aside and swapped in at the end. For first use the entries simply stay null until
    // Division asks for them.
    std::vector<std::unique_ptr<S>> divisions(static_cast<std::size_t>(target));
    if (building == Building::ByFirstUse)
    {
        m_buildDivision = &BuildDivision;
        m_byFirstUse = true;
    }
    else if (building == Building::SideBySide && n >= 2 && !omp_in_parallel())
    {
        // One slot per division carries an exception out of the parallel loop, where it must not
        // escape.
        std::vector<std::exception_ptr> errors(static_cast<std::size_t>(n));
#pragma omp parallel for num_threads(n) schedule(static, 1)
        for (std::int32_t k = 0; k < n; ++k)
        {
            try
            {
                divisions[static_cast<std::size_t>(k)] =
                    std::make_unique<S>(*m_owner, FieldInterleaving(n, k));
            }
            catch (...)
            {
                errors[static_cast<std::size_t>(k)] = std::current_exception();
            }
        }
        for (const std::exception_ptr& error : errors)
            if (error)
                std::rethrow_exception(error);
    }
    else
        for (std::int32_t k = 0; k < n; ++k)
            divisions[static_cast<std::size_t>(k)] = std::make_unique<S>(*m_owner, FieldInterleaving(n, k));
    // Sized before the swap, which cannot throw, so states and divisions keep equal lengths.
    m_handedOut.assign(divisions.size(), 0);
    m_divisions.swap(divisions);
}

// Switches between interleaved and single use: enables the groups on the side in use if flag is
// set, disables them on the other, and moves the intersector cache across. Count 4 copies the
// single structure's cache to each built division; count 0 or 1 copies the first division's cache
// back.
template <typename S, typename O>
void InterleavedIntersectionStructures<S, O>::SetActiveCount(std::uint64_t count, bool flag)
{
    m_activeCount = count;
    m_activeFlag = flag;
    m_activeSet = true;
    if (m_single)
        qnvIntersectionStructureOptionalOps<S>::SetGroupsEnabled(*m_single, count < 2 && flag);
    for (const std::unique_ptr<S>& division : m_divisions)
    {
        if (division)
            qnvIntersectionStructureOptionalOps<S>::SetGroupsEnabled(*division, count > 1 && flag);
    }
    if (count > 1)
    {
        if (!m_single)
            return;
        for (const std::unique_ptr<S>& division : m_divisions)
        {
            if (division)
                qnvIntersectionStructureOps<S>::CopyIntersectorCache(*division, *m_single);
        }
        // Cleared only after the loop, as each division copies from it.
        qnvIntersectionStructureOps<S>::ClearIntersectorCache(*m_single);
        return;
    }
    if (m_single && !m_divisions.empty() && m_divisions.front())
        qnvIntersectionStructureOps<S>::CopyIntersectorCache(*m_single, *m_divisions.front());
    // The first division is the source of the copy above, so the caches are cleared after it.
    for (const std::unique_ptr<S>& division : m_divisions)
    {
        if (division)
            qnvIntersectionStructureOps<S>::ClearIntersectorCache(*division);
    }
}

// Leaves a fresh single structure and no divisions; interleaved use needs a Resize afterwards.
template <typename S, typename O> void InterleavedIntersectionStructures<S, O>::Recreate()
{
    ClearInterleaved();
    ResetSingle();
}

// The old structure is gone before the new one is constructed, so the two never coexist; if
// construction throws, m_single stays null and Get reports it.
template <typename S, typename O> void InterleavedIntersectionStructures<S, O>::ResetSingle()
{
    detail::DiscardStructure(m_single);
    m_single = std::make_unique<S>(*m_owner, FieldInterleaving());
}

// Drops the divisions without finishing them, unlike Resize. The states are emptied along with
// them to keep both vectors the same length.
template <typename S, typename O> void InterleavedIntersectionStructures<S, O>::ClearInterleaved()
{
    detail::DiscardStructures(m_divisions);
    m_handedOut.clear();
}
} // namespace Ardeval
