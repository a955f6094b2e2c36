// Determinism of the parallel move simulation on the three-direction stock:
// the same buffered program simulated with 1, 2, 3, 8 and 16 threads leaves
// every nail of every direction the same bit for bit (each end's height and
// all of its data). The programs: a zig-zag pocket, ramps along the grid
// axes, one tilted move buffered twice, and a random walk whose tool axis is
// up, then tilted, then turning from move to move; each with a ball, a flat
// and a bull-nose end mill.
//
// The stock's X and Y end just below 100, where the rows of some divisions
// reach past 100 while the whole field's do not. At 16 threads a thread
// holds every 16th row, so that many moves open no row of some threads.
#include "EngineToolTestSupport.h"
#include "engine/EngineStockTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/simulation/qnvParallelMoveSimulator.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ext_field_determinism_test
{

namespace
{
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;
using Quaternion = MATH::Quaternion<float>;

constexpr float kCornerXY = 79.7f;
constexpr float kSize = 20.0f;
constexpr float kTop = 10.0f;
constexpr float kSpacing = 0.2f;

// (x, y) from the stock's corner.
Frame At(float x, float y, float z, const Quaternion& q = Quaternion())
{
    return Frame(Point(kCornerXY + x, kCornerXY + y, z), q);
}

struct Move
{
    Frame start, end;
};

// 37 passes 0.5 apart along X, each four moves and a step-over in Y, off the
// nail grid and sinking a little with every pass.
std::vector<Move> Pocket()
{
    std::vector<Move> moves;
    for (int pass = 0; pass < 37; ++pass)
    {
        const float y = 1.03f + 0.5f * float(pass), z = 8.4f - 0.02f * float(pass);
        const bool forward = pass % 2 == 0;
        for (int k = 0; k < 4; ++k)
        {
            const float x0 = 1.03f + 4.5f * float(k), x1 = x0 + 4.5f;
            moves.push_back(forward ? Move{At(x0, y, z), At(x1, y, z)}
                                    : Move{At(kSize - x0, y, z), At(kSize - x1, y, z)});
        }
        const float x = moves.back().end.position.x - kCornerXY;
        moves.push_back({At(x, y, z), At(x, y + 0.5f, z - 0.02f)});
    }
    return moves;
}

// Moves along one grid axis of a direction's nails that rise or fall along
// its nails: ramps along Y and along X, and level moves along X drifting in Y.
std::vector<Move> Ramps()
{
    std::vector<Move> moves;
    for (int k = 0; k < 3; ++k)
    {
        const float a = 3.1f + 6.9f * float(k);
        moves.push_back({At(a, 1.5f, 9.7f), At(a, 18.5f, 6.3f - 0.4f * float(k))});
        moves.push_back({At(1.5f, a, 9.6f), At(18.5f, a, 5.9f + 0.3f * float(k))});
        moves.push_back(
            {At(1.2f, a + 1.7f, 7.1f + 0.2f * float(k)), At(18.8f, a - 1.9f, 7.1f + 0.2f * float(k))});
    }
    return moves;
}

// One move with the axis tilted 25 degrees about (1, 1, 0), twice.
std::vector<Move> TiltedTwice()
{
    const Quaternion tilt = Quaternion::FromAxisAngle(25.0f, 1.0f, 1.0f, 0.0f);
    const Move m{At(3.1f, 4.3f, 7.6f, tilt), At(16.7f, 14.2f, 7.9f, tilt)};
    return {m, m};
}

// 300 chained moves from a fixed seed, in phases of 40: the axis up, tilted
// 15 degrees, up again, turning to a new tilt with every move.
std::vector<Move> RandomWalk()
{
    std::uint32_t state = 7919u;
    const auto next = [&state](float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
    };
    std::vector<Move> moves;
    Frame at = At(10.0f, 10.0f, 8.0f);
    for (int k = 0; k < 300; ++k)
    {
        Quaternion q;
        const int phase = (k / 40) % 4;
        if (phase == 1)
            q = Quaternion::FromAxisAngle(15.0f, 0.3f, 1.0f, 0.0f);
        else if (phase == 3)
            q = Quaternion::FromAxisAngle(next(-20.0f, 20.0f), next(-1.0f, 1.0f), next(-1.0f, 1.0f), 0.0f);
        const Frame to = At(next(1.0f, 19.0f), next(1.0f, 19.0f), next(5.5f, 9.8f), q);
        moves.push_back({at, to});
        at = to;
    }
    return moves;
}

struct ProgramCase
{
    const char* name;
    std::vector<Move> (*moves)();
};

const ProgramCase kPrograms[] = {
    {"pocket", Pocket}, {"ramps", Ramps}, {"tilted move twice", TiltedTwice}, {"random walk", RandomWalk}};

struct ToolCase
{
    const char* name;
    std::function<enginetooltest::ToolPointer()> make;
};

const ToolCase kTools[] = {
    {"ball",
     [] { return enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(5, 30))); }},
    {"flat", [] { return enginetooltest::EndMill(); }},
    {"bull-nose", [] { return enginetooltest::BullMill(); }},
};

