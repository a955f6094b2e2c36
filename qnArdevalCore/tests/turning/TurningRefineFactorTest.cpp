/*
 * Checks the helpers that choose how finely a turning grid is subdivided and that build refined
 * and radial scalings from it. The expected values follow by hand from small grids made by Grid,
 * whose last line lies at origin + (count - 1) * spacing. The debug setting
 * m_refineFactorParallelNails has a say in the factor, so the factor tests and the radial test pin
 * it with a ScopedSetting before they call.
 */
#include <qnArdevalCore/turning/qnvTurningRefineFactor.h>
#include "ScopedSettingSupport.h"

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <string>

namespace TurningRefineFactorTest
{
using Ardeval::qnvEngineDebug;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using settingstest::ScopedSetting;

Scaling Grid(int count, float spacing, float origin)
{
    return Scaling(count, spacing, float(count - 1) * spacing, origin);
}

// The text is held in a named local because begin and end must come from the same string object.
// Each element is converted to char on its own, which suits the ASCII messages compared here.
std::string Message(const misc::qnException& e)
{
    const misc::qnstring m = e.GetMessage();
    return std::string(m.begin(), m.end());
}

TEST(TurningRefineFactor, FactorFromRequestSettingAndLineCount)
{
    const Scaling grid = Grid(4000, 0.5f, -3.0f);
    struct Case
    {
        // A positive setting wins over the request, 0 discards the request and chooses by line
        // count, and -1 lets the request through. Where the line count decides, the rows agree
        // with 2000 / lines, truncated and held within 1 to 5: 401 lines give 4, 2001 give 1.
        int setting, requested;
        float lines;
        int expected;
    } cases[] = {
        {-1, 0, 100, 5},  {-1, 0, 400, 5}, {-1, 0, 401, 4}, {-1, 0, 1000, 2}, {-1, 0, 2001, 1},
        {-1, 3, 100, 3},  {0, 3, 1000, 2}, {2, 3, 100, 2},  {2, 0, 2001, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.setting) + " " + std::to_string(c.requested) + " " + std::to_string(c.lines));
        ScopedSetting<int> setting(&qnvEngineDebug::m_refineFactorParallelNails, c.setting);
        // A range on grid lines: lines - 1 spacings long.
        EXPECT_EQ(c.expected, Ardeval::GetRefineFactorIfNotSet(c.requested, -3.0f + 0.5f * 7.0f,
                                                                (c.lines - 1.0f) * 0.5f, grid));
    }
}

TEST(TurningRefineFactor, NegativeFactorThrows)
{
    const Scaling grid = Grid(100, 1.0f, 0.0f);
    // A negative setting leaves the request as it is.
    for (int setting : {-1, -3})
    {
        SCOPED_TRACE(setting);
        ScopedSetting<int> s(&qnvEngineDebug::m_refineFactorParallelNails, setting);
        try
        {
            Ardeval::GetRefineFactorIfNotSet(-1, 0.0f, 10.0f, grid);
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ("Ardeval::GetRefineFactorIfNotSet: Turning refine factor must be set to a value >= 0",
                      Message(e));
        }
    }
}

TEST(TurningRefineFactor, RefinedScalingKeepsGridLines)
{
    const Scaling grid = Grid(50, 0.25f, -1.0f);
    // On grid lines: kept.
    Scaling s = Ardeval::MakeRefinedScaling(0.5f, 2.0f, grid, 4);
    EXPECT_FLOAT_EQ(0.5f, s.origin);
    EXPECT_FLOAT_EQ(0.0625f, s.spacing);
    // A length of 2.0 at a spacing of 0.25 / 4 is 32 steps, hence 33 lines.
    EXPECT_EQ(33, s.count);
    EXPECT_FLOAT_EQ(2.0f, s.length);
    // Between lines: widened to the lines around.
    s = Ardeval::MakeRefinedScaling(0.6f, 1.8f, grid, 1);
    EXPECT_FLOAT_EQ(0.5f, s.origin);
    EXPECT_FLOAT_EQ(2.5f, s.origin + s.length);
    // 0.6 to 2.4 widens to 0.5 to 2.5, which is 8 steps of 0.25 and 9 lines.
    EXPECT_EQ(9, s.count);
    try
    {
        // A spacing of 1e-3 / 5 over 1e6 would need about 5e9 lines, more than a 32-bit count can
        // hold.
        Ardeval::MakeRefinedScaling(0.0f, 1e6f, Grid(10, 1e-3f, 0.0f), 5);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(0u, Message(e).find("Impossible to create: "));
    }
}

TEST(TurningRefineFactor, RadialRangeOfTheCrossSection)
{
    // With -1 the requested factor stands, so the 2 passed below must still be 2 afterwards.
    ScopedSetting<int> setting(&qnvEngineDebug::m_refineFactorParallelNails, -1);
    struct Case
    {
        Scaling a, b;
        // rMax reaches one spacing beyond the outermost line on both axes, rMin does not: -5 to 5
        // counts as 6, giving sqrt(36 + 36) = sqrt(72).
        float rMin, rMax;
    } cases[] = {
        // Both span the axis: from 0 to the farthest corner.
        {Grid(11, 1.0f, -5.0f), Grid(11, 1.0f, -5.0f), 0.0f, std::sqrt(72.0f)},
        // Only the first spans it: the second's nearer end.
        {Grid(11, 1.0f, -5.0f), Grid(5, 1.0f, 2.0f), 2.0f, std::sqrt(36.0f + 49.0f)},
        // Neither: the nearest corner.
        {Grid(3, 1.0f, 3.0f), Grid(3, 1.0f, 4.0f), 5.0f, std::sqrt(36.0f + 49.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rMin);
        const Ardeval::qnvRadialRange r = Ardeval::GetRadialRange({c.a, c.b});
        EXPECT_FLOAT_EQ(c.rMin, r.rMin);
        EXPECT_FLOAT_EQ(c.rMax, r.rMax);
        std::int32_t factor = 2;
        const Scaling radial = Ardeval::MakeRadialScaling({c.a, c.b}, factor);
        EXPECT_EQ(2, factor);
        EXPECT_FLOAT_EQ(0.5f, radial.spacing);
        EXPECT_LE(radial.origin, c.rMin);
        EXPECT_GE(radial.origin + radial.length, c.rMax - 1e-4f);
    }
    // The coarser grid is the base.
    EXPECT_FLOAT_EQ(2.0f, Ardeval::GetRadialRange({Grid(3, 2.0f, 0.0f), Grid(3, 1.0f, 0.0f)}).base.spacing);
}

TEST(TurningRefineFactor, GridMeasures)
{
    const Scaling x = Grid(11, 1.0f, -20.0f), y = Grid(21, 2.0f, 0.0f), z = Grid(5, 0.5f, 3.0f);
    // y runs from 0 to 40 and decides both measures. In the last check it is shortened to 1 to 3,
    // and the -20 of x counts by its absolute value.
    EXPECT_FLOAT_EQ(40.0f, Ardeval::GetMaxScalingLength(x, y, z));
    EXPECT_FLOAT_EQ(40.0f, Ardeval::GetMaxAbsCoordinate(x, y, z));
    EXPECT_FLOAT_EQ(20.0f, Ardeval::GetMaxAbsCoordinate(x, Grid(3, 1.0f, 1.0f), z));
}
} // namespace TurningRefineFactorTest
