// The stock's colours on the render road: a box cut by two tools, rendered
// through the facade into the buffer renderer and drawn unlit from above;
// the uncut top shows the default stock colour and, colouring by tool, each
// slot shows its tool's palette entry, in the records of a recording target
// as in the picture, which is written and read back. A textured box drawn
// through the GL render target's display lists shows the planar checker on
// its uncut top and the projected one on a pocket floor and a cut wall,
// each modulating the lit stock colour.
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvWorkpieceTexture.h>

#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <platform/PngFile.h>

#include <SOIL/SOIL.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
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

// x and y (side: x and z, looking along +y) in [-10, 110] over the picture,
// depth tested, cleared.
void SetUpView(bool side)
{
    GL::glViewport(0, 0, kPixels, kPixels);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    GL::glOrtho(-10.0, 110.0, -10.0, 110.0, -200.0, 200.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    if (side)
        GL::glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
    GL::glEnable(GL::GL_DEPTH_TEST);
    GL::glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
}

std::vector<std::uint8_t> DrawFromAbove(Ardeval::qnvEngine& engine,
                                        ArdevalUtil::qnOffscreenGLContext& context)
{
    ArdevalUtil::qnGLBufferRenderer target;
    target.SetResourceManager(&engine.GetGLResourceManager());
    engine.Render(&target);
    SetUpView(false);
    GL::glDisable(GL::GL_LIGHTING);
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
        const std::string png =
            "stock-colours-model" + std::to_string(model) + "-mode" + std::to_string(c.drawMode) + ".png";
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

// ---- textured box ------------------------------------------------------------------

// A 4 x 4 checker PNG, colour a at the top left of the file.
std::string WriteChecker(const std::string& name, const Rgb& a, const Rgb& b)
{
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const Rgb& c = (x + y) % 2 == 0 ? a : b;
            pixels.insert(pixels.end(), {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]), 255});
        }
    std::string error;
    EXPECT_TRUE(platform::WritePngFile(name, 4, 4, pixels.data(), error)) << error;
    return name;
}

// The checker's colour at texel (column, row), repeating; the image is
// loaded bottom row first, so row 0 is the file's last row.
Rgb Texel(int column, int row, const Rgb& a, const Rgb& b)
{
    column = ((column % 4) + 4) % 4;
    row = ((row % 4) + 4) % 4;
    return (column + (3 - row)) % 2 == 0 ? a : b;
}

// Linear filtering of the repeating checker at (s, t).
Rgb Sampled(float s, float t, const Rgb& a, const Rgb& b)
{
    const double u = 4.0 * s - 0.5, v = 4.0 * t - 0.5;
    const int c0 = int(std::floor(u)), r0 = int(std::floor(v));
    const double fu = u - c0, fv = v - r0;
    Rgb out;
    for (int c = 0; c < 3; ++c)
        out[c] = int(std::lround(
            (1 - fu) * (1 - fv) * Texel(c0, r0, a, b)[c] + fu * (1 - fv) * Texel(c0 + 1, r0, a, b)[c] +
            (1 - fu) * fv * Texel(c0, r0 + 1, a, b)[c] + fu * fv * Texel(c0 + 1, r0 + 1, a, b)[c]));
    return out;
}

// The centre of the pixel holding picture coordinate v.
float PixelCentre(float v)
{
    return float((std::floor((v + 10.0) * kPixel) + 0.5) / kPixel - 10.0);
}

// The lit colour modulated by the texel.
Rgb Modulated(const Rgb& lit, const Rgb& texel)
{
    Rgb out;
    for (int c = 0; c < 3; ++c)
        out[c] = int(std::lround(lit[c] * texel[c] / 255.0));
    return out;
}

void ExpectNear(const Rgb& expected, const Rgb& actual, const std::string& where)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(expected[c], actual[c], 2)
            << where << " channel " << c << ": " << actual[0] << ", " << actual[1] << ", " << actual[2];
}

// The stock's groups compiled into the target's display lists and drawn
// lit, from above (top) or from -y with z up (side).
std::vector<std::uint8_t> DrawLists(Ardeval::qnvEngine& engine, ArdevalUtil::qnOffscreenGLContext& context,
                                    Ardeval::qnvWorkpieceTexture* textures, std::uint32_t textureColor,
                                    bool side)
{
    Ardeval::qnvGLRenderTarget target(&engine.GetGLResourceManager(), false);
    target.SetTexturing(textures, textureColor, 0u, false);
    engine.ForceRedraw();
    engine.Render(&target.GetRenderer());
    SetUpView(side);
    GL::glEnable(GL::GL_LIGHT0);
    target.Draw(true, false, false, true, 0.0f, 0.0f, {});
    EXPECT_EQ(GL::GL_NO_ERROR, GL::glGetError());
    std::vector<std::uint8_t> image = context.ReadColor();
    target.Clear();
    return image;
}