bool SameEnd(const Ardeval::qnvSurfaceElement& a, const Ardeval::qnvSurfaceElement& b)
{
    const Ardeval::qnvVertexData &da = a.vertexData, &db = b.vertexData;
    return std::memcmp(&a.height, &b.height, sizeof a.height) == 0 &&
           std::memcmp(da.normal, db.normal, sizeof da.normal) == 0 && da.deviation == db.deviation &&
           da.stamp == db.stamp && da.chunkId == db.chunkId && da.flag0 == db.flag0 && da.flag1 == db.flag1 &&
           da.flag2 == db.flag2 && da.auxId == db.auxId && a.GetUserValue() == b.GetUserValue();
}

// The nails of the two stocks that differ in an end or in their count of
// ends, the first of them in `where`.
std::int64_t DifferentNails(const Ardeval::qnvExtFieldWorkpiece& a, const Ardeval::qnvExtFieldWorkpiece& b,
                            std::string& where)
{
    std::int64_t count = 0;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface &sa = a.GetSurface(d), &sb = b.GetSurface(d);
        if (sa.GetCountU() != sb.GetCountU() || sa.GetCountV() != sb.GetCountV())
        {
            where = "the grids of direction " + std::to_string(d) + " differ";
            return -1;
        }
        for (int j = 0; j < sa.GetCountV(); ++j)
            for (int i = 0; i < sa.GetCountU(); ++i)
            {
                const Ardeval::qnvSurfaceElementList &na = *sa.GetNail(i, j), &nb = *sb.GetNail(i, j);
                std::size_t k = 0;
                while (k < na.size() && k < nb.size() && SameEnd(na[k], nb[k]))
                    ++k;
                if (k == na.size() && k == nb.size())
                    continue;
                if (count++ == 0)
                {
                    std::ostringstream text;
                    text.precision(9);
                    text << "direction " << d << ", nail " << i << ", " << j << ": " << na.size() << " / "
                         << nb.size() << " ends, the first difference at end " << k;
                    if (k < na.size() && k < nb.size())
                        text << ": height " << na[k].height << " / " << nb[k].height << ", stamp "
                             << na[k].vertexData.stamp << " / " << nb[k].vertexData.stamp;
                    where = text.str();
                }
            }
    }
    return count;
}

class ExtFieldDeterminism : public enginetest::EngineTest
{
protected:
    // The program buffered on a fresh three-direction stock and simulated on
    // the given number of threads, then flushed.
    std::unique_ptr<Ardeval::qnvEngine> Simulate(const ToolCase& tool, const std::vector<Move>& moves,
                                                 int threads)
    {
        auto engine = std::make_unique<Ardeval::qnvEngine>();
        Settings()->m_ParallelSolidThreadCount.value = threads;
        engine->ForceDataModel(3);
        engine->SetPrecision(kSpacing);
        engine->SetStockCube(Point(kCornerXY, kCornerXY, 0),
                             Point(kCornerXY + kSize, kCornerXY + kSize, kTop), enginetest::kNone,
                             enginetest::kNoneMax);
        engine->SetTool(tool.make(), 1);
        for (const Move& m : moves)
            engine->BufferedCut(m.start, m.end);
        std::vector<Ardeval::qnvMoveReport> reports;
        engine->SimulateBufferedCuts(reports);
        EXPECT_EQ(reports.size(), moves.size());
        const auto& simulator = engine->GetCutState().parallelSimulator;
        EXPECT_TRUE(simulator && simulator->GetThreadCount() == threads) << "the parallel road was not taken";
        engine->OnSimulationEnded();
        return engine;
    }
    void TearDown() override
    {
        Settings()->m_ParallelSolidThreadCount.value = 0;
        enginetest::EngineTest::TearDown();
    }

    static const Ardeval::qnvExtFieldWorkpiece& StockOf(Ardeval::qnvEngine& engine)
    {
        return dynamic_cast<const Ardeval::qnvExtFieldWorkpiece&>(*engine.GetWorkpiece());
    }
};
} // namespace

TEST_F(ExtFieldDeterminism, EveryThreadCountLeavesTheSameNails)
{
    for (const ProgramCase& program : kPrograms)
    {
        const std::vector<Move> moves = program.moves();
        for (const ToolCase& tool : kTools)
        {
            SCOPED_TRACE(std::string(program.name) + ", " + tool.name);
            const std::unique_ptr<Ardeval::qnvEngine> one = Simulate(tool, moves, 1);
            for (int threads : {2, 3, 8, 16})
            {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                const std::unique_ptr<Ardeval::qnvEngine> run = Simulate(tool, moves, threads);
                std::string where;
                EXPECT_EQ(0, DifferentNails(StockOf(*one), StockOf(*run), where)) << where;
            }
        }
    }
}
} // namespace ext_field_determinism_test
