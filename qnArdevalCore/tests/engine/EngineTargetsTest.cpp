// Targets and gouge/excess through the engine's public interface: setting
// and querying targets, tolerances, offset and report settings, the lists,
// the on-demand comparison with its cancel, the lock and the records.
#include "RecordingTestSupport.h"
#include "TargetMeshTestSupport.h"
#include "comparison/ThreadCountScope.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/comparison/qnvDistToolComparer.h>
#include <qnArdevalCore/comparison/qnvFieldWorkPieceComparerDistTool.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <misc/qnmiscException.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine_targets_test
{
using enginecuttest::At;
using Mesh = cadcam::qnTMesh<float>;
using MeshPointer = misc::qnAutoPointer<Mesh>;
using targetmeshtest::MakeBox;
using targetmeshtest::P3d;

namespace
{
// Each call builds a new mesh owned by the returned pointer, so tests can hand it over or compare
// against another one. The box spans -1 to 21 in x and y and -1 to top in z; passing 7.0 gives a
// second, lower target.
MeshPointer BoxTarget(double top = 8.0)
{
    return MeshPointer(new Mesh(MakeBox(P3d(-1, -1, -1), P3d(21, 21, top), 2)));
}

// Counts job types and positions; aborts from the given position on.
class Progress : public qnDravikArdevalProgressHandler
{
public:
    // The default of -1 fails the m_abortAfter >= 0 test in IsAborted, so such a handler only
    // records. With 0 it reports an abort from the very first query, because positions 0 >= 0
    // already holds.
    explicit Progress(int abortAfter = -1) : m_abortAfter(abortAfter) {}
    bool IsAborted() override { return !m_cleared && m_abortAfter >= 0 && positions >= m_abortAfter; }
    // Clearing outlasts the count: after SetAborted(false) IsAborted stays false however many
    // positions follow. SetAborted(true) only lets the threshold count again; it does not force an
    // abort by itself.
    void SetAborted(bool aborted) override { m_cleared = !aborted; }
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t position) override
    {
        // Counts calls and ignores the position's value, so abortAfter is a number of reports and
        // not a percentage or step.
        ++positions;
        return position;
    }
    std::uint32_t Step(std::uint32_t count) override { return count; }
    void Reset() override {}
    void SetJobType(std::int32_t type) override { jobTypes.push_back(type); }
    std::vector<std::int32_t> jobTypes;
    int positions = 0;

private:
    int m_abortAfter;
    bool m_cleared = false;
};

class EngineTargets : public enginecuttest::CutEngineTest
{
protected:
    // Puts back the two switches that tests here turn on, before the base class tears down.
    // Googletest runs this after a failed ASSERT as well, so an early return cannot leave a switch
    // on for the next test.
    void TearDown() override
    {
        Ardeval::qnvEngineDebug* s = Settings();
        s->m_DisableGougeReport.value = false;
        s->m_AbortOperationThrowsException.value = false;
        enginecuttest::CutEngineTest::TearDown();
    }
    // Dereferences the engine and its handler unchecked, so MakeEngine must have run first.
    Ardeval::qnvTargetComparisonHandler& Handler() { return *engine->GetTargetComparisonHandler(); }
    // Searches everything captured since the last Clear. Clear the capture before the call under
    // test, or an older message can satisfy the check.
    bool Logged(const std::string& text) const { return m_capture.Text().find(text) != std::string::npos; }
    void Plunge()
    {
        // 2 mm below the target top at x = 10.
        engine->Cut(At(10, 10, 20), At(10, 10, 6));
    }
    settingstest::DebugCapture m_capture;
};
} // namespace

