#pragma once
// The hollow swept-profile tool: an outer shape with an interior shape (the
// hole) removed, each held as a part with its height range and end radii.
// The parts fit when their height ranges agree within 1e-9 and the hole's
// end radii do not exceed the outer ones; otherwise prof::HohlWerkzeugFehler.
// The shapes are not owned and must outlive the tool.
#include "collprim/core/qnCheckRes.h"

#include <sweepdist/prof/Simplex.h>

namespace prof
{
class Werkzeug;
}

namespace cc
{
class ProfToolPart : public prof::HohlWerkzeugTeil
{
public:
    ProfToolPart(const prof::Werkzeug& tool, double bottom, double top, double bottomRadius,
                 double topRadius);

    double unten() const override { return m_bottom; }
    double oben() const override { return m_top; }
    double radius_unten() const override { return m_bottomRadius; }
    double radius_oben() const override { return m_topRadius; }
    double abstand_bei(double lambda, const prof::Motion& motion, prof::Simplex& simplex) const override;
    int kontakt_intervall(const prof::Motion& motion, prof::Simplex& simplex, double* t, double lambda0,
                          double lambda1) const override;

    const prof::Werkzeug& GetTool() const { return m_tool; }

private:
    const prof::Werkzeug& m_tool;
    double m_bottom;
    double m_top;
    double m_bottomRadius;
    double m_topRadius;
};

// Throws prof::HohlWerkzeugFehler unless `inner` fits into `outer`.
void RequireHollowFit(const prof::HohlWerkzeugTeil& outer, const prof::HohlWerkzeugTeil& inner);

class ProfHollowTool
{
public:
    ProfHollowTool(const ProfToolPart& outer, const ProfToolPart& inner);

    const ProfToolPart& GetOuter() const { return m_outer; }
    const ProfToolPart& GetInner() const { return m_inner; }

private:
    ProfToolPart m_outer;
    ProfToolPart m_inner;
};

// The material contact of the simplex with the moving hollow tool over
// [0, 1], from a list of `capacity` intervals: from the first entry to the
// last exit. A list that ran full does not hold the last exit; the outer
// shape's own contact, which bounds every material contact, ends it then.
qnCheckRes HollowContact(const ProfHollowTool& tool, const prof::Motion& motion, prof::Simplex& simplex,
                         int capacity);
} // namespace cc
