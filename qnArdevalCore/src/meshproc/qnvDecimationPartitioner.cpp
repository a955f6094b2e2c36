// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshproc/qnvDecimationPartitioner.h>

#include <cmath>

namespace Ardeval
{
namespace
{
// Beyond the size limit a region grows on only through vertices this flat.
constexpr float kFlatWeight = 1e-6f;
} // namespace

// The angle, in radians, is kept as its cosine, so the growth loop can compare it with a dot
// product of normals and needs no acos per neighbour. A larger angle gives a smaller cosine and so
// a looser test.
template <typename Mesh>
qnvDecimationPartitioner<Mesh>::qnvDecimationPartitioner(float regionAngle, float regionDistance_,
                                                         std::int64_t minRegionSize_, int partitionDivisor_,
                                                         std::int64_t minPartitionSize_)
    : regionDistance(regionDistance_), cosRegionAngle(std::cos(regionAngle)), minRegionSize(minRegionSize_),
      partitionDivisor(partitionDivisor_), minPartitionSize(minPartitionSize_)
{
}

// Tries each undeleted vertex that is still free, in index order, as a seed for GrowRegion and
// collects the lists that come back non-empty. The raw array pointers taken below hold only while
// the mesh gains no vertices. The partition property is not removed at the end, so region numbers
// stay on the mesh after the call.
template <typename Mesh>
void qnvDecimationPartitioner<Mesh>::Partition(Mesh& mesh, std::vector<std::vector<VertexHandle>>& regions)
{
    mesh.add_property(m_weight);
    mesh.add_property(m_partition);
    mesh.add_property(m_heapPosition);
    const int n = static_cast<int>(mesh.n_vertices());
    mesh.request_vertex_normals();
    m_weightA = mesh.property(m_weight).data_vector().data();
    m_partitionA = mesh.property(m_partition).data_vector().data();
    m_heapPositionA = mesh.property(m_heapPosition).data_vector().data();
    m_pointA = mesh.points();
    meshproc::ForEachIndexOnThreads(n, threads, [this](int i) {
        m_weightA[i] = 0.0f;
        m_partitionA[i] = kUnassigned;
        m_heapPositionA[i] = -1;
    });
    if (mesh.has_face_normals())
        meshproc::UpdateFaceNormalsOnThreads(mesh, threads);
    // The request above makes this true even for a mesh that came without vertex normals.
    if (mesh.has_vertex_normals())
        meshproc::UpdateVertexNormalsOnThreads(mesh, threads);
    m_normalA = mesh.vertex_normals();

    // With 1000000 vertices and a divisor of 16 the limit is 62500. A divisor of zero or less
    // means practically no limit, and minPartitionSize can only raise the result.
    maxRegionSize = partitionDivisor > 0 ? static_cast<std::uint64_t>(n / partitionDivisor) : 2147483647u;
    if (minPartitionSize != 0)
        maxRegionSize = std::max<std::uint64_t>(maxRegionSize, static_cast<std::uint64_t>(minPartitionSize));

    int region = 0;
    for (int j = 0; j < n; ++j)
    {
        const VertexHandle v(j);
        if (mesh.status(v).deleted())
            continue;
        const int p = m_partitionA[j];
        if (p != kUnassigned && p != region)
            continue;
        std::vector<VertexHandle> list = GrowRegion(mesh, v, region);
        // An empty list means the region was rejected: its number is used again for the next seed,
        // so numbers stay dense and match the index in regions.
        if (!list.empty())
        {
            regions.push_back(std::move(list));
            ++region;
        }
    }

    m_normalA = nullptr;
    // Balances the request above; OpenMesh counts requests, so normals the caller had already
    // requested survive.
    mesh.release_vertex_normals();
    mesh.remove_property(m_heapPosition);
    mesh.remove_property(m_weight);
    m_weightA = nullptr;
    m_heapPositionA = nullptr;
}

// Grows from the seed through a heap. A popped vertex claims its whole ring of neighbours or none
// of it, so one beside a crease or another region stays in the list as rim but does not spread
// further.
template <typename Mesh>
std::vector<OpenMesh::VertexHandle> qnvDecimationPartitioner<Mesh>::GrowRegion(Mesh& mesh, VertexHandle seed,
                                                                               int region)
{
    OpenMesh::Utils::HeapT<VertexHandle, HeapInterface> heap(HeapInterface{m_weightA, m_heapPositionA});
    int* partition = m_partitionA;
    float* weight = m_weightA;
    const auto* normal = m_normalA;
    const auto* point = m_pointA;
    std::vector<VertexHandle> list{seed};
    heap.insert(seed);
    bool seedAssigned = false;
    while (!heap.empty())
    {
        const VertexHandle m = heap.front();
        heap.pop_front();
        const auto nm = normal[m.idx()];
        const auto pm = point[m.idx()];
        const float wm = weight[m.idx()];
        bool passed = true;
        for (auto vv = mesh.cvv_iter(m); vv.is_valid(); ++vv)
        {
            const int u = (*vv).idx();
            const int pu = partition[u];
            if (pu == region)
                continue;
            // The comparisons are negated so that a NaN from a degenerate normal counts as a
            // failure. The distance adds up along the path: with a limit of 0.1 and wm at 0.06, a
            // step of 0.03 passes and one of 0.05 does not.
            if (pu != kUnassigned || !(OpenMesh::dot(nm, normal[u]) >= cosRegionAngle) ||
                !(std::fabs(OpenMesh::dot(point[u] - pm, normal[u])) + wm <= regionDistance))
            {
                passed = false;
                break;
            }
        }
        if (passed)
        {
            for (auto vv = mesh.cvv_iter(m); vv.is_valid(); ++vv)
            {
                const VertexHandle u = *vv;
                const int ui = u.idx();
                if (partition[ui] == region)
                    continue;
                weight[ui] = std::fabs(OpenMesh::dot(point[ui] - pm, normal[ui])) + wm;
                if (heap.is_stored(u))
                    heap.update(u);
                else
                    heap.insert(u);
                partition[ui] = region;
                list.push_back(u);
            }
            if (!seedAssigned)
            {
                partition[seed.idx()] = region;
                seedAssigned = true;
            }
        }
        if (list.size() > maxRegionSize && wm > kFlatWeight)
        {
            // Popping resets each vertex's stored heap position, which merely dropping the heap
            // would not. A stale position would make is_stored wrong when a later region reaches
            // that vertex.
            while (!heap.empty())
                heap.pop_front();
            break;
        }
    }
    // Vertices of a region that is too small become free again, so later seeds can still claim
    // them.
    if (static_cast<std::int64_t>(list.size()) < minRegionSize)
    {
        for (VertexHandle v : list)
            partition[v.idx()] = kUnassigned;
        list.clear();
    }
    return list;
}

// The template bodies live in this source file, so other mesh types need their own instantiation
// here to link.
template class qnvDecimationPartitioner<qnvOpenMesh>;
template class qnvDecimationPartitioner<qnvDecimationOpenMesh>;
} // namespace Ardeval
