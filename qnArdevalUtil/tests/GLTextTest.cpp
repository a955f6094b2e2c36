// The GL text in real OSMesa contexts: the glyph registry per resource
// manager, the pixels of the embedded font at the projected place, texts
// outside the viewport, and the silent failures.
#include "GLTestSupport.h"

#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnGLText.h>
#include <qnArdevalUtil/qnGLTextFont.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <gtest/gtest.h>

#include <memory>

namespace gl_text_test
{
using ArdevalUtil::qnGLText;
using ArdevalUtil::qnOffscreenGLContext;
using GL = ArdevalUtil::qnGLFunctions;
using P = cadcam::qnTPoint3d<float>;

// Used for the viewport, the projection and the offscreen context alike; the pixel checks below
// hold only while all three agree.
constexpr int kSize = 64;

// One window pixel per unit, black background.
void PixelView()
{
    // Needs a current context. With 64 units across 64 pixels, a text placed at x = 4 starts at
    // window column 4, so tests can pass pixel positions to Draw.
    GL::glViewport(0, 0, kSize, kSize);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    GL::glOrtho(0.0, kSize, 0.0, kSize, -1.0, 1.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::glClearColor(0, 0, 0, 1);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT);
}

bool Lit(const std::vector<std::uint8_t>& image, int x, int y)
{
    // Outside the image counts as dark, so callers may probe positions beyond the edge.
    if (x < 0 || y < 0 || x >= kSize || y >= kSize)
        return false;
    // Here y counts up from the bottom while the image holds its top row first, four bytes a
    // pixel. For (4, 30) the row is 64 - 1 - 30 = 33, the pixel 33 * 64 + 4 = 2116 and the byte
    // 8464. The first channel is enough because the texts are drawn in white on black.
    return image[(std::size_t(kSize - 1 - y) * kSize + std::size_t(x)) * 4] > 128;
}

// Whether the cell with its baseline origin at (x, y) shows the character.
bool ShowsGlyph(const std::vector<std::uint8_t>& image, int x, int y, char c)
{
    for (int row = 0; row < ArdevalUtil::kGlyphHeight; ++row)
        for (int column = 0; column < ArdevalUtil::kGlyphWidth; ++column)
        {
            // Row 0 of the font table is the lowest one: py grows with row, starting
            // kGlyphBaseline pixels below the origin.
            const int px = x + column, py = y - ArdevalUtil::kGlyphBaseline + row;
            // Columns beyond the left or right edge are skipped, so a cut cell is judged by its
            // visible part. Rows beyond the top or bottom are not skipped: Lit calls them dark,
            // and a glyph pixel expected there fails the check.
            if (px < 0 || px >= kSize)
                continue;
            // The table starts at the space, so c must be 32 or more. Bit 0x80 is the leftmost
            // column. Dark pixels are compared too, so a stray pixel inside the cell also fails.
            const bool expected = (ArdevalUtil::kFixedFont8x13[c - 32][row] & (0x80 >> column)) != 0;
            if (Lit(image, px, py) != expected)
                return false;
        }
    return true;
}

// Compared with sums of GlyphPixels, this total shows that nothing was drawn outside the expected
// cells.
std::size_t LitCount(const std::vector<std::uint8_t>& image)
{
    std::size_t n = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            n += Lit(image, x, y) ? 1 : 0;
    return n;
}

std::size_t GlyphPixels(char c)
{
    std::size_t n = 0;
    for (const std::uint8_t row : ArdevalUtil::kFixedFont8x13[c - 32])
        for (int b = 0; b < 8; ++b)
            n += (row >> b) & 1;
    return n;
}

// Texts are locals of the test bodies, so they are destroyed before TearDown, while the context is
// still current and the lock held.
class GLText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.MakeCurrent());
        lock.reset(new GL::ScopedLock());
        PixelView();
    }
    void TearDown() override
    {
        // Reverse of SetUp: the lock goes first, then the context.
        lock.reset();
        context.Release();
    }
    qnOffscreenGLContext context{kSize, kSize};
    std::unique_ptr<GL::ScopedLock> lock;
    ArdevalUtil::qnGLResourceManager resources;
};

