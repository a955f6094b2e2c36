// The stock render managers' GL target in real OSMesa contexts: extra lists,
// their replay order and reports, the group walk of both renderers, edge
// lines and the stencil, and the state a throwing draw leaves.
#include "GLTestSupport.h"

#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnException.h>
#include <platform/DebugSink.h>

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace gl_render_target_test
{
using Ardeval::qnvGLRenderTarget;
using ArdevalUtil::qnGLResourceManager;
using ArdevalUtil::qnOffscreenGLContext;
using GL = ArdevalUtil::qnGLFunctions;
using Rgba = std::array<std::uint8_t, 4>;

constexpr int kSize = 32;
constexpr GL::GLenum kLight0 = 0x4000;
constexpr GL::GLenum kAttribStackDepth = 0x0BB0;
constexpr GL::GLenum kStencilIndex = 0x1901;
constexpr GL::GLenum kReplace = 0x1E01;
constexpr GL::GLenum kAlways = 0x0207;

// Collects everything written to the debug output during its lifetime. The installed callback
// holds this object's address, so the object must not outlive its scope's destructor call, which
// removes the callback. The destructor installs an empty capture and not the previous one, so two
// of these should not be nested.
class Capture
{
public:
    Capture()
    {
        // Output arrives in pieces, and a message may be spread over several, so they are joined
        // and searched as one text. The mutex keeps a reader from seeing the text halfway through
        // an append.
        platform::SetDebugCapture([this](const std::string& piece) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_text += piece;
        });
    }
    ~Capture() { platform::SetDebugCapture(platform::DebugCapture()); }
    std::string Text()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
    }
    int Count(const std::string& what)
    {
        const std::string text = Text();
        int count = 0;
        // The search resumes one character after each hit, so overlapping hits would count
        // separately. The messages looked for here cannot overlap themselves.
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }

private:
    std::mutex m_mutex;
    std::string m_text;
};

// Unit square view from +z; pure colours stay pure under the default light.
void SetUpView()
{
    // The depth test stays off so that whatever is drawn last covers the rest; the tests read the
    // drawing order from the final colour. Lighting is switched off here as well, which gives a
    // known state to compare with after a draw. Colour, depth and stencil are all cleared, so each
    // call starts a fresh picture.
    GL::glViewport(0, 0, kSize, kSize);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    GL::glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::glDisable(GL::GL_DEPTH_TEST);
    GL::glDisable(GL::GL_LIGHTING);
    GL::glEnable(kLight0);
    GL::glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    GL::glClearStencil(0);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT | GL::GL_STENCIL_BUFFER_BIT);
}

// y counts from the bottom as in GL, while the image is stored top row first. Pixel (5, 5) is in
// row 31 - 5 = 26, at byte (26 * 32 + 5) * 4 = 3348. The whole picture is read back for one pixel,
// which is affordable at this size.
Rgba Pixel(const qnOffscreenGLContext& context, int x, int y)
{
    const std::vector<std::uint8_t> image = context.ReadColor();
    const std::size_t at = (std::size_t(kSize - 1 - y) * kSize + std::size_t(x)) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
}

// A quad over the whole view in a pure colour.
void SendQuad(qnvGLRenderTarget& target, std::int32_t id, const Rgba& color)
{
    // The vector zero-initialises its elements, so the z positions and the x and y parts of the
    // normals need no assignment.
    std::vector<ArdevalUtil::qnvTriangleVertex> v(4);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k)
    {
        for (int c = 0; c < 4; ++c)
            v[k].color[c] = color[c] / 255.0f;
        v[k].position[0] = corners[k][0];
        v[k].position[1] = corners[k][1];
        // The normal points at the viewer, along the default direction of light 0, so the diffuse
        // part is at its full value and 255 stays 255.
        v[k].normal[2] = 1.0f;
    }
    // Two triangles share the diagonal from corner 0 to corner 2, and both run counterclockwise as
    // seen from +z.
    const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    // The cast is unchecked. It relies on the target holding an indexed renderer in both of its
    // modes, display lists and vertex buffers.
    auto& renderer = static_cast<ArdevalUtil::qnvIndexedAbstractRenderer&>(target.GetRenderer());
    renderer.SetTriangles(id, v.data(), v.size(), true, indices, 6, nullptr);
}

