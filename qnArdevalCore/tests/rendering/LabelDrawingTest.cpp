// The scene output's annotations in a 512 x 512 OSMesa context, checked by
// pixels: the label box's size, colour and place under the transparency
// blending, the moves that keep it in the viewport, blending off and the two
// extreme alphas, offsets that project onto their point, labels under an
// orthographic top view, a second context's glyphs, and the GL state every
// slot leaves behind. The pictures go to labels-tilted.png, labels-top.png
// (both over a drawn, pocketed 100 x 100 x 20 mm stock) and zoom-box.png in
// the working folder.
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvDrawLabelsHandler.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace label_drawing_test
{
using GL = ArdevalUtil::qnGLFunctions;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
constexpr int kPixels = 512;

// The extent of the pixels that differ from black, in GL rows (0 at the bottom).
struct Extent
{
    // Starts inverted, so the first pixel sets all four bounds through min and max. The bounds are
    // inclusive: 130 to 185 is a width of 56. With no pixel found Width would give -512, so Empty
    // has to be asked first.
    int minX = kPixels, minY = kPixels, maxX = -1, maxY = -1;
    int Width() const { return maxX - minX + 1; }
    int Height() const { return maxY - minY + 1; }
    bool Empty() const { return maxX < 0; }
};

class LabelDrawing : public enginecuttest::CutEngineTest
{
protected:
    // The order matters: the context is made current before the lock and the output are created,
    // and PixelView comes last because it calls into the output. If an assertion stops SetUp,
    // googletest still runs TearDown, where resetting the empty pointers does nothing.
    void SetUp() override
    {
        enginecuttest::CutEngineTest::SetUp();
        context.reset(new ArdevalUtil::qnOffscreenGLContext(kPixels, kPixels));
        ASSERT_TRUE(context->MakeCurrent());
        lock.reset(new GL::ScopedLock());
        output.reset(new Ardeval::qnvOpenGLOutput(nullptr, misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations>(
                                                                new Ardeval::qnvDeferredRenderOperations())));
        Clear();
        PixelView();
    }
    void TearDown() override
    {
        // Released in reverse order, the output first, while its context still exists. It also has
        // to go before the base class tears down, since DrawStock gives it the resource manager of
        // the engine.
        output.reset();
        lock.reset();
        context.reset();
        enginecuttest::CutEngineTest::TearDown();
    }
    void Clear()
    {
        // NonBlack and the stock's pixel count rely on this black background.
        GL::glClearColor(0, 0, 0, 1);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
    }
    // World units are window pixels; depth -1..1 maps to 0..1.
    void PixelView()
    {
        // One unit is one pixel, so the label tests can state anchors and expected pixels in the
        // same numbers. The second context needs this call again, as viewport and matrices belong
        // to a context.
        GL::glViewport(0, 0, kPixels, kPixels);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        GL::glOrtho(0, kPixels, 0, kPixels, -1, 1);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        // The view helpers end with this call, after both matrices are set. A new view needs the
        // same order, or the output is left with the view captured before.
        output->CaptureViewState();
    }
    // Looking down -z onto the XY plane of a 100 mm part, z up to the viewer.
    void TopView()
    {
        // 120 mm are spread over 512 pixels, about 4.27 pixels per millimetre, and the part's
        // centre (50, 50) lands on (50 + 10) / 120 * 512 = 256. The viewport stays the one
        // PixelView set.
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        GL::glOrtho(-10, 110, -10, 110, -100, 100);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        output->CaptureViewState();
    }
    void TiltedView()
    {
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        // The frustum (-0.5, 0.5)^2 at 1, far plane 500.
        const double n = 1.0, f = 500.0;
        // Column by column, as glLoadMatrixd reads it. For a near window of width 1 at distance 1
        // the scale 2n / (r - l) is 2, and the -1 in the third column makes w the distance in
        // front of the eye.
        const double frustum[16] = {2 * n, 0, 0, 0, 0, 2 * n, 0, 0, 0, 0, -(f + n) / (f - n), -1,
                                    0, 0, -2 * f * n / (f - n), 0};
        GL::glLoadMatrixd(frustum);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        // The eye is about 177 mm from the target (130 mm in y, 120 mm in z), so the part lies
        // well within the far plane of 500.
        GL::CallGluLookAt(50, -80, 120, 50, 50, 0, 0, 0, 1);
        output->CaptureViewState();
    }
    // A 3-axis stock (0, 0, -20)-(100, 100, 0) at 0.5 mm with a pocket 5 mm
    // deep, drawn lit through the output under the current view.
    void DrawStock()
    {
        // The view must be set before this function is called, because it draws at once. Data
        // model and precision are given before the stock cube, so that the stock is made under
        // them.
        MakeEngine("", false, true);
        engine->ForceDataModel(1);
        engine->SetPrecision(0.5f);
        engine->SetStockCube(Point(0, 0, -20), Point(100, 100, 0), enginetest::kNone, enginetest::kNoneMax);
        ASSERT_TRUE(engine->HasWorkpiece());
        Ardeval::qnvWorkpiece& stockRef = *engine->GetWorkpiece();
        // A visualizer is supplied just when the workpiece has no shared data yet, so existing
        // data is not replaced.
        if (stockRef.GetEngineSharedData().IsNull())
            stockRef.SetEngineSharedData(
                misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>(new Ardeval::qnvVertexDataVisualizer()));
        // Three passes, at y = 20, 28 and 36; the next would be 44 and ends the loop.
        for (float y = 20.0f; y <= 40.0f; y += 8.0f)
            engine->Cut(enginecuttest::At(20, y, -5), enginecuttest::At(80, y, -5));
        engine->OnSimulationEnded();
        output->SetResourceManager(&engine->GetGLResourceManager());
        // Depth test and lighting are on for the stock alone and are switched off again below, so
        // that the annotations drawn afterwards start from the state the other tests have.
        GL::glEnable(GL::GL_DEPTH_TEST);
        GL::glEnable(GL::GL_LIGHTING);
        GL::glEnable(GL::GL_LIGHT0);
        misc::qnAutoPointer<Ardeval::qnvWorkpiece>& holder = engine->GetStockHolder();
        ASSERT_TRUE(output->DrawWorkpiece(holder, Ardeval::qnvOpenGLOutput::RenderCells(), nullptr,
                                          Ardeval::qnvStockDrawOptions()));
        GL::glDisable(GL::GL_LIGHT0);
        GL::glDisable(GL::GL_LIGHTING);
        GL::glDisable(GL::GL_DEPTH_TEST);
        const std::vector<std::uint8_t> image = Pixels();
        // Counts pixels with some colour in any channel. The limit is 262144 / 8 = 32768, far
        // below the share of about 69 percent that a 100 mm part fills in the 120 mm top view, so
        // it proves a drawn stock and not its exact outline.
        std::size_t stockPixels = 0;
        for (std::size_t k = 0; k < image.size(); k += 4)
            stockPixels += image[k] != 0 || image[k + 1] != 0 || image[k + 2] != 0 ? 1u : 0u;
        EXPECT_GT(stockPixels, std::size_t(kPixels) * kPixels / 8) << "the stock is drawn";
    }
    std::vector<std::uint8_t> Pixels() { return context->ReadColor(); }
    // Red channel of the pixel in GL rows.
    int Red(const std::vector<std::uint8_t>& image, int x, int y)
    {
        // The image starts with the top row and has four bytes per pixel, so GL row y is row 511 -
        // y: (133, 103) is read from row 408.
        return image[(std::size_t(kPixels - 1 - y) * kPixels + std::size_t(x)) * 4];
    }
    // The pixel's red, green and blue in one word, in GL rows.
    std::uint32_t Rgb(const std::vector<std::uint8_t>& image, int x, int y)
    {
        // Packed so that two pixels compare with one operation. Alpha is left out and cannot cause
        // a difference.
        const std::size_t at = (std::size_t(kPixels - 1 - y) * kPixels + std::size_t(x)) * 4;
        return std::uint32_t(image[at]) | std::uint32_t(image[at + 1]) << 8 | std::uint32_t(image[at + 2]) << 16;
    }
    // Looks at the red channel alone, which serves for the white and grey boxes here; a pure green
    // or blue pixel would count as background.
    Extent NonBlack(const std::vector<std::uint8_t>& image)
    {
        Extent e;
        for (int y = 0; y < kPixels; ++y)
            for (int x = 0; x < kPixels; ++x)
                if (Red(image, x, y) != 0)
                {
                    e.minX = std::min(e.minX, x);
                    e.maxX = std::max(e.maxX, x);
                    e.minY = std::min(e.minY, y);
                    e.maxY = std::max(e.maxY, y);
                }
        return e;
    }

    // Declared in the order of creation, so that plain destruction would also release the output
    // first and the context last.
    std::unique_ptr<ArdevalUtil::qnOffscreenGLContext> context;
    std::unique_ptr<GL::ScopedLock> lock;
    std::unique_ptr<Ardeval::qnvOpenGLOutput> output;
    // Two lines, each closed by ';', the longer one with five characters. The expected box of 56 x
    // 37 pixels belongs to this text.
    const std::wstring twoLines = L"abcde;fg;";
};
} // namespace

