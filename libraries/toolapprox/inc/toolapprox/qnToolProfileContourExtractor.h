#pragma once
// The exact half profile of a tool or of selected elements of it (x the
// distance from the axis, y the height above the tip), as the engine's tool
// elements and the NC logger read it. All work happens in the constructor: it
// copies the tool and keeps the approximation of the copy's kind built with
// both tolerances 0. Kinds without a profile (chain saw, generic sawing,
// generic extruded tools, wires) give empty pointers. The constructor throws
// for optic diamond and turning tools ("qnToolProfileContourExtractor: not
// implemented yet"), for the abstract tool ("Can't extract contour from
// abstract tool."), for generic tools (qncadcamException 2020) and passes on
// every failure of the approximation.
#include "toolapprox/qnToolElementFlags.h"
#include "toolapprox/qnTypedToolKinds.h"

#include <cadcam/qn2dContour.h>
#include <tools/qnTool.h>
#include <tools/qnToolVisitor.h>

#include <misc/qnAutoPointer.h>

#include <memory>

namespace cadcam
{
template <typename T> class qnRevolvedToolApproximation;

class qnToolProfileContourExtractor : public qnToolVisitor
{
public:
    explicit qnToolProfileContourExtractor(const qnTool& tool);
    qnToolProfileContourExtractor(const qnToolProfileContourExtractor&) = delete;
    qnToolProfileContourExtractor& operator=(const qnToolProfileContourExtractor&) = delete;
    ~qnToolProfileContourExtractor() override;

    // A new contour the caller owns (geometries not shared with anything),
    // empty when no flag is set; an empty pointer when the kind has no profile.
    misc::qnAutoPointer<qn2dContour<double>> GetProfileContour(const qnToolElementFlags& flags,
                                                               bool stacked) const;

    using qnToolVisitor::Visit;
    void Visit(const qnGenericTool& tool) override;
    void Visit(const qnChainSawTool& tool) override;
    void Visit(const qnGenericSawingTool& tool) override;
    void Visit(const qnWireTool& tool) override;
    void Visit(const qnGenericExtrudedTool& tool) override;
    void Visit(const qnGenericRevolvedTool& tool) override;
#define QN_DECLARE_TYPED_VISIT(Tool, Approximation) void Visit(const Tool& tool) override;
    QN_TYPED_REVOLVED_TOOL_KINDS(QN_DECLARE_TYPED_VISIT)
#undef QN_DECLARE_TYPED_VISIT
    void Visit(const qnTool& tool) override;
    void Default(const qnTool& tool) override;

private:
    void CopyAndApproximate(const qnTool& tool);

    // The approximation refers to the copy, so the copy is declared first and
    // released last.
    misc::qnAutoPointer<qnTool> m_toolCopy;
    std::unique_ptr<qnRevolvedToolApproximation<double>> m_approximation;
};
} // namespace cadcam
