#include "sweepdist/prof/Punkt.h"

#include "IntervallListe.h"
#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Lage.h"
#include "sweepdist/prof/Vektor.h"
#include "sweepdist/prof/Werkzeug.h"

namespace prof
{
Punkt::Punkt(const double* p)
{
    for (int k = 0; k < 3; ++k)
        punkt[k] = p[k];
}

double punkt_abstand(const Lage& lage, const Werkzeug& werkzeug, const Punkt& punkt, double* dir)
{
    dir[0] = dir[1] = dir[2] = 0;
    double X[3];
    nach_lokal(lage, punkt.punkt, X);
    double dir_l[3] = {};
    double dist = 0;
    werkzeug.abstand_punkt(X, nullptr, nullptr, nullptr, nullptr, dir_l, &dist);
    if (dist > 0)
        richtung_nach_welt(lage, dir_l, dir);
    return dist;
}

double punkt_tippunkt(const Lage& lage, Werkzeug& werkzeug, const Punkt& punkt, double* tp)
{
    tp[0] = tp[1] = tp[2] = 0;
    double X[3];
    nach_lokal(lage, punkt.punkt, X);
    double dir_l[3] = {};
    double dist = 0;
    werkzeug.tippunkt_punkt(X, nullptr, nullptr, nullptr, nullptr, dir_l, &dist);
    nach_welt(lage, werkzeug.tippunkt, tp);
    return dist;
}

double Punkt::abstand(const Lage& lage, const Werkzeug& werkzeug, double* dir)
{
    return punkt_abstand(lage, werkzeug, *this, dir);
}

double Punkt::tippunkt(const Lage& lage, Werkzeug& werkzeug, double* tp)
{
    return punkt_tippunkt(lage, werkzeug, *this, tp);
}

double Punkt::abstand_zu_punkt(const double* P) const
{
    double v[3];
    linearkombination(1, punkt, -1, P, v);
    return laenge(v);
}

int Punkt::schnitt_translation(const Lage& lage, Werkzeug& werkzeug, const double* D, double* t)
{
    double X[3];
    nach_lokal(lage, punkt, X);
    const Punkt lokal(X);
    return werkzeug.schnitt_gerade(lokal, D, t);
}

int Punkt::innerhalb_teil(const HohlWerkzeugTeil& teil, const Motion& motion, double lambda)
{
    return teil.abstand_bei(lambda, motion, *this) > 0 ? -1 : 1;
}

// The hollow tool touches the point where the outer tool does and the inner
// one does not contain it. The inner tool's contact window is cut at the
// point's passages through the inner part's height band; each piece is
// halved and walked with the outer and inner contacts.
int Punkt::kontakt_intervalle(const HohlWerkzeugTeil& aussen, const HohlWerkzeugTeil& innen,
                              const Motion& motion, int kapazitaet, double* ein, double* aus, double l0,
                              double l1)
{
    if (kapazitaet < 1)
        throw HohlWerkzeugTeilFehler();
    double t[2];
    if (aussen.kontakt_intervall(motion, *this, t, l0, l1) == 0)
        return 0;
    const double E0 = t[0];
    const double A0 = t[1];
    if (innen.kontakt_intervall(motion, *this, t, E0, A0) == 0)
    {
        ein[0] = E0;
        aus[0] = A0;
        return 1;
    }
    const double ei = t[0];
    const double ai = t[1];
    const double zu = innen.unten();
    const double zo = innen.oben();

    constexpr int kBand = 4;
    double band_ein[kBand], band_ein_z[kBand], band_aus[kBand], band_aus_z[kBand];
    const int k =
        motion.hoehen_intervalle(punkt, ei, ai, zu, zo, kBand, band_ein, band_ein_z, band_aus, band_aus_z);
    if (k < 0)
        throw HohlWerkzeugTeilFehler();
    double ereignis[2 * kBand + 2];
    int n = 0;
    if (k == 0)
    {
        Lage pose;
        motion.lage(ei, pose);
        double X[3];
        nach_lokal(pose, punkt, X);
        if (zu < X[2] && X[2] < zo)
            throw HohlWerkzeugTeilFehler();
        ereignis[n++] = ei;
        ereignis[n++] = ai;
    }
    else
    {
        if (ei < band_ein[0] - 1e-12)
            ereignis[n++] = ei;
        for (int j = 0; j < k; ++j)
        {
            ereignis[n++] = band_ein[j];
            ereignis[n++] = band_aus[j];
        }
        if (ai > band_aus[k - 1])
            ereignis[n++] = ai;
    }

    intern::IntervallListe liste(kapazitaet, ein, aus);
    if (ereignis[0] - 1e-7 > E0)
    {
        if (aussen.kontakt_intervall(motion, *this, t, E0, ereignis[0]) == 0)
            throw HohlWerkzeugTeilFehler();
        liste.oeffnen(t[0]);
        if (t[1] < ereignis[0] - 1e-7)
            liste.schliessen(t[1]);
    }

    for (int j = 0; j + 1 < n; ++j)
    {
        if (ereignis[j + 1] - ereignis[j] < 1e-7)
            continue;
        const double mitte = 0.5 * (ereignis[j] + ereignis[j + 1]);
        const double haelften[2][2] = {{ereignis[j], mitte}, {mitte, ereignis[j + 1]}};
        for (const auto& h : haelften)
        {
            const double A = h[0];
            const double C = h[1];
            double o[2];
            if (aussen.kontakt_intervall(motion, *this, o, A, C) == 0 || o[1] - o[0] < (C - A) * 1e-7)
            {
                if (liste.offen())
                    liste.schliessen(A);
                continue;
            }
            if (o[0] - 1e-7 > A && liste.offen())
                liste.schliessen(A);
            double u[2];
            if (innen.kontakt_intervall(motion, *this, u, o[0], o[1]) == 0)
            {
                if (!liste.offen() && !liste.oeffnen(o[0]))
                    return liste.voll();
            }
            else
            {
                if (u[0] - 1e-7 > o[0])
                {
                    if (!liste.offen() && !liste.oeffnen(o[0]))
                        return liste.voll();
                    liste.schliessen(u[0]);
                }
                else if (liste.offen())
                    liste.schliessen(u[0]);
                if (o[1] - 1e-7 > u[1])
                {
                    if (!liste.oeffnen(u[1]))
                        return liste.voll();
                }
            }
            if (C - 1e-7 > o[1])
            {
                if (liste.offen())
                    liste.schliessen(o[1]);
            }
        }
    }

    const double b = ereignis[n - 1];
    if (A0 - 1e-7 > b)
    {
        if (aussen.kontakt_intervall(motion, *this, t, b, A0) == 0)
            throw HohlWerkzeugTeilFehler();
        if (liste.offen())
        {
            if (t[0] - 1e-7 > b)
            {
                liste.schliessen(b);
                if (!liste.oeffnen(t[0]))
                    return liste.voll();
            }
        }
        else if (!liste.oeffnen(t[0]))
            return liste.voll();
        liste.schliessen(t[1]);
    }
    else if (liste.offen())
        liste.schliessen(A0);
    return liste.anzahl();
}
} // namespace prof
