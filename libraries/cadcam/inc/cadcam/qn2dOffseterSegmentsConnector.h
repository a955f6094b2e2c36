#pragma once
// Walks the outer boundary of an arrangement of line and arc segments that
// meet only at their end points, clockwise from the lowest (then leftmost)
// end point, always taking the leftmost turn.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dGeometryVisitorParam.h"

#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <list>
#include <map>
#include <vector>

namespace cadcam
{
class qn2dOffseterSegmentsConnector
{
public:
    using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<double>>;
    using Segments = std::vector<GeometryPointer>;
    using Point = qnTPoint2d<double>;

    // Moves the start of a line or an arc onto a point at most 1e-12 away.
    class SetStartPointVisitor : public qn2dGeometryVisitorParam<double>
    {
    public:
        explicit SetStartPointVisitor(const Point& startPoint);
        ~SetStartPointVisitor() override;

        using qn2dGeometryVisitorParam<double>::Visit;
        void Visit(qn2dArc<double>& arc) override;
        void Visit(qn2dLine<double>& line) override;

    private:
        Point m_startPoint;
    };

    // Segments inserted against their vertex order are reversed in place (they stay shared).
    explicit qn2dOffseterSegmentsConnector(const Segments& segments);

    // The outline of the segments. The walk ends when an edge leads back to
    // the start vertex, and that edge's end is moved onto the first start.
    // An arrangement around which the walk does not come back throws instead
    // of running on.
    static qn2dContour<double> ConnectSegments(const Segments& segments);

private:
    struct Edge
    {
        std::size_t first;
        std::size_t second;
        GeometryPointer geometry;
        bool used;
    };
    using EdgeList = std::list<Edge>;
    using EdgeIterator = EdgeList::iterator;
    using Adjacency = std::map<std::size_t, EdgeIterator>;

    // The walk's step: the edge entered from one vertex towards another.
    struct Position
    {
        std::size_t from = 0;
        std::size_t to = 0;
        EdgeIterator edge;
    };

    void AddSegment(const GeometryPointer& segment);
    bool InsertEdge(std::size_t first, std::size_t second, const GeometryPointer& geometry);
    std::size_t GetVertexIndex(const Point& point);
    const Point& GetVertexPoint(std::size_t vertex) const;
    std::size_t FindStartVertex() const;
    void FindStartEdge();
    double CalcDirectionLength(std::size_t vertex) const;
    bool ChooseEdge(const Point& reference, std::size_t vertex, Position& position) const;
    bool FindNextEdge();
    GeometryPointer GetOrientedGeometry(const Position& position) const;
    // Keeps the search index of a vertex in step with the edge its point comes from.
    void RefreshVertexKey(std::size_t vertex);

    EdgeList m_edges;
    std::vector<Adjacency> m_vertices;
    Position m_current;
    // Vertices with edges by the x of their point, so that a lookup visits
    // only the vertices near the queried point.
    std::multimap<double, std::size_t> m_byX;
    std::vector<std::multimap<double, std::size_t>::iterator> m_keys;
    std::vector<bool> m_hasKey;
};
} // namespace cadcam
