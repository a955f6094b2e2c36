#pragma once
// The lowering step of the three-axis writers over one row's nails, shared by
// the row writers and the axis scans of the ball and the cylinder. A shape
// gives the candidate height of nail k at column coordinate y (Height) and
// the normal of the last candidate (Normal, called only for nails that
// change). A candidate below the stock's bottom lowers the nail to the
// bottom: an emptied nail stays there, and a later cut below it changes and
// reports nothing. The variant's flags and whether anyone listens are
// template parameters: the nail loop tests none of them.
#include "SolidIntersection/Intersectors/qnvSIRowWriters.h"

#include "qnvSIGridIndex.h"
#include "qnvSIScanAxes.h"

#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Ardeval
{
namespace SI
{
// The floor of normal z every written normal keeps.
constexpr float kMinNormalZ = 1e-5f;

inline qnvSIPoint2 XY(const qnvSIPoint3& p)
{
    return qnvSIPoint2(p.x, p.y);
}

// How a coordinate range becomes index bounds: rounded inwards as it is, or
// closed by the index slack, for shapes of constant height (a bottom disc, a
// level rectangle) whose height a nail a hair beyond the border may take
// without being cut below the envelope.
enum class Bounds
{
    Rounded,
    Closed
};

// The first local index at or after, and the last at or before, coordinate
// c on an axis of the given origin, inverse spacing, step and offset.
// The indices rounded in integers (CeilIndexOf, FloorIndexOf: the same as
// CeilToIndex and FloorToIndex).
inline std::int32_t FirstLocalOf(float c, float origin, float inverse, std::int32_t step, std::int32_t offset,
                                 Bounds bounds)
{
    const float q = (c - origin) * inverse;
    return FirstLocalAt(CeilIndexOf(bounds == Bounds::Closed ? q - IndexSlack(q) : q), step, offset);
}
inline std::int32_t LastLocalOf(float c, float origin, float inverse, std::int32_t step, std::int32_t offset,
                                Bounds bounds)
{
    const float q = (c - origin) * inverse;
    return LastLocalAt(FloorIndexOf(bounds == Bounds::Closed ? q + IndexSlack(q) : q), step, offset);
}

// The first row at or after, and the last row at or before, a row coordinate
// (not clamped); the same for columns; the coordinates of a row and a column.
inline std::int32_t FirstRowAt(const FieldScanner& sc, float c, Bounds bounds = Bounds::Rounded)
{
    return FirstLocalOf(c, sc.rowOrigin, sc.rowInverseSpacing, sc.rowStep, sc.rowOffset, bounds);
}
inline std::int32_t LastRowAt(const FieldScanner& sc, float c, Bounds bounds = Bounds::Rounded)
{
    return LastLocalOf(c, sc.rowOrigin, sc.rowInverseSpacing, sc.rowStep, sc.rowOffset, bounds);
}
inline std::int32_t FirstColumnAt(const FieldScanner& sc, float c, Bounds bounds = Bounds::Rounded)
{
    return FirstLocalOf(c, sc.columnOrigin, sc.columnInverseSpacing, sc.columnStep, sc.columnOffset, bounds);
}
inline std::int32_t LastColumnAt(const FieldScanner& sc, float c, Bounds bounds = Bounds::Rounded)
{
    return LastLocalOf(c, sc.columnOrigin, sc.columnInverseSpacing, sc.columnStep, sc.columnOffset, bounds);
}
inline float RowCoordinate(const FieldScanner& sc, std::int32_t a)
{
    return float(sc.rowStep * a + sc.rowOffset) * sc.rowSpacing + sc.rowOrigin;
}
inline float ColumnCoordinate(const FieldScanner& sc, std::int32_t k)
{
    return float(sc.columnStep * k + sc.columnOffset) * sc.columnSpacing + sc.columnOrigin;
}
// The field index of column k.
inline std::int32_t FieldColumn(const FieldScanner& sc, std::int32_t k)
{
    return sc.columnStep * k + sc.columnOffset;
}

// The position of (du, dv) along the unit direction (vA, vB); (pA, pB) its
// offset across it.
inline float SplitAlong(float du, float dv, float vA, float vB, float& pA, float& pB)
{
    const float t = du * vA + dv * vB;
    pA = du - t * vA;
    pB = dv - t * vB;
    return t;
}

// The half chord of a circle of radius r at the offset (pA, pB), 0 beyond r.
inline float HalfChord(float pA, float pB, float r, float rSquared)
{
    const float q2 = std::min(pA * pA + pB * pB, rSquared);
    return r * std::sqrt(1.0f - q2 / rSquared);
}

// The normal part of a shape whose normal is fixed for its row.
struct GivenNormal
{
    float normal[3];

    void Normal(float n[3]) const
    {
        n[0] = normal[0];
        n[1] = normal[1];
        n[2] = normal[2];
    }
};

// A row at one height with its normal: what a level move's axis scan lowers
// the nails to, without the per-nail slope term that adds zero there.
struct LevelRow : GivenNormal
{
    float z;

    static constexpr bool kOneHeight = true;
    float OneHeight() const { return z; }
    float Height(std::int32_t, float) const { return z; }
};

// Whether a shape has one height for the whole row (kOneHeight): the nail
// loop then takes the height once instead of for every nail.
template <class Shape, class = void> struct HasOneHeight : std::false_type
{
};
template <class Shape>
struct HasOneHeight<Shape, std::void_t<decltype(Shape::kOneHeight)>> : std::bool_constant<Shape::kOneHeight>
{
};

// Whether a one-height shape's rows across the swapped ones read the block
// bounds first (kBoundsAcross): those of a bottom face, which stands where
// the move before ended, so most of its nails are cut already.
template <class Shape, class = void> struct HasBoundsAcross : std::false_type
{
};
template <class Shape>
struct HasBoundsAcross<Shape, std::void_t<decltype(Shape::kBoundsAcross)>>
    : std::bool_constant<Shape::kBoundsAcross>
{
};

template <bool Swapped, bool BlockMaxima, bool ChainingOff> struct ScanVariant
{
    static constexpr bool kSwapped = Swapped;
    static constexpr bool kReportOnly = ChainingOff;
    static constexpr bool kMarkGroups = BlockMaxima && !ChainingOff;
    static constexpr std::int32_t kKind = ChainingOff ? 4 : 1;
};

// The nails of [lo, hi] within the window's nail limits and the grid.
inline std::pair<std::int32_t, std::int32_t> RowNails(const FieldScanner& sc, float lo, float hi,
                                                      const NailWindow& window,
                                                      Bounds bounds = Bounds::Rounded)
{
    const std::int32_t first = std::max(std::max(FirstColumnAt(sc, lo, bounds), window.firstNail), 0);
    const std::int32_t last =
        std::min(std::min(LastColumnAt(sc, hi, bounds), window.lastNail), sc.columnCount - 1);
    return {first, last};
}

// The groups row a's nails k0..k1 span (nails of the field): along the
// row and across it (a group spans width nails along X and height along
// the interleaved axis).
template <bool Swapped>
qnvNailGroupField2d<HeightGroup>::GroupRange RowGroupRange(std::int32_t a, std::int32_t k0, std::int32_t k1,
                                                           std::int32_t width, std::int32_t height)
{
    qnvNailGroupField2d<HeightGroup>::GroupRange range;
    if constexpr (Swapped)
    {
        range.gi0 = k0 / width;
        range.gi1 = k1 / width + 1;
        range.gj0 = a / height;
        range.gj1 = range.gj0 + 1;
    }
    else
    {
        range.gi0 = a / width;
        range.gi1 = range.gi0 + 1;
        range.gj0 = k0 / height;
        range.gj1 = k1 / height + 1;
    }
    return range;
}

// Marks the groups of row a's nails k0..k1 changed, in one call.
template <bool Swapped>
void MarkGroupsChanged(FieldScanner& sc, std::int32_t a, std::int32_t k0, std::int32_t k1)
{
    const qnvNailGroupLayout& layout = sc.nailGroups->GetLayout();
    sc.nailGroups->MarkGroupsChanged(
        RowGroupRange<Swapped>(a, k0, k1, std::max(layout.groupWidth, 1), std::max(layout.groupHeight, 1)));
}

// The group marks of a scan's rows gathered over the scan: a row's groups
// join the pending ones where both together are one range of groups
// (along the row, or the same groups of the next group row), else the
// pending ones are marked first. A mark only sets flags, so the groups
// marked are those the rows mark one by one; they are marked when the
// gathering ends, before anything reads them (the next scan narrows its
// window by the groups).
template <bool Swapped> class GatheredGroupMarks
{
public:
    explicit GatheredGroupMarks(FieldScanner& sc) : m_groups(sc.nailGroups)
    {
        if (m_groups != nullptr)
        {
            const qnvNailGroupLayout& layout = m_groups->GetLayout();
            m_width = std::max(layout.groupWidth, 1);
            m_height = std::max(layout.groupHeight, 1);
        }
    }
    ~GatheredGroupMarks() { Flush(); }
    GatheredGroupMarks(const GatheredGroupMarks&) = delete;
    GatheredGroupMarks& operator=(const GatheredGroupMarks&) = delete;

    // The groups MarkGroupsChanged<Swapped>(sc, a, k0, k1) marks.
    void Add(std::int32_t a, std::int32_t k0, std::int32_t k1)
    {
        const qnvNailGroupField2d<HeightGroup>::GroupRange range =
            RowGroupRange<Swapped>(a, k0, k1, m_width, m_height);
        if (!m_pending)
        {
            m_range = range;
            m_pending = true;
            return;
        }
        if (range.gj0 == m_range.gj0 && range.gj1 == m_range.gj1 && range.gi0 <= m_range.gi1 &&
            m_range.gi0 <= range.gi1)
        {
            m_range.gi0 = std::min(m_range.gi0, range.gi0);
            m_range.gi1 = std::max(m_range.gi1, range.gi1);
            return;
        }
        if (range.gi0 == m_range.gi0 && range.gi1 == m_range.gi1 && range.gj0 <= m_range.gj1 &&
            m_range.gj0 <= range.gj1)
        {
            m_range.gj0 = std::min(m_range.gj0, range.gj0);
            m_range.gj1 = std::max(m_range.gj1, range.gj1);
            return;
        }
        m_groups->MarkGroupsChanged(m_range);
        m_range = range;
    }
    void Flush()
    {
        if (m_pending)
            m_groups->MarkGroupsChanged(m_range);
        m_pending = false;
    }

private:
    qnvNailGroupField2d<HeightGroup>* m_groups;
    std::int32_t m_width = 1, m_height = 1;
    bool m_pending = false;
    qnvNailGroupField2d<HeightGroup>::GroupRange m_range{0, 0, 0, 0};
};

// A row shape whose changed nails' groups go to a gathering of the scan
// (marks) instead of being marked at the row's end.
template <class Shape, bool Swapped> struct GatheringMarks : Shape
{
    GatheredGroupMarks<Swapped>* marks;
};
template <class Shape, class = void> struct HasGatheredMarks : std::false_type
{
};
template <class Shape>
struct HasGatheredMarks<Shape, std::void_t<decltype(std::declval<Shape&>().marks->Flush())>> : std::true_type
{
};

// How many nails ahead the nail loop fetches.
constexpr std::ptrdiff_t kPrefetchNails = 24;

// Whether a shape's normal is the same for every nail of its row: the one
// GivenNormal holds, with a height that cannot change the shape (const).
template <class Shape, class = void> struct HasFixedNormal : std::false_type
{
};
template <class Shape>
struct HasFixedNormal<Shape, std::void_t<decltype(std::declval<const Shape&>().Height(std::int32_t(0), 0.0f)),
                                         decltype(&Shape::Normal)>>
    : std::bool_constant<std::is_same<decltype(&Shape::Normal), void (GivenNormal::*)(float*) const>::value>
{
};

// Whether a shape's heights are taken ahead of the nails, a block at a time,
// so that their loop vectorises apart from the compare and the writes of the
// nails that change: a fixed normal, and the shape says so (kBlockHeights),
// where its height vectorises (an int64 to float conversion does not).
template <class Shape, class = void> struct HasBlockHeights : std::false_type
{
};
template <class Shape>
struct HasBlockHeights<Shape, std::void_t<decltype(Shape::kBlockHeights)>>
    : std::bool_constant<Shape::kBlockHeights && HasFixedNormal<Shape>::value && !HasOneHeight<Shape>::value>
{
};
// Whether a shape's height is z0 + float(int64(columnStep) * k + columnOffset
// - k0) * step from its members of those names (kIndexHeights): the index
// then goes through 32 bits where a row's indices fit, which converts to the
// same float and vectorises, a block at a time.
template <class Shape, class = void> struct HasIndexHeights : std::false_type
{
};
template <class Shape>
struct HasIndexHeights<Shape, std::void_t<decltype(Shape::kIndexHeights)>>
    : std::bool_constant<Shape::kIndexHeights && HasFixedNormal<Shape>::value && !HasOneHeight<Shape>::value>
{
};
// Whether a shape's heights along a row never fall and rise again (taken a
// block at a time): the index heights, and block heights of a shape that
// says so (kPlanar), a linear height clamped at the bottom. A span's least
// and highest heights are then at its ends, and where neither end is NaN,
// a NaN inside comes only with an infinite end above it.
template <class Shape, class = void> struct HasPlanarWord : std::false_type
{
};
template <class Shape>
struct HasPlanarWord<Shape, std::void_t<decltype(Shape::kPlanar)>> : std::bool_constant<Shape::kPlanar>
{
};
template <class Shape>
struct HasPlanarHeights : std::bool_constant<HasIndexHeights<Shape>::value ||
                                             (HasBlockHeights<Shape>::value && HasPlanarWord<Shape>::value)>
{
};
// Nails per block of heights taken ahead.
constexpr std::int32_t kHeightBlock = 128;
// A block's count of heights rounded up to whole vectors of four, so that
// the vector loop runs without a scalar tail: the heights of up to three
// nails past the row are taken (a pure, const height) and never read.
inline std::int32_t WholeLanes(std::int32_t count)
{
    return (count + 3) & ~3;
}
static_assert(kHeightBlock % 4 == 0, "a block holds whole vectors");

// What a cut stores on a nail that changes, in the nail's own order: the
// height, the deviation mark and two normal words as one block, the last
// normal word and the stamp as another; the flag byte comes apart.
struct ChangedNailHead
{
    float height;
    std::int32_t deviation;
    float normal0, normal1;
};
struct ChangedNailTail
{
    float normal2;
    std::int32_t stamp;
};
static_assert(offsetof(qnvSurfaceElement, height) == 0 && offsetof(qnvSurfaceElement, vertexData) == 4 &&
                  offsetof(qnvVertexData, deviation) == 0 && offsetof(qnvVertexData, normal) == 4 &&
                  offsetof(qnvVertexData, stamp) == 16 && sizeof(ChangedNailHead) == 16 &&
                  sizeof(ChangedNailTail) == 8,
              "the two blocks are the nail's first 24 bytes");
// The two blocks of a row's fixed normal and stamp, the height put in per
// nail: in a vector register where there is one, so that the height goes
// in with one move.
class ChangedNailWriter
{
public:
    ChangedNailWriter(const ChangedNailHead& head, const ChangedNailTail& tail) : m_tail(tail)
    {
#if defined(__SSE2__)
        float words[4];
        std::memcpy(words, &head, sizeof words);
        m_head = _mm_loadu_ps(words);
#else
        m_head = head;
#endif
    }
    void Write(qnvSurfaceElement* element, float height) const
    {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(element);
#if defined(__SSE2__)
        _mm_storeu_ps(reinterpret_cast<float*>(bytes), _mm_move_ss(m_head, _mm_set_ss(height)));
#else
        ChangedNailHead head = m_head;
        head.height = height;
        std::memcpy(bytes, &head, sizeof head);
#endif
        std::memcpy(bytes + sizeof(ChangedNailHead), &m_tail, sizeof m_tail);
    }
#if defined(__SSE2__)
    // Write of four nails side by side at z's lanes: the heads come from
    // z and the row's words by shuffles alone (bits moved, not computed),
    // without taking each lane out on its own.
    void WriteFour(qnvSurfaceElement* e, __m128 z) const
    {
        const __m128 deviations = _mm_shuffle_ps(m_head, m_head, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 normals = _mm_shuffle_ps(m_head, m_head, _MM_SHUFFLE(3, 2, 3, 2));
        // Heights and deviations paired: z0 d z1 d, and z2 d z3 d.
        const __m128 low = _mm_unpacklo_ps(z, deviations), high = _mm_unpackhi_ps(z, deviations);
        StoreHead(e, _mm_shuffle_ps(low, normals, _MM_SHUFFLE(1, 0, 1, 0)));
        StoreHead(e + 1, _mm_shuffle_ps(low, normals, _MM_SHUFFLE(1, 0, 3, 2)));
        StoreHead(e + 2, _mm_shuffle_ps(high, normals, _MM_SHUFFLE(1, 0, 1, 0)));
        StoreHead(e + 3, _mm_shuffle_ps(high, normals, _MM_SHUFFLE(1, 0, 3, 2)));
    }
#endif

private:
#if defined(__SSE2__)
    void StoreHead(qnvSurfaceElement* element, __m128 head) const
    {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(element);
        _mm_storeu_ps(reinterpret_cast<float*>(bytes), head);
        std::memcpy(bytes + sizeof(ChangedNailHead), &m_tail, sizeof m_tail);
    }

    __m128 m_head;
#else
    ChangedNailHead m_head;
#endif
    ChangedNailTail m_tail;
};
// The stamp StampSurfaceElement writes for a move it does not refuse.
inline std::int32_t StampOf(const MoveStampInfo& info)
{
    if (info.move < 0)
        return info.code - 1;
    return static_cast<std::int32_t>(((static_cast<std::uint32_t>(info.move) + 1u) << 2) +
                                     static_cast<std::uint32_t>(info.code) - 1u);
}

// The flag byte a move leaves on a nail it lowers: set for a move of flag
// A, kept for one of flag B, cleared otherwise.
struct ChangedNailFlag
{
    std::uint8_t whenClear;
    std::uint8_t whenSet;

    explicit ChangedNailFlag(const MoveStampInfo& info)
        : whenClear(info.flagA ? 1 : 0), whenSet(info.flagA || info.flagB ? 1 : 0)
    {
    }
    // Whether the new byte is the same for either old one.
    bool IsConstant() const { return whenSet == whenClear; }
    std::uint8_t Of(std::uint8_t old) const { return old != 0 ? whenSet : whenClear; }
};

// How a row writes its changed nails: whether the new flag byte depends on
// the old one.
template <bool CopiesFlag> struct RowWrites
{
    static constexpr bool kCopiesFlag = CopiesFlag;
};

// A cutting row whose stamp is beyond the last move: the first nail that
// changes gets its callback, height and deviation, then StampSurfaceElement
// throws. Out of the nail loop, which then never checks the stamp.
template <class V, bool Notify, class Shape>
[[gnu::cold, gnu::noinline]] void LowerNailsPastTheLastMove(FieldScanner& sc, std::int32_t a,
                                                            std::int32_t first, std::int32_t last,
                                                            Shape& shape)
{
    const std::ptrdiff_t stride = V::kSwapped ? 1 : std::ptrdiff_t(sc.step) * sc.elementStride;
    qnvSurfaceElement* element =
        V::kSwapped ? sc.elements + first + std::ptrdiff_t(sc.step * a + sc.offset) * sc.elementStride
                    : sc.elements + a + std::ptrdiff_t(sc.step * first + sc.offset) * sc.elementStride;
    // The shape's scratch stays as it was: the row does not end.
    Shape s = shape;
    for (std::int32_t k = first; k <= last; ++k, element += stride)
    {
        float z;
        if constexpr (HasOneHeight<Shape>::value)
            z = std::max(s.OneHeight(), qnvHeightField2d::kBottom);
        else
            z = std::max(s.Height(k, ColumnCoordinate(sc, k)), qnvHeightField2d::kBottom);
        const float old = element->height;
        if (!(old > z))
            continue;
        sc.changed = true;
        if constexpr (Notify)
        {
            const std::int32_t X = V::kSwapped ? k : a;
            const std::int32_t Y = V::kSwapped ? sc.step * a + sc.offset : sc.step * k + sc.offset;
            const qnvVertexData* data = &element->vertexData;
            sc.caller.Call(X, Y, z, old, data, data, V::kKind, z, old, data, data, V::kKind);
        }
        element->height = z;
        element->vertexData.deviation = -1;
        StampSurfaceElement(*element, sc.stamp);
    }
}

// Nails along a row side by side: a nail spans most of a cache line, so its
// line is fetched well ahead (an address, not a pointer: past the field's
// end it is fetched and never read); four nails take three lines.
constexpr std::uintptr_t kAheadOfRow = std::uintptr_t(kPrefetchNails) * sizeof(qnvSurfaceElement);
inline void FetchAhead(const qnvSurfaceElement* e)
{
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(e) + kAheadOfRow));
}
#if defined(__SSE2__)
inline void FetchAheadOfFour(const qnvSurfaceElement* e)
{
    static_assert(4 * sizeof(qnvSurfaceElement) <= 3 * 64, "four nails within three lines' fetches");
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(e) + kAheadOfRow;
    __builtin_prefetch(reinterpret_cast<const void*>(at));
    __builtin_prefetch(reinterpret_cast<const void*>(at + 64));
    __builtin_prefetch(reinterpret_cast<const void*>(at + 128));
}
// Bit j set where nail j of four side by side is above lane j of z (as
// e->height > z: not for a NaN on either side).
inline int AboveOfFour(const qnvSurfaceElement* e, __m128 z)
{
    const __m128 low = _mm_unpacklo_ps(_mm_load_ss(&e[0].height), _mm_load_ss(&e[1].height));
    const __m128 high = _mm_unpacklo_ps(_mm_load_ss(&e[2].height), _mm_load_ss(&e[3].height));
    return _mm_movemask_ps(_mm_cmpgt_ps(_mm_movelh_ps(low, high), z));
}
// Steps k and e four nails at a time to the first four holding a nail above
// its height (nextFour gives the next four heights) and on to that nail;
// leaves fewer than four nails up to `to` when none is.
template <class NextFour>
[[gnu::always_inline]] inline void SeekAboveInFours(std::int32_t& k, std::int32_t to, qnvSurfaceElement*& e,
                                                    NextFour&& nextFour)
{
    for (; k + 3 <= to; k += 4, e += 4)
    {
        FetchAheadOfFour(e);
        const int above = AboveOfFour(e, nextFour());
        if (above != 0)
        {
            const int j = __builtin_ctz(unsigned(above));
            k += j;
            e += j;
            return;
        }
    }
}
#endif

// How many nails of a row changed, the first and the last (-1: none).
struct ChangedNails
{
    std::int32_t count = 0;
    std::int32_t first = -1;
    std::int32_t last = -1;
};

// The nail loop, inline where it is called (LowerNails: out of line).
template <class V, bool Notify, class Shape>
[[gnu::always_inline]] inline void LowerNailsInline(FieldScanner& sc, std::int32_t a, std::int32_t first,
                                                    std::int32_t last, Shape& shape)
{
    const std::ptrdiff_t stride = V::kSwapped ? 1 : std::ptrdiff_t(sc.step) * sc.elementStride;
    qnvSurfaceElement* element =
        V::kSwapped ? sc.elements + first + std::ptrdiff_t(sc.step * a + sc.offset) * sc.elementStride
                    : sc.elements + a + std::ptrdiff_t(sc.step * first + sc.offset) * sc.elementStride;
    ChangedNails rowTally;
    const std::uintptr_t ahead =
        static_cast<std::uintptr_t>(kPrefetchNails * stride * std::ptrdiff_t(sizeof(qnvSurfaceElement)));
    constexpr bool kOneHeight = HasOneHeight<Shape>::value;
    constexpr bool kFixedNormal = HasFixedNormal<Shape>::value;
    // Only cutting variants with group marks look for the first changed nail.
    constexpr bool kSeeksFirst = V::kMarkGroups && !V::kReportOnly;
    float rowHeight = 0.0f;
    if constexpr (kOneHeight)
        rowHeight = std::max(shape.OneHeight(), qnvHeightField2d::kBottom);
    // The nail's byte-sized flags may alias anything to the compiler: the
    // shape, the stamp and the column axis are kept in locals, so that a
    // changed nail does not make the loop read them again.
    Shape s = shape;
    const MoveStampInfo stamp = sc.stamp;
    const std::int32_t columnStep = sc.columnStep, columnOffset = sc.columnOffset;
    const float columnSpacing = sc.columnSpacing, columnOrigin = sc.columnOrigin;
    // A fixed normal is stored as the nails take it, once for the row.
    float rowNormal[3] = {0.0f, 0.0f, 0.0f};
    if constexpr (kFixedNormal)
    {
        float n[3];
        s.Normal(n);
        rowNormal[0] = V::kSwapped ? n[1] : n[0];
        rowNormal[1] = V::kSwapped ? n[0] : n[1];
        rowNormal[2] = std::max(n[2], kMinNormalZ);
    }
    // The stamp and the flag byte for either old flag, once for the row.
    const ChangedNailTail rowTail{rowNormal[2], StampOf(stamp)};
    const ChangedNailWriter rowWriter(ChangedNailHead{0.0f, -1, rowNormal[0], rowNormal[1]}, rowTail);
    const ChangedNailFlag flag(stamp);
    // Nail k at the height z: lowered when it is above it. Returns the
    // nail's height after it.
    const auto lower = [&](qnvSurfaceElement* element, std::int32_t k, float z, auto writes,
                           ChangedNails& tally) -> float
    {
        using W = decltype(writes);
        // A nail spans most of a cache line: fetch ahead, so that the
        // compare does not wait for each line in turn (an address, not a
        // pointer: past the field's end it is fetched and never read).
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(element) + ahead));
        const float old = element->height;
        if (!(old > z))
            return old;
        ++tally.count;
        if constexpr (Notify)
        {
            sc.changed = true;
            const std::int32_t X = V::kSwapped ? k : a;
            const std::int32_t Y = V::kSwapped ? sc.step * a + sc.offset : sc.step * k + sc.offset;
            const qnvVertexData* data = &element->vertexData;
            sc.caller.Call(X, Y, z, old, data, data, V::kKind, z, old, data, data, V::kKind);
        }
        if constexpr (V::kReportOnly)
        {
            float n[3];
            if constexpr (kFixedNormal)
                std::copy(rowNormal, rowNormal + 3, n);
            else
            {
                s.Normal(n);
                const float n0 = n[0];
                n[0] = V::kSwapped ? n[1] : n0;
                n[1] = V::kSwapped ? n0 : n[1];
                n[2] = std::max(n[2], kMinNormalZ);
            }
            element->vertexData.normal[0] = n[0];
            element->vertexData.normal[1] = n[1];
            element->vertexData.normal[2] = n[2];
        }
        else
        {
            if constexpr (kFixedNormal)
                rowWriter.Write(element, z);
            else
            {
                // Words from scalar registers: one store each beats merging
                // them into blocks.
                float n[3];
                s.Normal(n);
                element->height = z;
                element->vertexData.deviation = -1;
                element->vertexData.normal[0] = V::kSwapped ? n[1] : n[0];
                element->vertexData.normal[1] = V::kSwapped ? n[0] : n[1];
                element->vertexData.normal[2] = std::max(n[2], kMinNormalZ);
                element->vertexData.stamp = rowTail.stamp;
            }
            if constexpr (W::kCopiesFlag)
                element->vertexData.flag0 = flag.Of(element->vertexData.flag0);
            else
                element->vertexData.flag0 = flag.whenClear;
            if constexpr (V::kMarkGroups)
            {
                if constexpr (!kFixedNormal)
                {
                    if (tally.first < 0)
                        tally.first = k;
                }
                tally.last = k;
            }
        }
        return V::kReportOnly ? old : z;
    };
    // Nails from..to through lower(k, heightOf(k)), element at nail from.
    // A const height is looked at alone up to the first nail that changes,
    // so that the others do not ask whether they are the first. The pointer
    // and the counts live in locals of the walk: the compiler then keeps no
    // record of whether the shared ones were written.
    // A row of one height along X without reports goes four nails to a
    // compare where there are vectors: the same compare per nail, and four
    // that all change are written without asking again.
    constexpr bool kFourAtOnce = V::kSwapped && !Notify && !V::kReportOnly && kFixedNormal && kOneHeight;
    const auto visit = [&](std::int32_t from, std::int32_t to, auto heightOf, auto writes)
        __attribute__((always_inline))
    {
        qnvSurfaceElement* e = element;
        ChangedNails tally = rowTally;
        std::int32_t k = from;
        if constexpr (kSeeksFirst && kFixedNormal)
        {
            if (tally.first < 0)
            {
#if defined(__SSE2__)
                if constexpr (kFourAtOnce)
                {
                    const __m128 four = _mm_set1_ps(rowHeight);
                    SeekAboveInFours(k, to, e, [four] { return four; });
                }
#endif
                while (k <= to)
                {
                    __builtin_prefetch(
                        reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(e) + ahead));
                    if (e->height > heightOf(k))
                        break;
                    ++k;
                    e += stride;
                }
                if (k <= to)
                    tally.first = k;
            }
        }
