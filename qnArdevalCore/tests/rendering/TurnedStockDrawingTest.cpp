// The turned cylinder drawn off-screen by the rotational field renderer through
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

constexpr int kPixels = 1024;
// 4 pixels per mm over x in [-28, 228] (mirrored) and z in [-128, 128].
constexpr double kScale = kPixels / 256.0;
// The eye on +Y, the near and far planes.
constexpr double kEye = 200.0, kNear = 50.0, kFar = 350.0;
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
    GL::glOrtho(-228.0, 28.0, -128.0, 128.0, kNear, kFar);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::CallGluLookAt(0.0, kEye, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
    GL::glEnable(GL::GL_DEPTH_TEST);
    GL::glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
}

int Column(double x)
{
    return static_cast<int>(std::floor((228.0 - x) * kScale));
}

// The covered run of a pixel column, in pixels.
int CoveredRun(const std::vector<std::uint8_t>& image, int px)
{
    int n = 0;
    for (int py = 0; py < kPixels; ++py)
        n += IsClear(image, px, py) ? 0 : 1;
    return n;
}

// The rotational field instance's block edge for the cylinder's 401 x 103 nails.
constexpr std::int32_t kEdge = 40;

class TurnedStockDrawing : public ::testing::TestWithParam<bool>
{
};

TEST_P(TurnedStockDrawing, TheSilhouetteIsTheProfilesDiameter)
{
    const ScopedSetting<bool> buffers(&qnvEngineDebug::m_UseVBOs5Axis, GetParam());
    const SteppedBar spec = SteppedBar::TurnedCylinder();
    auto bar = spec.Make();
    ArdevalUtil::qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    ArdevalUtil::qnGLResourceManager resources;
    {
        qnvRotationalFieldRenderer renderer(*bar, kEdge, 0, 0.9f, &resources, 48);
        SideView();
        renderer.Render(nullptr, RenderOptions::RenderOptions());
        EXPECT_EQ(GetParam(), !renderer.GetRenderTarget().UsesLists());
        const std::vector<std::uint8_t> image = context.ReadColor();
        // Column centres: 100 and 60 mm wide within one pixel.
        for (const double x : {10.125, 50.125, 90.125})
            EXPECT_NEAR(2.0 * spec.r1 * kScale, CoveredRun(image, Column(x)), 1.0) << x;
        for (const double x : {110.125, 150.125, 190.125})
            EXPECT_NEAR(2.0 * spec.r2 * kScale, CoveredRun(image, Column(x)), 1.0) << x;
        // On the chamfer the radius changes by an eighth of a millimetre across a column.
        for (const double x : {196.125, 198.125})
            EXPECT_NEAR(2.0 * spec.RadiusAt(float(x)) * kScale, CoveredRun(image, Column(x)), 2.0) << x;
        // Nothing beyond the ends.
        EXPECT_EQ(0, CoveredRun(image, Column(-1.0)));
        EXPECT_EQ(0, CoveredRun(image, Column(201.0)));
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
    const SteppedBar spec = SteppedBar::TurnedCylinder();
    auto bar = spec.Make();
    ArdevalUtil::qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    ArdevalUtil::qnGLResourceManager resources;
    {
        qnvRotationalFieldRenderer renderer(*bar, kEdge, 0, 0.9f, &resources, 48);
        SideView();
        renderer.Render(nullptr, RenderOptions::RenderOptions());
        const std::vector<std::uint8_t> image = context.ReadColor();
        const std::vector<float> depth = context.ReadDepth();
        // Depth is linear in y here, between the near and far planes.
        const auto depthOfY = [](double y) { return (kEye - y - kNear) / (kFar - kNear); };
        int face = 0, outer = 0;
        for (const double x : {25.0, 75.0, 150.0})
            for (int py = 0; py < kPixels; ++py)
            {
                const double z = (py + 0.5) / kScale - 128.0;
                const int px = Column(x);
                const double radius = spec.RadiusAt(float(x));
                if (std::fabs(z) > radius - 0.5 || std::fabs(z) < 0.5)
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
                    const double y = std::sqrt(radius * radius - z * z);
                    // The 48-gon lies inside the circle by up to r (1 - cos 3.75 degrees), 0.11 mm,
                    // seen up to seven times deeper near the silhouette.
                    EXPECT_NEAR(depthOfY(y), DepthAt(depth, px, py), 1.0 / (kFar - kNear)) << z;
                }
            }
        EXPECT_GT(face, 300);
        EXPECT_GT(outer, 300);
        if (!GetParam())
            context.WritePng("turned-section.png");
    }
}

INSTANTIATE_TEST_SUITE_P(ListsAndBuffers, TurnedStockDrawing, ::testing::Values(false, true));
} // namespace turned_stock_drawing_test
