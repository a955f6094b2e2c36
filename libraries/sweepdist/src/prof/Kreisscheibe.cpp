/*
 * Answers the geometric queries of a flat disc without thickness, centred on the z axis at height
 * m_z_scheibe. The distance and the touch-point version of a query share one const worker with a
 * target pointer: null yields the distance alone, while the touch-point methods pass the member
 * tippunkt and so cannot be const. Directions run from the disc towards the queried object, and
 * contact gives distance 0. The line cut counts its parameter along P - t*D, whereas the distance
 * queries run along P + t*D.
 */
#include "sweepdist/prof/Kreisscheibe.h"

#include "KantenKontakt.h"
#include "Meridian.h"
#include "Toleranz.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kante.h"
#include "sweepdist/prof/Kegelschnitt.h"
#include "sweepdist/prof/Polynom.h"
#include "sweepdist/prof/Punkt.h"
#include "sweepdist/prof/Vektor.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace prof
{
using intern::kAufFlaeche;

namespace
{
// The point of the line P + t*D at height h (D.z != 0).
void scheibe_auf_hoehe(const double* P, const double* D, double h, double* out)
{
    linearkombination(1, P, (h - P[2]) / D[2], D, out);
}
} // namespace

Kreisscheibe::Kreisscheibe(double radius, double z_scheibe) : m_radius(radius), m_z_scheibe(z_scheibe)
{
    // The rim is the part of the disc farthest from the origin: radius 3 at height 4 gives 5.
    huellradius = std::sqrt(radius * radius + z_scheibe * z_scheibe);
}

// Takes the nearest disc point X, forms P - X and normalises it. The final answer is whether that
// direction fits the range given by na and nb; distance and direction are filled in either way.
bool Kreisscheibe::punkt_nah(const double* P, const double* na, int* sa, const double* nb, int* sb,
                             double* dir, double* dist, double* tp) const
{
    double X[3] = {P[0], P[1], m_z_scheibe};
    const double g = laenge_xy(P);
    // Over the disc the nearest point lies straight below or above P, otherwise P is pulled
    // radially onto the rim. With radius 2 at height 1, P = (5, 0, 5) gives X = (2, 0, 1), so the
    // distance is 5 and the direction (0.6, 0, 0.8).
    if (!(g < m_radius + kAufFlaeche))
    {
        X[0] = P[0] * m_radius / g;
        X[1] = P[1] * m_radius / g;
    }
    if (tp)
        std::copy(X, X + 3, tp);
    linearkombination(1, P, -1, X, dir);
    const double L = laenge(dir);
    // A point on the disc has no usable direction: dir keeps its tiny unnormalised remainder, and
    // the range check is skipped, so sa and sb are not written.
    if (L < 1e-9)
    {
        *dist = 0;
        return true;
    }
    *dist = L;
    for (int k = 0; k < 3; ++k)
        dir[k] /= L;
    return richtung_im_bereich(dir, na, sa, nb, sb);
}

bool Kreisscheibe::abstand_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb,
                                 double* dir, double* dist) const
{
    return punkt_nah(P, na, sa, nb, sb, dir, dist, nullptr);
}

bool Kreisscheibe::tippunkt_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb,
                                  double* dir, double* dist)
{
    return punkt_nah(P, na, sa, nb, sb, dir, dist, tippunkt);
}

