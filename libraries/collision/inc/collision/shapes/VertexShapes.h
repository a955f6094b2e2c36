#pragma once
// Convex shapes over the points of a vertex base, read through the base on
// every query (never copied): a triangle of three indices and a polytope, the
// convex hull of n indexed points answered by a linear scan in index order
// (the first of equal maxima wins). The base must outlive them; the indices
// are not checked against it (the shape builder checks the ones it can).
#include "collision/shapes/Shape.h"
#include "collision/shapes/VertexBase.h"

#include <cstdint>
#include <memory>

class DT_Triangle : public DT_Convex
{
public:
    DT_Triangle(const DT_VertexBase& base, std::uint32_t i0, std::uint32_t i1, std::uint32_t i2)
        : m_base(base), m_index{i0, i1, i2}
    {
    }
    DT_Vec3 GetVertex(int k) const { return m_base[m_index[k]]; }

    double SupportValue(const DT_Vec3& v) const override;
    DT_Vec3 Support(const DT_Vec3& v) const override;
    DT_BBox GetLocalBBox() const override;
    // Both faces hit; edges and corners count; a ray in the plane misses. The
    // normal (not normalised) faces the side the ray comes from.
    bool RayCast(const DT_Vec3& source, const DT_Vec3& target, double& param, DT_Vec3& normal) const override;

private:
    const DT_VertexBase& m_base;
    std::uint32_t m_index[3];
};

class DT_Polytope : public DT_Convex
{
public:
    // Copies the indices; count must be at least 1.
    DT_Polytope(const DT_VertexBase& base, std::uint32_t count, const std::uint32_t* indices);
    std::uint32_t GetCount() const { return m_count; }
    DT_Vec3 GetVertex(std::uint32_t k) const { return m_base[m_index[k]]; }

    double SupportValue(const DT_Vec3& v) const override;
    DT_Vec3 Support(const DT_Vec3& v) const override;
    DT_BBox GetLocalBBox() const override;

private:
    const DT_VertexBase& m_base;
    std::uint32_t m_count;
    std::unique_ptr<std::uint32_t[]> m_index;
};
