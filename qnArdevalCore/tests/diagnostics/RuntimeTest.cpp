#include "DiagnosticsTestSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvRuntime.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace runtime_test
{
using diagtest::DebugLineTexts;
using diagtest::FixedMemoryFigures;
using settingstest::CountingHandler;
using settingstest::DebugCapture;
using settingstest::SettingsTest;

namespace
{
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

// Fixed figures, the process-wide limit put back afterwards, and settings
// read from the test's own file.
class MemoryLoadTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The limit outlives a test, so it is kept here and restored in TearDown; otherwise a test
        // that leaves 0.5 behind would change the outcome of those after it.
        m_limit = Ardeval::GetMemoryLoadLimit();
    }
    void TearDown() override
    {
        Ardeval::SetMemoryLoadLimit(m_limit);
        SettingsTest::TearDown();
    }

    // Replaces the settings file and registers the handler. A test that calls this a second time
    // releases the handler first, as the loops below do at the end of each round.
    void UseSettings(const std::string& debugEngine)
    {
        WriteIni("[DebugEngine]\n" + debugEngine);
        Register(&m_handler);
    }

    // A paging file of 100 MiB with the given percentage committed: every
    // such load is exact in float.
    void SetCommittedPercent(std::uint64_t percent)
    {
        // The percentage must not exceed 100, since the subtraction is unsigned. For 95 the
        // available part is 5 MiB, and 95 MiB / 100 MiB as floats rounds to the same value as
        // 0.95f, which lets a test hit the limit exactly.
        m_figures.SetPagingFile(100 * kMiB, (100 - percent) * kMiB);
    }

    // The message of the exception CheckMemoryLoad throws, "" without one.
    static std::wstring CheckMessage(const char* caller = "Ardeval::qnvTest::Caller")
    {
        try
        {
            Ardeval::CheckMemoryLoad(misc::qnstring(caller));
        }
        catch (const misc::qnException& e)
        {
            // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that
            // returns a value.
            EXPECT_EQ(0, e.GetCode());
            return e.GetMessage();
        }
        return std::wstring();
    }

    // As a member it is in place before SetUp runs and until after TearDown, so the fixed figures
    // cover the whole test body.
    FixedMemoryFigures m_figures;
    // A member because UseSettings registers its address and the tests release the same object
    // later.
    CountingHandler m_handler;
    float m_limit = 0.0f;
};

const std::wstring kCriticallyLow = L"Memory critically low.";
} // namespace

TEST_F(MemoryLoadTest, DefaultLimitIsInclusiveAndTheCheckLogsBeforeItThrows)
{
    UseSettings("ShowDebugMessages=1\n");
    EXPECT_EQ(0.95f, Ardeval::GetMemoryLoadLimit());
    DebugCapture capture;
    SetCommittedPercent(95);
    EXPECT_EQ(L"", CheckMessage()) << "a load equal to the limit passes";
    EXPECT_EQ("", capture.Text());

    // One percent above the limit is enough to fail. The line is logged before the exception
    // leaves the check, with the load in six decimals and the caller's name as passed in.
    SetCommittedPercent(96);
    EXPECT_EQ(kCriticallyLow, CheckMessage());
    std::vector<std::string> files;
    const std::vector<std::string> lines = DebugLineTexts(capture.Text(), &files);
    ASSERT_EQ(1u, lines.size()) << capture.Text();
    EXPECT_EQ("Memory load: 0.960000 Called from: Ardeval::qnvTest::Caller", lines[0]);
    EXPECT_EQ("qnvRuntime.cpp", files[0]);
}

TEST_F(MemoryLoadTest, WithoutDebugMessagesTheCheckThrowsSilently)
{
    // No settings are written here, so debug messages stay off while the exception is still
    // thrown.
    DebugCapture capture;
    SetCommittedPercent(100);
    EXPECT_EQ(kCriticallyLow, CheckMessage());
    EXPECT_EQ("", capture.Text());
}