// tp null: the distance; otherwise the touch-point variant, which treats a
// nearly horizontal line as the stretch from P to P + D even where it
// pierces the disc, and a horizontal line through the axis as that stretch.
bool Kreisscheibe::gerade_nah(const double* P, const double* D, const double* na, double* dir, double* dist,
                              double* tp) const
{
    const double r = m_radius;
    const double z = m_z_scheibe;
    setzen(dir, 0, 0, 0);
    // Only a proper distance is tested against na, with a little slack; the contact branches
    // return true without asking.
    auto ergebnis = [&] { return na ? skalarprodukt(dir, na) >= -1e-8 : true; };

    const double dxy = laenge_xy(D);
    if (dxy < 1e-9)
    {
        const double g = laenge_xy(P);
        // A vertical line meets the disc's plane at P.xy, so it either pierces the disc or is
        // nearest to the rim in a purely radial direction.
        if (g <= r + kAufFlaeche)
        {
            *dist = 0;
            if (tp)
                setzen(tp, P[0], P[1], z);
            return true;
        }
        setzen(dir, P[0] / g, P[1] / g, 0);
        *dist = g - r;
        if (tp)
            setzen(tp, r * P[0] / g, r * P[1] / g, z);
        return ergebnis();
    }

    double Q[3];
    // Q is used as the line's point nearest the axis and l as its parameter, so l between 0 and 1
    // means that Q lies on the stretch from P to P + D.
    const double l = intern::taille(P, D, Q);
    const double m = laenge_xy(Q);
    if (m < 1e-9)
    {
        if (std::fabs(D[2]) < 1e-9)
        {
            // The line runs level over the whole disc, so many points are equally near. The touch
            // point is taken from the stretch: the centre if the axis is crossed within it, else
            // P, else P + D, whichever is over the disc. A stretch wholly beside the disc throws
            // before dir and dist are set.
            if (tp)
            {
                double PD[3];
                linearkombination(1, P, 1, D, PD);
                if (-1e-9 <= l && l <= 1 + 1e-9)
                    setzen(tp, 0, 0, z);
                else if (laenge_xy(P) <= r + kAufFlaeche)
                    setzen(tp, P[0], P[1], z);
                else if (laenge_xy(PD) <= r + kAufFlaeche)
                    setzen(tp, PD[0], PD[1], z);
                else
                    throw WerkzeugFehler();
            }
            if (P[2] > z + kAufFlaeche)
            {
                dir[2] = 1;
                *dist = P[2] - z;
            }
            else if (P[2] < z - kAufFlaeche)
            {
                dir[2] = -1;
                *dist = z - P[2];
            }
            else
            {
                *dist = 0;
                return true;
            }
            return ergebnis();
        }
        double X[3];
        scheibe_auf_hoehe(P, D, z, X);
        const double xr = laenge_xy(X);
        if (xr <= r + kAufFlaeche)
        {
            *dist = 0;
            if (tp)
                std::copy(X, X + 3, tp);
            return true;
        }
        // The line lies in a vertical plane through the axis: the rim point
        // towards its crossing of the disc's plane is nearest.
        const double V[3] = {r * X[0] / xr, r * X[1] / xr, z};
        if (tp)
            std::copy(V, V + 3, tp);
        double F[3];
        // F is the foot of the rim point V on the line. For radius 1 at height 0, P = (3, 0, 0)
        // and D = (1, 0, 1), V is (1, 0, 0), the parameter is -1 and F = (2, 0, -1), which leaves
        // a distance of sqrt(2).
        linearkombination(1, P, (skalarprodukt(V, D) - skalarprodukt(P, D)) / skalarprodukt(D, D), D, F);
        linearkombination(1, F, -1, V, dir);
        *dist = laenge(dir);
        if (*dist < 1e-9)
            return true;
        for (int k = 0; k < 3; ++k)
            dir[k] /= *dist;
        return ergebnis();
    }

    if (!tp && std::fabs(D[2]) > 1e-9)
    {
        double X[3];
        scheibe_auf_hoehe(P, D, z, X);
        if (laenge_xy(X) <= r + kAufFlaeche)
        {
            *dist = 0;
            return true;
        }
    }

    // The first test must stay in front, because it keeps a zero D.z out of the division. From
    // here on the line counts only as the stretch P to P + D: its point nearest the axis, clamped
    // to the ends, is measured against the disc like a single point.
    if (std::fabs(D[2]) < 1e-6 || (dxy / D[2]) * (dxy / D[2]) > 1e9)
    {
        double Y[3];
        if (l < -1e-9)
            std::copy(P, P + 3, Y);
        else if (l > 1 + 1e-9)
            linearkombination(1, P, 1, D, Y);
        else
            std::copy(Q, Q + 3, Y);
        double G[3] = {Y[0], Y[1], z};
        const double yr = laenge_xy(Y);
        if (yr > r + kAufFlaeche)
        {
            G[0] = Y[0] * r / yr;
            G[1] = Y[1] * r / yr;
        }
        if (tp)
            std::copy(G, G + 3, tp);
        linearkombination(1, Y, -1, G, dir);
        *dist = laenge(dir);
        if (*dist < 1e-9)
            return true;
        for (int k = 0; k < 3; ++k)
            dir[k] /= *dist;
        return ergebnis();
    }

    // The line's profile is a hyperbola; its distance to the rim is measured
    // in the meridian half-plane.
    const double k = (dxy / D[2]) * (dxy / D[2]);
    // The squared radius of the line at height h is m^2 + k * (h - Q.z)^2. For P = (1, 0, 0) and D
    // = (0, 1, 1), k and m are 1, so at height 2 the radius is sqrt(5), that of the point (1, 2,
    // 2).
    const double hyperbel[3] = {k, Q[2], m};
    if (para_radius(hyperbel, z) <= r + kAufFlaeche)
    {
        *dist = 0;
        if (tp)
            scheibe_auf_hoehe(P, D, z, tp);
        return true;
    }
    // Profile points are ordered height first, then radius. The call also delivers zs, the height
    // at which the line comes nearest to the rim.
    const double rand[2] = {z, r};
    double zs = 0;
    *dist = para(rand, hyperbel, &zs);
    double Y[3];
    scheibe_auf_hoehe(P, D, zs, Y);
    // Scaling Y.xy by 1 - r / |Y.xy| leaves the radial gap between Y and the rim point in the same
    // meridian. The divisor cannot vanish, since lines that reach the axis were handled above.
    const double f = 1 - r / laenge_xy(Y);
    setzen(dir, Y[0] * f, Y[1] * f, Y[2] - z);
    const double L = laenge(dir);
    if (L < 1e-9)
    {
        if (tp)
        {
            std::copy(Y, Y + 3, tp);
            *dist = L;
        }
        return true;
    }
    for (int i = 0; i < 3; ++i)
        dir[i] /= L;
    // Stepping back from Y against dir by the distance lands on the rim point.
    if (tp)
        linearkombination(1, Y, -*dist, dir, tp);
    return ergebnis();
}

