/*
 * Builds and maintains a binary tree of boxes over the convex parts of a complex shape. Finish
 * takes over the parts, computes their boxes and lets the builder split them into nodes; Refit
 * later renews the boxes without changing the tree. Nodes lie in one array with the root at 0 and
 * children behind their parents, an order Refit depends on. A shape with one part has no nodes,
 * and its root box belongs to the part itself.
 */
#include "collision/complex/Complex.h"

#include "collision/shapes/VertexBase.h"

#include <algorithm>
#include <cmath>

DT_CenterBox DT_CenterBox::FromBBox(const DT_BBox& box)
{
    DT_CenterBox c;
    for (int i = 0; i < 3; ++i)
    {
        c.center[i] = (box.range[i].lower + box.range[i].upper) / 2;
        c.extent[i] = (box.range[i].upper - box.range[i].lower) / 2;
    }
    return c;
}

DT_BBox DT_CenterBox::ToBBox() const
{
    DT_BBox box;
    for (int i = 0; i < 3; ++i)
        box.range[i] = {center[i] - extent[i], center[i] + extent[i]};
    return box;
}

double DT_CenterBox::MaxExtent() const
{
    return std::max(extent.x, std::max(extent.y, extent.z));
}

DT_CenterBox Union(const DT_CenterBox& a, const DT_CenterBox& b)
{
    // Centre and extent cannot be merged directly, so the boxes are compared by their lower and
    // upper ends.
    const DT_BBox ba = a.ToBBox();
    const DT_BBox bb = b.ToBBox();
    DT_BBox u;
    for (int i = 0; i < 3; ++i)
        u.range[i] = {std::min(ba.range[i].lower, bb.range[i].lower),
                      std::max(ba.range[i].upper, bb.range[i].upper)};
    return DT_CenterBox::FromBBox(u);
}

namespace
{
// Works on a permutation of part numbers, so the parts and their boxes stay where they are. The
// node array must have its full size beforehand: Split keeps references into it while it recurses.
class TreeBuilder
{
public:
    TreeBuilder(std::vector<DT_ComplexNode>& nodes, const std::vector<DT_CenterBox>& boxes)
        : m_nodes(nodes), m_boxes(boxes), m_index(boxes.size())
    {
        for (std::size_t i = 0; i < m_index.size(); ++i)
            m_index[i] = static_cast<std::uint32_t>(i);
    }

    // Fills one node for the parts at [first, last) of the permutation, which must be at least
    // two. The range is cut at the middle of its box along the longest axis, the earlier axis
    // winning a tie.
    void Split(std::uint32_t node, std::uint32_t first, std::uint32_t last, const DT_CenterBox& box)
    {
        const double ex = std::fabs(box.extent.x);
        const double ey = std::fabs(box.extent.y);
        const double ez = std::fabs(box.extent.z);
        int axis;
        if (ey > ex)
            axis = ez > ey ? 2 : 1;
        else
            axis = ez > ex ? 2 : 0;
        const double pivot = box.center[axis];

        std::uint32_t i = first;
        std::uint32_t j = last;
        // Centres below the pivot gather in front, the others, including those equal to it,
        // behind. The element swapped in from the back is untested, so i stays.
        while (i < j)
        {
            if (pivot > m_boxes[m_index[i]].center[axis])
                ++i;
            else
                std::swap(m_index[i], m_index[--j]);
        }
        // Both halves must hold a part, or the recursion would not end. For the range 4 to 7 with
        // equal centres the cut falls at 5.
        std::uint32_t mid = j;
        // All centres on one side (for example all equal): split the range in two.
        if (mid == first || mid == last)
            mid = (first + last) / 2;

        const DT_CenterBox leftBox = UnionOf(first, mid);
        const DT_CenterBox rightBox = UnionOf(mid, last);
        m_nodes[node].leftBox = leftBox;
        m_nodes[node].rightBox = rightBox;
        m_nodes[node].flags = 0;
        // A single part is a leaf; a range is numbered when its turn comes, so
        // the left subtree is complete before the right child gets a number.
        const auto child = [&](std::uint32_t from, std::uint32_t to, const DT_CenterBox& childBox,
                               std::uint8_t partFlag, std::uint32_t& index)
        {
            if (to - from == 1)
            {
                m_nodes[node].flags |= partFlag;
                index = m_index[from];
                return;
            }
            // A child gets its number after its parent and so a higher one. With four parts cut
            // two and two, the root is 0, the left node 1 and the right node 2.
            const std::uint32_t number = m_counter++;
            index = number;
            Split(number, from, to, childBox);
        };
        child(first, mid, leftBox, DT_LeftIsPart, m_nodes[node].leftIndex);
        child(mid, last, rightBox, DT_RightIsPart, m_nodes[node].rightIndex);
    }

private:
    DT_CenterBox UnionOf(std::uint32_t first, std::uint32_t last) const
    {
        DT_CenterBox box = m_boxes[m_index[first]];
        for (std::uint32_t k = first + 1; k < last; ++k)
            box = Union(box, m_boxes[m_index[k]]);
        return box;
    }

