// A cylinder whose axis turns along its motion against the dense-pose oracle,
// at points and tiny triangles around its top rim, where the split of the
// motion into sub-motions matters most: the split's lever reaches the top, so
// no contact deeper than the collision tolerance is missed and none farther
// than it is reported.
#include <collprim/kinds/qnCollCylinder.h>

#include "Oracles/TurningCylinderOracle.h"
#include "PrimitiveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cylinder_turning_oracle_tests
{

namespace
{
using cadcam::qnTPoint3d;

// Each case poses the oracle and the cylinder with the same motion, then compares the two at
// points and triangles around the top rim of eleven poses.
TEST(CollCylinder, TurningTopAgainstTheDensePoseOracle)
{
    const double tolerance = 0.04;
    const cc::qnTolerance collisionTolerance(measures::qnUnitsFactory::Millimeters, tolerance);
    // Cases with a zero end point turn on the spot, the others travel while they turn. The thin
    // one, H 10 turned by 90 degrees, has the longest lever from the turning point to the top.
    const struct
    {
        double r, H, offset, degrees;
        qnTPoint3d<double> end;
    } cases[] = {
        {1, 2, 0, 30, {3, 0, 0}}, {1, 4, 0, 40, {3, 0, 0}}, {1, 2, 1, 30, {3, 0, 0}},
        {1, 2, 0, 60, {0, 0, 0}}, {0.5, 10, 0, 90, {0, 0, 0}}, {2, 6, 1, 45, {5, 2, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "r " << c.r << ", H " << c.H << ", offset " << c.offset << ", turn "
                                          << c.degrees);
        const double angle = c.degrees * std::acos(-1.0) / 180.0;
        const qnTPoint3d<double> start(0, 0, 0), a0(0, 0, 1), a1(std::sin(angle), 0, std::cos(angle));
        const oracle::TurningCylinder truth(c.offset, c.r, c.H, start, c.end, a0, a1);
        cc::qnCollCylinder cylinder(c.offset, c.r, c.H, 0, collisionTolerance);
        cylinder.SetMotion(cc::qnCollMotion(start, c.end, a0, a1));
        int missed = 0, reported = 0, contacts = 0;
        for (int kt = 0; kt <= 10; ++kt)
        {
            const double t = kt / 10.0;
            const qnTPoint3d<double> a = truth.AxisAt(t), top = truth.TopAt(t);
            // Neither a0 nor a1 has a y component, so the y direction crossed with the axis has a
            // length to divide by. For the axis (0, 0, 1) this gives u = (1, 0, 0) and w = (0, 1,
            // 0).
            qnTPoint3d<double> u = qnTPoint3d<double>(0, 1, 0).Cross(a);
            u = u * (1.0 / u.GetLength());
            const qnTPoint3d<double> w = a.Cross(u);
            for (int kp = 0; kp < 8; ++kp)
            {
                const double phi = kp * std::acos(-1.0) / 4.0;
                const qnTPoint3d<double> radial = u * std::cos(phi) + w * std::sin(phi);
                // Radial and axial offsets run from -0.06 to 0.06 in steps of 0.02, so they fall
                // on both sides of the rim and of the 0.04 tolerance.
                for (int ir = -6; ir <= 6; ir += 2)
                    for (int ih = -6; ih <= 6; ih += 2)
                    {
                        const qnTPoint3d<double> X = top + radial * (c.r + 0.01 * ir) + a * (0.01 * ih);
                        const double depth = truth.DeepestAlongMotion(X);
                        // The triangle reaches 1e-4 from X.
                        const double e = 1e-4;
                        // The three corner offsets add up to zero, so X is the centroid and lies
                        // within the triangle.
                        const testprim::TestTriangle triangle({X + u * e, X - u * e + w * e, X - w * e});
                        const bool point = cylinder.CheckMain(X).collides;
                        const bool touched = cylinder.Check(triangle.coll).collides;
                        contacts += depth > tolerance;
                        // At a depth of 0.05 both checks must hit; at 0.04005 only the point check
                        // must, because the triangle is granted e more.
                        missed += (depth > tolerance && !point) + (depth > tolerance + e && !touched);
                        const double outside = -depth - truth.Slack();
                        reported += (outside > tolerance && point) + (outside > tolerance + e && touched);
                    }
            }
        }
        // Without real contacts, missed would stay 0 whatever the checks answer. Each case tries
        // 11 * 8 * 49 = 4312 points.
        EXPECT_GT(contacts, 300);
        EXPECT_EQ(missed, 0) << "contacts deeper than the tolerance missed";
        EXPECT_EQ(reported, 0) << "contacts reported farther than the tolerance outside";
    }
}
} // namespace
} // namespace cylinder_turning_oracle_tests
