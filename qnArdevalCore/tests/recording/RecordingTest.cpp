// The call log as a user meets it: a recorded session replayed on a fresh
// engine gives the same stock element for element; the log's head, its
// records byte by byte, the player's traces and refusals, a log cut at
// every byte, and the engine's recording and replay operations.
#include "RecordingTestSupport.h"
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"
#include "StockElementsTestSupport.h"
#include "TargetMeshTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvSystemInformation.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/engine/qnArdevalToolState.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>
#include <qnArdevalCore/recording/qnvBinPlayer.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/recording/qnvReplayListeners.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/NailIteration.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <qnArdevalUtil/qnMove.h>

#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <thread>
#include <tuple>

namespace recording_test
{
using Ardeval::qnvBinPlayer;
using Ardeval::qnvEngine;
using enginecuttest::At;
using recordingtest::FileBytes;
using recordingtest::FlushedRecording;
using recordingtest::ThrownText;
using settingstest::ScopedSetting;
using Frame = MATH::Frame<float>;
using P3 = cadcam::qnTPoint3d<float>;
using Bytes = std::vector<std::uint8_t>;

// Replaces the whole file: truncation matters where one path is written again with shorter
// content. The stream closes on return, so the file can be opened for replay at once. A failed
// write is not reported here.
void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Appends four bytes in the machine's own order, as the log has them: on a little-endian machine
// 107 becomes 6B 00 00 00. Opcodes are written this way.
void AppendInt(Bytes& bytes, std::int32_t value)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + 4);
}

// Appends the eight bytes of the value as they lie in memory. Coordinates are doubles in the log
// even where the engine's call takes floats.
void AppendDouble(Bytes& bytes, double value)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + 8);
}

using stockelements::Element;
using stockelements::Elements;

// Fixture for the engine tests. The base class supplies the engine and its stock, and a test calls
// MakeEngine before it uses them. The texts and the debug listeners are tested without an engine.
class Recording : public enginecuttest::CutEngineTest
{
protected:
    // Every kind of cutting move: the tilted line, arc, sweep with height and
    // radius change, thread and grinding thread, and one of each buffered kind.
    void CutEveryKind(qnvEngine& e, bool threads)
    {
        // 0.9961947 and 0.0871557 are the cosine and sine of 5 degrees, the half angle, so the
        // tool turns by 10 degrees on its way along the line.
        const Frame tilted(P3(4, 4, 9), MATH::Quaternion<float>(0.9961947f, 0.0871557f, 0.0f, 0.0f));
        e.Cut(At(2, 2, 9), tilted);
        // A quarter circle: both ends lie 4 from the center (10, 10), as an arc given by two end
        // points needs.
        e.CircularCut(At(14, 10, 9), At(10, 14, 9), P3(10, 10, 9), P3(0, 0, 1));
        e.CircularSweepCut(At(16, 4, 9.5f), 90.0f, P3(12, 4, 9.5f), P3(0, 0, 1), -0.5f, 0.5f);
        // The caller passes false for a stock that refuses thread cuts, as a refusal would throw
        // and end the sequence.
        if (threads)
        {
            e.ThreadCut(At(6, 16, 9.5f), At(6, 16, 8.5f), 0.5f, 0.0f, true);
            e.ThreadCut(At(3, 17, 9.5f), At(3, 17, 9.0f));
        }
        // The buffered moves come last and nothing here simulates them, so they are still waiting
        // when the caller compares the next move to simulate in both engines.
        e.BufferedCut(At(2, 18, 9.6f), At(18, 18, 9.6f));
        e.BufferedCircularCut(At(15, 6, 9.6f), At(11, 6, 9.6f), P3(13, 6, 9.6f), P3(0, 0, 1));
        e.BufferedCircularSweepCut(At(8, 8, 9.7f), 45.0f, P3(8, 6, 9.7f), P3(0, 0, 1), 0.1f, 0.0f);
        if (threads)
        {
            e.BufferedThreadCut(At(17, 15, 9.7f), At(17, 15, 9.2f), 0.5f, 0.0f, false);
            e.BufferedThreadCut(At(16, 16, 9.7f), At(16, 16, 9.3f));
        }
    }
};

TEST_F(Recording, PlainAndCompressedLogsHoldTheSameContent)
{
    MakeEngine();
    const std::string plain = recordingtest::TempLogPath("plain"), packed = recordingtest::TempLogPath("packed");
    // Flushing selects the plain file and puts each record on disk as it is written, so the head
    // can be read while the recording is open. Without it the log is a bzip2 file.
    engine->SetRecordFlush(true);
    engine->StartRecord(misc::qnstring(plain));
    const Bytes head = FileBytes(plain);
    ASSERT_GE(head.size(), 10u);
    // The four letters are followed by the version in little-endian order: 72 03 00 00 is 3 * 256
    // + 114 = 882, the number the player reports when it opens a log.
    const Bytes expected = {'Q', 'N', 'V', 'L', 0x72, 0x03, 0x00, 0x00, 0x01, 0x01};
    EXPECT_EQ(Bytes(head.begin(), head.begin() + 10), expected);
    engine->StopRecord();
    engine->SetRecordFlush(false);
    engine->StartRecord(misc::qnstring(packed));
    const Bytes open = FileBytes(packed);
    ASSERT_GE(open.size(), 5u);
    EXPECT_EQ(std::string(open.begin(), open.begin() + 5), "BZIP2");
    // The compressed file is not flushed, so the eight count bytes may not be on disk yet. They
    // are checked only if they are.
    if (open.size() >= 13)
    {
        EXPECT_EQ(Bytes(open.begin() + 5, open.begin() + 13), Bytes(8, 0)) << "the count is 0 while open";
    }
    engine->StopRecord();

    // The packed file is 5 letters, 8 bytes for the length of the unpacked content, and the bzip2
    // stream from offset 13. The count can only be right after StopRecord, when the content is
    // complete.
    const Bytes content = FileBytes(plain), file = FileBytes(packed);
    std::uint64_t count = 0;
    std::memcpy(&count, file.data() + 5, 8);
    EXPECT_EQ(count, content.size());
    // The 16 spare bytes let a slightly longer content unpack and show up as a difference in
    // length, rather than as a full output buffer.
    std::vector<char> unpacked(content.size() + 16);
    // Goes in as the capacity of the buffer and comes back as the number of bytes unpacked.
    unsigned int length = static_cast<unsigned int>(unpacked.size());
    std::vector<char> source(file.begin() + 13, file.end());
    ASSERT_EQ(BZ_OK, BZ2_bzBuffToBuffDecompress(unpacked.data(), &length, source.data(),
                                                static_cast<unsigned int>(source.size()), 0, 0));
    // The system-information record tells the free memory of the moment: the
    // two recordings agree in length and head, and replay alike.
    EXPECT_EQ(length, content.size());
    EXPECT_EQ(Bytes(unpacked.begin(), unpacked.begin() + 10), Bytes(content.begin(), content.begin() + 10));
    EXPECT_EQ(recordingtest::ReplayTraces(packed), recordingtest::ReplayTraces(plain));
    std::remove(plain.c_str());
    std::remove(packed.c_str());
}

