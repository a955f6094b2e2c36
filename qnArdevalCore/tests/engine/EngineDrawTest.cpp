// The whole scene drawn by Draw into an OSMesa context under a tilted
// perspective view with lighting, checked by pixels against a ray cast
// through the stock's nails, the caller's GL state read back unchanged, and
// Select picking the point the ray cast finds under a pixel.
#include "../DiagnosticsTestSupport.h"
#include "../ScopedSettingSupport.h"
#include "../SettingsTestSupport.h"
#include "RecordingTestSupport.h"
#include "TargetMeshTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvMeasurementElements.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <qnArdevalUtil/qnGLDefines.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>
#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>

#include <tools/qnTypedRevolvedTools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine_draw_test
{
using namespace enginecuttest;
using ArdevalUtil::qnOffscreenGLContext;
using GL = ArdevalUtil::qnGLFunctions;
using settingstest::ScopedSetting;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
const std::uint8_t kClear[3] = {10, 20, 30};

// The caller's state Draw must leave as it found it.
struct GLStateSnapshot
{
    GL::GLint attribDepth = 0, modelViewDepth = 0, viewport[4] = {};
    double modelView[16] = {}, projection[16] = {};
    GL::GLboolean blend = 0, depthTest = 0, depthMask = 0;

    static GLStateSnapshot Take()
    {
        GLStateSnapshot s;
        GL::glGetIntegerv(0x0BB0, &s.attribDepth);
        GL::glGetIntegerv(0x0BA3, &s.modelViewDepth);
        GL::glGetIntegerv(0x0BA2, s.viewport);
        GL::glGetDoublev(0x0BA6, s.modelView);
        GL::glGetDoublev(0x0BA7, s.projection);
        s.blend = GL::glIsEnabled(GL::GL_BLEND);
        s.depthTest = GL::glIsEnabled(GL::GL_DEPTH_TEST);
        GL::glGetBooleanv(0x0B72, &s.depthMask);
        return s;
    }
    bool operator==(const GLStateSnapshot& o) const
    {
        for (int i = 0; i < 16; ++i)
            if (modelView[i] != o.modelView[i] || projection[i] != o.projection[i])
                return false;
        for (int i = 0; i < 4; ++i)
            if (viewport[i] != o.viewport[i])
                return false;
        return attribDepth == o.attribDepth && modelViewDepth == o.modelViewDepth && blend == o.blend &&
               depthTest == o.depthTest && depthMask == o.depthMask;
    }
};

class EngineDraw : public CutEngineTest, public ::testing::WithParamInterface<std::int32_t>
{
protected:
    // The scene's spacing, in place of the cut tests' finer one.
    static constexpr float kSpacing = 0.5f;

    void SetUp() override
    {
        CutEngineTest::SetUp();
        ASSERT_TRUE(context.MakeCurrent());
        lock.reset(new GL::ScopedLock());
    }
    void TearDown() override
    {
        engine.reset();
        lock.reset();
        CutEngineTest::TearDown();
    }
    // 100 x 100 x 20 at 0.5 mm, two slots by two tools in two operations.
    void MakeScene(std::int32_t model)
    {
        MakeEngine("", false, false);
        PlaceStock(model, 100.0f, 20.0f, kSpacing);
        engine->SetTools({{enginetooltest::EndMill(), 1}, {enginetooltest::BullMill(), 2}});
        engine->SetCurrentCutTool(0);
        engine->SetOperation(1);
        engine->Cut(At(-10, 30, 15), At(110, 30, 15));
        engine->SetCurrentCutTool(1);
        engine->SetOperation(2);
        engine->Cut(At(-10, 70, 12), At(110, 70, 12));
        engine->OnSimulationEnded();
    }
    void View(bool blend)
    {
        GL::glViewport(0, 0, kWidth, kHeight);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        GL::gluPerspective(40.0, double(kWidth) / kHeight, 10.0, 600.0);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        GL::CallGluLookAt(170.0, -70.0, 160.0, 50.0, 50.0, 5.0, 0.0, 0.0, 1.0);
        GL::glEnable(GL::GL_DEPTH_TEST);
        GL::glEnable(GL::GL_LIGHTING);
        GL::glEnable(GL::GL_LIGHT0);
        const float position[4] = {0.3f, -0.4f, 1.0f, 0.0f};
        GL::glLightfv(GL::GL_LIGHT0, GL::GL_POSITION, position);
        if (blend)
        {
            GL::glEnable(GL::GL_BLEND);
            GL::glBlendFunc(GL::GL_SRC_ALPHA, GL::GL_ONE_MINUS_SRC_ALPHA);
        }
        else
            GL::glDisable(GL::GL_BLEND);
        GL::glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
    }
    // Draw under the view; the caller's state must come back.
    void DrawScene(bool blend = false)
    {
        View(blend);
        const GLStateSnapshot before = GLStateSnapshot::Take();
        engine->Draw();
        EXPECT_TRUE(before == GLStateSnapshot::Take()) << "Draw changed the caller's GL state";
        GL::glGetDoublev(0x0BA6, modelView);
        GL::glGetDoublev(0x0BA7, projection);
        GL::glGetIntegerv(0x0BA2, viewport);
        image = context.ReadColor();
        depth = context.ReadDepth();
    }
    // Pixel (px, py) from the lower left.
    const std::uint8_t* Pixel(int px, int py) const
    {
        return &image[(std::size_t(kHeight - 1 - py) * kWidth + std::size_t(px)) * 4];
    }
    float Depth(int px, int py) const
    {
        return depth[std::size_t(kHeight - 1 - py) * kWidth + std::size_t(px)];
    }
    std::array<std::uint8_t, 3> Rgb(const std::array<double, 3>& window) const
    {
        const std::uint8_t* p = Pixel(int(window[0]), int(window[1]));
        return {p[0], p[1], p[2]};
    }
    bool IsClear(int px, int py) const
    {
        const std::uint8_t* p = Pixel(px, py);
        return p[0] == kClear[0] && p[1] == kClear[1] && p[2] == kClear[2];
    }
    std::array<double, 3> Unproject(double wx, double wy, double wz) const
    {
        std::array<double, 3> p{};
        GL::CallGluUnProject(wx, wy, wz, modelView, projection, viewport, &p[0], &p[1], &p[2]);
        return p;
    }
    std::array<double, 3> Project(double x, double y, double z) const
    {
        std::array<double, 3> w{};
        GL::CallGluProject(x, y, z, modelView, projection, viewport, &w[0], &w[1], &w[2]);
        return w;
    }
    // Material at a point: the nails' intervals, brute force per nail.
    bool Material(double x, double y, double z) const
    {
        if (x < 0 || y < 0 || x > 100 || y > 100 || z < 0)
            return false;
        if (auto* field = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(engine->GetWorkpiece()))
        {
            const int n = field->GetNailCountX();
            const int i = std::min(n - 1, int(std::lround(x / kSpacing)));
            const int j = std::min(n - 1, int(std::lround(y / kSpacing)));
            return z <= field->GetNailHeight(i, j);
        }
        auto* three = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(engine->GetWorkpiece());
        const Ardeval::qnvSurfaceElementList* nail =
            three->GetZNailAt(float(x / kSpacing + 0.5), float(y / kSpacing + 0.5));
        if (nail == nullptr)
            return false;
        for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
            if (z >= (*nail)[k].height && z <= (*nail)[k + 1].height)
                return true;
        return false;
    }
    // The ray through the pixel's centre from the near plane: its first
    // point in material, stepping 0.02 mm; false when it leaves the box.
    bool RayCast(double px, double py, std::array<double, 3>& hit) const
    {
        const std::array<double, 3> a = Unproject(px, py, 0.0), b = Unproject(px, py, 1.0);
        std::array<double, 3> d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double& c : d)
            c /= length;
        for (double t = 0.0; t < length; t += 0.02)
        {
            const double x = a[0] + t * d[0], y = a[1] + t * d[1], z = a[2] + t * d[2];
            if (z < -1.0)
                return false;
            if (Material(x, y, z))
            {
                hit = {x, y, z};
                return true;
            }
        }
        return false;
    }

    qnOffscreenGLContext context{kWidth, kHeight};
    std::unique_ptr<GL::ScopedLock> lock;
    double modelView[16] = {}, projection[16] = {};
    GL::GLint viewport[4] = {};
    std::vector<std::uint8_t> image;
    std::vector<float> depth;
};

