/*
 * Checks cut interpolators that turn a parameter from 0 to 1 into a frame on a line, an arc or a
 * swept helix, and step interpolators that divide a line or arc into pairs of frames. Fixed cases
 * compare points, lengths, step counts and error texts with hand-worked values, while seeded
 * random cases compare positions, and for arcs also lengths, with HelixPath. Step interpolators
 * keep their place in the sequence, so reading the pairs uses them up. The plain arc constructor
 * changes the normal it is given, so the tests hand each arc a fresh one.
 */
#include <qnArdevalUtil/qnvCutInterpolator.h>

#include <cadcam/qncadcamException.h>

#include <misc/qnException.h>

#include <testsupport/HelixOracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace cut_interpolator_test
{
using namespace ArdevalUtil;
using Frame = MATH::Frame<float>;
using P = cadcam::qnTPoint3d<float>;
using Q = MATH::Quaternion<float>;

namespace
{
const double kPi = 3.14159265358979323846;

using oracle::D3;
using oracle::HelixPath;

// The tolerance is absolute and applies to each axis separately, so the distance between the
// points may reach about 1.7 times tol.
void ExpectNear(const D3& expected, const P& actual, double tol)
{
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

// Compares without tolerance. It serves where a frame has to be handed through unchanged, such as
// the end frame or the join between two steps; a recomputed value that is off by one rounding
// fails.
void ExpectSameFrame(const Frame& expected, const Frame& actual)
{
    EXPECT_EQ(expected.position, actual.position);
    EXPECT_EQ(expected.orientation, actual.orientation);
}

// Passes only if the call throws a qnException with code 0 and exactly this text. An exception of
// an unrelated type is not caught here and ends the calling test as a failure.
template <typename F> void ExpectMessage(F&& call, const std::wstring& text)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(0, e.GetCode());
        EXPECT_EQ(text, std::wstring(e.GetMessage()));
    }
}

Frame At(float x, float y, float z, const Q& q = Q())
{
    return Frame(P(x, y, z), q);
}

// Drains the interpolator, so a second call on the same object finds nothing more. The limit of
// 1000 pairs keeps a sequence that never reports its end from hanging the test.
std::vector<std::pair<Frame, Frame>> AllSteps(qnvLinearCutStepInterpolator& s)
{
    std::vector<std::pair<Frame, Frame>> pairs;
    Frame a, b;
    while (s.GetNextStep(a, b) && pairs.size() < 1000)
        pairs.emplace_back(a, b);
    return pairs;
}
} // namespace

TEST(CutInterpolators, LinearStepThreeOverTen)
{
    const Frame start = At(0, 0, 0), end = At(10, 0, 0);
    qnvLinearCutStepInterpolator steps(3.0f, start, end);
    EXPECT_EQ(4, steps.GetStepCount());
    EXPECT_EQ(10.0f, steps.GetLength());
    const auto pairs = AllSteps(steps);
    ASSERT_EQ(4u, pairs.size());
    // 10 / 3 = 3.33 is rounded up to 4 steps, and the line is then divided evenly: 10 / 4 = 2.5
    // per step, never more than the requested 3.
    const float ends[4] = {2.5f, 5.0f, 7.5f, 10.0f};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(i == 0 ? 0.0f : ends[i - 1], pairs[i].first.position.x);
        EXPECT_FLOAT_EQ(ends[i], pairs[i].second.position.x);
    }
    ExpectSameFrame(end, pairs[3].second);
    // Recognisable values show that a call after the last step returns false and leaves both
    // output positions as they were.
    Frame untouched = At(9, 9, 9), other = At(8, 8, 8);
    EXPECT_FALSE(steps.GetNextStep(untouched, other));
    EXPECT_EQ(P(9, 9, 9), untouched.position);
    EXPECT_EQ(P(8, 8, 8), other.position);
}

