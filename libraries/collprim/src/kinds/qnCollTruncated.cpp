/*
 * Models slices of a sphere, a torus and two kinds of barrel between a lower and an upper height,
 * and checks points and triangles against them. The params of a kind take the profile radius at
 * both cuts, hand it to their common base and then call SetShape, which makes the ProfToolSlice
 * that the checks run on. The common geometry class reaches these params through Params().
 * Placement and motion alike become a prof motion, cached until flagged as changed.
 */
#include "collprim/kinds/qnCollTruncated.h"

#include "collprim/model/qnCollPrimitiveGeoVisitor.h"
#include "collprim/motion/qnPreCalcCone.h"
#include "collprim/swept/qnCollSweptParams.h"
#include "collprim/swept/qnProfToolMakers.h"
#include "swept/SweptChecks.h"

#include <sweepdist/prof/Kugel.h>
#include <sweepdist/prof/Torus.h>

#include <cmath>

namespace cc
{
using cadcam::qnTPoint3d;

namespace
{
constexpr double kSurfaceBand = 1e-12;
constexpr double kTruncatedRootGuard = 1e-6;

// The sphere stands on its lowest point at h = 0, so its centre is at height R. With R = 5 and h =
// 2 the root of 25 - 9 gives 4. At the poles rounding may turn the squared value slightly
// negative, so values within the guard count as 0.
double SphereRadiusAt(double R, double h)
{
    const double a = R * R - (h - R) * (h - R);
    return std::fabs(a) <= kTruncatedRootGuard ? 0.0 : std::sqrt(a);
}

qnCheckRes SliceContact(const ProfToolSlice& slice, const prof::Motion& motion, prof::Simplex& simplex)
{
    // t starts reversed, from 1 to 0, which is an empty interval. The returned code tells
    // FromContactCode how to read it.
    double t[2] = {1, 0};
    const int code = slice.ContactInterval(motion, simplex, t);
    return qnCheckRes::FromContactCode(code, t);
}

qnCheckRes SliceAtRest(const ProfToolSlice& slice, const prof::Motion& motion, prof::Simplex& simplex)
{
    // The motion built at rest has equal ends, so the distance at time 0.0 holds throughout.
    // Distances up to the band count as touching.
    if (slice.Distance(motion, 0.0, simplex) > kSurfaceBand)
        return qnCheckRes();
    return qnCheckRes(true, 0, 1);
}
} // namespace

namespace
{
// The profile is an arc of radius RMax + rho centred at radius -rho, and its centre height follows
// from the arc passing through the top radius at full height. With RMax = 4, rho = 6, rTop = 2 and
// H = 10, the arc radius is 10 and 10 - sqrt(100 - 64) puts the centre at height 4.
double PlainCentreHeight(const geoDef::TBarrelBase<double>& b)
{
    const double R = b.GetMaxRadius() + b.GetRho();
    const double t = b.GetTopRadius() + b.GetRho();
    return b.GetHeight() - std::sqrt(R * R - t * t);
}

// For the barrel with centre height 4 above, h = 4 gives the largest radius 4 and h = 10 gives
// back the top radius 2.
double PlainRadiusAt(const geoDef::TBarrelBase<double>& b, double h)
{
    const double R = b.GetMaxRadius() + b.GetRho();
    const double zc = PlainCentreHeight(b);
    const double a = R * R - (h - zc) * (h - zc);
    return std::fabs(a) <= kTruncatedRootGuard ? -b.GetRho() : std::sqrt(a) - b.GetRho();
}

std::unique_ptr<prof::Werkzeug> PlainBarrelShape(const geoDef::TBarrelBase<double>& b)
{
    const double R = b.GetMaxRadius() + b.GetRho();
    const double zc = PlainCentreHeight(b);
    // The first argument is the radius at h = 0, taken from the arc: sqrt(100 - 16) - 6, about
    // 3.17, for the same barrel.
    return MakeProfBarrelTool(std::sqrt(R * R - zc * zc) - b.GetRho(), b.GetTopRadius(), b.GetHeight(), R,
                              0.0);
}

// Here the arc centre is given by cr and cz instead of being derived. h must lie within RMax - cr
// of cz for the root to be real. RMax = 4, cr = -6, cz = 4 and h = 10 give 2, as for a plain
// barrel with rho = 6.
double AdvancedRadiusAt(double RMax, double cr, double cz, double h)
{
    const double R = RMax - cr;
    return std::sqrt(R * R - (cz - h) * (cz - h)) + cr;
}

std::unique_ptr<prof::Werkzeug> AdvancedBarrelShape(const geoDef::TBarrelBase<double>& b, double cr,
                                                    double cz)
{
    const double R = b.GetMaxRadius() - cr;
    // The shape handed to prof never ends below the arc centre: a barrel height of 3 with cz = 4
    // is built with 4.
    const double H = b.GetHeight() <= cz + 1e-12 ? cz : b.GetHeight();
    return MakeProfBarrelTool(cr + std::sqrt(R * R - cz * cz), b.GetTopRadius(), H, R, 0.0);
}
} // namespace

// The tube's centre lies outer - tube from the axis, and the tube adds its half-width at height z.
// With outer = 10 and tube = 2 the radius is 8 at z = 0, about 9.73 at z = 1 and 10 at z = 2.
double TorusRadiusAtHeight(double z, double outer, double tube)
{
    const double t = tube * tube - (z - tube) * (z - tube);
    if (std::fabs(t) <= kTruncatedRootGuard)
        return outer - tube;
    return std::sqrt(t) + outer - tube;
}

// Neither slice nor tool exists after this constructor, so a derived constructor has to call
// SetShape before a check can run.
CollisionTruncatedGeoParams::CollisionTruncatedGeoParams(double offset, const qnTolerance& tolerance,
                                                         double lower, double upper, double lowerRadius,
                                                         double upperRadius, int mode)
    : qnCollPrimitiveGeoParams(offset, tolerance), m_lowerHeight(lower), m_upperHeight(upper),
      m_lowerRadius(lowerRadius), m_upperRadius(upperRadius), m_mode(mode),
      m_profMotion(MakeDefaultProfMotion())
{
}

// Slice and tool are left out of the copy; the derived copy constructors build their own through
// SetShape.
CollisionTruncatedGeoParams::CollisionTruncatedGeoParams(const CollisionTruncatedGeoParams& o)
    : qnCollPrimitiveGeoParams(o), m_lowerHeight(o.m_lowerHeight), m_upperHeight(o.m_upperHeight),
      m_lowerRadius(o.m_lowerRadius), m_upperRadius(o.m_upperRadius), m_mode(o.m_mode),
      m_profMotion(o.m_profMotion)
{
}

CollisionTruncatedGeoParams::~CollisionTruncatedGeoParams() = default;

void CollisionTruncatedGeoParams::SetShape(std::unique_ptr<prof::Werkzeug> shape)
{
    // The slice is made while shape still owns the tool, since the move below leaves shape null.
    // When a shape is replaced, this order also drops the old slice before the tool it was built
    // from.
    m_slice =
        std::make_unique<ProfToolSlice>(*shape, m_lowerHeight, m_upperHeight, m_lowerRadius, m_upperRadius);
    m_profTool = std::move(shape);
}

void CollisionTruncatedGeoParams::SetPosition(const qnCollPosition& position)
{
    qnCollPrimitiveGeoParams::SetPosition(position);
    // GetProfMotion looks at the motion flag even at rest, so a new position has to raise it too,
    // or the old placement would stay cached.
    MarkChanged();
}

const prof::Bewegung& CollisionTruncatedGeoParams::GetProfMotion()
{
    if (IsMotionChanged())
    {
        // The prof shape is the uncut one, so it is shifted to bring the lower cut to the offset:
        // with offset 1 and lower height 3, s is -2 and the plane at 3 lands at 1. At rest the
        // position serves as both start and end of the motion.
        const double s = GetOffset() - m_lowerHeight;
        m_profMotion = IsMoving() ? MakeLiftedProfMotion(GetMotion(), s)
                                  : MakeLiftedProfMotion(qnCollMotion(GetPosition(), GetPosition()), s);
        ClearMotionChanged();
    }
    return m_profMotion;
}

qnCollPrimitiveTruncatedGeo::qnCollPrimitiveTruncatedGeo(const qnCollPrimitiveTruncatedGeo& o)
    : qnCollPrimitiveGeo(o)
{
}

qnCollPrimitiveTruncatedGeo::~qnCollPrimitiveTruncatedGeo() = default;

void qnCollPrimitiveTruncatedGeo::SetMotion(const qnCollMotion& motion)
{
    Params().SetMotion(motion);
}
void qnCollPrimitiveTruncatedGeo::SetPosition(const qnCollPosition& position)
{
    Params().SetPosition(position);
}

double qnCollPrimitiveTruncatedGeo::GetBoundingRadius() const
{
    const CollisionTruncatedGeoParams& p = Params();
    const double e = WidestHeight();
    // The radius grows up to WidestHeight and shrinks above it. The largest radius is therefore at
    // the upper cut if the slice ends by that height, at the lower cut if it starts there or
    // higher, and the widest radius otherwise. A sphere of radius 5 cut at 2 and 8 gives 5, and h
    // is 6 plus the offset.
    double m = p.GetUpperRadius();
    if (p.GetUpperHeight() > e)
        m = p.GetLowerHeight() < e ? WidestRadius() : p.GetLowerRadius();
    const double h = p.GetUpperHeight() + p.GetOffset() - p.GetLowerHeight();
    return std::sqrt(m * m + h * h);
}

double qnCollPrimitiveTruncatedGeo::GetOffset() const
{
    return Params().GetOffset();
}
double qnCollPrimitiveTruncatedGeo::GetHeight() const
{
    return Params().GetUpperHeight() + Params().GetOffset();
}
const qnCollMotion& qnCollPrimitiveTruncatedGeo::GetMotion() const
{
    return Params().GetMotion();
}
const qnCollPosition& qnCollPrimitiveTruncatedGeo::GetPosition() const
{
    return Params().GetPosition();
}
bool qnCollPrimitiveTruncatedGeo::IsMoving() const
{
    return Params().IsMoving();
}
const qnCollTolerances& qnCollPrimitiveTruncatedGeo::GetTolerances() const
{
    return Params().GetTolerances();
}
const qnTolerance& qnCollPrimitiveTruncatedGeo::GetTolerance() const
{
    return Params().GetTolerance();
}
// No sub-motions are prepared for sliced kinds; CheckMain passes the whole motion to the slice at
// once.
bool qnCollPrimitiveTruncatedGeo::UpdatePreCalc(int)
{
    return false;
}
const qnDynamicPosVector& qnCollPrimitiveTruncatedGeo::GetPreCalc()
{
    return m_subMotions;
}
double qnCollPrimitiveTruncatedGeo::GetLowerHeight() const
{
    return Params().GetLowerHeight();
}
double qnCollPrimitiveTruncatedGeo::GetUpperHeight() const
{
    return Params().GetUpperHeight();
}
double qnCollPrimitiveTruncatedGeo::GetLowerRadius() const
{
    return Params().GetLowerRadius();
}
double qnCollPrimitiveTruncatedGeo::GetUpperRadius() const
{
    return Params().GetUpperRadius();
}

qnCheckRes qnCollPrimitiveTruncatedGeo::CheckMain(const qnTPoint3d<double>& X)
{
    CollisionTruncatedGeoParams& p = Params();
    prof::Punkt point = MakeProfPoint(X);
    if (p.IsMoving())
    {
        // The kind decides through RejectsPointsBelowBase whether this shortcut applies. It comes
        // first so that a rejected point costs no prof call.
        if (RejectsPointsBelowBase() && p.IsBelowBaseDuringMotion(X))
            return qnCheckRes();
        return SliceContact(p.GetSlice(), p.GetProfMotion(), point);
    }
    return SliceAtRest(p.GetSlice(), p.GetProfMotion(), point);
}

qnCheckRes qnCollPrimitiveTruncatedGeo::CheckMain(const cadcam::qn3dLine<double>&)
{
    ThrowLineCheckRefused(KindName());
}

qnCheckRes qnCollPrimitiveTruncatedGeo::CheckMain(const CollTriangle& triangle)
{
    CollisionTruncatedGeoParams& p = Params();
    if (p.IsMoving())
    {
        if (RejectsTriangles() && AllBelowBasePlane(p, triangle))
            return qnCheckRes();
        prof::Dreieck tri = MakeProfTriangle(triangle);
        return SliceContact(p.GetSlice(), p.GetProfMotion(), tri);
    }
    // At rest the shortcut gets the mean of the cut heights, 5 for cuts at 2 and 8, while the
    // moving case tests against the base plane over the motion. Both run before the triangle is
    // converted.
    if (RejectsTriangles() && SlabRejects(p, triangle, (p.GetLowerHeight() + p.GetUpperHeight()) / 2))
        return qnCheckRes();
    prof::Dreieck tri = MakeProfTriangle(triangle);
    return SliceAtRest(p.GetSlice(), p.GetProfMotion(), tri);
}

qnCollTruncatedSphereParams::qnCollTruncatedSphereParams(double offset, double radius, double lower,
                                                         double upper, double lowerRadius, double upperRadius,
                                                         int mode, const qnTolerance& tolerance)
    : CollisionTruncatedGeoParams(offset, tolerance, lower, upper, lowerRadius, upperRadius, mode),
      m_sphere(radius)
{
    // SetShape reads the cut heights and radii from the base class, so it belongs in the body,
    // after the base is built.
    SetShape(std::make_unique<prof::Kugel>(radius, 0.0));
}

qnCollTruncatedSphereParams::qnCollTruncatedSphereParams(const qnCollTruncatedSphereParams& o)
    : CollisionTruncatedGeoParams(o), m_sphere(o.m_sphere)
{
    SetShape(std::make_unique<prof::Kugel>(m_sphere.GetRadius(), 0.0));
}

qnCollTruncatedSphereParams::~qnCollTruncatedSphereParams() = default;

// The cut radii are worked out here from the two heights, so that they agree with the sphere's
// profile.
qnCollTruncatedSphere::qnCollTruncatedSphere(double offset, double radius, double lower, double upper,
                                             int mode, const qnTolerance& tolerance)
    : m_params(offset, radius, lower, upper, SphereRadiusAt(radius, lower), SphereRadiusAt(radius, upper),
               mode, tolerance)
{
}

qnCollTruncatedSphere::qnCollTruncatedSphere(const qnCollTruncatedSphere& o)
    : qnCollPrimitiveTruncatedGeo(o), m_params(o.m_params)
{
}

qnCollTruncatedSphere::~qnCollTruncatedSphere() = default;

void qnCollTruncatedSphere::AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const
{
    visitor.Visit(*this);
}
void qnCollTruncatedSphere::AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor)
{
    visitor.Visit(*this);
}
std::unique_ptr<qnCollPrimitiveGeo> qnCollTruncatedSphere::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollTruncatedSphere(*this));
}
double qnCollTruncatedSphere::WidestHeight() const
{
    return GetRadius();
}
double qnCollTruncatedSphere::WidestRadius() const
{
    return GetRadius();
}

