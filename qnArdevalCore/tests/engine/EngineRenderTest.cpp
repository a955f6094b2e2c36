// Rendering through the facade: Render into a caller's target, the render
// options, the forced redraw, the box test, the abort, and the cut stock of
// both field models drawn off-screen from the groups Render delivered.
#include "engine/EngineCutTestSupport.h"
#include "EngineToolTestSupport.h"
#include "RecordingTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"
#include "../ScopedSettingSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnRendererPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexAttributes.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <Brenvik/BuildCubeTrianglesTriangleList.h>

#include <testsupport/ThrownText.h>

#include <SOIL/SOIL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

namespace engine_render_test
{
using namespace enginecuttest;
using ArdevalUtil::qnOffscreenGLContext;
using settingstest::ScopedSetting;
using GL = ArdevalUtil::qnGLFunctions;
using Ardeval::qnvEngineDebug;
using RenderOptions::RenderOptions;

// Records every call with the thread it came on.
class RecordingRenderer final : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t id, bool visible) override
    {
        Note();
        visibility.push_back({id, visible});
    }
    void DeleteGroup(std::int32_t id) override
    {
        Note();
        deleted.push_back(id);
    }
    // Adds up the vertices over the calls, while the set of ids folds repeated deliveries
    // together: a group sent twice counts once in triangleGroups and twice in vertexCount. The
    // data behind the pointers is not looked at.
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvTriangleVertex*, std::size_t vertices, bool,
                      const std::uint32_t*, std::size_t, const ArdevalUtil::qnvTriangleAttributes*) override
    {
        Note();
        triangleGroups.insert(id);
        vertexCount += vertices;
    }
    void SetLines(std::int32_t id, const ArdevalUtil::qnvLineVertex*, std::size_t, bool, const std::uint32_t*,
                  std::size_t) override
    {
        Note();
        lineGroups.insert(id);
    }
    // Leaves threads alone, so the thread record spans the renders of a whole test while the
    // delivery records start afresh.
    void Clear()
    {
        visibility.clear();
        deleted.clear();
        triangleGroups.clear();
        lineGroups.clear();
        vertexCount = 0;
    }
    std::size_t Calls() const { return visibility.size() + deleted.size() + triangleGroups.size() + lineGroups.size(); }

    std::vector<std::pair<std::int32_t, bool>> visibility;
    std::vector<std::int32_t> deleted;
    std::set<std::int32_t> triangleGroups, lineGroups;
    std::size_t vertexCount = 0;
    std::set<std::thread::id> threads;

private:
    void Note() { threads.insert(std::this_thread::get_id()); }
};

// The abort answer is a plain flag that a test flips between renders. Progress values are handed
// straight back and leave no state behind.
class AbortingHandler final : public qnDravikArdevalProgressHandler
{
public:
    bool IsAborted() override { return aborted; }
    void SetAborted(bool on) override { aborted = on; }
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t p) override { return p; }
    std::uint32_t Step(std::uint32_t c) override { return c; }
    void Reset() override {}
    bool aborted = false;
};

// The parameter is the number of the field model, 1 or 3. The TEST_F cases share this fixture but
// run without a parameter, so they must name their model themselves and cannot call GetParam().
class EngineRender : public CutEngineTest, public ::testing::WithParamInterface<std::int32_t>
{
protected:
    // The box reaches from the origin to (100, 100, 20), with precision as the spacing of its
    // field. TheCutStockRendersIntoTheBufferRenderer repeats this setup by hand for its second
    // engine, so a change here has to be made there too.
    void MakeBoxEngine(std::int32_t model, float precision = 0.5f)
    {
        MakeEngine("", false, true);
        PlaceStock(model, 100.0f, 20.0f, precision);
    }
    // Two passes along X at y 45 and y 55 join into one slot from y 40 to y 60 with its floor at z
    // 15. Both start and end 10 outside the stock, so the slot is open at both ends. The pixel and
    // depth checks below rest on these numbers.
    void CutSlot(Ardeval::qnvEngine& e)
    {
        e.Cut(At(-10, 45, 15), At(110, 45, 15));
        e.Cut(At(-10, 55, 15), At(110, 55, 15));
        e.OnSimulationEnded();
    }
};

TEST_F(EngineRender, NullRendererGoesToDrawAndOnlyRenderIsRecorded)
{
    MakeEngine("", false, false);
    // A null target makes Render go on to Draw, which needs a current GL context. A small one will
    // do, since no pixel is read here.
    qnOffscreenGLContext context(16, 16);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    EXPECT_EQ("no exception", testsupport::ThrownText([&] { engine->Render(nullptr); }));
    // The recording starts after the first Render, so the replayed trace can hold nothing but the
    // second one. A nested Draw that recorded itself would add another entry and break the
    // comparison with the one-element list.
    recordingtest::FlushedRecording log(*engine, "render");
    // Render is recorded, without a target, and Draw inside it is not.
    EXPECT_EQ("no exception", testsupport::ThrownText([&] { engine->Render(nullptr); }));
    EXPECT_EQ(102, log.FirstOpcode());
    engine->StopRecord();
    EXPECT_EQ((std::vector<std::string>{"Render(0)"}),
              recordingtest::BareTraces(recordingtest::ReplayTraces(log.Path())));
}

TEST_F(EngineRender, WithoutStockOnlyThePendingChangesAreDelivered)
{
    MakeEngine("", false, false);
    // This is a reference to the engine's own queue. The test fills it directly, and after Render
    // the same reference shows that the deletions were taken out.
    Ardeval::qnvDeferredRenderOperations& pending = engine->GetDeferredRenderOperations();
    pending.groupDeletions = {5, 6};
    pending.visibilityChanges = {{7, false}};
    AbortingHandler handler;
    // The raised flag and the throwing setting work together: an abort check reached anywhere in
    // this Render would surface as an exception.
    handler.aborted = true;
    engine->SetProgressHandler(&handler);
    ScopedSetting<bool> throws(&qnvEngineDebug::m_AbortOperationThrowsException, true);
    RecordingRenderer renderer;
    EXPECT_NO_THROW(engine->Render(&renderer)) << "no abort check without a stock";
    EXPECT_EQ((std::vector<std::int32_t>{5, 6}), renderer.deleted);
    ASSERT_EQ(1u, renderer.visibility.size());
    EXPECT_EQ(7, renderer.visibility[0].first);
    EXPECT_TRUE(pending.groupDeletions.empty());
    // The handler is a local of this test while the engine belongs to the fixture and outlives it,
    // so the pointer is taken back before the handler goes out of scope.
    engine->SetProgressHandler(nullptr);
}

