/*
 * Scans the nails of a box in a three-direction stock to collect, count, clear, assign and join
 * chunk ids. A scan walks a range of (i, j) nails and cuts a nail to the box's height window; the
 * interval scans then take elements in pairs, entry at k and exit at k + 1. Joins go into a qnvDsu
 * passed in by the caller while the ids stay in the elements, so an id has to go through Find
 * before it names a merged chunk. The border scan joins nothing and only records pairs of ids that
 * touch across the box's sides.
 */
#include <qnArdevalCore/chunks/qnvChunkIdScans.h>

#include <qnArdevalCore/chunks/qnvSectionCellWalk.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
using Box = cadcam::qn3dBoundingBox<float>;

// Calls f(i, j) for every nail of the range, i outer.
template <class F>
void ForEachNail(const DetectorBox& range, F&& f)
{
    // End indices are exclusive, so an empty range calls nothing. A return inside f ends only that
    // nail, not the scan.
    for (std::int32_t i = range.iBegin; i < range.iEnd; ++i)
        for (std::int32_t j = range.jBegin; j < range.jEnd; ++j)
            f(i, j);
}

// Views and ranges of the three nail directions for one box. X(), Y() and Z() return pointers into
// this object, so it must outlive them. The axes go round in a cycle: x, y, z, then y, z, x, then
// z, x, y.
struct StockDirections
{
    qnvDexelFieldView x, y, z;
    DetectorBox bx, by, bz;

    StockDirections(qnvExtFieldWorkpiece& stock, const Box& box)
        : x(qnvDexelFieldView::CreateForNailDir0(stock)), y(qnvDexelFieldView::CreateForNailDir1(stock)),
          z(qnvDexelFieldView::CreateForNailDir2(stock))
    {
        ComputeDetectorBoxes(box, x, y, z, 1, bx, by, bz);
    }
    qnvDetectorDirection X() const { return {&x, &y, &z, &bx}; }
    qnvDetectorDirection Y() const { return {&y, &z, &x, &by}; }
    qnvDetectorDirection Z() const { return {&z, &x, &y, &bz}; }
};
} // namespace

const qnvSurfaceElementList& GetDefaultDexelListOrThrow(const qnvDexelFieldView& view)
{
    const qnvSurfaceElementList* nail = view.surface != nullptr ? view.surface->GetDefaultNail() : nullptr;
    if (nail == nullptr)
        throw misc::qnException(0, L"Could not get dexel from dexelfield! Coordinates out of range!");
    return *nail;
}

// One set takes the ids of all three directions, so {1, 2}, {2, 3} and {2} give 3. Ids count as
// stored, without a Find, so two joined ids are still two.
std::size_t CountChunkIdsInBox(qnvExtFieldWorkpiece& stock, const Box& box)
{
    const StockDirections s(stock, box);
    std::set<std::int32_t> ids;
    CollectChunkIdsInRange(s.z, s.bz, ids);
    CollectChunkIdsInRange(s.y, s.by, ids);
    CollectChunkIdsInRange(s.x, s.bx, ids);
    return ids.size();
}

// Adds to ids without clearing it, which lets the box count call this once per direction. -1 marks
// an interval without an id and is left out.
void CollectChunkIdsInRange(const qnvDexelFieldView& view, const DetectorBox& range, std::set<std::int32_t>& ids)
{
    ForEachNail(range, [&](std::int32_t i, std::int32_t j) {
        const qnvSurfaceElementList& nail = qnvDexelFieldView::GetNailChecked(view, i, j);
        const qnvIntervalWindow w = GetIntervalWindow(nail, range.minH, range.maxH);
        for (std::size_t k = w.begin; k < w.end; k += 2)
            if (nail[k].vertexData.chunkId != -1)
                ids.insert(nail[k].vertexData.chunkId);
    });
}

