#pragma once
// Safe views of a tool as a turning insert (typed extruded tool) or as a
// generic extruded tool, decided by the tool visitor instead of run-time type
// tests. The typed-extruded checker is the tool library's; the generic one
// accepts only the generic extruded tool and throws for every other kind:
// "cadcam::qnToolCaster::qnCastingToGenericExtrudedChecker::Default:
// qnCastingToExtrudedChecker: Illegal casting".
#include <toolapprox/qnCasting2TypedExtrudedToolChecker.h>

#include <tools/qnToolVisitor.h>

namespace cadcam
{
class qnTool;
class qnTypedExtrudedTool;
class qnGenericExtrudedTool;

namespace qnToolCaster
{
class qnCastingToGenericExtrudedChecker : public qnToolVisitor
{
public:
    ~qnCastingToGenericExtrudedChecker() override;

    using qnToolVisitor::Visit;
    void Visit(const qnGenericExtrudedTool& tool) override;
    void Default(const qnTool& tool) override;
};

// True for the nine turning inserts; never throws.
bool IsTypedExtrudedTool(const qnTool& tool);
// The same tool as a turning insert; any other kind throws the typed checker's error.
const qnTypedExtrudedTool& CastToTypedExtrudedTool(const qnTool& tool);
// The same tool as a generic extruded tool; any other kind throws.
const qnGenericExtrudedTool& CastToGenericExtrudedTool(const qnTool& tool);
} // namespace qnToolCaster
} // namespace cadcam
