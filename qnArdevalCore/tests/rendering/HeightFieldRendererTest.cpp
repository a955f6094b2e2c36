// The optimised height-field renderer on small stocks: quadtree, cells,
// walls, bottom, clamping, the winding of every triangle and the volume the
// triangles enclose against the nails.
#include "HeightFieldRenderStocks.h"
#include "../ScopedSettingSupport.h"
#include "GLTestSupport.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvExtWorkpieceRenderer.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRendererOptimized.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace height_field_renderer_test
{
using namespace hfrendertest;
using Ardeval::qnvEngineDebug;
using settingstest::ScopedSetting;

// Triangle count of a rendered buffer whose vertices are all at the base plane.
int CountAtHeight(const qnvHeightFieldRendererOptimized& r, float z)
{
    int count = 0;
    for (std::size_t k = 0; k < r.GetTriangles().size(); ++k)
    {
        const auto& t = r.GetTriangles()[k];
        bool all = true;
        for (int c = 0; c < 3; ++c)
            all = all && r.GetVertices()[t.v[c]].position[2] == z;
        count += all ? 1 : 0;
    }
    return count;
}

// Takes the normal of the first corner for the whole triangle and compares it exactly, which suits
// the axis-aligned faces asked for here. Sloping top triangles are not matched by (0, 0, 1).
int CountWithNormal(const qnvHeightFieldRendererOptimized& r, float nx, float ny, float nz)
{
    int count = 0;
    for (std::size_t k = 0; k < r.GetTriangles().size(); ++k)
    {
        const float* n = r.GetVertices()[r.GetTriangles()[k].v[0]].normal;
        count += n[0] == nx && n[1] == ny && n[2] == nz ? 1 : 0;
    }
    return count;
}

TEST(HeightFieldRenderer, AFullFlatBoxIsOneTopQuadFourWallQuadsAndOneBottomQuad)
{
    struct Case
    {
        int nx, ny;
        int x0, x1, y0, y1;
        int walls;
    };
    // Walls belong to the sides where the range meets the edge of the stock. [0,3]x[0,3] of 16 x
    // 16 touches two, [4,7]x[4,7] none, and [12,20] is cut to 15 and touches one. The triangle
    // counts are then 2 + 2 x 2 + 2 = 8, 4 and 6.
    const Case cases[] = {{9, 9, 0, 8, 0, 8, 4},   {9, 9, 0, 100, 0, 100, 4}, {12, 7, 0, 11, 0, 6, 4},
                          {16, 16, 0, 3, 0, 3, 2}, {16, 16, 4, 7, 4, 7, 0},   {16, 16, 12, 20, 4, 7, 1}};
    ScopedSetting<int> step(&qnvEngineDebug::m_DecimationStep3x, 100);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.nx << "x" << c.ny << " [" << c.x0 << "," << c.x1 << "]x[" << c.y0
                                          << "," << c.y1 << "]");
        auto stock = BoxStock(c.nx, c.ny, 0.5f, 3.0f);
        qnvHeightFieldRendererOptimized r;
        RenderSub(r, *stock, c.x0, c.x1, c.y0, c.y1);
        EXPECT_TRUE(r.AllNailsPresent());
        EXPECT_EQ(std::size_t(2 + 2 * c.walls + 2), r.GetTriangles().size());
        EXPECT_EQ(2, CountWithNormal(r, 0, 0, 1));
        EXPECT_EQ(2, CountWithNormal(r, 0, 0, -1));
        EXPECT_EQ(0, CountWrongWinding(r));
        EXPECT_EQ(1u, r.GetFlatRegions().size()) << "a step above the level makes one leaf";
    }
}

