// A session recorded through the engine and replayed on a fresh one: the
// move attributes and simulation runs, the stock set-up, the tools and
// targets, saving and loading. Traces are checked as the player gives them,
// records byte by byte where their layout matters, and the replayed stock
// surface element by surface element against the recorded one.
#include "RecordingTestSupport.h"
#include "SessionRecordingSupport.h"
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"
#include "StockElementsTestSupport.h"
#include "TargetMeshTestSupport.h"
#include "engine/EngineCutTestSupport.h"
#include "engine/EngineStockTestSupport.h"

#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/diagnostics/qnvRuntime.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnArdevalToolState.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <mesh/qnSTLReader.h>

#include <qnArdevalUtil/qnMotion.h>
#include <qnArdevalCore/engine/qnSimulateMotionResult.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace session_recording_test
{
using Ardeval::qnvEngine;
using enginecuttest::At;
using recordingtest::BareTraces;
using recordingtest::FileBytes;
using recordingtest::FlushedRecording;
using recordingtest::Int32At;
using recordingtest::ReplayTraces;
using recordingtest::ThrownText;
using sessionrecording::Head;
using sessionrecording::RecordAndReplay;
using sessionrecording::ReplayRecords;
using sessionrecording::WriteLogBytes;
using settingstest::ScopedSetting;

// The engine's surface elements; none without a stock.
std::vector<stockelements::Element> Elements(Ardeval::qnvEngine& engine)
{
    // An engine without a stock makes the reader throw, and the exception becomes an empty list
    // here. Two engines that both lack a stock therefore compare equal, which lets the replay
    // checks run on steps before the first stock call and right after a reset.
    try
    {
        return stockelements::Elements(engine);
    }
    catch (const misc::qnException&)
    {
        return {};
    }
}
using Bytes = std::vector<std::uint8_t>;
using P3 = cadcam::qnTPoint3d<float>;
using Traces = std::vector<std::string>;
using ToolPointer = qnDravikArdeval::ToolPointer;
using Debug = Ardeval::qnvEngineDebug;

// Copies the value's object bytes in the machine's own order, so T must be trivially copyable. The
// number of bytes follows from T, which is why callers name the type: Append<std::int32_t>(bytes,
// 15) adds four bytes, while a deduced type could silently change a record's length.
template <typename T> void Append(Bytes& bytes, T value)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

// Writes a log string: a 64-bit count of UTF-16 units, then two bytes per unit, with no
// terminator. u"old.wp" has 6 units and takes 8 + 12 = 20 bytes. The count is of units, not bytes;
// a byte count would make the player read past the text.
void AppendText(Bytes& bytes, const std::u16string& text)
{
    Append<std::uint64_t>(bytes, text.size());
    for (const char16_t c : text)
        Append<std::uint16_t>(bytes, static_cast<std::uint16_t>(c));
}

// stat succeeds for directories as well as files, so true means that something has this path, not
// that it is a regular file.
bool Exists(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0;
}

// A bull mill whose corner radius 5 is half of its size 10, so the rounding reaches the axis and
// the end is a ball. A new tool is allocated on each call, owned by the returned pointer.
ToolPointer Ball()
{
    return ToolPointer(new cadcam::qnBullMill(10, enginetooltest::Holder(), 30, 15, enginetooltest::Arbor(), 5,
                                              cadcam::qnTypedRevolvedTool::qnShoulderDefinitionExtender(
                                                  10, 15, enginetooltest::kMm),
                                              enginetooltest::kMm));
}

// Differs from Ball in size and corner radius alone (16 and 8 instead of 10 and 5), so a changed
// stock after swapping the two comes from the larger ball and not from holder, arbor or lengths.
ToolPointer BigBall()
{
    return ToolPointer(new cadcam::qnBullMill(16, enginetooltest::Holder(), 30, 15, enginetooltest::Arbor(), 8,
                                              cadcam::qnTypedRevolvedTool::qnShoulderDefinitionExtender(
                                                  16, 15, enginetooltest::kMm),
                                              enginetooltest::kMm));
}

// Builds a box between two opposite corners. Two calls with the same numbers give two separate
// mesh objects with equal content, which the tests on mesh ids rely on.
misc::qnAutoPointer<cadcam::qnTMesh<float>> BoxMesh(double x0, double y0, double z0, double x1, double y1,
                                                    double z1)
{
    return misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(
        targetmeshtest::MakeBox(targetmeshtest::P3d(x0, y0, z0), targetmeshtest::P3d(x1, y1, z1), 2)));
}

// A closed outline 8 by 8 with one rounded corner. The pieces are added in running order, each
// starting where the one before ended, and the last returns to (0,0); a gap or a swapped piece
// would leave the contour open.
cadcam::qn2dContour<float> LinesAndArcProfile()
{
    using P2 = cadcam::qnTPoint2d<float>;
    using G = misc::qnAutoPointer<cadcam::qn2dGeometry<float>>;
    cadcam::qn2dContour<float> profile;
    profile.AddGeometry(G(new cadcam::qn2dLine<float>(P2(0, 0), P2(8, 0))));
    profile.AddGeometry(G(new cadcam::qn2dLine<float>(P2(8, 0), P2(8, 6))));
    // Centre (6,6), start (8,6), end (6,8): both ends lie 2 from the centre, so this is a quarter
    // circle of radius 2 that joins the line up x 8 to the line along y 8.
    profile.AddGeometry(G(new cadcam::qn2dArc<float>(P2(6, 6), P2(8, 6), P2(6, 8), false)));
    profile.AddGeometry(G(new cadcam::qn2dLine<float>(P2(6, 8), P2(0, 8))));
    profile.AddGeometry(G(new cadcam::qn2dLine<float>(P2(0, 8), P2(0, 0))));
    return profile;
}

// A closed stock with a sloped top (z 10 at x 0 down to 9 at x 20) as a
// binary STL file written byte by byte: header, count, per facet normal,
// three corners and the attribute word.
void WriteSlopedBoxStl(const std::string& path)
{
    // Corners 0 to 3 are the bottom and 4 to 7 the top, with corner i + 4 standing above corner i.
    // The quads below index into this order, so moving an entry would twist the box.
    const P3 v[8] = {P3(0, 0, 0),  P3(20, 0, 0), P3(20, 20, 0), P3(0, 20, 0),
                     P3(0, 0, 10), P3(20, 0, 9), P3(20, 20, 9), P3(0, 20, 10)};
    // Counter-clockwise seen from outside.
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    // Binary STL starts with an 80-byte header of free content. It is filled with blanks, so that
    // it does not begin with the word that marks a text STL.
    Bytes bytes(80, ' ');
    // Six quads of two triangles make 12 facets. The count must match what the loops write: the
    // file is 80 + 4 + 12 * 50 = 684 bytes long.
    Append<std::uint32_t>(bytes, 12);
    // Splits each quad into a fan from its first corner: t 1 gives corners 0, 1, 2 and t 2 gives
    // 0, 2, 3. Both triangles keep the quad's turning direction, so their normals point to the
    // same side.
    for (const auto& q : quads)
        for (const int t : {1, 2})
        {
            const P3 a = v[q[0]], b = v[q[t]], c = v[q[t + 1]];
            const P3 u = b - a, w = c - a;
            // The cross product of two edges points outward because the corners run
            // counter-clockwise from outside. For the first top triangle u = (20,0,-1) and w =
            // (20,20,-1) give (20,0,400), which is mostly upward and leans towards the lower side
            // at x 20.
            P3 n(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
            // No facet of this box has zero area, so the length is above zero and the division
            // below is defined.
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            n = P3(n.x / length, n.y / length, n.z / length);
            // Twelve floats per facet, the normal before the three corners, as the format orders
            // them; with the attribute word this makes 50 bytes.
            for (const P3& p : {n, a, b, c})
                for (const float f : {p.x, p.y, p.z})
                    Append<float>(bytes, f);
            // The attribute word must be written even though it is 0, or the next facet would be
            // read two bytes too early.
            Append<std::uint16_t>(bytes, 0);
        }
    WriteLogBytes(path, bytes);
}

// STL stores bare numbers without a unit, so the mesh is created in millimetres before the reader
// fills it. The header colour is a required output of the reader and is dropped here.
misc::qnAutoPointer<cadcam::qnTMesh<float>> ReadStlMesh(const std::string& path)
{
    misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh(new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Millimeters));
    cadcam::STLHeaderColor color;
    cadcam::ReadMeshFromSTLFile<float>(qnFileName(misc::qnstring(path)), *mesh, color, true, true);
    return mesh;
}

