#pragma once
// The edge simplex: the segment from punkt_a (parameter 0) to punkt_b
// (parameter 1), in world coordinates. Construction throws
// prof::KantenFehler for an edge shorter than 1e-9. Its distance and touch
// point test the end points first, beginning with `start_ende` (0 = a,
// 1 = b), which is left at the end that answered, so the next query in a
// neighbouring pose usually answers with its first test; then the interior
// through the tool's line distance. Every tool's lambda_ein_aus measures
// along an edge with kanten_parameter.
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
    // The translations along the tool-frame D for which the tool meets the edge.
    int schnitt_translation(const Lage& lage, Werkzeug& werkzeug, const double* D, double* t) override;
    // Both end heights below the part's bottom or above its top throw
    // prof::HohlWerkzeugTeilFehler.
    int innerhalb_teil(const HohlWerkzeugTeil& teil, const Motion& motion, double lambda) override;
    // A capacity below 1 throws prof::HohlWerkzeugTeilFehler before anything
    // is written; a full list returns -kapazitaet with every stored interval
    // closed. Impossible configurations (both ends below or both above the
    // hole's band where the inner tool touches) throw it as well.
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

// Signed distance; dir (world) written only when it is > 0, else zero.
// start is the end point tried first, updated. When neither end nor the
// interior answers, "Stelle1\n" or "Stelle2\n" goes to stderr and
// prof::KantenFehler is thrown.
double kante_abstand(const Lage& lage, const Werkzeug& werkzeug, const Kante& kante, double* dir, int& start);
// The same distance; tp the tool's touch point in world coordinates.
double kante_tippunkt(const Lage& lage, Werkzeug& werkzeug, const Kante& kante, double* tp, int& start);
} // namespace prof
