/*
 * Implements an indexed mesh whose triangles name their corners by position in a point array, so
 * whatever reorders points must also renumber triangles. Joining works by order: points are sorted
 * or walked in a tolerant lexicographic order, and index maps carry the triangles over to the
 * joined array. Both arrays sit behind shared pointers; some operations write into the shared
 * array objects and others replace them first, which decides what other holders see. The joining
 * operations prepare their results aside and swap them in at the end.
 */
#pragma once
// Template definitions of qnContainerMesh. Included by the library's own
// instances and by code that instantiates the mesh on another point type.
#include "mesh/qnContainerMesh.h"
#include "mesh/qnTriangleCollector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace cadcam
{
namespace detail
{
// misc::qnException 3512 / 3515.
[[noreturn]] void ThrowUnitsMismatch();
[[noreturn]] void ThrowPrecisionMismatch();
// misc::qnException 3513.
[[noreturn]] void ThrowVertexIndexBeyondPoints();

// The join limit of SetFromCollector: fixed, independent of the collector's tolerance.
template <typename T> struct qnJoinLimit;
template <> struct qnJoinLimit<float>
{
    // The float 1e-6f widened to double, so it keeps the float's rounding and lies slightly below
    // 1e-6. The join test takes its differences in double and compares them with this value.
    static constexpr double value = static_cast<double>(1e-6f);
};
template <> struct qnJoinLimit<double>
{
    static constexpr double value = 1e-12;
};

// Stable bottom-up merge sort of indices. The tolerant point order is not a
// strict weak order (equality within a tolerance is not transitive), which
// std::sort may answer with out-of-range accesses; a merge sort only ever
// compares elements inside the ranges it merges.
template <typename Less> void TolerantStableSort(std::vector<std::uint32_t>& items, Less less)
{
    const std::size_t n = items.size();
    if (n < 2)
        return;
    // Short runs are sorted by insertion, then merged pairwise while the width doubles. For n =
    // 100 there are four runs of 24 and one of 4, and the widths 24, 48 and 96 merge them in three
    // passes.
    constexpr std::size_t kRun = 24;
    for (std::size_t begin = 0; begin < n; begin += kRun)
    {
        const std::size_t end = begin + kRun < n ? begin + kRun : n;
        for (std::size_t i = begin + 1; i < end; ++i)
        {
            const std::uint32_t value = items[i];
            std::size_t j = i;
            // Stops at the first left neighbour that does not come strictly after the value, so
            // tied items keep their order. The test on begin has to come first, because items[j -
            // 1] lies outside the run when j is at its start.
            while (j > begin && less(value, items[j - 1]))
            {
                items[j] = items[j - 1];
                --j;
            }
            items[j] = value;
        }
    }
    std::vector<std::uint32_t> buffer(n);
    // from holds the current sequence and to receives the next one; the pointers trade places
    // after each pass, which saves copying back.
    std::vector<std::uint32_t>* from = &items;
    std::vector<std::uint32_t>* to = &buffer;
    for (std::size_t width = kRun; width < n; width *= 2)
    {
        for (std::size_t begin = 0; begin < n; begin += 2 * width)
        {
            // Both bounds are clamped to n. For n = 100 and width 24 the third pair starts at 96
            // with mid and end both 100: its right half is empty, and the left half is still
            // copied because the next pass reads the other buffer.
            const std::size_t mid = begin + width < n ? begin + width : n;
            const std::size_t end = begin + 2 * width < n ? begin + 2 * width : n;
            std::size_t a = begin;
            std::size_t b = mid;
            std::size_t out = begin;
            while (a < mid && b < end)
            {
                // Takes the left element unless the right one is strictly first: stable.
                if (less((*from)[b], (*from)[a]))
                    (*to)[out++] = (*from)[b++];
                else
                    (*to)[out++] = (*from)[a++];
            }
            while (a < mid)
                (*to)[out++] = (*from)[a++];
            while (b < end)
                (*to)[out++] = (*from)[b++];
        }
        std::vector<std::uint32_t>* swap = from;
        from = to;
        to = swap;
    }
    // After an odd number of passes the result lies in buffer, as after the three passes for n =
    // 100, and has to be swapped into the caller's vector.
    if (from != &items)
        items.swap(buffer);
}

// A float's place in the order of values, with -0 and +0 alike.
inline std::uint32_t FloatOrderKey(float value)
{
    // -0 and +0 compare equal but differ in their bits. Storing +0 for both gives them one key,
    // 0x80000000, so that the other coordinates decide between such points.
    if (value == 0.0f)
        value = 0.0f;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // The bits of negative floats grow as the value falls, so they are inverted; the others get
    // the top bit set and land above them. -2 gives 0x3FFFFFFF, -1 gives 0x407FFFFF and 1 gives
    // 0xBF800000, which is their numeric order.
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}

// Stable least-significant-digit radix sort of items by keys[item].
inline void RadixSortByKey(std::vector<std::uint32_t>& items, std::vector<std::uint32_t>& buffer,
                           const std::vector<std::uint32_t>& keys)
{
    // Digits of 11 bits cover a 32-bit key in three passes, at shifts 0, 11 and 22. The items must
    // not be empty, since the first key is read below, and buffer must have the same size as
    // items.
    constexpr int kBits = 11;
    constexpr std::uint32_t kMask = (1u << kBits) - 1;
    std::vector<std::uint32_t> count(std::size_t(1) << kBits);
    for (int shift = 0; shift < 32; shift += kBits)
    {
        std::fill(count.begin(), count.end(), 0u);
        for (const std::uint32_t item : items)
            ++count[(keys[item] >> shift) & kMask];
        // A digit every key shares moves nothing.
        if (count[(keys[items[0]] >> shift) & kMask] == items.size())
            continue;
        // Turns the counts into the first output slot of each digit: counts 2, 0, 3 become 0, 2,
        // 2.
        std::uint32_t sum = 0;
        for (std::uint32_t& c : count)
        {
            const std::uint32_t start = sum;
            sum += c;
            c = start;
        }
        // Items are read front to back and a slot moves up after use, so items with equal digits
        // keep the order of the earlier passes. Sorting digit by digit depends on this.
        for (const std::uint32_t item : items)
            buffer[count[(keys[item] >> shift) & kMask]++] = item;
        items.swap(buffer);
    }
}

// Where every two coordinate values that differ, differ by more than the
// tolerance, the tolerant order is the exact lexicographic one, a strict weak
// order, and every stable sort gives the same sequence as TolerantStableSort.
// Sorts the identity permutation that way in linear time and returns true;
// returns false with the items untouched where some values lie within the
// tolerance of each other (or are not finite).
template <typename Position>
bool SortIfSeparated(std::vector<std::uint32_t>& items, Position position, float tolerance)
{
    const std::size_t n = items.size();
    // Written as a negation so that a NaN tolerance is turned away as well. The upper bound on n
    // keeps indices and counts within 32 bits.
    if (!(tolerance >= 0.0f) || n < 2 || n > 0xFFFFFFFFu)
        return false;
    // Looked for before sorting, because a NaN has no place in the numeric order that the keys
    // stand for.
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto& p = position(static_cast<std::uint32_t>(i));
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
    }
    // The sort works on a copy, so that a false return further down hands the untouched items to
    // the fallback sort.
    std::vector<std::uint32_t> sorted(items);
    std::vector<std::uint32_t> keys(n);
    std::vector<std::uint32_t> buffer(n);
    // z is sorted first and x last. Because the radix sort is stable, x takes precedence, ties in
    // x keep their y order, and ties in both keep their z order.
    for (int axis = 2; axis >= 0; --axis)
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            const auto& p = position(static_cast<std::uint32_t>(i));
            keys[i] = FloatOrderKey(axis == 0 ? p.x : axis == 1 ? p.y : p.z);
        }
        RadixSortByKey(sorted, buffer, keys);
    }
    // Sorted lexicographically, the nearest pair of distinct values of a
    // coordinate among the points that tie on the coordinates before it
    // lies side by side.
    for (std::size_t k = 1; k < n; ++k)
    {
        const auto& a = position(sorted[k - 1]);
        const auto& b = position(sorted[k]);
        // The first coordinate that differs decides. With a tolerance of 0.1, neighbours with x
        // values 1.00 and 1.05 end the attempt, since the tolerant order would call them equal,
        // while 1.00 and 1.25 may stay.
        if (a.x != b.x)
        {
            if (!(std::fabs(a.x - b.x) > tolerance))
                return false;
        }
        else if (a.y != b.y)
        {
            if (!(std::fabs(a.y - b.y) > tolerance))
                return false;
        }
        else if (a.z != b.z && !(std::fabs(a.z - b.z) > tolerance))
            return false;
    }
    items.swap(sorted);
    return true;
}
} // namespace detail

