// Collision tolerances and safety distances as effective values (settings
// file over stored value over the stock-derived default), their log lines and
// records, and the collision colouring options.
#include "AttachedStock.h"
#include "RecordingTestSupport.h"
#include "engine/EngineTestSupport.h"

#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace engine_tolerances_test
{
using Ardeval::qnvEngine;
using enginetest::EngineTest;

namespace
{
// Pairs a label with a pointer to a member function, so that one loop can check sibling getters on
// a given engine and SCOPED_TRACE can name the one that failed.
struct Getter
{
    const char* name;
    float (qnvEngine::*get)();
};

// The two rapid tolerances stay out of this table because the general setter does not write them,
// while the loops below expect one value for the whole table.
const Getter kElementTolerances[] = {
    {"flute", &qnvEngine::GetFluteCollisionTolerance},
    {"shaft", &qnvEngine::GetShaftCollisionTolerance},
    {"arbor", &qnvEngine::GetArborCollisionTolerance},
    {"holder", &qnvEngine::GetHolderCollisionTolerance},
};

// The general distance can stand beside the elements because an element whose own distance is
// unset reads as the general one.
const Getter kSafetyDistances[] = {
    {"general", &qnvEngine::GetSafetyDistance},      {"flute", &qnvEngine::GetFluteSafetyDistance},
    {"shaft", &qnvEngine::GetShaftSafetyDistance},   {"arbor", &qnvEngine::GetArborSafetyDistance},
    {"holder", &qnvEngine::GetHolderSafetyDistance},
};
} // namespace

TEST_F(EngineTest, FreshEngineWithoutStockHasTheDerivedDefaults)
{
    // Without a stock the size S counts as 1, so the defaults are the bare factors: 1e-4 for the
    // collision and acceleration tolerances, 1e-6 for the rapid collision tolerance.
    qnvEngine engine;
    EXPECT_FLOAT_EQ(1e-4f, engine.GetCollisionTolerance());
    for (const Getter& g : kElementTolerances)
    {
        SCOPED_TRACE(g.name);
        EXPECT_FLOAT_EQ(1e-4f, (engine.*g.get)());
    }
    EXPECT_FLOAT_EQ(1e-6f, engine.GetRapidCollisionTolerance());
    EXPECT_FLOAT_EQ(1e-4f, engine.GetRapidAccelerationTolerance());
    for (const Getter& g : kSafetyDistances)
    {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(0.0f, (engine.*g.get)());
    }
}

TEST_F(EngineTest, DefaultsScaleWithTheStocksNailField)
{
    qnvEngine engine;
    Ardeval::qnvWorkpiece& stock =
        enginetest::AttachFieldStock(engine, Ardeval::qnvInitStockCube({0, 0, 0}, {200, 50, 10}), 1.0f);
    // S is taken from the field box and not from the cube's 200, since the box need not match the
    // cube exactly. The check against 200 with a margin of 1 ties the computed size to the known
    // stock.
    const auto& field = stock.GetFieldBox();
    const float size =
        std::max({1.0f, field.max.x - field.min.x, field.max.y - field.min.y, field.max.z - field.min.z});
    EXPECT_NEAR(200.0f, size, 1.0f);
    EXPECT_FLOAT_EQ(1e-4f * size, engine.GetCollisionTolerance());
    // Worked through with S near 200: 1e-4 * 200 = 0.02 here, and 1e-6 * 200 = 0.0002 for the
    // rapid collision tolerance below.
    EXPECT_NEAR(0.02f, engine.GetCollisionTolerance(), 1e-4f);
    EXPECT_FLOAT_EQ(1e-4f * size, engine.GetHolderCollisionTolerance());
    EXPECT_NEAR(0.0002f, engine.GetRapidCollisionTolerance(), 1e-6f);
    // No collision tolerance is stored here, so both candidates for the acceleration default are
    // 1e-4 S and the larger one is the same number.
    EXPECT_FLOAT_EQ(1e-4f * size, engine.GetRapidAccelerationTolerance());
    // A small stock still counts as size 1.
    enginetest::AttachFieldStock(engine, Ardeval::qnvInitStockCube({0, 0, 0}, {0.5f, 0.5f, 0.5f}), 0.1f);
    EXPECT_FLOAT_EQ(1e-4f, engine.GetCollisionTolerance());
}

TEST_F(EngineTest, GeneralToleranceSetsEveryElementButNotTheRapidOnes)
{
    qnvEngine engine;
    engine.SetCollisionTolerance(0.5f);
    EXPECT_FLOAT_EQ(0.5f, engine.GetCollisionTolerance());
    for (const Getter& g : kElementTolerances)
    {
        SCOPED_TRACE(g.name);
        EXPECT_FLOAT_EQ(0.5f, (engine.*g.get)());
    }
    EXPECT_FLOAT_EQ(1e-6f, engine.GetRapidCollisionTolerance());
    // The acceleration default is the larger of the collision tolerance and 1e-4 S.
    EXPECT_FLOAT_EQ(0.5f, engine.GetRapidAccelerationTolerance());

    // An element set after the general tolerance parts from it alone: the holder goes to 0.3 while
    // the flute stays at 0.5.
    engine.SetHolderCollisionTolerance(0.3f);
    EXPECT_FLOAT_EQ(0.3f, engine.GetHolderCollisionTolerance());
    EXPECT_FLOAT_EQ(0.5f, engine.GetFluteCollisionTolerance());
    // The general setter writes over element values stored earlier, so the holder loses its 0.3.
    // To keep a value of its own, an element must be set after the general tolerance.
    engine.SetCollisionTolerance(0.1f);
    EXPECT_FLOAT_EQ(0.1f, engine.GetHolderCollisionTolerance());

    // A stored acceleration tolerance is returned as it is. It is not raised to the collision
    // tolerance, which is 0.1 at this point and larger than the 0.04.
    engine.SetRapidCollisionTolerance(0.02f);
    engine.SetRapidAccelerationTolerance(0.04f);
    EXPECT_FLOAT_EQ(0.02f, engine.GetRapidCollisionTolerance());
    EXPECT_FLOAT_EQ(0.04f, engine.GetRapidAccelerationTolerance());
    // Values are not checked.
    engine.SetFluteCollisionTolerance(-1.0f);
    EXPECT_FLOAT_EQ(-1.0f, engine.GetFluteCollisionTolerance());
}

TEST_F(EngineTest, SettingsFileValuesWinOverStoredValues)
{
    // The file has to be in place before the engine is made, because the engine reads its settings
    // then.
    WriteIni(
        "[DebugEngine]\nFluteCollisionTolerance=0.7\nRapidCollisionTolerance=0.25\nShaftSafetyDistance=2\n");
    qnvEngine engine;
    engine.SetCollisionTolerance(0.5f);
    engine.SetFluteCollisionTolerance(0.4f);
    engine.SetRapidCollisionTolerance(0.1f);
    engine.SetSafetyDistance(1.0f);
    // The flute has a key in the file, so 0.7 wins over both the 0.5 of the general setter and its
    // own 0.4. The shaft has no tolerance key and shows the stored 0.5.
    EXPECT_FLOAT_EQ(0.7f, engine.GetFluteCollisionTolerance());
    EXPECT_FLOAT_EQ(0.5f, engine.GetShaftCollisionTolerance());
    EXPECT_FLOAT_EQ(0.25f, engine.GetRapidCollisionTolerance());
    // Precedence is decided per element: the shaft's key gives 2, while the flute, with neither a
    // key nor a distance of its own, falls back to the general 1.
    EXPECT_FLOAT_EQ(2.0f, engine.GetShaftSafetyDistance());
    EXPECT_FLOAT_EQ(1.0f, engine.GetFluteSafetyDistance());
}

TEST_F(EngineTest, ElementSafetyFallsBackOnlyWhenUnsetIsStored)
{
    qnvEngine engine;
    engine.SetSafetyDistance(1.5f);
    for (const Getter& g : kSafetyDistances)
    {
        SCOPED_TRACE(g.name);
        EXPECT_FLOAT_EQ(1.5f, (engine.*g.get)());
    }
    // Zero is a real distance and must not be taken for unset. Storing 3e38 is what marks the
    // arbor as unset again, and the getter then returns the general 1.5.
    engine.SetArborSafetyDistance(0.0f);
    EXPECT_EQ(0.0f, engine.GetArborSafetyDistance());
    engine.SetArborSafetyDistance(3e38f);
    EXPECT_FLOAT_EQ(1.5f, engine.GetArborSafetyDistance());
    engine.SetHolderSafetyDistance(0.25f);
    EXPECT_FLOAT_EQ(0.25f, engine.GetHolderSafetyDistance());
    // The parameters hand out effective values as well: the flute was not set by itself and still
    // comes out as 1.5, not as the unset mark.
    const Ardeval::SafetyDistances distances = engine.GetParameters()->GetSafetyDistances();
    EXPECT_FLOAT_EQ(1.5f, distances.flute);
    EXPECT_FLOAT_EQ(0.25f, distances.holder);
}

TEST_F(EngineTest, ToleranceSettersLogAndRecordGettersDoNot)
{
    qnvEngine engine;
    std::wostringstream text;
    engine.SetTextLog(misc::qnTxtOutputStreamPtr(&text));
    engine.SetCollisionTolerance(0.5f);
    engine.SetRapidCollisionTolerance(0.25f);
    engine.SetHolderSafetyDistance(1.0f);
    engine.GetCollisionTolerance();
    engine.GetHolderSafetyDistance();
    // The text is copied before the recording below, which calls the same setters again and would
    // add further lines to the stream.
    const std::wstring log = text.str();
    EXPECT_NE(std::wstring::npos, log.find(L"qnvEngine::SetCollisionTolerance tol=0.5"));
    // The rapid setter logs under the older name.
    EXPECT_NE(std::wstring::npos, log.find(L"qnvEngine::SetRapidTolerance tol=0.25"));
    // The safety setter ran with the log attached, so this shows that neither it nor its getter
    // writes a line, although the setter is recorded below.
    EXPECT_EQ(std::wstring::npos, log.find(L"SafetyDistance"));
    {
        recordingtest::FlushedRecording recording(engine, "tolerances");
        engine.SetCollisionTolerance(0.5f);
        engine.SetRapidCollisionTolerance(0.25f);
        engine.SetHolderSafetyDistance(1.0f);
        const std::vector<std::uint8_t> setters = recording.Records();
        // A record here is a 4-byte code followed by a 4-byte float, so three setters make 24
        // bytes and record k starts at 8 * k. For k = 1 the code 100 is at byte 8 and the value
        // 0.25 at byte 12.
        ASSERT_EQ(24u, setters.size());
        const std::int32_t codes[3] = {53, 100, 145};
        const float values[3] = {0.5f, 0.25f, 1.0f};
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(codes[k], recordingtest::Int32At(setters, 8 * k));
            float value = 0;
            std::memcpy(&value, setters.data() + 8 * k + 4, 4);
            EXPECT_EQ(values[k], value);
        }
        engine.GetCollisionTolerance();
        engine.GetHolderSafetyDistance();
        EXPECT_EQ(setters, recording.Records()) << "the getters are not recorded";
        engine.StopRecord();
    }
    // The stream is declared after the engine and is therefore destroyed first. Another stream has
    // to take its place here, or the engine would outlive the one it logs to.
    engine.SetTextLog(misc::qnTxtOutputStreamPtr(new misc::qnNullTxtOutputStream()));
}

