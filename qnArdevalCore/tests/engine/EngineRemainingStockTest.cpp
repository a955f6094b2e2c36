// The remaining stock height over a region: measured on the 3-axis stock
// against the nail tops the region holds, on the three-direction stock
// against a brute-force walk over every nail end point of its three fields,
// refused without a stock.
#include "ExtFieldTestSupport.h"
#include "engine/EngineStockTestSupport.h"
#include "RecordingTestSupport.h"

#include <qnArdevalCore/engine/qnArdevalException.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cadcam/qn3dPolyLine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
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

// The highest n . p - o over every nail end point of the three fields whose
// (x, y) lies in the box [x0 - grow, x1 + grow] x [y0 - grow, y1 + grow];
// -3e38 for none. The triangulated surface has these points as vertices and
// lies between them, so its maximum over the region is bounded by the walk
// over the region (below) and over the region grown by a cell (above).
float NailOracle(const Ardeval::qnvExtFieldWorkpiece& stock, const P3& n, float o, float x0, float y0, float x1,
                 float y1, float grow, P3* at = nullptr)
{
    float best = -3e38f;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& s = stock.GetSurface(d);
        const auto& su = s.GetScalingU();
        const auto& sv = s.GetScalingV();
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (int j = 0; j < sv.count; ++j)
            for (int i = 0; i < su.count; ++i)
            {
                const Ardeval::qnvSurfaceElementList* nail = s.GetNail(i, j);
                if (nail == nullptr)
                    continue;
                for (std::size_t k = 0; k < nail->size(); ++k)
                {
                    float p[3];
                    p[d] = (*nail)[k].height + s.GetBaseOffset();
                    p[u] = su.origin + float(i) * su.spacing;
                    p[v] = sv.origin + float(j) * sv.spacing;
                    if (p[0] < x0 - grow || p[0] > x1 + grow || p[1] < y0 - grow || p[1] > y1 + grow)
                        continue;
                    const float h = n.x * p[0] + n.y * p[1] + n.z * p[2] - o;
                    if (h > best)
                    {
                        best = h;
                        if (at != nullptr)
                            *at = P3(p[0], p[1], p[2]);
                    }
                }
            }
    }
    return best;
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
    // The same step on the three-direction stock (model 3) or its Z field alone (model 2).
    Ardeval::qnvExtFieldWorkpiece& SetSteppedThreeDirectionBox(std::int32_t model)
    {
        engine->ForceDataModel(model);
        engine->SetPrecision(0.5f);
        engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), kNone, kNoneMax);
        Ardeval::qnvExtFieldWorkpiece* three = engine->GetExtFieldWorkpiece();
        EXPECT_NE(three, nullptr);
        stocktest::CutBox(*three, P3(-1, -1, 4), P3(10, 21, 11));
        return *three;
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

TEST_F(RemainingStockTest, OnTheThreeDirectionStockIsTheHighestSurfacePointInsideTheRegion)
{
    for (const std::int32_t model : {3, 2})
    {
        SCOPED_TRACE(model);
        RecreateEngine();
        const Ardeval::qnvExtFieldWorkpiece& three = SetSteppedThreeDirectionBox(model);
        struct Case
        {
            const char* name;
            float x0, y0, x1, y1;
            float offset;
        };
        const Case cases[] = {{"low half", 2, 2, 8, 8, 0.0f},
                              {"high half", 12, 2, 18, 8, 0.0f},
                              {"both halves", 2, 2, 18, 8, 0.0f},
                              {"offset plane", 2, 2, 8, 8, 3.0f},
                              {"below the plane", 12, 12, 18, 18, 25.0f}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            float offset = c.offset;
            P3 position(-1, -1, -1);
            const float height = engine->GetRemainingStockHeight(P3(0, 0, 1), offset,
                                                                 Lines{Square(c.x0, c.y0, c.x1, c.y1)}, position);
            const P3 up(0, 0, 1);
            const float inner = NailOracle(three, up, c.offset, c.x0, c.y0, c.x1, c.y1, 0.0f);
            ASSERT_GT(inner, -3e38f);
            EXPECT_NEAR(height, inner, 1e-4f);
            EXPECT_NEAR(position.z - c.offset, height, 1e-4f) << "the point that reaches it";
            EXPECT_GE(position.x, c.x0 - 1e-4f);
            EXPECT_LE(position.x, c.x1 + 1e-4f);
            EXPECT_GE(position.y, c.y0 - 1e-4f);
            EXPECT_LE(position.y, c.y1 + 1e-4f);
        }

        // Nothing over a region beside the stock nor over an empty one.
        float offset = 0.0f;
        P3 position(7, 8, 9);
        EXPECT_EQ(-3e38f, engine->GetRemainingStockHeight(P3(0, 0, 1), offset, Lines{Square(30, 30, 40, 40)},
                                                          position));
        EXPECT_EQ(P3(0, 0, 0), position);
        EXPECT_EQ(-3e38f, engine->GetRemainingStockHeight(P3(0, 0, 1), offset, Lines{}, position));

        // An open polyline is refused before anything is triangulated.
        cadcam::qn3dPolyLine<float> open;
        for (const P3& p : {P3(2, 2, 0), P3(8, 2, 0), P3(8, 8, 0)})
            open.AddPoint(p);
        EXPECT_EQ(MessageOf([&] { engine->GetRemainingStockHeight(P3(0, 0, 1), offset, Lines{open}, position); }),
                  L"Found an open polyline. Cannot check if points are inside / outside of this polyline.");
    }
}

