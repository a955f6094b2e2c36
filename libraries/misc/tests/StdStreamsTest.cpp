#include "MiscTestFolder.h"

#include <misc/qnOFStream.h>
#include <misc/qnStdStreams.h>
#include <misc/qnmiscException.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <typeinfo>

namespace std_streams_test
{
using misc::qnStdInputStream;
using misc::qnStdOutputStream;

namespace
{
class StdStreamsTest : public ::testing::Test
{
protected:
    misctest::TestFolder folder{"stdstreams"};
};
} // namespace

TEST_F(StdStreamsTest, MissingFileOrFolderIsRefusedAtConstruction)
{
    for (const std::wstring& path : {folder.WPath("missing.bin"), folder.WPath()})
    {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        try
        {
            qnStdInputStream s(path);
            ADD_FAILURE() << "no exception";
        }
        catch (const qnmiscException& e)
        {
            EXPECT_EQ(misc::kRequestedFileCouldntBeLoaded, e.GetCode());
            EXPECT_EQ(L"The requested file couldn't be loaded!", std::wstring(e.GetMessage()));
        }
    }
}

TEST_F(StdStreamsTest, ShortReadsAreReturnedRemainingBytesCountDownAndNothingLeftThrows)
{
    const auto bytes = misctest::PatternBytes(10);
    misctest::WriteBytes(folder.Path("ten.bin"), bytes);
    qnStdInputStream s(folder.WPath("ten.bin"));
    EXPECT_EQ(10u, s.GetRemainingBytes());
    std::uint8_t out[16] = {0};
    std::uint64_t length = 4;
    s.Read(out, length);
    EXPECT_EQ(4u, length);
    EXPECT_EQ(6u, s.GetRemainingBytes());
    length = 10;
    s.Read(out + 4, length);
    EXPECT_EQ(6u, length);
    EXPECT_EQ(0u, s.GetRemainingBytes());
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(out, out + 10));
    length = 1;
    try
    {
        s.Read(out, length);
        FAIL() << "no exception";
    }
    catch (const qnmiscException& e)
    {
        EXPECT_EQ(misc::kUnexpectedEndOfInputStream, e.GetCode());
    }
}

TEST_F(StdStreamsTest, EmptyFileFailsTheFirstRead)
{
    misctest::WriteBytes(folder.Path("empty.bin"), {});
    qnStdInputStream s(folder.WPath("empty.bin"));
    std::uint8_t out[4];
    std::uint64_t length = 4;
    EXPECT_THROW(s.Read(out, length), qnmiscException);
}

TEST_F(StdStreamsTest, OutputToOwnFileKeepsEveryByte)
{
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    {
        qnStdOutputStream s(folder.WPath("all.bin"));
        s.Write(bytes.data(), bytes.size());
        s.Flush();
        const std::uint64_t none = 0;
        s.Write(bytes.data(), none);
    }
    EXPECT_EQ(bytes, misctest::ReadBytes(folder.Path("all.bin")));
}

TEST_F(StdStreamsTest, UnopenableFileFailsAtTheFirstWriteAsRootException)
{
    qnStdOutputStream s(folder.WPath("no/such/folder/out.bin"));
    const std::uint8_t byte = 1;
    try
    {
        s.Write(&byte, 1);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(misc::kUnexpectedEndOfOutputStream, e.GetCode());
        EXPECT_EQ(L"Unexpected end of output stream!", std::wstring(e.GetMessage()));
        EXPECT_TRUE(typeid(e) == typeid(misc::qnException));
    }
}

TEST_F(StdStreamsTest, CallersStreamStaysOpenAndAlive)
{
    misc::qnOFStream file(folder.WPath("caller.bin"), std::ios_base::out | std::ios_base::binary, 0);
    {
        qnStdOutputStream s(&file);
        const std::uint8_t bytes[3] = {10, 13, 200};
        s.Write(bytes, 3);
    }
    ASSERT_TRUE(file.is_open());
    file.put(L'Z');
    file.close();
    EXPECT_EQ((std::vector<std::uint8_t>{10, 13, 200, 'Z'}), misctest::ReadBytes(folder.Path("caller.bin")));
}

// Every kind of file stream gets the bytes its characters give, a character
// per byte, over writes longer than one piece; the expected bytes are made
// here from the conversion's rules, apart from the streams.
TEST_F(StdStreamsTest, EveryConversionGetsTheBytesItsCharactersGive)
{
    std::vector<std::uint8_t> bytes(10000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
        // The end-of-file mark has no UTF-16 text form.
        if (bytes[i] == 0x1A)
            bytes[i] = 0x1B;
    }
    const auto asAscii = [&bytes] {
        std::vector<std::uint8_t> out;
        for (const std::uint8_t b : bytes)
        {
            if (b == '\n')
                out.push_back('\r');
            out.push_back(b);
        }
        return out;
    };
    const auto asUtf16 = [&bytes] {
        std::vector<std::uint8_t> out = {0xFF, 0xFE};
        for (const std::uint8_t b : bytes)
        {
            if (b == '\n')
                out.insert(out.end(), {'\r', 0});
            out.insert(out.end(), {b, 0});
        }
        return out;
    };
    struct Case
    {
        const char* name;
        std::ios_base::openmode mode;
        int encoding;
        std::vector<std::uint8_t> expected;
    };
    const std::ios_base::openmode out = std::ios_base::out;
    const Case cases[] = {
        {"binary", out | std::ios_base::binary, 0, bytes},
        {"ascii text", out, 0, asAscii()},
        {"utf-16 text", out, 1, asUtf16()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".bin";
        {
            misc::qnOFStream file(folder.WPath(name), c.mode, c.encoding);
            ASSERT_TRUE(file.is_open());
            qnStdOutputStream s(&file);
            const std::uint64_t first = 4097;
            const std::uint64_t rest = bytes.size() - first;
            s.Write(bytes.data(), first);
            s.Write(bytes.data() + first, rest);
            s.Flush();
        }
        EXPECT_EQ(c.expected, misctest::ReadBytes(folder.Path(name)));
    }
    {
        qnStdOutputStream own(folder.WPath("own.bin"));
        own.Write(bytes.data(), bytes.size());
        own.Flush();
    }
    EXPECT_EQ(bytes, misctest::ReadBytes(folder.Path("own.bin")));
}

// A device that takes no byte: the write fails with the stream's error, not silently.
TEST(StdStreams, AWriteTheFileRefusesThrows)
{
    if (!std::ifstream("/dev/full").good())
        GTEST_SKIP() << "no /dev/full";
    qnStdOutputStream s(std::wstring(L"/dev/full"));
    const std::vector<std::uint8_t> bytes(1 << 17, 5);
    try
    {
        s.Write(bytes.data(), bytes.size());
        s.Flush();
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(misc::kUnexpectedEndOfOutputStream, e.GetCode());
    }
}

TEST(StdStreams, NullStreamThrowsTheNullPointerError)
{
    qnStdOutputStream s(static_cast<std::wostream*>(nullptr));
    const std::uint8_t byte = 0;
    try
    {
        s.Write(&byte, 1);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(L"Accessing QN_NULL pointer", std::wstring(e.GetMessage()));
    }
    EXPECT_THROW(s.Flush(), misc::qnException);
}
} // namespace std_streams_test
