/*
 * Checks how errors thrown on OpenMP threads are gathered and later thrown again as one exception.
 * RunRegion lets a body fail inside a parallel region and hands what it catches to the collector
 * by kind. RethrownMessage then triggers the rethrow and returns the combined text, with one entry
 * per failing thread in thread order. A collector destroyed with errors neither rethrown nor
 * ignored writes a warning to the debug output, which DebugOutputCapture records. The processor
 * counts are checked here as well.
 */
#include <misc/qnException.h>
#include <misc/qnOmpExceptionCollector.h>

#include <platform/DebugSink.h>

#include <gtest/gtest.h>

#include <omp.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace omp_exception_collector_test
{
namespace
{
// Collects the debugger output while a test runs.
class DebugOutputCapture
{
public:
    DebugOutputCapture()
    {
        // The callback holds this, so the object must not be copied or moved while it is
        // installed. The destructor puts the former callback back.
        m_previous = platform::SetDebugCapture([this](const std::string& text) { m_texts.push_back(text); });
    }
    ~DebugOutputCapture() { platform::SetDebugCapture(m_previous); }
    const std::vector<std::string>& Texts() const { return m_texts; }

private:
    std::vector<std::string> m_texts;
    platform::DebugCapture m_previous;
};

std::wstring RethrownMessage(misc::qnOpenMPExceptionCollector& collector)
{
    try
    {
        collector.RethrowCollected();
    }
    catch (const misc::qnException& e)
    {
        // The combined exception is a new one with code 0 and no chain, even if a collected
        // exception had a code and a cause. The cause survives only as text.
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_TRUE(e.GetChain().empty());
        return e.GetMessage();
    }
    return L"<nothing thrown>";
}

// One iteration per thread, each failing as its row says.
void RunRegion(misc::qnOpenMPExceptionCollector& collector, int threads, void (*body)(int thread), int& teamSize)
{
#pragma omp parallel num_threads(threads)
    {
#pragma omp single
        // The runtime may grant fewer threads than requested, so callers check the size before
        // relying on thread numbers. The single construct ends with a barrier, so the store is
        // finished before a body runs.
        teamSize = omp_get_num_threads();
        // OpenMP requires an exception to be caught inside the region by the thread that threw it,
        // so nothing may escape this block.
        try
        {
            body(omp_get_thread_num());
        }
        catch (const misc::qnException& e)
        {
            collector.CollectException(e);
        }
        catch (const std::exception& e)
        {
            collector.CollectStdException(e);
        }
        catch (...)
        {
            collector.CollectUnknown();
        }
    }
}
} // namespace

TEST(OmpExceptionCollectorTest, MessagesOfThreadsZeroAndTwo)
{
    misc::qnOpenMPExceptionCollector collector;
    int team = 0;
    RunRegion(
        collector, 3,
        [](int thread) {
            if (thread == 0)
            {
                // This local is gone once the throw leaves the lambda, yet its text is expected in
                // the final message, so the outer exception must not depend on it afterwards.
                const misc::qnException first(5, misc::qnstring(L"inner"));
                throw misc::qnException(7, misc::qnstring(L"outer"), &first);
            }
            if (thread == 2)
                throw std::runtime_error("broken \xC3\xA4");
        },
        team);
    if (team != 3)
        GTEST_SKIP() << "the runtime gave a team of " << team;
    // Thread 1 did not fail and has no entry. The UTF-8 bytes C3 A4 arrive as the one character
    // U+00E4.
    EXPECT_EQ(RethrownMessage(collector), L"Exceptions in OpenMP section:\n"
                                          L"thread 0: qnException: outer:\n inner\n"
                                          L"thread 2: std::exceptionbroken \u00E4");
}

TEST(OmpExceptionCollectorTest, OnlyTheFirstErrorOfAThreadCounts)
{
    misc::qnOpenMPExceptionCollector collector;
    int team = 0;
    RunRegion(
        collector, 2,
        [](int thread) {
            if (thread == 1)
                throw 42;
        },
        team);
    if (team != 2)
        GTEST_SKIP() << "the runtime gave a team of " << team;
    // Outside a region the calling thread counts as thread 0.
    collector.CollectStdException(std::logic_error("first"));
    // This error and the next meet an entry that thread 0 already has and are dropped. Thread 1
    // keeps its own from the region.
    collector.CollectStdException(std::logic_error("second"));
    collector.CollectUnknown();
    EXPECT_EQ(RethrownMessage(collector),
              L"Exceptions in OpenMP section:\nthread 0: std::exceptionfirst\nthread 1: Unknown exception.");
}

TEST(OmpExceptionCollectorTest, AllocationFailureOnThreadZero)
{
    misc::qnOpenMPExceptionCollector collector;
    collector.CollectStdException(std::bad_alloc());
    EXPECT_EQ(RethrownMessage(collector), L"Exceptions in OpenMP section:\nthread 0: std::exceptionstd::bad_alloc");
}

TEST(OmpExceptionCollectorTest, NothingCollected)
{
    // Declared before the collectors, so it is still recording when their destructors run.
    DebugOutputCapture capture;
    {
        misc::qnOpenMPExceptionCollector collector;
        EXPECT_NO_THROW(collector.RethrowCollected());
    }
    {
        misc::qnOpenMPExceptionCollector untouched;
    }
    EXPECT_TRUE(capture.Texts().empty());
}

TEST(OmpExceptionCollectorTest, LostErrorsAreReportedOnceUnlessIgnored)
{
    DebugOutputCapture capture;
    {
        misc::qnOpenMPExceptionCollector collector;
        collector.CollectUnknown();
    }
    ASSERT_EQ(capture.Texts().size(), 1u);
    EXPECT_EQ(capture.Texts()[0], "WARNING: Exceptions from OpenMP section ignored!"
                                  "If this was intentionally, please call SetIgnoreCollectedExceptions(true)!"
                                  "Exceptions in OpenMP section:\nthread 0: Unknown exception.");
    {
        misc::qnOpenMPExceptionCollector collector;
        collector.CollectUnknown();
        // Setting this after the error was collected is early enough, since the warning is only
        // issued on destruction.
        collector.SetIgnoreCollectedExceptions(true);
    }
    {
        misc::qnOpenMPExceptionCollector collector;
        collector.CollectUnknown();
        // A rethrow counts as handling, so the destructor stays silent and the number of texts
        // remains 1.
        EXPECT_THROW(collector.RethrowCollected(), misc::qnException);
    }
    EXPECT_EQ(capture.Texts().size(), 1u);
}

TEST(ProcessorCountTest, ProbeFillsBothCounts)
{
    ASSERT_TRUE(misc::ProbeProcessorCounts());
    const std::uint64_t logical = misc::GetProbedLogicalProcessorCount();
    const std::uint64_t cores = misc::GetProbedProcessorCoreCount();
    EXPECT_EQ(logical, static_cast<std::uint64_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(misc::GetSystemProcessorCount(), logical);
    // Several logical processors can share a core, so cores may be fewer than logical but not
    // more.
    EXPECT_GE(cores, 1u);
    EXPECT_LE(cores, logical);
}

TEST(OmpExceptionCollectorTest, TheExceptionBeingHandledIsCollectedByItsKind)
{
    const std::vector<std::pair<std::function<void()>, std::wstring>> cases = {
        {[] { throw misc::qnException(7, misc::qnstring(L"library")); }, L"thread 0: qnException: library"},
        {[] { throw std::runtime_error("standard"); }, L"thread 0: std::exceptionstandard"},
        {[] { throw 42; }, L"thread 0: Unknown exception."},
    };
    for (const auto& c : cases)
    {
        misc::qnOpenMPExceptionCollector collector;
        try
        {
            c.first();
        }
        catch (...)
        {
            // Takes no argument and works from the exception being handled, so it must be called
            // inside a handler.
            collector.CollectCurrent();
        }
        EXPECT_EQ(RethrownMessage(collector), L"Exceptions in OpenMP section:\n" + c.second);
    }
}

} // namespace omp_exception_collector_test