// The two torus types take their radii in opposite order: m_torus gets the tube radius first,
// prof::Torus the centre-circle radius.
qnCollTruncatedTorusParams::qnCollTruncatedTorusParams(double offset, double outer, double tube, double lower,
                                                       double upper, double lowerRadius, double upperRadius,
                                                       int mode, const qnTolerance& tolerance)
    : CollisionTruncatedGeoParams(offset, tolerance, lower, upper, lowerRadius, upperRadius, mode),
      m_torus(tube, outer - tube)
{
    SetShape(std::make_unique<prof::Torus>(outer - tube, tube, 0.0));
}

qnCollTruncatedTorusParams::qnCollTruncatedTorusParams(const qnCollTruncatedTorusParams& o)
    : CollisionTruncatedGeoParams(o), m_torus(o.m_torus)
{
    SetShape(std::make_unique<prof::Torus>(GetCentreRadius(), GetTubeRadius(), 0.0));
}

qnCollTruncatedTorusParams::~qnCollTruncatedTorusParams() = default;

qnCollTruncatedTorus::qnCollTruncatedTorus(double offset, double outer, double tube, double lower,
                                           double upper, int mode, const qnTolerance& tolerance)
    : m_params(offset, outer, tube, lower, upper, TorusRadiusAtHeight(lower, outer, tube),
               TorusRadiusAtHeight(upper, outer, tube), mode, tolerance)
{
}

