// Reconnecting paired points around a cycle, once over a plain range and
// once over a range that wraps past the array's end.
#include <qnArdevalCore/triangulation/qnvPointMatcher.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#define COUNTOF(a) (sizeof(a) / sizeof((a)[0]))
// EXPECT_TRUE expands its argument before quoting it; its inner form keeps
// COUNTOF in the failure text.

namespace Ardeval
{
TEST(PointMatcher, ConnectPoints)
{
    const std::int32_t initialPairs[] = {1, 0, 7, 6, 5, 4, 3, 2};
    const std::int32_t expectedPairs[] = {7, 2, 1, 4, 3, 6, 5, 0};
    std::int32_t pairs[8];

    std::copy(initialPairs, initialPairs + COUNTOF(initialPairs), pairs);
    std::int32_t left = 1, right = 4;
    EXPECT_EQ(2, Ardeval::PointMatcher::ConnectPoints(pairs, COUNTOF(pairs), left, right));
    GTEST_EXPECT_TRUE(std::equal(pairs, (pairs + COUNTOF(pairs)), expectedPairs));

    std::copy(initialPairs, initialPairs + COUNTOF(initialPairs), pairs);
    left = 5;
    right = 0;
    EXPECT_EQ(2, Ardeval::PointMatcher::ConnectPoints(pairs, COUNTOF(pairs), left, right));
    GTEST_EXPECT_TRUE(std::equal(pairs, (pairs + COUNTOF(pairs)), expectedPairs));
}
} // namespace Ardeval