bool Kreisscheibe::abstand_gerade(const double* P, const double* D, const double* na, const double*,
                                  double* dir, double* dist) const
{
    return gerade_nah(P, D, na, dir, dist, nullptr);
}

bool Kreisscheibe::tippunkt_gerade(const double* P, const double* D, const double* na, const double*,
                                   double* dir, double* dist)
{
    return gerade_nah(P, D, na, dir, dist, tippunkt);
}

// Measures the plane through P with the unit normal n. The returned distance is a true length only
// for a unit n, and dir stays zero when the plane cuts the disc.
double Kreisscheibe::ebene_nah(const double* P, const double* n, double* dir, double* tp) const
{
    const double r = m_radius;
    const double z = m_z_scheibe;
    setzen(dir, 0, 0, 0);
    const double rho = laenge_xy(n);
    if (rho < 1e-9)
    {
        if (tp)
            setzen(tp, 0, 0, z);
        if (std::fabs(P[2] - z) < 1e-9)
            return 0;
        if (P[2] >= z)
        {
            dir[2] = 1;
            return P[2] - z;
        }
        dir[2] = -1;
        return z - P[2];
    }
    // The plane meets the disc's plane in the line at signed distance e from
    // the axis along n.xy.
    const double e = (skalarprodukt(P, n) - n[2] * z) / rho;
    // The trace passes within the rim, so the plane cuts the disc, and the touch point is the foot
    // of the axis on that trace.
    if (r >= std::fabs(e))
    {
        if (tp)
            setzen(tp, e * n[0] / rho, e * n[1] / rho, z);
        return 0;
    }
    if (tp)
    {
        const double s = e > 0 ? r : -r;
        setzen(tp, s * n[0] / rho, s * n[1] / rho, z);
    }
    // Compares the rim's extreme value along n, on the plane's side, with the plane's own value.
    // With radius 1, height 0 and n = (1, 0, 0), P.x = 3 gives v = -2 and dir = n, while P.x = -3
    // gives v = 2 and dir = -n; the distance is 2 both times.
    const double v = (e > r ? r * rho + z * n[2] : z * n[2] - r * rho) - skalarprodukt(P, n);
    if (v <= 0)
    {
        std::copy(n, n + 3, dir);
        return -v;
    }
    for (int k = 0; k < 3; ++k)
        dir[k] = -n[k];
    return v;
}

