#pragma once
// Plain 3D and 2D point values of the geometry library. The same type serves as
// point and as vector; comparisons are exact, tolerances belong to the algorithms.
#include <cmath>
#include <cstddef>

namespace cadcam
{
namespace detail
{
// Out of line so that the point headers stay free of the exception machinery.
[[noreturn]] void ThrowNullVectorNormalize();
} // namespace detail

template <typename T> class qnTPoint3d
{
public:
    using value_type = T;

    T x;
    T y;
    T z;

    constexpr qnTPoint3d() : x(0), y(0), z(0) {}
    constexpr qnTPoint3d(T px, T py, T pz) : x(px), y(py), z(pz) {}

    void Set(T px, T py, T pz)
    {
        x = px;
        y = py;
        z = pz;
    }

    // No range check: 0, 1, 2 are x, y, z.
    T& operator[](std::size_t i) { return this->*kMembers[i]; }
    const T& operator[](std::size_t i) const { return this->*kMembers[i]; }

    qnTPoint3d operator+(const qnTPoint3d& o) const { return qnTPoint3d(x + o.x, y + o.y, z + o.z); }
    qnTPoint3d operator-(const qnTPoint3d& o) const { return qnTPoint3d(x - o.x, y - o.y, z - o.z); }
    qnTPoint3d operator-() const { return qnTPoint3d(-x, -y, -z); }
    qnTPoint3d operator*(T s) const { return qnTPoint3d(x * s, y * s, z * s); }
    qnTPoint3d& operator+=(const qnTPoint3d& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    qnTPoint3d& operator-=(const qnTPoint3d& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    qnTPoint3d& operator*=(T s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    T Dot(const qnTPoint3d& o) const { return x * o.x + y * o.y + z * o.z; }
    // Right-handed.
    qnTPoint3d Cross(const qnTPoint3d& o) const
    {
        return qnTPoint3d(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }

    T GetLength2() const { return x * x + y * y + z * z; }
    T GetLength() const { return std::sqrt(GetLength2()); }

    // No lower tolerance: only the exact zero vector is refused.
    void Normalize()
    {
        if (x == T(0) && y == T(0) && z == T(0))
            detail::ThrowNullVectorNormalize();
        const T length = GetLength();
        x /= length;
        y /= length;
        z /= length;
    }

    bool operator==(const qnTPoint3d& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const qnTPoint3d& o) const { return !(*this == o); }

    // p - n (n.p - d): the projection of p onto the plane n.x = d, n of unit length.
    static qnTPoint3d ProjectOnPlane(const qnTPoint3d& p, const qnTPoint3d& n, T d)
    {
        return p - n * (n.Dot(p) - d);
    }

    // True when the normalised a and b have a dot product strictly above
    // cosTolerance; a zero b, then a zero a, throws qncadcamException 2189.
    static bool HasSameDirection(const qnTPoint3d& a, const qnTPoint3d& b, T cosTolerance)
    {
        qnTPoint3d nb(b);
        nb.Normalize();
        qnTPoint3d na(a);
        na.Normalize();
        return na.Dot(nb) > cosTolerance;
    }

private:
    static constexpr T qnTPoint3d::*kMembers[3] = {&qnTPoint3d::x, &qnTPoint3d::y, &qnTPoint3d::z};
};

template <typename T> qnTPoint3d<T> operator*(T s, const qnTPoint3d<T>& p)
{
    return p * s;
}

template <typename T> class qnTPoint2d
{
public:
    using value_type = T;

    T x;
    T y;

    constexpr qnTPoint2d() : x(0), y(0) {}
    constexpr qnTPoint2d(T px, T py) : x(px), y(py) {}

    void Set(T px, T py)
    {
        x = px;
        y = py;
    }

    // No range check: 0, 1 are x, y.
    T& operator[](std::size_t i) { return this->*kMembers[i]; }
    const T& operator[](std::size_t i) const { return this->*kMembers[i]; }

    qnTPoint2d operator+(const qnTPoint2d& o) const { return qnTPoint2d(x + o.x, y + o.y); }
    qnTPoint2d operator-(const qnTPoint2d& o) const { return qnTPoint2d(x - o.x, y - o.y); }
    qnTPoint2d operator-() const { return qnTPoint2d(-x, -y); }
    qnTPoint2d operator*(T s) const { return qnTPoint2d(x * s, y * s); }
    qnTPoint2d& operator+=(const qnTPoint2d& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    qnTPoint2d& operator-=(const qnTPoint2d& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    qnTPoint2d& operator*=(T s)
    {
        x *= s;
        y *= s;
        return *this;
    }

    T Dot(const qnTPoint2d& o) const { return x * o.x + y * o.y; }
    // The scalar cross product x1 y2 - y1 x2.
    T Cross(const qnTPoint2d& o) const { return x * o.y - y * o.x; }

    T GetLength2() const { return x * x + y * y; }
    T GetLength() const { return std::sqrt(GetLength2()); }

    void Normalize()
    {
        if (x == T(0) && y == T(0))
            detail::ThrowNullVectorNormalize();
        const T length = GetLength();
        x /= length;
        y /= length;
    }

    bool operator==(const qnTPoint2d& o) const { return x == o.x && y == o.y; }
    bool operator!=(const qnTPoint2d& o) const { return !(*this == o); }

    // The angle of v in degrees, counter-clockwise from +x, in [0, 360).
    static T GetAngleDeg(const qnTPoint2d& v);

private:
    static constexpr T qnTPoint2d::*kMembers[2] = {&qnTPoint2d::x, &qnTPoint2d::y};
};

template <typename T> qnTPoint2d<T> operator*(T s, const qnTPoint2d<T>& p)
{
    return p * s;
}

} // namespace cadcam
