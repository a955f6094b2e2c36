/*
 * Builds triangle meshes from points and index triples. Each shape function fills a point list and
 * a corner list, then hands both to MakeMesh, which takes the unit normals from the corner order
 * alone. A triangle listed the wrong way round therefore also gets an inward normal. The surfaces
 * close because neighbouring faces use the same point index: the sphere finds shared points by
 * their coordinates, the torus by wrapping its indices, and the box by a fixed numbering of 16
 * corners.
 */
#pragma once
// Closed, outward-wound float meshes for the mesh boolean's tests and bench,
// corners shared by index: a geodesic sphere (an icosahedron whose faces are
// split into n x n triangles, 20 n^2 in all), a torus about z and a box with
// a square hole through it along z. Normals are the faces' own.
#include <mesh/qnTMesh.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace meshbooleanshapes
{
using Mesh = cadcam::qnTMesh<float>;
using P3 = cadcam::qnTPoint3d<float>;
using Corners = std::vector<std::array<std::uint32_t, 3>>;

// Corners must be valid indices into points, since nothing checks them here. The indices go into
// the mesh unchanged, so the order of the points matters to the callers.
inline Mesh MakeMesh(const std::vector<P3>& points, const Corners& corners)
{
    Mesh::PointVector pts(points.begin(), points.end());
    Mesh::TriangleVector tris;
    tris.reserve(corners.size());
    for (const auto& c : corners)
    {
        const P3 a = points[c[0]], b = points[c[1]], d = points[c[2]];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const double vx = d.x - a.x, vy = d.y - a.y, vz = d.z - a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // A triangle without area gets a zero normal instead of a division by zero.
        const double s = length > 0.0 ? 1.0 / length : 0.0;
        tris.emplace_back(c[0], c[1], c[2], P3(float(nx * s), float(ny * s), float(nz * s)));
    }
    return Mesh(pts, tris, measures::qnUnitsFactory::Millimeters);
}

// n must be at least 1: at 0 all three weights vanish and the projection divides by zero. With n =
// 4 each face gives 10 upright and 6 inverted triangles, so 320 in all, on 162 shared points.
inline Mesh GeodesicSphere(int n, double radius, const std::array<double, 3>& centre)
{
    // The golden ratio, which makes all edges of the icosahedron equally long. The corners are not
    // at unit length; the projection further down rescales them.
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    const double ico[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                              {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                              {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    std::vector<P3> points;
    std::map<std::array<float, 3>, std::uint32_t> weld;
    Corners corners;
    corners.reserve(std::size_t(20) * std::size_t(n) * std::size_t(n));
    // Point index by (i, j) for one face. Only entries with i + j <= n are filled, and every face
    // overwrites them.
    std::vector<std::uint32_t> grid(std::size_t(n + 1) * std::size_t(n + 1));
    for (const auto& f : faces)
    {
        const double* a = ico[f[0]];
        const double* b = ico[f[1]];
        const double* c = ico[f[2]];
        for (int i = 0; i <= n; ++i)
            for (int j = 0; i + j <= n; ++j)
            {
                // One weight is zero on a shared edge, so both faces form the same sum.
                double p[3];
                // The weights add up to n and are not divided by it, because scaling to the radius
                // cancels any common factor.
                for (int k = 0; k < 3; ++k)
                    p[k] = a[k] * double(n - i - j) + b[k] * double(i) + c[k] * double(j);
                const double s = radius / std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                // The key is the final float position, so points are merged only on exact
                // equality, without a tolerance.
                const std::array<float, 3> key = {float(centre[0] + p[0] * s), float(centre[1] + p[1] * s),
                                                  float(centre[2] + p[2] * s)};
                auto found = weld.find(key);
                if (found == weld.end())
                {
                    found = weld.emplace(key, std::uint32_t(points.size())).first;
                    points.emplace_back(key[0], key[1], key[2]);
                }
                grid[std::size_t(i) * std::size_t(n + 1) + std::size_t(j)] = found->second;
            }
        const auto at = [&](int i, int j) { return grid[std::size_t(i) * std::size_t(n + 1) + std::size_t(j)]; };
        for (int i = 0; i < n; ++i)
            for (int j = 0; i + j < n; ++j)
            {
                corners.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
                // The inverted triangle needs the point (i + 1, j + 1), which lies outside the
                // face when i + j = n - 1. For n = 4, cell (3, 0) would ask for (4, 1), an
                // unfilled entry.
                if (i + j < n - 1)
                    corners.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            }
    }
    return MakeMesh(points, corners);
}

// Ring radius R, tube radius r about the z axis through the centre.
inline Mesh Torus(double R, double r, int nu, int nv, const std::array<double, 3>& centre)
{
    const double pi = 3.14159265358979323846;
    std::vector<P3> points;
    for (int u = 0; u < nu; ++u)
        for (int v = 0; v < nv; ++v)
        {
            const double a = 2.0 * pi * u / nu, b = 2.0 * pi * v / nv;
            const double w = R + r * std::cos(b);
            points.emplace_back(float(centre[0] + w * std::cos(a)), float(centre[1] + w * std::sin(a)),
                                float(centre[2] + r * std::sin(b)));
        }
    // Matches the order in which the points were added. Wrapping joins the last row to the first
    // without duplicate points: with nu = 8 and nv = 6, id(8, 2) is 2.
    const auto id = [&](int u, int v) { return std::uint32_t(((u % nu) * nv) + (v % nv)); };
    Corners corners;
    for (int u = 0; u < nu; ++u)
        for (int v = 0; v < nv; ++v)
        {
            // Stepping in u and then in v turns counterclockwise seen from outside, provided R is
            // larger than r.
            corners.push_back({id(u, v), id(u + 1, v), id(u + 1, v + 1)});
            corners.push_back({id(u, v), id(u + 1, v + 1), id(u, v + 1)});
        }
    return MakeMesh(points, corners);
}

// The box lo..hi less the prism holeLo..holeHi (x and y only) along z.
inline Mesh BoxWithHole(const std::array<double, 3>& lo, const std::array<double, 3>& hi,
                        const std::array<double, 2>& holeLo, const std::array<double, 2>& holeHi)
{
    // Both outlines run counterclockwise seen from +z and start at their low corner, so corner k
    // of the hole lies opposite corner k of the box. The hole has to lie strictly inside the box,
    // or the ring faces fold over.
    const double ox[4] = {lo[0], hi[0], hi[0], lo[0]}, oy[4] = {lo[1], lo[1], hi[1], hi[1]};
    const double ix[4] = {holeLo[0], holeHi[0], holeHi[0], holeLo[0]};
    const double iy[4] = {holeLo[1], holeLo[1], holeHi[1], holeHi[1]};
    std::vector<P3> points;
    // Outer bottom 0-3, outer top 4-7, inner bottom 8-11, inner top 12-15.
    for (int level = 0; level < 2; ++level)
        for (int k = 0; k < 4; ++k)
            points.emplace_back(float(ox[k]), float(oy[k]), float(level == 0 ? lo[2] : hi[2]));
    for (int level = 0; level < 2; ++level)
        for (int k = 0; k < 4; ++k)
            points.emplace_back(float(ix[k]), float(iy[k]), float(level == 0 ? lo[2] : hi[2]));
    Corners corners;
    for (std::uint32_t k = 0; k < 4; ++k)
    {
        const std::uint32_t m = (k + 1) % 4;
        const std::uint32_t ob = k, ob1 = m, ot = 4 + k, ot1 = 4 + m;
        const std::uint32_t ib = 8 + k, ib1 = 8 + m, it = 12 + k, it1 = 12 + m;
        // Eight triangles per side: top ring, bottom ring, outer wall and hole wall, two each. The
        // bottom ring runs the other way round to face down, and the hole wall faces into the
        // hole, away from the material.
        corners.push_back({ot, ot1, it1});
        corners.push_back({ot, it1, it});
        corners.push_back({ob, ib1, ob1});
        corners.push_back({ob, ib, ib1});
        corners.push_back({ob, ob1, ot1});
        corners.push_back({ob, ot1, ot});
        corners.push_back({ib, it, it1});
        corners.push_back({ib, it1, ib1});
    }
    return MakeMesh(points, corners);
}
} // namespace meshbooleanshapes
