/*
 * Answers the queries of a ball whose centre lies on the z axis, one radius above m_z_unten.
 * Nearly all of them shift the problem to the centre m_z_mitte, measure from there and subtract
 * the radius, so distances are negative inside the ball, down to minus the radius at the centre.
 * The touch-point methods use the same calculation as the distance methods and also fill the
 * member tippunkt. Normals and extreme directions must be unit vectors, as they are not normalised
 * here.
 */
#include "sweepdist/prof/Kugel.h"

#include "KantenKontakt.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kante.h"
#include "sweepdist/prof/Polynom.h"
#include "sweepdist/prof/Punkt.h"
#include "sweepdist/prof/Vektor.h"

#include <algorithm>
#include <cmath>

namespace prof
{
Kugel::Kugel(double radius, double z_unten)
{
    if (radius < 1e-9)
        throw WerkzeugFehler();
    m_radius = radius;
    m_z_unten = z_unten;
    m_z_oben = 2 * radius + z_unten;
    m_z_mitte = radius + z_unten;
    // The farthest point lies beyond the centre as seen from the origin. Radius 2 with z_unten =
    // -1 puts the centre at height 1 and gives 3, the top.
    huellradius = std::fabs(radius + z_unten) + radius;
}

bool Kugel::punkt_nah(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                      double* dist, double* tp) const
{
    dir[0] = P[0];
    dir[1] = P[1];
    dir[2] = P[2] - m_z_mitte;
    const double L = laenge(dir);
    // At the centre no direction is preferred, so the range check is skipped and sa and sb are not
    // written.
    if (L < 1e-9)
    {
        *dist = -m_radius;
        if (tp)
            std::copy(P, P + 3, tp);
        return true;
    }
    *dist = L - m_radius;
    for (int k = 0; k < 3; ++k)
        dir[k] /= L;
    if (tp)
    {
        // A point within the ball is its own touch point; only an outer one is projected onto the
        // surface.
        if (L <= m_radius)
            std::copy(P, P + 3, tp);
        else
        {
            tp[0] = m_radius * dir[0];
            tp[1] = m_radius * dir[1];
            tp[2] = m_z_mitte + m_radius * dir[2];
        }
    }
    return richtung_im_bereich(dir, na, sa, nb, sb);
}

bool Kugel::abstand_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                          double* dist) const
{
    return punkt_nah(P, na, sa, nb, sb, dir, dist, nullptr);
}

bool Kugel::tippunkt_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                           double* dist)
{
    return punkt_nah(P, na, sa, nb, sb, dir, dist, tippunkt);
}

bool Kugel::gerade_nah(const double* P, const double* D, const double* na, double* dir, double* dist,
                       double* tp) const
{
    const double DD = skalarprodukt(D, D);
    // Without a direction there is no line, and the division below would fail.
    if (DD < 1e-18)
        throw WerkzeugFehler();
    // Parameter of the centre's foot on the unbounded line; there is no clamping to the stretch P
    // to P + D. With the centre at the origin, radius 2, P = (3, 4, 0) and D = (0, 1, 0), t is -4,
    // the foot (3, 0, 0) and the distance 1.
    const double t = (D[2] * m_z_mitte - skalarprodukt(P, D)) / DD;
    dir[0] = P[0] + t * D[0];
    dir[1] = P[1] + t * D[1];
    dir[2] = P[2] + t * D[2] - m_z_mitte;
    const double L = laenge(dir);
    if (L < 1e-9)
    {
        *dist = -m_radius;
        if (tp)
        {
            tp[0] = tp[1] = 0;
            tp[2] = m_z_mitte;
        }
        return true;
    }
    for (int k = 0; k < 3; ++k)
        dir[k] /= L;
    *dist = L - m_radius;
    if (tp)
    {
        // The foot itself serves when it lies in the ball, otherwise the surface point towards it.
        const double s = std::min(L, m_radius);
        tp[0] = s * dir[0];
        tp[1] = s * dir[1];
        tp[2] = m_z_mitte + s * dir[2];
    }
    return na ? skalarprodukt(dir, na) >= 0 : true;
}

bool Kugel::abstand_gerade(const double* P, const double* D, const double* na, const double*, double* dir,
                           double* dist) const
{
    return gerade_nah(P, D, na, dir, dist, nullptr);
}