qnCollTruncatedTorus::qnCollTruncatedTorus(const qnCollTruncatedTorus& o)
    : qnCollPrimitiveTruncatedGeo(o), m_params(o.m_params)
{
}

qnCollTruncatedTorus::~qnCollTruncatedTorus() = default;

void qnCollTruncatedTorus::AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const
{
    visitor.Visit(*this);
}
void qnCollTruncatedTorus::AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor)
{
    visitor.Visit(*this);
}
std::unique_ptr<qnCollPrimitiveGeo> qnCollTruncatedTorus::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollTruncatedTorus(*this));
}
// m_barrel does not exist yet while the base class is built, so each cut radius comes from a
// temporary barrel with the same four values.
qnCollTruncatedBarrelParams::qnCollTruncatedBarrelParams(double offset, double H, double rTop, double RMax,
                                                         double rho, double lower, double upper, int mode,
                                                         const qnTolerance& tolerance)
    : CollisionTruncatedGeoParams(offset, tolerance, lower, upper,
                                  PlainRadiusAt(geoDef::TBarrelBase<double>(H, rTop, RMax, rho), lower),
                                  PlainRadiusAt(geoDef::TBarrelBase<double>(H, rTop, RMax, rho), upper),
                                  mode),
      m_barrel(H, rTop, RMax, rho)
{
    SetShape(PlainBarrelShape(m_barrel));
}

