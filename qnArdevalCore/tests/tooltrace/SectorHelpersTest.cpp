#include <qnArdevalCore/tooltrace/qnvSectorHelpers.h>

#include <testsupport/GeometryTestSupport.h>

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace sector_helpers_test
{
namespace SI = Ardeval::SI;
using V = SI::Vector2d;

namespace
{
using misc::kPi;

V AtDegrees(double degrees, double length = 1.0)
{
    const double a = degrees * kPi / 180.0;
    return V(static_cast<float>(length * std::cos(a)), static_cast<float>(length * std::sin(a)));
}

// The clockwise angle from b to v in [0, 2 pi), from the directions' angles.
double ClockwiseAngle(const V& b, const V& v)
{
    double a = std::atan2(double(b.y), double(b.x)) - std::atan2(double(v.y), double(v.x));
    while (a < 0.0)
        a += 2.0 * kPi;
    while (a >= 2.0 * kPi)
        a -= 2.0 * kPi;
    return a;
}

bool InSectorByAngle(const V& v, const V& b, const V& e)
{
    return ClockwiseAngle(b, v) <= ClockwiseAngle(b, e);
}

bool Empty(const V& begin, const V& end)
{
    return begin == end;
}

void ExpectDirection(const V& expected, const V& actual)
{
    EXPECT_NEAR(0.0, double(expected.x) * actual.y - double(expected.y) * actual.x, 1e-5);
    EXPECT_GT(double(expected.x) * actual.x + double(expected.y) * actual.y, 0.0);
}
} // namespace

TEST(SectorHelpers, IsBetweenVectorsCases)
{
    const V up(0, 1), right(1, 0), left(-1, 0), down(0, -1);
    struct Case
    {
        const char* name;
        V v, b, e;
        bool closed;
        bool openEnd;
    };
    const V b = AtDegrees(80), e = AtDegrees(-30);
    const Case cases[] = {
        {"begin", b, b, e, true, true},
        {"end", e, b, e, true, false},
        {"empty sector, its begin", b, b, b, true, false},
        {"quadrant inside", V(1, 1), up, right, true, true},
        {"quadrant opposite", V(-1, -1), up, right, false, false},
        {"quadrant beside", V(-1, 1), up, right, false, false},
        {"three quarters inside", V(-1, -1), right, up, true, true},
        {"three quarters outside", V(1, 1), right, up, false, false},
        {"half turn, right side", right, up, down, true, true},
        {"half turn, left side", left, up, down, false, false},
        {"long begin vector", V(3, 3), V(0, 10), V(0.1f, 0), true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.closed, SI::IsBetweenVectors(c.v, c.b, c.e));
        EXPECT_EQ(c.openEnd, SI::IsBetweenVectors_OpenEnd(c.v, c.b, c.e, 1e-6f));
    }
    (void)left;
}

TEST(SectorHelpers, IsBetweenVectorsAgainstAngles)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> angle(-180.0, 180.0);
    std::uniform_real_distribution<double> length(0.05, 20.0);
    int tested = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const V b = AtDegrees(angle(rng), length(rng));
        const V e = AtDegrees(angle(rng), length(rng));
        const V v = AtDegrees(angle(rng), length(rng));
        const double width = ClockwiseAngle(b, e);
        const double at = ClockwiseAngle(b, v);
        // Directions within a hair of an end are the tolerance's business.
        if (std::fabs(at - width) < 1e-3 || at < 1e-3 || at > 2.0 * kPi - 1e-3 || width < 1e-3)
            continue;
        ++tested;
        const bool expected = InSectorByAngle(v, b, e);
        if (SI::IsBetweenVectors(v, b, e) != expected ||
            SI::IsBetweenVectors_OpenEnd(v, b, e, 1e-6f) != expected)
            ADD_FAILURE() << "b " << b.x << "," << b.y << " e " << e.x << "," << e.y << " v " << v.x << ","
                          << v.y << " expected " << expected;
    }
    EXPECT_GT(tested, 19000);
}

