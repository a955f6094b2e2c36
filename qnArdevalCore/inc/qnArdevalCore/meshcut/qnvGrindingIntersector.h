#pragma once
// The closed surface of the volume a revolved profile polyline sweeps over
// one screw-motion segment: the tool at the start pose where it faces
// backwards, at the end pose where it faces forwards, and the envelope the
// characteristic curve (where the surface moves tangentially) sweeps
// between them, one step per degree. Only the angular sector of the tool
// that can reach the stock is meshed, and the profile nearer the tool axis
// than the stock is cut off by an inner wall.
//
// The polyline lies in the tool's XZ half plane: (x, y) is the tool-frame
// point (x, 0, y). The triangles are in world coordinates, in the order of
// creation: the first bodyTriangleCount are the start- and end-pose ones.
// Intersect reuses its vectors; the triangles are valid until the next call
// and may be read by several threads at once.
#include <qnArdevalCore/meshcut/qnvGrindingPath.h>

#include <cadcam/qnTPoint.h>

#include <utility>
#include <vector>

namespace Ardeval
{
struct qnvSweepVertex
{
    grinding::Vector position;
    grinding::Vector normal;
    // normal . (tool velocity at position); never exactly 0.
    double normalVelocity = 0.0;
};

struct qnvSweepTriangle
{
    grinding::Vector position[3];
    grinding::Vector normal[3];
};

class qnvGrindingIntersector
{
public:
    using ProfilePoint = cadcam::qnTPoint2d<double>;
    using Polyline = std::vector<ProfilePoint>;

    struct AngularRange
    {
        double start = 1.797e308;
        double end = -1.797e308;
        double innerDistance = 0.0;
    };

    // A move builds a new intersector: it takes over the triangle list the
    // last one on this thread left behind, so that a list of megabytes is
    // not faulted in anew on every move.
    qnvGrindingIntersector();
    ~qnvGrindingIntersector();
    qnvGrindingIntersector(const qnvGrindingIntersector&) = delete;
    qnvGrindingIntersector& operator=(const qnvGrindingIntersector&) = delete;

    // stockBox: min x, y, z, max x, y, z in world coordinates. False when
    // the pair cannot reach the stock; the triangles are then left as they were.
    bool Intersect(const qnvGrindingPathSegment& segment, const Polyline& polyline, int angularSteps,
                   const double (&stockBox)[6]);

    // Intersect up to the envelope: the grid, the pose triangles and the
    // characteristic curve; the list is sized for the envelope, whose
    // places BuildEnvelope fills.
    bool IntersectBody(const qnvGrindingPathSegment& segment, const Polyline& polyline, int angularSteps,
                       const double (&stockBox)[6]);
    // Less still: the grid and the sizes of every part of the surface;
    // BuildBodyCells and then BuildEnvelope fill it.
    bool PrepareSurface(const qnvGrindingPathSegment& segment, const Polyline& polyline, int angularSteps,
                        const double (&stockBox)[6]);

    bool BuildVertexGrid(const Polyline& polyline, int angularSteps, const double (&stockBox)[6]);
    // toolBox and stockBox as min x, y, z, max x, y, z; toolBox in the tool frame.
    AngularRange ComputeAngularRange(const double (&toolBox)[6], const double (&stockBox)[6]) const;
    qnvSweepVertex FindCharacteristicPoint(const qnvSweepVertex& p, const qnvSweepVertex& q) const;
    void BuildTriangles();
    // BuildTriangles in two parts: BuildBody, then the envelope's steps in
    // any split into ranges; disjoint ranges may be built by several threads
    // at once, each with its own scratch of 2 x GetCharacteristicSegments().size().
    struct MappedEnd
    {
        grinding::Vector position;
        grinding::Vector normal;
    };
    // SizeSurface, then every cell of the grid (profile index k outer, ring
    // l inner: cell k (ringCount - 1) + l) with its pose triangles and its
    // pieces of the characteristic curve, in places fixed by SizeSurface;
    // disjoint ranges of cells may be built by several threads at once.
    void BuildBody();
    void SizeSurface();
    int GetCellCount() const { return m_ringSize > 1 && m_ringCount > 1 ? (m_ringSize - 1) * (m_ringCount - 1) : 0; }
    void BuildBodyCells(int firstCell, int endCell);
    int GetEnvelopeStepCount() const { return m_envelopeSteps; }
    void BuildEnvelope(int firstStep, int endStep, MappedEnd* scratch);

    const qnvGrindingPathSegment& GetSegment() const { return m_segment; }
    int GetRingCount() const { return m_ringCount; }
    int GetRingSize() const { return m_ringSize; }
    const std::vector<qnvSweepVertex>& GetGrid() const { return m_grid; }
    const std::vector<std::pair<qnvSweepVertex, qnvSweepVertex>>& GetCharacteristicSegments() const
    {
        return m_characteristic;
    }
    const std::vector<qnvSweepTriangle>& GetTriangles() const { return m_triangles; }
    int GetBodyTriangleCount() const { return m_bodyTriangleCount; }

    // Tool-frame velocity of the current segment at p.
    grinding::Vector ToolVelocity(const grinding::Vector& p) const
    {
        return m_segment.toolLinearVelocity + m_segment.toolAngularVelocity.Cross(p);
    }
    // The segment's world velocity at p.
    grinding::Vector WorldVelocity(const grinding::Vector& p) const
    {
        return m_segment.linearVelocity + m_segment.angularVelocity.Cross(p);
    }

private:
    struct CellOutput
    {
        qnvSweepTriangle* triangle;
        std::pair<qnvSweepVertex, qnvSweepVertex>* piece;
    };
    void AddTriangle(const qnvSweepVertex& a, const qnvSweepVertex& b, const qnvSweepVertex& c,
                     const grinding::Pose& pose, CellOutput& out);
    void AddCell(const qnvSweepVertex* const (&corners)[4], int code, CellOutput& out);
    int CellCode(int ring, int k) const;
    double NormalVelocity(const qnvSweepVertex& v) const;

    qnvGrindingPathSegment m_segment;
    int m_ringCount = 0;
    int m_ringSize = 0;
    std::vector<qnvSweepVertex> m_grid;
    std::vector<qnvSweepVertex> m_profile;
    std::vector<std::pair<qnvSweepVertex, qnvSweepVertex>> m_characteristic;
    std::vector<qnvSweepTriangle> m_triangles;
    int m_bodyTriangleCount = 0;
    int m_envelopeSteps = 0;
    // Per cell and one past the last: where its triangles and pieces start.
    std::vector<std::size_t> m_cellTriangles;
    std::vector<std::size_t> m_cellPieces;
    std::vector<MappedEnd> m_mapped;
};
} // namespace Ardeval
