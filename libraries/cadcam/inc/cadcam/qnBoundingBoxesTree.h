#pragma once
// A fixed bounding-box tree over a list of 2D geometries or cutters, kept as
// one heap-ordered box array: node 1 is the root, node k has the children 2k
// and 2k + 1, and leaf S/2 + i belongs to element i. Searches walk it with a
// functor that supplies the query box and receives every overlapping element.
#include "cadcam/qn2dGeometry.h"
#include "cadcam/qnBoundingBox.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace cadcam
{
namespace detail
{
// misc::qnException, code 0, "qnBoundingBoxesTree::Tree has invalid size.".
[[noreturn]] void ThrowInvalidTreeSize();
} // namespace detail

// A geometry with its position in the list it was taken from.
template <typename T, template <typename> class P> struct qn2dGeometryWithIndex
{
    P<qn2dGeometry<T>> geometry;
    std::size_t index = 0;

    qn2dGeometryWithIndex() = default;
    qn2dGeometryWithIndex(const P<qn2dGeometry<T>>& g, std::size_t i) : geometry(g), index(i) {}
};

// The box an element contributes to the tree; cutters add their own overload
// (found by argument-dependent lookup) that computes a missing box first.
template <typename T> const qn2dBoundingBox<T>& GetTreeElementBox(const qn2dGeometry<T>& geometry)
{
    return geometry.GetBoundingBox();
}

template <typename T, template <typename> class P>
const qn2dBoundingBox<T>& GetTreeElementBox(const qn2dGeometryWithIndex<T, P>& element)
{
    return element.geometry->GetBoundingBox();
}

template <typename T, template <typename> class P> class qnBoundingBoxesTree
{
public:
    using Element = T;
    using ElementPointer = P<T>;
    using Box = qn2dBoundingBox<double>;

    class qnBoundingBoxTreeTraverserFunctor
    {
    public:
        // Receives every element whose box overlaps the query box, in list order.
        virtual void ProcessElement(T& element) = 0;
        virtual const Box& GetQueryBox() = 0;
        // Asked at every node entered; true ends the search.
        virtual bool IsFinished() { return false; }
        virtual ~qnBoundingBoxTreeTraverserFunctor() = default;
    };

    explicit qnBoundingBoxesTree(const std::vector<ElementPointer>& elements) : m_elements(elements)
    {
        Build();
    }
    // The same, taking the list over rather than copying its pointers.
    explicit qnBoundingBoxesTree(std::vector<ElementPointer>&& elements) : m_elements(std::move(elements))
    {
        Build();
    }
    ~qnBoundingBoxesTree() = default;

    // Every caller starts at the root, node 1.
    void Traverse(std::size_t node, qnBoundingBoxTreeTraverserFunctor& functor) const
    {
        const std::size_t size = m_boxes.size();
        const std::size_t firstLeaf = size / 2;
        while (node < size)
        {
            if (functor.IsFinished())
                return;
            const Box& box = m_boxes[node];
            if (IsEmptyBox(box) || !Overlap(box, functor.GetQueryBox()))
                return;
            if (node < firstLeaf)
            {
                Traverse(2 * node, functor);
                node = 2 * node + 1;
                continue;
            }
            const std::size_t i = node - firstLeaf;
            if (i < m_elements.size())
                functor.ProcessElement(*m_elements[i]);
            return;
        }
    }

    const std::vector<ElementPointer>& GetElements() const { return m_elements; }
    // Slot 0 is unused.
    const std::vector<Box>& GetBoxes() const { return m_boxes; }

    static bool IsEmptyBox(const Box& box)
    {
        return box.min.x == Box::kEmpty && box.min.y == Box::kEmpty && box.max.x == -Box::kEmpty &&
               box.max.y == -Box::kEmpty;
    }

    // Closed boxes without tolerance: touching counts.
    static bool Overlap(const Box& a, const Box& b)
    {
        return !(a.min.x > b.max.x || b.min.x > a.max.x || a.min.y > b.max.y || b.min.y > a.max.y);
    }

private:
    void Build()
    {
        std::size_t size = 2;
        while (size < 2 * m_elements.size())
            size *= 2;
        m_boxes.assign(size, Box());
        const std::size_t firstLeaf = size / 2;
        for (std::size_t i = 0; i < m_elements.size(); ++i)
            m_boxes[firstLeaf + i] = GetTreeElementBox(*m_elements[i]);
        if (size < 2)
            detail::ThrowInvalidTreeSize();
        for (std::size_t k = firstLeaf - 1; k >= 1; --k)
        {
            m_boxes[k] = m_boxes[2 * k];
            if (!IsEmptyBox(m_boxes[2 * k + 1]))
                m_boxes[k].Merge(m_boxes[2 * k + 1]);
        }
    }

    std::vector<ElementPointer> m_elements;
    std::vector<Box> m_boxes;
};
} // namespace cadcam