#if defined(__SSE2__)
        if constexpr (kFourAtOnce)
        {
            using W = decltype(writes);
            const __m128 four = _mm_set1_ps(rowHeight);
            const auto write = [&](qnvSurfaceElement* n)
            {
                rowWriter.Write(n, rowHeight);
                if constexpr (W::kCopiesFlag)
                    n->vertexData.flag0 = flag.Of(n->vertexData.flag0);
                else
                    n->vertexData.flag0 = flag.whenClear;
            };
            for (; k + 3 <= to; k += 4, e += 4)
            {
                FetchAheadOfFour(e);
                const int above = AboveOfFour(e, four);
                if (above == 0xf)
                {
                    write(e);
                    write(e + 1);
                    write(e + 2);
                    write(e + 3);
                    tally.count += 4;
                    tally.last = k + 3;
                }
                else if (above != 0)
                {
                    for (int j = 0; j < 4; ++j)
                    {
                        if ((above >> j) & 1)
                        {
                            write(e + j);
                            ++tally.count;
                            tally.last = k + j;
                        }
                    }
                }
            }
        }
#endif
        for (; k <= to; ++k, e += stride)
            lower(e, k, heightOf(k), writes, tally);
        element = e;
        rowTally = tally;
    };
    // The division's block maxima of the row (swapped rows of the shapes
    // that tell their lowest height over a block), null without them.
    constexpr bool kSkips = V::kSwapped && (kOneHeight || HasPlanarHeights<Shape>::value);
    constexpr std::int32_t kBlockNails = NailBlockMaxima::kBlockNails;
    float* tops = nullptr;
    std::uint8_t* misses = nullptr;
    bool passedOver = false;
    if constexpr (kSkips)
    {
        if (sc.blockMaxima != nullptr && first >= 0)
        {
            // A row whose last visits passed over nothing goes a few
            // visits the plain way; its bounds stay valid, only loose.
            misses = &sc.blockMaxima->misses[std::size_t(a)];
            if (NailBlockMaxima::Tries(*misses))
                tops = sc.blockMaxima->CurrentRow(a, *sc.heights);
        }
    }
    const std::int32_t columnCount = sc.columnCount;
    // A cutting row's visit of nails b0..b1 of block j leaves none above
    // high: a whole block takes it as its bound, a part waits for the rest.
    const auto boundVisit = [&](std::int32_t j, std::int32_t b0, std::int32_t b1, float high, float& bound)
    {
        const std::uint32_t n0 = std::uint32_t(b0) % kBlockNails;
        const std::uint32_t n1 = std::uint32_t(b1) == std::uint32_t(columnCount - 1)
                                     ? kBlockNails - 1
                                     : std::uint32_t(b1) % kBlockNails;
        if (n0 == 0 && n1 == kBlockNails - 1)
            bound = high;
        else
            sc.blockMaxima->AddPart(a, j, std::int32_t(n0), std::int32_t(n1), high);
    };
    // Nails from..to block by block (from >= 0), ends(b0, b1, low, high)
    // giving the least and the highest height the shape gives over nails
    // b0..b1 (NaN: not known). A block's part whose bound is not above the
    // least is passed over: no nail of it could change. The others go
    // through visit in runs; a cutting row leaves no nail of a block it
    // visits whole above the highest, which then bounds the block.
    const auto visitBlocks = [&](std::int32_t from, std::int32_t to, auto heightOf, auto ends, auto writes)
    {
        std::int32_t pending = from;
        for (std::int32_t b0 = from;;)
        {
            const std::int32_t b1 = std::min(to, b0 | (kBlockNails - 1));
            float low, high;
            ends(b0, b1, low, high);
            float& bound = tops[std::uint32_t(b0) / kBlockNails];
            if (bound <= low)
            {
                if (pending < b0)
                    visit(pending, b0 - 1, heightOf, writes);
                element += std::ptrdiff_t(b1 - b0 + 1) * stride;
                pending = b1 + 1;
                passedOver = true;
            }
            else if (!V::kReportOnly && high < bound)
                boundVisit(std::int32_t(std::uint32_t(b0) / kBlockNails), b0, b1, high, bound);
            if (b1 == to)
                break;
            b0 = b1 + 1;
        }
        if (pending <= to)
            visit(pending, to, heightOf, writes);
    };
    // Nail by nail, the height from the shape.
    const auto oneByOne = [&](auto writes)
    {
        visit(
            first, last,
            [&](std::int32_t k)
            {
                if constexpr (kOneHeight)
                    return rowHeight;
                else
                {
                    // ColumnCoordinate(sc, k) from the locals.
                    const float y = float(columnStep * k + columnOffset) * columnSpacing + columnOrigin;
                    return std::max(s.Height(k, y), qnvHeightField2d::kBottom);
                }
            },
            writes);
    };
    // One height across the swapped rows (column k is their row k, row a
    // their column a): a nail whose block's bound is not above the height
    // is passed over unread, as no nail of the block could change.
    const auto oneHeightAcross = [&](auto writes)
    {
        NailBlockMaxima& maxima = *sc.rowMaxima;
        if (maxima.allRows != sc.heights->GetHeightSerial())
            maxima.CurrentRows(*sc.heights);
        const float* const tops = maxima.tops.data() + std::uint32_t(a) / kBlockNails;
        const std::ptrdiff_t topsStride = maxima.rowStride;
        const auto heightOf = [&](std::int32_t) { return rowHeight; };
        std::int32_t pending = first;
        std::int32_t passed = 0;
        const auto passOver = [&](std::int32_t k, std::int32_t n)
        {
            if (pending < k)
                visit(pending, k - 1, heightOf, writes);
            element += n * stride;
            pending = k + n;
            passed += n;
        };
        // Runs of nails passed over go at once.
        for (std::int32_t k = first; k <= last;)
        {
            const float* top = tops + k * topsStride;
            if (!(*top <= rowHeight))
            {
                ++k;
                continue;
            }
            std::int32_t end = k + 1;
            for (top += topsStride; end <= last && *top <= rowHeight; top += topsStride)
                ++end;
            passOver(k, end - k);
            k = end;
        }
        if (pending <= last)
            visit(pending, last, heightOf, writes);
        maxima.TriedAcross(passed, last - first + 1);
    };
    // One height: every block's least and highest, so a block goes by its
    // bound alone; the nail pointer is kept here and handed to the visits.
    const auto oneHeightInBlocks = [&](auto writes)
    {
        const auto heightOf = [&](std::int32_t) { return rowHeight; };
        const std::int32_t j1 = std::int32_t(std::uint32_t(last) / kBlockNails);
        qnvSurfaceElement* const start = element;
        std::int32_t pending = first;
        for (std::int32_t j = std::int32_t(std::uint32_t(first) / kBlockNails); j <= j1; ++j)
        {
            float& bound = tops[j];
            if (bound <= rowHeight)
            {
                const std::int32_t b0 = std::max(first, j * kBlockNails);
                if (pending < b0)
                {
                    element = start + std::ptrdiff_t(pending - first) * stride;
                    visit(pending, b0 - 1, heightOf, writes);
                }
                pending = std::min(last, j * kBlockNails + kBlockNails - 1) + 1;
                passedOver = true;
            }
            else if (!V::kReportOnly && rowHeight < bound)
                boundVisit(j, std::max(first, j * kBlockNails),
                           std::min(last, j * kBlockNails + kBlockNails - 1), rowHeight, bound);
        }
        if (pending <= last)
        {
            element = start + std::ptrdiff_t(pending - first) * stride;
            visit(pending, last, heightOf, writes);
        }
    };
    // A block of heights at a time from fill(heights, k0, count); with
    // block maxima the blocks of heights are aligned to whole blocks of
    // nails, each looked at for its lowest height.
    static_assert(kHeightBlock % NailBlockMaxima::kBlockNails == 0 &&
                      (kHeightBlock & (kHeightBlock - 1)) == 0,
                  "blocks of heights hold whole blocks of nails");
    const auto inBlocks = [&](auto fill, auto writes)
    {
        float heights[kHeightBlock];
        if constexpr (kSkips)
        {
            if (tops != nullptr)
            {
                for (std::int32_t k0 = first; k0 <= last;)
                {
                    // Up to a block's end, so that a row of a block of
                    // heights is visited in one.
                    const std::int32_t k1 = std::min(last, ((k0 + kHeightBlock) & ~(kBlockNails - 1)) - 1);
                    fill(heights, k0, k1 - k0 + 1);
                    const auto heightOf = [&](std::int32_t k) { return heights[k - k0]; };
                    const float h0 = heights[0], h1 = heights[k1 - k0];
                    if (h0 != h0 || h1 != h1)
                        visit(k0, k1, heightOf, writes);
                    else
                    {
                        // Planar: the heights never fall and rise again, and
                        // ends not NaN leave none inside that could stay
                        // above the highest. A block's least and highest
                        // heights are at its ends, the same way round.
                        const bool rising = h0 <= h1;
                        visitBlocks(
                            k0, k1, heightOf,
                            [&](std::int32_t b0, std::int32_t b1, float& low, float& high)
                            {
                                const float x = heights[b0 - k0], y = heights[b1 - k0];
                                low = rising ? x : y;
                                high = rising ? y : x;
                            },
                            writes);
                    }
                    if (k1 == last)
                        break;
                    k0 = k1 + 1;
                }
                return;
            }
        }
        for (std::int64_t b = first; b <= last; b += kHeightBlock)
        {
            const std::int32_t k0 = std::int32_t(b);
            const std::int32_t count = std::int32_t(std::min<std::int64_t>(kHeightBlock, last - b + 1));
            fill(heights, k0, count);
            visit(
                k0, k0 + count - 1, [&](std::int32_t k) { return heights[k - k0]; }, writes);
        }
    };
    const auto run = [&](auto writes)
    {
        if constexpr (HasBlockHeights<Shape>::value)
        {
            // The same expressions as nail by nail; the column index counts
            // up in 32 bits without a wrap, as its products do.
            const Shape& fixed = s;
            inBlocks(
                [&](float* heights, std::int32_t k0, std::int32_t count)
                {
                    std::uint32_t column =
                        std::uint32_t(columnStep) * std::uint32_t(k0) + std::uint32_t(columnOffset);
                    const std::int32_t lanes = WholeLanes(count);
#pragma omp simd
                    for (std::int32_t j = 0; j < lanes; ++j)
                    {
                        const float y = float(std::int32_t(column)) * columnSpacing + columnOrigin;
                        heights[j] = std::max(fixed.Height(k0 + j, y), qnvHeightField2d::kBottom);
                        column += std::uint32_t(columnStep);
                    }
                },
                writes);
        }
        else if constexpr (HasIndexHeights<Shape>::value)
        {
            const std::int64_t lowest = std::int64_t(s.columnStep) * first + s.columnOffset - s.k0;
            const std::int64_t highest = std::int64_t(s.columnStep) * last + s.columnOffset - s.k0;
            constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
            constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
            if (first > last || std::min(lowest, highest) < kLow || std::max(lowest, highest) > kHigh)
            {
                oneByOne(writes);
                return;
            }
            // Every index of the row fits in 32 bits: its wrapped sum is the index.
            const float z0 = s.z0, step = s.step;
            const std::uint32_t indexStep = std::uint32_t(s.columnStep);
            inBlocks(
                [&](float* heights, std::int32_t k0, std::int32_t count)
                {
                    std::uint32_t index = std::uint32_t(lowest) + indexStep * std::uint32_t(k0 - first);
                    const std::int32_t lanes = WholeLanes(count);
#pragma omp simd
                    for (std::int32_t j = 0; j < lanes; ++j)
                    {
                        heights[j] =
                            std::max(z0 + float(std::int32_t(index)) * step, qnvHeightField2d::kBottom);
                        index += indexStep;
                    }
                },
                writes);
        }
        else if constexpr (kOneHeight && kSkips)
        {
            if (tops != nullptr)
                oneHeightInBlocks(writes);
            else
                oneByOne(writes);
        }
        else if constexpr (kOneHeight && !V::kSwapped && HasBoundsAcross<Shape>::value)
        {
            if (sc.rowMaxima != nullptr && first >= 0 && sc.rowMaxima->TriesAcross())
                oneHeightAcross(writes);
            else
                oneByOne(writes);
        }
        else
            oneByOne(writes);
    };
    // Rows whose normal is asked per nail are mostly short: one road for
    // either flag keeps the loop small enough to go inline.
    if (!V::kReportOnly && stamp.move > qnvVertexData::kMaxMoveIndex)
    {
        LowerNailsPastTheLastMove<V, Notify>(sc, a, first, last, shape);
        return;
    }
    if constexpr (!kFixedNormal)
        run(RowWrites<!V::kReportOnly>());
    else if (V::kReportOnly || flag.IsConstant())
        run(RowWrites<false>());
    else
        run(RowWrites<true>());
    if constexpr (kSkips)
    {
        if (tops != nullptr)
            *misses = passedOver ? 0 : std::uint8_t(*misses + 1);
    }
    if constexpr (!kFixedNormal)
        shape = s;
    if (rowTally.count > 0)
        sc.changed = true;
    if constexpr (V::kMarkGroups)
    {
        if (rowTally.last >= 0)
        {
            if constexpr (HasGatheredMarks<Shape>::value)
                s.marks->Add(a, rowTally.first, rowTally.last);
            else
                MarkGroupsChanged<V::kSwapped>(sc, a, rowTally.first, rowTally.last);
        }
    }
    if (first <= last)
        sc.visitedNails += last - first + 1;
    sc.changedNails += rowTally.count;
}