TEST(HeightFieldRenderer, ASubVolumeBeyondTheGridRendersAsIfItEndedAtTheLastNail)
{
    // The grid ends at nails 9 and 7, so the ranges 3 to 50 and 2 to 40 must give the same buffers
    // as 3 to 9 and 2 to 7. Positions are compared without tolerance, since both runs read the
    // same nails.
    auto stock = BoxStock(10, 8, 1.0f, 4.0f);
    CutRandomly(*stock, 7);
    qnvHeightFieldRendererOptimized clamped, exact;
    RenderSub(clamped, *stock, 3, 50, 2, 40);
    RenderSub(exact, *stock, 3, 9, 2, 7);
    ASSERT_EQ(exact.GetTriangles().size(), clamped.GetTriangles().size());
    ASSERT_EQ(exact.GetVertices().GetVertexCount(), clamped.GetVertices().GetVertexCount());
    for (std::uint32_t v = 0; v < exact.GetVertices().GetVertexCount(); ++v)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(exact.GetVertices()[v].position[k], clamped.GetVertices()[v].position[k]);
}

TEST(HeightFieldRenderer, NailsAtOrBelowTheBasePlaneAddNoTopAndEmptyNailsProjectTheBottom)
{
    ScopedSetting<int> step(&qnvEngineDebug::m_DecimationStep3x, 1);
    auto stock = BoxStock(8, 8, 1.0f, 2.0f);
    // A hole of empty nails in the middle: the whole leaf (2,2)-(5,5) at 0.
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 5; ++j)
            stock->GetNail(i, j).height = 0.0f;
    qnvHeightFieldRendererOptimized r;
    RenderSub(r, *stock, 0, 7, 0, 7);
    // One empty nail is enough to rule out the single bottom quad. The bottom is then made by
    // projecting each triangle onto the base plane, as the halves below show.
    EXPECT_FALSE(r.AllNailsPresent());
    const std::size_t all = r.GetTriangles().size();
    ASSERT_EQ(0u, all % 2);
    // Walls are projected too. Their copies collapse to a line and enclose nothing, and
    // CountWrongWinding skips them for their zero area.
    EXPECT_EQ(all / 2, std::size_t(CountWithNormal(r, 0, 0, -1))) << "one projected copy per triangle";
    // Every grid vertex of the empty nails lies on the base plane.
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 5; ++j)
            EXPECT_EQ(0.0f, r.GetVertices()[std::uint32_t(i + j * 8)].position[2]);
    // Above the base plane only: no top triangle lies wholly on it.
    EXPECT_EQ(CountWithNormal(r, 0, 0, -1), CountAtHeight(r, 0.0f)) << "only the bottom lies on the plane";
    EXPECT_EQ(0, CountWrongWinding(r));
    EXPECT_NEAR(NailVolume(*stock), MeshVolume(r), 1e-4 * NailVolume(*stock));
}

// Changes one inner nail, by height or by colour, and reads the leaf's flag and the triangle
// count. The border heights stay equal, so the walls keep one quad each and a difference in count
// comes from the top alone.
TEST(HeightFieldRenderer, TheFlatnessLimitIsOneHundredThousandthAndAnyColourDifference)
{
    struct Case
    {
        const char* name;
        float delta;
        int chunk;
        bool flat;
    };
    const Case cases[] = {{"equal", 0.0f, -1, true},
                          {"just under the limit", 0.99e-5f, -1, true},
                          {"above the limit", 2e-5f, -1, false},
                          {"another chunk colour", 0.0f, 3, false}};
    ScopedSetting<int> step(&qnvEngineDebug::m_DecimationStep3x, 100);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The low height of 0.5 matters. Floats there lie about 6e-8 apart, fine enough to keep
        // 0.99e-5 below the limit after rounding; at a height of several units the rounding could
        // carry it across.
        auto stock = BoxStock(6, 6, 1.0f, 0.5f);
        Ardeval::qnvVertexDataVisualizer& visualizer = Visualizer(*stock);
        visualizer.SetColoringKind(Ardeval::qnvVertexDataVisualizer::kChunkColoring);
        // Local chunk 3 is global chunk 5, coloured by the chunks scheme.
        const std::vector<std::int32_t> globalIds = {1, 2, 5};
        visualizer.GetSchemeForDrawMode(7).Add(5, 1, 0, 0);
        visualizer.SetChunkLookup({&globalIds, nullptr, -1});
        stock->GetNail(3, 2).height = 0.5f + c.delta;
        stock->GetNail(3, 2).vertexData.chunkId = c.chunk;
        qnvHeightFieldRendererOptimized r;
        RenderSub(r, *stock, 0, 5, 0, 5);
        ASSERT_EQ(1u, r.GetFlatRegions().size());
        EXPECT_EQ(c.flat ? 0 : 1, r.GetFlatRegions()[0].notFlat);
        // Top quad, four wall quads and the bottom quad; else 25 cells of two for the top.
        EXPECT_EQ(c.flat ? 12u : 60u, r.GetTriangles().size());
    }
}

