// The cell maps of the three-direction comparer against cells worked out
// apart from the pass: after a pass on 1, 3 and 8 threads, every element
// whose word is beyond its own target's tolerance gives its cell by the
// direction's table and nothing else is in the maps; the maps keep no empty
// inner map and every state is 1. After a report consumed cells, a new
// classification puts the same cells back into the maps that still hold
// the declined ones.
#include "ComparerTestSupport.h"
#include "EngineToolTestSupport.h"
#include "comparison/ThreadCountScope.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace dist_tool_comparer_cells_test
{
using namespace comparertest;
using Ardeval::qnvDistToolComparer;
using Cell = std::array<int, 3>;

namespace
{
// A 10 x 10 x 2 box at 0.1 mm after 20 seeded moves of a 1.5 mm ball, 0.2
// to 0.8 mm deep: thousands of cells in every direction.
std::unique_ptr<Ardeval::qnvEngine> CutStock(std::int32_t dataModel, unsigned seed)
{
    auto engine = std::make_unique<Ardeval::qnvEngine>();
    engine->ForceDataModel(dataModel);
    engine->SetPrecision(0.1f);
    const P3f none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    engine->SetStockCube(P3f(0, 0, 0), P3f(10, 10, 2), none, noneMax);
    engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(1.5, 30))), 1);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> plan(0.5f, 9.5f), depth(1.2f, 1.8f);
    for (int m = 0; m < 20; ++m)
        engine->BufferedCut(roadtest::At(P3f(plan(random), plan(random), depth(random))),
                            roadtest::At(P3f(plan(random), plan(random), depth(random))));
    std::vector<Ardeval::qnvMoveReport> reports;
    engine->SimulateBufferedCuts(reports);
    engine->OnSimulationEnded();
    return engine;
}

// About 2,000 triangles, a wavy top between 1.2 and 1.8 over the left half.
MeshF HeightField()
{
    return targetmeshtest::MakeHeightField(-0.5, -0.5, 5.3, 11.0, 20, 44, -1.0,
                                           [](double x, double y)
                                           { return 1.5 + 0.3 * std::sin(1.3 * x) * std::cos(0.9 * y); },
                                           true);
}

// The cells of the words: the element's target by the word's id, strict
// tolerances, the cell along the nail by its height, across it by the
// nail's column and row.
void ExpectedCells(Ardeval::qnvExtFieldWorkpiece& stock, const Targets& targets, std::set<Cell> (&cells)[2])
{
    float edges[3];
    qnvDistToolComparer::GetCellEdges(stock, edges);
    ForEachElement(stock,
                   [&](int d, int c, int r, std::size_t, const Ardeval::qnvSurfaceElement& e)
                   {
                       const std::int32_t word = e.vertexData.deviation;
                       const auto target = targets.find(word & 0x7f);
                       ASSERT_NE(-1, word);
                       if (target == targets.end())
                           return;
                       const float dev = qnvDistToolComparer::DecodeDeviation(word);
                       const bool gouge = dev < target->second.gougeTolerance;
                       if (!gouge && !(dev > target->second.excessTolerance))
                           return;
                       Cell cell;
                       cell[d] = static_cast<int>(std::floor(e.height / edges[d]));
                       cell[(d + 1) % 3] = c;
                       cell[(d + 2) % 3] = r;
                       cells[gouge ? 0 : 1].insert(cell);
                   });
}

std::set<Cell> CellsOf(const qnvDistToolComparer::CellMap& map)
{
    std::set<Cell> cells;
    for (const auto& x : map)
    {
        EXPECT_FALSE(x.second.empty()) << "x " << x.first;
        for (const auto& y : x.second)
        {
            EXPECT_FALSE(y.second.empty()) << "x " << x.first << " y " << y.first;
            for (const auto& z : y.second)
            {
                EXPECT_EQ(1, z.second);
                cells.insert({x.first, y.first, z.first});
            }
        }
    }
    return cells;
}
} // namespace

class DistToolComparerCells : public ComparerTest
{
};

TEST_F(DistToolComparerCells, TheMapsHoldExactlyTheCellsOfTheWordsBeyondTolerance)
{
    const MeshF field = HeightField();
    const MeshF box = targetmeshtest::MakeBox(targetmeshtest::P3d(6.2, 2.5, 0.6), targetmeshtest::P3d(8.8, 7.5, 1.7), 3,
                                              false);
    for (const std::int32_t model : {3, 2})
    {
        auto engine = CutStock(model, 41u + static_cast<unsigned>(model));
        Ardeval::qnvExtFieldWorkpiece& stock = dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
        const Ardeval::qnvSimulationList& list = *engine->GetSimulationList();
        // Two targets of different tolerances: each element is held to its own.
        Targets targets{{0, Target(field, -0.02f, 0.03f)}, {5, Target(box, -0.05f, 0.01f)}};
        for (const std::int32_t threads : {1, 3, 8})
        {
            SCOPED_TRACE(testing::Message() << "model " << model << ", " << threads << " threads");
            const ThreadCountScope scope(threads);
            TestComparer comparer(&targets);
            comparer.CalculateDeviations(stock, list, nullptr);
            std::set<Cell> expected[2];
            ASSERT_NO_FATAL_FAILURE(ExpectedCells(stock, targets, expected));
            ASSERT_GT(expected[0].size(), 100u);
            ASSERT_GT(expected[1].size(), 100u);
            for (int kind = 0; kind < 2; ++kind)
                EXPECT_EQ(expected[kind], CellsOf(comparer.GetCellMap(kind))) << "kind " << kind;

            // A report takes cells out and leaves the declined ones in place; the
            // next classification measures nothing and fills the maps again.
            std::vector<ArdevalUtil::GougeReport> report;
            comparer.GetGougeReport(stock, list, 0.0f, report, nullptr, true);
            comparer.ForceOutdated();
            comparer.CalculateDeviations(stock, list, nullptr);
            for (int kind = 0; kind < 2; ++kind)
                EXPECT_EQ(expected[kind], CellsOf(comparer.GetCellMap(kind))) << "again, kind " << kind;
        }
    }
}
} // namespace dist_tool_comparer_cells_test
