#pragma once
// The terms of a ball's rows in a move along the scan's column axis: per
// row its offset from the move's line, the caps of its start and end
// regions, the columns they bound, the fixed normal and the height at the
// first column. One row's (SphereAxisRow) and four rows' at a time
// (SphereAxisRows, lane by lane the same IEEE operations, the columns
// rounded and clamped as CeilIndexOf and FloorIndexOf do), so that a scan
// takes either and gets the same bits.
#include "qnvSIColumnWalk.h"
#include "qnvSIScanAxes.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Ardeval
{
namespace SI
{
// What every row of the move shares: the line's x (cA), the radius and its
// square, the cap's factor f0 and sign, the low end's y and z and the high
// end's y, the slope h along the row, the elevation's sine and cosine and
// the row's direction sign vB.
struct SphereAxisMove
{
    float cA, r, rSquared, f0, sigma, lowY, lowZ, highY, h, sinE, cosE, vB;
};

// c0 is the first field column at or after the low cap; c1 the last at or
// before the high cap (the field's, not the scan's local ones).
struct SphereAxisRowTerms
{
    float d, lowCap, highCap, normal1, normal2, z0;
    std::int32_t c0, c1;
};

template <class Axes>
[[gnu::always_inline]] inline SphereAxisRowTerms SphereAxisRow(const Axes& axes, const SphereAxisMove& m,
                                                               std::int32_t a)
{
    SphereAxisRowTerms t;
    t.d = axes.Row(a) - m.cA;
    const float q = std::sqrt(1.0f - t.d * t.d / m.rSquared);
    const float f = q * m.f0;
    t.lowCap = m.lowY + m.sigma * f;
    t.highCap = m.highY + m.sigma * f;
    t.c0 = CeilIndexOf((t.lowCap - axes.columnOrigin) * axes.columnInverse);
    t.c1 = FloorIndexOf((t.highCap - axes.columnOrigin) * axes.columnInverse);
    const float y0 = float(t.c0) * axes.columnSpacing + axes.columnOrigin;
    t.normal1 = -m.r * q * m.sinE * m.vB;
    t.normal2 = m.r * q * m.cosE;
    t.z0 = m.lowZ + (y0 - m.lowY) * m.h - m.r * q / m.cosE;
    return t;
}

// Four rows' terms side by side, row i's as Row(i).
struct SphereAxisRowLanes
{
    alignas(16) float d[4], lowCap[4], highCap[4], normal1[4], normal2[4], z0[4];
    alignas(16) std::int32_t c0[4], c1[4];

    SphereAxisRowTerms Row(int i) const
    {
        return SphereAxisRowTerms{d[i], lowCap[i], highCap[i], normal1[i], normal2[i], z0[i], c0[i], c1[i]};
    }
};

// Rows a..a+3. Both forms go inline: a scan keeps the move's terms in
// registers.
template <class Axes>
[[gnu::always_inline]] inline void SphereAxisRows(const Axes& axes, const SphereAxisMove& m, std::int32_t a,
                                                  SphereAxisRowLanes& out)
{
    const __m128 x = RowCoordinatesInLanes(axes, a);
    const __m128 origin = _mm_set1_ps(axes.columnOrigin), inverse = _mm_set1_ps(axes.columnInverse);
    const __m128 d = _mm_sub_ps(x, _mm_set1_ps(m.cA));
    const __m128 q =
        _mm_sqrt_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_div_ps(_mm_mul_ps(d, d), _mm_set1_ps(m.rSquared))));
    const __m128 sigmaF = _mm_mul_ps(_mm_set1_ps(m.sigma), _mm_mul_ps(q, _mm_set1_ps(m.f0)));
    const __m128 lowCap = _mm_add_ps(_mm_set1_ps(m.lowY), sigmaF);
    const __m128 highCap = _mm_add_ps(_mm_set1_ps(m.highY), sigmaF);
    const __m128i c0 = CeilIndices(_mm_mul_ps(_mm_sub_ps(lowCap, origin), inverse));
    const __m128i c1 = FloorIndices(_mm_mul_ps(_mm_sub_ps(highCap, origin), inverse));
    const __m128 y0 = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(c0), _mm_set1_ps(axes.columnSpacing)), origin);
    const __m128 rq = _mm_mul_ps(_mm_set1_ps(m.r), q);
    _mm_store_ps(out.d, d);
    _mm_store_ps(out.lowCap, lowCap);
    _mm_store_ps(out.highCap, highCap);
    _mm_store_ps(out.normal1, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(-m.r), q), _mm_set1_ps(m.sinE)),
                                         _mm_set1_ps(m.vB)));
    _mm_store_ps(out.normal2, _mm_mul_ps(rq, _mm_set1_ps(m.cosE)));
    _mm_store_ps(out.z0,
                 _mm_sub_ps(_mm_add_ps(_mm_set1_ps(m.lowZ),
                                       _mm_mul_ps(_mm_sub_ps(y0, _mm_set1_ps(m.lowY)), _mm_set1_ps(m.h))),
                            _mm_div_ps(rq, _mm_set1_ps(m.cosE))));
    _mm_store_si128(reinterpret_cast<__m128i*>(out.c0), c0);
    _mm_store_si128(reinterpret_cast<__m128i*>(out.c1), c1);
}
// What every row of a flat end's move along the column axis shares: the
// line's x (x0), the radius squared, the low and high ends' y (h, l) with
// the sign of the half chord, the slope along the row (along) and the
// elevation's sine and cosine.
struct CylinderAxisMove
{
    float x0, rSquared, h, l, sign, along, sinE, cosE;
};

