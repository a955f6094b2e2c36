// The OpenGL scene output in real OSMesa contexts: its defaults, the GL
// error checks, compiling a mesh into a display list (replayed and compared
// pixel by pixel with the same mesh drawn at once), a real out-of-memory
// error of a buffer too large to allocate, the list of another
// context left alone, the attribute guard, the switch to the captured
// context and back, and the engine's one output.
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>

#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace opengl_output_test
{
using Ardeval::qnvEngineDebug;
using Ardeval::qnvOpenGLOutput;
using GL = ArdevalUtil::qnGLFunctions;
using settingstest::ScopedSetting;
using P = cadcam::qnTPoint3d<float>;

// The side of the square buffer. The expected pixels below are derived from it: ReadColor gives
// kSize * kSize * 4 bytes, and the quad's edge falls on x = kSize / 2 = 16.
constexpr int kSize = 32;

// Each call makes a new queue owned through its counting handle. When the result is passed as a
// temporary, the output is its only holder once the constructor statement ends.
misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations> Queue()
{
    return misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations>(new Ardeval::qnvDeferredRenderOperations());
}

// Two triangles covering the left half of the view.
cadcam::qnTMesh<float> Quad()
{
    // The corners are meant for the identity matrices that Clear loads: x from -1 to 0 becomes
    // window x 0 to 16 of 32, and z = 0 becomes depth 0.5.
    cadcam::qnTMesh<float> mesh(measures::qnUnitsFactory::Millimeters);
    auto& points = mesh.GetPoints();
    points = {P(-1, -1, 0), P(0, -1, 0), P(0, 1, 0), P(-1, 1, 0)};
    auto& triangles = mesh.GetTriangles();
    // Both triangles share the diagonal 0-2 and run counter-clockwise, so they cover the rectangle
    // without a gap and face the same way.
    triangles.resize(2);
    triangles[0].indices[0] = 0;
    triangles[0].indices[1] = 1;
    triangles[0].indices[2] = 2;
    triangles[1].indices[0] = 0;
    triangles[1].indices[1] = 2;
    triangles[1].indices[2] = 3;
    return mesh;
}

// The check throws the library's exception with code 0 and this message.
template <typename Check> void ExpectThrown(Check check, const std::string& message)
{
    try
    {
        check();
        // Reached only when the check returns normally. The failure is recorded without ending the
        // test, and an exception of another type is not caught here but passes on to the caller.
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(0, e.GetCode());
        EXPECT_EQ(message, misc::WideToAnsi(e.GetMessage()));
    }
}

// Sets up everything the quad's pixels depend on, so a later drawing doesn't inherit matrices,
// colour or pixels from an earlier one. It needs a current context and clears colour only; a test
// that reads depth clears that buffer itself.
void Clear()
{
    GL::glViewport(0, 0, kSize, kSize);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::glClearColor(0, 0, 0, 1);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT);
    GL::glColor3f(1, 1, 1);
}

TEST(OpenGLOutput, FreshOutputAndTheSharedQueue)
{
    const auto queue = Queue();
    // The baseline is measured, not assumed. The output must add exactly one reference while it
    // lives and give it back at the end of the inner block.
    const std::int32_t count = queue.GetRefCount();
    {
        qnvOpenGLOutput output(nullptr, queue);
        EXPECT_EQ(count + 1, queue.GetRefCount());
        EXPECT_EQ(queue.Get(), output.GetReleaseQueue().Get());
        const Ardeval::qnvSectionPlanePair& planes = *output.GetSectionPlane();
        EXPECT_FALSE(planes.primary.enabled || planes.secondary.enabled);
        EXPECT_EQ(P(0, -1, 0), planes.primary.normal);
        EXPECT_EQ(P(0, 0, -1), planes.secondary.normal);
        EXPECT_EQ(Ardeval::qnvColorData(230, 51, 51, 128).ToWord(), planes.capColor.ToWord());
        EXPECT_TRUE(planes.caps && planes.unite);
        EXPECT_TRUE(output.IsTextureChanged());
        EXPECT_FALSE(output.IsViewCaptured());
        EXPECT_FALSE(output.QueryFlag());
        // The qualified call picks the base class's own version, whatever the derived class
        // overrides. The values 1 and 4 surviving at both ends show that it leaves the array
        // alone.
        int viewport[4] = {1, 2, 3, 4};
        output.qnv3DOutput::GetViewport(viewport);
        EXPECT_EQ(1, viewport[0]);
        EXPECT_EQ(4, viewport[3]);
        EXPECT_FALSE(output.qnv3DOutput::IsBlendingEnabled());
        // Setting the null texture on a fresh output must not reset the change flag, which is
        // already true at the start.
        output.SetTexture(nullptr);
        EXPECT_TRUE(output.IsTextureChanged());
    }
    EXPECT_EQ(count, queue.GetRefCount());
}

