// The leaf box fit of the search tree against the geometry library's fit,
// bit for bit, and the extents' shortcut of the float fit's limits against
// the full check, on random clouds of many shapes.
#include <cadcam/qnOrientedBoxFit.h>
#include <mesh/qnTriangleBspTree.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace triangle_bsp_box_fit_tests
{
namespace
{
using distTool::qnPoint3f;

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

enum class Cloud
{
    Box,       // uniform in a box of random size and place
    Flat,      // on a plane of constant z, +0 and -0 mixed at z = 0
    FlatBelow, // on the plane z = -0: projections of +0 and -0 tie at the extremes
    Lattice,   // small integer lattice around the origin: equal and zero projections
    Far,       // small box far from the origin
    Tilted,    // a slanted slab with jitter
    Needle,    // along x, thin on y and z by about the float fit's limit
    Outliers,  // a needle with a few points far out on y
    Speck      // a cloud of about the float fit's smallest size
};

std::vector<qnPoint3f> MakeCloud(Cloud kind, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> count(2, 900);
    std::uniform_int_distribution<int> exponent(-8, 8);
    std::uniform_int_distribution<int> step(-3, 3);
    const int n = count(random);
    const float size = std::ldexp(1.0f, exponent(random));
    const qnPoint3f place(size * unit(random), size * unit(random), size * unit(random));
    // Thinness about 2^-20 of the length, from 2^-24 to 2^-16.
    const float thin = std::ldexp(1.0f, -20 + static_cast<int>(4.0f * unit(random)));
    std::vector<qnPoint3f> points;
    for (int i = 0; i < n; ++i)
    {
        qnPoint3f p;
        switch (kind)
        {
        case Cloud::Box:
            p = place + qnPoint3f(size * unit(random), 0.3f * size * unit(random), 0.1f * size * unit(random));
            break;
        case Cloud::Flat:
            p = qnPoint3f(size * unit(random), size * unit(random), i % 3 == 0 ? -0.0f : 0.0f);
            break;
        case Cloud::FlatBelow:
            p = qnPoint3f(size * unit(random), size * unit(random), -0.0f);
            break;
        case Cloud::Lattice:
            p = qnPoint3f(static_cast<float>(step(random)), static_cast<float>(step(random)),
                          static_cast<float>(step(random)));
            break;
        case Cloud::Far:
            p = qnPoint3f(1e7f, -3e6f, 2e5f) + qnPoint3f(size * unit(random), size * unit(random), unit(random));
            break;
        case Cloud::Tilted:
        {
            const float u = size * unit(random);
            const float v = size * unit(random);
            p = place + qnPoint3f(u, v, 0.5f * u - 0.25f * v + 1e-3f * size * unit(random));
            break;
        }
        case Cloud::Needle:
            p = place + qnPoint3f(size * unit(random), thin * size * unit(random), thin * size * unit(random));
            break;
        case Cloud::Outliers:
        {
            const float out = i < 2 ? std::sqrt(thin) * size * (i == 0 ? 1.0f : -1.0f) : 0.0f;
            p = place + qnPoint3f(size * unit(random), out + thin * size * unit(random),
                                  thin * size * unit(random));
            break;
        }
        case Cloud::Speck:
            p = qnPoint3f(1.0f, 2.0f, -1.0f) +
                qnPoint3f(unit(random), unit(random), unit(random)) * std::ldexp(1.0f, -17 + exponent(random) / 4);
            break;
        }
        points.push_back(p);
    }
    return points;
}

const Cloud kClouds[] = {Cloud::Box,    Cloud::Flat,   Cloud::FlatBelow, Cloud::Lattice, Cloud::Far,
                         Cloud::Tilted, Cloud::Needle, Cloud::Outliers,  Cloud::Speck};

// Where the float fit ends, the leaf fit gives the library's centre, axes
// and extents to the bit.
TEST(TriangleBspBoxFit, GaussianFitIsTheLibrarysToTheBit)
{
    std::mt19937 random(31);
    for (const Cloud kind : kClouds)
    {
        int fitted = 0;
        for (int trial = 0; trial < 300; ++trial)
        {
            SCOPED_TRACE(::testing::Message() << "cloud " << static_cast<int>(kind) << " trial " << trial);
            const std::vector<qnPoint3f> points = MakeCloud(kind, random);
            if (distTool::FloatBoxFitMayNotEnd(points.data(), points.size()))
                continue;
            ++fitted;
            using V = mathdef::qnTVector3<float>;
            geoDef::qnTBoxBase<float> extents(0.0f, 0.0f, 0.0f);
            geoDef::qnTijkCoordSystem3d<float> frame{V(), V(), V(), V()};
            cadcam::FitOrientedBox(points, extents, frame);
            const distTool::qnOrientedBox3f box = distTool::FitGaussianBoxInFloat(points.data(), points.size());
            const V& origin = frame.GetOrigin();
            const V axes[3] = {frame.GetI(), frame.GetJ(), frame.GetK()};
            const float halves[3] = {extents.GetFirstExtent(), extents.GetSecondExtent(), extents.GetThirdExtent()};
            ASSERT_TRUE(SameBits(box.centre.x, origin.x) && SameBits(box.centre.y, origin.y) &&
                        SameBits(box.centre.z, origin.z));
            for (std::size_t a = 0; a < 3; ++a)
            {
                ASSERT_TRUE(SameBits(box.axis[a].x, axes[a].x) && SameBits(box.axis[a].y, axes[a].y) &&
                            SameBits(box.axis[a].z, axes[a].z))
                    << "axis " << a;
                ASSERT_TRUE(SameBits(box.halfExtent[a], halves[a])) << "extent " << a;
            }
        }
        EXPECT_GT(fitted, 100) << "cloud " << static_cast<int>(kind);
    }
}

// The extents' shortcut never claims an end the full check doubts, and
// spares the full check for ordinary clouds.
TEST(TriangleBspBoxFit, ExtentShortcutOnlyWhereTheFullCheckAgrees)
{
    std::mt19937 random(47);
    int doubted = 0;
    int spared = 0;
    for (const Cloud kind : kClouds)
        for (int trial = 0; trial < 2000; ++trial)
        {
            const std::vector<qnPoint3f> points = MakeCloud(kind, random);
            const bool mayNotEnd = distTool::FloatBoxFitMayNotEnd(points.data(), points.size());
            const bool surelyEnds = distTool::FloatBoxFitSurelyEnds(points.data(), points.size());
            ASSERT_FALSE(surelyEnds && mayNotEnd) << "cloud " << static_cast<int>(kind) << " trial " << trial;
            doubted += mayNotEnd ? 1 : 0;
            spared += surelyEnds ? 1 : 0;
        }
    EXPECT_GT(doubted, 1000);
    EXPECT_GT(spared, 6000);
}
} // namespace
} // namespace triangle_bsp_box_fit_tests
