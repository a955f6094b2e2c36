// The lenses' construction, point, plane and line queries, profile radius,
// plane cut, extreme points and side, in the radial offset u of the arc
// centres. A point is measured in its meridian half-plane: over the flat
// faces (r <= u) against them, beyond the lines through the arc centres and
// the rim point against the rim, in the rim plane with the fan of both
// caps' normals, else against the cap on its side of the rim plane (the
// solid is the intersection of the two caps' rounded discs, so the nearer
// boundary is the one of the farther centre). A plane or a line is reduced
// to its trace in the meridian through the axis and evaluated at the point
// where it comes nearest to the lens (or goes deepest into it).
#include "sweepdist/prof/Linse.h"

#include "Meridian.h"
#include "Schnitte.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kegelschnitt.h"
#include "sweepdist/prof/Vektor.h"

#include <algorithm>
#include <cmath>

namespace prof
{
namespace
{
// Runs inside the initialiser list, so a bad height throws before the base constructor divides by
// it. Height equal to diameter is allowed and makes a ball.
double pruefen_linse(double hoehe, double durchmesser)
{
    if (hoehe > durchmesser || hoehe < 1e-9)
        throw WerkzeugFehler();
    return hoehe;
}

double pruefen_flach(double hoehe, double durchmesser, double r_flach)
{
    // The rounded part must be at least as wide as it is high: 2 * r_flach + hoehe may not exceed
    // the diameter, apart from rounding.
    if (hoehe < 1e-9 || r_flach < -1e-9 || 2 * r_flach + hoehe - 1e-9 > durchmesser)
        throw WerkzeugFehler();
    return hoehe;
}
} // namespace

LinsenForm::LinsenForm(double hoehe, double durchmesser, double u, double z_unten, bool flach)
    : m_u(u), m_flach(flach), m_hoehe(hoehe), m_durchmesser(durchmesser), m_z_unten(z_unten),
      m_z_mitte(hoehe / 2 + z_unten), m_z_oben(hoehe + z_unten)
{
    const double b = durchmesser / 2;
    // Each arc must pass through the rim and reach its face height at radius u, which fixes the
    // centre offset m_k and the arc radius m_k + hoehe / 2. Height 2, diameter 6 and u = 0 give
    // m_k = 4 and an arc radius of 5, and the rim fits because 3^2 + 4^2 = 5^2.
    m_k = ((durchmesser - 2 * u) * (durchmesser - 2 * u) - hoehe * hoehe) / (4 * hoehe);
    m_z_bogen_oben = m_z_mitte - m_k;
    m_z_bogen_unten = m_z_mitte + m_k;
    m_bogenradius = hoehe / 2 + m_k;
    const double R = m_bogenradius, zm = m_z_mitte;
    // Limit line through the upper arc's centre and the rim, as a unit normal in the order (z, r)
    // with an offset. It is positive where the rim is nearer than the upper cap; the lower one
    // mirrors it.
    m_grenze_oben[0] = -(b - u);
    m_grenze_oben[1] = zm - m_z_bogen_oben;
    normieren_2d(m_grenze_oben);
    m_grenze_oben_abstand = -(m_grenze_oben[0] * m_z_bogen_oben + m_grenze_oben[1] * u);
    m_grenze_unten[0] = b - u;
    m_grenze_unten[1] = m_z_bogen_unten - zm;
    normieren_2d(m_grenze_unten);
    m_grenze_unten_abstand = -(m_grenze_unten[0] * m_z_bogen_unten + m_grenze_unten[1] * u);

    // The farthest point of a zone's circle from the origin lies on the
    // zone when the direction to its centre lies between the zone's ends.
    const double rand = std::hypot(zm, b);
    // Smallest height of the arc centre at which the farthest direction still meets the cap and
    // not the rim. Height 2, diameter 8 and u = 1 give q = 4/3; with the middle at height 10 the
    // centre lies at 6, so the result is 5 + sqrt(37), about 11.08.
    const double q = b - u > 0 ? m_k * u / (b - u) : 0;
    if (zm >= 0)
        huellradius = m_z_bogen_oben - q >= 0 ? R + std::hypot(m_z_bogen_oben, u)
                                              : std::fmax(rand, std::hypot(m_z_oben, u));
    else
        huellradius = m_z_bogen_unten + q <= 0 ? R + std::hypot(m_z_bogen_unten, u)
                                               : std::fmax(rand, std::hypot(m_z_unten, u));
}

Linse::Linse(double hoehe, double durchmesser, double z_unten)
    : LinsenForm(pruefen_linse(hoehe, durchmesser), durchmesser, 0, z_unten, false)
{
}

Linse_flach::Linse_flach(double hoehe, double durchmesser, double r_flach, double z_unten)
    : LinsenForm(pruefen_flach(hoehe, durchmesser, r_flach), durchmesser, r_flach, z_unten, true)
{
}

// Decides whether a touch in the rim plane is admissible, where the normals form a fan of radial 1
// and axial -x to x. Vectors are in meridian components, radial at index 1 and axial at index 2.
// The wanted normal must not lie on the positive side of na nor on the negative side of nb.
bool bereich_aequator(double x, const double*, const double* na, int* sa, const double* nb, int* sb)
{
    x = std::fabs(x);
    // Gives 1 if m has a positive product with the entire fan, -1 if with none of it, and 0 if the
    // fan is split.
    auto zeichen = [x](const double* m)
    {
        if (std::fabs(m[2]) < 1e-9)
            return std::fabs(m[1]) < 1e-9 ? 0 : (m[1] > 0 ? 1 : -1);
        const double q = m[1] / m[2];
        if (q < -x)
            return m[2] > 0 ? -1 : 1;
        if (q > x)
            return m[2] > 0 ? 1 : -1;
        return 0;
    };
    if (!na && !nb)
        return true;
    if (!nb)
    {
        *sa = zeichen(na);
        return *sa != 1;
    }
    if (!na)
    {
        *sb = zeichen(nb);
        return *sb != -1;
    }
    *sa = zeichen(na);
    *sb = zeichen(nb);
    if (*sa > 0 || *sb < 0)
        return false;
    // Each condition can be met alone; now one normal must meet both. With axial parts of opposite
    // sign both bound its slope from the same side, so a common normal exists.
    if (na[2] * nb[2] <= 0)
        return true;
    // With equal axial signs the two bounds face each other, and this tests that the interval
    // between them is not empty. Radial -1 and axial 1 in na, with 1 and 1 in nb, give 1, so
    // slopes from -1 to 1 fit.
    return na[2] / (nb[2] + na[2]) * (na[1] + nb[1]) - na[1] >= 0;
}

// Common worker for point queries and, with gerade set, for the point to which a line has been
// reduced. The line form checks the direction against na alone and never writes sa or sb, which
// its callers pass as null.
bool LinsenForm::punkt_nah(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                           double* dist, double* tp, bool gerade) const
{
    setzen(dir, 0, 0, 0);
    const intern::Meridian m(P);
    double na_p[3], nb_p[3];
    const double* a = nullptr;
    const double* b_ = nullptr;
    if (na)
    {
        m.hin(na, na_p);
        a = na_p;
    }
    if (nb && (na || !gerade))
    {
        m.hin(nb, nb_p);
        b_ = nb_p;
    }
    const double z = P[2], r = laenge_xy(P), u = m_u, R = m_bogenradius, zm = m_z_mitte;
    const double b = m_durchmesser / 2;
    double d_p[3] = {0, 0, 0};
    bool selbst = true;
    double T[3] = {0, r, z};
    // Common exit: turns direction and touch point back from the meridian into space. While selbst
    // holds, P lies in the lens and is its own touch point.
    auto fertig = [&]
    {
        if (tp)
        {
            if (selbst)
                std::copy(P, P + 3, tp);
            else
                m.zurueck(T, tp);
        }
        m.zurueck(d_p, dir);
        if (gerade)
            return a ? skalarprodukt(d_p, a) >= -1e-8 : true;
        return richtung_im_bereich(d_p, a, sa, b_, sb);
    };
    // At the deepest place both faces are equally far, so the depth is half the height and dir
    // stays zero.
    auto fest = [&]
    {
        *dist = -m_hoehe / 2;
        if (tp)
            std::copy(P, P + 3, tp);
        return true;
    };
    if (m_flach && r <= u + 1e-9)
    {
        if (std::fabs(z - zm) < 1e-9)
            return fest();
        const bool oben = z > zm;
        *dist = oben ? z - m_z_oben : m_z_unten - z;
        d_p[2] = oben ? 1 : -1;
        // Only a point on or beyond the face is projected; below it P keeps its own position.
        if (*dist >= 0)
        {
            selbst = false;
            T[2] = oben ? m_z_oben : m_z_unten;
        }
        return fertig();
    }
    const double go = m_grenze_oben[0] * z + m_grenze_oben[1] * r + m_grenze_oben_abstand;
    const double gu = m_grenze_unten[0] * z + m_grenze_unten[1] * r + m_grenze_unten_abstand;
    // For the point query with touch point on a flat lens the tolerance changes sign, so points on
    // the limit lines go to the rim and not to a cap.
    const double rand_grenze = m_flach && tp && !gerade ? -1e-9 : 1e-9;
    if (go > rand_grenze && gu > rand_grenze)
    {
        const double w[2] = {r - b, z - zm};
        const double l = std::hypot(w[0], w[1]);
        *dist = l;
        // Exactly on the rim there is no direction, and d_p stays zero.
        if (l > 0)
            setzen(d_p, 0, w[0] / l, w[1] / l);
        selbst = false;
        setzen(T, 0, b, zm);
        return fertig();
    }
    if (std::fabs(z - zm) < 1e-9)
    {
        if (!m_flach && r < 1e-9)
            return fest();
        *dist = std::fmin(0.0, std::hypot(r - u, z - m_z_bogen_oben) - R);
        // In the rim plane both caps are equally near, so dir stays zero and the range is judged
        // by the fan of both normals. r - u is positive, as smaller radii have already returned.
        if (tp)
            std::copy(P, P + 3, tp);
        if (!gerade)
            return bereich_aequator(-m_k / (r - u), P, a, sa, b_, sb);
        if (!a)
            return true;
        // A line query with na must bring nb too, since b_ is read here. The direction tested is
        // the one across nb within the rim plane, turned to the side of na, and it must point
        // outwards.
        if (laenge_xy(b_) < 1e-9)
            return a[1] >= 0;
        double h[3] = {-b_[1], b_[0], 0};
        if (skalarprodukt(h, a) < 0)
            setzen(h, -h[0], -h[1], 0);
        return h[1] >= 0;
    }
    // Each arc's centre lies in or beyond the rim plane as seen from its cap, so L cannot be 0
    // here. With height 2, diameter 6 and middle 0, the axis point at height 5 is 9 from the
    // centre at -4, which gives distance 4.
    const double zc = z > zm ? m_z_bogen_oben : m_z_bogen_unten;
    const double w[2] = {r - u, z - zc};
    const double L = std::hypot(w[0], w[1]);
    *dist = L - R;
    setzen(d_p, 0, w[0] / L, w[1] / L);
    if (L > R)
    {
        selbst = false;
        setzen(T, 0, u + R * w[0] / L, zc + R * w[1] / L);
    }
    return fertig();
}

bool LinsenForm::abstand_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb,
                               double* dir, double* dist) const
{
    return punkt_nah(P, na, sa, nb, sb, dir, dist, nullptr, false);
}

