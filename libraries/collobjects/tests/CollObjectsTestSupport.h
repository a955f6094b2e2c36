#pragma once
// What the collision-object tests share: matrices built plainly (a rotation
// about an axis with a translation, random rigid and affine placements),
// element-wise comparison, and solid objects made by the creation protocol.
#include "collobjects/solid/qnCollSolidObject.h"

#include <collision/api/ObjectApi.h>

#include <misc/qnException.h>

#include <testsupport/GeometryTestSupport.h>
#include <testsupport/MatrixTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace collobjectstest
{
using Matrix = cadcam::qnHomogeneousMatrix<double>;
using ObjectPointer = collision::qnCollObject<double>::ObjectPointer;
using MatrixPointer = collision::qnCollObject<double>::MatrixPointer;

using matrix_test::NaiveProduct;

// Rodrigues' rotation by degrees about a unit axis, then the translation.
inline Matrix Placement(double ax, double ay, double az, double degrees, double tx, double ty, double tz)
{
    const double t = degrees * 3.14159265358979323846 / 180;
    const double c = std::cos(t);
    const double s = std::sin(t);
    const double l = std::sqrt(ax * ax + ay * ay + az * az);
    const double x = ax / l, y = ay / l, z = az / l;
    Matrix m;
    const double r[9] = {c + x * x * (1 - c),     x * y * (1 - c) - z * s, x * z * (1 - c) + y * s,
                         y * x * (1 - c) + z * s, c + y * y * (1 - c),     y * z * (1 - c) - x * s,
                         z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = r[3 * i + j];
    m(0, 3) = tx;
    m(1, 3) = ty;
    m(2, 3) = tz;
    return m;
}

inline Matrix RandomRigid(std::mt19937_64& random)
{
    std::uniform_real_distribution<double> u(-1, 1);
    return Placement(u(random), u(random), u(random) + 1.5, 180 * u(random), 5 * u(random), 5 * u(random),
                     5 * u(random));
}

// A linear block near the identity, so that it stays well conditioned.
inline Matrix RandomAffine(std::mt19937_64& random)
{
    std::uniform_real_distribution<double> u(-1, 1);
    Matrix m = RandomRigid(random);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) += 0.3 * u(random);
    return m;
}

inline ::testing::AssertionResult Near(const Matrix& actual, const Matrix& expected, double tolerance = 1e-12)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << actual.m[i] << " instead of " << expected.m[i];
    return ::testing::AssertionSuccess();
}

// The creation protocol: the object, its library object with the object as
// the client, the shape it now owns.
template <typename Solid = solid::qnCollSolidObject>
misc::qnAutoPointer<Solid> MakeSolid(DT_ShapeHandle shape)
{
    Solid* object = new Solid();
    misc::qnAutoPointer<Solid> pointer(object);
    object->SetShape(shape, DT_CreateObject(static_cast<collision::qnCollObject<double>*>(object), shape));
    return pointer;
}

using geometry_test::ExpectRootMessage;
} // namespace collobjectstest
