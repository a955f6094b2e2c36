// The move simulation over the real roads on the 3-axis stock: the job
// table cut by a 10 mm ball and a 10 mm flat end mill on a box and a
// cylinder stock, one move at a time and buffered through the player (in
// parallel regions of 1 and 8 threads), each against the envelope oracle and
// its removed volume; the parallel runs leave the same nails bit for bit and
// the single road the same heights.
#include "ThreeAxisJobCheck.h"
#include "simulation/ThreeAxisCutJob.h"

#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace three_axis_job_simulation_test
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
constexpr float kSpacing = 0.1f;

struct StockCase
{
    const char* name;
    bool cylinder;
};
const StockCase kStocks[] = {{"box", false}, {"cylinder", true}};

std::unique_ptr<jobtest::ThreeAxisCutJob> MakeJob(const StockCase& stock, const jobtest::JobTool& tool,
                                                  const sioracle::MoveSequence& sequence)
{
    const cadcam::qnRevolvedSolidDefinition<double> cutter = tool.Cutter();
    std::unique_ptr<jobtest::ThreeAxisCutJob> job;
    if (stock.cylinder)
        job = std::make_unique<jobtest::ThreeAxisCutJob>(
            Ardeval::qnvInitStockCylinder(10.0f, 10.0f, Point(0, 0, 1), Point(10, 10, 0)), kSpacing, cutter);
    else
        job = std::make_unique<jobtest::ThreeAxisCutJob>(
            Ardeval::qnvInitStockCube(Point(0, 0, 0), Point(20, 20, 10)), kSpacing, cutter);
    for (const sioracle::OracleMove& m : sequence.moves)
        job->Append(Point(float(m.start.x), float(m.start.y), float(m.start.z)),
                    Point(float(m.end.x), float(m.end.y), float(m.end.z)));
    return job;
}

jobtest::OracleReport ExpectOracle(jobtest::ThreeAxisCutJob& job, const std::vector<double>& uncut,
                                   const sioracle::EnvelopeTool& tool, const sioracle::MoveSequence& sequence)
{
    const jobtest::OracleReport report = jobtest::CompareWithOracle(job.stock, uncut, tool, sequence.moves);
    EXPECT_EQ(0, report.offNails) << report.firstOff;
    EXPECT_GT(report.loweredNails, 0);
    return report;
}

// The volume the stock reports removed against the oracle's heights.
void ExpectRemovedVolume(jobtest::ThreeAxisCutJob& job, float volumeBefore,
                         const jobtest::OracleReport& report)
{
    const double removed = double(volumeBefore) - double(job.stock.GetVolume());
    EXPECT_NEAR(report.removedVolume, removed,
                report.heightDeviation + jobtest::VolumeRounding(job.stock, double(volumeBefore)));
}
} // namespace

TEST(ThreeAxisJobSimulation, SingleAndBufferedRoadsCutTheOracleEnvelope)
{
    for (const StockCase& stock : kStocks)
        for (const jobtest::JobTool& tool : jobtest::kJobTools)
            for (const sioracle::MoveSequence& sequence : jobtest::JobTable())
            {
                SCOPED_TRACE(std::string(stock.name) + ", " + tool.name + ", " + sequence.name);
                const sioracle::EnvelopeTool oracleTool = tool.Oracle();
                auto single = MakeJob(stock, tool, sequence);
                const std::vector<double> uncut = jobtest::Tops(single->stock);
                const float volume = single->stock.GetVolume();
                single->SimulateSingly();
                const jobtest::OracleReport report = ExpectOracle(*single, uncut, oracleTool, sequence);
                ExpectRemovedVolume(*single, volume, report);
                // The buffered runs against the single one: what holds for its
                // heights holds for theirs.
                auto one = MakeJob(stock, tool, sequence);
                auto eight = MakeJob(stock, tool, sequence);
                one->SimulateBuffered(1);
                eight->SimulateBuffered(8);
                std::string where;
                EXPECT_TRUE(jobtest::SameNails(jobtest::NailsOf(single->stock), jobtest::NailsOf(one->stock),
                                               where, false))
                    << "single and buffered: " << where;
                EXPECT_TRUE(
                    jobtest::SameNails(jobtest::NailsOf(one->stock), jobtest::NailsOf(eight->stock), where))
                    << "1 and 8 threads: " << where;
                ExpectRemovedVolume(*eight, volume, report);
                // A run of one move is never parallel.
                if (sequence.moves.size() >= 2)
                {
                    ASSERT_TRUE(eight->simulator != nullptr);
                    EXPECT_EQ(8, eight->simulator->GetThreadCount());
                    EXPECT_GT(eight->simulator->regionCount, 0);
                }
                EXPECT_EQ(sequence.moves.size(), eight->results.size());
                EXPECT_EQ(sequence.moves.size(), std::size_t(eight->player.nextMoveToSimulate));
            }
}

// A falling step-over along Y into a level move from its end: the nail 5
// from the joint (on the rim of the joint's disc, well inside the step-over's
// start disc) is covered by the step-over all along and must come down to
// about its end height. The body's trailing range and the joint's disc both
// round it away, so it keeps its uncut top.
TEST(ThreeAxisJobSimulation, FlatEndCutsTheNailOnTheRimOfAJointDisc)
{
    const sioracle::MoveSequence sequence{
        "step-over and pass",
        {{{2, 6.4, 8.39}, {2, 7.1, 8.36}, true}, {{2, 7.1, 8.36}, {18, 7.1, 8.36}, true}}};
    const jobtest::JobTool flat = jobtest::kJobTools[1];
    auto job = MakeJob(kStocks[0], flat, sequence);
    const std::vector<double> uncut = jobtest::Tops(job->stock);
    job->SimulateSingly();
    EXPECT_NEAR(8.36, job->stock.GetNailHeight(6, 23), 1e-3);
    ExpectOracle(*job, uncut, flat.Oracle(), sequence);
    // The interleaved structures take the rim nail as the single one does.
    auto one = MakeJob(kStocks[0], flat, sequence);
    auto eight = MakeJob(kStocks[0], flat, sequence);
    one->SimulateBuffered(1);
    eight->SimulateBuffered(8);
    std::string where;
    EXPECT_TRUE(jobtest::SameNails(jobtest::NailsOf(one->stock), jobtest::NailsOf(eight->stock), where))
        << "1 and 8 threads: " << where;
    EXPECT_NEAR(8.36, eight->stock.GetNailHeight(6, 23), 1e-3);
}
} // namespace three_axis_job_simulation_test
