/*
 * Checks a value holder that refuses numbers outside its range: SetValue either stores the number
 * or throws and leaves the old one in place. Both tests read the value back after a refused call.
 */
#include <cadcam/qnClampedValue.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace clamped_value_tests
{
namespace
{
TEST(ClampedValueTest, BoundsAreInclusiveAndRejectionsKeepTheValue)
{
    misc::qnClampedValue<double> angle(0.0, 360.0, 10.0);
    EXPECT_EQ(angle.GetMin(), 0.0);
    EXPECT_EQ(angle.GetMax(), 360.0);
    angle.SetValue(360.0);
    EXPECT_EQ(angle.GetValue(), 360.0);
    angle.SetValue(0.0);
    EXPECT_EQ(angle.GetValue(), 0.0);

    try
    {
        // The exception must carry the range and the refused number, both as fields and in its
        // text.
        angle.SetValue(400.0);
        FAIL() << "no exception";
    }
    catch (const misc::qnRangeException<double>& e)
    {
        EXPECT_EQ(std::wstring(e.GetMessage()),
                  L"Given value (400.000000) is greater than allowed max value (360.000000)");
        EXPECT_EQ(e.GetMin(), 0.0);
        EXPECT_EQ(e.GetMax(), 360.0);
        EXPECT_EQ(e.GetValue(), 400.0);
    }
    EXPECT_EQ(angle.GetValue(), 0.0);
    // The lower bound is exact: even a tiny negative number is refused, with no tolerance.
    EXPECT_THROW(angle.SetValue(-1e-300), misc::qnRangeException<double>);
    EXPECT_EQ(angle.GetValue(), 0.0);
}

TEST(ClampedValueTest, NaNPassesAndIsStored)
{
    misc::qnClampedValue<float> value(-1.0f, 1.0f, 0.5f);
    // NaN is neither below the minimum nor above the maximum, so readers of the value cannot rely
    // on it being in range.
    value.SetValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(value.GetValue()));
    EXPECT_THROW(value.SetValue(2.0f), misc::qnRangeException<float>);
    EXPECT_TRUE(std::isnan(value.GetValue()));
}
} // namespace
} // namespace clamped_value_tests
