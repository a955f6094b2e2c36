/*
 * Finds the connected pieces of a stock that is held as three sets of nails, one per axis, where
 * sorted heights pair up as entry and exit of material intervals. Each interval carries a chunk id
 * at both ends. MarkChunks prepares the stock and calls MarkChunksInBox, which clears the ids,
 * joins intervals within and across directions in a disjoint-set structure, places the leftovers,
 * and finally replaces the provisional ids by set numbers. Ids are valid as elements of that
 * structure only up to this last step, so nothing may be joined after it. The number of sets is
 * the result.
 */
#include <qnArdevalCore/chunks/qnvChunkDetector.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkIdScans.h>
#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Box = cadcam::qn3dBoundingBox<float>;

std::int32_t FloorIndex(float height, const Scaling& s)
{
    return Scaling::GetFloorIndex(height, s.spacing, 0.0f);
}

bool InRange(std::int32_t k, std::int32_t begin, std::int32_t end)
{
    return k >= begin && k < end;
}

// The crossing nail at grid line k: (fixed, k) or (k, fixed).
const qnvSurfaceElementList& CrossingNail(const qnvDexelFieldView& view, bool fixedFirst, std::int32_t fixed,
                                          std::int32_t k)
{
    return fixedFirst ? qnvDexelFieldView::GetDexelListOrThrow(view, fixed, k)
                      : qnvDexelFieldView::GetDexelListOrThrow(view, k, fixed);
}

// Both ends of an interval always get the same id, because the reading code here looks at the
// entry element alone.
void SetIds(qnvSurfaceElement& entry, qnvSurfaceElement& exit, std::int32_t id)
{
    entry.vertexData.chunkId = id;
    exit.vertexData.chunkId = id;
}

// Interval (entry, exit) with a neighbour nail's window; the gap's crossing
// nails are `crossing` at `fixed`.
void JoinWithNeighbour(const qnvDetectorDirection& d, const qnvSurfaceElementList& neighbour,
                       const qnvDexelFieldView& crossing, const Scaling& gapAxis, std::int32_t n, bool fixedFirst,
                       std::int32_t fixed, qnvSurfaceElement& entry, qnvSurfaceElement& exit, qnvDsu& dsu)
{
    const Scaling& nailAxis = d.NailAxis();
    const qnvIntervalWindow w = GetIntervalWindow(neighbour, d.box->minH, d.box->maxH);
    for (std::size_t k = w.begin; k < w.end; k += 2)
    {
        const qnvSurfaceElement& je = neighbour[k];
        const qnvSurfaceElement& jx = neighbour[k + 1];
        if (!CrossesCells(je.height, jx.height, nailAxis.spacing))
            continue;
        const float lo = std::max(entry.height, je.height);
        const float hi = std::min(exit.height, jx.height);
        if (!(lo <= hi))
            continue;
        const std::int32_t kLo = FloorIndex(lo, nailAxis);
        const std::int32_t kHi = FloorIndex(hi, nailAxis);
        if (kHi < kLo + 1)
            continue;
        if (!IsGapBridged(crossing, gapAxis, n, fixedFirst, fixed, kLo + 1, kHi))
            continue;
        // Read again in each round, because an earlier round may have given this interval its id.
        // An interval without id that meets neighbours 4 and 7 first adopts 4 and then unites 4
        // with 7. A neighbour without an id changes nothing.
        const std::int32_t o = entry.vertexData.chunkId;
        const std::int32_t m = je.vertexData.chunkId;
        if (o == -1 && m != -1)
            SetIds(entry, exit, m);
        else if (o != -1 && m != -1 && o != m)
            dsu.Unite(o, m);
    }
}

// Widens an index range, clamps it to the grid and converts it to heights relative to base. With
// range 0 to 5, widening 1 and 100 lines, begin stays 0 and end becomes 6; spacing 0.5 and origin
// equal to base then give 0 to 3.
void AxisBox(const RangeI& r, const Scaling& s, float base, std::int32_t widening, std::int32_t& begin,
             std::int32_t& end, float& min, float& max)
{
    begin = std::max<std::int32_t>(0, r.begin - widening);
    // The comparison comes before the addition so that an end near INT_MAX does not overflow.
    end = std::min<std::int32_t>(s.count, r.end > INT_MAX - widening ? INT_MAX : r.end + widening);
    const float a = static_cast<float>(begin) * s.spacing + s.origin - base;
    const float b = static_cast<float>(end) * s.spacing + s.origin - base;
    // Ordered explicitly, so the bounds also hold if spacing is negative.
    min = std::min(a, b);
    max = std::max(a, b);
}