double Kreisscheibe::abstand_ebene(const double* P, const double* n, double* dir) const
{
    return ebene_nah(P, n, dir, nullptr);
}

double Kreisscheibe::tippunkt_ebene(const double* P, const double* n, double* dir)
{
    return ebene_nah(P, n, dir, tippunkt);
}

// A disc has no profile radius as a function of height, so the query is refused.
double Kreisscheibe::radius(double) const
{
    throw WerkzeugFehler();
}

// Delivers the parameters t at which P - t*D meets the disc, as a pair or not at all. A line
// within the disc's plane gives the two ends of its chord, a tangent the same value twice.
int Kreisscheibe::schnitt_gerade(const Punkt& punkt, const double* D, double* t) const
{
    const double* P = punkt.punkt;
    if (std::fabs(D[2]) < 1e-9)
    {
        if (std::fabs(P[2] - m_z_scheibe) > 1e-9)
            return 0;
        double w[2];
        switch (quadsolve(skalarprodukt_2d(D, D), -2 * skalarprodukt_2d(P, D),
                          skalarprodukt_2d(P, P) - m_radius * m_radius, w))
        {
        case 0:
            return 0;
        case 1:
            t[0] = t[1] = w[0];
            return 2;
        case 2:
            t[0] = w[0];
            t[1] = w[1];
            return 2;
        default:
            throw WerkzeugFehler();
        }
    }
    // A crossing line enters and leaves at the same parameter, as the disc has no thickness. P =
    // (0, 0, 5), D = (0, 0, 1) and a disc at height 2 give t = 3 twice.
    const double tau = (P[2] - m_z_scheibe) / D[2];
    double X[3];
    linearkombination(1, P, -tau, D, X);
    if (laenge_xy(X) > m_radius)
        return 0;
    t[0] = t[1] = tau;
    return 2;
}

// Returns one point Q of the cut with the plane n*x + d = 0, sought on the diameter along n.xy,
// where n*x runs through all its values on the disc.
int Kreisscheibe::schnitt_ebene(const double* n, double d, double* Q) const
{
    const double C[3] = {0, 0, m_z_scheibe};
    const double rho = laenge_xy(n);
    if (rho >= 1e-9)
    {
        const double A[3] = {m_radius * n[0] / rho, m_radius * n[1] / rho, m_z_scheibe};
        const double B[3] = {-A[0], -A[1], m_z_scheibe};
        double BA[3];
        linearkombination(1, B, -1, A, BA);
        const double nenner = skalarprodukt(n, BA);
        // A disc of radius 0 is its centre: cut only by a plane through it.
        if (nenner == 0)
        {
            if (skalarprodukt(n, A) + d != 0)
                return 0;
            std::copy(A, A + 3, Q);
            return 1;
        }
        // tau runs from 0 at A to 1 at B, and a value outside means that the plane misses the
        // disc. With radius 2, height 0, n = (1, 0, 0) and d = -1, tau is 0.25 and Q = (1, 0, 0).
        const double tau = (-d - skalarprodukt(n, A)) / nenner;
        if (tau < -1e-9 || tau > 1 + 1e-9)
            return 0;
        linearkombination(1, A, tau, BA, Q);
        return 1;
    }
    if (skalarprodukt(n, C) + d != 0)
        return 0;
    std::copy(C, C + 3, Q);
    return 1;
}