// Which fields differ, for the failure message.
std::string DiffText(const std::vector<stockelements::Element>& a, const std::vector<stockelements::Element>& b)
{
    // Lists of different length are reported by size alone, since the element loop below indexes
    // both with the same k.
    if (a.size() != b.size())
        return " (sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ")";
    std::string text;
    // Stops adding entries once the text has reached 200 characters, so a stock that differs
    // everywhere still gives a readable message. Equal lists yield an empty text.
    for (std::size_t k = 0; k < a.size() && text.size() < 200; ++k)
        if (a[k] != b[k])
        {
            // Picks the fields that the message groups as height/dev/stamp/chunk. If these agree
            // although the elements differ, the difference must lie in the remaining fields, and
            // the entry is labelled normal/flags/user.
            const auto fa = std::make_tuple(std::get<0>(a[k]), std::get<1>(a[k]), std::get<5>(a[k]), std::get<6>(a[k]),
                                            std::get<7>(a[k]), std::get<10>(a[k]));
            const auto fb = std::make_tuple(std::get<0>(b[k]), std::get<1>(b[k]), std::get<5>(b[k]), std::get<6>(b[k]),
                                            std::get<7>(b[k]), std::get<10>(b[k]));
            text += " [" + std::to_string(k) + (fa == fb ? " normal/flags/user" : " height/dev/stamp/chunk") + "]";
        }
    return text;
}

// The opcode of the record appended to a flushed log since its size was
// `size` (-1 for none); `size` moves on to the log's end.
std::int32_t AppendedOpcode(const std::string& path, std::size_t& size)
{
    // Reads the file while recording may still be running, so the log has to be flushed after each
    // record for the new bytes to be seen.
    const Bytes bytes = FileBytes(path);
    // Needs four whole bytes past the old end. If one call appended several records, the first
    // one's opcode is returned and the others are skipped, because size jumps to the end of the
    // file; callers therefore make one outermost call per step.
    const std::int32_t code = bytes.size() >= size + 4 ? Int32At(bytes, size) : -1;
    size = bytes.size();
    return code;
}

// Replays the log on a fresh engine after its system-information step;
// after each step the stock must equal the one recorded after that call.
Traces ReplayComparingStocks(const std::string& path,
                             const std::vector<std::vector<stockelements::Element>>& after)
{
    qnvEngine replay;
    replay.OpenRecord(misc::qnstring(path));
    // The first step belongs to the head and has no entry in `after`. Taking it here lines up
    // after[0] with the first recorded call.
    EXPECT_EQ("1: LogSystemInformationString()", replay.NextStep().ToStdString());
    Traces traces;
    for (std::size_t k = 0; k < after.size(); ++k)
    {
        traces.push_back(replay.NextStep().ToStdString());
        // An empty text means that the log has ended. Returning at once avoids a row of follow-up
        // failures, and the short list lets the caller's size check fail too.
        if (traces.back().empty())
        {
            ADD_FAILURE() << "no step " << k;
            return traces;
        }
        // Compares complete element lists, so a difference in a normal or a flag counts as much as
        // one in height. Two empty lists are equal, which covers steps that come before a stock
        // exists.
        EXPECT_TRUE(after[k] == Elements(replay)) << "stocks differ after " << traces.back();
    }
    // The log must end exactly after the last expected step; an extra record from a nested call
    // would show up here.
    EXPECT_EQ("", replay.NextStep().ToStdString());
    return traces;
}

// The suites of the session's records; the simulation-control fixture is
// shared with the motion record's file.
using sessionrecording::RecordingSimulationControl;
// The body is empty because the suites share the set-up of CutEngineTest. The separate class gives
// the tests their own suite name, and GoogleTest wants one fixture class per suite.
class RecordingStockSetUp : public enginecuttest::CutEngineTest
{
};
class RecordingToolsAndTargets : public enginecuttest::CutEngineTest
{
};
class RecordingSavingAndLoading : public enginecuttest::CutEngineTest
{
};
class RecordingSession : public enginecuttest::CutEngineTest
{
};

// Checks fourteen calls in two ways: the texts that a replay gives, and the raw records, whose
// lengths are walked from opcode to opcode.
TEST_F(RecordingSimulationControl, MoveAttributesAndModesReplayWithTheirTexts)
{
    MakeEngine("", true, true);
    Bytes records;
    const Traces traces = RecordAndReplay(
        *engine,
        [&]
        {
            engine->SetFeed(2.5f);
            engine->SetSpindleSpeed(12000.0f);
            engine->SetMoveID(7.5f);
            // The characters outside ASCII take two or three bytes in UTF-8 but one UTF-16 unit
            // each. The text has 11 units, which is the length that the walk over record 39 uses
            // below.
            engine->SetMoveDescription(misc::qnstring(L"Tasche \u00fc\u00df \u6d4b"));
            engine->SetOperation(3);
            engine->SetRapidMode(true);
            engine->SetNoCutHistory(false);
            engine->ForceCorrectMaterialRemovalFlag(true);
            engine->SetWirePlaneInterpolation(P3(0, 0, 1), 0.5f, 0.25f);
            // This value does not fit into 32 bits, so a handle cut to four bytes anywhere between
            // recording and replay would change the text.
            engine->ActivateThreads(std::uint64_t(123456789012345ull));
            engine->ActivateThreads();
            engine->SuspendThreads();
            engine->OnSimulationStopped();
            engine->OnSimulationEnded();
        },
        &records);
    // Step numbers are stripped once from the front. The handler call is step 11, after the head
    // and nine calls. Step 12 repeats that text behind its own number, so "12: 11: Activate..."
    // becomes "11: Activate..."; step 13 repeats the result again and keeps one number more.
    // SetOperation's text does not show its value.
    const Traces expected = {"SetFeed(2.500000)",
                             "SetSpindleSpeed(12000.000000)",
                             "SetMoveID(7.500000)",
                             "SetMoveDescription(\"Tasche \xc3\xbc\xc3\x9f \xe6\xb5\x8b\")",
                             "SetOperation(toolID)",
                             "SetRapidMode(1)",
                             "SetNoCutHistory(0)",
                             "ForceCorrectMaterialRemovalFlag(1)",
                             "SetWirePlaneInterpolation((0.0000,0.0000,1.0000),0.5000, 0.2500)",
                             "ActivateThreadsWithHandler_Deserialize with handler address: 123456789012345",
                             // ActivateThreads and SuspendThreads leave the text before them.
                             "11: ActivateThreadsWithHandler_Deserialize with handler address: 123456789012345",
                             "12: 11: ActivateThreadsWithHandler_Deserialize with handler address: 123456789012345",
                             "OnSimulationStopped()",
                             "OnSimulationEnded()"};
    EXPECT_EQ(expected, traces);
    // SetFeed: opcode and float; the handler record 73: opcode and eight bytes.
    EXPECT_EQ(15, Int32At(records, 0));
    EXPECT_EQ(16, Int32At(records, 8));
    // Walks the records with a running offset. The assertion on each opcode stops at the first
    // mismatch, since one wrong length would make the later reads land in the middle of a record.
    std::size_t offset = 0;
    for (const std::int32_t code : {15, 16, 63, 39, 3, 28, 166, 160, 184, 73, 72, 74, 123, 48})
    {
        ASSERT_EQ(code, Int32At(records, offset)) << "at " << offset;
        switch (code)
        {
        case 39:
            // Opcode, 64-bit count and 11 units of two bytes: 34 bytes.
            offset += 4 + 8 + 2 * 11;
            break;
        case 28:
        case 166:
        case 160:
            // Opcode and a one-byte bool.
            offset += 5;
            break;
        case 184:
            // Five floats follow the opcode: the three parts of the direction and the two numbers.
            offset += 4 + 20;
            break;
        case 73:
            offset += 12;
            break;
        case 72:
        case 74:
        case 123:
        case 48:
            // These calls have no arguments, so the opcode is the whole record.
            offset += 4;
            break;
        default:
            // The remaining codes 15, 16, 63 and 3 carry one four-byte value after the opcode.
            offset += 8;
        }
    }
    // The walk must end on the last byte; anything left over would be a record or field that the
    // list does not know.
    EXPECT_EQ(records.size(), offset);
}

// The records are put together by hand instead of being recorded. The expected texts start at 2
// because ReplayRecords drops the head's trace but leaves the step numbers as they are.
TEST_F(RecordingSimulationControl, PlayerOnlyRecordsAndMappedTurningValues)
{
    Bytes records;
    Append<std::int32_t>(records, 38);
    Append<std::int32_t>(records, 7);
    Append<std::int32_t>(records, 4);
    // The value 9 does not appear in the text, which reads SetOperationID(ID). The record that
    // follows is read correctly only if these four bytes were consumed.
    Append<std::int32_t>(records, 9);
    Append<std::int32_t>(records, 75);
    Append<std::int32_t>(records, 3);
    Append<std::int32_t>(records, 76);
    Append<std::int32_t>(records, 5);
    Append<std::int32_t>(records, 73);
    Append<std::uint64_t>(records, 0);
    // This record is an opcode alone. It ends the replay without a text of its own, so the list of
    // expected traces stops at step 6.
    Append<std::int32_t>(records, 12);
    // Nothing after the end of the simulation is replayed.
    Append<std::int32_t>(records, 15);
    Append<float>(records, 1.0f);
    const Traces expected = {"2: SetMoveNumber(7)",
                             "3: SetOperationID(ID)",
                             "4: SetTurningRotaryAxis 3",
                             "5: SetTurningSpindleMode 5",
                             "6: ActivateThreadsWithHandler_Deserialize with handler address: 0"};
    EXPECT_EQ(expected, ReplayRecords(records));
}