TEST(OpenGLOutput, ErrorChecksDrainLogAndThrowByTheirPolicy)
{
    ArdevalUtil::qnOffscreenGLContext context(kSize, kSize);
    ASSERT_TRUE(context.MakeCurrent());
    {
        // The lock and the settings live in this inner block, so they are gone before
        // context.Release() below.
        GL::ScopedLock lock;
        const ScopedSetting<bool> quiet(&qnvEngineDebug::m_ShowDebugMessages, false);
        {
            const ScopedSetting<bool> off(&qnvEngineDebug::m_ThrowGlError, false);
            // 0xFFFF is no capability glEnable accepts, so the call does nothing except leave an
            // invalid-enum error pending. That gives the checks a real error without harming the
            // context's state.
            GL::glEnable(0xFFFF);
            GL::glEnable(0xFFFF);
            qnvOpenGLOutput::CheckGLError("x", 1);
            EXPECT_EQ(0u, GL::glGetError()) << "drained";
            // Out-of-memory checks ignore every other error.
            GL::glEnable(0xFFFF);
            qnvOpenGLOutput::CheckGLOutOfMemory("x", 1);
            EXPECT_EQ(0u, GL::glGetError());
        }
        // The inner block has ended and put the setting back, so this one holds for the rest of
        // the outer block, except where the nested one further down covers it.
        const ScopedSetting<bool> on(&qnvEngineDebug::m_ThrowGlError, true);
        GL::glEnable(0xFFFF);
        // The text is asked of GLU at run time, so the expected message doesn't depend on the
        // wording of the installed library. 0x0500 is the 1280 of the message.
        const std::string glu = reinterpret_cast<const char*>(GL::CallGluErrorString(0x0500));
        // Of the path only the part after the last separator goes into the message: "a\\b\\F" with
        // 7 gives "F 7". The case with "dir/G" below shows the same for a forward slash.
        ExpectThrown([] { qnvOpenGLOutput::CheckGLError("a\\b\\F", 7); }, "glError at F 7: 1280 " + glu);
        EXPECT_EQ(0u, GL::glGetError());
        // Nothing pending: no throw.
        qnvOpenGLOutput::CheckGLError("a\\b\\F", 8);
        {
            // The third policy: messages on, throwing off. The error must then turn up in the
            // debug text and not as an exception, which would leave the test here.
            const ScopedSetting<bool> show(&qnvEngineDebug::m_ShowDebugMessages, true);
            const ScopedSetting<bool> off(&qnvEngineDebug::m_ThrowGlError, false);
            settingstest::DebugCapture capture;
            GL::glEnable(0xFFFF);
            qnvOpenGLOutput::CheckGLError("dir/G", 3);
            EXPECT_NE(std::string::npos, capture.Text().find("glError at G 3: 1280")) << capture.Text();
        }
    }
    context.Release();
}

