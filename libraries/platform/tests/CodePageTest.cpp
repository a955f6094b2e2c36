/*
 * Pins the exact results of the text conversions, of NativePath and of the debug capture. The
 * conversion tests cover valid text in both directions and then malformed input, which has to come
 * out as U+FFFD rather than vanish. The DebugSink test changes process-wide state and puts it
 * back.
 */
#include <platform/CodePage.h>
#include <platform/DebugSink.h>
#include <platform/Paths.h>

#include <gtest/gtest.h>

namespace code_page_test
{
TEST(CodePage, RoundTripsEveryPlane)
{
    // One character for each UTF-8 length, 1 to 4 bytes, with a final ASCII letter to show that
    // the decoder stays in step.
    const std::wstring text = L"a\u00E9\u20AC\U0001F600z";
    const std::string utf8 = platform::WideToUtf8(text);
    EXPECT_EQ(utf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    EXPECT_EQ(platform::Utf8ToWide(utf8.c_str(), -1), text);
    // An explicit length ends the input: 3 bytes are 'a' plus the two of U+00E9.
    EXPECT_EQ(platform::Utf8ToWide(utf8.data(), 3), L"a\u00E9");
}

TEST(CodePage, MalformedInputIsReplaced)
{
    struct Case
    {
        const char* bytes;
        std::wstring expected;
    };
    const Case cases[] = {
        {"\xC3", L"\uFFFD"},         // truncated two-byte sequence
        {"\xC0\xAF", L"\uFFFD"},     // overlong encoding of '/'
        {"\xED\xA0\x80", L"\uFFFD"}, // encoded surrogate
        {"\x80x", L"\uFFFDx"},       // stray continuation byte
        {"\xE2\x82x", L"\uFFFDx"},   // sequence cut by an ASCII byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::Utf8ToWide(c.bytes, -1), c.expected) << c.bytes;
}

TEST(CodePage, Utf16PairsAndLoneSurrogates)
{
    const std::wstring text = L"A\U0001F600\u00E9";
    const std::u16string units = platform::WideToUtf16(text);
    // 0x1F600 - 0x10000 = 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
    // give 0xDE00.
    EXPECT_EQ(units, std::u16string(u"A\xD83D\xDE00\u00E9"));
    EXPECT_EQ(platform::Utf16ToWide(units.data(), units.size()), text);

    struct Case
    {
        std::u16string units;
        std::wstring expected;
    };
    const Case cases[] = {
        {u"\xD83D", L"\uFFFD"},             // high surrogate at the end
        {u"\xD83Dx", L"\uFFFDx"},           // high surrogate before a plain unit
        {u"\xDE00\xD83D", L"\uFFFD\uFFFD"}, // pair in the wrong order
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::Utf16ToWide(c.units.data(), c.units.size()), c.expected);
    // 0x110000 is one past the last Unicode code point, 0x10FFFF.
    EXPECT_EQ(platform::WideToUtf16(std::wstring(1, static_cast<wchar_t>(0x110000))),
              std::u16string(u"\uFFFD"));
}

TEST(Paths, BackslashesBecomeSeparatorsAndCaseStays)
{
    EXPECT_EQ(platform::NativePath(std::wstring(L"..\\Samples\\Stock.WP")), "../Samples/Stock.WP");
    EXPECT_EQ(platform::NativePath(std::string("/tmp/a/B")), "/tmp/a/B");
}

TEST(DebugSink, CaptureReceivesTextAndCanBeRemoved)
{
    std::string seen;
    auto previous = platform::SetDebugCapture([&](const std::string& s) { seen += s; });
    platform::DebugOutput(std::string("one "));
    platform::DebugOutput(std::wstring(L"two\u00E9"));
    // The callback refers to the local seen, so it must be removed before the test ends.
    platform::SetDebugCapture(previous);
    platform::DebugOutput(std::string("not captured"));
    EXPECT_EQ(seen, "one two\xC3\xA9");
}
} // namespace code_page_test
