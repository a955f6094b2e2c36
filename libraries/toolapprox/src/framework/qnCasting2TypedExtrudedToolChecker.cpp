/*
 * Tells whether a tool is one of the turning inserts by visiting it: the kinds in
 * QN_TURNING_TOOL_KINDS do nothing, and whatever reaches Default counts as an illegal cast.
 */
#include "toolapprox/qnCasting2TypedExtrudedToolChecker.h"

#include <misc/qnException.h>

namespace cadcam
{
namespace qnToolCaster
{
qnCasting2TypedExtrudedToolChecker::~qnCasting2TypedExtrudedToolChecker() = default;

#define QN_DEFINE_TURNING_VISIT(Tool)                                                                        \
    void qnCasting2TypedExtrudedToolChecker::Visit(const Tool&) {}
QN_TURNING_TOOL_KINDS(QN_DEFINE_TURNING_VISIT)
#undef QN_DEFINE_TURNING_VISIT

void qnCasting2TypedExtrudedToolChecker::Default(const qnTool&)
{
    // Set before the throw, so the flag records the failure in both modes.
    m_failed = true;
    if (m_throwOnFailure)
        throw misc::qnException(
            0,
            misc::MakeErrorMessage("cadcam::qnToolCaster::qnCasting2TypedExtrudedToolChecker::Default",
                                   misc::qnstring(L"qnCasting2TypedExtrudedToolChecker: Illegal casting")));
}
} // namespace qnToolCaster
} // namespace cadcam