void Kreisscheibe::extrempunkte(const double* D, double, Extremum& plus, Extremum& minus) const
{
    const double dxy = laenge_xy(D);
    if (dxy < 1e-9)
    {
        for (Extremum* e : {&plus, &minus})
        {
            // Along the axis the whole disc is extreme in both directions, so art 2 reports centre
            // and radius; art 0 below stands for a single point.
            e->art = 2;
            setzen(e->p, 0, 0, m_z_scheibe);
            e->radius = m_radius;
        }
        return;
    }
    plus.art = minus.art = 0;
    setzen(plus.p, m_radius * D[0] / dxy, m_radius * D[1] / dxy, m_z_scheibe);
    setzen(minus.p, -plus.p[0], -plus.p[1], m_z_scheibe);
}

// Of the disc's two faces the one towards sign(k * D.z) counts; a rim point
// has the face normal and the radial direction as its normal fan.
int Kreisscheibe::seite(const double* P, const double* n, const double* D, int k) const
{
    if (std::fabs(D[2]) < 1e-9)
    {
        const double c = skalarprodukt(n, D) / (laenge(n) * laenge(D));
        return std::fabs(c + 1) * k < 1e-9 ? -1 : 1;
    }
    if (laenge_xy(P) < m_radius - kAufFlaeche)
    {
        if (std::fabs(n[2]) < 1e-9)
            return 0;
        // For k = 1 or -1 the result is the sign of k * D.z * n.z. With k = 1, D.z = -1 and n.z =
        // -0.5 it is 1.
        const bool gleich = k * n[2] > 0;
        if (D[2] > 0)
            return gleich ? 1 : -1;
        return gleich ? -1 : 1;
    }
    // At the rim n is held against both ends of the normal fan. One positive product is enough for
    // 1, but -1 needs both clearly negative; what remains is borderline and gives 0.
    const double d1 = P[0] * n[0] + P[1] * n[1];
    const double d2 = (k * D[2] < 0 ? -1 : 1) * n[2];
    if (d1 > 1e-8 || d2 > 1e-8)
        return 1;
    if (d1 < -1e-8 && d2 < -1e-8)
        return -1;
    return 0;
}

// Picks the disc points Q1 and Q2 of the swept plane n*x + d = 0 that can be touched first and
// last, and leaves times and edge parameters to ein_aus_setzen.
void Kreisscheibe::lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d,
                                  const double* e, double f, double& t_ein, int skip_ein, double& lambda_ein,
                                  double& t_aus, int skip_aus, double& lambda_aus, const double*) const
{
    const double r = m_radius;
    const double z = m_z_scheibe;
    double u[3] = {kante.richtung[0], kante.richtung[1], kante.richtung[2]};
    normieren(u);
    const double cxy = laenge_xy(u);
    const double rho = laenge_xy(n);
    double Q1[3], Q2[3];
    double w = 0;
    if (rho < 1e-9)
    {
        // The swept plane is the disc's plane: the rim points across the edge.
        setzen(Q1, r * u[1] / cxy, -r * u[0] / cxy, z);
        setzen(Q2, -Q1[0], -Q1[1], z);
    }
    else
    {
        // hd is the chord's signed distance from the axis and hc its half length, clamped at 0
        // where the plane just misses the rim. Radius 5, height 0, n = (1, 0, 0) and d = -3 give
        // hd = 3 and hc = 4, hence the points (3, -4) and (3, 4).
        const double hd = (-d - z * n[2]) / rho;
        const double hc = std::sqrt(std::max(0.0, r * r - hd * hd));
        const double mx = n[0] * hd / rho;
        const double my = n[1] * hd / rho;
        if (std::fabs(u[2]) < 1e-9)
        {
            // A horizontal edge meets the whole chord at once: its middle,
            // with the half chord as slack.
            setzen(Q1, mx, my, z);
            setzen(Q2, mx, my, z);
            w = hc;
        }
        else
        {
            setzen(Q1, mx + n[1] * hc / rho, my - n[0] * hc / rho, z);
            setzen(Q2, mx - n[1] * hc / rho, n[0] * hc / rho + my, z);
        }
    }
    intern::ein_aus_setzen(kante, D, e, f, Q1, Q2, w, w, t_ein, skip_ein, lambda_ein, t_aus, skip_aus,
                           lambda_aus);
}
} // namespace prof
