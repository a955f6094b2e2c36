#pragma once
// Collision cuts put off while the tool stays near: a short move of a
// collision-checked element whose reach is within the element's collision
// offset is queued per element and cut once the tool has travelled further
// than that offset from the move's end, or when pending cuts are flushed.
//
// A queue keeps four sequences in step (the trace copy, the linearised
// move, the cut context, the threshold); pushing at the back and popping at
// the front never moves the others. The queues of one intersection
// structure are keyed by element identifier and run in ascending order.
//
// Cuts go through the move intersection with the settings and roads given;
// its exceptions propagate and leave the failing entry at the front.
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceCloner.h>

#include <qnArdevalMath/Quaternion.h>

#include <cstdint>
#include <deque>
#include <map>

namespace Ardeval
{
class qnvToolTrace;

// The larger of the axial and the radial distance of the point from the
// frame's position, the axis being +Z turned by the frame's orientation.
float GetDistanceFromFrame(const MATH::Frame<float>& frame, const cadcam::qnTPoint3d<float>& point);

class DelayedCutQueue
{
public:
    using Parameters = qnvMoveIntersection::Parameters;
    using LinearizedMove = qnvCollisionHandling::LinearizedMove;

    // Private copies: the caller's trace and context may change afterwards.
    void Push(const qnvToolTrace& trace, const LinearizedMove& move, const Parameters& context,
              float threshold);
    void PopFront();

    bool IsEmpty() const { return m_traces.empty(); }
    std::size_t GetCount() const { return m_traces.size(); }
    // A holder without a trace throws "Accessing QN_NULL pointer".
    const qnvToolTrace& FrontTrace() const;
    const LinearizedMove& FrontMove() const { return m_moves.front(); }
    const Parameters& FrontContext() const { return m_contexts.front(); }
    float FrontThreshold() const { return m_thresholds.front(); }

private:
    std::deque<qnvToolTraceCloner> m_traces;
    std::deque<LinearizedMove> m_moves;
    std::deque<Parameters> m_contexts;
    std::deque<float> m_thresholds;
};

using DelayedCutMap = std::map<std::uint64_t, DelayedCutQueue>;

// The results of several cuts by element type: a flag word per type 1..4,
// one for all of them, and the united boxes.
struct DelayedCutResults
{
    std::uint32_t typeFlags[4] = {0, 0, 0, 0};
    std::uint32_t allFlags = 0;
    // The united boxes; its flags are the raw flags of the results.
    qnvMoveIntersection::Result united;

    // Flag word of a result: bit 0 = intersected, bit 2 = intersected or buffered.
    void Add(std::int32_t elementType, const qnvMoveIntersection::Result& result);
    void Unite(const DelayedCutResults& other);
    bool IsEmpty() const { return allFlags == 0 && united.flags == 0 && !united.changedBox.IsInitialized(); }
};

// Cuts the queued moves from the front that the current trace's end has
// left behind (distance above the threshold); stops at the first that is not due.
qnvMoveIntersection::Result ExecuteDueDelayedCuts(DelayedCutQueue& queue, const qnvToolTrace& current,
                                                  const qnvMoveIntersection::Settings& settings,
                                                  const qnvMoveIntersection::Roads& roads);
// Cuts every queued move of the map; the queues are empty afterwards.
DelayedCutResults ExecuteAllDelayedCuts(DelayedCutMap& map, const qnvMoveIntersection::Settings& settings,
                                        const qnvMoveIntersection::Roads& roads);
bool HasPendingDelayedCuts(const DelayedCutMap& map);
} // namespace Ardeval
