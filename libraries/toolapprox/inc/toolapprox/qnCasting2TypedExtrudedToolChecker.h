#pragma once
// Tells turning inserts (typed extruded tools) from every other tool kind: a
// tool accepts the checker, whose visits of the nine turning inserts do
// nothing; any other kind, the generic extruded and the abstract tool
// included, marks the checker as failed and, when it was asked to throw,
// throws misc::qnException "cadcam::qnToolCaster::qnCasting2TypedExtrudedToolChecker::Default:
// qnCasting2TypedExtrudedToolChecker: Illegal casting".
#include "toolapprox/qnTypedToolKinds.h"

#include <tools/qnToolVisitor.h>

namespace cadcam
{
namespace qnToolCaster
{
class qnCasting2TypedExtrudedToolChecker : public qnToolVisitor
{
public:
    explicit qnCasting2TypedExtrudedToolChecker(bool throwOnFailure) : m_throwOnFailure(throwOnFailure) {}
    ~qnCasting2TypedExtrudedToolChecker() override;

    using qnToolVisitor::Visit;
#define QN_DECLARE_TURNING_VISIT(Tool) void Visit(const Tool& tool) override;
    QN_TURNING_TOOL_KINDS(QN_DECLARE_TURNING_VISIT)
#undef QN_DECLARE_TURNING_VISIT
    void Default(const qnTool& tool) override;

    // True once a tool of another kind was visited.
    bool HasFailed() const
    {
        return m_failed;
    }

private:
    bool m_failed = false;
    bool m_throwOnFailure;
};
} // namespace qnToolCaster
} // namespace cadcam
