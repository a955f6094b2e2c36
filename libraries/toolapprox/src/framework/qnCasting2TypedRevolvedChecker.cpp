/*
 * Guards a downcast to qnTypedRevolvedTool: visiting one of the listed kinds simply returns, and
 * the two fallbacks throw. BuildUpperProfile runs it right before its static_cast, which checks
 * nothing itself.
 */
#include "toolapprox/qnCasting2TypedRevolvedChecker.h"

#include <tools/qnArcProfileMills.h>
#include <tools/qnTypedRevolvedTools.h>

#include <misc/qnException.h>

namespace cadcam
{
namespace qnToolCaster
{
qnCasting2TypedRevolvedChecker::~qnCasting2TypedRevolvedChecker() = default;

// An empty body means acceptance, so a kind added to the list passes here at once and must really
// derive from qnTypedRevolvedTool.
#define QN_DEFINE_TYPED_VISIT(Tool, Approximation)                                                           \
    void qnCasting2TypedRevolvedChecker::Visit(const Tool&) {}
QN_TYPED_REVOLVED_TOOL_KINDS(QN_DEFINE_TYPED_VISIT)
#undef QN_DEFINE_TYPED_VISIT

void qnCasting2TypedRevolvedChecker::Visit(const qnTool&)
{
    throw misc::qnException(
        0, misc::qnstring(L"cadcam::qnToolCaster::qnCasting2TypedRevolvedChecker::Visit: "
                          L"Illegal casting of qnTool& to qnTypedRevolvedTool& type object"));
}

void qnCasting2TypedRevolvedChecker::Default(const qnTool&)
{
    throw misc::qnException(0,
                            misc::qnstring(L"cadcam::qnToolCaster::qnCasting2TypedRevolvedChecker::Default: "
                                           L"qnCasting2TypedRevolvedChecker: illegal casting"));
}
} // namespace qnToolCaster
} // namespace cadcam