TEST(OpenGLOutput, ARealOutOfMemoryThrowsWhateverThePolicy)
{
    ArdevalUtil::qnOffscreenGLContext context(kSize, kSize);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        const ScopedSetting<bool> quiet(&qnvEngineDebug::m_ShowDebugMessages, false);
        const ScopedSetting<bool> off(&qnvEngineDebug::m_ThrowGlError, false);
        GL::GLuint buffer = 0;
        GL::glGenBuffers(1, &buffer);
        // glGenBuffers only reserves the name. Binding creates the buffer object and makes it the
        // target of the glBufferData call below.
        GL::glBindBuffer(GL::GL_ARRAY_BUFFER, buffer);
        // Far beyond any address space: Mesa's storage allocation fails.
        GL::glBufferData(GL::GL_ARRAY_BUFFER, GL::GLsizeiptr(1) << 60, nullptr, GL::GL_STATIC_DRAW);
        const std::string glu = reinterpret_cast<const char*>(GL::CallGluErrorString(GL::GL_OUT_OF_MEMORY));
        // Throwing is switched off above, yet this error must still throw. 1285 is
        // GL_OUT_OF_MEMORY in decimal.
        ExpectThrown([] { qnvOpenGLOutput::CheckGLOutOfMemory("a\\b\\F", 9); }, "glError at F 9: 1285 " + glu);
        EXPECT_EQ(0u, GL::glGetError()) << "drained";
        // The buffer lives on without storage and goes as any other.
        GL::glBindBuffer(GL::GL_ARRAY_BUFFER, 0);
        GL::glDeleteBuffers(1, &buffer);
        // The variable still holds the old number, since deleting doesn't change it, so GL can be
        // asked whether that name is still a buffer.
        EXPECT_FALSE(GL::glIsBuffer(buffer));
    }
    context.Release();
}

TEST(OpenGLOutput, CompiledListDrawsAsTheMeshDrawnAtOnce)
{
    ArdevalUtil::qnOffscreenGLContext context(kSize, kSize);
    ASSERT_TRUE(context.MakeCurrent());
    const cadcam::qnTMesh<float> mesh = Quad();
    {
        GL::ScopedLock lock;
        // Declared before the output and the list, so it is destroyed after them, and the whole
        // block ends while the context is still current.
        ArdevalUtil::qnGLResourceManager manager;
        manager.Initialise();
        qnvOpenGLOutput output(nullptr, Queue());

        Clear();
        // Never given a manager or a name, so there is nothing to compile into and CompileMeshList
        // draws straight to the frame. That picture is the reference for the replayed list.
        ArdevalUtil::qnGLList immediate;
        output.CompileMeshList(mesh, immediate);
        // The drawing has to be complete before the pixels are read back.
        GL::glFinish();
        const std::vector<std::uint8_t> direct = context.ReadColor();
        EXPECT_NE(0, direct[0]) << "the first pixel is in the left half";
        // Four bytes a pixel: the last one starts at (32 * 32 - 1) * 4 = 4092. It lies in the
        // right half, which the quad doesn't touch.
        EXPECT_EQ(0, direct[(kSize * kSize - 1) * 4]) << "the last is not";

        ArdevalUtil::qnGLList list;
        list.Initialise(&manager);
        list.SetName(manager.CreateList());
        ASSERT_TRUE(list.IsValid());
        // Wipes the reference picture. Without this the comparison after the call would succeed
        // even if the list drew nothing.
        Clear();
        output.CompileMeshList(mesh, list);
        GL::glFinish();
        // The expected value is simply 0, taken from a zeroed vector. Byte 1 is a colour channel
        // of the first pixel, which lies inside the quad's area, so 0 means that the cleared
        // colour still stands there.
        EXPECT_EQ(std::vector<std::uint8_t>(kSize * kSize * 4, 0)[1], context.ReadColor()[1]) << "compiled, not drawn";
        list.Call();
        GL::glFinish();
        EXPECT_EQ(direct, context.ReadColor());
        {
            // An output is created and destroyed while the list exists, so that its destructor
            // gets the chance to delete what it doesn't own.
            qnvOpenGLOutput gone(nullptr, Queue());
        }
        EXPECT_TRUE(GL::glIsList(list.GetName())) << "the output deletes no list";
        // Released while both the manager and the context that made the list are still there.
        list.Release();
    }
    context.Release();
}

