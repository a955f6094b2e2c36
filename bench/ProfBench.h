#pragma once
// The inputs shared by the swept-profile benches: a simplex that counts the
// distance evaluations asked of it, random unit vectors, triangles around
// a move, and the 5-axis move they are placed along.
#include <sweepdist/prof/Bewegung.h>
#include <sweepdist/prof/Dreieck.h>
#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Lage.h>
#include <sweepdist/prof/Polynom.h>
#include <sweepdist/prof/Punkt.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace profbench
{
// A simplex that counts the distance evaluations asked of it.
template <class S> class Zaehlend : public S
{
public:
    using S::S;
    double abstand(const prof::Lage& lage, const prof::Werkzeug& werkzeug, double* dir) override
    {
        ++auswertungen;
        return S::abstand(lage, werkzeug, dir);
    }
    long auswertungen = 0;
};
using ZaehlPunkt = Zaehlend<prof::Punkt>;
using ZaehlDreieck = Zaehlend<prof::Dreieck>;

inline void einheit(std::mt19937& rng, double* v)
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

// Triangles with edges of 1 to 4 whose centre lies within 8 of a point of
// the tool's axis (at height 0 to hoehe) somewhere along the move.
template <class T>
std::vector<T> dreiecke_um(const prof::Motion& bewegung, double hoehe, int anzahl, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1), r(0, 8), kante(1, 4);
    std::vector<T> v;
    v.reserve(anzahl);
    while (static_cast<int>(v.size()) < anzahl)
    {
        prof::Lage lage;
        bewegung.lage(u(rng) * 1.2 - 0.1, lage);
        double d[3], e[3], f[3];
        einheit(rng, d);
        einheit(rng, e);
        einheit(rng, f);
        const double abstand = r(rng);
        const double M[3] = {abstand * d[0], abstand * d[1], u(rng) * hoehe + abstand * d[2]};
        double Q[3][3];
        const double ke = kante(rng), kf = kante(rng);
        for (int k = 0; k < 3; ++k)
        {
            Q[0][k] = M[k];
            Q[1][k] = M[k] + ke * e[k];
            Q[2][k] = M[k] + kf * f[k];
        }
        double W[3][3];
        for (int j = 0; j < 3; ++j)
            prof::nach_welt(lage, Q[j], W[j]);
        try
        {
            v.emplace_back(W[0], W[1], W[2]);
        }
        catch (const prof::DreiecksFehler&)
        {
        }
    }
    return v;
}

// The 5-axis move of the point bench: 40 mm while the axis tilts by 0.6 rad.
inline prof::Bewegung fuenfachs()
{
    const double start[3] = {0, 0, 0}, ende[3] = {40, 10, -5};
    const double a0[3] = {0, 0, 1};
    const double a1[3] = {std::sin(0.6), 0, std::cos(0.6)};
    return prof::Bewegung(start, a0, ende, a1);
}

// The motion's contact interval of the tool with each of the triangles, one
// pass per iteration, with the distance evaluations per call and the share
// of contacts.
inline void kontakt_dreiecke(benchmark::State& state, const prof::Werkzeug& wz,
                             const prof::Bewegung& bewegung, std::vector<ZaehlDreieck>& dreiecke)
{
    long kontakte = 0, aufrufe = 0, auswertungen = 0;
    for (auto _ : state)
    {
        for (ZaehlDreieck& d : dreiecke)
        {
            double t[2];
            const long vorher = d.auswertungen;
            kontakte += bewegung.kontakt_intervall(wz, d, t, 0, 1) == 2;
            benchmark::DoNotOptimize(t);
            auswertungen += d.auswertungen - vorher;
        }
        aufrufe += static_cast<long>(dreiecke.size());
    }
    state.SetItemsProcessed(aufrufe);
    state.counters["evaluations_per_call"] = static_cast<double>(auswertungen) / static_cast<double>(aufrufe);
    state.counters["contact_share"] = static_cast<double>(kontakte) / static_cast<double>(aufrufe);
}
// 4096 lines through points of the box [-4.5, 4.5]^2 x [z0, z1] in random
// directions, each as (P, D).
inline std::vector<std::array<double, 6>> linien_um(double z0, double z1)
{
    std::mt19937 rng(6);
    std::uniform_real_distribution<double> xy(-4.5, 4.5), z(z0, z1);
    std::vector<std::array<double, 6>> linien;
    for (int i = 0; i < 4096; ++i)
    {
        double D[3];
        einheit(rng, D);
        linien.push_back({xy(rng), xy(rng), z(rng), D[0], D[1], D[2]});
    }
    return linien;
}

// The tool's line cut of each line per iteration, with the quartics solved
// per call and the share of lines that meet the tool.
inline void schnitte_linien(benchmark::State& state, const prof::Werkzeug& wz,
                            const std::vector<std::array<double, 6>>& linien)
{
    const long vorher = prof::quartsolve_aufrufe();
    long treffer = 0;
    for (auto _ : state)
    {
        for (const auto& l : linien)
        {
            double t[2];
            treffer += wz.schnitt_gerade(prof::Punkt(l.data()), l.data() + 3, t) == 2;
            benchmark::DoNotOptimize(t);
        }
    }
    const double aufrufe = static_cast<double>(state.iterations()) * static_cast<double>(linien.size());
    state.SetItemsProcessed(static_cast<long>(aufrufe));
    state.counters["quartics_per_call"] = static_cast<double>(prof::quartsolve_aufrufe() - vorher) / aufrufe;
    state.counters["contact_share"] = static_cast<double>(treffer) / aufrufe;
}
} // namespace profbench
