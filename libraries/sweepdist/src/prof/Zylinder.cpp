/*
 * Answers distance, touch point, cut and contact queries for an upright cylinder about the z axis.
 * Most distance work happens in the profile half-plane of radius r and height z, where the medial
 * axis tells which face is nearest; distances are negative inside. The flag m_flach selects
 * between two medial axes: a stretch of the z axis for tall cylinders, a disc at the middle height
 * for flat ones. The const distance queries and the touch point queries share one evaluation, and
 * only the latter pass the member tippunkt to be filled.
 */
#include "sweepdist/prof/Zylinder.h"

#include "KantenKontakt.h"
#include "Meridian.h"
#include "Profilklasse.h"
#include "Schnitte.h"
#include "Toleranz.h"
#include "sweepdist/prof/Bereich.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kante.h"
#include "sweepdist/prof/Polynom.h"
#include "sweepdist/prof/Punkt.h"
#include "sweepdist/prof/Vektor.h"

#include <algorithm>
#include <cmath>

namespace prof
{
using intern::kAufFlaeche;

Zylinder::Zylinder(double hoehe, double radius, double z_unten, bool flach)
    : m_hoehe(hoehe), m_radius(radius), m_z_unten(z_unten), m_z_mitte(z_unten + hoehe / 2),
      m_z_oben(z_unten + hoehe), m_flach(flach)
{
    if (hoehe < 1e-9 || radius < 1e-9)
        throw WerkzeugFehler();
    // Distance from the tool origin to the farther rim. With hoehe 4, radius 3 and z_unten -3 the
    // bottom rim is farther (top at 1), giving sqrt(9 + 9).
    huellradius = z_unten < -hoehe / 2 ? std::sqrt(radius * radius + z_unten * z_unten)
                                       : std::sqrt(m_z_oben * m_z_oben + radius * radius);
}

Zylinder_hoch::Zylinder_hoch(double hoehe, double radius, double z_unten)
    : Zylinder(hoehe, radius, z_unten, false)
{
    // Height equal to the diameter is rejected here and accepted by Zylinder_flach, so a given
    // size fits exactly one of the two classes.
    if (hoehe <= 2 * radius)
        throw WerkzeugFehler();
}

Zylinder_flach::Zylinder_flach(double hoehe, double radius, double z_unten)
    : Zylinder(hoehe, radius, z_unten, true)
{
    if (hoehe > 2 * radius)
        throw WerkzeugFehler();
}

// Fills k for the profile point (r, z): the direction in the meridian frame, the signed distance
// and the touch point T. Outside cases return early; the rest covers the interior and a band of
// kAufFlaeche around the surface.
void Zylinder::klassifizieren(double r, double z, const double* Pp, bool gerade,
                              intern::Profilklasse& k) const
{
    using intern::Profilklasse;
    const double R = m_radius, zu = m_z_unten, zm = m_z_mitte, zo = m_z_oben;
    setzen(k.dir, 0, 0, 0);
    k.art = Profilklasse::Richtung;
    if (z > zo + kAufFlaeche || z < zu - kAufFlaeche)
    {
        // Above or below: the face, or the rim beyond it.
        const double zf = z > zo ? zo : zu;
        if (r < R + kAufFlaeche)
        {
            setzen(k.dir, 0, 0, z > zo ? 1 : -1);
            k.dist = std::fabs(z - zf);
            setzen(k.T, 0, r, zf);
        }
        else
        {
            // Beyond the rim the nearest point is the rim itself. The length cannot be zero,
            // because z is more than kAufFlaeche away from the face here.
            setzen(k.dir, 0, r - R, z - zf);
            k.dist = laenge(k.dir);
            for (double& c : k.dir)
                c /= k.dist;
            setzen(k.T, 0, R, zf);
        }
        return;
    }
    if (r > R + kAufFlaeche)
    {
        setzen(k.dir, 0, 1, 0);
        k.dist = r - R;
        setzen(k.T, 0, R, z);
        return;
    }

    // Inside or on the surface: the medial axis decides the nearest face.
    std::copy(Pp, Pp + 3, k.T);
    // r = bu is where side and bottom are equally far, r = bo the same for the top; a larger r
    // means the side is nearer. With R = 2, zu = 0 and z = 0.5, bu is 1.5, so r = 1.8 lies 0.2
    // from the side and 0.5 from the bottom.
    const double bu = zu + R - z, bo = z - zo + R;
    // For a tall cylinder a line point may match either face, so r alone decides. For a flat one a
    // plain point within kAufFlaeche of the middle height matches neither face and falls through
    // to the fixed depth below.
    const bool unten_zm = m_flach ? (gerade ? z < zm : z < zm - kAufFlaeche) : (gerade || z < zm);
    const bool oben_zm = m_flach ? (gerade ? z > zm : z > zm + kAufFlaeche) : (gerade || z > zm);
    if (r > bu + kAufFlaeche && r > bo + kAufFlaeche)
    {
        if (!m_flach && r <= kAufFlaeche)
        {
            // On the axis of a tall cylinder every radial direction is equally near, so no single
            // one is chosen and the depth is R.
            k.art = Profilklasse::Fest;
            k.dist = -R;
            return;
        }
        setzen(k.dir, 0, 1, 0);
        k.dist = r - R;
    }
    else if (m_flach && gerade && std::fabs(z - zm) < kAufFlaeche)
    {
        // On the medial disc both faces are half the height away, so no direction is preferred.
        k.art = Profilklasse::Fest;
        k.dist = -m_hoehe / 2;
        return;
    }
    else if (unten_zm && r < bu - kAufFlaeche)
    {
        setzen(k.dir, 0, 0, -1);
        k.dist = zu - z;
    }
    else if (oben_zm && r < bo - kAufFlaeche)
    {
        setzen(k.dir, 0, 0, 1);
        k.dist = z - zo;
    }
    else if (m_flach && !gerade && std::fabs(z - zm) <= kAufFlaeche)
    {
        k.art = Profilklasse::Fest;
        k.dist = -m_hoehe / 2;
        return;
    }
    else
    {
        // The point ties between the side and a face. The face distance serves for both, and the
        // choice of direction is left to the caller.
        k.art = z < zm ? Profilklasse::RandUnten : Profilklasse::RandOben;
        k.dist = z < zm ? zu - z : z - zo;
    }
    // Points up to kAufFlaeche outside the surface also get here and could yield a tiny positive
    // value; they count as touching.
    if (k.dist > 0)
        k.dist = 0;
}

// A point P, or a point X of a line (`gerade`): the classification in the
// meridian of P, then the region rule of the query. A line's tie on a rim
// bisector is decided against its region normal and face normal.
bool Zylinder::auswerten(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                         double* dist, double* tp, bool gerade) const
{
    return intern::im_meridian(
        P, na, sa, nb, sb, dir, dist, tp, gerade, 0,
        [this](double r, double z, const double* Pp, bool g, intern::Profilklasse& k)
        { klassifizieren(r, z, Pp, g, k); },
        [](const intern::Meridian&, const double*, int*, const double*, int*, double*) { return true; });
}

bool Zylinder::abstand_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb,
                             double* dir, double* dist) const
{
    return auswerten(P, na, sa, nb, sb, dir, dist, nullptr, false);
}

