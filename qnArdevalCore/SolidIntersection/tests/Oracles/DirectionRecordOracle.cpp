/*
 * Computes in double the values expected of direction and vector records. FlagsOf turns components
 * into zero and up flags, and both reference builders rely on it: ReferenceUnit flags what it
 * stores, ReferenceVector flags the normalised vector. The matrix helpers are independent of the
 * records and act on column vectors through Apply.
 */
#include "Oracles/DirectionRecordOracle.h"

#include <cmath>

namespace sioracle
{
namespace
{
const double kXY = static_cast<double>(1e-6f);
const double kZ = static_cast<double>(1e-5f);
} // namespace

DirectionFlags FlagsOf(const Vec3d& v)
{
    DirectionFlags f;
    f.yIsZero = std::fabs(v[1]) <= kXY;
    f.xIsZero = std::fabs(v[0]) <= kXY;
    f.isVertical = f.xIsZero && f.yIsZero;
    f.zIsZero = std::fabs(v[2]) <= kZ;
    // A z within tolerance counts as level, so z = 5e-6 does not point up.
    f.pointsUp = !f.zIsZero && v[2] > 0.0;
    return f;
}

std::array<double, 2> UnitXY(const Vec3d& v, const DirectionFlags& flags)
{
    // The flags must come from the same v: a non-vertical one has a component above 1e-6, which
    // keeps h away from zero.
    if (flags.isVertical)
        return {0.0, 0.0};
    const double h = std::hypot(v[0], v[1]);
    return {v[0] / h, v[1] / h};
}

UnitReference ReferenceUnit(const Vec3d& direction)
{
    UnitReference r;
    const double length2 =
        direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];
    // The tolerance applies to the squared length, so (0.0005, 0, 0) with 2.5e-7 is zeroed,
    // whereas ReferenceVector tests the length itself and keeps it.
    r.zeroed = length2 <= kXY;
    r.warns = !r.zeroed && std::fabs(length2 - 1.0) > kXY;
    r.stored = r.zeroed ? Vec3d{0.0, 0.0, 0.0} : direction;
    r.flags = FlagsOf(r.stored);
    r.xyDirection = UnitXY(r.stored, r.flags);
    return r;
}

VectorReference ReferenceVector(const Vec3d& vector)
{
    VectorReference r;
    r.length = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
    if (r.length <= kXY)
        r.unit = {0.0, 0.0, 0.0};
    else
        r.unit = {vector[0] / r.length, vector[1] / r.length, vector[2] / r.length};
    // Snapping depends on the proportion, not the size: in (1000, 0.0005, 0) the unit y is 5e-7,
    // so y becomes 0.
    const DirectionFlags f = FlagsOf(r.unit);
    r.snappedVector = {f.xIsZero ? 0.0 : vector[0], f.yIsZero ? 0.0 : vector[1], f.zIsZero ? 0.0 : vector[2]};
    return r;
}

Mat3d RotationZThenX(double s1, double c1, double s2, double c2)
{
    const Mat3d z = {{{c1, -s1, 0.0}, {s1, c1, 0.0}, {0.0, 0.0, 1.0}}};
    const Mat3d x = {{{1.0, 0.0, 0.0}, {0.0, c2, -s2}, {0.0, s2, c2}}};
    Mat3d m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += x[i][k] * z[k][j];
    // The product is x * z, so Z acts first: with both sines 1 and cosines 0, (1, 0, 0) goes to
    // (0, 1, 0) and then (0, 0, 1).
    return m;
}

Mat3d ClockwiseAboutZ(double s, double c)
{
    return {{{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}}};
}

Vec3d Apply(const Mat3d& m, const Vec3d& v)
{
    Vec3d r{};
    for (int i = 0; i < 3; ++i)
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}
} // namespace sioracle
