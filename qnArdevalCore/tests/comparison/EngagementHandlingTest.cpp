// The engagement handling: angle intervals wrapped around 2 pi, the removed
// lengths and the volume estimate, the precision at start, the feed
// direction of an axial move, the log lines and the stock set-up that
// starts tracking with "DebugEngagement".
#include "EngineToolTestSupport.h"
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/comparison/qnvEngagementHandling.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

namespace engagement_handling_test
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Lists = std::vector<qnvEngagementHandling::IntervalList>;
const float kTwoPi = 6.28318530717958647692f;

struct Handling
{
    Handling() : handling(engine.GetSimulationList()->tools, engine.GetSimulationList()->additionalToolData) {}
    // Spacings 0.5 (x), 0.25 (y), 0.2 (z).
    void Start(float precision = 0.5f)
    {
        handling.StartTracking(Scaling(100, 0.5f, 50.0f, 0.0f), Scaling(100, 0.25f, 25.0f, 0.0f),
                               Scaling(100, 0.2f, 20.0f, 0.0f), precision, 0.0f, 0.0f);
    }
    // A fixed-axis move along +x around the origin, tool axis +z.
    void Move(const float (&vector)[3] = {2.0f, 0.0f, 0.0f}, float bottomZone = 0.5f, float tipRadius = 0.0f)
    {
        const float mid[3] = {0.0f, 0.0f, 0.0f};
        handling.SetMoveValues(mid, MATH::Quaternion<float>(1, 0, 0, 0), vector, bottomZone, tipRadius);
    }
    void Direction(std::uint32_t d)
    {
        handling.SetNailDirection(qnvCoordinateSelector(d));
    }
    void Nail(std::int32_t i, std::int32_t j, float from, float to, std::int32_t kind)
    {
        handling.OnNail(i, j, 0.0f, 0.0f, nullptr, nullptr, 0, from, to, nullptr, nullptr, kind);
    }
    qnvEngine engine;
    qnvEngagementHandling handling;
};

TEST(EngagementHandling, AnglesWrapAroundTwoPi)
{
    Lists lists;
    qnvEngagementHandling::AddAngles(lists, 2, 5.5f, 7.0f);
    ASSERT_EQ(3u, lists.size());
    qnvEngagementHandling::IntervalList engaged;
    qnvEngagementHandling::EngagedIntervals(lists[2], engaged);
    ASSERT_EQ(2u, engaged.size());
    EXPECT_FLOAT_EQ(0.0f, engaged[0].first);
    EXPECT_NEAR(7.0f - kTwoPi, engaged[0].second, 1e-5f);
    EXPECT_FLOAT_EQ(5.5f, engaged[1].first);
    EXPECT_FLOAT_EQ(kTwoPi, engaged[1].second);
    qnvEngagementHandling::EngagedIntervals(lists[0], engaged);
    EXPECT_TRUE(engaged.empty()) << "an untouched entry of a grown vector";
    // Negative and beyond 2 pi: moved into [0, 2 pi) first.
    Lists shifted;
    qnvEngagementHandling::AddAngles(shifted, 0, -1.0f, -0.5f);
    qnvEngagementHandling::AddAngles(shifted, 0, 2.0f * kTwoPi + 1.0f, 2.0f * kTwoPi + 1.5f);
    qnvEngagementHandling::EngagedIntervals(shifted[0], engaged);
    ASSERT_EQ(2u, engaged.size());
    EXPECT_NEAR(1.0f, engaged[0].first, 1e-5f);
    EXPECT_NEAR(kTwoPi - 1.0f, engaged[1].first, 1e-5f);
    EXPECT_NEAR(kTwoPi - 0.5f, engaged[1].second, 1e-5f);
}