TEST(OpenGLOutput, InvalidListsAreReportedAndTheMeshDrawnToTheFrame)
{
    ArdevalUtil::qnOffscreenGLContext first(kSize, kSize), second(kSize, kSize);
    const cadcam::qnTMesh<float> mesh = Quad();
    // The manager and the list stand outside the blocks because they are filled in the first
    // context and used while the second is current.
    ArdevalUtil::qnGLResourceManager manager;
    ArdevalUtil::qnGLList list;
    ASSERT_TRUE(first.MakeCurrent());
    {
        GL::ScopedLock lock;
        manager.Initialise();
        list.Initialise(&manager);
        list.SetName(manager.CreateList());
    }
    first.Release();
    ASSERT_TRUE(second.MakeCurrent());
    {
        GL::ScopedLock lock;
        // The second context's own list of the same id draws nothing.
        const GL::GLuint own = GL::glGenLists(1);
        // The premise of the test: the two contexts number their lists separately, so the same id
        // names a different list in each. If the ids differed, writing to the wrong list would go
        // unnoticed.
        ASSERT_EQ(list.GetName(), own);
        // An empty compile turns the reserved id into an existing list that draws nothing. Any
        // pixel it draws later must therefore come from CompileMeshList.
        GL::glNewList(own, GL::GL_COMPILE);
        GL::glEndList();
        manager.SetErrorPolicy(1);
        qnvOpenGLOutput output(nullptr, Queue());
        Clear();
        settingstest::DebugCapture capture;
        output.CompileMeshList(mesh, list);
        GL::glFinish();
        const std::string text = capture.Text();
        const std::string line = "Error! Cannot compile invalid qnGLList";
        const std::size_t at = text.find(line);
        ASSERT_NE(std::string::npos, at) << text;
        // Searching on from at + 1 skips the first hit, so a second report is required.
        EXPECT_NE(std::string::npos, text.find(line, at + 1)) << "before and after drawing";
        EXPECT_NE(0, second.ReadColor()[0]) << "drawn to the frame";
        Clear();
        // Had the mesh been compiled under this id, the call would now paint the left half.
        GL::glCallList(own);
        GL::glFinish();
        EXPECT_EQ(0, second.ReadColor()[0]) << "the second context's list is left as it was";

        // A list without a name: reported twice, drawn at once.
        ArdevalUtil::qnGLList unnamed;
        unnamed.Initialise(&manager);
        capture.Clear();
        Clear();
        output.CompileMeshList(mesh, unnamed);
        GL::glFinish();
        EXPECT_NE(0, second.ReadColor()[0]);
        // The policy is raised only for the deliberate errors and goes back to 0 before the
        // handles are let go.
        manager.SetErrorPolicy(0);
        unnamed.Drop();
        list.Drop();
    }
    second.Release();
}

TEST(OpenGLOutput, AttributeGuardRestoresTheStackWhenAThrowPasses)
{
    ArdevalUtil::qnOffscreenGLContext context(kSize, kSize);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        GL::GLint depth = -1, after = -1;
        GL::glGetIntegerv(0x0BB0, &depth);
        const bool blend = GL::glIsEnabled(GL::GL_BLEND);
        try
        {
            Ardeval::ScopedGLAttributes guard;
            // Changes state inside the guard, so that the comparison of the blend flag has
            // something to detect.
            GL::glEnable(GL::GL_BLEND);
            // Unwinding destroys the guard before the handler is entered, so the queries after the
            // catch already see the restored state.
            throw std::runtime_error("passes");
        }
        catch (const std::runtime_error&)
        {
        }
        GL::glGetIntegerv(0x0BB0, &after);
        EXPECT_EQ(depth, after);
        EXPECT_EQ(blend, bool(GL::glIsEnabled(GL::GL_BLEND)));

        qnvOpenGLOutput output(nullptr, Queue());
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        GL::glTranslated(1, 2, 3);
        output.CaptureViewState();
        EXPECT_TRUE(output.IsViewCaptured());
        // GL matrices are stored by columns, so the translation (1, 2, 3) sits at 12, 13 and 14.
        EXPECT_EQ(1.0, output.GetModelViewMatrix()[12]);
        EXPECT_EQ(3.0, output.GetModelViewMatrix()[14]);
        EXPECT_EQ(1.0, output.GetProjectionMatrix()[0]);
        EXPECT_NE(nullptr, output.GetCapturedBinding().context);
        GL::glLoadIdentity();
    }
    context.Release();
}

