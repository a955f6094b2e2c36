/*
 * Holds the size, tolerance data and placed form of a cylinder and copies them together with its
 * placement. The copy constructor and Assign both take over the plain members first and then call
 * Reapply, which sends position and motion through the setters again. The copy constructor goes
 * straight to the base setters, while Assign uses virtual dispatch so that overrides see the new
 * placement.
 */
#include "collprim/kinds/qnCollCylinderParams.h"

namespace cc
{
using cadcam::qnTPoint3d;

// The offset lifts the cylinder along the axis from the position's point: offset 2 and height 10
// put the ends 2 and 12 along it. The axis must have unit length for these distances to hold.
void PlacedCylinder::Place(const qnCollPosition& position, double offset)
{
    bottom = position.point + position.axis * offset;
    top = position.point + position.axis * (offset + height);
    axis = position.axis;
}

qnCollCylinderParams::qnCollCylinderParams(double offset, double radius, double height,
                                           const qnTolerance& tolerance, int mode)
    : qnCollPrimitiveGeoParams(offset, tolerance), m_radius(radius), m_height(height),
      m_preCalc(radius, height, GetTolerances()), m_placed{qnTPoint3d<double>(0, 0, 0),
                                                           qnTPoint3d<double>(0, 0, height), radius, height,
                                                           qnTPoint3d<double>(0, 0, 1)},
      m_mode(mode)
{
}

qnCollCylinderParams::qnCollCylinderParams(const qnCollCylinderParams& o)
    : qnCollPrimitiveGeoParams(o), m_radius(o.m_radius), m_height(o.m_height), m_preCalc(o.m_preCalc),
      m_placed(o.m_placed), m_mode(o.m_mode)
{
    Reapply(o.IsMoving(), o.GetPosition(), o.GetMotion(), false);
}

qnCollCylinderParams::~qnCollCylinderParams() = default;

void qnCollCylinderParams::Assign(const qnCollCylinderParams& o)
{
    if (&o == this)
        return;
    qnCollPrimitiveGeoParams::operator=(o);
    m_preCalc = o.m_preCalc;
    m_placed = o.m_placed;
    m_height = o.m_height;
    m_radius = o.m_radius;
    m_mode = o.m_mode;
    Reapply(o.IsMoving(), o.GetPosition(), o.GetMotion(), true);
}

// The placement last set goes last, so it decides the moving state.
void qnCollCylinderParams::Reapply(bool moving, const qnCollPosition& position, const qnCollMotion& motion,
                                   bool virtualCalls)
{
    // Copies come first because the arguments are references: a setter that changes what they
    // refer to would otherwise alter the argument of the second call.
    const qnCollPosition p = position;
    const qnCollMotion m = motion;
    if (moving)
    {
        virtualCalls ? SetPosition(p) : qnCollPrimitiveGeoParams::SetPosition(p);
        virtualCalls ? SetMotion(m) : qnCollPrimitiveGeoParams::SetMotion(m);
    }
    else
    {
        virtualCalls ? SetMotion(m) : qnCollPrimitiveGeoParams::SetMotion(m);
        virtualCalls ? SetPosition(p) : qnCollPrimitiveGeoParams::SetPosition(p);
    }
}
} // namespace cc
