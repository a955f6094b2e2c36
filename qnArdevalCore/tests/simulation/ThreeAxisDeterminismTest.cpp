// Determinism of the parallel move simulation on the real 3-axis stock: 200
// zig-zag moves of a 10 mm ball and a 10 mm flat end mill (tool changes every
// 25 moves), a behaviour event every 50 moves that switches the flutes'
// material removal off for the last 50 moves, simulated one after another
// and in parallel regions of 1, 2, 4 and 8 threads with packets of 64 moves.
// Every run leaves the same nails bit for bit and the same results.
#include "ThreeAxisJobCheck.h"
#include "simulation/ThreeAxisCutJob.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvStockCallbacks.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace three_axis_determinism_test
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Ardeval::EventPointer;

// Restores a setting of the process-wide table when the test ends.
class IntSettingScope
{
public:
    IntSettingScope(int& value, int set) : m_value(value), m_saved(value) { m_value = set; }
    ~IntSettingScope() { m_value = m_saved; }

private:
    int& m_value;
    int m_saved;
};

std::unique_ptr<jobtest::ThreeAxisCutJob> MakeProgram(bool switchOff = true)
{
    auto job = std::make_unique<jobtest::ThreeAxisCutJob>(
        Ardeval::qnvInitStockCube(Point(0, 0, 0), Point(20, 20, 10)), 0.1f, jobtest::kJobTools[0].Cutter());
    Ardeval::qnvToolPointer flat(new Ardeval::qnvTool(
        enginetooltest::ToolPointer(roadtest::OneFluteTool(jobtest::kJobTools[1].Cutter())), 8, 20));
    flat->behavior.Flute.RemovesMaterial = true;
    job->list.AppendTool(flat);
    for (int k = 0; k < 200; ++k)
    {
        if (k > 0 && k % 50 == 0)
        {
            ArdevalUtil::qnvToolBehavior behavior;
            behavior.Flute.RemovesMaterial = !(switchOff && k == 150);
            // Filed as the engine files it: the event and, per tool, the
            // behaviour in force from this move on.
            job->list.AddEvent(EventPointer(new Ardeval::SetToolBehaviorEvent(behavior)));
            for (std::uint64_t t = 0; t < job->list.tools.GetCount(); ++t)
                job->list.additionalToolData.SetToolBehavior(
                    std::uint64_t(k), job->list.tools.GetToolEntry(t).uniqueId, behavior);
        }
        // Rows 0.37 apart, off the nail grid, sinking a little with every row.
        const float y = 1.0f + 0.37f * float(k % 48);
        const float z = 8.5f - 0.02f * float(k);
        const float x0 = (k % 2) ? 1.0f : 19.0f, x1 = (k % 2) ? 19.0f : 1.0f;
        Ardeval::qnvAdditionalMoveParameters parameters;
        parameters.sequenceNumber = k;
        parameters.toolIdx = std::uint64_t((k / 25) % 2);
        job->list.AppendMove(Ardeval::qnvGeneralLinearToolTrace(roadtest::At(Point(x0, y, z)),
                                                                roadtest::At(Point(x1, y + 0.2f, z))),
                             parameters);
    }
    return job;
}
} // namespace

TEST(ThreeAxisDeterminism, EveryThreadCountLeavesTheSameNailsAndResults)
{
    IntSettingScope packets(Ardeval::qnvEngineDebug::GetInstance()->m_ParallelSolidMovePacketSize.value, 64);
    auto sequential = MakeProgram();
    sequential->SimulateBuffered(0);
    ASSERT_EQ(sequential->results.size(), 200u);
    // The event at 150 switched the flutes off for the deepest rows: less
    // material goes than with the flutes on throughout.
    auto allCutting = MakeProgram(false);
    allCutting->SimulateBuffered(0);
    EXPECT_GT(sequential->stock.GetVolume(), allCutting->stock.GetVolume() + 1.0f);

    for (int threads : {1, 2, 4, 8})
    {
        SCOPED_TRACE(threads);
        auto run = MakeProgram();
        run->SimulateBuffered(threads);
        ASSERT_EQ(run->results.size(), sequential->results.size());
        for (std::size_t k = 0; k < run->results.size(); ++k)
            ASSERT_TRUE(run->results[k] == sequential->results[k]) << "move " << k;
        std::string where;
        EXPECT_TRUE(
            jobtest::SameNails(jobtest::NailsOf(run->stock), jobtest::NailsOf(sequential->stock), where))
            << where;
    }
}

namespace
{
// Notes the stock's callback record whenever a move starts.
class CallbacksObserver final : public Ardeval::qnvNailCallbackDoNothing
{
public:
    explicit CallbacksObserver(const Ardeval::qnvWorkpiece& stock) : m_stock(stock) {}
    void OnNewMove(const Ardeval::qnvToolMove&) override { seen.push_back(m_stock.GetCallbacks()); }
    std::vector<const Ardeval::qnvStockCallbacks*> seen;

private:
    const Ardeval::qnvWorkpiece& m_stock;
};
} // namespace

TEST(ThreeAxisDeterminism, TheStocksCallbacksAreDetachedWhileMovesRunAndAttachedAfter)
{
    auto job = MakeProgram();
    Ardeval::qnvStockCallbacks record;
    EXPECT_TRUE(job->stock.SetCallbacks(&record));
    EXPECT_FALSE(job->stock.SetCallbacks(&record)) << "unchanged";
    CallbacksObserver observer(job->stock);
    for (int k = 0; k < 4; ++k)
        job->context.cutCallbacks[k] = &observer;
    job->SimulateBuffered(0);
    ASSERT_FALSE(observer.seen.empty());
    for (const Ardeval::qnvStockCallbacks* seen : observer.seen)
        EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(job->stock.GetCallbacks(), &record);
}
} // namespace three_axis_determinism_test
