/*
 * Builds the concrete revolved tool kinds on top of the shared typed tool and enforces the
 * geometric limits of each kind. A constructor first lets the base class check the common
 * dimensions, then runs its own checks inside a guard that wraps a failure in an error for the
 * kind. Shorter constructors derive a default shoulder and delegate to the full one, and default
 * constructors feed in placeholder millimetre dimensions. Corner radius and corner type are
 * settled during those checks, so later steps and getters work with the resolved values. Scaling
 * runs the base step first and then multiplies the lengths the kind adds, leaving angles alone.
 */
#include "tools/qnTypedRevolvedTools.h"

#include "tools/qnToolPartBuilders.h"

#include <cadcam/qncadcamException.h>

#include <cmath>
#include <cstdint>
#include <misc/qnConstants.h>

namespace cadcam
{
namespace
{
using Units = measures::qnUnitsFactory::Units;
using Extender = qnTypedRevolvedTool::qnShoulderDefinitionExtender;

// Absorbs rounding where two values should be equal or a value must stay above zero. It is a
// million times tighter than the tolerance used between dimensions.
constexpr double kRevolvedEps = 1e-12;
// Dimensions compared against other dimensions and ranges.
constexpr double kRevolvedTol = 1e-6;

// Angles are kept in degrees throughout the tool classes, and these three helpers are where they
// become radians. Passing an angle that is already in radians would give a plausible but wrong
// profile.
double TanDeg(double angle)
{
    return std::tan(angle * misc::kDegToRad);
}
double SinDeg(double angle)
{
    return std::sin(angle * misc::kDegToRad);
}
double CosDeg(double angle)
{
    return std::cos(angle * misc::kDegToRad);
}

// Runs a kind's checks; the first failure becomes the kind's own error with
// the failure as its cause.
template <typename Checks> void GuardRevolvedChecks(std::int32_t code, Checks checks)
{
    // Runs in the body of a tool constructor, after the base constructor has finished. Failures
    // from the base or from building a default shoulder therefore do not pass through here and
    // keep their own error codes.
    try
    {
        checks();
    }
    catch (const misc::qnException& e)
    {
        throw qncadcamException(code, &e);
    }
}

// A radius down to -1e-6 is taken as rounding noise around zero and accepted unchanged.
void CheckCornerNotNegative(double radius)
{
    if (radius < -kRevolvedTol)
        throw qncadcamException(kInvalidCornerRadiusItMustBeAtLeast0);
}

// No corner and the full corner carry no radius of their own.
void ResetCornerType(int& type, double& radius)
{
    // The type of a full corner is kept although its radius becomes 0, so readers of such a tool
    // must look at the type to tell a full corner from none. An explicit radius of 1e-6 or less
    // turns the type into no corner but leaves the tiny radius in place. Unknown types throw,
    // which is why constructors call this before using the radius.
    if (type == qnTypedRevolvedTool::NoCornerRadius || type == qnTypedRevolvedTool::FullCornerRadius)
        radius = 0.0;
    else if (type == qnTypedRevolvedTool::CornerRadius)
    {
        if (std::fabs(radius) <= kRevolvedTol)
            type = qnTypedRevolvedTool::NoCornerRadius;
    }
    else
        throw qncadcamException(kUnknownCornerRadiusType);
}

// The radius ResetCornerType leaves, without its failure.
double ResetCornerRadius(int type, double radius)
{
    // An unknown type returns the radius unchanged. This runs while the arguments of a delegated
    // constructor are evaluated, and the full constructor rejects the type afterwards with the
    // error of the kind.
    return type == qnTypedRevolvedTool::NoCornerRadius || type == qnTypedRevolvedTool::FullCornerRadius ? 0.0
                                                                                                       : radius;
}

// The upper bound comes from the caller. Kinds that take the tangent of the taper angle pass 89,
// which keeps them away from the tangent's pole at 90; the face mill uses just sine and cosine of
// the complement and can go up to 90.
void CheckTaperAngle(double angle, double upperBound)
{
    if (angle < 0.1 || angle > upperBound)
        throw qncadcamException(kTaperAngleMustBeAtLeast0Point1AndAtMost89);
}

void CheckTipAngle(double angle)
{
    if (angle < 1.0 || angle > 180.0)
        throw qncadcamException(kTipAngleMustBeAtLeast1AndAtMost180);
}

// Looser than CheckTipAngle at the low end: a drill may have a tip angle of 0.5 degrees, which the
// other pointed kinds refuse.
void CheckDrillTipAngle(double angle)
{
    if (angle <= kRevolvedEps || angle > 180.0)
        throw qncadcamException(kTipAngleMustBeGreaterThan0AndAtMost180);
}

// The cone of the tip has height (diameter / 2) / tan(tipAngle / 2), and it has to end within the
// shoulder length. Diameter 10 with tip angle 90 gives 5, and with 118 about 3.004. At 180 the
// tangent is huge, so the height is practically 0 and a flat tip passes. Check the angle range
// first: a negative angle would give a negative height and slip through here.
void CheckTipMeetsShoulder(double diameter, double tipAngle, double shoulderLength)
{
    if ((diameter / 2.0) / TanDeg(tipAngle / 2.0) > shoulderLength + kRevolvedTol)
        throw qncadcamException(kTipAndShoulderDoNotIntersectEachOther);
}

// The two corner arcs on opposite sides may meet at the axis but not overlap. For diameter 10 a
// radius of 5 passes and 5.1 throws.
void CheckCornerFitsDiameter(double radius, double diameter)
{
    if (2.0 * radius - kRevolvedTol > diameter)
        throw qncadcamException(kDiameterMustBeAtLeastTwiceCornerRadiusLength);
}

// A full corner on a taper mill is a ball end, so its radius is half the diameter, 5 for a
// diameter of 10. Other types return the given radius, and the constructor has to refuse unknown
// ones itself.
double TaperCornerRadius(int type, double radius, double diameter)
{
    if (type == qnTypedRevolvedTool::NoCornerRadius)
        return 0.0;
    if (type == qnTypedRevolvedTool::FullCornerRadius)
        return diameter / 2.0;
    return radius;
}

// The corner radius that fills the whole tip of a chamfer mill.
double ChamferFullCornerRadius(double diameter, double taperAngle)
{
    // The profile turns by 90 - taperAngle between the flat tip and the cone, so a corner of
    // radius r uses up r * tan((90 - taperAngle) / 2) of the tip on either side of the axis.
    // Setting that equal to half the diameter gives this radius. For diameter 5 and taper angle 45
    // it is 2.5 / 0.4142, about 6.036.
    return (diameter / 2.0) / TanDeg((90.0 - taperAngle) / 2.0);
}

double ChamferCornerRadius(int type, double radius, double diameter, double taperAngle)
{
    if (type == qnTypedRevolvedTool::NoCornerRadius)
        return 0.0;
    if (type == qnTypedRevolvedTool::FullCornerRadius)
        return ChamferFullCornerRadius(diameter, taperAngle);
    return radius;
}

// Height of the cone between the tip diameter and the outside diameter.
double ChamferHeight(double diameter, double outsideDiameter, double taperAngle)
{
    // The taper angle is measured from the tool axis, so a steeper cone has a smaller angle and a
    // greater height. Diameter 5, outside diameter 10 and 45 degrees give 2.5. The result is
    // negative when the outside diameter is the smaller one.
    return ((outsideDiameter - diameter) / 2.0) / TanDeg(taperAngle);
}

double ChamferDefaultBaseLength(double diameter, double outsideDiameter, double taperAngle, double fluteLength)
{
    // Picks the higher of cone end and flute length, with values within rounding of each other
    // resolved to the cone. A cone height of 2.5 under flutes of 12 gives 12; a cone height of 10
    // over flutes of 5 gives 10.
    const double h = ChamferHeight(diameter, outsideDiameter, taperAngle);
    return fluteLength <= h + kRevolvedEps ? h : fluteLength;
}

// Diameter at the top of the flutes of a tool that narrows upwards. The corner arc leaves the
// flank at height (sin + 1) * radius, and from there the flank moves inwards by the tangent for
// each unit of height. Diameter 10, flute length 15, no corner and 10 degrees give about 4.71. At
// 20 degrees the result is about -0.92, since the flank has crossed the axis; the short dovetail
// constructor takes the absolute value so the full constructor can report the bad geometry.
double DoveUpperDiameter(double diameter, double fluteLength, double radius, double taperAngle)
{
    return 2.0 * ((CosDeg(taperAngle) - 1.0) * radius + diameter / 2.0 -
                  (fluteLength - (SinDeg(taperAngle) + 1.0) * radius) * TanDeg(taperAngle));
}

// Counterpart for a tool that widens upwards, so the arc ends lower, at radius * (1 - sin), and
// the flank adds to the diameter. Diameter 10, shoulder length 30, no corner and 5 degrees give
// about 15.25. The short taper constructor calls this before the taper angle has been checked.
double TaperShoulderDiameter(double diameter, double shoulderLength, double radius, double taperAngle)
{
    return 2.0 * (diameter / 2.0 - radius + radius * CosDeg(taperAngle) +
                  (shoulderLength - radius + radius * SinDeg(taperAngle)) * TanDeg(taperAngle));
}

// Placeholder geometry of the default constructors, in millimetres.
constexpr double kPlaceholderDiameter = 10.0;
// The shoulder length has to stay at or above the flute length, or the default constructors would
// throw from the base class checks.
constexpr double kPlaceholderShoulder = 30.0;
constexpr double kPlaceholderFlute = 15.0;

qnArborDefinition<double> PlaceholderRevolvedArbor()
{
    qnArborDefinition<double> arbor(measures::qnUnitsFactory::Millimeters);
    MakeCylinderArbor(arbor, 10.0, 50.0, measures::qnUnitsFactory::Millimeters);
    return arbor;
}

qnHolderDefinition<double> PlaceholderRevolvedHolder()
{
    qnHolderDefinition<double> holder(measures::qnUnitsFactory::Millimeters);
    MakeCylinderHolder(holder, 40.0, 40.0, measures::qnUnitsFactory::Millimeters);
    return holder;
}

// Same diameter and base as the placeholder tool itself, which puts the base at the lowest height
// the range check allows, 15 within 15 to 30.
Extender PlaceholderShoulder()
{
    return Extender(kPlaceholderDiameter, kPlaceholderFlute, measures::qnUnitsFactory::Millimeters);
}
} // namespace

// Supplies the first five constructor arguments in the order of the tool kinds: diameter, holder,
// shoulder length, flute length, arbor. The base class takes flute length, arbor and then shoulder
// length instead. Both lengths are doubles, so swapping them compiles without complaint and shows
// up at run time at best. The slot mill takes no shoulder length in this position and therefore
// spells its arguments out.
#define QN_PLACEHOLDER_HEAD                                                                                        \
    kPlaceholderDiameter, PlaceholderRevolvedHolder(), kPlaceholderShoulder, kPlaceholderFlute, PlaceholderRevolvedArbor()
#define QN_MM measures::qnUnitsFactory::Millimeters

// ---- end mill ----
qnEndMill::qnEndMill() : qnEndMill(QN_PLACEHOLDER_HEAD, QN_MM) {}

qnEndMill::qnEndMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                     const double& fluteLength, const qnArborDefinition<double>& arbor,
                     const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units)
{
    // Zero has to be excluded here because the base class accepts it. The error code is the one
    // SetDimensions uses, so the outer code alone does not tell a base failure from this one; the
    // cause does.
    GuardRevolvedChecks(kCouldntConstructQnTypedRevolvedToolObject,
                [&] { ValidateNonZeroDiameter(GetToolDiameter()); });
}

