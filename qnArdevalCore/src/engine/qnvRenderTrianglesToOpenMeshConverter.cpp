/*
 * Collects triangles into an OpenMesh mesh, merging corners at equal positions into shared
 * vertices, and draws that mesh through an abstract renderer. HandlePrimitives fills the mesh and
 * can be called repeatedly, because the position map carries over between calls. RenderTriangles
 * then picks the renderer kind, and EmitCorners gives each corner its position, normal and colour.
 * A marker property on the vertices links the two halves: it is set on insertion and decides at
 * drawing time which corner a colour is taken from. The stored face normals must be up to date
 * before drawing.
 */
#include <qnArdevalCore/engine/qnvRenderTrianglesToOpenMeshConverter.h>

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <misc/qnException.h>

#include <OpenMesh/Core/IO/importer/ImporterT.hh>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace Ardeval
{
namespace
{
constexpr std::int32_t kMarkedCorner = 99;

// The unnamed flag is worked out from the mesh's colour type, so callers write only
// CornerColour<Mesh>. Byte colours select the specialisation below, which can read them.
template <typename Mesh, bool = std::is_same<typename Mesh::Color, OpenMesh::Vec4uc>::value ||
                                 std::is_same<typename Mesh::Color, OpenMesh::Vec3uc>::value>
struct CornerColour
{
    // Meshes without byte colours draw black.
    static void Get(const Mesh&, typename Mesh::VertexHandle, float (&rgba)[4])
    {
        rgba[0] = rgba[1] = rgba[2] = 0.0f;
        rgba[3] = 0.5f;
    }
};

template <typename Mesh> struct CornerColour<Mesh, true>
{
    static void Get(const Mesh& mesh, typename Mesh::VertexHandle v, float (&rgba)[4])
    {
        // The colour type alone does not mean that colours are stored; the property must have been
        // requested, or mesh.color has nothing to read.
        if (!mesh.has_vertex_colors())
        {
            CornerColour<Mesh, false>::Get(mesh, v, rgba);
            return;
        }
        const typename Mesh::Color& c = mesh.color(v);
        // Only three channels are read, which fits both the three and the four byte type; a stored
        // alpha is ignored. A byte of 51 becomes 0.2.
        for (int k = 0; k < 3; ++k)
            rgba[k] = static_cast<float>(c[k]) / 255.0f;
        rgba[3] = 0.5f;
    }
};

// One corner of a drawn face.
struct Corner
{
    float position[3];
    float normal[3];
    float colour[4];
};
} // namespace

template <typename Mesh>
qnvRenderTrianglesToOpenMeshConverter<Mesh>::qnvRenderTrianglesToOpenMeshConverter(Mesh& mesh) : m_mesh(&mesh)
{
    // OpenMesh counts these requests, so the release in the destructor does not take the normals
    // from another user of the mesh.
    m_mesh->request_face_normals();
    OpenMesh::VPropHandleT<bool> marker;
    m_mesh->add_property(marker);
    // Only the index is kept; the other methods rebuild the typed handle from it.
    m_marker = marker.idx();
}

// Works on the mesh through the stored pointer, so the mesh must outlive the converter. Marker
// values are gone after this.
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
    // The triangle list is read on the next line, so the triangulation has to come first.
    collectTriangle.builder.TriangulateCycleCollection();
    m_copy.AssignTriangles(collectTriangle.builder.GetTriangleList());
    for (const Brenvik::CubeTriangle& triangle : m_copy.GetTriangles())
    {
        VertexHandle corners[3];
        for (int k = 0; k < 3; ++k)
        {
            const Brenvik::CubeTriangleVertex& corner = triangle.vertices[k];
            const std::array<float, 3> key = {corner.position[0], corner.position[1], corner.position[2]};
            // One descent serves the lookup and, for a new position, the insertion.
            const auto found = m_positions.lower_bound(key);
            // lower_bound gives the first key not less than this one, so the position is known
            // exactly when it is not less than that key either. There is no tolerance: corners
            // that differ in the last bit become separate vertices.
            if (found != m_positions.end() && !(key < found->first))
            {
                // The first corner at a position decides the vertex's normal, colour and marker;
                // those of later corners are dropped.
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
                // Takes the channels from the low byte up: 0x336699 gives 0x99, 0x66, 0x33. The
                // bound suits colours of three or four components.
                for (int c = 0; c < static_cast<int>(color.size()) && c < 4; ++c)
                    color[c] = static_cast<std::uint8_t>(corner.colour >> (8 * c));
                mesh.set_color(vertex, color);
            }
            // Remembered for EmitCorners, where a marked vertex takes its colour from an unmarked
            // corner of the same face.
            mesh.property(marker, vertex) = corner.edge() == kMarkedCorner;
            // The hint is still valid because nothing has changed the map since the search.
            m_positions.emplace_hint(found, key, vertex.idx());
            corners[k] = vertex;
        }
        // Corners that merged into one vertex leave no area to draw. The vertices already added
        // stay in the mesh and the map.
        if (corners[0] == corners[1] || corners[1] == corners[2] || corners[0] == corners[2])
            continue;
        // add_face gives an invalid handle when the face does not fit the mesh's connectivity.
        // Such faces are kept aside until all the others of this call are in.
        if (!mesh.add_face(corners[0], corners[1], corners[2]).is_valid())
            refused.push_back({corners[0], corners[1], corners[2]});
    }
    if (refused.empty())
        return;
    OpenMesh::IO::ImporterT<Mesh> importer(mesh);
    for (const std::vector<VertexHandle>& face : refused)
        importer.add_face(face);
}

