// The remaining stock height over a region: measured on the 3-axis stock
// against the nail tops the region holds, refused without a stock.
#include "engine/EngineStockTestSupport.h"
#include "RecordingTestSupport.h"

#include <qnArdevalCore/engine/qnArdevalException.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <cadcam/qn3dPolyLine.h>

#include <gtest/gtest.h>

#include <vector>

namespace enginetest
{
namespace engine_remaining_stock_test
{
namespace
{
using Lines = std::vector<cadcam::qn3dPolyLine<float>>;

cadcam::qn3dPolyLine<float> Square(float x0, float y0, float x1, float y1)
{
    cadcam::qn3dPolyLine<float> line;
    for (const P3& p : {P3(x0, y0, 0), P3(x1, y0, 0), P3(x1, y1, 0), P3(x0, y1, 0), P3(x0, y0, 0)})
        line.AddPoint(p);
    return line;
}

class RemainingStockTest : public StockEngineTest
{
protected:
    // A 20 x 20 box of height 10 whose nails in x < 10 are lowered to 4.
    void SetSteppedBox()
    {
        engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), kNone, kNoneMax);
        auto* field = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(engine->GetWorkpiece());
        ASSERT_NE(field, nullptr);
        const auto& sx = field->GetHeightField().GetScalingX();
        for (int j = 0; j < field->GetNailCountY(); ++j)
            for (int i = 0; i < field->GetNailCountX(); ++i)
                if (sx.GetCoordinate(i) < 10.0f)
                    field->GetNail(i, j).height = 4.0f;
    }
};

TEST_F(RemainingStockTest, IsTheHighestNailTopInsideTheRegion)
{
    SetSteppedBox();
    struct Case
    {
        const char* name;
        float x0, y0, x1, y1;
        float offset;
        float height;
        bool inHigh;
    };
    const Case cases[] = {{"low half", 2, 2, 8, 8, 0.0f, 4.0f, false},
                          {"high half", 12, 2, 18, 8, 0.0f, 10.0f, true},
                          {"both halves", 2, 2, 18, 8, 0.0f, 10.0f, true},
                          {"offset plane", 2, 2, 8, 8, 3.0f, 1.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float offset = c.offset;
        P3 position(-1, -1, -1);
        const float height = engine->GetRemainingStockHeight(P3(0, 0, 1), offset,
                                                             Lines{Square(c.x0, c.y0, c.x1, c.y1)}, position);
        EXPECT_NEAR(height, c.height, 1e-4f);
        EXPECT_NEAR(position.z, c.offset + c.height, 1e-4f) << "the nail top that reaches it";
        EXPECT_GE(position.x, c.x0 - 1e-4f);
        EXPECT_LE(position.x, c.x1 + 1e-4f);
        EXPECT_EQ(position.x >= 10.0f, c.inHigh);
    }
}

TEST_F(RemainingStockTest, ARegionBesideTheStockFindsNothingAndKeepsThePosition)
{
    SetSteppedBox();
    float offset = 0.0f;
    P3 position(7, 8, 9);
    EXPECT_EQ(engine->GetRemainingStockHeight(P3(0, 0, 1), offset, Lines{Square(30, 30, 40, 40)}, position),
              -3e38f);
    EXPECT_EQ(position, P3(7, 8, 9));
}

TEST_F(RemainingStockTest, IsRefusedWithoutAStockAndRecordedWithIt)
{
    float offset = 0.0f;
    P3 position;
    EXPECT_EQ(MessageOf([&] { engine->GetRemainingStockHeight(P3(0, 0, 1), offset, Lines{}, position); }),
              L"Velmor: Active workpiece is not initialized!");
    SetSteppedBox();
    recordingtest::FlushedRecording log(*engine, "remaining");
    EXPECT_EQ(MessageOf([&] { engine->GetRemainingStockHeight(P3(0, 0, 1), offset, Lines{Square(2, 2, 8, 8)}, position); }),
              L"<no exception>");
    EXPECT_EQ(252, log.FirstOpcode());
    engine->StopRecord();
}

TEST_F(RemainingStockTest, BindingMakesTheEngineTheStocksOwnerAndHandsOverTheProgressHandler)
{
    SetSteppedBox();
    Ardeval::qnvWorkpiece& stock = *engine->GetWorkpiece();
    stock.SetOwner(nullptr);
    stock.SetProgressHandler(nullptr);
    float offset = 0.0f;
    P3 position;
    engine->GetRemainingStockHeight(P3(0, 0, 1), offset, Lines{Square(2, 2, 8, 8)}, position);
    EXPECT_EQ(stock.GetOwner(), static_cast<Ardeval::qnvEngineInterface*>(engine.get()));
    EXPECT_EQ(stock.GetProgressHandler(), engine->GetProgressHandler());
    EXPECT_NE(stock.GetCallbacks(), nullptr);

    // A stock that outlives its engine keeps no record of it.
    const misc::qnAutoPointer<Ardeval::qnvWorkpiece> kept = engine->GetStockHolder();
    engine.reset();
    EXPECT_EQ(kept->GetCallbacks(), nullptr);
}
} // namespace
} // namespace engine_remaining_stock_test
} // namespace enginetest