TEST_P(EngineDraw, TheCutStockDrawsWhereTheRayCastFindsItAndSelectPicksIt)
{
    MakeScene(GetParam());
    DrawScene();
    context.WritePng(GetParam() == 1 ? "scene-3axis.png" : "scene-3dir.png");
    int checked = 0, wrong = 0, hits = 0;
    std::string first;
    for (int py = 4; py < kHeight; py += 23)
        for (int px = 4; px < kWidth; px += 23)
        {
            std::array<double, 3> hit{};
            const bool found = RayCast(px + 0.5, py + 0.5, hit);
            ++checked;
            bool ok = true;
            if (!found)
                ok = IsClear(px, py);
            else
            {
                ++hits;
                const std::array<double, 3> drawn = Unproject(px + 0.5, py + 0.5, Depth(px, py));
                const double dx = drawn[0] - hit[0], dy = drawn[1] - hit[1], dz = drawn[2] - hit[2];
                ok = !IsClear(px, py) && std::sqrt(dx * dx + dy * dy + dz * dz) < 1.5;
            }
            if (!ok)
            {
                ++wrong;
                if (first.empty())
                    first = std::to_string(px) + ", " + std::to_string(py);
            }
        }
    EXPECT_GT(hits, 300);
    // Edges and walls within a nail of a pixel's ray may differ.
    EXPECT_LE(wrong, checked / 50) << "first at " << first;

    // Select reads the depth of that picture: the ray cast's point.
    engine->SetSelectionMode(0);
    int picked = 0;
    for (const auto& world : {std::array<double, 3>{50, 30, 15}, std::array<double, 3>{60, 50, 20},
                              std::array<double, 3>{40, 85, 20}})
    {
        const std::array<double, 3> w = Project(world[0], world[1], world[2]);
        const int px = int(w[0]), py = int(w[1]);
        std::array<double, 3> hit{};
        ASSERT_TRUE(RayCast(px + 0.5, py + 0.5, hit));
        Point vertex(0, 0, 0);
        float deviation = 7.0f, moveId = 7.0f;
        const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        ASSERT_TRUE(engine->Select(px, kHeight - 1 - py, vertex, deviation, moveId, matrix)) << world[0];
        const double dx = vertex.x - hit[0], dy = vertex.y - hit[1], dz = vertex.z - hit[2];
        EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 1.0) << world[0] << ", " << world[1];
        EXPECT_FLOAT_EQ(0.0f, deviation) << "no target";
        ++picked;
        // The uncut top reports no move; the slot's floor its move.
        if (world[2] == 20)
        {
            EXPECT_FLOAT_EQ(-1.0f, moveId);
        }
        Point vertex3d, normal;
        bool isCut = true, hasChunk = true;
        ASSERT_TRUE(engine->SelectSurfaceInfo3d(Point(float(hit[0]), float(hit[1]), float(hit[2])), &vertex3d,
                                                &normal, nullptr, nullptr, nullptr, nullptr, &isCut, nullptr,
                                                nullptr, nullptr, &hasChunk, 1.0f));
        EXPECT_EQ(world[2] != 20, isCut);
        if (world[2] == 20)
        {
            EXPECT_NEAR(1.0f, normal.z, 1e-4f);
        }
    }
    EXPECT_EQ(3, picked);
    // Nothing drawn at a corner pixel: false, outputs unchanged.
    Point vertex(5, 6, 7);
    float deviation = 3.0f, moveId = 4.0f;
    ASSERT_TRUE(IsClear(0, kHeight - 1));
    EXPECT_FALSE(engine->Select(0, 0, vertex, deviation, moveId, nullptr));
    EXPECT_FLOAT_EQ(5.0f, vertex.x);
    EXPECT_FLOAT_EQ(3.0f, deviation);
    EXPECT_FALSE(engine->SelectSurfaceInfo3d(Point(-50, -50, 80), nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0f));
}

