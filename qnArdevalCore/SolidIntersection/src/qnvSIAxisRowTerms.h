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
    const __m128 x = _mm_add_ps(
        _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(
                       axes.rowStep * a + axes.rowOffset, axes.rowStep * (a + 1) + axes.rowOffset,
                       axes.rowStep * (a + 2) + axes.rowOffset, axes.rowStep * (a + 3) + axes.rowOffset)),
                   _mm_set1_ps(axes.rowSpacing)),
        _mm_set1_ps(axes.rowOrigin));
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
} // namespace SI
} // namespace Ardeval