qnCollTruncatedBarrelParams::qnCollTruncatedBarrelParams(const qnCollTruncatedBarrelParams& o)
    : CollisionTruncatedGeoParams(o), m_barrel(o.m_barrel)
{
    SetShape(PlainBarrelShape(m_barrel));
}

qnCollTruncatedBarrelParams::~qnCollTruncatedBarrelParams() = default;

double qnCollTruncatedBarrelParams::GetArcCentreHeight() const
{
    return PlainCentreHeight(m_barrel);
}

double qnCollTruncatedBarrelParams::RadiusAt(double h) const
{
    return PlainRadiusAt(m_barrel, h);
}

qnCollTruncatedBarrel::qnCollTruncatedBarrel(double offset, double H, double rTop, double RMax, double rho,
                                             double lower, double upper, int mode,
                                             const qnTolerance& tolerance)
    : m_params(offset, H, rTop, RMax, rho, lower, upper, mode, tolerance)
{
}

qnCollTruncatedBarrel::qnCollTruncatedBarrel(const qnCollTruncatedBarrel& o)
    : qnCollPrimitiveTruncatedGeo(o), m_params(o.m_params)
{
}

qnCollTruncatedBarrel::~qnCollTruncatedBarrel() = default;

void qnCollTruncatedBarrel::AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const
{
    visitor.Visit(*this);
}
void qnCollTruncatedBarrel::AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor)
{
    visitor.Visit(*this);
}
std::unique_ptr<qnCollPrimitiveGeo> qnCollTruncatedBarrel::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollTruncatedBarrel(*this));
}