template <class V, bool Notify, class Shape>
void LowerNails(FieldScanner& sc, std::int32_t a, std::int32_t first, std::int32_t last, Shape& shape)
{
    LowerNailsInline<V, Notify>(sc, a, first, last, shape);
}

// One row's nails first..last through the variant, with or without reports.
// Rows whose normal is asked per nail are mostly short (sphere and capsule
// sides, discs): their loop goes inline without reports, so that a row of a
// few nails does not pay for a call and the loop's set-up apart.
template <bool Swapped, bool BlockMaxima, bool ChainingOff, class Shape>
[[gnu::always_inline]] inline void LowerRow(FieldScanner& sc, std::int32_t a, std::int32_t first,
                                            std::int32_t last, Shape& shape)
{
    using V = ScanVariant<Swapped, BlockMaxima, ChainingOff>;
    if (first > last)
        return;
    if (!sc.reportsNails || sc.caller.TargetsDoNothing())
    {
        if constexpr (HasFixedNormal<Shape>::value)
            LowerNails<V, false>(sc, a, first, last, shape);
        else
            LowerNailsInline<V, false>(sc, a, first, last, shape);
    }
    else
        LowerNails<V, true>(sc, a, first, last, shape);
}

// A swapped row of one height z over nails first..last (0 <= first <=
// last) whose blocks are all bounded at or below z, passed over as LowerRow
// with block maxima passes over it: no nail read, the row's misses cleared,
// its nails counted as visited. False, with nothing touched, where the nail
// loop could do anything else: no maxima, a resting row, a stamp past the
// last move, or a block bound above z (or NaN).
template <bool ChainingOff>
[[gnu::always_inline]] inline bool PassOverBoundedRow(FieldScanner& sc, float z, std::int32_t a,
                                                      std::int32_t first, std::int32_t last)
{
    NailBlockMaxima* const maxima = sc.blockMaxima;
    if (maxima == nullptr || maxima->misses[std::size_t(a)] >= NailBlockMaxima::kTries ||
        (!ChainingOff && sc.stamp.move > qnvVertexData::kMaxMoveIndex))
        return false;
    // The row's tops as the loop takes them, the call only for a new serial.
    const float* const tops = maxima->serials[std::size_t(a)] == sc.heights->GetHeightSerial()
                                  ? maxima->Row(a)
                                  : maxima->CurrentRow(a, *sc.heights);
    const float height = std::max(z, qnvHeightField2d::kBottom);
    constexpr std::uint32_t kBlockNails = NailBlockMaxima::kBlockNails;
    const std::uint32_t j1 = std::uint32_t(last) / kBlockNails;
    for (std::uint32_t j = std::uint32_t(first) / kBlockNails; j <= j1; ++j)
    {
        if (!(tops[j] <= height))
            return false;
    }
    maxima->misses[std::size_t(a)] = 0;
    sc.visitedNails += last - first + 1;
    return true;
}

