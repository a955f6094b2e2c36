#pragma once
// The rigid motion of a tool over lambda in [0, 1]: the reference point moves
// on the straight line from `start` to `ende`, the unit axis turns at a
// constant rate from `achse_start` to `achse_ende` about their common
// perpendicular (the x axis of the motion frame). First and last contact are
// found by conservative advancement (steps bounded by the distance over the
// approach-speed bound, at least 1e-6 over the total speed bound), then
// bisection and a Pegasus regula falsi; both ends are tested first, so most
// misses cost two distance evaluations. A motion is not changed by its
// queries and keeps its poses on the stack; no query allocates.
#include "sweepdist/prof/Simplex.h"

namespace prof
{
class Bewegung : public Motion
{
public:
    Bewegung(const double* start, const double* achse_start, const double* ende, const double* achse_ende);

    int kontakt_intervall(const Werkzeug& werkzeug, Simplex& simplex, double* t, double lambda0,
                          double lambda1) const override;
    int kontakt_intervall_scheibe(const Werkzeug& werkzeug, Simplex& simplex, double* t, double lambda0,
                                  double lambda1) const override;
    void lage(double lambda, Lage& pose) const override;
    // At most three interior extrema are kept (a fourth is reported on stderr).
    int hoehen_extrema(const double* P, double lambda0, double lambda1, double* lambdas,
                       double* hoehen) const override;
    // Four entries suffice after hoehen_extrema's at most four pieces.
    int hoehen_intervalle(const double* P, double lambda0, double lambda1, double z_unten, double z_oben,
                          int kapazitaet, double* ein, double* ein_z, double* aus,
                          double* aus_z) const override;

    const double* start() const { return m_start; }
    const double* ende() const { return m_ende; }
    const double* achse_start() const { return m_achse_start; }
    const double* achse_ende() const { return m_achse_ende; }
    // World to motion frame: its z axis is achse_start, its x axis the turning axis.
    const double* rotation() const { return m_rotation; }
    const double* verschiebung() const { return m_verschiebung; }
    const double* rotation_inv() const { return m_rotation_inv; }
    const double* ursprung() const { return m_ursprung; }
    // The turning angle between the axes, in [0, pi].
    double winkel() const { return m_winkel; }
    const double* weg() const { return m_weg; }
    const double* weg_lokal() const { return m_weg_lokal; }
    double weglaenge() const { return m_weglaenge; }

private:
    double m_start[3];
    double m_ende[3];
    double m_achse_start[3];
    double m_achse_ende[3];
    double m_rotation[9];
    double m_verschiebung[3];
    double m_rotation_inv[9];
    double m_ursprung[3];
    double m_winkel;
    double m_weg[3];
    double m_weg_lokal[3];
    double m_weglaenge;
};

// The motion record of the collision primitives: a description (start and
// end position, start and end axis) and the motion built from it, rebuilt on
// read when the description changed. `achsversatz` moves both positions
// along their axes. It must not be read from two threads while stale.
class BewegungsHalter
{
public:
    explicit BewegungsHalter(double achsversatz);

    const Bewegung& bewegung();
    // Twelve doubles: start position, end position, start axis, end axis.
    void setze_bewegung(const double* beschreibung);
    // Six doubles (position, axis) used as start and end.
    void setze_stand(const double* stand);

    const double* beschreibung() const { return m_beschreibung; }
    bool veraltet() const { return m_veraltet; }
    bool bewegt() const { return m_bewegt; }
    double achsversatz() const { return m_achsversatz; }

private:
    Bewegung m_bewegung;
    double m_beschreibung[12];
    bool m_veraltet;
    bool m_bewegt;
    double m_achsversatz;
};
} // namespace prof