TEST_F(LabelDrawing, TheBoxOfTwoShortLinesIs56By37AndBlendsItsTransparency)
{
    // The default alpha of 51 acts as transparency: white over black gives 255 * (1 - 51 / 255) =
    // 204, the value expected inside the margin.
    Ardeval::qnvLabelStyle style;
    output->DrawLabel(Point(100, 100, 0), Point(1, 0, 0), style, twoLines);
    const std::vector<std::uint8_t> image = Pixels();
    const Extent e = NonBlack(image);
    ASSERT_FALSE(e.Empty());
    // The offset (1, 0, 0) counts as a direction and not as a distance: the box starts 30 pixels
    // to the right of the anchor at x = 100.
    EXPECT_EQ(130, e.minX);
    EXPECT_EQ(100, e.minY);
    EXPECT_NEAR(56, e.Width(), 1);
    EXPECT_NEAR(37, e.Height(), 1);
    // Inside the margin, away from the text: white under alpha 51.
    EXPECT_NEAR(204, Red(image, 133, 103), 1);
}

TEST_F(LabelDrawing, BoxesAreKeptInsideTheViewport)
{
    Ardeval::qnvLabelStyle style;
    // Unmoved, the box would begin at 480 + 30 = 510 and run about 54 pixels past the right edge.
    // The width is checked too, so a box that was cut off and not moved would fail.
    output->DrawLabel(Point(480, 200, 0), Point(1, 0, 0), style, twoLines);
    Extent e = NonBlack(Pixels());
    EXPECT_NEAR(kPixels - 1, e.maxX, 1) << "the right edge on the viewport's width";
    EXPECT_NEAR(56, e.Width(), 1);
    // Without clearing, the first box would still count in the extent measured next.
    Clear();
    // With the offset pointing down from y = 10, the box would lie wholly below row 0.
    output->DrawLabel(Point(200, 10, 0), Point(0, -1, 0), style, twoLines);
    e = NonBlack(Pixels());
    EXPECT_EQ(0, e.minY) << "moved up to the viewport's y";
    EXPECT_NEAR(37, e.Height(), 1);
}

