/*
 * Takes the outline of a generic tool from the contours the tool carries, joined into one cutting
 * and one non-cutting contour, instead of computing it from dimensions.
 */
#include "toolapprox/qnGenericRevolvedApproximation.h"

namespace cadcam
{
void qnGenericRevolvedApproximation<double>::BuildProfile()
{
    CuttingPart() = ConnectPassedContours(GetTool().GetCuttingParts(), L"CuttingPart");
    NonCuttingPart() = ConnectPassedContours(GetTool().GetNonCuttingParts(), L"NonCuttingPart");
}

qnGenericRevolvedApproximation<double>::Contour
qnGenericRevolvedApproximation<double>::GetShaftPartContour() const
{
    return ConnectPassedContours(GetTool().GetPartsWithPositions(), L"ShaftPart");
}

void qnGenericRevolvedApproximation<double>::AppendElementContours(Contour& target,
                                                                   const qnToolElementFlags& flags) const
{
    qnToolElementFlags rest = flags;
    // The shaft contour stands for flute and shaft together, so both flags are cleared to keep the
    // base class from adding them again.
    if (flags.flute && flags.shaft)
    {
        AppendPart(target, GetShaftPartContour());
        rest.flute = false;
        rest.shaft = false;
    }
    qnRevolvedToolApproximation<double>::AppendElementContours(target, rest);
}
} // namespace cadcam