// A white horizontal line through the middle row of pixels.
void SendLine(qnvGLRenderTarget& target, std::int32_t id)
{
    std::vector<ArdevalUtil::qnvLineVertex> v(2);
    for (int k = 0; k < 2; ++k)
    {
        for (int c = 0; c < 4; ++c)
            v[k].color[c] = 1.0f;
        v[k].position[0] = k == 0 ? -1.0f : 1.0f;
        // Pixel row 16 covers y from 0 to 2 / 32, so 1 / 32 is its centre. A line at y = 0 would
        // lie on the border of two rows, and rounding would decide which one is drawn.
        v[k].position[1] = 1.0f / kSize;
    }
    auto& renderer = static_cast<ArdevalUtil::qnvIndexedAbstractRenderer&>(target.GetRenderer());
    renderer.SetLines(id, v.data(), v.size(), false, nullptr, 0);
}

// A list drawing a full-view quad in a pure colour without lighting.
void CompileQuad(ArdevalUtil::qnGLList& list, const Rgba& color)
{
    // GL_COMPILE records the commands without running them, so the quad appears only when the list
    // is called. The list needs a real name and its own context current at this point.
    GL::glNewList(list.GetName(), GL::GL_COMPILE);
    GL::glColor4f(color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, 1.0f);
    GL::glBegin(GL::GL_QUADS);
    GL::glVertex3f(-1, -1, 0);
    GL::glVertex3f(1, -1, 0);
    GL::glVertex3f(1, 1, 0);
    GL::glVertex3f(-1, 1, 0);
    GL::glEnd();
    GL::glEndList();
}

const Rgba kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255};
const Rgba kBlack = {0, 0, 0, 255}, kWhite = {255, 255, 255, 255};

TEST(GLRenderTarget, ExtraListsAreMadeOnceAndReplayedByKeyThenTheUnkeyedOne)
{
    qnOffscreenGLContext context(kSize, kSize);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        qnGLResourceManager manager;
        // Under policy 1 an error is written to the debug output and the call goes on; under
        // policy 2, used further down, it is thrown as a qnException.
        manager.SetErrorPolicy(1);
        Capture capture;
        qnvGLRenderTarget target(&manager, false);
        // Makes three entries with keys 5, 6 and 7. They have no GL name yet, as the loop below
        // checks; a name is made on the first GetList.
        target.ResetLists(3, 5);
        ASSERT_EQ(3u, target.GetKeyedLists().size());
        std::int32_t key = 5;
        for (const auto& entry : target.GetKeyedLists())
        {
            EXPECT_EQ(key++, entry.first);
            EXPECT_EQ(0u, entry.second.GetName());
        }
        SetUpView();
        target.CallLists();
        EXPECT_EQ(kBlack, Pixel(context, 5, 5));
        EXPECT_EQ("", capture.Text()) << "lists without names are skipped";
        EXPECT_EQ(0, manager.GetListCount());

        const std::uint32_t name = target.GetList(5).GetName();
        EXPECT_NE(0u, name);
        EXPECT_EQ(name, target.GetList(5).GetName());
        EXPECT_EQ(1, manager.GetListCount()) << "no second name";

        // Key 0 is compiled before key -1, and both lie outside the range set by ResetLists, so
        // the entries are added on demand. Green on top shows that the replay follows the keys and
        // not the order of creation. List 5 has a name but no content, and calling it changes
        // neither the picture nor the output.
        CompileQuad(target.GetList(0), kGreen);
        CompileQuad(target.GetList(-1), kRed);
        SetUpView();
        target.CallLists();
        EXPECT_EQ(kGreen, Pixel(context, 5, 5)) << "key -1 before key 0";
        CompileQuad(target.GetExtraList(), kBlue);
        SetUpView();
        target.CallLists();
        EXPECT_EQ(kBlue, Pixel(context, 5, 5)) << "the extra list last";
        EXPECT_EQ("", capture.Text());

        target.ClearLists();
        EXPECT_TRUE(target.GetKeyedLists().empty());
        // Clearing gives back the GL names too, not just the entries, so the manager's count
        // returns to zero.
        EXPECT_EQ(0, manager.GetListCount());
        EXPECT_EQ(GL::GL_NO_ERROR, GL::glGetError());
    }
    // Released only after the block has destroyed the target and the manager, whose clean-up still
    // needs the context.
    context.Release();
}

