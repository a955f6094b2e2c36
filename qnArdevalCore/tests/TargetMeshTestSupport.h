#pragma once
// Closed float target meshes for the inside and distance tests and benches:
// boxes with subdivided faces (optionally rotated, optionally without their
// top), closed height fields, and a brute-force double reference of the
// inside question and the distance.
#include <cadcam/qnTPoint.h>

#include <mesh/qnTMesh.h>

#include <testsupport/TriangleClosestPoint.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>

namespace targetmeshtest
{
using P3f = cadcam::qnTPoint3d<float>;
using P3d = cadcam::qnTPoint3d<double>;
using MeshF = cadcam::qnTMesh<float>;

// Adds a quad a, a + u, a + u + v, a + v split into k x k squares of two
// triangles, wound so that u x v points outward.
inline void AddQuad(MeshF& mesh, const P3d& a, const P3d& u, const P3d& v, int k,
                    const std::function<P3d(const P3d&)>& place)
{
    auto& points = mesh.GetPoints();
    auto& triangles = mesh.GetTriangles();
    const std::uint32_t base = static_cast<std::uint32_t>(points.size());
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i <= k; ++i)
        {
            const P3d p = place(a + u * (double(i) / k) + v * (double(j) / k));
            points.push_back(P3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)));
        }
    const auto at = [base, k](int i, int j) { return base + static_cast<std::uint32_t>(j * (k + 1) + i); };
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i)
        {
            triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1), P3f());
            triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1), P3f());
        }
}

inline P3d Identity(const P3d& p)
{
    return p;
}

// Adds the faces of a box from lo to hi, each split into k x k squares (12
// k^2 triangles); without the top face when open. place moves every vertex.
inline void AddBox(MeshF& mesh, const P3d& lo, const P3d& hi, int k, bool open = false,
                   const std::function<P3d(const P3d&)>& place = Identity)
{
    const P3d d = hi - lo;
    const P3d ex(d.x, 0, 0), ey(0, d.y, 0), ez(0, 0, d.z);
    AddQuad(mesh, lo, ey, ex, k, place);                           // bottom, normal -z
    if (!open)
        AddQuad(mesh, lo + ez, ex, ey, k, place);                  // top, +z
    AddQuad(mesh, lo, ex, ez, k, place);                           // front, -y
    AddQuad(mesh, lo + ey, ez, ex, k, place);                      // back, +y
    AddQuad(mesh, lo, ez, ey, k, place);                           // left, -x
    AddQuad(mesh, lo + ex, ey, ez, k, place);                      // right, +x
}

// The box of AddBox alone, with its normals.
inline MeshF MakeBox(const P3d& lo, const P3d& hi, int k, bool open = false,
                     const std::function<P3d(const P3d&)>& place = Identity)
{
    MeshF mesh(measures::qnUnitsFactory::Millimeters);
    AddBox(mesh, lo, hi, k, open, place);
    mesh.RecalculateNormals();
    return mesh;
}

// A flat strip of quads side by side at z = 0, each split into k x k
// squares: 2 k^2 triangles per quad.
inline MeshF MakeStrip(int quads, int k)
{
    MeshF mesh(measures::qnUnitsFactory::Millimeters);
    for (int q = 0; q < quads; ++q)
        AddQuad(mesh, P3d(q, 0, 0), P3d(1, 0, 0), P3d(0, 1, 0), k, Identity);
    return mesh;
}

// Rotation by degrees about a unit axis through centre (Rodrigues).
inline std::function<P3d(const P3d&)> Rotation(const P3d& centre, P3d axis, double degrees)
{
    axis = axis * (1.0 / axis.GetLength());
    const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    return [=](const P3d& p)
    {
        const P3d v = p - centre;
        const P3d cross(axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x);
        return centre + v * c + cross * s + axis * (axis.Dot(v) * (1 - c));
    };
}

