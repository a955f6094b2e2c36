// The sweeper-driven base through the one-sided intersector with recording
// sweepers: continuity, run closing, air moves, counters, step lengths,
// precision and the sweeper list's extents.
#include "DebugMessageCapture.h"
#include "NailCallbackRecorder.h"
#include "SweeperDoubles.h"
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/Intersectors/qnvSolidIntersectorOneSide.h"

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace solid_intersector_base_test
{
using namespace Ardeval;
using P3 = cadcam::qnTPoint3d<float>;

namespace
{
// Default tool axis of the moves in these tests, pointing straight up in z.
const P3 kUp(0, 0, 1);

// One stock, one intersector and one call log for each test. The member order matters: the
// intersector is built from *stock, so the stock has to be declared before it. The sweeper is not
// added here, so that a test can also run with an empty sweeper list.
struct Fixture
{
    std::unique_ptr<qnvFieldWorkpiece> stock = sitest::SmallStock();
    qnvSolidIntersectorOneSide intersector{*stock, sitest::OptionsFor(FieldInterleaving())};
    std::vector<sitest::SweeperCall> calls;

    // The recorder writes through the address of calls, so the fixture must stay where it is once
    // a sweeper has been added.
    void AddRecorder(float r = 1.0f)
    {
        intersector.AddSweeper(
            std::make_unique<sitest::RecordingSweeper>(r, 0.0f, 2.0f, r, r, false, &calls));
    }
    // Runs one linear move from a to b. The result is new on each call, so a flag seen by a test
    // comes from this move alone, while the run state stays in the intersector and links one Cut
    // to the next.
    qnvSolidIntersectResult Cut(const P3& a, const P3& b, const qnvIntersectionRequest& request, int move = 0,
                                const P3& axisA = kUp, const P3& axisB = kUp)
    {
        qnvSolidIntersectResult result;
        MoveStampInfo stamp;
        stamp.move = move;
        intersector.Intersect(result, qnvRevolvedLinearToolTrace(a, axisA, b, axisB), stamp, request);
        return result;
    }
    int Count(const char* name) const { return sitest::CountCalls(calls, name); }
};
} // namespace

// The millionth is rounded down to a power of ten: 5 gives 5e-6 and then 1e-6, 20 gives 2e-5 and
// then 1e-5. An exact power stays as it is, so 1000 gives 0.001.
TEST(SolidIntersectorBase, PrecisionIsAPowerOfTenBelowAMillionthOfTheLargestCoordinate)
{
    EXPECT_FLOAT_EQ(qnvSolidIntersectorBase::PrecisionFor(1000.0f), 0.001f);
    EXPECT_FLOAT_EQ(qnvSolidIntersectorBase::PrecisionFor(5.0f), 1e-6f);
    EXPECT_FLOAT_EQ(qnvSolidIntersectorBase::PrecisionFor(20.0f), 1e-5f);

    // 10 x 10 stock at spacing 0.5: m = 10.5 (the grid reaches one step past).
    Fixture f;
    // 10.5 gives 1.05e-5, which rounds down to 1e-5.
    EXPECT_FLOAT_EQ(f.intersector.GetPrecision(), 1e-5f);
    EXPECT_FLOAT_EQ(f.intersector.GetStepLimitFactor(), 0.05f);
    EXPECT_EQ(f.intersector.GetSweepGrid().stepA, f.intersector.GetPrecision());
}

// The step is the limit factor times the horizontal difference over the height difference, and the
// precision caps it. A horizontal difference of 0 or 1e-6 is left out, otherwise the step would
// shrink to almost nothing. With both 0.01 and 0.02 present the smaller one decides: 0.05 x 0.01 /
// 10 = 0.00005, where 0.02 would give 0.0001.
TEST(SolidIntersectorBase, SteepMovesGetShorterSteps)
{
    struct Case
    {
        P3 end;
        float expected;
    } cases[] = {
        {P3(1, 0, 10), 0.001f},       // 0.05 x 1 / 10 = 0.005 is above the precision
        {P3(0.01f, 0, 10), 0.00005f}, // 0.05 x 0.01 / 10
        {P3(0, 0.01f, 10), 0.00005f},
        {P3(1e-6f, 1e-6f, 10), 0.001f}, // neither horizontal difference counts
        {P3(0.01f, 0.02f, 10), 0.00005f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.end.x);
        // The tolerance scales with the expected value, because the cases lie a factor of 20
        // apart.
        EXPECT_NEAR(qnvSolidIntersectorBase::StepLength(P3(0, 0, 0), c.end, 0.001f, 0.05f), c.expected,
                    c.expected * 1e-5f);
    }
}

// The second and third constructor arguments give a sweeper's offset and length, so its end is
// their sum: 2 + 1 = 3, 0 + 0.5 = 0.5 and 0 + 6 = 6, of which 6 is the highest. The tip radius
// comes from the fourth argument, 4, and not from the largest radius, 4.5.
TEST(SolidIntersectorBase, SweeperListExtents)
{
    qnvSISweeperList list;
    list.AddSweeper(std::make_unique<sitest::RecordingSweeper>(1.0f, 2.0f, 1.0f, 1.0f, 1.0f));
    list.AddSweeper(std::make_unique<sitest::RecordingSweeper>(3.0f, 0.0f, 0.5f, 3.0f, 3.0f));
    list.AddSweeper(std::make_unique<sitest::RecordingSweeper>(4.5f, 0.0f, 6.0f, 4.0f, 4.5f));
    EXPECT_EQ(list.tipRadius, 4.0f);
    EXPECT_EQ(list.lowestOffset, 0.0f);
    EXPECT_EQ(list.highestEnd, 6.0f);
    EXPECT_EQ(list.maxRadius, 4.5f);

    qnvSISweeperList negative;
    negative.AddSweeper(std::make_unique<sitest::RecordingSweeper>(2.0f, -1.0f, 0.5f, 0.5f, 2.0f));
    EXPECT_EQ(negative.lowestOffset, -1.0f);
    // The end is -1 + 0.5 = -0.5. A maximum that started from 0 would report 0 here, so the first
    // sweeper has to set the extents itself.
    EXPECT_EQ(negative.highestEnd, -0.5f);
    EXPECT_EQ(negative.tipRadius, 0.5f);
    EXPECT_EQ(negative.maxRadius, 2.0f);

    int destroyed = 0;
    list.AddSweeper(
        std::make_unique<sitest::RecordingSweeper>(1.0f, 0.0f, 1.0f, 1.0f, 1.0f, false, nullptr, &destroyed));
    // Clear has to destroy the sweepers the list owns and also reset the extents, or the old
    // radius of 4.5 would carry over to the next tool.
    list.Clear();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.maxRadius, 0.0f);
    EXPECT_EQ(list.highestEnd, 0.0f);
}

