// The detectors over the three-direction stock: every sub-volume's nails of
// the three directions are scanned for the surface elements inside it, the
// move that cut each element says what spacing it needs, and the smallest
// becomes the sub-volume's factor. The rules remember the last move they
// resolved, since the elements of one nail mostly come from one move.
#include <qnArdevalCore/simulation/StockRefineDetection.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include "StockRefineHold.h"
#include "StockRefineNails.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Ardeval
{
namespace
{
using Detection = StockRefineFeatureDetection;
using Values = Detection::RefineValues;

// What the scan of one sub-volume gives its detector: the tightest spacing that the rule asked for
// and how many elements were seen.
struct ScanResult
{
    // Rules return this same value for elements that ask for nothing, so a sub-volume without any
    // demand keeps it through the std::min below.
    float spacing = Detection::kNoRequirement;
    std::uint64_t count = 0;
};

// Visits the elements of sub-volume (x, y, z) on the nails of every direction
// (reaching one nail into the next sub-volume) with rule(stamp) -> spacing.
template <typename Rule>
ScanResult ScanSubVolume(const qnvExtFieldWorkpiece& stock, const SubVolumeLayout& layout,
                         const std::int32_t s[3], Rule& rule)
{
    // One nail range per axis serves all three directions; ForEachNail picks the two axes that a
    // direction needs and takes the height limits of the visit from the layout.
    std::int32_t first[3], end[3];
    for (int a = 0; a < 3; ++a)
        Detection::GetScanNailRange(layout.Get(a), s[a], 0, true, first[a], end[a]);
    ScanResult result;
    refinenails::ForEachNail(stock, layout, first, end,
                             [&](const refinenails::NailVisit& visit)
                             {
                                 // End() is the end of the whole nail and not of the sub-volume,
                                 // so the loop also stops at visit.hi. That relies on the elements
                                 // of a nail being sorted by rising height. An element exactly at
                                 // visit.hi is left out.
                                 const qnvSurfaceElement* last = visit.End();
                                 for (const qnvSurfaceElement* e = visit.Begin();
                                      e != last && e->height < visit.hi; ++e)
                                 {
                                     ++result.count;
                                     result.spacing = std::min(result.spacing, rule(e->vertexData.stamp));
                                 }
                                 return false;
                             });
    return result;
}

// The move a stamp names and its tool, resolved once per move (and element
// kind, where the rule reads it).
template <typename Compute> class StampRule
{
public:
    // The list is kept by reference and its move count is read once here, so the list must outlive
    // the rule and should not change while a scan runs.
    StampRule(const qnvSimulationList& list, bool byKind, Compute compute)
        : m_list(list), m_moveCount(list.GetMoveCount()), m_byKind(byKind), m_compute(compute)
    {
    }
    // Called for each element scanned, so the usual case has to stay cheap: decode the stamp,
    // compare the key, return the stored spacing. Only a change of key costs a lookup of move and
    // tool and a call of m_compute.
    float operator()(std::int32_t stamp)
    {
        // A negative result means that the stamp names no usable move. Such an element asks for
        // nothing and leaves the remembered key alone, so the next element of the previous move
        // still hits the cache.
        const std::int64_t m = Detection::GetStampedMove(static_cast<std::uint32_t>(stamp), m_moveCount);
        if (m < 0)
            return Detection::kNoRequirement;
        // The two lowest bits of the stamp carry the element kind, 0 to 3.
        const std::int32_t kind = stamp & 3;
        // Four keys per move keep the kinds apart: move 5 with kind 2 gives 22, and move 6 starts
        // at 24. Without byKind the key is the move alone, and m_compute then sees the kind of
        // whichever element came first. A rule that reads the kind must therefore pass byKind =
        // true.
        const std::int64_t key = m_byKind ? m * 4 + kind : m;
        if (key != m_lastKey)
        {
            const qnvToolMove& move = m_list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(m));
            const qnvTool& tool = m_list.tools.GetToolEntryOfMove(move.GetParameters());
            m_lastSpacing = m_compute(move, tool, kind, static_cast<std::int32_t>(m));
            m_lastKey = key;
        }
        return m_lastSpacing;
    }

private:
    const qnvSimulationList& m_list;
    std::uint64_t m_moveCount;
    bool m_byKind;
    Compute m_compute;
    // Real keys are zero or greater, so -1 matches none of them and the first resolved stamp is
    // always computed.
    std::int64_t m_lastKey = -1;
    float m_lastSpacing = Detection::kNoRequirement;
};

// Deduces Compute from the argument, since the type of a lambda cannot be written out at the call.
template <typename Compute> StampRule<Compute> MakeRule(const qnvSimulationList& list, bool byKind, Compute c)
{
    return StampRule<Compute>(list, byKind, c);
}

// Gives an index that is valid in both grids, or std::size_t(-1). The index is worked out by the
// refine grid and then used for the render grid too, so both must be built from the same layout.
std::size_t CheckedIndex(const FieldRenderSubVolumes& render, const Detection::RefineValuesGrid& grid,
                         std::int32_t x, std::int32_t y, std::int32_t z)
{
    const std::size_t index = grid.IndexOf(x, y, z);
    return index < grid.elements.size() && index < render.elements.size() ? index : std::size_t(-1);
}

// Copies the axes while the hold is in place, so that callers can run their loops on the copy
// after the hold has gone. The return value is built before the hold is destroyed.
SubVolumeLayout CopyLayout(StockRefine& owner, const FieldRenderSubVolumes& render)
{
    StockRefineHold hold(owner);
    return render.axes;
}

// Every sub-volume the render grid does not hide, row by row (x, y) under
// one lock hold per row: f(index, s).
template <typename F>
void ForEachShownSubVolume(StockRefine& owner, const FieldRenderSubVolumes& render,
                           const Detection::RefineValuesGrid& grid, F&& f)
{
    // The loop bounds come from this copy because no hold is in place between two rows.
    const SubVolumeLayout layout = CopyLayout(owner, render);
    for (std::int32_t x = 0; x < layout.Get(0).count; ++x)
        for (std::int32_t y = 0; y < layout.Get(1).count; ++y)
        {
            // Taken anew for each row, so other users of the owner wait for one row at most and
            // not for the whole stock. Whatever f reads from the stock must be read inside the
            // call, not kept for a later row.
            StockRefineHold hold(owner);
            for (std::int32_t z = 0; z < layout.Get(2).count; ++z)
            {
                // Checked for each cell under the hold, so an index outside either grid is skipped
                // and never reaches f.
                const std::size_t index = CheckedIndex(render, grid, x, y, z);
                if (index == std::size_t(-1) || render.elements[index].hidden)
                    continue;
                const std::int32_t s[3] = {x, y, z};
                f(index, s, layout);
            }
        }
}

// The loop the scanning detectors share: the counts kept, the factor rule applied.
template <typename Rule>
void ScanAll(StockRefine& owner, const qnvExtFieldWorkpiece& stock, const FieldRenderSubVolumes& render,
             Detection::RefineValuesGrid& grid, Rule& rule)
{
    const float precision = stock.GetPrecision();
    ForEachShownSubVolume(owner, render, grid,
                          [&](std::size_t index, const std::int32_t s[3], const SubVolumeLayout& layout)
                          {
                              const ScanResult found = ScanSubVolume(stock, layout, s, rule);
                              Values& v = grid.elements[index];
                              // The detectors run one after another over the same elements, so the
                              // counts are merged by maximum and not added: two scans that each
                              // find 300 elements leave 300, not 600.
                              v.surfaceElementCount = std::max(v.surfaceElementCount, float(found.count));
                              v.surfaceElementGrowth = std::max(v.surfaceElementGrowth, 0.5f);
                              Detection::ApplyRequiredSpacing(v, found.spacing, precision);
                          });
}

// Elements without profile data are passed over. The result is 0 when the range is empty or none
// of its elements has such data, and the caller hands that 0 on to DiameterSpacing.
float LargestDiameter(const qnvAdditionalToolData& data, const qnvToolElementRange& elements)
{
    float diameter = 0.0f;
    for (const qnvToolElementPointer& element : elements)
    {
        const std::uint64_t key = element->GetElementId();
        if (data.HasToolElementProfileData(key))
            diameter = std::max(diameter, data.GetToolElementProfileData(key).GetDiameter());
    }
    return diameter;
}

// Two matching elements of neighbouring nails part by more than 60 degrees.
bool NormalsPart(const qnvSurfaceElement& a, const qnvSurfaceElement& b)
{
    const float* n = a.vertexData.normal;
    const float* m = b.vertexData.normal;
    // The dot product of two unit normals is the cosine of their angle, and cos 60° = 0.5. Exactly
    // 60 degrees does not count as parted.
    return n[0] * m[0] + n[1] * m[1] + n[2] * m[2] < 0.5f;
}
} // namespace

