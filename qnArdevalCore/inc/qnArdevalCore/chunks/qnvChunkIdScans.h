#pragma once
// The scans of the chunk detector over the nails of one direction inside a
// box: checked nail access, the chunk ids found, the intervals per chunk,
// clearing ids, the labelling pass, the sampled crossing joins, the
// hand-over of short intervals to the small-part merge and the id pairs
// across the box's sides. Each reads only the intervals of a nail's window
// (GetIntervalWindow); the caller's thread, no locks.
#include <qnArdevalCore/chunks/qnvChunkDetector.h>
#include <qnArdevalCore/turning/qnvCellPointPairing.h>

#include <boost/unordered_map.hpp>

#include <cstddef>
#include <cstdint>
#include <set>

namespace Ardeval
{
// The shared default nail; "Could not get dexel from dexelfield!
// Coordinates out of range!" when the surface has none.
const qnvSurfaceElementList& GetDefaultDexelListOrThrow(const qnvDexelFieldView& view);

using qnvChunkIdPairs = boost::unordered_map<std::int32_t, std::int32_t>;
using qnvChunkIntervalCounts = boost::unordered_map<std::int32_t, std::int64_t>;

// Distinct ids in the box (widened by one nail) over the three directions.
std::size_t CountChunkIdsInBox(qnvExtFieldWorkpiece& stock, const cadcam::qn3dBoundingBox<float>& box);
// Cells of the range at a shared nail get their own copy.
void CollectChunkIdsInRange(const qnvDexelFieldView& view, const DetectorBox& range, std::set<std::int32_t>& ids);
// Per root of the union-find.
void CountIntervalsPerChunk(qnvDsu& dsu, const qnvDexelFieldView& view, const DetectorBox& range,
                            qnvChunkIntervalCounts& counts);
// Ids -1; without includeSentinels the shared default and empty nails are
// left alone and `defaults` counts the cells at the default nail, with it
// every such cell gets its own copy first.
void ClearChunkIdsInRange(const qnvDexelFieldView& view, const DetectorBox& range, bool includeSentinels,
                          std::int32_t& defaults);
// The labelling pass: every interval that crosses cells joins its previous
// neighbours or opens a set.
void ConnectIntervalsInRange(qnvDsu& dsu, const qnvDetectorDirection& d);
// The crossing joins on about one interval in fifty per chunk (every one of
// a chunk below 100); stops once one set remains. The number of intervals
// tested.
std::size_t ConnectDirectionsBySampling(qnvDsu& dsu, const qnvDetectorDirection& d);
// Every interval at most 2.1 nail spacings long goes to MergeSmallInterval;
// sizeBefore is the union-find's size before the merge step.
void MergeSmallIntervals(qnvDsu& dsu, std::int32_t sizeBefore, const qnvDetectorDirection& d, bool mergeAll,
                         qnvCellPointQueue& queue);
// The id pairs (inside -> outside) across the sides of the box (widened by
// one nail) over the three directions; the first pair for a key stays.
void CollectBoxBorderIntervals(qnvExtFieldWorkpiece& stock, const cadcam::qn3dBoundingBox<float>& box,
                               qnvChunkIdPairs& pairs);
// Sides i = iBegin, i = iEnd - 1, j = jBegin, j = jEnd - 1 in this order.
void ScanBorderFaces(qnvChunkIdPairs& pairs, const qnvDetectorDirection& d);
// The nail one index outside the range on the side (axis 0 first grid axis,
// 1 second; side -1 or +1) of nail (i, j); a side beyond the grid has none.
void ScanSideNeighbour(qnvChunkIdPairs& pairs, const qnvDetectorDirection& d, std::int32_t i, std::int32_t j,
                       int axis, int side, const qnvSurfaceElement& entry, const qnvSurfaceElement& exit);
} // namespace Ardeval
