/*
 * Finds a corner radius by double dispatch, without testing a tool's class. A tool's AcceptVisitor
 * calls the Visit for its kind on the nested visitor, which keeps the answer as state until
 * GetResult reads it. The visit therefore has to come first.
 */
#pragma once
// The radius of the corner with which a tool cuts, asked of any tool kind.
#include "tools/qnToolVisitor.h"

namespace cadcam
{
class qnToolRadiusCalculator
{
public:
    // Kinds without a corner radius are left to Default, which throws 2020.
    class qnToolCornerRadiusVisitor : public qnToolVisitor
    {
    public:
        using qnToolVisitor::Visit;

        qnToolCornerRadiusVisitor() = default;
        ~qnToolCornerRadiusVisitor() override = default;

        // Declaring any Visit here hides the inherited overloads, hence the using-declaration
        // above. Kinds missing from this list, such as qnDrill and qnReamer, end in the error of
        // Default; a new kind with a corner radius needs its own override.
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
        void Visit(const qnGenericRevolvedTool& tool) override;
        void Visit(const qnConvexTipMill& tool) override;
        void Visit(const qnBarrelMill& tool) override;
        void Visit(const qnTapRH& tool) override;
        void Visit(const qnTapLH& tool) override;
        void Visit(const qnTaperMill& tool) override;
        void Visit(const qnSpherMill& tool) override;
        void Visit(const qnSlotMill& tool) override;
        void Visit(const qnRadMill& tool) override;
        void Visit(const qnLolMill& tool) override;
        void Visit(const qnFaceMill& tool) override;
        void Visit(const qnEndMill& tool) override;
        void Visit(const qnDoveMill& tool) override;
        void Visit(const qnCSink& tool) override;
        void Visit(const qnChamferMill& tool) override;
        void Visit(const qnBullMill& tool) override;
        void Visit(const qnBoreBar& tool) override;

        // Meaningful only once AcceptVisitor has returned normally.
        double GetResult() const { return m_result; }

    private:
        // Before a visit this reads 0.0, which cannot be told from a real radius of zero.
        double m_result = 0.0;
    };

    // Returned as stored, without a sign check.
    static double GetCornerRadius(const qnTool& tool);
};
} // namespace cadcam