bool Zylinder::tippunkt_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb,
                              double* dir, double* dist)
{
    return auswerten(P, na, sa, nb, sb, dir, dist, tippunkt, false);
}

bool Zylinder::abstand_geradenpunkt(const double* X, const double*, const double* na, const double* nb,
                                    double* dir, double* dist) const
{
    // The line's direction is not needed, and no region signs are reported back. The final true
    // selects the tie rules for line points.
    return auswerten(X, na, nullptr, nb, nullptr, dir, dist, nullptr, true);
}

bool Zylinder::tippunkt_geradenpunkt(const double* X, const double*, const double* na, const double* nb,
                                     double* dir, double* dist)
{
    return auswerten(X, na, nullptr, nb, nullptr, dir, dist, tippunkt, true);
}

// Signed distance between the cylinder and the plane through P with normal n. If they intersect,
// the result is minus the depth of the plane's deepest point, not the shift needed to separate
// them. tp may be null; dir starts as n and is replaced when the plane misses the cylinder. The
// distances to a rim corner require n to have unit length.
double Zylinder::ebene_nah(const double* P, const double* n, double* dir, double* tp) const
{
    const double R = m_radius, zu = m_z_unten, zm = m_z_mitte, zo = m_z_oben;
    std::copy(n, n + 3, dir);
    double T[3];
    auto tippen = [&](const intern::Meridian& m, double x, double y, double z)
    {
        if (tp)
        {
            setzen(T, x, y, z);
            m.zurueck(T, tp);
        }
    };
    const intern::Meridian achse;
    if (laenge_xy(n) < 1e-9)
    {
        const double h = P[2];
        if (h > zo)
        {
            dir[2] = 1;
            tippen(achse, 0, 0, zo);
            return h - zo;
        }
        if (h < zu)
        {
            dir[2] = -1;
            tippen(achse, 0, 0, zu);
            return zu - h;
        }
        tippen(achse, 0, 0, h);
        if (m_flach)
        {
            if (std::fabs(h - zm) < 1e-9)
                return -m_hoehe / 2;
            return h < zm ? zu - h : h - zo;
        }
        // The deepest point lies on the axis, where the side is R away, so the depth grows from
        // either face only up to R.
        if (h < zu + R)
            return zu - h;
        if (h > zo - R)
            return h - zo;
        return -R;
    }

    // The normal's meridian: n becomes (0, n'.y, n'.z), and the plane's
    // trace in the profile half-plane is n'.y * r + n'.z * z = a.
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
    const double a = skalarprodukt(np, Pp);
    // Radius at which the trace crosses the middle height. The division is sound because n has a
    // horizontal part of at least 1e-9 here.
    double rm = (a - zm * np[2]) / np[1];
    if (rm < 0)
    {
        // Half a turn about the axis brings the crossing to r >= 0. Both x and y change sign in
        // point and normal, so a stays valid and is not recomputed.
        m.halbe_drehung();
        for (int k = 0; k < 2; ++k)
        {
            Pp[k] = -Pp[k];
            np[k] = -np[k];
        }
        rm = -rm;
    }
    // The trace meets the medial disc, where the depth is greatest. With height 2 and R = 3 the
    // disc has radius 2, so rm = 1.5 gives -1.
    if (m_flach && rm < R - m_hoehe / 2 + 1e-9)
    {
        tippen(m, 0, rm, zm);
        return -m_hoehe / 2;
    }
    if (std::fabs(np[2] / np[1]) < 1e-9)
    {
        if (rm <= R)
        {
            tippen(m, 0, rm, zm);
            return rm - R;
        }
        // The plane runs parallel to the axis and misses the cylinder, so dir must point outwards
        // whichever way n was given.
        const double radial[3] = {0, 1, 0};
        m.zurueck(radial, dir);
        tippen(m, 0, R, zm);
        return rm - R;
    }

    // The trace is now r = s * z + c. For rising s it comes closest to the bottom rim, otherwise
    // to the top rim.
    const double s = -np[2] / np[1];
    const double c = rm - zm * s;
    double zc;
    if (m_flach ? s > 0 : s >= 1e-9)
    {
        // Height where the trace meets the bisector r = R - (z - zu). With R = 1, zu = 0, zm = 2,
        // rm = 1.5 and s = 1, c is -0.5 and zi is 0.75, so the depth is 0.75 at radius 0.25.
        const double zi = (c - halb_unten_abschnitt()) / (halb_unten_steigung() - s);
        if (zi >= zu)
        {
            if (m_flach || zi < zu + R)
            {
                tippen(m, 0, R - (zi - zu), zi);
                return zu - zi;
            }
            // The bisector of a tall cylinder ends on the axis at zu + R. Beyond that the deepest
            // point is where the trace itself reaches r = 0.
            tippen(m, 0, 0, zm - rm / s);
            return -R;
        }
        zc = zu;
    }
    else
    {
        const double zi = (c - halb_oben_abschnitt()) / (halb_oben_steigung() - s);
        if (zi <= zo)
        {
            if (m_flach || zi > zo - R)
            {
                tippen(m, 0, R - (zo - zi), zi);
                return zi - zo;
            }
            tippen(m, 0, 0, zm - rm / s);
            return -R;
        }
        zc = zo;
    }
    // The rim corner (zc, R) is the cylinder's point nearest to the plane.
    const double h = np[2] * zc + np[1] * R - a;
    // Turns the normal so that it points from the corner towards the plane, whichever side the
    // plane is on.
    const double w[3] = {0, h <= 0 ? np[1] : -np[1], h <= 0 ? np[2] : -np[2]};
    m.zurueck(w, dir);
    tippen(m, 0, R, zc);
    return std::fabs(h);
}

