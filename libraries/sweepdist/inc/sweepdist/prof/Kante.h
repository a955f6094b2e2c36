#pragma once
// The edge record that every tool's lambda_ein_aus measures along: the
// segment from punkt_a (parameter 0) to punkt_b (parameter 1). Construction
// throws prof::KantenFehler for an edge shorter than 1e-9. `start_ende` is the
// end point its distance routines test first (0 = a, 1 = b). Its simplex
// operations are not built yet: each throws prof::KantenFehler.
#include "sweepdist/prof/Simplex.h"

namespace prof
{
class Kante : public Simplex
{
public:
    Kante(const double* a, const double* b);

    double abstand(const Lage& lage, const Werkzeug& werkzeug, double* dir) override;
    double tippunkt(const Lage& lage, Werkzeug& werkzeug, double* tp) override;
    double abstand_zu_punkt(const double* P) const override;
    int schnitt_translation(const Lage& lage, Werkzeug& werkzeug, const double* D, double* t) override;
    int innerhalb_teil(const HohlWerkzeugTeil& teil, const Motion& motion, double lambda) override;
    int kontakt_intervalle(const HohlWerkzeugTeil& aussen, const HohlWerkzeugTeil& innen,
                           const Motion& motion, int kapazitaet, double* ein, double* aus, double lambda0,
                           double lambda1) override;

    double punkt_a[3];
    double punkt_b[3];
    double richtung[3];
    double betrag;
    int start_ende;
};

// dot(X - a, richtung) / dot(richtung, richtung): 0 at a, 1 at b.
double kanten_parameter(const Kante& kante, const double* X);
} // namespace prof
