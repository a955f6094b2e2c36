/*
 * Compares the build settings of the caller with those recorded in a qnCompatibilityChecker and
 * checks how a difference is reported. Check(false) throws the report as a runtime_error, while
 * Check(true) first puts it to a message handler and throws if the answer is Cancel. The fixture
 * installs a recording handler in place of the real box and clears the shown mark, which the
 * checkers share, so it has to be reset around each test. The last test pins the version texts and
 * numbers.
 */
#include <misc/qnCompatibilityChecker.h>
#include <misc/qnVersion.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace compatibility_checker_test
{
using misc::qnCompatibilityChecker;

namespace
{
// RecordBox is a free function without an object of its own, so its answer and what it saw are
// kept here. SetUp resets the count and the answer but not the two texts, which therefore mean
// something only after a box was counted.
int g_boxes = 0;
int g_answer = qnCompatibilityChecker::ResultOk;
std::string g_caption;
std::string g_text;

int RecordBox(const char* caption, const char* text, bool)
{
    ++g_boxes;
    g_caption = caption;
    g_text = text;
    return g_answer;
}

class CompatibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler belongs to the class and not to one checker; the previous one is kept so
        // that TearDown can put it back.
        previous = qnCompatibilityChecker::SetMessageHandler(&RecordBox);
        qnCompatibilityChecker::ResetMessageShown();
        g_boxes = 0;
        g_answer = qnCompatibilityChecker::ResultOk;
    }
    void TearDown() override
    {
        qnCompatibilityChecker::SetMessageHandler(previous);
        qnCompatibilityChecker::ResetMessageShown();
    }
    qnCompatibilityChecker::MessageHandler previous = nullptr;
};

const char* const kClosing = "Make sure you are not mixing debug and release DLLs or Assemblies.\nPlease contact "
                             "Kolvane Support if you need advice on how to resolve the incompatibilities, thank you!";
} // namespace

TEST_F(CompatibilityTest, MatchingSettingsPassSilentlyWhateverTheRevision)
{
    qnCompatibilityChecker same;
    EXPECT_NO_THROW(same.Check(false));
    // A revision that differs is no reason to fail by itself, with or without a box.
    qnCompatibilityChecker otherRevision(misc::CurrentBuildSettings(), 1);
    EXPECT_NO_THROW(otherRevision.Check(false));
    EXPECT_NO_THROW(otherRevision.Check(true));
    EXPECT_EQ(0, g_boxes);
}

TEST_F(CompatibilityTest, StringSizeMismatchThrowsItsParagraph)
{
    misc::qnBuildSettings recorded = misc::CurrentBuildSettings();
    // "Your setting" in the text is the caller's value and "compiled value" the recorded one. The
    // revision passed below matches, so the whole text is this one paragraph and the closing
    // words.
    recorded.stringSize = 40;
    qnCompatibilityChecker checker(recorded, misc::GetRevision());
    try
    {
        checker.Check(false);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string("Size of string Mismatch!\nYour setting: 32, Kolvane compiled value: 40\n\n") + kClosing,
                  e.what());
    }
    EXPECT_EQ(0, g_boxes);
}

