/*
 * Decides which sub-volumes of the render grid are to be triangulated and hands their linear
 * indices out in batches. Begin fills the selection and must run before NextBatch; the selectors
 * differ in what they accept: the whole grid, cells cut by planes, cells over a region sorted by
 * height, or cells changed since the last drawing. They share the grid's records, so the flags set
 * in Begin are seen by later users of the grid. For the change-driven selector, End clears the
 * recorded change ranges after most kinds of pass.
 */
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnRemainingStockHeight.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <qnArdevalUtil/qnPolyLineTree.h>
#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <algorithm>
#include <climits>
#include <unordered_set>

namespace Ardeval
{
namespace
{
using Instance = qnvExtFieldRenderManager::RenderInstance;

std::int32_t Linear(const Instance::Grid& grid, std::int32_t i, std::int32_t j, std::int32_t k)
{
    return static_cast<std::int32_t>(grid.IndexOf(i, j, k));
}

// Every sub-volume with x outermost and z innermost, its uniform flag
// cleared under "EnablePunching" and re-evaluated otherwise; the visit sees
// only those that are not uniform then.
template <typename F> void VisitNonUniform(Instance& instance, const F& visit)
{
    Instance::Grid& grid = instance.subVolumes;
    // Read once, so a whole walk treats the cells alike even if the switch changes meanwhile.
    const bool punching = qnvEngineDebug::GetInstance()->m_EnablePunching.value;
    for (std::int32_t i = 0; i < grid.GetCountX(); ++i)
        for (std::int32_t j = 0; j < grid.GetCountY(); ++j)
            for (std::int32_t k = 0; k < grid.GetCountZ(); ++k)
            {
                qnBaseRenderSubVolume& r = grid(i, j, k);
                if (punching)
                    r.uniform = false;
                else
                    instance.UpdateSubVolumeUniformity(i, j, k);
                if (!r.uniform)
                    visit(i, j, k, r);
            }
}
} // namespace

// Hands out consecutive slices of the selection. With a batch size of 4, ten entries come as 4, 4
// and 2, the last one flagged; an empty selection gives 0 and the flag at once. The pointers refer
// to m_selection and hold until it is rebuilt.
std::size_t qnSubvolumeSelectorBase::NextBatch(const std::int32_t*& first, const std::int32_t*& behindLast,
                                               bool& lastBatch)
{
    const std::size_t n = std::min(kBatchSize, m_selection.size() - m_cursor);
    first = m_selection.data() + m_cursor;
    behindLast = first + n;
    m_cursor += n;
    lastBatch = m_cursor == m_selection.size();
    return n;
}

// Takes the grid as it is, without testing the cells. Clearing the uniform flags keeps the records
// in line with the selection, which treats each cell as one with a surface.
void qnAllSubvolumeSelector::Begin(bool& wholeGridSelected)
{
    wholeGridSelected = true;
    Instance::Grid& grid = m_stock->GetRenderManager().GetRenderSubVolumes().subVolumes;
    m_selection.clear();
    m_selection.reserve(grid.elements.size());
    for (std::size_t m = 0; m < grid.elements.size(); ++m)
    {
        grid[m].uniform = false;
        m_selection.push_back(static_cast<std::int32_t>(m));
    }
    m_cursor = 0;
}

// A plane cuts a box when corners lie on both sides of it. For heights 0 to 1 and an upward unit
// normal, offset 0.5 gives -0.5 and 0.5 and cuts; offset 2 leaves all corners below. No offsets
// means no cut.
bool qnPlanesSubvolumeSelector::CutByPlanes(const Box& box) const
{
    const float* n = *m_normal;
    for (const float d : *m_offsets)
    {
        bool above = false, below = false;
        // The three bits of c choose minimum or maximum per axis, which visits all eight corners.
        for (int c = 0; c < 8; ++c)
        {
            const float x = (c & 1) != 0 ? box.max.x : box.min.x;
            const float y = (c & 2) != 0 ? box.max.y : box.min.y;
            const float z = (c & 4) != 0 ? box.max.z : box.min.z;
            const float v = n[0] * x + n[1] * y + n[2] * z - d;
            // The tolerance lets a corner on the plane count for both sides, so a box that merely
            // touches the plane is selected too.
            above = above || v >= -1e-6f;
            below = below || v <= 1e-6f;
        }
        if (above && below)
            return true;
    }
    return false;
}

void qnPlanesSubvolumeSelector::Begin(bool& wholeGridSelected)
{
    wholeGridSelected = true;
    Instance& instance = m_stock->GetRenderManager().GetRenderSubVolumes();
    const Instance::Grid& grid = instance.subVolumes;
    m_selection.clear();
    // A cell missed by the planes is marked uniform, so afterwards the non-uniform cells are
    // exactly the selected ones. This is also why the uniform flags of a later pass have to be
    // evaluated anew.
    VisitNonUniform(instance,
                    [&](std::int32_t i, std::int32_t j, std::int32_t k, qnBaseRenderSubVolume& r)
                    {
                        if (CutByPlanes(SubVolumeBox(i, j, k, grid)))
                            m_selection.push_back(Linear(grid, i, j, k));
                        else
                            r.uniform = true;
                    });
    m_cursor = 0;
}

// Normal and offset are copied, but stock and region are kept as pointers and must outlive the
// selector. The two plane axes are worked out once here, as Begin projects eight corners per cell
// onto them.
qnHeightSortedSubvolumeSelector::qnHeightSortedSubvolumeSelector(qnvExtFieldWorkpiece& stock,
                                                                 const float (&normal)[3], float offset,
                                                                 const Region& region)
    : m_stock(&stock), m_normal{normal[0], normal[1], normal[2]}, m_offset(offset), m_region(&region)
{
    cadcam::qnTPoint3d<float> u, v;
    StockHeight::GetPlaneAxes(cadcam::qnTPoint3d<float>(normal[0], normal[1], normal[2]), u, v);
    m_u[0] = u.x, m_u[1] = u.y, m_u[2] = u.z;
    m_v[0] = v.x, m_v[1] = v.y, m_v[2] = v.z;
}

// Tells whether a rectangle in plane coordinates, given as minimum u, minimum v, maximum u,
// maximum v, shares area with the region. The cheap bounding box tests come first, the exact point
// and crossing tests only when some box overlaps.
bool qnHeightSortedSubvolumeSelector::MeetsRegion(const float (&b)[4]) const
{
    using P2 = cadcam::qnTPoint2d<float>;
    const Region& region = *m_region;
    bool overlaps = false;
    for (const ArdevalUtil::qnPolyLine2dTreeNode& root : region)
    {
        const auto& box = root.polyline.GetBoundingBox();
        // An unset or inverted box belongs to an outline without extent and cannot contribute.
        if (!box.IsInitialized() || box.min.x > box.max.x)
            continue;
        // A whole region within the box: it holds the region's material.
        if (box.min.x >= b[0] && box.min.y >= b[1] && box.max.x <= b[2] && box.max.y <= b[3])
            return true;
        overlaps = overlaps || (box.min.x < b[2] && b[0] < box.max.x && box.min.y < b[3] && b[1] < box.max.y);
    }
    if (!overlaps)
        return false;
    const P2 corners[4] = {P2(b[0], b[1]), P2(b[2], b[1]), P2(b[0], b[3]), P2(b[2], b[3])};
    // Catches a rectangle lying inside the region or reaching into it with a corner.
    for (const P2& c : corners)
        if (ArdevalUtil::IsPointInRegion(c, region))
            return true;
    // The corners are stored row by row, so walking around the rectangle goes 0, 1, 3, 2 and back
    // to 0; taking them in storage order would produce diagonals.
    const cadcam::qn2dLine<float> edges[4] = {
        cadcam::qn2dLine<float>(corners[0], corners[1]), cadcam::qn2dLine<float>(corners[1], corners[3]),
        cadcam::qn2dLine<float>(corners[3], corners[2]), cadcam::qn2dLine<float>(corners[2], corners[0])};
    // Needed when no corner is inside, for example when a narrow strip of the region runs straight
    // through the rectangle.
    for (const cadcam::qn2dLine<float>& e : edges)
        if (ArdevalUtil::AnyPolyLineCrosses(e, region))
            return true;
    return false;
}

// Collects the cells whose projection meets the region, each with the lowest and highest distance
// of its corners from the plane. Those distances bound what the cell can contain, which is what
// TakeBatch relies on.
void qnHeightSortedSubvolumeSelector::Begin(bool& wholeGridSelected)
{
    wholeGridSelected = false;
    Instance& instance = m_stock->GetRenderManager().GetRenderSubVolumes();
    const Instance::Grid& grid = instance.subVolumes;
    m_entries.clear();
    m_cursor = 0;
    // The uniform flags are brought up to date even when no region takes anything.
    const bool noRegion = m_region->empty();
    VisitNonUniform(instance,
                    [&](std::int32_t i, std::int32_t j, std::int32_t k, qnBaseRenderSubVolume&)
                    {
                        if (noRegion)
                            return;
                        const Box box = SubVolumeBox(i, j, k, grid);
                        // Started inverted, with huge minima and tiny maxima, so the first corner
                        // sets all the limits.
                        float planeBox[4] = {3e38f, 3e38f, -3e38f, -3e38f};
                        float low = 3e38f, high = -3e38f;
                        for (int c = 0; c < 8; ++c)
                        {
                            const float p[3] = {(c & 1) != 0 ? box.max.x : box.min.x,
                                                (c & 2) != 0 ? box.max.y : box.min.y,
                                                (c & 4) != 0 ? box.max.z : box.min.z};
                            const float pu = p[0] * m_u[0] + p[1] * m_u[1] + p[2] * m_u[2];
                            const float pv = p[0] * m_v[0] + p[1] * m_v[1] + p[2] * m_v[2];
                            planeBox[0] = std::min(planeBox[0], pu);
                            planeBox[1] = std::min(planeBox[1], pv);
                            planeBox[2] = std::max(planeBox[2], pu);
                            planeBox[3] = std::max(planeBox[3], pv);
                            // Signed height over the plane, measured along the normal.
                            const float h = m_normal[0] * p[0] + m_normal[1] * p[1] + m_normal[2] * p[2] - m_offset;
                            low = std::min(low, h);
                            high = std::max(high, h);
                        }
                        // A cell that does not rise above the threshold cannot improve on it and
                        // is left out.
                        if (MeetsRegion(planeBox) && high > m_threshold)
                            m_entries.push_back(Entry{Linear(grid, i, j, k), low, high});
                    });
    // TakeBatch depends on descending maxima, both for skipping and for stopping early.
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& a, const Entry& b) { return a.maximum > b.maximum; });
}