// Row a's set-up, the same on every division: the field columns the half
// circles bound, the offset along the row, the normal, and whether the half
// chord is finite (height = offset).
inline qnvSIScanShare::Row CylinderAxisRow(const FieldScanner& sc, const CylinderAxisMove& m, std::int32_t a)
{
    qnvSIScanShare::Row row;
    const float across = RowCoordinate(sc, a) - m.x0;
    const float w = std::sqrt(m.rSquared - across * across);
    row.firstColumn = CeilToIndex((m.h + m.sign * w - sc.columnOrigin) * sc.columnInverseSpacing);
    row.lastColumn = FloorToIndex((m.l + m.sign * w - sc.columnOrigin) * sc.columnInverseSpacing);
    float f = 1.0f, side = 0.0f;
    if (m.sinE != 0.0f && across != 0.0f)
    {
        f = w / (2.0f * std::fabs(across * m.sinE));
        side = across >= 0.0f ? -1.0f : 1.0f;
    }
    row.normal[0] = side;
    row.normal[1] = -f * m.along;
    row.normal[2] = f * m.cosE;
    row.height = m.sign * w;
    row.oneHeight = std::fabs(w) < 1e30f;
    row.lowCap = row.highCap = 0.0f;
    row.jointRanges = 0;
    return row;
}

// A flat end's move terms in every lane, broadcast once for all the rows
// a scan or a fill makes.
struct CylinderAxisLanes
{
    CylinderAxisLanes(const FieldScanner& sc, const CylinderAxisMove& m)
        : x0(_mm_set1_ps(m.x0)), rSquared(_mm_set1_ps(m.rSquared)), sign(_mm_set1_ps(m.sign)),
          h(_mm_set1_ps(m.h)), l(_mm_set1_ps(m.l)), origin(_mm_set1_ps(sc.columnOrigin)),
          inverse(_mm_set1_ps(sc.columnInverseSpacing)), sinE(_mm_set1_ps(m.sinE)),
          along(_mm_set1_ps(m.along)), cosE(_mm_set1_ps(m.cosE)), tilted(m.sinE != 0.0f)
    {
    }

    __m128 x0, rSquared, sign, h, l, origin, inverse, sinE, along, cosE;
    bool tilted;
};

// A span gathered over rows four at a time, lane by lane; the lanes joined
// once at the end (min, max and and: the order does not matter).
struct LaneSpan
{
    __m128i minFirst = _mm_set1_epi32(INT_MAX), maxFirst = _mm_set1_epi32(INT_MIN);
    __m128i minLast = _mm_set1_epi32(INT_MAX), maxLast = _mm_set1_epi32(INT_MIN);
    int oneHeight = 15;

