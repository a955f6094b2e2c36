/*
 * Supplies steps that the approximations of the single tool kinds can share: the radius reduced by
 * the profile tolerance, the outline above the tip, and the cut of a profile into a cutting and a
 * non-cutting part.
 */
#include "toolapprox/qnKindApproximation.h"

#include "qnApproximationConstants.h"
#include "toolapprox/qnProfileContourHelpers.h"
#include "toolapprox/qnTypedToolKinds.h"

#include <tools/qnArcProfileMills.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnTypedRevolvedTools.h>

#include <misc/qnException.h>

namespace cadcam
{
template <typename Tool>
qnKindApproximation<Tool>::qnKindApproximation(const Tool& tool, double chordTolerance,
                                               double profileTolerance)
    : qnRevolvedToolApproximation<double>(tool, chordTolerance, profileTolerance), m_kindTool(tool)
{
}

template <typename Tool> qnKindApproximation<Tool>::~qnKindApproximation() = default;

template <typename Tool> double qnKindApproximation<Tool>::GetShrunkToolRadius(const wchar_t* message) const
{
    // A diameter of 10 with a tolerance of 0.1 gives 4.9; a tolerance that uses up the whole
    // radius ends in an exception with the caller's message.
    const double radius = m_kindTool.GetToolDiameter() * 0.5 - GetProfileTolerance();
    if (radius <= approx::kGeometryEpsilon)
        throw misc::qnException(0, misc::qnstring(message));
    return radius;
}

template <typename Tool>
void qnKindApproximation<Tool>::AppendUpperProfile(Contour& profile, const Point& e) const
{
    AppendMembers(profile, BuildUpperProfile(e, m_kindTool));
}

template <typename Tool> void qnKindApproximation<Tool>::CutAtFluteLength(const Contour& profile)
{
    SplitAtHeight(profile, m_kindTool.GetFluteLength(), m_cuttingPart, m_nonCuttingPart);
}

// The member templates are defined only in this source file, so a kind without an instantiation
// here fails to link.
#define QN_INSTANTIATE_FRAME(Tool, Approximation) template class qnKindApproximation<Tool>;
QN_TYPED_REVOLVED_TOOL_KINDS(QN_INSTANTIATE_FRAME)
#undef QN_INSTANTIATE_FRAME
template class qnKindApproximation<qnGenericRevolvedTool>;
} // namespace cadcam
