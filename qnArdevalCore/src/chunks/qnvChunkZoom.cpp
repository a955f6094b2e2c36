// The chunk zoom: chunk edits of an old stock carried over to the stock
// that replaces it.
#include <qnArdevalCore/chunks/qnvChunkOperations.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvVolumeSelection.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngineInterface.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace qnvChunkOperations
{
namespace
{
using Box = cadcam::qn3dBoundingBox<float>;

// [begin, end) of the nails the box covers along one grid axis, clamped.
void IndexRange(float lo, float hi, const ArdevalUtil::qnFieldCoordinateScaling& s, int& begin, int& end)
{
    const double first = std::floor(static_cast<double>(lo - s.origin) / static_cast<double>(s.spacing));
    // Adding 1 makes the end exclusive while keeping the nail at or below hi. With spacing 0.5 and
    // origin 0, 1.2 to 3.1 gives 2 to 7, that is nails 2 to 6.
    const double last = std::floor(static_cast<double>(hi - s.origin) / static_cast<double>(s.spacing)) + 1.0;
    // A box wholly off the field ends up with begin not less than end, so the callers' loops do
    // not run.
    begin = static_cast<int>(std::max(0.0, first));
    end = static_cast<int>(std::min(static_cast<double>(s.count), last));
}

// The box with its axes in the order (a, b, c) of world axes.
float Axis(const cadcam::qnTPoint3d<float>& p, int a)
{
    return a == 0 ? p.x : (a == 1 ? p.y : p.z);
}

// Brings a world box into the frame of a list surface, where x and y hold the U and V axes and z
// holds the nail direction.
Box Reordered(const Box& box, int a, int b, int c)
{
    Box r;
    r.min.Set(Axis(box.min, a), Axis(box.min, b), Axis(box.min, c));
    r.max.Set(Axis(box.max, a), Axis(box.max, b), Axis(box.max, c));
    return r;
}

// Takes one point per chunk from a field that has a single height per nail. The first suitable
// nail in row order supplies the point, and later nails of the same chunk are passed over.
void CollectOnThreeAxisField(qnvFieldWorkpiece& stock, const Box& box, std::map<std::int32_t, ChunkPoint>& points)
{
    // Must come before the nails are read, so that heights and chunk ids include the cuts still
    // waiting.
    stock.FlushPendingCuts();
    ArdevalUtil::qnFieldCoordinateScaling sx, sy, sz;
    stock.GetFieldScaling(sx, sy, sz);
    const auto range = [](float lo, float hi, const ArdevalUtil::qnFieldCoordinateScaling& s, int& begin,
                          int& end) {
        // Both ends are floored and held within 0 to count, so the loops stay inside the field.
        // With spacing 0.5 and origin 0, 1.2 to 3.1 visits nails 2 to 5.
        const auto clamp = [&](float v) {
            const double f = std::floor(static_cast<double>(v - s.origin) / static_cast<double>(s.spacing));
            return static_cast<int>(std::min(static_cast<double>(s.count), std::max(0.0, f)));
        };
        begin = clamp(lo);
        end = clamp(hi);
    };
    int x0, x1, y0, y1;
    range(box.min.x, box.max.x, sx, x0, x1);
    range(box.min.y, box.max.y, sy, y0, y1);
    const float originZ = stock.GetFieldOrigin().z;
    for (int i = y0; i < y1; ++i)
        for (int j = x0; j < x1; ++j)
        {
            const qnvSurfaceElement& e = stock.GetNail(j, i);
            const std::int32_t id = e.vertexData.chunkId;
            if (id == -1 || points.count(id) != 0)
                continue;
            // A height above the box is lowered to its top, but one below its bottom rejects the
            // nail. For a box from 0 to 10, height 12 becomes 10 and height -1 is skipped.
            float z = originZ + e.height;
            if (z > box.max.z)
                z = box.max.z;
            else if (z < box.min.z)
                continue;
            ChunkPoint p;
            p.localId = id;
            p.position[0] = static_cast<float>(j) * sx.spacing + sx.origin;
            p.position[1] = static_cast<float>(i) * sy.spacing + sy.origin;
            p.position[2] = z;
            points.emplace(id, p);
        }
}
} // namespace

// Expects the box already in the surface's own frame, as Reordered delivers it, and writes the
// points in world axes. Chunks already in the map keep their point, so the order of calls decides
// which surface wins.
void CollectChunkPointsInListSurface(const Box& box, const qnvListSurface& surface,
                                     std::map<std::int32_t, ChunkPoint>& points)
{
    int i0, i1, j0, j1;
    IndexRange(box.min.x, box.max.x, surface.GetScalingU(), i0, i1);
    IndexRange(box.min.y, box.max.y, surface.GetScalingV(), j0, j1);
    const float base = surface.GetBaseOffset();
    const int d = static_cast<int>(surface.GetDirection().GetIndex());
    // The nail at or below the lower face is skipped, as nail 0 always is.
    for (int i = i0 + 1; i < i1; ++i)
        for (int j = j0 + 1; j < j1; ++j)
        {
            const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
            // Steps over entry and exit pairs; a last element without a partner is ignored.
            for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
            {
                const float z0 = base + nail[k].height, z1 = base + nail[k + 1].height;
                float z;
                // Prefers the entry, then the exit, then the box's lower face when the interval
                // runs right through. For a box from 2 to 6, interval 3 to 9 gives 3, 0 to 5 gives
                // 5 and 0 to 9 gives 2.
                if (box.min.z <= z0 && z0 <= box.max.z)
                    z = z0;
                else if (box.min.z <= z1 && z1 <= box.max.z)
                    z = z1;
                else if (z0 < box.min.z && z1 > box.max.z)
                    z = box.min.z;
                else
                    continue;
                const std::int32_t id = nail[k].vertexData.chunkId;
                if (points.count(id) != 0)
                    continue;
                const float u = static_cast<float>(i) * surface.GetScalingU().spacing + surface.GetScalingU().origin;
                const float v = static_cast<float>(j) * surface.GetScalingV().spacing + surface.GetScalingV().origin;
                ChunkPoint p;
                p.localId = id;
                // Undoes the axis order used for the box: direction 0 has U along Y and V along Z,
                // direction 1 has U along Z and V along X. This must match the Reordered calls in
                // CollectChunkPoints.
                if (d == 0)
                {
                    p.position[0] = z;
                    p.position[1] = u;
                    p.position[2] = v;
                }
                else if (d == 1)
                {
                    p.position[0] = v;
                    p.position[1] = z;
                    p.position[2] = u;
                }
                else if (d == 2)
                {
                    p.position[0] = u;
                    p.position[1] = v;
                    p.position[2] = z;
                }
                points.emplace(id, p);
            }
        }
}

void CollectChunkPoints(qnvWorkpiece& stock, const Box& box, std::map<std::int32_t, ChunkPoint>& points)
{
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
    {
        // Z nails first: a chunk they reach takes its point from them.
        CollectChunkPointsInListSurface(box, ext->GetSurface(2), points);
        // Surface 1 has U along Z and V along X, hence the order Z, X, Y; surface 0 below needs Y,
        // Z, X. A wrong order would clip against the wrong faces without any error.
        CollectChunkPointsInListSurface(Reordered(box, 2, 0, 1), ext->GetSurface(1), points);
        CollectChunkPointsInListSurface(Reordered(box, 1, 2, 0), ext->GetSurface(0), points);
    }
    else if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(&stock))
        CollectOnThreeAxisField(*field, box, points);
}

