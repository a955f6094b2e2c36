#pragma once
// Builders and independent oracles the collision tests share: seeded random
// directions, placements and point clouds, point sets kept alive with their
// vertex base, meshes as complex shapes (a wavy sheet, a tessellated ball), a shape wrapper that counts
// support calls, and a brute-force feature oracle for pairs of small convex polytopes (hull faces by testing
// every triple, separation by the separating-axis theorem, distance as the
// minimum over vertex-triangle and edge-edge distances).
#include <misc/qnConstants.h>
#include "collision/api/ShapeApi.h"
#include "collision/complex/Complex.h"
#include "collision/shapes/Basics.h"
#include "collision/shapes/Shape.h"
#include "collision/shapes/VertexBase.h"
#include "collision/shapes/VertexShapes.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace collisiontest
{
using Random = std::mt19937_64;

inline double Uniform(Random& random, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(random);
}

inline DT_Vec3 RandomUnit(Random& random)
{
    std::normal_distribution<double> normal;
    for (;;)
    {
        const DT_Vec3 v(normal(random), normal(random), normal(random));
        const double l = Length(v);
        if (l > 1e-6)
            return v / l;
    }
}

inline DT_Vec3 RandomPoint(Random& random, double extent)
{
    return {Uniform(random, -extent, extent), Uniform(random, -extent, extent),
            Uniform(random, -extent, extent)};
}

// The rotation of a unit quaternion (x, y, z, w).
inline DT_Basis RotationOf(double x, double y, double z, double w)
{
    DT_Basis m;
    m.row[0] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)};
    m.row[1] = {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)};
    m.row[2] = {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)};
    return m;
}

inline DT_Basis RandomRotation(Random& random)
{
    std::normal_distribution<double> normal;
    double q[4];
    double l = 0;
    for (double& c : q)
    {
        c = normal(random);
        l += c * c;
    }
    l = std::sqrt(l);
    return RotationOf(q[0] / l, q[1] / l, q[2] / l, q[3] / l);
}

inline DT_Xform Placement(const DT_Basis& basis, const DT_Vec3& origin)
{
    DT_Xform x;
    x.basis = basis;
    x.origin = origin;
    x.type = DT_XformTranslation | DT_XformRotation;
    return x;
}

inline DT_Xform Translation(const DT_Vec3& origin)
{
    return Placement(DT_Basis::Identity(), origin);
}

// Points with the vertex base that reads them and a polytope over all of them.
class PointSet
{
public:
    explicit PointSet(std::vector<DT_Vec3> points)
        : m_points(std::move(points)), m_base(m_points.data(), 0), m_indices(m_points.size())
    {
        for (std::size_t i = 0; i < m_indices.size(); ++i)
            m_indices[i] = static_cast<std::uint32_t>(i);
        m_polytope.reset(
            new DT_Polytope(m_base, static_cast<std::uint32_t>(m_points.size()), m_indices.data()));
    }
    PointSet(const PointSet&) = delete;
    PointSet& operator=(const PointSet&) = delete;

    const std::vector<DT_Vec3>& Points() const { return m_points; }
    const DT_VertexBase& Base() const { return m_base; }
    const std::uint32_t* Indices() const { return m_indices.data(); }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(m_points.size()); }
    const DT_Polytope& Polytope() const { return *m_polytope; }

private:
    std::vector<DT_Vec3> m_points;
    DT_VertexBase m_base;
    std::vector<std::uint32_t> m_indices;
    std::unique_ptr<DT_Polytope> m_polytope;
};

inline std::vector<DT_Vec3> RandomCloud(Random& random, std::size_t count, const DT_Vec3& centre,
                                        double radius)
{
    std::vector<DT_Vec3> points;
    for (std::size_t i = 0; i < count; ++i)
        points.push_back(centre + RandomUnit(random) * (radius * std::cbrt(Uniform(random, 0.05, 1.0))));
    return points;
}

inline std::vector<DT_Vec3> Transformed(const std::vector<DT_Vec3>& points, const DT_Xform& xform)
{
    std::vector<DT_Vec3> out;
    for (const DT_Vec3& p : points)
        out.push_back(xform(p));
    return out;
}

// Forwards to a shape and counts its support queries.
class CountingShape : public DT_Convex
{
public:
    explicit CountingShape(const DT_Convex& shape) : m_shape(shape) {}
    DT_Vec3 Support(const DT_Vec3& v) const override
    {
        ++m_calls;
        return m_shape.Support(v);
    }
    double SupportValue(const DT_Vec3& v) const override
    {
        ++m_calls;
        return m_shape.SupportValue(v);
    }
    int Calls() const { return m_calls; }
    void ResetCalls() { m_calls = 0; }

private:
    const DT_Convex& m_shape;
    mutable std::atomic<int> m_calls{0};
};

using Triangle = std::array<DT_Vec3, 3>;