TEST_P(EngineDraw, MarkersAndDistancesToggleByTheSelectionMode)
{
    MakeScene(GetParam());
    DrawScene();
    const std::array<double, 3> a = Project(50, 50, 20), b = Project(30, 85, 20);
    const int ax = int(a[0]), ay = kHeight - 1 - int(a[1]);
    const int bx = int(b[0]), by = kHeight - 1 - int(b[1]);
    Point vertex;
    float deviation = 0, moveId = 0;
    EXPECT_EQ(1, engine->GetSelectionMode()) << "a fresh engine places markers";
    ASSERT_TRUE(engine->Select(ax, ay, vertex, deviation, moveId, nullptr));
    ASSERT_EQ(1u, engine->GetMeasurementMarkers().size());
    EXPECT_EQ(20.0f, engine->GetMeasurementMarkers()[0].labelDistance);
    ASSERT_TRUE(engine->Select(ax, ay, vertex, deviation, moveId, nullptr));
    EXPECT_TRUE(engine->GetMeasurementMarkers().empty()) << "the same point removes the marker";

    engine->SetSelectionMode(2);
    Ardeval::GetPendingDistance().state = 0;
    ASSERT_TRUE(engine->Select(ax, ay, vertex, deviation, moveId, nullptr));
    EXPECT_TRUE(engine->GetMeasurementDistances().empty());
    EXPECT_EQ(1, Ardeval::GetPendingDistance().state);
    ASSERT_TRUE(engine->Select(bx, by, vertex, deviation, moveId, nullptr));
    ASSERT_EQ(1u, engine->GetMeasurementDistances().size());
    const Ardeval::qnvMeasurementDistance& d = engine->GetMeasurementDistances()[0];
    EXPECT_NEAR(50.0f, d.firstVertex.x, 1.0f);
    EXPECT_NEAR(30.0f, d.secondVertex.x, 1.0f);
    EXPECT_NEAR(1.0f, d.labelDirection.z, 1e-4f) << "the mean of two up normals";

    engine->SetSelectionMode(7);
    ASSERT_TRUE(engine->Select(bx, by, vertex, deviation, moveId, nullptr));
    EXPECT_EQ(1u, engine->GetMeasurementPoints().size());

    // The labels of the elements are drawn into the picture.
    const std::vector<std::uint8_t> before = image;
    DrawScene();
    std::size_t changed = 0;
    for (std::size_t i = 0; i < image.size(); i += 4)
        changed += image[i] != before[i] || image[i + 1] != before[i + 1] || image[i + 2] != before[i + 2];
    EXPECT_GT(changed, 100u);

    engine->SetNoCutHistory(true);
    EXPECT_FALSE(recordingtest::ThrownText([&] { engine->SetSelectionMode(3); }).empty());
    EXPECT_EQ(7, engine->GetSelectionMode());
}