TEST_F(MemoryLoadTest, SetLimitStoresTheAbsoluteValue)
{
    // The sign is dropped: -0.5 becomes a limit of 0.5, which 50 % committed still passes and 51 %
    // exceeds.
    Ardeval::SetMemoryLoadLimit(-0.5f);
    EXPECT_EQ(0.5f, Ardeval::GetMemoryLoadLimit());
    SetCommittedPercent(50);
    EXPECT_EQ(L"", CheckMessage());
    SetCommittedPercent(51);
    EXPECT_EQ(kCriticallyLow, CheckMessage());
}

TEST_F(MemoryLoadTest, MaxMemoryLoadOverridesTheLimitWhateverItsSize)
{
    struct Case
    {
        const char* setting;
        std::uint64_t committed;
        bool fails;
    };
    // The setting is compared as it stands, without the absolute value SetMemoryLoadLimit takes.
    // At 2.0 even a load of 1.0 passes, and at -1 a load of 0 already fails.
    const Case cases[] = {
        {"MaxMemoryLoad=2.0\n", 100, false},
        {"MaxMemoryLoad=0.5\n", 50, false},
        {"MaxMemoryLoad=0.5\n", 60, true},
        {"MaxMemoryLoad=-1\n", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.setting) + " committed " + std::to_string(c.committed));
        UseSettings(c.setting);
        SetCommittedPercent(c.committed);
        EXPECT_EQ(c.fails ? kCriticallyLow : L"", CheckMessage());
        // The handler must be free again before the next round registers it with new settings.
        Release(&m_handler);
    }
}

// The headroom is the available physical memory less the share the limit reserves. For 0.95 that
// is 3000 - 0.05 * 8192 = 2590.4 MiB, for 0.5 it is 3000 - 4096 = -1096 MiB. Values outside 0 to 1
// fall back to the stored limit, although CheckMemoryLoad accepts them; both ends of the range
// count as inside.
TEST_F(MemoryLoadTest, HeadroomTakesMaxMemoryLoadOnlyInsideTheUnitRange)
{
    m_figures.SetPhysical(8192 * kMiB, 3000 * kMiB);
    const float total = 8192.0f * kMiB;
    const float available = 3000.0f * kMiB;
    struct Case
    {
        const char* setting;
        float limit;
    };
    const Case cases[] = {
        {"", 0.95f},
        {"MaxMemoryLoad=2.0\n", 0.95f},
        {"MaxMemoryLoad=-0.25\n", 0.95f},
        {"MaxMemoryLoad=0.5\n", 0.5f},
        {"MaxMemoryLoad=0\n", 0.0f},
        {"MaxMemoryLoad=1\n", 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setting);
        UseSettings(c.setting);
        // The comparison is exact, so the expected value is worked out in float and in this order
        // of operations; an equivalent formula could round differently.
        EXPECT_EQ(available - (1.0f - c.limit) * total, Ardeval::GetMemoryHeadroom());
        Release(&m_handler);
    }
    UseSettings("MaxMemoryLoad=0.5\n");
    EXPECT_EQ(available - 0.5f * total, Ardeval::GetMemoryHeadroom());
    // 1000 - 4096 leaves -3096 MiB: the result is not cut off at zero.
    m_figures.SetPhysical(8192 * kMiB, 1000 * kMiB);
    EXPECT_LT(Ardeval::GetMemoryHeadroom(), 0.0f) << "negative once the limit is exceeded";
}

