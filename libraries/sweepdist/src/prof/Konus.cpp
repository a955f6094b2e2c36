// The cones' fields, point and plane queries, profile radius, plane cut,
// extreme points and side. The four classes share one body per operation:
// where the hands differ the rules are each other's mirror in z, and where
// the classes differ the flat cone's deepest segment at mid height takes
// the place of the tall cone's axis segment.
#include "sweepdist/prof/Konus.h"

#include "Meridian.h"
#include "Profilklasse.h"
#include "Schnitte.h"
#include "Toleranz.h"
#include "sweepdist/prof/Bereich.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Vektor.h"

#include <algorithm>
#include <cmath>

namespace prof
{
using intern::kAufFlaeche;

// Derives the profile's lines and offsets in (z, r) coordinates once, so that the queries need no
// setup; the later values are built from the earlier ones. Running example for the comments below:
// r_unten 1, r_oben 7, hoehe 8, z_unten 0 is a tall left cone of slope 0.75.
Konus::Konus(double hoehe, double r_unten, double r_oben, double z_unten, bool links, bool flach)
    : m_hoehe(hoehe), m_r_unten(r_unten), m_r_oben(r_oben), m_z_unten(z_unten),
      m_z_mitte(hoehe * 0.5 + z_unten), m_z_oben(hoehe + z_unten), m_links(links), m_flach(flach)
{
    if (r_unten < 1e-9 || r_oben < 1e-9 || hoehe < 1e-9)
        throw WerkzeugFehler();
    // A left cone is wider at the top, a right one at the bottom. Equal radii are refused too,
    // since m_z_spitze divides by the slope.
    if (links ? r_unten >= r_oben : r_unten <= r_oben)
        throw WerkzeugFehler();
    // At this height one ball touches both faces and the lateral surface. Radii 1 and 4 give 4: up
    // to that height the cone is flat, above it tall, with a segment of the axis nearest to the
    // lateral surface.
    const double grenze = 2 * std::sqrt(r_unten * r_oben);
    if (flach ? hoehe > grenze : hoehe <= grenze)
        throw WerkzeugFehler();

    // Measured from the origin, not from the cone's centre; the farthest point of the cone lies on
    // one of its rims.
    huellradius = std::sqrt(r_oben * r_oben + m_z_oben * m_z_oben);
    const double unten = std::sqrt(r_unten * r_unten + z_unten * z_unten);
    if (unten > huellradius)
        huellradius = unten;

    m_steigung = (r_oben - r_unten) / hoehe;
    m_mantel_normale[0] = m_steigung;
    m_mantel_normale[1] = -1;
    normieren_2d(m_mantel_normale);
    // The normal points inward, so nz * z + nr * r + m_mantel_abstand is positive inside the
    // lateral line. The example has normal (0.6, -0.8) and offset 0.8, so the axis point at z = 3
    // lies 2.6 deep.
    const double nz = m_mantel_normale[0], nr = m_mantel_normale[1];
    m_mantel_abstand = -(z_unten * nz + r_unten * nr);
    m_z_spitze = z_unten - r_unten / m_steigung;
    m_mantel_richtung[0] = 1;
    m_mantel_richtung[1] = m_steigung;
    normieren_2d(m_mantel_richtung);
    const double rand_unten[2] = {z_unten, r_unten}, rand_oben[2] = {m_z_oben, r_oben};
    // With these two offsets a point gets its distance along the generator above the lower rim and
    // below the upper rim; both are non-negative between the rims.
    m_rand_unten_abstand = -skalarprodukt_2d(m_mantel_richtung, rand_unten);
    m_mantel_richtung_neg[0] = -m_mantel_richtung[0];
    m_mantel_richtung_neg[1] = -m_mantel_richtung[1];
    m_rand_oben_abstand = -skalarprodukt_2d(m_mantel_richtung_neg, rand_oben);
    // The axis points that are as far from the lateral line as from the bottom face, and from the
    // top face. The example gives 2 and 4.5.
    m_z_achse_unten = (m_mantel_abstand + z_unten) / (1 - nz);
    m_z_achse_oben = (m_z_oben - m_mantel_abstand) / (nz + 1);
    // The bisectors run from a rim to its axis point; on them face and lateral surface are equally
    // near. In the example they are r = -0.5z + 1 and r = 2z - 9.
    m_halb_unten_steigung = -r_unten / (m_z_achse_unten - z_unten);
    m_halb_unten_abschnitt = -m_halb_unten_steigung * m_z_achse_unten;
    m_halb_oben_steigung = r_oben / (m_z_oben - m_z_achse_oben);
    m_halb_oben_abschnitt = -m_halb_oben_steigung * m_z_achse_oben;
    // In a flat cone the bisectors meet at mid height: radii 2 and 5 with height 4 give radius 1
    // at z = 2, where faces and lateral line are all 2 away. The field is not assigned for tall
    // cones, so read it behind an m_flach test.
    if (flach)
        m_r_treffpunkt = m_halb_unten_steigung * m_z_mitte + m_halb_unten_abschnitt;
}

Konus_links_hoch::Konus_links_hoch(double hoehe, double r_unten, double r_oben, double z_unten)
    : Konus(hoehe, r_unten, r_oben, z_unten, true, false)
{
}

Konus_rechts_hoch::Konus_rechts_hoch(double hoehe, double r_unten, double r_oben, double z_unten)
    : Konus(hoehe, r_unten, r_oben, z_unten, false, false)
{
}

Konus_links_flach::Konus_links_flach(double hoehe, double r_unten, double r_oben, double z_unten)
    : Konus(hoehe, r_unten, r_oben, z_unten, true, true)
{
}

Konus_rechts_flach::Konus_rechts_flach(double hoehe, double r_unten, double r_oben, double z_unten)
    : Konus(hoehe, r_unten, r_oben, z_unten, false, true)
{
}

// Height of the deepest points. Along a tall cone's axis segment the depth grows towards the wide
// end, so that end is taken.
double Konus::h_ref() const
{
    if (m_flach)
        return m_z_mitte;
    return m_links ? m_z_achse_oben : m_z_achse_unten;
}

// Sorts a profile point into a region and fills k with the signed distance (negative inside), the
// direction where there is a single one, and T, which is the boundary point for outside points and
// the point itself for inside ones. The order of the cases matters: the later tests rely on the
// earlier ones having returned.
void Konus::klassifizieren(double r, double z, const double* Pp, bool gerade, intern::Profilklasse& k) const
{
    using intern::Profilklasse;
    const double nz = m_mantel_normale[0], nr = m_mantel_normale[1];
    const double zu = m_z_unten, zm = m_z_mitte, zo = m_z_oben, ru = m_r_unten, ro = m_r_oben;
    setzen(k.dir, 0, 0, 0);
    k.art = Profilklasse::Richtung;
    auto rand = [&](double zr, double rr)
    {
        setzen(k.dir, 0, r - rr, z - zr);
        k.dist = laenge(k.dir);
        for (double& c : k.dir)
            c /= k.dist;
        setzen(k.T, 0, rr, zr);
    };
    auto flaeche = [&](double zf, double seite)
    {
        setzen(k.dir, 0, 0, seite);
        k.dist = seite > 0 ? z - zf : zf - z;
        setzen(k.T, 0, r, zf);
    };

    const double s = nz * z + nr * r + m_mantel_abstand;
    if (s < -kAufFlaeche)
    {
        // Outside the lateral line: its segment, or a rim, or the narrow face.
        const double u = m_mantel_richtung[0] * z + m_mantel_richtung[1] * r + m_rand_unten_abstand;
        const double v = m_mantel_richtung_neg[0] * z + m_mantel_richtung_neg[1] * r + m_rand_oben_abstand;
        // A line's point is held to the exact limits, while a plain point slightly past a rim
        // still counts as lateral.
        const bool seitlich = gerade ? u >= 0 && v >= 0 : u > -kAufFlaeche && v > -kAufFlaeche;
        if (seitlich)
        {
            setzen(k.dir, 0, -nr, -nz);
            k.dist = -s;
            setzen(k.T, 0, r - s * nr, z - s * nz);
        }
        else if (m_links)
        {
            // With the lateral segment ruled out, u >= 0 can mean just the upper rim. The narrow
            // face is reached from here as well, because the extended lateral line goes on
            // narrowing below it.
            if (u >= 0)
                rand(zo, ro);
            else if (r > ru + kAufFlaeche)
                rand(zu, ru);
            else
                flaeche(zu, -1);
        }
        else if (v >= 0)
            rand(zu, ru);
        else if (r > ro + kAufFlaeche)
            rand(zo, ro);
        else
            flaeche(zo, 1);
        return;
    }
    // Inside the lateral line beyond a face: the wide face may end in its rim.
    if (m_links ? z > zo + kAufFlaeche : z < zu - kAufFlaeche)
    {
        // Past the wide face the extended lateral line still widens, so r may exceed the rim
        // radius and the rim has to be tested. Past the narrow face it cannot by more than the
        // tolerance, so the next case goes straight to the face.
        const double zw = m_links ? zo : zu, rw = m_links ? ro : ru;
        if (r >= rw + kAufFlaeche)
            rand(zw, rw);
        else
            flaeche(zw, m_links ? 1 : -1);
        return;
    }
    if (m_links ? z < zu - kAufFlaeche : z > zo + kAufFlaeche)
    {
        flaeche(m_links ? zu : zo, m_links ? -1 : 1);
        return;
    }

    // Inside: the medial axis decides the nearest part of the boundary.
    std::copy(Pp, Pp + 3, k.T);
    const double lu = m_halb_unten_steigung * z + m_halb_unten_abschnitt;
    const double lo = m_halb_oben_steigung * z + m_halb_oben_abschnitt;
    if (r > lu + kAufFlaeche && r > lo + kAufFlaeche)
    {
        // On the axis segment the nearest lateral points form a full circle, so no single
        // direction is stored and the kind Achse marks this.
        if (!m_flach && r <= kAufFlaeche)
        {
            k.art = Profilklasse::Achse;
            k.dist = -s;
            return;
        }
        setzen(k.dir, 0, -nr, -nz);
        // Points up to kAufFlaeche outside also arrive here; the clamp reports them as contact, 0,
        // and not as a small gap.
        k.dist = std::min(-s, 0.0);
        return;
    }
    // On the deepest disc both faces are equally far away, so neither direction is preferred.
    if (m_flach && std::fabs(z - zm) < kAufFlaeche)
    {
        k.art = Profilklasse::Fest;
        k.dist = -m_hoehe / 2;
        return;
    }
    // A tall cone's line points need no side of z_mitte: below it the top
    // bisector lies under the axis, above it the bottom one.
    const bool ohne_seite = gerade && !m_flach;
    if ((ohne_seite || z < zm) && r < lu - kAufFlaeche)
    {
        setzen(k.dir, 0, 0, -1);
        k.dist = std::min(zu - z, 0.0);
    }
    else if ((ohne_seite || z > zm) && r < lo - kAufFlaeche)
    {
        setzen(k.dir, 0, 0, 1);
        k.dist = std::min(z - zo, 0.0);
    }
    else
    {
        // What remains lies within the tolerance of a bisector, where face and lateral surface
        // tie; the kind names the rim from which that bisector starts.
        const bool unten = ohne_seite ? z <= zm : z < zm;
        k.art = unten ? Profilklasse::RandUnten : Profilklasse::RandOben;
        k.dist = unten ? std::min(zu - z, 0.0) : std::min(z - zo, 0.0);
    }
}

// A point P, or a point X of a line (`gerade`, with the line's direction
// D). On the axis segment a point's fan of directions is tested against
// its normals; a line's point there against the line, unless it lies at the
// reference height.
bool Konus::auswerten(const double* P, const double* D, const double* na, int* sa, const double* nb, int* sb,
                      double* dir, double* dist, double* tp, bool gerade) const
{
    // The outward lateral normals lean down on a left cone and up on a right one, which decides
    // between the two range functions.
    auto achse = [&](const intern::Meridian& m, const double* a, int* ta, const double* b, int* tb, double* d)
    {
        if (!gerade)
            return m_links ? bereich_achse_unten(m_steigung, a, ta, b, tb)
                           : bereich_achse_oben(m_steigung, a, ta, b, tb);
        const double aussen[3] = {0, -m_mantel_normale[1], -m_mantel_normale[0]};
        m.zurueck(aussen, d);
        // With either normal absent there is no range to test, and the lateral normal set above
        // stands.
        if (!a || !b || std::fabs(P[2] - h_ref()) < kAufFlaeche)
            return true;
        double Dp[3];
        m.hin(D, Dp);
        return m_links ? bereich_ebene_unten(m_steigung, Dp, a, b) : bereich_ebene_oben(m_steigung, Dp, a, b);
    };
    return intern::im_meridian(
        P, na, sa, nb, sb, dir, dist, tp, gerade, m_steigung,
        [this](double r, double z, const double* Pp, bool g, intern::Profilklasse& k)
        { klassifizieren(r, z, Pp, g, k); },
        achse);
}

bool Konus::abstand_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                          double* dist) const
{
    return auswerten(P, nullptr, na, sa, nb, sb, dir, dist, nullptr, false);
}