double Zylinder::abstand_ebene(const double* P, const double* n, double* dir) const
{
    return ebene_nah(P, n, dir, nullptr);
}

double Zylinder::tippunkt_ebene(const double* P, const double* n, double* dir)
{
    return ebene_nah(P, n, dir, tippunkt);
}

double Zylinder::radius(double z) const
{
    return z < m_z_unten || z > m_z_oben ? 0 : m_radius;
}

int Zylinder::schnitt_gerade(const Punkt& punkt, const double* D, double* t) const
{
    const double* P = punkt.punkt;
    const double R = m_radius, zu = m_z_unten, zo = m_z_oben;
    // The tool moves by t * D while P stands still, so the roots sought satisfy |P - t * D| = R in
    // x and y, that is c*t*t - 2*b*t + a - R*R = 0.
    const double a = skalarprodukt_2d(P, P), b = skalarprodukt_2d(P, D), c = skalarprodukt_2d(D, D);
    if (c < 1e-8)
    {
        if (a > R * R)
            return 0;
        if (std::fabs(D[2]) < 1e-9)
            throw WerkzeugFehler();
        // Moving along the axis, P passes the two faces. With P.z = 5, D.z = 2, zu = 0 and zo = 4
        // the values are 2.5 and 0.5; sorting makes t[0] the first contact for either sign of D.z.
        const double t1 = (P[2] - zu) / D[2], t2 = (P[2] - zo) / D[2];
        t[0] = std::min(t1, t2);
        t[1] = std::max(t1, t2);
        return 2;
    }
    // The translations at which P lies on the infinite side surface.
    double w[2];
    return intern::sehne_im_band(P, D, zu, zo, quadsolve(c, -2 * b, a - R * R, w), w, t);
}