TEST_F(MemoryLoadTest, WithoutVirtualMemoryCommittedMemoryIsMeasuredAgainstPhysicalMemory)
{
    UseSettings("DisableVirtualMemory=1\n");
    // 250 MiB committed on 100 MiB of physical memory: a load of 2.5.
    m_figures.SetPhysical(100 * kMiB, 10 * kMiB);
    // Committed is 300 - 50 = 250 MiB, taken from the paging file even though it is divided by the
    // physical total. The 10 MiB of available physical memory play no part: they would give a load
    // of 0.9, which passes the limit of 0.95 below.
    m_figures.SetPagingFile(300 * kMiB, 50 * kMiB);
    // Limits just under and at 2.5 show that the load is not clamped to 1 in this mode; a clamped
    // load would pass at 2.4.
    Ardeval::SetMemoryLoadLimit(2.4f);
    EXPECT_EQ(kCriticallyLow, CheckMessage());
    Ardeval::SetMemoryLoadLimit(2.5f);
    EXPECT_EQ(L"", CheckMessage());
    Ardeval::SetMemoryLoadLimit(0.95f);
    EXPECT_EQ(kCriticallyLow, CheckMessage());

    // The same figures with virtual memory: 250 of 300 MiB.
    Release(&m_handler);
    // The default limit of 0.95 set above still applies, and 250 / 300 is about 0.83.
    UseSettings("");
    EXPECT_EQ(L"", CheckMessage());
    EXPECT_FLOAT_EQ(250.0f / 300.0f, Ardeval::ComputeMemoryLoad());
}

