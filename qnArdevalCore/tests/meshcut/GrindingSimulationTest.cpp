// The grinding simulation of one move on the wheel scene: the refusal of
// other tools, the serial and parallel forms and their buffers, the result
// record and its box, the debug drawing, and a failing buffer in either form.
#include "ScopedSettingSupport.h"
#include "comparison/ThreadCountScope.h"
#include "engine/EngineTestSupport.h"
#include "meshcut/GrindingTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/meshcut/IntermediateNailBufferRasterizers.h>
#include <qnArdevalCore/meshcut/qnvGrindingSimulation.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvThreadCounts.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace GrindingSimulationTest
{
using namespace grindingtest;
using Ardeval::FieldInterleaving;
using Ardeval::IntermediateNailBuffer;
using Ardeval::qnvGrindingSimulation;
using Ardeval::qnvGrindingThreadToolTrace;
using Buffers = std::vector<std::shared_ptr<IntermediateNailBuffer>>;
using Setting = settingstest::ScopedSetting<bool>;

constexpr double kX0 = 4.0;

TEST(GrindingForm, ChoiceOfTheForm)
{
    struct Case
    {
        const char* name;
        bool setting, inside;
        int configured, processors;
        bool parallel;
        int threads, buffers;
    };
    // The parallel form needs the setting, a call from outside any parallel region, and more than
    // one configured thread and processor. The threads are then the smaller of the two numbers, so
    // four on two gives 2. The buffers per direction follow the threads up to 6, so eight threads
    // share 6. The serial form has one of each.
    const Case cases[] = {
        {"setting off", false, false, 8, 8, false, 1, 1},   {"one configured thread", true, false, 1, 8, false, 1, 1},
        {"one processor", true, false, 8, 1, false, 1, 1},  {"inside a parallel region", true, true, 8, 8, false, 1, 1},
        {"eight on eight", true, false, 8, 8, true, 8, 6},  {"four on two", true, false, 4, 2, true, 2, 2},
        {"three on sixteen", true, false, 3, 16, true, 3, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnvGrindingSimulation::Form f = qnvGrindingSimulation::ChooseForm(c.setting, c.inside, c.configured, c.processors);
        EXPECT_EQ(c.parallel, f.parallel);
        EXPECT_EQ(c.threads, f.threads);
        EXPECT_EQ(c.buffers, f.buffersPerDirection);
    }
}

// Holds the engine with the wheel scene and gives the tests short ways to its stock, its buffers
// and its nails. Quarter makes a new simulation for each call, so whatever lasts from one move to
// the next, the cut nails and the intermediate buffers, lives in the stock.
class GrindingSimulation : public enginetest::EngineTest
{
protected:
    void TearDown() override
    {
        // The engine goes before the base class tears down. Left to the member's destructor, it
        // would outlive that step.
        engine.reset();
        enginetest::EngineTest::TearDown();
    }
    // Replaces the engine, and with it the uncut stock. References and contexts taken from the
    // earlier scene must not be used afterwards.
    void Make(float length = 16.0f, float spacing = 0.25f) { engine = MakeScene(length, spacing); }
    Ardeval::qnvExtFieldWorkpiece& Stock() { return *engine->GetExtFieldWorkpiece(); }
    // A reference to the stock's own three lists, one per direction, for the undivided field.
    // Tests therefore see what the last move left there, not a copy.
    Buffers (&BufferLists())[3]
    {
        return Stock().GetExtFieldStructures().Get(FieldInterleaving()).GetIntermediateNailBuffers();
    }
    qnvGrindingSimulation::Context Context()
    {
        Ardeval::qnvSimulationList& list = *engine->GetSimulationList();
        // The last tool in the list, so after SetTool a new context is needed to get the new tool.
        // The context only points into the engine's data and must not outlive the scene.
        const Ardeval::qnvTool& tool = list.tools.GetToolEntry(list.tools.GetCount() - 1);
        qnvGrindingSimulation::Context c;
        c.toolElement = &tool.GetFluteElements()[0];
        c.additionalToolData = &list.additionalToolData;
        // The index of the move, the same for every context unless a test changes it.
        c.stamp.moveIndex = 7;
        return c;
    }
    // One quarter of the groove's turn, straight through the simulation.
    Ardeval::qnvMoveIntersection::Result Quarter(int k, const qnvGrindingSimulation::Context& context,
                                                 qnvGrindingSimulation::Form* form = nullptr)
    {
        qnvGrindingSimulation simulation(Stock());
        // Quarter k runs from k times 90 degrees to the next multiple, so calls with different k
        // grind different parts of the groove and each finds material to remove.
        const qnvGrindingThreadToolTrace trace(WheelFrame(kX0, kPi / 2 * k), WheelFrame(kX0, kPi / 2 * (k + 1)), 0);
        Ardeval::qnvMoveIntersection::Result result;
        simulation.Simulate(result, trace, context);
        if (form != nullptr)
            *form = simulation.GetLastForm();
        return result;
    }
    // Nail material of every direction, heights in world units.
    std::vector<std::vector<float>> Nails()
    {
        std::vector<std::vector<float>> out;
        for (int d = 0; d < 3; ++d)
        {
            const Ardeval::qnvListSurface& s = Stock().GetSurface(d);
            for (int j = 0; j < s.GetScalingV().count; ++j)
                for (int i = 0; i < s.GetScalingU().count; ++i)
                {
                    // A missing nail still adds an empty entry, which keeps the index of every
                    // later nail in step.
                    std::vector<float> h;
                    if (const Ardeval::qnvSurfaceElementList* nail = s.GetNail(i, j))
                        for (const Ardeval::qnvSurfaceElement& e : *nail)
                            h.push_back(e.height + s.GetBaseOffset());
                    out.push_back(std::move(h));
                }
        }
        return out;
    }

    std::unique_ptr<Ardeval::qnvEngine> engine;
};

// An empty box is inside out, with min at 3e38 and max at -3e38, so that the first point added
// would set both. These values mean that no change was recorded.
void ExpectEmpty(const Ardeval::qnvMoveIntersection::Result& r)
{
    EXPECT_EQ(0u, r.flags);
    EXPECT_EQ(3e38f, r.changedBox.min.x);
    EXPECT_EQ(-3e38f, r.changedBox.max.z);
}

// The profile box must still be in that empty state in both axes.
void ExpectNoProfileBox(const Ardeval::qnvMoveIntersection::Result& r)
{
    EXPECT_EQ(3e38f, r.profileBox.min.x);
    EXPECT_EQ(3e38f, r.profileBox.min.y);
    EXPECT_EQ(-3e38f, r.profileBox.max.x);
    EXPECT_EQ(-3e38f, r.profileBox.max.y);
}

TEST_F(GrindingSimulation, OtherToolsAreRefusedBeforeAnyBuffer)
{
    Make();
    // The new tool is the last in the list, so Context picks it up in the calls below.
    engine->SetTool(enginetooltest::GenericExtruded(), 2);
    const std::string text = enginetooltest::ErrorText([&] { Quarter(0, Context()); });
    EXPECT_NE(std::string::npos, text.find("Grinding is only supported for revolved tools")) << text;
    // Empty lists show that the tool is checked before any buffer is created, so a refused move
    // leaves nothing to tidy up.
    for (const Buffers& b : BufferLists())
        EXPECT_TRUE(b.empty());
    // Runs the refused move again to look at the exception itself: it must be a qnException with
    // code 0. The missing throw is reported inside the try block.
    try
    {
        Quarter(0, Context());
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(0, e.GetCode());
    }
}

TEST_F(GrindingSimulation, NoProfileNoCut)
{
    Make();
    const auto before = Nails();
    qnvGrindingSimulation simulation(Stock());
    Ardeval::qnvMoveIntersection::Result result;
    // An empty list of profiles gives the path nothing to sweep. The move must end without an
    // error, with an empty result and untouched nails.
    simulation.SimulateProfiles(result, qnvGrindingThreadToolTrace(WheelFrame(kX0, 0), WheelFrame(kX0, 1), 0),
                                Context(), {});
    ExpectEmpty(result);
    ExpectNoProfileBox(result);
    EXPECT_EQ(before, Nails());
}

TEST_F(GrindingSimulation, SerialFormKeepsOneBufferPerDirection)
{
    Make();
    Setting off(&Ardeval::qnvEngineDebug::m_ParallelGrinding, false);
    qnvGrindingSimulation::Form form;
    const auto result = Quarter(0, Context(), &form);
    EXPECT_FALSE(form.parallel);
    EXPECT_EQ(0x11u, result.flags);
    ExpectNoProfileBox(result);
    // One undivided buffer for each direction, which takes all the rows itself.
    for (const Buffers& b : BufferLists())
    {
        ASSERT_EQ(1u, b.size());
        EXPECT_EQ(1, b[0]->GetInterleaving().divisionCount);
    }
    // A move in the air leaves everything as it was and reports nothing.
    qnvGrindingSimulation simulation(Stock());
    Ardeval::qnvMoveIntersection::Result air;
    Frame far = WheelFrame(kX0, 0);
    // The stock is 16 long, so at x = 200 to 210 the wheel is far from it. Its result must be as
    // empty as that of a move that was never made, even though the previous move did cut.
    far.position.x = 200.0f;
    Frame farther = far;
    farther.position.x = 210.0f;
    simulation.Simulate(air, qnvGrindingThreadToolTrace(far, farther, 0), Context());
    ExpectEmpty(air);
}

TEST_F(GrindingSimulation, ParallelFormKeepsItsBuffersWhileTheirNumberStays)
{
    Make();
    comparertest::ThreadCountScope threads(8);
    Setting on(&Ardeval::qnvEngineDebug::m_ParallelGrinding, true);
    // The number of processors depends on the machine, so the expected form is asked for rather
    // than written down. With one processor it is the serial form, and the checks below hold for
    // that as well.
    const qnvGrindingSimulation::Form expected =
        qnvGrindingSimulation::ChooseForm(true, false, 8, Ardeval::GetNumberOfProcessors());
    qnvGrindingSimulation::Form form;
    EXPECT_EQ(0x11u, Quarter(0, Context(), &form).flags);
    EXPECT_EQ(expected.parallel, form.parallel);
    EXPECT_EQ(expected.threads, form.threads);
    std::vector<IntermediateNailBuffer*> first;
    for (int d = 0; d < 3; ++d)
    {
        // Must stop the test, since the lists are then read slot by slot.
        ASSERT_EQ(static_cast<std::size_t>(expected.buffersPerDirection), BufferLists()[d].size());
        for (std::size_t j = 0; j < BufferLists()[d].size(); ++j)
        {
            // Buffer j holds slot j of N. With N buffers, numbered 0 to N - 1, each row of the
            // field belongs to exactly one of them.
            const FieldInterleaving& slot = BufferLists()[d][j]->GetInterleaving();
            EXPECT_EQ(expected.buffersPerDirection, slot.divisionCount);
            EXPECT_EQ(static_cast<int>(j), slot.divisionNumber);
            first.push_back(BufferLists()[d][j].get());
        }
    }
    // The thread count is still 8, so the number of buffers does not change.
    EXPECT_EQ(0x11u, Quarter(1, Context()).flags);
    std::vector<IntermediateNailBuffer*> second;
    for (const Buffers& b : BufferLists())
        for (const auto& p : b)
            second.push_back(p.get());
    // Compares addresses, not contents: the second move has to use the very same buffers in the
    // same order, without making new ones.
    EXPECT_EQ(first, second);
}

TEST_F(GrindingSimulation, BoxCoversEveryChangedNailInWorldAxes)
{
    for (bool parallel : {false, true})
    {
        SCOPED_TRACE(parallel ? "parallel" : "serial");
        // Each form starts from an uncut stock; otherwise the second pass would find the groove
        // already ground.
        Make();
        comparertest::ThreadCountScope threads(4);
        Setting form(&Ardeval::qnvEngineDebug::m_ParallelGrinding, parallel);
        const auto before = Nails();
        const auto result = Quarter(0, Context());
        const auto after = Nails();
        ASSERT_EQ(0x11u, result.flags);
        // The changed stretches of every nail lie in the box, and reach it within a spacing.
        float lo[3] = {3e38f, 3e38f, 3e38f}, hi[3] = {-3e38f, -3e38f, -3e38f};
        // Runs in step with the nested loops below and so names the nail in before and after.
        std::size_t n = 0;
        for (int d = 0; d < 3; ++d)
        {
            const Ardeval::qnvListSurface& s = Stock().GetSurface(d);
            // Nails of direction d stand on the grid of the other two axes, taken cyclically. For
            // d = 0 they run along x, with y over the columns and z over the rows.
            const int u = (d + 1) % 3, v = (d + 2) % 3;
            for (int j = 0; j < s.GetScalingV().count; ++j)
                for (int i = 0; i < s.GetScalingU().count; ++i, ++n)
                {
                    if (before[n] == after[n])
                        continue;
                    const float a = s.GetScalingU().origin + i * s.GetScalingU().spacing;
                    const float b = s.GetScalingV().origin + j * s.GetScalingV().spacing;
                    // A changed nail adds its grid position in two axes. Along the third, only
                    // heights that were not there before count. The exact search works because
                    // surfaces the cut did not touch keep their values.
                    lo[u] = std::min(lo[u], a), hi[u] = std::max(hi[u], a);
                    lo[v] = std::min(lo[v], b), hi[v] = std::max(hi[v], b);
                    // The new surface elements along the nail.
                    for (float h : after[n])
                        if (std::find(before[n].begin(), before[n].end(), h) == before[n].end())
                            lo[d] = std::min(lo[d], h), hi[d] = std::max(hi[d], h);
                }
        }
        const float box[6] = {result.changedBox.min.x, result.changedBox.min.y, result.changedBox.min.z,
                              result.changedBox.max.x, result.changedBox.max.y, result.changedBox.max.z};
        for (int k = 0; k < 3; ++k)
        {
            SCOPED_TRACE(k);
            // The first two checks demand that the box holds every change, with 1e-4 for float
            // rounding. The next two keep it from being too generous: it may go past the changes
            // by at most the grid spacing of 0.25.
            EXPECT_LE(box[k], lo[k] + 1e-4f);
            EXPECT_GE(box[k + 3], hi[k] - 1e-4f);
            EXPECT_GE(box[k], lo[k] - 0.25f);
            EXPECT_LE(box[k + 3], hi[k] + 0.25f);
        }
    }
}

// The renderer is told of every height a move changes, in either form (the
// buffers hand their boxes to the render manager once per flush).
TEST_F(GrindingSimulation, RenderBoxesCoverEveryChangedHeight)
{
    for (bool parallel : {false, true})
    {
        SCOPED_TRACE(parallel ? "parallel" : "serial");
        Make();
        comparertest::ThreadCountScope threads(4);
        Setting form(&Ardeval::qnvEngineDebug::m_ParallelGrinding, parallel);
        Ardeval::qnvExtFieldRenderManager& manager = Stock().GetRenderManager();
        manager.Reset();
        // Logging starts after the reset, so the log and the counters hold the boxes of this one
        // move only.
        manager.SetBoxLog(true);
        qnvGrindingSimulation::Context context = Context();
        context.trackRenderChanges = true;
        const auto before = Nails();
        ASSERT_EQ(0x11u, Quarter(0, context).flags);
        const auto after = Nails();
        const std::vector<Ardeval::qnvWorkpiece::Box>& boxes = manager.GetBoxLog();
        // Every logged box must have caused exactly one invalidation and one region.
        EXPECT_EQ(boxes.size(), manager.GetInvalidationCount());
        EXPECT_EQ(boxes.size(), manager.GetRegionCount());
        // The boxes by the nail they lie around: thin across the nail's two grid axes.
        std::map<std::tuple<int, int, int>, std::vector<std::size_t>> around;
        // The boxes do not say which nail they belong to, so it is worked out from their shape.
        // One that is thin in two axes belongs to a nail along the third; one that is thin in all
        // three is entered for every direction it fits.
        for (std::size_t k = 0; k < boxes.size(); ++k)
            for (int d = 0; d < 3; ++d)
            {
                const Ardeval::qnvListSurface& s = Stock().GetSurface(d);
                const int u = (d + 1) % 3, v = (d + 2) % 3;
                const float lo[3] = {boxes[k].min.x, boxes[k].min.y, boxes[k].min.z};
                const float hi[3] = {boxes[k].max.x, boxes[k].max.y, boxes[k].max.z};
                // The limit of 0.3 spacings sorts out boxes that are too wide across the nail to
                // lie around just one.
                if (hi[u] - lo[u] > 0.3f * s.GetScalingU().spacing || hi[v] - lo[v] > 0.3f * s.GetScalingV().spacing)
                    continue;
                // Rounds the middle of the box to the nearest grid node, which is the nail's index
                // in that direction.
                const int i = int(std::lround((0.5f * (lo[u] + hi[u]) - s.GetScalingU().origin) / s.GetScalingU().spacing));
                const int j = int(std::lround((0.5f * (lo[v] + hi[v]) - s.GetScalingV().origin) / s.GetScalingV().spacing));
                around[std::make_tuple(d, i, j)].push_back(k);
            }
        std::size_t n = 0, changedHeights = 0;
        for (int d = 0; d < 3; ++d)
        {
            const Ardeval::qnvListSurface& s = Stock().GetSurface(d);
            for (int j = 0; j < s.GetScalingV().count; ++j)
                for (int i = 0; i < s.GetScalingU().count; ++i, ++n)
                {
                    if (before[n] == after[n])
                        continue;
                    std::vector<float> differing;
                    // Gives the heights found in only one of the two lists, both the old surfaces
                    // that went and the new ones. From {-30, 30} to {-30, 25} it gives 25 and 30.
                    // Both lists have to be in ascending order for this.
                    std::set_symmetric_difference(before[n].begin(), before[n].end(), after[n].begin(),
                                                  after[n].end(), std::back_inserter(differing));
                    const auto found = around.find(std::make_tuple(d, i, j));
                    for (const float h : differing)
                    {
                        ++changedHeights;
                        // Stays false when no box lies around the nail, so a change that was not
                        // reported fails as well as one outside its boxes.
                        bool inside = false;
                        if (found != around.end())
                            for (const std::size_t k : found->second)
                            {
                                const float lo[3] = {boxes[k].min.x, boxes[k].min.y, boxes[k].min.z};
                                const float hi[3] = {boxes[k].max.x, boxes[k].max.y, boxes[k].max.z};
                                inside = inside || (lo[d] <= h && h <= hi[d]);
                            }
                        ASSERT_TRUE(inside) << "direction " << d << " nail " << i << " " << j << " height " << h;
                    }
                }
        }
        // Guards against a pass without substance: a move with hardly any changes would not test
        // the reporting.
        EXPECT_GT(changedHeights, 1000u);
    }
}

TEST_F(GrindingSimulation, CutSeenOnlyByXNailsReportsItsXExtent)
{
    // The stock ends at x = 15.95, between the Y and Z nails' nodes at 15.9
    // and 16.0: a face cut 0.03 deep reaches only the X nails.
    Make(15.95f, 0.1f);
    Setting off(&Ardeval::qnvEngineDebug::m_ParallelGrinding, false);
    const auto before = Nails();
    Frame start = WheelFrame(15.91, 0), end = WheelFrame(15.91, 0);
    start.position.z = end.position.z = 45.0f;
    // The wheel moves only 0.01 along X, without turning about the axis.
    end.position.x = 15.92f;
    qnvGrindingSimulation simulation(Stock());
    Ardeval::qnvMoveIntersection::Result result;
    simulation.Simulate(result, qnvGrindingThreadToolTrace(start, end, 0), Context());
    const auto after = Nails();
    ASSERT_EQ(0x11u, result.flags);
    // Nails puts direction 0 first, so the entries below this number are the X nails and the rest
    // are Y and Z nails.
    const std::size_t xNails =
        static_cast<std::size_t>(Stock().GetSurface(0).GetScalingU().count) * Stock().GetSurface(0).GetScalingV().count;
    std::size_t changedX = 0, changedOther = 0;
    // The conditional picks the counter and the right side adds 1 for a nail that differs.
    for (std::size_t n = 0; n < before.size(); ++n)
        (n < xNails ? changedX : changedOther) += before[n] == after[n] ? 0 : 1;
    EXPECT_GT(changedX, 0u);
    EXPECT_EQ(0u, changedOther);
    // The box runs from the wheel's start at 15.91 to the stock's old end face at 15.95. It takes
    // its x extent from the stretch removed along the X nails; the grid positions of the other two
    // directions have nothing to add here.
    EXPECT_NEAR(15.91f, result.changedBox.min.x, 2e-3f);
    EXPECT_NEAR(15.95f, result.changedBox.max.x, 2e-3f);
}

TEST_F(GrindingSimulation, LastPairMissingStillAppliesTheEarlierPairs)
{
    for (bool parallel : {false, true})
    {
        SCOPED_TRACE(parallel ? "parallel" : "serial");
        Make();
        comparertest::ThreadCountScope threads(4);
        Setting form(&Ardeval::qnvEngineDebug::m_ParallelGrinding, parallel);
        // Out of the groove along a spiral that ends far from the stock.
        Frame end = WheelFrame(kX0, kPi / 2);
        // Moves the end eight times as far out in y. The radius then grows along the way, which
        // one screw motion cannot follow, so the path needs several segments.
        end.position.y *= 8.0f;
        qnvGrindingSimulation simulation(Stock());
        Ardeval::qnvMoveIntersection::Result result;
        const qnvGrindingThreadToolTrace trace(WheelFrame(kX0, 0), end, 0);
        simulation.Simulate(result, trace, Context());
        // With a single segment the first pair would also be the last, and the test would show
        // nothing.
        ASSERT_GT(simulation.GetSegments().size(), 1u);
        Ardeval::qnvGrindingIntersector probe;
        // A separate intersector tries the last segment with a plain rectangular profile, 30 in
        // radius and 6 wide. It finds no contact with the stock, so that segment really passes it
        // by.
        EXPECT_FALSE(probe.Intersect(simulation.GetSegments().back(), {{0, 0}, {30, 0}, {30, 6}, {0, 6}}, 361,
                                     simulation.GetStockBox()));
        // The miss at the end must not wipe out what the earlier segments reported.
        EXPECT_EQ(0x11u, result.flags);
        // In an empty box min would be larger than max.
        EXPECT_LT(result.changedBox.min.z, result.changedBox.max.z);
        EXPECT_GE(result.changedBox.min.x, -3e38f);
        EXPECT_LE(result.changedBox.max.x, 3e38f);
    }
}

TEST_F(GrindingSimulation, DebugDrawingOfPathAndSurfaces)
{
    Make();
    // Both settings are needed: one for the drawn path and current position, the other for the
    // intersector's triangles and lines.
    settingstest::ScopedSetting<std::int32_t> path(&Ardeval::qnvEngineDebug::m_DebugGrindingInterpolation, 1);
    settingstest::ScopedSetting<std::int32_t> surfaces(&Ardeval::qnvEngineDebug::m_DebugGrinding, 3);
    Setting off(&Ardeval::qnvEngineDebug::m_ParallelGrinding, false);
    // Drawing groups are found by name and outlast a single simulation. Removing them first makes
    // sure that what is counted below comes from this move.
    for (const wchar_t* name : {L"grindingPath", L"grindingPath-currentPos", L"grindingIntersector"})
        Ardeval::RemoveDebugDrawGroup(misc::qnstring(name), 0);
    ASSERT_EQ(0x11u, Quarter(0, Context()).flags);

    const Ardeval::qnvDebugDrawGroup& drawnPath = Ardeval::GetDebugDrawGroup(misc::qnstring(L"grindingPath"), 0);
    ASSERT_FALSE(drawnPath.Lines().empty());
    for (const Ardeval::DebugDrawLine& l : drawnPath.Lines())
        EXPECT_EQ(3, l.layer);
    const Ardeval::qnvDebugDrawGroup& current = Ardeval::GetDebugDrawGroup(misc::qnstring(L"grindingPath-currentPos"), 0);
    // The two points differ in size, 9 and 13, and the size tells which is which.
    ASSERT_EQ(2u, current.Points().size());
    EXPECT_EQ(9.0f, current.Points()[0].size);
    EXPECT_EQ(13.0f, current.Points()[1].size);
    EXPECT_EQ(1, current.Points()[0].layer);
    const Frame end = WheelFrame(kX0, kPi / 2);
    // The current position is where the move ended, not where it began.
    EXPECT_NEAR(end.position.y, current.Points()[0].position.y, 1e-3f);

    const Ardeval::qnvDebugDrawGroup& drawn = Ardeval::GetDebugDrawGroup(misc::qnstring(L"grindingIntersector"), 0);
    ASSERT_FALSE(drawn.Triangles().empty());
    for (const Ardeval::DebugDrawTriangle& t : drawn.Triangles())
    {
        EXPECT_EQ(3, t.layer);
        // Dividing green by red cancels the shade, as red is either 1.0 or 0.5. The two base
        // colours then give 242 / 255 = 0.949 and 150 / 255 = 0.588 in both shades.
        const float g = t.color[1] / t.color[0];
        EXPECT_TRUE(std::fabs(g - 242.0f / 255.0f) < 1e-5f || std::fabs(g - 150.0f / 255.0f) < 1e-5f);
        EXPECT_TRUE(t.color[0] == 1.0f || t.color[0] == 0.5f);
    }
    // Velocities in red, normals in blue, both on layer 1.
    bool red = false, blue = false;
    // The width is tested with the colour, 3 for the red lines and 1 for the blue ones, and at
    // least one line of each sort must be present.
    for (const Ardeval::DebugDrawLine& l : drawn.Lines())
    {
        EXPECT_EQ(1, l.layer);
        red = red || (l.color[0] == 1.0f && l.width == 3.0f);
        blue = blue || (l.color[2] == 1.0f && l.width == 1.0f);
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue);
}

// Through Simulate itself: a configured thread count of 1 and a call from
// inside a parallel region take the serial form with one buffer per
// direction; the parallel form's buffers, left by an earlier move, go.
TEST_F(GrindingSimulation, SerialFormWhereverTheThreadsSaySo)
{
    Make();
    Setting on(&Ardeval::qnvEngineDebug::m_ParallelGrinding, true);
    // Looks at the form the simulation reports and at the buffers left in the stock, since a
    // change of form has to show in both.
    const auto expectSerial = [this](const qnvGrindingSimulation::Form& form)
    {
        EXPECT_FALSE(form.parallel);
        EXPECT_EQ(1, form.threads);
        for (const Buffers& b : BufferLists())
        {
            ASSERT_EQ(1u, b.size());
            EXPECT_EQ(1, b[0]->GetInterleaving().divisionCount);
        }
    };
    {
        // Comes first so that, on a machine with several processors, the stock already holds a
        // divided set of buffers which the next move must replace by a single one.
        comparertest::ThreadCountScope threads(4);
        qnvGrindingSimulation::Form form;
        EXPECT_EQ(0x11u, Quarter(0, Context(), &form).flags);
        EXPECT_EQ(Ardeval::GetNumberOfProcessors() > 1, form.parallel);
    }
    {
        SCOPED_TRACE("one configured thread");
        comparertest::ThreadCountScope threads(1);
        qnvGrindingSimulation::Form form;
        // Each block grinds another quarter, so there is still material to cut and the flags stay
        // the same.
        EXPECT_EQ(0x11u, Quarter(1, Context(), &form).flags);
        expectSerial(form);
    }
    {
        SCOPED_TRACE("inside a parallel region");
        comparertest::ThreadCountScope threads(4);
        qnvGrindingSimulation::Form form;
        // Declared outside the parallel region and thus shared with it. The main thread writes
        // them, and they are checked only after all threads have met at the region's end.
        std::uint32_t flags = 0;
        bool inside = false;
#pragma omp parallel num_threads(2)
        {
#pragma omp master
            {
                // OpenMP counts a region as parallel only when it has more than one thread. If the
                // runtime grants just one, this is false and the checks below are skipped, as the
                // case did not arise.
                inside = omp_in_parallel() != 0;
                flags = Quarter(2, Context(), &form).flags;
            }
        }
        if (inside)
        {
            EXPECT_EQ(0x11u, flags);
            expectSerial(form);
        }
    }
}

// Counts its calls; whether it may be called from several threads at once is the test's.
struct CountingCallback final : Ardeval::qnvAbstractNailCallback
{
    // The flag belongs to the base class; through it the simulation learns whether calls may
    // overlap.
    explicit CountingCallback(bool parallel) { allowsParallelMoves = parallel; }
    void OnNail(std::int32_t, std::int32_t, float, float, const Ardeval::qnvVertexData*, const Ardeval::qnvVertexData*,
                std::int32_t, float, float, const Ardeval::qnvVertexData*, const Ardeval::qnvVertexData*,
                std::int32_t) override
    {
#pragma omp atomic
        // In the parallel form several threads may arrive here together, and a plain increment
        // could lose counts.
        ++calls;
    }
    void OnStartMoves(std::uint64_t) override {}
    void OnNewMove(const Ardeval::qnvToolMove&) override {}
    void SetNailDirection(const Ardeval::qnvCoordinateSelector&) override {}
    std::int64_t calls = 0;
};

// A nail callback that refuses calls from several threads at once makes the
// move serial, with the nails and the calls of the serial form; one that
// allows them keeps the parallel form.
TEST_F(GrindingSimulation, ANailCallbackForOneThreadMakesTheMoveSerial)
{
    // With one processor the choice is serial anyway, so the parallel half of the test could not
    // be met.
    if (Ardeval::GetNumberOfProcessors() <= 1)
        GTEST_SKIP() << "one processor: every move is serial";
    comparertest::ThreadCountScope threads(4);
    std::vector<std::vector<float>> nails[2];
    std::int64_t calls[2] = {0, 0};
    // The same quarter on two fresh stocks, first with the parallel setting off and then on. The
    // callback refuses parallel calls both times, so both runs have to be serial.
    for (int k = 0; k < 2; ++k)
    {
        Make();
        Setting form(&Ardeval::qnvEngineDebug::m_ParallelGrinding, k == 1);
        CountingCallback callback(false);
        qnvGrindingSimulation::Context context = Context();
        // The context keeps only the address, so the callback has to live until the move is over.
        context.nailCallback = &callback;
        qnvGrindingSimulation::Form used;
        EXPECT_EQ(0x11u, Quarter(0, context, &used).flags);
        EXPECT_FALSE(used.parallel) << (k == 1 ? "the parallel setting" : "the serial setting");
        nails[k] = Nails();
        calls[k] = callback.calls;
    }
    // Without this, two runs that never called back would count as equal.
    EXPECT_GT(calls[0], 0);
    EXPECT_EQ(calls[0], calls[1]);
    EXPECT_TRUE(nails[0] == nails[1]);

    Make();
    Setting on(&Ardeval::qnvEngineDebug::m_ParallelGrinding, true);
    CountingCallback parallel(true);
    qnvGrindingSimulation::Context context = Context();
    context.nailCallback = &parallel;
    qnvGrindingSimulation::Form used;
    EXPECT_EQ(0x11u, Quarter(0, context, &used).flags);
    EXPECT_TRUE(used.parallel);
    // The parallel form must report as many calls as the serial one, with no nail left out or told
    // twice at the borders between slots.
    EXPECT_EQ(calls[0], parallel.calls);
}

// The drawn swept triangles are those of the move's last pair: the group is
// cleared at the first pair of every move.
TEST_F(GrindingSimulation, IntersectorDrawingStartsAfreshWithEveryMove)
{
    Make();
    settingstest::ScopedSetting<std::int32_t> surfaces(&Ardeval::qnvEngineDebug::m_DebugGrinding, 1);
    Setting off(&Ardeval::qnvEngineDebug::m_ParallelGrinding, false);
    for (int k = 0; k < 2; ++k)
    {
        qnvGrindingSimulation simulation(Stock());
        const qnvGrindingThreadToolTrace trace(WheelFrame(kX0, kPi / 2 * k), WheelFrame(kX0, kPi / 2 * (k + 1)), 0);
        Ardeval::qnvMoveIntersection::Result result;
        simulation.Simulate(result, trace, Context());
        ASSERT_EQ(0x11u, result.flags);
        // With a single segment, the triangles the intersector still holds are those of the whole
        // move.
        ASSERT_EQ(1u, simulation.GetSegments().size());
        const Ardeval::qnvDebugDrawGroup& drawn = Ardeval::GetDebugDrawGroup(misc::qnstring(L"grindingIntersector"), 0);
        // In the second round this fails if the first move's triangles are still in the group,
        // because the number drawn would then be the sum of both.
        EXPECT_EQ(simulation.GetIntersector().GetTriangles().size(), drawn.Triangles().size()) << k;
    }
}

// The slot masks only ever leave out what the rasterisers would refuse: every
// triangle of a quarter turn's swept surface, and small triangles with
// corners on and beside the grid lines, whose bit of slot j of N is clear
// adds nothing to a buffer of that slot, for every direction and N.
TEST_F(GrindingSimulation, SlotMasksLeaveOutOnlyWhatTheRasterisersRefuse)
{
    Make(16.0f, 0.25f);
    qnvGrindingSimulation simulation(Stock());
    // The steps are taken one by one here: the stock box is loaded first because Intersect is
    // given it, and BuildPath fills the segments of which the first is swept.
    simulation.LoadStockBox();
    const qnvGrindingThreadToolTrace trace(WheelFrame(kX0, 0), WheelFrame(kX0, kPi / 2), 0);
    simulation.BuildPath(trace);
    std::vector<qnvGrindingSimulation::Polyline> profiles;
    Ardeval::grinding::ExtractProfilePolylines(WheelProfile(), profiles);
    Ardeval::qnvGrindingIntersector& intersector = simulation.GetIntersector();
    ASSERT_TRUE(intersector.Intersect(simulation.GetSegments().front(), profiles.front(), 361, simulation.GetStockBox()));
    // Taken as a copy, so the set no longer depends on the intersector.
    const std::vector<Ardeval::qnvSweepTriangle> triangles = intersector.GetTriangles();
    // Corners on the nodes of every direction's grid and a hair beside them, also beyond the stock's faces.
    std::mt19937 random(5);
    // side moves a coordinate by a hair or not at all, and step sets a corner off by up to three
    // half spacings. The generator starts from a fixed seed, so every run tests the same
    // triangles.
    std::uniform_int_distribution<int> side(-1, 1), step(-3, 3);
    const auto coordinate = [&](int axis)
    {
        // The columns of direction d run along axis (d + 1) % 3, so the surface (axis + 2) % 3 has
        // the wanted axis as its columns. For axis 0 that is direction 2.
        const Ardeval::qnvListSurface& s = Stock().GetSurface((axis + 2) % 3);
        const ArdevalUtil::qnFieldCoordinateScaling& grid = s.GetScalingU();
        // Goes three nodes past either end of the grid, so that some triangles lie partly or
        // wholly outside the stock.
        std::uniform_int_distribution<int> node(-3, grid.count + 3);
        return grid.origin + grid.spacing * node(random) + side(random) * 1e-6;
    };
    std::vector<Ardeval::qnvSweepTriangle> small(3000);
    for (Ardeval::qnvSweepTriangle& t : small)
    {
        const Ardeval::grinding::Vector base(coordinate(0), coordinate(1), coordinate(2));
        for (int k = 0; k < 3; ++k)
        {
            // 0.125 is half the spacing, so even steps keep a corner on a grid line and odd ones
            // put it midway between two. The offset from the base is kept, which makes all three
            // corners miss the lines by the same hair.
            t.position[k] = base + Ardeval::grinding::Vector(0.125 * step(random), 0.125 * step(random), 0.125 * step(random));
            t.normal[k] = Ardeval::grinding::Vector(0, 0, 1);
        }
    }
    for (const auto& set : {triangles, small})
    {
        const std::size_t n = set.size();
        // One byte per triangle, with bit j for slot j; six slots fit.
        std::vector<std::uint8_t> masks(n);
        std::size_t left = 0, kept = 0;
        for (int d = 0; d < 3; ++d)
            for (int slots = 1; slots <= 6; ++slots)
            {
                // The masks are computed in two halves of one array, as separate calls may share
                // the work. Each call must write the entries of its own range, at the triangles'
                // own indices, and leave the others alone.
                qnvGrindingSimulation::ComputeSlotMasks(Stock(), set, d, slots, 0, n / 2, masks.data());
                qnvGrindingSimulation::ComputeSlotMasks(Stock(), set, d, slots, n / 2, n, masks.data());
                for (int j = 0; j < slots; ++j)
                {
                    IntermediateNailBuffer buffer(Stock(), d, FieldInterleaving(slots, j));
                    Ardeval::IntermediateNailBufferTriangleFlatRasterizer flat(buffer);
                    for (std::size_t i = 0; i < n; ++i)
                    {
                        // A set bit promises nothing and is only counted: the masks may let
                        // through a triangle that adds no points, but must never hold one back
                        // that would.
                        if ((masks[i] >> j & 1u) != 0)
                        {
                            ++kept;
                            continue;
                        }
                        ++left;
                        const auto f = [](const Ardeval::grinding::Vector& v)
                        { return cadcam::qnTPoint3d<float>(float(v.x), float(v.y), float(v.z)); };
                        const Ardeval::qnvSweepTriangle& t = set[i];
                        // The corners are narrowed to float before the call, so the hair of 1e-6
                        // may be rounded away. The mask has to allow for that, or a triangle left
                        // out could still touch a node.
                        ASSERT_FALSE(flat.RasterizeTriangle(f(t.position[0]), f(t.position[1]), f(t.position[2])))
                            << "direction " << d << ", slot " << j << " of " << slots << ", triangle " << i;
                    }
                    // Only left-out triangles went into this buffer, so it may not hold a single
                    // block.
                    EXPECT_EQ(0u, buffer.GetHeldBlockCount());
                }
            }
        // Three directions with 1 to 6 slots make 63 checks per triangle. More than one each on
        // either side shows that the masks leave out a fair share and do not simply refuse
        // everything.
        EXPECT_GT(left, n);
        EXPECT_GT(kept, n);
    }
}

TEST_F(GrindingSimulation, FailingBufferPassesItsExceptionAndLeavesFreshBuffers)
{
    for (bool parallel : {false, true})
    {
        SCOPED_TRACE(parallel ? "parallel" : "serial");
        Make();
        comparertest::ThreadCountScope threads(4);
        Setting form(&Ardeval::qnvEngineDebug::m_ParallelGrinding, parallel);
        qnvGrindingSimulation::Context context = Context();
        // One more than the highest number of moves the message names, so the move fails once a
        // buffer is to work with this stamp.
        context.stamp.moveIndex = 1073741823;
        // Both forms must give the same text, so the parallel one has to hand the exception on to
        // the caller unchanged.
        const std::string text = enginetooltest::ErrorText([&] { Quarter(0, context); });
        EXPECT_EQ("Cannot handle more than 1073741822 moves!", text);
        // Buffers from the failed move could hold points of an unfinished cut. They are dropped,
        // so the next move cannot pick them up.
        for (const Buffers& b : BufferLists())
            EXPECT_TRUE(b.empty());
        // The next move starts with new buffers and cuts.
        EXPECT_EQ(0x11u, Quarter(1, Context()).flags);
        // The new context has the usual move index again, so this move cuts and leaves its buffers
        // in the stock.
        for (const Buffers& b : BufferLists())
            EXPECT_FALSE(b.empty());
    }
}
} // namespace GrindingSimulationTest
