#include "SolidIntersection/Intersectors/qnvSIRowWriters.h"

#include "SolidIntersection/FaceScanning/qnvSIExtendedInterval.h"

#include "qnvSINailLowering.h"

#include <cmath>

namespace Ardeval
{
namespace SI
{
// ---------------------------------------------------------------- row buffers

template <class I> void RowBufferOf<I>::SetRows(std::int32_t firstRow_, std::int64_t last)
{
    firstRow = firstRow_;
    const std::int64_t n = last - std::int64_t(firstRow_) + 1;
    // The owner sizes the capacity for every border of its tool.
    count = std::int32_t(std::max<std::int64_t>(0, std::min<std::int64_t>(n, capacity)));
}

template <class I> void RowBufferOf<I>::CreateRing(RowBufferOf (&ring)[4], std::int32_t capacity)
{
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
        const float t = SplitAlong(x - s.sA, y - s.sB, s.vA, s.vB, s.pA, s.pB);
        s.h = HalfChord(s.pA, s.pB, s.r, s.rSquared);
        return s.sz + (t * s.sinE - s.h) / s.cosE;
    }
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

template <bool S, bool B, bool C>
void WriteSphereNails(FieldScanner& sc, SphereRowRecord& sphere, std::int32_t a, float x, std::int32_t first,
                      std::int32_t last)
{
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
    OneNail shape{{{normal[0], normal[1], normal[2]}}, z};
    LowerRow<S, B, C>(sc, a, k, k, shape);
}

#define QN_SI_INSTANTIATE_BALL_WRITERS(S, B, C)                                                              \
    template void WriteCapsuleSideRow<S, B, C>(FieldScanner&, CapsuleSideRecord&, std::int32_t, float,       \
                                               float, float, const NailWindow&);                             \
    template void WriteSphereRow<S, B, C>(FieldScanner&, SphereRowRecord&, std::int32_t, float, float,       \
                                          float, const NailWindow&);                                         \
    template void WriteSphereNails<S, B, C>(FieldScanner&, SphereRowRecord&, std::int32_t, float,            \
                                            std::int32_t, std::int32_t);                                     \
    template void LowerNail<S, B, C>(FieldScanner&, std::int32_t, std::int32_t, float, const float[3]);
QN_SI_FOR_EACH_SCAN_VARIANT(QN_SI_INSTANTIATE_BALL_WRITERS)
#undef QN_SI_INSTANTIATE_BALL_WRITERS
} // namespace SI
} // namespace Ardeval
