/*
 * Provides small two- and three-component value types, templated on the scalar, with
 * component-wise arithmetic, products, length and normalisation. The binary operators return new
 * values, while Set, the compound assignments and Normalize change the object in place.
 * GetNormalized runs Normalize on a copy, so both follow the same rule for short vectors. Index
 * access and named access reach the same storage, because the index selects a pointer to a member.
 */
#pragma once
// Vectors of the geometry definitions. Unlike the points, normalising a
// vector of length 1e-12 or less gives the zero vector instead of failing.
#include <cmath>
#include <cstddef>

namespace mathdef
{
constexpr float QN_MATH_TOL_FLOAT = 1e-6f;
// Lengths at or below this normalise to the zero vector.
constexpr double QN_VECTOR_NORMALIZE_TOL = 1e-12;

template <typename T> class qnTVector3
{
public:
    using value_type = T;

    T x;
    T y;
    T z;

    constexpr qnTVector3() : x(0), y(0), z(0) {}
    constexpr qnTVector3(T px, T py, T pz) : x(px), y(py), z(pz) {}

    void Set(T px, T py, T pz)
    {
        x = px;
        y = py;
        z = pz;
    }

    // No range check.
    T& operator[](std::size_t i) { return this->*kMembers[i]; }
    // An index past the last component reads beyond the member table, which is undefined
    // behaviour, so callers must keep i below 3.
    const T& operator[](std::size_t i) const { return this->*kMembers[i]; }

    qnTVector3 operator+(const qnTVector3& o) const { return qnTVector3(x + o.x, y + o.y, z + o.z); }
    qnTVector3 operator-(const qnTVector3& o) const { return qnTVector3(x - o.x, y - o.y, z - o.z); }
    qnTVector3 operator-() const { return qnTVector3(-x, -y, -z); }
    qnTVector3 operator*(T s) const { return qnTVector3(x * s, y * s, z * s); }
    qnTVector3& operator+=(const qnTVector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    qnTVector3& operator-=(const qnTVector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }

    T Dot(const qnTVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    qnTVector3 Cross(const qnTVector3& o) const
    {
        // Right-handed: (1,0,0) x (0,1,0) gives (0,0,1), and swapping the operands flips the sign.
        return qnTVector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    T GetLength() const { return std::sqrt(x * x + y * y + z * z); }

    void Normalize()
    {
        const T length = GetLength();
        // A NaN length fails this comparison too, so such a vector also becomes zero.
        if (length > T(QN_VECTOR_NORMALIZE_TOL))
        {
            // T must be a floating-point type, since an integer reciprocal would truncate. For
            // (3,4,0) the length is 5, and scaling by 0.2 gives (0.6,0.8,0).
            const T inv = T(1) / length;
            x *= inv;
            y *= inv;
            z *= inv;
        }
        else
            x = y = z = T(0);
    }

    qnTVector3 GetNormalized() const
    {
        qnTVector3 v(*this);
        v.Normalize();
        return v;
    }

    // Exact comparison without tolerance: results that differ by rounding are unequal, and a NaN
    // component makes a vector unequal to itself.
    bool operator==(const qnTVector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const qnTVector3& o) const { return !(*this == o); }

private:
    // The order of the entries defines what an index means, and no assumption about the memory
    // layout of the members is needed.
    static constexpr T qnTVector3::*kMembers[3] = {&qnTVector3::x, &qnTVector3::y, &qnTVector3::z};
};

// T is deduced from both arguments, so the scalar must have exactly the vector's component type:
// 2.0 * v works for double, 2 * v does not.
template <typename T> qnTVector3<T> operator*(T s, const qnTVector3<T>& v)
{
    return v * s;
}

template <typename T> class qnTVector2
{
public:
    using value_type = T;

    T x;
    T y;

    constexpr qnTVector2() : x(0), y(0) {}
    constexpr qnTVector2(T px, T py) : x(px), y(py) {}

    void Set(T px, T py)
    {
        x = px;
        y = py;
    }

    T& operator[](std::size_t i) { return this->*kMembers[i]; }
    const T& operator[](std::size_t i) const { return this->*kMembers[i]; }

    qnTVector2 operator+(const qnTVector2& o) const { return qnTVector2(x + o.x, y + o.y); }
    qnTVector2 operator-(const qnTVector2& o) const { return qnTVector2(x - o.x, y - o.y); }
    qnTVector2 operator-() const { return qnTVector2(-x, -y); }
    qnTVector2 operator*(T s) const { return qnTVector2(x * s, y * s); }

    T Dot(const qnTVector2& o) const { return x * o.x + y * o.y; }
    // The scalar cross product x1 y2 - y1 x2.
    T Cross(const qnTVector2& o) const { return x * o.y - y * o.x; }
    T GetLength() const { return std::sqrt(x * x + y * y); }

    void Normalize()
    {
        const T length = GetLength();
        if (length > T(QN_VECTOR_NORMALIZE_TOL))
        {
            const T inv = T(1) / length;
            x *= inv;
            y *= inv;
        }
        else
            x = y = T(0);
    }

    qnTVector2 GetNormalized() const
    {
        qnTVector2 v(*this);
        v.Normalize();
        return v;
    }

    bool operator==(const qnTVector2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const qnTVector2& o) const { return !(*this == o); }

private:
    static constexpr T qnTVector2::*kMembers[2] = {&qnTVector2::x, &qnTVector2::y};
};

template <typename T> qnTVector2<T> operator*(T s, const qnTVector2<T>& v)
{
    return v * s;
}
} // namespace mathdef
