// The linear sort of points whose coordinates lie apart: it must give the
// tolerant merge sort's sequence exactly, and refuse wherever it could not.
#include "MeshTestSupport.h"

#include <mesh/qnContainerMeshImpl.h>
#include <mesh/qnTMesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace tolerant_order_tests
{
using namespace meshtest;

namespace
{
using Mesh = cadcam::qnTMesh<float>;

// Gives the list 0, 1, ..., n-1, the starting order of both sorts. It is also what a refused sort
// must leave behind, so the refusal test compares against it.
std::vector<std::uint32_t> Identity(std::size_t n)
{
    std::vector<std::uint32_t> items(n);
    std::iota(items.begin(), items.end(), 0u);
    return items;
}

// The oracle. It sorts point numbers instead of points, so two equal points stay distinguishable
// and a sort that swapped them would show up as a different sequence.
std::vector<std::uint32_t> MergeSorted(const std::vector<P3f>& points, float tolerance)
{
    std::vector<std::uint32_t> items = Identity(points.size());
    // The comparison reads the points through the numbers being sorted; the points themselves
    // never move.
    cadcam::detail::TolerantStableSort(items, [&](std::uint32_t a, std::uint32_t b) {
        return Mesh::IsLessTolerant(points[a], points[b], tolerance);
    });
    return items;
}

bool LinearSorted(const std::vector<P3f>& points, float tolerance, std::vector<std::uint32_t>& items)
{
    // Filled before the sort is called, so that after a refusal the list shows whether anything
    // was moved.
    items = Identity(points.size());
    return cadcam::detail::SortIfSeparated(
        items, [&](std::uint32_t i) -> const P3f& { return points[i]; }, tolerance);
}

// Grid corners with every point repeated as triangles repeat them, heights on
// a coarse step, in random order: the shape of a collected terrain.
std::vector<P3f> GridSoup(std::uint32_t seed, int side, int repeats, float step, float origin)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> height(-40, 40);
    std::vector<P3f> points;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
        {
            // Drawn once per corner, so the repeats of a corner share one height up to its sign.
            // With six repeats, r = 2 and r = 5 get -z: four points at z and two at -z. A height
            // of 0 also gives -0 this way.
            const float z = static_cast<float>(height(random)) * step;
            for (int r = 0; r < repeats; ++r)
                points.emplace_back(origin + static_cast<float>(i), origin - static_cast<float>(j),
                                    r % 3 == 2 ? -z : z);
        }
    // Without the shuffle the repeats would stand side by side, with x already ascending.
    std::shuffle(points.begin(), points.end(), random);
    return points;
}
} // namespace

TEST(SortIfSeparated, GivesTheTolerantMergeSortsSequenceWhereValuesLieApart)
{
    struct Case
    {
        std::string name;
        std::vector<P3f> points;
        float tolerance;
    };
    const std::vector<Case> cases = {
        {"small grid with repeats", GridSoup(1, 5, 6, 0.25f, 0.0f), 1e-6f},
        {"terrain-sized soup across every radix digit", GridSoup(2, 160, 4, 0.001f, -80.0f), 1e-6f},
        {"zero tolerance", GridSoup(3, 40, 3, 0.5f, 3.0f), 0.0f},
        {"signed zeros are one value",
         {P3f(0.0f, -0.0f, 1.0f), P3f(-0.0f, 0.0f, 1.0f), P3f(0.0f, 0.0f, -0.0f), P3f(-0.0f, 0.0f, 0.0f),
          P3f(-1.0f, 0.0f, 0.0f)},
         1e-6f},
        // Close y values under different x are never compared by the tolerant order.
        {"close values hidden behind a coordinate before them",
         {P3f(1.0f, 1e-7f, 0.0f), P3f(0.0f, 0.0f, 5.0f), P3f(1.0f, 2.0f, 0.0f), P3f(0.0f, 0.0f, 5.0f)},
         1e-6f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> linear;
        // Checked before the sequences are compared: a refusal leaves 0, 1, 2, ... in the list,
        // and comparing that would say nothing about the sort.
        ASSERT_TRUE(LinearSorted(c.points, c.tolerance, linear));
        EXPECT_EQ(linear, MergeSorted(c.points, c.tolerance));
    }
}

TEST(SortIfSeparated, RefusesWhereTheToleranceDecidesAndLeavesTheItemsAlone)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    struct Case
    {
        std::string name;
        std::vector<P3f> points;
        float tolerance;
    };
    // Each close pair differs by about 5e-7, below its tolerance. In the z case a point with x = 7
    // stands between the two close ones, so they become neighbours only after ordering by x. The
    // negative tolerance comes with points a whole unit apart, so only the tolerance itself can
    // cause the refusal.
    const std::vector<Case> cases = {
        {"x within the tolerance", {P3f(0.0f, 0.0f, 0.0f), P3f(5e-7f, 0.0f, 0.0f)}, 1e-6f},
        {"y within the tolerance under one x", {P3f(2.0f, 1.0f, 0.0f), P3f(2.0f, 1.0000005f, 3.0f)}, 1e-6f},
        {"z within the tolerance under one x and y",
         {P3f(2.0f, 1.0f, 4.0f), P3f(7.0f, 0.0f, 0.0f), P3f(2.0f, 1.0f, 4.0000005f)},
         1e-5f},
        {"a value not a number", {P3f(0.0f, 0.0f, 0.0f), P3f(kNaN, 0.0f, 0.0f)}, 1e-6f},
        {"an infinite value", {P3f(0.0f, kInf, 0.0f), P3f(1.0f, 0.0f, 0.0f)}, 1e-6f},
        {"a negative tolerance", {P3f(1.0f, 0.0f, 0.0f), P3f(0.0f, 0.0f, 0.0f)}, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> items;
        EXPECT_FALSE(LinearSorted(c.points, c.tolerance, items));
        // The z case and the negative tolerance case are not in ascending order on input, so a
        // sort that had moved items before refusing would be seen here.
        EXPECT_EQ(items, Identity(c.points.size()));
    }
}

} // namespace tolerant_order_tests