bool LinsenForm::tippunkt_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb,
                                double* dir, double* dist)
{
    return punkt_nah(P, na, sa, nb, sb, dir, dist, tippunkt, false);
}

bool LinsenForm::abstand_geradenpunkt(const double* Q, const double*, const double* na, const double* nb,
                                      double* dir, double* dist) const
{
    return punkt_nah(Q, na, nullptr, nb, nullptr, dir, dist, nullptr, true);
}

bool LinsenForm::tippunkt_geradenpunkt(const double* Q, const double*, const double* na, const double* nb,
                                       double* dir, double* dist)
{
    return punkt_nah(Q, na, nullptr, nb, nullptr, dir, dist, tippunkt, true);
}

// Plane through P with unit normal n. The result is positive outside and negative for a cutting
// plane, where it tells how deep the plane reaches; dir then mostly remains n.
double LinsenForm::ebene_nah(const double* P, const double* n, double* dir, double* tp) const
{
    const double u = m_u, R = m_bogenradius, zm = m_z_mitte, k = m_k, b = m_durchmesser / 2;
    std::copy(n, n + 3, dir);
    const double c0 = laenge_xy(n);
    if (c0 < 1e-9)
    {
        const double h = P[2];
        if (tp)
            setzen(tp, 0, 0, std::min(m_z_oben, std::max(m_z_unten, h)));
        if (h > m_z_oben)
        {
            dir[2] = 1;
            return h - m_z_oben;
        }
        if (h < m_z_unten)
        {
            dir[2] = -1;
            return m_z_unten - h;
        }
        if (std::fabs(h - zm) < 1e-9)
            return -m_hoehe / 2;
        // Inside, the nearer face counts, with a negative sign.
        return h < zm ? m_z_unten - h : h - m_z_oben;
    }
    // The trace y = f + c * (z - z_mitte) in the meridian of the unit g.
    double g[2] = {-n[0] / c0, -n[1] / c0};
    double ny = -c0;
    double f = (skalarprodukt(n, P) - zm * n[2]) / ny;
    // Flipping the meridian direction makes f, the trace's radius in the rim plane, non-negative,
    // so the cases below need only one side.
    if (f < 0)
    {
        g[0] = -g[0];
        g[1] = -g[1];
        ny = -ny;
        f = -f;
    }
    const double c = -n[2] / ny;
    auto welt = [&](double y, double z, double* out) { setzen(out, y * g[0], y * g[1], z); };
    auto tip = [&](double y, double z)
    {
        if (tp)
            welt(y, z, tp);
    };
    // The trace passes through the deepest place of the lens, which settles the depth at once.
    if (m_flach ? f <= u + 1e-9 : f < 1e-9)
    {
        if (m_flach)
            tip(f, zm);
        else
            tip(0, zm);
        return -m_hoehe / 2;
    }
    const double fr = f - u;
    if (f <= b)
    {
        // v is the slope up to which the deepest point stays in the rim plane. A trace with a
        // larger |c| goes deeper at the foot of the perpendicular from one arc's centre.
        const double v = std::fabs(k / fr);
        if (std::fabs(c) < v)
        {
            tip(f, zm);
            return std::hypot(k, fr) - R;
        }
        const double zc = c >= v ? m_z_bogen_unten : m_z_bogen_oben;
        const double t = ((zm - zc) + c * fr) / (1 + c * c);
        tip(f - c * t, zm - t);
        return std::hypot(fr - c * t, zm - t - zc) - R;
    }
    if (std::fabs(c) < 1e-9)
    {
        setzen(dir, g[0], g[1], 0);
        tip(b, zm);
        return f - b;
    }
    // The trace's normal has the slope -c, and the rim's fan ends at k / (b - u). Within it the
    // rim is nearest, beyond it a cap. For height 2, diameter 6 and middle 0 the limit is 4/3, so
    // f = 5 with c = 1 goes to the rim at distance sqrt(2).
    const double grenze = k / (b - u);
    if ((c > 0 && c > grenze) || (c <= 0 && c < -grenze))
    {
        const double zc = c > 0 ? m_z_bogen_unten : m_z_bogen_oben;
        const double t = -((zm - zc) + c * fr) / (1 + c * c);
        const double w[2] = {fr + c * t, zm + t - zc};
        const double L = std::hypot(w[0], w[1]);
        setzen(dir, w[0] / L * g[0], w[0] / L * g[1], w[1] / L);
        // A slanting plane can miss the rim circle and yet cut the cap; then the foot itself is
        // the touch point and the distance negative.
        if (L <= R)
            tip(f + c * t, zm + t);
        else
            tip(u + R * w[0] / L, zc + R * w[1] / L);
        return L - R;
    }
    const double s = -(f - b) * c / (1 + c * c);
    const double w[2] = {f - b + c * s, s};
    const double L = std::hypot(w[0], w[1]);
    setzen(dir, w[0] / L * g[0], w[0] / L * g[1], w[1] / L);
    tip(b, zm);
    return L;
}