TEST_P(EngineDraw, ToolColoursBlendingAndCollisionMeshes)
{
    MakeScene(GetParam());
    engine->SetDrawMode(2);
    DrawScene();
    // Two tools cut the two slots: their floors take two tool colours. The
    // points lie past the near walls, which hide the slots' middles.
    const std::array<double, 3> s1 = Project(50, 33, 15), s2 = Project(50, 73, 12), top = Project(50, 50, 20);
    const std::uint8_t* c1 = Pixel(int(s1[0]), int(s1[1]));
    const std::uint8_t* c2 = Pixel(int(s2[0]), int(s2[1]));
    const std::uint8_t* ct = Pixel(int(top[0]), int(top[1]));
    const auto same = [](const std::uint8_t* a, const std::uint8_t* b)
    { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; };
    EXPECT_FALSE(same(c1, c2)) << "each tool's cut in its own colour";
    EXPECT_FALSE(same(c1, ct));
    context.WritePng("scene-tool-colours.png");

    // A collision mesh beside the stock is drawn with blending off only.
    misc::qnAutoPointer<cadcam::qnTMesh<float>> box(
        new cadcam::qnTMesh<float>(targetmeshtest::MakeBox({110, 40, 0}, {130, 60, 20}, 4)));
    engine->AddCollisionMesh(box, 0.0f, MATH::Frame<float>());
    engine->SetDrawCollisionMeshes(true);
    DrawScene(false);
    const std::array<double, 3> m = Project(120, 50, 20);
    EXPECT_FALSE(IsClear(int(m[0]), int(m[1])));
    DrawScene(true);
    context.WritePng("scene-blended.png");
    EXPECT_TRUE(IsClear(int(m[0]), int(m[1]))) << "not drawn under blending";
    EXPECT_FALSE(IsClear(int(top[0]), int(top[1]))) << "the stock is drawn in the opaque pass";
}

