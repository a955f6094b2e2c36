#pragma once
// A chain saw: a flat blade with rounded lower corners, a straight part and
// a tapered upper part, below its holder.
#include "tools/qnSawingTool.h"

namespace cadcam
{
class qnChainSawTool : public qnTypedSawingTool
{
public:
    // A valid saw in millimetres, built without the blade checks.
    qnChainSawTool();
    // Blade dimensions must exceed 1e-12 (corner radius 2163, width 2303,
    // length 2304, straight length 2305, upper width 2307); with blade
    // length mode 0 the blade may not be shorter than its straight part
    // (2306). These errors are not wrapped.
    qnChainSawTool(const qnHolderDefinition<double>& holder, const double& cornerRadius,
                   const int& bladeTipMode, const int& bladeLengthMode, double bladeWidth,
                   double bladeThickness, double bladeLength, double straightBladeLength,
                   double bladeUpperWidth, Units units);
    qnChainSawTool(const qnChainSawTool& other) = default;
    qnChainSawTool& operator=(const qnChainSawTool& other) = default;
    ~qnChainSawTool() override;

    // The sawing base, then the blade dimensions.
    void Scale(const Units& newUnits, const double& factor) override;
    // All three are the blade length.
    double GetShoulderLength() const override { return m_bladeLength; }
    double GetOverallLength() const override { return m_bladeLength; }
    double GetFluteLength() const override { return m_bladeLength; }
    void AcceptVisitor(qnToolVisitor& visitor) const override;
    bool IsCircularSaw() const override { return false; }

    double GetCornerRadius() const { return m_cornerRadius; }
    // 1 lets the mesher round the tip with the corner radius.
    int GetBladeTipMode() const { return m_bladeTipMode; }
    // 0 demands a blade at least as long as its straight part.
    int GetBladeLengthMode() const { return m_bladeLengthMode; }
    double GetBladeWidth() const { return m_bladeWidth; }
    double GetBladeLength() const { return m_bladeLength; }
    double GetStraightBladeLength() const { return m_straightBladeLength; }
    double GetBladeUpperWidth() const { return m_bladeUpperWidth; }

private:
    double m_cornerRadius;
    int m_bladeTipMode;
    int m_bladeLengthMode;
    double m_bladeWidth;
    double m_bladeLength;
    double m_straightBladeLength;
    double m_bladeUpperWidth;
};
} // namespace cadcam
