#pragma once
// How close a tool comes to a fixed world point during one move. A motion
// knows the tool's pose and the velocity of its points at lambda in [0, 1];
// `minimaler_abstand` samples the distance at lambda = 0, 0.1, ..., 1 and
// refines by Pegasus (at most 10 evaluations) where the rate of change of the
// distance changes sign between samples. A minimum narrower than the samples
// that leaves no sign change is missed by design. Motions and tools are not
// changed by queries; several threads may share them. No query allocates.
#include "sweepdist/SweepDist/Lage.h"
#include "sweepdist/SweepDist/Werkzeug.h"

namespace SweepDist
{
enum class VelocityPart : int
{
    Translation = 0,
    Rotation = 1,
    Both = 2
};

class Motion
{
public:
    virtual ~Motion();

    // -1 and nothing written when no distance below schwelle occurs;
    // otherwise lambda, abstand, the world contact normal and point, and the
    // result of kontakt_normale (0, 2 or 3).
    virtual int minimaler_abstand(const Werkzeug& werkzeug, const double* Pw, const double* vorzugsrichtung,
                                  double schwelle, double& lambda, double& abstand, double* normale,
                                  double* kontaktpunkt) const;
    virtual void lage(double lambda, Lage& L) const = 0;
    // The world velocity d/dlambda of the tool point with tool-frame
    // coordinates X, or the part of it that `part` selects.
    virtual void velocity(double lambda, const double* X, VelocityPart part, double* v) const = 0;

    // Pose, nearest-point record and foot velocity at lambda; returns the rate
    // at which the distance changes with lambda.
    double abstandsaenderung(const Werkzeug& werkzeug, const double* Pw, double lambda, VelocityPart part,
                             Lage& L, Fusspunkt& f, double* v) const;
    // The best distance below schwelle over the samples and refinements;
    // writes its outputs only when it finds one.
    bool minimum_suchen(const Werkzeug& werkzeug, const double* Pw, double schwelle, double& lambda, Lage& L,
                        Fusspunkt& f, double* v) const;
};

// The tool's reference point moves on a line from P0 to P1 while the axis
// turns from a0 to a1 about their common perpendicular: at a constant
// angular rate (modus 0) or as the normalised linear blend of the two axes.
class Bewegung : public Motion
{
public:
    Bewegung(const double* P0, const double* a0, const double* P1, const double* a1, int modus);

    void lage(double lambda, Lage& L) const override;
    // A part other than the three throws misc::qnException.
    void velocity(double lambda, const double* X, VelocityPart part, double* v) const override;
    // The part the turning adds, in the canonical frame (the tool frame at 0).
    void rotationsanteil(double lambda, const double* X, double* v) const;

    const double* start() const { return m_start; }
    const double* ende() const { return m_ende; }
    const double* achse_start() const { return m_achse_start; }
    const double* achse_ende() const { return m_achse_ende; }
    // World directions to the canonical frame.
    const double* matrix() const { return m_matrix; }
    const double* verschiebung() const { return m_verschiebung; }
    const double* matrix_inv() const { return m_matrix_inv; }
    const double* ursprung() const { return m_ursprung; }
    const Lage& lage_start() const { return m_lage_start; }
    const double* achse_ende_lokal() const { return m_achse_ende_lokal; }
    int modus() const { return m_modus; }
    double winkel() const { return m_winkel; }
    const double* weg() const { return m_weg; }
    const double* weg_lokal() const { return m_weg_lokal; }

private:
    void drehung(double lambda, double& c, double& s) const;

    double m_start[3];
    double m_ende[3];
    double m_achse_start[3];
    double m_achse_ende[3];
    double m_matrix[9];
    double m_verschiebung[3];
    double m_matrix_inv[9];
    double m_ursprung[3];
    Lage m_lage_start;
    double m_achse_ende_lokal[3];
    int m_modus;
    double m_winkel;
    double m_weg[3];
    double m_weg_lokal[3];
};
} // namespace SweepDist