// Bundles the three views with their boxes. X, Y and Z return pointers to these members, so the
// setup must stay in place and outlive the directions. The views follow in a cycle: X nails are
// indexed by (y, z), Y nails by (z, x) and Z nails by (x, y), which is why the two crossing views
// are always the next two.
struct DetectorSetup
{
    qnvDexelFieldView x, y, z;
    DetectorBox bx, by, bz;

    qnvDetectorDirection X() const { return {&x, &y, &z, &bx}; }
    qnvDetectorDirection Y() const { return {&y, &z, &x, &by}; }
    qnvDetectorDirection Z() const { return {&z, &x, &y, &bz}; }
};

// Renumbers every nail of the range that is not a shared nail.
void RenumberRange(qnvDsu& dsu, const qnvDexelFieldView& view, const DetectorBox& box)
{
    for (std::int32_t i = box.iBegin; i < box.iEnd; ++i)
        for (std::int32_t j = box.jBegin; j < box.jEnd; ++j)
        {
            // A shared nail stands for many cells and would be renumbered once per cell, the
            // second time treating a set number as a provisional id. MarkChunksInBox renumbers the
            // default nails separately, once each, when they take part.
            if (IsSharedSentinel(view, qnvDexelFieldView::GetDexelListOrThrow(view, i, j)))
                continue;
            qnvSurfaceElementList& nail = qnvDexelFieldView::GetNailChecked(view, i, j);
            RenumberIdsInNail(dsu, nail, GetIntervalWindow(nail, box.minH, box.maxH));
        }
}

// The default nail as the detector writes it (ids only).
qnvSurfaceElementList* DefaultNail(const qnvDexelFieldView& view)
{
    // Casts away const to reach the one nail that stands for all cells using the default, so a
    // write here shows in all of them.
    return const_cast<qnvSurfaceElementList*>(&GetDefaultDexelListOrThrow(view));
}
} // namespace

// Computes each world axis once and then hands the three results to the boxes in the index order
// of their nails. Every axis uses the base offset of the nails running along it, so minH and maxH
// can be compared directly with element heights.
void ComputeDetectorBoxes(const Box& world, const qnvDexelFieldView& x, const qnvDexelFieldView& y,
                          const qnvDexelFieldView& z, std::int32_t widening, DetectorBox& boxX, DetectorBox& boxY,
                          DetectorBox& boxZ)
{
    // Z nails: first x, second y; X nails: first y, second z.
    const Scaling& sx = z.first;
    const Scaling& sy = z.second;
    const Scaling& sz = x.second;
    RangeI rx, ry, rz;
    qnFieldCoordinateScaling3d::GetIndexRangesForBox(sx, sy, sz, world, rx, ry, rz);
    std::int32_t b[3], e[3];
    float lo[3], hi[3];
    AxisBox(rx, sx, x.baseOffset, widening, b[0], e[0], lo[0], hi[0]);
    AxisBox(ry, sy, y.baseOffset, widening, b[1], e[1], lo[1], hi[1]);
    AxisBox(rz, sz, z.baseOffset, widening, b[2], e[2], lo[2], hi[2]);
    const auto fill = [&](DetectorBox& box, int first, int second, int nail) {
        box.iBegin = b[first];
        box.iEnd = e[first];
        box.jBegin = b[second];
        box.jEnd = e[second];
        box.hBegin = b[nail];
        box.hEnd = e[nail];
        box.minI = lo[first];
        box.minJ = lo[second];
        box.minH = lo[nail];
        box.maxI = hi[first];
        box.maxJ = hi[second];
        box.maxH = hi[nail];
    };
    // The arguments are first index, second index and nail axis, with 0, 1, 2 for x, y, z.
    fill(boxZ, 0, 1, 2);
    fill(boxX, 1, 2, 0);
    fill(boxY, 2, 0, 1);
}

