#pragma once
// The open borders of a halfedge triangle mesh as a few coarse closed
// polylines: boundary edges met twice cancel, border stretches running along
// each other within the tolerance are cut away, the rest is chained, joined
// across small gaps, cleaned and closed.
#include <meshtools/qnvOpenMeshTypes.h>

#include <cadcam/qnTPoint.h>

#include <utility>
#include <vector>

namespace Ardeval
{
namespace CoarseBoundary
{
using Point = cadcam::qnTPoint3d<double>;
using Polyline = std::vector<Point>;
// Sorted, disjoint parameter intervals.
using IntervalList = std::vector<std::pair<double, double>>;
using BoundaryLoop = std::vector<OpenMesh::VertexHandle>;

class BoundaryEdge
{
public:
    BoundaryEdge(const Point& start, const Point& end);

    // [0, length] on first use (empty for a zero edge).
    IntervalList& GetKeptIntervals();
    // True when other overlaps a part of this edge that an earlier candidate,
    // recorded in the registry, already overlaps.
    bool RegisterOverlap(const BoundaryEdge& other, IntervalList& registry, double toleranceSq) const;
    void SetMultiplyOverlapped(bool value) { m_multiplyOverlapped = value; }
    bool IsMultiplyOverlapped() const { return m_multiplyOverlapped; }
    void AppendKeptPieces(std::vector<BoundaryEdge>& pieces);

    Point start;
    Point end;
    double length;
    Point direction;

private:
    IntervalList m_kept;
    bool m_hasKept = false;
    bool m_multiplyOverlapped = false;
};

std::vector<Polyline> GetCoarseBoundary(qnvOpenMesh& mesh, double tolerance, double firstTolerance,
                                        bool keepLoops);
std::vector<BoundaryLoop> GetBoundaryLoops(qnvOpenMesh& mesh);
void CollectBoundaryLoops(qnvOpenMesh& mesh, const OpenMesh::EPropHandleT<int>& visited,
                          std::vector<BoundaryLoop>& loops);
std::vector<Polyline> BoundaryLoopsToPoints(const qnvOpenMesh& mesh, const std::vector<BoundaryLoop>& loops);
std::vector<Polyline> CoarsenBoundary(const std::vector<Polyline>& loops, double tolerance,
                                      double firstTolerance, bool keepLoops);
void CoarsenBoundaryLoops(const std::vector<Polyline>& loops, double tolerance, std::vector<Polyline>& out);
void SimplifyClosedPolyline(Polyline& polyline, double tolerance);
void TrimOverlap(BoundaryEdge& edge, BoundaryEdge& other, double toleranceSq);
void SubtractParameterInterval(IntervalList& list, double from, double to, double epsilon);
std::vector<std::vector<BoundaryEdge>> SplitPiecesIntoChains(const std::vector<BoundaryEdge>& pieces);
} // namespace CoarseBoundary
} // namespace Ardeval