    static __m128i Min(__m128i a, __m128i b)
    {
        const __m128i greater = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
    }
    static __m128i Max(__m128i a, __m128i b)
    {
        const __m128i greater = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
    }
    void Add(__m128i first, __m128i last, int oneHeightLanes)
    {
        minFirst = Min(minFirst, first);
        maxFirst = Max(maxFirst, first);
        minLast = Min(minLast, last);
        maxLast = Max(maxLast, last);
        oneHeight &= oneHeightLanes;
    }
    void AddTo(qnvSIScanShare::Span& span) const
    {
        alignas(16) std::int32_t v[4][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(v[0]), minFirst);
        _mm_store_si128(reinterpret_cast<__m128i*>(v[1]), maxFirst);
        _mm_store_si128(reinterpret_cast<__m128i*>(v[2]), minLast);
        _mm_store_si128(reinterpret_cast<__m128i*>(v[3]), maxLast);
        for (int i = 0; i < 4; ++i)
        {
            span.minFirst = std::min(span.minFirst, v[0][i]);
            span.maxFirst = std::max(span.maxFirst, v[1][i]);
            span.minLast = std::min(span.minLast, v[2][i]);
            span.maxLast = std::max(span.maxLast, v[3][i]);
        }
        span.oneHeight = span.oneHeight && oneHeight == 15;
    }
};

// Rows a..a+3 as CylinderAxisRow makes them, four at a time: the same IEEE
// operations lane by lane, the indices rounded and clamped as CeilToIndex
// and FloorToIndex do; x the rows' coordinates. Each row's leading words
// go out whole, and the rows' columns join span.
[[gnu::always_inline]] inline void CylinderAxisRows(const CylinderAxisLanes& t, __m128 x,
                                                    qnvSIScanShare::Row* rows, LaneSpan& span)
{
    const __m128 across = _mm_sub_ps(x, t.x0);
    const __m128 w = _mm_sqrt_ps(_mm_sub_ps(t.rSquared, _mm_mul_ps(across, across)));
    const __m128 signW = _mm_mul_ps(t.sign, w);
    const __m128i c0 = CeilIndices(_mm_mul_ps(_mm_sub_ps(_mm_add_ps(t.h, signW), t.origin), t.inverse));
    const __m128i c1 = FloorIndices(_mm_mul_ps(_mm_sub_ps(_mm_add_ps(t.l, signW), t.origin), t.inverse));
    __m128 f = _mm_set1_ps(1.0f), side = _mm_setzero_ps();
    if (t.tilted)
    {
        const __m128 tilted = _mm_cmpneq_ps(across, _mm_setzero_ps());
        const __m128 absAcrossSin = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_mul_ps(across, t.sinE));
        f = SelectLanes(tilted, _mm_div_ps(w, _mm_mul_ps(_mm_set1_ps(2.0f), absAcrossSin)), f);
        side = SelectLanes(
            tilted,
            SelectLanes(_mm_cmpge_ps(across, _mm_setzero_ps()), _mm_set1_ps(-1.0f), _mm_set1_ps(1.0f)), side);
    }
    const __m128 normal1 = _mm_mul_ps(_mm_xor_ps(_mm_set1_ps(-0.0f), f), t.along);
    const __m128 normal2 = _mm_mul_ps(f, t.cosE);
    // The columns with zero caps, then the height and the normal: one row
    // per lane after the transposes.
    static_assert(
        offsetof(qnvSIScanShare::Row, lastColumn) == 4 && offsetof(qnvSIScanShare::Row, lowCap) == 8 &&
            offsetof(qnvSIScanShare::Row, highCap) == 12 && offsetof(qnvSIScanShare::Row, height) == 16 &&
            offsetof(qnvSIScanShare::Row, normal) == 20,
        "a row's leading words are stored four at a time");
    const __m128i low = _mm_unpacklo_epi32(c0, c1), high = _mm_unpackhi_epi32(c0, c1);
    const __m128i none = _mm_setzero_si128();
    __m128 v0 = signW, v1 = side, v2 = normal1, v3 = normal2;
    _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
    const auto lead = [](qnvSIScanShare::Row& row, __m128i columns, __m128 terms)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&row.firstColumn), columns);
        _mm_storeu_ps(&row.height, terms);
    };
    lead(rows[0], _mm_unpacklo_epi64(low, none), v0);
    lead(rows[1], _mm_unpackhi_epi64(low, none), v1);
    lead(rows[2], _mm_unpacklo_epi64(high, none), v2);
    lead(rows[3], _mm_unpackhi_epi64(high, none), v3);
    const int oneHeight =
        _mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), w), _mm_set1_ps(1e30f)));
    // oneHeight and no joint ranges, one store a row.
    static_assert(offsetof(qnvSIScanShare::Row, jointRanges) ==
                          offsetof(qnvSIScanShare::Row, oneHeight) + 1 &&
                      sizeof(bool) == 1,
                  "a row's flags are stored two at a time");
    const auto flags = [](qnvSIScanShare::Row& row, int lane)
    {
        const std::uint16_t word = std::uint16_t(lane & 1);
        std::memcpy(&row.oneHeight, &word, sizeof word);
    };
    flags(rows[0], oneHeight);
    flags(rows[1], oneHeight >> 1);
    flags(rows[2], oneHeight >> 2);
    flags(rows[3], oneHeight >> 3);
    span.Add(c0, c1, oneHeight);
}

