#pragma once
// The wire of a wire-cutting machine, or a laser treated as a wire: a
// diameter and a length, no holder, no arbor.
#include "tools/qnTool.h"

namespace cadcam
{
class qnWireTool : public qnTool
{
public:
    // Millimetres, diameter and length 0, a wire; readers assign the rest.
    qnWireTool();
    // isWire false stands for a laser.
    qnWireTool(float wireDiameter, float wireLength, Units units, bool isWire);
    qnWireTool(const qnWireTool& other) = default;
    qnWireTool& operator=(const qnWireTool& other) = default;
    ~qnWireTool() override;

    void Scale(const Units& newUnits, const double& factor) override;
    // Both throw: a wire has neither.
    const qnHolderDefinition<double>& GetHolder() const override;
    const qnArborDefinition<double>& GetArbor() const override;
    // All three are the wire length.
    double GetShoulderLength() const override { return m_wireLength; }
    double GetOverallLength() const override { return m_wireLength; }
    double GetFluteLength() const override { return m_wireLength; }
    void AcceptBranchVisitor(qnToolBranchVisitor& visitor) const override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    float GetWireDiameter() const { return m_wireDiameter; }
    float GetWireLength() const { return m_wireLength; }
    bool IsWire() const { return m_isWire; }

private:
    float m_wireDiameter;
    float m_wireLength;
    bool m_isWire;
};
} // namespace cadcam
