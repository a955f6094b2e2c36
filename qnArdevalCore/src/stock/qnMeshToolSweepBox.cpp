/*
 * Bounds a mesh tool moving between two frames: a vertex list is first reduced to its local box,
 * which ComputeLocalBoxBetweenFrames then sweeps.
 */
#include <qnArdevalCore/stock/qnMeshToolSweepBox.h>

#include <algorithm>

namespace Ardeval
{
namespace qnSweepBBox
{
Box GetMeshToolSweepBox(const Box& meshBox, const Frame& start, const Frame& end)
{
    return ComputeLocalBoxBetweenFrames(start, end, meshBox);
}

Box GetMeshToolSweepBox(const Point* vertices, std::size_t count, const Frame& start, const Frame& end)
{
    if (count == 0)
        return Box();
    // Starting from the first vertex rather than zero keeps the origin out of the box unless the
    // mesh reaches it.
    Point lo = vertices[0], hi = vertices[0];
    for (std::size_t k = 1; k < count; ++k)
    {
        const Point& p = vertices[k];
        lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    return GetMeshToolSweepBox(Box(lo, hi), start, end);
}
} // namespace qnSweepBBox
} // namespace Ardeval