TEST(HeightFieldRenderer, EqualDiagonalsSplitAlongQ10Q01AndOtherwiseTheShorterOne)
{
    struct Case
    {
        float h00, h10, h01, h11;
        bool alongQ10Q01;
    };
    // With a spacing of 1 the squared diagonals are 2 plus the squared height difference. The
    // first two cases tie at 2 and 2, the third has 2 along q10-q01 against 6, and the last 3
    // against 2, so it alone takes the other diagonal.
    const Case cases[] = {{1, 2, 2, 1, true}, {1, 1.5f, 1.5f, 1, true}, {1, 1, 1, 3, true}, {1, 2, 3, 1, false}};
    ScopedSetting<int> step(&qnvEngineDebug::m_DecimationStep3x, 100);
    ScopedSetting<bool> optimisation(&qnvEngineDebug::m_NormalOptimization, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.h00 << " " << c.h10 << " " << c.h01 << " " << c.h11);
        auto stock = BoxStock(2, 2, 1.0f, 1.0f);
        stock->GetNail(0, 0).height = c.h00;
        stock->GetNail(1, 0).height = c.h10;
        stock->GetNail(0, 1).height = c.h01;
        stock->GetNail(1, 1).height = c.h11;
        qnvHeightFieldRendererOptimized r;
        RenderSub(r, *stock, 0, 1, 0, 1);
        // Guards the two accesses below, which rely on the top cell being written before walls and
        // bottom.
        ASSERT_GE(r.GetTriangles().size(), 2u);
        const auto& t1 = r.GetTriangles()[0];
        const auto& t2 = r.GetTriangles()[1];
        if (c.alongQ10Q01)
        {
            // The nails are numbered 0 = q00, 1 = q10, 2 = q01, 3 = q11. Both triangles share the
            // edge 1-2 and run counter-clockwise seen from above. In the other branch the shared
            // edge is 0-3.
            EXPECT_EQ((std::array<std::uint32_t, 3>{0, 1, 2}), (std::array<std::uint32_t, 3>{t1.v[0], t1.v[1], t1.v[2]}));
            EXPECT_EQ((std::array<std::uint32_t, 3>{1, 3, 2}), (std::array<std::uint32_t, 3>{t2.v[0], t2.v[1], t2.v[2]}));
        }
        else
        {
            EXPECT_EQ((std::array<std::uint32_t, 3>{0, 1, 3}), (std::array<std::uint32_t, 3>{t1.v[0], t1.v[1], t1.v[2]}));
            EXPECT_EQ((std::array<std::uint32_t, 3>{3, 2, 0}), (std::array<std::uint32_t, 3>{t2.v[0], t2.v[1], t2.v[2]}));
        }
        EXPECT_EQ(0, CountWrongWinding(r));
        EXPECT_NEAR(NailVolume(*stock), MeshVolume(r), 1e-5);
    }
}

