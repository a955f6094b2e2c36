#pragma once
// The convex hull of a point cloud, answered without scanning every vertex.
// Construction keeps the hull vertices (in input order) and arranges them in
// layers of ever coarser hulls, down to at most four vertices that all
// neighbour each other; a support query starts at the start vertex and walks
// down the layers, looking at the neighbours of one vertex per layer (equal
// values keep the vertex found first). Hulls come from qhull, one context per
// construction, so constructions may run on several threads at once. When
// qhull refuses the points (flat or collinear clouds), the polyhedron keeps
// all given points and answers by a linear scan with the same support values.
// Fewer than two points are refused: the polyhedron stays empty and answers
// the origin. A built polyhedron is immutable; queries allocate nothing.
#include "collision/shapes/Shape.h"

#include <cstdint>
#include <memory>

class DT_VertexBase;

class DT_Polyhedron : public DT_Convex
{
public:
    // An empty polyhedron, to be built in place.
    DT_Polyhedron();
    DT_Polyhedron(const DT_VertexBase& base, std::uint32_t count, const std::uint32_t* indices);
    ~DT_Polyhedron() override;

    // Builds from the base's vertices at the given indices (read only here);
    // false when fewer than two points are given.
    bool Build(const DT_VertexBase& base, std::uint32_t count, const std::uint32_t* indices);

    double SupportValue(const DT_Vec3& v) const override;
    DT_Vec3 Support(const DT_Vec3& v) const override;

    std::uint32_t GetVertexCount() const { return m_count; }
    const DT_Vec3& GetVertex(std::uint32_t k) const { return m_vertices[k]; }
    // False when the hull library refused the points (linear scan).
    bool HasLayers() const { return m_layers != nullptr; }
    std::uint32_t GetStartVertex() const { return m_start; }
    std::uint32_t GetLayerCount(std::uint32_t vertex) const { return m_layers[vertex].count; }
    std::uint32_t GetNeighbourCount(std::uint32_t vertex, std::uint32_t layer) const
    {
        return m_layers[vertex].lists[layer].count;
    }
    const std::uint32_t* GetNeighbours(std::uint32_t vertex, std::uint32_t layer) const
    {
        return m_layers[vertex].lists[layer].indices;
    }

private:
    struct IndexList
    {
        std::uint32_t count;
        const std::uint32_t* indices;
    };
    struct Layers
    {
        std::uint32_t count;
        const IndexList* lists;
    };

    std::uint32_t Walk(const DT_Vec3& v, double& best) const;
    void Clear();

    std::uint32_t m_count = 0;
    std::unique_ptr<DT_Vec3[]> m_vertices;
    std::unique_ptr<Layers[]> m_layers;
    std::unique_ptr<IndexList[]> m_lists;
    std::unique_ptr<std::uint32_t[]> m_indices;
    std::uint32_t m_start = 0;
};
