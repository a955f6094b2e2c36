// The drawing side in real off-screen OpenGL contexts, never a window: the
// version query of the OpenGL layer, the engine drawing a cube in a full and
// in an OpenGL 1.1 context, the depth read-back of the refinement helpers
// (coverage, timing, no side effects), the visible-surface box, textured
// drawing, the view updater's delay and notifier, and the foreground
// refinement of four layouts.
#include <ArdevalTesting/qnGenericGLLoader.h>

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/rendering/qnvWorkpieceTexture.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>

#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>
#include <qnArdevalUtil/qnRedrawNotifier.h>
#include <qnArdevalUtil/qnRefineHelpers.h>
#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <cadcam/qnBoundingBox.h>

#include <misc/qnAutoPointer.h>
#include <misc/qnException.h>
#include <misc/qnTimer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

using ArdevalUtil::qnGLFunctions;
using ArdevalUtil::qnRefineHelpers::DepthBufferContent;
namespace qnRefineHelpers = ArdevalUtil::qnRefineHelpers;

namespace Ardeval
{
namespace
{
using float3d = cadcam::qnTPoint3d<float>;
using BoundingBox3d = cadcam::qn3dBoundingBox<float>;

// An OpenGL context with a buffer of its own, not made current; the
// generic flag makes it an OpenGL 1.1 context without vertex buffer objects.
std::unique_ptr<ArdevalUtil::qnOffscreenGLContext> CreateWin32GLContext(std::int32_t width, std::int32_t height,
                                                                        bool forceGenericSoftwareRenderer)
{
    // Installed before the context exists, because the registration below and the one undone in
    // ~qnWin32TestOpenglContext both go through this loader's instance.
    ArdevalTesting::qnGenericGLLoader::Install();
    std::unique_ptr<ArdevalUtil::qnOffscreenGLContext> context;
    try
    {
        context.reset(new ArdevalUtil::qnOffscreenGLContext(width, height));
    }
    catch (const misc::qnException&)
    {
        // The library's exception is replaced by one whose text names this function, so a failed
        // set-up is told apart from a failed check. Other exception types pass through unchanged.
        throw misc::qnException(
            0, misc::qnstring(L"Ardeval::`anonymous-namespace'::CreateWin32GLContext: Could not create Opengl context!"));
    }
    // Registration goes by the context's handle, so it can only follow the construction. Nothing
    // is current yet at this point; the caller still has to call MakeCurrent.
    if (forceGenericSoftwareRenderer)
        ArdevalTesting::qnGenericGLLoader::Instance().RegisterGenericContext(context->GetContextHandle());
    return context;
}

// The context holder of a test: its buffer is the whole viewport.
class qnWin32TestOpenglContext
{
public:
    // An aggregate filled by position, as in Parameters{false, 240, 120}: flag, width, height.
    // Swapping the two sizes here would still compile and silently turn every such list around.
    // The constructor below takes the same values in another order, with the flag last.
    struct Parameters
    {
        bool forceGenericSoftwareRenderer;
        std::int32_t windowWidth;
        std::int32_t windowHeight;
    };

    // If the creation throws, the object never comes to life and its destructor does not run, so
    // the destructor can count on m_context being set.
    qnWin32TestOpenglContext(std::int32_t width, std::int32_t height, bool forceGenericSoftwareRenderer)
        : m_context(CreateWin32GLContext(width, height, forceGenericSoftwareRenderer))
    {
    }

    ~qnWin32TestOpenglContext()
    {
        // The handle has to be read while m_context still owns the context, hence before the
        // reset. This also runs for contexts made without the flag, whose handles were never
        // registered here.
        ArdevalTesting::qnGenericGLLoader::Instance().UnregisterGenericContext(m_context->GetContextHandle());
        // The context releases itself only when it is the current one.
        m_context.reset();
    }

