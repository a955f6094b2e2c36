// The engine's measurement elements and label settings: the three element
// lists with their removal rules and lifetimes, the per-thread pending
// distance, and the colour, transparency, text and layout setters of the
// four label styles with their recordings.
#include "RecordingTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/rendering/qnvDrawLabelsHandler.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <testsupport/ThrownText.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace engine_labels_test
{
using Ardeval::qnvDrawLabelsHandler;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
// Both aliases below name this one class, so the two suites share its set-up and differ in their
// reported names only.
class EngineTestBase : public enginecuttest::CutEngineTest
{
protected:
    void SetUp() override
    {
        // The override hides the base set-up, so it has to be called by hand, and before the
        // engine is made.
        enginecuttest::CutEngineTest::SetUp();
        MakeEngine("", true, true);
    }
    // Returns a copy, so a style taken before a setter runs keeps its old values and can be
    // compared afterwards. Call it again to see a change.
    Ardeval::qnvLabelStyle Style(int kind) { return engine->GetLabelsHandler().GetStyle(kind); }
};
using MeasurementElements = EngineTestBase;
using EngineLabels = EngineTestBase;

// The styles that the shared label setters change. kUnusedStyle is left out on purpose: tests read
// it separately to show that those setters pass it by.
const int kFour[4] = {qnvDrawLabelsHandler::kGougeStyle, qnvDrawLabelsHandler::kExcessStyle,
                      qnvDrawLabelsHandler::kSurfacePointStyle, qnvDrawLabelsHandler::kDistanceStyle};
} // namespace

TEST_F(MeasurementElements, RemovalByIndex)
{
    // A reference to the engine's own list, so the adds and removals below show up in it without
    // fetching it again.
    std::vector<Ardeval::qnvMeasurementPoint>& points = engine->GetMeasurementPoints();
    // On an empty list even index 0 is out of range. Neither it nor the negative values may fail
    // or add an element.
    for (std::int32_t index : {-1, -2, 0})
    {
        engine->ClearMeasurementPoint(index);
        EXPECT_TRUE(points.empty());
    }
    for (float x : {1.0f, 2.0f, 3.0f})
        engine->AddMeasurementPoint(Point(x, 0, 0));
    // With three points the valid indices are 0 to 2, so 3 is the first one past the end. Of the
    // negative values only -1 has a meaning, which is to remove everything; -2 must do nothing.
    for (std::int32_t index : {-2, 3, 7})
        engine->ClearMeasurementPoint(index);
    ASSERT_EQ(3u, points.size());
    // Removing the middle one of 1, 2, 3 leaves 1, 3: the order is kept and later points move down
    // by one index.
    engine->ClearMeasurementPoint(1);
    ASSERT_EQ(2u, points.size());
    EXPECT_EQ(1.0f, points[0].vertex.x);
    EXPECT_EQ(3.0f, points[1].vertex.x);
    // Repeats the coordinates of a point still in the list; it is appended all the same, taking
    // the count from 2 to 3.
    engine->AddMeasurementPoint(Point(3, 0, 0));
    EXPECT_EQ(3u, points.size()) << "no proximity test";
    engine->ClearMeasurementPoint(-1);
    EXPECT_TRUE(points.empty());
    // Markers and distances are filled with default elements straight through their lists, as only
    // the removal rule matters here: an index takes one element, -1 takes the whole list.
    engine->GetMeasurementMarkers().resize(2);
    engine->ClearMeasurementMarker(0);
    EXPECT_EQ(1u, engine->GetMeasurementMarkers().size());
    engine->GetMeasurementDistances().resize(2);
    engine->ClearMeasurementDistance(-1);
    EXPECT_TRUE(engine->GetMeasurementDistances().empty());
}

TEST_F(MeasurementElements, ANewStockAndAResetKeepOnlyThePoints)
{
    // Round 0 places a stock and round 1 resets the engine. The points are never cleared between
    // them, so their count is 1 and then 2, while the other two lists must be emptied both times.
    for (int round = 0; round < 2; ++round)
    {
        engine->AddMeasurementPoint(Point(1, 2, 3));
        engine->GetMeasurementMarkers().resize(1);
        engine->GetMeasurementDistances().resize(1);
        if (round == 0)
            PlaceStock();
        else
            engine->Reset();
        EXPECT_TRUE(engine->GetMeasurementMarkers().empty()) << round;
        EXPECT_TRUE(engine->GetMeasurementDistances().empty()) << round;
        EXPECT_EQ(std::size_t(round + 1), engine->GetMeasurementPoints().size()) << round;
    }
}

