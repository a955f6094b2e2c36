/*
 * Checks how ReadIniString looks up a key in an INI file, against small files written byte for
 * byte into a fresh folder. The fixture writes one settings file before a test runs and keeps its
 * wide path. Read passes that path along, so a test that assigns path sends its later reads to
 * another file. A lookup that finds nothing shows up as the fallback text.
 */
#include "MiscTestFolder.h"

#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace ini_file_test
{
using misc::qnstring;
using misc::ReadIniString;

namespace
{
class IniTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        misctest::WriteText(folder.Path("settings.ini"),
                            "; a comment line\r\n"
                            "top=outside any section\r\n"
                            "[General]\r\n"
                            "  LogLevel  =   3   \r\n"
                            "Name=\"  quoted text  \"\r\n"
                            "Single='x'\r\n"
                            "Mixed=\"a'\r\n"
                            "Empty=\r\n"
                            "NoValue\r\n"
                            ";Hidden=1\r\n"
                            "Long=0123456789\r\n"
                            "Twice=first\r\n"
                            "Twice=second\r\n"
                            "\r\n"
                            "[ Other ]\n"
                            "LogLevel=7\n"
                            "[general]\n"
                            "Late=never read\n");
        path = folder.WPath("settings.ini");
    }

    std::wstring Read(const wchar_t* section, const wchar_t* key, std::uint32_t max = 255,
                      const wchar_t* fallback = L"default")
    {
        return ReadIniString(qnstring(section), qnstring(key), qnstring(fallback), qnstring(path), max);
    }

    misctest::TestFolder folder{"ini"};
    std::wstring path;
};
} // namespace

TEST_F(IniTest, PrivateProfileRules)
{
    struct Case
    {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    // An empty value counts as found and gives an empty string, while a line without '=' gives the
    // fallback. Quotes go only as a matching pair, so "a' stays whole. Of the two sections that
    // differ only in case the first is searched, hence Late is not found.
    const Case cases[] = {
        {L"General", L"LogLevel", L"3"},
        {L"GENERAL", L"loglevel", L"3"},
        {L"General", L"Name", L"  quoted text  "},
        {L"General", L"Single", L"x"},
        {L"General", L"Mixed", L"\"a'"},
        {L"General", L"Empty", L""},
        {L"General", L"NoValue", L"default"},
        {L"General", L"Hidden", L"default"},
        {L"General", L"Twice", L"first"},
        {L"General", L"Late", L"default"},
        {L"General", L"top", L"default"},
        {L"Other", L"LogLevel", L"7"},
        {L"Missing", L"LogLevel", L"default"},
        {L"General", L"Missing", L"default"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(c.value), Read(c.section, c.key)) << qnstring(c.section) << "/" << qnstring(c.key);
}

TEST_F(IniTest, LengthLimitAndDefaults)
{
    // The limit counts a terminating character: 6 leaves room for five digits, 11 for all ten, and
    // 0 gives an empty string. The fallback is cut the same way, so 4 turns default into def.
    EXPECT_EQ(L"01234", Read(L"General", L"Long", 6));
    EXPECT_EQ(L"", Read(L"General", L"Long", 0));
    EXPECT_EQ(L"0123456789", Read(L"General", L"Long", 11));
    EXPECT_EQ(L"def", Read(L"General", L"Missing", 4, L"default"));
    EXPECT_EQ(L"  lead", Read(L"General", L"Missing", 255, L"  lead  ")) << "trailing blanks of the default go";
    path = folder.WPath("absent.ini");
    EXPECT_EQ(L"default", Read(L"General", L"LogLevel"));
}

TEST_F(IniTest, NameWithoutFolderIsTakenFromTheCurrentFolder)
{
    char previous[4096];
    ASSERT_NE(nullptr, ::getcwd(previous, sizeof(previous)));
    ASSERT_EQ(0, ::chdir(folder.Path().c_str()));
    // The working folder belongs to the whole process and the test folder may have a relative
    // path, so the old folder is restored before the fixture removes its files.
    const std::wstring value = ReadIniString(qnstring(L"general"), qnstring(L"LOGLEVEL"), qnstring(L"none"),
                                             qnstring(L"settings.ini"), 255);
    ASSERT_EQ(0, ::chdir(previous));
    EXPECT_EQ(L"3", value);
}

TEST_F(IniTest, Utf16FilesAreRead)
{
    const std::u16string text = u"\xFEFF[S]\r\nKey = Gr\u00FC\u00DFe\r\n";
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text)
    {
        // Low byte first, so 0xFEFF becomes FF FE and the file is little-endian UTF-16 with a
        // mark.
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    misctest::WriteBytes(folder.Path("wide.ini"), bytes);
    path = folder.WPath("wide.ini");
    EXPECT_EQ(L"Gr\u00FC\u00DFe", Read(L"s", L"KEY"));
}
} // namespace ini_file_test
