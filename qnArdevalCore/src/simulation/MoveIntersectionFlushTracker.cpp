/*
 * Decides whether collected intersections must be flushed before the next one.
 * RegisterIntersection gathers elements and axial intervals that share one plane, and FlushCheck
 * compares each new move with them. Once a registration fails that check, flushNeeded stays set,
 * as no method here clears it.
 */
#include <qnArdevalCore/simulation/MoveIntersectionFlushTracker.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

bool SameDirection(const Point& a, const Point& b, float threshold)
{
    const Point cross(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    return cross.Dot(cross) < threshold && a.Dot(b) > 0.0f;
}
} // namespace

bool MoveIntersectionFlushTracker::FlushNeededBeforeIntersection(const Description& description) const
{
    if (!description.flushCheck && !description.collisionCheck)
        return false;
    return FlushCheck(description);
}

bool MoveIntersectionFlushTracker::FlushCheck(const Description& d) const
{
    if (flushNeeded || d.flushCheck)
        return true;
    if (!d.trace.IsPlanarToOrientation(tolerance))
        return true;
    // Without a plane there is nothing registered to conflict with.
    if (!planeSet)
        return false;
    const Point startAxis = d.trace.GetStoredStartDirection();
    if (!SameDirection(startAxis, Point(planeNormal[0], planeNormal[1], planeNormal[2]), 1e-6f))
        return true;
    if (std::fabs(d.trace.GetStoredEndPosition().Dot(startAxis) - planeOffset) > tolerance)
        return true;
    if (registered.count(d.elementId) != 0)
        return false;
    const std::pair<float, float> interval = d.AxialInterval();
    // Intervals that merely touch do not overlap: with tolerance 0.01, [0,10] and [10,20] pass,
    // while [0,10] and [9,20] need a flush.
    for (const auto& entry : registered)
        if (entry.first != d.elementId && entry.second.first <= interval.second - tolerance &&
            entry.second.second >= interval.first + tolerance)
            return true;
    return false;
}

void MoveIntersectionFlushTracker::RegisterIntersection(const Description& d)
{
    if (FlushCheck(d))
    {
        flushNeeded = true;
        return;
    }
    if (!planeSet)
    {
        planeSet = true;
        const Point normal = d.trace.GetStoredEndDirection();
        planeNormal[0] = normal.x;
        planeNormal[1] = normal.y;
        planeNormal[2] = normal.z;
        planeOffset = normal.Dot(d.trace.GetStoredEndPosition());
        registered.clear();
    }
    registered[d.elementId] = d.AxialInterval();
}
} // namespace Ardeval
