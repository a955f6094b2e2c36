#pragma once
// The mesh-tool cache record of a move's tool element: the milling map of the
// stock's intersection structure for the move's interleaving, under the
// element's id and the move's offset. A missing record is inserted empty; the
// record stays where it is until the structure's maps are cleared.
namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
struct qnvMoveCutParameters;
struct MillingMapEntry;

// A move without tool element throws the null-pointer error.
MillingMapEntry& GetMeshToolCacheEntry(qnvExtFieldWorkpiece& workpiece, const qnvMoveCutParameters& move);
MillingMapEntry& GetMeshToolCacheEntry(qnvFieldWorkpiece& workpiece, const qnvMoveCutParameters& move);
} // namespace Ardeval