// The default shoulder is built while the arguments are evaluated, before any tool checks run. A
// diameter or flute length that is zero or negative therefore surfaces as an error of the
// shoulder, not as the wrapped tool error. The temporary lasts through the delegated call, in
// which the base class copies it.
qnEndMill::qnEndMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                     const double& fluteLength, const qnArborDefinition<double>& arbor, Units units)
    : qnEndMill(diameter, holder, shoulderLength, fluteLength, arbor, Extender(diameter, fluteLength, units), units)
{
}

qnEndMill::~qnEndMill() = default;
// The static type of *this selects the Visit overload, so the override has to be repeated in each
// kind even though the text is identical. Moving it to a common base would dispatch on the base
// type.
void qnEndMill::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- spherical mill ----
qnSpherMill::qnSpherMill() : qnSpherMill(QN_PLACEHOLDER_HEAD, QN_MM) {}

qnSpherMill::qnSpherMill(const double& diameter, const qnHolderDefinition<double>& holder,
                         const double& shoulderLength, const double& fluteLength,
                         const qnArborDefinition<double>& arbor, const qnShoulderDefinitionExtender& extender,
                         Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units)
{
    GuardRevolvedChecks(kCouldntConstructQnTypedRevolvedToolObject,
                [&] { ValidateNonZeroDiameter(GetToolDiameter()); });
}

