#pragma once
// Meshes the decimator's tests and benchmarks run on, built as triangle soups
// (points and corner indices) and filled into either engine mesh type: height
// field grids, a ball-milled pocket, icospheres, two planes meeting at a fold,
// a fan around one vertex.
#include <OpenMesh/Core/Geometry/VectorT.hh>
#include <OpenMesh/Core/Mesh/Handles.hh>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace decimation_meshes
{
struct Soup
{
    std::vector<OpenMesh::Vec3f> points;
    std::vector<std::array<int, 3>> faces;
};

// (nx + 1) x (ny + 1) points at spacing h from the origin, z = height(x, y),
// two counter-clockwise triangles per cell, open at the border.
inline Soup HeightGrid(int nx, int ny, float h, const std::function<float(float, float)>& height)
{
    Soup s;
    s.points.reserve(std::size_t(nx + 1) * std::size_t(ny + 1));
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
        {
            const float x = float(i) * h, y = float(j) * h;
            s.points.emplace_back(x, y, height(x, y));
        }
    s.faces.reserve(std::size_t(nx) * std::size_t(ny) * 2);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
            s.faces.push_back({a, b, d});
            s.faces.push_back({a, d, c});
        }
    return s;
}

inline Soup FlatGrid(int nx, int ny, float h)
{
    return HeightGrid(nx, ny, h, [](float, float) { return 0.0f; });
}

// A pocket cut 2 mm deep into an n x n grid at spacing h by a 10 mm ball end
// mill: straight passes along x over the middle 40 % of the square, `stepover`
// apart in y. Scalloped floors that are nearly flat meet walls that rise
// steeply to the untouched top at z = 0.
inline Soup BallPocket(int n, float h, float stepover)
{
    const float side = float(n) * h, x0 = 0.3f * side, x1 = 0.7f * side, y0 = 0.3f * side, y1 = 0.7f * side;
    const float r = 5.0f, depth = 2.0f;
    return HeightGrid(n, n, h, [=](float x, float y) {
        float z = 0.0f;
        const float dx = x - std::min(std::max(x, x0), x1);
        for (float yp = y0; yp <= y1 + 1e-4f; yp += stepover)
        {
            const float d2 = dx * dx + (y - yp) * (y - yp);
            if (d2 < r * r)
                z = std::min(z, r - depth - std::sqrt(r * r - d2));
        }
        return z;
    });
}

// A closed sphere of 20 * 4^subdivisions faces, outward faces.
inline Soup Icosphere(int subdivisions, float radius)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    Soup s;
    const float base[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& p : base)
        s.points.push_back(OpenMesh::Vec3f(p[0], p[1], p[2]).normalized() * radius);
    s.faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
               {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
               {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    for (int k = 0; k < subdivisions; ++k)
    {
        std::unordered_map<std::uint64_t, int> mid;
        mid.reserve(s.faces.size() * 2);
        auto midpoint = [&](int a, int b) {
            const std::uint64_t key = (std::uint64_t(std::min(a, b)) << 32) | std::uint32_t(std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            const OpenMesh::Vec3f p = ((s.points[std::size_t(a)] + s.points[std::size_t(b)]) * 0.5f).normalized() * radius;
            s.points.push_back(p);
            const int idx = int(s.points.size()) - 1;
            mid.emplace(key, idx);
            return idx;
        };
        std::vector<std::array<int, 3>> next;
        next.reserve(s.faces.size() * 4);
        for (const auto& f : s.faces)
        {
            const int ab = midpoint(f[0], f[1]), bc = midpoint(f[1], f[2]), ca = midpoint(f[2], f[0]);
            next.push_back({f[0], ab, ca});
            next.push_back({f[1], bc, ab});
            next.push_back({f[2], ca, bc});
            next.push_back({ab, bc, ca});
        }
        s.faces.swap(next);
    }
    return s;
}

// Two flat sheets of n x n cells at spacing h joined along the fold line
// x = 0: the first in the plane z = 0 for x <= 0, the second leaving the
// fold at `angleDegrees` from the first's continuation, so that the two
// planes' normals are that angle apart.
inline Soup Fold(int n, float h, float angleDegrees)
{
    const float a = angleDegrees * float(M_PI) / 180.0f;
    Soup s = FlatGrid(2 * n, n, h);
    for (auto& p : s.points)
    {
        const float u = p[0] - float(n) * h;
        p = u > 0.0f ? OpenMesh::Vec3f(u * std::cos(a), p[1], u * std::sin(a)) : OpenMesh::Vec3f(u, p[1], 0.0f);
    }
    return s;
}

// Vertex 0 at the centre of a closed cone of `spokes` spoke vertices on a
// circle, the other side closed by an apex: every vertex is interior.
inline Soup Fan(int spokes)
{
    Soup s;
    s.points.emplace_back(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < spokes; ++i)
    {
        const float phi = 2.0f * float(M_PI) * float(i) / float(spokes);
        s.points.emplace_back(std::cos(phi), std::sin(phi), 0.0f);
    }
    s.points.emplace_back(0.0f, 0.0f, -1.0f);
    const int apex = spokes + 1;
    for (int i = 0; i < spokes; ++i)
    {
        const int a = 1 + i, b = 1 + (i + 1) % spokes;
        s.faces.push_back({0, a, b});
        s.faces.push_back({apex, b, a});
    }
    return s;
}

template <typename Mesh> void Fill(Mesh& mesh, const Soup& s)
{
    std::vector<OpenMesh::VertexHandle> v;
    v.reserve(s.points.size());
    for (const auto& p : s.points)
        v.push_back(mesh.add_vertex(typename Mesh::Point(p[0], p[1], p[2])));
    for (const auto& f : s.faces)
        mesh.add_face(v[std::size_t(f[0])], v[std::size_t(f[1])], v[std::size_t(f[2])]);
}
} // namespace decimation_meshes
