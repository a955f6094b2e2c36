// The barrel's construction, point and plane queries, profile radius,
// plane cut, extreme points and side. A point is classified in its
// meridian half-plane: beyond the arc's circle within the arc's sector the
// arc is nearest; inside, the bisector curves decide between the arc and a
// face; outside the sector a face or a rim is nearest.
#include "sweepdist/prof/AsyTonne.h"

#include "Meridian.h"
#include "Schnitte.h"
#include "sweepdist/prof/Bereich.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Vektor.h"

#include <algorithm>
#include <cmath>

namespace prof
{
namespace
{
// The largest distance from the origin of the arc about C from the point
// at angle a_oben to the one at angle a_unten (angles of (dz, dr) about C,
// ascending along the arc from the top rim), given the rim distances.
double bogen_fernster(const double* C, double R, double a_oben, double a_unten, double rand)
{
    const double c = std::hypot(C[0], C[1]);
    // All points of the arc are then at distance R from the origin, and C gives no direction for
    // atan2.
    if (c == 0)
        return std::fmax(rand, R);
    // Along the circle the distance from the origin grows towards the point
    // C + R * C / |C| and falls beyond it: on an arc without that point an
    // end is farthest.
    const double w = std::atan2(C[1], C[0]);
    if (w >= a_oben && w <= a_unten)
        return std::fmax(rand, c + R);
    return rand;
}
} // namespace

// Derives the arc's centre from the two rims and the radius, then the data the queries share: tie
// radius, enclosing radius, sector lines and, for a tall barrel, the medial axis segment. hoch has
// to match the geometry, or the constructor throws. With radii 3 and 3, height 8, arc radius 5 and
// z_unten 0 the half chord is 4, y is 3 and the centre falls on (z, r) = (4, 0).
AsyTonne::AsyTonne(double r_unten, double r_oben, double hoehe, double bogenradius, double z_unten, bool hoch)
    : m_hoch(hoch), m_hoehe(hoehe), m_r_unten(r_unten), m_r_oben(r_oben), m_bogenradius(bogenradius),
      m_z_unten(z_unten), m_z_mitte(hoehe * 0.5 + z_unten), m_z_oben(hoehe + z_unten)
{
    if (hoehe < 1e-9 || r_unten < 1e-9 || r_oben < 1e-9)
        throw WerkzeugFehler();
    const double s[2] = {m_z_oben - m_z_unten, r_oben - r_unten};
    const double g = std::hypot(s[0], s[1]);
    // A circle through both rims needs a radius of at least half their distance; the check also
    // keeps the root below from going negative.
    if (bogenradius < g / 2)
        throw WerkzeugFehler();
    const double y = std::sqrt(bogenradius * bogenradius - (g / 2) * (g / 2));
    const double M[2] = {m_z_unten + s[0] / 2, r_unten + s[1] / 2};
    const double u[2] = {s[0] / g, s[1] / g};
    // The centre sits at distance y from the chord's middle, across the chord on the axis side, so
    // the arc bulges outwards.
    m_z_bogen = M[0] + y * u[1];
    m_r_bogen = M[1] - y * u[0];
    // Keeps the widest circle, radius r_bogen + bogenradius at height z_bogen, on the arc itself;
    // the vertical line query relies on it.
    if (m_z_bogen < m_z_unten - 1e-9 || m_z_bogen > m_z_oben + 1e-9)
        throw WerkzeugFehler();
    // Keeps the arc on the outer half of its circle, so radius() can take the positive root alone.
    if (m_r_bogen > r_unten + 1e-9 || m_r_bogen > r_oben + 1e-9)
        throw WerkzeugFehler();
    // At mid-height both faces are hoehe / 2 away, and w is the radius at which the arc is just as
    // far. In the example D is 5 and w = 0 + sqrt(25 - 8 - 16) = 1. A negative w means that the
    // arc is nearer even on the axis, which is the tall case.
    const double w = parabel_unten(m_z_mitte);
    if (!hoch)
    {
        if (w < 0)
            throw WerkzeugFehler();
        m_r_treffpunkt = w;
    }
    else if (w >= 0)
        throw WerkzeugFehler();

    // The enclosing radius is measured from the origin, not from the tool's middle: the farther
    // rim, or the arc's farthest point if that lies between the rims.
    const double rand = std::fmax(std::hypot(r_oben, m_z_oben), std::hypot(r_unten, m_z_unten));
    const double C[2] = {m_z_bogen, m_r_bogen};
    huellradius = bogen_fernster(C, bogenradius, std::atan2(r_oben - m_r_bogen, m_z_oben - m_z_bogen),
                                 std::atan2(r_unten - m_r_bogen, m_z_unten - m_z_bogen), rand);

    // Each boundary line runs through the arc's centre and one rim, with its normal pointing into
    // the sector. Normalising before the offset is taken makes im_sektor return lengths, which can
    // be compared with 1e-9.
    m_grenze_oben[0] = m_r_bogen - r_oben;
    m_grenze_oben[1] = m_z_oben - m_z_bogen;
    normieren_2d(m_grenze_oben);
    m_grenze_oben_abstand = -skalarprodukt_2d(m_grenze_oben, C);
    m_grenze_unten[0] = r_unten - m_r_bogen;
    m_grenze_unten[1] = m_z_bogen - m_z_unten;
    normieren_2d(m_grenze_unten);
    m_grenze_unten_abstand = -skalarprodukt_2d(m_grenze_unten, C);

    if (hoch)
    {
        // Heights at which the two bisectors reach r = 0; between them the arc is nearest to the
        // axis. With radii 3, height 16, arc radius 10 and z_unten 0 the centre is (8, -3), q is
        // 73, and the heights are 27 / 4 = 6.75 and 37 / 4 = 9.25.
        const double q = m_r_bogen * m_r_bogen + m_z_bogen * m_z_bogen;
        const double U = bogenradius - m_z_oben;
        m_z_achse_oben = (q - U * U) / (2 * (U + m_z_bogen));
        const double B = bogenradius + m_z_unten;
        m_z_achse_unten = (B * B - q) / (2 * (B - m_z_bogen));
    }
}

AsyTonne_flach::AsyTonne_flach(double r_unten, double r_oben, double hoehe, double bogenradius,
                               double z_unten)
    : AsyTonne(r_unten, r_oben, hoehe, bogenradius, z_unten, false)
{
}

AsyTonne_hoch::AsyTonne_hoch(double r_unten, double r_oben, double hoehe, double bogenradius, double z_unten)
    : AsyTonne(r_unten, r_oben, hoehe, bogenradius, z_unten, true)
{
}

// Radius at height z of the points as far from the bottom face as from the arc: their distance to
// the arc's centre is D - z, which is squared and solved for r. Larger radii are nearer to the
// arc, smaller ones to the face. Past the curve's apex the clamp yields r_bogen.
double AsyTonne::parabel_unten(double z) const
{
    const double D = m_z_unten + m_bogenradius;
    return m_r_bogen + std::sqrt(std::max(0.0, D * D - 2 * (D - m_z_bogen) * z - m_z_bogen * m_z_bogen));
}

// Counterpart of parabel_unten for the top face; the distance to the arc's centre is U + z here.
double AsyTonne::parabel_oben(double z) const
{
    const double U = m_bogenradius - m_z_oben;
    return m_r_bogen + std::sqrt(std::max(0.0, 2 * (m_z_bogen + U) * z + U * U - m_z_bogen * m_z_bogen));
}

namespace
{
// The roots of A z^2 + E z + K = 0 (A > 0), each polished by one Newton step.
int parabel_wurzeln(double A, double E, double K, double* z)
{
    const double F = E / A, G = F * F * 0.25 - K / A;
    if (G > 0)
    {
        const double w = std::sqrt(G);
        for (int i = 0; i < 2; ++i)
        {
            double x = -F / 2 + (i == 0 ? -w : w);
            const double ableitung = 2 * A * x + E;
            // The derivative vanishes at a double root; the step is skipped then instead of
            // dividing by zero.
            if (ableitung != 0)
                x -= (A * x * x + E * x + K) / ableitung;
            z[i] = x;
        }
        // Callers pick the lower or the higher root by index, so the order has to survive the
        // polishing.
        if (z[0] > z[1])
            std::swap(z[0], z[1]);
        return 2;
    }
    if (G == 0)
    {
        z[0] = -F / 2;
        return 1;
    }
    return 0;
}
} // namespace

// Heights where the line r = f + l * (z - z_mitte) meets the bottom bisector, in ascending order;
// returns their number. Squaring the bisector's equation also lets in its mirror branch below
// r_bogen, so the caller has to pick the fitting root. For a flat line the quadratic term vanishes
// and one linear solution is left.
int AsyTonne::parabel_schnitt_unten(double l, double f, double* z) const
{
    const double D = m_z_unten + m_bogenradius, zb = m_z_bogen, rb = m_r_bogen;
    if (std::fabs(l) <= 1e-9)
    {
        z[0] = -(((f - rb) * (f - rb) - D * D + zb * zb) / (2 * (D - zb)));
        return 1;
    }
    const double b = f - l * m_z_mitte - rb;
    return parabel_wurzeln(l * l, 2 * (D - zb) + 2 * b * l, b * b - D * D + zb * zb, z);
}

// Same for the top bisector. With centre (4, 0), arc radius 5 and z_oben 8, U is -3, and the line
// r = 2 gives z = (4 - 9 + 16) / 2 = 5.5, where the face and the arc are both 2.5 away.
int AsyTonne::parabel_schnitt_oben(double l, double f, double* z) const
{
    const double U = m_bogenradius - m_z_oben, zb = m_z_bogen, rb = m_r_bogen;
    if (std::fabs(l) <= 1e-9)
    {
        z[0] = ((f - rb) * (f - rb) - U * U + zb * zb) / (2 * (zb + U));
        return 1;
    }
    const double b = f - l * m_z_mitte - rb;
    return parabel_wurzeln(l * l, 2 * b * l - 2 * (zb + U), b * b - U * U + zb * zb, z);
}

// Smaller of the signed distances to the two boundary lines: positive between them, zero on one,
// negative outside.
double AsyTonne::im_sektor(double z, double r) const
{
    const double go = m_grenze_oben[0] * z + m_grenze_oben[1] * r + m_grenze_oben_abstand;
    const double gu = m_grenze_unten[0] * z + m_grenze_unten[1] * r + m_grenze_unten_abstand;
    return std::fmin(go, gu);
}

// Shared core of the point and line-point queries. It reduces P to (z, rho), finds distance,
// direction and touch point there, and tests the result against na and nb turned into the same
// meridian frame. dist is positive outside and at most zero inside. With gerade set, P is a point
// chosen on a line: sa and sb may be null, as those branches do not pass them on, and D is read
// only on the medial axis.
bool AsyTonne::punkt_nah(const double* P, const double* D, const double* na, int* sa, const double* nb,
                         int* sb, double* dir, double* dist, double* tp, bool gerade) const
{
    // Answers without a single direction return before dir is filled, so the caller gets a zero
    // vector for them.
    setzen(dir, 0, 0, 0);
    const intern::Meridian m(P);
    double na_p[3], nb_p[3];
    const double* a = nullptr;
    const double* b = nullptr;
    if (na)
    {
        m.hin(na, na_p);
        a = na_p;
    }
    if (nb && (na || !gerade))
    {
        m.hin(nb, nb_p);
        b = nb_p;
    }
    const double z = P[2], rho = laenge_xy(P);
    const double R = m_bogenradius, zb = m_z_bogen, rb = m_r_bogen, zu = m_z_unten, zo = m_z_oben,
                 zm = m_z_mitte;
    enum
    {
        Richtung,
        Fest,
        KanteUnten,
        KanteOben,
        AchseUnten,
        AchseOben
    } art = Richtung;
    double dz = 0, dr = 0, x = 0;
    // The touch point in the profile, or P itself.
    bool selbst = true;
    double Tz = z, Tr = rho;
    const double l = std::hypot(z - zb, rho - rb);
    auto bogen = [&]
    {
        *dist = std::fmin(0.0, l - R);
        // At the centre itself the whole arc is equally near, and the direction stays zero.
        if (l > 0)
        {
            dz = (z - zb) / l;
            dr = (rho - rb) / l;
        }
    };
    // Face above (oben) or below: inside the slab P itself, else its foot
    // on the face or the rim.
    auto flaeche = [&](bool oben)
    {
        const double zf = oben ? zo : zu, rf = oben ? m_r_oben : m_r_unten, s = oben ? 1 : -1;
        const double h = s * (z - zf);
        if (h < 1e-9)
        {
            *dist = std::fmin(0.0, h);
            dz = s;
        }
        else if (rho < rf + 1e-9)
        {
            *dist = h;
            dz = s;
            selbst = false;
            Tz = zf;
        }
        else
        {
            // e cannot be zero, because h is at least 1e-9 in this branch.
            const double e = std::hypot(z - zf, rho - rf);
            *dist = e;
            dz = (z - zf) / e;
            dr = (rho - rf) / e;
            selbst = false;
            Tz = zf;
            Tr = rf;
        }
    };
    if (im_sektor(z, rho) > -1e-9)
    {
        if (l > R + 1e-9)
        {
            *dist = l - R;
            dz = (z - zb) / l;
            dr = (rho - rb) / l;
            selbst = false;
            Tz = zb + R * dz;
            Tr = rb + R * dr;
        }
        else if (m_hoch && rho < 1e-9)
        {
            // On a tall barrel's axis a face is nearest below and above the medial segment. On the
            // segment the arc is equally near all round, so a range test replaces the single
            // direction.
            if (z < m_z_achse_unten)
            {
                *dist = std::fmin(0.0, zu - z);
                dz = -1;
            }
            else if (z > m_z_achse_oben)
            {
                *dist = std::fmin(0.0, z - zo);
                dz = 1;
            }
            else
            {
                *dist = std::fmin(0.0, l - R);
                art = z < zb ? AchseUnten : AchseOben;
                // Slope of the direction from the arc's centre, with falling height counted
                // positive: for the centre (8, -3) and z = 7 it is 1 / 3.
                x = (zb - z) / -rb;
            }
        }
        else if (std::fabs(z - zm) < 1e-9)
        {
            // Within the tie radius both faces are equally deep, so the depth is fixed and no
            // range test follows.
            if (!m_hoch && rho < m_r_treffpunkt + 1e-9)
            {
                *dist = -m_hoehe / 2;
                art = Fest;
            }
            else
                bogen();
        }
        else
        {
            const bool oben = z > zm;
            // With centre (4, 0), arc radius 5 and z = 2 the bottom bisector lies at sqrt(5) =
            // 2.24: rho = 2 goes to the face with depth 2, rho = 2.5 to the arc with depth 5 - 3.2
            // = 1.8.
            const double v = oben ? parabel_oben(z) : parabel_unten(z);
            if (rho > v + 1e-9)
                bogen();
            else
            {
                *dist = std::fmin(0.0, oben ? z - zo : zu - z);
                if (rho < v - 1e-9)
                    dz = oben ? 1 : -1;
                else
                {
                    art = oben ? KanteOben : KanteUnten;
                    x = (zb - z) / ((m_hoch ? rho : v) - rb);
                }
            }
        }
    }
    else if (!m_hoch && std::fabs(z - zm) < 1e-9)
    {
        *dist = -m_hoehe / 2;
        art = Fest;
    }
    else
        flaeche(z > zm);

    if (tp)
    {
        if (selbst)
            std::copy(P, P + 3, tp);
        else
        {
            const double T[3] = {0, Tr, Tz};
            m.zurueck(T, tp);
        }
    }
    switch (art)
    {
    case Fest:
        return true;
    case KanteUnten:
    case KanteOben:
        if (gerade)
            return a && b ? bereich_ebene(a, b) : true;
        return art == KanteUnten ? bereich_kante_unten(x, a, sa, b, sb) : bereich_kante_oben(x, a, sa, b, sb);
    case AchseUnten:
    case AchseOben:
        if (gerade)
        {
            if (!a)
                return true;
            double Dp[3];
            m.hin(D, Dp);
            return art == AchseUnten ? bereich_ebene_unten(x, Dp, a, b) : bereich_ebene_oben(x, Dp, a, b);
        }
        return art == AchseUnten ? bereich_achse_unten(x, a, sa, b, sb) : bereich_achse_oben(x, a, sa, b, sb);
    default:
        break;
    }
    // The range tests below use the meridian vector, because a and b were turned into that frame;
    // dir receives the world form.
    const double d_p[3] = {0, dr, dz};
    m.zurueck(d_p, dir);
    if (gerade)
        return a ? skalarprodukt(d_p, a) >= -1e-8 : true;
    return richtung_im_bereich(d_p, a, sa, b, sb);
}

bool AsyTonne::abstand_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb,
                             double* dir, double* dist) const
{
    return punkt_nah(P, nullptr, na, sa, nb, sb, dir, dist, nullptr, false);
}

