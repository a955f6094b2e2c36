/*
 * Reduces a tool to three plain ints by sending a visitor through it. qnToolTypeInfo owns a
 * qnToolFinder and hands out what was recorded, so callers can branch on numbers instead of
 * writing a visitor. The finder holds no results itself; it writes them through pointers it was
 * given. The getters depend on a tool having been examined first, which CheckSet guards.
 */
#pragma once
// The kind of a tool without a visitor of one's own: its binary type id, its
// family and whether it is a parameterised (typed) tool.
#include "tools/qnTool.h"
#include "tools/qnToolVisitor.h"

#include <memory>

namespace cadcam
{
// The family leaves this header as a plain int, so renumbering an entry changes what callers
// compare against. The values have a gap, 4 being followed by 20, so a family cannot index a table
// of six entries.
enum ToolFamily : int
{
    RevolvedFamily = 0,
    ExtrudedFamily = 1,
    WireFamily = 2,
    SawingFamily = 3,
    OpticDiamondFamily = 4,
    GenericFamily = 20
};

// Writes the three values of every concrete tool kind; a tool seen only at
// an abstract level throws "Unable to visit abstract class".
class qnToolFinder : public qnToolVisitor
{
public:
    // Only the addresses are stored, so the three ints must outlive the finder. All three have the
    // same type, and swapped arguments would compile.
    qnToolFinder(int* typeId, int* family, int* typed) : m_typeId(typeId), m_family(family), m_typed(typed) {}
    ~qnToolFinder() override;

    // A kind added to qnToolVisitor needs an override here as well; without one it ends in the
    // inherited Default and gives no result.
    void Visit(const qnOpticDiamondTool& tool) override;
    void Visit(const qnGenericTool& tool) override;
    void Visit(const qnDiamondTurningTool& tool) override;
    void Visit(const qnGrooveTurningTool& tool) override;
    void Visit(const qnHexagonalTurningTool& tool) override;
    void Visit(const qnOctagonalTurningTool& tool) override;
    void Visit(const qnRoundTurningTool& tool) override;
    void Visit(const qnPentagonalTurningTool& tool) override;
    void Visit(const qnSquareTurningTool& tool) override;
    void Visit(const qnParallelogramTurningTool& tool) override;
    void Visit(const qnTriangleTurningTool& tool) override;
    void Visit(const qnChainSawTool& tool) override;
    void Visit(const qnGenericSawingTool& tool) override;
    void Visit(const qnWireTool& tool) override;
    void Visit(const qnGenericExtrudedTool& tool) override;
    void Visit(const qnGenericRevolvedTool& tool) override;
    void Visit(const qnConvexTipMill& tool) override;
    void Visit(const qnBarrelAdvancedMill& tool) override;
    void Visit(const qnBarrelMill& tool) override;
    void Visit(const qnTapRH& tool) override;
    void Visit(const qnTapLH& tool) override;
    void Visit(const qnTaperMill& tool) override;
    void Visit(const qnSpotDrill& tool) override;
    void Visit(const qnSpherMill& tool) override;
    void Visit(const qnSlotMill& tool) override;
    void Visit(const qnReamer& tool) override;
    void Visit(const qnRadMill& tool) override;
    void Visit(const qnLolMill& tool) override;
    void Visit(const qnFaceMill& tool) override;
    void Visit(const qnEndMill& tool) override;
    void Visit(const qnDrill& tool) override;
    void Visit(const qnDoveMill& tool) override;
    void Visit(const qnCtrDrill& tool) override;
    void Visit(const qnCSink& tool) override;
    void Visit(const qnCntrBore& tool) override;
    void Visit(const qnChamferMill& tool) override;
    void Visit(const qnBullMill& tool) override;
    void Visit(const qnBoreBar& tool) override;
    void Visit(const qnTool& tool) override;

private:
    void Set(int typeId, int family, int typed);

    int* m_typeId;
    int* m_family;
    int* m_typed;
};

class qnToolTypeInfo
{
public:
    explicit qnToolTypeInfo(const qnTool& tool);
    // Deleting the copy members also suppresses the implicit moves, so pass an info object by
    // reference.
    qnToolTypeInfo(const qnToolTypeInfo&) = delete;
    qnToolTypeInfo& operator=(const qnToolTypeInfo&) = delete;
    ~qnToolTypeInfo();

    // These throw "No tool provided yet." before a tool was examined.
    int GetToolFamily() const;
    int IsTyped() const;
    int GetTypeId() const;

private:
    void CheckSet() const;

    int m_typeId = 0;
    int m_family = 0;
    int m_typed = 0;
    // A separate flag is needed because 0 cannot stand for unset: a family of 0 is RevolvedFamily.
    bool m_set = false;
    std::unique_ptr<qnToolFinder> m_finder;
};

bool IsWireTool(const qnTool& tool);
} // namespace cadcam
