/*
 * Implements the switch between millimetres and inches for objects that carry lengths, together
 * with the exception that reports unit errors. ChangeUnits validates the target, picks a factor,
 * lets the derived class rescale through Scale and then records the unit. Error codes become texts
 * through a catalogue shared by all exceptions of the class.
 */
#include "measures/qnMeasurable.h"

#include "measures/qnmeasuresException.h"

namespace
{
constexpr misc::qnCatalogueEntry kMeasuresCatalogue[] = {QN_MEASURES_CATALOGUE(QN_CATALOGUE_ENTRY)};

constexpr double kInchToMm = 25.4;
constexpr double kMmToInch = 1.0 / 25.4;
} // namespace

const misc::qnMessageCatalogue& qnmeasuresException::Catalogue()
{
    // Built on the first call, so it does not depend on the initialisation order of other static
    // objects.
    static const misc::qnMessageCatalogue catalogue(kMeasuresCatalogue, sizeof(kMeasuresCatalogue) /
                                                                            sizeof(kMeasuresCatalogue[0]));
    return catalogue;
}

qnmeasuresException::qnmeasuresException(std::int32_t code, const misc::qnException* previous)
    : misc::qnException(code, misc::qnstring(misc::kUnknownErrorText), previous)
{
    // Replaces the general text given to the base class with the one found for the code.
    SetMessage(misc::qnstring(Catalogue().Lookup(code)));
}

void qnmeasuresException::Clone(misc::qnAutoPointer<misc::qnException>& target) const
{
    target = misc::qnAutoPointer<misc::qnException>(new qnmeasuresException(*this));
}

namespace measures
{
bool IsValidUnits(qnUnitsFactory::Units units)
{
    return units == qnUnitsFactory::Millimeters || units == qnUnitsFactory::Inches;
}

qnMeasurable::qnMeasurable(qnUnitsFactory::Units units) : m_units(units)
{
    if (!IsValidUnits(units))
        throw qnmeasuresException(kUnknownUnits);
}

qnMeasurable::~qnMeasurable() = default;

void qnMeasurable::ChangeUnits(qnUnitsFactory::Units newUnits, bool keepValues)
{
    if (newUnits == m_units)
        return;
    if (!IsValidUnits(newUnits))
        throw qnmeasuresException(kUnknownUnits);
    // Without keepValues, 50.8 millimetres get the factor 1 / 25.4 and become 2 inches.
    const double factor = keepValues ? 1.0 : GetScaleFactor(m_units, newUnits);
    Scale(newUnits, factor);
    m_units = newUnits;
}

double GetScaleFactor(qnUnitsFactory::Units from, qnUnitsFactory::Units to)
{
    // Equal units return before any validity check, so even an unknown unit paired with itself
    // gives 1.
    if (from == to)
        return 1.0;
    if (from == qnUnitsFactory::Millimeters && to == qnUnitsFactory::Inches)
        return kMmToInch;
    if (from == qnUnitsFactory::Inches && to == qnUnitsFactory::Millimeters)
        return kInchToMm;
    throw qnmeasuresException(kUndefinedScaleFactor);
}

double GetInchToMmFactor()
{
    return kInchToMm;
}
double GetMmToInchFactor()
{
    return kMmToInch;
}

qnUnitsFactory::Units UnitsFromMetricFlag(bool metric)
{
    return metric ? qnUnitsFactory::Millimeters : qnUnitsFactory::Inches;
}
} // namespace measures
