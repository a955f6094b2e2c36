// The stock set-up through the public stock setters: what a new stock is
// built from, what survives it, how its failures leave the engine, and the
// reports and boxes of the stock.
#include "DiagnosticsTestSupport.h"
#include "RecordingTestSupport.h"
#include "engine/EngineStockTestSupport.h"
#include "Oracles/MeshRayOracle.h"
#include "Oracles/NailIntervalOracle.h"

#include <qnArdevalCore/chunks/qnvIncrementalChunkIntegration.h>
#include <qnArdevalCore/engine/qnArdevalException.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/meshproc/qnvMeshRepair.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <testsupport/MeshTestSupport.h>
#include <testsupport/ToolSamples.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <mesh/qnSTLReader.h>
#include <mesh/qnSTLWriter.h>
#include <misc/qnFileName.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace engine_stock_test
{
using Ardeval::qnvEngine;
using namespace enginetest;

namespace
{

// Looks the tool up by its sample name and hands the ownership over to the engine's pointer type.
// A missing sample throws, so a test stops there instead of going on with a null tool.
qnDravikArdeval::ToolPointer EndMill()
{
    for (const auto& sample :
         testsupport::AllToolSamples(measures::qnUnitsFactory::Millimeters, testsupport::PartSolid::Revolved))
        if (sample.name == "end mill")
            return qnDravikArdeval::ToolPointer(sample.make().release());
    throw std::runtime_error("no end mill sample");
}

class StockTest : public enginetest::StockEngineTest
{
protected:
    // The box of the whole field, which an additive workspace can widen beyond the material.
    // GetCurrentStockBoundingBox gives the box of the material itself.
    void FieldBox(P3& lo, P3& hi) { engine->GetWorkpieceBoundingBox(lo, hi); }
};
} // namespace

TEST_F(StockTest, BoxSetUpAdvancesTheCounterByTwoAndBuildsTheSameBoxInAnyCornerOrder)
{
    const P3 lo(0, 0, 0);
    const P3 hi(20, 20, 10);
    // The last two pairs mix the smaller and larger coordinates between the corners, for example
    // (20, 0, 10) with (0, 20, 0). The set-up therefore has to sort each axis on its own; swapping
    // whole corners would not be enough.
    const struct
    {
        P3 a;
        P3 b;
    } orders[] = {{lo, hi}, {hi, lo}, {P3(20, 0, 10), P3(0, 20, 0)}, {P3(0, 20, 0), P3(20, 0, 10)}};
    for (const auto& order : orders)
    {
        // Read anew in each round, because the set-ups share one engine and the counter goes on
        // from the previous round. Replacing a stock costs the same two steps as building the
        // first one.
        const std::uint64_t before = Counter();
        SetBox(order.a, order.b);
        EXPECT_EQ(Counter(), before + 2);
        ASSERT_TRUE(engine->HasStock());
        P3 min;
        P3 max;
        engine->GetCurrentStockBoundingBox(min, max);
        EXPECT_NEAR(min.x, 0.0f, 1e-4f);
        EXPECT_NEAR(min.y, 0.0f, 1e-4f);
        EXPECT_NEAR(min.z, 0.0f, 1e-4f);
        EXPECT_NEAR(max.x, 20.0f, 1e-4f);
        EXPECT_NEAR(max.y, 20.0f, 1e-4f);
        EXPECT_NEAR(max.z, 10.0f, 1e-3f);
        // Border nails count whole: a 21 x 21 grid of unit nails 10 high.
        EXPECT_NEAR(engine->GetCurrentStockVolume(), 4000.0f, 50.0f);
    }
}

TEST_F(StockTest, EachDataModelBuildsItsStockModel)
{
    // Model 1 is the height field with nails along Z. Models 2 and 3 share one class and differ
    // only in its all-directions switch, so the type of the stock alone does not tell them apart.
    const struct
    {
        std::int32_t model;
        bool threeDirection;
        bool allDirections;
    } cases[] = {{1, false, false}, {2, true, false}, {3, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.model);
        // The model must be chosen before the box is set, since the choice acts on the next set-up
        // and leaves the current stock alone.
        EXPECT_EQ(engine->ForceDataModel(c.model), 0);
        EXPECT_EQ(engine->GetDataModel(), c.model);
        SetBox();
        Ardeval::qnvWorkpiece* stock = engine->GetWorkpiece();
        auto* ext = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(stock);
        EXPECT_EQ(ext != nullptr, c.threeDirection);
        EXPECT_EQ(dynamic_cast<Ardeval::qnvFieldWorkpiece*>(stock) != nullptr, !c.threeDirection);
        if (ext != nullptr)
        {
            EXPECT_EQ(ext->IsAllDirections(), c.allDirections);
            EXPECT_TRUE(ext->GetSecondSwitch());
            // The cast converts the engine to the interface type the stock holds, so that two
            // pointers to the same base part are compared.
            EXPECT_EQ(ext->GetOwner(), static_cast<Ardeval::qnvEngineInterface*>(engine.get()));
        }
        EXPECT_GT(engine->GetInitialStockVolume(), 3000.0f);
        // Nothing has been cut yet, so both volumes must be the same number and not merely close.
        EXPECT_EQ(engine->GetInitialStockVolume(), engine->GetCurrentStockVolume());
    }
}

TEST_F(StockTest, AnUnknownDataModelIsAcceptedAndTheNextSetUpLeavesNoStock)
{
    SetBox();
    ASSERT_TRUE(engine->HasStock());
    // The return value 0 does not mean that the model exists: 7 is stored like 1, 2 or 3, and only
    // the set-up that needs it fails.
    EXPECT_EQ(engine->ForceDataModel(7), 0);
    EXPECT_TRUE(engine->HasStock()) << "the current stock is not rebuilt";
    const std::uint64_t before = Counter();
    EXPECT_EQ(MessageOf([&] { SetBox(); }), L"NOT_IMPLEMENTED");
    EXPECT_FALSE(engine->HasStock());
    // The failed set-up has dropped the old stock but has not moved the counter. Code that watches
    // only the counter does not learn of the loss and has to ask HasStock as well.
    EXPECT_EQ(Counter(), before);
}

TEST_F(StockTest, ToolsFromTheActiveBaseSurviveANewStockWithBaseZero)
{
    engine->SetTools({{EndMill(), 10}, {EndMill(), 11}});
    // The second call puts its tools behind the first two, so the active base becomes 2. The new
    // stock drops entries 0 and 1 and moves entries 2 and 3 down to 0 and 1, which is why ids 20
    // and 21 are expected there.
    engine->SetTools({{EndMill(), 20}, {EndMill(), 21}});
    ASSERT_EQ(engine->GetSimulationPlayer()->activeToolBase, 2u);
    SetBox();
    Ardeval::qnvToolList& tools = engine->GetSimulationList()->tools;
    ASSERT_EQ(tools.GetCount(), 2u);
    EXPECT_EQ(tools.GetToolEntry(0).id, 20);
    EXPECT_EQ(tools.GetToolEntry(1).id, 21);
    EXPECT_EQ(engine->GetSimulationPlayer()->activeToolBase, 0u);
    EXPECT_EQ(engine->GetSimulationPlayer()->nextMoveToSimulate, 0u);
    EXPECT_EQ(engine->GetSimulationList()->GetMoveCount(), 0u);
    // The current cut tool has to be bound again after the list was renumbered; a set-up must not
    // leave the engine without one while tools are still listed.
    EXPECT_FALSE(engine->GetCurrentCutTool().IsNull());
}

TEST_F(StockTest, ThreeDirectionStockGetsItsSwitchesAndTurningEvents)
{
    // The setting is written before the engine is created anew, so that the new engine finds it.
    // The data model is forced afterwards because a new engine starts with model 1 again.
    WriteIni("[DebugEngine]\nCheckStock=1\n");
    RecreateEngine();
    engine->ForceDataModel(2);
    // A stock rotational about Z only: the detection moves the rotary axis there.
    const auto saved = Ardeval::qnvTurningSpindleState::isRotational;
    // The hook has to be in place during the set-up, since the detection runs there. It is put
    // back straight afterwards, and the axis checked below is the one the engine has stored.
    Ardeval::qnvTurningSpindleState::isRotational = [](Ardeval::qnvWorkpiece&, std::int32_t axis)
    { return axis == 2; };
    engine->SetStockCylinder(10, 5, P3(0, 0, 0), P3(0, 0, 1), kNone, kNoneMax);
    Ardeval::qnvTurningSpindleState::isRotational = saved;

    auto* ext = engine->GetExtFieldWorkpiece();
    ASSERT_NE(ext, nullptr);
    EXPECT_TRUE(ext->GetCheckStock()) << "the setting switches checking on";
    // The setting acts on the stock alone. The engine's own parameter keeps its default, so the
    // two can differ until SetCheckStock is called, which writes both.
    EXPECT_FALSE(engine->GetCheckStock()) << "the parameter is not the stock's switch";
    EXPECT_EQ(engine->GetTurningRotaryAxis(), 2);
    EXPECT_EQ(ext->GetTurningSpindleState().rotaryAxis, 2);
    // The tool-change event and the two turning events, all at move 0.
    EXPECT_EQ(engine->GetSimulationList()->events.GetCount(), 3u);
}

// Chunk detection stays off while nobody listens, so this handler exists only to be a listener.
// The tests read the count from the integration instead of from the callback.
struct SilentChunkHandler : ArdevalUtil::qnvChunkDetectionHandler
{
    void OnChunkCountChanged(qnDravikArdeval*, std::int64_t, std::int64_t) override {}
};

TEST_F(StockTest, ChunkStepRunsWithNewChunkOnAndOff)
{
    SetBox();
    EXPECT_FALSE(engine->IsIncrementalChunkDetectionEnabled());
    EXPECT_FALSE(engine->GetIncrementalChunkIntegration().IsEnabled()) << "NewChunk on";
    EXPECT_EQ(engine->GetIncrementalChunkIntegration().GetChunkCount(), 0) << "NewChunk on";

    WriteIni("[DebugEngine]\nNewChunk=0\n");
    RecreateEngine();
    SetBox();
    // Taken from the engine just created. A reference from before RecreateEngine would belong to
    // the engine that was replaced.
    Ardeval::qnvIncrementalChunkIntegration& integration = engine->GetIncrementalChunkIntegration();
    EXPECT_FALSE(integration.IsEnabled()) << "no handler listens";
    EXPECT_EQ(integration.GetChunkCount(), 0);
    // With a handler the stock is counted at once, and every next one: a
    // fresh box is one chunk; the 3-axis stock has no older detection.
    EXPECT_ANY_THROW(engine->EnableIncrementalChunkDetection(
        misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(new SilentChunkHandler())));
    EXPECT_TRUE(integration.IsEnabled()) << "the detector's error comes after the flag";
    // The flag was set before the error, so it carries over into the next set-up. Model 3 gives
    // the detector a stock it can count, and the count of 1 comes without a second call to enable
    // it.
    engine->ForceDataModel(3);
    SetBox();
    EXPECT_TRUE(integration.IsEnabled());
    EXPECT_EQ(integration.GetChunkCount(), 1);
    EXPECT_FALSE(integration.IsTurning());
}

TEST_F(StockTest, ShapeErrorsLeaveThePreviousStockOrNone)
{
    // The tool is there for the last check: the failing set-up at the end removes the stock but
    // must keep this one entry.
    engine->SetTool(EndMill(), 3);
    SetBox();
    Ardeval::qnvWorkpiece* previous = engine->GetWorkpiece();
    const std::uint64_t before = Counter();

    // These three calls are refused while their arguments are checked, before the set-up touches
    // anything. The same stock object therefore stays installed and the counter does not move.
    EXPECT_EQ(MessageOf([&] { engine->SetStockCylinder(10, 5, P3(0, 0, 0), P3(0, 0, 0), kNone, kNoneMax); }),
              L"Cannot define cylinder-stock with zero axis!");
    EXPECT_EQ(MessageOf([&] { engine->SetMesh(mesh_test::MeshPointer(), 0.0f, kNone, kNoneMax); }),
              L"Cannot process 0-pointer mesh in SetMesh!");
    // Caught by hand because this refusal also carries a code, which MessageOf does not return.
    try
    {
        engine->SetStockRevolved(cadcam::qn2dContour<float>(), 0, kNone, kNoneMax);
        ADD_FAILURE() << "an empty contour is refused";
    }
    catch (const Ardeval::qnArdevalException& error)
    {
        EXPECT_EQ(error.GetCode(), 3321);
        EXPECT_EQ(error.GetMessage(), L"SetStockRevolved: Could not process empty contour.");
    }
    EXPECT_EQ(engine->GetWorkpiece(), previous);
    EXPECT_EQ(Counter(), before);

    // A revolved stock the 3-axis model cannot hold fails inside the set-up:
    // no stock, the tools stay.
    cadcam::qn2dContour<float> contour;
    contour.AddGeometry(cadcam::qn2dContour<float>::GeometryPointer(
        new cadcam::qn2dLine<float>(cadcam::qnTPoint2d<float>(0, 0), cadcam::qnTPoint2d<float>(10, 5))));
    // Only the fact that it throws is checked, not the wording: MessageOf returns "<no exception>"
    // when the call goes through. The contour itself is valid, so the argument check lets it pass
    // and the failure comes after the old stock has been dropped.
    EXPECT_NE(MessageOf([&] { engine->SetStockRevolved(contour, 2, kNone, kNoneMax); }), L"<no exception>");
    EXPECT_FALSE(engine->HasStock());
    EXPECT_EQ(engine->GetSimulationList()->tools.GetCount(), 1u);
}

TEST_F(StockTest, MeshStockTakesTheInitialToleranceForTheUnsetValue)
{
    const mesh_test::MeshPointer box = mesh_test::BoxMesh(P3(0, 0, 0), P3(20, 20, 10));
    engine->SetInitialStockTolerance(0.05f);
    EXPECT_EQ(engine->GetInitialStockTolerance(), 0.05f);
    // 3e38f as the tolerance argument means unset, and the engine's initial tolerance of 0.05
    // takes its place.
    engine->SetMesh(box, 3e38f, kNone, kNoneMax);
    ASSERT_TRUE(engine->HasStock());
    EXPECT_FLOAT_EQ(engine->GetWorkpiece()->GetTolerance(), 0.05f);
    EXPECT_NEAR(engine->GetCurrentStockVolume(), 4000.0f, 50.0f);

    // A real value in the call wins over the initial tolerance, which is still 0.05 here.
    engine->SetMesh(box, 0.02f, kNone, kNoneMax);
    EXPECT_FLOAT_EQ(engine->GetWorkpiece()->GetTolerance(), 0.02f);
}

TEST_F(StockTest, OnlyTheOutermostCallIsRecorded)
{
    std::wostringstream text;
    engine->SetTextLog(misc::qnTxtOutputStreamPtr(&text));
    // The recording begins before the calls under test, so that the successful box and the refused
    // calls all end up in it.
    recordingtest::FlushedRecording log(*engine, "stock");
    using recordingtest::ThrownText;
    // The outer call is the one recorded: the box names SetStockCube, not
    // the set-up inside it; refused calls are recorded before their work.
    EXPECT_EQ("", ThrownText([&] { SetBox(); }));
    EXPECT_NE("", ThrownText([&] { engine->SetStockRevolved(cadcam::qn2dContour<float>(), 0, kNone, kNoneMax); }));
    EXPECT_EQ("Cannot process 0-pointer mesh in SetMesh!",
              ThrownText([&] { engine->SetMesh(mesh_test::MeshPointer(), 0.0f, kNone, kNoneMax); }));
    // Called by no public operation, the set-up records itself.
    EXPECT_EQ("", ThrownText([&] {
                  engine->SetStock(Ardeval::qnvInitStockCube(P3(0, 0, 0), P3(1, 1, 1)), 0.0f, kNone, kNoneMax);
              }));
    const std::vector<std::uint8_t> records = log.Records();
    std::size_t at = 0;
    EXPECT_EQ(61, recordingtest::Int32At(records, at));
    at += 4 + 24;
    EXPECT_EQ(163, recordingtest::Int32At(records, at));
    // Recording ends before the second engine opens the same path, so the replay reads a finished
    // file.
    engine->StopRecord();
    Ardeval::qnvEngine replay;
    replay.OpenRecord(misc::qnstring(log.Path()));
    // This step comes before the box, which is why SetStockCube is reported as step 2 on the next
    // line.
    replay.NextStep();
    EXPECT_EQ("2: SetStockCube", replay.NextStep().ToStdString());
    // The refused call was written down before it was checked, so the replay runs it with the same
    // empty contour and meets the same refusal.
    EXPECT_NE("", ThrownText([&] { replay.NextStep(); })) << "the empty profile is refused again";
    EXPECT_NE(text.str().find(L"qnvEngine::SetStockCube\n"), std::wstring::npos) << "the text log comes first";
    // The text stream is a local of this test, so the engine must let go of it before the test
    // returns.
    engine->SetTextLog(misc::qnTxtOutputStreamPtr(new misc::qnNullTxtOutputStream()));
}

// Memory the paging file is said to have: the stock alone exceeding it
// refuses the set-up.
class StockMemoryTest : public StockTest
{
protected:
    // As a member of the derived fixture it is constructed after the StockTest part and destroyed
    // before it. The figures set in a test hold until that test has ended.
    diagtest::FixedMemoryFigures figures;
};

TEST_F(StockMemoryTest, AStockBeyondThePagingFileLeavesNoStock)
{
    // The arguments are the total and the available size in bytes. With 1 GiB the first box fits,
    // so there is a stock for the refused set-up to lose.
    figures.SetPagingFile(1u << 30, 1u << 30);
    SetBox();
    ASSERT_TRUE(engine->HasStock());
    // With only 1024 bytes in total the estimate for the stock alone is larger than the whole
    // paging file. That is the case which refuses the set-up; a file that is merely full does not.
    figures.SetPagingFile(1024, 1024);
    EXPECT_EQ(MessageOf([&] { SetBox(); }),
              L"Velmor: Not enough main memory for stock model! Initialization canceled");
    EXPECT_FALSE(engine->HasStock()) << "an uninitialised stock is never installed";
    // Without a stock the two queries differ: GetWorkpiece throws, while the volume quietly
    // returns 0.
    EXPECT_THROW(engine->GetWorkpiece(), misc::qnException);
    EXPECT_EQ(engine->GetCurrentStockVolume(), 0.0f);
}

TEST_F(StockMemoryTest, ShortMemoryBelowTheTotalStillBuildsTheStock)
{
    // Used paging file plus the estimate past 85 percent (1) and past the total (2).
    const std::uint64_t total = 1u << 20;
    // The total is 1048576 bytes. With a tenth available about 90 percent is in use, already past
    // 85 percent before the stock is added. With 0 available any estimate goes past the total. The
    // stock by itself still fits into the total, so both set-ups go through.
    for (const std::uint64_t available : {std::uint64_t(total / 10), std::uint64_t(0)})
    {
        figures.SetPagingFile(total, available);
        SetBox();
        EXPECT_TRUE(engine->HasStock());
    }
}

TEST_F(StockMemoryTest, AdditiveWorkspaceBeyondThePagingFileIsRefusedOnlyWhenItIsARealBox)
{
    figures.SetPagingFile(100u << 20, 100u << 20);
    // At precision 1 this workspace needs about 100000 x 100000 = 10^10 nails. Even at one byte
    // each that is far beyond the 100 MiB given above, while the box of 20 x 20 x 10 fits easily.
    const P3 far(100000, 100000, 100);
    EXPECT_EQ(MessageOf([&] { engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), P3(0, 0, 0), far); }),
              L"Velmor: Not enough main memory for stock model in additive simulation mode! Initialization "
              L"canceled! Please, check additive space box!");
    EXPECT_FALSE(engine->HasStock());

    // Corners in the other order span every point: a real box.
    EXPECT_NE(MessageOf([&] { engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), kNoneMax, kNone); }),
              L"<no exception>");
    SetBox();
    // The six values are the lower corner followed by the upper one. An empty box must not have
    // its corners sorted, since sorting would turn it into the huge one refused above.
    EXPECT_EQ(engine->GetAdditiveWorkspace()[0], 3e38f) << "the empty box given stays empty";
    EXPECT_EQ(engine->GetAdditiveWorkspace()[5], -3e38f);

    // Flat on one axis, or two equal corners: no additive workspace.
    for (const P3& second : {P3(100000, 100000, 0), P3(0, 0, 0)})
    {
        engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), P3(0, 0, 0), second);
        ASSERT_TRUE(engine->HasStock());
        P3 lo;
        P3 hi;
        FieldBox(lo, hi);
        EXPECT_LT(hi.x, 30.0f);
    }
}

