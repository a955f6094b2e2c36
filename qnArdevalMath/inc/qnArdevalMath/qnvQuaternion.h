/*
 * Represents rotations as four numbers and converts them to and from matrices, blends them, and
 * takes powers and logarithms. Arithmetic does not renormalise, so products drift from unit length
 * until Normalize is called. Rotate, ToMatrix4 and Slerp presume unit input, while GetAngle, Log
 * and Power work from ratios and are not changed by a positive scale, apart from their
 * small-vector cutoff. Inputs without a usable direction mostly fall back to the identity; Inverse
 * reports and returns zero instead.
 */
#pragma once
// The engine's quaternion (w, x, y, z), float and double, radians throughout.
#include <qnArdevalMath/qnvMatrix.h>

#include <misc/qnConstants.h>

#include <cmath>
#include <type_traits>

namespace Ardeval
{
namespace math
{
// A default-constructed value is the identity rotation, unlike the matrices, which start as zeros.
// q and -q describe the same rotation but compare unequal.
template <typename Real> struct TQuaternion
{
    Real w = 1;
    Real x = 0;
    Real y = 0;
    Real z = 0;

    constexpr TQuaternion() = default;
    constexpr TQuaternion(Real w_, Real x_, Real y_, Real z_) : w(w_), x(x_), y(y_), z(z_) {}

    static constexpr TQuaternion Identity() { return TQuaternion(1, 0, 0, 0); }
    static constexpr TQuaternion Zero() { return TQuaternion(0, 0, 0, 0); }

    Real& operator[](int n)
    {
        QNV_ASSERT((n >= 0) && (n<4));
        return n == 0 ? w : (n == 1 ? x : (n == 2 ? y : z));
    }
    Real operator[](int n) const
    {
        QNV_ASSERT((n >= 0) && (n<4));
        return n == 0 ? w : (n == 1 ? x : (n == 2 ? y : z));
    }

    TVector3<Real> GetVector() const { return TVector3<Real>(x, y, z); }

    TQuaternion operator+(const TQuaternion& o) const { return TQuaternion(w + o.w, x + o.x, y + o.y, z + o.z); }
    TQuaternion operator-(const TQuaternion& o) const { return TQuaternion(w - o.w, x - o.x, y - o.y, z - o.z); }
    TQuaternion operator-() const { return TQuaternion(-w, -x, -y, -z); }
    TQuaternion operator*(Real s) const { return TQuaternion(w * s, x * s, y * s, z * s); }

    // Hamilton product, not normalised.
    TQuaternion operator*(const TQuaternion& o) const
    {
        // The order matters: rotating by a * b applies b first and then a, the same order as the
        // matrix product.
        return TQuaternion(w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
                           w * o.y + y * o.w + z * o.x - x * o.z, w * o.z + z * o.w + x * o.y - y * o.x);
    }

    bool operator==(const TQuaternion& o) const { return w == o.w && x == o.x && y == o.y && z == o.z; }
    bool operator!=(const TQuaternion& o) const { return !(*this == o); }

    Real Dot(const TQuaternion& o) const { return w * o.w + x * o.x + y * o.y + z * o.z; }
    // Equals the inverse for a unit quaternion only; Inverse also divides by the squared length.
    TQuaternion Conjugate() const { return TQuaternion(w, -x, -y, -z); }
    Real Length() const { return Sqrt(w * w + x * x + y * y + z * z); }

    TVector3<Real> Rotate(const TVector3<Real>& p) const
    {
        // Expands q * p * conjugate(q) into two cross products. For a quarter turn about z, w = z
        // = 0.7071 and p = (1, 0, 0): t = (0, 0.7071, 0), the w term adds (0, 1, 0), the last term
        // adds (-1, 0, 0), and the result is (0, 1, 0).
        const TVector3<Real> v(x, y, z);
        const TVector3<Real> t = v.Cross(p);
        return p + t * (Real(2) * w) + v.Cross(t) * Real(2);
    }

    // Unit length when longer than the tolerance, else the identity.
    TQuaternion& Normalize(Real tolerance)
    {
        const Real length = Length();
        // A NaN length fails this test too and ends as the identity.
        if (length > tolerance)
        {
            const Real inv = Real(1) / length;
            w *= inv;
            x *= inv;
            y *= inv;
            z *= inv;
        }
        else
            *this = Identity();
        return *this;
    }

    TQuaternion Inverse() const
    {
        const Real n = w * w + x * x + y * y + z * z;
        if (n > 0)
            return TQuaternion(w / n, -x / n, -y / n, -z / n);
        QNV_ASSERT(false);
        return Zero();
    }

    // Rotation angle in (-pi, pi].
    Real GetAngle() const
    {
        // atan2 needs no unit length and gives a half angle from 0 to pi. With w = -0.5 and a
        // vector length of 0.866, theta is 4.189, and taking off a full turn leaves -2.094.
        const Real theta = Real(2) * std::atan2(GetVector().Length(), w);
        return w < 0 ? theta - Real(misc::kTwoPi) : theta;
    }

    TVector3<Real> Log() const
    {
        const TVector3<Real> v = GetVector();
        const Real n2 = v.SquaredLength();
        // Below a vector length of 1e-6 the axis is undefined and the division by n unreliable, so
        // the result is zero, also for w near -1. Otherwise it is the axis times half the rotation
        // angle.
        if (n2 > Real(1e-12))
        {
            const Real n = std::sqrt(n2);
            return v * (std::atan2(n, w) / n);
        }
        return TVector3<Real>();
    }

    TQuaternion Power(Real t) const
    {
        const TVector3<Real> v = GetVector();
        const Real n2 = v.SquaredLength();
        if (n2 > Real(1e-12))
        {
            const Real n = std::sqrt(n2);
            // Scales the half angle and keeps the axis. A quarter turn has a = pi/4; t = 0.5 gives
            // pi/8, an eighth of a turn. The result has unit length whatever the length of the
            // input.
            const Real a = std::atan2(n, w);
            const Real s = std::sin(a * t) / n;
            return TQuaternion(std::cos(a * t), v.x * s, v.y * s, v.z * s);
        }
        return Identity();
    }

    // Normalised linear blend, no sign flip.
    static TQuaternion NLerp(const TQuaternion& q1, const TQuaternion& q2, Real t)
    {
        // Without a sign flip the blend follows the ends as given: q and -q cancel at t = 0.5, and
        // the zero sum then becomes the identity.
        TQuaternion r = q1 * (Real(1) - t) + q2 * t;
        if constexpr (std::is_same<Real, float>::value)
            return r.Normalize(1e-6f);
        else
        {
            const Real length = r.Length();
            if (length > Real(1e-12))
                return r * (Real(1) / length);
            return Identity();
        }
    }

    // Spherical blend along the shorter arc; nearly equal ends blend linearly.
    static TQuaternion Slerp(const TQuaternion& q1, const TQuaternion& q2, Real t)
    {
        const Real d = q1.Dot(q2);
        const bool positive = d > 0;
        // Uses the size of the dot product, so theta is at most pi/2. SafeAcos absorbs a dot
        // product that rounding has pushed just above 1.
        const Real theta = SafeAcos(positive ? d : -d);
        // sin(theta) is the divisor below and vanishes with theta.
        if (std::fabs(theta) <= Real(1e-6))
            return NLerp(q1, q2, t);
        const Real s = std::sin(theta);
        // With a dot product of 0.5, theta is pi/3 and t = 0.5 gives both weights 0.5 / 0.866 =
        // 0.577. A dot product of -0.5 gives the same weights, but q2 is subtracted to stay on the
        // shorter arc.
        const Real a = std::sin((Real(1) - t) * theta) / s;
        const Real b = std::sin(t * theta) / s;
        return positive ? q1 * a + q2 * b : q1 * a - q2 * b;
    }

    static TQuaternion FromRotationMatrix(const TMatrix3<Real>& mat)
    {
        const Real* m = mat.m;
        const Real trace = m[0] + m[4] + m[8];
        TQuaternion q;
        // For a rotation, trace + 1 equals 4w², so a positive trace keeps w above 0.5 and the
        // division by s well conditioned. The identity has trace 3, s = 2 and w = 1.
        if (trace > 0)
        {
            const Real s = Sqrt(trace + Real(1));
            const Real f = Real(0.5) / s;
            q.w = s * Real(0.5);
            q.x = (m[7] - m[5]) * f;
            q.y = (m[2] - m[6]) * f;
            q.z = (m[3] - m[1]) * f;
            return q;
        }
        // Here w may be near zero, so the largest diagonal entry picks the component to divide by;
        // ties that match neither test stay at z. A half turn about x, diag(1, -1, -1), gives i =
        // 0, s = 2 and the quaternion (0, 1, 0, 0).
        int i = 2;
        if (m[0] >= m[4] && m[0] > m[8])
            i = 0;
        else if (m[4] > m[0] && m[4] > m[8])
            i = 1;
        // j and k follow i cyclically, which keeps the sign of the difference that yields w right
        // for each i.
        static const int next[3] = {1, 2, 0};
        const int j = next[i];
        const int k = next[j];
        const Real s = Sqrt(m[4 * i] - m[4 * j] - m[4 * k] + Real(1));
        const Real f = Real(0.5) / s;
        Real v[3];
        v[i] = s * Real(0.5);
        v[j] = (m[3 * j + i] + m[3 * i + j]) * f;
        v[k] = (m[3 * k + i] + m[3 * i + k]) * f;
        q.w = (m[3 * k + j] - m[3 * j + k]) * f;
        q.x = v[0];
        q.y = v[1];
        q.z = v[2];
        return q;
    }

    // The shortest-arc rotation taking unit vector a onto unit vector b.
    static TQuaternion FromTwoVectors(const TVector3<Real>& a, const TVector3<Real>& b)
    {
        // h points halfway between a and b, so a.Dot(h) and a.Cross(h) are the cosine and the
        // axis-scaled sine of half the angle. From x to y, h = (0.7071, 0.7071, 0), which gives w
        // = z = 0.7071, a quarter turn about z.
        TVector3<Real> h = a + b;
        h.Normalize(Real(1e-12));
        const TVector3<Real> c = a.Cross(h);
        return TQuaternion(a.Dot(h), c.x, c.y, c.z);
    }

    TMatrix4<Real> ToMatrix4() const
    {
        // Gives the same rotation as Rotate, with zero translation. The length is not divided out,
        // so normalise first.
        const Real two = 2;
        return TMatrix4<Real>(1 - two * (y * y + z * z), two * (x * y - w * z), two * (x * z + w * y), 0,
                              two * (x * y + w * z), 1 - two * (x * x + z * z), two * (y * z - w * x), 0,
                              two * (x * z - w * y), two * (y * z + w * x), 1 - two * (x * x + y * y), 0, 0, 0, 0, 1);
    }
};
} // namespace math

using qnvQuaternion = math::TQuaternion<float>;
using qnvQuaterniond = math::TQuaternion<double>;
} // namespace Ardeval
