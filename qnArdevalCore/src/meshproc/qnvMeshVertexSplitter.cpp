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
// The growth's working set beside the property arrays: every vertex's
// neighbours in the order around it (from its outgoing halfedge, each next
// one the successor of the previous one's opposite) and its point and
// normal side by side, read many times per vertex as growths overlap; the
// heap and the neighbour buffer keep their storage from one growth to the
// next.
struct SplitterScratch
{
    struct Geometry
    {
        OpenMesh::Vec3f point, normal;
    };
    // The neighbours of vertex v are the entries from firstNeighbour[v] up to, not including,
    // firstNeighbour[v + 1]. If vertex 0 has three neighbours and vertex 1 none, the offsets begin
    // 0, 3, 3.
    std::vector<std::int32_t> firstNeighbour; // per vertex, and one past the last
    std::vector<std::int32_t> neighbours;
    std::vector<Geometry> geometry;
    std::vector<std::int32_t> heap;
    std::vector<std::pair<std::int32_t, float>> candidates;

    // Takes a snapshot: points, normals and connections changed in the mesh afterwards are not
    // seen, so the vertex normals must be up to date before this runs.
    explicit SplitterScratch(const qnvOpenMesh& mesh)
    {
        const std::size_t n = mesh.n_vertices();
        firstNeighbour.reserve(n + 1);
        neighbours.reserve(mesh.n_halfedges());
        geometry.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            const OpenMesh::VertexHandle v{int(i)};
            firstNeighbour.push_back(std::int32_t(neighbours.size()));
            geometry.push_back({mesh.point(v), mesh.normal(v)});
            const OpenMesh::HalfedgeHandle start = mesh.halfedge_handle(v);
            // An isolated vertex has no outgoing halfedge; its range stays empty, but its offset
            // and geometry are already stored, which keeps the indices in step.
            if (!start.is_valid())
                continue;
            OpenMesh::HalfedgeHandle h = start;
            do
            {
                neighbours.push_back(mesh.to_vertex_handle(h).idx());
                h = mesh.next_halfedge_handle(mesh.opposite_halfedge_handle(h));
            } while (h != start);
        }
        firstNeighbour.push_back(std::int32_t(neighbours.size()));
    }
};

// Grows one submesh at a time from a seed, with a binary heap that hands out the vertex of lowest
// accumulated distance. It works directly on the arrays of the mesh's properties, so it must not
// be used after those are removed.
class VertexGrowth
{
public:
    VertexGrowth(const qnvMeshVertexSplitter& settings, qnvOpenMesh& mesh, SplitterScratch& scratch)
        : m_settings(settings), m_scratch(scratch),
          m_distance(mesh.property(OpenMesh::VPropHandleT<float>(settings.distanceProperty)).data_vector()),
          m_id(mesh.property(OpenMesh::VPropHandleT<int>(settings.submeshIdProperty)).data_vector()),
          m_position(mesh.property(OpenMesh::VPropHandleT<int>(settings.heapPositionProperty)).data_vector())
    {
    }