TEST_F(RecordingSimulationControl, BufferedCutsRecordTheCallersListAndReplayTheCounts)
{
    // First case: nothing is buffered and the caller's list is empty. The record is still written,
    // with four bytes of opcode and eight of count.
    MakeEngine("", true, true);
    Bytes records;
    std::vector<Ardeval::qnvMoveReport> reports;
    Traces traces = RecordAndReplay(
        *engine, [&] { engine->SimulateBufferedCuts(reports); }, &records);
    // The empty list: opcode and the count 0.
    EXPECT_EQ(12u, records.size());
    EXPECT_EQ(46, Int32At(records, 0));
    EXPECT_EQ((Traces{"SimulateBufferedCuts(0 cuts) -> 0 removed material, 0 collided"}), traces);

    // Second case on a new engine. The caller's list already holds one made-up entry, which
    // differs from the three results the call will return. That shows whether the record was taken
    // from the list before or after the simulation.
    MakeEngine("", true, true);
    reports.assign(1, Ardeval::qnvMoveReport());
    reports[0].collisionFlags = 5;
    reports[0].materialRemoved = true;
    std::size_t removed = 0, collided = 0;
    traces = RecordAndReplay(
        *engine,
        [&]
        {
            engine->BufferedCut(At(2, 2, 9), At(18, 2, 9));
            engine->BufferedCut(At(18, 2, 30), At(18, 18, 30));
            engine->BufferedCut(At(18, 18, 9), At(2, 18, 9));
            engine->SimulateBufferedCuts(reports);
            // Runs inside the recorded calls, when the list holds the results. The counts are then
            // compared with the ones in the replay's text, so the collisions need no fixed number
            // here.
            for (const auto& r : reports)
            {
                removed += r.materialRemoved ? 1 : 0;
                collided += r.collisionFlags != 0 ? 1 : 0;
            }
        },
        &records);
    EXPECT_EQ(2u, removed) << "the move in the air removes nothing";
    // The record holds the one entry the caller handed in.
    EXPECT_EQ(46, Int32At(records, 3 * 84));
    EXPECT_EQ(1, Int32At(records, 3 * 84 + 4));
    EXPECT_EQ(5, Int32At(records, 3 * 84 + 12));
    EXPECT_EQ(3 * 84 + 12 + 5u, records.size());
    ASSERT_EQ(4u, traces.size());
    EXPECT_EQ("SimulateBufferedCuts(3 cuts) -> 2 removed material, " + std::to_string(collided) + " collided",
              traces[3]);
}

TEST_F(RecordingStockSetUp, EveryStockCallReplaysToTheSameStock)
{
    MakeEngine("", false, false);
    std::vector<std::vector<stockelements::Element>> after;
    // Takes the stock right after each call, so after[k] belongs to the k-th record. The pairing
    // holds as long as one call writes one record; two calls in one step would shift every later
    // comparison.
    const auto step = [&](const std::function<void()>& call)
    {
        call();
        after.push_back(Elements(*engine));
    };
    FlushedRecording log(*engine, "stock");
    // The three-direction stock takes every stock kind.
    step([&] { engine->ForceDataModel(3); });
    step([&] { engine->SetPrecision(0.25f); });
    step([&] { engine->SetInitialStockTolerance(0.01f); });
    step([&] { engine->SetStockCylinder(8, 6, P3(10, 10, 0), P3(0, 0, 1), enginetest::kNone, enginetest::kNoneMax); });
    step([&] { engine->SetStockRevolved(LinesAndArcProfile(), 2, enginetest::kNone, enginetest::kNoneMax); });
    step([&] { engine->SetMesh(BoxMesh(0, 0, 0, 20, 20, 10), 0.05f, enginetest::kNone, enginetest::kNoneMax); });
    step([&] { engine->SetTool(Ball(), 1); });
    // A cut between the set-up calls leaves a slot in the mesh stock, so the repair and the next
    // stock call start from material that has already been machined.
    step([&] { engine->Cut(At(2, 10, 8), At(18, 10, 8)); });
    step([&] { engine->RepairStock(); });
    step([&] { engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), enginetest::kNone, enginetest::kNoneMax); });
    step([&] { engine->Cut(At(2, 4, 8), At(18, 4, 8)); });
    // A reset applies the recording settings, which end a recording they did not start: last.
    step([&] { engine->ResetToInitialStock(); });
    engine->StopRecord();

    const Traces traces = ReplayComparingStocks(log.Path(), after);
    // Has to stop on a mismatch, because the expected list below reads traces[7] and traces[10].
    ASSERT_EQ(after.size(), traces.size());
    // The two cut texts are copied from the replay itself, so this list says nothing about them.
    // The cuts are covered by the stock comparison after their steps.
    const Traces expected = {"ForceDataModel(3)", "SetPrecision(0.250000)", "SetInitialStockTolerance(0.010000)",
                             "SetStockCylinder",  "SetStockRevolved",        "SetMesh(mesh)",
                             "SetTool(tool,1)",   BareTraces({traces[7]})[0],      "RepairStock()",
                             "SetStockCube",      BareTraces({traces[10]})[0],     "ResetToInitialStock()"};
    EXPECT_EQ(expected, BareTraces(traces));
    // Entry 5 is the stock after SetMesh. If it were empty, it would equal an empty replayed stock
    // and the comparison would prove nothing.
    EXPECT_EQ(0u, after[5].size() == 0 ? 1u : 0u) << "the mesh stock has nails";
}

// The mesh booleans on both field stocks: a pocket subtracted, a block
// added, the first mesh subtracted again (by id only, as the log knows it);
// the replay equals the recorded stock after every step.
TEST_F(RecordingStockSetUp, MeshBooleansReplayToTheSameStock)
{
    for (const std::int32_t model : {1, 3})
    {
        SCOPED_TRACE(model);
        MakeEngine("", false, false);
        // Model, precision and cube are set before recording starts, so no record of them exists.
        // The replay has to get this stock from the log's head.
        engine->ForceDataModel(model);
        engine->SetPrecision(0.5f);
        engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), enginetest::kNone, enginetest::kNoneMax);
        const auto pocket = BoxMesh(5, 5, 6, 15, 15, 12);
        const auto block = BoxMesh(2, 2, 0, 8, 18, 10);
        // Entry 0 is the stock before the log was opened, kept to compare with the state that the
        // head restores.
        std::vector<std::vector<stockelements::Element>> after{Elements(*engine)};
        FlushedRecording log(*engine, "booleans");
        EXPECT_TRUE(engine->BooleanSubtract(pocket));
        after.push_back(Elements(*engine));
        engine->BooleanUnify(block);
        after.push_back(Elements(*engine));
        // An empty mesh pointer is answered with false, not with an exception, and it still leaves
        // a record. The replay therefore has four boolean steps.
        EXPECT_FALSE(engine->BooleanSubtract(misc::qnAutoPointer<cadcam::qnTMesh<float>>()));
        after.push_back(Elements(*engine));
        // The block has refilled part of the pocket (x 5 to 8, y 5 to 15, z 6 to 10), so
        // subtracting the pocket a second time removes material again.
        engine->BooleanSubtract(pocket);
        after.push_back(Elements(*engine));
        // Read before StopRecord, so the last 24 bytes are the two short boolean records of 12
        // bytes each.
        const Bytes records = log.Records();
        engine->StopRecord();
        EXPECT_FALSE(after[0] == after[1]) << "the pocket changed the stock";

        // The mesh with id 1 in full, then by id: 12 bytes for the second time and for none.
        ASSERT_GT(records.size(), 36u);
        EXPECT_EQ(105, Int32At(records, 0));
        std::uint64_t id = 0;
        std::memcpy(&id, records.data() + 4, 8);
        EXPECT_EQ(1u, id);
        // Bytes 0 to 11 are the subtraction without a mesh, with id 0. Bytes 12 to 23 are the
        // repeated pocket, which refers back to id 1 and carries no body.
        const Bytes tail(records.end() - 24, records.end());
        EXPECT_EQ(105, Int32At(tail, 0));
        std::memcpy(&id, tail.data() + 4, 8);
        EXPECT_EQ(0u, id);
        EXPECT_EQ(105, Int32At(tail, 12));
        std::memcpy(&id, tail.data() + 16, 8);
        EXPECT_EQ(1u, id);

        // Steps by hand instead of using ReplayComparingStocks, because here the stock must match
        // right after the head's step, before any call has been replayed.
        qnvEngine replay;
        replay.OpenRecord(misc::qnstring(log.Path()));
        EXPECT_EQ("1: LogSystemInformationString()", replay.NextStep().ToStdString());
        EXPECT_TRUE(after[0] == Elements(replay)) << "the snapshot";
        Traces traces;
        for (std::size_t k = 1; k < after.size(); ++k)
        {
            traces.push_back(replay.NextStep().ToStdString());
            EXPECT_TRUE(after[k] == Elements(replay)) << "stocks differ after " << traces.back()
                                                      << DiffText(after[k], Elements(replay));
        }
        EXPECT_EQ("", replay.NextStep().ToStdString());
        // The text is the same for a full mesh, an id alone and no mesh, so the stock comparisons
        // above are what tells the steps apart.
        EXPECT_EQ((Traces{"BooleanSubtract(mesh)", "BooleanUnify(mesh)", "BooleanSubtract(mesh)",
                          "BooleanSubtract(mesh)"}),
                  BareTraces(traces));
    }
}

