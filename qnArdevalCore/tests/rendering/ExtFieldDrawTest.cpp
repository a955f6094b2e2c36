// The three-direction stock drawn through its render instance's own GL
// target: back-to-front order under blending, the same picture with and
// without blending for an opaque stock, the switches that draw nothing,
// the per sub-volume debug groups and the nail-groups list.
#include "../ScopedSettingSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvStockDebugDrawing.h>
#include <qnArdevalCore/rendering/qnRendererPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <gtest/gtest.h>

namespace ext_field_draw_test
{
using namespace Ardeval;
using GL = ArdevalUtil::qnGLFunctions;
using settingstest::ScopedSetting;
using Point = cadcam::qnTPoint3d<float>;

// The expected bytes run from blue at 0 over green at 0.5 to red at 1. At 0.125 the green byte is
// 127, which fits 0.125 * 4 * 255 = 127.5 cut off and not rounded.
TEST(ExtFieldDraw, MaterialValueColours)
{
    struct Case
    {
        float x;
        unsigned char rgb[3];
    };
    const Case cases[] = {{0.0f, {0, 0, 255}}, {0.5f, {0, 255, 0}}, {1.0f, {255, 0, 0}}, {0.125f, {0, 127, 255}}};
    for (const Case& c : cases)
    {
        unsigned char rgb[3];
        MaterialValueToColor(c.x, rgb);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c.rgb[k], rgb[k]) << c.x << " channel " << k;
    }
}

// Holds one offscreen context, the GL lock and a 6 by 6 by 3 stock with 0.25 between nails. SetUp
// and TearDown take and give these up in opposite order.
class ExtFieldDrawGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context has to be current before anything below touches GL, so a failure here ends
        // SetUp at once.
        ASSERT_TRUE(context.MakeCurrent());
        lock.reset(new GL::ScopedLock());
        stock = nailneighbourtest::BoxStock(Point(0, 0, 0), Point(6, 6, 3), 0.25f);
        stock->SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer));
        manager().SetGLResourceManager(&resources);
        manager().SetSubVolumeSize(4);
    }
    void TearDown() override
    {
        // The stock goes first, while its GL context is still current and the lock still held;
        // then the lock, and the context last.
        stock.reset();
        lock.reset();
        context.Release();
    }
    qnvExtFieldRenderManager& manager() { return stock->GetRenderManager(); }
    // Every sub-volume into the instance's own renderer.
    void Prepare()
    {
        // The instance has to exist before its own renderer can be fetched. The handler and the
        // selector then get that same renderer, so group deletions and new triangles go to one
        // place.
        manager().CreateInstance();
        ArdevalUtil::qnvAbstractRendererBase& own = manager().GetRenderSubVolumes().GetRenderer();
        qnRendererPrimitivesHandler handler(*stock, &own, RenderOptions::RenderOptions(), nullptr);
        qnRendererSubvolumeSelector selector(*stock, &own, true, false, qnRendererSubvolumeSelector::Everything());
        manager().PrepareRender(handler, selector, qnTriangulationFilter(), true);
    }
    // Clears the image and looks at the stock's middle (3, 3, 1.5) from the given offset. The
    // window shows 10 units on 96 pixels, and the depth range 0.1 to 100 holds both distances used
    // here, 10 and 20.
    static void View(double eyeX, double eyeY, double eyeZ)
    {
        GL::glViewport(0, 0, 96, 96);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        GL::glOrtho(-5.0, 5.0, -5.0, 5.0, 0.1, 100.0);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        // The up vector must not be parallel to the view direction. View(0, 0, 10) looks down Z
        // and takes +Y as up; View(-20, 0, 0) looks along +X and takes +Z.
        GL::CallGluLookAt(3 + eyeX, 3 + eyeY, 1.5 + eyeZ, 3, 3, 1.5, 0, eyeZ != 0 ? 1 : 0, eyeZ != 0 ? 0 : 1);
        GL::glEnable(GL::GL_DEPTH_TEST);
        GL::glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
    }

    ArdevalUtil::qnOffscreenGLContext context{96, 96};
    // Held by pointer so that TearDown can release the lock before the context, at a moment of its
    // own choosing.
    std::unique_ptr<GL::ScopedLock> lock;
    ArdevalUtil::qnGLResourceManager resources;
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
};