// Returns the even-aligned index range of the intervals that touch minH to maxH; heights must be
// sorted. For heights 1, 3, 5, 8 and bounds 2 to 6 the searches give 1 and 3, which widen to 0 and
// 4, so both intervals are kept whole. Bounds 3.5 to 4.5 fall between the intervals and give an
// empty window.
qnvIntervalWindow GetIntervalWindow(const qnvSurfaceElementList& nail, float minH, float maxH)
{
    // An odd last element (a broken nail) never counts.
    const std::size_t size = nail.size() & ~std::size_t(1);
    const auto byHeight = [](const qnvSurfaceElement& e, float h) { return e.height < h; };
    std::size_t begin =
        static_cast<std::size_t>(std::lower_bound(nail.begin(), nail.begin() + size, minH, byHeight) - nail.begin());
    if (begin == size)
        return {};
    // An odd index is an exit whose interval starts below minH; stepping back includes its entry.
    begin &= ~std::size_t(1);
    const auto aboveMax = [](float h, const qnvSurfaceElement& e) { return h < e.height; };
    std::size_t end = static_cast<std::size_t>(
        std::upper_bound(nail.begin() + begin, nail.begin() + size, maxH, aboveMax) - nail.begin());
    if (end <= begin)
        return {};
    // Cannot pass the end, since begin and size are both even.
    if ((end - begin) % 2 != 0)
        ++end;
    return {begin, end};
}

// Tells whether an interval reaches over a grid line. Anything clearly longer than one spacing
// must, so the index comparison matters only for short ones: with spacing 1, 2.8 to 3.1 crosses
// and 2.1 to 2.9 does not.
bool CrossesCells(float entry, float exit, float spacing)
{
    return exit - entry > 1.1f * spacing ||
           Scaling::GetFloorIndex(entry, spacing, 0.0f) != Scaling::GetFloorIndex(exit, spacing, 0.0f);
}

// Compares addresses, not contents: a cell's own nail that happens to equal the default is not
// shared.
bool IsSharedSentinel(const qnvDexelFieldView& view, const qnvSurfaceElementList& nail)
{
    return &nail == view.surface->GetDefaultNail() || &nail == view.surface->GetEmptyNail();
}

// Looks only at the lower neighbour, so a pair of cells is met once, from its higher side. A
// neighbour outside the box is left alone, since its ids are not part of this detection.
void JoinWithNeighbourOnFirstAxis(const qnvDetectorDirection& d, std::int32_t i, std::int32_t j,
                                  qnvSurfaceElement& entry, qnvSurfaceElement& exit, qnvDsu& dsu)
{
    if (!InRange(i - 1, d.box->iBegin, d.box->iEnd))
        return;
    const qnvSurfaceElementList& neighbour = qnvDexelFieldView::GetDexelListOrThrow(*d.own, i - 1, j);
    JoinWithNeighbour(d, neighbour, *d.first, d.own->first, i, true, j, entry, exit, dsu);
}

void JoinWithNeighbourOnSecondAxis(const qnvDetectorDirection& d, std::int32_t i, std::int32_t j,
                                   qnvSurfaceElement& entry, qnvSurfaceElement& exit, qnvDsu& dsu)
{
    if (!InRange(j - 1, d.box->jBegin, d.box->jEnd))
        return;
    const qnvSurfaceElementList& neighbour = qnvDexelFieldView::GetDexelListOrThrow(*d.own, i, j - 1);
    JoinWithNeighbour(d, neighbour, *d.second, d.own->second, j, false, i, entry, exit, dsu);
}

// True as soon as one crossing nail between k0 and k1, both included, has a single interval
// covering the whole gap from grid line n - 1 to n. Two intervals that together reach both sides
// but leave a hole do not count.
bool IsGapBridged(const qnvDexelFieldView& crossing, const Scaling& axis, std::int32_t n, bool fixedFirst,
                  std::int32_t fixed, std::int32_t k0, std::int32_t k1)
{
    const float c1 = static_cast<float>(n - 1) * axis.spacing + axis.origin - crossing.baseOffset;
    const float c2 = static_cast<float>(n) * axis.spacing + axis.origin - crossing.baseOffset;
    const float lo = std::min(c1, c2);
    const float hi = std::max(c1, c2);
    const auto byHeight = [](const qnvSurfaceElement& e, float h) { return e.height < h; };
    for (std::int32_t k = k0; k <= k1; ++k)
    {
        const qnvSurfaceElementList& nail = fixedFirst ? qnvDexelFieldView::GetNailChecked(crossing, fixed, k)
                                                       : qnvDexelFieldView::GetNailChecked(crossing, k, fixed);
        const auto at = std::lower_bound(nail.begin(), nail.end(), hi, byHeight);
        if (at == nail.end())
            continue;
        const std::size_t index = static_cast<std::size_t>(at - nail.begin());
        // An odd index means the element found is an exit at or above hi, so its entry lies before
        // it. For a gap from 2 to 3, an interval 1.5 to 3 passes, while heights 0, 2.4, 2.6, 5
        // find exit 5 with entry 2.6 and fail.
        if (index % 2 == 1 && nail[index - 1].height <= lo)
            return true;
    }
    return false;
}