TEST_F(StockTest, ATwoDimensionalConstrainAreaKeepsTheStockHeight)
{
    // The -1 values show that the query leaves its arguments untouched when no area is set, so a
    // caller must look at the result before using them.
    float x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    EXPECT_FALSE(engine->GetConstrainArea(x0, y0, x1, y1));
    EXPECT_EQ(x0, -1.0f);
    EXPECT_EQ(y1, -1.0f);

    // The corners (10, 0) and (0, 5) are mixed on purpose. They come back sorted for each axis, as
    // (0, 0) and (10, 5).
    engine->SetConstrainArea(true, 10, 0, 0, 5);
    ASSERT_TRUE(engine->GetConstrainArea(x0, y0, x1, y1));
    EXPECT_EQ(x0, 0.0f);
    EXPECT_EQ(y0, 0.0f);
    EXPECT_EQ(x1, 10.0f);
    EXPECT_EQ(y1, 5.0f);

    SetBox();
    P3 lo;
    P3 hi;
    engine->GetCurrentStockBoundingBox(lo, hi);
    EXPECT_NEAR(lo.z, 0.0f, 1e-3f);
    EXPECT_NEAR(hi.z, 10.0f, 1e-3f) << "the area bounds X and Y only";
    // The slack is half a nail at the default spacing of 1. The area cuts the 20 x 20 box down to
    // 10 x 5, which at height 10 leaves a volume of 500.
    EXPECT_LE(hi.x, 10.5f);
    EXPECT_LE(hi.y, 5.5f);
    EXPECT_NEAR(engine->GetCurrentStockVolume(), 10.0f * 5.0f * 10.0f, 10.0f);

    // Switching the area off ignores the coordinates passed along. As with the precision, the
    // stock regains its full width only with the next set-up.
    engine->SetConstrainArea(false, 10, 0, 0, 5);
    EXPECT_FALSE(engine->GetConstrainArea(x0, y0, x1, y1));
    SetBox();
    engine->GetCurrentStockBoundingBox(lo, hi);
    EXPECT_NEAR(hi.x, 20.0f, 1e-3f);
}

