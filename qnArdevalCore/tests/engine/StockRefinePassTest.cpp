// One refinement pass on a real engine: the preconditions and what they do
// to earlier results, the snapshot, the debug lines of a pass that finds
// nothing, finishes or fails, and the process-wide pass counter.
#include "StockLogTestSupport.h"

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <testsupport/ToolSamples.h>

#include <misc/qnException.h>

#include <cadcam/qnTPoint.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace stock_refine_pass_test
{
using Ardeval::qnvEngine;
using Ardeval::RefineStatistics;
using Ardeval::RefineTask;
using Ardeval::StockRefinedBox;
using Ardeval::StockRefineResimulator;

namespace
{
using P3 = cadcam::qnTPoint3d<float>;

StockRefinedBox Box(std::int32_t factor, std::int32_t group = 0)
{
    StockRefinedBox b;
    const float box[6] = {-1e30f, -1e30f, -1e30f, 1e30f, 1e30f, 1e30f};
    std::copy(box, box + 6, b.box);
    b.factor = factor;
    b.group = group;
    return b;
}

class StepsDouble final : public StockRefineResimulator::PassSteps
{
public:
    std::vector<RefineTask> SelectTasks(StockRefineResimulator& r,
                                        const std::vector<StockRefinedBox>&) override
    {
        ++selections;
        if (onSelect)
            onSelect(r);
        return tasks;
    }
    void RunTask(StockRefineResimulator& r, const RefineTask&, bool, RefineStatistics& s) override
    {
        s.taskTime = 0.5f;
        s.recutTime = 0.25f;
        s.triangleCount = 5;
        s.edgeCount = 2;
        if (storeResults)
            r.MarkResultsPending();
        if (fail)
            fail();
    }
    bool IsFaceReady(StockRefineResimulator&, const RefineTask&, std::int32_t) override { return true; }
    bool IsZoomedIn(StockRefineResimulator&) override { return zoomed; }

    std::vector<RefineTask> tasks;
    std::function<void(StockRefineResimulator&)> onSelect;
    std::function<void()> fail;
    bool storeResults = true;
    bool zoomed = false;
    std::atomic<int> selections{0};
};

class RefinePassTest : public stocktest::StockLogTest
{
protected:
    void SetUp() override
    {
        stocktest::StockLogTest::SetUp();
        ShowDebugMessages();
        engine = MakeEngine(3);
        Resimulator().SetPassSteps(&steps);
        steps.tasks = {RefineTask{}, RefineTask{}};
        steps.tasks[1].x = 1;
    }
    void TearDown() override
    {
        engine.reset();
        stocktest::StockLogTest::TearDown();
    }

public:
    // An engine with a 20 x 20 x 10 box stock of the data model (1: 3-axis).
    static std::unique_ptr<qnvEngine> MakeEngine(std::int32_t model)
    {
        auto e = std::make_unique<qnvEngine>();
        e->ForceDataModel(model);
        e->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), P3(3e38f, 3e38f, 3e38f), P3(-3e38f, -3e38f, -3e38f));
        return e;
    }

protected:
    StockRefineResimulator& Resimulator() { return engine->GetStockRefine()->GetResimulator(); }
    std::string Prefix() const
    {
        return "StockRefinement(" + std::to_string(engine->GetEngineNumber()) + "): ";
    }
    // The refinement's lines, without their prefix.
    std::vector<std::string> PassLines()
    {
        std::vector<std::string> lines;
        for (const std::string& line : LogLines())
            if (line.compare(0, Prefix().size(), Prefix()) == 0)
                lines.push_back(line.substr(Prefix().size()));
        return lines;
    }
    // Results as a finished pass leaves them.
    void GiveResults()
    {
        Resimulator().MarkResultsPending();
        std::vector<RefineTask> none;
        RefineStatistics s;
        Resimulator().RunTasks(none, s);
        ASSERT_TRUE(Resimulator().HasRefinedResults());
    }

public:
    std::unique_ptr<qnvEngine> engine;
    StepsDouble steps;
};