// Forwards to the loader installed before it and counts the switches asked of it.
class SwitchCounter : public ArdevalUtil::qnGLPlatform
{
public:
    // The reference must be bound before Install runs. Taken afterwards, Current() would give this
    // object itself, and each forwarded call would recurse without end.
    SwitchCounter() : m_forward(ArdevalUtil::qnGLPlatform::Current())
    {
        m_previous = ArdevalUtil::qnGLPlatform::Install(this);
    }
    // Puts back the loader that Install handed over, so the counter must be destroyed before that
    // loader and before any context or test that relies on it.
    ~SwitchCounter() override { ArdevalUtil::qnGLPlatform::Install(m_previous); }
    // A copy was never installed itself, yet its destructor would reinstall the old loader while
    // the original is still in use.
    SwitchCounter(const SwitchCounter&) = delete;
    SwitchCounter& operator=(const SwitchCounter&) = delete;

    bool HasCurrentContext() const override { return m_forward.HasCurrentContext(); }
    const void* CurrentContext() const override { return m_forward.CurrentContext(); }
    const void* CurrentColorBuffer() const override { return m_forward.CurrentColorBuffer(); }
    Proc LoadAddress(const char* name) const override { return m_forward.LoadAddress(name); }
    Binding CurrentBinding() const override { return m_forward.CurrentBinding(); }
    bool MakeCurrent(const Binding& binding) const override
    {
        // Recorded before forwarding, so a switch that fails is counted too.
        switches.push_back(binding);
        return m_forward.MakeCurrent(binding);
    }

    // Mutable because the interface's MakeCurrent is const. Public so that the test can compare
    // and clear it.
    mutable std::vector<Binding> switches;

private:
    const ArdevalUtil::qnGLPlatform& m_forward;
    const ArdevalUtil::qnGLPlatform* m_previous = nullptr;
};