// Delegates like the end mill: the default shoulder continues the cutting diameter from the top of
// the flutes.
qnSpherMill::qnSpherMill(const double& diameter, const qnHolderDefinition<double>& holder,
                         const double& shoulderLength, const double& fluteLength,
                         const qnArborDefinition<double>& arbor, Units units)
    : qnSpherMill(diameter, holder, shoulderLength, fluteLength, arbor, Extender(diameter, fluteLength, units),
                  units)
{
}

qnSpherMill::~qnSpherMill() = default;
void qnSpherMill::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- counterbore ----
qnCntrBore::qnCntrBore() : qnCntrBore(QN_PLACEHOLDER_HEAD, PlaceholderShoulder(), QN_MM) {}

qnCntrBore::qnCntrBore(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                       const double& fluteLength, const qnArborDefinition<double>& arbor,
                       const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units)
{
    GuardRevolvedChecks(kCouldntConstructQnTypedRevolvedToolObject,
                [&] { ValidateNonZeroDiameter(GetToolDiameter()); });
}

qnCntrBore::~qnCntrBore() = default;
void qnCntrBore::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- reamer ----
qnReamer::qnReamer() : qnReamer(QN_PLACEHOLDER_HEAD, PlaceholderShoulder(), QN_MM, 0.1) {}

// The tip chamfer ratio is stored as given and takes no part in the checks. Being a ratio, it
// needs no conversion when the tool is scaled.
qnReamer::qnReamer(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                   const double& fluteLength, const qnArborDefinition<double>& arbor,
                   const qnShoulderDefinitionExtender& extender, Units units, double tipChamferRatio)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_tipChamferRatio(tipChamferRatio)
{
    GuardRevolvedChecks(kCouldntConstructQnTypedRevolvedToolObject,
                [&] { ValidateNonZeroDiameter(GetToolDiameter()); });
}

qnReamer::~qnReamer() = default;
void qnReamer::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- radius mill ----
qnRadMill::qnRadMill() : qnRadMill(QN_PLACEHOLDER_HEAD, 1.0, PlaceholderShoulder(), QN_MM) {}

qnRadMill::qnRadMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                     const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
                     const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_cornerRadius(cornerRadius)
{
    GuardRevolvedChecks(kCouldntConstructQnTypedRevolvedToolObject,
                [&] { ValidateNonZeroDiameter(GetToolDiameter()); });
}

qnRadMill::~qnRadMill() = default;

void qnRadMill::Scale(const Units& newUnits, const double& factor)
{
    // The base step handles the shared lengths and the shoulder. The corner radius belongs to this
    // class and has to follow with the same factor, or it would stay in the old units beside a
    // converted diameter.
    qnTypedRevolvedTool::Scale(newUnits, factor);
    m_cornerRadius *= factor;
}

void qnRadMill::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- bull-nose mill ----
qnBullMill::qnBullMill() : qnBullMill(QN_PLACEHOLDER_HEAD, 1.0, PlaceholderShoulder(), QN_MM) {}

qnBullMill::qnBullMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                       const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
                       const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_cornerRadius(cornerRadius)
{
    GuardRevolvedChecks(kCouldntConstructQnBullMillObject,
                [&]
                {
                    // The order decides which cause is reported. A zero diameter with a radius of
                    // 1 is named as an invalid diameter, because that check comes before the
                    // comparison of twice the radius with the diameter.
                    CheckCornerNotNegative(m_cornerRadius);
                    ValidateNonZeroDiameter(GetToolDiameter());
                    CheckCornerFitsDiameter(m_cornerRadius, GetToolDiameter());
                });
}

qnBullMill::~qnBullMill() = default;

void qnBullMill::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    m_cornerRadius *= factor;
}

void qnBullMill::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- drill ----
qnDrill::qnDrill() : qnDrill(QN_PLACEHOLDER_HEAD, 118.0, QN_MM) {}

qnDrill::qnDrill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                 const double& fluteLength, const qnArborDefinition<double>& arbor, const double& tipAngle,
                 const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_tipAngle(tipAngle)
{
    GuardRevolvedChecks(kCouldntConstructQnDrillObject,
                [&]
                {
                    // The angle range comes first since the cone height is computed from the
                    // angle. The default drill, with diameter 10, angle 118 and shoulder length
                    // 30, has a tip about 3 high and passes easily.
                    CheckDrillTipAngle(m_tipAngle);
                    CheckTipMeetsShoulder(GetToolDiameter(), m_tipAngle, GetShoulderLength());
                    ValidateNonZeroDiameter(GetToolDiameter());
                });
}

// The tip angle does not influence the default shoulder, which takes the full cutting diameter at
// flute length.
qnDrill::qnDrill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                 const double& fluteLength, const qnArborDefinition<double>& arbor, const double& tipAngle,
                 Units units)
    : qnDrill(diameter, holder, shoulderLength, fluteLength, arbor, tipAngle, Extender(diameter, fluteLength, units),
              units)
{
}