TEST(SectorHelpers, IntersectSectorsCases)
{
    const V up(0, 1), right(1, 0), left(-1, 0), down(0, -1);
    const float t = 1e-5f;
    {
        SCOPED_TRACE("quadrant with a quarter across its end");
        V a = up, b = right, c = AtDegrees(45), d = AtDegrees(315);
        SI::IntersectSectors(a, b, c, d, t);
        ExpectDirection(AtDegrees(45), a);
        ExpectDirection(right, b);
        EXPECT_TRUE(Empty(c, d));
    }
    {
        SCOPED_TRACE("disjoint");
        V a = up, b = right, c = left, d = AtDegrees(100);
        SI::IntersectSectors(a, b, c, d, t);
        EXPECT_TRUE(Empty(a, b));
        EXPECT_TRUE(Empty(c, d));
    }
    {
        SCOPED_TRACE("two three-quarter sectors");
        V a = right, b = up, c = left, d = down;
        SI::IntersectSectors(a, b, c, d, t);
        ExpectDirection(left, a);
        ExpectDirection(up, b);
        ExpectDirection(right, c);
        ExpectDirection(down, d);
    }
    {
        SCOPED_TRACE("complementary");
        V a = up, b = right, c = right, d = up;
        SI::IntersectSectors(a, b, c, d, t);
        EXPECT_TRUE(Empty(a, b));
        EXPECT_TRUE(Empty(c, d));
    }
    {
        SCOPED_TRACE("second inside the first moves to the first");
        V a = AtDegrees(170), b = AtDegrees(-100), c = AtDegrees(90), d = AtDegrees(10);
        SI::IntersectSectors(a, b, c, d, t);
        ExpectDirection(AtDegrees(90), a);
        ExpectDirection(AtDegrees(10), b);
        EXPECT_TRUE(Empty(c, d));
    }
    {
        SCOPED_TRACE("first inside the second");
        V a = AtDegrees(60), b = AtDegrees(30), c = AtDegrees(90), d = AtDegrees(0);
        SI::IntersectSectors(a, b, c, d, t);
        ExpectDirection(AtDegrees(60), a);
        ExpectDirection(AtDegrees(30), b);
        EXPECT_TRUE(Empty(c, d));
    }
    {
        // The ends meet within the tolerance, and the second sector's end
        // lies within the end margin of the first.
        SCOPED_TRACE("second starts where the first ends and wraps round it");
        V a = V(1.0f, 9e-6f), b = V(4e-6f, 1.0f), c = V(9e-6f, 1.0f), d = V(-1e-6f, 1.0f);
        SI::IntersectSectors(a, b, c, d, t);
        ExpectDirection(V(1.0f, 9e-6f), a);
        ExpectDirection(V(4e-6f, 1.0f), b);
        EXPECT_TRUE(Empty(c, d));
    }
    {
        SCOPED_TRACE("second starts where the first ends and stays in its gap");
        V a = up, b = right, c = right, d = AtDegrees(-45);
        SI::IntersectSectors(a, b, c, d, t);
        EXPECT_TRUE(Empty(a, b));
        EXPECT_TRUE(Empty(c, d));
    }
    {
        SCOPED_TRACE("shared begin");
        V a = AtDegrees(90), b = AtDegrees(0), c = AtDegrees(90), d = AtDegrees(45);
        SI::IntersectSectors(a, b, c, d, t);
        ExpectDirection(AtDegrees(90), a);
        ExpectDirection(AtDegrees(45), b);
        EXPECT_TRUE(Empty(c, d));
    }
}

// A direction lies in the result pieces exactly when it lies in both sectors.
TEST(SectorHelpers, IntersectSectorsAgainstAngles)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> angle(-180.0, 180.0);
    const double margin = 0.5 * kPi / 180.0;
    int checked = 0;
    for (int i = 0; i < 3000; ++i)
    {
        const V a0 = AtDegrees(angle(rng)), b0 = AtDegrees(angle(rng));
        const V c0 = AtDegrees(angle(rng)), d0 = AtDegrees(angle(rng));
        const V ends[4] = {a0, b0, c0, d0};
        bool close = false;
        for (int m = 0; m < 4; ++m)
            for (int n = m + 1; n < 4; ++n)
            {
                const double gap = ClockwiseAngle(ends[m], ends[n]);
                close = close || gap < margin || gap > 2.0 * kPi - margin;
            }
        if (close)
            continue;
        V a = a0, b = b0, c = c0, d = d0;
        SI::IntersectSectors(a, b, c, d, 1e-5f);
        if (Empty(a, b))
        {
            EXPECT_TRUE(Empty(c, d)) << "a lone piece comes first";
        }
        for (int k = 0; k < 72; ++k)
        {
            const V v = AtDegrees(5.0 * k + 2.5);
            bool nearEnd = false;
            for (const V& end : ends)
            {
                const double gap = ClockwiseAngle(end, v);
                nearEnd = nearEnd || gap < margin || gap > 2.0 * kPi - margin;
            }
            if (nearEnd)
                continue;
            ++checked;
            const bool expected = InSectorByAngle(v, a0, b0) && InSectorByAngle(v, c0, d0);
            const bool actual =
                (!Empty(a, b) && InSectorByAngle(v, a, b)) || (!Empty(c, d) && InSectorByAngle(v, c, d));
            if (expected != actual)
            {
                ADD_FAILURE() << "sectors " << a0.x << "," << a0.y << " -> " << b0.x << "," << b0.y << " and "
                              << c0.x << "," << c0.y << " -> " << d0.x << "," << d0.y << " at " << v.x << ","
                              << v.y;
                break;
            }
        }
    }
    EXPECT_GT(checked, 10000);
}

