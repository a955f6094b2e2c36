/*
 * Grows or shrinks a collision primitive by a distance and appends the resulting shapes to the
 * primitive list given to the constructor. A visitor call selects the routine for the primitive's
 * kind, while the rough flag and the primitive's mode decide between flat, radial and rounded
 * growth. The lower and upper distances both derive from the three constructor values. Several
 * routines return false for a shape that would vanish, but the visits drop that result, so a
 * refusal shows only as a list that has not grown. A hollow primitive needs its outer geometry
 * offset first, because the bore takes its height from the list.
 */
#include "collprim/offset/qnToolPrimitiveOffsetFactory.h"

#include "collprim/build/qnCollPrimitiveList.h"
#include "collprim/hollow/CollisionHollowGeometry.h"
#include "collprim/kinds/qnCollBarrel.h"
#include "collprim/kinds/qnCollCone.h"
#include "collprim/kinds/qnCollCylinder.h"
#include "collprim/kinds/qnCollLens.h"
#include "collprim/kinds/qnCollSphere.h"
#include "collprim/kinds/qnCollTorus.h"
#include "collprim/kinds/qnCollTruncated.h"

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace cc
{
namespace
{
// Lengths that differ by no more than this count as equal.
constexpr double kSame = 1e-12;
// Radius given to the lower end of a bore that would otherwise close completely.
constexpr double kSmallest = 1e-6;

[[noreturn]] void Fail(const wchar_t* text)
{
    throw misc::qnException(0, text);
}

struct ConeAngles
{
    double c, s, t;
};

// The angle is positive when the cone widens upwards. Bottom 2, top 5 and height 4 give tangent
// 0.75, cosine 0.8 and sine 0.6; equal radii give cosine 1 and zero for the other two.
ConeAngles AnglesOf(const qnCollConeParams& p)
{
    const double alpha = std::atan((p.GetTopRadius() - p.GetBottomRadius()) / p.GetConeHeight());
    return {std::cos(alpha), std::sin(alpha), std::tan(alpha)};
}

// Height for a bore, read from the highest primitive already in the list. The outer geometry must
// therefore have been added before, and a list that yields no highest primitive ends in an
// exception.
double InnerHeight(const qnCollPrimitiveList& list)
{
    const qnCollPrimitiveGeo* highest = list.GetHighest();
    if (highest == nullptr)
        misc::ThrowNullPointerAccess();
    return highest->GetHeight() - highest->GetOffset();
}
} // namespace

// The list is kept by address and filled during the visits, so it must outlive the factory.
qnToolPrimitiveOffsetFactory::qnToolPrimitiveOffsetFactory(qnCollPrimitiveList& list, double offset,
                                                           double upperOffset, double maxLowerOffset)
    : m_offset(offset), m_upperOffset(upperOffset), m_maxLowerOffset(maxLowerOffset), m_list(&list)
{
}

// A negative offset is returned unchanged. A positive one is capped by the maximum but does not
// drop below zero: offset 3 with maximum 1 gives 1, and with maximum -2 it gives 0.
double qnToolPrimitiveOffsetFactory::GetLowerOffset() const
{
    return std::max(std::min(m_offset, m_maxLowerOffset), std::min(m_offset, 0.0));
}

// Takes off the same amount that the cap took from the lower offset. Offset 3, upper offset 5 and
// maximum 1 give a lower offset of 1 and an upper one of 5 - (3 - 1) = 3.
double qnToolPrimitiveOffsetFactory::GetUpperOffset() const
{
    return m_upperOffset - (m_offset - GetLowerOffset());
}

void qnToolPrimitiveOffsetFactory::RequireUniformOffset() const
{
    // The comparison is negated rather than turned round so that a NaN offset fails here as well.
    if (!(std::fabs(GetLowerOffset() - GetUpperOffset()) <= kSame))
        Fail(L"Lower and Upper offset are not supported for current primitive!");
}

// Rough mode overrides the primitive's own mode and takes the extended form. Outside rough mode a
// mode other than 0 or 1 calls neither function, so the list stays as it was.
void qnToolPrimitiveOffsetFactory::VisitTruncated(int mode, const std::function<void(double)>& extended,
                                                  const std::function<void(double)>& band)
{
    RequireUniformOffset();
    const double u = GetUpperOffset();
    if (m_rough || mode == 0)
        extended(u);
    else if (mode == 1)
        band(u);
}

// Modes 0 and 1 can take different offsets at the two ends. The higher modes receive a single
// distance, so they need both to be equal.
void qnToolPrimitiveOffsetFactory::RequireRoughForUneven(int mode) const
{
    if (!(std::fabs(GetLowerOffset() - GetUpperOffset()) <= kSame) && mode >= 2)
        Fail(L"Lower and Upper offset are supported only for rough offset!");
}

void qnToolPrimitiveOffsetFactory::Visit(qnCollMesh&)
{
    throw misc::qnException(0, misc::qnstring(L"cc::qnToolPrimitiveOffsetFactory::Visit") + L": " +
                                   L"not implemented yet");
}

void qnToolPrimitiveOffsetFactory::Visit(CollisionHollowGeometry& primitive)
{
    // The outer geometry goes first and the interior second, each through its own visitor
    // interface; the casts pick the interface.
    primitive.MarkForRebuild();
    const int before = m_list->GetCount();
    primitive.GetGeometry().AcceptVisitor(static_cast<qnCollPrimitiveGeoVisitor&>(*this));
    // No outer piece was added, so there is nothing to put a bore into and no height for
    // InnerHeight to read.
    if (m_list->GetCount() == before)
        return;
    primitive.MarkForRebuild();
    primitive.GetInterior().AcceptVisitor(static_cast<CollisionInteriorGeometryVisitor&>(*this));
}

void qnToolPrimitiveOffsetFactory::Visit(qnCollTruncatedBarrelAdvanced& p)
{
    VisitTruncated(
        p.GetParams().GetMode(), [&](double u) { OffsetTruncatedBarrelAdvancedExtended(p, *m_list, u); },
        [&](double u) { OffsetTruncatedBarrelAdvancedBand(p, *m_list, u); });
}

void qnToolPrimitiveOffsetFactory::Visit(qnCollTruncatedBarrel& p)
{
    VisitTruncated(
        p.GetParams().GetMode(), [&](double u) { OffsetTruncatedBarrelExtended(p, *m_list, u); },
        [&](double u) { OffsetTruncatedBarrelBand(p, *m_list, u); });
}

void qnToolPrimitiveOffsetFactory::Visit(qnCollTruncatedTorus& p)
{
    VisitTruncated(
        p.GetParams().GetMode(), [&](double u) { OffsetTruncatedTorusExtended(p, *m_list, u); },
        [&](double u) { OffsetTruncatedTorusBand(p, *m_list, u); });
}

void qnToolPrimitiveOffsetFactory::Visit(qnCollTruncatedSphere& p)
{
    VisitTruncated(
        p.GetParams().GetMode(), [&](double u) { OffsetTruncatedSphereExtended(p, *m_list, u); },
        [&](double u) { OffsetTruncatedSphereBand(p, *m_list, u); });
}

void qnToolPrimitiveOffsetFactory::Visit(qnCollLens& p)
{
    RequireUniformOffset();
    OffsetLens(p, *m_list, GetUpperOffset());
}

void qnToolPrimitiveOffsetFactory::Visit(qnCollBarrelAdvanced& p)
{
    RequireUniformOffset();
    OffsetBarrelAdvanced(p, *m_list, GetUpperOffset());
}

void qnToolPrimitiveOffsetFactory::Visit(qnCollBarrel& p)
{
    RequireUniformOffset();
    OffsetBarrel(p, *m_list, GetUpperOffset());
}

void qnToolPrimitiveOffsetFactory::Visit(qnCollTorus& p)
{
    RequireUniformOffset();
    OffsetTorus(p, *m_list, GetUpperOffset());
}

void qnToolPrimitiveOffsetFactory::Visit(qnCollSphere& p)
{
    RequireUniformOffset();
    OffsetSphere(p, *m_list, GetUpperOffset());
}

void qnToolPrimitiveOffsetFactory::Visit(qnCollCylinder& p)
{
    const double l = GetLowerOffset();
    const double u = GetUpperOffset();
    // This branch comes before the mode check, so rough mode accepts uneven offsets for every
    // mode.
    if (m_rough)
    {
        OffsetCylinderLinear(p, *m_list, l, u);
        return;
    }
    const int mode = p.GetParams().GetMode();
    RequireRoughForUneven(mode);
    switch (mode)
    {
    case 0:
        OffsetCylinderLinear(p, *m_list, l, u);
        break;
    case 1:
        OffsetCylinderRadial(p, *m_list, l, u);
        break;
    case 2:
        OffsetCylinderRoundBoth(p, *m_list, u);
        break;
    case 3:
        OffsetCylinderRoundBottom(p, *m_list, u);
        break;
    case 4:
        OffsetCylinderRoundTop(p, *m_list, u);
        break;
    case 6:
        OffsetCylinderBySign(p, *m_list, u);
        break;
    // Other modes, 5 among them, add nothing and raise no error.
    default:
        break;
    }
}

void qnToolPrimitiveOffsetFactory::Visit(qnCollCone& p)
{
    const double l = GetLowerOffset();
    const double u = GetUpperOffset();
    // As with the cylinder, rough mode skips the check for uneven offsets and always moves both
    // end faces as well as the wall.
    if (m_rough)
    {
        OffsetConeLinear(p, *m_list, l, u);
        return;
    }
    const int mode = p.GetParams().GetMode();
    RequireRoughForUneven(mode);
    switch (mode)
    {
    case 0:
        OffsetConeLinear(p, *m_list, l, u);
        break;
    case 1:
        OffsetConeRadial(p, *m_list, l, u);
        break;
    case 2:
        OffsetConeRoundBoth(p, *m_list, u);
        break;
    case 3:
        OffsetConeRoundBottom(p, *m_list, u);
        break;
    case 4:
        OffsetConeRoundTop(p, *m_list, u);
        break;
    default:
        break;
    }
}

void qnToolPrimitiveOffsetFactory::Visit(qnCollPrimitiveGeo&)
{
    Fail(L"Not implemented!");
}

// Growing the solid narrows its bore, so the offsets are subtracted from the radii, the lower one
// at the bottom and the upper one at the top. If nothing would remain of the top radius, no
// interior is added at all.
void qnToolPrimitiveOffsetFactory::Visit(CollisionInteriorCone& interior)
{
    double h = InnerHeight(*m_list);
    const double L = GetLowerOffset();
    const double U = GetUpperOffset();
    const double r1 = interior.GetBottomRadius();
    const double r2 = interior.GetTopRadius();
    if (r2 <= U + kSame)
        return;
    const double t = r2 - U;
    double b = r1 - L;
    if (b <= kSmallest)
    {
        // The tapered wall reaches the axis before the bottom, so the bore is cut off where its
        // radius falls to kSmallest. With h = 10, t = 4 and b = -1 the new height is about 10 * 4
        // / 5 = 8.
        h = h * (kSmallest - t) / (b - t);
        b = kSmallest;
    }
    // Radii that have become equal describe a cylinder, even though the source was a cone.
    if (std::fabs(t - b) <= kSame)
        m_list->AddInteriorCylinder(t, h);
    else
        m_list->AddInteriorCone(b, t, h);
}

// Uneven offsets turn the cylindrical bore into a cone: radius 5 with lower offset 1 and upper
// offset 2 gives 4 at the bottom and 3 at the top.
void qnToolPrimitiveOffsetFactory::Visit(CollisionInteriorCylinder& interior)
{
    double h = InnerHeight(*m_list);
    const double L = GetLowerOffset();
    const double U = GetUpperOffset();
    const double r = interior.GetRadius();
    if (r <= U + kSame)
        return;
    const double t = r - U;
    double b = r - L;
    if (b <= kSmallest)
    {
        h = h * (kSmallest - t) / (b - t);
        b = kSmallest;
    }
    if (std::fabs(L - U) <= kSame)
        m_list->AddInteriorCylinder(t, h);
    else
        m_list->AddInteriorCone(b, t, h);
}

void qnToolPrimitiveOffsetFactory::Visit(CollisionInteriorGeometry&)
{
    Fail(L"Not implemented!");
}

// Cylinders.

bool qnToolPrimitiveOffsetFactory::OffsetCylinderLinear(const qnCollCylinder& p, qnCollPrimitiveList& list,
                                                        double l, double u)
{
    // Moves the wall and both end faces. Radius 5 and height 10 with both offsets at 1 give radius
    // 6, height 12 and a start 1 lower.
    const double r = p.GetParams().GetRadius();
    const double H = p.GetParams().GetHeight();
    // Shrinking by more than the radius or the height allows is refused before anything is added.
    if (u < 0 && (r < std::fabs(l) || r < std::fabs(u) || H < std::fabs(l + u)))
        return false;
    // Slope of the wall between the two offsets. The end faces move too, so the radii are carried
    // on along this slope: with r = 5, H = 10, l = 1 and u = 2 the slope is 0.1, the bottom radius
    // 5.9 and the top radius 7.2.
    const double s = (u - l) / H;
    const double off = p.GetOffset();
    const int mode = p.GetParams().GetMode();
    if (std::fabs(l - u) <= kSame)
        list.AddCylinder(r + (1 + s) * u, l + H + u, off - l, mode);
    else
        list.AddCone(r + (1 - s) * l, r + (1 + s) * u, l + H + u, off - l, mode);
    return true;
}

// Moves the wall but leaves the end faces where they are, apart from the trimming at the bottom
// when the cylinder starts too low for a negative offset.
bool qnToolPrimitiveOffsetFactory::OffsetCylinderRadial(const qnCollCylinder& p, qnCollPrimitiveList& list,
                                                        double l, double u)
{
    const double r = p.GetParams().GetRadius();
    const double H = p.GetParams().GetHeight();
    if (u < 0 && (r < std::fabs(l) || r < std::fabs(u) || H < std::fabs(l + u)))
        return false;
    const double g = p.GetOffset();
    // True when the start already lies above -l, and then height and start are kept. With l = -1,
    // g = 0 and H = 10 it is false: the piece starts at 1 with height 9, so its top stays at 10.
    const bool above = g > kSame - l;
    const double cut = std::fabs(l) - g;
    const double height = above ? H : H - cut;
    const double offset = above ? g : -l;
    if (std::fabs(l - u) <= kSame)
        list.AddCylinder(r + u, height, offset, 1);
    else
    {
        const double bottom = above ? r + l : r + l + cut * (r + u) / (H - cut);
        list.AddCone(bottom, r + u, height, offset, 1);
    }
    return true;
}

// Builds a wall of the original height and a torus around each rim. The torus has outer radius r +
// d and tube radius d, which puts the tube's centre on the original rim. Shrinking needs no
// rounding and takes the linear routine.
bool qnToolPrimitiveOffsetFactory::OffsetCylinderRoundBoth(const qnCollCylinder& p, qnCollPrimitiveList& list,
                                                           double d)
{
    if (d < 0)
        return OffsetCylinderLinear(p, list, d, d);
    const double r = p.GetParams().GetRadius();
    const double H = p.GetParams().GetHeight();
    const double off = p.GetOffset();
    list.AddCylinder(r + d, H, off, 1);
    list.AddTorus(r + d, d, off - d);
    list.AddTorus(r + d, d, off + H - d);
    return true;
}

// Only the bottom rim is rounded. The wall starts at the original bottom and is d longer, so the
// top face moves up by d and keeps its sharp edge.
bool qnToolPrimitiveOffsetFactory::OffsetCylinderRoundBottom(const qnCollCylinder& p,
                                                             qnCollPrimitiveList& list, double d)
{
    if (d < 0)
        return OffsetCylinderLinear(p, list, d, d);
    const double r = p.GetParams().GetRadius();
    const double H = p.GetParams().GetHeight();
    const double off = p.GetOffset();
    list.AddCylinder(r + d, H + d, off, 1);
    list.AddTorus(r + d, d, off - d);
    return true;
}

// Mirror case of the rounded bottom: the wall starts d lower and ends at the original top, where
// the torus takes over.
bool qnToolPrimitiveOffsetFactory::OffsetCylinderRoundTop(const qnCollCylinder& p, qnCollPrimitiveList& list,
                                                          double d)
{
    if (d < 0)
        return OffsetCylinderLinear(p, list, d, d);
    const double r = p.GetParams().GetRadius();
    const double H = p.GetParams().GetHeight();
    const double off = p.GetOffset();
    list.AddCylinder(r + d, H + d, off - d, 1);
    list.AddTorus(r + d, d, off + H - d);
    return true;
}

// Shrinking moves the end faces too, while growing widens the wall only.
bool qnToolPrimitiveOffsetFactory::OffsetCylinderBySign(const qnCollCylinder& p, qnCollPrimitiveList& list,
                                                        double d)
{
    return d < 0 ? OffsetCylinderLinear(p, list, d, d) : OffsetCylinderRadial(p, list, d, d);
}

// Spheres, tori, barrels.

bool qnToolPrimitiveOffsetFactory::OffsetSphere(const qnCollSphere& p, qnCollPrimitiveList& list, double d)
{
    const double R = p.GetParams().GetRadius();
    if (R + d < 0)
        return false;
    // The start drops by d so that the centre stays in place. A radius of exactly zero is still
    // accepted.
    list.AddSphere(R + d, p.GetOffset() - d);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetTorus(const qnCollTorus& p, qnCollPrimitiveList& list, double d)
{
    const double Ro = p.GetParams().GetOuterRadius();
    const double r = p.GetParams().GetTubeRadius();
    // Both radii must stay above the tolerance; a shrink that uses up the tube is refused even if
    // the outer radius would remain.
    if (Ro + d <= kSame || r + d <= kSame)
        return false;
    list.AddTorus(Ro + d, r + d, p.GetOffset() - d);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetBarrel(const qnCollBarrel& p, qnCollPrimitiveList& list, double d)
{
    const auto& b = p.GetParams();
    const double H = b.GetBarrelHeight();
    const double rho = b.GetRho();
    // The wall is an arc whose centre lies rho beyond the axis, which makes its radius the maximum
    // radius plus rho.
    const double Rarc = b.GetMaxRadius() + rho;
    // Height of the arc's centre. With rho = 4, maximum radius 6, top radius 4 and H = 10 the arc
    // radius is 10 and the centre lies at 10 - 6 = 4.
    const double zc = H - std::sqrt(Rarc * Rarc - (rho + b.GetTopRadius()) * (rho + b.GetTopRadius()));
    const double f = (Rarc + d) / Rarc;
    const double top = std::sqrt((Rarc + d) * (Rarc + d) - (f * (H - zc)) * (f * (H - zc))) - rho;
    // The profile is scaled about the arc's centre, and the start moves by (f - 1) * zc to hold
    // that centre still. Continuing the example with d = 1, f is 1.1, the top radius 4.8, the
    // height 11, and the start drops by 0.4.
    list.AddBarrel(top, b.GetMaxRadius() + d, f * H, rho, p.GetOffset() - (f - 1) * zc);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetBarrelAdvanced(const qnCollBarrelAdvanced& p,
                                                        qnCollPrimitiveList& list, double d)
{
    const auto& b = p.GetParams();
    const double H = b.GetBarrelHeight();
    const double cr = b.GetCentreRadius();
    const double cz = b.GetCentreHeight();
    // Here the arc's centre is given directly and its radius is signed by addition, unlike rho,
    // which is measured to the far side of the axis.
    const double Rarc = b.GetMaxRadius() - cr;
    const double f = (Rarc + d) / Rarc;
    // For a top below the centre t is zero, so the result ends at the scaled centre height with
    // the full maximum radius plus d.
    const double t = H >= cz - kSame ? H - cz : 0.0;
    list.AddBarrelAdvanced(cr + std::sqrt((Rarc + d) * (Rarc + d) - (f * t) * (f * t)), b.GetMaxRadius() + d,
                           f * cz + f * t, cr, f * cz, p.GetOffset() - (f - 1) * cz);
    return true;
}

// Lenses.

bool qnToolPrimitiveOffsetFactory::OffsetLens(const qnCollLens& p, qnCollPrimitiveList& list, double d)
{
    // Modes other than these three add nothing, yet still report true.
    switch (p.GetParams().GetMode())
    {
    case 4:
        return OffsetLensCut(p, list, d);
    case 5:
        return OffsetLensScaled(p, list, d);
    case 7:
        return OffsetLensRounded(p, list, d);
    default:
        return true;
    }
}

bool qnToolPrimitiveOffsetFactory::OffsetLensScaled(const qnCollLens& p, qnCollPrimitiveList& list, double d)
{
    const auto& l = p.GetParams();
    const double R = l.GetSphereRadius();
    // Scales the diameter with the sphere radius, so the lens keeps its opening angle: radius 10
    // and d = 1 turn diameter 8 into 8.8.
    const double k = (R + d) / R;
    const double flat = l.GetFlatRadius() == 0 ? 0.0 : l.GetFlatRadius() * k;
    list.AddLens(l.GetDiameter() * k, R + d, p.GetOffset() - d, 5, flat, p.GetExtraLength1() + d,
                 p.GetExtraLength2() + d);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetLensGrown(const qnCollLens& p, qnCollPrimitiveList& list, double d)
{
    const auto& l = p.GetParams();
    // Zero stands for a lens without a flat and has to stay zero; adding to it would create one.
    const double flat = l.GetFlatRadius() == 0 ? 0.0 : l.GetFlatRadius() + 2 * d;
    list.AddLens(l.GetDiameter() + 2 * d, l.GetSphereRadius() + d, p.GetOffset() - d, 7, flat,
                 p.GetExtraLength1() + d, p.GetExtraLength2() + d);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetLensRounded(const qnCollLens& p, qnCollPrimitiveList& list, double d)
{
    const auto& l = p.GetParams();
    const double R = l.GetSphereRadius();
    const double D = l.GetDiameter();
    const double H = l.GetLensHeight();
    if (d < 0)
    {
        OffsetLensGrown(p, list, d);
        // Height above the original start at which the shrunken sphere, whose centre has not
        // moved, reaches the reduced rim radius. With R = 10, D = 12 and d = -1 this is 10 -
        // sqrt(81 - 25), about 2.52, and the cylinder begins there.
        const double b = R - std::sqrt((R + d) * (R + d) - (D / 2 + d) * (D / 2 + d));
        list.AddCylinder(D / 2 + d, H / 2 + std::fabs(d) - b, p.GetOffset() + b, 7);
    }
    else
    {
        OffsetLensScaled(p, list, d);
        // The tube's centre lies on the original rim, at radius D / 2 and half the lens height.
        list.AddTorus(D / 2 + d, d, p.GetOffset() + H / 2 - d);
    }
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetLensCut(const qnCollLens& p, qnCollPrimitiveList& list, double d)
{
    const auto& l = p.GetParams();
    const double R = l.GetSphereRadius();
    const double D = l.GetDiameter();
    const double H = l.GetLensHeight();
    const double flat = l.GetFlatRadius();
    const double e1 = p.GetExtraLength1();
    const double e2 = p.GetExtraLength2();
    const double off = p.GetOffset();
    const int m = l.GetMode();
    if (d > kSame)
    {
        // The flat keeps its radius and only the part outside it is scaled. With flat 2, D = 12, R
        // = 10 and d = 1 the new diameter is 2 * (2 + 4 * 1.1) = 12.8.
        list.AddLens(2 * (flat + (D / 2 - flat) * (R + d) / R), R + d, off - d, m, flat, e1 + d, e2 + d);
        list.AddTorus(D / 2 + d, d, off + H / 2 - d);
        return true;
    }
    const double a = std::fabs(d);
    // Splits the shrink into c, the part covered by the first extra length, and the remainder o.
    // With e1 = 2, shrinking by 3 gives c = 2 and o = 1, while shrinking by 1 gives c = 1 and o =
    // 0.
    const double c = a >= e1 - kSame ? e1 : a;
    const double o = a >= e1 - kSame ? a - e1 : 0.0;
    const double R1 = R - c;
    const double D1 = 2 * (flat + (D / 2 - flat) * R1 / R);
    const double off1 = off + c;
    if (std::fabs(o) <= kSame)
    {
        // The second extra length cannot cover the shrink, so no piece is left. The return value
        // is still true, and only the list shows it.
        if (c > e2 + kSame)
            return true;
        list.AddLens(D1, R1, off1, m, flat, e1 - c, e2 - c);
        return true;
    }
    const double R2 = R1 - o;
    const double off2 = off1 + o;
    // The remainder is taken straight off the radius, whereas the first part scaled the region
    // outside the flat.
    const double D2 = D1 - 2 * o;
    if (D2 <= kSame)
        return true;
    // No curved region is left outside the flat, or the sphere has vanished, so a cylinder takes
    // the place of the lens.
    if (D2 <= flat + kSame || D2 <= 2 * flat + kSame || R2 <= kSame)
    {
        list.AddCylinder(D2 / 2, 10.0, off2, 6);
        return true;
    }
    if (o + c > e2 + kSame)
        return true;
    list.AddLens(D2, R2, off2, m, flat, 0.0, e2 - (o + c));
    return true;
}

// Cones.

bool qnToolPrimitiveOffsetFactory::OffsetConeLinear(const qnCollCone& p, qnCollPrimitiveList& list, double l,
                                                    double u)
{
    const auto& c = p.GetParams();
    const double R1 = c.GetBottomRadius();
    const double R2 = c.GetTopRadius();
    const double H = c.GetConeHeight();
    if (l + H + u < 0)
        return false;
    const ConeAngles a = AnglesOf(c);
    // Slope of the offset wall, which equals the original slope when both offsets agree.
    const double k = ((u - l) / a.c + R2 - R1) / H;
    // The foot of the wall moves along its normal and is then followed along the slope to the new
    // end face. Radii 2 and 5, height 4 and both offsets 1 give 2 + 0.8 - 0.4 * 0.75 = 2.5 at the
    // bottom, 7 at the top and height 6.
    double bottom = R1 + l * a.c - (l - l * a.s) * k;
    // A tip that would cross the axis becomes a tiny radius, so the cone is kept rather than
    // refused.
    if (bottom < 0)
        bottom = static_cast<double>(1e-5f);
    list.AddCone(bottom, R2 + u * a.c + (u * a.s + u) * k, l + H + u, p.GetOffset() - l, 1);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetConeRadial(const qnCollCone& p, qnCollPrimitiveList& list, double l,
                                                    double u)
{
    const auto& c = p.GetParams();
    const ConeAngles a = AnglesOf(c);
    if (c.GetBottomRadius() + l * a.c < 0)
        return false;
    // Each radius changes by the horizontal share of the offset and the start by the vertical
    // share, so the end faces are not pushed outwards by the full distance. Radii 2 and 5, height
    // 4 and offset 1 give 2.8 and 5.8, starting 0.6 lower.
    list.AddCone(c.GetBottomRadius() + l * a.c, c.GetTopRadius() + u * a.c, c.GetConeHeight(),
                 p.GetOffset() - l * a.s, 1);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetConeRoundBoth(const qnCollCone& p, qnCollPrimitiveList& list,
                                                       double d)
{
    if (d < 0)
        return OffsetConeLinear(p, list, d, d);
    const auto& c = p.GetParams();
    const ConeAngles a = AnglesOf(c);
    const double R1 = c.GetBottomRadius();
    const double R2 = c.GetTopRadius();
    const double H = c.GetConeHeight();
    const double off = p.GetOffset();
    if (R1 + d * a.c < 0)
        return false;
    list.AddCone(R1 + d * a.c, R2 + d * a.c, H, off - d * a.s, 1);
    // The tori use R + d rather than the cone's R + d * cosine, because their tubes are centred on
    // the original rims and the cone only touches them.
    list.AddTorus(R1 + d, d, off - d);
    list.AddTorus(R2 + d, d, off + H - d);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetConeRoundBottom(const qnCollCone& p, qnCollPrimitiveList& list,
                                                         double d)
{
    if (d < 0)
        return OffsetConeLinear(p, list, d, d);
    const auto& c = p.GetParams();
    const ConeAngles a = AnglesOf(c);
    const double R1 = c.GetBottomRadius();
    const double R2 = c.GetTopRadius();
    const double H = c.GetConeHeight();
    const double off = p.GetOffset();
    // The wall starts where it touches the bottom torus and runs on to the raised top face. For
    // radii 2 and 5, height 4 and d = 1 it starts at -0.6 with height 5.6, ending at 5, where the
    // radius is 7.
    list.AddCone(R1 + d * a.c, R2 + d * a.c + a.t * (d * a.s + d), H + d * a.s + d, off - d * a.s, 1);
    list.AddTorus(R1 + d, d, off - d);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetConeRoundTop(const qnCollCone& p, qnCollPrimitiveList& list,
                                                      double d)
{
    if (d < 0)
        return OffsetConeLinear(p, list, d, d);
    const auto& c = p.GetParams();
    const ConeAngles a = AnglesOf(c);
    const double R1 = c.GetBottomRadius();
    const double R2 = c.GetTopRadius();
    const double H = c.GetConeHeight();
    const double off = p.GetOffset();
    // The wall is followed down to the lowered bottom face, and its upper end stops where it
    // touches the top torus. A bottom radius below zero is refused here, not clamped as in the
    // linear routine.
    const double bottom = R1 + d * a.c - a.t * (d - d * a.s);
    if (bottom < 0)
        return false;
    list.AddCone(bottom, R2 + d * a.c, H + d - d * a.s, off - d, 1);
    list.AddTorus(R2 + d, d, off + H - d);
    return true;
}

// Truncated kinds.

bool qnToolPrimitiveOffsetFactory::OffsetTruncatedSphereExtended(const qnCollTruncatedSphere& p,
                                                                 qnCollPrimitiveList& list, double d)
{
    const double R = p.GetRadius();
    if (R + d < 0)
        return false;
    // The start drops by d and the upper height gains 2 * d, so the space between the cuts grows
    // by d at each end: heights 2 and 8 with d = 1 become 2 and 10.
    list.AddTruncatedSphere(R + d, p.GetOffset() - d, p.GetLowerHeight(), p.GetUpperHeight() + 2 * d, 0);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetTruncatedSphereBand(const qnCollTruncatedSphere& p,
                                                             qnCollPrimitiveList& list, double d)
{
    const double R = p.GetRadius();
    if (R + d < 0)
        return false;
    // Both heights shift by the same d, so the band keeps its width: heights 2 and 8 with d = 1
    // become 3 and 9.
    list.AddTruncatedSphere(R + d, p.GetOffset(), p.GetLowerHeight() + d, p.GetUpperHeight() + d, 1);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetTruncatedTorusExtended(const qnCollTruncatedTorus& p,
                                                                qnCollPrimitiveList& list, double d)
{
    const double Ro = p.GetOuterRadius();
    const double r = p.GetTubeRadius();
    if (Ro + d <= kSame || r + d <= kSame)
        return false;
    // Same treatment of the heights as for the extended sphere, once both radii have passed the
    // tolerance.
    list.AddTruncatedTorus(Ro + d, r + d, p.GetOffset() - d, p.GetLowerHeight(), p.GetUpperHeight() + 2 * d,
                           0);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetTruncatedTorusBand(const qnCollTruncatedTorus& p,
                                                            qnCollPrimitiveList& list, double d)
{
    const double Ro = p.GetOuterRadius();
    const double r = p.GetTubeRadius();
    if (Ro + d <= kSame || r + d <= kSame)
        return false;
    list.AddTruncatedTorus(Ro + d, r + d, p.GetOffset(), p.GetLowerHeight() + d, p.GetUpperHeight() + d, 1);
    return true;
}

namespace
{
// Shared by both truncated barrel forms. The callers adjust the two cut heights and choose the
// mode; the barrel itself changes in the same way for either.
void AddTruncatedBarrelOffset(const qnCollTruncatedBarrel& p, qnCollPrimitiveList& list, double d,
                              double lower, double upper, int mode)
{
    const auto& b = p.GetParams().GetBarrel();
    const double Rarc = p.GetParams().GetArcRadius();
    const double rTop = b.GetTopRadius();
    const double rho = b.GetRho();
    const double t = std::sqrt(Rarc * Rarc - (rho + rTop) * (rho + rTop));
    list.AddTruncatedBarrel(p.GetOffset() - d, b.GetHeight() + 2 * d,
                            std::sqrt(2 * Rarc * d - 2 * d * t + rTop * rTop) - rho, b.GetMaxRadius() + d,
                            rho, lower, upper, mode);
}

void AddTruncatedBarrelAdvancedOffset(const qnCollTruncatedBarrelAdvanced& p, qnCollPrimitiveList& list,
                                      double d, double lower, double upper, int mode)
{
    const auto& params = p.GetParams();
    const auto& b = params.GetBarrel();
    const double Rarc = params.GetArcRadius();
    const double cr = params.GetCentreRadius();
    const double cz = params.GetCentreHeight();
    const double H = b.GetHeight();
    // The end faces move by d each and the centre keeps its place, so in the new frame the top
    // lies H + d - cz above it. With an arc radius of 10, H = 10, cz = 4 and d = 1 the root is
    // sqrt(121 - 49), about 8.49.
    list.AddTruncatedBarrelAdvanced(p.GetOffset() - d, H + 2 * d,
                                    cr + std::sqrt((Rarc + d) * (Rarc + d) - (H + d - cz) * (H + d - cz)),
                                    b.GetMaxRadius() + d, cr, cz + d, lower, upper, mode);
}
} // namespace

bool qnToolPrimitiveOffsetFactory::OffsetTruncatedBarrelExtended(const qnCollTruncatedBarrel& p,
                                                                 qnCollPrimitiveList& list, double d)
{
    AddTruncatedBarrelOffset(p, list, d, p.GetLowerHeight(), p.GetUpperHeight() + 2 * d, 0);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetTruncatedBarrelBand(const qnCollTruncatedBarrel& p,
                                                             qnCollPrimitiveList& list, double d)
{
    AddTruncatedBarrelOffset(p, list, d, p.GetLowerHeight() + d, p.GetUpperHeight() + d, 1);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetTruncatedBarrelAdvancedExtended(
    const qnCollTruncatedBarrelAdvanced& p, qnCollPrimitiveList& list, double d)
{
    AddTruncatedBarrelAdvancedOffset(p, list, d, p.GetLowerHeight(), p.GetUpperHeight() + 2 * d, 0);
    return true;
}

bool qnToolPrimitiveOffsetFactory::OffsetTruncatedBarrelAdvancedBand(const qnCollTruncatedBarrelAdvanced& p,
                                                                     qnCollPrimitiveList& list, double d)
{
    AddTruncatedBarrelAdvancedOffset(p, list, d, p.GetLowerHeight() + d, p.GetUpperHeight() + d, 1);
    return true;
}
} // namespace cc