TEST_F(EngineRender, RenderOptionsForceRedrawAndTheBoxTest)
{
    MakeEngine("", false, false);
    Ardeval::qnvParameters& parameters = *engine->GetParameters();
    RenderOptions options;
    engine->GetRenderOptions(options);
    EXPECT_EQ(0.0f, options.value);
    EXPECT_TRUE(options.meshRenderMode && options.showColorEdges && !options.eliminateTVertices);
    EXPECT_EQ(0, options.renderFlags);
    engine->SetRenderOptions(options);

    struct Case
    {
        const char* name;
        void (*change)(RenderOptions&);
        bool redraw;
    };
    // The changes build up, because options is carried from one case to the next. In the colour
    // edge case the float is still 3.5 from the case before, so the one difference from what the
    // engine already holds is the switch under test.
    const Case cases[] = {
        {"same values", [](RenderOptions&) {}, false},
        {"only the float", [](RenderOptions& o) { o.value = 3.5f; }, false},
        {"show colour edges", [](RenderOptions& o) { o.showColorEdges = false; }, true},
        {"mesh render mode", [](RenderOptions& o) { o.meshRenderMode = false; }, true},
        {"render flags", [](RenderOptions& o) { o.renderFlags = 2; }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // As after a drawing: a redraw request raises the state to 3.
        parameters.GetDrawModeState(0);
        c.change(options);
        engine->SetRenderOptions(options);
        RenderOptions back;
        engine->GetRenderOptions(back);
        EXPECT_EQ(options.value, back.value);
        EXPECT_TRUE(options.SameSwitches(back));
        // GetDrawModeState(0) left the state at 1, so 1 means that no redraw was asked for. The
        // float alone stays in that group although its new value is stored.
        EXPECT_EQ(c.redraw ? 3u : 1u, parameters.drawModeState.Get());
        if (c.redraw)
        {
            EXPECT_TRUE(options.SameSwitches(engine->GetEngineRenderOptions()));
        }
    }
    {
        ScopedSetting<bool> debug(&qnvEngineDebug::m_ShowDebugMessages, true);
        settingstest::DebugCapture capture;
        engine->SetRenderOptions(options);
        EXPECT_NE(std::string::npos, capture.Text().find("qnvEngine::SetRenderOptions()"));
    }
    {
        recordingtest::FlushedRecording log(*engine, "render_options");
        EXPECT_EQ("no exception", testsupport::ThrownText([&] { engine->SetRenderOptions(options); }));
        EXPECT_EQ(156, log.FirstOpcode());
        engine->StopRecord();
    }

    // The getter hands out a pointer to the live counter, so the old value is copied before
    // ForceRedraw moves it on by one.
    const std::uint64_t counter = *engine->GetStockChangeCounter();
    parameters.GetDrawModeState(0);
    engine->ForceRedraw();
    EXPECT_EQ(counter + 1, *engine->GetStockChangeCounter());
    EXPECT_EQ(3u, engine->GetDrawModeStateValue());

    // A box without height but with area in x and y is refused, and a height of 0.001 is enough to
    // pass. Two identical corners are accepted, and so are corners whose x and y come in swapped
    // order.
    EXPECT_FALSE(engine->CheckBoundingBox(Point(0, 0, 0), Point(1, 1, 0)));
    EXPECT_TRUE(engine->CheckBoundingBox(Point(0, 0, 0), Point(1, 1, 1e-3f)));
    EXPECT_TRUE(engine->CheckBoundingBox(Point(1, 1, 1), Point(1, 1, 1)));
    EXPECT_TRUE(engine->CheckBoundingBox(Point(1, 1, 0), Point(0, 0, 1)));
}

TEST_F(EngineRender, TheDrawModeStateMachine)
{
    Ardeval::qnvParameters p;
    struct Step
    {
        std::int32_t request, state;
    };
    // The steps share one state, so their order matters. Request 0 brings the state down to 1,
    // request 1 raises it to 2 and request 2 to 3. A weaker request does not lower it: after 2 has
    // given 3, request 1 still gives 3.
    const Step steps[] = {{1, 2}, {0, 1}, {2, 3}, {1, 3}, {0, 1}, {2, 3}, {2, 3}};
    for (const Step& s : steps)
        EXPECT_EQ(std::uint32_t(s.state), p.GetDrawModeState(s.request)) << s.request;
    // The last step left the state at 3. Request 0 would now return 1 as it did above, but with
    // the setting on it returns 3.
    p.experimentalSettings.m_suppressRedrawOnWorkpieceDrawModeChange = true;
    EXPECT_EQ(3u, p.GetDrawModeState(0));
}

TEST_F(EngineRender, PaletteAttributesAndVertexRecords)
{
    using H = Ardeval::qnRendererPrimitivesHandler;
    float a0[1] = {0.037f};
    std::int32_t a1[1] = {-7};
    ArdevalUtil::qnvTriangleAttributes attributes{1, a0, a1, nullptr, nullptr, nullptr, nullptr};
    float rgba[4];
    H::GetDataChannelColor(1, attributes, 0, rgba);
    EXPECT_FLOAT_EQ(0.953f, rgba[0]);
    // The integer -7 lands on row 3 of the palette below. The loop shows that 5 to 9 give rows 0
    // to 4, so the rows repeat every five values, and going on downwards -7 + 10 = 3. Negative
    // values therefore wrap round instead of indexing before the table.
    H::GetDataChannelColor(2, attributes, 0, rgba);
    EXPECT_FLOAT_EQ(0.467f, rgba[1]);
    const float palette[5][3] = {{0.82f, 0.067f, 0.255f}, {0.0f, 0.695f, 0.349f}, {0.0f, 0.682f, 0.859f},
                                 {0.953f, 0.467f, 0.201f}, {1.0f, 0.769f, 0.145f}};
    for (std::int32_t v = 0; v < 5; ++v)
    {
        // The attributes hold a pointer to a1, so writing the element is enough to change what the
        // next lookup reads.
        a1[0] = v + 5;
        H::GetDataChannelColor(2, attributes, 0, rgba);
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(palette[v][c], rgba[c]) << v;
        EXPECT_EQ(1.0f, rgba[3]);
    }
    Brenvik::CubeTriangle triangle;
    // Comparing addresses shows that GetVertex returns a reference into the triangle and not a
    // copy. Indices 0 to 2 are valid; 3 throws.
    EXPECT_EQ(&triangle.vertices[2], &H::GetVertex(triangle, 2));
    EXPECT_EQ("Index out of range!", testsupport::ThrownText([&] { H::GetVertex(triangle, 3); }));

    RenderOptions options;
    // The float option also carries the number of the colour channel. 4 is passed through, whereas
    // 3 is not taken as a channel and falls back to 0.
    options.value = 4.0f;
    EXPECT_EQ(4, H::MakeOptions(options).colorChannel);
    options.value = 3.0f;
    EXPECT_EQ(0, H::MakeOptions(options).colorChannel);

    // The attributes of one vertex: request 0 changes nothing, the stored
    // deviation is decoded, a stamp below 4 has no move, chunk ids through
    // the lookup.
    Ardeval::qnvVertexData data;
    const float p[3] = {0, 0, 0}, n[3] = {0, 0, 1};
    Ardeval::qnvVertexAttributes out;
    // A marker value: it is still 9 after the call with request 0, which shows that the output was
    // left untouched, and the call with 0x3F must replace it.
    out.operationId = 9;
    Ardeval::FillVertexAttributes(false, p, n, data, 0, nullptr, nullptr, nullptr, out);
    EXPECT_EQ(9, out.operationId);
    data.stamp = 3;
    Ardeval::FillVertexAttributes(false, p, n, data, 0x3F, nullptr, nullptr, nullptr, out);
    EXPECT_EQ(-1, out.operationId);
    EXPECT_FALSE(out.moveFlag);
    EXPECT_EQ(-1, out.chunkId);
    const std::vector<std::int32_t> ids = {11, 12};
    // Local chunk ids count from 1. Local 0 gives the default 4, local 2 gives ids[1] = 12, and
    // local 3 lies past the two entries and gives -1. The lookup holds a pointer to ids, so the
    // vector has to stay alive as long as the lookup is used.
    Ardeval::GlobalChunkIdLookup lookup;
    lookup.localToGlobal = &ids;
    lookup.defaultGlobalId = 4;
    struct ChunkCase
    {
        std::int32_t local, global;
    };
    for (const ChunkCase c : {ChunkCase{0, 4}, ChunkCase{2, 12}, ChunkCase{3, -1}})
    {
        data.chunkId = c.local;
        Ardeval::FillVertexAttributes(false, p, n, data, 0x08, nullptr, nullptr, &lookup, out);
        EXPECT_EQ(c.global, out.chunkId) << c.local;
    }
}

// The box stock with a slot, rendered through the facade into the buffer
// renderer and drawn in a top view; the outline, the slot's depth, the PNG,
// and the incremental render against a fresh engine's full one.
constexpr int kPixels = 512;
// Stored as bytes and divided by 255 for glClearColor, so that an 8-bit colour buffer reads back
// the same numbers. The background test compares the first three and leaves alpha out.
const std::uint8_t kClear[4] = {26, 51, 77, 255};

// Shows x and y from -10 to 110 across 512 pixels, about 4.27 pixels per unit, which leaves a
// margin of 10 units round the stock. It sets both matrices and clears both buffers, so it has to
// run before each top view that is drawn.
void TopView()
{
    GL::glViewport(0, 0, kPixels, kPixels);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    GL::glOrtho(-10.0, 110.0, -10.0, 110.0, -100.0, 100.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    // Without the depth test OpenGL would not write depth at all, and the underside of the stock
    // could paint over its top, depending on the order of the groups.
    GL::glEnable(GL::GL_DEPTH_TEST);
    GL::glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
}

// Uses the matrices that are current at the call, so the same delivered groups serve the top view
// and the tilted view without a new Render. Groups hidden through their visibility are left out.
void DrawGroups(ArdevalUtil::qnGLBufferRenderer& renderer)
{
    renderer.EnableTriangleArrays();
    for (const auto& group : renderer.GetTriangleGroups())
        if (group.second.visible)
            group.second.DrawTriangles(40, 16, 0, 28);
    renderer.DisableTriangleArrays();
}

// The top at z 20 maps to 0.4 and the slot floor at z 15 to 0.425. The mapping is linear, so a
// height difference of 1 is 0.005 in depth at any height.
double ProjectedDepth(double z)
{
    // glOrtho near -100, far 100: window depth (z_eye = z) = (100 - z) / 200.
    return (100.0 - z) / 200.0;
}

TEST_P(EngineRender, TheCutStockRendersIntoTheBufferRenderer)
{
    const std::int32_t model = GetParam();
    MakeBoxEngine(model);
    CutSlot(*engine);
    qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    ArdevalUtil::qnGLBufferRenderer target;
    // The target works with the GL resource manager of the engine that fills it, so it is set
    // before the first Render and the target is emptied while that engine still exists.
    target.SetResourceManager(&engine->GetGLResourceManager());
    engine->Render(&target);
    ASSERT_FALSE(target.GetTriangleGroups().empty());
    TopView();
    DrawGroups(target);
    const std::vector<std::uint8_t> image = context.ReadColor();
    const std::vector<float> depth = context.ReadDepth();
    // Despite the name this is the number of pixels per world unit: 512 / 120, about 4.27.
    // Dividing a pixel position by it and subtracting 10 gives the world coordinate.
    const double pixel = kPixels / 120.0;
    // Pixel rows are counted from the bottom, as world y grows, while the images read back start
    // with the top row. Row 0 is therefore found at image row 511.
    auto isClear = [&](int px, int py) {
        const std::size_t at = (std::size_t(kPixels - 1 - py) * kPixels + std::size_t(px)) * 4;
        return image[at] == kClear[0] && image[at + 1] == kClear[1] && image[at + 2] == kClear[2];
    };
    auto depthIn = [&](const std::vector<float>& d, int px, int py) {
        return d[std::size_t(kPixels - 1 - py) * kPixels + std::size_t(px)];
    };
    auto depthAt = [&](int px, int py) { return depthIn(depth, px, py); };
    // The outline at world 0 and 100 falls on pixels 42.7 and 469.3. The view and the stock are
    // both square, so the same two limits serve for y.
    const double x0 = 10 * pixel, x1 = 110 * pixel;
    int inSlot = 0, onTop = 0, outside = 0;
    for (int py = 0; py < kPixels; ++py)
        for (int px = 0; px < kPixels; ++px)
        {
            const double cx = px + 0.5, cy = py + 0.5;
            // More than one pixel outside the outline must be background. Up to one pixel on
            // either side nothing is checked, because rasterisation decides there.
            if (cx < x0 - 1 || cx > x1 + 1 || cy < x0 - 1 || cy > x1 + 1)
            {
                ++outside;
                ASSERT_TRUE(isClear(px, py)) << px << ", " << py;
                continue;
            }
            if (cx < x0 + 1 || cx > x1 - 1 || cy < x0 + 1 || cy > x1 - 1)
                continue;
            ASSERT_FALSE(isClear(px, py)) << px << ", " << py;
            // The second pixel inside the outline has to be covered, but its depth is not
            // compared.
            if (cx < x0 + 2 || cx > x1 - 2 || cy < x0 + 2 || cy > x1 - 2)
                continue;
            const double y = cy / pixel - 10.0;
            // Two pixels are about 0.47 units, so the floor is checked from y 40.47 to 59.53. The
            // strip around each slot wall belongs to neither branch.
            if (y > 40.0 + 2 / pixel && y < 60.0 - 2 / pixel)
            {
                ++inSlot;
                ASSERT_NEAR(ProjectedDepth(15.0), depthAt(px, py), 1e-5) << px << ", " << py;
            }
            else if (y < 40.0 - 2 / pixel || y > 60.0 + 2 / pixel)
            {
                ++onTop;
                ASSERT_NEAR(ProjectedDepth(20.0), depthAt(px, py), 1e-5) << px << ", " << py;
            }
        }
    // These counts keep the loop from passing with nothing compared. About 34000 pixels fall into
    // the slot, 140000 on the top and 78000 outside, so the limits leave room for small changes at
    // the borders.
    EXPECT_GT(inSlot, 30000);
    EXPECT_GT(onTop, 100000);
    EXPECT_GT(outside, 40000);

    const std::string png = model == 1 ? "cut-stock-3axis.png" : "cut-stock-3dir.png";
    // Written before the tilted view clears and redraws the framebuffer, so the file holds the
    // same picture as image.
    context.WritePng(png);
    int w = 0, h = 0, channels = 0;
    // SOIL is told to return four bytes per pixel whatever the file holds, which is what the byte
    // for byte comparison with the colour image needs. The buffer belongs to the caller and is
    // given back below.
    unsigned char* read = SOIL_load_image(png.c_str(), &w, &h, &channels, SOIL_LOAD_RGBA);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(kPixels, w);
    EXPECT_EQ(kPixels, h);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), read));
    SOIL_free_image_data(read);

    // A tilted perspective view along the slot from above its open end:
    // the slot's floor and the top beside it lie where they project.
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    GL::gluPerspective(40.0, 1.0, 10.0, 500.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::CallGluLookAt(200.0, 50.0, 80.0, 50.0, 50.0, 10.0, 0.0, 0.0, 1.0);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
    DrawGroups(target);
    const std::vector<float> tilted = context.ReadDepth();
    {
        // The matrices and the viewport are read back from GL, so the projected points go through
        // exactly the transformation the groups were drawn with.
        double model[16], projection[16];
        GL::GLint view[4];
        GL::glGetDoublev(0x0BA6, model);
        GL::glGetDoublev(0x0BA7, projection);
        GL::glGetIntegerv(0x0BA2, view);
        // Two points on the slot floor at z 15 and two on the top at z 20, one on each side of the
        // slot. The eye looks along the slot, so neither wall hides the floor points.
        for (const auto& p : {std::array<double, 3>{50, 50, 15}, std::array<double, 3>{30, 50, 15},
                              std::array<double, 3>{50, 20, 20}, std::array<double, 3>{50, 80, 20}})
        {
            double wx, wy, wz;
            GL::CallGluProject(p[0], p[1], p[2], model, projection, view, &wx, &wy, &wz);
            const int px = int(wx), py = int(wy);
            ASSERT_TRUE(px >= 0 && py >= 0 && px < kPixels && py < kPixels);
            // The tolerance is wider than in the top view because the surface is now inclined to
            // the view: the depth belongs to the centre of the pixel, and the point lies somewhere
            // within it.
            EXPECT_NEAR(wz, depthIn(tilted, px, py), 2e-4) << p[0] << ", " << p[1] << ", " << p[2];
        }
    }

    // One more move: only the groups it reached are sent again, and the
    // picture equals a fresh engine's full render of the same cuts.
    engine->Cut(At(30, 20, 18), At(30, 80, 18));
    engine->OnSimulationEnded();
    // The target still holds the groups of the first Render. Those that are not sent again must
    // stay valid, because the new picture is made of both.
    engine->Render(&target);
    TopView();
    DrawGroups(target);
    const std::vector<std::uint8_t> incremental = context.ReadColor();
    const std::size_t groups = target.GetTriangleGroups().size();

    // Model, precision, box and tool have to match the first engine, or the two pictures would
    // differ for reasons that have nothing to do with the incremental render.
    std::unique_ptr<Ardeval::qnvEngine> fresh(new Ardeval::qnvEngine());
    fresh->ForceDataModel(model);
    fresh->SetPrecision(0.5f);
    fresh->SetStockCube(Point(0, 0, 0), Point(100, 100, 20), enginetest::kNone, enginetest::kNoneMax);
    fresh->SetTool(enginetooltest::EndMill(), 7);
    CutSlot(*fresh);
    fresh->Cut(At(30, 20, 18), At(30, 80, 18));
    fresh->OnSimulationEnded();
    ArdevalUtil::qnGLBufferRenderer full;
    full.SetResourceManager(&fresh->GetGLResourceManager());
    fresh->Render(&full);
    TopView();
    DrawGroups(full);
    const std::vector<std::uint8_t> reference = context.ReadColor();
    std::size_t differing = 0;
    // Goes pixel by pixel in steps of four bytes and compares three of them, so the count is in
    // pixels and a difference in alpha is ignored.
    for (std::size_t p = 0; p < reference.size(); p += 4)
        differing += std::equal(reference.begin() + std::ptrdiff_t(p), reference.begin() + std::ptrdiff_t(p + 3),
                                incremental.begin() + std::ptrdiff_t(p))
                         ? 0
                         : 1;
    EXPECT_EQ(0u, differing) << "of " << reference.size() / 4 << " pixels; groups " << groups;
    // The targets are emptied while the context is still current and both engines, whose resource
    // managers they use, still exist.
    full.Clear();
    target.Clear();
}

