// A buffered run's move reports do not depend on how many divisions cut it:
// jobs whose chains end where the next move starts, or whose moves jump
// away from a run left open, cut serially and by 2, 3 and 8 divisions give
// every move the same result (flags and changed box) and every nail the same
// height and stamp. A division that holds no material under a move still
// ends the run the move breaks, as the serial cut does.
#include "collision/MotionTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace engine_move_report_divisions_test
{
using namespace enginecuttest;

namespace
{
// A stamp holds the move's number (its index + 1) and the element kind; 0: uncut.
constexpr std::int32_t kStampsPerMove = 4;

struct Move
{
    Point start, end;
};

// Passes along x at y0 + k step, joined by step-overs that end where the next
// pass starts; every `jumpEvery` moves the tool plunges far away, in
// material, and jumps back. Ramp: each pass falls by `dz` along its length.
std::vector<Move> ZigZag(int passes, float x0, float x1, float y0, float step, float z0, float dz, bool ramp,
                         int jumpEvery, Point far)
{
    std::vector<Move> moves;
    float z = z0;
    for (int k = 0; k < passes; ++k)
    {
        const float y = y0 + step * float(k);
        const bool forth = k % 2 == 0;
        const float a = forth ? x0 : x1, b = forth ? x1 : x0;
        const float zEnd = ramp ? z - dz : z;
        moves.push_back({Point(a, y, z), Point(b, y, zEnd)});
        if (jumpEvery > 0 && int(moves.size()) % jumpEvery == jumpEvery - 1)
            moves.push_back({Point(far.x, far.y, far.z + 1.0f), far});
        // The step-over is computed apart from the next pass's start: they meet within the joint tolerance.
        const float zNext = ramp ? zEnd : z - dz;
        moves.push_back({Point(b, y, zEnd), Point(b, y + step, zNext)});
        z = zNext;
    }
    return moves;
}

struct Case
{
    std::string name;
    int dataModel;
    bool ball;
    float spacing;
    std::vector<Move> moves;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    // The job that first showed it: a plunge far away leaves its run open in
    // divisions that hold no rows under the passes that follow.
    cases.push_back({"flat level plunges", 1, false, 1.0f,
                     ZigZag(50, -2, 22, 0, 0.05f, 9.5f, 0.01f, false, 64, Point(60, 60, 8))});
    cases.push_back({"ball level plunges", 1, true, 1.0f,
                     ZigZag(50, -2, 22, 0, 0.05f, 9.5f, 0.01f, false, 64, Point(60, 60, 8))});
    cases.push_back({"flat ramp plunges", 1, false, 1.0f,
                     ZigZag(40, -2, 22, 0, 0.1f, 9.6f, 0.02f, true, 16, Point(40, 50, 8.5f))});
    cases.push_back({"ball ramp plunges", 1, true, 0.5f,
                     ZigZag(40, -2, 22, 0, 0.1f, 9.6f, 0.02f, true, 16, Point(40, 50, 8.5f))});
    // A small zig-zag in the stock's corner: few rows, most divisions hold none of some moves.
    cases.push_back({"flat corner zig-zag", 1, false, 2.0f,
                     ZigZag(12, -3, 8, -4, 0.5f, 9.0f, 0.05f, false, 5, Point(30, 30, 7))});
    cases.push_back({"ball corner zig-zag", 1, true, 2.0f,
                     ZigZag(12, -3, 8, -4, 0.5f, 9.0f, 0.05f, true, 5, Point(30, 30, 7))});
    // Passes whose tool edge ends on a row of one division: y + radius on the 8th row.
    cases.push_back({"flat edge on a row", 1, false, 1.0f,
                     ZigZag(20, -2, 22, 3.0f, 0.0f, 9.0f, 0.05f, false, 7, Point(60, 20, 8))});
    cases.push_back({"ball edge on a row", 1, true, 1.0f,
                     ZigZag(20, -2, 22, 3.0f, 0.0f, 9.0f, 0.05f, true, 7, Point(60, 20, 8))});
    // The three-direction stock.
    cases.push_back({"three-direction flat", 3, false, 1.0f,
                     ZigZag(30, -2, 22, 0, 0.05f, 9.5f, 0.01f, false, 20, Point(60, 60, 8))});
    cases.push_back({"three-direction ball", 3, true, 1.0f,
                     ZigZag(30, -2, 22, 0, 0.05f, 9.5f, 0.02f, true, 20, Point(60, 60, 8))});
    return cases;
}

struct CutRun
{
    std::vector<std::uint32_t> flags;
    std::vector<std::vector<std::uint32_t>> boxes;
    std::vector<bool> removed;
    // Height bits and stamp per nail of the 3-axis field (the three-direction stock: none).
    std::vector<std::uint32_t> nails;
    std::vector<std::int32_t> stamps;
};

class EngineMoveReportDivisions : public CutEngineTest
{
protected:
    CutRun Cut(const Case& c, const char* settings)
    {
        MakeEngine(settings, false, false);
        PlaceStock(c.dataModel, 100.0f, kTop, c.spacing);
        engine->SetTool(c.ball ? motiontest::BallMill() : enginetooltest::EndMill(), 7);
        for (const Move& m : c.moves)
            engine->BufferedCut(At(m.start.x, m.start.y, m.start.z), At(m.end.x, m.end.y, m.end.z));
        std::vector<Ardeval::qnvMoveReport> reports;
        engine->SimulateBufferedCuts(reports);
        CutRun run;
        for (const auto& r : engine->GetCutState().results)
        {
            run.flags.push_back(r.flags);
            run.boxes.push_back(BoxBits(r.changedBox));
        }
        for (const auto& r : reports)
            run.removed.push_back(r.materialRemoved);
        engine->OnSimulationEnded();
        if (stock != nullptr)
            for (const Ardeval::qnvSurfaceElement& e : stock->GetHeightField().GetElements())
            {
                std::uint32_t b = 0;
                std::memcpy(&b, &e.height, sizeof b);
                run.nails.push_back(b);
                run.stamps.push_back(std::int32_t(e.vertexData.stamp));
            }
        return run;
    }
};
} // namespace

TEST_F(EngineMoveReportDivisions, EveryMoveReportsAndEveryNailIsTheSameAtEveryDivisionCount)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        const CutRun serial = Cut(c, "UseParallelSolidIntersection=0\n");
        ASSERT_EQ(serial.flags.size(), c.moves.size());
        // The oracle of the flag: a nail keeps the stamp of the move whose
        // cut left it, and that cut is credited to the move itself or, for the
        // end a run owes, to the move after it, which takes the end over. The
        // last move's end is finished with the batch, after the reports.
        for (const std::int32_t stamp : serial.stamps)
        {
            if (stamp < kStampsPerMove)
                continue;
            const std::size_t move = std::size_t(stamp / kStampsPerMove - 1);
            ASSERT_LT(move, serial.removed.size());
            if (move + 1 < serial.removed.size())
            {
                EXPECT_TRUE(serial.removed[move] || serial.removed[move + 1]) << "move " << move;
            }
        }
        for (const char* settings :
             {"ParallelSolidThreadCount=2\n", "ParallelSolidThreadCount=3\n", "ParallelSolidThreadCount=8\n"})
        {
            SCOPED_TRACE(settings);
            const CutRun divided = Cut(c, settings);
            ASSERT_EQ(divided.flags.size(), serial.flags.size());
            for (std::size_t k = 0; k < serial.flags.size(); ++k)
            {
                EXPECT_EQ(divided.flags[k], serial.flags[k]) << "move " << k;
                EXPECT_EQ(divided.boxes[k], serial.boxes[k]) << "move " << k;
                EXPECT_EQ(divided.removed[k], serial.removed[k]) << "move " << k;
            }
            EXPECT_EQ(divided.nails, serial.nails);
            EXPECT_EQ(divided.stamps, serial.stamps);
        }
    }
}
} // namespace engine_move_report_divisions_test
