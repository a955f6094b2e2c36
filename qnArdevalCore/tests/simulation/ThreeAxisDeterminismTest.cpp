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

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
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
namespace
{
// A torus end: flat to radius - corner, a quarter circle of the corner's
// radius, straight up to height.
cadcam::qnRevolvedSolidDefinition<double> TorusEnd(double radius, double corner, double height)
{
    using P = cadcam::qnTPoint2d<double>;
    using Line = cadcam::qn2dLine<double>;
    cadcam::qn2dContour<double> c;
    c.AddGeometry(
        misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new Line(P(0, 0), P(radius - corner, 0))));
    c.AddGeometry(geometry_test::MakeArc<double>(radius - corner, corner, corner, 270, 360));
    c.AddGeometry(
        misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new Line(P(radius, corner), P(radius, height))));
    return cadcam::qnRevolvedSolidDefinition<double>(c, enginetooltest::kMm);
}

// A random run on the 20 x 20 x 10 stock: chained and jumping moves, level,
// ramping, plunging and in the air above the stock.
std::vector<std::pair<Point, Point>> RandomRun(unsigned seed, int count)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> plan(1.0f, 19.0f), depth(7.0f, 9.8f), air(10.5f, 14.0f);
    std::vector<std::pair<Point, Point>> run;
    Point at(plan(random), plan(random), depth(random));
    for (int k = 0; k < count; ++k)
    {
        const int kind = int(random() % 6);
        Point from = kind == 5 ? Point(plan(random), plan(random), depth(random)) : at;
        Point to(plan(random), plan(random), from.z);
        if (kind == 1)
            to.z = depth(random); // ramp
        else if (kind == 2)
            to = Point(from.x, from.y, from.z - 0.4f); // plunge
        else if (kind == 3)
        {
            from.z = air(random); // above the stock
            to.z = air(random);
        }
        else if (kind == 4)
            to = Point(from.x + 3.0f, from.y, from.z); // along x
        run.emplace_back(from, to);
        at = to;
    }
    return run;
}
} // namespace

// The direct road of a plain cut against the whole road: the same random run
// of moves with it on and off leaves the same nails (heights and surface
// data), the same results, nail groups and intersector maps on every
// division, for a ball, a flat and a torus end on 1, 2, 3 and 8 divisions;
// only the direct road's counter tells the two apart.
TEST(ThreeAxisDeterminism, PlainCutsCutAsTheWholeRoadOnEveryDivisionCount)
{
    const cadcam::qnRevolvedSolidDefinition<double> cutters[] = {enginetooltest::BallEnd(3.0, 30.0),
                                                                 enginetooltest::Cylinder(3.0, 0.0, 30.0),
                                                                 TorusEnd(3.0, 1.0, 30.0)};
    const char* names[] = {"ball", "flat", "torus"};
    const std::vector<std::pair<Point, Point>> run = RandomRun(77u, 160);
    for (int c = 0; c < 3; ++c)
        for (const int divisions : {1, 2, 3, 8})
        {
            SCOPED_TRACE(names[c]);
            SCOPED_TRACE(divisions);
            const auto make = [&](bool plain)
            {
                auto job = std::make_unique<jobtest::ThreeAxisCutJob>(
                    Ardeval::qnvInitStockCube(Point(0, 0, 0), Point(20, 20, 10)), 0.1f, cutters[c]);
                job->context.settings.plainCuts = plain;
                for (const auto& m : run)
                    job->Append(m.first, m.second);
                return job;
            };
            auto direct = make(true), whole = make(false);
            direct->SimulateBuffered(divisions);
            whole->SimulateBuffered(divisions);
            ASSERT_EQ(direct->results.size(), run.size());
            ASSERT_EQ(whole->results.size(), run.size());
            int changed = 0;
            for (std::size_t k = 0; k < run.size(); ++k)
            {
                ASSERT_TRUE(direct->results[k] == whole->results[k]) << "move " << k;
                changed += (whole->results[k].flags & 4u) != 0;
            }
            EXPECT_GT(changed, 40);
            std::string where;
            EXPECT_TRUE(
                jobtest::SameNails(jobtest::NailsOf(direct->stock), jobtest::NailsOf(whole->stock), where))
                << where;
            std::uint64_t plainCuts = 0;
            for (const auto& records : direct->records.Divisions())
                plainCuts += records.plainCuts;
            for (const auto& records : whole->records.Divisions())
                EXPECT_EQ(records.plainCuts, 0u);
            // One division keeps the single structure's road.
            if (divisions > 1)
                EXPECT_GT(plainCuts, std::uint64_t(run.size()));
            else
                EXPECT_EQ(plainCuts, 0u);
            for (std::int32_t d = 0; d < divisions; ++d)
            {
                const Ardeval::FieldInterleaving interleaving(divisions, d);
                auto& a = direct->stock.GetFieldStructures().Get(interleaving);
                auto& b = whole->stock.GetFieldStructures().Get(interleaving);
                EXPECT_EQ(a.GetSolidIntersectorMap().GetEntryCount(),
                          b.GetSolidIntersectorMap().GetEntryCount());
                const auto& ga = a.GetNailGroups();
                const auto& gb = b.GetNailGroups();
                ASSERT_EQ(ga.GetGroupCount(), gb.GetGroupCount());
                const auto& layout = ga.GetLayout();
                for (std::int32_t gj = 0; gj < layout.groupsPerColumn; ++gj)
                    for (std::int32_t gi = 0; gi < layout.groupsPerRow; ++gi)
                    {
                        const Ardeval::HeightGroup &x = ga.GetGroup(gi, gj), &y = gb.GetGroup(gi, gj);
                        ASSERT_EQ(x.changed, y.changed) << gi << " " << gj;
                        ASSERT_EQ(0, std::memcmp(&x.highest, &y.highest, sizeof(float))) << gi << " " << gj;
                        ASSERT_EQ(0, std::memcmp(&x.lowest, &y.lowest, sizeof(float))) << gi << " " << gj;
                    }
            }
        }
}
} // namespace three_axis_determinism_test
