// Placement matrices: transforming points and directions, rotations from an
// axis or between two directions, products, and the rigidity checks.
#include <testsupport/GeometryBuilders.h>

#include <tools/qnHomogeneousMatrix.h>

#include <cadcam/qncadcamException.h>

#include <misc/qnmiscException.h>

#include <testsupport/MatrixTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace homogeneous_matrix_tests
{
using namespace cadcam;

namespace
{
using geometry_test::ExpectXyzNear;
using P3 = qnTPoint3d<double>;
using P3f = qnTPoint3d<float>;

// Takes the point by value, because TransformPointByMatrix overwrites its argument; callers can so
// pass temporaries and keep their own points.
P3 Transformed(P3 p, const qnHomogeneousMatrix<double>& m, bool isDirection = false)
{
    TransformPointByMatrix(p, m, isDirection);
    return p;
}

// The plain function pointer accepts only lambdas without captures. An exception of another type
// passes through and fails the test.
int ErrorCode(void (*call)())
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return e.GetCode();
    }
    // Reached only when the call threw nothing, so -1 in a failure message means that the expected
    // error did not occur.
    return -1;
}
} // namespace

TEST(HomogeneousMatrix, PointsAndDirections)
{
    qnHomogeneousMatrix<double> m = TranslationMatrix(P3(1, 2, 3));
    ExpectXyzNear(Transformed(P3(1, 1, 1), m), P3(2, 3, 4));
    ExpectXyzNear(Transformed(P3(1, 1, 1), m, true), P3(1, 1, 1));
    EXPECT_EQ(GetTranslation(m), P3(1, 2, 3));

    // A fourth row (0, 0, 0, 2) halves points and leaves directions alone.
    m(3, 3) = 2.0;
    // The translated point (2, 3, 4) is divided by the fourth coordinate 2, which gives (1, 1.5,
    // 2).
    ExpectXyzNear(Transformed(P3(1, 1, 1), m), P3(1, 1.5, 2));
    ExpectXyzNear(Transformed(P3(1, 1, 1), m, true), P3(1, 1, 1));

    // The fourth row acts on the point as given.
    qnHomogeneousMatrix<double> projective = qnHomogeneousMatrix<double>::Identity();
    projective(3, 0) = 1.0;
    // The fourth coordinate is x + 1 = 2, taken from the original x = 1, so the whole point (1, 4,
    // 6) is halved.
    ExpectXyzNear(Transformed(P3(1, 4, 6), projective), P3(0.5, 2, 3));

    qnHomogeneousMatrix<float> mf = qnHomogeneousMatrix<float>::Identity();
    mf(0, 3) = 5.0f;
    P3f pf(1, 2, 3);
    TransformPointByMatrix(pf, mf, false);
    EXPECT_EQ(pf, P3f(6, 2, 3));
}

TEST(HomogeneousMatrix, AxisRotations)
{
    // Angles are in degrees and follow the right-hand rule: a quarter turn takes x to y about z, y
    // to z about x, and z to x about y.
    ExpectXyzNear(Transformed(P3(1, 0, 0), AxisAngleRotation(P3(0, 0, 1), 90)), P3(0, 1, 0));
    ExpectXyzNear(Transformed(P3(0, 1, 0), AxisAngleRotation(P3(1, 0, 0), 90)), P3(0, 0, 1));
    ExpectXyzNear(Transformed(P3(0, 0, 1), AxisAngleRotation(P3(0, 1, 0), 90)), P3(1, 0, 0));
    // Makes (s, s, s) a unit vector, since 3 * s * s = 1.
    const double s = 1.0 / std::sqrt(3.0);
    // A third of a turn about the diagonal cycles the axes.
    ExpectXyzNear(Transformed(P3(1, 0, 0), AxisAngleRotation(P3(s, s, s), 120)), P3(0, 1, 0));

    // The block form keeps the translation.
    qnHomogeneousMatrix<double> m = TranslationMatrix(P3(0, 0, 7));
    // This overload writes the rotation into an existing matrix. (1, 0, 0) turns to (-1, 0, 0),
    // and the kept translation then lifts it to z = 7.
    AxisAngleRotation(P3(0, 0, 1), 180, m);
    ExpectXyzNear(Transformed(P3(1, 0, 0), m), P3(-1, 0, 7));

    const qnMatrix3x3<double> z = RotationAboutZ(90);
    // The sign of the two off-diagonal entries fixes the turning sense for column vectors: x goes
    // to +y, and y goes to -x.
    EXPECT_NEAR(z(0, 1), -1.0, 1e-15);
    EXPECT_NEAR(z(1, 0), 1.0, 1e-15);
    EXPECT_EQ(z(2, 2), 1.0);
    qnMatrix3x3<float> zf;
    for (int i = 0; i < 9; ++i)
        zf.m[i] = static_cast<float>(z.m[i]);
    P3f p(1, 0, 0);
    RotatePoint(p, zf);
    EXPECT_NEAR(p.x, 0.0f, 1e-7f);
    EXPECT_NEAR(p.y, 1.0f, 1e-7f);
}

