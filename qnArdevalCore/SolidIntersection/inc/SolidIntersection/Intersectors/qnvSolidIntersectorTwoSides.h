#pragma once
// Removes a tool element's swept volume from one nail direction of the
// three-direction stock, where a nail may hold several intervals and the
// tool may reach it from either end. The sweepers (two-view pairs) write the
// lowest begin and highest end of the swept interval per nail into an
// intermediate field lent by the surface's pool; the field is applied to
// the list surface only when it must be: when the undercut checker finds
// that the next move could reach buffered material from the wrong side, on
// a jump, an orientation change, an immediate request or Finish. Moves that
// may wait count as left-out commits. One intersector per nail direction,
// interleaving and thread.
//
// The windows a move opens and closes are kept on the whole field's rows,
// and only the scanners see the interleaving's share of them: whether a move
// is an air move, which runs it closes and which left-out parts it finishes
// are decided alike by every interleaving, as they are by the single one, so
// that a nail ends the same for any number of threads. For the same reason
// the divisions of a parallel run share a move's column lines: each column
// scan reads its lines' rows from the move's share when the request brings
// one (qnvSILineShare.h).
#include "SolidIntersection/FaceScanning/qnvFieldCoordinateScanner.h"
#include "SolidIntersection/FaceScanning/qnvSILineShare.h"
#include "SolidIntersection/FaceScanning/qnvUndercutChecker.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateFieldPool.h"
#include "SolidIntersection/Intersectors/qnvSIStampInterpolator.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorBase.h"

#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <cstdint>

namespace Ardeval
{
class qnvSolidIntersectorTwoSides : public qnvSolidIntersectorBase
{
public:
    using Field = SI::qnvIntermediateDexelField;
    using LowScanner = qnvTFieldCoordinateScanner_RangeAndBounding<Field::NailSetter<1, 0>>;
    using HighScanner = qnvTFieldCoordinateScanner_RangeAndBounding<Field::NailSetter<0, 1>>;
    // The surface sweepers' other pairing of ends and mirroring.
    using PlainHighScanner = qnvTFieldCoordinateScanner_RangeAndBounding<Field::NailSetter<0, 0>>;
    using MirroredLowScanner = qnvTFieldCoordinateScanner_RangeAndBounding<Field::NailSetter<1, 1>>;
    using Checker = SI::qnvUndercutChecker<SI::qnvUndercutMoveParams_3Plus2>;

    // The pool must outlive the intersector. The profile (x = radius, y =
    // height) sets up the undercut criteria; a profile with a free-form
    // curve is refused with the extractor's exception.
    qnvSolidIntersectorTwoSides(qnvListSurface& surface, SI::qnvIntermediateFieldPool& pool,
                                const qnvSolidIntersectorStaticOptions& options,
                                const cadcam::qn2dContour<double>& profile);
    ~qnvSolidIntersectorTwoSides() override;

    void DebugDraw(qnvDebugDrawGroup& group) override;

    // The scanners the sweepers of this intersector write through.
    LowScanner& GetLowScanner() { return lowScanner; }
    HighScanner& GetHighScanner() { return highScanner; }
    PlainHighScanner& GetPlainHighScanner() { return plainHighScanner; }
    MirroredLowScanner& GetMirroredLowScanner() { return mirroredLowScanner; }
    float GetCoordinateTolerance() const { return precision; }
    const Field& GetField() const { return *field; }
    const Checker& GetUndercutChecker() const { return undercutChecker; }
    const qnvSIStampInterpolator& GetStampInterpolator() const { return stampInterpolator; }
    std::int32_t GetCommits() const { return commits; }
    std::int32_t GetLeftOutCommits() const { return leftOutCommits; }

protected:
    void CloseRun() override;
    void LogStampStatistics() override;
    void ResetChanged() override;
    bool HasChanged() const override;
    void FlushBuffer() override;
    void SetStamp(const MoveStampInfo& stamp) override;
    bool UsesTileHeights() const override { return true; }
    void SetEmptyScanRange() override;
    void SetFullScanRange() override;
    void ComputeScanRange(const qnvSolidPosition& start, const qnvSolidPosition& end, bool additive) override;
    const RangeI* GetScanRange() const override { return ranges; }
    bool HasScanWindow() const override { return !window[0].IsEmpty() && !window[1].IsEmpty(); }
    void IntersectMove(qnvSolidIntersectResult& result, const qnvSolidPosition& start,
                       const qnvSolidPosition& end, const qnvIntersectionRequest& request, bool jump,
                       const MoveStampInfo& stamp) override;

private:
    void Apply(const qnvIntersectionRequest& request);
    void CloseIfOpen();
    // The scanners' ranges: the columns and this interleaving's share of the field rows.
    void SetRanges(const RangeI& columns, const RangeI& fieldRows);
    void PlaceSweepers(const qnvSolidPosition& position);
    void FinishSweepers();
    void FinishLeftOutPart(const qnvSolidPosition& start);
    // The index window of a box on the field (columns, field rows).
    void WindowOf(const float (&min)[2], const float (&max)[2], bool additive, RangeI& columns,
                  RangeI& rows) const;

    qnvListSurface* surface;
    SI::qnvIntermediateFieldPool* pool;
    SI::qnvIntermediateFieldPool::FieldHandle fieldHandle;
    Field* field;
    Field::NailSetter<1, 0> lowSetter;
    Field::NailSetter<0, 1> highSetter;
    LowScanner lowScanner;
    HighScanner highScanner;
    // The surface sweepers' other pairing: plain high, mirrored low.
    Field::NailSetter<0, 0> plainHighSetter;
    Field::NailSetter<1, 1> mirroredLowSetter;
    PlainHighScanner plainHighScanner;
    MirroredLowScanner mirroredLowScanner;
    // The move's column lines, for the four scanners.
    SI::qnvSIColumnShare columnShare;
    Checker undercutChecker;
    qnvSIStampInterpolator stampInterpolator;
    qnvExtFieldRenderUpdateProxy noRenderUpdate;
    bool lastOrientationChanged = false;
    // Columns and field rows of the move's window and of the last move's.
    RangeI window[2];
    RangeI lastWindow[2];
    // The window as the scanners see it: columns and this interleaving's rows.
    RangeI ranges[2];
    std::int32_t commits = 0;
    std::int32_t leftOutCommits = 0;
};
} // namespace Ardeval