int Zylinder::schnitt_ebene(const double* n, double d, double* Q) const
{
    const double R = m_radius, zu = m_z_unten, zo = m_z_oben, zm = m_z_mitte;
    const double rho = laenge_xy(n);
    double A[3], B[3];
    if (rho < 1e-9)
    {
        setzen(A, 0, 0, zu);
        setzen(B, 0, 0, zo);
    }
    else
    {
        const double ux = n[0] / rho, uy = n[1] / rho;
        // For a horizontal normal the whole side line is extreme, so its middle stands for it;
        // otherwise a rim point on opposite faces is taken.
        const double za = std::fabs(n[2]) < 1e-9 ? zm : (n[2] > 0 ? zo : zu);
        const double zb = std::fabs(n[2]) < 1e-9 ? zm : (n[2] > 0 ? zu : zo);
        setzen(A, R * ux, R * uy, za);
        setzen(B, -R * ux, -R * uy, zb);
    }
    return intern::zwischen_extremen(n, d, A, B, Q);
}

void Zylinder::extrempunkte(const double* D, double, Extremum& plus, Extremum& minus) const
{
    const double R = m_radius, zu = m_z_unten, zo = m_z_oben;
    const double dxy = laenge_xy(D);
    if (dxy < 1e-9)
    {
        // art tells which fields hold the extreme set: 2 is a disc with centre p and radius, 1 a
        // segment from p to q, 0 the single point p.
        plus.art = minus.art = 2;
        setzen(plus.p, 0, 0, zu);
        setzen(minus.p, 0, 0, zo);
        plus.radius = minus.radius = R;
        return;
    }
    const double x = R * D[0] / dxy, y = R * D[1] / dxy;
    if (std::fabs(D[2]) < 1e-9)
    {
        plus.art = minus.art = 1;
        setzen(plus.p, x, y, zu);
        setzen(plus.q, x, y, zo);
        setzen(minus.p, -x, -y, zu);
        setzen(minus.q, -x, -y, zo);
        return;
    }
    plus.art = minus.art = 0;
    // With D = (3, 4, 1) and R = 5, plus is (3, 4, zo) and minus is (-3, -4, zu).
    setzen(plus.p, x, y, D[2] > 0 ? zo : zu);
    setzen(minus.p, -x, -y, D[2] > 0 ? zu : zo);
}

// Compares n with the outward normal at P, which must already lie on the surface, since anything
// between the faces is treated as side. The result is 1 along the normal, -1 against it and 0
// within the tolerance.
int Zylinder::seite(const double* P, const double* n, const double*, int) const
{
    auto zeichen = [](double v) { return v > 1e-8 ? 1 : (v < -1e-8 ? -1 : 0); };
    if (P[2] >= m_z_unten + kAufFlaeche && P[2] <= m_z_oben - kAufFlaeche)
        return zeichen((P[0] * n[0] + P[1] * n[1]) / m_radius);
    const double s = std::fabs(P[2] - m_z_unten) < kAufFlaeche ? -1 : 1;
    if (laenge_xy(P) >= m_radius - kAufFlaeche)
    {
        // A rim point has two outward normals. One positive product is enough for 1, but -1 needs
        // both negative; at the top rim n = (0, 0, 1) gives 1, while a purely inward horizontal n
        // gives 0.
        const double d1 = P[0] * n[0] + P[1] * n[1];
        const double d2 = s * n[2];
        if (d1 > 1e-8 || d2 > 1e-8)
            return 1;
        if (d1 < -1e-8 && d2 < -1e-8)
            return -1;
        return 0;
    }
    return zeichen(s * n[2]);
}

