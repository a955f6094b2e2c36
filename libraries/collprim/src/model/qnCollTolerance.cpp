/*
 * Derives the working tolerances of the checks from one user tolerance and its unit: a capped fine
 * tolerance for distances and a parameter tolerance for the time t along a motion.
 */
#include "collprim/model/qnCollTolerance.h"

#include <cmath>

namespace cc
{
namespace
{
// Inches count 25 here, not 25.4: the fine limits are round numbers per unit.
constexpr double kInchUnitFactor = 25.0;
constexpr double kFineLimitPerUnit = 0.01;
} // namespace

qnTolerance::qnTolerance(measures::qnUnitsFactory::Units units, double value)
    : measures::qnMeasurable(units), m_value(value)
{
}

qnTolerance::~qnTolerance() = default;

void qnTolerance::Scale(const measures::qnUnitsFactory::Units&, const double& factor)
{
    m_value *= factor;
}

qnCollTolerances::qnCollTolerances(const qnTolerance& t)
    : tolerance(t.GetValue()), travelLength(1.0), fineTolerance(0), parameterTolerance(0),
      unitFactor(t.GetUnits() == measures::qnUnitsFactory::Millimeters ? 1.0 : kInchUnitFactor),
      unitFineLimit(kFineLimitPerUnit / (unitFactor * 4.0))
{
    // A quarter of the tolerance, capped per unit. In millimetres the cap is 0.0025: a tolerance
    // of 0.004 gives 0.001, while 0.1 gives 0.0025.
    fineTolerance = tolerance * 0.25;
    if (fineTolerance > unitFineLimit)
        fineTolerance = unitFineLimit;
    parameterTolerance = fineTolerance;
}

void qnCollTolerances::SetTravelLength(double length)
{
    travelLength = length;
    // Turns a distance into a share of the path: over a travel of 50, the fine tolerance is
    // divided by 50.
    if (length > 1.0)
        parameterTolerance = fineTolerance / length;
}

// Divides by 4 to the power k, so k = 2 gives a sixteenth.
double qnCollTolerances::GetFineTolerance(int k) const
{
    return std::ldexp(fineTolerance, -2 * k);
}
} // namespace cc
