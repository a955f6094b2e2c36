/*
 * Holds a wire's diameter and length with a flag and passes itself to tool visitors; asking it for
 * a holder or an arbor throws.
 */
#include "tools/qnWireTool.h"

#include <misc/qnException.h>

namespace cadcam
{
qnWireTool::qnWireTool()
    : qnTool(measures::qnUnitsFactory::Millimeters), m_wireDiameter(0.0f), m_wireLength(0.0f), m_isWire(true)
{
}

qnWireTool::qnWireTool(float wireDiameter, float wireLength, Units units, bool isWire)
    : qnTool(units), m_wireDiameter(wireDiameter), m_wireLength(wireLength), m_isWire(isWire)
{
}

qnWireTool::~qnWireTool() = default;

void qnWireTool::Scale(const Units&, const double& factor)
{
    // The product is formed in double and then narrowed to float, so each scaling may round.
    m_wireDiameter = static_cast<float>(m_wireDiameter * factor);
    m_wireLength = static_cast<float>(m_wireLength * factor);
}

const qnHolderDefinition<double>& qnWireTool::GetHolder() const
{
    throw misc::qnException(0, "WireTool has no holder!");
}

const qnArborDefinition<double>& qnWireTool::GetArbor() const
{
    throw misc::qnException(0, "WireTool has no arbor!");
}

void qnWireTool::AcceptBranchVisitor(qnToolBranchVisitor& visitor) const
{
    visitor.Visit(*this);
}

void qnWireTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    // Here *this has the static type qnWireTool, which selects the visitor's overload, so this
    // body cannot simply move to the base class.
    visitor.Visit(*this);
}
} // namespace cadcam
