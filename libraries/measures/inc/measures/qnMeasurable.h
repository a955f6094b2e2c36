#pragma once
// Objects that carry lengths record their unit and switch it either by
// rescaling (through the derived Scale) or by relabelling only.
#include <cstdint>

namespace measures
{
struct qnUnitsFactory
{
    enum Units : std::int32_t
    {
        Millimeters = 1,
        Inches = 2
    };
};

class qnMeasurable
{
public:
    // Throws qnmeasuresException 2141 for a unit other than millimetres or inches.
    explicit qnMeasurable(qnUnitsFactory::Units units);
    qnMeasurable(const qnMeasurable& other) = default;
    qnMeasurable& operator=(const qnMeasurable& other) = default;
    virtual ~qnMeasurable();

    // Rescales the derived object's lengths by `factor`; the old unit is still stored.
    virtual void Scale(const qnUnitsFactory::Units& newUnits, const double& factor) = 0;

    // Nothing happens for the current unit; keepValues relabels with factor 1.
    // The new unit is stored only after Scale has succeeded.
    void ChangeUnits(qnUnitsFactory::Units newUnits, bool keepValues);

    qnUnitsFactory::Units GetUnits() const { return m_units; }

private:
    qnUnitsFactory::Units m_units;
};

bool IsValidUnits(qnUnitsFactory::Units units);
// 1 for equal units, 1/25.4 from millimetres to inches, 25.4 back; qnmeasuresException 2146 otherwise.
double GetScaleFactor(qnUnitsFactory::Units from, qnUnitsFactory::Units to);
double GetInchToMmFactor();
double GetMmToInchFactor();
qnUnitsFactory::Units UnitsFromMetricFlag(bool metric);
} // namespace measures
