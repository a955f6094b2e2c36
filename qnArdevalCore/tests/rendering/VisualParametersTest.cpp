// The visual parameters: defaults, the colour-scheme views and their default
// entries, the draw-mode state machine, the small algorithms, and the
// effective tolerances and safety distances with their setting overrides.
#include "RecordingWorkpiece.h"
#include "ScopedSettingSupport.h"

#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <misc/qnException.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace visual_parameters_test
{
using Ardeval::qnvColorData;
using Ardeval::qnvEngineDebug;
using Ardeval::qnvParameters;
using settingstest::ScopedSetting;

// Checks the visual parameter object through its public fields and getters, with a new object in
// each test so that earlier changes cannot carry over. Fixed defaults come first, then the
// colour-scheme views, which must share the schemes held by the object's vertex data visualizer.
// Table-driven loops follow for the draw-mode states and the tool element flags. The last two
// tests cover values with several sources: a scoped engine setting comes before the stored value,
// and an element marked unset with 3e38 falls back to the general value. Colours are compared as
// packed words, and a mismatch prints the channels as numbers.
void ExpectRgba(const qnvColorData& expected, const qnvColorData& got)
{
    EXPECT_EQ(expected.ToWord(), got.ToWord()) << int(got.red) << ' ' << int(got.green) << ' ' << int(got.blue) << ' '
                                               << int(got.alpha);
}

TEST(VisualParameters, FreshObjectHoldsTheDefaults)
{
    qnvParameters p;
    EXPECT_EQ(1.0f, p.GetPrecision());
    // The value 3e38f marks a tolerance as unset, so a fresh object leaves these to be worked out
    // by the getters, while cuttingTolerance and the safety distances start at a real 0.
    for (float v : {float(p.collisionTolerance), float(p.fluteCollisionTolerance), float(p.shaftCollisionTolerance),
                    float(p.arborCollisionTolerance), float(p.holderCollisionTolerance),
                    float(p.rapidCollisionTolerance), float(p.rapidAccelerationTolerance)})
        EXPECT_EQ(3e38f, v);
    EXPECT_EQ(0.0f, float(p.cuttingTolerance));
    EXPECT_EQ(3e38f, float(p.initialStockTolerance));
    for (float v : {float(p.safetyDistance), float(p.fluteSafetyDistance), float(p.shaftSafetyDistance),
                    float(p.arborSafetyDistance), float(p.holderSafetyDistance)})
        EXPECT_EQ(0.0f, v);
    EXPECT_TRUE(p.workpieceShown);
    EXPECT_FALSE(p.toolShown);
    EXPECT_FALSE(p.targetsShown);
    for (int k = 0; k < 64; ++k)
        EXPECT_TRUE(p.targetVisibility[k]) << k;
    EXPECT_EQ(1, p.dataModel);
    EXPECT_EQ(0u, p.drawModeState.Get());
    EXPECT_EQ(2, p.turningSpindleMode);
    EXPECT_TRUE(p.toolBehavior.Flute.RemovesMaterial);
    EXPECT_FALSE(p.toolBehavior.Shaft.RemovesMaterial);
    // This default is taken from the engine settings, so it is compared with the setting in force
    // and not with a fixed number.
    EXPECT_EQ(qnvEngineDebug::GetInstance()->m_MaxNumberOfGougesToReport.value, p.maxGougeExcessReportSize);
    ExpectRgba(qnvColorData(255, 128, 128, 255), p.targetColor);
    ExpectRgba(qnvColorData(255, 255, 255, 255), p.secondColor);
    ExpectRgba(qnvColorData(0, 51, 153, 255), p.holderColor);
    EXPECT_TRUE(p.experimentalSettings.m_enableSharpEdges);
    EXPECT_EQ(32, p.experimentalSettings.m_subVolumeSize);
    const Ardeval::qnvVertexDataVisualizer& v = *p.GetVertexDataVisualizer();
    ExpectRgba(qnvColorData(227, 200, 127, 255), v.GetDefaultColor());
    ExpectRgba(qnvColorData(0, 0, 0, 255), v.GetSharpEdgeColor());
    EXPECT_EQ(1, v.GetColoringMode());
    EXPECT_TRUE(v.GetShowColorEdges());
    EXPECT_EQ(1, v.GetMeshQuality());
}

TEST(VisualParameters, ColorSchemeViewsByDrawMode)
{
    qnvParameters p;
    qnDravikArdevalColorScheme* tool = p.GetColorScheme(2);
    // Modes without a scheme of their own, negative and too large ones included, must give the
    // view of mode 2 and not a null pointer.
    for (int mode : {0, 8, 9, 10, 99, -3})
        EXPECT_EQ(tool, p.GetColorScheme(mode)) << mode;
    // Modes 1 and 13 hold the same limit values, as the loop at the end of the test shows, yet
    // each has its own view.
    EXPECT_NE(p.GetColorScheme(1), p.GetColorScheme(13));
    const int modes[] = {1, 13, 3, 4, 5, 6, 7, 12, 11, 14};
    for (int mode : modes)
    {
        SCOPED_TRACE(mode);
        // The cast is unchecked, so it relies on each listed mode returning this interface type.
        auto* view = static_cast<Ardeval::qnvColorSchemeIface*>(p.GetColorScheme(mode));
        EXPECT_NE(tool, view);
        EXPECT_EQ(mode, view->GetDrawMode());
        // Addresses are compared, not contents: the view must refer to the visualizer's own
        // scheme, so that an edit made through one is seen through the other.
        EXPECT_EQ(&p.GetVertexDataVisualizer()->GetSchemeForDrawMode(mode), view->GetScheme());
    }
    float v1 = 0, v13 = 0, r = 0, g = 0, b = 0;
    ASSERT_EQ(9, p.GetColorScheme(1)->GetItemCount());
    for (int k = 0; k < 9; ++k)
    {
        // The colours are read into shared variables and overwritten by the next call; just the
        // limit values of the two modes are compared.
        p.GetColorScheme(1)->GetItemData(k, v1, r, g, b);
        p.GetColorScheme(13)->GetItemData(k, v13, r, g, b);
        EXPECT_EQ(v1, v13) << k;
    }
}

// Every default scheme against the tables, with an independent palette.
TEST(VisualParameters, DefaultSchemesHoldTheTablesEntries)
{
    qnvParameters p;
    Ardeval::qnvVertexDataVisualizer& v = *p.GetVertexDataVisualizer();
    struct Count
    {
        int mode;
        std::size_t count;
        float first;
        float last;
    };
    // Each row gives the mode, the number of entries and the first and last limit. Mode 4, for
    // example, has 12 entries from 0 up to 3e38.
    const Count counts[] = {{1, 9, -8, 3e38f},  {13, 9, -8, 3e38f}, {2, 48, 0, 47},    {3, 37, 1, 37},
                            {4, 12, 0, 3e38f},  {5, 12, -1, 3e38f}, {6, 12, 0, 3e38f}, {7, 20, 1, 20},
                            {12, 1, 1, 1},      {11, 3, -1, 1},     {14, 6, 0, 5}};
    for (const Count& c : counts)
    {
        SCOPED_TRACE(c.mode);
        const auto& e = v.GetSchemeForDrawMode(c.mode).GetEntries();
        // The count is asserted before front() and back() are used, since both are undefined on an
        // empty table.
        ASSERT_EQ(c.count, e.size());
        EXPECT_EQ(c.first, e.front().first);
        EXPECT_EQ(c.last, e.back().first);
        for (const auto& entry : e)
            EXPECT_EQ(255, int(entry.second.alpha));
        // Strictly rising limits rule out duplicates as well as a wrong order.
        for (std::size_t k = 1; k < e.size(); ++k)
            EXPECT_LT(e[k - 1].first, e[k].first);
    }
    const qnvColorData palette[8] = {{247, 202, 98},  {98, 247, 127}, {98, 143, 247}, {247, 98, 218},
                                     {179, 247, 98},  {98, 247, 240}, {165, 98, 247}, {247, 98, 105}};
    const auto& tools = v.GetSchemeForDrawMode(2).GetEntries();
    // The 48 tool colours repeat the palette six times: tool 10 gets palette[10 % 8], which is
    // palette[2].
    for (int k = 0; k < 48; ++k)
        ExpectRgba(palette[k % 8], tools[std::size_t(k)].second);
    const auto& ops = v.GetSchemeForDrawMode(3).GetEntries();
    // Operation values start at 1, so index 23 holds value 24. Up to here the colour follows the
    // index: 23 mod 8 = 7.
    ExpectRgba(palette[7], ops[23].second);
    {
        SCOPED_TRACE("value 25");
        // From value 25 the rule changes to (value - 22) mod 8, giving 3; counting on by index
        // would give 24 mod 8 = 0.
        ExpectRgba(palette[3], ops[24].second);
    }
    ExpectRgba(palette[0], ops[0].second);
    {
        SCOPED_TRACE("value 37: (37 - 22) mod 8");
        ExpectRgba(palette[7], ops[36].second);
    }
    // Single entries picked by mode and index. They catch a shifted or swapped table that the
    // count and limit checks above would let through.
    const struct
    {
        int mode;
        std::size_t index;
        qnvColorData color;
    } spots[] = {{1, 0, {128, 0, 0}},      {1, 4, {0, 128, 0}},     {1, 8, {0, 0, 128}},  {4, 5, {255, 255, 26}},
                 {4, 11, {0, 26, 255}},    {5, 0, {153, 26, 26}},   {5, 11, {0, 26, 153}}, {6, 6, {153, 128, 102}},
                 {6, 11, {255, 0, 0}},     {7, 3, {0, 128, 26}},    {7, 19, {255, 0, 0}}, {12, 0, {0, 255, 0}},
                 {11, 1, {51, 51, 51}},    {14, 1, {247, 143, 98}}, {14, 3, palette[2]},  {14, 5, {230, 247, 247}}};
    for (const auto& s : spots)
    {
        SCOPED_TRACE(testing::Message() << s.mode << ' ' << s.index);
        ExpectRgba(s.color, v.GetSchemeForDrawMode(s.mode).GetEntries()[s.index].second);
    }
    // A tolerance is used because 0.1 has no exact float form, so a computed limit may differ from
    // the literal in its last bits.
    EXPECT_NEAR(0.1f, v.GetSchemeForDrawMode(4).GetEntries()[1].first, 1e-7f);
}

TEST(VisualParameters, DrawModeStateTransitions)
{
    struct Case
    {
        std::uint32_t from;
        int request;
        std::uint32_t to;
    };
    // Request 0 leads to state 1 and request 2 to state 3. Request 1 leads to state 2, except that
    // state 3 stays at 3. The unknown requests 7 and -1 leave the state alone.
    const Case cases[] = {{0, 0, 1}, {3, 0, 1}, {0, 1, 2}, {1, 1, 2}, {2, 1, 2}, {3, 1, 3},
                          {0, 2, 3}, {1, 2, 3}, {2, 7, 2}, {1, -1, 1}};
    // The requests that bring a fresh object into each start state, with -9 as an empty slot.
    // State 2 is reached by request 0 and then 1, state 3 by request 2 alone.
    const int reach[4][2] = {{-9, -9}, {0, -9}, {0, 1}, {2, -9}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.request);
        qnvParameters p;
        for (int r : reach[c.from])
            if (r != -9)
                p.GetDrawModeState(r);
        // Asserted first, because a wrong start state would make the transition result below
        // meaningless.
        ASSERT_EQ(c.from, p.drawModeState.Get());
        EXPECT_EQ(c.to, p.GetDrawModeState(c.request));
    }
    qnvParameters suppressed;
    // With redraw suppressed the request is dropped: both the returned state and the stored one
    // stay at 0.
    suppressed.experimentalSettings.m_suppressRedrawOnWorkpieceDrawModeChange = true;
    EXPECT_EQ(0u, suppressed.GetDrawModeState(2));
    EXPECT_EQ(0u, suppressed.drawModeState.Get());
}

