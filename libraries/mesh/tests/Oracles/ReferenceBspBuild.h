/*
 * Builds a flat list of nodes by recursion. Each call appends its node, then either closes it as a
 * leaf with its tags, box and spheres or chooses a plane and hands the tags on to two children. A
 * triangle that crosses the plane goes to both sides, so a tag can occur in several leaves. A node
 * is appended before its children and the left side is finished first, so an inner node's left
 * child is the next entry in the list.
 */
#pragma once
// The search tree's build as first written: per node and axis the corners
// gathered through the store and std::nth_element at place 3 k / 2, the
// axis with the fewest straddling triangles, the children filled in tag
// order, depth first, one thread; each leaf triangle's bounding sphere about
// its centroid. Trees whose corners lie within the float bound only.
#include <mesh/qnTriangleBspTree.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace meshtest
{
inline std::vector<distTool::qnTriangleBspTree::NodeView>
ReferenceBspNodes(const distTool::qnBspTriangleStore& store, const std::vector<std::int32_t>& tags,
                  std::int32_t maxHandles, std::int32_t maxDepth)
{
    using distTool::qnPoint3f;
    using View = distTool::qnTriangleBspTree::NodeView;
    struct Builder
    {
        const distTool::qnBspTriangleStore& store;
        std::int32_t maxHandles;
        std::vector<View> nodes;
        // Running total of the tags in the leaves made so far. Leaves of 5 and 3 tags get offsets
        // 0 and 5, so their ranges do not overlap.
        std::size_t history = 0;

        const qnPoint3f& Corner(std::int32_t tag, int c) const
        {
            const distTool::qnBspTriangle& t =
                store.triangles[static_cast<std::size_t>(tag & distTool::kTagPositionMask)];
            return store.points[c == 0 ? t.v0 : (c == 1 ? t.v1 : t.v2)];
        }
        float Low(std::int32_t tag, std::size_t axis) const
        {
            return std::min({Corner(tag, 0)[axis], Corner(tag, 1)[axis], Corner(tag, 2)[axis]});
        }
        float High(std::int32_t tag, std::size_t axis) const
        {
            return std::max({Corner(tag, 0)[axis], Corner(tag, 1)[axis], Corner(tag, 2)[axis]});
        }

        void Split(const std::vector<std::int32_t>& tags, std::int32_t budget)
        {
            const std::size_t k = tags.size();
            // The node is kept as an index, not a reference, because the recursive calls append to
            // the vector and may move its elements.
            const std::size_t at = nodes.size();
            nodes.emplace_back();
            // A negative limit is raised to 0 before the cast, since it would otherwise become a
            // huge unsigned number and make every node a leaf.
            bool leaf = budget <= 0 || k <= static_cast<std::size_t>(std::max<std::int32_t>(maxHandles, 0));
            int chosen = 0;
            float candidate[3] = {0.0f, 0.0f, 0.0f};
            if (!leaf)
            {
                std::size_t straddle[3];
                std::size_t lefts[3];
                std::size_t rights[3];
                for (int axis = 0; axis < 3; ++axis)
                {
                    const std::size_t a = static_cast<std::size_t>(axis);
                    std::vector<float> values;
                    for (const std::int32_t tag : tags)
                        for (int c = 0; c < 3; ++c)
                            values.push_back(Corner(tag, c)[a]);
                    // There are 3 k values. For k = 3 this is place 4 of 9, the exact middle; for
                    // k = 2 it is place 3 of 6, the upper of the two middle ones.
                    const std::size_t median = (3 * k) / 2;
                    // Only the value at the median place is in its sorted position afterwards,
                    // which is all that is read.
                    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(median),
                                     values.end());
                    candidate[axis] = values[median];
                    straddle[axis] = lefts[axis] = rights[axis] = 0;
                    for (const std::int32_t tag : tags)
                    {
                        // The pair < and >= leaves no triangle out: if the lowest corner is not
                        // below the plane, the highest is at or above it. A triangle lying flat in
                        // the plane goes right only.
                        const bool goesLeft = Low(tag, a) < candidate[axis];
                        const bool goesRight = High(tag, a) >= candidate[axis];
                        lefts[axis] += goesLeft ? 1 : 0;
                        rights[axis] += goesRight ? 1 : 0;
                        straddle[axis] += (goesLeft && goesRight) ? 1 : 0;
                    }
                }
                // The strict comparison lets the lower axis win a tie, so the choice does not
                // depend on anything but the counts.
                for (int axis = 1; axis < 3; ++axis)
                    if (straddle[axis] < straddle[chosen])
                        chosen = axis;
                const double kd = static_cast<double>(k);
                // Gives up when a side would keep more than nine tenths: of 10 triangles, 9 on a
                // side still split, 10 do not. This also rules out an empty child, because then
                // the other side would hold them all.
                leaf = static_cast<double>(lefts[chosen]) / kd > 0.9 ||
                       static_cast<double>(rights[chosen]) / kd > 0.9;
            }
            if (leaf)
            {
                std::vector<qnPoint3f> corners;
                for (const std::int32_t tag : tags)
                    for (int c = 0; c < 3; ++c)
                        corners.push_back(Corner(tag, c));
                // A reference is fine in this branch, as nothing is appended to the node list
                // before the return.
                View& view = nodes[at];
                view.leaf = true;
                view.tags = tags;
                view.box = distTool::FitOrientedBox(corners.data(), corners.size());
                view.historyOffset = history;
                history += k;
                for (const std::int32_t tag : tags)
                {
                    const qnPoint3f& c0 = Corner(tag, 0);
                    const qnPoint3f& c1 = Corner(tag, 1);
                    const qnPoint3f& c2 = Corner(tag, 2);
                    const qnPoint3f centre = (c0 + c1 + c2) * (1.0f / 3.0f);
                    const auto d2 = [&centre](const qnPoint3f& c)
                    {
                        const qnPoint3f d = c - centre;
                        return d.x * d.x + d.y * d.y + d.z * d.z;
                    };
                    view.sphereCentres.push_back(centre);
                    // The radius is enlarged slightly so that rounding does not leave a corner
                    // outside. The added 1e-30 keeps it above zero when all three corners fall on
                    // the centre.
                    view.sphereRadii.push_back(std::sqrt(std::max({d2(c0), d2(c1), d2(c2)})) * (1.0f + 1e-5f) +
                                               1e-30f);
                }
                return;
            }
            nodes[at].axis = static_cast<std::uint8_t>(chosen);
            nodes[at].split = candidate[chosen];
            std::vector<std::int32_t> left;
            std::vector<std::int32_t> right;
            const std::size_t a = static_cast<std::size_t>(chosen);
            // The comparisons must be the same as in the counting above, or the children would not
            // have the sizes the choice was based on.
            for (const std::int32_t tag : tags)
            {
                if (Low(tag, a) < candidate[chosen])
                    left.push_back(tag);
                if (High(tag, a) >= candidate[chosen])
                    right.push_back(tag);
            }
            // Each level lowers the budget by one, and at 0 the node becomes a leaf whatever its
            // size, which bounds the depth of the recursion.
            Split(left, budget - 1);
            Split(right, budget - 1);
        }
    };
    Builder builder{store, maxHandles, {}, 0};
    // No tags give an empty list, not a root leaf with a box fitted to no corners.
    if (!tags.empty())
        builder.Split(tags, maxDepth);
    return builder.nodes;
}
} // namespace meshtest
