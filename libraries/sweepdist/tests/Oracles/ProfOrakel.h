#pragma once
// Independent references for the profile library's tools and motions, for
// every tool's tests: a tool wrapper that counts the queries reaching the
// tool, a hollow-tool part over any tool with given heights, the cut of a
// line with a tool found by bisection on the sign of the point distance, the
// first and last contact of a motion found by sampling lambda, and the height
// of a world point in the moving tool frame with its extrema found by
// sampling. None of them uses the search the library implements.
#include <sweepdist/prof/Lage.h>
#include <sweepdist/prof/Punkt.h>
#include <sweepdist/prof/Simplex.h>
#include <sweepdist/prof/Werkzeug.h>

#include <cmath>
#include <vector>

namespace orakel
{
// Forwards every operation to the wrapped tool and counts them: in total
// (the three distances, and all others) and one by one.
class ZaehlWerkzeug : public prof::Werkzeug
{
public:
    explicit ZaehlWerkzeug(prof::Werkzeug& w) : m_w(w) { huellradius = w.huellradius; }

    mutable int abstaende = 0; // abstand_punkt, abstand_gerade, abstand_ebene
    mutable int andere = 0;
    // Point, line and plane queries, with or without touch point.
    mutable int punkt = 0, gerade = 0, ebene = 0;
    mutable int schnitte_gerade = 0, schnitte_ebene = 0, extreme = 0, seiten = 0, ein_aus = 0;

    void zuruecksetzen() const
    {
        abstaende = andere = punkt = gerade = ebene = 0;
        schnitte_gerade = schnitte_ebene = extreme = seiten = ein_aus = 0;
    }

    bool abstand_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                       double* dist) const override
    {
        ++abstaende;
        ++punkt;
        return m_w.abstand_punkt(P, na, sa, nb, sb, dir, dist);
    }
    bool abstand_gerade(const double* P, const double* D, const double* na, const double* nb, double* dir,
                        double* dist) const override
    {
        ++abstaende;
        ++gerade;
        return m_w.abstand_gerade(P, D, na, nb, dir, dist);
    }
    double abstand_ebene(const double* P, const double* n, double* dir) const override
    {
        ++abstaende;
        ++ebene;
        return m_w.abstand_ebene(P, n, dir);
    }
    bool tippunkt_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                        double* dist) override
    {
        ++andere;
        ++punkt;
        const bool r = m_w.tippunkt_punkt(P, na, sa, nb, sb, dir, dist);
        kopieren();
        return r;
    }
    bool tippunkt_gerade(const double* P, const double* D, const double* na, const double* nb, double* dir,
                         double* dist) override
    {
        ++andere;
        ++gerade;
        const bool r = m_w.tippunkt_gerade(P, D, na, nb, dir, dist);
        kopieren();
        return r;
    }
    double tippunkt_ebene(const double* P, const double* n, double* dir) override
    {
        ++andere;
        ++ebene;
        const double r = m_w.tippunkt_ebene(P, n, dir);
        kopieren();
        return r;
    }
    double radius(double z) const override
    {
        ++andere;
        return m_w.radius(z);
    }
    int schnitt_gerade(const prof::Punkt& punkt, const double* D, double* t) const override
    {
        ++andere;
        ++schnitte_gerade;
        return m_w.schnitt_gerade(punkt, D, t);
    }
    int schnitt_ebene(const double* n, double d, double* Q) const override
    {
        ++andere;
        ++schnitte_ebene;
        return m_w.schnitt_ebene(n, d, Q);
    }
    void extrempunkte(const double* D, double d, prof::Extremum& plus, prof::Extremum& minus) const override
    {
        ++andere;
        ++extreme;
        m_w.extrempunkte(D, d, plus, minus);
    }
    int seite(const double* P, const double* n, const double* D, int s) const override
    {
        ++andere;
        ++seiten;
        return m_w.seite(P, n, D, s);
    }
    void lambda_ein_aus(const prof::Kante& kante, const double* D, const double* n, double d, const double* e,
                        double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                        int skip_aus, double& lambda_aus, const double* schnittpunkt) const override
    {
        ++andere;
        ++ein_aus;
        m_w.lambda_ein_aus(kante, D, n, d, e, f, t_ein, skip_ein, lambda_ein, t_aus, skip_aus, lambda_aus,
                           schnittpunkt);
    }

private:
    void kopieren()
    {
        for (int k = 0; k < 3; ++k)
            tippunkt[k] = m_w.tippunkt[k];
    }
    prof::Werkzeug& m_w;
};

