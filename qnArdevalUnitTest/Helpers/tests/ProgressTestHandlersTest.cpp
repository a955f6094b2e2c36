// The progress cases' handlers and renderer against each of their edge
// cases, driven as the engine drives them: a job type, a step count, then
// positions set or stepped.
#include <qnvProgressTestHandlers.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace progress_test_handlers_test
{
TEST(ProgressTestHandlers, StepStopsAtTheStepCountAndNeverWrapsBack)
{
    struct Case
    {
        std::uint32_t count;
        std::uint32_t from;
        std::uint32_t step;
        std::uint32_t expected;
    };
    const Case cases[] = {{10, 8, 5, 10},
                          {10, 8, 0xFFFFFFFFu, 10},
                          {10, 8, 1, 9},
                          {10, 0, 10, 10},
                          {0xFFFFFFFFu, 5, 0xFFFFFFFFu, 0xFFFFFFFFu},
                          {10, 8, 0, 8},
                          {0, 0, 3, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " of " << c.count << " + " << c.step);
        MemorizingProgressHandler ph;
        ph.SetStepCount(c.count);
        ph.SetPos(c.from);
        ph.Step(c.step);
        EXPECT_EQ(c.expected, ph.m_pos);
        EXPECT_EQ((std::vector<std::uint32_t>{c.from, c.expected}), ph.m_memorizedPos);
    }
}

TEST(ProgressTestHandlers, SetStepCountStartsAtZeroAndResetKeepsTheJobType)
{
    SampleProgressHandler ph;
    ph.SetJobType(6);
    ph.SetStepCount(10);
    ph.SetPos(7);
    ph.SetStepCount(20);
    EXPECT_EQ(0u, ph.m_pos);
    EXPECT_EQ(20u, ph.m_stepCount);
    ph.SetPos(3);
    ph.SetAborted(true);
    ph.Reset();
    EXPECT_EQ(0u, ph.m_pos);
    EXPECT_EQ(0u, ph.m_stepCount);
    EXPECT_FALSE(ph.IsAborted());
    EXPECT_EQ(6, ph.m_currentJobType);
    EXPECT_EQ(0u, ph.SetPos(4));
    EXPECT_EQ(0u, ph.Step(1));
}

TEST(ProgressTestHandlers, TheAbortingHandlerAbortsAtItsFractionOfTheStepCount)
{
    struct Case
    {
        double threshold;
        std::uint32_t count;
        std::uint32_t position;
        bool aborts;
    };
    // Without a step count the fraction reached is 0.
    const Case cases[] = {{0.0, 0, 0, true},       {0.0, 0, 5, true},      {0.001, 0, 5, false},
                          {0.001, 1000, 0, false}, {0.001, 1000, 1, true}, {0.5, 10, 4, false},
                          {0.5, 10, 5, true},      {1.1, 10, 10, false},   {1.1, 0, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.threshold << ": " << c.position << " of " << c.count);
        AbortingProgressHandler ph(c.threshold);
        ph.SetStepCount(c.count);
        ph.SetPos(c.position);
        EXPECT_EQ(c.aborts, ph.IsAborted());
        EXPECT_EQ(c.position, ph.m_pos);
    }
    // Step reaches the fraction through the handler's own SetPos.
    AbortingProgressHandler stepped(0.5);
    stepped.SetStepCount(10);
    stepped.Step(4);
    EXPECT_FALSE(stepped.IsAborted());
    stepped.Step(1);
    EXPECT_TRUE(stepped.IsAborted());
}

TEST(ProgressTestHandlers, TheCountingHandlerCountsEveryReportAndAbortsAtItsLimit)
{
    // A limit of 0 counts and never aborts; a Step counts its SetPos too.
    AbortingProgressHandlerAfterNumCalls counting(0, 0);
    counting.SetStepCount(100);
    counting.SetPos(1);
    counting.Step(1);
    for (int i = 0; i < 50; ++i)
        counting.Step(1);
    EXPECT_EQ(1u + 1u + 2u + 100u, counting.m_numCalls);
    EXPECT_FALSE(counting.IsAborted());
    EXPECT_EQ(52u, counting.m_pos);

    struct Case
    {
        std::uint64_t limit;
        // 1 SetStepCount, 2 SetPos, 3 Step (two calls, its SetPos first); 0 never.
        int abortedAfter;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        AbortingProgressHandlerAfterNumCalls ph(c.limit, 0);
        int abortedAfter = 0;
        const auto note = [&](int operation)
        {
            if (ph.IsAborted() && abortedAfter == 0)
                abortedAfter = operation;
        };
        ph.SetStepCount(10);
        note(1);
        ph.SetPos(1);
        note(2);
        ph.Step(1);
        note(3);
        EXPECT_EQ(c.abortedAfter, abortedAfter);
        EXPECT_EQ(4u, ph.m_numCalls);
        EXPECT_EQ(2u, ph.m_pos);
    }
    // Reset leaves the count to the caller.
    AbortingProgressHandlerAfterNumCalls reset(2, 7);
    reset.Reset();
    EXPECT_EQ(7u, reset.m_numCalls);
    reset.SetPos(1);
    EXPECT_TRUE(reset.IsAborted());
}

TEST(ProgressTestHandlers, TheJobTypeHandlerAbortsOnlyOnItsStepInsideItsJob)
{
    // No job type given yet: never in the job.
    ProgressHandlerAbortingAtJobTypeAndStep before(6, 20);
    before.SetStepCount(100);
    before.SetPos(20);
    EXPECT_FALSE(before.IsAborted());

    ProgressHandlerAbortingAtJobTypeAndStep other(6, 20);
    other.SetJobType(5);
    other.SetStepCount(100);
    other.SetPos(20);
    EXPECT_FALSE(other.IsAborted());
    EXPECT_EQ(0, other.m_currentJobType) << "the job type is not kept";

    ProgressHandlerAbortingAtJobTypeAndStep jumped(6, 20);
    jumped.SetJobType(6);
    jumped.SetStepCount(100);
    jumped.SetPos(19);
    jumped.Step(2);
    EXPECT_FALSE(jumped.IsAborted());
    EXPECT_EQ(21u, jumped.m_pos);

    ProgressHandlerAbortingAtJobTypeAndStep hit(6, 20);
    hit.SetJobType(6);
    hit.SetStepCount(100);
    hit.Step(10);
    EXPECT_FALSE(hit.IsAborted());
    hit.Step(10);
    EXPECT_TRUE(hit.IsAborted());

    // Leaving the job ends the watch.
    ProgressHandlerAbortingAtJobTypeAndStep left(6, 20);
    left.SetJobType(6);
    left.SetJobType(9);
    left.SetStepCount(100);
    left.SetPos(20);
    EXPECT_FALSE(left.IsAborted());
}

TEST(ProgressTestHandlers, TheMemorizingHandlerKeepsEveryPositionInOrder)
{
    MemorizingProgressHandler ph;
    ph.SetStepCount(1000);
    ph.SetPos(900);
    ph.Step(50);
    ph.SetPos(10);
    ph.Step(2000);
    ph.Reset();
    EXPECT_EQ((std::vector<std::uint32_t>{900, 950, 10, 1000}), ph.m_memorizedPos);
}

struct SeenKind : ArdevalUtil::qnvAbstractRendererVisitor
{
    int plain = 0, indexed = 0, base = 0;
    void Visit(ArdevalUtil::qnvIndexedAbstractRenderer&) override { ++indexed; }
    void Visit(ArdevalUtil::qnvAbstractRenderer&) override { ++plain; }
    void Visit(ArdevalUtil::qnvAbstractRendererBase&) override { ++base; }
};

TEST(ProgressTestHandlers, TheMinimalRendererKeepsItsModeAndVisitsAsAPlainTarget)
{
    MinimalAbstractRenderer renderer;
    EXPECT_EQ(-1, renderer.GetMode());
    renderer.SetMode(3);
    EXPECT_EQ(3, renderer.GetMode());
    SeenKind seen;
    renderer.Accept(seen);
    EXPECT_EQ(1, seen.plain);
    EXPECT_EQ(0, seen.indexed + seen.base);
    // Everything handed over is dropped.
    ArdevalUtil::qnvRenderTriangle triangle = {};
    ArdevalUtil::qnvRenderLine line = {};
    renderer.SetTriangles(1, &triangle, 1);
    renderer.SetTriangles(1, &triangle, 1, nullptr);
    renderer.SetLines(2, &line, 1);
    renderer.SetGroupVisibility(1, false);
    renderer.DeleteGroup(1);
    EXPECT_EQ(3, renderer.GetMode());
}
} // namespace progress_test_handlers_test
