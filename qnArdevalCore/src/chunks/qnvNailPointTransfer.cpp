#include <qnArdevalCore/chunks/qnvNailPointTransfer.h>

#include <misc/qnException.h>

#include <algorithm>
#include <limits>

namespace Ardeval
{
namespace qnvChunkSplitOff
{
namespace internal
{
namespace
{
const wchar_t kTransferName[] = L"Ardeval::qnvChunkSplitOff::internal::TransferNailpoints: ";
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

// The split-off move of one cell.
void MoveNailpoints(qnvListSurface& source, qnvListSurface& target, qnvListSurface::Cell& sourceCell,
                    qnvListSurface::Cell& targetCell, const SurfaceElementConstFunctor& predicate,
                    SurfaceElementFunctor& functor, std::size_t accepted)
{
    if (sourceCell == source.GetDefaultNail())
    {
        target.ResetNailCellToDefault(targetCell);
        source.ResetNailCell(sourceCell);
        return;
    }
    if (accepted == sourceCell->size())
    {
        qnvListSurface::MoveNail(source, sourceCell, target, targetCell);
        for (qnvSurfaceElement& e : *targetCell)
            functor(e);
        return;
    }
    qnvSurfaceElementList* nail = target.EnsurePrivateNail(targetCell);
    ExtractMatchingNailPoints(*sourceCell, *nail, accepted, predicate, functor);
}

// Whether some accepted interval of `from` shares a stretch of positive
// length with an interval of `to`.
bool AcceptedOverlap(const qnvSurfaceElementList& from, const std::vector<std::uint8_t>& matches,
                     const qnvSurfaceElementList& to)
{
    for (std::size_t k = 0; k + 1 < from.size(); k += 2)
    {
        if (matches[k] == 0 || matches[k + 1] == 0)
            continue;
        const float lo = from[k].height;
        const float hi = from[k + 1].height;
        // The first exit of `to` above lo.
        std::size_t a = 0;
        std::size_t b = to.size() / 2;
        while (a < b)
        {
            const std::size_t m = (a + b) / 2;
            if (to[2 * m + 1].height <= lo)
                a = m + 1;
            else
                b = m;
        }
        if (a < to.size() / 2 && to[2 * a].height < hi && lo < hi)
            return true;
    }
    return false;
}

// Intervals of both lists united where they overlap, in entry order; the
// lower entry element and the upper exit element remain.
void UniteIntervals(const qnvSurfaceElementList& a, const qnvSurfaceElementList& b, qnvSurfaceElementList& out)
{
    out.clear();
    out.reserve(a.size() + b.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i + 1 < a.size() || j + 1 < b.size())
    {
        const bool fromA = j + 1 >= b.size() || (i + 1 < a.size() && a[i].height <= b[j].height);
        const qnvSurfaceElement* entry = fromA ? &a[i] : &b[j];
        const qnvSurfaceElement* exit = fromA ? &a[i + 1] : &b[j + 1];
        (fromA ? i : j) += 2;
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

void CheckTransfer(const qnvListSurface& source, const qnvListSurface& target,
                   const SurfaceElementConstFunctor& predicate, std::int32_t mode)
{
    if (source.GetCells().size() != target.GetCells().size())
        Throw(kTransferName, L"Chunk Moving: Nailtransfer requires the size of nail-fields to match");
    const std::vector<qnvListSurface::Cell>& from = source.GetCells();
    const std::vector<qnvListSurface::Cell>& to = target.GetCells();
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
    for (std::size_t k = 0; k < from.size(); ++k)
    {
        const bool targetFull = to[k] == target.GetDefaultNail();
        const bool sourceFull = from[k] == source.GetDefaultNail();
        if (!targetFull && !(sourceFull && !to[k]->empty()))
            continue;
        if (from[k]->empty() || !AnyAccepted(*from[k], predicate))
            continue;
        if (targetFull)
            Throw(kMergeName, L"Merging chunk nail into completely filled nail: never allowed");
        Throw(kMergeName, L"Merging completely filled chunk nail into partly filled nail: never allowed");
    }
}

void TransferNailpoints(qnvListSurface& source, qnvListSurface& target, const SurfaceElementConstFunctor& predicate,
                        SurfaceElementFunctor& functor, std::int32_t mode, cadcam::qn3dBoundingBox<float>& changed,
                        MovedCellObserver* observer)
{
    changed.SetEmpty();
    if (source.GetCells().size() != target.GetCells().size())
        Throw(kTransferName, L"Chunk Moving: Nailtransfer requires the size of nail-fields to match");
    if (mode == kSplitOffMode)
        target.SetDefaultNailElements(*source.GetDefaultNail());
    if (!HaveIdenticalDefaultNails(source, target))
        Throw(kTransferName, L"Chunk move: Source and target must have identical default nails");
    CheckTransfer(source, target, predicate, mode);

    const int countU = source.GetCountU();
    const int countV = source.GetCountV();
    int iMin = std::numeric_limits<int>::max(), iMax = -1, jMin = std::numeric_limits<int>::max(), jMax = -1;
    float hMin = 3e38f, hMax = -3e38f;
    std::vector<std::uint8_t> matches;
    // In the cells' memory order: rows of the first grid axis.
    for (int j = 0; j < countV; ++j)
        for (int i = 0; i < countU; ++i)
        {
            qnvListSurface::Cell& from = *source.GetNailSlot(i, j);
            if (from->empty())
                continue;
            matches.resize(from->size());
            std::size_t accepted = 0;
            for (std::size_t k = 0; k < from->size(); ++k)
            {
                matches[k] = predicate((*from)[k]) ? 1 : 0;
                accepted += matches[k];
            }
            if (accepted == 0)
                continue;
            if (observer != nullptr)
                observer->OnCell(i, j, *from, matches);
            qnvListSurface::Cell& to = *target.GetNailSlot(i, j);
            if (mode == kMergeMode && !to->empty() && from != source.GetDefaultNail())
            {
                // The refusals were checked above.
                MergeMatchingNailPoints(*from, *target.EnsurePrivateNail(to), matches, functor, accepted);
            }
            else
                MoveNailpoints(source, target, from, to, predicate, functor, accepted);
            iMin = std::min(iMin, i);
            iMax = std::max(iMax, i);
            jMin = std::min(jMin, j);
            jMax = std::max(jMax, j);
            if (!to->empty())
            {
                hMin = std::min(hMin, to->front().height);
                hMax = std::max(hMax, to->back().height);
            }
        }
    source.ResetIntersectionStructures();
    if (iMax < 0 || jMax < 0)
        return;
    const auto& su = source.GetScalingU();
    const auto& sv = source.GetScalingV();
    const float base = source.GetBaseOffset();
    changed.SetFromPoints(
        cadcam::qnTPoint3d<float>(su.origin + su.spacing * static_cast<float>(iMin),
                                  sv.origin + sv.spacing * static_cast<float>(jMin), base + hMin),
        cadcam::qnTPoint3d<float>(su.origin + su.spacing * static_cast<float>(iMax),
                                  sv.origin + sv.spacing * static_cast<float>(jMax), base + hMax));
}

void MergeMatchingNailPoints(qnvSurfaceElementList& from, qnvSurfaceElementList& to,
                             const std::vector<std::uint8_t>& matches, SurfaceElementFunctor& copier,
                             std::size_t extra)
{
    if (&from == &to)
        return;
    const bool overlap = AcceptedOverlap(from, matches, to);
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
    for (const qnvSurfaceElement& e : moved)
    {
        while (t < to.size() && to[t].height <= e.height)
            merged.push_back(to[t++]);
        merged.push_back(e);
    }
    merged.insert(merged.end(), to.begin() + static_cast<std::ptrdiff_t>(t), to.end());
    to.swap(merged);
}

void MergeAllNailPoints(qnvSurfaceElementList& from, qnvSurfaceElementList& to)
{
    SurfaceElementNoOp noOp;
    const std::vector<std::uint8_t> all(from.size(), 1);
    MergeMatchingNailPoints(from, to, all, noOp, from.size());
}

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
    to.resize(next);
}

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
