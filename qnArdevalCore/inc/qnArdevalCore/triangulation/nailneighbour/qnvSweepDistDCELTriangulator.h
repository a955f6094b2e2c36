#pragma once
// The edge-sharpening triangulator corrected by the surfaces the tools swept:
// before triangulating it moves every vertex a cut produced onto the nearest
// swept surface of the moves around its own; it refuses a feature point
// that lies beyond the swept surface (the polygon is then triangulated as
// smooth), completes polygons that mix untouched stock with a cut by the
// projections of the untouched vertices onto the cut, and flips, of the
// diagonals that would join the same two feature vertices, the one whose
// midpoint lies farthest outside the swept surfaces.
//
// Every search over a set of moves runs in ascending move order, each move's
// answer bounding the next. The motions and tools of the moves stay cached
// for the object's life; one thread uses it at a time.
#include <qnArdevalCore/tooltrace/SweepDistAdapter.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvEdgeSharpeningDCELTriangulator.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace Ardeval
{
class qnvMoveListView;

namespace NailNeighbourTriangulator
{
namespace Components
{
class qnvSweepDistDCELTriangulator : public qnvEdgeSharpeningDCELTriangulator
{
public:
    // The nearest swept surface found by a search.
    struct SweepHit
    {
        double distance = 0.0;
        Vector3f normal{0.0f, 0.0f, 0.0f};
        Vector3f point{0.0f, 0.0f, 0.0f};
    };

    // A simulation list with a move cache throws; no simulation list: no
    // search finds anything.
    explicit qnvSweepDistDCELTriangulator(const NailNeighbourTriangulationParameters& parameters);
    ~qnvSweepDistDCELTriangulator() override;

    // Repair, snapping, the base's run, then the debug drawing; the base's result.
    bool BuildTriangles(TriangulatorData& td) override;
    // -1 when the feature point was refused and the polygon triangulated as smooth.
    VertexId InsertFeatureVertex(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon,
                                 const std::vector<VertexId>& vertices, int kind) override;
    std::vector<VertexId> GetPolygonVertices(TriangulatorData& td,
                                             const std::vector<HalfEdgeId>& polygon) override;
    // An empty list throws.
    void FlipChosenEdge(TriangulatorData& td, const std::vector<HalfEdgeId>& candidates) override;

    void MoveAllPointsToSweep(TriangulatorData& td);
    std::vector<VertexId> AugmentMixedPolygon(TriangulatorData& td, const std::vector<VertexId>& vertices);
    bool CheckFeaturePointAgainstSweep(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon,
                                       const std::vector<VertexId>& vertices, const Vector3f& p);
    HalfEdgeId ChooseFlipCandidate(TriangulatorData& td, const std::vector<HalfEdgeId>& candidates);
    static std::set<std::int32_t> CollectVertexMoves(const TriangulatorData& td,
                                                     const std::vector<VertexId>& vertices);

    // The nearest swept surface over the moves (-1 skipped), each answer
    // bounding the next, from `bound` on; false when nothing was nearer.
    bool FindNearestSweptSurface(const std::set<std::int32_t>& moves, const Vector3f& point,
                                 const Vector3f& direction, double bound, SweepHit& hit);
    bool FindNearestSweptSurface(std::int32_t move, const Vector3f& point, const Vector3f& direction,
                                 double bound, SweepHit& hit);

    const SweepDistAdapter::MotionCreator::ToolTraceVisitor& GetSweep() const { return sweep; }
    // Counts of the last runs: vertices moved by the snapping, diagonals flipped.
    std::uint64_t GetSnappedCount() const { return m_snapped; }
    std::uint64_t GetFlipCount() const { return m_flips; }

private:
    SweepDistAdapter::MotionCreator::ToolTraceVisitor sweep;
    std::shared_ptr<qnvMoveListView> simulation;
    std::uint64_t m_snapped = 0;
    std::uint64_t m_flips = 0;
};
} // namespace Components
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
