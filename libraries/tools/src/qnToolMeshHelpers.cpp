/*
 * Compares, transforms and copies triangle meshes, and orders points with a tolerance. Comparison
 * is exact and follows the triangles' indices to the actual corner positions. A transform moves
 * points and normals by different matrices, and the copy functions share one template that
 * rebuilds the arrays in the target's value type.
 */
#include "tools/qnToolMeshHelpers.h"

#include <cmath>

namespace cadcam
{
namespace
{
// Two meshes match when their triangles, in the same order and with the same first corner, have
// equal positions and normals. The numbering of the points doesn't matter: corner index 0 in one
// mesh may match index 7 in the other if both hold the same coordinates.
template <typename Mesh> bool IsSameMeshImpl(const Mesh& first, const Mesh& second)
{
    // Also makes a mesh equal to itself when it holds a NaN, which the comparisons below would
    // call different.
    if (&first == &second)
        return true;
    const bool firstHasTriangles = !first.GetTriangleArray().IsNull();
    const bool secondHasTriangles = !second.GetTriangleArray().IsNull();
    // A null triangle array and an empty one count as different.
    if (firstHasTriangles != secondHasTriangles)
        return false;
    if (firstHasTriangles)
    {
        const auto& firstTriangles = *first.GetTriangleArray();
        const auto& secondTriangles = *second.GetTriangleArray();
        if (firstTriangles.size() != secondTriangles.size())
            return false;
        // Without triangles the points are not looked at, and only the precision decides.
        if (!firstTriangles.empty())
        {
            if (first.GetPointArray().IsNull())
                return false;
            const auto& firstPoints = *first.GetPointArray();
            const auto& secondPoints = *second.GetPointArray();
            for (std::size_t t = 0; t < firstTriangles.size(); ++t)
            {
                for (std::size_t c = 0; c < 3; ++c)
                {
                    const auto& p = Mesh::PointTraits::template Position<typename Mesh::value_type>(
                        firstPoints.at(firstTriangles[t].indices[c]));
                    const auto& q = Mesh::PointTraits::template Position<typename Mesh::value_type>(
                        secondPoints.at(secondTriangles[t].indices[c]));
                    // Written as a negated equality so that a NaN coordinate counts as a
                    // difference.
                    if (!(p.x == q.x && p.y == q.y && p.z == q.z))
                        return false;
                }
                const auto& n = firstTriangles[t].normal;
                const auto& m = secondTriangles[t].normal;
                if (!(n.x == m.x && n.y == m.y && n.z == m.z))
                    return false;
            }
        }
    }
    return first.GetPrecision() == second.GetPrecision();
}
} // namespace

bool IsSameMesh(const qnContainerMeshF& first, const qnContainerMeshF& second)
{
    return IsSameMeshImpl(first, second);
}

bool IsSameMesh(const qnContainerMeshD& first, const qnContainerMeshD& second)
{
    return IsSameMeshImpl(first, second);
}

// Compares x, then y, then z, and the first axis that differs by more than the tolerance decides.
// With tolerance 0.01, (1.005, 4, 0) is less than (1, 5, 0): x is skipped as equal and 4 < 5
// settles it. A difference of exactly the tolerance still counts as equal.
bool IsLessWithTolerance(const qnTPoint3d<double>& first, const qnTPoint3d<double>& second, double tolerance)
{
    for (std::size_t i = 0; i < 3; ++i)
    {
        if (std::fabs(first[i] - second[i]) > tolerance)
            return first[i] < second[i];
    }
    return false;
}

void TransformNormals(qnContainerMeshD::TriangleVector::iterator first,
                      qnContainerMeshD::TriangleVector::iterator last,
                      const qnHomogeneousMatrix<double>& normalMatrix)
{
    for (; first != last; ++first)
    {
        qnTPoint3d<double>& normal = first->normal;
        // A zero normal has no direction, and dividing by its zero length would give NaN, so it
        // stays zero.
        if (normal.x == 0.0 && normal.y == 0.0 && normal.z == 0.0)
            continue;
        TransformPointByMatrix(normal, normalMatrix, true);
        // The matrix may change the length, so it is divided out: (0, 0, 2) becomes (0, 0, 1).
        const double length = normal.GetLength();
        normal.Set(normal.x / length, normal.y / length, normal.z / length);
    }
}

void TransformMesh(qnContainerMeshD& mesh, const qnHomogeneousMatrix<double>& matrix)
{
    // Normals can't share the point matrix under uneven scaling: stretching x by 2 turns the
    // normal (1, 1, 0) towards (1, 2, 0), not (2, 1, 0).
    const qnHomogeneousMatrix<double> normalMatrix = GetNormalMatrix(matrix);
    for (qnTPoint3d<double>& point : mesh.GetPoints())
        TransformPointByMatrix(point, matrix, false);
    qnContainerMeshD::TriangleVector& triangles = mesh.GetTriangles();
    TransformNormals(triangles.begin(), triangles.end(), normalMatrix);
}

namespace
{
template <typename Target> void CopyConverted(const qnContainerMeshD& source, Target& target)
{
    using Value = typename Target::value_type;
    using Position = typename Target::position_type;
    // The flag asks the target to keep its numbers, which are replaced below anyway; source values
    // are copied without conversion, so the units have to agree.
    if (target.GetUnits() != source.GetUnits())
        target.ChangeUnits(source.GetUnits(), true);
    // Built aside first: the target may share its arrays with the source.
    typename Target::PointVector points;
    typename Target::TriangleVector triangles;
    points.reserve(source.GetNumberOfPoints());
    triangles.reserve(source.GetNumberOfTriangles());
    for (const qnTPoint3d<double>& p : source.GetPoints())
        points.push_back(Position(static_cast<Value>(p.x), static_cast<Value>(p.y), static_cast<Value>(p.z)));
    // Points were copied in order, so the indices stay valid unchanged.
    for (const qnContainerMeshD::triangle_type& t : source.GetTriangles())
        triangles.emplace_back(t.indices[0], t.indices[1], t.indices[2],
                               Position(static_cast<Value>(t.normal.x), static_cast<Value>(t.normal.y),
                                        static_cast<Value>(t.normal.z)));
    // The target's arrays are first replaced here; the old contents leave with the local vectors.
    target.GetPoints().swap(points);
    target.GetTriangles().swap(triangles);
}
} // namespace

void ConvertMeshToFloat(const qnContainerMeshD& source, qnContainerMeshF& target)
{
    CopyConverted(source, target);
}

void CopyMesh(const qnContainerMeshD& source, qnContainerMeshD& target)
{
    CopyConverted(source, target);
}
} // namespace cadcam
