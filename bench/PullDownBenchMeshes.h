#pragma once
// The meshes of the pull-down and hidden-triangle benches: a triangle soup as
// the library's float mesh, and the closed icosphere of radius 50 mm with
// 1,310,720 triangles (about half its faces lie under the other half), also
// imported into OpenMesh with face normals.
#include "meshproc/DecimationTestMeshes.h"

#include <meshtools/qnTriangleCollector.h>
#include <meshtools/qnvOpenMeshTypes.h>

#include <mesh/qnTMesh.h>

#include <memory>

namespace pulldownbench
{
// Triangle normals (p1 - p0) x (p2 - p0), millimetres.
inline cadcam::qnTMesh<float> FromSoup(const decimation_meshes::Soup& s)
{
    using Mesh = cadcam::qnTMesh<float>;
    using P = cadcam::qnTPoint3d<float>;
    Mesh::PointVector points;
    points.reserve(s.points.size());
    for (const auto& p : s.points)
        points.emplace_back(p[0], p[1], p[2]);
    Mesh::TriangleVector triangles;
    triangles.reserve(s.faces.size());
    for (const auto& f : s.faces)
    {
        const P& a = points[std::size_t(f[0])];
        triangles.emplace_back(std::uint32_t(f[0]), std::uint32_t(f[1]), std::uint32_t(f[2]),
                               (points[std::size_t(f[1])] - a).Cross(points[std::size_t(f[2])] - a));
    }
    return Mesh(points, triangles, measures::qnUnitsFactory::Millimeters);
}

inline std::unique_ptr<Ardeval::qnvOpenMesh> ImportWithNormals(const cadcam::qnTMesh<float>& mesh)
{
    std::unique_ptr<Ardeval::qnvOpenMesh> imported(new Ardeval::qnvOpenMesh());
    Ardeval::qnTriangleCollector::ImportToOpenMesh(*imported, mesh);
    imported->update_face_normals();
    return imported;
}

inline const cadcam::qnTMesh<float>& Sphere()
{
    static const cadcam::qnTMesh<float> mesh = FromSoup(decimation_meshes::Icosphere(8, 50.0f));
    return mesh;
}

inline const Ardeval::qnvOpenMesh& ImportedSphere()
{
    static const std::unique_ptr<Ardeval::qnvOpenMesh> mesh = ImportWithNormals(Sphere());
    return *mesh;
}
} // namespace pulldownbench
