/*
 * Supplies the value types that the matrix and quaternion code computes with, plus a hash that
 * lets float vectors serve as container keys. Lengths go through the checked Sqrt, and
 * normalisation replaces a vector without a usable direction by a fixed unit vector, so later code
 * still gets a direction. Equality is exact, and the hash is built to agree with it.
 */
#pragma once
// The engine's 2- and 3-component vectors (float and double).
#include <qnArdevalMath/qnvMath.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Ardeval
{
namespace math
{
// Starts as the zero vector when default-constructed.
template <typename Real> struct TVector2
{
    Real x = 0;
    Real y = 0;

    constexpr TVector2() = default;
    constexpr TVector2(Real x_, Real y_) : x(x_), y(y_) {}

    Real& operator[](int n)
    {
        QNV_ASSERT((n >= 0) && (n<2));
        return n == 0 ? x : y;
    }
    Real operator[](int n) const
    {
        QNV_ASSERT((n >= 0) && (n<2));
        return n == 0 ? x : y;
    }

    TVector2 operator+(const TVector2& o) const { return TVector2(x + o.x, y + o.y); }
    TVector2 operator-(const TVector2& o) const { return TVector2(x - o.x, y - o.y); }
    TVector2 operator-() const { return TVector2(-x, -y); }
    TVector2 operator*(Real s) const { return TVector2(x * s, y * s); }
    // The divisor is not checked: zero gives infinities or NaN, without a report.
    TVector2 operator/(Real s) const { return TVector2(x / s, y / s); }
    TVector2& operator+=(const TVector2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    TVector2& operator-=(const TVector2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // s is taken by value, so v *= v.x scales both components by the old x.
    TVector2& operator*=(Real s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    bool operator==(const TVector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const TVector2& o) const { return !(*this == o); }

    Real Dot(const TVector2& o) const { return x * o.x + y * o.y; }
    // The z component of the 3D cross product.
    Real Cross(const TVector2& o) const { return x * o.y - y * o.x; }
    Real SquaredLength() const { return x * x + y * y; }
    // The sum of squares cannot be negative, but a NaN component fails the check in Sqrt and is
    // reported. In float, the squares overflow to infinity for components beyond about 1.8e19.
    Real Length() const { return Sqrt(SquaredLength()); }
};

// Lets the scalar stand on the left; member operators cover just the vector-first order.
template <typename Real> inline TVector2<Real> operator*(Real s, const TVector2<Real>& v)
{
    return v * s;
}

template <typename Real> struct TVector3
{
    Real x = 0;
    Real y = 0;
    Real z = 0;

    constexpr TVector3() = default;
    constexpr TVector3(Real x_, Real y_, Real z_) : x(x_), y(y_), z(z_) {}

    // Taken by normalisation when a vector is too short to have a direction.
    static TVector3 DefaultUnit()
    {
        // Three equal components c have length c * sqrt(3), hence c = 0.577 for length 1.
        const Real c = Real(1) / std::sqrt(Real(3));
        return TVector3(c, c, c);
    }
    static constexpr TVector3 Zero() { return TVector3(); }

    Real& operator[](int n)
    {
        QNV_ASSERT((n >= 0) && (n<3));
        return n == 0 ? x : (n == 1 ? y : z);
    }
    Real operator[](int n) const
    {
        QNV_ASSERT((n >= 0) && (n<3));
        return n == 0 ? x : (n == 1 ? y : z);
    }

    TVector3 operator+(const TVector3& o) const { return TVector3(x + o.x, y + o.y, z + o.z); }
    TVector3 operator-(const TVector3& o) const { return TVector3(x - o.x, y - o.y, z - o.z); }
    TVector3 operator-() const { return TVector3(-x, -y, -z); }
    TVector3 operator*(Real s) const { return TVector3(x * s, y * s, z * s); }
    TVector3 operator/(Real s) const { return TVector3(x / s, y / s, z / s); }
    TVector3& operator+=(const TVector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    TVector3& operator-=(const TVector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    TVector3& operator*=(Real s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    bool operator==(const TVector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const TVector3& o) const { return !(*this == o); }

    // Zero for perpendicular vectors; for two unit vectors it is the cosine of the angle between
    // them.
    Real Dot(const TVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    TVector3 Cross(const TVector3& o) const
    {
        // Right-handed: x cross y gives z. Swapping the operands flips the sign, and parallel
        // vectors give zero.
        return TVector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    Real SquaredLength() const { return x * x + y * y + z * z; }
    Real Length() const { return Sqrt(SquaredLength()); }

    Real GetMin() const { return x < y ? (x < z ? x : z) : (y < z ? y : z); }
    Real GetMax() const { return x > y ? (x > z ? x : z) : (y > z ? y : z); }
    Real GetMaxAbsComponent() const
    {
        // Signs are dropped first: (-5, 2, 3) gives 5 here, while GetMax gives 3.
        const Real ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
        return ax > ay ? (ax > az ? ax : az) : (ay > az ? ay : az);
    }

    // Unit length when longer than the tolerance, else the default unit vector.
    TVector3& Normalize(Real tolerance)
    {
        NormalizeGetLength(tolerance);
        return *this;
    }

    // As Normalize; returns the former length, or 0 when the default was taken.
    Real NormalizeGetLength(Real tolerance)
    {
        const Real length = Sqrt(x * x + y * y + z * z);
        // The comparison is strict, so with tolerance 0 a zero vector still takes the default and
        // is never divided by its length. A NaN length fails the test as well.
        if (length > tolerance)
        {
            const Real inv = Real(1) / length;
            x *= inv;
            y *= inv;
            z *= inv;
            return length;
        }
        *this = DefaultUnit();
        // With a tolerance of 0 or more, a normalised vector returns a length above 0, so 0 tells
        // the caller that the direction is made up.
        return 0;
    }

    // A perpendicular vector of the same length, built on the two largest components.
    TVector3 GetOrthogonal() const
    {
        // Drops the smallest component, swaps the other two and negates one, which makes the dot
        // product zero; e then stretches the result back to the old length. Squares are compared
        // so that signs do not matter.
        const Real x2 = x * x, y2 = y * y, z2 = z * z;
        const Real s = x2 + y2 + z2;
        const Real tiny = Real(1e-6);
        // x is the smallest, ties included. For (1, 2, 2), e = sqrt(1/8 + 1) = 1.0607 and the
        // result is (0, 2.1213, -2.1213), of length 3 like the input.
        if (y2 >= x2 && x2 <= z2)
        {
            if (z2 + y2 > tiny)
            {
                const Real e = Sqrt(x2 / (z2 + y2) + Real(1));
                return TVector3(0, e * z, -e * y);
            }
            // Keeps e from dividing by almost nothing. A zero vector ends here and comes back as
            // zero, so the result is not always usable as an axis.
            return TVector3(std::sqrt(s), 0, 0);
        }
        if (y2 <= x2 && y2 <= z2)
        {
            if (z2 + x2 > tiny)
            {
                const Real e = Sqrt(y2 / (z2 + x2) + Real(1));
                return TVector3(-e * z, 0, e * x);
            }
            return TVector3(0, std::sqrt(s), 0);
        }
        // Both tests above failed, so z is strictly the smallest component. (2, 2, 1) gives
        // (2.1213, -2.1213, 0).
        if (y2 + x2 > tiny)
        {
            const Real e = Sqrt(z2 / (y2 + x2) + Real(1));
            return TVector3(e * y, -e * x, 0);
        }
        return TVector3(0, 0, std::sqrt(s));
    }
};

template <typename Real> inline TVector3<Real> operator*(Real s, const TVector3<Real>& v)
{
    return v * s;
}

// Hash for unordered containers of float vertices; +0 and -0 hash alike.
struct TVector3Hash
{
    std::size_t operator()(const TVector3<float>& v) const
    {
        // Each step mixes in the seed left by the one before, so the hash depends on the order of
        // the components as well as their values.
        std::uint64_t seed = 0;
        Combine(seed, v.x);
        Combine(seed, v.y);
        Combine(seed, v.z);
        return static_cast<std::size_t>(seed);
    }

private:
    static void Combine(std::uint64_t& seed, float value)
    {
        std::uint64_t h = 0;
        // operator== treats +0 and -0 as equal though their bits differ, and equal keys must hash
        // alike; both therefore contribute h = 0.
        if (value != 0.0f)
        {
            std::uint32_t bits;
            // Copies the bit pattern, since reading a float through an integer pointer would break
            // the aliasing rules.
            std::memcpy(&bits, &value, sizeof bits);
            h = bits;
        }
        // The added constant makes a zero component change the seed too, even from a seed of 0.
        // Unsigned overflow wraps and is harmless here.
        seed ^= h + 0x9E3779B9ull + (seed << 6) + (seed >> 2);
    }
};
} // namespace math

using qnvVector2 = math::TVector2<float>;
using qnvVector2d = math::TVector2<double>;
using qnvVector3 = math::TVector3<float>;
using qnvVector3d = math::TVector3<double>;
} // namespace Ardeval
