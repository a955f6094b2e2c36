#pragma once
// The split-off of chunks while the source's turning spindle is on. The
// chosen ids are turning chunks: their nails of the turning field's two 1-D
// fields move whole or in part to the target's field. The milling model must
// follow, but its chunks are numbered apart: the milling chunks found where
// the moved turning material now lies (nearer the target's field than the
// source's) move their nail points of the three list surfaces along. The
// detection data stay; both detections find their chunks anew in the changed
// space, the target keeping the moved chunks' global ids.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvRotationalField;
class qnvSimulationList;
struct GlobalChunkIdLookup;
struct qnvStockChangeRegion;

namespace qnvChunkSplitOff
{
namespace internal
{
// A merge (mode 1) is refused before anything changes. Returns the number
// of ids asked for: the turning move has no count check.
std::size_t MoveChunksAndChunkDetectionDataTurning(qnvExtFieldWorkpiece& source, qnvExtFieldWorkpiece& target,
                                                   bool selectAll, const std::vector<std::int32_t>& ids,
                                                   std::int32_t mode, qnvStockChangeRegion& changed,
                                                   qnvSimulationList* list);

// The milling chunks (global ids through the lookup, ascending) whose first
// nail point met lies nearer a point of the target's turning field than any
// point of the source's, both searched within 1.1 precisions of it.
void CollectChunksAtMovedTurningMaterial(qnvExtFieldWorkpiece& source, const GlobalChunkIdLookup& lookup,
                                         const qnvRotationalField& sourceField,
                                         const qnvRotationalField& targetField, std::vector<std::int32_t>& ids);
} // namespace internal
} // namespace qnvChunkSplitOff
} // namespace Ardeval
