/*
 * Copies a tool known only by its base type into a new object of its concrete type. CloneTool
 * hands the cloner an empty pointer, the tool's AcceptVisitor selects a Visit slot, and that slot
 * passes the tool to Store, which fills the pointer. A new tool kind therefore needs both its own
 * AcceptVisitor override and a slot here; with either one lacking, it isn't copied as its own
 * type.
 */
#include "tools/qnToolCloner.h"

#include "tools/qnArcProfileMills.h"
#include "tools/qnChainSawTool.h"
#include "tools/qnGenericExtrudedTool.h"
#include "tools/qnGenericRevolvedTool.h"
#include "tools/qnGenericSawingTool.h"
#include "tools/qnGenericTool.h"
#include "tools/qnOpticDiamondTool.h"
#include "tools/qnTypedExtrudedTools.h"
#include "tools/qnTypedRevolvedTools.h"
#include "tools/qnWireTool.h"

#include <cadcam/qncadcamException.h>

namespace cadcam
{
qnToolCloner::~qnToolCloner() = default;

// Kind is deduced from the slot's parameter type, not from the object's runtime type. A class
// derived from qnEndMill that inherited its AcceptVisitor would thus be copied as a plain
// qnEndMill.
template <typename Kind> void qnToolCloner::Store(const Kind& tool)
{
    // Built before the assignment, so a failing copy leaves the result as it was.
    const ToolPointer copy(new Kind(tool));
    // Writes into the pointer that CloneTool returns.
    m_result = copy;
}

void qnToolCloner::Visit(const qnOpticDiamondTool& tool)
{
    // The slots look alike but can't be merged into one taking qnTool: the parameter type is what
    // tells Store which copy constructor to run.
    Store(tool);
}
void qnToolCloner::Visit(const qnGenericTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnDiamondTurningTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnGrooveTurningTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnHexagonalTurningTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnOctagonalTurningTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnRoundTurningTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnPentagonalTurningTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnSquareTurningTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnParallelogramTurningTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnTriangleTurningTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnChainSawTool& tool)
{
    // Reached because qnChainSawTool overrides AcceptVisitor; the version in qnSawingTool would
    // lead to the throwing slot.
    Store(tool);
}
void qnToolCloner::Visit(const qnGenericSawingTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnWireTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnGenericExtrudedTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnGenericRevolvedTool& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnConvexTipMill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnBarrelAdvancedMill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnBarrelMill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnTapRH& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnTapLH& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnTaperMill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnSpotDrill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnSpherMill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnSlotMill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnReamer& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnRadMill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnLolMill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnFaceMill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnEndMill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnDrill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnDoveMill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnCtrDrill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnCSink& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnCntrBore& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnChamferMill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnBullMill& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnBoreBar& tool)
{
    Store(tool);
}
void qnToolCloner::Visit(const qnTool&)
{
    // Tools that still use the AcceptVisitor of qnSawingTool, qnRevolvedTool or qnExtrudedTool
    // arrive here, since those pass a qnTool. Throwing reports the unsupported kind instead of
    // returning an empty pointer.
    throw qncadcamException(kUnknownToolType);
}

misc::qnAutoPointer<qnTool> CloneTool(const qnTool& tool)
{
    misc::qnAutoPointer<qnTool> result;
    qnToolCloner cloner(result);
    // If the slot or the copy throws, the exception passes straight to the caller and no pointer
    // is returned.
    tool.AcceptVisitor(cloner);
    return result;
}
} // namespace cadcam
