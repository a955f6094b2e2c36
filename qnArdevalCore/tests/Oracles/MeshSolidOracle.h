#pragma once
// Plain checks of a triangle mesh as the surface of a solid: the signed
// volume by the divergence theorem (positive for outward winding), whether
// every edge is met exactly twice in opposite directions (closed and
// consistently wound), and the box of its points. Positions are compared
// exactly, so only meshes whose shared corners are the same points pass.
#include <mesh/qnTMesh.h>

#include <array>
#include <map>
#include <utility>

namespace oracle
{
inline double SignedVolume(const cadcam::qnTMesh<float>& mesh)
{
    double volume = 0.0;
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
    {
        const auto& a = mesh.GetTriangleVertex(t, 0);
        const auto& b = mesh.GetTriangleVertex(t, 1);
        const auto& c = mesh.GetTriangleVertex(t, 2);
        volume += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                   double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                   double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
                  6.0;
    }
    return volume;
}

// How often each directed edge occurs, by exact positions.
using DirectedEdgeKey = std::pair<std::array<float, 3>, std::array<float, 3>>;
inline std::map<DirectedEdgeKey, int> CountDirectedEdges(const cadcam::qnTMesh<float>& mesh)
{
    using Key = std::array<float, 3>;
    std::map<DirectedEdgeKey, int> directed;
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
        {
            const auto& p = mesh.GetTriangleVertex(t, k);
            const auto& q = mesh.GetTriangleVertex(t, (k + 1) % 3);
            ++directed[{Key{p.x, p.y, p.z}, Key{q.x, q.y, q.z}}];
        }
    return directed;
}

// Every directed edge once, and its reverse once.
inline bool IsClosedAndConsistentlyWound(const cadcam::qnTMesh<float>& mesh)
{
    const std::map<DirectedEdgeKey, int> directed = CountDirectedEdges(mesh);
    for (const auto& entry : directed)
    {
        const auto reverse = directed.find({entry.first.second, entry.first.first});
        if (entry.second != 1 || reverse == directed.end() || reverse->second != 1)
            return false;
    }
    return !directed.empty();
}

// Every directed edge as often as its reverse: closed, where edges shared by
// four faces are allowed.
inline bool IsClosedWithSharedEdges(const cadcam::qnTMesh<float>& mesh)
{
    const std::map<DirectedEdgeKey, int> directed = CountDirectedEdges(mesh);
    for (const auto& entry : directed)
    {
        const auto reverse = directed.find({entry.first.second, entry.first.first});
        if (reverse == directed.end() || reverse->second != entry.second)
            return false;
    }
    return !directed.empty();
}

struct PointBox
{
    double min[3] = {1e300, 1e300, 1e300};
    double max[3] = {-1e300, -1e300, -1e300};
};

inline PointBox BoxOfPoints(const cadcam::qnTMesh<float>& mesh)
{
    PointBox box;
    for (std::size_t i = 0; i < mesh.GetNumberOfPoints(); ++i)
    {
        const auto& p = mesh.GetPoint(i);
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k)
        {
            box.min[k] = std::min(box.min[k], c[k]);
            box.max[k] = std::max(box.max[k], c[k]);
        }
    }
    return box;
}
} // namespace oracle
