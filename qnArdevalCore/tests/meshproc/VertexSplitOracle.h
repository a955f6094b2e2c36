#pragma once
// What a vertex split must satisfy, checked from the mesh's connectivity
// alone: every vertex in at most one submesh, the id property of a listed
// vertex equal to its submesh's position in the list and the unassigned id
// on every other vertex, every submesh connected through mesh edges and no
// smaller than the minimum; and the face colours of a coloured copy: blue
// exactly where the three corners carry one assigned id, black elsewhere.
// Each check returns the first violation as text, empty when all hold.
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace vertex_split_oracle
{
constexpr std::int32_t kUnassigned = std::numeric_limits<std::int32_t>::min();

// The id of every vertex as the split left it, by vertex index.
template <typename Mesh> std::vector<std::int32_t> VertexIds(const Mesh& mesh, int idProperty)
{
    const OpenMesh::VPropHandleT<int> handle(idProperty);
    std::vector<std::int32_t> ids;
    ids.reserve(mesh.n_vertices());
    for (std::size_t v = 0; v < mesh.n_vertices(); ++v)
        ids.push_back(mesh.property(handle, OpenMesh::VertexHandle(int(v))));
    return ids;
}

template <typename Mesh>
std::string CheckSubmeshes(const Mesh& mesh, const std::vector<std::int32_t>& ids,
                           const std::vector<std::vector<std::int32_t>>& submeshes, std::size_t minSize)
{
    const std::size_t n = mesh.n_vertices();
    if (ids.size() != n)
        return "id count " + std::to_string(ids.size()) + " for " + std::to_string(n) + " vertices";
    std::vector<std::int64_t> owner(n, -1);
    for (std::size_t s = 0; s < submeshes.size(); ++s)
    {
        if (submeshes[s].size() < minSize)
            return "submesh " + std::to_string(s) + " has " + std::to_string(submeshes[s].size()) +
                   " vertices";
        for (const std::int32_t v : submeshes[s])
        {
            if (v < 0 || std::size_t(v) >= n)
                return "submesh " + std::to_string(s) + " lists vertex " + std::to_string(v);
            if (owner[std::size_t(v)] >= 0)
                return "vertex " + std::to_string(v) + " in submeshes " +
                       std::to_string(owner[std::size_t(v)]) + " and " + std::to_string(s);
            owner[std::size_t(v)] = std::int64_t(s);
        }
    }
    for (std::size_t v = 0; v < n; ++v)
    {
        const std::int64_t expected = owner[v] >= 0 ? owner[v] : std::int64_t(kUnassigned);
        if (std::int64_t(ids[v]) != expected)
            return "vertex " + std::to_string(v) + " carries id " + std::to_string(ids[v]) + ", expected " +
                   std::to_string(expected);
    }
    // Breadth-first over the edges between vertices of one owner.
    std::vector<char> reached(n, 0);
    for (std::size_t s = 0; s < submeshes.size(); ++s)
    {
        if (submeshes[s].empty())
            continue;
        std::deque<std::int32_t> queue{submeshes[s].front()};
        reached[std::size_t(submeshes[s].front())] = 1;
        std::size_t count = 1;
        while (!queue.empty())
        {
            const OpenMesh::VertexHandle v(queue.front());
            queue.pop_front();
            for (const auto u : mesh.vv_range(v))
                if (owner[std::size_t(u.idx())] == std::int64_t(s) && !reached[std::size_t(u.idx())])
                {
                    reached[std::size_t(u.idx())] = 1;
                    ++count;
                    queue.push_back(u.idx());
                }
        }
        if (count != submeshes[s].size())
            return "submesh " + std::to_string(s) + " falls apart: " + std::to_string(count) + " of " +
                   std::to_string(submeshes[s].size()) + " vertices connected to its first";
    }
    return std::string();
}

// colouredMesh: the same vertices and faces in the same order (a copy read
// back from a file), with face colours.
template <typename Mesh>
std::string CheckFaceColours(const Mesh& colouredMesh, const std::vector<std::int32_t>& ids)
{
    if (!colouredMesh.has_face_colors())
        return "no face colours";
    if (colouredMesh.n_vertices() != ids.size())
        return "vertex count " + std::to_string(colouredMesh.n_vertices()) + " for " +
               std::to_string(ids.size()) + " ids";
    for (const auto f : colouredMesh.faces())
    {
        std::vector<std::int32_t> corner;
        for (const auto v : colouredMesh.fv_range(f))
            corner.push_back(ids[std::size_t(v.idx())]);
        bool inside = !corner.empty() && corner.front() != kUnassigned;
        for (const std::int32_t id : corner)
            inside = inside && id == corner.front();
        const auto c = colouredMesh.color(f);
        const bool blue = c[0] == 0 && c[1] == 0 && c[2] == 255;
        const bool black = c[0] == 0 && c[1] == 0 && c[2] == 0;
        if (inside ? !blue : !black)
            return "face " + std::to_string(f.idx()) + " coloured (" + std::to_string(int(c[0])) + ", " +
                   std::to_string(int(c[1])) + ", " + std::to_string(int(c[2])) + ")" +
                   (inside ? " inside a submesh" : " on a border");
    }
    return std::string();
}
} // namespace vertex_split_oracle
