// The refined stock of one sub-volume: its layout, its trimming to the
// engine stock's material and the re-cut of the sub-volume's moves.
#include <qnArdevalCore/engine/StockRefineSubVolume.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/StockRefinePrimitives.h>
#include <qnArdevalCore/engine/StockRefineResimulator.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineInterface.h>
#include <qnArdevalCore/engine/qnvStockCallbacks.h>
#include <qnArdevalCore/rendering/qnvBorderNailStore.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/LastCutTracker.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <misc/qnException.h>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <sstream>

namespace Ardeval
{
namespace StockRefineSubVolume
{
namespace
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Box = cadcam::qn3dBoundingBox<float>;

// Maps 0, 1 and 2 to x, y and z; any other index lands on z. It returns a reference so that loops
// over the axes can write into a point as well as read it.
float& Axis(cadcam::qnTPoint3d<float>& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}
float Axis(const cadcam::qnTPoint3d<float>& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}

// n & (n - 1) clears the lowest set bit, so the result is zero only for a single bit: 64 & 63 is
// 0, while 12 & 11 is 8. The n > 0 test keeps out zero, which would otherwise pass, and negative
// numbers.
bool IsPowerOfTwo(std::int32_t n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The floor comes before the cast because the cast alone cuts towards zero: -0.3 would become cell
// 0 instead of -1, and a nail just before the grid would pass IsInside as a member of the first
// cell.
std::int32_t FloorToInt(double x)
{
    return static_cast<std::int32_t>(std::floor(x));
}

// Refined nails fall on cell borders every m / factor nails: those belong to
// the cell that starts there, whatever the rounding of their coordinate.
std::int32_t CellOf(float coordinate, double start, double size)
{
    // The 1e-4 is a fraction of a cell, not a length. A border nail whose quotient comes out as
    // 2.99997 is lifted to 3.00007 and goes to cell 3, where it starts, instead of cell 2.
    return FloorToInt((double(coordinate) - start) / size + 1e-4);
}

// Cells of m engine nails over the task's nails widened by one cell, clipped
// to the field; 0 no material, 1 material, 2 beside material.
struct CellGrid
{
    // Engine nails per cell along each axis; it stays at least 1 because it is used as a divisor.
    std::int32_t m[3] = {1, 1, 1};
    // First nail covered and, in endNail, the one past the last, as engine nail indices. The range
    // is half open, and the last cell may cover fewer than m nails.
    std::int32_t firstNail[3] = {0, 0, 0};
    std::int32_t endNail[3] = {0, 0, 0};
    std::int32_t count[3] = {0, 0, 0};
    double start[3] = {0, 0, 0}; // world coordinate of the first cell
    double size[3] = {1, 1, 1};  // world length of a cell
    std::vector<std::uint8_t> cells;

    // x runs fastest, then y, then z. There is no bounds check here, so callers clamp their
    // indices or test them with IsInside first.
    std::size_t Index(std::int32_t i, std::int32_t j, std::int32_t k) const
    {
        return static_cast<std::size_t>(i) +
               static_cast<std::size_t>(count[0]) *
                   (static_cast<std::size_t>(j) +
                    static_cast<std::size_t>(count[1]) * static_cast<std::size_t>(k));
    }
    // Cell index along axis a, direction d's frame: nail axis d, cross axes u, v.
    std::uint8_t& At(int d, std::int32_t along, std::int32_t cu, std::int32_t cv)
    {
        // The axes rotate with the direction: for d = 1, along is the y index, cu the z index and
        // cv the x index. The surfaces of a stock use the same order for their U and V, so nail
        // indices turn into cu and cv without swapping.
        std::int32_t c[3];
        c[d] = along;
        c[(d + 1) % 3] = cu;
        c[(d + 2) % 3] = cv;
        return cells[Index(c[0], c[1], c[2])];
    }
    bool IsInside(int a, std::int32_t k) const { return k >= 0 && k < count[a]; }
};

// Lays the grid over one sub-volume plus a rim of one cell on each side, cut off at the field's
// ends. With an edge of 64 a cell is 4 nails; sub-volume 1 covers nails 60 to 131 in 18 cells,
// while sub-volume 0 has no lower rim and covers nails 0 to 67 in 17.
CellGrid MakeCellGrid(const SubVolumeLayout& layout, const std::int32_t index[3])
{
    CellGrid g;
    for (int a = 0; a < 3; ++a)
    {
        const SubVolumeAxis& axis = layout.Get(a);
        // An edge under 16 would divide to zero, so a cell is then a single nail.
        g.m[a] = std::max(1, axis.edge / 16);
        g.firstNail[a] = std::max(0, index[a] * axis.edge - g.m[a]);
        g.endNail[a] = std::min(axis.scaling.count, (index[a] + 1) * axis.edge + g.m[a]);
        // Rounds up, so that a remainder of nails at the field's end still gets a cell. A
        // sub-volume wholly past the field gives a negative span, which becomes 0 and leaves the
        // cell array empty.
        g.count[a] = std::max(0, (g.endNail[a] - g.firstNail[a] + g.m[a] - 1) / g.m[a]);
        g.start[a] = double(axis.scaling.origin) + double(g.firstNail[a]) * axis.scaling.spacing;
        g.size[a] = double(g.m[a]) * axis.scaling.spacing;
    }
    g.cells.assign(static_cast<std::size_t>(g.count[0]) * g.count[1] * g.count[2], 0);
    return g;
}

// Every cell an engine-stock interval reaches along its nail holds material.
void MarkMaterialCells(CellGrid& g, const qnvExtFieldWorkpiece& stock)
{
    for (int d = 0; d < 3; ++d)
    {
        // Direction 2 is read in any case; the other two count only when the stock keeps nails in
        // all directions.
        if (d != 2 && !stock.IsAllDirections())
            continue;
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const qnvListSurface& surface = stock.GetSurface(d);
        const float spacing = static_cast<float>(g.size[d] / g.m[d]);
        // Element heights are measured from the field's origin, so the limits are nail index times
        // spacing without the origin that g.start contains.
        const float lower = static_cast<float>(g.firstNail[d]) * spacing;
        const float upper = static_cast<float>(g.endNail[d]) * spacing;
        const double cell = g.size[d];
        for (std::int32_t iv = g.firstNail[v]; iv < g.endNail[v]; ++iv)
            for (std::int32_t iu = g.firstNail[u]; iu < g.endNail[u]; ++iu)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(iu, iv);
                if (nail == nullptr || nail->empty())
                    continue;
                // The elements of a nail are sorted by height and alternate between entry (even
                // index) and exit (odd index), which makes a binary search possible.
                const auto found =
                    std::lower_bound(nail->begin(), nail->end(), lower,
                                     [](const qnvSurfaceElement& e, float h) { return e.height < h; });
                std::size_t k = static_cast<std::size_t>(found - nail->begin());
                // If the search stops at an exit, say index 3, the interval 2 to 3 began below the
                // region but reaches into it. Stepping back to 2 keeps the pairs aligned; starting
                // at 3 would read the gaps as material.
                k -= k % 2; // an interval that began below the region counts from its entry
                const std::int32_t cu = (iu - g.firstNail[u]) / g.m[u];
                const std::int32_t cv = (iv - g.firstNail[v]) / g.m[v];
                for (; k + 1 < nail->size() && (*nail)[k].height < upper; k += 2)
                {
                    std::int32_t k0 = FloorToInt(((*nail)[k].height - lower) / cell);
                    // The end is rounded up and the loop below includes it, so an interval from
                    // 1.2 to 2.3 cells marks cells 1, 2 and 3. Marking a cell too many only keeps
                    // more refined material, while one too few would trim away real stock.
                    std::int32_t k1 =
                        static_cast<std::int32_t>(std::ceil(((*nail)[k + 1].height - lower) / cell));
                    // Intervals may start below the region or end above it, so both cell numbers
                    // are clamped before At, which does not check them.
                    k0 = std::max(k0, 0);
                    k1 = std::min(k1, g.count[d] - 1);
                    for (std::int32_t c = k0; c <= k1; ++c)
                        g.At(d, c, cu, cv) = 1;
                }
            }
    }
}

// Empty interior cells beside material are kept too.
void MarkNeighbourCells(CellGrid& g)
{
    // The rim cells are left out, so all 26 neighbours of a visited cell exist and need no bounds
    // check.
    for (std::int32_t k = 1; k + 1 < g.count[2]; ++k)
        for (std::int32_t j = 1; j + 1 < g.count[1]; ++j)
            for (std::int32_t i = 1; i + 1 < g.count[0]; ++i)
            {
                std::uint8_t& c = g.cells[g.Index(i, j, k)];
                if (c != 0)
                    continue;
                bool beside = false;
                for (int dz = -1; dz <= 1 && !beside; ++dz)
                    for (int dy = -1; dy <= 1 && !beside; ++dy)
                        for (int dx = -1; dx <= 1 && !beside; ++dx)
                            beside = g.cells[g.Index(i + dx, j + dy, k + dz)] == 1;
                if (beside)
                    c = 2;
            }
}

// Trims the refined nails of one direction to the runs of kept cells of
// their column, drawn in by a hundredth of a refined spacing. Columns on the
// grid's border are trimmed too, by their own cells: they hold the nails on
// the sub-volume's upper faces, which would otherwise keep the initial stock.
void TrimRefinedSurface(qnvExtFieldWorkpiece& refined, CellGrid& g, int d)
{
    // U of surface d runs along the next axis and V along the one after it, in cyclic order. That
    // is why the spacing along d itself can be read from V of surface u a few lines below.
    const int u = (d + 1) % 3, v = (d + 2) % 3;
    qnvListSurface& surface = refined.GetSurface(d);
    const Scaling& su = surface.GetScalingU();
    const Scaling& sv = surface.GetScalingV();
    const float base = surface.GetBaseOffset();
    const float t = 0.01f * refined.GetSurface(u).GetScalingV().spacing; // the refined spacing along d
    const float worldMin = Axis(refined.GetWorldBoxMin(), d);
    const float worldMax = Axis(refined.GetWorldBoxMax(), d);
    const qnvIntervalContext quiet;
    qnvVertexData lowerData, upperData;
    upperData.normal[2] = -1.0f;
    std::vector<float> breaks;
    // Neighbouring nails mostly share a cell column, so breaks is rebuilt only when the column
    // changes. -1 is never a valid cell, which forces the first build.
    std::int32_t lastCu = -1, lastCv = -1;
    for (std::int32_t j = 0; j < sv.count; ++j)
    {
        const std::int32_t cv = CellOf(sv.GetCoordinate(j), g.start[v], g.size[v]);
        // Nails outside the grid are left untouched here; InitializeRefinedStock clears those
        // outside the world box afterwards with ResetOutside.
        if (!g.IsInside(v, cv))
            continue;
        for (std::int32_t i = 0; i < su.count; ++i)
        {
            const std::int32_t cu = CellOf(su.GetCoordinate(i), g.start[u], g.size[u]);
            if (!g.IsInside(u, cu))
                continue;
            if (cu != lastCu || cv != lastCv)
            {
                lastCu = cu;
                lastCv = cv;
                breaks.clear();
                bool inside = false;
                // Collects start and end of each run of kept cells in world coordinates, so breaks
                // has an even size. Cells 0 1 1 0 0 1 give the start of cell 1 plus t, the start
                // of cell 3 minus t, the start of cell 5 plus t, and worldMax.
                for (std::int32_t k = 0; k < g.count[d]; ++k)
                {
                    const bool material = g.At(d, k, cu, cv) != 0;
                    const float cellStart = static_cast<float>(g.start[d] + double(k) * g.size[d]);
                    // A run that begins with the first cell has no known lower end, so it reaches
                    // down to the box instead of being drawn in by t.
                    if (material && !inside)
                        breaks.push_back(k == 0 ? worldMin : cellStart + t);
                    else if (!material && inside)
                        breaks.push_back(cellStart - t);
                    inside = material;
                }
                // A run still open at the last cell is closed at the top of the box, which also
                // keeps the entries paired.
                if (inside)
                    breaks.push_back(worldMax);
            }
            const qnvSurfaceElementList* nail = surface.GetNail(i, j);
            if (nail == nullptr || nail->empty())
                continue;
            // No kept cell in the whole column means that the engine stock has nothing there or
            // beside it, so the nail is emptied.
            if (breaks.empty())
            {
                surface.ResetNail(i, j);
                continue;
            }
            if (breaks.size() == 2 && breaks.front() <= worldMin && breaks.back() >= worldMax)
                continue; // all material: the nail stays as it is
            // breaks holds world coordinates while elements store heights above the surface's base
            // offset, so base is taken off before each comparison or cut.
            const float lo = breaks.front() - base, hi = breaks.back() - base;
            // With a single run and all elements already inside it there is nothing to cut, and
            // the write access is avoided. With several runs this shortcut would be wrong, since
            // material may lie in a gap between them.
            if (nail->front().height >= lo && nail->back().height <= hi && breaks.size() == 2)
                continue;
            qnvSurfaceElementList* write = surface.GetNailForWrite(i, j);
            write->ClipToRange(lo, hi);
            // ClipToRange has removed what lies below the first run and above the last. The pairs
            // (1, 2), (3, 4) and so on are the gaps between runs, and these are subtracted one by
            // one; two runs give four breaks and one gap.
            for (std::size_t k = 1; k + 1 < breaks.size(); k += 2)
                if (!write->empty())
                    write->SubtractInterval(breaks[k] - base, breaks[k + 1] - base, lowerData, upperData,
                                            quiet);
            if (write->empty())
                surface.ResetNail(i, j);
        }
    }
}

// A list that shares the snapshot's moves and events but replays behaviour
// events on tools of its own, so that parallel tasks do not write one tool.
std::unique_ptr<qnvSimulationList> MakePrivateList(const qnvSimulationList& snapshot)
{
    std::unique_ptr<qnvSimulationList> list(new qnvSimulationList(snapshot));
    list->tools.CopyOwnTools(snapshot.tools);
    return list;
}
} // namespace

// Lays out the refined field for the sub-volumes first to end, the end excluded: a margin of edge
// refined nails, the core, and two more nails. For edge 64, factor 4, spacing 1, origin 0 and
// sub-volume 2 of a long enough field, the core has 256 nails and the axis 322 at spacing 0.25.
// The axis starts at 112, so nail 64, the first of the core, lies at 128.
Region ComputeRegion(const qnvExtFieldWorkpiece& stock, const SubVolumeLayout& layout,
                     const std::int32_t first[3], const std::int32_t end[3], std::int32_t factor)
{
    // The refined render sub-volumes use this one edge for all axes, so the three must agree;
    // anything else throws before a region is built.
    const std::int32_t edge = layout.Get(0).edge;
    if (!IsPowerOfTwo(edge) || layout.Get(1).edge != edge || layout.Get(2).edge != edge)
        throw misc::qnException(0, L"Velmor: Invalid sub-volume size! Please set sub-volume size to 2^x.");
    Region r;
    r.factor = std::max(1, factor);
    r.edge = edge;
    const float f = static_cast<float>(r.factor);
    float smallest = 3e38f;
    for (int a = 0; a < 3; ++a)
    {
        const SubVolumeAxis& axis = layout.Get(a);
        const Scaling& s = axis.scaling;
        r.first[a] = std::max(first[a], 0);
        r.end[a] = std::min(end[a], axis.count);
        // The last sub-volume may be cut short by the field: with 100 nails and an edge of 64,
        // sub-volume 1 has 36. A range past the field would give a negative number, which the next
        // line turns into 0.
        const std::int32_t nails = std::min(s.count, r.end[a] * axis.edge) - r.first[a] * axis.edge;
        r.coreCount[a] = std::max(0, nails) * r.factor;
        const std::int32_t n = edge + r.coreCount[a] + 2;
        const float spacing = s.spacing / f;
        // The margin is edge refined nails long, that is edge * spacing / factor in world units,
        // and the origin moves back by just that. The first core nail then falls on the
        // sub-volume's first engine nail.
        const float origin = static_cast<float>(r.first[a] * axis.edge) * s.spacing + s.origin -
                             static_cast<float>(edge) * s.spacing / f;
        r.scalings[a] = Scaling(n, spacing, static_cast<float>(n - 1) * s.spacing / f, origin);
        smallest = std::min(smallest, spacing);
    }
    // Half the finest refined spacing is added around the box, so that nails lying exactly on the
    // sub-volume's faces are inside it despite rounding. The stock's own world box still limits
    // the result.
    const float h = 0.5f * smallest;
    cadcam::qnTPoint3d<float> lo, hi;
    for (int a = 0; a < 3; ++a)
    {
        const SubVolumeAxis& axis = layout.Get(a);
        const Scaling& s = axis.scaling;
        Axis(lo, a) = std::max(static_cast<float>(r.first[a] * axis.edge) * s.spacing + s.origin - h,
                               Axis(stock.GetWorldBoxMin(), a));
        Axis(hi, a) = std::min(static_cast<float>(r.end[a] * axis.edge) * s.spacing + s.origin + h,
                               Axis(stock.GetWorldBoxMax(), a));
    }
    r.worldBox.min = lo;
    r.worldBox.max = hi;
    r.precision = stock.GetPrecision() / f;
    // GetMaxAbsFieldCoordinate's value, read without writing the stock.
    Scaling field[3];
    stock.GetFieldScaling(field[0], field[1], field[2]);
    // Takes the larger magnitude of the two ends of each axis, since either may be farther from
    // zero: an axis from -50 to 30 contributes 50.
    for (const Scaling& s : field)
        r.fieldMagnitude = std::max({r.fieldMagnitude, std::fabs(s.origin), std::fabs(s.origin + s.length)});
    return r;
}

// Builds a refined stock with its field and spindle state but no material yet;
// InitializeRefinedStock must follow before anything is cut. The engine stock is handed over as
// the refinement source, so it has to stay alive for as long as the refined stock may use it.
std::unique_ptr<qnvExtFieldWorkpiece> CreateRefinedStock(qnvExtFieldWorkpiece& stock, const Region& region)
{
    std::unique_ptr<qnvExtFieldWorkpiece> refined(new qnvExtFieldWorkpiece());
    refined->SetDirectionMode(true);
    refined->SetRefinementSource(&stock);
    refined->GetTurningSpindleState() = stock.GetTurningSpindleState();
    Box world = region.worldBox;
    refined->InitializeWorldFromScaling(region.scalings[0], region.scalings[1], region.scalings[2], world,
                                        region.precision);
    // The refined field covers only a small part of the engine field, so its own coordinates could
    // give a smaller extent. The extent is raised to the magnitude of the whole engine field to
    // match the stock it refines.
    for (int d = 0; d < 3; ++d)
        refined->GetSurface(d).RaiseExtent(region.fieldMagnitude);
    // Its render sub-volumes line up with the engine stock's, so index 0 is
    // the margin and the core starts at 1.
    qnvExtFieldRenderManager& manager = refined->GetRenderManager();
    manager.SetSuppressCreationLog(true);
    manager.SetSubVolumeSize(region.edge);
    return refined;
}

// Fills the refined stock with the initial geometry and then removes what the engine stock no
// longer has, in coarse cells. The result is deliberately a little too large: the exact surface
// appears only when RecutMoves cuts the moves again. The engine stock is only read here.
void InitializeRefinedStock(qnvExtFieldWorkpiece& refined, const qnvExtFieldWorkpiece& stock,
                            const SubVolumeLayout& layout, std::int32_t x, std::int32_t y, std::int32_t z)
{
    refined.SetCheckStock(stock.GetCheckStock());
    refined.SetSecondSwitch(stock.GetSecondSwitch());
    refined.SetSmoothing(stock.GetSmoothing());
    refined.AddVolume(*stock.GetInitialGeometry(), stock.GetTolerance());
    refined.SetOwner(stock.GetOwner());

    const std::int32_t index[3] = {x, y, z};
    CellGrid grid = MakeCellGrid(layout, index);
    // The grid is empty when an axis has no nails in range. There is then nothing to trim by, and
    // the stock keeps its initial geometry.
    if (grid.cells.empty())
        return;
    // The order matters: the neighbour cells are found from the material marks, and trimming needs
    // both.
    MarkMaterialCells(grid, stock);
    MarkNeighbourCells(grid);
    for (int d = 0; d < 3; ++d)
        TrimRefinedSurface(refined, grid, d);
    const cadcam::qnTPoint3d<float>& lo = refined.GetWorldBoxMin();
    const cadcam::qnTPoint3d<float>& hi = refined.GetWorldBoxMax();
    for (int d = 0; d < 3; ++d)
    {
        // The refined field is wider than the world box because of the margin. Nails whose
        // position across direction d is outside the box are cleared, so that no initial stock
        // remains beside the region.
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        refined.GetSurface(d).ResetOutside(Axis(lo, u), Axis(lo, v), Axis(hi, u), Axis(hi, v));
    }
    refined.MarkAllNailsChanged();
}

// Cuts the given moves into the refined stock in the order of the list, which need not ascend:
// PrepareMoves may put later moves first. Events between the moves are replayed on a private copy
// of the snapshot. On an abort the stock is left partly cut but with its pending cuts flushed, and
// the caller has to find out about the abort through its own flag.
void RecutMoves(const std::vector<std::uint64_t>& moves, qnvExtFieldWorkpiece& refined,
                const qnvSimulationList& snapshot, const RecutSettings& settings)
{
    namespace ms = qnvMoveSimulation;
    const bool groups = true;
    // The refined stock belongs to one task, and the tasks themselves may run side by side, so the
    // cutting inside one task stays on its own thread.
    refined.SetSingleThreaded(groups);
    // The context below points into this list, so it has to outlive the whole replay.
    std::unique_ptr<qnvSimulationList> list = MakePrivateList(snapshot);
    qnvNailCallbackDoNothing nothing;
    ms::MoveSimulationRecords records;
    ms::Context context;
    context.workpiece = &refined;
    context.tolerances = settings.tolerances;
    context.safetyDistances = settings.safetyDistances;
    context.toolMinimalTolerance = settings.toolMinimalTolerance;
    context.approximationTolerance = settings.approximationTolerance;
    context.toleranceBlock = &settings.toleranceBlock;
    context.additionalToolData = &list->additionalToolData;
    // The replay is only after the geometry: cuts, collisions and engagements go to a callback
    // that does nothing, so that they are not reported a second time.
    for (int k = 0; k < 4; ++k)
    {
        context.cutCallbacks[k] = &nothing;
        context.collisionCallbacks[k] = &nothing;
        context.engagementCallbacks[k] = &nothing;
    }
    // One set of records serves all moves of the list. It carries the last cut ends from one move
    // to the next and holds cuts still waiting, which finish writes out.
    context.records = &records;
    context.settings = settings.simulation;
    context.intersectionSettings = settings.intersection;
    qnvTurningSpindleState& spindle = refined.GetTurningSpindleState();
    qnvMultipleMoveSimulation::ReplayHooks hooks;
    // Events change the spindle state of the refined stock, a copy made in CreateRefinedStock, and
    // not that of the engine stock.
    hooks.spindleState = &spindle;
    hooks.deleteOrKeepChunks = &qnvChunkOperations::ReplayDeleteOrKeepChunks;
    ms::Scratch scratch;
    std::uint64_t nextEvent = 0;
    bool first = true;
    std::uint64_t previous = 0;
    for (const std::uint64_t c : moves)
    {
        // Asked before each move, so a running move is finished first. The loop is left with break
        // rather than return because finish below still has to run.
        if (settings.abortRequested && settings.abortRequested())
            break;
        // While the moves ascend, nextEvent just runs on. When the list steps back, as in 5, 9, 3,
        // the events are replayed from the beginning up to move 3; otherwise move 3 would be cut
        // with the state that belongs to move 9.
        if (first || c < previous)
            nextEvent = list->events.GetNextEventIndex(0);
        qnvMultipleMoveSimulation::ApplyEventsUpTo(*list, c, nextEvent, context, FieldInterleaving(), hooks);
        // After a gap, as from move 4 to move 7, the records still hold the tool position of move
        // 4. The end of move 6 is put in its place for each tool element, so that move 7 starts
        // from where the tool really was. Move 0 has no predecessor, hence the test that also
        // keeps c - 1 from wrapping.
        if (!first && c != previous + 1 && c > 0)
        {
            // The move before c ended where c's cut goes on: its elements' last cuts.
            const qnvToolMove& before = list->moveList.GetMoveUnsafe(static_cast<std::int32_t>(c - 1));
            const qnvTool& tool = list->tools.GetToolEntryOfMove(before.GetParameters());
            for (const qnvToolElementPointer& element : tool.GetElements())
                records.Single().rapid.lastCutEnds[element->GetElementId()] =
                    before.GetTrace()->GetEndFrame().position;
        }
        const qnvToolMove& move = list->moveList.GetMoveUnsafe(static_cast<std::int32_t>(c));
        const qnvTool& tool = list->tools.GetToolEntryOfMove(move.GetParameters());
        ms::MoveResult result;
        ms::SimulateMove(move, tool, context, FieldInterleaving(), scratch, result);
        first = false;
        previous = c;
    }
    // The pending cuts are flushed into the stock before the intersection structures are cleared.
    // Without this last step the stock would lack cuts still held in the records.
    const auto finish = [&]
    {
        ms::FlushPendingCuts(records, refined, context.intersectionSettings,
                             qnvMoveIntersection::DefaultRoads());
        refined.ClearIntersectionStructures();
    };
    // The caller may wrap the final step in a lock of its own; RefineSubVolume does so with the
    // shared refinement lock. The moves before it are cut without this wrapper.
    if (settings.underLock)
        settings.underLock(finish);
    else
        finish();
}
} // namespace StockRefineSubVolume