    // One object owns one context and unregisters its handle once. Deleting the copies also keeps
    // the compiler from adding moves, which would leave a destructor running on an empty
    // m_context.
    qnWin32TestOpenglContext(const qnWin32TestOpenglContext&) = delete;
    qnWin32TestOpenglContext& operator=(const qnWin32TestOpenglContext&) = delete;

    void MakeCurrent() { m_context->MakeCurrent(); }

private:
    std::unique_ptr<ArdevalUtil::qnOffscreenGLContext> m_context;
};

// gtest finds this overload through the namespace of its argument, so it has to stay in the same
// namespace as the class. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const qnWin32TestOpenglContext::Parameters& p, std::ostream* out)
{
    *out << "forceGenericSoftwareRenderer=" << (p.forceGenericSoftwareRenderer ? 1 : 0)
         << ", windowWidth=" << p.windowWidth << ", windowHeight=" << p.windowHeight;
}

// Without a current context the wrapper reports and the reads stay empty.
std::vector<std::int32_t> GetViewport()
{
    // The four values are x, y, width and height. They start at zero, so a query that writes
    // nothing gives an empty viewport, and the readers below then skip the read.
    std::vector<std::int32_t> viewport(4, 0);
    qnGLFunctions::glGetIntegerv(qnGLFunctions::GL_VIEWPORT, viewport.data());
    return viewport;
}

std::vector<unsigned char> ReadRGBPixels()
{
    // Held across the viewport query and the read, so that both belong together; GetViewport takes
    // no lock itself.
    qnGLFunctions::ScopedLock lock;
    const std::vector<std::int32_t> v = GetViewport();
    // Sizes that are not positive become 0 before the cast, since a negative one would turn into a
    // huge unsigned number. A viewport of 240 x 120 gives 86400 bytes.
    std::vector<unsigned char> pixels(std::size_t(v[2] > 0 ? v[2] : 0) * std::size_t(v[3] > 0 ? v[3] : 0) * 3, 0);
    if (!pixels.empty())
    {
        // Rows of three bytes a pixel, unpadded whatever the width.
        std::int32_t alignment = 4;
        qnGLFunctions::glGetIntegerv(qnGLFunctions::GL_PACK_ALIGNMENT, &alignment);
        // With an alignment of 4, a row of 239 pixels would take 720 bytes instead of 717, and the
        // read would run past the end of the vector.
        qnGLFunctions::glPixelStorei(qnGLFunctions::GL_PACK_ALIGNMENT, 1);
        qnGLFunctions::glFinish();
        qnGLFunctions::glReadPixels(v[0], v[1], v[2], v[3], qnGLFunctions::GL_RGB, qnGLFunctions::GL_UNSIGNED_BYTE,
                                    pixels.data());
        // The pack alignment is state of the context, so the value found is put back for whoever
        // reads pixels next.
        qnGLFunctions::glPixelStorei(qnGLFunctions::GL_PACK_ALIGNMENT, alignment);
    }
    return pixels;
}

// One 4-byte element a pixel.
std::vector<float> ReadPixels(unsigned int format, unsigned int type)
{
    qnGLFunctions::ScopedLock lock;
    const std::vector<std::int32_t> v = GetViewport();
    // The buffer has four bytes a pixel, so format and type must not need more. RGB bytes need
    // less: at the default alignment a row of 240 pixels takes 720 of the 960 bytes, rows follow
    // each other directly and the tail stays zero. Such a result serves to compare whole buffers,
    // not to look up a pixel.
    std::vector<float> pixels(std::size_t(v[2] > 0 ? v[2] : 0) * std::size_t(v[3] > 0 ? v[3] : 0), 0.0f);
    if (!pixels.empty())
    {
        qnGLFunctions::glFinish();
        qnGLFunctions::glReadPixels(v[0], v[1], v[2], v[3], format, type, pixels.data());
    }
    return pixels;
}

std::vector<float> ReadDepthBuffer()
{
    return ReadPixels(qnGLFunctions::GL_DEPTH_COMPONENT, qnGLFunctions::GL_FLOAT);
}

// The colour bytes as unsigned integers: compared as floats some byte
// patterns are NaNs, which never equal themselves.
std::vector<std::uint32_t> ReadColorBuffer()
{
    const std::vector<float> bytes = ReadPixels(qnGLFunctions::GL_RGB, qnGLFunctions::GL_UNSIGNED_BYTE);
    std::vector<std::uint32_t> colors(bytes.size());
    static_assert(sizeof(float) == sizeof(std::uint32_t), "one element a pixel");
    // The bytes are copied, not converted, so every bit pattern survives. An empty vector may hand
    // out a null pointer, which memcpy must not get even for a length of zero.
    if (!bytes.empty())
        std::memcpy(colors.data(), bytes.data(), bytes.size() * sizeof(float));
    return colors;
}

// The cleared far plane is 1.0; a NaN counts as drawn.
std::size_t CountNonEmptyDepthBufferPixels(const std::vector<float>& depthBuffer)
{
    std::size_t count = 0;
    for (float depth : depthBuffer)
        if (!(depth == 1.0f))
            ++count;
    return count;
}

// A 10 mm cube of the three-direction stock seen from straight above, its
// grid box filling the viewport.
class SimpleCubeDrawer : public qnRefineHelpers::DrawCallback
{
public:
    // Sets up engine and view once; the matrices stay in the context, so each later Draw of this
    // object shows the same picture as long as its context is current.
    explicit SimpleCubeDrawer(const qnWin32TestOpenglContext::Parameters& p)
        : context(p.windowWidth, p.windowHeight, p.forceGenericSoftwareRenderer)
    {
        ardeval.SetPrecision(1.0f);
        ardeval.ForceDataModel(3);
        ardeval.SetStockCube(float3d(0, 0, 0), float3d(10, 10, 10), float3d(0, 0, 0), float3d(0, 0, 0));
        context.MakeCurrent();

        // The view is fitted to the workpiece box, not to the stock box that
        // ComputeVisibleSurfaceAABBTest asks for. The coverage limits in GetDepthBufferTest depend
        // on this choice.
        float3d minimum, maximum;
        ardeval.GetWorkpieceBoundingBox(minimum, maximum);
        const float3d c = (minimum + maximum) * 0.5f;
        const float3d s = maximum - minimum;
        qnGLFunctions::ScopedLock lock;
        qnGLFunctions::glMatrixMode(qnGLFunctions::GL_PROJECTION);
        qnGLFunctions::glLoadIdentity();
        // Must reach from the eye past the bottom of the box. For a box from 0 to 10 in Z the eye
        // is at 11 and the far plane 22 away: the top lies at distance 1, the bottom at 11, so no
        // drawn pixel gets the cleared depth of 1.0.
        const float farPlane = s.z * 2.0f * 1.1f;
        // Symmetric about zero because gluLookAt below moves the box centre onto the view axis.
        // The aspect ratio is not kept: a square box is stretched over 240 x 120, which leaves the
        // covered share of the viewport unchanged.
        qnGLFunctions::glOrtho(-0.5 * double(s.x), 0.5 * double(s.x), -0.5 * double(s.y), 0.5 * double(s.y), 0.0,
                               double(farPlane));
        qnGLFunctions::glMatrixMode(qnGLFunctions::GL_MODELVIEW);
        qnGLFunctions::glLoadIdentity();
        // The view direction is straight down Z, so the up vector has to be another axis; Y keeps
        // the model's X to the right.
        qnGLFunctions::CallGluLookAt(c.x, c.y, maximum.z * 1.1f, c.x, c.y, c.z, 0, 1, 0);
    }