// Takes one point of each old chunk in the box, moves it to the nearest nail point of the new
// stock, and asks the new chunk detection to use the old global id there. Marks travel with the
// ids.
void ChunkZoom(qnvWorkpiece& oldStock, qnvWorkpiece& newStock, const Box& box, qnvSimulationList* list)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    if (!settings.m_NewChunk.value)
        return;
    qnvChunkDetection& oldDetection = oldStock.GetChunkDetection();
    {
        qnvStockChangeRegion none;
        // The old detection has to be current first, because both the collected points and the
        // lookup below rely on its local ids.
        oldDetection.UpdateChunksWithPostProcessing(list, none, true, false, false);
    }
    std::map<std::int32_t, ChunkPoint> points;
    CollectChunkPoints(oldStock, box, points);
    const GlobalChunkIdLookup lookup = oldDetection.GetGlobalChunkIdLookup();
    ArdevalUtil::qnFieldCoordinateScaling sx, sy, sz;
    oldStock.GetFieldScaling(sx, sy, sz);
    // The old stock's precision limits the search. A chunk with no nail point of the new stock
    // that near is dropped, together with its id and mark.
    const float radius = oldStock.GetPrecision();
    qnvChunkDetection::RequestedIds requested;
    std::set<std::int32_t> marked;
    std::vector<SelectedNailPoint> selected;
    for (const auto& entry : points)
    {
        const ChunkPoint& c = entry.second;
        selected.clear();
        qnvVolumeSelection::SelectNailPointsNearPosition(newStock, c.position, radius, selected);
        if (selected.empty())
            continue;
        const SelectedNailPoint* nearest = nullptr;
        float best = 0.0f;
        for (const SelectedNailPoint& s : selected)
        {
            const float dx = s.x - c.position[0], dy = s.y - c.position[1], dz = s.z - c.position[2];
            const float d2 = dx * dx + dy * dy + dz * dz;
            // Squared distances are enough to find the nearest point, and on a tie the earlier one
            // stays.
            if (nearest == nullptr || d2 < best)
            {
                nearest = &s;
                best = d2;
            }
        }
        // The id is translated through the old stock's lookup, since the request below is made in
        // global ids.
        const std::int32_t g = TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, c.localId);
        const cadcam::qnTPoint3d<float> q(nearest->x, nearest->y, nearest->z);
        if (settings.m_DebugChunks.value)
        {
            qnvDebugDrawGroup& group = GetDebugDrawGroup(L"chunkzoom", 0);
            group.SetColor(1.0f, 1.0f, 0.0f).AddPoint(q, 3.0f);
            group.SetColor(1.0f, 1.0f, 0.0f).AddNumber(g, q);
        }
        requested.emplace(q, g);
        // Only a mark equal to 1 is carried over, and it is stored under the global id.
        if (TranslateLocalChunkIdToGlobal(lookup.marks, lookup.defaultMark, c.localId) == 1)
            marked.insert(g);
    }
    // The same tolerance serves the chunk edit and the id request, so both match positions equally
    // closely.
    const float t = newStock.ScaleByFieldMagnitude(1e-6f);
    std::vector<float> positions;
    // Flattened to x, y, z triples, three floats for each position.
    for (const auto& r : requested)
        positions.insert(positions.end(), {r.first.x, r.first.y, r.first.z});
    // A marker that always reports a pending change.
    const std::uint64_t pending = 1;
    qnvChangeTracker tracker;
    // The tracker keeps the address of the local counter, so it must not be used after this
    // function returns.
    tracker.counter = &pending;
    qnvStockChangeRegion changed;
    // Runs even when no chunk was matched, then with an empty position list. The region it reports
    // in changed is needed for the invalidation below.
    DeleteOrKeepChunksTouchingPositions(newStock, positions, t, true, false, list, &tracker, changed);
    qnvChunkDetection& newDetection = newStock.GetChunkDetection();
    // Requested ids and marks are in place before the changed space is invalidated and the last
    // result reset, so a later update can take them into account.
    newDetection.SetRequestedChunkIdsAtPositions(requested, t);
    newDetection.SetChunkMarks(marked);
    newDetection.InvalidateSpace(changed);
    newDetection.ResetUpdateResult();
}
} // namespace qnvChunkOperations
} // namespace Ardeval
