/*
 * Turns a mesh or plain coordinate and index arrays into Wm5 points, lets TBtreeMeshDecomposition
 * split them into boxes, and hands the outcome back with the boxes in the engine's float type. The
 * mesh overload only flattens its input and calls the array overload, which does the work.
 */
#include <qnArdevalCore/collision/TBtreeMeshDecomposition.h>
#include <qnArdevalCore/collision/TMeshDecomposition.h>

namespace Ardeval
{
namespace
{
template <typename Real> qnvBox3 ToEngineBox(const Wm5::Box3<Real>& b)
{
    using V = geom::TVector3<float>;
    const auto v = [](const Wm5::Vector3<Real>& p) { return V(float(p[0]), float(p[1]), float(p[2])); };
    return qnvBox3(v(b.Center), v(b.Axis[0]), v(b.Axis[1]), v(b.Axis[2]),
                   V(float(b.Extent[0]), float(b.Extent[1]), float(b.Extent[2])));
}
} // namespace

template <typename Real>
typename TMeshDecomposition<Real>::ResultPtr TMeshDecomposition<Real>::Decompose(int flags,
                                                                                 const cadcam::qnTMesh<Real>& mesh,
                                                                                 Real fillRatio)
{
    const auto& points = mesh.GetPoints();
    const auto& triangles = mesh.GetTriangles();
    std::vector<Real> coordinates;
    coordinates.reserve(3 * points.size());
    for (const auto& p : points)
        coordinates.insert(coordinates.end(), {p.x, p.y, p.z});
    std::vector<std::uint32_t> indices;
    indices.reserve(3 * triangles.size());
    for (const auto& t : triangles)
        indices.insert(indices.end(), {std::uint32_t(t.indices[0]), std::uint32_t(t.indices[1]),
                                       std::uint32_t(t.indices[2])});
    return Decompose(flags, coordinates, indices, fillRatio);
}

template <typename Real>
typename TMeshDecomposition<Real>::ResultPtr TMeshDecomposition<Real>::Decompose(
    int flags, const std::vector<Real>& coordinates, const std::vector<std::uint32_t>& indices, Real fillRatio)
{
    std::vector<Wm5::Vector3<Real>> points;
    points.reserve(coordinates.size() / 3);
    // A trailing incomplete triple is dropped: seven coordinates give two points, since i = 6
    // fails 8 < 7.
    for (std::size_t i = 0; i + 2 < coordinates.size(); i += 3)
        points.emplace_back(coordinates[i], coordinates[i + 1], coordinates[i + 2]);
    TBtreeMeshDecomposition<Real> worker(flags);
    worker.Prepare(points, indices);
    const auto found = worker.Decompose(fillRatio);
    // A null from the worker is passed on as null, so callers must test the result before using
    // it.
    if (!found)
        return nullptr;
    auto result = std::make_shared<DecomposeResult>();
    result->box = ToEngineBox(found->box);
    result->boxes.reserve(found->boxes.size());
    for (const auto& b : found->boxes)
    {
        DecompositionBox entry;
        entry.box = ToEngineBox(b.box);
        entry.first = b.first;
        entry.count = b.count;
        result->boxes.push_back(entry);
    }
    // The list is copied in the worker's order, as first and count are copied unchanged, so the
    // relation between them is the same as in the worker's result.
    result->triangles = found->triangles;
    return result;
}

// The member templates are defined in this source file, so another Real needs its own
// instantiation line here.
template class TMeshDecomposition<float>;
} // namespace Ardeval
