#pragma once
// A revolved tool whose body is a shaft of user-given cutting and
// non-cutting parts instead of parameters.
#include "tools/qnRevolvedTool.h"
#include "tools/qnToolShaft.h"

#include <misc/qnAutoPointer.h>

namespace cadcam
{
class qnGenericRevolvedTool : public qnRevolvedTool
{
public:
    // Millimetres, a small cylinder arbor, an empty holder and no shaft; the
    // shaft queries throw the null-pointer error until a tool is assigned.
    qnGenericRevolvedTool();
    // The shaft shares the listed parts after checking them.
    qnGenericRevolvedTool(const qnHolderDefinition<double>& holder, const qnArborDefinition<double>& arbor,
                          const qnToolShaft::PartList& shaftParts, Units units);
    // The shaft holds copies: the cutting part first, then the non-cutting part.
    qnGenericRevolvedTool(const qnHolderDefinition<double>& holder, const qnArborDefinition<double>& arbor,
                          const qnToolPartDefinition<double>& nonCuttingPart,
                          const qnToolPartDefinition<double>& cuttingPart, Units units);
    // Deep copies of the parts and of the shaft.
    qnGenericRevolvedTool(const qnGenericRevolvedTool& other);
    qnGenericRevolvedTool& operator=(const qnGenericRevolvedTool& other);
    ~qnGenericRevolvedTool() override;

    // The shaft parts always convert from their own units, even when the
    // arbor and the holder are only relabelled.
    void Scale(const Units& newUnits, const double& factor) override;
    double GetShoulderLength() const override;
    // Shoulder length plus the arbor's height and the start of its profile.
    double GetOverallLength() const override;
    double GetFluteLength() const override;
    double GetToolDiameter() const override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    const qnToolShaft& GetShaft() const { return *m_shaft; }
    qnToolShaft::PartsWithPositions GetCuttingParts() const { return m_shaft->GetCuttingParts(); }
    qnToolShaft::PartsWithPositions GetNonCuttingParts() const { return m_shaft->GetNonCuttingParts(); }
    qnToolShaft::PartsWithPositions GetPartsWithPositions() const { return m_shaft->GetPartsWithPositions(); }
    // The lowest point of the stacked profiles.
    double GetShaftBottom() const { return m_shaft->GetBottom(); }

private:
    misc::qnAutoPointer<qnToolShaft> m_shaft;
};
} // namespace cadcam