// m_barrel gets -cr as its rho, so that its RMax + rho and the RMax - cr of the advanced formulas
// are the same arc radius. cz is kept beside it because the centre height is given here, not
// derived from the top radius.
qnCollTruncatedBarrelAdvancedParams::qnCollTruncatedBarrelAdvancedParams(double offset, double H, double rTop,
                                                                         double RMax, double cr, double cz,
                                                                         double lower, double upper, int mode,
                                                                         const qnTolerance& tolerance)
    : CollisionTruncatedGeoParams(offset, tolerance, lower, upper, AdvancedRadiusAt(RMax, cr, cz, lower),
                                  AdvancedRadiusAt(RMax, cr, cz, upper), mode),
      m_barrel(H, rTop, RMax, -cr), m_cr(cr), m_cz(cz)
{
    SetShape(AdvancedBarrelShape(m_barrel, m_cr, m_cz));
}

qnCollTruncatedBarrelAdvancedParams::qnCollTruncatedBarrelAdvancedParams(
    const qnCollTruncatedBarrelAdvancedParams& o)
    : CollisionTruncatedGeoParams(o), m_barrel(o.m_barrel), m_cr(o.m_cr), m_cz(o.m_cz)
{
    SetShape(AdvancedBarrelShape(m_barrel, m_cr, m_cz));
}

qnCollTruncatedBarrelAdvancedParams::~qnCollTruncatedBarrelAdvancedParams() = default;

double qnCollTruncatedBarrelAdvancedParams::RadiusAt(double h) const
{
    return AdvancedRadiusAt(m_barrel.GetMaxRadius(), m_cr, m_cz, h);
}

qnCollTruncatedBarrelAdvanced::qnCollTruncatedBarrelAdvanced(double offset, double H, double rTop,
                                                             double RMax, double cr, double cz, double lower,
                                                             double upper, int mode,
                                                             const qnTolerance& tolerance)
    : m_params(offset, H, rTop, RMax, cr, cz, lower, upper, mode, tolerance)
{
}

qnCollTruncatedBarrelAdvanced::qnCollTruncatedBarrelAdvanced(const qnCollTruncatedBarrelAdvanced& o)
    : qnCollPrimitiveTruncatedGeo(o), m_params(o.m_params)
{
}

qnCollTruncatedBarrelAdvanced::~qnCollTruncatedBarrelAdvanced() = default;

void qnCollTruncatedBarrelAdvanced::AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const
{
    visitor.Visit(*this);
}
void qnCollTruncatedBarrelAdvanced::AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor)
{
    visitor.Visit(*this);
}
std::unique_ptr<qnCollPrimitiveGeo> qnCollTruncatedBarrelAdvanced::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollTruncatedBarrelAdvanced(*this));
}

// The tube's centre height is where the profile reaches its outer radius; GetBoundingRadius relies
// on the two values belonging together.
double qnCollTruncatedTorus::WidestHeight() const
{
    return GetTubeRadius();
}
double qnCollTruncatedTorus::WidestRadius() const
{
    return GetOuterRadius();
}
} // namespace cc