// Each axis is divided on its own but with the same edge, so the three axes may end up with
// different numbers of sub-volumes.
SubVolumeLayout StockRefineFeatureDetection::GetStockLayout(const qnvExtFieldWorkpiece& stock,
                                                            std::int32_t edge)
{
    ArdevalUtil::qnFieldCoordinateScaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    return MakeSubVolumeLayout(SubVolumeAxis::Divide(x, edge), SubVolumeAxis::Divide(y, edge),
                               SubVolumeAxis::Divide(z, edge));
}

// Gathers per sub-volume what the detectors later rely on: the element count, the number of edges
// and whether there is anything to show. An edge is found by comparing a nail with its next
// neighbour in i, in each of the three directions.
FieldRenderSubVolumes
StockRefineFeatureDetection::BuildFieldRenderSubVolumes(const qnvExtFieldWorkpiece& stock,
                                                        const SubVolumeLayout& layout)
{
    FieldRenderSubVolumes render(layout);
    for (std::size_t index = 0; index < render.elements.size(); ++index)
    {
        std::int32_t s[3];
        render.CoordinatesOf(index, s[0], s[1], s[2]);
        std::int32_t first[3], end[3];
        for (int a = 0; a < 3; ++a)
            GetScanNailRange(layout.Get(a), s[a], 0, false, first[a], end[a]);
        FieldRenderSubVolume& cell = render.elements[index];
        refinenails::ForEachNail(
            stock, layout, first, end,
            [&](const refinenails::NailVisit& visit)
            {
                const qnvSurfaceElement* a = visit.Begin();
                const qnvSurfaceElement* aEnd = refinenails::FirstAtOrAbove(*visit.nail, visit.hi);
                // Every element between lo and hi counts as one triangle, and the three directions
                // add up in the same cell.
                cell.triangleCount += std::uint64_t(aEnd - a);
                // Only neighbours inside the visited range are compared. The last nail in i has no
                // partner, so a step across the border to the next sub-volume is not counted here.
                const qnvSurfaceElementList* next =
                    visit.i + 1 < visit.endI ? visit.surface->GetNail(visit.i + 1, visit.j) : nullptr;
                if (next == nullptr)
                    return false;
                // The visit describes the current nail only, so the neighbour's elements for the
                // same height span have to be searched for.
                const qnvSurfaceElement* b = refinenails::FirstAtOrAbove(*next, visit.lo);
                const qnvSurfaceElement* bEnd = refinenails::FirstAtOrAbove(*next, visit.hi);
                // With unequal counts the elements cannot be paired, and the whole nail pair
                // counts as one edge: 2 against 4 elements adds 1. With equal counts they are
                // paired in order and each pair with parted normals adds 1. Two empty spans add
                // nothing.
                if (aEnd - a != bEnd - b)
                    ++cell.edgeCount;
                else
                    for (; a != aEnd; ++a, ++b)
                        cell.edgeCount += NormalsPart(*a, *b) ? 1u : 0u;
                return false;
            });
        // Set once all directions are counted. Hidden sub-volumes are skipped by every detector,
        // so their factor is not raised by one.
        cell.hidden = cell.triangleCount == 0;
    }
    return render;
}

