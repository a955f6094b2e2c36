/*
 * Builds, checks and rescales four mills whose cutting edge contains an arc: lollipop, convex-tip,
 * barrel and advanced barrel. Shorter constructors delegate to one full constructor per kind,
 * which fills the revolved-tool base first and then runs its checks inside GuardChecks, so a
 * failed check arrives wrapped in the kind's construction error. Whatever is evaluated in a
 * delegating argument list fails before that guard and keeps its own code. The advanced barrel
 * derives its diameters and lengths from three definitions first, because its base cannot be built
 * without them. Each mill's Scale handles the base and then the lengths the kind adds.
 */
#include "tools/qnArcProfileMills.h"

#include "tools/qnRevolvedSolidDefinition.h"
#include "tools/qnToolPartBuilders.h"

#include <cadcam/qnBarrelMillFillet.h>
#include <cadcam/qncadcamException.h>

#include <cmath>
#include <cstdint>

namespace cadcam
{
namespace
{
using Units = measures::qnUnitsFactory::Units;
using Extender = qnTypedRevolvedTool::qnShoulderDefinitionExtender;

// Tight slack for values that must be positive, for squared differences about to go under a root,
// and for telling a custom shoulder from the default one.
constexpr double kEps = 1e-12;
// Dimensions compared against other dimensions and ranges.
constexpr double kTol = 1e-6;
constexpr Units kMm = measures::qnUnitsFactory::Millimeters;

// Exceptions that are not a misc::qnException pass through unchanged. The constructors call this
// from their bodies, so a throw here means that no half-checked tool reaches the caller.
template <typename Checks> void GuardChecks(std::int32_t code, Checks checks)
{
    try
    {
        checks();
    }
    catch (const misc::qnException& e)
    {
        throw qncadcamException(code, &e);
    }
}

bool TypeAbove1(int type)
{
    // One unsigned comparison refuses both ends: -1 becomes 4294967295 and 2 stays 2, so only 0
    // and 1 pass.
    return static_cast<std::uint32_t>(type) > 1u;
}

// Placeholder parts of the default constructors, in millimetres.
qnArborDefinition<double> PlaceholderArbor()
{
    qnArborDefinition<double> arbor(kMm);
    MakeCylinderArbor(arbor, 10.0, 50.0, kMm);
    return arbor;
}

qnHolderDefinition<double> PlaceholderHolder()
{
    qnHolderDefinition<double> holder(kMm);
    MakeCylinderHolder(holder, 40.0, 40.0, kMm);
    return holder;
}

double ArborFirstDiameter(const qnArborDefinition<double>& arbor)
{
    // The one caller uses this in a constructor argument list, so an empty arbor contour surfaces
    // as kArborNotDefined itself, not inside the lollipop mill's construction error.
    qnLolMill::ArborFirstDiameterGetter getter;
    arbor.GetSolidDefinition().AcceptVisitor(getter);
    return getter.GetDiameter();
}

// The corner radius that fills the whole tip of an advanced barrel.
double ResolveFullCornerRadius(double profileRadius, double axialDistance, double radialDistance)
{
    const double r = profileRadius, a = axialDistance, d = radialDistance;
    // The profile circle has its centre at (d, a). When that is outside the axis, the corner
    // centre sits straight above it at height c, and internal contact gives r - c = c - a, hence
    // the mean of r and a.
    if (d > kEps)
        return (r + a) / 2.0;
    // Here the corner centre lies on the axis at height c, so d*d + (a - c)^2 = (r - c)^2 is
    // solved for c. With r = 10, a = 8.2532 and d = -2 that is -27.8846 / -3.4936, about 7.98. At
    // d = 0 it reduces to (r + a) / 2, so the two branches meet without a jump.
    return (a * a + d * d - r * r) / (2.0 * (a - r));
}
} // namespace

// ---- lollipop mill ----
void qnLolMill::ArborFirstDiameterGetter::Visit(const qnRevolvedSolidDefinition<double>& solid)
{
    const qn2dPolyLine<double> polyLine = solid.GetPolyline();
    if (polyLine.empty())
        throw qncadcamException(kArborNotDefined);
    // The contour's x is a radius, so it is doubled: x = 5 gives 10. Only the first point counts,
    // which makes the point order of the arbor contour significant.
    m_diameter = 2.0 * polyLine.GetPoints().front().x;
}

// The shoulder is derived from the outside diameter of 6, so HasExtendedShoulder is false and the
// two checks for a custom shoulder are skipped.
qnLolMill::qnLolMill() : qnLolMill(10.0, PlaceholderHolder(), 30.0, 15.0, PlaceholderArbor(), 6.0, kMm) {}

qnLolMill::qnLolMill(const double& diameter, const qnHolderDefinition<double>& holder,
                     const double& shoulderLength, const double& fluteLength,
                     const qnArborDefinition<double>& arbor, const double& outsideDiameter,
                     const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_outsideDiameter(outsideDiameter)
{
    // HasExtendedShoulder reads both the base's shoulder and m_outsideDiameter, so the checks can
    // run only after both are set. A virtual call made here reaches this class's version, even
    // while a further derived class is being built.
    GuardChecks(kCouldntConstructQnLolMillObject,
                [&]
                {
                    const double d = GetToolDiameter();
                    const double o = m_outsideDiameter;
                    if (o <= kTol)
                        throw qncadcamException(kInvalidOutsideDiameter);
                    // Equality is accepted: with d = 10, an outside diameter of 10 passes and 10.1
                    // is refused.
                    if (o > d + kTol)
                        throw qncadcamException(kOutsideDiameterMustBeSmallerThanToolDiameter);
                    // These two rules apply only when the shoulder diameter departs from the
                    // outside diameter. The shoulder must then be at least as wide as o, and the
                    // flutes must reach the ball's widest point: d = 10 needs a flute length of 5,
                    // give or take 1e-6.
                    if (HasExtendedShoulder())
                    {
                        if (o - kTol > GetShoulderDefinitionExtender().GetShoulderDiameter())
                            throw qncadcamException(
                                kInvalidOutsideDiameterOutsideDiameterMustBeSmallerThanShaftDiameter);
                        if (GetFluteLength() < d / 2.0 - kTol)
                            throw qncadcamException(
                                kInvalidFluteLengthFluteLengthMustBeGreaterThanBallRadius);
                    }
                    ValidateNonZeroDiameter(d);
                });
}

// The default shoulder takes the outside diameter and starts at the flute length. It is built as
// an argument, so an outside diameter of 1e-12 or less fails there with 2185 and never gets to
// kInvalidOutsideDiameter.
qnLolMill::qnLolMill(const double& diameter, const qnHolderDefinition<double>& holder,
                     const double& shoulderLength, const double& fluteLength,
                     const qnArborDefinition<double>& arbor, const double& outsideDiameter, Units units)
    : qnLolMill(diameter, holder, shoulderLength, fluteLength, arbor, outsideDiameter,
                Extender(outsideDiameter, fluteLength, units), units)
{
}

// The arbor's first diameter becomes the outside diameter, so the arbor is bound by the same
// limit: one starting at 12 is refused for a tool diameter of 10.
qnLolMill::qnLolMill(const double& diameter, const qnHolderDefinition<double>& holder,
                     const double& shoulderLength, const double& fluteLength,
                     const qnArborDefinition<double>& arbor, Units units)
    : qnLolMill(diameter, holder, shoulderLength, fluteLength, arbor, ArborFirstDiameter(arbor), units)
{
}

qnLolMill::~qnLolMill() = default;

void qnLolMill::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    // HasExtendedShoulder compares this with the shoulder diameter, so the two must stay in the
    // same units.
    m_outsideDiameter *= factor;
}

void qnLolMill::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}

