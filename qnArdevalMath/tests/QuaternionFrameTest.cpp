#include <qnArdevalMath/Quaternion.h>

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace quaternion_frame_test
{
using Q = MATH::Quaternion<float>;
using P = cadcam::qnTPoint3d<float>;

namespace
{
void ExpectNear(const Q& a, const Q& b, float tol = 1e-6f)
{
    EXPECT_NEAR(a.w, b.w, tol);
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectNear(const P& a, const P& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

const float kC45 = 0.70710677f;
} // namespace

TEST(MathQuaternionTest, SafeAcosCatchesTheEnds)
{
    EXPECT_EQ(MATH::SafeAcos(1.0f), 0.0f);
    EXPECT_EQ(MATH::SafeAcos(1.5f), 0.0f);
    EXPECT_EQ(MATH::SafeAcos(-1.0f), misc::kPiF);
    EXPECT_EQ(MATH::SafeAcos(-7.0f), misc::kPiF);
    EXPECT_EQ(MATH::SafeAcos(0.5f), std::acos(0.5f));
    EXPECT_GT(MATH::SafeAcos(0.99999994f), 0.0f); // one ulp below 1 is further than 1e-10
}

TEST(MathQuaternionTest, FromAxisAngleTakesTheFullAngle)
{
    ExpectNear(Q::FromAxisAngle(90, 0, 0, 2), Q(kC45, 0, 0, kC45));
    ExpectNear(Q::FromAxisAngle(180, 1, 0, 0), Q(0, 1, 0, 0));
    // Degenerate axes: identity, or the half turn about X once cos(angle/2) < 0.
    EXPECT_EQ(Q::FromAxisAngle(90, 0, 0, 1e-6f), Q(1, 0, 0, 0));
    EXPECT_EQ(Q::FromAxisAngle(300, 0, 0, 0), Q(0, 1, 0, 0));
}

TEST(MathQuaternionTest, FromDirectionAndSpin)
{
    EXPECT_EQ(MATH::QuaternionFromDirectionAndSpin(P(0, 0, 1), 0.0f), Q(1, 0, 0, 0));
    EXPECT_EQ(MATH::QuaternionFromDirectionAndSpin(P(0, 0, -1), 0.0f), Q(0, 1, 0, 0));
    EXPECT_EQ(MATH::QuaternionFromDirectionAndSpin(P(0, 0, 0), 0.0f), Q(1, 0, 0, 0));
    const Q toX = MATH::QuaternionFromDirectionAndSpin(P(1, 0, 0), 0.0f);
    ExpectNear(toX, Q(kC45, 0, kC45, 0)); // a quarter turn about +Y
    ExpectNear(Q::Rotate(toX, P(0, 0, 1)), P(1, 0, 0));

    // Random directions and spins: the tool axis lands on the direction, and
    // the spin is recovered by GetAngleAroundZ.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1, 1), spin(-179, 179);
    for (int i = 0; i < 200; ++i)
    {
        P d(u(rng), u(rng), u(rng));
        if (d.GetLength() < 0.1f)
            continue;
        d.Normalize();
        const float s = spin(rng);
        const Q q = MATH::QuaternionFromDirectionAndSpin(d, s);
        ExpectNear(Q::Rotate(q, P(0, 0, 1)), d, 1e-5f);
        EXPECT_NEAR(Q::GetAngleAroundZ(q), s, 0.02f) << d.x << " " << d.y << " " << d.z;
    }
}

TEST(MathQuaternionTest, MultiplyNormalizedAppliesTheSecondFirst)
{
    const Q aboutZ = Q::FromAxisAngle(90, 0, 0, 1);
    const Q aboutX = Q::FromAxisAngle(90, 1, 0, 0);
    const Q both = Q::MultiplyNormalized(aboutX, aboutZ);
    // x -> y (about Z), then y -> z (about X).
    ExpectNear(Q::Rotate(both, P(1, 0, 0)), P(0, 0, 1));
    const Q scaled = Q::MultiplyNormalized(Q(2, 0, 0, 0), Q(0, 0, 3, 0));
    EXPECT_EQ(scaled, Q(0, 0, 1, 0));
    const Q zero = Q::MultiplyNormalized(Q(0, 0, 0, 0), aboutX);
    EXPECT_TRUE(std::isnan(zero.w));
}

TEST(MathQuaternionTest, AngleAroundZ)
{
    const float c = kC45;
    EXPECT_EQ(Q::GetAngleAroundZ(Q(1, 0, 0, 0)), 0.0f);
    EXPECT_EQ(Q::GetAngleAroundZ(Q(0, 0, 0, 1)), 180.0f);
    EXPECT_EQ(Q::GetAngleAroundZ(Q(c, 0, 0, c)), 90.0f);
    EXPECT_EQ(Q::GetAngleAroundZ(Q(c, 0, 0, -c)), 270.0f); // not -90
    EXPECT_NEAR(Q::GetAngleAroundZ(Q(std::cos(0.39269908f), 0, 0, std::sin(0.39269908f))), 45.0f, 1e-4f);
    EXPECT_NEAR(Q::GetAngleAroundZ(MATH::QuaternionFromDirectionAndSpin(P(0, 0, 1), -100.0f)), -100.0f, 1e-3f);
    // The tilt is taken off first: a tilted tool with spin 30 still reports 30.
    const Q tilted = MATH::QuaternionFromDirectionAndSpin(P(0.6f, 0, 0.8f), 30.0f);
    EXPECT_NEAR(Q::GetAngleAroundZ(tilted), 30.0f, 1e-3f);
}

TEST(MathQuaternionTest, NLerp)
{
    const Q a = Q::FromAxisAngle(10, 0, 1, 0);
    EXPECT_EQ(Q::NLerp(a, a, 0.3f), a);
    const Q mid = Q::NLerp(Q(1, 0, 0, 0), Q(0, 1, 0, 0), 0.5f);
    ExpectNear(mid, Q(kC45, kC45, 0, 0));
    // Opposite ends blend to zero at t = 0.5: the retry at t - 1e-5 gives a unit quaternion.
    const Q opposite = Q::NLerp(Q(1, 0, 0, 0), Q(-1, 0, 0, 0), 0.5f);
    EXPECT_NEAR(std::fabs(opposite.w), 1.0f, 1e-6f);
    EXPECT_FALSE(std::isnan(opposite.w));
    EXPECT_TRUE(Q(NAN, 0, 0, 0) != Q(NAN, 0, 0, 0));
}

TEST(MathQuaternionTest, SlerpSwitchesToNLerpAtTheThreshold)
{
    const float threshold = 0.98481f;
    const Q identity(1, 0, 0, 0);
    EXPECT_EQ(Q::Slerp(identity, Q(0, 1, 0, 0), 1e-6f, threshold), identity);
    EXPECT_EQ(Q::Slerp(identity, Q(0, 1, 0, 0), 0.999999f, threshold), Q(0, 1, 0, 0));

    // A 10-degree turn (cos 5 degrees > threshold) blends linearly.
    const Q ten = Q::FromAxisAngle(10, 0, 0, 1);
    EXPECT_EQ(Q::Slerp(identity, ten, 0.5f, threshold), Q::NLerp(identity, ten, 0.5f));

    // Right at the threshold and just below it.
    const float w = threshold;
    const Q atThreshold(w, 0, 0, std::sqrt(1 - w * w));
    EXPECT_EQ(Q::Slerp(identity, atThreshold, 0.25f, threshold), Q::NLerp(identity, atThreshold, 0.25f));
    const float wBelow = 0.9848f;
    const Q below(wBelow, 0, 0, std::sqrt(1 - wBelow * wBelow));
    const Q spherical = Q::Slerp(identity, below, 0.25f, threshold);
    const float theta = MATH::SafeAcos(wBelow);
    const float a = misc::FastSin(0.75f * theta), b = misc::FastSin(0.25f * theta), s = misc::FastSin(theta);
    EXPECT_EQ(spherical, Q((a + b * below.w) / s, 0, 0, (b * below.z) / s));

    // A 90-degree turn takes the spherical path: a quarter of the way is 22.5 degrees.
    const Q ninety = Q::FromAxisAngle(90, 0, 0, 1);
    const Q quarter = Q::Slerp(identity, ninety, 0.25f, threshold);
    ExpectNear(quarter, Q::FromAxisAngle(22.5f, 0, 0, 1), 2e-6f);
    EXPECT_GT(std::fabs(quarter.z - Q::NLerp(identity, ninety, 0.25f).z), 1e-3f);

    // The shorter way: the negated end gives the same blend.
    EXPECT_EQ(Q::Slerp(identity, Q(-ninety.w, -ninety.x, -ninety.y, -ninety.z), 0.25f, threshold), quarter);
}

TEST(MathQuaternionTest, ToMatrix4)
{
    const Ardeval::qnvMatrix4 cycle = MATH::QuaternionToMatrix4(Q(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(cycle, Ardeval::qnvMatrix4(0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1));
    // x -> y, y -> z, z -> x.
    EXPECT_EQ(cycle.TransformVector({1, 0, 0}), Ardeval::qnvVector3(0, 1, 0));
    EXPECT_EQ(cycle.TransformVector({0, 1, 0}), Ardeval::qnvVector3(0, 0, 1));

    const Q q = MATH::QuaternionFromDirectionAndSpin(P(0.36f, 0.48f, 0.8f), 25.0f);
    const Ardeval::qnvMatrix4 m = MATH::QuaternionToMatrix4(q);
    const P p(0.3f, -2, 1.5f);
    const Ardeval::qnvVector3 r = m.TransformPoint({p.x, p.y, p.z});
    ExpectNear(P(r.x, r.y, r.z), Q::Rotate(q, p));
    // Not normalised first: (1, 1, 0, 0) gives m11 = 1 - 2x² = -1 and m12 = -2wx = -2.
    const Ardeval::qnvMatrix4 raw = MATH::QuaternionToMatrix4(Q(1, 1, 0, 0));
    EXPECT_EQ(raw.m[5], -1.0f);
    EXPECT_EQ(raw.m[6], -2.0f);
}

TEST(MathFrameTest, InverseUndoesTheFrame)
{
    const MATH::Frame<float> identity;
    EXPECT_EQ(identity.position, P(0, 0, 0));
    EXPECT_EQ(identity.orientation, Q(1, 0, 0, 0));

    const MATH::Frame<float> frame(P(1, 2, 3), MATH::QuaternionFromDirectionAndSpin(P(0, 0.6f, 0.8f), 40.0f));
    const MATH::Frame<float> inverse = frame.Inverse();
    EXPECT_EQ(inverse.orientation, frame.orientation.Conjugate());
    const P local(0.5f, -1, 4);
    const P world = Q::Rotate(frame.orientation, local) + frame.position;
    ExpectNear(Q::Rotate(inverse.orientation, world) + inverse.position, local);
    EXPECT_EQ(frame.position, P(1, 2, 3)); // unchanged
}

// A permuted orientation places the tool's own points where the permutation
// puts the original placement: q' p = perm (q p).
TEST(MathQuaternionTest, PermutationsFollowThePointPermutations)
{
    const auto yzx = [](const P& p) { return P(p.y, p.z, p.x); };
    const auto zxy = [](const P& p) { return P(p.z, p.x, p.y); };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 50; ++i)
    {
        P axis(u(rng), u(rng), u(rng));
        const Q q = Q::FromAxisAngle(180.0f * u(rng), axis.x, axis.y, axis.z);
        const P p(u(rng), u(rng), u(rng));
        SCOPED_TRACE(i);
        ExpectNear(Q::Rotate(MATH::PermuteQuaternionYZX(q), p), yzx(Q::Rotate(q, p)));
        ExpectNear(Q::Rotate(MATH::PermuteQuaternionZXY(q), p), zxy(Q::Rotate(q, p)));
        // The two permutations undo each other.
        const Q back = MATH::PermuteQuaternionZXY(MATH::PermuteQuaternionYZX(q));
        ExpectNear(back.w < 0 ? Q(-back.w, -back.x, -back.y, -back.z) : back,
                   q.w < 0 ? Q(-q.w, -q.x, -q.y, -q.z) : q, 1e-5f);
    }
    // The identity's tool axis +Z becomes +Y, and +X for the other cycle.
    ExpectNear(Q::Rotate(MATH::PermuteQuaternionYZX(Q()), P(0, 0, 1)), P(0, 1, 0));
    ExpectNear(Q::Rotate(MATH::PermuteQuaternionZXY(Q()), P(0, 0, 1)), P(1, 0, 0));
}
} // namespace quaternion_frame_test
