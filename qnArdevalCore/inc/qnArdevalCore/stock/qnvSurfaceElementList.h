#pragma once
// A nail: the sorted end points of the material along one line of a dexel
// field. Element 2k is an entry (normal along the nail <= 0), element 2k+1
// its exit (>= 0); material fills [height(2k), height(2k+1)]; intervals never
// overlap and touch only after a zero-length cut. Heights are relative to the
// nail direction's base offset.
//
// The interval operations keep these invariants. Invalid input (NaN or an
// interval inverted by 1e-4 or more, a template normal pointing the wrong way
// beyond the bands, an interval that changes nothing) answers false with the
// nail unchanged; they throw only the platform's allocation failure, and then
// before any report. Both ends are found by binary search, moved ends are
// overwritten in place, a removal erases one block. Reports go through the
// context's nail callback (kinds: 0 an end moved, 2 a whole interval removed,
// 3 a split, 5/6/7 probe results), changed ranges to its render proxy.
//
// Element ranges are half-open index pairs. An observer (any callable taking
// a qnvElementRange) hears once, before anything changes, which existing
// elements AddInterval or ProbeInterval is about to overwrite, erase or
// report; a pure insertion gives the empty range at the insertion point.
#include <qnArdevalCore/stock/qnvSurfaceElementStore.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Ardeval
{
struct qnvIntervalContext;

struct qnvElementRange
{
    std::size_t first = 0;
    std::size_t last = 0;

    bool IsEmpty() const { return first == last; }
    bool operator==(const qnvElementRange& o) const { return first == o.first && last == o.last; }
};

// A non-owning reference to any callable taking a qnvElementRange.
class qnvElementRangeObserver
{
public:
    template <typename F>
    explicit qnvElementRangeObserver(F& callable)
        : m_self(&callable),
          m_call([](void* self, qnvElementRange range) { (*static_cast<F*>(self))(range); })
    {
    }
    void operator()(qnvElementRange range) const { m_call(m_self, range); }

private:
    void* m_self;
    void (*m_call)(void*, qnvElementRange);
};

// Its elements live in a store of their own: a nail of one interval is one allocation.
class qnvSurfaceElementList : public qnvSurfaceElementStore
{
public:
    using qnvSurfaceElementStore::qnvSurfaceElementStore;

    // A nail object lives in a slot of the nail slab store (qnvNailSlabStore.h),
    // not a heap block of its own; every delete returns its slot there.
    static void* operator new(std::size_t size);
    static void operator delete(void* nail, std::size_t size) noexcept;

    // Unites [from, to] with the nail; false when nothing changed.
    bool AddInterval(float from, float to, const qnvVertexData& entryData, const qnvVertexData& exitData,
                     const qnvIntervalContext& context);
    bool AddInterval(float from, float to, const qnvVertexData& entryData, const qnvVertexData& exitData,
                     const qnvIntervalContext& context, const qnvElementRangeObserver& observer);

    // Removes [from, to]; lowerData is the new surface at from (normal along
    // the nail >= 0), upperData the one at to (<= 0). False when nothing was
    // removed.
    bool SubtractInterval(float from, float to, const qnvVertexData& lowerData,
                          const qnvVertexData& upperData, const qnvIntervalContext& context);

    // Reports what SubtractInterval would touch, without changing the nail;
    // whether any material was touched.
    bool ProbeInterval(float from, float to, const float (&lowerNormal)[3], const float (&upperNormal)[3],
                       const qnvIntervalContext& context) const;
    bool ProbeInterval(float from, float to, const float (&lowerNormal)[3], const float (&upperNormal)[3],
                       const qnvIntervalContext& context, const qnvElementRangeObserver& observer) const;

    // The sweepers' entry: normalises both templates in place, then cuts
    // (cut true, no observer) or probes.
    bool ApplyInterval(bool cut, float from, float to, qnvVertexData* lowerData, qnvVertexData* upperData,
                       const qnvIntervalContext& context);
    bool ApplyInterval(bool cut, float from, float to, qnvVertexData* lowerData, qnvVertexData* upperData,
                       const qnvIntervalContext& context, const qnvElementRangeObserver& observer);

    // The elements within [from, to] after snapping, as positions relative
    // to `first`; [count, count) when the range is empty or nothing lies
    // above from.
    static qnvElementRange FindOverlappingPoints(const qnvSurfaceElement* first,
                                                 const qnvSurfaceElement* last, float from, float to,
                                                 float tolerance);
    qnvElementRange FindOverlappingPoints(float from, float to, float tolerance) const
    {
        return FindOverlappingPoints(data(), data() + size(), from, to, tolerance);
    }
    // Widens a range of positions to whole material intervals.
    static qnvElementRange ExpandToIntervals(qnvElementRange points)
    {
        if (points.first % 2 != 0)
            --points.first;
        if (points.last % 2 != 0)
            ++points.last;
        return points;
    }
    // Its start lies inside material, or it holds an element.
    static bool RangeTouchesMaterial(qnvElementRange points)
    {
        return points.first % 2 != 0 || !points.IsEmpty();
    }

    // Removes the material above x: an exit above it moves to x with normal
    // (0, 0, 1), keeping its other fields; elements exactly at x stay.
    void ClipAbove(float x);
    // Removes the material below x: an entry below it moves to x with normal
    // (0, 0, -1); an interval ending exactly at x goes.
    void ClipBelow(float x);
    // ClipAbove(hi), then ClipBelow(lo). A NaN bound changes nothing.
    void ClipToRange(float lo, float hi)
    {
        ClipAbove(hi);
        ClipBelow(lo);
    }
    // The material of the nail within [lo, hi], written into `out`: the
    // intervals that share a stretch of the band, cut to it (a moved end
    // gets the normal ClipToRange gives it); for lo = hi the interval that
    // holds lo strictly inside, as [lo, lo]. The nail stays as it is.
    void CopyClipped(float lo, float hi, qnvSurfaceElementList& out) const;

    // first: the first element at or above low - 1e-5; last: the first
    // element above high + 1e-5. [first, last) lies in the widened range.
    void FindRange(float low, float high, iterator& first, iterator& last);
    void FindRange(float low, float high, const_iterator& first, const_iterator& last) const;
    // An odd number of elements lies strictly below x.
    bool IsInsideMaterial(float x) const;
    // Removes the material between low and high (high below low is read as
    // low). An end within 1e-4 of an exit below low or an entry above high
    // joins that element. New and rewritten boundary elements are plain
    // (stamp 0, id -1, flag bytes 0, 1, 0), with normal (0, 0, 1) below the
    // removal and (0, 0, -1) above it unless they joined an element, whose
    // normal they take. False when no material was removed.
    bool SubtractRange(float low, float high);

    // Makes a nail of unordered raster crossings well formed: sorted (entry
    // first at equal heights), near-duplicates of one kind dropped, then by
    // mode: 0 closes an odd nail at 0 and fixes normal signs; 1 also clips
    // to [0, maximumHeight] and closes open ends there; 2 pairs the elements
    // by position with normalised normals and closes an odd nail just past
    // its last (or before its first) element. Mode 2 throws
    // qncadcamException 2189 for a zero normal.
    void Repair(float maximumHeight, int mode);
};

// The element's normal along the nail points against the nail: material
// begins there.
inline bool IsEntryByNormal(const qnvSurfaceElement& element)
{
    return element.vertexData.normal[2] < 0.0f;
}

// Negates the normal; every other field stays.
inline void FlipNormal(qnvSurfaceElement& element)
{
    for (float& n : element.vertexData.normal)
        n = -n;
}

// An element made from nothing: deviation not set, stamp 0, id -1, flag
// bytes 0, 1, 0, trailing word -1, no vertex id.
qnvSurfaceElement MakePlainSurfaceElement(float height, float normalZ);

// The default vertex data that probe reports point at.
extern const qnvVertexData kDefaultVertexData;
} // namespace Ardeval