TEST_F(RecordingStockSetUp, RecordLayoutsAndMappedValues)
{
    MakeEngine("", false, false);
    Bytes records;
    RecordAndReplay(
        *engine,
        [&]
        {
            engine->SetPrecision(0.1f);
            engine->SetStockCube(P3(1, 2, 3), P3(4, 5, 6), enginetest::kNone, enginetest::kNoneMax);
            engine->SetStockCylinder(8, 6, P3(10, 10, 0), P3(0, 0, 1), enginetest::kNone, enginetest::kNoneMax);
        },
        &records);
    // SetPrecision, then the cube's corners as six floats, the cylinder's eight floats.
    EXPECT_EQ(19, Int32At(records, 0));
    // SetPrecision takes 8 bytes, so the cube's record starts at 8 and its floats at 12. The sixth
    // float, 20 bytes further, is the z of the second corner. With 4 + 24 = 28 bytes for the cube,
    // the cylinder starts at 36.
    EXPECT_EQ(61, Int32At(records, 8));
    float corner = 0;
    std::memcpy(&corner, records.data() + 12 + 20, 4);
    EXPECT_EQ(6.0f, corner);
    EXPECT_EQ(60, Int32At(records, 8 + 28));
    // The cylinder's eight floats are radius and height values, base point and axis, 36 bytes with
    // the opcode. That leaves no room for the two workspace points, which are not part of the
    // record.
    EXPECT_EQ(8 + 28 + 36u, records.size());

    // A revolved stock with axis 5 replays with axis 0; 115 changes the sub-volume size only.
    MakeEngine("", false, false);
    RecordAndReplay(
        *engine,
        [&]
        {
            engine->ForceDataModel(3);
            engine->SetStockRevolved(LinesAndArcProfile(), 2, enginetest::kNone, enginetest::kNoneMax);
        },
        &records);
    // ForceDataModel fills bytes 0 to 7, then come opcode 163 and the axis. Both are asserted
    // first, because the next line overwrites the byte at 12 in place.
    ASSERT_EQ(163, Int32At(records, 8));
    ASSERT_EQ(2, Int32At(records, 12));
    // Changes the low byte of a little-endian integer, so the axis 2 becomes 5 while the length of
    // the record stays the same.
    records[12] = 5;
    Append<std::int32_t>(records, 115);
    Append<std::int32_t>(records, 48);
    Append<std::int32_t>(records, 117);
    Append<float>(records, 0.9f);
    // The memory limit is process-wide: the replay's one is undone at the end.
    const float limit = Ardeval::GetMemoryLoadLimit();
    // Record 117 gives no text of its own and repeats the one before it, hence "5: 4:". That it
    // took effect is seen from the memory limit checked next.
    EXPECT_EQ((Traces{"2: ForceDataModel(3)", "3: SetStockRevolved", "4: SetSubVolumeSize(48)", "5: 4: SetSubVolumeSize(48)"}),
              ReplayRecords(records));
    EXPECT_EQ(0.9f, Ardeval::GetMemoryLoadLimit());
    // A temporary engine is enough to set the limit back, since the value is shared by the
    // process. Without this the replayed 0.9 would stay in force for later tests.
    qnvEngine().SetMemoryLimit(limit);
    EXPECT_EQ(limit, Ardeval::GetMemoryLoadLimit());
}

TEST_F(RecordingStockSetUp, ArgumentsTheLogDoesNotCarrySayWhyAReplayDiffers)
{
    MakeEngine("ShowDebugMessages=1\n", false, false);
    FlushedRecording log(*engine, "unrecorded");
    // Must exist before the calls whose messages are examined. The settings text above switches
    // the messages on; without it the first check would pass for lack of any output.
    settingstest::DebugCapture capture;
    engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), enginetest::kNone, enginetest::kNoneMax);
    // The tolerance 3e38 equals the one that replay uses, so leaving it out of the log changes
    // nothing and no message is due. The same goes for the workspace values in the cube call
    // above.
    engine->SetMesh(BoxMesh(0, 0, 0, 20, 20, 10), 3e38f, enginetest::kNone, enginetest::kNoneMax);
    EXPECT_EQ(std::string::npos, capture.Text().find("is not recorded")) << "the values replay uses";
    // Now both calls pass values that replay will not reproduce: a real workspace for the cube and
    // 0.05 for the mesh. Each must be named in the output.
    engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), P3(0, 0, 0), P3(30, 30, 30));
    engine->SetMesh(BoxMesh(0, 0, 0, 20, 20, 10), 0.05f, enginetest::kNone, enginetest::kNoneMax);
    const std::string text = capture.Text();
    EXPECT_NE(std::string::npos,
              text.find("SetStockCube: the additive workspace is not recorded; replay uses its fixed value"));
    EXPECT_NE(std::string::npos, text.find("SetMesh: the tolerance is not recorded; replay uses its fixed value"));
    engine->StopRecord();
}

TEST_F(RecordingStockSetUp, SuppressedPrecisionIsConsumed)
{
    MakeEngine("", false, false);
    Bytes records;
    Append<std::int32_t>(records, 19);
    Append<float>(records, 0.5f);
    // A feed record follows the suppressed one as a marker. It reads as 3.0 only if the four bytes
    // of the precision were taken from the log although they are not applied.
    Append<std::int32_t>(records, 15);
    Append<float>(records, 3.0f);
    // The setting is shared by all engines; the scoped object puts the old value back when the
    // test ends, also if an assertion fails.
    ScopedSetting<bool> suppress(&Debug::m_VlbSuppressSetPrecision, true);
    qnvEngine fresh;
    Bytes bytes = Head(fresh);
    bytes.insert(bytes.end(), records.begin(), records.end());
    const std::string path = recordingtest::TempLogPath("suppress");
    WriteLogBytes(path, bytes);
    qnvEngine replay;
    const float before = replay.GetPrecision();
    replay.OpenRecord(misc::qnstring(path));
    replay.NextStep();
    // The first step is the head, the second the suppressed precision. It still counts as a step,
    // so the feed is number 3.
    replay.NextStep();
    EXPECT_EQ(before, replay.GetPrecision());
    EXPECT_EQ("3: SetFeed(3.000000)", replay.NextStep().ToStdString());
    replay.CloseRecord();
    std::remove(path.c_str());
}

TEST_F(RecordingStockSetUp, GetMeshWritesOnlyIntoTheReplayFolder)
{
    MakeEngine("", true, false);
    Bytes records;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::string folder = misc::qnFileSystem::GetTempFolder().ToStdString() + "qn_replay_" +
                               std::to_string(::getpid());
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/dir").c_str(), 0700);
    // The recorded file lies one level below the folder that replay may write to. A replayed file
    // at folder/part.stl can thus be told from the one that the recording itself wrote.
    const std::string recordedName = folder + "/dir/part.stl";
    Traces traces = RecordAndReplay(
        *engine,
        [&]
        {
            engine->GetMesh(misc::qnstring(), 0.01f);
            engine->GetMesh(misc::qnstring(recordedName), 0.02f);
        },
        &records);
    // No name: bool 0 and the empty string, then the tolerance.
    EXPECT_EQ(255, Int32At(records, 0));
    EXPECT_EQ(0, records[4]);
    EXPECT_EQ(0, Int32At(records, 5));
    EXPECT_EQ(4 + 1 + 8 + 4u, static_cast<std::size_t>(Int32At(records, 17) == 255 ? 17 : 0));
    // The replay's text keeps the last part of the recorded path and drops the folders. With no
    // output folder set, it says that the file was not written.
    EXPECT_EQ((Traces{"GetMesh() with tolerance 0.010000",
                      "GetMesh() into a file part.stl with tolerance 0.020000 (file not written: "
                      "VlbReplayOutputFolder not set)"}),
              traces);
    EXPECT_FALSE(Exists(folder + "/part.stl"));
    {
        // The scoped value is put back at the end of the block. The settings text passed to
        // MakeEngine names the same folder, so both sources agree for the engines used here.
        ScopedSetting<misc::qnstring> out(&Debug::m_VlbReplayOutputFolder, misc::qnstring(folder));
        MakeEngine("VlbReplayOutputFolder=" + folder + "\n", true, false);
        traces = RecordAndReplay(*engine, [&] { engine->GetMesh(misc::qnstring(recordedName), 0.02f); });
    }
    EXPECT_EQ((Traces{"GetMesh() into a file part.stl with tolerance 0.020000"}), traces);
    EXPECT_TRUE(Exists(folder + "/part.stl"));
    // Files go before their folders, because rmdir removes empty directories only.
    std::remove((folder + "/part.stl").c_str());
    std::remove((folder + "/dir/part.stl").c_str());
    ::rmdir((folder + "/dir").c_str());
    ::rmdir(folder.c_str());
}