// Mesh arguments by id: a mesh is written in full once, then as its id,
// also for another mesh of equal triangles and unit, which replays as the
// same object; equal triangles in another unit are a mesh of their own; id 0
// is no mesh.
TEST_F(Recording, MeshArgumentsTravelByIdOneObjectPerId)
{
    using MeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;
    const targetmeshtest::MeshF box = targetmeshtest::MakeBox(targetmeshtest::P3d(0, 0, 0), targetmeshtest::P3d(2, 3, 4), 2);
    const MeshPointer a(new cadcam::qnTMesh<float>(box));
    const MeshPointer equal(new cadcam::qnTMesh<float>(box));
    MeshPointer inches(new cadcam::qnTMesh<float>(box.GetPoints(), box.GetTriangles(),
                                                  measures::qnUnitsFactory::Inches));
    // If the box were in inches already, the third mesh would equal the first and the checks on
    // units would prove nothing.
    ASSERT_NE(a->GetUnits(), inches->GetUnits());
    // Each list extends the one before it, so the difference between two file sizes is the cost of
    // the meshes that were added.
    const std::vector<std::vector<MeshPointer>> writes = {
        {a}, {a, a, equal}, {a, a, equal, inches, MeshPointer()}};
    std::vector<std::uintmax_t> sizes;
    std::vector<MeshPointer> back;
    for (const auto& meshes : writes)
    {
        const std::string path = recordingtest::TempLogPath("meshes");
        {
            ArdevalUtil::qnvBinOutputStream out(misc::qnstring(path), false);
            for (const MeshPointer& m : meshes)
                out.WriteMesh(m);
            out.Close();
        }
        sizes.push_back(FileBytes(path).size());
        ArdevalUtil::qnvBinInputStream in{misc::qnstring(path)};
        // Emptied for each file, so after the loop it holds the five meshes of the last and
        // longest list. They outlive the input stream that made them.
        back.clear();
        // The stream is read by as many calls as wrote it; an id that was seen before returns the
        // mesh made for it earlier.
        for (std::size_t k = 0; k < meshes.size(); ++k)
            back.push_back(in.ReadMesh());
        std::remove(path.c_str());
    }
    EXPECT_EQ(16u, sizes[1] - sizes[0]) << "two ids of 8 bytes after the first mesh";
    // A lower bound: 8 bytes for the id of the inch mesh, 8 for id 0 and 12 for each triangle. The
    // points come on top, hence greater and not equal.
    EXPECT_GT(sizes[2] - sizes[1], 8u + 8u + box.GetTriangles().size() * 12u) << "the inch mesh in full, then id 0";
    ASSERT_EQ(5u, back.size());
    ASSERT_FALSE(back[0].IsNull());
    // Compares addresses, not contents: one id has to give one object, however often it is read.
    EXPECT_EQ(back[0].Get(), back[1].Get());
    EXPECT_EQ(back[0].Get(), back[2].Get()) << "an equal mesh replays as the same object";
    EXPECT_NE(back[0].Get(), back[3].Get());
    EXPECT_EQ(a->GetUnits(), back[0]->GetUnits());
    EXPECT_EQ(measures::qnUnitsFactory::Inches, back[3]->GetUnits());
    EXPECT_EQ(box.GetTriangles().size(), back[3]->GetTriangles().size());
    EXPECT_EQ(box.GetPoints().size(), back[0]->GetPoints().size());
    for (std::size_t p = 0; p < box.GetPoints().size(); ++p)
        EXPECT_EQ(box.GetPoints()[p], back[0]->GetPoints()[p]);
    EXPECT_TRUE(back[4].IsNull());
}

TEST_F(Recording, StartedAndStoppedAtOnce)
{
    MakeEngine("ShowDebugMessages=1\n");
    // Must exist before the recording starts, as step 1 is written during the start.
    settingstest::DebugCapture capture;
    FlushedRecording log(*engine, "at_once");
    engine->StopRecord();
    const std::string text = capture.Text();
    EXPECT_NE(text.find("Step 1: Ardeval::qnvBinRecorder::LogSystemInformationString"), std::string::npos) << text;
    EXPECT_NE(text.find("Step 2: Ardeval::qnvBinRecorder::SimulationEnd_Success"), std::string::npos) << text;
    EXPECT_NE(text.find("sysInfoString="), std::string::npos);
    // Records leaves out the head, and the system information counts as head. What is left of a
    // recording without calls is the end record, the bare opcode 12.
    EXPECT_EQ(log.Records(), (Bytes{12, 0, 0, 0}));
    const Bytes all = FileBytes(log.Path());
    // The head ends with 241 and the system-information text.
    const std::string info = Ardeval::GetSystemInformationString().ToStdString();
    // Opcode, length and two bytes for each character: a text of 100 characters takes 4 + 8 + 200
    // = 212 bytes. The characters are counted in the library's string, since the narrow copy may
    // have another count. Only the length of this second text is used, so different digits of free
    // memory do no harm.
    const std::size_t infoBytes = 4 + 8 + 2 * misc::qnstring(info).size();
    // Counted back from the end of the file: the end record's 4 bytes, then the system-information
    // record, which must start with its opcode.
    EXPECT_EQ(recordingtest::Int32At(all, all.size() - 4 - infoBytes), 241);
    capture.Clear();
    EXPECT_EQ(recordingtest::ReplayTraces(log.Path()), std::vector<std::string>{"1: LogSystemInformationString()"});
    EXPECT_NE(capture.Text().find("VLB has version 882 (0x372)"), std::string::npos);
}