TEST_F(EngineTest, CollisionColourBytesAreRoundedAndClamped)
{
    struct Case
    {
        float rgba[4];
        std::uint8_t bytes[4];
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {{1.0f, 0.5f, 0.0f, 1.0f}, {255, 128, 0, 255}},
        {{-0.2f, 1.7f, 0.002f, 0.999f}, {0, 255, 1, 255}},
        // 25.5 and 76.5 in float: ties go to the even byte.
        {{0.1f, 0.2f, 0.3f, nan}, {26, 51, 76, 0}},
    };
    qnvEngine engine;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.rgba[0] << ' ' << c.rgba[1] << ' ' << c.rgba[2] << ' ' << c.rgba[3]);
        engine.SetCollisionColor(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
        const Ardeval::qnvColorData color = engine.GetParameters()->GetVertexDataVisualizer()->GetCollisionColor();
        const std::uint8_t stored[4] = {color.red, color.green, color.blue, color.alpha};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.bytes[k], stored[k]) << k;
    }
}

TEST_F(EngineTest, CollisionColourWithoutVisualiserFailsAfterRecording)
{
    qnvEngine engine;
    // An empty pointer takes the visualiser's place, so the setter fails at the point where it
    // hands the colour on.
    engine.GetParameters()->SetVertexDataVisualizer(misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>());
    try
    {
        engine.SetCollisionColor(1, 0, 0, 1);
        FAIL() << "no visualiser, no error";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(L"Accessing QN_NULL pointer", error.GetMessage());
    }
    // Recording starts after the first failed call, so the bytes read below belong to the second
    // call alone.
    recordingtest::FlushedRecording log(engine, "colour");
    EXPECT_EQ("Accessing QN_NULL pointer", recordingtest::ThrownText([&] { engine.SetCollisionColor(1, 0, 0, 1); }));
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    // The code and four floats make 4 + 4 * 4 = 20 bytes. The record is complete although the call
    // threw, so it is written before the visualiser is accessed.
    ASSERT_EQ(20u, bytes.size());
    EXPECT_EQ(153, recordingtest::Int32At(bytes, 0));
}

