/*
 * Lowers the nails of a height field to the underside of capsule sides and spheres or to a single
 * given height, and buffers a border's intervals by grid row. A writer wraps its record in a
 * shape: Height yields the candidate for a nail, and Normal then relies on the terms Height left
 * behind. Spheres can take a block path, four nails to a vector, in place of the nail loop. Row
 * buffers need CreateRing or CreateRingForTool before FillFromBorder, since filling is cut to the
 * capacity set there.
 */
#include "SolidIntersection/Intersectors/qnvSIRowWriters.h"

#include "SolidIntersection/FaceScanning/qnvSIExtendedInterval.h"

#include "qnvSINailLowering.h"

#include <cmath>
#include <limits>

namespace Ardeval
{
namespace SI
{
// ---------------------------------------------------------------- row buffers

template <class I> void RowBufferOf<I>::SetRows(std::int32_t firstRow_, std::int64_t last)
{
    firstRow = firstRow_;
    // Counted in 64 bits, as the difference can exceed 32. Rows 5 to 9 give 5; first 5 with last 3
    // gives -1 and so an empty buffer. Rows beyond the capacity are dropped at the high end.
    const std::int64_t n = last - std::int64_t(firstRow_) + 1;
    // The owner sizes the capacity for every border of its tool.
    count = std::int32_t(std::max<std::int64_t>(0, std::min<std::int64_t>(n, capacity)));
}

template <class I> void RowBufferOf<I>::CreateRing(RowBufferOf (&ring)[4], std::int32_t capacity)
{
    // The old rows are released first, so old and new arrays do not take up memory together.
    FreeRing(ring);
    for (RowBufferOf& buffer : ring)
    {
        buffer.rows.reset(new I[std::size_t(std::max(capacity, 0))]);
        buffer.capacity = capacity;
        buffer.Reset();
    }
}

template <class I>
void RowBufferOf<I>::CreateRingForTool(RowBufferOf (&ring)[4], float diameter, const FieldScanner& grid)
{
    // The finer spacing gives enough rows along either axis. A diameter of 10 at spacing 0.5 gives
    // 20 + 3 = 23: up to 21 grid lines fall within the diameter, and two are spare.
    const float spacing = std::min(grid.rowSpacing, grid.columnSpacing);
    CreateRing(ring, std::int32_t(diameter / spacing) + 3);
}

template <class I> void RowBufferOf<I>::FreeRing(RowBufferOf (&ring)[4])
{
    for (RowBufferOf& buffer : ring)
    {
        buffer.rows.reset();
        buffer.capacity = 0;
        buffer.Reset();
    }
}

template <class I>
template <class J>
void RowBufferOf<I>::FillFromBorder(RowBufferOf& buffer, const qnvBordersEndingBase<J>& border,
                                    const FieldScanner& sc)
{
    const J range = border.GetRange();
    const std::int32_t first = FirstRowAt(sc, range.low);
    const std::int32_t last = LastRowAt(sc, range.high);
    // The buffer starts at the border's own first row, even a negative one, while the loop fills
    // only rows on the field. For rows -2 to 3, rows 0 to 3 are written and the other two keep
    // their old contents.
    buffer.SetRows(first, last);
    buffer.openBelow = border.IsOpenBelow();
    buffer.openAbove = border.IsOpenAbove();
    const std::int64_t end = std::min<std::int64_t>(buffer.LastRow(), sc.rowCount - 1);
    for (std::int64_t i = std::max(first, 0); i <= end; ++i)
        buffer.Row(std::int32_t(i)) = border.GetInterval(RowCoordinate(sc, std::int32_t(i)));
}

template struct RowBufferOf<qnvSIInterval>;
template struct RowBufferOf<qnvSIExtInterval>;
template void RowBufferOf<qnvSIInterval>::FillFromBorder(RowBufferOf&,
                                                         const qnvBordersEndingBase<qnvSIInterval>&,
                                                         const FieldScanner&);
template void RowBufferOf<qnvSIExtInterval>::FillFromBorder(RowBufferOf&,
                                                            const qnvBordersEndingBase<qnvSIExtInterval>&,
                                                            const FieldScanner&);
template void RowBufferOf<qnvSIExtInterval>::FillFromBorder(RowBufferOf&,
                                                            const qnvBordersEndingBase<qnvSIInterval>&,
                                                            const FieldScanner&);

// ---------------------------------------------------------------- nail range

std::pair<std::int32_t, std::int32_t> ComputeNailRange(const FieldScanner& sc, float r, const qnvSIPoint2& v,
                                                       const qnvSIPoint3& start, const qnvSIPoint3& end)
{
    // The lower end is widened by e, the higher one by the full r unless both are level. With r =
    // 1, v.x = 0.6 and ends at y 2, z 0 and y 6, z 1, the span runs from y 1.4 to 7; at equal z it
    // would stop at 6.6.
    const bool endIsHigher = end.z >= start.z;
    const qnvSIPoint3& lower = endIsHigher ? start : end;
    const qnvSIPoint3& higher = endIsHigher ? end : start;
    const bool level = higher.z == lower.z;
    const float e = std::fabs(v.x) * r;
    const float reach = level ? e : r;
    std::int32_t first, last;
    if (higher.y >= lower.y)
    {
        first = FirstColumnAt(sc, lower.y - e);
        last = LastColumnAt(sc, higher.y + reach);
    }
    else
    {
        first = FirstColumnAt(sc, higher.y - reach);
        last = LastColumnAt(sc, lower.y + e);
    }
    // Clamping can leave first above last, which means that no column is covered.
    return {std::max(first, 0), std::min(last, sc.columnCount - 1)};
}

// ---------------------------------------------------------------- writers

namespace
{
// Shapes keep copies of their records so that the nail stores cannot alias
// them; the scratch of the last nail goes back to the record afterwards.
struct CapsuleSide
{
    CapsuleSideRecord s;
    float x;

