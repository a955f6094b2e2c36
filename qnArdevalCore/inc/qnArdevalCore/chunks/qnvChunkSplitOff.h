#pragma once
// Chunks split off a three-direction stock into a second engine and merged
// back. A split-off makes the target a copy of the source engine whose nails
// are all empty (a structure-only copy stream), then moves the nail points
// of the chosen chunks; a merge moves every chunk of the split-off engine
// back. Each moved chunk's global id is kept where it is free in the
// receiving stock, else it is numbered above every id used there. Both
// stocks hear the changed space. Every refusal comes before any nail moves.
#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvEngine;
class qnvExtFieldWorkpiece;
class qnvWorkpiece;
struct qnvStockChangeRegion;
struct ChunkDetectionDataView;
struct ChunkSubVolume;

namespace qnvChunkSplitOff
{
using Position = cadcam::qnTPoint3d<float>;

void SplitOffChunksWithIds(qnvEngine& source, qnvEngine& target, const std::vector<std::int32_t>& ids);
void SplitOffClampedChunks(qnvEngine& source, const std::vector<Position>& positions, float tolerance,
                           qnvEngine& target);
void MergeChunksAfterSplit(qnvEngine& engine, qnvEngine& splitOff);
// The distinct global ids other than -1 of the nail points within the
// tolerance of the positions, ascending; the engine's chunks are brought up
// to date first.
void FindChunksAtPositions(qnvEngine& engine, const std::vector<Position>& positions, float tolerance,
                           std::vector<std::int32_t>& ids);
// The same on a stock whose chunks are up to date.
void FindChunksAtPositionsInStock(qnvWorkpiece& stock, const std::vector<Position>& positions, float tolerance,
                                  std::vector<std::int32_t>& ids);
// The engine's stock; none throws the null-pointer error, another model
// "MoveChunks not yet supported for 3axis model!".
qnvExtFieldWorkpiece& GetExtFieldWorkpiece(qnvEngine& engine);

namespace internal
{
class ChunkIdTranslator;

// Every source local id the translator maps (to an id above 0) leaves its
// sub-volume, its local record and its face lists for the target's
// sub-volume of the same index, under the translated id; then both grids'
// face connections are rebuilt. Nothing happens when either side has no
// sub-volume grid; grids of different sub-volume counts throw before
// anything moves.
void MoveChunkDetectionData(const ChunkDetectionDataView& source, const ChunkDetectionDataView& target,
                            const ChunkIdTranslator& translator);
// The translated ids of the direction's two face lists, with their face
// points, from the source sub-volume to the target's.
void MoveTranslatedFaceIds(ChunkSubVolume& source, ChunkSubVolume& target, int direction,
                           const ChunkIdTranslator& translator);

// The milling move between the two stocks; ids select unless selectAll.
// Returns the number of chosen global ids the move found.
std::size_t MoveChunksAndChunkDetectionData(qnvExtFieldWorkpiece& source, qnvExtFieldWorkpiece& target,
                                            bool selectAll, const std::vector<std::int32_t>& ids,
                                            std::int32_t mode, qnvStockChangeRegion& changed);
} // namespace internal
} // namespace qnvChunkSplitOff
} // namespace Ardeval
