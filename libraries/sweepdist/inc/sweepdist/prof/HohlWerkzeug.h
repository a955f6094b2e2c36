#pragma once
// The hollow tool: the material between an outer and an inner tool of the
// same height range (where the inner tool contains a point, the hollow tool
// does not). Each tool is wrapped in a part that knows its heights and its
// radii at the bottom and the top; the simplices answer their hollow-tool
// questions through the two parts. Only tools with flat ends of a known
// radius can be parts: the torus, the cylinders, the cones, the barrels and
// a flat-faced lens with a flat radius of at least 1e-9; any other throws
// prof::NichtAlsHohlWerkzeugTeilMoeglichFehler. The outer and inner part
// must have exactly equal heights and inner radii not above the outer ones,
// else prof::HohlWerkzeugFehler. Parts do not own their tools; a hollow
// tool owns its parts.
#include "sweepdist/prof/Simplex.h"

#include <memory>

namespace prof
{
class HohlWerkzeugTeil_wz : public HohlWerkzeugTeil
{
public:
    HohlWerkzeugTeil_wz(const Werkzeug& werkzeug, double unten, double oben, double radius_unten,
                        double radius_oben);

    double unten() const override { return m_unten; }
    double oben() const override { return m_oben; }
    double radius_unten() const override { return m_radius_unten; }
    double radius_oben() const override { return m_radius_oben; }
    // The signed distance of the simplex to the tool in the motion's pose at lambda.
    double abstand_bei(double lambda, const Motion& motion, Simplex& simplex) const override;
    // The motion's contact interval of the tool.
    int kontakt_intervall(const Motion& motion, Simplex& simplex, double* t, double lambda0,
                          double lambda1) const override;

    const Werkzeug& werkzeug() const { return m_werkzeug; }

private:
    const Werkzeug& m_werkzeug;
    double m_unten;
    double m_oben;
    double m_radius_unten;
    double m_radius_oben;
};

class HohlWerkzeugTeilMacher
{
public:
    virtual ~HohlWerkzeugTeilMacher() = default;
    // A new part for the tool, owned by the caller.
    HohlWerkzeugTeil_wz* teil_machen(const Werkzeug& werkzeug) const;
};

class HohlWerkzeug
{
public:
    // The tools stay the caller's; they must outlive the hollow tool.
    HohlWerkzeug(const Werkzeug& aussen_werkzeug, const Werkzeug& innen_werkzeug);
    virtual ~HohlWerkzeug();
    HohlWerkzeug(const HohlWerkzeug&) = delete;
    HohlWerkzeug& operator=(const HohlWerkzeug&) = delete;

    virtual double unten() const;
    virtual double oben() const;
    virtual double radius_aussen_unten() const;
    virtual double radius_aussen_oben() const;
    virtual double radius_innen_unten() const;
    virtual double radius_innen_oben() const;

    const HohlWerkzeugTeil& aussen() const { return *m_aussen; }
    const HohlWerkzeugTeil& innen() const { return *m_innen; }

private:
    std::unique_ptr<HohlWerkzeugTeil> m_aussen;
    std::unique_ptr<HohlWerkzeugTeil> m_innen;
};
} // namespace prof