// Row a's visit of nails first..last (0 <= first <= last) left none of them
// above high: where the row's tops hold under the field's serial, the
// blocks at the visit's ends take it, a whole block as its bound where that
// is lower and a part gathered toward it, as the nail loop's cutting rows
// do (the blocks between are the loop's own to bound).
[[gnu::always_inline]] inline void BoundVisitEnds(FieldScanner& sc, std::int32_t a, std::int32_t first,
                                                  std::int32_t last, float high)
{
    NailBlockMaxima* const maxima = sc.blockMaxima;
    if (maxima == nullptr || maxima->serials[std::size_t(a)] != sc.heights->GetHeightSerial())
        return;
    float* const tops = maxima->Row(a);
    constexpr std::int32_t kBlockNails = NailBlockMaxima::kBlockNails;
    const auto bound = [&](std::int32_t j, std::int32_t n0, std::int32_t n1)
    {
        float& top = tops[j];
        if (!(high < top))
            return;
        if (n0 == 0 && n1 == kBlockNails - 1)
            top = high;
        else
            maxima->AddPart(a, j, n0, n1, high);
    };
    const std::int32_t j0 = first / kBlockNails, j1 = last / kBlockNails;
    // Nails past the grid's last count as visited.
    const std::int32_t n1 = last == sc.columnCount - 1 ? kBlockNails - 1 : last % kBlockNails;
    if (j0 == j1)
    {
        bound(j0, first % kBlockNails, n1);
        return;
    }
    bound(j0, first % kBlockNails, kBlockNails - 1);
    bound(j1, 0, n1);
}

