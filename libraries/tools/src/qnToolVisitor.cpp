/*
 * Supplies the fallback behaviour of two tool visitors, one with an overload for each concrete
 * tool type and one with coarser branches. Every overload passes its tool to Default, and Default
 * throws, so a derived visitor needs to replace only the cases it supports. The tool headers are
 * needed because converting a tool to qnTool requires its full class definition. Neither fallback
 * keeps state or inspects the tool.
 */
#include "tools/qnToolVisitor.h"

#include "tools/qnArcProfileMills.h"
#include "tools/qnChainSawTool.h"
#include "tools/qnExtrudedTool.h"
#include "tools/qnGenericExtrudedTool.h"
#include "tools/qnGenericRevolvedTool.h"
#include "tools/qnGenericSawingTool.h"
#include "tools/qnGenericTool.h"
#include "tools/qnOpticDiamondTool.h"
#include "tools/qnRevolvedTool.h"
#include "tools/qnTool.h"
#include "tools/qnTypedExtrudedTools.h"
#include "tools/qnTypedRevolvedTools.h"
#include "tools/qnWireTool.h"

#include <cadcam/qncadcamException.h>

namespace cadcam
{
qnToolVisitor::~qnToolVisitor() = default;

// Inside Default the argument is a plain qnTool, so the concrete type is no longer visible there;
// type-specific work belongs in a Visit overload.
void qnToolVisitor::Visit(const qnOpticDiamondTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnGenericTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnDiamondTurningTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnGrooveTurningTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnHexagonalTurningTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnOctagonalTurningTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnRoundTurningTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnPentagonalTurningTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnSquareTurningTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnParallelogramTurningTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnTriangleTurningTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnChainSawTool& tool) { Default(tool); }
// Generic types have overloads of their own next to the typed ones, so handling qnChainSawTool
// does not cover this one.
void qnToolVisitor::Visit(const qnGenericSawingTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnWireTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnGenericExtrudedTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnGenericRevolvedTool& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnConvexTipMill& tool) { Default(tool); }
// Separate from qnBarrelMill below, so a visitor for both has to handle both.
void qnToolVisitor::Visit(const qnBarrelAdvancedMill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnBarrelMill& tool) { Default(tool); }
// Right-hand and left-hand taps are separate types too, even where a visitor treats them alike.
void qnToolVisitor::Visit(const qnTapRH& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnTapLH& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnTaperMill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnSpotDrill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnSpherMill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnSlotMill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnReamer& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnRadMill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnLolMill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnFaceMill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnEndMill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnDrill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnDoveMill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnCtrDrill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnCSink& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnCntrBore& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnChamferMill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnBullMill& tool) { Default(tool); }
void qnToolVisitor::Visit(const qnBoreBar& tool) { Default(tool); }
// Takes tools known only by their base class, and ends in the same exception.
void qnToolVisitor::Visit(const qnTool& tool) { Default(tool); }
// Throwing makes an unsupported tool type visible at once, where an empty body would let the
// caller go on with a result that was never set.
void qnToolVisitor::Default(const qnTool&)
{
    throw qncadcamException(kVisitorsMethodVisitIsNotImplemented2020);
}

qnToolBranchVisitor::~qnToolBranchVisitor() = default;

// Works with seven cases instead of one for each concrete type, which suits code that needs only
// the broad kind of tool.
void qnToolBranchVisitor::Visit(const qnOpticDiamondTool& tool) { Default(tool); }
void qnToolBranchVisitor::Visit(const qnGenericTool& tool) { Default(tool); }
// One overload stands for the sawing branch, so chain saws and generic sawing tools need no cases
// of their own.
void qnToolBranchVisitor::Visit(const qnSawingTool& tool) { Default(tool); }
void qnToolBranchVisitor::Visit(const qnWireTool& tool) { Default(tool); }
// Stands for the extruded branch, typed turning inserts and the generic extruded tool alike.
void qnToolBranchVisitor::Visit(const qnExtrudedTool& tool) { Default(tool); }
// Likewise one case for mills, drills, taps and the generic revolved tool.
void qnToolBranchVisitor::Visit(const qnRevolvedTool& tool) { Default(tool); }
void qnToolBranchVisitor::Visit(const qnTool& tool) { Default(tool); }
// Raises the same error code as qnToolVisitor::Default, so the code alone does not tell which of
// the two visitors lacked a case.
void qnToolBranchVisitor::Default(const qnTool&)
{
    throw qncadcamException(kVisitorsMethodVisitIsNotImplemented2020);
}
} // namespace cadcam
