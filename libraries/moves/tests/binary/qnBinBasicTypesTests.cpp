/*
 * Pins down how basic values are laid out in the binary format and how they are read back. The
 * writer tests compare exact bytes in normal and compact mode; the reader tests decode hand-built
 * bytes under different settings of the reader's three switches. The rest covers data that ends
 * too early, a stream that delivers its bytes in blocks, and strings written and read again. Most
 * reader checks also look at the bytes left over, since a wrong width can still give the right
 * value.
 */
#include "BinaryTestSupport.h"

#include <moves/qnBinBasicTypes.h>

#include <misc/qnBufferedInputStream.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qn_bin_basic_types_tests
{
namespace
{
using bintest::Bytes;
using testsupport::ByteBuilder;

// Runs one or more write calls on a fresh stream and returns all the bytes they made. The writer
// takes its compact mode as a number, 1 or 0.
Bytes Written(bool compact, const std::function<void(misc::qnBOBasicTypes&)>& write)
{
    misc::qnMemoryIOStream stream;
    misc::qnBOBasicTypes writer(&stream, compact ? 1 : 0);
    write(writer);
    return testsupport::StreamBytes(stream);
}

TEST(BinaryBasicTypes, WriterEncodings)
{
    struct Case
    {
        const char* name;
        bool compact;
        // Holds a generic lambda; the signature here fixes its auto parameter to the writer type.
        std::function<void(misc::qnBOBasicTypes&)> write;
        Bytes expected;
    };
    // Compact mode narrows without an error: 70000 is 0x11170, of which 0x1170 stays, stored low
    // byte first as 70 11. A string's count is in 16-bit units, not characters: U+1F600 less
    // 0x10000 is 0xF600, which splits into 0xD800 + 0x3D and 0xDC00 + 0x200, so the count is 2.
    const Case cases[] = {
        {"compact int 70000 keeps its low 16 bits",
         true,
         [](auto& w) { w.WriteInt(std::int32_t(70000)); },
         {0x70, 0x11}},
        {"compact int -1", true, [](auto& w) { w.WriteInt(std::int32_t(-1)); }, {0xFF, 0xFF}},
        {"int", false, [](auto& w) { w.WriteInt(std::int32_t(-2)); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"unsigned int", false, [](auto& w) { w.WriteInt(std::uint32_t(0x01020304u)); }, {4, 3, 2, 1}},
        {"compact double 0.1 as binary32",
         true,
         [](auto& w) { w.WriteDouble(0.1); },
         {0xCD, 0xCC, 0xCC, 0x3D}},
        {"compact double beyond binary32 is infinite",
         true,
         [](auto& w) { w.WriteDouble(1e300); },
         {0x00, 0x00, 0x80, 0x7F}},
        {"compact double just above FLT_MAX rounds to it",
         true,
         [](auto& w) { w.WriteDouble(-static_cast<double>(FLT_MAX) * (1 + 1e-9)); },
         {0xFF, 0xFF, 0x7F, 0xFF}},
        {"double", false, [](auto& w) { w.WriteDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"compact float stays 4 bytes", true, [](auto& w) { w.WriteFloat(1.0f); }, {0, 0, 0x80, 0x3F}},
        {"compact 64-bit stays 8 bytes",
         true,
         [](auto& w) { w.WriteUInt64(0x0102030405060708ull); },
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"bool", false, [](auto& w) { w.WriteBool(true); }, {1}},
        {"short", false, [](auto& w) { w.WriteShort(std::int16_t(-2)); }, {0xFE, 0xFF}},
        {"wide string AB",
         false,
         [](auto& w) { w.WriteWString(L"AB"); },
         {0x02, 0, 0, 0, 0, 0, 0, 0, 0x41, 0x00, 0x42, 0x00}},
        {"wide string in compact mode is unchanged",
         true,
         [](auto& w) { w.WriteWString(L"AB"); },
         {0x02, 0, 0, 0, 0, 0, 0, 0, 0x41, 0x00, 0x42, 0x00}},
        {"empty wide string", false, [](auto& w) { w.WriteWString(L""); }, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"character above U+FFFF as a surrogate pair",
         false,
         [](auto& w) { w.WriteWString(L"\U0001F600"); },
         {0x02, 0, 0, 0, 0, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written(c.compact, c.write), c.expected);
    }
}

// The reader's settings, in the order its constructor takes them. They must match the way the
// bytes were written, as the data itself does not tell.
struct Switches
{
    // Makes ints 2 bytes and doubles 4; floats and 64-bit integers keep their size.
    bool compact;
    // Chooses 2-byte or 1-byte characters for ReadWString; ReadShortString takes 2 bytes either
    // way.
    bool wideChars;
    // Makes sizes 8 bytes. When off they take 4, or 2 in compact mode.
    bool sizes64;
};

using Reader = misc::qnBIBasicTypes;

// The value one read operation gives.
template <typename V> V Get(Reader& reader, misc::qnBinInputStream& (Reader::*read)(V&))
{
    // V is deduced from the parameter of the read method passed in, so a check names only the
    // method.
    V value{};
    (reader.*read)(value);
    return value;
}

TEST(BinaryBasicTypes, ReaderDecodesEveryEncoding)
{
    // compact differs from normal in the first switch alone; legacy turns all three off, which
    // gives 4-byte counts and 1-byte characters.
    const Switches normal{false, true, true};
    const Switches compact{true, true, true};
    const Switches legacy{false, false, false};
    // The binary32 value nearest to 0.1, which is about 0.10000000149 as a double. ReadFloat gives
    // exactly that, while compact ReadDouble rounds to six decimals and so returns the double 0.1.
    const Bytes float01 = {0xCD, 0xCC, 0xCC, 0x3D};
    struct Case
    {
        const char* name;
        Switches switches;
        Bytes bytes;
        std::function<void(Reader&)> check;
    };
    const Case cases[] = {
        {"compact ReadInt 70 11",
         compact,
         {0x70, 0x11},
         [](Reader& r) { EXPECT_EQ(Get(r, &Reader::ReadInt), 4464); }},
        {"compact ReadInt sign-extends",
         compact,
         {0xFF, 0xFF},
         [](Reader& r) { EXPECT_EQ(Get(r, &Reader::ReadInt), -1); }},
        {"compact ReadUInt zero-extends",
         compact,
         {0xFF, 0xFF},
         [](Reader& r) { EXPECT_EQ(Get(r, &Reader::ReadUInt), 65535u); }},
        {"compact ReadDouble rounds binary32 0.1 to the double 0.1", compact, float01,
         [](Reader& r) { EXPECT_EQ(Get(r, &Reader::ReadDouble), 0.1); }},
        {"ReadLongDouble follows ReadDouble", compact, float01,
         [](Reader& r) { EXPECT_EQ(Get(r, &Reader::ReadLongDouble), 0.1); }},
        {"ReadFloat keeps binary32 0.1", compact, float01,
         [](Reader& r)
         { EXPECT_NEAR(static_cast<double>(Get(r, &Reader::ReadFloat)), 0.100000001490116, 1e-15); }},
        {"compact rounding of halves goes away from zero", compact,
         ByteBuilder().Float(1.5e-6f).Float(-1.5e-6f).Get(),
         [](Reader& r)
         {
             // 1.5e-6 lies halfway between two values of six decimals, 1e-6 and 2e-6.
             EXPECT_EQ(Get(r, &Reader::ReadDouble), 2e-6);
             EXPECT_EQ(Get(r, &Reader::ReadDouble), -2e-6);
         }},
        {"compact ReadDouble keeps NaN and infinity", compact,
         ByteBuilder().Float(std::numeric_limits<float>::quiet_NaN()).Float(-HUGE_VALF).Get(),
         [](Reader& r)
         {
             // NaN is not equal to itself, so EXPECT_EQ could not check it.
             EXPECT_TRUE(std::isnan(Get(r, &Reader::ReadDouble)));
             EXPECT_EQ(Get(r, &Reader::ReadDouble), -HUGE_VAL);
         }},
        {"legacy string: 4-byte count, 1-byte characters",
         legacy,
         {0x02, 0, 0, 0, 0x41, 0x42},
         [](Reader& r) { EXPECT_EQ(Get(r, &Reader::ReadWString), L"AB"); }},
        {"1-byte characters are Latin-1",
         legacy,
         {0x01, 0, 0, 0, 0xE9},
         [](Reader& r) { EXPECT_EQ(Get(r, &Reader::ReadWString), L"\u00E9"); }},
        {"surrogate pair joined", normal, ByteBuilder().WString(u"A\U0001F600").Get(),
         [](Reader& r) { EXPECT_EQ(Get(r, &Reader::ReadWString), L"A\U0001F600"); }},
        {"lone surrogate becomes U+FFFD", normal,
         ByteBuilder().WString(std::u16string(1, char16_t(0xD800))).Get(),
         [](Reader& r) { EXPECT_EQ(Get(r, &Reader::ReadWString), L"\uFFFD"); }},
        {"empty string", normal, ByteBuilder().UInt64(0).Get(),
         [](Reader& r)
         {
             // Starts with text in it, so a count of 0 has to clear the string and not just add
             // nothing.
             std::wstring s = L"old";
             r.ReadWString(s);
             EXPECT_EQ(s, L"");
         }},
        {"short string takes 2 bytes per unit with wideChars off",
         legacy,
         {0x01, 0, 0, 0, 0x3D, 0xD8},
         [](Reader& r) { EXPECT_EQ(Get(r, &Reader::ReadShortString), std::u16string(1, char16_t(0xD83D))); }},
        {"compact ReadSize without sizes64 takes 2 bytes",
         Switches{true, false, false},
         {0x03, 0x00, 0x7F},
         [](Reader& r)
         {
             EXPECT_EQ(r.ReadSizeValue(), 3u);
             // The third byte is there to show where the size ended: had ReadSizeValue taken 4
             // bytes, 0x7F would not be left to read.
             EXPECT_EQ(Get(r, &Reader::ReadUChar), 0x7F);
         }},
        {"ReadSize without sizes64 takes 4 bytes",
         legacy,
         {0xFF, 0xFF, 0xFF, 0xFF},
         [](Reader& r) { EXPECT_EQ(r.ReadSizeValue(), 0xFFFFFFFFull); }},
        {"ReadSize with sizes64 takes 8 bytes", normal, ByteBuilder().UInt64(1ull << 40).Get(),
         [](Reader& r) { EXPECT_EQ(r.ReadSizeValue(), 1ull << 40); }},
        {"64-bit reads stay 8 bytes in compact mode", compact,
         ByteBuilder().UInt64(~0ull).UInt64(~0ull).UInt64(5).Get(),
         [](Reader& r)
         {
             // All-ones bytes give -1 at any signed width, so it is the 5 read last that shows
             // both reads before it took 8 bytes.
             EXPECT_EQ(Get(r, &Reader::ReadInt64), -1);
             EXPECT_EQ(Get(r, &Reader::ReadRawInt64), -1);
             EXPECT_EQ(r.ReadUInt64Value(), 5u);
         }},
        {"ReadBool stores true for any nonzero byte",
         normal,
         {0x02, 0x00},
         [](Reader& r)
         {
             // The byte is 2, so this would fail if the reader accepted only 1 as true.
             EXPECT_TRUE(Get(r, &Reader::ReadBool));
             EXPECT_FALSE(Get(r, &Reader::ReadBool));
         }},
        {"ReadUChar keeps the raw byte",
         normal,
         {0x02},
         [](Reader& r) { EXPECT_EQ(Get(r, &Reader::ReadUChar), 2); }},
        {"small integer reads",
         normal,
         {0xFE, 0xFF, 0xFE, 0xFF, 0x3D, 0xD8, 0x80},
         [](Reader& r)
         {
             // The same two bytes, FE FF, are read as signed and then as unsigned: -2 and 65534.
             EXPECT_EQ(Get(r, &Reader::ReadShort), -2);
             EXPECT_EQ(Get(r, &Reader::ReadUShort), 0xFFFE);
             // A single unit is returned as it is, even half of a surrogate pair; ReadWString
             // turns a lone half into U+FFFD.
             EXPECT_EQ(Get(r, &Reader::ReadWChar), char16_t(0xD83D));
             // Whether char is signed depends on the platform, so the value is cast before it is
             // compared with 0x80.
             EXPECT_EQ(static_cast<unsigned char>(Get(r, &Reader::ReadChar)), 0x80);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stream = bintest::StreamOf(c.bytes);
        Reader reader(stream.get(), c.switches.compact, c.switches.wideChars, c.switches.sizes64);
        c.check(reader);
        EXPECT_EQ(bintest::Remaining(*stream), 0u);
    }
}

TEST(BinaryBasicTypes, SwitchesTakeEffectAtTheNextRead)
{
    // Twelve bytes: a 4-byte 7 for the reader as constructed, with sizes64 off, and an 8-byte 9
    // for the read after the switch.
    auto stream = ByteBuilder().UInt32(7).UInt64(9).Stream();
    misc::qnBIBasicTypes reader(stream.get(), false, true, false);
    EXPECT_EQ(reader.ReadSizeValue(), 7u);
    reader.sizes64 = true;
    EXPECT_EQ(reader.ReadSizeValue(), 9u);
}

TEST(BinaryBasicTypes, ShortDataThrows2018)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::function<void(misc::qnBIBasicTypes&)> read;
    };
    // Three cases end inside a value and one has no data. The string's count promises three units
    // but only one follows, so a short string is an error and not a shorter result.
    const Case cases[] = {
        {"an int with 3 bytes left",
         {1, 2, 3},
         [](auto& r)
         {
             std::int32_t v = 0;
             r.ReadInt(v);
         }},
        {"a double with 7 bytes left",
         {1, 2, 3, 4, 5, 6, 7},
         [](auto& r)
         {
             double v = 0;
             r.ReadDouble(v);
         }},
        {"a string shorter than its count", ByteBuilder().UInt64(3).UInt16('A').Get(),
         [](auto& r)
         {
             std::wstring s;
             r.ReadWString(s);
         }},
        {"nothing at all",
         {},
         [](auto& r)
         {
             bool v = false;
             r.ReadBool(v);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stream = bintest::StreamOf(c.bytes);
        misc::qnBIBasicTypes reader(stream.get(), false, true, true);
        bintest::ExpectUnexpectedEnd([&] { c.read(reader); });
    }
}

namespace
{
// Hands its bytes out in blocks of a fixed size, as a read-ahead stream does.
class BlockStream final : public misc::qnBufferedInputStream
{
public:
    // Keeps a reference, so the vector must outlive the stream and must not be resized meanwhile.
    // The block must be at least 1: with 0 the window would stay empty and Read would step past
    // its end.
    BlockStream(const Bytes& bytes, std::size_t block) : m_bytes(bytes), m_block(block) {}
    void Read(std::uint8_t* buffer, std::uint64_t& length) override
    {
        // length holds the number of bytes wanted on entry and the number delivered on return.
        std::uint64_t delivered = 0;
        while (delivered < length)
        {
            // m_next and m_end come from the base class and bound the current block. What is left
            // of it is handed out before the next one starts.
            if (m_next == m_end)
            {
                // Running out of data is not an error here; the caller learns of it from the
                // smaller length.
                if (m_taken == m_bytes.size())
                    break;
                // The last block may be shorter: 10 bytes in blocks of 4 come as 4, 4 and 2.
                const std::size_t n = std::min(m_block, m_bytes.size() - m_taken);
                m_next = m_bytes.data() + m_taken;
                m_end = m_next + n;
                m_taken += n;
            }
            *buffer++ = *m_next++;
            ++delivered;
        }
        length = delivered;
    }

private:
    const Bytes& m_bytes;
    std::size_t m_block;
    // Bytes already placed in a block, which can be more than the bytes handed out so far.
    std::size_t m_taken = 0;
};

// Everything a reader makes of the bytes, up to the first failure.
std::string ReadEverything(misc::qnBIBasicTypes& reader)
{
    std::string out;
    try
    {
        // Only an exception ends this loop, so the data must run out at some point.
        for (;;)
        {
            std::int32_t i = 0;
            double d = 0;
            std::uint8_t c = 0;
            std::wstring w;
            float f = 0;
            reader.ReadInt(i);
            reader.ReadDouble(d);
            reader.ReadUChar(c);
            reader.ReadWString(w);
            reader.ReadFloat(f);
            // Reached only when all five reads worked, so a group cut short adds nothing but the
            // failure text. Strings are recorded by length, not content.
            out += std::to_string(i) + " " + std::to_string(d) + " " + std::to_string(c) + " " +
                   std::to_string(w.size()) + " " + std::to_string(f) + ";";
        }
    }
    catch (const qnmiscException& e)
    {
        out += "failed " + std::to_string(e.GetCode());
    }
    return out;
}
} // namespace

// Values read out of a read-ahead stream's blocks equal those read from
// memory, for blocks of every size from one byte, with values across block
// ends and data that ends inside a value.
TEST(BinaryBasicTypes, ABufferedStreamReadsAsMemoryDoes)
{
    Bytes bytes = Written(false,
                          [](misc::qnBOBasicTypes& w)
                          {
                              // A round takes 4 + 8 + 1 + (8 + 2k) + 4 = 25 + 2k bytes, so its
                              // values fall at different places relative to the block ends. Five
                              // rounds make 145 bytes, and the first one has an empty string.
                              for (int k = 0; k < 5; ++k)
                              {
                                  w.WriteInt(-7 * k);
                                  w.WriteDouble(0.25 + k);
                                  w.WriteUChar(static_cast<std::uint8_t>(200 + k));
                                  w.WriteWString(std::wstring(std::size_t(k), L'q'));
                                  w.WriteFloat(1.5f * float(k));
                              }
                          });
    // Leaves one byte of the last float, so the fifth group fails at its final value after four
    // complete ones.
    bytes.resize(bytes.size() - 3);
    auto memory = bintest::StreamOf(bytes);
    misc::qnBIBasicTypes fromMemory(memory.get(), false, true, true);
    const std::string expected = ReadEverything(fromMemory);
    // Makes sure the reference result itself ends in the expected failure; otherwise the
    // comparisons below would prove little.
    ASSERT_NE(expected.find("failed 2018"), std::string::npos) << expected;
    // These sizes lie below, at and above the 1, 4 and 8 bytes of the fixed-size values.
    for (std::size_t block = 1; block <= 20; ++block)
    {
        SCOPED_TRACE("block " + std::to_string(block));
        BlockStream blocks(bytes, block);
        misc::qnBIBasicTypes reader(&blocks, false, true, true);
        EXPECT_EQ(expected, ReadEverything(reader));
    }
}

TEST(BinaryBasicTypes, FailedStringReadKeepsTheDestination)
{
    // The count says two units and one is present, so the failure comes after part of the text
    // could be read.
    auto stream = ByteBuilder().UInt64(2).UInt16('A').Stream();
    misc::qnBIBasicTypes reader(stream.get(), false, true, true);
    std::wstring s = L"kept";
    EXPECT_THROW(reader.ReadWString(s), qnmiscException);
    // Neither cleared nor set to the part that was read.
    EXPECT_EQ(s, L"kept");
}

TEST(BinaryBasicTypes, StringsRoundTrip)
{
    // Covers no text, ASCII, characters of one 16-bit unit, and characters that need two. U+10000
    // is the lowest of the latter.
    const std::wstring texts[] = {L"", L"plain", L"\u00E9\u20AC", L"x\U0001F600y\U00010000"};
    for (const std::wstring& text : texts)
    {
        misc::qnMemoryIOStream stream;
        misc::qnBOBasicTypes writer(&stream, 0);
        writer.WriteWString(text);
        // Writing leaves the position at the end, so without this the reader would find no data.
        stream.SetPosition(0);
        // Wide characters and 64-bit sizes must both be on, since WriteWString stores an 8-byte
        // count and 2-byte units.
        misc::qnBIBasicTypes reader(&stream, false, true, true);
        std::wstring back;
        reader.ReadWString(back);
        EXPECT_EQ(back, text);
    }
}
} // namespace
} // namespace qn_bin_basic_types_tests
