#pragma once
// The vertex-data container mesh of the triangulators: building its points
// from stock surface elements, and rebuilding it with welding from the
// triangle soup a triangulator collects. Welding joins two points only when
// they lie within 1e-6 of each other on every axis and carry identical
// vertex data (qnvVertexData::IsIdenticalTo), so edges of different moves or
// chunks stay apart in the mesh.
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <measures/qnMeasurable.h>
#include <misc/qnAutoPointer.h>

namespace Ardeval
{
struct qnvSurfaceElement;

using qnvVertexPoint = cadcam::qnTPointData<float, qnvVertexData>;

// The triangle soup of a triangulator: three points per triangle, welded
// into a mesh afterwards.
class qnvROAMMeshCollector
{
public:
    using PointVector = qnvTriangulator::Mesh::PointVector;
    using TriangleVector = qnvTriangulator::Mesh::TriangleVector;

    misc::qnAutoPointer<TriangleVector> triangles;
    misc::qnAutoPointer<PointVector> points;
    float tolerance;

    // Two fresh empty arrays.
    explicit qnvROAMMeshCollector(float tolerance_);

    // Appends the triangle's own three points. Dropped: two corners within
    // the tolerance on every axis with identical vertex data, or a cross
    // product below 1.0842022e-19 in every component. A coordinate beyond
    // 3e38 throws misc::qnException 3514 "Operation failed because meshes
    // have infinity points".
    void AddTriangle(const qnvVertexPoint& p0, const qnvVertexPoint& p1, const qnvVertexPoint& p2,
                     const cadcam::qnTPoint3d<float>& normal);
};

// The element's vertex data at (x, y, element height); the element's user
// value is not carried.
qnvVertexPoint MakeVertexPoint(const qnvSurfaceElement& element, float x, float y);

// Rebuilds the mesh from the collector: sorted in the collector's tolerant
// order, welded, the triangles renumbered; the mesh's precision becomes the
// collector's tolerance. A collector without points leaves the mesh as it was.
void RebuildWithWelding(qnvTriangulator::Mesh& mesh, const qnvROAMMeshCollector& collector);

// A new mesh of the given units, as RebuildWithWelding builds it from the
// collector. Points on whole grid numbers with heights apart at each column
// and row (the adaptive surfaces' meshes) are ordered and welded by column
// and row in linear time, with the same result; scratch for that stays with
// the calling thread.
misc::qnAutoPointer<qnvTriangulator::Mesh> CreateWeldedMesh(measures::qnUnitsFactory::Units units,
                                                           const qnvROAMMeshCollector& collector);
} // namespace Ardeval