// Seeded random boxes cut out of the three-direction stock; along z and along
// a tilted direction, over random squares, the height lies between the nail
// walk over the square and over the square grown by two cells.
TEST_F(RemainingStockTest, OnRandomlyCutThreeDirectionStocksAgreesWithTheNailWalk)
{
    std::mt19937 random(55);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float s = 1.0f / std::sqrt(2.0f);
    const P3 directions[] = {P3(0, 0, 1), P3(s, 0, s), P3(0, -s, s)};
    for (int stock = 0; stock < 3; ++stock)
    {
        RecreateEngine();
        engine->ForceDataModel(3);
        engine->SetPrecision(0.5f);
        engine->SetStockCube(P3(0, 0, 0), P3(20, 20, 10), kNone, kNoneMax);
        Ardeval::qnvExtFieldWorkpiece& three = *engine->GetExtFieldWorkpiece();
        for (int cut = 0; cut < 6; ++cut)
        {
            const float x = 20 * unit(random), y = 20 * unit(random), z = 2 + 8 * unit(random);
            stocktest::CutBox(three, P3(x - 4, y - 4, z), P3(x + 4 * unit(random), y + 4 * unit(random), 11));
        }
        for (int query = 0; query < 8; ++query)
        {
            const P3& n = directions[query % 3];
            const float x0 = 16 * unit(random), y0 = 16 * unit(random);
            const float x1 = x0 + 1 + 6 * unit(random), y1 = y0 + 1 + 6 * unit(random);
            const float o = 2 * unit(random);
            SCOPED_TRACE(::testing::Message() << "stock " << stock << " query " << query << " n " << n.x << ","
                                              << n.y << "," << n.z << " square " << x0 << "," << y0 << " " << x1
                                              << "," << y1);
            float offset = o;
            P3 position;
            // Tilted directions project the square along n: a prism of
            // vertical sides only along z, so those compare over the whole top.
            const bool alongZ = n.z == 1.0f;
            const Lines region{alongZ ? Square(x0, y0, x1, y1) : Square(-100, -100, 100, 100)};
            const float height = engine->GetRemainingStockHeight(n, offset, region, position);
            const float inner = alongZ ? NailOracle(three, n, o, x0, y0, x1, y1, 0.0f)
                                       : NailOracle(three, n, o, -1e6f, -1e6f, 1e6f, 1e6f, 0.0f);
            // A sharp-edge vertex lies on the cut's true corner, at most a cell beyond the nails.
            const float outer = alongZ ? NailOracle(three, n, o, x0, y0, x1, y1, 1.0f) : inner + 1.0f;
            EXPECT_GE(height, inner - 1e-4f);
            EXPECT_LE(height, outer + 1e-4f);
            if (height > -3e38f)
            {
                EXPECT_NEAR(n.x * position.x + n.y * position.y + n.z * position.z - o, height, 1e-3f);
            }
        }
    }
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