double LinsenForm::abstand_ebene(const double* P, const double* n, double* dir) const
{
    return ebene_nah(P, n, dir, nullptr);
}

double LinsenForm::tippunkt_ebene(const double* P, const double* n, double* dir)
{
    return ebene_nah(P, n, dir, tippunkt);
}

double LinsenForm::radius(double z) const
{
    if (z < m_z_unten || z > m_z_oben)
        return 0;
    // At the rim height the stored diameter is used directly, free of the root's rounding.
    if (z == m_z_mitte)
        return m_durchmesser / 2;
    const double zc = z < m_z_mitte ? m_z_bogen_unten : m_z_bogen_oben;
    const double R = m_bogenradius;
    return m_u + std::sqrt(std::max(0.0, R * R - (zc - z) * (zc - z)));
}

// Points of the lens farthest along D and against it, for a unit D. Art 2 means a whole flat face
// with its radius, art 0 a single point.
void LinsenForm::extrempunkte(const double* D, double, Extremum& plus, Extremum& minus) const
{
    const double l = laenge_xy(D), R = m_bogenradius, u = m_u, b = m_durchmesser / 2, zm = m_z_mitte;
    if (m_flach && l < 1e-9)
    {
        plus.art = minus.art = 2;
        setzen(plus.p, 0, 0, m_z_unten);
        setzen(minus.p, 0, 0, m_z_oben);
        plus.radius = minus.radius = u;
        return;
    }
    plus.art = minus.art = 0;
    // The rim is extreme while D lies within its normal fan. For an arc radius of 5 and m_k = 4
    // that is |D.z| below 0.8. A vertical D fails this test in the round form, since the arc
    // radius exceeds m_k, so the division by l is not reached.
    const bool rand =
        m_flach ? m_k / (b - u) >= std::fabs(D[2] / l) : R * std::fabs(D[2]) < m_k || std::fabs(D[2]) < 1e-9;
    if (rand)
    {
        setzen(plus.p, b * D[0] / l, b * D[1] / l, zm);
        setzen(minus.p, -b * D[0] / l, -b * D[1] / l, zm);
        return;
    }
    // The cap point with normal +D, and the other cap's with -D.
    const double s = l > 0 ? u / l + R : R;
    const double z_plus = D[2] > 0 ? m_z_bogen_oben : m_z_bogen_unten;
    const double z_minus = D[2] > 0 ? m_z_bogen_unten : m_z_bogen_oben;
    setzen(plus.p, s * D[0], s * D[1], z_plus + R * D[2]);
    setzen(minus.p, -s * D[0], -s * D[1], z_minus - R * D[2]);
}

