/*
 * Moves selected surface elements from the nails of one list surface to those of another, cell by
 * cell, and reports the box that was touched. TransferNailpoints checks the surfaces first, so a
 * refused merge stops before any cell is moved; TransferCheckedNailpoints then picks a judge and a
 * rewrite type and starts the walk. The judge flags the elements of a source nail, and the cell is
 * either split off or merged according to the mode. Nails are lists of entry and exit elements in
 * rising height, and the overlap search and the merging depend on that order.
 */
#include <qnArdevalCore/chunks/qnvNailPointTransfer.h>

#include <misc/qnException.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Ardeval
{
namespace qnvChunkSplitOff
{
namespace internal
{
namespace
{
const wchar_t kTransferName[] = L"Ardeval::qnvChunkSplitOff::internal::TransferNailpoints: ";
// Cells between a nail's prefetch and its use.
constexpr std::size_t kAhead = 16;
const wchar_t kMergeName[] = L"Ardeval::qnvChunkSplitOff::internal::MoveNailpointsMergingTargetWithSource: ";

[[noreturn]] void Throw(const wchar_t* name, const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(name) + text);
}

bool AnyAccepted(const qnvSurfaceElementList& nail, const SurfaceElementConstFunctor& predicate)
{
    for (const qnvSurfaceElement& e : nail)
        if (predicate(e))
            return true;
    return false;
}

// A predicate judged by its elements' local ids: each id is asked once.
class JudgeByTable
{
public:
    // Only a reference is kept, so the predicate must outlive the judge. Its answer may depend on
    // nothing but the chunk id, because one answer is reused for all elements with that id.
    explicit JudgeByTable(const SurfaceElementConstFunctor& predicate) : m_predicate(predicate) {}
    // One flag per element into `flags`; returns how many are set.
    std::size_t operator()(const qnvSurfaceElement* elements, std::size_t n, std::uint8_t* flags)
    {
        // Held in locals: the flag stores may alias any byte.
        const std::uint8_t* table = m_table.data();
        std::size_t size = m_table.size();
        std::size_t accepted = 0;
        for (std::size_t k = 0; k < n; ++k)
        {
            // -1 at index 0; ids below it wrap beyond the table and are asked.
            const std::size_t id = static_cast<std::size_t>(static_cast<std::int64_t>(elements[k].vertexData.chunkId) + 1);
            // Chunk id -1 reads slot 0 and chunk id 5 reads slot 6. Chunk id -2 wraps to the
            // largest size_t value, fails the size test and is treated as unknown.
            std::uint8_t flag = id < size ? table[id] : kUnknown;
            if (flag == kUnknown)
            {
                flag = Ask(elements[k], id);
                // Ask may have resized the table and moved its storage, so both cached locals are
                // read again.
                table = m_table.data();
                size = m_table.size();
            }
            flags[k] = flag;
            accepted += flag;
        }
        return accepted;
    }

private:
    // Distinct from the real flags 0 and 1. Ask replaces it before the flag is stored or added to
    // the count.
    static constexpr std::uint8_t kUnknown = 2;
    // Caps the table at 4194304 entries of one byte each. Ids beyond that are put to the predicate
    // every time instead of forcing a huge allocation.
    static constexpr std::size_t kLargest = std::size_t(1) << 22;

    std::uint8_t Ask(const qnvSurfaceElement& e, std::size_t id)
    {
        const std::uint8_t flag = m_predicate(e) ? 1 : 0;
        if (id < kLargest)
        {
            // The table grows to the largest id asked so far, and the slots in between stay
            // unknown until their ids turn up.
            if (id >= m_table.size())
                m_table.resize(id + 1, kUnknown);
            m_table[id] = flag;
        }
        return flag;
    }

    const SurfaceElementConstFunctor& m_predicate;
    std::vector<std::uint8_t> m_table;
};

// Every element accepted: the elements need not be read.
struct JudgeAll
{
    std::size_t operator()(const qnvSurfaceElement*, std::size_t n, std::uint8_t* flags) const
    {
        std::fill(flags, flags + n, std::uint8_t(1));
        return n;
    }
};

struct JudgeByPredicate
{
    const SurfaceElementConstFunctor& predicate;
    std::size_t operator()(const qnvSurfaceElement* elements, std::size_t n, std::uint8_t* flags) const
    {
        std::size_t accepted = 0;
        for (std::size_t k = 0; k < n; ++k)
        {
            flags[k] = predicate(elements[k]) ? 1 : 0;
            accepted += flags[k];
        }
        return accepted;
    }
};

struct RewriteByLocalIds
{
    const LocalIdTranslator& local;
    void operator()(qnvSurfaceElement& e) const
    {
        // Ids of 0 and below are not local ids and pass through unchanged.
        if (e.vertexData.chunkId >= 1)
            e.vertexData.chunkId = local.GetTargetLocalForSourceLocal(e.vertexData.chunkId);
    }
};

struct RewriteByFunctor
{
    SurfaceElementFunctor& functor;
    void operator()(qnvSurfaceElement& e) const { functor(e); }
};

// The split-off move of one cell with `accepted` of its elements flagged.
template <typename Rewrite>
void MoveNailpoints(qnvListSurface& source, qnvListSurface& target, qnvListSurface::Cell& sourceCell,
                    qnvListSurface::Cell& targetCell, const std::uint8_t* matches, const Rewrite& rewrite,
                    std::size_t accepted)
{
    // A source cell on the default nail points at a list shared by other cells and must not be
    // edited. Both cells are reset instead, and the flags are not consulted: a single accepted
    // element moves the entire nail.
    if (sourceCell == source.GetDefaultNail())
    {
        target.ResetNailCellToDefault(targetCell);
        source.ResetNailCell(sourceCell);
        return;
    }
    // With everything accepted the whole nail is moved and no element has to be sorted out. The
    // rewrite follows in the target cell, where the elements now are.
    if (accepted == sourceCell->size())
    {
        qnvListSurface::MoveNail(source, sourceCell, target, targetCell);
        for (qnvSurfaceElement& e : *targetCell)
            rewrite(e);
        return;
    }
    qnvSurfaceElementList& from = *sourceCell;
    // The target cell may point at a shared list, so it gets one of its own before being written.
    // Whatever it held is discarded; a merge into a filled target therefore must not come this
    // way.
    qnvSurfaceElementList& to = *target.EnsurePrivateNail(targetCell);
    to.clear();
    to.reserve(accepted);
    std::size_t kept = 0;
    for (std::size_t e = 0; e < from.size(); ++e)
    {
        if (matches[e] != 0)
        {
            to.push_back(from[e]);
            rewrite(to.back());
            continue;
        }
        // Closes the gaps in place. The write position never passes the read position, so no
        // element is overwritten before it is read, and the order is preserved.
        from[kept++] = from[e];
    }
    from.resize(kept);
}

// Whether some accepted interval of `from` shares a stretch of positive
// length with an interval of `to`.
bool AcceptedOverlap(const qnvSurfaceElementList& from, const std::vector<std::uint8_t>& matches,
                     const qnvSurfaceElementList& to)
{
    // Elements are taken in pairs of entry and exit. A pair counts only when both its ends are
    // accepted.
    for (std::size_t k = 0; k + 1 < from.size(); k += 2)
    {
        if (matches[k] == 0 || matches[k + 1] == 0)
            continue;
        const float lo = from[k].height;
        const float hi = from[k + 1].height;
        // The first exit of `to` above lo.
        std::size_t a = 0;
        std::size_t b = to.size() / 2;
        // Binary search over the exits, which needs `to` sorted by height. For `to` {1, 2, 4, 6}
        // and the interval 3 to 5, the exits are 2 and 6, and the search stops at the second pair.
        // Its entry 4 lies below 5, so the two overlap.
        while (a < b)
        {
            const std::size_t m = (a + b) / 2;
            if (to[2 * m + 1].height <= lo)
                a = m + 1;
            else
                b = m;
        }
        // The strict comparison excludes mere contact: the interval 2 to 4 against the same list
        // meets entry 4, and 4 < 4 is false.
        if (a < to.size() / 2 && to[2 * a].height < hi && lo < hi)
            return true;
    }
    return false;
}

// Intervals of both lists united where they overlap, in entry order; the
// lower entry element and the upper exit element remain.
void UniteIntervals(const qnvSurfaceElementList& a, const qnvSurfaceElementList& b, qnvSurfaceElementList& out)
{
    // The output is cleared first and must be a different list from both inputs. Uniting {1, 3}
    // with {2, 5} gives {1, 5}, where the exit at 5 is the element from the second list.
    out.clear();
    out.reserve(a.size() + b.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i + 1 < a.size() || j + 1 < b.size())
    {
        // Takes the pair with the lower entry next, or whichever list still has pairs. At equal
        // heights the first list goes ahead, so its entry element is the one that remains.
        const bool fromA = j + 1 >= b.size() || (i + 1 < a.size() && a[i].height <= b[j].height);
        const qnvSurfaceElement* entry = fromA ? &a[i] : &b[j];
        const qnvSurfaceElement* exit = fromA ? &a[i + 1] : &b[j + 1];
        (fromA ? i : j) += 2;
        // Only a pair that starts strictly below the last exit is absorbed, so touching intervals
        // stay separate. The exit is replaced if the new one reaches higher; otherwise the pair
        // lies inside and is dropped.
        if (!out.empty() && entry->height < out.back().height)
        {
            if (exit->height > out.back().height)
                out.back() = *exit;
            continue;
        }
        out.push_back(*entry);
        out.push_back(*exit);
    }
}
} // namespace

// Nails match if both are empty or if both are a single interval with equal heights. Other
// attributes are not compared; a missing nail or any other length counts as different.
bool HaveIdenticalDefaultNails(const qnvListSurface& source, const qnvListSurface& target)
{
    const qnvSurfaceElementList* s = source.GetDefaultNail();
    const qnvSurfaceElementList* t = target.GetDefaultNail();
    if (s == nullptr || t == nullptr)
        return false;
    if (s->empty() && t->empty())
        return true;
    return s->size() == 2 && t->size() == 2 && (*s)[0].height == (*t)[0].height &&
           (*s)[1].height == (*t)[1].height;
}

// Looks for reasons to refuse a transfer without changing either surface. Running over all cells
// beforehand matters because the walk moves nails for good and cannot take back the cells already
// done.
void CheckTransfer(const qnvListSurface& source, const qnvListSurface& target,
                   const SurfaceElementConstFunctor& predicate, std::int32_t mode)
{
    if (source.GetCells().size() != target.GetCells().size())
        Throw(kTransferName, L"Chunk Moving: Nailtransfer requires the size of nail-fields to match");
    const std::vector<qnvListSurface::Cell>& from = source.GetCells();
    const std::vector<qnvListSurface::Cell>& to = target.GetCells();
    // An unknown mode is an error only if some element would actually move. With nothing selected
    // the call passes quietly.
    if (mode != kSplitOffMode && mode != kMergeMode)
    {
        for (const qnvListSurface::Cell cell : from)
            if (AnyAccepted(*cell, predicate))
                Throw(kTransferName, L"Illegal transfer mode");
        return;
    }
    if (mode != kMergeMode)
        return;
    // Only cells on a sentinel can refuse a merge.
    const qnvSurfaceElementList* const targetDefault = target.GetDefaultNail();
    const qnvSurfaceElementList* const sourceDefault = source.GetDefaultNail();
    const std::size_t n = from.size();
    const qnvListSurface::Cell* const fromCells = from.data();
    const qnvListSurface::Cell* const toCells = to.data();
    for (std::size_t k = 0; k < n; ++k)
    {
        // Full means that the cell points at the default nail itself; a private nail with the same
        // heights does not count.
        const bool targetFull = toCells[k] == targetDefault;
        const bool sourceFull = fromCells[k] == sourceDefault;
        if (!targetFull && !sourceFull)
            continue;
        // A full source nail may go into an empty target cell, since that is a plain move and not
        // a merge.
        if (!targetFull && toCells[k]->empty())
            continue;
        if (fromCells[k]->empty() || !AnyAccepted(*fromCells[k], predicate))
            continue;
        if (targetFull)
            Throw(kMergeName, L"Merging chunk nail into completely filled nail: never allowed");
        Throw(kMergeName, L"Merging completely filled chunk nail into partly filled nail: never allowed");
    }
}

namespace
{
// Every cell of the surfaces in memory order (rows of the first grid axis);
// the judge and the rewrite are resolved before the walk.
template <typename Judge, typename Rewrite>
void TransferCells(qnvListSurface& source, qnvListSurface& target, Judge& judge, const Rewrite& rewrite,
                   SurfaceElementFunctor& functor, std::int32_t mode, cadcam::qn3dBoundingBox<float>& changed,
                   MovedCellObserver* observer)
{
    const int countU = source.GetCountU();
    const int countV = source.GetCountV();
    if (countU <= 0 || countV <= 0)
        return;
    // The cells are addressed below through one pointer and a running index, which requires
    // exactly countU times countV of them.
    if (source.GetCells().size() != static_cast<std::size_t>(countU) * static_cast<std::size_t>(countV))
        throw std::out_of_range("invalid vector<T> subscript");
    qnvListSurface::Cell* const fromCells = source.GetNailSlot(0, 0);
    qnvListSurface::Cell* const toCells = target.GetNailSlot(0, 0);
    const qnvSurfaceElementList* const sourceDefault = source.GetDefaultNail();
    int iMin = std::numeric_limits<int>::max(), iMax = -1, jMin = std::numeric_limits<int>::max(), jMax = -1;
    float hMin = 3e38f, hMax = -3e38f;
    std::vector<std::uint8_t> matches;
    const std::size_t cellCount = std::min(source.GetCells().size(), target.GetCells().size());
    std::size_t index = 0;
    for (int j = 0; j < countV; ++j)
        for (int i = 0; i < countU; ++i, ++index)
        {
            // Nails and their elements lie apart on the heap: ask for both
            // nails a few cells ahead and for the elements of a nearer
            // source nail, so the misses overlap.
            if (index + 2 * kAhead < cellCount)
            {
                // The nail objects are requested twice as far ahead as their elements, so that
                // reading data() from a nail 16 cells away finds it already on its way into the
                // cache.
                __builtin_prefetch(fromCells[index + 2 * kAhead]);
                __builtin_prefetch(toCells[index + 2 * kAhead]);
            }
            if (index + kAhead < cellCount)
            {
                const qnvSurfaceElement* e = fromCells[index + kAhead]->data();
                __builtin_prefetch(e);
                __builtin_prefetch(reinterpret_cast<const char*>(e) + 64);
            }
            qnvListSurface::Cell& from = fromCells[index];
            const std::size_t n = from->size();
            if (n == 0)
                continue;
            // The buffer only grows and is reused by all cells. Flags past n are left over from
            // longer nails, so readers must stop at the length of the current nail.
            if (matches.size() < n)
                matches.resize(n);
            const std::size_t accepted = judge(from->data(), n, matches.data());
            if (accepted == 0)
                continue;
            // The observer has to see the cell before the move, while the flags still line up with
            // the source elements. Once it is done it is not called again.
            if (observer != nullptr)
            {
                observer->OnCell(i, j, *from, matches);
                if (observer->IsDone())
                    observer = nullptr;
            }
            qnvListSurface::Cell& to = toCells[index];
            // Merging edits both lists, so a source cell on the shared default nail is sent to
            // MoveNailpoints instead. An empty target also takes that way, as there is nothing to
            // unite.
            if (mode == kMergeMode && !to->empty() && from != sourceDefault)
            {
                // The refusals were checked before the walk.
                MergeMatchingNailPoints(*from, *target.EnsurePrivateNail(to), matches, functor, accepted);
            }
            else
                MoveNailpoints(source, target, from, to, matches.data(), rewrite, accepted);
            iMin = std::min(iMin, i);
            iMax = std::max(iMax, i);
            jMin = std::min(jMin, j);
            jMax = std::max(jMax, j);
            // The heights come from the target nail after the move, so they cover all it now holds
            // and not just the arrivals. The first and last elements are its lowest and highest.
            if (!to->empty())
            {
                hMin = std::min(hMin, to->front().height);
                hMax = std::max(hMax, to->back().height);
            }
        }
    // No cell had an accepted element, so the box stays empty as the caller set it.
    if (iMax < 0 || jMax < 0)
        return;
    const auto& su = source.GetScalingU();
    const auto& sv = source.GetScalingV();
    const float base = source.GetBaseOffset();
    // Converts cell indices to coordinates: with origin 10 and spacing 0.5, index 4 lies at 12.
    // Heights are relative to the base offset, which is added here.
    changed.SetFromPoints(
        cadcam::qnTPoint3d<float>(su.origin + su.spacing * static_cast<float>(iMin),
                                  sv.origin + sv.spacing * static_cast<float>(jMin), base + hMin),
        cadcam::qnTPoint3d<float>(su.origin + su.spacing * static_cast<float>(iMax),
                                  sv.origin + sv.spacing * static_cast<float>(jMax), base + hMax));
}
} // namespace

void TransferNailpoints(qnvListSurface& source, qnvListSurface& target, const SurfaceElementConstFunctor& predicate,
                        SurfaceElementFunctor& functor, std::int32_t mode, cadcam::qn3dBoundingBox<float>& changed,
                        MovedCellObserver* observer)
{
    changed.SetEmpty();
    if (source.GetCells().size() != target.GetCells().size())
        Throw(kTransferName, L"Chunk Moving: Nailtransfer requires the size of nail-fields to match");
    // A split-off target adopts the default nail of the source before the comparison. In a merge
    // the target already has content, so its default nail must match as it stands.
    if (mode == kSplitOffMode)
        target.SetDefaultNailElements(*source.GetDefaultNail());
    if (!HaveIdenticalDefaultNails(source, target))
        Throw(kTransferName, L"Chunk move: Source and target must have identical default nails");
    CheckTransfer(source, target, predicate, mode);
    TransferCheckedNailpoints(source, target, predicate, functor, mode, changed, observer);
}

// Does the transfer without the cell checks. Callers must have established equal field sizes and,
// for a merge, passed CheckTransfer, since the walk does not look for refusals again.
void TransferCheckedNailpoints(qnvListSurface& source, qnvListSurface& target,
                               const SurfaceElementConstFunctor& predicate, SurfaceElementFunctor& functor,
                               std::int32_t mode, cadcam::qn3dBoundingBox<float>& changed,
                               MovedCellObserver* observer)
{
    changed.SetEmpty();
    if (mode == kSplitOffMode)
    {
        target.SetDefaultNailElements(*source.GetDefaultNail());
        if (!HaveIdenticalDefaultNails(source, target))
            Throw(kTransferName, L"Chunk move: Source and target must have identical default nails");
    }

    // Selections by local id are judged from a table and local translations
    // inline, so the walk makes no call per element.
    const auto run = [&](auto& judge) {
        // The type is resolved once per transfer. Three judges and two rewrites give six compiled
        // walks. The functor is passed along in both cases because merged cells use it instead of
        // the rewrite.
        if (const auto* local = dynamic_cast<const LocalIdTranslator*>(&functor))
            TransferCells(source, target, judge, RewriteByLocalIds{*local}, functor, mode, changed, observer);
        else
            TransferCells(source, target, judge, RewriteByFunctor{functor}, functor, mode, changed, observer);
    };
    const auto* byId = dynamic_cast<const SurfaceElementConstFunctorFromIdSelector*>(&predicate);
    if (byId != nullptr && dynamic_cast<const SelectAll*>(&byId->GetSelector()) != nullptr)
    {
        JudgeAll judge;
        run(judge);
    }
    else if (byId != nullptr)
    {
        // The table applies only to predicates known to decide by id. Any other predicate could
        // give two answers for one id and is asked for every element further down.
        JudgeByTable judge(predicate);
        run(judge);
    }
    else
    {
        JudgeByPredicate judge{predicate};
        run(judge);
    }
    source.ResetIntersectionStructures();
}

// Moves the flagged elements of one nail into another and keeps the result ordered by height. The
// flags refer to the positions in `from` at the time of the call, and `extra` merely sizes a
// reservation.
void MergeMatchingNailPoints(qnvSurfaceElementList& from, qnvSurfaceElementList& to,
                             const std::vector<std::uint8_t>& matches, SurfaceElementFunctor& copier,
                             std::size_t extra)
{
    if (&from == &to)
        return;
    // Every element moves and all lie above (or all below) the receiving
    // nail: the merged nail is the two in a row, one copy, no overlap.
    const std::size_t n = from.size();
    // The test stops at n, since the flag buffer may be longer than this nail.
    if (n != 0 && std::all_of(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(n),
                              [](std::uint8_t m) { return m != 0; }))
    {
        // At equal height a moved element goes behind those already present. This is why above
        // allows equality and below does not, and it agrees with the general merge further down.
        const bool above = to.empty() || from.front().height >= to.back().height;
        const bool below = !above && from.back().height < to.front().height;
        if (above || below)
        {
            // Taken before the insertion changes the size. Appending two elements to a nail of
            // four gives 4, and the copier then runs on positions 4 and 5 only.
            const std::size_t at = above ? to.size() : 0;
            to.insert(above ? to.end() : to.begin(), from.begin(), from.end());
            for (std::size_t k = at; k < at + from.size(); ++k)
                copier(to[k]);
            from.clear();
            return;
        }
    }
    // Must be evaluated before the loop below compacts `from`, after which the flags would no
    // longer match its positions.
    const bool overlap = AcceptedOverlap(from, matches, to);
    // Both buffers live on between calls, so their capacity is reused. The swap leaves the old
    // storage of `to` in merged, ready for the next cell on this thread.
    thread_local qnvSurfaceElementList moved;
    thread_local qnvSurfaceElementList merged;
    moved.clear();
    std::size_t kept = 0;
    for (std::size_t k = 0; k < from.size(); ++k)
    {
        if (matches[k] == 0)
        {
            from[kept++] = from[k];
            continue;
        }
        moved.push_back(from[k]);
        copier(moved.back());
    }
    from.resize(kept);
    // Overlapping stretches cannot simply be interleaved, because that would nest an entry inside
    // another interval. They are united, and the inner ends disappear.
    if (overlap)
    {
        UniteIntervals(to, moved, merged);
        to.swap(merged);
        return;
    }
    // Each moved element after the elements of `to` at or below its height.
    merged.clear();
    merged.reserve(to.size() + extra);
    std::size_t t = 0;
    // Merges two ordered lists: `to` {1, 2, 7, 8} and moved {4, 5} give {1, 2, 4, 5, 7, 8}. The
    // index t only advances, so each element is copied once, and the rest of `to` follows after
    // the loop.
    for (const qnvSurfaceElement& e : moved)
    {
        while (t < to.size() && to[t].height <= e.height)
            merged.push_back(to[t++]);
        merged.push_back(e);
    }
    merged.insert(merged.end(), to.begin() + static_cast<std::ptrdiff_t>(t), to.end());
    to.swap(merged);
}

// Marks every element and uses a functor that changes nothing, so ids are carried over as they
// are. `from` ends up empty unless both arguments are the same list.
void MergeAllNailPoints(qnvSurfaceElementList& from, qnvSurfaceElementList& to)
{
    SurfaceElementNoOp noOp;
    const std::vector<std::uint8_t> all(from.size(), 1);
    MergeMatchingNailPoints(from, to, all, noOp, from.size());
}

// Moves at most k accepted elements and closes the gaps they leave. After the k-th the predicate
// is no longer asked and the rest stays in `from`. The two lists must be different objects.
void ExtractMatchingNailPoints(qnvSurfaceElementList& from, qnvSurfaceElementList& to, std::size_t k,
                               const SurfaceElementConstFunctor& predicate, SurfaceElementFunctor& functor)
{
    to.resize(k);
    std::size_t next = 0;
    std::size_t kept = 0;
    for (std::size_t e = 0; e < from.size(); ++e)
    {
        if (next < k && predicate(from[e]))
        {
            to[next] = from[e];
            functor(to[next]);
            ++next;
            continue;
        }
        from[kept++] = from[e];
    }
    from.resize(kept);
    // Cuts off the unused slots if fewer than k elements were accepted.
    to.resize(next);
}

// Replaces each target nail with the elements of the source nail that the id predicate accepts.
// The element count is taken first, so a fully matching nail can change places without copying.
void TransferNailsWithIds(const std::vector<std::int32_t>& ids,
                          std::vector<std::unique_ptr<qnvSurfaceElementList>>& source,
                          std::vector<std::unique_ptr<qnvSurfaceElementList>>& target,
                          const GlobalChunkIdLookup& lookup)
{
    if (source.size() != target.size())
        throw misc::qnException(0, L"Cannot transfer nails in qnvEngine::TransferNailsWithIds!");
    const IdPredicate predicate(ids, &lookup, false);
    SurfaceElementNoOp noOp;
    for (std::size_t n = 0; n < source.size(); ++n)
    {
        if (!target[n])
            target[n].reset(new qnvSurfaceElementList);
        // Clearing comes before the test for an empty source, so old content does not survive
        // there. It also means that the swap below leaves an empty list in the source.
        target[n]->clear();
        if (!source[n] || source[n]->empty())
            continue;
        const std::size_t count =
            CountMatchingElements(source[n]->data(), source[n]->data() + source[n]->size(), predicate);
        if (count == source[n]->size())
            source[n].swap(target[n]);
        else if (count != 0)
            ExtractMatchingNailPoints(*source[n], *target[n], count, predicate, noOp);
    }
}
} // namespace internal
} // namespace qnvChunkSplitOff
} // namespace Ardeval