// Draw mode 3 colours each slot by its operation: two colours of their own,
// neither the uncut top's. The floor points are seen past the slots' near
// walls, as the ray cast through their pixels confirms; the shading varies
// a few steps over a floor, another colour differs by more.
TEST_P(EngineDraw, EachOperationsCutTakesItsOwnColourInDrawMode3)
{
    MakeScene(GetParam());
    engine->SetDrawMode(3);
    ASSERT_EQ(3, engine->GetDrawMode());
    DrawScene();
    const auto floorColour = [&](float x, float y, float z)
    {
        const std::array<double, 3> w = Project(x, y, z);
        std::array<double, 3> hit{};
        EXPECT_TRUE(RayCast(int(w[0]) + 0.5, int(w[1]) + 0.5, hit));
        EXPECT_NEAR(z, hit[2], 0.3) << "the floor is seen at " << x << ", " << y;
        return Rgb(w);
    };
    const std::array<std::uint8_t, 3> c1 = floorColour(50, 33, 15), c2 = floorColour(50, 73, 12);
    const std::array<std::uint8_t, 3> ct = Rgb(Project(50, 50, 20));
    const auto apart = [](const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b)
    {
        int most = 0;
        for (int k = 0; k < 3; ++k)
            most = std::max(most, std::abs(int(a[k]) - int(b[k])));
        return most;
    };
    EXPECT_GT(apart(c1, c2), 60);
    EXPECT_GT(apart(c1, ct), 20) << "the first operation's colour is near the stock's";
    EXPECT_GT(apart(c2, ct), 60);
    // Along each slot's floor the colour stays that operation's.
    for (const float x : {25.0f, 75.0f})
    {
        EXPECT_LE(apart(c1, floorColour(x, 33, 15)), 12) << x;
        EXPECT_LE(apart(c2, floorColour(x, 73, 12)), 12) << x;
    }
    // Mode 0 draws both floors in the one stock colour.
    engine->SetDrawMode(0);
    DrawScene();
    EXPECT_LE(apart(floorColour(50, 33, 15), floorColour(50, 73, 12)), 12);
}

TEST_P(EngineDraw, ToolsAtTheirLastPositionOrTheCustomDisplayTool)
{
    MakeScene(GetParam());
    DrawScene();
    const std::vector<std::uint8_t> plain = image;
    const auto changed = [&](const std::array<double, 3>& w)
    {
        const std::size_t at = (std::size_t(kHeight - 1 - int(w[1])) * kWidth + std::size_t(w[0])) * 4;
        return plain[at] != image[at] || plain[at + 1] != image[at + 1] || plain[at + 2] != image[at + 2];
    };
    // The bull mill's last position is past the stock's end at x 110.
    const std::array<double, 3> last = Project(110, 70, 20);
    engine->SetToolVisibility(true);
    DrawScene();
    EXPECT_TRUE(changed(last)) << "the tool at its last position";
    engine->SetToolVisibility(false);
    DrawScene();
    EXPECT_FALSE(changed(last));
    {
        ScopedSetting<bool> always(&Ardeval::qnvEngineDebug::m_AlwaysDrawTool, true);
        DrawScene();
        EXPECT_TRUE(changed(last)) << "AlwaysDrawTool";
    }
    // Custom draw: the display tool wins over the list; an empty list draws nothing.
    engine->SetToolVisibility(true);
    engine->EnableCustomToolDraw(true);
    std::vector<qnDravikArdeval::DisplayToolEntry> list(1);
    list[0].tool = enginetooltest::EndMill();
    list[0].frame = At(-30, 50, 0);
    engine->SetDisplayTools(list);
    engine->SetDisplayTool(enginetooltest::EndMill());
    engine->SetDisplayToolFrame(At(130, 50, 0));
    DrawScene();
    EXPECT_TRUE(changed(Project(130, 50, 20)));
    EXPECT_FALSE(changed(Project(-30, 50, 20)));
    EXPECT_FALSE(changed(last)) << "custom draw replaces the tools";
}

TEST_P(EngineDraw, FullRedrawAfterRenderAndNoStock)
{
    MakeScene(GetParam());
    DrawScene();
    const std::vector<std::uint8_t> first = image;
    engine->ForceRedraw();
    DrawScene();
    EXPECT_EQ(first, image) << "a full redraw gives the same picture";
    EXPECT_EQ(1u, engine->GetDrawModeStateValue());
    // Without a stock: nothing but the state comes back.
    engine->Reset();
    DrawScene();
    EXPECT_TRUE(IsClear(kWidth / 2, kHeight / 2));
}

