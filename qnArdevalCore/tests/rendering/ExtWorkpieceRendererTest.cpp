// The extended workpiece renderer: what one triangle is drawn with (normals,
// colours, the move of mixed-tool triangles), and a pocketed stock drawn
// from above into a real off-screen context, judged by its pixels.
#include "rendering/VisualizerTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvExtWorkpieceRenderer.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>

#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace ext_workpiece_renderer_test
{
using namespace Ardeval;
using P3 = cadcam::qnTPoint3d<float>;

// The stored normal (0, 0.5, 2) is deliberately not of unit length and matches no face normal used
// below, so a test can tell from the result whether a triangle kept its stored normals or got a
// computed one. A move of -1 marks a vertex that no move has cut.
qnvVertexPoint At(float x, float y, float z, std::int32_t move = -1)
{
    qnvVertexData d;
    d.SetMoveIndex(move);
    d.normal[0] = 0.0f;
    d.normal[1] = 0.5f;
    d.normal[2] = 2.0f;
    return qnvVertexPoint(d, P3(x, y, z));
}

// Builds a 10 x 10 x 5 mm block with nails every 0.5 mm and attaches the visualizer. The pointer
// may be empty, which is how one test gets a stock that has no visualizer.
misc::qnAutoPointer<qnvWorkpiece> Stock(const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer)
{
    // The pocket test casts the result to qnvExtFieldWorkpiece, so the data model chosen here has
    // to stay one that yields that type.
    misc::qnAutoPointer<qnvWorkpiece> stock = CreateWorkpieceForDataModel(2);
    stock->InitializeFromGeometry(qnvInitStockCube(P3(0, 0, 0), P3(10, 10, 5)), 0.0f, qnvExtFieldWorkpiece::Box(),
                                  0.5f, qnvExtFieldWorkpiece::Box());
    stock->SetEngineSharedData(visualizer);
    return stock;
}

// Drawing data without a context: the renderer's preparation of one triangle.
class ExtWorkpieceRendererPrepared : public ::testing::Test
{
protected:
    // The initialisers depend on the order of the members: the stock is built from the visualizer,
    // so the visualizer must be declared, and thereby constructed, first.
    ExtWorkpieceRendererPrepared() : visualizer(new qnvVertexDataVisualizer()), stock(Stock(visualizer)), context(4, 4)
    {
        // Move m is made by the tool of id m / 10.
        for (std::int32_t t = 0; t < 4; ++t)
            visualizertest::AddTool(moves, t);
        // Forty moves over four tools: moves 0 to 9 belong to tool 0, 10 to 19 to tool 1, and so
        // on. Move 25 therefore leads to tool 2.
        for (std::int32_t m = 0; m < 40; ++m)
            visualizertest::AddMove(moves, m / 10, 1, 0, visualizertest::FrameAt(P3(0, 0, 0)),
                                    visualizertest::FrameAt(P3(1, 0, 0)));
        // The visualizer is given the address of the list, so the list has to be filled and stay
        // alive for as long as the visualizer may look moves up.
        visualizer->SetSimulationList(&moves);
        // An empty range binds the stock, the visualiser and the transform.
        EXPECT_TRUE(context.MakeCurrent());
        ArdevalUtil::qnGLFunctions::ScopedLock lock;
        // x and y are doubled while z stays, so a test can see from a position that the transform
        // was applied.
        const float offset[3] = {0, 0, 0}, scale[3] = {2, 2, 1};
        renderer.RenderSubRange(*stock, offset, scale, 0, 0, 0, 0);
    }
    // The debug settings are one shared instance for the whole process. Without this reset, flat
    // shading left on by a case would change how later tests draw.
    ~ExtWorkpieceRendererPrepared() override { qnvEngineDebug::GetInstance()->m_UseFlatShading.value = false; }

    // Declared first and so destroyed last: the visualizer below holds a pointer to it.
    qnvSimulationList moves;
    misc::qnAutoPointer<qnvVertexDataVisualizer> visualizer;
    misc::qnAutoPointer<qnvWorkpiece> stock;
    ArdevalUtil::qnOffscreenGLContext context;
    qnvExtWorkpieceRenderer renderer;
};

TEST_F(ExtWorkpieceRendererPrepared, WallsAndFlatShadingUseTheFaceNormalTopsTheStoredOnes)
{
    // The expected normal holds for all three corners, since every case either repeats one stored
    // normal or uses a single face normal.
    struct Case
    {
        const char* name;
        qnvVertexPoint q[3];
        bool flatShading;
        float normal[3];
    };
    // The face normal is taken after scaling and then brought to unit length. For the flat-shaded
    // top, W2 - W1 is (-2, 2, 0) and W0 - W1 is (-2, 0, 0), whose cross product (0, 0, 4) has to
    // arrive as (0, 0, 1). The stored normal, in contrast, comes through at its own length. The
    // three points of the last case lie on one line, so their cross product is zero; the result
    // must be a zero normal and not the NaN of a division by zero length.
    const Case cases[] = {
        {"top", {At(0, 0, 1), At(1, 0, 1), At(0, 1, 1)}, false, {0.0f, 0.5f, 2.0f}},
        {"top, flat shading", {At(0, 0, 1), At(1, 0, 1), At(0, 1, 1)}, true, {0.0f, 0.0f, 1.0f}},
        // (W2 - W1) x (W0 - W1) of a wall along x at y = 0.
        {"wall", {At(0, 0, 0), At(1, 0, 0), At(1, 0, 1)}, false, {0.0f, -1.0f, 0.0f}},
        {"degenerate", {At(0, 0, 0), At(1, 0, 0), At(2, 0, 0)}, false, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set for each case, in both directions, so the cases do not depend on their order.
        qnvEngineDebug::GetInstance()->m_UseFlatShading.value = c.flatShading;
        const qnvExtWorkpieceRenderer::DrawnTriangle t = renderer.PrepareTriangle(c.q[0], c.q[1], c.q[2]);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(c.normal[k], t.normal[i][k], 1e-6f);
        // With a zero offset and an x scale of 2, corner 1 at x = 1 is drawn at x = 2. Doubling is
        // exact in floating point, hence the comparison without a tolerance.
        EXPECT_EQ(2.0f * c.q[1].point.x, t.position[1][0]);
    }
}

TEST_F(ExtWorkpieceRendererPrepared, MixedToolsTakeTheEarliestMoveAndAnUncutVertexNone)
{
    visualizer->SetColoringKind(qnvVertexDataVisualizer::kChunkColoring);
    struct Case
    {
        const char* name;
        std::int32_t moves[3];
        std::int32_t expected[3];
    };
    // By the m / 10 rule, moves 11, 12 and 13 all belong to tool 1 and stay as they are. Moves 25,
    // 12 and 31 belong to tools 2, 1 and 3, so all corners take the lowest index, 12. In the last
    // case the -1 is lower than both real moves and spreads to the whole triangle.
    const Case cases[] = {
        {"one tool keeps its moves", {11, 12, 13}, {11, 12, 13}},
        {"different tools take the earliest", {25, 12, 31}, {12, 12, 12}},
        {"an uncut vertex among different tools", {25, -1, 3}, {-1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvVertexPoint q[3] = {At(0, 0, 1, c.moves[0]), At(1, 0, 1, c.moves[1]), At(0, 1, 1, c.moves[2])};
        // UnifyTriangleMoves works in place through these pointers, so the results are read from q
        // afterwards.
        qnvVertexData* data[3] = {&q[0].data, &q[1].data, &q[2].data};
        UnifyTriangleMoves(*visualizer, data);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.expected[i], q[i].data.GetMoveIndex());
    }
}

// The visualizer is empty and this test makes no GL context, so the exception has to come from
// checking the stock and not from drawing.
TEST(ExtWorkpieceRenderer, NeedsTheStocksVisualizer)
{
    misc::qnAutoPointer<qnvWorkpiece> stock = Stock(misc::qnAutoPointer<qnvVertexDataVisualizer>());
    qnvExtWorkpieceRenderer renderer;
    const float offset[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
    EXPECT_THROW(renderer.Render(*stock, offset, scale), misc::qnException);
}

TEST(ExtWorkpieceRenderer, APocketedStockFromAboveShowsFloorTopAndBackground)
{
    misc::qnAutoPointer<qnvVertexDataVisualizer> visualizer(new qnvVertexDataVisualizer());
    misc::qnAutoPointer<qnvWorkpiece> stock = Stock(visualizer);
    // Surface 2 holds the nails along z. On each nail, element 1 is the upper end of the material,
    // so lowering its height cuts from above.
    qnvListSurface& z = dynamic_cast<qnvExtFieldWorkpiece&>(*stock).GetSurface(2);
    // A 3 mm deep pocket over the nails 8..12 (4 to 6 mm).
    for (int j = 8; j <= 12; ++j)
        for (int i = 8; i <= 12; ++i)
            (*z.GetNailForWrite(i, j))[1].height -= 3.0f;
    // Nail (4, 4) lies at 2 mm, outside the range 8 to 12 lowered above, so this is still the
    // uncut height.
    const float top = (*z.GetNail(4, 4))[1].height;

    // The view is 14.5 mm wide, so one millimetre covers about 17.7 pixels and the 2 mm pocket
    // about 35. That is wide enough for a sample at its centre to stay clear of the walls.
    constexpr int kSize = 256;
    ArdevalUtil::qnOffscreenGLContext context(kSize, kSize);
    ASSERT_TRUE(context.MakeCurrent());
    // Declared outside the block so that the picture outlives the GL lock; the checks below need
    // no GL.
    std::vector<std::uint8_t> pixels;
    {
        using GL = ArdevalUtil::qnGLFunctions;
        GL::ScopedLock lock;
        GL::glViewport(0, 0, kSize, kSize);
        GL::glClearColor(0, 0, 0, 1);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        // The field spans 0 to 10.5 mm; a margin around it stays background.
        GL::glOrtho(-2.0, 12.5, -2.0, 12.5, -100.0, 100.0);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        // The light position set further down is transformed by the modelview matrix current at
        // that moment, so the identity has to be loaded first for it to count in millimetres.
        GL::glLoadIdentity();
        GL::glEnable(GL::GL_DEPTH_TEST);
        GL::glEnable(GL::GL_LIGHTING);
        GL::glEnable(GL::GL_LIGHT0);
        GL::glEnable(GL::GL_COLOR_MATERIAL);
        // A point light above the pocket whose light fades with distance: the
        // deeper floor is darker than the top.
        const float position[4] = {5.25f, 5.25f, top + 20.0f, 1.0f};
        const float white[4] = {1, 1, 1, 1};
        // The light falls off as 1 / (0.05 d). Straight below it the top is 20 mm away, giving a
        // factor of 1, and the floor 23 mm away, giving 1 / 1.15 or about 0.87. Both surfaces face
        // up, so this falloff is what separates their shades.
        const float constant = 0.0f, linear = 0.05f;
        GL::glLightfv(GL::GL_LIGHT0, GL::GL_POSITION, position);
        GL::glLightfv(GL::GL_LIGHT0, GL::GL_DIFFUSE, white);
        GL::glLightfv(GL::GL_LIGHT0, 0x1207 /* constant attenuation */, &constant);
        GL::glLightfv(GL::GL_LIGHT0, 0x1208 /* linear attenuation */, &linear);
        // Nail positions times the 0.5 mm spacing give millimetres in x and y; heights are in
        // millimetres already.
        const float offset[3] = {0, 0, 0}, scale[3] = {0.5f, 0.5f, 1.0f};
        stock->GetRenderer()->Render(*stock, offset, scale);
        GL::glFinish();
        pixels = context.ReadColor();
        context.WritePng("ExtWorkpieceRenderer-pocket.png");
    }
    // Rows come top first: y in mm to a row.
    auto pixel = [&pixels](float xmm, float ymm) {
        // For (5, 5), 7 / 14.5 * 256 is 123.6, so the column is 123 and the row 255 - 123 = 132.
        // The returned pointer leads into pixels and holds only while that vector is left alone.
        const int col = static_cast<int>((xmm + 2.0f) / 14.5f * kSize);
        const int row = kSize - 1 - static_cast<int>((ymm + 2.0f) / 14.5f * kSize);
        return &pixels[(static_cast<std::size_t>(row) * kSize + col) * 4];
    };
    const std::uint8_t* floor = pixel(5.0f, 5.0f);
    const std::uint8_t* untouched = pixel(2.0f, 5.0f);
    const std::uint8_t* background = pixel(-1.0f, -1.0f);
    // The lower bounds on both samples rule out a difference that arises only because one of the
    // surfaces was not drawn at all.
    EXPECT_GT(untouched[0], 40);
    EXPECT_GT(floor[0], 20);
    EXPECT_GT(std::abs(int(untouched[0]) - int(floor[0])), 8) << "floor and top differ in shade";
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(0, background[c]);
    // x = 12 mm lies between the field's edge at 10.5 and the view's edge at 12.5, so nothing may
    // be drawn there.
    EXPECT_EQ(0, pixel(12.0f, 5.0f)[0]);
}
} // namespace ext_workpiece_renderer_test