// The engine's own drawing takes the stock's groups into its scene target:
// the next Render into a caller's target sends every group again, the one
// after it nothing.
TEST_P(EngineRender, TheFirstRenderAfterADrawSendsEveryGroupAgain)
{
    const std::int32_t model = GetParam();
    MakeBoxEngine(model);
    CutSlot(*engine);
    qnOffscreenGLContext context(64, 64);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    RecordingRenderer first;
    engine->Render(&first);
    const std::size_t all = first.triangleGroups.size();
    // With several groups in the stock, a Render that resends only part of them would be noticed
    // below.
    ASSERT_GT(all, 4u);
    // A different renderer object that has seen no group still gets nothing. What has been sent is
    // remembered on the engine's side and not per target, so changing the target does not by
    // itself bring the groups again.
    RecordingRenderer unchanged;
    engine->Render(&unchanged);
    EXPECT_TRUE(unchanged.triangleGroups.empty()) << "nothing changed";
    engine->Draw();
    RecordingRenderer afterDraw;
    engine->Render(&afterDraw);
    EXPECT_EQ(first.triangleGroups, afterDraw.triangleGroups);
    EXPECT_GT(afterDraw.vertexCount, 0u);
    RecordingRenderer next;
    engine->Render(&next);
    EXPECT_TRUE(next.triangleGroups.empty());
}