    void Draw() override { ardeval.Draw(); }

    // The image paths are relative, so the working directory matters. The draw mode is not set
    // back afterwards.
    virtual void DrawWithTexture()
    {
        const misc::qnstring red("samples/GLTests/1x1_red.png");
        const misc::qnstring blue("samples/GLTests/1x1_blue.png");
        const qnvTextureParameters texture(red, 1.0f, 1.0f, blue, 1.0f, 1.0f);
        ardeval.SetTexture(&texture);
        ardeval.SetDrawMode(WorkpieceDrawModes::WDM_TEXTURE);
        ardeval.Draw();
    }

    // Declared before the engine, so it is built first and destroyed last: the engine goes away
    // while its context still exists.
    qnWin32TestOpenglContext context;
    qnvEngine ardeval;
};

// Lets the depth read-back run without any drawing, so that whatever changes or turns up comes
// from the helper alone.
class NothingDrawer : public qnRefineHelpers::DrawCallback
{
public:
    void Draw() override {}
};
} // namespace
} // namespace Ardeval

namespace
{
// Notes whether any triangles arrived; the tests clear the flag.
class RefineTestRenderer : public ArdevalUtil::qnvAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t /*groupId*/, bool /*visible*/) override {}
    void DeleteGroup(std::int32_t /*groupId*/) override {}
    void SetTriangles(std::int32_t /*groupId*/, const ArdevalUtil::qnvRenderTriangle* /*triangles*/,
                      std::size_t count, const ArdevalUtil::qnvTriangleAttributes* /*attributes*/) override
    {
        // A call with a count of zero does not raise the flag, so emptying a group is not taken
        // for new triangles. Nothing here lowers it again.
        if (count != 0)
            newTrianglesWereRendered = true;
    }
    void SetLines(std::int32_t /*groupId*/, const ArdevalUtil::qnvRenderLine* /*lines*/,
                  std::size_t /*count*/) override
    {
    }

    bool newTrianglesWereRendered = false;
};

