// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvOpenMeshHelpers.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <meshtools/qnTriangleCollector.h>

#include <OpenMesh/Core/IO/importer/ImporterT.hh>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace Ardeval
{
namespace
{
// Turns cadcam triangle meshes in float or double into OpenMesh halfedge meshes and measures the
// box of such a mesh after a rotation. The four conversions forward to Convert, which welds
// corners by their float coordinates, feeds the faces through OpenMesh's importer and then looks
// for open borders. The two box functions share RotatedBox in the same way. Refused faces and open
// borders lead to nothing more than log lines, written while debug messages are switched on, so
// neither reaches the caller as an error.
template <typename T, typename Target> void Convert(const cadcam::qnTMesh<T>& source, Target& target)
{
    // Vertices are keyed by their float position, so neighbouring triangles end up sharing
    // vertices and edges. Without this the halfedge structure would see every triangle as an
    // island with open borders.
    std::map<OpenMesh::Vec3f, OpenMesh::VertexHandle, qnvPointTotalLess> weld;
    OpenMesh::IO::ImporterT<Target> importer(target);
    importer.prepare();
    const bool vertexNormals = target.has_vertex_normals();
    std::vector<OpenMesh::VertexHandle> corners(3);
    int failed = 0;
    const std::size_t count = source.GetNumberOfTriangles();
    for (std::size_t i = 0; i < count; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            const cadcam::qnTPoint3d<T>& p = source.GetTriangleCorner(i, j);
            const OpenMesh::Vec3f point(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
            auto found = weld.find(point);
            if (found == weld.end())
            {
                const OpenMesh::VertexHandle v = importer.add_vertex(point);
                // A target that carries vertex normals gets a defined zero here instead of a
                // component left unset.
                if (vertexNormals)
                    target.set_normal(v, OpenMesh::Vec3f(0.0f, 0.0f, 0.0f));
                found = weld.emplace(point, v).first;
            }
            corners[static_cast<std::size_t>(j)] = found->second;
        }
        // Welding can collapse a thin triangle: x values 1.0 and 1.00000001 are both 1.0f, so two
        // corners get the same handle. Such a face is dropped without counting as failed, but
        // vertices already added for it stay in the mesh.
        if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0])
            continue;
        // The importer stands a refused face apart on new vertices at once:
        // the vertex count tells a refusal.
        const std::size_t before = target.n_vertices();
        importer.add_face(corners);
        if (target.n_vertices() != before)
            ++failed;
    }
    const bool debug = qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
    if (failed > 0 && debug)
        QNV_LOG_LINE(L"WARNING: " << failed << L" faces handles invalid.");
    importer.finish();
    // A refused face standing apart on its own vertices has open borders too, so it also leads to
    // this warning. One boundary halfedge settles the question, hence the break.
    for (const auto h : target.halfedges())
    {
        if (target.is_boundary(h))
        {
            if (debug)
                QNV_LOG_LINE(L"WARNING: unclosed mesh used for mesh tool simulation!");
            break;
        }
    }
}

// Takes the extremes of the rotated vertices themselves; rotating the corners of an unrotated box
// would give a box that is too large. Vertices without faces count as well, and a mesh without
// vertices returns the box as its default constructor made it.
template <typename Target>
cadcam::qn3dBoundingBox<float> RotatedBox(const Target& mesh, const MATH::Quaternion<float>& rotation)
{
    cadcam::qn3dBoundingBox<float> box;
    bool first = true;
    for (const auto v : mesh.vertices())
    {
        const OpenMesh::Vec3f& q = mesh.point(v);
        const cadcam::qnTPoint3d<float> p =
            MATH::Quaternion<float>::Rotate(rotation, cadcam::qnTPoint3d<float>(q[0], q[1], q[2]));
        // The first point seeds both ends. Starting from zero instead would pull the origin in:
        // heights from 5 to 9 would give a minimum of 0.
        if (first)
        {
            box.min = p;
            box.max = p;
            first = false;
            continue;
        }
        box.min.Set(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
        box.max.Set(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
    }
    return box;
}
} // namespace

void ConvertToOpenMesh(const cadcam::qnTMesh<float>& source, qnvOpenMesh& target)
{
    Convert(source, target);
}

void ConvertToOpenMesh(const cadcam::qnTMesh<double>& source, qnvOpenMesh& target)
{
    Convert(source, target);
}

void ConvertToOpenMesh(const cadcam::qnTMesh<float>& source, qnvDefaultOpenMesh& target)
{
    Convert(source, target);
}

void ConvertToOpenMesh(const cadcam::qnTMesh<double>& source, qnvDefaultOpenMesh& target)
{
    Convert(source, target);
}

cadcam::qn3dBoundingBox<float> ComputeMeshBoundingBox(const qnvOpenMesh& mesh,
                                                      const MATH::Quaternion<float>& rotation)
{
    return RotatedBox(mesh, rotation);
}

cadcam::qn3dBoundingBox<float> ComputeMeshBoundingBox(const qnvDefaultOpenMesh& mesh,
                                                      const MATH::Quaternion<float>& rotation)
{
    return RotatedBox(mesh, rotation);
}
} // namespace Ardeval
