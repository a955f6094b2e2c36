#pragma once
// The solid truncated cone on the axis from `z_unten` to `z_oben`, whose
// profile radius runs linearly from `r_unten` to `r_oben`. Left-hand cones
// (links) widen upwards, their apex below the bottom face; right-hand cones
// (rechts) narrow upwards, their apex above the top face. Tall cones (hoch,
// hoehe > 2 * sqrt(r_unten * r_oben)) have the rim bisectors of their
// profile reach the axis at z_achse_unten and z_achse_oben with the axis
// between them as medial axis; flat ones (hoehe <= the bound) have them meet
// at (z_mitte, r_treffpunkt), the end of the deepest segment at mid height.
// Points on the medial axis give the depth without a direction; on a rim
// bisector the region tests of sweepdist/prof/Bereich.h decide. Equal radii
// are a cylinder and are refused.
// prof::WerkzeugFehler: a height or radius below 1e-9, radii of the other
// hand, a height of the other class; the line queries where a bisector must
// be crossed and is not; a line cut along a steep direction without a root;
// an edge contact whose plane misses a rim it needs by more than 1e-9, or
// whose edge parameter is out of range (after its message).
#include "sweepdist/prof/Werkzeug.h"

namespace prof
{
namespace intern
{
struct Profilklasse;
}

class Konus : public Werkzeug_irreg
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
    int seite(const double* P, const double* n, const double* D, int s) const override;
    void lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d, const double* e,
                        double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                        int skip_aus, double& lambda_aus, const double* schnittpunkt) const override;

    // The evaluation of one point X of a line (D is not read), with the
    // line's region rule; na and nb are given together or not at all.
    bool abstand_geradenpunkt(const double* X, const double* D, const double* na, const double* nb,
                              double* dir, double* dist) const;
    bool tippunkt_geradenpunkt(const double* X, const double* D, const double* na, const double* nb,
                               double* dir, double* dist);

    double hoehe() const { return m_hoehe; }
    double r_unten() const { return m_r_unten; }
    double r_oben() const { return m_r_oben; }
    double z_unten() const { return m_z_unten; }
    double z_mitte() const { return m_z_mitte; }
    double z_oben() const { return m_z_oben; }
    // dr/dz of the lateral line: positive for links, negative for rechts.
    double steigung() const { return m_steigung; }
    // (nz, nr), height first: the unit normal of the lateral line towards the axis.
    const double* mantel_normale() const { return m_mantel_normale; }
    double mantel_abstand() const { return m_mantel_abstand; }
    double z_spitze() const { return m_z_spitze; }
    const double* mantel_richtung() const { return m_mantel_richtung; }
    double rand_unten_abstand() const { return m_rand_unten_abstand; }
    const double* mantel_richtung_neg() const { return m_mantel_richtung_neg; }
    double rand_oben_abstand() const { return m_rand_oben_abstand; }
    // The axis points as far from the bottom (top) plane as from the lateral line.
    double z_achse_unten() const { return m_z_achse_unten; }
    double z_achse_oben() const { return m_z_achse_oben; }
    // The rim bisectors as profile lines r = steigung * z + abschnitt.
    double halb_unten_steigung() const { return m_halb_unten_steigung; }
    double halb_unten_abschnitt() const { return m_halb_unten_abschnitt; }
    double halb_oben_steigung() const { return m_halb_oben_steigung; }
    double halb_oben_abschnitt() const { return m_halb_oben_abschnitt; }

protected:
    Konus(double hoehe, double r_unten, double r_oben, double z_unten, bool links, bool flach);

    // Where the bisectors meet at mid height (flat cones only).
    double m_r_treffpunkt = 0;

private:
    void klassifizieren(double r, double z, const double* Pp, bool gerade, intern::Profilklasse& k) const;
    bool auswerten(const double* P, const double* D, const double* na, int* sa, const double* nb, int* sb,
                   double* dir, double* dist, double* tp, bool gerade) const;
    bool gerade_nah(const double* P, const double* D, const double* na, const double* nb, double* dir,
                    double* dist, double* tp) const;
    double ebene_nah(const double* P, const double* n, double* dir, double* tp) const;
    // The reference height of a tall cone's line and plane queries: the
    // axis end of the wide end's bisector; a flat cone's middle.
    double h_ref() const;

    double m_hoehe;
    double m_r_unten;
    double m_r_oben;
    double m_z_unten;
    double m_z_mitte;
    double m_z_oben;
    double m_steigung;
    double m_mantel_normale[2];
    double m_mantel_abstand;
    double m_z_spitze;
    double m_mantel_richtung[2];
    double m_rand_unten_abstand;
    double m_mantel_richtung_neg[2];
    double m_rand_oben_abstand;
    double m_z_achse_unten;
    double m_z_achse_oben;
    double m_halb_unten_steigung;
    double m_halb_unten_abschnitt;
    double m_halb_oben_steigung;
    double m_halb_oben_abschnitt;
    bool m_links;
    bool m_flach;
};

class Konus_links_hoch : public Konus
{
public:
    // Throws unless r_unten < r_oben and hoehe > 2 * sqrt(r_unten * r_oben).
    Konus_links_hoch(double hoehe, double r_unten, double r_oben, double z_unten);
};

class Konus_rechts_hoch : public Konus
{
public:
    // Throws unless r_unten > r_oben and hoehe > 2 * sqrt(r_unten * r_oben).
    Konus_rechts_hoch(double hoehe, double r_unten, double r_oben, double z_unten);
};

class Konus_links_flach : public Konus
{
public:
    // Throws unless r_unten < r_oben and hoehe <= 2 * sqrt(r_unten * r_oben).
    Konus_links_flach(double hoehe, double r_unten, double r_oben, double z_unten);

    double r_treffpunkt() const { return m_r_treffpunkt; }
};

class Konus_rechts_flach : public Konus
{
public:
    // Throws unless r_unten > r_oben and hoehe <= 2 * sqrt(r_unten * r_oben).
    Konus_rechts_flach(double hoehe, double r_unten, double r_oben, double z_unten);

    double r_treffpunkt() const { return m_r_treffpunkt; }
};
} // namespace prof