// Whether the blocks of row a over nails first..last (0 <= first <= last)
// are all bounded, under the field's serial, at or below the least height
// the sphere gives on the row at x: cz - sqrt(r^2 - d d) for d = x - cA. No
// nail's candidate is below it in float, as l l + d d >= d d and each step
// after rounds the same way round, so such a row changes no nail. False
// without maxima, for another serial, or a bound above the least (or NaN).
[[gnu::always_inline]] inline bool SphereRowUnderBounds(const FieldScanner& sc, const SphereRowRecord& sphere,
                                                        std::int32_t a, float x, std::int32_t first,
                                                        std::int32_t last)
{
    const NailBlockMaxima* const maxima = sc.blockMaxima;
    if (maxima == nullptr || maxima->serials[std::size_t(a)] != sc.heights->GetHeightSerial())
        return false;
    const float d = x - sphere.cA;
    const float least = std::max(sphere.cz - std::sqrt(sphere.rSquared - d * d), qnvHeightField2d::kBottom);
    const float* const tops = maxima->tops.data() + std::ptrdiff_t(a) * maxima->rowStride;
    constexpr std::uint32_t kBlockNails = NailBlockMaxima::kBlockNails;
    const std::uint32_t j1 = std::uint32_t(last) / kBlockNails;
    for (std::uint32_t j = std::uint32_t(first) / kBlockNails; j <= j1; ++j)
    {
        if (!(tops[j] <= least))
            return false;
    }
    return true;
}