// Builds the grid the detectors start from: no refinement yet, the highest factor allowed by the
// settings, and an element estimate taken from the render counts.
StockRefineFeatureDetection::RefineValuesGrid
StockRefineFeatureDetection::CreateRefineValuesGrid(const SubVolumeLayout& layout,
                                                    const FieldRenderSubVolumes& render)
{
    // Cells beyond the end of the render grid keep this value, whose maximum factor of 1 leaves no
    // room for refinement.
    RefineValuesGrid grid(layout, RefineValues{1, 1, 0.0f, 0.0f, 0.0f});
    const std::int32_t maxFactor = qnvEngineDebug::GetInstance()->m_MaxRefineFactor.value;
    const std::size_t n = std::min(grid.elements.size(), render.elements.size());
    for (std::size_t k = 0; k < n; ++k)
    {
        const FieldRenderSubVolume& r = render.elements[k];
        // The count was taken at the factor the sub-volume has now, and elements grow with its
        // square. Dividing brings it back to the unrefined stock: 4800 triangles at factor 4
        // become 4800 / 16 = 300. Factors below 2 count as unrefined.
        const float f = r.refineFactor < 2 ? 1.0f : float(r.refineFactor);
        grid.elements[k] = RefineValues{1, maxFactor, float(r.triangleCount) / (f * f), 0.0f, 0.0f};
    }
    return grid;
}

