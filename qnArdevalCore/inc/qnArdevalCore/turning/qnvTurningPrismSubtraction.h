#pragma once
// The nail work of the mesh road: one face triangle of a prism (in the
// turning-axis-is-X system) revolved about the axis and removed from one of
// the two 1-D fields of a rotational field, or tested against it. radialNails
// (lines x = nail position, running in radius) take the triangle sliced by
// the plane of every nail; axialNails (lines at a nail radius, running along
// the axis) take its shadow in (x, radius), filled row by row by an even-odd
// scanline walk over the nail radii (qnvPolygonScanning).
//
// Removed intervals are stamped with the move (MakeTurningStampTemplate),
// carry the turning mark, set the nail's bit in the field's changed-nail
// vector (which must cover the field's nails) and mark its group changed. In
// check-only mode nothing changes and the work ends at the first touching
// nail, unless the collision query still wants nailpoints. Nothing is
// allocated per nail: the scan lists are reused.
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvCollisionQuery;
class qnvTDexelField1d;
class qnvRotationalField;

struct qnvTurningTriangle
{
    cadcam::qnTPoint3d<float> p[3];
};

// The bounds of a field's material inside a profile box; 3e38 (tops, ends)
// or -3e38 (bottoms, starts) where there is none.
struct qnvMaterialExtents
{
    float radialTopA = 3e38f;
    float radialBottomA = -3e38f;
    float axialEndA = 3e38f;
    float axialStartA = -3e38f;
    float axialTopB = 3e38f;
    float axialBottomB = -3e38f;
    float radialEndB = 3e38f;
    float radialStartB = -3e38f;
};

// What the kernels of one triangle need.
struct qnvTriangleCutContext
{
    bool checkOnly = false;
    // The element templates' attributes, from the move's stamp.
    qnvVertexData stampTemplate;
    // Snap tolerances and the caller's nail callback; the kernels set the
    // callback's nail index.
    qnvIntervalContext* cutState = nullptr;
    std::vector<bool>* changedNails = nullptr;
    // Added to both ends of every interval (check-only).
    float widening = 0.0f;
    float tolerance = 0.0f;
    const qnvCollisionQuery* query = nullptr;
};

// One end of a triangle's section with a nail: the point, its radius and
// the normal (nA, nB) = (-d radius, d x) of the edge it lies on.
struct qnvSectionPoint
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float rho = 0.0f;
    float nA = 0.0f, nB = 0.0f;
};

struct qnvScanVertex
{
    float x = 0.0f;
    float rho = 0.0f;
    // The first nail row at or above rho.
    std::int32_t row = 0;
    float px = 0.0f, py = 0.0f, pz = 0.0f;
};

struct qnvScanEdge
{
    std::int32_t next = -1;
    std::int32_t previous = -1;
    std::int32_t from = 0;
    std::int32_t to = 0;
    std::int32_t tag = 2147483647;
};

struct qnvPolygonScanLists
{
    std::vector<qnvScanVertex> vertices;
    std::vector<qnvScanEdge> edges;
    // The sorted edge order and the active list of one scan.
    std::vector<std::int32_t> order;
    std::vector<std::int32_t> active;
};

// One scan of axialNails: the field, the triangle's context, whether a nail
// changed (check-only: was touched), and the turn about the axis that
// aligned the triangle, to map points back.
struct qnvSpanContext
{
    qnvTDexelField1d* field = nullptr;
    const qnvTriangleCutContext* cut = nullptr;
    bool result = false;
    // (c, d): the alignment turned (x, y, z) into (x, y d - z c, y c + z d).
    float alignC = 0.0f;
    float alignD = 1.0f;
};

// The even-odd fill of the closed polygon of the lists' vertices and edges
// over the field's rows; an edge whose end no other edge meets throws
// "qnvPolygonScanning: Could not find merge-partner!".
class qnvPolygonScanning
{
public:
    qnvPolygonScanning(qnvPolygonScanLists& lists, qnvSpanContext& context);
    void Run();

private:
    bool OverlapsInRadius(std::int32_t a, std::int32_t b) const;
    // Inserts the edge into the active list after the last overlapping edge it does not lie left of.
    void InsertActive(std::int32_t edge);

    qnvPolygonScanLists& m_lists;
    qnvSpanContext& m_context;
};

// The rows [max(rowFrom, 0), min(rowTo, count)) between the two edges; false
// stops the scan (a check-only hit).
bool FillSpanRows(qnvSpanContext& context, std::int32_t rowFrom, std::int32_t rowTo, const qnvScanEdge& left,
                  const qnvScanEdge& right, const std::vector<qnvScanVertex>& vertices);

// The geometry of the kernels.
bool IsPointInTriangle2d(const cadcam::qnTPoint2d<float>& p, const cadcam::qnTPoint2d<float>& a,
                         const cadcam::qnTPoint2d<float>& b, const cadcam::qnTPoint2d<float>& c);
bool IntersectEdgeWithAxialPlane(float x, const cadcam::qnTPoint3d<float>& a, const cadcam::qnTPoint3d<float>& b,
                                 float tolerance, qnvSectionPoint& section);
bool IntersectEdgeWithCylinder(float rho, const cadcam::qnTPoint3d<float>& a, const cadcam::qnTPoint3d<float>& b,
                               qnvSectionPoint& section);
bool ClosestPointToAxisOnSegment(const cadcam::qnTPoint3d<float>& a, const cadcam::qnTPoint3d<float>& b,
                                 cadcam::qnTPoint3d<float>& point);
qnvScanVertex MakeScanVertex(const cadcam::qnTPoint3d<float>& point, const qnvTDexelField1d& field,
                             float tolerance);
void AddEdgeVertices(const cadcam::qnTPoint3d<float>& a, const cadcam::qnTPoint3d<float>& b,
                     const qnvTDexelField1d& field, qnvPolygonScanLists& lists, bool isLastEdge, float tolerance);
bool IsEdgeLeftOf(const qnvScanEdge& a, const qnvScanEdge& b, const std::vector<qnvScanVertex>& vertices);
bool CompareEdgesByStartRow(const qnvScanEdge& a, const qnvScanEdge& b, const std::vector<qnvScanVertex>& vertices);
} // namespace Ardeval
