#pragma once
// The three-axis road of a mesh-defined tool: every region of a convex
// decomposition swept along the straight move is convex, so each nail
// crosses it in at most one interval. The region's caps at both ends and two
// triangles per contour edge are scanned into the nails of one direction,
// keeping per nail the lowest and highest crossing with their normals; that
// interval is then removed (or, in a check, only probed). Directions Z, Y, X
// on the three-direction stock, Z on the 3-axis stock. Each call touches
// only the rows of its interleaving.
#include <qnArdevalCore/meshcut/qnvBoundsTriangleScanner.h>
#include <qnArdevalCore/meshcut/qnvConvexMeshDecomposer.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <cadcam/qnBoundingBox.h>

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvAbstractNailCallback;
struct MillingMapEntry;

struct NailBounds
{
    float min = 0.0f;
    float max = 0.0f;
    float normalMin[3] = {0.0f, 0.0f, 0.0f};
    float normalMax[3] = {0.0f, 0.0f, 0.0f};
};

// Nail key -> bounds, in the order the keys came. The entries sit in one
// array and an open table of a power of two slots finds them; emptying
// frees nothing, so a sweep's regions reuse the storage of the first.
class NailBoundsMap
{
public:
    using Entry = std::pair<std::int64_t, NailBounds>;
    using const_iterator = std::vector<Entry>::const_iterator;

    // The bounds of the key, and whether they are new (then still to be set).
    std::pair<NailBounds*, bool> FindOrAdd(std::int64_t key)
    {
        if (2 * (m_entries.size() + 1) > m_slots.size())
            Grow();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t s = Slot(key, mask);; s = (s + 1) & mask)
        {
            const std::int32_t k = m_slots[s];
            if (k < 0)
            {
                m_slots[s] = static_cast<std::int32_t>(m_entries.size());
                m_entries.emplace_back(key, NailBounds());
                return {&m_entries.back().second, true};
            }
            if (m_entries[std::size_t(k)].first == key)
                return {&m_entries[std::size_t(k)].second, false};
        }
    }
    void clear();
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

private:
    static std::size_t Slot(std::int64_t key, std::size_t mask)
    {
        // Neighbouring keys of a row spread over the table.
        return std::size_t((std::uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    }
    void Grow();

    std::vector<Entry> m_entries;
    std::vector<std::int32_t> m_slots;
};

// The per-direction state of one sweep: the lowest and highest crossing of
// every nail of the interleaving's rows, written back region by region.
class NailBoundsContext final
{
public:
    using Box = cadcam::qn3dBoundingBox<float>;

    // Nail direction 0, 1, 2 of the three-direction stock.
    NailBoundsContext(qnvExtFieldWorkpiece& stock, int direction, const FieldInterleaving& interleaving,
                      const qnvExtFieldRenderUpdateProxy& proxy, const qnvMoveIntersection::MoveStamp& move,
                      float tolerance);
    // The 3-axis stock's Z nails.
    NailBoundsContext(qnvFieldWorkpiece& stock, const FieldInterleaving& interleaving,
                      const qnvMoveIntersection::MoveStamp& move);

    // First index, interleaved second index; the height above the surface's
    // offset. Keeps the lowest and the highest hit with their normals.
    void AddHit(std::int32_t i, std::int32_t j, float height, const float (&normal)[3]);
    // Removes (cut) or probes every kept interval; whether any nail was
    // touched and the box of all nails touched so far, in the direction's
    // frame (first axis, second axis, nail). The map is emptied. A move
    // index above 1073741822 throws before any nail changes. Probes report
    // to the callback when one is given.
    std::pair<bool, Box> WriteBack(bool cut, qnvAbstractNailCallback* callback = nullptr);
    Box GetTouchedBox() const;

    // Key: interleaved second index + first index x interleaved count.
    const NailBoundsMap& GetBounds() const { return m_bounds; }
    qnvWorkpiece& GetWorkpiece() const { return *m_workpiece; }
    const FieldInterleaving& GetRowDivision() const { return m_interleaving; }
    int GetDirection() const { return m_direction; }
    std::int32_t GetInterleavedCount() const { return m_interleavedCount; }

private:
    qnvWorkpiece* m_workpiece = nullptr;
    qnvExtFieldWorkpiece* m_ext = nullptr;
    qnvFieldWorkpiece* m_field = nullptr;
    int m_direction = 2;
    FieldInterleaving m_interleaving;
    qnvExtFieldRenderUpdateProxy m_proxy;
    qnvMoveIntersection::MoveStamp m_move;
    ArdevalUtil::qnFieldCoordinateScaling m_first;
    ArdevalUtil::qnFieldCoordinateScaling m_second;
    float m_baseOffset = 0.0f;
    std::int32_t m_firstCount = 0;
    std::int32_t m_interleavedCount = 0;
    std::int32_t m_touched[4] = {INT_MAX, INT_MAX, -1, -1};
    float m_heights[2] = {3.4028235e38f, -3.4028235e38f};
    float m_tolerance = 0.0f;
    NailBoundsMap m_bounds;
};

namespace qnvMeshToolSimulation
{
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;
using SweepResult = std::pair<bool, cadcam::qn3dBoundingBox<float>>;

// The entry's three decomposers X, Y, Z swept from start to end, both with
// the start orientation; the box in world axes.
SweepResult SweepConvexPiecesExt(MillingMapEntry& entry, qnvExtFieldWorkpiece& stock, const Frame& start,
                                 const Frame& end, const FieldInterleaving& interleaving, bool cut,
                                 bool trackRenderChanges, qnvAbstractNailCallback* callback,
                                 const qnvMoveIntersection::MoveStamp& move, float threshold);
// The Z decomposer alone.
SweepResult SweepConvexPiecesField(MillingMapEntry& entry, qnvFieldWorkpiece& stock, const Frame& start,
                                   const Frame& end, const FieldInterleaving& interleaving, bool cut,
                                   qnvAbstractNailCallback* callback, const qnvMoveIntersection::MoveStamp& move,
                                   float threshold);
// The regions of one decomposer into the context's nails; the box in the
// direction's frame.
SweepResult SweepPiecesIntoNails(const qnvConvexMeshDecomposer& decomposer, const Frame& start, const Frame& end,
                                 NailBoundsContext& context, float threshold, bool cut,
                                 qnvAbstractNailCallback* callback);
// The normals of the silhouette quad of edge (a, b): (n, n) unless the edge
// borders the region's open side, where a smooth vertex blends n with the
// normal of the border edge that continues the silhouette.
std::pair<Point, Point> SmoothSilhouetteNormals(const qnvOpenMesh& mesh, OpenMesh::EPropHandleT<std::int32_t> edgeClass,
                                                const Frame& start, const Frame& end, std::int32_t a, std::int32_t b,
                                                float threshold);
} // namespace qnvMeshToolSimulation
} // namespace Ardeval
