// Default slots of the tool kinds whose classes are not part of the library
// yet. No object of these kinds can exist, so the slots are never reached;
// each moves next to the other defaults (calling Default) once its class
// is defined.
#include "tools/qnToolVisitor.h"

#include "tools/qnSolidDefinitionCloner.h"

#include <cadcam/qncadcamException.h>

namespace cadcam
{
// A visitor that does not override a kind ends up in its slot here. Throwing makes the unsupported
// kind visible to the caller, where an empty body would pass for a finished visit.
void qnToolVisitor::Visit(const qnOpticDiamondTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnGenericTool&) { throw qncadcamException(2020); }
// The nine turning kinds from here to the triangle are overridden by the holder outline visitor,
// so these slots serve other visitors.
void qnToolVisitor::Visit(const qnDiamondTurningTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnGrooveTurningTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnHexagonalTurningTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnOctagonalTurningTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnRoundTurningTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnPentagonalTurningTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnSquareTurningTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnParallelogramTurningTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnTriangleTurningTool&) { throw qncadcamException(2020); }
// The holder outline visitor has no override from here on, so a visit to one of these kinds throws
// instead of giving an empty contour.
void qnToolVisitor::Visit(const qnChainSawTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnGenericSawingTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnWireTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnGenericExtrudedTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnGenericRevolvedTool&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnConvexTipMill&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnBarrelAdvancedMill&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnBarrelMill&) { throw qncadcamException(2020); }
void qnToolVisitor::Visit(const qnLolMill&) { throw qncadcamException(2020); }

// The branch visitor has its own, coarser set of slots: one for qnSawingTool, where the visitor
// above tells chain saws from generic sawing tools.
void qnToolBranchVisitor::Visit(const qnOpticDiamondTool&) { throw qncadcamException(2020); }
void qnToolBranchVisitor::Visit(const qnGenericTool&) { throw qncadcamException(2020); }
void qnToolBranchVisitor::Visit(const qnSawingTool&) { throw qncadcamException(2020); }
void qnToolBranchVisitor::Visit(const qnWireTool&) { throw qncadcamException(2020); }

// Cloning fails with 2183, so a handler can tell it from the 2020 of an unhandled tool kind.
template <typename T> void qnSolidDefinitionCloner<T>::Visit(const qnExtrudedSolidDefinition<T>&)
{
    throw qncadcamException(2183);
}

template <typename T> void qnSolidDefinitionCloner<T>::Visit(const qnTurningSolidDefinition<T>&)
{
    throw qncadcamException(2183);
}

// Member templates defined in a source file need explicit instantiation to be linked from
// elsewhere. Only these two members are instantiated here, and only for double.
template void qnSolidDefinitionCloner<double>::Visit(const qnExtrudedSolidDefinition<double>&);
template void qnSolidDefinitionCloner<double>::Visit(const qnTurningSolidDefinition<double>&);
} // namespace cadcam