namespace StockRefineSubVolume
{
// Returns the same moves in a new order, none dropped and none added. Moves that made a surface
// still present in or next to the sub-volume go first, together with moves that end where such a
// move of the same tool already cut.
std::vector<std::uint64_t> PrepareMoves(const qnvExtFieldWorkpiece& stock, const SubVolumeLayout& layout,
                                        std::int32_t x, std::int32_t y, std::int32_t z,
                                        const qnvSimulationList& snapshot,
                                        const std::vector<std::uint64_t>& moves, float tolerance)
{
    const std::uint64_t count = snapshot.GetMoveCount();
    // Indexed by move number in the snapshot, while chosen further down is indexed by position in
    // moves; the two must not be mixed.
    std::vector<bool> marked(static_cast<std::size_t>(count), false);
    const std::int32_t index[3] = {x, y, z};
    std::int32_t first[3], end[3];
    for (int a = 0; a < 3; ++a)
    {
        const SubVolumeAxis& axis = layout.Get(a);
        // The sub-volume is widened by one nail on each side within the field, so that surfaces on
        // its faces count too.
        first[a] = std::max(0, index[a] * axis.edge - 1);
        end[a] = std::min(axis.scaling.count, (index[a] + 1) * axis.edge + 1);
    }
    for (int d = 0; d < 3; ++d)
    {
        if (d != 2 && !stock.IsAllDirections())
            continue;
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const qnvListSurface& surface = stock.GetSurface(d);
        const float spacing = layout.Get(d).scaling.spacing;
        for (std::int32_t b = first[v]; b < end[v]; ++b)
            for (std::int32_t a = first[u]; a < end[u]; ++a)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(a, b);
                if (nail == nullptr)
                    continue;
                for (const qnvSurfaceElement& e : *nail)
                {
                    // Heights start at the field's origin, so dividing by the spacing gives the
                    // engine nail index along d, comparable with first[d] and end[d]. An element
                    // with a negative move index, or one past the snapshot, marks nothing.
                    const auto cell = static_cast<std::int32_t>(std::floor(e.height / spacing));
                    const std::int32_t move = e.vertexData.GetMoveIndex();
                    if (cell >= first[d] && cell < end[d] && move >= 0 &&
                        static_cast<std::uint64_t>(move) < count)
                        marked[static_cast<std::size_t>(move)] = true;
                }
            }
    }
    // One tracker per tool index, so that the moves of one tool do not disturb the last cut
    // positions of another.
    std::map<std::int64_t, LastCutTracker> trackers;
    std::vector<bool> chosen(moves.size(), false);
    for (std::size_t k = 0; k < moves.size(); ++k)
    {
        const qnvToolMove& move = snapshot.moveList.GetMoveUnsafe(static_cast<std::int32_t>(moves[k]));
        const qnvTool& tool = snapshot.tools.GetToolEntryOfMove(move.GetParameters());
        LastCutTracker& tracker = trackers[move.GetParameters().toolIdx];
        const bool revolved = qnGenericToolHelper::IsRevolvedTool(tool.GetTool());
        const MATH::Frame<float> at = move.GetTrace()->GetEndFrame();
        bool mark = moves[k] < count && marked[static_cast<std::size_t>(moves[k])];
        // A move that left no surface of its own is still chosen if every element of its tool
        // already cut at the move's end position, within the tolerance. A tool without elements is
        // excluded, because the loop would then leave mark true without having tested anything.
        if (!mark && !tool.GetElements().empty())
        {
            mark = true;
            for (const qnvToolElementPointer& element : tool.GetElements())
                mark = mark &&
                       tracker.PositionWasAlreadyCut(element->GetElementId(), 0.0f, revolved, at, tolerance);
        }
        chosen[k] = mark;
        if (!mark)
        {
            // A move that is not chosen breaks the chain: later moves of this tool can no longer
            // match positions from before it, until another of its moves is chosen by its surface
            // mark.
            tracker.Clear();
            continue;
        }
        for (const qnvToolElementPointer& element : tool.GetElements())
            tracker.SetLastCut(element->GetElementId(), 0.0f, at);
    }
    std::vector<std::uint64_t> ordered;
    ordered.reserve(moves.size());
    // Only bit 8 of the move flags matters here, as 0 or 1; it decides where a run of moves ends.
    const auto kind = [&](std::size_t k)
    { return (snapshot.moveList.GetMoveUnsafe(static_cast<std::int32_t>(moves[k])).GetFlags() >> 8) & 1u; };
    // Reordering stays inside runs of moves with the same flag bit, so no move crosses a change of
    // it. In a run 10, 11, 12, 13 with 11 and 13 chosen, the result is 11, 13, 10, 12. RecutMoves
    // notices the step back from 13 to 10 and replays the events from the start.
    for (std::size_t run = 0; run < moves.size();)
    {
        std::size_t stop = run + 1;
        while (stop < moves.size() && kind(stop) == kind(run))
            ++stop;
        for (const bool pass : {true, false})
            for (std::size_t k = run; k < stop; ++k)
                if (chosen[k] == pass)
                    ordered.push_back(moves[k]);
        run = stop;
    }
    return ordered;
}

