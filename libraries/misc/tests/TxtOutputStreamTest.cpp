#include "MiscTestFolder.h"

#include <misc/qnException.h>
#include <misc/qnTxtOutputStream.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace txt_output_stream_test
{
using misc::qnTxtOutputStreamPtr;

TEST(TxtOutputStream, FileIsUtf16WithMarkAndCrLf)
{
    misctest::TestFolder folder("txt");
    {
        misc::qnStdTxtOutputStream s(folder.WPath("log.txt"));
        s.Write(misc::qnstring(L"A"));
        s.Write(misc::TxtLineEnd());
        s.Write(misc::qnstring(L"B"));
    }
    EXPECT_EQ((std::vector<std::uint8_t>{0xFF, 0xFE, 0x41, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0x42, 0x00}),
              misctest::ReadBytes(folder.Path("log.txt")));
}

TEST(TxtOutputStream, WritingHonoursAndResetsTheFieldWidth)
{
    std::wostringstream out;
    out.width(5);
    out.fill(L'.');
    misc::qnStdTxtOutputStream s(&out);
    s.Write(misc::qnstring(L"ab"));
    EXPECT_EQ(L"...ab", out.str());
    EXPECT_EQ(0, out.width());
}

TEST(TxtOutputStream, TypedWritesFormatAndChain)
{
    std::wostringstream out;
    qnTxtOutputStreamPtr p(&out);
    p.WriteBool(true)
        .WriteText(L" ")
        .WriteBool(false)
        .WriteText(" ")
        .WriteInt(-7)
        .WriteNarrowText(" ")
        .WriteUInt64(18446744073709551615ull)
        .WriteString(misc::qnstring(L" "))
        .WriteDouble(1.5)
        .WriteText(L" ")
        .WriteFloat(0.25f);
    EXPECT_EQ(L"true false -7 18446744073709551615 1.500000 0.250000", out.str());
}

TEST(TxtOutputStream, NullStreamDiscardsAndEmptyPointerThrows)
{
    qnTxtOutputStreamPtr discard(new misc::qnNullTxtOutputStream());
    EXPECT_NO_THROW(discard.WriteText(L"nothing").WriteInt(3));
    EXPECT_NO_THROW(discard->Flush());

    qnTxtOutputStreamPtr empty;
    const auto expectNull = [](const std::function<void()>& f) {
        try
        {
            f();
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(L"Accessing QN_NULL pointer", std::wstring(e.GetMessage()));
        }
    };
    expectNull([&] { empty.WriteInt(1); });
    expectNull([&] { empty.WriteUInt64(1); });
    expectNull([&] { empty.WriteFloat(1); });
    expectNull([&] { empty.WriteDouble(1); });
    expectNull([&] { empty.WriteBool(true); });
    expectNull([&] { empty.WriteString(misc::qnstring(L"x")); });
    expectNull([&] { empty.WriteText(L"x"); });
    expectNull([&] { empty.WriteNarrowText("x"); });
}

TEST(TxtOutputStream, LineEndIsOneLineFeed) { EXPECT_EQ(L"\n", std::wstring(misc::TxtLineEnd())); }
} // namespace txt_output_stream_test