// Takes the entries that could still rise above the lowest point of the first one. With maximum
// and minimum pairs 10/7, 9/5 and 6/2 the floor is 7, so the first batch holds two entries and
// stops at 6; the next starts there with floor 2.
void qnHeightSortedSubvolumeSelector::TakeBatch(const std::vector<Entry>& entries, std::size_t& cursor,
                                                float threshold, std::vector<std::int32_t>& batch)
{
    // Maxima descend, so once the threshold exceeds the entry at the cursor it exceeds the later
    // ones too, and the loop runs to the end.
    while (cursor < entries.size() && threshold > entries[cursor].maximum)
        ++cursor;
    batch.clear();
    if (cursor == entries.size())
        return;
    // A flat range at the cursor takes nothing, and the empty batch ends the pass.
    const float floor = entries[cursor].minimum;
    while (cursor < entries.size() && entries[cursor].maximum > floor && batch.size() < kBatchSize)
        batch.push_back(entries[cursor++].index);
}

// The threshold is read afresh on each call, so raising it between batches can end the pass early.
// The returned pointers refer to m_batch and are invalid after the next call.
std::size_t qnHeightSortedSubvolumeSelector::NextBatch(const std::int32_t*& first, const std::int32_t*& behindLast,
                                                       bool& lastBatch)
{
    TakeBatch(m_entries, m_cursor, m_threshold, m_batch);
    lastBatch = m_cursor == m_entries.size();
    first = m_batch.data();
    behindLast = first + m_batch.size();
    return m_batch.size();
}

