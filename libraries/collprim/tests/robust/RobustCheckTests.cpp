/*
 * Checks how a collision check recovers when the triangle kernel fails on a motion. FailingKernel
 * answers from a script by the distance a copy was grown, so each test decides what the original,
 * the shrunk and the grown copy say. From there the check may settle on the shrunk answer, perturb
 * a long motion and retry, or step through sub-motions down to static positions. A nesting counter
 * follows the retries, and the tests expect it back at -1 after a check, also when that check
 * throws.
 */
#include "robust/FailingKernel.h"

#include "PrimitiveTestSupport.h"

#include <collprim/motion/qnStaticPosVector.h>

#include <testsupport/GeometryBuilders.h>

#include <collprim/robust/BetwPointsExcHandling.h>

#include <misc/qnRegistryParamStorage.h>
#include <misc/qnThreadParams.h>

#include <omp.h>

#include <cmath>

namespace robust_check_tests
{
namespace
{
using cadcam::qnTPoint3d;
using testprim::ExpectResult;
using testrobust::Failed;
using testrobust::FailingKernel;
using testrobust::KernelScript;
namespace robust = cc::BetwPointsExcHandling;

const cc::qnTolerance kTolerance(measures::qnUnitsFactory::Millimeters, 0.01);
const qnTPoint3d<double> kUp(0, 0, 1);
const double kFine = cc::qnCollTolerances(kTolerance).fineTolerance;

struct Fixture
{
    // Declared before the kernel, whose initialiser takes it. A test has to set the answer before
    // it calls Check, since the kernel calls it unconditionally.
    std::shared_ptr<KernelScript> script = std::make_shared<KernelScript>();
    FailingKernel kernel{script, 0.0, kTolerance};
    testprim::TestTriangle triangle{oracle::Triangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};

    void Move(double length)
    {
        kernel.SetMotion(
            cc::qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(length, 0, 0), kUp));
    }
    // Counts moving checks only, because the kernel records no distance for static positions. The
    // exact comparison works as the original is built with 0.0 and copies add a non-zero distance.
    int CallsOfOriginal() const
    {
        int n = 0;
        for (double g : script->grownBy)
            n += g == 0.0;
        return n;
    }
};

// The answers of the shrunk (grown by -9 f) and grown (+9 f) copies.
std::function<cc::qnCheckRes(const FailingKernel&)> Offsets(cc::qnCheckRes shrunk, cc::qnCheckRes grown,
                                                            cc::qnCheckRes original = Failed())
{
    // Only the sign decides, so copies of a perturbed kernel fall into the same two groups. The
    // results are captured by value, as the returned function outlives the arguments.
    return [=](const FailingKernel& k)
    {
        if (k.GrownBy() < 0)
            return shrunk;
        if (k.GrownBy() > 0)
            return grown;
        return original;
    };
}
} // namespace

TEST(RobustCheck, FineToleranceOfTheTests)
{
    // The step counts in the other tests rest on this value: 0.1 / 0.0025 is 40 intervals and 0.2
    // / 0.0025 is 80.
    EXPECT_DOUBLE_EQ(kFine, 0.0025);
}

TEST(RobustCheck, StaticFailureThrowsAtOnce)
{
    Fixture f;
    f.script->answer = [](const FailingKernel&) { return Failed(7002); };
    f.kernel.SetPosition(cc::qnCollPosition());
    try
    {
        f.kernel.Check(f.triangle.coll);
        ADD_FAILURE();
    }
    catch (const cc::CollCoreException& e)
    {
        EXPECT_EQ(e.GetCode(), 7002);
    }
    // One call means that no offset copy and no second position was tried.
    EXPECT_EQ(f.script->calls, 1);
}

