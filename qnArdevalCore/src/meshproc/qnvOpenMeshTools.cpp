// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvOpenMeshTools.h>

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace OpenMeshTools
{
// Provides tools for copying faces between OpenMesh meshes, exporting them as STL, computing
// vertex normals, and counting or selecting the triangles of a cadcam mesh. The copy helper keeps
// a table from source vertex to target vertex, so faces copied through one helper share vertices
// and stay joined. CopyFace collects its corners with GetTargetVertices, which resolves each of
// them with GetTargetVertex, and then hands them to the importer. The free functions keep no state
// between calls.
template <typename T>
qnvOpenMeshCopyAndCreationHelper<T>::qnvOpenMeshCopyAndCreationHelper(const qnvOpenMesh& source, qnvOpenMesh& target)
    : m_source(&source), m_target(&target), m_importer(target)
{
    m_importer.prepare();
}

template <typename T> qnvOpenMeshCopyAndCreationHelper<T>::~qnvOpenMeshCopyAndCreationHelper() = default;

// The list starts with the vertex that the face's first halfedge points to. Target vertices that
// do not exist yet are created on the way, even if the caller adds no face afterwards.
template <typename T>
void qnvOpenMeshCopyAndCreationHelper<T>::GetTargetVertices(OpenMesh::FaceHandle face,
                                                            std::vector<OpenMesh::VertexHandle>& out, bool reversed)
{
    out.clear();
    const OpenMesh::HalfedgeHandle first = m_source->halfedge_handle(face);
    OpenMesh::HalfedgeHandle h = first;
    // The size limit ends the walk even if the next links never lead back to the start, as no face
    // loop has more corners than the mesh has halfedges.
    do
    {
        out.push_back(GetTargetVertex(m_source->to_vertex_handle(h)));
        h = m_source->next_halfedge_handle(h);
    } while (h != first && out.size() < m_source->n_halfedges());
    // Exchanging the second and third corner turns a triangle round: (a, b, c) becomes (a, c, b),
    // so its normal points the other way.
    if (reversed && out.size() >= 3)
        std::swap(out[1], out[2]);
}

template <typename T>
OpenMesh::VertexHandle qnvOpenMeshCopyAndCreationHelper<T>::GetTargetVertex(OpenMesh::VertexHandle source)
{
    if (!source.is_valid())
        throw misc::qnException(0, misc::qnstring(L"Invalid VertexHandle"));
    const auto index = static_cast<std::size_t>(source.idx());
    // The table grows in one step to the source's vertex count, so further lookups need no
    // reallocation; index + 1 covers a handle beyond that count.
    if (index >= m_vertices.size())
        m_vertices.resize(std::max(index + 1, m_source->n_vertices()));
    // The reference is taken after the resize, which could otherwise leave it dangling. An invalid
    // handle in the table marks a vertex that has not been copied yet.
    OpenMesh::VertexHandle& target = m_vertices[index];
    if (!target.is_valid())
        target = m_target->add_vertex(m_source->point(source));
    return target;
}

template <typename T>
OpenMesh::FaceHandle qnvOpenMeshCopyAndCreationHelper<T>::AddTargetFace(const std::vector<OpenMesh::VertexHandle>& corners)
{
    return m_importer.add_face(corners);
}

// Returns an invalid handle, and adds no face, when two corners are the same vertex. Different
// source vertices get different target vertices, so this happens when the source loop itself
// passes a vertex twice.
template <typename T>
OpenMesh::FaceHandle qnvOpenMeshCopyAndCreationHelper<T>::CopyFace(OpenMesh::FaceHandle face, bool reversed)
{
    GetTargetVertices(face, m_corners, reversed);
    for (std::size_t i = 0; i < m_corners.size(); ++i)
        for (std::size_t j = i + 1; j < m_corners.size(); ++j)
            if (m_corners[i] == m_corners[j])
                return OpenMesh::FaceHandle();
    return m_importer.add_face(m_corners);
}

// The member bodies are defined in this source file, so other code can link only against
// instantiations named here.
template class qnvOpenMeshCopyAndCreationHelper<float>;

// Reads three corners from each accepted face and keeps their order, so the winding survives. The
// faces are expected to be triangles.
void ExportFacesToSTL(const qnvOpenMesh& mesh, const MiscTools<float>::FaceConditional& accept,
                      const misc::qnstring& path)
{
    // The writer's destructor closes the file when the loop is left by an exception.
    qnSTLWriterPrimitivesHandler handler(path);
    qnvSTLExport& writer = handler.GetWriter();
    using P = qnvSTLExport::Point;
    const int faces = static_cast<int>(mesh.n_faces());
    for (int i = 0; i < faces; ++i)
    {
        const OpenMesh::FaceHandle f(i);
        if (!accept.accept(f))
            continue;
        const OpenMesh::HalfedgeHandle h0 = mesh.halfedge_handle(f);
        const OpenMesh::HalfedgeHandle h1 = mesh.next_halfedge_handle(h0);
        const OpenMesh::HalfedgeHandle h2 = mesh.next_halfedge_handle(h1);
        const auto& a = mesh.point(mesh.to_vertex_handle(h0));
        const auto& b = mesh.point(mesh.to_vertex_handle(h1));
        const auto& c = mesh.point(mesh.to_vertex_handle(h2));
        writer.AddTriangle(P(a[0], a[1], a[2]), P(b[0], b[1], b[2]), P(c[0], c[1], c[2]));
    }
    handler.Close();
}

namespace
{
// A zero vector comes back unchanged, since dividing by its length would give NaN components.
OpenMesh::Vec3f Normalised(OpenMesh::Vec3f n)
{
    const float len = n.norm();
    if (len != 0.0f)
        n /= len;
    return n;
}

// Adds the cross product of the incoming and outgoing edge for each face corner at the vertex.
// Long edges weigh more: edges of length 2 and 3 at a right angle add a vector of length 6. The
// sum is not normalised.
OpenMesh::Vec3f SectorSum(const qnvOpenMesh& mesh, OpenMesh::VertexHandle v)
{
    OpenMesh::Vec3f n(0.0f, 0.0f, 0.0f);
    for (auto ih = mesh.cvih_iter(v); ih.is_valid(); ++ih)
    {
        // A boundary halfedge belongs to no face, so there is no corner to add; its next halfedge
        // runs along the hole.
        if (mesh.is_boundary(*ih))
            continue;
        const OpenMesh::HalfedgeHandle out = mesh.next_halfedge_handle(*ih);
        const OpenMesh::Vec3f in = mesh.point(v) - mesh.point(mesh.from_vertex_handle(*ih));
        const OpenMesh::Vec3f outVec = mesh.point(mesh.to_vertex_handle(out)) - mesh.point(v);
        n += OpenMesh::cross(in, outVec);
    }
    return n;
}

// Weights each face normal by the face's angle at the vertex, so the triangulation hardly matters:
// a flat square corner adds 90 degrees whether it is one triangle or two of 45. It reads the
// stored face normals, which must be up to date.
OpenMesh::Vec3f AngleWeighted(const qnvOpenMesh& mesh, OpenMesh::VertexHandle v)
{
    OpenMesh::Vec3f n(0.0f, 0.0f, 0.0f);
    for (auto ih = mesh.cvih_iter(v); ih.is_valid(); ++ih)
    {
        if (mesh.is_boundary(*ih))
            continue;
        const OpenMesh::HalfedgeHandle out = mesh.next_halfedge_handle(*ih);
        const OpenMesh::Vec3f e0 = Normalised(mesh.point(mesh.from_vertex_handle(*ih)) - mesh.point(v));
        const OpenMesh::Vec3f e1 = Normalised(mesh.point(mesh.to_vertex_handle(out)) - mesh.point(v));
        // Rounding can bring the dot product of two unit vectors to slightly above 1, for which
        // acos returns NaN; the clamp prevents that.
        const float angle = std::acos(std::max(-1.0f, std::min(1.0f, OpenMesh::dot(e0, e1))));
        n += angle * mesh.normal(mesh.face_handle(*ih));
    }
    return Normalised(n);
}
} // namespace

// Methods 0 and 2 build on the stored face normals, so those must be updated first. Any value
// other than 0, 1 and 2 selects OpenMesh's loop normal.
void UpdateVertexNormals(qnvOpenMesh& mesh, int method)
{
    for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
    {
        OpenMesh::Vec3f n(0.0f, 0.0f, 0.0f);
        // An isolated vertex has no halfedge to walk from and gets the zero normal.
        if (mesh.halfedge_handle(*v).is_valid())
        {
            switch (method)
            {
            case 0:
                n = mesh.calc_vertex_normal(*v);
                break;
            case 1:
                n = SectorSum(mesh, *v);
                break;
            case 2:
                n = AngleWeighted(mesh, *v);
                break;
            default:
                mesh.calc_vertex_normal_loop(*v, n);
                break;
            }
        }
        mesh.set_normal(*v, n);
    }
}

OpenMesh::Vec3f GetVertexPoint(const qnvOpenMesh& mesh, OpenMesh::VertexHandle vertex)
{
    // A handle beyond the mesh is as invalid as the null handle.
    if (!vertex.is_valid() || static_cast<std::size_t>(vertex.idx()) >= mesh.n_vertices())
        throw misc::qnException(0, misc::qnstring(L"Invalid VertexHandle"));
    return mesh.point(vertex);
}

// Goes by the sign of the stored normal's z, without a tolerance: 0.0001 already counts as up. A
// NaN fails both comparisons and is counted as vertical.
qnvTriangleDirections CountTriangleDirections(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh)
{
    qnvTriangleDirections counts;
    for (const auto& t : mesh->GetTriangles())
    {
        if (t.normal.z > 0.0f)
            ++counts.up;
        else if (t.normal.z < 0.0f)
            ++counts.down;
        else
            ++counts.vertical;
    }
    return counts;
}

// Keeps the order of the given indices, and an index given twice yields the triangle twice. The
// point array goes along whole, so the corner indices stay valid without renumbering, while points
// that no chosen triangle uses remain.
misc::qnAutoPointer<cadcam::qnTMesh<float>> RestrictMeshToTriangles(
    const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh, const std::vector<std::uint64_t>& triangles)
{
    using Mesh = cadcam::qnTMesh<float>;
    const Mesh::TriangleVector& source = mesh->GetTriangles();
    Mesh::TriangleVectorPtr chosen(new Mesh::TriangleVector());
    chosen->reserve(triangles.size());
    for (std::uint64_t i : triangles)
    {
        if (i >= source.size())
            throw misc::qnException(0, misc::qnstring(L"invalid vector<T> subscript"));
        chosen->push_back(source[static_cast<std::size_t>(i)]);
    }
    return misc::qnAutoPointer<Mesh>(new Mesh(mesh->GetPointArray(), chosen, mesh->GetUnits()));
}
} // namespace OpenMeshTools
} // namespace Ardeval
