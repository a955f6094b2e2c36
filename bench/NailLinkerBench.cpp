// Nail-point linking and the cell healer on the pocket of EngineCutBench:
// a 100 x 100 x 20 mm box at 0.1 mm, 1,000 level moves of a 10 mm ball end
// mill 2 mm deep, cut through the engine's public interface (outside every
// timed region) into a three-direction stock (1001 x 1001 x 201 nails) and
// into a 3-axis stock.
//
// - Linking: every sub-volume of edge 16 plus the shared layer that holds
//   nail points, one reused linker, all three walk flags on, the default
//   settings; an untimed first pass heals, the timed passes follow, with
//   PrototypeMatching on and off. Counters: nail points and marked sections
//   per second; the time is one pass.
// - The same for the 3-axis stock.
// - Linking plus a flood fill over the links counting surface components
//   (what chunk detection builds on), on one thread.
// - Yardstick: a plain collect pass over the same sub-volumes, through the
//   same views, one record per point in the window (no set, no sections).
// - Heal passes: HealCells and HealCellsSecondPass (HealSafe on and off) on
//   the render boxes (32 nails plus the shared layer) that hold the
//   pocket's surface, each box on the freshly cut nails (the box's nails
//   are saved before and put back after, outside the timed region).
//   Counters: boxes and corners examined per second; the time is all boxes.
// - Yardstick: CheckCellFaceConsistency on the same boxes.
#include "EngineToolTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldConsistency.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvHealStatistics.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvNailPointLinker.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;
using qnvNailNeighbours::CellRange;
using qnvNailNeighbours::NailPointLinker;
using qnvNailNeighbours::NailPointReference;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

constexpr float kSpacing = 0.1f;
constexpr float kSide = 100.0f;
constexpr float kTop = 20.0f;
constexpr float kDepth = 2.0f;
constexpr double kRadius = 5.0;
constexpr int kPasses = 100;
// Each pass makes 9 cuts of 10 mm and one side step of 1 mm, so 100 passes give 100 * (9 + 1) =
// 1,000 moves.
constexpr int kMovesPerPass = 9;
// A box spans edge + 1 nodes: 17 per axis for linking and 33 for healing.
constexpr std::int32_t kLinkEdge = 16;
constexpr std::int32_t kRenderEdge = 32;

MATH::Frame<float> At(float x, float y, float z)
{
    MATH::Frame<float> f;
    f.position = Point(x, y, z);
    return f;
}

// The pocket of EngineCutBench, through the facade, into the data model
// (3 the three-direction stock, 1 the 3-axis one).
std::unique_ptr<qnvEngine> CutPocket(std::int32_t dataModel)
{
    // An unset or empty TMPDIR falls back to /tmp.
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    // The folder is not meant to exist, so no settings file found on the machine changes the
    // defaults the benches measure. The path is set before the engine is made.
    qnvEngineDebug::SetDefaultSettingsFilePath(
        misc::qnstring(folder + "/NailLinkerBench-no-such-folder/ArdevalEngine.ini"));
    auto engine = std::make_unique<qnvEngine>();
    engine->ForceDataModel(dataModel);
    engine->SetPrecision(kSpacing);
    // The second box is inverted, its minimum far above its maximum, which makes it empty.
    const Point none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    engine->SetStockCube(Point(0, 0, 0), Point(kSide, kSide, kTop), none, noneMax);
    engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(kRadius, 30.0))), 1);
    const float z = kTop - kDepth;
    // Even passes run from x = 5 to 95 and odd ones back from 95 to 5, at y = 0.5, 1.5, up to
    // 99.5.
    for (int pass = 0; pass < kPasses; ++pass)
    {
        const float y = 0.5f + float(pass);
        const bool forward = pass % 2 == 0;
        float x = forward ? 5.0f : kSide - 5.0f;
        for (int k = 0; k < kMovesPerPass; ++k)
        {
            const float next = forward ? x + 10.0f : x - 10.0f;
            engine->Cut(At(x, y, z), At(next, y, z));
            x = next;
        }
        // The side step starts where the pass ended, which is also where the next pass begins, so
        // the path has no jumps. The last one ends at y = 100.5, just past the side of the stock.
        engine->Cut(At(x, y, z), At(x, y + 1.0f, z));
    }
    engine->OnSimulationEnded();
    return engine;
}