bool qnLolMill::HasExtendedShoulder() const
{
    // The diameter alone decides: a shoulder with another base length but the outside diameter
    // still counts as the default one.
    return std::fabs(GetShoulderDefinitionExtender().GetShoulderDiameter() - m_outsideDiameter) > kEps;
}

// ---- convex-tip mill ----
qnConvexTipMill::qnConvexTipMill()
    : qnConvexTipMill(10.0, PlaceholderHolder(), 30.0, 15.0, PlaceholderArbor(), 1.0, 5.0, 2.0,
                      Extender(10.0, 15.0, kMm), kMm)
{
}

qnConvexTipMill::qnConvexTipMill(const double& diameter, const qnHolderDefinition<double>& holder,
                                 const double& shoulderLength, const double& fluteLength,
                                 const qnArborDefinition<double>& arbor, const double& cornerRadius,
                                 const double& convexTipRadius, const double& flatnessRadius,
                                 const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_cornerRadius(cornerRadius), m_convexTipRadius(convexTipRadius), m_flatnessRadius(flatnessRadius)
{
    GuardChecks(kCouldntConstructQnConvexTipMillObject,
                [&]
                {
                    const double halfDiameter = GetToolDiameter() / 2.0;
                    if (m_cornerRadius < -kTol)
                        throw qncadcamException(kInvalidCornerRadiusItMustBeAtLeast0);
                    if (m_flatnessRadius < -kTol)
                        throw qncadcamException(kFlatnessRadiusForConvexTipMillMustBeAtLeast0);
                    // The flat and the corner must leave a radial gap for the tip arc. With
                    // diameter 10 and corner 1 the flatness radius has to stay below 4; exactly 4
                    // is refused.
                    if (m_flatnessRadius + kEps >= halfDiameter - m_cornerRadius)
                        throw qncadcamException(kToolRadiusMinusCornerRadiusMustBeGreaterThanFlatnessRadius);
                    // The bound is the radial span from the flat to the half diameter, not the
                    // whole half diameter: 10 / 2 - 2 = 3, so a tip radius of 3 passes.
                    if (halfDiameter - m_flatnessRadius - kEps > m_convexTipRadius)
                        throw qncadcamException(kConvexTipRadiusShouldBeAtLeastHalfToolDiameter);
                    ValidateNonZeroDiameter(GetToolDiameter());
                });
}

qnConvexTipMill::~qnConvexTipMill() = default;

void qnConvexTipMill::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    m_cornerRadius *= factor;
    m_convexTipRadius *= factor;
    m_flatnessRadius *= factor;
}

