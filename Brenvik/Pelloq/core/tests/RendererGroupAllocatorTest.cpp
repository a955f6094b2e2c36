/*
 * Exercises an allocator that hands out consecutive id ranges from one running total:
 * GetNewOffset(n) returns the total as it stood and advances it by n. The total belongs to the
 * process and the tests do not reset it, so they take a starting value from a first call and
 * compare relative to that; the absolute start at zero is checked in a separate process. A
 * negative count must throw and leave the total alone, and concurrent calls must yield ranges
 * without gaps.
 */
#include <Brenvik/qnvAbstractRendererGroupAllocator.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace renderer_group_allocator_test
{

namespace RendererGroupAllocatorTest
{
using Ardeval::qnvAbstractRendererGroupAllocator;

const char* const kNegativeText =
    "Cannot get group-offset for negative number of ids in qnvAbstractRendererGroupAllocator::GetNewOffset!";

// The flag for the scope: a death test that re-runs the binary is a fresh process.
struct ThreadsafeDeathTests
{
    ThreadsafeDeathTests() : previous(::testing::FLAGS_gtest_death_test_style)
    {
        ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    }
    ~ThreadsafeDeathTests() { ::testing::FLAGS_gtest_death_test_style = previous; }
    std::string previous;
};

TEST(RendererGroupAllocator, TheFirstRunsOfAProcessStartAtZero)
{
    // The child process reports through its exit code, 0 only if the three offsets are 0, 5 and 8;
    // the total of the parent does not move.
    ThreadsafeDeathTests style;
    EXPECT_EXIT(
        {
            const bool first = qnvAbstractRendererGroupAllocator::GetNewOffset(5) == 0;
            const bool second = qnvAbstractRendererGroupAllocator::GetNewOffset(3) == 5;
            const bool next = qnvAbstractRendererGroupAllocator::GetNewOffset(0) == 8;
            std::exit(first && second && next ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RendererGroupAllocator, RunsFollowEachOther)
{
    const std::int32_t start = qnvAbstractRendererGroupAllocator::GetNewOffset(5);
    EXPECT_EQ(start + 5, qnvAbstractRendererGroupAllocator::GetNewOffset(3));
    EXPECT_EQ(start + 8, qnvAbstractRendererGroupAllocator::GetNewOffset(0));
}

TEST(RendererGroupAllocator, ACountOfZeroLeavesTheTotal)
{
    const std::int32_t total = qnvAbstractRendererGroupAllocator::GetNewOffset(0);
    EXPECT_EQ(total, qnvAbstractRendererGroupAllocator::GetNewOffset(0));
    EXPECT_EQ(total, qnvAbstractRendererGroupAllocator::GetNewOffset(1));
}

TEST(RendererGroupAllocator, ANegativeCountThrowsAndChangesNothing)
{
    const std::int32_t total = qnvAbstractRendererGroupAllocator::GetNewOffset(0);
    // Stays in place if the call returns normally, so the text comparison below then fails with a
    // readable reason.
    std::string thrown = "(nothing thrown)";
    try
    {
        qnvAbstractRendererGroupAllocator::GetNewOffset(-1);
    }
    catch (const misc::qnException& error)
    {
        thrown = misc::WideToAnsi(error.GetMessage());
        EXPECT_EQ(0, error.GetCode());
    }
    EXPECT_EQ(kNegativeText, thrown);
    // Usable afterwards: the mutex was released as the exception left.
    EXPECT_EQ(total, qnvAbstractRendererGroupAllocator::GetNewOffset(2));
    EXPECT_EQ(total + 2, qnvAbstractRendererGroupAllocator::GetNewOffset(0));
}

TEST(RendererGroupAllocator, EightThreadsGetDisjointRunsCoveringTheTotal)
{
    constexpr int kThreads = 8;
    constexpr int kCalls = 10000;
    const std::int32_t start = qnvAbstractRendererGroupAllocator::GetNewOffset(0);
    // Sized before the first thread starts and not resized afterwards: each thread writes only to
    // its own runs[t], so the records need no lock.
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> runs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &runs] {
            // Fixed seeds repeat the counts of each thread from run to run; only the interleaving
            // differs.
            std::mt19937 random(1234u + static_cast<unsigned>(t));
            std::uniform_int_distribution<std::int32_t> count(0, 40);
            runs[t].reserve(kCalls);
            for (int k = 0; k < kCalls; ++k)
            {
                const std::int32_t n = count(random);
                runs[t].emplace_back(qnvAbstractRendererGroupAllocator::GetNewOffset(n), n);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::int32_t end = qnvAbstractRendererGroupAllocator::GetNewOffset(0);

    std::vector<std::pair<std::int32_t, std::int32_t>> all;
    for (const auto& perThread : runs)
        all.insert(all.end(), perThread.begin(), perThread.end());
    ASSERT_EQ(std::size_t(kThreads) * kCalls, all.size());
    // Pairs sort by offset, then by count, which matters because counts of 0 occur. Runs (8, 0)
    // and (8, 3) share an offset: with the empty one first, next stays 8 and then becomes 11,
    // whereas the other order would fail on the second 8.
    std::sort(all.begin(), all.end());
    std::int32_t next = start;
    for (const auto& run : all)
    {
        ASSERT_EQ(next, run.first) << "runs neither overlap nor leave gaps";
        next += run.second;
    }
    EXPECT_EQ(end, next);
}
} // namespace RendererGroupAllocatorTest
} // namespace renderer_group_allocator_test
