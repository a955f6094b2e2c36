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
// CopyIntersectorCacheFrom(const Structure&) and ClearIntersectorCache().
//
// Not locked: threads of a batch call Get with their own interleaving and
// then use only their own structure; everything else runs between batches.
// Member definitions are in InterleavedIntersectionStructuresImpl.h and are
// instantiated once per kind, beside the kind's owner.
#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
// How the container reaches a structure kind; a kind whose operations carry
// other names specialises it.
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

template <typename Structure, typename Owner> class InterleavedIntersectionStructures
{
public:
    explicit InterleavedIntersectionStructures(Owner* owner);
    ~InterleavedIntersectionStructures();
    InterleavedIntersectionStructures(const InterleavedIntersectionStructures&) = delete;
    InterleavedIntersectionStructures& operator=(const InterleavedIntersectionStructures&) = delete;

    // Count 1: the single-core structure; otherwise the division's. Throws
    // misc::qnException when it is missing or the count does not match.
    Structure& Get(const FieldInterleaving& interleaving) const;

    // Finishes the interleaving's structure when it exists.
    void Finish(const FieldInterleaving& interleaving);
    // Every division structure, then the single-core one; whether any changed the field.
    bool FinishAll();
    bool FinishDivisions();
    bool FinishSingle();

    // Empties the interleaving's structure when it exists.
    void Clear(const FieldInterleaving& interleaving);
    // The single-core structure, then every division structure.
    void ClearAll();

    // Count 1 (or 0) keeps no division structures, n keeps n. A changed
    // number finishes the old ones (results dropped) and builds new ones.
    void Resize(std::uint64_t count);
    // Moves the intersector caches to the structures a pass of `count`
    // threads will use and records the count; the flag is the kinds' own.
    void SetActiveCount(std::uint64_t count, bool flag);
    // A new single-core structure; every division structure deleted unfinished.
    void Recreate();

    Owner* GetOwner() const { return m_owner; }
    Structure* GetSingle() const { return m_single.get(); }
    std::size_t GetDivisionCount() const { return m_divisions.size(); }
    std::uint64_t GetActiveCount() const { return m_activeCount; }

private:
    // The interleaving's structure when it exists (the count is not checked).
    Structure* Find(const FieldInterleaving& interleaving) const;

    std::unique_ptr<Structure> m_single;
    std::vector<std::unique_ptr<Structure>> m_divisions;
    Owner* m_owner;
    std::uint64_t m_activeCount = 0;
};
} // namespace Ardeval