namespace
{
// Both constants are bit patterns of NaN. A NaN compares unequal even to itself, so the deviations
// are checked against them as integers through BitsOf.
constexpr std::uint32_t kNoValueBits = 0xFFFFFFFFu;
constexpr std::uint32_t kKeepBits = 0x7FFFFFFFu;

// memcpy is the well-defined way to read the bits of a float; a pointer cast would break the
// aliasing rules.
std::uint32_t BitsOf(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The last deviation computed for the k-th element of a nail, with the point it belongs to.
// Neighbouring nails usually meet the same surface at the same k, so the value can often be used
// again.
struct CachedDeviation
{
    bool valid = false;
    float point[3] = {0, 0, 0};
    float deviation = 0.0f;
    std::int32_t target = 0;
};
} // namespace

// Writes a packed deviation into the elements of the render sub-volumes lo to hi, the end
// excluded, counted in the refined stock's own grid. It returns false on an abort, with some
// elements already changed, so the stock should then be thrown away.
bool ComputeRefinedDeviation(qnvExtFieldWorkpiece& refined, const Region& region, const std::int32_t lo[3],
                             const std::int32_t hi[3], const DeviationSource& deviation,
                             const std::function<bool()>& abortRequested)
{
    const std::int32_t e = region.edge;
    std::vector<CachedDeviation> cache;
    for (int d = 0; d < 3; ++d)
    {
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        qnvListSurface& surface = refined.GetSurface(d);
        const float base = surface.GetBaseOffset();
        const float spacing = refined.GetSurface(u).GetScalingV().spacing;
        // One nail before the range and two from its upper border on are included, so that
        // elements along the faces get a value as well. With edge 64, lo 1 and hi 5 the nails run
        // from 63 to 321, the last one of a field with 322.
        const std::int32_t a0 = std::max(0, e * lo[u] - 1), a1 = std::min(surface.GetCountU(), e * hi[u] + 2);
        const std::int32_t b0 = std::max(0, e * lo[v] - 1), b1 = std::min(surface.GetCountV(), e * hi[v] + 2);
        const std::int64_t area = std::int64_t(std::max(0, a1 - a0)) * std::max(0, b1 - b0);
        const std::int64_t step = std::max<std::int64_t>(1, area / 100);
        // Points of another direction are ordered differently, so nothing cached is carried over.
        // Clearing also resets valid when the cache grows again.
        cache.clear();
        for (std::int32_t b = b0; b < b1; ++b)
            for (std::int32_t a = a0; a < a1; ++a)
            {
                if ((std::int64_t(b - b0) * (a - a0)) % step == 0 && abortRequested && abortRequested())
                    return false;
                // The nail is first read without write access, so that empty nails are skipped
                // before GetNailForWrite is called.
                const qnvSurfaceElementList* read = surface.GetNail(a, b);
                if (read == nullptr || read->empty())
                    continue;
                qnvSurfaceElementList& nail = *surface.GetNailForWrite(a, b);
                if (cache.size() < nail.size())
                    cache.resize(nail.size());
                for (std::size_t k = 0; k < nail.size(); ++k)
                {
                    qnvSurfaceElement& element = nail[k];
                    // The height gives the refined nail index along d, and dividing by the edge
                    // gives the render sub-volume. A height of 20 at spacing 0.25 is nail 80,
                    // which lies in sub-volume 1 for an edge of 64.
                    const std::int32_t cell =
                        static_cast<std::int32_t>(std::floor(element.height / spacing)) / e;
                    if (cell < lo[d] || cell >= hi[d])
                        continue;
                    float p[3];
                    p[u] = surface.GetScalingU().GetCoordinate(a);
                    p[v] = surface.GetScalingV().GetCoordinate(b);
                    p[d] = base + element.height;
                    CachedDeviation& c = cache[k];
                    const float dx = p[0] - c.point[0], dy = p[1] - c.point[1], dz = p[2] - c.point[2];
                    // The cached value is reused while the new point lies within a tenth of its
                    // deviation from the point it was computed for. With a deviation of 0.5 that
                    // is 0.05; with a deviation of 0 only the very same point will do. Far from
                    // the target this saves many costly queries, and close to it the values stay
                    // exact.
                    const float reach = 0.1f * std::fabs(c.deviation);
                    if (!c.valid || dx * dx + dy * dy + dz * dz > reach * reach)
                    {
                        // Normals are stored in the frame of their nail, with the nail's direction
                        // last, and are turned back to x, y, z order for the query.
                        float n[3];
                        n[u] = element.vertexData.normal[0];
                        n[v] = element.vertexData.normal[1];
                        n[d] = element.vertexData.normal[2];
                        c.deviation = deviation(p, n, element.vertexData.GetMoveIndex(), c.target);
                        std::copy(p, p + 3, c.point);
                        c.valid = true;
                    }
                    // The two special patterns are tested before the range check, which would
                    // otherwise throw for them, as any comparison with a NaN is false.
                    const std::uint32_t bits = BitsOf(c.deviation);
                    if (bits == kNoValueBits)
                        element.vertexData.deviation = -1;
                    else if (bits == kKeepBits)
                        element.vertexData.deviation = std::numeric_limits<std::int32_t>::max();
                    else if (!(std::fabs(c.deviation) <= 8192.0f))
                        throw misc::qnException(0, L"gouge excess overflow");
                    else
                        element.vertexData.deviation = static_cast<std::int32_t>(
                            static_cast<std::uint32_t>(PackCompactFloat(c.deviation)) * 128u +
                            static_cast<std::uint32_t>(c.target));
                }
            }
    }
    return true;
}
} // namespace StockRefineSubVolume

