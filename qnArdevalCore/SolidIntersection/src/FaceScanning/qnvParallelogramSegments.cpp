#include "SolidIntersection/FaceScanning/qnvParallelogramSegments.h"

#include "SolidIntersection/FaceScanning/qnvSweptArcSegments.h"

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
qnvParallelogramSegments::qnvParallelogramSegments(const qnvSweepGrid* grid)
    : edges{qnvLineSegment(grid), qnvLineSegment(grid), qnvLineSegment(grid), qnvLineSegment(grid)}
{
}

void qnvParallelogramSegments::SetCorners(const Vector2d& a, const Vector2d& b, const Vector2d& c,
                                          const Vector2d& d)
{
    const Vector2d cb = c - b;
    const Vector2d ab = a - b;
    const float shortest = std::min(cb.GetLength2(), ab.GetLength2());
    const float size = std::max(std::max(b.GetLength2(), a.GetLength2()), c.GetLength2());
    if (shortest < 1e-10f * size)
    {
        isEmpty = true;
        return;
    }
    isEmpty = false;
    const Vector2d corners[5] = {a, b, c, d, a};
    const bool reversed = cb.Cross(ab) > 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        if (reversed)
            edges[i].Set(corners[i + 1], corners[i], false);
        else
            edges[i].Set(corners[i], corners[i + 1], false);
    }
}

void qnvParallelogramSegments::SetIfFacingDown(const Vector2d& a, const Vector2d& b, const Vector2d& c,
                                               const Vector2d& d, const Point& point, const Point& normal)
{
    // A normal that is not a number faces nowhere: not scanned either.
    if (!(normal.z <= 0.0f))
    {
        isEmpty = true;
        return;
    }
    SetCorners(a, b, c, d);
    // A face narrower on the grid plane than the margin lies in a plane
    // nearly parallel to the nails, and the margin would read its heights
    // off that plane at nails far from the face: its own nails are within the
    // margin of its neighbours.
    if (!isEmpty)
    {
        const Vector2d cb = c - b;
        const Vector2d ab = a - b;
        const double longest = std::sqrt(static_cast<double>(std::max(cb.GetLength2(), ab.GetLength2())));
        const double width = std::fabs(static_cast<double>(cb.Cross(ab))) / longest;
        const qnvSweepGrid* grid = edges[0].scanner;
        if (width <= static_cast<double>(std::max(grid->stepA, grid->stepB)))
            isEmpty = true;
    }
    planePoint = point;
    planeNormal = normal;
}

void qnvParallelogramSegments::GetCollection(qnvSegmentCollection& collection)
{
    FillCollection(isEmpty, collection, {&edges[0], &edges[1], &edges[3], &edges[2]});
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
