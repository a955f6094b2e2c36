#pragma once
// Where along a direction the tool swept by one move of a move list is met,
// with the distance, the motion parameter and the tool's normal there; and
// the exact normal of a cut stock point from it. Motions are cached by move
// index, combined tools by tool id (with the behaviour they were built
// for), so a repeated query costs one distance computation. One thread per
// object; the caches belong to one move list and one tool list: whoever
// replaces or renumbers them makes a new object.
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace SweepDist
{
class Bewegung;
class KombiniertesWerkzeug;
} // namespace SweepDist

namespace Ardeval
{
class qnvMoveListView;

namespace SweepDistAdapter
{
class SweepDistanceQuery
{
public:
    using ToolPointer = misc::qnAutoPointer<SweepDist::KombiniertesWerkzeug>;
    // The result of EnhanceNormal when nothing is met.
    static constexpr std::int32_t kNoHit = -6;

    SweepDistanceQuery();
    ~SweepDistanceQuery();
    SweepDistanceQuery(const SweepDistanceQuery&) = delete;
    SweepDistanceQuery& operator=(const SweepDistanceQuery&) = delete;

    // Null outside the list and for trace kinds without motion.
    const SweepDist::Bewegung* GetMotion(qnvMoveListView& moves, std::int32_t index);
    ToolPointer GetCombinedTool(qnvMoveListView& moves, std::int32_t index);
    bool Query(qnvMoveListView& moves, std::int32_t index, const double* point, const double* direction,
               double maximum, double& parameter, double& distance, double* normal, double* hit,
               std::int32_t& element);
    // A hit at the move's start or end is tried on the joined neighbour move
    // too ("SweepDistMoveRange" above 0); the nearer hit is kept.
    bool QueryAcrossMoves(qnvMoveListView& moves, std::int32_t index, const double* point, const double* direction,
                          double maximum, double& parameter, double& distance, double* normal, double* hit,
                          std::int32_t& element);
    // The normal is replaced by the tool's at the hit along -normal; kNoHit
    // leaves it unchanged.
    std::int32_t EnhanceNormal(qnvMoveListView& moves, std::int32_t index, const float (&point)[3], float (&normal)[3]);

    // Tests: motions and tools built so far, the cache's capacity.
    std::uint64_t GetMotionBuildCount() const { return m_motionBuilds; }
    std::uint64_t GetToolBuildCount() const { return m_toolBuilds; }
    std::size_t GetMotionCacheCapacity() const { return m_motions.capacity(); }
    std::uint64_t GetNeighbourQueryCount() const { return m_neighbourQueries; }

private:
    // Not built yet: the marker; a move without motion: null.
    std::vector<SweepDist::Bewegung*> m_motions;
    std::unordered_map<std::int32_t, ToolPointer> m_tools;
    std::unordered_map<std::int32_t, ArdevalUtil::qnvToolBehavior> m_behaviors;
    std::uint64_t m_motionBuilds = 0;
    std::uint64_t m_toolBuilds = 0;
    std::uint64_t m_neighbourQueries = 0;
};
} // namespace SweepDistAdapter
} // namespace Ardeval
