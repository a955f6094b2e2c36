// Triangle checks of the closed-form collision primitives along a motion
// (a cylinder translating, the same cylinder turning its axis by 30 degrees
// on the way, a sphere translating) against 10^5 triangles around the path,
// with the share of results that carry a recorded error; and the
// unit-interval root finders of degree 4 and 6 on random polynomials.
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/kinds/qnCollSphere.h>
#include <collprim/solvers/qnCollRootSolvers.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using cadcam::qnTPoint3d;

qnTPoint3d<double> Unit(std::mt19937& rng)
{
    std::normal_distribution<double> n;
    for (;;)
    {
        const qnTPoint3d<double> v(n(rng), n(rng), n(rng));
        if (v.GetLength() > 1e-3)
            return v * (1.0 / v.GetLength());
    }
}

// 10^5 triangles with edges up to 3 whose centre lies within 3 of a point on
// the axis (at heights -1 to 3) of the tool posed somewhere along the motion.
struct Triangles
{
    std::vector<std::array<double, 9>> vertices;
    std::vector<cc::CollTriangle> triangles;

    Triangles(const cc::qnCollMotion& motion, unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0, 1);
        const int count = 100000;
        vertices.reserve(count);
        triangles.reserve(count);
        while (static_cast<int>(vertices.size()) < count)
        {
            const cc::qnCollPosition p = motion.GetPositionAt(u(rng) * 1.2 - 0.1);
            const qnTPoint3d<double> centre = p.point + p.axis * (4 * u(rng) - 1) + Unit(rng) * (3 * u(rng));
            std::array<double, 9> v;
            for (int k = 0; k < 3; ++k)
            {
                const qnTPoint3d<double> corner = centre + Unit(rng) * (1.5 * u(rng));
                v[3 * k] = corner.x;
                v[3 * k + 1] = corner.y;
                v[3 * k + 2] = corner.z;
            }
            const qnTPoint3d<double> a(v[0], v[1], v[2]), b(v[3], v[4], v[5]), c(v[6], v[7], v[8]);
            if ((b - a).Cross(c - a).GetLength() < 1e-6)
                continue;
            vertices.push_back(v);
        }
        for (const std::array<double, 9>& v : vertices)
            triangles.emplace_back(&v[0], &v[3], &v[6]);
    }
};

const cc::qnTolerance kTolerance(measures::qnUnitsFactory::Millimeters, 0.04);

void CheckTriangles(benchmark::State& state, cc::qnCollPrimitiveGeo& primitive,
                    const cc::qnCollMotion& motion)
{
    const Triangles input(motion, 7);
    primitive.SetMotion(motion);
    long checks = 0, collisions = 0, errors = 0;
    for (auto _ : state)
    {
        for (const cc::CollTriangle& t : input.triangles)
        {
            const cc::qnCheckRes r = primitive.CheckMain(t);
            collisions += r.collides;
            errors += r.HasException();
        }
        checks += static_cast<long>(input.triangles.size());
    }
    state.SetItemsProcessed(checks);
    state.counters["collision_share"] = static_cast<double>(collisions) / static_cast<double>(checks);
    state.counters["error_share"] = static_cast<double>(errors) / static_cast<double>(checks);
    state.counters["sub_motions"] = primitive.UpdatePreCalc(0) ? primitive.GetPreCalc().GetSize() : 1;
}

// Radius 1, height 2 over a 20 mm move.
void BM_CylinderTranslation(benchmark::State& state)
{
    cc::qnCollCylinder cylinder(0, 1, 2, 0, kTolerance);
    CheckTriangles(state, cylinder,
                   cc::qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(20, 5, -3),
                                    qnTPoint3d<double>(0, 0, 1)));
}
BENCHMARK(BM_CylinderTranslation)->Unit(benchmark::kMillisecond);

void BM_CylinderTurn30(benchmark::State& state)
{
    cc::qnCollCylinder cylinder(0, 1, 2, 0, kTolerance);
    const double a = M_PI / 6;
    CheckTriangles(state, cylinder,
                   cc::qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(20, 5, -3),
                                    qnTPoint3d<double>(0, 0, 1),
                                    qnTPoint3d<double>(std::sin(a), 0, std::cos(a))));
}
BENCHMARK(BM_CylinderTurn30)->Unit(benchmark::kMillisecond);

void BM_SphereTranslation(benchmark::State& state)
{
    cc::qnCollSphere sphere(0, 1, kTolerance);
    CheckTriangles(state, sphere,
                   cc::qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(20, 5, -3),
                                    qnTPoint3d<double>(0, 0, 1)));
}
BENCHMARK(BM_SphereTranslation)->Unit(benchmark::kMillisecond);

// Products of (t - r_i) with roots in [-1, 2] and complex pairs, leading
// coefficients of either sign.
std::vector<std::array<double, 7>> Polynomials(int degree, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> root(-1, 2), im(0.1, 1), lead(0.1, 10);
    std::vector<std::array<double, 7>> all(4096);
    for (std::array<double, 7>& p : all)
    {
        std::vector<double> c = {rng() % 2 ? lead(rng) : -lead(rng)};
        for (int placed = 0; placed < degree;)
        {
            std::vector<double> f = {1, -root(rng)};
            if (degree - placed >= 2 && rng() % 3 == 0)
            {
                const double re = root(rng), i = im(rng);
                f = {1, -2 * re, re * re + i * i};
            }
            std::vector<double> product(c.size() + f.size() - 1, 0.0);
            for (std::size_t a = 0; a < c.size(); ++a)
                for (std::size_t b = 0; b < f.size(); ++b)
                    product[a + b] += c[a] * f[b];
            c = product;
            placed += static_cast<int>(f.size()) - 1;
        }
        p.fill(0);
        for (std::size_t k = 0; k < c.size(); ++k)
            p[k] = c[k];
    }
    return all;
}

// Calls per second of one finder over the polynomials of its degree.
template <class Finder> void FindRoots(benchmark::State& state, int degree, Finder finder)
{
    const std::vector<std::array<double, 7>> polys = Polynomials(degree, static_cast<unsigned>(degree));
    long calls = 0, roots = 0;
    for (auto _ : state)
    {
        for (const std::array<double, 7>& a : polys)
        {
            double r[7];
            roots += finder(a, r);
            benchmark::DoNotOptimize(r);
        }
        calls += static_cast<long>(polys.size());
    }
    state.SetItemsProcessed(calls);
    state.counters["roots_per_call"] = static_cast<double>(roots) / static_cast<double>(calls);
}

void BM_FindUnitRoots4(benchmark::State& state)
{
    FindRoots(state, 4,
              [](const std::array<double, 7>& a, double* r)
              { return cc::FindUnitRoots4(a[0], a[1], a[2], a[3], a[4], r, 1e-12); });
}
BENCHMARK(BM_FindUnitRoots4);

void BM_FindUnitRoots6(benchmark::State& state)
{
    FindRoots(state, 6,
              [](const std::array<double, 7>& a, double* r)
              { return cc::FindUnitRoots6(a[0], a[1], a[2], a[3], a[4], a[5], a[6], r); });
}
BENCHMARK(BM_FindUnitRoots6);
} // namespace
