#pragma once
// The float orientation and pose of tools and meshes: MATH::Quaternion
// (w, x, y, z; rotations act as q·p·q*) and MATH::Frame (position, then
// orientation, which turns the tool axis (0, 0, 1) onto the tool direction).
// Angles of this interface are degrees.
#include <qnArdevalMath/qnvMatrix.h>

#include <cadcam/qnTPoint.h>
#include <misc/qnConstants.h>
#include <misc/qnFastTrig.h>

#include <cmath>

namespace MATH
{
// acos with the ends caught: 0 at or above 1 (within 1e-10), pi at or below -1.
template <typename T> inline T SafeAcos(T x)
{
    if (x > T(1) || std::fabs(double(x) - 1.0) <= 1e-10)
        return T(0);
    if (x < T(-1) || std::fabs(double(x) + 1.0) <= 1e-10)
        return T(misc::kPiF);
    return std::acos(x);
}

template <typename T> class Quaternion
{
public:
    using Point = cadcam::qnTPoint3d<T>;

    T w = 1;
    T x = 0;
    T y = 0;
    T z = 0;

    constexpr Quaternion() = default;
    constexpr Quaternion(T w_, T x_, T y_, T z_) : w(w_), x(x_), y(y_), z(z_) {}

    bool operator==(const Quaternion& o) const { return w == o.w && x == o.x && y == o.y && z == o.z; }
    // Any differing component, a NaN included, makes them differ.
    bool operator!=(const Quaternion& o) const { return !(*this == o); }

    Quaternion Conjugate() const { return Quaternion(w, -x, -y, -z); }
    T Dot(const Quaternion& o) const { return w * o.w + x * o.x + y * o.y + z * o.z; }

    // The rotation by the full angle (degrees) about the axis; a degenerate
    // axis gives the identity, or the half turn about X when cos(angle/2) < 0.
    static Quaternion FromAxisAngle(T angle, T ax, T ay, T az)
    {
        const T half = angle * (T(misc::kHalfPiF) / T(180));
        T s, c;
        SinCos(half, s, c);
        const T length = std::sqrt(ax * ax + ay * ay + az * az);
        if (length > T(1e-5))
        {
            const T f = s / length;
            return Quaternion(c, ax * f, ay * f, az * f);
        }
        return c >= 0 ? Quaternion(1, 0, 0, 0) : Quaternion(0, 1, 0, 0);
    }

    // q1·q2 over its length: q2 acts first, then q1.
    static Quaternion MultiplyNormalized(const Quaternion& a, const Quaternion& b)
    {
        const T rw = a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z);
        const T rx = a.w * b.x + a.x * b.w + (a.y * b.z - a.z * b.y);
        const T ry = a.w * b.y + a.y * b.w + (a.z * b.x - a.x * b.z);
        const T rz = a.w * b.z + a.z * b.w + (a.x * b.y - a.y * b.x);
        const T length = std::sqrt(rw * rw + rx * rx + ry * ry + rz * rz);
        return Quaternion(rw / length, rx / length, ry / length, rz / length);
    }

    // Exact for unit quaternions; q is not normalised first.
    static Point Rotate(const Quaternion& q, const Point& p)
    {
        const Point v(q.x, q.y, q.z);
        return v * (T(2) * v.Dot(p)) + p * (q.w * q.w - v.Dot(v)) + v.Cross(p) * (T(2) * q.w);
    }
    static void Rotate(const Quaternion& q, Point& out, const Point& in) { out = Rotate(q, in); }

    // The spin about the tool's own axis in degrees: exactly 0, 90, 180 or
    // 270 on the axes, otherwise in (-180, 180].
    static T GetAngleAroundZ(const Quaternion& q);

    // Spherical blend along the shorter arc; nearly parallel ends (dot at or
    // above the threshold) take the normalised linear blend.
    static Quaternion Slerp(const Quaternion& q1, Quaternion q2, T t, T linearThreshold)
    {
        if (t <= T(1e-6))
            return q1;
        if (t >= T(0.999999))
            return q2;
        T d = q1.Dot(q2);
        if (d < 0)
        {
            q2 = Quaternion(-q2.w, -q2.x, -q2.y, -q2.z);
            d = -d;
        }
        if (d >= linearThreshold)
            return NLerp(q1, q2, t);
        const T theta = SafeAcos(d);
        const T a = Sin((T(1) - t) * theta);
        const T b = Sin(t * theta);
        const T s = Sin(theta);
        return Quaternion((a * q1.w + b * q2.w) / s, (a * q1.x + b * q2.x) / s, (a * q1.y + b * q2.y) / s,
                          (a * q1.z + b * q2.z) / s);
    }

    // (1 - t)·q1 + t·q2 made unit; q1 for equal ends; no sign flip.
    static Quaternion NLerp(const Quaternion& q1, const Quaternion& q2, T t)
    {
        if (q1 == q2)
            return q1;
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const T u = T(1) - t;
            const Quaternion r(u * q1.w + t * q2.w, u * q1.x + t * q2.x, u * q1.y + t * q2.y, u * q1.z + t * q2.z);
            const T n = r.Dot(r);
            if (n != T(0))
            {
                const T length = std::sqrt(n);
                return Quaternion(r.w / length, r.x / length, r.y / length, r.z / length);
            }
            // The blend vanishes for one t only.
            t -= T(1e-5);
        }
        return q1;
    }

