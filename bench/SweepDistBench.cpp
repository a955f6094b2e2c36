// The sweep-distance query of the engine's adapter: the smallest distance of
// stock points to a bull-nose tool over one 5-axis move.
#include <sweepdist/SweepDist/Bewegung.h>

#include "Oracles/SweepDistOrakel.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
void BM_MinimalerAbstandBullnose(benchmark::State& state)
{
    const auto tool = orakel::bullnose();
    const double P0[3] = {0, 0, 0}, P1[3] = {30, 8, -3};
    const double a0[3] = {0, 0, 1};
    const double a1[3] = {std::sin(0.5), 0, std::cos(0.5)};
    const SweepDist::Bewegung bewegung(P0, a0, P1, a1, 0);
    // 10^5 points around the swept tool.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0, 1), seitlich(-9, 9), hoch(-4, 20);
    std::vector<std::array<double, 3>> punkte;
    punkte.reserve(100000);
    for (int i = 0; i < 100000; ++i)
    {
        SweepDist::Lage L;
        bewegung.lage(u(rng), L);
        const double Q[3] = {seitlich(rng), seitlich(rng), hoch(rng)};
        std::array<double, 3> P;
        L.nach_welt(Q, P.data());
        punkte.push_back(P);
    }
    const double null[3] = {0, 0, 0};
    for (auto _ : state)
    {
        double summe = 0;
        for (const auto& P : punkte)
        {
            double lambda, abstand, n[3], kp[3];
            if (bewegung.minimaler_abstand(*tool, P.data(), null, 1e308, lambda, abstand, n, kp) != -1)
                summe += abstand;
        }
        benchmark::DoNotOptimize(summe);
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations()) * static_cast<long>(punkte.size()));
}
BENCHMARK(BM_MinimalerAbstandBullnose)->Unit(benchmark::kMillisecond);
} // namespace