// The top height of every Z nail in world coordinates, with the nails'
// x and y, for either field model.
struct NailTops
{
    std::vector<double> x, y, top;
    // The heights are stored row by row with x running fastest, so both readers below must fill
    // top with j in the outer loop.
    double At(std::size_t i, std::size_t j) const { return top[j * x.size() + i]; }
    // Bilinear between the four nails around (px, py).
    double Interpolated(double px, double py) const
    {
        // Finds the cell whose lower nail is the last one not above v. With nails at 0, 0.5, 1 and
        // 1.5, the value 0.6 gives i = 1 and t = 0.2. The coordinates must ascend, and each axis
        // needs at least two nails.
        auto cell = [](const std::vector<double>& c, double v, std::size_t& i, double& t) {
            const auto it = std::upper_bound(c.begin(), c.end(), v);
            // The clamp keeps i + 1 inside the list. At the last nail, 1.5 in that example, the
            // search gives 3, which becomes 2 with t = 1. Points beyond the field take the height
            // at its border.
            i = std::size_t(std::clamp<std::ptrdiff_t>(it - c.begin() - 1, 0, std::ptrdiff_t(c.size()) - 2));
            t = std::clamp((v - c[i]) / (c[i + 1] - c[i]), 0.0, 1.0);
        };
        std::size_t i = 0, j = 0;
        double u = 0, v = 0;
        cell(x, px, i, u);
        cell(y, py, j, v);
        return (1 - u) * (1 - v) * At(i, j) + u * (1 - v) * At(i + 1, j) + (1 - u) * v * At(i, j + 1) +
               u * v * At(i + 1, j + 1);
    }
};