// Hands the member tippunkt over as output, hence not const; calls on the same object share that
// one buffer.
bool Konus::tippunkt_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                           double* dist)
{
    return auswerten(P, nullptr, na, sa, nb, sb, dir, dist, tippunkt, false);
}

bool Konus::abstand_geradenpunkt(const double* X, const double* D, const double* na, const double* nb,
                                 double* dir, double* dist) const
{
    return auswerten(X, D, na, nullptr, nb, nullptr, dir, dist, nullptr, true);
}

bool Konus::tippunkt_geradenpunkt(const double* X, const double* D, const double* na, const double* nb,
                                  double* dir, double* dist)
{
    return auswerten(X, D, na, nullptr, nb, nullptr, dir, dist, tippunkt, true);
}

// Signed distance to the plane through P with normal n, which must have unit length: positive if
// the plane misses the cone, otherwise minus the depth of its deepest point. dir starts as n and
// is replaced where a face, the lateral line or a rim fixes the direction. A null tp skips the
// touch point.
double Konus::ebene_nah(const double* P, const double* n, double* dir, double* tp) const
{
    const double nz = m_mantel_normale[0], nr = m_mantel_normale[1];
    const double zu = m_z_unten, zm = m_z_mitte, zo = m_z_oben, ru = m_r_unten, ro = m_r_oben;
    std::copy(n, n + 3, dir);
    auto tippen = [&](const intern::Meridian& m, double y, double z)
    {
        if (tp)
        {
            const double T[3] = {0, y, z};
            m.zurueck(T, tp);
        }
    };
    // A horizontal plane is deepest on the axis, so the depth along the axis is enough. In the
    // example zp = 1 gives -1, zp = 3 gives -2.6 and zp = 6 gives -2.
    if (laenge_xy(n) < 1e-9)
    {
        const double zp = P[2];
        const intern::Meridian achse;
        if (zp > zo)
        {
            dir[2] = 1;
            tippen(achse, 0, zo);
            return zp - zo;
        }
        if (zp < zu)
        {
            dir[2] = -1;
            tippen(achse, 0, zu);
            return zu - zp;
        }
        tippen(achse, 0, zp);
        if (m_flach)
        {
            if (zp <= zm - 1e-9)
                return zu - zp;
            if (zp >= zm + 1e-9)
                return zp - zo;
            return -m_hoehe / 2;
        }
        if (zp < m_z_achse_unten)
            return zu - zp;
        if (zp <= m_z_achse_oben)
            return -(nz * zp + m_mantel_abstand);
        return zp - zo;
    }

    // The normal's meridian: n becomes (0, n'.y, n'.z), and the plane's
    // trace in the profile half-plane is n'.y * r + n'.z * z = c; l is its
    // radius at the reference height, made >= 0 by half a turn.
    intern::Meridian m;
    if (std::fabs(n[0]) >= 1e-9)
    {
        const double rho = laenge_xy(n);
        m.c = -n[0] / rho;
        m.s = -n[1] / rho;
    }
    double Pp[3], np[3];
    m.hin(P, Pp);
    m.hin(n, np);
    const double c = skalarprodukt(np, Pp);
    const double ref = h_ref();
    double l = (c - np[2] * ref) / np[1];
    if (l < 0)
    {
        // Point and normal flip together, so c stays valid while np[1] and l change sign.
        m.halbe_drehung();
        for (int k = 0; k < 2; ++k)
        {
            Pp[k] = -Pp[k];
            np[k] = -np[k];
        }
        l = -l;
    }
    // Here ref is z_mitte, so the plane cuts the deepest disc, and nothing in the cone lies deeper
    // than half its height.
    if (m_flach && l < m_r_treffpunkt + kAufFlaeche)
    {
        tippen(m, l, zm);
        return -m_hoehe / 2;
    }
    const double g = -np[2] / np[1];
    if (std::fabs(g - m_steigung) < 1e-9)
    {
        // Parallel to the lateral line: inside it the inward normal, else the generator.
        const double s = nz * ref + nr * l + m_mantel_abstand;
        const double w[3] = {0, s >= 0 ? nr : -nr, s >= 0 ? nz : -nz};
        m.zurueck(w, dir);
        if (s >= 0)
            tippen(m, l, ref);
        else
            tippen(m, (ref - zu) / (zo - zu) * (ro - ru) + ru, ref);
        return -s;
    }

    double zc, rc;
    // With a trace steeper than the lateral line, the depth below that line grows downwards until
    // the lower bisector, crossed at height t; otherwise it grows upwards to the upper one.
    if (m_links || m_flach ? g > m_steigung : g >= m_steigung)
    {
        const double t = (m_halb_unten_abschnitt - l + ref * g) / (g - m_halb_unten_steigung);
        if (t >= zu)
        {
            // Beyond its axis point the bisector's radius is negative, so the trace meets the axis
            // first, at za. In the example l = 1 and g = 2 give t = 3.6, past 2, hence za = 4 and
            // the result -3.2.
            if (!m_flach && m_links && t >= m_z_achse_unten)
            {
                const double za = ref - l / g;
                tippen(m, 0, za);
                return -(nz * za + m_mantel_abstand);
            }
            tippen(m, m_halb_unten_steigung * t + m_halb_unten_abschnitt, t);
            return zu - t;
        }
        // A crossing below the bottom face means that the plane passes outside the lower rim and
        // misses the cone.
        zc = zu;
        rc = ru;
    }
    else
    {
        const double t = (m_halb_oben_abschnitt - l + ref * g) / (g - m_halb_oben_steigung);
        if (t <= zo)
        {
            // Needed for right cones alone: on a left one the upper bisector starts from the axis
            // at ref, so a trace with l >= 0 meets it before the axis.
            if (!m_flach && !m_links && !(t > m_z_achse_oben))
            {
                const double za = ref - l / g;
                tippen(m, 0, za);
                return -(nz * za + m_mantel_abstand);
            }
            tippen(m, m_halb_oben_steigung * t + m_halb_oben_abschnitt, t);
            return t - zo;
        }
        zc = zo;
        rc = ro;
    }
    // The rim corner (zc, rc) is the cone's point nearest to the plane.
    const double e = np[2] * zc + np[1] * rc - c;
    // Turning the normal against the sign of e makes dir point from the cone to the plane.
    const double w[3] = {0, e > 0 ? -np[1] : np[1], e > 0 ? -np[2] : np[2]};
    m.zurueck(w, dir);
    tippen(m, rc, zc);
    return std::fabs(e);
}

