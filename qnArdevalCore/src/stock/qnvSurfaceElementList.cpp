/*
 * Keeps the material of a nail as a list of elements sorted by height, with entries at even
 * positions and exits at odd ones, and adds, cuts, probes, clips and copies intervals on it. An
 * operation turns its heights into positions by search, and the parity of a position then tells
 * whether that height lies in material or in a gap. The edits rely on an even element count and
 * must leave it even. The interval operations check their input before touching the list, so a
 * rejected call changes nothing, and they take tolerances and reporting from the context.
 * SubtractRange works without a context, using its own fixed join distance.
 */
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvNailSlabStore.h>
#include <qnArdevalCore/stock/qnvStampedIntervalCut.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ardeval
{
// ProbeImpl passes this to Report in place of an end that has no data of its own.
const qnvVertexData kDefaultVertexData{};

// operator new chooses the slab by size alone, so without this check a changed class size would
// quietly send the nails to the heap.
static_assert(sizeof(qnvSurfaceElementList) == qnvNailSlabStore::kSlotBytes &&
                  alignof(qnvSurfaceElementList) <= alignof(void*),
              "a nail fills one slot of the slab store");

// A class deriving from the nail would be larger: its objects keep heap blocks of their own.
void* qnvSurfaceElementList::operator new(std::size_t size)
{
    if (size != qnvNailSlabStore::kSlotBytes)
        return ::operator new(size);
    return qnvNailSlabStore::Allocate();
}

// The size test must mirror the one in operator new, or a block would go back to an allocator it
// did not come from.
void qnvSurfaceElementList::operator delete(void* nail, std::size_t size) noexcept
{
    if (size != qnvNailSlabStore::kSlotBytes)
        ::operator delete(nail);
    else
        qnvNailSlabStore::Free(nail);
}

namespace detail
{
void ThrowTooManyMoves()
{
    throw misc::qnException(0, L"Cannot handle more than 1073741822 moves!");
}
} // namespace detail

namespace
{
using interval_steps::IsNaN;
using interval_steps::kListFlatNormal;
using interval_steps::kTilt;
using interval_steps::MarkRender;
using interval_steps::PrepareInterval;
using interval_steps::PrepareLowerNormal;
using interval_steps::PrepareUpperNormal;
using interval_steps::ReplaceMovedEnd;
using interval_steps::Report;
using interval_steps::SearchOneInterval;

// Lets the overloads without an observer share the templates below at the cost of an empty call.
struct NoObserver
{
    void operator()(qnvElementRange) const {}
};

// An odd search position has one more entry than exits below it, so the height is in material.
// With ends at 0, 10, 20, 30 a search for 25 gives 3, between the entry at 20 and the exit at 30.
bool IsOdd(std::size_t position)
{
    return (position & 1u) != 0;
}

// First position whose height is above value, so an end exactly at value counts as passed. With
// ends at 0 and 10, a search for 10 gives 2. The result counts from e, not from first.
std::size_t UpperBound(const qnvSurfaceElement* e, std::size_t first, std::size_t last, float value)
{
    return static_cast<std::size_t>(std::upper_bound(e + first, e + last, value,
                                                     [](float v, const qnvSurfaceElement& element)
                                                     { return v < element.height; }) -
                                    e);
}

// First position whose height is at or above value: with ends at 0 and 10, a search for 10 gives
// 1, where UpperBound gives 2. That difference decides whether touching ends take part.
std::size_t LowerBound(const qnvSurfaceElement* e, std::size_t first, std::size_t last, float value)
{
    return static_cast<std::size_t>(std::lower_bound(e + first, e + last, value,
                                                     [](const qnvSurfaceElement& element, float v)
                                                     { return element.height < v; }) -
                                    e);
}

// Removal flavour: lo = first element above from, hi = first at or after lo
// at or above to; then the ends inside material snap outward onto an end
// point within the tolerance. A cut at the bottom of a nail costs two
// comparisons.
void SearchRemoval(const qnvSurfaceElement* e, std::size_t n, float from, float to, float tolerance,
                   std::size_t& lo, std::size_t& hi)
{
    if (n == 0)
    {
        lo = hi = 0;
        return;
    }
    // A nail of one interval (most of them) answers as the searches would.
    if (from < e[0].height)
        lo = 0;
    else if (n == 2)
        lo = from < e[1].height ? 1 : 2;
    else
        lo = UpperBound(e, 0, n, from);
    // Everything ends at or below from. n is even here, so there is no end to snap.
    if (lo == n)
    {
        hi = n;
        return;
    }
    // The two nearest positions are tried by hand before the binary search, which then starts at
    // lo + 2.
    if (to <= e[lo].height)
        hi = lo;
    else if (lo + 1 < n && to <= e[lo + 1].height)
        hi = lo + 1;
    else if (lo + 2 >= n)
        hi = n;
    else
        hi = LowerBound(e, lo + 2, n, to);
    // Only ends inside material snap. An odd position has its entry just before it, so e[lo - 1]
    // exists. With material 0 to 10, tolerance 0.1 and a cut from 0.05 to 5, lo drops from 1 to 0,
    // so no sliver from 0 to 0.05 is left.
    if (IsOdd(lo) && std::fabs(e[lo - 1].height - from) <= tolerance)
        --lo;
    // An odd hi is below n because n is even, so e[hi] is the exit of the interval that holds to.
    if (IsOdd(hi) && std::fabs(e[hi].height - to) <= tolerance)
        ++hi;
}

template <typename Observer>
bool AddIntervalImpl(qnvSurfaceElementList& nail, float from, float to, const qnvVertexData& entryData,
                     const qnvVertexData& exitData, const qnvIntervalContext& context,
                     const Observer& observer)
{
    if (!PrepareInterval(from, to))
        return false;
    qnvVertexData entry = entryData;
    qnvVertexData exit = exitData;
    // An entry normal may not point up, nor an exit normal down; the negated form also rejects
    // NaN.
    if (!(entry.normal[2] <= 0.0f) || !(exit.normal[2] >= 0.0f))
        return false;
    // A horizontal normal gets a slight tilt so that its sign still tells an entry from an exit.
    if (entry.normal[2] == 0.0f)
        entry.normal[2] = -kTilt;
    if (exit.normal[2] == 0.0f)
        exit.normal[2] = kTilt;
    entry.chunkId = -1;
    exit.chunkId = -1;

    // Union flavour: ends exactly at from or to lie inside the range, so
    // touching intervals merge; gaps within the tolerance close.
    const qnvSurfaceElement* e = nail.data();
    const std::size_t n = nail.size();
    const float snap = context.snapTolerance;
    std::size_t lo = LowerBound(e, 0, n, from);
    std::size_t hi = UpperBound(e, lo, n, to);
    // These snaps work on ends in a gap, the reverse of SearchRemoval. With material 0 to 10 and
    // 12 to 20, a tolerance of 0.1 and an addition from 8 to 11.95, hi goes from 2 to 3, both
    // inner ends are erased and 0 to 20 remains.
    if (!IsOdd(lo) && lo > 0 && std::fabs(e[lo - 1].height - from) <= snap)
        --lo;
    if (!IsOdd(hi) && hi != n && std::fabs(e[hi].height - to) <= snap)
        ++hi;

    // No end falls in the range: an odd position means it is already filled, an even one that it
    // lies wholly in a gap.
    if (lo == hi)
    {
        if (IsOdd(lo))
            return false;
        // The observer runs before the edit, so its positions refer to the list as it still
        // stands.
        observer(qnvElementRange{lo, lo});
        // Only a newly inserted pair has flag1 cleared; an end rewritten in the merge below keeps
        // the caller's value.
        entry.flag1 = 0;
        exit.flag1 = 0;
        const qnvSurfaceElement pair[2] = {qnvSurfaceElement(from, entry), qnvSurfaceElement(to, exit)};
        nail.insert(nail.begin() + static_cast<std::ptrdiff_t>(lo), pair, pair + 2);
    }
    else
    {
        observer(qnvElementRange{lo, hi});
        // An even lo means from is in a gap, so the first entry met is reused as the new bottom.
        // An odd lo means material already continues below from, and no new entry is needed.
        if (!IsOdd(lo))
        {
            nail[lo].height = from;
            nail[lo].vertexData = entry;
            ++lo;
        }
        // The last exit met becomes the new top. With material 0 to 10 and an addition from 10 to
        // 15, lo is 1 and hi is 2: the exit moves to 15 and nothing is erased.
        if (!IsOdd(hi))
        {
            nail[hi - 1].height = to;
            nail[hi - 1].vertexData = exit;
            --hi;
        }
        nail.erase(nail.begin() + static_cast<std::ptrdiff_t>(lo),
                   nail.begin() + static_cast<std::ptrdiff_t>(hi));
    }
    // Marks the range as added, which leaves out a gap closed by snapping.
    MarkRender(context, from, to);
    return true;
}

// SubtractInterval after the interval and the templates are prepared.
bool SubtractPrepared(qnvSurfaceElementList& nail, float from, float to, qnvVertexData& lower,
                      qnvVertexData& upper, const qnvIntervalContext& context)
{
    std::size_t lo, hi;
    if (nail.size() == 2)
        SearchOneInterval(nail.data(), from, to, context.snapTolerance, lo, hi);
    else
        SearchRemoval(nail.data(), nail.size(), from, to, context.snapTolerance, lo, hi);
    // Equal even positions mean the range meets no material; an empty nail ends here too.
    if (lo == hi)
    {
        if (!IsOdd(hi))
            return false;
        // Strictly inside one interval: split it.
        qnvSurfaceElement pair[2] = {qnvSurfaceElement(from, lower), qnvSurfaceElement(to, upper)};
        // The lower template becomes an exit and the upper one an entry: cutting 3 to 5 out of 0
        // to 10 gives 0, 3, 5, 10.
        nail.insert(nail.begin() + static_cast<std::ptrdiff_t>(hi), pair, pair + 2);
        Report(context, from, to, &lower, &upper, 3, 0.0f, 0.0f, &lower, &upper, 3);
        MarkRender(context, from, to);
        return true;
    }
    const float keep = context.keepStampTolerance;
    // From here on, an odd position marks an interval that survives in part. Its end is moved and
    // its position stepped past, so that lo to hi finally covers whole intervals only.
    if (IsOdd(hi))
    {
        // to lies inside [hi - 1, hi]: its entry moves up to `to`.
        qnvSurfaceElement& entry = nail[hi - 1];
        const float old = entry.height;
        // Must come before the entry is changed, since it passes a pointer to the old vertex data.
        Report(context, old, to, &entry.vertexData, &upper, 0, 0.0f, 0.0f, &entry.vertexData, &upper, 0);
        MarkRender(context, old, to);
        entry.height = to;
        ReplaceMovedEnd(entry.vertexData, old, to, upper, keep);
        --hi;
    }
    // If both positions are odd they differ by at least two, so this exit is never the entry moved
    // above. With material 0 to 10 and a cut from 8 to 12, lo is 1 and hi is 2: the exit moves to
    // 8 and nothing is erased.
    if (IsOdd(lo))
    {
        // from lies inside [lo - 1, lo]: its exit moves down to `from`.
        qnvSurfaceElement& exit = nail[lo];
        const float old = exit.height;
        Report(context, old, from, &exit.vertexData, &lower, 0, 0.0f, 0.0f, &exit.vertexData, &lower, 0);
        MarkRender(context, from, old);
        exit.height = from;
        ReplaceMovedEnd(exit.vertexData, old, from, lower, keep);
        ++lo;
    }
    // Reports each interval that vanishes while its elements still exist; the erase below
    // invalidates these pointers.
    for (std::size_t k = lo; k + 1 < hi; k += 2)
    {
        const qnvSurfaceElement& entry = nail[k];
        const qnvSurfaceElement& exit = nail[k + 1];
        Report(context, entry.height, exit.height, &entry.vertexData, &exit.vertexData, 2, 0.0f, 0.0f,
               &entry.vertexData, &exit.vertexData, 2);
        MarkRender(context, entry.height, exit.height);
    }
    if (lo == 0 && hi == nail.size())
        nail.clear();
    else if (lo < hi)
        nail.erase(nail.begin() + static_cast<std::ptrdiff_t>(lo),
                   nail.begin() + static_cast<std::ptrdiff_t>(hi));
    return true;
}

// Finds what a removal would meet and reports it without changing the nail. True means that
// material was met.
template <typename Observer>
bool ProbeImpl(const qnvSurfaceElementList& nail, float from, float to, const float (&lowerNormal)[3],
               const float (&upperNormal)[3], const qnvIntervalContext& context, const Observer& observer)
{
    if (IsNaN(from) || IsNaN(to))
        return false;
    // Allows normals slightly past horizontal, up to kListFlatNormal; NaN fails both tests.
    if (!(lowerNormal[2] >= -kListFlatNormal) || !(upperNormal[2] <= kListFlatNormal))
        return false;
    const qnvSurfaceElement* e = nail.data();
    std::size_t lo, hi;
    SearchRemoval(e, nail.size(), from, to, context.snapTolerance, lo, hi);
    const qnvVertexData* none = &kDefaultVertexData;
    if (lo == hi)
    {
        // An odd position means the range lies strictly inside one interval, which is reported
        // once together with the hole from and to would make.
        if (!IsOdd(hi))
            return false;
        observer(qnvElementRange{lo, lo});
        Report(context, e[hi - 1].height, e[hi].height, &e[hi - 1].vertexData, &e[hi].vertexData, 7, from, to,
               none, none, 3);
        return true;
    }
    observer(qnvElementRange{lo, hi});
    // First pass: every interval met, whole.
    const std::size_t firstEntry = lo & ~std::size_t(1);
    const std::size_t lastEntry = (hi + 1) & ~std::size_t(1);
    for (std::size_t k = firstEntry; k < lastEntry; k += 2)
    {
        // Kind 5 can only be the first interval, and only if lo is odd, so that its entry lies
        // before the range.
        const std::int32_t kind = k < lo ? 5 : 6;
        Report(context, e[k].height, e[k + 1].height, &e[k].vertexData, &e[k + 1].vertexData, kind, 0.0f,
               0.0f, &e[k].vertexData, &e[k + 1].vertexData, kind);
    }
    // Second pass: what a removal would do to each of them.
    if (IsOdd(hi))
    {
        Report(context, 0.0f, 0.0f, &e[hi - 1].vertexData, none, 0, e[hi - 1].height, to,
               &e[hi - 1].vertexData, none, 0);
        --hi;
    }
    if (IsOdd(lo))
    {
        Report(context, 0.0f, 0.0f, &e[lo].vertexData, none, 0, e[lo].height, from, &e[lo].vertexData, none,
               0);
        ++lo;
    }
    for (std::size_t k = lo; k + 1 < hi; k += 2)
        Report(context, 0.0f, 0.0f, &e[k].vertexData, &e[k + 1].vertexData, 2, e[k].height, e[k + 1].height,
               &e[k].vertexData, &e[k + 1].vertexData, 2);
    return true;
}

// Shared front for cut and probe: both get the same interval and normal checks, and a null
// template is refused.
template <typename Observer>
bool ApplyImpl(qnvSurfaceElementList& nail, bool cut, float from, float to, qnvVertexData* lowerData,
               qnvVertexData* upperData, const qnvIntervalContext& context, const Observer& observer)
{
    if (lowerData == nullptr || upperData == nullptr || !PrepareInterval(from, to))
        return false;
    if (!PrepareLowerNormal(lowerData->normal[2]) || !PrepareUpperNormal(upperData->normal[2]))
        return false;
    if (cut)
    {
        // Copies, because SubtractPrepared takes its templates by non-const reference and hands
        // their addresses to Report.
        qnvVertexData lower = *lowerData;
        qnvVertexData upper = *upperData;
        // The observer is not passed on here; only a probe calls it.
        return SubtractPrepared(nail, from, to, lower, upper, context);
    }
    return ProbeImpl(nail, from, to, lowerData->normal, upperData->normal, context, observer);
}
} // namespace

bool qnvSurfaceElementList::AddInterval(float from, float to, const qnvVertexData& entryData,
                                        const qnvVertexData& exitData, const qnvIntervalContext& context)
{
    return AddIntervalImpl(*this, from, to, entryData, exitData, context, NoObserver());
}

bool qnvSurfaceElementList::AddInterval(float from, float to, const qnvVertexData& entryData,
                                        const qnvVertexData& exitData, const qnvIntervalContext& context,
                                        const qnvElementRangeObserver& observer)
{
    return AddIntervalImpl(*this, from, to, entryData, exitData, context, observer);
}

bool qnvSurfaceElementList::SubtractInterval(float from, float to, const qnvVertexData& lowerData,
                                             const qnvVertexData& upperData,
                                             const qnvIntervalContext& context)
{
    if (!PrepareInterval(from, to))
        return false;
    // The caller's data is const, so the normals are prepared on copies.
    qnvVertexData lower = lowerData;
    qnvVertexData upper = upperData;
    if (!PrepareLowerNormal(lower.normal[2]) || !PrepareUpperNormal(upper.normal[2]))
        return false;
    return SubtractPrepared(*this, from, to, lower, upper, context);
}

// Goes straight to SubtractPrepared without checking anything, so the interval and both normals
// must already meet what SubtractInterval checks for.
bool interval_steps::SubtractStampedGeneral(qnvSurfaceElementList& nail, float from, float to,
                                            const qnvCutEnd& lower, float lowerZ, const qnvCutEnd& upper,
                                            float upperZ, const qnvIntervalContext& context)
{
    qnvVertexData lowerData = CutTemplate(lower, lowerZ);
    qnvVertexData upperData = CutTemplate(upper, upperZ);
    return SubtractPrepared(nail, from, to, lowerData, upperData, context);
}

bool qnvSurfaceElementList::ProbeInterval(float from, float to, const float (&lowerNormal)[3],
                                          const float (&upperNormal)[3],
                                          const qnvIntervalContext& context) const
{
    return ProbeImpl(*this, from, to, lowerNormal, upperNormal, context, NoObserver());
}

bool qnvSurfaceElementList::ProbeInterval(float from, float to, const float (&lowerNormal)[3],
                                          const float (&upperNormal)[3], const qnvIntervalContext& context,
                                          const qnvElementRangeObserver& observer) const
{
    return ProbeImpl(*this, from, to, lowerNormal, upperNormal, context, observer);
}

bool qnvSurfaceElementList::ApplyInterval(bool cut, float from, float to, qnvVertexData* lowerData,
                                          qnvVertexData* upperData, const qnvIntervalContext& context)
{
    return ApplyImpl(*this, cut, from, to, lowerData, upperData, context, NoObserver());
}

bool qnvSurfaceElementList::ApplyInterval(bool cut, float from, float to, qnvVertexData* lowerData,
                                          qnvVertexData* upperData, const qnvIntervalContext& context,
                                          const qnvElementRangeObserver& observer)
{
    return ApplyImpl(*this, cut, from, to, lowerData, upperData, context, observer);
}

// Works on a bare array, which must start with an entry and hold complete pairs, since parity is
// counted from first. Equal results mean no end is affected: odd if the range is strictly inside
// one interval, even if it meets no material.
qnvElementRange qnvSurfaceElementList::FindOverlappingPoints(const qnvSurfaceElement* first,
                                                             const qnvSurfaceElement* last, float from,
                                                             float to, float tolerance)
{
    const std::size_t n = static_cast<std::size_t>(last - first);
    std::size_t lo, hi;
    SearchRemoval(first, n, from, to, tolerance, lo, hi);
    return qnvElementRange{lo, hi};
}

// Drops the material above x and closes an interval that spans x with a flat top. With material 0
// to 10 and 20 to 30, clipping at 25 gives p = 3: the exit moves to 25 and nothing is erased.
void qnvSurfaceElementList::ClipAbove(float x)
{
    if (IsNaN(x))
        return;
    std::size_t p = UpperBound(data(), 0, size(), x);
    if (p == size())
        return;
    if (IsOdd(p))
    {
        qnvSurfaceElement& exit = (*this)[p];
        exit.height = x;
        exit.vertexData.normal[0] = 0.0f;
        exit.vertexData.normal[1] = 0.0f;
        exit.vertexData.normal[2] = 1.0f;
        // Steps past the moved exit so that the erase keeps it and the count stays even.
        ++p;
    }
    erase(begin() + static_cast<std::ptrdiff_t>(p), end());
}

// Mirror of ClipAbove: a spanning interval gets a flat bottom at x. An interval whose exit is
// exactly at x goes completely, because UpperBound steps past that exit.
void qnvSurfaceElementList::ClipBelow(float x)
{
    if (IsNaN(x))
        return;
    std::size_t p = UpperBound(data(), 0, size(), x);
    if (IsOdd(p))
    {
        qnvSurfaceElement& entry = (*this)[p - 1];
        entry.height = x;
        entry.vertexData.normal[0] = 0.0f;
        entry.vertexData.normal[1] = 0.0f;
        entry.vertexData.normal[2] = -1.0f;
        // Steps back onto the moved entry, which the erase then leaves as the first element.
        --p;
    }
    erase(begin(), begin() + static_cast<std::ptrdiff_t>(p));
}

// Fills out with the material between lo and hi and leaves this nail as it is. out is cleared
// first, so it must be a different list. A NaN bound or lo above hi gives an empty result.
void qnvSurfaceElementList::CopyClipped(float lo, float hi, qnvSurfaceElementList& out) const
{
    out.clear();
    if (!(lo <= hi))
        return;
    // From the interval around lo (or the first above it) on.
    std::size_t e = UpperBound(data(), 0, size(), lo);
    if (IsOdd(e))
        --e;
    for (; e + 1 < size() && (*this)[e].height <= hi; e += 2)
    {
        const qnvSurfaceElement& entry = (*this)[e];
        const qnvSurfaceElement& exit = (*this)[e + 1];
        const float from = std::max(entry.height, lo);
        const float to = std::min(exit.height, hi);
        // A real range drops intervals it merely touches. With lo equal to hi, an interval
        // strictly around that height is kept as a pair of zero length: 0 to 10 copied at 4 gives
        // 4, 4.
        const bool keep = lo < hi ? from < to : entry.height < lo && lo < exit.height;
        if (!keep)
            continue;
        out.push_back(entry);
        out.push_back(exit);
        // Taken after both appends, since either may move the storage of out.
        qnvSurfaceElement& first = out[out.size() - 2];
        qnvSurfaceElement& last = out.back();
        // Only an end that was really cut gets a flat normal; an end inside the range keeps its
        // own data.
        if (first.height < from)
        {
            first.height = from;
            first.vertexData.normal[0] = 0.0f;
            first.vertexData.normal[1] = 0.0f;
            first.vertexData.normal[2] = -1.0f;
        }
        if (last.height > to)
        {
            last.height = to;
            last.vertexData.normal[0] = 0.0f;
            last.vertexData.normal[1] = 0.0f;
            last.vertexData.normal[2] = 1.0f;
        }
    }
}

namespace
{
// Ends of a range removal this close to an element outside the material join it.
constexpr float kRangeJoin = 1e-4f;
// The widening of FindRange.
constexpr float kRangeWidening = 1e-5f;

// Both widened bounds are inclusive, and first equals last when nothing lies between them. The
// template serves the const and non-const overloads alike.
template <typename Iterator> void FindWidenedRange(Iterator begin, Iterator end, float low, float high,
                                                   Iterator& first, Iterator& last)
{
    const float lo = low - kRangeWidening;
    const float hi = high + kRangeWidening;
    first = std::lower_bound(begin, end, lo,
                             [](const qnvSurfaceElement& e, float v) { return e.height < v; });
    last = std::upper_bound(first, end, hi, [](float v, const qnvSurfaceElement& e) { return v < e.height; });
}
} // namespace

// Sets only the vertical part of the normal and flag1; the rest of the vertex data keeps its
// defaults.
qnvSurfaceElement MakePlainSurfaceElement(float height, float normalZ)
{
    qnvVertexData data;
    data.normal[2] = normalZ;
    data.flag1 = 1;
    return qnvSurfaceElement(height, data);
}

void qnvSurfaceElementList::FindRange(float low, float high, iterator& first, iterator& last)
{
    FindWidenedRange(begin(), end(), low, high, first, last);
}

void qnvSurfaceElementList::FindRange(float low, float high, const_iterator& first, const_iterator& last) const
{
    FindWidenedRange(begin(), end(), low, high, first, last);
}

// The bottom of an interval counts as outside and its top as inside: with material 0 to 10, a
// height of 0 gives false and 10 gives true. NaN gives false, as no height compares below it.
bool qnvSurfaceElementList::IsInsideMaterial(float x) const
{
    return IsOdd(LowerBound(data(), 0, size(), x));
}

// Removal without context, reports or render marks. The ends it writes are plain elements, so the
// previous vertex data at those positions is lost.
bool qnvSurfaceElementList::SubtractRange(float low, float high)
{
    if (empty() || IsNaN(low) || IsNaN(high))
        return false;
    // A reversed range collapses onto low.
    if (low >= high)
        high = low;
    float lowerNormal[3] = {0.0f, 0.0f, 1.0f};
    float upperNormal[3] = {0.0f, 0.0f, -1.0f};
    const std::size_t n = size();
    std::size_t p = LowerBound(data(), 0, n, low);
    std::size_t q = LowerBound(data(), p, n, high);
    // An even p means low is in a gap. If the exit below is closer than kRangeJoin, the range
    // starts there and takes over its height and normal. With material 0 to 10 and low at
    // 10.00005, p goes from 2 to 1 and low becomes 10.
    if (p > 0 && !IsOdd(p) && std::fabs(low - (*this)[p - 1].height) < kRangeJoin)
    {
        --p;
        low = (*this)[p].height;
        std::copy(std::begin((*this)[p].vertexData.normal), std::end((*this)[p].vertexData.normal), lowerNormal);
    }
    // The same for an entry just above high; the odd q then makes the code below rewrite that
    // entry at its own height.
    if (q < n && !IsOdd(q) && std::fabs((*this)[q].height - high) < kRangeJoin)
    {
        high = (*this)[q].height;
        std::copy(std::begin((*this)[q].vertexData.normal), std::end((*this)[q].vertexData.normal), upperNormal);
        ++q;
    }
    if (q < p)
        return false;
    // Builds a plain element but keeps the sideways part of a normal taken over by a join.
    const auto plain = [](float height, const float (&normal)[3])
    {
        qnvSurfaceElement e = MakePlainSurfaceElement(height, normal[2]);
        e.vertexData.normal[0] = normal[0];
        e.vertexData.normal[1] = normal[1];
        return e;
    };
    if (p == q)
    {
        if (!IsOdd(q))
            return false;
        const qnvSurfaceElement pair[2] = {plain(low, lowerNormal), plain(high, upperNormal)};
        insert(begin() + static_cast<std::ptrdiff_t>(q), pair, pair + 2);
        return true;
    }
    // With ends 0, 10, 20, 30 and a range from 5 to 25, p is 1 and q is 3: position 2 becomes 25,
    // position 1 becomes 5, nothing is left to erase and the result is 0, 5, 25, 30.
    if (IsOdd(q))
    {
        --q;
        (*this)[q] = plain(high, upperNormal);
    }
    if (IsOdd(p))
    {
        (*this)[p] = plain(low, lowerNormal);
        ++p;
    }
    if (p == 0 && q == n)
        clear();
    else
        erase(begin() + static_cast<std::ptrdiff_t>(p), begin() + static_cast<std::ptrdiff_t>(q));
    return true;
}
} // namespace Ardeval
