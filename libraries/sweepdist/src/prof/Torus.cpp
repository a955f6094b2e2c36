// The torus's point and plane queries, profile radius, plane cut, extreme
// points and side: every one measured from the core disc, whose nearest
// point to P is P's foot when it lies over the disc, else the rim point
// towards P.
#include "sweepdist/prof/Torus.h"

#include "Schnitte.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Vektor.h"

#include <algorithm>
#include <cmath>

namespace prof
{
Torus::Torus(double ringradius, double radius, double z_unten)
    : m_ringradius(ringradius), m_radius(radius), m_z_unten(z_unten), m_z_mitte(radius + z_unten),
      m_z_oben(2 * radius + z_unten)
{
    if (radius < 1e-9)
        throw WerkzeugFehler();
    // Radius of a sphere about the local origin that encloses the torus: the distance to the core
    // rim plus the tube radius. With ringradius 3, radius 1 and z_unten 3 it is sqrt(16 + 9) + 1 =
    // 6.
    huellradius = std::sqrt((radius + z_unten) * (radius + z_unten) + ringradius * ringradius) + radius;
}

double Torus::klemmen(double z) const
{
    return std::min(m_z_oben, std::max(m_z_unten, z));
}

// Sets v to the unnormalised vector from the core disc to X and returns its length. tp, if given,
// receives the point of the solid nearest X, which is X itself when X is inside.
double Torus::vom_kern(const double* X, double* v, double* tp) const
{
    const double R = m_ringradius, rho = laenge_xy(X);
    double K[3] = {X[0], X[1], m_z_mitte};
    if (rho > R)
        setzen(K, R * X[0] / rho, R * X[1] / rho, m_z_mitte);
    linearkombination(1, X, -1, K, v);
    const double e = laenge(v);
    if (tp)
    {
        if (rho <= R)
            setzen(tp, X[0], X[1], klemmen(X[2]));
        else if (e <= m_radius)
            std::copy(X, X + 3, tp);
        else
            linearkombination(1, K, m_radius / e, v, tp);
    }
    return e;
}

// Signed distance from P to the surface, negative inside. With R = 3, r = 1 and mid-height 1, P =
// (5, 0, 1) has d = 2, so dist is 1 and dir is (1, 0, 0). dist and tp are set even when the
// direction test returns false.
bool Torus::punkt_nah(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                      double* dist, double* tp) const
{
    const double d = vom_kern(P, dir, tp);
    // On the core disc there is no usable direction, so dir is not normalised and the range test
    // is skipped.
    if (d < 1e-9)
    {
        *dist = -m_radius;
        return true;
    }
    for (int k = 0; k < 3; ++k)
        dir[k] /= d;
    *dist = d - m_radius;
    return richtung_im_bereich(dir, na, sa, nb, sb);
}

bool Torus::abstand_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                          double* dist) const
{
    return punkt_nah(P, na, sa, nb, sb, dir, dist, nullptr);
}

bool Torus::tippunkt_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                           double* dist)
{
    return punkt_nah(P, na, sa, nb, sb, dir, dist, tippunkt);
}

// Signed distance from the torus to the plane through P with normal n. n must be a unit vector, or
// g would not be a length. dir points from the torus to the plane and stays zero where the plane
// meets the core disc.
double Torus::ebene_nah(const double* P, const double* n, double* dir, double* tp) const
{
    const double R = m_ringradius, r = m_radius, zm = m_z_mitte;
    setzen(dir, 0, 0, 0);
    const double c = laenge_xy(n);
    if (c < 1e-9)
    {
        if (tp)
            setzen(tp, 0, 0, klemmen(P[2]));
        if (std::fabs(P[2] - zm) < 1e-9)
            return -r;
        if (P[2] >= zm)
        {
            dir[2] = 1;
            return P[2] - zm - r;
        }
        dir[2] = -1;
        return zm - P[2] - r;
    }
    // Where the plane meets the height of the core disc, along n's plan direction.
    const double s = (skalarprodukt(n, P) - n[2] * zm) / c;
    if (std::fabs(s) <= R)
    {
        if (tp)
            setzen(tp, s * n[0] / c, s * n[1] / c, zm);
        return -r;
    }
    // The core rim point nearest the plane, and its signed height over it.
    const double seite = s > R ? 1 : -1;
    const double B[3] = {seite * R * n[0] / c, seite * R * n[1] / c, zm};
    // Negative when the rim point lies below the plane as seen along n, in which case dir is +n;
    // otherwise it is -n.
    double g = n[2] * zm + seite * R * c - skalarprodukt(n, P);
    const double vz = g <= 0 ? 1 : -1;
    for (int k = 0; k < 3; ++k)
        dir[k] = vz * n[k];
    g = std::fabs(g);
    if (tp)
        linearkombination(1, B, std::min(g, r), dir, tp);
    return g - r;
}

