#pragma once
// The common base of the intersectors that cut with sweepers. Intersect
// tracks whether consecutive moves continue each other (the start point and
// axis equal the last end exactly, NaN never does), closes an open run at a
// jump, narrows the grid window a move can touch and hands the move to the
// concrete class; Finish closes the run and flushes. A move whose window is
// empty only places the sweepers at its end, reports an air move and makes
// the next move a jump. Steep moves get shorter sweep steps:
// s = precision, lowered to stepLimitFactor x d / dz along each horizontal
// axis d that the move would otherwise step across too coarsely.
#include "SolidIntersection/Intersectors/qnvIntersectionRequest.h"
#include "SolidIntersection/Intersectors/qnvSISweeperList.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h"
#include "SolidIntersection/Intersectors/qnvSolidPosition.h"
#include "SolidIntersection/Intersectors/qnvSweepGrid.h"

#include <qnArdevalGeom/RangeI.h>

#include <cstdint>
#include <memory>

namespace Ardeval
{
class qnvPosition;

class qnvSolidIntersectorBase : public qnvSolidIntersectorInterface
{
public:
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    using Geometry = qnvTDimensionalContainer2d<Scaling, qnvFieldCoordinateInterleavedScaling<Scaling>>;
    using Point = cadcam::qnTPoint3d<float>;

    ~qnvSolidIntersectorBase() override;

    qnvSolidIntersectResult& Intersect(qnvSolidIntersectResult& result,
                                       const qnvRevolvedLinearToolTrace& move, const MoveStampInfo& stamp,
                                       const qnvIntersectionRequest& request) override;
    bool Finish(bool& nailsChanged) override;
    void DebugDraw(qnvDebugDrawGroup& /*group*/) override {}

    // Takes ownership; the list's extents follow.
    void AddSweeper(std::unique_ptr<SI::Solid::qnvSweeper> sweeper)
    {
        sweepers.AddSweeper(std::move(sweeper));
    }
    const qnvSISweeperList& GetSweepers() const { return sweepers; }

    const Geometry& GetFieldGeometry() const { return fieldGeometry; }
    const qnvSweepGrid& GetSweepGrid() const { return sweepGrid; }
    float GetPrecision() const { return precision; }
    float GetStepLimitFactor() const { return stepLimitFactor; }
    bool IsRunOpen() const { return runOpen; }
    std::int32_t GetFinishCount() const { return finishCount; }
    std::int32_t GetIntersectCount() const { return intersectCount; }
    std::int32_t GetImmediateCount() const { return immediateCount; }
    const qnvIntersectionRequest& GetLastRequest() const { return lastRequest; }

    // The precision of a field whose largest coordinate magnitude is m.
    static float PrecisionFor(float m);
    // The precision of the field of these axes, its rows taken whole (as the
    // single division lays them out), so that every interleaving shares it.
    static float FieldPrecision(const Scaling& xAxis, const Scaling& yAxis);
    // The step of a move from start to end for the precision and limit factor.
    static float StepLength(const Point& start, const Point& end, float precision, float stepLimitFactor);

protected:
    // The field's two axes; rows are interleaved by the options' division.
    qnvSolidIntersectorBase(const Scaling& xAxis, const Scaling& yAxis,
                            const qnvSolidIntersectorStaticOptions& options);

    virtual void CloseRun() = 0;
    virtual void LogStampStatistics() {}
    virtual void OnMoveDone(const qnvPosition& /*start*/, const qnvPosition& /*end*/, float /*moveIndex*/) {}
    virtual void ResetChanged() = 0;
    virtual bool HasChanged() const = 0;
    virtual void FlushBuffer() = 0;
    virtual void SetStamp(const MoveStampInfo& stamp) = 0;
    virtual bool UsesTileHeights() const = 0;
    virtual void SetEmptyScanRange() = 0;
    virtual void SetFullScanRange() = 0;
    virtual void ComputeScanRange(const qnvSolidPosition& /*start*/, const qnvSolidPosition& /*end*/,
                                  bool /*additive*/)
    {
    }
    // First axis, rows.
    virtual const RangeI* GetScanRange() const = 0;
    // Whether the move's window holds nails; a move without is an air move.
    // By default the scan range of this division's rows.
    virtual bool HasScanWindow() const
    {
        const RangeI* range = GetScanRange();
        return range[0].begin < range[0].end && range[1].begin < range[1].end;
    }
    virtual void IntersectMove(qnvSolidIntersectResult& result, const qnvSolidPosition& start,
                               const qnvSolidPosition& end, const qnvIntersectionRequest& request, bool jump,
                               const MoveStampInfo& stamp) = 0;

    Geometry fieldGeometry;
    qnvSweepGrid sweepGrid;
    float precision = 0.0f;
    float stepLimitFactor = 0.0f;
    qnvSISweeperList sweepers;
    bool runOpen = false;
    bool hasLastEnd = false;
    float lastEnd[6] = {0, 0, 0, 0, 0, 0};
    bool hasRequest = false;
    std::int32_t finishCount = 0;
    std::int32_t immediateCount = 0;
    std::int32_t intersectCount = 0;
    qnvIntersectionRequest lastRequest;
};
} // namespace Ardeval