// Cell ranges of the edge plus the shared layer, over counts nodes per axis.
std::vector<CellRange> Boxes(const std::array<std::int32_t, 3>& counts, std::int32_t edge)
{
    // Ranges are half-open and neighbours share one layer of nodes. With 1001 nodes and edge 16
    // the starts are 0, 16, up to 992; the first range is [0, 17) and the last is clipped to [992,
    // 1001). The loops stop before the last node, since a box starting there would hold only the
    // layer its neighbour already has. An axis with a single node gives no boxes.
    std::vector<CellRange> out;
    for (std::int32_t x = 0; x < counts[0] - 1; x += edge)
        for (std::int32_t y = 0; y < counts[1] - 1; y += edge)
            for (std::int32_t z = 0; z < counts[2] - 1; z += edge)
                out.push_back({RangeI(x, std::min(x + edge + 1, counts[0])), RangeI(y, std::min(y + edge + 1, counts[1])),
                               RangeI(z, std::min(z + edge + 1, counts[2]))});
    return out;
}

std::array<std::int32_t, 3> Counts(const qnvExtFieldWorkpiece& stock)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    return {s[0].count, s[1].count, s[2].count};
}

// One record per nail point in the window, as the linker's collect makes
// them (no set, no sections): the yardstick of linking.
struct PlainRecord
{
    // Node indices in x, y, z order, whatever the direction of the nail.
    std::int32_t cell[3];
    std::int32_t direction;
    // Points into the stock's own nail, so a record is good only until that nail is written.
    const qnvSurfaceElement* element;
};

// Collects the points of one box and returns their number. Nails of direction d stand on the grid
// of the axes d + 1 and d + 2 (modulo 3), and their heights run along axis d. The buffer is
// cleared, not freed, so a reused one soon stops allocating.
std::size_t CollectPlain(const qnvDexelFieldViews& views, const CellRange& r, std::vector<PlainRecord>& out)
{
    out.clear();
    const qnvDexelFieldView* byDirection[3] = {&views.x, &views.y, &views.z};
    // The scaling along a nail comes from another direction's view, because a view's own two axes
    // span its grid. The first axis of view d is d + 1, so x is found in the z view, y in the x
    // view and z in the y view.
    const Scaling* along[3] = {&views.z.first, &views.x.first, &views.y.first};
    for (int d = 0; d < 3; ++d)
    {
        const qnvDexelFieldView& v = *byDirection[d];
        const RangeI& ri = r[(d + 1) % 3];
        const RangeI& rj = r[(d + 2) % 3];
        const RangeI& rk = r[d];
        const Scaling& s = *along[d];
        // Heights are stored relative to the view's base offset, so the limits are converted to
        // that measure. The window is half a spacing wider than the nodes begin to end on both
        // sides; it only narrows the search, and the index computed for each point decides whether
        // it belongs.
        const float lo = Scaling::GetSignedOffset(rk.begin, s, v.baseOffset) - s.spacing / 2.0f;
        const float hi = Scaling::GetSignedOffset(rk.end, s, v.baseOffset) + s.spacing / 2.0f;
        // The origin is shifted by the same base offset, so that stored heights can be passed to
        // GetFloorIndex as they are.
        const float floorBase = s.origin - v.baseOffset;
        for (std::int32_t i = ri.begin; i < ri.end; ++i)
            for (std::int32_t j = rj.begin; j < rj.end; ++j)
            {
                const qnvSurfaceElementList* nail = v.surface->GetNail(i, j);
                if (nail == nullptr)
                    continue;
                // The binary search needs the heights of a nail in ascending order, as does the
                // early stop below.
                auto it = std::lower_bound(nail->begin(), nail->end(), lo,
                                           [](const qnvSurfaceElement& e, float h) { return e.height < h; });
                for (; it != nail->end() && it->height <= hi; ++it)
                {
                    const std::int32_t k = Scaling::GetFloorIndex(it->height, s.spacing, floorBase);
                    // The widened window can let in a point just below the range; later points may
                    // still be inside, so it is skipped.
                    if (k < rk.begin)
                        continue;
                    // Heights ascend, so once one index is past the last node no later point can
                    // fit.
                    if (k > rk.end - 1)
                        break;
                    // The indices start in the nail's own order, grid first and height last. For
                    // direction 0 that is y, z, x, which ToWorldOrder turns into x, y, z.
                    PlainRecord rec{{i, j, k}, d, &*it};
                    qnvNailNeighbours::ToWorldOrder(rec.cell[0], rec.cell[1], rec.cell[2], d);
                    out.push_back(rec);
                }
            }
    }
    return out.size();
}

