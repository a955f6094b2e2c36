// The display-setting records: colours, qualities, render mode,
// visibility, the deviation offset and the label colours; drawing, zoom to
// a box, the section planes, selection, the stock box, render options and
// the constrain area; layouts, replay texts, logs of older versions, and
// sessions replayed on a fresh engine to the same settings and stock.
#include "RecordingTestSupport.h"
#include "StockElementsTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>
#include <qnArdevalUtil/qnRenderOptions.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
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

// Replayed texts start with a step number, as in "1: SetToolColor(...)" in the last test. The
// lists compared here are written without it, so traces go through this helper first. It is a
// reference to the support function, not a copy of a result.
const auto& Bare = recordingtest::BareTraces;

// Each call leaves one record, in call order. The test below counts on that order and on the size
// of each record, so adding, removing or moving a call here shifts the byte offsets and the list
// of replay texts there. The two SetToolColor overloads leave different records, 5 and 6.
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

// The recording tests share one path: start a recording on a live engine, make the calls, take the
// record bytes, stop, replay the file on a second engine, then compare texts and state. The bytes
// pin the layout, the texts pin what replay read, and the getters show that the replayed calls
// took effect.
TEST(RecordingViewAndDrawing, DisplaySettingsLayoutsAndTexts)
{
    qnvEngine engine;
    // The recording has to begin before the calls it is meant to hold. The name is distinct in
    // each test, which keeps the log files of different tests apart.
    FlushedRecording log(engine, "view_settings");
    Session(engine);
    const Bytes bytes = log.Records();
    engine.StopRecord();
    // 14: four floats; 5: four floats; 6: four double points and a float;
    // 69: four floats; 17, 155: an int32; 30, 157: a bool.
    ASSERT_EQ(20u + 20u + 104u + 20u + 8u + 8u + 5u + 5u, bytes.size());
    // The offsets are running sums of the record sizes asserted above: 0, 20, 40, 40 + 104 = 144,
    // 164, 172, 180, 185. That size check is an ASSERT because the reads below use fixed positions
    // and would run past the end of a shorter buffer.
    EXPECT_EQ(14, Int32At(bytes, 0));
    EXPECT_EQ(5, Int32At(bytes, 20));
    EXPECT_EQ(6, Int32At(bytes, 40));
    double green = 0;
    // Record 6 starts at 40 and its points at 44. The first point takes 3 * 8 = 24 bytes, so the
    // second one's y is at 44 + 24 + 8 = 44 + 32. memcpy is used since a double inside the byte
    // vector need not be aligned.
    std::memcpy(&green, &bytes[44 + 32], sizeof green);
    EXPECT_EQ(1.0, green) << "the second colour's green, widened to double";
    EXPECT_EQ(69, Int32At(bytes, 144));
    EXPECT_EQ(17, Int32At(bytes, 164));
    EXPECT_EQ(155, Int32At(bytes, 172));
    EXPECT_EQ(3, Int32At(bytes, 176));
    EXPECT_EQ(30, Int32At(bytes, 180));
    // Record 30 is only 4 + 1 = 5 bytes long, so this opcode begins at 185, which is no multiple
    // of four. Records follow each other without padding.
    EXPECT_EQ(157, Int32At(bytes, 185));

    recordingtest::ReplayedLog replay(log.Path());
    // A replay that failed would have stopped short, so its cause is reported here before the
    // texts and the state are compared.
    ASSERT_EQ("", replay.failure);
    EXPECT_EQ((Traces{"SetMeshColor(0.25,0.50,0.75,1.00)", "SetToolColor(float, float, float, float)",
                      "SetToolColor(edgeColor, ncEdgeColor, arborColor, holderColor)",
                      "SetSharpEdgeColor(0.1250,0.2500,0.5000,1.0000)", "SetMeshRenderMode(0)",
                      "SetMeshExportQuality(3)", "SetWorkpieceVisibility(bool)", "SetShowColorEdges(1)"}),
              Bare(replay.traces));

    // The replaying engine ends with the recorded settings.
    qnvEngine& back = replay.engine;
    // Row 0 takes the recording engine's values and row 1 the replaying engine's. memcmp demands
    // equal bits, with no tolerance: the colours are logged as the same floats that were passed
    // in.
    float r[2][4];
    engine.GetMeshColor(r[0][0], r[0][1], r[0][2], r[0][3]);
    back.GetMeshColor(r[1][0], r[1][1], r[1][2], r[1][3]);
    EXPECT_EQ(0, std::memcmp(r[0], r[1], sizeof r[0]));
    engine.GetSharpEdgeColor(r[0][0], r[0][1], r[0][2], r[0][3]);
    back.GetSharpEdgeColor(r[1][0], r[1][1], r[1][2], r[1][3]);
    EXPECT_EQ(0, std::memcmp(r[0], r[1], sizeof r[0]));
    const Ardeval::qnvParameters& a = *engine.GetParameters();
    const Ardeval::qnvParameters& b = *back.GetParameters();
    // These four colours are stored in the parameters in a form derived from the calls, so the two
    // engines are compared with each other and not with the literals of Session.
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
    // The flag is set to the opposite of the engine's default, whichever that is. Otherwise the
    // replaying engine, which starts from the same default, would pass the visibility check even
    // if the record were ignored.
    const bool allShownBefore = engine.GetParameters()->targetsShown;
    engine.SetTargetVisibility(!allShownBefore, 3);
    engine.SetDeviationOffset(0.25f);
    engine.SetLabelBackColor(Point(1, 0.5f, 0));
    engine.SetLabelTextColor(Point(0, 0, 1));
    engine.SetLabelTransparency(0.5f);
    const Bytes bytes = log.Records();
    engine.StopRecord();
    // The sizes show that the target number 3 is not logged: record 21 is an opcode and one byte.
    // Each label colour is an opcode and three doubles, 4 + 24 = 28 bytes.
    ASSERT_EQ(5u + 8u + 28u + 28u + 8u, bytes.size());
    EXPECT_EQ(21, Int32At(bytes, 0));
    EXPECT_EQ(25, Int32At(bytes, 5));
    EXPECT_EQ(34, Int32At(bytes, 13));
    double green = 0;
    // Record 34 starts at 5 + 8 = 13 and its colour at 17, so the green component, the second
    // double, is at 17 + 8.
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
    // Here recording and replaying engines are expected to differ. The live call changed target 3
    // and left the overall flag alone, while replay has only the flag and changes the overall one.
    // A plain comparison of the two engines would therefore fail.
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
    // Only the draw mode carries a value, in 8 bytes. The redraw and zoom records are bare
    // opcodes, which puts them at 8 and 12.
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

using recordingtest::Put;
using recordingtest::ReplayOldLog;

// Gathers the three results of a section plane query into one value, so that the planes of two
// engines, or the two planes of one engine, can be compared in a single expression.
struct Plane
{
    Point normal;
    float distance = 0;
    bool enabled = false;
    // Exact float comparison is right here: the normal is widened from float to double in the log,
    // which loses nothing, and the distance is logged as a float.
    bool operator==(const Plane& o) const
    {
        return normal.x == o.normal.x && normal.y == o.normal.y && normal.z == o.normal.z &&
               distance == o.distance && enabled == o.enabled;
    }
};

Plane Primary(qnvEngine& engine)
{
    Plane p;
    engine.GetSectionPlane(p.normal, p.distance, p.enabled);
    return p;
}

Plane Secondary(qnvEngine& engine)
{
    Plane p;
    engine.GetSecondarySectionPlane(p.normal, p.distance, p.enabled);
    return p;
}

// Record 31 is the primary plane's alone; the secondary plane writes 273
// with the same fields, also when its zero normal is then refused.
TEST(RecordingViewAndDrawing, EachSectionPlaneHasItsOwnRecord)
{
    qnvEngine engine;
    FlushedRecording log(engine, "view_planes");
    engine.SetSectionPlane(Point(0, 0, 1), 5.0f, true);
    engine.SetSecondarySectionPlane(Point(0, 0, -1), 3.0f, true);
    const Bytes bytes = log.Records();
    engine.StopRecord();
    // One plane record is 4 bytes of opcode, 24 of normal, 4 of distance and 1 of flag, 33 in all.
    // The second record starts at 33, so its z is at 33 + 4 + 16, its distance at 33 + 28 and its
    // flag at 33 + 32.
    ASSERT_EQ(33u + 33u, bytes.size());
    EXPECT_EQ(31, Int32At(bytes, 0));
    EXPECT_EQ(273, Int32At(bytes, 33));
    double z = 0;
    std::memcpy(&z, &bytes[33 + 4 + 16], sizeof z);
    EXPECT_EQ(-1.0, z) << "the normal widened to double";
    float distance = 0;
    std::memcpy(&distance, &bytes[33 + 28], sizeof distance);
    EXPECT_EQ(3.0f, distance);
    EXPECT_EQ(1, bytes[33 + 32]);

    recordingtest::ReplayedLog replay(log.Path());
    ASSERT_EQ("", replay.failure);
    EXPECT_EQ((Traces{"SetSectionPlane([0.000000,0.000000,1.000000], 5.000000, 1",
                      "SetSecondarySectionPlane([0.000000,0.000000,-1.000000], 3.000000, 1)"}),
              Bare(replay.traces));
    EXPECT_TRUE(Primary(engine) == Primary(replay.engine));
    EXPECT_TRUE(Secondary(engine) == Secondary(replay.engine));
    // The planes were given different normals and distances. If both setters or both getters
    // shared one state, the two comparisons above could still hold, but this one would not.
    EXPECT_FALSE(Primary(engine) == Secondary(engine));

    // A zero normal is recorded, and its replay step fails as the call did.
    qnvEngine refusing;
    // A fresh engine and log keep the refused call apart from the two accepted ones, so the replay
    // failure below can only come from this record.
    FlushedRecording zero(refusing, "view_plane_zero");
    EXPECT_EQ("SetSecondarySectionPlane called with zero length normal direction vector.",
              recordingtest::ThrownText([&] { refusing.SetSecondarySectionPlane(Point(0, 0, 0), 1.0f, true); }));
    // The opcode is found although the call threw, so the record is written before the normal is
    // checked. Moving the check in front of the recording would break this test and lose the
    // failing step from the log.
    EXPECT_EQ(273, zero.FirstOpcode());
    refusing.StopRecord();
    recordingtest::ReplayedLog failed(zero.Path());
    EXPECT_NE(std::string::npos,
              failed.failure.find("SetSecondarySectionPlane called with zero length normal direction vector."))
        << failed.failure;
    EXPECT_EQ(1u, failed.traces.size()) << "only the head record was counted";
}

// The view records on a cut stock: each layout, each text, and the
// replaying engine ends with the recorded settings and the recorded
// (zoomed) stock.
TEST(RecordingViewAndDrawing, ViewSettingsAndQueriesReplayToTheSameState)
{
    // The scene is cut before the recording starts, so the byte list below holds the view records
    // alone. The replayed engine must still end with the cut stock, as the element comparison at
    // the end requires.
    nailneighbourtest::CutScene scene(1, Point(0, 0, 0), Point(10, 10, 5), 0.25f);
    scene.Cut(nailneighbourtest::Cutter::Flat, 1.0, {{nailneighbourtest::FrameAt(1.0f, 5.0f, 3.0f),
                                                       nailneighbourtest::FrameAt(9.0f, 5.0f, 3.0f)}});
    qnvEngine& engine = *scene.engine;
    FlushedRecording log(engine, "view_queries");
    RenderOptions::RenderOptions options;
    // This member is set to a value other than zero on purpose: it is not part of the record, and
    // the check after replay shows that the replayed options hold 0 there.
    options.value = 7.0f;
    options.meshRenderMode = false;
    options.showColorEdges = true;
    options.eliminateTVertices = true;
    options.renderFlags = 0x21;
    engine.SetRenderOptions(options);
    engine.SetConstrainArea(true, 1.0f, 2.0f, 8.0f, 9.5f);
    engine.SetSelectionMode(2);
    Point low, high;
    // The box is taken before the zoom, and its record stands before the zoom record. Replay thus
    // asks for the box at the same state of the stock, which the text comparison below depends on.
    engine.GetCurrentStockBoundingBox(low, high);
    engine.IncreaseZoomToBB(Point(2, 2, 0), Point(8, 8, 5));
    const Bytes bytes = log.Records();
    engine.StopRecord();
    // 156: layout, three flags, flag word; 2: a bool and four doubles; 32:
    // an int32; 113: the opcode; 116: two float points.
    ASSERT_EQ(15u + 37u + 8u + 4u + 28u, bytes.size());
    // The five records start at 0, 15, 15 + 37 = 52, 60 and 64. In the first, the layout number is
    // at 4, the three flags at 8 to 10 and the flag word at 11.
    EXPECT_EQ(156, Int32At(bytes, 0));
    EXPECT_EQ(2, Int32At(bytes, 4)) << "layout 2";
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 1}), Bytes(bytes.begin() + 8, bytes.begin() + 11));
    EXPECT_EQ(0x21, Int32At(bytes, 11));
    EXPECT_EQ(2, Int32At(bytes, 15));
    EXPECT_EQ(1, bytes[19]);
    double maxY = 0;
    // The four bounds start at 20, after the opcode at 15 and the bool at 19. The upper y bound is
    // the fourth double, at 20 + 3 * 8 = 44.
    std::memcpy(&maxY, &bytes[20 + 24], sizeof maxY);
    EXPECT_EQ(9.5, maxY);
    EXPECT_EQ(32, Int32At(bytes, 52));
    EXPECT_EQ(2, Int32At(bytes, 56));
    EXPECT_EQ(113, Int32At(bytes, 60));
    EXPECT_EQ(116, Int32At(bytes, 64));
    float corner = 0;
    // Points are not stored alike in all records: here the corners are three floats each, so the
    // second corner starts 12 bytes after the first, at 68 + 12 = 80.
    std::memcpy(&corner, &bytes[68 + 12], sizeof corner);
    EXPECT_EQ(8.0f, corner) << "the second corner as raw float32";

    recordingtest::ReplayedLog replay(log.Path());
    ASSERT_EQ("", replay.failure);
    char box[160];
    // Record 113 is an opcode with no values, so the numbers in its replay text come from the
    // replaying engine. Building the expected text from the live result checks that both stocks
    // had the same box at that step.
    std::snprintf(box, sizeof box, "GetCurrentBoundingBox (minBB (%1.4f/%1.4f/%1.4f), maxBB (%1.4f/%1.4f/%1.4f))",
                  double(low.x), double(low.y), double(low.z), double(high.x), double(high.y), double(high.z));
    EXPECT_EQ((Traces{"SetRenderOptions(0, 1, 1, 33)", "SetConstrainArea(bool, min, max)", "SetSectionMode(2)", box,
                      "IncreaseZoomToBB(bbMin(2.0000/2.0000/0.0000), bbMax(8.0000/8.0000/5.0000))"}),
              Bare(replay.traces));
    qnvEngine& back = replay.engine;
    RenderOptions::RenderOptions replayed;
    back.GetRenderOptions(replayed);
    // The comparison has to leave out the unrecorded member, which is 7 in one object and 0 in the
    // other. The flag word 0x21 appears as 33 in the replay text.
    EXPECT_TRUE(options.SameSwitches(replayed));
    EXPECT_EQ(0.0f, replayed.value) << "the first member is not recorded";
    float area[2][4];
    EXPECT_TRUE(engine.GetConstrainArea(area[0][0], area[0][1], area[0][2], area[0][3]));
    EXPECT_TRUE(back.GetConstrainArea(area[1][0], area[1][1], area[1][2], area[1][3]));
    EXPECT_EQ(0, std::memcmp(area[0], area[1], sizeof area[0]));
    EXPECT_EQ(engine.GetSelectionMode(), back.GetSelectionMode());
    EXPECT_TRUE(stockelements::Elements(engine) == stockelements::Elements(back)) << "the zoomed stocks differ";
}

