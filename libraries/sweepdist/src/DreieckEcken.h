#pragma once
// The vertex tests of the two triangle translation sweeps. A vertex is
// given to the tool's schnitt_gerade at most once per sweep; its entry and
// exit touch points W = V - t*D then tell, through the tool's seite against
// the two edges leaving the vertex, whether the vertex is the first (last)
// contact: a sign >= 0 says that the edge does not run into the tool there.
// Testing a vertex again replays those signs without asking the tool.
#include "sweepdist/prof/Dreieck.h"
#include "sweepdist/prof/Punkt.h"
#include "sweepdist/prof/Vektor.h"
#include "sweepdist/prof/Werkzeug.h"

namespace prof
{
namespace intern
{
struct Eckentest
{
    const Dreieck& dr;
    const Werkzeug& wz;
    const double* D;

    bool getestet[3] = {false, false, false};
    int res[3] = {0, 0, 0};
    double tt[3][2] = {};
    int a_ein[3] = {}, b_ein[3] = {}, a_aus[3] = {}, b_aus[3] = {};
    bool ein_gefunden = false;
    bool aus_gefunden = false;
    double t_ein = 0;
    double t_aus = 0;
    // The vertex that gave t_ein (t_aus), -1 for an edge or an extreme set.
    int ein_bei = -1;
    int aus_bei = -1;

    Eckentest(const Dreieck& d, const Werkzeug& w, const double* richtung) : dr(d), wz(w), D(richtung) {}

    bool fertig() const { return ein_gefunden && aus_gefunden; }
    bool bedeckt(int v) const { return res[v] == 2; }

    void beruehrung(int v, int seite, double* W) const
    {
        linearkombination(1, dr.ecke[v], -tt[v][seite], D, W);
    }

    // The four signs of v at the touch points W_ein, W_aus.
    void zeichen(int v, const double* W_ein, const double* W_aus)
    {
        const double* e_weg = dr.kantenvektor[v];
        const double* e_her = dr.kantenvektor[(v + 2) % 3];
        a_ein[v] = wz.seite(W_ein, e_weg, D, 1);
        b_ein[v] = -wz.seite(W_ein, e_her, D, 1);
        a_aus[v] = wz.seite(W_aus, e_weg, D, -1);
        b_aus[v] = -wz.seite(W_aus, e_her, D, -1);
    }

    // Takes the values v's signs allow; `unbewacht` also over found ones.
    void uebernehmen(int v, bool unbewacht)
    {
        if ((unbewacht || !ein_gefunden) && a_ein[v] >= 0 && b_ein[v] >= 0)
        {
            t_ein = tt[v][0];
            ein_gefunden = true;
            ein_bei = v;
        }
        if ((unbewacht || !aus_gefunden) && a_aus[v] >= 0 && b_aus[v] >= 0)
        {
            t_aus = tt[v][1];
            aus_gefunden = true;
            aus_bei = v;
        }
    }

    // The vertex test; true once both values are known.
    bool testen(int v, bool unbewacht = false)
    {
        if (!getestet[v])
        {
            getestet[v] = true;
            res[v] = wz.schnitt_gerade(Punkt(dr.ecke[v]), D, tt[v]);
            if (res[v] != 2)
                return fertig();
            double W_ein[3], W_aus[3];
            beruehrung(v, 0, W_ein);
            beruehrung(v, 1, W_aus);
            zeichen(v, W_ein, W_aus);
        }
        if (res[v] != 2)
            return fertig();
        uebernehmen(v, unbewacht);
        return fertig();
    }

    int schreiben(double* t) const
    {
        t[0] = t_ein;
        t[1] = t_aus;
        return 2;
    }
};
} // namespace intern
} // namespace prof