NailTops ReadNailTops(Ardeval::qnvWorkpiece& stock)
{
    NailTops t;
    if (auto* three = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(&stock))
    {
        ArdevalUtil::qnFieldCoordinateScaling s[3];
        three->GetFieldScaling(s[0], s[1], s[2]);
        // Surface 2 holds the nails that run along Z, which is why they are addressed by an X and
        // a Y index.
        const Ardeval::qnvListSurface& z = three->GetSurface(2);
        for (int i = 0; i < s[0].count; ++i)
            t.x.push_back(double(s[0].GetCoordinate(i)));
        for (int j = 0; j < s[1].count; ++j)
            t.y.push_back(double(s[1].GetCoordinate(j)));
        // The nails on the outline hold no material: they take the top of
        // the nearest nail inside, which the X and Y nails carry out to the
        // outline.
        const int nx = s[0].count, ny = s[1].count;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
            {
                const Ardeval::qnvSurfaceElementList* nail =
                    z.GetNail(std::clamp(i, 1, nx - 2), std::clamp(j, 1, ny - 2));
                EXPECT_TRUE(nail != nullptr && !nail->empty()) << i << ", " << j;
                // The last element of a nail is taken as its top, and the base offset brings it
                // into world height. A missing or empty nail is reported above and still adds a 0,
                // so that the index arithmetic of At stays right.
                t.top.push_back(nail != nullptr && !nail->empty()
                                    ? double(nail->back().height) + double(z.GetBaseOffset())
                                    : 0.0);
            }
        return t;
    }
    // A reference cast, so a workpiece of any other type throws std::bad_cast here instead of
    // returning empty tops.
    auto& field = dynamic_cast<Ardeval::qnvFieldWorkpiece&>(stock);
    const Ardeval::qnvHeightField2d& heights = field.GetHeightField();
    // The heights count from the origin of the field, so its z is added to make them comparable
    // with the other model.
    const double z0 = double(field.GetFieldOrigin().z);
    for (int i = 0; i < heights.GetCountX(); ++i)
        t.x.push_back(double(heights.GetScalingX().GetCoordinate(i)));
    for (int j = 0; j < heights.GetCountY(); ++j)
        t.y.push_back(double(heights.GetScalingY().GetCoordinate(j)));
    for (int j = 0; j < heights.GetCountY(); ++j)
        for (int i = 0; i < heights.GetCountX(); ++i)
            t.top.push_back(z0 + double(heights.GetHeight(i, j)));
    return t;
}