TEST_F(Recording, EveryCutRecordHasItsSizeAndTrace)
{
    // One call with the size of its record including the opcode, and the start of its trace on
    // replay. The status tells whether that trace goes on with " returned " and a result.
    struct Case
    {
        const char* name;
        std::function<void(qnvEngine&)> call;
        std::size_t bytes;
        std::int32_t opcode;
        std::string trace; // after "2: "
        bool status;
    };
    const std::string origin = "(0.000000/0.000000/0.000000),(0.000000/0.000000/1.000000)(0.000000)";
    const std::string ten = "(10.000000/0.000000/0.000000),(0.000000/0.000000/1.000000)(0.000000)";
    const std::string line = "from " + origin + " to " + ten + ", length=10.000000";
    // The sizes add up from the parts. A position is 3 doubles and 4 floats, 40 bytes, so a line
    // takes 4 + 2 * 40 = 84. An arc adds center and normal, 6 doubles: 84 + 48 = 132. A sweep has
    // one position, the angle, center, normal and two floats: 4 + 40 + 4 + 48 + 8 = 104. A thread
    // adds two floats and a byte to the line: 84 + 9 = 93. The arc's length of 14.142136 is its
    // chord, the root of 200.
    const Case cases[] = {
        {"Cut", [](qnvEngine& e) { e.Cut(At(0, 0, 0), At(10, 0, 0)); }, 84, 44, "Cut: " + line, true},
        {"BufferedCut", [](qnvEngine& e) { e.BufferedCut(At(0, 0, 0), At(10, 0, 0)); }, 84, 45,
         "BufferedCut: " + line, false},
        {"CircularCut", [](qnvEngine& e) { e.CircularCut(At(10, 0, 0), At(0, 10, 0), P3(0, 0, 0), P3(0, 0, 1)); },
         132, 11, "CircularCut: from (10.000000/0.000000/0.000000),(0.000000/0.000000/1.000000)(0.000000) to "
                  "(0.000000/10.000000/0.000000),(0.000000/0.000000/1.000000)(0.000000), length=14.142136, center "
                  "(0.000000000/0.000000000/0.000000000), normal (0.000000000/0.000000000/1.000000000), "
                  "radius(10.000000,10.000000)",
         true},
        {"CircularSweepCut",
         [](qnvEngine& e) { e.CircularSweepCut(At(10, 0, 0), 90.0f, P3(0, 0, 0), P3(0, 0, 1), 0.0f, 0.0f); }, 104,
         107, "CircularSweepCut() from (10.000000/0.000000/0.000000),(0.000000/0.000000/1.000000)(0.000000), "
              "sweepAngle(90.0000), center(0.000000/0.000000/0.000000), normal(0.000000/0.000000/1.000000))",
         true},
        {"ThreadCut", [](qnvEngine& e) { e.ThreadCut(At(0, 0, 0), At(10, 0, 0), 1.5f, 0.25f, true); }, 93, 67,
         "ThreadCut() " + line + "(pitch 1.500000, startOffset 0.250000, helix 1", false},
        {"BufferedThreadCut",
         [](qnvEngine& e) { e.BufferedThreadCut(At(0, 0, 0), At(10, 0, 0), 1.5f, 0.25f, false); }, 93, 68,
         "BufferedThreadCut() " + line + "(pitch 1.500000, startOffset 0.250000, helix 0", true},
        {"GrindingThreadCut", [](qnvEngine& e) { e.ThreadCut(At(0, 0, 0), At(10, 0, 0)); }, 84, 158,
         "ThreadCut() " + line, false},
        {"BufferedGrindingThreadCut", [](qnvEngine& e) { e.BufferedThreadCut(At(0, 0, 0), At(10, 0, 0)); }, 84,
         159, "BufferedThreadCut() " + line, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // This engine is set up so that it can't cut. The record must be there all the same, which
        // shows that it is written before the engine decides on the move.
        MakeEngine("", false, false);
        FlushedRecording log(*engine, "cut_record");
        ThrownText([&] { c.call(*engine); }); // refused by the engine, still recorded
        EXPECT_EQ(log.Records().size(), c.bytes);
        EXPECT_EQ(log.FirstOpcode(), c.opcode);
        engine->StopRecord();
        // Replayed on an engine that can cut.
        MakeEngine();
        engine->OpenRecord(misc::qnstring(log.Path()));
        EXPECT_EQ(engine->NextStep().ToStdString(), "1: LogSystemInformationString()");
        std::string trace;
        // If the step throws, the trace stays empty and must not be compared.
        const std::string error = ThrownText([&] { trace = engine->NextStep().ToStdString(); });
        if (!error.empty())
            continue; // a move the replaying engine refuses; the record was read whole
        // Only the beginning is compared, because the traces with a status continue after it.
        const std::string expected = "2: " + c.trace;
        EXPECT_EQ(trace.substr(0, expected.size()), expected);
        EXPECT_EQ(trace.find(" returned ") != std::string::npos, c.status) << trace;
        // The third step meets the end record: it gives an empty trace and closes the log.
        EXPECT_EQ(engine->NextStep().ToStdString(), "");
        EXPECT_FALSE(engine->IsRecordOpen());
    }
}

TEST_F(Recording, TheCutTraceIsExact)
{
    MakeEngine();
    FlushedRecording log(*engine, "cut_trace");
    engine->Cut(At(0, 0, 12), At(10, 0, 12));
    engine->StopRecord();
    const std::vector<std::string> traces = recordingtest::ReplayTraces(log.Path());
    // Stops the test if the cut is missing, as the next line reads the second trace.
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1], "2: Cut: from (0.000000/0.000000/12.000000),(0.000000/0.000000/1.000000)(0.000000) to "
                         "(10.000000/0.000000/12.000000),(0.000000/0.000000/1.000000)(0.000000), "
                         "length=10.000000 returned 0");
}

