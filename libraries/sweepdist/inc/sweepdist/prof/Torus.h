#pragma once
// The bull-nose tool: the points within `radius` (r) of the core disc of
// radius `ringradius` (R) at height z_mitte = z_unten + r, a convex solid
// with flat faces of radius R at z_unten and z_oben = z_unten + 2r and the
// outer half of a torus between them. R = 0 is a ball. The point, plane and
// line distances are closed forms over the core disc; the line cut solves a
// quartic set up in units of R about a point near the tool (lines through
// both faces within the core radius need none); the edge contact finds the
// section's support points in the swept plane.
// prof::WerkzeugFehler: a tube radius below 1e-9; a horizontal line through
// the axis whose stretch from P to P + D passes the core disc nowhere
// (tippunkt_gerade); a line cut whose quartic has no root where a face
// crossing lies within the core radius (after its message); an edge
// contact with a plane that misses the solid, a section quadratic without
// the roots it must have, a support point on the axis, or an edge parameter
// out of range (after its message).
#include "sweepdist/prof/Werkzeug.h"

namespace prof
{
class Torus : public Werkzeug
{
public:
    Torus(double ringradius, double radius, double z_unten);

    bool abstand_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                       double* dist) const override;
    // nb is not read.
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
    // Signs with a tolerance of 1e-9.
    int seite(const double* P, const double* n, const double* D, int s) const override;
    // Reads only the height of schnittpunkt.
    void lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d, const double* e,
                        double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                        int skip_aus, double& lambda_aus, const double* schnittpunkt) const override;

    double ringradius() const { return m_ringradius; }
    // The tube radius (radius(z) is the profile radius at a height).
    double radius() const { return m_radius; }
    double z_unten() const { return m_z_unten; }
    double z_mitte() const { return m_z_mitte; }
    double z_oben() const { return m_z_oben; }

private:
    bool punkt_nah(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                   double* dist, double* tp) const;
    bool gerade_nah(const double* P, const double* D, const double* na, double* dir, double* dist,
                    double* tp) const;
    double ebene_nah(const double* P, const double* n, double* dir, double* tp) const;
    double klemmen(double z) const;
    // v = X - K for the core disc's point K nearest to X; returns |v|. tp,
    // when given, gets the solid's point nearest to X (X itself inside).
    double vom_kern(const double* X, double* v, double* tp) const;

    double m_ringradius;
    double m_radius;
    double m_z_unten;
    double m_z_mitte;
    double m_z_oben;
};
} // namespace prof
