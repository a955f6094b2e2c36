// The colour-scheme records: fetching a scheme and editing its entries,
// recorded with the caller's values and replayed on the scheme of the same
// id of a fresh engine.
#include "RecordingTestSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvColorScheme.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace recording_colour_schemes_test
{
using Ardeval::qnvEngine;
using recordingtest::FlushedRecording;
using recordingtest::Int32At;
using Traces = std::vector<std::string>;

const auto& Bare = recordingtest::BareTraces;

// Copies the four bytes, so the offset need not be aligned. The range is not checked here: the
// caller first asserts the total size.
float FloatAt(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    float value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

struct Entry
{
    float value, red, green, blue;
    bool operator==(const Entry& o) const
    {
        return value == o.value && red == o.red && green == o.green && blue == o.blue;
    }
};

// Reads the entries through the public getters in index order, so two schemes are equal only if
// their order matches too.
std::vector<Entry> EntriesOf(qnDravikArdevalColorScheme& scheme)
{
    std::vector<Entry> out;
    for (int k = 0; k < scheme.GetItemCount(); ++k)
    {
        Entry e{};
        scheme.GetItemData(k, e.value, e.red, e.green, e.blue);
        out.push_back(e);
    }
    return out;
}

TEST(RecordingColourSchemes, RecordLayoutsHoldTheCallersValues)
{
    qnvEngine engine;
    FlushedRecording log(engine, "schemes_layout");
    qnDravikArdevalColorScheme* scheme = engine.GetColorScheme(2);
    ASSERT_NE(nullptr, scheme);
    scheme->Clear();
    scheme->Add(0.5f, 1.0f, 0.0f, 0.0f);
    // Out of range: recorded as given, stored clamped.
    scheme->SetItemData(0, 0.5f, 2.0f, -1.0f, 0.25f);
    scheme->Remove(0);
    const std::vector<std::uint8_t> bytes = log.Records();
    engine.StopRecord();
    // The terms are the records in call order: fetch, Clear, Add, SetItemData, Remove. Each starts
    // with opcode and scheme id, 8 bytes; Add has four floats more, SetItemData an index and four
    // floats, Remove an index.
    ASSERT_EQ(8u + 8u + 24u + 28u + 12u, bytes.size());
    EXPECT_EQ(97, Int32At(bytes, 0));
    EXPECT_EQ(2, Int32At(bytes, 4));
    EXPECT_EQ(183, Int32At(bytes, 8));
    EXPECT_EQ(2, Int32At(bytes, 12));
    EXPECT_EQ(181, Int32At(bytes, 16));
    EXPECT_EQ(2, Int32At(bytes, 20));
    EXPECT_EQ(0.5f, FloatAt(bytes, 24));
    EXPECT_EQ(1.0f, FloatAt(bytes, 28));
    EXPECT_EQ(180, Int32At(bytes, 40));
    EXPECT_EQ(2, Int32At(bytes, 44));
    EXPECT_EQ(0, Int32At(bytes, 48));
    // SetItemData starts at 40. Opcode, scheme id and index take 12 bytes and the value 4, so red
    // is at 56, still the 2.0 that was passed in.
    EXPECT_EQ(2.0f, FloatAt(bytes, 56));
    EXPECT_EQ(-1.0f, FloatAt(bytes, 60));
    EXPECT_EQ(182, Int32At(bytes, 68));
    EXPECT_EQ(0, Int32At(bytes, 76));

    EXPECT_EQ((Traces{"GetColorScheme(2)", "GetColorScheme(2)->Clear()",
                      "GetColorScheme(2)->Add(0.500000, 1.000000, 0.000000, 0.000000)",
                      "GetColorScheme(2)->SetItemData(0, 0.500000, 2.000000, -1.000000, 0.250000)",
                      "GetColorScheme(2)->Remove(0)"}),
              Bare(recordingtest::ReplayTraces(log.Path())));
}

TEST(RecordingColourSchemes, EditsReplayOnTheSchemeOfTheSameId)
{
    qnvEngine engine;
    FlushedRecording log(engine, "schemes_session");
    for (const std::int32_t id : {1, 13, 7})
    {
        qnDravikArdevalColorScheme* scheme = engine.GetColorScheme(id);
        scheme->Clear();
        scheme->Add(-1.0f, 0.0f, 0.0f, 1.0f);
        scheme->Add(2.0f, 1.0f, 0.0f, 0.0f);
        // The value depends on the id, so the three schemes end up different and an edit replayed
        // on the wrong one would show. The green of 1.5 is again out of range.
        scheme->Add(float(id), 0.0f, 1.5f, 0.0f);
        // A new value moves the entry: one record, no Remove and Add of its own.
        scheme->SetItemData(0, 3.0f, 0.2f, 0.4f, 0.6f);
        scheme->Remove(1);
    }
    engine.StopRecord();

    recordingtest::ReplayedLog replay(log.Path());
    ASSERT_EQ("", replay.failure);
    const Traces bare = Bare(replay.traces);
    // Seven calls for each of three schemes. The second scheme's steps begin at 7, so its
    // SetItemData, the sixth, is at 12; the very last Remove is at 20.
    ASSERT_EQ(21u, bare.size());
    EXPECT_EQ("GetColorScheme(13)->SetItemData(0, 3.000000, 0.200000, 0.400000, 0.600000)", bare[12]);
    EXPECT_EQ("GetColorScheme(7)->Remove(1)", bare[20]);
    for (const std::int32_t id : {1, 13, 7, 2})
    {
        SCOPED_TRACE(id);
        // Recording has stopped by now, so these fetches leave the log as it is.
        const std::vector<Entry> recorded = EntriesOf(*engine.GetColorScheme(id));
        EXPECT_TRUE(recorded == EntriesOf(*replay.engine.GetColorScheme(id)));
        // Scheme 2 was not edited and is compared only to show that the replay left it alone. The
        // edited ones hold three added entries less one removed.
        if (id != 2)
        {
            EXPECT_EQ(2u, recorded.size());
        }
    }
}

TEST(RecordingColourSchemes, ARefusedEditFailsItsReplayStep)
{
    qnvEngine engine;
    FlushedRecording log(engine, "schemes_refused");
    qnDravikArdevalColorScheme* scheme = engine.GetColorScheme(3);
    scheme->Clear();
    // The scheme has just been cleared, so index 4 does not exist. The refused call is recorded
    // nevertheless, and that record is what makes the replay throw.
    EXPECT_THROW(scheme->Remove(4), std::out_of_range);
    engine.StopRecord();
    qnvEngine back;
    back.OpenRecord(misc::qnstring(log.Path()));
    Traces traces;
    // The traces are collected outside the statement under test, so the steps played before the
    // exception are still there to compare.
    EXPECT_ANY_THROW({
        for (misc::qnstring t = back.NextStep(); !t.empty(); t = back.NextStep())
            traces.push_back(t.ToStdString());
    });
    EXPECT_EQ((Traces{"GetColorScheme(3)", "GetColorScheme(3)->Clear()"}), Bare(traces));
}
} // namespace recording_colour_schemes_test
