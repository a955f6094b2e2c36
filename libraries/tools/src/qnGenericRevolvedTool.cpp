/*
 * Models a revolved tool as the base class's holder and arbor plus a shaft held in m_shaft. The
 * shaft is built from a part list or from one cutting and one non-cutting part; the default
 * constructor supplies none. Shoulder length, flute length and diameter are read from the shaft,
 * and the overall length adds the arbor to it. A copied tool gets a shaft object of its own.
 */
#include "tools/qnGenericRevolvedTool.h"

#include "tools/qnToolPartBuilders.h"

namespace cadcam
{
namespace
{
constexpr measures::qnUnitsFactory::Units kRevolvedMm = measures::qnUnitsFactory::Millimeters;

qnArborDefinition<double> DefaultArbor()
{
    qnArborDefinition<double> arbor(kRevolvedMm);
    MakeCylinderArbor(arbor, 1.0, 0.5, kRevolvedMm);
    return arbor;
}

qnHolderDefinition<double> DefaultHolder()
{
    qnHolderDefinition<double> holder(kRevolvedMm);
    MakeCylinderHolder(holder, 0.0, 0.0, kRevolvedMm);
    return holder;
}

misc::qnAutoPointer<qnToolShaft> CopyShaft(const misc::qnAutoPointer<qnToolShaft>& shaft)
{
    // A tool without shaft copies as one without shaft.
    if (shaft.IsNull())
        return misc::qnAutoPointer<qnToolShaft>();
    return misc::qnAutoPointer<qnToolShaft>(new qnToolShaft(*shaft));
}
} // namespace

qnGenericRevolvedTool::qnGenericRevolvedTool() : qnRevolvedTool(DefaultHolder(), DefaultArbor(), kRevolvedMm) {}

qnGenericRevolvedTool::qnGenericRevolvedTool(const qnHolderDefinition<double>& holder,
                                             const qnArborDefinition<double>& arbor,
                                             const qnToolShaft::PartList& shaftParts, Units units)
    : qnRevolvedTool(holder, arbor, units), m_shaft(new qnToolShaft(shaftParts))
{
}

// The shaft takes the cutting part first, the reverse of the order here. Both have the same type,
// so swapping them would still compile and exchange the two parts.
qnGenericRevolvedTool::qnGenericRevolvedTool(const qnHolderDefinition<double>& holder,
                                             const qnArborDefinition<double>& arbor,
                                             const qnToolPartDefinition<double>& nonCuttingPart,
                                             const qnToolPartDefinition<double>& cuttingPart, Units units)
    : qnRevolvedTool(holder, arbor, units), m_shaft(new qnToolShaft(cuttingPart, nonCuttingPart))
{
}

qnGenericRevolvedTool::qnGenericRevolvedTool(const qnGenericRevolvedTool& other)
    : qnRevolvedTool(other), m_shaft(CopyShaft(other.m_shaft))
{
}

qnGenericRevolvedTool& qnGenericRevolvedTool::operator=(const qnGenericRevolvedTool& other)
{
    if (this == &other)
        return *this;
    // The copy is made before the base is assigned: if creating it throws, this tool is still
    // unchanged.
    misc::qnAutoPointer<qnToolShaft> shaft = CopyShaft(other.m_shaft);
    qnRevolvedTool::operator=(other);
    m_shaft = shaft;
    return *this;
}

qnGenericRevolvedTool::~qnGenericRevolvedTool() = default;

void qnGenericRevolvedTool::Scale(const Units& newUnits, const double& factor)
{
    qnRevolvedTool::Scale(newUnits, factor);
    if (!m_shaft.IsNull())
        m_shaft->ChangeUnits(newUnits);
}

double qnGenericRevolvedTool::GetShoulderLength() const
{
    return m_shaft->GetTotalLength();
}

double qnGenericRevolvedTool::GetFluteLength() const
{
    return m_shaft->GetCuttingLength();
}

double qnGenericRevolvedTool::GetToolDiameter() const
{
    return m_shaft->GetCuttingDiameter();
}

// The arbor adds its height plus the lowest y of its planar box, or 0 for an uninitialised box.
// With a shoulder length of 40, an arbor height of 30 and a box starting at y = 5 the result is
// 75.
double qnGenericRevolvedTool::GetOverallLength() const
{
    const qnSolidDefinition<double>& arbor = GetArbor().GetSolidDefinition();
    const qn2dBoundingBox<double> box = arbor.GetPlanarBoundingBox();
    const double start = box.IsInitialized() ? box.min.y : 0.0;
    return GetShoulderLength() + arbor.GetHeight() + start;
}

void qnGenericRevolvedTool::AcceptVisitor(qnToolVisitor& visitor) const
{
    visitor.Visit(*this);
}
} // namespace cadcam