TEST_F(RefinePassTest, ARefusedPassLogsWhyAndKeepsResultsOnlyWhenZoomed)
{
    const struct
    {
        const char* name;
        std::function<void(RefinePassTest&)> make;
        std::string line; // empty: no line beyond "starting..."
        bool keeps;
    } cases[] = {
        {"3-axis stock", [](RefinePassTest& t) { t.engine = MakeEngine(1); },
         "not implemented for 3axis model", false},
        {"zoomed", [](RefinePassTest& t) { t.steps.zoomed = true; }, "unable to refine in zoom mode", true},
        {"disabled", [](RefinePassTest& t) { t.engine->GetExtFieldWorkpiece()->SetRefinementEnabled(false); },
         "refinement is disabled for the current stock", false},
        {"no stock", [](RefinePassTest& t) { t.engine = std::make_unique<qnvEngine>(); }, "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        engine = MakeEngine(3);
        steps.zoomed = false;
        c.make(*this);
        Resimulator().SetPassSteps(&steps);
        GiveResults();
        ClearLog();
        Resimulator().Resimulate({Box(4)}, nullptr);
        std::vector<std::string> expected{"starting..."};
        if (!c.line.empty())
            expected.push_back(c.line);
        EXPECT_EQ(PassLines(), expected);
        EXPECT_EQ(Resimulator().HasRefinedResults(), c.keeps);
        EXPECT_EQ(steps.selections.load(), 0);
        EXPECT_EQ(StockRefineResimulator::GetRunningPassCount(), 0);
    }
}

TEST_F(RefinePassTest, APassWithoutTasksSaysNothingToDoAndNoStatistics)
{
    // The library's own selection: a box of factor 1 asks for nothing.
    Resimulator().SetPassSteps(nullptr);
    Resimulator().Resimulate({Box(1)}, nullptr);
    EXPECT_EQ(PassLines(), (std::vector<std::string>{"starting...", "nothing to do"}));
    EXPECT_FALSE(Resimulator().GetSimulationList()) << "the snapshot is released";
    EXPECT_FALSE(Resimulator().HasRefinedResults());
}

TEST_F(RefinePassTest, TheLibrarysOwnStepsRefineTheEdgesOfABoxStock)
{
    // The whole-stock box asks for what the features ask for: the box's edges.
    Resimulator().SetPassSteps(nullptr);
    Resimulator().Resimulate({Box(0)}, nullptr);
    const std::vector<std::string> lines = PassLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2].rfind("FINISHED after ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[5].rfind("computed triangles: ", 0), 0u);
    EXPECT_NE(lines[5], "computed triangles: 0, computed edges: 0");
    EXPECT_TRUE(Resimulator().HasRefinedResults());
    EXPECT_EQ(Resimulator().GetResultStock(), engine->GetExtFieldWorkpiece());
}

TEST_F(RefinePassTest, AFinishedPassLogsItsStatisticsInOrder)
{
    Resimulator().Resimulate({Box(4)}, nullptr);
    const std::vector<std::string> lines = PassLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "starting...");
    EXPECT_EQ(lines[1].rfind("created moveMap: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), " MB");
    EXPECT_EQ(lines[2].rfind("FINISHED after ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("preparation time: ", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find(" s (moveMapCreate: "), std::string::npos);
    EXPECT_NE(lines[3].find(" s, others: "), std::string::npos);
    EXPECT_EQ(lines[4], "resimulation summary time: 1 s (stockInit: 0 s, movesPrepare: 0 s, recut: 0.5 s, "
                        "deviation: 0 s, redraw: 0 s, others: 0.5 s)");
    EXPECT_EQ(lines[5], "computed triangles: 10, computed edges: 4");
    EXPECT_TRUE(Resimulator().HasRefinedResults());
    EXPECT_FALSE(Resimulator().GetSimulationList());
    EXPECT_FALSE(Resimulator().GetMoveMap());
}

TEST_F(RefinePassTest, AFailingTaskIsLoggedAsAbortedAndLeavesThePass)
{
    const struct
    {
        std::function<void()> fail;
        std::wstring message;
    } cases[] = {
        {[] { throw misc::qnException(0, misc::qnstring(L"task failed")); }, L"task failed"},
        {[] { throw Ardeval::StockRefine::AbortingException(); }, L"aborted"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.message.begin(), c.message.end()));
        ClearLog();
        steps.fail = c.fail;
        std::wstring error = L"<none>";
        try
        {
            Resimulator().Resimulate({Box(4)}, nullptr);
        }
        catch (const misc::qnException& e)
        {
            error = e.GetMessage();
        }
        EXPECT_EQ(error, c.message);
        const std::vector<std::string> lines = PassLines();
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2].rfind("ABORTED after ", 0), 0u) << lines[2];
        EXPECT_EQ(lines.back().rfind("computed triangles: ", 0), 0u);
        EXPECT_FALSE(Resimulator().GetSimulationList());
        EXPECT_FALSE(Resimulator().GetMoveMap());
        EXPECT_TRUE(Resimulator().HasRefinedResults()) << "results already stored stay";
        EXPECT_EQ(StockRefineResimulator::GetRunningPassCount(), 0);
    }
}

TEST_F(RefinePassTest, TheSnapshotHoldsCopiesOfTheEngineTools)
{
    qnDravikArdeval::ToolList tools;
    for (const auto& sample :
         testsupport::AllToolSamples(measures::qnUnitsFactory::Millimeters, testsupport::PartSolid::Revolved))
        if (sample.name == "end mill")
            tools.emplace_back(qnDravikArdeval::ToolPointer(sample.make().release()), 7);
    ASSERT_EQ(tools.size(), 1u);
    engine->SetTools(tools);
    const Ardeval::qnvToolList& own = engine->GetSimulationList()->tools;
    bool checked = false;
    steps.onSelect = [&](StockRefineResimulator& r)
    {
        const Ardeval::qnvToolList& copy = r.GetSimulationList()->tools;
        ASSERT_EQ(copy.GetCount(), own.GetCount());
        const Ardeval::qnvTool& a = own.GetToolEntry(0);
        const Ardeval::qnvTool& b = copy.GetToolEntry(0);
        EXPECT_NE(&a, &b);
        EXPECT_EQ(a.uniqueId, b.uniqueId);
        EXPECT_EQ(a.toolType, b.toolType);
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(&a.GetTool(), &b.GetTool()) << "the converted tool is shared, read only";
        checked = true;
    };
    steps.tasks.clear();
    Resimulator().Resimulate({Box(4)}, nullptr);
    EXPECT_TRUE(checked);
}

TEST_F(RefinePassTest, TwoEnginesRefiningAtOnceBothCount)
{
    std::unique_ptr<qnvEngine> second = MakeEngine(3);
    StepsDouble otherSteps;
    second->GetStockRefine()->GetResimulator().SetPassSteps(&otherSteps);
    std::atomic<int> arrived{0}, seen{0}, checked{0};
    const auto wait = [](std::atomic<int>& n)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (n.load() < 2 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    // Neither pass leaves its selection before both have looked at the count.
    const auto waitForBoth = [&](StockRefineResimulator&)
    {
        ++arrived;
        wait(arrived);
        seen.fetch_add(StockRefineResimulator::GetRunningPassCount() == 2 ? 1 : 0);
        ++checked;
        wait(checked);
    };
    steps.onSelect = waitForBoth;
    otherSteps.onSelect = waitForBoth;
    steps.tasks.clear();
    std::thread a([&] { Resimulator().Resimulate({Box(4)}, nullptr); });
    std::thread b([&] { second->GetStockRefine()->GetResimulator().Resimulate({Box(4)}, nullptr); });
    a.join();
    b.join();
    EXPECT_EQ(seen.load(), 2);
    EXPECT_EQ(StockRefineResimulator::GetRunningPassCount(), 0);
}
} // namespace

namespace
{
// Move k meets the sub-volumes k .. 3 of a row of four along X.
class RowMoves final : public Ardeval::qnvSubVolumeMoveMap::BoxSource
{
public:
    std::uint64_t GetMoveCount() const override { return 4; }
    bool GetSweptBox(std::uint64_t k, P3& min, P3& max) const override
    {
        min = P3(float(k) * 10.0f + 1.0f, 1.0f, 1.0f);
        max = P3(39.0f, 2.0f, 2.0f);
        return true;
    }
};

TEST(RefinePassSort, TasksWithMoreMovesComeFirstInsideEachBoxGroup)
{
    const ArdevalUtil::qnFieldCoordinateScaling x(40, 1.0f, 39.0f, 0.0f), yz(10, 1.0f, 9.0f, 0.0f);
    const Ardeval::SubVolumeLayout layout = Ardeval::MakeSubVolumeLayout(
        Ardeval::SubVolumeAxis::Divide(x, 10), Ardeval::SubVolumeAxis::Divide(yz, 10),
        Ardeval::SubVolumeAxis::Divide(yz, 10));
    auto map = std::make_shared<Ardeval::qnvSubVolumeMoveMap>(layout, RowMoves(), 0.0f);
    ASSERT_EQ(map->GetMoves(3, 0, 0).size(), 4u);
    Ardeval::StockRefine refine(nullptr);
    StockRefineResimulator& r = refine.GetResimulator();
    r.SetTaskInputsForTesting(nullptr, nullptr, layout, nullptr, map);
    std::vector<RefineTask> tasks(5);
    const std::int32_t xs[5] = {0, 1, 2, 0, 3}, groups[5] = {1, 1, 1, 2, 2};
    for (int i = 0; i < 5; ++i)
    {
        tasks[std::size_t(i)].x = xs[i];
        tasks[std::size_t(i)].boxGroup = groups[i];
    }
    r.SortTasksByMoveCount(tasks);
    std::vector<std::int32_t> order;
    for (const RefineTask& t : tasks)
        order.push_back(t.boxGroup * 10 + t.x);
    EXPECT_EQ(order, (std::vector<std::int32_t>{12, 11, 10, 23, 20}));
}
} // namespace
} // namespace stock_refine_pass_test
