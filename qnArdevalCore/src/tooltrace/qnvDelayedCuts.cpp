/*
 * Holds back cuts until the tool has moved far enough away, then runs them in the order in which
 * they were queued. Push stores a trace, its move, its context and a distance threshold in four
 * parallel sequences, whose front entries together form the next cut. ExecuteDueDelayedCuts runs
 * the front cuts whose threshold the current end position has exceeded, whereas
 * ExecuteAllDelayedCuts drains the queues of a whole map and collects flags for each element type.
 */
#include <qnArdevalCore/tooltrace/qnvDelayedCuts.h>

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnAutoPointer.h>

#include <cmath>

namespace Ardeval
{
// Splits the vector from the frame to the point into a part along the frame's z axis and a part
// across it, and returns the larger length. For an upright frame at the origin and the point (3,
// 4, 2), the axial part is 2 and the radial part 5, so the result is 5.
float GetDistanceFromFrame(const MATH::Frame<float>& frame, const cadcam::qnTPoint3d<float>& point)
{
    using Q = MATH::Quaternion<float>;
    const Q::Point a = Q::Rotate(frame.orientation, Q::Point(0, 0, 1));
    const double vx = double(point.x) - frame.position.x;
    const double vy = double(point.y) - frame.position.y;
    const double vz = double(point.z) - frame.position.z;
    const double axial = a.x * vx + a.y * vy + a.z * vz;
    const double rx = vx - axial * a.x, ry = vy - axial * a.y, rz = vz - axial * a.z;
    const double radial = std::sqrt(rx * rx + ry * ry + rz * rz);
    return static_cast<float>(std::fabs(axial) > radial ? std::fabs(axial) : radial);
}

void DelayedCutQueue::Push(const qnvToolTrace& trace, const LinearizedMove& move, const Parameters& context,
                           float threshold)
{
    // Done outside the try block: if this throws, no entry was added and there is nothing to undo.
    m_traces.emplace_back();
    try
    {
        m_traces.back().CloneAsMember(trace);
        m_moves.push_back(move);
        m_contexts.push_back(context);
        // The move's shared scan set-up does not outlive its window.
        m_contexts.back().scanShare = nullptr;
        // The last step that can throw, so the handler never has a threshold to remove.
        m_thresholds.push_back(threshold);
    }
    catch (...)
    {
        // Keep the four sequences in step.
        if (m_moves.size() == m_traces.size())
            m_moves.pop_back();
        if (m_contexts.size() == m_traces.size())
            m_contexts.pop_back();
        m_traces.pop_back();
        throw;
    }
}

// Must not be called on an empty queue. It ends the life of what the Front functions refer to.
void DelayedCutQueue::PopFront()
{
    m_traces.pop_front();
    m_moves.pop_front();
    m_contexts.pop_front();
    m_thresholds.pop_front();
}

const qnvToolTrace& DelayedCutQueue::FrontTrace() const
{
    const qnvToolTrace* trace = m_traces.front().GetCurrentClone();
    if (trace == nullptr)
        misc::ThrowNullPointerAccess();
    return *trace;
}

void DelayedCutResults::Add(std::int32_t elementType, const qnvMoveIntersection::Result& result)
{
    using R = qnvMoveIntersection::Result;
    std::uint32_t word = 0;
    if (result.flags & R::kIntersected)
        word |= 1u;
    // An intersecting result sets both bits and gives 5; one that is only buffered gives 4.
    if (result.flags & (R::kIntersected | R::kBuffered))
        word |= 4u;
    // Types outside 1 to 4 have no slot of their own, but still count in allFlags and united.
    if (elementType >= 1 && elementType <= 4)
        typeFlags[elementType - 1] |= word;
    allFlags |= word;
    united.Merge(result);
}

void DelayedCutResults::Unite(const DelayedCutResults& other)
{
    for (int k = 0; k < 4; ++k)
        typeFlags[k] |= other.typeFlags[k];
    allFlags |= other.allFlags;
    united.Merge(other.united);
}

qnvMoveIntersection::Result ExecuteDueDelayedCuts(DelayedCutQueue& queue, const qnvToolTrace& current,
                                                  const qnvMoveIntersection::Settings& settings,
                                                  const qnvMoveIntersection::Roads& roads)
{
    qnvMoveIntersection::Result result;
    const cadcam::qnTPoint3d<float> end = current.GetEndFrame().position;
    while (!queue.IsEmpty())
    {
        const float distance = GetDistanceFromFrame(queue.FrontTrace().GetEndFrame(), end);
        // Stops at the first cut that is not yet due, so later ones wait behind it even if their
        // own thresholds are exceeded. A distance equal to the threshold still waits.
        if (queue.FrontThreshold() >= distance)
            break;
        result.Merge(qnvMoveIntersection::IntersectMove(queue.FrontTrace(), queue.FrontMove(),
                                                        queue.FrontContext(), settings, roads));
        // Popped only after the cut has run, since IntersectMove receives references into the
        // front entries.
        queue.PopFront();
    }
    return result;
}

DelayedCutResults ExecuteAllDelayedCuts(DelayedCutMap& map, const qnvMoveIntersection::Settings& settings,
                                        const qnvMoveIntersection::Roads& roads)
{
    DelayedCutResults collection;
    for (auto& entry : map)
    {
        DelayedCutQueue& queue = entry.second;
        qnvMoveIntersection::Result result;
        while (!queue.IsEmpty())
        {
            result.Merge(qnvMoveIntersection::IntersectMove(queue.FrontTrace(), queue.FrontMove(),
                                                            queue.FrontContext(), settings, roads));
            collection.Add(queue.FrontContext().stamp.elementKind, result);
            queue.PopFront();
        }
    }
    return collection;
}

bool HasPendingDelayedCuts(const DelayedCutMap& map)
{
    // Drained queues stay in the map as entries, so a map that is not empty may still have nothing
    // pending.
    for (const auto& entry : map)
        if (!entry.second.IsEmpty())
            return true;
    return false;
}
} // namespace Ardeval
