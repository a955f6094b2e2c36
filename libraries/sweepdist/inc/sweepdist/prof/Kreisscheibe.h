#pragma once
// The flat disc without thickness: the points at height `z_scheibe` within
// `radius` of the axis (radius 0 is a point). It closes hollow-tool parts and
// tool slices. Having no interior, it never returns a negative distance: a
// query that touches or crosses it gets 0. `radius(z)` has no meaning for it
// and always throws prof::WerkzeugFehler; so do `tippunkt_gerade` for a
// horizontal stretch through the axis that does not pass over the disc,
// `schnitt_gerade` for an empty equation and `lambda_ein_aus` (after its
// message) for an edge parameter out of range. `seite` is the one tool
// operation that reads the sweep direction D and the entry/exit sign.
#include "sweepdist/prof/Werkzeug.h"

namespace prof
{
class Kreisscheibe : public Werkzeug
{
public:
    Kreisscheibe(double radius, double z_scheibe);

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
    int seite(const double* P, const double* n, const double* D, int k) const override;
    void lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d, const double* e,
                        double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                        int skip_aus, double& lambda_aus, const double* schnittpunkt) const override;

    double radius() const { return m_radius; }
    double z_scheibe() const { return m_z_scheibe; }

private:
    bool punkt_nah(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                   double* dist, double* tp) const;
    bool gerade_nah(const double* P, const double* D, const double* na, double* dir, double* dist,
                    double* tp) const;
    double ebene_nah(const double* P, const double* n, double* dir, double* tp) const;

    double m_radius;
    double m_z_scheibe;
};
} // namespace prof
