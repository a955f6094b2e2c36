#pragma once
// The barrel: a solid of revolution between a flat bottom face (radius
// r_unten at z_unten) and a flat top face (r_oben at z_oben), bounded
// laterally by a circular arc of radius `bogenradius` that bulges outwards;
// the end radii may differ. The arc's centre C = (z_bogen, r_bogen) lies on
// the axis side of the chord between the rims (r_bogen may be negative,
// across the axis). Inside distances follow the profile's medial axis:
// the bisector curves of face and arc (parabolas) meet at mid height at
// `r_treffpunkt` >= 0 for the flat barrel, or reach the axis first (at
// z_achse_unten and z_achse_oben, between them the arc is nearest) for the
// tall one. Points on the medial disc of a flat barrel give -hoehe/2
// without a direction; on a bisector curve or on the tall barrel's axis
// the region tests of sweepdist/prof/Bereich.h decide.
// `huellradius` is the exact largest distance of the profile from the
// origin (the arc's farthest point when it lies on the arc, else a rim).
// prof::WerkzeugFehler: a height or radius below 1e-9, an arc shorter than
// its chord, an arc centre outside the height range or beyond a rim radius,
// a barrel of the other class; a plane or line query whose bisector curve
// must be crossed and is not, a bisector search without a sign change; a
// line cut whose quartic has no root where a face crossing lies inside its
// face (after its message); an edge contact whose section quadratic lacks
// roots, whose face chord is missed, or whose edge parameter is out of
// range (after its message).
#include "sweepdist/prof/Werkzeug.h"

namespace prof
{
class AsyTonne : public Werkzeug_irreg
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
    // Reads only P and n.
    int seite(const double* P, const double* n, const double* D, int s) const override;
    // Reads only the height of schnittpunkt.
    void lambda_ein_aus(const Kante& kante, const double* D, const double* n, double d, const double* e,
                        double f, double& t_ein, int skip_ein, double& lambda_ein, double& t_aus,
                        int skip_aus, double& lambda_aus, const double* schnittpunkt) const override;

    // The evaluation of one point X of a line (D is read only on the tall
    // barrel's axis), with the line's region rule; na and nb come together.
    bool abstand_geradenpunkt(const double* X, const double* D, const double* na, const double* nb,
                              double* dir, double* dist) const;
    bool tippunkt_geradenpunkt(const double* X, const double* D, const double* na, const double* nb,
                               double* dir, double* dist);

    // The radius of the bottom (top) bisector curve at height z.
    double parabel_unten(double z) const;
    double parabel_oben(double z) const;
    // Heights where the profile line r = f + l * (z - z_mitte) meets the
    // bottom (top) bisector curve: 0, 1 or 2, ascending.
    int parabel_schnitt_unten(double l, double f, double* z) const;
    int parabel_schnitt_oben(double l, double f, double* z) const;

    bool hoch() const { return m_hoch; }
    double hoehe() const { return m_hoehe; }
    double r_unten() const { return m_r_unten; }
    double r_oben() const { return m_r_oben; }
    double bogenradius() const { return m_bogenradius; }
    double z_unten() const { return m_z_unten; }
    double z_mitte() const { return m_z_mitte; }
    double z_oben() const { return m_z_oben; }
    double z_bogen() const { return m_z_bogen; }
    double r_bogen() const { return m_r_bogen; }
    // Unit normals (z, r) of the lines through C and a rim, into the arc's
    // sector, and their offsets (the line is normal . p + abstand = 0).
    const double* grenze_oben() const { return m_grenze_oben; }
    const double* grenze_unten() const { return m_grenze_unten; }
    double grenze_oben_abstand() const { return m_grenze_oben_abstand; }
    double grenze_unten_abstand() const { return m_grenze_unten_abstand; }

protected:
    AsyTonne(double r_unten, double r_oben, double hoehe, double bogenradius, double z_unten, bool hoch);

    // flach: where the bisector curves meet; hoch: where they reach the axis.
    double m_r_treffpunkt = 0;
    double m_z_achse_unten = 0;
    double m_z_achse_oben = 0;

private:
    bool punkt_nah(const double* P, const double* D, const double* na, int* sa, const double* nb, int* sb,
                   double* dir, double* dist, double* tp, bool gerade) const;
    bool gerade_nah(const double* P, const double* D, const double* na, const double* nb, double* dir,
                    double* dist, double* tp) const;
    double ebene_nah(const double* P, const double* n, double* dir, double* tp) const;
    double pegasus_hoehe(const double* para, double a, double b, bool oben) const;
    double im_sektor(double z, double r) const;

    bool m_hoch;
    double m_hoehe;
    double m_r_unten;
    double m_r_oben;
    double m_bogenradius;
    double m_z_unten;
    double m_z_mitte;
    double m_z_oben;
    double m_z_bogen;
    double m_r_bogen;
    double m_grenze_oben[2];
    double m_grenze_unten[2];
    double m_grenze_oben_abstand;
    double m_grenze_unten_abstand;
};

// The flat barrel: the bisector curves meet at mid height, parabel_unten
// (z_mitte) >= 0.
class AsyTonne_flach : public AsyTonne
{
public:
    AsyTonne_flach(double r_unten, double r_oben, double hoehe, double bogenradius, double z_unten);
    double r_treffpunkt() const { return m_r_treffpunkt; }
};

// The tall barrel: parabel_unten(z_mitte) < 0, so r_bogen < 0.
class AsyTonne_hoch : public AsyTonne
{
public:
    AsyTonne_hoch(double r_unten, double r_oben, double hoehe, double bogenradius, double z_unten);
    double z_achse_unten() const { return m_z_achse_unten; }
    double z_achse_oben() const { return m_z_achse_oben; }
};
} // namespace prof
