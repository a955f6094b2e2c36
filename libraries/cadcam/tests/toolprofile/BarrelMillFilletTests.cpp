#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnBarrelMillFillet.h>

#include <cmath>

namespace barrel_mill_fillet_tests
{
namespace
{
using namespace geometry_test;
using Pt = cadcam::qnTPoint2d<double>;

void ExpectPoint(const Pt& actual, double x, double y)
{
    EXPECT_NEAR(actual.x, x, 1e-12);
    EXPECT_NEAR(actual.y, y, 1e-12);
}

TEST(BarrelMillFillet, BarrelMillExample)
{
    const cadcam::BarrelFillet f = cadcam::ComputeBarrelMillFillet(5, 20, 1, 1);
    ExpectPoint(f.filletCentre, 4, 1);
    ExpectPoint(f.barrelCentre, -15, 1);
    ExpectPoint(f.bottomTangentPoint, 4, 0);
    ExpectPoint(f.barrelTangentPoint, 5, 1);
}

TEST(BarrelMillFillet, BarrelMillFilletTouchesBothCurves)
{
    // Barrel centre below the corner height: the fillet sits lower on the barrel.
    const double R = 8, Rb = 30, rc = 2, yc = -4;
    const cadcam::BarrelFillet f = cadcam::ComputeBarrelMillFillet(R, Rb, rc, yc);
    EXPECT_NEAR((f.filletCentre - f.barrelCentre).GetLength(), Rb - rc, 1e-12);
    EXPECT_NEAR((f.barrelTangentPoint - f.barrelCentre).GetLength(), Rb, 1e-12);
    EXPECT_NEAR((f.barrelTangentPoint - f.filletCentre).GetLength(), rc, 1e-12);
    EXPECT_EQ(f.filletCentre.y, rc);
    EXPECT_EQ(f.bottomTangentPoint.x, f.filletCentre.x);
}

TEST(BarrelMillFillet, BarrelMillRefusals)
{
    ExpectCadcamCode([] { cadcam::ComputeBarrelMillFillet(5, 1, 1, 1); },
                     cadcam::kErrorComputingFilletParametersForQnBarrelMillTool);
    // s = (rc - yc) / (Rb - rc) reaches 0.999999999999.
    ExpectCadcamCode([] { cadcam::ComputeBarrelMillFillet(5, 11, 1, 1 - 10 * 0.999999999999); },
                     cadcam::kErrorComputingFilletParametersForQnBarrelMillTool);
    ExpectCadcamCode([] { cadcam::ComputeBarrelMillFillet(5, 11, 1, -20); },
                     cadcam::kErrorComputingFilletParametersForQnBarrelMillTool);
    // s below -1 (barrel centre far above the corner): no fillet instead of NaN.
    ExpectCadcamCode([] { cadcam::ComputeBarrelMillFillet(5, 11, 1, 12); },
                     cadcam::kErrorComputingFilletParametersForQnBarrelMillTool);
    // s = -1 exactly is still a (degenerate) fillet.
    const cadcam::BarrelFillet edge = cadcam::ComputeBarrelMillFillet(5, 11, 1, 11);
    EXPECT_FALSE(std::isnan(edge.filletCentre.x));
}

TEST(BarrelMillFillet, AdvancedBarrelMillExample)
{
    const cadcam::BarrelFillet f = cadcam::ComputeBarrelAdvancedMillFillet(10, 1, 1, 0);
    ExpectPoint(f.filletCentre, 9, 1);
    ExpectPoint(f.barrelCentre, 0, 1);
    ExpectPoint(f.bottomTangentPoint, 9, 0);
    ExpectPoint(f.barrelTangentPoint, 10, 1);

    const cadcam::BarrelFillet g = cadcam::ComputeBarrelAdvancedMillFillet(10, 2, 5, -3);
    EXPECT_NEAR((g.filletCentre - g.barrelCentre).GetLength(), 8, 1e-12);
    EXPECT_NEAR((g.barrelTangentPoint - g.barrelCentre).GetLength(), 10, 1e-12);
    EXPECT_GT(g.filletCentre.x, -3);
}

TEST(BarrelMillFillet, AdvancedBarrelMillRefusals)
{
    ExpectCadcamCode([] { cadcam::ComputeBarrelAdvancedMillFillet(10, 1, 11, 0); },
                     cadcam::kErrorComputingFilletParametersForQnBarrelAdvancedMillTool);
    ExpectCadcamCode([] { cadcam::ComputeBarrelAdvancedMillFillet(3, 3, 3, 0); },
                     cadcam::kErrorComputingFilletParametersForQnBarrelAdvancedMillTool);
    // (Rb - rc)^2 < (yc - rc)^2: the fillet circle cannot reach the bottom line inside the barrel.
    ExpectCadcamCode([] { cadcam::ComputeBarrelAdvancedMillFillet(10, 8, -5, 0); },
                     cadcam::kErrorComputingFilletParametersForQnBarrelAdvancedMillTool);
    // Exactly at the barrel radius the centre height is still accepted.
    EXPECT_NO_THROW(cadcam::ComputeBarrelAdvancedMillFillet(10, 1, 10 + 1e-13, 0));
}
} // namespace
} // namespace barrel_mill_fillet_tests