private:
    static void SinCos(float angle, float& s, float& c) { misc::FastSinCos(angle, s, c); }
    static void SinCos(double angle, double& s, double& c)
    {
        s = misc::FastSin(angle);
        c = misc::FastCos(angle);
    }
    static float Sin(float angle) { return misc::FastSin(angle); }
    static double Sin(double angle) { return misc::FastSin(angle); }
};

// The orientation that turns (0, 0, 1) onto the unit direction along the
// shortest arc, after a spin (degrees) about the tool axis.
template <typename T> Quaternion<T> QuaternionFromDirectionAndSpin(const cadcam::qnTPoint3d<T>& d, T spin)
{
    Quaternion<T> tilt;
    if (d.x != T(0) || d.y != T(0))
        tilt = Quaternion<T>::FromAxisAngle(SafeAcos(d.z) * (T(90) / T(misc::kHalfPiF)), -d.y, d.x, T(0));
    else
        tilt = d.z >= T(0) ? Quaternion<T>(1, 0, 0, 0) : Quaternion<T>(0, 1, 0, 0);
    const Quaternion<T> turn = Quaternion<T>::FromAxisAngle(spin, 0, 0, 1);
    return Quaternion<T>::MultiplyNormalized(tilt, turn);
}

template <typename T> T Quaternion<T>::GetAngleAroundZ(const Quaternion& q)
{
    const Point d = Rotate(q, Point(0, 0, 1));
    const Quaternion tilt = QuaternionFromDirectionAndSpin(d, T(0));
    const Quaternion spin = MultiplyNormalized(tilt.Conjugate(), q);
    const Point xAxis = Rotate(spin, Point(1, 0, 0));
    const double ax = xAxis.x, ay = xAxis.y;
    if (std::fabs(ax) <= 1e-12)
        return ay > 0 ? T(90) : T(270);
    if (std::fabs(ay) <= 1e-12)
        return ax > 0 ? T(0) : T(180);
    return T(float(std::atan2(ay, ax)) / misc::kPiF * 180.0f);
}

// The orientation turned into the coordinate system whose axes are the
// point permutation (x, y, z) -> (y, z, x): Rx(-90) * Rz(-90) * q, each
// product normalised, so the tool axis and the spin follow the permuted points.
template <typename T> Quaternion<T> PermuteQuaternionYZX(const Quaternion<T>& q)
{
    const Quaternion<T> rz = Quaternion<T>::FromAxisAngle(T(-90), 0, 0, 1);
    const Quaternion<T> rx = Quaternion<T>::FromAxisAngle(T(-90), 1, 0, 0);
    return Quaternion<T>::MultiplyNormalized(rx, Quaternion<T>::MultiplyNormalized(rz, q));
}

// The same for (x, y, z) -> (z, x, y): Rx(90) * Ry(90) * q.
template <typename T> Quaternion<T> PermuteQuaternionZXY(const Quaternion<T>& q)
{
    const Quaternion<T> ry = Quaternion<T>::FromAxisAngle(T(90), 0, 1, 0);
    const Quaternion<T> rx = Quaternion<T>::FromAxisAngle(T(90), 1, 0, 0);
    return Quaternion<T>::MultiplyNormalized(rx, Quaternion<T>::MultiplyNormalized(ry, q));
}

// Row-major rotation matrix (zero translation); q is not normalised first.
// Usable in constant expressions, so constant tables can be built from it.
template <typename T> constexpr Ardeval::math::TMatrix4<T> QuaternionToMatrix4(const Quaternion<T>& q)
{
    const T w = q.w, x = q.x, y = q.y, z = q.z;
    return Ardeval::math::TMatrix4<T>(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 0,
                                      2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 0,
                                      2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), 0, 0, 0, 0,
                                      1);
}

template <typename T> class Frame
{
public:
    cadcam::qnTPoint3d<T> position;
    Quaternion<T> orientation;

    // The identity frame: origin, no rotation.
    constexpr Frame() = default;
    constexpr Frame(const cadcam::qnTPoint3d<T>& position_, const Quaternion<T>& orientation_)
        : position(position_), orientation(orientation_)
    {
    }

    // Undoes the frame for a unit orientation; the orientation is not normalised.
    Frame Inverse() const
    {
        const Quaternion<T> conjugate = orientation.Conjugate();
        return Frame(-Quaternion<T>::Rotate(conjugate, position), conjugate);
    }
};

// Positions within a squared distance of 1e-12 and every quaternion
// component equal: a placement or tool frame that has not moved.
template <typename T> bool IsSameFrame(const Frame<T>& a, const Frame<T>& b)
{
    const T dx = a.position.x - b.position.x;
    const T dy = a.position.y - b.position.y;
    const T dz = a.position.z - b.position.z;
    if (!(dx * dx + dy * dy + dz * dz <= T(1e-12)))
        return false;
    return a.orientation.w == b.orientation.w && a.orientation.x == b.orientation.x &&
           a.orientation.y == b.orientation.y && a.orientation.z == b.orientation.z;
}
} // namespace MATH