TEST_F(GLText, TextsOfOneManagerShareTheirListsUntilTheLastGoes)
{
    std::unique_ptr<qnGLText> first(new qnGLText(&resources, 10));
    std::unique_ptr<qnGLText> second(new qnGLText(&resources, 24));
    // Both texts count as users from construction on, before anything is drawn.
    EXPECT_EQ(2, qnGLText::GetUsers(&resources));
    first->Draw(P(4, 30, 0), 1, 1, 1, 1, L"AB");
    const std::uint32_t ascii = qnGLText::GetAsciiFirst(&resources);
    ASSERT_NE(0u, ascii);
    EXPECT_EQ(0u, qnGLText::GetGlyphListCount(&resources)) << "ASCII makes only the range";
    std::vector<std::uint8_t> image = context.ReadColor();
    EXPECT_TRUE(ShowsGlyph(image, 4, 30, 'A'));
    EXPECT_TRUE(ShowsGlyph(image, 12, 30, 'B'));
    // The second glyph starts at 4 + 8 = 12; equal totals rule out pixels elsewhere.
    EXPECT_EQ(GlyphPixels('A') + GlyphPixels('B'), LitCount(image));

    // Another size draws with the same lists; U+00E9 gets one list of its own.
    PixelView();
    second->SetFontSize(30);
    second->Draw(P(4, 30, 0), 1, 1, 1, 1, L"A\u00e9B");
    EXPECT_EQ(ascii, qnGLText::GetAsciiFirst(&resources));
    EXPECT_EQ(1u, qnGLText::GetGlyphListCount(&resources));
    image = context.ReadColor();
    EXPECT_TRUE(ShowsGlyph(image, 4, 30, 'A'));
    EXPECT_TRUE(ShowsGlyph(image, 12, 30, '?')) << "a character from 128 up shows '?'";
    EXPECT_TRUE(ShowsGlyph(image, 20, 30, 'B'));

    // A tab: the space in ASCII text, the (blank) glyph of 127 otherwise;
    // both advance one cell.
    PixelView();
    second->Draw(P(4, 30, 0), 1, 1, 1, 1, L"\tA");
    second->Draw(P(4, 10, 0), 1, 1, 1, 1, L"\t\u00e9");
    image = context.ReadColor();
    EXPECT_TRUE(ShowsGlyph(image, 12, 30, 'A'));
    EXPECT_TRUE(ShowsGlyph(image, 12, 10, '?'));
    // The count leaves no pixel for either tab, so both are blank.
    EXPECT_EQ(GlyphPixels('A') + GlyphPixels('?'), LitCount(image));

    first.reset();
    EXPECT_EQ(1, qnGLText::GetUsers(&resources));
    EXPECT_EQ(ascii, qnGLText::GetAsciiFirst(&resources));
    // One user is left, so the lists must survive the first text.
    EXPECT_TRUE(GL::glIsList(ascii));
    second.reset();
    EXPECT_EQ(0, qnGLText::GetUsers(&resources));
    EXPECT_FALSE(GL::glIsList(ascii)) << "the range is released";
    // 32 + 95 = 127, the last character before those shown as '?', so this probes the far end of
    // the range.
    EXPECT_FALSE(GL::glIsList(ascii + 95));
}

TEST_F(GLText, APositionOutsideTheViewportDrawsAtItsProjectedPlace)
{
    qnGLText text(&resources, 10);
    // x = -4 is outside: GL refuses the raster position there.
    text.Draw(P(-4, 20, 0), 1, 1, 1, 1, L"AB");
    const std::vector<std::uint8_t> image = context.ReadColor();
    // The cell covers columns -4 to 3, so only the right half of the A is compared.
    EXPECT_TRUE(ShowsGlyph(image, -4, 20, 'A'));
    EXPECT_TRUE(ShowsGlyph(image, 4, 20, 'B'));
    // More pixels than the B alone has, so some of the A did reach the image.
    EXPECT_GT(LitCount(image), GlyphPixels('B'));
}

TEST_F(GLText, FailuresAreSilentAndTheNextDrawTriesAgain)
{
    qnGLText text(&resources, 10);
    {
        gltest::DebugCapture capture;
        text.Draw(P(4, 4, 0), 1, 1, 1, 1, L"");
        EXPECT_EQ("", capture.Text()) << "an empty text does nothing";
        EXPECT_EQ(0u, qnGLText::GetAsciiFirst(&resources));
    }
    // The manager belongs to the first context; in another no list is made.
    resources.CreateList();
    {
        qnOffscreenGLContext other(kSize, kSize);
        // The fixture's lock is given up before the other context becomes current, which then gets
        // a lock of its own.
        lock.reset();
        ASSERT_TRUE(other.MakeCurrent());
        GL::ScopedLock otherLock;
        gltest::DebugCapture capture;
        text.Draw(P(4, 4, 0), 1, 1, 1, 1, L"A");
        EXPECT_NE(std::string::npos, capture.Text().find("Cannot build font - return silent \n"));
        // Still 0: the failed attempt leaves no list name behind, and the draw in the first
        // context below can build the range.
        EXPECT_EQ(0u, qnGLText::GetAsciiFirst(&resources));
        other.Release();
    }
    ASSERT_TRUE(context.MakeCurrent());
    lock.reset(new GL::ScopedLock());
    PixelView();
    text.Draw(P(4, 30, 0), 1, 1, 1, 1, L"A");
    EXPECT_NE(0u, qnGLText::GetAsciiFirst(&resources));
    EXPECT_TRUE(ShowsGlyph(context.ReadColor(), 4, 30, 'A'));

    lock.reset();
    context.Release();
    gltest::DebugCapture capture;
    text.Draw(P(4, 4, 0), 1, 1, 1, 1, L"");
    // The text is empty here as well, yet the message appears, so the context is checked before
    // the text.
    EXPECT_NE(std::string::npos, capture.Text().find("OpenGL context does not exist  - return silent \n"));
    // Brings back the state TearDown expects, and lets the text be destroyed with its context
    // current.
    ASSERT_TRUE(context.MakeCurrent());
    lock.reset(new GL::ScopedLock());
}
} // namespace gl_text_test
