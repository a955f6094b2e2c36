// The stock-facing steps of the selection: what the sub-volumes are drawn
// with now, which of them hold no cut material (never worth refining), and
// which meet at a plane stock face on their border (refined alike, so the
// face is drawn from both sides at one density). The box steps follow in
// SelectBoxTasks.
#include <qnArdevalCore/simulation/StockRefineSelection.h>
#include <qnArdevalCore/simulation/qnvThreadCounts.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <misc/qnThreadParams.h>

#include "StockRefineHold.h"
#include "StockRefineNails.h"

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Detection = StockRefineFeatureDetection;

// Tells whether a cut element shows up on the scanned nails of sub-volume s. The caller needs a
// single yes, so the visitor returns true at the first element stamped 4 or higher.
bool HasStampedElement(const qnvExtFieldWorkpiece& stock, const SubVolumeLayout& layout,
                       const std::int32_t s[3])
{
    std::int32_t first[3], end[3];
    for (int a = 0; a < 3; ++a)
    {
        const SubVolumeAxis& axis = layout.Get(a);
        // The third argument grows with the edge but stays at least 1: an edge of 64 gives 4, an
        // edge of 8 gives 1 because 8 / 16 is 0.
        Detection::GetScanNailRange(axis, s[a], std::max(1, axis.edge / 16), false, first[a], end[a]);
    }
    return refinenails::ForEachNail(stock, layout, first, end,
                                    [](const refinenails::NailVisit& visit)
                                    {
                                        const qnvSurfaceElement* last = visit.End();
                                        // Stopping at the first element at or above visit.hi
                                        // relies on the elements of a nail being sorted by rising
                                        // height.
                                        for (const qnvSurfaceElement* e = visit.Begin();
                                             e != last && e->height < visit.hi; ++e)
                                            if (e->vertexData.stamp >= 4)
                                                return true;
                                        return false;
                                    });
}

// Whether the border of s towards its neighbour along axis i lies on a plane
// face normal to i, as the nails of direction i see it.
bool IsFlatBorder(const qnvExtFieldWorkpiece& stock, const SubVolumeLayout& layout, const std::int32_t s[3],
                  int i, float tol)
{
    std::int32_t first[3], end[3];
    for (int a = 0; a < 3; ++a)
        Detection::GetScanNailRange(layout.Get(a), s[a], 0, true, first[a], end[a]);
    // Position of the upper border of s along i, less the field origin because it is compared with
    // element heights. With origin 0, edge 32, spacing 0.5 and s[i] = 1 the border is at 2 * 32 *
    // 0.5 = 32; a field origin of 10 makes p = 22.
    const SubVolumeAxis& axis = layout.Get(i);
    const float p = axis.scaling.origin + float((s[i] + 1) * axis.edge) * axis.scaling.spacing -
                    refinenails::FieldOrigin(stock, i);
    // The two axes across i in cyclic order, which is also the argument order of GetNail: i = 2
    // gives 0 and 1, i = 1 gives 2 and 0.
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    const qnvListSurface& surface = stock.GetSurface(i);
    for (std::int32_t b = first[i2]; b < end[i2]; ++b)
        for (std::int32_t a = first[i1]; a < end[i1]; ++a)
        {
            const qnvSurfaceElementList* nail = surface.GetNail(a, b);
            if (nail == nullptr)
                continue;
            // The lower bound here and the fabs test below form the window p - tol to p + tol. One
            // element per nail is tested, the first in that window. Its normal may point either
            // way along the nail, but must have a component 2 above 0.999 in size, which is a tilt
            // of about 2.5 degrees at most.
            const qnvSurfaceElement* e = refinenails::FirstAtOrAbove(*nail, p - tol);
            if (e != nail->data() + nail->size() && std::fabs(p - e->height) <= tol &&
                1.0f - std::fabs(e->vertexData.normal[2]) < 0.001f)
                return true;
        }
    return false;
}

// Adds up in 64 bits; the sum feeds the memory limit in SelectRefinementTasks.
std::uint64_t TriangleCount(const FieldRenderSubVolumes& render)
{
    std::uint64_t count = 0;
    for (const FieldRenderSubVolume& r : render.elements)
        count += r.triangleCount;
    return count;
}
} // namespace

// Overwrites the factors in current with those the sub-volumes are drawn with now. The shorter of
// the two lists sets the end, so surplus elements keep what they had.
void StockRefineSelection::SetCurrentFactors(const FieldRenderSubVolumes& render, Grid& current)
{
    const std::size_t n = std::min(render.elements.size(), current.elements.size());
    // A changed sub-volume counts as drawn at factor 1, whatever refineFactor still says.
    for (std::size_t k = 0; k < n; ++k)
        current.elements[k].factor = render.elements[k].changed ? 1 : render.elements[k].refineFactor;
}

