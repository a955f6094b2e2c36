/*
 * Supplies a concrete sawing tool that forwards holder, blade thickness and units to its base
 * class and hands itself to visitors. By default it has a zero-size cylinder holder and a
 * thickness of 5 mm. The shoulder, overall and flute length queries throw qncadcamException, so
 * callers must be ready for that.
 */
#include "tools/qnGenericSawingTool.h"

#include "tools/qnToolPartBuilders.h"

#include <cadcam/qncadcamException.h>

namespace cadcam
{
namespace
{
constexpr measures::qnUnitsFactory::Units kSawingMm = measures::qnUnitsFactory::Millimeters;

qnHolderDefinition<double> EmptyHolder()
{
    qnHolderDefinition<double> holder(kSawingMm);
    MakeCylinderHolder(holder, 0.0, 0.0, kSawingMm);
    return holder;
}
} // namespace

qnGenericSawingTool::qnGenericSawingTool() : qnSawingTool(EmptyHolder(), 5.0, kSawingMm) {}

qnGenericSawingTool::qnGenericSawingTool(const qnHolderDefinition<double>& holder,
                                         const double& bladeThickness, Units units)
    : qnSawingTool(holder, bladeThickness, units)
{
}

qnGenericSawingTool::~qnGenericSawingTool() = default;

double qnGenericSawingTool::GetShoulderLength() const
{
    throw qncadcamException(kThisFunctionalityIsNotImplementedYet);
}

double qnGenericSawingTool::GetOverallLength() const
{
    throw qncadcamException(kThisFunctionalityIsNotImplementedYet);
}

double qnGenericSawingTool::GetFluteLength() const
{
    throw qncadcamException(kThisFunctionalityIsNotImplementedYet);
}

void qnGenericSawingTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    // *this has the concrete type here, so overload resolution sees this class rather than the
    // base.
    visitor.Visit(*this);
}
} // namespace cadcam
