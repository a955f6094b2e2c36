// The four fields of the block reader and writer (buffer, size, position,
// file) through construction, opening, reading and closing, and the file
// descriptors a failed open leaves behind (none).
#include "persistence/PersistenceTestSupport.h"

#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <set>
#include <string>

namespace compressed_block_file_state_test
{
using namespace persistencetest;
using Ardeval::qnvBinInputZLIB;
using Ardeval::qnvBinOutputZLIB;
using Ardeval::qnvCompressedInputFileStream;
using Ardeval::qnvCompressedOutputFileStream;

// Listing the folder opens a descriptor of its own, which appears in the result. It takes the
// lowest free number, so two calls agree when nothing has leaked: with 0 to 2 open, each gives 0
// to 3. A leaked descriptor would take 3 and push the listing to 4, and the sets would differ.
std::set<std::string> OpenDescriptors()
{
    std::set<std::string> out;
    if (DIR* d = ::opendir("/proc/self/fd"))
    {
        while (const dirent* e = ::readdir(d))
            out.insert(e->d_name);
        ::closedir(d);
    }
    return out;
}

// A template, because the reader and the writer are separate types that offer the same getters.
template <class State> void ExpectClosed(const State& s)
{
    EXPECT_EQ(nullptr, s.GetBuffer());
    EXPECT_EQ(0u, s.GetSize());
    EXPECT_EQ(0u, s.GetPosition());
    EXPECT_EQ(nullptr, s.GetFile());
}

TEST(CompressedBlockFileState, ANewReaderAndWriterHoldNothingAndCloseTwice)
{
    qnvBinInputZLIB reader;
    ExpectClosed(reader);
    reader.Close();
    ExpectClosed(reader);
    reader.Close();
    ExpectClosed(reader);
    const qnvBinOutputZLIB writer;
    ExpectClosed(writer);
}

TEST(CompressedBlockFileState, AFailedOpenLeavesNoDescriptor)
{
    Folder folder;
    {
        std::ofstream f(folder.File("other.bin"), std::ios::binary);
        f << "NOPE and more";
    }
    // Taken after the test file has been closed, so that its descriptor is not part of the
    // comparison.
    const std::set<std::string> before = OpenDescriptors();
    EXPECT_EQ(L"Wrong archive.", MessageOf([&] { qnvCompressedInputFileStream in(folder.WFile("other.bin")); }));
    EXPECT_EQ(before, OpenDescriptors());
    const std::wstring missing = MessageOf([&] { qnvCompressedInputFileStream in(folder.WFile("missing.bin")); });
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(0u, missing.rfind(L"File open failed.\n", 0)) << std::string(missing.begin(), missing.end());
    EXPECT_EQ(before, OpenDescriptors());
    // The reader alone: the failed open keeps its file until the close.
    qnvBinInputZLIB reader;
    EXPECT_EQ(L"Wrong archive.", MessageOf([&] { reader.Open(folder.WFile("other.bin")); }));
    EXPECT_NE(nullptr, reader.GetFile());
    reader.Close();
    ExpectClosed(reader);
    EXPECT_EQ(before, OpenDescriptors());
}

TEST(CompressedBlockFileState, ClosingAfterAPartialReadReleasesTheBlock)
{
    Folder folder;
    {
        qnvCompressedOutputFileStream out(folder.WFile("data.bin"));
        const Bytes bytes(1000, 7);
        const std::uint64_t length = bytes.size();
        out.Write(bytes.data(), length);
        out.Close();
        // Committed: the writer holds nothing, and its destructor's discard finds nothing.
        ExpectClosed(out.GetWriter());
    }
    const std::set<std::string> before = OpenDescriptors();
    qnvBinInputZLIB reader;
    reader.Open(folder.WFile("data.bin"));
    // Opening has already loaded the first block: buffer and size are set before anything is read,
    // and the position then counts the bytes handed out of that block.
    ASSERT_NE(nullptr, reader.GetBuffer());
    EXPECT_EQ(1000u, reader.GetSize());
    std::uint8_t some[10];
    reader.Read(some, 10);
    EXPECT_EQ(10u, reader.GetPosition());
    EXPECT_NE(nullptr, reader.GetFile());
    reader.Close();
    ExpectClosed(reader);
    EXPECT_EQ(before, OpenDescriptors());
}

TEST(CompressedBlockFileState, TheOutputStreamsDestructorCommitsOnceAndTheWriterFindsNothingLeft)
{
    Folder folder;
    const std::set<std::string> before = OpenDescriptors();
    {
        qnvCompressedOutputFileStream out(folder.WFile("out.bin"));
        const Bytes bytes(10, 1);
        const std::uint64_t length = bytes.size();
        // There is no Close here, so the commit is left to the destructor. The bytes are found in
        // the file afterwards, and the descriptor is released along with the stream.
        out.Write(bytes.data(), length);
        EXPECT_NE(nullptr, out.GetWriter().GetFile());
    }
    EXPECT_EQ(before, OpenDescriptors());
    qnvCompressedInputFileStream in(folder.WFile("out.bin"));
    EXPECT_EQ(10u, in.GetRemainingBytes());
}
} // namespace compressed_block_file_state_test
