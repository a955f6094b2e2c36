#pragma once
// Splits the vertices of an OpenMesh mesh into smooth submeshes: each grows
// from a seed over edge neighbours, least accumulated distance first (along
// a path, the sum of each step's offset along the reached vertex's normal).
// A vertex takes its neighbours in only when none of them turns away from
// its normal by more than the cosine allows, would pass the distance
// budget, or belongs to another submesh; otherwise it stays a border vertex.
// A vertex lies in at most one submesh; a growth that stays below the
// minimum size gives its vertices back. After Split the submesh id property
// stays on the mesh (every vertex its submesh's id, or kUnassigned); the
// working properties and the vertex normals requested for the run are gone
// again.
#include <meshtools/qnvOpenMeshTypes.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
struct qnvMeshVertexSplitter
{
    static constexpr std::int32_t kUnassigned = INT32_MIN;
    using Submesh = std::vector<std::int32_t>; // vertex indices
    using SubmeshList = std::vector<Submesh>;

    float distanceTolerance = 0.01f;
    float minNormalCosine = 0.9f;
    std::uint64_t maxSubmeshVertices = 2147483647;
    std::uint64_t minSubmeshVertices = 100;
    int submeshCountDivisor = 16;
    std::uint64_t maxSubmeshVerticesLowerBound = 25000;
    // Vertex property handles, -1 = none.
    std::int32_t distanceProperty = -1;
    std::int32_t submeshIdProperty = -1;
    std::int32_t heapPositionProperty = -1;

    // Appends the kept submeshes in seed order (vertex index order of their
    // seeds) and numbers them from 0; recomputes maxSubmeshVertices from the
    // vertex count. A submesh id property of an earlier run is left on the
    // mesh and a new one added.
    void Split(qnvOpenMesh& mesh, SubmeshList& submeshes);

    // One growth from seed with the given id, on the properties Split adds
    // and the mesh's vertex normals as they stand (misc::qnException when
    // they are missing or the seed is not a vertex of the mesh). Leaves submesh empty when the growth stays
    // below minSubmeshVertices; otherwise it holds the seed and then the vertices in the order they joined.
    void GrowSubmesh(Submesh& submesh, qnvOpenMesh& mesh, std::int32_t seed, std::int32_t id);
};
} // namespace Ardeval
