// Colour schemes: the sorted insertion, the byte conversions, the range
// checks, scaling and shifting, and the view's lock, records and redraw
// notice, checked against hand-computed values.
#include "SettingsTestSupport.h"
#include "RecordingTestSupport.h"
#include "ScopedSettingSupport.h"

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvColorScheme.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace color_scheme_test
{
using Ardeval::qnvColorData;
using Ardeval::qnvColorScheme;
using Ardeval::qnvColorSchemeIface;
using settingstest::ScopedSetting;

// Reads the values in list order without sorting, so the tests can see both the insertion place
// and a list that is out of order.
std::vector<float> Values(const qnvColorScheme& s)
{
    std::vector<float> v;
    for (const auto& e : s.GetEntries())
        v.push_back(e.first);
    return v;
}

void ExpectColor(const qnvColorData& expected, const qnvColorData& got)
{
    // The conversion to int makes a failure print the component as a number and not as a
    // character.
    EXPECT_EQ(int(expected.red), int(got.red));
    EXPECT_EQ(int(expected.green), int(got.green));
    EXPECT_EQ(int(expected.blue), int(got.blue));
    EXPECT_EQ(int(expected.alpha), int(got.alpha));
}

TEST(ColorScheme, ByteConversionClampsRoundsHalfToEvenAndMapsNanToZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float component;
        int byte;
    };
    // 0.5 * 255 = 127.5 goes to 128 (even); 0.1 * 255 = 25.5 in float goes to 26.
    const Case cases[] = {{0.0f, 0}, {1.0f, 255}, {0.5f, 128}, {1.2f, 255}, {-0.5f, 0}, {nan, 0},
                          {0.1f, 26}, {0.002f, 1}, {0.999f, 255}, {-std::numeric_limits<float>::infinity(), 0}};
    // Two cases sit near a rounding step: 0.002 * 255 = 0.51 goes up to 1, and 0.999 * 255 =
    // 254.745 goes up to 255 without any clamping.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.component);
        EXPECT_EQ(c.byte, int(qnvColorData::ByteFromFloat(c.component)));
    }
    // Red is the lowest byte of the word and alpha the highest, so blue 255 and alpha 128 give
    // 0x80FF0000. The next check reads the bytes 01, 02, 03, 04 back from the low end.
    EXPECT_EQ(0x80FF0000u | 0x00u, qnvColorData(0, 0, 255, 128).ToWord());
    ExpectColor(qnvColorData(1, 2, 3, 4), qnvColorData::FromWord(0x04030201u));
}

TEST(ColorScheme, AddKeepsTheOrderAndStoresRoundedBytes)
{
    qnvColorScheme s;
    EXPECT_EQ(0, s.Add(5, 0, 0, 0)) << "empty scheme";
    EXPECT_EQ(0, s.Add(1, 0, 0, 0)) << "below every entry";
    EXPECT_EQ(2, s.Add(9, 0, 0, 0)) << "above every entry: the old count";
    // Add returns the index of the new entry. With 1, 5, 9 in the list the new 5 takes index 1,
    // and its colour is what tells it from the older one.
    EXPECT_EQ(1, s.Add(5, 1.2f, -0.5f, 0.5f)) << "an equal value goes before";
    EXPECT_EQ((std::vector<float>{1, 5, 5, 9}), Values(s));
    // 1.2 and -0.5 are clamped to 255 and 0, and 0.5 becomes 128. Alpha is not an argument and is
    // set to 255.
    ExpectColor(qnvColorData(255, 0, 128, 255), s.GetEntries()[1].second);
    {
        SCOPED_TRACE("the old entry moved up");
        ExpectColor(qnvColorData(0, 0, 0, 255), s.GetEntries()[2].second);
    }
    EXPECT_EQ(4, s.GetItemCount());

    float value = 0, r = 0, g = 0, b = 0;
    // The components come back as byte / 255, so the 0.5 that was added returns as 128 / 255,
    // about 0.502.
    s.GetItemData(1, value, r, g, b);
    EXPECT_EQ(5.0f, value);
    EXPECT_FLOAT_EQ(1.0f, r);
    EXPECT_FLOAT_EQ(0.0f, g);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, b);
}

