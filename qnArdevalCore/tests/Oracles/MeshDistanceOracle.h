#pragma once
// The largest distance of a point set from a triangle mesh, exact in double:
// every point against every triangle, skipping only triangles whose bounding
// sphere lies further away than the nearest triangle found so far.
#include "Oracles/PointTriangleOracle.h"

#include <OpenMesh/Core/Geometry/VectorT.hh>

#include <algorithm>
#include <cmath>
#include <vector>

namespace oracle
{
struct MeshDistances
{
    double largest = 0.0;
    std::size_t beyond = 0; // points further than the limit
};

template <typename Mesh>
MeshDistances DistancesToMesh(const std::vector<OpenMesh::Vec3f>& points, const Mesh& mesh, double limit)
{
    struct Tri
    {
        D3 a, b, c, centre;
        double radius;
    };
    std::vector<Tri> tris;
    for (auto f : mesh.faces())
    {
        D3 p[3];
        int k = 0;
        for (auto v : mesh.fv_range(f))
        {
            const auto& q = mesh.point(v);
            p[k++] = {double(q[0]), double(q[1]), double(q[2])};
        }
        Tri t{p[0], p[1], p[2], {(p[0][0] + p[1][0] + p[2][0]) / 3, (p[0][1] + p[1][1] + p[2][1]) / 3,
                                 (p[0][2] + p[1][2] + p[2][2]) / 3}, 0.0};
        for (const D3& q : p)
            t.radius = std::max(t.radius, std::sqrt(Dot(Sub(q, t.centre), Sub(q, t.centre))));
        tris.push_back(t);
    }
    MeshDistances out;
    std::size_t hint = 0;
    for (const auto& q : points)
    {
        const D3 p = {double(q[0]), double(q[1]), double(q[2])};
        double best = tris.empty() ? 1e300 : PointTriangleSquared(p, tris[hint].a, tris[hint].b, tris[hint].c);
        std::size_t bestIndex = hint;
        for (std::size_t i = 0; i < tris.size(); ++i)
        {
            const Tri& t = tris[i];
            const double lower = std::sqrt(Dot(Sub(p, t.centre), Sub(p, t.centre))) - t.radius;
            if (lower > 0 && lower * lower >= best)
                continue;
            const double d = PointTriangleSquared(p, t.a, t.b, t.c);
            if (d < best)
            {
                best = d;
                bestIndex = i;
            }
        }
        hint = bestIndex;
        const double dist = std::sqrt(best);
        out.largest = std::max(out.largest, dist);
        out.beyond += dist > limit;
    }
    return out;
}
} // namespace oracle