// The selection records hold the caller's inputs and which results were
// wanted, never the results; replay asks the same of the replaying engine.
TEST(RecordingViewAndDrawing, SelectionRecordsCarryTheQuestionNotTheAnswer)
{
    qnvEngine engine;
    FlushedRecording log(engine, "view_select");
    // No result is wanted in this first call, so its six flags are all 0. The second call repeats
    // the position and asks for three results, which makes the flags the difference between the
    // two records.
    engine.SelectSurfaceInfo3d(Point(1, 2, 3), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, 0.5f);
    Point vertex(4, 5, 6), normal;
    float moveId = 0, deviation = 0.25f;
    std::int32_t tool = 0;
    engine.SelectSurfaceInfo3d(Point(1, 2, 3), &vertex, nullptr, &moveId, nullptr, nullptr, &tool, nullptr, nullptr,
                               nullptr, nullptr, nullptr, 0.5f);
    const float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    // The text that comes back is dropped for this call and the next. What counts here is the
    // record each of them leaves, whether or not the engine can answer the question.
    recordingtest::ThrownText([&] { engine.SelectSurfaceInfo(3, 4, matrix, nullptr, &normal, nullptr, &deviation, nullptr, nullptr); });
    recordingtest::ThrownText([&] { engine.Select(7, 8, vertex, deviation, moveId, matrix); });
    const Bytes bytes = log.Records();
    engine.StopRecord();
    // 106: a float point, six bools, a float; 77: x, y, the matrix, six
    // bools; 33: x, y, a double point, a float.
    ASSERT_EQ(26u + 26u + 82u + 40u, bytes.size());
    EXPECT_EQ(106, Int32At(bytes, 0));
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 0}), Bytes(bytes.begin() + 16, bytes.begin() + 22));
    // The flags follow the first six result pointers in order. The second call passes the first,
    // third and sixth, giving 1, 0, 1, 0, 0, 1; the five pointers after them leave no byte in the
    // record.
    EXPECT_EQ((Bytes{1, 0, 1, 0, 0, 1}), Bytes(bytes.begin() + 26 + 16, bytes.begin() + 26 + 22));
    EXPECT_EQ(77, Int32At(bytes, 52));
    EXPECT_EQ(3, Int32At(bytes, 56));
    float m12 = 0;
    // The matrix starts at 52 + 12 = 64 and element 12 is 48 bytes further on. It is 1 in the
    // caller's array, while a transposed matrix would have 0 there. The six flags follow the 64
    // matrix bytes, at 128.
    std::memcpy(&m12, &bytes[64 + 48], sizeof m12);
    EXPECT_EQ(1.0f, m12) << "the matrix in the caller's order";
    EXPECT_EQ((Bytes{0, 1, 0, 1, 0, 0}), Bytes(bytes.begin() + 128, bytes.begin() + 134));
    EXPECT_EQ(33, Int32At(bytes, 134));
    EXPECT_EQ(8, Int32At(bytes, 142));

    recordingtest::ReplayedLog replay(log.Path());
    ASSERT_EQ("", replay.failure);
    const Traces bare = Bare(replay.traces);
    ASSERT_EQ(4u, bare.size());
    EXPECT_EQ("SelectSurfaceInfo3d(position=[1,2,3], maxAllowedDistance=0.5) returned 0", bare[0]);
    // The results in this text depend on the engine, so only the fixed parts are checked.
    // Comparing find() with 0 means the text must start with the given words.
    EXPECT_EQ(0u, bare[1].find("SelectSurfaceInfo3d(position=[1,2,3], vertex=[")) << bare[1];
    EXPECT_NE(std::string::npos, bare[1].find("], moveID=")) << bare[1];
    EXPECT_NE(std::string::npos, bare[1].find(", toolID=")) << bare[1];
    EXPECT_NE(std::string::npos, bare[1].find(", maxAllowedDistance=0.5) returned 0")) << bare[1];
    EXPECT_EQ("SelectSurfaceInfo(...)", bare[2]);
    EXPECT_EQ("Select(x, y, vertex, deviation, matrix)", bare[3]);
}