void qnConvexTipMill::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}

int qnConvexTipMill::GetCornerRadiusType() const
{
    // The type follows from the radius and is not stored. The constructor admits radii down to
    // -1e-6, and those count as no corner too.
    return m_cornerRadius > kTol ? CornerRadius : NoCornerRadius;
}

// ---- barrel mill ----
qnBarrelMill::qnBarrelMill()
    : qnBarrelMill(8.0, 10.0, PlaceholderHolder(), 30.0, 10.0, PlaceholderArbor(), 1.0, 10.0, kMm)
{
}

// Diameters are kept as radii in m_d2 and m_d3, and m_h2 is the shoulder part beyond the flutes,
// 30 - 10 = 20 for the placeholder. They are derived before the checks run, so m_h2 can be
// negative until the length check throws.
qnBarrelMill::qnBarrelMill(const double& upperDiameter, const double& diameter,
                           const qnHolderDefinition<double>& holder, const double& shoulderLength,
                           const double& fluteLength, const qnArborDefinition<double>& arbor,
                           const double& cornerRadius, const double& profileRadius,
                           const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_d2(upperDiameter / 2.0), m_d3(diameter / 2.0), m_r1(profileRadius), m_r2(cornerRadius),
      m_h1(fluteLength), m_h2(shoulderLength - fluteLength)
{
    GuardChecks(
        kCouldntConstructQnBarrelMillObject,
        [&]
        {
            const double u = upperDiameter, d = diameter, s = shoulderLength, f = fluteLength;
            const double r = profileRadius, c = cornerRadius;
            // The sign and order checks come first, so the profile arithmetic after them works on
            // positive, ordered dimensions.
            if (u < kTol)
                throw qncadcamException(kUpperDiameterShouldBePositiveValue);
            if (f < kTol)
                throw qncadcamException(kFluteLengthShouldBePositiveValue);
            if (f - s > kTol)
                throw qncadcamException(kShoulderLengthShouldBeGreaterThanFluteLength);
            if (u - d > kTol)
                throw qncadcamException(kMaximumDiameterValueMustBeMaximumDiameterValue);
            // The profile circle's centre lies at x = d/2 - r, and a is the horizontal distance
            // from it to the upper radius. With u = 8, d = 10 and r = 10, a = 4 + 10 - 5 = 9 and q
            // = 100 - 81 = 19. Equal diameters pass the previous check but give q = 0 and are
            // refused here.
            const double a = u / 2.0 + r - d / 2.0;
            const double q = r * r - a * a;
            if (q <= kEps)
                throw qncadcamException(kProfileRadiusMaximumDiameterAndUpperDiameterValuesDoNotFormValid);
            // z is the height of the widest point above the tip: 10 - sqrt(19) = 5.6411. It must
            // lie above the tip, yet by less than r, so that the circle still crosses the tip
            // plane.
            const double z = f - std::sqrt(q);
            if (z < kTol || r - z < kTol)
                throw qncadcamException(kProfileRadiusMaximumDiameterAndUpperDiameterValuesDoNotFormValid);
            if (r < c)
                throw qncadcamException(kCornerRadiusShouldBeSmallerThanProfileRadius);
            // A corner circle resting on the tip plane has its centre at height c, which may not
            // be above the widest point. Circles touching internally have centres r - c apart, so
            // a larger vertical gap z - c would put a negative number under the next root.
            if (z < c || z - c > r - c)
                throw qncadcamException(kCornerRadiusFilletIsNotFittingInsideBarrel);
            // w is the horizontal distance between the two centres, which puts the corner centre
            // at x = d/2 - r + w; the test refuses a centre beyond the axis. With c = 1 and the
            // numbers above, w = sqrt(81 - 21.54) = 7.711, and r - w = 2.289 is within 5.
            const double w = std::sqrt((r - c) * (r - c) - (z - c) * (z - c));
            if (d / 2.0 < r - w)
                throw qncadcamException(kCornerRadiusFilletIsNotFittingInsideBarrel);

            if (u < -kTol)
                throw qncadcamException(kInvalidUpperDiameter);
            ValidateNonZeroDiameter(d);
            if (c < -kTol)
                throw qncadcamException(kInvalidCornerRadiusItMustBeAtLeast0);
            if (r < -kTol)
                throw qncadcamException(kInvalidProfileRadius);
            // Visited for its exceptions alone, since nothing is read from the validator
            // afterwards.
            ArborSolidValidator validator;
            GetArbor().GetSolidDefinition().AcceptVisitor(validator);
        });
}

// The default shoulder takes the upper diameter, not the largest one, because the barrel has
// narrowed to it where the flutes end.
qnBarrelMill::qnBarrelMill(const double& upperDiameter, const double& diameter,
                           const qnHolderDefinition<double>& holder, const double& shoulderLength,
                           const double& fluteLength, const qnArborDefinition<double>& arbor,
                           const double& cornerRadius, const double& profileRadius, Units units)
    : qnBarrelMill(upperDiameter, diameter, holder, shoulderLength, fluteLength, arbor, cornerRadius,
                   profileRadius, Extender(upperDiameter, fluteLength, units), units)
{
}

qnBarrelMill::~qnBarrelMill() = default;

void qnBarrelMill::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    // These members restate base dimensions as radii and heights. One left out would make GetHU or
    // HasExtendedShoulder mix old and new units.
    m_d2 *= factor;
    m_d3 *= factor;
    m_r1 *= factor;
    m_r2 *= factor;
    m_h1 *= factor;
    m_h2 *= factor;
}