using Parameters = Ardeval::qnWin32TestOpenglContext::Parameters;
using Ardeval::CountNonEmptyDepthBufferPixels;

// A layout for qnvEngine::Refine together with whether the next Render must then deliver
// triangles.
struct RefineLayoutTestParameter
{
    std::vector<Ardeval::StockRefinedBox> layout;
    bool shouldRenderNewTriangles;
};

void PrintTo(const RefineLayoutTestParameter& p, std::ostream* out)
{
    *out << "layout.size()=" << p.layout.size()
         << ", shouldRenderNewTriangles=" << (p.shouldRenderNewTriangles ? 1 : 0);
}

// The steady clock never jumps with changes of the system time, which the limits in the view
// updater tests rely on. Fractions of a microsecond are cut off.
std::int64_t MicrosecondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
}
} // namespace

namespace Ardeval
{
TEST(OpenGlWrapper, GetVersion)
{
    // The handler is global, so the policy outlives this test. Tests that depend on a certain
    // policy have to set it themselves at the start.
    ArdevalUtil::GlobalErrorHandler.SetPolicy(0);
    qnWin32TestOpenglContext context(240, 120, false);
    context.MakeCurrent();
    std::int32_t majorVersion = 0, minorVersion = 0;
    qnGLFunctions::GetGLVersion(majorVersion, minorVersion);
    ASSERT_LT(0, majorVersion);
}

// Asks first without a context and then with one, so an answer of 0.0 that was remembered from the
// first call would fail the last check. The DISABLED_ prefix makes gtest skip the test unless
// disabled tests are asked for.
TEST(OpenGlWrapper, DISABLED_GetVersionNoContext)
{
    ArdevalUtil::GlobalErrorHandler.SetPolicy(0);
    ArdevalTesting::qnGenericGLLoader::ReleaseCurrentContext();
    std::int32_t majorVersion = 0, minorVersion = 0;
    qnGLFunctions::GetGLVersion(majorVersion, minorVersion);
    ASSERT_EQ(0, majorVersion);
    ASSERT_EQ(0, minorVersion);

    qnWin32TestOpenglContext context(240, 120, false);
    context.MakeCurrent();
    qnGLFunctions::GetGLVersion(majorVersion, minorVersion);
    ASSERT_LT(0, majorVersion);
}

TEST(OpenGlWrapper, GetVersionTwoContexts)
{
    ArdevalUtil::GlobalErrorHandler.SetPolicy(0);
    ArdevalTesting::qnGenericGLLoader::ReleaseCurrentContext();
    std::int32_t majorVersion = 0, minorVersion = 0;

    qnWin32TestOpenglContext first(240, 120, false);
    first.MakeCurrent();
    qnGLFunctions::GetGLVersion(majorVersion, minorVersion);
    ASSERT_LT(0, majorVersion);

    // The first context stays alive while the second becomes current, so the query has to cope
    // with a switch and not just with a replacement.
    qnWin32TestOpenglContext second(240, 120, false);
    second.MakeCurrent();
    qnGLFunctions::GetGLVersion(majorVersion, minorVersion);
    ASSERT_LT(0, majorVersion);
}

class ArdevalDraw : public testing::TestWithParam<ArdevalUtil::WorkpieceRepresentations>
{
};

// gtest gives a meaning to DISABLED_ but none to BROKEN_, so the prefix alone does not keep this
// test from running.
TEST_P(ArdevalDraw, BROKEN_CheckDrawWithoutVBOSupport)
{
    ArdevalUtil::GlobalErrorHandler.SetPolicy(2);
    ArdevalTesting::qnGenericGLLoader::ReleaseCurrentContext();
    qnvEngine ardeval;
    ardeval.SetPrecision(1.0f);
    ardeval.ForceDataModel(GetParam());
    ardeval.SetStockCube(float3d(0, 0, 0), float3d(10, 10, 10), float3d(0, 0, 0), float3d(0, 0, 0));

    qnWin32TestOpenglContext accelerated(240, 120, false);
    accelerated.MakeCurrent();
    EXPECT_NO_THROW(ardeval.Draw());

    // The same engine, already drawn in the accelerated context, now draws in one without vertex
    // buffer objects. It therefore has to manage both the change of context and the older drawing
    // path.
    qnWin32TestOpenglContext generic(240, 120, true);
    generic.MakeCurrent();
    EXPECT_NO_THROW(ardeval.Draw());
}

INSTANTIATE_TEST_SUITE_P(ArdevalDrawTests, ArdevalDraw,
                         testing::Values(ArdevalUtil::QNV_FM_FIELD, ArdevalUtil::QNV_FM_DEXELBLOCK));
} // namespace Ardeval

