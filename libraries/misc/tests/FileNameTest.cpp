/*
 * Exercises path splitting and joining in qnFileName, then the disk helpers of qnFileSystem on a
 * POSIX system. The FileName tests touch no disk: a path goes in through the constructor, and its
 * parts and the rejoined path are compared as std::wstring, so that a mismatch is judged by
 * content and not by pointer. Most FileSystem tests make a TestFolder first, write through its
 * narrow Path and query through its wide WPath, which have to name the same file. Expected results
 * use '/' whichever separator went in.
 */
#include "MiscTestFolder.h"

#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace file_name_test
{
using misc::qnFileSystem;
using misc::qnstring;

TEST(FileName, SplitsWithEitherSeparator)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* extension;
        const wchar_t* full;
    };
    // The folder keeps its closing separator and the extension drops its point, so folder, name,
    // point and extension join back to the full path. The last point counts, and only after the
    // last separator: archive.tar.gz gives archive.tar and gz, while data.d/file has no extension.
    // A closing point stays in the name, because an empty extension is joined without one and
    // "name." would come back as "name".
    const Case cases[] = {
        {L"C:\\data\\part.stl", L"C:/data/", L"part", L"stl", L"C:/data/part.stl"},
        {L"C:/data/archive.tar.gz", L"C:/data/", L"archive.tar", L"gz", L"C:/data/archive.tar.gz"},
        {L"C:\\data.d\\file", L"C:/data.d/", L"file", L"", L"C:/data.d/file"},
        {L"/home/u/a\\b.txt", L"/home/u/a/", L"b", L"txt", L"/home/u/a/b.txt"},
        {L"readme", L"", L"readme", L"", L"readme"},
        {L"notes.md", L"", L"notes", L"md", L"notes.md"},
        {L"C:\\data\\", L"C:/data/", L"", L"", L"C:/data/"},
        {L"/srv/data/", L"/srv/data/", L"", L"", L"/srv/data/"},
        {L"", L"", L"", L"", L""},
        {L"C:\\Data\\Part.STL", L"C:/Data/", L"Part", L"STL", L"C:/Data/Part.STL"},
        // The root folder and a point that ends the path are kept.
        {L"/file.txt", L"/", L"file", L"txt", L"/file.txt"},
        {L"\\file", L"/", L"file", L"", L"/file"},
        {L"/", L"/", L"", L"", L"/"},
        {L"dir/name.", L"dir/", L"name.", L"", L"dir/name."},
        {L"name.", L"", L"name.", L"", L"name."},
        {L"/srv/..", L"/srv/", L"..", L"", L"/srv/.."},
        {L".", L"", L".", L"", L"."},
        {L"dir/.profile", L"dir/", L"", L"profile", L"dir/.profile"},
    };
    for (const Case& c : cases)
    {
        // The path is streamed into each check because the table rows have no index to tell them
        // apart.
        const qnFileName f(qnstring(c.path), 0);
        EXPECT_EQ(std::wstring(c.folder), std::wstring(f.GetFolder())) << qnstring(c.path);
        EXPECT_EQ(std::wstring(c.name), std::wstring(f.GetName())) << qnstring(c.path);
        EXPECT_EQ(std::wstring(c.extension), std::wstring(f.GetExtension())) << qnstring(c.path);
        EXPECT_EQ(std::wstring(c.full), std::wstring(f.GetFullPath())) << qnstring(c.path);
    }
}

// Covers 1 + 4 + 16 + 64 + 256 + 1024 + 4096 = 5461 paths, among them runs of separators and
// points that the table above does not list.
TEST(FileName, EveryPathComesBackWhole)
{
    // All paths of up to six characters over a small alphabet: splitting and
    // joining again gives the path with its separators written as '/'.
    const wchar_t alphabet[] = {L'a', L'.', L'/', L'\\'};
    std::wstring path;
    std::size_t failures = 0;
    for (std::size_t length = 0; length <= 6; ++length)
    {
        // Ends as 4 to the power of length. Length 0 leaves it at 1, so the empty path is tried
        // once.
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < length; ++i)
            combinations *= 4;
        for (std::size_t n = 0; n < combinations; ++n)
        {
            path.clear();
            // Reads n as a base 4 number, lowest digit first. With length 3, n = 6 has the digits
            // 2, 1, 0 and gives "/.a".
            for (std::size_t i = 0, rest = n; i < length; ++i, rest /= 4)
                path.push_back(alphabet[rest % 4]);
            std::wstring expected = path;
            std::replace(expected.begin(), expected.end(), L'\\', L'/');
            const qnFileName f{qnstring(path), 0};
            // The count goes up on a mismatch only, since && skips it otherwise. The first five
            // are printed and the rest are just counted, which keeps a broad failure readable.
            if (std::wstring(f.GetFullPath()) != expected && ++failures <= 5)
                ADD_FAILURE() << qnstring(path) << " came back as " << f.GetFullPath();
        }
    }
    EXPECT_EQ(0u, failures);
}

