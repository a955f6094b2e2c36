/*
 * Follows a qnvEngine from construction to destruction: its number and defaults, what a reset
 * clears or releases, who is told when it dies, and when its settings are read. Engines live on
 * the stack or in a unique_ptr, so that a closing scope or a reset of the pointer runs the
 * destructor at a chosen moment, and counting observers declared outside report what happened.
 * Settings have to be written before the constructor or the Reset that is to pick them up. Where
 * ownership matters, a stock is put straight into the engine's holder and its reference count is
 * read. The last test needs a process exit and therefore runs in a child process.
 */
#include "RecordingWorkpiece.h"
#include "RecordingTestSupport.h"
#include "engine/EngineTestSupport.h"

#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <mesh/qnTMesh.h>

#include <misc/qnException.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace engine_lifecycle_test
{
using Ardeval::qnvEngine;
using enginetest::CountingListener;
using enginetest::CountingObserver;
using enginetest::EngineTest;

TEST_F(EngineTest, EnginesAreNumberedInOrderAndNumbersAreNeverReused)
{
    // Numbers are compared with each other and not with constants, since engines made by earlier
    // tests in the same process have already used some.
    auto first = std::make_unique<qnvEngine>();
    auto second = std::make_unique<qnvEngine>();
    EXPECT_EQ(second->GetEngineNumber(), first->GetEngineNumber() + 1);
    // Frees the first number before the third engine is made; the third must still follow the
    // second.
    first.reset();
    qnvEngine third;
    EXPECT_EQ(third.GetEngineNumber(), second->GetEngineNumber() + 1);
}

TEST_F(EngineTest, NewEngineHasItsDefaults)
{
    qnvEngine engine;
    EXPECT_FALSE(engine.HasStock());
    EXPECT_FALSE(engine.IsRecording());
    EXPECT_EQ(engine.GetDrawMode(), 2);
    EXPECT_EQ(engine.GetSelectionMode(), 1);
    EXPECT_EQ(engine.GetMeshExportQuality(), 1);
    // 1, and once more for the zoom's reset.
    EXPECT_EQ(*engine.GetStockChangeCounter(), 2u);
    EXPECT_TRUE(engine.GetChunkChangeTracker()->IsStale());
    // 3e38 as the lower corner is the value that SetConstrainBox also writes when the constraint
    // is switched off, so a new engine has none.
    EXPECT_EQ(engine.GetConstrainArea()[0], 3e38f);
    // A text log exists from the start, so callers can write to it without a null check.
    misc::qnTxtOutputStreamPtr log = engine.GetTextLog();
    ASSERT_FALSE(log.IsNull());
    EXPECT_NO_THROW(log.WriteText("swallowed"));
    // These two accessors throw when there is nothing to return, so ask HasStock or IsRecording
    // first.
    EXPECT_THROW(engine.GetWorkpiece(), misc::qnException);
    EXPECT_THROW(engine.GetRecorder(), misc::qnException);
}

TEST_F(EngineTest, PointMatchingDebugStartsInSelectionModeZero)
{
    WriteIni("[DebugEngine]\nPointMatchingDebug=1\n");
    qnvEngine engine;
    EXPECT_EQ(engine.GetSelectionMode(), 0);
}

TEST_F(EngineTest, UnsettledInternalSlotsReturnWithoutRecursing)
{
    qnvEngine engine;
    Ardeval::qnvEngineInterface& internal = engine;
    // Returning at all is what is checked for these two calls; endless recursion would overflow
    // the stack.
    internal.ReservedOperation33();
    internal.ReservedOperation45();
    EXPECT_EQ(internal.GetConstant66(), 2);
    EXPECT_EQ(internal.GetConstant67(), 2);
    // The cast yields the address of the public base within the object, which may differ from the
    // address of the engine itself.
    EXPECT_EQ(internal.GetPublicInterface(), static_cast<qnDravikArdeval*>(&engine));
}

TEST_F(EngineTest, ConstrainBoxTakesTheSmallerCornerPerAxis)
{
    qnvEngine engine;
    // The corners are mixed on purpose: x gives 1 and 5, y gives 0 and 2, z gives -3 and -1. The
    // result holds the three minima first and then the three maxima.
    const float a[3] = {5, 0, -1};
    const float b[3] = {1, 2, -3};
    const float* box = engine.SetConstrainBox(true, a, b);
    EXPECT_EQ(box[0], 1);
    EXPECT_EQ(box[2], -3);
    EXPECT_EQ(box[3], 5);
    EXPECT_EQ(box[5], -1);
    // Switched off, the corners are ignored and the box is inverted, with its minimum far above
    // its maximum.
    box = engine.SetConstrainBox(false, a, b);
    EXPECT_EQ(box[0], 3e38f);
    EXPECT_EQ(box[3], -3e38f);
}

TEST_F(EngineTest, StateResetRaisesTheChangeCounterAndNotifiesObservers)
{
    // Declared outside the engine's scope because the engine's destructor still calls it, and its
    // counts are read after that.
    CountingObserver observer;
    {
        qnvEngine engine;
        engine.RegisterObserver(&observer);
        // The counter starts at 2 and gains 2 per reset, which makes 2 + 2 + 2 = 6 after both.
        engine.Reset();
        engine.Reset();
        EXPECT_EQ(observer.resets, 2);
        // Each reset counts the redraw and the zoom's reset.
        EXPECT_EQ(*engine.GetStockChangeCounter(), 6u);
        EXPECT_EQ(observer.destroyed, 0);
    }
    // The destructor resets once more, then sends the destruction notice once.
    EXPECT_EQ(observer.resets, 3);
    EXPECT_EQ(observer.destroyed, 1);
}

TEST_F(EngineTest, CallbacksThatDoNotUnregisterDoNotHangTheDestructor)
{
    CountingObserver stays;
    CountingObserver leaves;
    CountingListener staysListening;
    CountingListener leavesListening;
    auto engine = std::make_unique<qnvEngine>();
    // unique_ptr::reset clears the pointer before it deletes the engine, so the callbacks cannot
    // go through the unique_ptr and need the plain pointer.
    qnvEngine* raw = engine.get();
    // Unregisters from within the notice, so the list of observers changes while the engine is
    // still sending to it.
    leaves.onDestroyed = [&] { raw->UnregisterObserver(&leaves); };
    leavesListening.onDestroyed = [&] { raw->UnregisterListener(&leavesListening); };
    engine->RegisterObserver(&stays);
    engine->RegisterObserver(&leaves);
    engine->RegisterListener(&staysListening);
    engine->RegisterListener(&leavesListening);
    // A second registration of the same listener; it must still get a single destruction notice.
    engine->RegisterListener(&staysListening);
    // The two that stay registered never leave their lists, so a destructor that waited for empty
    // lists would not return.
    engine.reset();
    EXPECT_EQ(stays.destroyed, 1);
    EXPECT_EQ(leaves.destroyed, 1);
    EXPECT_EQ(staysListening.destroyed, 1);
    EXPECT_EQ(leavesListening.destroyed, 1);
}

TEST_F(EngineTest, DeletingThroughThePublicInterfaceRunsTheEngineDestructor)
{
    CountingObserver observer;
    // Held through the base type, so the delete reaches the engine's own destructor, and with it
    // the notice, only through a virtual destructor.
    qnDravikArdeval* engine = new qnvEngine();
    engine->RegisterObserver(&observer);
    delete engine;
    EXPECT_EQ(observer.destroyed, 1);
}

TEST_F(EngineTest, RecordingSettingIsAppliedByTheConstructorAndEveryReset)
{
    WriteIni("[DebugEngine]\nVlbLogEnabled=1\n");
    qnvEngine engine;
    EXPECT_TRUE(engine.IsRecording());
    // A weak pointer, so the test does not keep the recorder alive itself and expired() can show
    // that the engine has let go of it.
    std::weak_ptr<Ardeval::qnvBinRecorder> first = engine.GetRecorderHolder();
    const std::string firstFile = first.lock()->GetFileName().ToStdString();
    EXPECT_NE(firstFile.find("ardeval" + std::to_string(engine.GetEngineNumber()) + "_"), std::string::npos);
    // The reset is recorded; it starts a log of its own when the setting is on.
    EXPECT_EQ(recordingtest::ThrownText([&] { engine.Reset(); }), "");
    std::string current;
    // Whether a recording runs after this reset is left open. If none does, the name stays empty
    // and only the first file is removed.
    if (engine.IsRecording())
        current = engine.GetRecorderHolder()->GetFileName().ToStdString();
    engine.StopRecord();
    EXPECT_TRUE(first.expired());
    std::remove(firstFile.c_str());
    if (!current.empty() && current != firstFile)
        std::remove(current.c_str());

    // Recording was stopped above, so if it runs after the next reset, that reset must have read
    // the setting itself.
    WriteIni("[DebugEngine]\nVlbLogEnabled=1\n");
    engine.Reset();
    EXPECT_TRUE(engine.IsRecording());
    // The name has to be read before StopRecord, which releases the recorder.
    const std::string second = engine.GetRecorderHolder()->GetFileName().ToStdString();
    engine.StopRecord();
    std::remove(second.c_str());
}

TEST_F(EngineTest, ExportStockOnResetKeepsTheDestructorQuiet)
{
    WriteIni("[DebugEngine]\nExportStockOnReset=1\n");
    // No stock is ever placed in this test, so the export on reset has to cope without one.
    auto engine = std::make_unique<qnvEngine>();
    engine->Reset();
    engine->Reset();
    {
        // The export's GetMesh is recorded even when nested: after the reset's own record.
        recordingtest::FlushedRecording log(*engine, "export");
        engine->Reset();
        const std::vector<std::uint8_t> records = log.Records();
        // The reset's record is a bare opcode of four bytes, so the record of the nested GetMesh
        // starts at byte 4.
        EXPECT_EQ(65, recordingtest::Int32At(records, 0));
        EXPECT_EQ(255, recordingtest::Int32At(records, 4));
        engine->StopRecord();
    }
    EXPECT_NO_THROW(engine.reset());
}

TEST_F(EngineTest, StockHeldElsewhereSurvivesTheEngine)
{
    misc::qnAutoPointer<Ardeval::qnvWorkpiece> stock(new stocktest::RecordingWorkpiece());
    {
        qnvEngine engine;
        // The assignment shares the stock: two owners while the engine lives, one again after its
        // destructor.
        engine.GetStockHolder() = stock;
        EXPECT_TRUE(engine.HasStock());
        EXPECT_EQ(engine.GetWorkpiece(), stock.Get());
        EXPECT_EQ(stock.GetRefCount(), 2);
    }
    EXPECT_EQ(stock.GetRefCount(), 1);
    EXPECT_FALSE(stock->SupportsFiveAxis());
}

TEST_F(EngineTest, StateResetReleasesTheStockAfterStoppingTheRefinement)
{
    qnvEngine engine;
    Ardeval::StockRefine& refine = *engine.GetStockRefine();
    // Leaves a refinement request standing, so that Reset has one to withdraw. Afterwards the
    // request must be gone, the stock released and the engine lock free.
    enginetest::RequestIdleRefine(refine);
    misc::qnAutoPointer<Ardeval::qnvWorkpiece> stock(new stocktest::RecordingWorkpiece());
    engine.GetStockHolder() = stock;
    engine.Reset();
    EXPECT_FALSE(engine.HasStock());
    EXPECT_EQ(stock.GetRefCount(), 1);
    EXPECT_FALSE(refine.IsRefineRequested());
    EXPECT_FALSE(enginetest::IsEngineLockHeldElsewhere(refine));
}

TEST_F(EngineTest, InternalOperationsReachTheMembersOrNameWhatIsMissing)
{
    qnvEngine engine;
    Ardeval::qnvEngineInterface& internal = engine;
    // Null both without a stock and with a stock of another kind, so callers have to check the
    // result even when HasStock is true.
    EXPECT_EQ(internal.GetExtFieldWorkpiece(), nullptr);
    engine.GetStockHolder() = misc::qnAutoPointer<Ardeval::qnvWorkpiece>(new stocktest::RecordingWorkpiece());
    EXPECT_EQ(internal.GetExtFieldWorkpiece(), nullptr); // not a three-direction stock
    EXPECT_FALSE(internal.GetTargetComparisonHandler().IsNull()) << "created with the engine";
    EXPECT_TRUE(internal.GetSceneOutputHolder().IsNull());
    EXPECT_FALSE(internal.HasWorkpieceBackup());
    internal.GetWorkpieceBackupHolder() = engine.GetStockHolder();
    EXPECT_TRUE(internal.HasWorkpieceBackup());
    internal.DropWorkpieceBackup();
    EXPECT_FALSE(internal.HasWorkpieceBackup());
    EXPECT_EQ(internal.GetSimulationList(), &engine.GetSimulationPlayer()->GetSimulationList());
    EXPECT_TRUE(internal.GetTargetSettings().empty()) << "the handler's target map";
    // The accessor returns the engine's own holder by reference, so this assignment empties it.
    // GetTargetSettings reads through that holder and then throws instead of returning an empty
    // map.
    internal.GetTargetComparisonHandler() = misc::qnAutoPointer<Ardeval::qnvTargetComparisonHandler>();
    try
    {
        internal.GetTargetSettings();
        ADD_FAILURE() << "no target comparison handler";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(error.GetMessage(), L"Accessing QN_NULL pointer");
    }
    // Gives the engine a handler again before the remaining calls use it.
    internal.GetTargetComparisonHandler() =
        misc::qnAutoPointer<Ardeval::qnvTargetComparisonHandler>(new Ardeval::qnvTargetComparisonHandler());
    EXPECT_TRUE(internal.ResimulateAllMoves()) << "no moves: the re-simulation reaches its end at once";
    Ardeval::qnvEngineInterface::MeshHolder mesh;
    EXPECT_FALSE(internal.GetMesh(mesh, misc::qnstring(), 0.0f).IsNull());
}
// An engine kept in a function's static, made before anything else of the
// library, dies in the exit handlers after every static the library made
// later: the exit ends (an alarm bounds a hang) with the child's own code.
void ExitWithAnEngineInAStatic()
{
    alarm(60);
    static std::unique_ptr<qnvEngine> kept;
    kept = std::make_unique<qnvEngine>();
    // An inverted box, the same pair of values that the constrain box has when it is off.
    const cadcam::qnTPoint3d<float> none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    kept->SetStockCube(cadcam::qnTPoint3d<float>(0, 0, 0), cadcam::qnTPoint3d<float>(4, 4, 2), none, noneMax);
    // The code is chosen before the exit handlers run: 7 with a stock, 1 if placing it failed. A
    // hang is ended by the alarm's signal, which is no exit code at all, so the three outcomes can
    // be told apart.
    std::exit(kept->HasStock() ? 7 : 1);
}

TEST_F(EngineTest, EngineInAStaticIsDestroyedAtExit)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The threadsafe style starts the test program anew for the child instead of only forking, so
    // the child does not inherit library statics that earlier tests have made.
    EXPECT_EXIT(ExitWithAnEngineInAStatic(), ::testing::ExitedWithCode(7), "");
}
} // namespace engine_lifecycle_test
