// Chains of five-axis mesh-tool moves cut through the step buffer, checked
// nail by nail against a ray cast of the placed tool mesh at 1,000 poses per
// move (position linear, orientation by slerp), and the same chains on 1, 4
// and 8 threads, buffered and not, against each other by removed volume.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "MeshToolStepSupport.h"
#include "turning/MillTurnStockSupport.h"

#include <qnArdevalCore/collision/qnvVolumeComputation.h>
#include <qnArdevalCore/meshcut/qnvMeshMoveStepEstimator.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <SolidIntersection/Intersectors/qnvMillingMap.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <functional>
#include <string>

namespace mesh_tool_swept_volume_oracle_test
{
using namespace Ardeval;
using namespace meshtoolstep;

constexpr float kTolerance = 0.01f;
// Nail spacing of both stocks, and also a term of the margin given to Compare, so a coarser stock
// loosens that check too.
constexpr float kSpacing = 0.4f;

// The turn about X is the right-hand factor and the turn about Y the left-hand one. Rotations do
// not commute, so swapping the factors would change each case that tilts about both axes.
Quat Tilt(float aboutX, float aboutY)
{
    return Quat::MultiplyNormalized(Quat::FromAxisAngle(aboutY, 0, 1, 0), Quat::FromAxisAngle(aboutX, 1, 0, 0));
}

struct RunResult
{
    double volume = 0.0;
    // One count per move in a buffered run. It stays empty in an unbuffered one, so index it only
    // after checking its size.
    std::vector<std::int32_t> subSteps;
};

// The chain after the tool at its first pose, on a team of `threads`.
RunResult RunChain(qnvExtFieldWorkpiece& stock, const ToolMesh& tool, const std::vector<std::pair<Frame, Frame>>& moves,
              int threads, bool buffered)
{
    RunResult r;
    MillingMapEntry entry;
    entry.mesh = tool;
    entry.stepBuffer.SetTolerance(kTolerance);
    // Set before the team starts, with the same count that each thread puts into its
    // FieldInterleaving(threads, t). The two must agree.
    stock.SetInterleaving(static_cast<std::uint64_t>(threads), true);
    for (std::size_t m = 0; m < moves.size(); ++m)
    {
        MeshVolumeSubtraction::MoveInfo info;
        info.moveIndex = static_cast<std::int32_t>(m);
        // Declared outside the parallel region and therefore shared by the team, while each
        // thread's `result` is its own.
        qnvMoveIntersection::Result merged;
#pragma omp parallel num_threads(threads)
        {
            const int t = omp_get_thread_num();
            // The whole team enters AddMove for the same move, and the calls differ only in the
            // interleaving part. Moves themselves stay strictly sequential, as the region ends
            // before the next one starts.
            const qnvMoveIntersection::Result result = entry.stepBuffer.AddMove(
                stock, entry, moves[m].first, moves[m].second, true, FieldInterleaving(threads, t), info, !buffered,
                1e-5f);
#pragma omp critical(oracleMerge)
            // `merged` is shared, so the threads take turns here.
            merged.Merge(result);
        }
        // As the engine does with a move's result: the region that changed or will change is marked.
        if (merged.changedBox.IsInitialized())
            qnvVolumeComputation::Invalidate(stock, merged.changedBox);
        if (buffered && !entry.stepBuffer.GetSteps().empty())
            r.subSteps.push_back(entry.stepBuffer.GetSteps().back().subSteps);
    }
    // The team is gone and the flush runs on the calling thread alone, so the stock leaves
    // interleaved mode first. Without the flush, steps still held in the buffer would be absent
    // from the nails or volume the caller reads next.
    stock.SetSingleThreaded(true);
    entry.stepBuffer.Flush(stock);
    return r;
}

struct Case
{
    const char* name;
    // A factory rather than a mesh, so that listing the cases builds no tool.
    std::function<Triangles()> tool;
    // Each move starts at the frame where the previous one ended. The tests cut the tool at the
    // first frame before running the chain.
    std::vector<std::pair<Frame, Frame>> moves;
    // Selects the stock in MakeStock and is also the expected answer of HasField().
    bool shaft;
};

Frame At(float x, float y, float z, const Quat& q)
{
    return Frame(Point(x, y, z), q);
}

std::vector<Case> Cases()
{
    const Quat up;
    // One axis: tilting in the XZ plane; two axes: about X and Y together, up to 45 degrees.
    const std::vector<std::pair<Frame, Frame>> oneAxis = {{At(5, 10, 8.5f, up), At(9, 10, 8.5f, Tilt(0, 30))},
                                                          {At(9, 10, 8.5f, Tilt(0, 30)), At(14, 10, 8.5f, Tilt(0, -15))}};
    const std::vector<std::pair<Frame, Frame>> twoAxes = {
        {At(6, 7, 8.5f, Tilt(-10, 5)), At(10, 11, 8.5f, Tilt(30, -30))},
        {At(10, 11, 8.5f, Tilt(30, -30)), At(13, 14, 8.8f, Tilt(-20, 45))}};
    // The shaft's axis is Y = Z = 0 and its radius 5, so a tool origin at Z = 3 starts 2 below the
    // top of the surface.
    const std::vector<std::pair<Frame, Frame>> overShaft = {{At(6, 0, 3.0f, Tilt(0, -20)), At(10, 0, 3.0f, Tilt(25, 10))},
                                                            {At(10, 0, 3.0f, Tilt(25, 10)), At(14, 1, 3.2f, Tilt(0, 30))}};
    // These lambdas capture nothing, so the copies held by the returned cases stay valid after
    // this function ends.
    const auto ball = [] { return BallEnd(2.0f, 8.0f, 14, 5); };
    const auto torus = [] { return TorusEnd(2.5f, 0.8f, 8.0f, 14, 4); };
    const auto tslot = [] { return TSlotCutter(3.0f, 1.2f, 1.2f, 8.0f, 14); };
    const auto cube = [] { return Cube(1.5f); };
    // The order matters: the thread-count test takes entry 1, the ball with two axes.
    return {{"ball, one axis", ball, oneAxis, false},   {"ball, two axes", ball, twoAxes, false},
            {"torus, one axis", torus, oneAxis, false}, {"torus, two axes", torus, twoAxes, false},
            {"T-slot, one axis", tslot, oneAxis, false}, {"T-slot, two axes", tslot, twoAxes, false},
            {"cube, one axis", cube, oneAxis, false},   {"cube, two axes", cube, twoAxes, false},
            {"ball over a shaft", ball, overShaft, true}};
}

std::unique_ptr<qnvExtFieldWorkpiece> MakeStock(bool shaft)
{
    if (!shaft)
        return MakeBlockStock(Point(0, 0, 0), Point(20, 20, 10), kSpacing);
    // A turned shaft of radius 5 about X with its rotational field.
    auto stock = millturn::MakeStock({0.0, -6.0, -6.0}, {20.0, 6.0, 6.0}, kSpacing, millturn::AxisCylinder(0, 5.0, 1.0, 19.0));
    // Called for its effect, with the returned reference dropped. The oracle test asserts
    // HasField() before it cuts anything.
    stock->GetRotationalFieldInstance().GetOrCreateField();
    return stock;
}

// Distance of the farthest vertex from the tool's origin, the point the frames turn it about. An
// empty mesh gives 0.
float LargestRadius(const Triangles& t)
{
    float r = 0.0f;
    for (const Point& p : t.points)
        r = std::max(r, std::sqrt(p.Dot(p)));
    return r;
}

TEST(MeshToolSweptVolumeOracle, ChainsMatchTheDenselySampledSweep)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        const Triangles triangles = c.tool();
        const ToolMesh tool = MakeToolMesh(triangles);
        auto stock = MakeStock(c.shaft);
        ASSERT_EQ(stock->GetRotationalFieldInstance().HasField(), c.shaft);
        // Cut before `initial` is read, so that the comparison covers only what the moves remove.
        SubtractToolAt(*stock, *tool, c.moves.front().first);
        const StockNails initial = ReadNails(*stock);
        const RunResult run = RunChain(*stock, tool, c.moves, 1, true);
        // Fatal, because the loop below indexes subSteps by move.
        ASSERT_EQ(run.subSteps.size(), c.moves.size());
        // The chord deviation of the farthest vertex for the chosen counts.
        float delta = 0.0f;
        for (std::size_t m = 0; m < c.moves.size(); ++m)
        {
            const float phi = qnvMeshMoveStepEstimator::RotationAngle(c.moves[m].first.orientation,
                                                                      c.moves[m].second.orientation);
            // A sub-step turning by phi / n strays from its arc by at most R * (1 - cos(phi /
            // 2n)). With R = 8, phi = 30 degrees and n = 3 the half angle is 5 degrees and the
            // deviation about 0.03. The largest over the moves serves the whole chain.
            delta = std::max(delta, LargestRadius(triangles) *
                                        (1.0f - std::cos(phi / (2.0f * static_cast<float>(run.subSteps[m])))));
        }
        const Comparison result =
            Compare(initial, ReadNails(*stock), CastSweep(*stock, *tool, c.moves, 1000), delta + kSpacing + 1e-4f);
        // Keeps the zero-failure check below from passing on a handful of nails.
        EXPECT_GT(result.nailsChecked, 100);
        EXPECT_EQ(result.nailsFailed, 0) << "worst miss " << result.worstMiss << " of " << result.nailsChecked
                                         << " nails, " << result.nailsGrazing << " grazing";
        // Integer division, rounding down: of 1,999 checked nails at most 99 may graze.
        EXPECT_LE(result.nailsGrazing, result.nailsChecked / 20) << "grazing nails left out";
        // Fatal, since the next check divides by it.
        ASSERT_GT(result.removedOracle, 0.0);
        EXPECT_NEAR(result.removedStock / result.removedOracle, 1.0, 0.005)
            << result.removedStock << " removed, the sweep " << result.removedOracle;
    }
}

TEST(MeshToolSweptVolumeOracle, ThreadCountsAndBufferingRemoveTheSameVolume)
{
    const Case c = Cases()[1];
    const ToolMesh tool = MakeToolMesh(c.tool());
    // Negative means not yet set. A real value is above 1, as asserted below, so the first run,
    // one thread and buffered, supplies it and is then compared with itself.
    double reference = -1.0;
    for (const int threads : {1, 4, 8})
        for (const bool buffered : {true, false})
        {
            SCOPED_TRACE(std::to_string(threads) + (buffered ? " threads, buffered" : " threads, unbuffered"));
            // A fresh stock for each combination, since the chain cuts it in place.
            auto stock = MakeStock(false);
            SubtractToolAt(*stock, *tool, c.moves.front().first);
            // Taken after the first pose is cut, so the difference holds the moves' share alone.
            const double before = stock->GetVolume();
            RunChain(*stock, tool, c.moves, threads, buffered);
            const double removed = before - stock->GetVolume();
            ASSERT_GT(removed, 1.0);
            if (reference < 0.0)
                reference = removed;
            EXPECT_NEAR(removed / reference, 1.0, 0.001);
        }
}
} // namespace mesh_tool_swept_volume_oracle_test