TEST(FileName, CaseIsKeptEvenWithTheLowerCaseFlag)
{
    const qnFileName f(qnstring(L"C:\\Data\\Part.STL"), 1);
    EXPECT_EQ(L"C:/Data/", std::wstring(f.GetFolder()));
    EXPECT_EQ(L"Part.STL", std::wstring(f.GetNameWithExtension()));
}

TEST(FileName, JoiningAndChangingParts)
{
    qnFileName f(qnstring(L"C:\\data\\part.stl"), 0);
    EXPECT_EQ(L"part.stl", std::wstring(f.GetNameWithExtension()));
    // The point given with the extension is not doubled: ".bin" is stored as "bin".
    f.SetExtension(qnstring(L".bin"));
    EXPECT_EQ(L"bin", std::wstring(f.GetExtension()));
    // The folder already ends in '/' and the new part starts with a separator, yet one is left
    // between them, and a closing one is added.
    f.AppendToFolder(qnstring(L"\\sub"));
    EXPECT_EQ(L"C:/data/sub/", std::wstring(f.GetFolder()));
    f.AppendToFolder(qnstring(L"/deeper\\more"));
    EXPECT_EQ(L"C:/data/sub/deeper/more/", std::wstring(f.GetFolder()));
    // Both calls add to their own part: "part" becomes "part_1" and "bin" becomes "binx", with the
    // point still between them.
    f.AppendToName(qnstring(L"_1"));
    f.AppendToExtension(qnstring(L"x"));
    EXPECT_EQ(L"C:/data/sub/deeper/more/part_1.binx", std::wstring(f.GetFullPath()));
    // An empty extension takes the point away too, giving "part_1" and not "part_1.".
    f.SetExtension(qnstring());
    EXPECT_EQ(L"part_1", std::wstring(f.GetNameWithExtension()));
    const qnFileName copy(f);
    EXPECT_EQ(std::wstring(f.GetFullPath()), std::wstring(copy.GetFullPath()));
}

TEST(FileSystem, ExistenceAndDeletion)
{
    misctest::TestFolder folder("fs");
    misctest::WriteText(folder.Path("a.txt"), "abc");
    EXPECT_TRUE(qnFileSystem::FileExists(folder.WPath("a.txt")));
    // A directory exists on disk but does not count as a file. The reverse is checked below with
    // a.txt.
    EXPECT_FALSE(qnFileSystem::FileExists(folder.WPath()));
    EXPECT_FALSE(qnFileSystem::FileExists(folder.WPath("none")));
    EXPECT_TRUE(qnFileSystem::DirectoryExists(folder.WPath()));
    EXPECT_TRUE(qnFileSystem::DirectoryExists(folder.WPath() + L"/"));
    // A backslash is an ordinary character in a POSIX file name, so this holds only if separators
    // are converted before the system is asked.
    EXPECT_TRUE(qnFileSystem::DirectoryExists(folder.WPath() + L"\\"));
    EXPECT_FALSE(qnFileSystem::DirectoryExists(folder.WPath("a.txt")));
    EXPECT_FALSE(qnFileSystem::DirectoryExists(qnstring()));
    EXPECT_EQ(3, qnFileSystem::GetFileLength(folder.WPath("a.txt")));
    // A missing file gives -1, which keeps it apart from an empty one of length 0.
    EXPECT_EQ(-1, qnFileSystem::GetFileLength(folder.WPath("none")));
    EXPECT_GT(qnFileSystem::GetFileCreationTime(folder.WPath("a.txt")), 0);
    EXPECT_TRUE(qnFileSystem::FileDelete(folder.WPath("a.txt")));
    EXPECT_FALSE(qnFileSystem::FileDelete(folder.WPath("a.txt")));
}