template <typename Mesh>
void qnvRenderTrianglesToOpenMeshConverter<Mesh>::ComputeCornerNormal(int face, int vertex, float (&normal)[3]) const
{
    ComputeCornerNormal(face, vertex, qnvEngineDebug::GetInstance()->m_EdgesThreshold.value, normal);
}

template <typename Mesh>
void qnvRenderTrianglesToOpenMeshConverter<Mesh>::ComputeCornerNormal(int face, int vertex, float threshold,
                                                                       float (&normal)[3]) const
{
    const Mesh& mesh = *m_mesh;
    const typename Mesh::Normal own = mesh.normal(typename Mesh::FaceHandle(face));
    // Tests in effect whether the threshold is zero within 1e-6. The corner then takes its own
    // face's normal, which gives flat shading.
    if (std::fabs((1.0f - threshold) - 1.0f) <= 1e-6f)
    {
        for (int k = 0; k < 3; ++k)
            normal[k] = own[k];
        return;
    }
    // Serves as the least cosine between two face normals that are still smoothed together, given
    // unit normals. A threshold of 0.3 gives 0.7, or about 45 degrees.
    const float limit = 1.0f - threshold;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (auto h = mesh.cvoh_iter(typename Mesh::VertexHandle(vertex)); h.is_valid(); ++h)
    {
        // On an open border the outgoing halfedge has no face and adds nothing.
        const typename Mesh::FaceHandle g = mesh.face_handle(*h);
        if (!g.is_valid())
            continue;
        const typename Mesh::Normal& n = mesh.normal(g);
        // With unit normals the corner's own face passes for a positive threshold, and each
        // accepted face counts equally, whatever its area.
        if (n[0] * own[0] + n[1] * own[1] + n[2] * own[2] >= limit)
            for (int k = 0; k < 3; ++k)
                sum[k] += n[k];
    }
    // Avoids a division by zero. This happens, for instance, when the face's own normal is zero
    // and the limit is positive, so that no neighbour passes.
    if (sum[0] == 0.0f && sum[1] == 0.0f && sum[2] == 0.0f)
    {
        normal[0] = normal[1] = normal[2] = 0.0f;
        return;
    }
    const float length = static_cast<float>(std::sqrt(double(sum[0]) * sum[0] + double(sum[1]) * sum[1] +
                                                      double(sum[2]) * sum[2]));
    for (int k = 0; k < 3; ++k)
        normal[k] = sum[k] / length;
}

// Walks the faces to draw; emit(corners of one face) per face; returns the
// number of faces emitted.
template <typename Mesh>
template <typename Emit>
std::size_t qnvRenderTrianglesToOpenMeshConverter<Mesh>::EmitCorners(const Emit& emit) const
{
    const Mesh& mesh = *m_mesh;
    const OpenMesh::VPropHandleT<bool> marker(m_marker);
    // Read once, so all corners of one walk use the same threshold.
    const float threshold = qnvEngineDebug::GetInstance()->m_EdgesThreshold.value;
    const bool status = mesh.has_face_status();
    std::size_t emitted = 0;
    for (std::size_t f = 0; f < mesh.n_faces(); ++f)
    {
        const typename Mesh::FaceHandle face(static_cast<int>(f));
        // The status may only be read if the mesh stores it, hence the first test. A face with
        // either of the masked bits set is left out.
        if (status && (mesh.status(face).bits() & 0x9u) != 0)
            continue;
        typename Mesh::VertexHandle vertices[3];
        int n = 0;
        for (auto v = mesh.cfv_iter(face); v.is_valid() && n < 3; ++v)
            vertices[n++] = *v;
        if (n < 3)
            continue;
        // Ends as the last unmarked corner: with only corner 0 marked it is 2, and corner 0 takes
        // its colour from there. It stays -1 when all three are marked, and each then keeps its
        // own colour.
        int colourSource = -1;
        for (int k = 0; k < 3; ++k)
            if (!mesh.property(marker, vertices[k]))
                colourSource = k;
        Corner corners[3];
        for (int k = 0; k < 3; ++k)
        {
            const typename Mesh::Point& p = mesh.point(vertices[k]);
            for (int a = 0; a < 3; ++a)
                corners[k].position[a] = p[a];
            ComputeCornerNormal(face.idx(), vertices[k].idx(), threshold, corners[k].normal);
            const bool inherit = colourSource >= 0 && mesh.property(marker, vertices[k]);
            CornerColour<Mesh>::Get(mesh, inherit ? vertices[colourSource] : vertices[k], corners[k].colour);
        }
        // The second argument counts emitted faces, not mesh faces, so skipped faces leave no gaps
        // in numbers derived from it.
        emit(corners, emitted);
        ++emitted;
    }
    return emitted;
}

