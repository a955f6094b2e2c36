#pragma once
// The closing faces of a slice: a full disc, an annulus (the part of the
// face outside a narrower neighbour) and a bare rim circle (where the
// neighbour has the same radius). Distances to faces are signed by the
// outward side; distances to rims are never negative, and a rim's contact
// direction points away from the axis side.
#include "sweepdist/SweepDist/Werkzeug.h"

namespace SweepDist
{
class Kreisscheibe : public Begrenzung
{
public:
    Kreisscheibe(int oberseite, double radius, double z_ebene);
    Fusspunkt naechster_punkt(const double* P) const override;
    double radius() const { return m_radius; }

private:
    double m_radius;
};

class Kreisrand : public Begrenzung
{
public:
    Kreisrand(int oberseite, double radius, double z_ebene);
    Fusspunkt naechster_punkt(const double* P) const override;
    bool ist_rand() const override;
    double radius() const { return m_radius; }

private:
    double m_radius;
};

// Throws SweepDist::Werkzeugfehler unless 0 < radius_innen < radius_aussen.
// A point on the axis gets the positive distance to the inner rim, like its
// neighbours in the hole.
class KreisscheibeMitLoch : public Begrenzung
{
public:
    KreisscheibeMitLoch(int oberseite, double radius_innen, double radius_aussen, double z_ebene);
    Fusspunkt naechster_punkt(const double* P) const override;
    double radius_innen() const { return m_radius_innen; }
    double radius_aussen() const { return m_radius_aussen; }

private:
    double m_radius_innen;
    double m_radius_aussen;
};
} // namespace SweepDist
