/*
 * Checks two small geometry helpers that change their first argument in place: one cuts a range
 * out of a list of intervals, the other clips a box by another box. A table runs each range
 * against the same three intervals, and the box test feeds the result of its first clip into the
 * second.
 */
#include <qnArdevalCore/meshcut/IntersectBoxInPlace.h>
#include <qnArdevalCore/rendering/SubtractIntervalFromNail.h>

#include <gtest/gtest.h>

#include <string>

namespace subtract_interval_from_nail_test
{
using Intervals = std::vector<std::pair<float, float>>;

TEST(SubtractIntervalFromNail, ShortensSplitsAndDeletes)
{
    struct SubtractCase
    {
        float lo;
        float hi;
        Intervals after;
    };
    const Intervals start = {{0, 1}, {2, 3}, {4, 5}};
    // A reversed range such as 3 to 2 changes nothing, and removing exactly 2 to 3 leaves no empty
    // interval behind.
    const SubtractCase cases[] = {
        {0.5f, 0.7f, {{0, 0.5f}, {0.7f, 1}, {2, 3}, {4, 5}}},
        {0.5f, 2.5f, {{0, 0.5f}, {2.5f, 3}, {4, 5}}},
        {-1, 2.5f, {{2.5f, 3}, {4, 5}}},
        {0.5f, 6, {{0, 0.5f}}},
        {-1, 6, {}},
        {1.2f, 1.8f, {{0, 1}, {2, 3}, {4, 5}}},
        {6, 7, {{0, 1}, {2, 3}, {4, 5}}},
        {-3, -2, {{0, 1}, {2, 3}, {4, 5}}},
        {2, 3, {{0, 1}, {4, 5}}},
        {2.5f, 3, {{0, 1}, {2, 2.5f}, {4, 5}}},
        {1.5f, 4.5f, {{0, 1}, {4.5f, 5}}},
        {3, 2, {{0, 1}, {2, 3}, {4, 5}}},
    };
    for (const SubtractCase& c : cases)
    {
        SCOPED_TRACE("[" + std::to_string(c.lo) + ", " + std::to_string(c.hi) + ")");
        Intervals intervals = start;
        Ardeval::SubtractIntervalFromNail(intervals, c.lo, c.hi);
        EXPECT_EQ(c.after, intervals);
    }
    Intervals full = {{-3.4028235e38f, 3.4028235e38f}};
    Ardeval::SubtractIntervalFromNail(full, 1, 2);
    EXPECT_EQ(Intervals({{-3.4028235e38f, 1}, {2, 3.4028235e38f}}), full);
}

TEST(IntersectBoxInPlace, DisjointBoxesCollapseToAPoint)
{
    using Box = cadcam::qn3dBoundingBox<float>;
    using P = cadcam::qnTPoint3d<float>;
    Box box(P(0, 0, 0), P(10, 10, 10));
    Ardeval::IntersectBoxInPlace(box, Box(P(5, -5, 2), P(20, 5, 8)));
    EXPECT_EQ(Box(P(5, 0, 2), P(10, 5, 8)), box);
    // The x ranges 5..10 and 11..12 do not meet. Both corners then become the larger minimum (11,
    // 1, 3), also in y and z, where the boxes do overlap.
    Ardeval::IntersectBoxInPlace(box, Box(P(11, 1, 3), P(12, 2, 4)));
    EXPECT_EQ(P(11, 1, 3), box.min);
    EXPECT_EQ(P(11, 1, 3), box.max);
}
} // namespace subtract_interval_from_nail_test