TEST_F(ExtFieldDrawGL, BlendingDrawsBackToFrontAndAnOpaqueStockLooksTheSame)
{
    {
        // Prepare runs under this switch as well, yet the Render after the block draws triangles
        // without a new Prepare. The switch therefore acts when drawing and not when preparing.
        ScopedSetting<bool> off(&qnvEngineDebug::m_ShowFilledTriangles, false);
        Prepare();
        manager().Render(true, false);
        EXPECT_EQ(0, manager().GetDrawnTriangleCount()) << "nothing drawn, nothing counted";
    }
    View(0, 0, 10);
    manager().Render(true, false);
    EXPECT_GT(manager().GetDrawnTriangleCount(), 0);
    const std::vector<std::uint8_t> plain = context.ReadColor();
    View(0, 0, 10);
    GL::glEnable(GL::GL_BLEND);
    GL::glBlendFunc(1, 0); // opaque: source only
    manager().Render(true, false);
    const std::vector<std::uint8_t> blended = context.ReadColor();
    // Compared with == inside EXPECT_TRUE, so a failure does not print two images of 96 * 96 * 4
    // bytes.
    EXPECT_TRUE(plain == blended);

    // Looking along +X the sub-volumes of the largest i come first.
    View(-20, 0, 0);
    manager().Render(true, false);
    const qnvExtFieldRenderManager::RenderInstance& instance = manager().GetRenderSubVolumes();
    const std::int32_t nx = instance.subVolumes.GetCountX();
    const std::int32_t base = instance.triangleGroupBase;
    ASSERT_EQ(instance.subVolumes.ElementCount(), manager().GetDrawGroupIds().size());
    // Group ids count up along x first, so the remainder by nx is the sub-volume's i. With nx = 7,
    // the id base + 13 has i = 6, the farthest column.
    EXPECT_EQ(nx - 1, (manager().GetDrawGroupIds().front() - base) % nx);
    EXPECT_EQ(0, (manager().GetDrawGroupIds().back() - base) % nx);

    // A new instance of the same grid takes new ids; the order follows it.
    manager().RebuildSubVolumes();
    Prepare();
    manager().Render(true, false);
    const std::int32_t newBase = manager().GetRenderSubVolumes().triangleGroupBase;
    // If both instances had the same base, the next check would also pass with an order left over
    // from the old one.
    ASSERT_NE(base, newBase);
    // The offset nx - 1 is smaller than nx, so this is the sub-volume with the largest i and with
    // j and k both 0.
    EXPECT_EQ(newBase + nx - 1, manager().GetDrawGroupIds().front());
    // Another grid: the order is rebuilt for its sub-volumes.
    manager().SetSubVolumeSize(8);
    Prepare();
    manager().Render(true, false);
    EXPECT_EQ(manager().GetRenderSubVolumes().subVolumes.ElementCount(), manager().GetDrawGroupIds().size());
    GL::glDisable(GL::GL_BLEND);
}

TEST_F(ExtFieldDrawGL, DebugGroupsFollowTheSwitchesAndTheClipping)
{
    Prepare();
    qnvExtFieldRenderManager::RenderInstance& instance = manager().GetRenderSubVolumes();
    // The debug groups are kept under the sub-volume's triangle group id, not under its plain
    // index in the grid.
    const std::int32_t index = instance.GetTriangleGroupId(1, 2, 3);
    // Removes the group after counting, so that lines from one redraw can't be counted again after
    // the next.
    auto lines = [&] {
        const std::size_t n = GetDebugDrawGroup(L"NailData", index).GetLines().size();
        RemoveDebugDrawGroup(L"NailData", index);
        return n;
    };
    {
        ScopedSetting<bool> boxes(&qnvEngineDebug::m_ShowSubVolumes, true);
        // The instance works with its own copy of the box switch, so it has to read the settings
        // again after the switch changes. The clipping settings below take effect without another
        // read.
        qnvExtFieldRenderManager::ReadRenderSettings(instance);
        instance.RedrawSubVolumeDebug(1, 2, 3);
        EXPECT_EQ(12u, lines()) << "the box edges of sub-volume (1, 2, 3)";
        ScopedSetting<bool> clip(&qnvEngineDebug::m_ClipDisplay, true);
        // Nails 4 to 7 in x lie at 1.0 to 1.75.
        ScopedSetting<float> minX(&qnvEngineDebug::m_DisplayMinX, 1.8f);
        // With the limit at 1.8 the last nail of the sub-volume, at 1.75, lies below it, so
        // nothing is shown. The later limit of 1.6 lets that nail in again, and the full box with
        // its 12 edges returns.
        instance.RedrawSubVolumeDebug(1, 2, 3);
        EXPECT_EQ(0u, lines()) << "clipped away";
        ScopedSetting<float> minX2(&qnvEngineDebug::m_DisplayMinX, 1.6f);
        instance.RedrawSubVolumeDebug(1, 2, 3);
        EXPECT_EQ(12u, lines());
    }
    // The scoped settings have been put back, but the instance would still draw the box without
    // this read.
    qnvExtFieldRenderManager::ReadRenderSettings(instance);
    // Fills the group by hand, so that the zero below shows a removal and not merely a group that
    // was never filled.
    GetDebugDrawGroup(L"NailData", index).AddBoxEdges(cadcam::qn3dBoundingBox<float>(Point(0, 0, 0), Point(1, 1, 1)));
    instance.RedrawSubVolumeDebug(1, 2, 3);
    EXPECT_EQ(0u, lines()) << "every switch off removes the group";
    EXPECT_NEAR(1.0f, instance.GetMaterialValue(2, 2, 1), 1e-6) << "inside the box";
    EXPECT_LT(instance.GetMaterialValue(0, 0, 0), 1.0f) << "at the corner";
}

