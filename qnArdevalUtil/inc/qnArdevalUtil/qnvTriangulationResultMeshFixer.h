#pragma once
// Repairs a float triangle mesh of the kind the stock triangulators produce:
// points with equal coordinates merged, degenerate triangles dropped,
// standalone double-sided triangles on edges with four triangles flipped
// away, the three-edge slits that T-vertices leave closed, written back into
// the caller's mesh. The steps are offered one by one on an editable mesh.
//
// An unmatched half-edge runs along a triangle with no triangle running the
// other way; a hole is a closed walk of them. A T-vertex lies on a
// neighbour's edge without being its corner, leaving a hole of three
// half-edges with collinear corners. An overused edge carries exactly four
// triangles; a standalone double-sided triangle is a pair of them with the
// same corners in opposite cyclic order.
//
// Nothing is caught: failures of the editable mesh and the texts below
// propagate. Every vertex index of the caller's mesh is checked before
// anything changes (std::out_of_range).
#include "qnArdevalUtil/qnvMeshStatistics.h"
#include "qnArdevalUtil/qnvSimpleChangeableMesh.h"

#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
template <typename T> class qnvTriangulationResultMeshFixer;

template <> class qnvTriangulationResultMeshFixer<float>
{
public:
    using EditMesh = SimpleChangeableMesh::qnvSimpleChangeableMeshWithEdges<float>;
    using HalfEdge = SimpleChangeableMesh::HalfEdge;
    using Edge = SimpleChangeableMesh::Edge;
    using VertexHandle = SimpleChangeableMesh::VertexHandle;
    using TriangleHandle = SimpleChangeableMesh::TriangleHandle;
    using MeshStatistics = SimpleChangeableMesh::MeshStatistics;
    using MeshPtr = misc::qnAutoPointer<cadcam::qnTMesh<float>>;
    // Half-edges in walk order.
    using Hole = std::vector<HalfEdge>;
    // Four vertices, a closed loop around an edge.
    using Quad = std::vector<VertexHandle>;

    // The vertex on the long edge and the long half-edge as its triangle runs it.
    struct TVertexRecord
    {
        VertexHandle tVertex = 0;
        VertexHandle longEdgeTo = 0;
        VertexHandle longEdgeFrom = 0;
    };

    class HoleFinding
    {
    public:
        // A sink for half-edges; never deleted through this base.
        class HalfEdgeContainer
        {
        public:
            virtual void AddHalfEdge(const HalfEdge& halfEdge) = 0;

        protected:
            HalfEdgeContainer() = default;
            HalfEdgeContainer(const HalfEdgeContainer&) = default;
            HalfEdgeContainer& operator=(const HalfEdgeContainer&) = default;
            ~HalfEdgeContainer() = default;
        };

        class GraphAsHalfEdgeContainer final : public HalfEdgeContainer
        {
        public:
            explicit GraphAsHalfEdgeContainer(SimpleChangeableMesh::MultiDirectedEdgeGraph& graph) : m_graph(&graph) {}
            void AddHalfEdge(const HalfEdge& h) override { m_graph->AddHalfEdge(h.from, h.to); }

        private:
            SimpleChangeableMesh::MultiDirectedEdgeGraph* m_graph;
        };

        class VectorAsHalfEdgeContainer final : public HalfEdgeContainer
        {
        public:
            explicit VectorAsHalfEdgeContainer(std::vector<HalfEdge>& out) : m_out(&out) {}
            void AddHalfEdge(const HalfEdge& h) override { m_out->push_back(h); }

        private:
            std::vector<HalfEdge>* m_out;
        };

        // Walks from the smallest vertex along the smallest to-vertex until
        // back at the start, one hole after another, until every unmatched
        // half-edge is used.
        static std::vector<Hole> FindHolesInMesh(const EditMesh& mesh);
    };

    // Merges, repairs and writes back; an empty pointer throws the null-access error.
    static void FixMesh(MeshPtr mesh, bool log);
    // Points equal in all three coordinates become one, numbered in order of
    // first appearance; the mesh gets new point and triangle arrays, so other
    // holders of the old ones keep a consistent mesh. Returns the number of
    // points removed.
    static std::uint64_t MergeIdenticalVertices(cadcam::qnContainerMeshF& mesh);

    static bool HoleIsValid(const Hole& hole);
    static std::vector<HalfEdge> GetAllUnmatchedHalfEdges(const EditMesh& mesh);
    // The half-edges whose edge carries exactly one triangle, in order.
    static std::vector<HalfEdge> FilterUnmatchedHalfEdges(const EditMesh& mesh, const std::vector<HalfEdge>& halfEdges);
    static std::vector<HalfEdge> GetUnmatchedHalfEdgesStartingAtVertex(const EditMesh& mesh, VertexHandle v);
    static std::vector<Hole> GetAllHolesWithLengthThree(const EditMesh& mesh);

    static bool GetTVertexOfHole(const EditMesh& mesh, const Hole& hole, TVertexRecord& record);
    static std::vector<TVertexRecord> FindTVertices(const EditMesh& mesh);
    // Returns the number of records skipped: a long edge that does not carry
    // exactly one triangle, or whose triangle's third corner is the T-vertex.
    static std::uint64_t FixTVertices(EditMesh& mesh, const std::vector<TVertexRecord>& records);
    static void FindAndFixTVertices(EditMesh& mesh);

    static std::vector<Edge> FindOverusedEdges(const EditMesh& mesh);
    // The first four handles (fewer: std::out_of_range): true when exactly two
    // of them are a double-sided pair and the other two pair with nothing.
    static bool DetermineMatchingTrianglesPairOnOverusedEdge(const EditMesh& mesh,
                                                             const std::vector<TriangleHandle>& triangles,
                                                             TriangleHandle& t1, TriangleHandle& t2,
                                                             TriangleHandle& other1, TriangleHandle& other2);
    static void BuildQuadsAroundOverusedEdge(const EditMesh& mesh, TriangleHandle t1, TriangleHandle t2,
                                             TriangleHandle other1, TriangleHandle other2, const Edge& edge,
                                             Quad& quadA, Quad& quadB, TriangleHandle& partner1,
                                             TriangleHandle& partner2);
    static void FixStandaloneDoubleSidedTriangle(EditMesh& mesh, const Edge& edge);
    static void FixStandaloneDoubleSidedTriangles(EditMesh& mesh);
    // Skips an edge that no longer carries four triangles when its turn comes.
    static void RemoveStandaloneDoubleSidedTriangles(EditMesh& mesh);
    static void CloseSingleMissingTriangles(EditMesh& mesh);

    // The debug lines of FixMesh; times in seconds.
    static void LogFixResults(bool repairFlag, const MeshStatistics& statsBefore, const MeshStatistics& statsAfter,
                              double tCreate, double tAnalysis, double tFix, double tTotal);
};
} // namespace Ardeval