TEST(HeightFieldRenderer, AZeroWidthFlatQuadrantGivesDegenerateTrianglesTheStlDumpRefuses)
{
    // Level 2 of a 6 x 6 stock over a step of 1: one split of the 2 x 2 block
    // at its first nail, so three of the four quadrants have no width.
    ScopedSetting<int> step(&qnvEngineDebug::m_DecimationStep3x, 1);
    auto stock = BoxStock(6, 6, 1.0f, 1.0f);
    ASSERT_EQ(2, stock->DecimationLevel());
    // Only the last quadrant is not flat, so the block is split.
    stock->GetNail(3, 3).height = 1.5f;
    const std::string path = "HeightFieldRendererZeroWidth.stl";
    {
        // The handler lives in its own block, so the file is closed before it is removed at the
        // end; some platforms refuse to delete an open file.
        Ardeval::qnSTLWriterPrimitivesHandler handler(misc::qnstring(L"HeightFieldRendererZeroWidth.stl"));
        qnvHeightFieldRendererOptimized r;
        const Frame f = FrameOf(*stock);
        r.DumpRenderedTriangles(*stock, handler, f.origin, f.scale, 2, 3, 2, 3);
        ASSERT_EQ(4u, r.GetFlatRegions().size());
        // Three degenerate quads (six triangles), one cell, no walls, a bottom quad.
        EXPECT_EQ(10u, r.GetTriangles().size());
        EXPECT_EQ(6, r.GetRefusedStlTriangles());
        // The second dump refills the buffers from the start but adds to the count of refused
        // triangles. Of 10 triangles 6 are refused each time, so the file gets 4 + 4 = 8.
        r.DumpRenderedTriangles(*stock, handler, f.origin, f.scale, 2, 3, 2, 3);
        EXPECT_EQ(12, r.GetRefusedStlTriangles()) << "only the caller resets the count";
        handler.Close();
        EXPECT_EQ(8u, handler.GetWriter().GetTriangleCount());
    }
    std::remove(path.c_str());
}

TEST(HeightFieldRenderer, BorderWallsMergeEqualHeightsAndStepNailByNail)
{
    ScopedSetting<int> step(&qnvEngineDebug::m_DecimationStep3x, 100);
    struct Case
    {
        const char* name;
        bool alternate;
        int xMinWallQuads;
    };
    const Case cases[] = {{"equal heights", false, 1}, {"alternating heights", true, 7}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = BoxStock(8, 8, 1.0f, 2.0f);
        if (c.alternate)
            // The corners stay, so the other walls keep one quad each.
            for (int j = 1; j < 7; ++j)
                stock->GetNail(0, j).height = j % 2 == 0 ? 2.0f : 1.0f;
        qnvHeightFieldRendererOptimized r;
        RenderSub(r, *stock, 0, 7, 0, 7);
        EXPECT_EQ(2 * c.xMinWallQuads, CountWithNormal(r, -1, 0, 0));
        EXPECT_EQ(2, CountWithNormal(r, 1, 0, 0));
        EXPECT_EQ(2, CountWithNormal(r, 0, -1, 0));
        EXPECT_EQ(2, CountWithNormal(r, 0, 1, 0));
        EXPECT_EQ(0, CountWrongWinding(r));
        EXPECT_NEAR(NailVolume(*stock), MeshVolume(r), 1e-4 * NailVolume(*stock));
    }
}

TEST(HeightFieldRenderer, WithChunkColouringEachWallQuadTakesTheColourOfItsFarEndNail)
{
    ScopedSetting<int> step(&qnvEngineDebug::m_DecimationStep3x, 100);
    auto stock = BoxStock(6, 6, 1.0f, 2.0f);
    Ardeval::qnvVertexDataVisualizer& visualizer = Visualizer(*stock);
    visualizer.SetColoringKind(Ardeval::qnvVertexDataVisualizer::kChunkColoring);
    // Each border nail gets its own chunk, and the alternating heights keep neighbours from
    // merging. The wall therefore has five quads, one for each step from nail 0 to nail 5, and a
    // colour taken from the near end would show up.
    for (int j = 0; j < 6; ++j)
    {
        stock->GetNail(0, j).vertexData.chunkId = j;
        stock->GetNail(0, j).height = 1.0f + float(j % 2);
    }
    qnvHeightFieldRendererOptimized r;
    RenderSub(r, *stock, 0, 5, 0, 5);
    int checked = 0;
    for (std::size_t k = 0; k < r.GetTriangles().size(); k += 1)
    {
        const auto& t = r.GetTriangles()[k];
        const auto& v = r.GetVertices()[t.v[0]];
        if (v.normal[0] != -1.0f)
            continue;
        // The quad from nail k - 1 to nail k: its largest y is nail k's.
        float yMax = 0.0f;
        for (int c = 0; c < 3; ++c)
            yMax = std::max(yMax, r.GetVertices()[t.v[c]].position[1]);
        // With a spacing of 1 the largest y is the nail's number, so it can serve as the index
        // directly. Another spacing in the stock above would need a division here.
        Ardeval::qnvVertexData data = stock->GetNail(0, int(yMax)).vertexData;
        std::uint32_t expected = 0;
        const float p[3] = {0, 0, 0};
        visualizer.ComputeVertexColor(p, data.normal, data, expected);
        EXPECT_EQ(expected, v.color) << "wall triangle " << k;
        ++checked;
    }
    // Five quads of two triangles. Without this the loop would also pass if no wall triangle had
    // been found.
    EXPECT_EQ(10, checked);
}

