#pragma once
// The meshes of the mesh-import benchmark, shared with its peers: the wavy
// block (about 200,000 triangles, 100 x 100 x 50 mm, closed and manifold)
// and the wavy sheet of the offset body (20,000 triangles, 60 x 60 mm).
#include <mesh/qnTMesh.h>
#include <measures/qnMeasurable.h>

#include <cmath>
#include <cstdint>

namespace meshimportbench
{
using P = cadcam::qnTPoint3d<float>;
using Mesh = cadcam::qnTMesh<float>;

constexpr int kGrid = 221;        // vertices per side of the top and of the bottom
constexpr float kSpacing = 0.1f;  // nail spacing
constexpr int kNodes[3] = {1001, 1001, 501};

inline float Top(float x, float y)
{
    return 40.0f + 6.0f * std::sin(x / 7.0f) * std::cos(y / 9.0f);
}

// The wavy block: a top grid, a flat bottom grid and the walls between
// their borders, all on shared points (closed and manifold).
inline const Mesh& PartMesh()
{
    static const Mesh mesh = []
    {
        Mesh::PointVector points;
        Mesh::TriangleVector triangles;
        const auto index = [](int layer, int i, int j) { return std::uint32_t((layer * kGrid + j) * kGrid + i); };
        for (int layer = 0; layer < 2; ++layer)
            for (int j = 0; j < kGrid; ++j)
                for (int i = 0; i < kGrid; ++i)
                {
                    const float x = 100.0f * float(i) / (kGrid - 1) + 0.013f, y = 100.0f * float(j) / (kGrid - 1) + 0.017f;
                    points.emplace_back(x, y, layer == 0 ? 0.011f : Top(x, y));
                }
        const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c)
        {
            const P n = (points[b] - points[a]).Cross(points[c] - points[a]);
            triangles.emplace_back(a, b, c, n * (1.0f / std::sqrt(n.Dot(n))));
        };
        for (int j = 0; j + 1 < kGrid; ++j)
            for (int i = 0; i + 1 < kGrid; ++i)
            {
                add(index(1, i, j), index(1, i + 1, j), index(1, i + 1, j + 1));
                add(index(1, i, j), index(1, i + 1, j + 1), index(1, i, j + 1));
                add(index(0, i, j), index(0, i + 1, j + 1), index(0, i + 1, j));
                add(index(0, i, j), index(0, i, j + 1), index(0, i + 1, j + 1));
            }
        for (int k = 0; k + 1 < kGrid; ++k)
        {
            const int last = kGrid - 1;
            const std::uint32_t walls[4][2] = {{index(0, k, 0), index(0, k + 1, 0)},
                                               {index(0, last, k), index(0, last, k + 1)},
                                               {index(0, k + 1, last), index(0, k, last)},
                                               {index(0, 0, k + 1), index(0, 0, k)}};
            const std::uint32_t up = std::uint32_t(kGrid * kGrid);
            for (const auto& w : walls)
            {
                add(w[0], w[1], w[1] + up);
                add(w[0], w[1] + up, w[0] + up);
            }
        }
        return Mesh(points, triangles, measures::qnUnitsFactory::Millimeters);
    }();
    return mesh;
}

// The sheet lies at 10 +- 3 mm; its offset body at 1 mm is the benchmark's.
inline const Mesh& OffsetSheet()
{
    static const Mesh mesh = []
    {
        constexpr int n = 101; // 100 x 100 quads: 20,000 triangles
        Mesh::PointVector points;
        Mesh::TriangleVector triangles;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                const float x = 0.6f * float(i), y = 0.6f * float(j);
                points.emplace_back(x, y, 10.0f + 3.0f * std::sin(x / 5.0f) * std::cos(y / 4.0f));
            }
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i)
            {
                const std::uint32_t a = std::uint32_t(j * n + i), b = a + 1, c = a + n + 1, d = a + n;
                triangles.emplace_back(a, b, c, P(0, 0, 1));
                triangles.emplace_back(a, c, d, P(0, 0, 1));
            }
        return Mesh(points, triangles, measures::qnUnitsFactory::Millimeters);
    }();
    return mesh;
}
} // namespace meshimportbench
