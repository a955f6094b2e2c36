#pragma once
// The point simplex, and the touch-point routines that take a world point
// into a posed tool's frame and the answer back to world coordinates.
// Transforms of a pose that is not `gueltig` throw prof::TippunktFehler.
#include "sweepdist/prof/Simplex.h"

namespace prof
{
class Punkt : public Simplex
{
public:
    explicit Punkt(const double* p);

    double abstand(const Lage& lage, const Werkzeug& werkzeug, double* dir) override;
    double tippunkt(const Lage& lage, Werkzeug& werkzeug, double* tp) override;
    double abstand_zu_punkt(const double* P) const override;
    int schnitt_translation(const Lage& lage, Werkzeug& werkzeug, const double* D, double* t) override;
    // Never 0 for a point.
    int innerhalb_teil(const HohlWerkzeugTeil& teil, const Motion& motion, double lambda) override;
    // A capacity below 1 throws prof::HohlWerkzeugTeilFehler before anything
    // is written; a full list returns -kapazitaet with every stored interval closed.
    int kontakt_intervalle(const HohlWerkzeugTeil& aussen, const HohlWerkzeugTeil& innen,
                           const Motion& motion, int kapazitaet, double* ein, double* aus, double lambda0,
                           double lambda1) override;

    double punkt[3];
};

// Signed distance; dir (world) written only when it is > 0, else zero.
double punkt_abstand(const Lage& lage, const Werkzeug& werkzeug, const Punkt& punkt, double* dir);
// Signed distance; tp the tool's touch point in world coordinates.
double punkt_tippunkt(const Lage& lage, Werkzeug& werkzeug, const Punkt& punkt, double* tp);
} // namespace prof