qnDrill::~qnDrill() = default;
void qnDrill::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- spot drill ----
qnSpotDrill::qnSpotDrill() : qnSpotDrill(QN_PLACEHOLDER_HEAD, 90.0, PlaceholderShoulder(), QN_MM) {}

qnSpotDrill::qnSpotDrill(const double& diameter, const qnHolderDefinition<double>& holder,
                         const double& shoulderLength, const double& fluteLength,
                         const qnArborDefinition<double>& arbor, const double& tipAngle,
                         const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_tipAngle(tipAngle)
{
    GuardRevolvedChecks(kCouldntConstructQnSpotDrillObject,
                [&]
                {
                    // Uses the stricter range of 1 to 180 degrees. A diameter of 10 with a 90
                    // degree tip needs a shoulder length of at least 5.
                    CheckTipAngle(m_tipAngle);
                    CheckTipMeetsShoulder(GetToolDiameter(), m_tipAngle, GetShoulderLength());
                    ValidateNonZeroDiameter(GetToolDiameter());
                });
}

qnSpotDrill::~qnSpotDrill() = default;
void qnSpotDrill::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- centre drill ----
qnCtrDrill::qnCtrDrill() : qnCtrDrill(QN_PLACEHOLDER_HEAD, 118.0, 60.0, PlaceholderShoulder(), QN_MM) {}

qnCtrDrill::qnCtrDrill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                       const double& fluteLength, const qnArborDefinition<double>& arbor, const double& tipAngle,
                       const double& shoulderAngle, const double& pilotDiameter, double pilotLength,
                       const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_tipAngle(tipAngle), m_shoulderAngle(shoulderAngle), m_pilotDiameter(pilotDiameter),
      m_pilotLength(pilotLength)
{
    GuardRevolvedChecks(kCouldntConstructQnCtrDrillObject,
                [&]
                {
                    // The tip cone is tested with the full tool diameter, not the pilot diameter,
                    // so the shoulder length must cover a cone as wide as the whole tool.
                    CheckTipAngle(m_tipAngle);
                    CheckTipMeetsShoulder(GetToolDiameter(), m_tipAngle, GetShoulderLength());
                    if (m_shoulderAngle < 1.0 || m_shoulderAngle > 180.0)
                        throw qncadcamException(kShoulderAngleMustBeAtLeast1AndAtMost180);
                    ValidateNonZeroDiameter(GetToolDiameter());
                    // The pilot may be as wide as the tool and may be zero, with rounding allowed
                    // at both ends. For a tool of diameter 10 the valid range is 0 to 10.
                    if (m_pilotDiameter < -kRevolvedEps || m_pilotDiameter > GetToolDiameter() + kRevolvedEps)
                        throw qncadcamException(kInvalidPilotDiameter);
                });
}

// Derives the pilot from the tool diameter: two thirds of it as pilot diameter and half of it as
// pilot length. A diameter of 10 gives about 6.667 and 5, so the pilot diameter check holds for a
// positive diameter.
qnCtrDrill::qnCtrDrill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                       const double& fluteLength, const qnArborDefinition<double>& arbor, const double& tipAngle,
                       const double& shoulderAngle, const qnShoulderDefinitionExtender& extender, Units units)
    : qnCtrDrill(diameter, holder, shoulderLength, fluteLength, arbor, tipAngle, shoulderAngle,
                 0.6666666666666666 * diameter, 0.5 * diameter, extender, units)
{
}

qnCtrDrill::~qnCtrDrill() = default;

// Both pilot sizes are lengths and follow the factor; the tip and shoulder angles do not depend on
// units.
void qnCtrDrill::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    m_pilotDiameter *= factor;
    m_pilotLength *= factor;
}

void qnCtrDrill::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- taps ----
qnTapRH::qnTapRH() : qnTapRH(QN_PLACEHOLDER_HEAD, 0.0, NoCornerRadius, 118.0, 1, PlaceholderShoulder(), QN_MM) {}

qnTapRH::qnTapRH(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                 const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
                 const int& cornerRadiusType, const double& tipAngle, int threadsNumber,
                 const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_cornerRadius(cornerRadius), m_cornerRadiusType(cornerRadiusType), m_tipAngle(tipAngle),
      m_threadsNumber(threadsNumber)
{
    GuardRevolvedChecks(kCouldntConstructQnTapRHObject,
                [&]
                {
                    // Must come first, as it refuses unknown corner types and replaces the stored
                    // radius and type by their resolved form. The constructor arguments stay
                    // untouched, since the members are what is passed by reference.
                    ResetCornerType(m_cornerRadiusType, m_cornerRadius);
                    CheckTipAngle(m_tipAngle);
                    CheckTipMeetsShoulder(GetToolDiameter(), m_tipAngle, GetShoulderLength());
                    ValidateNonZeroDiameter(GetToolDiameter());
                });
}

qnTapRH::~qnTapRH() = default;

void qnTapRH::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    // Stays 0 for tools without a corner or with a full one, because the constructor has already
    // cleared the radius there.
    m_cornerRadius *= factor;
}

void qnTapRH::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

qnTapLH::qnTapLH() : qnTapLH(QN_PLACEHOLDER_HEAD, 0.0, NoCornerRadius, 118.0, 1, PlaceholderShoulder(), QN_MM) {}

// Mirrors the right-hand tap check for check and differs in the error code. A change to the limits
// of one tap has to be made in the other as well to keep them alike.
qnTapLH::qnTapLH(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                 const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
                 const int& cornerRadiusType, const double& tipAngle, int threadsNumber,
                 const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_cornerRadius(cornerRadius), m_cornerRadiusType(cornerRadiusType), m_tipAngle(tipAngle),
      m_threadsNumber(threadsNumber)
{
    GuardRevolvedChecks(kCouldntConstructQnTapLHObject,
                [&]
                {
                    ResetCornerType(m_cornerRadiusType, m_cornerRadius);
                    CheckTipAngle(m_tipAngle);
                    CheckTipMeetsShoulder(GetToolDiameter(), m_tipAngle, GetShoulderLength());
                    ValidateNonZeroDiameter(GetToolDiameter());
                });
}

qnTapLH::~qnTapLH() = default;

void qnTapLH::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    m_cornerRadius *= factor;
}

