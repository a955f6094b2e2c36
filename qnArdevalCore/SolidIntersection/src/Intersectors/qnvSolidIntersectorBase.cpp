/*
 * Carries one tool move at a time through the steps that the concrete intersectors share.
 * Intersect compares the start of a move with the stored end of the previous one, closes the open
 * run where they differ, sets the scan range and hands the cutting to IntersectMove. The last end,
 * the run flag and the last request survive between calls, so the order of moves matters. Finish
 * closes a run that is still open and flushes the buffer.
 */
#include "SolidIntersection/Intersectors/qnvSolidIntersectorBase.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
bool AsksImmediate(const qnvIntersectionRequest& request)
{
    return request.applyImmediately || request.options.useSharedBuffer;
}
} // namespace

// Rounds a millionth of m down to a power of ten: m = 250 gives 2.5e-4, whose logarithm of about
// -3.6 floors to -4, so the result is 1e-4. The negated test also catches NaN.
float qnvSolidIntersectorBase::PrecisionFor(float m)
{
    // A field at the origin with no extent has no scale; keep a millionth.
    if (!(m > 0.0f))
        return 1e-6f;
    return float(std::pow(10.0, std::floor(std::log10(double(1e-6f * m)))));
}

float qnvSolidIntersectorBase::FieldPrecision(const Scaling& xAxis, const Scaling& yAxis)
{
    // Uses the default interleaving, so options.interleaving has no effect on the precision.
    const Scaling rows =
        qnvFieldCoordinateInterleavedScaling<Scaling>(yAxis, FieldInterleaving()).divisionScaling;
    const float m = std::max(std::max(std::fabs(xAxis.origin), std::fabs(xAxis.origin + xAxis.length)),
                             std::max(std::fabs(rows.origin), std::fabs(rows.origin + rows.length)));
    return PrecisionFor(m);
}

float qnvSolidIntersectorBase::StepLength(const Point& start, const Point& end, float precisionValue,
                                          float limitFactor)
{
    const float dx = std::fabs(end.x - start.x);
    const float dy = std::fabs(end.y - start.y);
    const float dz = std::fabs(end.z - start.z);
    float s = precisionValue;
    if (dx > 1e-6f && s * dz > limitFactor * dx)
        s = limitFactor * dx / dz;
    if (dy > 1e-6f && s * dz > limitFactor * dy)
        s = limitFactor * dy / dz;
    return s;
}

qnvSolidIntersectorBase::qnvSolidIntersectorBase(const Scaling& xAxis, const Scaling& yAxis,
                                                 const qnvSolidIntersectorStaticOptions& options)
    : qnvSolidIntersectorInterface(options),
      fieldGeometry(xAxis, qnvFieldCoordinateInterleavedScaling<Scaling>(yAxis, options.interleaving)),
      lastRequest(options)
{
    // Has to be set before the sweep grid, which is built from it.
    precision = FieldPrecision(xAxis, yAxis);
    sweepGrid = qnvSweepGrid(fieldGeometry, precision);
    stepLimitFactor = 0.1f * std::min(xAxis.spacing, yAxis.spacing);
}

qnvSolidIntersectorBase::~qnvSolidIntersectorBase()
{
    if (qnvEngineDebug::GetInstance()->m_DebugIntersectors.value)
    {
        QNV_DEBUG_LINE(L"Flush called " << finishCount << L" times for intersector "
                                        << static_cast<const void*>(this) << L"!");
        QNV_DEBUG_LINE(L"Subs with applyImmidiatly: " << immediateCount << L" / " << intersectCount
                                                      << L" for intersector "
                                                      << static_cast<const void*>(this) << L"!");
    }
}

qnvSolidIntersectResult& qnvSolidIntersectorBase::Intersect(qnvSolidIntersectResult& result,
                                                            const qnvRevolvedLinearToolTrace& move,
                                                            const MoveStampInfo& stamp,
                                                            const qnvIntersectionRequest& request)
{
    intersectCount += 1;
    if (AsksImmediate(request))
        immediateCount += 1;
    if (!request.cut)
        FlushBuffer();
    ResetChanged();

    const qnvPosition startTrace = move.GetStartPosition();
    const qnvPosition endTrace = move.GetEndPosition();
    const float step = StepLength(startTrace.position, endTrace.position, precision, stepLimitFactor);
    sweepGrid.stepA = step;
    sweepGrid.stepB = step;

    const float startKey[6] = {startTrace.position.x,  startTrace.position.y,  startTrace.position.z,
                               startTrace.direction.x, startTrace.direction.y, startTrace.direction.z};
    // A report-only move neither continues nor is continued by a cutting
    // one: the open run's end is cut (or reported) in its own mode.
    bool jump = !hasLastEnd || lastRequest.cut != request.cut;
    // Exact comparison of position and direction: a tiny gap or a NaN counts as a jump.
    for (int k = 0; k < 6 && !jump; ++k)
        jump = !(startKey[k] == lastEnd[k]);
    // lastRequest and lastEnd still describe the previous move here, so the old run is closed
    // before they are overwritten.
    if (jump && runOpen)
    {
        runOpen = false;
        CloseRun();
    }
    lastEnd[0] = endTrace.position.x;
    lastEnd[1] = endTrace.position.y;
    lastEnd[2] = endTrace.position.z;
    lastEnd[3] = endTrace.direction.x;
    lastEnd[4] = endTrace.direction.y;
    lastEnd[5] = endTrace.direction.z;
    hasLastEnd = true;

    // Saves changes flagged while closing the old run, because the flag is cleared again below;
    // they are merged into the result after the move.
    const bool changedBefore = HasChanged();
    const qnvSolidPosition start(startTrace.position, startTrace.direction);
    const qnvSolidPosition end(endTrace.position, endTrace.direction);
    ResetChanged();

    if (sweepers.IsEmpty())
        SetEmptyScanRange();
    else if (UsesTileHeights())
        ComputeScanRange(start, end, request.additive);
    else
        SetFullScanRange();

    if (HasScanWindow())
    {
        IntersectMove(result, start, end, request, jump, stamp);
    }
    else
    {
        // With nothing to scan, the sweepers are still placed at the end position, each shifted by
        // its own tip distance.
        SetFullScanRange();
        SetStamp(stamp);
        for (SI::Solid::qnvSweeper* sweeper : sweepers.sweepers)
            sweeper->SetPosition(end.OffsetAlongOrientation(sweeper->distToTip));
        result = qnvSolidIntersectResult();
        result.airMove = true;
    }

    runOpen = result.runOpen;
    // Makes the next move count as a jump, even if it starts exactly where this one ended.
    if (result.airMove)
        hasLastEnd = false;
    result.nailsChanged = result.nailsChanged || changedBefore;
    OnMoveDone(startTrace, endTrace, float(stamp.move));
    hasRequest = true;
    lastRequest = request;
    return result;
}

// Closes the run before flushing and reads the changed flag after both, so the answer covers
// either source. Statistics are logged only if a move came in since the last call.
bool qnvSolidIntersectorBase::Finish(bool& nailsChanged)
{
    finishCount += 1;
    ResetChanged();
    if (runOpen)
    {
        runOpen = false;
        CloseRun();
    }
    FlushBuffer();
    const bool changed = HasChanged();
    if (hasRequest)
    {
        LogStampStatistics();
        hasRequest = false;
    }
    nailsChanged = changed;
    return changed;
}
} // namespace Ardeval
