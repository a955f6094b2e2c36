// The stock model settings the next set-up reads and the queries of the
// current stock.
#include "RecordingWorkpiece.h"
#include "engine/EngineStockTestSupport.h"

#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dPolyLine.h>
#include <misc/qnException.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace engine_stock_settings_test
{
using Ardeval::qnvEngine;
using namespace enginetest;

namespace
{
using StockSettingsTest = enginetest::StockEngineTest;
} // namespace

// A new engine must answer these queries without a stock: both volumes read 0 and the auxiliary
// data is null, with no exception. The comparisons are exact because these values are set or
// returned as they are, not computed.
TEST_F(StockSettingsTest, NewEngineHasTheSettingDefaults)
{
    EXPECT_EQ(engine->GetDataModel(), 1);
    EXPECT_EQ(engine->GetPrecision(), 1.0f);
    // 3e38f marks the tolerance as unset. The set-up then works one out from the size of the
    // field.
    EXPECT_EQ(engine->GetInitialStockTolerance(), 3e38f);
    EXPECT_FALSE(engine->GetCheckStock());
    EXPECT_FALSE(engine->IsStockRotational());
    EXPECT_EQ(engine->GetInitialStockVolume(), 0.0f);
    EXPECT_EQ(engine->GetCurrentStockVolume(), 0.0f);
    EXPECT_EQ(engine->GetStockAuxiliaryData(), nullptr);
}

TEST_F(StockSettingsTest, SettersWriteTheirLogLines)
{
    std::wostringstream text;
    // The log pointer refers to a stream on this test's stack, so the last line of the test gives
    // the engine another log before the stream goes out of scope.
    engine->SetTextLog(misc::qnTxtOutputStreamPtr(&text));
    engine->ForceDataModel(3);
    engine->SetPrecision(0.25f);
    engine->SetConstrainArea(true, 0, 0, 1, 1); // no log line
    engine->SetStockCylinder(12.5f, 3, P3(0, 0, 0), P3(0, 0, 1), kNone, kNoneMax);
    // The whole text is compared, so this also pins the order of the lines, the silence of
    // SetConstrainArea and that the cylinder's set-up adds no second line. Default stream
    // formatting prints the radius 3 without decimals.
    EXPECT_EQ(text.str(), L"qnvEngine::ForceDataModel WorkpieceRepresentation=3\n"
                          L"qnvEngine::SetPrecision fPrecision=0.25\n"
                          L"qnvEngine::SetStockCylinder height=12.5 radius=3\n");
    engine->SetTextLog(misc::qnTxtOutputStreamPtr(new misc::qnNullTxtOutputStream()));
}

TEST_F(StockSettingsTest, PrecisionTakesEffectAtTheNextSetUp)
{
    SetBox();
    // The box is 20 wide and nails stand on both borders, so spacing 1 gives 20 / 1 + 1 = 21 nails
    // and spacing 0.5 gives 20 / 0.5 + 1 = 41.
    EXPECT_EQ(engine->GetWorkpiece()->GetNailCountX(), 21);
    engine->SetPrecision(0.5f);
    EXPECT_EQ(engine->GetPrecision(), 0.5f);
    EXPECT_EQ(engine->GetWorkpiece()->GetNailCountX(), 21) << "the current stock is not rebuilt";
    SetBox();
    EXPECT_EQ(engine->GetWorkpiece()->GetNailCountX(), 41);
    EXPECT_EQ(engine->GetWorkpiece()->GetRequestedPrecision(), 0.5f);
}

TEST_F(StockSettingsTest, InitialVolumeStaysWhileTheCurrentVolumeFollowsTheStock)
{
    auto* stock = new stocktest::RecordingWorkpiece();
    engine->GetStockHolder() = Ardeval::qnvEngineInterface::WorkpieceHolder(stock);
    // The volume has to be in place before the initialization, and it equals the cube's 2 x 6 x 10
    // = 120. The 80 written afterwards may show up only in the current volume.
    stock->volume = 120.0f;
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P3(0, 0, 0), P3(2, 6, 10)), 0.0f,
                                  cadcam::qn3dBoundingBox<float>(), 1.0f, cadcam::qn3dBoundingBox<float>());
    stock->volume = 80.0f;
    EXPECT_EQ(engine->GetInitialStockVolume(), 120.0f);
    EXPECT_EQ(engine->GetCurrentStockVolume(), 80.0f);

    int data = 0;
    stock->SetAuxiliaryData(&data);
    EXPECT_EQ(engine->GetStockAuxiliaryData(), &data);
}

