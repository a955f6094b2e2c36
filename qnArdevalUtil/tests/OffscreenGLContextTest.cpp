/*
 * Drives an off-screen GL context through refused sizes, reads with and without the context
 * current, and comparisons of its colour and depth buffers with what was drawn. The drawing tests
 * follow one order: make the context current, take the GL lock, set up matrices and state, draw,
 * then read back while the context is still current. Width and height differ in those tests, so
 * swapping them would show. The PNG test compares the decoded file with a fresh buffer read, so
 * both must agree on row order and channels.
 */
#include "GLTestSupport.h"

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnException.h>

#include <SOIL/SOIL.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace offscreen_gl_context_test
{

namespace OffscreenGLContextTest
{
using ArdevalUtil::qnOffscreenGLContext;
using GL = ArdevalUtil::qnGLFunctions;

std::string MessageOf(const misc::qnException& error)
{
    return misc::WideToAnsi(error.GetMessage());
}

TEST(OffscreenGLContext, SizesThatCannotBeMadeAreRefused)
{
    struct Case
    {
        int width;
        int height;
        const char* text;
    };
    // A zero, a negative and an oversized dimension; 1 << 20 is the 1048576 expected in the third
    // text. The whole message is compared, so its wording and number format are fixed here.
    const Case cases[] = {
        {0, 64, "Cannot create an OSMesa context of 0 x 64 pixels"},
        {64, -3, "Cannot create an OSMesa context of 64 x -3 pixels"},
        {1 << 20, 64, "Cannot create an OSMesa context of 1048576 x 64 pixels"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            // The constructor itself has to throw. ADD_FAILURE records a miss without leaving the
            // loop, so the remaining sizes are still tried.
            qnOffscreenGLContext context(c.width, c.height);
            ADD_FAILURE() << "made";
        }
        catch (const misc::qnException& error)
        {
            EXPECT_EQ(c.text, MessageOf(error));
            EXPECT_EQ(0, error.GetCode());
        }
    }
}

TEST(OffscreenGLContext, ReadingNeedsTheContextCurrent)
{
    qnOffscreenGLContext context(16, 16);
    EXPECT_FALSE(context.IsCurrent());
    // A constructed context isn't current yet, and both reads must refuse rather than return data
    // from elsewhere.
    EXPECT_THROW(context.ReadColor(), misc::qnException);
    EXPECT_THROW(context.ReadDepth(), misc::qnException);
    qnOffscreenGLContext other(16, 16);
    ASSERT_TRUE(other.MakeCurrent());
    EXPECT_THROW(context.ReadColor(), misc::qnException) << "another context is current";
    // Four bytes per pixel: 16 x 16 x 4 = 1024.
    EXPECT_EQ(16u * 16u * 4u, other.ReadColor().size());
    other.Release();
    EXPECT_FALSE(other.IsCurrent());
}

TEST(OffscreenGLContext, ColourAndDepthReadBackTopRowFirst)
{
    qnOffscreenGLContext context(64, 32);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    GL::glViewport(0, 0, 64, 32);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    // One unit per pixel with y = 0 at the bottom, so vertex coordinates can be read as GL columns
    // and rows. Depth runs from 0 at z = 1 to 1 at z = -1, which puts z = 0.5 at 0.25.
    GL::glOrtho(0.0, 64.0, 0.0, 32.0, -1.0, 1.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
    // GL writes no depth while the depth test is disabled, so without this the depth buffer would
    // keep its cleared 1.
    GL::glEnable(GL::GL_DEPTH_TEST);
    // The lower half (GL rows 0 to 15) red at depth 0.25, the upper half
    // left alone.
    GL::glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    // Two triangles sharing a diagonal fill the rectangle of 64 x 16 pixels.
    GL::glBegin(GL::GL_TRIANGLES);
    GL::glVertex3f(0.0f, 0.0f, 0.5f);
    GL::glVertex3f(64.0f, 0.0f, 0.5f);
    GL::glVertex3f(64.0f, 16.0f, 0.5f);
    GL::glVertex3f(0.0f, 0.0f, 0.5f);
    GL::glVertex3f(64.0f, 16.0f, 0.5f);
    GL::glVertex3f(0.0f, 16.0f, 0.5f);
    GL::glEnd();
    const std::vector<std::uint8_t> color = context.ReadColor();
    const std::vector<float> depth = context.ReadDepth();
    ASSERT_EQ(64u * 32u * 4u, color.size());
    ASSERT_EQ(64u * 32u, depth.size());
    for (int row = 0; row < 32; ++row)
        for (int x = 0; x < 64; ++x)
        {
            const std::size_t p = std::size_t(row) * 64 + std::size_t(x);
            // GL row 0 is returned as row 31, so the red GL rows 0 to 15 appear as returned rows
            // 16 to 31.
            const bool red = row >= 16; // the top row comes first
            ASSERT_EQ(red ? 255 : 0, color[p * 4]) << row << " " << x;
            ASSERT_EQ(0, color[p * 4 + 1]);
            ASSERT_NEAR(red ? 0.25f : 1.0f, depth[p], 1e-6f) << row << " " << x;
        }
    context.Release();
}

TEST(OffscreenGLContext, WrittenPngReadsBackAsTheBuffer)
{
    qnOffscreenGLContext context(48, 40);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    GL::glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    GL::glOrtho(0.0, 48.0, 0.0, 40.0, -1.0, 1.0);
    GL::glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    GL::glBegin(GL::GL_TRIANGLES);
    // The triangle has no symmetry, so a mirrored or upside-down image can't compare equal.
    GL::glVertex3f(2.0f, 3.0f, 0.0f);
    GL::glVertex3f(40.0f, 10.0f, 0.0f);
    GL::glVertex3f(12.0f, 37.0f, 0.0f);
    GL::glEnd();
    const std::string path = "offscreen-context.png";
    // A file left by an earlier run could otherwise be loaded in place of the one written here.
    std::remove(path.c_str());
    context.WritePng(path);
    int width = 0, height = 0, channels = 0;
    // Four channels are forced so that the bytes line up with ReadColor, whatever the file stores.
    unsigned char* data = SOIL_load_image(path.c_str(), &width, &height, &channels, SOIL_LOAD_RGBA);
    ASSERT_NE(nullptr, data);
    const std::vector<std::uint8_t> read(data, data + std::size_t(width) * std::size_t(height) * 4);
    SOIL_free_image_data(data);
    EXPECT_EQ(48, width);
    EXPECT_EQ(40, height);
    EXPECT_EQ(context.ReadColor(), read);
    std::remove(path.c_str());

    const std::string missing = "no-such-folder/offscreen-context.png";
    try
    {
        context.WritePng(missing);
        ADD_FAILURE() << "written";
    }
    catch (const misc::qnException& error)
    {
        // The message has to name the path that couldn't be written.
        EXPECT_NE(std::string::npos, MessageOf(error).find(missing)) << MessageOf(error);
    }
    struct stat st{};
    // A failed write must not create the folder either; stat returns nonzero when it doesn't
    // exist.
    EXPECT_NE(0, ::stat("no-such-folder", &st));
    context.Release();
}
} // namespace OffscreenGLContextTest
} // namespace offscreen_gl_context_test