// Points and triangles of a mesh, and the complex shape over a vertex base
// that reads the points.
class Mesh
{
public:
    Mesh(std::vector<DT_Vec3> points, std::vector<std::array<DT_Index, 3>> triangles)
        : m_points(std::move(points)), m_triangles(std::move(triangles))
    {
        m_base = DT_NewVertexBase(m_points.data(), 0);
        m_shape = DT_NewComplexShape(m_base);
        for (const auto& t : m_triangles)
            DT_VertexIndices(3, t.data());
        EXPECT_EQ(DT_EndComplexShape(), m_shape);
    }
    ~Mesh()
    {
        DT_DeleteShape(m_shape);
        DT_DeleteVertexBase(m_base);
    }
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    const DT_Complex& Complex() const { return *reinterpret_cast<const DT_Complex*>(m_shape); }
    std::size_t Size() const { return m_triangles.size(); }
    Triangle World(std::size_t i, const DT_Xform& placement,
                   const std::vector<DT_Vec3>* points = nullptr) const
    {
        const std::vector<DT_Vec3>& p = points != nullptr ? *points : m_points;
        return {placement(p[m_triangles[i][0]]), placement(p[m_triangles[i][1]]),
                placement(p[m_triangles[i][2]])};
    }
    DT_VertexBaseHandle Base() const { return m_base; }
    DT_ShapeHandle Shape() const { return m_shape; }
    const std::vector<std::array<DT_Index, 3>>& Triangles() const { return m_triangles; }
    const std::vector<DT_Vec3>& Points() const { return m_points; }

private:
    std::vector<DT_Vec3> m_points;
    std::vector<std::array<DT_Index, 3>> m_triangles;
    DT_VertexBaseHandle m_base;
    DT_ShapeHandle m_shape;
};

// A wavy sheet of 2 x 71 x 71 = 10082 triangles over [-5, 5]^2.
inline std::unique_ptr<Mesh> Sheet()
{
    const int n = 72;
    std::vector<DT_Vec3> points;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            const double x = -5 + 10.0 * i / (n - 1);
            const double y = -5 + 10.0 * j / (n - 1);
            points.push_back({x, y, 0.5 * std::sin(x) * std::cos(y)});
        }
    std::vector<std::array<DT_Index, 3>> triangles;
    const auto at = [](int i, int j) { return static_cast<DT_Index>(j * n + i); };
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i)
        {
            triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return std::make_unique<Mesh>(std::move(points), std::move(triangles));
}

// A closed tessellated ball of 2 x 10 x 10 triangles.
inline std::unique_ptr<Mesh> Ball(double radius)
{
    const int rings = 10;
    const int segments = 10;
    std::vector<DT_Vec3> points;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j)
        {
            const double theta = misc::kPi * i / rings;
            const double phi = 2 * misc::kPi * j / segments;
            points.push_back(
                DT_Vec3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)) *
                radius);
        }
    std::vector<std::array<DT_Index, 3>> triangles;
    const auto at = [&](int i, int j) { return static_cast<DT_Index>(i * segments + (j % segments)); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j)
        {
            triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return std::make_unique<Mesh>(std::move(points), std::move(triangles));
}

// The brute-force feature oracle of a small convex polytope.
struct OracleHull
{
    std::vector<DT_Vec3> points;
    std::vector<std::array<int, 3>> faces;
    std::vector<std::array<int, 2>> edges;
    // Unit outward normals, one per face.
    std::vector<DT_Vec3> normals;
};

OracleHull BruteForceHull(const std::vector<DT_Vec3>& points);
// True when a separating axis exists among the face normals and edge
// crosses (strictly separated, with a relative slack).
bool OracleSeparated(const OracleHull& a, const OracleHull& b);
// The squared distance of two separated hulls.
double OracleDistance2(const OracleHull& a, const OracleHull& b);
// The penetration depth of two overlapping hulls: the smallest overlap of
// their projections over the separating-axis candidates (among which lie
// the face normals of a - b); axis receives the direction that moves b out.
double OracleDepth(const OracleHull& a, const OracleHull& b, DT_Vec3& axis);
// The parameters t in [0, 1] at which b translated by source + t (target -
// source) overlaps a: on every separating-axis candidate the overlap is an
// interval of t, and the hulls overlap on their intersection.
bool OracleCastInterval(const OracleHull& a, const OracleHull& b, const DT_Vec3& source,
                        const DT_Vec3& target, double& first, double& last);

// Expects a squared distance within the relative tolerance of a reference.
inline ::testing::AssertionResult RelativelyNear(double actual, double expected, double relative,
                                                 double absolute = 0.0)
{
    const double allowed = relative * std::fabs(expected) + absolute;
    if (std::fabs(actual - expected) <= allowed)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " differs from " << expected << " by "
                                         << std::fabs(actual - expected) << " (allowed " << allowed << ")";
}
} // namespace collisiontest