TEST_F(EngineTargets, SetTargetGivesTheDefaultsAndAnEmptyMeshClearsEveryTarget)
{
    MakeEngine();
    // Set while there is no target yet: index -1 changes the default, which the target added next
    // takes over as -0.2. The excess tolerance is left alone and shows its own default of 0.1.
    engine->SetGougeTolerance(-0.2f, -1);
    EXPECT_EQ(0, engine->SetTarget(BoxTarget(), false));
    ASSERT_EQ(1, engine->GetTargets());
    const Ardeval::qnvTargetSurface& target = Handler().GetTargets().at(0);
    EXPECT_EQ(0xFF8080FFu, target.color);
    EXPECT_EQ(-0.2f, target.gougeTolerance);
    EXPECT_EQ(0.1f, target.excessTolerance);
    EXPECT_NE(nullptr, dynamic_cast<Ardeval::qnvFieldWorkPieceComparerDistTool*>(Handler().GetComparer().Get()));
    MeshPointer first;
    // Index -1 fetches the first target. The triangle count is compared with a freshly built box,
    // since the mesh given to SetTarget is no longer at hand.
    engine->GetTarget(first, -1);
    ASSERT_FALSE(first.IsNull());
    EXPECT_EQ(BoxTarget()->GetNumberOfTriangles(), first->GetNumberOfTriangles());
    MeshPointer none;
    // With one target, index 3 does not exist; the output pointer stays null.
    engine->GetTarget(none, 3);
    EXPECT_TRUE(none.IsNull());
    // A null mesh counts as empty: it removes the targets and the comparer with them, and still
    // returns 0.
    EXPECT_EQ(0, engine->SetTarget(MeshPointer(), false));
    EXPECT_EQ(0, engine->GetTargets());
    EXPECT_TRUE(Handler().GetComparer().IsNull());
}

TEST_F(EngineTargets, ListsWithoutTargetsOrSwitchedOffAreEmptyAndComputeNothing)
{
    MakeEngine();
    Progress progress;
    engine->SetProgressHandler(&progress);
    // Filled beforehand, so that an empty result cannot come merely from an empty input.
    std::vector<ArdevalUtil::GougeReport> list(3);
    EXPECT_TRUE(engine->GetGougeList(list).empty());
    list.resize(2);
    EXPECT_TRUE(engine->GetExcessList(list).empty());
    // No job type was announced, which shows that neither list started a comparison.
    EXPECT_TRUE(progress.jobTypes.empty());
    engine->SetTarget(BoxTarget(), false);
    Plunge();
    EXPECT_FALSE(engine->GetGougeList(list).empty());
    // The gouge list announces job 3 and the excess list job 4, one announcement per call, so the
    // vector also proves that nothing ran twice.
    EXPECT_EQ(std::vector<std::int32_t>{3}, progress.jobTypes);
    EXPECT_FALSE(engine->GetExcessList(list).empty());
    EXPECT_EQ((std::vector<std::int32_t>{3, 4}), progress.jobTypes);
    // Despite its name, this switch empties the excess list too.
    Settings()->m_DisableGougeReport.value = true;
    EXPECT_TRUE(engine->GetGougeList(list).empty());
    EXPECT_TRUE(engine->GetExcessList(list).empty());
    // The handler lives on this test's stack while the engine lives on until TearDown, so it has
    // to be detached before the test returns.
    engine->SetProgressHandler(nullptr);
}

