#pragma once
// Closes the sides of an open stock mesh: its borders, coarsened into closed
// polylines, get vertical curtains hung down to the lowest z of the whole
// mesh, merged into the mesh in place. No bottom face is added.
#include <qnArdevalCore/meshproc/qnvCoarseBoundary.h>

#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <vector>

namespace Ardeval
{
class qnvMeshRepair
{
public:
    using Mesh = cadcam::qnTMesh<float>;
    using MeshPtr = misc::qnAutoPointer<Mesh>;

    qnvMeshRepair() = default;
    ~qnvMeshRepair() = default;
    qnvMeshRepair(const qnvMeshRepair&) = delete;
    qnvMeshRepair& operator=(const qnvMeshRepair&) = delete;

    // "Accessing QN_NULL pointer" for an empty pointer or a missing triangle
    // array; a mesh without triangles is left alone.
    void CloseOpenMesh(MeshPtr mesh);
    // The lowest z of the points the triangles use; 3e38 without triangles.
    static float GetDeepestZ(const MeshPtr& mesh);
    // Two triangles per border segment (counted also when dropped), merged into
    // the mesh with the mesh's own units and precision.
    void PullDownBorders(const std::vector<CoarseBoundary::Polyline>& borders, float deepest,
                         const MeshPtr& mesh);
    // Appends the triangle on points of its own unless it is degenerate.
    void AddTriangle(const cadcam::qnTPoint3d<float>& p1, const cadcam::qnTPoint3d<float>& p2,
                     const cadcam::qnTPoint3d<float>& p3);

    const Mesh::PointVectorPtr& GetCurtainPoints() const { return m_points; }
    const Mesh::TriangleVectorPtr& GetCurtainTriangles() const { return m_triangles; }

private:
    Mesh::PointVectorPtr m_points;
    Mesh::TriangleVectorPtr m_triangles;
};
} // namespace Ardeval