// The spacing depends on the trace of the move alone, so the rule is keyed by move and ignores
// tool and kind.
void StockRefineFeatureDetection::DetectThreads(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                                                const qnvSimulationList& list,
                                                const FieldRenderSubVolumes& render, RefineValuesGrid& grid)
{
    const float nailsPerPitch = float(qnvEngineDebug::GetInstance()->m_NailsPerPitch.value);
    auto rule = MakeRule(list, false,
                         [nailsPerPitch](const qnvToolMove& move, const qnvTool&, std::int32_t, std::int32_t)
                         { return ThreadSpacing(*move.GetTrace(), nailsPerPitch); });
    ScanAll(owner, stock, render, grid, rule);
}

void StockRefineFeatureDetection::DetectToolDiameters(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                                                      const qnvSimulationList& list,
                                                      const FieldRenderSubVolumes& render,
                                                      RefineValuesGrid& grid)
{
    // Read once before the scan and captured by value, so one setting holds for all sub-volumes.
    const std::int32_t perDiameter = qnvEngineDebug::GetInstance()->m_NailPerDiameter.value;
    const qnvAdditionalToolData& data = list.additionalToolData;
    // Keyed by kind as well, because one move can cut with different parts of its tool, and each
    // part has its own diameter.
    auto rule = MakeRule(
        list, true,
        [perDiameter, &data](const qnvToolMove&, const qnvTool& tool, std::int32_t kind, std::int32_t)
        {
            // Element types are numbered one above the kinds in the stamp, so kind 0 asks for type
            // 1 and kind 3 for type 4. The flutes are always considered too, and the larger
            // diameter decides.
            const float d = std::max(LargestDiameter(data, tool.ElementsOfType(kind + 1)),
                                     LargestDiameter(data, tool.GetFluteElements()));
            return DiameterSpacing(d, perDiameter);
        });
    ScanAll(owner, stock, render, grid, rule);
}

void StockRefineFeatureDetection::DetectWireTools(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                                                  const qnvSimulationList& list,
                                                  const FieldRenderSubVolumes& render, RefineValuesGrid& grid)
{
    // Without an infinite wire in the simulation the whole scan is saved.
    if (!list.wireAnalyzer.infiniteWireSeen)
        return;
    const qnvAdditionalToolData& data = list.additionalToolData;
    // The wire diameter is looked up by the tool's uniqueId, whereas the listed tools further down
    // are matched by tool.id.
    auto rule = MakeRule(list, false,
                         [&data](const qnvToolMove&, const qnvTool& tool, std::int32_t, std::int32_t)
                         { return WireSpacing(true, data.GetWireDiameter(tool.uniqueId)); });
    ScanAll(owner, stock, render, grid, rule);
}