// Counts are keyed by the roots at the time of the call; after later joins Find may return other
// roots than these keys.
void CountIntervalsPerChunk(qnvDsu& dsu, const qnvDexelFieldView& view, const DetectorBox& range,
                            qnvChunkIntervalCounts& counts)
{
    counts.clear();
    // A negative setCount would turn into a huge size_t, hence the clamp at 0.
    counts.reserve(static_cast<std::size_t>(std::max(0, dsu.setCount)));
    ForEachNail(range, [&](std::int32_t i, std::int32_t j) {
        const qnvSurfaceElementList& nail = qnvDexelFieldView::GetDexelListOrThrow(view, i, j);
        const qnvIntervalWindow w = GetIntervalWindow(nail, range.minH, range.maxH);
        for (std::size_t k = w.begin; k < w.end; k += 2)
            if (nail[k].vertexData.chunkId != -1)
                ++counts[dsu.Find(nail[k].vertexData.chunkId)];
    });
}

// defaults counts the nails that are the default list itself, recognised by address and not by
// content. It stays 0 with includeSentinels, where no nail is skipped. A view without a default
// nail throws even for an empty range.
void ClearChunkIdsInRange(const qnvDexelFieldView& view, const DetectorBox& range, bool includeSentinels,
                          std::int32_t& defaults)
{
    defaults = 0;
    const qnvSurfaceElementList* defaultNail = &GetDefaultDexelListOrThrow(view);
    ForEachNail(range, [&](std::int32_t i, std::int32_t j) {
        const qnvSurfaceElementList& read = qnvDexelFieldView::GetDexelListOrThrow(view, i, j);
        if (!includeSentinels && IsSharedSentinel(view, read))
        {
            if (&read == defaultNail)
                ++defaults;
            return;
        }
        qnvSurfaceElementList& nail = qnvDexelFieldView::GetNailChecked(view, i, j);
        const qnvIntervalWindow w = GetIntervalWindow(nail, range.minH, range.maxH);
        // Steps by one, unlike the pair loops, so entry and exit both lose their id.
        for (std::size_t k = w.begin; k < w.end; ++k)
            nail[k].vertexData.chunkId = -1;
    });
}

void ConnectIntervalsInRange(qnvDsu& dsu, const qnvDetectorDirection& d)
{
    const DetectorBox& range = *d.box;
    const float spacing = d.NailAxis().spacing;
    ForEachNail(range, [&](std::int32_t i, std::int32_t j) {
        if (IsSharedSentinel(*d.own, qnvDexelFieldView::GetDexelListOrThrow(*d.own, i, j)))
            return;
        qnvSurfaceElementList& nail = qnvDexelFieldView::GetNailChecked(*d.own, i, j);
        const qnvIntervalWindow w = GetIntervalWindow(nail, range.minH, range.maxH);
        for (std::size_t k = w.begin; k < w.end; k += 2)
        {
            qnvSurfaceElement& entry = nail[k];
            qnvSurfaceElement& exit = nail[k + 1];
            // Intervals that cross no cell boundary are passed over and keep the id they came
            // with.
            if (!CrossesCells(entry.height, exit.height, spacing))
                continue;
            JoinWithNeighbourOnFirstAxis(d, i, j, entry, exit, dsu);
            JoinWithNeighbourOnSecondAxis(d, i, j, entry, exit, dsu);
            // Both joins run first, and only an interval they leave at -1 opens a set of its own.
            // Making the set earlier would add one for intervals that a neighbour supplies with an
            // id.
            if (entry.vertexData.chunkId == -1)
            {
                const std::int32_t id = dsu.MakeSet();
                entry.vertexData.chunkId = id;
                exit.vertexData.chunkId = id;
            }
        }
    });
}