// Carries an interval's id over to the crossing intervals that meet it. An interval that has no id
// yet has nothing to pass on and is skipped.
void JoinCrossingIntervals(const qnvDetectorDirection& d, std::int32_t i, std::int32_t j,
                           const qnvSurfaceElement& entry, const qnvSurfaceElement& exit, bool viaFirst,
                           qnvDsu& dsu)
{
    const std::int32_t id = entry.vertexData.chunkId;
    if (id == -1)
        return;
    const qnvDexelFieldView& crossing = viaFirst ? *d.first : *d.second;
    const Scaling& axis = viaFirst ? d.own->first : d.own->second;
    const std::int32_t index = viaFirst ? i : j;
    const std::int32_t fixed = viaFirst ? j : i;
    const float position = static_cast<float>(index) * axis.spacing + axis.origin - crossing.baseOffset;
    const Scaling& nailAxis = d.NailAxis();
    // Visits the grid lines above the entry up to and including the exit, limited to the box: with
    // spacing 1, 2.3 to 5.7 visits 3, 4 and 5. The INT_MAX test below keeps the added 1 from
    // overflowing.
    const std::int32_t kBegin = std::max(FloorIndex(entry.height, nailAxis) + 1, d.box->hBegin);
    const std::int32_t kExit = FloorIndex(exit.height, nailAxis);
    const std::int32_t kEnd = std::min(d.box->hEnd, kExit == INT_MAX ? INT_MAX : kExit + 1);
    const auto byHeight = [](const qnvSurfaceElement& e, float h) { return e.height < h; };
    for (std::int32_t k = kBegin; k < kEnd; ++k)
    {
        const qnvSurfaceElementList& nail = CrossingNail(crossing, viaFirst, fixed, k);
        const auto at = std::lower_bound(nail.begin(), nail.end(), position, byHeight);
        if (at == nail.end())
            continue;
        const std::size_t e = static_cast<std::size_t>(at - nail.begin());
        // An even index is an entry at or above position, so the point lies outside the material
        // or exactly on an entry. For an interval from 2 to 5, position 5 counts and position 2
        // does not.
        if (e % 2 == 0)
            continue;
        const std::int32_t m = nail[e - 1].vertexData.chunkId;
        if (m == -1)
        {
            // Writing an id into a shared nail would give it to every cell that uses that nail,
            // connected or not.
            if (IsSharedSentinel(crossing, nail))
                continue;
            qnvSurfaceElementList& own = viaFirst ? qnvDexelFieldView::GetNailChecked(crossing, fixed, k)
                                                  : qnvDexelFieldView::GetNailChecked(crossing, k, fixed);
            SetIds(own[e - 1], own[e], id);
            continue;
        }
        dsu.Unite(id, m);
        // With a single set left, further unions cannot change anything.
        if (dsu.setCount == 1)
            break;
    }
}

// Puts all intervals of this direction that still have no id into one common set, whether or not
// they touch. Returns whether such a set was needed.
bool AssignLeftoverIntervals(qnvDsu& dsu, const qnvDexelFieldView& view, const DetectorBox& box)
{
    std::int32_t set = -1;
    for (std::int32_t i = box.iBegin; i < box.iEnd; ++i)
        for (std::int32_t j = box.jBegin; j < box.jEnd; ++j)
        {
            qnvSurfaceElementList& nail = qnvDexelFieldView::GetNailChecked(view, i, j);
            const qnvIntervalWindow w = GetIntervalWindow(nail, box.minH, box.maxH);
            for (std::size_t k = w.begin; k < w.end; k += 2)
            {
                if (nail[k].vertexData.chunkId != -1)
                    continue;
                // Made on the first interval that needs it: an empty
                // leftover set would count as a chunk.
                if (set == -1)
                    set = dsu.MakeSet();
                SetIds(nail[k], nail[k + 1], set);
            }
        }
    return set != -1;
}