INSTANTIATE_TEST_SUITE_P(Models, EngineDraw, ::testing::Values(1, 3));

// The real output, but the stock draws and labels only counted.
class CountingOutput final : public Ardeval::qnvOpenGLOutput
{
public:
    CountingOutput() : qnvOpenGLOutput(nullptr, misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations>())
    {
    }
    bool DrawWorkpiece(misc::qnAutoPointer<Ardeval::qnvWorkpiece>&, RenderCells, qnIProgressHandlerBase*,
                       const Ardeval::qnvStockDrawOptions&) override
    {
        ++workpieceDraws;
        Note('S');
        return true;
    }
    void DrawTurningWorkpiece(Ardeval::qnvWorkpiece&, Ardeval::qnvUpdatedRenderable_RotationalFieldInstance&,
                              float, qnIProgressHandlerBase*) override
    {
        ++turningDraws;
    }
    void DrawLabel(const Point&, const Point&, const Ardeval::qnvLabelStyle&, const std::wstring&) override
    {
        ++labels;
    }
    void DrawMeshList(const ArdevalUtil::qnGLList& list, const Ardeval::qnvColorData& color) override
    {
        Note(color.blue == 255 ? 'T' : 'K');
        qnvOpenGLOutput::DrawMeshList(list, color);
    }
    // What was drawn, with the depth writes and blending it met: "S+" is
    // the stock drawn under depth writes without blending.
    void Note(char what)
    {
        GL::GLboolean mask = 0;
        GL::glGetBooleanv(0x0B72, &mask);
        const bool blend = GL::glIsEnabled(GL::GL_BLEND) != 0;
        const char state = mask && !blend ? '+' : !mask && blend ? '-' : '?';
        if (order.size() < 2 || order[order.size() - 2] != what || order.back() != state)
            order += std::string(1, what) + state;
    }
    int workpieceDraws = 0, turningDraws = 0, labels = 0;
    std::string order;
};

// Only the stock's render groups arrive; nothing is kept.
class DiscardingRenderer final : public ArdevalUtil::qnvAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override {}
    void SetTriangles(std::int32_t, const ArdevalUtil::qnvRenderTriangle*, std::size_t count,
                      const ArdevalUtil::qnvTriangleAttributes*) override
    {
        triangles += count;
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvRenderLine*, std::size_t) override {}
    std::size_t triangles = 0;
};

using EngineDrawScene = EngineDraw;

