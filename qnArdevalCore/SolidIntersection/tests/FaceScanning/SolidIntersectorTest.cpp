// The per-move protocol of the three-axis base, seen through a subclass that
// records its five slots: swap decisions, chaining and the stamps flushes
// see, report-only moves, air moves and the run they interrupt, the stock
// probes and the block-maxima window.
#include "DebugMessageCapture.h"
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/FaceScanning/qnvSolidIntersector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace solid_intersector_test
{
using Ardeval::FieldInterleaving;
using Ardeval::MoveStampInfo;
using Ardeval::qnvSIMoveLine;
using Ardeval::qnvSolidIntersectResult;
using namespace sitest;

namespace
{
struct SlotCall
{
    std::string what;
    bool swapped = false;
    bool blockMaxima = false;
    bool chainingOff = false;
    // What the first cutting scanner stamps with at the call.
    int stampMove = 0;
    bool pending = false;
    qnvSIMoveLine line;
};

class ProbeIntersector : public Ardeval::qnvSolidIntersector
{
public:
    ProbeIntersector(Ardeval::qnvFieldWorkpiece& stock, const FieldInterleaving& interleaving,
                     float diameter = 2.0f, float tipOffset = 0.0f)
        : qnvSolidIntersector(stock, OptionsFor(interleaving), diameter, 0.0f, 0.0f, tipOffset)
    {
    }

    std::vector<SlotCall> calls;

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const SlotCall& c : calls)
            names.push_back(c.what);
        return names;
    }

protected:
    void ScanMove(bool swapped, bool blockMaxima, bool chainingOff, qnvSIMoveLine& line) override
    {
        Record("ScanMove", swapped, blockMaxima, chainingOff).line = line;
    }
    void FlushBuffers(bool blockMaxima, bool chainingOff) override
    {
        Record("FlushBuffers", IsSwapped(), blockMaxima, chainingOff);
    }
    void ResetBuffers() override { Record("ResetBuffers", false, false, false); }
    void OnSwapChange(bool swapped, qnvSIMoveLine& line) override
    {
        Record("OnSwapChange", swapped, false, false).line = line;
    }
    void AdjustEndPoints(Point3& s, Point3& e) override
    {
        s.z += 1.0f;
        e.z += 1.0f;
    }

private:
    SlotCall& Record(const char* what, bool swapped, bool blockMaxima, bool chainingOff)
    {
        SlotCall c;
        c.what = what;
        c.swapped = swapped;
        c.blockMaxima = blockMaxima;
        c.chainingOff = chainingOff;
        c.stampMove = GetScanner(0).stamp.move;
        c.pending = IsPending();
        calls.push_back(c);
        return calls.back();
    }
};

using sioracle::OracleMove;

struct Fixture
{
    std::unique_ptr<Ardeval::qnvFieldWorkpiece> stock = MakeTableStock();
    ProbeIntersector probe{*stock, FieldInterleaving()};
};

using Names = std::vector<std::string>;
} // namespace