class RefineWithOpenGLParameters : public testing::TestWithParam<Parameters>
{
};

TEST_P(RefineWithOpenGLParameters, GetDepthBufferTest)
{
    const Parameters parameters = GetParam();
    Ardeval::SimpleCubeDrawer drawer(parameters);
    DepthBufferContent depthBufferContent;
    // Both sizes are zero beforehand, so the positive sizes checked later can only come from the
    // read-back.
    EXPECT_EQ(0, depthBufferContent.width);
    EXPECT_EQ(0, depthBufferContent.height);

    qnPerformanceTimer timer;
    timer.Start();
    qnRefineHelpers::GetDepthBufferFromOpenGLStack(depthBufferContent, drawer);
    const double seconds = timer.Stop();
    std::cout << "GetDepthBufferFromOpenGL took " << static_cast<int>(seconds * 1000) << " ms for "
              << parameters.windowWidth << "x" << parameters.windowHeight << std::endl;

    ASSERT_LT(0, depthBufferContent.width);
    ASSERT_LT(0, depthBufferContent.height);
    // The buffer read may be smaller than the window but not larger, so the coverage below is
    // counted against the buffer's own size.
    ASSERT_GE(parameters.windowWidth, depthBufferContent.width);
    ASSERT_GE(parameters.windowHeight, depthBufferContent.height);

    const float percentageOfScreenCovered =
        float(CountNonEmptyDepthBufferPixels(depthBufferContent.depthBuffer)) /
        float(depthBufferContent.depthBuffer.size()) * 100;
    // For a full buffer of 240 x 120, or 28800 pixels, more than 25920 must be drawn, but not all.
    // The upper limit shows that the undrawn border is recognised too.
    ASSERT_GT(percentageOfScreenCovered, 90);
    ASSERT_LT(percentageOfScreenCovered, 100);
}