void qnBarrelMill::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}

bool qnBarrelMill::HasExtendedShoulder() const
{
    const qnShoulderDefinitionExtender& shoulder = GetShoulderDefinitionExtender();
    // Both must differ: a shoulder that keeps either the flute length or the upper diameter counts
    // as the default one.
    return std::fabs(shoulder.GetShoulderBaseLength() - GetFluteLength()) > kEps &&
           std::fabs(shoulder.GetShoulderDiameter() - 2.0 * m_d2) > kEps;
}

int qnBarrelMill::GetCornerRadiusType() const
{
    return m_r2 > kTol ? CornerRadius : NoCornerRadius;
}

double qnBarrelMill::GetHU() const
{
    // Height from the widest point to the top of the flutes, solved as in the constructor: a = 10
    // + 4 - 5 = 9 gives sqrt(19) = 4.3589. The constructor's check on q keeps the root's argument
    // positive.
    const double a = m_r1 + m_d2 - m_d3;
    return std::sqrt(m_r1 * m_r1 - a * a);
}

// ---- advanced barrel mill: definitions ----
using AdvancedMill = qnBarrelAdvancedMill;

AdvancedMill::FluteHeightDefinition::FluteHeightDefinition()
    : measures::qnMeasurable(kMm), m_type(0), m_value(10.0)
{
}

