/*
 * Checks the queries that classify a tool trace or measure it against its own tool axis: its kind,
 * whether its orientation changes, and whether it drills, moves its tip down or stays in the plane
 * across the tool axis. The tests are mainly tables, where a row gives a trace, often a tolerance,
 * and the expected answer, and a loop runs the query under the row's name. Rows that hold pointers
 * refer to traces built earlier in the same test, so those must outlive the loop. For a kind they
 * do not know, the drilling and downward queries must raise an error instead of answering.
 */
#include <qnArdevalCore/tooltrace/qnvToolTraceQueries.h>

#include "ToolTraceTestSupport.h"

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace tool_trace_queries_test
{
using namespace Ardeval;
namespace util = Ardeval::ToolTraceUtil;
using namespace tracetest;

namespace
{
// Gives an orientation whose tool axis points along d with zero spin. The direction is scaled to
// unit length first, so callers may pass any length but not a zero vector, which would divide by
// zero.
Q Towards(const P& d)
{
    return MATH::QuaternionFromDirectionAndSpin(d * (1.0f / d.GetLength()), 0.0f);
}
} // namespace

TEST(ToolTraceQueries, KindCodes)
{
    const OtherTrace other;
    const qnvGeneralLinearToolTrace general;
    const qnvRevolvedLinearToolTrace revolved;
    const qnvThreadToolTrace helixThread(At(0, 1, 0), At(1, 1, 0), 2.0f, 0, 0, false);
    // Same geometry and pitch as helixThread; the last argument alone makes it a thread that is
    // not a helix. Its type code stays 3, so code that needs a real helix must ask
    // IsHelixThreadCut as well.
    const qnvThreadToolTrace pointThread(At(0, 1, 0), At(1, 1, 0), 2.0f, 0, 0, true);
    // A pitch of 1e-6 already counts as zero, so this thread runs straight and is not a helix even
    // though its flag is false.
    const qnvThreadToolTrace flatThread(At(0, 1, 0), At(1, 1, 0), 1e-6f, 0, 0, false);
    const qnvTwoPointHelixToolTrace twoPoint;
    const qnvSweepHelixToolTrace sweep;
    const qnvGrindingThreadToolTrace grinding;
    struct Case
    {
        const char* name;
        const qnvToolTrace* trace;
        int type;
        bool helixThread;
        bool grinding;
    };
    const Case cases[] = {
        {"other", &other, 0, false, false},
        {"general linear", &general, 1, false, false},
        {"revolved linear", &revolved, 2, false, false},
        {"helix thread", &helixThread, 3, true, false},
        {"thread not a helix", &pointThread, 3, false, false},
        {"thread of zero pitch", &flatThread, 3, false, false},
        {"two-point helix", &twoPoint, 4, false, false},
        {"sweep helix", &sweep, 5, false, false},
        {"grinding thread, not 1", &grinding, 6, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type, util::GetToolTraceType(*c.trace));
        EXPECT_EQ(c.helixThread, util::IsHelixThreadCut(*c.trace));
        EXPECT_EQ(c.grinding, util::IsGrindingThreadCut(*c.trace));
    }
}

TEST(ToolTraceQueries, Is5Axis)
{
    const Q tilted = Towards(P(0.001f, 0, 1));
    // Measures how far the tip of the unit tool axis moves, about 0.001 here, because that is the
    // quantity the tolerance is compared with for a tilt. Taking half and twice this value puts
    // the limit between the two rows without relying on how exactly the small tilt is stored in
    // float.
    const float distance = (Q::Rotate(tilted, P(0, 0, 1)) - P(0, 0, 1)).GetLength();
    const qnvGeneralLinearToolTrace tilt(At(0, 0, 0), At(1, 0, 0, tilted));
    // Both ends keep the tool axis on Z and differ by 1 degree of spin, so the tilt distance is
    // zero and the answer depends on the spin, compared in degrees: 1 exceeds 0.5 but not 2.
    const qnvGeneralLinearToolTrace spin(At(0, 0, 0, Q::FromAxisAngle(10.0f, 0, 0, 1)),
                                         At(1, 0, 0, Q::FromAxisAngle(11.0f, 0, 0, 1)));
    // The real turn from 179 to -179 is 2 degrees, but the plain difference is 358. With a
    // tolerance of 300 the expected true proves that the plain difference is used; a wrapped one
    // would give false.
    const qnvGeneralLinearToolTrace wrapped(At(0, 0, 0, Q::FromAxisAngle(179.0f, 0, 0, 1)),
                                            At(1, 0, 0, Q::FromAxisAngle(-179.0f, 0, 0, 1)));
    struct Case
    {
        const char* name;
        const qnvToolTrace* trace;
        float tolerance;
        bool fiveAxis;
    };
    const Case cases[] = {
        {"tilt, half its distance", &tilt, distance / 2, true},
        {"tilt, twice its distance", &tilt, distance * 2, false},
        {"spin of 1 degree, 0.5", &spin, 0.5f, true},
        {"spin of 1 degree, 2", &spin, 2.0f, false},
        {"spins are not wrapped", &wrapped, 300.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fiveAxis, util::Is5Axis(*c.trace, c.tolerance));
    }
    // Every kind through its frames: a sweep keeps its orientation.
    const qnvSweepHelixToolTrace sweep(At(10, 0, 0, tilted), 90, P(0, 0, 0), P(0, 0, 1), 0, 0);
    EXPECT_FALSE(util::Is5Axis(sweep, 1e-6f));
}

TEST(ToolTraceQueries, Drilling)
{
    const P up(0, 0, 1);
    struct Case
    {
        const char* name;
        qnvRevolvedLinearToolTrace trace;
        bool drilling;
        bool alongOrientation;
    };
    // Drilling needs a constant tool axis and travel against it, while moving along the
    // orientation accepts either sense and also no travel at all. In the tilted row the travel is
    // (-3, 0, -4), which is -5 times the axis (0.6, 0, 0.8), so both hold. The last row shows that
    // directions are compared without their length.
    const Case cases[] = {
        {"down the tool axis", {P(0, 0, 10), up, P(0, 0, 0), up}, true, true},
        {"up the tool axis", {P(0, 0, 0), up, P(0, 0, 10), up}, false, true},
        {"sideways and down", {P(0, 0, 10), up, P(1, 0, 0), up}, false, false},
        {"no translation", {P(0, 0, 10), up, P(0, 0, 10), up}, false, true},
        {"tilted axis, along it", {P(3, 0, 4), P(0.6f, 0, 0.8f), P(0, 0, 0), P(0.6f, 0, 0.8f)}, true, true},
        {"axis changes", {P(0, 0, 10), up, P(0, 0, 0), P(0, 0.1f, 1)}, false, false},
        {"longer end axis is still constant", {P(0, 0, 10), up, P(0, 0, 0), P(0, 0, 3)}, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.drilling, util::IsDrillingAlongOrientation(c.trace));
        EXPECT_EQ(c.alongOrientation, c.trace.IsMovingAlongOrientation());
        // The same motion as a general linear trace must give the same drilling answer, although
        // the axis now has to be recovered from the frame orientations instead of the stored
        // directions.
        const qnvGeneralLinearToolTrace general(c.trace.GetStartFrame(), c.trace.GetEndFrame());
        EXPECT_EQ(c.drilling, util::IsDrillingAlongOrientation(general));
    }
    // This thread goes straight down its tool axis from height 10 to 0 and still does not count:
    // the curved and grinding kinds below are rejected by kind, whatever their geometry.
    EXPECT_FALSE(
        util::IsDrillingAlongOrientation(qnvThreadToolTrace(At(0, 1, 10), At(0, 1, 0), 1, 0, 2, false)));
    EXPECT_FALSE(util::IsDrillingAlongOrientation(
        qnvTwoPointHelixToolTrace(At(1, 0, 10), At(1, 0, 0), P(0, 0, 0), P(0, 0, 1))));
    EXPECT_FALSE(util::IsDrillingAlongOrientation(qnvSweepHelixToolTrace()));
    EXPECT_FALSE(util::IsDrillingAlongOrientation(qnvGrindingThreadToolTrace(At(0, 0, 10), At(0, 0, 0), 0)));
    geometry_test::ExpectRootMessage([] { util::IsDrillingAlongOrientation(OtherTrace()); },
                                     L"Unknown tool-trace in IsDrillingAlongOrientation!");
}

TEST(ToolTraceQueries, TipMovingDownwards)
{
    struct Case
    {
        const char* name;
        const qnvToolTrace* trace;
        float tolerance;
        bool normalize;
        bool downwards;
    };
    const qnvGeneralLinearToolTrace horizontal(At(0, 0, 5), At(10, 0, 5));
    const qnvGeneralLinearToolTrace upwards(At(0, 0, 5), At(0, 0, 6));
    // The travel (10, 0, 0.5) rises 0.5 along the tool axis, above the tolerance 0.1. Divided by
    // its length of about 10.01 it is 0.05, which is within it, so the normalize flag decides the
    // answer.
    const qnvGeneralLinearToolTrace slightlyUp(At(0, 0, 5), At(10, 0, 5.5f));
    // Has no length to normalise by. The expected results treat the rise as 0: accepted at
    // tolerance 0, rejected at -0.1.
    const qnvGeneralLinearToolTrace still(At(0, 0, 5), At(0, 0, 5));
    const qnvRevolvedLinearToolTrace tiltedUp(P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(1, 0, 0));
    // The chord counts, not the arc: half a turn from (10, 0) to (-10, 0) dropping 1.
    const qnvTwoPointHelixToolTrace arc(At(10, 0, 1), At(-10, 0, 0), P(0, 0, 0), P(0, 0, 1));
    // The unrotated travel counts, not the phase: along the axis of a tool pointing along it.
    const qnvThreadToolTrace thread(At(0, 10, 0, Towards(P(1, 0, 0))), At(-4, 0, 10), 2.0f, 0.5f, 0, false);
    // Rises by 10 along its tool axis, yet the table expects downwards even at tolerance -5. For
    // this kind the answer does not follow from the travel.
    const qnvGrindingThreadToolTrace grinding(At(0, 0, 0), At(0, 0, 10), 0);
    // The travel along the start tool axis may be at most the tolerance, with equality allowed: a
    // rise of exactly 1 passes at tolerance 1.
    const Case cases[] = {
        {"horizontal, vertical tool", &horizontal, 0.0f, false, true},
        {"up the tool axis", &upwards, 0.0f, false, false},
        {"up, within the tolerance", &upwards, 1.0f, false, true},
        {"slightly up, normalised", &slightlyUp, 0.1f, true, true},
        {"slightly up, not normalised", &slightlyUp, 0.1f, false, false},
        {"no travel, normalised, tolerance 0", &still, 0.0f, true, true},
        {"no travel, normalised, negative tolerance", &still, -0.1f, true, false},
        {"revolved along its tilted axis", &tiltedUp, 0.0f, false, false},
        {"arc chord down", &arc, 0.0f, false, true},
        {"thread against its tool axis", &thread, 0.0f, true, true},
        {"grinding thread", &grinding, -5.0f, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.downwards,
                  util::TipIsMovingStartOrientationDownwards(*c.trace, c.tolerance, c.normalize));
    }
    geometry_test::ExpectRootMessage([] { util::TipIsMovingStartOrientationDownwards(OtherTrace(), 0, false); },
                                     L"Unknown tool-trace in TipIsMovingStartOrientationDownwards!");
}

TEST(ToolTraceQueries, RevolvedOrientationAndPlanes)
{
    struct Case
    {
        const char* name;
        P a, b;
        bool vertical, constant;
    };
    // Vertical means that both directions point up, so two equal directions pointing down are
    // constant but not vertical. Length does not matter for either flag. The row "a hair apart"
    // separates the limits: an x and y of 1e-6 still count as up, but the two directions are
    // 1.4e-6 apart and no longer constant.
    const Case cases[] = {
        {"up and longer up", P(0, 0, 1), P(0, 0, 2), true, true},
        {"up and down", P(0, 0, 1), P(0, 0, -1), false, false},
        {"down and down", P(0, 0, -1), P(0, 0, -1), false, true},
        {"nearly up", P(5e-7f, 0, 1), P(0, 0, 1), true, true},
        {"up, a hair apart", P(1e-6f, -1e-6f, 1), P(0, 0, 1), true, false},
        {"tilted alike", P(0.6f, 0, 0.8f), P(0.6f, 0, 0.8f), false, true},
        {"tilted apart", P(0.6f, 0, 0.8f), P(0, 0.6f, 0.8f), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnvRevolvedLinearToolTrace t(P(0, 0, 0), c.a, P(1, 0, 0), c.b);
        const auto flags = t.ClassifyOrientation();
        EXPECT_EQ(c.vertical, flags.vertical);
        EXPECT_EQ(c.constant, flags.constant);
        // Changing must be the exact opposite of constant, so that a caller can branch on either
        // flag.
        EXPECT_EQ(!c.constant, flags.changing);
    }
    const P up(0, 0, 1);
    // The sideways travel of 9 by 9 is ignored and the rise along the tool axis is compared: 0.05
    // passes a tolerance of 0.1, while 0.2 below does not.
    EXPECT_TRUE(qnvRevolvedLinearToolTrace(P(0, 0, 5), up, P(9, 9, 5.05f), up).IsPlanarToOrientation(0.1f));
    EXPECT_FALSE(qnvRevolvedLinearToolTrace(P(0, 0, 5), up, P(9, 9, 5.2f), up).IsPlanarToOrientation(0.1f));
    // The positions lie in one plane here, but the tool axis changes, and that alone rules it out.
    EXPECT_FALSE(
        qnvRevolvedLinearToolTrace(P(0, 0, 5), up, P(9, 9, 5), P(0, 1, 0)).IsPlanarToOrientation(0.1f));
    // In units of the direction's length.
    EXPECT_FALSE(qnvRevolvedLinearToolTrace(P(0, 0, 5), P(0, 0, 2), P(9, 9, 5.08f), P(0, 0, 2))
                     .IsPlanarToOrientation(0.1f));
    const Q tilt = Towards(P(0, 0.6f, 0.8f));
    // The travel (0, 8, -6) is square to the axis (0, 0.6, 0.8), since 4.8 - 4.8 is 0. The travel
    // (0, 6, 8) in the next check runs along the axis and has a component of 10.
    EXPECT_TRUE(
        util::IsPlanarToOrientation(qnvGeneralLinearToolTrace(At(0, 0, 0, tilt), At(0, 8, -6, tilt)), 1e-4f));
    EXPECT_FALSE(
        util::IsPlanarToOrientation(qnvGeneralLinearToolTrace(At(0, 0, 0, tilt), At(0, 6, 8, tilt)), 1e-4f));
}
} // namespace tool_trace_queries_test
