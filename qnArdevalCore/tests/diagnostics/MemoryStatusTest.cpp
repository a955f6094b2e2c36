/*
 * Checks the paging file verdict and the memory report against figures the tests choose
 * themselves. A FixedMemoryFigures object replaces the machine's figures while it lives, so each
 * expected number follows from the values set a few lines above it. The report is written only
 * with ShowDebugMessages set in the settings, so its test runs once without the setting and once
 * with it.
 */
#include "DiagnosticsTestSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/diagnostics/qnMemoryStatus.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace memory_status_test
{
using diagtest::FixedMemoryFigures;
using settingstest::CountingHandler;
using settingstest::DebugCapture;
using settingstest::SettingsTest;

namespace
{
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
} // namespace

TEST(MemoryStatus, PageFileCheckAnswersByTheShareOfThePagingFile)
{
    struct Case
    {
        const char* name;
        std::uint64_t total;
        std::uint64_t available;
        std::uint64_t requested;
        std::int32_t answer;
    };
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // The limit is total / 100 * 85 in integers: 1000099 gives 10000 * 85 = 850000, not 850084.
    // The load is the memory in use plus the request: 600000 + 250000 reaches 850000 and answers
    // 1. With 999990 bytes in use the largest request would wrap round to 999989 and answer 1, so
    // 3 shows that the sum does not overflow.
    const Case cases[] = {
        {"just below 85 %", 1000000, 1000000, 849999, 0},
        {"exactly 85 % is not below it", 1000000, 1000000, 850000, 1},
        {"85 % after the integer division by 100", 1000099, 1000099, 850000, 1},
        {"below that after the division", 1000099, 1000099, 849999, 0},
        {"in use and requested together", 1000000, 400000, 250000, 1},
        {"in use and requested just below the limit", 1000000, 400000, 249999, 0},
        {"just below the paging file", 1000000, 1000000, 999999, 1},
        {"the whole paging file", 1000000, 1000000, 1000000, 2},
        {"in use and requested fill it", 1000000, 400000, 400000, 2},
        {"one byte more than the paging file", 1000000, 1000000, 1000001, 3},
        {"a request near 2^64", 1000000, 1000000, max - 10, 3},
        {"the largest request with memory in use", 1000000, 10, max, 3},
        {"no paging file at all", 0, 0, 1, 3},
        {"nothing on nothing", 0, 0, 0, 2},
    };
    FixedMemoryFigures figures;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        figures.SetPagingFile(c.total, c.available);
        EXPECT_EQ(c.answer, Ardeval::CheckPageFileMemory(c.requested, 85));
    }
}

TEST_F(SettingsTest, MemoryStatusLogsTenMessagesInWholeKilobytes)
{
    FixedMemoryFigures figures;
    // The extra 1023 bytes must vanish in the division by 1024: 3 GiB + 1023 is logged as 3145728.
    // The used memory comes from the paging file figures, 24 - 10 = 14 GiB or 14680064 KBytes.
    figures.SetPhysical(8 * kGiB, 3 * kGiB + 1023);
    figures.SetPagingFile(24 * kGiB, 10 * kGiB);
    figures.status.dwMemoryLoad = 62;
    figures.status.ullTotalVirtual = std::uint64_t(1) << 47;
    figures.status.ullAvailVirtual = (std::uint64_t(1) << 47) - 2048;
    figures.status.ullAvailExtendedVirtual = 0;

    DebugCapture capture;
    Ardeval::LogMemoryStatus();
    EXPECT_EQ("", capture.Text()) << "nothing without ShowDebugMessages";

    // Settings count from here on; the capture is cleared so that the lines below stem from the
    // second call alone.
    WriteIni("[DebugEngine]\nShowDebugMessages=1\n");
    CountingHandler handler;
    Register(&handler);
    capture.Clear();
    Ardeval::LogMemoryStatus();
    std::vector<std::string> files;
    const std::vector<std::string> lines = diagtest::DebugLineTexts(capture.Text(), &files);
    const std::vector<std::string> expected = {
        "Memorystatus:\n",
        "Total used memory            = 14680064 KBytes.\n\n",
        "62 percent of memory is in use.\n\n",
        "TotalPhys            = 8388608 total Kbytes of physical memory.\n",
        "AvailPhys            = 3145728 free Kbytes of physical memory.\n\n",
        "TotalPageFile        = 25165824 total Kbytes of paging file.\n",
        "AvailPageFile        = 10485760 free Kbytes of paging file.\n\n",
        "TotalVirtual         = 137438953472 total Kbytes of virtual memory.\n",
        "AvailVirtual         = 137438953470 free Kbytes of virtual memory.\n\n",
        "AvailExtendedVirtual = 0 free Kbytes of extended memory.\n",
    };
    EXPECT_EQ(expected, lines);
    // The source file named with a message is part of the debug line, so it is checked for every
    // line.
    for (const std::string& file : files)
        EXPECT_EQ("qnMemoryStatus.cpp", file);
}
} // namespace memory_status_test