TEST_F(ExtFieldDrawGL, ShowSegmentsDrawsTheNailsOfTheSubVolume)
{
    Prepare();
    qnvExtFieldRenderManager::RenderInstance& instance = manager().GetRenderSubVolumes();
    const std::int32_t index = instance.GetTriangleGroupId(1, 1, 1);
    {
        ScopedSetting<bool> segments(&qnvEngineDebug::m_ShowSegments, true);
        qnvExtFieldRenderManager::ReadRenderSettings(instance);
        instance.RedrawSubVolumeDebug(1, 1, 1);
    }
    // A copy, because the group is redrawn and removed further down while these lines are still
    // compared.
    const std::vector<DebugDrawLine> drawn = GetDebugDrawGroup(L"NailData", index).GetLines();
    // Sub-volume (1, 1, 1) of four nails: nails 4 to 7 on every axis.
    const RangeI box[3] = {RangeI(4, 8), RangeI(4, 8), RangeI(4, 8)};
    // The reference is drawn straight from the stock, bypassing the render instance, over the same
    // nail ranges.
    qnvDebugDrawGroup direct;
    DrawStockSegments(*stock, direct, box);
    // Every direction's 16 nails cross the full box once.
    EXPECT_EQ(48u, drawn.size());
    // An assertion and not an expectation, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(direct.GetLines().size(), drawn.size());
    for (std::size_t n = 0; n < drawn.size(); ++n)
    {
        EXPECT_EQ(direct.GetLines()[n].first, drawn[n].first) << n;
        EXPECT_EQ(direct.GetLines()[n].second, drawn[n].second) << n;
    }
    qnvExtFieldRenderManager::ReadRenderSettings(instance);
    instance.RedrawSubVolumeDebug(1, 1, 1);
    EXPECT_TRUE(GetDebugDrawGroup(L"NailData", index).GetLines().empty()) << "every switch off";
    RemoveDebugDrawGroup(L"NailData", index);
}
} // namespace ext_field_draw_test

namespace ext_field_draw_test
{
TEST_F(ExtFieldDrawGL, DebugGroupTextsAreDrawn)
{
    qnvDebugDrawGroup& group = GetDebugDrawGroup(L"textDrawn", 0);
    group.Clear();
    group.SetColor(1.0f, 1.0f, 1.0f);
    group.AddText("1, 2, 3", Point(3, 3, 1.5f));
    View(0, 0, 10);
    // A black background with a white label lets the red byte alone tell glyph pixels from the
    // rest.
    GL::glClearColor(0, 0, 0, 1);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
    DrawDebugDrawGroup(group);
    const std::vector<std::uint8_t> image = context.ReadColor();
    // The image has four bytes per pixel, so stepping by 4 reads the red byte of each one.
    std::size_t lit = 0;
    for (std::size_t p = 0; p < image.size(); p += 4)
        lit += image[p] > 128 ? 1 : 0;
    EXPECT_GT(lit, 20u) << "the glyphs of the label";
    RemoveDebugDrawGroup(L"textDrawn", 0);
}
} // namespace ext_field_draw_test