// The turning view is the view of a stock with all three nail directions
// whose spindle turns; any other stock takes the ordinary stock draw.
TEST_F(EngineDrawScene, TheTurningViewNeedsAllThreeNailDirectionsAndTheSpindleOn)
{
    struct Case
    {
        std::int32_t model, spindle;
        bool turning;
    };
    const Case cases[] = {{3, 1, true}, {3, 0, false}, {2, 1, false}, {2, 0, false}, {1, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("model " + std::to_string(c.model) + " spindle " + std::to_string(c.spindle));
        MakeEngine("", false, false);
        PlaceStock(c.model, 20.0f, 10.0f, kSpacing);
        ASSERT_EQ(c.model, engine->GetDataModel());
        engine->SetTurningSpindleMode(c.spindle);
        auto* output = new CountingOutput();
        engine->GetSceneOutputHolder() = misc::qnAutoPointer<Ardeval::qnv3DOutput>(output);
        DrawScene();
        EXPECT_EQ(c.turning ? 1 : 0, output->turningDraws);
        EXPECT_EQ(c.turning ? 0 : 1, output->workpieceDraws);
    }
}

// The turning intersectors a run leaves behind (the engine's DrawTracePolygon
// keeps them) draw their trace polygons in pure colours without lighting.
TEST_F(EngineDrawScene, TheTurningIntersectorsDrawTheirTracePolygonsUnderTheEngineSetting)
{
    MakeEngine("DrawTracePolygon=1\n", false, false);
    engine->ForceDataModel(3);
    engine->SetPrecision(kSpacing);
    engine->SetStockCylinder(60.0f, 15.0f, Point(0, 0, 0), Point(1, 0, 0), enginetest::kNone,
                             enginetest::kNoneMax);
    engine->SetTurningSpindleMode(1);
    engine->SetTool(enginetooltest::ToolPointer(new cadcam::qnRoundTurningTool()), 1);
    // The insert's centre (radius 5) in the plane y = 0: a groove to radius 7.
    const std::array<std::array<float, 2>, 4> path{{{50, 22}, {50, 12}, {20, 12}, {20, 22}}};
    for (std::size_t k = 0; k + 1 < path.size(); ++k)
        engine->Cut(At(path[k][0], 0, path[k][1]), At(path[k + 1][0], 0, path[k + 1][1]));
    engine->OnSimulationEnded();
    auto* three = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(engine->GetWorkpiece());
    ASSERT_NE(nullptr, three);
    Ardeval::qnvExtFieldIntersectionStructure* single = three->GetExtFieldStructures().GetSingle();
    ASSERT_NE(nullptr, single);
    const std::size_t intersectors = single->GetTurningIntersectorMap().GetEntryCount();
    ASSERT_GT(intersectors, 0u) << "the run keeps its intersectors";

    const auto traceColoured = [&]
    {
        std::size_t n = 0;
        for (std::size_t i = 0; i < image.size(); i += 4)
        {
            const std::uint8_t r = image[i], g = image[i + 1], b = image[i + 2];
            n += b == 0 && ((r == 255 && g == 255) || (r == 255 && g == 0) || (r == 0 && g == 255));
        }
        return n;
    };
    DrawScene();
    const std::size_t shown = traceColoured();
    const std::vector<std::uint8_t> withTrace = image;
    EXPECT_GT(shown, 20u);
    {
        ScopedSetting<bool> off(&Ardeval::qnvEngineDebug::m_DrawTracePolygon, false);
        DrawScene();
        EXPECT_EQ(0u, traceColoured());
        EXPECT_NE(withTrace, image);
    }
    EXPECT_EQ(intersectors, single->GetTurningIntersectorMap().GetEntryCount()) << "drawing keeps them";
    {
        // The turning section's setting of the same name does not draw them.
        ScopedSetting<bool> off(&Ardeval::qnvEngineDebug::m_DrawTracePolygon, false);
        Ardeval::qnvEngineDebug::GetInstance()->m_turning.m_DrawTracePolygon.value = true;
        DrawScene();
        Ardeval::qnvEngineDebug::GetInstance()->m_turning.m_DrawTracePolygon.value = false;
        EXPECT_EQ(0u, traceColoured());
    }
    DrawScene();
    EXPECT_EQ(shown, traceColoured()) << "the same polygons again";
    context.WritePng("scene-trace-polygons.png");
}

// Under the caller's blending the opaque elements come first with depth
// writes, then the others without; an alpha of 254 is not opaque.
TEST_F(EngineDrawScene, AStockOfAlpha254IsDrawnAfterTheOpaqueTargetAndTools)
{
    MakeScene(1);
    ASSERT_EQ(0, engine->SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(
                                       targetmeshtest::MakeBox({10, 10, 0}, {90, 90, 18}, 2))),
                                   false));
    engine->SetTargetVisibility(true, -1);
    engine->SetTargetColor(0.0f, 0.0f, 1.0f, 1.0f, -1);
    engine->SetToolColor(Point(1, 0, 0), Point(1, 0, 0), Point(1, 0, 0), Point(1, 0, 0), 1.0f);
    engine->SetToolVisibility(true);
    struct Case
    {
        float alpha;
        bool blend;
        const char* order;
    };
    // One pass without blending keeps the caller's state for all three.
    const Case cases[] = {
        {254.0f / 255.0f, true, "T+K+S-"}, {1.0f, true, "S+T+K+"}, {254.0f / 255.0f, false, "S+T+K+"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.alpha) + (c.blend ? " blended" : " one pass"));
        engine->SetMeshColor(0.8f, 0.8f, 0.8f, c.alpha);
        float r = 0, g = 0, b = 0, a = 0;
        engine->GetMeshColor(r, g, b, a);
        EXPECT_FLOAT_EQ(c.alpha, a);
        auto* output = new CountingOutput();
        engine->GetSceneOutputHolder() = misc::qnAutoPointer<Ardeval::qnv3DOutput>(output);
        DrawScene(c.blend);
        EXPECT_EQ(c.order, output->order);
    }
}