bool Kugel::tippunkt_gerade(const double* P, const double* D, const double* na, const double*, double* dir,
                            double* dist)
{
    return gerade_nah(P, D, na, dir, dist, tippunkt);
}

double Kugel::abstand_ebene(const double* P, const double* n, double* dir) const
{
    // Signed distance of the centre from the plane. The direction is turned so that it leads from
    // the centre to the plane, and a cutting plane gives a negative result.
    double x = m_z_mitte * n[2] - skalarprodukt(P, n);
    const double s = x >= 0 ? -1.0 : 1.0;
    for (int k = 0; k < 3; ++k)
        dir[k] = s * n[k];
    if (x < 0)
        x = -x;
    return x - m_radius;
}

double Kugel::tippunkt_ebene(const double* P, const double* n, double* dir)
{
    // With the centre at the origin, radius 2, n = (0, 0, 1) and P.z = 5, x is -5 and s is 2: the
    // top is the touch point, and abstand_ebene returns 3.
    const double x = m_z_mitte * n[2] - skalarprodukt(P, n);
    // The foot of the centre where the plane cuts the ball, else the ball's
    // point towards the plane.
    const double s = std::fabs(x) < m_radius ? -x : (x < 0 ? m_radius : -m_radius);
    tippunkt[0] = s * n[0];
    tippunkt[1] = s * n[1];
    tippunkt[2] = m_z_mitte + s * n[2];
    return abstand_ebene(P, n, dir);
}

double Kugel::radius(double z) const
{
    if (z < m_z_unten || z > 2 * m_radius + m_z_unten)
        return 0;
    const double h = z - m_z_mitte;
    // The clamp catches rounding at the poles, where the difference may fall just below 0.
    return std::sqrt(std::max(0.0, m_radius * m_radius - h * h));
}

int Kugel::schnitt_gerade(const Punkt& punkt, const double* D, double* t) const
{
    // Solves |q - t*D| = radius with q measured from the centre. The result is a pair of
    // parameters or nothing; a tangent fills both with its one root.
    const double q[3] = {punkt.punkt[0], punkt.punkt[1], punkt.punkt[2] - m_z_mitte};
    double w[2];
    const int n = quadsolve(skalarprodukt(D, D), -2 * skalarprodukt(D, q),
                            skalarprodukt(q, q) - m_radius * m_radius, w);
    switch (n)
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

int Kugel::schnitt_ebene(const double* n, double d, double* Q) const
{
    const double v = m_z_mitte * n[2] + d;
    if (std::fabs(v) > m_radius + 1e-9)
        return 0;
    // Q is the foot of the centre on the plane, hence the middle of the cut circle.
    Q[0] = -v * n[0];
    Q[1] = -v * n[1];
    Q[2] = m_z_mitte - v * n[2];
    return 1;
}

void Kugel::extrempunkte(const double* D, double, Extremum& plus, Extremum& minus) const
{
    plus.art = 0;
    minus.art = 0;
    for (int k = 0; k < 3; ++k)
    {
        plus.p[k] = m_radius * D[k];
        minus.p[k] = -m_radius * D[k];
    }
    plus.p[2] += m_z_mitte;
    minus.p[2] += m_z_mitte;
}

int Kugel::seite(const double* P, const double* n, const double*, int) const
{
    // P - centre is the outward normal at a surface point, unnormalised, so the tolerance acts on
    // a value scaled by the radius.
    const double v = P[0] * n[0] + P[1] * n[1] + (P[2] - m_z_mitte) * n[2];
    if (std::fabs(v) < 1e-8)
        return 0;
    return v > 0 ? 1 : -1;
}

void Kugel::lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d, const double* e,
                           double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                           int skip_aus, double& lambda_aus, const double*) const
{
    // The circle in which the swept plane cuts the ball (a point where it misses).
    const double h = m_z_mitte * n[2] + d;
    const double P0[3] = {-h * n[0], -h * n[1], m_z_mitte - h * n[2]};
    const double l = std::sqrt(std::max(0.0, m_radius * m_radius - h * h));
    double Q1[3], Q2[3];
    // The points of that circle farthest forward and back along e; being exact points, they carry
    // no slack.
    linearkombination(1, P0, l, e, Q1);
    linearkombination(1, P0, -l, e, Q2);
    intern::ein_aus_setzen(kante, D, e, f, Q1, Q2, 0, 0, t_ein, skip_ein, lambda_ein, t_aus, skip_aus,
                           lambda_aus);
}
} // namespace prof
