/*
 * Builds triangle meshes in single precision, either by running a pull-down creator on an existing
 * mesh or by joining a list of OpenMesh curtains into one. The join copies the points curtain by
 * curtain and shifts the face indices to match.
 */
#include <qnArdevalCore/engine/qnvPullDownMesh.h>

// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <stdexcept>

namespace Ardeval
{
qnvFloatMeshPointer CreatePullDownMesh(const cadcam::qnTMesh<float>& mesh, qnvPullDownMeshCreator<cadcam::qnTMesh<float>>::Parameters parameters)
{
    const qnvPullDownMeshCreator<cadcam::qnTMesh<float>> creator(mesh, parameters);
    return creator.GetResult();
}

void JoinOpenMeshesToFloatMesh(const qnvCurtainList& curtains, std::int32_t units,
                               qnvFloatMeshPointer& result)
{
    using FloatMesh = cadcam::qnTMesh<float>;
    // An empty list leaves result as the caller passed it; it is not reset.
    if (curtains.empty())
        return;
    std::size_t pointCount = 0;
    std::size_t faceCount = 0;
    for (const qnvOpenMesh& curtain : curtains)
    {
        pointCount += curtain.n_vertices();
        faceCount += curtain.n_faces();
    }
    FloatMesh::PointVector points;
    FloatMesh::TriangleVector triangles;
    points.reserve(pointCount);
    triangles.reserve(faceCount);
    std::uint32_t base = 0;
    for (const qnvOpenMesh& curtain : curtains)
    {
        for (const auto vertex : curtain.vertices())
        {
            const qnvOpenMesh::Point& p = curtain.point(vertex);
            points.emplace_back(p[0], p[1], p[2]);
        }
        for (const auto face : curtain.faces())
        {
            std::uint32_t corners[3];
            auto halfedge = curtain.halfedge_handle(face);
            for (std::uint32_t& corner : corners)
            {
                // Handles count from 0 in each curtain, so base moves them past the points already
                // copied. After a first curtain of 4 vertices, vertex 0 of the second becomes 4.
                corner = base + static_cast<std::uint32_t>(curtain.to_vertex_handle(halfedge).idx());
                halfedge = curtain.next_halfedge_handle(halfedge);
            }
            // Checked before the points are read below; result is still unchanged if this throws.
            for (const std::uint32_t corner : corners)
                if (corner >= points.size())
                    throw std::out_of_range("invalid vector<T> subscript");
            const auto& p0 = points[corners[0]];
            const auto& p1 = points[corners[1]];
            const auto& p2 = points[corners[2]];
            // The cross product is not normalised here: its length is twice the triangle's area,
            // and its direction follows the corner order.
            triangles.emplace_back(corners[0], corners[1], corners[2], (p1 - p0).Cross(p2 - p0));
        }
        base += static_cast<std::uint32_t>(curtain.n_vertices());
    }
    result = qnvFloatMeshPointer(new FloatMesh(points, triangles, static_cast<FloatMesh::Units>(units)));
}
} // namespace Ardeval
