#pragma once
// Writes a tool's definition as text: its class, its dimension getters and
// the profiles of its holder and arbor. Tools it cannot describe reach
// Default, which throws "qnToolLoggerVisitor: Not implemented!".
#include <tools/qnToolVisitor.h>

#include <misc/qnTxtOutputStream.h>

namespace cadcam
{
class qnToolLoggerVisitor : public qnToolVisitor
{
public:
    explicit qnToolLoggerVisitor(misc::qnTxtOutputStreamPtr& out) : m_out(out) {}

    using qnToolVisitor::Visit;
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
    void Default(const qnTool& tool) override;

    // The holder, then the arbor, each profile line led by "HOLDER"/"ARBOR".
    void LogHolderAndArbor(const qnTool& tool);

    class SolidDispatcher;

private:
    misc::qnTxtOutputStreamPtr& m_out;
};

// One word for the kind of a tool: "revolved", "extruded", "generic",
// "sawing", "optic diamond tool", "wire", "laser(wire)", "unknown"; "NULL"
// for no tool.
const char* NameToolKind(const qnTool* tool);
} // namespace cadcam
