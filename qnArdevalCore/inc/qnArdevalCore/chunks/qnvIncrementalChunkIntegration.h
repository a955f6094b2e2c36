#pragma once
// The engine's bookkeeping of the older chunk detection ("NewChunk" off):
// the chunk count of the last detection and whether the stock was in
// turning mode then. Cut boxes are never recorded before a run, so the
// after-cut step only lets go of the handler; the engine's chunk marking
// brings the count up to date instead. Called from the engine's public
// operations under the engine lock.
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>

#include <cadcam/qnBoundingBox.h>
#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvEngine;
class qnvParameters;
class qnvSimulationList;
class qnvWorkpiece;
struct qnvChangeTracker;

class qnvIncrementalChunkIntegration
{
public:
    using HandlerPointer = misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>;

    // With the flag set the stock's chunks are counted at once (a stock set
    // up as a box whose default nails are whole counts 1 without a pass).
    // The detector's errors reach the caller, the flag already set.
    void Enable(bool flag, qnvWorkpiece& stock);
    void Disable() { m_enabled = false; }
    // The count of the engine's marking; the stock's turning answer.
    bool SetChunkCount(qnvWorkpiece& stock, std::int64_t count);
    void ComputeBeforeCuts(bool engineEnabled, qnvWorkpiece& stock, qnvSimulationList* list, std::int32_t mode,
                           float tolerance);
    // Lets go of the handler in every case.
    void ComputeAfterCuts(qnvWorkpiece& stock, HandlerPointer handler, qnvEngine& engine, std::int32_t subVolumeSize,
                          qnvChangeTracker* tracker, const qnvParameters* parameters);

    bool IsEnabled() const { return m_enabled; }
    std::int64_t GetChunkCount() const { return m_chunkCount; }
    bool IsTurning() const { return m_turning; }
    std::uint8_t GetMergeMode() const { return m_mergeMode; }
    std::size_t GetCutBoxCount() const { return m_cutBoxes.size(); }
    // How many runs reached the after-cut step.
    std::uint64_t GetAfterCutCount() const { return m_afterCuts; }

private:
    std::vector<cadcam::qn3dBoundingBox<float>> m_cutBoxes;
    std::int64_t m_chunkCount = 0;
    bool m_turning = false;
    std::vector<std::int64_t> m_countsBefore;
    std::vector<std::int64_t> m_countsAfter;
    bool m_enabled = false;
    std::uint8_t m_mergeMode = 0;
    std::uint64_t m_afterCuts = 0;
};
} // namespace Ardeval