template <typename T, typename TPoint, typename TNormal>
qnContainerMesh<T, TPoint, TNormal>::qnContainerMesh(Units units, T precision)
    : measures::qnMeasurable(units), m_triangles(new TriangleVector()), m_points(new PointVector()),
      m_precision(precision)
{
}

// Both bases are named in the initialiser list because a hand-written copy constructor would
// otherwise try to default-construct them, and the unit would not come over from the source.
template <typename T, typename TPoint, typename TNormal>
qnContainerMesh<T, TPoint, TNormal>::qnContainerMesh(const qnContainerMesh& other)
    : measures::qnMeasurable(other), qnContainerMeshDefines<T, TPoint, TNormal>(other),
      m_triangles(new TriangleVector(*other.m_triangles)), m_points(new PointVector(*other.m_points)),
      m_precision(other.m_precision)
{
}

template <typename T, typename TPoint, typename TNormal>
qnContainerMesh<T, TPoint, TNormal>::qnContainerMesh(const PointVector& points, const TriangleVector& triangles,
                                                     Units units, T precision)
    : measures::qnMeasurable(units), m_triangles(new TriangleVector(triangles)), m_points(new PointVector(points)),
      m_precision(precision)
{
}

// No elements are copied, so later writes through this mesh, such as Scale or SetPoint, show up
// for the other holders of the arrays.
template <typename T, typename TPoint, typename TNormal>
qnContainerMesh<T, TPoint, TNormal>::qnContainerMesh(const PointVectorPtr& points, const TriangleVectorPtr& triangles,
                                                     Units units, T precision)
    : measures::qnMeasurable(units), m_triangles(triangles), m_points(points), m_precision(precision)
{
}

