#pragma once
// The collision tolerance of a primitive and the tolerance data derived from
// it. The fine tolerance is a quarter of the tolerance but at most the unit
// fine limit 0.01 / (4 * unit factor), the unit factor being 1 for
// millimetres and 25 for inches (25, not 25.4). The parameter tolerance is
// the fine tolerance in motion-parameter units: it shrinks with a travel
// longer than 1 and keeps its value for a shorter one.
#include <measures/qnMeasurable.h>

namespace cc
{
class qnTolerance : public measures::qnMeasurable
{
public:
    qnTolerance(measures::qnUnitsFactory::Units units, double value);
    qnTolerance(const qnTolerance& other) = default;
    qnTolerance& operator=(const qnTolerance& other) = default;
    ~qnTolerance() override;

    // A change of units rescales the value.
    void Scale(const measures::qnUnitsFactory::Units& units, const double& factor) override;

    double GetValue() const { return m_value; }

private:
    double m_value;
};

struct qnCollTolerances
{
    double tolerance;
    double travelLength;
    double fineTolerance;
    double parameterTolerance;
    double unitFactor;
    double unitFineLimit;

    explicit qnCollTolerances(const qnTolerance& tolerance);

    void SetTravelLength(double length);
    // fineTolerance / 4^k; a negative k multiplies.
    double GetFineTolerance(int k) const;
};
} // namespace cc