TEST(OpenGLOutput, TheCapturedContextServesItsQuestionsAndTheCallersComesBack)
{
    using Binding = ArdevalUtil::qnGLPlatform::Binding;
    // Taken before the counter is installed, so calls through this reference go to the loader
    // beneath it and are not counted.
    const ArdevalUtil::qnGLPlatform& platform = ArdevalUtil::qnGLPlatform::Current();
    // The sizes differ on purpose: the origin projects to 16 in the first context's viewport but
    // would give 8 in the second's.
    ArdevalUtil::qnOffscreenGLContext first(kSize, kSize), second(kSize / 2, kSize / 2);
    qnvOpenGLOutput output(nullptr, Queue());
    ASSERT_TRUE(first.MakeCurrent());
    const Binding firstBinding = platform.CurrentBinding();
    EXPECT_EQ(first.GetContextHandle(), firstBinding.context);
    EXPECT_EQ(first.GetColorBufferHandle(), firstBinding.colorBuffer);
    EXPECT_EQ(kSize, firstBinding.width);
    EXPECT_EQ(kSize, firstBinding.height);
    {
        GL::ScopedLock lock;
        // The left half drawn at depth 0.5, the right half left cleared.
        Clear();
        // GL writes depth only while the depth test is enabled. Without this line the quad would
        // leave no depth to pick.
        GL::glEnable(GL::GL_DEPTH_TEST);
        GL::glClear(GL::GL_DEPTH_BUFFER_BIT);
        qnvOpenGLOutput::DrawMeshImmediate(Quad());
        GL::glFinish();
        output.CaptureViewState();
        GL::glDisable(GL::GL_DEPTH_TEST);
    }
    EXPECT_EQ(firstBinding, output.GetCapturedBinding());

    // No context, then the first one again, through the platform itself.
    ASSERT_TRUE(platform.MakeCurrent(Binding()));
    EXPECT_FALSE(platform.HasCurrentContext());
    EXPECT_EQ(Binding(), platform.CurrentBinding());
    ASSERT_TRUE(platform.MakeCurrent(firstBinding));
    EXPECT_TRUE(first.IsCurrent());
    // A binding without a width must be refused, and the refusal must leave the current context as
    // it was.
    Binding sizeless = firstBinding;
    sizeless.width = 0;
    EXPECT_FALSE(platform.MakeCurrent(sizeless));
    EXPECT_TRUE(first.IsCurrent());
    first.Release();

    ASSERT_TRUE(second.MakeCurrent());
    const Binding secondBinding = platform.CurrentBinding();
    ASSERT_NE(firstBinding, secondBinding);
    {
        GL::ScopedLock lock;
        GL::glViewport(0, 0, kSize / 2, kSize / 2);
        // Installed once the second context is current, so the record starts with the first
        // question below.
        SwitchCounter counter;
        // Picking and projection read the first context's depth and viewport.
        P point(7, 7, 7);
        float pixel = 0.0f;
        // Pixel (8, 16) is in the middle of the drawn half. x is 8 / 32 * 2 - 1 = -0.5, or about
        // -0.47 at the pixel's centre, and the tolerance admits both. Depth 0.5 gives z = 0.
        EXPECT_TRUE(output.GetPointAtPixel(kSize / 4, kSize / 2, point, pixel));
        EXPECT_NEAR(-0.5f, point.x, 0.05f);
        EXPECT_NEAR(0.0f, point.z, 1e-4f);
        EXPECT_FALSE(output.GetPointAtPixel(3 * kSize / 4, kSize / 2, point, pixel)) << "nothing drawn there";
        const P window = output.ProjectToWindow(P(0, 0, 0));
        EXPECT_FLOAT_EQ(float(kSize / 2), window.x) << "the first context's viewport";
        EXPECT_FLOAT_EQ(float(kSize / 2), window.y);
        const P back = output.UnprojectFromWindow(window);
        EXPECT_NEAR(0.0f, back.x, 1e-5f);
        EXPECT_TRUE(second.IsCurrent());
        EXPECT_EQ(secondBinding, platform.CurrentBinding());
        // Each question switches there and back again.
        ASSERT_EQ(8u, counter.switches.size());
        for (std::size_t k = 0; k < counter.switches.size(); ++k)
            EXPECT_EQ(k % 2 == 0 ? firstBinding : secondBinding, counter.switches[k]) << k;

        // The guard brings the second context back when a throw passes.
        try
        {
            Ardeval::ScopedContextRestore guard;
            EXPECT_EQ(secondBinding, guard.GetSaved());
            ASSERT_TRUE(platform.MakeCurrent(firstBinding));
            throw std::runtime_error("passes");
        }
        catch (const std::runtime_error&)
        {
        }
        EXPECT_TRUE(second.IsCurrent());

        // Asked in the captured context itself, nothing is switched.
        counter.switches.clear();
        second.Release();
        ASSERT_TRUE(first.MakeCurrent());
        output.ProjectToWindow(P(0, 0, 0));
        EXPECT_TRUE(counter.switches.empty());
        first.Release();
        // Makes the second context current again, as it was on entering the block, for the Release
        // that follows.
        ASSERT_TRUE(second.MakeCurrent());
    }
    second.Release();
}

TEST(OpenGLOutput, TheEngineMakesOneOutputAndKeepsIt)
{
    // No GL context is made in this test, so creating the output must work without one.
    Ardeval::qnvEngine engine;
    EXPECT_TRUE(engine.GetSceneOutputHolder().IsNull());
    Ardeval::qnv3DOutput& output = engine.GetOrCreateSceneOutput();
    EXPECT_EQ(&output, &engine.GetOrCreateSceneOutput());
    // The pointer form answers null for another type instead of throwing, which the assertion then
    // reports before gl is used.
    auto* gl = dynamic_cast<qnvOpenGLOutput*>(&output);
    ASSERT_NE(nullptr, gl);
    EXPECT_EQ(nullptr, gl->GetTexture());
    EXPECT_FALSE(gl->GetReleaseQueue().IsNull());
    EXPECT_EQ(2, gl->GetReleaseQueue().GetRefCount()) << "the engine's and the output's";
}
} // namespace opengl_output_test
