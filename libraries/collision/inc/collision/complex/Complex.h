#pragma once
// A complex shape: a non-convex shape made of convex parts (the triangles and
// polygons of a mesh over a vertex base), kept in a binary tree of boxes that
// is built once, in pre-order with splits at the centre of the longest box
// axis, when the shape is finished, and refitted (same grouping, new boxes)
// when its vertex base moves. The shape owns its parts; it enters itself in
// the base's list while it lives and deletes a base that owns its data
// together with itself. A shape finished without parts contains nothing: its
// box is the point at its origin and every query finds nothing in it.
// Queries (collision/complex/ComplexQueries.h) only read the shape.
#include "collision/shapes/Shape.h"

#include <cstdint>
#include <memory>
#include <vector>

class DT_VertexBase;

// A box as centre and half extents.
struct DT_CenterBox
{
    DT_Vec3 center;
    DT_Vec3 extent;

    static DT_CenterBox FromBBox(const DT_BBox& box);
    DT_BBox ToBBox() const;
    double MaxExtent() const;
};

// The union, taken on the lower/upper form of both boxes.
DT_CenterBox Union(const DT_CenterBox& a, const DT_CenterBox& b);

enum : std::uint8_t
{
    DT_LeftIsPart = 0x80,
    DT_RightIsPart = 0x40,
};

struct DT_ComplexNode
{
    DT_CenterBox leftBox;
    DT_CenterBox rightBox;
    std::uint32_t leftIndex = 0;
    std::uint32_t rightIndex = 0;
    std::uint8_t flags = 0;
};

class DT_Complex : public DT_Shape
{
public:
    explicit DT_Complex(DT_VertexBase* base);
    ~DT_Complex() override;
    DT_Complex(const DT_Complex&) = delete;
    DT_Complex& operator=(const DT_Complex&) = delete;

    // Takes the parts (in the order they were added) and builds the tree.
    void Finish(std::uint32_t count, std::unique_ptr<DT_Convex>* parts);
    // Recomputes every box bottom-up after the base's points moved.
    void Refit();

    int GetType() const override { return 0; }
    DT_BBox GetBBox(const DT_Xform& xform, double margin) const override;

    DT_VertexBase* GetBase() const { return m_base; }
    std::uint32_t GetCount() const { return m_count; }
    const DT_Convex& GetPart(std::uint32_t i) const { return *m_parts[i]; }
    const DT_ComplexNode* GetNodes() const { return m_nodes.empty() ? nullptr : m_nodes.data(); }
    const DT_CenterBox& GetRootBox() const { return m_rootBox; }
    bool RootIsPart() const { return m_rootIsPart; }

private:
    DT_VertexBase* m_base;
    std::uint32_t m_count = 0;
    std::vector<std::unique_ptr<DT_Convex>> m_parts;
    std::vector<DT_ComplexNode> m_nodes;
    DT_CenterBox m_rootBox;
    bool m_rootIsPart = false;
};
