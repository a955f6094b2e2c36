/*
 * Checks the change between world coordinates and the system in which the turning axis is x, for
 * points, orientations, frames, tool traces, bounding boxes and the OpenGL matrix. The axis is an
 * index, 0 for x, 1 for y and 2 for z, and the other values tried must raise an error that names
 * the function rejecting them. Profile points and boxes carry the axial position in x and the
 * radius in y. The OpenGL tests put a recorder in place of glRotatef that appends to the shared
 * g_rotateCalls, so they clear that list before the first turn.
 */
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include "DiagnosticsTestSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalUtil/qnGLFunctions.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace turning_transformations_test
{
namespace turning = Ardeval::qnvTurningTransformations;
using P = cadcam::qnTPoint3d<float>;

TEST(TurningTransformations, PermutationsAreInverse)
{
    struct AxisCase
    {
        int axis;
        P to;
        P axisVector;
    };
    // The mapping is a cyclic shift, which keeps the system right-handed: axis 1 takes (x, y, z)
    // to (y, z, x), axis 2 takes it to (z, x, y).
    const AxisCase cases[] = {
        {0, P(1, 2, 3), P(1, 0, 0)}, {1, P(2, 3, 1), P(0, 1, 0)}, {2, P(3, 1, 2), P(0, 0, 1)}};
    for (const AxisCase& c : cases)
    {
        SCOPED_TRACE(c.axis);
        EXPECT_EQ(c.to, turning::Transform_To_TurningAxisIsX_System(P(1, 2, 3), c.axis));
        EXPECT_EQ(P(1, 2, 3), turning::Transform_From_TurningAxisIsX_System(c.to, c.axis));
        // A 2D point is read as axial position and radius, so (1, 0) is one unit along the turning
        // axis.
        EXPECT_EQ(c.axisVector,
                  turning::Transform_From_TurningAxisIsX_System(cadcam::qnTPoint2d<float>(1, 0), c.axis));
        EXPECT_EQ(c.axisVector, turning::GetTurningAxisVector(c.axis));
    }
    // 3 and -1 are the nearest values outside the valid range on either side.
    geometry_test::ExpectRootMessage(
        [] { turning::Transform_To_TurningAxisIsX_System(P(0, 0, 0), 3); },
        L"Unknown turning-axis in qnvTurningTransformations::Transform_To_TurningAxisIsX_System!");
    geometry_test::ExpectRootMessage(
        [] { turning::Transform_From_TurningAxisIsX_System(P(0, 0, 0), -1); },
        L"Unknown turning-axis in qnvTurningTransformations::Transform_From_TurningAxisIsX_System!");
    geometry_test::ExpectRootMessage(
        [] { turning::GetTurningAxisVector(3); },
        L"Unknown turning axis in qnvTurningTransformations::GetTurningAxisVector!");
}

TEST(TurningTransformations, OrientationsFramesAndTracesFollowThePoints)
{
    using Q = MATH::Quaternion<float>;
    using Frame = MATH::Frame<float>;
    const Q q = Q::FromAxisAngle(50.0f, 1, -2, 0.5f);
    const P toolPoint(0.2f, 0.4f, 1.0f);
    for (int axis = 0; axis < 3; ++axis)
    {
        SCOPED_TRACE(axis);
        const Frame frame(P(1, 2, 3), q);
        const Frame there = turning::TransformFrameToTurningSystem(frame, axis);
        EXPECT_EQ(turning::Transform_To_TurningAxisIsX_System(P(1, 2, 3), axis), there.position);
        const P placed = turning::Transform_To_TurningAxisIsX_System(Q::Rotate(q, toolPoint), axis);
        // The tool point is in the tool's own coordinates and is not permuted; only the
        // orientation changes. Rotating it by the converted orientation must therefore give the
        // permuted world result.
        const P placedThere = Q::Rotate(there.orientation, toolPoint);
        EXPECT_NEAR(placed.x, placedThere.x, 1e-5f);
        EXPECT_NEAR(placed.y, placedThere.y, 1e-5f);
        EXPECT_NEAR(placed.z, placedThere.z, 1e-5f);
        const Frame back = turning::Transform_From_TurningAxisIsX_System(there, axis);
        EXPECT_EQ(P(1, 2, 3), back.position);
        // q and -q describe the same rotation, so the sign of the dot product is ignored.
        EXPECT_NEAR(1.0f, std::fabs(back.orientation.Dot(q)), 1e-6f);

        // The trace overloads work in place. The start frame is checked on the way there, and the
        // end frame must survive the round trip.
        Ardeval::qnvGeneralLinearToolTrace trace(frame, Frame(P(4, 5, 6), Q()));
        turning::Transform_To_TurningAxisIsX_System(trace, axis);
        EXPECT_EQ(there.position, trace.GetStartFrame().position);
        // Compared exactly: converting a trace has to give the same values as converting its frame
        // alone.
        EXPECT_EQ(there.orientation, trace.GetStartFrame().orientation);
        turning::Transform_From_TurningAxisIsX_System(trace, axis);
        EXPECT_EQ(P(4, 5, 6), trace.GetEndFrame().position);
    }
    // The axis has to be rejected before the start frame is written, or the caller would be left
    // with a partly converted trace.
    Ardeval::qnvGeneralLinearToolTrace trace(Frame(P(1, 2, 3), q), Frame());
    geometry_test::ExpectRootMessage(
        [&] { turning::Transform_From_TurningAxisIsX_System(trace, 5); },
        L"Unknown turning-axis in qnvTurningTransformations::Transform_From_TurningAxisIsX_System!");
    EXPECT_EQ(P(1, 2, 3), trace.GetStartFrame().position); // unchanged
    geometry_test::ExpectRootMessage(
        [&] { turning::Transform_To_TurningAxisIsX_System(q, 3); },
        L"Unknown turning-axis in qnvTurningTransformations::Transform_To_TurningAxisIsX_System!");
}

namespace turningtransformationstest
{
using Box3 = cadcam::qn3dBoundingBox<float>;
using Box2 = cadcam::qn2dBoundingBox<float>;

// Sets the corners as given, with no ordering or sign check, so that the tests can pass negative
// radii.
Box2 MakeProfileBox(float minAxial, float minRadius, float maxAxial, float maxRadius)
{
    Box2 box;
    box.min.Set(minAxial, minRadius);
    box.max.Set(maxAxial, maxRadius);
    return box;
}

Box3 MakeWorldBox(const P& a, const P& b)
{
    Box3 box;
    box.SetFromPoints(a, b);
    return box;
}

struct RotateCall
{
    float angle, x, y, z;
};
// Global because glRotatef is replaced through a plain function pointer, which cannot carry a
// recorder object along. The entries stay until a test clears them.
std::vector<RotateCall> g_rotateCalls;

void RecordRotate(float angle, float x, float y, float z)
{
    g_rotateCalls.push_back({angle, x, y, z});
}
} // namespace turningtransformationstest

TEST(TurningTransformations, RevolvedBoxesTakeTheLargerRadius)
{
    using namespace turningtransformationstest;
    struct RevolvedCase
    {
        const char* name;
        Box2 profile;
        int axis;
        P min, max;
    };
    // Only the outer radius shows in the result: 2 to 5 gives -5 to 5 on both radial axes, and the
    // inner radius 2 leaves no trace. For -7 to 5 the larger absolute value, 7, counts.
    const RevolvedCase cases[] = {
        {"about z", MakeProfileBox(0, 2, 10, 5), 2, P(-5, -5, 0), P(5, 5, 10)},
        {"about x", MakeProfileBox(0, 2, 10, 5), 0, P(0, -5, -5), P(10, 5, 5)},
        {"about y", MakeProfileBox(-1, 0, 3, 4), 1, P(-4, -1, -4), P(4, 3, 4)},
        {"negative radii by their absolute values", MakeProfileBox(0, -7, 10, 5), 2, P(-7, -7, 0),
         P(7, 7, 10)},
        {"wholly negative radii", MakeProfileBox(0, -6, 10, -2), 2, P(-6, -6, 0), P(6, 6, 10)},
    };
    for (const RevolvedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Box3 box = turning::GetRevolvedBoundingBox(c.profile, c.axis);
        ASSERT_TRUE(box.IsInitialized());
        EXPECT_EQ(c.min, box.min);
        EXPECT_EQ(c.max, box.max);
    }
    // A default box is uninitialized and must stay so, rather than turn into a real box around the
    // origin.
    EXPECT_FALSE(turning::GetRevolvedBoundingBox(Box2(), 2).IsInitialized());
}

TEST(TurningTransformations, ProfileBoxOfAWorldBox)
{
    using namespace turningtransformationstest;
    struct ProfileCase
    {
        const char* name;
        Box3 box;
        int axis;
        float minAxial, minRadius, maxAxial, maxRadius;
    };
    // The largest radius belongs to the farthest corner: for -1 to 3 by -2 to 1 that is (3, -2),
    // so sqrt(9 + 4). The smallest is 0 when the radial rectangle holds the axis, otherwise the
    // distance to its nearest point, which may lie on an edge instead of a corner.
    const ProfileCase cases[] = {
        {"straddling the axis", MakeWorldBox(P(-1, -2, 0), P(3, 1, 4)), 2, 0, 0, 4, std::sqrt(13.0f)},
        {"touching the axis within 1e-6", MakeWorldBox(P(0, 5e-7f, -1), P(2, 3, 1)), 0, 0, 0, 2,
         std::sqrt(10.0f)},
        // The nearest edge (y = 1) is 1 from the axis, its nearest corner sqrt(10).
        {"off the axis: the nearest edge", MakeWorldBox(P(0, 1, -3), P(6, 2, 3)), 0, 0, 1, 6, std::sqrt(13.0f)},
        {"off the axis: a corner nearest", MakeWorldBox(P(3, 3, 4), P(6, 4, 5)), 0, 3, 5, 6, std::sqrt(41.0f)},
        {"about y: the world's z and x are the radial plane", MakeWorldBox(P(2, -1, 0), P(4, 7, 1)), 1, -1, 2, 7,
         std::sqrt(17.0f)},
        {"a point box", MakeWorldBox(P(1, 3, 4), P(1, 3, 4)), 0, 1, 5, 1, 5},
    };
    for (const ProfileCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Box2 profile = turning::GetProfileBoxOfBox(c.box, c.axis);
        ASSERT_TRUE(profile.IsInitialized());
        EXPECT_FLOAT_EQ(c.minAxial, profile.min.x);
        EXPECT_FLOAT_EQ(c.maxAxial, profile.max.x);
        // Zero is compared exactly because the 1e-6 tolerance of the other branch would also
        // accept a radius left at 5e-7.
        if (c.minRadius == 0.0f)
            EXPECT_EQ(0.0f, profile.min.y); // exactly, also within the 1e-6 reach
        else
            EXPECT_NEAR(c.minRadius, profile.min.y, 1e-6f);
        EXPECT_NEAR(c.maxRadius, profile.max.y, 1e-6f);
    }
    EXPECT_FALSE(turning::GetProfileBoxOfBox(Box3(), 0).IsInitialized());
}

TEST(TurningTransformations, AxialRadialAndPlacedProfilePoints)
{
    using Q = MATH::Quaternion<float>;
    struct AxialRadialCase
    {
        P point;
        int axis;
        float axial, radius;
    };
    // The first three rows put 1 along the axis and 3 and 4 across it, hence the radius 5. The
    // last row shows that the axial part keeps its sign.
    const AxialRadialCase cases[] = {
        {P(1, 3, 4), 0, 1, 5}, {P(3, 1, 4), 1, 1, 5}, {P(3, 4, 1), 2, 1, 5}, {P(-2, 0, 0), 0, -2, 0}};
    for (const AxialRadialCase& c : cases)
    {
        SCOPED_TRACE(c.axis);
        const cadcam::qnTPoint2d<float> ar = turning::GetAxialRadial(c.point, c.axis);
        EXPECT_FLOAT_EQ(c.axial, ar.x);
        EXPECT_FLOAT_EQ(c.radius, ar.y);
    }
    const MATH::Frame<float> frame(P(1, 2, 3), Q::FromAxisAngle(90.0f, 0, 0, 1));
    // The profile point is (2, 0, 0) in the frame. The quarter turn about z makes it (0, 2, 0),
    // and the position (1, 2, 3) brings it to (1, 4, 3).
    const P placed = turning::PlaceProfilePoint(cadcam::qnTPoint2d<float>(2, 0), frame);
    EXPECT_NEAR(1.0f, placed.x, 1e-5f);
    EXPECT_NEAR(4.0f, placed.y, 1e-5f);
    EXPECT_NEAR(3.0f, placed.z, 1e-5f);
    // Without a rotation the radius lands on y: (2, 3, 0) + (1, 2, 3) = (3, 5, 3).
    EXPECT_EQ(P(3, 5, 3), turning::PlaceProfilePoint(cadcam::qnTPoint2d<float>(2, 3), MATH::Frame<float>(P(1, 2, 3), Q())));
}

TEST(TurningTransformations, UnknownAxesInTheBoxAndOpenGLFunctions)
{
    using namespace turningtransformationstest;
    // The expected texts name the point conversions, not the box functions called here. An axis
    // check of their own in the box functions would change the message.
    geometry_test::ExpectRootMessage(
        [] { turning::GetRevolvedBoundingBox(MakeProfileBox(0, 1, 2, 3), 3); },
        L"Unknown turning-axis in qnvTurningTransformations::Transform_From_TurningAxisIsX_System!");
    geometry_test::ExpectRootMessage(
        [] { turning::GetProfileBoxOfBox(MakeWorldBox(P(0, 0, 0), P(1, 1, 1)), 3); },
        L"Unknown turning-axis in qnvTurningTransformations::Transform_To_TurningAxisIsX_System!");
    geometry_test::ExpectRootMessage(
        [] { turning::GetAxialRadial(P(1, 1, 1), 3); },
        L"Unknown turning-axis in qnvTurningTransformations::Transform_To_TurningAxisIsX_System!");
    // This test sets up no scripted platform and no lock, so the wrong axis has to be reported
    // without them.
    geometry_test::ExpectRootMessage(
        [] { turning::GLTransform_To_TurningAxisIsXSystem(3); },
        L"Unknown turning-axis in qnvTurningTransformations::GLTransform_To_TurningAxisIsXSystem!");
}

TEST(TurningTransformations, OpenGLTurnCallsGlRotatefOncePerAxis)
{
    using namespace turningtransformationstest;
    diagtest::ScriptedGLPlatform gl;
    gl.entryPoints["glRotatef"] = reinterpret_cast<ArdevalUtil::qnGLPlatform::Proc>(&RecordRotate);
    // Declared after gl, so it is destroyed before the scripted platform.
    ArdevalUtil::qnGLFunctions::ScopedLock lock;
    g_rotateCalls.clear();
    // Axis 0 needs no turn, so these four calls leave three records. Axis 1 comes twice to show
    // that a repeated turn is issued again without a second lookup.
    turning::GLTransform_To_TurningAxisIsXSystem(0);
    turning::GLTransform_To_TurningAxisIsXSystem(1);
    turning::GLTransform_To_TurningAxisIsXSystem(2);
    turning::GLTransform_To_TurningAxisIsXSystem(1);
    // Stops the test on a mismatch, since the loop below indexes three entries.
    ASSERT_EQ(3u, g_rotateCalls.size());
    struct Expected
    {
        float angle, x, y, z;
    };
    // 90 degrees about z carries x onto y, and -90 degrees about y carries x onto z.
    const Expected expected[] = {{90, 0, 0, 1}, {-90, 0, 1, 0}, {90, 0, 0, 1}};
    for (std::size_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(expected[k].angle, g_rotateCalls[k].angle);
        EXPECT_EQ(expected[k].x, g_rotateCalls[k].x);
        EXPECT_EQ(expected[k].y, g_rotateCalls[k].y);
        EXPECT_EQ(expected[k].z, g_rotateCalls[k].z);
    }
    // Fetched once for the context's table, not per call.
    EXPECT_EQ(1, gl.lookupsOf["glRotatef"]);
}

TEST(TurningTransformations, MissingGlRotatefIsReportedAndNothingTurns)
{
    using namespace turningtransformationstest;
    g_rotateCalls.clear();
    {
        // The inner scope ends this platform, which has no glRotatef, before the next one is
        // created.
        diagtest::ScriptedGLPlatform gl;
        ArdevalUtil::qnGLFunctions::ScopedLock lock;
        diagtest::GLReportPolicy policy(1);
        settingstest::DebugCapture capture;
        // Axis 0 makes no OpenGL call and would not notice the gap, so axis 2 is used. The call
        // must return normally and only report.
        turning::GLTransform_To_TurningAxisIsXSystem(2);
        EXPECT_TRUE(g_rotateCalls.empty());
        EXPECT_NE(std::string::npos,
                  capture.Text().find("OpenGL function glRotatef is not available on this platform"));
    }
    // A second loader (another context) with the entry point is asked afresh.
    diagtest::ScriptedGLPlatform withRotate;
    withRotate.entryPoints["glRotatef"] = reinterpret_cast<ArdevalUtil::qnGLPlatform::Proc>(&RecordRotate);
    ArdevalUtil::qnGLFunctions::ScopedLock lock;
    turning::GLTransform_To_TurningAxisIsXSystem(2);
    // Nothing was recorded in the inner scope, so the single entry comes from the second platform.
    EXPECT_EQ(1u, g_rotateCalls.size());
}
} // namespace turning_transformations_test
