// The worked numbers of the kinds' profiles: vertices read by the oracle, and
// the failures with their messages and codes.
#include "ApproximationTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnToolApproximations.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using namespace approxtest;
using namespace cadcam;

// Survives the large tolerances that the tips refuse.
cadcam::qnArborDefinition<double> WideArbor()
{
    return CylinderArbor(30.0, 50.0);
}

TEST(WorkedNumbers, ProfileVertices)
{
    ExpectVertexCases(
        {
            {"end mill D10 L20 S30, t 0.1",
             [] { return Own(new qnEndMill(10, Holder(), 30, 20, Arbor(), kMm)); },
             0.1,
             {{0, 0.1}, {4.9, 0.1}, {4.9, 20}},
             {{4.9, 20}, {4.9, 30}}},
            {"lollipop mill D10 Do6",
             [] { return Own(new qnLolMill(10, Holder(), 30, 15, Arbor(), 6, kMm)); },
             0.0,
             {{0, 0}, {3, 9}, {3, 15}},
             {{3, 15}, {3, 30}}},
            {"lollipop mill Do = D",
             [] { return Own(new qnLolMill(10, Holder(), 30, 15, Arbor(), 10, kMm)); },
             0.0,
             {{0, 0}, {5, 5}, {5, 15}},
             {{5, 15}, {5, 30}}},
        },
        1e-6);
}

TEST(WorkedNumbers, LollipopBallSweep)
{
    const struct
    {
        double outsideDiameter;
        double sweep;
    } cases[] = {{6.0, 143.1301}, {10.0, 90.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.outsideDiameter);
        const qnLolMill tool(10, Holder(), 30, 15, Arbor(), c.outsideDiameter, kMm);
        const qnLolMillApproximation<double> approximation(tool, 0.0, 0.0);
        const qn2dArc<double>* ball = AsArc(**approximation.GetCuttingPartContour().begin());
        ASSERT_NE(ball, nullptr);
        EXPECT_NEAR(ball->GetSweepAngle(), c.sweep, 1e-4);
    }
    const qnLolMill full(10, Holder(), 30, 15, Arbor(), 10, kMm);
    EXPECT_EQ(AsArc(**qnLolMillApproximation<double>(full, 0.0, 0.0).GetCuttingPartContour().begin())
                  ->GetSweepAngle(),
              90.0);
}

TEST(WorkedNumbers, Failures)
{
    const struct
    {
        const char* name;
        std::function<void()> build;
        int code;
        std::wstring message;
    } cases[] = {
        {"end mill tolerance",
         [] { qnEndMillApproximation<double>(qnEndMill(10, Holder(), 30, 15, WideArbor(), kMm), 0.0, 5.0); },
         0, L"profile tolerance larger than toolRadius"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorCode(c.build), c.code);
        EXPECT_EQ(ErrorMessage(c.build), c.message);
    }
}
} // namespace