template <typename Mesh>
void qnvRenderTrianglesToOpenMeshConverter<Mesh>::RenderTriangles(ArdevalUtil::qnvAbstractRendererBase& target,
                                                                  std::int32_t group, bool draw)
{
    using namespace ArdevalUtil;
    // Leaves the renderer's group as it is; only an empty mesh deletes it.
    if (!draw)
        return;
    // Accept calls back the Visit overload for the renderer's actual kind, so the target needs no
    // casts here.
    struct RendererDispatcher final : qnvAbstractRendererVisitor
    {
        RendererDispatcher(qnvRenderTrianglesToOpenMeshConverter& c, std::int32_t g) : converter(&c), group(g) {}
        void Visit(qnvIndexedAbstractRenderer& renderer) override
        {
            const std::size_t faces = converter->m_mesh->n_faces();
            if (faces == 0)
            {
                renderer.DeleteGroup(group);
                return;
            }
            std::vector<qnvTriangleVertex> vertices;
            std::vector<std::uint32_t> indices;
            // Three entries per face is an upper limit, since EmitCorners may skip faces.
            vertices.reserve(3 * faces);
            indices.reserve(3 * faces);
            converter->EmitCorners([&](const Corner (&corners)[3], std::size_t) {
                for (const Corner& c : corners)
                {
                    qnvTriangleVertex v;
                    std::copy(c.colour, c.colour + 4, v.color);
                    std::copy(c.position, c.position + 3, v.position);
                    std::copy(c.normal, c.normal + 3, v.normal);
                    // Taken before the push, so it is the index of the vertex about to be added.
                    // Corners are not shared between faces because normal and colour can differ
                    // per face; the indices simply run 0, 1, 2 and so on.
                    indices.push_back(static_cast<std::uint32_t>(vertices.size()));
                    vertices.push_back(v);
                }
            });
            qnvTriangleAttributes none{0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
            renderer.SetTriangles(group, vertices.data(), vertices.size(), true, indices.data(), indices.size());
            renderer.SetTriangles(group, vertices.data(), vertices.size(), true, indices.data(), indices.size(),
                                  &none);
        }
        void Visit(qnvAbstractRenderer& renderer) override
        {
            const std::size_t faces = converter->m_mesh->n_faces();
            if (faces == 0)
            {
                renderer.DeleteGroup(group);
                return;
            }
            std::vector<qnvRenderTriangle> triangles;
            triangles.reserve(faces);
            converter->EmitCorners([&](const Corner (&corners)[3], std::size_t k) {
                qnvRenderTriangle t;
                for (int c = 0; c < 3; ++c)
                {
                    std::copy(corners[c].position, corners[c].position + 3, t.position[c]);
                    std::copy(corners[c].normal, corners[c].normal + 3, t.normal[c]);
                    std::copy(corners[c].colour, corners[c].colour + 4, t.color[c]);
                    // Numbers the corners consecutively over the emitted faces: the face with k =
                    // 2 gets 6, 7 and 8.
                    t.vertexIndex[c] = static_cast<std::uint32_t>(3 * k) + static_cast<std::uint32_t>(c);
                }
                t.context = nullptr;
                triangles.push_back(t);
            });
            qnvTriangleAttributes none{0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
            renderer.SetTriangles(group, triangles.data(), triangles.size());
            renderer.SetTriangles(group, triangles.data(), triangles.size(), &none);
        }
        // Reached by a renderer that is neither of the two kinds above; it throws so that the
        // triangles are not lost silently.
        void Visit(qnvAbstractRendererBase&) override
        {
            throw misc::qnException(0, L"Unknown renderer in qnvExtFieldRenderManager::RenderEdges!");
        }

        qnvRenderTrianglesToOpenMeshConverter* converter;
        std::int32_t group;
    };
    RendererDispatcher dispatcher(*this, group);
    target.Accept(dispatcher);
}

// The member templates are defined in this source file, so they exist for other code only for the
// mesh types instantiated here. Another mesh type needs its own line.
template class qnvRenderTrianglesToOpenMeshConverter<qnvOpenMesh>;
template class qnvRenderTrianglesToOpenMeshConverter<qnvDecimationOpenMesh>;
} // namespace Ardeval
