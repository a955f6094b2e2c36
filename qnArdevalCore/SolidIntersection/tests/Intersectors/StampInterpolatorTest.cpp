// The stamp interpolator's frame counts, interpolation and rotation
// correction, its statistics, and the sweeper list's sweep boxes.
#include "DebugMessageCapture.h"
#include "SweeperDoubles.h"

#include "SolidIntersection/Intersectors/qnvSIStampInterpolator.h"

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace stamp_interpolator_test
{
using namespace Ardeval;
using P3 = cadcam::qnTPoint3d<float>;

namespace
{
// The turns in these tests start from this axis. Turning it to Tilted(90) gives a plane normal
// along y, so the cases work in the xz plane and mostly compare x and z.
const P3 kUp(0, 0, 1);
using sitest::Tilted;

// One cylindrical sweeper in a list, logging its calls. The sweeper is handed the address of
// calls, so a Rig has to stay where it was built for as long as the sweeper may log.
struct Rig
{
    qnvSISweeperList list;
    std::vector<sitest::SweeperCall> calls;

    // The same radius goes in as the lower and upper one with the cone flag false, which makes a
    // cylinder of length 1. The offset shifts the sweeper from the position given to the
    // interpolator.
    explicit Rig(float radius = 2.0f, float offset = 0.0f)
    {
        list.AddSweeper(
            std::make_unique<sitest::RecordingSweeper>(radius, offset, 1.0f, radius, radius, false, &calls));
    }
    int Count(const char* name) const { return sitest::CountCalls(calls, name); }
};
} // namespace

// Runs whole moves and compares the planned frames with the steps taken and the sweeps logged. The
// table separates the three counts, from the geometric step angle, the caller's angle limit and
// the move's length, by letting a different one decide in turn.
TEST(StampInterpolator, FrameCounts)
{
    struct Case
    {
        const char* name;
        P3 end;
        P3 endAxis;
        float maxAngle;
        bool newChain;
        // Counts both ends of the move, so 2 is the least expected here. The opposite axes stay at
        // 2 although 180 degrees under a limit of 4 would give trunc(180 / 4) + 2 = 47, as
        // opposite axes fix no plane to turn in.
        int frames;
        // Equals frames on a new chain, whose first step sweeps in place at the start. A
        // continuing move already stands at its start and takes one step fewer, 8 for 9 frames.
        int steps;
    } cases[] = {
        // maxStepAngle 0.45: geometric 3, setting trunc(7.5) + 2 = 9, linear 12.
        {"30 degrees over 10", P3(10, 0, 0), Tilted(30), 4.0f, true, 9, 9},
        {"continuing", P3(10, 0, 0), Tilted(30), 4.0f, false, 9, 8},
        {"opposite", P3(10, 0, 0), P3(0, 0, -1), 4.0f, true, 2, 2},
        // Equal orientations: the linear count only caps the geometric one.
        {"no turn", P3(10, 0, 0), kUp, 4.0f, true, 2, 2},
        // The geometric count wins when the setting allows more: limit 90
        // degrees gives 2, the geometric 3 (capped by the linear 12).
        {"geometric", P3(10, 0, 0), Tilted(30), 90.0f, true, 3, 3},
        // The linear count caps the geometric one: a move of 0.5 gives 2.
        {"short move", P3(0.5f, 0, 0), Tilted(60), 90.0f, true, 2, 2},
        // A limit that cannot bound the step stands for 1 degree:
        // trunc(30 / 1) + 2 (the float angle lies just above 30 degrees).
        {"zero limit", P3(10, 0, 0), Tilted(30), 0.0f, true, 32, 32},
        {"negative limit", P3(10, 0, 0), Tilted(30), -4.0f, true, 32, 32},
        {"infinite limit", P3(10, 0, 0), Tilted(30), INFINITY, true, 32, 32},
        {"NaN limit", P3(10, 0, 0), Tilted(30), NAN, true, 32, 32},
        {"1 degree", P3(10, 0, 0), Tilted(30), 1.0f, true, 32, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so the logged calls and the interpolator's running total cover
        // one move and can be compared with c.steps directly.
        Rig rig;
        qnvSIStampInterpolator interpolator(rig.list, 1.0f);
        EXPECT_NEAR(interpolator.GetMaxStepAngle(), 0.45f, 1e-6f);
        interpolator.BeginMove(qnvSolidPosition(P3(0, 0, 0), kUp), qnvSolidPosition(c.end, c.endAxis),
                               c.maxAngle, false, c.newChain);
        EXPECT_EQ(interpolator.GetFrameCount(), c.frames);
        interpolator.PrimeDirections();
        int steps = 0;
        // Step returns true for a step it made and false once the move is used up, so the count
        // leaves out the last call.
        while (interpolator.Step())
            ++steps;
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(rig.Count("Sweep"), c.steps);
        EXPECT_EQ(rig.Count("FinishSweep"), c.steps);
        EXPECT_EQ(interpolator.GetTotalSteps(), unsigned(c.steps));
        // The sweepers end at the move's end with its orientation.
        const qnvSolidPosition& at = interpolator.GetCurrent();
        EXPECT_NEAR(at.position.x, c.end.x, 1e-5f);
        EXPECT_NEAR(at.orientation.x, c.endAxis.x, 1e-5f);
        EXPECT_NEAR(at.orientation.z, c.endAxis.z, 1e-5f);
    }
}

TEST(StampInterpolator, SettingAngleReplacesTheContextsLimit)
{
    sitest::DebugMessageCapture settings(false, "5xSolidStampingMaxAngle=1\n");
    Rig rig(0.0f);
    qnvSIStampInterpolator interpolator(rig.list, 1.0f);
    // The caller's limit of 4 would give trunc(30 / 4) + 2 = 9 frames, so more than 30 can come
    // only from the setting. The move has length 1, which shows that its length does not cut this
    // count.
    interpolator.BeginMove(qnvSolidPosition(P3(0, 0, 0), kUp), qnvSolidPosition(P3(1, 0, 0), Tilted(30)),
                           4.0f, false, true);
    // The setting caps both angle counts: trunc(30 / 1) + 2, unless rounding
    // of the float angle puts it just below 30.
    EXPECT_GE(interpolator.GetFrameCount(), 31);
    EXPECT_LE(interpolator.GetFrameCount(), 32);
}

// Checks the order of the logged calls. A sweep has to run with the orientation of the last
// placement, and the sweeper turns only after that sweep is finished, so moving and turning never
// mix within a step.
TEST(StampInterpolator, EveryStepSweepsWithThePreviousOrientationThenTurns)
{
    Rig rig(2.0f, 0.5f);
    qnvSIStampInterpolator interpolator(rig.list, 1.0f);
    interpolator.BeginMove(qnvSolidPosition(P3(0, 0, 0), kUp), qnvSolidPosition(P3(10, 0, 0), Tilted(30)),
                           4.0f, false, true);
    interpolator.PrimeDirections();
    while (interpolator.Step())
    {
    }
    // BeginMove places at the start moved by the sweeper's offset.
    ASSERT_GE(rig.calls.size(), 2u);
    EXPECT_EQ(rig.calls[0].name, "SetPosition");
    EXPECT_FLOAT_EQ(rig.calls[0].position.z, 0.5f);
    EXPECT_EQ(rig.calls[1].name, "StartSweep");
    // The new chain's first step is the zero-length sweep at the start.
    EXPECT_EQ(rig.calls[2].name, "Sweep");
    EXPECT_FLOAT_EQ(rig.calls[2].move.x, 0.0f);
    P3 previousOrientation = kUp;
    // The first two calls open the move, then a step logs four: Sweep, FinishSweep, SetPosition,
    // StartSweep. So k runs 2, 6, 10 and so on, and the bound keeps k + 3 inside the log.
    for (std::size_t k = 2; k + 3 < rig.calls.size(); k += 4)
    {
        const sitest::SweeperCall& sweep = rig.calls[k];
        ASSERT_EQ(sweep.name, "Sweep");
        EXPECT_NEAR(sweep.orientation.x, previousOrientation.x, 1e-6f);
        EXPECT_EQ(rig.calls[k + 1].name, "FinishSweep");
        ASSERT_EQ(rig.calls[k + 2].name, "SetPosition");
        // Carried into the next round, where the following sweep must still show this orientation.
        previousOrientation = rig.calls[k + 2].orientation;
        EXPECT_EQ(rig.calls[k + 3].name, "StartSweep");
    }
}

TEST(StampInterpolator, SphericalInterpolationOfParallelOrientationsKeepsTheStart)
{
    sitest::DebugMessageCapture settings(false, "SweepDistInterpolation=0\n");
    Rig rig;
    qnvSIStampInterpolator interpolator(rig.list, 1.0f);
    // Spherical interpolation in its usual form divides by the sine of the turn angle, which is
    // zero for equal axes. The exact compares below also fail on NaN.
    interpolator.SetMove(P3(0, 0, 0), P3(4, 0, 0), kUp, kUp, 4.0f, false);
    P3 p, o;
    int counter = 1;
    ASSERT_TRUE(interpolator.NextFrame(p, o, counter));
    EXPECT_EQ(o.z, 1.0f);
    EXPECT_EQ(o.x, 0.0f);

    // Spherical and linear interpolation meet at the middle of a 60 degree turn.
    interpolator.SetMove(P3(0, 0, 0), P3(1.5f, 0, 0), kUp, Tilted(60), 90.0f, false);
    // Three frames are the start, the middle and the end, so frame 1 lies at 30 of the 60 degrees.
    // The length gives trunc(1.5) + 2 = 3; a longer move could get more frames and frame 1 would
    // no longer be the middle.
    ASSERT_EQ(interpolator.GetFrameCount(), 3);
    counter = 1;
    ASSERT_TRUE(interpolator.NextFrame(p, o, counter));
    EXPECT_NEAR(o.x, Tilted(30).x, 1e-5f);
    EXPECT_NEAR(o.z, Tilted(30).z, 1e-5f);
}

TEST(StampInterpolator, RotationCorrectionMovesFramesByTheTipRadius)
{
    Rig rig(2.0f);
    qnvSIStampInterpolator interpolator(rig.list, 1.0f);
    // SetMove also fixes the plane normal that CorrectRotation works with, so it has to come
    // before the correction and be repeated whenever the turn changes.
    interpolator.SetMove(P3(0, 0, 0), P3(10, 0, 0), kUp, Tilted(90), 90.0f, false);
    // Turning towards +x about -y... the plane normal faces the move side.
    const P3 n = interpolator.GetPlaneNormal();
    EXPECT_NEAR(std::fabs(n.y), 1.0f, 1e-6f);
    const P3 corrected = interpolator.CorrectRotation(P3(0, 0, 0), kUp, P3(5, 0, 0), Tilted(90));
    // u2 - u1 has length sqrt(2); the tip radius is 2.
    const P3 d = corrected - P3(5, 0, 0);
    // The in-plane perpendiculars of the two axes are unit vectors 90 degrees apart, so the shift
    // is 2 * sqrt(2), about 2.83. GetLength2 gives the squared length, hence the root.
    EXPECT_NEAR(std::sqrt(d.GetLength2()), 2.0f * std::sqrt(2.0f), 1e-5f);

    // Equal axes span no plane and the normal comes back as the zero vector. The correction below
    // then has to return its point exactly as given.
    EXPECT_EQ(qnvSIStampInterpolator::ComputeRotationPlaneNormal(kUp, kUp, P3(1, 0, 0)), P3(0, 0, 0));
    const P3 unchanged = P3(1, 2, 3);
    interpolator.SetMove(P3(0, 0, 0), P3(10, 0, 0), kUp, kUp, 90.0f, false);
    EXPECT_EQ(interpolator.CorrectRotation(P3(0, 0, 0), kUp, unchanged, kUp), unchanged);

    // A frame orientation along the plane normal has no in-plane perpendicular.
    interpolator.SetMove(P3(0, 0, 0), P3(10, 0, 0), kUp, Tilted(90), 90.0f, false);
    // n is a copy taken after the first SetMove, and the same move has just been set again, so it
    // is again the plane's normal. Its cross product with that normal is zero and gives no
    // direction to shift along.
    EXPECT_THROW(interpolator.CorrectRotation(P3(0, 0, 0), kUp, P3(5, 0, 0), n), qncadcamException);
}

TEST(StampInterpolator, CorrectRotationSettingOverridesTheCaller)
{
    for (const char* value : {"-1", "0", "1"})
    {
        SCOPED_TRACE(value);
        sitest::DebugMessageCapture settings(false, std::string("CorrectStampingRotation=") + value + "\n");
        Rig rig;
        qnvSIStampInterpolator interpolator(rig.list, 1.0f);
        // The caller asks for correction, so the value 0 shows the setting winning over it. With
        // -1 and 1 the correction stays on.
        interpolator.BeginMove(qnvSolidPosition(P3(0, 0, 0), kUp), qnvSolidPosition(P3(1, 0, 0), Tilted(10)),
                               4.0f, true, true);
        EXPECT_EQ(interpolator.CorrectsRotation(), std::string(value) != "0");
    }
}

TEST(StampInterpolator, StatisticsLineAndReset)
{
    sitest::DebugMessageCapture capture(true, "PrintSolidStampingStats=1\n");
    Rig rig;
    qnvSIStampInterpolator interpolator(rig.list, 1.0f);
    // No move has been set yet, so there is nothing to report and no line is written.
    interpolator.LogStatistics();
    EXPECT_TRUE(capture.Lines().empty());
    interpolator.SetMove(P3(0, 0, 0), P3(10, 0, 0), kUp, Tilted(30), 4.0f, false); // 9 steps
    // Steps are counted as the move is set, without running Step. The total is 9 + 8 = 17 and the
    // average 17 / 2 is cut to 8.
    interpolator.SetMove(P3(0, 0, 0), P3(10, 0, 0), kUp, Tilted(30), 4.0f, true);  // 8 steps
    interpolator.LogStatistics();
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Stamping-Steps ---  Total: 17 / avg: 8 / max: 9"), std::string::npos)
        << lines[0];
    // Writing the line also clears the counts, so the next statistics start from zero.
    EXPECT_EQ(interpolator.GetMoveCount(), 0u);
    EXPECT_EQ(interpolator.GetTotalSteps(), 0u);
}

// Counts the boxes a sweeper stack is split into. Cones narrowing strongly towards the tip are cut
// into several, fewer as the ratio of lower to upper radius grows: 10 at 0, 7 at 0.2, 4 at 0.4 and
// 1 at 0.6. Neighbouring cylinders of nearly equal radius share one.
TEST(SweeperList, SweepBoxSections)
{
    struct Element
    {
        // Elements are listed from the tip upwards, and an offset is the sum of the lengths below
        // it, as in 0, 1 and 2.5 for lengths 1, 1.5 and 1.
        float lower, upper, offset, length;
        bool cone;
    };
    struct Case
    {
        const char* name;
        std::vector<Element> elements;
        int boxes;
    } cases[] = {
        {"pointed cone, n >= 10", {{0.0f, 2.0f, 0.0f, 1.5f, true}}, 10},
        {"cone ratio 0.4", {{0.8f, 2.0f, 0.0f, 1.5f, true}}, 4},
        {"cone ratio 0.6 is not split", {{1.2f, 2.0f, 0.0f, 1.5f, true}}, 1},
        {"cone ratio 0.2", {{0.4f, 2.0f, 0.0f, 1.5f, true}}, 7},
        {"short pointed cone stays whole", {{0.0f, 2.0f, 0.0f, 0.9f, true}}, 1},
        {"cylinders 1 and 1.05 join",
         {{1.0f, 1.0f, 0.0f, 2.0f, false}, {1.05f, 1.05f, 2.0f, 2.0f, false}},
         1},
        {"cylinders 1 and 2 part", {{1.0f, 1.0f, 0.0f, 2.0f, false}, {2.0f, 2.0f, 2.0f, 2.0f, false}}, 2},
        // The cone closes the open section; the cylinder above opens a new one.
        {"cylinder, cone, cylinder",
         {{1.0f, 1.0f, 0.0f, 1.0f, false}, {0.0f, 2.0f, 1.0f, 1.5f, true}, {2.0f, 2.0f, 2.5f, 1.0f, false}},
         1 + 10 + 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSISweeperList list;
        for (const Element& e : c.elements)
            list.AddSweeper(std::make_unique<sitest::RecordingSweeper>(std::max(e.lower, e.upper), e.offset,
                                                                       e.length, e.lower, e.upper, e.cone));
        std::vector<qnvSISweepBox> boxes;
        list.CollectSweepBoxes(boxes, qnvSolidPosition(P3(0, 0, 0), kUp), qnvSolidPosition(P3(5, 0, 0), kUp),
                               0.0f);
        EXPECT_EQ(int(boxes.size()), c.boxes);
    }
}

TEST(SweeperList, SweepBoxesHoldTheSweptSections)
{
    qnvSISweeperList list;
    // A pointed cone reaching radius 2 at height 1.5, with a cylinder of radius 2 on top up to
    // height 4.5.
    list.AddSweeper(std::make_unique<sitest::RecordingSweeper>(2.0f, 0.0f, 1.5f, 0.0f, 2.0f, true));
    list.AddSweeper(std::make_unique<sitest::RecordingSweeper>(2.0f, 1.5f, 3.0f, 2.0f, 2.0f, false));
    const qnvSolidPosition start(P3(1, 2, 3), kUp), end(P3(6, -1, 4), Tilted(40));
    std::vector<qnvSISweepBox> boxes;
    list.CollectSweepBoxes(boxes, start, end, 0.01f);
    ASSERT_FALSE(boxes.empty());
    // Starts inside out, so that the first box replaces both corners.
    P3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (const qnvSISweepBox& b : boxes)
        for (int k = 0; k < 3; ++k)
            lo[k] = std::min(lo[k], b.minimum[k]), hi[k] = std::max(hi[k], b.maximum[k]);
    // Points of the tool's side at frames along the move lie in the union.
    for (int i = 0; i <= 20; ++i)
    {
        const float t = float(i) / 20.0f;
        P3 axis = kUp * (1 - t) + Tilted(40) * t;
        axis.Normalize();
        const P3 base = start.position + (end.position - start.position) * t;
        // The axis stays in the xz plane, so its cross product with y is never zero and points
        // sideways within that plane. For the upright axis it is (-1, 0, 0).
        P3 side = axis.Cross(P3(0, 1, 0));
        side.Normalize();
        // The upper ends of the cone and of the cylinder, both of radius 2, which is the factor
        // used for the side below.
        for (float h : {1.5f, 4.5f})
        {
            for (float s : {-1.0f, 1.0f})
            {
                // At t = 0 with h = 1.5 and s = 1 this is (1, 2, 3) + (0, 0, 1.5) + (-2, 0, 0) =
                // (-1, 2, 4.5).
                const P3 p = base + axis * h + side * (2.0f * s);
                for (int k = 0; k < 3; ++k)
                {
                    // lo and hi span all boxes together, so this bounds the overall extent, not
                    // any single box. The slack takes up float rounding.
                    EXPECT_GE(p[k], lo[k] - 1e-4f);
                    EXPECT_LE(p[k], hi[k] + 1e-4f);
                }
            }
        }
    }
    // Zero-length section: nothing is added.
    qnvSISweeperList flat;
    flat.AddSweeper(std::make_unique<sitest::RecordingSweeper>(0.0f, 0.0f, 0.0f, 0.0f, 0.0f));
    std::vector<qnvSISweepBox> none;
    flat.CollectSweepBoxes(none, start, start, 0.0f);
    EXPECT_TRUE(none.empty());
}
} // namespace stamp_interpolator_test