TEST_F(RecordingStockSetUp, EngineErrorsPassThroughTheHandler)
{
    MakeEngine("", false, false);
    FlushedRecording log(*engine, "errors");
    // The call is recorded although it fails, which is what allows the replay below to reach the
    // same error. The empty pointer is refused with a message rather than ignored.
    EXPECT_EQ("Cannot process 0-pointer mesh in SetMesh!",
              ThrownText([&] { engine->SetMesh(misc::qnAutoPointer<cadcam::qnTMesh<float>>(), 0.01f,
                                               enginetest::kNone, enginetest::kNoneMax); }));
    EXPECT_EQ("Cannot define cylinder-stock with zero axis!",
              ThrownText([&] { engine->SetStockCylinder(8, 6, P3(0, 0, 0), P3(0, 0, 0), enginetest::kNone,
                                                        enginetest::kNoneMax); }));
    engine->StopRecord();
    qnvEngine replay;
    replay.OpenRecord(misc::qnstring(log.Path()));
    replay.NextStep();
    // The second step is the SetMesh record. The cylinder's refusal is checked while recording but
    // is not replayed here.
    EXPECT_EQ("Cannot process 0-pointer mesh in SetMesh!", ThrownText([&] { replay.NextStep(); }));
}

// The mesh booleans carry their mesh by id: in full the first time, the id
// alone for the same mesh or an equal one again, 0 for none.
TEST_F(RecordingStockSetUp, MeshBooleansCarryTheirMeshByIdAndReplayToTheSameStock)
{
    MakeEngine("", false, false);
    const auto pocket = BoxMesh(2, 2, 6, 8, 18, 12);
    // Same numbers as the pocket but another object, to tell a comparison by content from one by
    // pointer.
    const auto equalPocket = BoxMesh(2, 2, 6, 8, 18, 12);
    const auto rib = BoxMesh(4, 4, 5, 6, 16, 9);
    std::vector<std::vector<stockelements::Element>> after;
    std::vector<bool> answers;
    std::vector<double> volumes;
    std::vector<std::size_t> ends;
    FlushedRecording log(*engine, "booleans");
    // Collects four things per call. ends[k] is the length of the records after call k, which is
    // also where the record of call k + 1 begins; the layout checks below depend on that.
    const auto step = [&](const std::function<bool()>& call)
    {
        answers.push_back(call());
        after.push_back(Elements(*engine));
        // The volume is asked for only when a stock exists; the first two steps come before it and
        // count as 0.
        volumes.push_back(engine->HasStock() ? engine->GetCurrentStockVolume() : 0.0);
        ends.push_back(log.Records().size());
    };
    step([&] { engine->ForceDataModel(3); return true; });
    step([&] { engine->SetPrecision(0.25f); return true; });
    step([&] { engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), enginetest::kNone, enginetest::kNoneMax); return true; });
    step([&] { return engine->BooleanSubtract(pocket); });
    step([&] { return engine->BooleanUnify(rib); });
    step([&] { return engine->BooleanSubtract(equalPocket); });
    step([&] { return engine->BooleanUnify(misc::qnAutoPointer<cadcam::qnTMesh<float>>()); });
    engine->StopRecord();
    EXPECT_EQ((std::vector<bool>{true, true, true, true, true, true, false}), answers);
    // The pocket is 6 x 16 x 4, the rib puts 2 x 12 x 3 back into it.
    EXPECT_NEAR(volumes[2] - volumes[3], 6.0 * 16.0 * 4.0, 20.0);
    // The rib spans z 5 to 9, and its lowest layer lies in material that is still there. Above z 6
    // it refills 2 x 12 x 3 = 72.
    EXPECT_NEAR(volumes[4] - volumes[3], 2.0 * 12.0 * 3.0, 10.0);
    // The rib lies within the pocket's outline, so subtracting the equal pocket brings back the
    // volume from before the rib.
    EXPECT_NEAR(volumes[5], volumes[3], 1e-3 * volumes[3]);

    // Record layouts: opcode, then the mesh id (8 bytes) and the body the first time.
    const Bytes records = log.Records();
    // Reads the id behind the four opcode bytes. memcpy is used because the offset need not be
    // aligned for an eight-byte integer.
    const auto idAt = [&](std::size_t offset)
    {
        std::uint64_t id = 0;
        std::memcpy(&id, records.data() + offset + 4, 8);
        return id;
    };
    // Call 3 is the first boolean, so its record starts at ends[2], the end of the cube's record.
    // These assertions come before the id checks, because an id read at a wrong place would mean
    // nothing.
    ASSERT_EQ(105, Int32At(records, ends[2]));
    ASSERT_EQ(10, Int32At(records, ends[3]));
    ASSERT_EQ(105, Int32At(records, ends[4]));
    ASSERT_EQ(10, Int32At(records, ends[5]));
    // More than opcode and id, so the mesh itself follows in both records. The rib is a new mesh
    // and gets an id of its own.
    EXPECT_GT(ends[3] - ends[2], 12u);
    EXPECT_GT(ends[4] - ends[3], 12u);
    EXPECT_NE(idAt(ends[2]), idAt(ends[3]));
    EXPECT_EQ(12u, ends[5] - ends[4]) << "an equal mesh is its id alone";
    EXPECT_EQ(idAt(ends[2]), idAt(ends[4]));
    EXPECT_EQ(12u, ends[6] - ends[5]);
    EXPECT_EQ(0u, idAt(ends[5]));

    const Traces traces = ReplayComparingStocks(log.Path(), after);
    ASSERT_EQ(after.size(), traces.size());
    EXPECT_EQ((Traces{"ForceDataModel(3)", "SetPrecision(0.250000)", "SetStockCube", "BooleanSubtract(mesh)",
                      "BooleanUnify(mesh)", "BooleanSubtract(mesh)", "BooleanUnify(mesh)"}),
              BareTraces(traces));
}

// Without a stock the boolean is recorded before it is refused, and the
// replay passes the same refusal through its handler.
TEST_F(RecordingStockSetUp, ARefusedBooleanIsRecordedAndRefusedOnReplay)
{
    const std::string combine =
        "Cannot combine mesh to stock, because stock is not initialized yet! Call SetStock...() first.";
    const std::string subtract =
        "Cannot subtract mesh to stock, because stock is not initialized yet! Call SetStock...() first.";
    for (const bool unify : {true, false})
    {
        SCOPED_TRACE(unify ? "unify" : "subtract");
        MakeEngine("", false, false);
        // No stock is set before this, so the boolean is the first record after the head and
        // FirstOpcode can name it.
        FlushedRecording log(*engine, "refusedBoolean");
        const auto mesh = BoxMesh(0, 0, 0, 1, 1, 1);
        EXPECT_EQ(unify ? combine : subtract,
                  ThrownText([&] { unify ? engine->BooleanUnify(mesh) : engine->BooleanSubtract(mesh); }));
        engine->StopRecord();
        EXPECT_EQ(unify ? 10 : 105, log.FirstOpcode());
        qnvEngine replay;
        replay.OpenRecord(misc::qnstring(log.Path()));
        replay.NextStep();
        EXPECT_EQ(unify ? combine : subtract, ThrownText([&] { replay.NextStep(); }));
        EXPECT_FALSE(replay.IsRecordOpen()) << "a failed step ends the replay";
        EXPECT_FALSE(replay.HasWorkpiece());
    }
}

TEST_F(RecordingToolsAndTargets, ToolRecordsAndTheirTexts)
{
    MakeEngine("", true, false);
    Bytes records;
    // Each part gets one flag, at a different position. Swapped parts or shifted flags would then
    // change the text. The printed order is flute, shaft, arbor, holder, so the holder's flag
    // stands in the fourth group although it is set third.
    ArdevalUtil::qnvToolBehavior behavior;
    behavior.Flute.RemovesMaterial = true;
    behavior.Shaft.IsCollisionChecked = true;
    behavior.Holder.AddsMaterial = true;
    behavior.Arbor.SimulateThicknessInTurning = true;
    behavior.EccentricMode = 2;
    behavior.EccentricPosition[0] = 1.5f;
    behavior.EccentricDirection[2] = 1.0f;
    const Traces traces = RecordAndReplay(
        *engine,
        [&]
        {
            engine->SetTools({{Ball(), 3}, {enginetooltest::BullMill(), 5}});
            engine->SetTool(enginetooltest::EndMill(), 7);
            engine->SetCurrentCutTool(0);
            engine->SetCuttingPart(true, false, false, true);
            engine->SetToolbehavior(behavior, true);
        },
        &records);
    const Traces expected = {
        "SetTools(::ArdevalUtil::SetToolsParameters)", "SetTool(tool,7)", "SetCurrentCutTool(indexInArray=0)",
        "SetCuttingPart(bEdge=1, bNCEdge=0, bArbor=0, bHolder=1)",
        "SetToolBehavior([1,0,0,0,0,0,0], [0,1,0,0,0,0,0], [0,0,0,0,1,0,0], [0,0,0,0,0,0,1], 1, Ecc: 2, "
        "Pos=(1.500000,0.000000,0.000000), Dir=(0.000000,0.000000,1.000000))"};
    EXPECT_EQ(expected, traces);
    // The behaviour record ends in the four seventh flags and the one-byte current-tool flag.
    ASSERT_GE(records.size(), 5u);
    // Counted from the end: the last byte is the true passed for the current tool, before it the
    // holder's seventh flag, and before that the arbor's, which is 0.
    EXPECT_EQ(1, records[records.size() - 1]);
    EXPECT_EQ(1, records[records.size() - 2]) << "the holder adds material";
    EXPECT_EQ(0, records[records.size() - 3]);
}