AdvancedMill::FluteHeightDefinition::FluteHeightDefinition(int type, double value, Units units)
    : measures::qnMeasurable(units), m_type(0), m_value(10.0)
{
    // The setters do the checking, so a bad type or value throws before the object exists. Type 0
    // reads the value as the upper diameter, type 1 as the flute length.
    SetType(type);
    SetValue(value);
}

AdvancedMill::FluteHeightDefinition::~FluteHeightDefinition() = default;

void AdvancedMill::FluteHeightDefinition::Scale(const Units&, const double& factor)
{
    // The value is a length under either type, so one factor fits both readings.
    m_value *= factor;
}

void AdvancedMill::FluteHeightDefinition::SetType(int type)
{
    if (TypeAbove1(type))
        throw qncadcamException(kUnknownFluteHeightDefinitionTypeForBarrelMill);
    m_type = type;
}

void AdvancedMill::FluteHeightDefinition::SetValue(double value)
{
    if (value <= kEps)
        throw qncadcamException(kValueInFluteHeightDefinitionMustBeGreater0);
    m_value = value;
}

AdvancedMill::AxialPositionDefinition::AxialPositionDefinition()
    : measures::qnMeasurable(kMm), m_type(0), m_value(8.253205655191037)
{
}

AdvancedMill::AxialPositionDefinition::AxialPositionDefinition(int type, double value, Units units)
    : measures::qnMeasurable(units), m_type(0), m_value(8.253205655191037)
{
    // Type 0 reads the value as the height of the profile centre above the tip, type 1 as the
    // reference diameter, which is the profile's diameter at the tip. Zero is refused for both.
    SetType(type);
    SetValue(value);
}

AdvancedMill::AxialPositionDefinition::~AxialPositionDefinition() = default;

void AdvancedMill::AxialPositionDefinition::Scale(const Units&, const double& factor)
{
    m_value *= factor;
}

void AdvancedMill::AxialPositionDefinition::SetType(int type)
{
    if (TypeAbove1(type))
        throw qncadcamException(kUnknownAxialPositionProfileDefinitionTypeForBarrelMill);
    m_type = type;
}

