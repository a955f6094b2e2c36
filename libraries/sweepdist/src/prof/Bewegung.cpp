/*
 * Describes a tool move that shifts along a straight path while turning evenly, with lambda
 * running from 0 at the start to 1 at the end, and finds the span of lambda in which the tool
 * meets a simplex. The constructor prepares the motion frame from which lage builds a pose. The
 * contact queries test both ends first, then advance in steps too short to skip a contact by more
 * than a tiny minimum step, and finally narrow down each border. Discs need their own query
 * because their distance never turns negative.
 */
#include "sweepdist/prof/Bewegung.h"

#include "Pegasus.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Lage.h"
#include "sweepdist/prof/Vektor.h"
#include "sweepdist/prof/Werkzeug.h"

#include <misc/qnFastTrig.h>

#include <algorithm>
#include <cmath>

namespace prof
{
Bewegung::Bewegung(const double* A, const double* W, const double* B, const double* V)
{
    for (int k = 0; k < 3; ++k)
    {
        m_start[k] = A[k];
        m_ende[k] = B[k];
        m_achse_start[k] = W[k];
        m_achse_ende[k] = V[k];
        m_ursprung[k] = A[k];
        m_weg[k] = B[k] - A[k];
    }
    // The transpose serves as the inverse because the matrix is a rotation. m_verschiebung becomes
    // -R * A, so that R * p + m_verschiebung equals R * (p - A) and the start point maps to the
    // origin.
    bewegungs_matrix(W, V, m_rotation);
    transponieren(m_rotation, m_rotation_inv);
    matrix_mal_vektor(m_rotation, A, m_verschiebung);
    for (double& v : m_verschiebung)
        v = -v;
    // Rounding can push the product of two unit vectors just past 1, where acos would return NaN.
    const double c = std::min(1.0, std::max(-1.0, skalarprodukt(W, V)));
    m_winkel = std::acos(c);
    matrix_mal_vektor(m_rotation, m_weg, m_weg_lokal);
    m_weglaenge = laenge(m_weg);
}

// Maps a world point p to Rx * R * (p - (A + lambda * path)): the path is taken off in the motion
// frame before the turn about its x axis. At lambda 0 this leaves R and -R * A.
void Bewegung::lage(double lambda, Lage& pose) const
{
    const double phi = lambda * m_winkel;
    const double c = misc::FastCos(phi);
    const double s = misc::FastSin(phi);
    const double Rx[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    const double RxT[9] = {1, 0, 0, 0, c, -s, 0, s, c};
    matrix_produkt(Rx, m_rotation, pose.matrix);
    double v[3];
    linearkombination(1, m_verschiebung, -lambda, m_weg_lokal, v);
    matrix_mal_vektor(Rx, v, pose.translation);
    matrix_produkt(m_rotation_inv, RxT, pose.matrix_inv);
    double w[3] = {lambda * m_weg_lokal[0], lambda * m_weg_lokal[1], lambda * m_weg_lokal[2]};
    matrix_mal_vektor(m_rotation_inv, w, w);
    linearkombination(1, m_start, 1, w, pose.ursprung);
    pose.gueltig = true;
}

namespace
{
// The searches of one contact query: the distance of the simplex at lambda,
// the speed bounds of the motion for this tool, and the root finders.
class Kontaktsuche
{
public:
    // m_w bounds the speed that turning adds per unit of lambda, m_H adds the path length, and
    // m_s_min is the step in which the tool moves at most 1e-6. Each is computed from the one
    // before, so their declaration order must stay as it is.
    Kontaktsuche(const Bewegung& b, const Werkzeug& wz, Simplex& s)
        : m_b(b), m_wz(wz), m_s(s), m_w(b.winkel() * wz.huellradius), m_H(m_w + b.weglaenge()),
          m_s_min(1e-6 / m_H)
    {
    }

    double abstand(double lambda, double* dir) const { return abstand_bei(m_b, lambda, m_wz, m_s, dir); }
    double abstand(double lambda) const { return abstand_bei(m_b, lambda, m_wz, m_s); }

    // How fast the tool can approach along dir (g = +1 forward, -1 backward).
    double annaeherung(const double* dir, double g) const { return skalarprodukt(dir, m_b.weg()) * g + m_w; }

    // Walks from lambda towards target in steps the distance bound allows.
    // 1: no contact before target; 0: a touch at x (|dx| <= 1e-9); -1: a
    // penetration at x. lambda, dist and dir end at the last free parameter.
    int vorruecken(double& lambda, double& dist, double* dir, double target, double g, bool scheibe,
                   double& x, double& dx, double* dirx) const
    {
        // Without motion the distance cannot change, and m_s_min would be infinite.
        if (!(m_H > 0))
            return 1;
        if ((lambda - target) * g >= 0)
            return 1;
        for (;;)
        {
            double step;
            // This close, the direction is left out and the full speed bound m_H sets the step.
            if (dist < 1e-8)
                step = std::fabs(dist) / m_H;
            else
            {
                // A distance of 0.5 at rate 2 allows a step of 0.25. A rate of zero or less
                // excludes contact on the rest of the way.
                const double rate = annaeherung(dir, g);
                if (rate <= 0)
                    return 1;
                step = dist / rate;
            }
            x = lambda + g * step;
            if ((x - target) * g > 0)
                return 1;
            // The allowed step alone could creep towards a contact without end. The minimum step
            // guarantees progress; it is added for solids and is a lower limit for discs.
            step = scheibe ? std::max(step, m_s_min) : step + m_s_min;
            x = lambda + g * step;
            if ((x - target) * g > 0)
            {
                x = target;
                step = (target - lambda) * g;
            }
            dx = abstand(x, dirx);
            const bool beruehrt = scheibe ? std::fabs(dx) < 1e-9 : dx <= 1e-9;
            if (beruehrt)
            {
                // After a long step the free end moves up to two minimum steps before x. That is
                // still within the allowed step, and it gives the border search a narrow bracket.
                if (step > 2 * m_s_min)
                {
                    lambda = x - 2 * m_s_min * g;
                    dist = abstand(lambda, dir);
                }
                if (scheibe)
                    return 0;
                return std::fabs(dx) <= 1e-9 ? 0 : -1;
            }
            // A disc gives no negative distances: the simplex passed through
            // it when the nearest direction reversed within a minimum step.
            if (scheibe && step <= m_s_min && skalarprodukt(dir, dirx) < -0.9999)
                return -1;
            lambda = x;
            dist = dx;
            for (int k = 0; k < 3; ++k)
                dir[k] = dirx[k];
            if ((lambda - target) * g >= 0)
                return 1;
        }
    }

    // Advances from the free parameter lambda (distance dist, direction dir)
    // towards target: the border of the first contact met, or sonst(last
    // free parameter, its distance) when none comes before the target.
    template <class Sonst>
    double grenze(double lambda, double dist, double* dir, double target, double g, bool scheibe,
                  Sonst&& sonst) const
    {
        double x = 0, dx = 0, ux[3];
        const int r = vorruecken(lambda, dist, dir, target, g, scheibe, x, dx, ux);
        if (r > 0)
            return sonst(lambda, dist);
        if (r == 0)
            return g > 0 ? halbieren(lambda, dist, x, dx) : halbieren(x, dx, lambda, dist);
        if (scheibe)
            return g > 0 ? regula_falsi_scheibe(lambda, dist, dir, x, dx, ux)
                         : regula_falsi_scheibe(x, dx, ux, lambda, dist, dir);
        return g > 0 ? regula_falsi(lambda, dist, x, dx) : regula_falsi(x, dx, lambda, dist);
    }

    // Needs distances of opposite sign at a and c, so a mere touch has to go through halbieren.
    double regula_falsi(double a, double fa, double c, double fc) const
    {
        return intern::pegasus([this](double l) { return abstand(l); }, a, fa, c, fc);
    }

    // The border between a touching end (distance below 1e-9) and a free end.
    double halbieren(double a, double fa, double c, double fc) const
    {
        // e stays the touching end and f the free end, with g the distance at f. A touch can last
        // over a stretch without a change of sign, so the border is bisected; a width of 1 takes
        // 40 halvings to get below 1e-12. A midpoint below -1e-9 supplies the sign change
        // regula_falsi needs.
        double e = a, f = c, g = fc;
        if (!(fa < 1e-9))
        {
            e = c;
            f = a;
            g = fa;
        }
        while (std::fabs(e - f) > 1e-12)
        {
            const double mitte = 0.5 * (e + f);
            const double v = abstand(mitte);
            if (v > 1e-9)
            {
                f = mitte;
                g = v;
            }
            else if (v >= -1e-9)
                e = mitte;
            else
                return regula_falsi(f, g, mitte, v);
        }
        return 0.5 * (e + f);
    }

    // Where the nearest direction of a disc reverses between a and c.
    double regula_falsi_scheibe(double a, double da, const double* ua_in, double c, double dc,
                                const double* uc_in) const
    {
        double ua[3] = {ua_in[0], ua_in[1], ua_in[2]};
        double uc[3] = {uc_in[0], uc_in[1], uc_in[2]};
        for (int k = 0; k < intern::kPegasusSchritte && std::fabs(c - a) > 1e-12; ++k)
        {
            // Both distances are positive, so the secant treats dc as negative: a = 0, da = 3, c =
            // 1 and dc = 1 give x = 0.75.
            const double x = a + (c - a) * da / (da + dc);
            double ux[3];
            const double dx = abstand(x, ux);
            if (dx < 1e-9)
                return x;
            // For unit vectors this means opposite to within about 0.8 degrees. A reversal against
            // ua puts x beyond the border, one against uc puts it before; a direction that fits
            // neither ends the search with an exception.
            if (skalarprodukt(ux, ua) < -0.9999)
            {
                c = x;
                dc = dx;
                std::copy(ux, ux + 3, uc);
            }
            else if (skalarprodukt(ux, uc) < -0.9999)
            {
                a = x;
                da = dx;
                std::copy(ux, ux + 3, ua);
            }
            else
                throw BewegungsFehler();
        }
        return 0.5 * (a + c);
    }

private:
    const Bewegung& m_b;
    const Werkzeug& m_wz;
    Simplex& m_s;
    double m_w;
    double m_H;
    double m_s_min;
};
} // namespace

// Returns 0 with t unwritten, or 2 with the ends of the contact in t[0] and t[1].
int Bewegung::kontakt_intervall(const Werkzeug& werkzeug, Simplex& simplex, double* t, double l0,
                                double l1) const
{
    const Kontaktsuche su(*this, werkzeug, simplex);
    double d1[3], d0[3];
    const double f = su.abstand(l1, d1);
    double c = l1;
    if (f > 1e-8)
    {
        const double rate = su.annaeherung(d1, -1);
        if (rate <= 0)
            return 0;
        // No contact can lie after c. With l1 = 1, f = 0.2 and rate 0.5, c is 0.6; if the start at
        // l0 = 0 has h = 0.4 and rate 0.5, contact is impossible before 0.8, and the query ends
        // without a walk.
        c = l1 - f / rate;
        if (l0 > c)
            return 0;
    }
    const double h = su.abstand(l0, d0);
    if (h > 1e-8)
    {
        const double rate = su.annaeherung(d0, 1);
        if (rate <= 0 || l0 + h / rate > c)
            return 0;
    }
    // A contact at one end: the other end is found by advancing from that
    // end, so that a second contact in between is not mistaken for it.
    if (h <= 1e-9)
    {
        t[0] = l0;
        t[1] = f <= 1e-9 ? l1
                         : su.grenze(l1, f, d1, l0, -1, false,
                                     [&](double b, double hb) {
                                         return h < -1e-9 ? su.regula_falsi(l0, h, b, hb)
                                                          : su.halbieren(l0, h, b, hb);
                                     });
        return 2;
    }
    if (f <= 1e-9)
    {
        t[0] = su.grenze(l0, h, d0, l1, 1, false,
                         [&](double a, double ha)
                         { return f < -1e-9 ? su.regula_falsi(a, ha, l1, f) : su.halbieren(a, ha, l1, f); });
        t[1] = l1;
        return 2;
    }

    double a = l0, ha = h, x = 0, m = 0, dx[3];
    const int vor = su.vorruecken(a, ha, d0, l1, 1, false, x, m, dx);
    if (vor > 0)
        return 0;
    if (vor == 0)
    {
        t[0] = su.halbieren(a, ha, x, m);
        t[1] = su.halbieren(x, m, l1, f);
        return 2;
    }
    t[0] = su.regula_falsi(a, ha, x, m);
    // The walk back stops at x, which is known to be penetrated. If it meets nothing earlier, the
    // border lies between x and the last free parameter b.
    t[1] =
        su.grenze(l1, f, d1, x, -1, false, [&](double b, double hb) { return su.regula_falsi(x, m, b, hb); });
    return 2;
}

int Bewegung::kontakt_intervall_scheibe(const Werkzeug& werkzeug, Simplex& simplex, double* t, double l0,
                                        double l1) const
{
    const Kontaktsuche su(*this, werkzeug, simplex);
    double u0[3], u1[3];
    const double d = su.abstand(l0, u0);
    const double f = su.abstand(l1, u1);
    if (d <= 1e-9)
    {
        t[0] = l0;
        t[1] = f > 1e-9 ? su.grenze(l1, f, u1, l0, -1, true,
                                    [&](double b, double db) { return su.halbieren(l0, d, b, db); })
                        : l1;
        return 2;
    }
    if (f <= 1e-9)
    {
        t[0] = su.grenze(l0, d, u0, l1, 1, true,
                         [&](double a, double da) { return su.halbieren(a, da, l1, f); });
        t[1] = l1;
        return 2;
    }
    double a = l0, da = d, x = 0, dx = 0, ux[3];
    // a, da and u0 advance together, so the border search below gets a distance and direction that
    // belong to a.
    const int vor = su.vorruecken(a, da, u0, l1, 1, true, x, dx, ux);
    if (vor > 0)
        return 0;
    t[0] = vor < 0 ? su.regula_falsi_scheibe(a, da, u0, x, dx, ux) : su.halbieren(a, da, x, dx);
    // t[0] must be set first: if the walk back from l1 to x meets no contact, the interval shrinks
    // to that single parameter.
    t[1] = su.grenze(l1, f, u1, x, -1, true, [&](double, double) { return t[0]; });
    return 2;
}
} // namespace prof
