#pragma once
// References for the sweep-distance library: the four-slice bull-nose tool
// (corner torus, flank cylinder, tapered neck, shank) built the way the
// engine's adapter builds tools, and the smallest distance of a point to a
// moving tool found by dense sampling of lambda, refined by golden-section
// search around the best sample.
#include <sweepdist/SweepDist/Bewegung.h>
#include <sweepdist/SweepDist/Formen.h>
#include <sweepdist/SweepDist/KombiniertesWerkzeug.h>
#include <sweepdist/SweepDist/Werkzeugscheibe.h>

#include <cmath>
#include <memory>
#include <vector>

namespace orakel
{
// Radius 5 with corner radius 1 up to height 10, a taper to radius 3 at
// height 12, and a shank of radius 3 up to height 30.
inline std::unique_ptr<SweepDist::KombiniertesWerkzeug> bullnose()
{
    auto tool = std::make_unique<SweepDist::KombiniertesWerkzeug>();
    tool->hinzufuegen((new SweepDist::Torus(4, 1, 0))->scheibe_erzeugen(0, 1, false, true, 5, 0));
    tool->hinzufuegen((new SweepDist::Zylinder(5))->scheibe_erzeugen(1, 10, false, false, 5, 5));
    tool->hinzufuegen((new SweepDist::Cone(15, 1, 1))->scheibe_erzeugen(10, 12, false, false, 3, 5));
    tool->hinzufuegen((new SweepDist::Zylinder(3))->scheibe_erzeugen(12, 30, true, false, 0, 3));
    return tool;
}

inline double abstand_bei(const SweepDist::Motion& motion, const SweepDist::Werkzeug& w, const double* Pw,
                          double l)
{
    SweepDist::Lage L;
    motion.lage(l, L);
    double Pl[3];
    L.nach_lokal(Pw, Pl);
    return w.naechster_punkt(Pl).abstand;
}

struct Minimum
{
    double lambda = 0;
    double abstand = 0;
    // The extrema of the sampled distance inside the 0.1-cell that holds the
    // minimum (1 for a minimum the 11 samples resolve; 0 at an end of the move).
    int extrema_in_zelle = 0;
};

// n + 1 samples of the distance over [0, 1], the best refined by golden
// section between its neighbours.
inline Minimum minimum_abtasten(const SweepDist::Motion& motion, const SweepDist::Werkzeug& w,
                                const double* Pw, int n)
{
    std::vector<double> d(static_cast<std::size_t>(n) + 1);
    std::size_t best = 0;
    for (std::size_t i = 0; i <= static_cast<std::size_t>(n); ++i)
    {
        d[i] = abstand_bei(motion, w, Pw, static_cast<double>(i) / n);
        if (d[i] < d[best])
            best = i;
    }
    Minimum m;
    m.lambda = static_cast<double>(best) / n;
    m.abstand = d[best];
    if (best > 0 && best < static_cast<std::size_t>(n))
    {
        const double g = (std::sqrt(5.0) - 1) / 2;
        double a = (best - 1.0) / n, b = (best + 1.0) / n;
        double x1 = b - g * (b - a), x2 = a + g * (b - a);
        double f1 = abstand_bei(motion, w, Pw, x1), f2 = abstand_bei(motion, w, Pw, x2);
        for (int k = 0; k < 200 && b - a > 1e-15; ++k)
        {
            if (f1 < f2)
            {
                b = x2;
                x2 = x1;
                f2 = f1;
                x1 = b - g * (b - a);
                f1 = abstand_bei(motion, w, Pw, x1);
            }
            else
            {
                a = x1;
                x1 = x2;
                f1 = f2;
                x2 = a + g * (b - a);
                f2 = abstand_bei(motion, w, Pw, x2);
            }
        }
        const double l = f1 < f2 ? x1 : x2;
        const double f = std::fmin(f1, f2);
        if (f < m.abstand)
        {
            m.abstand = f;
            m.lambda = l;
        }
    }
    // Sign flips of the sampled differences, plateaus skipped.
    const double zelle = std::floor(m.lambda * 10) / 10;
    int vorher = 0;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i)
    {
        const int s = d[i] > d[i - 1] ? 1 : (d[i] < d[i - 1] ? -1 : 0);
        if (s == 0)
            continue;
        const double l = (i - 1.0) / n;
        if (vorher != 0 && s != vorher && l > zelle && l < zelle + 0.1)
            ++m.extrema_in_zelle;
        vorher = s;
    }
    return m;
}
} // namespace orakel