namespace
{
using Clock = std::chrono::steady_clock;

float& Axis(cadcam::qnTPoint3d<float>& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}

float SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<float>(Clock::now() - start).count();
}

// Used for log lines only. A null pointer and an interface that is not a qnvEngine both give 0,
// since dynamic_cast returns null in either case.
std::int32_t EngineNumberOf(qnvEngineInterface* engine)
{
    const auto* e = dynamic_cast<qnvEngine*>(engine);
    return e != nullptr ? e->GetEngineNumber() : 0;
}

// An exception may not leave an OpenMP critical section: the sections of
// the tasks catch inside, leave, and throw after, so that the other tasks
// can still enter.
template <typename F> std::exception_ptr Caught(F&& f)
{
    // Catches everything and hands it back as a value, null meaning success. The caller keeps it
    // in a variable declared outside the critical section.
    try
    {
        f();
    }
    catch (...)
    {
        return std::current_exception();
    }
    return nullptr;
}

// Has to be called after the critical section has ended; inside it the exception would leave the
// section, which Caught is there to prevent.
void RethrowIf(const std::exception_ptr& failure)
{
    if (failure)
        std::rethrow_exception(failure);
}

// Stand-in for the stock file of "ExportRefined" until stocks can be saved:
// the refined stock's nail end points, one line per nail that holds any.
void ExportRefinedStockStandIn(const qnvExtFieldWorkpiece& refined, const std::string& name)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (!out)
        throw misc::qnException(0, L"Ardeval::StockRefineResimulator::RefineSubVolume: unable to write " +
                                       std::wstring(name.begin(), name.end()));
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = refined.GetSurface(d);
        out << "direction " << d << " " << s.GetCountU() << " " << s.GetCountV() << " " << s.GetBaseOffset()
            << "\n";
        for (std::int32_t j = 0; j < s.GetCountV(); ++j)
            for (std::int32_t i = 0; i < s.GetCountU(); ++i)
            {
                const qnvSurfaceElementList* nail = s.GetNail(i, j);
                if (nail == nullptr || nail->empty())
                    continue;
                out << i << " " << j;
                for (const qnvSurfaceElement& e : *nail)
                    out << " " << e.height;
                out << "\n";
            }
    }
}

