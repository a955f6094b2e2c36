#pragma once
// A builder that keeps the polygon structure of the graph consistent (a
// doubly connected edge list) while it triangulates, and restores sharp
// features the nail points miss: polygons whose normals agree are split in
// the graph, polygons across a sharp edge or corner get one feature vertex
// at the least-squares feature point joined to all their vertices, edges
// between two triangles whose opposite vertices are both feature vertices
// are flipped so that feature vertices join along the feature, and finally
// every three-edge polygon becomes a triangle. It is the base of the
// sweep-distance triangulator, which replaces its virtual steps.
#include <qnArdevalCore/triangulation/nailneighbour/qnvHalfEdgeToTrianglesBuilder.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvLeastSquaresFeaturePoint.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulationParameters.h>

#include <vector>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
namespace Components
{
class qnvEdgeSharpeningDCELTriangulator : public BasicHalfEdgeToTrianglesBuilder
{
public:
    static constexpr int kMaxWalk = 1000;

    explicit qnvEdgeSharpeningDCELTriangulator(const NailNeighbourTriangulationParameters& parameters);

    // TriangulateGraph, FlipSharpFeatureEdges, AddTriangles; always true.
    bool BuildTriangles(TriangulatorData& td) override;
    ~qnvEdgeSharpeningDCELTriangulator() override = default;
    // Smooth polygons split in the graph, others around a feature vertex.
    bool TriangulatePolygon(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon) override;
    virtual VertexId InsertFeatureVertex(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon,
                                         const std::vector<VertexId>& vertices, int kind);
    // One vertex per half-edge.
    virtual std::vector<VertexId> GetPolygonVertices(TriangulatorData& td,
                                                     const std::vector<HalfEdgeId>& polygon);
    // Flips the single candidate; none or several: nothing.
    virtual void FlipChosenEdge(TriangulatorData& td, const std::vector<HalfEdgeId>& candidates);

    // The walk with visited marks: true for a closed polygon; false for an
    // open chain (marked both ways) or a walk of more than 1000 steps.
    bool FindPolygon(TriangulatorData& td, HalfEdgeId h, std::vector<HalfEdgeId>& polygon);
    bool TriangulateGraph(TriangulatorData& td);
    void FlipSharpFeatureEdges(TriangulatorData& td);
    void AddTriangles(TriangulatorData& td);
    static bool HasValidPolygonSize(const std::vector<HalfEdgeId>& polygon);
    bool CheckGraph(TriangulatorData& td);
    // Removes one edge of every two-edge polygon until the check holds.
    void RepairGraph(TriangulatorData& td);
    static bool IsFeatureFreeEdge(const TriangulatorData& td, VertexId a, VertexId b);
    static bool IsFeatureFreePolygon(const TriangulatorData& td, const std::vector<VertexId>& vertices);
    static int ClassifyPolygonFeature(const TriangulatorData& td, const std::vector<VertexId>& vertices);
    static std::vector<Vector3f> GetVertexNormals(const TriangulatorData& td,
                                                  const std::vector<VertexId>& vertices);
    static Vector3f GetAverageNormal(const TriangulatorData& td, const std::vector<VertexId>& vertices);
    VertexId InsertFanVertex(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon,
                             const Vector3f& point);
    VertexId InsertFeatureVertexAt(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon,
                                   const Vector3f& point);
    VertexId InsertCentroidVertex(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon);
    void TriangulateSmoothPolygon(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon,
                                  const std::vector<VertexId>& vertices);
    void SplitQuadrangle(TriangulatorData& td, const std::vector<HalfEdgeId>& polygon);

    const StockBox& GetStockBox() const { return stockBox; }

protected:
    StockBox stockBox;

private:
    enum WalkResult
    {
        kClosed,
        kOpen,
        kTooLong
    };
    // FindPolygon's walk from a valid h; keep(c) takes each half-edge FindPolygon would keep.
    template <typename Keep> int WalkPolygon(TriangulatorData& td, HalfEdgeId h, Keep&& keep);

    std::vector<HalfEdgeId> m_walk;
    std::vector<HalfEdgePair> m_pairs;
    // Storage for the polygon vertex lists, handed out and taken back.
    std::vector<VertexId> m_vertexBuffer;
    std::vector<VertexId> m_centreIds;
};
} // namespace Components
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