TEST_F(LabelDrawing, BlendingOffAndTheExtremeAlphas)
{
    struct Case
    {
        const char* name;
        bool blend;
        std::uint8_t alpha;
        int interior;
    };
    // Alpha 0 is opaque and alpha 255 invisible, so white gives 255 and 0. With blending off the
    // alpha of 51 has no effect and the white stays at 255.
    for (const Case& c : {Case{"blend off", false, 51, 255}, Case{"alpha 0", true, 0, 255},
                          Case{"alpha 255", true, 255, 0}})
    {
        SCOPED_TRACE(c.name);
        Clear();
        Ardeval::qnvLabelStyle style;
        style.blend = c.blend;
        style.backgroundColor[3] = style.textColor[3] = c.alpha;
        // White text makes the leader follow the same expected value as the white background. Its
        // check takes the brighter of rows 99 and 100, because a line at y = 100 runs along the
        // border between the two.
        style.textColor[0] = style.textColor[1] = style.textColor[2] = 255;
        output->DrawLabel(Point(100, 100, 0), Point(1, 0, 0), style, twoLines);
        const std::vector<std::uint8_t> image = Pixels();
        EXPECT_EQ(c.interior, Red(image, 133, 103));
        // The leader from the anchor to the box in the text colour.
        EXPECT_EQ(c.interior, std::max(Red(image, 115, 99), Red(image, 115, 100)));
    }
}

