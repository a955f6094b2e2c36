// The refinement records: the notifier's presence, the box lists, the two
// records of an automatic start, and the refusal without cut history.
#include "RecordingTestSupport.h"
#include "SettingsTestSupport.h"
#include "engine/RefinePassDouble.h"

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnRefineNotifier.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnGeometryRecords.h>

#include <moves/qnBoostArchives.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace recording_refinement_test
{
using Ardeval::qnvEngine;
using recordingtest::FlushedRecording;
using recordingtest::Int32At;
using recordingtest::ReplayTraces;
using refinetest::Box;
using Traces = std::vector<std::string>;
// A start delay of 1073741824. It must outlast each test that uses it, because the checks read a
// refinement that has been requested and is still waiting, not one that has already run.
constexpr std::int32_t kForeverDelay = 1 << 30;

// Takes the leading system-information trace and the step numbers such as "2: " off a replay, so
// the lists below hold just the texts of the calls under test.
const auto& Bare = recordingtest::BareTraces;

// A notifier that does nothing. The record stores whether a notifier was set and not which one, so
// any non-null object will do here.
struct Quiet final : ArdevalUtil::RefineNotifier
{
    void OnRedrawNeeded() override {}
    void OnRefineStarted(bool) override {}
    void OnRefineCompleted() override {}
    void OnRefineAborted() override {}
};

TEST(RecordingRefinement, EveryCallReplaysWithItsText)
{
    qnvEngine engine;
    FlushedRecording log(engine, "refine_texts");
    engine.SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier>());
    engine.SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier>(new Quiet()));
    engine.Refine({});
    engine.StartRefine({Box(1.0f)}, kForeverDelay);
    engine.StopRefine();
    engine.StartAutoRefine(3, {Box(1.0f), Box(2.0f, 4, 1)});
    engine.UpdateAutoRefineLayout({Box(3.0f)});
    engine.StopAutoRefine();
    engine.SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier>());
    // Read while the recording is still open, so that no end record follows the calls.
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    // A notifier record is the opcode 242 in four bytes and one byte for presence, five bytes in
    // all. The null notifier fills offsets 0 to 4, the real one 5 to 9, and the opcode of Refine
    // follows at 10.
    EXPECT_EQ(242, Int32At(bytes, 0));
    EXPECT_EQ(0, bytes[4]);
    EXPECT_EQ(242, Int32At(bytes, 5));
    EXPECT_EQ(1, bytes[9]);
    EXPECT_EQ(243, Int32At(bytes, 10));
    // Nine calls from SetRefineNotifier to StopAutoRefine and the last reset give ten traces here.
    // StartAutoRefine writes two records, its delay and then its layout, so the first
    // UpdateAutoRefineLayout comes from the start and the second from the call of that name.
    EXPECT_EQ((Traces{"SetRefineNotifier(0)", "SetRefineNotifier(1)", "Refine(...)", "StartRefine(...)",
                      "StopRefine()", "StartAutoRefine(3)", "UpdateAutoRefineLayout(...)",
                      "UpdateAutoRefineLayout(...)", "StopAutoRefine()", "SetRefineNotifier(0)"}),
              Bare(ReplayTraces(log.Path())));
}

TEST(RecordingRefinement, AutomaticStartReplaysWithTheRecordedLayout)
{
    qnvEngine engine;
    FlushedRecording log(engine, "refine_auto");
    const std::vector<Ardeval::StockRefinedBox> layout{Box(1.0f), Box(2.0f, 4, 1)};
    engine.StartAutoRefine(kForeverDelay, layout);
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    // The start record is its opcode and the delay, 4 + 4 bytes, so the layout record that belongs
    // to it begins at offset 8.
    EXPECT_EQ(246, Int32At(bytes, 0));
    EXPECT_EQ(kForeverDelay, Int32At(bytes, 4));
    EXPECT_EQ(247, Int32At(bytes, 8));
    qnvEngine back;
    back.OpenRecord(misc::qnstring(log.Path()));
    // Three steps: the system information, the start with its delay, and the layout. The boxes are
    // in place only after the third.
    back.NextStep();
    back.NextStep();
    back.NextStep();
    EXPECT_TRUE(back.IsAutoRefining());
    const std::vector<Ardeval::StockRefinedBox> saved = back.GetStockRefine()->GetSavedState().autoLayout;
    // Must stop the test on a mismatch, since the loop indexes the saved boxes by the size of the
    // recorded layout.
    ASSERT_EQ(layout.size(), saved.size());
    for (std::size_t k = 0; k < layout.size(); ++k)
    {
        EXPECT_EQ(layout[k].factor, saved[k].factor);
        EXPECT_EQ(layout[k].group, saved[k].group);
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(layout[k].box[c], saved[k].box[c]);
    }
    back.StopAutoRefine();
    engine.StopAutoRefine();
}

TEST(RecordingRefinement, WithoutCutHistoryTheReplayedStartFailsUncounted)
{
    qnvEngine engine;
    FlushedRecording log(engine, "refine_history");
    engine.StartRefine({Box(1.0f)}, kForeverDelay);
    engine.StopRefine();
    engine.StopRecord();
    qnvEngine back;
    back.OpenRecord(misc::qnstring(log.Path()));
    EXPECT_EQ("1: LogSystemInformationString()", back.NextStep().ToStdString());
    // Switched off between the steps: the log was recorded with cut history, and only the
    // replaying engine lacks it when the start is played.
    back.SetNoCutHistory(true);
    EXPECT_NE(std::string::npos, recordingtest::ThrownText([&] { back.NextStep(); })
                                     .find("This feature is not enabled without cut history."));
    // The refused start must leave no request behind, or IsRefining would stay true with no
    // StopRefine to end it.
    EXPECT_FALSE(back.IsRefining());
    EXPECT_FALSE(back.IsRecordOpen()) << "the player is dropped on the error";
    engine.StopRefine();
}