// Shows the state a renderer carries: FastRenderSub does not look for empty nails itself but goes
// by what the last RenderSub found. Code that shares or swaps renderers between sub-volumes must
// keep this order, or the bottoms change.
TEST(HeightFieldRenderer, FastRenderSubBottomDependsOnTheLastRenderSub)
{
    auto stock = BoxStock(9, 9, 1.0f, 2.0f);
    const Frame f = FrameOf(*stock);
    qnvHeightFieldRendererOptimized r;
    r.FastRenderSub(*stock, f.origin, f.scale, 0, 4, 0, 4);
    // Top quad and two walls (six triangles), projected: twelve.
    EXPECT_EQ(12u, r.GetTriangles().size());
    // The quick path lays out no grid of vertices, unlike RenderSub.
    EXPECT_EQ(0u, r.GetVertices().GetGridCount());
    RenderSub(r, *stock, 0, 8, 0, 8);
    r.FastRenderSub(*stock, f.origin, f.scale, 0, 4, 0, 4);
    EXPECT_EQ(8u, r.GetTriangles().size()) << "six and a bottom quad";
    EXPECT_EQ(0, CountWrongWinding(r));
}

TEST(HeightFieldRenderer, MemoryLimitAndMissingVisualiserThrowBeforeTheBuffersChange)
{
    auto stock = BoxStock(8, 8, 1.0f, 2.0f);
    qnvHeightFieldRendererOptimized r;
    RenderSub(r, *stock, 0, 7, 0, 7);
    const std::size_t before = r.GetTriangles().size();
    const Frame f = FrameOf(*stock);
    {
        ScopedSetting<float> limit(&qnvEngineDebug::m_MaxMemoryLoad, 0.0f);
        for (int fast = 0; fast < 2; ++fast)
        {
            SCOPED_TRACE(fast ? "FastRenderSub" : "RenderSub");
            try
            {
                if (fast)
                    r.FastRenderSub(*stock, f.origin, f.scale, 0, 3, 0, 3);
                else
                    r.RenderSub(*stock, f.origin, f.scale, 0, 3, 0, 3);
                ADD_FAILURE() << "no throw";
            }
            catch (const misc::qnException& e)
            {
                EXPECT_EQ(misc::qnstring(L"Memory critically low."), e.GetMessage());
            }
            // A refused call must leave the triangles of the earlier RenderSub in place, so the
            // check has to come before the buffers are cleared.
            EXPECT_EQ(before, r.GetTriangles().size());
        }
    }
    stock->SetEngineSharedData(misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>());
    EXPECT_THROW(r.RenderSub(*stock, f.origin, f.scale, 0, 3, 0, 3), misc::qnException);
    EXPECT_EQ(before, r.GetTriangles().size());
}