// The box of render sub-volumes [x, x + 2) x [y, y + 2) x [z, z + 2) shrunk
// by 0.1 % per axis in the colour of the factor, and the indices at the
// centre of the refined world box, in the render sub-volume's own debug group
// ("NailData"). Without a render instance the sub-volume has no groups and
// nothing is drawn.
void DebugDrawRefinedSubVolume(qnvExtFieldWorkpiece* stock, const SubVolumeLayout& layout,
                               const cadcam::qn3dBoundingBox<float>& refinedBox, std::int32_t x,
                               std::int32_t y, std::int32_t z, std::int32_t factor)
{
    qnvExtFieldRenderManager::RenderInstance* instance =
        stock != nullptr ? stock->GetRenderManager().GetRenderInstance() : nullptr;
    if (instance == nullptr || x >= instance->subVolumes.GetCountX() || y >= instance->subVolumes.GetCountY() ||
        z >= instance->subVolumes.GetCountZ())
        return;
    // The group is emptied first, so that refining the sub-volume again replaces its box and text
    // instead of piling them up.
    qnvDebugDrawGroup& group = instance->GetDebugGroup(x, y, z);
    group.Clear();
    const std::int32_t index[3] = {x, y, z};
    cadcam::qnTPoint3d<float> lo, hi;
    for (int a = 0; a < 3; ++a)
    {
        const SubVolumeAxis& axis = layout.Get(a);
        const float from = axis.scaling.GetCoordinate(index[a] * axis.edge);
        const float to = axis.scaling.GetCoordinate((index[a] + 2) * axis.edge);
        // Half of 0.1 % is taken off at each end. The gap keeps the boxes of neighbouring
        // sub-volumes from being drawn on top of each other.
        const float shrink = 0.0005f * (to - from);
        Axis(lo, a) = from + shrink;
        Axis(hi, a) = to - shrink;
    }
    // The colour entry is the whole part of log2 of the factor: 1 gives 0, 8 gives 3, and from 64
    // on it stays at 6.
    const std::int32_t entry = std::min(static_cast<std::int32_t>(std::floor(std::log2(double(factor)))), 6);
    const float width = group.GetLineWidth();
    group.SetColorByIndex(7, static_cast<std::uint64_t>(entry)).SetLineWidth(3.0f);
    group.AddBox(cadcam::qn3dBoundingBox<float>(lo, hi), true);
    // Puts back the line width read above, so that the thicker line applies to this box alone.
    group.SetLineWidth(width);
    std::ostringstream text;
    text << "(" << x << ", " << y << ", " << z << ")";
    group.AddText(text.str(), (refinedBox.min + refinedBox.max) * 0.5f);
}