void qnTapLH::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- countersink ----
qnCSink::qnCSink() : qnCSink(QN_PLACEHOLDER_HEAD, 0.0, NoCornerRadius, 90.0, PlaceholderShoulder(), QN_MM) {}

qnCSink::qnCSink(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                 const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
                 const int& cornerRadiusType, const double& tipAngle, const qnShoulderDefinitionExtender& extender,
                 Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_cornerRadius(cornerRadius), m_cornerRadiusType(cornerRadiusType), m_tipAngle(tipAngle)
{
    GuardRevolvedChecks(kCouldntConstructQnCSinkObject,
                [&]
                {
                    // Resolving the type first matters for the diameter check below: with no
                    // corner or a full one the radius is already 0, so that check can fail only
                    // for an explicit radius.
                    ResetCornerType(m_cornerRadiusType, m_cornerRadius);
                    CheckTipAngle(m_tipAngle);
                    CheckCornerFitsDiameter(m_cornerRadius, GetToolDiameter());
                    CheckTipMeetsShoulder(GetToolDiameter(), m_tipAngle, GetShoulderLength());
                    ValidateNonZeroDiameter(GetToolDiameter());
                });
}

qnCSink::~qnCSink() = default;

void qnCSink::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    m_cornerRadius *= factor;
}

void qnCSink::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- bore bar ----
qnBoreBar::qnBoreBar() : qnBoreBar(QN_PLACEHOLDER_HEAD, 0.0, 1.0, NoCornerRadius, PlaceholderShoulder(), QN_MM) {}

qnBoreBar::qnBoreBar(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                     const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
                     const double& taperAngle, const int& cornerRadiusType,
                     const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_cornerRadius(cornerRadius), m_taperAngle(taperAngle), m_cornerRadiusType(cornerRadiusType)
{
    GuardRevolvedChecks(kCouldntConstructQnBoreBarObject,
                [&]
                {
                    // The radius left by this call feeds the profile test below. A full corner
                    // arrives there as 0 and is treated as a sharp one.
                    ResetCornerType(m_cornerRadiusType, m_cornerRadius);
                    CheckTaperAngle(m_taperAngle, 89.0);
                    ValidateNonZeroDiameter(GetToolDiameter());
                    // The tapered flank, followed up to the flute length, must stay right of the axis.
                    const double r = m_cornerRadius;
                    const double theta = m_taperAngle;
                    // Start of the straight flank: c is its distance from the axis and d its
                    // height, not a diameter. For a sharp corner it sits at the outer edge of the
                    // tip, moved inwards and upwards by the rounding margin.
                    double c = GetToolDiameter() / 2.0 - kRevolvedEps;
                    double d = kRevolvedEps;
                    if (r > kRevolvedEps)
                    {
                        // With a corner, the flank starts where the arc ends. The arc is centred
                        // one radius in from the side and one radius up from the tip, so its end
                        // lies (1 - cos) * radius inwards and (sin + 1) * radius up.
                        const double shrunk = r - kRevolvedEps;
                        c = GetToolDiameter() / 2.0 - kRevolvedEps - (1.0 - CosDeg(theta)) * shrunk;
                        d = (SinDeg(theta) + 1.0) * shrunk + kRevolvedEps;
                    }
                    // Distance from the axis that remains at flute length. Diameter 10, flute
                    // length 15 and 1 degree leave about 4.74 and pass; at 20 degrees the flank
                    // moves in by about 5.46, more than the 5 available, and the tool is refused.
                    if (c - (GetFluteLength() - d) * TanDeg(theta) <= kRevolvedEps)
                        throw qncadcamException(
                            kToolProfileIntersectsYAxisDueToDiameterTaperAngleCornerRadius);
                });
}

qnBoreBar::~qnBoreBar() = default;

void qnBoreBar::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    m_cornerRadius *= factor;
}

void qnBoreBar::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- dovetail mill ----
qnDoveMill::qnDoveMill() : qnDoveMill(QN_PLACEHOLDER_HEAD, 0.0, 10.0, NoCornerRadius, QN_MM) {}

qnDoveMill::qnDoveMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                       const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
                       const double& taperAngle, const int& cornerRadiusType,
                       const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_cornerRadius(cornerRadius), m_taperAngle(taperAngle),
      m_cornerRadiusType(NormalizeCornerRadiusType(cornerRadiusType, cornerRadius))
{
    GuardRevolvedChecks(kCouldntConstructQnDoveMillObject,
                [&]
                {
                    // The type was normalized in the initializer list, so a tiny explicit corner
                    // arrives as no corner and its radius becomes exactly 0 here. The short
                    // constructor resolves its radius the same way, which keeps the default
                    // shoulder diameter in step with GetUpperDiameter.
                    ResetCornerType(m_cornerRadiusType, m_cornerRadius);
                    const double r = m_cornerRadius;
                    const double theta = m_taperAngle;
                    const double d = GetToolDiameter();
                    const double f = GetFluteLength();
                    // Needed because ResetCornerType does not look at the sign of an explicit
                    // radius.
                    if (r < -kRevolvedEps)
                        throw qncadcamException(kInvalidCornerRadiusItMustBeAtLeast0);
                    // How far the flank moves towards the axis between the end of the corner arc
                    // and the top of the flutes, less the rounding margin. Diameter 10, flute
                    // length 15, no corner and 10 degrees give about 2.64.
                    const double x = TanDeg(theta) * (f - (SinDeg(theta) * r + r)) - kRevolvedEps;
                    // Three conditions refuse the tool: the flank crosses the axis, the corner is
                    // wider than half the diameter, or the arc ends above the flutes. In the
                    // example above 5 is compared with 2.64 and passes.
                    if (CosDeg(theta) * r + d / 2.0 - r < x || r > d / 2.0 + kRevolvedEps ||
                        SinDeg(theta) * r + r > f + kRevolvedEps)
                        throw qncadcamException(kInvalidToolDefinition);
                    // Runs after the profile test, so an angle that is out of range and also
                    // breaks the profile is reported as an invalid definition.
                    CheckTaperAngle(theta, 89.0);
                    // Stricter than the profile test, which still lets the flank end right on the
                    // axis. The negated comparison also refuses a result that is not a number,
                    // which an ordinary less-than test would let through.
                    if (!(GetUpperDiameter() > kRevolvedEps))
                        throw qncadcamException(kInvalidUpperDiameter);
                    ValidateNonZeroDiameter(d);
                });
}

