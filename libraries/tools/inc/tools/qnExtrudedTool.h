#pragma once
// Base of the turning tools: an arbor and a holder of any shape, unchecked.
#include "tools/qnTool.h"
#include "tools/qnToolPartDefinition.h"

namespace cadcam
{
class qnExtrudedTool : public qnTool
{
public:
    qnExtrudedTool(const qnHolderDefinition<double>& holder, const qnArborDefinition<double>& arbor, Units units);
    // Empty revolved arbor and holder in these units.
    explicit qnExtrudedTool(Units units);
    qnExtrudedTool(const qnExtrudedTool& other) = default;
    qnExtrudedTool& operator=(const qnExtrudedTool& other) = default;
    ~qnExtrudedTool() override;

    void Scale(const Units& newUnits, const double& factor) override;
    const qnHolderDefinition<double>& GetHolder() const override { return m_holder; }
    const qnArborDefinition<double>& GetArbor() const override { return m_arbor; }
    void AcceptBranchVisitor(qnToolBranchVisitor& visitor) const override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

private:
    qnArborDefinition<double> m_arbor;
    qnHolderDefinition<double> m_holder;
};
} // namespace cadcam
