#pragma once
// Polynomial sine, cosine and tangent (double, and four floats at a time), the
// degree forms with exact zeros at the quarter turns, and angle helpers.
#include "misc/qnConstants.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

namespace misc
{
namespace trig
{
constexpr float kFourOverPiF = 1.2732395f;

// Pi in four parts, so that the reduced argument keeps its low bits.
constexpr double kPiA = 3.141592651605606;
constexpr double kPiB = 1.9841871548575973e-9;
constexpr double kPiC = 4.5034835412693156e-18;
constexpr double kPiD = 7.0431197303664e-27;
constexpr double kHalfPiA = 1.570796325802803;
constexpr double kHalfPiB = 9.920935774287987e-10;
constexpr double kHalfPiC = 2.2517417706346578e-18;
constexpr double kHalfPiD = 3.5215598651832e-27;

// Pi/4 in three float parts for the four-lane kernels.
constexpr float kQuarterPiA = 0.78515625f;
constexpr float kQuarterPiB = 2.4187565e-4f;
constexpr float kQuarterPiC = 3.774895e-8f;

// r + r s P(s), s = r^2: degree 19 in r.
inline double SinPoly(double r)
{
    const double s = r * r;
    const double p =
        -0.16666666666666666 +
        s * (0.00833333333333333 +
             s * (-0.00019841269841269616 +
                  s * (2.7557319223919875e-6 +
                       s * (-2.5052108376350205e-8 +
                            s * (1.605904306056645e-10 +
                                 s * (-7.647122191181588e-13 +
                                      s * (2.810099727108632e-15 + s * -7.972559550090379e-18)))))));
    return r + r * s * p;
}

inline double TanPoly(double r)
{
    const double s = r * r;
    const double q =
        0.333333333333335 +
        s * (0.13333333333312594 +
             s * (0.05396825397812984 +
                  s * (0.02186948828538464 +
                       s * (0.008863239443624016 +
                            s * (0.003592087438369066 +
                                 s * (0.0014561278892281243 +
                                      s * (0.0005885051687435872 +
                                           s * (0.00024488493187933185 +
                                                s * (8.096745182801592e-5 +
                                                     s * (7.147075040842427e-5 +
                                                          s * (-3.050330144339465e-5 +
                                                               s * (5.2338808191589986e-5 +
                                                                    s * (-2.595197915859247e-5 +
                                                                         s * 1.0141971851108337e-5)))))))))))));
    return r + r * s * q;
}

// Exact for every finite integral q; inf and NaN give NaN, and the result follows.
inline bool IsOdd(double q)
{
    return q - 2.0 * std::floor(q * 0.5) != 0.0;
}

// The reduced argument and the lane integers shared by the four-lane kernels.
struct Reduced4
{
    __m128 r;
    __m128i j;
    __m128 sinPoly;
    __m128 cosPoly;
};

inline Reduced4 Reduce4(__m128 x)
{
    const __m128 signMask = _mm_castsi128_ps(_mm_set1_epi32(0x80000000));
    const __m128 a = _mm_andnot_ps(signMask, x);
    __m128i j = _mm_cvttps_epi32(_mm_mul_ps(a, _mm_set1_ps(kFourOverPiF)));
    j = _mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(~1));
    const __m128 y = _mm_cvtepi32_ps(j);

    __m128 r = _mm_sub_ps(a, _mm_mul_ps(y, _mm_set1_ps(kQuarterPiA)));
    r = _mm_sub_ps(r, _mm_mul_ps(y, _mm_set1_ps(kQuarterPiB)));
    r = _mm_sub_ps(r, _mm_mul_ps(y, _mm_set1_ps(kQuarterPiC)));

    const __m128 z = _mm_mul_ps(r, r);
    // x + x z (-0.16666655 + z (0.008332161 + z (-0.00019515296)))
    __m128 sp = _mm_add_ps(_mm_set1_ps(0.008332161f), _mm_mul_ps(z, _mm_set1_ps(-0.00019515296f)));
    sp = _mm_add_ps(_mm_set1_ps(-0.16666655f), _mm_mul_ps(z, sp));
    sp = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(r, z), sp));
    // 1 - z/2 + z^2 (0.041666646 + z (-0.0013887316 + z 2.4433157e-5))
    __m128 cp = _mm_add_ps(_mm_set1_ps(-0.0013887316f), _mm_mul_ps(z, _mm_set1_ps(2.4433157e-5f)));
    cp = _mm_add_ps(_mm_set1_ps(0.041666646f), _mm_mul_ps(z, cp));
    cp = _mm_mul_ps(_mm_mul_ps(z, z), cp);
    cp = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_set1_ps(0.5f), z)), cp);
    return Reduced4{r, j, sp, cp};
}

// Lanes where `mask` is set take `ifSet`, the others `ifClear`.
inline __m128 Select(__m128 mask, __m128 ifSet, __m128 ifClear)
{
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

inline __m128 SinFromReduced(__m128 x, const Reduced4& red)
{
    const __m128i four = _mm_set1_epi32(4);
    const __m128i two = _mm_set1_epi32(2);
    const __m128 signMask = _mm_castsi128_ps(_mm_set1_epi32(0x80000000));
    __m128 sign = _mm_and_ps(x, signMask);
    sign = _mm_xor_ps(sign, _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(red.j, four), 29)));
    const __m128 useSinPoly =
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(red.j, two), _mm_setzero_si128()));
    return _mm_xor_ps(Select(useSinPoly, red.sinPoly, red.cosPoly), sign);
}

