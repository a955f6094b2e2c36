#pragma once
// Seeded random cuts through the facade on the 20 x 20 x 10 mm box at
// 0.2 mm: 20 to 50 plunges, slots and pockets of ball and flat tools.
#include "engine/StockSurfaceTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/engine/qnvEngine.h>

#include <memory>
#include <random>

namespace stocksurfacetest
{
// 20 x 20 x 10 mm cut by 20 to 50 random plunges, slots and pockets.
inline std::unique_ptr<Ardeval::qnvEngine> RandomCutEngine(int model, unsigned seed, int& moves)
{
    std::mt19937 random(seed);
    auto engine = std::make_unique<Ardeval::qnvEngine>();
    engine->ForceDataModel(model);
    engine->SetPrecision(0.2f);
    const P none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    engine->SetStockCube(P(0, 0, 0), P(20, 20, 10), none, noneMax);
    std::uniform_real_distribution<float> xy(-1.0f, 21.0f), depth(2.0f, 9.5f), radius(0.8f, 3.0f);
    std::uniform_int_distribution<int> kind(0, 2), count(20, 50);
    const int n = count(random);
    moves = 0;
    int tool = 1;
    while (moves < n)
    {
        const double r = radius(random);
        const bool ball = random() % 2 == 0;
        engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(
                            ball ? enginetooltest::BallEnd(r, 30.0) : enginetooltest::Cylinder(r, 0.0, 30.0))),
                        tool++);
        const float z = depth(random);
        const P a(xy(random), xy(random), z), b(xy(random), xy(random), z);
        switch (kind(random))
        {
        case 0: // plunge
            engine->Cut(roadtest::At(P(a.x, a.y, 12.0f)), roadtest::At(a));
            ++moves;
            break;
        case 1: // slot
            engine->Cut(roadtest::At(a), roadtest::At(b));
            ++moves;
            break;
        default: // pocket: parallel passes
        {
            const float step = float(r);
            for (int pass = 0; pass < 4 && moves < n; ++pass, ++moves)
                engine->Cut(roadtest::At(P(a.x, a.y + step * float(pass), z)),
                            roadtest::At(P(b.x, a.y + step * float(pass), z)));
            break;
        }
        }
    }
    return engine;
}

} // namespace stocksurfacetest