TEST(GLRenderTarget, ListsOfAnotherContextAreReportedAndAListMadeWhileInvalidRecovers)
{
    qnOffscreenGLContext first(kSize, kSize), second(kSize, kSize);
    ASSERT_TRUE(first.MakeCurrent());
    // Held through a pointer so that the lock can be given up before another context is made
    // current and taken again afterwards. Every switch in this test follows that order.
    auto lock = std::make_unique<GL::ScopedLock>();
    qnGLResourceManager manager;
    manager.SetErrorPolicy(1);
    Capture capture;
    {
        qnvGLRenderTarget target(&manager, false);
        CompileQuad(target.GetList(1), kRed);
        CompileQuad(target.GetExtraList(), kGreen);

        lock.reset();
        ASSERT_TRUE(second.MakeCurrent());
        lock = std::make_unique<GL::ScopedLock>();
        SetUpView();
        target.CallLists();
        // One report for the keyed list and one for the extra list: the first failure does not end
        // the replay.
        EXPECT_EQ(2, capture.Count("Error! Cannot call invalid qnGLList"));
        EXPECT_EQ(0, capture.Count("Error! GL List is CRITICALLY invalid")) << "another context's: not even asked";
        EXPECT_EQ(kBlack, Pixel(second, 5, 5));

        // Made while the manager is not this context's: the name 0.
        EXPECT_EQ(0u, target.GetList(4).GetName());
        lock.reset();
        ASSERT_TRUE(first.MakeCurrent());
        lock = std::make_unique<GL::ScopedLock>();
        // With policy 2 any report would throw, so the calls below prove that the name 0 obtained
        // in the wrong context was not kept as final. The next GetList in the right context makes
        // a real name without complaint.
        manager.SetErrorPolicy(2);
        std::uint32_t name = 0;
        EXPECT_NO_THROW(name = target.GetList(4).GetName());
        EXPECT_NE(0u, name);
        EXPECT_NO_THROW(CompileQuad(target.GetList(4), kBlue));
        // Back to reporting before the target is destroyed at the end of the block, so an error
        // during its clean-up would be written out and not thrown.
        manager.SetErrorPolicy(1);
    }
    lock.reset();
    first.Release();
}

// Vertex buffers need a context above level 1 (OpenGL 1.5 or later); the
// display lists only a context.
TEST(GLRenderTarget, CanDrawWithVertexBuffersOnlyAboveALevelOneContext)
{
    qnGLResourceManager manager;
    qnvGLRenderTarget buffers(&manager, true), lists(&manager, false);
    {
        // The substitute platform lives only in this block, so the real context made further down
        // is asked for its own version.
        gltest::TestPlatform loader;
        loader.SetString(0x1F02, "1.3");
        ASSERT_EQ(1, GL::GetVersionLevel());
        EXPECT_FALSE(buffers.CanDraw());
        EXPECT_TRUE(lists.CanDraw());
        // Without a context the display lists cannot draw either, whatever the version string
        // says.
        loader.hasContext = false;
        EXPECT_FALSE(lists.CanDraw());
    }
    qnOffscreenGLContext context(kSize, kSize);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        EXPECT_GT(GL::GetVersionLevel(), 1);
        EXPECT_TRUE(buffers.CanDraw()) << "Mesa";
        EXPECT_TRUE(lists.CanDraw());
    }
    context.Release();
}

// The parameter is the second constructor argument of the target: true for vertex buffers, false
// for display lists. Each test below thus runs once per renderer and expects the same pixels from
// both.
class GLRenderTargetDraw : public ::testing::TestWithParam<bool>
{
};

TEST_P(GLRenderTargetDraw, GroupsAreDrawnInIdOrderOrInTheGivenOrder)
{
    qnOffscreenGLContext context(kSize, kSize);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        qnGLResourceManager manager;
        qnvGLRenderTarget target(&manager, GetParam());
        EXPECT_TRUE(target.CanDraw());
        target.Reset(10, 0);
        SendQuad(target, 3, kRed);
        SendQuad(target, 7, kGreen);
        struct Case
        {
            std::vector<std::int32_t> ids;
            Rgba shown;
        };
        // The quads cover the whole view, so the last one drawn gives the colour. No ids means
        // ascending order: 3, then 7, so green. {7, 3} ends on red. Group 9 was never filled and
        // leaves the black background, and the unknown id 99 is passed over without disturbing
        // group 3.
        const Case cases[] = {{{}, kGreen}, {{7, 3}, kRed}, {{3, 7}, kGreen}, {{9}, kBlack}, {{3, 99}, kRed}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.ids.size() << " ids");
            SetUpView();
            target.Draw(true, false, false, true, 1.0f, 1.0f, c.ids);
            EXPECT_EQ(c.shown, Pixel(context, 10, 20));
        }
        // Group 7 normally covers group 3, so red can show only if 7 is really left out.
        target.GetRenderer().SetGroupVisibility(7, false);
        SetUpView();
        target.Draw(true, false, false, true, 1.0f, 1.0f, {});
        EXPECT_EQ(kRed, Pixel(context, 10, 20)) << "a hidden group is not drawn";
        EXPECT_EQ(GL::GL_NO_ERROR, GL::glGetError());
        target.Clear();
    }
    context.Release();
}