// Not const, unlike abstand_punkt: the touch point is written to the member tippunkt, and the next
// touch query overwrites it.
bool AsyTonne::tippunkt_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb,
                              double* dir, double* dist)
{
    return punkt_nah(P, nullptr, na, sa, nb, sb, dir, dist, tippunkt, false);
}

bool AsyTonne::abstand_geradenpunkt(const double* X, const double* D, const double* na, const double* nb,
                                    double* dir, double* dist) const
{
    return punkt_nah(X, D, na, nullptr, nb, nullptr, dir, dist, nullptr, true);
}

bool AsyTonne::tippunkt_geradenpunkt(const double* X, const double* D, const double* na, const double* nb,
                                     double* dir, double* dist)
{
    return punkt_nah(X, D, na, nullptr, nb, nullptr, dir, dist, tippunkt, true);
}

// Works on the trace of the plane through P in the meridian half-plane that holds its normal.
// Outside, the result is the gap to the arc or a rim; inside, it is the negative depth of the
// trace's deepest point. dir starts as n and is replaced where the arc or a rim gives a definite
// outward direction.
double AsyTonne::ebene_nah(const double* P, const double* n, double* dir, double* tp) const
{
    const double R = m_bogenradius, zb = m_z_bogen, rb = m_r_bogen, zu = m_z_unten, zo = m_z_oben,
                 zm = m_z_mitte;
    std::copy(n, n + 3, dir);
    const double c = laenge_xy(n);
    if (c < 1e-9)
    {
        const double z = P[2];
        if (tp)
            setzen(tp, 0, 0, std::min(zo, std::max(zu, z)));
        if (z > zo)
        {
            if (dir[2] < 0)
                setzen(dir, -n[0], -n[1], -n[2]);
            return z - zo;
        }
        if (z < zu)
        {
            if (dir[2] > 0)
                setzen(dir, -n[0], -n[1], -n[2]);
            return zu - z;
        }
        // The axis point is deepest; on a tall barrel's medial axis segment
        // the arc is nearer to it than either face.
        const double flaeche = z < zm ? zu - z : z - zo;
        if (m_hoch)
            return std::fmax(flaeche, std::hypot(z - zb, rb) - R);
        if (std::fabs(z - zm) < 1e-9)
            return -m_hoehe / 2;
        return flaeche;
    }
    // The plane's trace r = f + l * (z - z_mitte) in the meridian of h.
    double h[2] = {-n[0] / c, -n[1] / c};
    double d = -c;
    const double J = skalarprodukt(n, P);
    // n = (1, 0, 0) and P = (2, 0, 0) give h = (-1, 0), d = -1 and f = -2; the flip turns them
    // into (1, 0), 1 and 2, so that the trace has no negative radius at mid-height.
    double f = (J - n[2] * zm) / d;
    if (f < 0)
    {
        h[0] = -h[0];
        h[1] = -h[1];
        d = -d;
        f = -f;
    }
    const double l = -n[2] / d;
    double nu[2] = {n[2] / d, 1};
    normieren_2d(nu);
    auto welt = [&](double z, double r, double* out) { setzen(out, r * h[0], r * h[1], z); };
    auto richtung = [&](const double* v) { setzen(dir, v[1] * h[0], v[1] * h[1], v[0]); };
    auto tip = [&](double z, double r)
    {
        if (tp)
            welt(z, r, tp);
    };

    if (!m_hoch && f < m_r_treffpunkt + 1e-9)
    {
        tip(zm, f);
        return -m_hoehe / 2;
    }
    // Slope at which the foot of the arc's centre on the trace falls exactly at z_mitte. A larger
    // l puts the foot below, a smaller one above, which decides the half to look at. The divisor
    // is positive: short barrels have returned for f up to the tie radius, and tall ones have a
    // negative r_bogen.
    const double steil = (zb - zm) / (f - rb);
    if (std::fabs(l - steil) < 1e-9)
    {
        double w[2] = {zm - zb, f - rb};
        const double o = std::hypot(w[0], w[1]);
        w[0] /= o;
        w[1] /= o;
        richtung(w);
        // With centre (4, 0) and arc radius 5 the plane x = 2 has o = 2, hence depth 3 at (4, 2);
        // the plane x = 7 is 2 away and touches at (4, 5).
        if (o > R)
            tip(zb + R * w[0], rb + R * w[1]);
        else
            tip(zm, f);
        return o - R;
    }
    // The foot F of C on the trace, at the distance a from C.
    const double s = nu[0] * (zm - zb) + nu[1] * (f - rb);
    double F[2] = {zb + s * nu[0], rb + s * nu[1]};
    double a = std::fabs(s);
    // The half-plane ends at the axis, so a foot past it is replaced by the trace's axis crossing.
    // l is not zero then, since a flat trace has its foot at r = f.
    if (F[1] < 0)
    {
        F[0] = zm - f / l;
        F[1] = 0;
        a = std::hypot(F[0] - zb, F[1] - rb);
    }
    const bool unten = l > steil;
    const double* g = unten ? m_grenze_unten : m_grenze_oben;
    const double ga = unten ? m_grenze_unten_abstand : m_grenze_oben_abstand;
    const double zf = unten ? zu : zo, rf = unten ? m_r_unten : m_r_oben;
    if (g[0] * F[0] + g[1] * F[1] + ga >= 0)
    {
        if (a > R)
        {
            richtung(nu);
            tip(zb + R * (F[0] - zb) / a, rb + R * (F[1] - rb) / a);
            return a - R;
        }
        // On the arc's side of the bisector the foot is the deepest point. Otherwise the face is
        // nearer there, and the deepest point moves to the bisector crossing computed below.
        if (F[1] >= (unten ? parabel_unten(F[0]) : parabel_oben(F[0])))
        {
            tip(F[0], F[1]);
            return a - R;
        }
    }
    else if (rf < f + l * (zf - zm))
    {
        // The trace passes outside the rim, which is then the barrel's nearest point.
        richtung(nu);
        tip(zf, rf);
        return std::fabs(nu[0] * (zf - zm) + nu[1] * (rf - f));
    }
    double z[2];
    const int k = unten ? parabel_schnitt_unten(l, f, z) : parabel_schnitt_oben(l, f, z);
    if (k == 0)
        throw WerkzeugFehler();
    // Of two crossings the one farther from the face counts, as it lies deeper: the higher for the
    // bottom, the lower for the top.
    const double zs = unten ? z[k - 1] : z[0];
    tip(zs, unten ? parabel_unten(zs) : parabel_oben(zs));
    return unten ? zu - zs : zs - zo;
}