TEST_F(MemoryLoadTest, CommitLoadOutsideTheUnitRangeIsLoggedAndClamped)
{
    UseSettings("ShowDebugMessages=1\n");
    struct Case
    {
        const char* name;
        std::uint64_t total;
        std::uint64_t available;
        bool readable;
        float load;
        const char* logged;
    };
    // More available than in total gives (100 - 200) / 100 = -1, which is logged unclamped and
    // then returned as 0. A zero total answers 0 without a division or a message. The unreadable
    // case would be a full load of 1 if its figures were used, so 0 shows that they were not.
    const Case cases[] = {
        {"a quarter committed", 400, 300, true, 0.25f, nullptr},
        {"more available than in total", 100, 200, true, 0.0f,
         "Error computing memory load. Load: -1.000000"},
        {"nothing committed", 100, 100, true, 0.0f, nullptr},
        {"all committed", 100, 0, true, 1.0f, nullptr},
        {"a zero paging file", 0, 0, true, 0.0f, nullptr},
        {"an unreadable status", 100, 0, false, 0.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_figures.SetPagingFile(c.total, c.available);
        m_figures.statusReadable = c.readable;
        // A new capture for each case, so a message from an earlier one cannot be counted here.
        DebugCapture capture;
        EXPECT_EQ(c.load, Ardeval::ComputeMemoryLoad());
        const std::vector<std::string> lines = DebugLineTexts(capture.Text());
        if (c.logged == nullptr)
            EXPECT_TRUE(lines.empty()) << capture.Text();
        else
            EXPECT_EQ(std::vector<std::string>{c.logged}, lines);
    }
}

TEST_F(MemoryLoadTest, MemoryInfoCopiesBothRecordsAndZeroFillsAFailedOne)
{
    m_figures.SetPhysical(4096, 1024);
    m_figures.status.dwMemoryLoad = 75;
    m_figures.counters.WorkingSetSize = 77;
    m_figures.counters.PageFaultCount = 5;
    Ardeval::qnvMemoryInfo info;
    Ardeval::GetMemoryInfo(info);
    EXPECT_EQ(4096u, info.MemoryStatus.ullTotalPhys);
    EXPECT_EQ(1024u, info.MemoryStatus.ullAvailPhys);
    EXPECT_EQ(75u, info.MemoryStatus.dwMemoryLoad);
    EXPECT_EQ(77u, info.ProcessCounters.WorkingSetSize);
    EXPECT_EQ(5u, info.ProcessCounters.PageFaultCount);

    // The two records fail independently: the status stays filled while the counters are cleared.
    // The same info object is used again, so the 77 and 5 of the first call must be overwritten.
    // The size field cb is set even then, so a failed record is not zero in every field.
    m_figures.countersReadable = false;
    Ardeval::GetMemoryInfo(info);
    EXPECT_EQ(4096u, info.MemoryStatus.ullTotalPhys);
    EXPECT_EQ(0u, info.ProcessCounters.WorkingSetSize);
    EXPECT_EQ(0u, info.ProcessCounters.PageFaultCount);
    EXPECT_EQ(72u, info.ProcessCounters.cb);
}

TEST_F(MemoryLoadTest, LimitSetOnOneThreadWhileEightThreadsCheck)
{
    // At 90 % a check passes under a limit of 0.95 and fails under 0.85, so either outcome is
    // right while the setter runs. What must hold is that each of the 2400 checks ends in one of
    // the two.
    SetCommittedPercent(90);
    std::atomic<bool> stop{false};
    std::atomic<int> passed{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> checkers;
    for (int t = 0; t < 8; ++t)
    {
        checkers.emplace_back(
            [&]
            {
                for (int i = 0; i < 300; ++i)
                    (CheckMessage().empty() ? passed : failed)++;
            });
    }
    std::thread setter(
        [&]
        {
            for (int i = 0; !stop; ++i)
                Ardeval::SetMemoryLoadLimit(i % 2 == 0 ? 0.85f : 0.95f);
        });
    for (std::thread& checker : checkers)
        checker.join();
    // The setter loops until this flag is set, so it has to come before the join. The checkers are
    // joined first to keep the limit changing during all their checks.
    stop = true;
    setter.join();
    EXPECT_EQ(8 * 300, passed + failed);
    Ardeval::SetMemoryLoadLimit(0.95f);
    EXPECT_EQ(L"", CheckMessage()) << "the last setting counts at the next reading";
}

TEST(MemoryFigures, TheMachinesFiguresAreReadOnEveryCall)
{
    Ardeval::qnvMemoryInfo info;
    Ardeval::GetMemoryInfo(info);
    const Ardeval::qnvMemoryStatus& s = info.MemoryStatus;
    EXPECT_GT(s.ullTotalPhys, 0u);
    EXPECT_GT(s.ullAvailPhys, 0u);
    EXPECT_GE(s.ullTotalPhys, s.ullAvailPhys);
    // The paging file total is physical memory plus swap, so it cannot be smaller than the
    // physical total even on a machine without swap.
    EXPECT_GE(s.ullTotalPageFile, s.ullTotalPhys);
    EXPECT_GE(s.ullTotalPageFile, s.ullAvailPageFile);
    EXPECT_GT(s.ullTotalVirtual, 0u);
    EXPECT_GE(s.ullTotalVirtual, s.ullAvailVirtual);
    EXPECT_LE(s.dwMemoryLoad, 100u);
    EXPECT_EQ(0u, s.ullAvailExtendedVirtual);
    const Ardeval::qnvProcessMemoryCounters& p = info.ProcessCounters;
    EXPECT_GT(p.WorkingSetSize, 0u);
    EXPECT_GE(p.PeakWorkingSetSize, p.WorkingSetSize);
    EXPECT_GE(p.PeakPagefileUsage, p.PagefileUsage);
    EXPECT_GT(p.PageFaultCount, 0u);
    const float load = Ardeval::ComputeMemoryLoad();
    EXPECT_GE(load, 0.0f);
    EXPECT_LE(load, 1.0f);

    // Touching 64 MiB shows in the next reading. The pages are mapped here,
    // not allocated: an allocator may hand out pages the process holds
    // already (a sanitizer's does), and clang drops an allocation nobody
    // reads.
    const std::size_t size = 64 * kMiB;
    // Private anonymous pages take up no physical memory until they are written; the memset below
    // is what raises the working set. The mapping alone already raises PagefileUsage, which
    // follows the size of the address space.
    void* const mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, mapped);
    char* const block = static_cast<char*>(mapped);
    std::memset(block, 1, size);
    // A second record, because p still refers to the counters inside info and must keep the
    // earlier values.
    Ardeval::qnvMemoryInfo after;
    Ardeval::GetMemoryInfo(after);
    // Half of the 64 MiB is asked for, which leaves room for pages the process gives back between
    // the two readings.
    EXPECT_GE(after.ProcessCounters.WorkingSetSize, p.WorkingSetSize + 32 * kMiB);
    EXPECT_GE(after.ProcessCounters.PagefileUsage, p.PagefileUsage + 32 * kMiB);
    // Reading a byte back keeps the memset from being dropped as a write nobody looks at.
    EXPECT_EQ(1, block[size - 1]);
    ::munmap(mapped, size);
}

// The machine's figures read on one thread serve the others for 100 ms: the
// divisions of a run check the load together at their first moves.
TEST(MemoryFigures, ARecentReadingServesEveryThread)
{
    bool checked = false;
    for (int attempt = 0; attempt < 50 && !checked; ++attempt)
    {
        // Longer than the 100 ms a reading is kept, so the call below cannot be served by one from
        // an earlier test or attempt.
        std::this_thread::sleep_for(std::chrono::milliseconds(101));
        const auto start = std::chrono::steady_clock::now();
        const Ardeval::qnvMemoryStatus first = Ardeval::ReadRecentMemoryStatus();
        std::vector<Ardeval::qnvMemoryStatus> seen(8);
        std::vector<std::thread> threads;
        // The index is captured by value because it changes while the threads start. Each thread
        // writes its own element of a vector that is already sized, so no lock is needed.
        for (std::size_t t = 0; t < seen.size(); ++t)
            threads.emplace_back([&seen, t] { seen[t] = Ardeval::ReadRecentMemoryStatus(); });
        for (std::thread& thread : threads)
            thread.join();
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(4))
            continue; // too slow to tell a shared reading from fresh ones
        checked = true;
        EXPECT_GT(first.ullTotalPhys, 0u);
        for (const Ardeval::qnvMemoryStatus& s : seen)
            EXPECT_EQ(0, std::memcmp(&s, &first, sizeof(first)));
    }
    EXPECT_TRUE(checked) << "no attempt finished within 4 ms";
}

