/*
 * Finds the stretches of a motion in which a simplex meets the outer part of a hollow tool without
 * being enclosed in the inner part. hohl_kontakte narrows the motion to the outer contact, then to
 * the inner contact within it, and builds a timeline per corner against the inner part's height
 * band. hohl_gehen merges these timelines into steps of constant zones, and haelfte turns half a
 * step into openings and closings of the shared IntervallListe. An interval can stay open from one
 * half to the next, so the halves must be walked in rising order.
 */
#include "HohlWeg.h"

#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Kreisscheibe.h"
#include "sweepdist/prof/Lage.h"
#include "sweepdist/prof/Simplex.h"

#include <cmath>
#include <limits>

namespace prof
{
namespace intern
{
// The zone at index i holds from lambda[i] until lambda[i + 1], and the last entry marks the end.
// A point inside the band over [0.3, 0.6] of [0, 1] that enters at the bottom and leaves at the
// top gives 0 Unter, 0.3 Innen, 0.6 Ueber, 1 Ueber.
void zeitleiste_bauen(const Motion& motion, const double* P, double ia, double ib, double u, double o,
                      Zeitleiste& leiste)
{
    constexpr int kBand = 4;
    double ein[kBand], ein_z[kBand], aus[kBand], aus_z[kBand];
    const int k = motion.hoehen_intervalle(P, ia, ib, u, o, kBand, ein, ein_z, aus, aus_z);
    if (k < 0)
        throw HohlWerkzeugTeilFehler();
    leiste.anzahl = 0;
    auto setzen = [&leiste](double lambda, int zone)
    {
        leiste.lambda[leiste.anzahl] = lambda;
        leiste.zone[leiste.anzahl] = zone;
        ++leiste.anzahl;
    };
    if (k == 0)
    {
        // Without a passage the point stays on one side of the band, so its height at ia decides
        // the whole window; a height strictly inside contradicts the empty answer.
        Lage pose;
        motion.lage(ia, pose);
        double X[3];
        nach_lokal(pose, P, X);
        if (X[2] > u && X[2] < o)
            throw HohlWerkzeugTeilFehler();
        const int zone = X[2] <= u ? Unter : Ueber;
        setzen(ia, zone);
        setzen(ib, zone);
        return;
    }
    // A passage at the bottom height leaves (or came from) below the band.
    auto zone_bei = [u](double h) { return std::fabs(h - u) < 1e-9 ? Unter : Ueber; };
    if (ia < ein[0] - 1e-12)
        setzen(ia, zone_bei(ein_z[0]));
    for (int j = 0; j < k; ++j)
    {
        setzen(ein[j], Innen);
        setzen(aus[j], zone_bei(aus_z[j]));
    }
    if (aus[k - 1] < ib)
        setzen(ib, zone_bei(aus_z[k - 1]));
}

namespace
{
int kontakt(const Motion& motion, const Glied& g, double* r, double a, double b)
{
    if (g.teil)
        return g.teil->kontakt_intervall(motion, *g.simplex, r, a, b);
    return motion.kontakt_intervall_scheibe(*g.scheibe, *g.simplex, r, a, b);
}

// One half [a, b] of a step between events. False when an interval did not fit.
bool haelfte(const Weg& weg, double a, double b, const int* zonen, Einschlussfrage& frage,
             IntervallListe& liste)
{
    double c[2];
    if (weg.aussen.kontakt_intervall(weg.motion, weg.simplex, c, a, b) == 0 ||
        c[1] - c[0] < (weg.relativ_kurz ? (b - a) * 1e-7 : 1e-7))
    {
        if (liste.offen())
            liste.schliessen(a);
        return true;
    }
    if (a < c[0] - 1e-7 && liste.offen())
        liste.schliessen(a);
    double e[2];
    bool eingeschlossen = false;
    if (weg.innen.kontakt_intervall(weg.motion, weg.simplex, e, c[0], c[1]) != 0)
        eingeschlossen = frage.einschluss(zonen, e) && e[1] - e[0] >= weg.min_einschluss;
    // What counts is c without e: with c = [0, 1] and e = [0.3, 0.6] the list closes at 0.3 and
    // reopens at 0.6. The 1e-7 margins keep slivers at either end from being opened.
    if (eingeschlossen)
    {
        if (c[0] < e[0] - 1e-7)
        {
            if (!liste.offen() && !liste.oeffnen(c[0]))
                return false;
            liste.schliessen(e[0]);
        }
        else if (liste.offen())
            liste.schliessen(e[0]);
        if (e[1] < c[1] - 1e-7 && !liste.oeffnen(e[1]))
            return false;
    }
    else if (!liste.offen() && !liste.oeffnen(c[0]))
        return false;
    if (c[1] < b - 1e-7 && liste.offen())
        liste.schliessen(c[1]);
    return true;
}
} // namespace

// Passes the window through the links in turn: each searches what the one before it left, so the
// result is a span they share. The first pruefen links must also last at least 1e-7, and more than
// that when streng. On false the window may already be narrowed and must not be used.
bool kette(const Motion& motion, const Glied* glieder, int anzahl, double* fenster, int pruefen, bool streng)
{
    for (int i = 0; i < anzahl; ++i)
    {
        double r[2];
        if (kontakt(motion, glieder[i], r, fenster[0], fenster[1]) == 0)
            return false;
        if (i < pruefen && (streng ? r[1] - r[0] <= 1e-7 : r[1] - r[0] < 1e-7))
            return false;
        fenster[0] = r[0];
        fenster[1] = r[1];
    }
    return true;
}

namespace
{
// ta, tb: the outer contact; the timelines run over the inner contact.
int hohl_gehen(const Weg& weg, const Zeitleiste* leisten, int anzahl_leisten, double ta, double tb,
               Einschlussfrage& frage, IntervallListe& liste)
{
    double erst = std::numeric_limits<double>::infinity();
    for (int j = 0; j < anzahl_leisten; ++j)
        erst = std::fmin(erst, leisten[j].lambda[0]);

    double c[2];
    if (ta < erst - 1e-7)
    {
        // Before the inner contact begins nothing can be enclosed, so the outer contact counts as
        // it stands.
        if (weg.aussen.kontakt_intervall(weg.motion, weg.simplex, c, ta, erst) == 0)
            throw HohlWerkzeugTeilFehler();
        if (!liste.oeffnen(c[0]))
            return liste.voll();
        if (c[1] < erst - 1e-7)
            liste.schliessen(c[1]);
    }

    int index[3] = {0, 0, 0};
    int zonen[3] = {0, 0, 0};
    double aktuell = erst;
    for (;;)
    {
        // A step ends at the earliest coming event: timelines 0, 0.4, 1 and 0, 0.7, 1 give the
        // steps 0 to 0.4, 0.4 to 0.7 and 0.7 to 1.
        double naechst = std::numeric_limits<double>::infinity();
        for (int j = 0; j < anzahl_leisten; ++j)
            if (index[j] + 1 < leisten[j].anzahl)
                naechst = std::fmin(naechst, leisten[j].lambda[index[j] + 1]);
        if (naechst == std::numeric_limits<double>::infinity())
            break;
        if (naechst - aktuell >= 1e-7)
        {
            for (int j = 0; j < anzahl_leisten; ++j)
                zonen[j] = leisten[j].zone[index[j]];
            const double mitte = 0.5 * (aktuell + naechst);
            if (!haelfte(weg, aktuell, mitte, zonen, frage, liste) ||
                !haelfte(weg, mitte, naechst, zonen, frage, liste))
                return liste.voll();
        }
        // Events within 1e-12 of each other advance together. At least one index moves per round,
        // so the loop ends.
        for (int j = 0; j < anzahl_leisten; ++j)
            if (index[j] + 1 < leisten[j].anzahl && leisten[j].lambda[index[j] + 1] <= naechst + 1e-12)
                ++index[j];
        aktuell = naechst;
    }

    if (aktuell < tb - 1e-7)
    {
        if (weg.aussen.kontakt_intervall(weg.motion, weg.simplex, c, aktuell, tb) == 0)
            throw HohlWerkzeugTeilFehler();
        if (liste.offen())
        {
            if (aktuell < c[0] - 1e-7)
            {
                liste.schliessen(aktuell);
                if (!liste.oeffnen(c[0]))
                    return liste.voll();
            }
        }
        else if (!liste.oeffnen(c[0]))
            return liste.voll();
        liste.schliessen(c[1]);
    }
    else if (liste.offen())
        liste.schliessen(tb);
    return liste.anzahl();
}
} // namespace

int hohl_kontakte(const Weg& weg, const double* const* ecken, int anzahl_ecken, int kapazitaet, double* ein,
                  double* aus, double l0, double l1, Einschlussfrage& frage)
{
    // Room for one interval is required because the branch without inner contact writes ein[0] and
    // aus[0] directly.
    if (kapazitaet < 1)
        throw HohlWerkzeugTeilFehler();
    double t[2];
    if (weg.aussen.kontakt_intervall(weg.motion, weg.simplex, t, l0, l1) == 0)
        return 0;
    const double ta = t[0];
    const double tb = t[1];
    if (weg.innen.kontakt_intervall(weg.motion, weg.simplex, t, ta, tb) == 0)
    {
        ein[0] = ta;
        aus[0] = tb;
        return 1;
    }
    Zeitleiste leisten[3];
    for (int j = 0; j < anzahl_ecken; ++j)
        zeitleiste_bauen(weg.motion, ecken[j], t[0], t[1], weg.innen.unten(), weg.innen.oben(), leisten[j]);
    IntervallListe liste(kapazitaet, ein, aus);
    return hohl_gehen(weg, leisten, anzahl_ecken, ta, tb, frage, liste);
}
} // namespace intern
} // namespace prof
