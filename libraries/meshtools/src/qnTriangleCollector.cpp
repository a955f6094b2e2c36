// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <meshtools/qnTriangleCollector.h>

#include <mesh/qnTriangleCollector.h>

#include <OpenMesh/Core/IO/importer/ImporterT.hh>

#include <misc/qnFlatIndex.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace Ardeval
{
namespace
{

// The weld's key of a float: its bits, with -0 as +0. Two keys are equal
// exactly when qnvPointTotalLess finds neither value below the other (equal
// numbers, or NaNs of the same bits).
inline std::uint32_t WeldBits(float f)
{
    if (f == 0.0f)
        return 0;
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

using WeldKey = std::array<std::uint32_t, 3>;

struct WeldHash
{
    std::uint64_t operator()(const WeldKey& key) const
    {
        std::uint64_t h = (std::uint64_t(key[0]) * 0x9E3779B97F4A7C15ull) ^
                          (std::uint64_t(key[1]) * 0xC2B2AE3D27D4EB4Full) ^ (std::uint64_t(key[2]) * 0x165667B19E3779F9ull);
        return h ^ (h >> 29);
    }
};

struct WeldEqual
{
    bool operator()(const WeldKey& a, const WeldKey& b) const { return a == b; }
};

template <typename T> WeldKey WeldKeyOf(const cadcam::qnTPoint3d<T>& p)
{
    return {WeldBits(static_cast<float>(p.x)), WeldBits(static_cast<float>(p.y)), WeldBits(static_cast<float>(p.z))};
}

// Every point index's first index with an equal point, in one pass over
// the points in their order, the table's slots fetched a few points ahead.
// (Indices are 32-bit and the last one marks empty slots, so only the
// points below it are welded.)
template <typename T> std::vector<std::uint32_t> FirstEqualPoints(const std::vector<cadcam::qnTPoint3d<T>>& points)
{
    const std::size_t n = std::min<std::size_t>(points.size(), 0xFFFFFFFFu);
    std::vector<std::uint32_t> first(n);
    // Sized once for every point, so an insert never grows the table.
    misc::qnFlatIndex<WeldKey, WeldHash, WeldEqual> weld;
    weld.reserve(n);
    constexpr std::size_t kAhead = 8;
    for (std::size_t k = 0; k < n; ++k)
    {
        if (k + kAhead < n)
            weld.Prefetch(WeldHash()(WeldKeyOf(points[k + kAhead])));
        const WeldKey key = WeldKeyOf(points[k]);
        first[k] = weld.emplace(key, static_cast<std::uint32_t>(k), WeldHash()(key)).first;
    }
    return first;
}

// Points are welded by index: a corner takes the vertex of its point's
// first equal point, made at the first corner that reaches it, from that
// corner's own point (+0 and -0 weld, and the first one met stands). This
// is the corner-by-corner weld's result, vertex for vertex.
template <typename T>
void Import(qnvOpenMesh& target, const cadcam::qnContainerMesh<T, cadcam::qnTPoint3d<T>, cadcam::qnTPoint3d<T>>& source)
{
    if (source.GetTriangleArray().IsNull())
        misc::ThrowNullPointerAccess();
    const auto& triangles = *source.GetTriangleArray();
    const std::size_t count = triangles.size();
    if (count == 0)
        return;
    if (source.GetPointArray().IsNull())
        source.GetTriangleCorner(0, 0); // throws for the missing array
    const auto& points = *source.GetPointArray();
    const std::vector<std::uint32_t> first = FirstEqualPoints(points);
    std::vector<int> vertexOfFirst(first.size(), -1);
    // Capacity only: a sheet has 1.5 edges per face and half an edge per
    // border edge more.
    const std::size_t reachable = std::min(points.size(), 3 * count);
    target.reserve(target.n_vertices() + reachable, target.n_edges() + count + count / 2 + count / 64 + 16,
                   target.n_faces() + count);
    OpenMesh::IO::ImporterT<qnvOpenMesh> importer(target);
    importer.prepare();
    std::vector<OpenMesh::VertexHandle> corners(3);
    for (std::size_t i = 0; i < count; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            const std::uint32_t k = triangles[i].indices[j];
            if (k >= first.size())
            {
                source.GetTriangleCorner(i, j); // throws the range error
                throw std::length_error("Mesh with 2^32 - 1 points or more");
            }
            int& vertex = vertexOfFirst[first[k]];
            if (vertex < 0)
            {
                const cadcam::qnTPoint3d<T>& p = points[k];
                vertex = target
                             .add_vertex(OpenMesh::Vec3f(static_cast<float>(p.x), static_cast<float>(p.y),
                                                         static_cast<float>(p.z)))
                             .idx();
            }
            corners[static_cast<std::size_t>(j)] = OpenMesh::VertexHandle(vertex);
        }
        if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0])
            continue;
        // OpenMesh's importer stands a refused face apart on copies of its vertices.
        importer.add_face(corners);
    }
    importer.finish();
}

template <typename Mesh> void Collect(const Mesh& source, cadcam::qnContainerMeshF& target)
{
    OpenMesh::FPropHandleT<OpenMesh::Attributes::StatusInfo> status;
    const bool hasStatus = source.get_property_handle(status, "f:status");
    cadcam::qnTriangleCollector<float> collector(1e-6f);
    using P = cadcam::qnTPoint3d<float>;
    const int faces = static_cast<int>(source.n_faces());
    for (int f = 0; f < faces; ++f)
    {
        const OpenMesh::FaceHandle fh(f);
        if (hasStatus && source.property(status, fh).deleted())
            continue;
        const OpenMesh::HalfedgeHandle h0 = source.halfedge_handle(fh);
        const OpenMesh::HalfedgeHandle h1 = source.next_halfedge_handle(h0);
        const OpenMesh::HalfedgeHandle h2 = source.next_halfedge_handle(h1);
        const auto& q0 = source.point(source.to_vertex_handle(h0));
        const auto& q1 = source.point(source.to_vertex_handle(h1));
        const auto& q2 = source.point(source.to_vertex_handle(h2));
        const P p0(q0[0], q0[1], q0[2]), p1(q1[0], q1[1], q1[2]), p2(q2[0], q2[1], q2[2]);
        collector.AddTriangle(p0, p1, p2, (p2 - p1).Cross(p0 - p1));
    }
    target.SetFromCollector(collector);
}
} // namespace

void qnTriangleCollector::ImportToOpenMesh(qnvOpenMesh& target, const cadcam::qnContainerMeshD& source)
{
    Import(target, source);
}

void qnTriangleCollector::ImportToOpenMesh(qnvOpenMesh& target, const cadcam::qnContainerMeshF& source)
{
    Import(target, source);
}

void qnTriangleCollector::ToOpenMesh(const qnvOpenMesh& source, cadcam::qnContainerMeshF& target)
{
    Collect(source, target);
}

void qnTriangleCollector::ToOpenMesh(const qnvDecimationOpenMesh& source, cadcam::qnContainerMeshF& target)
{
    Collect(source, target);
}
} // namespace Ardeval