// A pocket of a ball end mill 2 mm deep, rows 3 mm apart: every covered
// pixel of the top view lies within the depth of one nail spacing of the
// height interpolated from the nails at its centre.
TEST_P(EngineRender, TheBallPocketsTopViewLiesOnTheNails)
{
    const std::int32_t model = GetParam();
    constexpr float kStep = 0.5f;
    MakeEngine("", false, false);
    PlaceStock(model, 100.0f, 20.0f, kStep);
    engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(5.0, 30.0))), 1);
    // Fifteen rows from y 25 to y 67 in alternating direction, each starting on the side where the
    // last one ended. The tip runs at z 18 under a top at 20. Row 7, at y 46, is the one used for
    // the floor check.
    for (int row = 0; row <= 14; ++row)
    {
        const float y = 25.0f + 3.0f * float(row);
        const bool forth = row % 2 == 0;
        engine->Cut(At(forth ? 25.0f : 75.0f, y, 18.0f), At(forth ? 75.0f : 25.0f, y, 18.0f));
    }
    engine->OnSimulationEnded();
    const NailTops tops = ReadNailTops(*engine->GetWorkpiece());
    // The pocket is there: its floor 2 mm down.
    EXPECT_NEAR(18.0, tops.Interpolated(50.0, 25.0 + 3.0 * 7), 0.05);

    qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    ArdevalUtil::qnGLBufferRenderer target;
    target.SetResourceManager(&engine->GetGLResourceManager());
    engine->Render(&target);
    TopView();
    DrawGroups(target);
    const std::vector<float> depth = context.ReadDepth();
    const double pixel = kPixels / 120.0;
    // A height of one nail spacing, 0.5, expressed as window depth: 0.5 / 200 = 0.0025.
    const double bound = ProjectedDepth(20.0) - ProjectedDepth(20.0 + double(kStep));
    int covered = 0, inPocket = 0;
    double worst = 0.0;
    for (int py = 0; py < kPixels; ++py)
        for (int px = 0; px < kPixels; ++px)
        {
            const double x = (px + 0.5) / pixel - 10.0, y = (py + 0.5) / pixel - 10.0;
            // Leaves out one pixel along the outline, about 0.23 units, where coverage depends on
            // rasterisation.
            if (x < 1.0 / pixel || x > 100.0 - 1.0 / pixel || y < 1.0 / pixel || y > 100.0 - 1.0 / pixel)
                continue;
            const float d = depth[std::size_t(kPixels - 1 - py) * kPixels + std::size_t(px)];
            // 1 is the value the depth buffer was cleared to, so a smaller depth means that a
            // triangle covers this pixel. A gap in the mesh would fail here.
            ASSERT_LT(d, 1.0f) << px << ", " << py;
            ++covered;
            const double h = tops.Interpolated(x, y);
            // Heights just below 20 are not counted, so small deviations of the untouched top do
            // not pass for pocket.
            inPocket += h < 19.9 ? 1 : 0;
            const double off = std::fabs(double(d) - ProjectedDepth(h));
            worst = std::max(worst, off);
            ASSERT_LE(off, bound) << "model " << model << " at " << x << ", " << y << ": height " << h;
        }
    EXPECT_GT(covered, 175000);
    EXPECT_GT(inPocket, 30000);
    std::printf("model %d: %d covered pixels, %d in the pocket, worst %.3g of %.3g\n", int(model), covered,
                inPocket, worst, bound);
    target.Clear();
}

// The top views of the slotted box in both field models: coverage and depth
// agree everywhere but within two pixels of the slot's edges and of the
// outline, where the two triangulations differ.
TEST_F(EngineRender, BothModelsShowTheSameSlot)
{
    qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    std::vector<float> depth[2];
    for (int m = 0; m < 2; ++m)
    {
        MakeBoxEngine(m == 0 ? 1 : 3);
        CutSlot(*engine);
        ArdevalUtil::qnGLBufferRenderer target;
        target.SetResourceManager(&engine->GetGLResourceManager());
        engine->Render(&target);
        TopView();
        DrawGroups(target);
        // The depth is kept on the CPU because the second pass draws into the same framebuffer and
        // sets up another engine.
        depth[m] = context.ReadDepth();
        target.Clear();
    }
    const double pixel = kPixels / 120.0;
    // The distance is taken in world units and multiplied back into pixels, so the limit of 2
    // means pixels. It serves for x and y alike, while nearSlot applies to y alone because the
    // slot runs through the whole length in x.
    auto nearEdge = [&](double c) {
        const double at = c / pixel - 10.0;
        for (const double edge : {0.0, 100.0})
            if (std::abs(at - edge) * pixel <= 2.0)
                return true;
        return false;
    };
    auto nearSlot = [&](double c) {
        const double at = c / pixel - 10.0;
        return std::abs(at - 40.0) * pixel <= 2.0 || std::abs(at - 60.0) * pixel <= 2.0;
    };
    std::size_t compared = 0;
    for (int py = 0; py < kPixels; ++py)
        for (int px = 0; px < kPixels; ++px)
        {
            const double cx = px + 0.5, cy = py + 0.5;
            if (nearEdge(cx) || nearEdge(cy) || nearSlot(cy))
                continue;
            const std::size_t at = std::size_t(kPixels - 1 - py) * kPixels + std::size_t(px);
            ++compared;
            // Background pixels are compared as well. They hold the cleared depth in both images,
            // so a pixel covered in just one model fails here too.
            ASSERT_NEAR(depth[0][at], depth[1][at], 1e-5) << px << ", " << py;
        }
    EXPECT_GT(compared, 200000u);
}

