// The mesh export's dump road: a cut 3-axis stock drawn by the optimised
// height-field renderer writes every sub-volume's triangles to the file,
// which read back encloses the nails' volume.
#include "SettingsTestSupport.h"
#include "ScopedSettingSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/StockSurfaceTestSupport.h"
#include "rendering/HeightFieldRenderStocks.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRendererOptimized.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <gtest/gtest.h>

namespace rendered_triangle_dump_test
{
using namespace Ardeval;
using namespace stocksurfacetest;
using P = cadcam::qnTPoint3d<float>;

class RenderedTriangleDump : public enginetest::EngineTest
{
};

// Exports the same cut stock twice, first with the renderer it starts with and then with the
// optimised one, and compares the second file with a count and a volume worked out separately.
TEST_F(RenderedTriangleDump, TheOptimisedRenderersTrianglesGoToTheFileWithTheSetting)
{
    // The minimum lies above the maximum on each axis, so this pair describes an empty box.
    const P none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
    auto engine = std::make_unique<qnvEngine>();
    engine->ForceDataModel(1);
    engine->SetPrecision(0.25f);
    engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(3.0, 30.0))), 1);
    engine->SetStockCube(P(0, 0, 0), P(20, 15, 10), none, noneMax);
    // The ball's lowest point runs at z = 7.6 under a top face at 10, which leaves a groove 2.4
    // deep.
    engine->Cut(roadtest::At(P(3.1f, 7.3f, 7.6f)), roadtest::At(P(16.7f, 7.3f, 7.6f)));
    // The plunge goes right through, from above the top to below the bottom. Its radius of 3
    // around y = 12.9 reaches 15.9, past the side face at 15, and so opens the border.
    engine->Cut(roadtest::At(P(10.3f, 12.9f, 12.0f)), roadtest::At(P(10.3f, 12.9f, -2.0f)));
    auto* stock = dynamic_cast<qnvFieldWorkpiece*>(engine->GetWorkpiece());
    ASSERT_NE(nullptr, stock);
    settingstest::TempFolder folder;
    const std::string path = folder.File("dump.stl");
    const misc::qnstring name(std::wstring(path.begin(), path.end()));

    // The plain renderer: the triangulator's adaptive surface.
    settingstest::ScopedSetting<bool> dump(&qnvEngineDebug::m_DumpRenderedTriangles3x, true);
    // With the dump setting on, the triangles go to the file and the returned mesh is null.
    EXPECT_TRUE(engine->GetMesh(name, 0.0f).IsNull());
    const std::size_t adaptive = ReadSTL(path).GetTriangles().size();

    auto* renderer = new qnvHeightFieldRendererOptimized();
    // The bare pointer is still used below, so it relies on the stock keeping this renderer.
    stock->SetRenderer(misc::qnAutoPointer<qnvWorkpieceRenderer>(renderer));
    // A marker value: a final count between 0 and 99 shows that the export started its own count
    // instead of adding to this one.
    renderer->SetRefusedStlTriangles(99);
    EXPECT_TRUE(engine->GetMesh(name, 0.0f).IsNull());
    // The plunge empties border nails, whose wall quads have no height.
    const std::int32_t refused = renderer->GetRefusedStlTriangles();
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 99);
    ExpectWellFormedSTL(path);
    const FloatMesh read = ReadSTL(path);
    std::size_t expected = 0;
    qnvHeightFieldRendererOptimized probe;
    // Drawing each sub-volume again with a separate renderer gives the number of triangles before
    // refusals, hence the subtraction below.
    for (const auto& s : *stock->GetSubVolumes())
    {
        hfrendertest::RenderSub(probe, *stock, s.minI, s.maxI, s.minJ, s.maxJ);
        expected += probe.GetTriangles().size();
    }
    EXPECT_EQ(expected - std::size_t(refused), read.GetTriangles().size());
    // An equal count could mean that the file still came from the first renderer.
    EXPECT_NE(adaptive, read.GetTriangles().size());
    const double nails = hfrendertest::NailVolume(*stock);
    EXPECT_NEAR(nails, Volume(read), 1e-4 * nails);
    EXPECT_LT(nails, 20.0 * 15.0 * 10.0 - 10.0) << "the cuts removed material";
}
} // namespace rendered_triangle_dump_test
