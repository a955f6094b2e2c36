// The collect triangle's subdivision, case by case: the boxes a walk visits
// are recorded by a cube filter whose pre-test keeps every box (a visited box
// is a leaf when no later box lies inside it), on boxes of a block stock
// that hold no surface, so that no refinement test asks for a split.
// Strategy 0 at limit 1, the 8 x 8 x 1 box per strategy, the alternating
// strategy's planes per depth, the two adaptive strategies' shapes, the
// untouched stock's walls, the wire-EDM column limit and the column split.
#include "EngineToolTestSupport.h"
#include "SettingsTestSupport.h"
#include "StockLogTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace collect_triangle_subdivision_test
{

namespace CollectTriangleSubdivisionTest
{
using namespace Ardeval;
using Box = qnvExtFieldWorkpiece::Box;
using P = qnvExtFieldWorkpiece::Point;
// i, j, k, ni, nj, nk
using Cell = std::array<std::uint64_t, 6>;

class RecordingCubeFilter final : public qnCubeFilterBase
{
public:
    bool PreTest(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
                 std::uint64_t nk) const override
    {
        visited.push_back({i, j, k, ni, nj, nk});
        return true;
    }
    bool Test(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
              std::uint64_t nk) const override
    {
        tested.push_back({i, j, k, ni, nj, nk});
        return true;
    }
    // The visited boxes with no later box inside them.
    std::vector<Cell> Leaves() const
    {
        std::vector<Cell> leaves;
        for (std::size_t a = 0; a < visited.size(); ++a)
        {
            bool inner = false;
            for (std::size_t b = a + 1; b < visited.size() && !inner; ++b)
            {
                bool inside = true;
                for (int q = 0; q < 3; ++q)
                    inside = inside && visited[b][q] >= visited[a][q] &&
                             visited[b][q] + visited[b][3 + q] <= visited[a][q] + visited[a][3 + q];
                inner = inside && visited[b] != visited[a];
            }
            if (!inner)
                leaves.push_back(visited[a]);
        }
        return leaves;
    }
    mutable std::vector<Cell> visited;
    // The boxes the full test saw (drawn boxes with edge vertices and the
    // direct columns).
    mutable std::vector<Cell> tested;
};

std::unique_ptr<qnvExtFieldWorkpiece> BlockStock(const P& lo, const P& hi, float spacing,
                                                 const Box& additive = Box())
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(qnvInitStockCube(lo, hi), 0.0f, Box(), spacing, additive);
    return stock;
}

std::string Text(const Cell& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ") " +
           std::to_string(c[3]) + "x" + std::to_string(c[4]) + "x" + std::to_string(c[5]);
}

// Walks the box at (i, j, k) of a 32-cell sub-volume deep inside a block of
// 40 mm at spacing 1 (no surface), with the given strategy and limit.
struct Walk
{
    explicit Walk(std::int32_t strategy, bool lowerQuality = false, std::uint16_t limit = 1)
        : stock(BlockStock(P(-20, -20, -20), P(60, 60, 60), 1.0f))
    {
        ct.ResetBuilder();
        ct.minCubeSize = limit;
        ct.Prepare(20, 20, 20, 32, *stock, nullptr, false, 1, 0.9f);
        ct.LoadCachedElements(20, 20, 20, 32, *stock, false);
        ct.strategy = strategy;
        ct.lowerQuality = lowerQuality;
        filters.cubeFilter = misc::qnAutoPointer<qnCubeFilterBase>(recorder = new RecordingCubeFilter());
    }
    bool Run(std::uint64_t ni, std::uint64_t nj, std::uint64_t nk, bool decimation = false)
    {
        ct.decimation = decimation;
        const CubeFilterScope scope(ct.builder, filters);
        return ct.TriangulateBox(20, 20, 20, ni, nj, nk, 1, true);
    }
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    qnvCollectTriangle ct;
    qnTriangulationFilter filters;
    RecordingCubeFilter* recorder = nullptr;
};

TEST(CollectTriangleSubdivision, StrategyZeroAtLimitOneSplitsACubeOfEightIntoUnitCells)
{
    Walk walk(0);
    EXPECT_TRUE(walk.Run(8, 8, 8));
    const std::vector<Cell> leaves = walk.recorder->Leaves();
    EXPECT_EQ(512u, leaves.size());
    for (const Cell& c : leaves)
        ASSERT_TRUE(c[3] == 1 && c[4] == 1 && c[5] == 1) << Text(c);
    // 1 + 8 + 64 + 512 boxes visited.
    EXPECT_EQ(585u, walk.recorder->visited.size());
}

TEST(CollectTriangleSubdivision, AFlatBoxOfEightByEightByOneIsSplitByStrategyAndLowerQuality)
{
    struct Row
    {
        std::int32_t strategy;
        bool lowerQuality;
        std::size_t leaves;
    };
    const Row rows[] = {{0, false, 1}, {0, true, 1},  {1, false, 64}, {1, true, 1},
                        {2, false, 64}, {2, true, 1}, {3, false, 64}, {3, true, 64}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE("strategy " + std::to_string(row.strategy) + (row.lowerQuality ? " lower" : " normal"));
        Walk walk(row.strategy, row.lowerQuality);
        EXPECT_TRUE(walk.Run(8, 8, 1));
        const std::vector<Cell> leaves = walk.recorder->Leaves();
        EXPECT_EQ(row.leaves, leaves.size());
        for (const Cell& c : leaves)
            EXPECT_EQ(1u, c[5]) << Text(c);
    }
}

TEST(CollectTriangleSubdivision, TheAlternatingStrategySplitsXyThenYzThenXzByDepth)
{
    Walk walk(2);
    EXPECT_TRUE(walk.Run(8, 8, 8));
    const std::vector<Cell>& v = walk.recorder->visited;
    ASSERT_GE(v.size(), 4u);
    // Depth 1 halves x and y; its first child (depth 2) y and z; its first
    // child (depth 3) x and z.
    EXPECT_EQ((Cell{20, 20, 20, 8, 8, 8}), v[0]);
    EXPECT_EQ((Cell{20, 20, 20, 4, 4, 8}), v[1]);
    EXPECT_EQ((Cell{20, 20, 20, 4, 2, 4}), v[2]);
    EXPECT_EQ((Cell{20, 20, 20, 2, 2, 2}), v[3]);
    // The four children of the first box, in (x, y) order.
    std::vector<Cell> children;
    for (const Cell& c : v)
        if (c[3] == 4 && c[4] == 4 && c[5] == 8)
            children.push_back(c);
    const std::vector<Cell> expected = {
        {20, 20, 20, 4, 4, 8}, {20, 24, 20, 4, 4, 8}, {24, 20, 20, 4, 4, 8}, {24, 24, 20, 4, 4, 8}};
    EXPECT_EQ(expected, children);
    for (const Cell& c : walk.recorder->Leaves())
        ASSERT_TRUE(c[3] == 1 && c[4] == 1 && c[5] == 1) << Text(c);
}

TEST(CollectTriangleSubdivision, TheAdaptiveStrategiesWithoutRefinementDrawHalvesAndQuarters)
{
    struct Row
    {
        const char* name;
        std::int32_t strategy;
        std::vector<Cell> leaves;
    };
    const std::vector<Row> rows = {
        {"strategy 1: the z-low half whole, the z-high half as two quarters spanning y",
         1,
         {{20, 20, 20, 8, 8, 4}, {20, 20, 24, 4, 8, 4}, {24, 20, 24, 4, 8, 4}}},
        {"strategy 3: the xy pair, the x halves", 3, {{20, 20, 20, 4, 8, 8}, {24, 20, 20, 4, 8, 8}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Walk walk(row.strategy, false, 4);
        // Decimation on: the box is split only when the refinement test asks,
        // which on a box without surface it does not; the strategies' own
        // splits below the limit are forced by the size.
        walk.ct.decimation = true;
        {
            const CubeFilterScope scope(walk.ct.builder, walk.filters);
            EXPECT_TRUE(walk.ct.Subdivide(20, 20, 20, 8, 8, 8, 1));
        }
        std::vector<Cell> leaves = walk.recorder->Leaves();
        EXPECT_EQ(row.leaves, leaves);
    }
}

TEST(CollectTriangleSubdivision, ColumnsNeverSplitZ)
{
    Walk walk(0);
    walk.ct.decimation = false;
    {
        const CubeFilterScope scope(walk.ct.builder, walk.filters);
        EXPECT_TRUE(walk.ct.SubdivideColumns(20, 20, 20, 8, 8, 8));
    }
    // The columns go straight to the full test (no pre-test): with
    // decimation off down to single columns, each as high as the box.
    const std::vector<Cell>& columns = walk.recorder->tested;
    EXPECT_EQ(64u, columns.size());
    EXPECT_TRUE(walk.recorder->visited.empty());
    for (const Cell& c : columns)
    {
        EXPECT_EQ(20u, c[2]) << Text(c);
        EXPECT_EQ(8u, c[5]) << Text(c);
        EXPECT_TRUE(c[3] == 1 && c[4] == 1) << Text(c);
    }
}

// ---------------------------------------------------------------- untouched stock

class CollectTriangleUntouched : public stocktest::StockLogTest
{
};

TEST_F(CollectTriangleUntouched, SubdivideMaxInitializedSplitsInsideTheStockRangeOrWarns)
{
    ShowDebugMessages();
    // The field grown by 3.4 mm below x: the stock's x nodes are [3, 9).
    auto stock = BlockStock(P(0, 0, 0), P(6.3f, 4, 4), 1.0f, Box(P(-3.4f, 0, 0), P(6.3f, 4, 4)));
    qnvCollectTriangle ct;
    ct.ResetBuilder();
    ct.Prepare(0, 0, 0, 16, *stock, nullptr, true, 1, 0.9f);
    RangeI m[3];
    ct.GetInitialStockRanges(m);
    ArdevalUtil::qnFieldCoordinateScaling sx, sy, sz;
    stock->GetFieldScaling(sx, sy, sz);
    ASSERT_EQ(3, m[0].begin) << sx.origin << " " << sx.spacing;
    ASSERT_EQ(9, m[0].end);
    qnTriangulationFilter filters;
    auto* recorder = new RecordingCubeFilter();
    filters.cubeFilter = misc::qnAutoPointer<qnCubeFilterBase>(recorder);
    const CubeFilterScope scope(ct.builder, filters);
    struct Row
    {
        const char* name;
        RangeI x;
        bool expected;
        bool warns;
    };
    const Row rows[] = {{"M inside r splits at 6", RangeI(0, 16), true, false},
                        {"M not inside r", RangeI(4, 16), false, true},
                        {"r of one cell", RangeI(3, 4), false, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ClearLog();
        recorder->visited.clear();
        const bool result = ct.SubdivideMaxInitialized(0, row.x, RangeI(0, 8), RangeI(0, 8));
        EXPECT_EQ(row.expected, result);
        const std::vector<std::string> lines = LogLines();
        const bool warned = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("Warning: Unexpected condition in qnvCollectTriangle::SubdivideMaxInitialized!") !=
                   std::string::npos;
        });
        EXPECT_EQ(row.warns, warned);
        if (row.expected)
        {
            ASSERT_GE(recorder->visited.size(), 2u);
            EXPECT_EQ(0u, recorder->visited[0][0]);
            EXPECT_EQ(6u, recorder->visited[0][3]);
            const auto second = std::find_if(recorder->visited.begin(), recorder->visited.end(),
                                             [](const Cell& c) { return c[0] == 6 && c[3] == 10; });
            EXPECT_NE(second, recorder->visited.end());
        }
    }
}

TEST_F(CollectTriangleUntouched, SubdivideMaxInitializedFailsWhenTheStockRangeIsBelowTwoCells)
{
    ShowDebugMessages();
    // Half a cell of stock along x: one node.
    auto stock = BlockStock(P(0, 0, 0), P(0.2f, 4, 4), 0.5f, Box(P(-1.5f, 0, 0), P(0.2f, 4, 4)));
    qnvCollectTriangle ct;
    ct.ResetBuilder();
    ct.Prepare(0, 0, 0, 16, *stock, nullptr, true, 1, 0.9f);
    RangeI m[3];
    ct.GetInitialStockRanges(m);
    ASSERT_LT(m[0].GetSize(), 2);
    ASSERT_GT(m[0].GetSize(), 0);
    EXPECT_FALSE(ct.SubdivideMaxInitialized(0, RangeI(0, 16), RangeI(0, 8), RangeI(0, 8)));
    const std::vector<std::string> lines = LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("Warning: Unexpected condition in qnvCollectTriangle::SubdivideMaxInitialized!") !=
               std::string::npos;
    }));
}

