/*
 * Computes in closed form the nearest surface point of four shapes that are round about the z axis
 * and unbounded or complete in height: cylinder, sphere, torus and cone. A query reduces the point
 * to its distance from the axis and its meridian, solves the problem there and turns foot point,
 * normal and circle tangent back into space. Where a point leaves the meridian or direction
 * undefined, a fixed one is chosen, so no division by zero occurs. The radius methods give the
 * outer contour at a height, with 0 where the shape has none.
 */
#include "sweepdist/SweepDist/Formen.h"

#include "Intern.h"
#include "sweepdist/SweepDist/Fehler.h"
#include "sweepdist/prof/Vektor.h"

#include <algorithm>
#include <cmath>

namespace SweepDist
{
using intern::setzen;
using prof::kreuzprodukt;
using prof::laenge;
using prof::laenge_xy;

namespace
{
// The horizontal unit vector from the axis towards P, +y on the axis.
void radial(const double* P, double a, double* e)
{
    if (a < 1e-9)
        setzen(e, 0, 1, 0);
    else
        setzen(e, P[0] / a, P[1] / a, 0);
}
} // namespace

Zylinder::Zylinder(double radius) : m_radius(radius)
{
    if (radius < 1e-9)
        throw Werkzeugfehler();
}

// The surface has no end in z, so the foot point keeps the height of P. With radius 5, P = (3, 0,
// 7) gives the foot point (5, 0, 7) and the distance -2, negative inside.
Fusspunkt Zylinder::naechster_punkt(const double* P) const
{
    Fusspunkt f;
    const double a = laenge_xy(P);
    radial(P, a, f.richtung);
    setzen(f.punkt, m_radius * f.richtung[0], m_radius * f.richtung[1], P[2]);
    std::copy(f.richtung, f.richtung + 3, f.normale);
    setzen(f.tangente, f.richtung[1], -f.richtung[0], 0);
    f.abstand = a - m_radius;
    f.art = 3;
    return f;
}

double Zylinder::radius(double) const
{
    return m_radius;
}

int Zylinder::schnitt_gerade(const double*, const double*, double*) const
{
    // The helper is declared noreturn, which is why no value follows it here.
    intern::ausnahme("SweepDist::Zylinder::schnitt_gerade", "Zylinder::schnitt_gerade is not implemented.");
}

// z_unten is the height of the lowest point, not of the centre: radius 3 and z_unten -1 put the
// centre at 2 and the top at 5.
Kugel::Kugel(double radius, double z_unten)
    : m_radius(radius), m_z_unten(z_unten), m_z_oben(2 * radius + z_unten), m_z_mitte(radius + z_unten)
{
    if (radius < 1e-9)
        throw Werkzeugfehler();
}

Fusspunkt Kugel::naechster_punkt(const double* P) const
{
    Fusspunkt f;
    const double v[3] = {P[0], P[1], P[2] - m_z_mitte};
    const double a = laenge(v);
    // From the centre all surface points are equally near; the lowest one is taken, at a distance
    // of about -radius.
    if (a < 1e-9)
    {
        setzen(f.punkt, 0, 0, m_z_unten);
        setzen(f.richtung, 0, 0, -1);
    }
    else
    {
        setzen(f.richtung, v[0] / a, v[1] / a, v[2] / a);
        setzen(f.punkt, m_radius * f.richtung[0], m_radius * f.richtung[1],
               m_z_mitte + m_radius * f.richtung[2]);
    }
    std::copy(f.richtung, f.richtung + 3, f.normale);
    // At the poles the normal has no horizontal part to turn into a tangent, so +x stands in.
    const double h = laenge_xy(f.normale);
    if (h > 1e-9)
        setzen(f.tangente, f.normale[1] / h, -f.normale[0] / h, 0);
    else
        setzen(f.tangente, 1, 0, 0);
    f.abstand = a - m_radius;
    f.art = 3;
    return f;
}

double Kugel::radius(double z) const
{
    if (z < m_z_unten || z > 2 * m_radius + m_z_unten)
        return 0;
    const double h = z - m_z_mitte;
    // The max keeps a tiny negative rounding error at the poles out of the root. Radius 3 with
    // z_unten 0 gives about 2.598 at z = 4.5.
    return std::sqrt(std::max(0.0, m_radius * m_radius - h * h));
}

int Kugel::schnitt_gerade(const double*, const double*, double*) const
{
    intern::ausnahme("SweepDist::Kugel::schnitt_gerade", "Kugel::schnitt_gerade is not implemented.");
}

Torus::Torus(double ringradius, double radius, double z_unten)
    : m_ringradius(ringradius), m_radius(radius), m_z_unten(z_unten), m_z_mitte(radius + z_unten),
      m_z_oben(2 * radius + z_unten)
{
    if (radius < 1e-9)
        throw Werkzeugfehler();
}

Fusspunkt Torus::naechster_punkt(const double* P) const
{
    Fusspunkt f;
    f.art = 3;
    const double R = m_ringradius;
    const double a = laenge_xy(P);
    double e[3];
    radial(P, a, e);
    if (a <= R)
    {
        // Within the ring the nearest point is the rim circle of the nearer half.
        const bool unten = m_z_mitte > P[2];
        // A point exactly at the middle height takes the upper circle, since the test above is
        // strict.
        setzen(f.punkt, R * e[0], R * e[1], unten ? m_z_unten : m_z_oben);
        prof::linearkombination(1, P, -1, f.punkt, f.richtung);
        f.abstand = laenge(f.richtung);
        // From the radial direction: the rim point is on the axis when R is 0.
        setzen(f.tangente, e[1], -e[0], 0);
        setzen(f.normale, 0, 0, unten ? -1 : 1);
        return f;
    }
    // Q is the centre of the tube's section on P's meridian, and from there the outer half is
    // treated like a sphere. Ring radius 4, tube radius 1 and z_unten 0 with P = (7, 0, 5) give Q
    // = (4, 0, 1), d = 5, the foot point (4.6, 0, 1.8) and the distance 4.
    const double Q[3] = {R * e[0], R * e[1], m_z_mitte};
    double w[3];
    prof::linearkombination(1, P, -1, Q, w);
    const double d = laenge(w);
    if (d < 1e-8)
    {
        std::copy(e, e + 3, f.richtung);
        setzen(f.punkt, (R + m_radius) * e[0], (R + m_radius) * e[1], m_z_mitte);
    }
    else
    {
        setzen(f.richtung, w[0] / d, w[1] / d, w[2] / d);
        prof::linearkombination(1, Q, m_radius, f.richtung, f.punkt);
    }
    std::copy(f.richtung, f.richtung + 3, f.normale);
    // The horizontal part of the normal is radial: the tangent comes from the
    // radial direction, which stays defined on the axis (ringradius <= 0).
    setzen(f.tangente, -e[1], e[0], 0);
    f.abstand = d - m_radius;
    return f;
}

double Torus::radius(double z) const
{
    if (z < m_z_unten || z > m_z_oben)
        return 0;
    const double h = z - m_z_mitte;
    return m_ringradius + std::sqrt(std::max(0.0, m_radius * m_radius - h * h));
}

int Torus::schnitt_gerade(const double*, const double*, double*) const
{
    intern::ausnahme("SweepDist::Torus::schnitt_gerade", "Torus::schnitt_gerade is not implemented.");
}

// steigung is the radius gained per unit of height away from the apex at z = spitze; a nonzero
// nach_unten makes the cone open downwards.
Cone::Cone(double spitze, double steigung, int nach_unten)
    : m_spitze(spitze), m_steigung(steigung), m_nach_unten(nach_unten)
{
    if (steigung < 1e-9)
        throw Werkzeugfehler();
}

Fusspunkt Cone::naechster_punkt(const double* P) const
{
    Fusspunkt f;
    f.art = 3;
    const double b = m_steigung;
    const double c = std::sqrt(b * b + 1);
    const double sigma = m_nach_unten ? -1.0 : 1.0;
    const double a = laenge_xy(P);
    double g[3];
    if (a < 1e-9)
    {
        // On the axis the +x meridian stands for every meridian; its tangent
        // is (0, -1, 0), so that the normal below is the outward one.
        setzen(g, b / c, 0, sigma / c);
        setzen(f.tangente, 0, -1, 0);
    }
    else
    {
        setzen(g, b * P[0] / (a * c), b * P[1] / (a * c), sigma / c);
        setzen(f.tangente, P[1] / a, -P[0] / a, 0);
    }
    const double rel[3] = {P[0], P[1], P[2] - m_spitze};
    // g is the unit vector from the apex along the flank on P's meridian, and d the projection
    // onto it; at d <= 0 the apex is nearest. Slope 1, apex 0, opening upwards: P = (2, 0, 0)
    // gives d = 1.414, the foot point (1, 0, 1) and the distance 1.414.
    const double d = prof::skalarprodukt(rel, g);
    if (d > 0)
        setzen(f.punkt, d * g[0], d * g[1], m_spitze + d * g[2]);
    else
        setzen(f.punkt, 0, 0, m_spitze);
    double w[3];
    prof::linearkombination(1, P, -1, f.punkt, w);
    f.abstand = laenge(w);
    // A point nearer the axis than its foot point lies inside: for that same cone P = (0, 0, 2)
    // gives -1.414.
    if (a < laenge_xy(f.punkt))
        f.abstand = -f.abstand;
    // Opening downwards flips the z part of g, so the factors swap to keep the normal pointing
    // outwards.
    if (m_nach_unten)
        kreuzprodukt(f.tangente, g, f.normale);
    else
        kreuzprodukt(g, f.tangente, f.normale);
    std::copy(f.normale, f.normale + 3, f.richtung);
    return f;
}

double Cone::radius(double z) const
{
    if (!m_nach_unten)
        return z <= m_spitze ? 0 : m_steigung * (z - m_spitze);
    return z >= m_spitze ? 0 : m_steigung * (m_spitze - z);
}

int Cone::schnitt_gerade(const double*, const double*, double*) const
{
    intern::ausnahme("SweepDist::Cone::schnitt_gerade", "Cone::schnitt_gerade is not implemented.");
}
} // namespace SweepDist
