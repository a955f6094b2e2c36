/*
 * Checks the bytes that qnOFStream puts on disk for wide text, and the conversion facets used with
 * it. The last constructor argument picks the conversion: 1 writes little-endian UTF-16 with a
 * mark, 0 writes one byte per character, and 2 is refused. Tests that compare file bytes write in
 * an inner block and read after it, since the stream must be destroyed, and so flushed and closed,
 * before the bytes are complete. Others call the mode table and the facets directly, and one reads
 * a file back through the file buffer.
 */
#include "MiscTestFolder.h"

#include <misc/qnCodecvt.h>
#include <misc/qnOFStream.h>

#include <gtest/gtest.h>

namespace of_stream_test
{
using misc::qnOFStream;
using misctest::ReadBytes;
using Bytes = std::vector<std::uint8_t>;

namespace
{
const std::ios_base::openmode kText = std::ios_base::out | std::ios_base::trunc;

class OFStreamTest : public ::testing::Test
{
protected:
    misctest::TestFolder folder{"ofstream"};
};
} // namespace

TEST_F(OFStreamTest, Utf16TextHasMarkAndCrLf)
{
    {
        qnOFStream s(folder.WPath("u.txt"), kText, 1);
        ASSERT_TRUE(s.good());
        s << L"A\nB";
        EXPECT_TRUE(s.good());
    }
    // FF FE is the mark, and the single \n has become the two units 0D 00 and 0A 00.
    EXPECT_EQ((Bytes{0xFF, 0xFE, 0x41, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0x42, 0x00}), ReadBytes(folder.Path("u.txt")));
}

TEST_F(OFStreamTest, AppendingToUtf16FileWritesNoSecondMark)
{
    {
        qnOFStream s(folder.WPath("a.txt"), kText, 1);
        s << L"A";
    }
    {
        // The file already has content, so only 43 00 is added. A second mark would end up in the
        // middle of the text.
        qnOFStream s(folder.WPath("a.txt"), std::ios_base::out | std::ios_base::app, 1);
        s << L'C';
    }
    EXPECT_EQ((Bytes{0xFF, 0xFE, 0x41, 0x00, 0x43, 0x00}), ReadBytes(folder.Path("a.txt")));
    {
        // Appending to a new file starts it with the mark.
        qnOFStream s(folder.WPath("new.txt"), std::ios_base::out | std::ios_base::app, 1);
        s << L'C';
    }
    EXPECT_EQ((Bytes{0xFF, 0xFE, 0x43, 0x00}), ReadBytes(folder.Path("new.txt")));
}

TEST_F(OFStreamTest, AsciiTextHasNoMarkAndCrLf)
{
    {
        qnOFStream s(folder.WPath("ascii.txt"), std::ios_base::out, 0);
        s << L"A\nB" << L'\xE9';
        EXPECT_TRUE(s.good());
    }
    EXPECT_EQ((Bytes{0x41, 0x0D, 0x0A, 0x42, 0xE9}), ReadBytes(folder.Path("ascii.txt")));
}

TEST_F(OFStreamTest, BinaryModeWritesEveryByteUnchanged)
{
    {
        qnOFStream s(folder.WPath("bin"), std::ios_base::binary, 0);
        // The loop includes 0x0A, so line-end translation would show as 257 bytes instead of 256.
        // The mode binary without out is enough to open the file for writing.
        for (int c = 0; c < 256; ++c)
            s.put(static_cast<wchar_t>(c));
        EXPECT_TRUE(s.good());
    }
    const Bytes bytes = ReadBytes(folder.Path("bin"));
    ASSERT_EQ(256u, bytes.size());
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(c, bytes[c]);
}

TEST_F(OFStreamTest, CharactersTheConversionCannotWriteFailTheStream)
{
    struct Case
    {
        std::ios_base::openmode mode;
        int index;
        wchar_t c;
    };
    const Case cases[] = {
        {kText, 1, L'\x1A'},                  // UTF-16: the end-of-file mark
        {kText, 0, L'\x100'},                 // ASCII: beyond one byte
        {std::ios_base::binary, 0, L'\x263A'} // binary: beyond one byte
    };
    int n = 0;
    for (const Case& c : cases)
    {
        qnOFStream s(folder.WPath("fail" + std::to_string(n++)), c.mode, c.index);
        // Opening must succeed first, so that the failure below can come only from the character.
        // It must show right at the insertion, not at a later flush.
        ASSERT_TRUE(s.good());
        s << c.c;
        EXPECT_FALSE(s.good()) << "case " << n;
    }
}

TEST_F(OFStreamTest, CharactersBeyondTheBasicPlaneBecomeSurrogatePairs)
{
    {
        qnOFStream s(folder.WPath("astral.txt"), kText, 1);
        // 0x1F600 - 0x10000 = 0xF600. Its upper ten bits, 0x3D, give the unit D83D and its lower
        // ten, 0x200, give DE00, both stored low byte first. The cast needs a wchar_t wider than
        // 16 bits, as on Linux.
        s << static_cast<wchar_t>(0x1F600);
    }
    EXPECT_EQ((Bytes{0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), ReadBytes(folder.Path("astral.txt")));
}

TEST_F(OFStreamTest, OpenFailuresSetTheFailState)
{
    qnOFStream missingFolder(folder.WPath("no/such/file.txt"), kText, 1);
    EXPECT_TRUE(missingFolder.fail());
    EXPECT_FALSE(missingFolder.is_open());

    qnOFStream badIndex(folder.WPath("index.txt"), kText, 2);
    EXPECT_TRUE(badIndex.fail());

    qnOFStream twice(folder.WPath("twice.txt"), kText, 1);
    ASSERT_TRUE(twice.good());
    twice.Open(folder.WPath("twice2.txt"), kText, 1);
    EXPECT_TRUE(twice.fail()) << "a file is already open";

    qnOFStream closed;
    EXPECT_FALSE(closed.is_open());
    closed << L"x";
    EXPECT_FALSE(closed.good());
}

TEST(OFStreamModes, EveryOpenModeMapsToItsRuntimeText)
{
    using std::ios_base;
    struct Case
    {
        ios_base::openmode mode;
        const char* text;
    };
    const ios_base::openmode in = ios_base::in, out = ios_base::out, app = ios_base::app,
                             trunc = ios_base::trunc, bin = ios_base::binary;
    // The flag ate does not change the text, so out | ate still gives "w". Null stands for
    // combinations without a runtime mode, such as trunc without out or together with app.
    const Case cases[] = {{in, "r"},           {out, "w"},           {out | trunc, "w"},
                          {out | app, "a"},    {in | bin, "rb"},     {out | bin, "wb"},
                          {out | trunc | bin, "wb"}, {out | app | bin, "ab"}, {in | out, "r+"},
                          {in | out | trunc, "w+"},  {in | out | app, "a+"},  {in | out | bin, "r+b"},
                          {in | out | trunc | bin, "w+b"}, {in | out | app | bin, "a+b"},
                          {out | ios_base::ate, "w"},      {in | trunc, nullptr},   {app | trunc | out, nullptr}};
    for (const Case& c : cases)
    {
        const char* text = misc::w_basic_filebuf::ModeText(c.mode);
        if (c.text == nullptr)
            EXPECT_EQ(nullptr, text);
        else
            EXPECT_STREQ(c.text, text);
    }
}

namespace
{
using Cvt = std::codecvt<wchar_t, char, std::mbstate_t>;

// Runs the input conversion of the facet on the given bytes.
std::codecvt_base::result ConvertIn(const Cvt& cvt, const std::string& bytes, std::wstring& out, std::size_t& used)
{
    std::mbstate_t state{};
    wchar_t buffer[16];
    const char* next = nullptr;
    wchar_t* to = nullptr;
    // On return next and to point behind the last byte consumed and the last character produced,
    // also for a partial result. The buffer holds 16 characters, so test inputs must stay short.
    const auto r = cvt.in(state, bytes.data(), bytes.data() + bytes.size(), next, buffer, buffer + 16, to);
    out.assign(buffer, to);
    used = static_cast<std::size_t>(next - bytes.data());
    return r;
}
} // namespace

TEST(Utf16Codecvt, InputDropsCarriageReturnsAndWaitsForWholeUnits)
{
    const std::locale loc(std::locale::classic(), new misc::qnUTF16LECodecvt());
    const Cvt& cvt = std::use_facet<Cvt>(loc);
    struct Case
    {
        std::string bytes;
        std::codecvt_base::result result;
        std::wstring text;
        std::size_t used;
    };
    // The lengths are explicit because the strings contain zero bytes. A carriage return at the
    // end of the input gives partial with nothing consumed, since its treatment waits for the unit
    // after it: before B the return is dropped, and before 0A 00 the pair becomes one \n. A lone
    // odd byte waits in the same way.
    const Case cases[] = {
        {std::string("\x41\x00\x0D\x00\x0A\x00", 6), std::codecvt_base::ok, L"A\n", 6},
        {std::string("\x0D\x00\x42\x00", 4), std::codecvt_base::ok, L"B", 4},
        {std::string("\x41", 1), std::codecvt_base::partial, L"", 0},
        {std::string("\x0D\x00", 2), std::codecvt_base::partial, L"", 0},
        {std::string("\x0D\x00\x0A", 3), std::codecvt_base::partial, L"", 0},
        {std::string("\x3D\xD8\x00\xDE", 4), std::codecvt_base::ok, std::wstring(1, static_cast<wchar_t>(0x1F600)), 4},
    };
    for (const Case& c : cases)
    {
        std::wstring text;
        std::size_t used = 0;
        EXPECT_EQ(c.result, ConvertIn(cvt, c.bytes, text, used));
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(c.used, used);
    }
    // One character can take four bytes, as a surrogate pair or a CR LF pair does. An encoding of
    // 0 means that the number of bytes per character varies.
    EXPECT_EQ(4, cvt.max_length());
    EXPECT_EQ(0, cvt.encoding());
    EXPECT_FALSE(cvt.always_noconv());
}

TEST(Utf16Codecvt, PreamblesAndModes)
{
    const std::locale loc(std::locale::classic(), new misc::qnUTF16LECodecvt());
    // The facet is found under the standard codecvt type and then cast to the library's own
    // interface; a facet without it would throw std::bad_cast. The reference is valid only as long
    // as a locale holds the facet.
    const auto& utf16 = dynamic_cast<const misc::qnCodecvt&>(std::use_facet<Cvt>(loc));
    EXPECT_EQ(std::string("\xFF\xFE"), utf16.GetNarrowPreamble());
    EXPECT_EQ(std::wstring(1, static_cast<wchar_t>(0xFEFF)), utf16.GetWidePreamble());
    EXPECT_TRUE(utf16.NeedsBinaryMode());

    const std::locale asciiLoc(std::locale::classic(), new misc::qnASCIICodecvt());
    const auto& ascii = dynamic_cast<const misc::qnCodecvt&>(std::use_facet<Cvt>(asciiLoc));
    EXPECT_TRUE(ascii.GetNarrowPreamble().empty());
    EXPECT_TRUE(ascii.GetWidePreamble().empty());
    EXPECT_FALSE(ascii.NeedsBinaryMode());
}

TEST_F(OFStreamTest, ReadingThroughTheBufferUndoesTheConversion)
{
    {
        qnOFStream s(folder.WPath("r.txt"), kText, 1);
        s << L"A\nB";
    }
    misc::w_basic_filebuf buffer;
    buffer.pubimbue(std::locale(std::locale::classic(), new misc::qnUTF16LECodecvt()));
    ASSERT_NE(nullptr, buffer.open(folder.WPath("r.txt"), std::ios_base::in | std::ios_base::binary));
    std::wistream in(&buffer);
    std::wstring text((std::istreambuf_iterator<wchar_t>(in)), std::istreambuf_iterator<wchar_t>());
    // Reading turns CR LF back into \n but does not strip the mark, which arrives as the first
    // character.
    EXPECT_EQ(std::wstring(1, static_cast<wchar_t>(0xFEFF)) + L"A\nB", text);
}
} // namespace of_stream_test