TEST_F(StockTest, StockBoxIsRecomputedExactlyWhenTheCounterMoved)
{
    P3 lo;
    P3 hi;
    engine->GetCurrentStockBoundingBox(lo, hi);
    // With no stock both queries return the empty box, whose minimum lies above its maximum.
    // Joining it with a real box leaves the real one unchanged.
    EXPECT_EQ(lo, kNone);
    EXPECT_EQ(hi, kNoneMax);
    engine->GetWorkpieceBoundingBox(lo, hi);
    EXPECT_EQ(lo, kNone);
    EXPECT_EQ(hi, kNoneMax);

    SetBox();
    engine->GetCurrentStockBoundingBox(lo, hi);
    EXPECT_NEAR(hi.z, 10.0f, 1e-3f);
    // Lower every nail behind the engine's back: the cached box stands.
    auto* stock = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(engine->GetWorkpiece());
    ASSERT_NE(stock, nullptr);
    // Nail heights are measured from the origin of the field, so the world height 4 has to be
    // written as 4 - base. The minimum makes sure that nails are only lowered, never raised.
    const float base = stock->GetFieldOrigin().z;
    for (Ardeval::qnvSurfaceElement& nail : stock->GetHeightField().GetElements())
        nail.height = std::min(nail.height, 4.0f - base);
    engine->GetCurrentStockBoundingBox(lo, hi);
    EXPECT_NEAR(hi.z, 10.0f, 1e-3f);
    // The cached box is renewed only when the counter has moved. Code that changes nails directly
    // must therefore raise it, or readers keep getting the old box, here 10 high instead of 4.
    ++*engine->GetStockChangeCounter();
    engine->GetCurrentStockBoundingBox(lo, hi);
    EXPECT_NEAR(hi.z, 4.0f, 1e-3f);

    // The field's box is its origin plus its size, so the lowered nails have no part in it.
    engine->GetWorkpieceBoundingBox(lo, hi);
    EXPECT_EQ(lo, stock->GetFieldOrigin());
    EXPECT_EQ(hi, stock->GetFieldOrigin() + stock->GetSize());
}

