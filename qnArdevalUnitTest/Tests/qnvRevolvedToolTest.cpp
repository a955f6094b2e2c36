// The meshing tolerance guessed per element of a revolved tool depends on the
// largest radius only: the cutting and the non-cutting element of one tool,
// and tools with different tips but the same outside diameter, agree exactly.
#include <qnArdevalCore/tooltrace/qnvToolElementType.h>
#include <qnArdevalCore/tooltrace/qnvToolMeshUtility.h>

#include <tools/qnTypedRevolvedTools.h>

#include <gtest/gtest.h>

namespace Ardeval
{
namespace qnvToolMeshUtility
{
namespace
{
constexpr measures::qnUnitsFactory::Units kRevolvedToolMillimeters = measures::qnUnitsFactory::Millimeters;
constexpr qnvToolElementType::Type kCutting = qnvToolElementType::Cutting;
// The shaft stands for the non-cutting part in all the comparisons below.
constexpr qnvToolElementType::Type kNonCutting = qnvToolElementType::Shaft;

cadcam::qnEndMill EndMill()
{
    // The diameter 10.0 equals the 10.0 passed in ChamferMill. The tests compare tolerances of the
    // two tools exactly, so the two values have to be changed together.
    return cadcam::qnEndMill(10.0, cadcam::qnHolderDefinition<double>(kRevolvedToolMillimeters), 30.0, 15.0,
                             cadcam::qnArborDefinition<double>(kRevolvedToolMillimeters),
                             kRevolvedToolMillimeters);
}

// Only the tip diameter varies between the chamfer mills, so a difference in their tolerances
// could come from nothing else. A value of 0.0 makes the tip a point.
cadcam::qnChamferMill ChamferMill(double tipDiameter)
{
    return cadcam::qnChamferMill(tipDiameter, cadcam::qnHolderDefinition<double>(kRevolvedToolMillimeters),
                                 30.0, 12.0, cadcam::qnArborDefinition<double>(kRevolvedToolMillimeters), 1.0,
                                 45.0, 10.0, 0, kRevolvedToolMillimeters);
}
} // namespace

TEST(RevolvedToolTests, ChamferMill)
{
    const cadcam::qnEndMill endMill = EndMill();
    const cadcam::qnChamferMill simpleChamferMill = ChamferMill(5.0);
    const cadcam::qnChamferMill sharpTipChamferMill = ChamferMill(0.0);

    // The tolerance is guessed anew for each pair of tool and element type, five in all, so that
    // none of the compared values is just a copy of another.
    const double TolEndMillSimpleCutting = GuessMeshToleranceFromToolElement(endMill, kCutting);
    const double TolChamferMillSimpleCutting = GuessMeshToleranceFromToolElement(simpleChamferMill, kCutting);
    const double TolChamferMillSimpleNonCutting =
        GuessMeshToleranceFromToolElement(simpleChamferMill, kNonCutting);
    const double TolChamferMillSharpTipCutting =
        GuessMeshToleranceFromToolElement(sharpTipChamferMill, kCutting);
    const double TolChamferMillSharpTipNonCutting =
        GuessMeshToleranceFromToolElement(sharpTipChamferMill, kNonCutting);

    // The four comparisons link all five values into one chain, so they must all be equal. Exact
    // comparison of doubles is intended: the guess starts from the same largest radius each time,
    // and a dependence on the tip or on the element type would break the equality.
    ASSERT_EQ(TolEndMillSimpleCutting, TolChamferMillSharpTipCutting);
    ASSERT_EQ(TolChamferMillSimpleCutting, TolChamferMillSimpleNonCutting);
    ASSERT_EQ(TolChamferMillSharpTipCutting, TolChamferMillSharpTipNonCutting);
    ASSERT_EQ(TolChamferMillSimpleCutting, TolChamferMillSharpTipCutting);
}

// The simplest case, one tool without a tip parameter: only the element type differs between the
// two guesses, so a failure here points to the choice of element and not to the shape of the tool.
TEST(RevolvedToolTests, EndMill)
{
    const cadcam::qnEndMill endMill = EndMill();

    const double TolEndMillSimpleCutting = GuessMeshToleranceFromToolElement(endMill, kCutting);
    const double TolEndMillSimpleNonCutting = GuessMeshToleranceFromToolElement(endMill, kNonCutting);

    ASSERT_EQ(TolEndMillSimpleCutting, TolEndMillSimpleNonCutting);
}
} // namespace qnvToolMeshUtility
} // namespace Ardeval
