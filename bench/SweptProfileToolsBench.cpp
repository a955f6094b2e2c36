// The swept and static checks of the barrels and lenses against the 10^5
// triangles around a 5-axis move (the collision primitives' contact search
// and triangle distance), the material intervals of a hollow tool over the
// same triangles (capacity 5, as the collision primitives ask), and the
// line cuts that solve a quartic: the barrel's and the flat lens's.
#include <sweepdist/prof/AsyTonne.h>
#include <sweepdist/prof/HohlWerkzeug.h>
#include <sweepdist/prof/Linse.h>
#include <sweepdist/prof/Polynom.h>
#include <sweepdist/prof/Zylinder.h>

#include "ProfBench.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace
{
using profbench::ZaehlDreieck;

// The tools, of radius about 3 standing on z = 0, and the height their
// triangles are spread over.
enum Art
{
    TonneFlach,
    TonneHoch,
    Kugellinse,
    Flachlinse
};

std::unique_ptr<prof::Werkzeug> werkzeug(Art art)
{
    switch (art)
    {
    case TonneFlach:
        return std::make_unique<prof::AsyTonne_flach>(2.5, 3, 4, 3, 0);
    case TonneHoch:
        return std::make_unique<prof::AsyTonne_hoch>(3, 3, 20, 25, 0);
    case Kugellinse:
        return std::make_unique<prof::Linse>(4, 6, 0);
    default:
        return std::make_unique<prof::Linse_flach>(4, 6, 1, 0);
    }
}

double hoehe_von(Art art)
{
    return art == TonneHoch ? 20 : 4;
}

void BM_KontaktIntervallDreieck(benchmark::State& state, Art art)
{
    const auto wz = werkzeug(art);
    const prof::Bewegung bewegung = profbench::fuenfachs();
    std::vector<ZaehlDreieck> dreiecke =
        profbench::dreiecke_um<ZaehlDreieck>(bewegung, hoehe_von(art), 100000, 3);
    profbench::kontakt_dreiecke(state, *wz, bewegung, dreiecke);
}
BENCHMARK_CAPTURE(BM_KontaktIntervallDreieck, flat_barrel, TonneFlach)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KontaktIntervallDreieck, tall_barrel, TonneHoch)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KontaktIntervallDreieck, spherical_lens, Kugellinse)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KontaktIntervallDreieck, flat_lens, Flachlinse)->Unit(benchmark::kMillisecond);

// The static distance of the posed tool to the triangles, each asked again
// in its pose (the feature found last answers first).
void BM_DreieckAbstand(benchmark::State& state, Art art)
{
    const auto wz = werkzeug(art);
    const prof::Bewegung bewegung = profbench::fuenfachs();
    std::vector<prof::Dreieck> dreiecke =
        profbench::dreiecke_um<prof::Dreieck>(bewegung, hoehe_von(art), 100000, 4);
    std::vector<prof::Lage> lagen(dreiecke.size());
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-0.1, 1.1);
    for (prof::Lage& l : lagen)
        bewegung.lage(u(rng), l);
    long aufrufe = 0;
    for (auto _ : state)
    {
        double summe = 0;
        for (size_t i = 0; i < dreiecke.size(); ++i)
        {
            double dir[3];
            summe += dreiecke[i].abstand(lagen[i], *wz, dir);
        }
        benchmark::DoNotOptimize(summe);
        aufrufe += static_cast<long>(dreiecke.size());
    }
    state.SetItemsProcessed(aufrufe);
}
BENCHMARK_CAPTURE(BM_DreieckAbstand, flat_barrel, TonneFlach)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DreieckAbstand, tall_barrel, TonneHoch)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DreieckAbstand, spherical_lens, Kugellinse)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DreieckAbstand, flat_lens, Flachlinse)->Unit(benchmark::kMillisecond);

// A hollow tool of two cylinders (radii 3 and 2, height 20) on the move:
// the material intervals of each triangle, capacity 5.
void BM_HohlKontaktIntervalle(benchmark::State& state)
{
    const prof::Zylinder_hoch aussen(20, 3, 0), innen(20, 2, 0);
    const prof::HohlWerkzeug hohl(aussen, innen);
    const prof::Bewegung bewegung = profbench::fuenfachs();
    std::vector<prof::Dreieck> dreiecke = profbench::dreiecke_um<prof::Dreieck>(bewegung, 20, 100000, 7);
    long aufrufe = 0, mit_material = 0, intervalle = 0;
    for (auto _ : state)
    {
        for (prof::Dreieck& d : dreiecke)
        {
            double ein[5], aus[5];
            const int n = d.kontakt_intervalle(hohl.aussen(), hohl.innen(), bewegung, 5, ein, aus, 0, 1);
            benchmark::DoNotOptimize(ein);
            mit_material += n != 0;
            intervalle += n < 0 ? 5 : n;
        }
        aufrufe += static_cast<long>(dreiecke.size());
    }
    state.SetItemsProcessed(aufrufe);
    state.counters["material_share"] = static_cast<double>(mit_material) / static_cast<double>(aufrufe);
    state.counters["intervals_per_call"] = static_cast<double>(intervalle) / static_cast<double>(aufrufe);
}
BENCHMARK(BM_HohlKontaktIntervalle)->Unit(benchmark::kMillisecond);

// Line cuts of points within 1.5 of the tool's box in random directions.
void BM_SchnittGerade(benchmark::State& state, Art art)
{
    const auto wz = werkzeug(art);
    profbench::schnitte_linien(state, *wz, profbench::linien_um(-1.5, hoehe_von(art) + 1.5));
}
BENCHMARK_CAPTURE(BM_SchnittGerade, flat_barrel, TonneFlach);
BENCHMARK_CAPTURE(BM_SchnittGerade, tall_barrel, TonneHoch);
BENCHMARK_CAPTURE(BM_SchnittGerade, flat_lens, Flachlinse);
} // namespace