double Torus::abstand_ebene(const double* P, const double* n, double* dir) const
{
    return ebene_nah(P, n, dir, nullptr);
}

double Torus::tippunkt_ebene(const double* P, const double* n, double* dir)
{
    return ebene_nah(P, n, dir, tippunkt);
}

// Outer radius of the solid at height z, from ringradius at the two faces to ringradius + radius
// at mid-height, and 0 outside the height range.
double Torus::radius(double z) const
{
    if (z < m_z_unten || z > m_z_oben)
        return 0;
    const double h = z - m_z_mitte;
    return m_ringradius + std::sqrt(std::max(0.0, m_radius * m_radius - h * h));
}

int Torus::schnitt_ebene(const double* n, double d, double* Q) const
{
    const double R = m_ringradius, r = m_radius, zm = m_z_mitte;
    const double c = laenge_xy(n);
    double A[3], B[3];
    // A horizontal plane touches a whole flat face, so the face centres on the axis serve as the
    // extreme points.
    if (c < 1e-9)
    {
        setzen(A, 0, 0, m_z_unten);
        setzen(B, 0, 0, m_z_oben);
    }
    else if (std::fabs(n[2]) < 1e-9)
    {
        const double f = (R + r) / c;
        setzen(A, f * n[0], f * n[1], zm);
        setzen(B, -f * n[0], -f * n[1], zm);
    }
    else
    {
        // The extreme points along +n and -n.
        setzen(A, R * n[0] / c + r * n[0], R * n[1] / c + r * n[1], zm + r * n[2]);
        setzen(B, -R * n[0] / c - r * n[0], -R * n[1] / c - r * n[1], zm - r * n[2]);
    }
    return intern::zwischen_extremen(n, d, A, B, Q);
}

// Finds where the surface is extreme along v and -v, for a unit vector v. art 2 marks contact
// along a flat disc, whose radius is then filled in; art 0 marks a single point and leaves radius
// untouched.
void Torus::extrempunkte(const double* v, double, Extremum& plus, Extremum& minus) const
{
    const double R = m_ringradius, r = m_radius, zm = m_z_mitte;
    const double c = laenge_xy(v);
    if (c < 1e-9)
    {
        plus.art = minus.art = 2;
        setzen(plus.p, 0, 0, m_z_unten);
        setzen(minus.p, 0, 0, m_z_oben);
        plus.radius = minus.radius = R;
        return;
    }
    plus.art = minus.art = 0;
    if (std::fabs(v[2]) < 1e-9)
    {
        // Dividing by c places the points exactly R + r from the axis, although v[2] is only
        // nearly 0.
        const double f = (R + r) / c;
        setzen(plus.p, f * v[0], f * v[1], zm);
        setzen(minus.p, -f * v[0], -f * v[1], zm);
        return;
    }
    setzen(plus.p, R * v[0] / c + r * v[0], R * v[1] / c + r * v[1], zm + r * v[2]);
    setzen(minus.p, -R * v[0] / c - r * v[0], -R * v[1] / c - r * v[1], zm - r * v[2]);
}

// Returns the sign of v against the outward normal at P, or 0 when v is tangential. P must lie on
// the surface, since the normal is derived from its position alone.
int Torus::seite(const double* P, const double* v, const double*, int) const
{
    const double R = m_ringradius, r = m_radius;
    double N[3] = {0, 0, std::fabs(P[2] - m_z_unten) < 1e-9 ? -1.0 : 1.0};
    // Strictly between the faces P is on the tube and h exceeds R, so the division is defined.
    // With R = 3, r = 1 and mid-height 1, P = (4, 0, 1) gives N = (1, 0, 0).
    if (P[2] >= m_z_unten + 1e-9 && P[2] <= m_z_oben - 1e-9)
    {
        const double h = laenge_xy(P);
        setzen(N, (P[0] - R * P[0] / h) / r, (P[1] - R * P[1] / h) / r, (P[2] - m_z_mitte) / r);
    }
    const double p = skalarprodukt(N, v);
    if (std::fabs(p) < 1e-9)
        return 0;
    return p > 0 ? 1 : -1;
}
} // namespace prof
