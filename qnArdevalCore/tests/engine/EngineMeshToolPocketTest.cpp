// A ball end mill cut as a mesh tool ("MeshTools" 1) through the public
// interface: a zig-zag pocket of level moves on the 3-axis stock and on the
// three-direction stock, with 1 and 4 threads, against the same pocket
// through the analytic revolved road ("MeshTools" 0). Every nail top lies
// within the tool mesh's chord tolerance (plus 1e-4) of the analytic cut,
// and 1 and 4 threads leave the same nails.
// OpenMesh's property arrays grow by a copy of a default vector, which g++
// reports once it is inlined here (clang does not); this unit compiles alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "EngineToolTestSupport.h"
#include "SettingsTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvMillingMap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <string>

namespace engine_mesh_tool_pocket_test
{
namespace
{
using namespace Ardeval;
using Point = cadcam::qnTPoint3d<float>;

constexpr float kSide = 24.0f, kTop = 10.0f, kRadius = 3.0f, kSpacing = 0.2f;

MATH::Frame<float> At(const Point& p)
{
    MATH::Frame<float> f;
    f.position = p;
    return f;
}

struct Cut
{
    std::vector<float> tops;
    float meshTolerance = 0.0f;
};

float MeshToleranceOf(qnvWorkpiece& stock, int threads)
{
    const FieldInterleaving first(threads, 0);
    MillingMap* map = nullptr;
    if (auto* ext = dynamic_cast<qnvExtFieldWorkpiece*>(&stock))
        map = &ext->GetExtFieldStructures().Get(first).GetMillingMap();
    else
        map = &dynamic_cast<qnvFieldWorkpiece&>(stock).GetFieldStructures().Get(first).GetMillingMap();
    for (const auto& item : *map)
        if (!item.second.mesh.IsNull())
            return item.second.mesh->tolerance;
    return -1.0f;
}

// The engine reads its settings file again at every simulation.
Cut CutPocket(int dataModel, int threads)
{
    Cut cut;
    {
        qnvEngine engine;
        engine.ForceDataModel(dataModel);
        engine.SetPrecision(kSpacing);
        engine.SetStockCube(Point(0, 0, 0), Point(kSide, kSide, kTop), Point(3e38f, 3e38f, 3e38f),
                            Point(-3e38f, -3e38f, -3e38f));
        engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(kRadius, 20.0))), 1);
        const float z = kTop - 2.0f;
        for (int pass = 0; pass < 7; ++pass)
        {
            const float y = 4.0f + 2.5f * float(pass);
            const bool forward = pass % 2 == 0;
            for (int k = 0; k < 4; ++k)
            {
                const float x0 = 3.0f + 4.5f * float(k), x1 = x0 + 4.5f;
                if (forward)
                    engine.BufferedCut(At(Point(x0, y, z)), At(Point(x1, y, z)));
                else
                    engine.BufferedCut(At(Point(kSide - x0, y, z)), At(Point(kSide - x1, y, z)));
            }
            const float xEnd = forward ? 21.0f : 3.0f;
            engine.BufferedCut(At(Point(xEnd, y, z)), At(Point(xEnd, y + 2.5f, z)));
        }
        std::vector<qnvMoveReport> reports;
        engine.SimulateBufferedCuts(reports);
        qnvWorkpiece& stock = *engine.GetWorkpiece();
        cut.meshTolerance = MeshToleranceOf(stock, threads);
        engine.OnSimulationEnded();
        if (auto* field = dynamic_cast<qnvFieldWorkpiece*>(&stock))
        {
            const qnvHeightField2d& h = field->GetHeightField();
            for (int j = 0; j < h.GetCountY(); ++j)
                for (int i = 0; i < h.GetCountX(); ++i)
                    cut.tops.push_back(field->GetFieldOrigin().z + h.GetHeight(i, j));
        }
        else
        {
            const qnvListSurface& s = dynamic_cast<qnvExtFieldWorkpiece&>(stock).GetSurface(2);
            for (int j = 0; j < s.GetCountV(); ++j)
                for (int i = 0; i < s.GetCountU(); ++i)
                {
                    const qnvSurfaceElementList& nail = *s.GetNail(i, j);
                    cut.tops.push_back(nail.empty() ? 0.0f : nail.back().height + s.GetBaseOffset());
                }
        }
    }
    return cut;
}

class EngineMeshToolPocket : public settingstest::SettingsTest, public ::testing::WithParamInterface<int>
{
protected:
    Cut CutWith(int meshTools, int threads)
    {
        WriteIni("[DebugEngine]\nMeshTools=" + std::to_string(meshTools) +
                 "\nParallelSolidThreadCount=" + std::to_string(threads) + "\n");
        qnvEngineDebug::ReloadInstance();
        return CutPocket(GetParam(), threads);
    }
};

TEST_P(EngineMeshToolPocket, MeshRoadCutsWhatTheAnalyticRoadCuts)
{
    const Cut analytic = CutWith(0, 1);
    const Cut one = CutWith(1, 1);
    const Cut four = CutWith(1, 4);
    EXPECT_LT(analytic.meshTolerance, 0.0f) << "the analytic road makes no mesh";
    ASSERT_EQ(analytic.tops.size(), one.tops.size());
    ASSERT_GE(one.meshTolerance, 0.0f) << "the mesh road made the tool mesh";
    // The element mesh made at the engine's tolerance 0 records 0: its
    // facets then follow the mesher's own chord of 0.01 mm.
    const float bound = std::max(one.meshTolerance, 0.01f) + 1e-4f;
    int lowered = 0, off = 0;
    float worst = 0.0f;
    for (std::size_t n = 0; n < analytic.tops.size(); ++n)
    {
        lowered += analytic.tops[n] < kTop - 0.01f;
        const float d = std::fabs(analytic.tops[n] - one.tops[n]);
        worst = std::max(worst, d);
        off += d > bound;
    }
    EXPECT_GT(lowered, 1000);
    EXPECT_EQ(0, off) << "worst " << worst << " against " << bound;
    EXPECT_TRUE(one.tops == four.tops) << "1 and 4 threads";
}

INSTANTIATE_TEST_SUITE_P(BothStocks, EngineMeshToolPocket, ::testing::Values(1, 3));
} // namespace
} // namespace engine_mesh_tool_pocket_test