inline __m128 CosFromReduced(const Reduced4& red)
{
    const __m128i four = _mm_set1_epi32(4);
    const __m128i two = _mm_set1_epi32(2);
    const __m128i k = _mm_sub_epi32(red.j, two);
    // Negative where (k & 4) == 0.
    const __m128 sign = _mm_castsi128_ps(_mm_slli_epi32(_mm_andnot_si128(k, four), 29));
    const __m128 useSinPoly = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(k, two), _mm_setzero_si128()));
    return _mm_xor_ps(Select(useSinPoly, red.sinPoly, red.cosPoly), sign);
}
} // namespace trig

// Radian arguments.
inline double FastSin(double x)
{
    const double q = std::floor(x * kInvPi + 0.5);
    double r = x - q * trig::kPiA - q * trig::kPiB - q * trig::kPiC - q * trig::kPiD;
    if (trig::IsOdd(q))
        r = -r;
    return trig::SinPoly(r);
}

inline double FastCos(double x)
{
    const double q = 2.0 * std::floor(x * kInvPi) + 1.0;
    double r = x - q * trig::kHalfPiA - q * trig::kHalfPiB - q * trig::kHalfPiC - q * trig::kHalfPiD;
    // q is odd: (q & 2) == 0 means q = 1 modulo 4.
    if (q - 4.0 * std::floor(q * 0.25) == 1.0)
        r = -r;
    return trig::SinPoly(r);
}

inline double FastTan(double x)
{
    const double q = std::floor(x * kTwoOverPi + 0.5);
    double r = x - q * trig::kHalfPiA - q * trig::kHalfPiB - q * trig::kHalfPiC - q * trig::kHalfPiD;
    const bool odd = trig::IsOdd(q);
    if (odd)
        r = -r;
    const double t = trig::TanPoly(r);
    return odd ? 1.0 / t : t;
}

inline __m128 FastSin4(__m128 x)
{
    return trig::SinFromReduced(x, trig::Reduce4(x));
}
inline __m128 FastCos4(__m128 x)
{
    return trig::CosFromReduced(trig::Reduce4(x));
}

inline void FastSinCos(float x, float& sine, float& cosine)
{
    const __m128 v = _mm_set_ss(x);
    const trig::Reduced4 red = trig::Reduce4(v);
    sine = _mm_cvtss_f32(trig::SinFromReduced(v, red));
    cosine = _mm_cvtss_f32(trig::CosFromReduced(red));
}

inline float FastSin(float x)
{
    return _mm_cvtss_f32(FastSin4(_mm_set_ss(x)));
}
inline float FastCos(float x)
{
    return _mm_cvtss_f32(FastCos4(_mm_set_ss(x)));
}

// Degree arguments: exact zeros at the quarter turns by comparison, not from the kernel.
inline double CosDeg(double angle)
{
    if (angle == 90.0 || angle == -90.0 || angle == 270.0 || angle == -270.0)
        return 0.0;
    return FastCos(angle * kDegToRad);
}

inline double SinDeg(double angle)
{
    if (angle == 180.0 || angle == -180.0 || angle == 360.0 || angle == -360.0)
        return 0.0;
    return FastSin(angle * kDegToRad);
}

inline float CosDeg(float angle)
{
    return static_cast<float>(CosDeg(static_cast<double>(angle)));
}
inline float SinDeg(float angle)
{
    return static_cast<float>(SinDeg(static_cast<double>(angle)));
}

namespace trig
{
template <typename T> inline T ModT(T x, T y)
{
    if (y == T(0))
        return x;
    const T m = x - std::floor(x / y) * y;
    if (y > T(0))
    {
        if (m >= y)
            return T(0);
        if (m < T(0))
            return (y + m == y) ? T(0) : y + m;
        return m;
    }
    if (m <= y)
        return T(0);
    if (m > T(0))
        return (y + m == y) ? T(0) : y + m;
    return m;
}

} // namespace trig

// x modulo y with the sign of y: [0, y) for y > 0, (y, 0] for y < 0; y = 0 gives x.
// Results that round onto y itself come back as 0.
inline float Mod(float x, float y)
{
    return trig::ModT(x, y);
}
inline double Mod(double x, double y)
{
    return trig::ModT(x, y);
}

// Brings the angle into [0, 360) in place and returns it.
inline float NormalizeAngle360(float& angle)
{
    return angle = Mod(angle, 360.0f);
}
inline double NormalizeAngle360(double& angle)
{
    return angle = Mod(angle, 360.0);
}

// The unsigned distance of two angles in degrees, in [0, 180].
inline double AngleDistanceDeg(double a, double b)
{
    const double ma = Mod(a, 360.0);
    const double mb = Mod(b, 360.0);
    const double hi = ma > mb ? ma : mb;
    const double lo = ma > mb ? mb : ma;
    const double direct = hi - lo;
    const double around = lo + 360.0 - hi;
    return direct < around ? direct : around;
}

// Whether `angle` lies on the arc running counter-clockwise from `start` to `end`.
inline bool IsAngleInArcDeg(double start, double end, double angle)
{
    if (end - start >= 360.0)
        return true;
    const double s = Mod(start, 360.0);
    const double e = Mod(end, 360.0);
    const double a = Mod(angle, 360.0);
    if (s <= a && a <= e)
        return true;
    if (e < a && a < s)
        return false;
    // The remaining angles lie inside only when the arc wraps through 0.
    return s >= e;
}
} // namespace misc