    // Takes vertices from the heap and adds their unassigned neighbours until the heap is empty or
    // the size limit ends the growth. A vertex's distance is set when it is first reached and not
    // lowered later. An empty submesh on return means that the growth was too small and its
    // vertices are free again.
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
            // All or nothing: if one neighbour rejects f, none of its neighbours is added through
            // f. f itself stays in the submesh.
            if (Examine(f, id))
            {
                for (const auto& candidate : m_scratch.candidates)
                {
                    const std::int32_t u = candidate.first;
                    if (m_id[std::size_t(u)] == id)
                        continue; // a vertex reached twice around f
                    // The distance must be written before Push, which sorts by it.
                    m_distance[std::size_t(u)] = candidate.second;
                    Push(u);
                    m_id[std::size_t(u)] = id;
                    submesh.push_back(u);
                    if (!seedHasId)
                    {
                        // The seed gets its id with the first neighbour. Without it, that
                        // neighbour would later find the seed unassigned and add it a second time.
                        m_id[std::size_t(seed)] = id;
                        seedHasId = true;
                    }
                }
            }
            // The limit is tested after f's neighbours have been added, so it can be overshot: at
            // a limit of 100, 98 vertices and 5 new ones give 103. While f's distance is
            // practically zero growth goes on past the limit, so flat parts are not cut. Vertices
            // still in the heap stay in the submesh but are not expanded.
            if (submesh.size() > m_settings.maxSubmeshVertices && m_distance[std::size_t(f)] > 1e-6f)
            {
                for (const std::int32_t v : heap)
                    m_position[std::size_t(v)] = -1;
                heap.clear();
            }
        }
        if (submesh.size() < m_settings.minSubmeshVertices)
        {
            // Giving the ids back lets a later growth take these vertices.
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

    // Writes the slot and the vertex's position together, so that m_position always matches the
    // heap after a move.
    void Place(std::size_t slot, std::int32_t v)
    {
        m_scratch.heap[slot] = v;
        m_position[std::size_t(v)] = std::int32_t(slot);
    }

    // Moves larger parents down until v's place is found, then writes v once. Equal keys do not
    // swap.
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

    // Fills the gap at the root with the last entry and sinks it. The heap must not be empty. Keys
    // 1, 3, 2, 5 return the vertex of 1: the 5 goes to the root, the smaller child 2 moves up, and
    // 2, 3, 5 remain.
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
            // The smaller child has to move up, or it would end up below a larger one; the range
            // test covers a last parent with a single child.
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
        const SplitterScratch::Geometry& gf = m_scratch.geometry[std::size_t(f)];
        const float df = m_distance[std::size_t(f)];
        const std::int32_t* u = m_scratch.neighbours.data() + m_scratch.firstNeighbour[std::size_t(f)];
        const std::int32_t* const end =
            m_scratch.neighbours.data() + m_scratch.firstNeighbour[std::size_t(f) + 1];
        for (; u != end; ++u)
        {
            const std::int32_t uid = m_id[std::size_t(*u)];
            if (uid == id)
                continue;
            // A neighbour owned by another submesh stops f from expanding.
            if (uid != qnvMeshVertexSplitter::kUnassigned)
                return false;
            const SplitterScratch::Geometry& gu = m_scratch.geometry[std::size_t(*u)];
            if (OpenMesh::dot(gf.normal, gu.normal) < m_settings.minNormalCosine)
                return false;
            // The distance of f from the plane through the neighbour along the neighbour's normal,
            // added to what f has accumulated. With df 0.1 and an offset of 0.05, d is 0.15, which
            // a tolerance of 0.12 rejects even though the single step is small.
            const float d = std::fabs(OpenMesh::dot(gu.point - gf.point, gu.normal)) + df;
            if (d > m_settings.distanceTolerance)
                return false;
            candidates.emplace_back(*u, d);
        }
        return true;
    }

    const qnvMeshVertexSplitter& m_settings;
    SplitterScratch& m_scratch;
    std::vector<float>& m_distance;
    std::vector<int>& m_id;
    std::vector<int>& m_position;
};

// Checks the range and then the stored type, because a property handle is a bare index that says
// nothing of either. The slot of a removed property is null, and the cast then gives null as well.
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
        throw misc::qnException(
            0, misc::qnstring(L"qnvMeshVertexSplitter: the splitter's vertex properties are missing"));
    if (seed < 0 || std::size_t(seed) >= mesh.n_vertices())
        throw misc::qnException(
            0, misc::qnstring(L"qnvMeshVertexSplitter: the seed is not a vertex of the mesh"));
}

