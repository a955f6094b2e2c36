/*
 * Turns a tool into a half profile with two dispatches in the constructor: the tool calls back the
 * Visit overload of its kind, then a private clone of it is sent to a creator that picks the
 * approximation. Either the constructor throws or the object is ready, and its state does not
 * change afterwards. GetProfileContour only reads the kept approximation and hands out copies.
 */
#include "toolapprox/qnToolProfileContourExtractor.h"

#include "toolapprox/qnRevolvedToolApproximation.h"
#include "toolapprox/qnRevolvedToolApproximationCreator.h"

#include <cadcam/qnGeometryCopy.h>
#include <tools/qnArcProfileMills.h>
#include <tools/qnChainSawTool.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnGenericSawingTool.h>
#include <tools/qnGenericTool.h>
#include <tools/qnToolCloner.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireTool.h>

#include <misc/qnException.h>

namespace cadcam
{
qnToolProfileContourExtractor::qnToolProfileContourExtractor(const qnTool& tool)
{
    // The callback reaches this class's own overrides because its constructor body is already
    // running, with both members still empty.
    tool.AcceptVisitor(*this);
}

// Defined here because deleting the unique pointer's target needs the complete approximation
// class, which the header only forward declares.
qnToolProfileContourExtractor::~qnToolProfileContourExtractor() = default;

misc::qnAutoPointer<qn2dContour<double>>
qnToolProfileContourExtractor::GetProfileContour(const qnToolElementFlags& flags, bool stacked) const
{
    if (!m_approximation)
        return misc::qnAutoPointer<qn2dContour<double>>();
    return misc::qnAutoPointer<qn2dContour<double>>(new qn2dContour<double>(
        qnGeometryCopy::CopyContour(m_approximation->GetToolContour(flags, stacked))));
}

void qnToolProfileContourExtractor::CopyAndApproximate(const qnTool& tool)
{
    qnToolCloner cloner(m_toolCopy);
    tool.AcceptVisitor(cloner);
    qnRevolvedToolApproximationCreator<double> creator(0.0, 0.0);
    // The creator must visit the clone, not the argument: the approximation keeps a reference to
    // the tool it is given, and the argument may die before the extractor.
    m_toolCopy->AcceptVisitor(creator);
    misc::qnAutoPointer<qnRevolvedToolApproximation<double>> result = creator.GetResult();
    // Taken out of the shared pointer: from here on the extractor alone deletes it.
    if (result)
        m_approximation.reset(result.Detach());
}

void qnToolProfileContourExtractor::Visit(const qnGenericTool& tool)
{
    CopyAndApproximate(tool);
}
void qnToolProfileContourExtractor::Visit(const qnChainSawTool& tool)
{
    CopyAndApproximate(tool);
}
void qnToolProfileContourExtractor::Visit(const qnGenericSawingTool& tool)
{
    CopyAndApproximate(tool);
}
void qnToolProfileContourExtractor::Visit(const qnWireTool& tool)
{
    CopyAndApproximate(tool);
}
void qnToolProfileContourExtractor::Visit(const qnGenericExtrudedTool& tool)
{
    CopyAndApproximate(tool);
}
void qnToolProfileContourExtractor::Visit(const qnGenericRevolvedTool& tool)
{
    CopyAndApproximate(tool);
}

#define QN_DEFINE_TYPED_VISIT(Tool, Approximation)                                                           \
    void qnToolProfileContourExtractor::Visit(const Tool& tool)                                              \
    {                                                                                                        \
        CopyAndApproximate(tool);                                                                            \
    }
QN_TYPED_REVOLVED_TOOL_KINDS(QN_DEFINE_TYPED_VISIT)
#undef QN_DEFINE_TYPED_VISIT

void qnToolProfileContourExtractor::Visit(const qnTool&)
{
    throw misc::qnException(0, misc::qnstring(L"Can't extract contour from abstract tool."));
}

void qnToolProfileContourExtractor::Default(const qnTool&)
{
    // Thrown while the constructor runs, so no extractor ever exists for such a kind.
    throw misc::qnException(0, misc::qnstring(L"qnToolProfileContourExtractor: not implemented yet"));
}
} // namespace cadcam
