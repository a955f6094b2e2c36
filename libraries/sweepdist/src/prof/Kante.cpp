#include "sweepdist/prof/Kante.h"

#include "sweepdist/prof/Fehler.h"
#include "sweepdist/prof/Vektor.h"

namespace prof
{
Kante::Kante(const double* a, const double* b) : start_ende(0)
{
    for (int k = 0; k < 3; ++k)
    {
        punkt_a[k] = a[k];
        punkt_b[k] = b[k];
        richtung[k] = b[k] - a[k];
    }
    betrag = laenge(richtung);
    if (betrag < 1e-9)
        throw KantenFehler();
}

double kanten_parameter(const Kante& kante, const double* X)
{
    double v[3];
    linearkombination(1, X, -1, kante.punkt_a, v);
    return skalarprodukt(v, kante.richtung) / skalarprodukt(kante.richtung, kante.richtung);
}

// The edge's simplex operations come with the edge distance walk; until then
// they refuse.
double Kante::abstand(const Lage&, const Werkzeug&, double*)
{
    throw KantenFehler();
}

double Kante::tippunkt(const Lage&, Werkzeug&, double*)
{
    throw KantenFehler();
}

double Kante::abstand_zu_punkt(const double*) const
{
    throw KantenFehler();
}

int Kante::schnitt_translation(const Lage&, Werkzeug&, const double*, double*)
{
    throw KantenFehler();
}

int Kante::innerhalb_teil(const HohlWerkzeugTeil&, const Motion&, double)
{
    throw KantenFehler();
}

int Kante::kontakt_intervalle(const HohlWerkzeugTeil&, const HohlWerkzeugTeil&, const Motion&, int, double*,
                              double*, double, double)
{
    throw KantenFehler();
}
} // namespace prof
