#pragma once
// Tools that turn about their axis. The arbor and the holder must have
// profiles that describe bodies of revolution; the constructor refuses
// others with qncadcamException 2106.
#include "tools/qnSolidDefinition.h"
#include "tools/qnTool.h"
#include "tools/qnToolPartDefinition.h"

namespace cadcam
{
class qnRevolvedTool : public qnTool
{
public:
    // Only revolved solids are examined; every other kind passes.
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

    class ArborValidator : public qnSolidDefinitionVisitorGetter<double>
    {
    public:
        void Visit(const qnWireSolidDefinition<double>&) override {}
        void Visit(const qnTurningSolidDefinition<double>&) override {}
        void Visit(const qnMeshSolidDefinition<double>&) override {}
        void Visit(const qnExtrudedSolidDefinition<double>&) override {}
        void Visit(const qnRevolvedSolidDefinition<double>& solid) override;
        void Visit(const qnSolidDefinition<double>&) override {}
    };

    qnRevolvedTool(const qnHolderDefinition<double>& holder, const qnArborDefinition<double>& arbor, Units units);
    // Deep copies of the parts, no validation.
    qnRevolvedTool(const qnRevolvedTool& other) = default;
    qnRevolvedTool& operator=(const qnRevolvedTool& other) = default;
    ~qnRevolvedTool() override;

    // Both parts convert (or relabel) from their own units.
    void Scale(const Units& newUnits, const double& factor) override;
    const qnHolderDefinition<double>& GetHolder() const override { return m_holder; }
    const qnArborDefinition<double>& GetArbor() const override { return m_arbor; }
    void AcceptBranchVisitor(qnToolBranchVisitor& visitor) const override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;
    virtual double GetToolDiameter() const = 0;
    virtual void ValidateHolder(const qnToolPartDefinition<double>& holder) const;
    virtual void ValidateArbor(const qnToolPartDefinition<double>& arbor) const;

private:
    qnArborDefinition<double> m_arbor;
    qnHolderDefinition<double> m_holder;
};
} // namespace cadcam