TEST_P(GLRenderTargetDraw, EdgeLinesOnlyWithPolygonOffsetAndWithoutStencilWrites)
{
    qnOffscreenGLContext context(kSize, kSize);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        qnGLResourceManager manager;
        qnvGLRenderTarget target(&manager, GetParam());
        target.Reset(1, 20);
        SendLine(target, 21);
        for (bool offset : {false, true})
        {
            SCOPED_TRACE(offset ? "offset" : "no offset");
            SetUpView();
            // The stencil is set so that any fragment reaching it would write a 1. Zeros
            // afterwards therefore show that the draw itself blocks stencil writes, rather than
            // that nothing tried to write.
            GL::glEnable(GL::GL_STENCIL_TEST);
            GL::glStencilFunc(kAlways, 1, 0xFF);
            GL::glStencilOp(kReplace, kReplace, kReplace);
            target.Draw(true, offset, false, true, 1.0f, 1.0f, {});
            EXPECT_EQ(offset ? kWhite : kBlack, Pixel(context, 16, 16));
            EXPECT_EQ(kBlack, Pixel(context, 16, 5));
            // Filled with 7 beforehand so that a read that delivers nothing is not taken for a
            // cleared stencil. Rows of 32 bytes are a multiple of GL's default 4-byte packing, so
            // they arrive without padding.
            std::vector<std::uint8_t> stencil(kSize * kSize, 7);
            GL::glReadPixels(0, 0, kSize, kSize, kStencilIndex, GL::GL_UNSIGNED_BYTE, stencil.data());
            for (std::uint8_t s : stencil)
                ASSERT_EQ(0, s) << "lines never write the stencil";
            // Switched off again so that the second round starts from the same state as the first.
            GL::glDisable(GL::GL_STENCIL_TEST);
        }
        EXPECT_EQ(GL::GL_NO_ERROR, GL::glGetError());
    }
    context.Release();
}

INSTANTIATE_TEST_SUITE_P(Renderers, GLRenderTargetDraw, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The returned text becomes part of the test's name, where GoogleTest
                             // allows only letters, digits and underscores.
                             return info.param ? std::string("VertexBuffers") : std::string("DisplayLists");
                         });

// The quad's list belongs to the first context and is drawn in the second under the throwing
// policy, so the exception leaves Draw midway, after it has begun changing GL state. Whatever was
// pushed or enabled by then must be undone on the way out.
TEST(GLRenderTarget, AThrowingDrawLeavesTheAttributeStackAndLightingAsTheyWere)
{
    qnOffscreenGLContext first(kSize, kSize), second(kSize, kSize);
    ASSERT_TRUE(first.MakeCurrent());
    auto lock = std::make_unique<GL::ScopedLock>();
    qnGLResourceManager manager;
    {
        qnvGLRenderTarget target(&manager, false);
        target.Reset(1, 1);
        SendQuad(target, 1, kRed);
        lock.reset();
        ASSERT_TRUE(second.MakeCurrent());
        lock = std::make_unique<GL::ScopedLock>();
        manager.SetErrorPolicy(2);
        SetUpView();
        // Repeated so that a level left behind by one throw would add up; GL guarantees only 16
        // levels on the attribute stack, fewer than the rounds here.
        for (int round = 0; round < 20; ++round)
        {
            try
            {
                target.Draw(true, true, true, false, 1.0f, 1.0f, {});
                ADD_FAILURE() << "no throw";
            }
            catch (const misc::qnException& e)
            {
                EXPECT_EQ(misc::qnstring(L"Error! Cannot call invalid qnGLList"), e.GetMessage());
            }
            // Starts at -1 so that a query that fails to write a value cannot pass for depth 0.
            GL::GLint depth = -1;
            GL::glGetIntegerv(kAttribStackDepth, &depth);
            ASSERT_EQ(0, depth) << "round " << round;
            EXPECT_FALSE(GL::glIsEnabled(GL::GL_LIGHTING));
            EXPECT_FALSE(GL::glIsEnabled(GL::GL_COLOR_MATERIAL));
            EXPECT_FALSE(GL::glIsEnabled(GL::GL_POLYGON_OFFSET_FILL));
        }
        // The target is destroyed at the end of this block. The policy is relaxed and the first
        // context made current again beforehand, so its list is deleted in the context that owns
        // it and no error is thrown during destruction.
        manager.SetErrorPolicy(0);
        lock.reset();
        ASSERT_TRUE(first.MakeCurrent());
        lock = std::make_unique<GL::ScopedLock>();
    }
    lock.reset();
    first.Release();
}
} // namespace gl_render_target_test
