/*
 * Checks exclusive file creation and the two folder lookups against the real file system and
 * environment. The file name carries the process id, so parallel runs do not collide.
 */
#include <platform/Files.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace files_test
{
TEST(PlatformFiles, ExclusiveCreationIsPrivateAndRefusesTakenNames)
{
    const std::string folder = platform::TempFolder();
    const std::string path = folder + "/qn_exclusive_" + std::to_string(::getpid());
    ::unlink(path.c_str());
    ASSERT_EQ(0, platform::CreateExclusiveFile(path));
    struct stat st{};
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    // Mode 0600 has no group or other bits, so an ordinary umask takes nothing from it.
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_EQ(EEXIST, platform::CreateExclusiveFile(path));
    EXPECT_EQ(-1, platform::OpenExclusiveFile(path));
    ::unlink(path.c_str());
    EXPECT_EQ(ENOENT, platform::CreateExclusiveFile(folder + "/no/such/folder/file"));
}

TEST(PlatformFiles, TempFolderFromTmpdir)
{
    const char* saved = std::getenv("TMPDIR");
    // A copy is needed because setenv may invalidate the pointer that getenv returned.
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", "/some/where/", 1);
    EXPECT_EQ("/some/where", platform::TempFolder());
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ("/tmp", platform::TempFolder());
    ::unsetenv("TMPDIR");
    EXPECT_EQ("/tmp", platform::TempFolder());
    // If the variable was unset at the start, the unsetenv above has already restored that state.
    if (saved != nullptr)
        ::setenv("TMPDIR", keep.c_str(), 1);
}

TEST(PlatformFiles, ProgramFolderHoldsTheProgram)
{
    const std::string folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ('/', folder.back());
    struct stat st{};
    // Holds as long as the test executable is named qnplatform_tests.
    EXPECT_EQ(0, ::stat((folder + "qnplatform_tests").c_str(), &st));
}
} // namespace files_test