TEST_F(LabelDrawing, OffsetsOntoTheirPointAndAlongTheLineOfSight)
{
    Ardeval::qnvLabelStyle style;
    // A zero offset projects onto its own point and gives no direction to normalise. The three
    // calls must get through that without throwing; their picture is not checked.
    EXPECT_NO_THROW(output->DrawMeasurementDistance(Point(50, 50, 0), Point(150, 50, 0), Point(0, 0, 0), style,
                                                    L"Distance  : 100.0000;"));
    EXPECT_NO_THROW(output->DrawMeasurementBox(Point(50, 50, 0), Point(150, 150, 0), Point(0, 0, 0), 0.0f, L"x"));
    EXPECT_NO_THROW(output->DrawLabel(Point(300, 300, 0), Point(0, 0, 0), style, twoLines));
    // Under the top view a gouge label's (0, 0, 1) runs along the line of
    // sight: the label stands straight above its anchor.
    Clear();
    TopView();
    DrawStock();
    // The baseline for the comparison. The stock fills the background here, so looking for pixels
    // that are not black would not find the label.
    const std::vector<std::uint8_t> plain = Pixels();
    EXPECT_NO_THROW(output->DrawLabel(Point(50, 50, 0), Point(0, 0, 1), style, twoLines));
    const std::vector<std::uint8_t> image = Pixels();
    // The anchor at (256, 256): the box from 30 pixels above it.
    int changedAbove = 0;
    // The box starts at about 256 + 30 = 286 and is 37 pixels high, so rows 290 to 319 lie inside
    // it. More than 20 of the 30 have to differ, which leaves room for pixels that happen to match
    // the stock.
    for (int y = 290; y < 320; ++y)
        changedAbove += Rgb(image, 270, y) != Rgb(plain, 270, y) ? 1 : 0;
    EXPECT_GT(changedAbove, 20);
    EXPECT_EQ(Rgb(plain, 270, 250), Rgb(image, 270, 250)) << "nothing below the anchor";
    context->WritePng("labels-top.png");
}

TEST_F(LabelDrawing, TiltedViewPictureAndDistanceDimension)
{
    // Set before DrawStock, which draws under whatever view is current.
    TiltedView();
    DrawStock();
    const std::vector<std::uint8_t> plain = Pixels();
    Ardeval::qnvDrawLabelsHandler labels;
    ArdevalUtil::GougeReport entry;
    entry.position[0] = 50;
    entry.position[1] = 50;
    entry.deviation = -0.125f;
    entry.targetId = 3;
    // An offset of 0 gives a label with a single deviation line.
    const std::wstring text = labels.BuildGougeLabel(entry, 0.0f);
    output->DrawLabel(Point(50, 50, 0), Point(0, 0, 1), labels.GetStyle(0), text);
    output->DrawMeasurementDistance(Point(20, 20, 0), Point(80, 20, 0), Point(0, -1, 0), labels.GetStyle(3),
                                    labels.BuildDistanceLabel(60.0f));
    const std::vector<std::uint8_t> image = Pixels();
    // Compared with the picture before the labels. For scale, one box of 56 x 37 pixels covers
    // 2072.
    std::size_t changed = 0;
    for (std::size_t k = 0; k < image.size(); k += 4)
        changed += image[k] != plain[k] || image[k + 1] != plain[k + 1] || image[k + 2] != plain[k + 2] ? 1u : 0u;
    EXPECT_GT(changed, 2000u) << "two label boxes";
    context->WritePng("labels-tilted.png");
}

