// A texture set through the facade reaches the three-direction stock's
// drawing in a full OSMesa context, where the stock otherwise draws from
// vertex buffers: the texture draw modes rebuild the render instance on
// display lists with the set installed, a new set rebuilds it again, and
// leaving the modes brings the plain vertex-buffer drawing back. Checked by
// the pixels of the cube's top face seen from straight above.
#include "../ScopedSettingSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnGLListsTexturedRenderer.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/rendering/qnvWorkpieceTexture.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <platform/PngFile.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace engine_texture_draw_test
{
using namespace enginecuttest;
using GL = ArdevalUtil::qnGLFunctions;
using Rgb = std::array<std::uint8_t, 3>;
using Ardeval::qnvExtFieldRenderManager;
using Ardeval::qnvVertexDataVisualizer;

constexpr int kSide = 96;
const Rgb kRed = {255, 0, 0}, kBlue = {0, 0, 255};

std::string WriteOneColour(const std::string& path, const Rgb& c)
{
    const std::vector<std::uint8_t> pixels = {c[0], c[1], c[2], 255, c[0], c[1], c[2], 255,
                                              c[0], c[1], c[2], 255, c[0], c[1], c[2], 255};
    std::string error;
    EXPECT_TRUE(platform::WritePngFile(path, 2, 2, pixels.data(), error)) << error;
    return path;
}

class EngineTextureDraw : public CutEngineTest
{
protected:
    void SetUp() override
    {
        CutEngineTest::SetUp();
        ASSERT_TRUE(context.MakeCurrent());
        MakeEngine("", false, false);
        PlaceStock(3, 10.0f, 10.0f, 0.5f);
        red = WriteOneColour(m_folder.File("red.png"), kRed);
        blue = WriteOneColour(m_folder.File("blue.png"), kBlue);
    }

    qnvExtFieldRenderManager& Manager()
    {
        return dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*engine->GetWorkpiece()).GetRenderManager();
    }

    // The projected image on the cube's sides, the planar one on its top.
    void SetTexture(const std::string& projected, const std::string& planar)
    {
        const Ardeval::qnvTextureParameters parameters(misc::qnstring(projected), 1.0f, 1.0f,
                                                       misc::qnstring(planar), 1.0f, 1.0f);
        engine->SetTexture(&parameters);
    }

    // Straight down onto the top face, which fills the middle of the picture.
    std::vector<std::uint8_t> DrawFromAbove()
    {
        {
            GL::ScopedLock lock;
            GL::glViewport(0, 0, kSide, kSide);
            GL::glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
            GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
            GL::glMatrixMode(GL::GL_PROJECTION);
            GL::glLoadIdentity();
            GL::glOrtho(-6.0, 6.0, -6.0, 6.0, 0.0, 40.0);
            GL::glMatrixMode(GL::GL_MODELVIEW);
            GL::glLoadIdentity();
            GL::CallGluLookAt(5.0f, 5.0f, 20.0f, 5.0f, 5.0f, 5.0f, 0.0f, 1.0f, 0.0f);
        }
        engine->Draw();
        GL::ScopedLock lock;
        GL::glFinish();
        return context.ReadColor();
    }

    // Of the middle 40 x 40 pixels (inside the top face): the share whose
    // red, green and blue are nonzero exactly where the colour's are.
    static double ShareOf(const std::vector<std::uint8_t>& image, const Rgb& c)
    {
        int hits = 0, all = 0;
        for (int y = kSide / 2 - 20; y < kSide / 2 + 20; ++y)
            for (int x = kSide / 2 - 20; x < kSide / 2 + 20; ++x)
            {
                const std::uint8_t* p = &image[4 * (std::size_t(y) * kSide + std::size_t(x))];
                bool same = true;
                for (int k = 0; k < 3; ++k)
                    same = same && (p[k] != 0) == (c[k] != 0);
                hits += same;
                ++all;
            }
        return double(hits) / double(all);
    }

    bool DrawsFromBuffers()
    {
        const qnvExtFieldRenderManager::RenderInstance* instance = Manager().GetRenderInstance();
        return instance != nullptr && instance->glRenderers != nullptr && !instance->glRenderers->UsesLists();
    }
    Ardeval::qnvWorkpieceTexture* InstalledTexture()
    {
        const qnvExtFieldRenderManager::RenderInstance* instance = Manager().GetRenderInstance();
        if (instance == nullptr || instance->glRenderers == nullptr)
            return nullptr;
        return instance->glRenderers->GetListsRenderer().GetTextures();
    }

    ArdevalUtil::qnOffscreenGLContext context{kSide, kSide};
    std::string red, blue;
};