TEST_F(RecordingToolsAndTargets, AnEmptyToolEntryReplaysEmptyWhenConverting)
{
    MakeEngine("", true, false);
    FlushedRecording log(*engine, "empty-entry");
    // The message is kept instead of being spelled out, since what matters is that the replay
    // fails with the same one.
    const std::string refused = ThrownText([&] { engine->SetTools({{Ball(), 3}, {ToolPointer(), 4}}); });
    engine->StopRecord();
    EXPECT_FALSE(refused.empty());
    // Switched on after the recording, so only the replay converts. The empty entry has to pass
    // the conversion unchanged, or a different error would come up before the engine's own
    // refusal.
    ScopedSetting<bool> generic(&Debug::m_VlbConvertToGenericTools, true);
    qnvEngine replay;
    replay.OpenRecord(misc::qnstring(log.Path()));
    replay.NextStep();
    EXPECT_EQ(refused, ThrownText([&] { replay.NextStep(); })) << "the engine refuses it as it did";
}

TEST_F(RecordingToolsAndTargets, ToolsFromTheToolListReplaceTheRecordedOnes)
{
    const std::string list = recordingtest::TempLogPath("tools") + ".tl";
    // The list holds the bigger ball under 3, 5 and 7. The log uses 5 and 4, so one recorded tool
    // has a replacement and the other has none.
    Ardeval::qnArdevalToolState(misc::qnstring(list))
        .SerializeTools({{BigBall(), 3}, {BigBall(), 5}, {BigBall(), 7}});
    MakeEngine("", true, false);
    FlushedRecording log(*engine, "replace");
    engine->SetTool(Ball(), 5);
    engine->Cut(At(2, 10, 8), At(18, 10, 8));
    engine->SetTool(Ball(), 4);
    engine->StopRecord();
    const auto recorded = Elements(*engine);

    // Replays the log to its end with replacement on or off and returns the final stock. Both
    // settings last for one call, so the two replays do not affect each other.
    const auto replayed = [&](bool replace, Traces& traces)
    {
        ScopedSetting<bool> on(&Debug::m_VlbLogReplaceTools, replace);
        ScopedSetting<misc::qnstring> file(&Debug::m_VlbLogReplaceToolFileName, misc::qnstring(list));
        qnvEngine replay;
        replay.OpenRecord(misc::qnstring(log.Path()));
        // An empty text ends the loop and is not added to the traces.
        for (std::string t; !(t = replay.NextStep().ToStdString()).empty();)
            traces.push_back(t);
        return Elements(replay);
    };
    Traces plain, replaced;
    // With replacement off the stock must match exactly, although the list's file name is set.
    EXPECT_TRUE(recorded == replayed(false, plain));
    const auto bigger = replayed(true, replaced);
    EXPECT_EQ("2: SetTool(tool,5)", plain[1]);
    EXPECT_EQ("2: SetTool(tool,5), replaced", replaced[1]);
    EXPECT_EQ("4: SetTool(tool,4), not replaced", replaced[3]);
    // The bigger ball removes more: some nails end lower.
    ASSERT_EQ(recorded.size(), bigger.size());
    std::size_t lower = 0;
    for (std::size_t k = 0; k < recorded.size(); ++k)
        lower += std::get<0>(bigger[k]) < std::get<0>(recorded[k]) ? 1 : 0;
    EXPECT_GT(lower, 10u);
    // The list can go now, as both replays that read it are done; the one below leaves replacement
    // off.
    std::remove(list.c_str());

    // Converted to generic tools, the replay cuts the same nails within the conversion's tolerance.
    ScopedSetting<bool> generic(&Debug::m_VlbConvertToGenericTools, true);
    qnvEngine converted;
    converted.OpenRecord(misc::qnstring(log.Path()));
    // Runs the log through without looking at the texts; the final stock is what is compared.
    while (!converted.NextStep().empty())
    {
    }
    const auto genericNails = Elements(converted);
    ASSERT_EQ(recorded.size(), genericNails.size());
    // Looks for the largest height difference of any nail. Exact equality is not expected here,
    // because a converted tool only approximates the original shape.
    float worst = 0;
    for (std::size_t k = 0; k < recorded.size(); ++k)
        worst = std::max(worst, std::abs(std::get<0>(genericNails[k]) - std::get<0>(recorded[k])));
    EXPECT_LT(worst, 0.05f);
}

TEST_F(RecordingToolsAndTargets, TargetsIncludingTheEmptyList)
{
    MakeEngine("", true, false);
    Bytes records;
    Ardeval::qnvTargetDescription target;
    target.mesh = BoxMesh(0, 0, 0, 20, 20, 9);
    target.gougeTolerance = -0.2f;
    const Traces traces = RecordAndReplay(
        *engine,
        [&]
        {
            engine->SetTargets({target}, true);
            engine->SetTargets({}, false);
            // The engine may refuse the entry; its record has count 0 all the same.
            ThrownText([&] { engine->SetTargets({Ardeval::qnvTargetDescription()}, false); });
        },
        &records);
    EXPECT_EQ((Traces{"SetTarget(mesh)", "SetTarget(mesh)", "SetTarget(mesh)"}), traces);
    EXPECT_EQ(20, Int32At(records, 0));
    EXPECT_EQ(1, Int32At(records, 4));
    // The cleared list and the list without a mesh are records of count 0.
    EXPECT_EQ(20, Int32At(records, records.size() - 16));
    EXPECT_EQ(0, Int32At(records, records.size() - 12));
    EXPECT_EQ(20, Int32At(records, records.size() - 8));
    EXPECT_EQ(0, Int32At(records, records.size() - 4));

    Bytes negative;
    Append<std::int32_t>(negative, 20);
    Append<std::int32_t>(negative, -1);
    // A negative count must be refused as corrupt. There is one entry, because ReplayRecords loses
    // the traces of earlier steps when the replay throws and adds the error alone.
    const Traces refused = ReplayRecords(negative);
    ASSERT_EQ(1u, refused.size());
    EXPECT_EQ(0u, refused[0].find("error: Corrupt VLB log: ")) << refused[0];
}

TEST_F(RecordingToolsAndTargets, AnOldBehaviourRecordReadsSixteenFlags)
{
    Bytes bytes;
    Append<std::uint32_t>(bytes, 0x4C564E51u);  // "QNVL"
    Append<std::int32_t>(bytes, 511);
    Append<std::uint8_t>(bytes, 1);
    Append<std::uint8_t>(bytes, 1);
    Append<std::int32_t>(bytes, 120);
    // Sets bytes 0, 4, 8 and 12. The replay shows them as the first flag of each part, so the old
    // record holds four flags per part, one part after the other, and flags five to seven read as
    // 0.
    for (int k = 0; k < 16; ++k)
        Append<std::uint8_t>(bytes, k % 4 == 0 ? 1 : 0);
    Append<std::uint8_t>(bytes, 0);
    // The feed record checks the length: it is read correctly only if exactly 16 flags and the one
    // byte after them were consumed. The log has no system-information record, so the steps start
    // at 1.
    Append<std::int32_t>(bytes, 15);
    Append<float>(bytes, 1.0f);
    const std::string path = recordingtest::TempLogPath("v511");
    WriteLogBytes(path, bytes);
    const Traces traces = ReplayTraces(path);
    std::remove(path.c_str());
    EXPECT_EQ((Traces{"1: SetToolBehavior([1,0,0,0,0,0,0], [1,0,0,0,0,0,0], [1,0,0,0,0,0,0], [1,0,0,0,0,0,0], 0, "
                      "Ecc: 0, Pos=(0.000000,0.000000,0.000000), Dir=(0.000000,0.000000,0.000000))",
                      "2: SetFeed(1.000000)"}),
              traces);
}

TEST_F(RecordingSavingAndLoading, LoadedStateTravelsInsideTheLog)
{
    MakeEngine("", true, false);
    // Set before recording starts, so the log has no record of the tool. The replayed cuts depend
    // on getting it from the head.
    engine->SetTool(Ball(), 1);
    const std::string base = recordingtest::TempLogPath("saved");
    const std::string sim = base + ".bin", wp = base + ".wp";
    std::vector<std::vector<stockelements::Element>> after;
    FlushedRecording log(*engine, "saving");
    engine->Cut(At(2, 10, 8), At(18, 10, 8));
    after.push_back(Elements(*engine));
    engine->SaveSimulation(misc::qnstring(sim));
    after.push_back(Elements(*engine));
    engine->SerializeCurrentStock(misc::qnstring(wp));
    after.push_back(Elements(*engine));
    // Changes the stock after both saves, so that loading has something to undo. Without this cut
    // a load that did nothing would pass.
    engine->Cut(At(10, 2, 8), At(10, 18, 8));
    after.push_back(Elements(*engine));
    engine->LoadSimulation(misc::qnstring(sim));
    after.push_back(Elements(*engine));
    engine->Cut(At(2, 4, 8), At(18, 4, 8));
    after.push_back(Elements(*engine));
    engine->DeserializeCurrentStock(misc::qnstring(wp));
    after.push_back(Elements(*engine));
    engine->SetFeed(4.0f);
    after.push_back(Elements(*engine));
    engine->StopRecord();
    // Both files are deleted before the replay. The loading steps can then succeed only with the
    // state stored in the log.
    std::remove(sim.c_str());
    std::remove(wp.c_str());

    const Traces traces = ReplayComparingStocks(log.Path(), after);
    ASSERT_EQ(after.size(), traces.size());
    const Traces bare = BareTraces(traces);
    EXPECT_EQ("SaveSimulation(" + sim + ")", bare[1]);
    EXPECT_EQ("SerializeCurrentStock(" + wp + ")", bare[2]);
    EXPECT_EQ("LoadSimulation(" + sim + ")", bare[4]);
    EXPECT_EQ("DeserializeCurrentStock(" + wp + ")", bare[6]);
    EXPECT_EQ("SetFeed(4.000000)", bare[7]) << "the record after the loaded stock reads right";
    // The replayed save gives its text but must not create the file again.
    EXPECT_FALSE(Exists(sim)) << "replay saves nothing";
}

