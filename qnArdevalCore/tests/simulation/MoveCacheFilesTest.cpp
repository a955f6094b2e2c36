/*
 * Checks that blocks of moves survive the way to a cache file and back, and that new temporary
 * files get distinct, private names. Moves are written to memory with WriteMoveBlock, the bytes
 * are appended to a file, and ReadMoveFile adds the moves it finds to a list that is compared with
 * the originals. Damaged input is made by altering or shortening those bytes before they reach the
 * file. The naming tests redirect a process-wide folder setting for as long as they run, so they
 * must not overlap with other code that uses it.
 */
#include <qnArdevalCore/simulation/qnMoveCache.h>

#include "SettingsTestSupport.h"
#include "ToolTraceTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>
#include <testsupport/AllocationCounting.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace move_cache_files_test
{
using namespace Ardeval;
using namespace tracetest;

namespace
{
using MoveRefs = MoveCache::MoveRefs;

// Serialises the moves into memory and copies the bytes out, because the stream and its buffer end
// with this function. Tests can then inspect, cut or alter a block before it goes into a file.
std::vector<std::uint8_t> Block(const MoveRefs& moves)
{
    misc::qnMemoryIOStream stream;
    MoveCache::WriteMoveBlock(stream, moves);
    return std::vector<std::uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// Derives the parameters from the index so that no two moves look alike. Index 5, for example,
// gives move id 5.5, tool index 8, operation 45 and a rapid move, since 5 is odd.
qnvToolMoveRef MakeMove(const qnvToolTrace& trace, int index, std::uint32_t flags)
{
    qnvAdditionalMoveParameters p;
    p.sequenceNumber = index;
    p.moveId = 0.5f + float(index);
    // The text goes beyond ASCII, and its last character does not fit in 16 bits, so a narrowing
    // conversion on the way to the file would show up in the comparison.
    p.text = misc::qnstring(L"move \x00e9\x20ac") + misc::qnstring(std::wstring(1, wchar_t(0x1F600)));
    p.toolIdx = 3 + index;
    p.operationId = 40 + index;
    p.rapid = (index % 2) != 0;
    return qnvToolMoveRef(new qnvToolMove(trace, p, flags));
}

// One move of every trace kind, and an empty reference.
MoveRefs EveryKind()
{
    // The squares add up to 0.81 + 0.01 + 0.09 + 0.09 = 1, so these four values already have unit
    // length.
    const Q turn(0.9f, 0.1f, 0.3f, 0.3f);
    MoveRefs moves;
    moves.push_back(MakeMove(qnvGeneralLinearToolTrace(At(1, 2, 3, turn), At(4, 5, 6)), 0, 5));
    // This move and the next carry a mark flag on top of or instead of ordinary flags. ExpectSame
    // requires such marks to be gone after reading.
    moves.push_back(
        MakeMove(qnvGrindingThreadToolTrace(At(1, 0, 0), At(2, 0, 0), 1), 1, 7 | qnvToolMove::kUsedMark));
    moves.push_back(MakeMove(qnvRevolvedLinearToolTrace(P(0, 0, 1), P(0, 1, 1), P(3, 3, 3), P(1, 0, 0)), 2,
                             qnvToolMove::kKeptMark));
    // The empty reference takes position 3, and the moves after it continue with index 4, so each
    // index equals its position in the list.
    moves.push_back(qnvToolMoveRef());
    moves.push_back(
        MakeMove(qnvTwoPointHelixToolTrace(At(1, 0, 0), At(0, 1, 0), P(0, 0, 0), P(0, 0, 1)), 4, 0));
    moves.push_back(
        MakeMove(qnvSweepHelixToolTrace(At(1, 0, 0), 90.0f, P(0, 0, 0), P(0, 0, 1), 2.0f, 0.5f), 5, 0));
    moves.push_back(MakeMove(qnvThreadToolTrace(At(5, 0, 1), At(1, 0, 1), 0.75f, 0.1f, 2, true), 6, 9));
    return moves;
}

void ExpectSame(const qnvToolMoveRef& expected, const qnvToolMoveRef& actual)
{
    // A failed ASSERT leaves only this helper, so a calling loop goes on with the next pair. Two
    // empty references count as equal.
    ASSERT_EQ(bool(expected), bool(actual));
    if (!expected)
        return;
    // Field by field through the writer: equal moves make equal records.
    EXPECT_EQ(Block({expected}), Block({actual}));
    // The used and kept marks are not restored. As the blocks compared above must match as well,
    // the written bytes cannot depend on these marks either.
    EXPECT_EQ(expected->GetFlags() & ~(qnvToolMove::kUsedMark | qnvToolMove::kKeptMark), actual->GetFlags());
    EXPECT_EQ(expected->GetParameters().text, actual->GetParameters().text);
    EXPECT_EQ(expected->GetParameters().toolIdx, actual->GetParameters().toolIdx);
    EXPECT_EQ(expected->GetParameters().rapid, actual->GetParameters().rapid);
    ExpectSameFrame(expected->GetTrace()->GetStartFrame(), actual->GetTrace()->GetStartFrame());
    // The list filled by the reader must be the sole owner; a higher count would mean a reference
    // was left behind while reading.
    EXPECT_EQ(1, actual->GetReferenceCount());
}

// Opens in append mode, so repeated calls put blocks one after another in the same file. With no
// bytes it still creates the file, which is how the empty file is made.
void Append(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Converts character by character without decoding, as Narrow does in the other direction. That
// suffices for plain ASCII paths only.
misc::qnstring Wide(const std::string& s)
{
    return misc::qnstring(std::wstring(s.begin(), s.end()));
}
std::string Narrow(const std::wstring& s)
{
    return std::string(s.begin(), s.end());
}

// Points the cache's temp folder at the folder while it lives.
class CacheFolder
{
public:
    explicit CacheFolder(const std::wstring& folder)
        : m_old(qnvEngineDebug::GetInstance()->m_MoveCacheTempFolder.value)
    {
        qnvEngineDebug::GetInstance()->m_MoveCacheTempFolder.value = misc::qnstring(folder);
    }
    // Restoring in the destructor also covers a test that returns early from a failed ASSERT.
    ~CacheFolder() { qnvEngineDebug::GetInstance()->m_MoveCacheTempFolder.value = m_old; }

private:
    misc::qnstring m_old;
};
} // namespace

TEST(MoveCacheFiles, EmptyBlockIsHeaderAndCount)
{
    const std::vector<std::uint8_t> bytes = Block({});
    // The 13 bytes are 4 for the tag, 4 up to index 7, one at index 8 and 4 for the count.
    ASSERT_EQ(13u, bytes.size());
    EXPECT_EQ(std::string("QNVL"), std::string(bytes.begin(), bytes.begin() + 4));
    // The low byte comes first: 882 is 3 * 256 + 114, stored as 114 and then 3.
    EXPECT_EQ(882, bytes[4] | bytes[5] << 8);
    EXPECT_EQ(1, bytes[8]);
    EXPECT_EQ(std::vector<std::uint8_t>(4, 0), std::vector<std::uint8_t>(bytes.begin() + 9, bytes.end()));
}

TEST(MoveCacheFiles, BlocksReadBackInOrder)
{
    settingstest::TempFolder folder;
    const std::string path = folder.File("blocks.tmp");
    const MoveRefs all = EveryKind();
    // Blocks of 2, 3 and 2: every kind and an empty reference.
    Append(path, Block({all[0], all[1]}));
    Append(path, Block({all[2], all[3], all[4]}));
    Append(path, Block({all[5], all[6]}));
    MoveRefs read;
    read.push_back(qnvToolMoveRef()); // appended to, not replaced
    MoveCache::ReadMoveFile(Wide(path), read);
    // Seven entries from the three blocks plus the one already present make 8, hence the shift by
    // one in the loop.
    ASSERT_EQ(all.size() + 1, read.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        ExpectSame(all[i], read[i + 1]);
}

TEST(MoveCacheFiles, EmptyFileCutFileAndMissingFile)
{
    settingstest::TempFolder folder;
    const std::string empty = folder.File("empty.tmp");
    Append(empty, {});
    MoveRefs read;
    MoveCache::ReadMoveFile(Wide(empty), read);
    EXPECT_TRUE(read.empty());

    const MoveRefs all = EveryKind();
    std::vector<std::uint8_t> bytes = Block({all[0], all[1]});
    const std::vector<std::uint8_t> second = Block({all[4], all[5]});
    // The first block stays whole and the second loses its last 7 bytes, so the reader gets
    // through one block before it runs out of data.
    bytes.insert(bytes.end(), second.begin(), second.end() - 7);
    const std::string cut = folder.File("cut.tmp");
    Append(cut, bytes);
    try
    {
        MoveCache::ReadMoveFile(Wide(cut), read);
        ADD_FAILURE() << "a cut block must fail";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_TRUE(e.GetCode() == 10012 || e.GetCode() == 2018) << e.GetCode();
    }
    EXPECT_THROW(MoveCache::ReadMoveFile(Wide(folder.File("missing.tmp")), read), misc::qnException);
}

// A block whose count claims far more moves than the file holds ends at the
// end of the data without reserving for the claim (2^31 - 1 move references
// would be 16 GiB); whole files still read as before.
TEST(MoveCacheFiles, CountBeyondTheDataReservesNoMoreThanTheData)
{
    settingstest::TempFolder folder;
    std::vector<std::uint8_t> bytes = Block({});
    ASSERT_EQ(13u, bytes.size());
    // Sets the four count bytes to FF FF FF 7F, which with the low byte first is 0x7FFFFFFF, or
    // 2147483647 moves, while no move follows.
    for (int i = 9; i < 13; ++i)
        bytes[static_cast<std::size_t>(i)] = i == 12 ? 0x7F : 0xFF;
    const std::string path = folder.File("claim.tmp");
    Append(path, bytes);
    MoveRefs read;
    std::size_t largest = 0;
    {
        const testsupport::LargestAllocation watch;
        try
        {
            MoveCache::ReadMoveFile(Wide(path), read);
            ADD_FAILURE() << "a block without its moves must fail";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_TRUE(e.GetCode() == 10012 || e.GetCode() == 2018) << e.GetCode();
        }
        // The size must be taken before the watch goes out of scope at the end of this block.
        largest = watch.Size();
    }
    // The file buffer of 1 MiB is the largest request.
    EXPECT_LE(largest, std::size_t(1) << 20);
    // The failed read must leave nothing behind; the same list is filled again below and compared
    // from index 0.
    EXPECT_TRUE(read.empty());

    const MoveRefs all = EveryKind();
    const std::string whole = folder.File("whole.tmp");
    Append(whole, Block(all));
    MoveCache::ReadMoveFile(Wide(whole), read);
    ASSERT_EQ(all.size(), read.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        ExpectSame(all[i], read[i]);
}

TEST(MoveCacheFiles, NamesOnEightThreadsAreDistinctAndPrivate)
{
    settingstest::TempFolder folder;
    const CacheFolder use(folder.WPath());
    constexpr int kThreads = 8, kEach = 40;
    // The outer vector has its full size before any thread starts, and each thread appends to its
    // own inner vector, so no lock is needed around the results.
    std::vector<std::vector<misc::qnstring>> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&names, t]
            {
                for (int i = 0; i < kEach; ++i)
                    names[t].push_back(MoveCache::NewTempFileName());
            });
    for (std::thread& t : threads)
        t.join();
    std::set<std::wstring> distinct;
    for (const auto& list : names)
        for (const misc::qnstring& name : list)
        {
            distinct.insert(name);
            const std::string path = Narrow(name);
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means that the path begins with this prefix.
            EXPECT_EQ(0u, path.rfind(folder.Path() + "/qnArdevalCache", 0)) << path;
            EXPECT_EQ(".tmp", path.substr(path.size() - 4));
            struct stat st
            {
            };
            // The name comes with a file that already exists. It must be empty and open to its
            // owner alone, with mode 0600.
            ASSERT_EQ(0, ::stat(path.c_str(), &st)) << path;
            EXPECT_EQ(0600u, st.st_mode & 0777u) << path;
            EXPECT_EQ(0, st.st_size);
        }
    // Eight threads with 40 names each must give 320 different names; a single duplicate would
    // make the set smaller.
    EXPECT_EQ(std::size_t(kThreads * kEach), distinct.size());
}

TEST(MoveCacheFiles, PlantedNextNameIsSkippedAndNeverOpened)
{
    settingstest::TempFolder folder;
    const CacheFolder use(folder.WPath());
    bool checked = false;
    // The trick works only if both names fall in the same millisecond, so it is tried up to 200
    // times until one attempt fits.
    for (int attempt = 0; attempt < 200 && !checked; ++attempt)
    {
        const std::string first = Narrow(MoveCache::NewTempFileName());
        // Removes the four characters of ".tmp", leaving the part to which the counter is added.
        const std::string base = first.substr(0, first.size() - 4);
        // Plant the names the counter tries next, readable by others and not empty.
        std::vector<std::string> planted;
        for (int c = 0; c < 3; ++c)
        {
            const std::string path = base + std::to_string(c) + ".tmp";
            // O_EXCL makes the call fail if the name is already taken, which then spoils the
            // attempt through the count of planted files. The umask can reduce the mode given
            // here, so fchmod sets 0644 exactly.
            const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
            if (fd < 0)
                continue;
            ::fchmod(fd, 0644);
            EXPECT_EQ(4, ::write(fd, "keep", 4));
            ::close(fd);
            planted.push_back(path);
        }
        const std::string next = Narrow(MoveCache::NewTempFileName());
        if (next.compare(0, base.size(), base) != 0 || planted.size() != 3)
            continue; // the millisecond changed meanwhile
        // With the names for 0, 1 and 2 occupied, the first free counter value is 3.
        EXPECT_EQ(base + "3.tmp", next);
        for (const std::string& path : planted)
        {
            struct stat st
            {
            };
            ASSERT_EQ(0, ::stat(path.c_str(), &st));
            // Four bytes and the unchanged mode show that the planted file was neither truncated
            // nor given new permissions.
            EXPECT_EQ(4, st.st_size) << path;
            EXPECT_EQ(0644u, st.st_mode & 0777u) << path;
        }
        checked = true;
    }
    EXPECT_TRUE(checked) << "never two names in one millisecond";
}

// When the folder does not exist no file can be created, and the caller must get an exception
// rather than a name without a file.
TEST(MoveCacheFiles, UnwritableFolderRaises)
{
    const CacheFolder use(L"/nonexistent-folder-of-the-cache/below");
    EXPECT_THROW(MoveCache::NewTempFileName(), misc::qnException);
}
} // namespace move_cache_files_test