TEST(ColorScheme, SetItemDataTruncatesClampedColoursOrMovesTheEntry)
{
    qnvColorScheme s;
    s.Add(1, 0, 0, 0);
    s.Add(2, 0, 0, 0);
    // An alpha other than the 255 of a new entry shows whether an edit keeps the entry or replaces
    // it.
    s.GetEntries()[0].second.alpha = 77;
    // The value is unchanged, so the entry is edited in place: 127.5 is cut to 127, where Add
    // would round it to 128, and the alpha of 77 stays.
    EXPECT_EQ(0, s.SetItemData(0, 1, 0.5f, 0.5f, 0.5f));
    ExpectColor(qnvColorData(127, 127, 127, 77), s.GetEntries()[0].second);
    EXPECT_EQ(0, s.SetItemData(0, 1, 1.5f, -0.2f, 0.5f));
    ExpectColor(qnvColorData(255, 0, 127, 77), s.GetEntries()[0].second);
    // A new value: removed and added again at its sorted place, rounded.
    EXPECT_EQ(1, s.SetItemData(0, 3, 0.5f, 0, 0));
    EXPECT_EQ((std::vector<float>{2, 3}), Values(s));
    // Going through Add shows in both numbers: 0.5 is rounded to 128, and the alpha of 77 is
    // replaced by 255.
    ExpectColor(qnvColorData(128, 0, 0, 255), s.GetEntries()[1].second);
    // A NaN value never equals the stored one.
    s.GetEntries()[0].first = std::numeric_limits<float>::quiet_NaN();
    // Since NaN differs even from itself, the entry is removed and added again. No entry compares
    // less than NaN, so it lands at index 0 and the count remains 2.
    EXPECT_EQ(0, s.SetItemData(0, std::numeric_limits<float>::quiet_NaN(), 0, 0, 0));
    EXPECT_EQ(2, s.GetItemCount());
}

TEST(ColorScheme, IndexChecksThrowTheVectorSubscriptError)
{
    qnvColorScheme s;
    s.Add(1, 0, 0, 0);
    s.Add(2, 0, 0, 0);
    float v = 0, r = 0, g = 0, b = 0;
    // Index 2 equals the count and is the first one out of range; -1 covers the lower side.
    for (int index : {2, -1})
    {
        SCOPED_TRACE(index);
        for (int op = 0; op < 3; ++op)
        {
            try
            {
                if (op == 0)
                    s.GetItemData(index, v, r, g, b);
                else if (op == 1)
                    s.SetItemData(index, 0, 0, 0, 0);
                else
                    s.Remove(index);
                ADD_FAILURE() << "nothing thrown by operation " << op;
            }
            catch (const std::out_of_range& e)
            {
                // The text is compared in full, so the message is part of what callers can rely
                // on.
                EXPECT_STREQ("invalid vector<T> subscript", e.what());
            }
        }
    }
    EXPECT_EQ(2, s.GetItemCount()) << "nothing changed";
}

TEST(ColorScheme, ScaleAndShiftLeaveTheOpenEndAndDoNotSort)
{
    qnvColorScheme s;
    s.Add(-1, 0, 0, 0);
    s.Add(1, 0, 0, 0);
    // 3e38 stands for the open end. Doubled it would exceed the float range and become infinite,
    // which is one reason it must be passed over.
    s.Add(3e38f, 0, 0, 0);
    s.ScaleValues(2);
    EXPECT_EQ((std::vector<float>{-2, 2, 3e38f}), Values(s));
    s.ScaleValues(-0.5f);
    // The factor turns -2 into 1 and 2 into -1. The entries keep their places, so the list is no
    // longer ascending.
    EXPECT_EQ((std::vector<float>{1, -1, 3e38f}), Values(s));
    // The binary search runs over the list as it stands: it halves at -1,
    // which is below 0, and stops before 3e38.
    EXPECT_EQ(2, s.Add(0, 0, 0, 0));
    s.ShiftValues(10);
    // 10 is added to 1, -1 and 0 where they stand, while the open end keeps its value.
    EXPECT_EQ((std::vector<float>{11, 9, 10, 3e38f}), Values(s));
}

TEST(ColorScheme, CopiesAndDefaults)
{
    qnvColorScheme s;
    EXPECT_FLOAT_EQ(-0.1f, s.GetLowValue());
    EXPECT_FLOAT_EQ(0.1f, s.GetHighValue());
    EXPECT_EQ(0.0f, s.GetOffsetValue());
    EXPECT_TRUE(s.GetPersistentFlag());
    EXPECT_FALSE(s.GetTransientFlag());
    s.Add(4, 1, 0, 0);
    s.SetLowValue(-3);
    s.SetHighValue(3);
    s.SetOffsetValue(0.5f);
    // The reference gives write access to the flag inside the scheme, so this assignment changes s
    // itself.
    s.GetPersistentFlagRef() = false;
    s.SetTransientFlag(true);
    // The limits, the offset and both flags were moved off their defaults first, so a copy that
    // only default-initialised them would fail.
    const qnvColorScheme copy(s);
    EXPECT_EQ(Values(s), Values(copy));
    EXPECT_EQ(-3.0f, copy.GetLowValue());
    EXPECT_EQ(3.0f, copy.GetHighValue());
    EXPECT_EQ(0.5f, copy.GetOffsetValue());
    EXPECT_FALSE(copy.GetPersistentFlag());
    EXPECT_TRUE(copy.GetTransientFlag());
}

