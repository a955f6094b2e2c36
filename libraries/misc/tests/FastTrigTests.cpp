#include <misc/qnConstants.h>
#include <misc/qnFastTrig.h>

#include <gtest/gtest.h>

#include <cmath>

namespace fast_trig_tests
{
namespace
{
using misc::kPi;

TEST(DegreeTrigTest, ExactZerosAtTheListedQuarterTurns)
{
    for (double a : {90.0, -90.0, 270.0, -270.0})
    {
        EXPECT_EQ(misc::CosDeg(a), 0.0) << a;
        EXPECT_EQ(misc::CosDeg(static_cast<float>(a)), 0.0f) << a;
    }
    for (double a : {180.0, -180.0, 360.0, -360.0})
    {
        EXPECT_EQ(misc::SinDeg(a), 0.0) << a;
        EXPECT_EQ(misc::SinDeg(static_cast<float>(a)), 0.0f) << a;
    }
    EXPECT_EQ(misc::SinDeg(0.0), 0.0);
    EXPECT_EQ(misc::CosDeg(0.0), 1.0);
    // Other multiples go through the kernel: close to zero, no exactness promised.
    EXPECT_NEAR(misc::CosDeg(450.0), 0.0, 1e-15);
    EXPECT_NEAR(misc::SinDeg(540.0), 0.0, 1e-15);
    EXPECT_NE(misc::CosDeg(90.0 + 1e-9), 0.0);
    EXPECT_NEAR(misc::CosDeg(90.0 + 1e-9), -1e-9 * kPi / 180.0, 1e-15);
}

TEST(DegreeTrigTest, FollowTheKernelElsewhere)
{
    for (double a = -720.0; a <= 720.0; a += 7.25)
    {
        // Same degree factor as the functions, so only the kernel error shows.
        EXPECT_NEAR(misc::CosDeg(a), std::cos(a * misc::kDegToRad), 4e-16) << a;
        EXPECT_NEAR(misc::SinDeg(a), std::sin(a * misc::kDegToRad), 4e-16) << a;
    }
    EXPECT_NEAR(misc::SinDeg(30.0f), 0.5f, 1e-7f);
}

TEST(DoubleKernelTest, MatchesTheRuntimeLibrary)
{
    for (double x = -200.0; x <= 200.0; x += 0.0137)
    {
        EXPECT_NEAR(misc::FastSin(x), std::sin(x), 4e-16) << x;
        EXPECT_NEAR(misc::FastCos(x), std::cos(x), 4e-16) << x;
    }
    for (double x = -1.5; x <= 1.5; x += 0.01)
        EXPECT_NEAR(misc::FastTan(x), std::tan(x), 4e-15 * (1.0 + std::fabs(std::tan(x)))) << x;
    for (double x = 2.0; x < 20.0; x += 0.31)
        EXPECT_NEAR(misc::FastTan(x), std::tan(x), 1e-14 * (1.0 + std::tan(x) * std::tan(x))) << x;

    EXPECT_NEAR(misc::FastSin(kPi / 6.0), 0.5, 4 * 1.1102230246251565e-16);
    EXPECT_NEAR(misc::FastTan(kPi / 4.0), 1.0, 4 * misc::kDoubleEpsilon);
    EXPECT_EQ(misc::FastSin(0.0), 0.0);
}

TEST(FloatKernelTest, FourLanesMatchTheRuntimeLibrary)
{
    alignas(16) float in[4];
    alignas(16) float s[4];
    alignas(16) float c[4];
    for (float x = -100.0f; x <= 100.0f; x += 0.0371f * 4.0f)
    {
        for (int lane = 0; lane < 4; ++lane)
            in[lane] = x + 0.0371f * static_cast<float>(lane);
        const __m128 v = _mm_load_ps(in);
        _mm_store_ps(s, misc::FastSin4(v));
        _mm_store_ps(c, misc::FastCos4(v));
        for (int lane = 0; lane < 4; ++lane)
        {
            const double xd = in[lane];
            EXPECT_NEAR(s[lane], std::sin(xd), 3e-7) << xd;
            EXPECT_NEAR(c[lane], std::cos(xd), 3e-7) << xd;
            float ss = 0.0f, cc = 0.0f;
            misc::FastSinCos(in[lane], ss, cc);
            EXPECT_EQ(ss, s[lane]);
            EXPECT_EQ(cc, c[lane]);
            EXPECT_EQ(misc::FastSin(in[lane]), s[lane]);
            EXPECT_EQ(misc::FastCos(in[lane]), c[lane]);
        }
    }
}

TEST(FloatKernelTest, SinCosAtMinusHalfPi)
{
    float s = 0.0f, c = 1.0f;
    misc::FastSinCos(static_cast<float>(-kPi / 2.0), s, c);
    EXPECT_FLOAT_EQ(s, -1.0f);
    EXPECT_NEAR(c, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(misc::FastCos(0.0f), 1.0f);
    EXPECT_EQ(misc::FastSin(-0.0f), 0.0f);
}

struct ModCase
{
    double x;
    double y;
    double expected;
};

TEST(AngleHelpersTest, ModCases)
{
    const ModCase cases[] = {
        {-1e-16, 360.0, 0.0},    {370.0, 360.0, 10.0},  {5.0, 0.0, 5.0},     {10.0, -360.0, -350.0},
        {360.0, 360.0, 0.0},     {-10.0, 360.0, 350.0}, {720.0, 360.0, 0.0}, {-360.0, -360.0, 0.0},
        {-370.0, -360.0, -10.0}, {1e-16, -360.0, 0.0},  {0.0, 360.0, 0.0},   {7.5, 2.5, 0.0},
    };
    for (const ModCase& c : cases)
    {
        EXPECT_EQ(misc::Mod(c.x, c.y), c.expected) << c.x << " mod " << c.y;
        const float f = misc::Mod(static_cast<float>(c.x), static_cast<float>(c.y));
        EXPECT_EQ(f, static_cast<float>(c.expected)) << c.x << " mod " << c.y << " (float)";
    }
    const double r = misc::Mod(-1e-16, 360.0);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 360.0);
}

TEST(AngleHelpersTest, NormalizeAngle360InPlace)
{
    double a = -1e-16;
    EXPECT_EQ(misc::NormalizeAngle360(a), 0.0);
    EXPECT_EQ(a, 0.0);
    double b = 360.0;
    EXPECT_EQ(misc::NormalizeAngle360(b), 0.0);
    double c = -90.0;
    misc::NormalizeAngle360(c);
    EXPECT_EQ(c, 270.0);
    float f = 725.0f;
    EXPECT_EQ(misc::NormalizeAngle360(f), 5.0f);
    float g = -1e-10f;
    EXPECT_EQ(misc::NormalizeAngle360(g), 0.0f);
}

TEST(AngleHelpersTest, AngleDistance)
{
    EXPECT_EQ(misc::AngleDistanceDeg(350.0, 10.0), 20.0);
    EXPECT_EQ(misc::AngleDistanceDeg(10.0, 350.0), 20.0);
    EXPECT_EQ(misc::AngleDistanceDeg(0.0, 180.0), 180.0);
    EXPECT_EQ(misc::AngleDistanceDeg(-90.0, 450.0), 180.0);
    EXPECT_EQ(misc::AngleDistanceDeg(30.0, 30.0), 0.0);
}

struct ArcCase
{
    double start;
    double end;
    double angle;
    bool inside;
};

TEST(AngleHelpersTest, IsAngleInArc)
{
    const ArcCase cases[] = {
        {350, 10, 0, true},   {10, 350, 0, false},  {0, 360, 123, true},  {30, 30, 200, true},
        {10, 350, 10, true},  {10, 350, 350, true}, {10, 350, 180, true}, {350, 10, 180, false},
        {350, 10, 355, true}, {350, 10, 10, true},  {-10, 10, 5, true},   {-10, 10, 350, true},
        {100, 460, 5, true},  {0, 90, 90.5, false}, {0, 90, -0.5, false}, {90, 0, 45, false},
    };
    for (const ArcCase& c : cases)
        EXPECT_EQ(misc::IsAngleInArcDeg(c.start, c.end, c.angle), c.inside)
            << c.start << " to " << c.end << " at " << c.angle;
}
} // namespace
} // namespace fast_trig_tests
