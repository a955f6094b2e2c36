#pragma once
// Closed, outward-oriented triangle meshes for the octree and decomposition
// tests: solids made of grid cells (their boundary faces, two triangles per
// cell face), an extruded polygon with large cap triangles, and a bumpy
// star-shaped sphere. Points are shared; triangles are index triples.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace closed_mesh_shapes
{
struct Mesh
{
    std::vector<std::array<float, 3>> points;
    std::vector<std::uint32_t> indices;

    std::size_t TriangleCount() const { return indices.size() / 3; }
    std::array<float, 3> Corner(std::size_t t, int k) const { return points[indices[3 * t + std::size_t(k)]]; }
};

class MeshBuilder
{
public:
    explicit MeshBuilder(Mesh& mesh) : m_mesh(mesh) {}
    std::uint32_t Point(float x, float y, float z)
    {
        const std::array<float, 3> p = {x, y, z};
        const auto found = m_index.find(p);
        if (found != m_index.end())
            return found->second;
        const std::uint32_t i = std::uint32_t(m_mesh.points.size());
        m_mesh.points.push_back(p);
        m_index.emplace(p, i);
        return i;
    }
    void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { m_mesh.indices.insert(m_mesh.indices.end(), {a, b, c}); }
    // Corners counter-clockwise seen from outside.
    void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

private:
    Mesh& m_mesh;
    std::map<std::array<float, 3>, std::uint32_t> m_index;
};

// The boundary of the filled cells of a grid with the given cell edges along x, y and z.
inline Mesh CellSolid(const std::vector<float>& xs, const std::vector<float>& ys, const std::vector<float>& zs,
                      const std::function<bool(int, int, int)>& filled)
{
    Mesh mesh;
    MeshBuilder b(mesh);
    const int nx = int(xs.size()) - 1, ny = int(ys.size()) - 1, nz = int(zs.size()) - 1;
    const auto in = [&](int i, int j, int k) {
        return i >= 0 && j >= 0 && k >= 0 && i < nx && j < ny && k < nz && filled(i, j, k);
    };
    const std::vector<float>* edges[3] = {&xs, &ys, &zs};
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k)
            {
                if (!in(i, j, k))
                    continue;
                const int cell[3] = {i, j, k};
                for (int axis = 0; axis < 3; ++axis)
                    for (const int side : {0, 1})
                    {
                        int n[3] = {i, j, k};
                        n[axis] += side == 0 ? -1 : 1;
                        if (in(n[0], n[1], n[2]))
                            continue;
                        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                        std::uint32_t q[4];
                        const int us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
                        for (int c = 0; c < 4; ++c)
                        {
                            float p[3];
                            p[axis] = (*edges[axis])[std::size_t(cell[axis] + side)];
                            p[u] = (*edges[u])[std::size_t(cell[u] + us[c])];
                            p[v] = (*edges[v])[std::size_t(cell[v] + vs[c])];
                            q[c] = b.Point(p[0], p[1], p[2]);
                        }
                        // (u, v) counter-clockwise faces +axis.
                        if (side == 1)
                            b.Quad(q[0], q[1], q[2], q[3]);
                        else
                            b.Quad(q[0], q[3], q[2], q[1]);
                    }
            }
    return mesh;
}

inline Mesh Block(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return CellSolid({x0, x1}, {y0, y1}, {z0, z1}, [](int, int, int) { return true; });
}

// A counter-clockwise polygon in xy extruded over [z0, z1]; the caps are
// fans from the first corner, so their triangles are large.
inline Mesh Extrusion(const std::vector<std::array<float, 2>>& outline, float z0, float z1)
{
    Mesh mesh;
    MeshBuilder b(mesh);
    const std::size_t n = outline.size();
    std::vector<std::uint32_t> lo(n), hi(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        lo[i] = b.Point(outline[i][0], outline[i][1], z0);
        hi[i] = b.Point(outline[i][0], outline[i][1], z1);
    }
    for (std::size_t i = 1; i + 1 < n; ++i)
    {
        b.Triangle(hi[0], hi[i], hi[i + 1]);
        b.Triangle(lo[0], lo[i + 1], lo[i]);
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::size_t j = (i + 1) % n;
        b.Quad(lo[i], lo[j], hi[j], hi[i]);
    }
    return mesh;
}

// Two blocks of equal height in an L: [0, 10] x [0, 4] and [0, 4] x [4, 10], z in [0, 3].
inline Mesh LShape()
{
    return Extrusion({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, 0.0f, 3.0f);
}

// A sphere of radius about r with bumps, lat x lon quads, closed by two poles.
inline Mesh BumpySphere(int rings, int segments, float r, float bump = 0.25f)
{
    Mesh mesh;
    MeshBuilder b(mesh);
    const float pi = 3.14159265f;
    const auto at = [&](int i, int j) {
        const float theta = pi * float(i) / float(rings);
        const float phi = 2.0f * pi * float(j % segments) / float(segments);
        const float radius = r * (1.0f + bump * std::sin(3.0f * theta) * std::cos(4.0f * phi));
        return b.Point(radius * std::sin(theta) * std::cos(phi), radius * std::sin(theta) * std::sin(phi),
                       radius * std::cos(theta));
    };
    const std::uint32_t top = b.Point(0, 0, r);
    const std::uint32_t bottom = b.Point(0, 0, -r);
    for (int j = 0; j < segments; ++j)
    {
        b.Triangle(top, at(1, j), at(1, j + 1));
        b.Triangle(bottom, at(rings - 1, j + 1), at(rings - 1, j));
        for (int i = 1; i + 1 < rings; ++i)
            b.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    }
    return mesh;
}

inline Mesh Flipped(Mesh mesh)
{
    for (std::size_t t = 0; t < mesh.TriangleCount(); ++t)
        std::swap(mesh.indices[3 * t + 1], mesh.indices[3 * t + 2]);
    return mesh;
}

// Turned about z by `angle` and moved.
inline Mesh Placed(Mesh mesh, float angle, float dx, float dy, float dz)
{
    const float c = std::cos(angle), s = std::sin(angle);
    for (auto& p : mesh.points)
    {
        const float x = c * p[0] - s * p[1];
        const float y = s * p[0] + c * p[1];
        p = {x + dx, y + dy, p[2] + dz};
    }
    return mesh;
}

inline Mesh Joined(const Mesh& a, const Mesh& b)
{
    Mesh m = a;
    const std::uint32_t offset = std::uint32_t(a.points.size());
    m.points.insert(m.points.end(), b.points.begin(), b.points.end());
    for (const std::uint32_t i : b.indices)
        m.indices.push_back(i + offset);
    return m;
}
} // namespace closed_mesh_shapes