TEST(RecordingRefinement, IsRefiningFollowsTheRequest)
{
    qnvEngine engine;
    EXPECT_FALSE(engine.IsRefining());
    // The request alone turns the state on. With this delay no pass has to begin before the check.
    engine.StartRefine({Box(1.0f)}, kForeverDelay);
    EXPECT_TRUE(engine.IsRefining());
    engine.StopRefine();
    EXPECT_FALSE(engine.IsRefining());
}
using Bytes = std::vector<std::uint8_t>;

// Appends the bytes of the value as they lie in memory. The callers name T because it fixes the
// width in the log: 150 as int32 takes four bytes, the flag after it as uint8 one.
template <typename T> void Append(Bytes& bytes, T value)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

// One archive through the library's archive: a box, then an int32 when given.
void AppendBoxArchive(Bytes& bytes, const cadcam::qn3dBoundingBox<float>& box, const std::int32_t* value)
{
    // Passes what the archive writes straight on to the caller's vector. It keeps a reference, so
    // the vector must outlive it, which holds as both end with this call.
    struct Sink final : misc::qnBinOutputStream
    {
        explicit Sink(Bytes& out) : target(out) {}
        void Write(const std::uint8_t* buffer, const std::uint64_t& length) override
        {
            target.insert(target.end(), buffer, buffer + length);
        }
        Bytes& target;
    } sink(bytes);
    misc::qnBOBoostArchive archive(&sink);
    cadcam::qn3dBoundingBox<float> copy = box;
    archive << copy;
    if (value != nullptr)
        archive << *value;
}

// The retired quality-drawing records, each followed by a record that must
// still be read in step.
TEST(RecordingRefinement, RetiredQualityDrawingRecordsReplayOrAreIgnored)
{
    qnvEngine engine;
    FlushedRecording log(engine, "refine_retired");
    engine.StopRecord();
    Bytes bytes = recordingtest::FileBytes(log.Path());
    // Records go before the end record that stopping wrote.
    ASSERT_EQ(12, recordingtest::Int32At(bytes, bytes.size() - 4));
    bytes.resize(bytes.size() - 4);
    using P = cadcam::qnTPoint3d<float>;
    const cadcam::qn3dBoundingBox<float> box(P(1, 2, 3), P(4, 5, 6));
    // Each payload must have exactly the width its handler reads, because the log has no record
    // lengths here to recover by: one byte too many or too few and the next opcode is read from
    // the wrong place. 202 and 208 have no payload at all.
    Append<std::int32_t>(bytes, 150);
    Append<std::uint8_t>(bytes, 1);
    Append<std::int32_t>(bytes, 151);
    Append<std::uint32_t>(bytes, 250);
    Append<std::int32_t>(bytes, 150);
    Append<std::uint8_t>(bytes, 0);
    Append<std::int32_t>(bytes, 200);
    const std::int32_t four = 4, one = 1, two = 2;
    AppendBoxArchive(bytes, box, &four);
    Append<std::int32_t>(bytes, 201);
    Append<std::int32_t>(bytes, 3);
    Append<std::int32_t>(bytes, 202);
    Append<std::int32_t>(bytes, 209);
    AppendBoxArchive(bytes, box, &one);
    Append<std::int32_t>(bytes, 208);
    Append<std::int32_t>(bytes, 209);
    AppendBoxArchive(bytes, box, &two);
    Append<std::int32_t>(bytes, 211);
    AppendBoxArchive(bytes, box, nullptr);
    Append<std::int32_t>(bytes, 208);
    const std::string path = log.Path() + ".retired.vlb";
    {
        // The block closes the stream, so the whole file is on disk before the player opens it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    qnvEngine back;
    back.OpenRecord(misc::qnstring(path));
    std::vector<std::string> traces;
    const auto step = [&] { traces.push_back(back.NextStep().ToStdString()); };
    step();
    step();
    EXPECT_TRUE(back.IsAutoRefining()) << "150 with 1 starts the automatic refinement";
    step();
    step();
    EXPECT_FALSE(back.IsAutoRefining());
    step();
    step();
    step();
    step();
    step();
    step();
    step();
    step();
    // The end record was cut off and not put back. A log that stops at a record boundary still
    // ends with an empty trace and no error.
    EXPECT_TRUE(back.NextStep().empty());
    const std::string corners = "(1.000000/2.000000/3.000000)-(4.000000/5.000000/6.000000)";
    EXPECT_EQ((Traces{"SetQualityDrawEnabled(1)", "SetQualityDrawStartDelay(250) - ignored",
                      "SetQualityDrawEnabled(0)", "AddQualityDrawBox(..., 4) - ignored",
                      "RemoveQualityDrawBox(3) - ignored", "RemoveQualityDrawBox() - ignored",
                      "ComputeQualityBoxOnce([" + corners + "] with refine = 1)", "ClearQualityDrawQueue()",
                      "ComputeQualityBoxOnce([" + corners + "] with refine = 2)",
                      "SetQualityOnZoomBox([" + corners + ") - ignored", "ClearQualityDrawQueue()"}),
              [&] {
                  // Removes the prefix of 11 characters that each of these traces must carry. The
                  // check does not stop the loop, so a wrong prefix is reported together with the
                  // list comparison.
                  Traces out;
                  for (const std::string& t : Bare(traces))
                  {
                      EXPECT_EQ(0u, t.find("deprecated ")) << t;
                      out.push_back(t.substr(std::string("deprecated ").size()));
                  }
                  return out;
              }());
    std::remove(path.c_str());
}
} // namespace recording_refinement_test