// Replaces provisional ids by final set numbers, so it must run after NumberSets and only once per
// nail. Intervals with id -1 stay as they are.
void RenumberIdsInNail(qnvDsu& dsu, qnvSurfaceElementList& nail, const qnvIntervalWindow& window)
{
    for (std::size_t k = window.begin; k < window.end; k += 2)
    {
        const std::int32_t id = nail[k].vertexData.chunkId;
        if (id != -1)
            SetIds(nail[k], nail[k + 1], dsu.GetSetNumber(id));
    }
}

std::int64_t qnvChunkDetector::MarkChunks(qnvExtFieldWorkpiece& stock, std::uint8_t mergeMode, bool incremental)
{
    const qnvDurationLogger duration("Ardeval::qnvChunkDetector::MarkChunks");
    // The short way is open only for an incremental call on a stock that is still a box; otherwise
    // the surface is updated and healed before its nails are read.
    const bool quickPath = incremental && stock.IsBoxStock();
    if (!quickPath)
    {
        stock.GetRenderManager().UpdateAfterCut();
        stock.HealStock(false, nullptr);
        // Their answers would let the cells at the default nails form one
        // set whatever their connectivity: the detection below un-shares
        // them instead, so the flag stays clear.
        for (int direction : {2, 1, 0})
            MarkMaxInitializedChunk(stock, direction);
    }
    const qnvWorkpiece::Point origin = stock.GetFieldOrigin();
    const qnvWorkpiece::Point far = origin + stock.GetSize();
    // The corners are sorted per axis, so a negative size still yields a proper box.
    const Box world(qnvWorkpiece::Point(std::min(origin.x, far.x), std::min(origin.y, far.y),
                                        std::min(origin.z, far.z)),
                    qnvWorkpiece::Point(std::max(origin.x, far.x), std::max(origin.y, far.y),
                                        std::max(origin.z, far.z)));
    return MarkChunksInBox(stock, world, mergeMode, quickPath, false);
}

