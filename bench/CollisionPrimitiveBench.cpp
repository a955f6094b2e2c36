// Triangle checks of the closed-form collision primitives along a motion
// (a cylinder translating, the same cylinder turning its axis by 30 degrees
// on the way, a sphere translating) against 10^5 triangles around the path,
// with the share of results that carry a recorded error; and the
// unit-interval root finders of degree 4 and 6 on random polynomials.
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/kinds/qnCollSphere.h>
#include <collprim/solvers/qnCollRootSolvers.h>

#include "PrimitiveBenchTriangles.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using benchprim::CheckTriangles;
using benchprim::kTolerance;
using cadcam::qnTPoint3d;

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
