/*
 * Measures a triangle against a tool, a point or a translation. The constructor derives edges, a
 * unit normal and inward edge normals, on which the other methods rely. Distance and touch-point
 * queries share one search that asks vertices, then edges, then the plane, and remembers where to
 * start next time. Translations are brought into the tool's frame and then handled as sweeps
 * within the triangle's plane or through it.
 */
#include "sweepdist/prof/Dreieck.h"

#include "SimplexFragen.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Lage.h"
#include "sweepdist/prof/Vektor.h"
#include "sweepdist/prof/Werkzeug.h"

#include <cmath>

namespace prof
{
Dreieck::Dreieck(const double* V0, const double* V1, const double* V2) : start_ecke(0), start_kante(0)
{
    const double* V[3] = {V0, V1, V2};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            ecke[j][k] = V[j][k];
    for (int j = 0; j < 3; ++j)
    {
        linearkombination(1, ecke[(j + 1) % 3], -1, ecke[j], kantenvektor[j]);
        kantenlaenge[j] = laenge(kantenvektor[j]);
    }
    double c[3];
    kreuzprodukt(kantenvektor[2], kantenvektor[0], c);
    // l is twice the area: corners (0,0,0), (4,0,0), (0,3,0) give c = (0,0,12) and l = 12.
    // Collinear or coinciding corners give a value near 0 and throw before the division below.
    const double l = laenge(c);
    if (l < 1e-9)
        throw DreiecksFehler();
    for (int k = 0; k < 3; ++k)
        normale[k] = c[k] / l;
    ebenen_abstand = -skalarprodukt(normale, ecke[0]);
    for (int j = 0; j < 3; ++j)
    {
        double* m = kantennormale[j];
        kreuzprodukt(normale, kantenvektor[j], m);
        normieren(m);
        // The next edge leads from the far end of edge j to the opposite vertex, so a non-negative
        // product means m points into the triangle. The edge tests further down read their sign
        // that way.
        if (skalarprodukt(m, kantenvektor[(j + 1) % 3]) < 0)
            for (int k = 0; k < 3; ++k)
                m[k] = -m[k];
        normieren(m);
        kantenabstand[j] = -skalarprodukt(ecke[j], m);
    }
}

namespace
{
// The search of dreieck_abstand (Tippen false) and dreieck_tippunkt. A
// vertex answers when the tool's nearest direction lies in its region
// (against the arriving edge, along the leaving one); an edge is tried only
// when its end points' signs put the nearest point inside it.
template <bool Tippen, class W>
double dreiecks_suche(const Lage& lage, W& werkzeug, const Dreieck& dr, double* aus, int& start_ecke,
                      int& start_kante)
{
    aus[0] = aus[1] = aus[2] = 0;
    double X[3][3], E[3][3];
    // Bits 0 to 2 mark transformed vertices, bits 3 to 5 transformed edges, so a search that ends
    // early transforms only what it asked for.
    unsigned bereit = 0;
    auto ecke = [&](int j) -> const double*
    {
        if (!(bereit & (1u << j)))
        {
            nach_lokal(lage, dr.ecke[j], X[j]);
            bereit |= 1u << j;
        }
        return X[j];
    };
    auto kante = [&](int j) -> const double*
    {
        if (!(bereit & (8u << j)))
        {
            richtung_nach_lokal(lage, dr.kantenvektor[j], E[j]);
            bereit |= 8u << j;
        }
        return E[j];
    };
    int sa_ein[3] = {0, 0, 0}, sb_aus[3] = {0, 0, 0};
    int a = start_ecke >= 0 && start_ecke < 3 ? start_ecke : 0;
    for (int versuch = 0; versuch < 3; ++versuch)
    {
        double d[3] = {}, dist = 0;
        const double* na = kante((a + 2) % 3);
        const double* nb = kante(a);
        if (intern::punkt_frage<Tippen>(werkzeug, ecke(a), na, &sa_ein[a], nb, &sb_aus[a], d, &dist))
        {
            start_ecke = a;
            return intern::antwort<Tippen>(lage, werkzeug, d, dist, aus);
        }
        a = (a + 1) % 3;
        start_ecke = a;
    }

    double N[3];
    richtung_nach_lokal(lage, dr.normale, N);
    int k = start_kante >= 0 && start_kante < 3 ? start_kante : 0;
    for (int versuch = 0; versuch < 3; ++versuch)
    {
        const int b = (k + 1) % 3;
        // Reached only after all three vertices declined, so the signs of both end points are
        // filled in.
        if (sb_aus[k] == -1 && sa_ein[b] == 1)
        {
            double M[3], d[3] = {}, dist = 0;
            richtung_nach_lokal(lage, dr.kantennormale[k], M);
            if (intern::gerade_frage<Tippen>(werkzeug, ecke(k), kante(k), M, N, d, &dist))
            {
                start_kante = k;
                return intern::antwort<Tippen>(lage, werkzeug, d, dist, aus);
            }
        }
        k = b;
        start_kante = k;
    }

    double d[3] = {};
    const double dist = intern::ebene_frage<Tippen>(werkzeug, ecke(0), N, d);
    return intern::antwort<Tippen>(lage, werkzeug, d, dist, aus);
}
} // namespace

double dreieck_abstand(const Lage& lage, const Werkzeug& werkzeug, const Dreieck& dreieck, double* dir,
                       int& start_ecke, int& start_kante)
{
    return dreiecks_suche<false>(lage, werkzeug, dreieck, dir, start_ecke, start_kante);
}

double dreieck_tippunkt(const Lage& lage, Werkzeug& werkzeug, const Dreieck& dreieck, double* tp,
                        int& start_ecke, int& start_kante)
{
    return dreiecks_suche<true>(lage, werkzeug, dreieck, tp, start_ecke, start_kante);
}

// Not const, because the search writes start_ecke and start_kante back into the triangle. The free
// function lets a caller keep these hints elsewhere.
double Dreieck::abstand(const Lage& lage, const Werkzeug& werkzeug, double* dir)
{
    return dreieck_abstand(lage, werkzeug, *this, dir, start_ecke, start_kante);
}

double Dreieck::tippunkt(const Lage& lage, Werkzeug& werkzeug, double* tp)
{
    return dreieck_tippunkt(lage, werkzeug, *this, tp, start_ecke, start_kante);
}

double Dreieck::abstand_zu_punkt(const double* P) const
{
    const double h = -ebenen_abstand - skalarprodukt(P, normale);
    double F[3];
    linearkombination(1, P, h, normale, F);
    double g[3];
    int fehl = 0;
    for (int j = 0; j < 3; ++j)
    {
        g[j] = kantentest(j, F);
        // fehl counts the edges beyond which the foot F lies; a point cannot be beyond all three
        // edges of a real triangle, so that count ends in the throw.
        fehl += g[j] <= -1e-9;
    }
    if (fehl == 0)
        return std::fabs(h);

    // The nearest point on edge j, or its end point when P projects beyond.
    auto auf_kante = [&](int j, double u, double* X)
    { linearkombination(1, ecke[j], u, kantenvektor[j], X); };
    auto parameter = [&](int j)
    {
        double v[3];
        linearkombination(1, P, -1, ecke[j], v);
        return skalarprodukt(v, kantenvektor[j]) / (kantenlaenge[j] * kantenlaenge[j]);
    };
    auto innen = [](double u) { return -1e-9 < u && u < 1 + 1e-9; };
    double X[3];
    if (fehl == 1)
    {
        const int j = g[0] <= -1e-9 ? 0 : (g[1] <= -1e-9 ? 1 : 2);
        // With corners (0,0,0), (4,0,0), (0,3,0) and P = (5,-1,0), edge 0 alone fails and u =
        // 20/16 = 1.25, so vertex 1 is nearest and the distance is the root of 2.
        const double u = parameter(j);
        if (innen(u))
            auf_kante(j, u, X);
        else
            linearkombination(1, ecke[u >= 0 ? (j + 1) % 3 : j], 0, P, X);
    }
    else if (fehl == 2)
    {
        const int j = g[0] > -1e-9 ? 0 : (g[1] > -1e-9 ? 1 : 2);
        const int a = (j + 2) % 3; // edge a leaves the vertex where the two failing edges meet
        const double u = parameter(a);
        if (innen(u))
            auf_kante(a, u, X);
        else if (u <= 1)
        {
            // u is below 0 here, so P projects behind the shared vertex on edge a; edge b, which
            // ends at that vertex, is tried next.
            const int b = (a + 2) % 3;
            const double ub = parameter(b);
            if (innen(ub))
                auf_kante(b, ub, X);
            else
                linearkombination(1, ecke[ub < 0 ? b : (b + 1) % 3], 0, P, X);
        }
        else
            linearkombination(1, ecke[(a + 1) % 3], 0, P, X);
    }
    else
        throw DreiecksFehler();
    double v[3];
    linearkombination(1, X, -1, P, v);
    return laenge(v);
}

int Dreieck::schnitt_translation(const Lage& lage, Werkzeug& werkzeug, const double* D, double* t)
{
    double W[3][3];
    for (int j = 0; j < 3; ++j)
        nach_lokal(lage, ecke[j], W[j]);
    // D is used as given, so it must already be in the tool's frame like the corners of lokal.
    const Dreieck lokal(W[0], W[1], W[2]);
    const double a = skalarprodukt(D, lokal.normale);
    // translation_durch_ebene divides by this product, so nearly parallel directions go to the
    // in-plane sweep with their normal part removed. The limit is absolute and so depends on the
    // length of D.
    if (std::fabs(a) < 1e-8)
    {
        double Dp[3];
        linearkombination(1, D, -a, lokal.normale, Dp);
        return translation_in_ebene(lokal, werkzeug, Dp, t);
    }
    return translation_durch_ebene(lokal, werkzeug, D, t);
}

// Expects ext to lie in the triangle's plane. art 0 is the point p, art 1 the segment from p to q,
// and other values a disc of the given radius about p.
bool Dreieck::beruehrt_extremum(const Extremum& ext) const
{
    constexpr double kTol = -1e-9;
    const double g[3] = {kantentest(0, ext.p), kantentest(1, ext.p), kantentest(2, ext.p)};
    if (g[0] > kTol && g[1] > kTol && g[2] > kTol)
        return true;
    if (ext.art == 0)
        return false;
    if (ext.art == 1)
    {
        const double h[3] = {kantentest(0, ext.q), kantentest(1, ext.q), kantentest(2, ext.q)};
        if (h[0] > kTol && h[1] > kTol && h[2] > kTol)
            return true;
        for (int j = 0; j < 3; ++j)
        {
            if (g[j] * h[j] >= 0)
                continue;
            // s is where the segment meets the line of edge j: g = -1 and h = 3 give s = 0.25. The
            // other two tests then tell whether that point lies on the edge itself.
            const double s = g[j] / (g[j] - h[j]);
            double X[3];
            linearkombination(1 - s, ext.p, s, ext.q, X);
            if (kantentest((j + 1) % 3, X) >= kTol && kantentest((j + 2) % 3, X) >= kTol)
                return true;
        }
        return false;
    }
    // The disc's centre is outside, so it touches only if it reaches a vertex or the foot of its
    // perpendicular on an edge.
    for (int j = 0; j < 3; ++j)
    {
        double v[3];
        linearkombination(1, ecke[j], -1, ext.p, v);
        if (laenge(v) < 1e-9 + ext.radius)
            return true;
    }
    for (int j = 0; j < 3; ++j)
    {
        if (!(std::fabs(g[j]) < 1e-9 + ext.radius))
            continue;
        double F[3];
        linearkombination(1, ext.p, -g[j], kantennormale[j], F);
        if (kantentest((j + 1) % 3, F) >= kTol && kantentest((j + 2) % 3, F) >= kTol)
            return true;
    }
    return false;
}
} // namespace prof