TEST_P(EngineRender, OnlyTheReachedGroupsComeAgainAndAnAbortResetsTheRenderData)
{
    MakeBoxEngine(GetParam(), 1.0f);
    RecordingRenderer renderer;
    engine->Render(&renderer);
    const std::set<std::int32_t> all = renderer.triangleGroups;
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(1u, renderer.threads.size());
    EXPECT_EQ(1u, renderer.threads.count(std::this_thread::get_id())) << "every call on the calling thread";

    renderer.Clear();
    engine->Render(&renderer);
    EXPECT_TRUE(renderer.triangleGroups.empty()) << "nothing changed";

    // A short pass that enters over the edge at y 0 and ends at y 10, so it reaches a small part
    // of the stock and leaves other groups untouched.
    engine->Cut(At(20, -10, 18), At(20, 10, 18));
    engine->OnSimulationEnded();
    renderer.Clear();
    engine->Render(&renderer);
    EXPECT_FALSE(renderer.triangleGroups.empty());
    EXPECT_LT(renderer.triangleGroups.size(), all.size());

    renderer.Clear();
    engine->ForceRedraw();
    engine->Render(&renderer);
    EXPECT_EQ(all.size(), renderer.triangleGroups.size()) << "a forced redraw sends every group";

    AbortingHandler handler;
    handler.aborted = true;
    engine->SetProgressHandler(&handler);
    {
        ScopedSetting<bool> debug(&qnvEngineDebug::m_ShowDebugMessages, true);
        settingstest::DebugCapture capture;
        renderer.Clear();
        // With the throwing setting at its default, an abort ends Render with no more than a debug
        // message. The scope below turns the setting on and expects the exception instead.
        EXPECT_NO_THROW(engine->Render(&renderer));
        EXPECT_NE(std::string::npos, capture.Text().find("qnvEngine::Render() - User requested abort"));
    }
    {
        ScopedSetting<bool> throws(&qnvEngineDebug::m_AbortOperationThrowsException, true);
        EXPECT_THROW(engine->Render(&renderer), misc::qnException);
    }
    // The two aborted renders made the engine give up its render data. The next one therefore
    // sends the full set although no cut and no ForceRedraw came in between.
    handler.aborted = false;
    renderer.Clear();
    engine->Render(&renderer);
    EXPECT_EQ(all.size(), renderer.triangleGroups.size()) << "after an abort every group comes again";
    engine->SetProgressHandler(nullptr);

    // A forced redraw gives the full vertex count of the plain drawing, against which the
    // decimated one is measured.
    renderer.Clear();
    engine->ForceRedraw();
    engine->Render(&renderer);
    const std::size_t plainVertices = renderer.vertexCount;
    const std::set<std::int32_t> plainGroups = renderer.triangleGroups;
    engine->GetParameters()->experimentalSettings.m_decimationQuality = 0.5f;
    renderer.Clear();
    engine->ForceRedraw();
    EXPECT_NO_THROW(engine->Render(&renderer));
    if (GetParam() == 3)
    {
        // One welded, decimated group instead of the sub-volumes' groups.
        ASSERT_EQ(1u, renderer.triangleGroups.size());
        // The welded group has an id of its own, so it does not overwrite the plain groups in a
        // target. They have to be deleted explicitly, or both drawings would lie on top of each
        // other.
        EXPECT_EQ(0u, plainGroups.count(*renderer.triangleGroups.begin()));
        EXPECT_GT(renderer.vertexCount, 0u);
        EXPECT_LT(renderer.vertexCount, plainVertices);
        for (std::int32_t id : plainGroups)
            EXPECT_NE(renderer.deleted.end(), std::find(renderer.deleted.begin(), renderer.deleted.end(), id));
    }
    engine->GetParameters()->experimentalSettings.m_decimationQuality = 0.0f;
    if (GetParam() == 3)
    {
        // No ForceRedraw comes before this Render: setting the quality back to 0 is enough to
        // bring the plain groups again.
        renderer.Clear();
        engine->Render(&renderer);
        EXPECT_EQ(plainGroups, renderer.triangleGroups) << "the plain drawing comes back whole";
    }
}

