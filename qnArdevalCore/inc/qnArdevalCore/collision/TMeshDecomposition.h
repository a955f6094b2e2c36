#pragma once
// The surface of a closed triangle mesh covered by a few tight oriented
// boxes, each with the ascending list of the triangles that reach into it,
// so that a caller tests a box before its triangles. Null when the mesh
// fills its box well (or has no volume, or no split pays): the caller then
// keeps one box for the whole mesh. A triangle may be listed in several
// boxes. Only bits 0 and 1 of the flag word count (see
// TBtreeMeshDecomposition); the fill ratio is clamped to [0.7, 0.999].
#include <qnArdevalGeom/qnvBox.h>

#include <mesh/qnTMesh.h>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
template <typename Real> class TMeshDecomposition
{
public:
    struct DecompositionBox
    {
        qnvBox3 box;
        std::int32_t first = 0;
        std::int32_t count = 0;
    };
    struct DecomposeResult
    {
        // The whole mesh, mesh coordinates.
        qnvBox3 box;
        std::vector<DecompositionBox> boxes;
        std::vector<std::uint32_t> triangles;
    };
    using ResultPtr = std::shared_ptr<DecomposeResult>;

    // A mesh without its point or triangle array throws the auto pointer's
    // null access.
    static ResultPtr Decompose(int flags, const cadcam::qnTMesh<Real>& mesh, Real fillRatio);
    // Points in vertex order; per face the target vertices of its halfedge ring.
    template <typename Traits>
    static ResultPtr Decompose(int flags, const OpenMesh::TriMesh_ArrayKernelT<Traits>& mesh, Real fillRatio)
    {
        std::vector<Real> points;
        std::vector<std::uint32_t> indices;
        points.reserve(3 * mesh.n_vertices());
        for (const auto v : mesh.vertices())
        {
            const auto& p = mesh.point(v);
            points.insert(points.end(), {Real(p[0]), Real(p[1]), Real(p[2])});
        }
        indices.reserve(3 * mesh.n_faces());
        for (const auto f : mesh.faces())
            for (const auto h : mesh.fh_range(f))
                indices.push_back(std::uint32_t(mesh.to_vertex_handle(h).idx()));
        return Decompose(flags, points, indices, fillRatio);
    }
    // Points as consecutive coordinate triples, three point indices per triangle.
    static ResultPtr Decompose(int flags, const std::vector<Real>& coordinates,
                               const std::vector<std::uint32_t>& indices, Real fillRatio);
};

extern template class TMeshDecomposition<float>;
} // namespace Ardeval
