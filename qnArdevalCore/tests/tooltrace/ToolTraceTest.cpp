/*
 * Checks the tool trace classes themselves: visitor dispatch, defaults, start and end frames,
 * interpolation, orientation tolerance, and permuted or shifted copies. The linear kinds store
 * both ends and can be interpolated, while a sweep works out its end from its start, and a thread
 * works out both ends by turning stored frames around an axis by offset and travel over pitch. The
 * expected positions are mostly worked out by hand in tables. The test that reads log output sets
 * up shared debug state, which it must undo before it ends.
 */
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include "ToolTraceTestSupport.h"

#include "SettingsTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tool_trace_test
{
using namespace Ardeval;
using namespace tracetest;

namespace
{
const double kPi = 3.14159265358979323846;

// The direction of the tool in space: the frame's own Z axis after its rotation. Spin about the
// tool does not show in it.
P Axis(const Frame& f)
{
    return Q::Rotate(f.orientation, P(0, 0, 1));
}

// Equal rotations: q and -q are the same.
void ExpectSameRotation(const Q& expected, const Q& actual, float tol = 1e-5f)
{
    // One sign is chosen for the whole quaternion, so its four parts flip together; comparing
    // absolute values would also accept different rotations.
    const float sign = expected.Dot(actual) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(expected.w, sign * actual.w, tol);
    EXPECT_NEAR(expected.x, sign * actual.x, tol);
    EXPECT_NEAR(expected.y, sign * actual.y, tol);
    EXPECT_NEAR(expected.z, sign * actual.z, tol);
}

// Names the visitor overload that was reached. None is the starting value, so an Accept that calls
// no Visit at all shows up as a mismatch.
enum class Slot
{
    None,
    Grinding,
    Sweep,
    TwoPoint,
    Thread,
    Revolved,
    General,
    Other
};

// Records which read-only overload a trace picks for itself. The grinding thread has its own slot
// here.
struct ConstSlot : qnvToolTraceVisitor
{
    void Visit(const qnvGrindingThreadToolTrace&) override { slot = Slot::Grinding; }
    void Visit(const qnvSweepHelixToolTrace&) override { slot = Slot::Sweep; }
    void Visit(const qnvTwoPointHelixToolTrace&) override { slot = Slot::TwoPoint; }
    void Visit(const qnvThreadToolTrace&) override { slot = Slot::Thread; }
    void Visit(const qnvRevolvedLinearToolTrace&) override { slot = Slot::Revolved; }
    void Visit(const qnvGeneralLinearToolTrace&) override { slot = Slot::General; }
    void Visit(const qnvToolTrace&) override { slot = Slot::Other; }
    Slot slot = Slot::None;
};

// The counterpart for traces that may be changed. It has no slot for the grinding thread, and the
// table below expects that kind to arrive as a general linear trace, so a setter cannot tell the
// two apart by the slot alone.
struct SetterSlot : qnvToolTraceVisitorSetter
{
    void Visit(qnvSweepHelixToolTrace&) override { slot = Slot::Sweep; }
    void Visit(qnvTwoPointHelixToolTrace&) override { slot = Slot::TwoPoint; }
    void Visit(qnvThreadToolTrace&) override { slot = Slot::Thread; }
    void Visit(qnvRevolvedLinearToolTrace&) override { slot = Slot::Revolved; }
    void Visit(qnvGeneralLinearToolTrace&) override { slot = Slot::General; }
    void Visit(qnvToolTrace&) override { slot = Slot::Other; }
    Slot slot = Slot::None;
};

// A helix of no concrete kind, to reach the setter's any-other slot.
struct BareHelix : qnvHelixToolTrace
{
    // Gives the abstract helix an end frame so that it can be created; the value plays no part in
    // the dispatch test.
    Frame GetEndFrame() const override { return Frame(); }
    // Goes to the overload for any other trace. Overriding this one Accept hides the inherited
    // ones by name, so the using declaration below brings back the version that takes a setter.
    void Accept(qnvToolTraceVisitor& visitor) const override
    {
        visitor.Visit(static_cast<const qnvToolTrace&>(*this));
    }
    using qnvHelixToolTrace::Accept;
};

} // namespace

TEST(ToolTrace, VisitorSlots)
{
    qnvGeneralLinearToolTrace general;
    qnvGrindingThreadToolTrace grinding;
    qnvRevolvedLinearToolTrace revolved;
    qnvTwoPointHelixToolTrace twoPoint;
    qnvSweepHelixToolTrace sweep;
    qnvThreadToolTrace thread;
    BareHelix bare;
    struct Case
    {
        const char* name;
        qnvToolTrace* trace;
        Slot constSlot;
        Slot setterSlot;
    };
    const Case cases[] = {
        {"general linear", &general, Slot::General, Slot::General},
        {"grinding thread", &grinding, Slot::Grinding, Slot::General},
        {"revolved linear", &revolved, Slot::Revolved, Slot::Revolved},
        {"two-point helix", &twoPoint, Slot::TwoPoint, Slot::TwoPoint},
        {"sweep helix", &sweep, Slot::Sweep, Slot::Sweep},
        {"thread", &thread, Slot::Thread, Slot::Thread},
        {"abstract helix", &bare, Slot::Other, Slot::Other},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConstSlot reader;
        // The cast to const selects the Accept for reading. The call through the plain pointer
        // further down selects the one for setters, so each row exercises both paths on the same
        // object.
        static_cast<const qnvToolTrace&>(*c.trace).Accept(reader);
        EXPECT_EQ(c.constSlot, reader.slot);
        SetterSlot setter;
        c.trace->Accept(setter);
        EXPECT_EQ(c.setterSlot, setter.slot);
    }
}

TEST(ToolTrace, DefaultsAndStoredFrames)
{
    const Frame identity;
    const qnvGeneralLinearToolTrace general;
    ExpectSameFrame(identity, general.GetStartFrame());
    ExpectSameFrame(identity, general.GetEndFrame());
    const qnvRevolvedLinearToolTrace revolved;
    // A default trace has its tool upright instead of a zero direction, which is why its end frame
    // is the identity.
    EXPECT_EQ(P(0, 0, 1), revolved.GetStoredStartDirection());
    ExpectSameFrame(identity, revolved.GetEndFrame());
    const qnvGrindingThreadToolTrace grinding(At(1, 2, 3), At(4, 5, 6), 2);
    EXPECT_EQ(2, grinding.GetTurningRotaryAxis());
    EXPECT_EQ(P(4, 5, 6), grinding.GetEndFrame().position);
    const qnvSweepHelixToolTrace sweep;
    EXPECT_EQ(0.0f, sweep.GetSweepAngle());
    // The default normal really is zero. Sweeps accept that and turn about +Z, as the table for
    // sweep end frames shows.
    EXPECT_EQ(P(0, 0, 0), sweep.GetNormal());
    EXPECT_EQ(P(6, 0, 0), qnvGeneralLinearToolTrace(At(1, 2, 3), At(7, 2, 3)).GetTranslation());
}

TEST(ToolTrace, LinearInterpolation)
{
    const Frame start = At(1, 2, 3, Q::FromAxisAngle(10.0f, 0, 1, 0));
    const Frame end = At(5, -2, 7, Q::FromAxisAngle(60.0f, 0, 1, 0));
    const qnvGeneralLinearToolTrace general(start, end);
    const qnvRevolvedLinearToolTrace revolved(general);
    // Both entries are cast to the base pointer because a braced list in a range loop needs a
    // single element type.
    for (const qnvToolTrace* trace :
         {static_cast<const qnvToolTrace*>(&general), static_cast<const qnvToolTrace*>(&revolved)})
    {
        // Parameters within 5e-7 of an end give the end frame itself, and those outside 0 to 1 are
        // held at the nearer end and not extrapolated.
        ExpectSameFrame(trace->GetStartFrame(), trace->GetInterpolatedFrame(0.0000005f));
        ExpectSameFrame(trace->GetEndFrame(), trace->GetInterpolatedFrame(0.9999995f));
        ExpectSameFrame(trace->GetStartFrame(), trace->GetInterpolatedFrame(-3.0f));
        ExpectSameFrame(trace->GetEndFrame(), trace->GetInterpolatedFrame(2.0f));
        // The mean of (1, 2, 3) and (5, -2, 7).
        EXPECT_EQ(P(3, 0, 5), trace->GetInterpolatedFrame(0.5f).position);
    }
    // Halfway between 10 and 60 degrees about the same axis.
    ExpectSameRotation(Q::FromAxisAngle(35.0f, 0, 1, 0), general.GetInterpolatedFrame(0.5f).orientation);
}

TEST(ToolTrace, ToleranceOfTheOrientationChange)
{
    // A 10 degree tilt moves the tool axis by 2 sin 5 = 0.1743; a turn about
    // Z keeps the axis and changes only the angle about Z.
    const Q none = Q::FromAxisAngle(0.0f, 0, 0, 1);
    const Q tilt = Q::FromAxisAngle(10.0f, 0, 1, 0);
    const Q spin = Q::FromAxisAngle(30.0f, 0, 0, 1);
    struct Case
    {
        const char* name;
        Q start, end;
        float tolerance;
        bool exceeds;
    };
    // One tolerance serves two measures: the distance the tool axis moves and the degrees of spin
    // about Z. Exceeding either is enough. The comparison is strict, so equal orientations pass
    // even at 0, while at 0 a spin of 30 degrees is already too much.
    const Case cases[] = {
        {"same orientation, tolerance 0", none, none, 0.0f, false},
        {"same tilt, tolerance 0", tilt, tilt, 0.0f, false},
        {"tilt above", none, tilt, 0.17f, true},
        {"tilt within", none, tilt, 0.18f, false},
        {"spin above", none, spin, 29.5f, true},
        {"spin within", none, spin, 30.5f, false},
        {"spin at tolerance 0", none, spin, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Far apart positions: only the orientations count.
        EXPECT_EQ(c.exceeds, qnvGeneralLinearToolTrace(At(0, 0, 0, c.start), At(50, -20, 9, c.end))
                                 .ExceedsTolerance(c.tolerance));
        // With the ends swapped the answer must be the same, since the change has no direction.
        EXPECT_EQ(c.exceeds, qnvGeneralLinearToolTrace(At(1, 2, 3, c.end), At(1, 2, 3, c.start))
                                 .ExceedsTolerance(c.tolerance));
    }
}

TEST(ToolTrace, OrientationBlends)
{
    struct Case
    {
        const char* name;
        float degrees;
        bool linear;
    };
    // Small changes of orientation are blended linearly and normalised, larger ones along the arc
    // at constant angular speed. The two rows lie on either side of the switch.
    const Case cases[] = {{"5 degrees blend linearly", 5.0f, true}, {"45 degrees slerp", 45.0f, false}};
    const float t = 0.3f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Q a = Q::FromAxisAngle(0.0f, 1, 0, 0), b = Q::FromAxisAngle(c.degrees, 1, 0, 0);
        const qnvGeneralLinearToolTrace trace(Frame(P(), a), Frame(P(), b));
        const Q blended = trace.GetInterpolatedFrame(t).orientation;
        // The plain weighted sum for t = 0.3, with weights 0.7 and 0.3. It is shorter than 1, so
        // it is divided by its length below.
        const Q sum(0.7f * a.w + t * b.w, 0.7f * a.x + t * b.x, 0.7f * a.y + t * b.y, 0.7f * a.z + t * b.z);
        const float length = std::sqrt(sum.Dot(sum));
        const Q lerp(sum.w / length, sum.x / length, sum.y / length, sum.z / length);
        // About a fixed axis, the blend at constant speed is simply the same part of the angle:
        // 0.3 of 45 degrees is 13.5.
        const Q slerp = Q::FromAxisAngle(t * c.degrees, 1, 0, 0);
        // Whichever blend is used, the result must have unit length, or it would scale the points
        // it rotates.
        EXPECT_NEAR(1.0f, blended.Dot(blended), 1e-6f);
        ExpectSameRotation(c.linear ? lerp : slerp, blended, 2e-6f);
        if (!c.linear) // here the two blends differ visibly
        {
            // Makes sure that the 45 degree row can tell the blends apart: their x parts differ by
            // about 8e-4, far more than the tolerance of 2e-6 above.
            EXPECT_GT(std::fabs(lerp.x - blended.x), 1e-4f);
        }
    }
}

TEST(ToolTrace, RevolvedFramesAndPositions)
{
    const qnvRevolvedLinearToolTrace tilted(P(1, 2, 3), P(0, 0.6f, 0.8f), P(4, 5, 6), P(0, 0, -2));
    ExpectNear(P(0, 0.6f, 0.8f), Axis(tilted.GetStartFrame()));
    EXPECT_EQ(P(1, 2, 3), tilted.GetStartFrame().position);
    ExpectNear(P(0, 0, -1), Axis(tilted.GetEndFrame())); // a long direction is normalised
    // A direction of length 5 is divided by its length when the frame is built.
    const qnvRevolvedLinearToolTrace scaled(P(0, 0, 0), P(0, 3, 4), P(0, 0, 0), P(0, 0, 1));
    ExpectNear(P(0, 0.6f, 0.8f), Axis(scaled.GetStartFrame()), 1e-6f);

    // The start direction is zero apart from noise of 1e-7 and reads as straight up. In the end
    // direction the noise in x is cleared, but the length 0.5 is kept and not normalised.
    const qnvRevolvedLinearToolTrace snapped(P(1, 2, 3), P(1e-7f, -1e-7f, 0), P(4, 5, 6), P(1e-7f, 0, 0.5f));
    EXPECT_EQ(P(0, 0, 1), snapped.GetStartPosition().direction);
    EXPECT_EQ(P(1, 2, 3), snapped.GetStartPosition().position);
    EXPECT_EQ(P(0, 0, 0.5f), snapped.GetEndPosition().direction);
    EXPECT_EQ(P(1e-7f, 0, 0.5f), snapped.GetStoredEndDirection()); // the trace itself keeps its data

    // From a general linear trace: tool axes, the spin dropped.
    const Q spunTilt =
        Q::MultiplyNormalized(Q::FromAxisAngle(30.0f, 1, 0, 0), Q::FromAxisAngle(70.0f, 0, 0, 1));
    // The start combines a 30 degree tilt with a 70 degree spin. A revolved trace stores a
    // direction for each end, which has no room for the spin.
    const qnvGeneralLinearToolTrace general(At(1, 1, 1, spunTilt), At(2, 2, 2));
    const qnvRevolvedLinearToolTrace fromGeneral(general);
    ExpectNear(Axis(general.GetStartFrame()), fromGeneral.GetStoredStartDirection(), 1e-6f);
    EXPECT_EQ(P(0, 0, 1), fromGeneral.GetStoredEndDirection());
    // The frame rebuilt from the direction has zero spin, so going from general to revolved and
    // back loses the 70 degrees.
    EXPECT_NEAR(0.0f, Q::GetAngleAroundZ(fromGeneral.GetStartFrame().orientation), 1e-3f);
    EXPECT_EQ(P(1, 1, 1), fromGeneral.GetTranslation());
}

TEST(ToolTrace, SweepHelixEndFrame)
{
    const Q tilt = Q::FromAxisAngle(20.0f, 1, 1, 0);
    struct Case
    {
        const char* name;
        P start;
        float sweep;
        P center;
        P normal;
        float height;
        float radius;
        P end;
    };
    // In the first row the start has radius 10 about Z. A quarter turn takes it to (0, 10), the
    // radius change of -5 to (0, 5), and the height change from 5 to 7. Height is measured along
    // the normal, so with the normal down both the turn and the rise reverse and 1 becomes -1. In
    // the last row the radius about the centre grows from 1 to 2, half a turn puts y at 2 - 2 = 0,
    // and x goes from 1 to 5.
    const Case cases[] = {
        {"worked example", P(10, 0, 5), 90.0f, P(0, 0, 0), P(0, 0, 1), 2.0f, -5.0f, P(0, 5, 7)},
        {"zero normal turns about +Z", P(10, 0, 5), 90.0f, P(0, 0, 0), P(0, 0, 0), 2.0f, -5.0f, P(0, 5, 7)},
        {"long normal", P(10, 0, 5), 90.0f, P(0, 0, 0), P(0, 0, 3), 2.0f, -5.0f, P(0, 5, 7)},
        {"negative sweep turns the other way", P(10, 0, 0), -90.0f, P(0, 0, 0), P(0, 0, 1), 0, 0,
         P(0, -10, 0)},
        {"normal down turns the other way", P(10, 0, 0), 90.0f, P(0, 0, 0), P(0, 0, -1), 1, 0, P(0, -10, -1)},
        {"beyond a turn wraps", P(10, 0, 0), 450.0f, P(0, 0, 0), P(0, 0, 1), 0, 0, P(0, 10, 0)},
        {"about X, off centre", P(1, 3, 2), 180.0f, P(0, 2, 2), P(1, 0, 0), 4.0f, 1.0f, P(5, 0, 2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnvSweepHelixToolTrace sweep(Frame(c.start, tilt), c.sweep, c.center, c.normal, c.height,
                                           c.radius);
        const Frame end = sweep.GetEndFrame();
        ExpectNear(c.end, end.position);
        // The sweep moves the position and leaves the tool orientation alone, unlike a thread,
        // which turns it as well.
        EXPECT_EQ(tilt, end.orientation);
        EXPECT_EQ(c.start, sweep.GetStartFrame().position);
    }
}

TEST(ToolTrace, SweepHelixOnItsAxisIsRefusedAndLogged)
{
    settingstest::TempFolder folder;
    // Debug messages are switched on through a settings file of the test's own, so the result does
    // not depend on the settings of the machine. The path is set before the instance is created.
    settingstest::WriteFile(folder.File("ArdevalEngine.ini"), "[DebugEngine]\nShowDebugMessages=1\n");
    qnvEngineDebug::SetDefaultSettingsFilePath(misc::qnstring(folder.File("ArdevalEngine.ini")));
    settingstest::CountingHandler handler;
    // The instance is created for this handler and has to be released with the same one below.
    qnvEngineDebug::CreateInstance(&handler);
    {
        settingstest::DebugCapture capture;
        // The start is 3 away from the centre, but straight along the normal. It is the distance
        // from the axis that must not be zero, although the message speaks of the two points.
        const qnvSweepHelixToolTrace sweep(At(0, 0, 4), 90.0f, P(0, 0, 1), P(0, 0, 1), 0.0f, 0.0f);
        geometry_test::ExpectRootMessage([&] { sweep.GetEndFrame(); },
                                         L"Arc sweep cut center and start point must be different.");
        const std::string text = capture.Text();
        // The log line is searched in two pieces because the part between the brackets is not
        // fixed by this test; the file name in front and the message behind it are.
        EXPECT_NE(std::string::npos, text.find("VELMOR: qnvToolTrace.cpp ("));
        EXPECT_NE(std::string::npos,
                  text.find("):\t Arc sweep cut center and start point must be different."));
    }
    qnvEngineDebug::ReleaseInstance(&handler);
    // Clears the path again, so that later tests do not look for settings in the temporary folder.
    qnvEngineDebug::SetDefaultSettingsFilePath(misc::qnstring());
}

TEST(ToolTrace, NoInterpolationOfCurvedKinds)
{
    // The curved kinds and the grinding thread refuse to interpolate instead of returning a point
    // on the straight line, which would be off the path. The texts are compared as they stand,
    // including the different word order for the thread.
    geometry_test::ExpectRootMessage([] { qnvTwoPointHelixToolTrace().GetInterpolatedFrame(0.5f); },
                                     L"qnvHelixToolTrace::GetInterpolatedFrame not implemented yet.");
    geometry_test::ExpectRootMessage([] { qnvSweepHelixToolTrace().GetInterpolatedFrame(0.5f); },
                                     L"qnvHelixToolTrace::GetInterpolatedFrame not implemented yet.");
    geometry_test::ExpectRootMessage([] { qnvThreadToolTrace().GetInterpolatedFrame(0.5f); },
                                     L"not implemented yet qnvThreadToolTrace::GetInterpolatedFrame");
    geometry_test::ExpectRootMessage(
        [] { qnvGrindingThreadToolTrace().GetInterpolatedFrame(0.5f); },
        L"qnvGrindingThreadToolTrace::GetInterpolatedFrame not implemented yet.");
}

TEST(ToolTrace, ThreadFrames)
{
    const Q q = Q::FromAxisAngle(30.0f, 0, 0, 1);
    struct Case
    {
        const char* name;
        P start;
        P far;
        float pitch;
        float offset;
        P unrotated;
        P startFrame;
        P endFrame;
    };
    // Written for a thread about X. The start turns by offset over pitch and the end by offset
    // plus travel over pitch: with pitch 2, offset 0.5 and travel 4 these are a quarter turn and
    // 2.25 turns. Travel includes the change of radius. In the row with pitch 10 the radius goes
    // from 5 to 8 and the axial way is 4, so the travel is 5 and the end makes half a turn. A
    // start on the axis has no angle to keep, and its end stays on the axis too.
    const Case cases[] = {
        {"pitch 2, offset 0", P(0, 10, 0), P(4, 0, 10), 2.0f, 0.0f, P(4, 10, 0), P(0, 10, 0), P(4, 10, 0)},
        {"offset a quarter turn", P(0, 10, 0), P(4, 0, 10), 2.0f, 0.5f, P(4, 10, 0), P(0, 0, 10),
         P(4, 0, 10)},
        {"negative pitch turns back", P(0, 10, 0), P(4, 0, 10), -2.0f, 0.5f, P(4, 10, 0), P(0, 0, -10),
         P(4, 0, -10)},
        {"half a turn of travel", P(0, 10, 0), P(1, 0, 10), 2.0f, 0.0f, P(1, 10, 0), P(0, 10, 0),
         P(1, -10, 0)},
        {"zero pitch is straight", P(0, 10, 0), P(4, 0, 10), 0.0f, 0.5f, P(4, 10, 0), P(0, 10, 0),
         P(4, 10, 0)},
        {"radius shrinks", P(0, 3, 4), P(4, 0, 8), 10.0f, 0.0f, P(4, 4.8f, 6.4f), P(0, 3, 4),
         P(4, -4.8f, -6.4f)},
        {"start on the axis", P(1, 0, 0), P(5, 3, 4), 2.0f, 0.0f, P(5, 0, 0), P(1, 0, 0), P(5, 0, 0)},
    };
    // The same rows are run about X, Y and Z by moving the coordinates of the inputs and the
    // expected points alike, so one table covers all turning axes.
    for (int axis = 0; axis < 3; ++axis)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", axis " << axis);
            const qnvThreadToolTrace thread(Frame(ForAxis(c.start, axis), q),
                                            Frame(ForAxis(c.far, axis), Q()), c.pitch, c.offset, axis, false);
            const Frame unrotated = thread.GetUnrotatedEndFrame();
            ExpectNear(ForAxis(c.unrotated, axis), unrotated.position);
            // The end takes its orientation from the start frame; that of the far frame, here the
            // identity, is not used.
            EXPECT_EQ(q, unrotated.orientation);
            ExpectNear(ForAxis(c.startFrame, axis), thread.GetStartFrame().position);
            ExpectNear(ForAxis(c.endFrame, axis), thread.GetEndFrame().position);
        }
}

TEST(ToolTrace, ThreadTurnsOrientationsWithPositions)
{
    // A tool pointing away from the X axis keeps pointing away as it winds.
    const Frame start(P(0, 10, 0), MATH::QuaternionFromDirectionAndSpin(P(0, 1, 0), 0.0f));
    // Offset 1 at pitch 4 turns the start by a quarter to (0, 0, 10). The travel of 3 completes
    // the turn, so the end is back at (3, 10, 0).
    const qnvThreadToolTrace thread(start, Frame(P(3, 10, 0), Q()), 4.0f, 1.0f, 0, false);
    for (const Frame& f : {thread.GetStartFrame(), thread.GetEndFrame()})
    {
        // The radius is 10 throughout, so dividing by it gives the unit direction away from the
        // axis, which the tool must match at both ends.
        const P radial(0, f.position.y / 10, f.position.z / 10);
        ExpectNear(radial, Axis(f), 1e-5f);
    }
    // The angle is in radians, here a quarter turn from +Y to +Z, and position and tool axis turn
    // together.
    const Frame turned = thread.RotateAroundTurningAxis(start, float(kPi / 2));
    ExpectNear(P(0, 0, 10), turned.position);
    ExpectNear(P(0, 0, 1), Axis(turned));
    const qnvThreadToolTrace flat(start, Frame(P(3, 10, 0), Q()), 0.0f, 1.0f, 0, false);
    // With zero pitch this is the identity for a full radian as well, so the offset and the angle
    // have no effect on a straight thread.
    ExpectSameFrame(start, flat.RotateAroundTurningAxis(start, 1.0f));
    EXPECT_TRUE(flat.HasZeroPitch());
    // The limit is on the size of the pitch, whatever its sign: 1e-6 still counts as zero and 2e-6
    // does not. A zero pitch counts as not negative.
    EXPECT_TRUE(qnvThreadToolTrace(start, start, -1e-6f, 0, 0, false).HasZeroPitch());
    EXPECT_FALSE(qnvThreadToolTrace(start, start, -2e-6f, 0, 0, false).HasZeroPitch());
    EXPECT_TRUE(flat.HasNonNegativePitch());
    EXPECT_FALSE(qnvThreadToolTrace(start, start, -2e-6f, 0, 0, false).HasNonNegativePitch());
}

TEST(ToolTrace, ThreadWithAnUnknownAxis)
{
    const wchar_t* to =
        L"Unknown turning-axis in qnvTurningTransformations::Transform_To_TurningAxisIsX_System!";
    // An axis outside 0 to 2 is not refused when the trace is made, but when a frame first needs
    // it. The start of a straight thread needs no turning and works, while its end has to be
    // brought to the start's angle and fails.
    const qnvThreadToolTrace straight(At(0, 10, 0), At(4, 10, 0), 0.0f, 0.0f, 3, false);
    EXPECT_EQ(P(0, 10, 0), straight.GetStartFrame().position); // a zero pitch turns nothing
    geometry_test::ExpectRootMessage([&] { straight.GetEndFrame(); }, to);
    // With a pitch the start has to be turned too, so now both frames fail.
    const qnvThreadToolTrace helix(At(0, 10, 0), At(4, 10, 0), 1.0f, 0.0f, -1, false);
    geometry_test::ExpectRootMessage([&] { helix.GetStartFrame(); }, to);
    geometry_test::ExpectRootMessage([&] { helix.GetEndFrame(); }, to);
}

TEST(ToolTrace, PermutedCopies)
{
    const qnvGeneralLinearToolTrace general(At(1, 2, 3), At(4, 5, 6, Q::FromAxisAngle(40.0f, 1, 2, 3)));
    // Moves each point (x, y, z) to (y, z, x), so (1, 2, 3) becomes (2, 3, 1) and an upright tool
    // points along Y.
    const qnvGeneralLinearToolTrace yzx = general.CreatePermutedYZX();
    EXPECT_EQ(P(2, 3, 1), yzx.GetStartFrame().position);
    ExpectNear(P(0, 1, 0), Axis(yzx.GetStartFrame()), 1e-6f);
    EXPECT_EQ(P(5, 6, 4), yzx.GetEndFrame().position);
    // The opposite cycle, from (x, y, z) to (z, x, y), which lays an upright tool along X.
    const qnvGeneralLinearToolTrace zxy = general.CreatePermutedZXY();
    EXPECT_EQ(P(3, 1, 2), zxy.GetStartFrame().position);
    ExpectNear(P(1, 0, 0), Axis(zxy.GetStartFrame()), 1e-6f);

    // The tool's whole placement follows: every tool point permutes.
    const P toolPoint(0.3f, -0.7f, 2.0f);
    const P placed = Q::Rotate(general.GetEndFrame().orientation, toolPoint);
    ExpectNear(P(placed.y, placed.z, placed.x), Q::Rotate(yzx.GetEndFrame().orientation, toolPoint));
    ExpectNear(P(placed.z, placed.x, placed.y), Q::Rotate(zxy.GetEndFrame().orientation, toolPoint));

    // Three of a kind, or one of each, return the input.
    const qnvGeneralLinearToolTrace cycles[3] = {
        general.CreatePermutedYZX().CreatePermutedYZX().CreatePermutedYZX(),
        general.CreatePermutedZXY().CreatePermutedZXY().CreatePermutedZXY(),
        general.CreatePermutedYZX().CreatePermutedZXY()};
    for (const qnvGeneralLinearToolTrace& back : cycles)
    {
        // Positions are only reordered, not calculated, so they must return exactly. The
        // orientations are compared as rotations, with a tolerance, because a quaternion may come
        // back with rounding or with all its signs changed.
        EXPECT_EQ(general.GetStartFrame().position, back.GetStartFrame().position);
        EXPECT_EQ(general.GetEndFrame().position, back.GetEndFrame().position);
        ExpectSameRotation(general.GetEndFrame().orientation, back.GetEndFrame().orientation);
    }

    const qnvRevolvedLinearToolTrace revolved(P(1, 2, 3), P(0, 0, 1), P(4, 5, 6), P(0.6f, 0, 0.8f));
    const qnvRevolvedLinearToolTrace ryzx = revolved.CreatePermutedYZX();
    EXPECT_EQ(P(2, 3, 1), ryzx.GetStoredStartPosition());
    EXPECT_EQ(P(0, 1, 0), ryzx.GetStoredStartDirection());
    // Directions are reordered just like positions: (0.6, 0, 0.8) becomes (0, 0.8, 0.6).
    EXPECT_EQ(P(0, 0.8f, 0.6f), ryzx.GetStoredEndDirection());
    const qnvRevolvedLinearToolTrace rzxy = revolved.CreatePermutedZXY();
    EXPECT_EQ(P(3, 1, 2), rzxy.GetStoredStartPosition());
    EXPECT_EQ(P(1, 0, 0), rzxy.GetStoredStartDirection());
    const qnvRevolvedLinearToolTrace rback =
        revolved.CreatePermutedYZX().CreatePermutedYZX().CreatePermutedYZX();
    EXPECT_EQ(revolved.GetStoredEndPosition(), rback.GetStoredEndPosition());
    // No quaternion is involved for this kind, so the directions also return without any rounding.
    EXPECT_EQ(revolved.GetStoredEndDirection(), rback.GetStoredEndDirection());
}

TEST(ToolTrace, ShiftedCopies)
{
    const Q q = Q::FromAxisAngle(40.0f, 1, 2, 3);
    const qnvGeneralLinearToolTrace general(At(1, 2, 3, q), At(4, 5, 6));
    // Adds the shift to z at both ends, 3 - 2.5 and 6 - 2.5, and returns a new trace. The shift is
    // along the fixed Z axis and not along the tool, which matters here because the start is
    // tilted.
    const qnvGeneralLinearToolTrace shifted = general.CreateShiftedZ(-2.5f);
    EXPECT_EQ(P(1, 2, 0.5f), shifted.GetStartFrame().position);
    EXPECT_EQ(P(4, 5, 3.5f), shifted.GetEndFrame().position);
    EXPECT_EQ(q, shifted.GetStartFrame().orientation);
    const qnvRevolvedLinearToolTrace revolved(P(1, 2, 3), P(0, 1, 0), P(4, 5, 6), P(1, 0, 0));
    const qnvRevolvedLinearToolTrace rshifted = revolved.CreateShiftedZ(1.0f);
    EXPECT_EQ(P(1, 2, 4), rshifted.GetStoredStartPosition());
    EXPECT_EQ(P(4, 5, 7), rshifted.GetStoredEndPosition());
    // Directions are not points, so the shift must leave them as they are.
    EXPECT_EQ(P(1, 0, 0), rshifted.GetStoredEndDirection());
}
} // namespace tool_trace_test
