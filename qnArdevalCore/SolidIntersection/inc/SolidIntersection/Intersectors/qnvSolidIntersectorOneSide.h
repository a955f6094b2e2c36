#pragma once
// Removes a tool element's swept volume from the 3-axis stock with sweepers
// that lower nail tops straight in the stock through the nail-set adapter:
// only material above the swept surface, as seen from a nail's top, can go,
// which is all a height field holds. A move that changes the tool
// orientation (any axis component by more than 1e-6, or always with
// "AlwaysUseSolidStamping") is stamped in steps by the stamp interpolator;
// other moves are swept in one piece and leave the run open until a jump,
// Finish or an immediate application closes it. Report-only requests write
// nothing but the normals and report kind 4 where a cut would lower.
#include "SolidIntersection/FaceScanning/qnvFieldCoordinateScanner.h"
#include "SolidIntersection/Intersectors/qnvNailCallback.h"
#include "SolidIntersection/Intersectors/qnvNailSetAdapterBase.h"
#include "SolidIntersection/Intersectors/qnvSIStampInterpolator.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorBase.h"

#include <cstdint>

namespace Ardeval
{
class qnvFieldWorkpiece;
struct qnvSurfaceElement;
struct HeightGroup;
template <typename Group> class qnvNailGroupField2d;

// Lowers the stock's top element of nail (i, interleaved row r) to h, or to
// the stock's bottom when h lies below it, when that is strictly below the
// top: reports the change first (kind 1 when cutting, 4 when report-only),
// then, when cutting, writes height, the unset deviation and the stamp and
// marks the nail's tile. Returns the element's normal for the sweeper to
// fill, or null when nothing changed.
class qnvTFieldWorkpiece_NailSetAdapter : public qnvNailSetAdapterBase
{
public:
    using Geometry = qnvSolidIntersectorBase::Geometry;

    qnvTFieldWorkpiece_NailSetAdapter(qnvFieldWorkpiece& workpiece, const Geometry& geometry,
                                      qnvNailGroupField2d<HeightGroup>* tiles);

    // Const for the face kernels, which hold their setter by const
    // reference; it writes the stock and its own counters.
    float* SetHeight(std::int32_t i, std::int32_t r, float h) const;
    static void WriteNormal(float* slot, float x, float y, float z);

    MoveStampInfo stamp;
    Geometry geometry;
    qnvSurfaceElement* field = nullptr;
    qnvNailGroupField2d<HeightGroup>* tiles = nullptr;
    bool cut = true;

private:
    std::int32_t rowLength = 0;
    std::int32_t step = 1;
    std::int32_t offset = 0;
};

class qnvSolidIntersectorOneSide : public qnvSolidIntersectorBase
{
public:
    using Scanner = qnvTFieldCoordinateScanner_RangeAndBounding<qnvTFieldWorkpiece_NailSetAdapter>;

    qnvSolidIntersectorOneSide(qnvFieldWorkpiece& workpiece, const qnvSolidIntersectorStaticOptions& options);
    ~qnvSolidIntersectorOneSide() override;

    // The sweepers this intersector builds write through it.
    Scanner& GetScanner() { return scanner; }
    const qnvTFieldWorkpiece_NailSetAdapter& GetAdapter() const { return adapter; }
    const qnvSIStampInterpolator& GetStampInterpolator() const { return stampInterpolator; }
    // Sweepers treat a coordinate difference below it as none.
    float GetCoordinateTolerance() const { return precision; }

protected:
    void CloseRun() override;
    void LogStampStatistics() override;
    void ResetChanged() override;
    bool HasChanged() const override;
    void FlushBuffer() override {}
    void SetStamp(const MoveStampInfo& stamp) override;
    bool UsesTileHeights() const override;
    void SetEmptyScanRange() override;
    void SetFullScanRange() override;
    void ComputeScanRange(const qnvSolidPosition& start, const qnvSolidPosition& end, bool additive) override;
    const RangeI* GetScanRange() const override;
    void IntersectMove(qnvSolidIntersectResult& result, const qnvSolidPosition& start,
                       const qnvSolidPosition& end, const qnvIntersectionRequest& request, bool jump,
                       const MoveStampInfo& stamp) override;

private:
    qnvNailGroupField2d<HeightGroup>* tileStructure;
    qnvTFieldWorkpiece_NailSetAdapter adapter;
    Scanner scanner;
    qnvSIStampInterpolator stampInterpolator;
    RangeI ranges[2];
};
} // namespace Ardeval