double Konus::abstand_ebene(const double* P, const double* n, double* dir) const
{
    return ebene_nah(P, n, dir, nullptr);
}

double Konus::tippunkt_ebene(const double* P, const double* n, double* dir)
{
    return ebene_nah(P, n, dir, tippunkt);
}

double Konus::radius(double z) const
{
    if (z < m_z_unten || z > m_z_oben)
        return 0;
    // Both forms are the same linear interpolation, counted from the narrow end; z = 4 in the
    // example gives radius 4.
    if (m_links)
        return (z - m_z_unten) / m_hoehe * (m_r_oben - m_r_unten) + m_r_unten;
    return (m_z_oben - z) / m_hoehe * (m_r_unten - m_r_oben) + m_r_oben;
}

int Konus::schnitt_ebene(const double* n, double d, double* Q) const
{
    const double zu = m_z_unten, zo = m_z_oben, ru = m_r_unten, ro = m_r_oben, k = m_steigung;
    const double rho = laenge_xy(n);
    double A[3], B[3];
    if (rho < 1e-9)
    {
        setzen(A, 0, 0, zu);
        setzen(B, 0, 0, zo);
    }
    else
    {
        // The extreme points along +n (A) and -n (B) in the meridian of n.
        const double hx = n[0] / rho, hy = n[1] / rho;
        const double q = -n[2] / rho;
        const double mitte = (ru + ro) / 2;
        // Going up a generator on the +n side, n·x changes in proportion to k - q. So q < k puts
        // the extreme on the top rim and q > k on the bottom one; at equality the whole generator
        // is extreme and its midpoint represents it.
        const bool a_mitte = std::fabs(q - k) < 1e-9;
        if (q - k <= -1e-9)
            setzen(A, ro * hx, ro * hy, zo);
        else if (a_mitte)
            setzen(A, mitte * hx, mitte * hy, m_z_mitte);
        else
            setzen(A, ru * hx, ru * hy, zu);
        // With q equal to k, the opposite side's k + q is about 2k, so the sign of k decides and
        // the wider rim wins.
        if (a_mitte)
        {
            if (ro <= ru)
                setzen(B, -ru * hx, -ru * hy, zu);
            else
                setzen(B, -ro * hx, -ro * hy, zo);
        }
        else if (q < 1e-9 - k)
        {
            // On the -n side the generator's slope is mirrored, so q is compared with -k.
            if (std::fabs(k + q) < 1e-9)
                setzen(B, -mitte * hx, -mitte * hy, m_z_mitte);
            else
                setzen(B, -ru * hx, -ru * hy, zu);
        }
        else
            setzen(B, -ro * hx, -ro * hy, zo);
    }
    return intern::zwischen_extremen(n, d, A, B, Q);
}