TEST(CutInterpolators, LinearBlendsOrientations)
{
    const Q q90 = Q::FromAxisAngle(90.0f, 0, 0, 1), q5 = Q::FromAxisAngle(5.0f, 1, 0, 0);
    struct Case
    {
        const char* name;
        Q end;
        Q expected;
    };
    const Case cases[] = {
        {"90 degrees: spherical midpoint", q90, Q::FromAxisAngle(45.0f, 0, 0, 1)},
        {"5 degrees: normalised linear blend", q5,
         []
         {
             const Q q5 = Q::FromAxisAngle(5.0f, 1, 0, 0);
             // Adds the identity rotation (1, 0, 0, 0) to the 5 degree one and scales the sum back
             // to length 1, which is the equal-weight blend at parameter 0.5.
             const Q sum(1.0f + q5.w, q5.x, q5.y, q5.z);
             const float l = std::sqrt(sum.Dot(sum));
             return Q(sum.w / l, sum.x / l, sum.y / l, sum.z / l);
         }()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnvLinearCutInterpolator linear(At(0, 0, 0), At(2, 4, -6, c.end));
        const Frame mid = linear.GetPositionAt(0.5f);
        // Halves of 2, 4 and -6 have exact float values, so the position needs no tolerance,
        // unlike the orientation.
        EXPECT_EQ(P(1, 2, -3), mid.position);
        EXPECT_NEAR(c.expected.w, mid.orientation.w, 1e-6f);
        EXPECT_NEAR(c.expected.x, mid.orientation.x, 1e-6f);
        EXPECT_NEAR(c.expected.z, mid.orientation.z, 1e-6f);
    }
    // No clamping outside [0, 1].
    const qnvLinearCutInterpolator linear(At(0, 0, 0), At(2, 0, 0));
    // Parameter 2 on a line of length 2 runs on to x = 4, and -0.5 goes back to x = -1.
    EXPECT_FLOAT_EQ(4.0f, linear.GetPositionAt(2.0f).position.x);
    EXPECT_FLOAT_EQ(-1.0f, linear.GetPositionAt(-0.5f).position.x);
}

TEST(CutInterpolators, ArcCases)
{
    struct Case
    {
        const char* name;
        P end;
        float sweep;
    };
    // The sweep runs counter-clockwise about +Z from (1, 0, 0). The end (0, -1, 0) is therefore
    // reached after 270 degrees, not after 90 degrees the short way round.
    const Case cases[] = {
        {"quarter", P(0, 1, 0), float(kPi / 2)},
        {"three quarters", P(0, -1, 0), float(3 * kPi / 2)},
        {"half", P(-1, 0, 0), float(kPi)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared inside the loop because the constructor overwrites it; a shared variable would
        // enter the second case already negated.
        P normal(0, 0, 1);
        const qnvArcCutInterpolator arc(At(1, 0, 0), Frame(c.end, Q()), P(0, 0, 0), normal);
        EXPECT_EQ(P(0, 0, -1), normal); // left normalised and negated
        EXPECT_NEAR(c.sweep, arc.GetSweep(), 1e-6f);
        EXPECT_NEAR(c.sweep, arc.GetLength(), 1e-5f);
        const float half = c.sweep / 2;
        const Frame mid = arc.GetPositionAt(0.5f);
        // On the unit circle the midpoint is the cosine and sine of half the sweep. For three
        // quarters that is 135 degrees, about (-0.707, 0.707).
        EXPECT_NEAR(std::cos(half), mid.position.x, 1e-6f);
        EXPECT_NEAR(std::sin(half), mid.position.y, 1e-6f);
        ExpectSameFrame(Frame(c.end, Q()), arc.GetPositionAt(1.0f));
    }
    P normal(0, 0, 1);
    // The end (0, 0, 3) lies on the axis through the centre, so it has no direction from the axis
    // and no sweep angle can be measured.
    ExpectMessage([&] { qnvArcCutInterpolator(At(1, 0, 0), At(0, 0, 3), P(0, 0, 0), normal); },
                  L"Can't simulate arcmove with endpoint on rotation-axis!");
    // A normal does not have to be exactly zero to be refused: a length of 1e-7 already counts as
    // zero.
    P zero(0, 0, 1e-7f);
    ExpectMessage([&] { qnvArcCutInterpolator(At(1, 0, 0), At(0, 1, 0), P(0, 0, 0), zero); },
                  L"CirclePlaneNormal must not be zero in "
                  L"qnvSelectiveArcCutInterpolator::qnvSelectiveArcCutInterpolator()!");
    // The step interpolator works on a copy of the normal.
    const P caller(0, 0, 2);
    qnvArcCutStepInterpolator steps(0.1f, At(1, 0, 0), At(0, 1, 0), P(0, 0, 0), caller, 99.0f, 1.0f);
    EXPECT_EQ(P(0, 0, 2), caller);
}

// Positions and lengths against the geometric description, tilted planes
// and spirals included.
TEST(CutInterpolators, ArcAgainstOracle)
{
    // The fixed seed gives the same 40 cases on each run with a given standard library, so the
    // traced index identifies a failing case. Even indices are arcs of constant radius, odd ones
    // spirals.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 40; ++i)
    {
        SCOPED_TRACE(i);
        // Adding 1.5 keeps z between 0.5 and 2.5. The normal can then neither vanish nor point
        // along X, which the cross product with X below relies on.
        const P normal(u(rng), u(rng), u(rng) + 1.5f);
        const P center(5 * u(rng), 5 * u(rng), 5 * u(rng));
        const bool spiral = i % 2 == 1;
        // Ends built from the oracle's own frame: random angles, radii, heights.
        HelixPath o;
        o.c = D3(center);
        o.n = D3(normal).Unit();
        o.u = o.n.Cross(D3{1, 0, 0});
        o.u = o.u * (1.0 / o.u.Length());
        o.v = o.n.Cross(o.u);
        o.r0 = 3 + u(rng);
        o.r1 = spiral ? 3 + u(rng) : o.r0;
        o.h0 = u(rng);
        o.h1 = o.h0 + 4 * u(rng);
        // The angle lies between 0.05 and about 6.02 radians, short of a full turn at 6.28. Close
        // to 0 or a full turn, the start and end directions coincide and rounding could turn one
        // into the other.
        o.angle = (u(rng) + 1.0) * kPi * 0.95 + 0.05;
        const D3 s = o.At(0), e = o.At(1);
        const P start(float(s.x), float(s.y), float(s.z)), end(float(e.x), float(e.y), float(e.z));
        // The constructor writes to its normal, so it gets a copy and the untouched one still
        // serves the oracle below.
        P n = normal;
        const qnvArcCutInterpolator arc(Frame(start, Q()), Frame(end, Q()), center, n);
        // Rebuilt from the rounded float end points, so that both sides start from the same input.
        // The path o only served to produce those points.
        const HelixPath fromEnds = HelixPath::Arc(start, end, center, normal);
        for (int k = 1; k < 10; ++k)
            ExpectNear(fromEnds.At(k / 10.0), arc.GetPositionAt(k / 10.0f).position, 2e-4);
        // A spiral's length may differ by 3 percent of the path, while an arc of constant radius
        // has to agree within 0.02 percent.
        const double tol = spiral ? 0.03 * fromEnds.Length() : 2e-4 * fromEnds.Length();
        EXPECT_NEAR(fromEnds.Length(), arc.GetLength(), tol);
        EXPECT_LE(arc.GetLength(), fromEnds.Length() * (1.0 + 1e-5)); // a spiral is never overestimated
    }
}

TEST(CutInterpolators, ZeroSweepArcMeasuresItsStraightPath)
{
    P normal(0, 0, 1);
    // Both ends lie in the same direction from the axis, so the sweep is 0. The path changes
    // radius by 1 and height by 4, which gives sqrt(1 + 16) = sqrt(17).
    const qnvArcCutInterpolator plunge(At(2, 0, 5), At(3, 0, 1), P(0, 0, 0), normal);
    EXPECT_EQ(0.0f, plunge.GetSweep());
    EXPECT_FLOAT_EQ(std::sqrt(17.0f), plunge.GetLength());
    P again(0, 0, 1);
    // Equal start and end points mean no movement, not a full circle.
    const qnvArcCutInterpolator still(At(2, 0, 5), At(2, 0, 5), P(0, 0, 0), again);
    EXPECT_EQ(0.0f, still.GetLength());
}

TEST(CutInterpolators, SweepCases)
{
    // Here the sweep is given in degrees, so a full turn can be asked for even though it ends
    // where it starts.
    const qnvArcSweepCutInterpolator full(At(2, 0, 1), 360.0f, P(0, 0, 0), P(0, 0, 1), 0.0f, 0.0f, false);
    const Frame end = full.GetPositionAt(1.0f);
    EXPECT_NEAR(2.0f, end.position.x, 1e-6f);
    EXPECT_NEAR(0.0f, end.position.y, 1e-6f);
    EXPECT_EQ(1.0f, end.position.z);
    const Frame quarter = full.GetPositionAt(0.25f);
    EXPECT_NEAR(0.0f, quarter.position.x, 1e-6f);
    EXPECT_NEAR(2.0f, quarter.position.y, 1e-6f); // counter-clockwise about +Z

    const Q tilted = Q::FromAxisAngle(30.0f, 1, 0, 0);
    // The normal has length 2 but the height of 5 moves the point by 5, not 10. The quarter turn
    // about +X carries (0, 3, 0) to (0, 0, 3).
    const qnvArcSweepCutInterpolator rising(Frame(P(0, 3, 0), tilted), 90.0f, P(0, 0, 0), P(2, 0, 0), 5.0f,
                                            0.0f, false);
    const Frame top = rising.GetPositionAt(1.0f);
    EXPECT_NEAR(5.0f, top.position.x, 1e-6f); // along the unit normal
    EXPECT_NEAR(0.0f, top.position.y, 1e-6f);
    EXPECT_NEAR(3.0f, top.position.z, 1e-6f);
    EXPECT_EQ(tilted, top.orientation); // the start orientation throughout
    EXPECT_EQ(tilted, rising.GetPositionAt(0.3f).orientation);
    ExpectSameFrame(Frame(P(0, 3, 0), tilted), rising.GetPositionAt(0.0f));

    // Lengths: helix of the mean radius, signed like the sweep, |h| without a sweep.
    struct LengthCase
    {
        const char* name;
        float sweep, height, radiusChange;
        bool perpendicular;
        P start;
        float length;
    };
    const float twoPi = float(2 * kPi);
    // Worked by hand: the mean radius case goes from radius 2 to 4 and uses 3, giving 3 pi for
    // half a turn. The perpendicular case uses 4 instead, giving 4 pi. Without a sweep the radius
    // change of 1 is left out and only the height 2.5 counts.
    const LengthCase lengths[] = {
        {"flat quarter", 90.0f, 0.0f, 0.0f, false, P(4, 0, 0), twoPi},
        {"negative quarter", -90.0f, 0.0f, 0.0f, false, P(4, 0, 0), -twoPi},
        {"rising turn", 360.0f, 3.0f, 0.0f, false, P(1, 0, 0), std::sqrt(twoPi * twoPi + 9.0f)},
        {"mean radius", 180.0f, 0.0f, 2.0f, false, P(2, 0, 0), 3.0f * float(kPi)},
        {"perpendicular takes the end radius", 180.0f, 0.0f, 2.0f, true, P(2, 0, 7), 4.0f * float(kPi)},
        {"no sweep", 0.0f, -2.5f, 1.0f, false, P(2, 0, 0), 2.5f},
    };
    for (const LengthCase& c : lengths)
    {
        SCOPED_TRACE(c.name);
        const qnvArcSweepCutInterpolator s(Frame(c.start, Q()), c.sweep, P(0, 0, 0), P(0, 0, 1), c.height,
                                           c.radiusChange, c.perpendicular);
        EXPECT_NEAR(c.length, s.GetLength(), 1e-5f);
    }

    // Construction accepts a start point on the axis; the exception comes when a position is asked
    // for.
    const qnvArcSweepCutInterpolator onAxis(At(0, 0, 4), 90.0f, P(0, 0, 0), P(0, 0, 1), 0.0f, 0.0f, false);
    ExpectMessage([&] { onAxis.GetPositionAt(0.5f); },
                  L"Arc sweep cut center and start point must be different.");
    // A zero normal is refused by the constructor with either value of the flag. This exception
    // carries code 2189, so ExpectMessage, which demands code 0, does not fit.
    for (bool perpendicular : {false, true})
    {
        try
        {
            qnvArcSweepCutInterpolator(At(1, 0, 0), 90.0f, P(0, 0, 0), P(0, 0, 0), 0.0f, 0.0f, perpendicular);
            ADD_FAILURE() << "no exception";
        }
        catch (const qncadcamException& e)
        {
            EXPECT_EQ(2189, e.GetCode());
        }
    }
}

TEST(CutInterpolators, SweepAgainstOracle)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int i = 0; i < 40; ++i)
    {
        SCOPED_TRACE(i);
        const P normal(u(rng), u(rng), u(rng) + 1.5f);
        const P center(5 * u(rng), 5 * u(rng), 5 * u(rng));
        const P start = center + P(4 * u(rng), 4 * u(rng), 4 * u(rng)) + P(3, 0, 0);
        // Sweeps from -300 to 300 degrees and heights of both signs cover turning and moving in
        // either direction.
        const float sweep = 300.0f * u(rng), height = 3 * u(rng), dr = u(rng);
        const qnvArcSweepCutInterpolator s(Frame(start, Q()), sweep, center, normal, height, dr, false);
        const HelixPath o =
            HelixPath::Sweep(start, double(sweep), center, normal, double(height), double(dr));
        for (int k = 1; k <= 10; ++k)
            ExpectNear(o.At(k / 10.0), s.GetPositionAt(k / 10.0f).position, 2e-4);
    }
}