TEST_F(EngineTextureDraw, TheTextureModesDrawThePlanarImageOnTopAndLeavingThemDrawsPlainFromBuffers)
{
    const settingstest::ScopedSetting<bool> buffers(&Ardeval::qnvEngineDebug::m_UseVBOs5Axis, true);
    SetTexture(red, blue);
    const std::vector<std::uint8_t> plain = DrawFromAbove();
    EXPECT_TRUE(DrawsFromBuffers()) << "a texture alone changes nothing in a plain draw mode";
    EXPECT_EQ(nullptr, InstalledTexture());
    EXPECT_LT(ShareOf(plain, kBlue), 0.1);

    engine->SetDrawMode(WorkpieceDrawModes::WDM_TEXTURE);
    const std::vector<std::uint8_t> textured = DrawFromAbove();
    EXPECT_FALSE(DrawsFromBuffers());
    EXPECT_EQ(engine->GetTexture(), InstalledTexture());
    EXPECT_EQ(qnvVertexDataVisualizer::kTexture, Manager().GetLastColouringKind());
    EXPECT_GT(ShareOf(textured, kBlue), 0.95) << "the planar image on the top face";

    // Further draws keep the instance; a new set replaces it. The old one is
    // held, so the new one cannot take its freed address.
    const misc::qnAutoPointer<qnvExtFieldRenderManager::RenderInstance> instance = Manager().GetSharedRenderInstance();
    DrawFromAbove();
    EXPECT_EQ(instance.Get(), Manager().GetRenderInstance());
    SetTexture(blue, red);
    const std::vector<std::uint8_t> swapped = DrawFromAbove();
    EXPECT_NE(instance.Get(), Manager().GetRenderInstance());
    EXPECT_EQ(engine->GetTexture(), InstalledTexture());
    EXPECT_GT(ShareOf(swapped, kRed), 0.95);

    engine->SetDrawMode(WorkpieceDrawModes::WDM_WDM_TEXTURE_PLUS_COLLISIONS);
    EXPECT_GT(ShareOf(DrawFromAbove(), kRed), 0.95);
    EXPECT_EQ(qnvVertexDataVisualizer::kTextureCollisions, Manager().GetLastColouringKind());

    engine->SetDrawMode(WorkpieceDrawModes::WDM_SOLID);
    const std::vector<std::uint8_t> back = DrawFromAbove();
    EXPECT_TRUE(DrawsFromBuffers());
    EXPECT_EQ(nullptr, InstalledTexture());
    EXPECT_LT(ShareOf(back, kRed), 0.1);
    EXPECT_EQ(plain, back) << "the plain picture again";
}

// Clearing the texture gives both of the old set's names back through the
// engine's resource manager: the next Draw that cleans up deletes them.
TEST_F(EngineTextureDraw, ClearingTheTextureReleasesBothTexturesOfTheOldSet)
{
    SetTexture(red, blue);
    engine->SetDrawMode(WorkpieceDrawModes::WDM_TEXTURE);
    EXPECT_GT(ShareOf(DrawFromAbove(), kBlue), 0.95);
    ASSERT_NE(nullptr, engine->GetTexture());
    const std::uint32_t projected = engine->GetTexture()->GetProjectedName();
    const std::uint32_t planar = engine->GetTexture()->GetPlanarName();
    {
        GL::ScopedLock lock;
        ASSERT_TRUE(GL::glIsTexture(projected));
        ASSERT_TRUE(GL::glIsTexture(planar));
    }
    engine->SetTexture(nullptr);
    EXPECT_EQ(nullptr, engine->GetTexture());
    DrawFromAbove();
    GL::ScopedLock lock;
    EXPECT_FALSE(GL::glIsTexture(projected));
    EXPECT_FALSE(GL::glIsTexture(planar));
}

TEST_F(EngineTextureDraw, WithoutATextureSetTheTextureModeDrawsPlain)
{
    engine->SetDrawMode(WorkpieceDrawModes::WDM_TEXTURE);
    const std::vector<std::uint8_t> image = DrawFromAbove();
    EXPECT_EQ(nullptr, InstalledTexture());
    EXPECT_LT(ShareOf(image, kBlue), 0.1);
    EXPECT_LT(ShareOf(image, kRed), 0.1);
}

TEST(ExtFieldRenderManagerColouringKind, WithoutAStockOrVisualiserItThrowsTheNullAccess)
{
    qnvExtFieldRenderManager manager;
    try
    {
        manager.UpdateColouringKind(nullptr, false);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(L"Accessing QN_NULL pointer", e.GetMessage());
    }
}
} // namespace engine_texture_draw_test