// A reading serves the calls of the next 100 ms, though the process grew
// meanwhile; the first call after them reads again.
TEST(MemoryFigures, AReadingServesForAHundredMilliseconds)
{
    // Address space alone is enough here: available virtual memory is the total less the size of
    // the process, so the pages need not be touched.
    constexpr std::size_t kGrowth = 256 * kMiB;
    bool checked = false;
    for (int attempt = 0; attempt < 20 && !checked; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(101));
        const auto start = std::chrono::steady_clock::now();
        const Ardeval::qnvMemoryStatus first = Ardeval::ReadRecentMemoryStatus();
        void* grown = ::mmap(nullptr, kGrowth, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(MAP_FAILED, grown);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const Ardeval::qnvMemoryStatus kept = Ardeval::ReadRecentMemoryStatus();
        // Measured after the second reading and kept 10 ms under the limit of 100, so an attempt
        // that counts surely had both readings inside one period.
        const bool inTime = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(90);
        // With this wait more than 100 ms have passed since the first reading, so the next call
        // has to read again.
        std::this_thread::sleep_for(std::chrono::milliseconds(101));
        // Read while the block is still mapped, or the growth would be gone. The block is unmapped
        // before the attempt is judged, so a slow attempt leaves nothing behind.
        const Ardeval::qnvMemoryStatus fresh = Ardeval::ReadRecentMemoryStatus();
        ::munmap(grown, kGrowth);
        if (!inTime)
            continue; // too slow to tell a kept reading from a fresh one
        checked = true;
        EXPECT_GT(first.ullTotalPhys, 0u);
        EXPECT_EQ(0, std::memcmp(&kept, &first, sizeof(first)));
        EXPECT_LT(fresh.ullAvailVirtual, first.ullAvailVirtual);
    }
    EXPECT_TRUE(checked) << "no attempt finished within 90 ms";
}

