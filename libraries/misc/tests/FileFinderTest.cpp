#include "MiscTestFolder.h"

#include <misc/qnException.h>
#include <misc/qnFileFinder.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace file_finder_test
{
using misc::qnFileFinder;
using misc::qnstring;

namespace
{
class FileFinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.Path("sub/deep"));
        std::filesystem::create_directories(folder.Path("other"));
        misctest::WriteText(folder.Path("b.txt"), "abc");
        misctest::WriteText(folder.Path("a.txt"), "0123456789");
        misctest::WriteText(folder.Path("c.STL"), "12345");
        misctest::WriteText(folder.Path("sub/part.stl"), "1");
        misctest::WriteText(folder.Path("sub/deep/z.stl"), "1234567");
        misctest::WriteText(folder.Path("sub/notes.txt"), "12");
    }

    std::vector<std::wstring> Relative(const std::vector<qnstring>& paths) const
    {
        const std::wstring root = folder.WPath() + L"/";
        std::vector<std::wstring> out;
        for (const qnstring& p : paths)
        {
            EXPECT_EQ(0u, p.find(root)) << p;
            out.push_back(p.substr(root.size()));
        }
        return out;
    }

    misctest::TestFolder folder{"finder"};
};

using Names = std::vector<std::wstring>;
} // namespace

TEST_F(FileFinderTest, FolderIsNormalisedWhateverTheSeparators)
{
    std::wstring backslashed = folder.WPath() + L"\\";
    for (wchar_t& c : backslashed)
        if (c == L'/')
            c = L'\\';
    qnFileFinder a(folder.WPath(), qnstring(L"*.txt"));
    qnFileFinder b{qnstring(backslashed), qnstring(L"*.txt")};
    EXPECT_EQ(folder.WPath() + L"/", std::wstring(a.GetFolder()));
    EXPECT_EQ(std::wstring(a.GetFolder()), std::wstring(b.GetFolder()));
    ASSERT_TRUE(a.FindFiles(false, qnFileFinder::SortByPath));
    ASSERT_TRUE(b.FindFiles(false, qnFileFinder::SortByPath));
    EXPECT_EQ(a.GetFiles(), b.GetFiles());
    EXPECT_EQ((Names{L"a.txt", L"b.txt"}), Relative(a.GetFiles()));
}

TEST_F(FileFinderTest, SortModes)
{
    qnFileFinder byPath(folder.WPath(), qnstring(L"?.txt"));
    byPath.FindFiles(false, qnFileFinder::SortByPath);
    EXPECT_EQ((Names{L"a.txt", L"b.txt"}), Relative(byPath.GetFiles()));

    qnFileFinder bySize(folder.WPath(), qnstring(L"*.txt"));
    bySize.FindFiles(false, qnFileFinder::SortBySize);
    EXPECT_EQ((Names{L"b.txt", L"a.txt"}), Relative(bySize.GetFiles()));

    qnFileFinder byTime(folder.WPath(), qnstring(L"*.txt"));
    EXPECT_TRUE(byTime.FindFiles(false, qnFileFinder::SortByCreationTime));
    EXPECT_EQ(2u, byTime.GetFiles().size());

    qnFileFinder bad(folder.WPath(), qnstring(L"*.txt"));
    try
    {
        bad.FindFiles(false, 4);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(L"qnFileFinder::SortFiles -> Unknown sort mode", std::wstring(e.GetMessage()));
    }
    std::vector<qnstring> more;
    try
    {
        bad.MergeFiles(more, 0);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(L"qnFileFinder::MergeFiles -> Unknown sort mode", std::wstring(e.GetMessage()));
    }
}

TEST_F(FileFinderTest, SystemMatchingIgnoresCase)
{
    qnFileFinder f(folder.WPath(), qnstring(L"*.stl"));
    f.FindFiles(false, qnFileFinder::SortByPath);
    EXPECT_EQ((Names{L"c.STL"}), Relative(f.GetFiles()));

    qnFileFinder all(folder.WPath());
    all.FindFiles(false, qnFileFinder::SortByPath);
    EXPECT_EQ((Names{L"a.txt", L"b.txt", L"c.STL"}), Relative(all.GetFiles())) << "no pattern means every file";
    EXPECT_EQ((Names{L"other", L"sub"}), Relative(all.GetFolders())) << "immediate folders only";
}