TEST(FileSystem, CreateDirectoriesMakesTheChain)
{
    misctest::TestFolder folder("mkdirs");
    EXPECT_TRUE(qnFileSystem::CreateDirectories(folder.WPath("one\\two/three"), 0));
    EXPECT_TRUE(qnFileSystem::DirectoryExists(folder.WPath("one/two/three")));
    EXPECT_TRUE(qnFileSystem::CreateDirectories(folder.WPath("one/two/"), 0)) << "existing folders";
    // A plain file blocks the chain both as its last part and as a parent, and both must be
    // reported as failure.
    misctest::WriteText(folder.Path("file"), "x");
    EXPECT_FALSE(qnFileSystem::CreateDirectories(folder.WPath("file"), 0));
    EXPECT_FALSE(qnFileSystem::CreateDirectories(folder.WPath("file/below"), 0));
}

TEST(FileSystem, TempFolderFollowsTmpdir)
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp.
    const std::string expected = (tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp"));
    std::wstring folder = qnFileSystem::GetTempFolder(0);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(L'/', folder.back());
    std::string trimmed = expected;
    // "/tmp//" is cut to "/tmp" before one '/' is added, so the result must end in a single
    // separator however TMPDIR was written.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    EXPECT_EQ(std::wstring(trimmed.begin(), trimmed.end()) + L"/", folder);
    const std::wstring name = qnFileSystem::MakeTempFileName(qnstring(L"dat"));
    EXPECT_EQ(0u, name.find(folder));
    // The extension was passed without a point, and the name still gets one.
    EXPECT_EQ(L".dat", name.substr(name.size() - 4));
}

TEST(FileSystem, ThreadTaggedNamesAreUniqueAndPrivate)
{
    misctest::TestFolder folder("tagged");
    const qnstring dir(folder.WPath() + L"\\");
    const std::wstring built = qnFileSystem::BuildThreadTaggedFileName(dir, qnstring(L"log"), qnstring(L"run_"));
    const std::wstring prefix = folder.WPath() + L"/run_";
    // Fatal on failure, because the substr calls below count from the end of this prefix.
    ASSERT_EQ(0u, built.find(prefix));
    EXPECT_EQ(L".log", built.substr(built.size() - 4));
    // stamp _ process _ thread _ OpenMP thread
    const std::wstring tags = built.substr(prefix.size(), built.size() - prefix.size() - 4);
    // Three underscores part the four tags. The one in "run_" is not counted, as the prefix has
    // been cut off.
    EXPECT_EQ(3, std::count(tags.begin(), tags.end(), L'_')) << qnstring(tags);
    EXPECT_EQ(L"_0", tags.substr(tags.size() - 2)) << "OpenMP thread 0 outside a parallel region";

    // Within one millisecond the names repeat until a file takes one; then the counter moves on.
    // A loaded machine (or a sanitizer) can stretch each pair over a tick, so
    // try for long enough that one pair falls within one.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        // Unlike the Build call above, this one also creates the file, and the second call has to
        // avoid the name just taken.
        const std::wstring first = qnFileSystem::CreateThreadTaggedFile(dir, qnstring(L".log"), qnstring(L"t_"));
        const std::wstring second = qnFileSystem::CreateThreadTaggedFile(dir, qnstring(L".log"), qnstring(L"t_"));
        ASSERT_NE(first, second);
        EXPECT_TRUE(qnFileSystem::FileExists(qnstring(first)));
        EXPECT_TRUE(qnFileSystem::FileExists(qnstring(second)));
        struct stat st{};
        ASSERT_EQ(0, ::stat(std::string(first.begin(), first.end()).c_str(), &st));
        // Readable and writable by the owner alone. The mask drops the file type bits from
        // st_mode.
        EXPECT_EQ(0600u, st.st_mode & 0777u);
        // Cuts off ".log". The counter is put straight after the tags, so a first file "x_0.log"
        // is followed by "x_00.log".
        const std::wstring base = first.substr(0, first.size() - 4);
        if (second == base + L"0.log")
            return; // the same millisecond: the counter was used
    }
    ADD_FAILURE() << "never two names within one millisecond";
}
} // namespace file_name_test
