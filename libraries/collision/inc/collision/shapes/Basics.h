/*
 * Supplies the arithmetic that carries points, directions and boxes between an object's own space
 * and the world. Points go through a whole placement, while support directions go through the
 * transposed basis alone. Placements are chained with Compose and undone with InverseOf, and both
 * rely on the type bits staying true to the basis. Operators return fresh values and share no
 * state, and none of them checks its input for zero divisors, singular matrices or NaN.
 */
#pragma once
// The value types of the collision library: vectors, 3x3 bases stored by
// rows, placements {basis, origin, type bits} that map p to basis * p +
// origin, and axis-aligned boxes as three intervals (x lower, x upper, y lower,
// ...). Everything is inline and allocation-free; the support mappings and
// queries are built on it.
#include <cmath>
#include <cstdint>

struct DT_Vec3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr DT_Vec3() = default;
    constexpr DT_Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit DT_Vec3(const double* v) : x(v[0]), y(v[1]), z(v[2]) {}

    // Every index other than 0 and 1 selects z, so a wrong index goes unnoticed.
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

    DT_Vec3& operator+=(const DT_Vec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    DT_Vec3& operator-=(const DT_Vec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    DT_Vec3& operator*=(double s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    void CopyTo(double* v) const
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
};

inline DT_Vec3 operator+(const DT_Vec3& a, const DT_Vec3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline DT_Vec3 operator-(const DT_Vec3& a, const DT_Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline DT_Vec3 operator-(const DT_Vec3& a)
{
    return {-a.x, -a.y, -a.z};
}
inline DT_Vec3 operator*(const DT_Vec3& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline DT_Vec3 operator*(double s, const DT_Vec3& a)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline DT_Vec3 operator/(const DT_Vec3& a, double s)
{
    return {a.x / s, a.y / s, a.z / s};
}
// Exact comparison without a tolerance: 0.0 equals -0.0, and a vector holding a NaN differs even
// from itself.
inline bool operator==(const DT_Vec3& a, const DT_Vec3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const DT_Vec3& a, const DT_Vec3& b)
{
    return !(a == b);
}
inline double Dot(const DT_Vec3& a, const DT_Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline DT_Vec3 Cross(const DT_Vec3& a, const DT_Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length2(const DT_Vec3& a)
{
    return Dot(a, a);
}
inline double Length(const DT_Vec3& a)
{
    return std::sqrt(Dot(a, a));
}
inline DT_Vec3 Absolute(const DT_Vec3& a)
{
    return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)};
}

// A 3x3 matrix stored as three rows.
struct DT_Basis
{
    DT_Vec3 row[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

    static DT_Basis Identity() { return DT_Basis(); }

    DT_Vec3 Column(int c) const { return {row[0][c], row[1][c], row[2][c]}; }
    // The triple product of the rows: negative when the basis mirrors, zero when it flattens
    // space.
    double Determinant() const { return Dot(row[0], Cross(row[1], row[2])); }
};

// basis * v
inline DT_Vec3 operator*(const DT_Basis& m, const DT_Vec3& v)
{
    return {Dot(m.row[0], v), Dot(m.row[1], v), Dot(m.row[2], v)};
}
// transpose(basis) * v
inline DT_Vec3 TransposeTimes(const DT_Basis& m, const DT_Vec3& v)
{
    return m.row[0] * v.x + m.row[1] * v.y + m.row[2] * v.z;
}
inline DT_Basis operator*(const DT_Basis& a, const DT_Basis& b)
{
    // Row i of a * b is row i of a multiplied by b, which equals transpose(b) applied to that row.
    DT_Basis r;
    for (int i = 0; i < 3; ++i)
        r.row[i] = TransposeTimes(b, a.row[i]);
    return r;
}
inline DT_Basis Transposed(const DT_Basis& m)
{
    DT_Basis r;
    for (int i = 0; i < 3; ++i)
        r.row[i] = m.Column(i);
    return r;
}
// The general inverse by cofactors over the determinant.
inline DT_Basis Inverse(const DT_Basis& m)
{
    // The cross products are the columns of the inverse before division, hence the regrouping by
    // component below. For the diagonal (2, 4, 5), c0 is (20, 0, 0) and d is 40, so the first
    // element becomes 0.5. A singular matrix makes d zero and the result non-finite.
    const DT_Vec3 c0 = Cross(m.row[1], m.row[2]);
    const DT_Vec3 c1 = Cross(m.row[2], m.row[0]);
    const DT_Vec3 c2 = Cross(m.row[0], m.row[1]);
    const double d = Dot(m.row[0], c0);
    DT_Basis r;
    r.row[0] = DT_Vec3(c0.x, c1.x, c2.x) / d;
    r.row[1] = DT_Vec3(c0.y, c1.y, c2.y) / d;
    r.row[2] = DT_Vec3(c0.z, c1.z, c2.z) / d;
    return r;
}
inline DT_Basis Absolute(const DT_Basis& m)
{
    DT_Basis r;
    for (int i = 0; i < 3; ++i)
        r.row[i] = Absolute(m.row[i]);
    return r;
}

// Type bits of a placement.
enum : std::uint32_t
{
    DT_XformTranslation = 1,
    DT_XformRotation = 2,
    DT_XformScaling = 4,
};

struct DT_Xform
{
    DT_Basis basis;
    DT_Vec3 origin;
    // Zero suits the default identity; code that fills in basis or origin must set the bits
    // itself.
    std::uint32_t type = 0;

    DT_Vec3 operator()(const DT_Vec3& p) const { return basis * p + origin; }
};

// The transposed basis serves unless the scaling bit asks for the general inverse.
inline DT_Xform InverseOf(const DT_Xform& t)
{
    // A transpose inverts only an orthonormal basis, so a scaled or sheared one must carry the
    // scaling bit.
    DT_Xform r;
    r.basis = (t.type & DT_XformScaling) ? Inverse(t.basis) : Transposed(t.basis);
    // Solving q = B p + o for p gives inverse(B) q - inverse(B) o; the second term is the new
    // origin.
    r.origin = -(r.basis * t.origin);
    r.type = t.type;
    return r;
}
// first(second(p))
inline DT_Xform Compose(const DT_Xform& first, const DT_Xform& second)
{
    DT_Xform r;
    r.basis = first.basis * second.basis;
    r.origin = first.basis * second.origin + first.origin;
    // Bits only accumulate: scaling in either operand keeps the general inverse in use, even if
    // the two scalings cancel out.
    r.type = first.type | second.type;
    return r;
}

struct DT_Interval
{
    double lower = 0.0;
    double upper = 0.0;
};

// A default box is the single point at the origin, not an empty box. Start from FromPoint, or
// Include will keep the origin inside.
struct DT_BBox
{
    DT_Interval range[3];

    DT_Vec3 Lower() const { return {range[0].lower, range[1].lower, range[2].lower}; }
    DT_Vec3 Upper() const { return {range[0].upper, range[1].upper, range[2].upper}; }
    static DT_BBox FromPoint(const DT_Vec3& p)
    {
        DT_BBox b;
        for (int i = 0; i < 3; ++i)
            b.range[i] = {p[i], p[i]};
        return b;
    }
    void Include(const DT_Vec3& p)
    {
        for (int i = 0; i < 3; ++i)
        {
            // Both bounds are tested separately. Including 5 and then -1 in [2, 2] gives [2, 5],
            // then [-1, 5]. A NaN coordinate fails both tests and leaves the interval alone.
            if (p[i] < range[i].lower)
                range[i].lower = p[i];
            if (p[i] > range[i].upper)
                range[i].upper = p[i];
        }
    }
};
