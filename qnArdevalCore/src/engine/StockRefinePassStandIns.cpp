// The library's pass steps: the zoom test, the selection, the sub-volume
// task, the face test and the chunk update.
#include "StockRefinePassStandIns.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineInterface.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/rendering/qnvBorderNailStore.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

namespace Ardeval
{
namespace
{
class LibraryPassSteps final : public StockRefineResimulator::PassSteps
{
public:
    std::vector<RefineTask> SelectTasks(StockRefineResimulator& resimulator,
                                        const std::vector<StockRefinedBox>& boxes) override
    {
        return StockRefineSelection::SelectRefinementTasks(
            *resimulator.GetOwner(), *resimulator.GetStock(), *resimulator.GetSimulationList(), boxes,
            resimulator.GetFieldBox(), resimulator.GetLayout(), nullptr);
    }
    void RunTask(StockRefineResimulator& resimulator, const RefineTask& task, bool parallel,
                 RefineStatistics& statistics) override
    {
        resimulator.RefineSubVolume(task, parallel, statistics);
    }
    // A face waits while its lower neighbour is a task of the running job at
    // the same factor that has not stored its border yet; any other
    // neighbour has nothing to wait for (the restore uses what matches).
    bool IsFaceReady(StockRefineResimulator& resimulator, const RefineTask& task, std::int32_t direction) override
    {
        const BorderNailStore::Cell cell = {task.x, task.y, task.z};
        if (AllBorderEntriesMatch(task.factor, cell, direction,
                                  resimulator.GetStock()->GetRenderManager().GetBorderNailStore()))
            return true;
        BorderNailStore::Cell lower = cell;
        --lower[std::size_t(direction)];
        return !resimulator.IsUnfinishedTaskOfRunningJob(lower, task.factor);
    }
    bool IsZoomedIn(StockRefineResimulator& resimulator) override
    {
        qnvEngineInterface* engine = resimulator.GetEngine();
        const auto* owner = engine != nullptr ? dynamic_cast<qnvEngine*>(engine->GetPublicInterface()) : nullptr;
        return owner != nullptr && owner->IsZoomedIn();
    }
};
} // namespace

StockRefineResimulator::PassSteps& StockRefineResimulator::GetPassSteps()
{
    static LibraryPassSteps library;
    return m_steps != nullptr ? *m_steps : library;
}

bool UpdateChunksForRefinement(StockRefineResimulator& resimulator)
{
    qnvExtFieldWorkpiece* stock = resimulator.GetStock();
    qnvEngineInterface* engine = resimulator.GetEngine();
    if (stock == nullptr || !qnvEngineDebug::GetInstance()->m_NewChunk.value)
        return false;
    // Chunk edits or the chunk display: the refined stocks must carry the ids.
    if (!stock->GetChunksModified() && (engine == nullptr || engine->GetDrawMode() != 7))
        return false;
    qnvStockChangeRegion none;
    stock->GetChunkDetection().UpdateChunksWithPostProcessing(resimulator.GetSimulationList().get(), none, true,
                                                              false, false);
    return true;
}
} // namespace Ardeval