std::string IndexName(const char* prefix, const RefineTask& task)
{
    std::ostringstream name;
    name << prefix << task.x << "_" << task.y << "_" << task.z << ".wp";
    return name.str();
}

// The element count of the refined core: the stand-in of the stock's core summary.
std::uint64_t CountCoreElements(const qnvExtFieldWorkpiece& refined, const StockRefineSubVolume::Region& r)
{
    // Only nails whose position across their direction lies in the core are visited, without the
    // margin and the extra nails behind it. All elements of such a nail count, even those that lie
    // in the margin along its own direction.
    std::uint64_t count = 0;
    for (int d = 0; d < 3; ++d)
    {
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const qnvListSurface& s = refined.GetSurface(d);
        for (std::int32_t j = r.edge; j < std::min(s.GetCountV(), r.edge + r.coreCount[v]); ++j)
            for (std::int32_t i = r.edge; i < std::min(s.GetCountU(), r.edge + r.coreCount[u]); ++i)
                if (const qnvSurfaceElementList* nail = s.GetNail(i, j))
                    count += nail->size();
    }
    return count;
}
} // namespace

// Sets all that RefineSubVolume reads from its members, so no task may be running: only the
// results part is guarded by the lock. The earlier results are dropped, because their cells are
// addressed through the layout, which may have changed.
void StockRefineResimulator::SetTaskInputsForTesting(qnvEngineInterface* engine, qnvExtFieldWorkpiece* stock,
                                                     const SubVolumeLayout& layout,
                                                     std::shared_ptr<qnvSimulationList> list,
                                                     std::shared_ptr<qnvSubVolumeMoveMap> moveMap)
{
    m_engine = engine;
    m_stock = stock;
    m_layout = layout;
    m_simulationList = std::move(list);
    m_moveMap = std::move(moveMap);
    // Exclusive here, while the tasks take the same lock as shared for storing. The results array
    // is therefore not exchanged under a task that is writing a cell.
    const std::unique_lock<std::shared_mutex> guard(m_resultsLock);
    m_resultStock = stock;
    m_refinedResults = RefinedResults(layout);
    m_resultsPending.store(0);
    m_hasRefinedResults.store(false);
}