// The index box is copied, so a temporary may be passed; stock and target are kept as pointers.
qnRendererSubvolumeSelector::qnRendererSubvolumeSelector(qnvExtFieldWorkpiece& stock,
                                                         ArdevalUtil::qnvAbstractRendererBase* target, bool forceAll,
                                                         bool resetSentinelHint, const IndexBox& box)
    : m_stock(&stock), m_target(target), m_box{box[0], box[1], box[2]}, m_forceAll(forceAll),
      m_resetSentinelHint(resetSentinelHint)
{
}

// Full ranges on all axes, so intersecting with this box leaves the changed ranges as they are.
// The static object makes the returned reference valid for the rest of the program.
const qnRendererSubvolumeSelector::IndexBox& qnRendererSubvolumeSelector::Everything()
{
    static const IndexBox all = {RangeI::Full(), RangeI::Full(), RangeI::Full()};
    return all;
}

void qnRendererSubvolumeSelector::Begin(bool& wholeGridSelected)
{
    wholeGridSelected = false;
    qnvExtFieldRenderManager& manager = m_stock->GetRenderManager();
    Instance& instance = manager.GetRenderSubVolumes();
    Instance::Grid& grid = instance.subVolumes;
    if (m_forceAll)
    {
        // Must come before the changed ranges are read below, since a forced pass has to cover the
        // whole grid.
        manager.InvalidateAllSubVolumes();
        if (m_resetSentinelHint)
            for (qnBaseRenderSubVolume& r : grid.elements)
                r.sentinelOnly = false;
    }
    const std::int32_t counts[3] = {grid.GetCountX(), grid.GetCountY(), grid.GetCountZ()};
    std::int64_t product = 1;
    bool empty = false;
    for (int a = 0; a < 3; ++a)
    {
        // Clipping to the grid comes first: it makes the product a true cell count and keeps the
        // loops from indexing outside the grid.
        instance.changedRanges[a].Intersect(RangeI(0, counts[a]));
        product *= instance.changedRanges[a].GetSize();
        empty = empty || instance.changedRanges[a].IsEmpty();
    }
    // Judged by the changed ranges before m_box narrows them, so a restricted pass can still
    // report the whole grid.
    wholeGridSelected = product >= static_cast<std::int64_t>(grid.elements.size());
    if (empty)
        return;
    m_selection.clear();
    m_selection.reserve(static_cast<std::size_t>((instance.changedRanges[0].GetSize() + 1) *
                                                 (instance.changedRanges[1].GetSize() + 1) *
                                                 (instance.changedRanges[2].GetSize() + 1)));
    RangeI r[3];
    for (int a = 0; a < 3; ++a)
    {
        // Works on copies, so the box limits this pass without shortening the ranges recorded in
        // the instance.
        r[a] = instance.changedRanges[a];
        r[a].Intersect(m_box[a]);
    }
    if (qnvEngineDebug::GetInstance()->m_SubvolumesUpdated.value != 0)
        BeginDeferring(r);
    else
        BeginPlain(r);
    m_cursor = 0;
}