TEST(VisualParameters, SmallAlgorithms)
{
    qnvParameters p;
    // The limits are given in reverse, and the setter must store them in rising order as 2 and 5.
    // The later call with -1 and 4 is already in order.
    p.SetWirePlaneInterpolationRange(5, 2);
    EXPECT_EQ(2.0f, p.wirePlaneInterpolationRange[0]);
    EXPECT_EQ(5.0f, p.wirePlaneInterpolationRange[1]);
    p.SetWirePlaneInterpolationRange(-1, 4);
    EXPECT_EQ(-1.0f, p.wirePlaneInterpolationRange[0]);

    struct Case
    {
        bool move;
        bool cutting;
        bool bytes[3];
    };
    // The three results follow from the two inputs: material is removed if either is set,
    // collisions are checked for move without cutting, and the rapid report is suppressed for
    // cutting without move.
    const Case arbor[] = {{true, false, {true, true, false}}, {true, true, {true, false, false}},
                          {false, false, {false, false, false}}, {false, true, {true, false, true}}};
    for (const Case& c : arbor)
    {
        SCOPED_TRACE(testing::Message() << c.move << c.cutting);
        p.moveModes[2] = c.move;
        p.cuttingPart[2] = c.cutting;
        // Set again in each round, so that a compose step that cleared the whole behaviour would
        // be noticed below.
        p.toolBehavior.Arbor.SimulateHoles = true;
        p.ComposeToolElementBehaviors();
        EXPECT_EQ(c.bytes[0], p.toolBehavior.Arbor.RemovesMaterial);
        EXPECT_EQ(c.bytes[1], p.toolBehavior.Arbor.IsCollisionChecked);
        EXPECT_EQ(c.bytes[2], p.toolBehavior.Arbor.RapidCollisionReportSuppressed);
        EXPECT_TRUE(p.toolBehavior.Arbor.SimulateHoles) << "other bytes stay";
    }

    for (int setting : {0, 1, -1})
    {
        SCOPED_TRACE(setting);
        const ScopedSetting<int> fpe(&qnvEngineDebug::m_EnableFPE, setting);
        for (bool requested : {false, true})
        {
            p.floatingPointExceptionsRequested = requested;
            p.UpdateFloatingPointExceptions();
            // A setting of 0 forces the exceptions off and 1 forces them on, whatever was
            // requested; -1 lets the request decide.
            EXPECT_EQ(setting == -1 ? requested : setting == 1, p.floatingPointExceptionsInForce);
        }
    }

    // The visibility flags: -1 targets, 0..63 each target, 64 the tool; others nothing.
    p.SetVisibilityFlag(-1, true);
    EXPECT_TRUE(p.targetsShown);
    p.SetVisibilityFlag(63, false);
    EXPECT_FALSE(p.targetVisibility[63]);
    p.SetVisibilityFlag(64, true);
    EXPECT_TRUE(p.toolShown);
    EXPECT_TRUE(p.GetVisibilityFlag(64));
    // Both neighbours of the valid range are tried with false, so a write that landed on the tool
    // or the targets flag would turn a true value off.
    p.SetVisibilityFlag(65, false);
    p.SetVisibilityFlag(-2, false);
    EXPECT_TRUE(p.toolShown);
    EXPECT_TRUE(p.targetsShown);
    EXPECT_FALSE(p.GetVisibilityFlag(65));
    EXPECT_FALSE(p.GetVisibilityFlag(-2));

    std::vector<Ardeval::qnvDisplayToolEntry> tools(2);
    tools[1].index = 7;
    p.SetDisplayTools(tools);
    // The second identical call makes the difference: appending would give 4 entries in place of
    // 2.
    p.SetDisplayTools(tools);
    ASSERT_EQ(2u, p.displayTools->size()) << "the list is replaced, not appended to";
    EXPECT_EQ(7, (*p.displayTools)[1].index);

    // This stays at the end because the object has no visualizer from here on, and its getter
    // throws instead of returning null.
    p.SetVertexDataVisualizer(misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>());
    EXPECT_THROW(p.GetVertexDataVisualizer(), misc::qnException);
}

