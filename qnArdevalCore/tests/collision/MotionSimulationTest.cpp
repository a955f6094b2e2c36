// Tools and collision meshes moved together through common frames: the
// probes the simulation makes (a counting engine), each edge case of the
// stepping, the refusals, the failure handling, and the frame-by-frame loop
// of cuts and mesh checks on a second engine as oracle.
#include "../TargetMeshTestSupport.h"
#include "MotionTestSupport.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnSimulateMotionResult.h>
#include <qnArdevalCore/engine/qnvSimulationData.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>

#include <qnArdevalUtil/qnMotion.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace motion_simulation_test
{
using Ardeval::MeshCollisionRecord;
using Ardeval::qnSimulateMotionResult;
using ArdevalUtil::qnMotion;
using ArdevalUtil::qnMotions;
using ArdevalUtil::qnSimulateMotionOptions;
using motiontest::At;
using motiontest::Cube;
using motiontest::Frame;
using motiontest::Point;
using Q = MATH::Quaternion<float>;
using Behavior = ArdevalUtil::qnvToolBehavior;

namespace
{
// One buffered move as the engine received it. The tests read the sequence of these records to see
// which probes the simulation chose and in what order.
struct ProbeRecord
{
    // The engine's current tool at the moment the move was buffered, so the simulation has to
    // select the tool before it buffers.
    std::uint64_t tool;
    // 'c' check-only, 'x' cut-only, 'o' own.
    char kind;
    // Equal ends mean a probe standing at a single frame; different ends mean a straight probe,
    // which may span many frames.
    Frame from, to;
};

// Watches the engine operations the simulation drives; can fail the n-th
// simulation of the buffered moves.
class CountingEngine final : public Ardeval::qnvEngine
{
public:
    // Keeps a copy of the behaviour before passing it on, because BufferedCut derives the kind of
    // a probe from it. The copy is not kept per tool: it is the last behaviour set for whichever
    // tool.
    void SetToolbehavior(const Behavior& behavior, bool currentToolOnly) override
    {
        installed = behavior;
        qnvEngine::SetToolbehavior(behavior, currentToolOnly);
    }
    void BufferedCut(const Frame& start, const Frame& end) override
    {
        // A flute that removes nothing makes the probe 'c'. Otherwise the shaft decides between
        // 'o' and 'x'; it can stand for arbor and holder because OwnBehavior switches the checks
        // of all three on together.
        const char kind = !installed.Flute.RemovesMaterial ? 'c' : (installed.Shaft.IsCollisionChecked ? 'o' : 'x');
        // Recorded before the base class runs, so a probe is listed even when its simulation fails
        // afterwards.
        probes.push_back({GetCurrentCutToolIndex(), kind, start, end});
        qnvEngine::BufferedCut(start, end);
    }
    void SimulateMoveSimulationList(Ardeval::qnvSimulationData& data) override
    {
        // The count starts at 1 for the first call and includes the failing one. The throw comes
        // before the base call, so the n-th simulation does no work at all. With failAt at -1 the
        // comparison is never true.
        if (++simulations == failAt)
            throw std::runtime_error("injected failure");
        qnvEngine::SimulateMoveSimulationList(data);
    }
    // One letter per probe in the order of buffering, so a whole run compares as one string:
    // "ccxx" is two check probes followed by two cuts.
    std::string Kinds() const
    {
        std::string kinds;
        for (const ProbeRecord& p : probes)
            kinds += p.kind;
        return kinds;
    }

    // Holds the defaults until the first SetToolbehavior, which Make calls before a test can cut.
    Behavior installed;
    std::vector<ProbeRecord> probes;
    int simulations = 0;
    int failAt = -1;
};

// The flute cuts; shaft, arbor and holder are checked.
Behavior OwnBehavior()
{
    // Flags not assigned here keep their defaults, and SameBehavior compares those as well.
    Behavior b;
    b.Flute.RemovesMaterial = true;
    b.Shaft.IsCollisionChecked = true;
    b.Arbor.IsCollisionChecked = true;
    b.Holder.IsCollisionChecked = true;
    return b;
}

// Compares all three flags of each of the four tool elements, so a behaviour left in its
// check-only or cut-only form shows up as different.
bool SameBehavior(const Behavior& a, const Behavior& b)
{
    const auto same = [](const ArdevalUtil::qnvToolElementBehavior& x, const ArdevalUtil::qnvToolElementBehavior& y)
    {
        return x.RemovesMaterial == y.RemovesMaterial && x.IsCollisionChecked == y.IsCollisionChecked &&
               x.IsSafetyDistanceChecked == y.IsSafetyDistanceChecked;
    };
    return same(a.Flute, b.Flute) && same(a.Shaft, b.Shaft) && same(a.Arbor, b.Arbor) && same(a.Holder, b.Holder);
}

qnMotion Motion(const std::vector<Frame>& frames, bool rapid = false)
{
    return qnMotion(frames, rapid);
}

// Frames along x at y from x0 by dx, the tip at z, switching to zLow from
// frame `low` on (the shaft then runs in the material).
std::vector<Frame> Path(int count, float x0, float dx, float y, float z, int low = 1000, float zLow = -2.0f)
{
    // The default of `low` lies far beyond the frame counts used here, so z then stays constant.
    // Path(10, 2, 1.5f, 4, 8, 5) has frame 4 at x 8, z 8 and frame 5 at x 9.5, z -2.
    std::vector<Frame> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(At(x0 + dx * float(i), y, i >= low ? zLow : z));
    return frames;
}

} // namespace

class MotionSimulation : public motiontest::MotionEngineTest
{
protected:
    void SetUp() override
    {
        motiontest::MotionEngineTest::SetUp();
        // The engine made here replaces whatever the base class set up, and `counting` has to be
        // taken from the same call.
        counting = Make(engine);
    }
    // The three-direction stock and two generic tools (flute radius 1, the
    // wider shaft, arbor and holder above) with the own behaviour.
    CountingEngine* Make(std::unique_ptr<Ardeval::qnvEngine>& holder)
    {
        // The former engine is destroyed first, which leaves earlier raw pointers to it dangling.
        // For the fixture's engine the result must therefore be assigned to `counting` again.
        holder.reset();
        auto* made = new CountingEngine();
        // Ownership passes to the holder before any further setup call, so a throw in one of them
        // does not leak the engine.
        holder.reset(made);
        holder->ForceDataModel(3);
        holder->SetPrecision(kSpacing);
        holder->SetStockCube(Point(0, 0, 0), Point(kSize, kSize, kTop), enginetest::kNone, enginetest::kNoneMax);
        // The place in this list is the index used by the motions and by SetCurrentCutTool: 0 and
        // 1.
        const Ardeval::qnvEngine::ToolList tools = {{enginetooltest::MakeGeneric(1, 1, 1, 1), 7},
                                                    {enginetooltest::MakeGeneric(1, 1, 1, 1), 8}};
        holder->SetTools(tools);
        // Passing false for currentToolOnly addresses both tools, not just the current one;
        // ExpectRestored relies on both having this behaviour.
        holder->SetToolbehavior(OwnBehavior(), false);
        // Every report tells whether its move removed material.
        holder->ForceCorrectMaterialRemovalFlag(true);
        return made;
    }
    bool Run(const qnMotions& motions, bool stop, qnSimulateMotionResult& result)
    {
        // Each run starts with an empty probe list. The simulation count is not reset here, so a
        // test that uses failAt resets it itself.
        counting->probes.clear();
        // Tool 1 and rapid mode are set on purpose: a simulation that leaves tool 0 or the mode of
        // a non-rapid motion behind is then noticed by ExpectRestored.
        engine->SetCurrentCutTool(1);
        engine->SetRapidMode(true);
        qnSimulateMotionOptions options;
        options.stopOnCollision = stop;
        const bool stopped = engine->SimulateMotion(motions, options, result);
        // Not reached when SimulateMotion throws, so a test of a failure has to call
        // ExpectRestored itself.
        ExpectRestored();
        return stopped;
    }
    void ExpectRestored()
    {
        // Has to come before the loop below, which changes the current tool.
        EXPECT_EQ(engine->GetCurrentCutToolIndex(), 1u);
        EXPECT_TRUE(engine->GetRapidMode());
        for (const std::uint64_t tool : {0u, 1u})
        {
            // GetToolbehavior with true reads the current tool only, so each tool is selected in
            // turn.
            engine->SetCurrentCutTool(tool);
            Behavior now;
            engine->GetToolbehavior(now, true);
            EXPECT_TRUE(SameBehavior(now, OwnBehavior())) << "tool " << tool;
        }
        // Puts back the tool that Run selected, so this check leaves the engine as it found it.
        engine->SetCurrentCutTool(1);
    }
    std::int32_t AddCube(const std::vector<float>& levels)
    {
        // The cube has side 2 and starts at x -31 to -29, well outside the stock that begins at x
        // 0. The levels are the safety distances it is checked with.
        return engine->AddCollisionMesh(Cube(), levels, At(-30, 18.5f, 5));
    }
    // The report of a tool, or null.
    static const Ardeval::qnvMoveReport* ReportOf(const qnSimulateMotionResult& result, std::int64_t tool)
    {
        // Returns the first match; the count of reports per tool is tested separately. Null means
        // that the tool neither collided nor cut, which the oracle test reads as flags of 0.
        for (const Ardeval::qnvMoveReport& r : result.GetToolResults())
            if (r.relativeToolIndex == tool)
                return &r;
        return nullptr;
    }

    // Does not own: it is the same object as `engine`, seen as its derived type to reach the
    // probes and counters.
    CountingEngine* counting = nullptr;
};

TEST_F(MotionSimulation, FreeToolsAreCheckedAndCutOnceEach)
{
    qnMotions motions;
    motions.toolMotions.SetMotion(0, Motion(Path(10, 2, 1.5f, 4, 8)));
    motions.toolMotions.SetMotion(1, Motion(Path(10, 2, 1.5f, 12, 8)));
    qnSimulateMotionResult result;
    const std::uint64_t counter = *engine->GetStockChangeCounter();
    EXPECT_FALSE(Run(motions, false, result));
    // Ten evenly spaced frames on a line need one check probe per tool, and with no collision
    // found one cut per tool over the same way.
    EXPECT_EQ(counting->Kinds(), "ccxx");
    for (const ProbeRecord& p : counting->probes)
    {
        // Every probe spans the whole path, from x 2 at frame 0 to x 15.5 at frame 9.
        EXPECT_EQ(p.from.position.x, 2.0f);
        EXPECT_EQ(p.to.position.x, 2.0f + 1.5f * 9.0f);
    }
    EXPECT_FALSE(result.GetCollided());
    EXPECT_TRUE(result.GetCut());
    // Neither tool collides, yet both have a report, because both removed material.
    EXPECT_EQ(result.GetToolResults().size(), 2u);
    EXPECT_EQ(result.GetLastSimulatedFrameIdx(), 9);
    EXPECT_GT(*engine->GetStockChangeCounter(), counter);
}

TEST_F(MotionSimulation, AToolCollidingBetweenFramesFourAndFive)
{
    qnMotions motions;
    motions.toolMotions.SetMotion(0, Motion(Path(10, 2, 1.5f, 4, 8, 5)));
    motions.toolMotions.SetMotion(1, Motion(Path(10, 2, 1.5f, 12, 8)));
    qnSimulateMotionResult result;
    EXPECT_TRUE(Run(motions, true, result));
    // Five single check probes and one straight one, the cut of 0 .. 4 for
    // both, the step 4 -> 5 twice for the colliding tool, once for the other.
    EXPECT_EQ(counting->Kinds(), "ccccccxxooo");
    ASSERT_EQ(counting->probes.size(), 11u);
    // Probes 0 to 5 are the checks, so 6 is the first cut. It ends at frame 4, x 8, the last frame
    // before the collision.
    EXPECT_EQ(counting->probes[6].to.position.x, 2.0f + 1.5f * 4.0f);
    // The step with the tool's own behaviour continues exactly where the cut ended, so no part of
    // the path is left out or cut twice.
    EXPECT_EQ(counting->probes[8].from.position.x, 2.0f + 1.5f * 4.0f);
    EXPECT_EQ(counting->probes[8].to.position.z, -2.0f);
    EXPECT_EQ(result.GetLastSimulatedFrameIdx(), 5);
    EXPECT_TRUE(result.GetCollided());
    ASSERT_NE(ReportOf(result, 0), nullptr);
    EXPECT_NE(ReportOf(result, 0)->collisionFlags & 2, 0);

    // Without stopping: frame by frame to the end, the tool reported once.
    motions.toolMotions.SetMotion(0, Motion(Path(10, 2, 1.5f, 4, 8, 5)));
    // The first run has already cut the stock, so the second one needs a fresh engine to meet the
    // same material.
    MakeMotionEngine();
    counting = Make(engine);
    qnSimulateMotionResult all;
    Run(motions, false, all);
    EXPECT_EQ(all.GetLastSimulatedFrameIdx(), 9);
    int reports = 0;
    for (const Ardeval::qnvMoveReport& r : all.GetToolResults())
        reports += r.relativeToolIndex == 0 ? 1 : 0;
    EXPECT_EQ(reports, 1);
    EXPECT_NE(ReportOf(all, 0)->collisionFlags & 2, 0);
    const std::string kinds = counting->Kinds();
    EXPECT_EQ(kinds.substr(0, 11), "ccccccxxooo");
    // The two cut-only probes sit at positions 6 and 7. None may follow: after the first collision
    // each step runs with the tools' own behaviour.
    EXPECT_EQ(kinds.find('x', 8), std::string::npos);
}

// A rapid motion with the flute in material: the check pass (no material
// removal) does not see it, the straight cut-only probe collides and cuts.
// The report keeps that collision and cut, as a frame-by-frame loop of
// rapid cuts on a second engine reports them.
TEST_F(MotionSimulation, ARapidMotionThroughMaterialReportsItsCollisionAndCut)
{
    qnMotions motions;
    motions.toolMotions.SetMotion(0, Motion(Path(10, 2, 1.5f, 4, 5), true));
    qnSimulateMotionResult result;
    EXPECT_FALSE(Run(motions, false, result));
    const Ardeval::qnvMoveReport* report = ReportOf(result, 0);
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(result.GetCollided());
    EXPECT_TRUE(result.GetCut());
    EXPECT_TRUE(report->materialRemoved);

    std::unique_ptr<Ardeval::qnvEngine> loop;
    Make(loop);
    loop->SetCurrentCutTool(0);
    loop->SetRapidMode(true);
    std::int32_t flags = 0;
    const qnMotion& motion = motions.toolMotions.GetMotion(0);
    for (int i = 1; i < 10; ++i)
    {
        // Nine rapid cuts, each joining two neighbouring frames. The status is collected after
        // each one, since a collision may show in only some of the steps.
        loop->Cut(motion.GetFrame(i - 1), motion.GetFrame(i));
        flags |= loop->GetStatusValue();
    }
    // Without this check the comparison below would also hold if both sides reported nothing.
    EXPECT_NE(flags & 1, 0) << "the loop sees the rapid collision";
    EXPECT_EQ(report->collisionFlags, flags);
}

TEST_F(MotionSimulation, AToolCollidingAtFrameZeroCutsNothingBefore)
{
    qnMotions motions;
    motions.toolMotions.SetMotion(0, Motion(Path(10, 2, 1.5f, 4, 8, 0)));
    motions.toolMotions.SetMotion(1, Motion(Path(10, 2, 1.5f, 12, 8)));
    qnSimulateMotionResult result;
    EXPECT_TRUE(Run(motions, true, result));
    // There is no 'x' because no frame precedes the collision. The three own probes are the step
    // from frame 0 to 1, again twice for the colliding tool and once for the other.
    EXPECT_EQ(counting->Kinds(), "ccccooo");
    ASSERT_EQ(counting->probes.size(), 7u);
    // The third probe stands still at one frame, narrowing the collision down to frame 0.
    EXPECT_EQ(counting->probes[2].from.position.x, counting->probes[2].to.position.x);
    // The collision is already there at frame 0, but it is reported by the step that ends at frame
    // 1.
    EXPECT_EQ(result.GetLastSimulatedFrameIdx(), 1);
}

TEST_F(MotionSimulation, MeshesStopAtTheirFrameAndKeepTheSmallestLevel)
{
    const std::int32_t a = AddCube({1.0f});
    const std::int32_t b = AddCube({1.0f});
    std::vector<Frame> hit, free;
    for (int i = 0; i < 10; ++i)
    {
        // Outside the stock from x -20 to -14 for frames 0 to 6, then a jump to x 10 into the
        // stock, so frame 7 is the first that can collide.
        hit.push_back(i < 7 ? At(-20.0f + float(i), 18.5f, 5) : At(10, 18.5f, 5));
        free.push_back(At(-20.0f - float(i), 18.5f, 5));
    }
    qnMotions motions;
    motions.toolMotions.SetMotion(0, Motion(Path(10, 2, 1.5f, 4, 8)));
    motions.meshMotions.SetMotion(a, Motion(hit));
    motions.meshMotions.SetMotion(b, Motion(free));
    qnSimulateMotionResult result;
    EXPECT_TRUE(Run(motions, true, result));
    EXPECT_EQ(result.GetLastSimulatedFrameIdx(), 7);
    EXPECT_TRUE(result.GetMeshCollided());
    ASSERT_EQ(result.GetMeshCollisions().size(), 1u);
    EXPECT_EQ(result.GetMeshCollisions()[0].meshId, a);
    // The mesh that hit nothing must also stop at frame 7, here x -27, and not run on to its last
    // frame.
    EXPECT_EQ(engine->GetMeshCollisionChecker()->FindMesh(b)->frame.position.x, free[7].position.x);
    // The tool was cut up to frame 7.
    ASSERT_FALSE(counting->probes.empty());
    // The tool itself is free, so its way is still done as one cut-only probe, merely shortened to
    // x 12.5 by the mesh's collision.
    EXPECT_EQ(counting->probes.back().kind, 'x');
    EXPECT_EQ(counting->probes.back().to.position.x, 2.0f + 1.5f * 7.0f);

    // Levels 2, 0.5, 0: 1 mm off the side at frame 3, inside at 6; without
    // stopping only the record of the smallest level stays.
    const std::int32_t c = AddCube({2.0f, 0.5f, 0.0f});
    // At frame 3 the cube spans x -3 to -1, so its gap of 1 is within level 2 but not within 0.5.
    // Frame 6 then reaches level 0, which has to replace the earlier record.
    std::vector<Frame> twice;
    for (int i = 0; i < 10; ++i)
        twice.push_back(i == 3 ? At(-2, 18.5f, 5) : (i == 6 ? At(10, 18.5f, 5) : At(-20.0f - float(i), 18.5f, 5)));
    qnMotions again;
    again.toolMotions.SetMotion(0, Motion(Path(10, 2, 1.5f, 4, 8)));
    again.meshMotions.SetMotion(c, Motion(twice));
    qnSimulateMotionResult merged;
    Run(again, false, merged);
    // The two earlier meshes are still in the engine but have no motion here, and the single
    // record expected is that of the third.
    ASSERT_EQ(merged.GetMeshCollisions().size(), 1u);
    EXPECT_EQ(merged.GetMeshCollisions()[0].meshId, c);
    EXPECT_EQ(merged.GetMeshCollisions()[0].safetyDistance, 0.0f);
    EXPECT_EQ(merged.GetLastSimulatedFrameIdx(), 9);
}

TEST_F(MotionSimulation, NoFramesRefusalsAndFailures)
{
    qnMotions none;
    none.toolMotions.SetMotion(0, qnMotion());
    qnSimulateMotionResult result;
    EXPECT_FALSE(Run(none, true, result));
    EXPECT_TRUE(counting->probes.empty());
    // With no frames there is no index to report, and -1 stands for that.
    EXPECT_EQ(result.GetLastSimulatedFrameIdx(), -1);

    // Unequal frame counts: refused before any engine operation.
    qnMotions unequal;
    unequal.toolMotions.SetMotion(0, Motion(Path(5, 2, 1.5f, 4, 8)));
    unequal.toolMotions.SetMotion(1, Motion(Path(4, 2, 1.5f, 12, 8)));
    // Taken before the call, so that a move simulated ahead of the refusal would show as a changed
    // count.
    const std::int32_t moves = MoveCount();
    try
    {
        Run(unequal, false, result);
        ADD_FAILURE() << "no throw";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
    EXPECT_EQ(MoveCount(), moves);
    EXPECT_TRUE(counting->probes.empty());

    // A buffered move waits.
    engine->BufferedCut(At(10, 10, 8), At(11, 10, 8));
    qnMotions motions;
    motions.toolMotions.SetMotion(0, Motion(Path(10, 2, 1.5f, 4, 8)));
    EXPECT_EQ(enginetooltest::ErrorText([&] { Run(motions, false, result); }),
              "There are buffered moves, that were not simulated yet. Can't simulate the current motion directly, "
              "call SimulateBufferedCuts() first!");
    std::vector<Ardeval::qnvMoveReport> reports;
    // Empties the buffer; otherwise the next run would be refused for the same reason.
    engine->SimulateBufferedCuts(reports);

    // A failure halfway, after the first cut: tools restored, the cut
    // reported (the change counter moves, colliding meshes are dirty).
    const std::int32_t inside = engine->AddCollisionMesh(Cube(), std::vector<float>{1.0f}, At(10, 18.5f, 5));
    // This check finds the mesh inside the stock and clears its dirty mark. Only from that state
    // does a dirty mark after the failure prove that the cut was reported.
    ASSERT_TRUE(engine->CheckCollisionMeshes());
    ASSERT_FALSE(engine->GetMeshCollisionChecker()->FindMesh(inside)->dirty);
    motions.toolMotions.SetMotion(1, Motion(Path(10, 2, 1.5f, 12, 8)));
    const std::uint64_t counter = *engine->GetStockChangeCounter();
    counting->simulations = 0;
    // Simulations 1 and 2 are the check probes, 3 is the cut of tool 0, and 4, the cut of tool 1,
    // throws. The stock is then changed by one tool only.
    counting->failAt = 4;
    qnSimulateMotionResult failed;
    // A value the simulation would not produce for ten frames, so the 0 expected below must have
    // been written by the failing call.
    failed.SetLastSimulatedFrameIdx(42);
    try
    {
        Run(motions, false, failed);
        ADD_FAILURE() << "no throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "injected failure");
    }
    ExpectRestored();
    // The second 'x' is listed although its simulation failed, because probes are recorded when
    // they are buffered.
    EXPECT_EQ(counting->Kinds(), "ccxx");
    EXPECT_GT(*engine->GetStockChangeCounter(), counter);
    EXPECT_TRUE(engine->GetMeshCollisionChecker()->FindMesh(inside)->dirty);
    EXPECT_EQ(failed.GetLastSimulatedFrameIdx(), 0);
}

// Seeded motions of two tools and one mesh against the loop on a second
// engine: per frame each tool's Cut with its own behaviour, the mesh moved
// and checked. The mesh stays clear of what the tools cut.
TEST_F(MotionSimulation, OracleFrameByFrameLoop)
{
    // A fixed seed repeats the same motions from run to run. The standard leaves the algorithm of
    // the distributions open, so another library may draw other values.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> x(-4.0f, 24.0f), unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> frames(10, 60);
    int toolCollisions = 0, meshCollisions = 0;
    for (int m = 0; m < 100; ++m)
    {
        const bool stop = m % 2 == 0;
        const int n = frames(rng);
        SCOPED_TRACE(testing::Message() << "motion " << m << " frames " << n << " stop " << stop);
        // New engines for each motion, so both sides start from uncut stock.
        counting = Make(engine);
        std::unique_ptr<Ardeval::qnvEngine> loop;
        Make(loop);
        const std::vector<float> levels = {1.5f, 0.5f, 0.0f};
        const std::int32_t id = engine->AddCollisionMesh(Cube(), levels, At(-30, 18.5f, 5));
        // The motions and the record comparison use one id for both engines, so the ids must
        // agree.
        ASSERT_EQ(loop->AddCollisionMesh(Cube(), levels, At(-30, 18.5f, 5)), id);

        qnMotions motions;
        for (int t = 0; t < 2; ++t)
        {
            const float x0 = x(rng), x1 = x(rng);
            const bool drop = unit(rng) < 0.5f;
            const int d0 = int(unit(rng) * float(n));
            std::vector<Frame> f;
            for (int i = 0; i < n; ++i)
            {
                const float s = float(i) / float(n - 1);
                // Tool 0 moves evenly and tool 1 accelerates: halfway, at s 0.5, they are at 0.5
                // and 0.25 of their way. Tool 1 thus has unevenly spaced frames on a straight
                // line.
                const float along = t == 0 ? s : s * s;
                f.push_back(At(x0 + (x1 - x0) * along, t == 0 ? 4.0f : 12.0f, drop && i >= d0 ? -2.0f : 8.0f));
            }
            motions.toolMotions.SetMotion(t, Motion(f));
        }
        std::vector<Frame> mesh;
        const float mx = x(rng), mz = 8.0f + 5.0f * unit(rng);
        for (int i = 0; i < n; ++i)
        {
            const float s = float(i) / float(n - 1);
            // Frame 0 is the place where the mesh was added, clear of the stock, since the loop
            // below requires a start without collision. From frame 1 on it moves in x while
            // sinking by up to 6.
            mesh.push_back(i == 0 ? At(-30, 18.5f, 5) : At(-8.0f + (mx + 8.0f) * s, 18.5f, mz - 6.0f * s));
        }
        motions.meshMotions.SetMotion(id, Motion(mesh));

        qnSimulateMotionResult result;
        qnSimulateMotionOptions options;
        options.stopOnCollision = stop;
        engine->SimulateMotion(motions, options, result);

        // The loop.
        std::int32_t flags[2] = {0, 0};
        // The map is ordered by mesh id and then chunk id, and the records are later compared by
        // position, so the simulation has to deliver them in that order.
        std::map<std::pair<std::int32_t, std::int32_t>, MeshCollisionRecord> byChunk;
        std::vector<MeshCollisionRecord> last;
        std::int32_t end = n - 1;
        loop->MoveCollisionMesh(id, mesh[0]);
        ASSERT_FALSE(loop->CheckCollisionMeshes());
        for (int i = 1; i < n; ++i)
        {
            bool collided = false;
            for (int t = 0; t < 2; ++t)
            {
                loop->SetCurrentCutTool(std::uint64_t(t));
                const qnMotion& motion = motions.toolMotions.GetMotion(t);
                loop->Cut(motion.GetFrame(i - 1), motion.GetFrame(i));
                flags[t] |= loop->GetStatusValue();
                // No early exit here: both tools and the mesh complete the step before the stop is
                // decided, as one common frame.
                collided |= loop->GetStatusValue() != 0;
            }
            // The mesh follows after both cuts, so it is checked against the stock as it is at the
            // end of this step.
            loop->MoveCollisionMesh(id, mesh[std::size_t(i)]);
            collided |= loop->CheckCollisionMeshes();
            loop->GetCollidingMeshes(last);
            for (const MeshCollisionRecord& r : last)
            {
                const auto key = std::make_pair(r.meshId, r.chunkId);
                // The count is tested first, so a missing key is not read as a default record. The
                // strict comparison keeps the earlier record when levels are equal.
                if (byChunk.count(key) == 0 || r.safetyDistance < byChunk[key].safetyDistance)
                    byChunk[key] = r;
            }
            if (collided && stop)
            {
                end = i;
                break;
            }
        }
        EXPECT_EQ(result.GetLastSimulatedFrameIdx(), end);
        toolCollisions += (flags[0] | flags[1]) != 0 ? 1 : 0;
        meshCollisions += result.GetMeshCollided() ? 1 : 0;
        for (int t = 0; t < 2; ++t)
        {
            const Ardeval::qnvMoveReport* report = ReportOf(result, t);
            EXPECT_EQ(report != nullptr ? report->collisionFlags : 0, flags[t]) << "tool " << t;
        }
        std::vector<MeshCollisionRecord> expected;
        // When stopping, no earlier step had a collision, so the records of the last check are
        // complete. They may be empty if only a tool collided.
        if (stop)
            expected = last;
        else
            for (const auto& entry : byChunk)
                expected.push_back(entry.second);
        // Fatal on a mismatch, because the loop below indexes both lists by the same position.
        ASSERT_EQ(result.GetMeshCollisions().size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k)
        {
            EXPECT_EQ(result.GetMeshCollisions()[k].meshId, expected[k].meshId);
            EXPECT_EQ(result.GetMeshCollisions()[k].safetyDistance, expected[k].safetyDistance);
            EXPECT_EQ(result.GetMeshCollisions()[k].chunkId, expected[k].chunkId);
        }
        // The stocks must agree nail by nail. A small tolerance is allowed, since one long cut and
        // many short ones round differently in float.
        EXPECT_EQ(motiontest::NailDifference(motiontest::Nails(*engine->GetWorkpiece()),
                                             motiontest::Nails(*loop->GetWorkpiece()), 1e-4f * kSpacing),
                  "");
    }
    // Both kinds of collision occur, and free motions too.
    EXPECT_GT(toolCollisions, 10);
    EXPECT_GT(meshCollisions, 10);
}
} // namespace motion_simulation_test
