#pragma once
// The generic revolved tool: its shaft parts, each a revolved profile at its
// start height, offset by t and joined in shaft order. The cutting parts make
// the cutting-part contour, the non-cutting parts the non-cutting-part
// contour; asking for flute and shaft together gives all parts joined in shaft
// order instead. No tolerance check and no cut at the flute length.
#include "toolapprox/qnKindApproximation.h"

#include <tools/qnGenericRevolvedTool.h>

namespace cadcam
{
template <typename T> class qnGenericRevolvedApproximation;

template <> class qnGenericRevolvedApproximation<double> : public qnKindApproximation<qnGenericRevolvedTool>
{
public:
    qnGenericRevolvedApproximation(const qnGenericRevolvedTool& tool, double chordTolerance,
                                   double profileTolerance);
    ~qnGenericRevolvedApproximation() override;

    void AppendElementContours(Contour& target, const qnToolElementFlags& flags) const override;
    // Every shaft part, cutting or not, joined in shaft order.
    Contour GetShaftPartContour() const;

protected:
    void BuildProfile() override;
};
} // namespace cadcam