void AdvancedMill::AxialPositionDefinition::SetValue(double value)
{
    if (value <= kEps)
        throw qncadcamException(kValueInAxialPositionOfProfileDefinitionMustBeGreaterOrEqual);
    m_value = value;
}

AdvancedMill::RadialPositionDefinition::RadialPositionDefinition()
    : measures::qnMeasurable(kMm), m_type(0), m_value(-2.0)
{
}

AdvancedMill::RadialPositionDefinition::RadialPositionDefinition(int type, double value, Units units)
    : measures::qnMeasurable(units), m_type(0), m_value(value)
{
    // Only the type is checked, because a radial distance may be negative: -2 puts the profile
    // centre 2 beyond the axis. Type 0 reads the value as that distance, type 1 as the largest
    // diameter.
    SetType(type);
}

AdvancedMill::RadialPositionDefinition::~RadialPositionDefinition() = default;

void AdvancedMill::RadialPositionDefinition::Scale(const Units&, const double& factor)
{
    m_value *= factor;
}

void AdvancedMill::RadialPositionDefinition::SetType(int type)
{
    if (TypeAbove1(type))
        throw qncadcamException(kUnknownRadialPositionProfileDefinitionTypeForBarrelMill);
    m_type = type;
}

// ---- advanced barrel mill ----
AdvancedMill::Geometry AdvancedMill::ComputeGeometry(const FluteHeightDefinition& fluteHeight,
                                                     const AxialPositionDefinition& axialPosition,
                                                     const RadialPositionDefinition& radialPosition,
                                                     double profileRadius)
{
    // Solves a profile circle of radius r centred at (radial distance, axial distance), with the
    // axis at x = 0 and the tip at height 0. The order is fixed: the radial distance enters the
    // axial step, and both enter the flute step. The default definitions with r = 10 give a
    // largest diameter of 16, a reference diameter of 7.2933 and a flute length of 15.3946.
    const double r = profileRadius;
    Geometry g{};
    switch (radialPosition.GetType())
    {
    case 1:
        g.maxDiameter = radialPosition.GetValue();
        g.radialDistance = g.maxDiameter / 2.0 - r;
        // Rounding residue becomes an exact 0, which puts the profile centre on the axis, as for a
        // diameter of 20 with r = 10.
        if (std::fabs(g.radialDistance) <= kEps)
            g.radialDistance = 0.0;
        break;
    case 0:
        g.radialDistance = radialPosition.GetValue();
        // The sum is the largest radius, so it must be positive: -2 with r = 10 leaves 8, while
        // -10 is refused.
        if (r + g.radialDistance <= kEps)
            throw qncadcamException(kProfileRadiusMustBeGreaterThanRadialDistanceOfProfile);
        g.maxDiameter = 2.0 * (r + g.radialDistance);
        break;
    default:
        throw qncadcamException(kUnknownRadialPositionProfileDefinitionTypeForBarrelMill);
    }
    const double d = g.radialDistance;

    switch (axialPosition.GetType())
    {
    case 1:
    {
        g.referenceDiameter = axialPosition.GetValue();
        const double e = g.referenceDiameter / 2.0 - d;
        if (r * r - e * e <= kEps)
            throw qncadcamException(kProfileRadiusMustBeGreaterThanRadialDistanceOfProfilePlusReference);
        // The positive root places the profile centre, and with it the widest point, above the
        // tip.
        g.axialDistance = std::sqrt(r * r - e * e);
        break;
    }
    case 0:
        g.axialDistance = axialPosition.GetValue();
        if (r * r - g.axialDistance * g.axialDistance <= kEps)
            throw qncadcamException(kProfileRadiusMustBeGreaterThanAxialDistanceOfProfile);
        // Half the circle's width at tip height, shifted by d and doubled: sqrt(100 - 68.1154) =
        // 5.6467, less 2, gives 7.2933. The result can be negative here; the constructor tests it
        // later.
        g.referenceDiameter = 2.0 * (std::sqrt(r * r - g.axialDistance * g.axialDistance) + d);
        break;
    default:
        throw qncadcamException(kUnknownAxialPositionProfileDefinitionTypeForBarrelMill);
    }
    const double a = g.axialDistance;

    switch (fluteHeight.GetType())
    {
    case 1:
    {
        g.fluteLength = fluteHeight.GetValue();
        // h is the flute top's height relative to the profile centre. It may be negative, in which
        // case the flutes end below the widest point.
        const double h = g.fluteLength - a;
        if (r * r - h * h <= kEps)
            throw qncadcamException(kProfileRadiusMustBeGreaterThanFluteLengthMinusAxialDistance);
        g.upperDiameter = 2.0 * (std::sqrt(r * r - h * h) + d);
        break;
    }
    case 0:
    {
        g.upperDiameter = fluteHeight.GetValue();
        const double h = g.upperDiameter / 2.0 - d;
        if (r * r - h * h <= kEps)
            throw qncadcamException(kProfileRadiusMustBeGreaterThanRadialDistanceOfProfilePlusUpper);
        // The positive root is taken, so flutes derived from an upper diameter end above the
        // widest point: h = 5 + 2 = 7, sqrt(51) = 7.1414, plus 8.2532 gives 15.3946.
        g.fluteLength = std::sqrt(r * r - h * h) + a;
        break;
    }
    default:
        throw qncadcamException(kUnknownFluteHeightDefinitionTypeForBarrelMill);
    }
    return g;
}

