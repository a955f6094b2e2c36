#pragma once
// An independent count of a stock's pieces: the material sampled on a voxel
// grid at the nail precision from the intervals of the Z nails (a voxel
// centre is material when it lies inside an entry/exit pair of the nail
// through it), its 6-connected components counted with a queue.
#include <cstdint>

namespace Ardeval
{
class qnvWorkpiece;

std::int64_t CountPiecesByFloodFill(const qnvWorkpiece& stock);
} // namespace Ardeval