TEST_F(RecordingSavingAndLoading, OlderRecordsAndTheMoveListFiles)
{
    // Records 93 and 83 carry a file name, 92 carries nothing, and 85 carries a name and one byte.
    // The first three are answered with a text and no loading; the last has no text here and
    // repeats the one before it.
    Bytes records;
    Append<std::int32_t>(records, 93);
    AppendText(records, u"old.wp");
    Append<std::int32_t>(records, 83);
    AppendText(records, u"old.bin");
    Append<std::int32_t>(records, 92);
    Append<std::int32_t>(records, 85);
    AppendText(records, u"/etc/list.sml");
    Append<std::uint8_t>(records, 1);
    EXPECT_EQ((Traces{"2: DeserializeCurrentStock(old.wp) WARNING! Just logging, no actual DeserializeCurrentStock "
                      "done!",
                      "3: LoadSimulation(old.bin) - WARNING! Just logging, no actual LoadSimulation done!",
                      "4: DeserializeCurrentStock(stream) WARNING! Just logging, no actual DeserializeCurrentStock "
                      "done!",
                      "5: 4: DeserializeCurrentStock(stream) WARNING! Just logging, no actual "
                      "DeserializeCurrentStock done!"}),
              ReplayRecords(records));
    EXPECT_FALSE(Exists("/etc/list.sml"));

    const std::string folder = misc::qnFileSystem::GetTempFolder().ToStdString() + "qn_lists_" +
                               std::to_string(::getpid());
    ::mkdir(folder.c_str(), 0700);
    ScopedSetting<misc::qnstring> out(&Debug::m_VlbReplayOutputFolder, misc::qnstring(folder));
    WriteIni("[DebugEngine]\nVlbReplayOutputFolder=" + folder + "\n");
    records.clear();
    Append<std::int32_t>(records, 85);
    // The path is reduced to its last part, so the file lands in the replay folder as list.sml and
    // not one level above it.
    AppendText(records, u"../list.sml");
    Append<std::uint8_t>(records, 0);
    Append<std::int32_t>(records, 86);
    // Reduced in the same way, this name refers to the list that the record before has just
    // written to the replay folder, so loading it works.
    AppendText(records, u"/etc/list.sml");
    Append<std::uint8_t>(records, 0);
    Append<std::int32_t>(records, 86);
    AppendText(records, u"missing.sml");
    Append<std::uint8_t>(records, 0);
    // The missing file ends the replay with the loader's error.
    Traces traces = ReplayRecords(records);
    // Two records succeeded before the failure, but their texts are lost when the replay throws.
    // Their effect is seen from the file checked below.
    ASSERT_EQ(1u, traces.size());
    EXPECT_EQ("error: Ardeval::qnvEngine::DeserializeSimulatedMoveList: file not found: " + folder + "/missing.sml",
              traces[0]);
    EXPECT_TRUE(Exists(folder + "/list.sml"));
    std::remove((folder + "/list.sml").c_str());

    records.clear();
    Append<std::int32_t>(records, 85);
    // The last part of this path is "..", which is a folder and no file name, so the record is
    // refused.
    AppendText(records, u"dir/..");
    Append<std::uint8_t>(records, 0);
    traces = ReplayRecords(records);
    ASSERT_EQ(1u, traces.size());
    EXPECT_EQ("error: Invalid file name in VLB log: dir/..", traces[0]);
    ::rmdir(folder.c_str());
}

