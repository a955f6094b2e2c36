/*
 * Checks that cutting a tool trace down to a parameter range between 0 and 1 leaves exactly that
 * piece of the old path, and that the computed tip path length is right for each kind that
 * supports it. Curved traces are compared with an independent double precision helix path, built
 * from the trace's geometry. Shrinking changes the trace in place, so the reference path and any
 * old end frame must be taken before the call. Refused ranges and unusable traces must raise an
 * error and leave the data as it was.
 */
#include <qnArdevalCore/tooltrace/qnvToolTraceShrinking.h>

#include "ToolTraceTestSupport.h"

#include <qnArdevalUtil/qnvCutInterpolator.h>

#include <testsupport/GeometryTestSupport.h>
#include <testsupport/HelixOracle.h>

#include <gtest/gtest.h>

#include <cmath>

namespace tool_trace_shrinking_test
{
using namespace Ardeval;
using namespace tracetest;
using oracle::D3;
using oracle::HelixPath;

namespace
{
// Compares the double precision reference with a float position, one coordinate at a time. The
// tolerance is absolute, so it suits the coordinates of about 10 used here.
void ExpectNear(const D3& expected, const P& actual, double tol = 2e-4)
{
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

// The winding path of a thread, from its geometric description.
HelixPath ThreadPath(const qnvThreadToolTrace& t)
{
    // The axis runs through the origin, and an index other than 0 or 1 is taken as Z.
    const P axis = t.GetTurningAxis() == 0 ? P(1, 0, 0) : t.GetTurningAxis() == 1 ? P(0, 1, 0) : P(0, 0, 1);
    // These two points carry no winding: the stored start, and the end placed at the start's angle
    // around the axis. Their difference is therefore pure travel along the axis plus the change of
    // radius.
    const D3 s(t.GetStoredStartFrame().position), u(t.GetUnrotatedEndFrame().position), n(axis);
    const double travel = (u - s).Length();
    const double radius0 = (s - n * s.Dot(n)).Length(), radius1 = (u - n * u.Dot(n)).Length();
    // The path starts at the real start frame, which already includes the phase from the offset,
    // and makes one turn for each pitch of travel: a travel of 4 at pitch 2 sweeps 720 degrees. A
    // negative pitch sweeps backwards. The pitch must not be zero, so the straight threads below
    // are checked by hand instead.
    return HelixPath::Sweep(t.GetStartFrame().position, 360.0 * travel / t.GetPitch(), P(0, 0, 0), axis,
                            (u - s).Dot(n), radius1 - radius0);
}
} // namespace

TEST(ToolTraceShrinking, Ranges)
{
    const Frame start = At(0, 0, 0, Q::FromAxisAngle(10.0f, 1, 0, 0)),
                end = At(8, 4, 2, Q::FromAxisAngle(50.0f, 1, 0, 0));
    const qnvGeneralLinearToolTrace original(start, end);
    struct Case
    {
        const char* name;
        float tStart, tEnd;
        // The part of the original trace that should remain once tStart and tEnd have been limited
        // to 0 and 1.
        float a, b;
    };
    const Case cases[] = {
        {"whole", 0.0f, 1.0f, 0.0f, 1.0f},
        {"start raised to 0", -0.5f, 0.5f, 0.0f, 0.5f},
        {"end lowered to 1", 0.5f, 2.0f, 0.5f, 1.0f},
        {"a point", 0.5f, 0.5f, 0.5f, 0.5f},
        {"inner", 0.25f, 0.75f, 0.25f, 0.75f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Shrinking overwrites its argument, so each row works on a fresh copy; otherwise the
        // ranges would apply one after another.
        qnvGeneralLinearToolTrace t = original;
        qnvToolTraceShrinking::Shrink(t, c.tStart, c.tEnd);
        // Built from the original frames, so it does not depend on the trace being shrunk and also
        // covers the blended orientations.
        const ArdevalUtil::qnvLinearCutInterpolator line(start, end);
        ExpectSameFrame(line.GetPositionAt(c.a), t.GetStartFrame());
        ExpectSameFrame(line.GetPositionAt(c.b), t.GetEndFrame());
    }
    // The full range is compared with the original frames themselves, so that not even the ends
    // drift when nothing is cut off.
    qnvGeneralLinearToolTrace whole = original;
    qnvToolTraceShrinking::Shrink(whole, 0.0f, 1.0f);
    ExpectSameFrame(start, whole.GetStartFrame());
    ExpectSameFrame(end, whole.GetEndFrame());
    qnvGeneralLinearToolTrace point = original;
    qnvToolTraceShrinking::Shrink(point, 0.5f, 0.5f);
    // The middle of (0, 0, 0) and (8, 4, 2). A range of zero length is allowed and leaves a trace
    // whose two ends coincide.
    EXPECT_EQ(P(4, 2, 1), point.GetStartFrame().position);
    EXPECT_EQ(P(4, 2, 1), point.GetEndFrame().position);

    struct Refusal
    {
        float tStart, tEnd;
        const wchar_t* text;
    };
    // Limiting to 0 and 1 is meant for ranges that overlap the trace. From 1.5 to 2 or from -2 to
    // -0.1 nothing would be left, so these are refused, as is a reversed range.
    const Refusal refusals[] = {
        {0.7f, 0.3f, L"tStart <= tEnd not assured in qnvToolTraceShrinking::Shrink!"},
        {1.5f, 2.0f, L"tStart <= 1 and tEnd >= 0 not assured in qnvToolTraceShrinking::Shrink!"},
        {-2.0f, -0.1f, L"tStart <= 1 and tEnd >= 0 not assured in qnvToolTraceShrinking::Shrink!"},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(testing::Message() << r.tStart << " " << r.tEnd);
        qnvGeneralLinearToolTrace t = original;
        geometry_test::ExpectRootMessage([&] { qnvToolTraceShrinking::Shrink(t, r.tStart, r.tEnd); }, r.text);
        // A refused call must not leave a half changed trace: both ends are still the original
        // ones.
        ExpectSameFrame(start, t.GetStartFrame());
        ExpectSameFrame(end, t.GetEndFrame());
    }
    OtherTrace other;
    geometry_test::ExpectRootMessage([&] { qnvToolTraceShrinking::Shrink(other, 0, 1); },
                                     L"Unknown qnvToolTrace type in qnvToolTraceShrinking::Shrink!");
}

TEST(ToolTraceShrinking, EveryKind)
{
    {
        SCOPED_TRACE("grinding thread keeps its axis");
        qnvGrindingThreadToolTrace t(At(0, 0, 0), At(4, 0, 0), 2);
        qnvToolTraceShrinking::Shrink(t, 0.25f, 0.5f);
        // A quarter and a half of the travel of 4 give x = 1 and x = 2.
        EXPECT_EQ(P(1, 0, 0), t.GetStartFrame().position);
        EXPECT_EQ(P(2, 0, 0), t.GetEndFrame().position);
        EXPECT_EQ(2, t.GetTurningRotaryAxis());
    }
    {
        SCOPED_TRACE("revolved: positions and tool axes");
        qnvRevolvedLinearToolTrace t(P(0, 0, 0), P(0, 0, 1), P(4, 0, 0), P(1, 0, 0));
        qnvToolTraceShrinking::Shrink(t, 0.5f, 1.0f);
        EXPECT_EQ(P(2, 0, 0), t.GetStoredStartPosition());
        // Halfway between a tool axis along Z and one along X is a 45 degree tilt at unit length,
        // about 0.707 in x and z. Averaging without normalising would give 0.5.
        const float c = std::cos(float(3.14159265358979 / 4));
        EXPECT_NEAR(c, t.GetStoredStartDirection().x, 1e-5f);
        EXPECT_NEAR(c, t.GetStoredStartDirection().z, 1e-5f);
        EXPECT_NEAR(1.0f, t.GetStoredEndDirection().x, 1e-6f);
    }
    {
        SCOPED_TRACE("two-point helix");
        const P center(0, 0, 0), normal(0, 0, 1);
        qnvTwoPointHelixToolTrace t(At(10, 0, 0), At(0, 10, 4), center, normal);
        // Taken before shrinking, because the trace's own ends are about to be replaced. The
        // quarter turn rises by 4, so a quarter of the way along means 22.5 degrees and height 1.
        const HelixPath path = HelixPath::Arc(P(10, 0, 0), P(0, 10, 4), center, normal);
        qnvToolTraceShrinking::Shrink(t, 0.25f, 0.75f);
        ExpectNear(path.At(0.25), t.GetStartFrame().position);
        ExpectNear(path.At(0.75), t.GetEndFrame().position);
        EXPECT_EQ(center, t.GetCenter());
        EXPECT_EQ(normal, t.GetNormal());
    }
    {
        SCOPED_TRACE("sweep helix of 90 degrees halved");
        qnvSweepHelixToolTrace t(At(10, 0, 5), 90.0f, P(0, 0, 0), P(0, 0, 1), 2.0f, -4.0f);
        const HelixPath path = HelixPath::Sweep(P(10, 0, 5), 90.0, P(0, 0, 0), P(0, 0, 1), 2.0, -4.0);
        // Must be read now: the end of a sweep is worked out from start, angle, height and radius,
        // all of which change in the next call.
        const Frame oldEnd = t.GetEndFrame();
        qnvToolTraceShrinking::Shrink(t, 0.5f, 1.0f);
        // Angle, height and radius change all scale with the part that is kept, here one half. The
        // new start lies at 45 degrees, radius 8 and height 6, and the remaining half must lead to
        // the same end as before.
        EXPECT_EQ(45.0f, t.GetSweepAngle());
        EXPECT_EQ(1.0f, t.GetHeightChange());
        EXPECT_EQ(-2.0f, t.GetRadiusChange());
        ExpectNear(path.At(0.5), t.GetStartFrame().position);
        ExpectNear(D3(oldEnd.position), t.GetEndFrame().position);
    }
    {
        SCOPED_TRACE("sweep helix: a start on the axis fails and changes nothing");
        // A start on the axis has no radius and so no direction to turn from.
        qnvSweepHelixToolTrace t(At(0, 0, 5), 90.0f, P(0, 0, 0), P(0, 0, 1), 2.0f, 0.0f);
        geometry_test::ExpectRootMessage([&] { qnvToolTraceShrinking::Shrink(t, 0.5f, 1.0f); },
                                         L"Arc sweep cut center and start point must be different.");
        // The error has to come before the angle is halved, or a failed call would leave a damaged
        // trace.
        EXPECT_EQ(90.0f, t.GetSweepAngle());
    }
    {
        SCOPED_TRACE("thread: offset grows by the travel");
        qnvThreadToolTrace t(At(0, 10, 0), At(4, 10, 0), 1.0f, 0.0f, 0, false);
        const HelixPath path = ThreadPath(t);
        qnvToolTraceShrinking::Shrink(t, 0.25f, 1.0f);
        // A quarter of the travel of 4 moves the stored start by 1 along the axis. The stored
        // start stays unturned, so the turn made in the part cut off has to go into the offset: 0
        // + 1, which at pitch 1 is one full turn.
        EXPECT_FLOAT_EQ(1.0f, t.GetOffset());
        EXPECT_EQ(P(1, 10, 0), t.GetStoredStartFrame().position);
        ExpectNear(path.At(0.25), t.GetStartFrame().position);
        ExpectNear(path.At(1.0), t.GetEndFrame().position);
        EXPECT_EQ(1.0f, t.GetPitch());
        EXPECT_FALSE(t.IsNotAHelix());
    }
    {
        SCOPED_TRACE("thread: the far frame's angle does not pull it off its radius");
        // The far frame lies at another angle around X than the start, both at radius 10. Blending
        // the stored points directly would give (1.2, 7, -3) at 0.3, a radius of about 7.6, so the
        // cut has to follow the unrotated end instead.
        qnvThreadToolTrace t(At(0, 10, 0), At(4, 0, -10), 2.0f, 0.5f, 0, false);
        const HelixPath path = ThreadPath(t);
        qnvToolTraceShrinking::Shrink(t, 0.3f, 0.8f);
        const P s = t.GetStoredStartFrame().position;
        EXPECT_NEAR(10.0f, std::sqrt(s.y * s.y + s.z * s.z), 1e-5f);
        ExpectNear(path.At(0.3), t.GetStartFrame().position);
        ExpectNear(path.At(0.8), t.GetEndFrame().position);
    }
    {
        SCOPED_TRACE("thread of zero pitch keeps its offset");
        qnvThreadToolTrace t(At(0, 10, 0), At(4, 10, 0), 0.0f, 0.5f, 0, false);
        qnvToolTraceShrinking::Shrink(t, 0.5f, 1.0f);
        // Without a pitch there is no winding to carry over, so the offset is left alone and the
        // start is simply the midpoint.
        EXPECT_EQ(0.5f, t.GetOffset());
        EXPECT_EQ(P(2, 10, 0), t.GetStartFrame().position);
    }
}

// Every kind against the numerically integrated length of its path.
TEST(ToolTraceShrinking, TipTranslationLength)
{
    namespace util = ToolTraceUtil;
    // The travel is 3 by 4, so the length is 5; the 90 degree turn of the tool adds nothing.
    EXPECT_FLOAT_EQ(5.0f, util::ComputeTipTranslationLength(qnvGeneralLinearToolTrace(
                              At(0, 0, 0), At(3, 4, 0, Q::FromAxisAngle(90.0f, 1, 0, 0)))));
    // The travel is (3, 4, 12), which has length 13, again without regard to the changing tool
    // axis.
    EXPECT_FLOAT_EQ(13.0f, util::ComputeTipTranslationLength(
                               qnvRevolvedLinearToolTrace(P(1, 1, 1), P(0, 0, 1), P(4, 5, 13), P(1, 0, 0))));
    struct Case
    {
        const char* name;
        qnvTwoPointHelixToolTrace trace;
    };
    // The normal decides which way round the arc goes: from (10, 0) to (0, -10) about +Z is three
    // quarters of a turn, not one. The last row has a normal that is not of unit length.
    const Case arcs[] = {
        {"flat three quarters", {At(10, 0, 0), At(0, -10, 0), P(0, 0, 0), P(0, 0, 1)}},
        {"rising quarter", {At(10, 0, 0), At(0, 10, 6), P(0, 0, 0), P(0, 0, 1)}},
        {"tilted rising arc", {At(1, 5, 2), At(1, 2, 5), P(1, 2, 2), P(3, 0.2f, 0)}},
    };
    for (const Case& c : arcs)
    {
        SCOPED_TRACE(c.name);
        const HelixPath path =
            HelixPath::Arc(c.trace.GetStartFrame().position, c.trace.GetEndFrame().position,
                           c.trace.GetCenter(), c.trace.GetNormal());
        // The tolerance is relative to the path length, so long and short arcs are held to the
        // same accuracy.
        EXPECT_NEAR(path.Length(), util::ComputeTipTranslationLength(c.trace), 2e-5 * path.Length());
    }
    struct SweepCase
    {
        const char* name;
        qnvSweepHelixToolTrace trace;
        double tolerance;
    };
    // The radius has to be measured square to the normal. In the first row the start is 11.18 from
    // the centre but only 10 from the axis, so 270 degrees with a rise of 3 gives about 47.2. A
    // negative angle must still give a positive length. The spiral changes its radius and is held
    // to 1 percent only.
    const SweepCase sweeps[] = {
        {"above its centre", {At(10, 0, 5), 270.0f, P(0, 0, 0), P(0, 0, 1), 3.0f, 0.0f}, 2e-5},
        {"clockwise", {At(10, 0, 5), -270.0f, P(0, 0, 0), P(0, 0, 1), 3.0f, 0.0f}, 2e-5},
        {"two turns about X", {At(7, 0, 4), 720.0f, P(1, 0, 0), P(1, 0, 0), -5.0f, 0.0f}, 2e-5},
        {"spiral", {At(10, 0, 5), 90.0f, P(0, 0, 0), P(0, 0, 1), 2.0f, -2.0f}, 1e-2},
    };
    for (const SweepCase& c : sweeps)
    {
        SCOPED_TRACE(c.name);
        const qnvSweepHelixToolTrace& t = c.trace;
        const HelixPath path = HelixPath::Sweep(t.GetStartFrame().position, t.GetSweepAngle(), t.GetCenter(),
                                                t.GetNormal(), t.GetHeightChange(), t.GetRadiusChange());
        EXPECT_NEAR(path.Length(), util::ComputeTipTranslationLength(t), c.tolerance * path.Length());
    }
    struct ThreadCase
    {
        const char* name;
        qnvThreadToolTrace trace;
        double tolerance;
    };
    // The rows cover the three axes, both signs of the pitch and start positions well away from
    // the origin along the axis. The first travels 6 at pitch 2 and so makes three turns. The row
    // about Y is marked as not a helix, yet its length is still that of the winding path. The
    // tapered row goes from radius 8 to 6 and gets a wider tolerance.
    const ThreadCase threads[] = {
        {"about X far from the origin", {At(50, 10, 0), At(56, 0, 10), 2.0f, 0.5f, 0, false}, 2e-5},
        {"about Z, negative pitch", {At(0, 8, 100), At(8, 0, 97), -1.5f, 0.0f, 2, false}, 2e-5},
        {"about Y", {At(3, -20, 4), At(0, -14, 5), 4.0f, 1.0f, 1, true}, 2e-5},
        {"tapered", {At(0, 8, 100), At(6, 0, 97), -1.5f, 0.0f, 2, false}, 1e-3},
    };
    for (const ThreadCase& c : threads)
    {
        SCOPED_TRACE(c.name);
        const HelixPath path = ThreadPath(c.trace);
        EXPECT_NEAR(path.Length(), util::ComputeTipTranslationLength(c.trace), c.tolerance * path.Length());
    }
    // The far point has radius 7 and is brought to the start's angle, so the travel is 4 along the
    // axis and 3 inwards. The plain distance to the stored far point would be about 12.8.
    const qnvThreadToolTrace straight(At(0, 10, 0), At(4, 0, 7), 0.0f, 0.5f, 0, false);
    EXPECT_FLOAT_EQ(5.0f, util::ComputeTipTranslationLength(straight)); // to (4, 7, 0)
    geometry_test::ExpectRootMessage(
        [] { util::ComputeTipTranslationLength(qnvGrindingThreadToolTrace()); },
        L"ComputeTipTranslationLength for qnvGrindingThreadToolTrace is not implemented yet");
    geometry_test::ExpectRootMessage([] { util::ComputeTipTranslationLength(OtherTrace()); },
                                     L"Unknown qnvToolTrace type in ComputeTipTranslationLength!");
}
} // namespace tool_trace_shrinking_test