TEST_F(EngineTest, CollisionColourModeAdvancesTheDrawModeOnlyWhenChanged)
{
    qnvEngine engine;
    ArdevalUtil::qnvCollisionColorMode mode;
    engine.GetCollisionColorMode(mode);
    EXPECT_TRUE(mode.collisionColoring);
    EXPECT_FALSE(mode.projectedCollisionColor);
    EXPECT_FALSE(mode.markCollidingElementsOnly);
    // As after a drawing.
    EXPECT_EQ(1u, engine.GetParameters()->GetDrawModeState(0));
    // Setting the mode that is already stored must leave the state at 1, otherwise callers that
    // set it again without a change would cause needless redraws.
    engine.SetCollisionColorMode(mode);
    EXPECT_EQ(1u, engine.GetParameters()->drawModeState.Get());
    mode.markCollidingElementsOnly = true;
    engine.SetCollisionColorMode(mode);
    EXPECT_EQ(3u, engine.GetParameters()->drawModeState.Get()) << "a full redraw is due";
    bool on = false;
    engine.GetMarkCollidingElementsOnly(on);
    EXPECT_TRUE(on);

    // The single-byte setters store without advancing the draw mode.
    engine.GetParameters()->GetDrawModeState(0);
    engine.SetProjectedCollisionColor(true);
    engine.SetMarkCollidingElementsOnly(false);
    // Both flags differ from the stored ones, yet the state is still 1, so these setters alone do
    // not make a redraw due as SetCollisionColorMode does.
    EXPECT_EQ(1u, engine.GetParameters()->drawModeState.Get());
    engine.GetProjectedCollisionColor(on);
    EXPECT_TRUE(on);
    // Reading the whole mode back shows that the single setters write into the same stored mode
    // and do not keep flags of their own.
    engine.GetCollisionColorMode(mode);
    EXPECT_TRUE(mode.projectedCollisionColor);
    EXPECT_FALSE(mode.markCollidingElementsOnly);
}
} // namespace engine_tolerances_test