TEST_F(EngineTargets, TheThresholdFormStoresItLessTheOffsetAndSettersKeepTheirRules)
{
    MakeEngine();
    engine->SetTarget(BoxTarget(), false);
    engine->SetDeviationOffset(0.02f);
    EXPECT_EQ(0.02f, engine->GetDeviationOffset());
    std::vector<ArdevalUtil::GougeReport> list;
    EXPECT_EQ(0, engine->GetGougeList(0.1f, list));
    // The threshold 0.1 less the offset 0.02 is stored as about 0.08, both as the default and for
    // target 0. The expected value repeats the same float subtraction, so exact equality is meant.
    EXPECT_EQ(0.1f - 0.02f, engine->GetGougeTolerance(-1));
    EXPECT_EQ(0.1f - 0.02f, engine->GetGougeTolerance(0));
    EXPECT_EQ(0, engine->GetExcessList(0.3f, list));
    EXPECT_EQ(0.3f - 0.02f, engine->GetExcessTolerance(-1));

    engine->SetMaxGougeExcessReportSize(7);
    // A negative size is ignored and the earlier 7 stays.
    engine->SetMaxGougeExcessReportSize(-1);
    EXPECT_EQ(7, engine->GetMaxGougeExcessReportSize());
    engine->SetGougeReportMode(2);
    engine->SetExcessReportMode(3);
    EXPECT_EQ(2, engine->GetGougeReportMode());
    EXPECT_EQ(3, engine->GetExcessReportMode());
    engine->EnableZGouge(true);
    EXPECT_TRUE(engine->IsZGougeEnabled());

    // Visibility: -1 the global flag, 0 to 63 a target; 64 (the tool's flag) is no target.
    Ardeval::qnvParameters& parameters = *engine->GetParameters();
    const bool tool = parameters.GetVisibilityFlag(64);
    // Writes the opposite of the current flag, so that a wrongly accepted 64 would show in the
    // check below.
    engine->SetTargetVisibility(!tool, 64);
    engine->SetTargetVisibility(true, -2);
    EXPECT_EQ(tool, parameters.GetVisibilityFlag(64));
    engine->SetTargetVisibility(true, 63);
    engine->SetTargetVisibility(true, -1);
    EXPECT_TRUE(parameters.GetVisibilityFlag(63));
    EXPECT_TRUE(parameters.GetVisibilityFlag(-1));

    // The cutting tolerance under its two names, logged.
    m_capture.Clear();
    // 0.125 is exact in binary, so neither the equality nor the logged text depends on rounding.
    engine->SetTolerance(0.125f);
    EXPECT_EQ(0.125f, engine->GetCuttingTolerance());
    EXPECT_EQ(engine->GetCuttingTolerance(), engine->GetTolerance());
    EXPECT_TRUE(Logged("qnvEngine::SetCuttingTolerance tol=0.125"));
}