TEST(MemoryFigures, ProcFilesMapOntoTheRecords)
{
    settingstest::TempFolder folder;
    const std::string memInfo = folder.File("meminfo");
    const std::string status = folder.File("status");
    // MemFree differs widely from MemAvailable to show which one is used: the load is (8388608 -
    // 2097152) / 8388608 = 75 %, while MemFree would give about 98 %.
    settingstest::WriteFile(memInfo, "MemTotal:        8388608 kB\n"
                                     "MemFree:          100000 kB\n"
                                     "MemAvailable:    2097152 kB\n"
                                     "SwapCached:            0 kB\n"
                                     "SwapTotal:       1048576 kB\n"
                                     "SwapFree:         524288 kB\n");
    settingstest::WriteFile(status, "Name:\tqnArdevalCore_t\n"
                                    "VmPeak:\t  300000 kB\n"
                                    "VmSize:\t  200000 kB\n"
                                    "VmHWM:\t   50000 kB\n"
                                    "VmRSS:\t   40000 kB\n"
                                    "VmSwap:\t       0 kB\n");
    const Ardeval::qnvSystemMemoryFigures figures(memInfo, status);
    Ardeval::qnvMemoryStatus s;
    ASSERT_TRUE(figures.QueryMemoryStatus(s));
    EXPECT_EQ(8388608u * kKiB, s.ullTotalPhys);
    EXPECT_EQ(2097152u * kKiB, s.ullAvailPhys);
    EXPECT_EQ(75u, s.dwMemoryLoad);
    // Both paging file figures add swap to physical memory, the available one from MemAvailable
    // and SwapFree.
    EXPECT_EQ((8388608u + 1048576u) * kKiB, s.ullTotalPageFile);
    EXPECT_EQ((2097152u + 524288u) * kKiB, s.ullAvailPageFile);
    EXPECT_EQ(s.ullTotalVirtual - 200000u * kKiB, s.ullAvailVirtual);
    EXPECT_EQ(64u, s.dwLength);

    Ardeval::qnvProcessMemoryCounters p;
    ASSERT_TRUE(figures.QueryProcessCounters(p));
    // VmHWM and VmRSS give the peak and current working set, VmPeak and VmSize the peak and
    // current paging file use. The four values differ, so a mix-up would show.
    EXPECT_EQ(50000u * kKiB, p.PeakWorkingSetSize);
    EXPECT_EQ(40000u * kKiB, p.WorkingSetSize);
    EXPECT_EQ(300000u * kKiB, p.PeakPagefileUsage);
    EXPECT_EQ(200000u * kKiB, p.PagefileUsage);
    EXPECT_EQ(0u, p.QuotaPagedPoolUsage);

    // Missing figures fail the query; through the provider the record is zero.
    settingstest::WriteFile(memInfo, "MemTotal:        8388608 kB\nSwapTotal: 0 kB\n");
    settingstest::WriteFile(status, "VmPeak:\t  300000 kB\n");
    // The same object answers differently now, since the files are opened again for each query.
    EXPECT_FALSE(figures.QueryMemoryStatus(s));
    EXPECT_FALSE(figures.QueryProcessCounters(p));
    EXPECT_FALSE(Ardeval::qnvSystemMemoryFigures(folder.File("absent"), status).QueryMemoryStatus(s));
    // Install returns the figures in use before. They go back right after the one reading, because
    // figures is a local object and must not stay installed past this test.
    const Ardeval::qnvMemoryFigures* previous = Ardeval::qnvMemoryFigures::Install(&figures);
    const Ardeval::qnvMemoryStatus zero = Ardeval::ReadMemoryStatus();
    Ardeval::qnvMemoryFigures::Install(previous);
    EXPECT_EQ(0u, zero.ullTotalPhys);
    EXPECT_EQ(0u, zero.dwMemoryLoad);
}