namespace
{
// Counts the two notifications and does nothing else; the overrides do not call the base class, so
// no comparison takes place.
class CountingComparison : public Ardeval::qnvTargetComparisonHandler
{
public:
    void Reset() override { ++resets; }
    void ClearLists() override { ++clears; }
    int resets = 0;
    int clears = 0;
};
} // namespace

TEST_F(StockTest, StockChangesRaiseTheCounterAndWidenTheModifiedRegion)
{
    // The engine's holder takes ownership. The raw pointer is kept only to read the counts and is
    // valid as long as the holder keeps this handler.
    auto* comparison = new CountingComparison();
    engine->GetTargetComparisonHandler() =
        misc::qnAutoPointer<Ardeval::qnvTargetComparisonHandler>(comparison);
    engine->SetMesh(mesh_test::BoxMesh(P3(0, 0, 0), P3(20, 20, 10)), 0.0f, kNone, kNoneMax);
    EXPECT_EQ(comparison->clears, 1);

    const std::uint64_t before = Counter();
    // A region as constructed is empty. Reporting it moves neither the counter nor the modified
    // region, which is still uninitialized on a new stock.
    engine->OnStockModified(Ardeval::qnvStockChangeRegion(), true);
    EXPECT_EQ(Counter(), before) << "an empty region changes nothing";
    EXPECT_FALSE(engine->GetWorkpiece()->GetModifiedRegion().IsInitialized());

    Ardeval::qnvStockChangeRegion region;
    region.minCorner[0] = 1;
    region.minCorner[1] = 2;
    region.minCorner[2] = 3;
    region.maxCorner[0] = 4;
    region.maxCorner[1] = 5;
    region.maxCorner[2] = 6;
    engine->OnStockModified(region, true);
    EXPECT_EQ(Counter(), before + 1);

    // A rotational change about Z from z = 7 to 8 out to radius 9.
    Ardeval::qnvStockChangeRegion turned;
    // Index 0 is the position along the turning axis and index 1 the radius. The change sweeps a
    // full turn, so the larger distance from the axis, 9 rather than 2, sets the extent across it.
    turned.rotationalMin[0] = 7;
    turned.rotationalMin[1] = -2;
    turned.rotationalMax[0] = 8;
    turned.rotationalMax[1] = 9;
    turned.turningAxis = 2;
    engine->OnStockModified(turned, false);
    EXPECT_EQ(Counter(), before + 2);
    const cadcam::qn3dBoundingBox<float>& modified = engine->GetWorkpiece()->GetModifiedRegion();
    // The turned region becomes the box (-9, -9, 7) to (9, 9, 8). Joined with the earlier (1, 2,
    // 3) to (4, 5, 6) it keeps z = 3 from the first change and takes everything else from the
    // second.
    EXPECT_EQ(modified.min, P3(-9, -9, 3));
    EXPECT_EQ(modified.max, P3(9, 9, 8));
    EXPECT_EQ(comparison->resets, 3);
}