TEST_F(CompatibilityTest, ParagraphsComeInOrderWithTheRevisionLast)
{
    misc::qnBuildSettings caller = misc::CurrentBuildSettings();
    misc::qnBuildSettings recorded = caller;
    recorded.compilerVersion = 1800;
    // Picks a value that differs from the caller's in either configuration.
    recorded.configuration = caller.configuration == 0 ? 1 : 0;
    recorded.iteratorSize = 16;
    const qnCompatibilityChecker checker(recorded, 7);
    const std::string report = checker.ComposeReport(caller);
    const std::size_t compiler = report.find("Visual Studio Version Mismatch!\nYour compiler: g++ ");
    const std::size_t config = report.find("DEBUG / RELEASE Mismatch!\nYour configuration is: ");
    const std::size_t iterator = report.find("Size of vector<double>::iterator Mismatch!\nYour setting: 8, Kolvane compiled value: 16");
    const std::size_t revision = report.find("Revision of Kolvane-Library Mismatch! (Not critical)\nExpected: 465693, Kolvane compiled with: 7");
    EXPECT_NE(std::string::npos, report.find("Kolvane compiled with: Unknown Version"));
    // The positions are compared further down; a paragraph that was not found would give npos, the
    // largest value, and could pass as coming last.
    ASSERT_NE(std::string::npos, compiler) << report;
    ASSERT_NE(std::string::npos, config) << report;
    ASSERT_NE(std::string::npos, iterator) << report;
    ASSERT_NE(std::string::npos, revision) << report;
    EXPECT_LT(compiler, config);
    EXPECT_LT(config, iterator);
    EXPECT_LT(iterator, revision);
    // The last occurrence of the closing words starts exactly their length before the end, so
    // nothing follows them.
    EXPECT_EQ(report.size() - std::string(kClosing).size(), report.rfind(kClosing));
}

TEST_F(CompatibilityTest, OnlyTheFirstMismatchShowsAMessage)
{
    misc::qnBuildSettings recorded = misc::CurrentBuildSettings();
    recorded.vectorSize = 32;
    qnCompatibilityChecker first(recorded, misc::GetRevision());
    first.SetShowOnce(true);
    // The handler answers OK, so the mismatch is ignored and Check returns.
    EXPECT_NO_THROW(first.Check(true));
    EXPECT_EQ(1, g_boxes);
    EXPECT_EQ("Incompatible Kolvane-Version!", g_caption);
    EXPECT_NE(std::string::npos, g_text.find("\n\nPress OK to ignore the error or Cancel to quit!"));
    // A new object with the same mismatch stays silent, because the mark left by the first box is
    // shared and this one also asks for show-once.
    qnCompatibilityChecker second(recorded, misc::GetRevision());
    second.SetShowOnce(true);
    EXPECT_NO_THROW(second.Check(true));
    EXPECT_EQ(1, g_boxes);

    g_answer = qnCompatibilityChecker::ResultCancel;
    qnCompatibilityChecker insistent(recorded, misc::GetRevision());
    EXPECT_THROW(insistent.Check(true), std::runtime_error) << "without show-once it asks again; Cancel throws";
    EXPECT_EQ(2, g_boxes);
}

TEST_F(CompatibilityTest, InformationMessageAndCompilerNames)
{
    qnCompatibilityChecker checker;
    EXPECT_EQ(qnCompatibilityChecker::ResultOk, checker.ShowMessage("note", false));
    EXPECT_EQ("Compilation Settings", g_caption);
    EXPECT_EQ("note", g_text);
    EXPECT_EQ("Unknown Version", misc::GetCompilerVersionName(1800));
    EXPECT_EQ("Unknown Version", misc::GetCompilerVersionName(-1));
    // The number is major * 10000 + minor * 100 + patch: 120200 gives 12, 2 and 0.
    EXPECT_EQ("g++ 12.2.0", misc::GetCompilerVersionName(120200));
}

TEST(Version, FixedTexts)
{
    // These values are constants and do not follow the day or the compiler of the build; the
    // revision has to agree with the number inside the revision text.
    EXPECT_EQ(465693, misc::GetRevision());
    EXPECT_EQ(L"Revision: 465693, x64", std::wstring(misc::GetRevisionText()));
    EXPECT_EQ(L"2016, 04, 0", std::wstring(misc::GetReleaseText()));
    EXPECT_EQ(26, misc::GetCompileDay());
    EXPECT_EQ(2, misc::GetCompileMonth());
    EXPECT_EQ(2016, misc::GetCompileYear());
    EXPECT_EQ(L"ReleaseUnicode", std::wstring(misc::GetConfigurationText()));
    EXPECT_EQ(L"x64", std::wstring(misc::GetPlatformText()));
    EXPECT_EQ(L"N/A", std::wstring(misc::GetWpoText()));
    EXPECT_FALSE(misc::GetVersionText().empty());
}
} // namespace compatibility_checker_test
