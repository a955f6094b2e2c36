/*
 * Finds where, along a motion with parameter lambda from 0 to 1, a tool comes closest to a fixed
 * world point, and supplies the poses and velocities for it. minimaler_abstand lets minimum_suchen
 * sample the motion; a sample goes through abstandsaenderung, which calls lage first and then
 * velocity at the foot point found in that pose. The state kept at the minimum is handed to
 * kontakt_normale. Bewegung derives its matrices in the constructor, and lage and velocity read
 * them without changing them.
 */
#include "sweepdist/SweepDist/Bewegung.h"

#include "Intern.h"
#include "sweepdist/SweepDist/Kontakt.h"
#include "sweepdist/prof/Lage.h"
#include "sweepdist/prof/Vektor.h"

#include <algorithm>
#include <cmath>

namespace SweepDist
{
using prof::matrix_mal_vektor;
using prof::matrix_produkt;

Motion::~Motion() = default;

// The world point stands still, so the distance shrinks as fast as the foot point moves along the
// outward direction n, hence the minus: n = (0, 0, 1) and v = (0, 0, 2) give -2. L, f and v are
// left filled for the caller.
double Motion::abstandsaenderung(const Werkzeug& werkzeug, const double* Pw, double lambda, VelocityPart part,
                                 Lage& L, Fusspunkt& f, double* v) const
{
    lage(lambda, L);
    double Pl[3];
    L.nach_lokal(Pw, Pl);
    f = werkzeug.naechster_punkt(Pl);
    velocity(lambda, f.punkt, part, v);
    double n[3];
    L.richtung_nach_welt(f.richtung, n);
    return -prof::skalarprodukt(n, v);
}

namespace
{
// One evaluation of the search: the rate and what goes with it.
struct Probe
{
    double lambda = 0;
    double rate = 0;
    Lage L;
    Fusspunkt f;
    double v[3] = {};
};
} // namespace

// The distance is signed, so a deeper penetration counts as smaller. The outputs are written when
// a sample falls strictly below the best so far, which starts at schwelle; on false they are
// untouched, and of equal distances the earliest lambda stays.
bool Motion::minimum_suchen(const Werkzeug& werkzeug, const double* Pw, double schwelle, double& lambda,
                            Lage& L, Fusspunkt& f, double* v) const
{
    double best = schwelle;
    auto auswerten = [&](double l, Probe& p)
    {
        p.lambda = l;
        p.rate = abstandsaenderung(werkzeug, Pw, l, VelocityPart::Both, p.L, p.f, p.v);
    };
    auto behalten = [&](const Probe& p)
    {
        if (p.f.abstand < best)
        {
            best = p.f.abstand;
            lambda = p.lambda;
            L = p.L;
            f = p.f;
            std::copy(p.v, p.v + 3, v);
        }
    };
    Probe vorige, probe, x;
    auswerten(0, vorige);
    behalten(vorige);
    for (int i = 1; i <= 10; ++i)
    {
        auswerten(static_cast<double>(i) * 0.1, probe);
        behalten(probe);
        // A sign change brackets an extremum, which may also be a maximum; behalten sorts that out
        // afterwards. A rate of exactly 0 at a sample starts no search, but that sample has
        // already been offered.
        if (probe.rate * vorige.rate < 0)
        {
            double a = vorige.lambda, fa = vorige.rate, b = probe.lambda, fb = probe.rate;
            for (int k = 1; k <= 10; ++k)
            {
                auswerten(b - (b - a) / (fb - fa) * fb, x);
                if (k == 10 || std::fabs(x.rate) < 1e-10)
                    break;
                // Pegasus step: the bracket keeps rates of opposite sign, so fb - fa cannot
                // vanish. If x stays on b's side, fa is scaled down to pull the next step towards
                // a: fa = -4, fb = 2 and a new rate of 1 give -8/3.
                if (x.rate * fb < 0)
                {
                    a = b;
                    fa = fb;
                }
                else
                    fa = fa * fb / (x.rate + fb);
                b = x.lambda;
                fb = x.rate;
                if (std::fabs(x.lambda - a) <= 1e-12)
                    break;
            }
            behalten(x);
        }
        std::swap(vorige, probe);
    }
    return schwelle > best;
}

int Motion::minimaler_abstand(const Werkzeug& werkzeug, const double* Pw, const double* vorzugsrichtung,
                              double schwelle, double& lambda, double& abstand, double* normale,
                              double* kontaktpunkt) const
{
    double l = 0;
    Lage L;
    Fusspunkt f;
    double v[3];
    if (!minimum_suchen(werkzeug, Pw, schwelle, l, L, f, v))
        return -1;
    lambda = l;
    abstand = f.abstand;
    // At either end of the motion kontakt_normale answers with the shape's own normal and code 2.
    const bool am_ende = l > 1 - 1e-12 || l < 1e-12;
    return kontakt_normale(vorzugsrichtung, L, f, v, am_ende, normale, kontaktpunkt);
}

Bewegung::Bewegung(const double* P0, const double* a0, const double* P1, const double* a1, int modus)
    : m_modus(modus)
{
    for (int k = 0; k < 3; ++k)
    {
        m_start[k] = P0[k];
        m_ende[k] = P1[k];
        m_achse_start[k] = a0[k];
        m_achse_ende[k] = a1[k];
        m_ursprung[k] = P0[k];
        m_weg[k] = P1[k] - P0[k];
    }
    prof::bewegungs_matrix(a0, a1, m_matrix);
    matrix_mal_vektor(m_matrix, P0, m_verschiebung);
    for (double& c : m_verschiebung)
        c = -c;
    prof::transponieren(m_matrix, m_matrix_inv);
    matrix_mal_vektor(m_matrix, a1, m_achse_ende_lokal);
    // Rounding can push the product of two unit vectors just past 1, where acos would give NaN.
    m_winkel = std::acos(std::min(1.0, std::max(-1.0, prof::skalarprodukt(a0, a1))));
    matrix_mal_vektor(m_matrix, m_weg, m_weg_lokal);
    // Must stay last: lage reads the matrices, the shift and the end axis set above, and velocity
    // later needs this start pose.
    lage(0, m_lage_start);
}

void Bewegung::drehung(double lambda, double& c, double& s) const
{
    if (m_modus == 0)
    {
        c = std::cos(lambda * m_winkel);
        s = std::sin(lambda * m_winkel);
        return;
    }
    const double uy = lambda * m_achse_ende_lokal[1];
    const double uz = lambda * m_achse_ende_lokal[2] + (1 - lambda);
    const double l = std::sqrt(uy * uy + uz * uz);
    // Opposite axes blend through zero halfway: take the quarter turn there.
    if (l < 1e-12)
    {
        c = 0;
        s = 1;
        return;
    }
    c = uz / l;
    s = -uy / l;
}

// Maps world to tool coordinates so that the point m_start + lambda * m_weg lands on the local
// origin. The inverse is built from transposes, which holds because both factors are rotations.
void Bewegung::lage(double lambda, Lage& L) const
{
    double c, s;
    drehung(lambda, c, s);
    const double R[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    const double RT[9] = {1, 0, 0, 0, c, -s, 0, s, c};
    matrix_produkt(R, m_matrix, L.matrix);
    double a[3], b[3];
    matrix_mal_vektor(R, m_verschiebung, a);
    matrix_mal_vektor(R, m_weg_lokal, b);
    prof::linearkombination(1, a, -lambda, b, L.translation);
    matrix_produkt(m_matrix_inv, RT, L.matrix_inv);
    prof::linearkombination(1, m_start, lambda, m_weg, L.ursprung);
    L.gueltig = true;
}

// Derivative by lambda of the transposed rotation applied to X: cs and ss are the rates of the c
// and s from drehung, so both methods must change together.
void Bewegung::rotationsanteil(double lambda, const double* X, double* v) const
{
    double cs, ss;
    if (m_modus == 0)
    {
        cs = -m_winkel * std::sin(lambda * m_winkel);
        ss = m_winkel * std::cos(lambda * m_winkel);
    }
    else
    {
        const double a = m_achse_ende_lokal[1];
        const double b = m_achse_ende_lokal[2];
        const double w = lambda * b + (1 - lambda);
        const double q = lambda * a;
        const double d = std::sqrt(w * w + q * q);
        if (d < 1e-12)
            cs = ss = 0;
        else
        {
            const double g = 2 * (b - 1) * w + 2 * a * q;
            const double d3 = d * d * d;
            cs = (b - 1) / d - w * g / (2 * d3);
            ss = q * g / (2 * d3) - a / d;
        }
    }
    v[0] = 0;
    v[1] = cs * X[1] - ss * X[2];
    v[2] = ss * X[1] + cs * X[2];
}

void Bewegung::velocity(double lambda, const double* X, VelocityPart part, double* v) const
{
    double k[3] = {0, 0, 0};
    switch (part)
    {
    case VelocityPart::Translation:
        std::copy(m_weg_lokal, m_weg_lokal + 3, k);
        break;
    case VelocityPart::Rotation:
        rotationsanteil(lambda, X, k);
        break;
    case VelocityPart::Both:
        rotationsanteil(lambda, X, k);
        for (int i = 0; i < 3; ++i)
            k[i] += m_weg_lokal[i];
        break;
    default:
        intern::ausnahme("SweepDist::Bewegung::velocity", "Unknown member of enum VelocityPart.");
    }
    // k is expressed in the frame of the start pose, so that pose turns it to world coordinates at
    // any lambda.
    m_lage_start.richtung_nach_welt(k, v);
}
} // namespace SweepDist
