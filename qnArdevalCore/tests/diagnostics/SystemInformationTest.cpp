/*
 * Checks the text of the system information report against expected lines. A test takes the whole
 * report as a narrow string, splits it into lines and cuts out one section by its header, or calls
 * a single section writer on a string stream. The fixture holds fixed memory figures while a test
 * runs, while processor count, page size and kernel name are asked from the running system. OpenGL
 * answers come from a real offscreen context or from a scripted platform object that takes effect
 * for its own scope.
 */
#include "DiagnosticsTestSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvSystemInformation.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnVersion.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace system_information_test
{
using diagtest::FixedMemoryFigures;
using diagtest::ScriptedGLPlatform;
using GLConstants = ArdevalUtil::qnGLFunctions;

namespace
{
constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

std::string Report()
{
    return misc::WideToAnsi(Ardeval::GetSystemInformationString());
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line feed and yields no extra empty line for a final one, so a trailing
    // line feed can't be seen in the result and has to be checked on the text itself.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines from a header up to the next header (a line not starting with a
// blank).
std::vector<std::string> Section(const std::vector<std::string>& lines, const std::string& header)
{
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : lines)
    {
        // An empty line neither opens nor closes a section. Inside one it is kept, so a stray
        // empty line makes the comparison fail instead of vanishing.
        if (!line.empty() && line[0] != ' ')
        {
            if (inside)
                break;
            // The whole line has to match, and the header becomes the first element of the result.
            // An unknown header gives an empty vector.
            inside = line == header;
        }
        if (inside)
            section.push_back(line);
    }
    return section;
}

std::string Text(const misc::qnstring& text)
{
    return misc::WideToAnsi(text);
}

class SystemInformationTest : public ::testing::Test
{
protected:
    // Neither figure is a whole number of MiB, which pins rounding down: 1000 MiB plus 1048575
    // bytes is one byte short of 1001 MiB and must still print as 1000 MB.
    SystemInformationTest() { m_figures.SetPhysical(3584 * kMiB + 123, 1000 * kMiB + kMiB - 1); }
    FixedMemoryFigures m_figures;
};
} // namespace

TEST_F(SystemInformationTest, SectionsInOrderWithoutACurrentContext)
{
    const std::string report = Report();
    // Has to stop the test here, because back() on an empty string is undefined.
    ASSERT_FALSE(report.empty());
    EXPECT_NE('\n', report.back()) << "no final line feed";
    EXPECT_EQ(std::string::npos, report.find("\n\n"));
    const std::vector<std::string> lines = SplitLines(report);

    std::vector<std::string> headers;
    for (const std::string& line : lines)
    {
        // Guards the index 1 below. On a line of a single blank that index reads the terminating
        // null, which is allowed.
        ASSERT_FALSE(line.empty());
        if (line[0] != ' ')
            headers.push_back(line);
        else
            EXPECT_NE(' ', line[1]) << "one blank before every line: " << line;
    }
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments. A list of one element needs none.
    EXPECT_EQ(
        (std::vector<std::string>{"ARDEVAL", "WINDOWS", "HARDWARE", "MEMORY", "OPENGL", "VIDEO DRIVER"}),
        headers);

    // The expected values come from the misc getters, so the test holds for any build day and
    // configuration. Day and month are compared without leading zeros.
    const std::vector<std::string> build = {
        "ARDEVAL",
        " compile date: " + std::to_string(misc::GetCompileDay()) + "." +
            std::to_string(misc::GetCompileMonth()) + "." + std::to_string(misc::GetCompileYear()),
        " version: " + Text(misc::GetVersionText()),
        " revision: " + Text(misc::GetRevisionText()),
        " release: " + Text(misc::GetReleaseText()),
        " wpo: " + Text(misc::GetWpoText()),
        " configuration: " + Text(misc::GetConfigurationText()),
        " platform: " + Text(misc::GetPlatformText()),
    };
    EXPECT_EQ(build, Section(lines, "ARDEVAL"));

    const std::vector<std::string> hardware = {
        "HARDWARE",
        " OEM ID: 0",
        " #processors: " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)),
        " page size: " + std::to_string(sysconf(_SC_PAGESIZE)),
#if defined(__x86_64__)
        " processor type: 8664",
#else
        " processor type: 0",
#endif
    };
    EXPECT_EQ(hardware, Section(lines, "HARDWARE"));
    EXPECT_EQ((std::vector<std::string>{"MEMORY", " phys. total: 3584 MB", " phys. available: 1000 MB"}),
              Section(lines, "MEMORY"));
    // No context is current in this test, so OPENGL has its one fixed line and VIDEO DRIVER is a
    // bare header, which is also the end of the report.
    EXPECT_EQ((std::vector<std::string>{"OPENGL", " unsupported."}), Section(lines, "OPENGL"));
    EXPECT_EQ(std::vector<std::string>{"VIDEO DRIVER"}, Section(lines, "VIDEO DRIVER"));
    EXPECT_EQ("VIDEO DRIVER", lines.back());
}

