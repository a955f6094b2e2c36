/*
 * Assembles a tool from a holder, an arbor and a cutting part that may arrive as a general tool
 * part definition. The overall length comes from the planar boxes of the solids, with the holder
 * asked first and the cutting part as fallback.
 */
#include "tools/qnGenericExtrudedTool.h"

#include "tools/qnToolPartBuilders.h"

namespace cadcam
{
namespace
{
constexpr measures::qnUnitsFactory::Units kExtrudedMm = measures::qnUnitsFactory::Millimeters;

qnCuttingPartDefinition<double> MakeCuttingPart(const qnToolPartDefinition<double>& source)
{
    qnCuttingPartDefinition<double> part(source.GetSolidDefinition());
    // Assigning through the base reference copies only the measurable part of the source, leaving
    // the solid definition passed to the constructor untouched.
    static_cast<measures::qnMeasurable&>(part) = source;
    return part;
}

qnArborDefinition<double> EmptyArbor()
{
    // A zero-sized cylinder stands in when no arbor is given, so both constructors share one path.
    qnArborDefinition<double> arbor(kExtrudedMm);
    MakeCylinderArbor(arbor, 0.0, 0.0, kExtrudedMm);
    return arbor;
}

// The planar extent along the axis of a solid with a height and a profile, else nothing.
bool GetAxialExtent(const qnSolidDefinition<double>& solid, double& extent)
{
    // On a false return extent is left unchanged. An exact zero height rejects the solid before
    // its box is requested.
    if (solid.GetHeight() == 0.0)
        return false;
    const qn2dBoundingBox<double> box = solid.GetPlanarBoundingBox();
    if (!box.IsInitialized())
        return false;
    // The profile's y direction is taken as the tool axis.
    extent = box.GetLengthY();
    return true;
}
} // namespace

qnGenericExtrudedTool::qnGenericExtrudedTool() : qnExtrudedTool(kExtrudedMm), m_cuttingPart(kExtrudedMm) {}

qnGenericExtrudedTool::qnGenericExtrudedTool(const qnToolPartDefinition<double>& cuttingPart,
                                             const qnArborDefinition<double>& arbor,
                                             const qnHolderDefinition<double>& holder, Units units)
    : qnExtrudedTool(holder, arbor, units), m_cuttingPart(MakeCuttingPart(cuttingPart))
{
}

qnGenericExtrudedTool::qnGenericExtrudedTool(const qnToolPartDefinition<double>& cuttingPart,
                                             const qnHolderDefinition<double>& holder, Units units)
    : qnGenericExtrudedTool(cuttingPart, EmptyArbor(), holder, units)
{
}

qnGenericExtrudedTool::~qnGenericExtrudedTool() = default;

void qnGenericExtrudedTool::Scale(const Units& newUnits, const double& factor)
{
    // The base class handles its own parts first; the cutting part belongs to this class and has
    // to be converted separately.
    qnExtrudedTool::Scale(newUnits, factor);
    m_cuttingPart.ChangeUnits(newUnits, factor == 1.0);
}

double qnGenericExtrudedTool::GetOverallLength() const
{
    const qnSolidDefinition<double>& holder = GetHolder().GetSolidDefinition();
    double extent = 0.0;
    // A usable holder decides the result alone: a box length of 80 and a height of 15 give 65. The
    // cutting part's extent is returned without such a deduction.
    if (GetAxialExtent(holder, extent))
        return extent - holder.GetHeight();
    if (GetAxialExtent(m_cuttingPart.GetSolidDefinition(), extent))
        return extent;
    return 0.0;
}

void qnGenericExtrudedTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}
} // namespace cadcam
