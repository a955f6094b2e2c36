#include <collprim/model/qnCollPrimitiveGeoParams.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

namespace qn_coll_primitive_geo_params_tests
{
namespace
{
using cadcam::qnTPoint3d;
using cc::qnCollMotion;
using cc::qnCollPosition;

cc::qnCollPrimitiveGeoParams MakeParams(double offset = 0)
{
    return cc::qnCollPrimitiveGeoParams(offset, cc::qnTolerance(measures::qnUnitsFactory::Millimeters, 0.04));
}

TEST(CollPrimitiveGeoParams, StartsStaticWithBothFlagsSet)
{
    const cc::qnCollPrimitiveGeoParams p = MakeParams(1.5);
    EXPECT_FALSE(p.IsMoving());
    EXPECT_EQ(p.GetOffset(), 1.5);
    EXPECT_TRUE(p.IsPositionChanged());
    EXPECT_TRUE(p.IsMotionChanged());
    EXPECT_EQ(p.GetPosition().axis, qnTPoint3d<double>(0, 0, 1));
    EXPECT_EQ(p.GetMotion().endPoint, qnTPoint3d<double>(10, 0, 0));
    EXPECT_EQ(p.GetMotion().startAxis, qnTPoint3d<double>(1, 0, 0));
    EXPECT_EQ(p.GetTolerances().fineTolerance, 0.0025);
}

TEST(CollPrimitiveGeoParams, PositionAndMotionKeepEachOther)
{
    cc::qnCollPrimitiveGeoParams p = MakeParams();
    const qnCollMotion m(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(5, 0, 0),
                         qnTPoint3d<double>(0, 0, 1));
    p.SetMotion(m);
    EXPECT_TRUE(p.IsMoving());
    p.ClearMotionChanged();
    p.ClearPositionChanged();
    p.SetPosition(qnCollPosition(qnTPoint3d<double>(1, 2, 3), qnTPoint3d<double>(0, 1, 0)));
    EXPECT_FALSE(p.IsMoving());
    EXPECT_TRUE(p.IsPositionChanged());
    EXPECT_FALSE(p.IsMotionChanged());
    EXPECT_EQ(p.GetMotion().endPoint, qnTPoint3d<double>(5, 0, 0));
    const cc::qnCollPrimitiveGeoParams copy(p);
    EXPECT_TRUE(copy.IsPositionChanged());
    EXPECT_FALSE(copy.IsMotionChanged());
}

TEST(CollPrimitiveGeoParams, StandstillBecomesAPosition)
{
    struct Case
    {
        const char* name;
        qnCollMotion motion;
        bool moving;
    };
    const double sixteenth = 0.0025 / 16;
    const Case cases[] = {
        {"still",
         qnCollMotion(qnTPoint3d<double>(1, 1, 1), qnTPoint3d<double>(1, 1, 1), qnTPoint3d<double>(0, 0, 1)),
         false},
        {"creeping",
         qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0.9 * sixteenth, 0, 0),
                      qnTPoint3d<double>(0, 0, 1)),
         false},
        {"travelling",
         qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(1.1 * sixteenth, 0, 0),
                      qnTPoint3d<double>(0, 0, 1)),
         true},
        {"turning",
         qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 1),
                      qnTPoint3d<double>(0, 1e-5, 1)),
         true},
        // The angle test squares the cosine; the direction test makes this a motion.
        {"flipping",
         qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 1),
                      qnTPoint3d<double>(0, 0, -1)),
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        cc::qnCollPrimitiveGeoParams p = MakeParams();
        p.ClearPositionChanged();
        p.ClearMotionChanged();
        p.SetMotion(c.motion);
        EXPECT_EQ(p.IsMoving(), c.moving);
        if (c.moving)
        {
            EXPECT_TRUE(p.IsMotionChanged());
            EXPECT_EQ(p.GetMotion().endAxis, c.motion.endAxis);
        }
        else
        {
            EXPECT_TRUE(p.IsPositionChanged());
            EXPECT_FALSE(p.IsMotionChanged());
            EXPECT_EQ(p.GetPosition().point, c.motion.startPoint);
            EXPECT_EQ(p.GetMotion().endPoint, qnTPoint3d<double>(10, 0, 0))
                << "the stored motion is the one before";
        }
    }
}

TEST(CollPrimitiveGeoParams, FlipOnTheSpotCannotBePlacedHalfway)
{
    cc::qnCollPrimitiveGeoParams p = MakeParams();
    p.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0),
                             qnTPoint3d<double>(0, 0, 1), qnTPoint3d<double>(0, 0, -1)));
    ASSERT_TRUE(p.IsMoving());
    EXPECT_THROW(p.GetMotion().GetAxisAt(0.5), qncadcamException);
}

TEST(CollPrimitiveGeoParams, BelowTheMovingBasePlane)
{
    struct Case
    {
        const char* name;
        qnCollMotion motion;
        qnTPoint3d<double> point;
        bool below;
    };
    const Case cases[] = {
        {"on the plane throughout",
         qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), qnTPoint3d<double>(0, 0, 1)),
         qnTPoint3d<double>(3, 4, 0), true},
        {"below throughout",
         qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), qnTPoint3d<double>(0, 0, 1)),
         qnTPoint3d<double>(3, 4, -1), true},
        {"2e-12 above at the start",
         qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), qnTPoint3d<double>(0, 0, 1)),
         qnTPoint3d<double>(0, 0, 2e-12), false},
        // The plane turns up to meet the point exactly at t = 1.
        {"on it at the end",
         qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 1),
                      qnTPoint3d<double>(1, 0, 0)),
         qnTPoint3d<double>(0, 0, -1), true},
        {"crossing in between",
         qnCollMotion(qnTPoint3d<double>(0, 0, -2), qnTPoint3d<double>(0, 0, 2), qnTPoint3d<double>(0, 0, 1)),
         qnTPoint3d<double>(0, 0, 0), false},
        {"above at the end",
         qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 1),
                      qnTPoint3d<double>(1, 0, 0)),
         qnTPoint3d<double>(1, 0, -1), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        cc::qnCollPrimitiveGeoParams p = MakeParams();
        p.SetMotion(c.motion);
        EXPECT_EQ(p.IsBelowBaseDuringMotion(c.point), c.below);
    }
    // The base plane lies at the offset.
    cc::qnCollPrimitiveGeoParams high = MakeParams(2);
    high.SetMotion(
        qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), qnTPoint3d<double>(0, 0, 1)));
    EXPECT_TRUE(high.IsBelowBaseDuringMotion(qnTPoint3d<double>(5, 0, 1.5)));
    EXPECT_FALSE(high.IsBelowBaseDuringMotion(qnTPoint3d<double>(5, 0, 2.5)));
}

TEST(CollPrimitiveGeoParams, ClassifyAlongTheAxis)
{
    cc::qnCollPrimitiveGeoParams p = MakeParams(1);
    p.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 1)));
    const double h = 2;
    const struct
    {
        double z;
        int expected;
    } cases[] = {{1, 0}, {1 - 5e-13, 0}, {1 - 1e-11, 1}, {0, 1},
                 {3, 0}, {5, 0},         {5 + 5e-13, 0}, {5 + 1e-11, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.z);
        EXPECT_EQ(p.ClassifyAlongAxis(qnTPoint3d<double>(7, -3, c.z), h), c.expected);
    }
}
} // namespace
} // namespace qn_coll_primitive_geo_params_tests
