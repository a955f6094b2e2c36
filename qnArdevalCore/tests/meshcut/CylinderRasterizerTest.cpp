// The cylinder rasteriser nail by nail (end faces, tilted axes, normals,
// set-up errors) and the cylinder stocks it fills, against an analytic chord
// of the solid cylinder computed in double.
#include <qnArdevalCore/meshcut/qnvCylinderRasterizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <misc/qnException.h>
#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace cylinder_rasterizer_test
{
using Ardeval::qnvCylinderRasterizer;
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvInitStockCylinder;
using Ardeval::qnvVertexData;
using geometry_test::ExpectRootMessage;
using P = cadcam::qnTPoint3d<float>;

struct Answer
{
    bool hit = false;
    float entry = 0.0f, exit = 0.0f;
    qnvVertexData in, out;
};

Answer Ask(const qnvCylinderRasterizer& c, float x, float y)
{
    Answer a;
    const float position[2] = {x, y};
    a.hit = c.GetNailInterval(position, a.entry, a.exit, a.in, a.out);
    return a;
}

void ExpectNormal(const qnvVertexData& data, const P& n, float tolerance = 1e-5f)
{
    EXPECT_NEAR(n.x, data.normal[0], tolerance);
    EXPECT_NEAR(n.y, data.normal[1], tolerance);
    EXPECT_NEAR(n.z, data.normal[2], tolerance);
}

// The solid cylinder's chord on the line (u, v, t) in double: the t where
// the axis coordinate lies in [0, h] and the distance from the axis is at
// most r. Which bound is active tells a cap (1 bottom, 2 top) from the mantle (0).
struct Chord
{
    bool hit = false;
    double lo = 0.0, hi = 0.0;
    int loSide = 0, hiSide = 0;
    // The nail component of the unit outward normal at each end: a float
    // answer's error grows as the nail grazes the surface.
    double loSlope = 1.0, hiSlope = 1.0;
};

// The float answer's error along the nail: a few units in the last place of
// the coordinates (about 2e-6 here) over the slope, so it grows without bound
// as the nail runs along a face, as a cap nearly parallel to the nail does.
double Slack(double slope)
{
    return std::max(1e-5 / std::max(slope, 0.1), 2e-6 / std::max(slope, 1e-9));
}

Chord AnalyticChord(const P& axis, const P& base, double r, double h, double u, double v)
{
    double a[3] = {axis.x, axis.y, axis.z};
    const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (double& c : a)
        c /= l;
    const double q[3] = {u - base.x, v - base.y, -double(base.z)};
    // s(t) = q.a + t a2; perpendicular part m(t) = (q - s a) + t (e - a2 a).
    const double s0 = q[0] * a[0] + q[1] * a[1] + q[2] * a[2];
    double m0[3], m1[3];
    for (int k = 0; k < 3; ++k)
    {
        m0[k] = q[k] - s0 * a[k];
        m1[k] = (k == 2 ? 1.0 : 0.0) - a[2] * a[k];
    }
    const double A = m1[0] * m1[0] + m1[1] * m1[1] + m1[2] * m1[2];
    const double B = m0[0] * m1[0] + m0[1] * m1[1] + m0[2] * m1[2];
    const double C = m0[0] * m0[0] + m0[1] * m0[1] + m0[2] * m0[2] - r * r;
    Chord c;
    double lo = -1e300, hi = 1e300;
    if (A < 1e-14)
    {
        if (C > 0.0)
            return c;
    }
    else
    {
        const double disc = B * B - A * C;
        if (disc < 0.0)
            return c;
        lo = (-B - std::sqrt(disc)) / A;
        hi = (-B + std::sqrt(disc)) / A;
    }
    if (std::fabs(a[2]) < 1e-14)
    {
        if (s0 < 0.0 || s0 > h)
            return c;
    }
    else
    {
        // a2 > 0 here after the caller's orientation does not matter: both orders.
        double t0 = -s0 / a[2], t1 = (h - s0) / a[2];
        int side0 = 1, side1 = 2;
        if (t0 > t1)
        {
            std::swap(t0, t1);
            std::swap(side0, side1);
        }
        if (t0 > lo)
        {
            lo = t0;
            c.loSide = side0;
        }
        if (t1 < hi)
        {
            hi = t1;
            c.hiSide = side1;
        }
    }
    c.hit = lo <= hi;
    c.lo = lo;
    c.hi = hi;
    const auto slope = [&](double t, int side)
    {
        if (side != 0)
            return std::fabs(a[2]);
        double m[3];
        for (int k = 0; k < 3; ++k)
            m[k] = m0[k] + t * m1[k];
        const double length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        return length > 0.0 ? std::fabs(m[2]) / length : 1.0;
    };
    c.loSlope = slope(lo, c.loSide);
    c.hiSlope = slope(hi, c.hiSide);
    return c;
}

TEST(CylinderRasterizer, AnswersMantleEndFacesAndFarValues)
{
    const float h = std::sqrt(0.5f);
    struct Case
    {
        const char* what;
        P axis, base;
        float radius, height, x, y;
        bool hit;
        float entry, exit;
        P entryNormal, exitNormal;
    };
    const Case cases[] = {
        {"vertical, nail at the radius", P(0, 0, 1), P(1, 1, -2), 2, 5, 3, 1, true, -2, 3, P(0, 0, -1), P(0, 0, 1)},
        {"vertical, nail just outside", P(0, 0, 1), P(1, 1, -2), 2, 5, 3.001f, 1, false, -3e38f, 3e38f, P(0, 0, 1),
         P(0, 0, 1)},
        {"horizontal, through the axis", P(1, 0, 0), P(0, 0, 0), 1, 4, 2, 0, true, -1, 1, P(0, 0, -1), P(0, 0, 1)},
        // Past an end face only that end's answer goes far: the stock skips both.
        {"horizontal, beyond the top face", P(1, 0, 0), P(0, 0, 0), 1, 4, 5, 0, true, -1, -3e38f, P(0, 0, -1),
         P(0, 0, 1)},
        {"horizontal, beyond the bottom face", P(1, 0, 0), P(0, 0, 0), 1, 4, -1, 0.5f, true, 3e38f,
         std::sqrt(0.75f), P(0, 0.5f, -std::sqrt(0.75f)), P(0, 0.5f, std::sqrt(0.75f))},
        {"tilted, entry on the bottom face", P(1, 0, 1), P(0, 0, 0), 1, 3, 0, 0, true, 0, std::sqrt(2.0f),
         P(-h, 0, -h), P(-h, 0, h)},
        {"tilted, exit on the top face", P(1, 0, 1), P(0, 0, 0), 1, 3, 3 * h, 0, true, 3 * h - std::sqrt(2.0f),
         3 * h, P(h, 0, -h), P(h, 0, h)},
        {"tilted, off the axis plane", P(0, 1, 1), P(0, 0, 0), 2, 10, 1, 3, true,
         3.0f - std::sqrt(3.0f) / h, 3.0f + std::sqrt(3.0f) / h, P(1, h * std::sqrt(3.0f), -h * std::sqrt(3.0f)),
         P(1, -h * std::sqrt(3.0f), h * std::sqrt(3.0f))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const qnvCylinderRasterizer cyl(c.axis, c.base, c.radius, c.height);
        const Answer a = Ask(cyl, c.x, c.y);
        EXPECT_EQ(c.hit, a.hit);
        EXPECT_NEAR(c.entry, a.entry, 1e-5f * std::max(1.0f, std::fabs(c.entry)));
        EXPECT_NEAR(c.exit, a.exit, 1e-5f * std::max(1.0f, std::fabs(c.exit)));
        if (a.hit)
        {
            ExpectNormal(a.in, c.entryNormal);
            ExpectNormal(a.out, c.exitNormal);
        }
    }
    EXPECT_TRUE(qnvCylinderRasterizer(P(0, 0, -3), P(0, 0, 0), 1, 1).IsAxisVertical());
    EXPECT_FALSE(qnvCylinderRasterizer(P(0, 1e-3f, 1), P(0, 0, 0), 1, 1).IsAxisVertical());
}

TEST(CylinderRasterizer, ReversedFormsGiveTheSameSolid)
{
    const P axis = P(0.3f, -0.5f, 0.8f) * (1.0f / std::sqrt(0.98f));
    const P base(1, 2, 3);
    const float r = 1.5f, height = 4.0f;
    const qnvCylinderRasterizer plain(axis, base, r, height);
    const qnvCylinderRasterizer negative(-axis, base, r, -height);
    const qnvCylinderRasterizer downward(-axis, base + axis * height, r, height);
    int hits = 0;
    for (float x = -3.0f; x <= 6.0f; x += 0.37f)
    {
        for (float y = -3.0f; y <= 6.0f; y += 0.41f)
        {
            const Answer a = Ask(plain, x, y);
            for (const qnvCylinderRasterizer* other : {&negative, &downward})
            {
                const Answer b = Ask(*other, x, y);
                ASSERT_EQ(a.hit, b.hit);
                if (!a.hit)
                    continue;
                EXPECT_NEAR(a.entry, b.entry, 1e-4f);
                EXPECT_NEAR(a.exit, b.exit, 1e-4f);
                for (int k = 0; k < 3; ++k)
                {
                    EXPECT_NEAR(a.in.normal[k], b.in.normal[k], 1e-4f);
                    EXPECT_NEAR(a.out.normal[k], b.out.normal[k], 1e-4f);
                }
            }
            hits += a.hit && a.entry < a.exit;
        }
    }
    EXPECT_GT(hits, 50);
}

TEST(CylinderRasterizer, ZeroAxisRadiusOrHeightThrowBeforeAnyNailChanges)
{
    struct Case
    {
        P axis;
        float radius, height;
        const wchar_t* message;
    };
    const Case cases[] = {
        {P(0, 0, 0), 1, 1, L"Cannot rasterize cylinder with zero cylinder-axis!"},
        {P(0, 0, 1e-4f), 1, 1, L"Cannot rasterize cylinder with zero cylinder-axis!"},
        {P(0, 0, 1), 0, 1, L"Cannot rasterize cylinder with zero radius!"},
        {P(0, 0, 1), -1e-7f, 1, L"Cannot rasterize cylinder with zero radius!"},
        {P(1, 0, 0), 1, 0, L"Cannot rasterize cylinder with zero height!"},
    };
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(qnvInitStockCylinder(2.0f, 4.0f, P(0, 0, 1), P(0, 0, 0)), 0.0f,
                                  qnvExtFieldWorkpiece::Box(), 0.5f, qnvExtFieldWorkpiece::Box());
    const auto countElements = [&]
    {
        std::size_t n = 0;
        for (int d = 0; d < 3; ++d)
        {
            const Ardeval::qnvListSurface& s = stock->GetSurface(d);
            for (int i = 0; i < s.GetCountU(); ++i)
                for (int j = 0; j < s.GetCountV(); ++j)
                    n += s.GetNail(i, j)->size();
        }
        return n;
    };
    const std::size_t before = countElements();
    ASSERT_GT(before, 0u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(misc::qnstring(c.message).ToStdString());
        ExpectRootMessage([&] { qnvCylinderRasterizer(c.axis, P(0, 0, 0), c.radius, c.height); }, c.message);
        // A zero axis is refused by the stock geometry itself.
        if (c.axis.Dot(c.axis) > 0.1f)
            ExpectRootMessage(
                [&] { stock->AddVolume(qnvInitStockCylinder(c.radius, c.height, c.axis, P(0, 0, 0)), 0.0f); },
                c.message);
        EXPECT_EQ(before, countElements());
    }
}

// Oracle: for random cylinders, every nail of the three directions of the
// cylinder stock holds the analytic chord, with mantle normals of length r
// across the axis and end-face normals of +-axis.
TEST(CylinderRasterizer, CylinderStocksMatchTheAnalyticChordNailByNail)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    struct Shape
    {
        const char* what;
        P axis;
    };
    std::vector<Shape> shapes = {{"vertical", P(0, 0, 1)}, {"horizontal", P(0, 1, 0)}, {"down", P(0, 0, -1)}};
    for (int k = 0; k < 4; ++k)
    {
        // Drawn one by one: the order of a call's arguments differs between compilers.
        const float x = unit(random), y = unit(random), z = unit(random);
        shapes.push_back({"tilted", P(x, y, z + 1.5f)});
    }
    int checked = 0, caps = 0, mantles = 0;
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.what);
        const float r = 1.0f + 0.5f * (unit(random) + 1.0f);
        const float height = 2.0f + 2.0f * (unit(random) + 1.0f);
        const float bx = unit(random), by = unit(random), bz = unit(random);
        const P base(bx, by, bz);
        const P axis = shape.axis * (1.0f / std::sqrt(shape.axis.Dot(shape.axis)));
        auto stock = std::make_unique<qnvExtFieldWorkpiece>();
        stock->SetDirectionMode(true);
        stock->InitializeFromGeometry(qnvInitStockCylinder(r, height, shape.axis, base), 0.0f,
                                      qnvExtFieldWorkpiece::Box(), 0.17f, qnvExtFieldWorkpiece::Box());
        for (int d = 0; d < 3; ++d)
        {
            const Ardeval::qnvListSurface& s = stock->GetSurface(d);
            const auto local = [d](const P& p)
            {
                const float c[3] = {p.x, p.y, p.z};
                return P(c[(d + 1) % 3], c[(d + 2) % 3], c[d]);
            };
            const P la = local(axis), lb = local(base);
            const float base0 = s.GetBaseOffset();
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                for (int j = 0; j < s.GetCountV(); ++j)
                {
                    const double u = s.GetScalingU().GetCoordinate(i), v = s.GetScalingV().GetCoordinate(j);
                    const Chord c = AnalyticChord(la, lb, r, height, u, v);
                    const Ardeval::qnvSurfaceElementList& nail = *s.GetNail(i, j);
                    // Grazing lines and lines through a cap's rim are left out.
                    if (c.hit && c.hi - c.lo < 1e-3)
                        continue;
                    if (!c.hit)
                    {
                        const Chord wider = AnalyticChord(la, lb, r + 1e-3, height, u, v);
                        if (!wider.hit)
                        {
                            EXPECT_TRUE(nail.empty()) << d << " " << i << " " << j;
                        }
                        continue;
                    }
                    ASSERT_EQ(2u, nail.size()) << d << " " << i << " " << j;
                    ++checked;
                    EXPECT_NEAR(c.lo, base0 + nail[0].height, Slack(c.loSlope))
                        << d << " " << i << " " << j;
                    EXPECT_NEAR(c.hi, base0 + nail[1].height, Slack(c.hiSlope))
                        << d << " " << i << " " << j;
                    for (int e = 0; e < 2; ++e)
                    {
                        const float* n = nail[static_cast<std::size_t>(e)].vertexData.normal;
                        const P normal(n[0], n[1], n[2]);
                        const int side = e == 0 ? c.loSide : c.hiSide;
                        if (side != 0)
                        {
                            ++caps;
                            const P expected = side == 1 ? -la : la;
                            EXPECT_NEAR(1.0f, normal.Dot(expected), 1e-5f);
                            continue;
                        }
                        ++mantles;
                        const float length = std::sqrt(normal.Dot(normal));
                        // A mantle normal across the nail-parallel axis may have been tilted off zero.
                        EXPECT_NEAR(r, length, 1e-4f);
                        EXPECT_NEAR(0.0f, normal.Dot(la), 1e-4f);
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 3000);
    EXPECT_GT(caps, 500);
    EXPECT_GT(mantles, 500);
}

} // namespace cylinder_rasterizer_test
