/*
 * Computes the dimensions of two solids whose side is a circular arc turned about the axis, and
 * hands them to the shared swept base classes as a profile tool. The plain form puts the arc
 * centre at radius -rho and finds its height from the top radius; the advanced form takes the
 * centre directly as cr and cz. In both, the bottom radius is derived rather than passed in, so it
 * is worked out before the base class is built and again for a copy.
 */
#include "collprim/kinds/qnCollBarrel.h"

#include "collprim/model/qnCollPrimitiveGeoVisitor.h"
#include "collprim/swept/qnProfToolMakers.h"

#include <sweepdist/prof/Werkzeug.h>

#include <cmath>

namespace cc
{
using cadcam::qnTPoint3d;

namespace
{
constexpr double kBarrelRootGuard = 1e-6;

// Pythagoras on an arc of radius rho + RMax: the top rim lies rho + rTop out from the centre, and
// the result is how far it lies above it. For rho = 2, RMax = 3, rTop = 2 this is sqrt(25 - 16) =
// 3. With rho >= 0 it needs rTop <= RMax, or the root is NaN.
double PlainCentreToTop(double rTop, double RMax, double rho)
{
    return std::sqrt((rho + RMax) * (rho + RMax) - (rho + rTop) * (rho + rTop));
}

// Follows the same arc down to height 0. With the values above and H = 7, hc is 4, a is 25 - 16 =
// 9 and the bottom radius is 3 - 2 = 1.
double PlainBottom(double H, double rTop, double RMax, double rho)
{
    const double hc = H - PlainCentreToTop(rTop, RMax, rho);
    const double a = (rho + RMax) * (rho + RMax) - hc * hc;
    // Rounding can push a slightly below zero when it should vanish; the guard then returns the
    // limit -rho instead of NaN.
    return std::fabs(a) <= kBarrelRootGuard ? -rho : std::sqrt(a) - rho;
}

// Circle equation with the centre given: RMax = 6, cr = 1, cz = 3 gives Ra = 5 and a bottom radius
// of 4 + 1 = 5. Requires |cz| <= Ra.
double AdvancedBottom(double RMax, double cr, double cz)
{
    const double Ra = RMax - cr;
    return std::sqrt(Ra * Ra - cz * cz) + cr;
}

// Pairs the full height with the widest radius, even if the widest section lies lower, so the
// result errs on the large side.
double Bounding(double H, double h0, double RMax)
{
    return std::sqrt((H + h0) * (H + h0) + RMax * RMax);
}
} // namespace

// The base is initialised before the members, so the bottom radius must come from the arguments;
// GetBottomRadius would read fields not yet set.
qnCollBarrelParams::qnCollBarrelParams(double H, double rTop, double RMax, double rho, double offset,
                                       const qnTolerance& tolerance)
    : qnCollSweptParams(offset, tolerance,
                        MakeProfBarrelTool(PlainBottom(H, rTop, RMax, rho), rTop, H, RMax + rho, 0.0)),
      m_H(H), m_rTop(rTop), m_RMax(RMax), m_rho(rho)
{
}

// The getter is called on o, whose fields are complete, and the copy gets a newly made tool.
qnCollBarrelParams::qnCollBarrelParams(const qnCollBarrelParams& o)
    : qnCollSweptParams(o, MakeProfBarrelTool(o.GetBottomRadius(), o.m_rTop, o.m_H, o.m_RMax + o.m_rho, 0.0)),
      m_H(o.m_H), m_rTop(o.m_rTop), m_RMax(o.m_RMax), m_rho(o.m_rho)
{
}

qnCollBarrelParams::~qnCollBarrelParams() = default;

double qnCollBarrelParams::GetBottomRadius() const
{
    return PlainBottom(m_H, m_rTop, m_RMax, m_rho);
}
double qnCollBarrelParams::GetArcCentreHeight() const
{
    return m_H - GetArcCentreToTop();
}
double qnCollBarrelParams::GetArcCentreToTop() const
{
    return PlainCentreToTop(m_rTop, m_RMax, m_rho);
}

qnCollBarrelAdvancedParams::qnCollBarrelAdvancedParams(double H, double rTop, double RMax, double cr,
                                                       double cz, double offset, const qnTolerance& tolerance)
    : qnCollSweptParams(offset, tolerance,
                        MakeProfBarrelTool(AdvancedBottom(RMax, cr, cz), rTop, H, RMax - cr, 0.0)),
      m_H(H), m_rTop(rTop), m_RMax(RMax), m_cr(cr), m_cz(cz)
{
}

qnCollBarrelAdvancedParams::qnCollBarrelAdvancedParams(const qnCollBarrelAdvancedParams& o)
    : qnCollSweptParams(o, MakeProfBarrelTool(o.GetBottomRadius(), o.m_rTop, o.m_H, o.m_RMax - o.m_cr, 0.0)),
      m_H(o.m_H), m_rTop(o.m_rTop), m_RMax(o.m_RMax), m_cr(o.m_cr), m_cz(o.m_cz)
{
}

qnCollBarrelAdvancedParams::~qnCollBarrelAdvancedParams() = default;

double qnCollBarrelAdvancedParams::GetBottomRadius() const
{
    return AdvancedBottom(m_RMax, m_cr, m_cz);
}
double qnCollBarrelAdvancedParams::GetArcCentreToTop() const
{
    // A centre above the top gives 0: H = 5, cz = 2 yields 3, while H = 2, cz = 5 yields 0.
    return m_H >= m_cz - 1e-12 ? m_H - m_cz : 0.0;
}

qnCollBarrel::qnCollBarrel(double H, double rTop, double RMax, double rho, double offset,
                           const qnTolerance& tolerance)
    : qnCollSweptPrimitive(std::in_place, H, rTop, RMax, rho, offset, tolerance)
{
}
qnCollBarrel::qnCollBarrel(const qnCollBarrel& other) : qnCollSweptPrimitive(other) {}
qnCollBarrel::~qnCollBarrel() = default;

void qnCollBarrel::AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const
{
    // The static type of *this selects the visitor overload for this primitive.
    visitor.Visit(*this);
}
void qnCollBarrel::AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor)
{
    visitor.Visit(*this);
}
std::unique_ptr<qnCollPrimitiveGeo> qnCollBarrel::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollBarrel(*this));
}
double qnCollBarrel::GetBoundingRadius() const
{
    return Bounding(m_params.GetBarrelHeight(), m_params.GetOffset(), m_params.GetMaxRadius());
}
double qnCollBarrel::GetHeight() const
{
    return m_params.GetBarrelHeight() + m_params.GetOffset();
}
qnCheckRes qnCollBarrel::CheckMain(const cadcam::qn3dLine<double>&)
{
    // No return follows, so the helper must leave by throwing.
    ThrowLineCheckRefused(L"qnCollBarrel");
}

