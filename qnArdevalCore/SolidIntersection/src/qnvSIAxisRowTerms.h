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
#include <cmath>
#include <cstdint>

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

// Rows a..a+3 as CylinderAxisRow makes them, four at a time: the same IEEE
// operations lane by lane, the indices rounded and clamped as CeilToIndex
// and FloorToIndex do.
inline void CylinderAxisRows(const FieldScanner& sc, const CylinderAxisMove& m, std::int32_t a,
                             qnvSIScanShare::Row* rows)
{
    const __m128 x = RowCoordinatesInLanes(sc, a);
    const __m128 across = _mm_sub_ps(x, _mm_set1_ps(m.x0));
    const __m128 w = _mm_sqrt_ps(_mm_sub_ps(_mm_set1_ps(m.rSquared), _mm_mul_ps(across, across)));
    const __m128 signW = _mm_mul_ps(_mm_set1_ps(m.sign), w);
    const __m128 origin = _mm_set1_ps(sc.columnOrigin), inverse = _mm_set1_ps(sc.columnInverseSpacing);
    alignas(16) std::int32_t columns[2][4];
    alignas(16) float terms[4][4];
    _mm_store_si128(
        reinterpret_cast<__m128i*>(columns[0]),
        CeilIndices(_mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_set1_ps(m.h), signW), origin), inverse)));
    _mm_store_si128(
        reinterpret_cast<__m128i*>(columns[1]),
        FloorIndices(_mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_set1_ps(m.l), signW), origin), inverse)));
    __m128 f = _mm_set1_ps(1.0f), side = _mm_setzero_ps();
    if (m.sinE != 0.0f)
    {
        const __m128 tilted = _mm_cmpneq_ps(across, _mm_setzero_ps());
        const __m128 absAcrossSin =
            _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_mul_ps(across, _mm_set1_ps(m.sinE)));
        f = SelectLanes(tilted, _mm_div_ps(w, _mm_mul_ps(_mm_set1_ps(2.0f), absAcrossSin)), f);
        side = SelectLanes(
            tilted,
            SelectLanes(_mm_cmpge_ps(across, _mm_setzero_ps()), _mm_set1_ps(-1.0f), _mm_set1_ps(1.0f)), side);
    }
    _mm_store_ps(terms[0], side);
    _mm_store_ps(terms[1], _mm_mul_ps(_mm_xor_ps(_mm_set1_ps(-0.0f), f), _mm_set1_ps(m.along)));
    _mm_store_ps(terms[2], _mm_mul_ps(f, _mm_set1_ps(m.cosE)));
    _mm_store_ps(terms[3], signW);
    alignas(16) float widths[4];
    _mm_store_ps(widths, w);
    for (int i = 0; i < 4; ++i)
    {
        qnvSIScanShare::Row& row = rows[i];
        row.firstColumn = columns[0][i];
        row.lastColumn = columns[1][i];
        row.normal[0] = terms[0][i];
        row.normal[1] = terms[1][i];
        row.normal[2] = terms[2][i];
        row.height = terms[3][i];
        row.oneHeight = std::fabs(widths[i]) < 1e30f;
        row.lowCap = row.highCap = 0.0f;
        row.jointRanges = 0;
    }
}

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
