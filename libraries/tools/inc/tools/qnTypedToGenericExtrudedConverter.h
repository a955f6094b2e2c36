#pragma once
// Turns a typed turning insert into the equivalent generic extruded tool:
// the cutting contour extruded by the insert thickness and the holder
// outline extruded by the holder height, both oriented by the holder's hand.
#include "tools/qnGenericExtrudedTool.h"
#include "tools/qnToolVisitor.h"

#include <misc/qnAutoPointer.h>

namespace cadcam
{
class qnTypedExtrudedTool;

class TypedToGenericExtrudedConverter : public qnToolVisitor
{
public:
    using ResultPointer = misc::qnAutoPointer<qnGenericExtrudedTool>;

    TypedToGenericExtrudedConverter() = default;
    ~TypedToGenericExtrudedConverter() override;

    using qnToolVisitor::Visit;
    void Visit(const qnDiamondTurningTool& tool) override;
    void Visit(const qnGrooveTurningTool& tool) override;
    void Visit(const qnHexagonalTurningTool& tool) override;
    void Visit(const qnOctagonalTurningTool& tool) override;
    void Visit(const qnRoundTurningTool& tool) override;
    void Visit(const qnPentagonalTurningTool& tool) override;
    void Visit(const qnSquareTurningTool& tool) override;
    void Visit(const qnParallelogramTurningTool& tool) override;
    void Visit(const qnTriangleTurningTool& tool) override;
    // An independent copy.
    void Visit(const qnGenericExtrudedTool& tool) override;
    // Every other kind: a plain library exception "Unsupported tool type.".
    void Default(const qnTool& tool) override;

    // Empty until a visit succeeds.
    const ResultPointer& GetResult() const { return m_result; }

private:
    ResultPointer m_result;
};

misc::qnAutoPointer<qnGenericExtrudedTool> ConvertToGenericExtrudedTool(const qnTool& tool);
misc::qnAutoPointer<qnGenericExtrudedTool> ConvertTypedExtrudedTool(const qnTypedExtrudedTool& tool);
} // namespace cadcam