// A swapped sphere row at x over nails first..last (0 <= first <= last)
// standing under its bounds (SphereRowUnderBounds), passed over as the
// sphere's block kernel passes it (no reports, stamps up to the last move):
// no nail read, its nails counted as visited, the bounds left as they are
// (the kernel bounds the ends only of rows not under them). False, with
// nothing touched, where the kernel is not the road or the row is not
// under its bounds.
[[gnu::always_inline]] inline bool PassOverBoundedSphereRow(FieldScanner& sc, const SphereRowRecord& sphere,
                                                            std::int32_t a, float x, std::int32_t first,
                                                            std::int32_t last)
{
    if ((sc.reportsNails && !sc.caller.TargetsDoNothing()) || sc.stamp.move > qnvVertexData::kMaxMoveIndex ||
        !SphereRowUnderBounds(sc, sphere, a, x, first, last))
        return false;
    sc.visitedNails += last - first + 1;
    return true;
}

// The cutting rows of one scan along the swapped column axis (rows along X)
// whose shape has a fixed normal and heights taken a block at a time (block
// or index heights), lowered inline in the scan as the nail loop lowers
// them without reports: the move's stamp, flag and grid taken once for the
// scan, the rows' group marks gathered (Marks), the counters summed and
// handed to the scanner when the scan ends; block bounds tried, passed over
// and tightened as the nail loop does. Lower refuses (false, nothing
// touched) a row the nail loop must take: with reports, a stamp beyond the
// last move, or index heights beyond 32 bits.
template <bool BlockMaxima> class SwappedPlanarRows
{
public:
    explicit SwappedPlanarRows(FieldScanner& sc)
        : m_sc(sc), m_marks(sc), m_flag(sc.stamp), m_stamp(StampOf(sc.stamp)),
          m_usable((!sc.reportsNails || sc.caller.TargetsDoNothing()) &&
                   !(sc.stamp.move > qnvVertexData::kMaxMoveIndex)),
          m_elements(sc.elements), m_rowStep(std::ptrdiff_t(sc.step) * sc.elementStride),
          m_rowOffset(std::ptrdiff_t(sc.offset) * sc.elementStride), m_columnCount(sc.columnCount),
          m_columnStep(sc.columnStep), m_columnOffset(sc.columnOffset), m_columnSpacing(sc.columnSpacing),
          m_columnOrigin(sc.columnOrigin), m_heights(sc.heights), m_maxima(sc.blockMaxima),
          m_serial(sc.blockMaxima != nullptr ? sc.heights->GetHeightSerial() : 0),
          m_topsStride(sc.blockMaxima != nullptr ? sc.blockMaxima->rowStride : 0)
    {
    }
    ~SwappedPlanarRows()
    {
        if (m_changedNails > 0)
            m_sc.changed = true;
        m_sc.visitedNails += m_visitedNails;
        m_sc.changedNails += m_changedNails;
    }
    SwappedPlanarRows(const SwappedPlanarRows&) = delete;
    SwappedPlanarRows& operator=(const SwappedPlanarRows&) = delete;

    GatheredGroupMarks<true>& Marks() { return m_marks; }

    // Row a's nails first..last (0 <= first <= last).
    template <class Shape>
    [[gnu::always_inline]] bool Lower(std::int32_t a, std::int32_t first, std::int32_t last,
                                      const Shape& shape)
    {
        return m_usable && LowerHere(a, first, last, shape);
    }

private:
    // Out of line, so that the scan keeps its registers and the row its own.
    template <class Shape>
    [[gnu::noinline]] bool LowerHere(std::int32_t a, std::int32_t first, std::int32_t last,
                                     const Shape& shape)
    {
        static_assert(HasFixedNormal<Shape>::value &&
                          (HasPlanarHeights<Shape>::value || HasOneHeight<Shape>::value),
                      "a fixed normal and planar heights a block at a time, or one height");
        std::int64_t lowest = 0;
        if constexpr (HasIndexHeights<Shape>::value)
        {
            if (shape.columnStep == 1 && shape.columnOffset == 0)
            {
                // Indices first - k0 .. last - k0, the least above INT_MIN
                // (0 <= first <= last): they fit where the highest does.
                std::int32_t highest;
                if (__builtin_sub_overflow(last, shape.k0, &highest))
                    return false;
                lowest = std::int64_t(first) - shape.k0;
            }
            else
            {
                lowest = std::int64_t(shape.columnStep) * first + shape.columnOffset - shape.k0;
                const std::int64_t highest =
                    std::int64_t(shape.columnStep) * last + shape.columnOffset - shape.k0;
                constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
                constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
                if (std::min(lowest, highest) < kLow || std::max(lowest, highest) > kHigh)
                    return false;
            }
        }
        // The row's bounds while it tries them; a resting row counts its visit.
        float* tops = nullptr;
        std::uint8_t* misses = nullptr;
        if (m_maxima != nullptr)
        {
            misses = &m_maxima->misses[std::size_t(a)];
            if (NailBlockMaxima::Tries(*misses))
                tops = m_maxima->serials[std::size_t(a)] == m_serial ? m_maxima->Row(a)
                                                                     : m_maxima->CurrentRow(a, *m_heights);
        }
        float n[3];
        shape.Normal(n);
        const ChangedNailWriter writer(ChangedNailHead{0.0f, -1, n[1], n[0]},
                                       ChangedNailTail{std::max(n[2], kMinNormalZ), m_stamp});
        qnvSurfaceElement* const row = m_elements + (m_rowStep * a + m_rowOffset);
        ChangedNails tally;
        bool passedOver = false;
        RowHeights<Shape> heights = HeightsOf(shape, first, lowest);
        if (m_flag.IsConstant())
            Walk<false>(row, first, last, heights, writer, tops, tally, passedOver);
        else
            Walk<true>(row, first, last, heights, writer, tops, tally, passedOver);
        if (tops != nullptr)
            *misses = passedOver ? 0 : std::uint8_t(*misses + 1);
        m_changedNails += tally.count;
        m_visitedNails += last - first + 1;
        if constexpr (BlockMaxima)
        {
            if (tally.last >= 0)
                m_marks.Add(a, tally.first, tally.last);
        }
        return true;
    }

    // The heights of a row's nails as the nail loop takes them: nail k's
    // alone (At), and where there are vectors four at a time from Seek(k)
    // on (Next), and at four nails of a row whose columns step by one
    // (Lanes, where UnitSteps), the same expressions lane by lane, so the
    // same bits.
    enum class HeightKind
    {
        Index,
        Block,
        One
    };
    template <class Shape>
    static constexpr HeightKind kHeightKind = HasOneHeight<Shape>::value      ? HeightKind::One
                                              : HasIndexHeights<Shape>::value ? HeightKind::Index
                                                                              : HeightKind::Block;
    template <class Shape, HeightKind Kind = kHeightKind<Shape>> class RowHeights;
#if defined(__SSE2__)
    // Lanes 0, s, 2s and 3s for a step s (the step of one, every scan
    // along X, without arithmetic), and 4s in every lane.
    static __m128i StepLanes(std::uint32_t step)
    {
        if (step == 1u)
            return _mm_setr_epi32(0, 1, 2, 3);
        return _mm_set_epi32(std::int32_t(3 * step), std::int32_t(2 * step), std::int32_t(step), 0);
    }
    static __m128i FourSteps(std::uint32_t step)
    {
        return _mm_set1_epi32(std::int32_t(4 * step));
    }
#endif
    // z0 + float(index) * step over the row's indices, which fit in 32 bits.
    template <class Shape> class RowHeights<Shape, HeightKind::Index>
    {
    public:
        RowHeights(const Shape& shape, std::int32_t first, std::int64_t lowest)
            : m_z0(shape.z0), m_step(shape.step), m_first(first), m_lowest(std::uint32_t(lowest)),
              m_indexStep(std::uint32_t(shape.columnStep))
        {
#if defined(__SSE2__)
            m_z0s = _mm_set1_ps(m_z0);
            m_steps = _mm_set1_ps(m_step);
            m_lanes = StepLanes(m_indexStep);
            m_four = FourSteps(m_indexStep);
#endif
        }
        float At(std::int32_t k) const
        {
            return std::max(m_z0 + float(std::int32_t(IndexOf(k))) * m_step, qnvHeightField2d::kBottom);
        }
#if defined(__SSE2__)
        void Seek(std::int32_t k)
        {
            m_index = _mm_add_epi32(_mm_set1_epi32(std::int32_t(IndexOf(k))), m_lanes);
        }
        __m128 Next()
        {
            const __m128 z = _mm_add_ps(m_z0s, _mm_mul_ps(_mm_cvtepi32_ps(m_index), m_steps));
            m_index = _mm_add_epi32(m_index, m_four);
            return AtLeastBottom(z);
        }
        bool UnitSteps() const
        {
            return m_indexStep == 1u;
        }
        // At(k) lane by lane, k - first counting up in 32 bits as IndexOf's.
        __m128 Lanes(__m128i k) const
        {
            const __m128i index =
                _mm_add_epi32(_mm_set1_epi32(std::int32_t(m_lowest - std::uint32_t(m_first))), k);
            return AtLeastBottom(_mm_add_ps(m_z0s, _mm_mul_ps(_mm_cvtepi32_ps(index), m_steps)));
        }
#endif

    private:
        // The index counts up in 32 bits: its wrapped sum is the index.
        std::uint32_t IndexOf(std::int32_t k) const
        {
            return m_lowest + m_indexStep * std::uint32_t(k - m_first);
        }

        float m_z0, m_step;
        std::int32_t m_first;
        std::uint32_t m_lowest, m_indexStep;
#if defined(__SSE2__)
        __m128 m_z0s, m_steps;
        __m128i m_lanes, m_four, m_index;
#endif
    };
    // The shape's height at the column's coordinate; four at a time from
    // the shape's FourHeights, its expression on four coordinates.
    template <class Shape> class RowHeights<Shape, HeightKind::Block>
    {
    public:
        RowHeights(const Shape& shape, std::int32_t columnStep, std::int32_t columnOffset, float spacing,
                   float origin)
            : m_shape(shape), m_columnStep(std::uint32_t(columnStep)),
              m_columnOffset(std::uint32_t(columnOffset)), m_spacing(spacing), m_origin(origin)
        {
#if defined(__SSE2__)
            m_spacings = _mm_set1_ps(spacing);
            m_origins = _mm_set1_ps(origin);
            m_lanes = StepLanes(m_columnStep);
            m_four = FourSteps(m_columnStep);
#endif
        }
        float At(std::int32_t k) const
        {
            const float y = float(std::int32_t(ColumnOf(k))) * m_spacing + m_origin;
            return std::max(m_shape.Height(k, y), qnvHeightField2d::kBottom);
        }
#if defined(__SSE2__)
        void Seek(std::int32_t k)
        {
            m_column = _mm_add_epi32(_mm_set1_epi32(std::int32_t(ColumnOf(k))), m_lanes);
        }
        __m128 Next()
        {
            const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(m_column), m_spacings), m_origins);
            m_column = _mm_add_epi32(m_column, m_four);
            return AtLeastBottom(m_shape.FourHeights(y));
        }
        bool UnitSteps() const
        {
            return m_columnStep == 1u;
        }
        __m128 Lanes(__m128i k) const
        {
            const __m128i column = _mm_add_epi32(k, _mm_set1_epi32(std::int32_t(m_columnOffset)));
            const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(column), m_spacings), m_origins);
            return AtLeastBottom(m_shape.FourHeights(y));
        }
