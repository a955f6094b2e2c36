// Gouges and excess of a cut 3-axis stock through the facade against an
// independent model: every nail top's signed distance by exhaustive search
// over the target's triangles (inside: the target lies above the top in its
// column), and the regions by a 4-neighbour flood fill of the nails beyond
// tolerance; then one more cut, which the lists must see.
#include "TargetMeshTestSupport.h"
#include "engine/EngineCutTestSupport.h"
#include "engine/RefineSceneSupport.h"

#include <qnArdevalCore/comparison/qnvFieldWorkPieceComparerDistTool.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefinePrimitives.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>
#include <qnArdevalCore/rendering/qnvGEDistanceProxy.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace gouge_excess_end_to_end_test
{
using enginecuttest::At;
using targetmeshtest::MakeHeightField;
using targetmeshtest::MeshF;
using targetmeshtest::P3d;
using targetmeshtest::P3f;

namespace
{
float Decoded(std::int32_t word)
{
    return Ardeval::UnpackCompactFloat(word >> 7);
}

// List entries come from packed words, so a freshly computed deviation has to take the same round
// trip before it can be compared with them exactly.
float Packed(float deviation)
{
    std::int32_t word = 0;
    Ardeval::EncodeGougeExcessValue(word, deviation, 0);
    return Decoded(word);
}

// A closed wavy part over more than the stock, about 2,000 triangles.
MeshF WavyPart()
{
    // The top varies between 6.2 and 7.8 and extends past the stock on all sides, so each nail's
    // column meets the part.
    return targetmeshtest::MakeHeightField(-3.0, -3.0, 26.0, 26.0, 30, 30, -5.0,
                                           [](double x, double y)
                                           { return 7.0 + 0.8 * std::sin(x / 3.0) * std::cos(y / 4.0); },
                                           true);
}

// The model's regions: extreme values of the 4-connected candidate nails.
std::vector<float> FloodFill(const Ardeval::qnvFieldWorkpiece& stock, const std::vector<char>& candidate,
                             bool lowest)
{
    // Nails are numbered row by row: with nx = 101, index 205 is i = 205 % 101 = 3 and j = 205 /
    // 101 = 2. The candidate flags use the same numbering.
    const int nx = stock.GetNailCountX(), ny = stock.GetNailCountY();
    std::vector<char> seen(candidate.size(), 0);
    std::vector<float> extremes;
    for (int s = 0; s < nx * ny; ++s)
    {
        if (!candidate[s] || seen[s])
            continue;
        float extreme = Decoded(stock.GetNail(s % nx, s / nx).vertexData.deviation);
        std::deque<int> queue{s};
        // A nail is marked when it is queued, here and for the neighbours below, so it enters the
        // queue once and the fill ends.
        seen[s] = 1;
        while (!queue.empty())
        {
            const int c = queue.front();
            queue.pop_front();
            const float v = Decoded(stock.GetNail(c % nx, c / nx).vertexData.deviation);
            extreme = lowest ? std::min(extreme, v) : std::max(extreme, v);
            const int i = c % nx, j = c / nx;
            const int next[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
            for (const auto& n : next)
            {
                if (n[0] < 0 || n[1] < 0 || n[0] >= nx || n[1] >= ny)
                    continue;
                const int k = n[1] * nx + n[0];
                if (candidate[k] && !seen[k])
                {
                    seen[k] = 1;
                    queue.push_back(k);
                }
            }
        }
        extremes.push_back(extreme);
    }
    // Sorted, because the model finds regions in its own order. Equal extremes are kept, so
    // comparing with the sorted list also checks the number of regions.
    std::sort(extremes.begin(), extremes.end());
    return extremes;
}

std::vector<float> Extremes(const std::vector<ArdevalUtil::GougeReport>& list)
{
    std::vector<float> values;
    for (const auto& r : list)
        values.push_back(r.deviation);
    std::sort(values.begin(), values.end());
    return values;
}

class CountingProgress : public qnDravikArdevalProgressHandler
{
public:
    bool IsAborted() override { return false; }
    void SetAborted(bool) override {}
    // A pass announces its number of steps once, so counting these calls counts the passes. The
    // values returned by the other methods let the work run on without an abort.
    void SetStepCount(std::uint32_t) override { ++passes; }
    std::uint32_t SetPos(std::uint32_t position) override { return position; }
    std::uint32_t Step(std::uint32_t count) override { return count; }
    void Reset() override {}
    void SetJobType(std::int32_t type) override { jobTypes.push_back(type); }
    std::vector<std::int32_t> jobTypes;
    int passes = 0;
};

class GougeExcessEndToEnd : public enginecuttest::CutEngineTest
{
protected:
    // The test turns clustering off, and resetting it here also covers a test body left early by a
    // failed ASSERT.
    void TearDown() override
    {
        Settings()->m_ClusterOnlyEqualOperationsInGougeList.value = true;
        enginecuttest::CutEngineTest::TearDown();
    }
};
} // namespace

TEST_F(GougeExcessEndToEnd, TheListsOfACutThreeAxisStockAgreeWithTheModel)
{
    MakeEngine(std::string(), false, true);
    PlaceStock(1, 20.0f, 10.0f, 0.2f);
    ASSERT_EQ(101, stock->GetNailCountX());
    // The model's flood fill knows nothing of tools, so touching gouges of different operations
    // have to be joined in the lists too.
    Settings()->m_ClusterOnlyEqualOperationsInGougeList.value = false;
    const MeshF part = WavyPart();
    ASSERT_GT(part.GetNumberOfTriangles(), 1800u);
    engine->SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new MeshF(part)), false);
    std::mt19937 random(105);
    std::uniform_real_distribution<float> xy(0.0f, 20.0f), depth(5.8f, 7.6f);
    // The cutting depths overlap the part's top between 6.2 and 7.8, so the moves can leave excess
    // in some places and gouges in others.
    for (int k = 0; k < 20; ++k)
    {
        const float z = depth(random);
        // C++ does not fix the order in which these arguments are evaluated, so the same seed may
        // give other cuts with another compiler. The model reads the stock that results, so the
        // comparison does not depend on it.
        engine->Cut(At(xy(random), xy(random), z), At(xy(random), xy(random), z));
    }
    // The limit has to exceed the number of regions, since a shortened list could not equal the
    // model's.
    engine->SetMaxGougeExcessReportSize(1000);
    engine->SetGougeReportMode(3);
    engine->SetExcessReportMode(3);
    CountingProgress progress;
    engine->SetProgressHandler(&progress);
    std::vector<ArdevalUtil::GougeReport> gouges, excess;
    engine->GetGougeList(gouges);
    engine->GetExcessList(excess);
    EXPECT_EQ(1, progress.passes) << "one pass serves both lists";

    // Every nail top against the model.
    const int nx = stock->GetNailCountX(), ny = stock->GetNailCountY();
    const float h = stock->GetPrecision();
    std::vector<char> gouge(std::size_t(nx) * ny, 0), extra(std::size_t(nx) * ny, 0);
    int mismatches = 0;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            const Ardeval::qnvSurfaceElement& nail = stock->GetNail(i, j);
            const std::int32_t word = nail.vertexData.deviation;
            ASSERT_NE(-1, word);
            ASSERT_GT(nail.height, 0.0f);
            const P3f p(float(i) * stock->GetXYScalings()[0].spacing, float(j) * stock->GetXYScalings()[1].spacing,
                        nail.height);
            const double d = targetmeshtest::DistanceByExhaustiveSearch(part, p);
            // The distance has no sign of its own, so a ray straight up decides it: any crossing
            // means that the part lies above the nail top and material is missing there, which
            // makes the deviation negative.
            const bool inside = targetmeshtest::CountCrossings(part, targetmeshtest::D(p), P3d(0, 0, 1)) > 0;
            const double expected = inside ? -d : d;
            // Leaves room for the packing and for float arithmetic: an expected value of 2 may be
            // off by 0.00102.
            if (std::fabs(double(Decoded(word)) - expected) > 1e-3 + 1e-5 * std::fabs(expected))
                ++mismatches;
            const float value = Decoded(word);
            const std::size_t k = std::size_t(j) * nx + i;
            // The candidates use the stored deviation and not the model's, so a nail close to the
            // tolerance cannot fall on different sides in the list and in the model. The stamp
            // test leaves out nails that no move touched.
            gouge[k] = static_cast<std::uint32_t>(nail.vertexData.stamp) >= 4 && value <= -0.1f + h / 1000.0f;
            extra[k] = value > 0.1f + h / 1000.0f;
        }
    EXPECT_EQ(0, mismatches);
    ASSERT_FALSE(gouges.empty());
    ASSERT_FALSE(excess.empty());
    // The extremes can be compared exactly, because both sides decode the same stored words; the
    // words themselves were checked against the model above.
    EXPECT_EQ(FloodFill(*stock, gouge, true), Extremes(gouges));
    EXPECT_EQ(FloodFill(*stock, extra, false), Extremes(excess));

    // The colouring's proxy sees what the list reports.
    auto comparer = engine->GetTargetComparisonHandler()->GetComparer();
    auto proxy = Ardeval::qnvGEDistanceProxyCreator::CreateFromComparer(*stock, *engine->GetSimulationList(),
                                                                         comparer.Get());
    for (const auto& r : gouges)
    {
        std::int32_t id = -1;
        const P3f at(r.position[0], r.position[1], r.position[2]);
        // The proxy measures at the reported position, so its unpacked result is packed first. The
        // id starts at -1, which shows that the proxy really sets it to target 0.
        EXPECT_EQ(r.deviation, Packed(proxy->GetDeviation(at, P3f(0, 0, 1), r.moveIndex, id)));
        EXPECT_EQ(0, id);
    }

    // One more cut stales both lists: the next request measures again.
    engine->SetProgressHandler(nullptr);
    // The handler is detached during the cut, so the counters keep showing only what the list
    // requests cause. The part is about 7.12 high at (10, 10), so a plunge to 5.5 goes well past
    // the depth of 1.0 looked for below.
    engine->Cut(At(10, 10, 20), At(10, 10, 5.5f));
    engine->SetProgressHandler(&progress);
    const std::size_t before = progress.jobTypes.size();
    engine->GetGougeList(gouges);
    EXPECT_EQ(2, progress.passes);
    EXPECT_EQ(before + 1, progress.jobTypes.size());
    EXPECT_EQ(3, progress.jobTypes.back());
    bool deep = false;
    for (const auto& r : gouges)
        deep = deep || r.deviation < -1.0f;
    EXPECT_TRUE(deep) << "the plunge 1.5 mm below the part";
    engine->SetProgressHandler(nullptr);
}
TEST_F(GougeExcessEndToEnd, ARefinedSubVolumeAsksTheComparisonOnlyWhenColouredByDeviation)
{
    using namespace Ardeval;
    MakeEngine(std::string(), false, false);
    auto refinedFrom = refinetest::MakeStock(20.0f, 0.5f);
    const SubVolumeLayout layout = refinetest::MakeLayout(*refinedFrom, 16);
    auto list = std::make_shared<qnvSimulationList>();
    list->AppendTool(refinetest::BallTool(2.0));
    refinetest::AppendZigzag(*list, 2.0f, 18.0f, 6.0f, 16.0f, 1.5f, 12.0f);
    refinetest::CutPlainly(*refinedFrom, *list, refinetest::AllMoves(*list), 0.01f);
    auto map = std::make_shared<qnvSubVolumeMoveMap>(layout, refinetest::SweptBallBoxes(*list, 2.0f), 0.0f);
    StockRefineResimulator& resimulator = engine->GetStockRefine()->GetResimulator();
    // The resimulator is given plain pointers to the engine and the stock, so both have to stay
    // alive until the last RefineSubVolume call below.
    resimulator.SetTaskInputsForTesting(engine.get(), refinedFrom.get(), layout, list, map);
    std::map<std::int32_t, qnvTargetSurface> targets;
    const MeshF part = MakeHeightField(-1.0, -1.0, 22.0, 22.0, 11, 11, -2.0, [](double, double) { return 13.0; },
                                       true);
    targets[0].target = misc::qnAutoPointer<qnvSharedTarget>(new qnvSharedTarget);
    {
        // The slot holds a plain pointer to a heap-allocated TargetPointer. The old object is
        // deleted before the new one is stored, as overwriting the slot first would lose the only
        // way to free it.
        auto slot = targets[0].target->GetResourceSlotPointer();
        delete *slot;
        *slot = new qnvSharedTarget::TargetPointer(new MeshF(part));
    }
    engine->GetTargetComparisonHandler()->InitPartComparer(targets, *refinedFrom, false);
    // Engine draw mode 1 colours by deviation (visualiser kind 2), mode 2 by tool (kind 1).
    for (const std::int32_t mode : {2, 1})
    {
        engine->SetDrawMode(mode);
        RefineTask task;
        task.x = task.y = task.z = 1;
        task.factor = 5 - mode;
        RefineStatistics statistics;
        resimulator.RefineSubVolume(task, false, statistics);
        const auto& cell = resimulator.GetRefinedResults()(1, 1, 1);
        ASSERT_TRUE(cell);
        std::size_t measured = 0, total = 0;
        for (const auto& nail : cell->vertexData)
            for (const qnvVertexData& d : nail)
            {
                ++total;
                // A word of -1 marks a nail entry that was never measured, so anything else must
                // have come from the comparison.
                measured += d.deviation != -1 ? 1 : 0;
            }
        // Without this check an empty cell would pass the first round, where zero measured words
        // are expected.
        ASSERT_GT(total, 0u);
        if (mode == 2)
            EXPECT_EQ(0u, measured) << "no deviation colouring";
        else
            EXPECT_GT(measured, 0u) << "deviation words from the comparison";
    }
}
} // namespace gouge_excess_end_to_end_test
