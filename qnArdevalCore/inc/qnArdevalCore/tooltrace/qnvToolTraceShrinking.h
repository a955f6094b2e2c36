#pragma once
// Cutting a trace down to a parameter range, and the length of the tip's
// path, for every trace kind.
//
// Shrink changes the trace in place so that it covers [tStart, tEnd] of its
// old parameter (tStart raised to 0, tEnd lowered to 1) and keeps its kind; a
// range that is inverted or lies wholly outside [0, 1] is refused. Every
// failure throws before anything changes: the trace is left as it was.
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

namespace Ardeval
{
class qnvToolTraceShrinking
{
public:
    // Throws "tStart <= tEnd not assured in qnvToolTraceShrinking::Shrink!"
    // and "tStart <= 1 and tEnd >= 0 not assured in
    // qnvToolTraceShrinking::Shrink!"; the interpolators' own failures pass.
    static void Shrink(qnvToolTrace& trace, float tStart, float tEnd);
};

namespace ToolTraceUtil
{
// The length of the path the tool tip travels; helices and helix threads as
// helices of their mean radius measured across their axis. Grinding threads
// and traces of no known kind throw.
float ComputeTipTranslationLength(const qnvToolTrace& trace);
} // namespace ToolTraceUtil
} // namespace Ardeval
