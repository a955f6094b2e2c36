#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/motion/qnPreCalcCone.h>
#include <collprim/motion/qnPreCalcValues.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qn_pre_calc_values_tests
{
namespace
{
using cadcam::qnTPoint3d;
using cc::qnCollMotion;

cc::qnCollTolerances Tolerances(double value)
{
    return cc::qnCollTolerances(cc::qnTolerance(measures::qnUnitsFactory::Millimeters, value));
}

const qnCollMotion kQuarterTurn(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0),
                                qnTPoint3d<double>(0, 0, 1), qnTPoint3d<double>(1, 0, 0));

void ExpectNear(const qnTPoint3d<double>& a, const qnTPoint3d<double>& b, double eps = 1e-12)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(PreCalcValues, TranslationIsOneStep)
{
    cc::qnPreCalcValues pc(Tolerances(0.04), 0);
    const qnCollMotion m(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(3, 4, 0),
                         qnTPoint3d<double>(0, 0, 1));
    pc.Update(m, 0, 1);
    EXPECT_FALSE(pc.split);
    pc.Update(m, 0, 2);
    ASSERT_TRUE(pc.split);
    ASSERT_EQ(pc.subMotions.GetSize(), 2);
    EXPECT_EQ(pc.subMotions.Get(0)->endPoint, qnTPoint3d<double>(1.5, 2, 0));
    EXPECT_EQ(pc.subMotions.Get(1)->startPoint, qnTPoint3d<double>(1.5, 2, 0));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(pc.subMotions.Get(i)->startAxis, qnTPoint3d<double>(0, 0, 1));
        EXPECT_EQ(pc.subMotions.Get(i)->endAxis, qnTPoint3d<double>(0, 0, 1));
    }
    // Through a primitive: UpdatePreCalc answers whether the motion is split.
    cc::qnCollCylinder cylinder(0, 1, 1, 0, cc::qnTolerance(measures::qnUnitsFactory::Millimeters, 0.04));
    cylinder.SetMotion(m);
    EXPECT_FALSE(cylinder.UpdatePreCalc(1));
    EXPECT_TRUE(cylinder.UpdatePreCalc(2));
    EXPECT_EQ(cylinder.GetPreCalc().GetSize(), 2);
}

TEST(PreCalcValues, QuarterTurnSteps)
{
    const struct
    {
        double lever;
        double tolerance;
        int steps;
    } cases[] = {{10, 0.04, 13}, {0, 0.04, 1}, {1, 0.04, 5}, {100, 0.04, 37}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lever);
        cc::qnPreCalcValues pc(Tolerances(c.tolerance), c.lever);
        pc.Update(kQuarterTurn, 0, 0);
        EXPECT_EQ(pc.split, c.steps > 1);
        if (c.steps > 1)
        {
            ASSERT_EQ(pc.subMotions.GetSize(), c.steps);
            ExpectNear(pc.subMotions.Get(c.steps - 1)->endAxis, qnTPoint3d<double>(1, 0, 0));
            for (int i = 1; i < c.steps; ++i)
                EXPECT_EQ(pc.subMotions.Get(i)->startAxis, pc.subMotions.Get(i - 1)->endAxis);
        }
        // The lever splits exactly where a point at it leaves the chord by more than the tolerance.
        EXPECT_EQ(cc::CountAngleSteps(qnTPoint3d<double>(0, 0, 1), qnTPoint3d<double>(1, 0, 0), c.lever,
                                      c.tolerance / 4),
                  c.steps);
    }
}

// The first of N steps turns the axis by atan(1 / (N - 1)); a point at the
// lever leaves the chord by (1 - cos(half that angle)) times the lever.
TEST(PreCalcValues, StepCountAgainstTheChordDeviation)
{
    for (double lever : {0.5, 3.0, 10.0, 42.0, 250.0})
    {
        for (double tol : {0.01, 0.0025})
        {
            SCOPED_TRACE(::testing::Message() << lever << " " << tol);
            int expected = 1;
            while (expected < 150 &&
                   (1 - std::cos((expected == 1 ? std::acos(0.0) : std::atan(1.0 / (expected - 1))) / 2)) *
                           lever >
                       tol)
                ++expected;
            EXPECT_EQ(
                cc::CountAngleSteps(qnTPoint3d<double>(0, 0, 1), qnTPoint3d<double>(1, 0, 0), lever, tol),
                expected);
        }
    }
}

TEST(PreCalcValues, TooManyStepsChangeNothing)
{
    cc::qnPreCalcValues pc(Tolerances(0.0004), 1000);
    const qnCollMotion m(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(1, 0, 0),
                         qnTPoint3d<double>(0, 0, 1));
    pc.Update(m, 0, 3);
    try
    {
        pc.Update(kQuarterTurn, 0, 0);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 7002);
        EXPECT_EQ(e.GetMessage(), L"Angle step too large for the desired collision tolerance");
    }
    EXPECT_EQ(pc.E, qnTPoint3d<double>(1, 0, 0));
    EXPECT_EQ(pc.a1, qnTPoint3d<double>(0, 0, 1));
    EXPECT_TRUE(pc.split);
    EXPECT_EQ(pc.subMotions.GetSize(), 3);
}