// Draw and Render are recorded and traced; their replay draws nothing, so a
// log of them replays without any GL context.
TEST(RecordingViewAndDrawing, DrawAndRenderReplayWithoutDrawing)
{
    qnvEngine engine;
    FlushedRecording log(engine, "view_draw");
    {
        // Live drawing needs a current context and the lock. The block ends both before the
        // replay, the lock first because it was made last, so the replay below does not lean on
        // this context.
        ArdevalUtil::qnOffscreenGLContext context(32, 32);
        ASSERT_TRUE(context.MakeCurrent());
        ArdevalUtil::qnGLFunctions::ScopedLock lock;
        engine.Draw();
    }
    const Bytes bytes = log.Records();
    engine.StopRecord();
    ASSERT_EQ(4u, bytes.size());
    EXPECT_EQ(64, Int32At(bytes, 0));
    recordingtest::ReplayedLog replay(log.Path());
    ASSERT_EQ("", replay.failure);
    EXPECT_EQ((Traces{"Draw()"}), Bare(replay.traces));

    Bytes records;
    Put<std::int32_t>(records, 64);
    Put<std::int32_t>(records, 102);
    Put<std::uint8_t>(records, 1);
    Put<std::int32_t>(records, 102);
    Put<std::uint8_t>(records, 0);
    // The feed record is a probe for position: its text comes out right only if each Render record
    // was read as an opcode and exactly one byte.
    Put<std::int32_t>(records, 15);
    Put<float>(records, 2.0f);
    EXPECT_EQ((Traces{"Draw()", "Render(1)", "Render(0)", "SetFeed(2.000000)"}), ReplayOldLog(866, records));
}

