// The depth capture of what the screen shows, the layouts made from it and
// the view updater with its own thread, in real OSMesa contexts.
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>
#include <qnArdevalUtil/qnRefineHelpers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace refine_helpers_test
{
using namespace ArdevalUtil::qnRefineHelpers;
using ArdevalUtil::qnOffscreenGLContext;
using GL = ArdevalUtil::qnGLFunctions;
using Clock = std::chrono::steady_clock;

// Used for the context, the viewport and the expected image size. With the projection spanning -1
// to 1, a pixel is 2 / 64 = 0.03125 units wide.
constexpr int kSize = 64;

// Leaves the captured depth at its cleared value, which stands for a view that shows no surface.
struct Nothing final : DrawCallback
{
    void Draw() override {}
};

// The cube [-0.5, 0.5]^3, its top face at z = 0.5, facing the viewer.
struct Cube final : DrawCallback
{
    void Draw() override
    {
        const float v[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                               {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
        // Corner indices into v, counterclockwise as seen from outside the cube for each face.
        const int faces[6][4] = {{4, 5, 6, 7}, {3, 2, 1, 0}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
        GL::glColor3f(1.0f, 1.0f, 1.0f);
        for (const auto& f : faces)
        {
            GL::glBegin(GL::GL_TRIANGLES);
            // Splits the quad into the triangles 0, 1, 2 and 0, 2, 3.
            for (const int k : {0, 1, 2, 0, 2, 3})
                GL::glVertex3fv(v[f[k]]);
            GL::glEnd();
        }
    }
};

// Gives each test a current context, the GL lock and a known view. The lock sits behind a pointer
// so that a test can drop and retake it midway; it is declared after the context and so is
// destroyed before it.
class RefineHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.MakeCurrent());
        lock.reset(new GL::ScopedLock());
        GL::glViewport(0, 0, kSize, kSize);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        // With the shift by -3 the viewer sits at z = 3 looking down, and the planes at distances
        // 1 and 5 enclose z = 2 to -2. The cube's top face at z = 0.5 is 2.5 away, which gives a
        // depth of (2.5 - 1) / 4 = 0.375.
        GL::glOrtho(-1.0, 1.0, -1.0, 1.0, 1.0, 5.0);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        GL::glTranslated(0.0, 0.0, -3.0);
        GL::glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the lock goes while the context is still current.
        lock.reset();
        context.Release();
    }
    qnOffscreenGLContext context{kSize, kSize};
    std::unique_ptr<GL::ScopedLock> lock;
};

TEST_F(RefineHelpers, TheDepthImageOfTheViewport)
{
    Nothing nothing;
    DepthBufferContent empty;
    // With nothing drawn, each pixel keeps the far depth 1.
    GetDepthBufferFromOpenGLStack(empty, nothing);
    EXPECT_EQ(kSize, empty.width);
    EXPECT_EQ(kSize, empty.height);
    ASSERT_EQ(std::size_t(kSize * kSize), empty.depthBuffer.size());
    for (const float d : empty.depthBuffer)
        ASSERT_EQ(1.0f, d);
    EXPECT_GE(empty.depthBits, 16);
    // No pixel shows a surface, so the box stays inverted, its minimum above its maximum. Callers
    // can recognise an empty view by that.
    const cadcam::qn3dBoundingBox<float> none = ComputeVisibleSurfaceAABB(empty);
    EXPECT_EQ(3e38f, none.min.x);
    EXPECT_EQ(-3e38f, none.max.z);

    Cube cube;
    DepthBufferContent content;
    GetDepthBufferFromOpenGLStack(content, cube);
    const cadcam::qn3dBoundingBox<float> box = ComputeVisibleSurfaceAABB(content);
    // The box is rebuilt from pixels, so each bound is tested one-sided with a margin of 0.01
    // instead of for equality.
    EXPECT_LE(box.min.x, -0.49f);
    EXPECT_GE(box.max.x, 0.49f);
    EXPECT_LE(box.min.y, -0.49f);
    EXPECT_GE(box.max.y, 0.49f);
    EXPECT_LE(box.min.z, 0.5f);
    EXPECT_GE(box.max.z, 0.5f);
    // Above the face at 0.5 the box may reach less than 0.02 further.
    EXPECT_LT(box.max.z, 0.52f) << "only the visible top face";

    // Without a current context nothing happens.
    lock.reset();
    context.Release();
    // The capture must return quietly and leave the content empty when there is no context to read
    // from.
    DepthBufferContent untouched;
    EXPECT_NO_THROW(GetDepthBufferFromOpenGLStack(untouched, cube));
    EXPECT_TRUE(untouched.depthBuffer.empty());
    // Restores what TearDown expects to find: a current context and a held lock.
    ASSERT_TRUE(context.MakeCurrent());
    lock.reset(new GL::ScopedLock());
}

TEST_F(RefineHelpers, TheCallersStateAndBuffersSurviveTheCapture)
{
    // A scene in both buffers, then an unusual caller state.
    GL::glEnable(GL::GL_DEPTH_TEST);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glPushMatrix();
    GL::glRotatef(30.0f, 1.0f, 1.0f, 0.0f);
    Cube().Draw();
    GL::glPopMatrix();
    // With the test off, writes masked and the comparison reversed, a capture that didn't set
    // these itself would get no usable depth. It then has to put all of them back.
    GL::glDisable(GL::GL_DEPTH_TEST);
    GL::glDepthMask(GL::GL_FALSE);
    GL::glDepthFunc(0x0204); // GL_GREATER
    // GL ignores pixel drawing at an invalid raster position, so a capture that restored the
    // buffers from the caller's position would restore nothing.
    GL::glRasterPos3f(50.0f, 50.0f, 0.0f); // far outside: invalid
    const std::vector<std::uint8_t> colourBefore = context.ReadColor();
    const std::vector<float> depthBefore = context.ReadDepth();
    // Flattens the queried values into one vector, so that the state before and after is compared
    // in a single step.
    auto state = [] {
        std::vector<int> s;
        GL::GLboolean b[4];
        GL::GLint i = 0;
        for (const GL::GLenum cap : {0x0B44u, 0x0B71u, 0x0B72u, 0x0B08u})
        {
            GL::glGetBooleanv(cap, b);
            s.push_back(b[0]);
        }
        GL::glGetBooleanv(0x0C23, b);
        // This query fills four values and all are kept; the queries in the loop above use just
        // the first.
        s.insert(s.end(), b, b + 4);
        for (const GL::GLenum name : {0x0B45u, 0x0B74u, 0x0C01u})
        {
            GL::glGetIntegerv(name, &i);
            s.push_back(i);
        }
        return s;
    };
    const std::vector<int> before = state();

    Cube cube;
    DepthBufferContent content;
    GetDepthBufferFromOpenGLStack(content, cube);
    EXPECT_EQ(before, state());
    // Compared through a bool, so a mismatch doesn't print thousands of bytes.
    EXPECT_TRUE(colourBefore == context.ReadColor());
    EXPECT_TRUE(depthBefore == context.ReadDepth());
    // Proves that the cube was really captured; otherwise a call that did nothing would pass the
    // checks above.
    EXPECT_LT(*std::min_element(content.depthBuffer.begin(), content.depthBuffer.end()), 1.0f);
}

TEST_F(RefineHelpers, Layouts)
{
    const cadcam::qn3dBoundingBox<float> box(cadcam::qnTPoint3d<float>(0, 0, 0), cadcam::qnTPoint3d<float>(1, 2, 3));
    // A factor of 1 refines nothing, so no entry is made.
    EXPECT_TRUE(MakeBoxLayout(box, 1).empty());
    const Layout one = MakeBoxLayout(box, 4);
    ASSERT_EQ(1u, one.size());
    EXPECT_EQ(4, one[0].factor);
    EXPECT_EQ(0, one[0].group);
    // The box is stored as six numbers, the minimum in 0 to 2 and the maximum in 3 to 5; index 5
    // is the upper z.
    EXPECT_EQ(3.0f, one[0].box[5]);
    const Layout whole = MakeWholeStockLayout();
    ASSERT_EQ(1u, whole.size());
    EXPECT_EQ(0, whole[0].factor);
    EXPECT_EQ(-3e38f, whole[0].box[0]);

    // A hand-made 8 x 8 image with the far depth throughout, so no surface is visible.
    DepthBufferContent empty;
    empty.width = empty.height = 8;
    empty.depthBuffer.assign(64, 1.0f);
    empty.depthBits = 24;
    const Layout nothing = ComputeRefineLayout(empty, 1.0f);
    ASSERT_EQ(2u, nothing.size());
    EXPECT_EQ(-32, nothing[0].factor);
    EXPECT_EQ(0, nothing[0].group);
    // The first box is inverted and so encloses nothing, while the second reaches out to -1e30.
    // They carry the same factor but different groups.
    EXPECT_EQ(FLT_MAX, nothing[0].box[0]);
    EXPECT_EQ(-FLT_MAX, nothing[0].box[3]);
    EXPECT_EQ(-32, nothing[1].factor);
    EXPECT_EQ(1, nothing[1].group);
    EXPECT_EQ(-1e30f, nothing[1].box[0]);

    // The cube: progressive stages of growing factor, then the two boxes.
    Cube cube;
    DepthBufferContent content;
    GetDepthBufferFromOpenGLStack(content, cube);
    // A pixel of about 0.031 at scale 5 / 2 asks for a factor of 16.
    const Layout layout = ComputeRefineLayout(content, 2.0f);
    ASSERT_GE(layout.size(), 3u);
    std::int32_t largest = 0;
    // Groups may repeat but never fall. The largest factor is taken over all entries but the last,
    // and the -32 before it can't raise a maximum that starts at 0.
    for (std::size_t k = 1; k < layout.size(); ++k)
    {
        EXPECT_LE(layout[k - 1].group, layout[k].group);
        largest = std::max(largest, layout[k - 1].factor);
    }
    // The stages begin at factor 2 and end at 16.
    EXPECT_EQ(2, layout.front().factor);
    EXPECT_EQ(0, layout.front().group);
    EXPECT_EQ(16, largest);
    EXPECT_EQ(-32, layout[layout.size() - 2].factor);
    EXPECT_EQ(-32, layout.back().factor);
}

class Notifier final : public ArdevalUtil::RedrawNotifier
{
public:
    void OnRedrawNeeded() override { ++calls; }
    // Atomic because the updater's thread raises it while the test polls it.
    std::atomic<int> calls{0};
};

TEST_F(RefineHelpers, TheViewUpdaterWaitsForAStillView)
{
    Cube cube;
    ViewUpdater updater;
    updater.Stop(); // never started: nothing
    EXPECT_FALSE(updater.IsRunning());
    updater.Start(100);
    EXPECT_TRUE(updater.IsRunning());
    const Clock::time_point first = Clock::now();
    EXPECT_TRUE(updater.ComputeLayout(cube, 0.05f).empty());
    // Asking repeatedly with an unchanged view must not restart the waiting time. Otherwise the
    // call at 115 ms would still come too early, as the last call here was made much less than 100
    // ms before it.
    while (Clock::now() - first < std::chrono::milliseconds(80))
    {
        EXPECT_TRUE(updater.ComputeLayout(cube, 0.05f).empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Measured from before the first call, so the time already spent in the loop counts towards
    // the 100 ms.
    std::this_thread::sleep_until(first + std::chrono::milliseconds(115));
    EXPECT_FALSE(updater.ComputeLayout(cube, 0.05f).empty());

    // A nested call returns the current layout without recomputing.
    struct Nested final : DrawCallback
    {
        ViewUpdater* updater;
        std::size_t seen = 0;
        void Draw() override
        {
            // Runs while the outer ComputeLayout is drawing and passes itself in again, which
            // would recurse endlessly if the inner call drew as well. Adding 1 tells the outcomes
            // apart: 0 means never drawn, 1 an empty layout, more a filled one.
            seen = updater->ComputeLayout(*this, 0.07f).size() + 1;
            Cube().Draw();
        }
    } nested;
    nested.updater = &updater;
    updater.ComputeLayout(nested, 0.07f);
    EXPECT_GT(nested.seen, 1u) << "the layout of before, unchanged";

    // A notifier set after the start is told once the view moved and stood still.
    misc::qnAutoPointer<ArdevalUtil::RedrawNotifier> holder(new Notifier());
    // Taken before the holder is passed on, so the counter can be reached whatever the holder
    // contains afterwards.
    Notifier& notifier = static_cast<Notifier&>(*holder);
    updater.SetRedrawNotifier(holder);
    // Changes the modelview matrix, which makes the next call see a moved view.
    GL::glRotatef(10.0f, 0.0f, 0.0f, 1.0f);
    updater.ComputeLayout(cube, 0.07f);
    const Clock::time_point moved = Clock::now();
    // Polls for up to 500 ms, well beyond the 100 ms of stillness, so a missing notification fails
    // the test instead of hanging it.
    while (notifier.calls == 0 && Clock::now() - moved < std::chrono::milliseconds(500))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(notifier.calls, 0);
    updater.Stop();
    EXPECT_FALSE(updater.IsRunning());
}

// A notifier that waits for the drawing thread's ComputeLayout returns.
class WaitingNotifier final : public ArdevalUtil::RedrawNotifier
{
public:
    // The first call reports itself and then blocks until the test sets computed or 3 seconds
    // pass. wait_for gives up the mutex while waiting and returns the flag's final value, so
    // answered is true only if the test got through in time. Once answered, later calls return at
    // once.
    void OnRedrawNeeded() override
    {
        std::unique_lock<std::mutex> hold(mutex);
        if (answered)
            return;
        asked = true;
        changed.notify_all();
        answered = changed.wait_for(hold, std::chrono::seconds(3), [this] { return computed; });
    }
    // Guards the three flags, which both threads use.
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false, computed = false, answered = false;
};

TEST_F(RefineHelpers, ANotifierMayWaitForTheDrawingThread)
{
    Cube cube;
    misc::qnAutoPointer<ArdevalUtil::RedrawNotifier> holder(new WaitingNotifier());
    WaitingNotifier& notifier = static_cast<WaitingNotifier&>(*holder);
    {
        ViewUpdater updater;
        updater.SetRedrawNotifier(holder);
        updater.Start(20);
        {
            std::unique_lock<std::mutex> hold(notifier.mutex);
            // Goes on only once the updater's thread is inside the callback. The scope then frees
            // the mutex before the layout is asked for.
            ASSERT_TRUE(notifier.changed.wait_for(hold, std::chrono::seconds(3), [&] { return notifier.asked; }));
        }
        // The callback is still blocked here. If the updater held a lock during the callback that
        // this call needs, the call would be stuck until the 3 seconds ran out, and answered would
        // stay false.
        updater.ComputeLayout(cube, 0.05f);
        {
            std::lock_guard<std::mutex> hold(notifier.mutex);
            // Set under the mutex, so the change can't fall between the waiter's check and its
            // sleep.
            notifier.computed = true;
        }
        notifier.changed.notify_all();
        // Gives the woken callback time to finish before the updater is destroyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } // destroying the started updater stops and joins it
    std::lock_guard<std::mutex> hold(notifier.mutex);
    EXPECT_TRUE(notifier.answered);
}
} // namespace refine_helpers_test
