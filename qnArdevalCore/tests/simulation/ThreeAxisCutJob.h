#pragma once
// A cutting job on the 3-axis stock below the engine facade, shared by the
// job tests and the cut benchmark: a stock of the 3-axis model set up from an
// initial geometry, one tool of one revolved cutting part, its linear moves
// appended to a simulation list with consecutive move numbers, and the move
// simulation's context over the real roads with nail callbacks that do
// nothing (and allow parallel moves). The moves run one by one on the single
// structure, as a single cut is simulated, or buffered through the player,
// where the parallel move simulator takes the given thread count.
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvParallelMoveSimulator.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace jobtest
{
class ThreeAxisCutJob
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    ThreeAxisCutJob(const Ardeval::qnvInitStockGeometry& geometry, float spacing,
                    const cadcam::qnRevolvedSolidDefinition<double>& cutter)
        : player(list)
    {
        using Ardeval::qnvFieldWorkpiece;
        stock.InitializeFromGeometry(geometry, 0.0f, qnvFieldWorkpiece::Box(), spacing,
                                     qnvFieldWorkpiece::Box());
        Ardeval::qnvToolPointer tool(
            new Ardeval::qnvTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(cutter)), 7, 20));
        tool->behavior.Flute.RemovesMaterial = true;
        list.AppendTool(tool);
        for (int k = 0; k < 4; ++k)
            context.cutCallbacks[k] = context.collisionCallbacks[k] = context.engagementCallbacks[k] =
                &callback;
        context.workpiece = &stock;
        context.additionalToolData = &list.additionalToolData;
        context.records = &records;
        context.approximationTolerance = 0.01f;
        context.settings = Ardeval::qnvMoveSimulation::SimulationSettings::FromEngine();
        context.intersectionSettings = Ardeval::qnvMoveIntersection::Settings::FromEngine();
    }

    void Append(const Point& start, const Point& end)
    {
        Ardeval::qnvAdditionalMoveParameters parameters;
        parameters.sequenceNumber = std::int32_t(list.GetMoveCount());
        parameters.toolIdx = 0;
        list.AppendMove(Ardeval::qnvGeneralLinearToolTrace(roadtest::At(start), roadtest::At(end)),
                        parameters);
    }

    // Every nail's top back to `top`, and the moves unsimulated again.
    void Refill(float top)
    {
        for (Ardeval::qnvSurfaceElement& e : stock.GetHeightField().GetElements())
        {
            e.height = top;
            e.vertexData = Ardeval::qnvVertexData();
        }
        stock.MarkAllNailsChanged();
        player.SetNextMoveToSimulate(0);
        results.clear();
    }

    // The moves not simulated yet, each at once on the single structure.
    void SimulateSingly()
    {
        stock.SetSingleThreaded(Ardeval::qnvEngineDebug::GetInstance()->m_GroupsEnabled.value);
        for (std::uint64_t i = player.nextMoveToSimulate; i < list.GetMoveCount(); ++i)
        {
            const Ardeval::qnvToolMove& move = list.moveList.GetMoveUnsafe(std::int32_t(i));
            Ardeval::qnvMoveSimulation::MoveResult result;
            Ardeval::qnvMoveSimulation::SimulateMove(move,
                                                     list.tools.GetToolEntryOfMove(move.GetParameters()),
                                                     context, Ardeval::FieldInterleaving(), scratch, result);
            Ardeval::qnvMoveSimulation::NonParallelPostProcessing(result, stock, false);
            results.push_back(result);
            player.SetNextMoveToSimulate(i + 1);
        }
        FlushPendingCuts();
    }

    // The moves not simulated yet, through the player: in parallel regions of
    // `threads` threads, or one after another when threads is 0.
    void SimulateBuffered(int threads)
    {
        auto& count = Ardeval::qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value;
        const int saved = count;
        count = std::max(1, threads);
        std::vector<Ardeval::qnvMoveSimulation::MoveResult> run;
        try
        {
            Ardeval::qnvMultipleMoveSimulation::IterateOverMoves(
                player, std::int64_t(list.GetMoveCount()), context, run, threads > 0, simulator, scratch,
                nullptr, Ardeval::qnvMultipleMoveSimulation::ReplayHooks());
        }
        catch (...)
        {
            count = saved;
            throw;
        }
        count = saved;
        results.insert(results.end(), run.begin(), run.end());
        FlushPendingCuts();
    }

    void FlushPendingCuts()
    {
        Ardeval::qnvMoveSimulation::FlushPendingCuts(records, stock, context.intersectionSettings,
                                                     Ardeval::qnvMoveIntersection::DefaultRoads());
    }

    Ardeval::qnvSimulationList list;
    Ardeval::qnvSimulationPlayer player;
    Ardeval::qnvFieldWorkpiece stock;
    Ardeval::qnvNailCallbackDoNothing callback;
    Ardeval::qnvMoveSimulation::MoveSimulationRecords records;
    Ardeval::qnvMoveSimulation::Context context;
    Ardeval::qnvMoveSimulation::Scratch scratch;
    std::unique_ptr<Ardeval::qnvParallelMoveSimulator> simulator;
    std::vector<Ardeval::qnvMoveSimulation::MoveResult> results;
};
} // namespace jobtest
