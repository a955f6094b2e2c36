/*
 * Answers distance queries from a point along a direction against the volume a tool sweeps during
 * one move. Query fetches the move's motion and its combined tool, both built on first use and
 * cached, and hands them to the SweepDist library. QueryAcrossMoves builds on that: when the
 * result lies at the start or end of the move, it also tries the adjoining move. EnhanceNormal
 * uses this to replace a surface normal by the one found on the swept tool. The caches are plain
 * members filled without locking, so one object must not be queried from several threads at once.
 */
#include <qnArdevalCore/comparison/SweepDistanceQuery.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/tooltrace/SweepDistAdapter.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <sweepdist/SweepDist/Bewegung.h>
#include <sweepdist/SweepDist/Formen.h>
#include <sweepdist/SweepDist/KombiniertesWerkzeug.h>

namespace Ardeval
{
namespace SweepDistAdapter
{
namespace
{
// Marks a slot nobody has asked for yet. It differs from null, which records that the build ran
// and gave no motion, so such a move is not tried again. It must never be dereferenced or deleted.
SweepDist::Bewegung* const kNotBuilt = reinterpret_cast<SweepDist::Bewegung*>(~std::uintptr_t(0));
constexpr std::size_t kReserve = 16384;

// Compares the four material removal flags alone; behaviors that differ elsewhere count as the
// same and share a cached tool.
bool SameFirstFlags(const ArdevalUtil::qnvToolBehavior& a, const ArdevalUtil::qnvToolBehavior& b)
{
    return a.Flute.RemovesMaterial == b.Flute.RemovesMaterial && a.Shaft.RemovesMaterial == b.Shaft.RemovesMaterial &&
           a.Arbor.RemovesMaterial == b.Arbor.RemovesMaterial && a.Holder.RemovesMaterial == b.Holder.RemovesMaterial;
}

bool MoveRangeOn()
{
    // Read once per process, at the first query.
    static const bool on = qnvEngineDebug::GetInstance()->m_SweepDistMoveRange.value > 0;
    return on;
}

bool SamePoint(const MATH::Frame<float>& a, const MATH::Frame<float>& b)
{
    // Exact comparison of positions, without a tolerance; orientation plays no part.
    return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z;
}
} // namespace

SweepDistanceQuery::SweepDistanceQuery() = default;

SweepDistanceQuery::~SweepDistanceQuery()
{
    for (SweepDist::Bewegung* motion : m_motions)
        if (motion != kNotBuilt)
            delete motion;
}

// The result stays owned by this object and lives until its destruction; growing the vector moves
// the slots, not the motions. Null means an index out of range or a move without a motion.
const SweepDist::Bewegung* SweepDistanceQuery::GetMotion(qnvMoveListView& moves, std::int32_t index)
{
    const std::int32_t count = moves.GetLocal().GetMoveList().GetMoveCount();
    if (index < 0 || index >= count)
        return nullptr;
    if (m_motions.size() < std::size_t(index) + 1)
    {
        if (m_motions.capacity() < kReserve)
            m_motions.reserve(kReserve);
        // Sized for the whole move list, not just for this index, so ascending queries don't
        // resize each time. Slots that are already filled keep their motion.
        m_motions.resize(std::size_t(count), kNotBuilt);
    }
    SweepDist::Bewegung*& entry = m_motions[std::size_t(index)];
    if (entry == kNotBuilt)
    {
        const qnvToolMove& move = moves.GetMoveCached(index);
        std::unique_ptr<SweepDist::Bewegung> motion;
        if (move.GetTrace() != nullptr)
            motion = MotionCreator::CreateMotion(*move.GetTrace());
        ++m_motionBuilds;
        // The slot is written last: if the build throws, it still says not built and the next
        // query tries again.
        entry = motion.release();
    }
    return entry;
}

// The cache is keyed by tool id and holds the tool with the flags first seen. A move whose flags
// differ gets a fresh tool on each call, which lives through the returned pointer alone. A failed
// build is cached as a null pointer.
SweepDistanceQuery::ToolPointer SweepDistanceQuery::GetCombinedTool(qnvMoveListView& moves, std::int32_t index)
{
    if (index < 0 || index >= moves.GetLocal().GetMoveList().GetMoveCount())
        return ToolPointer();
    const qnvToolMove& move = moves.GetMoveCached(index);
    const qnvSimulationList& list = moves.GetSimulationList();
    const qnvTool& tool = list.tools.GetToolEntryOfMove(move.GetParameters());
    const ArdevalUtil::qnvToolBehavior& behavior =
        list.additionalToolData.GetToolBehavior(std::uint64_t(index), tool.uniqueId);
    const auto found = m_tools.find(tool.uniqueId);
    if (found != m_tools.end() && SameFirstFlags(m_behaviors.at(tool.uniqueId), behavior))
        return found->second;
    ++m_toolBuilds;
    std::unique_ptr<SweepDist::KombiniertesWerkzeug> built = ToolCreator::CreateTool(tool, list.additionalToolData, behavior);
    ToolPointer made = built ? ToolPointer(built.release()) : ToolPointer();
    // The first tool of an id stays; later differing ones are not kept.
    m_tools.emplace(tool.uniqueId, made);
    m_behaviors.emplace(tool.uniqueId, behavior);
    return made;
}

bool SweepDistanceQuery::Query(qnvMoveListView& moves, std::int32_t index, const double* point,
                               const double* direction, double maximum, double& parameter, double& distance,
                               double* normal, double* hit, std::int32_t& element)
{
    const SweepDist::Bewegung* motion = GetMotion(moves, index);
    if (motion == nullptr)
        return false;
    const ToolPointer tool = GetCombinedTool(moves, index);
    if (tool.IsNull())
        return false;
    const int result = motion->minimaler_abstand(*tool, point, direction, maximum, parameter, distance, normal, hit);
    // A negative result means no hit; element is then left as the caller set it.
    if (result < 0)
        return false;
    element = result;
    return true;
}

// Once the move itself has a hit the answer is true, whatever the neighbour yields; each early
// return below keeps that first hit.
bool SweepDistanceQuery::QueryAcrossMoves(qnvMoveListView& moves, std::int32_t index, const double* point,
                                          const double* direction, double maximum, double& parameter,
                                          double& distance, double* normal, double* hit, std::int32_t& element)
{
    if (!Query(moves, index, point, direction, maximum, parameter, distance, normal, hit, element))
        return false;
    if (!MoveRangeOn())
        return true;
    std::int32_t neighbour = -1;
    // The parameter runs from 0 to 1 over the move. At either end the nearest spot may really
    // belong to the adjoining move: at 0 the previous one, at 1 the next.
    if (parameter <= 0.0)
        neighbour = index - 1;
    else if (parameter >= 1.0)
        neighbour = index + 1;
    if (neighbour < 0 || neighbour >= moves.GetLocal().GetMoveList().GetMoveCount())
        return true;
    const qnvToolMove& current = moves.GetMoveCached(index);
    const qnvToolMove& other = moves.GetMoveCached(neighbour);
    if (current.GetTrace() == nullptr || other.GetTrace() == nullptr ||
        current.GetParameters().toolIdx != other.GetParameters().toolIdx)
        return true;
    // The moves must touch, the end of the earlier being the start of the later; after a jump the
    // neighbour's sweep does not continue this one.
    const bool joined = neighbour < index ? SamePoint(other.GetTrace()->GetEndFrame(), current.GetTrace()->GetStartFrame())
                                          : SamePoint(current.GetTrace()->GetEndFrame(), other.GetTrace()->GetStartFrame());
    if (!joined)
        return true;
    const SweepDist::Bewegung* motion = GetMotion(moves, neighbour);
    if (motion == nullptr)
        return true;
    const ToolPointer tool = GetCombinedTool(moves, index);
    ++m_neighbourQueries;
    // The distance found so far is the new maximum, so the neighbour can win only with a hit no
    // farther away. The tool of the original move serves again, as both moves use the same tool
    // index.
    const int result = motion->minimaler_abstand(*tool, point, direction, distance, parameter, distance, normal, hit);
    if (result >= 0)
        element = result;
    return true;
}

std::int32_t SweepDistanceQuery::EnhanceNormal(qnvMoveListView& moves, std::int32_t index, const float (&point)[3],
                                               float (&normal)[3])
{
    const double p[3] = {point[0], point[1], point[2]};
    // The search runs against the normal, and the found normal is flipped again at the end. The
    // maximum is the largest float, in effect no limit. Without a hit the caller's normal stays
    // unchanged.
    const double direction[3] = {-double(normal[0]), -double(normal[1]), -double(normal[2])};
    double parameter = 0.0, distance = 0.0, found[3], hit[3];
    std::int32_t element = -1;
    if (!QueryAcrossMoves(moves, index, p, direction, 3.4028234663852886e38, parameter, distance, found, hit, element))
        return kNoHit;
    for (int k = 0; k < 3; ++k)
        normal[k] = static_cast<float>(-found[k]);
    return element;
}
} // namespace SweepDistAdapter
} // namespace Ardeval
