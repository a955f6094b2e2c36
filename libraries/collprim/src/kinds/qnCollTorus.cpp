/*
 * Represents a torus standing on its position's point, raised by the offset, with the hole counted
 * as solid in the point check at rest. Sizes come in as outer and tube radius and are kept as
 * centre-circle and tube radius. Points at rest are solved here in closed form, moving ones go to
 * SweptPointCheck, and lines are refused.
 */
#include "collprim/kinds/qnCollTorus.h"

#include "collprim/model/qnCollPrimitiveGeoVisitor.h"

#include <sweepdist/prof/Torus.h>

#include <cmath>

namespace cc
{
using cadcam::qnTPoint3d;

qnCollTorusParamsPP::qnCollTorusParamsPP(double offset, double outer, double tube,
                                         const qnTolerance& tolerance)
    : qnCollSweptParams(offset, tolerance, std::make_unique<prof::Torus>(outer - tube, tube, 0.0)),
      m_R(outer - tube), m_r(tube)
{
}

// prof::Torus takes the centre-circle radius, which m_R already is, so the copy must not subtract
// the tube radius again.
qnCollTorusParamsPP::qnCollTorusParamsPP(const qnCollTorusParamsPP& o)
    : qnCollSweptParams(o, std::make_unique<prof::Torus>(o.m_R, o.m_r, 0.0)), m_R(o.m_R), m_r(o.m_r)
{
}

qnCollTorusParamsPP::~qnCollTorusParamsPP() = default;

qnCollTorus::qnCollTorus(double offset, double outer, double tube, const qnTolerance& tolerance)
    : qnCollSweptPrimitive(std::in_place, offset, outer, tube, tolerance)
{
}

qnCollTorus::qnCollTorus(const qnCollTorus& other) : qnCollSweptPrimitive(other) {}

qnCollTorus::~qnCollTorus() = default;

void qnCollTorus::AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const
{
    visitor.Visit(*this);
}
void qnCollTorus::AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor)
{
    visitor.Visit(*this);
}

std::unique_ptr<qnCollPrimitiveGeo> qnCollTorus::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollTorus(*this));
}

double qnCollTorus::GetBoundingRadius() const
{
    const double h = GetHeight();
    const double R = m_params.GetOuterRadius();
    return std::sqrt(h * h + R * R);
}

double qnCollTorus::GetHeight() const
{
    return 2.0 * m_params.GetTubeRadius() + m_params.GetOffset();
}

qnCheckRes qnCollTorus::CheckMain(const qnTPoint3d<double>& X)
{
    if (m_params.IsMoving())
        return SweptPointCheck(m_params, X, true);
    const double R = m_params.GetMajorRadius();
    const double r = m_params.GetTubeRadius();
    const qnCollPosition& p = m_params.GetPosition();
    const qnTPoint3d<double> V = X - (p.point + p.axis * (r + m_params.GetOffset()));
    // rho is the distance from the axis and z the height from the tube's middle plane, both for a
    // unit axis. Up to rho = R the height test is enough; beyond that the tube's circle decides.
    // With R = 8, r = 2 and z = 1, rho = 9 is inside (3 >= 1) and 9.9 is outside (3 < 3.61).
    const double rho = p.axis.Cross(V).GetLength();
    const double z = p.axis.Dot(V);
    bool inside = false;
    if (rho <= R + r && z <= r && z >= -r)
        inside = rho <= R || r * r - z * z >= (rho - R) * (rho - R);
    return qnCheckRes(inside, 0, 1);
}

qnCheckRes qnCollTorus::CheckMain(const cadcam::qn3dLine<double>&)
{
    ThrowLineCheckRefused(L"qnCollTorus");
}
} // namespace cc