TEST_F(EngineTargets, ColoursOffsetAndTheLockFollowTheirOperations)
{
    MakeEngine();
    Ardeval::qnvEngine::TargetList targets(2);
    targets[0].mesh = BoxTarget();
    targets[1].mesh = BoxTarget(7.0);
    engine->SetTargets(targets, false);
    ASSERT_EQ(2, engine->GetTargets());
    // Index -1 colours both targets. Green and alpha of 1.0 become FF bytes, red and blue 00,
    // giving 0xFF00FF00.
    EXPECT_EQ("", recordingtest::RecordingRefusal(*engine, [&] { engine->SetTargetColor(0.0f, 1.0f, 0.0f, 1.0f, -1); }))
        << "colours are not recorded";
    EXPECT_EQ(0xFF00FF00u, Handler().GetTargets().at(0).color);
    EXPECT_EQ(0xFF00FF00u, Handler().GetTargets().at(1).color);
    // There are only two targets, so index 5 names none; the call must simply return, as an
    // exception would fail the test.
    engine->SetTargetColor(1.0f, 0.0f, 0.0f, 1.0f, 5);

    // Offset changes in draw mode 13 ask for a redraw.
    Ardeval::qnvDrawModeState& state = engine->GetParameters()->drawModeState;
    engine->SetDrawMode(2);
    state = Ardeval::qnvDrawModeState(1);
    engine->SetDeviationOffset(0.25f);
    EXPECT_EQ(1u, state.Get()) << "another draw mode";
    engine->SetDrawMode(13);
    // Reset after SetDrawMode, so that only the offset call can change the state. The offset is
    // already 0.25 from the step in mode 2, which makes the next call a change to the same value.
    state = Ardeval::qnvDrawModeState(1);
    engine->SetDeviationOffset(0.25f);
    EXPECT_EQ(1u, state.Get()) << "unchanged offset";
    engine->SetDeviationOffset(0.5f);
    // The request is added to the state and does not replace it: 1 with 2 gives 3.
    EXPECT_EQ(3u, state.Get()) << "request 2";

    // The lock refuses targets and tolerances silently.
    engine->GetParameters()->experimentalSettings.m_targetsFinal = true;
    // A refusal also returns 0, so the return value cannot tell it from success; the target count
    // and tolerances below do.
    EXPECT_EQ(0, engine->SetTarget(MeshPointer(), false));
    EXPECT_EQ(0, engine->SetTargets({}, false));
    engine->SetGougeTolerance(-3.0f, -1);
    engine->SetExcessTolerance(3.0f, 0);
    EXPECT_EQ(2, engine->GetTargets());
    EXPECT_EQ(-0.1f, engine->GetGougeTolerance(-1));
    EXPECT_EQ(0.1f, engine->GetExcessTolerance(0));
    // Lifted before the loop below, which sets targets again.
    engine->GetParameters()->experimentalSettings.m_targetsFinal = false;

    // Every one of these is recorded: without its record writer it is refused while recording.
    std::vector<ArdevalUtil::GougeReport> list;
    // Pairs an expected opcode with the call that should write it. The threshold list call with
    // 0.0 is wrapped in ThrownText, so its exception does not end the loop before the record is
    // checked.
    for (const auto& written : std::vector<std::pair<std::int32_t, std::function<void()>>>{
             {20, [&] { engine->SetTargets(targets, false); }},
             {62, [&] { engine->SetCuttingTolerance(0.01f); }},
             {124, [&] { engine->EnableZGouge(true); }},
             {125, [&] { engine->SetMaxGougeExcessReportSize(5); }},
             {126, [&] { engine->SetGougeReportMode(1); }},
             {127, [&] { engine->SetExcessReportMode(1); }},
             {154, [&] { recordingtest::ThrownText([&] { engine->GetGougeList(0.0f, list); }); }},
             {25, [&] { engine->SetDeviationOffset(0.75f); }},
             {21, [&] { engine->SetTargetVisibility(false, 3); }},
             {37, [&] { engine->SetDrawMode(2); }}})
    {
        // A new recording for each call, so that the first opcode belongs to that call and not to
        // an earlier one.
        recordingtest::FlushedRecording log(*engine, "targets");
        written.second();
        EXPECT_EQ(written.first, log.FirstOpcode());
        engine->StopRecord();
    }
}

TEST_F(EngineTargets, TheComparisonRunsOnDemandLogsAndTakesACancelAsNoError)
{
    MakeEngine("ShowDebugMessages=1\n");
    m_capture.Clear();
    engine->SetTarget(BoxTarget(), true);
    EXPECT_TRUE(Logged("qnvEngine::SetTarget bTryToCloseBorders=true"));
    EXPECT_TRUE(Logged("Setting targets"));
    engine->SetTarget(BoxTarget(), false);
    EXPECT_TRUE(Logged("qnvEngine::SetTarget bTryToCloseBorders=false"));
    Plunge();
    // Cutting only marks the comparison as out of date; it is computed when CalculateGougeExcess
    // asks for it.
    EXPECT_TRUE(Handler().NeedsUpdate());
    Progress progress;
    engine->SetProgressHandler(&progress);
    m_capture.Clear();
    engine->CalculateGougeExcess();
    EXPECT_FALSE(Handler().NeedsUpdate());
    // The full comparison announces job 5 alone, not the 3 and 4 of the separate lists.
    EXPECT_EQ(std::vector<std::int32_t>{5}, progress.jobTypes);
    EXPECT_TRUE(Logged("Begin -  qnvEngine::CalculateGougeExcess()"));
    EXPECT_TRUE(Logged("qnvEngine::CalculateGougeExcess() - Done"));

    // Another cut makes the result stale again; without it the next calculation would have nothing
    // to cancel.
    engine->Cut(At(4, 4, 20), At(4, 4, 6));
    // Only the team's main thread reports: on one thread the cancel comes after the first group.
    const comparertest::ThreadCountScope one(1);
    Progress cancel(0);
    engine->SetProgressHandler(&cancel);
    m_capture.Clear();
    engine->CalculateGougeExcess();
    EXPECT_TRUE(Logged("qnvEngine::CalculateGougeExcess() - user requested abort")) << m_capture.Text();
    // A cancelled run returns normally but leaves the result marked stale, so a later call
    // computes it again.
    EXPECT_TRUE(Handler().NeedsUpdate());
    Settings()->m_AbortOperationThrowsException.value = true;
    // A fresh handler, because the previous one may have had its abort cleared and would then no
    // longer cancel.
    Progress throwing(0);
    engine->SetProgressHandler(&throwing);
    try
    {
        engine->CalculateGougeExcess();
        // ADD_FAILURE lets the test go on to detach the local handler; FAIL would return at once.
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const qnmiscException& e)
    {
        EXPECT_EQ(6000, e.GetCode());
    }
    engine->SetProgressHandler(nullptr);
    // Without a handler nothing can cancel, so the run completes even though the throwing switch
    // is still on.
    engine->CalculateGougeExcess();
    EXPECT_FALSE(Handler().NeedsUpdate());
}