void StockRefineFeatureDetection::DetectListedMovesAndTools(StockRefine& owner,
                                                            const qnvExtFieldWorkpiece& stock,
                                                            const qnvSimulationList& list,
                                                            const FieldRenderSubVolumes& render,
                                                            RefineValuesGrid& grid)
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const float precision = stock.GetPrecision();
    // Both lists are parsed before the scan, and the rule refers to these locals. It may do so
    // because it does not live longer than this function.
    const RefinedMoves moves = ParseRefinedMoves(misc::qnstring(settings->m_RefinedMoves.value), precision);
    const RefinedTools tools = ParseRefinedTools(misc::qnstring(settings->m_RefinedTools.value), precision);
    // With both settings empty no element could match, so the costly scan is not started.
    if (moves.empty() && tools.empty())
        return;
    auto rule =
        MakeRule(list, false,
                 [&moves, &tools](const qnvToolMove&, const qnvTool& tool, std::int32_t, std::int32_t m)
                 { return ListedSpacing(moves, tools, m, tool.id); });
    ScanAll(owner, stock, render, grid, rule);
}

// Needs no scan of the nails: it uses the edge counts that BuildFieldRenderSubVolumes left in the
// render grid, and therefore leaves the element count and growth untouched.
void StockRefineFeatureDetection::DetectEdges(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                                              const FieldRenderSubVolumes& render, RefineValuesGrid& grid,
                                              float k)
{
    const float precision = stock.GetPrecision();
    const float required = EdgeSpacing(precision, k);
    ForEachShownSubVolume(owner, render, grid,
                          [&](std::size_t index, const std::int32_t*, const SubVolumeLayout&)
                          {
                              // One edge is enough, and more of them do not ask for a finer
                              // spacing, since the required spacing is the same for the whole
                              // stock.
                              if (render.elements[index].edgeCount != 0)
                                  ApplyRequiredSpacing(grid.elements[index], required, precision);
                          });
}