// The default shoulder sits at the top of the flutes with the upper diameter,
// taken with the radius the type leaves.
qnDoveMill::qnDoveMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                       const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
                       const double& taperAngle, const int& cornerRadiusType, Units units)
    : qnDoveMill(diameter, holder, shoulderLength, fluteLength, arbor, cornerRadius, taperAngle, cornerRadiusType,
                 Extender(std::fabs(DoveUpperDiameter(
                              diameter, fluteLength,
                              ResetCornerRadius(NormalizeCornerRadiusType(cornerRadiusType, cornerRadius),
                                                cornerRadius),
                              taperAngle)),
                          fluteLength, units),
                 units)
{
}

qnDoveMill::~qnDoveMill() = default;

// Depends on the resolved corner radius, so during construction it gives the final value only
// after ResetCornerType has run.
double qnDoveMill::GetUpperDiameter() const
{
    return DoveUpperDiameter(GetToolDiameter(), GetFluteLength(), m_cornerRadius, m_taperAngle);
}

// Measures the shoulder against the diameter where the flank ends, not the cutting diameter. A
// shoulder that starts above the flutes but keeps the upper diameter is therefore not reported as
// extended.
bool qnDoveMill::HasExtendedShoulder() const
{
    const qnShoulderDefinitionExtender& shoulder = GetShoulderDefinitionExtender();
    return std::fabs(shoulder.GetShoulderBaseLength() - GetFluteLength()) > kRevolvedEps &&
           std::fabs(shoulder.GetShoulderDiameter() - GetUpperDiameter()) > kRevolvedEps;
}

void qnDoveMill::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    // The upper diameter is computed on demand from lengths that share this factor and from an
    // unchanged angle, so it follows without being stored.
    m_cornerRadius *= factor;
}

void qnDoveMill::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- taper mill ----
qnTaperMill::qnTaperMill() : qnTaperMill(QN_PLACEHOLDER_HEAD, 0.0, 5.0, NoCornerRadius, QN_MM) {}

qnTaperMill::qnTaperMill(const double& diameter, const qnHolderDefinition<double>& holder,
                         const double& shoulderLength, const double& fluteLength,
                         const qnArborDefinition<double>& arbor, const double& cornerRadius, const double& taperAngle,
                         const int& cornerRadiusType, const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_cornerRadius(cornerRadius), m_taperAngle(taperAngle),
      m_cornerRadiusType(NormalizeCornerRadiusType(cornerRadiusType, cornerRadius))
{
    // The member type has already been normalized in the initializer list, so the argument is the
    // remaining source of the type the caller asked for.
    const int givenType = cornerRadiusType;
    GuardRevolvedChecks(kCouldntConstructQnTaperMillObject,
                [&]
                {
                    // Comes before the type is considered, so a clearly negative radius is refused
                    // even for types that would replace it.
                    CheckCornerNotNegative(m_cornerRadius);
                    // Resolved by the type as given, so a tiny corner keeps its radius.
                    if (givenType != NoCornerRadius && givenType != CornerRadius &&
                        givenType != FullCornerRadius)
                        throw qncadcamException(kUnknownCornerRadiusType);
                    // No corner gives 0 and a full corner gives half the diameter. An explicit
                    // radius of 5e-7 stays 5e-7 although its type has become no corner, so the
                    // radius agrees with the one the short constructor used for the default
                    // shoulder.
                    m_cornerRadius = TaperCornerRadius(givenType, m_cornerRadius, GetToolDiameter());
                    m_cornerRadiusType = NormalizeCornerRadiusType(m_cornerRadiusType, m_cornerRadius);
                    // A full corner reaches the limit exactly, as twice half the diameter is the
                    // diameter, so this can refuse explicit radii only.
                    CheckCornerFitsDiameter(m_cornerRadius, GetToolDiameter());
                    CheckTaperAngle(m_taperAngle, 89.0);
                    ValidateNonZeroDiameter(GetToolDiameter());
                });
}

// The default shoulder starts at the shoulder length with the taper's diameter there.
qnTaperMill::qnTaperMill(const double& diameter, const qnHolderDefinition<double>& holder,
                         const double& shoulderLength, const double& fluteLength,
                         const qnArborDefinition<double>& arbor, const double& cornerRadius, const double& taperAngle,
                         const int& cornerRadiusType, Units units)
    : qnTaperMill(diameter, holder, shoulderLength, fluteLength, arbor, cornerRadius, taperAngle, cornerRadiusType,
                  Extender(TaperShoulderDiameter(diameter, shoulderLength,
                                                 TaperCornerRadius(cornerRadiusType, cornerRadius, diameter),
                                                 taperAngle),
                           shoulderLength, units),
                  units)
{
}

qnTaperMill::~qnTaperMill() = default;

// The default shoulder of this kind starts at the shoulder length, not at the flute length, so the
// base is compared with that and the diameter is not consulted. Because the base class caps the
// base at the shoulder length, an extended shoulder starts lower: with shoulder length 30, a base
// of 20 counts as extended.
bool qnTaperMill::HasExtendedShoulder() const
{
    return std::fabs(GetShoulderDefinitionExtender().GetShoulderBaseLength() - GetShoulderLength()) > kRevolvedEps;
}

void qnTaperMill::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    // A full corner holds half the diameter as a plain stored number, so it has to be scaled here
    // to stay a full corner.
    m_cornerRadius *= factor;
}