// A stock whose nail field covers the box.
std::unique_ptr<stocktest::RecordingWorkpiece> Stock(float x, float y, float z)
{
    std::unique_ptr<stocktest::RecordingWorkpiece> stock(new stocktest::RecordingWorkpiece());
    // The second argument follows the shortest side: 50 / 4 = 12.5 for the 200 x 100 x 50 box and
    // 0.125 for the 0.5 cube.
    stock->Initialize(Ardeval::qnvWorkpiece::Box(cadcam::qnTPoint3d<float>(0, 0, 0), cadcam::qnTPoint3d<float>(x, y, z)),
                      std::min({x, y, z}) / 4, false);
    return stock;
}

// Gives the scale factor the tolerance getters are expected to use. The floor of 1 matters for
// small stocks: a cube of about 0.5 still counts as 1, so its tolerance stays at 1e-4 and does not
// shrink to 5e-5.
float LargestExtent(const Ardeval::qnvWorkpiece& s)
{
    const auto& b = s.GetFieldBox();
    return std::max({1.0f, b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z});
}

TEST(VisualParameters, EffectiveTolerancesScaleWithTheFieldOrFollowSettingsAndStoredValues)
{
    qnvParameters p;
    const auto big = Stock(200, 100, 50);
    const float size = LargestExtent(*big);
    // The field box may differ a little from the nominal box, so the expectations below use the
    // measured size; at about 200 the collision tolerance is near 0.02 and the rapid one near
    // 0.0002.
    EXPECT_NEAR(200.0f, size, 1.0f);
    EXPECT_FLOAT_EQ(1e-4f * size, p.GetCollisionTolerance(big.get()));
    EXPECT_FLOAT_EQ(1e-4f * size, p.GetShaftCollisionTolerance(big.get()));
    EXPECT_FLOAT_EQ(1e-6f * size, p.GetRapidCollisionTolerance(big.get()));
    EXPECT_FLOAT_EQ(1e-4f * size, p.GetRapidAccelerationTolerance(big.get()));
    const auto small = Stock(0.5f, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(1e-4f, p.GetCollisionTolerance(small.get()));
    EXPECT_FLOAT_EQ(1e-6f, p.GetRapidCollisionTolerance(small.get()));
    EXPECT_FLOAT_EQ(1e-4f, p.GetRapidAccelerationTolerance(small.get()));

    // Without a stock the scale factor is 1, which leaves the bare 1e-4 and 1e-6; the stock
    // tolerance is then a plain 1.
    Ardeval::EffectiveTolerances none = p.GetEffectiveTolerances(nullptr);
    EXPECT_FLOAT_EQ(1e-4f, none.flute);
    EXPECT_FLOAT_EQ(1e-6f, none.rapid);
    EXPECT_EQ(1.0f, none.stock);
    EXPECT_FLOAT_EQ(1e-6f, p.GetToolMinimalTolerance(nullptr));
    const Ardeval::EffectiveTolerances withStock = p.GetEffectiveTolerances(big.get());
    const auto& box = big->GetFieldBox();
    // The stock tolerance scales with the largest absolute coordinate, not with the extent. For a
    // box from 100 to 110 these would be 110 and 10; here both are about 200 because the box
    // starts near the origin.
    const float magnitude = std::max({std::fabs(box.min.x), std::fabs(box.max.x), std::fabs(box.min.y),
                                      std::fabs(box.max.y), std::fabs(box.min.z), std::fabs(box.max.z)});
    EXPECT_FLOAT_EQ(1e-5f * magnitude, withStock.stock);
    EXPECT_FLOAT_EQ(1e-6f * magnitude, p.GetToolMinimalTolerance(big.get()));

    p.collisionTolerance = 0.05f;
    p.fluteCollisionTolerance = 0.05f;
    p.shaftCollisionTolerance = 0.05f;
    p.arborCollisionTolerance = 0.05f;
    p.holderCollisionTolerance = 0.05f;
    p.shaftCollisionTolerance = 0.2f;
    // With stored values no field size is needed, so a null stock returns them unscaled.
    const Ardeval::EffectiveTolerances stored = p.GetEffectiveTolerances(nullptr);
    EXPECT_EQ(0.05f, stored.flute);
    EXPECT_EQ(0.2f, stored.shaft);
    EXPECT_EQ(0.05f, stored.arbor);
    EXPECT_EQ(0.05f, stored.holder);
    EXPECT_EQ(0.05f, stored.rapidAcceleration) << "the larger of the collision tolerance and 1e-4";
    {
        const ScopedSetting<float> flute(&qnvEngineDebug::m_FluteCollisionTolerance, 0.3f);
        const ScopedSetting<float> general(&qnvEngineDebug::m_CollisionTolerance, 0.1f);
        // The flute setting wins over the flute's stored 0.05. The general setting does the same
        // for the general tolerance, but does not reach the arbor, which has its own stored value.
        EXPECT_EQ(0.3f, p.GetFluteCollisionTolerance(nullptr));
        EXPECT_EQ(0.1f, p.GetCollisionTolerance(nullptr));
        EXPECT_EQ(0.05f, p.GetArborCollisionTolerance(nullptr)) << "a stored element stays";
    }
    // 3e38 is unset, NaN is set.
    p.holderCollisionTolerance = 3e38f;
    // The unset holder takes the general stored tolerance, as the scoped settings above have ended
    // by now.
    EXPECT_EQ(0.05f, p.GetHolderCollisionTolerance(nullptr));
    // NaN compares unequal to 3e38, so it counts as a stored value and is returned as it is, with
    // no fallback.
    p.holderCollisionTolerance = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(p.GetHolderCollisionTolerance(nullptr)));
}

