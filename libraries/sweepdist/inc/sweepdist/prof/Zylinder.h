#pragma once
// The solid cylinder of radius `radius` standing on the axis from `z_unten`
// to `z_oben`, in two classes by the medial axis of its profile rectangle:
// the tall cylinder (hoehe > 2 * radius), whose rim bisectors reach the axis
// at z_achse_unten and z_achse_oben with the axis between them as medial
// axis, and the flat one (hoehe <= 2 * radius, so hoehe = 2 * radius is
// flat), whose bisectors meet at (r_treffpunkt, z_mitte) and continue
// horizontally to the axis. Points on the medial axis get the depth as
// distance and no direction; on a rim bisector the region tests decide.
// Both share the cut, extreme-point, side and edge-contact operations.
// prof::WerkzeugFehler: a height or radius below 1e-9, or dimensions of the
// other class; a vertical line cut along a zero direction; an edge parameter
// out of range (after its message); the line queries where their bisector
// must be crossed and is not, and a flat cylinder's deepest line point
// outside the stretch from P to P + D.
#include "sweepdist/prof/Werkzeug.h"

namespace prof
{
namespace intern
{
struct Profilklasse;
}

class Zylinder : public Werkzeug_irreg
{
public:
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

    // The evaluation of one point X of a line: the point classification,
    // with the line's region rule (na and nb are given together or not at all).
    bool abstand_geradenpunkt(const double* X, const double* D, const double* na, const double* nb,
                              double* dir, double* dist) const;
    bool tippunkt_geradenpunkt(const double* X, const double* D, const double* na, const double* nb,
                               double* dir, double* dist);

    double hoehe() const { return m_hoehe; }
    double radius() const { return m_radius; }
    double z_unten() const { return m_z_unten; }
    double z_mitte() const { return m_z_mitte; }
    double z_oben() const { return m_z_oben; }
    // The rim bisectors as profile lines r = steigung * z + abschnitt.
    double halb_unten_steigung() const { return -1; }
    double halb_unten_abschnitt() const { return m_radius + m_z_unten; }
    double halb_oben_steigung() const { return 1; }
    double halb_oben_abschnitt() const { return m_radius - m_z_oben; }

protected:
    Zylinder(double hoehe, double radius, double z_unten, bool flach);

private:
    // P' = (x, r, z) in the meridian frame; `gerade` selects the line-point variant.
    void klassifizieren(double r, double z, const double* Pp, bool gerade, intern::Profilklasse& k) const;
    bool auswerten(const double* P, const double* na, int* sa, const double* nb, int* sb, double* dir,
                   double* dist, double* tp, bool gerade) const;
    bool gerade_nah(const double* P, const double* D, const double* na, const double* nb, double* dir,
                    double* dist, double* tp) const;
    double ebene_nah(const double* P, const double* n, double* dir, double* tp) const;

protected:
    double m_hoehe;
    double m_radius;
    double m_z_unten;
    double m_z_mitte;
    double m_z_oben;
    bool m_flach;
};

class Zylinder_hoch : public Zylinder
{
public:
    // Throws prof::WerkzeugFehler unless hoehe > 2 * radius.
    Zylinder_hoch(double hoehe, double radius, double z_unten);

    // Where the rim bisectors reach the axis.
    double z_achse_unten() const { return m_radius + m_z_unten; }
    double z_achse_oben() const { return m_z_oben - m_radius; }
};

class Zylinder_flach : public Zylinder
{
public:
    // Throws prof::WerkzeugFehler when hoehe > 2 * radius.
    Zylinder_flach(double hoehe, double radius, double z_unten);

    // The radius at which the rim bisectors meet, at height z_mitte.
    double r_treffpunkt() const { return m_radius - m_hoehe / 2; }
};
} // namespace prof