// Sums volume and winding over the sub-volumes. One sub-volume has no walls towards its neighbours
// and so is not closed, and its own MeshVolume means little. The sum is right because the pieces
// together form a closed surface and are all measured from the same origin.
TEST(HeightFieldRenderer, AllSubVolumesEncloseTheNailVolumeOnTheBoxAndOnCutStocks)
{
    struct Case
    {
        unsigned seed;
        int step;
    };
    const Case cases[] = {{0, 8}, {1, 8}, {2, 1}, {3, 2}, {4, 8}, {5, 100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "seed " << c.seed << " step " << c.step);
        ScopedSetting<int> step(&qnvEngineDebug::m_DecimationStep3x, c.step);
        auto stock = BoxStock(40, 33, 0.5f, 5.0f);
        // Seed 0 stands for the uncut box.
        if (c.seed != 0)
            CutRandomly(*stock, c.seed);
        double volume = 0.0;
        int wrong = 0;
        qnvHeightFieldRendererOptimized r;
        for (const Ardeval::qnvStockSubVolume& s : *stock->GetSubVolumes())
        {
            RenderSub(r, *stock, s.minI, s.maxI, s.minJ, s.maxJ);
            volume += MeshVolume(r);
            wrong += CountWrongWinding(r);
        }
        EXPECT_EQ(0, wrong);
        EXPECT_NEAR(NailVolume(*stock), volume, 1e-4 * NailVolume(*stock));
    }
}
} // namespace height_field_renderer_test

namespace height_field_renderer_test
{
TEST(HeightFieldRenderer, ThePlainRendererDrawsTheBottomFaceAsOneQuadInTheDefaultColour)
{
    using GL = ArdevalUtil::qnGLFunctions;
    constexpr int kSize = 48;
    auto stock = BoxStock(5, 4, 1.0f, 2.0f);
    Ardeval::qnvHeightFieldRenderer plain;
    const float origin[3] = {0.0f, 0.0f, 0.0f}, spacing[3] = {1.0f, 1.0f, 1.0f};
    ArdevalUtil::qnOffscreenGLContext context(kSize, kSize);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        Visualizer(*stock).SetDefaultColor(0xFF204080u);
        GL::glViewport(0, 0, kSize, kSize);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        // Six units across 48 pixels make eight pixels a unit, with nail 0 at pixel 8, nail 4 at
        // 40 and nail 3 at 32. Lighting and depth test are off, so the pixels hold the plain
        // vertex colour.
        GL::glOrtho(-1.0, 5.0, -1.0, 5.0, -1.0, 1.0);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        GL::glDisable(GL::GL_LIGHTING);
        GL::glDisable(GL::GL_DEPTH_TEST);
        GL::glClearColor(0, 0, 0, 1);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT);
        plain.RenderBottomFace(*stock, origin, spacing);
        const std::vector<std::uint8_t> image = context.ReadColor();
        // Eight pixels a unit: nails 0..4 x 0..3 cover pixels 8..40 x 8..32.
        for (int py = 0; py < kSize; ++py)
            for (int px = 0; px < kSize; ++px)
            {
                // py counts from the bottom as GL does, while the image starts with its top row:
                // py = 0 reads row 47. Each pixel takes four bytes.
                const std::uint8_t* p = &image[(std::size_t(kSize - 1 - py) * kSize + std::size_t(px)) * 4];
                // Pixels next to the quad's border fall in neither class and are not checked,
                // because which of them get filled depends on the rasteriser's edge rule.
                const bool inside = px >= 9 && px <= 38 && py >= 9 && py <= 30;
                const bool outside = px < 7 || px > 40 || py < 7 || py > 32;
                if (inside)
                {
                    ASSERT_EQ((std::array<int, 3>{0x80, 0x40, 0x20}), (std::array<int, 3>{p[0], p[1], p[2]}))
                        << px << ", " << py;
                }
                else if (outside)
                {
                    ASSERT_EQ(0, p[0] + p[1] + p[2]) << px << ", " << py;
                }
            }
        EXPECT_EQ(GL::GL_NO_ERROR, GL::glGetError());
        stock->SetEngineSharedData(misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>());
        EXPECT_THROW(plain.RenderBottomFace(*stock, origin, spacing), misc::qnException);
        EXPECT_TRUE(plain.IsHeightFieldRenderer());
    }
    context.Release();
}

