/*
 * Finds the corner radius of a tool whose concrete type is known only at run time. GetCornerRadius
 * sends a visitor into the tool, the overload for its type stores a value in m_result, and that
 * value is read back afterwards. Most types report a stored corner radius; fully round ones use
 * half their diameter, and two types give zero.
 */
#include "tools/qnToolRadiusCalculator.h"

#include "tools/qnArcProfileMills.h"
#include "tools/qnChainSawTool.h"
#include "tools/qnGenericRevolvedTool.h"
#include "tools/qnTool.h"
#include "tools/qnTypedExtrudedTools.h"
#include "tools/qnTypedRevolvedTools.h"

namespace cadcam
{
using Visitor = qnToolRadiusCalculator::qnToolCornerRadiusVisitor;

void Visitor::Visit(const qnDiamondTurningTool& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnGrooveTurningTool& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnHexagonalTurningTool& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnOctagonalTurningTool& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnRoundTurningTool& tool)
{
    // A round insert is all corner, so its radius is half the diameter: 12 gives 6.
    m_result = tool.GetDiameter() / 2.0;
}
void Visitor::Visit(const qnPentagonalTurningTool& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnSquareTurningTool& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnParallelogramTurningTool& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnTriangleTurningTool& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnChainSawTool& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnGenericRevolvedTool&)
{
    // No single corner radius is read from a free-form profile, so the result is fixed at zero.
    m_result = 0.0;
}
void Visitor::Visit(const qnConvexTipMill& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnBarrelMill& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnTapRH& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnTapLH& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnTaperMill& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnSpherMill& tool)
{
    // The tip is a ball as wide as the tool, so a diameter of 10 gives 5.
    m_result = tool.GetToolDiameter() / 2.0;
}
void Visitor::Visit(const qnSlotMill& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnRadMill& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnLolMill& tool)
{
    // Takes half the tool diameter, as for qnSpherMill.
    m_result = tool.GetToolDiameter() / 2.0;
}
void Visitor::Visit(const qnFaceMill& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnEndMill&)
{
    // Flat end with sharp corners.
    m_result = 0.0;
}
void Visitor::Visit(const qnDoveMill& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnCSink& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnChamferMill& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnBullMill& tool)
{
    m_result = tool.GetCornerRadius();
}
void Visitor::Visit(const qnBoreBar& tool)
{
    m_result = tool.GetCornerRadius();
}

double qnToolRadiusCalculator::GetCornerRadius(const qnTool& tool)
{
    // A new visitor for each call keeps a result from one tool out of the next.
    qnToolCornerRadiusVisitor visitor;
    tool.AcceptVisitor(visitor);
    return visitor.GetResult();
}
} // namespace cadcam
