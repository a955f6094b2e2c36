/*
 * Finds the milling map entry of a move's tool element in the map that the workpiece keeps for the
 * move's interleaving. The two overloads differ only in the structures they ask; the shared lookup
 * keys by element id and offset, and hands out a reference, so changes by the caller land in the
 * stored entry.
 */
#include <qnArdevalCore/meshcut/qnvMeshToolCacheLookup.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvMoveCutParameters.h>

#include <misc/qnNullPointer.h>

namespace Ardeval
{
namespace
{
MillingMapEntry& Lookup(MillingMap& map, const qnvMoveCutParameters& move)
{
    // The id is read through this pointer, so null is raised as an error first.
    if (move.toolElement == nullptr)
        misc::ThrowNullPointerAccess();
    MillingMapKey key;
    key.id = ToolElementUniqueId::FromElementId(move.toolElement->GetElementId());
    key.offset = move.offset;
    return map[key];
}
} // namespace

MillingMapEntry& GetMeshToolCacheEntry(qnvExtFieldWorkpiece& workpiece, const qnvMoveCutParameters& move)
{
    return Lookup(workpiece.GetExtFieldStructures().Get(move.interleaving).GetMillingMap(), move);
}

MillingMapEntry& GetMeshToolCacheEntry(qnvFieldWorkpiece& workpiece, const qnvMoveCutParameters& move)
{
    return Lookup(workpiece.GetFieldStructures().Get(move.interleaving).GetMillingMap(), move);
}
} // namespace Ardeval
