#pragma once
// The root of the CNC tool tree. Consumers never test a tool's class: they
// let it accept a tool visitor or a branch visitor.
#include "tools/qnToolPartDefinition.h"
#include "tools/qnToolVisitor.h"

#include <measures/qnMeasurable.h>

namespace cadcam
{
class qnTool : public measures::qnMeasurable
{
public:
    using Units = measures::qnUnitsFactory::Units;

    // Units other than millimetres and inches throw qnmeasuresException 2141.
    explicit qnTool(Units units) : measures::qnMeasurable(units) {}
    qnTool(const qnTool& other) = default;
    qnTool& operator=(const qnTool& other) = default;
    ~qnTool() override;

    virtual const qnHolderDefinition<double>& GetHolder() const = 0;
    virtual const qnArborDefinition<double>& GetArbor() const = 0;
    virtual double GetShoulderLength() const = 0;
    virtual double GetOverallLength() const = 0;
    virtual double GetFluteLength() const = 0;
    virtual void AcceptBranchVisitor(qnToolBranchVisitor& visitor) const = 0;
    virtual void AcceptVisitor(qnToolVisitor& visitor) const = 0;
};
} // namespace cadcam