// Releases the triangles before the points; the implicit destruction of the members would go the
// other way round. An array that someone else still holds lives on.
template <typename T, typename TPoint, typename TNormal> qnContainerMesh<T, TPoint, TNormal>::~qnContainerMesh()
{
    m_triangles.Reset();
    m_points.Reset();
}

template <typename T, typename TPoint, typename TNormal>
qnContainerMesh<T, TPoint, TNormal>& qnContainerMesh<T, TPoint, TNormal>::operator=(const qnContainerMesh& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// The first coordinate pair further apart than the tolerance decides. With a tolerance of 0.1,
// (1.05, 2, 0) comes before (1.00, 5, 0), because the x values tie and y decides. Ties do not
// chain: 0 ties with 0.08 and 0.08 with 0.16, yet 0 comes before 0.16. A pair containing NaN
// counts as tied.
template <typename T, typename TPoint, typename TNormal>
inline bool qnContainerMesh<T, TPoint, TNormal>::IsLessTolerant(const position_type& a, const position_type& b, T tolerance)
{
    if (std::fabs(a.x - b.x) > tolerance)
        return a.x < b.x;
    if (std::fabs(a.y - b.y) > tolerance)
        return a.y < b.y;
    if (std::fabs(a.z - b.z) > tolerance)
        return a.z < b.z;
    return false;
}

// ChangeUnits calls this before it stores the new unit, with the factor 1.0 when the values are to
// be kept. Triangles and m_precision are not touched.
template <typename T, typename TPoint, typename TNormal>
void qnContainerMesh<T, TPoint, TNormal>::Scale(const Units& /*newUnits*/, const double& factor)
{
    // The detour through float applies to a double mesh too, so 1 / 25.4 has single precision
    // there as well.
    const T f = static_cast<T>(static_cast<float>(factor));
    const PointIterator end = GetPointsEnd();
    for (PointIterator it = GetPointsBegin(); it != end; ++it)
    {
        position_type p = PointTraits::template Position<T>(*it);
        p.x *= f;
        p.y *= f;
        p.z *= f;
        PointTraits::template SetPosition<T>(*it, p);
    }
}

// Units are compared first, so meshes that differ in both respects report 3512. In a float mesh,
// precisions of 1e-6 and 1e-5 differ by 9e-6, more than the permitted 1e-6, and report 3515.
template <typename T, typename TPoint, typename TNormal>
void qnContainerMesh<T, TPoint, TNormal>::CheckCompatible(const qnContainerMesh& other) const
{
    if (GetUnits() != other.GetUnits())
        detail::ThrowUnitsMismatch();
    if (std::fabs(m_precision - other.m_precision) > qnMeshPrecision<T>::mismatch)
        detail::ThrowPrecisionMismatch();
}

template <typename T, typename TPoint, typename TNormal>
void qnContainerMesh<T, TPoint, TNormal>::Append(const qnContainerMesh& other)
{
    CheckCompatible(other);
    if (other.GetNumberOfPoints() == 0)
        return;
    // The normals are recomputed after the copy, as the loop below does for appended triangles, so
    // the source's stored normals are not taken over on either path.
    if (GetNumberOfPoints() == 0)
    {
        CopyFrom(other);
        RecalculateNormals();
        return;
    }
    PointVector& points = *m_points;
    TriangleVector& triangles = *m_triangles;
    const std::size_t ownPoints = points.size();
    const std::size_t otherPoints = other.GetNumberOfPoints();
    const std::size_t ownTriangles = triangles.size();
    const std::size_t otherTriangles = other.GetNumberOfTriangles();
    // With the room reserved, the push_back calls below do not reallocate. The source iterator and
    // otherTris therefore stay valid even when both meshes use the same arrays.
    points.reserve(ownPoints + otherPoints);
    triangles.reserve(ownTriangles + otherTriangles);
    // Taken after the reserve and bounded by the counts: the other mesh may be this one.
    const PointConstIterator source = other.GetPointsBegin();
    for (std::size_t i = 0; i < otherPoints; ++i)
        points.push_back(source[static_cast<std::ptrdiff_t>(i)]);
    // The appended points begin at the old point count: with 8 own points, the other mesh's index
    // 2 becomes 10.
    const std::uint32_t offset = static_cast<std::uint32_t>(ownPoints);
    const TriangleVector& otherTris = *other.m_triangles;
    for (std::size_t i = 0; i < otherTriangles; ++i)
    {
        triangle_type t = otherTris[i];
        t.indices[0] += offset;
        t.indices[1] += offset;
        t.indices[2] += offset;
        triangles.push_back(t);
        // Needs the shifted indices and the appended points in place, since the normal is computed
        // from this mesh's own arrays.
        RecalculateNormal(triangles.size() - 1);
    }
}

// Walks both point arrays with one cursor each, like the merge step of a merge sort, and notes for
// every old index its place in the joined array. Coinciding points are recognised only where the
// cursors meet, so how fully the meshes join depends on both arrays being in the tolerant order.
template <typename T, typename TPoint, typename TNormal>
void qnContainerMesh<T, TPoint, TNormal>::Merge(const qnContainerMesh& other)
{
    CheckCompatible(other);
    if (&other == this)
    {
        // The walk empties this mesh's array while reading the other's.
        const qnContainerMesh copy(other);
        Merge(copy);
        return;
    }
    if (GetNumberOfPoints() == 0)
    {
        CopyFrom(other);
        return;
    }
    if (other.GetNumberOfPoints() == 0)
        return;

    PointVector& points = *m_points;
    TriangleVector& triangles = *m_triangles;
    const std::size_t otherCount = other.GetNumberOfPoints();
    const TriangleVector& otherTris = *other.m_triangles;

    // Everything that can fail to allocate comes before the arrays change.
    std::vector<std::uint32_t> ownMap(points.size());
    std::vector<std::uint32_t> otherMap(otherCount);
    TriangleVector mergedTriangles;
    mergedTriangles.reserve(triangles.size() + otherTris.size() + 2);
    PointVector merged;
    merged.reserve(points.size() + otherCount + 2);
    // The own array is read in place: nothing writes to it before the final swap.
    const PointVector& own = points;

    const T p = m_precision;
    const PointConstIterator otherBegin = other.GetPointsBegin();
    const PointConstIterator otherEnd = other.GetPointsEnd();
    std::size_t a = 0;
    std::size_t b = 0;
    const std::size_t ownCount = own.size();
    const std::size_t walkOther = static_cast<std::size_t>(otherEnd - otherBegin);
    // With a tolerance of 0.1 and points that differ in x alone, own values 0, 1 and other values
    // 1, 2 give merged 0, 1, 2, ownMap 0, 1 and otherMap 1, 2.
    while (a < ownCount && b < walkOther)
    {
        const TPoint& pa = own[a];
        const TPoint& pb = otherBegin[static_cast<std::ptrdiff_t>(b)];
        const position_type& qa = PointTraits::template Position<T>(pa);
        const position_type& qb = PointTraits::template Position<T>(pb);
        const std::uint32_t next = static_cast<std::uint32_t>(merged.size());
        if (IsLessTolerant(qa, qb, p))
        {
            merged.push_back(pa);
            ownMap[a++] = next;
        }
        else if (IsLessTolerant(qb, qa, p))
        {
            merged.push_back(pb);
            otherMap[b++] = next;
        }
        else
        {
            // Neither point comes first, so they count as one: this mesh's version is kept and
            // both maps name it. Both cursors advance, so a point joins with at most one point of
            // the other mesh, and duplicates inside one array stay separate.
            merged.push_back(pa);
            ownMap[a++] = next;
            otherMap[b++] = next;
        }
    }
    // At least one of the two tails is empty by now. What is left in the other has no counterpart
    // and goes over as it is.
    for (; a < ownCount; ++a)
    {
        ownMap[a] = static_cast<std::uint32_t>(merged.size());
        merged.push_back(own[a]);
    }
    for (; b < walkOther; ++b)
    {
        otherMap[b] = static_cast<std::uint32_t>(merged.size());
        merged.push_back(otherBegin[static_cast<std::ptrdiff_t>(b)]);
    }

    // The stored indices serve as plain subscripts into the maps, so they must lie below the point
    // counts. Normals are carried over unchanged, and a triangle present in both meshes appears
    // twice in the result.
    for (const triangle_type& t : triangles)
    {
        triangle_type r = t;
        for (int c = 0; c < 3; ++c)
            r.indices[c] = ownMap[t.indices[c]];
        mergedTriangles.push_back(r);
    }
    for (const triangle_type& t : otherTris)
    {
        triangle_type r = t;
        for (int c = 0; c < 3; ++c)
            r.indices[c] = otherMap[t.indices[c]];
        mergedTriangles.push_back(r);
    }

    // Exact-size copies, swapped into the array objects other holders share.
    PointVector exactPoints(merged.begin(), merged.end());
    TriangleVector exactTriangles(mergedTriangles.begin(), mergedTriangles.end());
    // Swapping vectors allocates nothing, so points and triangles change together; a failed
    // allocation further up leaves both as they were.
    points.swap(exactPoints);
    triangles.swap(exactTriangles);
}

// Exchanges the pointers and not the contents, so former co-holders keep the old data. Units and
// precision stay as they are, and the vertex indices are not checked here.
template <typename T, typename TPoint, typename TNormal>
void qnContainerMesh<T, TPoint, TNormal>::SetData(PointVectorPtr points, TriangleVectorPtr triangles)
{
    m_points = points;
    m_triangles = triangles;
}

template <typename T, typename TPoint, typename TNormal>
void qnContainerMesh<T, TPoint, TNormal>::SetFromCollector(const qnTriangleCollector<T>& collector)
{
    // The predicate accepts every pair, so lying within the join limit is the sole condition for
    // joining.
    SetFromPointCollector(collector, [](const qnTPoint3d<T>&, const qnTPoint3d<T>&) { return true; });
}

template <typename T, typename TPoint, typename TNormal>
template <typename TCollector, typename SameData>
void qnContainerMesh<T, TPoint, TNormal>::SetFromPointCollector(const TCollector& collector, SameData sameData)
{
    using CollectorPoints = typename TCollector::PointVector;
    using SourcePoint = typename CollectorPoints::value_type;
    using SourceTraits = qnMeshPointTraits<SourcePoint>;
    const CollectorPoints& source = *collector.points;
    // Without points the mesh stays as it is, its precision included.
    if (source.empty())
        return;
    const auto& sourceTriangles = *collector.triangles;
    const T tolerance = collector.tolerance;

    // Indices are sorted in place of the points. The source keeps its order, so the old corner
    // indices of the triangles can still be looked up in group later.
    std::vector<std::uint32_t> order(source.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    bool sorted = false;
    // The linear sort builds its keys from 32-bit floats, so a double mesh goes straight to the
    // merge sort. Where it declines, order is still the identity that the merge sort starts from.
    if constexpr (std::is_same<T, float>::value)
        sorted = detail::SortIfSeparated(
            order, [&source](std::uint32_t i) -> const qnTPoint3d<T>& { return SourceTraits::template Position<T>(source[i]); },
            tolerance);
    if (!sorted)
        detail::TolerantStableSort(order, [&source, tolerance](std::uint32_t a, std::uint32_t b) {
            return IsLessTolerant(SourceTraits::template Position<T>(source[a]),
                                  SourceTraits::template Position<T>(source[b]), tolerance);
        });

    // Groups along the sorted list, each compared with its first member.
    const double limit = detail::qnJoinLimit<T>::value;
    // group leads from a source point to its new number, and representatives leads from that
    // number back to the source point that stands for it.
    std::vector<std::uint32_t> group(source.size());
    std::vector<std::uint32_t> representatives;
    representatives.reserve(source.size());
    std::uint32_t current = 0;
    representatives.push_back(order[0]);
    group[order[0]] = 0;
    // Comparing with the first member keeps a group from creeping along a row of close points.
    // With a limit of 1e-6, x values 0, 0.8e-6 and 1.6e-6 form two groups: the second joins the
    // first, while the third is too far from 0 and starts its own.
    for (std::size_t k = 1; k < order.size(); ++k)
    {
        const SourcePoint& point = source[order[k]];
        const SourcePoint& representative = source[representatives[current]];
        const qnTPoint3d<T>& p = SourceTraits::template Position<T>(point);
        const qnTPoint3d<T>& r = SourceTraits::template Position<T>(representative);
        // A NaN coordinate makes its comparison false, so such a point does not join. sameData
        // comes last and is asked just for pairs that are close enough.
        const bool joins = std::fabs(static_cast<double>(p.x) - static_cast<double>(r.x)) <= limit &&
                           std::fabs(static_cast<double>(p.y) - static_cast<double>(r.y)) <= limit &&
                           std::fabs(static_cast<double>(p.z) - static_cast<double>(r.z)) <= limit &&
                           sameData(point, representative);
        if (!joins)
        {
            ++current;
            representatives.push_back(order[k]);
        }
        group[order[k]] = current;
    }

    // Built aside, then swapped in, so that a failure leaves the mesh as it was.
    PointVector newPoints;
    newPoints.reserve(representatives.size());
    // The new points come out in sorted order, the same kind of order that Merge walks along.
    for (const std::uint32_t r : representatives)
    {
        // Points of the same type are copied whole; from another type only the position is passed
        // on.
        if constexpr (std::is_same<SourcePoint, TPoint>::value)
            newPoints.push_back(source[r]);
        else
            newPoints.push_back(PointTraits::template FromPosition<T>(SourceTraits::template Position<T>(source[r])));
    }

    constexpr bool kSameTypes = std::is_same<TriangleVector, typename TCollector::TriangleVector>::value &&
                                std::is_same<PointVector, CollectorPoints>::value;
    bool sharedTriangles = false;
    bool sharedPoints = false;
    // Decided at compile time, because pointers to unrelated array types could not be compared.
    // With different types nothing can be shared, and both flags stay false.
    if constexpr (kSameTypes)
    {
        sharedTriangles = m_triangles.Get() == collector.triangles.Get();
        sharedPoints = m_points.Get() == collector.points.Get();
    }

    TriangleVectorPtr triangles = m_triangles;
    // An array that the collector does not hold is replaced by a fresh copy of the collector's
    // triangles, so other holders of the mesh's old array keep it unchanged.
    if (!sharedTriangles)
    {
        TriangleVectorPtr copy(new TriangleVector());
        copy->reserve(sourceTriangles.size());
        for (const auto& t : sourceTriangles)
            copy->push_back(triangle_type(t.indices[0], t.indices[1], t.indices[2], t.normal));
        triangles = copy;
    }
    // If the collector holds the mesh's point array, a new array takes its place, so that the swap
    // below leaves the collector's points alone. Otherwise the existing array object is refilled,
    // and its other holders see the new points.
    PointVectorPtr points = sharedPoints ? PointVectorPtr(new PointVector()) : m_points;
    PointVector& target = *points;

    // The vectors are complete at this point; the steps from here on assign, renumber and swap.
    m_precision = tolerance;
    for (triangle_type& t : *triangles)
    {
        // With group 0, 1, 0, 2 the corners 2, 1, 3 become 0, 1, 2. Two corners can land in the
        // same group; the triangle then stays in the list with a repeated index.
        t.indices[0] = group[t.indices[0]];
        t.indices[1] = group[t.indices[1]];
        t.indices[2] = group[t.indices[2]];
    }
    target.swap(newPoints);
    m_points = points;
    m_triangles = triangles;
}

template <typename T, typename TPoint, typename TNormal>
typename qnContainerMesh<T, TPoint, TNormal>::PointConstIterator
qnContainerMesh<T, TPoint, TNormal>::GetPointsBegin() const
{
    return static_cast<const PointVector&>(*m_points).begin();
}

template <typename T, typename TPoint, typename TNormal>
typename qnContainerMesh<T, TPoint, TNormal>::PointIterator qnContainerMesh<T, TPoint, TNormal>::GetPointsBegin()
{
    return m_points->begin();
}

template <typename T, typename TPoint, typename TNormal>
typename qnContainerMesh<T, TPoint, TNormal>::PointConstIterator
qnContainerMesh<T, TPoint, TNormal>::GetPointsEnd() const
{
    return static_cast<const PointVector&>(*m_points).end();
}

template <typename T, typename TPoint, typename TNormal>
typename qnContainerMesh<T, TPoint, TNormal>::PointIterator qnContainerMesh<T, TPoint, TNormal>::GetPointsEnd()
{
    return m_points->end();
}

template <typename T, typename TPoint, typename TNormal>
void qnContainerMesh<T, TPoint, TNormal>::SetPoint(std::size_t index, const TPoint& point, bool recalculateNormals)
{
    PointVector& points = *m_points;
    if (index >= points.size())
        detail::ThrowIndexRange(points.size() - 1, index);
    points[index] = point;
    // Comes after the assignment, because the normals are computed from the stored points. A
    // caller that moves many points can leave the flag off and call RecalculateNormals once at the
    // end.
    if (recalculateNormals)
        RecalculateNormalsAtPoint(index);
}

template <typename T, typename TPoint, typename TNormal>
void qnContainerMesh<T, TPoint, TNormal>::SetPointPosition(std::size_t index, const position_type& position,
                                                           bool recalculateNormals)
{
    PointVector& points = *m_points;
    if (index >= points.size())
        detail::ThrowIndexRange(points.size() - 1, index);
    // Goes through the point traits to set the position, where SetPoint assigns the whole point.
    PointTraits::template SetPosition<T>(points[index], position);
    if (recalculateNormals)
        RecalculateNormalsAtPoint(index);
}

template <typename T, typename TPoint, typename TNormal> void qnContainerMesh<T, TPoint, TNormal>::Clear()
{
    m_points->clear();
    m_triangles->clear();
}

template <typename T, typename TPoint, typename TNormal>
typename qnContainerMesh<T, TPoint, TNormal>::PointVector& qnContainerMesh<T, TPoint, TNormal>::GetPoints()
{
    return *m_points;
}

template <typename T, typename TPoint, typename TNormal>
const typename qnContainerMesh<T, TPoint, TNormal>::PointVector&
qnContainerMesh<T, TPoint, TNormal>::GetPoints() const
{
    return *m_points;
}

template <typename T, typename TPoint, typename TNormal>
typename qnContainerMesh<T, TPoint, TNormal>::TriangleVector& qnContainerMesh<T, TPoint, TNormal>::GetTriangles()
{
    return *m_triangles;
}

template <typename T, typename TPoint, typename TNormal>
const typename qnContainerMesh<T, TPoint, TNormal>::TriangleVector&
qnContainerMesh<T, TPoint, TNormal>::GetTriangles() const
{
    return *m_triangles;
}

template <typename T, typename TPoint, typename TNormal>
void qnContainerMesh<T, TPoint, TNormal>::CheckVertexIndices() const
{
    // With 4 points, index 3 passes and index 4 throws. In a mesh without points the first
    // triangle already throws.
    const std::size_t count = m_points->size();
    for (const triangle_type& triangle : *m_triangles)
        for (const auto index : triangle.indices)
            if (static_cast<std::size_t>(index) >= count)
                detail::ThrowVertexIndexBeyondPoints();
}

template <typename T, typename TPoint, typename TNormal>
const TPoint& qnContainerMesh<T, TPoint, TNormal>::GetPoint(std::size_t index) const
{
    const PointVector& points = *m_points;
    if (index >= points.size())
        detail::ThrowIndexRange(points.size() - 1, index);
    return points[index];
}

template <typename T, typename TPoint, typename TNormal>
const TPoint& qnContainerMesh<T, TPoint, TNormal>::GetTriangleVertex(std::size_t triangle, std::size_t corner) const
{
    const TriangleVector& triangles = *m_triangles;
    if (triangle >= triangles.size())
        detail::ThrowIndexRange(triangles.size() - 1, triangle);
    if (corner > 2)
        detail::ThrowIndexRange(2, corner);
    return (*m_points)[triangles[triangle].indices[corner]];
}

template <typename T, typename TPoint, typename TNormal>
const TPoint& qnContainerMesh<T, TPoint, TNormal>::GetTriangleCorner(std::uint64_t triangle, int corner) const
{
    if (m_triangles.IsNull())
        misc::ThrowNullPointerAccess();
    const TriangleVector& triangles = *m_triangles;
    if (triangle >= triangles.size())
        detail::ThrowIndexRange(triangles.size() - 1, static_cast<std::size_t>(triangle));
    // The cast turns a negative corner into a large number, -1 into 4294967295, so one comparison
    // covers both ends of the range.
    const unsigned int c = static_cast<unsigned int>(corner);
    if (c > 2)
        detail::ThrowIndexRange(2, c);
    if (m_points.IsNull())
        misc::ThrowNullPointerAccess();
    const PointVector& points = *m_points;
    const std::uint32_t index = triangles[static_cast<std::size_t>(triangle)].indices[c];
    if (index >= points.size())
        detail::ThrowIndexRange(points.size() - 1, index);
    return points[index];
}

template <typename T, typename TPoint, typename TNormal>
void qnContainerMesh<T, TPoint, TNormal>::GetTriangleVertex(std::size_t triangle, std::size_t corner,
                                                            TPoint& point) const
{
    point = GetTriangleVertex(triangle, corner);
}

// The length of the result is twice the triangle's area, and its direction follows the corner
// order: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), and swapping two corners reverses it. Apart from
// rounding, a triangle without area gives the zero vector.
template <typename T, typename TPoint, typename TNormal>
void qnContainerMesh<T, TPoint, TNormal>::RecalculateNormal(std::size_t triangle)
{
    const PointVector& points = *m_points;
    triangle_type& t = (*m_triangles)[triangle];
    const position_type& p0 = PointTraits::template Position<T>(points[t.indices[0]]);
    const position_type& p1 = PointTraits::template Position<T>(points[t.indices[1]]);
    const position_type& p2 = PointTraits::template Position<T>(points[t.indices[2]]);
    const position_type n = (p1 - p0).Cross(p2 - p0);
    // Copied by component, so the type of the stored normal may differ from the position type.
    t.normal.x = n.x;
    t.normal.y = n.y;
    t.normal.z = n.z;
}

template <typename T, typename TPoint, typename TNormal> void qnContainerMesh<T, TPoint, TNormal>::RecalculateNormals()
{
    const std::size_t count = m_triangles->size();
    for (std::size_t i = 0; i < count; ++i)
        RecalculateNormal(i);
}

template <typename T, typename TPoint, typename TNormal>
void qnContainerMesh<T, TPoint, TNormal>::RecalculateNormalsAtPoint(std::size_t pointIndex)
{
    const TriangleVector& triangles = *m_triangles;
    int found = 0;
    for (std::size_t i = 0; i < triangles.size() && found < 3; ++i)
    {
        const triangle_type& t = triangles[i];
        // One condition covers the three corners, so a triangle that names the point twice is
        // recomputed and counted once.
        if (t.indices[0] == pointIndex || t.indices[1] == pointIndex || t.indices[2] == pointIndex)
        {
            RecalculateNormal(i);
            ++found;
        }
    }
}

template <typename T, typename TPoint, typename TNormal>
void qnContainerMesh<T, TPoint, TNormal>::CopyFrom(const qnContainerMesh& other)
{
    // Copying onto itself would first drop a shared array and then copy the empty one.
    if (&other == this)
        return;
    // Arrays held by this mesh alone are kept and assigned into. If the source shares an array
    // that is dropped here, it still holds it, so its data is there for the copy below.
    if (m_points.GetRefCount() > 1)
        m_points = PointVectorPtr(new PointVector());
    if (m_triangles.GetRefCount() > 1)
        m_triangles = TriangleVectorPtr(new TriangleVector());
    *m_points = *other.m_points;
    *m_triangles = *other.m_triangles;
    // The copied coordinates are already in the source's unit, so the values are kept and just the
    // unit changes. Without the flag, a copied 254 going from millimetres to inches would turn
    // into 10.
    if (GetUnits() != other.GetUnits())
        ChangeUnits(other.GetUnits(), true);
    m_precision = other.m_precision;
}
} // namespace cadcam
