// The stock's colours on the render road: a box cut by two tools, rendered
// through the facade into the buffer renderer and drawn unlit from above;
// the uncut top shows the default stock colour and, colouring by tool, each
// slot shows its tool's palette entry, in the records of a recording target
// as in the picture, which is written and read back.
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <SOIL/SOIL.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

namespace engine_render_colour_test
{
using namespace enginecuttest;
using GL = ArdevalUtil::qnGLFunctions;
using Rgb = std::array<int, 3>;

constexpr int kPixels = 256;
// x, y in [-10, 110] over the picture.
constexpr double kPixel = kPixels / 120.0;

const Rgb kStock = {227, 200, 127};
// The tool scheme's keys 1 and 2 (palette entries 1 and 2).
const Rgb kTool1 = {98, 247, 127};
const Rgb kTool2 = {98, 143, 247};

Rgb Bytes(const float (&rgba)[4])
{
    return {int(rgba[0] * 255.0f + 0.5f), int(rgba[1] * 255.0f + 0.5f), int(rgba[2] * 255.0f + 0.5f)};
}

// Counts the corners of the delivered triangles by colour.
class ColourRecorder final : public ArdevalUtil::qnvAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override {}
    void SetTriangles(std::int32_t, const ArdevalUtil::qnvRenderTriangle* triangles, std::size_t count,
                      const ArdevalUtil::qnvTriangleAttributes*) override
    {
        for (std::size_t t = 0; t < count; ++t)
            for (const auto& corner : triangles[t].color)
            {
                ++corners[Bytes(corner)];
                alphaOne = alphaOne && corner[3] == 1.0f;
            }
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvRenderLine*, std::size_t) override {}

    std::map<Rgb, std::size_t> corners;
    bool alphaOne = true;
};

class EngineRenderColour : public CutEngineTest, public ::testing::WithParamInterface<std::int32_t>
{
};

Rgb PixelAt(const std::vector<std::uint8_t>& image, double x, double y)
{
    const int px = int((x + 10.0) * kPixel), py = int((y + 10.0) * kPixel);
    const std::size_t at = (std::size_t(kPixels - 1 - py) * kPixels + std::size_t(px)) * 4;
    return {image[at], image[at + 1], image[at + 2]};
}

std::vector<std::uint8_t> DrawFromAbove(Ardeval::qnvEngine& engine, ArdevalUtil::qnOffscreenGLContext& context)
{
    ArdevalUtil::qnGLBufferRenderer target;
    target.SetResourceManager(&engine.GetGLResourceManager());
    engine.Render(&target);
    GL::glViewport(0, 0, kPixels, kPixels);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    GL::glOrtho(-10.0, 110.0, -10.0, 110.0, -100.0, 100.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::glDisable(GL::GL_LIGHTING);
    GL::glEnable(GL::GL_DEPTH_TEST);
    GL::glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
    target.EnableTriangleArrays();
    for (const auto& group : target.GetTriangleGroups())
        if (group.second.visible)
            group.second.DrawTriangles(40, 16, 0, 28);
    target.DisableTriangleArrays();
    std::vector<std::uint8_t> image = context.ReadColor();
    target.Clear();
    return image;
}

TEST_P(EngineRenderColour, TheTopShowsTheStockColourAndEachSlotItsTool)
{
    const std::int32_t model = GetParam();
    MakeEngine("", false, false);
    PlaceStock(model, 100.0f, 20.0f, 1.0f);
    engine->SetTool(enginetooltest::EndMill(), 1);
    engine->Cut(At(-10, 30, 15), At(110, 30, 15));
    engine->SetTool(enginetooltest::EndMill(), 2);
    engine->Cut(At(-10, 70, 15), At(110, 70, 15));
    engine->OnSimulationEnded();

    ArdevalUtil::qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    struct Case
    {
        std::int32_t drawMode;
        Rgb top, slot1, slot2;
    };
    const Case cases[] = {{0, kStock, kStock, kStock}, {2, kStock, kTool1, kTool2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("model " + std::to_string(model) + " draw mode " + std::to_string(c.drawMode));
        engine->SetDrawMode(c.drawMode);
        // The records a recording target receives: only the colours the
        // case expects, each of them on some corner.
        ColourRecorder recorder;
        engine->Render(&recorder);
        EXPECT_TRUE(recorder.alphaOne);
        for (const auto& entry : recorder.corners)
            EXPECT_TRUE(entry.first == c.top || entry.first == c.slot1 || entry.first == c.slot2)
                << entry.first[0] << ", " << entry.first[1] << ", " << entry.first[2] << ": " << entry.second;
        for (const Rgb& expected : {c.top, c.slot1, c.slot2})
            EXPECT_EQ(1u, recorder.corners.count(expected));
        engine->ForceRedraw();
        const std::vector<std::uint8_t> image = DrawFromAbove(*engine, context);
        // Inside the outline, away from the slots' walls.
        for (const double x : {10.0, 50.0, 90.0})
        {
            EXPECT_EQ(c.top, PixelAt(image, x, 50.0)) << x;
            EXPECT_EQ(c.top, PixelAt(image, x, 10.0)) << x;
            EXPECT_EQ(c.slot1, PixelAt(image, x, 30.0)) << x;
            EXPECT_EQ(c.slot2, PixelAt(image, x, 70.0)) << x;
        }
        const std::string png = "stock-colours-model" + std::to_string(model) + "-mode" +
                                std::to_string(c.drawMode) + ".png";
        context.WritePng(png);
        int w = 0, h = 0, channels = 0;
        unsigned char* read = SOIL_load_image(png.c_str(), &w, &h, &channels, SOIL_LOAD_RGBA);
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(kPixels, w);
        EXPECT_EQ(kPixels, h);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), read));
        SOIL_free_image_data(read);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, EngineRenderColour, ::testing::Values(1, 3));
} // namespace engine_render_colour_test