// Exactly n pairs, chained, the last ending at the end frame; n as reported.
TEST(CutInterpolators, StepSequencesEndAfterTheirCount)
{
    const Q turned = Q::FromAxisAngle(40.0f, 0, 1, 0);
    // Running through all counts up to 30 catches a sequence that gains or loses a step by
    // rounding. For n = 0 the orientation still differs between the ends, yet a path without
    // length gives no step.
    for (int n = 0; n <= 30; ++n)
    {
        SCOPED_TRACE(n);
        const Frame start = At(0, 0, 0), end = At(float(n), 0, 0, turned);
        qnvLinearCutStepInterpolator linear(1.0f, start, end);
        EXPECT_EQ(n, linear.GetStepCount());
        const auto pairs = AllSteps(linear);
        ASSERT_EQ(std::size_t(n), pairs.size());
        for (std::size_t k = 0; k < pairs.size(); ++k)
        {
            if (k == 0)
                ExpectSameFrame(start, pairs[k].first);
            else
                ExpectSameFrame(pairs[k - 1].second, pairs[k].first);
            // Each step has to advance, so an additional pair of zero length cannot slip in.
            EXPECT_LT(pairs[k].first.position.x, pairs[k].second.position.x);
        }
        if (n > 0)
            ExpectSameFrame(end, pairs.back().second);

        // With n = 0 the radius would be 0 and both arc ends would lie on the axis, which the arc
        // constructor refuses.
        if (n == 0)
            continue;
        // Arcs: a half circle of radius n / pi has length n.
        P normal(0, 0, 1);
        const float r = float(n / kPi);
        const Frame arcStart = At(r, 0, 0), arcEnd = At(-r, 0, 0, turned);
        // The step is slightly longer than 1 so that a length rounded just above n does not become
        // n + 1 steps: 30 / 1.0001 = 29.997 still rounds up to 30.
        qnvArcCutStepInterpolator arc(1.0001f, arcStart, arcEnd, P(0, 0, 0), normal, 0.0f, 0.0f);
        EXPECT_EQ(n, arc.GetStepCount());
        int count = 0;
        Frame a, b, previous = arcStart;
        // The bound lets one surplus pair through, enough to fail the count below without looping
        // forever.
        while (arc.GetNextStep(a, b) && count <= n)
        {
            ExpectSameFrame(previous, a);
            previous = b;
            ++count;
        }
        EXPECT_EQ(n, count);
        ExpectSameFrame(arcEnd, previous);
    }
    // Seven steps are seven, not the truncation of 1 / (1/7).
    qnvLinearCutStepInterpolator seven(1.0f, At(0, 0, 0), At(7, 0, 0));
    EXPECT_EQ(7, seven.GetStepCount());
}

