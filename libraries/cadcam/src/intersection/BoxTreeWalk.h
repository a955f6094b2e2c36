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
// Calls visit(i) for every element i whose leaf and ancestors meet the query box.
template <typename Tree, typename Visit>
void WalkBoxTree(const Tree& tree, const qn2dBoundingBox<double>& query, Visit&& visit)
{
    const auto& boxes = tree.GetBoxes();
    const std::size_t size = boxes.size();
    const std::size_t firstLeaf = size / 2;
    const std::size_t count = tree.GetElements().size();
    // The depth is below 64, and each level keeps one right child waiting.
    std::size_t stack[2 * 64 + 2];
    std::size_t top = 0;
    stack[top++] = 1;
    while (top > 0)
    {
        const std::size_t node = stack[--top];
        if (node >= size)
            continue;
        const qn2dBoundingBox<double>& box = boxes[node];
        if (Tree::IsEmptyBox(box) || !Tree::Overlap(box, query))
            continue;
        if (node < firstLeaf)
        {
            stack[top++] = 2 * node + 1;
            stack[top++] = 2 * node;
            continue;
        }
        const std::size_t i = node - firstLeaf;
        if (i < count && visit(i))
            return;
    }
}
} // namespace detail
} // namespace cadcam