TEST_F(MeasurementElements, DefaultsAndThePointOfAddMeasurementPoint)
{
    // Only the vertex comes from the argument; the values checked below are what the engine fills
    // in by itself.
    engine->AddMeasurementPoint(Point(4, 5, 6));
    const Ardeval::qnvMeasurementPoint& p = engine->GetMeasurementPoints().at(0);
    EXPECT_EQ(Point(4, 5, 6), p.vertex);
    EXPECT_EQ(Point(0, 0, 1), p.labelDirection);
    EXPECT_EQ(0.0f, p.labelDistance);
    EXPECT_EQ(0.0f, p.deviation);
    EXPECT_EQ(0.0f, p.deviationOffset);
    EXPECT_EQ(-1, p.chunkId);
    const Ardeval::qnvVertexData& d = p.vertexData;
    EXPECT_EQ(-1, d.deviation);
    EXPECT_EQ(0.0f, d.normal[0]);
    EXPECT_EQ(1.0f, d.normal[2]);
    EXPECT_EQ(0, d.stamp);
    EXPECT_EQ(-1, d.chunkId);
    EXPECT_EQ(0, d.flag0 + d.flag1 + d.flag2);
    EXPECT_EQ(-1, d.auxId);
    // Built without the engine, so these are the defaults of the type itself.
    const Ardeval::qnvMeasurementDistance distance;
    EXPECT_EQ(0, distance.furtherValue);
    EXPECT_EQ(Point(0, 0, 0), distance.secondVertex);
    EXPECT_EQ(-1, distance.secondVertexData.deviation);
}

TEST_F(MeasurementElements, PendingDistancesBelongToTheirThread)
{
    Ardeval::qnvPendingDistance& mine = Ardeval::GetPendingDistance();
    mine.state = 1;
    mine.distance.firstVertex = Point(1, 1, 1);
    std::thread other(
        [&]
        {
            Ardeval::qnvPendingDistance& theirs = Ardeval::GetPendingDistance();
            // The main thread is waiting in join while this runs, so its object still exists and
            // the two addresses cannot match through reuse of memory.
            EXPECT_NE(&mine, &theirs);
            EXPECT_EQ(0, theirs.state);
            theirs.state = 1;
            theirs.distance.firstVertex = Point(2, 2, 2);
        });
    // The lambda captures locals by reference, so the thread has to end before they go, and before
    // the values are read back.
    other.join();
    EXPECT_EQ(&mine, &Ardeval::GetPendingDistance());
    EXPECT_EQ(Point(1, 1, 1), mine.distance.firstVertex);
    // The pending distance belongs to the thread and not to the engine, so it outlives this test.
    // Without this line a later test on the same thread would start with state 1.
    mine = Ardeval::qnvPendingDistance();
}

TEST_F(EngineLabels, TruncatingSettersOfTheFourStyles)
{
    const Ardeval::qnvLabelStyle fifth = Style(qnvDrawLabelsHandler::kUnusedStyle);
    // 0.5 * 255 is 127.5, which is cut to 127. Only the three colour bytes of the background
    // change: its alpha stays at 51 and the text colour at 0.
    engine->SetLabelBackColor(Point(0.5f, 0.5f, 0.5f));
    for (int kind : kFour)
    {
        const Ardeval::qnvLabelStyle s = Style(kind);
        EXPECT_EQ(127, s.backgroundColor[0]);
        EXPECT_EQ(127, s.backgroundColor[2]);
        EXPECT_EQ(51, s.backgroundColor[3]);
        EXPECT_EQ(0, s.textColor[0]);
    }
    EXPECT_EQ(255, Style(qnvDrawLabelsHandler::kUnusedStyle).backgroundColor[0]);
    // Transparency sets the alpha byte of both the background and the text, 1.0 giving 255, and
    // leaves the colour bytes from the step above at 127.
    engine->SetLabelTransparency(1.0f);
    for (int kind : kFour)
    {
        EXPECT_EQ(255, Style(kind).backgroundColor[3]);
        EXPECT_EQ(255, Style(kind).textColor[3]);
        EXPECT_EQ(127, Style(kind).backgroundColor[1]);
    }
    EXPECT_EQ(fifth.textColor[3], Style(qnvDrawLabelsHandler::kUnusedStyle).textColor[3]);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values outside 0 to 1 are not clamped. 1.5 * 255 is 382.5, cut to 382, and its low byte is
    // 382 - 256 = 126. The two huge values fit a conversion that first stops at the 32-bit integer
    // limits, whose low bytes are 255 at the top and 0 at the bottom.
    const struct
    {
        float value;
        int byte;
    } cases[] = {{0.5f, 127}, {1.0f, 255}, {1.5f, 126}, {nan, 0}, {1e10f, 255}, {-1e10f, 0}};
    for (const auto& c : cases)
    {
        engine->SetLabelTextColor(Point(c.value, 0, 0));
        EXPECT_EQ(c.byte, Style(qnvDrawLabelsHandler::kDistanceStyle).textColor[0]) << c.value;
    }
}

