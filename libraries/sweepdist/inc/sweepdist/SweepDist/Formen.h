#pragma once
// The revolved elements of a tool profile: a vertical line (Zylinder), a
// slanted line through the axis at `spitze` (Cone, opening up or, with
// `nach_unten`, down), an arc centred on the axis (Kugel) and an arc centred
// off it (Torus: the outer half of the tube of `radius` around the circle of
// `ringradius` at z_mitte, seen from outside). The constructors throw
// SweepDist::Werkzeugfehler for a radius (a slope for the cone) below 1e-9.
// No query divides by a zero length: on the axis the meridian is +x for the
// cone and +y elsewhere, as each answer states.
#include "sweepdist/SweepDist/Werkzeug.h"

namespace SweepDist
{
class Zylinder : public Werkzeug
{
public:
    explicit Zylinder(double radius);
    Fusspunkt naechster_punkt(const double* P) const override;
    double radius(double z) const override;
    int schnitt_gerade(const double* P, const double* D, double* t) const override;
    double radius() const { return m_radius; }

private:
    double m_radius;
};

class Kugel : public Werkzeug
{
public:
    Kugel(double radius, double z_unten);
    Fusspunkt naechster_punkt(const double* P) const override;
    double radius(double z) const override;
    int schnitt_gerade(const double* P, const double* D, double* t) const override;
    double radius() const { return m_radius; }
    double z_unten() const { return m_z_unten; }
    double z_oben() const { return m_z_oben; }
    double z_mitte() const { return m_z_mitte; }

private:
    double m_radius;
    double m_z_unten;
    double m_z_oben;
    double m_z_mitte;
};

class Torus : public Werkzeug
{
public:
    Torus(double ringradius, double radius, double z_unten);
    Fusspunkt naechster_punkt(const double* P) const override;
    double radius(double z) const override;
    int schnitt_gerade(const double* P, const double* D, double* t) const override;
    double ringradius() const { return m_ringradius; }
    double radius() const { return m_radius; }
    double z_unten() const { return m_z_unten; }
    double z_mitte() const { return m_z_mitte; }
    double z_oben() const { return m_z_oben; }

private:
    double m_ringradius;
    double m_radius;
    double m_z_unten;
    double m_z_mitte;
    double m_z_oben;
};

class Cone : public Werkzeug
{
public:
    Cone(double spitze, double steigung, int nach_unten);
    Fusspunkt naechster_punkt(const double* P) const override;
    double radius(double z) const override;
    int schnitt_gerade(const double* P, const double* D, double* t) const override;
    double spitze() const { return m_spitze; }
    // Radius gained per unit of height.
    double steigung() const { return m_steigung; }
    int nach_unten() const { return m_nach_unten; }

private:
    double m_spitze;
    double m_steigung;
    int m_nach_unten;
};
} // namespace SweepDist
