#pragma once
// Geodesic spheres as double meshes, with round holes cut into them, and the
// checks a closed mesh answers to: edges matched in opposite directions,
// enclosed volume by the divergence theorem, and inside by ray parity.
#include <mesh/qnTMesh.h>

#include <misc/qnAutoPointer.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace sphere_test
{
using Mesh = cadcam::qnTMesh<double>;
using Point = cadcam::qnTPoint3d<double>;
using MeshPointer = misc::qnAutoPointer<Mesh>;

// The icosahedron with each face cut into frequency^2 triangles, its points
// pushed onto the sphere: 20 frequency^2 triangles, outward.
inline MeshPointer GeodesicSphere(double radius, int frequency, const Point& centre = Point(0, 0, 0))
{
    const double g = (1.0 + std::sqrt(5.0)) / 2.0;
    const Point ico[12] = {Point(-1, g, 0), Point(1, g, 0),  Point(-1, -g, 0), Point(1, -g, 0),
                           Point(0, -1, g), Point(0, 1, g),  Point(0, -1, -g), Point(0, 1, -g),
                           Point(g, 0, -1), Point(g, 0, 1),  Point(-g, 0, -1), Point(-g, 0, 1)};
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                              {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                              {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    MeshPointer mesh(new Mesh(measures::qnUnitsFactory::Millimeters));
    std::vector<Point>& points = mesh->GetPoints();
    auto& triangles = mesh->GetTriangles();
    std::map<std::tuple<double, double, double>, std::uint32_t> weld;
    const auto vertex = [&](const Point& a, const Point& b, const Point& c, int i, int j)
    {
        const double wb = double(i) / frequency, wc = double(j) / frequency, wa = double(frequency - i - j) / frequency;
        Point p(a.x * wa + b.x * wb + c.x * wc, a.y * wa + b.y * wb + c.y * wc, a.z * wa + b.z * wb + c.z * wc);
        const double s = radius / p.GetLength();
        p = Point(centre.x + p.x * s, centre.y + p.y * s, centre.z + p.z * s);
        const auto key = std::make_tuple(p.x, p.y, p.z);
        const auto found = weld.find(key);
        if (found != weld.end())
            return found->second;
        points.push_back(p);
        return weld[key] = std::uint32_t(points.size() - 1);
    };
    for (const auto& f : faces)
    {
        const Point &a = ico[f[0]], &b = ico[f[1]], &c = ico[f[2]];
        for (int i = 0; i < frequency; ++i)
            for (int j = 0; i + j < frequency; ++j)
            {
                const std::uint32_t v0 = vertex(a, b, c, i, j), v1 = vertex(a, b, c, i + 1, j),
                                    v2 = vertex(a, b, c, i, j + 1);
                triangles.emplace_back(v0, v1, v2, Point());
                if (i + j + 1 < frequency)
                    triangles.emplace_back(v1, vertex(a, b, c, i + 1, j + 1), v2, Point());
            }
    }
    mesh->RecalculateNormals();
    return mesh;
}

// Spread over the sphere (a golden-angle spiral), unit length.
inline std::vector<Point> HoleDirections(int count)
{
    std::vector<Point> out;
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int k = 0; k < count; ++k)
    {
        const double z = 1.0 - (2.0 * k + 1.0) / count;
        const double r = std::sqrt(1.0 - z * z);
        out.emplace_back(r * std::cos(golden * k), r * std::sin(golden * k), z);
    }
    return out;
}

// Without every triangle whose three corners lie within diameter / 2 of a
// hole centre on the sphere about the origin, so no opening is wider.
inline MeshPointer CutHoles(const Mesh& mesh, double radius, int count, double diameter)
{
    const std::vector<Point> directions = HoleDirections(count);
    const auto inHole = [&](const Point& p)
    {
        for (const Point& d : directions)
            if ((p - d * radius).GetLength() < diameter / 2.0)
                return true;
        return false;
    };
    MeshPointer out(new Mesh(mesh.GetUnits()));
    out->GetPoints() = mesh.GetPoints();
    for (const auto& t : mesh.GetTriangles())
        if (!(inHole(mesh.GetPoints()[t.indices[0]]) && inHole(mesh.GetPoints()[t.indices[1]]) &&
              inHole(mesh.GetPoints()[t.indices[2]])))
            out->GetTriangles().push_back(t);
    return out;
}

// Directed edges without their opposite, corners identified by position;
// triangles with two equal corners have no area and are left out.
inline std::size_t UnmatchedEdges(const Mesh& mesh)
{
    std::map<std::tuple<double, double, double>, std::uint32_t> ids;
    const auto id = [&](const Point& p) { return ids.emplace(std::make_tuple(p.x, p.y, p.z), ids.size()).first->second; };
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (const auto& t : mesh.GetTriangles())
    {
        const std::uint32_t c[3] = {id(mesh.GetPoints()[t.indices[0]]), id(mesh.GetPoints()[t.indices[1]]),
                                    id(mesh.GetPoints()[t.indices[2]])};
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0])
            continue;
        for (int k = 0; k < 3; ++k)
        {
            const std::uint32_t u = c[k], v = c[(k + 1) % 3];
            // +1 for u -> v, -1 for v -> u, kept under the smaller first.
            if (u < v)
                ++edges[{u, v}];
            else
                --edges[{v, u}];
        }
    }
    std::size_t unmatched = 0;
    for (const auto& e : edges)
        unmatched += std::size_t(std::abs(e.second));
    return unmatched;
}

inline double EnclosedVolume(const Mesh& mesh)
{
    double v = 0.0;
    for (const auto& t : mesh.GetTriangles())
    {
        const Point& a = mesh.GetPoints()[t.indices[0]];
        const Point& b = mesh.GetPoints()[t.indices[1]];
        const Point& c = mesh.GetPoints()[t.indices[2]];
        v += a.Dot(b.Cross(c)) / 6.0;
    }
    return v;
}

// Inside when a ray from p in a skew direction crosses the mesh an odd
// number of times.
inline bool InsideByParity(const Mesh& mesh, const Point& p)
{
    const Point d(0.3141592653589793, 0.2718281828459045, 0.9101);
    int crossings = 0;
    for (const auto& t : mesh.GetTriangles())
    {
        const Point& a = mesh.GetPoints()[t.indices[0]];
        const Point e1 = mesh.GetPoints()[t.indices[1]] - a, e2 = mesh.GetPoints()[t.indices[2]] - a;
        const Point h = d.Cross(e2);
        const double det = e1.Dot(h);
        if (det == 0.0)
            continue;
        const Point s = p - a;
        const double u = s.Dot(h) / det;
        if (u < 0.0 || u > 1.0)
            continue;
        const Point q = s.Cross(e1);
        const double v = d.Dot(q) / det;
        if (v < 0.0 || u + v > 1.0)
            continue;
        if (e2.Dot(q) / det > 0.0)
            ++crossings;
    }
    return crossings % 2 == 1;
}
} // namespace sphere_test
