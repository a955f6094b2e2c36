/*
 * Checks by visitor that a tool has the wanted extruded type before it is cast to that type. A
 * checker visits the tool first, and the static_cast after it relies on the checker having thrown
 * for a wrong type. IsTypedExtrudedTool asks the same question without casting.
 */
#include "qnArdevalCore/tooltrace/qnToolCaster.h"

#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnTypedExtrudedTool.h>

#include <misc/qnException.h>

namespace cadcam
{
namespace qnToolCaster
{
qnCastingToGenericExtrudedChecker::~qnCastingToGenericExtrudedChecker() = default;

// The accepted type passes by doing nothing here; a tool routed to Default throws.
void qnCastingToGenericExtrudedChecker::Visit(const qnGenericExtrudedTool&) {}

void qnCastingToGenericExtrudedChecker::Default(const qnTool&)
{
    throw misc::qnException(
        0, misc::MakeErrorMessage("cadcam::qnToolCaster::qnCastingToGenericExtrudedChecker::Default",
                                  misc::qnstring(L"qnCastingToExtrudedChecker: Illegal casting")));
}

bool IsTypedExtrudedTool(const qnTool& tool)
{
    qnCasting2TypedExtrudedToolChecker checker(false);
    tool.AcceptVisitor(checker);
    return !checker.HasFailed();
}

const qnTypedExtrudedTool& CastToTypedExtrudedTool(const qnTool& tool)
{
    qnCasting2TypedExtrudedToolChecker checker(true);
    tool.AcceptVisitor(checker);
    return static_cast<const qnTypedExtrudedTool&>(tool);
}

const qnGenericExtrudedTool& CastToGenericExtrudedTool(const qnTool& tool)
{
    qnCastingToGenericExtrudedChecker checker;
    tool.AcceptVisitor(checker);
    return static_cast<const qnGenericExtrudedTool&>(tool);
}
} // namespace qnToolCaster
} // namespace cadcam