// The connected components of a linker's references under their links.
std::size_t FloodFill(const NailPointLinker& linker, std::vector<std::uint8_t>& seen,
                      std::vector<const NailPointReference*>& stack)
{
    const std::vector<NailPointReference>& refs = linker.references;
    // Resets the marks for this sub-volume while keeping the buffer's memory between calls.
    seen.assign(refs.size(), 0);
    std::size_t components = 0;
    for (std::size_t k = 0; k < refs.size(); ++k)
    {
        if (seen[k] != 0)
            continue;
        // A reference not reached from any earlier start opens a new component; the loop below
        // then marks all that its links lead to.
        ++components;
        // References are marked when pushed, not when popped, so each enters the stack at most
        // once even if several links lead to it.
        seen[k] = 1;
        stack.clear();
        stack.push_back(&refs[k]);
        while (!stack.empty())
        {
            const NailPointReference* r = stack.back();
            stack.pop_back();
            for (const NailPointReference* l : r->links)
            {
                if (l == nullptr)
                    continue;
                // Links are pointers into the references vector, so the distance from its start is
                // the index into the marks.
                const std::size_t at = std::size_t(l - refs.data());
                if (at < refs.size() && seen[at] == 0)
                {
                    seen[at] = 1;
                    stack.push_back(l);
                }
            }
        }
    }
    return components;
}

// Reads the section grid cached in the linker, so it describes the sub-volume linked last and has
// to be called before the next one is linked.
std::size_t MarkedSections(NailPointLinker& linker)
{
    const std::vector<qnvNailNeighbours::SectionEntry>& e =
        qnvNailNeighbours::GetCachedStorage(linker).sectionGrid.entries;
    return std::size_t(std::count_if(e.begin(), e.end(), [](const qnvNailNeighbours::SectionEntry& x) { return x.flags != 0; }));
}

// ----------------------------------------------------------------- stocks

struct ThreeDirectionScene
{
    // The cast to a reference throws if the engine's workpiece is not of the three-direction type,
    // so a wrong data model cannot go unnoticed.
    ThreeDirectionScene() : engine(CutPocket(3)), stock(dynamic_cast<qnvExtFieldWorkpiece&>(*engine->GetWorkpiece()))
    {
        const qnvDexelFieldViews views = qnvDexelFieldViews::InitFromWorkpiece(stock);
        std::vector<PlainRecord> records;
        // Sub-volumes without any nail point, such as those deep inside the box, are dropped here
        // so that the timed passes do not visit them.
        for (const CellRange& r : Boxes(Counts(stock), kLinkEdge))
            if (CollectPlain(views, r, records) > 0)
                subVolumes.push_back(r);
    }
    // The engine is declared before the reference to its workpiece: members are initialised in
    // this order, and the scene keeps the engine alive as long as the reference is used.
    std::unique_ptr<qnvEngine> engine;
    qnvExtFieldWorkpiece& stock;
    std::vector<CellRange> subVolumes;
};

// The linking stock is healed by its first pass; the heal benches keep one
// as cut.
ThreeDirectionScene& LinkScene()
{
    // Cut on the first call and kept until the program ends. Every bench that uses it gets the
    // same stock, including the changes earlier benches made.
    static ThreeDirectionScene scene;
    return scene;
}
ThreeDirectionScene& HealScene()
{
    // A second pocket, cut separately, so that healing by the linker never reaches it.
    static ThreeDirectionScene scene;
    return scene;
}

struct ThreeAxisScene
{
    ThreeAxisScene() : engine(CutPocket(1)), stock(dynamic_cast<qnvFieldWorkpiece&>(*engine->GetWorkpiece()))
    {
        const qnvNailGridView z = CreateNailGridView(stock);
        const std::int32_t zCount = ZAxisOf3AxisModel(stock).count;
        // A third count of 2 makes Boxes produce exactly one layer, [0, 2), and its z range is
        // then replaced by the full height. Each sub-volume is thus a column over a 17 x 17 patch
        // of nails, and none is dropped for being empty.
        for (const CellRange& r : Boxes({z.first.count, z.second.count, 2}, kLinkEdge))
            subVolumes.push_back({r[0], r[1], RangeI(0, zCount)});
    }
    std::unique_ptr<qnvEngine> engine;
    qnvFieldWorkpiece& stock;
    std::vector<CellRange> subVolumes;
};