TEST_F(EngineTargets, TargetsBeforeAStockApplyWithItAndAnotherModelGetsItsComparer)
{
    MakeEngine(std::string(), false, true);
    Ardeval::qnvEngine::TargetList targets(3);
    // Entry 1 is left without a mesh, so three descriptions yield two targets.
    targets[0].mesh = BoxTarget();
    targets[2].mesh = BoxTarget(7.0);
    engine->SetTargets(targets, false);
    EXPECT_EQ(0, engine->GetTargets()) << "pending until a stock exists";
    PlaceStock(1);
    ASSERT_EQ(2, engine->GetTargets()) << "descriptions without a mesh take no id";
    EXPECT_NE(nullptr, dynamic_cast<Ardeval::qnvFieldWorkPieceComparerDistTool*>(Handler().GetComparer().Get()));
    // Changing the stock model keeps the targets but replaces the comparer with the kind that
    // suits the new model.
    PlaceStock(3);
    EXPECT_EQ(2, engine->GetTargets());
    EXPECT_NE(nullptr, dynamic_cast<Ardeval::qnvDistToolComparer*>(Handler().GetComparer().Get()));

    // A 65th target with a mesh is refused; the current targets stay.
    Ardeval::qnvEngine::TargetList many(65);
    for (auto& t : many)
        t.mesh = BoxTarget();
    try
    {
        engine->SetTargets(many, false);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ("Ardeval::qnvEngine::SetTargets: At most 64 targets are supported!",
                  misc::WideToAnsi(e.GetMessage()));
    }
    // The limit is enforced before anything is replaced, so the refused call leaves the two
    // earlier targets.
    EXPECT_EQ(2, engine->GetTargets());
    many.pop_back();
    // Still 65 descriptions, but the last has no mesh: the limit counts meshes, so 64 are
    // accepted.
    many.push_back(Ardeval::qnvTargetDescription());
    engine->SetTargets(many, false);
    EXPECT_EQ(64, engine->GetTargets());
}

TEST_F(EngineTargets, AfterClearTargetsTheThresholdFormFindsNoOldGouges)
{
    MakeEngine();
    engine->SetTarget(BoxTarget(), false);
    Plunge();
    std::vector<ArdevalUtil::GougeReport> list;
    engine->GetGougeList(-0.1f, list);
    // Needed first: if the plunge gave no gouges, the empty list at the end would prove nothing.
    ASSERT_FALSE(list.empty());
    engine->ClearTargets();
    EXPECT_EQ(0, engine->GetTargets());
    // Reuses the filled list, so leftover entries would show as well as regions kept inside the
    // engine.
    engine->GetGougeList(-0.1f, list);
    EXPECT_TRUE(list.empty()) << "the regions of targets that no longer exist";
}
} // namespace engine_targets_test