qnCollBarrelAdvanced::qnCollBarrelAdvanced(double H, double rTop, double RMax, double cr, double cz,
                                           double offset, const qnTolerance& tolerance)
    : qnCollSweptPrimitive(std::in_place, H, rTop, RMax, cr, cz, offset, tolerance)
{
}
qnCollBarrelAdvanced::qnCollBarrelAdvanced(const qnCollBarrelAdvanced& other) : qnCollSweptPrimitive(other) {}
qnCollBarrelAdvanced::~qnCollBarrelAdvanced() = default;

void qnCollBarrelAdvanced::AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const
{
    visitor.Visit(*this);
}
void qnCollBarrelAdvanced::AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor)
{
    visitor.Visit(*this);
}
std::unique_ptr<qnCollPrimitiveGeo> qnCollBarrelAdvanced::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollBarrelAdvanced(*this));
}
double qnCollBarrelAdvanced::GetBoundingRadius() const
{
    return Bounding(m_params.GetBarrelHeight(), m_params.GetOffset(), m_params.GetMaxRadius());
}
double qnCollBarrelAdvanced::GetHeight() const
{
    return m_params.GetBarrelHeight() + m_params.GetOffset();
}
qnCheckRes qnCollBarrelAdvanced::CheckMain(const cadcam::qn3dLine<double>&)
{
    ThrowLineCheckRefused(L"qnCollBarrelAdvanced");
}
} // namespace cc