// Older logs at the version gates: each record reads its old form and the
// next record is read from the right position.
TEST(RecordingViewAndDrawing, OlderLogsReadTheirOldForms)
{
    using Case = recordingtest::OldLogCase;
    std::vector<Case> cases;
    {
        // 106 before version 677: no distance field.
        Bytes r;
        Put<std::int32_t>(r, 106);
        for (float v : {1.0f, 2.0f, 3.0f})
            Put<float>(r, v);
        for (int k = 0; k < 6; ++k)
            Put<std::uint8_t>(r, 0);
        // With no distance in the log, replay uses a huge negative one, which shows in the text as
        // -3e+38.
        cases.push_back({"106 at 676", 676, r, {"SelectSurfaceInfo3d(position=[1,2,3], maxAllowedDistance=-3e+38) returned 0"}});
    }
    {
        // 156 before version 499: three bools, flag word 0.
        Bytes r;
        Put<std::int32_t>(r, 156);
        // Were a layout number expected at this version, these three bytes would be taken as part
        // of it, and the flags would no longer read 1, 0, 1.
        for (std::uint8_t b : {1, 0, 1})
            Put<std::uint8_t>(r, b);
        cases.push_back({"156 at 498", 498, r, {"SetRenderOptions(1, 0, 1, 0)"}});
    }
    {
        // Layout 1 before version 791: two bools for the flag word.
        Bytes r;
        Put<std::int32_t>(r, 156);
        Put<std::int32_t>(r, 1);
        // The first three bytes are the flags 0, 1, 0. The last two, 1 and 0, are turned into the
        // flag word 1, so the first of them stands for the lowest bit.
        for (std::uint8_t b : {0, 1, 0, 1, 0})
            Put<std::uint8_t>(r, b);
        cases.push_back({"156 layout 1 at 700", 700, r, {"SetRenderOptions(0, 1, 0, 1)"}});
    }
    {
        // Layout 1 from version 791: the flag word as an int32.
        Bytes r;
        Put<std::int32_t>(r, 156);
        Put<std::int32_t>(r, 1);
        for (std::uint8_t b : {0, 0, 0})
            Put<std::uint8_t>(r, b);
        Put<std::int32_t>(r, 6);
        cases.push_back({"156 layout 1 at 854", 854, r, {"SetRenderOptions(0, 0, 0, 6)"}});
    }
    {
        // 5 and 6 before version 427: no alpha.
        Bytes r;
        Put<std::int32_t>(r, 5);
        for (float v : {0.5f, 0.25f, 0.125f})
            Put<float>(r, v);
        // Record 6 directly after record 5 also checks the length of the latter: a reader that
        // took a fourth float would swallow this opcode.
        Put<std::int32_t>(r, 6);
        for (int k = 0; k < 12; ++k)
            Put<double>(r, 0.5);
        cases.push_back({"5 and 6 at 426", 426, r,
                         {"SetToolColor(float, float, float, float)",
                          "SetToolColor(edgeColor, ncEdgeColor, arborColor, holderColor)"}});
    }
    {
        // 18 has no writer any more; older logs still carry it.
        Bytes r;
        Put<std::int32_t>(r, 18);
        Put<std::uint8_t>(r, 1);
        Put<std::int32_t>(r, 2);
        Put<std::uint8_t>(r, 1);
        for (double v : {1.0, 2.0, 3.0, 4.5})
            Put<double>(r, v);
        cases.push_back({"18 and 2 at 511", 511, r, {"SetToolVisibility(1)", "SetConstrainArea(bool, min, max)"}});
    }
    {
        // 153 before version 427: no alpha.
        Bytes r;
        Put<std::int32_t>(r, 153);
        for (float v : {1.0f, 0.5f, 0.0f})
            Put<float>(r, v);
        cases.push_back({"153 at 426", 426, r, {"SetCollisionColor(float, float, float, float)"}});
    }
    {
        // 121 before version 499: no layout field, two members only.
        Bytes r;
        Put<std::int32_t>(r, 121);
        Put<std::uint8_t>(r, 1);
        Put<std::int32_t>(r, 64);
        cases.push_back({"121 at 498", 498, r, {"SetExperimentalSettings(m_eliminateTVertices: 1, m_subVolumeSize: 64)"}});
    }
    {
        // 80 has no text of its own: its step number goes in front of the
        // previous step's whole text.
        Bytes r;
        Put<std::int32_t>(r, 15);
        Put<float>(r, 3.0f);
        Put<std::int32_t>(r, 80);
        cases.push_back({"80 at 790", 790, r, {"SetFeed(3.000000)", "2: SetFeed(3.000000)"}});
    }
    recordingtest::ExpectOldLogs(cases);
    // The record after the secondary plane's is 274, which no version has.
    Bytes unknown;
    // The reader can name 274 only if it consumed exactly the 33 bytes of record 273 before it.
    // The error arrives as the last trace, after the step that was read correctly.
    Put<std::int32_t>(unknown, 273);
    for (double v : {0.0, 1.0, 0.0})
        Put<double>(unknown, v);
    Put<float>(unknown, 2.0f);
    Put<std::uint8_t>(unknown, 0);
    Put<std::int32_t>(unknown, 274);
    EXPECT_EQ((Traces{"SetSecondarySectionPlane([0.000000,1.000000,0.000000], 2.000000, 0)",
                      "error: Unknown function Block-Id read in qnvBinPlayer::Deserialize, found 274"}),
              ReplayOldLog(882, unknown));
}

