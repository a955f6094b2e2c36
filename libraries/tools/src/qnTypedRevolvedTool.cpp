/*
 * Holds the dimensions that revolved cutting tools share and rejects inconsistent sets while an
 * object is being built. The constructors hand holder and arbor to the base class, store and check
 * diameter, flute length and shoulder length, then require the shoulder base to lie between flute
 * length and shoulder length. Zero diameter passes at this level; derived kinds that need a real
 * diameter call the stricter validator from their own constructors. Scaling multiplies the stored
 * lengths without running the checks again.
 */
#include "tools/qnTypedRevolvedTool.h"

#include <cadcam/qncadcamException.h>

#include <cmath>

namespace cadcam
{
namespace
{
constexpr double kRevolvedToolEps = 1e-12;
// Dimensions compared against other dimensions.
constexpr double kDimensionTolerance = 1e-6;
} // namespace

using Extender = qnTypedRevolvedTool::qnShoulderDefinitionExtender;

Extender::qnShoulderDefinitionExtender(const double& shoulderDiameter, const double& shoulderBaseLength,
                                       const Units& units)
    : measures::qnMeasurable(units), m_shoulderDiameter(1.0), m_shoulderBaseLength(1.0)
{
    SetShoulderDiameter(shoulderDiameter);
    SetShoulderBaseLength(shoulderBaseLength);
}

Extender::~qnShoulderDefinitionExtender() = default;

// Multiplies the fields directly and bypasses the setters, so their lower limit is not applied to
// the scaled values.
void Extender::Scale(const Units&, const double& factor)
{
    m_shoulderDiameter *= factor;
    m_shoulderBaseLength *= factor;
}

void Extender::SetShoulderDiameter(const double& diameter)
{
    if (diameter <= kRevolvedToolEps)
        throw qncadcamException(kInvalidShoulderDiameter);
    m_shoulderDiameter = diameter;
}

void Extender::SetShoulderBaseLength(const double& length)
{
    if (length <= kRevolvedToolEps)
        throw qncadcamException(kInvalidShoulderBaseLength);
    m_shoulderBaseLength = length;
}

// The shoulder starts with 1.0 values that its setters accept and gets the tool's own sizes after
// SetDimensions has checked them. Because SetShoulderDiameter rejects zero, this constructor does
// too, unlike the one that takes an extender.
qnTypedRevolvedTool::qnTypedRevolvedTool(const double& diameter, const qnHolderDefinition<double>& holder,
                                         const double& fluteLength, const qnArborDefinition<double>& arbor,
                                         const double& shoulderLength, Units units)
    : qnRevolvedTool(holder, arbor, units), m_shoulder(1.0, 1.0, units)
{
    SetDimensions(diameter, fluteLength, shoulderLength);
    m_shoulder.SetShoulderBaseLength(m_fluteLength);
    m_shoulder.SetShoulderDiameter(m_diameter);
    CheckShoulderBaseRange();
}

qnTypedRevolvedTool::qnTypedRevolvedTool(const double& diameter, const qnHolderDefinition<double>& holder,
                                         const double& fluteLength, const qnArborDefinition<double>& arbor,
                                         const double& shoulderLength, const qnShoulderDefinitionExtender& extender,
                                         Units units)
    : qnRevolvedTool(holder, arbor, units), m_shoulder(extender)
{
    SetDimensions(diameter, fluteLength, shoulderLength);
    CheckShoulderBaseRange();
}

qnTypedRevolvedTool::~qnTypedRevolvedTool() = default;

void qnTypedRevolvedTool::CheckShoulderBaseRange() const
{
    const double base = m_shoulder.GetShoulderBaseLength();
    if (base < m_fluteLength - kRevolvedToolEps || base > m_shoulderLength + kRevolvedToolEps)
        throw qncadcamException(kShoulderBaseLengthMustBeAtLeastFluteLengthAndAtMostShoulderLength);
}

void qnTypedRevolvedTool::SetDimensions(const double& diameter, const double& fluteLength,
                                        const double& shoulderLength)
{
    // All three values are stored before the checks, since the flute check reads m_shoulderLength
    // and the shoulder check reads m_fluteLength.
    m_diameter = diameter;
    m_fluteLength = fluteLength;
    m_shoulderLength = shoulderLength;
    try
    {
        ValidateDiameter(m_diameter);
        ValidateFluteLength(m_fluteLength);
        ValidateShoulderLength(m_shoulderLength);
    }
    catch (const misc::qnException& e)
    {
        throw qncadcamException(kCouldntConstructQnTypedRevolvedToolObject, &e);
    }
}

void qnTypedRevolvedTool::Scale(const Units& newUnits, const double& factor)
{
    qnRevolvedTool::Scale(newUnits, factor);
    m_diameter *= factor;
    m_fluteLength *= factor;
    m_shoulderLength *= factor;
    // The shoulder carries units of its own, so it is converted through ChangeUnits instead of
    // being multiplied here.
    m_shoulder.ChangeUnits(newUnits, factor == 1.0);
}

double qnTypedRevolvedTool::GetOverallLength() const
{
    return m_shoulderLength + GetArbor().GetSolidDefinition().GetHeight();
}

// Both values must differ. With flute length 15 and diameter 10, a shoulder with base 20 and
// diameter 12 counts as extended, while base 20 with diameter 10 does not.
bool qnTypedRevolvedTool::HasExtendedShoulder() const
{
    return std::fabs(m_shoulder.GetShoulderBaseLength() - m_fluteLength) > kRevolvedToolEps &&
           std::fabs(m_shoulder.GetShoulderDiameter() - m_diameter) > kRevolvedToolEps;
}

void qnTypedRevolvedTool::ValidateNonZeroDiameter(double diameter) const
{
    // Exact comparison is enough to exclude zero, because ValidateDiameter has already refused
    // negative values during base construction.
    if (diameter == 0.0)
        throw qncadcamException(kInvalidToolDiameter);
}

void qnTypedRevolvedTool::ValidateDiameter(double diameter) const
{
    if (diameter < 0.0)
        throw qncadcamException(kInvalidToolDiameter);
}

void qnTypedRevolvedTool::ValidateFluteLength(double fluteLength) const
{
    if (fluteLength <= 0.0 || fluteLength - kDimensionTolerance > m_shoulderLength)
        throw qncadcamException(kInvalidFluteLength);
}

void qnTypedRevolvedTool::ValidateShoulderLength(double shoulderLength) const
{
    if (shoulderLength < m_fluteLength - kDimensionTolerance)
        throw qncadcamException(kInvalidShoulderLength);
}

// An explicit corner of at most 1e-6 counts as no corner. Other type values, including unknown
// ones, pass through, so callers must reject those themselves.
int qnTypedRevolvedTool::NormalizeCornerRadiusType(const int& type, const double& radius)
{
    if (type == CornerRadius && std::fabs(radius) <= kDimensionTolerance)
        return NoCornerRadius;
    return type;
}

void qnTypedRevolvedTool::ValidateCornerRadius(const double& radius, const double& diameter)
{
    if (radius - kRevolvedToolEps > diameter / 2.0)
        throw qncadcamException(kCornerRadiusAboveHalfToolDiameter);
}
} // namespace cadcam
