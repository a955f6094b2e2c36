/*
 * Forwards a bridge request to the templated RunDiscrete5xBridge with NailRangeRequest as its
 * request type and returns that call's result.
 */
#include <qnArdevalCore/meshcut/qnvDiscrete5xBridgeRun.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIterative5xIntersector.h>

namespace Ardeval
{
bool RunDiscrete5xBridge(const ToolElementUniqueId& elementKey, const qnvAdditionalToolData& tool,
                         const qnSweepBBox::Box& box, const qnvRevolvedLinearToolTrace& move,
                         const Iterative5x::MoveStampRecord* data, const FieldInterleaving& key,
                         qnvExtFieldWorkpiece& workpiece)
{
    // The factory is borrowed by reference from the workpiece's entry for key, the same key that
    // is handed on below.
    Iterative5x::IntersectorFactory& factory =
        workpiece.GetExtFieldStructures().Get(key).GetIterative5xFactory();
    return RunDiscrete5xBridge<Iterative5x::NailRangeRequest>(factory, elementKey, tool, box, move, data, key,
                                                              workpiece);
}
} // namespace Ardeval
