/*
 * Compares two meshes by content and hashes that same content, so that meshes found equal also
 * hash alike. Corners are resolved to coordinates, so the numbering of points does not count, but
 * the order of triangles and of their corners does. A change to what one function looks at must be
 * made in the other too.
 */
#include "mesh/qnMeshEquality.h"

#include <cstring>

namespace cadcam
{
namespace
{
template <typename T> bool HasData(const qnTMesh<T>& mesh)
{
    return mesh.GetNumberOfPoints() != 0 || mesh.GetNumberOfTriangles() != 0;
}

template <typename T> bool IndicesValid(const qnTMesh<T>& mesh, const typename qnTMesh<T>::triangle_type& t)
{
    const std::size_t n = mesh.GetNumberOfPoints();
    return t.indices[0] < n && t.indices[1] < n && t.indices[2] < n;
}

// SplitMix64 finaliser: every input bit reaches every output bit.
std::uint64_t MixIntoHash(std::uint64_t h, std::uint64_t value)
{
    std::uint64_t z = h ^ (value + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The bits start at zero because a float fills only four of the eight bytes.
template <typename T> std::uint64_t ValueBits(T value)
{
    if (value == T(0))
        value = T(0); // -0 compares equal to 0, so it must hash alike
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    return bits;
}

// Each result seeds the next call, so the order of the coordinates matters to the hash.
template <typename T> std::uint64_t MixPoint(std::uint64_t h, const qnTPoint3d<T>& p)
{
    return MixIntoHash(MixIntoHash(MixIntoHash(h, ValueBits(p.x)), ValueBits(p.y)), ValueBits(p.z));
}
} // namespace

template <typename T> bool IsMeshEqual(const qnTMesh<T>& a, const qnTMesh<T>& b)
{
    if (&a == &b)
        return true;
    const bool aHasData = HasData(a);
    if (aHasData != HasData(b))
        return false;
    // Two empty meshes are equal whatever their precision, which is why the hash returns 0 for
    // them without reading it.
    if (!aHasData)
        return true;
    const auto& ta = a.GetTriangles();
    const auto& tb = b.GetTriangles();
    if (ta.size() != tb.size())
        return false;
    const auto& pa = a.GetPoints();
    const auto& pb = b.GetPoints();
    for (std::size_t i = 0; i < ta.size(); ++i)
    {
        // A bad index makes meshes unequal, except when a mesh is compared with itself.
        if (!IndicesValid(a, ta[i]) || !IndicesValid(b, tb[i]))
            return false;
        // Indices 0 1 2 into points A B C match 2 0 1 into B C A. Points that no triangle uses are
        // not compared.
        for (int corner = 0; corner < 3; ++corner)
            if (!(pa[ta[i].indices[corner]] == pb[tb[i].indices[corner]]))
                return false;
        if (!(ta[i].normal == tb[i].normal))
            return false;
    }
    return a.GetPrecision() == b.GetPrecision();
}

template <typename T> std::uint64_t MeshContentHash(const qnTMesh<T>& mesh)
{
    if (!HasData(mesh))
        return 0;
    const auto& triangles = mesh.GetTriangles();
    const auto& points = mesh.GetPoints();
    std::uint64_t h = MixIntoHash(1, triangles.size());
    for (const auto& t : triangles)
    {
        // Stops at the first bad triangle, as its corners cannot be read; the marker stands in for
        // the rest.
        if (!IndicesValid(mesh, t))
            return MixIntoHash(h, 0xFFFFFFFFFFFFFFFFull);
        for (int corner = 0; corner < 3; ++corner)
            h = MixPoint(h, points[t.indices[corner]]);
        h = MixPoint(h, t.normal);
    }
    return MixIntoHash(h, ValueBits(mesh.GetPrecision()));
}

template bool IsMeshEqual<float>(const qnTMesh<float>&, const qnTMesh<float>&);
template bool IsMeshEqual<double>(const qnTMesh<double>&, const qnTMesh<double>&);
template std::uint64_t MeshContentHash<float>(const qnTMesh<float>&);
template std::uint64_t MeshContentHash<double>(const qnTMesh<double>&);
} // namespace cadcam
