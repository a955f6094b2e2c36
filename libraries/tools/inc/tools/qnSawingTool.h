#pragma once
// Base of the sawing tools: a holder, an arbor and a blade. Unlike the
// revolved tools a saw keeps its holder as its first part.
#include "tools/qnSolidDefinition.h"
#include "tools/qnTool.h"
#include "tools/qnToolPartDefinition.h"

namespace cadcam
{
class qnSawingTool : public qnTool
{
public:
    // Only revolved holders are examined; every other kind passes.
    class HolderValidator : public qnSolidDefinitionVisitorGetter<double>
    {
    public:
        void Visit(const qnWireSolidDefinition<double>&) override {}
        void Visit(const qnTurningSolidDefinition<double>&) override {}
        void Visit(const qnMeshSolidDefinition<double>&) override {}
        void Visit(const qnExtrudedSolidDefinition<double>&) override {}
        void Visit(const qnRevolvedSolidDefinition<double>& solid) override;
        void Visit(const qnSolidDefinition<double>&) override {}
    };

    // The arbor is empty, in the holder's units. A bad holder or a blade
    // thickness of 1e-12 or less gives qncadcamException 2300 with the cause.
    qnSawingTool(const qnHolderDefinition<double>& holder, double bladeThickness, Units units);
    qnSawingTool(const qnSawingTool& other) = default;
    qnSawingTool& operator=(const qnSawingTool& other) = default;
    ~qnSawingTool() override;

    // The holder converts (or relabels) from its own units and the blade
    // thickness follows the tool's; the empty arbor keeps its units.
    void Scale(const Units& newUnits, const double& factor) override;
    const qnHolderDefinition<double>& GetHolder() const override { return m_holder; }
    const qnArborDefinition<double>& GetArbor() const override { return m_arbor; }
    void AcceptBranchVisitor(qnToolBranchVisitor& visitor) const override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;
    virtual void ValidateHolder(const qnToolPartDefinition<double>& holder) const;

    double GetBladeThickness() const { return m_bladeThickness; }

private:
    qnHolderDefinition<double> m_holder;
    qnArborDefinition<double> m_arbor;
    double m_bladeThickness;
};

// Saws described by blade dimensions.
class qnTypedSawingTool : public qnSawingTool
{
public:
    qnTypedSawingTool(const qnHolderDefinition<double>& holder, const double& bladeThickness,
                      const Units& units)
        : qnSawingTool(holder, bladeThickness, units)
    {
    }
    qnTypedSawingTool(const qnTypedSawingTool& other) = default;
    qnTypedSawingTool& operator=(const qnTypedSawingTool& other) = default;
    ~qnTypedSawingTool() override;

    // Whether the blade is a disc rather than a band.
    virtual bool IsCircularSaw() const = 0;
};
} // namespace cadcam
