#pragma once
// Picks the approximation class of a tool's kind: a tool accepts the creator,
// which then holds the new approximation built with its two tolerances.
// Typed revolved tools and the generic revolved tool get their classes; a
// laser (a wire tool whose wire flag is clear) gets the end mill approximation
// of a substitute end mill that the approximation owns; wires, chain saws,
// generic sawing and generic extruded tools and the abstract tool get nothing;
// every other kind throws qncadcamException 2020.
#include "toolapprox/qnRevolvedToolApproximation.h"
#include "toolapprox/qnTypedToolKinds.h"

#include <tools/qnToolVisitor.h>

#include <misc/qnAutoPointer.h>

namespace cadcam
{
template <typename T> class qnRevolvedToolApproximationCreator;

template <> class qnRevolvedToolApproximationCreator<double> : public qnToolVisitor
{
public:
    using ApproximationPointer = misc::qnAutoPointer<qnRevolvedToolApproximation<double>>;

    qnRevolvedToolApproximationCreator(double chordTolerance, double profileTolerance);
    ~qnRevolvedToolApproximationCreator() override;

    using qnToolVisitor::Visit;
    void Visit(const qnChainSawTool& tool) override;
    void Visit(const qnGenericSawingTool& tool) override;
    void Visit(const qnWireTool& tool) override;
    void Visit(const qnGenericExtrudedTool& tool) override;
    void Visit(const qnGenericRevolvedTool& tool) override;
#define QN_DECLARE_TYPED_VISIT(Tool, Approximation) void Visit(const Tool& tool) override;
    QN_TYPED_REVOLVED_TOOL_KINDS(QN_DECLARE_TYPED_VISIT)
#undef QN_DECLARE_TYPED_VISIT
    void Visit(const qnTool& tool) override;

    // Empty until a visit creates an approximation; a later visit replaces it.
    // The pointer owns the approximation; a caller may take it over (Detach).
    const ApproximationPointer& GetResult() const
    {
        return m_result;
    }

private:
    ApproximationPointer m_result;
    double m_chordTolerance;
    double m_profileTolerance;
};
} // namespace cadcam