TEST(CollectTriangleSubdivision, AnUntouchedSubVolumeIsSplitOncePerAxisAroundTheStockOrDrawnWhole)
{
    struct Row
    {
        const char* name;
        P lo, hi;
        std::size_t leaves;
    };
    // A 16-cell sub-volume at spacing 0.5 over a field grown by 1.5 mm
    // below x, y and z: a stock box inside it is cut off once per axis
    // (2 x 2 x 2 boxes); a sub-volume beyond the stock has no wall.
    const std::vector<Row> rows = {{"stock inside", P(0, 0, 0), P(2.75f, 2.75f, 2.75f), 8},
                                   {"no stock wall inside", P(0, 0, 0), P(20, 20, 20), 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto stock = BlockStock(row.lo, row.hi, 0.5f, Box(P(-1.5f, -1.5f, -1.5f), row.hi));
        qnvCollectTriangle ct;
        ct.ResetBuilder();
        ct.minCubeSize = 16;
        const std::uint64_t at = row.leaves == 1 ? 8 : 0;
        ct.Prepare(at, at, at, 16, *stock, nullptr, true, 1, 0.9f);
        qnTriangulationFilter filters;
        auto* recorder = new RecordingCubeFilter();
        filters.cubeFilter = misc::qnAutoPointer<qnCubeFilterBase>(recorder);
        const CubeFilterScope scope(ct.builder, filters);
        EXPECT_TRUE(ct.TriangulateBox(at, at, at, 16, 16, 16, 1, true));
        EXPECT_EQ(row.leaves, recorder->Leaves().size());
    }
}

// ---------------------------------------------------------------- wire columns

class CollectTriangleWire : public settingstest::SettingsTest
{
protected:
    struct Scene
    {
        Scene(bool engine, bool tools, bool moves, bool wholeFlag, int blockingFlag = -1, bool stockFlag = true)
        {
            if (engine)
            {
                facade = std::make_unique<qnvEngine>();
                facade->ForceDataModel(3);
                facade->SetPrecision(1.0f);
                facade->SetStockCube(P(0, 0, 0), P(100, 100, 100), P(3e38f, 3e38f, 3e38f),
                                     P(-3e38f, -3e38f, -3e38f));
                stock = facade->GetExtFieldWorkpiece();
            }
            else
            {
                own = BlockStock(P(0, 0, 0), P(100, 100, 100), 1.0f);
                stock = own.get();
            }
            stock->SetZNailSkippingWireEDM(stockFlag);
            if (tools)
                simulation.tools.AppendTool(qnvToolPointer(new qnvTool(enginetooltest::EndMill(), 1, 1)));
            if (moves)
                simulation.moveList.AppendMove(
                    qnvGeneralLinearToolTrace(MATH::Frame<float>(P(0, 0, 0), MATH::Quaternion<float>()),
                                              MATH::Frame<float>(P(1, 0, 0), MATH::Quaternion<float>())),
                    qnvAdditionalMoveParameters());
            simulation.wireSkippingFlags[1] = wholeFlag;
            if (blockingFlag >= 0)
                simulation.wireSkippingFlags[blockingFlag] = true;
            view = std::make_shared<qnvMoveListView>(simulation, qnvLocalMoveList::Region());
        }
        std::unique_ptr<qnvEngine> facade;
        std::unique_ptr<qnvExtFieldWorkpiece> own;
        qnvExtFieldWorkpiece* stock = nullptr;
        qnvSimulationList simulation;
        std::shared_ptr<qnvMoveListView> view;
    };
};

TEST_F(CollectTriangleWire, InitWireSkippingSetsTheColumnLimitOrStaysOff)
{
    struct Row
    {
        const char* name;
        bool engine, tools, moves, wholeFlag;
        std::uint64_t at;
        std::uint16_t minCubeSize;
        std::int32_t step;
        bool expected;
        std::uint16_t limit;
        // The simulation list's first or third flag set (-1: neither), the
        // stock's own flag and the setting.
        int blockingFlag = -1;
        bool stockFlag = true;
        bool setting = true;
    };
    const Row rows[] = {
        {"step 16 against half of 32", true, true, true, false, 32, 1, 16, true, 16},
        {"step 8", true, true, true, false, 32, 1, 8, true, 8},
        {"step 40 capped at half", true, true, true, false, 32, 1, 40, true, 16},
        {"second flag: the sub-volume size", true, true, true, true, 32, 1, 16, true, 32},
        {"at the near border", true, true, true, false, 0, 1, 16, false, 1},
        {"at the far border", true, true, true, false, 70, 1, 16, false, 1},
        {"box limit above 1", true, true, true, false, 32, 2, 16, false, 1},
        {"no engine", false, true, true, false, 32, 1, 16, false, 1},
        {"no tools", true, false, true, false, 32, 1, 16, false, 1},
        {"no moves", true, true, false, false, 32, 1, 16, false, 1},
        {"the list's first flag", true, true, true, false, 32, 1, 16, false, 1, 0},
        {"the list's third flag", true, true, true, false, 32, 1, 16, false, 1, 2},
        {"the stock's flag clear", true, true, true, false, 32, 1, 16, false, 1, -1, false},
        {"the setting off", true, true, true, false, 32, 1, 16, false, 1, -1, true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Scene scene(row.engine, row.tools, row.moves, row.wholeFlag, row.blockingFlag, row.stockFlag);
        // After the engine, which reads the settings anew.
        Settings()->m_StepZNailSkippingWireEDM.value = row.step;
        Settings()->m_EnableZNailSkippingWireEDM.value = row.setting;
        ASSERT_NE(nullptr, scene.stock);
        qnvCollectTriangle ct;
        ct.ResetBuilder();
        ct.minCubeSize = row.minCubeSize;
        ct.Prepare(row.at, row.at, row.at, 32, *scene.stock, scene.view, false, 1, 0.9f);
        EXPECT_EQ(row.expected, ct.wireSkipping);
        EXPECT_EQ(row.limit, ct.wireLimit);
    }
    Settings()->m_StepZNailSkippingWireEDM.value = 16;
    Settings()->m_EnableZNailSkippingWireEDM.value = true;
}
} // namespace CollectTriangleSubdivisionTest
} // namespace collect_triangle_subdivision_test
