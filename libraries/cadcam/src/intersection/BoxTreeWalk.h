#pragma once
// The walk of a bounding-box tree as qnBoundingBoxesTree::Traverse makes it,
// left child first, for callers that need no functor object: the visit is
// inlined and returns true to end the walk.
#include "cadcam/qnBoundingBoxesTree.h"

#include <cstddef>

namespace cadcam
{
namespace detail
{
// The walk from the root, left child first; the empty boxes are tested as such when they can meet
// the query box.
template <bool kTestEmpty, typename Tree, typename Visit>
void WalkBoxTreeFromRoot(const Tree& tree, const qn2dBoundingBox<double>& query, Visit&& visit)
{
    const auto& boxes = tree.GetBoxes();
    const std::size_t size = boxes.size();
    const std::size_t firstLeaf = size / 2;
    const std::size_t count = tree.GetElements().size();
    if (size < 2)
        return;
    // The depth is below 64, and each level keeps one right child waiting.
    std::size_t stack[64 + 2];
    std::size_t top = 0;
    std::size_t node = 1;
    for (;;)
    {
        const qn2dBoundingBox<double>& box = boxes[node];
        if (!(kTestEmpty && Tree::IsEmptyBox(box)) && Tree::Overlap(box, query))
        {
            if (node < firstLeaf)
            {
                stack[top++] = 2 * node + 1;
                node = 2 * node;
                continue;
            }
            const std::size_t i = node - firstLeaf;
            if (i < count && visit(i))
                return;
        }
        if (top == 0)
            return;
        node = stack[--top];
    }
}

// Calls visit(i) for every element i whose leaf and ancestors meet the query box.
template <typename Tree, typename Visit>
void WalkBoxTree(const Tree& tree, const qn2dBoundingBox<double>& query, Visit&& visit)
{
    // The empty box lies beyond a query box ending below its value.
    if (query.max.x < qn2dBoundingBox<double>::kEmpty)
        WalkBoxTreeFromRoot<false>(tree, query, visit);
    else
        WalkBoxTreeFromRoot<true>(tree, query, visit);
}
} // namespace detail
} // namespace cadcam
