// The box merger against a model that groups boxes per axis as connected
// components of their overlap graph, on random sets, plus its edge cases.
#include <qnArdevalCore/rendering/qnvBoundingBoxMerger.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <random>
#include <tuple>
#include <vector>

namespace bounding_box_merger_test
{
using Box = cadcam::qn3dBoundingBox<float>;
using Point = cadcam::qnTPoint3d<float>;

// Axis 0 is x and 1 is y; any other value reads z.
float Lo(const Box& b, int axis)
{
    return axis == 0 ? b.min.x : axis == 1 ? b.min.y : b.min.z;
}
float Hi(const Box& b, int axis)
{
    return axis == 0 ? b.max.x : axis == 1 ? b.max.y : b.max.z;
}

// The model: on each axis the components of the graph that links two boxes
// when each one's minimum is at most the tolerance plus the other's maximum;
// a component of one box or on the last axis becomes one union.
void Model(const std::vector<Box>& boxes, int axis, int axes, float tolerance, std::vector<Box>& out)
{
    // A breadth-first search collects each component. Boxes that do not meet directly still join
    // through a third: with tolerance 0, [0, 2], [2, 4] and [4, 6] on one axis form one component.
    std::vector<bool> seen(boxes.size(), false);
    for (std::size_t start = 0; start < boxes.size(); ++start)
    {
        if (seen[start])
            continue;
        std::vector<Box> component;
        std::deque<std::size_t> queue{start};
        // A box is marked when it enters the queue, not when it leaves, so it cannot be queued
        // twice and end up in two components.
        seen[start] = true;
        while (!queue.empty())
        {
            const std::size_t i = queue.front();
            queue.pop_front();
            component.push_back(boxes[i]);
            for (std::size_t j = 0; j < boxes.size(); ++j)
                if (!seen[j] && Lo(boxes[i], axis) <= tolerance + Hi(boxes[j], axis) &&
                    Lo(boxes[j], axis) <= tolerance + Hi(boxes[i], axis))
                {
                    seen[j] = true;
                    queue.push_back(j);
                }
        }
        // Only the members of this component go on to the next axis, and earlier axes are not
        // tried again. The axis grows with each call, which ends the recursion after at most axes
        // levels.
        if (component.size() > 1 && axis + 1 < axes)
            Model(component, axis + 1, axes, tolerance, out);
        else
        {
            Box merged = component.front();
            for (const Box& b : component)
                merged += b;
            out.push_back(merged);
        }
    }
}

std::array<float, 6> Key(const Box& b)
{
    return {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
}

// Sorting makes the comparison independent of the order in which the merger leaves its boxes.
// Duplicates stay in the list, so the number of boxes is compared as well.
std::vector<std::array<float, 6>> AsSet(const std::vector<Box>& boxes)
{
    std::vector<std::array<float, 6>> keys;
    for (const Box& b : boxes)
        keys.push_back(Key(b));
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(BoundingBoxMerger, AgreesWithComponentModelOnRandomSets)
{
    // The fixed seed lets the round number in a failure message lead back to the same boxes with
    // the same compiler and standard library.
    std::mt19937 random(20261230);
    // Whole numbers up to 20 and the three tolerances are exact in float, so the unions can be
    // compared for equality. Tolerance 0.5 links the same whole-number boxes as 0, while 1 also
    // links boxes with a gap of 1.
    std::uniform_int_distribution<int> count(1, 12), coordinate(0, 20);
    for (const float tolerance : {0.0f, 0.5f, 1.0f})
        for (int axes = 2; axes <= 3; ++axes)
            for (int round = 0; round < 2000; ++round)
            {
                std::vector<Box> boxes(static_cast<std::size_t>(count(random)));
                for (Box& b : boxes)
                    b = Box(Point(float(coordinate(random)), float(coordinate(random)), float(coordinate(random))),
                            Point(float(coordinate(random)), float(coordinate(random)), float(coordinate(random))));
                std::vector<Box> expected;
                Model(boxes, 0, axes, tolerance, expected);
                // The merger works in place, so it gets a copy and the input stays as the model
                // saw it.
                std::vector<Box> merged = boxes;
                const Ardeval::qnvBoundingBoxMerger merger(tolerance);
                if (axes == 3)
                    merger.Merge3d(merged);
                else
                    merger.Merge2d(merged);
                ASSERT_EQ(AsSet(expected), AsSet(merged)) << "tolerance " << tolerance << " axes " << axes
                                                          << " round " << round;
                // Checks the result without the model: two boxes left over must be apart on at
                // least one of the axes used. For Merge2d only x and y count, so boxes that differ
                // in z alone should have been merged.
                for (std::size_t i = 0; i < merged.size(); ++i)
                    for (std::size_t j = i + 1; j < merged.size(); ++j)
                    {
                        bool apart = false;
                        // The strict comparison is the exact opposite of the model's link, so a
                        // gap equal to the tolerance does not count as apart.
                        for (int axis = 0; axis < axes; ++axis)
                            apart = apart || Lo(merged[i], axis) > tolerance + Hi(merged[j], axis) ||
                                    Lo(merged[j], axis) > tolerance + Hi(merged[i], axis);
                        ASSERT_TRUE(apart) << "boxes " << i << " and " << j << " of round " << round;
                    }
            }
}

TEST(BoundingBoxMerger, EdgeCases)
{
    const Ardeval::qnvBoundingBoxMerger exact(0.0f);
    // Touching boxes merge without tolerance.
    std::vector<Box> touching{Box(Point(0, 0, 0), Point(1, 1, 1)), Box(Point(1, 0, 0), Point(2, 1, 1))};
    // The first box ends at x = 1 and the second begins there, and 1 <= 0 + 1 holds.
    exact.Merge3d(touching);
    ASSERT_EQ(1u, touching.size());
    EXPECT_EQ(Box(Point(0, 0, 0), Point(2, 1, 1)), touching[0]);

    // Separate boxes in ascending order keep it.
    const std::vector<Box> apart{Box(Point(0, 0, 0), Point(1, 1, 1)), Box(Point(2, 5, 0), Point(3, 6, 1)),
                                 Box(Point(4, 0, 0), Point(5, 1, 1))};
    std::vector<Box> merged = apart;
    exact.Merge3d(merged);
    // Compares the vectors directly and not through AsSet, because here the order itself is under
    // test.
    EXPECT_EQ(apart, merged);

    // Apart along x on the second axis' runs: x overlap only is not enough.
    std::vector<Box> column{Box(Point(0, 0, 0), Point(1, 1, 1)), Box(Point(0, 3, 0), Point(1, 4, 1))};
    // Both boxes span x from 0 to 1 and form one component there. On y the first ends at 1 and the
    // second begins at 3, which splits them again.
    exact.Merge2d(column);
    EXPECT_EQ(2u, column.size());

    std::vector<Box> none;
    // An empty list must pass through without any access to a first box.
    exact.Merge3d(none);
    EXPECT_TRUE(none.empty());
}
} // namespace bounding_box_merger_test