TEST_F(SystemInformationTest, OperatingSystemLineNamesTheSystemAndTheKernel)
{
    std::ostringstream out;
    Ardeval::WriteWindowsInformation(out);
    const std::string text = out.str();
    utsname system{};
    ASSERT_EQ(0, uname(&system));
    const std::string kernel = std::string(system.sysname) + " " + system.release;
    const std::string pretty = Ardeval::ReadOsReleasePrettyName("/etc/os-release");
    // Without a pretty name the kernel stands alone, with no leading comma. With name P and kernel
    // K the line reads "P, K".
    const std::string version = pretty.empty() ? kernel : pretty + ", " + kernel;
    // The section writer puts the line feed in front of each line and none at the end. That is how
    // sections can be joined without empty lines or a final line feed.
    EXPECT_EQ("\nWINDOWS\n version: " + version + "\n variant: 64 bit", text);
}

TEST(SystemInformation, PrettyNameIsReadFromOsRelease)
{
    struct Case
    {
        const char* name;
        const char* content;
        const char* pretty;
    };
    // Quotes are stripped, trailing blanks of an unquoted value are dropped and backslash escapes
    // are resolved. The key must match up to the equals sign, so PRETTY_NAME_EXTRA is passed over
    // although it comes first.
    const Case cases[] = {
        {"double quotes", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"single quotes", "PRETTY_NAME='Some Linux 1.0'\n", "Some Linux 1.0"},
        {"unquoted", "PRETTY_NAME=Plain  \n", "Plain"},
        {"escapes", "PRETTY_NAME=\"A \\\"quoted\\\" \\\\ name\"\n", "A \"quoted\" \\ name"},
        {"commented out", "#PRETTY_NAME=\"Hidden\"\nNAME=x\n", ""},
        {"no such key", "NAME=\"Debian\"\n", ""},
        {"similar key", "PRETTY_NAME_EXTRA=\"x\"\nPRETTY_NAME=\"y\"\n", "y"},
    };
    settingstest::TempFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All cases share one path, so each write must replace the previous content. A name left
        // from an earlier case would break those that expect an empty result.
        settingstest::WriteFile(folder.File("os-release"), c.content);
        EXPECT_EQ(c.pretty, Ardeval::ReadOsReleasePrettyName(folder.File("os-release")));
    }
    // A file that can't be opened gives the same empty string as a missing key.
    EXPECT_EQ("", Ardeval::ReadOsReleasePrettyName(folder.File("absent")));
}

TEST_F(SystemInformationTest, OffscreenContextGivesVersionAndDriver)
{
    ArdevalUtil::qnOffscreenGLContext context(16, 16);
    ASSERT_TRUE(context.MakeCurrent());
    const std::string version = diagtest::CurrentGLString(GLConstants::GL_VERSION);
    // Characters 0 and 2 are read below as the major and minor digit, so "2.1 Driver" would give
    // "2.1". This presumes one digit for each.
    ASSERT_GE(version.size(), 3u);
    const std::vector<std::string> lines = SplitLines(Report());
    EXPECT_EQ((std::vector<std::string>{"OPENGL", std::string(" version: ") + version[0] + "." + version[2]}),
              Section(lines, "OPENGL"));
    const std::string name = diagtest::CurrentGLString(GLConstants::GL_VENDOR) + " " +
                             diagtest::CurrentGLString(GLConstants::GL_RENDERER);
    // Unlike the OPENGL section, this one carries the full version string.
    EXPECT_EQ((std::vector<std::string>{"VIDEO DRIVER", " name: " + name, " version: " + version}),
              Section(lines, "VIDEO DRIVER"));
    context.Release();
}

