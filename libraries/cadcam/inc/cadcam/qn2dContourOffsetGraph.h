#pragma once
// The planar graph of the contour offsetter: monotone pieces of closed
// contours as directed edges with the material on their left, the piece end
// points as vertices, and the unique pieces in a box tree for distance queries.
#include "cadcam/qn2dGeometry.h"
#include "cadcam/qnBoundingBoxesTree.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace cadcam
{
// One offset curve: of a graph edge (junctionVertex -1) or around a vertex
// (generatingIndex -1).
struct OffsetGeometry
{
    boost::shared_ptr<qn2dGeometry<double>> geometry;
    std::int64_t junctionVertex = -1;
    std::int64_t generatingIndex = -1;
};

template <typename T, template <typename> class P> class qn2dContourOffsetGraph
{
public:
    using Point = qnTPoint2d<T>;
    using GeometryPointer = P<qn2dGeometry<T>>;
    using Record = qn2dGeometryWithIndex<T, P>;
    using Tree = qnBoundingBoxesTree<Record, P>;

    struct GraphEdge
    {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        GeometryPointer geometry;

        // The parallel curve at the distance (positive: right of travel); empty when it collapses.
        GeometryPointer Offset(T distance) const;
        // Unit right-hand normals at the start and at the end.
        Point StartNormal() const;
        Point EndNormal() const;
    };

    // Pieces up to twins, by start x.
    class GeometryIndex
    {
    public:
        std::size_t Insert(const GeometryPointer& piece);
        // -1 when no twin is stored.
        std::int64_t Find(const qn2dGeometry<T>& piece) const;
        std::vector<GeometryPointer> ToVector() const;

    private:
        std::map<T, std::vector<std::pair<GeometryPointer, std::size_t>>> m_entries;
        std::size_t m_count = 0;
    };

    // One edge leaving a junction: sorted by angle, then positive (false first), then index.
    struct JunctionDirection
    {
        T angle = T(0);
        bool positive = false;
        std::uint64_t index = 0;

        bool operator<(const JunctionDirection& other) const
        {
            if (angle != other.angle)
                return angle < other.angle;
            if (positive != other.positive)
                return !positive;
            return index < other.index;
        }
    };

    qn2dContourOffsetGraph();
    ~qn2dContourOffsetGraph();
    qn2dContourOffsetGraph(const qn2dContourOffsetGraph&) = delete;
    qn2dContourOffsetGraph& operator=(const qn2dContourOffsetGraph&) = delete;

    void Init(const std::vector<Point>& points, const std::vector<GeometryPointer>& pieces, T tolerance);
    void SetGeometries(const std::vector<GeometryPointer>& pieces);
    std::uint64_t GetPointIdx(const Point& point) const;
    void AddEdge(const GeometryPointer& piece);
    bool HasEdge(std::uint64_t from, std::uint64_t to, const qn2dGeometry<T>& geometry) const;
    void ValidateVerticesDegrees() const;
    std::vector<GeometryPointer> GetEdgeGeometries() const;

    // Offsets by the distance go to out1, by its negation to out2.
    void GetOffsetEdges(std::vector<OffsetGeometry>& out1, std::vector<OffsetGeometry>& out2, T distance) const;
    // How an offset of the one-list form below came about.
    enum OffsetSide : char
    {
        kBothWays = 0, // by the distance, of a stretch kept in both directions
        kKeptOnce = 1, // by the distance, of a stretch kept once
        kNegated = 2,  // by the negated distance, of a stretch kept once
    };
    // Both in one list, as the form above gives them with one list for both,
    // and for each offset appended its side.
    void GetOffsetEdges(std::vector<OffsetGeometry>& out, std::vector<char>& sides, T distance) const;
    void GetOffsetJunctionArcs(std::vector<OffsetGeometry>& out, std::vector<OffsetGeometry>& outSingle, T distance,
                               T junctionTolerance) const;
    // Whether the point lies within the distance of an input piece other than the record's own.
    bool IsPointTooClose(const OffsetGeometry& record, const Point& point, T distance) const;
    // The same answer; hint names a piece to try first (kNoPiece for none) and
    // becomes the piece that settled a true answer.
    static constexpr std::size_t kNoPiece = ~std::size_t(0);
    bool IsPointTooClose(const OffsetGeometry& record, const Point& point, T distance, std::size_t& hint) const;

    static bool AllDirectionsEqual(const std::vector<JunctionDirection>& directions, T junctionTolerance);
    static void OrientJunctionArc(const GraphEdge& a, const GraphEdge& b, T distance, qn2dGeometry<T>& arc);
    static void MakeJunctionCircle(std::vector<OffsetGeometry>& out, const Point& vertex, std::uint64_t vertexIndex,
                                   T distance);
    static void MakeJunctionArcs(std::vector<OffsetGeometry>& out, const std::vector<GraphEdge>& edges,
                                 const std::vector<JunctionDirection>& directions, const Point& vertex,
                                 std::uint64_t vertexIndex, T distance, T junctionTolerance);

    T GetTolerance() const { return m_tolerance; }
    const std::vector<Point>& GetVertices() const { return m_vertices; }
    const std::vector<GraphEdge>& GetEdges() const { return m_edges; }
    const std::vector<std::vector<std::uint64_t>>& GetOutEdges() const { return m_outEdges; }
    const std::vector<std::vector<std::uint64_t>>& GetInEdges() const { return m_inEdges; }
    // The vertices no edge reaches, ascending.
    const std::set<std::uint64_t>& GetIsolatedVertices() const;
    const std::vector<GeometryPointer>& GetSourceGeometries() const { return m_sourceGeometries; }
    const std::vector<GeometryPointer>& GetUniqueGeometries() const { return m_uniqueGeometries; }
    const Tree& GetGeometryTree() const { return *m_geometryTree; }
    T GetScale() const { return m_scale; }
    // Whether every unique piece's box is finite and not inverted.
    bool HasFinitePieceBoxes() const { return m_finitePieceBoxes; }

private:
    // emit(offset, side) for each offset in the order of the public forms.
    template <typename Emit> void EmitOffsetEdges(T distance, Emit&& emit) const;
    void CollectJunctionDirections(const std::vector<std::uint64_t>& edgeList, bool positive, T s,
                                   std::vector<std::uint64_t>& junctionEdges,
                                   std::vector<JunctionDirection>& directions) const;

    T m_tolerance = T(0);
    std::vector<Point> m_vertices;
    std::vector<GraphEdge> m_edges;
    std::vector<std::vector<std::uint64_t>> m_outEdges;
    std::vector<std::vector<std::uint64_t>> m_inEdges;
    // Whether an edge reaches each vertex, and how many vertices none reaches yet.
    std::vector<char> m_reached;
    std::size_t m_isolatedCount = 0;
    // Made from the flags when asked for.
    mutable std::set<std::uint64_t> m_isolatedVertices;
    mutable bool m_isolatedStale = true;
    std::vector<GeometryPointer> m_sourceGeometries;
    std::vector<GeometryPointer> m_uniqueGeometries;
    // Their start abscissae with their indices, sorted, when none is NaN.
    std::vector<std::pair<T, std::size_t>> m_uniqueByStart;
    bool m_uniqueByStartValid = false;
    std::unique_ptr<Tree> m_geometryTree;
    T m_scale = T(1);

    // What the distance test reads of each unique piece, gathered once.
    struct PieceFacts;
    std::vector<PieceFacts> m_pieceFacts;
    // Per piece given, its place among the unique ones when it was kept (-1 otherwise), the
    // next piece the edges are expected from, and per edge the place of the piece it came from.
    std::vector<std::int64_t> m_sourcePlaces;
    std::size_t m_nextSource = 0;
    std::vector<std::int64_t> m_edgePlaces;
    // The last edge's ends and their vertices, which the next edge mostly shares.
    Point m_lastEnds[2];
    std::uint64_t m_lastEndIndices[2] = {0, 0};
    bool m_lastEndsValid = false;
    // Where the reversed twins are made.
    struct Blocks;
    std::unique_ptr<Blocks> m_blocks;
    bool m_finitePieceBoxes = true;
};

// Stops the traversal at the first unique piece too close to the point.
template <typename T, template <typename> class P>
class GeometriesDistChecker : public qnBoundingBoxesTree<qn2dGeometryWithIndex<T, P>, P>::qnBoundingBoxTreeTraverserFunctor
{
public:
    using Record = qn2dGeometryWithIndex<T, P>;

    GeometriesDistChecker(const qnTPoint2d<T>& point, const OffsetGeometry& record, T distance, T slack,
                          const std::vector<qnTPoint2d<T>>& vertices);
    ~GeometriesDistChecker() override = default;

    void ProcessElement(Record& element) override;
    const qn2dBoundingBox<double>& GetQueryBox() override { return m_queryBox; }
    bool IsFinished() override { return m_result; }

    bool GetResult() const { return m_result; }

private:
    qnTPoint2d<T> m_point;
    const OffsetGeometry& m_record;
    T m_distance;
    T m_slack;
    qn2dBoundingBox<double> m_queryBox;
    const std::vector<qnTPoint2d<T>>& m_vertices;
    bool m_result = false;
};

extern template class qn2dContourOffsetGraph<double, boost::shared_ptr>;
extern template class GeometriesDistChecker<double, boost::shared_ptr>;
} // namespace cadcam