// Keeps each triangle group's corners, resolved through its indices.
class CornerRecorder final : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    using Corners = std::vector<std::array<float, 3>>;
    void SetGroupVisibility(std::int32_t, bool) override {}
    // Removes the group as well as noting it, like a target that keeps its contents. A group that
    // is deleted and sent within one Render survives only if the deletion comes first.
    void DeleteGroup(std::int32_t id) override
    {
        deleted.insert(id);
        groups.erase(id);
    }
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvTriangleVertex* vertices, std::size_t, bool,
                      const std::uint32_t* indices, std::size_t count,
                      const ArdevalUtil::qnvTriangleAttributes*) override
    {
        // The new corners replace the old ones. Positions are copied out through the indices, so
        // three consecutive corners form a triangle and nothing points into the sender's buffers
        // after the call.
        Corners& corners = groups[id];
        corners.clear();
        for (std::size_t k = 0; k < count; ++k)
        {
            const float* p = vertices[indices[k]].position;
            corners.push_back({p[0], p[1], p[2]});
        }
        sent.insert(id);
    }
    void SetLines(std::int32_t id, const ArdevalUtil::qnvLineVertex*, std::size_t, bool, const std::uint32_t*,
                  std::size_t) override
    {
        lines.insert(id);
    }
    // Adds up half the length of the cross product of two edges. The corners (0,0,0), (2,0,0) and
    // (0,3,0) give n = (0,0,6) and an area of 3. An empty list gives 0.
    static double Area(const Corners& c)
    {
        double sum = 0.0;
        for (std::size_t k = 0; k + 2 < c.size(); k += 3)
        {
            double u[3], v[3];
            for (int a = 0; a < 3; ++a)
            {
                u[a] = double(c[k + 1][a]) - c[k][a];
                v[a] = double(c[k + 2][a]) - c[k][a];
            }
            const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            sum += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        }
        return sum;
    }
    std::map<std::int32_t, Corners> groups;
    std::set<std::int32_t> deleted, sent, lines;
};

// A refined sub-volume reaches the caller's target through the next Render:
// its coarse triangle and edge groups are replaced by the refined ones, the
// other groups stay, and the refined triangles cover the same surface inside
// the sub-volume. Draw takes pending results into its own target.
TEST_F(EngineRender, ARefinedSubVolumeReplacesItsGroupsInTheCallersTarget)
{
    MakeBoxEngine(3);
    CutSlot(*engine);
    qnOffscreenGLContext context(64, 64);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    CornerRecorder target;
    engine->Render(&target);
    ASSERT_GT(target.groups.size(), 4u);

    Ardeval::StockRefinedBox box;
    // Low corner first, then high corner. The box spans y 40 to 42 and z 14 to 16, so it holds the
    // foot of the slot wall at y 40 and the floor at z 15, where there is surface to refine.
    const float corners[6] = {44.0f, 40.0f, 14.0f, 46.0f, 42.0f, 16.0f};
    std::copy(corners, corners + 6, box.box);
    box.factor = 2;
    engine->GetStockRefine()->Refine({box});
    ASSERT_TRUE(engine->GetStockRefine()->HasRefinedResults());

    // A reference into the live render data, so the search below sees the sub-volumes as they are
    // after the second Render.
    const auto& instance = *engine->GetExtFieldWorkpiece()->GetRenderManager().GetRenderInstance();
    // A copy, because the next Render changes the groups in the target.
    const std::map<std::int32_t, CornerRecorder::Corners> coarse = target.groups;
    // The records of the first Render are dropped but the groups stay, as the target has to keep
    // what is not sent again.
    target.deleted.clear();
    target.sent.clear();
    target.lines.clear();
    engine->Render(&target);
    EXPECT_FALSE(engine->GetStockRefine()->HasRefinedResults()) << "handed over once";

    std::int32_t refined = 0;
    std::array<std::int32_t, 3> at{};
    for (std::int32_t z = 0; z < instance.subVolumes.GetCountZ(); ++z)
        for (std::int32_t y = 0; y < instance.subVolumes.GetCountY(); ++y)
            for (std::int32_t x = 0; x < instance.subVolumes.GetCountX(); ++x)
                if (instance.subVolumes(x, y, z).refineFactor == 2)
                {
                    ++refined;
                    at = {x, y, z};
                }
    // The index in at is meaningful for a single hit; with several it would hold just the last one
    // found. The small box must therefore stay within one sub-volume.
    ASSERT_EQ(1, refined);
    const std::int32_t group = instance.GetTriangleGroupId(at[0], at[1], at[2]);
    const std::int32_t edges = instance.GetEdgeGroupId(at[0], at[1], at[2]);
    EXPECT_EQ(std::set<std::int32_t>{group}, target.sent) << "only the refined group comes";
    EXPECT_EQ((std::set<std::int32_t>{group, edges}), target.deleted) << "its coarse groups go first";
    // A refined sub-volume may come without edge lines, so their absence is accepted.
    EXPECT_LE(target.lines.size(), 1u);
    ASSERT_EQ(1u, coarse.count(group));
    for (const auto& g : coarse)
    {
        if (g.first == group)
            continue;
        // Indexing the map creates an empty entry for a group that has disappeared, so a lost
        // group shows up as a mismatch.
        EXPECT_EQ(g.second, target.groups[g.first]) << "group " << g.first << " stays";
    }

    const CornerRecorder::Corners& fine = target.groups[group];
    const CornerRecorder::Corners& before = coarse.at(group);
    ASSERT_FALSE(fine.empty());
    // Corners joined across the refined pieces would change the area.
    const double a = CornerRecorder::Area(fine), b = CornerRecorder::Area(before);
    EXPECT_NEAR(a, b, 0.01 * b) << "the same surface";
    // Every corner lies in the sub-volume's box (one coarse spacing of slack).
    float lo[3] = {3e38f, 3e38f, 3e38f}, hi[3] = {-3e38f, -3e38f, -3e38f};
    for (const auto& c : before)
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    for (const auto& c : fine)
        for (int k = 0; k < 3; ++k)
        {
            ASSERT_GE(c[k], lo[k] - 0.5f) << k;
            ASSERT_LE(c[k], hi[k] + 0.5f) << k;
        }

    // Draw takes pending results into the stock's own target.
    engine->GetStockRefine()->Refine({box});
    ASSERT_TRUE(engine->GetStockRefine()->HasRefinedResults());
    EXPECT_EQ("no exception", testsupport::ThrownText([&] { engine->Draw(); }));
    EXPECT_FALSE(engine->GetStockRefine()->HasRefinedResults());
}

// 1 is the model with a single height field and 3 the one with nails in three directions. Another
// number would also need a look at the branches on the parameter, such as the name of the PNG and
// the decimation checks.
INSTANTIATE_TEST_SUITE_P(Models, EngineRender, ::testing::Values(1, 3));
} // namespace engine_render_test