int LinsenForm::schnitt_ebene(const double* n, double d, double* Q) const
{
    double A[3], B[3];
    // A horizontal plane has whole flat faces as extremes, so their centres stand for them.
    if (m_flach && laenge_xy(n) < 1e-9)
    {
        setzen(A, 0, 0, m_z_unten);
        setzen(B, 0, 0, m_z_oben);
    }
    else
    {
        Extremum plus{}, minus{};
        extrempunkte(n, d, plus, minus);
        std::copy(plus.p, plus.p + 3, A);
        std::copy(minus.p, minus.p + 3, B);
    }
    return intern::zwischen_extremen(n, d, A, B, Q);
}

int LinsenForm::seite(const double* P, const double* n, const double*, int) const
{
    const double R = m_bogenradius, zm = m_z_mitte, rho = laenge_xy(P);
    // Scales P.xy to its offset from the arc centre in the same meridian, which lies at radius u;
    // on the axis it is set to 0.
    const double k = rho > 0 ? 1 - m_u / rho : 0;
    auto normale = [&](double zc, double* N)
    {
        setzen(N, k * P[0], k * P[1], P[2] - zc);
        if (m_flach)
            setzen(N, N[0] / R, N[1] / R, N[2] / R);
        else
            normieren(N);
    };
    auto zeichen = [](double p, double tol) { return p > tol ? 1 : (p < -tol ? -1 : 0); };
    double No[3], Nu[3];
    normale(m_z_bogen_oben, No);
    normale(m_z_bogen_unten, Nu);
    const double po = skalarprodukt(No, n), pu = skalarprodukt(Nu, n);
    const double rand_tol = m_flach ? 1e-8 : 1e-9;
    if (std::fabs(P[2] - zm) < 1e-9)
    {
        // At the rim one positive product with either cap's normal gives 1, while -1 needs both to
        // be negative.
        if (po > rand_tol || pu > rand_tol)
            return 1;
        if (po < -rand_tol && pu < -rand_tol)
            return -1;
        return 0;
    }
    if (!m_flach)
        return zeichen(P[2] > zm ? po : pu, 1e-8);
    if (P[2] >= m_z_unten + 1e-9 && P[2] <= zm - 1e-9)
        return zeichen(pu, 1e-9);
    if (P[2] > zm + 1e-9 && P[2] < m_z_oben - 1e-9)
        return zeichen(po, 1e-8);
    // On the flat faces the normal is the axis, downwards below and upwards above.
    return zeichen(std::fabs(P[2] - m_z_unten) < 1e-9 ? -n[2] : n[2], 1e-8);
}

