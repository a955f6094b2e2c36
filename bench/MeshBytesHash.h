#pragma once
// FNV-1a over a mesh's point coordinates and triangle corners in order, and
// the triangles' stored normals where asked: equal meshes give equal
// hashes, so a bench shows at once when a road that should keep its result
// changed it. The seed is FNV's offset basis unless a bench keeps the one
// its earlier figures were taken with.
#include <cstddef>
#include <cstdint>

namespace benchhash
{
enum class Normals
{
    Left,
    Hashed
};

template <typename Mesh>
std::uint64_t MeshBytesHash(const Mesh& mesh, Normals normals = Normals::Left,
                            std::uint64_t seed = 0xcbf29ce484222325ull)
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
        const decltype(p.x) xyz[3] = {p.x, p.y, p.z};
        mix(xyz, sizeof xyz);
    }
    for (const auto& t : mesh.GetTriangles())
    {
        mix(t.indices, sizeof t.indices);
        if (normals == Normals::Hashed)
        {
            const decltype(t.normal.x) n[3] = {t.normal.x, t.normal.y, t.normal.z};
            mix(n, sizeof n);
        }
    }
    return h;
}
} // namespace benchhash