void qnTaperMill::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- slot mill ----
qnSlotMill::qnSlotMill()
    : qnSlotMill(kPlaceholderDiameter, PlaceholderRevolvedHolder(), kPlaceholderFlute, PlaceholderRevolvedArbor(), 0.0,
                 NoCornerRadius, QN_MM)
{
}

// Parameter order differs from the other kinds: flute length follows the holder directly, and
// shoulder length comes after the corner type. Mixing up the lengths would compile.
qnSlotMill::qnSlotMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& fluteLength,
                       const qnArborDefinition<double>& arbor, const double& cornerRadius,
                       const int& cornerRadiusType, const double& shoulderLength,
                       const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_cornerRadius(cornerRadius), m_cornerRadiusType(NormalizeCornerRadiusType(cornerRadiusType, cornerRadius))
{
    GuardRevolvedChecks(kCouldntConstructQnSlotMillObject,
                [&]
                {
                    CheckCornerNotNegative(m_cornerRadius);
                    switch (m_cornerRadiusType)
                    {
                    case NoCornerRadius:
                        m_cornerRadius = 0.0;
                        break;
                    case CornerRadius:
                        if (std::fabs(m_cornerRadius) <= kRevolvedTol)
                            m_cornerRadiusType = NoCornerRadius;
                        break;
                    case FullCornerRadius:
                        // A full corner rounds the whole cutting height, so it comes from the
                        // flute length and not from the diameter as on the taper mill. Flute
                        // length 15 gives 7.5, whatever radius was passed in.
                        m_cornerRadius = GetFluteLength() / 2.0;
                        break;
                    default:
                        throw qncadcamException(kUnknownCornerRadiusType);
                    }
                    // The upper and lower corner share the cutting height, so twice the radius
                    // must fit into it. A full corner meets this limit exactly.
                    if (2.0 * m_cornerRadius - kRevolvedTol > GetFluteLength())
                        throw qncadcamException(kFluteLengthMustBeAtLeastTwiceCornerRadiusLength);
                    ValidateNonZeroDiameter(GetToolDiameter());
                    // Can also refuse a full corner. With flute length 15 the radius is 7.5, which
                    // needs a diameter of at least 15; a diameter of 10 throws. It has to run
                    // after the switch has settled the radius.
                    ValidateCornerRadius(m_cornerRadius, GetToolDiameter());
                });
}

// The flute length doubles as shoulder length and as shoulder base, which leaves the base range
// check a single valid height, and the default shoulder sits on it.
qnSlotMill::qnSlotMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& fluteLength,
                       const qnArborDefinition<double>& arbor, const double& cornerRadius,
                       const int& cornerRadiusType, Units units)
    : qnSlotMill(diameter, holder, fluteLength, arbor, cornerRadius, cornerRadiusType, fluteLength,
                 Extender(diameter, fluteLength, units), units)
{
}

qnSlotMill::~qnSlotMill() = default;

void qnSlotMill::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    m_cornerRadius *= factor;
}

void qnSlotMill::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- face mill ----
qnFaceMill::qnFaceMill()
    : qnFaceMill(QN_PLACEHOLDER_HEAD, 0.0, 20.0, 45.0, NoCornerRadius, PlaceholderShoulder(), QN_MM)
{
}

qnFaceMill::qnFaceMill(const double& diameter, const qnHolderDefinition<double>& holder, const double& shoulderLength,
                       const double& fluteLength, const qnArborDefinition<double>& arbor, const double& cornerRadius,
                       const double& outsideDiameter, const double& taperAngle, const int& cornerRadiusType,
                       const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_cornerRadius(cornerRadius), m_outsideDiameter(outsideDiameter), m_taperAngle(taperAngle),
      m_cornerRadiusType(cornerRadiusType)
{
    GuardRevolvedChecks(kCouldntConstructQnFaceMillObject,
                [&]
                {
                    // Clears the radius of a full corner, so the fit test below then reduces to
                    // tool diameter against outside diameter.
                    ResetCornerType(m_cornerRadiusType, m_cornerRadius);
                    // The margin above 90 lets an angle of 90 through despite rounding.
                    CheckTaperAngle(m_taperAngle, 90.000001);
                    const double phi = 90.0 - m_taperAngle;
                    // The arc begins at the edge of the flat tip and turns by phi, so it ends (1 -
                    // cos) * radius up and sin * radius outwards. That end must stay within
                    // shoulder length and outside radius. With diameter 10, outside diameter 20
                    // and 45 degrees, a radius of 5 ends about 8.54 from the axis and passes,
                    // while 8 ends at about 10.66 and throws.
                    if ((1.0 - CosDeg(phi)) * m_cornerRadius > GetShoulderLength() + kRevolvedTol ||
                        SinDeg(phi) * m_cornerRadius + GetToolDiameter() / 2.0 >
                            m_outsideDiameter / 2.0 + kRevolvedTol)
                        throw qncadcamException(kTaperAndShoulderDoNotIntersectEachOther);
                    ValidateNonZeroDiameter(GetToolDiameter());
                });
}

qnFaceMill::~qnFaceMill() = default;

void qnFaceMill::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    m_cornerRadius *= factor;
    // The outside diameter limits the corner and the taper, so it must change together with the
    // tool diameter to keep the proportions the constructor checked.
    m_outsideDiameter *= factor;
}

void qnFaceMill::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

// ---- chamfer mill ----
qnChamferMill::qnChamferMill()
    : qnChamferMill(5.0, PlaceholderRevolvedHolder(), kPlaceholderShoulder, 12.0, PlaceholderRevolvedArbor(), 0.0, 45.0, 10.0,
                    NoCornerRadius, QN_MM)
{
}