    std::vector<DT_ComplexNode>& m_nodes;
    const std::vector<DT_CenterBox>& m_boxes;
    std::vector<std::uint32_t> m_index;
    // Number 0 is the root, which the caller passes to Split itself.
    std::uint32_t m_counter = 1;
};
} // namespace

DT_Complex::DT_Complex(DT_VertexBase* base) : m_base(base)
{
    if (m_base != nullptr)
        m_base->AddComplex(this);
}

DT_Complex::~DT_Complex()
{
    // The parts go before the base, so none of them outlives it, and the shape signs off before an
    // owned base is deleted.
    m_parts.clear();
    if (m_base != nullptr)
    {
        m_base->RemoveComplex(this);
        if (m_base->IsOwner())
            delete m_base;
    }
}

// Moves the parts out of the caller's array, and none of them may be null. Part numbers are the
// positions in that array, and the leaves of the tree refer to them.
void DT_Complex::Finish(std::uint32_t count, std::unique_ptr<DT_Convex>* parts)
{
    m_count = count;
    m_parts.clear();
    m_parts.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        m_parts.push_back(std::move(parts[i]));
    m_nodes.clear();
    if (count == 0)
    {
        m_rootBox = DT_CenterBox();
        m_rootIsPart = false;
        return;
    }
    std::vector<DT_CenterBox> boxes(count);
    for (std::uint32_t i = 0; i < count; ++i)
        boxes[i] = DT_CenterBox::FromBBox(m_parts[i]->GetLocalBBox());
    m_rootBox = boxes[0];
    for (std::uint32_t i = 1; i < count; ++i)
        m_rootBox = Union(m_rootBox, boxes[i]);
    m_rootIsPart = count == 1;
    if (count > 1)
    {
        // A binary tree with n leaves has n - 1 inner nodes, so 5 parts need 4.
        m_nodes.resize(count - 1);
        TreeBuilder(m_nodes, boxes).Split(0, 0, count, m_rootBox);
    }
}

void DT_Complex::Refit()
{
    if (m_count == 0)
        return;
    // Backwards, because a child's number is higher than its parent's: both boxes of a child node
    // are renewed before the parent joins them.
    for (std::uint32_t k = static_cast<std::uint32_t>(m_nodes.size()); k-- > 0;)
    {
        DT_ComplexNode& node = m_nodes[k];
        node.leftBox = (node.flags & DT_LeftIsPart)
                           ? DT_CenterBox::FromBBox(m_parts[node.leftIndex]->GetLocalBBox())
                           : Union(m_nodes[node.leftIndex].leftBox, m_nodes[node.leftIndex].rightBox);
        node.rightBox = (node.flags & DT_RightIsPart)
                            ? DT_CenterBox::FromBBox(m_parts[node.rightIndex]->GetLocalBBox())
                            : Union(m_nodes[node.rightIndex].leftBox, m_nodes[node.rightIndex].rightBox);
    }
    m_rootBox = m_count == 1 ? DT_CenterBox::FromBBox(m_parts[0]->GetLocalBBox())
                             : Union(m_nodes[0].leftBox, m_nodes[0].rightBox);
}

DT_BBox DT_Complex::GetBBox(const DT_Xform& xform, double margin) const
{
    // An empty shape has the extent 0 box at its origin.
    const DT_Vec3 c = xform(m_rootBox.center);
    // The absolute matrix gives the half size of the turned box along the world axes. Half sizes 1
    // and 1 turned by 45 degrees give about 1.41 each, which encloses the shape but need not fit
    // it tightly.
    const DT_Vec3 e = Absolute(xform.basis) * m_rootBox.extent;
    DT_BBox box;
    for (int i = 0; i < 3; ++i)
        box.range[i] = {c[i] - e[i] - margin, c[i] + e[i] + margin};
    return box;
}