double AsyTonne::abstand_ebene(const double* P, const double* n, double* dir) const
{
    return ebene_nah(P, n, dir, nullptr);
}

double AsyTonne::tippunkt_ebene(const double* P, const double* n, double* dir)
{
    return ebene_nah(P, n, dir, tippunkt);
}

// Both face heights still give the rim radius; only heights outside them give zero. The clamp
// keeps rounding from making the root's argument negative.
double AsyTonne::radius(double z) const
{
    if (z < m_z_unten || z > m_z_oben)
        return 0;
    const double h = m_z_bogen - z;
    return m_r_bogen + std::sqrt(std::max(0.0, m_bogenradius * m_bogenradius - h * h));
}

namespace
{
// The barrel's extreme point along v (not vertical, c = |v.xy|): the arc
// point with normal v, or the rim when that lies beyond a face.
void extrem(const AsyTonne& t, const double* v, double c, double s, double* out)
{
    // The arc point is the centre's ring, r_bogen out along v.xy, plus bogenradius times v, which
    // needs a unit v. s = 1 gives the extreme along v, s = -1 the opposite one.
    const double f = t.r_bogen() / c + t.bogenradius();
    const double z = t.z_bogen() + s * v[2] * t.bogenradius();
    if (z < t.z_unten())
        setzen(out, s * v[0] * t.r_unten() / c, s * v[1] * t.r_unten() / c, t.z_unten());
    else if (z > t.z_oben())
        setzen(out, s * v[0] * t.r_oben() / c, s * v[1] * t.r_oben() / c, t.z_oben());
    else
        setzen(out, s * f * v[0], s * f * v[1], z);
}
} // namespace

