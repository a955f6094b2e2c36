#pragma once
// Removes from one nail direction of the stock the volume swept by a tool
// element whose solid is extruded or mesh-defined. The solid is reduced to
// the flat polygons of its planar profile (tool-local x-z plane); every
// polygon has a lower-end and an upper-end sweeper writing into an
// intermediate field reserved from the surface's pool. Consecutive moves are
// gathered in the field while they continue each other and keep the signs of
// their X and Y travel; the field is written into the nails (a flush) when a
// run ends, when a move's request asks for it (useSharedBuffer or
// applyImmediately), or on Flush.
//
// Result of IntersectMove: a buffered move reports bytes 1, 2 and 4, and
// byte 0 when the flush that ended the previous run changed the stock; a
// flushing move reports byte 0 alone, whether either flush changed it.
// Buffered moves never flushed are dropped with the intersector. One
// intersector per tool element, list surface and interleaving; one thread.
#include "SolidIntersection/FaceScanning/qnvPolygonSweeper.h"
#include "SolidIntersection/FaceScanning/qnvUndercutChecker.h"
#include "SolidIntersection/Intersectors/qnvIntersectionRequest.h"
#include "SolidIntersection/Intersectors/qnvIntersectorMap.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateFieldPool.h"
#include "SolidIntersection/Intersectors/qnvSweepGrid.h"

#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <misc/qnAutoPointer.h>

#include <vector>

namespace Ardeval
{
class qnvToolTrace;

class qnvPolygonIntersector
{
public:
    using Frame = MATH::Frame<float>;
    using Field = SI::qnvIntermediateDexelField;
    using LowScanner = SI::FaceScanning::qnvPolygonLowScanner;
    using HighScanner = SI::FaceScanning::qnvPolygonHighScanner;
    using LowSweeper = SI::FaceScanning::qnvPolygonSweeper<LowScanner>;
    using HighSweeper = SI::FaceScanning::qnvPolygonSweeper<HighScanner>;
    using Checker = SI::qnvUndercutChecker<SI::qnvUndercutMoveParams_Polygon>;

    // Throws for a solid that is neither extruded nor mesh-defined.
    explicit qnvPolygonIntersector(const qnvPolygonIntersectorParameters& parameters);
    virtual ~qnvPolygonIntersector();
    qnvPolygonIntersector(const qnvPolygonIntersector&) = delete;
    qnvPolygonIntersector& operator=(const qnvPolygonIntersector&) = delete;

    qnvSolidIntersectResult IntersectMove(const qnvToolTrace& trace, const MoveStampInfo& stamp,
                                          const qnvIntersectionRequest& context);
    // Writes the pending run into the surface (cut, else only reported);
    // whether the stock changed. Nothing pending: false.
    bool Flush(bool cutting);
    // The map's rule: the same offset and the same shared-buffer choice.
    bool HasSameParameters(const qnvPolygonIntersectorParameters& other) const;

    const qnvPolygonIntersectorParameters& GetParameters() const { return parameters; }
    const qnvSweepGrid& GetSweepGrid() const { return interleavedScaling; }
    std::size_t GetPolygonCount() const { return lowerSweepers.size(); }
    const LowSweeper& GetLowerSweeper(std::size_t k) const { return *lowerSweepers[k]; }
    const HighSweeper& GetUpperSweeper(std::size_t k) const { return *upperSweepers[k]; }
    const Field& GetField() const { return *field; }
    const Checker& GetUndercutChecker() const { return undercutChecker; }
    bool HasPendingCut() const { return hasPendingCut; }

private:
    void AddPolygon(const cadcam::qn2dPolyLine<double>& polygon);
    void FindPolygons();

    qnvSweepGrid interleavedScaling;
    SI::qnvIntermediateFieldPool* pool;
    SI::qnvIntermediateFieldPool::FieldHandle fieldHandle;
    Field* field;
    Field::NailSetter<1, 0> lowerSetter;
    Field::NailSetter<0, 1> upperSetter;
    LowScanner lowerScanner;
    HighScanner upperScanner;
    std::vector<misc::qnAutoPointer<LowSweeper>> lowerSweepers;
    std::vector<misc::qnAutoPointer<HighSweeper>> upperSweepers;
    qnvPolygonIntersectorParameters parameters;
    qnvIntersectionRequest context;
    Checker undercutChecker;
    Frame lastEndFrame;
    bool hasLastEndFrame = false;
    bool hasPendingCut = false;
    qnvExtFieldRenderUpdateProxy noRenderUpdate;
};
} // namespace Ardeval
