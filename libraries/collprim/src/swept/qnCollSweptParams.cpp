/*
 * Keeps a swept tool together with the motion and placement its solver works on, both lifted along
 * the axis by the offset. The getters rebuild these lazily: a changed flag triggers the conversion
 * and is then cleared, so repeated checks of one pose reuse the stored object.
 */
#include "collprim/swept/qnCollSweptParams.h"

#include "collprim/motion/qnPreCalcCone.h"

#include <sweepdist/prof/Werkzeug.h>

namespace cc
{
using cadcam::qnTPoint3d;

prof::Bewegung MakeLiftedProfMotion(const qnCollMotion& m, double lift)
{
    const qnTPoint3d<double> S = m.GetStartAxisPoint(lift);
    const qnTPoint3d<double> E = m.GetEndAxisPoint(lift);
    const double s[3] = {S.x, S.y, S.z};
    const double as[3] = {m.startAxis.x, m.startAxis.y, m.startAxis.z};
    const double e[3] = {E.x, E.y, E.z};
    const double ae[3] = {m.endAxis.x, m.endAxis.y, m.endAxis.z};
    return prof::Bewegung(s, as, e, ae);
}

prof::Lage MakeLiftedProfPlacement(const qnCollPosition& p, double lift)
{
    // The lift is a true distance only for an axis of unit length: height 10, axis (0, 0, 1) and
    // lift 2 give 12.
    const qnTPoint3d<double> B = p.point + p.axis * lift;
    const double b[3] = {B.x, B.y, B.z};
    const double a[3] = {p.axis.x, p.axis.y, p.axis.z};
    return prof::Lage(b, a);
}

qnCollSweptParams::qnCollSweptParams(double offset, const qnTolerance& tolerance,
                                     std::unique_ptr<prof::Werkzeug> tool)
    : qnCollPrimitiveGeoParams(offset, tolerance), m_tool(std::move(tool)), m_motion(MakeDefaultProfMotion()),
      m_placement(MakeDefaultProfPlacement())
{
}

// The tool is owned through a unique_ptr and cannot be copied, so the caller supplies one for the
// new object.
qnCollSweptParams::qnCollSweptParams(const qnCollSweptParams& other, std::unique_ptr<prof::Werkzeug> tool)
    : qnCollPrimitiveGeoParams(other), m_tool(std::move(tool)), m_motion(other.m_motion),
      m_placement(other.m_placement)
{
}

qnCollSweptParams::~qnCollSweptParams() = default;

const prof::Bewegung& qnCollSweptParams::GetProfMotion()
{
    if (IsMotionChanged())
    {
        m_motion = MakeLiftedProfMotion(GetMotion(), GetOffset());
        // Cleared after the assignment, so a conversion that throws leaves the flag set and the
        // next call tries again.
        ClearMotionChanged();
    }
    return m_motion;
}

const prof::Lage& qnCollSweptParams::GetProfPlacement()
{
    if (IsPositionChanged())
    {
        m_placement = MakeLiftedProfPlacement(GetPosition(), GetOffset());
        ClearPositionChanged();
    }
    return m_placement;
}
} // namespace cc