TEST_F(FileFinderTest, RecursiveSearchMergesSubFolders)
{
    qnFileFinder f(folder.WPath(), qnstring(L"*.stl"));
    ASSERT_TRUE(f.FindFiles(true, qnFileFinder::SortByPath));
    EXPECT_EQ((Names{L"c.STL", L"sub/deep/z.stl", L"sub/part.stl"}), Relative(f.GetFiles()));
    EXPECT_EQ((Names{L"other", L"sub", L"sub/deep"}), Relative(f.GetFolders()));

    qnFileFinder bySize(folder.WPath(), qnstring(L"*.stl"));
    bySize.AddPattern(qnstring(L"*.txt"));
    bySize.FindFiles(true, qnFileFinder::SortBySize);
    EXPECT_EQ((Names{L"sub/part.stl", L"sub/notes.txt", L"b.txt", L"c.STL", L"sub/deep/z.stl", L"a.txt"}),
              Relative(bySize.GetFiles()));
}

TEST_F(FileFinderTest, SearchingTwiceListsEverythingTwice)
{
    qnFileFinder f(folder.WPath(), qnstring(L"*.txt"));
    f.FindFiles(false, qnFileFinder::SortByPath);
    f.FindFiles(false, qnFileFinder::SortByPath);
    EXPECT_EQ((Names{L"a.txt", L"a.txt", L"b.txt", L"b.txt"}), Relative(f.GetFiles()));
}

TEST_F(FileFinderTest, MissingFolderFindsNothing)
{
    qnFileFinder f(folder.WPath("missing"), qnstring(L"*"));
    EXPECT_FALSE(f.FindFiles(true, qnFileFinder::SortByPath));
    EXPECT_FALSE(f.FindFolders(true));
}

TEST(FileFinderMatches, OwnWildcardRules)
{
    struct Case
    {
        const wchar_t* pattern;
        const wchar_t* path;
        bool match;
    };
    const Case cases[] = {
        {L"*", L"/x/anything", true},
        {L"*", L"a.b.c", true},
        {L"*.*", L"/x/noext", false},
        {L"*.*", L"/x/with.ext", true},
        {L"ab*.txt", L"abc.txt", true},
        {L"ab*.txt", L"xab.txt", false},
        {L"ab*.txt", L"ab.txt", true},
        {L"ab*.txt", L"abc.TXT", false},
        {L"*xyz", L"ab", false},
        {L"*xyz", L"abxyz", true},
        {L"*.stl", L"C:\\parts\\gear.stl", true},
        {L"*.stl", L"gear.STL", false},
        {L"gear.*", L"gear.stl", true},
        {L"gear.*", L"gear", false},
        {L"a*a.txt", L"a.txt", true}, // front and back may overlap
        {L"part.stl", L"/p/part.stl", true},
        {L"part.stl", L"/p/part2.stl", false},
    };
    for (const Case& c : cases)
    {
        const qnFileFinder f(qnstring(L"/x"), qnstring(c.pattern));
        EXPECT_EQ(c.match, f.Matches(qnstring(c.path))) << qnstring(c.pattern) << " on " << qnstring(c.path);
    }
    qnFileFinder several(qnstring(L"/x"), qnstring(L"*.stl"));
    several.AddPattern(qnstring(L"*.txt"));
    EXPECT_TRUE(several.Matches(qnstring(L"a.txt")));
    EXPECT_FALSE(several.Matches(qnstring(L"a.bin")));
    EXPECT_FALSE(qnFileFinder().Matches(qnstring(L"a.bin"))) << "no pattern matches nothing";
}

TEST(FileFinderMatches, SystemPatterns)
{
    struct Case
    {
        const wchar_t* name;
        const wchar_t* pattern;
        bool match;
    };
    const Case cases[] = {
        {L"Part.STL", L"*.stl", true}, {L"noext", L"*.*", true}, {L"a.b", L"*.*", true},
        {L"abc", L"a?c", true},        {L"ac", L"a?c", false},   {L"abc.txt", L"*c.t*", true},
        {L"x", L"", false},            {L"", L"*", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.match, qnFileFinder::MatchesSystemPattern(c.name, c.pattern))
            << qnstring(c.name) << " / " << qnstring(c.pattern);
}
} // namespace file_finder_test
