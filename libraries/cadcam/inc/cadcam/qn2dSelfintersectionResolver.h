#pragma once
// Turns closed polylines that cross or touch themselves or each other into
// closed loops that do not cross: the segments are split at their mutual
// intersections, the pieces become a vertex/edge multigraph, and loops are
// walked through it taking the most clockwise turn at every vertex. Points at
// which loops still meet can then be pushed apart by a small distance.
#include "cadcam/qn2dPolyLine.h"

#include <cstddef>
#include <list>
#include <map>
#include <vector>

namespace cadcam
{
template <typename PolyLine> class qn2dSelfintersectionResolver
{
public:
    using Point = typename PolyLine::point_type;
    using PolyLines = std::vector<PolyLine>;

    qn2dSelfintersectionResolver() = default;

    // Appends the loops to the output (its earlier contents stay in front).
    // A shift distance of 0 leaves shared points where they are.
    void Resolve(const PolyLines& input, PolyLines& output, double shiftDistance, bool firstLoopOnly);
    // The loop that starts at the leftmost vertex; empty when nothing came out.
    static PolyLine ResolveOuterLoop(const PolyLine& polyLine, double shiftDistance);

private:
    struct Edge
    {
        std::size_t first;
        std::size_t second;
    };
    using EdgeList = std::list<Edge>;
    using EdgeIterator = typename EdgeList::iterator;
    struct Vertex
    {
        Point point;
        std::map<std::size_t, EdgeIterator> neighbours;
    };
    // A further piece between two joined vertices: the walk may travel the edge once more.
    struct DuplicateEdge
    {
        std::size_t first;
        std::size_t second;
        EdgeIterator edge;
    };

    // Removes spikes and tiny segments, closes the polylines and drops those left too small.
    static void PrepareInput(PolyLines& polyLines);
    // True when the input needs resolving.
    bool BuildGraph(const PolyLines& polyLines);
    std::size_t FindOrAddVertex(const Point& point);
    // False, with the edge already joining them, when a and b were joined before.
    bool AddEdge(std::size_t a, std::size_t b, EdgeIterator& edge);
    void RemoveEdge(std::size_t a, std::size_t b, EdgeIterator edge);
    PolyLine ExtractLoop();
    bool FindNextPt(std::size_t current, const PolyLine& loop, std::size_t& next) const;
    // The sharpest right turn at B scores highest, turning back lowest.
    static double GetAngleCos(const Point& P, const Point& B, const Point& C);

    static void ShiftIntersection(PolyLines& polyLines, std::size_t firstIndex, double distance);
    static bool ShiftPoint(PolyLine& polyLine, std::size_t index, double distance);
    static bool TryShiftPoint(PolyLine& polyLine, std::size_t index, double distance, double weightPrevious,
                              double weightNext);
    static void RestorePoint(PolyLine& polyLine, std::size_t index, const Point& position);
    static bool SegmentCrossesPolyLine(const Point& a, const Point& b, const PolyLine& polyLine);
    static bool ShiftedSegmentsAreFree(const PolyLine& polyLine, std::size_t index);

    std::vector<Vertex> m_vertices;
    EdgeList m_edges;
    std::vector<DuplicateEdge> m_duplicates;
    // Vertices by x, so that a lookup tests only those near the point.
    std::multimap<double, std::size_t> m_byX;
};

extern template class qn2dSelfintersectionResolver<qn2dPolyLine<double>>;
} // namespace cadcam