TEST_F(StockSettingsTest, InitialStockToleranceReachesTheCurrentStock)
{
    SetBox();
    const float before = engine->GetWorkpiece()->GetTolerance();
    // Unlike the precision, the tolerance is passed on to the stock that already exists, so no new
    // set-up is needed before it is read back.
    engine->SetInitialStockTolerance(0.125f);
    EXPECT_EQ(engine->GetInitialStockTolerance(), 0.125f);
    EXPECT_FLOAT_EQ(engine->GetWorkpiece()->GetTolerance(), 0.125f);
    EXPECT_LT(before, 0.125f);
    // The unset value asks for a thousandth of the largest field size.
    engine->SetInitialStockTolerance(3e38f);
    const P3& size = engine->GetWorkpiece()->GetSize();
    EXPECT_FLOAT_EQ(engine->GetWorkpiece()->GetTolerance(), 0.001f * std::max({size.x, size.y, size.z}));
}

TEST_F(StockSettingsTest, RotationIsAskedOnlyOfAThreeDirectionStockAboutTheRotaryAxis)
{
    // A static local can be used by the lambda below without a capture. It records the axis handed
    // to the hook, and -1 means the hook was not called.
    static std::int32_t askedAxis = -1;
    // The hook is a static member shared by all engines, so its former value is kept and put back
    // before the test ends.
    const auto saved = Ardeval::qnvTurningSpindleState::isRotational;
    Ardeval::qnvTurningSpindleState::isRotational = [](Ardeval::qnvWorkpiece&, std::int32_t axis)
    {
        askedAxis = axis;
        return true;
    };
    engine->SetStockCylinder(10, 5, P3(0, 0, 0), P3(0, 0, 1), kNone, kNoneMax);
    // Reset after the set-up, so that a question asked during the set-up is not mistaken for one
    // asked by IsStockRotational.
    askedAxis = -1;
    EXPECT_FALSE(engine->IsStockRotational()) << "a 3-axis stock is never rotational";
    EXPECT_EQ(askedAxis, -1);

    engine->ForceDataModel(2);
    engine->SetStockCylinder(10, 5, P3(0, 0, 0), P3(0, 0, 1), kNone, kNoneMax);
    // Read after the set-up, because the detection that runs there can move the rotary axis when
    // the hook answers true.
    const std::int32_t axis = engine->GetTurningRotaryAxis();
    EXPECT_TRUE(engine->IsStockRotational());
    EXPECT_EQ(askedAxis, axis);
    Ardeval::qnvTurningSpindleState::isRotational = saved;
    // The same stock now gets the other answer, so the result is asked for on each query and not
    // remembered from the one before.
    EXPECT_FALSE(engine->IsStockRotational());
}

TEST_F(StockSettingsTest, RotationalProfilesNeedAThreeDirectionStock)
{
    const struct
    {
        std::function<void()> call;
        std::wstring unsupported;
    } cases[] = {
        {[&] { engine->GetRotationalProfile(0.1f); },
         L"GetRotationalProfile() called for unsupported data-model. Please use 5axis-model!"},
        {[&] { engine->GetRotationalProfileLinearized(0.1f); },
         L"GetRotationalProfileLinearized() called for unsupported data-model. Please use 5axis-model!"},
    };
    // Without a stock both calls report the missing workpiece. The complaint about the data model
    // comes only once a stock of the default model 1 exists.
    for (const auto& c : cases)
        EXPECT_EQ(MessageOf(c.call), L"Velmor: Active workpiece is not initialized!");
    SetBox();
    for (const auto& c : cases)
        EXPECT_EQ(MessageOf(c.call), c.unsupported);
}

TEST_F(StockSettingsTest, CheckStockReachesAThreeDirectionStockAtOnce)
{
    engine->ForceDataModel(3);
    SetBox();
    Ardeval::qnvExtFieldWorkpiece* stock = engine->GetExtFieldWorkpiece();
    ASSERT_NE(stock, nullptr);
    EXPECT_FALSE(stock->GetCheckStock());
    // The setter writes the engine's parameter and the switch of the current stock together. A
    // set-up is not needed in between, so the pointer taken above stays valid for the checks.
    engine->SetCheckStock(true);
    EXPECT_TRUE(engine->GetCheckStock());
    EXPECT_TRUE(stock->GetCheckStock());
    engine->SetCheckStock(false);
    EXPECT_FALSE(stock->GetCheckStock());
    const float volume = engine->GetCurrentStockVolume();
    // Repairing an intact box must leave its volume exactly as it was, hence the comparison
    // without a tolerance.
    engine->RepairStock();
    EXPECT_EQ(engine->GetCurrentStockVolume(), volume);
}
} // namespace engine_stock_settings_test
