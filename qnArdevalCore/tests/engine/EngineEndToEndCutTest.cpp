// The first end-to-end cut through the public interface: a 20 x 20 x 10 box
// and a cylinder of radius 10 at 0.1 mm nail spacing, a 10 mm ball and a
// 10 mm flat end mill, the job table cut move by move and buffered (in
// parallel regions of 1 and 8 threads). The nails, read through the
// internal interface's stock, against the envelope oracle; the volume the
// engine reports removed against the oracle's heights; the buffered roads
// against the single one, the thread counts bit for bit.
#include "ThreeAxisJobCheck.h"
#include "engine/EngineStockTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine_end_to_end_cut_test
{
namespace
{
using enginetest::kNone;
using enginetest::kNoneMax;
using enginetest::P3;

enum class Road
{
    Single,
    BufferedOneThread,
    BufferedEightThreads
};

class EndToEndCut : public enginetest::StockEngineTest
{
protected:
    // A new engine with the road's settings, the stock and the tool.
    void SetUpJob(bool cylinder, const jobtest::JobTool& tool, Road road)
    {
        WriteIni(std::string("[DebugEngine]\nParallelSolidThreadCount=") +
                 (road == Road::BufferedEightThreads ? "8" : "1") + "\n");
        RecreateEngine();
        engine->SetPrecision(0.1f);
        if (cylinder)
            engine->SetStockCylinder(10, 10, P3(10, 10, 0), P3(0, 0, 1), kNone, kNoneMax);
        else
            engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), kNone, kNoneMax);
        const cadcam::qnRevolvedSolidDefinition<double> cutter = tool.Cutter();
        engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(cutter)), 1);
    }

    void CutJob(const sioracle::MoveSequence& sequence, Road road)
    {
        for (const sioracle::OracleMove& m : sequence.moves)
        {
            MATH::Frame<float> a, b;
            a.position = P3(float(m.start.x), float(m.start.y), float(m.start.z));
            b.position = P3(float(m.end.x), float(m.end.y), float(m.end.z));
            if (road == Road::Single)
                engine->Cut(a, b);
            else
                engine->BufferedCut(a, b);
        }
        if (road != Road::Single)
        {
            std::vector<Ardeval::qnvMoveReport> reports;
            engine->SimulateBufferedCuts(reports);
            EXPECT_EQ(sequence.moves.size(), reports.size());
        }
        // A run of one move is never parallel; the simulator goes with the end of the run.
        if (road == Road::BufferedEightThreads && sequence.moves.size() >= 2)
        {
            EXPECT_TRUE(engine->GetCutState().parallelSimulator &&
                        engine->GetCutState().parallelSimulator->GetThreadCount() == 8);
        }
        engine->OnSimulationEnded();
    }

    const Ardeval::qnvFieldWorkpiece& Stock()
    {
        const auto* stock = dynamic_cast<const Ardeval::qnvFieldWorkpiece*>(engine->GetWorkpiece());
        EXPECT_NE(nullptr, stock);
        return *stock;
    }
};
} // namespace

TEST_F(EndToEndCut, JobTableLeavesTheOracleEnvelopeOnEveryRoad)
{
    for (const bool cylinder : {false, true})
        for (const jobtest::JobTool& tool : jobtest::kJobTools)
            for (const sioracle::MoveSequence& sequence : jobtest::JobTable())
            {
                SCOPED_TRACE(std::string(cylinder ? "cylinder" : "box") + ", " + tool.name + ", " +
                             sequence.name);
                SetUpJob(cylinder, tool, Road::Single);
                const std::vector<double> uncut = jobtest::Tops(Stock());
                const float before = engine->GetCurrentStockVolume();
                CutJob(sequence, Road::Single);
                const jobtest::OracleReport report =
                    jobtest::CompareWithOracle(Stock(), uncut, tool.Oracle(), sequence.moves);
                EXPECT_EQ(0, report.offNails) << report.firstOff;
                EXPECT_GT(report.loweredNails, 0);
                const auto expectRemoved = [&]
                {
                    EXPECT_NEAR(report.removedVolume,
                                double(before) - double(engine->GetCurrentStockVolume()),
                                report.heightDeviation + jobtest::VolumeRounding(Stock(), double(before)));
                };
                expectRemoved();
                const jobtest::Nails single = jobtest::NailsOf(Stock());

                // What holds for the single road's heights holds for the
                // buffered roads' through the comparisons.
                SetUpJob(cylinder, tool, Road::BufferedOneThread);
                CutJob(sequence, Road::BufferedOneThread);
                std::string where;
                EXPECT_TRUE(jobtest::SameNails(single, jobtest::NailsOf(Stock()), where, false))
                    << "single and buffered: " << where;
                const jobtest::Nails one = jobtest::NailsOf(Stock());

                SetUpJob(cylinder, tool, Road::BufferedEightThreads);
                CutJob(sequence, Road::BufferedEightThreads);
                EXPECT_TRUE(jobtest::SameNails(one, jobtest::NailsOf(Stock()), where))
                    << "1 and 8 threads: " << where;
                expectRemoved();
            }
}
} // namespace engine_end_to_end_cut_test
