/*
 * Builds a lens from a sphere radius, a diameter and a flat radius, and leaves point and triangle
 * contact to the swept base class while refusing lines. The height is not passed in but derived by
 * LensHeight, which also turns down impossible sizes before a prof tool is made.
 */
#include "collprim/kinds/qnCollLens.h"

#include "collprim/model/qnCollPrimitiveGeoVisitor.h"
#include "collprim/swept/qnProfToolMakers.h"

#include <misc/qnException.h>
#include <sweepdist/prof/Werkzeug.h>

#include <cmath>

namespace cc
{
using cadcam::qnTPoint3d;

namespace
{
constexpr double kLensEps = 1e-12;

// Two caps of sphere radius R, each cut where its own radius is a = D / 2 - rFlat, give the height
// 2 * (R - sqrt(R * R - a * a)). With R = 5, D = 8 and rFlat = 1, a is 3 and the height is 2.
double LensHeight(double R, double D, double rFlat)
{
    const double a = D / 2 - rFlat;
    if (a < -kLensEps)
        throw misc::qnException(0, L"Lens flatnessRadius exceed Lens actual radius");
    double c = R * R - a * a;
    // When a equals R, rounding can leave c just below zero. Snapping it to 0 keeps the root real
    // and gives the full height 2 * R.
    if (std::fabs(c) <= kLensEps)
        c = 0;
    if (c < -kLensEps)
        throw misc::qnException(0, L"Lens radius(0.5 * H) exceed max possible value.");
    return 2 * (R - std::sqrt(c));
}
} // namespace

// LensHeight runs twice because the base class needs the finished tool before m_H is initialised.
qnCollLensParams::qnCollLensParams(double R, double D, double offset, int mode, const qnTolerance& tolerance,
                                   double rFlat)
    : qnCollSweptParams(offset, tolerance, MakeProfLensTool(LensHeight(R, D, rFlat), D, rFlat, 0.0)),
      m_H(LensHeight(R, D, rFlat)), m_D(D), m_rFlat(rFlat), m_R(R), m_mode(mode)
{
}

qnCollLensParams::qnCollLensParams(const qnCollLensParams& o)
    : qnCollSweptParams(o, MakeProfLensTool(o.m_H, o.m_D, o.m_rFlat, 0.0)), m_H(o.m_H), m_D(o.m_D),
      m_rFlat(o.m_rFlat), m_R(o.m_R), m_mode(o.m_mode)
{
}

qnCollLensParams::~qnCollLensParams() = default;

qnCollLens::qnCollLens(double R, double D, double offset, int mode, const qnTolerance& tolerance,
                       double rFlat, double extra1, double extra2)
    : qnCollSweptPrimitive(std::in_place, R, D, offset, mode, tolerance, rFlat), m_extraLength1(extra1),
      m_extraLength2(extra2)
{
}

qnCollLens::qnCollLens(const qnCollLens& o)
    : qnCollSweptPrimitive(o), m_extraLength1(o.m_extraLength1), m_extraLength2(o.m_extraLength2)
{
}

qnCollLens::~qnCollLens() = default;

void qnCollLens::AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const
{
    visitor.Visit(*this);
}
void qnCollLens::AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor)
{
    visitor.Visit(*this);
}
std::unique_ptr<qnCollPrimitiveGeo> qnCollLens::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollLens(*this));
}
double qnCollLens::GetBoundingRadius() const
{
    const double h = GetHeight();
    const double r = m_params.GetRadius();
    return std::sqrt(h * h + r * r);
}
double qnCollLens::GetHeight() const
{
    return m_params.GetLensHeight() + m_params.GetOffset();
}
qnCheckRes qnCollLens::CheckMain(const cadcam::qn3dLine<double>&)
{
    ThrowLineCheckRefused(L"qnCollLens");
}
} // namespace cc