ThreeAxisScene& ThreeAxis()
{
    static ThreeAxisScene scene;
    return scene;
}

// ----------------------------------------------------------------- linking

template <typename Stock>
void LinkPass(NailPointLinker& linker, Stock& stock, const std::vector<CellRange>& subVolumes, std::size_t& points,
              std::size_t& sections, bool countSections)
{
    points = sections = 0;
    for (const CellRange& r : subVolumes)
    {
        // The linker is reused, so its references and sections are read before the next sub-volume
        // replaces them.
        qnvNailNeighbours::LinkNailsInSubVolume(linker, stock, r, nullptr);
        points += linker.references.size();
        // Counting scans the whole section grid; timed passes switch it off so that only linking
        // is measured.
        if (countSections)
            sections += MarkedSections(linker);
    }
}

template <typename Scene> void RunLinking(benchmark::State& state, Scene& scene)
{
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    NailPointLinker linker;
    for (bool& w : linker.walkFlags)
        w = true;
    // These totals come from the untimed pass and feed the counters; the timed passes write to
    // variables of their own.
    std::size_t points = 0, sections = 0;
    // The untimed first pass heals (with the default settings).
    LinkPass(linker, scene.stock, scene.subVolumes, points, sections, true);
    // The settings object is shared by the whole process, so the old value is put back after the
    // loop for the benches that follow. The switch comes after the first pass, which therefore
    // runs with the default.
    const bool old = settings->m_PrototypeMatching.value;
    settings->m_PrototypeMatching.value = state.range(0) != 0;
    for (auto _ : state)
    {
        std::size_t p = 0, s = 0;
        LinkPass(linker, scene.stock, scene.subVolumes, p, s, false);
        benchmark::DoNotOptimize(p);
    }
    settings->m_PrototypeMatching.value = old;
    state.counters["subVolumes"] = double(scene.subVolumes.size());
    state.counters["nailPoints"] = double(points);
    // The value is the work of one pass; the library multiplies it by the number of iterations and
    // divides by the time. A million points in 3 passes taking 1.5 s would show as 2 million per
    // second.
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sections/s"] =
        benchmark::Counter(double(sections), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LinkThreeDirection(benchmark::State& state)
{
    RunLinking(state, LinkScene());
}
BENCHMARK(BM_LinkThreeDirection)->ArgName("PrototypeMatching")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LinkThreeAxis(benchmark::State& state)
{
    RunLinking(state, ThreeAxis());
}
BENCHMARK(BM_LinkThreeAxis)->ArgName("PrototypeMatching")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LinkAndFloodFill(benchmark::State& state)
{
    ThreeDirectionScene& scene = LinkScene();
    NailPointLinker linker;
    for (bool& w : linker.walkFlags)
        w = true;
    std::size_t points = 0, sections = 0;
    // Gives the point count for the rate, and has the stock healed before timing even when this
    // bench is run alone.
    LinkPass(linker, scene.stock, scene.subVolumes, points, sections, false);
    std::vector<std::uint8_t> seen;
    std::vector<const NailPointReference*> stack;
    std::size_t components = 0;
    for (auto _ : state)
    {
        // Starts again at zero for each pass, so the counter shows one pass and not the sum of
        // three. Components are counted per sub-volume: a surface crossing several of them counts
        // at least once in each.
        components = 0;
        for (const CellRange& r : scene.subVolumes)
        {
            qnvNailNeighbours::LinkNailsInSubVolume(linker, scene.stock, r, nullptr);
            components += FloodFill(linker, seen, stack);
        }
        benchmark::DoNotOptimize(components);
    }
    state.counters["components"] = double(components);
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LinkAndFloodFill)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainCollect(benchmark::State& state)
{
    ThreeDirectionScene& scene = LinkScene();
    // The views are made once, outside the timing, as in the scene's constructor.
    const qnvDexelFieldViews views = qnvDexelFieldViews::InitFromWorkpiece(scene.stock);
    std::vector<PlainRecord> records;
    std::size_t points = 0;
    for (auto _ : state)
    {
        points = 0;
        // A point in a layer shared by two sub-volumes is collected in both, so the total is
        // higher than the number of distinct points in the stock.
        for (const CellRange& r : scene.subVolumes)
            points += CollectPlain(views, r, records);
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["nailPoints"] = double(points);
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainCollect)->Unit(benchmark::kMillisecond)->Iterations(5);

// ----------------------------------------------------------------- heals

// The nails of every direction whose grid position lies in the box, saved
// and put back.
class BoxNails
{
public:
    BoxNails(qnvExtFieldWorkpiece& stock, const CellRange& box) : m_stock(stock), m_box(box) {}
    void Save()
    {
        // Nails are stored in the order ForEach visits them, without their indices. Restore walks
        // the same order and counts along, so the two must go on sharing ForEach.
        m_saved.clear();
        ForEach([&](int d, int i, int j)
                {
                    const qnvSurfaceElementList* nail = m_stock.GetSurface(d).GetNail(i, j);
                    // A missing nail still takes a place, as an empty list, or every later nail
                    // would be restored to the wrong position.
                    m_saved.push_back(nail == nullptr ? qnvSurfaceElementList() : *nail);
                });
    }
    void Restore()
    {
        std::size_t k = 0;
        ForEach([&](int d, int i, int j)
                {
                    const qnvSurfaceElementList* nail = m_stock.GetSurface(d).GetNail(i, j);
                    const qnvSurfaceElementList& saved = m_saved[k++];
                    // A nail with unchanged heights is left alone, so GetNailForWrite is asked
                    // only for nails that a heal altered. Where there is no nail, nothing is
                    // written.
                    if (nail == nullptr || SameHeights(*nail, saved))
                        return;
                    *m_stock.GetSurface(d).GetNailForWrite(i, j) = saved;
                });
    }

private:
    // Exact comparison is right here, since one side began as a copy of the other; a tolerance
    // would hide small moves made by a heal.
    static bool SameHeights(const qnvSurfaceElementList& a, const qnvSurfaceElementList& b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (a[k].height != b[k].height)
                return false;
        return true;
    }
    // Calls f for each nail standing on the box's grid in the three directions, using the same
    // axis order as CollectPlain. Nails are taken whole, including the parts beyond the box along
    // their own direction.
    template <typename F> void ForEach(F f)
    {
        for (int d = 0; d < 3; ++d)
        {
            const RangeI& ri = m_box[(d + 1) % 3];
            const RangeI& rj = m_box[(d + 2) % 3];
            for (std::int32_t i = ri.begin; i < ri.end; ++i)
                for (std::int32_t j = rj.begin; j < rj.end; ++j)
                    f(d, i, j);
        }
    }
    qnvExtFieldWorkpiece& m_stock;
    CellRange m_box;
    std::vector<qnvSurfaceElementList> m_saved;
};

// The render boxes holding a point of a Z nail the pocket cut.
const std::vector<CellRange>& SurfaceBoxes()
{
    // Computed on the first call only, from the stock of HealScene as it is then; the heal benches
    // put the nails back, so the list stays valid for them.
    static const std::vector<CellRange> boxes = []
    {
        qnvExtFieldWorkpiece& stock = HealScene().stock;
        const qnvDexelFieldView z = qnvDexelFieldView::CreateForNailDir2(stock);
        // Gives the z scaling: the second axis of the direction 0 grid is z, while the z view
        // itself holds only x and y.
        const Scaling sz = qnvDexelFieldView::CreateForNailDir0(stock).second;
        std::vector<CellRange> out;
        for (const CellRange& r : Boxes(Counts(stock), kRenderEdge))
        {
            bool holds = false;
            for (std::int32_t i = r[0].begin; i < r[0].end && !holds; ++i)
                for (std::int32_t j = r[1].begin; j < r[1].end && !holds; ++j)
                {
                    const qnvSurfaceElementList* nail = z.surface->GetNail(i, j);
                    // Skips nails without a full interval and those whose top still lies within
                    // 0.001 mm of the uncut top at 20 mm. The base offset turns the stored height
                    // into a position.
                    if (nail == nullptr || nail->size() < 2 || nail->back().height + z.baseOffset >= kTop - 1e-3f)
                        continue;
                    for (const qnvSurfaceElement& e : *nail)
                    {
                        // All points of a cut nail are tested, not just its top. With the pocket
                        // floor near 18 mm and a spacing of 0.1 mm, the top point has an index of
                        // about 180, which falls in the box of nodes 160 to 192.
                        const std::int32_t k = Scaling::GetFloorIndex(e.height, sz.spacing, sz.origin - z.baseOffset);
                        holds = holds || (r[2].begin <= k && k < r[2].end);
                    }
                }
            if (holds)
                out.push_back(r);
        }
        return out;
    }();
    return boxes;
}

// Flattens the box into begin and end pairs for x, y and z; the ends stay exclusive.
std::array<std::int32_t, 6> CellsOf(const CellRange& r)
{
    return {r[0].begin, r[0].end, r[1].begin, r[1].end, r[2].begin, r[2].end};
}

// Times one heal function over all surface boxes. The callable receives the stock and the
// flattened box, and range(0) of the bench sets HealSafe.
template <typename Heal> void RunHeal(benchmark::State& state, Heal heal)
{
    qnvExtFieldWorkpiece& stock = HealScene().stock;
    const std::vector<CellRange>& boxes = SurfaceBoxes();
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const bool old = settings->m_HealSafe.value;
    settings->m_HealSafe.value = state.range(0) != 0;
    std::vector<BoxNails> saved;
    for (const CellRange& r : boxes)
        saved.emplace_back(stock, r);
    std::uint64_t examined = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // All boxes are saved before the first is healed. Neighbouring boxes share nails, so
        // saving one after healing another would store nails that are already healed.
        for (BoxNails& b : saved)
            b.Save();
        examined = 0;
        state.ResumeTiming();
        for (std::size_t k = 0; k < boxes.size(); ++k)
        {
            heal(stock, CellsOf(boxes[k]));
            // Read right after each call and added up, which takes the statistics to cover the
            // latest heal alone.
            const qnvHealStatistics& s = GetHealStatistics();
            examined += s.healAttempts.load() + s.longAttempts.load();
        }
        state.PauseTiming();
        // Brings the stock back to its cut state, so each iteration, and each bench after this
        // one, starts from the same nails.
        for (BoxNails& b : saved)
            b.Restore();
        state.ResumeTiming();
    }
    settings->m_HealSafe.value = old;
    state.counters["boxes"] = double(boxes.size());
    state.counters["boxes/s"] = benchmark::Counter(double(boxes.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["examined/s"] = benchmark::Counter(double(examined), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_HealCells(benchmark::State& state)
{
    // The result goes to DoNotOptimize so that the call cannot be dropped as unused.
    RunHeal(state, [](qnvExtFieldWorkpiece& s, const std::array<std::int32_t, 6>& c) { benchmark::DoNotOptimize(s.HealCells(c)); });
}
BENCHMARK(BM_HealCells)->ArgName("HealSafe")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HealCellsSecondPass(benchmark::State& state)
{
    RunHeal(state, [](qnvExtFieldWorkpiece& s, const std::array<std::int32_t, 6>& c)
            { benchmark::DoNotOptimize(s.HealCellsSecondPass(c)); });
}
BENCHMARK(BM_HealCellsSecondPass)->ArgName("HealSafe")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CheckCellFaceConsistency(benchmark::State& state)
{
    qnvExtFieldWorkpiece& stock = HealScene().stock;
    const std::vector<CellRange>& boxes = SurfaceBoxes();
    // One map serves all boxes and passes, so its storage can be reused.
    qnvCellMap cells;
    std::size_t consistent = 0;
    for (auto _ : state)
    {
        // Reset per pass, so the counter is the number of consistent boxes out of those checked,
        // not a sum over the passes.
        consistent = 0;
        for (const CellRange& r : boxes)
            consistent += CheckCellFaceConsistency(cells, stock, CellsOf(r)) ? 1u : 0u;
        benchmark::DoNotOptimize(consistent);
    }
    state.counters["boxes"] = double(boxes.size());
    state.counters["consistent"] = double(consistent);
    state.counters["boxes/s"] = benchmark::Counter(double(boxes.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CheckCellFaceConsistency)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