TEST(RobustCheck, OffsetDecisionTable)
{
    const struct
    {
        const char* name;
        // The shrunk answer stands if it is free or if its interval lies within the grown one.
        // [0.2, 0.4] fits into [0.1, 0.5] but not into [0.25, 0.5], as 0.2 < 0.25, so that row
        // goes on to sub-motions.
        cc::qnCheckRes shrunk, grown, original;
        bool stepped;
        cc::qnCheckRes expected;
    } cases[] = {
        {"shrunk free, grown colliding", {false, 1, 0}, {true, 0.1, 0.5}, Failed(), false, {false, 1, 0}},
        {"both free", {false, 1, 0}, {false, 1, 0}, Failed(), false, {false, 1, 0}},
        {"shrunk inside grown", {true, 0.2, 0.4}, {true, 0.1, 0.5}, Failed(), false, {true, 0.2, 0.4}},
        {"contact code 1",
         {true, 0.2, 0.4},
         {true, 0.1, 0.5},
         cc::qnCheckRes::FromContactCode(1, nullptr),
         false,
         {true, 0.2, 0.4}},
        {"shrunk reaching outside", {true, 0.2, 0.4}, {true, 0.25, 0.5}, Failed(), true, {true, 0, 1}},
        {"shrunk colliding alone", {true, 0.2, 0.4}, {false, 1, 0}, Failed(), true, {true, 0, 1}},
        {"shrunk failing", Failed(), {true, 0.1, 0.5}, Failed(), true, {true, 0, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        const auto offsets = Offsets(c.shrunk, c.grown, c.original);
        // Sub-motions of the original answer {true, [0, 1]} each.
        f.script->answer = [&](const FailingKernel& k)
        {
            // Tells the full motion from its sub-motions. Exact equality holds because both ends
            // come unchanged from Move(0.1).
            const bool whole = k.GetMotion().startPoint.x == 0 && k.GetMotion().endPoint.x == 0.1;
            if (k.GrownBy() == 0.0 && k.IsMoving() && !whole)
                return cc::qnCheckRes(true, 0, 1);
            return offsets(k);
        };
        f.Move(0.1); // 41 fine steps: no perturbation
        const cc::qnCheckRes r = f.kernel.Check(f.triangle.coll);
        ExpectResult(r, c.expected.collides, c.expected.start, c.expected.end);
        // The first call on the original is the failed one; more calls can only come from
        // stepping.
        EXPECT_EQ(f.CallsOfOriginal() > 1, c.stepped);
        EXPECT_EQ(robust::GetCollCoreStaticData().nesting, -1);
        // The primitive keeps its own motion.
        EXPECT_EQ(f.kernel.GetMotion().endPoint.x, 0.1);
    }
}

TEST(RobustCheck, LongMotionPerturbsFirst)
{
    Fixture f;
    std::vector<double> seen;
    f.script->answer = [&](const FailingKernel& k)
    {
        seen.push_back(k.GrownBy());
        // Matches the copy grown for the perturbed motion, by f / 2 = 0.00125, and not the copies
        // grown or shrunk by 9 f. Those two contradict each other below, which is what sends the
        // check on to the perturbation.
        if (std::fabs(k.GrownBy() - kFine / 2) < 1e-15)
            return cc::qnCheckRes(true, 0.3, 0.7);
        return Offsets({true, 0.2, 0.4}, {false, 1, 0})(k);
    };
    f.Move(0.2); // n = 81 > 50
    EXPECT_EQ(cc::CountMotionSteps(f.kernel.GetMotion(), kFine), 81);
    ExpectResult(f.kernel.Check(f.triangle.coll), true, 0.3, 0.7);
    // The perturbed check is the last one made, as its answer ends the search.
    const cc::qnCollMotion& perturbed = f.script->motions.back();
    // Half the fine tolerance, the same amount by which the copy is grown. The start moves by +d
    // in x and y, the end by -d.
    const double d = 0.00125;
    EXPECT_NEAR(perturbed.startPoint.x, d, 1e-15);
    EXPECT_NEAR(perturbed.startPoint.y, d, 1e-15);
    EXPECT_NEAR(perturbed.endPoint.x, 0.2 - d, 1e-15);
    EXPECT_NEAR(perturbed.endPoint.z, -d, 1e-15);
    // Height 5 > 1: the axis is scaled before d is added.
    const qnTPoint3d<double> a0(d, d, 5 + d);
    EXPECT_NEAR(perturbed.startAxis.x, a0.x / a0.GetLength(), 1e-15);
    EXPECT_NEAR(perturbed.endAxis.z, (5 - d) / qnTPoint3d<double>(-d, -d, 5 - d).GetLength(), 1e-15);
    EXPECT_EQ(robust::GetCollCoreStaticData().nesting, -1);
}

TEST(RobustCheck, PerturbedMotionDirections)
{
    const cc::qnCollMotion m(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(1, 0, 0), kUp);
    // Direction 7 moves the start by half of 0.01 with signs (-, +, +), and the end goes the
    // opposite way, hence 1 + 0.005.
    const cc::qnCollMotion p7 = robust::PerturbedMotion(m, 0.5, 0.01, 7);
    EXPECT_NEAR(p7.startPoint.x, -0.005, 1e-15);
    EXPECT_NEAR(p7.startPoint.y, 0.005, 1e-15);
    EXPECT_NEAR(p7.endPoint.x, 1.005, 1e-15);
    // Height below 1: the unit axis itself is perturbed.
    const qnTPoint3d<double> a(-0.005, 0.005, 1.005);
    EXPECT_NEAR(p7.startAxis.z, a.z / a.GetLength(), 1e-15);
    const cc::qnCollMotion opposed(
        qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(1, 0, 0),
        qnTPoint3d<double>(-0.005, -0.005, -0.005) * (1 / std::sqrt(3 * 0.005 * 0.005)), kUp);
    // The axis is exactly the negative of the shift (+, +, +) of direction 0. With a height below
    // 1 it is not scaled first, so the sum is the null vector and normalising it throws.
    const cc::qnCollMotion zeroSum(opposed.startPoint, opposed.endPoint,
                                   qnTPoint3d<double>(-0.005, -0.005, -0.005), kUp);
    EXPECT_EQ(geometry_test::ErrorMessage([&] { robust::PerturbedMotion(zeroSum, 0.5, 0.01, 0); }),
              L"Can't normalize null vector.");
}

// Every moving check fails: perturbation nests nine levels deep, the last
// one steps through sub-motions nine times and ends in static positions.
TEST(RobustCheck, NestingLimitEndsInStaticPositions)
{
    Fixture f;
    f.script->answer = [](const FailingKernel& k)
    {
        if (k.IsMoving())
            return Failed();
        // Hits between 0.05 and 0.1 on a path of 0.2 stand for the interval 0.25 to 0.5. The
        // allowance of 0.02 is 0.004 in length, a little more than one fine step of 0.0025.
        const double x = k.GetPosition().point.x;
        return x >= 0.05 && x <= 0.1 ? cc::qnCheckRes(true, 0, 1) : cc::qnCheckRes();
    };
    f.Move(0.2);
    const cc::qnCheckRes r = f.kernel.Check(f.triangle.coll);
    ASSERT_FALSE(r.HasException());
    EXPECT_TRUE(r.collides);
    EXPECT_NEAR(r.start, 0.25, 0.02);
    EXPECT_NEAR(r.end, 0.5, 0.02);
    // Ten perturbation levels, each growing by another f / 2 (the grown copy
    // of each level is never reached: its shrunk copy fails first).
    double deepest = 0;
    for (double g : f.script->grownBy)
        deepest = std::max(deepest, g);
    // 10 * 0.00125 = 0.0125. A single moving check on a copy grown by 9 f = 0.0225 would already
    // exceed this.
    EXPECT_NEAR(deepest, 10 * kFine / 2, 1e-12);
    EXPECT_EQ(robust::GetCollCoreStaticData().nesting, -1);
}

TEST(RobustCheck, RefusedPerturbationIsThrown)
{
    Fixture f;
    f.script->answer = [](const FailingKernel& k) { return k.IsMoving() ? Failed() : cc::qnCheckRes(); };
    // The grown copy comes in two pieces: the perturbation cannot go on.
    f.script->pieces = 2;
    f.Move(0.2);
    try
    {
        f.kernel.Check(f.triangle.coll);
        ADD_FAILURE();
    }
    catch (const cc::CollCoreException& e)
    {
        EXPECT_EQ(e.GetCode(), 7001);
        EXPECT_EQ(e.GetMessage(), misc::qnstring(L"tool offset exception in BetwPointsExcHandling"));
    }
    // The counter has to be restored on the way out of the exception too, or later checks on this
    // thread would start at a deeper level.
    EXPECT_EQ(robust::GetCollCoreStaticData().nesting, -1);
    // Static positions never fail: a short motion ends there without error.
    f.Move(0.1);
    ExpectResult(f.kernel.Check(f.triangle.coll), false, 1, 0);
}

// More threads than the stored thread count, and a nested region: every
// thread keeps its own counter and gets the one-thread answer.
TEST(RobustCheck, ThreadsBeyondTheStoredCountAndNestedRegions)
{
    misc::qnWinRegParamStorage(misc::qnstring(L"Kolvane"), misc::qnstring(L"Tarvoss"),
                               misc::qnstring(L"OpenmpParams"))
        .SetULong(L"ThreadCount", 1);
    // The reset follows the write, so that the count read next is the stored one.
    misc::qnOpenMPParams::ResetForTesting();
    EXPECT_EQ(misc::qnOpenMPParams::GetThreadCount(), 1);
    const auto answer = [](const FailingKernel& k)
    {
        // Both copies give the same interval, which counts as shrunk inside grown and settles the
        // check without stepping.
        if (k.IsMoving())
            return k.GrownBy() != 0.0 ? cc::qnCheckRes(true, 0.2, 0.4) : Failed();
        return cc::qnCheckRes();
    };
    // Each call builds its own fixture, so threads share no script or kernel. The outcome is
    // folded into one bool, which leaves the assertions to the code after the parallel regions.
    const auto run = [&]
    {
        Fixture f;
        f.script->answer = answer;
        f.Move(0.1);
        const cc::qnCheckRes r = f.kernel.Check(f.triangle.coll);
        return !r.HasException() && r.collides && r.start == 0.2 && r.end == 0.4 &&
               robust::GetCollCoreStaticData().nesting == -1;
    };
    // Done before the OpenMP setting is changed, because a failing ASSERT leaves the test at once.
    ASSERT_TRUE(run());
    const int previous = omp_get_max_active_levels();
    // With a single active level the inner region would run on one thread and nesting would go
    // untested.
    omp_set_max_active_levels(2);
    int good = 0;
    int total = 0;
#pragma omp parallel num_threads(4) reduction(+ : good, total)
    {
#pragma omp parallel num_threads(3) reduction(+ : good, total)
        {
            good += run() ? 1 : 0;
            total += 1;
        }
    }
    omp_set_max_active_levels(previous);
    EXPECT_EQ(good, total);
    // Full teams would give 4 * 3 = 12 runs, but the runtime may hand out fewer threads, so only 4
    // are required.
    EXPECT_GE(total, 4);
    misc::qnOpenMPParams::ResetForTesting();
}
} // namespace robust_check_tests