// The barrel lies between its two extreme points along n, and zwischen_extremen works from these.
// For a vertical n a whole face is extreme, and its centre stands for it.
int AsyTonne::schnitt_ebene(const double* n, double d, double* Q) const
{
    double A[3], B[3];
    const double c = laenge_xy(n);
    if (c < 1e-9)
    {
        setzen(A, 0, 0, m_z_unten);
        setzen(B, 0, 0, m_z_oben);
    }
    else
    {
        extrem(*this, n, c, 1, A);
        extrem(*this, n, c, -1, B);
    }
    return intern::zwischen_extremen(n, d, A, B, Q);
}

// For a vertical v the extreme set is a whole face, described by art 2 with centre and radius. For
// art 0 only the point is set and radius stays untouched.
void AsyTonne::extrempunkte(const double* v, double, Extremum& plus, Extremum& minus) const
{
    const double c = laenge_xy(v);
    if (c < 1e-9)
    {
        plus.art = minus.art = 2;
        setzen(plus.p, 0, 0, m_z_unten);
        plus.radius = m_r_unten;
        setzen(minus.p, 0, 0, m_z_oben);
        minus.radius = m_r_oben;
        return;
    }
    plus.art = minus.art = 0;
    extrem(*this, v, c, 1, plus.p);
    extrem(*this, v, c, -1, minus.p);
}