// Makes the comparisons of schnitt_ebene but keeps the whole extreme set: art 0 is the point p, 1
// the segment from p to q, 2 the disc around p with the given radius. In the example D = (1, 0, 0)
// gives the points (7, 0, 8) and (-7, 0, 8).
void Konus::extrempunkte(const double* D, double, Extremum& plus, Extremum& minus) const
{
    const double zu = m_z_unten, zo = m_z_oben, ru = m_r_unten, ro = m_r_oben, k = m_steigung;
    const double dxy = laenge_xy(D);
    if (dxy < 1e-9)
    {
        plus.art = minus.art = 2;
        setzen(plus.p, 0, 0, zu);
        setzen(minus.p, 0, 0, zo);
        plus.radius = ru;
        minus.radius = ro;
        return;
    }
    const double hx = D[0] / dxy, hy = D[1] / dxy;
    const double q = -D[2] / dxy;
    if (q <= k && std::fabs(q - k) < 1e-9)
    {
        // A generator perpendicular to D: the whole segment on each side.
        plus.art = 1;
        setzen(plus.p, ru * hx, ru * hy, zu);
        setzen(plus.q, ro * hx, ro * hy, zo);
        minus.art = 0;
        if (ro <= ru)
            setzen(minus.p, -ru * hx, -ru * hy, zu);
        else
            setzen(minus.p, -ro * hx, -ro * hy, zo);
        return;
    }
    plus.art = 0;
    if (q <= k)
        setzen(plus.p, ro * hx, ro * hy, zo);
    else
        setzen(plus.p, ru * hx, ru * hy, zu);
    if (q >= 1e-9 - k)
    {
        minus.art = 0;
        setzen(minus.p, -ro * hx, -ro * hy, zo);
    }
    else if (std::fabs(k + q) < 1e-9)
    {
        minus.art = 1;
        setzen(minus.p, -ru * hx, -ru * hy, zu);
        setzen(minus.q, -ro * hx, -ro * hy, zo);
    }
    else
    {
        minus.art = 0;
        setzen(minus.p, -ru * hx, -ru * hy, zu);
    }
}