// A move continues the run only when its start equals the last end exactly. SetPosition counts the
// jumps and FinishSweep the closed runs, so the two counters show which way each move went.
TEST(SolidIntersectorBase, ChainedMovesKeepTheRunOpenAndAnyDifferenceClosesIt)
{
    Fixture f;
    f.AddRecorder();
    const qnvIntersectionRequest request(f.intersector.GetOptions());
    f.Cut(P3(1, 1, 5), P3(3, 1, 5), request, 0);
    EXPECT_TRUE(f.intersector.IsRunOpen());
    EXPECT_EQ(f.Count("SetPosition"), 1); // placed at the start of the jump
    f.Cut(P3(3, 1, 5), P3(3, 3, 5), request, 1);
    EXPECT_EQ(f.Count("FinishSweep"), 0);
    EXPECT_EQ(f.Count("SetPosition"), 1);

    // The start one ulp off the last end: a jump, the run is closed first.
    const float off = std::nextafter(3.0f, 4.0f);
    // The gap is about 2.4e-7, far below the precision of 1e-5, and still breaks the chain: the
    // comparison has no tolerance.
    f.Cut(P3(3, off, 5), P3(5, 3, 5), request, 2);
    EXPECT_EQ(f.Count("FinishSweep"), 1);
    EXPECT_EQ(f.Count("SetPosition"), 2);
    // The closing call must sit exactly three calls before the newest one. A recorder that logs
    // more or fewer calls for a move shifts this index.
    EXPECT_EQ(f.calls[f.calls.size() - 4].name, "FinishSweep");

    bool changed = true;
    f.intersector.Finish(changed);
    EXPECT_EQ(f.Count("FinishSweep"), 2);
    EXPECT_FALSE(f.intersector.IsRunOpen());
    // This counts calls of Finish, not closed runs: the jump closed a run too, yet the count is 1
    // while FinishSweep stands at 2.
    EXPECT_EQ(f.intersector.GetFinishCount(), 1);
    EXPECT_EQ(f.intersector.GetIntersectCount(), 3);
}

// The second start repeats the first end, but NaN is unequal to itself, so the move is a jump and
// places the sweeper again. A bytewise comparison would chain the two moves and leave the count at
// 1.
TEST(SolidIntersectorBase, ANaNStartNeverContinues)
{
    Fixture f;
    f.AddRecorder();
    const qnvIntersectionRequest request(f.intersector.GetOptions());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    f.Cut(P3(1, 1, nan), P3(1, 1, nan), request);
    f.Cut(P3(1, 1, nan), P3(2, 1, 5), request);
    EXPECT_EQ(f.Count("SetPosition"), 2);
}

TEST(SolidIntersectorBase, WithoutSweepersOnlyTheAirMoveIsReportedAndTheNextMoveJumps)
{
    Fixture f;
    const qnvIntersectionRequest request(f.intersector.GetOptions());
    const qnvSolidIntersectResult r = f.Cut(P3(1, 1, 5), P3(3, 1, 5), request, 4);
    EXPECT_TRUE(r.airMove);
    EXPECT_FALSE(r.nailsChanged || r.runOpen || r.orientationStepped || r.bufferPending || r.reservedPending);
    // The stamp reaches the adapter even though there is no sweeper to cut with.
    EXPECT_EQ(f.intersector.GetAdapter().stamp.move, 4);
    EXPECT_EQ(f.intersector.GetScanner().xRange.begin, 0);
}

