/*
 * Keeps the placement state of a primitive: offset, tolerances and either a position or a motion,
 * with m_moving telling which applies. Each setter also raises a changed flag for its own kind of
 * placement. The plane and axis tests work from this state, and IsBelowMovingPlane takes plain
 * vectors so that other classes can share it.
 */
#include "collprim/model/qnCollPrimitiveGeoParams.h"

#include "collprim/solvers/qnCollRootSolvers.h"

#include <cmath>

namespace cc
{
using cadcam::qnTPoint3d;

namespace
{
constexpr double kStandstillSine = 1e-6;
constexpr double kPlaneMargin = 1e-12;
} // namespace

qnCollPrimitiveGeoParams::qnCollPrimitiveGeoParams(double offset, const qnTolerance& tolerance)
    : m_offset(offset), m_moving(false), m_tolerance(tolerance), m_tolerances(tolerance),
      m_motion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), qnTPoint3d<double>(1, 0, 0)),
      m_position(), m_positionChanged(true), m_motionChanged(true)
{
}

qnCollPrimitiveGeoParams::~qnCollPrimitiveGeoParams() = default;

void qnCollPrimitiveGeoParams::SetPosition(const qnCollPosition& position)
{
    m_moving = false;
    m_position = position;
    m_positionChanged = true;
}

void qnCollPrimitiveGeoParams::SetMotion(const qnCollMotion& motion)
{
    const qnCollPosition p0 = motion.GetPositionAt(0);
    const qnCollPosition p1 = motion.GetPositionAt(1);
    // IsClose squares the cosine; a flip of the axis on the spot is a motion.
    if (p0.IsClose(p1, m_tolerances.GetFineTolerance(2), kStandstillSine) && p0.axis.Dot(p1.axis) > 0)
    {
        // A motion that goes nowhere is kept as a position, so m_moving is false afterwards
        // although SetMotion was called.
        SetPosition(p0);
        return;
    }
    m_motion = motion;
    m_moving = true;
    m_motionChanged = true;
}

// The height of P over the plane at time t is (P - S - t * D) dot (a0 + t * dA), which expands to
// c * t * t + b * t + f. P stays below if this is not positive at the start, has no root inside
// the motion and is not positive at the end. A plane with axis +z that sinks by 10 passes a point
// 5 below it at t = 0.5, so the result is false.
bool IsBelowMovingPlane(const qnTPoint3d<double>& P, const qnTPoint3d<double>& S, const qnTPoint3d<double>& D,
                        const qnTPoint3d<double>& a0, const qnTPoint3d<double>& dA)
{
    const qnTPoint3d<double> PS = P - S;
    const double f = PS.Dot(a0);
    const double b = PS.Dot(dA) - a0.Dot(D);
    const double c = -D.Dot(dA);
    if (f > kPlaneMargin)
        return false;
    double lo, hi;
    if (!SolveQuadraticSorted(c, b, f, lo, hi))
        return true;
    const auto inside = [](double t) { return t > kPlaneMargin && t < 1.0 - kPlaneMargin; };
    if (inside(lo) || inside(hi))
        return false;
    return !(c + b + f > kPlaneMargin);
}

bool qnCollPrimitiveGeoParams::IsBelowBaseDuringMotion(const qnTPoint3d<double>& P) const
{
    const qnTPoint3d<double> S = m_motion.GetStartAxisPoint(m_offset);
    const qnTPoint3d<double> E = m_motion.GetEndAxisPoint(m_offset);
    return IsBelowMovingPlane(P, S, E - S, m_motion.startAxis, m_motion.endAxis - m_motion.startAxis);
}

// C is the middle of a slab that is 2 * h high and begins at m_offset, so h is half the height.
// Returns 0 inside it, 1 below and 2 above. With h = 10 and offset 2 the slab spans 2 to 22, and a
// point at height 1 gives d = -11, hence 1.
int qnCollPrimitiveGeoParams::ClassifyAlongAxis(const qnTPoint3d<double>& P, double h) const
{
    const qnTPoint3d<double> C = m_position.point + m_position.axis * (h + m_offset);
    const double d = (P - C).Dot(m_position.axis);
    if (std::fabs(d) > h + kPlaneMargin)
        return d < 0 ? 1 : 2;
    return 0;
}
} // namespace cc