// Selects the changed cells that have a surface and removes the drawings of cells that have become
// uniform. Both outcomes are recorded in the cell's empty flag.
void qnRendererSubvolumeSelector::BeginPlain(const RangeI (&r)[3])
{
    Instance& instance = *m_stock->GetRenderManager().GetRenderInstance();
    Instance::Grid& grid = instance.subVolumes;
    const bool punching = qnvEngineDebug::GetInstance()->m_EnablePunching.value;
    for (std::int32_t i = r[0].begin; i < r[0].end; ++i)
        for (std::int32_t j = r[1].begin; j < r[1].end; ++j)
            for (std::int32_t k = r[2].begin; k < r[2].end; ++k)
            {
                qnBaseRenderSubVolume& rec = grid(i, j, k);
                if (punching)
                    rec.uniform = false;
                else
                    instance.UpdateSubVolumeUniformity(i, j, k);
                if (!rec.uniform)
                {
                    if (rec.changed)
                    {
                        // Clearing empty notes that this cell is about to own render groups, so
                        // they get deleted if it turns uniform later.
                        m_selection.push_back(Linear(grid, i, j, k));
                        rec.empty = false;
                    }
                }
                else if (!rec.empty)
                {
                    // Deletion happens once: empty is set afterwards, and later passes skip the
                    // cell until it has been selected again. Without a target the cell is still
                    // dropped from the instance.
                    if (m_target != nullptr)
                    {
                        m_target->DeleteGroup(instance.GetTriangleGroupId(i, j, k));
                        m_target->DeleteGroup(instance.GetEdgeGroupId(i, j, k));
                    }
                    instance.DropSubVolume(i, j, k);
                    rec.empty = true;
                }
                // Cleared for the visited cells alone; those outside the given ranges keep their
                // mark.
                rec.changed = false;
            }
}

