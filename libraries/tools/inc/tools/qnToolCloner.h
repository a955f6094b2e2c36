#pragma once
// Copies a tool known only as a qnTool: each visit copy-constructs the
// visited kind into the caller's auto pointer, which alone owns the copy.
#include "tools/qnTool.h"
#include "tools/qnToolVisitor.h"

#include <misc/qnAutoPointer.h>

namespace cadcam
{
class qnToolCloner : public qnToolVisitor
{
public:
    using ToolPointer = misc::qnAutoPointer<qnTool>;

    // The cloner writes into the result but does not own it.
    explicit qnToolCloner(ToolPointer& result) : m_result(result) {}
    ~qnToolCloner() override;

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
    // qncadcamException 2339: a tool of no concrete kind.
    void Visit(const qnTool& tool) override;

private:
    template <typename Kind> void Store(const Kind& tool);

    ToolPointer& m_result;
};

// A copy of any tool behind a new auto pointer.
misc::qnAutoPointer<qnTool> CloneTool(const qnTool& tool);
} // namespace cadcam