// Each pass switches on one reason to close the run within Intersect: immediate application, the
// shared buffer, or a request that does not cut. Finish is not called, so the single FinishSweep
// must come from the move itself.
TEST(SolidIntersectorBase, ImmediateAndReportOnlyRequestsFinishTheSweepersAtOnce)
{
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        Fixture f;
        f.AddRecorder();
        qnvIntersectionRequest request(f.intersector.GetOptions());
        request.applyImmediately = k == 0;
        request.options.useSharedBuffer = k == 1;
        request.cut = k != 2;
        const qnvSolidIntersectResult r = f.Cut(P3(1, 1, 5), P3(3, 1, 5), request);
        EXPECT_FALSE(r.runOpen);
        EXPECT_EQ(f.Count("FinishSweep"), 1);
        // A report-only request closes the run as well but does not count as immediate.
        EXPECT_EQ(f.intersector.GetImmediateCount(), k < 2 ? 1 : 0);
        EXPECT_EQ(f.intersector.GetLastRequest().cut, k != 2);
    }
}

// The inner block ends the fixture's life before the lines are read, and the capture has to
// outlive it to receive them. The text 0 / 1 stands for no immediate request in one Intersect
// call. The messages are matched literally, so a change of wording has to be made here too.
TEST(SolidIntersectorBase, DestructorLogsItsCounters)
{
    sitest::DebugMessageCapture capture(true, "DebugIntersectors=1\n");
    {
        Fixture f;
        f.AddRecorder();
        f.Cut(P3(1, 1, 5), P3(3, 1, 5), qnvIntersectionRequest(f.intersector.GetOptions()));
        bool changed = false;
        f.intersector.Finish(changed);
    }
    bool flush = false, subs = false;
    for (const std::string& line : capture.Lines())
    {
        flush = flush || line.find("Flush called 1 times for intersector ") != std::string::npos;
        subs = subs || line.find("Subs with applyImmidiatly: 0 / 1 for intersector ") != std::string::npos;
    }
    EXPECT_TRUE(flush);
    EXPECT_TRUE(subs);
}

// With the nail groups on, a move above the stock has an empty scan range:
// the sweepers are only placed at its end and the next move is a jump.
TEST(SolidIntersectorBase, AMoveAfterAnAirMoveIsAJump)
{
    auto stock = sitest::MakeTableStock();
    qnvSolidIntersectorOneSide intersector(*stock, sitest::OptionsFor(FieldInterleaving()));
    std::vector<sitest::SweeperCall> calls;
    intersector.AddSweeper(
        std::make_unique<sitest::RecordingSweeper>(1.0f, 0.0f, 2.0f, 1.0f, 1.0f, false, &calls));
    const qnvIntersectionRequest request(intersector.GetOptions());
    qnvSolidIntersectResult result;
    intersector.Intersect(result, qnvRevolvedLinearToolTrace(P3(5, 5, 15), kUp, P3(8, 5, 15), kUp),
                          MoveStampInfo(), request);
    EXPECT_TRUE(result.airMove);
    // One call in total means that nothing was swept. The size is asserted because calls[0] is
    // read next.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "SetPosition");
    // x is 8, the end of the move, and not its start at 5.
    EXPECT_EQ(calls[0].position.x, 8.0f);
    // This start equals the last end exactly, so it would chain if the air move had left a run
    // open.
    intersector.Intersect(result, qnvRevolvedLinearToolTrace(P3(8, 5, 15), kUp, P3(8, 5, 9), kUp),
                          MoveStampInfo(), request);
    EXPECT_FALSE(result.airMove);
    EXPECT_EQ(sitest::CountCalls(calls, "SetPosition"), 2);
    // The air move opened no run, so the jump has nothing to close.
    EXPECT_EQ(sitest::CountCalls(calls, "FinishSweep"), 0);
}

// A report-only move neither continues a cutting run nor is continued by
// one: the open run's end is cut before the report starts.
TEST(SolidIntersectorBase, ReportOnlyMovesBreakTheChain)
{
    Fixture f;
    f.AddRecorder();
    qnvIntersectionRequest cut(f.intersector.GetOptions()), report(f.intersector.GetOptions());
    report.cut = false;
    f.Cut(P3(1, 1, 5), P3(3, 1, 5), cut, 0);
    // Marks where the report's calls begin in the log, so that their order can be checked and not
    // just their number.
    const std::size_t before = f.calls.size();
    f.Cut(P3(3, 1, 5), P3(3, 3, 5), report, 1);
    ASSERT_GT(f.calls.size(), before + 1);
    EXPECT_EQ(f.calls[before].name, "FinishSweep");
    EXPECT_EQ(f.calls[before + 1].name, "SetPosition");
    // Starts exactly where the report ended and is still placed anew: three moves, three
    // SetPosition calls.
    f.Cut(P3(3, 3, 5), P3(5, 3, 5), cut, 2);
    EXPECT_EQ(f.Count("SetPosition"), 3);
}
} // namespace solid_intersector_base_test
