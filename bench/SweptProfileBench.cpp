// The contact search of a moving ball against stock points and of moving
// balls, cylinders, cones and tori against mesh triangles (the swept checks
// of the collision primitives), the static triangle distance with and
// without the hints of the previous query, the quartic solver under the
// tools' line queries and the torus's line cut that uses it.
#include <sweepdist/prof/Bewegung.h>
#include <sweepdist/prof/Dreieck.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Konus.h>
#include <sweepdist/prof/Kugel.h>
#include <sweepdist/prof/Lage.h>
#include <sweepdist/prof/Polynom.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Torus.h>
#include <sweepdist/prof/Zylinder.h>

#include "Oracles/ProfOrakel.h"
#include "ProfBench.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using profbench::dreiecke_um;
using profbench::einheit;
using profbench::fuenfachs;
using profbench::ZaehlDreieck;
using profbench::ZaehlPunkt;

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

// The tools of the triangle benches, all of radius 3 standing on z = 0.
enum WerkzeugArt
{
    Ball,
    Hoch,
    Flach,
    KonusLinksHoch,
    KonusRechtsHoch,
    KonusLinksFlach,
    KonusRechtsFlach,
    Ring
};

std::unique_ptr<prof::Werkzeug> werkzeug(WerkzeugArt art)
{
    switch (art)
    {
    case Ball:
        return std::make_unique<prof::Kugel>(3, 0);
    case Hoch:
        return std::make_unique<prof::Zylinder_hoch>(20, 3, 0);
    case Flach:
        return std::make_unique<prof::Zylinder_flach>(4, 3, 0);
    case KonusLinksHoch:
        return std::make_unique<prof::Konus_links_hoch>(20, 2, 3, 0);
    case KonusRechtsHoch:
        return std::make_unique<prof::Konus_rechts_hoch>(20, 3, 2, 0);
    case KonusLinksFlach:
        return std::make_unique<prof::Konus_links_flach>(4, 2, 3, 0);
    case KonusRechtsFlach:
        return std::make_unique<prof::Konus_rechts_flach>(4, 3, 2, 0);
    default:
        return std::make_unique<prof::Torus>(2, 1, 0);
    }
}

// The height over which the triangles of a tool's bench are spread.
double hoehe_von(WerkzeugArt art)
{
    switch (art)
    {
    case Ball:
        return 6;
    case Hoch:
    case KonusLinksHoch:
    case KonusRechtsHoch:
        return 20;
    case Ring:
        return 2;
    default:
        return 4;
    }
}

void BM_KontaktIntervallDreieck(benchmark::State& state, WerkzeugArt art)
{
    const auto wz = werkzeug(art);
    const prof::Bewegung bewegung = fuenfachs();
    std::vector<ZaehlDreieck> dreiecke = dreiecke_um<ZaehlDreieck>(bewegung, hoehe_von(art), 100000, 3);
    profbench::kontakt_dreiecke(state, *wz, bewegung, dreiecke);
}
BENCHMARK_CAPTURE(BM_KontaktIntervallDreieck, sphere, Ball)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KontaktIntervallDreieck, tall_cylinder, Hoch)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KontaktIntervallDreieck, flat_cylinder, Flach)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KontaktIntervallDreieck, tall_left_cone, KonusLinksHoch)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KontaktIntervallDreieck, tall_right_cone, KonusRechtsHoch)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KontaktIntervallDreieck, flat_left_cone, KonusLinksFlach)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KontaktIntervallDreieck, flat_right_cone, KonusRechtsFlach)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KontaktIntervallDreieck, torus, Ring)->Unit(benchmark::kMillisecond);

// The static distance of a posed tool to triangles near it. Warm: each
// triangle is asked again in the same pose, so the feature found last time
// answers first; cold: every query starts as a fresh triangle does.
void BM_DreieckAbstand(benchmark::State& state, WerkzeugArt art, bool warm)
{
    const auto wz = werkzeug(art);
    const prof::Bewegung bewegung = fuenfachs();
    const double hoehe = hoehe_von(art);
    std::vector<prof::Dreieck> dreiecke = dreiecke_um<prof::Dreieck>(bewegung, hoehe, 100000, 4);
    std::vector<prof::Lage> lagen(dreiecke.size());
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-0.1, 1.1);
    for (prof::Lage& l : lagen)
        bewegung.lage(u(rng), l);
    // The tool queries per call, counted once outside the timing.
    orakel::ZaehlWerkzeug zaehler(*wz);
    for (int runde = 0; runde < 2; ++runde)
    {
        zaehler.zuruecksetzen();
        for (size_t i = 0; i < dreiecke.size(); ++i)
        {
            if (!warm)
                dreiecke[i].start_ecke = dreiecke[i].start_kante = 0;
            double dir[3];
            dreiecke[i].abstand(lagen[i], zaehler, dir);
        }
    }
    state.counters["tool_queries_per_call"] =
        static_cast<double>(zaehler.abstaende) / static_cast<double>(dreiecke.size());
    long aufrufe = 0;
    for (auto _ : state)
    {
        double summe = 0;
        for (size_t i = 0; i < dreiecke.size(); ++i)
        {
            prof::Dreieck& d = dreiecke[i];
            if (!warm)
                d.start_ecke = d.start_kante = 0;
            double dir[3];
            summe += prof::dreieck_abstand(lagen[i], *wz, d, dir, d.start_ecke, d.start_kante);
        }
        benchmark::DoNotOptimize(summe);
        aufrufe += static_cast<long>(dreiecke.size());
    }
    state.SetItemsProcessed(aufrufe);
}
BENCHMARK_CAPTURE(BM_DreieckAbstand, sphere_warm, Ball, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DreieckAbstand, sphere_cold, Ball, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DreieckAbstand, tall_cylinder_warm, Hoch, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DreieckAbstand, tall_cylinder_cold, Hoch, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DreieckAbstand, flat_cylinder_warm, Flach, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DreieckAbstand, flat_cylinder_cold, Flach, false)->Unit(benchmark::kMillisecond);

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

// The torus's line cut for points within 1.5 of the tool's box and random
// directions: the faces-only, tube and missing lines in their natural mix.
void BM_TorusSchnittGerade(benchmark::State& state)
{
    const prof::Torus torus(2, 1, 0);
    profbench::schnitte_linien(state, torus, profbench::linien_um(-1.5, 3.5));
}
BENCHMARK(BM_TorusSchnittGerade);
} // namespace