// The whole session: stocks equal after every step, on the 3-axis and the
// three-direction stock; the replaying engine's own log replays again.
TEST_F(RecordingSession, ReplaysStepByStepToTheSameStocks)
{
    const std::string refusedTools =
        "Ardeval::qnvEngine::AppendToolToList: A pointer to a tool is 0. Could not set active tools!";
    for (const std::int32_t model : {1, 3})
    {
        SCOPED_TRACE(model);
        MakeEngine("", false, false);
        std::vector<std::vector<stockelements::Element>> after;
        std::vector<std::int32_t> opcodes;
        const std::string base = recordingtest::TempLogPath("whole");
        const std::string sim = base + ".bin", wp = base + ".wp", stl = base + ".stl", out = base + "-out.stl";
        WriteSlopedBoxStl(stl);
        FlushedRecording log(*engine, "whole");
        // Starts behind the head, so the first step's opcode is read from its own record.
        std::size_t logSize = FileBytes(log.Path()).size();
        // Every step is one outermost call: its stock and its record's opcode.
        const auto refusedStep = [&](const std::function<void()>& call, const std::string& refusal)
        {
            // An empty refusal stands for a call that does not throw. The stock and the opcode are
            // taken in either case, which keeps both lists in step with the calls.
            EXPECT_EQ(refusal, ThrownText(call)) << "step " << after.size();
            after.push_back(Elements(*engine));
            opcodes.push_back(AppendedOpcode(log.Path(), logSize));
        };
        const auto step = [&](const std::function<void()>& call) { refusedStep(call, ""); };
        Ardeval::qnvTargetDescription target;
        target.mesh = BoxMesh(0, 0, 0, 20, 20, 9);
        std::int32_t meshId = 0;
        Ardeval::qnSimulateMotionResult motionResult;
        step([&] { engine->ForceDataModel(model); });
        step([&] { engine->SetPrecision(0.25f); });
        step([&] { engine->SetInitialStockTolerance(0.01f); });
        // From here on the two models have a different number of steps. Positions needed later are
        // therefore taken from after.size() instead of being written as numbers.
        step([&] { engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), enginetest::kNone, enginetest::kNoneMax); });
        // The three-direction stock takes the revolved profile too.
        if (model == 3)
            step([&] { engine->SetStockRevolved(LinesAndArcProfile(), 2, enginetest::kNone, enginetest::kNoneMax); });
        // Replaces the stock by the sloped box from the file, so the later cuts meet a top that is
        // not level.
        step([&] { engine->SetMesh(ReadStlMesh(stl), 0.01f, enginetest::kNone, enginetest::kNoneMax); });
        step([&] { engine->SetTools({{Ball(), 1}, {enginetooltest::BullMill(), 2}}); });
        step([&] { engine->SetCurrentCutTool(1); });
        step([&] { engine->SetCuttingPart(true, false, false, false); });
        step([&] {
            ArdevalUtil::qnvToolBehavior behavior;
            engine->GetToolbehavior(behavior, true);
            behavior.Shaft.IsCollisionChecked = true;
            engine->SetToolbehavior(behavior, true);
        });
        step([&] { engine->SetTargets({target}, false); });
        step([&] { engine->SetMoveID(3.0f); });
        step([&] { engine->SetMoveDescription(misc::qnstring(L"\u00e9bauche")); });
        step([&] { engine->SetFeed(800.0f); });
        step([&] { engine->SetSpindleSpeed(9000.0f); });
        step([&] { engine->SetOperation(2); });
        step([&] { engine->SetRapidMode(false); });
        step([&] { engine->Cut(At(2, 10, 8), At(18, 10, 8)); });
        // Start and end lie 4 from the centre (10,10), so this is an arc between two perpendicular
        // radii.
        step([&] { engine->CircularCut(At(14, 10, 8), At(10, 14, 8), P3(10, 10, 8), P3(0, 0, 1)); });
        step([&] { engine->BufferedCut(At(2, 4, 8.5f), At(18, 4, 8.5f)); });
        step([&] { engine->BufferedCircularCut(At(15, 6, 8.6f), At(11, 6, 8.6f), P3(13, 6, 8.6f), P3(0, 0, 1)); });
        step([&] {
            std::vector<Ardeval::qnvMoveReport> reports;
            engine->SimulateBufferedCuts(reports);
        });
        // Two tools and, on the three-direction stock that checks meshes, a
        // mesh: the ball along y 7, the bull mill along y 13, the mesh through
        // the air above them.
        if (model == 3)
            step([&] { meshId = engine->AddCollisionMesh(BoxMesh(-1, -1, -1, 1, 1, 1), 0.5f, At(-10, 10, 30)); });
        // The index that the next step will get, so after[motionStep - 1] is the stock before the
        // motion.
        const std::size_t motionStep = after.size();
        step([&] {
            std::vector<MATH::Frame<float>> ball, bull, mesh;
            // Five frames for each body. The ball runs from x 2 to 18, the bull mill from 18 to 2,
            // and the mesh from -10 to 10 at z 30.
            for (int i = 0; i < 5; ++i)
            {
                ball.push_back(At(2.0f + 4.0f * float(i), 7, 8.2f));
                bull.push_back(At(18.0f - 4.0f * float(i), 13, 8.4f));
                mesh.push_back(At(-10.0f + 5.0f * float(i), 10, 30));
            }
            ArdevalUtil::qnMotions motions;
            // The keys 0 and 1 are positions in the tool list set earlier. The mesh is addressed
            // by the id that AddCollisionMesh returned, which is meaningful for model 3 alone.
            motions.toolMotions.SetMotion(0, ArdevalUtil::qnMotion(ball, false));
            motions.toolMotions.SetMotion(1, ArdevalUtil::qnMotion(bull, false));
            if (model == 3)
                motions.meshMotions.SetMotion(meshId, ArdevalUtil::qnMotion(mesh, false));
            engine->SimulateMotion(motions, ArdevalUtil::qnSimulateMotionOptions(), motionResult);
        });
        step([&] { engine->SetWirePlaneInterpolation(P3(0, 0, 1), 0.5f, 0.25f); });
        step([&] { engine->BooleanSubtract(BoxMesh(3, 12, 6, 7, 17, 12)); });
        step([&] { engine->BooleanUnify(BoxMesh(4, 13, 5, 6, 16, 8)); });
        // Material back into the first cut's slot (a block smaller than the
        // stock only on the three-direction stock), then the repair.
        const std::size_t geoStep = after.size();
        if (model == 3)
            step([&] { engine->AddNewGeo(Ardeval::qnvInitStockCube(P3(8, 8, 6), P3(12, 12, 10))); });
        step([&] { engine->RepairStock(); });
        step([&] { engine->GetMesh(misc::qnstring(), 0.01f); });
        step([&] { engine->GetMesh(misc::qnstring(out), 0.01f); });
        step([&] { engine->SetNoCutHistory(false); });
        step([&] { engine->ForceCorrectMaterialRemovalFlag(true); });
        step([&] { engine->SaveSimulation(misc::qnstring(sim)); });
        // A cut between saving and loading, so that the load visibly takes the stock back. The cut
        // after SerializeCurrentStock below serves the same purpose.
        step([&] { engine->Cut(At(10, 2, 7), At(10, 18, 7)); });
        step([&] { engine->LoadSimulation(misc::qnstring(sim)); });
        step([&] { engine->SerializeCurrentStock(misc::qnstring(wp)); });
        step([&] { engine->Cut(At(2, 16, 7), At(18, 16, 7)); });
        step([&] { engine->DeserializeCurrentStock(misc::qnstring(wp)); });
        step([&] { engine->OnSimulationStopped(); });
        step([&] { engine->OnSimulationEnded(); });
        step([&] { engine->SetStockCylinder(8, 6, P3(10, 10, 0), P3(0, 0, 1), enginetest::kNone, enginetest::kNoneMax); });
        // The reset reloads the settings and applies their recording switch:
        // a user who records by the settings keeps the recording through it.
        const auto recordingBySettings = [&](const std::function<void()>& call)
        {
            // The file must say so before the call, because the reset reads it. Afterwards both
            // the file and the value in memory are switched back, or engines created later would
            // take over the recording setting.
            WriteIni("[DebugEngine]\nVlbLogEnabled=1\n");
            call();
            WriteIni("[DebugEngine]\n");
            Debug::GetInstance()->m_VlbLogEnabled.value = false;
        };
        const std::size_t resetStep = after.size();
        recordingBySettings([&] { step([&] { engine->Reset(); }); });
        // A second stock after the reset, cut by the first tool again.
        step([&] { engine->SetStockCube(P3(0, 0, 0), P3(12, 12, 6), enginetest::kNone, enginetest::kNoneMax); });
        step([&] { engine->SetTools({{Ball(), 1}}); });
        step([&] { engine->Cut(At(1, 6, 5), At(11, 6, 5)); });
        // The empty entry is refused as a whole and ends the replay there.
        refusedStep([&] { engine->SetTools({{Ball(), 1}, {enginetooltest::BullMill(), 2}, {ToolPointer(), 3}}); },
                    refusedTools);
        engine->StopRecord();
        // The motion ran to its end and cut the stock; the mesh went to its file.
        EXPECT_EQ(4, motionResult.GetLastSimulatedFrameIdx());
        ASSERT_GT(motionStep, 0u);
        EXPECT_FALSE(after[motionStep] == after[motionStep - 1]);
        if (model == 3)
        {
            EXPECT_FALSE(after[geoStep] == after[geoStep - 1]) << "the block adds material";
        }
        EXPECT_TRUE(Exists(out));
        EXPECT_TRUE(after[resetStep].empty()) << "the reset drops the stock";
        // After the reset come the cube, the tools and the cut, so +1 is the fresh stock and +3
        // the cut one.
        EXPECT_FALSE(after[resetStep + 3] == after[resetStep + 1]) << "the second stock is cut";
        // Removed before the replay. Loading must then use what is in the log, and a mesh file
        // found later could only come from the replay.
        for (const std::string& file : {sim, wp, stl, out})
            std::remove(file.c_str());

        const std::string again = recordingtest::TempLogPath("again");
        Traces first, second;
        std::vector<std::int32_t> replayedOpcodes;
        {
            qnvEngine replay;
            replay.SetRecordFlush(true);
            // The replaying engine records itself. Recording starts before the log is opened, so
            // its own log covers the replay from the first step.
            replay.StartRecord(misc::qnstring(again));
            replay.OpenRecord(misc::qnstring(log.Path()));
            first.push_back(replay.NextStep().ToStdString());
            // Measured after the head's step, so that whatever this step adds to the second log is
            // not taken for the first call's record.
            std::size_t againSize = FileBytes(again).size();
            for (std::size_t k = 0; k < after.size(); ++k)
            {
                std::string refusal;
                const auto next = [&]
                { refusal = ThrownText([&] { first.push_back(replay.NextStep().ToStdString()); }); };
                // The replayed reset applies the settings as well. Without the switch it would end
                // the replaying engine's recording, and the second log would break off here.
                if (k == resetStep)
                    recordingBySettings(next);
                else
                    next();
                replayedOpcodes.push_back(AppendedOpcode(again, againSize));
                // The last step throws before its text is added, so first.back() still holds the
                // text of the step before it.
                if (k + 1 == after.size())
                {
                    EXPECT_EQ(refusedTools, refusal) << "the replay refuses the empty entry as the engine did";
                    EXPECT_FALSE(replay.IsRecordOpen());
                }
                else
                {
                    ASSERT_EQ("", refusal) << "step " << k;
                    ASSERT_FALSE(first.back().empty()) << "step " << k;
                }
                const auto now = Elements(replay);
                EXPECT_TRUE(after[k] == now) << "stocks differ after step " << k << " " << first.back()
                                             << DiffText(after[k], now);
            }
            EXPECT_FALSE(Exists(out)) << "no file is written without the replay folder";
            replay.StopRecord();
        }
        // The replay calls nothing for the two saving records (SaveSimulation,
        // SerializeCurrentStock), so its log lacks them; otherwise the same.
        std::vector<std::int32_t> expected = opcodes;
        // A step that writes no record is reported as -1 by AppendedOpcode, so the two saving
        // codes are replaced by it to match.
        std::replace_if(expected.begin(), expected.end(), [](std::int32_t code) { return code == 84 || code == 91; },
                        -1);
        // Exactly two entries are -1, which also shows that each step of the original recording
        // did write a record.
        EXPECT_EQ(2, std::count(expected.begin(), expected.end(), -1));
        EXPECT_EQ(65, opcodes[resetStep]);
        EXPECT_EQ(51, opcodes.back()) << "recorded before the refusal";
        EXPECT_EQ(2, std::count(opcodes.begin(), opcodes.end(), 255));
        EXPECT_EQ(expected, replayedOpcodes);
        // It replays again to the same stocks, up to the same refusal.
        recordingtest::ReplayedLog third(again);
        EXPECT_NE(std::string::npos, third.failure.find(refusedTools)) << third.failure;
        EXPECT_TRUE(after.back() == Elements(third.engine));
        Traces firstNames = BareTraces(first), secondNames = BareTraces(third.traces);
        // Two fewer texts, for the two saving steps that left no record in the second log.
        EXPECT_EQ(firstNames.size(), secondNames.size() + 2);
        // The state came out of the log and not from a file, so the second recording has a
        // placeholder where the file name was.
        EXPECT_NE(secondNames.end(), std::find(secondNames.begin(), secondNames.end(),
                                               "LoadSimulation((loaded simulation from stream))"));
        EXPECT_EQ(2, std::count_if(secondNames.begin(), secondNames.end(),
                                   [](const std::string& t) { return t == "GetMesh() with tolerance 0.010000"; }))
            << "the replay's mesh extraction writes no file and records no name";
        std::remove(again.c_str());
    }
}
} // namespace session_recording_test