// A closed height field over [x0, x0 + sx] x [y0, y0 + sy]: an n x m grid of
// two triangles per cell on top at height(x, y), a flat bottom at z0 (the
// same grid, or two triangles when coarse), walls.
inline MeshF MakeHeightField(double x0, double y0, double sx, double sy, int n, int m, double z0,
                             const std::function<double(double, double)>& height, bool coarseBottom = false)
{
    MeshF mesh(measures::qnUnitsFactory::Millimeters);
    auto& points = mesh.GetPoints();
    auto& triangles = mesh.GetTriangles();
    const auto top = [&](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= n; ++i)
        {
            const double x = x0 + sx * i / n, y = y0 + sy * j / m;
            points.push_back(P3f(float(x), float(y), float(height(x, y))));
        }
    const std::uint32_t below = static_cast<std::uint32_t>(points.size());
    for (int j = 0; j <= m; ++j)
        for (int i = 0; i <= n; ++i)
            points.push_back(P3f(float(x0 + sx * i / n), float(y0 + sy * j / m), float(z0)));
    const auto bottom = [&](int i, int j) { return below + top(i, j); };
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i)
        {
            triangles.emplace_back(top(i, j), top(i + 1, j), top(i + 1, j + 1), P3f());
            triangles.emplace_back(top(i, j), top(i + 1, j + 1), top(i, j + 1), P3f());
            if (coarseBottom)
                continue;
            triangles.emplace_back(bottom(i, j), bottom(i + 1, j + 1), bottom(i + 1, j), P3f());
            triangles.emplace_back(bottom(i, j), bottom(i, j + 1), bottom(i + 1, j + 1), P3f());
        }
    if (coarseBottom)
    {
        triangles.emplace_back(bottom(0, 0), bottom(n, m), bottom(n, 0), P3f());
        triangles.emplace_back(bottom(0, 0), bottom(0, m), bottom(n, m), P3f());
    }
    // Walls: along the border, each step a quad between top and bottom, wound outward.
    const auto wall = [&](std::uint32_t a, std::uint32_t b)
    {
        triangles.emplace_back(a, below + a, below + b, P3f());
        triangles.emplace_back(a, below + b, b, P3f());
    };
    for (int i = 0; i < n; ++i)
    {
        wall(top(i + 1, 0), top(i, 0));
        wall(top(i, m), top(i + 1, m));
    }
    for (int j = 0; j < m; ++j)
    {
        wall(top(0, j), top(0, j + 1));
        wall(top(n, j + 1), top(n, j));
    }
    mesh.RecalculateNormals();
    return mesh;
}

inline P3d D(const P3f& p)
{
    return P3d(p.x, p.y, p.z);
}

// Crossings of the ray origin + t * direction (t > 0) with every triangle,
// exact Möller-Trumbore in double without tolerances.
inline int CountCrossings(const MeshF& mesh, const P3d& origin, const P3d& direction)
{
    int count = 0;
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
    {
        const P3d p0 = D(mesh.GetTriangleVertex(t, 0));
        const P3d e1 = D(mesh.GetTriangleVertex(t, 1)) - p0, e2 = D(mesh.GetTriangleVertex(t, 2)) - p0;
        const P3d p(direction.y * e2.z - direction.z * e2.y, direction.z * e2.x - direction.x * e2.z,
                    direction.x * e2.y - direction.y * e2.x);
        const double det = e1.Dot(p);
        if (det == 0.0)
            continue;
        const P3d s = origin - p0;
        const double u = s.Dot(p) / det;
        if (u < 0.0 || u > 1.0)
            continue;
        const P3d q(s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x);
        const double v = direction.Dot(q) / det;
        if (v < 0.0 || u + v > 1.0)
            continue;
        if (e2.Dot(q) / det > 0.0)
            ++count;
    }
    return count;
}

// A direction parallel to no axis and no face of the test meshes.
inline P3d SkewDirection()
{
    const P3d d(0.5377, 0.3119, 0.7832);
    return d * (1.0 / d.GetLength());
}

inline bool InsideByParity(const MeshF& mesh, const P3f& point)
{
    return (CountCrossings(mesh, D(point), SkewDirection()) & 1) != 0;
}

inline double DistanceByExhaustiveSearch(const MeshF& mesh, const P3f& point)
{
    double best = DBL_MAX;
    const P3d q = D(point);
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
    {
        const P3d n = testsupport::ClosestPointOnTriangle(q, D(mesh.GetTriangleVertex(t, 0)), D(mesh.GetTriangleVertex(t, 1)),
                                        D(mesh.GetTriangleVertex(t, 2)));
        best = std::min(best, (n - q).GetLength());
    }
    return best;
}
} // namespace targetmeshtest