// A render into a caller's renderer leaves the GL path's groups behind: the
// next Draw redraws every sub-volume and says so, the one after it does not.
TEST_P(EngineDraw, TheFirstDrawAfterARenderIsAFullRedraw)
{
    MakeEngine("ShowDebugMessages=1\n", false, false);
    PlaceStock(GetParam(), 20.0f, 10.0f, kSpacing);
    engine->SetTool(enginetooltest::EndMill(), 1);
    engine->Cut(At(-10, 10, 8), At(30, 10, 8));
    engine->OnSimulationEnded();
    settingstest::DebugCapture capture;
    const auto redrawLines = [&]
    {
        int full = 0, done = 0;
        for (const std::string& line : diagtest::DebugLineTexts(capture.Text()))
        {
            full += line == "Full stock redraw";
            const std::string head = "Full stock redraw done in ";
            done += line.compare(0, head.size(), head) == 0 && line.size() > head.size() + 2 &&
                    line.compare(line.size() - 2, 2, " s") == 0;
        }
        return std::make_pair(full, done);
    };
    DrawScene();
    const std::vector<std::uint8_t> drawn = image;
    DrawScene();
    capture.Clear();
    DrawScene();
    EXPECT_EQ(std::make_pair(0, 0), redrawLines()) << "nothing changed";
    DiscardingRenderer renderer;
    engine->Render(&renderer);
    EXPECT_GT(renderer.triangles, 0u);
    capture.Clear();
    DrawScene();
    EXPECT_EQ(std::make_pair(1, 1), redrawLines());
    EXPECT_EQ(drawn, image) << "the full redraw draws the same stock";
    capture.Clear();
    DrawScene();
    EXPECT_EQ(std::make_pair(0, 0), redrawLines());
}

TEST(EngineDrawAbort, AnAbortInsideTheDrawingKeepsTheStacksAndReturns)
{
    qnOffscreenGLContext context(64, 64);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    Ardeval::qnvEngine engine;
    engine.ForceDataModel(1);
    engine.SetPrecision(1.0f);
    engine.SetStockCube(Point(0, 0, 0), Point(10, 10, 5), enginetest::kNone, enginetest::kNoneMax);
    engine.SetShowGougeLabels(true);
    struct Aborting final : qnDravikArdevalProgressHandler
    {
        bool IsAborted() override { return true; }
        void SetAborted(bool) override {}
        void SetStepCount(std::uint32_t) override {}
        std::uint32_t SetPos(std::uint32_t p) override { return p; }
        std::uint32_t Step(std::uint32_t c) override { return c; }
        void Reset() override {}
    } handler;
    engine.SetProgressHandler(&handler);
    const GLStateSnapshot before = GLStateSnapshot::Take();
    EXPECT_NO_THROW(engine.Draw());
    EXPECT_TRUE(before == GLStateSnapshot::Take());
    engine.SetProgressHandler(nullptr);
}

// Without the lock (another thread holds it, no refined results to show)
// Draw leaves the queued display lists; the next Draw that locks deletes them.
TEST(EngineDrawLock, QueuedListsWaitForADrawThatHoldsTheLock)
{
    qnOffscreenGLContext context(32, 32);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock glLock;
    Ardeval::qnvEngine engine;
    Ardeval::StockRefine& refine = *engine.GetStockRefine();
    enginetest::StartIdleWorker(refine);
    const std::uint32_t list = GL::glGenLists(1);
    GL::glNewList(list, GL::GL_COMPILE);
    GL::glEndList();
    ASSERT_TRUE(GL::glIsList(list));
    engine.GetDeferredRenderOperations().displayListNames.push_back(list);
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, release = false;
    std::thread holder(
        [&]
        {
            Ardeval::StockRefine::ScopedLock lock = refine.LockForEngineCall();
            std::unique_lock<std::mutex> guard(mutex);
            held = true;
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
        });
    {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait(guard, [&] { return held; });
    }
    engine.Draw();
    EXPECT_TRUE(GL::glIsList(list)) << "no clean-up without the lock";
    {
        std::lock_guard<std::mutex> guard(mutex);
        release = true;
    }
    changed.notify_all();
    holder.join();
    engine.Draw();
    EXPECT_FALSE(GL::glIsList(list));
    refine.StopAutoRefine();
}
} // namespace engine_draw_test
