/*
 * Lets code act on a tool's real kind without casts. A tool's AcceptVisitor passes the tool itself
 * to Visit, and overload resolution on the static type there picks the virtual to call.
 * qnToolVisitor tells the concrete kinds apart, while qnToolBranchVisitor gathers them into six
 * branches for code that needs only the family. Tools arrive as const references, so a visitor
 * reads them and keeps its results in itself.
 */
#pragma once
// Double dispatch over tools: one Visit per concrete tool kind, and one per
// tool family. Every Visit that a derived visitor leaves alone reaches
// Default, which throws qncadcamException 2020.
namespace cadcam
{
// Forward declarations are enough because the tools are only passed by reference, and they let
// tool headers use the visitors without an include cycle. Code that reads a tool's members must
// include that tool's own header.
class qnTool;
// The three intermediate classes from here on appear only in the signatures of
// qnToolBranchVisitor; qnToolVisitor has no overload for them.
class qnRevolvedTool;
class qnExtrudedTool;
class qnSawingTool;

class qnOpticDiamondTool;
class qnGenericTool;
class qnDiamondTurningTool;
class qnGrooveTurningTool;
class qnHexagonalTurningTool;
class qnOctagonalTurningTool;
class qnRoundTurningTool;
class qnPentagonalTurningTool;
class qnSquareTurningTool;
class qnParallelogramTurningTool;
class qnTriangleTurningTool;
class qnChainSawTool;
class qnGenericSawingTool;
class qnWireTool;
class qnGenericExtrudedTool;
class qnGenericRevolvedTool;
class qnConvexTipMill;
class qnBarrelAdvancedMill;
class qnBarrelMill;
class qnTapRH;
class qnTapLH;
class qnTaperMill;
class qnSpotDrill;
class qnSpherMill;
class qnSlotMill;
class qnReamer;
class qnRadMill;
class qnLolMill;
class qnFaceMill;
class qnEndMill;
class qnDrill;
class qnDoveMill;
class qnCtrDrill;
class qnCSink;
class qnCntrBore;
class qnChamferMill;
class qnBullMill;
class qnBoreBar;

// Derived visitors that override some overloads bring the others into scope
// with `using qnToolVisitor::Visit;`.
class qnToolVisitor
{
public:
    qnToolVisitor() = default;
    virtual ~qnToolVisitor();

    // An override must repeat the exact const reference type. Marking it override matters, since a
    // slightly different parameter would otherwise declare a new function that no tool reaches.
    virtual void Visit(const qnOpticDiamondTool& tool);
    virtual void Visit(const qnGenericTool& tool);
    virtual void Visit(const qnDiamondTurningTool& tool);
    virtual void Visit(const qnGrooveTurningTool& tool);
    virtual void Visit(const qnHexagonalTurningTool& tool);
    virtual void Visit(const qnOctagonalTurningTool& tool);
    virtual void Visit(const qnRoundTurningTool& tool);
    virtual void Visit(const qnPentagonalTurningTool& tool);
    virtual void Visit(const qnSquareTurningTool& tool);
    virtual void Visit(const qnParallelogramTurningTool& tool);
    virtual void Visit(const qnTriangleTurningTool& tool);
    virtual void Visit(const qnChainSawTool& tool);
    virtual void Visit(const qnGenericSawingTool& tool);
    virtual void Visit(const qnWireTool& tool);
    virtual void Visit(const qnGenericExtrudedTool& tool);
    virtual void Visit(const qnGenericRevolvedTool& tool);
    virtual void Visit(const qnConvexTipMill& tool);
    virtual void Visit(const qnBarrelAdvancedMill& tool);
    virtual void Visit(const qnBarrelMill& tool);
    virtual void Visit(const qnTapRH& tool);
    virtual void Visit(const qnTapLH& tool);
    virtual void Visit(const qnTaperMill& tool);
    virtual void Visit(const qnSpotDrill& tool);
    virtual void Visit(const qnSpherMill& tool);
    virtual void Visit(const qnSlotMill& tool);
    virtual void Visit(const qnReamer& tool);
    virtual void Visit(const qnRadMill& tool);
    virtual void Visit(const qnLolMill& tool);
    virtual void Visit(const qnFaceMill& tool);
    virtual void Visit(const qnEndMill& tool);
    virtual void Visit(const qnDrill& tool);
    virtual void Visit(const qnDoveMill& tool);
    virtual void Visit(const qnCtrDrill& tool);
    virtual void Visit(const qnCSink& tool);
    virtual void Visit(const qnCntrBore& tool);
    virtual void Visit(const qnChamferMill& tool);
    virtual void Visit(const qnBullMill& tool);
    virtual void Visit(const qnBoreBar& tool);
    // A tool seen only at an abstract level.
    virtual void Visit(const qnTool& tool);
    // Receives the tool as a plain qnTool, so the kind that led here is no longer visible in the
    // type. Overriding it gives a visitor one fallback for the kinds it does not handle, in place
    // of the exception.
    virtual void Default(const qnTool& tool);
};

// Overload resolution prefers the nearest base: a qnTriangleTurningTool derives from
// qnExtrudedTool through qnTypedExtrudedTool, so it binds to the qnExtrudedTool overload and not
// to the qnTool one.
class qnToolBranchVisitor
{
public:
    qnToolBranchVisitor() = default;
    virtual ~qnToolBranchVisitor();

    // Reached by no tool; kept so that the interface layout stays fixed.
    virtual void Unused1() {}
    virtual void Unused2() {}
    virtual void Unused3() {}
    virtual void Unused4() {}
    virtual void Unused5() {}
    virtual void Unused6() {}
    virtual void Visit(const qnOpticDiamondTool& tool);
    virtual void Visit(const qnGenericTool& tool);
    // Every sawing tool.
    virtual void Visit(const qnSawingTool& tool);
    virtual void Visit(const qnWireTool& tool);
    // Every extruded (turning) tool.
    virtual void Visit(const qnExtrudedTool& tool);
    // Every revolved tool, typed or generic.
    virtual void Visit(const qnRevolvedTool& tool);
    virtual void Visit(const qnTool& tool);
    // The number is the position in declaration order after the destructor: the placeholders take
    // 1 to 6, the seven Visit overloads 7 to 13, and this one 14. Inserting a virtual above it
    // shifts the later ones.
    virtual void Unused14() {}
    virtual void Default(const qnTool& tool);
};
} // namespace cadcam
