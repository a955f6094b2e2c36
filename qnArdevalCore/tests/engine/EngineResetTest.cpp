// Reset, the rebuild of the initial stock and the workpiece backup: what
// each leaves of stock, tools, collision meshes and backup, the refusals, and
// that a failed fresh copy leaves the cut stock current.
#include "AttachedStock.h"
#include "RecordingTestSupport.h"
#include "engine/EngineStockTestSupport.h"
#include "engine/EngineTestSupport.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <testsupport/MeshTestSupport.h>
#include <testsupport/ToolSamples.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace engine_reset_test
{
using Ardeval::qnvEngine;
using Ardeval::qnvInitStockCube;
using enginetest::AttachFieldStock;
using enginetest::CountingObserver;
using enginetest::EngineTest;
using enginetest::MessageOf;
using P = cadcam::qnTPoint3d<float>;

namespace
{
// Counts resets and still forwards to the base checker, so a test can read both how often the
// engine called Reset() and what the call really did to the meshes.
class CountingChecker final : public Ardeval::qnvMeshCollisionChecker
{
public:
    void Reset() override
    {
        ++resets;
        Ardeval::qnvMeshCollisionChecker::Reset();
    }
    int resets = 0;
};

// Searches the sample list by name and passes ownership of the made tool to the returned pointer.
// A missing sample throws instead of giving a null tool, because a null would let the later checks
// for "no current tool" pass without a tool ever having been set.
qnvEngine::ToolPointer EndMill()
{
    for (const auto& sample :
         testsupport::AllToolSamples(measures::qnUnitsFactory::Millimeters, testsupport::PartSolid::Revolved))
        if (sample.name == "end mill")
            return qnvEngine::ToolPointer(sample.make().release());
    throw std::runtime_error("no end mill sample");
}

} // namespace

TEST_F(EngineTest, ResetWithoutStockEmptiesTheCollisionMeshes)
{
    qnvEngine engine;
    // The raw pointer is kept because the engine takes ownership on the next line. It may be read
    // as long as the engine lives and keeps this checker.
    auto* checker = new CountingChecker();
    engine.ReplaceMeshCollisionChecker(std::unique_ptr<Ardeval::qnvMeshCollisionChecker>(checker));
    checker->AddMesh(mesh_test::BoxMeshOf<float>({0, 0, 0}, {1, 1, 1}), {});
    // One mesh and one collision record are planted first; without them the emptiness checks after
    // the reset would hold even if Reset() did nothing.
    engine.GetLastCollisionRecords().push_back({7, 1.0f, 0, {0.0f, 0.0f, 0.0f}, -1});
    engine.Reset();
    EXPECT_EQ(1, checker->resets);
    EXPECT_EQ(0u, checker->GetMeshCount());
    EXPECT_TRUE(engine.GetLastCollisionRecords().empty());
    EXPECT_FALSE(engine.HasStock());
}

TEST_F(EngineTest, ResetReleasesStockAndToolsAndKeepsTheBackup)
{
    qnvEngine engine;
    AttachFieldStock(engine, qnvInitStockCube(P(0, 0, 0), P(10, 10, 10)), 1.0f);
    engine.SetTool(EndMill(), 1);
    ASSERT_TRUE(engine.GetCurrentCutTool());
    // This local holder shares the workpiece with the engine's backup holder, so the address
    // compared after the reset belongs to a live object whatever Reset() does with its own
    // reference.
    const qnvEngine::WorkpieceHolder backup(new Ardeval::qnvFieldWorkpiece());
    engine.GetWorkpieceBackupHolder() = backup;
    engine.Reset();
    EXPECT_FALSE(engine.HasStock());
    EXPECT_FALSE(engine.GetCurrentCutTool());
    EXPECT_EQ(backup.Get(), engine.GetWorkpieceBackupHolder().Get());
    // The backup outlives the reset, so it takes an explicit drop to clear it.
    engine.DropWorkpieceBackup();
}

// Reset records itself first; while its writer is missing a recording
// refuses it before any work.
TEST_F(EngineTest, ResetClosesItsRecorderScopeBeforeTheWork)
{
    qnvEngine engine;
    std::wostringstream text;
    engine.SetTextLog(misc::qnTxtOutputStreamPtr(&text));
    recordingtest::FlushedRecording log(engine, "reset");
    auto recorder = engine.GetRecorderHolder();
    CountingObserver observer;
    // Starts at a value no call depth has, so an observer that was never called shows up as -1 and
    // cannot be mistaken for depth 0.
    int depthInside = -1;
    // Samples the depth from within the reset notification, the one moment at which the test can
    // look into the running Reset(). The lambda refers to locals of this test, which is why the
    // observer is unregistered before the end.
    observer.onReset = [&] { depthInside = recorder->GetCallDepth(); };
    engine.RegisterObserver(&observer);
    EXPECT_EQ("", recordingtest::ThrownText([&] { engine.Reset(); }));
    EXPECT_EQ(0, depthInside) << "the work runs outside the recorder scope";
    EXPECT_EQ(0, recorder->GetCallDepth());
    // The opcode alone; the reset's settings then end the recording (record 12).
    EXPECT_EQ(65, log.FirstOpcode());
    ASSERT_EQ(8u, log.Records().size());
    // The eight bytes are two 32-bit values: opcode 65 first, then 12 at byte offset 4. An
    // argument written for the reset would push the 12 back and change the size.
    EXPECT_EQ(12, recordingtest::Int32At(log.Records(), 4));
    engine.StopRecord();
    EXPECT_EQ((std::vector<std::string>{"1: LogSystemInformationString()", "2: Reset()"}),
              recordingtest::ReplayTraces(log.Path()));
    // Runs after the recording has stopped and still adds its line to the text log, hence two
    // identical lines below: the text log does not depend on a recording.
    engine.Reset();
    EXPECT_EQ(L"qnvEngine::SetReset\nqnvEngine::SetReset\n", text.str());
    engine.UnregisterObserver(&observer);
    // The stream is declared after the engine and so is destroyed before it. Swapping in a null
    // stream keeps the engine from holding on to a dead one.
    engine.SetTextLog(misc::qnTxtOutputStreamPtr(new misc::qnNullTxtOutputStream()));
}

TEST_F(EngineTest, ResetToInitialStockWithoutStockOnlyResetsAndCounts)
{
    qnvEngine engine;
    CountingObserver observer;
    engine.RegisterObserver(&observer);
    // Copies the number behind the returned pointer; keeping the pointer instead would compare the
    // counter with itself.
    const std::uint64_t before = *engine.GetStockChangeCounter();
    engine.ResetToInitialStock();
    EXPECT_EQ(1, observer.resets);
    EXPECT_FALSE(engine.HasStock());
    // The state reset's redraw and zoom reset, then the rebuild's own count.
    EXPECT_EQ(before + 3, *engine.GetStockChangeCounter());
    engine.UnregisterObserver(&observer);
}

// With no stock both calls return quietly, even the restore that has no backup to work with. Once
// a stock is present, a restore without a backup throws, as the end of the next test shows.
TEST_F(EngineTest, BackupOperationsWithoutStockDoNothing)
{
    qnvEngine engine;
    EXPECT_NO_THROW(engine.CreateWorkpieceBackup());
    EXPECT_NO_THROW(engine.RestoreWorkpieceBackup());
    EXPECT_FALSE(engine.HasWorkpieceBackup());
}

TEST_F(EngineTest, BackupKeepsTheCutStockAndContinuesOnAFreshCopy)
{
    qnvEngine engine;
    Ardeval::qnvWorkpiece& cut = AttachFieldStock(engine, qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 1.0f);
    const std::uint64_t before = *engine.GetStockChangeCounter();
    engine.CreateWorkpieceBackup();
    ASSERT_TRUE(engine.HasWorkpieceBackup());
    // The backup is the original object, not a copy: the stock moves to the backup holder and the
    // copy becomes current. References to the old stock therefore stay valid, but now mean the
    // backup.
    EXPECT_EQ(&cut, engine.GetWorkpieceBackupHolder().Get());
    Ardeval::qnvWorkpiece* fresh = engine.GetWorkpiece();
    EXPECT_NE(&cut, fresh);
    EXPECT_NE(nullptr, dynamic_cast<Ardeval::qnvFieldWorkpiece*>(fresh));
    // No move was made here, so a copy rebuilt from the initial box of 10 x 8 x 6 must have the
    // same volume as the stock it replaces.
    EXPECT_NEAR(cut.GetVolume(), fresh->GetVolume(), 1e-3f);
    EXPECT_EQ(before + 1, *engine.GetStockChangeCounter());

    EXPECT_EQ(L"Velmor: Backup of workpiece already exists!",
              MessageOf([&] { engine.CreateWorkpieceBackup(); }));
    // The refused second backup must not have swapped the stock again; otherwise the first copy
    // would be gone from its place.
    EXPECT_EQ(fresh, engine.GetWorkpiece());

    engine.RestoreWorkpieceBackup();
    EXPECT_EQ(&cut, engine.GetWorkpiece());
    EXPECT_FALSE(engine.HasWorkpieceBackup());
    // Restoring does not count as a change.
    EXPECT_EQ(before + 1, *engine.GetStockChangeCounter());
    EXPECT_EQ(L"Velmor: Backup of workpiece does not exists!",
              MessageOf([&] { engine.RestoreWorkpieceBackup(); }));
}

TEST_F(EngineTest, RestoreIsRefusedWhenTheConstraintsChanged)
{
    struct Case
    {
        const char* name;
        float stockPrecision;
        float constrainMin[3];
        float constrainMax[3];
        bool accepted;
    };
    // The area is compared with the stock's box from 0,0,0 to 10,8,6. Equal bounds are accepted;
    // in the last row the area starts at x = 2 while the stock starts at x = 0, so the stock
    // sticks out and is refused.
    const Case cases[] = {
        {"same precision, no constrain area", 1.0f, {0, 0, 0}, {0, 0, 0}, true},
        {"other precision", 0.5f, {0, 0, 0}, {0, 0, 0}, false},
        {"inside the constrain area", 1.0f, {-1, -1, -1}, {20, 20, 20}, true},
        {"on the constrain area's bounds", 1.0f, {0, 0, 0}, {10, 8, 6}, true},
        {"outside the constrain area", 1.0f, {2, -1, -1}, {20, 20, 20}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvEngine engine;
        // The engine's own precision is not touched in this loop, so the row with 0.5 gives a
        // stock that disagrees with the engine from the start.
        AttachFieldStock(engine, qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), c.stockPrecision);
        engine.CreateWorkpieceBackup();
        // A zero upper x marks a row without a constrain area, so a new row that wants one needs a
        // non-zero constrainMax[0].
        const bool constrained = c.constrainMax[0] != 0.0f;
        // Set after the backup was made: the restore has to compare with the constraints in force
        // at that moment, not with those at backup time.
        engine.SetConstrainBox(constrained, c.constrainMin, c.constrainMax);
        Ardeval::qnvWorkpiece* fresh = engine.GetWorkpiece();
        Ardeval::qnvWorkpiece* kept = engine.GetWorkpieceBackupHolder().Get();
        if (c.accepted)
        {
            EXPECT_NO_THROW(engine.RestoreWorkpieceBackup());
            EXPECT_EQ(kept, engine.GetWorkpiece());
        }
        else
        {
            EXPECT_EQ(L"Velmor: Workpiece and engine constraints mismatch!",
                      MessageOf([&] { engine.RestoreWorkpieceBackup(); }));
            // A refusal changes nothing: the fresh stock stays current and the backup stays in its
            // holder, ready for another attempt.
            EXPECT_EQ(fresh, engine.GetWorkpiece());
            EXPECT_EQ(kept, engine.GetWorkpieceBackupHolder().Get());
            engine.DropWorkpieceBackup();
        }
    }
}

// A stock that cannot be copied (no initial geometry) stays current, and no
// backup is left behind.
TEST_F(EngineTest, FailedFreshCopyKeepsTheCutStockCurrent)
{
    qnvEngine engine;
    const qnvEngine::WorkpieceHolder uninitialised(new Ardeval::qnvFieldWorkpiece());
    // Writes to the holder directly and so gets round the stock setters, which leaves a current
    // workpiece without the initial geometry that a fresh copy is built from.
    engine.GetStockHolder() = uninitialised;
    EXPECT_THROW(engine.CreateWorkpieceBackup(), misc::qnException);
    EXPECT_EQ(uninitialised.Get(), engine.GetWorkpiece());
    EXPECT_FALSE(engine.HasWorkpieceBackup());
}

namespace
{
class ResetStockTest : public enginetest::StockEngineTest
{
protected:
    // The box with an additive workspace that reaches beyond it in x and z.
    void SetBoxWithAdditive() { engine->SetStockCube(P(0, 0, 0), P(20, 20, 10), P(-5, 0, 0), P(30, 20, 15)); }
    // Compares without a tolerance: the same box, workspace and precision must give exactly the
    // same bounds when the stock is built again.
    static void ExpectBox(const P& min, const P& max, const Ardeval::qnvWorkpiece& stock)
    {
        EXPECT_EQ(min.x, stock.GetWorldBoxMin().x);
        EXPECT_EQ(min.y, stock.GetWorldBoxMin().y);
        EXPECT_EQ(min.z, stock.GetWorldBoxMin().z);
        EXPECT_EQ(max.x, stock.GetWorldBoxMax().x);
        EXPECT_EQ(max.y, stock.GetWorldBoxMax().y);
        EXPECT_EQ(max.z, stock.GetWorldBoxMax().z);
    }
};

// Expects six floats, the minimum corner and then the maximum. An empty box is inverted, with
// minima at 3e38 and maxima at -3e38, so that any real point would lie outside it; the exact
// comparison asks for the untouched markers in all six places.
bool IsEmptyBox(const float* box)
{
    return box[0] == 3e38f && box[1] == 3e38f && box[2] == 3e38f && box[3] == -3e38f && box[4] == -3e38f &&
           box[5] == -3e38f;
}
} // namespace

TEST_F(ResetStockTest, RebuildKeepsTheAdditiveWorkspaceAndDropsTheTools)
{
    SetBoxWithAdditive();
    // Copied by value, because the current stock is replaced before these bounds are compared.
    const P min = engine->GetWorkpiece()->GetWorldBoxMin();
    const P max = engine->GetWorkpiece()->GetWorldBoxMax();
    // The additive workspace widens the field beyond the box.
    ASSERT_LT(min.x, 0.0f);
    engine->SetTool(EndMill(), 3);
    auto* checker = new CountingChecker();
    engine->ReplaceMeshCollisionChecker(std::unique_ptr<Ardeval::qnvMeshCollisionChecker>(checker));
    checker->AddMesh(mesh_test::BoxMeshOf<float>({0, 0, 0}, {1, 1, 1}), {});
    // Held, so the rebuilt stock cannot take the old one's address.
    const qnvEngine::WorkpieceHolder before = engine->GetStockHolder();
    const std::uint64_t counter = Counter();

    engine->ResetToInitialStock();
    ASSERT_TRUE(engine->HasStock());
    EXPECT_NE(before.Get(), engine->GetWorkpiece());
    ExpectBox(min, max, *engine->GetWorkpiece());
    EXPECT_FALSE(IsEmptyBox(engine->GetAdditiveWorkspace()));
    EXPECT_FALSE(engine->GetCurrentCutTool());
    // Collision meshes survive the rebuild.
    EXPECT_EQ(0, checker->resets);
    EXPECT_EQ(1u, checker->GetMeshCount());
    EXPECT_GT(Counter(), counter);
}

TEST_F(ResetStockTest, RebuildAfterResetHasNoAdditiveWorkspace)
{
    SetBoxWithAdditive();
    engine->Reset();
    EXPECT_FALSE(engine->HasStock());
    EXPECT_TRUE(IsEmptyBox(engine->GetAdditiveWorkspace()));
    // The initial stock is still known after Reset() although no stock is current, so the rebuild
    // brings back the box. The workspace was cleared by the reset and does not return.
    engine->ResetToInitialStock();
    ASSERT_TRUE(engine->HasStock());
    EXPECT_TRUE(IsEmptyBox(engine->GetAdditiveWorkspace()));

    // A second engine given the same box without a workspace supplies the expected bounds, which
    // shows that the widening in x and z is gone too.
    qnvEngine plain;
    plain.SetStockCube(P(0, 0, 0), P(20, 20, 10), enginetest::kNone, enginetest::kNoneMax);
    ExpectBox(plain.GetWorkpiece()->GetWorldBoxMin(), plain.GetWorkpiece()->GetWorldBoxMax(),
              *engine->GetWorkpiece());
}

TEST_F(ResetStockTest, RebuildTakesTheParametersInForceNow)
{
    SetBox();
    // Changed after the stock was placed, so the rebuilt stock can report 0.5 only if the rebuild
    // reads the engine's present precision and not the one the first stock was made with.
    engine->SetPrecision(0.5f);
    engine->ResetToInitialStock();
    ASSERT_TRUE(engine->HasStock());
    EXPECT_EQ(0.5f, engine->GetWorkpiece()->GetRequestedPrecision());
}

TEST_F(ResetStockTest, RestoreFollowsThePrecision)
{
    SetBox();
    const float precision = engine->GetPrecision();
    engine->CreateWorkpieceBackup();
    Ardeval::qnvWorkpiece* kept = engine->GetWorkpieceBackupHolder().Get();
    EXPECT_EQ(precision, engine->GetWorkpiece()->GetRequestedPrecision());
    // Halving the precision makes the kept stock disagree with the engine. Setting the old value
    // again lifts the refusal, so the check is made afresh at each restore and a failed attempt
    // does not use up the backup.
    engine->SetPrecision(precision * 0.5f);
    EXPECT_EQ(L"Velmor: Workpiece and engine constraints mismatch!",
              MessageOf([&] { engine->RestoreWorkpieceBackup(); }));
    EXPECT_TRUE(engine->HasWorkpieceBackup());
    engine->SetPrecision(precision);
    engine->RestoreWorkpieceBackup();
    EXPECT_EQ(kept, engine->GetWorkpiece());
    EXPECT_FALSE(engine->HasWorkpieceBackup());
}
} // namespace engine_reset_test