TEST_P(RefineWithOpenGLParameters, GetDepthBufferSideEffectTest)
{
    Ardeval::SimpleCubeDrawer drawer(GetParam());
    {
        qnGLFunctions::ScopedLock lock;
        qnGLFunctions::glEnable(qnGLFunctions::GL_DEPTH_TEST);
        // glClear leaves the depth buffer alone while the depth mask is off, and the drawing
        // writes no depth while the depth test is off. Both are therefore switched on before the
        // clear.
        qnGLFunctions::glDepthMask(qnGLFunctions::GL_TRUE);
        qnGLFunctions::glDepthFunc(qnGLFunctions::GL_LEQUAL);
        qnGLFunctions::glClear(qnGLFunctions::GL_DEPTH_BUFFER_BIT);
    }
    drawer.ardeval.Draw();
    {
        qnGLFunctions::ScopedLock lock;
        qnGLFunctions::glFinish();
    }

    const std::vector<float> depthBufferBegin = Ardeval::ReadDepthBuffer();
    const std::vector<std::uint32_t> colorBufferBegin = Ardeval::ReadColorBuffer();
    // The picture must hold drawn and empty pixels alike; on a blank or completely filled buffer
    // the comparison at the end would prove little.
    EXPECT_NE(CountNonEmptyDepthBufferPixels(depthBufferBegin), 0);
    EXPECT_LT(CountNonEmptyDepthBufferPixels(depthBufferBegin), depthBufferBegin.size());

    Ardeval::NothingDrawer nothingDrawer;
    DepthBufferContent depthBufferContent;
    qnRefineHelpers::GetDepthBufferFromOpenGLStack(depthBufferContent, nothingDrawer);
    // The cube is still in the context's depth buffer, yet the result must be empty: the helper
    // has to deliver what its callback draws, not what was there before.
    EXPECT_EQ(CountNonEmptyDepthBufferPixels(depthBufferContent.depthBuffer), 0);

    const std::vector<float> depthBufferEnd = Ardeval::ReadDepthBuffer();
    const std::vector<std::uint32_t> colorBufferEnd = Ardeval::ReadColorBuffer();
    // Exact equality is intended, since both reads look at the same buffer with no drawing by the
    // test in between.
    ASSERT_EQ(depthBufferBegin, depthBufferEnd);
    ASSERT_EQ(colorBufferBegin, colorBufferEnd);
}

TEST_P(RefineWithOpenGLParameters, ComputeVisibleSurfaceAABBTest)
{
    const Parameters parameters = GetParam();
    Ardeval::SimpleCubeDrawer drawer(parameters);
    DepthBufferContent depthBufferContent;
    qnRefineHelpers::GetDepthBufferFromOpenGLStack(depthBufferContent, drawer);

    qnPerformanceTimer timer;
    timer.Start();
    const cadcam::qn3dBoundingBox<float> visibleSurfaceAABB =
        qnRefineHelpers::ComputeVisibleSurfaceAABB(depthBufferContent);
    const double seconds = timer.Stop();
    std::cout << "ComputeVisibleSurfaceAABBTest took " << static_cast<int>(seconds * 1000) << " ms for "
              << parameters.windowWidth << "x" << parameters.windowHeight << std::endl;

    cadcam::qnTPoint3d<float> minimum, maximum;
    drawer.ardeval.GetCurrentStockBoundingBox(minimum, maximum);
    cadcam::qn3dBoundingBox<float> topSurfaceAABB(minimum, maximum);
    // Seen from straight above only the top face is visible, so the box is flattened onto it: from
    // 0 to 10 in Z it becomes 10 to 10. The computed box has to contain this face but may be
    // larger.
    topSurfaceAABB.min.z = topSurfaceAABB.max.z;
    ASSERT_TRUE(visibleSurfaceAABB.IsContain(topSurfaceAABB));
}