TEST_F(Recording, NanSweepIsRefusedAndTheLogStaysWhole)
{
    MakeEngine();
    FlushedRecording log(*engine, "nan");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The text speaks of recording, so the number is refused by the recorder. The engine must not
    // have taken the move either, which the move count below confirms.
    EXPECT_EQ(ThrownText([&] { engine->CircularSweepCut(At(10, 10, 12), nan, P3(5, 5, 12), P3(0, 0, 1), 0, 0); }),
              "Attempted to record an invalid number to the VLB log: nan");
    EXPECT_EQ(ThrownText([&] {
                  engine->BufferedCircularSweepCut(At(10, 10, 12), 10.0f, P3(5, 5, 12), P3(0, 0, 1), 0, nan);
              }),
              "Attempted to record an invalid number to the VLB log: nan");
    // Not even the opcode may remain, or the next record would be read as the rest of a broken
    // one.
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(MoveCount(), 0) << "neither buffered nor simulated";
    // A record made to fail after its opcode leaves no byte either.
    EXPECT_EQ(ThrownText([&] { engine->GetRecorderHolder()->FailingRecordForTest(); }), "Failing record");
    // A depth left at 1 would make the next call look nested in another recorded call, and such
    // calls are not recorded. The cut below, with its full 84 bytes, shows that recording goes on.
    EXPECT_EQ(engine->GetRecorderHolder()->GetCallDepth(), 0);
    EXPECT_TRUE(log.Records().empty());
    engine->Cut(At(0, 0, 12), At(10, 0, 12));
    EXPECT_EQ(log.Records().size(), 84u);
    engine->StopRecord();
    const std::vector<std::string> traces = recordingtest::ReplayTraces(log.Path());
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1].substr(0, 8), "2: Cut: ");

    // A logged sweep with a NaN height fails on replay, without the engine.
    Bytes bytes = FileBytes(log.Path());
    bytes.resize(bytes.size() - 4 - 84); // before the cut and the end record
    // Builds a sweep record by hand: opcode 4, the point at the origin as three zero doubles 24,
    // an upright orientation 16, the angle 4, center and normal 48, height and radius change 8,
    // together 104 bytes. Only the height is NaN, so the record is read in step and fails on that
    // number alone.
    AppendInt(bytes, 107);
    const Bytes position = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), position.begin(), position.end());
    const float one = 1.0f, zero = 0.0f;
    for (float q : {one, zero, zero, zero})
        bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(&q), reinterpret_cast<const std::uint8_t*>(&q) + 4);
    for (float v : {45.0f})
        bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(&v), reinterpret_cast<const std::uint8_t*>(&v) + 4);
    for (double v : {5.0, 5.0, 12.0, 0.0, 0.0, 1.0})
        AppendDouble(bytes, v);
    for (float v : {nan, 0.0f})
        bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(&v), reinterpret_cast<const std::uint8_t*>(&v) + 4);
    WriteFile(log.Path(), bytes);
    MakeEngine();
    engine->OpenRecord(misc::qnstring(log.Path()));
    // Plays the system information from the head; the crafted sweep is the second record.
    engine->NextStep();
    EXPECT_EQ(ThrownText([&] { engine->NextStep(); }), "Attempted to play an invalid number from the VLB log: nan");
    EXPECT_EQ(MoveCount(), 0);
    EXPECT_FALSE(engine->IsRecordOpen());
}

// A head-only log with the given bytes after it.
std::string HeadWith(qnvEngine& engine, const Bytes& tail)
{
    const std::string path = recordingtest::TempLogPath("crafted");
    engine.SetRecordFlush(true);
    engine.StartRecord(misc::qnstring(path));
    // Read before StopRecord, which would add the end record, and complete because flushing is on.
    // The head includes the system information, so the first record of the tail is always step 2.
    // The engine is left with flushing switched on.
    Bytes bytes = FileBytes(path);
    engine.StopRecord();
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    WriteFile(path, bytes);
    return path;
}

TEST_F(Recording, ThePlayerRefusesOpcodesOutsideItsTable)
{
    // The debug setting is shared by all engines, so it also makes the replaying engine below
    // write its messages, though that one gets no settings of its own.
    MakeEngine("ShowDebugMessages=1\n");
    struct Case
    {
        std::int32_t code;
        const char* found;
    };
    // Opcodes are read as unsigned numbers, so -1 is reported as 4294967295. The others cover
    // zero, two gaps inside the table, 9 and 22, and a number above its accepted opcodes, 274.
    for (const Case c : {Case{9, "9"}, Case{-1, "4294967295"}, Case{0, "0"}, Case{274, "274"}, Case{22, "22"}})
    {
        SCOPED_TRACE(c.found);
        Bytes tail;
        AppendInt(tail, c.code);
        const std::string path = HeadWith(*engine, tail);
        settingstest::DebugCapture capture;
        qnvEngine replay;
        replay.OpenRecord(misc::qnstring(path));
        EXPECT_EQ(replay.NextStep().ToStdString(), "1: LogSystemInformationString()");
        EXPECT_EQ(ThrownText([&] { replay.NextStep(); }),
                  std::string("Unknown function Block-Id read in qnvBinPlayer::Deserialize, found ") + c.found);
        EXPECT_FALSE(replay.IsRecordOpen());
        EXPECT_NE(capture.Text().find(std::string("unknown id: ") + c.found), std::string::npos);
        EXPECT_NE(capture.Text().find("EXCEPTION: Unknown function Block-Id"), std::string::npos);
        std::remove(path.c_str());
    }
}

// Every opcode of the table reaches a handler: a record cut off after its
// opcode ends in that handler (a short read or the engine's own refusal),
// never in the unknown-opcode error nor in a missing handler.
TEST_F(Recording, EveryAcceptedOpcodeHasAHandler)
{
    MakeEngine();
    std::size_t accepted = 0;
    // Runs past the end of the table, so an opcode accepted beyond the expected range is counted
    // as well.
    for (std::uint32_t code = 0; code <= 300; ++code)
    {
        if (!Ardeval::qnvBinPlayer::IsAcceptedOpcode(code))
            continue;
        ++accepted;
        SCOPED_TRACE(code);
        Bytes tail;
        AppendInt(tail, std::int32_t(code));
        const std::string path = HeadWith(*engine, tail);
        {
            qnvEngine replay;
            replay.OpenRecord(misc::qnstring(path));
            replay.NextStep();
            // May be empty: a record without payload is complete after its opcode and plays
            // without an error.
            const std::string thrown = ThrownText([&] { replay.NextStep(); });
            EXPECT_EQ(std::string::npos, thrown.find("Unknown function Block-Id")) << thrown;
            EXPECT_EQ(std::string::npos, thrown.find("Not available in this engine")) << thrown;
        }
        std::remove(path.c_str());
    }
    // Pins the size of the table, and shows that the loop did not skip everything. Whoever adds or
    // removes an opcode has to change this number too.
    EXPECT_EQ(197u, accepted);
}