TEST_F(LabelDrawing, TheMeasurementBoxAndTheStateEverySlotLeaves)
{
    GL::GLint depthBefore = 0;
    GL::glGetIntegerv(GL::GL_ATTRIB_STACK_DEPTH, &depthBefore);
    // Both values are the opposite of GL's defaults, so a slot that sets defaults on leaving, and
    // does not restore what it found, is caught.
    GL::glEnable(GL::GL_LIGHTING);
    GL::glDepthMask(GL::GL_FALSE);
    double modelView[16], projection[16];
    GL::glGetDoublev(GL::GL_MODELVIEW_MATRIX, modelView);
    GL::glGetDoublev(GL::GL_PROJECTION_MATRIX, projection);
    // With an empty text just the outline is drawn: (100, 140) lies on the left edge and (150,
    // 140) is the middle, where a label would show.
    output->DrawMeasurementBox(Point(100, 100, 0), Point(200, 180, 0), Point(0, 0, 1), 0.0f, L"");
    const std::vector<std::uint8_t> edges = Pixels();
    EXPECT_GT(Red(edges, 100, 140), 0) << "an edge";
    EXPECT_EQ(0, Red(edges, 150, 140)) << "no label inside";
    Ardeval::qnvLabelStyle style;
    output->DrawLabel(Point(300, 300, 0), Point(1, 0, 0), style, twoLines);
    output->DrawMeasurementDistance(Point(50, 50, 0), Point(150, 50, 0), Point(0, 10, 0), style, L"d;");
    output->DrawMeasurementBox(Point(100, 100, 0), Point(200, 180, 0), Point(0, 10, 0), 20.0f, L"0.12500");
    GL::GLint depthAfter = 0;
    GL::glGetIntegerv(GL::GL_ATTRIB_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthBefore, depthAfter);
    EXPECT_TRUE(GL::glIsEnabled(GL::GL_LIGHTING));
    // Starts as true, so that a query which wrote nothing would fail the check.
    GL::GLboolean mask = GL::GL_TRUE;
    GL::glGetBooleanv(GL::GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(GL::GL_FALSE, mask);
    double mv[16], pr[16];
    GL::glGetDoublev(GL::GL_MODELVIEW_MATRIX, mv);
    GL::glGetDoublev(GL::GL_PROJECTION_MATRIX, pr);
    // Compared exactly and without tolerance: the matrices have to come back as they were, not be
    // recomputed with rounding.
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ(modelView[k], mv[k]);
        EXPECT_EQ(projection[k], pr[k]);
    }
    context->WritePng("zoom-box.png");
}

TEST_F(LabelDrawing, ASecondContextDrawsTheGlyphsOfItsText)
{
    // The first context makes the default manager's glyph lists.
    Ardeval::qnvLabelStyle style;
    // An opaque black box without shadow under white text leaves the text as the source of full
    // red, so counting pixels at 255 counts glyph pixels.
    style.backgroundColor[0] = style.backgroundColor[1] = style.backgroundColor[2] = 0;
    style.backgroundColor[3] = style.textColor[3] = 0;
    style.textColor[0] = style.textColor[1] = style.textColor[2] = 255;
    style.shadow = false;
    ArdevalUtil::qnGLResourceManager firstManager;
    output->SetResourceManager(&firstManager);
    output->DrawLabel(Point(100, 100, 0), Point(1, 0, 0), style, L"HHHHH;");
    const std::vector<std::uint8_t> first = Pixels();

    ArdevalUtil::qnOffscreenGLContext second(kPixels, kPixels);
    ASSERT_TRUE(second.MakeCurrent());
    GL::ScopedLock secondLock;
    ArdevalUtil::qnGLResourceManager manager;
    output->SetResourceManager(&manager);
    // The clear colour and the view set in SetUp belong to the first context, so both are set
    // again for this one.
    Clear();
    PixelView();
    // Lists of the second context that the default manager's names would hit.
    const GL::GLuint base = GL::glGenLists(300);
    for (GL::GLuint k = 0; k < 300; ++k)
    {
        // GL_COMPILE stores the commands without running them. If the label called one of these
        // lists in place of its own glyphs, the colour would turn green, whose red is 0, and the
        // count of pixels at 255 would fall.
        GL::glNewList(base + k, GL::GL_COMPILE);
        GL::glColor3f(0, 1, 0);
        GL::glEnd();
        GL::glEndList();
    }
    // The same anchor, style and text as in the first context, so the two pictures can be compared
    // over the same pixels.
    output->DrawLabel(Point(100, 100, 0), Point(1, 0, 0), style, L"HHHHH;");
    const std::vector<std::uint8_t> image = second.ReadColor();
    int glyphs = 0, inFirst = 0;
    // A window inside the box, which begins at (130, 100), clear of its margin and of the leader.
    for (int y = 108; y < 121; ++y)
        for (int x = 138; x < 178; ++x)
        {
            glyphs += image[(std::size_t(kPixels - 1 - y) * kPixels + std::size_t(x)) * 4] == 255 ? 1 : 0;
            inFirst += Red(first, x, y) == 255 ? 1 : 0;
        }
    // Keeps the comparison below from passing as 0 against 0.
    EXPECT_GT(inFirst, 20);
    EXPECT_EQ(inFirst, glyphs) << "the same glyphs in the second context";
    // The manager is local to this test, so the output must let go of it before it is destroyed.
    // The first context is made current again because TearDown releases the output there.
    output->SetResourceManager(nullptr);
    ASSERT_TRUE(context->MakeCurrent());
}
} // namespace label_drawing_test