// Finds the two points of the cut between the cylinder and the plane n·X + d = 0 that lie farthest
// to either side of the edge direction; the moving edge meets the cut first at one and last at the
// other. w1 and w2 hold the slack for cases where a whole segment touches.
void Zylinder::lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d, const double* e,
                              double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                              int skip_aus, double& lambda_aus, const double*) const
{
    const double R = m_radius, zu = m_z_unten, zo = m_z_oben, zm = m_z_mitte;
    double u[3] = {kante.richtung[0], kante.richtung[1], kante.richtung[2]};
    normieren(u);
    const double cxy = laenge_xy(u);
    // Half the chord that a vertical plane at distance d from the axis cuts; clamping at 0 keeps
    // the root real when |d| exceeds R.
    const double h = std::sqrt(std::max(0.0, R * R - d * d));
    double Q1[3], Q2[3], w1 = 0, w2 = 0;
    // The chord's two ends. With R = 5, d = 3 and n = (1, 0, 0), h is 4 and they are (-3, -4) and
    // (-3, 4).
    const double A1[2] = {n[1] * h - n[0] * d, -n[1] * d - n[0] * h};
    const double A2[2] = {-n[0] * d - n[1] * h, n[0] * h - n[1] * d};
    if (cxy < 1e-9)
    {
        // A vertical edge meets the middles of the cut rectangle's sides.
        setzen(Q1, A1[0], A1[1], zm);
        setzen(Q2, A2[0], A2[1], zm);
        w1 = w2 = m_hoehe / 2;
    }
    else if (std::fabs(n[2]) < 1e-9)
    {
        if (std::fabs(u[2]) < 1e-8)
        {
            // A horizontal edge touches the whole bottom or top side of the rectangle, so its
            // middle is used with half the chord as slack.
            setzen(Q1, -d * n[0], -d * n[1], zu);
            setzen(Q2, -d * n[0], -d * n[1], zo);
            w1 = w2 = h;
        }
        else if ((n[1] * u[0] - n[0] * u[1]) * u[2] > 0)
        {
            // A sloping edge touches opposite corners. Here it rises towards A1, so the outermost
            // corners are the lower one at A1 and the upper one at A2.
            setzen(Q1, A1[0], A1[1], zu);
            setzen(Q2, A2[0], A2[1], zo);
        }
        else
        {
            setzen(Q1, A2[0], A2[1], zu);
            setzen(Q2, A1[0], A1[1], zo);
        }
    }
    else
    {
        // The side points across the edge's horizontal direction, lifted onto
        // the plane; beyond a face they move onto the face's chord.
        auto hoehe = [&](double x, double y) { return -(n[0] * x + n[1] * y + d) / n[2]; };
        setzen(Q1, R * u[1] / cxy, -R * u[0] / cxy, 0);
        setzen(Q2, -R * u[1] / cxy, R * u[0] / cxy, 0);
        Q1[2] = hoehe(Q1[0], Q1[1]);
        Q2[2] = hoehe(Q2[0], Q2[1]);
        const double nu = laenge_xy(n);
        auto auf_flaeche = [&](double* Q, double& w)
        {
            if (Q[2] >= zu && Q[2] <= zo)
                return;
            const double zf = Q[2] < zu ? zu : zo;
            // A plane too flat to have a chord lies in the face: only the height moves.
            if (nu < 1e-9)
            {
                Q[2] = zf;
                return;
            }
            const double nx = n[0] / nu, ny = n[1] / nu;
            const double tc[2] = {ny, -nx};
            // Signed distance of the face's chord from the axis; hc is half its length and j is
            // Q's position along it.
            const double G = (-d - n[2] * zf) / nu;
            const double hc = std::sqrt(std::max(0.0, R * R - G * G));
            const double j = Q[0] * tc[0] + Q[1] * tc[1];
            if (std::fabs(j) >= 1e-8)
            {
                // The chord end on Q's own side is the outermost point of the cut after clipping.
                const double sg = j > 0 ? 1 : -1;
                setzen(Q, nx * G + sg * hc * tc[0], ny * G + sg * hc * tc[1], zf);
                w = 0;
            }
            else
            {
                // Q has no part along the chord, so the edge runs parallel to it and the whole
                // chord touches: its middle stands for it, with hc as slack.
                setzen(Q, nx * G, ny * G, zf);
                w = hc;
            }
        };
        auf_flaeche(Q1, w1);
        auf_flaeche(Q2, w2);
    }
    // Q1 and Q2 may be passed in either order, since the callee sorts them by t, but each must
    // keep its own slack.
    intern::ein_aus_setzen(kante, D, e, f, Q1, Q2, w1, w2, t_ein, skip_ein, lambda_ein, t_aus, skip_aus,
                           lambda_aus);
}
} // namespace prof
