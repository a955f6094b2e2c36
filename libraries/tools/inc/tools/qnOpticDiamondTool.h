#pragma once
// The diamond tool of optics turning: a diamond with a rounded nose below a
// holder and an arbor. Angles are in degrees; they stay when the units change.
#include "tools/qnTool.h"
#include "tools/qnToolPartDefinition.h"

namespace cadcam
{
class qnOpticDiamondTool : public qnTool
{
public:
    // Empty parts in millimetres and the default diamond.
    qnOpticDiamondTool();
    // No checks.
    qnOpticDiamondTool(const qnHolderDefinition<double>& holder, const qnArborDefinition<double>& arbor,
                       double noseRadius, double noseHalfAngle, int frameMode, double clearanceAngle,
                       double rakeAngle, int secondaryMode, double height, double width, double depth,
                       Units units);
    qnOpticDiamondTool(const qnOpticDiamondTool& other) = default;
    qnOpticDiamondTool& operator=(const qnOpticDiamondTool& other) = default;
    ~qnOpticDiamondTool() override;

    // Scales the four lengths; the parts keep their units.
    void Scale(const Units& newUnits, const double& factor) override;
    const qnHolderDefinition<double>& GetHolder() const override { return m_holder; }
    const qnArborDefinition<double>& GetArbor() const override { return m_arbor; }
    // All three are the diamond's height.
    double GetShoulderLength() const override { return m_height; }
    double GetOverallLength() const override { return m_height; }
    double GetFluteLength() const override { return m_height; }
    void AcceptBranchVisitor(qnToolBranchVisitor& visitor) const override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;

    double GetNoseRadius() const { return m_noseRadius; }
    double GetNoseHalfAngle() const { return m_noseHalfAngle; }
    int GetFrameMode() const { return m_frameMode; }
    double GetClearanceAngle() const { return m_clearanceAngle; }
    double GetRakeAngle() const { return m_rakeAngle; }
    int GetSecondaryMode() const { return m_secondaryMode; }
    double GetHeight() const { return m_height; }
    double GetWidth() const { return m_width; }
    double GetDepth() const { return m_depth; }

private:
    qnHolderDefinition<double> m_holder;
    qnArborDefinition<double> m_arbor;
    double m_noseRadius;
    double m_noseHalfAngle;
    int m_frameMode;
    double m_clearanceAngle;
    double m_rakeAngle;
    int m_secondaryMode;
    double m_height;
    double m_width;
    double m_depth;
};
} // namespace cadcam
