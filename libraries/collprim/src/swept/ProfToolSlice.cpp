/*
 * Cuts a tool shape down to the part between two heights on its axis and answers distance and
 * contact queries for it. Both queries ask the whole shape first and look at the local height z of
 * its touch point; where that lies beyond a cut, the flat disc at the cut takes over. An end whose
 * radius is not positive gets no disc and stays uncut.
 */
#include "collprim/swept/ProfToolSlice.h"

#include <sweepdist/prof/Fehler.h>
#include <sweepdist/prof/Lage.h>
#include <sweepdist/prof/Simplex.h>
#include <sweepdist/prof/Werkzeug.h>

namespace cc
{
namespace
{
constexpr double kConfirm = 2e-9;
}

ProfToolSlice::ProfToolSlice(prof::Werkzeug& shape, double lower, double upper, double lowerRadius,
                             double upperRadius)
    : m_shape(shape), m_lower(lower), m_lowerRadius(lowerRadius), m_upper(upper), m_upperRadius(upperRadius)
{
    // Negated so that equal heights and a height that is not a number are refused as well.
    if (!(lower < upper))
        throw prof::WerkzeugFehler();
    if (m_lowerRadius > 0)
        m_lowerDisc = std::make_unique<prof::Kreisscheibe>(m_lowerRadius, lower);
    if (m_upperRadius > 0)
        m_upperDisc = std::make_unique<prof::Kreisscheibe>(m_upperRadius, upper);
}

ProfToolSlice::~ProfToolSlice() = default;

double ProfToolSlice::ShapeDistance(const prof::Motion& motion, double t, prof::Simplex& simplex,
                                    double& z) const
{
    prof::Lage pose;
    motion.lage(t, pose);
    double tp[3] = {0, 0, 0};
    const double d = simplex.tippunkt(pose, m_shape, tp);
    double local[3];
    prof::nach_lokal(pose, tp, local);
    z = local[2];
    return d;
}

double ProfToolSlice::Distance(const prof::Motion& motion, double t, prof::Simplex& simplex) const
{
    double z = 0;
    double d = ShapeDistance(motion, t, simplex, z);
    if (!m_lowerDisc && !m_upperDisc)
        return d;
    prof::Lage pose;
    motion.lage(t, pose);
    double dir[3];
    if (m_lowerDisc && m_lower > z)
        return simplex.abstand(pose, *m_lowerDisc, dir);
    if (m_upperDisc && m_upper < z)
        return simplex.abstand(pose, *m_upperDisc, dir);
    if (d < 0)
    {
        // Inside the shape a cut may be the nearer way out, so the larger (shallower) value wins.
        // With d = -5, z = 2 and cuts at 0 and 3, the lower cut gives -2 and the upper then -1.
        if (m_lowerDisc && d < m_lower - z)
            d = m_lower - z;
        if (m_upperDisc && z - m_upper > d)
            return z - m_upper;
    }
    return d;
}

bool ProfToolSlice::Trim(const prof::Motion& motion, prof::Simplex& simplex, const prof::Kreisscheibe& disc,
                         bool lower, double* t) const
{
    const auto cutOff = [&](double m)
    {
        double z = 0;
        // The midpoints tested lie within the shape's own contact interval, so a clear gap there
        // means the interval is unreliable.
        if (ShapeDistance(motion, m, simplex, z) > kConfirm)
            throw prof::DecreaseIntervalMayHelpFehler();
        return lower ? m_lower > z : z > m_upper;
    };
    double u[2] = {1, 0};
    if (motion.kontakt_intervall_scheibe(disc, simplex, u, 0.0, 1.0) == 2)
    {
        // The stretch before the disc's contact is judged by its midpoint. For t = [0.2, 0.8] and
        // u = [0.4, 0.6], a touch point cut off at 0.3 moves the start to 0.4.
        if (t[0] < u[0] && cutOff((t[0] + u[0]) / 2))
            t[0] = u[0];
        if (t[1] > u[1] && cutOff((u[1] + t[1]) / 2))
            t[1] = u[1];
        return true;
    }
    // Without disc contact the touch point is taken to stay on one side of the cut, so one
    // midpoint decides for the whole interval.
    return !cutOff((t[0] + t[1]) / 2);
}

int ProfToolSlice::ContactInterval(const prof::Motion& motion, prof::Simplex& simplex, double* t) const
{
    double s[2] = {1, 0};
    const int code = motion.kontakt_intervall(m_shape, simplex, s, 0.0, 1.0);
    if (code != 2)
        return code;
    if (m_lowerDisc && !Trim(motion, simplex, *m_lowerDisc, true, s))
        return 0;
    if (m_upperDisc && !Trim(motion, simplex, *m_upperDisc, false, s))
        return 0;
    // Written only for a contact that survives both cuts; on other returns the caller's t is
    // untouched.
    t[0] = s[0];
    t[1] = s[1];
    return 2;
}
} // namespace cc