TEST_F(StockTest, CylinderStockHoldsTheCylindersVolume)
{
    engine->SetPrecision(0.1f);
    // The axis vector has length 2 but gives only the direction: the top is expected at z = 10,
    // not 20.
    engine->SetStockCylinder(10, 5, P3(10, 10, 0), P3(0, 0, 2), kNone, kNoneMax);
    const float exact = 3.14159265f * 25.0f * 10.0f;
    // Nails are whole cells of 0.1 x 0.1: the rim costs at most one cell deep.
    EXPECT_NEAR(engine->GetCurrentStockVolume(), exact, 2.0f * 3.14159265f * 5.0f * 0.1f * 10.0f);
    P3 lo;
    P3 hi;
    engine->GetCurrentStockBoundingBox(lo, hi);
    // Centre 10 and radius 5 give 5 and 15 as the limits. Each may be off by one cell of 0.1, with
    // a little room for rounding.
    EXPECT_NEAR(lo.x, 5.0f, 0.11f);
    EXPECT_NEAR(hi.y, 15.0f, 0.11f);
    EXPECT_NEAR(hi.z, 10.0f, 1e-3f);
    EXPECT_FALSE(engine->IsStockRotational()) << "a 3-axis stock, even a cylinder along Z";
}

TEST_F(StockTest, AnAdditiveWorkspaceEqualToTheBoxGivesTheSameStock)
{
    SetBox();
    const int nailsX = engine->GetWorkpiece()->GetNailCountX();
    const float volume = engine->GetCurrentStockVolume();
    // The workspace corners are given in falling order and must be sorted first, so index 3, the
    // largest X, reads 20. A workspace that adds nothing must not shift the grid, hence the exact
    // comparisons of nail count and volume.
    engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), P3(20, 20, 10), P3(0, 0, 0));
    EXPECT_EQ(engine->GetWorkpiece()->GetNailCountX(), nailsX);
    EXPECT_EQ(engine->GetCurrentStockVolume(), volume);
    EXPECT_EQ(engine->GetAdditiveWorkspace()[3], 20.0f);

    // A larger workspace widens the field; the material stays the box's
    // (within a nail column of the finer grid).
    engine->SetPrecision(0.1f);
    SetBox();
    const float fineVolume = engine->GetCurrentStockVolume();
    const int fineNailsX = engine->GetWorkpiece()->GetNailCountX();
    // The workspace reaches from -10 to 20 in X, so the field is 30 wide instead of 20. At a
    // spacing of 0.1 that is roughly 300 nails instead of 200, and the added ones must carry no
    // material.
    engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), P3(-10, 0, 0), P3(20, 20, 10));
    EXPECT_GT(engine->GetWorkpiece()->GetNailCountX(), fineNailsX);
    // The wider grid may place its nails differently against the side of the box. One column 0.1
    // wide, 20 long and 10 high makes a difference of 20.
    EXPECT_NEAR(engine->GetCurrentStockVolume(), fineVolume, 0.1f * 20.0f * 10.0f);
    P3 lo;
    P3 hi;
    engine->GetCurrentStockBoundingBox(lo, hi);
    EXPECT_NEAR(lo.x, 0.0f, 0.11f);
    EXPECT_NEAR(hi.x, 20.0f, 0.11f);
}

