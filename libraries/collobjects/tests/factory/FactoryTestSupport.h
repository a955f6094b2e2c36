#pragma once
// Meshes, placed shapes and support values for the conversion, factory and
// checker tests.
#include "../CollObjectsTestSupport.h"
#include "../Oracles/TriangleDistanceOracle.h"

#include <collision/objects/PlacedObject.h>
#include <collision/shapes/Shape.h>

#include <mesh/qnTMesh.h>

#include <vector>

namespace collobjectstest
{
using MeshD = cadcam::qnTMesh<double>;
using Tri = collobjects_oracle::Tri;

// A wavy height field over [x0, x0 + size] x [y0, y0 + size], cells x cells
// squares of two triangles each.
inline misc::qnAutoPointer<MeshD> GridMesh(int cells, double x0, double y0, double z0, double size,
                                           double wave = 0.3)
{
    misc::qnAutoPointer<MeshD> mesh(new MeshD(measures::qnUnitsFactory::Units(1)));
    auto& points = mesh->GetPoints();
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
        {
            const double x = x0 + size * i / cells, y = y0 + size * j / cells;
            points.push_back(
                cadcam::qnTPoint3d<double>(x, y, z0 + wave * std::sin(1.7 * x) * std::cos(1.3 * y)));
        }
    auto& triangles = mesh->GetTriangles();
    const cadcam::qnTPoint3d<double> up(0, 0, 1);
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
        {
            const std::uint32_t a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
            triangles.emplace_back(a, b, d, up);
            triangles.emplace_back(a, d, c, up);
        }
    return mesh;
}

inline std::vector<Tri> TrianglesOf(const MeshD& mesh, const Matrix& placement = Matrix())
{
    std::vector<Tri> result;
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
    {
        Tri tri;
        for (std::size_t c = 0; c < 3; ++c)
        {
            const auto& p = mesh.GetTriangleVertex(t, c);
            tri[c] = {placement(0, 0) * p.x + placement(0, 1) * p.y + placement(0, 2) * p.z + placement(0, 3),
                      placement(1, 0) * p.x + placement(1, 1) * p.y + placement(1, 2) * p.z + placement(1, 3),
                      placement(2, 0) * p.x + placement(2, 1) * p.y + placement(2, 2) * p.z +
                          placement(2, 3)};
        }
        result.push_back(tri);
    }
    return result;
}

// The support value max over the placed convex shape of w . x.
inline double SupportValue(DT_ObjectHandle handle, const DT_Vec3& w)
{
    const DT_Shape& shape = handle->GetShape();
    EXPECT_TRUE(shape.GetType() & 1);
    const auto& convex = static_cast<const DT_Convex&>(shape);
    const DT_Xform& xform = handle->GetXform();
    const DT_Vec3 local = Transposed(xform.basis) * w;
    return Dot(w, xform(convex.Support(local)));
}

inline std::vector<DT_Vec3> Directions(int count, unsigned seed = 7)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> n(0, 1);
    std::vector<DT_Vec3> result;
    while (static_cast<int>(result.size()) < count)
    {
        DT_Vec3 v{n(random), n(random), n(random)};
        const double l = Length(v);
        if (l > 1e-3)
            result.push_back(v * (1 / l));
    }
    return result;
}
} // namespace collobjectstest