// Refines around the middle of the stock as seen along the given direction. The elements of the
// central nail tell which sub-volumes along it matter; these and their close neighbours then get
// the tip factor directly, without a spacing being worked out.
void StockRefineFeatureDetection::DetectTip(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                                            const FieldRenderSubVolumes& render, RefineValuesGrid& grid,
                                            int direction)
{
    // A factor below 2 would refine nothing, so it switches the detector off.
    const std::int32_t t = qnvEngineDebug::GetInstance()->m_TipRefineFactor.value;
    if (t < 2)
        return;
    // The other two axes follow in cyclic order: direction 1 gives d1 = 2 and d2 = 0.
    const int d = direction, d1 = (d + 1) % 3, d2 = (d + 2) % 3;
    SubVolumeLayout layout;
    // A set, because several elements of the nail can name the same sub-volume and each is to be
    // handled once.
    std::set<std::int32_t> along;
    std::int32_t ci = 0, cj = 0;
    {
        // Everything needed from the stock is collected in this block. The hold ends with it, and
        // the loops below take their own.
        StockRefineHold hold(owner);
        layout = render.axes;
        const qnvListSurface& surface = stock.GetSurface(d);
        ci = layout.Get(d1).scaling.count / 2;
        cj = layout.Get(d2).scaling.count / 2;
        const SubVolumeAxis& axis = layout.Get(d);
        // Offset between the origin of the axis and that of the field, added to each height before
        // the sub-volume is worked out. It is zero when the two agree.
        const float shift = axis.scaling.origin - refinenails::FieldOrigin(stock, d);
        const float size = axis.size, p = axis.scaling.spacing;
        if (const qnvSurfaceElementList* nail = surface.GetNail(ci, cj))
            for (const qnvSurfaceElement& e : *nail)
            {
                const float h = e.height + shift;
                // The small addition keeps a height on a border from falling into the lower
                // sub-volume by rounding: 2.9999995 becomes 3 and not 2.
                const std::int32_t s = std::int32_t(std::floor(h / size + 1e-6f));
                along.insert(s);
                // An element within five spacings of a border also brings in the sub-volume beyond
                // it. With size 3.2 and spacing 0.1, height 3.5 lies in sub-volume 1, and as 0.3
                // is within 0.5, sub-volume 0 is added. The upper border is 2.9 away, so 2 is not.
                if (h - float(s) * size <= 5.0f * p && s > 0)
                    along.insert(s - 1);
                if (float(s + 1) * size - h <= 5.0f * p && s + 1 < axis.count)
                    along.insert(s + 1);
            }
    }
    const std::int32_t e = layout.Get(d).edge;
    const std::int32_t j0 = (cj - 1) / e, j1 = j0 + (cj % e < 3 ? 1 : 0);
    const std::int32_t i0 = (ci - 1) / e, i1 = i0 + (ci % e < 3 ? 1 : 0);
    const float precision = stock.GetPrecision();
    for (const std::int32_t s : along)
    {
        // The neighbours were tested when they were added, but the sub-volume of the element
        // itself was not, so the range is checked here.
        if (s < 0 || s >= layout.Get(d).count)
            continue;
        for (std::int32_t j = j0; j <= j1; ++j)
        {
            if (j < 0 || j >= layout.Get(d2).count)
                continue;
            StockRefineHold hold(owner);
            for (std::int32_t i = i0; i <= i1; ++i)
            {
                if (i < 0 || i >= layout.Get(d1).count)
                    continue;
                // Puts the three indices back into x, y, z order for the grids: for direction 2, i
                // goes to x, j to y and s to z.
                std::int32_t c[3];
                c[d] = s;
                c[d1] = i;
                c[d2] = j;
                const std::size_t index = CheckedIndex(render, grid, c[0], c[1], c[2]);
                if (index == std::size_t(-1) || render.elements[index].hidden)
                    continue;
                ApplyTipFactor(grid.elements[index], precision, t);
            }
        }
    }
}

// Runs the detectors that the mode setting selects. They all write into the same grid, so the
// render grid must be built and the refine grid created before this call.
void StockRefineFeatureDetection::DetectFeatures(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                                                 const qnvSimulationList& list,
                                                 const FieldRenderSubVolumes& render, RefineValuesGrid& grid)
{
    switch (qnvEngineDebug::GetInstance()->m_RefineMode.value)
    {
    // Mode 0 combines all detectors except the tip, which runs in mode 4 alone.
    case 0:
        DetectThreads(owner, stock, list, render, grid);
        DetectToolDiameters(owner, stock, list, render, grid);
        DetectEdges(owner, stock, render, grid, 2.0f);
        DetectWireTools(owner, stock, list, render, grid);
        DetectListedMovesAndTools(owner, stock, list, render, grid);
        break;
    case 1:
        DetectEdges(owner, stock, render, grid, 2.0f);
        break;
    case 2:
        DetectThreads(owner, stock, list, render, grid);
        break;
    case 3:
        DetectToolDiameters(owner, stock, list, render, grid);
        break;
    case 4:
        // The tip is sought along the rotary axis of the turning spindle.
        DetectTip(owner, stock, render, grid, stock.GetTurningSpindleState().rotaryAxis);
        break;
    case 5:
        DetectListedMovesAndTools(owner, stock, list, render, grid);
        break;
    // An unknown mode detects nothing, yet the two steps after the switch still run on the grid as
    // it was passed in.
    default:
        break;
    }
    // Has to come after the detectors, because it works on the factors they have left in the grid;
    // the log then shows the final state.
    ApplySelectRefined(grid);
    LogRefineMap(grid);
}
} // namespace Ardeval
