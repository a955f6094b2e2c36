#pragma once
// Questions asked of a trace before it is cut. The tool axis of a frame is +Z
// turned by its orientation; its spin is MATH::Quaternion::GetAngleAroundZ in
// degrees. No query changes the trace; a trace of no known kind makes the two
// queries that dispatch on the kind throw misc::qnException with their texts.
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

namespace Ardeval
{
namespace ToolTraceUtil
{
// The kind codes of GetToolTraceType.
enum ToolTraceType : int
{
    kOtherToolTrace = 0,
    kGeneralLinearToolTrace = 1,
    kRevolvedLinearToolTrace = 2,
    kThreadToolTrace = 3,
    kTwoPointHelixToolTrace = 4,
    kSweepHelixToolTrace = 5,
    kGrindingThreadToolTrace = 6
};

int GetToolTraceType(const qnvToolTrace& trace);
// A thread trace that is to be cut as a helix with a pitch away from 0.
bool IsHelixThreadCut(const qnvToolTrace& trace);
bool IsGrindingThreadCut(const qnvToolTrace& trace);
// Whether the tool axis moves by more than the tolerance between the start
// and end frames, or else the spin by more than it (in degrees, unwrapped).
bool Is5Axis(const qnvToolTrace& trace, float tolerance);
// A constant tool axis and a translation against it (revolved and general
// linear traces only; the other concrete kinds answer false).
bool IsDrillingAlongOrientation(const qnvToolTrace& trace);
// Whether the tip rises along the starting tool axis by no more than the
// tolerance (the chord for helices, the unrotated travel for threads; true
// for grinding threads); normalize measures the unit translation.
bool TipIsMovingStartOrientationDownwards(const qnvToolTrace& trace, float tolerance, bool normalize);
// The revolved rule on the trace's revolved form.
bool IsPlanarToOrientation(const qnvGeneralLinearToolTrace& trace, float tolerance);
} // namespace ToolTraceUtil
} // namespace Ardeval
