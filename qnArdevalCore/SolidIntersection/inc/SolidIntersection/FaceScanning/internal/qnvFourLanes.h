#pragma once
// The lane types of the four-nails-at-a-time kernels: SSE2 and its scalar
// twin, which runs the same IEEE single operations in the same order lane by
// lane, so both give bit-identical blocks. Loads and stores are aligned.
// InvalidMask sets bit k when lane k is NaN or infinite (from h == h and
// |h| <= FLT_MAX, so no flag can fold it away). Min and Max keep the SSE2
// rule (a < b ? a : b, a > b ? a : b: the second operand on NaN); a mask is a
// lane of all ones or all zeros, and Select(m, a, b) takes a where m is set.
#include <emmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
struct qnvLanesSSE2
{
    using V = __m128;

    static V Load(const float* p) { return _mm_load_ps(p); }
    static void Store(float* p, V v) { _mm_store_ps(p, v); }
    static V Set1(float a) { return _mm_set1_ps(a); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V Div(V a, V b) { return _mm_div_ps(a, b); }
    static V Sqrt(V a) { return _mm_sqrt_ps(a); }
    static V Min(V a, V b) { return _mm_min_ps(a, b); }
    static V Max(V a, V b) { return _mm_max_ps(a, b); }
    static V Less(V a, V b) { return _mm_cmplt_ps(a, b); }
    static V Equal(V a, V b) { return _mm_cmpeq_ps(a, b); }
    static V Select(V mask, V a, V b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
    static V Neg(V a) { return _mm_xor_ps(_mm_set1_ps(-0.0f), a); }
    static V Abs(V a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    static int InvalidMask(V h)
    {
        const V finite = _mm_and_ps(_mm_cmpeq_ps(h, h), _mm_cmple_ps(Abs(h), _mm_set1_ps(FLT_MAX)));
        return ~_mm_movemask_ps(finite) & 15;
    }
};

struct qnvLanesScalar
{
    struct alignas(16) V
    {
        float v[4];
    };

    static V Load(const float* p)
    {
        V r;
        for (int k = 0; k < 4; ++k)
            r.v[k] = p[k];
        return r;
    }
    static void Store(float* p, V a)
    {
        for (int k = 0; k < 4; ++k)
            p[k] = a.v[k];
    }
    static V Set1(float a) { return V{{a, a, a, a}}; }
    static V Add(V a, V b)
    {
        for (int k = 0; k < 4; ++k)
            a.v[k] = a.v[k] + b.v[k];
        return a;
    }
    static V Sub(V a, V b)
    {
        for (int k = 0; k < 4; ++k)
            a.v[k] = a.v[k] - b.v[k];
        return a;
    }
    static V Mul(V a, V b)
    {
        for (int k = 0; k < 4; ++k)
            a.v[k] = a.v[k] * b.v[k];
        return a;
    }
    static V Div(V a, V b)
    {
        for (int k = 0; k < 4; ++k)
            a.v[k] = a.v[k] / b.v[k];
        return a;
    }
    static V Sqrt(V a)
    {
        for (int k = 0; k < 4; ++k)
            a.v[k] = std::sqrt(a.v[k]);
        return a;
    }
    static V Min(V a, V b)
    {
        for (int k = 0; k < 4; ++k)
            a.v[k] = a.v[k] < b.v[k] ? a.v[k] : b.v[k];
        return a;
    }
    static V Max(V a, V b)
    {
        for (int k = 0; k < 4; ++k)
            a.v[k] = a.v[k] > b.v[k] ? a.v[k] : b.v[k];
        return a;
    }
    static V Less(V a, V b)
    {
        V m;
        for (int k = 0; k < 4; ++k)
            m.v[k] = MaskLane(a.v[k] < b.v[k]);
        return m;
    }
    static V Equal(V a, V b)
    {
        V m;
        for (int k = 0; k < 4; ++k)
            m.v[k] = MaskLane(a.v[k] == b.v[k]);
        return m;
    }
    // Bitwise, as the SSE2 and/or does.
    static V Select(V mask, V a, V b)
    {
        for (int k = 0; k < 4; ++k)
        {
            std::uint32_t m, x, y;
            std::memcpy(&m, &mask.v[k], sizeof m);
            std::memcpy(&x, &a.v[k], sizeof x);
            std::memcpy(&y, &b.v[k], sizeof y);
            x = (m & x) | (~m & y);
            std::memcpy(&a.v[k], &x, sizeof x);
        }
        return a;
    }
    // Flips the sign bit, as the SSE2 xor does.
    static V Neg(V a)
    {
        for (int k = 0; k < 4; ++k)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &a.v[k], sizeof bits);
            bits ^= 0x80000000u;
            std::memcpy(&a.v[k], &bits, sizeof bits);
        }
        return a;
    }
    // Clears the sign bit, as the SSE2 and-not does.
    static V Abs(V a)
    {
        for (int k = 0; k < 4; ++k)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &a.v[k], sizeof bits);
            bits &= 0x7FFFFFFFu;
            std::memcpy(&a.v[k], &bits, sizeof bits);
        }
        return a;
    }
    static int InvalidMask(V h)
    {
        const V a = Abs(h);
        int mask = 0;
        for (int k = 0; k < 4; ++k)
        {
            if (!(h.v[k] == h.v[k] && a.v[k] <= FLT_MAX))
                mask |= 1 << k;
        }
        return mask;
    }

private:
    static float MaskLane(bool set)
    {
        const std::uint32_t bits = set ? 0xFFFFFFFFu : 0u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
};
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