qnChamferMill::qnChamferMill(const double& diameter, const qnHolderDefinition<double>& holder,
                             const double& shoulderLength, const double& fluteLength,
                             const qnArborDefinition<double>& arbor, const double& cornerRadius,
                             const double& taperAngle, const double& outsideDiameter, const int& cornerRadiusType,
                             const qnShoulderDefinitionExtender& extender, Units units)
    : qnTypedRevolvedTool(diameter, holder, fluteLength, arbor, shoulderLength, extender, units),
      m_cornerRadius(cornerRadius), m_taperAngle(taperAngle),
      m_cornerRadiusType(NormalizeCornerRadiusType(cornerRadiusType, cornerRadius)),
      m_outsideDiameter(outsideDiameter)
{
    // Kept for the same reason as in the taper mill, and also used below to refuse corner types on
    // a pointed tip.
    const int givenType = cornerRadiusType;
    GuardRevolvedChecks(kCouldntConstructQnChamferMillObject,
                [&]
                {
                    const double d = GetToolDiameter();
                    const double o = m_outsideDiameter;
                    const double theta = m_taperAngle;
                    CheckCornerNotNegative(m_cornerRadius);
                    // Resolved by the type as given.
                    if (givenType != NoCornerRadius && givenType != CornerRadius &&
                        givenType != FullCornerRadius)
                        throw qncadcamException(kUnknownCornerRadiusType);
                    // Uses the taper angle before its range is checked. At 90 degrees a full
                    // corner would divide by a zero tangent, but the next check throws before the
                    // result is used.
                    m_cornerRadius = ChamferCornerRadius(givenType, m_cornerRadius, d, theta);
                    CheckTaperAngle(theta, 89.0);
                    if (o <= 0.0)
                        throw qncadcamException(kOutsideDiameterMustBeGreaterThan0);
                    const double r = m_cornerRadius;
                    // Multiplied by the radius, this is the length the corner takes from the tip
                    // and from the cone, measured from the sharp edge where they would meet.
                    const double halfCorner = TanDeg((90.0 - theta) / 2.0);
                    // The rounded corner has to end within the outside diameter. With diameter 5,
                    // outside diameter 10, 45 degrees and radius 3, the arc starts about 1.26 from
                    // the axis, ends about 3.38 from it and stays inside 5.
                    if (o / 2.0 - (d / 2.0 - r * halfCorner + r * SinDeg(90.0 - theta)) < -kRevolvedTol)
                        throw qncadcamException(kInvalidOutsideDiameter);
                    // Relies on the angle check above, since the height divides by the tangent. An
                    // outside diameter below the tool diameter gives a negative height and passes,
                    // and is caught by the next check.
                    if (ChamferHeight(d, o, theta) > GetShoulderLength() + kRevolvedTol)
                        throw qncadcamException(kTaperAndShoulderDoNotIntersectEachOther);
                    if (d - kRevolvedTol > o)
                        throw qncadcamException(kOutsideDiameterMustBeAtLeastToolDiameter);
                    // This kind accepts a zero tool diameter, which is a cone running to a point.
                    // There is no flat tip to round, so a corner type is refused, judged by the
                    // type as given: a tiny explicit radius is refused too, although it would
                    // count as no corner elsewhere.
                    if (d == 0.0 && givenType != NoCornerRadius)
                        throw qncadcamException(kSharpChamferTipWithCornerRadiusType);
                    // A larger radius would take more of the tip than there is, and the arcs from
                    // both sides would cross at the axis. For diameter 5 and 45 degrees the limit
                    // is about 6.036, which a full corner meets exactly.
                    if (r > ChamferFullCornerRadius(d, theta) + kRevolvedTol)
                        throw qncadcamException(kCornerRadiusMustBeLessThanFullCornerRadius);
                });
}

// The default shoulder has the outside diameter and starts where the cone
// ends, or at the flute length when the flutes reach higher.
qnChamferMill::qnChamferMill(const double& diameter, const qnHolderDefinition<double>& holder,
                             const double& shoulderLength, const double& fluteLength,
                             const qnArborDefinition<double>& arbor, const double& cornerRadius,
                             const double& taperAngle, const double& outsideDiameter, const int& cornerRadiusType,
                             Units units)
    : qnChamferMill(diameter, holder, shoulderLength, fluteLength, arbor, cornerRadius, taperAngle, outsideDiameter,
                    cornerRadiusType,
                    Extender(outsideDiameter,
                             ChamferDefaultBaseLength(diameter, outsideDiameter, taperAngle, fluteLength), units),
                    units)
{
}

qnChamferMill::~qnChamferMill() = default;

// The shoulder is compared with what the short constructor would have produced, so a tool built
// that way is not reported as extended.
bool qnChamferMill::HasExtendedShoulder() const
{
    const qnShoulderDefinitionExtender& shoulder = GetShoulderDefinitionExtender();
    const double h = ChamferHeight(GetToolDiameter(), m_outsideDiameter, m_taperAngle);
    // Repeats the rule of ChamferDefaultBaseLength and has to change together with it. Cone height
    // 2.5 and flute length 12 give a default base of 12, so a shoulder with base 20 and another
    // diameter than the outside diameter is extended.
    const double defaultBase = h + kRevolvedEps >= GetFluteLength() ? h : GetFluteLength();
    return std::fabs(shoulder.GetShoulderBaseLength() - defaultBase) > kRevolvedEps &&
           std::fabs(shoulder.GetShoulderDiameter() - m_outsideDiameter) > kRevolvedEps;
}

// With the outside diameter scaled alongside the tool diameter, the cone height that
// HasExtendedShoulder recomputes follows the same factor.
void qnChamferMill::Scale(const Units& newUnits, const double& factor)
{
    qnTypedRevolvedTool::Scale(newUnits, factor);
    m_cornerRadius *= factor;
    m_outsideDiameter *= factor;
}

void qnChamferMill::AcceptVisitor(qnToolVisitor& visitor) const { visitor.Visit(*this); }

#undef QN_PLACEHOLDER_HEAD
#undef QN_MM
} // namespace cadcam