TEST(HomogeneousMatrix, RotationBetweenDirections)
{
    struct Case
    {
        const char* name;
        P3 source;
        P3 target;
    };
    const double s = 1.0 / std::sqrt(2.0);
    // Equal and opposite directions have a zero cross product, so it yields no rotation axis for
    // them; the other rows have a proper one. All vectors here have unit length, for example 0.36
    // + 0.64 = 1.
    const Case cases[] = {
        {"same", P3(0, 0, 1), P3(0, 0, 1)},
        {"opposite", P3(0, 0, 1), P3(0, 0, -1)},
        {"opposite x", P3(1, 0, 0), P3(-1, 0, 0)},
        {"quarter", P3(0, 0, 1), P3(1, 0, 0)},
        {"slanted", P3(0, 0, 1), P3(s, 0, s)},
        {"general", P3(s, s, 0), P3(0, s, -s)},
        {"diagonal opposite", P3(-0.6, -0.8, 0), P3(0.6, 0.8, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The target comes before the source. Swapping the two would give the inverse rotation,
        // which the quarter, slanted and general rows would expose.
        const qnHomogeneousMatrix<double> m = RotationBetweenDirections(c.target, c.source, P3(1, 2, 3));
        EXPECT_TRUE(IsIsometric(m));
        ExpectXyzNear(Transformed(c.source, m, true), c.target);
        EXPECT_EQ(GetTranslation(m), P3(1, 2, 3));
        EXPECT_EQ(m(3, 3), 1.0);
    }

    const qnHomogeneousMatrix<double> same = RotationBetweenDirections(P3(0, 0, 1), P3(0, 0, 1), P3(0, 0, 0));
    EXPECT_FALSE(DiffersFrom(same, qnHomogeneousMatrix<double>::Identity()));
    // Turning z onto -z goes half-way about an axis perpendicular to z.
    const qnHomogeneousMatrix<double> flip =
        RotationBetweenDirections(P3(0, 0, -1), P3(0, 0, 1), P3(0, 0, 0));
    // Any axis perpendicular to z would take z to -z. These two lines pin the choice to the x
    // axis: x stays and y changes sign.
    ExpectXyzNear(Transformed(P3(1, 0, 0), flip, true), P3(1, 0, 0));
    ExpectXyzNear(Transformed(P3(0, 1, 0), flip, true), P3(0, -1, 0));

    const qnHomogeneousMatrix<float> mf = RotationBetweenDirections(P3f(1, 0, 0), P3f(0, 0, 1), P3f(0, 0, 0));
    P3f z(0, 0, 1);
    TransformPointByMatrix(z, mf, true);
    EXPECT_NEAR(z.x, 1.0f, 1e-6f);
    EXPECT_NEAR(z.z, 0.0f, 1e-6f);

    // Two null vectors are equal to each other, yet they must be refused and not treated as the
    // "same" case that yields the identity.
    EXPECT_EQ(ErrorCode([] { RotationBetweenDirections(P3(0, 0, 0), P3(0, 0, 0), P3(0, 0, 0)); }),
              kCantNormalizeNullVector);
    EXPECT_EQ(ErrorCode([] { RotationBetweenDirections(P3(0, 0, 0), P3(0, 0, 1), P3(0, 0, 0)); }),
              kCantNormalizeNullVector);
}

TEST(HomogeneousMatrix, ProductsAndScaling)
{
    const qnHomogeneousMatrix<double> a = AxisAngleRotation(P3(0, 0, 1), 90);
    const qnHomogeneousMatrix<double> b = TranslationMatrix(P3(1, 0, 0));
    qnHomogeneousMatrix<double> ab;
    // The right factor acts first: b moves the origin to (1, 0, 0) and a turns that to (0, 1, 0).
    // With the factors swapped the origin would end at (1, 0, 0).
    MultiplyMatrices(a, b, ab);
    // First translated, then turned.
    ExpectXyzNear(Transformed(P3(0, 0, 0), ab), P3(0, 1, 0));

    const qnMatrix3x3<double> z90 = RotationAboutZ(90);
    qnMatrix3x3<double> z180;
    MultiplyMatrices(z90, z90, z180);
    EXPECT_NEAR(z180(0, 0), -1.0, 1e-15);
    qnMatrix3x3<double> inPlace = z90;
    // The two-argument form stores the product in its first argument, which is also a factor, so
    // entries still needed must not be overwritten too early.
    MultiplyMatrices(inPlace, z90);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(inPlace.m[i], z180.m[i], 1e-15);

    qnMatrix3x3<float> twice = qnMatrix3x3<float>::Identity();
    qnMatrix3x3<float> twiceSquared;
    ScaleMatrix(twice, 2.0f);
    MultiplyMatrices(twice, twice, twiceSquared);
    EXPECT_EQ(twiceSquared(1, 1), 4.0f);
    EXPECT_EQ(twiceSquared(0, 1), 0.0f);

    qnHomogeneousMatrix<double> scaled = TranslationMatrix(P3(1, 2, 3));
    // The fourth row is scaled along with the rest, so m(3, 3) becomes 3 and the translation entry
    // 1 becomes 3 as well.
    ScaleMatrix(scaled, 3.0);
    EXPECT_EQ(scaled(3, 3), 3.0);
    EXPECT_EQ(scaled(0, 3), 3.0);
    EXPECT_EQ(scaled(1, 1), 3.0);
}

TEST(HomogeneousMatrix, RigidityChecks)
{
    struct Case
    {
        const char* name;
        qnHomogeneousMatrix<double> matrix;
        bool isometric;
    };
    qnHomogeneousMatrix<double> scaled = AxisAngleRotation(P3(0, 1, 0), 10);
    ScaleMatrix(scaled, 2.0);
    qnHomogeneousMatrix<double> lifted = qnHomogeneousMatrix<double>::Identity();
    // The fourth row is held to a tighter limit than the rotation block: 1e-6 fails here, while
    // 4e-6 in the block below still passes.
    lifted(3, 2) = 1e-6;
    qnHomogeneousMatrix<double> nearlyRigid = AxisAngleRotation(P3(1, 0, 0), 33);
    // A rotation about x has 1 in this entry, so the first column gets length 1.000004 and squared
    // length of about 1.000008, still within 1e-5 of one.
    nearlyRigid(0, 0) += 4e-6;
    qnHomogeneousMatrix<double> sheared = qnHomogeneousMatrix<double>::Identity();
    // The first two columns are now (1, 0, 0) and (0.01, 1, 0). Their dot product is 0.01, so they
    // are no longer perpendicular.
    sheared(0, 1) = 0.01;
    const Case cases[] = {
        {"translation", TranslationMatrix(P3(5, -3, 100)), true},
        {"rotation", AxisAngleRotation(P3(0, 0, 1), 47), true},
        {"scaled by 2", scaled, false},
        {"fourth row starting with 1e-6", lifted, false},
        {"within 1e-5", nearlyRigid, true},
        {"sheared", sheared, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsIsometric(c.matrix), c.isometric);
    }

    qnHomogeneousMatrix<double> other = qnHomogeneousMatrix<double>::Identity();
    // Large changes in the fourth row are expected to go unnoticed, because the comparison leaves
    // these entries out.
    other(3, 0) = 5.0;
    other(3, 3) = 9.0;
    EXPECT_FALSE(DiffersFrom(other, qnHomogeneousMatrix<double>::Identity()));
    // The two translation values bracket the tolerance: 2e-6 counts as different, 5e-7 does not.
    other(2, 3) = 2e-6;
    EXPECT_TRUE(DiffersFrom(other, qnHomogeneousMatrix<double>::Identity()));
    other(2, 3) = 5e-7;
    EXPECT_FALSE(DiffersFrom(other, qnHomogeneousMatrix<double>::Identity()));
}

namespace
{
using Matrix = qnHomogeneousMatrix<double>;
using geometry_test::ExpectXyzNear;

// A rotation about a random axis and a translation; affine ones get a random
// linear block instead.
Matrix RandomPlacement(std::mt19937_64& random, bool rigid)
{
    std::normal_distribution<double> normal;
    Matrix m;
    if (rigid)
    {
        P3 axis(normal(random), normal(random), normal(random) + 0.1);
        axis.Normalize();
        m = AxisAngleRotation(axis, 180 * normal(random));
    }
    else
    {
        // Only the upper left block is filled. The fourth row keeps the (0, 0, 0, 1) of the
        // default identity in both branches, and the product test relies on that.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m(i, j) = normal(random) * 2;
    }
    m.SetTranslation(P3(normal(random) * 10, normal(random) * 10, normal(random) * 10));
    return m;
}
} // namespace

TEST(HomogeneousMatrix, IdentityByDefaultAndTranslationAccess)
{
    const Matrix m;
    // In a flat 4x4 array the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], i % 5 == 0 ? 1.0 : 0.0);
    Matrix t;
    t.SetTranslation(P3(1, 2, 3));
    // Storage is row by row, index 4 * row + column, so the translation column is found at 3, 7
    // and 11.
    EXPECT_EQ(t.m[3], 1.0);
    EXPECT_EQ(t.m[7], 2.0);
    EXPECT_EQ(t.m[11], 3.0);
    ExpectXyzNear(t.GetTranslation(), P3(1, 2, 3), 0);
    ExpectXyzNear(GetTranslation(t), P3(1, 2, 3), 0);
}

TEST(HomogeneousMatrix, ProductAndInverseAgainstNaiveReferences)
{
    // The fixed seed repeats the same matrices from run to run. Another standard library may draw
    // others, as the algorithm of normal_distribution is left to the implementation.
    std::mt19937_64 random(4);
    for (int k = 0; k < 1000; ++k)
    {
        SCOPED_TRACE(k);
        const bool rigid = k % 2 == 0;
        const Matrix a = RandomPlacement(random, rigid);
        const Matrix b = RandomPlacement(random, rigid);
        const Matrix product = a * b;
        const Matrix expected = matrix_test::NaiveProduct(a, b);
        for (int i = 0; i < 16; ++i)
            ASSERT_NEAR(product.m[i], expected.m[i], 1e-12 * (1 + std::fabs(expected.m[i])));
        // Exact comparison works because both fourth rows are (0, 0, 0, 1), so the sum is 0 + 0 +
        // 0 + 1.
        EXPECT_EQ(product(3, 3), 1.0);

        const Matrix inverse = a.Inverse();
        const Matrix reference = matrix_test::NaiveInverse(a);
        // Multiplying back checks the inverse without relying on the reference implementation.
        const Matrix identity = a * inverse;
        for (int i = 0; i < 16; ++i)
        {
            ASSERT_NEAR(inverse.m[i], reference.m[i], 1e-9 * (1 + std::fabs(reference.m[i])));
            ASSERT_NEAR(identity.m[i], i % 5 == 0 ? 1.0 : 0.0, 1e-9);
        }
    }
}

TEST(HomogeneousMatrix, SingularInverseIsRefused)
{
    Matrix flat;
    // Zeroing one diagonal entry of the identity makes the determinant exactly 0, with no rounding
    // involved.
    flat(2, 2) = 0;
    try
    {
        flat.Inverse();
        FAIL() << "no exception";
    }
    catch (const misc::qnMathException& e)
    {
        EXPECT_EQ(e.GetKind(), 7);
        EXPECT_EQ(e.GetMessage(),
                  misc::qnstring(L"Determinant is zero, cannot find matrix inverse: "
                                 L"Can compute inverse only for nonsingular matrices (det != 0)"));
    }
}

TEST(HomogeneousMatrix, DifferentRotationIgnoresTheTranslationAndTheLastRow)
{
    const Matrix a = AxisAngleRotation(P3(0, 0, 1), 30);
    struct Case
    {
        const char* name;
        int element;
        double change;
        bool differs;
    };
    // The elements are flat indices: 1 and 10 lie in the rotation block, 3 is the x translation,
    // 12 and 15 belong to the last row. The tolerance lies between 1e-7 and 1e-5, and the negative
    // change shows that the size of a difference counts, not its sign.
    const Case cases[] = {{"rotation by 1e-7", 1, 1e-7, false}, {"rotation by 1e-5", 1, 1e-5, true},
                          {"translation", 3, 5.0, false},       {"last row", 12, 0.5, false},
                          {"last element", 15, 2.0, false},     {"third row", 10, -1e-5, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Matrix b = a;
        b.m[c.element] += c.change;
        EXPECT_EQ(a.HasDifferentRotation(b), c.differs);
        EXPECT_EQ(b.HasDifferentRotation(a), c.differs);
    }
}

TEST(HomogeneousMatrix, FramesOfTwoAxisPoints)
{
    struct Case
    {
        const char* name;
        P3 first;
        P3 second;
        P3 centre;
        P3 u;
        P3 a;
        P3 w;
    };
    // The vectors u, a and w are the expected matrix columns, with a the unit direction from first
    // to second. They form a right-handed frame, u x a = w: for "along z", (0, -1, 0) x (0, 0, 1)
    // = (-1, 0, 0).
    const Case cases[] = {
        {"along z", P3(0, 0, 0), P3(0, 0, 5), P3(0, 0, 2.5), P3(0, -1, 0), P3(0, 0, 1), P3(-1, 0, 0)},
        {"along x", P3(0, 0, 0), P3(3, 0, 0), P3(1.5, 0, 0), P3(0, -1, 0), P3(1, 0, 0), P3(0, 0, 1)},
        {"along -y", P3(1, 1, 1), P3(1, -1, 1), P3(1, 0, 1), P3(0, 0, -1), P3(0, -1, 0), P3(-1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The origin of the frame is the midpoint. For "along z" the length is 5, so local (0,
        // -2.5, 0) lands on 2.5 - 2.5 = 0, the first point.
        const Matrix m = AxisPointsPlacement(c.first, c.second);
        ExpectXyzNear(P3(m(0, 0), m(1, 0), m(2, 0)), c.u);
        ExpectXyzNear(P3(m(0, 1), m(1, 1), m(2, 1)), c.a);
        ExpectXyzNear(P3(m(0, 2), m(1, 2), m(2, 2)), c.w);
        ExpectXyzNear(m.GetTranslation(), c.centre);
        EXPECT_TRUE(IsIsometric(m));
        // The local y axis runs from the first point to the second.
        ExpectXyzNear(Transformed(P3(0, -0.5 * (c.second - c.first).GetLength(), 0), m), c.first);
    }
    // Coincident points leave no direction for the axis, so an error is expected instead of a
    // placement.
    EXPECT_EQ(ErrorCode([] { AxisPointsPlacement(P3(1, 2, 3), P3(1, 2, 3)); }), 2189);
}
} // namespace homogeneous_matrix_tests
