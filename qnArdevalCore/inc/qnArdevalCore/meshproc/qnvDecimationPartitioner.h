#pragma once
// Splits a mesh into nearly flat regions for the decimator's parallel pass: a
// region grows from a seed across neighbours whose vertex normals stay within
// an angle and whose accumulated plane deviation from the seed stays within a
// distance. Regions beyond the size limit grow on only across exactly flat
// parts; regions below the smallest size are dropped and their vertices
// wait for the global pass. The partition property (region id, or INT_MIN
// when unassigned) stays on the mesh for the decimator, which removes it.
#include <meshtools/qnvOpenMeshTypes.h>

#include <OpenMesh/Tools/Utils/HeapT.hh>

#include <climits>
#include <cstdint>
#include <vector>

namespace Ardeval
{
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

private:
    struct HeapInterface
    {
        Mesh* mesh;
        OpenMesh::VPropHandleT<float> weight;
        OpenMesh::VPropHandleT<int> position;
        bool less(VertexHandle a, VertexHandle b) const { return mesh->property(weight, a) < mesh->property(weight, b); }
        bool greater(VertexHandle a, VertexHandle b) const { return mesh->property(weight, a) > mesh->property(weight, b); }
        int get_heap_position(VertexHandle v) const { return mesh->property(position, v); }
        void set_heap_position(VertexHandle v, int i) { mesh->property(position, v) = i; }
    };

    OpenMesh::VPropHandleT<float> m_weight;
    OpenMesh::VPropHandleT<int> m_partition;
    OpenMesh::VPropHandleT<int> m_heapPosition;
};

extern template class qnvDecimationPartitioner<qnvOpenMesh>;
extern template class qnvDecimationPartitioner<qnvDecimationOpenMesh>;
} // namespace Ardeval