TEST_P(RefineWithOpenGLParameters, DISABLED_TextureRenderTest)
{
    const Parameters p = GetParam();
    Ardeval::SimpleCubeDrawer drawer(p);
    drawer.DrawWithTexture();
    {
        qnGLFunctions::ScopedLock lock;
        qnGLFunctions::glFinish();
    }
    const std::vector<unsigned char> pixels = Ardeval::ReadRGBPixels();
    std::int32_t numTexturePixels = 0;
    // Counts pixels that are purely blue, the colour of the second image in DrawWithTexture. The
    // bound i + 2 keeps all three bytes of a pixel inside the vector.
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3)
        if (pixels[i] == 0 && pixels[i + 1] == 0 && pixels[i + 2] != 0)
            ++numTexturePixels;
    // Half the window, 14400 pixels for 240 x 120, and the count must exceed it.
    const std::int32_t numExpectedTexturePixels = p.windowHeight * p.windowWidth / 2;
    EXPECT_GT(numTexturePixels, numExpectedTexturePixels);
}

// Each set added here runs through all tests of the fixture.
INSTANTIATE_TEST_SUITE_P(RefineWithOpenGLTests, RefineWithOpenGLParameters,
                         testing::Values(Parameters{false, 240, 120}));

TEST(RefineWithOpenGL, GetDepthBufferWithoutContextTest)
{
    ArdevalTesting::qnGenericGLLoader::ReleaseCurrentContext();
    Ardeval::NothingDrawer nothingDrawer;
    DepthBufferContent depthBufferContent;
    EXPECT_NO_THROW(qnRefineHelpers::GetDepthBufferFromOpenGLStack(depthBufferContent, nothingDrawer));
    ASSERT_EQ(depthBufferContent.depthBuffer.size(), 0);
}

TEST(RefineWithOpenGL, ViewUpdaterComputeLayout)
{
    Ardeval::SimpleCubeDrawer drawer(Parameters{false, 240, 120});
    qnRefineHelpers::ViewUpdater updater;
    updater.Start(100);
    // This first call shows the updater the view; its result is not looked at. The clock starts
    // right after it.
    updater.ComputeLayout(drawer, 1.0f);
    const std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    for (;;)
    {
        const std::int64_t e1 = MicrosecondsSince(t0);
        const qnRefineHelpers::Layout layout = updater.ComputeLayout(drawer, 1.0f);
        const std::int64_t e2 = MicrosecondsSince(t0);
        // The two times enclose the call. The layout must be empty if the call ended before 90 ms
        // and filled if it began after 110 ms. A call from 89 to 93 ms meets neither condition and
        // the loop just asks again. The repeated calls with an unchanged view must not restart the
        // delay.
        if (e1 < 90000 && e2 < 90000)
            ASSERT_TRUE(layout.empty());
        else if (e1 > 110000)
        {
            ASSERT_FALSE(layout.empty());
            break;
        }
    }
    updater.Stop();
}