TEST(HeightFieldRenderer, RendererKindsAndTheBottomFaceThroughTheRecordingLoader)
{
    // Adds nothing to the base class, so the checks below see the base's own defaults: zero
    // spacing and origin, and no visualiser.
    struct Plain final : Ardeval::qnvWorkpieceRenderer
    {
    };
    Plain base;
    Ardeval::qnvHeightFieldRenderer plain;
    Ardeval::qnvHeightFieldRendererOptimized optimized;
    Ardeval::qnvExtWorkpieceRenderer three;
    Ardeval::qnvWorkpieceRendererNotImplemented nothing;
    EXPECT_FALSE(base.IsHeightFieldRenderer());
    EXPECT_TRUE(plain.IsHeightFieldRenderer());
    EXPECT_TRUE(optimized.IsHeightFieldRenderer());
    EXPECT_FALSE(three.IsHeightFieldRenderer());
    EXPECT_FALSE(nothing.IsHeightFieldRenderer());
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_EQ(0.0f, base.GetGridSpacing()[a]);
        EXPECT_EQ(0.0f, base.GetGridOrigin()[a]);
    }
    EXPECT_EQ(nullptr, base.GetVisualizer());

    gltest::RecordingGL gl;
    ArdevalUtil::qnGLFunctions::ScopedLock lock;
    auto stock = BoxStock(2, 2, 1.0f, 2.0f);
    // Down to one nail: the drawing reads only the published counts.
    const Ardeval::qnvWorkpiece::Scaling one[2] = {{1, 1.0f, 0.0f, 0.0f}, {1, 1.0f, 0.0f, 0.0f}};
    stock->SetWorld(one, 1.0f, stock->GetFieldBox(), stock->GetFieldBox(), stock->GetSize());
    ASSERT_EQ(1, stock->GetNailCountX());
    const float origin[3] = {3.0f, 4.0f, 5.0f}, spacing[3] = {1.0f, 1.0f, 1.0f};
    // Sub-ranges draw nothing on the plain renderer, quick or not.
    plain.RenderSubRange(*stock, origin, spacing, 0, 0, 0, 0);
    plain.FastRenderSub(*stock, origin, spacing, 0, 0, 0, 0);
    EXPECT_TRUE(gl.Calls().empty());

    // 1 x 1 nails: four corners at the origin.
    plain.RenderBottomFace(*stock, origin, spacing);
    EXPECT_EQ(&Visualizer(*stock), plain.GetVisualizer());
    // One nail in each direction spans no distance, so the four corners fall together on the
    // origin given. The stock's own field box plays no part in the position.
    EXPECT_EQ(gl.CallsOf("glVertex3fv"), std::vector<std::string>(4, "glVertex3fv 3 4 5"));
    EXPECT_EQ(gl.CallsOf("glNormal3fv"), std::vector<std::string>(4, "glNormal3fv 0 0 -1"));
    EXPECT_EQ(gl.CallsOf("glBegin"), std::vector<std::string>{"glBegin 7"});
    // The corners' colour is the default colour: it goes out once per call,
    // twice in the first (the cache starts empty).
    EXPECT_EQ(2u, gl.CallsOf("glColor4f").size());
    for (int call = 0; call < 2; ++call)
    {
        // Cleared before each call so that the count is for that call alone and not a running
        // total.
        gl.ClearCalls();
        plain.RenderBottomFace(*stock, origin, spacing);
        EXPECT_EQ(1u, gl.CallsOf("glColor4f").size());
    }
    // Emptied first, so that an empty record afterwards proves the refused call made no GL call.
    gl.ClearCalls();
    stock->SetEngineSharedData(misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>());
    EXPECT_THROW(plain.RenderBottomFace(*stock, origin, spacing), misc::qnException);
    EXPECT_TRUE(gl.Calls().empty()) << "refused before any GL call";
}
} // namespace height_field_renderer_test