void StockRefineSelection::DropUncutSubVolumes(StockRefine& owner, const qnvExtFieldWorkpiece& stock,
                                               Grid& features)
{
    for (std::size_t k = 0; k < features.elements.size(); ++k)
    {
        // Sub-volumes with another factor keep their values and are not scanned.
        if (features.elements[k].factor != 1)
            continue;
        std::int32_t s[3];
        features.CoordinatesOf(k, s[0], s[1], s[2]);
        // Taken anew for each scanned sub-volume, so the hold ends between two scans instead of
        // spanning the whole grid.
        StockRefineHold hold(owner);
        if (!HasStampedElement(stock, features.axes, s))
            features.elements[k] = StockRefineFeatureDetection::RefineValues{0, 1, 0.0f, 0.0f, 0.0f};
    }
}

// Returns a bit mask per sub-volume and fills links with the pairs that share a flat face. Both
// are indexed like the grid of layout. Unlike DropUncutSubVolumes, this keeps one hold for the
// whole scan.
std::vector<std::int32_t> StockRefineSelection::FindFlatFaces(StockRefine& owner, qnvExtFieldWorkpiece& stock,
                                                              const SubVolumeLayout& layout, FaceLinks& links)
{
    const Grid grid(layout);
    std::vector<std::int32_t> masks(grid.ElementCount(), 0);
    links = MakeFaceLinks(masks.size());
    StockRefineHold hold(owner);
    const float tol = stock.ScaleByFieldMagnitude(1e-5f);
    // Without all directions only the nails of direction 2 are searched, so only borders across
    // axis 2 can be found.
    const int firstAxis = stock.IsAllDirections() ? 0 : 2;
    for (std::size_t k = 0; k < masks.size(); ++k)
    {
        std::int32_t s[3];
        grid.CoordinatesOf(k, s[0], s[1], s[2]);
        for (int i = firstAxis; i < 3; ++i)
        {
            // The last sub-volume along i has no upper neighbour. This test must come first, as
            // the neighbour index below would leave the grid.
            if (s[i] + 1 >= layout.Get(i).count || !IsFlatBorder(stock, layout, s, i, tol))
                continue;
            std::int32_t n[3] = {s[0], s[1], s[2]};
            ++n[i];
            const std::size_t next = grid.IndexOf(n[0], n[1], n[2]);
            // The bit goes to the upper neighbour, whose lower face along i is the flat one: axis
            // 2 sets the value 4 there. The sub-volume below gets no bit for this face and is tied
            // to it through the links alone.
            masks[next] |= 1 << i;
            JoinFaceLists(links, std::int32_t(k), std::int32_t(next));
        }
    }
    return masks;
}

// Gathers the inputs of SelectBoxTasks in a fixed order: pending cuts are flushed, the current
// state is read, features are detected, uncut sub-volumes are dropped, then flat faces are linked.
std::vector<RefineTask> StockRefineSelection::SelectRefinementTasks(
    StockRefine& owner, qnvExtFieldWorkpiece& stock, const qnvSimulationList& simulationList,
    const std::vector<StockRefinedBox>& boxes, const float fieldBox[6], const SubVolumeLayout& layout,
    const FieldRenderSubVolumes* render)
{
    // Declared outside the block because render may point to it until the end of the method.
    FieldRenderSubVolumes derived(layout);
    Grid current(layout);
    {
        StockRefineHold hold(owner);
        // Comes before any reading of the stock, so that the grids below describe the stock with
        // those cuts applied.
        stock.FlushPendingCuts();
        if (render == nullptr)
        {
            derived = Detection::BuildFieldRenderSubVolumes(stock, layout);
            render = &derived;
        }
        current = Detection::CreateRefineValuesGrid(layout, *render);
        // The hold ends with this block. DropUncutSubVolumes and FindFlatFaces take their own from
        // owner.
        SetCurrentFactors(*render, current);
    }
    // A second grid from the same render data: current keeps the factors in use, while features is
    // changed by the two calls below.
    Grid features = Detection::CreateRefineValuesGrid(layout, *render);
    Detection::DetectFeatures(owner, stock, simulationList, *render, features);
    DropUncutSubVolumes(owner, stock, features);
    FaceLinks links;
    const std::vector<std::int32_t> masks = FindFlatFaces(owner, stock, layout, links);
    const StockRefineMemory::Groups groups = BuildGroups(links);
    const MemoryLimit memory =
        GetCurrentMemoryLimit(GetConfiguredThreadCount(), TriangleCount(*render));
    return SelectBoxTasks(current, features, boxes, fieldBox, masks, groups, memory);
}
} // namespace Ardeval