// Old tool colours replay with alpha 1.
TEST(RecordingViewAndDrawing, OldToolColoursReplayOpaque)
{
    Bytes bytes;
    // Written low byte first, this number gives the bytes 51 4E 56 4C, which are the letters Q, N,
    // V, L. The version follows, then two single bytes, then the first record.
    Put<std::uint32_t>(bytes, 0x4C564E51u); // "QNVL"
    Put<std::int32_t>(bytes, 426);
    Put<std::uint8_t>(bytes, 1);
    Put<std::uint8_t>(bytes, 1);
    Put<std::int32_t>(bytes, 5);
    for (float v : {0.5f, 0.25f, 0.125f})
        Put<float>(bytes, v);
    const std::string path = recordingtest::TempLogPath("view_alpha");
    {
        // The inner block closes the stream, which flushes the bytes to disk before the engine
        // opens the file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    qnvEngine engine;
    engine.OpenRecord(misc::qnstring(path));
    EXPECT_EQ("1: SetToolColor(float, float, float, float)", engine.NextStep().ToStdString());
    std::remove(path.c_str());
    qnvEngine reference;
    // The expected colour comes from a second engine given alpha 1 explicitly, so the test does
    // not need to know how the parameters store it.
    reference.SetToolColor(0.5f, 0.25f, 0.125f, 1.0f);
    EXPECT_TRUE(reference.GetParameters()->cuttingEdgeColor == engine.GetParameters()->cuttingEdgeColor);
}
} // namespace recording_view_and_drawing_test
