#pragma once
// Collects, for one nail direction of a three-direction stock, the points at
// which a closed tool mesh moved in steps crosses the nails, with the
// orientation of each crossing along the nail (-1 entry into the tool, +1
// exit, 0 tangent). Per step the points of every touched nail are sorted and
// classified; nested or overlapping tool intervals are united, nails whose
// orientations do not add up are reduced and re-decided from the crossing
// nails of the two other directions' buffers; the step is then united with
// the settled intervals of the earlier steps. Flush subtracts the settled
// intervals from the stock with the move's stamp and empties the buffer.
//
// Heights are relative to the field origin along the nail. Only touched
// nails are visited: every phase walks the buffer's three lists (settled,
// active, conflict), never the grid. Records come in blocks of 16384 from
// one process-wide pool that recycles them, point vectors keeping their
// capacity.
//
// Per step: AddNailPoint on all buffers, ProcessTouchedNails on all, then
// ResolveConflictNails on all when any HasConflictNails, then FinishStep on
// all; Flush after the last step. A buffer is used by one thread at a time;
// in parallel runs the phases are separated by barriers. The stock is not
// changed before Flush; Flush leaves marking nail groups and volume tiles of
// the returned region to its caller.
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvFieldCoordinateInterleavedScaling.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/stock/qnvTDimensionalContainer2d.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Ardeval
{
class qnvAbstractNailCallback;
class qnvExtFieldRenderUpdateProxy;
class qnvExtFieldWorkpiece;
struct qnvIntervalContext;
class qnvListSurface;
template <typename T> class qnvTDimensionalContainer3d;

class IntermediateNailBuffer
{
public:
    static constexpr std::int32_t kBlockSize = 16384;

    struct BufferedNail
    {
        BufferedNail* next = nullptr;
        BufferedNail* previous = nullptr;
        // [0, stepStart) settled entry/exit pairs; [stepStart, end) this step.
        std::vector<qnvSurfaceElement> points;
        std::int32_t generation = 0;
        std::int32_t stepStart = 0;
        // -1 all step points below the stock nail, +1 all above, 0 otherwise.
        std::int32_t side = 0;
        std::int32_t cell = 0;
        float stockMin = 0.0f;
        float stockMax = 0.0f;
    };

    struct NailBlock
    {
        std::vector<BufferedNail> records;
        NailBlock() : records(kBlockSize) {}
    };

    // The process-wide LIFO stack of blocks shared by every buffer.
    class CommonNailPool
    {
    public:
        static const std::shared_ptr<CommonNailPool>& GetInstance();
        ~CommonNailPool();
        // The block pushed last, or a new one.
        NailBlock* AcquireBlock();
        void ReleaseBlocks(std::vector<NailBlock*>& blocks);
        // Destroys every pooled block.
        void FreeBlocks();
        std::size_t GetPooledBlockCount();

    private:
        std::vector<NailBlock*> m_blocks;
        std::mutex m_mutex;
    };

    struct FlushResult
    {
        bool changed = false;
        // (first grid axis, second grid axis, nail axis), heights relative to the nail origin.
        float min[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
        float max[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    };

    struct StampRecord
    {
        std::int32_t moveIndex = -1;
        // 1 flute, 2 shaft, 3 arbor, 4 holder.
        std::int32_t toolElementKind = 1;
        std::uint8_t flag0 = 0;
        std::uint8_t flag1 = 0;
        std::uint8_t flag2 = 0;
    };

    // A direction outside 0..2 throws the geometry library's 2250.
    IntermediateNailBuffer(qnvExtFieldWorkpiece& workpiece, int nailDirection,
                           const FieldInterleaving& interleaving);
    ~IntermediateNailBuffer();
    IntermediateNailBuffer(const IntermediateNailBuffer&) = delete;
    IntermediateNailBuffer& operator=(const IntermediateNailBuffer&) = delete;

    // 0 nothing buffered (empty stock nail), 1 buffered outside the stock
    // nail's extent, 2 within it. orientation: the tool triangle normal's
    // component along the nail. i in [0, width), row in [0, rows); anything
    // else throws misc::qnException.
    int AddNailPoint(std::int32_t i, std::int32_t row, float height, const float (&normal)[3],
                     float orientation);
    // The normal of the point added last in the cell (after a result of 2).
    void SetNailPointNormal(std::int32_t i, std::int32_t row, const float (&normal)[3]);
    void ProcessTouchedNails();
    bool HasConflictNails() const { return m_conflict != nullptr; }
    // The buffers of directions (d + 1) mod 3 and (d + 2) mod 3 of this run,
    // indexed by division number.
    void ResolveConflictNails(const std::vector<IntermediateNailBuffer*>& next,
                              const std::vector<IntermediateNailBuffer*>& afterNext);
    // Throws "Cannot handle more than 1073741822 moves!" before changing anything.
    void FinishStep();
    // Told every nail (column, row of the whole grid) that Flush changed.
    class ChangedNailSink
    {
    public:
        virtual void NailChanged(std::int32_t i, std::int32_t j) = 0;

    protected:
        ~ChangedNailSink() = default;
    };
    FlushResult Flush(const qnvExtFieldRenderUpdateProxy& renderProxy, ChangedNailSink* changed = nullptr);

    void SetStampRecord(const StampRecord& stamp) { m_stamp = stamp; }
    const StampRecord& GetStampRecord() const { return m_stamp; }
    void SetNailCallback(qnvAbstractNailCallback* callback) { m_nailCallback = callback; }

    int GetNailDirection() const { return m_nailDirection; }
    qnvExtFieldWorkpiece& GetWorkpiece() const { return m_workpiece; }
    const qnvListSurface& GetSurface() const { return *m_surface; }
    const FieldInterleaving& GetInterleaving() const { return m_interleaving; }
    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetRows() const { return m_rows; }
    float GetNailOrigin() const { return m_nailOrigin; }
    float GetMergeTolerance() const { return m_mergeTolerance; }
    std::int32_t GetGeneration() const { return m_generation; }
    std::size_t GetHeldBlockCount() const { return m_blocks.size(); }
    // The record of a cell, null when untouched or over an empty stock nail.
    const BufferedNail* GetBufferedNail(std::int32_t i, std::int32_t row) const;
    bool IsEmptyNailCell(std::int32_t i, std::int32_t row) const;

    // -1 outside, +1 inside the tool at the height, 0 undecided, from a
    // nail's step points (heights ascending).
    static int FindPointState(const qnvSurfaceElement* points, std::int32_t count, float height);

private:
    BufferedNail* TakeRecord();
    void ReleaseBlocks();
    void ClassifyStep(BufferedNail& record);
    void ResolveNail(BufferedNail& record,
                     const qnvTDimensionalContainer3d<ArdevalUtil::qnFieldCoordinateScaling>& axes,
                     const std::vector<IntermediateNailBuffer*>& next,
                     const std::vector<IntermediateNailBuffer*>& afterNext);
    int ProbeCrossing(const std::vector<IntermediateNailBuffer*>& buffers, std::int32_t a, std::int32_t b,
                      float coordinate) const;
    void PairConflictPoints(BufferedNail& record);
    void MergeStep(BufferedNail& record);
    void Stamp(qnvSurfaceElement& element) const;
    // Flush's walk over the settled nails: subtracts, reports, widens the bounds.
    void FlushNails(qnvIntervalContext& context, ChangedNailSink* changedNails, std::int32_t& iMin,
                    std::int32_t& iMax, std::int32_t& rowMin, std::int32_t& rowMax, float& hMin, float& hMax);

    qnvExtFieldWorkpiece& m_workpiece;
    std::int32_t m_nailDirection;
    FieldInterleaving m_interleaving;
    qnvListSurface* m_surface;
    std::int32_t m_width = 0;
    std::int32_t m_rows = 0;
    qnvTDimensionalContainer2d<ArdevalUtil::qnFieldCoordinateScaling,
                               qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>>
        m_grid2d;
    float m_nailOrigin = 0.0f;
    float m_mergeTolerance = 0.0f;
    bool m_drawNails = false;
    bool m_drawDetails = false;
    StampRecord m_stamp;
    qnvAbstractNailCallback* m_nailCallback = nullptr;
    std::shared_ptr<CommonNailPool> m_pool;
    std::vector<NailBlock*> m_blocks;
    std::int32_t m_blockUsed;
    std::int32_t m_generation = 0;
    BufferedNail* m_settled = nullptr;
    BufferedNail* m_active = nullptr;
    BufferedNail* m_conflict = nullptr;
    std::vector<BufferedNail*> m_cells;
    std::vector<qnvSurfaceElement> m_scratch;
    // The render boxes of one Flush, handed to the render manager at once.
    std::vector<cadcam::qn3dBoundingBox<float>> m_renderBoxes;
};

// Empties the process-wide pool (when an engine is destroyed).
void ReleaseCommonNailPoolMemory();
} // namespace Ardeval
