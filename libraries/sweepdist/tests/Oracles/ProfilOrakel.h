#pragma once
// Independent distances to a solid of revolution, for every tool's tests.
// The solid is described by its profile in the (z, r) half-plane: the
// boundary from the axis at the bottom to the axis at the top, made of
// straight pieces and sampled curves, with the solid on its right. The
// signed distance of a point is its distance to that boundary in its
// meridian half-plane (negative inside); a flat profile (a disc) has no
// inside. Circular arcs are measured exactly. On top of it: the smallest signed distance along a segment
// (dense sampling, then golden-section refinement), over a triangle (a dense grid, then a shrinking pattern
// search), and the material contact of a moving hollow tool sampled in lambda over a simplex's sampled
// points. None of it uses the library's tools.
#include <sweepdist/prof/Lage.h>
#include <sweepdist/prof/Simplex.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace orakel
{
class Profil
{
public:
    // A point of the boundary at curve parameter s in [0, 1], as (z, r).
    using Kurve = std::function<std::array<double, 2>(double)>;

    Profil& strecke(double z0, double r0, double z1, double r1)
    {
        m_stuecke.push_back({{z0, r0}, {z1, r1}, nullptr, {}});
        return *this;
    }
    // Sampled at n + 1 parameters; the nearest sample is refined.
    Profil& kurve(Kurve k, int n = 64)
    {
        std::vector<std::array<double, 2>> proben;
        for (int i = 0; i <= n; ++i)
            proben.push_back(k(static_cast<double>(i) / n));
        m_stuecke.push_back({k(0), k(1), std::move(k), std::move(proben)});
        return *this;
    }
    // The arc about (zc, rc) of radius `rad` from angle a0 to a1, the point
    // at angle a being (zc + rad * cos(a), rc + rad * sin(a)).
    Profil& bogen(double zc, double rc, double rad, double a0, double a1)
    {
        Kurve k = [=](double s)
        {
            const double a = a0 + s * (a1 - a0);
            return std::array<double, 2>{zc + rad * std::cos(a), rc + rad * std::sin(a)};
        };
        m_stuecke.push_back({k(0), k(1), k, {}, true, {zc, rc}, rad, a0, a1});
        return *this;
    }
    Profil& ohne_inneres()
    {
        m_flach = true;
        return *this;
    }

    struct Nah
    {
        double dist; // signed
        double z, r; // the nearest boundary point
    };

    Nah nah(double z, double r) const
    {
        Nah best{std::numeric_limits<double>::infinity(), 0, 0};
        double nz = 0, nr = 0;
        for (size_t i = 0; i < m_stuecke.size(); ++i)
        {
            double s = 0;
            const double d = stueck_abstand(m_stuecke[i], z, r, s);
            if (d < best.dist)
            {
                const auto X = punkt(m_stuecke[i], s);
                best = {d, X[0], X[1]};
                normale(i, s, nz, nr);
            }
        }
        if (!m_flach && (z - best.z) * nz + (r - best.r) * nr < 0)
            best.dist = -best.dist;
        return best;
    }

    // The largest a * z + b * r over the boundary: with b = |n.xy| and
    // a = n.z, the solid's extent along the unit normal n (with -b and -a, minus its
    // smallest extent).
    double stuetz(double a, double b) const
    {
        double best = -std::numeric_limits<double>::infinity();
        for (const Stueck& st : m_stuecke)
        {
            auto f = [&](double s)
            {
                const auto X = punkt(st, s);
                return -(a * X[0] + b * X[1]);
            };
            best = std::fmax(best, std::fmax(-f(0), -f(1)));
            if (st.ist_bogen)
            {
                // The arc's point whose outward radius is along (a, b), if the arc has it.
                const double w = std::atan2(b, a);
                for (double k = -2; k <= 2; ++k)
                {
                    const double x = w + 2 * M_PI * k;
                    if (x >= std::fmin(st.a0, st.a1) && x <= std::fmax(st.a0, st.a1))
                        best = std::fmax(best, -f((x - st.a0) / (st.a1 - st.a0)));
                }
            }
            else if (st.kurve)
            {
                const int n = static_cast<int>(st.proben.size()) - 1;
                int bi = 0;
                for (int i = 1; i <= n; ++i)
                    if (a * st.proben[i][0] + b * st.proben[i][1] >
                        a * st.proben[bi][0] + b * st.proben[bi][1])
                        bi = i;
                const double s =
                    goldener_schnitt(f, std::fmax(0.0, (bi - 1.0) / n), std::fmin(1.0, (bi + 1.0) / n), 60);
                best = std::fmax(best, -f(s));
            }
        }
        return best;
    }

    double abstand(const double* P) const { return nah(P[2], std::sqrt(P[0] * P[0] + P[1] * P[1])).dist; }

    // The nearest boundary point as a 3-D point in P's meridian.
    void nahpunkt(const double* P, double* X) const
    {
        const double rho = std::hypot(P[0], P[1]);
        const Nah n = nah(P[2], rho);
        const double c = rho > 0 ? P[0] / rho : 1, s = rho > 0 ? P[1] / rho : 0;
        X[0] = n.r * c;
        X[1] = n.r * s;
        X[2] = n.z;
    }

private:
    struct Stueck
    {
        std::array<double, 2> a, b;
        Kurve kurve;
        std::vector<std::array<double, 2>> proben;
        bool ist_bogen = false;
        std::array<double, 2> mitte{};
        double rad = 0, a0 = 0, a1 = 0;
    };

    static std::array<double, 2> punkt(const Stueck& st, double s)
    {
        if (st.kurve)
            return st.kurve(s);
        return {st.a[0] + s * (st.b[0] - st.a[0]), st.a[1] + s * (st.b[1] - st.a[1])};
    }

    static double stueck_abstand(const Stueck& st, double z, double r, double& s)
    {
        auto d = [&](double x)
        {
            const auto X = punkt(st, x);
            const double dz = z - X[0], dr = r - X[1];
            return std::sqrt(dz * dz + dr * dr);
        };
        if (st.ist_bogen)
        {
            // Within the arc's angles the foot lies on the arc; else an end is nearest.
            const double dz = z - st.mitte[0], dr = r - st.mitte[1];
            double w = std::atan2(dr, dz);
            const double lo = std::fmin(st.a0, st.a1), hi = std::fmax(st.a0, st.a1);
            while (w < lo)
                w += 2 * M_PI;
            while (w > lo + 2 * M_PI)
                w -= 2 * M_PI;
            if (w <= hi)
            {
                s = (w - st.a0) / (st.a1 - st.a0);
                return std::fabs(std::hypot(dz, dr) - st.rad);
            }
            const double d0 = d(0), d1 = d(1);
            s = d0 <= d1 ? 0 : 1;
            return std::fmin(d0, d1);
        }
        if (!st.kurve)
        {
            const double dz = st.b[0] - st.a[0], dr = st.b[1] - st.a[1];
            const double l2 = dz * dz + dr * dr;
            s = l2 > 0 ? ((z - st.a[0]) * dz + (r - st.a[1]) * dr) / l2 : 0;
            s = std::fmin(1.0, std::fmax(0.0, s));
            return d(s);
        }
        const int n = static_cast<int>(st.proben.size()) - 1;
        int best = 0;
        double bd = std::numeric_limits<double>::infinity();
        for (int i = 0; i <= n; ++i)
        {
            const double dz = z - st.proben[i][0], dr = r - st.proben[i][1];
            const double v = dz * dz + dr * dr;
            if (v < bd)
            {
                bd = v;
                best = i;
            }
        }
        bd = std::sqrt(bd);
        double lo = std::fmax(0.0, (best - 1.0) / n), hi = std::fmin(1.0, (best + 1.0) / n);
        s = goldener_schnitt(d, lo, hi, 40);
        const double ds = d(s);
        if (bd < ds)
        {
            s = static_cast<double>(best) / n;
            return bd;
        }
        return ds;
    }

    // The outward normal (the left of the direction of travel); at a joint
    // of two pieces the mean of both, which decides the side at corners.
    void normale(size_t i, double s, double& nz, double& nr) const
    {
        stueck_normale(m_stuecke[i], s, nz, nr);
        const double eps = 1e-9;
        double mz = 0, mr = 0;
        if (s < eps && i > 0)
            stueck_normale(m_stuecke[i - 1], 1, mz, mr);
        else if (s > 1 - eps && i + 1 < m_stuecke.size())
            stueck_normale(m_stuecke[i + 1], 0, mz, mr);
        nz += mz;
        nr += mr;
    }

    static void stueck_normale(const Stueck& st, double s, double& nz, double& nr)
    {
        double tz, tr;
        if (!st.kurve)
        {
            tz = st.b[0] - st.a[0];
            tr = st.b[1] - st.a[1];
        }
        else
        {
            const double h = 1e-6;
            const double s0 = std::fmax(0.0, s - h), s1 = std::fmin(1.0, s + h);
            const auto A = st.kurve(s0), B = st.kurve(s1);
            tz = B[0] - A[0];
            tr = B[1] - A[1];
        }
        const double l = std::hypot(tz, tr);
        nz = l > 0 ? -tr / l : 0;
        nr = l > 0 ? tz / l : 0;
    }

public:
    template <class F> static double goldener_schnitt(F&& f, double lo, double hi, int schritte = 100)
    {
        const double g = 0.5 * (std::sqrt(5.0) - 1);
        double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        double fa = f(a), fb = f(b);
        for (int k = 0; k < schritte && hi - lo > 1e-15 * (1 + std::fabs(lo)); ++k)
        {
            if (fa < fb)
            {
                hi = b;
                b = a;
                fb = fa;
                a = hi - g * (hi - lo);
                fa = f(a);
            }
            else
            {
                lo = a;
                a = b;
                fa = fb;
                b = lo + g * (hi - lo);
                fb = f(b);
            }
        }
        return fa < fb ? a : b;
    }

private:
    std::vector<Stueck> m_stuecke;
    bool m_flach = false;
};

// The profiles of the tools built so far.
inline Profil profil_kugel(double radius, double z_unten)
{
    const double zm = z_unten + radius;
    Profil p;
    p.kurve(
        [=](double s) {
            return std::array<double, 2>{zm - radius * std::cos(M_PI * s), radius * std::sin(M_PI * s)};
        });
    return p;
}

inline Profil profil_scheibe(double radius, double z)
{
    Profil p;
    p.strecke(z, 0, z, radius).ohne_inneres();
    return p;
}

inline Profil profil_zylinder(double hoehe, double radius, double z_unten)
{
    Profil p;
    p.strecke(z_unten, 0, z_unten, radius)
        .strecke(z_unten, radius, z_unten + hoehe, radius)
        .strecke(z_unten + hoehe, radius, z_unten + hoehe, 0);
    return p;
}

inline Profil profil_konus(double hoehe, double r_unten, double r_oben, double z_unten)
{
    Profil p;
    p.strecke(z_unten, 0, z_unten, r_unten)
        .strecke(z_unten, r_unten, z_unten + hoehe, r_oben)
        .strecke(z_unten + hoehe, r_oben, z_unten + hoehe, 0);
    return p;
}

// The points within `radius` of the disc of radius `ringradius` at z_unten + radius.
inline Profil profil_torus(double ringradius, double radius, double z_unten)
{
    const double zm = z_unten + radius;
    Profil p;
    if (ringradius > 0)
        p.strecke(z_unten, 0, z_unten, ringradius);
    p.bogen(zm, ringradius, radius, M_PI, 0);
    if (ringradius > 0)
        p.strecke(z_unten + 2 * radius, ringradius, z_unten + 2 * radius, 0);
    return p;
}

// The barrel: faces of radius r_unten at z_unten and r_oben at z_unten +
// hoehe, joined by the outward arc of radius bogenradius whose centre lies
// on the axis side of the chord between the rims.
inline Profil profil_tonne(double r_unten, double r_oben, double hoehe, double bogenradius, double z_unten)
{
    const double zo = z_unten + hoehe;
    const double mz = 0.5 * (z_unten + zo), mr = 0.5 * (r_unten + r_oben);
    const double sz = hoehe, sr = r_oben - r_unten, g = std::hypot(sz, sr);
    const double y = std::sqrt(std::fmax(0.0, bogenradius * bogenradius - 0.25 * g * g));
    // The chord's normal towards the axis: (sr, -sz) / g.
    const double cz = mz + y * sr / g, cr = mr - y * sz / g;
    Profil p;
    p.strecke(z_unten, 0, z_unten, r_unten)
        .bogen(cz, cr, bogenradius, std::atan2(r_unten - cr, z_unten - cz), std::atan2(r_oben - cr, zo - cz))
        .strecke(zo, r_oben, zo, 0);
    return p;
}

// The lens of thickness hoehe and rim diameter durchmesser whose two arcs
// of equal radius have their centres r_flach from the axis, with flat
// faces of radius r_flach (none for 0).
inline Profil profil_linse(double hoehe, double durchmesser, double r_flach, double z_unten)
{
    const double zm = z_unten + 0.5 * hoehe, zo = z_unten + hoehe, b = 0.5 * durchmesser;
    const double k = ((b - r_flach) * (b - r_flach) - 0.25 * hoehe * hoehe) / hoehe;
    const double R = 0.5 * hoehe + k;
    const double rand = std::atan2(b - r_flach, -k);
    Profil p;
    if (r_flach > 0)
        p.strecke(z_unten, 0, z_unten, r_flach);
    p.bogen(zm + k, r_flach, R, M_PI, rand).bogen(zm - k, r_flach, R, M_PI - rand, 0);
    if (r_flach > 0)
        p.strecke(zo, r_flach, zo, 0);
    return p;
}

// The smallest signed distance of P + t*D, t in [t0, t1] (tool frame).
struct LinienMinimum
{
    double dist;
    double t;
};

inline LinienMinimum linie_min(const Profil& p, const double* P, const double* D, double t0, double t1,
                               int n = 400)
{
    auto f = [&](double t)
    {
        const double X[3] = {P[0] + t * D[0], P[1] + t * D[1], P[2] + t * D[2]};
        return p.abstand(X);
    };
    int best = 0;
    double bd = f(t0);
    for (int i = 1; i <= n; ++i)
    {
        const double v = f(t0 + (t1 - t0) * i / n);
        if (v < bd)
        {
            bd = v;
            best = i;
        }
    }
    const double h = (t1 - t0) / n;
    const double lo = std::fmax(t0, t0 + (best - 1) * h), hi = std::fmin(t1, t0 + (best + 1) * h);
    const double t = Profil::goldener_schnitt(f, lo, hi, 60);
    const double ft = f(t);
    if (ft < bd)
        return {ft, t};
    return {bd, t0 + best * h};
}

// Where a distance f(t) along a parameter is at most `schwelle` (contact),
// for a single contact interval: the smallest sampled value refined by
// golden section, then bisection towards both sides. False when there is none.
template <class F>
bool kontakt_bereich(F&& f, double lo, double hi, double* t, int n = 100, double schwelle = 1e-10)
{
    int best = 0;
    double bd = f(lo);
    for (int i = 1; i <= n; ++i)
    {
        const double v = f(lo + (hi - lo) * i / n);
        if (v < bd)
        {
            bd = v;
            best = i;
        }
    }
    const double h = (hi - lo) / n;
    double m = lo + best * h;
    if (bd > schwelle)
    {
        m = Profil::goldener_schnitt(f, std::fmax(lo, m - h), std::fmin(hi, m + h), 80);
        if (f(m) > schwelle)
            return false;
    }
    auto grenze = [&](double frei, double drin)
    {
        for (int k = 0; k < 60; ++k)
        {
            const double x = 0.5 * (frei + drin);
            (f(x) > schwelle ? frei : drin) = x;
        }
        return 0.5 * (frei + drin);
    };
    t[0] = f(lo) > schwelle ? grenze(lo, m) : lo;
    t[1] = f(hi) > schwelle ? grenze(hi, m) : hi;
    return true;
}

// The smallest value of f over the world triangle V0 V1 V2 and where it is
// attained: a dense grid, then a shrinking pattern search.
struct FlaechenMinimum
{
    double dist;
    double X[3];
};

template <class F>
FlaechenMinimum flaeche_min(F&& f, const double* V0, const double* V1, const double* V2, int n = 120)
{
    auto g = [&](double u, double v)
    {
        const double X[3] = {V0[0] + u * (V1[0] - V0[0]) + v * (V2[0] - V0[0]),
                             V0[1] + u * (V1[1] - V0[1]) + v * (V2[1] - V0[1]),
                             V0[2] + u * (V1[2] - V0[2]) + v * (V2[2] - V0[2])};
        return f(X);
    };
    auto klemmen = [](double& u, double& v)
    {
        u = std::fmax(0.0, u);
        v = std::fmax(0.0, v);
        if (u + v > 1)
        {
            const double s = u + v;
            u /= s;
            v /= s;
        }
    };
    double bu = 0, bv = 0, bd = g(0, 0);
    for (int i = 0; i <= n; ++i)
        for (int j = 0; i + j <= n; ++j)
        {
            const double u = static_cast<double>(i) / n, v = static_cast<double>(j) / n;
            const double d = g(u, v);
            if (d < bd)
            {
                bd = d;
                bu = u;
                bv = v;
            }
        }
    const double richtungen[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {-1, 1}, {1, 1}, {-1, -1}};
    for (double schritt = 1.0 / n; schritt > 1e-13;)
    {
        bool besser = false;
        for (const auto& r : richtungen)
        {
            double u = bu + schritt * r[0], v = bv + schritt * r[1];
            klemmen(u, v);
            const double d = g(u, v);
            if (d < bd)
            {
                bd = d;
                bu = u;
                bv = v;
                besser = true;
            }
        }
        if (!besser)
            schritt *= 0.5;
    }
    FlaechenMinimum m{bd, {}};
    for (int k = 0; k < 3; ++k)
        m.X[k] = V0[k] + bu * (V1[k] - V0[k]) + bv * (V2[k] - V0[k]);
    return m;
}

// The smallest signed distance over the world triangle of a tool posed by lage.
inline FlaechenMinimum dreieck_min(const Profil& p, const prof::Lage& lage, const double* V0,
                                   const double* V1, const double* V2, int n = 120)
{
    return flaeche_min(
        [&](const double* X)
        {
            double L[3];
            prof::nach_lokal(lage, X, L);
            return p.abstand(L);
        },
        V0, V1, V2, n);
}

// Points of a simplex for sampling: the points of a segment, or a grid over a triangle.
inline std::vector<std::array<double, 3>> punkte_strecke(const double* a, const double* b, int n)
{
    std::vector<std::array<double, 3>> v;
    for (int i = 0; i <= n; ++i)
    {
        const double s = static_cast<double>(i) / n;
        v.push_back({a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]), a[2] + s * (b[2] - a[2])});
    }
    return v;
}