// Spreads the work over several passes: changed cells reached by the last move are selected at
// once, the others wait in the manager's list, which outlives this selector.
void qnRendererSubvolumeSelector::BeginDeferring(const RangeI (&r)[3])
{
    qnvExtFieldRenderManager& manager = m_stock->GetRenderManager();
    Instance& instance = *manager.GetRenderInstance();
    Instance::Grid& grid = instance.subVolumes;
    std::vector<std::int32_t>& deferred = manager.GetDeferredList();
    const float spacing[3] = {grid.GetScaling(0).spacing, grid.GetScaling(1).spacing, grid.GetScaling(2).spacing};
    for (std::int32_t i = r[0].begin; i < r[0].end; ++i)
        for (std::int32_t j = r[1].begin; j < r[1].end; ++j)
            for (std::int32_t k = r[2].begin; k < r[2].end; ++k)
            {
                qnBaseRenderSubVolume& rec = grid(i, j, k);
                instance.UpdateSubVolumeUniformity(i, j, k);
                if (!rec.uniform && rec.changed)
                {
                    // The reach test takes the cell as its minimum corner plus the grid spacing
                    // along each axis.
                    const cadcam::qnTPoint3d<float> corner = SubVolumeBox(i, j, k, grid).min;
                    if (manager.IsSubVolumeReachedByLastMove(corner, spacing[0], spacing[1], spacing[2]))
                        m_selection.push_back(Linear(grid, i, j, k));
                    else
                        deferred.push_back(Linear(grid, i, j, k));
                }
                else if (rec.uniform)
                {
                    // The groups live where they were drawn: the caller's
                    // target when it has one; a preparation without one
                    // touches no renderer.
                    if (m_target != nullptr)
                    {
                        m_target->DeleteGroup(instance.GetTriangleGroupId(i, j, k));
                        m_target->DeleteGroup(instance.GetEdgeGroupId(i, j, k));
                    }
                    instance.DropSubVolume(i, j, k);
                }
                // Also cleared for a postponed cell, so from here on the deferred list is the only
                // record that it still needs drawing.
                rec.changed = false;
            }
    // The list is worked off when the render count is a multiple of ten, such as 0, 10 or 20.
    if (manager.GetRenderCount() % 10 == 0)
    {
        // A cell may have been deferred in several passes or be selected already. With 5 and 7
        // selected and 7, 9, 9 deferred, only one 9 is added, giving 5, 7, 9.
        std::unordered_set<std::int32_t> selected(m_selection.begin(), m_selection.end());
        for (const std::int32_t m : deferred)
            if (selected.insert(m).second)
                m_selection.push_back(m);
        deferred.clear();
    }
}

// Closes the pass by forgetting the changed ranges and resetting the triangle pool's grid, where
// the kind of pass calls for it.
void qnRendererSubvolumeSelector::End()
{
    Instance* instance = m_stock->GetRenderManager().GetRenderInstance();
    if (instance == nullptr)
        return;
    // An ordinary pass onto the instance's own renderer leaves both as they are. A forced pass,
    // one without a target or one onto another renderer goes on to clear them.
    if (!m_forceAll && m_target != nullptr && m_target == &instance->GetRenderer())
        return;
    for (RangeI& r : instance->changedRanges)
        r.SetEmpty();
    instance->GetTrianglePool().ResetSubVolumeGrid();
}
} // namespace Ardeval