TEST(SectorHelpers, GetEllipseTangentPointsCases)
{
    struct Case
    {
        const char* name;
        V p;
        float s1, s2;
        V q;
        V p1, p2;
    };
    const float r = 2.5f;
    const Case cases[] = {
        {"circle", V(1, 0), r, r, V(1, 0), V(0, r), V(0, -r)},
        {"circle, reversed direction", V(-1, 0), r, r, V(1, 0), V(0, -r), V(0, r)},
        {"point", V(1, 0), 0, 0, V(1, 0), V(0, 0), V(0, 0)},
        {"segment along q", V(0, 1), 0, 3, V(1, 0), V(-3, 0), V(3, 0)},
        {"segment along q, p along it", V(2, 0), 0, 3, V(1, 0), V(0, 0), V(0, 0)},
        {"segment across q", V(1, 0), 3, 1e-7f, V(1, 0), V(0, 3), V(0, -3)},
        {"segment across q, p along it", V(0, 1), 3, 0, V(1, 0), V(0, 0), V(0, 0)},
        {"tall ellipse, lowest and highest", V(1, 0), 1, 4, V(0, 1), V(0, 4), V(0, -4)},
        {"tall ellipse, leftmost and rightmost", V(0, 1), 1, 4, V(0, 1), V(-1, 0), V(1, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        V p1, p2;
        SI::GetEllipseTangentPoints(c.p, p1, p2, c.s1, c.s2, c.q);
        EXPECT_NEAR(c.p1.x, p1.x, 1e-6f);
        EXPECT_NEAR(c.p1.y, p1.y, 1e-6f);
        EXPECT_NEAR(c.p2.x, p2.x, 1e-6f);
        EXPECT_NEAR(c.p2.y, p2.y, 1e-6f);
    }
    V p1, p2;
    geometry_test::ExpectCadcamCode([&] { SI::GetEllipseTangentPoints(V(0, 0), p1, p2, r, r, V(1, 0)); },
                                    cadcam::kCantNormalizeNullVector);
}

// The points lie on the ellipse, its normal there is across p, and they are ordered.
//
// The tolerances follow from the float arithmetic: the point is the sum of
// the two axes scaled, so it is off by a few roundings of their lengths,
// |dt| <= 4 eps (s1 + s2). With n = (u / s2, w / s1) in the axes, the test's
// own normal, u^2 + w^2 moves by at most 2 |n| |dt|, and the normal's
// direction by at most |dt| / (min(s1, s2)^2 |n|), since the normal is the
// point mapped by diag(1 / s2^2, 1 / s1^2). The rest of the function's
// roundings (the cross and dot products with p, the divisions, the unit
// vector q, itself only rounded to float) are backward stable: they turn p
// or scale the point by a few eps, which adds a few eps to either measure.
// A long thin ellipse is ill-conditioned: s1 / s2 = 100 allows up to 5e-3
// of the normal where a round one of the same size allows 1e-6.
TEST(SectorHelpers, GetEllipseTangentPointsOnRandomEllipses)
{
    constexpr double eps = std::numeric_limits<float>::epsilon();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> angle(-180.0, 180.0);
    std::uniform_real_distribution<double> axis(0.1, 10.0);
    for (int i = 0; i < 2000; ++i)
    {
        const V q = AtDegrees(angle(rng));
        const V p = AtDegrees(angle(rng), axis(rng));
        const double s1 = axis(rng), s2 = axis(rng);
        V p1, p2;
        SI::GetEllipseTangentPoints(p, p1, p2, float(s1), float(s2), q);
        const V across(q.y, -q.x);
        const double pointError = 4.0 * eps * (s1 + s2);
        const double shortAxis = std::min(s1, s2);
        for (const V& t : {p1, p2})
        {
            const double u = (double(t.x) * q.x + double(t.y) * q.y) / s2;
            const double w = (double(t.x) * across.x + double(t.y) * across.y) / s1;
            const double normal = std::hypot(u / s2, w / s1);
            ASSERT_NEAR(1.0, u * u + w * w, 2.0 * normal * pointError + 8.0 * eps) << i;
            const double nx = u / s2 * q.x + w / s1 * across.x;
            const double ny = u / s2 * q.y + w / s1 * across.y;
            ASSERT_NEAR(0.0, (nx * p.x + ny * p.y) / std::hypot(nx, ny) / std::hypot(p.x, p.y),
                        pointError / (shortAxis * shortAxis * normal) + 8.0 * eps)
                << i;
        }
        ASSERT_LE(double(p.x) * (p2.y - p1.y) - double(p.y) * (p2.x - p1.x), 1e-5) << i;
    }
}
} // namespace sector_helpers_test
