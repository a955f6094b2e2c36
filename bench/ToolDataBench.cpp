// The per-tool data of the move simulation: behaviour and element-data
// lookups (1 and 8 threads) over 100 tools with 10 behaviour changes each,
// the milling-map and element-mesh cache hits, and the per-tool set-up
// (generic conversion plus precomputation) of an end mill, a bull-nose mill
// and a turning insert.
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvMeshCreation.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <tools/qnGenericTool.h>
#include <tools/qnToolPartBuilders.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
// Times how fast a tool's stored data can be looked up and how long it takes to build that data
// from scratch. The lookup benchmarks share one immutable list of tools, built on first use, and
// walk through it with wrapping indices, so the threads need no lock of their own. The cache
// benchmarks first fill a cache for the first tool of that list and then time repeated requests
// with the same arguments. The set-up benchmarks use no shared list: they pass a tool factory to
// one helper, which converts and precomputes the tool anew in every iteration.
constexpr auto kMm = measures::qnUnitsFactory::Millimeters;
constexpr int kTools = 100;
constexpr int kBehaviorChanges = 10;
constexpr std::uint64_t kMoves = 1000;

using ToolPointer = misc::qnAutoPointer<cadcam::qnTool>;

cadcam::qnHolderDefinition<double> Holder()
{
    cadcam::qnHolderDefinition<double> holder(kMm);
    cadcam::MakeCylinderHolder(holder, 40, 40, kMm);
    return holder;
}

cadcam::qnArborDefinition<double> Arbor()
{
    cadcam::qnArborDefinition<double> arbor(kMm);
    cadcam::MakeCylinderArbor(arbor, 10, 50, kMm);
    return arbor;
}

ToolPointer EndMill(double diameter = 10)
{
    return ToolPointer(new cadcam::qnEndMill(diameter, Holder(), 30, 20, Arbor(), kMm));
}

ToolPointer BullMill()
{
    return ToolPointer(
        new cadcam::qnBullMill(10, Holder(), 30, 15, Arbor(), 2,
                               cadcam::qnTypedRevolvedTool::qnShoulderDefinitionExtender(10, 15, kMm), kMm));
}

ToolPointer TurningInsert()
{
    return ToolPointer(new cadcam::qnTriangleTurningTool());
}

// 100 converted end mills of growing diameter, precomputed, with behaviour
// changes every 100 moves.
struct ToolList
{
    // A tool sits at the position that equals its id, because the constructor appends them in id
    // order and passes the same counter as the id.
    std::vector<std::unique_ptr<Ardeval::qnvTool>> tools;
    Ardeval::qnvAdditionalToolData data;

    ToolList()
    {
        for (int t = 0; t < kTools; ++t)
        {
            // Diameters run from 4.0 for t = 0 to 13.9 for t = 99. The source end mill is a
            // temporary of this statement; what goes on to the tool is the converted result.
            const ToolPointer generic(
                Ardeval::qnGenericToolHelper::ConvertToGenericTool(*EndMill(4.0 + 0.1 * t), 0.0f));
            tools.emplace_back(new Ardeval::qnvTool(generic, t, Ardeval::TB_REVOLVED));
            data.PrecomputeNewTool(*tools.back());
            for (int m = 0; m < kBehaviorChanges; ++m)
            {
                ArdevalUtil::qnvToolBehavior behavior;
                behavior.EccentricMode = m;
                // With 1000 moves and 10 changes the step is 100, so the changes land on moves 0,
                // 100, up to 900, and the mode equals the move divided by 100. The first change at
                // move 0 means that no looked-up move lies before a tool's first entry.
                data.SetToolBehavior(static_cast<std::uint64_t>(m) * (kMoves / kBehaviorChanges), t,
                                     behavior);
            }
        }
    }
};

const ToolList& SharedList()
{
    // A function-local static is initialised once even when eight threads arrive together; the
    // others wait. The benchmarks call this before their timed loop, so building the list is not
    // measured.
    static const ToolList list;
    return list;
}

void BM_GetToolBehavior(benchmark::State& state)
{
    const ToolList& list = SharedList();
    // Threads start at different places: thread 7 begins at move 259 with tool 7. Both start
    // values stay below the limits used for wrapping, so the first lookup is in range as well.
    std::uint64_t move = static_cast<std::uint64_t>(state.thread_index()) * 37;
    std::int32_t tool = state.thread_index();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(list.data.GetToolBehavior(move, tool).EccentricMode);
        // 7 and 1000 have no common factor, so a thread passes through all 1000 moves before it
        // repeats, rather than staying within a few behaviour intervals.
        move = (move + 7) % kMoves;
        tool = (tool + 1) % kTools;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetToolBehavior)->Threads(1)->Threads(8)->UseRealTime();