namespace
{
// Kept at namespace scope because the entry points are plain function pointers and cannot carry
// state of their own.
int g_swapInterval = 0;
int GetSwapInterval()
{
    return g_swapInterval;
}
int SwapInterval(int interval)
{
    g_swapInterval = interval;
    // Nonzero is how wglSwapIntervalEXT reports success.
    return 1;
}

using diagtest::ScriptedGLPlatform;
const unsigned int kExtensions = ArdevalUtil::qnGLFunctions::GL_EXTENSIONS;
} // namespace

TEST(DrawingContext, NamesThatCannotBeExtensionsAskNothing)
{
    ScriptedGLPlatform gl;
    // The list contains "GL_A GL_B" as a piece of text, so a bare substring search would accept
    // that name. Names that are null, empty or hold a space must be turned down before glGetString
    // is even looked up, which the two counters confirm.
    gl.SetString(kExtensions, "GL_A GL_B");
    for (const char* name : {"", "GL_A GL_B", " GL_A", "GL_A "})
    {
        SCOPED_TRACE(std::string("'") + name + "'");
        EXPECT_FALSE(Ardeval::IsGLExtensionSupported(name));
    }
    EXPECT_FALSE(Ardeval::IsGLExtensionSupported(nullptr));
    EXPECT_EQ(0, gl.lookups);
    EXPECT_EQ(0, gl.getStringCalls);
}

TEST(DrawingContext, ExtensionsCountOnlyAsWholeWords)
{
    struct Case
    {
        const char* list;
        const char* name;
        bool found;
    };
    // A hit needs a space or an end of the list on both sides. In "XGL_FOOGL_FOO" the name occurs
    // twice, after an X and after an O, and neither counts; with " GL_FOO" appended the search
    // must go on past both to find the third.
    const Case cases[] = {
        {"WGL_EXT_swap_control_tear", "WGL_EXT_swap_control", false},
        {"GL_A WGL_EXT_swap_control_tear GL_B", "WGL_EXT_swap_control", false},
        {"WGL_EXT_swap_control", "WGL_EXT_swap_control", true},
        {"WGL_EXT_swap_control GL_A", "WGL_EXT_swap_control", true},
        {"GL_A WGL_EXT_swap_control", "WGL_EXT_swap_control", true},
        {"GL_A WGL_EXT_swap_control GL_B", "WGL_EXT_swap_control", true},
        {"WGL_EXT_swap_control_tear WGL_EXT_swap_control", "WGL_EXT_swap_control", true},
        {"XWGL_EXT_swap_control", "WGL_EXT_swap_control", false},
        {"XGL_FOOGL_FOO", "GL_FOO", false},
        {"XGL_FOOGL_FOO GL_FOO", "GL_FOO", true},
        {"GL_FOO_GL_FOO", "GL_FOO", false},
        {"", "GL_FOO", false},
    };
    ScriptedGLPlatform gl;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " in '" + c.list + "'");
        // The list changes in every round, so an answer remembered from an earlier list would fail
        // here.
        gl.SetString(kExtensions, c.list);
        EXPECT_EQ(c.found, Ardeval::IsGLExtensionSupported(c.name));
    }
}

TEST(DrawingContext, MissingGlGetStringIsReportedAndNoListIsNoExtension)
{
    ScriptedGLPlatform gl;
    gl.hasGetString = false;
    {
        DebugCapture capture;
        EXPECT_FALSE(Ardeval::IsGLExtensionSupported("GL_A"));
        EXPECT_EQ("", capture.Text()) << "the layer's default policy drops reports";
    }
    // Constructed only after the block that relies on the default policy. It stays in force to the
    // end of the test, so the empty capture at the end means that a null list is not reported.
    diagtest::GLReportPolicy policy(1);
    {
        DebugCapture capture;
        EXPECT_FALSE(Ardeval::IsGLExtensionSupported("GL_A"));
        EXPECT_EQ("OpenGL function glGetString is not available on this platform\n", capture.Text());
    }
    gl.hasGetString = true;
    DebugCapture capture;
    EXPECT_FALSE(Ardeval::IsGLExtensionSupported("GL_A")) << "glGetString answers null";
    EXPECT_EQ(1, gl.getStringCalls);
    EXPECT_EQ("", capture.Text());
}