// Every face normal from its corners (stored when the mesh keeps face
// normals), summed into the normals of its corners, which are normalised
// unless zero. One pass over the faces, no circulation around vertices.
void UpdateSplitterVertexNormals(qnvOpenMesh& mesh)
{
    const bool stored = mesh.has_face_normals();
    auto& normals = mesh.property(mesh.vertex_normals_pph()).data_vector();
    std::fill(normals.begin(), normals.end(), OpenMesh::Vec3f(0.0f, 0.0f, 0.0f));
    const std::size_t faces = mesh.n_faces();
    for (std::size_t i = 0; i < faces; ++i)
    {
        const OpenMesh::FaceHandle f{int(i)};
        const OpenMesh::HalfedgeHandle h0 = mesh.halfedge_handle(f);
        const OpenMesh::HalfedgeHandle h1 = mesh.next_halfedge_handle(h0);
        const OpenMesh::HalfedgeHandle h2 = mesh.next_halfedge_handle(h1);
        const OpenMesh::VertexHandle a = mesh.to_vertex_handle(h0), b = mesh.to_vertex_handle(h1),
                                     c = mesh.to_vertex_handle(h2);
        // Three steps along the face must lead back to the first halfedge in a triangle.
        if (mesh.next_halfedge_handle(h2) != h0)
        {
            // Not a triangle: OpenMesh's own face normal.
            const OpenMesh::Vec3f n = mesh.calc_face_normal(f);
            if (stored)
                mesh.set_normal(f, n);
            for (const OpenMesh::VertexHandle v : mesh.fv_range(f))
                normals[std::size_t(v.idx())] += n;
            continue;
        }
        const OpenMesh::Vec3f& pa = mesh.point(a);
        OpenMesh::Vec3f n = OpenMesh::cross(mesh.point(b) - pa, mesh.point(c) - pa);
        const float length = n.norm();
        // A triangle without area adds a zero vector instead of dividing by zero.
        if (length != 0.0f)
            n *= 1.0f / length;
        if (stored)
            mesh.set_normal(f, n);
        // Unit normals are summed, so a large triangle weighs no more than a small one at a shared
        // corner.
        normals[std::size_t(a.idx())] += n;
        normals[std::size_t(b.idx())] += n;
        normals[std::size_t(c.idx())] += n;
    }
    for (OpenMesh::Vec3f& n : normals)
    {
        const float length = n.norm();
        if (length != 0.0f)
            n *= 1.0f / length;
    }
}
} // namespace

// Divides the vertices among submeshes by growing from each one still unassigned, in index order.
// Kept submeshes are appended to the list; vertices of growths that were too small may end up in
// none.
void qnvMeshVertexSplitter::Split(qnvOpenMesh& mesh, SubmeshList& submeshes)
{
    OpenMesh::VPropHandleT<float> distance;
    OpenMesh::VPropHandleT<int> submeshId;
    OpenMesh::VPropHandleT<int> heapPosition;
    mesh.add_property(distance);
    mesh.add_property(submeshId);
    mesh.add_property(heapPosition);
    // VertexGrowth finds its arrays through these members, so they must be set before it is
    // constructed.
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

    // 1000 vertices and a divisor of 8 give a limit of 125. The division rounds down, to 0 when
    // there are fewer vertices than the divisor; a lower bound, if set, then raises the limit.
    maxSubmeshVertices =
        submeshCountDivisor > 0
            ? std::uint64_t(std::uint32_t(mesh.n_vertices()) / std::uint32_t(submeshCountDivisor))
            : 2147483647u;
    if (maxSubmeshVerticesLowerBound != 0)
        maxSubmeshVertices = std::max(maxSubmeshVertices, maxSubmeshVerticesLowerBound);

    // Must come after the normals are computed, since the scratch copies them.
    SplitterScratch scratch(mesh);
    VertexGrowth growth(*this, mesh, scratch);
    std::int32_t nextId = 0;
    Submesh submesh;
    const std::int32_t n = std::int32_t(mesh.n_vertices());
    for (std::int32_t v = 0; v < n; ++v)
    {
        if (ids[std::size_t(v)] != kUnassigned)
            continue;
        growth.Run(submesh, v, nextId);
        // The id moves on just for a kept submesh, so kept ids have no gaps.
        if (!submesh.empty())
        {
            submeshes.push_back(std::move(submesh));
            submesh = Submesh();
            ++nextId;
        }
    }

    mesh.release_vertex_normals();
    // The submesh ids stay on the mesh, and submeshIdProperty still leads to them. The other two
    // indices go back to -1, which CheckGrowth refuses.
    mesh.remove_property(distance);
    mesh.remove_property(heapPosition);
    distanceProperty = -1;
    heapPositionProperty = -1;
}

// Runs a single growth on properties the caller provides: the distance, id and heap position
// indices must be set and the vertex normals present, else it throws. The scratch is built anew
// from the whole mesh on each call, so many growths are cheaper through Split.
void qnvMeshVertexSplitter::GrowSubmesh(Submesh& submesh, qnvOpenMesh& mesh, std::int32_t seed,
                                        std::int32_t id)
{
    CheckGrowth(*this, mesh, seed);
    SplitterScratch scratch(mesh);
    VertexGrowth(*this, mesh, scratch).Run(submesh, seed, id);
}
} // namespace Ardeval
