// Finite moves that run far beyond the stock, through the facade: each
// removes what the same move stopped a short way past the stock removes, on
// the 3-axis and the three-direction stock, and leaves no nail deeper below
// the stock's bottom than the tool reaches.
#include "engine/EngineCutTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace enginecuttest;

namespace
{
class EngineFarMove : public CutEngineTest
{
protected:
    // The 10 mm end mill's cutting part (20 mm) with its radius, and some
    // room: how deep below the bottom its tip may go when it cuts through.
    static constexpr float kDeepest = -40.0f;

    // What the move removes from a fresh 20 x 20 x 10 box of the data model.
    float Removed(std::int32_t dataModel, const std::function<void()>& move)
    {
        MakeEngine("UseParallelSolidIntersection=0\n", false, true);
        PlaceStock(dataModel);
        const float before = engine->GetCurrentStockVolume();
        move();
        return before - engine->GetCurrentStockVolume();
    }
    // The lowest nail of the 3-axis stock.
    float LowestNail() const
    {
        const int count = static_cast<int>(kSize / kSpacing) + 1;
        float lowest = kTop;
        for (int j = 0; j < count; ++j)
            for (int i = 0; i < count; ++i)
                lowest = std::min(lowest, stock->GetNailHeight(i, j));
        return lowest;
    }
};

// 2^100, so that the diagonals below pass exactly through the stock.
const float kFar = std::ldexp(1.0f, 100);

struct FarMove
{
    std::string name;
    std::function<void(Ardeval::qnvEngine&)> far;
    std::function<void(Ardeval::qnvEngine&)> near;
};

TEST_F(EngineFarMove, FarMoveCutsAsItsPartNearTheStock)
{
    const Point up(0, 0, 1), centre(10, 10, 8);
    const std::vector<FarMove> moves = {
        {"slot to x 1e30", [](Ardeval::qnvEngine& e) { e.Cut(At(5, 10, 8), At(1e30f, 10, 8)); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(5, 10, 8), At(30, 10, 8)); }},
        {"slot from x -1e30", [](Ardeval::qnvEngine& e) { e.Cut(At(-1e30f, 10, 8), At(15, 10, 8)); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(-30, 10, 8), At(15, 10, 8)); }},
        {"slot from x -1e30 to x 1e30",
         [](Ardeval::qnvEngine& e) { e.Cut(At(-1e30f, 10, 8), At(1e30f, 10, 8)); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(-30, 10, 8), At(50, 10, 8)); }},
        {"diagonal through the stock",
         [](Ardeval::qnvEngine& e) { e.Cut(At(-1e30f, -1e30f, 8), At(1e30f, 1e30f, 8)); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(-30, -30, 8), At(50, 50, 8)); }},
        {"diagonal off the middle",
         [](Ardeval::qnvEngine& e) { e.Cut(At(-kFar, -kFar / 2, 8), At(kFar / 4, kFar / 8, 8)); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(-30, -15, 8), At(50, 25, 8)); }},
        {"plunge to z -1e30", [](Ardeval::qnvEngine& e) { e.Cut(At(5, 10, 8), At(5, 10, -1e30f)); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(5, 10, 8), At(5, 10, -100)); }},
        {"slope to z -1e30", [](Ardeval::qnvEngine& e) { e.Cut(At(5, 10, 8), At(15, 10, -1e30f)); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(5, 10, 8), At(5, 10, -100)); }},
        {"buffered plunge to z -1e30",
         [](Ardeval::qnvEngine& e)
         {
             e.BufferedCut(At(5, 10, 8), At(5, 10, -1e30f));
             std::vector<Ardeval::qnvMoveReport> reports;
             e.SimulateBufferedCuts(reports);
         },
         [](Ardeval::qnvEngine& e) { e.Cut(At(5, 10, 8), At(5, 10, -100)); }},
        {"sweep down by 1e30",
         [&](Ardeval::qnvEngine& e) { e.CircularSweepCut(At(10, 5, 8), 360.0f, centre, up, -1e30f, 0.0f); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(10, 5, 8), At(10, 5, -100)); }},
        {"sweep up by 1e30",
         [&](Ardeval::qnvEngine& e) { e.CircularSweepCut(At(10, 5, 8), 360.0f, centre, up, 1e30f, 0.0f); },
         [](Ardeval::qnvEngine& e) { e.Cut(At(10, 5, 8), At(10, 5, 100)); }},
    };
    for (const std::int32_t dataModel : {1, 3})
        for (const FarMove& move : moves)
        {
            SCOPED_TRACE(move.name + ", data model " + std::to_string(dataModel));
            const float near = Removed(dataModel, [&] { move.near(*engine); });
            const float far = Removed(dataModel, [&] { move.far(*engine); });
            ASSERT_GT(near, 100.0f);
            EXPECT_NEAR(far, near, 0.01f * near);
            if (dataModel == 1)
            {
                EXPECT_GE(LowestNail(), kDeepest);
            }
        }
}

TEST_F(EngineFarMove, StockCutsOnAfterAFarMove)
{
    for (const std::int32_t dataModel : {1, 3})
    {
        SCOPED_TRACE("data model " + std::to_string(dataModel));
        const float fresh = Removed(dataModel, [&] { engine->Cut(At(5, 15, 8), At(15, 15, 8)); });
        const float after =
            Removed(dataModel,
                    [&]
                    {
                        engine->Cut(At(5, 5, 8), At(5, 5, -1e30f));
                        const float between = engine->GetCurrentStockVolume();
                        engine->Cut(At(5, 15, 8), At(15, 15, 8));
                        EXPECT_NEAR(between - engine->GetCurrentStockVolume(), fresh, 0.01f * fresh);
                    });
        EXPECT_GT(after, fresh);
        if (dataModel == 1)
        {
            EXPECT_GE(LowestNail(), kDeepest);
        }
    }
}
} // namespace