namespace ext_field_draw_test
{
// Pixels whose strongest channel is c and clearly lit.
std::size_t PixelsOf(const std::vector<std::uint8_t>& image, int c)
{
    std::size_t n = 0;
    // The other two channels are reached by wrapping round: for c = 2 they are 0 and 1. A white
    // pixel counts for no channel, since its other two are not below 64.
    for (std::size_t p = 0; p + 3 < image.size(); p += 4)
        n += image[p + c] > 128 && image[p + (c + 1) % 3] < 64 && image[p + (c + 2) % 3] < 64 ? 1 : 0;
    return n;
}

TEST_F(ExtFieldDrawGL, NailGroupsListDrawsEachShownDirectionInItsColour)
{
    Prepare();
    qnvExtFieldRenderManager::RenderInstance& instance = manager().GetRenderSubVolumes();
    // Current summaries for every structure, so that each group is drawn.
    for (int d = 0; d < 3; ++d)
    {
        qnvListSurface::IntersectionStructures& structures = stock->GetSurface(d).GetIntersectionStructures();
        if (structures.GetSingle() == nullptr)
            stock->GetSurface(d).ResetIntersectionStructures();
        ASSERT_NE(nullptr, structures.GetSingle());
        // Asking for each group once brings its summary up to date. Groups without a current
        // summary would be left out of the list and thin out the picture.
        qnvNailGroupField2d<AirGroup>& field = structures.GetSingle()->GetNailGroups();
        for (std::int32_t i = 0; i < field.GetLayout().groupsPerRow; ++i)
            for (std::int32_t j = 0; j < field.GetLayout().groupsPerColumn; ++j)
                field.GetCurrentGroup(i, j);
    }
    // The depth test is off so that one direction can't hide another. The current colour is set to
    // white first, so a different colour afterwards can only come from the list.
    auto draw = [&] {
        View(0, 0, 10);
        GL::glDisable(GL::GL_DEPTH_TEST);
        GL::glClearColor(0, 0, 0, 1);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT);
        GL::glColor4f(1, 1, 1, 1);
        float before[16] = {}, after[16] = {};
        GL::glGetFloatv(GL::GL_MODELVIEW_MATRIX, before);
        instance.GetGLRenderers().CallLists();
        GL::glGetFloatv(GL::GL_MODELVIEW_MATRIX, after);
        for (int n = 0; n < 16; ++n)
            EXPECT_EQ(before[n], after[n]) << "the list leaves the model-view matrix as it found it";
        return context.ReadColor();
    };
    {
        ScopedSetting<bool> off(&qnvEngineDebug::m_ShowNailGroups, false);
        // The switches are read while the list is compiled, so it is compiled again after each
        // change and not just drawn again.
        instance.CompileNailGroupsList();
        const std::vector<std::uint8_t> image = draw();
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(0u, PixelsOf(image, c)) << "nothing compiled without the switch";
    }
    ScopedSetting<bool> on(&qnvEngineDebug::m_ShowNailGroups, true);
    struct Row
    {
        bool x, y, z;
        float colour[3]; // current colour after the list: the last direction's
    };
    // Three rows show one direction alone, which also proves that the other two stay out. The last
    // row shows all three and ends in blue, because Z is drawn last.
    const Row rows[] = {{true, false, false, {1, 0, 0}},
                        {false, true, false, {0, 1, 0}},
                        {false, false, true, {0, 0, 1}},
                        {true, true, true, {0, 0, 1}}};
    for (const Row& row : rows)
    {
        ScopedSetting<bool> x(&qnvEngineDebug::m_ShowXNails, row.x);
        ScopedSetting<bool> y(&qnvEngineDebug::m_ShowYNails, row.y);
        ScopedSetting<bool> z(&qnvEngineDebug::m_ShowZNails, row.z);
        instance.CompileNailGroupsList();
        const std::vector<std::uint8_t> image = draw();
        const bool shown[3] = {row.x, row.y, row.z};
        for (int c = 0; c < 3; ++c)
        {
            if (shown[c])
                EXPECT_GT(PixelsOf(image, c), 20u) << "direction " << c << " drawn in its colour";
            else
                EXPECT_EQ(0u, PixelsOf(image, c)) << "direction " << c << " not shown";
        }
        const unsigned kCurrentColor = 0x0B00;
        float colour[4] = {};
        // draw() calls the list and sets no colour after it, so this reads the colour the list
        // left behind.
        GL::glGetFloatv(kCurrentColor, colour);
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(row.colour[c], colour[c]) << c;
    }
}
} // namespace ext_field_draw_test