// The same rows without a span.
inline void CylinderAxisRows(const FieldScanner& sc, const CylinderAxisMove& m, std::int32_t a,
                             qnvSIScanShare::Row* rows)
{
    LaneSpan span;
    CylinderAxisRows(CylinderAxisLanes(sc, m), RowCoordinatesInLanes(sc, a), rows, span);
}

// The coordinates of rows a, a + 4, ... four at a time, lane by lane as
// RowCoordinatesInLanes makes them: the indices stepped, not multiplied.
struct RowCoordinateLanes
{
    RowCoordinateLanes(const FieldScanner& sc, std::int32_t a)
        : indices(RowIndicesInLanes(sc, a)), step(_mm_set1_epi32(sc.rowStep * 4)),
          spacing(_mm_set1_ps(sc.rowSpacing)), origin(_mm_set1_ps(sc.rowOrigin))
    {
    }

    __m128 Next()
    {
        const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(indices), spacing), origin);
        indices = _mm_add_epi32(indices, step);
        return x;
    }

    __m128i indices, step;
    __m128 spacing, origin;
};

// The field columns of a flat disc's row a (centre cx, cy) on the axes,
// closed at the rim as FirstIndexAt and LastIndexAt close them.
template <class Axes>
void FlatDiscColumns(const Axes& axes, float cx, float cy, float rSquared, std::int32_t a, std::int32_t& low,
                     std::int32_t& high)
{
    const float d = axes.Row(a) - cx;
    const float s = std::sqrt(std::max(rSquared - d * d, 0.0f));
    low = FirstIndexAt((cy - s - axes.columnOrigin) * axes.columnInverse);
    high = LastIndexAt((cy + s - axes.columnOrigin) * axes.columnInverse);
}

// Rows a..a+3 as FlatDiscColumns makes them, lane by lane the same
// operations: the first columns in low, the last in high.
template <class Axes>
void FlatDiscColumnsInLanes(const Axes& axes, float cx, float cy, float rSquared, std::int32_t a,
                            std::int32_t* low, std::int32_t* high)
{
    const __m128 x = RowCoordinatesInLanes(axes, a);
    const __m128 d = _mm_sub_ps(x, _mm_set1_ps(cx));
    const __m128 s =
        _mm_sqrt_ps(_mm_max_ps(_mm_setzero_ps(), _mm_sub_ps(_mm_set1_ps(rSquared), _mm_mul_ps(d, d))));
    const __m128 centre = _mm_set1_ps(cy), origin = _mm_set1_ps(axes.columnOrigin);
    const __m128 inverse = _mm_set1_ps(axes.columnInverse);
    const __m128 q0 = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(centre, s), origin), inverse);
    const __m128 q1 = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(centre, s), origin), inverse);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(low), CeilIndices(_mm_sub_ps(q0, IndexSlacks(q0))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(high), FloorIndices(_mm_add_ps(q1, IndexSlacks(q1))));
}
} // namespace SI
} // namespace Ardeval