TEST_F(StockTest, ChangesReportedWithoutAStockOnlyMoveTheCounter)
{
    Ardeval::qnvStockChangeRegion region;
    // One coordinate is enough to make this region differ from an empty one. The report has to
    // work with no stock present: the counter still moves, and there is no workpiece whose
    // modified region could be widened.
    region.maxCorner[0] = 1;
    const std::uint64_t before = Counter();
    engine->OnStockModified(region, true);
    EXPECT_EQ(Counter(), before + 1);
    EXPECT_FALSE(engine->HasStock());
}
// An open terrain patch becomes a stock from its lowest point up to the
// patch: the same stock as that of the patch closed by walls and a bottom.
namespace
{
using F3 = cadcam::qnTPoint3d<float>;
// 21 points on each side make 20 cells of 1 mm, which gives 441 points and 2 x 20 x 20 = 800
// triangles.
constexpr int kPatchN = 21;

// A wavy terrain patch over [0, 20] x [0, 20] on a 1 mm grid, open all round.
void TerrainPatch(cadcam::qnTMesh<float>::PointVector& points, cadcam::qnTMesh<float>::TriangleVector& triangles)
{
    for (int j = 0; j < kPatchN; ++j)
        for (int i = 0; i < kPatchN; ++i)
            points.emplace_back(float(i), float(j),
                                5.0f + 2.0f * std::sin(float(i) / 4.0f) * std::cos(float(j) / 5.0f));
    for (int j = 0; j + 1 < kPatchN; ++j)
        for (int i = 0; i + 1 < kPatchN; ++i)
        {
            // Points are stored row by row with X running fastest, so point (2, 1) has the index 1
            // * 21 + 2 = 23. The tests that build on the patch must use the same formula.
            const auto v = [](int a, int b) { return std::uint32_t(b * kPatchN + a); };
            // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and run
            // counterclockwise seen from above, which matches the upward normal.
            triangles.emplace_back(v(i, j), v(i + 1, j), v(i + 1, j + 1), F3(0, 0, 1));
            triangles.emplace_back(v(i, j), v(i + 1, j + 1), v(i, j + 1), F3(0, 0, 1));
        }
}
} // namespace

