#pragma once
// The per-thread intersection structures of one owner (a workpiece or a list
// surface) and one structure kind: one single-core structure, used with the
// interleaving (1, 0), and one structure per division of a parallel pass,
// division k of n built with (n, k). Every structure is built from
// (owner, interleaving) and belongs to the container.
//
// A structure kind offers, through qnvIntersectionStructureOps (whose primary
// form calls the members of these names): bool Finish() (writes what it
// holds back into the nails; whether the field changed), Clear(),
// CopyIntersectorCacheFrom(const Structure&) and ClearIntersectorCache();
// where a kind has them, also SetGroupsEnabled(bool) (nail grouping, handed
// to the structures in use by SetActiveCount), Reset() (drops the state of
// the current use; Clear() stands in without it) and DebugDraw().
//
// Not locked: threads of a batch call Get with their own interleaving and
// then use only their own structure; everything else runs between batches.
// A division structure may also be built by its first Get (Resize with
// Building::ByFirstUse), so that each thread of a batch builds its own at the
// batch's start instead of a team of its own building them all before it.
// A kind whose clear of a finished structure only gives memory back says so
// by bool ClearsAtNextUse() const answering true: ClearAll then leaves
// a division not handed out since it was last finished to be cleared by its
// next Get or GetByIndex, so that each thread frees what it took, in its own
// batch, and not the thread ending the run. Finishes pass over such a
// division (it holds nothing); Clear, Reset, Resize and destruction treat
// it as before.
// A kind with static PrefetchFinishes(const S* const*, std::size_t) has it
// called with the divisions a flush is about to finish in turn on one thread.
// Member definitions are in InterleavedIntersectionStructuresImpl.h and are
// instantiated once per kind, beside the kind's owner.
#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Ardeval
{
// How the container reaches a structure kind; a kind whose operations carry
// other names specialises it.
namespace detail
{
template <typename S, typename = void> struct HasSetGroupsEnabled : std::false_type
{
};
template <typename S>
struct HasSetGroupsEnabled<S, std::void_t<decltype(std::declval<S&>().SetGroupsEnabled(true))>>
    : std::true_type
{
};
template <typename S, typename = void> struct HasReset : std::false_type
{
};
template <typename S> struct HasReset<S, std::void_t<decltype(std::declval<S&>().Reset())>> : std::true_type
{
};
template <typename S, typename = void> struct HasClearsAtNextUse : std::false_type
{
};
template <typename S>
struct HasClearsAtNextUse<S, std::void_t<decltype(std::declval<const S&>().ClearsAtNextUse())>>
    : std::true_type
{
};
template <typename S, typename = void> struct HasPrefetchFinishes : std::false_type
{
};
template <typename S>
struct HasPrefetchFinishes<S, std::void_t<decltype(S::PrefetchFinishes(std::declval<const S* const*>(), 0u))>>
    : std::true_type
{
};
template <typename S, typename = void> struct HasDebugDraw : std::false_type
{
};
template <typename S>
struct HasDebugDraw<S, std::void_t<decltype(std::declval<S&>().DebugDraw())>> : std::true_type
{
};
} // namespace detail

template <typename Structure> struct qnvIntersectionStructureOps
{
    static bool Finish(Structure& s) { return s.Finish(); }
    static void Clear(Structure& s) { s.Clear(); }
    static void CopyIntersectorCache(Structure& target, const Structure& source)
    {
        target.CopyIntersectorCacheFrom(source);
    }
    static void ClearIntersectorCache(Structure& s) { s.ClearIntersectorCache(); }
};

// The operations only some kinds offer, found by their member names; a kind
// without Reset is cleared instead.
template <typename Structure> struct qnvIntersectionStructureOptionalOps
{
    static void SetGroupsEnabled(Structure& s, bool on)
    {
        if constexpr (detail::HasSetGroupsEnabled<Structure>::value)
            s.SetGroupsEnabled(on);
    }
    static void Reset(Structure& s)
    {
        if constexpr (detail::HasReset<Structure>::value)
            s.Reset();
        else
            qnvIntersectionStructureOps<Structure>::Clear(s);
    }
    static void DebugDraw(Structure& s)
    {
        if constexpr (detail::HasDebugDraw<Structure>::value)
            s.DebugDraw();
    }
};

template <typename Structure, typename Owner> class InterleavedIntersectionStructures
{
public:
    explicit InterleavedIntersectionStructures(Owner* owner);
    ~InterleavedIntersectionStructures();
    InterleavedIntersectionStructures(const InterleavedIntersectionStructures&) = delete;
    InterleavedIntersectionStructures& operator=(const InterleavedIntersectionStructures&) = delete;

    // How Resize builds new division structures.
    enum class Building
    {
        // One after another on the calling thread.
        InTurn,
        // One thread each (outside a parallel region), for structures whose
        // construction touches nothing shared; the first failure by division
        // number is thrown.
        SideBySide,
        // Each by its first Get or GetByIndex, on the thread that asks, with
        // the nail grouping of the last SetActiveCount: for kinds whose
        // intersector cache does not follow the threads and whose
        // construction touches nothing shared. Until then a division is as a
        // new one: nothing to finish, clear or reset.
        ByFirstUse,
    };

    // Count 1: the single-core structure; otherwise the division's, built
    // first when it waits for its first use. Throws misc::qnException when
    // it is missing or the count does not match.
    Structure& Get(const FieldInterleaving& interleaving) const;
    // Index k below the number n of division structures: division k; n: the
    // single-core structure. Anything else throws misc::qnException "The
    // structure with this index does not exist.".
    Structure& GetByIndex(std::uint64_t index) const;

    // Finishes the interleaving's structure when it exists.
    void Finish(const FieldInterleaving& interleaving);
    // Every division structure, then the single-core one; whether any changed the field.
    bool FinishAll();
    bool FinishDivisions();
    // As FinishDivisions, one thread per division (they own disjoint nails);
    // all divisions finish, then the first error by division number is thrown.
    // Inside a parallel region it is FinishDivisions. The divisions finish in
    // turn on the calling thread, with the same result and errors, when at
    // most one was handed out (Get, GetByIndex) since it was last finished,
    // and when the divisions' finishing of the last flush that had any took
    // less than inTurnBelowNs nanoseconds in all (this container's, else
    // that of the last container of its kind): waking a team costs more than
    // such work.
    bool FinishDivisionsInParallel(std::int64_t inTurnBelowNs = 0);
    bool FinishSingle();

    // Empties the interleaving's structure when it exists.
    void Clear(const FieldInterleaving& interleaving);
    // The single-core structure, then every division structure (for a kind
    // that clears at the next use, see above, the finished ones then).
    void ClearAll();

    // Resets the interleaving's structure when it exists.
    void ResetOne(const FieldInterleaving& interleaving);
    // The single-core structure, then every division structure.
    void ResetAll();
    void DebugDrawAll();

    // Count 1 (or 0) keeps no division structures, n keeps n. A changed
    // number finishes the old ones (results dropped) and builds new ones in turn.
    void Resize(std::uint64_t count);
    // The same, the new ones built as `building` says.
    void Resize(std::uint64_t count, Building building);
    // Records the count, switches nail grouping (as the flag says) on in the
    // structures a pass of `count` threads will use and off in the others,
    // and moves the intersector caches to the structures in use.
    void SetActiveCount(std::uint64_t count, bool flag);
    // ClearInterleaved, then ResetSingle.
    void Recreate();
    // A new single-core structure in place of the old one (not finished).
    void ResetSingle();
    // Deletes every division structure unfinished.
    void ClearInterleaved();

    Owner* GetOwner() const { return m_owner; }
    Structure* GetSingle() const { return m_single.get(); }
    std::size_t GetDivisionCount() const { return m_divisions.size(); }
    // Division structures built so far (below GetDivisionCount while some wait for their first use).
    std::size_t GetBuiltDivisionCount() const;
    std::uint64_t GetActiveCount() const { return m_activeCount; }

private:
    // The interleaving's structure when it exists (the count is not checked).
    Structure* Find(const FieldInterleaving& interleaving) const;
    // Division k, built first when it waits for its first use; marked handed out.
    Structure* Division(std::size_t k) const;
    // Builds division k into its place with the nail grouping of the last
    // count. Reached through m_buildDivision, which Resize sets where the
    // kind is complete, so that Get does not need it to be.
    static void BuildDivision(const InterleavedIntersectionStructures& self, std::size_t k);
    // Finishes division k; its failure is kept in `error`; whether it changed the field.
    bool FinishKept(std::size_t k, std::exception_ptr& error);
    // Finishes every division, in turn or one thread each, the first error by
    // division number thrown; with workNs, the sum of the divisions' finishing times there.
    bool FinishEvery(bool inTurn, std::int64_t* workNs);

    std::unique_ptr<Structure> m_single;
    // Mutable: a division waiting for its first use is built by Get, on its
    // own thread (each thread touches only its own entries).
    mutable std::vector<std::unique_ptr<Structure>> m_divisions;
    // Per division: kFinished, kHandedOut since it was last finished, or
    // kClearOwed (finished, cleared at its next hand-out).
    enum : std::uint8_t
    {
        kFinished = 0,
        kHandedOut = 1,
        kClearOwed = 2,
    };
    mutable std::vector<std::uint8_t> m_handedOut;
    Owner* m_owner;
    std::uint64_t m_activeCount = 0;
    bool m_activeFlag = false;
    bool m_activeSet = false;
    bool m_byFirstUse = false;
    void (*m_buildDivision)(const InterleavedIntersectionStructures&, std::size_t) = nullptr;
    // The divisions' finishing of the last flush that had any, in ns; -1: none yet.
    std::int64_t m_lastFinishNs = -1;
};
} // namespace Ardeval