// Joins crossing intervals from a sample, about one in fifty per chunk, and returns how many were
// tested. A chunk with fewer than 100 intervals has step 1 and is tested in full.
std::size_t ConnectDirectionsBySampling(qnvDsu& dsu, const qnvDetectorDirection& d)
{
    const DetectorBox& range = *d.box;
    qnvChunkIntervalCounts counts;
    CountIntervalsPerChunk(dsu, *d.own, range, counts);
    qnvChunkIntervalCounts visits;
    // A frozen copy: the joins below change the roots in dsu, while counts and visits stay keyed
    // by the roots from before the first join.
    qnvDsu roots = dsu;
    std::size_t tested = 0;
    for (std::int32_t i = range.iBegin; i < range.iEnd; ++i)
        for (std::int32_t j = range.jBegin; j < range.jEnd; ++j)
        {
            const qnvSurfaceElementList& nail = qnvDexelFieldView::GetDexelListOrThrow(*d.own, i, j);
            const qnvIntervalWindow w = GetIntervalWindow(nail, range.minH, range.maxH);
            for (std::size_t k = w.begin; k < w.end; k += 2)
            {
                // With one set left no join can change anything, so the scan stops early.
                if (dsu.setCount == 1)
                    return tested;
                const std::int32_t r = roots.Find(nail[k].vertexData.chunkId);
                const auto found = counts.find(r);
                const std::uint64_t count = found == counts.end() ? 0u : static_cast<std::uint64_t>(found->second);
                // 520 intervals give 0.02 * 520 = 10.4, cut to 10, so each tenth visit to that
                // chunk is tested. A root missing from counts gets step 1.
                const std::uint64_t step =
                    std::max<std::uint64_t>(1u, static_cast<std::uint64_t>(0.02 * static_cast<double>(count)));
                std::int64_t& visited = visits[r];
                if (static_cast<std::uint64_t>(++visited) < step)
                    continue;
                visited = 0;
                ++tested;
                JoinCrossingIntervals(d, i, j, nail[k], nail[k + 1], true, dsu);
                JoinCrossingIntervals(d, i, j, nail[k], nail[k + 1], false, dsu);
            }
        }
    return tested;
}

void MergeSmallIntervals(qnvDsu& dsu, std::int32_t sizeBefore, const qnvDetectorDirection& d, bool mergeAll,
                         qnvCellPointQueue& queue)
{
    const DetectorBox& range = *d.box;
    // With spacing 0.5 the limit is 1.05: an interval from 3.0 to 4.0 is handed on, one from 3.0
    // to 4.5 is not.
    const float limit = 2.1f * d.NailAxis().spacing;
    ForEachNail(range, [&](std::int32_t i, std::int32_t j) {
        if (IsSharedSentinel(*d.own, qnvDexelFieldView::GetDexelListOrThrow(*d.own, i, j)))
            return;
        qnvSurfaceElementList& nail = qnvDexelFieldView::GetNailChecked(*d.own, i, j);
        const qnvIntervalWindow w = GetIntervalWindow(nail, range.minH, range.maxH);
        const qnvSmallPartRows rows = qnvSmallPartRows::Create(d, i, j);
        for (std::size_t k = w.begin; k < w.end; k += 2)
            if (nail[k + 1].height - nail[k].height <= limit)
                MergeSmallInterval(i, j, d, nail[k], nail[k + 1], rows, dsu, sizeBefore, queue, mergeAll);
    });
}

void CollectBoxBorderIntervals(qnvExtFieldWorkpiece& stock, const Box& box, qnvChunkIdPairs& pairs)
{
    const StockDirections s(stock, box);
    ScanBorderFaces(pairs, s.Z());
    ScanBorderFaces(pairs, s.X());
    ScanBorderFaces(pairs, s.Y());
}

