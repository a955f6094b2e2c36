// The library's pass steps and the stand-ins among them: every flat face
// counts as ready, the view is never zoomed and no chunks are updated; the
// selection and the sub-volume task are the real ones.
#include "StockRefinePassStandIns.h"

#include <qnArdevalCore/engine/qnvEngineInterface.h>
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
    bool IsFaceReady(StockRefineResimulator&, const RefineTask&, std::int32_t) override { return true; }
    bool IsZoomedIn(StockRefineResimulator&) override { return false; }
};
} // namespace

StockRefineResimulator::PassSteps& StockRefineResimulator::GetPassSteps()
{
    static LibraryPassSteps library;
    return m_steps != nullptr ? *m_steps : library;
}

SubVolumeLayout GetRenderSubVolumeLayout(qnvEngineInterface& engine, qnvExtFieldWorkpiece& stock)
{
    ArdevalUtil::qnFieldCoordinateScaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    const qnvParameters* parameters = engine.GetParameters();
    const std::int32_t edge = parameters != nullptr ? parameters->experimentalSettings.subVolumeSize : 32;
    return qnvFieldSubVolumes<int>(x, y, z, edge, edge, edge).axes;
}

bool UpdateChunksForRefinement(StockRefineResimulator&)
{
    return false;
}
} // namespace Ardeval