TEST_F(SystemInformationTest, DriverPropertiesThatCannotBeReadOrDoNotFitAreLeftOut)
{
    struct Case
    {
        const char* name;
        const char* vendor;
        std::string renderer;
        const char* version;
        std::vector<std::string> section;
    };
    const std::string long255(255, 'r');
    // A missing vendor leaves no blank before the renderer. The length cases set no vendor, so the
    // name is exactly as long as the renderer: 255 bytes are printed, 256 drop the whole name line
    // instead of cutting it, and the version still follows.
    const Case cases[] = {
        {"all",
         "Vendor",
         "Renderer",
         "2.1 Driver 7",
         {"VIDEO DRIVER", " name: Vendor Renderer", " version: 2.1 Driver 7"}},
        {"no vendor", nullptr, "Renderer", "2.1", {"VIDEO DRIVER", " name: Renderer", " version: 2.1"}},
        {"no version", "Vendor", "Renderer", nullptr, {"VIDEO DRIVER", " name: Vendor Renderer"}},
        {"a name of 256 bytes", nullptr, long255 + "x", "2.1", {"VIDEO DRIVER", " version: 2.1"}},
        {"a name of 255 bytes",
         nullptr,
         long255,
         "2.1",
         {"VIDEO DRIVER", " name: " + long255, " version: 2.1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh platform for each case keeps strings of the previous case from showing up where
        // one is meant to be unset.
        ScriptedGLPlatform gl;
        if (c.vendor != nullptr)
            gl.SetString(GLConstants::GL_VENDOR, c.vendor);
        gl.SetString(GLConstants::GL_RENDERER, c.renderer);
        if (c.version != nullptr)
            gl.SetString(GLConstants::GL_VERSION, c.version);
        std::ostringstream out;
        // The function under test writes no header, and its lines begin with a line feed, so the
        // header has to be in the stream first.
        out << "VIDEO DRIVER";
        EXPECT_TRUE(Ardeval::WriteVideoDriverInformation(out));
        EXPECT_EQ(c.section, SplitLines(out.str()));
    }

    ScriptedGLPlatform gl;
    gl.hasGetString = false;
    std::ostringstream out;
    // Without the string query the result is false and the stream stays untouched, whereas a
    // single unreadable property above still returns true.
    EXPECT_FALSE(Ardeval::WriteVideoDriverInformation(out));
    EXPECT_EQ("", out.str());
    const std::vector<std::string> lines = SplitLines(Report());
    EXPECT_EQ((std::vector<std::string>{"OPENGL", " unsupported."}), Section(lines, "OPENGL"));
}

TEST_F(SystemInformationTest, TheGLLinesComeThroughTheLayerWithAndWithoutAContext)
{
    ScriptedGLPlatform gl;
    gl.SetString(GLConstants::GL_VERSION, "3.1 Scripted");
    gl.SetString(GLConstants::GL_VENDOR, "Vendor");
    std::vector<std::string> lines = SplitLines(Report());
    EXPECT_EQ((std::vector<std::string>{"OPENGL", " version: 3.1"}), Section(lines, "OPENGL"));
    EXPECT_EQ((std::vector<std::string>{"VIDEO DRIVER", " name: Vendor", " version: 3.1 Scripted"}),
              Section(lines, "VIDEO DRIVER"));

    // No context: nothing is looked up, nothing reported.
    gl.hasContext = false;
    diagtest::GLReportPolicy policy(1);
    settingstest::DebugCapture capture;
    // Taken after the first report, which may have counted lookups of its own. Only the second
    // report has to leave the counter unchanged.
    const int lookups = gl.lookups;
    lines = SplitLines(Report());
    EXPECT_EQ((std::vector<std::string>{"OPENGL", " unsupported."}), Section(lines, "OPENGL"));
    EXPECT_EQ(std::vector<std::string>{"VIDEO DRIVER"}, Section(lines, "VIDEO DRIVER"));
    EXPECT_EQ(lookups, gl.lookups);
    EXPECT_EQ("", capture.Text());
}
} // namespace system_information_test
