#pragma once
// The benches' yardstick mesher of a height field: two triangles per cell
// of a grid of top heights, with per-vertex normals by central differences
// (nx x ny heights, row by row in y, give 2 (nx - 1) (ny - 1) triangles).
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace plainmesher
{
struct MeshVertex
{
    float position[3];
    float normal[3];
};

// Fills vertices (nx ny) and indices (6 per cell), sized by the caller.
inline void MeshTopHeights(const std::vector<float>& heights, int nx, int ny, float spacing, int threads,
                           std::vector<MeshVertex>& vertices, std::vector<std::uint32_t>& indices)
{
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            const auto h = [&](int a, int b)
            {
                a = a < 0 ? 0 : a >= nx ? nx - 1 : a;
                b = b < 0 ? 0 : b >= ny ? ny - 1 : b;
                return heights[std::size_t(b) * std::size_t(nx) + std::size_t(a)];
            };
            MeshVertex& v = vertices[std::size_t(j) * std::size_t(nx) + std::size_t(i)];
            v.position[0] = float(i) * spacing;
            v.position[1] = float(j) * spacing;
            v.position[2] = h(i, j);
            // Central differences.
            const float dx = (h(i + 1, j) - h(i - 1, j)) / (2.0f * spacing);
            const float dy = (h(i, j + 1) - h(i, j - 1)) / (2.0f * spacing);
            const float l = 1.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
            v.normal[0] = -dx * l;
            v.normal[1] = -dy * l;
            v.normal[2] = l;
            if (i + 1 < nx && j + 1 < ny)
            {
                std::uint32_t* q = &indices[(std::size_t(j) * std::size_t(nx - 1) + std::size_t(i)) * 6u];
                const std::uint32_t a = std::uint32_t(j * nx + i), b = a + 1, c = a + std::uint32_t(nx), d = c + 1;
                q[0] = a;
                q[1] = b;
                q[2] = d;
                q[3] = a;
                q[4] = d;
                q[5] = c;
            }
        }
}
} // namespace plainmesher