// Puts a finished container into the sub-volume's cell unless a finer one is there. The tasks hold
// m_resultsLock only as shared, so it does not keep them apart; the critical section is what makes
// the comparison and the exchange one step.
void StockRefineResimulator::StoreRefinedResult(std::int32_t x, std::int32_t y, std::int32_t z,
                                                const std::shared_ptr<PrimitivesContainer>& container,
                                                const cadcam::qn3dBoundingBox<float>* refinedBox)
{
    std::exception_ptr failure;
    // The replaced result is released after the section: freeing its storage
    // unmaps memory, which must not hold up the other tasks' stores.
    std::shared_ptr<PrimitivesContainer> replaced;
#pragma omp critical(qnStockRefineResults)
    failure = Caught(
        [&]
        {
            std::shared_ptr<PrimitivesContainer>& cell = m_refinedResults(x, y, z);
            // Only a strictly finer result is kept: with factor 8 stored, a container of factor 4
            // is dropped, while another of factor 8 replaces it.
            if (cell && cell->factor > container->factor)
                return;
            // The old pointer moves out to the variable declared outside the section, so that the
            // assignment below does not free the old container while other tasks wait.
            replaced = std::move(cell);
            cell = container;
            if (refinedBox != nullptr && qnvEngineDebug::GetInstance()->m_DebugRefine.value)
                DebugDrawRefinedSubVolume(m_stock, m_layout, *refinedBox, x, y, z, container->factor);
        });
    RethrowIf(failure);
}

