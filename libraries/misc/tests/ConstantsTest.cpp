#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace constants_test
{
namespace
{
// Each constant is the nearest value of its type to what it names.
static_assert(misc::kTwoPi == 2.0 * misc::kPi && misc::kHalfPi == misc::kPi / 2.0, "powers of two of pi");
static_assert(misc::kDoubleEpsilon == std::numeric_limits<double>::epsilon(), "double epsilon");
static_assert(misc::kFloatEpsilon == std::numeric_limits<float>::epsilon(), "float epsilon");
static_assert(misc::kPiF == static_cast<float>(misc::kPi) &&
                  misc::kHalfPiF == static_cast<float>(misc::kHalfPi) &&
                  misc::kTwoPiF == static_cast<float>(misc::kTwoPi),
              "float roundings");

TEST(Constants, AreTheNearestDoubles)
{
    EXPECT_EQ(misc::kPi, std::acos(-1.0));
    EXPECT_EQ(misc::kPi, 4.0 * std::atan(1.0));
    // Correctly rounded quotients (IEEE division is).
    EXPECT_EQ(misc::kInvPi, 1.0 / misc::kPi);
    EXPECT_EQ(misc::kTwoOverPi, 2.0 / misc::kPi);
    EXPECT_EQ(misc::kDegToRad, misc::kPi / 180.0);
    EXPECT_EQ(misc::kRadToDeg, 180.0 / misc::kPi);
    EXPECT_EQ(misc::kPiF, 4.0f * std::atan(1.0f));
}
} // namespace
} // namespace constants_test