TEST(DrawingContext, SwapIntervalNeedsTheExtensionAndItsEntryPoints)
{
    ScriptedGLPlatform gl;
    gl.SetString(kExtensions, "GL_A WGL_EXT_swap_control");
    // Starts at 1 so that a false answer below can only come from the missing entry points, not
    // from an interval of 0.
    g_swapInterval = 1;
    EXPECT_FALSE(Ardeval::IsSwapIntervalOn()) << "no wglGetSwapIntervalEXT";
    Ardeval::SetSwapIntervalOn(false);
    EXPECT_EQ(1, g_swapInterval) << "no wglSwapIntervalEXT: nothing happens";

    // The platform hands out entry points as one general pointer type, so the functions are cast
    // to it; they must keep the signatures of the real ones, through which they are called.
    gl.entryPoints["wglGetSwapIntervalEXT"] = reinterpret_cast<ArdevalUtil::qnGLPlatform::Proc>(&GetSwapInterval);
    gl.entryPoints["wglSwapIntervalEXT"] = reinterpret_cast<ArdevalUtil::qnGLPlatform::Proc>(&SwapInterval);
    EXPECT_TRUE(Ardeval::IsSwapIntervalOn());
    Ardeval::SetSwapIntervalOn(false);
    EXPECT_EQ(0, g_swapInterval);
    EXPECT_FALSE(Ardeval::IsSwapIntervalOn());
    Ardeval::SetSwapIntervalOn(true);
    EXPECT_EQ(1, g_swapInterval);
    EXPECT_TRUE(Ardeval::IsSwapIntervalOn());

    // The entry points are still there and the interval is 1, so only the missing whole word in
    // the list can turn the answer to false and keep the setter from writing 0.
    gl.SetString(kExtensions, "GL_A WGL_EXT_swap_control_tear");
    EXPECT_FALSE(Ardeval::IsSwapIntervalOn());
    const int lookups = gl.lookups;
    Ardeval::SetSwapIntervalOn(false);
    EXPECT_EQ(1, g_swapInterval);
    EXPECT_EQ(lookups + 1, gl.lookups) << "only glGetString is looked up without the extension";
}

TEST(DrawingContext, OffscreenContextHasNoSwapControl)
{
    ArdevalUtil::qnOffscreenGLContext context(16, 16);
    ASSERT_TRUE(context.MakeCurrent());
    EXPECT_TRUE(Ardeval::IsGLExtensionSupported("GL_ARB_vertex_buffer_object"));
    EXPECT_FALSE(Ardeval::IsGLExtensionSupported("WGL_EXT_swap_control"));
    EXPECT_FALSE(Ardeval::IsSwapIntervalOn());
    // Switching on has no effect without the extension: the answer is still false afterwards.
    Ardeval::SetSwapIntervalOn(true);
    EXPECT_FALSE(Ardeval::IsSwapIntervalOn());
    context.Release();
}

// Needs a thread on which no context is current, so neither an offscreen context nor a scripted
// platform is set up here.
TEST(DrawingContext, WithoutACurrentContextNothingIsCalled)
{
    diagtest::GLReportPolicy policy(1);
    DebugCapture capture;
    EXPECT_FALSE(Ardeval::IsGLExtensionSupported("GL_ARB_vertex_buffer_object"));
    EXPECT_EQ("OpenGL function glGetString is not available on this platform\n", capture.Text())
        << "one report: the address is not asked for without a context";
    EXPECT_FALSE(Ardeval::IsSwapIntervalOn());
}
} // namespace runtime_test
