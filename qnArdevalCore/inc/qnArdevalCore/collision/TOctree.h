#pragma once
// A fixed-depth octree over the triangles of one mesh, the spatial index of
// the mesh decomposition. Each leaf keeps a tight box (aligned or Gaussian
// fit) around the part of the surface inside its cell, thickened by a margin
// towards the solid, so that most rays miss a leaf before any triangle is
// tested. It answers the nearest hit of a ray by a best-first walk, and on
// that an inside test: a point is inside a closed mesh when most of fourteen
// rays from it leave through the back of the triangle they hit.
//
// Triangles are index triples into the points, or consecutive point triples
// when there are no indices. Read-only after Build.
#include <Wm5Box3.h>
#include <Wm5Ray3.h>
#include <Wm5Vector3.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
template <typename Real> class TOctree
{
public:
    using Vector = Wm5::Vector3<Real>;
    using Box = Wm5::Box3<Real>;
    using Ray = Wm5::Ray3<Real>;

    struct AlignedBox
    {
        Vector min;
        Vector max;
    };
    // 0 no child, > 0 a node index, < 0 the complement of a leaf index.
    using Node = std::array<std::int32_t, 8>;
    struct Leaf
    {
        Box box;
        std::int32_t first = 0;
        std::int32_t count = 0;
    };
    struct Hit
    {
        Real distance = Real(-1);
        std::int32_t triangle = -1;
    };
    // The hit triangle's unit normal against the ray's direction; 0 without a hit.
    struct RayCast
    {
        Real distance = Real(-1);
        Real cosine = Real(0);
    };

    // Null without points or when the depth comes out 0. With a minimum
    // cell size above the largest box edge / 2^depth, the cells take that
    // size and the depth follows from it.
    static std::shared_ptr<TOctree> Build(const std::vector<Vector>& points, const std::vector<std::uint32_t>& indices,
                                          int depth, Real minimumCellSize);

    // The nearest triangle the ray meets before maxDistance; {-1, -1} for none.
    Hit FindFirstHit(const Ray& ray, const std::vector<Vector>& points, const std::vector<std::uint32_t>& indices,
                     Real maxDistance) const;
    RayCast CastRay(const Ray& ray, const std::vector<Vector>& points, const std::vector<std::uint32_t>& indices,
                    Real maxDistance) const;
    // Eight or more of fourteen rays leave through a back face.
    bool IsInside(const Vector& point, const std::vector<Vector>& points,
                  const std::vector<std::uint32_t>& indices) const;

    const AlignedBox& GetRootBox() const { return m_root; }
    const std::vector<Node>& GetNodes() const { return m_nodes; }
    const std::vector<Leaf>& GetLeaves() const { return m_leaves; }
    const std::vector<std::int32_t>& GetTriangles() const { return m_triangles; }
    Real GetCellSize() const { return m_cellSize; }
    int GetDepth() const { return m_depth; }

    // The unit normal of (c1 - c0) x (c2 - c0); zero when shorter than 1e-6.
    static Vector TriangleNormal(const Vector& c0, const Vector& c1, const Vector& c2);
    static void TriangleCorners(const std::vector<Vector>& points, const std::vector<std::uint32_t>& indices,
                                std::size_t triangle, Vector (&corners)[3]);

private:
    struct Insertion;
    void Insert(std::int32_t node, const AlignedBox& cell, Insertion& insertion, int level, bool contained);

    AlignedBox m_root;
    std::vector<Node> m_nodes;
    std::vector<Leaf> m_leaves;
    std::vector<std::int32_t> m_triangles;
    Real m_cellSize = Real(0);
    Real m_margin = Real(0);
    int m_depth = 0;
};

extern template class TOctree<float>;
} // namespace Ardeval
