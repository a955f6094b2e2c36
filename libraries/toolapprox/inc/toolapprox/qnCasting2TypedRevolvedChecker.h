#pragma once
// Guards steps that need typed revolved dimensions: a tool accepts the checker,
// which returns for the 22 typed revolved kinds and throws misc::qnException
// for every other kind ("...::Default: qnCasting2TypedRevolvedChecker: illegal
// casting"; for a tool seen only as qnTool "...::Visit: Illegal casting of
// qnTool& to qnTypedRevolvedTool& type object").
#include "toolapprox/qnTypedToolKinds.h"

#include <tools/qnToolVisitor.h>

namespace cadcam
{
namespace qnToolCaster
{
class qnCasting2TypedRevolvedChecker : public qnToolVisitor
{
public:
    qnCasting2TypedRevolvedChecker() = default;
    ~qnCasting2TypedRevolvedChecker() override;

    using qnToolVisitor::Visit;
#define QN_DECLARE_TYPED_VISIT(Tool, Approximation) void Visit(const Tool& tool) override;
    QN_TYPED_REVOLVED_TOOL_KINDS(QN_DECLARE_TYPED_VISIT)
#undef QN_DECLARE_TYPED_VISIT
    void Visit(const qnTool& tool) override;
    void Default(const qnTool& tool) override;
};
} // namespace qnToolCaster
} // namespace cadcam
