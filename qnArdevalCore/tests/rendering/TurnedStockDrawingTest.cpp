// The turned bar drawn off-screen by the rotational field renderer through
// its own GL render target, display lists and vertex buffers: the side
// view's silhouette is the profile's diameter at every axial position, the
// cut-open section shows its face at the plane of the cut, and the picture
// is written as a PNG and read back.
#include "RotationalRenderTestSupport.h"

#include "ScopedSettingSupport.h"

#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvRotationalFieldRenderer.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <SOIL/SOIL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace turned_stock_drawing_test
{
using namespace Ardeval;
using rotationalrendertest::SteppedBar;
using settingstest::ScopedSetting;
using GL = ArdevalUtil::qnGLFunctions;

constexpr int kPixels = 400;
// 8 pixels per mm over x in [-5, 45] (mirrored) and z in [-25, 25].
constexpr double kScale = kPixels / 50.0;
const std::uint8_t kClear[4] = {26, 51, 77, 255};

bool IsClear(const std::vector<std::uint8_t>& image, int px, int py)
{
    const std::size_t at = (std::size_t(kPixels - 1 - py) * kPixels + std::size_t(px)) * 4;
    return image[at] == kClear[0] && image[at + 1] == kClear[1] && image[at + 2] == kClear[2];
}

float DepthAt(const std::vector<float>& depth, int px, int py)
{
    return depth[std::size_t(kPixels - 1 - py) * kPixels + std::size_t(px)];
}

// Orthographic, from +Y looking at the bar about X: window x = axial, window y = z.
void SideView()
{
    GL::glViewport(0, 0, kPixels, kPixels);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    // Seen from +Y with Z up, +X runs to the left.
    GL::glOrtho(-45.0, 5.0, -25.0, 25.0, 50.0, 150.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::CallGluLookAt(0.0, 100.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    GL::glEnable(GL::GL_DEPTH_TEST);
    GL::glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
}

int Column(double x)
{
    return static_cast<int>(std::floor((45.0 - x) * kScale));
}

// The covered run of a pixel column, in pixels.
int CoveredRun(const std::vector<std::uint8_t>& image, int px)
{
    int n = 0;
    for (int py = 0; py < kPixels; ++py)
        n += IsClear(image, px, py) ? 0 : 1;
    return n;
}

class TurnedStockDrawing : public ::testing::TestWithParam<bool>
{
};

TEST_P(TurnedStockDrawing, TheSilhouetteIsTheProfilesDiameter)
{
    const ScopedSetting<bool> buffers(&qnvEngineDebug::m_UseVBOs5Axis, GetParam());
    const SteppedBar spec;
    auto bar = spec.Make();
    ArdevalUtil::qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    ArdevalUtil::qnGLResourceManager resources;
    {
        qnvRotationalFieldRenderer renderer(*bar, 16, 0, 0.9f, &resources, 48);
        SideView();
        renderer.Render(nullptr, RenderOptions::RenderOptions());
        EXPECT_EQ(GetParam(), !renderer.GetRenderTarget().UsesLists());
        const std::vector<std::uint8_t> image = context.ReadColor();
        for (const double x : {2.0, 10.0, 18.0})
            EXPECT_NEAR(2.0 * spec.r1 * kScale, CoveredRun(image, Column(x)), 2.0) << x;
        for (const double x : {22.0, 30.0, 38.0})
            EXPECT_NEAR(2.0 * spec.r2 * kScale, CoveredRun(image, Column(x)), 2.0) << x;
        // Nothing beyond the ends.
        EXPECT_EQ(0, CoveredRun(image, Column(-1.0)));
        EXPECT_EQ(0, CoveredRun(image, Column(41.0)));
        EXPECT_EQ(GL::GL_NO_ERROR, GL::glGetError());
        if (!GetParam())
        {
            const std::string path = "turned-stock.png";
            context.WritePng(path);
            int width = 0, height = 0, channels = 0;
            unsigned char* data = SOIL_load_image(path.c_str(), &width, &height, &channels, SOIL_LOAD_RGBA);
            ASSERT_NE(nullptr, data);
            EXPECT_EQ(kPixels, width);
            EXPECT_EQ(kPixels, height);
            SOIL_free_image_data(data);
        }
    }
}

TEST_P(TurnedStockDrawing, TheSectionShowsItsFaceInTheRemovedQuarter)
{
    const ScopedSetting<bool> buffers(&qnvEngineDebug::m_UseVBOs5Axis, GetParam());
    const ScopedSetting<int> section(&qnvEngineDebug::m_TurningSection, 1);
    const SteppedBar spec;
    auto bar = spec.Make();
    ArdevalUtil::qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    ArdevalUtil::qnGLResourceManager resources;
    {
        qnvRotationalFieldRenderer renderer(*bar, 16, 0, 0.9f, &resources, 48);
        SideView();
        renderer.Render(nullptr, RenderOptions::RenderOptions());
        const std::vector<std::uint8_t> image = context.ReadColor();
        const std::vector<float> depth = context.ReadDepth();
        // Depth is linear in y here: 50 .. 150 from the eye at y = 100.
        const auto depthOfY = [](double y) { return (100.0 - y - 50.0) / 100.0; };
        int face = 0, outer = 0;
        for (const double x : {5.0, 15.0})
            for (int py = 0; py < kPixels; ++py)
            {
                const double z = (py + 0.5) / kScale - 25.0;
                const int px = Column(x);
                if (std::fabs(z) > spec.r1 - 0.5 || std::fabs(z) < 0.5)
                    continue;
                ASSERT_FALSE(IsClear(image, px, py)) << x << ", " << z;
                if (z > 0.0)
                {
                    // The removed quarter (y > 0, z > 0): the section face at y = 0.
                    ++face;
                    EXPECT_NEAR(depthOfY(0.0), DepthAt(depth, px, py), 2e-3) << z;
                }
                else
                {
                    ++outer;
                    const double y = std::sqrt(spec.r1 * spec.r1 - z * z);
                    EXPECT_NEAR(depthOfY(y), DepthAt(depth, px, py), 3e-3) << z;
                }
            }
        EXPECT_GT(face, 100);
        EXPECT_GT(outer, 100);
        if (!GetParam())
            context.WritePng("turned-section.png");
    }
}

INSTANTIATE_TEST_SUITE_P(ListsAndBuffers, TurnedStockDrawing, ::testing::Values(false, true));
} // namespace turned_stock_drawing_test
