/*
 * Pairs an outer and an inner tool part and finds when the material between them touches a simplex
 * during a motion. ProfToolPart forwards distance and interval requests to its tool; HollowContact
 * gathers the contact intervals into one result.
 */
#include "collprim/hollow/ProfHollowTool.h"

#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Werkzeug.h>

#include <cmath>
#include <vector>

namespace cc
{
ProfToolPart::ProfToolPart(const prof::Werkzeug& tool, double bottom, double top, double bottomRadius,
                           double topRadius)
    : m_tool(tool), m_bottom(bottom), m_top(top), m_bottomRadius(bottomRadius), m_topRadius(topRadius)
{
}

double ProfToolPart::abstand_bei(double lambda, const prof::Motion& motion, prof::Simplex& simplex) const
{
    return prof::abstand_bei(motion, lambda, m_tool, simplex);
}

int ProfToolPart::kontakt_intervall(const prof::Motion& motion, prof::Simplex& simplex, double* t,
                                    double lambda0, double lambda1) const
{
    return motion.kontakt_intervall(m_tool, simplex, t, lambda0, lambda1);
}

// Both ends must agree within 1e-9 and the inner radii may not exceed the outer ones. Equal radii
// pass, so a wall may taper to zero thickness.
void RequireHollowFit(const prof::HohlWerkzeugTeil& outer, const prof::HohlWerkzeugTeil& inner)
{
    constexpr double kAgree = 1e-9;
    if (std::fabs(outer.unten() - inner.unten()) > kAgree ||
        std::fabs(outer.oben() - inner.oben()) > kAgree || inner.radius_unten() > outer.radius_unten() ||
        inner.radius_oben() > outer.radius_oben())
        throw prof::HohlWerkzeugFehler();
}

ProfHollowTool::ProfHollowTool(const ProfToolPart& outer, const ProfToolPart& inner)
    : m_outer(outer), m_inner(inner)
{
    RequireHollowFit(m_outer, m_inner);
}
qnCheckRes HollowContact(const ProfHollowTool& tool, const prof::Motion& motion, prof::Simplex& simplex,
                         int capacity)
{
    RequireHollowFit(tool.GetOuter(), tool.GetInner());
    double in[8], out[8];
    std::vector<double> spill;
    double* ein = in;
    double* aus = out;
    if (capacity > 8)
    {
        // One allocation serves both lists: entries fill the first half and exits the second.
        spill.resize(2 * static_cast<size_t>(capacity));
        ein = spill.data();
        aus = spill.data() + capacity;
    }
    const int k =
        simplex.kontakt_intervalle(tool.GetOuter(), tool.GetInner(), motion, capacity, ein, aus, 0.0, 1.0);
    if (k == 0)
        return qnCheckRes();
    // A full buffer may hide later contacts, so the outer part's own interval is used to push the
    // end later if needed. The result may then include time spent inside the hole.
    if (k == -capacity)
    {
        double t[2] = {ein[0], aus[capacity - 1]};
        if (tool.GetOuter().kontakt_intervall(motion, simplex, t, 0.0, 1.0) == 2)
            return qnCheckRes(true, ein[0], t[1] > aus[capacity - 1] ? t[1] : aus[capacity - 1]);
        return qnCheckRes(true, ein[0], aus[capacity - 1]);
    }
    // The sign of the count is dropped, and gaps are covered: contacts 0.1 to 0.2 and 0.7 to 0.9
    // give 0.1 to 0.9.
    return qnCheckRes(true, ein[0], aus[(k < 0 ? -k : k) - 1]);
}
} // namespace cc