#endif

    private:
        // The column index counts up in 32 bits without a wrap, as its products do.
        std::uint32_t ColumnOf(std::int32_t k) const
        {
            return m_columnStep * std::uint32_t(k) + m_columnOffset;
        }

        const Shape m_shape;
        std::uint32_t m_columnStep, m_columnOffset;
        float m_spacing, m_origin;
#if defined(__SSE2__)
        __m128 m_spacings, m_origins;
        __m128i m_lanes, m_four, m_column;
#endif
    };
    // One height for the row, at least the bottom (as the nail loop takes it).
    template <class Shape> class RowHeights<Shape, HeightKind::One>
    {
    public:
        explicit RowHeights(const Shape& shape) : m_z(std::max(shape.OneHeight(), qnvHeightField2d::kBottom))
        {
#if defined(__SSE2__)
            m_four = _mm_set1_ps(m_z);
#endif
        }
        float At(std::int32_t) const
        {
            return m_z;
        }
#if defined(__SSE2__)
        void Seek(std::int32_t) {}
        __m128 Next() const
        {
            return m_four;
        }
        bool UnitSteps() const
        {
            return true;
        }
        __m128 Lanes(__m128i) const
        {
            return m_four;
        }
#endif

    private:
        float m_z;
#if defined(__SSE2__)
        __m128 m_four;
#endif
    };
    template <class Shape>
    RowHeights<Shape> HeightsOf(const Shape& shape, std::int32_t first, std::int64_t lowest) const
    {
        if constexpr (kHeightKind<Shape> == HeightKind::Index)
            return RowHeights<Shape>(shape, first, lowest);
        else if constexpr (kHeightKind<Shape> == HeightKind::One)
            return RowHeights<Shape>(shape);
        else
            return RowHeights<Shape>(shape, m_columnStep, m_columnOffset, m_columnSpacing, m_columnOrigin);
    }
#if defined(__SSE2__)
    // std::max(z, kBottom) in every lane: the bottom where z is below it.
    // maxps(0, z) is (0 > z ? 0 : z), as std::max's (z < 0 ? 0 : z): z for
    // a NaN and for either zero.
    static __m128 AtLeastBottom(__m128 z)
    {
        static_assert(qnvHeightField2d::kBottom == 0.0f, "the bottom is the zero maxps takes");
        return _mm_max_ps(_mm_setzero_ps(), z);
    }
#endif

    // Nails from..to of the row lowered to their heights, the first
    // changed one sought apart where groups are marked. Four nails go to
    // one compare where there are vectors: the same compare per nail, and
    // four that all change are written without asking again.
    template <bool CopiesFlag, class Heights>
    [[gnu::always_inline]] void Nails(qnvSurfaceElement* row, std::int32_t from, std::int32_t to,
                                      Heights& heights, const ChangedNailWriter& writer,
                                      ChangedNails& tally) const
    {
        const ChangedNailFlag flag = m_flag;
        qnvSurfaceElement* e = row + from;
        std::int32_t k = from;
        const auto write = [&](qnvSurfaceElement* n, float h)
        {
            writer.Write(n, h);
            if constexpr (CopiesFlag)
                n->vertexData.flag0 = flag.Of(n->vertexData.flag0);
            else
                n->vertexData.flag0 = flag.whenClear;
        };
        if constexpr (BlockMaxima)
        {
            if (tally.first < 0)
            {
#if defined(__SSE2__)
                heights.Seek(k);
                SeekAboveInFours(k, to, e, [&heights] { return heights.Next(); });
#endif
                for (; k <= to; ++k, ++e)
                {
                    FetchAhead(e);
                    if (e->height > heights.At(k))
                        break;
                }
                if (k > to)
                    return;
                tally.first = k;
            }
        }
#if defined(__SSE2__)
        heights.Seek(k);
        for (; k + 3 <= to; k += 4, e += 4)
        {
            FetchAheadOfFour(e);
            const __m128 four = heights.Next();
            const int above = AboveOfFour(e, four);
            if (above == 0)
                continue;
            if (above == 0xf)
            {
                writer.WriteFour(e, four);
                for (int j = 0; j < 4; ++j)
                {
                    if constexpr (CopiesFlag)
                        e[j].vertexData.flag0 = flag.Of(e[j].vertexData.flag0);
                    else
                        e[j].vertexData.flag0 = flag.whenClear;
                }
                tally.count += 4;
                tally.last = k + 3;
            }
            else
            {
                alignas(16) float z[4];
                _mm_store_ps(z, four);
                for (int j = 0; j < 4; ++j)
                {
                    if ((above >> j) & 1)
                    {
                        write(e + j, z[j]);
                        ++tally.count;
                        tally.last = k + j;
                    }
                }
            }
        }
#endif
        for (; k <= to; ++k, ++e)
        {
            FetchAhead(e);
            const float z = heights.At(k);
            if (!(e->height > z))
                continue;
            write(e, z);
            ++tally.count;
            tally.last = k;
        }
    }

    // The row's nails; with bounds (tops) block by block of heights ending
    // on blocks of nails, and a block of nails whose bound is not above the
    // least height the row gives there is passed over (none of its nails
    // could change), a cutting row's whole visit bounding the block by its
    // highest height, as the nail loop does.
    template <bool CopiesFlag, class Heights>
    [[gnu::always_inline]] void Walk(qnvSurfaceElement* row, std::int32_t first, std::int32_t last,
                                     Heights& heights, const ChangedNailWriter& writer, float* tops,
                                     ChangedNails& tally, bool& passedOver) const
    {
        constexpr std::int32_t kBlockNails = NailBlockMaxima::kBlockNails;
        static_assert(kHeightBlock % kBlockNails == 0 && (kHeightBlock & (kHeightBlock - 1)) == 0,
                      "blocks of heights hold whole blocks of nails");
        if (tops == nullptr)
        {
            Nails<CopiesFlag>(row, first, last, heights, writer, tally);
            return;
        }
#if defined(__SSE2__)
        if (heights.UnitSteps())
        {
            // The row's ends, At(first) and At(last), in lanes 0 and 1.
            const __m128 ends = heights.Lanes(_mm_setr_epi32(first, last, last, last));
            const __m128 size = _mm_andnot_ps(_mm_set1_ps(-0.0f), ends);
            if ((_mm_movemask_ps(_mm_cmple_ps(size, _mm_set1_ps(std::numeric_limits<float>::max()))) & 3) ==
                3)
            {
                WalkFourBlocks<CopiesFlag>(row, first, last, heights, writer, tops, tally, passedOver,
                                           (_mm_movemask_ps(_mm_cmple_ps(
                                                ends, _mm_shuffle_ps(ends, ends, _MM_SHUFFLE(1, 1, 1, 1)))) &
                                            1) != 0);
                return;
            }
        }
#endif
        const std::uint32_t lastColumn = std::uint32_t(m_columnCount - 1);
        for (std::int32_t k0 = first;;)
        {
            const std::int32_t k1 = std::min(last, ((k0 + kHeightBlock) & ~(kBlockNails - 1)) - 1);
            const float h0 = heights.At(k0), h1 = heights.At(k1);
            if (h0 != h0 || h1 != h1)
                Nails<CopiesFlag>(row, k0, k1, heights, writer, tally);
            else
            {
                // Planar: a block's least and highest heights are at its
                // ends, the same way round as the block of heights'.
                const bool rising = h0 <= h1;
                std::int32_t pending = k0;
                for (std::int32_t b0 = k0;;)
                {
                    const std::int32_t b1 = std::min(k1, b0 | (kBlockNails - 1));
                    const float x = heights.At(b0), y = heights.At(b1);
                    const float low = rising ? x : y, high = rising ? y : x;
                    float& bound = tops[std::uint32_t(b0) / kBlockNails];
                    if (bound <= low)
                    {
                        if (pending < b0)
                            Nails<CopiesFlag>(row, pending, b0 - 1, heights, writer, tally);
                        pending = b1 + 1;
                        passedOver = true;
                    }
                    else if (high < bound && (std::uint32_t(b0) % kBlockNails) == 0 &&
                             ((std::uint32_t(b1) % kBlockNails) == kBlockNails - 1 ||
                              std::uint32_t(b1) == lastColumn))
                        bound = high;
                    if (b1 == k1)
                        break;
                    b0 = b1 + 1;
                }
                if (pending <= k1)
                    Nails<CopiesFlag>(row, pending, k1, heights, writer, tally);
            }
            if (k1 == last)
                break;
            k0 = k1 + 1;
        }
    }