std::int64_t qnvChunkDetector::MarkChunksInBox(qnvExtFieldWorkpiece& stock, const Box& box, std::uint8_t mergeMode,
                                               bool quickPath, bool defaultsReset)
{
    DetectorSetup s;
    s.z = qnvDexelFieldView::CreateForNailDir2(stock);
    s.y = qnvDexelFieldView::CreateForNailDir1(stock);
    s.x = qnvDexelFieldView::CreateForNailDir0(stock);
    if (quickPath)
    {
        qnvSurfaceElementList* defaults[3] = {DefaultNail(s.z), DefaultNail(s.y), DefaultNail(s.x)};
        // When each default nail holds exactly one interval, the whole stock is reported as one
        // chunk by writing id 1 to these three nails. If any has another size, the full detection
        // runs even on the quick path.
        if (defaults[0]->size() == 2 && defaults[1]->size() == 2 && defaults[2]->size() == 2)
        {
            for (qnvSurfaceElementList* nail : defaults)
                SetIds((*nail)[0], (*nail)[1], 1);
            return 1;
        }
    }
    ComputeDetectorBoxes(box, s.x, s.y, s.z, 1, s.bx, s.by, s.bz);
    qnvDsu dsu;
    std::int32_t counts[3] = {0, 0, 0};
    // Old ids must go first: every later step takes an id other than -1 as an element of the new
    // disjoint-set structure.
    ClearChunkIdsInRange(s.z, s.bz, !defaultsReset, counts[0]);
    ClearChunkIdsInRange(s.y, s.by, !defaultsReset, counts[1]);
    ClearChunkIdsInRange(s.x, s.bx, !defaultsReset, counts[2]);
    const bool defaultCells = counts[0] != 0 || counts[1] != 0 || counts[2] != 0;
    const bool sharedDefaults = defaultsReset && defaultCells;
    if (sharedDefaults)
    {
        // Set 0 is reserved for the shared default nails and has to be the first one made; the ids
        // those nails already carry are then united with it.
        if (dsu.MakeSet() != 0)
            throw misc::qnException(0, L"First id not matching in qnvChunkDetector!");
        for (const qnvDexelFieldView* view : {&s.x, &s.y, &s.z})
        {
            const qnvSurfaceElementList& nail = GetDefaultDexelListOrThrow(*view);
            if (!nail.empty() && nail[0].vertexData.chunkId != -1)
                dsu.Unite(0, nail[0].vertexData.chunkId);
        }
    }
    const qnvDetectorDirection z = s.Z(), x = s.X(), y = s.Y();
    ConnectIntervalsInRange(dsu, z);
    ConnectIntervalsInRange(dsu, x);
    ConnectIntervalsInRange(dsu, y);
    ConnectDirectionsBySampling(dsu, z);
    if (qnvEngineDebug::GetInstance()->m_MarkPartsMergeSmall.value)
    {
        // Taken before any merging, so that all three passes compare against the same size even if
        // one of them adds elements.
        const std::int32_t sizeBefore = dsu.GetSize();
        const bool mergeAll = mergeMode == 0;
        qnvCellPointQueue queue;
        MergeSmallIntervals(dsu, sizeBefore, z, mergeAll, queue);
        MergeSmallIntervals(dsu, sizeBefore, x, mergeAll, queue);
        MergeSmallIntervals(dsu, sizeBefore, y, mergeAll, queue);
    }
    else
    {
        AssignLeftoverIntervals(dsu, s.z, s.bz);
        AssignLeftoverIntervals(dsu, s.y, s.by);
        AssignLeftoverIntervals(dsu, s.x, s.bx);
    }
    // Numbering waits until all unions are done, because a later union would make numbers already
    // written to the nails wrong.
    dsu.NumberSets();
    RenumberRange(dsu, s.z, s.bz);
    RenumberRange(dsu, s.x, s.bx);
    RenumberRange(dsu, s.y, s.by);
    if (sharedDefaults)
    {
        const std::pair<const qnvDexelFieldView*, const DetectorBox*> defaults[3] = {
            {&s.z, &s.bz}, {&s.x, &s.bx}, {&s.y, &s.by}};
        for (const auto& d : defaults)
        {
            qnvSurfaceElementList& nail = *DefaultNail(*d.first);
            RenumberIdsInNail(dsu, nail, GetIntervalWindow(nail, d.second->minH, d.second->maxH));
        }
    }
    return dsu.setCount;
}

// Resets the ids on the default nail of one direction to 0 and reports whether the render grid has
// at least one sub-volume along each of the other two axes. For direction 2 these are x and y.
// MarkChunks wants only the reset and ignores the answer.
bool qnvChunkDetector::MarkMaxInitializedChunk(qnvExtFieldWorkpiece& stock, int direction)
{
    const qnvDurationLogger duration("Ardeval::qnvChunkDetector::MarkMaxInitializedChunk");
    const qnvDexelFieldView view = qnvDexelFieldView::Create(stock.GetSurface(direction));
    for (qnvSurfaceElement& e : *DefaultNail(view))
        e.vertexData.chunkId = 0;
    const qnvFieldRenderSubVolumes3d<>& grid = stock.GetRenderManager().GetRenderSubVolumes().subVolumes;
    const std::int32_t counts[3] = {grid.GetCountX(), grid.GetCountY(), grid.GetCountZ()};
    return counts[(direction + 1) % 3] >= 1 && counts[(direction + 2) % 3] >= 1;
}

std::int64_t MarkChunksOfStock(qnvWorkpiece& stock, std::uint8_t mergeMode, bool incremental)
{
    auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
    // The detector needs the extended field stock and a spindle that is off. The cast yields null
    // for other stock types, so the null test has to precede the spindle query.
    if (qnvEngineDebug::GetInstance()->m_EnableDSU.value && ext != nullptr && !ext->GetTurningSpindleState().IsOn())
    {
        const std::int64_t count = qnvChunkDetector::MarkChunks(*ext, mergeMode, incremental);
        // The count is also stored in the stock's chunk detection, so it can be used there without
        // another run.
        stock.GetChunkDetection().SetOlderDetectionCount(count);
        return count;
    }
    qnvChunkOperations::MarkChunks(stock, mergeMode != 0, Box());
}
} // namespace Ardeval