// A hollow-tool part over any tool, with the heights and radii it declares.
class TestTeil : public prof::HohlWerkzeugTeil
{
public:
    TestTeil(const prof::Werkzeug& w, double unten, double oben, double radius_unten, double radius_oben)
        : m_w(w), m_unten(unten), m_oben(oben), m_ru(radius_unten), m_ro(radius_oben)
    {
    }
    double unten() const override { return m_unten; }
    double oben() const override { return m_oben; }
    double radius_unten() const override { return m_ru; }
    double radius_oben() const override { return m_ro; }
    double abstand_bei(double lambda, const prof::Motion& motion, prof::Simplex& simplex) const override
    {
        return prof::abstand_bei(motion, lambda, m_w, simplex);
    }
    int kontakt_intervall(const prof::Motion& motion, prof::Simplex& simplex, double* t, double l0,
                          double l1) const override
    {
        return motion.kontakt_intervall(m_w, simplex, t, l0, l1);
    }

private:
    const prof::Werkzeug& m_w;
    double m_unten, m_oben, m_ru, m_ro;
};

// Signed distance of the tool-frame point P, through abstand_punkt.
inline double punkt_abstand_lokal(const prof::Werkzeug& w, const double* P)
{
    double dir[3] = {}, dist = 0;
    w.abstand_punkt(P, nullptr, nullptr, nullptr, nullptr, dir, &dist);
    return dist;
}

// The translations t in [t_min, t_max] at which the tool shifted by t*D has
// the point P on its surface: sign changes of the distance of P - t*D,
// sampled n times and bisected to 1e-13.
inline std::vector<double> gerade_schnitte(const prof::Werkzeug& w, const double* P, const double* D,
                                           double t_min, double t_max, int n)
{
    auto f = [&](double t)
    {
        const double Q[3] = {P[0] - t * D[0], P[1] - t * D[1], P[2] - t * D[2]};
        return punkt_abstand_lokal(w, Q);
    };
    std::vector<double> ergebnis;
    double a = t_min, fa = f(a);
    for (int i = 1; i <= n; ++i)
    {
        const double b = t_min + (t_max - t_min) * i / n;
        const double fb = f(b);
        if ((fa > 0) != (fb > 0))
        {
            double lo = a, hi = b;
            const bool lo_aussen = fa > 0;
            while (hi - lo > 1e-13)
            {
                const double m = 0.5 * (lo + hi);
                if ((f(m) > 0) == lo_aussen)
                    lo = m;
                else
                    hi = m;
            }
            ergebnis.push_back(0.5 * (lo + hi));
        }
        a = b;
        fa = fb;
    }
    return ergebnis;
}

// The distance of the simplex to the tool at lambda, straight from the pose.
inline double abstand_bei_lambda(const prof::Motion& motion, const prof::Werkzeug& w, prof::Simplex& s,
                                 double l)
{
    prof::Lage pose;
    motion.lage(l, pose);
    double dir[3];
    return s.abstand(pose, w, dir);
}

struct Abtastung
{
    bool kontakt = false;
    double erster = 0;
    double letzter = 0;
    double kleinster = 0; // the smallest sampled distance
    int stuecke = 0;      // separate runs of contact
};

// Contact (distance <= 0) sampled at n + 1 equally spaced lambda in [l0, l1].
inline Abtastung kontakt_abtasten(const prof::Motion& motion, const prof::Werkzeug& w, prof::Simplex& s,
                                  double l0, double l1, int n)
{
    Abtastung a;
    a.kleinster = 1e300;
    for (int i = 0; i <= n; ++i)
    {
        const double l = l0 + (l1 - l0) * i / n;
        const double d = abstand_bei_lambda(motion, w, s, l);
        a.kleinster = std::fmin(a.kleinster, d);
        if (d <= 0)
        {
            if (!a.kontakt)
                a.erster = l;
            if (!a.kontakt || a.letzter < l - 1.5 * (l1 - l0) / n)
                ++a.stuecke;
            a.kontakt = true;
            a.letzter = l;
        }
    }
    return a;
}

// The height of the world point P in the moving tool frame.
inline double hoehe(const prof::Motion& motion, const double* P, double l)
{
    prof::Lage pose;
    motion.lage(l, pose);
    double X[3];
    prof::nach_lokal(pose, P, X);
    return X[2];
}

// Interior extrema of the height, from sign changes of sampled differences.
inline std::vector<double> hoehen_extrema_abtasten(const prof::Motion& motion, const double* P, double l0,
                                                   double l1, int n)
{
    std::vector<double> ext;
    const double h = (l1 - l0) / n;
    double z0 = hoehe(motion, P, l0), z1 = hoehe(motion, P, l0 + h);
    for (int i = 2; i <= n; ++i)
    {
        const double z2 = hoehe(motion, P, l0 + i * h);
        if ((z1 - z0) * (z2 - z1) < 0)
            ext.push_back(l0 + (i - 1) * h);
        z0 = z1;
        z1 = z2;
    }
    return ext;
}
} // namespace orakel
