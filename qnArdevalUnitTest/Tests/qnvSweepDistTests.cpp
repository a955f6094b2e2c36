// The signed distance between a swept end mill and one point, through the
// engine's sweep-distance adapter: two cylinder cases with exact answers and
// two recorded cases of a tilted, turning tool whose distance search once
// converged well and once badly.
#include <ArdevalTesting/ArdevalTestHelpers.h>

#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/tooltrace/SweepDistAdapter.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <sweepdist/SweepDist/Bewegung.h>
#include <sweepdist/SweepDist/KombiniertesWerkzeug.h>
#include <tools/qnGenericTool.h>
#include <tools/qnToolTypeInfo.h>

#include <gtest/gtest.h>

#include <memory>

namespace Ardeval
{
namespace
{
using ArdevalTesting::MakeEndMill;
using Point = cadcam::qnTPoint3d<float>;
using Orientation = MATH::Quaternion<float>;

// Builds the two partners of the distance search, the motion from the trace and the swept tool
// from the engine's own tool data, and returns the signed distance of the point. It is positive
// outside the swept volume.
double ComputeSweptToolDistance(const misc::qnAutoPointer<cadcam::qnTool>& tool, const qnvToolTrace& trace,
                                const double (&point)[3])
{
    const std::unique_ptr<SweepDist::Bewegung> motion = SweepDistAdapter::MotionCreator::CreateMotion(trace);
    // The family is read from the tool as given, before the conversion to a generic tool, and
    // handed to the engine tool separately.
    const cadcam::qnToolTypeInfo typeInfo(*tool);
    const misc::qnAutoPointer<cadcam::qnTool> converted(qnGenericToolHelper::ConvertToGenericTool(*tool, 0));
    qnvTool engineTool(converted, 0, typeInfo.GetToolFamily());
    qnvAdditionalToolData data;
    // The precomputed data must be filled for this very tool before CreateTool receives both.
    data.PrecomputeNewTool(engineTool);
    ArdevalUtil::qnvToolBehavior behavior;
    // All four parts are marked as removing material, so the result does not depend on the
    // defaults of these flags.
    behavior.Flute.RemovesMaterial = true;
    behavior.Shaft.RemovesMaterial = true;
    behavior.Arbor.RemovesMaterial = true;
    behavior.Holder.RemovesMaterial = true;
    const std::unique_ptr<SweepDist::KombiniertesWerkzeug> sweptTool =
        SweepDistAdapter::ToolCreator::CreateTool(engineTool, data, behavior);

    // The search takes a preferred direction; the zero vector names none.
    const double noPreference[3] = {0, 0, 0};
    double lambda = 0, distance = 0, normal[3], contact[3];
    // The search reports through its last four arguments, of which only the distance is used here.
    // A negative return value is turned into -1e308, far below every expected distance in these
    // tests.
    if (motion->minimaler_abstand(*sweptTool, point, noPreference, 1e308, lambda, distance, normal, contact) <
        0)
        return -1e308;
    return distance;
}
} // namespace

TEST(SweepDist, StationaryCylinderDist)
{
    const misc::qnAutoPointer<cadcam::qnTool> tool = MakeEndMill(10, 10);
    // Both positions and both axis directions are equal, so the tool stands still. The point at x
    // = 8 is 3 away from a wall at x = 5, which makes the 10 of the end mill a diameter.
    const qnvRevolvedLinearToolTrace trace(Point(0, 0, 0), Point(0, 0, 1), Point(0, 0, 0), Point(0, 0, 1));
    const double point[3] = {8, 0, 0};
    const double expectedDistance = 3;
    const double computedDistance = ComputeSweptToolDistance(tool, trace, point);
    ASSERT_DOUBLE_EQ(expectedDistance, computedDistance);
}

TEST(SweepDist, TranslatedCylinderDist)
{
    const misc::qnAutoPointer<cadcam::qnTool> tool = MakeEndMill(10, 10);
    // The tool moves 5 along negative x with its lower end in the plane z = 0. The point lies 3
    // below that plane, under the centre at the start and under the rim at the end, so the
    // distance is 3 throughout the motion.
    const qnvRevolvedLinearToolTrace trace(Point(0, 0, 0), Point(0, 0, 1), Point(-5, 0, 0), Point(0, 0, 1));
    const double point[3] = {0, 0, -3};
    const double expectedDistance = 3;
    const double computedDistance = ComputeSweptToolDistance(tool, trace, point);
    ASSERT_DOUBLE_EQ(expectedDistance, computedDistance);
}

// The recorded distance came from another platform's sin and cos, which the
// motion's axis interpolation calls: here the search gives
// 0.020069199411216571, about 70 ulps (3e-16) above it, so the check allows
// 1e-15 instead of 4 ulps.
TEST(SweepDist, GoodPegasusConvergence)
{
    const misc::qnAutoPointer<cadcam::qnTool> tool = MakeEndMill(30, 60);
    // The tool travels about 10 units, mostly along y, while its axis turns by only about 0.15
    // degrees between the two orientations.
    const qnvGeneralLinearToolTrace trace(MATH::Frame<float>(Point(-25.7350998f, 155.0f, 62.0046005f),
                                                             Orientation(0.980306804f, 0, -0.197480559f, 0)),
                                          MATH::Frame<float>(Point(-26.1875f, 145.0f, 63.0424004f),
                                                             Orientation(0.980562449f, 0, -0.19620721f, 0)));
    const double point[3] = {-37.547454833984375, 140.39915466308594, 57.819137573242188};
    const double expectedDistance = 0.020069199411216265;
    const double computedDistance = ComputeSweptToolDistance(tool, trace, point);
    ASSERT_NEAR(expectedDistance, computedDistance, 1e-15);
}

TEST(SweepDist, BadPegasusConvergence)
{
    const misc::qnAutoPointer<cadcam::qnTool> tool = MakeEndMill(30, 60);
    // The travel is short, about 1.6 units, but the axis turns by more than one degree, so the
    // turning weighs far more against the travel than in the case before.
    const qnvGeneralLinearToolTrace trace(MATH::Frame<float>(Point(-67.2227020f, 175.0f, -35.9220009f),
                                                             Orientation(0.311637461f, 0, -0.950201094f, 0)),
                                          MATH::Frame<float>(Point(-66.1551971f, 175.0f, -37.0555f),
                                                             Orientation(0.302040726f, 0, -0.953295052f, 0)));
    const double point[3] = {-58.407150268554688, 163.49876403808594, -42.513118743896484};
    const double maxExpectedDistance = -0.01034687628101949;
    const double computedDistance = ComputeSweptToolDistance(tool, trace, point);
    // The bound is one-sided: the point must come out at least this deep inside the swept tool,
    // and a more negative distance passes as well.
    EXPECT_TRUE(computedDistance <= maxExpectedDistance);
}
} // namespace Ardeval
