#pragma once
// A turning tool whose cutting body is one free part, usually extruded.
#include "tools/qnExtrudedTool.h"
#include "tools/qnToolPartDefinition.h"

namespace cadcam
{
class qnGenericExtrudedTool : public qnExtrudedTool
{
public:
    // Millimetres; arbor, holder and cutting part are empty revolved parts.
    qnGenericExtrudedTool();
    // The cutting part becomes a cutting part holding a copy of the given part's solid.
    qnGenericExtrudedTool(const qnToolPartDefinition<double>& cuttingPart,
                          const qnArborDefinition<double>& arbor, const qnHolderDefinition<double>& holder,
                          Units units);
    // With an empty arbor in millimetres, whatever the tool's units.
    qnGenericExtrudedTool(const qnToolPartDefinition<double>& cuttingPart,
                          const qnHolderDefinition<double>& holder, Units units);
    qnGenericExtrudedTool(const qnGenericExtrudedTool& other) = default;
    qnGenericExtrudedTool& operator=(const qnGenericExtrudedTool& other) = default;
    ~qnGenericExtrudedTool() override;

    void Scale(const Units& newUnits, const double& factor) override;
    double GetShoulderLength() const override { return 0.0; }
    // The holder's planar extent beyond its height, else the cutting part's
    // planar extent, else 0.
    double GetOverallLength() const override;
    double GetFluteLength() const override { return 0.0; }
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    const qnCuttingPartDefinition<double>& GetCuttingPart() const { return m_cuttingPart; }

private:
    qnCuttingPartDefinition<double> m_cuttingPart;
};
} // namespace cadcam
