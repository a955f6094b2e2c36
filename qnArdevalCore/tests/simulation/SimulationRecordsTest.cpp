/*
 * Checks three small helpers of the move simulation: the hash of an integer pair, the tracker that
 * notes when a flush is needed, and the rule that decides whether the turning spindle is on. The
 * spindle cases write an ini file and reload the debug settings, so they run on a settings
 * fixture, while the other two need no setup.
 */
#include "SettingsTestSupport.h"

#include <qnArdevalCore/simulation/HashIntPair.h>
#include <qnArdevalCore/simulation/MoveIntersectionFlushTracker.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <set>

namespace simulation_records_test
{
TEST(HashIntPair, EqualPairsHashAlikeAndOrderMatters)
{
    EXPECT_EQ(Ardeval::HashIntPair(3, -7), Ardeval::HashIntPair(3, -7));
    EXPECT_NE(Ardeval::HashIntPair(1, 2), Ardeval::HashIntPair(2, 1));
    // The set holds 40 times 40 = 1600 distinct values if no two pairs in this range collide,
    // negative numbers included.
    std::set<std::uint64_t> hashes;
    for (int a = -20; a < 20; ++a)
        for (int b = -20; b < 20; ++b)
            hashes.insert(Ardeval::HashIntPair(a, b));
    EXPECT_EQ(1600u, hashes.size());
    // h(0) = 0: the seed is the golden-ratio constant alone.
    const std::uint64_t seed = 0x9E3779B9u;
    EXPECT_EQ(seed ^ (0x9E3779B9u + (seed << 6) + (seed >> 2)), Ardeval::HashIntPair(0, 0));
}

TEST(MoveIntersectionFlushTracker, ResetKeepsTheToleranceAndThePlane)
{
    Ardeval::MoveIntersectionFlushTracker tracker(200.0f);
    EXPECT_FLOAT_EQ(0.002f, tracker.tolerance);
    EXPECT_EQ(3e38f, tracker.planeOffset);
    tracker.planeSet = true;
    tracker.flushNeeded = true;
    tracker.planeOffset = 4.0f;
    tracker.registered[7] = {1.0f, 2.0f};
    // Reset clears planeSet but leaves the offset at 4, so the offset says nothing about a plane
    // unless planeSet is true.
    tracker.Reset();
    EXPECT_FALSE(tracker.planeSet);
    EXPECT_FALSE(tracker.flushNeeded);
    EXPECT_TRUE(tracker.registered.empty());
    EXPECT_EQ(4.0f, tracker.planeOffset);
    EXPECT_FLOAT_EQ(0.002f, tracker.tolerance);
}

class TurningSpindleStateTest : public settingstest::SettingsTest
{
};

TEST_F(TurningSpindleStateTest, SettingOverridesTheMode)
{
    struct SpindleCase
    {
        const char* setting;
        int mode;
        bool detected;
        bool on;
    };
    // Setting -1 leaves the decision to the mode: 0 is off, 1 is on, 2 follows the detection.
    // Setting 0 forces off against mode 1, and 1 or 2 force on against mode 0.
    const SpindleCase cases[] = {
        {"-1", 0, true, false}, {"-1", 1, false, true}, {"-1", 2, false, false}, {"-1", 2, true, true},
        {"1", 0, false, true},  {"0", 1, true, false},  {"2", 0, true, true},    {"7", 1, false, true},
    };
    settingstest::CountingHandler handler;
    WriteIni("[DebugEngine]\n");
    Register(&handler);
    for (const SpindleCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.setting) + " mode " + std::to_string(c.mode));
        WriteIni(std::string("[DebugEngine]\nTurningSpindle=") + c.setting + "\n");
        // The new ini text counts only once the instance is reloaded.
        Ardeval::qnvEngineDebug::ReloadInstance();
        Ardeval::qnvTurningSpindleState state;
        state.mode = c.mode;
        state.turningDetected = c.detected;
        EXPECT_EQ(c.on, state.IsOn());
    }
    WriteIni("[DebugEngine]\nTurningSpindle=-1\n");
    Ardeval::qnvEngineDebug::ReloadInstance();
    Ardeval::qnvTurningSpindleState state;
    // The setting must be -1 here, since the mode has to be consulted for the unknown value 5 to
    // raise the error.
    state.mode = 5;
    geometry_test::ExpectRootMessage([&] { state.IsOn(); },
                                     L"Unknown turning mode in qnvTurningSpindleState::IsOn!");
    state.mode = 2;
    // In mode 2 a rotational stock is enough, without turningDetected being set.
    state.stockIsRotational = true;
    EXPECT_TRUE(state.IsOn());
}
} // namespace simulation_records_test
