// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <meshtools/qnTriangleCollector.h>

#include <mesh/qnTriangleCollector.h>

#include <OpenMesh/Core/IO/importer/ImporterT.hh>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace Ardeval
{
namespace
{
using PointLess = qnvPointTotalLess;

template <typename T>
void Import(qnvOpenMesh& target, const cadcam::qnContainerMesh<T, cadcam::qnTPoint3d<T>, cadcam::qnTPoint3d<T>>& source)
{
    if (source.GetTriangleArray().IsNull())
        misc::ThrowNullPointerAccess();
    std::map<OpenMesh::Vec3f, OpenMesh::VertexHandle, PointLess> weld;
    OpenMesh::IO::ImporterT<qnvOpenMesh> importer(target);
    importer.prepare();
    std::vector<OpenMesh::VertexHandle> corners(3);
    const std::size_t count = source.GetNumberOfTriangles();
    for (std::size_t i = 0; i < count; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            const cadcam::qnTPoint3d<T>& p = source.GetTriangleCorner(i, j);
            const OpenMesh::Vec3f point(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
            auto found = weld.find(point);
            if (found == weld.end())
                found = weld.emplace(point, target.add_vertex(point)).first;
            corners[static_cast<std::size_t>(j)] = found->second;
        }
        if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0])
            continue;
        // OpenMesh's importer stands a refused face apart on copies of its vertices.
        importer.add_face(corners);
    }
    importer.finish();
}

template <typename Mesh> void Collect(const Mesh& source, cadcam::qnContainerMeshF& target)
{
    OpenMesh::FPropHandleT<OpenMesh::Attributes::StatusInfo> status;
    const bool hasStatus = source.get_property_handle(status, "f:status");
    cadcam::qnTriangleCollector<float> collector(1e-6f);
    using P = cadcam::qnTPoint3d<float>;
    const int faces = static_cast<int>(source.n_faces());
    for (int f = 0; f < faces; ++f)
    {
        const OpenMesh::FaceHandle fh(f);
        if (hasStatus && source.property(status, fh).deleted())
            continue;
        const OpenMesh::HalfedgeHandle h0 = source.halfedge_handle(fh);
        const OpenMesh::HalfedgeHandle h1 = source.next_halfedge_handle(h0);
        const OpenMesh::HalfedgeHandle h2 = source.next_halfedge_handle(h1);
        const auto& q0 = source.point(source.to_vertex_handle(h0));
        const auto& q1 = source.point(source.to_vertex_handle(h1));
        const auto& q2 = source.point(source.to_vertex_handle(h2));
        const P p0(q0[0], q0[1], q0[2]), p1(q1[0], q1[1], q1[2]), p2(q2[0], q2[1], q2[2]);
        collector.AddTriangle(p0, p1, p2, (p2 - p1).Cross(p0 - p1));
    }
    target.SetFromCollector(collector);
}
} // namespace

void qnTriangleCollector::ImportToOpenMesh(qnvOpenMesh& target, const cadcam::qnContainerMeshD& source)
{
    Import(target, source);
}

void qnTriangleCollector::ImportToOpenMesh(qnvOpenMesh& target, const cadcam::qnContainerMeshF& source)
{
    Import(target, source);
}

void qnTriangleCollector::ToOpenMesh(const qnvOpenMesh& source, cadcam::qnContainerMeshF& target)
{
    Collect(source, target);
}

void qnTriangleCollector::ToOpenMesh(const qnvDecimationOpenMesh& source, cadcam::qnContainerMeshF& target)
{
    Collect(source, target);
}
} // namespace Ardeval