TEST(ColorScheme, OwnOperationsTraceAViewDoesNot)
{
    const ScopedSetting<bool> show(&Ardeval::qnvEngineDebug::m_ShowDebugMessages, true);
    Ardeval::qnvParameters parameters;
    qnvColorScheme s;
    {
        settingstest::DebugCapture capture;
        s.Add(0.123456789f, 1, 0.5f, 0);
        const std::string text = capture.Text();
        // The trace holds the signature followed by the arguments. The value appears with eight
        // digits as 0.12345679, and whole numbers appear without decimals.
        EXPECT_NE(std::string::npos, text.find("virtual int QNDV_API Add(0.12345679,1,0.5,0)")) << text;
    }
    // The view edits the same scheme s, so a trace from the scheme's own Add would reach the
    // second capture and fail the check.
    qnvColorSchemeIface view(&parameters, &s, 2);
    settingstest::DebugCapture capture;
    view.Add(2, 0, 0, 0);
    EXPECT_EQ(std::string::npos, capture.Text().find("QNDV_API")) << capture.Text();
}

TEST(ColorScheme, ViewRecordsLocksAndNotifies)
{
    Ardeval::qnvParameters parameters;
    qnvColorScheme s;
    qnvColorSchemeIface view(&parameters, &s, 13);
    // Without lock and recorder the scheme still changes and a redraw is due.
    EXPECT_EQ(0, view.Add(1, 0, 0, 0));
    EXPECT_EQ(3u, parameters.drawModeState.Get());

    Ardeval::qnvEngine engine;
    recordingtest::FlushedRecording log(engine, "scheme");
    Ardeval::StockRefine refine(nullptr);
    view.SetRecorder(engine.GetRecorderHolder());
    view.SetLock(&refine);
    // Each edit writes its record with the caller's values, before clamping;
    // a moved SetItemData writes no Remove and Add of its own.
    view.Add(2, 1.5f, 0, 0);
    // The scheme holds 1 and 2 at this point. The new value 5 moves the first entry to the end,
    // which takes a removal and an insertion inside but must leave one record.
    view.SetItemData(0, 5, 0, 0, 0);
    view.Remove(0);
    view.Clear();
    EXPECT_EQ(0, view.GetItemCount());
    const std::vector<std::uint8_t> bytes = log.Records();
    using recordingtest::Int32At;
    // The four records follow each other without gaps and start at bytes 0, 24, 52 and 64. Had the
    // move written records of its own, the total of 72 would not hold.
    ASSERT_EQ(24u + 28u + 12u + 8u, bytes.size());
    EXPECT_EQ(181, Int32At(bytes, 0));
    // The second word of a record is the number given to the view when it was built.
    EXPECT_EQ(13, Int32At(bytes, 4));
    float red = 0;
    // The added value takes bytes 8 to 11, so red begins at 12. It must still be 1.5, although the
    // scheme itself stores a clamped byte.
    std::memcpy(&red, &bytes[12], 4);
    EXPECT_EQ(1.5f, red);
    EXPECT_EQ(180, Int32At(bytes, 24));
    EXPECT_EQ(13, Int32At(bytes, 28));
    EXPECT_EQ(0, Int32At(bytes, 32));
    EXPECT_EQ(182, Int32At(bytes, 52));
    EXPECT_EQ(183, Int32At(bytes, 64));
    EXPECT_EQ(13, Int32At(bytes, 68));

    // A call refused after its record lets the lock go.
    EXPECT_THROW(view.Remove(0), std::out_of_range);
    bool free = false;
    // The attempt runs on a second thread, so it would fail if the refused call had left the lock
    // with this one. A wait of 0 makes it return at once.
    std::thread other([&] {
        Ardeval::StockRefine::ScopedLock lock(&refine, 0);
        free = lock.TryLockFor(0);
    });
    // The join must come before free is read, as it is a plain bool written by the other thread.
    other.join();
    EXPECT_TRUE(free);
    // The recorder is detached from the view before recording stops, so the edits that follow
    // write no records.
    view.SetRecorder(nullptr);
    engine.StopRecord();

    // Scaling through the view notifies as well; slots 9 to 14 forward.
    parameters.GetDrawModeState(0);
    view.Add(1, 0, 0, 0);
    parameters.GetDrawModeState(0);
    view.ScaleValues(2);
    EXPECT_EQ(3u, parameters.drawModeState.Get());
    // The value is read from s and not through the view, which shows that the view changes the
    // scheme itself: 1 * 2 = 2.
    EXPECT_EQ(2.0f, s.GetEntries()[0].first);
    view.SetOffsetValue(0.25f);
    EXPECT_EQ(0.25f, s.GetOffsetValue());
    EXPECT_EQ(0.25f, view.GetOffsetValue());
    float v = 0, r = 0, g = 0, b = 0;
    // The scheme holds one entry, so index 1 is just past the end, and the scheme's exception
    // passes through the view.
    EXPECT_THROW(view.GetItemData(1, v, r, g, b), std::out_of_range);
}
} // namespace color_scheme_test
