// Cut walls lit from the engine's own moves: a straight slot of a flat end
// mill and a helix of a ball end mill cut through the engine, rendered by
// the render manager with the engine's simulation list.
#include "engine/EngineCutTestSupport.h"
#include "../ScopedSettingSupport.h"
#include "rendering/HeightFieldRenderStocks.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvWallMoveReader.h>

#include <gtest/gtest.h>

#include <cmath>

namespace height_field_wall_moves_test
{
using namespace enginecuttest;
using Ardeval::qnvEngineDebug;
using Ardeval::qnvHeightFieldRenderManager;
using settingstest::ScopedSetting;

struct Lit
{
    int horizontal = 0;
    int own = 0;
    int wrong = 0;
};

class HeightFieldWallMoves : public CutEngineTest
{
protected:
    // Every appended steep triangle of every sub-volume: its normal is the
    // expected horizontal one at its lowest vertex, or its vertices' own.
    template <class Expected> Lit Check(Expected expected)
    {
        ScopedSetting<int> serial(&qnvEngineDebug::m_TriangulateOpenMPThreads, 1);
        if (stock->GetEngineSharedData().IsNull())
            stock->SetEngineSharedData(
                misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>(new Ardeval::qnvVertexDataVisualizer()));
        qnvHeightFieldRenderManager manager;
        manager.SetWallMoves(engine->GetSimulationList());
        manager.BeginRender(stock->GetSubVolumes()->size(), true);
        stock->MarkAllSubVolumesChanged();
        Lit lit;
        const auto& list = *stock->GetSubVolumes();
        for (std::size_t m = 0; m < list.size(); ++m)
        {
            auto& r = manager.GetRenderer(0);
            try
            {
                hfrendertest::RenderSub(r, *stock, list[m].minI, list[m].maxI, list[m].minJ, list[m].maxJ);
            }
            catch (const misc::qnException& e)
            {
                ADD_FAILURE() << misc::WideToAnsi(e.GetMessage());
                break;
            }
            for (std::size_t k = 0; k < r.GetTriangles().size(); ++k)
            {
                const auto& t = r.GetTriangles()[k];
                const auto& a = r.GetVertices()[t.v[0]];
                if (t.v[0] < r.GetVertices().GetGridCount() || a.i == 0)
                    continue;
                if (a.normal[2] != 0.0f)
                {
                    // Steep but lit by its corners' own tilted normals.
                    lit.own += std::fabs(a.normal[2]) < 0.999f ? 1 : 0;
                    continue;
                }
                const auto* low = &a;
                for (int c = 1; c < 3; ++c)
                    if (r.GetVertices()[t.v[c]].position[2] < low->position[2])
                        low = &r.GetVertices()[t.v[c]];
                const std::array<float, 2> n = expected(low->position[0], low->position[1]);
                if (std::fabs(n[0] - a.normal[0]) < 1e-3f && std::fabs(n[1] - a.normal[1]) < 1e-3f)
                    ++lit.horizontal;
                else
                    ++lit.wrong;
            }
        }
        manager.EndRender();
        manager.SetWallMoves(nullptr);
        return lit;
    }
};

TEST_F(HeightFieldWallMoves, AStraightSlotIsLitTowardsThePathAndDownhill)
{
    ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, true);
    MakeEngine();
    engine->Cut(At(-6, 10, 7), At(26, 10, 7));
    engine->OnSimulationEnded();
    const Lit lit = Check([](float, float y) {
        return std::array<float, 2>{0.0f, y < 10.0f ? 1.0f : -1.0f};
    });
    EXPECT_GT(lit.horizontal, 100);
    EXPECT_EQ(0, lit.wrong);
}

TEST_F(HeightFieldWallMoves, AHelixWallIsLitRadiallyTowardsItsCentre)
{
    ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, true);
    MakeEngine();
    // The 10 mm end mill on a full circle of radius 3 about the stock's
    // centre, 2 mm deep: a round pocket of radius 8 with a vertical wall.
    const Ardeval::qnvEngine::Point3f centre(10, 10, 8), normal(0, 0, 1);
    engine->CircularCut(At(13, 10, 8), At(7, 10, 8), centre, normal);
    engine->CircularCut(At(7, 10, 8), At(13, 10, 8), centre, normal);
    engine->OnSimulationEnded();
    int outer = 0;
    const Lit lit = Check([&](float x, float y) {
        // The pocket's wall faces its centre.
        const float dx = 10.0f - x, dy = 10.0f - y, length = std::sqrt(dx * dx + dy * dy);
        const float sign = length > 6.0f ? 1.0f : -1.0f;
        outer += length > 6.0f ? 1 : 0;
        return std::array<float, 2>{sign * dx / length, sign * dy / length};
    });
    EXPECT_GT(lit.horizontal, 100);
    EXPECT_GT(outer, 100);
    EXPECT_LT(lit.wrong, lit.horizontal / 20) << "near the arc's ends the end direction may win";
}

// A ball end mill 3 mm deep: the slot's walls are the ball's, tilted more
// than 3 degrees from vertical, and their nails carry tilted normals, so
// the walls keep their vertices' own normals instead of the path's.
TEST_F(HeightFieldWallMoves, ABallSlotsTiltedWallsKeepTheirOwnNormals)
{
    ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, true);
    MakeEngine();
    engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(5.0, 30.0))), 8);
    engine->Cut(At(-6, 10, 7), At(26, 10, 7));
    engine->OnSimulationEnded();
    const Lit lit = Check([](float, float y) {
        return std::array<float, 2>{0.0f, y < 10.0f ? 1.0f : -1.0f};
    });
    EXPECT_GT(lit.own, 100);
    EXPECT_EQ(0, lit.horizontal);
    EXPECT_EQ(0, lit.wrong);
}
} // namespace height_field_wall_moves_test