    float Height(std::int32_t, float y)
    {
        // The split has to come before HalfChord, which works on pA and pB. cosE is a divisor
        // below and must not be 0.
        const float t = SplitAlong(x - s.sA, y - s.sB, s.vA, s.vB, s.pA, s.pB);
        s.h = HalfChord(s.pA, s.pB, s.r, s.rSquared);
        return s.sz + (t * s.sinE - s.h) / s.cosE;
    }
    // Uses h, pA and pB of the latest Height call, so it fits that nail alone. The vector points
    // from the surface towards the axis and is not scaled to length one: v (1, 0), p (0, 3), h 4,
    // sinE 0 and cosE 1 give w = 3 and the normal (0, -3, 4).
    void Normal(float n[3]) const
    {
        const float w = s.vA * s.pB - s.vB * s.pA;
        n[0] = w * s.vB - s.h * s.sinE * s.vA;
        n[1] = -w * s.vA - s.h * s.sinE * s.vB;
        n[2] = s.h * s.cosE;
    }
};

struct SphereSide
{
    SphereRowRecord s;
    float x;

    float Height(std::int32_t, float y)
    {
        const float d = x - s.cA, l = y - s.cB;
        // With radius 5, d = 3 and l = 0 the root is 4, the height cz - 4 and the normal (-3, 0,
        // 4). Beyond the sphere's outline the root's argument is negative and the height becomes
        // NaN.
        const float h = std::sqrt(s.rSquared - (l * l + d * d));
        s.d = -d;
        s.l = -l;
        s.h = h;
        return s.cz - h;
    }
    void Normal(float n[3]) const
    {
        n[0] = s.d;
        n[1] = s.l;
        n[2] = s.h;
    }
};

// Gives the same height for whichever column is asked, so a single nail can go through the row
// loop.
struct OneNail : GivenNormal
{
    float z;

