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

template <typename Mesh>
qnvDecimationPartitioner<Mesh>::qnvDecimationPartitioner(float regionAngle, float regionDistance_,
                                                         std::int64_t minRegionSize_, int partitionDivisor_,
                                                         std::int64_t minPartitionSize_)
    : regionDistance(regionDistance_), cosRegionAngle(std::cos(regionAngle)), minRegionSize(minRegionSize_),
      partitionDivisor(partitionDivisor_), minPartitionSize(minPartitionSize_)
{
}

template <typename Mesh>
void qnvDecimationPartitioner<Mesh>::Partition(Mesh& mesh, std::vector<std::vector<VertexHandle>>& regions)
{
    mesh.add_property(m_weight);
    mesh.add_property(m_partition);
    mesh.add_property(m_heapPosition);
    const int n = static_cast<int>(mesh.n_vertices());
    for (int i = 0; i < n; ++i)
    {
        const VertexHandle v(i);
        mesh.property(m_weight, v) = 0.0f;
        mesh.property(m_partition, v) = kUnassigned;
        mesh.property(m_heapPosition, v) = -1;
    }
    mesh.request_vertex_normals();
    if (mesh.has_face_normals())
        mesh.update_face_normals();
    if (mesh.has_vertex_normals())
        mesh.update_vertex_normals();

    maxRegionSize = partitionDivisor > 0 ? static_cast<std::uint64_t>(n / partitionDivisor) : 2147483647u;
    if (minPartitionSize != 0)
        maxRegionSize = std::max<std::uint64_t>(maxRegionSize, static_cast<std::uint64_t>(minPartitionSize));

    int region = 0;
    for (int j = 0; j < n; ++j)
    {
        const VertexHandle v(j);
        if (mesh.status(v).deleted())
            continue;
        const int p = mesh.property(m_partition, v);
        if (p != kUnassigned && p != region)
            continue;
        std::vector<VertexHandle> list = GrowRegion(mesh, v, region);
        if (!list.empty())
        {
            regions.push_back(std::move(list));
            ++region;
        }
    }

    mesh.release_vertex_normals();
    mesh.remove_property(m_heapPosition);
    mesh.remove_property(m_weight);
}

template <typename Mesh>
std::vector<OpenMesh::VertexHandle> qnvDecimationPartitioner<Mesh>::GrowRegion(Mesh& mesh, VertexHandle seed,
                                                                               int region)
{
    OpenMesh::Utils::HeapT<VertexHandle, HeapInterface> heap(HeapInterface{&mesh, m_weight, m_heapPosition});
    std::vector<VertexHandle> list{seed};
    heap.insert(seed);
    bool seedAssigned = false;
    while (!heap.empty())
    {
        const VertexHandle m = heap.front();
        heap.pop_front();
        const auto& nm = mesh.normal(m);
        const auto& pm = mesh.point(m);
        const float wm = mesh.property(m_weight, m);
        bool passed = true;
        for (auto vv = mesh.cvv_iter(m); vv.is_valid(); ++vv)
        {
            const int pu = mesh.property(m_partition, *vv);
            if (pu == region)
                continue;
            if (pu != kUnassigned || !(OpenMesh::dot(nm, mesh.normal(*vv)) >= cosRegionAngle) ||
                !(std::fabs(OpenMesh::dot(mesh.point(*vv) - pm, mesh.normal(*vv))) + wm <= regionDistance))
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
                if (mesh.property(m_partition, u) == region)
                    continue;
                mesh.property(m_weight, u) = std::fabs(OpenMesh::dot(mesh.point(u) - pm, mesh.normal(u))) + wm;
                if (heap.is_stored(u))
                    heap.update(u);
                else
                    heap.insert(u);
                mesh.property(m_partition, u) = region;
                list.push_back(u);
            }
            if (!seedAssigned)
            {
                mesh.property(m_partition, seed) = region;
                seedAssigned = true;
            }
        }
        if (list.size() > maxRegionSize && wm > kFlatWeight)
        {
            while (!heap.empty())
                heap.pop_front();
            break;
        }
    }
    if (static_cast<std::int64_t>(list.size()) < minRegionSize)
    {
        for (VertexHandle v : list)
            mesh.property(m_partition, v) = kUnassigned;
        list.clear();
    }
    return list;
}

template class qnvDecimationPartitioner<qnvOpenMesh>;
template class qnvDecimationPartitioner<qnvDecimationOpenMesh>;
} // namespace Ardeval
