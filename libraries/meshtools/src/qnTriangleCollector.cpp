// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <meshtools/qnTriangleCollector.h>

#include <mesh/qnTriangleCollector.h>

#include <OpenMesh/Core/IO/importer/ImporterT.hh>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Open addressing over the points' weld keys, sized once for every point
// the import can meet, so an insert never allocates.
class WeldTable
{
public:
    explicit WeldTable(std::size_t points)
    {
        std::size_t capacity = 16;
        while (capacity < 2 * points)
            capacity *= 2;
        m_slots.assign(capacity, Slot{{0, 0, 0}, -1});
        m_mask = capacity - 1;
    }

    // The vertex stored under the key, or -1 after reserving the key's slot,
    // which the caller then fills through Set.
    int& Find(const std::uint32_t (&key)[3])
    {
        std::uint64_t h = (std::uint64_t(key[0]) * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(key[1]) * 0xC2B2AE3D27D4EB4Full) ^
                          (std::uint64_t(key[2]) * 0x165667B19E3779F9ull);
        h ^= h >> 29;
        for (std::size_t i = std::size_t(h) & m_mask;; i = (i + 1) & m_mask)
        {
            Slot& slot = m_slots[i];
            if (slot.vertex < 0)
            {
                slot.key[0] = key[0];
                slot.key[1] = key[1];
                slot.key[2] = key[2];
                return slot.vertex;
            }
            if (slot.key[0] == key[0] && slot.key[1] == key[1] && slot.key[2] == key[2])
                return slot.vertex;
        }
    }

private:
    struct Slot
    {
        std::uint32_t key[3];
        int vertex;
    };
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
};

// Corners sharing a point index share the point, so each index is welded
// once and its vertex kept; the weld table joins equal points of different
// indices. Vertices come in the order of the points' first corners, as a
// weld corner by corner gives them.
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
    const std::size_t reachable = std::min(points.size(), 3 * count);
    std::vector<int> vertexOfPoint(points.size(), -1);
    WeldTable weld(reachable);
    // Capacity only: a sheet has 1.5 edges per face and half an edge per
    // border edge more.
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
            if (k >= points.size())
                source.GetTriangleCorner(i, j); // throws the range error
            int& vertex = vertexOfPoint[k];
            if (vertex < 0)
            {
                const cadcam::qnTPoint3d<T>& p = points[k];
                const OpenMesh::Vec3f point(static_cast<float>(p.x), static_cast<float>(p.y),
                                            static_cast<float>(p.z));
                const std::uint32_t key[3] = {WeldBits(point[0]), WeldBits(point[1]), WeldBits(point[2])};
                int& welded = weld.Find(key);
                if (welded < 0)
                    welded = target.add_vertex(point).idx();
                vertex = welded;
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
