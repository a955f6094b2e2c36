#include <qnArdevalCore/engine/qnvRenderTrianglesToOpenMeshConverter.h>

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <OpenMesh/Core/IO/importer/ImporterT.hh>

#include <vector>

namespace Ardeval
{
namespace
{
constexpr std::int32_t kMarkedCorner = 99;
}

template <typename Mesh>
qnvRenderTrianglesToOpenMeshConverter<Mesh>::qnvRenderTrianglesToOpenMeshConverter(Mesh& mesh) : m_mesh(&mesh)
{
    m_mesh->request_face_normals();
    OpenMesh::VPropHandleT<bool> marker;
    m_mesh->add_property(marker);
    m_marker = marker.idx();
}

template <typename Mesh> qnvRenderTrianglesToOpenMeshConverter<Mesh>::~qnvRenderTrianglesToOpenMeshConverter()
{
    OpenMesh::VPropHandleT<bool> marker(m_marker);
    m_mesh->remove_property(marker);
    m_mesh->release_face_normals();
}

template <typename Mesh>
void qnvRenderTrianglesToOpenMeshConverter<Mesh>::HandlePrimitives(qnvCollectTriangle& collectTriangle)
{
    using VertexHandle = typename Mesh::VertexHandle;
    Mesh& mesh = *m_mesh;
    const OpenMesh::VPropHandleT<bool> marker(m_marker);
    std::vector<std::vector<VertexHandle>> refused;
    collectTriangle.builder.TriangulateCycleCollection();
    m_copy.AssignTriangles(collectTriangle.builder.GetTriangleList());
    for (const Brenvik::CubeTriangle& triangle : m_copy.GetTriangles())
    {
        VertexHandle corners[3];
        for (int k = 0; k < 3; ++k)
        {
            const Brenvik::CubeTriangleVertex& corner = triangle.vertices[k];
            const std::array<float, 3> key = {corner.position[0], corner.position[1], corner.position[2]};
            const auto found = m_positions.find(key);
            if (found != m_positions.end())
            {
                corners[k] = VertexHandle(found->second);
                continue;
            }
            const VertexHandle vertex = mesh.add_vertex(typename Mesh::Point(key[0], key[1], key[2]));
            if (mesh.has_vertex_normals())
                mesh.set_normal(vertex,
                                typename Mesh::Normal(corner.normal[0], corner.normal[1], corner.normal[2]));
            if (mesh.has_vertex_colors())
            {
                typename Mesh::Color color;
                for (int c = 0; c < static_cast<int>(color.size()) && c < 4; ++c)
                    color[c] = static_cast<std::uint8_t>(corner.colour >> (8 * c));
                mesh.set_color(vertex, color);
            }
            mesh.property(marker, vertex) = corner.edge() == kMarkedCorner;
            m_positions.emplace(key, vertex.idx());
            corners[k] = vertex;
        }
        if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2])
            continue;
        if (!mesh.add_face(corners[0], corners[1], corners[2]).is_valid())
            refused.push_back({corners[0], corners[1], corners[2]});
    }
    if (refused.empty())
        return;
    OpenMesh::IO::ImporterT<Mesh> importer(mesh);
    for (const std::vector<VertexHandle>& face : refused)
        importer.add_face(face);
}

template class qnvRenderTrianglesToOpenMeshConverter<qnvOpenMesh>;
template class qnvRenderTrianglesToOpenMeshConverter<qnvDecimationOpenMesh>;
} // namespace Ardeval
