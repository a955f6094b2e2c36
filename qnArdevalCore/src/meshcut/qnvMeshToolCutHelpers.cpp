#include <qnArdevalCore/meshcut/qnvMeshToolCutHelpers.h>

#include <qnArdevalCore/stock/qnMeshToolSweepBox.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
using qnSweepBBox::Box;
using qnSweepBBox::Point;

namespace
{
constexpr const char* kFaceProperty = "<fprop>";
// Faces marked by the stock test from this share on are decomposed all by direction.
constexpr double kMarkedShare = 0.2;

void Grow(Box& box, const Point& p)
{
    box.min.Set(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
    box.max.Set(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
}

bool Apart(const Box& a, const Box& b)
{
    return a.min.x > b.max.x || b.min.x > a.max.x || a.min.y > b.max.y || b.min.y > a.max.y ||
           a.min.z > b.max.z || b.min.z > a.max.z;
}
} // namespace

bool MoveMayTouchStock(const qnvMeshToolCacheEntry& entry, const qnvMeshPlacement& start,
                       const qnvMeshPlacement& end, std::int32_t key, const qnvMeshToolStockQueries& stock,
                       bool fiveAxis)
{
    if (fiveAxis)
    {
        const qnvMeshToolMesh& mesh = *entry.mesh;
        const Box swept = qnSweepBBox::GetMeshToolSweepBox(mesh.vertices.data(), mesh.vertices.size(),
                                                           start.ToFrame(), end.ToFrame());
        return !Apart(swept, stock.GetFieldBox());
    }
    Box box;
    for (const qnvMeshPlacement* p : {&start, &end})
    {
        Grow(box, Point(entry.box[0], entry.box[1], entry.box[2]) + p->translation);
        Grow(box, Point(entry.box[3], entry.box[4], entry.box[5]) + p->translation);
    }
    return !stock.IsBoxFreeOfMaterial(box, key);
}

bool PartsMayTouchStock(const qnvMeshToolMesh& mesh, const qnvMeshPlacement& placement,
                        const qnvMeshToolStockQueries& stock, std::int32_t key)
{
    if (stock.ProfileMissesRotationalField(mesh, placement))
        return false;
    const std::int32_t edges = static_cast<std::int32_t>(mesh.halfEdgeNext.size());
    for (const std::int32_t loopStart : mesh.partLoops)
    {
        Box box;
        // A loop ends at its start or at -1; a bad link ends it too, and the
        // edge count bounds a loop that never returns.
        std::int32_t h = loopStart;
        for (std::int32_t steps = 0; h >= 0 && h < edges && steps <= edges; ++steps)
        {
            const std::int32_t v = mesh.halfEdgeVertex[static_cast<std::size_t>(h)];
            if (v >= 0 && static_cast<std::size_t>(v) < mesh.vertices.size())
                Grow(box, placement.Place(mesh.vertices[static_cast<std::size_t>(v)]));
            h = mesh.halfEdgeNext[static_cast<std::size_t>(h)];
            if (h == loopStart)
                break;
        }
        if (box.IsInitialized() && !stock.IsBoxFreeOfMaterial(box, key))
            return true;
    }
    return false;
}

bool BuildAxisDecompositions(qnvMeshToolDecompositionServices& services, bool force,
                             const qnvMeshPlacement& start, const qnvMeshPlacement& end,
                             bool fullSubtractionDone, bool& decomposeAll, qnvMeshToolCacheEntry& entry)
{
    entry.decomposers.clear();
    services.AddFaceProperty(kFaceProperty);
    struct Remove
    {
        qnvMeshToolDecompositionServices& s;
        ~Remove() { s.RemoveFaceProperty(); }
    } remove{services};
    if (force)
    {
        services.MarkFacesByMoveDirection(start, end);
        decomposeAll = true;
    }
    else
    {
        const std::int64_t count = services.MarkFacesTouchingStock();
        if (count == 0)
        {
            if (!fullSubtractionDone)
                return true;
        }
        else if (static_cast<double>(count) < kMarkedShare * static_cast<double>(services.FaceCount()))
            decomposeAll = false;
        else
        {
            services.MarkFacesByMoveDirection(start, end);
            decomposeAll = true;
        }
    }
    static const float kAxes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& axis : kAxes)
        entry.decomposers.push_back(services.CreateDecomposer(start, end, axis));
    return false;
}

qnvIndexRange GridIndexRange(float min, float max, const ArdevalUtil::qnFieldCoordinateScaling& axis)
{
    const double spacing = axis.spacing;
    const double origin = axis.origin;
    // Far boxes give indices beyond the int range; they keep their side.
    const auto toIndex = [](double v)
    { return static_cast<std::int32_t>(std::max(-2147483648.0, std::min(v, 2147483647.0))); };
    qnvIndexRange r;
    r.first = toIndex(std::max(0.0, std::floor((double(min) - origin) / spacing)));
    r.last = toIndex(std::min(double(axis.count), std::floor((double(max) - origin) / spacing) + 1.0));
    return r;
}

void DiscreteCutIndexRanges(const Box& box, const qnvListSurface& surfaceX, const qnvListSurface& surfaceY,
                            const qnvListSurface& surfaceZ, qnvIndexRange (&ranges)[3])
{
    ranges[0] = GridIndexRange(box.min.x, box.max.x, surfaceZ.GetScalingU());
    ranges[1] = GridIndexRange(box.min.y, box.max.y, surfaceX.GetScalingU());
    ranges[2] = GridIndexRange(box.min.z, box.max.z, surfaceY.GetScalingU());
}
} // namespace Ardeval