// Tells where n points at a surface point P: 1 outwards, -1 inwards, 0 tangential or undecided.
// Between the faces the arc's normal N decides, and inside a rim the face's normal.
int AsyTonne::seite(const double* P, const double* n, const double*, int) const
{
    const double rho = laenge_xy(P), R = m_bogenradius;
    const double k = rho > 0 ? 1 - m_r_bogen / rho : 0;
    const double N[3] = {k * P[0] / R, k * P[1] / R, (P[2] - m_z_bogen) / R};
    auto zeichen = [](double p) { return p > 1e-8 ? 1 : (p < -1e-8 ? -1 : 0); };
    const double g2 = skalarprodukt(N, n);
    if (P[2] >= m_z_unten + 1e-9 && P[2] <= m_z_oben - 1e-9)
        return zeichen(g2);
    const bool unten = std::fabs(P[2] - m_z_unten) < 1e-9;
    const double g1 = unten ? -n[2] : n[2];
    if (rho < (unten ? m_r_unten : m_r_oben) - 1e-9)
        return zeichen(g1);
    // On a rim both normals count: one outward component is enough for 1, while -1 needs both to
    // be inward.
    if (g1 > 1e-8 || g2 > 1e-8)
        return 1;
    if (g1 < -1e-8 && g2 < -1e-8)
        return -1;
    return 0;
}
} // namespace prof
