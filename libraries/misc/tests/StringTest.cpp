#include <misc/qnmiscException.h>
#include <misc/qnstring.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>

namespace string_test
{
using misc::qnstring;

namespace
{
void ExpectCode(std::int32_t code, const std::function<void()>& f)
{
    try
    {
        f();
        ADD_FAILURE() << "no exception";
    }
    catch (const qnmiscException& e)
    {
        EXPECT_EQ(e.GetCode(), code);
    }
}
} // namespace

TEST(String, ConstructionAndConversion)
{
    EXPECT_TRUE(qnstring(static_cast<const char*>(nullptr)).empty());
    const qnstring abc("abc");
    EXPECT_EQ(abc, L"abc");
    EXPECT_TRUE(abc.NarrowCopy().empty());
    EXPECT_EQ(abc.ToStdString(), "abc");
    EXPECT_EQ(qnstring(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(qnstring::FromCharPointer("x"), L"x");
    EXPECT_EQ(std::wstring(qnstring(L"w")), L"w");

    // The code page is UTF-8: non-ASCII text survives a round trip.
    const qnstring umlaut("Gr\xC3\xB6\xC3\x9F" "e");
    EXPECT_EQ(umlaut, L"Gr\u00F6\u00DFe");
    EXPECT_EQ(umlaut.ToStdString(), "Gr\xC3\xB6\xC3\x9F" "e");
    std::ostringstream os;
    os << umlaut;
    EXPECT_EQ(os.str(), umlaut.ToStdString());
}

TEST(String, ConcatenationAndAssignmentEmptyTheNarrowCopy)
{
    qnstring a(L"a");
    a.SetNarrowCopyForTest("a");
    const qnstring joined = a + L"b";
    EXPECT_EQ(joined, L"ab");
    EXPECT_TRUE(joined.NarrowCopy().empty());
    EXPECT_EQ(L"0" + a + qnstring(L"c"), L"0ac");
    qnstring b;
    b = a;
    EXPECT_TRUE(b.NarrowCopy().empty());
}

TEST(String, AnsiWideFailuresAreEmpty)
{
    EXPECT_TRUE(misc::AnsiToWide(nullptr).empty());
    EXPECT_TRUE(misc::AnsiToWide("").empty());
    EXPECT_EQ(misc::AnsiToWide("abcdef", 3), L"abc");
    EXPECT_TRUE(misc::WideToAnsi(L"").empty());
    // A lone surrogate has no representation: the default character.
    EXPECT_EQ(misc::WideToAnsi(std::wstring(1, static_cast<wchar_t>(0xD800))), "?");
    // Malformed input is replaced, not dropped.
    EXPECT_EQ(misc::AnsiToWide("a\xFF" "b"), L"a\uFFFDb");
}

TEST(NumberFormatting, Integers)
{
    EXPECT_EQ(misc::IntToString(-5), L"-5");
    EXPECT_EQ(misc::UIntToString(4294967295u), L"4294967295");
    EXPECT_EQ(misc::LongToString(std::numeric_limits<std::int32_t>::min()), L"-2147483648");
    EXPECT_EQ(misc::ULongToString(7u), L"7");
    EXPECT_EQ(misc::Int64ToString(std::numeric_limits<std::int64_t>::min()), L"-9223372036854775808");
    EXPECT_EQ(misc::UInt64ToString(std::numeric_limits<std::uint64_t>::max()), L"18446744073709551615");
}

TEST(NumberFormatting, RealsWithAndWithoutTrimming)
{
    struct Case
    {
        double value;
        std::uint16_t precision;
        const wchar_t* plain;
        const wchar_t* trimmed;
    };
    const Case cases[] = {
        {2.5, 3, L"2.500", L"2.5"},      {2.0, 3, L"2.000", L"2"},   {100.0, 3, L"100.000", L"100"},
        {0.0, 3, L"0.000", L"0"},        {2.5, 0, L"2.500000", L"2.500000"},
        {-1.25, 1, L"-1.2", L"-1.2"},    {1e6, 2, L"1000000.00", L"1000000"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(misc::DoubleToString(c.value, c.precision), c.plain) << c.value;
        EXPECT_EQ(misc::DoubleToTrimmedString(c.value, c.precision), c.trimmed) << c.value;
    }
    EXPECT_EQ(misc::FloatToString(0.5f, 2), L"0.50");
    EXPECT_EQ(misc::FloatToString(0.1f), L"0.100000");
    // The locale never changes the decimal point.
    EXPECT_EQ(misc::DoubleToString(1234.5, 1), L"1234.5");
}

TEST(NumberFormatting, TooManyDigitsThrows2576)
{
    ExpectCode(misc::kConversionFromValueToStringFailed, [] { misc::DoubleToString(1.0, 2000); });
    ExpectCode(misc::kConversionFromValueToStringFailed, [] { misc::FloatToString(3e38f, 1000); });
    EXPECT_EQ(misc::DoubleToString(1e300, 0).size(), 308u); // fits the buffer
}

TEST(NumberParsing, ValuesAndFailures)
{
    std::int32_t i = 0;
    misc::StringToInt(qnstring(L"12abc"), i);
    EXPECT_EQ(i, 12);
    misc::StringToInt(qnstring(L"  -7"), i);
    EXPECT_EQ(i, -7);
    ExpectCode(misc::kConversionFromStringToValueFailed,
               []
               {
                   std::int32_t v = 3;
                   misc::StringToInt(qnstring(L"abc"), v);
               });

    std::uint32_t h = 0;
    misc::HexStringToInt(qnstring(L"FF"), h);
    EXPECT_EQ(h, 255u);
    misc::HexStringToInt(qnstring(L"1Ad"), h);
    EXPECT_EQ(h, 429u);
    misc::HexStringToInt(qnstring(L"ff00ff"), h);
    EXPECT_EQ(h, 0xFF00FFu);

    double d = 0;
    misc::StringToDouble(qnstring(L"2.25"), d);
    EXPECT_EQ(d, 2.25);
    ExpectCode(misc::kConversionFromStringToValueFailed,
               []
               {
                   double v = 0;
                   misc::StringToDouble(qnstring(L""), v);
               });
    float f = 0;
    misc::StringToFloat(qnstring(L"3e38"), f);
    EXPECT_EQ(f, 3e38f);
}

TEST(FileHelpers, SizeAndOpen)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "qnstring_file_helpers";
    fs::create_directories(dir);
    const fs::path empty = dir / "empty.bin";
    { std::FILE* f = std::fopen(empty.c_str(), "wb"); std::fclose(f); }
    const fs::path five = dir / "five.bin";
    { std::FILE* f = std::fopen(five.c_str(), "wb"); std::fputs("12345", f); std::fclose(f); }

    EXPECT_EQ(misc::GetFileSize(qnstring(empty.string())), 0);
    EXPECT_EQ(misc::GetFileSize(qnstring(five.string())), 5);
    EXPECT_EQ(misc::GetFileSize(qnstring(dir.string())), -1);
    EXPECT_EQ(misc::GetFileSize(qnstring((dir / "missing").string())), -1);

    // Backslashes are accepted as separators.
    std::string backslashed = five.string();
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    std::FILE* f = misc::OpenFileForName(qnstring(backslashed), "rb");
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof(buf), f), 5u);
    std::fclose(f);
    EXPECT_EQ(misc::OpenFileForName(qnstring((dir / "missing").string()), "rb"), nullptr);
    EXPECT_EQ(misc::OpenFileForName(qnstring(dir.string()), "rb"), nullptr) << "a folder is no file";
    fs::remove_all(dir);
}
} // namespace string_test
