// The iterative cylinder intersector's moving frame (the turn angle beyond
// 90 degrees, refused traces), the frozen cylinder at one parameter (caps
// only, shell only, tangential touch, the rim rule) and the moving-normal
// correction.
#include "DebugMessageCapture.h"
#include "ExceptionMessage.h"

#include "SolidIntersection/Intersectors/qnvIterative5xCylinderIntersector.h"

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace iterative5x_cylinder_intersector_test
{
using namespace Ardeval;
using Iterative5x::AxisFrame;
using Iterative5x::NailInterval;
using Iterative5x::qnvIterative5xCylinderIntersector;

namespace
{
using P3 = cadcam::qnTPoint3d<float>;
using Extremes = qnvIterative5xCylinderIntersector::Extremes;
constexpr double kPi = 3.14159265358979323846;

P3 AxisAt(double degrees)
{
    return P3(float(std::sin(degrees * kPi / 180)), 0.0f, float(std::cos(degrees * kPi / 180)));
}

qnvRevolvedLinearToolTrace Turning(double degrees, P3 move = P3(3, 1, 0))
{
    return qnvRevolvedLinearToolTrace(P3(0, 0, 0), AxisAt(0), move, AxisAt(degrees));
}

double Length(const double (&v)[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
} // namespace

TEST(Iterative5xCylinderIntersector, TurnAngleAndFrames)
{
    // Beyond 90 degrees the arc sine alone would fold the angle back (150 -> 30).
    for (double degrees : {0.01, 10.0, 45.0, 90.0, 100.0, 150.0})
    {
        SCOPED_TRACE(degrees);
        qnvIterative5xCylinderIntersector cyl(5, 0, 20);
        cyl.SetTrace(Turning(degrees));
        EXPECT_NEAR(cyl.GetAngle(), degrees * kPi / 180, 1e-6);
        const P3 end = AxisAt(degrees);
        for (double t : {0.0, 0.3, 0.5, 0.9, 1.0})
        {
            AxisFrame f;
            cyl.FrameAt(t, f);
            EXPECT_NEAR(Length(f.a), 1.0, 1e-6) << t;
            EXPECT_NEAR(Length(f.u), 1.0, 1e-6) << t;
            EXPECT_NEAR(f.a[0] * f.u[0] + f.a[1] * f.u[1] + f.a[2] * f.u[2], 0.0, 1e-9) << t;
            // The axis turns at a constant rate from the start axis.
            EXPECT_NEAR(std::acos(std::max(-1.0, std::min(1.0, f.a[2]))), t * degrees * kPi / 180, 2e-6) << t;
        }
        AxisFrame last;
        cyl.FrameAt(1.0, last);
        EXPECT_NEAR(last.a[0], end.x, 1e-6);
        EXPECT_NEAR(last.a[2], end.z, 1e-6);
    }
    qnvIterative5xCylinderIntersector right(5, 0, 20);
    right.SetTrace(Turning(90));
    EXPECT_DOUBLE_EQ(right.GetAngle(), kPi / 2);
}

TEST(Iterative5xCylinderIntersector, RefusedTraces)
{
    qnvIterative5xCylinderIntersector cyl(5, 0, 20);
    EXPECT_EQ(sitest::Message(
                  [&] {
                      cyl.SetTrace(
                          qnvRevolvedLinearToolTrace(P3(0, 0, 0), P3(0, 0, 1), P3(1, 0, 0), P3(0, 0, -1)));
                  }),
              "Opposite tool axes have no plane of rotation in iterative 5ax!");
    EXPECT_EQ(sitest::Message(
                  [&] {
                      cyl.SetTrace(
                          qnvRevolvedLinearToolTrace(P3(0, 0, 0), P3(0, 0, 1), P3(1, 0, 0), P3(0, 0, 1)));
                  }),
              "Tool axis does not turn in iterative 5ax!");
    // Turning on the spot.
    EXPECT_EQ(sitest::Message([&] { cyl.SetTrace(Turning(20, P3(0, 0, 0))); }),
              "Can't normalize null vector.");
}

TEST(Iterative5xCylinderIntersector, FrozenCylinder)
{
    const qnvIterative5xCylinderIntersector cyl(5, 0, 20);
    const double s2 = std::sqrt(0.5);
    struct Case
    {
        const char* name;
        double L[3], e[3];
        bool interior;
        int bits;
        double sMin, sMax;
        double normalMin[3], normalMax[3];
    };
    const Case cases[] = {
        // Along the axis (A = 0): the caps only.
        {"parallel", {1, 0, -5}, {0, 0, 1}, true, 3, 5, 25, {0, 0, -1}, {0, 0, 1}},
        // Across the axis (e.z = 0): the shell only.
        {"perpendicular", {-10, 0, 5}, {1, 0, 0}, true, 3, 5, 15, {-1, 0, 0}, {1, 0, 0}},
        // Slanted through the bottom cap and out of the shell.
        {"cap then shell", {0, 0, -2}, {s2, 0, s2}, true, 3, 2 / s2, 5 / s2, {0, 0, -1}, {1, 0, 0}},
        // On the rim: at an interior parameter the radial normal.
        {"rim inside", {5, 0, -5}, {0, 0, 1}, true, 3, 5, 25, {1, 0, 0}, {1, 0, 0}},
        {"rim at an end", {5, 0, -5}, {0, 0, 1}, false, 3, 5, 25, {0, 0, -1}, {0, 0, 1}},
        {"miss", {-10, 6, 5}, {1, 0, 0}, true, 0, 1e308, -1e308, {0, 0, 0}, {0, 0, 0}},
        // Beyond the caps along the shell.
        {"above", {-10, 0, 25}, {1, 0, 0}, true, 0, 1e308, -1e308, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Extremes ext;
        EXPECT_EQ(cyl.IntersectAtFrame(c.L, c.e, ext, c.interior), c.bits);
        EXPECT_NEAR(ext.sMin, c.sMin, 1e-9);
        EXPECT_NEAR(ext.sMax, c.sMax, 1e-9);
        if (c.bits == 0)
            continue;
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(ext.localNormalMin[k], c.normalMin[k], 1e-9) << k;
            EXPECT_NEAR(ext.localNormalMax[k], c.normalMax[k], 1e-9) << k;
        }
    }
}

TEST(Iterative5xCylinderIntersector, TangentialTouchAndRunningExtremes)
{
    const qnvIterative5xCylinderIntersector cyl(5, 0, 20);
    // disc = -4e-10: a hit of nearly zero length at the touching point.
    const double L[3] = {-10, 5 + 1e-11, 5}, e[3] = {1, 0, 0};
    Extremes ext;
    EXPECT_EQ(cyl.IntersectAtFrame(L, e, ext, true), 3);
    EXPECT_NEAR(ext.sMin, 10, 1e-6);
    EXPECT_NEAR(ext.sMax - ext.sMin, 0.0, 1e-9);
    // Running extremes are only widened, and a cap hit needs more than 1e-6.
    Extremes wide;
    wide.sMin = 4.9999995;
    wide.sMax = 30;
    const double L2[3] = {1, 0, -5}, e2[3] = {0, 0, 1};
    EXPECT_EQ(cyl.IntersectAtFrame(L2, e2, wide, true), 0);
    wide.sMin = 5.5;
    EXPECT_EQ(cyl.IntersectAtFrame(L2, e2, wide, true), 1);
    EXPECT_DOUBLE_EQ(wide.sMin, 5.0);
}

TEST(Iterative5xCylinderIntersector, MovingNormal)
{
    // A Z nail meeting the bottom cap while the axis turns about y.
    const float P[3] = {1, 2, -50};
    const auto normalAt = [&](const std::string& settings, double t)
    {
        sitest::DebugMessageCapture capture(false, settings);
        qnvIterative5xCylinderIntersector cyl(5, 0, 20);
        cyl.SetTrace(Turning(20));
        cyl.SetNailPoint(P);
        Extremes ext;
        cyl.EvaluateAt<2>(t, ext);
        EXPECT_NEAR(ext.localNormalMin[2], -1.0, 1e-12) << "a cap hit";
        EXPECT_NEAR(Length(ext.normalMin), 1.0, 1e-9);
        AxisFrame f;
        cyl.FrameAt(t, f);
        return std::vector<double>{ext.normalMin[0], ext.normalMin[1], ext.normalMin[2],
                                   f.a[0],           f.a[1],           f.a[2]};
    };
    // At the ends only the frame turns the normal: the stock's normal is the axis.
    for (double t : {0.0, 1.0})
    {
        const auto n = normalAt("Discrete5x=1\n", t);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(n[std::size_t(k)], n[std::size_t(k) + 3], 1e-12) << t;
    }
    // Inside the move the correction depends on the cap tangent's rule.
    const auto fixedTangent = normalAt("Discrete5x=1\n", 0.5);
    const auto contactTangent = normalAt("Discrete5x=42\n", 0.5);
    double gap = 0.0;
    for (int k = 0; k < 3; ++k)
        gap += std::fabs(fixedTangent[std::size_t(k)] - contactTangent[std::size_t(k)]);
    EXPECT_GT(gap, 1e-3);
}

TEST(Iterative5xCylinderIntersector, NailAlongTheStartAxis)
{
    // At t = 0 the Z nail runs along the axis: the sample has no shell term
    // (A = 0) and the bottom cap is met at 50.
    qnvIterative5xCylinderIntersector cyl(5, 0, 20);
    cyl.SetTrace(Turning(30));
    const float P[3] = {0.5f, 0.25f, -50};
    std::vector<NailInterval> out;
    ASSERT_TRUE(cyl.Intersect(2, P, out));
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(std::isfinite(out[0].sMin) && std::isfinite(out[0].sMax));
    EXPECT_LE(out[0].sMin, 50.0f + 1e-4f);
    EXPECT_GE(out[0].sMax, 70.0f - 1e-4f);
}

TEST(Iterative5xCylinderIntersector, NoDomainNoEvaluation)
{
    sitest::DebugMessageCapture capture(true);
    qnvIterative5xCylinderIntersector cyl(5, 0, 20);
    cyl.SetTrace(Turning(30));
    const float far[3] = {-50, 40, 0};
    std::vector<NailInterval> out;
    EXPECT_FALSE(cyl.Intersect(0, far, out));
    EXPECT_TRUE(out.empty());
    const auto lines = capture.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("Intersect[-50,40,0]"), std::string::npos) << lines.front();
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("Domain"), std::string::npos) << line;
}

TEST(Iterative5xCylinderIntersector, FindRoot)
{
    const auto cubic = [](double x) { return x * x * x - 2.0; };
    EXPECT_NEAR(Iterative5x::FindRoot(cubic, 0.0, cubic(0.0), 2.0, cubic(2.0)), std::cbrt(2.0), 1e-8);
    int calls = 0;
    const auto counted = [&](double x)
    {
        ++calls;
        return std::exp(x) - 10.0;
    };
    Iterative5x::FindRoot(counted, 0.0, counted(0.0), 100.0, counted(100.0));
    EXPECT_LE(calls, 22);
}
} // namespace iterative5x_cylinder_intersector_test