// Walks the nails on the four sides of the range, each looking one cell outwards. For i from 4 to
// 8, end exclusive, row 4 looks to 3 and row 7 to 8. A corner nail is scanned once per axis, and
// in a range one nail wide the same nail looks both ways.
void ScanBorderFaces(qnvChunkIdPairs& pairs, const qnvDetectorDirection& d)
{
    const DetectorBox& range = *d.box;
    // Without this test the scans below could read nails at iBegin or jBegin that are not part of
    // the range.
    if (range.iBegin >= range.iEnd || range.jBegin >= range.jEnd)
        return;
    const float spacing = d.NailAxis().spacing;
    const auto scan = [&](std::int32_t i, std::int32_t j, int axis, int side) {
        const qnvSurfaceElementList& nail = qnvDexelFieldView::GetDexelListOrThrow(*d.own, i, j);
        const qnvIntervalWindow w = GetIntervalWindow(nail, range.minH, range.maxH);
        for (std::size_t k = w.begin; k < w.end; k += 2)
            if (CrossesCells(nail[k].height, nail[k + 1].height, spacing))
                ScanSideNeighbour(pairs, d, i, j, axis, side, nail[k], nail[k + 1]);
    };
    for (std::int32_t j = range.jBegin; j < range.jEnd; ++j)
        scan(range.iBegin, j, 0, -1);
    for (std::int32_t j = range.jBegin; j < range.jEnd; ++j)
        scan(range.iEnd - 1, j, 0, +1);
    for (std::int32_t i = range.iBegin; i < range.iEnd; ++i)
        scan(i, range.jBegin, 1, -1);
    for (std::int32_t i = range.iBegin; i < range.iEnd; ++i)
        scan(i, range.jEnd - 1, 1, +1);
}

// Pairs the id of an interval inside the box with those it touches in the nail next door; the
// inner id comes first in the pair.
void ScanSideNeighbour(qnvChunkIdPairs& pairs, const qnvDetectorDirection& d, std::int32_t i, std::int32_t j,
                       int axis, int side, const qnvSurfaceElement& entry, const qnvSurfaceElement& exit)
{
    const bool alongFirst = axis == 0;
    const ArdevalUtil::qnFieldCoordinateScaling& gapAxis = alongFirst ? d.own->first : d.own->second;
    const std::int32_t inside = alongFirst ? i : j;
    const std::int32_t outside = inside + (side < 0 ? -1 : 1);
    // The box may end at the edge of the field, where there is no neighbour.
    if (outside < 0 || outside >= gapAxis.count)
        return;
    const qnvSurfaceElementList& nail = alongFirst ? qnvDexelFieldView::GetDexelListOrThrow(*d.own, outside, j)
                                                   : qnvDexelFieldView::GetDexelListOrThrow(*d.own, i, outside);
    const ArdevalUtil::qnFieldCoordinateScaling& nailAxis = d.NailAxis();
    const qnvIntervalWindow w = GetIntervalWindow(nail, d.box->minH, d.box->maxH);
    for (std::size_t k = w.begin; k < w.end; k += 2)
    {
        const float lo = std::max(entry.height, nail[k].height);
        const float hi = std::min(exit.height, nail[k + 1].height);
        // The negated form skips a NaN bound too. An overlap of a single point passes here and
        // falls at the cell test.
        if (!(lo <= hi))
            continue;
        const std::int32_t kLo = ArdevalUtil::qnFieldCoordinateScaling::GetFloorIndex(lo, nailAxis.spacing, 0.0f);
        const std::int32_t kHi = ArdevalUtil::qnFieldCoordinateScaling::GetFloorIndex(hi, nailAxis.spacing, 0.0f);
        // The overlap must reach into another cell along the nail. With spacing 1, 2.3 to 4.6
        // gives kLo 2 and kHi 4, so indices 3 to 4 are checked; 2.3 to 2.9 gives 2 and 2 and is
        // dropped.
        if (kHi < kLo + 1)
            continue;
        // The larger index names the gap, so the one between cells 3 and 4 is 4 from whichever
        // side it is reached.
        const bool bridged = alongFirst
                                 ? IsGapBridged(*d.first, gapAxis, std::max(inside, outside), true, j, kLo + 1, kHi)
                                 : IsGapBridged(*d.second, gapAxis, std::max(inside, outside), false, i, kLo + 1, kHi);
        if (bridged)
            pairs.emplace(entry.vertexData.chunkId, nail[k].vertexData.chunkId);
    }
}
} // namespace Ardeval