TEST_F(Recording, DispatcherRecordsAndOlderCuts)
{
    MakeEngine();
    Bytes tail;
    AppendInt(tail, 64); // Draw: the engine is not called
    AppendInt(tail, 72); // no trace of its own: the step number before the previous text
    AppendInt(tail, 8);  // the retired wire cut: 96 bytes, nothing called
    for (int k = 0; k < 12; ++k)
        AppendDouble(tail, double(k));
    // Twelve doubles: start point, end point, start axis and end axis. The axes need not have unit
    // length: (0, 0, -5) is played as (0, 0, -1) and (0, 0, 2) as (0, 0, 1), as the trace below
    // shows.
    AppendInt(tail, 7); // the older cut with tool axes
    for (double v : {0.0, 0.0, 12.0, 10.0, 0.0, 12.0, 0.0, 0.0, -5.0, 0.0, 0.0, 2.0})
        AppendDouble(tail, v);
    // The same cut with a null start axis, which has no direction and can't be normalized. It
    // comes last because the error closes the log.
    AppendInt(tail, 7);
    for (double v : {0.0, 0.0, 12.0, 10.0, 0.0, 12.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0})
        AppendDouble(tail, v);
    const std::string path = HeadWith(*engine, tail);
    engine->OpenRecord(misc::qnstring(path));
    EXPECT_EQ(engine->NextStep().ToStdString(), "1: LogSystemInformationString()");
    EXPECT_EQ(engine->NextStep().ToStdString(), "2: Draw()");
    // A record without a text repeats the previous trace, number included, behind its own step
    // number.
    EXPECT_EQ(engine->NextStep().ToStdString(), "3: 2: Draw()") << "no trace of its own";
    EXPECT_EQ(engine->NextStep().ToStdString(), "4: WireCut(startXYZ, endXYZ, startUV, endUV)");
    const std::string older = engine->NextStep().ToStdString();
    EXPECT_EQ(older.find("5: Cut: from (0.000000/0.000000/12.000000),(0.000000/0.000000/-1.000000)"), 0u) << older;
    EXPECT_NE(older.find("to (10.000000/0.000000/12.000000),(0.000000/0.000000/1.000000)(0.000000)"),
              std::string::npos) << older;
    // Caught by hand because the error's code is checked as well as its message.
    try
    {
        engine->NextStep();
        ADD_FAILURE() << "a null axis";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(error.GetCode(), 2189);
        EXPECT_EQ(error.GetMessage(), L"Can't normalize null vector.");
    }
    EXPECT_FALSE(engine->IsRecordOpen());
    std::remove(path.c_str());
}

TEST_F(Recording, ALogCutAtEveryByteEndsAtRecordsOrThrows)
{
    // An error of the library that escapes a step is reported with its full text instead of ending
    // the test as an unknown exception.
    try
    {
        MakeEngine();
        FlushedRecording log(*engine, "truncated");
        engine->Cut(At(2, 2, 9), At(8, 2, 9));
        engine->Cut(At(2, 4, 9), At(8, 4, 9));
        engine->CircularCut(At(14, 10, 9), At(10, 14, 9), P3(10, 10, 9), P3(0, 0, 1));
        engine->StopRecord();
        const Bytes all = FileBytes(log.Path());
        const std::size_t head = all.size() - log.Records().size();
        // The offsets where a record ends: two lines of 84 bytes give 84 and 168, the arc of 132
        // gives 300, and the end record of 4 gives 304. The search below relies on their ascending
        // order.
        const std::vector<std::size_t> boundaries = {head, head + 84, head + 168, head + 300, head + 304};
        ASSERT_EQ(all.size(), head + 304);
        const std::string path = recordingtest::TempLogPath("cut_at");
        // One log for each length from the bare head to the complete file, 305 in all. The head
        // itself is never cut.
        for (std::size_t end = head; end <= all.size(); ++end)
        {
            SCOPED_TRACE(end - head);
            WriteFile(path, Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(end)));
            qnvEngine replay;
            replay.SetTool(enginetooltest::EndMill(), 7);
            replay.OpenRecord(misc::qnstring(path));
            std::string error;
            // A complete log needs five steps: the system information, three cuts and the end. The
            // limit of ten keeps a player that never closes from looping forever. An error closes
            // the log, so the text kept is that of the last step.
            for (int step = 0; step < 10 && replay.IsRecordOpen(); ++step)
                error = ThrownText([&] { replay.NextStep(); });
            EXPECT_FALSE(replay.IsRecordOpen());
            // Finds the last record end at or before the cut. For a log cut 100 bytes after the
            // head this is head + 84, so 16 bytes of the second line are left.
            std::size_t boundary = head;
            for (const std::size_t b : boundaries)
                if (b <= end)
                    boundary = b;
            // Three outcomes. A cut at a record end is a normal end without error. One to three
            // bytes more are a broken opcode, reported with the position where it starts: a cut at
            // head + 86 names head + 84. With four bytes or more the opcode is whole and its
            // handler fails on the missing payload, with a different text.
            if (end == boundary)
            {
                EXPECT_EQ(error, "");
            }
            else if (end - boundary < 4)
            {
                EXPECT_EQ(error, "Truncated VLB log: incomplete opcode at content position " + std::to_string(boundary));
            }
            else
            {
                EXPECT_EQ(error.find("Truncated"), std::string::npos) << error;
                EXPECT_NE(error, "");
            }
        }
        std::remove(path.c_str());
    }
    catch (const misc::qnException& error)
    {
        FAIL() << misc::qnstring(error.GetFullMessage()).ToStdString();
    }
}