TEST(SolidIntersector, SwapDecisions)
{
    struct Case
    {
        const char* name;
        OracleMove move;
        bool swapped;
    };
    const Case cases[] = {
        {"along x", M(5, 5, 8, 9, 5, 8), true},
        {"dx/dy 0.005", M(0, 0, 8, 0.5, 100, 8), false},
        {"dx/dy 0.015", M(0, 0, 8, 1.5, 100, 8), true},
        {"along y, falling", M(5, 9, 9, 5, 2, 8), false},
        {"vertical plunge", M(5, 5, 12, 5, 5, 8), true},
        {"zero length", M(5, 5, 8, 5, 5, 8), true},
        {"dy just above 1e-6 with dx 0", M(5, 5, 8, 5, 5.000005f, 8), false},
        {"diagonal", M(5, 5, 8, 9, 8, 8), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        RunMoves(f.probe, {c.move});
        ASSERT_EQ("ScanMove", f.probe.calls.at(0).what);
        EXPECT_EQ(c.swapped, f.probe.calls[0].swapped);
        const qnvSIMoveLine& line = f.probe.calls[0].line;
        // The scan frame exchanges x and y; AdjustEndPoints ran first.
        const float sx = float(c.move.start.x), sy = float(c.move.start.y);
        EXPECT_EQ(c.swapped ? sy : sx, line.start.x);
        EXPECT_EQ(c.swapped ? sx : sy, line.start.y);
        EXPECT_EQ(float(c.move.start.z) + 1.0f, line.start.z);
        EXPECT_EQ(c.swapped, line.window.swapped);
        EXPECT_EQ(INT_MIN, line.window.firstRow);
        EXPECT_EQ(INT_MAX, line.window.lastNail);
    }
}

TEST(SolidIntersector, MoveLineGeometry)
{
    qnvSIMoveLine line;
    line.radius = 2.0f;
    line.start = qnvSIMoveLine::Point3(1, 2, 3);
    line.end = qnvSIMoveLine::Point3(4, 6, -9);
    line.Update();
    EXPECT_EQ(4.0f, line.radiusSquared);
    EXPECT_EQ(13.0f, line.length);
    EXPECT_EQ(5.0f, line.lengthXY);
    EXPECT_FLOAT_EQ(-12.0f / 5.0f, line.slope);
    EXPECT_FLOAT_EQ(-12.0f / 13.0f, line.sinElevation);
    EXPECT_FLOAT_EQ(5.0f / 13.0f, line.cosElevation);
    EXPECT_FALSE(line.rising);
    EXPECT_EQ(-1, line.sign);
    EXPECT_EQ(&line.start, line.upper);
    EXPECT_EQ(&line.end, line.lower);
    EXPECT_FLOAT_EQ(12.0f / 13.0f * 0.6f, line.upNormal.x);
    EXPECT_FLOAT_EQ(12.0f / 13.0f * 0.8f, line.upNormal.y);
    EXPECT_FLOAT_EQ(5.0f / 13.0f, line.upNormal.z);
    // A copy points at its own ends.
    const qnvSIMoveLine copy = line;
    EXPECT_EQ(&copy.start, copy.upper);
    EXPECT_EQ(&copy.end, copy.lower);
    // A vertical move: the scans decide by lengthXY and delta alone.
    line.end = qnvSIMoveLine::Point3(1, 2, 7);
    line.Update();
    EXPECT_EQ(0.0f, line.lengthXY);
    EXPECT_TRUE(line.rising);
    EXPECT_EQ(&line.end, line.upper);
}

TEST(SolidIntersector, ChainedMovesAreWrittenOnceAndAGapFlushesWithTheFirstStamp)
{
    {
        SCOPED_TRACE("chained");
        Fixture f;
        const auto results = RunMoves(f.probe, {M(4, 4, 8, 8, 5, 8), M(8, 5, 8, 12, 5, 8)});
        EXPECT_EQ(Names({"ScanMove", "ScanMove", "FlushBuffers"}), f.probe.Names());
        EXPECT_TRUE(results[0].runOpen);
        EXPECT_TRUE(results[1].runOpen);
        EXPECT_FALSE(results[1].airMove);
        // Finish writes with the last move's stamp.
        EXPECT_EQ(1, f.probe.calls[2].stampMove);
        EXPECT_FALSE(f.probe.calls[2].chainingOff);
        EXPECT_EQ(1, f.probe.GetFlushCount());
        EXPECT_FALSE(f.probe.IsPending());
    }
    {
        SCOPED_TRACE("a gap of any size");
        Fixture f;
        RunMoves(f.probe, {M(4, 4, 8, 8, 5, 8), M(8, 5, 8.00001f, 12, 5, 8)});
        EXPECT_EQ(Names({"ScanMove", "FlushBuffers", "ScanMove", "FlushBuffers"}), f.probe.Names());
        EXPECT_EQ(0, f.probe.calls[1].stampMove);
        // After the break the previous stamp is the move's own.
        EXPECT_EQ(1, f.probe.GetPreviousStamp().move);
        EXPECT_EQ(1, f.probe.calls[3].stampMove);
    }
    {
        SCOPED_TRACE("stamps before any move");
        Fixture f;
        EXPECT_EQ(-1, f.probe.GetCurrentStamp().move);
        EXPECT_EQ(1, f.probe.GetCurrentStamp().code);
        bool changed = true;
        EXPECT_FALSE(f.probe.Finish(changed));
        EXPECT_FALSE(changed);
        EXPECT_TRUE(f.probe.calls.empty());
    }
}

TEST(SolidIntersector, ApplyImmediatelyAndSharedBufferFlushEveryMove)
{
    for (bool shared : {false, true})
    {
        SCOPED_TRACE(shared ? "shared buffer" : "apply immediately");
        auto stock = MakeTableStock();
        Ardeval::qnvSolidIntersectorStaticOptions options = OptionsFor(FieldInterleaving());
        options.useSharedBuffer = shared;
        ProbeIntersector probe(*stock, FieldInterleaving());
        Ardeval::qnvIntersectionRequest request(options);
        request.applyImmediately = !shared;
        qnvSolidIntersectResult result;
        probe.IntersectPositions(result, Position({4, 4, 8}), Position({8, 5, 8}), Stamp(7), request);
        EXPECT_FALSE(result.runOpen);
        probe.IntersectPositions(result, Position({8, 5, 8}), Position({9, 9, 8}), Stamp(8), request);
        EXPECT_EQ(Names({"ScanMove", "FlushBuffers", "ScanMove", "FlushBuffers"}), probe.Names());
        EXPECT_EQ(7, probe.calls[1].stampMove);
        EXPECT_EQ(8, probe.calls[3].stampMove);
    }
}

TEST(SolidIntersector, ReportOnlyMovesUseScannersFourToSevenAndNeverChain)
{
    Fixture f;
    const MoveStampInfo untouched = f.probe.GetScanner(4).stamp;
    RunMoves(f.probe, {M(4, 4, 8, 8, 5, 8, false), M(8, 5, 8, 8, 9, 8, false)});
    EXPECT_EQ(Names({"ScanMove", "FlushBuffers", "ScanMove", "FlushBuffers"}), f.probe.Names());
    for (const SlotCall& c : f.probe.calls)
        EXPECT_TRUE(c.chainingOff) << c.what;
    EXPECT_TRUE(f.probe.calls[0].swapped);
    EXPECT_FALSE(f.probe.calls[2].swapped);
    for (int k = 4; k < 8; ++k)
    {
        EXPECT_EQ(untouched.move, f.probe.GetScanner(k).stamp.move);
        EXPECT_EQ(untouched.code, f.probe.GetScanner(k).stamp.code);
    }
    EXPECT_EQ(1, f.probe.GetScanner(0).stamp.move);
}

// A pending cutting chain is written in cutting mode before a report-only
// move, even one that starts at its end.
TEST(SolidIntersector, AReportOnlyMoveWritesThePendingChainInCuttingModeFirst)
{
    Fixture f;
    RunMoves(f.probe, {M(4, 4, 8, 8, 5, 8), M(8, 5, 8, 8, 9, 8, false), M(8, 9, 8, 4, 9, 8)});
    EXPECT_EQ(Names({"ScanMove", "FlushBuffers", "ScanMove", "FlushBuffers", "ScanMove", "FlushBuffers"}),
              f.probe.Names());
    EXPECT_FALSE(f.probe.calls[1].chainingOff);
    EXPECT_EQ(0, f.probe.calls[1].stampMove);
    EXPECT_TRUE(f.probe.calls[3].chainingOff);
    // The cutting move after it starts a chain of its own.
    EXPECT_FALSE(f.probe.calls[4].pending);
    EXPECT_EQ(2, f.probe.GetPreviousStamp().move);
}

TEST(SolidIntersector, SwapChangeInsideAChainOnly)
{
    {
        SCOPED_TRACE("chained");
        Fixture f;
        RunMoves(f.probe, {M(4, 4, 8, 8, 4, 8), M(8, 4, 8, 8, 9, 8), M(8, 9, 8, 8, 12, 8)});
        EXPECT_EQ(Names({"ScanMove", "OnSwapChange", "ScanMove", "ScanMove", "FlushBuffers"}),
                  f.probe.Names());
        EXPECT_FALSE(f.probe.calls[1].swapped);
        // The move line still holds the previous move (swapped frame).
        EXPECT_EQ(4.0f, f.probe.calls[1].line.start.x);
        EXPECT_EQ(8.0f, f.probe.calls[1].line.end.y);
    }
    {
        SCOPED_TRACE("after a break");
        Fixture f;
        RunMoves(f.probe, {M(4, 4, 8, 8, 4, 8), M(8, 5, 8, 8, 9, 8)});
        EXPECT_EQ(Names({"ScanMove", "FlushBuffers", "ScanMove", "FlushBuffers"}), f.probe.Names());
    }
}

TEST(SolidIntersector, AirMovesNeedBlockMaxima)
{
    for (bool groups : {true, false})
    {
        SCOPED_TRACE(groups ? "block maxima" : "no block maxima");
        auto stock = MakeTableStock(1, groups);
        ProbeIntersector probe(*stock, FieldInterleaving());
        const auto results = RunMoves(probe, {M(4, 4, 11, 8, 8, 11)});
        EXPECT_EQ(groups, results[0].airMove);
        EXPECT_EQ(!groups, results[0].runOpen);
        EXPECT_FALSE(results[0].nailsChanged);
        EXPECT_EQ(groups, probe.IsSkipped());
        EXPECT_EQ(groups ? Names({"ResetBuffers"}) : Names({"ScanMove", "FlushBuffers"}), probe.Names());
    }
    {
        SCOPED_TRACE("the lowest point touches the highest top");
        auto stock = MakeTableStock();
        ProbeIntersector probe(*stock, FieldInterleaving());
        const auto results = RunMoves(probe, {M(4, 4, 10.3f, 8, 8, 11)});
        EXPECT_FALSE(results[0].airMove);
    }
}

// The run that an air move interrupts ended in material: it is written, with
// its own stamp, before the buffers are dropped.
TEST(SolidIntersector, AnAirMoveWritesTheRunItInterrupts)
{
    Fixture f;
    const auto results = RunMoves(f.probe, {M(4, 10, 8.5, 12, 10, 8.5), M(14, 14, 13, 16, 16, 13)});
    EXPECT_EQ(Names({"ScanMove", "FlushBuffers", "ResetBuffers"}), f.probe.Names());
    EXPECT_EQ(0, f.probe.calls[1].stampMove);
    EXPECT_FALSE(f.probe.calls[1].chainingOff);
    EXPECT_TRUE(results[1].airMove);
    EXPECT_FALSE(results[1].runOpen);
    // The next move is compared with the last scanned one.
    f.probe.calls.clear();
    Ardeval::qnvIntersectionRequest request(f.probe.GetOptions());
    qnvSolidIntersectResult result;
    f.probe.IntersectPositions(result, Position({12, 10, 8.5}), Position({12, 14, 8.5}), Stamp(2), request);
    EXPECT_EQ(Names({"ScanMove"}), f.probe.Names());
    EXPECT_FALSE(f.probe.calls[0].pending);
}

TEST(SolidIntersector, ProbesNeverLookAtColumnOrRowZero)
{
    auto stock = MakeTableStock();
    ProbeIntersector probe(*stock, FieldInterleaving());
    using P = ProbeIntersector::Point3;
    EXPECT_TRUE(probe.IsBelowStock(P(5.0f, 5.0f, 9.0f)));
    EXPECT_FALSE(probe.IsBelowStock(P(5.0f, 5.0f, 11.0f)));
    EXPECT_FALSE(probe.IsBelowStock(P(0.05f, 5.0f, 9.0f)));
    EXPECT_FALSE(probe.IsBelowStock(P(5.0f, 0.05f, 9.0f)));
    EXPECT_FALSE(probe.IsBelowStock(P(-3.0f, 5.0f, 9.0f)));
    EXPECT_FALSE(probe.IsBelowStock(P(5.0f, 20.5f, 9.0f)));
    EXPECT_TRUE(probe.IsBelowStock(P(0.1f, 0.1f, 9.0f)));
}

// The ten probe points of a move against single probes of each, on a rough
// stock, for the single structure and divisions of it, points inside,
// across the borders and outside the field, moves along x and y among them.
TEST(SolidIntersector, AnyProbeIsTheTenSingleProbes)
{
    for (const int divisions : {1, 3})
        for (int number = 0; number < divisions; ++number)
        {
            SCOPED_TRACE("division " + std::to_string(number) + " of " + std::to_string(divisions));
            auto stock = MakeTableStock(divisions);
            ShapeStock(*stock,
                       [](double x, double y) { return 9.0 + std::sin(1.7 * x) * std::cos(2.3 * y); });
            const FieldInterleaving interleaving =
                divisions == 1 ? FieldInterleaving() : FieldInterleaving(divisions, number);
            ProbeIntersector probe(*stock, interleaving, 3.0f);
            using P = ProbeIntersector::Point3;
            const float r = 1.5f;
            std::uint32_t seed = 12345u;
            const auto next = [&seed](float lo, float hi)
            {
                seed = seed * 1664525u + 1013904223u;
                return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
            };
            int below = 0;
            for (int k = 0; k < 400; ++k)
            {
                const P s(next(-2.0f, 22.0f), next(-2.0f, 22.0f), next(7.5f, 10.5f));
                P e(next(-2.0f, 22.0f), next(-2.0f, 22.0f), next(7.5f, 10.5f));
                // Moves along x and along y keep one coordinate.
                if (k % 3 == 1)
                    e.y = s.y;
                if (k % 3 == 2)
                    e.x = s.x;
                bool any = false;
                for (const P& p : {s, e})
                    any = any || probe.IsBelowStock(p);
                for (const P& p : {s, e})
                    any = any || probe.IsBelowStock(P(p.x + r, p.y, p.z)) ||
                          probe.IsBelowStock(P(p.x - r, p.y, p.z)) ||
                          probe.IsBelowStock(P(p.x, p.y + r, p.z)) ||
                          probe.IsBelowStock(P(p.x, p.y - r, p.z));
                ASSERT_EQ(any, probe.IsAnyProbeBelowStock(s, e)) << "move " << k;
                below += any ? 1 : 0;
            }
            // Both answers are met often.
            EXPECT_GT(below, 50);
            EXPECT_LT(below, 350);
        }
}

// A nail raised behind the groups' back: the block maxima miss it, one of the
// ten probe points finds it.
TEST(SolidIntersector, ProbePointsCatchWhatStaleBlockMaximaMiss)
{
    struct Case
    {
        const char* name;
        float x, y;
        bool air;
    };
    const Case cases[] = {{"under the start", 6.0f, 6.0f, false},
                          {"under the end", 9.0f, 6.0f, false},
                          {"start + (R, 0)", 7.0f, 6.0f, false},
                          {"end - (0, R)", 9.0f, 5.0f, false},
                          {"between the probes", 7.5f, 6.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = MakeTableStock();
        ProbeIntersector probe(*stock, FieldInterleaving());
        probe.GetMaxStockHeight(0, 200, 0, 200);
        stock->GetNail(int(std::lround(c.x / kTableSpacing)), int(std::lround(c.y / kTableSpacing))).height =
            11.5f;
        const auto results = RunMoves(probe, {M(6, 6, 11, 9, 6, 11)});
        EXPECT_EQ(c.air, results[0].airMove);
    }
}

TEST(SolidIntersector, BlockWindowIsFloorDividedAndRefreshedLazily)
{
    auto stock = MakeTableStock(1, true);
    ShapeStock(*stock, [](double, double) { return 5.0; });
    ProbeIntersector probe(*stock, FieldInterleaving());
    const Ardeval::qnvNailGroupLayout& layout = stock->GetNailGroups(FieldInterleaving()).GetLayout();
    ASSERT_EQ(10, layout.groupWidth);
    ASSERT_EQ(10, layout.groupHeight);
    EXPECT_EQ(5.0f, probe.GetMaxStockHeight(0, 200, 0, 200));
    stock->GetNail(9, 9).height = 7.0f;
    stock->GetNail(10, 25).height = 8.0f;
    // Not marked: the cached maxima stay.
    EXPECT_EQ(5.0f, probe.GetMaxStockHeight(0, 200, 0, 200));
    stock->GetNailGroups(FieldInterleaving()).MarkGroupChanged(9, 9);
    stock->GetNailGroups(FieldInterleaving()).MarkGroupChanged(10, 25);
    struct Case
    {
        const char* name;
        int i0, i1, j0, j1;
        float expected;
    };
    const Case cases[] = {
        {"negative cells fall into block 0", -5, -1, -5, -1, 7.0f},
        {"block 0 from cells 0 to 9", 0, 9, 0, 9, 7.0f},
        {"cell 10 is block 1", 10, 19, 0, 9, 5.0f},
        {"row 25 is block 2", 10, 10, 20, 29, 8.0f},
        {"beyond the grid clamps to the last block", 500, 600, 500, 600, 5.0f},
        {"inverted window", 5, 4, 0, 9, -3.4028235e38f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, probe.GetMaxStockHeight(c.i0, c.i1, c.j0, c.j1));
    }
}

// The air test's early walk against the block maximum: over windows inside,
// across and off the grid, inverted ones, on blocks refreshed and stale,
// for heights about the blocks' and the extremes.
TEST(SolidIntersector, AnyBlockAboveIsTheMaximumAbove)
{
    for (const int divisions : {1, 4})
    {
        SCOPED_TRACE(divisions);
        auto stock = MakeTableStock(divisions, true);
        ShapeStock(*stock, [](double x, double y) { return 8.0 + 2.0 * std::sin(0.9 * x + 0.4 * y); });
        const FieldInterleaving interleaving =
            divisions == 1 ? FieldInterleaving() : FieldInterleaving(divisions, 1);
        ProbeIntersector probe(*stock, interleaving);
        Ardeval::qnvNailGroupField2d<Ardeval::HeightGroup>& groups = stock->GetNailGroups(interleaving);
        struct Window
        {
            int i0, i1, j0, j1;
        };
        const Window windows[] = {{0, 200, 0, 200}, {10, 35, 3, 12}, {-20, 5, -7, 2}, {150, 400, 30, 90},
                                  {47, 47, 9, 9},   {30, 29, 0, 10}, {0, 10, 8, 7}};
        const float inf = std::numeric_limits<float>::infinity();
        const float heights[] = {-inf,
                                 -3.4028235e38f,
                                 5.0f,
                                 6.5f,
                                 7.9f,
                                 8.0f,
                                 9.3f,
                                 10.0f,
                                 10.5f,
                                 inf,
                                 std::numeric_limits<float>::quiet_NaN()};
        for (int round = 0; round < 2; ++round)
        {
            if (round == 1)
            {
                // Stale blocks: nails raised and lowered, their groups marked.
                stock->GetNail(12, 12).height = 11.0f;
                stock->GetNail(160, 180).height = 3.0f;
                for (int i = 0; i < 200; i += 7)
                    groups.MarkGroupChanged(i, (3 * i) % 50);
            }
            for (const Window& w : windows)
                for (const float z : heights)
                {
                    SCOPED_TRACE(testing::Message() << "round " << round << " window " << w.i0 << ".." << w.i1
                                                    << " x " << w.j0 << ".." << w.j1 << " z " << z);
                    const bool above = probe.IsAnyBlockAbove(w.i0, w.i1, w.j0, w.j1, z);
                    EXPECT_EQ(!(probe.GetMaxStockHeight(w.i0, w.i1, w.j0, w.j1) <= z), above);
                }
        }
    }
}

// Callers changing from move to move, or staying: each move reports to its
// own callback with its own height offset, against a twin whose every move
// has a fresh callback.
TEST(SolidIntersector, EachMoveReportsToItsOwnCallerAndOffset)
{
    NailCallbackRecorder a, b;
    Ardeval::qnvNailCallbackDoNothing quiet;
    struct Step
    {
        const char* name;
        Ardeval::qnvAbstractNailCallback* callback;
        float offset;
    };
    const Step steps[] = {{"a", &a, 0.0f},
                          {"a again", &a, 0.0f},
                          {"a, offset 5", &a, 5.0f},
                          {"none", nullptr, 0.0f},
                          {"b", &b, 0.0f},
                          {"a after b", &a, 0.0f},
                          {"a do-nothing object", &quiet, 0.0f},
                          {"a once more", &a, 0.0f}};
    auto stock = MakeTableStock();
    auto twinStock = MakeTableStock();
    auto ball = MakeIntersector(sioracle::ToolShape::Ball, *stock, FieldInterleaving(), 2.0f);
    auto twin = MakeIntersector(sioracle::ToolShape::Ball, *twinStock, FieldInterleaving(), 2.0f);
    int index = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        const float y = 2.0f + 2.0f * float(index);
        const auto cut = [&](Ardeval::qnvSolidIntersector& intersector,
                             Ardeval::qnvAbstractNailCallback* callback, float offset)
        {
            Ardeval::qnvIntersectionRequest request(intersector.GetOptions());
            request.caller = Ardeval::qnvNailCallbackCaller(callback, offset);
            request.applyImmediately = true;
            request.cut = true;
            qnvSolidIntersectResult result;
            intersector.IntersectPositions(result, Position({3, y, 8.5}), Position({12, y, 8.5}),
                                           Stamp(index), request);
        };
        NailCallbackRecorder fresh;
        cut(*twin, &fresh, 0.0f);
        const std::size_t aBefore = a.reports.size(), bBefore = b.reports.size();
        cut(*ball, step.callback, step.offset);
        ++index;
        ASSERT_FALSE(fresh.reports.empty());
        NailCallbackRecorder* const recorder = step.callback == &a ? &a : step.callback == &b ? &b : nullptr;
        EXPECT_EQ(recorder == &a ? aBefore + fresh.reports.size() : aBefore, a.reports.size());
        EXPECT_EQ(recorder == &b ? bBefore + fresh.reports.size() : bBefore, b.reports.size());
        if (recorder == nullptr)
            continue;
        const std::size_t first = recorder == &a ? aBefore : bBefore;
        for (std::size_t k = 0; k < fresh.reports.size() && first + k < recorder->reports.size(); ++k)
        {
            const NailReport& got = recorder->reports[first + k];
            const NailReport& want = fresh.reports[k];
            ASSERT_EQ(want.nailA, got.nailA);
            ASSERT_EQ(want.nailB, got.nailB);
            ASSERT_EQ(want.first.from + step.offset, got.first.from);
            ASSERT_EQ(want.first.to + step.offset, got.first.to);
            ASSERT_EQ(want.first.kind, got.first.kind);
        }
    }
}

TEST(SolidIntersector, DestructorReportsFlushesAndNailCounts)
{
    DebugMessageCapture capture(true, "DebugIntersectors=1\nPrintSolidNailCuts=1\n");
    auto stock = MakeTableStock();
    {
        auto ball = MakeIntersector(sioracle::ToolShape::Ball, *stock, FieldInterleaving(), 4.0f);
        RunMoves(*ball, {M(4, 4, 8.5, 8, 5, 8.5)});
        bool changed = false;
        ball->Finish(changed);
    }
    std::string flushLine, countLine;
    for (const std::string& line : capture.Lines())
    {
        if (line.find("Flush called 2 times for old 3x-intersector ") != std::string::npos)
            flushLine = line;
        if (line.find("Subtracts for 3x-intersector ") != std::string::npos)
            countLine = line;
    }
    EXPECT_NE(std::string::npos, flushLine.find("!")) << flushLine;
    EXPECT_NE(std::string::npos, countLine.find(" (swapped: ")) << countLine;
    EXPECT_NE(std::string::npos, countLine.find(": ")) << countLine;
}
} // namespace solid_intersector_test