TEST(CutInterpolators, StepCountRules)
{
    P normal(0, 0, 1);
    // With the factor the quarter-turn term can win: r (pi/2) f / 360.
    qnvArcCutStepInterpolator byFactor(100.0f, At(1000, 0, 0), At(0, 1000, 0), P(0, 0, 0), normal, 0.0f,
                                       720.0f);
    EXPECT_EQ(int(std::ceil(1000.0 * kPi / 2 * 720.0 / 360.0)), byFactor.GetStepCount());
    qnvArcCutStepInterpolator byLength(0.5f, At(1, 0, 0), At(0, 1, 0), P(0, 0, 0), normal, 0.0f, 1.0f);
    EXPECT_EQ(4, byLength.GetStepCount()); // ceil(1.5708 / 0.5)
    // A step length of 0 is accepted here because there is no path to divide; the loop below shows
    // it refused for a path of length 1.
    qnvLinearCutStepInterpolator nothing(0.0f, At(1, 1, 1), At(1, 1, 1));
    EXPECT_EQ(0, nothing.GetStepCount());
    Frame a, b;
    EXPECT_FALSE(nothing.GetNextStep(a, b));
    // NaN is listed because each ordered comparison with it is false, so a plain test for step <=
    // 0 would let it pass.
    for (float step : {0.0f, -1.0f, std::nanf("")})
    {
        SCOPED_TRACE(step);
        ExpectMessage(
            [&] { qnvLinearCutStepInterpolator(step, At(0, 0, 0), At(1, 0, 0)); },
            L"Invalid step length in qnvLinearCutStepInterpolator::qnvLinearCutStepInterpolator()!");
        ExpectMessage(
            [&] { qnvArcCutStepInterpolator(step, At(1, 0, 0), At(0, 1, 0), P(0, 0, 0), normal, 0, 1); },
            L"Invalid step length in qnvArcCutStepInterpolator::qnvArcCutStepInterpolator()!");
    }
}
} // namespace cut_interpolator_test