// A false class version or count inside the snapshot (the archive's own
// errors, not the library's) is refused as a corrupt log when it is opened,
// and the engine keeps its stock.
TEST_F(Recording, ASnapshotWithFalseBytesIsRefusedAsCorrupt)
{
    MakeEngine("", false);
    // A small stock keeps the snapshot short. This matters because the loop below writes and opens
    // a whole log for every four bytes of the head.
    PlaceStock(3, 6.0f, 3.0f, 1.0f);
    FlushedRecording log(*engine, "corrupt_snapshot");
    engine->Cut(At(1, 1, 2.5f), At(5, 4, 2.0f));
    engine->StopRecord();
    const Bytes all = FileBytes(log.Path());
    // Records leaves out the head, so the difference in size is the length of the head.
    const std::size_t head = all.size() - log.Records().size();
    const std::string path = recordingtest::TempLogPath("corrupt_at");
    std::size_t corrupt = 0;
    // The header's ten bytes stay: the rest of the head is the snapshot and
    // the system-information record, every byte of it falsified once.
    for (std::size_t at = 10; at + 4 <= head; at += 4)
    {
        SCOPED_TRACE(at);
        // Starts again from the intact log, so that each round has just one false group of four
        // bytes.
        Bytes bytes = all;
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                  std::uint8_t{0xFF});
        WriteFile(path, bytes);
        qnvEngine replay;
        std::string error;
        // An exception that is not the library's own must not come out of OpenRecord; if one does,
        // it is noted with its offset and the loop goes on.
        try
        {
            error = ThrownText([&] { replay.OpenRecord(misc::qnstring(path)); });
        }
        catch (const std::exception& other)
        {
            ADD_FAILURE() << "not the library's error: " << other.what();
            continue;
        }
        // Only errors that begin with this text are examined. Other false bytes may merely change
        // a value, or give another error of the library, and both are let pass.
        if (error.rfind("Corrupt VLB log: ", 0) == 0)
        {
            ++corrupt;
            EXPECT_NE(error.find("(snapshot, content position "), std::string::npos) << error;
            EXPECT_FALSE(replay.IsRecordOpen());
            // The replaying engine had no stock before, so a refused snapshot must not leave a
            // half-read one in it.
            EXPECT_FALSE(replay.HasWorkpiece());
        }
    }
    // Without this the test would pass even if no round had ever reached the checks above.
    EXPECT_GT(corrupt, 0u) << "no false byte reached an archive error";
    std::remove(path.c_str());
}

TEST_F(Recording, ReplayGivesTheRecordedStockElementForElement)
{
    try
    {
        struct Case
        {
            const char* name;
            std::int32_t dataModel;
            bool ball;
        };
        for (const Case c : {Case{"3-axis, ball", 1, true}, Case{"three directions, torus", 3, false}})
        {
            SCOPED_TRACE(c.name);
            MakeEngine("", true, false);
            PlaceStock(c.dataModel);
            engine->SetTool(c.ball ? qnDravikArdeval::ToolPointer(new cadcam::qnBullMill(
                                         10, enginetooltest::Holder(), 30, 15, enginetooltest::Arbor(), 5,
                                         cadcam::qnTypedRevolvedTool::qnShoulderDefinitionExtender(10, 15,
                                                                                                enginetooltest::kMm),
                                         enginetooltest::kMm))
                                   : enginetooltest::BullMill(),
                            3);
            // Recording starts after stock and tool are in place. The replaying engine below is
            // given neither by hand, so both have to come out of the log.
            FlushedRecording log(*engine, "oracle");
            // Thread cuts are refused on the 3-axis stock.
            CutEveryKind(*engine, c.dataModel == 3);
            engine->StopRecord();

            qnvEngine replay;
            replay.OpenRecord(misc::qnstring(log.Path()));
            // The limit keeps a player that never ends from hanging the test. The longest sequence
            // has ten moves, far below it.
            for (int step = 0; step < 100; ++step)
            {
                const std::string trace = replay.NextStep().ToStdString();
                if (trace.empty())
                    break;
                std::printf("  %s\n", trace.c_str());
            }
            EXPECT_FALSE(replay.IsRecordOpen());
            const std::vector<Element> recorded = Elements(*engine), replayed = Elements(replay);
            // Two empty stocks would compare equal as well, so the recorded one must have a fair
            // number of elements first.
            EXPECT_GT(recorded.size(), 100u);
            EXPECT_TRUE(recorded == replayed) << "stocks differ";
            EXPECT_EQ(engine->GetSimulationList()->moveList.GetMoveCount(),
                      replay.GetSimulationList()->moveList.GetMoveCount());
            // The same number of moves is not enough: both engines must also agree on which of
            // them are still to be simulated.
            EXPECT_EQ(engine->GetSimulationPlayer()->nextMoveToSimulate,
                      replay.GetSimulationPlayer()->nextMoveToSimulate)
                << "the buffered moves wait in both";
        }
    }
    catch (const misc::qnException& error)
    {
        FAIL() << misc::qnstring(error.GetFullMessage()).ToStdString();
    }
}

