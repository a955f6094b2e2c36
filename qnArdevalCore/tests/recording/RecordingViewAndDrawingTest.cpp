// The display-setting records: colours, qualities, render mode,
// visibility, the deviation offset and the label colours; layouts, replay
// texts, and sessions replayed on a fresh engine to the same settings.
#include "RecordingTestSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace recording_view_and_drawing_test
{
using Ardeval::qnvEngine;
using recordingtest::FlushedRecording;
using recordingtest::Int32At;
using Point = qnvEngine::Point3f;
using Traces = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

const auto& Bare = recordingtest::BareTraces;

void Session(qnvEngine& engine)
{
    engine.SetMeshColor(0.25f, 0.5f, 0.75f, 1.0f);
    engine.SetToolColor(0.1f, 0.2f, 0.3f, 0.5f);
    engine.SetToolColor(Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Point(0.5f, 0.5f, 0.5f), 0.75f);
    engine.SetSharpEdgeColor(0.125f, 0.25f, 0.5f, 1.0f);
    engine.SetMeshRenderMode(0);
    engine.SetMeshExportQuality(3);
    engine.SetWorkpieceVisibility(false);
    engine.SetShowColorEdges(true);
}

TEST(RecordingViewAndDrawing, DisplaySettingsLayoutsAndTexts)
{
    qnvEngine engine;
    FlushedRecording log(engine, "view_settings");
    Session(engine);
    const Bytes bytes = log.Records();
    engine.StopRecord();
    // 14: four floats; 5: four floats; 6: four double points and a float;
    // 69: four floats; 17, 155: an int32; 30, 157: a bool.
    ASSERT_EQ(20u + 20u + 104u + 20u + 8u + 8u + 5u + 5u, bytes.size());
    EXPECT_EQ(14, Int32At(bytes, 0));
    EXPECT_EQ(5, Int32At(bytes, 20));
    EXPECT_EQ(6, Int32At(bytes, 40));
    double green = 0;
    std::memcpy(&green, &bytes[44 + 32], sizeof green);
    EXPECT_EQ(1.0, green) << "the second colour's green, widened to double";
    EXPECT_EQ(69, Int32At(bytes, 144));
    EXPECT_EQ(17, Int32At(bytes, 164));
    EXPECT_EQ(155, Int32At(bytes, 172));
    EXPECT_EQ(3, Int32At(bytes, 176));
    EXPECT_EQ(30, Int32At(bytes, 180));
    EXPECT_EQ(157, Int32At(bytes, 185));

    recordingtest::ReplayedLog replay(log.Path());
    ASSERT_EQ("", replay.failure);
    EXPECT_EQ((Traces{"SetMeshColor(0.25,0.50,0.75,1.00)", "SetToolColor(float, float, float, float)",
                      "SetToolColor(edgeColor, ncEdgeColor, arborColor, holderColor)",
                      "SetSharpEdgeColor(0.1250,0.2500,0.5000,1.0000)", "SetMeshRenderMode(0)",
                      "SetMeshExportQuality(3)", "SetWorkpieceVisibility(bool)", "SetShowColorEdges(1)"}),
              Bare(replay.traces));

    // The replaying engine ends with the recorded settings.
    qnvEngine& back = replay.engine;
    float r[2][4];
    engine.GetMeshColor(r[0][0], r[0][1], r[0][2], r[0][3]);
    back.GetMeshColor(r[1][0], r[1][1], r[1][2], r[1][3]);
    EXPECT_EQ(0, std::memcmp(r[0], r[1], sizeof r[0]));
    engine.GetSharpEdgeColor(r[0][0], r[0][1], r[0][2], r[0][3]);
    back.GetSharpEdgeColor(r[1][0], r[1][1], r[1][2], r[1][3]);
    EXPECT_EQ(0, std::memcmp(r[0], r[1], sizeof r[0]));
    const Ardeval::qnvParameters& a = *engine.GetParameters();
    const Ardeval::qnvParameters& b = *back.GetParameters();
    EXPECT_TRUE(a.cuttingEdgeColor == b.cuttingEdgeColor);
    EXPECT_TRUE(a.nonCuttingEdgeColor == b.nonCuttingEdgeColor);
    EXPECT_TRUE(a.arborColor == b.arborColor);
    EXPECT_TRUE(a.holderColor == b.holderColor);
    EXPECT_FALSE(b.workpieceShown);
    EXPECT_FALSE(back.GetMeshRenderMode());
    EXPECT_EQ(3, back.GetMeshExportQuality());
    bool show = false;
    back.GetShowColorEdges(show);
    EXPECT_TRUE(show);
}

// Record 21 holds the flag alone: replay applies it to all targets, also
// when the recorded call named one.
TEST(RecordingViewAndDrawing, TargetsAndLabelsReplayWithTheirTexts)
{
    qnvEngine engine;
    FlushedRecording log(engine, "view_targets_labels");
    const bool allShownBefore = engine.GetParameters()->targetsShown;
    engine.SetTargetVisibility(!allShownBefore, 3);
    engine.SetDeviationOffset(0.25f);
    engine.SetLabelBackColor(Point(1, 0.5f, 0));
    engine.SetLabelTextColor(Point(0, 0, 1));
    engine.SetLabelTransparency(0.5f);
    const Bytes bytes = log.Records();
    engine.StopRecord();
    ASSERT_EQ(5u + 8u + 28u + 28u + 8u, bytes.size());
    EXPECT_EQ(21, Int32At(bytes, 0));
    EXPECT_EQ(25, Int32At(bytes, 5));
    EXPECT_EQ(34, Int32At(bytes, 13));
    double green = 0;
    std::memcpy(&green, &bytes[17 + 8], sizeof green);
    EXPECT_EQ(0.5, green);
    EXPECT_EQ(35, Int32At(bytes, 41));
    EXPECT_EQ(36, Int32At(bytes, 69));

    recordingtest::ReplayedLog replay(log.Path());
    ASSERT_EQ("", replay.failure);
    EXPECT_EQ((Traces{allShownBefore ? "SetTargetVisibility(0)" : "SetTargetVisibility(1)", "SetDeviationOffset(0.250000)", "SetLabelBackColor(Point3d color)",
                      "SetLabelTextColor(Point3d color)", "SetLabelTransparency(0.500000)"}),
              Bare(replay.traces));
    const Ardeval::qnvParameters& p = *replay.engine.GetParameters();
    EXPECT_EQ(!allShownBefore, p.targetsShown) << "the flag applies to all targets";
    EXPECT_EQ(allShownBefore, engine.GetParameters()->targetsShown) << "the recorded call named target 3 alone";
    EXPECT_EQ(!allShownBefore, engine.GetParameters()->GetVisibilityFlag(3));
    EXPECT_EQ(0.25f, replay.engine.GetDeviationOffset());
}
TEST(RecordingViewAndDrawing, DrawModeZoomAndRedrawReplay)
{
    qnvEngine engine;
    FlushedRecording log(engine, "view_draw_mode");
    engine.SetDrawMode(2);
    engine.ForceRedraw();
    engine.DecreaseZoom();
    const Bytes bytes = log.Records();
    engine.StopRecord();
    ASSERT_EQ(8u + 4u + 4u, bytes.size());
    EXPECT_EQ(37, Int32At(bytes, 0));
    EXPECT_EQ(2, Int32At(bytes, 4));
    EXPECT_EQ(206, Int32At(bytes, 8));
    EXPECT_EQ(55, Int32At(bytes, 12));
    recordingtest::ReplayedLog replay(log.Path());
    ASSERT_EQ("", replay.failure);
    EXPECT_EQ((Traces{"SetDrawMode(2)", "ForceRedraw()", "DecreaseZoom()"}), Bare(replay.traces));
    EXPECT_EQ(engine.GetDrawMode(), replay.engine.GetDrawMode());
}
} // namespace recording_view_and_drawing_test
