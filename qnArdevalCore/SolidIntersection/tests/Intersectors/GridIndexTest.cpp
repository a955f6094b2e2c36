// The local indices of an interleaved axis against an oracle in long double:
// every step (thread count) and offset, small indices on both sides of 0 and
// indices at the ends of the int32 range, where the quotient is clamped.
#include "../../src/qnvSIGridIndex.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace si_grid_index_test
{
using Ardeval::SI::FirstLocalAt;
using Ardeval::SI::LastLocalAt;

// The quotient (J - offset) / step is exact or at least 1 / step from an
// integer, far beyond the long double's error at these magnitudes.
std::int32_t Clamped(long double k)
{
    return k < INT_MIN ? INT_MIN : k > INT_MAX ? INT_MAX : std::int32_t(k);
}
std::int32_t FirstOracle(std::int32_t J, std::int32_t step, std::int32_t offset)
{
    return Clamped(std::ceil((static_cast<long double>(J) - offset) / step));
}
std::int32_t LastOracle(std::int32_t J, std::int32_t step, std::int32_t offset)
{
    return Clamped(std::floor((static_cast<long double>(J) - offset) / step));
}

TEST(GridIndex, LocalIndicesOfEveryInterleavingMatchTheOracle)
{
    std::vector<std::int32_t> indices;
    for (std::int32_t J = -70; J <= 70; ++J)
        indices.push_back(J);
    for (std::int32_t d = 0; d <= 40; ++d)
    {
        indices.push_back(INT_MAX - d);
        indices.push_back(INT_MIN + d);
    }
    for (std::int32_t step : {1, 2, 3, 5, 8, 15, 16, 64})
        for (std::int32_t offset = 0; offset < step; ++offset)
            for (std::int32_t J : indices)
            {
                SCOPED_TRACE(::testing::Message() << "J " << J << ", step " << step << ", offset " << offset);
                ASSERT_EQ(FirstOracle(J, step, offset), FirstLocalAt(J, step, offset));
                ASSERT_EQ(LastOracle(J, step, offset), LastLocalAt(J, step, offset));
            }
}
} // namespace si_grid_index_test
