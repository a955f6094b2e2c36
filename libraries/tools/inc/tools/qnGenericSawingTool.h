#pragma once
// A saw given only by its holder solid and its blade thickness.
#include "tools/qnSawingTool.h"

namespace cadcam
{
class qnGenericSawingTool : public qnSawingTool
{
public:
    // Blade thickness 5 and an empty holder, in millimetres.
    qnGenericSawingTool();
    qnGenericSawingTool(const qnHolderDefinition<double>& holder, const double& bladeThickness, Units units);
    qnGenericSawingTool(const qnGenericSawingTool& other) = default;
    qnGenericSawingTool& operator=(const qnGenericSawingTool& other) = default;
    ~qnGenericSawingTool() override;

    // The three lengths are not defined yet: qncadcamException 2685.
    double GetShoulderLength() const override;
    double GetOverallLength() const override;
    double GetFluteLength() const override;
    void AcceptVisitor(qnToolVisitor& visitor) const override;
};
} // namespace cadcam