void BM_GetToolElementData(benchmark::State& state)
{
    const ToolList& list = SharedList();
    std::int32_t tool = state.thread_index();
    std::int32_t element = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            list.data.GetToolElementData(Ardeval::MakeToolElementId(tool, element)).radius);
        // The mask keeps the element in 0 to 3. Since 100 is a multiple of 4, a thread meets a
        // given tool with the same element on each round: thread 0 reads tool 5 with element 1
        // every time.
        element = (element + 1) & 3;
        tool = (tool + 1) % kTools;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetToolElementData)->Threads(1)->Threads(8)->UseRealTime();

// A hit in the milling map of a 3-axis stock, all elements of one tool.
void BM_MillingMapHit(benchmark::State& state)
{
    const ToolList& list = SharedList();
    Ardeval::qnvFieldWorkpiece stock;
    stock.Initialize(Ardeval::qnvFieldWorkpiece::Box(cadcam::qnTPoint3d<float>(0, 0, 0),
                                                     cadcam::qnTPoint3d<float>(10, 10, 10)),
                     1.0f, false);
    const Ardeval::FieldInterleaving single;
    const Ardeval::qnvTool& tool = *list.tools.front();
    // Fills the map before timing starts. The arguments must match those in the timed loop,
    // otherwise the loop would measure mesh creation instead of a hit.
    for (const Ardeval::qnvToolElementPointer& element : tool.GetElements())
        Ardeval::EnsureMillingToolMesh(stock, single, *element, 0.01f, list.data, 0.0f);
    std::uint64_t e = 0;
    for (auto _ : state)
    {
        Ardeval::EnsureMillingToolMesh(stock, single, tool.GetElements()[e], 0.01f, list.data, 0.0f);
        // Cycles through indices 0 to 3, which requires the tool to have at least four elements.
        e = (e + 1) & 3;
    }
    state.SetItemsProcessed(state.iterations());
    // The argument points into the local stock, so the release has to come before the stock goes
    // out of scope at the end of this function.
    Ardeval::ReleaseMillingMap(&stock.GetFieldStructures().Get(single));
}
BENCHMARK(BM_MillingMapHit);

void BM_ElementMeshCacheHit(benchmark::State& state)
{
    const ToolList& list = SharedList();
    Ardeval::qnvToolElementMeshCache cache;
    const Ardeval::qnvTool& tool = *list.tools.front();
    // The cache is local and starts empty on every run, so this pass creates the meshes that the
    // timed loop then finds.
    for (const Ardeval::qnvToolElementPointer& element : tool.GetElements())
        Ardeval::GetOrCreateToolElementMesh(cache, *element, 0.0);
    std::uint64_t e = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            Ardeval::GetOrCreateToolElementMesh(cache, tool.GetElements()[e], 0.0).created);
        e = (e + 1) & 3;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ElementMeshCacheHit);

// The source tool is made once, outside the timing. Conversion, tool construction, precomputation
// and the destruction of all three locals fall inside it.
void SetUpTool(benchmark::State& state, const std::function<ToolPointer()>& make)
{
    const ToolPointer source = make();
    int index = 0;
    for (auto _ : state)
    {
        // A new data object per iteration keeps earlier tools from piling up and making later
        // iterations differ from the first.
        Ardeval::qnvAdditionalToolData data;
        const ToolPointer generic(Ardeval::qnGenericToolHelper::ConvertToGenericTool(*source, 0.0f));
        const Ardeval::qnvTool tool(generic, index++, 0);
        data.PrecomputeNewTool(tool);
        // Reading a result back for the tool just added keeps the compiler from discarding the
        // work.
        benchmark::DoNotOptimize(data.HasZOverlappingElements(tool.uniqueId));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SetUpEndMill(benchmark::State& state)
{
    // The lambda is needed because a default argument is not part of a function's type: EndMill
    // itself takes a double and cannot be stored in a function without parameters.
    SetUpTool(state, [] { return EndMill(); });
}
BENCHMARK(BM_SetUpEndMill)->Unit(benchmark::kMicrosecond);

void BM_SetUpBullNoseMill(benchmark::State& state)
{
    SetUpTool(state, BullMill);
}
BENCHMARK(BM_SetUpBullNoseMill)->Unit(benchmark::kMicrosecond);

void BM_SetUpTurningInsert(benchmark::State& state)
{
    SetUpTool(state, TurningInsert);
}
BENCHMARK(BM_SetUpTurningInsert)->Unit(benchmark::kMicrosecond);
} // namespace