TEST(VisualParameters, SafetyDistancesAndOverrides)
{
    qnvParameters p;
    const Ardeval::SafetyDistances fresh = p.GetSafetyDistances();
    EXPECT_EQ(0.0f, fresh.flute + fresh.shaft + fresh.arbor + fresh.holder);
    p.safetyDistance = 2;
    // The element distances start at 0 and not at the unset mark, so they are set to 3e38 here to
    // let the general distance of 2 through.
    p.fluteSafetyDistance = 3e38f;
    p.shaftSafetyDistance = 3e38f;
    p.arborSafetyDistance = 3e38f;
    p.holderSafetyDistance = 3e38f;
    EXPECT_EQ(2.0f, p.GetFluteSafetyDistance()) << "an unset element falls back";
    {
        // A setting for one element changes that element alone; the other three still fall back to
        // 2.
        const ScopedSetting<float> arbor(&qnvEngineDebug::m_ArborSafetyDistance, 5.0f);
        const Ardeval::SafetyDistances d = p.GetSafetyDistances();
        EXPECT_EQ(2.0f, d.flute);
        EXPECT_EQ(2.0f, d.shaft);
        EXPECT_EQ(5.0f, d.arbor);
        EXPECT_EQ(2.0f, d.holder);
    }
    {
        // For an unset element the general setting, 7, comes before the stored general distance,
        // 2.
        const ScopedSetting<float> general(&qnvEngineDebug::m_SafetyDistance, 7.0f);
        EXPECT_EQ(7.0f, p.GetHolderSafetyDistance());
    }

    const struct
    {
        int setting;
        bool stored;
        // A setting of -1 keeps the stored flag, 0 forces it off, and another non-negative value
        // such as 3 forces it on.
        bool expected;
    } history[] = {{-1, true, true}, {-1, false, false}, {0, true, false}, {3, false, true}};
    for (const auto& c : history)
    {
        SCOPED_TRACE(c.setting);
        const ScopedSetting<int> s(&qnvEngineDebug::m_NoCutHistory, c.setting);
        p.cutHistoryDisabled = c.stored;
        EXPECT_EQ(c.expected, p.IsCutHistoryDisabled());
    }
    {
        const ScopedSetting<int> fast(&qnvEngineDebug::m_FastMeshDecimation, 0);
        EXPECT_FALSE(p.IsFastMeshDecimation());
    }
    EXPECT_TRUE(p.IsFastMeshDecimation()) << "the experimental default";
    {
        const ScopedSetting<int> sweep(&qnvEngineDebug::m_UseSweepDist, 1);
        p.experimentalSettings.m_useSweepDist = false;
        EXPECT_TRUE(p.IsSweepDistUsed());
    }
    // Once the scoped setting has ended, the stored false counts again.
    EXPECT_FALSE(p.IsSweepDistUsed());

    const struct
    {
        int setting;
        bool stored;
        bool tri;
        int stored2;
        // Negative settings, -5 as well as -1, mean unset and return the stored value. Zero is a
        // set value: it gives false for the flag and 0 in place of the stored 4.
        int ifSet;
    } overrides[] = {{-1, true, true, 4, 4}, {-1, false, false, 4, 4}, {0, true, false, 4, 0},
                     {1, false, true, 4, 1}, {2, true, false, 4, 2},   {-5, false, false, 9, 9}};
    for (const auto& c : overrides)
    {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(c.tri, Ardeval::OverrideTriState(c.setting, c.stored));
        EXPECT_EQ(c.ifSet, Ardeval::OverrideIfSet(c.setting, c.stored2));
    }
    EXPECT_EQ(qnvEngineDebug::GetInstance()->m_MoveCachePageSize.value, Ardeval::GetSettingMoveCachePageSize());
    {
        const ScopedSetting<bool> cache(&qnvEngineDebug::m_MoveCache, true);
        EXPECT_TRUE(Ardeval::IsSettingMoveCacheOn());
    }
}
} // namespace visual_parameters_test
