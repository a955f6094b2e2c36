#pragma once
// A shape cut to the height range between its boundaries (either may be
// missing: the range is then open to that side) and closed by them. The
// nearest point is the shape's when its foot lies strictly inside the range
// and no boundary is nearer, else the nearer boundary's. The slice owns the
// shape and the boundaries; the constructor takes them only when it
// succeeds and throws SweepDist::Werkzeugfehler when z_unten >= z_oben.
#include "sweepdist/SweepDist/Werkzeug.h"

namespace SweepDist
{
class Werkzeugscheibe : public Werkzeug
{
public:
    Werkzeugscheibe(Werkzeug* werkzeug, Begrenzung* unten, Begrenzung* oben);
    ~Werkzeugscheibe() override;
    Werkzeugscheibe(const Werkzeugscheibe&) = delete;
    Werkzeugscheibe& operator=(const Werkzeugscheibe&) = delete;

    Fusspunkt naechster_punkt(const double* P) const override;
    double unten() const override { return m_z_unten; }
    double oben() const override { return m_z_oben; }
    double radius(double z) const override;
    int schnitt_gerade(const double* P, const double* D, double* t) const override;

    const Werkzeug& werkzeug() const { return *m_werkzeug; }
    const Begrenzung* begrenzung_unten() const { return m_begrenzung_unten; }
    const Begrenzung* begrenzung_oben() const { return m_begrenzung_oben; }
    double z_unten() const { return m_z_unten; }
    double z_oben() const { return m_z_oben; }

private:
    Werkzeug* m_werkzeug;
    Begrenzung* m_begrenzung_unten;
    Begrenzung* m_begrenzung_oben;
    double m_z_unten;
    double m_z_oben;
};
} // namespace SweepDist
