// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvMeshVertexSplitter.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Ardeval
{
namespace
{
// The growth's working set over the property arrays; the heap and the
// neighbour buffer keep their storage from one growth to the next.
struct SplitterScratch
{
    std::vector<std::int32_t> heap;
    std::vector<std::pair<std::int32_t, float>> candidates;
};

class VertexGrowth
{
public:
    VertexGrowth(const qnvMeshVertexSplitter& settings, qnvOpenMesh& mesh, SplitterScratch& scratch)
        : m_settings(settings), m_mesh(mesh), m_scratch(scratch),
          m_distance(mesh.property(OpenMesh::VPropHandleT<float>(settings.distanceProperty)).data_vector()),
          m_id(mesh.property(OpenMesh::VPropHandleT<int>(settings.submeshIdProperty)).data_vector()),
          m_position(mesh.property(OpenMesh::VPropHandleT<int>(settings.heapPositionProperty)).data_vector())
    {
    }

    void Run(qnvMeshVertexSplitter::Submesh& submesh, std::int32_t seed, std::int32_t id)
    {
        submesh.clear();
        submesh.push_back(seed);
        std::vector<std::int32_t>& heap = m_scratch.heap;
        heap.clear();
        Push(seed);
        bool seedHasId = false;
        while (!heap.empty())
        {
            const std::int32_t f = PopMin();
            if (Examine(f, id))
            {
                for (const auto& candidate : m_scratch.candidates)
                {
                    const std::int32_t u = candidate.first;
                    if (m_id[std::size_t(u)] == id)
                        continue; // a vertex reached twice around f
                    m_distance[std::size_t(u)] = candidate.second;
                    Push(u);
                    m_id[std::size_t(u)] = id;
                    submesh.push_back(u);
                    if (!seedHasId)
                    {
                        m_id[std::size_t(seed)] = id;
                        seedHasId = true;
                    }
                }
            }
            if (submesh.size() > m_settings.maxSubmeshVertices && m_distance[std::size_t(f)] > 1e-6f)
            {
                for (const std::int32_t v : heap)
                    m_position[std::size_t(v)] = -1;
                heap.clear();
            }
        }
        if (submesh.size() < m_settings.minSubmeshVertices)
        {
            for (const std::int32_t v : submesh)
                m_id[std::size_t(v)] = qnvMeshVertexSplitter::kUnassigned;
            submesh.clear();
        }
        else if (!seedHasId)
        {
            // A kept seed that reached nothing: without its id a later
            // growth would take it too.
            m_id[std::size_t(seed)] = id;
        }
    }

private:
    float Key(std::int32_t v) const { return m_distance[std::size_t(v)]; }

    void Place(std::size_t slot, std::int32_t v)
    {
        m_scratch.heap[slot] = v;
        m_position[std::size_t(v)] = std::int32_t(slot);
    }

    void Push(std::int32_t v)
    {
        std::vector<std::int32_t>& heap = m_scratch.heap;
        heap.push_back(v);
        std::size_t slot = heap.size() - 1;
        const float key = Key(v);
        while (slot > 0)
        {
            const std::size_t parent = (slot - 1) / 2;
            if (!(Key(heap[parent]) > key))
                break;
            Place(slot, heap[parent]);
            slot = parent;
        }
        Place(slot, v);
    }

    std::int32_t PopMin()
    {
        std::vector<std::int32_t>& heap = m_scratch.heap;
        const std::int32_t top = heap.front();
        m_position[std::size_t(top)] = -1;
        const std::int32_t last = heap.back();
        heap.pop_back();
        if (heap.empty())
            return top;
        const float key = Key(last);
        const std::size_t n = heap.size();
        std::size_t slot = 0;
        for (;;)
        {
            std::size_t child = 2 * slot + 1;
            if (child >= n)
                break;
            if (child + 1 < n && Key(heap[child + 1]) < Key(heap[child]))
                ++child;
            if (Key(heap[child]) > key)
                break;
            Place(slot, heap[child]);
            slot = child;
        }
        Place(slot, last);
        return top;
    }

    // The unassigned neighbours of f with their distances, in the order
    // around f; false when a neighbour rejects f.
    bool Examine(std::int32_t f, std::int32_t id)
    {
        auto& candidates = m_scratch.candidates;
        candidates.clear();
        const OpenMesh::VertexHandle fv(f);
        const OpenMesh::HalfedgeHandle start = m_mesh.halfedge_handle(fv);
        if (!start.is_valid())
            return true;
        const OpenMesh::Vec3f pf = m_mesh.point(fv);
        const OpenMesh::Vec3f nf = m_mesh.normal(fv);
        const float df = m_distance[std::size_t(f)];
        OpenMesh::HalfedgeHandle h = start;
        do
        {
            const OpenMesh::VertexHandle uv = m_mesh.to_vertex_handle(h);
            const std::int32_t u = uv.idx();
            const std::int32_t uid = m_id[std::size_t(u)];
            if (uid != id)
            {
                if (uid != qnvMeshVertexSplitter::kUnassigned)
                    return false;
                const OpenMesh::Vec3f nu = m_mesh.normal(uv);
                if (OpenMesh::dot(nf, nu) < m_settings.minNormalCosine)
                    return false;
                const float d = std::fabs(OpenMesh::dot(m_mesh.point(uv) - pf, nu)) + df;
                if (d > m_settings.distanceTolerance)
                    return false;
                candidates.emplace_back(u, d);
            }
            h = m_mesh.next_halfedge_handle(m_mesh.opposite_halfedge_handle(h));
        } while (h != start);
        return true;
    }

    const qnvMeshVertexSplitter& m_settings;
    qnvOpenMesh& m_mesh;
    SplitterScratch& m_scratch;
    std::vector<float>& m_distance;
    std::vector<int>& m_id;
    std::vector<int>& m_position;
};

template <typename T> bool HasVertexProperty(const qnvOpenMesh& mesh, std::int32_t handle)
{
    return handle >= 0 && std::size_t(handle) < mesh.n_vprops() &&
           dynamic_cast<const OpenMesh::PropertyT<T>*>(*(mesh.vprops_begin() + handle)) != nullptr;
}

void CheckGrowth(const qnvMeshVertexSplitter& settings, const qnvOpenMesh& mesh, std::int32_t seed)
{
    if (!HasVertexProperty<float>(mesh, settings.distanceProperty) ||
        !HasVertexProperty<int>(mesh, settings.submeshIdProperty) ||
        !HasVertexProperty<int>(mesh, settings.heapPositionProperty) || !mesh.has_vertex_normals())
        throw misc::qnException(0, misc::qnstring(L"qnvMeshVertexSplitter: the splitter's vertex properties are missing"));
    if (seed < 0 || std::size_t(seed) >= mesh.n_vertices())
        throw misc::qnException(0, misc::qnstring(L"qnvMeshVertexSplitter: the seed is not a vertex of the mesh"));
}

// Sum of the normals of the vertex's faces, normalised unless zero.
void UpdateSplitterVertexNormals(qnvOpenMesh& mesh)
{
    const bool stored = mesh.has_face_normals();
    if (stored)
        mesh.update_face_normals();
    for (const OpenMesh::VertexHandle v : mesh.all_vertices())
    {
        OpenMesh::Vec3f n(0.0f, 0.0f, 0.0f);
        for (const OpenMesh::FaceHandle f : mesh.vf_range(v))
            n += stored ? mesh.normal(f) : mesh.calc_face_normal(f);
        const float length = n.norm();
        if (length != 0.0f)
            n *= 1.0f / length;
        mesh.set_normal(v, n);
    }
}
} // namespace

void qnvMeshVertexSplitter::Split(qnvOpenMesh& mesh, SubmeshList& submeshes)
{
    OpenMesh::VPropHandleT<float> distance;
    OpenMesh::VPropHandleT<int> submeshId;
    OpenMesh::VPropHandleT<int> heapPosition;
    mesh.add_property(distance);
    mesh.add_property(submeshId);
    mesh.add_property(heapPosition);
    distanceProperty = distance.idx();
    submeshIdProperty = submeshId.idx();
    heapPositionProperty = heapPosition.idx();
    auto& distances = mesh.property(distance).data_vector();
    auto& ids = mesh.property(submeshId).data_vector();
    std::fill(distances.begin(), distances.end(), 0.0f);
    std::fill(ids.begin(), ids.end(), kUnassigned);
    auto& positions = mesh.property(heapPosition).data_vector();
    std::fill(positions.begin(), positions.end(), -1);

    mesh.request_vertex_normals();
    UpdateSplitterVertexNormals(mesh);

    maxSubmeshVertices = submeshCountDivisor > 0
                             ? std::uint64_t(std::uint32_t(mesh.n_vertices()) / std::uint32_t(submeshCountDivisor))
                             : 2147483647u;
    if (maxSubmeshVerticesLowerBound != 0)
        maxSubmeshVertices = std::max(maxSubmeshVertices, maxSubmeshVerticesLowerBound);

    SplitterScratch scratch;
    VertexGrowth growth(*this, mesh, scratch);
    std::int32_t nextId = 0;
    Submesh submesh;
    const std::int32_t n = std::int32_t(mesh.n_vertices());
    for (std::int32_t v = 0; v < n; ++v)
    {
        if (ids[std::size_t(v)] != kUnassigned)
            continue;
        growth.Run(submesh, v, nextId);
        if (!submesh.empty())
        {
            submeshes.push_back(std::move(submesh));
            submesh = Submesh();
            ++nextId;
        }
    }

    mesh.release_vertex_normals();
    mesh.remove_property(distance);
    mesh.remove_property(heapPosition);
    distanceProperty = -1;
    heapPositionProperty = -1;
}

void qnvMeshVertexSplitter::GrowSubmesh(Submesh& submesh, qnvOpenMesh& mesh, std::int32_t seed, std::int32_t id)
{
    CheckGrowth(*this, mesh, seed);
    SplitterScratch scratch;
    VertexGrowth(*this, mesh, scratch).Run(submesh, seed, id);
}
} // namespace Ardeval
