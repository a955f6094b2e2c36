#pragma once
// FNV-1a over a float mesh's point coordinates and triangle corners in
// order: equal meshes give equal hashes, so a bench shows at once when a
// road that should keep its result changed it. The seed is FNV's offset
// basis unless a bench keeps the one its earlier figures were taken with.
#include <mesh/qnTMesh.h>

#include <cstddef>
#include <cstdint>

namespace benchhash
{
inline std::uint64_t FloatMeshHash(const cadcam::qnTMesh<float>& mesh, std::uint64_t seed = 0xcbf29ce484222325ull)
{
    std::uint64_t h = seed;
    const auto mix = [&h](const void* data, std::size_t bytes)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    };
    for (const auto& p : mesh.GetPoints())
    {
        const float xyz[3] = {p.x, p.y, p.z};
        mix(xyz, sizeof xyz);
    }
    for (const auto& t : mesh.GetTriangles())
        mix(t.indices, sizeof t.indices);
    return h;
}
} // namespace benchhash
