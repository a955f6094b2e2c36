#pragma once
// Meshes and brute-force counts shared by the editable mesh, statistics and
// fixer tests.
#include <mesh/qnTMesh.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace simple_changeable_mesh_test_meshes
{
using P = cadcam::qnTPoint3d<float>;
using Tri = cadcam::qnTMesh<float>::triangle_type;
using Units = measures::qnUnitsFactory::Units;

inline Tri T(std::uint32_t a, std::uint32_t b, std::uint32_t c, float n = 0.0f)
{
    return Tri(a, b, c, P(n, 0, 0));
}

inline cadcam::qnTMesh<float> Mesh(const std::vector<P>& points, const std::vector<Tri>& triangles)
{
    return cadcam::qnTMesh<float>(points, triangles, measures::qnUnitsFactory::Millimeters);
}

// Outward-facing tetrahedron.
inline cadcam::qnTMesh<float> Tetrahedron()
{
    return Mesh({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1)}, {T(0, 2, 1), T(0, 1, 3), T(1, 2, 3), T(0, 3, 2)});
}

struct Soup
{
    std::vector<P> points;
    std::vector<Tri> triangles;
};

// Unit icosphere, outward, 20 * 4^levels triangles, shared midpoints.
inline Soup Icosphere(int levels)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    Soup s;
    s.points = {P(-1, t, 0), P(1, t, 0), P(-1, -t, 0), P(1, -t, 0), P(0, -1, t), P(0, 1, t),
                P(0, -1, -t), P(0, 1, -t), P(t, 0, -1), P(t, 0, 1), P(-t, 0, -1), P(-t, 0, 1)};
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                              {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4}, {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                              {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},  {9, 8, 1}};
    for (const auto& f : faces)
        s.triangles.push_back(T(f[0], f[1], f[2]));
    for (int level = 0; level < levels; ++level)
    {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> mid;
        const auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            const auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            const P& pa = s.points[a];
            const P& pb = s.points[b];
            s.points.push_back(P((pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2));
            const auto index = static_cast<std::uint32_t>(s.points.size() - 1);
            mid.emplace(key, index);
            return index;
        };
        std::vector<Tri> next;
        next.reserve(s.triangles.size() * 4);
        for (const Tri& tri : s.triangles)
        {
            const std::uint32_t a = tri.indices[0], b = tri.indices[1], c = tri.indices[2];
            const std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            next.push_back(T(a, ab, ca));
            next.push_back(T(b, bc, ab));
            next.push_back(T(c, ca, bc));
            next.push_back(T(ab, bc, ca));
        }
        s.triangles.swap(next);
    }
    for (P& p : s.points)
    {
        const double len = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
        p = P(float(p.x / len), float(p.y / len), float(p.z / len));
    }
    return s;
}

// Enclosed volume by the divergence theorem, in double.
inline double Volume(const std::vector<P>& points, const std::vector<Tri>& triangles)
{
    double v = 0;
    for (const Tri& t : triangles)
    {
        const P& a = points[t.indices[0]];
        const P& b = points[t.indices[1]];
        const P& c = points[t.indices[2]];
        v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
              double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
             6.0;
    }
    return v;
}

// Every directed edge of every non-degenerate triangle as (min, max, reversed),
// sorted: the plain tally the edge bookkeeping must agree with.
struct DirectedEdge
{
    std::uint64_t lo, hi;
    bool reversed;
    bool operator<(const DirectedEdge& o) const { return std::tie(lo, hi, reversed) < std::tie(o.lo, o.hi, o.reversed); }
};

inline std::vector<DirectedEdge> TallyEdges(const std::vector<Tri>& triangles)
{
    std::vector<DirectedEdge> all;
    for (const Tri& t : triangles)
    {
        const std::uint32_t* v = t.indices;
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
            continue;
        for (int i = 0; i < 3; ++i)
        {
            const std::uint32_t a = v[i], b = v[(i + 1) % 3];
            all.push_back(DirectedEdge{std::min(a, b), std::max(a, b), a > b});
        }
    }
    std::sort(all.begin(), all.end());
    return all;
}

// Per undirected edge: (forward count, reversed count), ascending.
struct EdgeTally
{
    std::uint64_t lo, hi;
    std::uint64_t forward, backward;
};

inline std::vector<EdgeTally> GroupTally(const std::vector<DirectedEdge>& sorted)
{
    std::vector<EdgeTally> out;
    for (const DirectedEdge& d : sorted)
    {
        if (out.empty() || out.back().lo != d.lo || out.back().hi != d.hi)
            out.push_back(EdgeTally{d.lo, d.hi, 0, 0});
        (d.reversed ? out.back().backward : out.back().forward) += 1;
    }
    return out;
}
} // namespace simple_changeable_mesh_test_meshes
