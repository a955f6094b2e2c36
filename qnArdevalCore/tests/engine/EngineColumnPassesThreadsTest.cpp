// A zig-zag whose passes and step-overs run along Y (the scans whose row
// set-up the divisions of a parallel run share) as well as along X, with a
// ball and a flat end mill, level and ramping: every thread count leaves the
// stock's nails (height, normal, stamp, flags) bit for bit as the buffered
// road without parallel simulation.
#include "engine/EngineCutTestSupport.h"

#include <tools/qnTypedRevolvedTools.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace enginecolumnpassesthreadstest
{
using enginecuttest::At;
using enginecuttest::CutEngineTest;
using enginecuttest::Point;
using Ardeval::qnvMoveReport;

namespace
{
struct Move
{
    Point from;
    Point to;
};

// Passes along Y 1 mm apart joined by step-overs along X, then passes along
// X joined by step-overs along Y; the ramp goes down on the way out and up
// on the way back.
std::vector<Move> ZigZag(bool ramp)
{
    std::vector<Move> moves;
    const auto depth = [ramp](float along) { return ramp ? 8.5f - 0.05f * along : 8.0f; };
    Point at(3.0f, -4.0f, depth(0.0f));
    const auto to = [&](float x, float y, float z)
    {
        const Point next(x, y, z);
        moves.push_back({at, next});
        at = next;
    };
    for (int pass = 0; pass < 6; ++pass)
    {
        const float x = 3.0f + float(pass);
        const bool out = pass % 2 == 0;
        to(x, out ? 24.0f : -4.0f, out ? depth(28.0f) : depth(0.0f));
        to(x + 1.0f, at.y, at.z);
    }
    to(at.x, at.y, 12.0f);
    at = Point(-4.0f, 12.0f, depth(0.0f));
    for (int pass = 0; pass < 6; ++pass)
    {
        const float y = 12.0f + float(pass);
        const bool out = pass % 2 == 0;
        to(out ? 24.0f : -4.0f, y, out ? depth(28.0f) : depth(0.0f));
        to(at.x, y + 1.0f, at.z);
    }
    return moves;
}

struct Nail
{
    float height;
    float normal[3];
    std::int32_t stamp;
    std::int32_t deviation;
    int flag;
};

std::vector<Nail> Nails(const Ardeval::qnvFieldWorkpiece& stock)
{
    const Ardeval::qnvHeightField2d& field = stock.GetHeightField();
    std::vector<Nail> nails;
    for (int j = 0; j < field.GetScalingY().count; ++j)
        for (int i = 0; i < field.GetScalingX().count; ++i)
        {
            const Ardeval::qnvSurfaceElement& e = field.At(i, j);
            nails.push_back({e.height,
                             {e.vertexData.normal[0], e.vertexData.normal[1], e.vertexData.normal[2]},
                             e.vertexData.stamp,
                             e.vertexData.deviation,
                             int(e.vertexData.flag0)});
        }
    return nails;
}

// How many nails differ in any bit, and the first of them.
std::string Differences(const std::vector<Nail>& a, const std::vector<Nail>& b)
{
    if (a.size() != b.size())
        return "different nail counts";
    int count = 0;
    std::string first;
    for (std::size_t k = 0; k < a.size(); ++k)
    {
        const bool same = std::memcmp(&a[k].height, &b[k].height, sizeof(float)) == 0 &&
                          std::memcmp(a[k].normal, b[k].normal, sizeof a[k].normal) == 0 &&
                          a[k].stamp == b[k].stamp && a[k].deviation == b[k].deviation && a[k].flag == b[k].flag;
        if (same)
            continue;
        if (count++ == 0)
            first = " first at " + std::to_string(k) + ": " + std::to_string(a[k].height) + " / " +
                    std::to_string(b[k].height);
    }
    return count == 0 ? std::string() : std::to_string(count) + " nails differ;" + first;
}

class EngineColumnPasses : public CutEngineTest
{
protected:
    // With a thread count, the run is a parallel one.
    std::vector<Nail> Run(const std::string& settings, bool ball, const std::vector<Move>& moves,
                          bool parallel)
    {
        MakeEngine(settings, true, false);
        if (ball)
            engine->SetTool(enginetooltest::ToolPointer(new cadcam::qnSpherMill(
                                10, enginetooltest::Holder(), 40, 30, enginetooltest::Arbor(), enginetooltest::kMm)),
                            3);
        else
            engine->SetTool(enginetooltest::EndMill(), 3);
        for (const Move& m : moves)
            engine->BufferedCut(At(m.from.x, m.from.y, m.from.z), At(m.to.x, m.to.y, m.to.z));
        std::vector<qnvMoveReport> reports;
        engine->SimulateBufferedCuts(reports);
        EXPECT_EQ(reports.size(), moves.size());
        EXPECT_EQ(parallel, static_cast<bool>(Cut().parallelSimulator));
        engine->OnSimulationEnded();
        return Nails(*stock);
    }
};
} // namespace

TEST_F(EngineColumnPasses, EveryThreadCountLeavesTheNailsOfTheSequentialRoad)
{
    for (const bool ball : {true, false})
        for (const bool ramp : {false, true})
        {
            SCOPED_TRACE(std::string(ball ? "ball" : "flat end") + (ramp ? ", ramp" : ", level"));
            const std::vector<Move> moves = ZigZag(ramp);
            const std::vector<Nail> expected = Run("UseParallelSolidIntersection=0\n", ball, moves, false);
            int lowered = 0;
            for (const Nail& n : expected)
                lowered += n.height < kTop ? 1 : 0;
            EXPECT_GT(lowered, 1000);
            for (const int threads : {2, 3, 5, 8, 16})
            {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                const std::vector<Nail> got =
                    Run("ParallelSolidThreadCount=" + std::to_string(threads) + "\n", ball, moves, true);
                EXPECT_EQ("", Differences(got, expected));
            }
        }
}
} // namespace enginecolumnpassesthreadstest