    float Height(std::int32_t, float) const { return z; }
};
} // namespace

template <bool S, bool B, bool C>
void WriteCapsuleSideRow(FieldScanner& sc, CapsuleSideRecord& side, std::int32_t a, float x, float lo,
                         float hi, const NailWindow& window)
{
    WriteRecordRow<S, B, C, CapsuleSide>(sc, side, a, x, lo, hi, window);
}

#if defined(__SSE2__)
namespace
{
// The sphere's nails of a cutting row without reports: the candidates of a
// block of nails first, four to a vector with their roots, then the nails.
// The same terms as SphereSide's, so the same bits: the root is exact either
// way. A changed nail takes its normal from the terms kept per nail; the
// record's scratch ends as the last nail's, as nail by nail.
template <class V, bool BoundEnds>
void LowerSphereNailsInBlocks(FieldScanner& sc, SphereRowRecord& sphere, std::int32_t a, float x,
                              std::int32_t first, std::int32_t last)
{
    // In a swapped row the next nail is the next element; otherwise it lies sc.step lines of
    // elementStride elements further on.
    const std::ptrdiff_t stride = V::kSwapped ? 1 : std::ptrdiff_t(sc.step) * sc.elementStride;
    qnvSurfaceElement* e =
        V::kSwapped ? sc.elements + first + std::ptrdiff_t(sc.step * a + sc.offset) * sc.elementStride
                    : sc.elements + a + std::ptrdiff_t(sc.step * first + sc.offset) * sc.elementStride;
    // Kept as an integer because the address can lie beyond the array near the row's end, where
    // pointer arithmetic is undefined. Prefetching such an address does not fault.
    const std::uintptr_t ahead =
        static_cast<std::uintptr_t>(kPrefetchNails * stride * std::ptrdiff_t(sizeof(qnvSurfaceElement)));
    const float d = x - sphere.cA;
    const __m128 dd = _mm_set1_ps(d * d), rSquared = _mm_set1_ps(sphere.rSquared);
    const __m128 cB = _mm_set1_ps(sphere.cB), cz = _mm_set1_ps(sphere.cz);
    const __m128 bottom = _mm_set1_ps(qnvHeightField2d::kBottom);
    const __m128 spacing = _mm_set1_ps(sc.columnSpacing), origin = _mm_set1_ps(sc.columnOrigin);
    const std::uint32_t columnStep = std::uint32_t(sc.columnStep);
    // The lanes lie 0, 1, 2 and 3 steps on: with columnStep 2 and columnOffset 1, a block starting
    // at nail 0 begins with columns 1, 3, 5, 7.
    const __m128i laneSteps = _mm_set_epi32(std::int32_t(3 * columnStep), std::int32_t(2 * columnStep),
                                            std::int32_t(columnStep), 0);
    const __m128i fourSteps = _mm_set1_epi32(std::int32_t(4 * columnStep));
    const ChangedNailFlag flag(sc.stamp);
    const std::int32_t stamp = StampOf(sc.stamp);
    const float across = -d;
    ChangedNails tally;
    // A cutting row along X keeps the highest height it leaves, to bound
    // its end blocks with (a NaN height is never lowered, as in the loop).
    constexpr bool kBounds = BoundEnds && V::kSwapped && V::kMarkGroups;
    float left = -std::numeric_limits<float>::infinity();
    // The aligned vector stores below need the 16-byte alignment.
    alignas(16) float heights[kHeightBlock], along[kHeightBlock], roots[kHeightBlock];
    std::int32_t count = 0;
    for (std::int64_t b = first; b <= last; b += kHeightBlock)
    {
        const std::int32_t k0 = std::int32_t(b);
        count = std::int32_t(std::min<std::int64_t>(kHeightBlock, last - b + 1));
        // The column index counts up in 32 bits without a wrap, as its products do.
        __m128i column = _mm_add_epi32(
            _mm_set1_epi32(std::int32_t(columnStep * std::uint32_t(k0) + std::uint32_t(sc.columnOffset))),
            laneSteps);
        // Works in whole vectors: for 6 remaining nails, those at j = 0 and j = 4 fill eight
        // lanes, and the loop after this one reads just the first six.
        for (std::int32_t j = 0; j < WholeLanes(count); j += 4)
        {
            const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(column), spacing), origin);
            const __m128 l = _mm_sub_ps(y, cB);
            const __m128 h = _mm_sqrt_ps(_mm_sub_ps(rSquared, _mm_add_ps(_mm_mul_ps(l, l), dd)));
            const __m128 z = _mm_sub_ps(cz, h);
            // std::max(z, bottom): bottom only where z < bottom.
            const __m128 below = _mm_cmplt_ps(z, bottom);
            _mm_store_ps(heights + j, _mm_or_ps(_mm_and_ps(below, bottom), _mm_andnot_ps(below, z)));
            _mm_store_ps(along + j, l);
            _mm_store_ps(roots + j, h);
            column = _mm_add_epi32(column, fourSteps);
        }
        // e runs on from block to block, and the continue below still advances it, so it stays on
        // nail k0 + j.
        for (std::int32_t j = 0; j < count; ++j, e += stride)
        {
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(e) + ahead));
            const float z = heights[j];
            if constexpr (kBounds)
            {
                // The height the nail is left at, without a branch.
                const float h = e->height;
                left = std::max(left, z < h ? z : h);
            }
            // The negated test skips the nail when either side is NaN, as beyond the sphere's
            // outline, and also when the heights are equal.
            if (!(e->height > z))
                continue;
            const float l = -along[j];
            e->height = z;
            e->vertexData.deviation = -1;
            e->vertexData.normal[0] = V::kSwapped ? l : across;
            e->vertexData.normal[1] = V::kSwapped ? across : l;
            // The root falls to 0 at the sphere's outline; the floor keeps the vertical part at
            // kMinNormalZ or more.
            e->vertexData.normal[2] = std::max(roots[j], kMinNormalZ);
            e->vertexData.stamp = stamp;
            e->vertexData.flag0 = flag.Of(e->vertexData.flag0);
            ++tally.count;
            if constexpr (V::kMarkGroups)
            {
                // Nails are visited in ascending order, so the first change sets the lower end and
                // the latest one the upper end.
                if (tally.first < 0)
                    tally.first = k0 + j;
                tally.last = k0 + j;
            }
        }
    }
    // Taken from the last nail whether it changed or not, as the signs in SphereSide::Height
    // require. The index count - 1 needs a range that is not empty, which the caller checks.
    sphere.d = across;
    sphere.l = -along[count - 1];
    sphere.h = roots[count - 1];
    if (tally.count > 0)
        sc.changed = true;
    if constexpr (V::kMarkGroups)
    {
        if (tally.last >= 0)
            MarkGroupsChanged<V::kSwapped>(sc, a, tally.first, tally.last);
    }
    if constexpr (kBounds)
        BoundVisitEnds(sc, a, first, last, left);
    sc.visitedNails += last - first + 1;
    sc.changedNails += tally.count;
}
} // namespace
#endif

