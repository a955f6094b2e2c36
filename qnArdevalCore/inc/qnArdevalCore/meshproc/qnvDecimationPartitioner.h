#pragma once
// Splits a mesh into nearly flat regions for the decimator's parallel pass: a
// region grows from a seed across neighbours whose vertex normals stay within
// an angle and whose accumulated plane deviation from the seed stays within a
// distance. Regions beyond the size limit grow on only across exactly flat
// parts; regions below the smallest size are dropped and their vertices
// wait for the global pass. The partition property (region id, or INT_MIN
// when unassigned) stays on the mesh for the decimator, which removes it.
#include <qnArdevalCore/meshproc/qnvMeshDecimator.h>

#include <meshtools/qnvOpenMeshTypes.h>

#include <misc/qnOmpExceptionCollector.h>

#include <OpenMesh/Tools/Utils/HeapT.hh>

#include <omp.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace Ardeval
{
namespace meshproc
{
// f(i) for every i in [0, n), split over the threads when there are several
// and no region is running already; an exception ends the loop and is
// rethrown after it.
template <typename F> inline void ForEachIndexOnThreads(int n, int threads, const F& f)
{
    if (threads <= 1 || n < 4096 || omp_in_parallel())
    {
        for (int i = 0; i < n; ++i)
            f(i);
        return;
    }
    misc::qnOpenMPExceptionCollector collector;
#pragma omp parallel for schedule(static, 2048) num_threads(threads)
    for (int i = 0; i < n; ++i)
    {
        try
        {
            f(i);
        }
        catch (...)
        {
            collector.CollectCurrent();
        }
    }
    collector.RethrowCollected();
}

// OpenMesh's update_face_normals and update_vertex_normals, each element
// computed by OpenMesh's own function: the same values on any thread count.
template <typename Mesh> void UpdateFaceNormalsOnThreads(Mesh& m, int threads)
{
    auto* normals = m.property(m.face_normals_pph()).data_vector().data();
    const OpenMesh::Attributes::StatusInfo* status =
        m.has_face_status() ? m.property(m.face_status_pph()).data_vector().data() : nullptr;
    ForEachIndexOnThreads(static_cast<int>(m.n_faces()), threads, [&m, normals, status](int i) {
        if (status && (status[i].deleted() || status[i].hidden()))
            return;
        normals[i] = m.calc_face_normal(OpenMesh::FaceHandle(i));
    });
}
template <typename Mesh> void UpdateVertexNormalsOnThreads(Mesh& m, int threads)
{
    auto* normals = m.property(m.vertex_normals_pph()).data_vector().data();
    ForEachIndexOnThreads(static_cast<int>(m.n_vertices()), threads,
                 [&m, normals](int i) { normals[i] = m.calc_vertex_normal(OpenMesh::VertexHandle(i)); });
}

} // namespace meshproc

template <typename Mesh> class qnvDecimationPartitioner
{
public:
    using VertexHandle = OpenMesh::VertexHandle;
    static constexpr int kUnassigned = INT_MIN;

    qnvDecimationPartitioner(float regionAngle, float regionDistance, std::int64_t minRegionSize,
                             int partitionDivisor, std::int64_t minPartitionSize);

    // Fills regions (vertex lists in the order each region reached them;
    // region ids are list positions) and leaves the partition property.
    void Partition(Mesh& mesh, std::vector<std::vector<VertexHandle>>& regions);
    // Empty when the region stayed below the smallest size.
    std::vector<VertexHandle> GrowRegion(Mesh& mesh, VertexHandle seed, int region);

    OpenMesh::VPropHandleT<int> GetPartitionHandle() const { return m_partition; }
    std::uint64_t GetMaxRegionSize() const { return maxRegionSize; }

    float regionDistance;
    float cosRegionAngle;
    std::uint64_t maxRegionSize = 2147483647u;
    std::int64_t minRegionSize;
    int partitionDivisor;
    std::int64_t minPartitionSize;
    // Threads for the normal updates; the growth itself is sequential.
    int threads = 1;

private:
    // The property arrays, bound once per partition: OpenMesh's checked
    // accessor compares type names on every call.
    using HeapInterface = meshproc::qnvVertexHeapInterface;
    float* m_weightA = nullptr;
    int* m_partitionA = nullptr;
    int* m_heapPositionA = nullptr;
    const typename Mesh::Normal* m_normalA = nullptr;
    const typename Mesh::Point* m_pointA = nullptr;

    OpenMesh::VPropHandleT<float> m_weight;
    OpenMesh::VPropHandleT<int> m_partition;
    OpenMesh::VPropHandleT<int> m_heapPosition;
};

extern template class qnvDecimationPartitioner<qnvOpenMesh>;
extern template class qnvDecimationPartitioner<qnvDecimationOpenMesh>;
} // namespace Ardeval