#if defined(__SSE2__)
    // Walk's road for a row of finite heights at both ends: its heights
    // then never fall and rise again and hold no NaN (planar), so every
    // block's least and highest heights are at its ends, the same way
    // round along the whole row (rising: the first end the least). Four
    // blocks go to one compare with their bounds; a block whose bound is
    // not above its least is passed over, and a whole block whose bound is
    // above its highest takes that (the row visits all its nails).
    template <bool CopiesFlag, class Heights>
    [[gnu::always_inline]] void WalkFourBlocks(qnvSurfaceElement* row, std::int32_t first, std::int32_t last,
                                               Heights& heights, const ChangedNailWriter& writer, float* tops,
                                               ChangedNails& tally, bool& passedOver, bool rising) const
    {
        constexpr std::int32_t kBlockNails = NailBlockMaxima::kBlockNails;
        const std::int32_t j0 = std::int32_t(std::uint32_t(first) / kBlockNails);
        const std::int32_t j1 = std::int32_t(std::uint32_t(last) / kBlockNails);
        // Only the row's end blocks can be parts: the first where the row
        // starts inside it, the last where it ends inside one that is not
        // the grid's last.
        const int firstPart = first % kBlockNails != 0 ? 1 : 0;
        const bool lastPart = last % kBlockNails != kBlockNails - 1 && last != m_columnCount - 1;
        const __m128i firsts = _mm_set1_epi32(first), lasts = _mm_set1_epi32(last);
        const __m128i blockLanes = _mm_setr_epi32(0, kBlockNails, 2 * kBlockNails, 3 * kBlockNails);
        const __m128i blockEnd = _mm_set1_epi32(kBlockNails - 1);
        const auto select = [](__m128i mask, __m128i a, __m128i b)
        { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); };
        std::int32_t pending = first;
        for (std::int32_t j = j0; j <= j1; j += 4)
        {
            const std::int32_t count = std::min(4, j1 - j + 1);
            const __m128i starts = _mm_add_epi32(_mm_set1_epi32(j * kBlockNails), blockLanes);
            const __m128i ends = _mm_add_epi32(starts, blockEnd);
            const __m128 x = heights.Lanes(select(_mm_cmpgt_epi32(firsts, starts), firsts, starts));
            const __m128 y = heights.Lanes(select(_mm_cmpgt_epi32(ends, lasts), lasts, ends));
            const __m128 low = rising ? x : y, high = rising ? y : x;
            __m128 bound;
            // A row's bounds lie in a stride of whole cache lines: four
            // from j are there while j + 4 is within it (lanes past the
            // row's blocks count for nothing).
            if (j + 4 <= m_topsStride)
                bound = _mm_loadu_ps(tops + j);
            else
            {
                alignas(16) float some[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (std::int32_t i = 0; i < count; ++i)
                    some[i] = tops[j + i];
                bound = _mm_load_ps(some);
            }
            const int valid = (1 << count) - 1;
            int whole = valid & ~(j == j0 ? firstPart : 0);
            if (lastPart && j1 - j < 4)
                whole &= ~(1 << (j1 - j));
            int tighter = _mm_movemask_ps(_mm_cmplt_ps(high, bound)) & whole;
            if (tighter != 0)
            {
                alignas(16) float highest[4];
                _mm_store_ps(highest, high);
                do
                {
                    const int i = __builtin_ctz(unsigned(tighter));
                    tops[j + i] = highest[i];
                    tighter &= tighter - 1;
                } while (tighter != 0);
            }
            // A block passed over is not tightened: its least is at most
            // its highest.
            int passed = _mm_movemask_ps(_mm_cmple_ps(bound, low)) & valid;
            if (passed == 0)
                continue;
            passedOver = true;
            do
            {
                const std::int32_t b = (j + __builtin_ctz(unsigned(passed))) * kBlockNails;
                const std::int32_t b0 = std::max(first, b);
                if (pending < b0)
                    Nails<CopiesFlag>(row, pending, b0 - 1, heights, writer, tally);
                pending = std::min(last, b + kBlockNails - 1) + 1;
                passed &= passed - 1;
            } while (passed != 0);
        }
        if (pending <= last)
            Nails<CopiesFlag>(row, pending, last, heights, writer, tally);
    }
#endif

    FieldScanner& m_sc;
    GatheredGroupMarks<true> m_marks;
    const ChangedNailFlag m_flag;
    const std::int32_t m_stamp;
    const bool m_usable;
    qnvSurfaceElement* const m_elements;
    const std::ptrdiff_t m_rowStep, m_rowOffset;
    const std::int32_t m_columnCount, m_columnStep, m_columnOffset;
    const float m_columnSpacing, m_columnOrigin;
    const qnvHeightField2d* const m_heights;
    NailBlockMaxima* const m_maxima;
    // The field's height serial as the scan began: nothing raises a height
    // while a move is cut, so a row whose bounds hold under it takes them
    // without asking the field.
    const std::uint64_t m_serial;
    const std::int32_t m_topsStride;
    std::int32_t m_visitedNails = 0;
    std::int32_t m_changedNails = 0;
};

// The nails of [lo, hi] of row a lowered to a shape over a copy of its record
// ({record, x} with the record as member s); the scratch of the last nail
// goes back to the record.
template <bool Swapped, bool BlockMaxima, bool ChainingOff, class Shape, class Record>
void WriteRecordRow(FieldScanner& sc, Record& record, std::int32_t a, float x, float lo, float hi,
                    const NailWindow& window)
{
    const std::pair<std::int32_t, std::int32_t> nails = RowNails(sc, lo, hi, window);
    Shape shape{record, x};
    LowerRow<Swapped, BlockMaxima, ChainingOff>(sc, a, nails.first, nails.second, shape);
    record = shape.s;
}

// The rows of a border's row range (not clamped), and whether a row is among them.
template <class Border>
std::pair<std::int32_t, std::int32_t> BorderRows(const FieldScanner& sc, const Border& b)
{
    const auto range = b.GetRange();
    return {FirstRowAt(sc, range.low), LastRowAt(sc, range.high)};
}
inline bool InRows(const std::pair<std::int32_t, std::int32_t>& rows, std::int32_t a)
{
    return rows.first <= a && a <= rows.second;
}

// Instantiates F<swapped, blockMaxima, chainingOff> for all eight variants.
#define QN_SI_FOR_EACH_SCAN_VARIANT(F)                                                                       \
    F(false, false, false)                                                                                   \
    F(true, false, false)                                                                                    \
    F(false, true, false)                                                                                    \
    F(true, true, false)                                                                                     \
    F(false, false, true)                                                                                    \
    F(true, false, true)                                                                                     \
    F(false, true, true)                                                                                     \
    F(true, true, true)

// Calls body.template Run<swapped, blockMaxima, chainingOff>() for the variant k of the flags.
template <class Body> void DispatchScanVariant(bool swapped, bool blockMaxima, bool chainingOff, Body&& body)
{
    switch (int(swapped) + 2 * int(blockMaxima) + 4 * int(chainingOff))
    {
    case 0:
        body.template Run<false, false, false>();
        break;
    case 1:
        body.template Run<true, false, false>();
        break;
    case 2:
        body.template Run<false, true, false>();
        break;
    case 3:
        body.template Run<true, true, false>();
        break;
    case 4:
        body.template Run<false, false, true>();
        break;
    case 5:
        body.template Run<true, false, true>();
        break;
    case 6:
        body.template Run<false, true, true>();
        break;
    default:
        body.template Run<true, true, true>();
        break;
    }
}
// The bodies that run an intersector's Scans::Move and Scans::Finish in
// the variant DispatchScanVariant picks.
template <class Scans, class Self, class Line> struct MoveBody
{
    Self& self;
    Line& line;
    template <bool S, bool B, bool C> void Run() { Scans::template Move<S, B, C>(self, line); }
};
template <class Scans, class Self> struct FinishBody
{
    Self& self;
    template <bool S, bool B, bool C> void Run() { Scans::template Finish<S, B, C>(self); }
};

// Narrows the window's rows and nails to the nail groups whose highest top
// reaches h (rows are X when not swapped, nails are X when swapped); false
// when nothing is left.
template <bool Swapped> bool NarrowToRaisedGroups(FieldScanner& sc, NailWindow& window, float h)
{
    std::int32_t& x0 = Swapped ? window.firstNail : window.firstRow;
    std::int32_t& x1 = Swapped ? window.lastNail : window.lastRow;
    std::int32_t& y0 = Swapped ? window.firstRow : window.firstNail;
    std::int32_t& y1 = Swapped ? window.lastRow : window.lastNail;
    if (x0 > x1 || y0 > y1)
        return false;
    sc.nailGroups->ShrinkScanRange(x0, x1, y0, y1, h);
    return x0 <= x1 && y0 <= y1;
}
} // namespace SI
} // namespace Ardeval