TEST(EngagementHandling, PrecisionAtStart)
{
    for (float given : {0.0f, 1e-6f, -3.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(given);
        Handling h;
        h.Start(given);
        EXPECT_TRUE(h.handling.IsTracking());
        EXPECT_FLOAT_EQ(0.2f, h.handling.GetPrecision()) << "the smallest spacing";
    }
    Handling h;
    h.Start(0.3f);
    EXPECT_FLOAT_EQ(0.3f, h.handling.GetPrecision());
}

TEST(EngagementHandling, LengthsAndVolume)
{
    Handling h;
    h.Start();
    h.Move();
    h.Direction(2);
    // Kind 2: a whole interval, counted but no angles.
    h.Nail(4, 0, 1.0f, 3.0f, 2);
    h.Nail(4, 0, 1.0f, 1.5f, 2);
    float volume = 0.0f;
    Lists heights, radii;
    h.handling.GetEngagementAngles(volume, heights, radii);
    EXPECT_FLOAT_EQ(2.5f, h.handling.GetRemovedLengths()[2]);
    EXPECT_TRUE(heights.empty() && radii.empty());
    EXPECT_FLOAT_EQ(2.5f * 0.5f * 0.25f, volume) << "one direction: length times cell area, uncorrected";

    // A second and third direction bring the correction in.
    h.Direction(0);
    h.Nail(1, 1, 0.0f, 2.5f, 2);
    h.Direction(1);
    h.Nail(1, 1, 0.0f, 2.5f, 2);
    h.handling.GetEngagementAngles(volume, heights, radii);
    // All lengths equal: each area is multiplied by 1 twice.
    EXPECT_NEAR((2.5f * 0.5f * 0.25f + 2.5f * 0.25f * 0.2f + 2.5f * 0.2f * 0.5f) / 3.0f, volume, 1e-6f);

    // A stop empties the lists, the volume stays that of the lengths.
    h.Direction(2);
    h.Nail(4, 0, 1.0f, 2.0f, 0);
    h.handling.StopTracking();
    float after = 0.0f;
    h.handling.GetEngagementAngles(after, heights, radii);
    EXPECT_TRUE(heights.empty() && radii.empty());
    EXPECT_GT(after, 0.0f);
    // While stopped nothing is added.
    h.Nail(4, 0, 1.0f, 9.0f, 0);
    float still = 0.0f;
    h.handling.GetEngagementAngles(still, heights, radii);
    EXPECT_FLOAT_EQ(after, still);
}

TEST(EngagementHandling, InactiveMovesAddNothing)
{
    Handling h;
    h.Start();
    h.Direction(2);
    h.Nail(4, 0, 1.0f, 3.0f, 0);
    EXPECT_FALSE(h.handling.IsActive());
    EXPECT_FLOAT_EQ(0.0f, h.handling.GetRemovedLengths()[2]) << "no profile data: not even lengths";
}

// Z nails: the end's height is along z, i along x, j along y.
TEST(EngagementHandling, SidesAndLevels)
{
    Handling h;
    h.Start();
    h.Move();
    h.Direction(2);
    // A nail at y = +2 (left of the +x feed) whose interval end at z = 1.2 moved.
    h.Nail(0, 8, 0.0f, 1.2f, 0);
    // A nail at x = +2 (in front), the start at z = 2.6 evaluated (kind 1).
    h.Nail(4, 0, 2.6f, 4.0f, 1);
    float volume = 0.0f;
    Lists heights, radii;
    h.handling.GetEngagementAngles(volume, heights, radii);
    ASSERT_EQ(6u, heights.size()) << "levels up to floor(2.6 / 0.5)";
    const float q = std::acos(1.0f - 0.25f / 4.0f) / 2.0f;
    ASSERT_EQ(2u, heights[2].size()) << "0 lies on the left: wrapped";
    EXPECT_NEAR(0.0f, heights[2][0].first, 1e-6f);
    EXPECT_NEAR(q, heights[2][0].second, 1e-5f);
    EXPECT_NEAR(kTwoPi - q, heights[2][1].first, 1e-5f);
    ASSERT_EQ(1u, heights[5].size());
    EXPECT_NEAR(kTwoPi / 4.0f - q, heights[5][0].first, 1e-5f) << "pi / 2 in front";
    EXPECT_NEAR(kTwoPi / 4.0f + q, heights[5][0].second, 1e-5f);
    for (int level : {0, 1, 3, 4})
        EXPECT_TRUE(heights[level].empty()) << level;
    EXPECT_TRUE(radii.empty());
}

TEST(EngagementHandling, AxialMoveFeedsAlongX)
{
    Handling h;
    h.Start();
    h.Move({0.0f, 0.0f, -3.0f}, 0.0f, 0.0f);
    h.Direction(2);
    // At y = +2: the left of a +x feed, angle 0.
    h.Nail(0, 8, 0.0f, 2.2f, 0);
    float volume = 0.0f;
    Lists heights, radii;
    h.handling.GetEngagementAngles(volume, heights, radii);
    ASSERT_EQ(5u, heights.size());
    ASSERT_EQ(2u, heights[4].size());
    EXPECT_NEAR(0.0f, heights[4][0].first, 1e-6f);
}

TEST(EngagementHandling, BottomZoneGoesToTheRings)
{
    Handling h;
    h.Start();
    h.Move({2.0f, 0.0f, 0.0f}, 0.5f, 5.0f);
    h.Direction(2);
    // y = 1.5, z = 0.25: in the bottom zone, ring floor(1.5 / 0.5) = 3.
    h.Nail(0, 6, 0.0f, 0.25f, 0);
    float volume = 0.0f;
    Lists heights, radii;
    h.handling.GetEngagementAngles(volume, heights, radii);
    ASSERT_EQ(4u, radii.size());
    EXPECT_EQ(2u, radii[3].size());
    EXPECT_TRUE(heights.empty()) << "inside the ring limits: no height level";
}

TEST(EngagementHandling, BatchStartEmptiesTheLastMove)
{
    Handling h;
    h.Start();
    h.Move();
    h.Direction(2);
    h.Nail(0, 8, 0.0f, 1.2f, 0);
    h.handling.OnStartMoves(3);
    float volume = 1.0f;
    Lists heights, radii;
    h.handling.GetEngagementAngles(volume, heights, radii);
    EXPECT_TRUE(heights.empty() && radii.empty());
    EXPECT_EQ(0.0f, volume);
}

class EngagementHandlingLog : public stocktest::StockLogTest
{
};

TEST_F(EngagementHandlingLog, ResultLines)
{
    ShowDebugMessages();
    Handling h;
    h.Start();
    h.Move();
    h.Direction(2);
    h.Nail(0, 8, 0.0f, 1.2f, 0);
    ClearLog();
    h.handling.LogResults();
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(6u, lines.size());
    std::ostringstream volume;
    volume << std::setprecision(8) << 1.2f * (0.5f * 0.25f);
    EXPECT_EQ("volume: " + volume.str(), lines[0]);
    EXPECT_EQ("heightAngles:", lines[1]);
    EXPECT_EQ("", lines[2]);
    EXPECT_EQ("", lines[3]);
    const std::string deg = "\xC3\x82\xC2\xB0";
    EXPECT_EQ(0u, lines[4].find(" [0.000000" + deg + ",")) << lines[4];
    EXPECT_EQ(lines[4].size() - 1, lines[4].rfind(']')) << "the last comma removed";
    EXPECT_NE(std::string::npos, lines[4].find(deg + "], [")) << lines[4];
    EXPECT_NE(std::string::npos, lines[4].find("360.0")) << lines[4];
    EXPECT_EQ("radiusAngles:", lines[5]);
}

TEST_F(EngagementHandlingLog, StockSetUpStartsTracking)
{
    ShowDebugMessages(false, "DebugEngagement=1\nEngagementPrecision=0.25\n");
    nailneighbourtest::CutScene scene(3, nailneighbourtest::Point(0, 0, 0), nailneighbourtest::Point(12, 12, 6), 0.2f);
    qnvEngagementHandling& handling = scene.engine->GetEngagementHandling();
    EXPECT_TRUE(handling.IsTracking());
    EXPECT_FLOAT_EQ(0.25f, handling.GetPrecision());
    EXPECT_TRUE(scene.engine->GetCutState().engagementTracking) << "listed for the flute";
    scene.engine->OnSimulationEnded();
    EXPECT_FALSE(handling.IsTracking());
}
// Oracle: a flat end mill of radius 5 steps 0.4 mm along +x, its axis at
// y = 24 beside a block ending at y = 20 (radial depth 1), its tip at z = 5
// in a 10 mm high block. Every height level above the tip is engaged on the
// right of the feed, from pi - arccos(1 - 1/5) to pi, within one half width
// at each end; the volume is depth x width x length.
TEST_F(EngagementHandlingLog, SideMillingArcAndVolume)
{
    ShowDebugMessages(false, "DebugEngagement=1\nEngagementPrecision=0.5\n");
    nailneighbourtest::CutScene scene(3, nailneighbourtest::Point(0, 0, 0), nailneighbourtest::Point(20, 20, 10), 0.2f);
    qnvEngine& engine = *scene.engine;
    qnvEngagementHandling& handling = engine.GetEngagementHandling();
    ASSERT_TRUE(handling.IsTracking());
    engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(5.0, 0.0, 20.0))), 1);
    engine.Cut(nailneighbourtest::FrameAt(-10.0f, 24.0f, 5.0f), nailneighbourtest::FrameAt(10.0f, 24.0f, 5.0f));
    engine.Cut(nailneighbourtest::FrameAt(10.0f, 24.0f, 5.0f), nailneighbourtest::FrameAt(10.4f, 24.0f, 5.0f));
    ASSERT_TRUE(handling.IsActive()) << "the flute has revolved profile data";
    float volume = 0.0f;
    Lists heights, radii;
    handling.GetEngagementAngles(volume, heights, radii);
    EXPECT_NEAR(5.0f * 1.0f * 0.4f, volume, 0.05f * 2.0f);
    const float pi = kTwoPi / 2.0f;
    const float width = std::acos(1.0f - 1.0f / 5.0f);
    const float q = std::acos(1.0f - 0.04f / 25.0f) / 2.0f;
    int engagedLevels = 0;
    for (std::size_t level = 1; level < heights.size() && level < 10; ++level)
    {
        SCOPED_TRACE(level);
        if (heights[level].empty())
            continue;
        ++engagedLevels;
        const float low = heights[level].front().first, high = heights[level].back().second;
        EXPECT_LE(low, pi - width + q + 1e-3f);
        EXPECT_GE(low, pi - width - q - 1e-3f);
        EXPECT_GE(high, pi - q - 1e-3f);
        EXPECT_LE(high, pi + q + 1e-3f);
    }
    EXPECT_GE(engagedLevels, 8) << "the levels of the 5 mm cut";
}
} // namespace engagement_handling_test
