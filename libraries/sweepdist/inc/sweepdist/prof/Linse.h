#pragma once
// The lens tools. `Linse` is the biconvex lens: the intersection of two
// balls of radius `bogenradius` whose centres lie on the axis, k below
// (z_bogen_oben, the upper cap's centre) and k above (z_bogen_unten) the
// rim plane z_mitte; the caps meet in the rim circle of diameter
// `durchmesser`. `Linse_flach` pushes that two-arc profile out by
// `r_flach` (u): flat faces of radius u at z_unten and z_oben, and curved
// zones on the tori whose core circles of radius u lie at the two centre
// heights. Most queries are one algorithm in the radial offset u of the arc
// centres (u = 0 for the spherical lens). A point in the rim plane inside
// the lens has a fan of nearest directions (bereich_aequator decides its
// region); the lens centre, the flat faces' axis column at z_mitte and a
// plane or line through them give -hoehe/2 without a direction.
// prof::WerkzeugFehler: thickness below 1e-9, a spherical lens thicker than
// its diameter, a flat radius below -1e-9 or too large for the thickness;
// what `para` and `para_schnitt` throw in the line queries; a flat lens's
// line cut without the root that a face crossing needs (after its message);
// an edge contact whose section lacks the points it needs, or whose edge
// parameter is out of range (after its message).
#include "sweepdist/prof/Werkzeug.h"

namespace prof
{
class LinsenForm : public Werkzeug
{
public:
    bool abstand_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                       double* dist) const override;
    // nb is read whenever na is given (and must be given with it).
    bool abstand_gerade(const double* P, const double* D, const double* na, const double* nb, double* dir,
                        double* dist) const override;
    double abstand_ebene(const double* P, const double* n, double* dir) const override;
    bool tippunkt_punkt(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                        double* dist) override;
    bool tippunkt_gerade(const double* P, const double* D, const double* na, const double* nb, double* dir,
                         double* dist) override;
    double tippunkt_ebene(const double* P, const double* n, double* dir) override;
    double radius(double z) const override;
    int schnitt_ebene(const double* n, double d, double* Q) const override;
    void extrempunkte(const double* D, double d, Extremum& plus, Extremum& minus) const override;
    // Reads only P and n.
    int seite(const double* P, const double* n, const double* D, int s) const override;

    // The evaluation at the line point Q (D is not read).
    bool abstand_geradenpunkt(const double* Q, const double* D, const double* na, const double* nb,
                              double* dir, double* dist) const;
    bool tippunkt_geradenpunkt(const double* Q, const double* D, const double* na, const double* nb,
                               double* dir, double* dist);

    double hoehe() const { return m_hoehe; }
    double durchmesser() const { return m_durchmesser; }
    double z_unten() const { return m_z_unten; }
    double z_mitte() const { return m_z_mitte; }
    double z_oben() const { return m_z_oben; }
    double z_bogen_oben() const { return m_z_bogen_oben; }
    double z_bogen_unten() const { return m_z_bogen_unten; }
    double bogenradius() const { return m_bogenradius; }
    // (nz, nr), height first, of the profile lines through an arc centre
    // and the rim point, and their offsets; negative towards the pole side.
    const double* grenze_oben() const { return m_grenze_oben; }
    double grenze_oben_abstand() const { return m_grenze_oben_abstand; }
    const double* grenze_unten() const { return m_grenze_unten; }
    double grenze_unten_abstand() const { return m_grenze_unten_abstand; }

protected:
    LinsenForm(double hoehe, double durchmesser, double u, double z_unten, bool flach);

    double m_u;
    bool m_flach;
    double m_hoehe;
    double m_durchmesser;
    double m_z_unten;
    double m_z_mitte;
    double m_z_oben;
    double m_k;
    double m_z_bogen_oben;
    double m_z_bogen_unten;
    double m_bogenradius;
    double m_grenze_oben[2];
    double m_grenze_oben_abstand;
    double m_grenze_unten[2];
    double m_grenze_unten_abstand;

private:
    bool punkt_nah(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                   double* dist, double* tp, bool gerade) const;
    bool gerade_nah(const double* P, const double* D, const double* na, const double* nb, double* dir,
                    double* dist, double* tp) const;
    double ebene_nah(const double* P, const double* n, double* dir, double* tp) const;
};

class Linse : public LinsenForm
{
public:
    Linse(double hoehe, double durchmesser, double z_unten);

    int schnitt_gerade(const Punkt& punkt, const double* D, double* t) const override;
    // Reads only the height of schnittpunkt.
    void lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d, const double* e,
                        double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                        int skip_aus, double& lambda_aus, const double* schnittpunkt) const override;
};

class Linse_flach : public LinsenForm
{
public:
    Linse_flach(double hoehe, double durchmesser, double r_flach, double z_unten);

    int schnitt_gerade(const Punkt& punkt, const double* D, double* t) const override;
    // Reads only the height of schnittpunkt.
    void lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d, const double* e,
                        double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                        int skip_aus, double& lambda_aus, const double* schnittpunkt) const override;

    double r_flach() const { return m_u; }
};

// The region test of the fan of nearest directions (0, 1, tau), tau in
// [-|x|, |x|], at a point of the rim plane inside a lens; the normals are
// turned into the point's meridian; P is not read.
bool bereich_aequator(double x, const double* P, const double* na, int* sa, const double* nb, int* sb);
} // namespace prof
