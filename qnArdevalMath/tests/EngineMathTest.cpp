/*
 * Pins down the results of scalar, vector, quaternion and matrix operations, including their
 * fallbacks for degenerate input. Fixtures derived from AssertionRecorder also compare the texts
 * of failed checks through Reported(), which accumulates during a test, so the order of calls
 * inside a test matters. Expected values are exact literals or properties checked on pseudo-random
 * input from fixed seeds. AxisAngle supplies rotations with a known angle, and ExpectNearMatrix
 * compares matrix products with the identity.
 */
#include <testsupport/AssertionRecorder.h>

#include <qnArdevalMath/qnvQuaternion.h>

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace engine_math_test
{
using namespace Ardeval;
using math::TVector3;

namespace
{
template <typename Real> math::TQuaternion<Real> AxisAngle(Real angle, TVector3<Real> axis)
{
    axis.Normalize(Real(1e-12));
    const Real s = std::sin(angle / 2);
    // Half the angle goes into the quaternion: 2.0 about +Z gives w = cos 1 = 0.5403 and z = sin 1
    // = 0.8415.
    return math::TQuaternion<Real>(std::cos(angle / 2), axis.x * s, axis.y * s, axis.z * s);
}

template <typename M> void ExpectNearMatrix(const M& a, const M& b, double tol)
{
    // The count comes from the array's size, 16 for a 4x4 matrix, so m must stay a true array and
    // not become a pointer.
    for (std::size_t i = 0; i < sizeof(a.m) / sizeof(a.m[0]); ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}
} // namespace

class EngineScalarTest : public AssertionRecorder
{
};

TEST_F(EngineScalarTest, ConstantsMatchFloatEvaluation)
{
    // Exact equality can hold here because multiplying by 2, 4 or 8 only changes the exponent of
    // atan(1) and adds no rounding.
    EXPECT_EQ(math::Math::pi, 4.0f * std::atan(1.0f));
    EXPECT_EQ(math::Math::halfPi, 2.0f * std::atan(1.0f));
    EXPECT_EQ(math::Math::twoPi, 8.0f * std::atan(1.0f));
    const qnvVector3 unit = qnvVector3::DefaultUnit();
    EXPECT_FLOAT_EQ(unit.x, 0.57735026f);
    EXPECT_EQ(unit.x, unit.y);
    EXPECT_EQ(unit.y, unit.z);
}

TEST_F(EngineScalarTest, SqrtOfNegativeReportsAndGoesOn)
{
    EXPECT_EQ(math::Sqrt(4.0f), 2.0f);
    EXPECT_TRUE(Reported().empty());
    EXPECT_TRUE(std::isnan(math::Sqrt(-1.0f)));
    EXPECT_TRUE(std::isnan(math::Sqrt(-1.0)));
    // The recorded text is the checked condition as written in the source, so rewording a
    // condition breaks this test. The float and double overloads differ in theirs.
    EXPECT_EQ(Reported(), (std::vector<std::string>{"v >= 0", "(double)v >= 0"}));
}

TEST_F(EngineScalarTest, SafeAcosIsZeroAndClamp)
{
    EXPECT_EQ(math::SafeAcos(-1.5f), math::Math::pi);
    EXPECT_EQ(math::SafeAcos(-1.0f), math::Math::pi);
    EXPECT_EQ(math::SafeAcos(1.0f), 0.0f);
    EXPECT_EQ(math::SafeAcos(2.0f), 0.0f);
    EXPECT_FLOAT_EQ(math::SafeAcos(0.0f), math::Math::halfPi);

    EXPECT_TRUE(math::IsZero(1e-7f, 1e-6f));
    EXPECT_FALSE(math::IsZero(-2e-6f, 1e-6f));
    EXPECT_TRUE(math::IsZero(0.0, 1e-12));
    EXPECT_TRUE(Reported().empty());
    // A zero tolerance is reported, yet the call still answers true: 0 counts as within 0, which a
    // strict less-than would deny.
    EXPECT_TRUE(math::IsZero(0.0, 0.0));
    EXPECT_EQ(Reported(), std::vector<std::string>{"tol > 0"});

    struct Case
    {
        int value, low, high, expected;
    } cases[] = {{5, 0, 10, 5}, {-1, 0, 10, 0}, {0, 0, 10, 0}, {10, 0, 10, 10}, {11, 0, 10, 10}, {9, 0, 10, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(math::Clamp(c.value, c.low, c.high), c.expected) << c.value;
}

TEST_F(EngineScalarTest, IndexAccessChecksRange)
{
    qnvVector3 v(1, 2, 3);
    qnvVector2 v2(1, 2);
    qnvQuaternion q(4, 5, 6, 7);
    qnvMatrix3 m = qnvMatrix3::Identity();
    EXPECT_EQ(v[2], 3.0f);
    EXPECT_EQ(v2[1], 2.0f);
    EXPECT_EQ(q[3], 7.0f);
    EXPECT_EQ(m[2][2], 1.0f);
    EXPECT_TRUE(Reported().empty());
    (void)v[3];
    (void)v2[-1];
    (void)q[4];
    (void)m[3];
    // One entry per bad index, in call order. The -1 exercises the lower bound, the others the
    // first index past the end; m[3] fails on the row alone.
    EXPECT_EQ(Reported(), (std::vector<std::string>{"(n >= 0) && (n<3)", "(n >= 0) && (n<2)", "(n >= 0) && (n<4)",
                                                    "(n >= 0) && (n<3)"}));
}

TEST(EngineVectorTest, NormalizeFallsBackToDefaultUnitVector)
{
    qnvVector3 zero;
    EXPECT_EQ(zero.Normalize(1e-6f), qnvVector3::DefaultUnit());
    EXPECT_NEAR(zero.x, 0.57735, 1e-6);

    qnvVector3 tiny(1e-7f, 0, 0);
    // The return value is 0 and not the true length 1e-7, which lets a caller detect the fallback
    // although the vector itself now has unit length.
    EXPECT_EQ(tiny.NormalizeGetLength(1e-6f), 0.0f);
    EXPECT_EQ(tiny, qnvVector3::DefaultUnit());

    qnvVector3d v(3, 0, 4);
    EXPECT_DOUBLE_EQ(v.NormalizeGetLength(1e-12), 5.0);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.z, 0.8);
    EXPECT_EQ(qnvVector3(1, -7, 3).GetMaxAbsComponent(), 7.0f);
}

TEST(EngineVectorTest, OrthogonalKeepsLengthAndIsPerpendicular)
{
    // The result keeps the input's length, 5 here, and is not normalised. The 1e-4 inputs show
    // that short vectors get no fallback direction either.
    EXPECT_EQ(qnvVector3(0, 0, 5).GetOrthogonal(), qnvVector3(0, 5, 0));
    EXPECT_EQ(qnvVector3(1e-4f, 0, 0).GetOrthogonal(), qnvVector3(0, 1e-4f, 0));
    EXPECT_EQ(qnvVector3(0, 1e-4f, 0).GetOrthogonal(), qnvVector3(1e-4f, 0, 0));

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-10, 10);
    for (int i = 0; i < 200; ++i)
    {
        const qnvVector3 v(u(rng), u(rng), u(rng));
        const qnvVector3 o = v.GetOrthogonal();
        // Rounding error in a dot product grows with the product of both lengths, hence the
        // squared length in this tolerance and the plain length in the next.
        EXPECT_NEAR(o.Dot(v), 0.0f, 1e-4f * v.SquaredLength());
        EXPECT_NEAR(o.Length(), v.Length(), 1e-5f * v.Length());
    }
}

TEST(EngineVectorTest, HashTreatsSignedZerosAlike)
{
    const math::TVector3Hash hash;
    // -0.0f and 0.0f compare equal but differ in the sign bit. Equal keys must hash alike, so
    // hashing the raw bits would break lookups.
    EXPECT_EQ(hash(qnvVector3(0, 1, 2)), hash(qnvVector3(-0.0f, 1, 2)));
    EXPECT_EQ(hash(qnvVector3(1, -0.0f, 0)), hash(qnvVector3(1, 0, -0.0f)));
    EXPECT_NE(hash(qnvVector3(1, 2, 3)), hash(qnvVector3(3, 2, 1)));
    // seed = 0 ^ (bits(1.0f) + golden ratio), then zeros only mix the seed.
    std::uint64_t seed = 0x3F800000ull + 0x9E3779B9ull;
    // One round each for y and z, starting from 0xDDB779B9. The arithmetic is 64 bits wide, so
    // bits that the left shift moves past bit 31 still count.
    seed ^= 0x9E3779B9ull + (seed << 6) + (seed >> 2);
    seed ^= 0x9E3779B9ull + (seed << 6) + (seed >> 2);
    EXPECT_EQ(hash(qnvVector3(1, 0, 0)), static_cast<std::size_t>(seed));
}

class EngineQuaternionTest : public AssertionRecorder
{
};

TEST_F(EngineQuaternionTest, FromRotationMatrixCoversEveryBranch)
{
    const qnvMatrix3d identity = qnvMatrix3d::Identity();
    EXPECT_EQ(qnvQuaterniond::FromRotationMatrix(identity), qnvQuaterniond(1, 0, 0, 0));
    // The trace is 1 - 1 - 1 = -1, so w is 0 and cannot serve as a divisor; the result has to be
    // built from x.
    EXPECT_EQ(qnvQuaterniond::FromRotationMatrix(qnvMatrix3d(1, 0, 0, 0, -1, 0, 0, 0, -1)),
              qnvQuaterniond(0, 1, 0, 0));

    // Random rotations, including near half turns about each axis (trace <= 0).
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    // The trace is 1 + 2cos(angle): about 1.14 for 1.5, but -0.94 for 2.9 and -0.60 for -2.5. The
    // list therefore covers both signs.
    const double angles[] = {0.3, 1.5, 2.9, 3.1, -2.5};
    for (double angle : angles)
        for (int i = 0; i < 20; ++i)
        {
            qnvQuaterniond q = AxisAngle(angle, qnvVector3d(u(rng), u(rng), u(rng)));
            const qnvMatrix4d m4 = q.ToMatrix4();
            const qnvMatrix3d m3 = m4.GetRotation();
            qnvQuaterniond r = qnvQuaterniond::FromRotationMatrix(m3);
            // q and -q give the same matrix, so the sign cannot be recovered from it. Flipping r
            // to q's side makes the components comparable.
            if (r.Dot(q) < 0)
                r = -r;
            EXPECT_NEAR(r.w, q.w, 1e-9);
            EXPECT_NEAR(r.x, q.x, 1e-9);
            EXPECT_NEAR(r.y, q.y, 1e-9);
            EXPECT_NEAR(r.z, q.z, 1e-9);
            // The matrix and the quaternion rotate alike.
            const qnvVector3d p(u(rng), u(rng), u(rng));
            const qnvVector3d a = m3 * p, b = q.Rotate(p);
            EXPECT_NEAR(a.x, b.x, 1e-12);
            EXPECT_NEAR(a.y, b.y, 1e-12);
            EXPECT_NEAR(a.z, b.z, 1e-12);
        }
    EXPECT_TRUE(Reported().empty());
}

TEST_F(EngineQuaternionTest, AngleInverseLogAndPower)
{
    // Taking 2·acos(w) directly would give 2π for w = -1; the expected answer is 0, since this is
    // no turn at all.
    EXPECT_DOUBLE_EQ(qnvQuaterniond(-1, 0, 0, 0).GetAngle(), 0.0);
    EXPECT_DOUBLE_EQ(qnvQuaterniond(0, 1, 0, 0).GetAngle(), misc::kPi);
    EXPECT_NEAR(AxisAngle(2.0, qnvVector3d(0, 0, 1)).GetAngle(), 2.0, 1e-12);
    // The negated quaternion (w < 0) is the same turn, reported as -2 about -z.
    EXPECT_NEAR((-AxisAngle(2.0, qnvVector3d(0, 0, 1))).GetAngle(), -2.0, 1e-12);

    // The factor 2 makes the length 2. A mere conjugate would then yield w = 4 in the product, so
    // this shows that Inverse divides by the squared length.
    const qnvQuaterniond q = AxisAngle(1.2, qnvVector3d(1, 2, 3)) * 2.0;
    const qnvQuaterniond p = q * q.Inverse();
    EXPECT_NEAR(p.w, 1.0, 1e-12);
    EXPECT_NEAR(p.GetVector().Length(), 0.0, 1e-12);
    EXPECT_TRUE(Reported().empty());
    EXPECT_EQ(qnvQuaterniond::Zero().Inverse(), qnvQuaterniond::Zero());
    EXPECT_EQ(Reported(), std::vector<std::string>{"false"});

    const qnvQuaterniond r = AxisAngle(1.2, qnvVector3d(0, 1, 0));
    const qnvVector3d log = r.Log();
    // Log returns the axis times half the angle, 1.2 / 2 = 0.6, not the full angle.
    EXPECT_NEAR(log.y, 0.6, 1e-12);
    EXPECT_EQ(qnvQuaterniond::Identity().Log(), qnvVector3d());
    // Power scales the angle: 1.2 · 0.5 = 0.6, so w = cos 0.3 = 0.9553 and y = sin 0.3 = 0.2955.
    const qnvQuaterniond half = r.Power(0.5);
    const qnvQuaterniond expected = AxisAngle(0.6, qnvVector3d(0, 1, 0));
    EXPECT_NEAR(half.w, expected.w, 1e-12);
    EXPECT_NEAR(half.y, expected.y, 1e-12);
    // The identity has no axis, as its vector part is zero. Exact equality shows that no division
    // by that zero length reaches the result.
    EXPECT_EQ(qnvQuaterniond::Identity().Power(0.3), qnvQuaterniond::Identity());
}

TEST_F(EngineQuaternionTest, NormalizeAndNLerpFallBackToIdentity)
{
    qnvQuaternion tiny(1e-7f, 0, 0, 0);
    EXPECT_EQ(tiny.Normalize(1e-6f), qnvQuaternion::Identity());
    qnvQuaternion q(0, 3, 0, 4);
    q.Normalize(1e-6f);
    EXPECT_FLOAT_EQ(q.x, 0.6f);
    EXPECT_FLOAT_EQ(q.z, 0.8f);

    // Opposite quaternions blend to nothing at t = 0.5: no sign flip is done.
    EXPECT_EQ(qnvQuaternion::NLerp(qnvQuaternion(1, 0, 0, 0), qnvQuaternion(-1, 0, 0, 0), 0.5f),
              qnvQuaternion::Identity());
    // Both ends are half turns about X, yet the fallback is still the identity and neither of the
    // ends.
    EXPECT_EQ(qnvQuaterniond::NLerp(qnvQuaterniond(0, 1, 0, 0), qnvQuaterniond(0, -1, 0, 0), 0.5),
              qnvQuaterniond::Identity());
    // The plain blend is (0.5, 0.5, 0, 0) with length √0.5; normalising it gives 0.5 / √0.5 = √0.5
    // in both components.
    const qnvQuaterniond mid = qnvQuaterniond::NLerp(qnvQuaterniond(1, 0, 0, 0), qnvQuaterniond(0, 1, 0, 0), 0.5);
    EXPECT_NEAR(mid.w, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(mid.x, std::sqrt(0.5), 1e-15);
}

TEST_F(EngineQuaternionTest, SlerpTakesTheShorterArc)
{
    const qnvQuaternion a = AxisAngle(0.0f, qnvVector3(0, 0, 1));
    const qnvQuaternion b = AxisAngle(2.0f, qnvVector3(0, 0, 1));
    const qnvQuaternion mid = qnvQuaternion::Slerp(a, b, 0.5f);
    EXPECT_NEAR(mid.GetAngle(), 1.0f, 1e-5f);
    EXPECT_NEAR(mid.Length(), 1.0f, 1e-6f);
    // The negated end describes the same rotation: the same middle results.
    const qnvQuaternion midNeg = qnvQuaternion::Slerp(a, -b, 0.5f);
    // Either sign of the middle quaternion is accepted: an absolute dot product of 1 between unit
    // quaternions means the same rotation.
    EXPECT_NEAR(std::fabs(midNeg.Dot(mid)), 1.0f, 1e-6f);
    const qnvQuaternion quarter = qnvQuaternion::Slerp(a, b, 0.25f);
    EXPECT_NEAR(quarter.GetAngle(), 0.5f, 1e-5f);
    // Equal ends with an exact dot product of 1: the linear path returns the end itself.
    EXPECT_EQ(qnvQuaternion::Slerp(a, a, 0.3f), a);
}

TEST_F(EngineQuaternionTest, FromTwoVectorsTurnsAOntoB)
{
    const qnvVector3d a(1, 0, 0);
    // Each target has length 1, as a rotation cannot change the length of a. The last equals a,
    // where the cross product vanishes and gives no axis.
    const qnvVector3d targets[] = {{0, 1, 0}, {0, 0, 1}, {0.6, 0.8, 0}, {-0.6, 0, 0.8}, {1, 0, 0}};
    for (const qnvVector3d& b : targets)
    {
        const qnvVector3d r = qnvQuaterniond::FromTwoVectors(a, b).Rotate(a);
        EXPECT_NEAR(r.x, b.x, 1e-12);
        EXPECT_NEAR(r.y, b.y, 1e-12);
        EXPECT_NEAR(r.z, b.z, 1e-12);
    }
}

class EngineMatrixTest : public AssertionRecorder
{
};

TEST_F(EngineMatrixTest, ProductsAreRowMajor)
{
    const qnvMatrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const qnvMatrix3 b(0, 1, 0, 0, 0, 1, 1, 0, 0);
    // Right multiplication by a permutation permutes columns: (a·b)ij = Σk aik·bkj.
    EXPECT_EQ(a * b, qnvMatrix3(3, 1, 2, 6, 4, 5, 9, 7, 8));
    const qnvMatrix4 t = qnvMatrix4::FromRotationTranslation(b, qnvVector3(1, 2, 3));
    // b sends (1, 0, 0) to its first column (0, 0, 1), and the translation then gives (1, 2, 4). A
    // transposed b would give (1, 3, 3).
    EXPECT_EQ(t.TransformPoint(qnvVector3(1, 0, 0)), qnvVector3(1, 2, 4));
    EXPECT_EQ((t * qnvMatrix4::Identity()), t);
}

TEST_F(EngineMatrixTest, InverseOfGeneralMatrices)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-2, 2);
    for (int n = 0; n < 50; ++n)
    {
        qnvMatrix4 m;
        for (float& v : m.m)
            v = u(rng);
        // Indices 0, 5, 10 and 15 form the diagonal, whose entries move from around [-2, 2] to
        // around [3, 7].
        for (int i = 0; i < 4; ++i)
            m.m[5 * i] += 5; // keep it well conditioned
        ExpectNearMatrix(m * m.Inverse(), qnvMatrix4::Identity(), 1e-5);
        ExpectNearMatrix(m * m.InverseByElimination(), qnvMatrix4::Identity(), 1e-5);
    }
    // A zero leading pivot needs a row exchange.
    const qnvMatrix4 swap(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0);
    // The matrix exchanges rows 0 and 1 and rows 2 and 3, so applying it twice restores the order
    // and it is its own inverse.
    EXPECT_EQ(swap.InverseByElimination(), swap);
    EXPECT_EQ(swap.Inverse(), swap);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(EngineMatrixTest, SingularInputGivesTheFallback)
{
    // det = 1e-7: below the determinant threshold, but elimination still inverts it.
    const qnvMatrix4 small(1e-7f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(small.Inverse(), qnvMatrix4::Zero());
    EXPECT_EQ(Reported(), std::vector<std::string>{"false"});
    const qnvMatrix4 inv = small.InverseByElimination();
    EXPECT_FLOAT_EQ(inv.m[0], 1e7f);
    EXPECT_EQ(inv.m[5], 1.0f);
    // Still the one entry from Inverse(): elimination divided by the pivot 1e-7 without a report,
    // and reading Reported() does not clear it.
    EXPECT_EQ(Reported().size(), 1u);

    // An exactly zero pivot is singular for both.
    const qnvMatrix4 rankThree(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1);
    // Row 1 is twice row 0, so elimination leaves it all zero. The rows below have 0 in column 1
    // too, so no exchange finds a pivot.
    EXPECT_EQ(rankThree.InverseByElimination(), qnvMatrix4::Zero());
    EXPECT_EQ(rankThree.Inverse(), qnvMatrix4::Zero());
    // The earlier entry plus one from each of the two calls above makes three.
    EXPECT_EQ(Reported().size(), 3u);
}
} // namespace engine_math_test