AdvancedMill::qnBarrelAdvancedMill()
    : qnBarrelAdvancedMill(FluteHeightDefinition(), AxialPositionDefinition(), RadialPositionDefinition(),
                           CornerRadius, 1.0, 30.0, 10.0, PlaceholderHolder(), PlaceholderArbor(),
                           Extender(10.0, 30.0, kMm), kMm)
{
}

// The base needs the largest diameter and the flute length up front, so the geometry is solved in
// the argument list. Its errors therefore leave with their own codes.
AdvancedMill::qnBarrelAdvancedMill(
    const FluteHeightDefinition& fluteHeight, const AxialPositionDefinition& axialPosition,
    const RadialPositionDefinition& radialPosition, const int& cornerRadiusType, const double& cornerRadius,
    const double& shoulderLength, const double& profileRadius, const qnHolderDefinition<double>& holder,
    const qnArborDefinition<double>& arbor, const qnShoulderDefinitionExtender& extender, Units units)
    : qnBarrelAdvancedMill(ComputeGeometry(fluteHeight, axialPosition, radialPosition, profileRadius),
                           fluteHeight, axialPosition, radialPosition, cornerRadiusType, cornerRadius,
                           shoulderLength, profileRadius, holder, arbor, extender, units)
{
}

AdvancedMill::qnBarrelAdvancedMill(const Geometry& geometry, const FluteHeightDefinition& fluteHeight,
                                   const AxialPositionDefinition& axialPosition,
                                   const RadialPositionDefinition& radialPosition,
                                   const int& cornerRadiusType, const double& cornerRadius,
                                   const double& shoulderLength, const double& profileRadius,
                                   const qnHolderDefinition<double>& holder,
                                   const qnArborDefinition<double>& arbor,
                                   const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(geometry.maxDiameter, holder, geometry.fluteLength, arbor, shoulderLength, extender,
                          units)
{
    GuardChecks(kCouldntConstructQnBarrelMillObject,
                [&]
                {
                    // Solved again from the same inputs, so g agrees with the diameter and flute
                    // length already given to the base.
                    const Geometry g =
                        ComputeGeometry(fluteHeight, axialPosition, radialPosition, profileRadius);
                    const double r = profileRadius;
                    m_profileRadius = r;
                    m_cornerRadiusType = NormalizeCornerRadiusType(cornerRadiusType, cornerRadius);
                    switch (m_cornerRadiusType)
                    {
                    case NoCornerRadius:
                        m_cornerRadius = 0.0;
                        break;
                    case CornerRadius:
                        m_cornerRadius = cornerRadius;
                        break;
                    case FullCornerRadius:
                        // The radius passed in is replaced by the one that fills the tip, about
                        // 7.98 for the default definitions with r = 10.
                        m_cornerRadius = ResolveFullCornerRadius(r, g.axialDistance, g.radialDistance);
                        break;
                    default:
                        throw qncadcamException(kUnknownCornerRadiusType);
                    }
                    m_referenceDiameter = g.referenceDiameter;
                    m_upperDiameter = g.upperDiameter;
                    m_axialDistance = g.axialDistance;
                    m_radialDistance = g.radialDistance;
                    m_fluteHeight = fluteHeight;
                    m_axialPosition = axialPosition;
                    m_radialPosition = radialPosition;

                    const double c = m_cornerRadius;
                    if (m_upperDiameter > g.maxDiameter + kEps)
                        throw qncadcamException(kMaximumDiameterValueMustBeMaximumDiameterValue);
                    // A full corner sits exactly on this limit and passes.
                    if (c > ResolveFullCornerRadius(r, g.axialDistance, g.radialDistance) + kEps)
                        throw qncadcamException(kCornerRadiusMustBeLowerThanFullCornerRadius);
                    if (m_referenceDiameter >= g.maxDiameter - kEps)
                        throw qncadcamException(
                            kMaximumDiameterShouldBeGreaterThanReferenceDiameterForBarrelMill);

                    const BarrelFillet fillet =
                        ComputeBarrelAdvancedMillFillet(r, c, g.axialDistance, g.radialDistance);
                    // The corner has to meet the barrel arc within the cutting part, no farther
                    // out than the largest radius and no higher than the flute top.
                    if (fillet.barrelTangentPoint.x > g.maxDiameter / 2.0 + kEps ||
                        fillet.barrelTangentPoint.y > g.fluteLength + kEps)
                        throw qncadcamException(kCornerRadiusFilletIsNotFittingInsideBarrel);

                    if (m_upperDiameter < -kTol)
                        throw qncadcamException(kInvalidUpperDiameter);
                    ValidateNonZeroDiameter(g.maxDiameter);
                    if (c < -kTol)
                        throw qncadcamException(kInvalidCornerRadiusItMustBeAtLeast0);
                    if (r < -kTol)
                        throw qncadcamException(kInvalidProfileRadius);
                    if (m_referenceDiameter <= kEps)
                        throw qncadcamException(kReferenceDiameterShouldBeGreaterOrEqual0ForBarrelMill);
                });
}

AdvancedMill::~qnBarrelAdvancedMill() = default;

void AdvancedMill::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    m_profileRadius *= factor;
    m_cornerRadius *= factor;
    m_referenceDiameter *= factor;
    m_upperDiameter *= factor;
    m_axialDistance *= factor;
    m_radialDistance *= factor;
    // The definitions get the new units and whether the factor is exactly 1, not the factor
    // itself.
    const bool keepValues = factor == 1.0;
    m_fluteHeight.ChangeUnits(newUnits, keepValues);
    m_axialPosition.ChangeUnits(newUnits, keepValues);
    m_radialPosition.ChangeUnits(newUnits, keepValues);
}

void AdvancedMill::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}

bool AdvancedMill::HasExtendedShoulder() const
{
    const qnShoulderDefinitionExtender& shoulder = GetShoulderDefinitionExtender();
    // Both must differ. The placeholder's shoulder starts at 30 against flutes of 15.3946, but its
    // diameter of 10 equals the upper diameter, so it counts as the default one.
    return std::fabs(shoulder.GetShoulderBaseLength() - GetFluteLength()) > kEps &&
           std::fabs(shoulder.GetShoulderDiameter() - m_upperDiameter) > kEps;
}
} // namespace cadcam
