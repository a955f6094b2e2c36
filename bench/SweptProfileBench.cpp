// The contact search of a moving ball against stock points (the swept checks
// of the collision primitives), and the quartic solver under the tools' line
// queries.
#include <sweepdist/prof/Bewegung.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Kugel.h>
#include <sweepdist/prof/Lage.h>
#include <sweepdist/prof/Polynom.h>
#include <sweepdist/prof/Punkt.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
// A point simplex that counts the distance evaluations asked of it.
class ZaehlPunkt : public prof::Punkt
{
public:
    using prof::Punkt::Punkt;
    double abstand(const prof::Lage& lage, const prof::Werkzeug& werkzeug, double* dir) override
    {
        ++auswertungen;
        return prof::Punkt::abstand(lage, werkzeug, dir);
    }
    long auswertungen = 0;
};

void einheit(std::mt19937& rng, double* v)
{
    std::normal_distribution<double> n;
    for (;;)
    {
        for (int k = 0; k < 3; ++k)
            v[k] = n(rng);
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (l > 1e-3)
        {
            for (int k = 0; k < 3; ++k)
                v[k] /= l;
            return;
        }
    }
}

void BM_KontaktIntervallKugel(benchmark::State& state)
{
    // A ball of radius 3 on a 40 mm, 5-axis move whose axis tilts by 0.6 rad.
    const prof::Kugel kugel(3, 0);
    const double start[3] = {0, 0, 0}, ende[3] = {40, 10, -5};
    const double a0[3] = {0, 0, 1};
    const double a1[3] = {std::sin(0.6), 0, std::cos(0.6)};
    const prof::Bewegung bewegung(start, a0, ende, a1);
    // 10^5 points within 8 of the ball's centre somewhere along the move.
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0, 1), r(0, 8);
    std::vector<ZaehlPunkt> punkte;
    punkte.reserve(100000);
    for (int i = 0; i < 100000; ++i)
    {
        prof::Lage lage;
        bewegung.lage(u(rng) * 1.2 - 0.1, lage);
        double d[3];
        einheit(rng, d);
        const double abstand = r(rng);
        const double Q[3] = {abstand * d[0], abstand * d[1], 3 + abstand * d[2]};
        double P[3];
        prof::nach_welt(lage, Q, P);
        punkte.emplace_back(P);
    }
    long kontakte = 0, aufrufe = 0, bei_kontakt = 0, ohne_kontakt = 0;
    for (auto _ : state)
    {
        for (ZaehlPunkt& p : punkte)
        {
            double t[2];
            const long vorher = p.auswertungen;
            const bool kontakt = bewegung.kontakt_intervall(kugel, p, t, 0, 1) == 2;
            benchmark::DoNotOptimize(t);
            (kontakt ? bei_kontakt : ohne_kontakt) += p.auswertungen - vorher;
            kontakte += kontakt;
        }
        aufrufe += static_cast<long>(punkte.size());
    }
    state.SetItemsProcessed(aufrufe);
    state.counters["evaluations_per_call"] =
        static_cast<double>(bei_kontakt + ohne_kontakt) / static_cast<double>(aufrufe);
    state.counters["evaluations_per_contact"] =
        static_cast<double>(bei_kontakt) / static_cast<double>(kontakte);
    state.counters["evaluations_per_miss"] =
        static_cast<double>(ohne_kontakt) / static_cast<double>(aufrufe - kontakte);
    state.counters["contact_share"] = static_cast<double>(kontakte) / static_cast<double>(aufrufe);
}
BENCHMARK(BM_KontaktIntervallKugel)->Unit(benchmark::kMillisecond);

void BM_Quartsolve(benchmark::State& state)
{
    // Quartics with four real roots in [-10, 10].
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-10, 10);
    std::vector<std::array<double, 5>> gleichungen;
    for (int i = 0; i < 4096; ++i)
    {
        const double r0 = u(rng), r1 = u(rng), r2 = u(rng), r3 = u(rng);
        const double e1 = r0 + r1 + r2 + r3;
        const double e2 = r0 * r1 + r0 * r2 + r0 * r3 + r1 * r2 + r1 * r3 + r2 * r3;
        const double e3 = r0 * r1 * r2 + r0 * r1 * r3 + r0 * r2 * r3 + r1 * r2 * r3;
        gleichungen.push_back({1, -e1, e2, -e3, r0 * r1 * r2 * r3});
    }
    for (auto _ : state)
    {
        int wurzeln = 0;
        for (const auto& g : gleichungen)
        {
            double x[4];
            try
            {
                wurzeln += prof::quartsolve(g[0], g[1], g[2], g[3], g[4], x);
            }
            catch (const prof::MathFehler&)
            {
            }
            benchmark::DoNotOptimize(x);
        }
        benchmark::DoNotOptimize(wurzeln);
    }
    state.SetItemsProcessed(static_cast<long>(state.iterations()) * static_cast<long>(gleichungen.size()));
}
BENCHMARK(BM_Quartsolve);
} // namespace
