/*
 * Decides for a tool with a hole whether a move has to go to the mesh algorithm, by following
 * chains of lateral moves per tool element. A chain is kept in m_chains under the element's id and
 * remembers its first point, its axis and its last end point. Moves must arrive in path order,
 * since a move continues a chain just when it starts where the last one ended and has the same
 * axis.
 */
#include "SolidIntersection/Intersectors/qnvToolWithHoleTracker.h"

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using Point = qnvToolTrace::Point;

// Compared with a squared distance, so axis ends up to 1e-6 apart count as equal.
constexpr float kSameAxis = 1e-12f;

Point AxisOf(const qnvToolTrace::Frame& frame)
{
    return qnvToolTrace::Quaternion::Rotate(frame.orientation, Point(0, 0, 1));
}

float Squared(float ax, float ay, float az, float bx, float by, float bz)
{
    const float dx = ax - bx, dy = ay - by, dz = az - bz;
    return dx * dx + dy * dy + dz * dz;
}

void Store(float (&to)[3], const Point& p)
{
    to[0] = p.x;
    to[1] = p.y;
    to[2] = p.z;
}
} // namespace

bool qnvToolWithHoleTracker::IsLateralMove(const qnvGeneralLinearToolTrace& trace, float tolerance)
{
    const qnvToolTrace::Frame start = trace.GetStartFrame();
    const qnvToolTrace::Frame end = trace.GetEndFrame();
    const Point a = AxisOf(start);
    const Point b = AxisOf(end);
    if (Squared(a.x, a.y, a.z, b.x, b.y, b.z) > kSameAxis)
        return false;
    const Point d = end.position - start.position;
    return std::fabs(d.x * a.x + d.y * a.y + d.z * a.z) <= tolerance;
}

bool qnvToolWithHoleTracker::NeedsMeshAlgo(const qnvGeneralLinearToolTrace& trace,
                                           const ToolElementUniqueId& id, float radius, float tolerance)
{
    auto found = m_chains.find(id);
    if (!IsLateralMove(trace, tolerance))
    {
        // A plunge or a change of axis ends the chain, so the next lateral move measures from its
        // own start.
        if (found != m_chains.end())
            m_chains.erase(found);
        return true;
    }
    const qnvToolTrace::Frame startFrame = trace.GetStartFrame();
    const Point start = startFrame.position;
    const Point end = trace.GetEndFrame().position;
    const Point axis = AxisOf(startFrame);

    Chain fresh;
    Store(fresh.start, start);
    Store(fresh.axis, axis);
    Store(fresh.lastEnd, end);
    fresh.left = false;
    if (found == m_chains.end())
        found = m_chains.emplace(id, fresh).first;
    else
    {
        const Chain& c = found->second;
        const bool continues =
            Squared(c.axis[0], c.axis[1], c.axis[2], axis.x, axis.y, axis.z) <= kSameAxis &&
            Squared(c.lastEnd[0], c.lastEnd[1], c.lastEnd[2], start.x, start.y, start.z) <=
                tolerance * tolerance;
        if (!continues)
            found->second = fresh;
    }
    Chain& chain = found->second;
    // Once an end point lies more than radius from the chain's start, the chain answers false from
    // then on, even if the path comes back.
    if (!chain.left &&
        Squared(chain.start[0], chain.start[1], chain.start[2], end.x, end.y, end.z) > radius * radius)
        chain.left = true;
    Store(chain.lastEnd, end);
    return !chain.left;
}
} // namespace Ardeval