TEST_F(EngineLabels, RoundingSettersChangeOneStyle)
{
    const float background[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // Unlike the setters of the previous test, these round and clamp: 0.5 * 255 = 127.5 becomes
    // 128, 2.0 becomes 255 and -1.0 becomes 0.
    const float text[4] = {1.0f, 0.0f, 2.0f, -1.0f};
    engine->SetGougeLabelColors(text, background);
    const Ardeval::qnvLabelStyle gouge = Style(qnvDrawLabelsHandler::kGougeStyle);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(128, gouge.backgroundColor[c]);
    EXPECT_EQ(255, gouge.textColor[0]);
    EXPECT_EQ(255, gouge.textColor[2]);
    EXPECT_EQ(0, gouge.textColor[3]);
    // The remaining styles, the unused one among them, must still have their initial background.
    for (int kind : {1, 2, 3, 4})
        EXPECT_EQ(255, Style(kind).backgroundColor[0]) << kind;
    engine->SetDeviationLabelColors(text, background);
    EXPECT_EQ(128, Style(qnvDrawLabelsHandler::kDistanceStyle).backgroundColor[3]);
    engine->SetExcessLabelColors(text, background);
    engine->SetPositionLabelColors(text, background);
    EXPECT_EQ(128, Style(qnvDrawLabelsHandler::kExcessStyle).backgroundColor[0]);
    EXPECT_EQ(128, Style(qnvDrawLabelsHandler::kSurfacePointStyle).backgroundColor[0]);
}

TEST_F(EngineLabels, TextsLayoutShowAndRecording)
{
    // The set of texts is refused as a whole: after the exception the position text is the one
    // read beforehand, and text 0 still has its default.
    Ardeval::qnvLabelTexts texts;
    texts.texts[3] = L"Position %0.2f";
    const misc::qnstring position = engine->GetLabelsHandler().GetText(qnvDrawLabelsHandler::kPosition);
    EXPECT_NE("", testsupport::ThrownText([&] { engine->SetLabelTexts(texts); }));
    EXPECT_EQ(position, engine->GetLabelsHandler().GetText(qnvDrawLabelsHandler::kPosition));
    EXPECT_EQ(misc::qnstring(L"Gouge in Target"), engine->GetLabelsHandler().GetText(0));

    Ardeval::qnvLabelOptions options;
    options.shadow = false;
    options.blend = true;
    // Four different numbers, so that a swapped pair would show: the entries are leader length,
    // marker size, shadow width and margin, in that order.
    options.layout[0] = 40;
    options.layout[1] = 10;
    options.layout[2] = 4;
    options.layout[3] = 2;
    engine->SetLabel(options);
    for (int kind : kFour)
    {
        const Ardeval::qnvLabelStyle s = Style(kind);
        EXPECT_FALSE(s.shadow);
        EXPECT_TRUE(s.blend);
        EXPECT_EQ(40.0f, s.leaderLength);
        EXPECT_EQ(10.0f, s.markerSize);
        EXPECT_EQ(4.0f, s.shadowWidth);
        EXPECT_EQ(2.0f, s.margin);
        EXPECT_EQ(misc::qnstring(L"Lucida Unicode"), s.fontFace);
    }
    EXPECT_EQ(0, engine->SetShowMeasurements(false));
    EXPECT_FALSE(engine->GetParameters()->showMeasurements);

    // The three label setters write their records; the others are not recorded.
    const float colour[4] = {0, 0, 0, 0};
    // An empty name marks a call that must leave no record. The recorded calls have to come first,
    // because the opcodes are looked up by the same index and there are only three of them.
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"SetLabelBackColor", [&] { engine->SetLabelBackColor(Point(0, 0, 0)); }},
        {"SetLabelTextColor", [&] { engine->SetLabelTextColor(Point(0, 0, 0)); }},
        {"SetLabelTransparency", [&] { engine->SetLabelTransparency(0.5f); }},
        {"", [&] { engine->SetGougeLabelColors(colour, colour); }},
        {"", [&] { engine->SetLabel(options); }},
        {"", [&] { engine->SetShowMeasurements(true); }},
        {"", [&] { engine->AddMeasurementPoint(Point(0, 0, 0)); }},
        {"", [&] { engine->ClearMeasurementPoint(-1); }},
    };
    const std::int32_t opcodes[] = {34, 35, 36};
    for (std::size_t k = 0; k < calls.size(); ++k)
    {
        // A new recording for each call, so the first opcode in it can only come from that call;
        // -1 stands for a recording without records.
        recordingtest::FlushedRecording log(*engine, "labels");
        calls[k].second();
        EXPECT_EQ(calls[k].first.empty() ? -1 : opcodes[k], log.FirstOpcode()) << "call " << k;
        engine->StopRecord();
    }
}
} // namespace engine_labels_test
