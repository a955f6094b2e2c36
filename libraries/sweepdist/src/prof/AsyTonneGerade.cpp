// The barrel's line distance, line cut and edge contact. The line distance
// picks one point of the line (the deepest where the line enters the tool,
// else the nearest) from the line's profile in the meridian half-plane: a
// vertical line, a line through the axis (a straight profile), a nearly
// horizontal stretch, or the conic profile of an oblique line, where the
// bisector curves are crossed by a regula falsi search; that point is then
// evaluated like a point. The line cut solves the quartic of the torus
// through the arc's circle in units of max(|r_bogen|, 1) about a point near
// the tool. The edge contact takes the section's extreme points along e: on
// a circle for a horizontal plane, on the fall line through the axis for a
// horizontal edge, else where the arc's normal lies in the plane across
// the edge, replaced by a face chord's end beyond a face.
#include "KantenKontakt.h"
#include "Pegasus.h"
#include "sweepdist/prof/AsyTonne.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kante.h"
#include "sweepdist/prof/Kegelschnitt.h"
#include "sweepdist/prof/Polynom.h"
#include "sweepdist/prof/Punkt.h"
#include "sweepdist/prof/Vektor.h"

#include <misc/qnFastTrig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace prof
{
namespace
{
// D[2] must not be zero, so horizontal lines have to be handled before a call.
void punkt_auf_hoehe(const double* P, const double* D, double z, double* X)
{
    linearkombination(1, P, (z - P[2]) / D[2], D, X);
}
} // namespace

// Finds the height between a and b where the line's profile crosses a bisector, with the Pegasus
// form of regula falsi. The difference G must not have the same sign at both ends, or it throws.
// The search stops at a bracket of 1e-9, a residual of 1e-10 or after 200 rounds; a b that already
// fits is returned at once.
double AsyTonne::pegasus_hoehe(const double* hyp, double a, double b, bool oben) const
{
    auto G = [&](double z) { return para_radius(hyp, z) - (oben ? parabel_oben(z) : parabel_unten(z)); };
    double Ga = G(a), Gb = G(b);
    if (Ga * Gb > 0)
        throw WerkzeugFehler();
    for (int k = 0; k < 200 && std::fabs(b - a) > 1e-9 && std::fabs(Gb) > 1e-10; ++k)
    {
        const double c = b - (b - a) * Gb / (Gb - Ga), Gc = G(c);
        // The crossing is still between a and the new point: scaling down the value kept for a
        // stops that end from sticking and slowing the search.
        if (Gc * Gb > 0)
            Ga = Ga * Gb / (Gc + Gb);
        else
        {
            a = b;
            Ga = Gb;
        }
        b = c;
        Gb = Gc;
    }
    return b;
}

// Reduces the line to one height on it and leaves distance, direction and range test to punkt_nah,
// apart from cases whose answer is known at once. Inside, the deepest point is the foot of the
// arc's centre on the profile or, if a face is nearer there, the profile's crossing with that
// face's bisector.
bool AsyTonne::gerade_nah(const double* P, const double* D, const double* na, const double* nb, double* dir,
                          double* dist, double* tp) const
{
    const double R = m_bogenradius, zb = m_z_bogen, rb = m_r_bogen, zu = m_z_unten, zo = m_z_oben,
                 zm = m_z_mitte, rt = m_r_treffpunkt;
    setzen(dir, 0, 0, 0);
    // Tie of the two faces at mid-height: fixed depth, zero direction, no range test.
    auto fest = [&](double x, double y, double z)
    {
        *dist = -m_hoehe / 2;
        if (tp)
            setzen(tp, x, y, z);
        return true;
    };
    auto weiter = [&](const double* X)
    {
        return tp ? punkt_nah(X, D, na, nullptr, nb, nullptr, dir, dist, tp, true)
                  : punkt_nah(X, D, na, nullptr, nb, nullptr, dir, dist, nullptr, true);
    };
    const double J = laenge_xy(D);
    double X[3];
    if (J < 1e-9)
    {
        const double w = laenge_xy(P);
        // For a vertical line decided by the widest circle: the direction is radial, so w must not
        // be zero. Only a line outside has its touch point moved to the circle; inside, it is the
        // line's own point at z_bogen.
        auto seitlich = [&](double d)
        {
            setzen(dir, P[0] / w, P[1] / w, 0);
            *dist = d;
            if (tp)
            {
                const double s = d > 0 ? (rb + R) / w : 1;
                setzen(tp, s * P[0], s * P[1], zb);
            }
            return na ? skalarprodukt(dir, na) >= 0 : true;
        };
        if (w > rb + R + 1e-9)
            return seitlich(w - (rb + R));
        if (!m_hoch && w <= rt + 1e-9)
            return fest(P[0], P[1], zm);
        // A vertical line comes closest to the arc's centre at z_bogen; if the arc is nearest
        // there, that is the deepest point. With centre (4, 0) and arc radius 5 the bisector lies
        // at 1, so w = 2 gives -3 while w = 0.5 has already returned as a tie.
        if ((zb >= zm && w >= parabel_oben(zb) - 1e-9) || (zb < zm && w >= parabel_unten(zb) - 1e-9))
        {
            if (w >= 1e-9)
                return seitlich(std::fmin(0.0, w - (rb + R)));
            // On the axis there is no radial direction, so punkt_nah has to treat the arc as
            // equally near all round.
            setzen(X, P[0], P[1], zb);
            return weiter(X);
        }
        double zs;
        // The larger rim pulls the arc's centre to its half, so the face on that side limits the
        // depth. Both formulas are the flat-line case of parabel_schnitt_oben and
        // parabel_schnitt_unten with f = w.
        if (m_r_oben >= m_r_unten)
        {
            const double U = R - zo;
            zs = ((w - rb) * (w - rb) - U * U + zb * zb) / (2 * (zb + U));
        }
        else
        {
            const double B = R + zu;
            zs = -((w - rb) * (w - rb) - B * B + zb * zb) / (2 * (B - zb));
        }
        setzen(X, P[0], P[1], zs);
        return weiter(X);
    }

    // Parameter of the line's point nearest to the axis, counted as P + t * D.
    const double tq = -skalarprodukt_2d(P, D) / skalarprodukt_2d(D, D);
    double Q[3];
    linearkombination(1, P, tq, D, Q);
    const double rq = laenge_xy(Q);
    if (rq < 1e-9)
    {
        if (std::fabs(D[2]) < 1e-9)
            return weiter(Q);
        if (std::fabs(zm - Q[2]) < 1e-9)
        {
            if (!m_hoch)
                return fest(0, 0, zm);
            if (std::fabs(zb - zm) < 1e-9)
            {
                *dist = -(rb + R);
                if (tp)
                    setzen(tp, 0, 0, zm);
                return true;
            }
            const double sigma = std::fabs(J / D[2]);
            // The profile is a V with its tip on the axis and radius sigma * |z - z_mitte|. If it
            // opens at least this wide, both branches lead away from the arc's centre, and the tip
            // is the deepest point.
            if (std::fabs((zb - zm) / rb) <= sigma)
                return weiter(Q);
            // Otherwise the deepest point is on the branch on the centre's side; g is the height
            // of the centre's foot on it, counted from z_mitte.
            const double sg = zb <= zm ? -sigma : sigma;
            const double g = (rb * sg + zb - zm) / (sg * sg + 1);
            const double F[2] = {zm + g, sg * g};
            double zs = F[0];
            double z[2];
            if (sg < 0)
            {
                // A foot at or past the bottom face, or nearer to the face than to the arc, gives
                // way to the bisector crossing.
                if (F[0] <= zu || F[1] < parabel_unten(F[0]) - 1e-9)
                {
                    const int k = parabel_schnitt_unten(-sigma, 0, z);
                    if (k == 0)
                        throw WerkzeugFehler();
                    zs = z[k - 1];
                }
            }
            else if (F[0] >= zo || F[1] < parabel_oben(F[0]) - 1e-9)
            {
                if (parabel_schnitt_oben(sigma, 0, z) == 0)
                    throw WerkzeugFehler();
                zs = z[0];
            }
            punkt_auf_hoehe(P, D, zs, X);
            return weiter(X);
        }
        double Xm[3];
        punkt_auf_hoehe(P, D, zm, Xm);
        const double f = laenge_xy(Xm);
        // Slope of the branch that has radius 0 at Q and f at z_mitte. The steps below match those
        // of ebene_nah, with this branch as the trace.
        const double l = f / (zm - Q[2]);
        if (!m_hoch && f < rt + 1e-9)
            return fest(Xm[0], Xm[1], Xm[2]);
        const double steil = (zb - zm) / (f - rb);
        double zs = zm;
        if (std::fabs(l - steil) >= 1e-9)
        {
            double nu[2] = {-l, 1};
            normieren_2d(nu);
            const double s = nu[0] * (zm - zb) + nu[1] * (f - rb);
            double F[2] = {zb + s * nu[0], rb + s * nu[1]};
            double a = std::fabs(s);
            if (F[1] < 0)
            {
                // The branch ends at the axis, so a foot past it becomes the tip Q.
                F[0] = Q[2];
                F[1] = 0;
                a = std::hypot(F[0] - zb, F[1] - rb);
            }
            const bool unten = l > steil;
            const double* g = unten ? m_grenze_unten : m_grenze_oben;
            const double ga = unten ? m_grenze_unten_abstand : m_grenze_oben_abstand;
            const double zf = unten ? zu : zo, rf = unten ? m_r_unten : m_r_oben;
            bool kurve = false;
            if (g[0] * F[0] + g[1] * F[1] + ga < 0)
            {
                // If the line passes outside the rim, the rim is the nearest part of the tool, and
                // zs is the foot of the rim point on the line.
                if (rf < f + l * (zf - zm))
                    zs = zm + ((rf - f) * l + (zf - zm)) / (l * l + 1);
                else
                    kurve = true;
            }
            else if (a <= R && F[1] <= (unten ? parabel_unten(F[0]) : parabel_oben(F[0])) - 1e-9)
                kurve = true;
            else
                zs = F[0];
            if (kurve)
            {
                double z[2];
                const int k = unten ? parabel_schnitt_unten(l, f, z) : parabel_schnitt_oben(l, f, z);
                if (k == 0)
                    throw WerkzeugFehler();
                zs = unten ? z[k - 1] : z[0];
            }
        }
        punkt_auf_hoehe(P, D, zs, X);
        return weiter(X);
    }

    // For a nearly horizontal line the slope J / D[2] is too large for a search by height. The
    // point nearest to the axis is taken instead, limited to the stretch from P to P + D.
    if (std::fabs(D[2]) < 1e-6 || (J / D[2]) * (J / D[2]) > 1e9)
    {
        if (tq <= -1e-9)
            std::copy(P, P + 3, X);
        else if (tq >= 1 + 1e-9)
            linearkombination(1, P, 1, D, X);
        else
            std::copy(Q, Q + 3, X);
        return weiter(X);
    }

    // Squared slope, waist height and waist radius of the profile r^2 = rq^2 + slope^2 * (z -
    // Q.z)^2. P = (3, 0, 0) and D = (0, 1, 2) give 0.25, 0 and 3, so the radius at z = 8 is sqrt(9
    // + 16) = 5.
    const double hyp[3] = {(J / D[2]) * (J / D[2]), Q[2], rq};
    auto r = [&](double z) { return para_radius(hyp, z); };
    if (!m_hoch && r(zm) < rt + 1e-9)
    {
        double Xm[3];
        punkt_auf_hoehe(P, D, zm, Xm);
        return fest(Xm[0], Xm[1], Xm[2]);
    }
    double zs;
    // At z_mitte the profile is not below the tie radius, and at z_bogen it is at most r_bogen,
    // which no bisector value falls below. The search therefore has its change of sign.
    if (!m_hoch && rb >= r(zb))
        zs = pegasus_hoehe(hyp, zm, zb, zm <= zb);
    else
    {
        const double C[2] = {zb, rb};
        double Fz = 0;
        // Fz plays the part that the foot of the arc's centre has for a straight profile.
        para(C, hyp, &Fz);
        const double F[2] = {Fz, r(Fz)};
        if (im_sektor(F[0], F[1]) < 0)
        {
            if (Fz <= zm)
            {
                const double rand[2] = {zu, m_r_unten};
                // A line passing outside the bottom rim is nearest to the rim itself. Otherwise
                // the search interval is cut off at the face, where the bisector has the rim
                // radius, so the profile is not above it there.
                if (Fz < zu && r(zu) > m_r_unten - 1e-9)
                    para(rand, hyp, &zs);
                else
                    zs = pegasus_hoehe(hyp, zm, std::fmax(zu, Fz), false);
            }
            else
            {
                const double rand[2] = {zo, m_r_oben};
                if (Fz > zo && r(zo) > m_r_oben - 1e-9)
                    para(rand, hyp, &zs);
                else
                    zs = pegasus_hoehe(hyp, zm, std::fmin(zo, Fz), true);
            }
        }
        else if (std::hypot(F[0] - zb, F[1] - rb) > R)
            zs = Fz;
        else if (std::fabs(Fz - zm) < 1e-9)
            zs = zm;
        else if (Fz < zm)
            zs = F[1] > parabel_unten(Fz) - 1e-9 ? Fz : pegasus_hoehe(hyp, zm, Fz, false);
        else
            zs = F[1] > parabel_oben(Fz) - 1e-9 ? Fz : pegasus_hoehe(hyp, zm, Fz, true);
    }
    punkt_auf_hoehe(P, D, zs, X);
    return weiter(X);
}

bool AsyTonne::abstand_gerade(const double* P, const double* D, const double* na, const double* nb,
                              double* dir, double* dist) const
{
    return gerade_nah(P, D, na, nb, dir, dist, nullptr);
}

bool AsyTonne::tippunkt_gerade(const double* P, const double* D, const double* na, const double* nb,
                               double* dir, double* dist)
{
    return gerade_nah(P, D, na, nb, dir, dist, tippunkt);
}

// Gives the entry and exit parameters in ascending order and returns 0 or 2; a tangent line gives
// the same value twice. The line is counted as P - t * D here, with the opposite sign to
// gerade_nah.
int AsyTonne::schnitt_gerade(const Punkt& punkt, const double* D, double* t) const
{
    const double* P = punkt.punkt;
    const double R = m_bogenradius, zb = m_z_bogen, rb = m_r_bogen, zu = m_z_unten, zo = m_z_oben;
    auto geordnet = [&](double a, double b)
    {
        t[0] = std::min(a, b);
        t[1] = std::max(a, b);
        return 2;
    };
    if (laenge_xy(D) < 1e-9)
    {
        const double c = laenge_xy(P);
        double ta, tb;
        // Within both rims the line runs from face to face. Farther out the arc cuts it at z_bogen
        // - h and z_bogen + h, unless a face comes first: centre (4, 0), arc radius 5 and c = 4
        // give h = 3, the stretch from 1 to 7.
        if (c <= m_r_unten && c <= m_r_oben)
        {
            ta = (P[2] - zo) / D[2];
            tb = (P[2] - zu) / D[2];
        }
        else
        {
            if (c > R + rb)
                return 0;
            const double h = std::sqrt(std::max(0.0, R * R - (c - rb) * (c - rb)));
            ta = (P[2] - std::max(zu, zb - h)) / D[2];
            tb = (P[2] - std::min(zo, zb + h)) / D[2];
        }
        return geordnet(ta, tb);
    }
    if (std::fabs(D[2]) < 1e-9)
    {
        if (P[2] < zu || P[2] > zo)
            return 0;
        // Radius of the barrel at the line's height, which reduces the cut to a line and a circle.
        const double rho = rb + std::sqrt(std::max(0.0, R * R - (P[2] - zb) * (P[2] - zb)));
        double w[2];
        const int k = quadsolve(skalarprodukt_2d(D, D), -2 * skalarprodukt_2d(P, D),
                                skalarprodukt_2d(P, P) - rho * rho, w);
        if (k == 0)
            return 0;
        return geordnet(w[0], k == 2 ? w[1] : w[0]);
    }

    auto L = [&](double x, double* out) { linearkombination(1, P, -x, D, out); };
    const double tq = skalarprodukt_2d(P, D) / skalarprodukt_2d(D, D);
    double Q[3];
    L(tq, Q);
    const double weit = R + rb + 1e-9;
    if (laenge_xy(Q) > weit)
        return 0;
    const double t0 = (P[2] - zu) / D[2], t1 = (P[2] - zo) / D[2];
    double X0[3], X1[3];
    L(t0, X0);
    L(t1, X1);
    // The radius grows on both sides of the waist Q. With the waist beyond a face and the line
    // already outside the widest circle at that face, it stays outside over the whole height.
    if ((Q[2] < zu && laenge_xy(X0) > weit) || (Q[2] > zo && laenge_xy(X1) > weit))
        return 0;
    const bool null_zuerst = t0 <= t1;
    // From here a and b bound the stretch between the face planes; Xa, Xb, ra and rbd follow the
    // same order.
    double a = null_zuerst ? t0 : t1, b = null_zuerst ? t1 : t0;
    const double* Xa = null_zuerst ? X0 : X1;
    const double* Xb = null_zuerst ? X1 : X0;
    const double ra = null_zuerst ? m_r_unten : m_r_oben, rbd = null_zuerst ? m_r_oben : m_r_unten;
    // Both ends lie on the face discs, and since the barrel is convex the line cannot cross the
    // arc in between.
    if (laenge_xy(Xa) < ra + 1e-9 && laenge_xy(Xb) < rbd + 1e-9)
        return geordnet(a, b);

    if (std::fabs(rb) < 1e-9)
    {
        // A zone of the sphere about (0, 0, z_bogen).
        const double q[3] = {P[0], P[1], P[2] - zb};
        double w[2];
        const int k =
            quadsolve(skalarprodukt(D, D), -2 * skalarprodukt(D, q), skalarprodukt(q, q) - R * R, w);
        if (k == 0)
            return 0;
        if (k == 1)
        {
            if (a <= w[0] && w[0] <= b)
                return geordnet(w[0], w[0]);
            return 0;
        }
        if (k != 2)
            throw WerkzeugFehler();
        // The cut is the overlap of [a, b] with the sphere's interval [w[0], w[1]].
        if (b < w[0] || a > w[1])
            return 0;
        return geordnet(std::max(a, w[0]), std::min(b, w[1]));
    }

    const double F = std::fmax(std::fabs(rb), 1.0);
    const double* S = Q;
    double c = tq;
    // The quartic is set up about a point near the tool to keep its coefficients moderate: Q if
    // its height is in range, else the end on the face nearer to Q. The two ends are a full hoehe
    // apart, so a quarter of it tells them apart reliably.
    if (!(zu <= Q[2] && Q[2] <= zo))
    {
        const double zf = Q[2] < zu ? zu : zo;
        if (std::fabs(Xa[2] - zf) < m_hoehe / 4)
        {
            S = Xa;
            c = a;
        }
        else
        {
            S = Xb;
            c = b;
        }
    }
    const double s[3] = {S[0] / F, S[1] / F, (S[2] - zb) / F};
    // Links the two parameters: a root x of the quartic belongs to t = c + x / K.
    const double K = laenge(D) / F;
    const double u[3] = {D[0] / laenge(D), D[1] / laenge(D), D[2] / laenge(D)};
    const double M = rb / F, Rs = R / F;
    // Squaring |p|^2 + M^2 - Rs^2 = 2 * M * |p.xy| for p = s - x * u gives the quartic. koeff
    // holds it in ascending powers, while quartsolve takes the highest first.
    const double O = skalarprodukt(u, u), E = -2 * skalarprodukt(s, u),
                 Lk = skalarprodukt(s, s) + M * M - Rs * Rs;
    const double koeff[5] = {Lk * Lk - 4 * M * M * skalarprodukt_2d(s, s),
                             2 * E * Lk + 8 * M * M * skalarprodukt_2d(s, u),
                             E * E + 2 * O * Lk - 4 * M * M * skalarprodukt_2d(u, u), 2 * O * E, O * O};
    double x[4];
    const int n = quartsolve(koeff[4], koeff[3], koeff[2], koeff[1], koeff[0], x);
    const bool a_aussen = laenge_xy(Xa) / F >= ra / F + 1e-9, b_aussen = laenge_xy(Xb) / F >= rbd / F + 1e-9;
    if (n == 0)
    {
        // If one end lies on a face disc, the line has to leave through the arc, so a missing root
        // is an error and not a miss.
        if (a_aussen && b_aussen)
            return 0;
        std::fprintf(stderr, "erforderliche Loesung anscheinend nicht vorhanden!");
        throw WerkzeugFehler();
    }
    double erste = 0, letzte = 0;
    int angenommen = 0;
    for (int i = 0; i < n; ++i)
    {
        const double tw = c + nullstelle_verbessern(4, koeff, x[i], 1) / K;
        if (tw < a || tw > b)
            continue;
        // For a negative r_bogen the torus has a second sheet outside the barrel, from the arc's
        // circle mirrored at the axis. Only points at distance R from the centre on their own side
        // of the axis are kept. For a positive r_bogen the extra sheet lies inside, between the
        // first and last root, which needs the roots in sorted order.
        if (rb <= 0)
        {
            double Y[3];
            L(tw, Y);
            const double rY = laenge_xy(Y);
            const double k = rY > 0 ? 1 - rb / rY : 0;
            const double v[3] = {k * Y[0], k * Y[1], Y[2] - zb};
            if (std::fabs(laenge(v) - R) >= 1e-9)
                continue;
        }
        if (angenommen == 0)
            erste = tw;
        letzte = tw;
        ++angenommen;
    }
    if (a_aussen && b_aussen)
    {
        if (angenommen == 0)
            return 0;
        return geordnet(erste, letzte);
    }
    if (angenommen == 0)
        throw WerkzeugFehler();
    // The end on a face disc stays, and the other is replaced by the arc crossing.
    if (!a_aussen)
        b = letzte;
    else
        a = erste;
    return geordnet(a, b);
}

// Finds the section's end points Q1 and Q2 and leaves the conversion into t and lambda to
// ein_aus_setzen. The swept plane is n * x + d = 0, with n a unit vector. w1 and w2 stay 0 where
// the section ends in a point, and take a width from the chord where it ends on a face.
void AsyTonne::lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d, const double* e,
                              double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                              int skip_aus, double& lambda_aus, const double* schnittpunkt) const
{
    const double R = m_bogenradius, zb = m_z_bogen, rb = m_r_bogen, zu = m_z_unten, zo = m_z_oben;
    double Q1[3], Q2[3], w1 = 0, w2 = 0;
    const double v = laenge_xy(n);
    if (v < 1e-9)
    {
        // The plane is horizontal, so its height comes from schnittpunkt, which is read in this
        // case only.
        const double zh = schnittpunkt[2];
        const double rh = rb + std::sqrt(std::max(0.0, R * R - (zh - zb) * (zh - zb)));
        double eh[2] = {e[0], e[1]};
        normieren_2d(eh);
        setzen(Q1, rh * eh[0], rh * eh[1], zh);
        setzen(Q2, -rh * eh[0], -rh * eh[1], zh);
    }
    else if (std::fabs(kante.richtung[2]) < 1e-9)
    {
        // The fall line of the plane in the meridian of n: the line
        // v * s + n.z * z + d = 0 of the (s, z) plane, run upwards along
        // (-n.z, v).
        const double nh[2] = {n[0] / v, n[1] / v};
        // Signed positions of the fall line on the two face planes. Compared with the rim radii
        // they tell whether it leaves through a face or the arc, and on which side.
        const double s0 = (-d - n[2] * zu) / v, s1 = (-d - n[2] * zo) / v;
        auto punkt = [&](double sp, double z, double* out) { setzen(out, sp * nh[0], sp * nh[1], z); };
        // Its crossings of the arc circle on the + or - side, lower first,
        // from the foot of the circle's centre on it (the same roots as
        // counted from the bottom height, without the cancellation there
        // when the plane is nearly horizontal).
        auto kreis = [&](bool plus, double* unten, double* oben)
        {
            const double ring = plus ? rb : -rb;
            // Signed distance of the circle's centre from the line, valid because (v, n.z) has
            // unit length; h is half the chord. Steps of -h and h along (-n.z, v) from the foot
            // give the lower and the upper crossing.
            const double abstand = v * ring + n[2] * zb + d;
            const double fs = ring - abstand * v, fz = zb - abstand * n[2];
            const double q = R * R - abstand * abstand;
            if (q < 0)
                return 0;
            const double h = std::sqrt(q);
            punkt(fs + h * n[2], fz - h * v, unten);
            punkt(fs - h * n[2], fz + h * v, oben);
            return q == 0 ? 1 : 2;
        };
        auto zwei = [&](bool plus, double* unten, double* oben)
        {
            if (kreis(plus, unten, oben) != 2)
                throw WerkzeugFehler();
        };
        // The arc length along the fall line, up to a constant.
        auto weg = [&](const double* X) { return v * X[2] - n[2] * (X[0] * nh[0] + X[1] * nh[1]); };
        const bool innen0 = std::fabs(s0) <= m_r_unten, innen1 = std::fabs(s1) <= m_r_oben;
        double U[3], O[3];
        if (innen0)
            punkt(s0, zu, Q1);
        if (innen1)
            punkt(s1, zo, Q2);
        if (innen0 && innen1)
        {
            w1 = std::sqrt(std::max(0.0, m_r_unten * m_r_unten - s0 * s0)) / 2;
            w2 = std::sqrt(std::max(0.0, m_r_oben * m_r_oben - s1 * s1)) / 2;
        }
        else if (innen0)
        {
            w1 = std::sqrt(std::max(0.0, m_r_unten * m_r_unten - s0 * s0));
            // The lower end is on the bottom face already, so only the upper crossing counts and U
            // is discarded.
            zwei(s1 > m_r_oben, U, Q2);
        }
        else if (innen1)
        {
            w2 = std::sqrt(std::max(0.0, m_r_oben * m_r_oben - s1 * s1));
            zwei(s0 > m_r_unten, Q1, O);
        }
        else if ((s0 > 0) == (s1 > 0))
        {
            // Both ends lie on the same side of the arc; a tangent line with a single crossing is
            // accepted.
            if (kreis(s0 > 0, Q1, Q2) == 0)
                throw WerkzeugFehler();
        }
        else
        {
            // Across the axis the section in the meridian is the union of
            // the two discs for r_bogen >= 0, their intersection (a lens)
            // for r_bogen < 0, whose ends are the inner crossings.
            zwei(true, Q1, Q2);
            zwei(false, U, O);
            const bool vereinigung = rb >= 0;
            // For the union the lower of the two lower crossings becomes Q1, for the lens the
            // higher one; Q2 is chosen the other way round.
            if ((weg(U) < weg(Q1)) == vereinigung)
                std::copy(U, U + 3, Q1);
            if ((weg(O) > weg(Q2)) == vereinigung)
                std::copy(O, O + 3, Q2);
        }
    }
    else
    {
        // The arc points whose normal cos(th) n + sin(th) e lies in the plane
        // across the edge and which lie in the swept plane.
        const double nn = skalarprodukt_2d(n, n), ne = skalarprodukt_2d(n, e), ee = skalarprodukt_2d(e, e);
        const double dz = d + n[2] * zb;
        // Says whether the arc point with normal cos(th) n + sin(th) e lies in the plane: zero if
        // it does. The equation is multiplied by R * S, so nothing is divided by the normal's
        // horizontal length S, which may vanish.
        auto G = [&](double th)
        {
            const double co = misc::FastCos(th), si = misc::FastSin(th);
            const double S = std::sqrt(std::max(0.0, co * co * nn + 2 * co * si * ne + si * si * ee));
            return R * S * (R * co + dz) + R * rb * (nn * co + ne * si);
        };
        const double pi = 4 * std::atan(1.0);
        // th = 0 and th = pi are the extremes along n and -n. Opposite signs mean that the plane
        // passes between them, equal signs that it misses. At a zero the plane only touches, and
        // both points coincide.
        const double G0 = G(0), Gpi = G(pi);
        double th1, th2;
        if (std::fabs(G0) < 1e-15)
            th1 = th2 = 0;
        else if (std::fabs(Gpi) < 1e-15)
            th1 = th2 = pi;
        else
        {
            if (G0 * Gpi > 0)
                throw WerkzeugFehler();
            // One root is sought on either side of th = 0, the first towards e and the second away
            // from it. Gpi also serves for -pi, because G has period 2 * pi.
            th1 = intern::pegasus(G, 0, G0, pi, Gpi, 1e-15, 1e-10);
            th2 = intern::pegasus(G, 0, G0, -pi, Gpi, 1e-15, 1e-10);
        }
        auto punkt = [&](double th, double* out)
        {
            double w[3];
            linearkombination(R * misc::FastCos(th), n, R * misc::FastSin(th), e, w);
            const double rw = laenge_xy(w);
            if (rw < 1e-15)
                throw WerkzeugFehler();
            // The term rb / rw adds the horizontal step of length r_bogen from the axis to the
            // arc's centre.
            setzen(out, w[0] * (1 + rb / rw), w[1] * (1 + rb / rw), w[2] + zb);
        };
        punkt(th1, Q1);
        punkt(th2, Q2);
        const double nh[2] = {n[0] / v, n[1] / v};
        // Turns the chord direction g towards e, so a point moved to a chord end keeps its side:
        // Q1 towards e, Q2 away from it.
        const double sigma = n[1] * e[0] - n[0] * e[1] < 0 ? -1 : 1;
        const double g[2] = {n[1] / v, -n[0] / v};
        // A point beyond a face goes to the end of that face's chord on its side.
        auto flaeche = [&](double zf, double rf)
        {
            // The exact comparison works because zo itself is passed in.
            const bool ueber = zf == zo;
            auto jenseits = [&](const double* q) { return ueber ? q[2] > zf : q[2] < zf; };
            if (!jenseits(Q1) && !jenseits(Q2))
                return;
            // Distance of the plane's chord from the axis. A point beyond a face whose disc the
            // plane does not reach is a contradiction and throws.
            const double sf = (-d - zf * n[2]) / v;
            if (std::fabs(sf) > rf + 1e-9)
                throw WerkzeugFehler();
            const double h = std::sqrt(std::max(0.0, rf * rf - sf * sf));
            if (jenseits(Q1))
                setzen(Q1, sf * nh[0] + sigma * h * g[0], sf * nh[1] + sigma * h * g[1], zf);
            if (jenseits(Q2))
                setzen(Q2, sf * nh[0] - sigma * h * g[0], sf * nh[1] - sigma * h * g[1], zf);
        };
        flaeche(zo, m_r_oben);
        flaeche(zu, m_r_unten);
    }
    intern::ein_aus_setzen(kante, D, e, f, Q1, Q2, w1, w2, t_ein, skip_ein, lambda_ein, t_aus, skip_aus,
                           lambda_aus);
}
} // namespace prof