TEST_F(StockTest, TryMeshRepairClosesAnOpenTerrainPatch)
{
    WriteIni("[DebugEngine]\nTryMeshRepair=1\n");
    RecreateEngine();
    cadcam::qnTMesh<float>::PointVector points;
    cadcam::qnTMesh<float>::TriangleVector triangles;
    constexpr int kN = kPatchN;
    TerrainPatch(points, triangles);
    float deepest = 3e38f;
    for (const F3& p : points)
        deepest = std::min(deepest, p.z);
    misc::qnAutoPointer<cadcam::qnTMesh<float>> patch(
        new cadcam::qnTMesh<float>(points, triangles, measures::qnUnitsFactory::Millimeters));
    engine->SetMesh(patch, 0.05f, kNone, kNoneMax);
    ASSERT_TRUE(engine->HasStock());
    // Kept as a number because the engine, and this stock with it, is replaced before the closed
    // solid is built.
    const double repaired = engine->GetCurrentStockVolume();

    // The same solid closed by the test itself: walls under every border edge
    // and a bottom at the lowest z, set without the repair.
    const auto v = [](int a, int b) { return std::uint32_t(b * kN + a); };
    // The 4 x 20 border edges run counterclockwise seen from above. The direction matters: the two
    // wall triangles built from each edge face outwards only if the edges go round this way.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> border;
    for (int i = 0; i + 1 < kN; ++i)
    {
        border.emplace_back(v(i, 0), v(i + 1, 0));
        border.emplace_back(v(kN - 1, i), v(kN - 1, i + 1));
        border.emplace_back(v(i + 1, kN - 1), v(i, kN - 1));
        border.emplace_back(v(0, i + 1), v(0, i));
    }
    cadcam::qnTMesh<float>::PointVector closedPoints = points;
    cadcam::qnTMesh<float>::TriangleVector closedTriangles = triangles;
    // Each point gets a twin at the lowest z, and the twin of point k has the index base + k.
    // Walls and bottom can therefore reuse the indices of the patch.
    const std::uint32_t base = std::uint32_t(closedPoints.size());
    for (const F3& p : points)
        closedPoints.emplace_back(p.x, p.y, deepest);
    for (const auto& e : border)
    {
        closedTriangles.emplace_back(e.first, base + e.first, e.second, F3(0, 0, 0));
        closedTriangles.emplace_back(e.second, base + e.first, base + e.second, F3(0, 0, 0));
    }
    for (int j = 0; j + 1 < kN; ++j)
        for (int i = 0; i + 1 < kN; ++i)
        {
            // The bottom uses the same diagonals as the patch but the opposite winding, so that it
            // faces down and the solid is closed with consistent sides.
            closedTriangles.emplace_back(base + v(i, j), base + v(i + 1, j + 1), base + v(i + 1, j),
                                         F3(0, 0, -1));
            closedTriangles.emplace_back(base + v(i, j), base + v(i, j + 1), base + v(i + 1, j + 1),
                                         F3(0, 0, -1));
        }
    // The repair is switched off so that this solid is taken as it was built. Both engines are new
    // and keep the default precision, so the two volumes come from the same spacing and may differ
    // by 0.2 percent.
    WriteIni("[DebugEngine]\nTryMeshRepair=0\n");
    RecreateEngine();
    engine->SetMesh(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(
                        closedPoints, closedTriangles, measures::qnUnitsFactory::Millimeters)),
                    0.05f, kNone, kNoneMax);
    ASSERT_TRUE(engine->HasStock());
    const double closed = engine->GetCurrentStockVolume();
    EXPECT_NEAR(repaired, closed, 0.002 * closed);
}
// The same open patch as an STL file, read back and set with the repair: under
// the patch every Z nail holds material from the patch's lowest point up to
// the patch, as a vertical ray through the repaired mesh finds it (every 10th
// nail, both stock models); along X it runs between the repair's curtains.
TEST_F(StockTest, TryMeshRepairFillsTheNailsUnderAnOpenTerrainStlFromItsLowestPointUp)
{
    cadcam::qnTMesh<float>::PointVector points;
    cadcam::qnTMesh<float>::TriangleVector triangles;
    TerrainPatch(points, triangles);
    const std::string path = ::testing::TempDir() + "open_terrain_patch.stl";
    const qnFileName file{misc::qnstring(path)};
    cadcam::WriteMeshToSTLFile<float>(
        file, cadcam::qnTMesh<float>(points, triangles, measures::qnUnitsFactory::Millimeters), true, false, true);
    // Reads a new mesh on each call. CloseOpenMesh changes the mesh it is given, so the one
    // repaired for the oracle must not be passed to the engine, which has to start from the open
    // patch.
    const auto readBack = [&]
    {
        misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh(
            new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Millimeters));
        cadcam::STLHeaderColor color;
        cadcam::ReadMeshFromSTLFile<float>(file, *mesh, color, false, false);
        return mesh;
    };
    const misc::qnAutoPointer<cadcam::qnTMesh<float>> repaired = readBack();
    // The triangle count must survive the trip through the file, because the next check takes any
    // growth as the work of the repair.
    ASSERT_EQ(triangles.size(), repaired->GetTriangles().size());
    Ardeval::qnvMeshRepair().CloseOpenMesh(repaired);
    ASSERT_GT(repaired->GetTriangles().size(), triangles.size()) << "the repair hangs curtains";
    std::vector<oracle::Triangle3> oracleTriangles;
    for (std::size_t t = 0; t < repaired->GetNumberOfTriangles(); ++t)
    {
        oracle::Triangle3 tri;
        for (std::size_t k = 0; k < 3; ++k)
        {
            const F3& p = repaired->GetTriangleVertex(t, k);
            tri[k] = {double(p.x), double(p.y), double(p.z)};
        }
        oracleTriangles.push_back(tri);
    }
    float deepest = 3e38f;
    for (const F3& p : points)
        deepest = std::min(deepest, p.z);
    // The vertical curtains are never crossed: one crossing, the patch.
    const auto top = [&](double x, double y)
    {
        const std::vector<double> crossings = oracle::RayCrossings(oracleTriangles, 2, x, y);
        EXPECT_EQ(1u, crossings.size()) << "at (" << x << ", " << y << ")";
        return crossings.empty() ? 0.0 : crossings.back();
    };
    // Leaves out a strip of 0.5 along the border, where a vertical ray would run close to a
    // curtain and a nail could fall on either side of it.
    const auto underThePatch = [](double x, double y) { return x > 0.5 && x < 19.5 && y > 0.5 && y < 19.5; };

    // Each model gets a new engine, which starts with the default model and precision again. Both
    // must therefore be set after RecreateEngine and before the mesh.
    for (const std::int32_t model : {3, 1})
    {
        SCOPED_TRACE(model);
        WriteIni("[DebugEngine]\nTryMeshRepair=1\n");
        RecreateEngine();
        engine->ForceDataModel(model);
        engine->SetPrecision(0.1f);
        engine->SetMesh(readBack(), 0.05f, kNone, kNoneMax);
        ASSERT_TRUE(engine->HasStock());
        // A nail may join points that lie closer together than its merge tolerance, so its ends
        // can be off by that much. The small addition covers float rounding.
        const float tolerance = engine->GetWorkpiece()->GetNailPointMergeTolerance() + 1e-4f;
        int checked = 0;
        int wrong = 0;
        // Every 10th nail of a grid; `differs` says nothing for a nail it
        // leaves out, else describes how the nail is wrong (empty: right).
        const auto everyTenth = [&](const auto& su, const auto& sv, const auto& differs)
        {
            // The counter runs through the grid row by row and is split into column and row. With
            // 201 nails in a row, k = 210 is column 9 of row 1, so the sampled columns shift from
            // row to row instead of repeating.
            for (int k = 0; k < su.count * sv.count; k += 10)
            {
                const int i = k % su.count, j = k / su.count;
                const std::optional<std::string> text =
                    differs(i, j, su.origin + float(i) * su.spacing, sv.origin + float(j) * sv.spacing);
                if (!text)
                    continue;
                ++checked;
                // The order of the conditions matters: a wrong nail is counted first, and only
                // then does the limit of five decide whether it is printed. The final check still
                // sees the full number.
                if (!text->empty() && ++wrong <= 5)
                    ADD_FAILURE() << "nail (" << i << ", " << j << "): " << *text;
            }
        };
        if (model == 3)
        {
            // A cast to a reference throws when the stock is of another class, so a wrong model
            // ends the test here.
            auto& stock = dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*engine->GetWorkpiece());
            const Ardeval::qnvListSurface& z = stock.GetSurface(2);
            everyTenth(z.GetScalingU(), z.GetScalingV(),
                       [&](int i, int j, double x, double y) -> std::optional<std::string>
                       {
                           if (!underThePatch(x, y))
                               return std::nullopt;
                           oracle::NailIntervalOracle expected;
                           // Nails store their points relative to the base offset of the surface,
                           // so both ends of the expected interval are shifted in the same way.
                           expected.Add(deepest - z.GetBaseOffset(), float(top(x, y)) - z.GetBaseOffset());
                           return expected.MaterialDiffersBeyond(*z.GetNail(i, j), tolerance);
                       });
            // Along X the material runs from curtain to curtain under the
            // patch: the ray's crossings with the repaired mesh, by parity.
            const Ardeval::qnvListSurface& xs = stock.GetSurface(0);
            everyTenth(xs.GetScalingU(), xs.GetScalingV(),
                       [&](int i, int j, double y, double zz) -> std::optional<std::string>
                       {
                           // Rays near the two Y borders would graze the curtains, and rays within
                           // 0.05 of the lowest point would graze their lower edge, where the
                           // parity of the crossings is unreliable.
                           if (y < 0.5 || y > 19.5 || zz < deepest + 0.05)
                               return std::nullopt;
                           oracle::NailIntervalOracle expected;
                           // The patch waves between 3 and 7, so a ray at z = 6, for example, can
                           // leave one hill and enter the next. Each stretch inside becomes an
                           // interval of its own.
                           for (const auto& in : oracle::RayIntervals(oracleTriangles, 0, y, zz, 0.0))
                               expected.Add(float(in.first) - xs.GetBaseOffset(), float(in.second) - xs.GetBaseOffset());
                           return expected.MaterialDiffersBeyond(*xs.GetNail(i, j), tolerance);
                       });
        }
        else
        {
            auto& stock = dynamic_cast<Ardeval::qnvFieldWorkpiece&>(*engine->GetWorkpiece());
            const float base = stock.GetFieldOrigin().z;
            EXPECT_NEAR(deepest, base, tolerance) << "the height field starts at the lowest point";
            everyTenth(stock.GetXYScalings()[0], stock.GetXYScalings()[1],
                       [&](int i, int j, double x, double y) -> std::optional<std::string>
                       {
                           if (!underThePatch(x, y))
                               return std::nullopt;
                           // A height field stores a single height above its origin, so only the
                           // top is compared here. The lower end was checked once for the whole
                           // field above.
                           const double expected = top(x, y) - base;
                           const float height = stock.GetNailHeight(i, j);
                           return std::fabs(height - expected) > tolerance
                                      ? "expected " + std::to_string(expected) + ", got " + std::to_string(height)
                                      : std::string();
                       });
        }
        EXPECT_EQ(0, wrong);
        // Guards against a run that passes because nearly all nails were left out. At a spacing of
        // 0.1 the patch has about 201 x 201 nails, so about 4040 are sampled and about 3600 of
        // them lie inside the border strip.
        EXPECT_GT(checked, 3000);
    }
    std::remove(path.c_str());
}
} // namespace engine_stock_test