template <bool S, bool B, bool C>
void WriteSphereNails(FieldScanner& sc, SphereRowRecord& sphere, std::int32_t a, float x, std::int32_t first,
                      std::int32_t last, bool boundEnds)
{
    static_cast<void>(boundEnds);
#if defined(__SSE2__)
    // Reports and stamps beyond the last move take the nail loop.
    if constexpr (!C)
    {
        if (first <= last && (!sc.reportsNails || sc.caller.TargetsDoNothing()) &&
            !(sc.stamp.move > qnvVertexData::kMaxMoveIndex))
        {
            // The run-time flag becomes a template argument, so the loop over the nails need not
            // test it. The general loop further down ignores the flag.
            if (boundEnds)
                LowerSphereNailsInBlocks<ScanVariant<S, B, C>, true>(sc, sphere, a, x, first, last);
            else
                LowerSphereNailsInBlocks<ScanVariant<S, B, C>, false>(sc, sphere, a, x, first, last);
            return;
        }
    }
#endif
    SphereSide shape{sphere, x};
    LowerRow<S, B, C>(sc, a, first, last, shape);
    sphere = shape.s;
}

// One nail loop per variant: the range's nails go to WriteSphereNails.
template <bool S, bool B, bool C>
void WriteSphereRow(FieldScanner& sc, SphereRowRecord& sphere, std::int32_t a, float x, float lo, float hi,
                    const NailWindow& window)
{
    const std::pair<std::int32_t, std::int32_t> nails = RowNails(sc, lo, hi, window);
    if (nails.first <= nails.second)
        WriteSphereNails<S, B, C>(sc, sphere, a, x, nails.first, nails.second);
}

template <bool S, bool B, bool C>
void LowerNail(FieldScanner& sc, std::int32_t a, std::int32_t k, float z, const float normal[3])
{
    // The range k to k sends one nail through the same loop as a whole row, with its normal copied
    // into the shape.
    OneNail shape{{{normal[0], normal[1], normal[2]}}, z};
    LowerRow<S, B, C>(sc, a, k, k, shape);
}

// The template bodies are in this source, so other sources can link only to the variants
// instantiated here. A new writer used elsewhere needs its own entry in this list.
#define QN_SI_INSTANTIATE_BALL_WRITERS(S, B, C)                                                              \
    template void WriteCapsuleSideRow<S, B, C>(FieldScanner&, CapsuleSideRecord&, std::int32_t, float,       \
                                               float, float, const NailWindow&);                             \
    template void WriteSphereRow<S, B, C>(FieldScanner&, SphereRowRecord&, std::int32_t, float, float,       \
                                          float, const NailWindow&);                                         \
    template void WriteSphereNails<S, B, C>(FieldScanner&, SphereRowRecord&, std::int32_t, float,            \
                                            std::int32_t, std::int32_t, bool);                               \
    template void LowerNail<S, B, C>(FieldScanner&, std::int32_t, std::int32_t, float, const float[3]);
QN_SI_FOR_EACH_SCAN_VARIANT(QN_SI_INSTANTIATE_BALL_WRITERS)
#undef QN_SI_INSTANTIATE_BALL_WRITERS
} // namespace SI
} // namespace Ardeval