TEST_F(Recording, TraceTextsOfPointsPositionsAndMoves)
{
    EXPECT_EQ(qnvBinPlayer::GetPointText(P3(1, 2, 3)).ToStdString(), "(1.000000/2.000000/3.000000)");
    EXPECT_EQ(qnvBinPlayer::GetToolPositionText(At(0, 0, 0)).ToStdString(),
              "(0.000000/0.000000/0.000000),(0.000000/0.000000/1.000000)(0.000000)");
    // Every digit of the largest float, signs, the infinities and NaN.
    const float inf = std::numeric_limits<float>::infinity();
    // The largest float is written with all its 39 digits and not in exponent form. -0.0000004
    // rounds to zero at six decimals but keeps its sign, and 1e-7 rounds to a plain zero.
    EXPECT_EQ(qnvBinPlayer::GetPointText(P3(-3.4028234663852886e38f, -0.0000004f, 1e-7f)).ToStdString(),
              "(-340282346638528859811704183484516925440.000000/-0.000000/0.000000)");
    EXPECT_EQ(qnvBinPlayer::GetToolPositionText(At(inf, -inf, std::numeric_limits<float>::quiet_NaN())).ToStdString(),
              "(inf/-inf/nan),(0.000000/0.000000/1.000000)(0.000000)");
    // Against the C library's "%f": random bit patterns of every magnitude,
    // ties at the sixth decimal (k / 128), the 2^32 seam and the subnormals.
    std::mt19937 random(129);
    // Picked edge values: both zeros, 2^32 with the largest float below it, the smallest
    // subnormal, and two neighbours at 0.0000005, where the sixth decimal changes between 0 and 1.
    std::vector<float> values = {0.0f, -0.0f, 4294967296.0f, 4294967040.0f, -4294967296.0f, 1e-45f, 5e-7f, 4.9999997e-7f};
    for (int k = 0; k < 20000; ++k)
    {
        const std::uint32_t bits = random();
        float v = 0;
        // Takes the 32 random bits as a float without converting them, so every exponent can
        // occur, the infinities and NaN among them.
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        // A random whole number below 2^24 divided by a power of two up to 2^39. The floats hold
        // it exactly, which gives many values of ordinary size with long fractions.
        values.push_back(std::ldexp(float(random() % (1u << 24)), -int(random() % 40)));
        // 1 / 128 is 0.0078125, exactly halfway between two numbers of six decimals, so the
        // rounding of ties has to match too.
        values.push_back(float(k) / 128.0f);
    }
    // Takes three values for each point. The bound stops before an incomplete last group, so
    // nothing is read past the end.
    for (std::size_t k = 0; k + 2 < values.size(); k += 3)
    {
        // A value needs at most 47 characters, a sign, 39 digits, the point and six decimals, so
        // three of them fit with plenty of room.
        char expected[512];
        std::snprintf(expected, sizeof expected, "(%f/%f/%f)", double(values[k]), double(values[k + 1]),
                      double(values[k + 2]));
        ASSERT_EQ(expected, qnvBinPlayer::GetPointText(P3(values[k], values[k + 1], values[k + 2])).ToStdString());
    }
    const std::string move = qnvBinPlayer::GetMoveText(At(0, 0, 0), At(3, 4, 0)).ToStdString();
    // The distance from (0, 0) to (3, 4) is 5, and ", length=5.000000" has 17 characters.
    EXPECT_EQ(move.substr(move.size() - 17), ", length=5.000000");
    const double center[3] = {0, 0, 0}, normal[3] = {0, 0, 1};
    // The trace gives two radii, the distances of the start and of the end from the center; here
    // both are 10.
    const std::string arc = qnvBinPlayer::GetArcMoveText(At(10, 0, 0), At(0, 10, 0), center, normal).ToStdString();
    EXPECT_NE(arc.find(", center (0.000000000/0.000000000/0.000000000), normal "
                       "(0.000000000/0.000000000/1.000000000), radius(10.000000,10.000000)"),
              std::string::npos)
        << arc;
    // A move of no kind the text function knows, which has to end in its general text and not in
    // an error.
    struct Other : ArdevalUtil::qnMove
    {
    };
    EXPECT_EQ(qnvBinPlayer::GetMoveDebugText(Other()).ToStdString(), "Move without specific type!");
    EXPECT_EQ(qnvBinPlayer::GetMoveDebugText(ArdevalUtil::qnLinearMove(At(0, 0, 0), At(1, 0, 0))).ToStdString(),
              "linear((0.000000/0.000000/0.000000),(0.000000/0.000000/1.000000)(0.000000), "
              "(1.000000/0.000000/0.000000),(0.000000/0.000000/1.000000)(0.000000))");
}