// Reduces the line to the single point Q that decides its distance and hands it to punkt_nah. The
// cases are vertical, through the axis, nearly horizontal, and skew, where the line's radius over
// z is a hyperbola.
bool LinsenForm::gerade_nah(const double* P, const double* D, const double* na, const double* nb, double* dir,
                            double* dist, double* tp) const
{
    const double u = m_u, zm = m_z_mitte, k = m_k, b = m_durchmesser / 2;
    const double zbo = m_z_bogen_oben, zbu = m_z_bogen_unten;
    setzen(dir, 0, 0, 0);
    auto fest = [&](double x, double y, double z)
    {
        *dist = -m_hoehe / 2;
        if (tp)
            setzen(tp, x, y, z);
        return true;
    };
    auto weiter = [&](const double* Q)
    { return punkt_nah(Q, na, nullptr, nb, nullptr, dir, dist, tp, true); };
    auto auf_hoehe = [&](double z, double* X) { linearkombination(1, P, (z - P[2]) / D[2], D, X); };
    const double nahe = m_flach ? u + 1e-9 : 1e-9;
    const double J = laenge_xy(D);
    double Q[3];
    if (J < 1e-9)
    {
        const double l = laenge_xy(P);
        if (l > b + 1e-9)
        {
            setzen(dir, P[0] / l, P[1] / l, 0);
            *dist = l - b;
            if (tp)
                setzen(tp, b * P[0] / l, b * P[1] / l, zm);
            return na ? skalarprodukt(dir, na) >= 0 : true;
        }
        // A vertical line through the flat zone, or along the axis of a round lens, passes the
        // deepest place.
        if (m_flach ? l <= nahe : l < nahe)
            return fest(P[0], P[1], zm);
        setzen(Q, P[0], P[1], zm);
        return weiter(Q);
    }
    const double t0 = -skalarprodukt_2d(P, D) / skalarprodukt_2d(D, D);
    double F[3];
    linearkombination(1, P, t0, D, F);
    const double w = laenge_xy(F);
    if (w < 1e-9)
    {
        if (std::fabs(D[2]) < 1e-9)
            return weiter(F);
        double Xm[3];
        auf_hoehe(zm, Xm);
        const double f = laenge_xy(Xm);
        if (std::fabs(zm - F[2]) < 1e-9)
            return fest(0, 0, zm);
        if (m_flach ? f <= nahe : f < nahe)
            return m_flach ? fest(Xm[0], Xm[1], Xm[2]) : fest(0, 0, zm);
        // c is the change of radius per height along the line, as in ebene_nah, so the same choice
        // between caps and rim applies; here only the height g of the decisive point is needed.
        const double c = f / (zm - F[2]), fr = f - u;
        auto fuss = [&](double zc) { return zm - ((zm - zc) + c * fr) / (1 + c * c); };
        double g;
        if (f <= b)
        {
            const double v = std::fabs(k / fr);
            g = std::fabs(c) < v ? zm : (c >= v ? fuss(zbu) : fuss(zbo));
        }
        else if (std::fabs(c) < 1e-9)
            g = zm;
        else if (c > k / (b - u))
            g = fuss(zbu);
        else if (c < -k / (b - u))
            g = fuss(zbo);
        else
            g = zm - (f - b) * c / (1 + c * c);
        auf_hoehe(g, Q);
        return weiter(Q);
    }
    if (std::fabs(D[2]) < 1e-6 || (J / D[2]) * (J / D[2]) > 1e9)
    {
        // A nearly horizontal line counts only between P and P + D, so its point nearest the axis
        // is clamped to that stretch.
        if (t0 >= -1e-9 && t0 <= 1 + 1e-9)
            std::copy(F, F + 3, Q);
        else if (t0 < 0)
            std::copy(P, P + 3, Q);
        else
            linearkombination(1, P, 1, D, Q);
        if (m_flach && w < u)
        {
            // Over a flat face the distance is the same along the line's
            // chord over it; with the line's slight slope the chord's end
            // nearer the face is nearest.
            const double h = std::sqrt((u * u - w * w) / skalarprodukt_2d(D, D));
            double bester = 0;
            punkt_nah(Q, nullptr, nullptr, nullptr, nullptr, dir, &bester, nullptr, false);
            for (double t : {t0 - h, t0 + h})
            {
                double X[3], dx = 0;
                linearkombination(1, P, std::min(1.0, std::max(0.0, t)), D, X);
                punkt_nah(X, nullptr, nullptr, nullptr, nullptr, dir, &dx, nullptr, false);
                if (dx < bester)
                {
                    bester = dx;
                    std::copy(X, X + 3, Q);
                }
            }
        }
        return weiter(Q);
    }
    const double hyp[3] = {(J / D[2]) * (J / D[2]), F[2], w};
    const double rm = para_radius(hyp, zm);
    if (m_flach ? rm <= nahe : rm < nahe)
    {
        double Xm[3];
        auf_hoehe(zm, Xm);
        return m_flach ? fest(Xm[0], Xm[1], Xm[2]) : fest(0, 0, zm);
    }
    // Slope of the profile's radius over z in the rim plane. With hyp = {1, 0, 1} and zm = 2 the
    // radius is sqrt(5) and the slope 2 / sqrt(5), about 0.89.
    const double Js = (zm - hyp[1]) * hyp[0] / rm;
    // Height at which the line comes nearest to an arc's centre; a centre on the axis takes the
    // simpler call.
    auto naechst = [&](double zc)
    {
        double g = 0;
        if (m_flach)
        {
            const double C[2] = {zc, u};
            para(C, hyp, &g);
        }
        else
            para_achse(hyp, zc, &g);
        return g;
    };
    auto zum_rand = [&]
    {
        const double Rp[2] = {zm, b};
        double g = 0;
        para(Rp, hyp, &g);
        return g;
    };
    auto steigung = [&](double z) { return (z - hyp[1]) * hyp[0] / para_radius(hyp, z); };
    const double innen = m_flach && !tp ? b + 1e-9 : b;
    double g;
    // The line crosses the rim plane inside the rim. Up to the slope v the crossing itself is the
    // deepest point, beyond it the cap on the side where the radius shrinks decides.
    if (rm <= innen)
    {
        const double v = std::fabs(k / (rm - u));
        g = std::fabs(Js) <= v ? zm : (Js > v ? naechst(zbu) : naechst(zbo));
    }
    else if (std::fabs(Js) < 1e-9)
        g = zm;
    else
    {
        const bool unten = Js > 0;
        const double* gr = unten ? m_grenze_unten : m_grenze_oben;
        const double nz = gr[0], nr = gr[1];
        // With the arc centres in the rim plane the limit line is horizontal and has no slope over
        // z, so the cap is taken directly.
        if (std::fabs(nr) < 1e-9)
            g = naechst(unten ? zbu : zbo);
        else
        {
            // The limit line written as r = b + a * (z - zm), to be cut with the hyperbola.
            const double a = -nz / nr;
            double z[2];
            const int anzahl = para_schnitt(hyp, a, b - a * zm, z);
            bool kappe = false;
            if (anzahl > 0)
            {
                const double zs = unten ? z[anzahl - 1] : z[0];
                // nr / nz is the slope of the lens's tangent at the rim. Comparing the profile's
                // slope with it at the limit line shows whether the nearest point lies past that
                // line, against the cap; without a crossing the rim decides.
                kappe = unten ? steigung(zs) > nr / nz : nr / nz > steigung(zs);
            }
            g = kappe ? naechst(unten ? zbu : zbo) : zum_rand();
        }
    }
    auf_hoehe(g, Q);
    return weiter(Q);
}

bool LinsenForm::abstand_gerade(const double* P, const double* D, const double* na, const double* nb,
                                double* dir, double* dist) const
{
    return gerade_nah(P, D, na, nb, dir, dist, nullptr);
}

bool LinsenForm::tippunkt_gerade(const double* P, const double* D, const double* na, const double* nb,
                                 double* dir, double* dist)
{
    return gerade_nah(P, D, na, nb, dir, dist, tippunkt);
}
} // namespace prof