// Refines one sub-volume from start to end: create and trim a fine stock, cut the moves again,
// restore border nails, compute deviations if the colouring needs them, then triangulate and
// store. The shared refinement lock is taken step by step and not held during the long recut. An
// abort throws AbortingException before anything is stored, so the earlier result stays. The
// counters in statistics are added to without a lock, so tasks running at once must not share one
// object.
void StockRefineResimulator::RefineSubVolume(const RefineTask& task, bool parallel,
                                             RefineStatistics& statistics)
{
    namespace rs = StockRefineSubVolume;
    (void)parallel;
    StockRefine& owner = *m_owner;
    qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const std::int32_t n = EngineNumberOf(m_engine);
    // A reference into the move map, used until the recut is done, so the map must not change
    // while tasks run.
    const std::vector<std::uint64_t>& moves = m_moveMap->GetMoves(task.x, task.y, task.z);
    QNV_DEBUG_LINE(L"StockRefinement(" << n << L") [" << omp_get_thread_num() << L"]: start ("
                                       << L"subVolume: " << L"[" << task.x << L"," << task.y << L"," << task.z
                                       << L"]" << L", " << L"factor: " << task.factor << L",  " << L"moves: "
                                       << moves.size() << L")");
    const Clock::time_point taskStart = Clock::now();

    // Stock initialisation.
    Clock::time_point start = Clock::now();
    // A region of exactly one sub-volume, with the end excluded.
    const std::int32_t first[3] = {task.x, task.y, task.z};
    const std::int32_t end[3] = {task.x + 1, task.y + 1, task.z + 1};
    rs::Region region;
    std::unique_ptr<qnvExtFieldWorkpiece> refined;
    {
        StockRefine::ScopedLock lock = owner.LockForRefinementShared(true);
        region = rs::ComputeRegion(*m_stock, m_layout, first, end, task.factor);
        refined = rs::CreateRefinedStock(*m_stock, region);
    }
    refined->SetCallbacks(nullptr);
    {
        StockRefine::ScopedLock lock = owner.LockForRefinementShared(true);
        rs::InitializeRefinedStock(*refined, *m_stock, m_layout, task.x, task.y, task.z);
    }
    // Read while the engine is bound and kept for the choice of the deviation step further down.
    std::int32_t drawMode = 0;
    {
        StockRefine::ScopedLock lock = owner.LockForRefinementShared(true);
        // Binding works on the engine that all tasks share, so one task at a time does it. The
        // section that joins the comparer's worker has the same name, so the two exclude each
        // other as well.
        std::exception_ptr failure;
#pragma omp critical(qnStockRefineSetUp)
        failure = Caught(
            [&]
            {
                if (m_engine == nullptr)
                    misc::ThrowNullPointerAccess();
                const qnvStockCallbacks none;
                m_engine->BindWorkpiece(*refined, none);
                refined->SetCallbacks(nullptr);
                const misc::qnAutoPointer<qnvVertexDataVisualizer>& shared = refined->GetEngineSharedData();
                if (shared.IsNull())
                    misc::ThrowNullPointerAccess();
                // Each refined stock gets a copy of the visualizer of its own in place of the
                // shared one, so that tasks running at once do not work on the same object.
                refined->SetEngineSharedData(
                    misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer(*shared)));
                // The colouring kind the refined stock's visual data carries.
                drawMode = refined->GetEngineSharedData()->GetDrawModeRef();
            });
        RethrowIf(failure);
    }
    statistics.stockInitTime += SecondsSince(start);
    if (settings.m_ExportRefined.value)
        ExportRefinedStockStandIn(*refined, IndexName("refineInit_", task));

    // After a chunk update the refined stock takes the engine stock's chunk
    // edits and numbers for its world box, healed first when the snapshot
    // asks for it.
    if (m_chunksUpdated)
    {
        qnvStockChangeRegion space;
        const cadcam::qn3dBoundingBox<float>& box = region.worldBox;
        const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
        std::copy(lo, lo + 3, space.minCorner);
        std::copy(hi, hi + 3, space.maxCorner);
        // The whole world box is marked as out of date before ChunkZoom, so that the chunks are
        // not taken from a detection made before the trimming.
        refined->GetChunkDetection().InvalidateSpace(space);
        StockRefine::ScopedLock lock = owner.LockForRefinementShared(true);
        if (m_simulationList->heal && !m_simulationList->noHeal && !refined->IsHealed())
            refined->HealStock(false, nullptr);
        // The engine stock's detection is shared by the pass's threads.
        std::exception_ptr failure;
#pragma omp critical(qnStockRefineChunkZoom)
        failure = Caught([&] { qnvChunkOperations::ChunkZoom(*m_stock, *refined, box, m_simulationList.get()); });
        RethrowIf(failure);
    }
    // After a chunk update the moves that made the sub-volume's surface go
    // first; else the move map's list as it is.
    std::vector<std::uint64_t> prepared;
    if (m_chunksUpdated)
    {
        start = Clock::now();
        StockRefine::ScopedLock lock = owner.LockForRefinementShared(true);
        prepared = rs::PrepareMoves(*m_stock, m_layout, task.x, task.y, task.z, *m_simulationList, moves,
                                    refined->ScaleByFieldMagnitude(1e-6f));
        statistics.movesPrepareTime += SecondsSince(start);
    }
    start = Clock::now();
    rs::RecutSettings recut;
    {
        // The engine's parameters are gathered into recut under the lock, so that RecutMoves can
        // run without holding it.
        StockRefine::ScopedLock lock = owner.LockForRefinementShared(true);
        const qnvParameters& parameters = *m_engine->GetParameters();
        recut.tolerances =
            qnvCollisionHandling::ToCollisionTolerances(parameters.GetEffectiveTolerances(m_stock));
        recut.safetyDistances =
            qnvCollisionHandling::ToSafetyDistances(parameters.GetSafetyDistances());
        recut.approximationTolerance = m_engine->GetCuttingTolerance();
        recut.toleranceBlock = parameters.experimentalSettings;
    }
    recut.toolMinimalTolerance = refined->ScaleByFieldMagnitude(1e-6f);
    recut.simulation = qnvMoveSimulation::SimulationSettings::FromEngine();
    recut.intersection = qnvMoveIntersection::Settings::FromEngine();
    bool aborted = false;
    // Stores the answer as well as returning it. RecutMoves stops at the first true, so after its
    // return the flag tells whether the list was cut to its end.
    recut.abortRequested = [&] { return aborted = owner.IsAbortRequested(); };
    recut.underLock = [&](const std::function<void()>& f)
    {
        StockRefine::ScopedLock lock = owner.LockForRefinementShared(true);
        f();
    };
    rs::RecutMoves(m_chunksUpdated ? prepared : moves, *refined, *m_simulationList, recut);
    // RecutMoves returns normally after an abort, with the list cut only in part. Without this
    // test the incomplete stock would be drawn and stored.
    if (aborted)
        throw StockRefine::AbortingException();
    statistics.recutTime += SecondsSince(start);
    // The refined core's nails and the border store of the engine stock,
    // whose cells are the layout's sub-volumes.
    BorderNailBox core;
    // The core follows the margin, so its nails begin at edge: 64 to 320 for an edge of 64 and a
    // factor of 4 over a full sub-volume.
    for (int a = 0; a < 3; ++a)
        core[std::size_t(a)] = RangeI(region.edge, region.edge + region.coreCount[a]);
    const BorderNailStore::Cell cell = {task.x, task.y, task.z};
    qnvExtFieldRenderManager& borders = m_stock->GetRenderManager();
    borders.SetBorderCellLayout(m_layout);
    // Bit d of the mask asks for the border nails of direction d, so a mask of 5 restores
    // directions 0 and 2. This comes before the deviations and the triangulation, so that both
    // already work with the restored nails.
    if (task.flatFaceMask != 0 && m_borderExchange)
    {
        StockRefine::ScopedLock lock = owner.LockForRefinementShared(true);
        for (std::int32_t d = 0; d < 3; ++d)
            if ((task.flatFaceMask & (1 << d)) != 0)
                RestoreBorderNails(*refined, core, task.factor, cell, d, borders.GetBorderNailStore());
    }
    if (m_refinedObserver)
        m_refinedObserver(task, *refined);
    std::int32_t lo[3], hi[3], grid[3];
    for (int a = 0; a < 3; ++a)
    {
        // Counts render sub-volumes, rounded up. Sub-volume 0 is the margin, so the core starts at
        // 1. With 322 nails, 256 of them core, and an edge of 64 the grid has 6 and hi is 5, so
        // sub-volumes 1 to 4 are drawn.
        grid[a] = (region.scalings[a].count + region.edge - 1) / region.edge;
        lo[a] = 1;
        hi[a] = std::min(grid[a], 1 + (region.coreCount[a] + region.edge - 1) / region.edge);
    }
    // Only these four draw modes need the deviation from the target; for the others the costly
    // queries are skipped and no comparison handler is required.
    if (drawMode == 2 || drawMode == 13 || drawMode == 14 || drawMode == 16)
    {
        start = Clock::now();
        StockRefine::ScopedLock lock = owner.LockForRefinementShared(true);
        misc::qnAutoPointer<qnvTargetComparisonHandler>& handler = m_engine->GetTargetComparisonHandler();
        if (handler.IsNull())
            misc::ThrowNullPointerAccess();
        // The comparer's worker is joined once, not by every task's thread at once.
        std::exception_ptr joined;
#pragma omp critical(qnStockRefineSetUp)
        joined = Caught(
            [&]
            {
                const misc::qnAutoPointer<qnvWorkpieceComparer> comparer = handler->GetComparer();
                if (!comparer.IsNull())
                    comparer->JoinWorker();
            });
        RethrowIf(joined);
        const qnvSimulationList& list = *m_simulationList;
        // Holds references to objects of this block and of the task, so it must not be kept beyond
        // the call below.
        const rs::DeviationSource deviation = [&](const float p[3], const float n[3], std::int32_t move,
                                                  std::int32_t& target)
        {
            return handler->GetPointDeviation(*refined, list, qnvWorkpieceComparer::Point(p[0], p[1], p[2]),
                                              qnvWorkpieceComparer::Point(n[0], n[1], n[2]), move, target);
        };
        // False means that the abort came in the middle, with deviations written only in part, so
        // the stock is given up and not drawn.
        if (!rs::ComputeRefinedDeviation(*refined, region, lo, hi, deviation,
                                         [&] { return owner.IsAbortRequested(); }))
            throw StockRefine::AbortingException();
        statistics.deviationTime += SecondsSince(start);
        refined->GetRenderManager().UpdateAfterCut();
    }
    if (settings.m_ExportRefined.value)
        ExportRefinedStockStandIn(*refined, IndexName("refineEnd_", task));

    // Redraw into a container of the refined core.
    start = Clock::now();
    {
        // The refinement lock is taken first and the results lock second, and both are held until
        // the container is stored. Other code that needs both should keep this order, as the
        // reverse could lead to a deadlock.
        StockRefine::ScopedLock lock = owner.LockForRefinementShared(true);
        const std::shared_lock<std::shared_mutex> results(m_resultsLock);
        // A new container for each run: it is filled completely before StoreRefinedResult puts it
        // into the results, so nobody finds a half-built one there.
        auto container = std::make_shared<PrimitivesContainer>();
        const std::int32_t index[3] = {task.x, task.y, task.z};
        PrimitivesCollector collector(container, index, grid, task.factor);
        TriangulateRefinedCore(*refined, lo, hi, collector);
        // Stores this core's border nails in the engine stock's border store, from which
        // RestoreBorderNails reads when a task has flat faces.
        if (m_borderExchange)
            StoreBorderNails(*refined, core, task.factor, cell, borders.GetBorderNailStore());
        container->coreElementCount = CountCoreElements(*refined, region);
        container->factor = task.factor;
        // Sets bit 0 and leaves other bits alone. It is set before the container is stored, and
        // also when a finer result stays in place, so it says that there may be something new, not
        // that there is.
        m_resultsPending.fetch_or(1);
        statistics.collectorTime += static_cast<float>(collector.GetCollectingTime());
        statistics.triangleCount += container->triangleList.GetTriangleCount();
        statistics.edgeCount += container->edges.GetCount();
        StoreRefinedResult(task.x, task.y, task.z, container, &region.worldBox);
    }
    statistics.redrawTime += SecondsSince(start);

    const float seconds = SecondsSince(taskStart);
    // Wall-clock time of the whole task, including waits for locks and critical sections, so it
    // can exceed the sum of the steps counted above.
    statistics.taskTime += seconds;
    QNV_DEBUG_LINE(L"StockRefinement(" << n << L") [" << omp_get_thread_num() << L"]: done after " << seconds
                                       << L" s");
}
} // namespace Ardeval