// Tells whether n leaves the cone (1), enters it (-1) or is undecided (0) at P, which must lie on
// the surface.
int Konus::seite(const double* P, const double* n, const double*, int) const
{
    auto zeichen = [](double v) { return std::fabs(v) < 1e-8 ? 0 : (v > 0 ? 1 : -1); };
    // The outward normal of the lateral surface at P.
    auto mantel = [&]
    {
        double m[3] = {P[0], P[1], -laenge_xy(P) * m_steigung};
        normieren(m);
        return skalarprodukt(m, n);
    };
    if (P[2] >= m_z_unten + kAufFlaeche && P[2] <= m_z_oben - kAufFlaeche)
        return zeichen(mantel());
    // A height outside the lateral band that is not at the bottom is taken as the top face.
    const bool unten = std::fabs(P[2] - m_z_unten) < kAufFlaeche;
    const double a2 = unten ? -n[2] : n[2];
    // Away from the rim the face normal decides alone. Returning here also keeps mantel() from the
    // face's centre, where its vector would be zero.
    if (laenge_xy(P) < (unten ? m_r_unten : m_r_oben) - kAufFlaeche)
        return zeichen(a2);
    const double a1 = mantel();
    // On a rim one clearly positive product is enough for 1, but -1 needs both negative. At (7, 0,
    // 8) in the example, n = (-1, 0, 0) gives a1 = -0.8 and a2 = 0, so the result is 0.
    if (a1 > 1e-8 || a2 > 1e-8)
        return 1;
    if (a1 < -1e-8 && a2 < -1e-8)
        return -1;
    return 0;
}
} // namespace prof