TEST(RefineWithOpenGL, DISABLED_ViewUpdaterRedrawNotifier)
{
    class TestRedrawNotifier : public ArdevalUtil::RedrawNotifier
    {
    public:
        explicit TestRedrawNotifier(std::atomic<bool>* received) : m_received(received) {}
        void OnRedrawNeeded() override { m_received->exchange(true); }

    private:
        std::atomic<bool>* m_received;
    };

    Ardeval::SimpleCubeDrawer drawer(Parameters{false, 240, 120});
    // Declared before the updater and so destroyed after it, since the notifier keeps a pointer to
    // this flag. It is atomic because the signal may arrive on another thread.
    std::atomic<bool> redrawSignalReceived(false);
    qnRefineHelpers::ViewUpdater updater;
    updater.Start(100);
    {
        // The block ends the local pointer before the wait begins, so the signal has to come
        // through what the updater itself keeps.
        misc::qnAutoPointer<ArdevalUtil::RedrawNotifier> notifier(new TestRedrawNotifier(&redrawSignalReceived));
        updater.SetRedrawNotifier(notifier);
    }
    updater.ComputeLayout(drawer, 1.0f);
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    while (!redrawSignalReceived)
    {
        // Waits at most 500 ms, five times the delay, in steps of 10 ms. Running out of time only
        // leaves the loop; the assertion after it reports the failure.
        if (MicrosecondsSince(start) >= 500000)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(redrawSignalReceived);
    updater.Stop();
}

class RefineLayouts : public testing::TestWithParam<RefineLayoutTestParameter>
{
};

TEST_P(RefineLayouts, RefineInForegroundTest)
{
    const RefineLayoutTestParameter& params = GetParam();
    Ardeval::qnvEngine ardeval;
    const cadcam::qn3dBoundingBox<float> stockBox(cadcam::qnTPoint3d<float>(-10, -10, -10),
                                                  cadcam::qnTPoint3d<float>(10, 10, 10));
    // Tied to the size of the stock: the diagonal of a cube of 20 is about 34.64, which gives a
    // precision of about 0.087.
    ardeval.SetPrecision(stockBox.GetDiagonalLength() / 400);
    ardeval.ForceDataModel(3);
    ardeval.SetStockCube(stockBox.min, stockBox.max, cadcam::qnTPoint3d<float>(0, 0, 0),
                         cadcam::qnTPoint3d<float>(0, 0, 0));

    RefineTestRenderer renderer;
    ardeval.Render(&renderer);
    EXPECT_TRUE(renderer.newTrianglesWereRendered);

    renderer.newTrianglesWereRendered = false;
    // Nothing has changed since the first Render, so no triangles may come. This is the baseline:
    // triangles after Refine can then be put down to the refinement.
    ardeval.Render(&renderer);
    EXPECT_FALSE(renderer.newTrianglesWereRendered);

    ardeval.Refine(params.layout);
    ardeval.Render(&renderer);
    ASSERT_EQ(renderer.newTrianglesWereRendered, params.shouldRenderNewTriangles);
}

namespace
{
std::vector<RefineLayoutTestParameter> MakeRefineLayoutParameters()
{
    cadcam::qn3dBoundingBox<float> grown(cadcam::qnTPoint3d<float>(-10, -10, -10),
                                         cadcam::qnTPoint3d<float>(10, 10, 10));
    const float diagonal = grown.GetDiagonalLength();
    // Grown by its own diagonal, so the box reaches well beyond the stock on every axis.
    grown.Inflate(diagonal, diagonal, diagonal);
    // No extent in X and Y. The box crosses the top face at Z = 10, from 9 to 11, but covers no
    // area of it, so no new triangles are expected.
    const cadcam::qn3dBoundingBox<float> flat(cadcam::qnTPoint3d<float>(0, 1, 9), cadcam::qnTPoint3d<float>(0, 1, 11));
    return {
        {Ardeval::ConvertRefineLayout({}), false},
        {Ardeval::ConvertRefineLayout(qnRefineHelpers::MakeWholeStockLayout()), true},
        {Ardeval::ConvertRefineLayout(qnRefineHelpers::MakeBoxLayout(grown, 2)), true},
        {Ardeval::ConvertRefineLayout(qnRefineHelpers::MakeBoxLayout(flat, 2)), false},
    };
}
} // namespace

// gtest numbers the cases by their place in the list, so inserting an entry in the middle renames
// the ones after it.
INSTANTIATE_TEST_SUITE_P(RefineLayoutsTests, RefineLayouts, testing::ValuesIn(MakeRefineLayoutParameters()));
