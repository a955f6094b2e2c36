#pragma once
// The ball tool: radius `radius`, lowest point at height `z_unten` on the
// axis, centre C = (0, 0, z_mitte). Every operation has a closed form; it is
// the reference the other tools follow. The constructor throws
// prof::WerkzeugFehler for a radius below 1e-9; `schnitt_gerade` throws it
// for a degenerate equation, `lambda_ein_aus` (after its message) for an edge
// parameter out of range, the line queries for a zero direction.
#include "sweepdist/prof/Werkzeug.h"

namespace prof
{
class Kugel : public Werkzeug
{
public:
    Kugel(double radius, double z_unten);

    bool abstand_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                       double* dist) const override;
    bool abstand_gerade(const double* P, const double* D, const double* na, const double* nb, double* dir,
                        double* dist) const override;
    double abstand_ebene(const double* P, const double* n, double* dir) const override;
    bool tippunkt_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                        double* dist) override;
    bool tippunkt_gerade(const double* P, const double* D, const double* na, const double* nb, double* dir,
                         double* dist) override;
    double tippunkt_ebene(const double* P, const double* n, double* dir) override;
    double radius(double z) const override;
    int schnitt_gerade(const Punkt& punkt, const double* D, double* t) const override;
    int schnitt_ebene(const double* n, double d, double* Q) const override;
    void extrempunkte(const double* D, double d, Extremum& plus, Extremum& minus) const override;
    int seite(const double* P, const double* n, const double* D, int s) const override;
    void lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d, const double* e,
                        double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                        int skip_aus, double& lambda_aus, const double* schnittpunkt) const override;

    // The ball radius (radius(z) is the profile radius at a height).
    double radius() const { return m_radius; }
    double z_unten() const { return m_z_unten; }
    double z_oben() const { return m_z_oben; }
    double z_mitte() const { return m_z_mitte; }

private:
    bool punkt_nah(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                   double* dist, double* tp) const;
    bool gerade_nah(const double* P, const double* D, const double* na, double* dir, double* dist,
                    double* tp) const;

    double m_radius;
    double m_z_unten;
    double m_z_oben;
    double m_z_mitte;
};
} // namespace prof
