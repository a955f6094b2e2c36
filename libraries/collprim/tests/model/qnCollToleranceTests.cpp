#include <collprim/model/qnCollTolerance.h>

#include <gtest/gtest.h>

namespace qn_coll_tolerance_tests
{
namespace
{
using measures::qnUnitsFactory;

TEST(CollTolerances, FineToleranceFromTheUnitLimit)
{
    struct Case
    {
        qnUnitsFactory::Units units;
        double tolerance;
        double fine;
        double unitFactor;
    };
    const Case cases[] = {
        {qnUnitsFactory::Millimeters, 0.04, 0.0025, 1}, // a quarter would be 0.01: the limit 0.01 / 4
        {qnUnitsFactory::Millimeters, 0.004, 0.001, 1}, // a quarter of the tolerance
        {qnUnitsFactory::Inches, 0.004, 0.0001, 25},    // the limit 0.01 / (4 * 25), not 25.4
        {qnUnitsFactory::Inches, 0.0002, 0.00005, 25},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.tolerance << " in unit " << c.units);
        const cc::qnCollTolerances t(cc::qnTolerance(c.units, c.tolerance));
        EXPECT_EQ(t.tolerance, c.tolerance);
        EXPECT_EQ(t.travelLength, 1.0);
        EXPECT_DOUBLE_EQ(t.fineTolerance, c.fine);
        EXPECT_EQ(t.parameterTolerance, t.fineTolerance);
        EXPECT_EQ(t.unitFactor, c.unitFactor);
        EXPECT_DOUBLE_EQ(t.unitFineLimit, 0.01 / (4 * c.unitFactor));
    }
}

TEST(CollTolerances, TravelLengthShrinksOnlyTheParameterTolerance)
{
    cc::qnCollTolerances t(cc::qnTolerance(qnUnitsFactory::Millimeters, 0.04));
    t.SetTravelLength(0.5);
    EXPECT_EQ(t.travelLength, 0.5);
    EXPECT_EQ(t.parameterTolerance, 0.0025);
    t.SetTravelLength(4);
    EXPECT_EQ(t.parameterTolerance, 0.0025 / 4);
    // A shorter travel afterwards keeps the value of the longer one.
    t.SetTravelLength(1);
    EXPECT_EQ(t.parameterTolerance, 0.0025 / 4);
    EXPECT_EQ(t.fineTolerance, 0.0025);
}

TEST(CollTolerances, FineToleranceSteps)
{
    const cc::qnCollTolerances t(cc::qnTolerance(qnUnitsFactory::Millimeters, 0.004));
    EXPECT_EQ(t.GetFineTolerance(0), 0.001);
    EXPECT_EQ(t.GetFineTolerance(2), 0.001 / 16);
    EXPECT_EQ(t.GetFineTolerance(-1), 0.004);
}

TEST(CollTolerances, ScalingTheToleranceRescalesItsValue)
{
    cc::qnTolerance t(qnUnitsFactory::Millimeters, 0.254);
    t.ChangeUnits(qnUnitsFactory::Inches, false);
    EXPECT_EQ(t.GetUnits(), qnUnitsFactory::Inches);
    EXPECT_NEAR(t.GetValue(), 0.01, 1e-15);
    const cc::qnTolerance copy(t);
    EXPECT_EQ(copy.GetValue(), t.GetValue());
    EXPECT_EQ(copy.GetUnits(), qnUnitsFactory::Inches);
}
} // namespace
} // namespace qn_coll_tolerance_tests