TEST(PreCalcValues, OppositeAxes)
{
    const qnCollMotion flip(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0),
                            qnTPoint3d<double>(0, 0, 1), qnTPoint3d<double>(0, 0, -1));
    cc::qnPreCalcValues pc(Tolerances(0.04), 1);
    try
    {
        pc.Update(flip, 0, 0);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 2843);
        EXPECT_EQ(e.GetMessage(), L"Encountered antiparallel tool orientations.");
        ASSERT_EQ(e.GetChain().size(), 1u);
        EXPECT_EQ(e.GetChain()[0].first, 2189);
    }
    // Without a lever one step does; forced steps meet the zero axis halfway.
    cc::qnPreCalcValues still(Tolerances(0.04), 0);
    const qnCollMotion before(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(2, 0, 0),
                              qnTPoint3d<double>(0, 0, 1));
    still.Update(before, 0, 0);
    still.Update(flip, 0, 1);
    EXPECT_FALSE(still.split);
    EXPECT_EQ(still.dA, qnTPoint3d<double>(0, 0, -2));
    still.Update(before, 0, 0);
    EXPECT_THROW(still.Update(flip, 0, 4), misc::qnException);
    EXPECT_TRUE(still.split);
    EXPECT_EQ(still.subMotions.GetSize(), 1) << "the sub-motions made before the zero axis";
    EXPECT_EQ(still.E, qnTPoint3d<double>(2, 0, 0)) << "the values of the update before";
}

TEST(PreCalcValues, CylinderValues)
{
    cc::qnPreCalcCylinder pc(1, 5, Tolerances(0.04));
    pc.Update(
        qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), qnTPoint3d<double>(0, 0, 1)),
        2, 0);
    EXPECT_EQ(pc.S, qnTPoint3d<double>(0, 0, 2));
    EXPECT_EQ(pc.E, qnTPoint3d<double>(10, 0, 2));
    EXPECT_EQ(pc.Q0, qnTPoint3d<double>(0, 0, 7));
    EXPECT_EQ(pc.Q1, qnTPoint3d<double>(10, 0, 7));
    EXPECT_EQ(pc.DQ, qnTPoint3d<double>(10, 0, 0));
    EXPECT_EQ(pc.tolerances.travelLength, 10);
    EXPECT_DOUBLE_EQ(pc.parameterTolerance, 0.0025 / 10);
    EXPECT_EQ(pc.GetBasePointAt(0.5), qnTPoint3d<double>(5, 0, 2));
    EXPECT_EQ(pc.GetAxisVectorAt(0.5), qnTPoint3d<double>(0, 0, 1));
    EXPECT_TRUE(pc.IsBelowBaseDuringMotion(qnTPoint3d<double>(5, 0, 2)));
    EXPECT_FALSE(pc.IsBelowBaseDuringMotion(qnTPoint3d<double>(5, 0, 2 + 2e-12)));

    // Copies start without sub-motions; assignment leaves them alone.
    pc.Update(
        qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), qnTPoint3d<double>(0, 0, 1)),
        2, 3);
    const cc::qnPreCalcCylinder copy(pc);
    EXPECT_FALSE(copy.split);
    EXPECT_EQ(copy.subMotions.GetSize(), 0);
    EXPECT_EQ(copy.Q1, pc.Q1);
    cc::qnPreCalcCylinder target(2, 3, Tolerances(0.01));
    target = pc;
    EXPECT_FALSE(target.split);
    EXPECT_EQ(target.H, 5);
    EXPECT_EQ(target.Q0, qnTPoint3d<double>(0, 0, 7));
}

// The cylinder's lever reaches its top: a long cylinder turning about its
// tip is split although its bottom sits at the tip.
TEST(PreCalcValues, CylinderLeverReachesTheTop)
{
    cc::qnPreCalcCylinder pc(1, 10, Tolerances(0.04));
    pc.Update(kQuarterTurn, 0, 0);
    EXPECT_TRUE(pc.split);
    EXPECT_EQ(pc.subMotions.GetSize(), 13);
}

TEST(PreCalcValues, ConeAndItsProfileMotion)
{
    cc::qnPreCalcCone pc(1, 2, 4, Tolerances(0.04));
    EXPECT_EQ(pc.slope, 0.25);
    pc.Update(
        qnCollMotion(qnTPoint3d<double>(1, 0, 0), qnTPoint3d<double>(5, 0, 0), qnTPoint3d<double>(0, 0, 1)),
        0.5, 0);
    EXPECT_EQ(pc.Q0, qnTPoint3d<double>(1, 0, 4.5));
    EXPECT_EQ(pc.DQ, qnTPoint3d<double>(4, 0, 0));
    EXPECT_EQ(
        qnTPoint3d<double>(pc.profMotion.start()[0], pc.profMotion.start()[1], pc.profMotion.start()[2]),
        qnTPoint3d<double>(1, 0, 0.5));
    EXPECT_EQ(qnTPoint3d<double>(pc.profMotion.ende()[0], pc.profMotion.ende()[1], pc.profMotion.ende()[2]),
              qnTPoint3d<double>(5, 0, 0.5));
    const cc::qnPreCalcCone copy(pc);
    EXPECT_EQ(copy.profMotion.ende()[0], 5);

    const prof::Bewegung standard = cc::MakeDefaultProfMotion();
    EXPECT_EQ(standard.ende()[0], 5);
    EXPECT_EQ(standard.achse_start()[2], 1);
    const prof::Lage placement = cc::MakeDefaultProfPlacement();
    EXPECT_TRUE(placement.gueltig);
    EXPECT_EQ(placement.ursprung[0], 0);
}

TEST(PreCalcValues, OffsetCone)
{
    const cc::qnOffsetConeSize c = cc::OffsetCone(1, 2, 2, 0.1);
    EXPECT_NEAR(c.r1, 1.0618034, 1e-7);
    EXPECT_NEAR(c.r2, 2.1618034, 1e-7);
    EXPECT_NEAR(c.h, 2.2, 1e-15);
}
} // namespace
} // namespace qn_pre_calc_values_tests