TEST_F(Recording, TheDebugListenersWriteOnlyWithDebugMessages)
{
    Ardeval::recording::DebugRedrawNotifier notifier;
    Ardeval::recording::DebugChunkHandler handler;
    const auto run = [&]
    {
        notifier.OnRedrawNeeded();
        notifier.OnRefineStarted(true);
        notifier.OnRefineCompleted();
        notifier.OnRefineAborted();
        // Appears in the text as OnProgressUpdate, with the float nearest to one third written as
        // 0.33333334.
        notifier.OnRefineProgress(1.0f / 3.0f);
        // The numbers 1 to 6 are all different, so two arguments swapped in the text would be
        // noticed. The null pointer shows that the handlers get by without the object it stands in
        // place of.
        handler.OnChunksChanged(nullptr, 1, 2, 3, 4);
        handler.OnChunkCountChanged(nullptr, 5, 6);
    };
    {
        settingstest::DebugCapture capture;
        run();
        EXPECT_EQ(capture.Text(), "");
    }
    // Switched on only after the silent run, and before a new capture, so the second text holds
    // nothing but the second run.
    ScopedSetting<bool> debug(&Ardeval::qnvEngineDebug::m_ShowDebugMessages, true);
    settingstest::DebugCapture capture;
    run();
    const std::string text = capture.Text();
    for (const char* line : {"OnRedrawNeeded() called", "OnRefineStarted(1) called", "OnRefineCompleted() called",
                             "OnRefineAborted() called", "OnProgressUpdate(0.33333334) called",
                             "qnvChunkDetectionHandler::OnChunksChanged called:",
                             "chunksBefore=1, chunksNow=2, chunksCreated=3, chunksRemoved=4", "before=5, now=6"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(Recording, TheEnginesRecordingAndReplayOperations)
{
    MakeEngine("ShowDebugMessages=1\n");
    settingstest::DebugCapture capture;
    // An empty name is refused with a message and starts nothing. The call without an argument is
    // another matter: it makes up a name, as the test of generated names shows.
    engine->StartRecord(misc::qnstring());
    EXPECT_FALSE(engine->IsRecording());
    EXPECT_NE(capture.Text().find("can't start record: StartRecord(empty string)"), std::string::npos);
    engine->StopRecord(); // without a recorder
    EXPECT_EQ(engine->NextStep().ToStdString(), "") << "no log open";

    FlushedRecording log(*engine, "facade");
    EXPECT_NE(capture.Text().find("Start recording: " + log.Path()), std::string::npos);
    engine->Cut(At(0, 0, 12), At(5, 0, 12));
    // A second start on the same file leaves one complete, readable log.
    engine->StartRecord(misc::qnstring(log.Path()));
    engine->Cut(At(0, 0, 12), At(5, 0, 12));
    engine->StopRecord();
    EXPECT_EQ(recordingtest::ReplayTraces(log.Path()).size(), 2u);

    capture.Clear();
    engine->OpenRecord(misc::qnstring(log.Path()));
    EXPECT_TRUE(engine->IsRecordOpen());
    // Each step plays one record, and the empty trace at the end record stops the loop; by then
    // the log is closed.
    while (!engine->NextStep().empty())
    {
    }
    EXPECT_FALSE(engine->IsRecordOpen());
    EXPECT_NE(capture.Text().find("NextStep: 1: LogSystemInformationString()"), std::string::npos);
    EXPECT_NE(capture.Text().find("NextStep: Record end"), std::string::npos);
    {
        engine->OpenRecord(misc::qnstring(log.Path()));
        // Hides only the lines the replay writes for its steps. The debug messages as such stay
        // on, so the missing text is due to this setting.
        ScopedSetting<bool> hide(&Ardeval::qnvEngineDebug::m_HideVlb, true);
        capture.Clear();
        engine->NextStep();
        EXPECT_EQ(capture.Text().find("NextStep: "), std::string::npos);
        // Only one step was played, so the log is still open and has to be closed by hand.
        engine->CloseRecord();
    }
    EXPECT_FALSE(engine->SetSettingsFile(misc::qnstring("/no/such/folder/settings.ini")));
    EXPECT_NE(capture.Text().find("Could not open /no/such/folder/settings.ini"), std::string::npos);
    {
        // The system information reaches the debug output even while debug messages are off,
        // unlike the messages checked above.
        ScopedSetting<bool> quiet(&Ardeval::qnvEngineDebug::m_ShowDebugMessages, false);
        capture.Clear();
        engine->LogSystemInformationString(misc::qnstring("machine text"));
        EXPECT_NE(capture.Text().find("machine text"), std::string::npos);
    }
}

TEST_F(Recording, ToolLogAndGeneratedNames)
{
    MakeEngine();
    {
        // Must be on before the recording starts, because the tool log is created with the
        // recording. It lies beside the log under the same name with ".tl" added, and goes when
        // the recording stops.
        ScopedSetting<bool> tools(&Ardeval::qnvEngineDebug::m_ToolLog, true);
        FlushedRecording log(*engine, "tool_log");
        ASSERT_TRUE(engine->GetToolState());
        EXPECT_EQ(engine->GetToolState()->GetFileName().ToStdString(), log.Path() + ".tl");
        engine->StopRecord();
        EXPECT_FALSE(engine->GetToolState());
    }
    engine->SetRecordFlush(false);
    const misc::qnstring folder = misc::qnFileSystem::GetTempFolder();
    // The generated name is put directly behind this setting with no separator in between, so the
    // folder has to end with one.
    ScopedSetting<misc::qnstring> where(&Ardeval::qnvEngineDebug::m_LogFilesLocation, folder);
    engine->StartRecord();
    const std::string name = engine->GetRecorderHolder()->GetFileName().ToStdString();
    // A weak pointer, because a shared one would keep the first recorder alive by itself. If the
    // second start replaced the recorder, this would expire and the check below would fail.
    const std::weak_ptr<Ardeval::qnvBinRecorder> first = engine->GetRecorderHolder();
    engine->StartRecord();
    EXPECT_FALSE(first.expired()) << "already recording: one recorder";
    EXPECT_EQ(name.find(folder.ToStdString() + "ardeval" + std::to_string(engine->GetEngineNumber()) + "_"), 0u)
        << name;
    // The name ends in .vlb whether or not the log is compressed.
    EXPECT_EQ(name.substr(name.size() - 4), ".vlb");
    EXPECT_FALSE(engine->GetRecorderHolder()->GetFlush()) << "compressed unless asked";
    engine->StopRecord();
    std::remove(name.c_str());
}

// StartRecord while a refinement pass holds the engine lock waits until the
// pass has let go: the log's snapshot holds the stock as the pass left it.
TEST_F(Recording, StartRecordWaitsForTheRefinementPassBeforeItsSnapshot)
{
    MakeEngine();
    Ardeval::StockRefine& refine = *engine->GetStockRefine();
    enginetest::StartIdleWorker(refine);
    engine->SetRecordFlush(true);
    const std::string path = recordingtest::TempLogPath("duringPass");
    // Written by the starting thread and read by this one while both run, hence atomic.
    std::atomic<bool> done{false};
    // Declared outside the block so that it can be joined after the lock is gone. A join inside
    // would wait for a thread that itself waits for the lock.
    std::thread starter;
    {
        const Ardeval::StockRefine::ScopedLock pass = refine.LockForRefinement(true);
        starter = std::thread(
            [&]
            {
                engine->StartRecord(misc::qnstring(path));
                done = true;
            });
        // Gives the other thread time to reach the lock. If it is slower than that, the check
        // still holds, so a busy machine can't make it fail; it can only make it say less.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(done) << "the snapshot waits for the pass";
        // What the pass changes before it lets go reaches the snapshot.
        stock->GetHeightField().At(10, 10).height = 1.0f;
    }
    // The block has ended and the lock is free, so StartRecord can now take its snapshot and
    // return.
    starter.join();
    EXPECT_TRUE(done);
    engine->StopRecord();
    qnvEngine replay;
    replay.OpenRecord(misc::qnstring(path));
    EXPECT_TRUE(Elements(*engine) == Elements(replay)) << "the replay starts from the stock after the pass";
    auto* replayed = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(replay.GetWorkpiece());
    ASSERT_NE(replayed, nullptr);
    // Both stocks being equal does not yet prove that the change was in the snapshot. This nail
    // does, since its height was set while the pass held the lock.
    EXPECT_EQ(1.0f, replayed->GetNailHeight(10, 10));
    replay.CloseRecord();
    std::remove(path.c_str());
}

TEST_F(Recording, ConcurrentCallsWriteOneRecordEach)
{
    MakeEngine();
    FlushedRecording log(*engine, "threads");
    constexpr int kCalls = 40;
    // The recorded operations without the engine lock have no writers yet:
    // two threads go through the frame's guard and writer the way such a
    // call does, while the third cuts through the engine.
    const std::shared_ptr<Ardeval::qnvBinRecorder> recorder = engine->GetRecorderHolder();
    // Makes 40 records, each under a guard of its own, because a guard stands for one call. It
    // must be gone before the next call on this thread, or that one would count as nested and not
    // be written.
    const auto buffered = [&]
    {
        for (int k = 0; k < kCalls; ++k)
        {
            Ardeval::qnvBinRecorderCallGuard guard(recorder);
            EXPECT_TRUE(guard.ShouldRecord()) << "no recorded call is open on this thread";
            guard.RecordIfOutermost(Ardeval::MakeRecordWriter(
                [](Ardeval::qnvBinRecorder& r) { r.BufferedCut(At(2, 2, 12), At(4, 2, 12)); }));
        }
    };
    std::thread a(buffered), b(buffered);
    // Goes through the engine on the test's own thread while both others write, so calls with and
    // without the engine lock meet in one recorder.
    for (int k = 0; k < kCalls; ++k)
        engine->Cut(At(2, 8, 12), At(4, 8, 12));
    a.join();
    b.join();
    // Three threads with 40 lines of 84 bytes make 10080 bytes. A record lost, doubled or cut
    // short would change the sum. The threads are joined first, so nothing is written any more
    // while the file is read.
    EXPECT_EQ(log.Records().size(), std::size_t(3 * kCalls * 84));
    engine->StopRecord();
}
} // namespace recording_test
