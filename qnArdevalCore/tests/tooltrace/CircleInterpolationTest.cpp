/*
 * Checks how qnvCircleInterpolation splits arcs and helices into chords: how many it makes, how
 * far they stray from the true path and which input it refuses. Init takes the turn from the end
 * points, InitSweep from a given angle; after either, GetNextStep hands out one chord at a time
 * until it returns false. Steps collects these chords for the tests, and curved paths are measured
 * against a separate helix model.
 */
#include <qnArdevalCore/tooltrace/qnvCircleInterpolation.h>

#include "ToolTraceTestSupport.h"

#include <testsupport/GeometryTestSupport.h>
#include <testsupport/HelixOracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace circle_interpolation_test
{
using Ardeval::qnvCircleInterpolation;
using namespace tracetest;

namespace
{
// Uses the arc up, so it must be initialised again before another run. The cap keeps an arc that
// doesn't finish from hanging the test.
std::vector<std::pair<Frame, Frame>> Steps(qnvCircleInterpolation& arc)
{
    std::vector<std::pair<Frame, Frame>> steps;
    Frame a, b;
    while (arc.GetNextStep(a, b) && steps.size() < 100000)
        steps.emplace_back(a, b);
    return steps;
}

} // namespace

TEST(CircleInterpolation, StepCounts)
{
    struct Case
    {
        const char* name;
        float minimumLength;
        float tolerance;
        float degrees;
        int steps;
    };
    // The arc is a quarter turn of radius 10, about 15.7 long. A nonzero tolerance replaces the
    // angle limit: 0.001 allows about 1.62 degrees a step and gives 56 steps, although 1 degree
    // would need 90. The minimum length then limits the count, since 1-degree chords are only
    // about 0.17 long.
    const Case cases[] = {
        {"tolerance 0.001", 0.0f, 0.001f, 1.0f, 56}, // pi/2 / (2 acos(1 - 1e-4))
        {"1 degree", 0.0f, 0.0f, 1.0f, 90},
        {"3 degrees", 0.0f, 0.0f, 3.0f, 30},
        {"coarse tolerance", 0.0f, 30.0f, 1.0f, 1}, // beyond the diameter: half a turn per chord
        {"minimum length above the arc", 20.0f, 0.0f, 1.0f, 1},
        {"minimum length caps", 1.0f, 0.0f, 1.0f, 16}, // ceil(10 pi/2 / 1)
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvCircleInterpolation arc;
        EXPECT_EQ(c.steps, arc.Init(c.minimumLength, At(10, 0, 0), At(0, 10, 0), P(0, 0, 0), P(0, 0, 1),
                                    c.tolerance, c.degrees));
        EXPECT_EQ(std::size_t(c.steps), Steps(arc).size());
    }
}

TEST(CircleInterpolation, ChordsFollowTheArc)
{
    const Q q0 = Q::FromAxisAngle(0.0f, 0, 0, 1), q1 = Q::FromAxisAngle(60.0f, 1, 0, 0);
    struct Case
    {
        const char* name;
        P start, end, center, normal;
        float tolerance;
    };
    // The turn runs right-handed about the normal: (10, 0) to (0, 10) is 90 degrees about +Z but
    // 270 about -Z. In the spiral row the normal isn't of unit length, and the radius grows from
    // about 1.65 to 4.70.
    const Case cases[] = {
        {"quarter in XY", P(10, 0, 0), P(0, 10, 0), P(0, 0, 0), P(0, 0, 1), 0.001f},
        {"three quarters", P(10, 0, 0), P(0, -10, 0), P(0, 0, 0), P(0, 0, 1), 0.001f},
        {"clockwise about -Z", P(10, 0, 0), P(0, 10, 0), P(0, 0, 0), P(0, 0, -1), 0.01f},
        {"tilted helix spiral", P(3, 1, 2), P(-1, 4, 5), P(1, 1, 1), P(0.3f, -0.2f, 1.0f), 0.002f},
        {"about X off the origin", P(5, 12, 3), P(6, 2, 13), P(5, 2, 3), P(1, 0, 0), 0.005f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvCircleInterpolation arc;
        const Frame start(c.start, q0), end(c.end, q1);
        arc.Init(0.0f, start, end, c.center, c.normal, c.tolerance, 1.0f);
        const auto steps = Steps(arc);
        ASSERT_FALSE(steps.empty());
        const oracle::HelixPath path = oracle::HelixPath::Arc(c.start, c.end, c.center, c.normal);
        ExpectSameFrame(start, steps.front().first);
        ExpectSameFrame(end, steps.back().second);
        double worst = 0.0;
        for (std::size_t k = 0; k < steps.size(); ++k)
        {
            // A chord must begin where the previous one ended, or the path would have gaps.
            if (k > 0)
                ExpectSameFrame(steps[k - 1].second, steps[k].first);
            worst = std::max(worst, path.ChordDeviation(steps[k].first.position, steps[k].second.position));
            EXPECT_NEAR(1.0f, steps[k].second.orientation.Dot(steps[k].second.orientation), 1e-5f);
        }
        // The step angle is exact for circles; a spiral that nearly triples its
        // radius bends a little more than the circle of its largest radius.
        EXPECT_LE(worst, c.tolerance * 1.1 + 1e-5);
        // Not needlessly fine either: the chords use most of the tolerance.
        EXPECT_GE(worst, c.tolerance * 0.5);
    }
}

// InitSweep needs the angle because the end points can't tell two full turns from none. Its sign
// gives the direction, and the end point supplies the climb along the axis.
TEST(CircleInterpolation, SweepRules)
{
    {
        SCOPED_TRACE("720 degrees at 1 degree");
        qnvCircleInterpolation arc;
        P normal(0, 0, 1);
        EXPECT_EQ(720, arc.InitSweep(0.0f, At(5, 0, 0), At(5, 0, 4), 720.0f, P(0, 0, 0), normal, 0.0f, 1.0f));
        const auto steps = Steps(arc);
        ASSERT_EQ(720u, steps.size());
        const oracle::HelixPath path =
            oracle::HelixPath::Sweep(P(5, 0, 0), 720.0, P(0, 0, 0), normal, 4.0, 0.0);
        for (std::size_t k = 0; k < steps.size(); k += 37)
            EXPECT_LT(path.DistanceTo(oracle::D3(steps[k].second.position), 20000), 2e-3);
        EXPECT_EQ(P(5, 0, 4), steps.back().second.position);
    }
    {
        SCOPED_TRACE("-90 about +n is +90 about -n");
        // Two normals are needed, since a negative sweep makes InitSweep change the one it is
        // given.
        P up(0, 0, 1), down(0, 0, -1);
        qnvCircleInterpolation negative, positive;
        const Frame end = At(0, -3, 1);
        negative.InitSweep(0.0f, At(3, 0, 0), end, -90.0f, P(0, 0, 0), up, 0.01f, 1.0f);
        positive.InitSweep(0.0f, At(3, 0, 0), end, 90.0f, P(0, 0, 0), down, 0.01f, 1.0f);
        EXPECT_EQ(P(0, 0, -1), up); // the caller's normal is negated
        const auto a = Steps(negative), b = Steps(positive);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k)
            ExpectSameFrame(a[k].second, b[k].second);
        // Halfway through the turn Y is near -3 * sin(45 degrees), about -2.1.
        EXPECT_LT(a[a.size() / 2].second.position.y, -1.0f); // turning clockwise about +Z
    }
    {
        SCOPED_TRACE("a start on the axis");
        qnvCircleInterpolation arc;
        P normal(0, 0, 1);
        // At radius 0 there is no direction to start from, so even an explicit sweep angle doesn't
        // help.
        geometry_test::ExpectRootMessage(
            [&] { arc.InitSweep(0.0f, At(0, 0, 2), At(0, 0, 2), 90.0f, P(0, 0, 0), normal, 0.0f, 1.0f); },
            L"Can't simulate arcmove with endpoint on rotation-axis!");
    }
}

TEST(CircleInterpolation, DegenerateArcs)
{
    {
        SCOPED_TRACE("coinciding ends: one chord");
        qnvCircleInterpolation arc;
        // Equal ends mean no turn here, not a full circle, yet one chord is still delivered.
        EXPECT_EQ(1, arc.Init(0.0f, At(10, 0, 0), At(10, 0, 0), P(0, 0, 0), P(0, 0, 1), 0.0f, 1.0f));
        const auto steps = Steps(arc);
        ASSERT_EQ(1u, steps.size());
        EXPECT_EQ(P(10, 0, 0), steps[0].first.position);
        EXPECT_EQ(P(10, 0, 0), steps[0].second.position);
        Frame a, b;
        EXPECT_FALSE(arc.GetNextStep(a, b));
        EXPECT_FALSE(arc.GetNextStep(a, b));
    }
    // A point needn't be the centre to be refused: (0, 0, 1) and (0, 0, 4) lie above it on the
    // axis, where the radius is 0.
    qnvCircleInterpolation arc;
    geometry_test::ExpectRootMessage(
        [&] { arc.Init(0.0f, At(0, 0, 1), At(0, 0, 1), P(0, 0, 0), P(0, 0, 1), 0, 1); },
        L"Can't simulate arcmove with endpoint on rotation-axis!");
    geometry_test::ExpectRootMessage(
        [&] { arc.Init(0.0f, At(1, 0, 0), At(0, 0, 4), P(0, 0, 0), P(0, 0, 1), 0, 1); },
        L"Can't simulate arcmove with endpoint on rotation-axis!");
    geometry_test::ExpectRootMessage(
        [&] { arc.Init(0.0f, At(1, 0, 0), At(0, 1, 0), P(0, 0, 0), P(0, 0, 0), 0, 1); },
        L"CirclePlaneNormal must not be zero in qnvCircleInterpolation::InitCut()!");
    // With tolerance 0 the angle must be positive, which rules out the second pair. In the third,
    // 1 - 1e-31 rounds to 1, so the acos formula would give a step angle of 0.
    for (const auto& bad : {std::pair<float, float>(-0.01f, 1.0f), std::pair<float, float>(0.0f, 0.0f),
                            std::pair<float, float>(1e-30f, 1.0f)})
    {
        SCOPED_TRACE(testing::Message() << bad.first << " " << bad.second);
        geometry_test::ExpectRootMessage(
            [&]
            { arc.Init(0.0f, At(10, 0, 0), At(0, 10, 0), P(0, 0, 0), P(0, 0, 1), bad.first, bad.second); },
            L"Invalid step tolerance or step angle in qnvCircleInterpolation!");
    }
    // Without Init the call fails, because false would look like an arc that is used up.
    qnvCircleInterpolation fresh;
    Frame a, b;
    geometry_test::ExpectRootMessage([&] { fresh.GetNextStep(a, b); },
                                     L"Could not get interpolation-step without initialization!");
}
} // namespace circle_interpolation_test