TEST_F(CutEngineTest, ATexturedBoxShowsThePlanarCheckerOnTopAndTheProjectedOneOnCutFaces)
{
    const Rgb red = {255, 0, 0}, white = {255, 255, 255}, blue = {0, 0, 255}, green = {0, 255, 0};
    const std::string projected = WriteChecker("textured-box-projected.png", red, white);
    const std::string planar = WriteChecker("textured-box-planar.png", blue, green);
    constexpr float kProjectedScale = 20.0f, kPlanarSize = 40.0f;

    MakeEngine("", false, false);
    PlaceStock(3, 100.0f, 20.0f, 1.0f);
    // A slot across the top and one along the y = 0 side, leaving a wall at y = 5.
    engine->SetTool(enginetooltest::EndMill(), 1);
    engine->Cut(At(-10, 30, 15), At(110, 30, 15));
    engine->Cut(At(-10, 0, 15), At(110, 0, 15));
    engine->OnSimulationEnded();

    ArdevalUtil::qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        // Every vertex carries the stock colour; the texture colour is made
        // of the same bytes, so the textured passes select them.
        engine->SetDrawMode(0);
        ColourRecorder recorder;
        engine->Render(&recorder);
        ASSERT_EQ(1u, recorder.corners.size());
        ASSERT_EQ(kStock, recorder.corners.begin()->first);
        const std::uint32_t stockColor = std::uint32_t(kStock[0]) | std::uint32_t(kStock[1]) << 8 |
                                         std::uint32_t(kStock[2]) << 16 | 0xFF000000u;

        // The lit stock colour of every pixel, untextured.
        const std::vector<std::uint8_t> plainTop = DrawLists(*engine, context, nullptr, stockColor, false);
        const std::vector<std::uint8_t> plainSide = DrawLists(*engine, context, nullptr, stockColor, true);

        Ardeval::qnvWorkpieceTexture textures(
            Ardeval::qnvTextureParameters(misc::qnstring(projected), kProjectedScale, 1.0f,
                                          misc::qnstring(planar), kPlanarSize, kPlanarSize),
            &engine->GetGLResourceManager());
        // Colouring by tool: the cut faces are no longer in the texture
        // colour, so even the flat floor takes the projected texture.
        engine->SetDrawMode(2);
        const std::vector<std::uint8_t> top = DrawLists(*engine, context, &textures, stockColor, false);
        context.WritePng("textured-box-top.png");
        const std::vector<std::uint8_t> side = DrawLists(*engine, context, &textures, stockColor, true);
        context.WritePng("textured-box-side.png");
        ASSERT_TRUE(textures.IsLoaded());

        // Texel centres, away from the faces' edges, read at the nearest
        // pixel centre.
        for (int i = 0; i < 20; ++i)
        {
            const float x = PixelCentre(2.5f + 5.0f * float(i));
            // Uncut top, planar over x and y.
            for (const float yc : {42.5f, 57.5f, 72.5f, 87.5f})
            {
                const float y = PixelCentre(yc);
                const std::string where = "top " + std::to_string(x) + ", " + std::to_string(y);
                ExpectNear(Modulated(PixelAt(plainTop, x, y),
                                     Sampled(x / kPlanarSize, y / kPlanarSize, blue, green)),
                           PixelAt(top, x, y), where);
            }
            // Slot floor at z = 15 facing +z: projected over x and y.
            const float y = PixelCentre(27.5f);
            ExpectNear(Modulated(PixelAt(plainTop, x, y),
                                 Sampled(x / kProjectedScale, y / kProjectedScale, red, white)),
                       PixelAt(top, x, y), "floor " + std::to_string(x));
            // Cut wall at y = 5 facing -y, z in [15, 20], and the uncut side
            // below it: projected over z and x.
            for (const float zc : {17.5f, 7.5f, 2.5f})
            {
                const float z = PixelCentre(zc);
                const std::string where = "side " + std::to_string(x) + ", " + std::to_string(z);
                ExpectNear(Modulated(PixelAt(plainSide, x, z),
                                     Sampled(z / kProjectedScale, x / kProjectedScale, red, white)),
                           PixelAt(side, x, z), where);
            }
        }

        // The pictures as a person sees them.
        for (const auto& written :
             {std::make_pair("textured-box-top.png", &top), std::make_pair("textured-box-side.png", &side)})
        {
            int w = 0, h = 0, channels = 0;
            unsigned char* read = SOIL_load_image(written.first, &w, &h, &channels, SOIL_LOAD_RGBA);
            ASSERT_NE(nullptr, read);
            EXPECT_EQ(kPixels, w);
            EXPECT_EQ(kPixels, h);
            EXPECT_TRUE(std::equal(written.second->begin(), written.second->end(), read)) << written.first;
            SOIL_free_image_data(read);
        }
        textures.Release();
        engine->GetGLResourceManager().DeletePendingObjects();
    }
    context.Release();
    std::remove(projected.c_str());
    std::remove(planar.c_str());
}

INSTANTIATE_TEST_SUITE_P(Models, EngineRenderColour, ::testing::Values(1, 3));
} // namespace engine_render_colour_test