inline std::vector<std::array<double, 3>> punkte_dreieck(const double* A, const double* B, const double* C,
                                                         int n)
{
    std::vector<std::array<double, 3>> v;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; i + j <= n; ++j)
        {
            const double u = static_cast<double>(i) / n, w = static_cast<double>(j) / n;
            v.push_back({A[0] + u * (B[0] - A[0]) + w * (C[0] - A[0]),
                         A[1] + u * (B[1] - A[1]) + w * (C[1] - A[1]),
                         A[2] + u * (B[2] - A[2]) + w * (C[2] - A[2])});
        }
    return v;
}

// The intervals of lambda (sampled at n + 1 parameters) in which some of the
// world points lies in the material of the moving hollow tool: inside or on
// the outer tool and strictly outside the inner one.
inline std::vector<std::array<double, 2>> hohl_abtasten(const prof::Motion& motion, const Profil& aussen,
                                                        const Profil& innen,
                                                        const std::vector<std::array<double, 3>>& punkte,
                                                        double l0, double l1, int n)
{
    std::vector<std::array<double, 2>> iv;
    bool offen = false;
    for (int i = 0; i <= n; ++i)
    {
        const double l = l0 + (l1 - l0) * i / n;
        prof::Lage pose;
        motion.lage(l, pose);
        bool material = false;
        for (const auto& P : punkte)
        {
            double X[3];
            prof::nach_lokal(pose, P.data(), X);
            if (aussen.abstand(X) <= 0 && innen.abstand(X) > 0)
            {
                material = true;
                break;
            }
        }
        if (material && !offen)
            iv.push_back({l, l});
        if (material)
            iv.back()[1] = l;
        offen = material;
    }
    return iv;
}

// P turned about the tool axis by w radians.
inline void um_achse(double w, const double* P, double* out)
{
    const double c = std::cos(w), s = std::sin(w);
    const double x = c * P[0] - s * P[1], y = s * P[0] + c * P[1];
    out[0] = x;
    out[1] = y;
    out[2] = P[2];
}
} // namespace orakel
