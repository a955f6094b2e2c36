/*
 * Feeds the moves of a simulation list to the move cache, together with a source that computes a
 * move's swept box on request. CacheMoves copies the stored safety distances and turning axis into
 * a SimulationListBoxes and hands it to the overload that works on the move list; a request for a
 * box then goes through GetSweptBox to ComputeListMoveSweptBox. SetSweptBoxSettings therefore has
 * to run before the caching calls it is meant to affect.
 */
#include <qnArdevalCore/simulation/qnMoveCache.h>

#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnSweepBBoxMove.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

namespace Ardeval
{
namespace
{
// The swept box of a list move by its own tool entry; the piece buffer is
// reused from move to move of one pass.
class SimulationListBoxes final : public MoveCache::SweptBoxSource
{
public:
    // Keeps references to the list and the workpiece, so both must outlive this object; the
    // distances and the axis are copied.
    SimulationListBoxes(qnvSimulationList& list, qnvWorkpiece& workpiece,
                        const qnvCollisionHandling::SafetyDistances& safety, std::int32_t turningAxis)
        : m_list(list), m_workpiece(workpiece), m_safety(safety), m_turningAxis(turningAxis)
    {
    }

    MoveCache::Box GetSweptBox(const qnvMoveList& moveList, std::int32_t index) override
    {
        return MoveCache::ComputeListMoveSweptBox(m_list, moveList, index, m_workpiece, m_safety,
                                                  m_turningAxis, m_pieces);
    }

private:
    qnvSimulationList& m_list;
    qnvWorkpiece& m_workpiece;
    qnvCollisionHandling::SafetyDistances m_safety;
    std::int32_t m_turningAxis;
    qnSweepBBox::Pieces m_pieces;
};
} // namespace

// Finds the tool by the move's toolIdx and gathers its turning mode before qnSweepBBox does the
// geometry. With 3 tools, indices 0 to 2 are accepted, while -1 or 3 gives a default Box.
MoveCache::Box MoveCache::ComputeListMoveSweptBox(const qnvSimulationList& list, const qnvMoveList& moveList,
                                                  std::int32_t index, qnvWorkpiece& workpiece,
                                                  const qnvCollisionHandling::SafetyDistances& safety,
                                                  std::int32_t turningAxis, qnSweepBBox::Pieces& pieces)
{
    const qnvToolMove& move = moveList.GetMoveUnsafe(index);
    const qnvAdditionalMoveParameters& record = move.GetParameters();
    // A move without a tool entry touches nothing the stock could hold.
    if (record.toolIdx < 0 || static_cast<std::uint64_t>(record.toolIdx) >= list.tools.GetCount())
        return Box();
    const qnvTool& tool = list.tools.GetToolEntry(static_cast<std::uint64_t>(record.toolIdx));
    const qnvAdditionalToolData& data = list.additionalToolData;
    // A sequence number of -1 would turn into a huge value when cast to unsigned, so the behavior
    // lookup uses 0 instead. MoveOfTool below still gets the number as it stands.
    const std::uint64_t number =
        static_cast<std::uint64_t>(record.sequenceNumber < 0 ? 0 : record.sequenceNumber);
    qnSweepBBox::MoveContext context;
    context.turning =
        qnvMoveSimulation::GetTurningMode(move, tool, data.GetToolBehavior(number, tool.uniqueId), workpiece);
    context.turningAxis = turningAxis;
    return qnSweepBBox::ComputeForToolMove(*move.GetTrace(),
                                           qnSweepBBox::MoveOfTool{record.sequenceNumber, tool.uniqueId},
                                           tool, data, context, workpiece, safety, false, pieces);
}

// The array must hold four values in the order flute, shaft, arbor, holder, because CacheMoves
// unpacks them by index.
void MoveCache::SetSweptBoxSettings(const float safetyDistances[4], std::int32_t turningAxis)
{
    for (int i = 0; i < 4; ++i)
        m_safetyDistances[i] = safetyDistances[i];
    m_turningAxis = turningAxis;
}

void MoveCache::CacheMoves(qnvSimulationList& simulationList, std::int32_t limit, qnvWorkpiece& workpiece,
                           bool force)
{
    qnvCollisionHandling::SafetyDistances safety;
    safety.flute = m_safetyDistances[0];
    safety.shaft = m_safetyDistances[1];
    safety.arbor = m_safetyDistances[2];
    safety.holder = m_safetyDistances[3];
    // Lives on this call's stack and refers to the caller's list and workpiece, so it is valid
    // only until this method returns.
    SimulationListBoxes boxes(simulationList, workpiece, safety, m_turningAxis);
    CacheMoves(simulationList.moveList, limit, boxes, force);
}

void MoveCache::CacheAllMoves(qnvSimulationList& simulationList, qnvWorkpiece& workpiece, bool force)
{
    CacheMoves(simulationList, simulationList.moveList.GetMoveCount(), workpiece, force);
}
} // namespace Ardeval
