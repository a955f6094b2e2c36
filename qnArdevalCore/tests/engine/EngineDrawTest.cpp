// The whole scene drawn by Draw into an OSMesa context under a tilted
// perspective view with lighting, checked by pixels against a ray cast
// through the stock's nails, the caller's GL state read back unchanged, and
// Select picking the point the ray cast finds under a pixel.
#include "../DiagnosticsTestSupport.h"
#include "../ScopedSettingSupport.h"
#include "../SettingsTestSupport.h"
#include "RecordingTestSupport.h"
#include "RefinePassDouble.h"
#include "TargetMeshTestSupport.h"
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnAbortedOperationException.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvDrawLabelsHandler.h>
#include <qnArdevalCore/rendering/qnvMeasurementElements.h>
#include <qnArdevalCore/rendering/qnvColorScheme.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvZooming.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <qnArdevalUtil/qnGLDefines.h>
#include <qnArdevalUtil/qnGLContextIdentity.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLPlatform.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>
#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>

#include <tools/qnTypedRevolvedTools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <atomic>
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
    void MakeScene(std::int32_t model, const std::string& settings = std::string())
    {
        MakeEngine(settings, false, false);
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
        GL::gluPerspective(40.0, double(kWidth) / kHeight, 10.0, 600.0 * eyeDistance);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        const double k = eyeDistance;
        GL::CallGluLookAt(50.0 + k * 120.0, 50.0 - k * 120.0, 5.0 + k * 155.0, 50.0, 50.0, 5.0, 0.0, 0.0, 1.0);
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
    // The top of nail (i, j): the 3-axis height, or the end of the highest
    // interval of the Z nail; false off the grid or for an empty nail.
    bool NailTop(int i, int j, float& top) const
    {
        const int n = int(std::lround(100.0f / kSpacing)) + 1;
        if (i < 0 || j < 0 || i >= n || j >= n)
            return false;
        if (auto* field = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(engine->GetWorkpiece()))
        {
            top = field->GetNailHeight(i, j);
            return true;
        }
        auto* three = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(engine->GetWorkpiece());
        const Ardeval::qnvSurfaceElementList* nail = three->GetZNailAt(float(i) + 0.5f, float(j) + 0.5f);
        if (nail == nullptr || nail->size() < 2)
            return false;
        top = nail->back().height;
        return true;
    }
    // The ray through a window point from the near plane: its first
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

    // A window point pixels from the anchor along its projected direction.
    std::array<double, 3> Along(const Point& anchor, const Point& direction, double pixels) const
    {
        const std::array<double, 3> a = Project(anchor.x, anchor.y, anchor.z);
        const std::array<double, 3> b =
            Project(anchor.x + direction.x, anchor.y + direction.y, anchor.z + direction.z);
        std::array<double, 3> d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        return std::array<double, 3>{a[0] + d[0] / length * pixels, a[1] + d[1] / length * pixels,
                                     a[2] + d[2] / length * pixels};
    }
    // A label box in the window from its lower left corner and its text:
    // lines end at ';', 8 pixels a character, 13 a line, the margin all
    // round; {x0, y0, x1, y1}, or all zero for a text without a line.
    static std::array<double, 4> LabelRect(const std::array<double, 3>& lowerLeft, const std::wstring& text,
                                           const Ardeval::qnvLabelStyle& style)
    {
        int lines = 0;
        std::size_t longest = 0, start = 0;
        for (std::size_t end = text.find(L';'); end != std::wstring::npos; end = text.find(L';', start))
        {
            ++lines;
            longest = std::max(longest, end - start);
            start = end + 1;
        }
        if (lines == 0)
            return {0, 0, 0, 0};
        const double width = double(longest) * 8.0 + 2.0 * style.margin;
        const double height = lines * 13.0 - 5.0 + 2.0 * style.margin;
        return {lowerLeft[0], lowerLeft[1], lowerLeft[0] + width, lowerLeft[1] + height};
    }

    // Select at the pixel of a world point of the picture just drawn.
    void PickAt(float x, float y, float z)
    {
        const std::array<double, 3> w = Project(x, y, z);
        Point vertex;
        float deviation = 0, moveId = 0;
        EXPECT_TRUE(engine->Select(int(w[0]), kHeight - 1 - int(w[1]), vertex, deviation, moveId, nullptr))
            << x << ", " << y;
    }
    // Two measurement points (mode 7), a distance (mode 2) and the zoom box
    // being picked (mode 3, which stays) from the picture just drawn.
    const Ardeval::qnvMeasurementZoomBox& PickMeasurementsAndZoomBox()
    {
        engine->SetSelectionMode(7);
        PickAt(40, 90, 20);
        PickAt(75, 12, 20);
        engine->SetSelectionMode(2);
        Ardeval::GetPendingDistance().state = 0;
        PickAt(15, 50, 20);
        PickAt(85, 50, 20);
        engine->SetSelectionMode(3);
        PickAt(5, 5, 20);
        PickAt(95, 95, 20);
        return engine->GetZooming()->GetZoomBoxes()[engine->GetZooming()->GetLevelCount()];
    }
    // The zoom box's edges, at their middles, against the picture drawn
    // without it: blended or opaque, its white lifts every channel; blue,
    // the top's weakest, by a fifth of what it lacks at least. Middles the
    // caller skips are left out; returns how many were looked at.
    int ExpectZoomBoxEdges(const Ardeval::qnvMeasurementZoomBox& box, const std::vector<std::uint8_t>& withoutBox,
                           const std::function<bool(double, double)>& skip = nullptr)
    {
        const Point lo = box.leftBottom, hi = box.rightTop;
        const std::array<std::array<float, 2>, 4> middles{{{0.5f * (lo.x + hi.x), lo.y},
                                                            {hi.x, 0.5f * (lo.y + hi.y)},
                                                            {0.5f * (lo.x + hi.x), hi.y},
                                                            {lo.x, 0.5f * (lo.y + hi.y)}}};
        int edges = 0;
        for (const auto& m : middles)
        {
            const std::array<double, 3> w = Project(m[0], m[1], std::max(lo.z, hi.z));
            if (skip && skip(w[0], w[1]))
                continue;
            bool drawn = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const std::uint8_t* now = Pixel(int(w[0]) + dx, int(w[1]) + dy);
                    const std::uint8_t* was =
                        &withoutBox[(std::size_t(kHeight - 1 - (int(w[1]) + dy)) * kWidth + std::size_t(int(w[0]) + dx)) *
                                    4];
                    bool lifted = int(now[2]) - int(was[2]) >= (255 - int(was[2])) / 5 - 1 && was[2] < 200;
                    for (int c = 0; c < 3; ++c)
                        lifted = lifted && now[c] >= was[c];
                    drawn = drawn || lifted;
                }
            EXPECT_TRUE(drawn) << "zoom box edge at " << m[0] << ", " << m[1];
            ++edges;
        }
        return edges;
    }

    // The eye's distance from the view's centre, in units of the usual one.
    double eyeDistance = 1.0;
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
    context.WritePng(GetParam() == 1 ? "scene-stock-3axis.png" : "scene-stock-3dir.png");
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
    // A marker nearer than precision / 10 to the pick goes; one a little
    // farther stays and the pick adds a second.
    const float limit = engine->GetPrecision() / 10.0f;
    for (const float share : {0.9f, 1.1f})
    {
        SCOPED_TRACE(share);
        engine->GetMeasurementMarkers().clear();
        ASSERT_TRUE(engine->Select(ax, ay, vertex, deviation, moveId, nullptr));
        ASSERT_EQ(1u, engine->GetMeasurementMarkers().size());
        engine->GetMeasurementMarkers()[0].vertex.y += share * limit;
        ASSERT_TRUE(engine->Select(ax, ay, vertex, deviation, moveId, nullptr));
        EXPECT_EQ(share < 1.0f ? 0u : 2u, engine->GetMeasurementMarkers().size());
    }
    engine->GetMeasurementMarkers().clear();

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
    context.WritePng("scene-slot-colours.png");

    // A collision mesh beside the stock is drawn with blending off only.
    misc::qnAutoPointer<cadcam::qnTMesh<float>> box(
        new cadcam::qnTMesh<float>(targetmeshtest::MakeBox({110, 40, 0}, {130, 60, 20}, 4)));
    engine->AddCollisionMesh(box, 0.0f, MATH::Frame<float>());
    engine->SetDrawCollisionMeshes(true);
    DrawScene(false);
    const std::array<double, 3> m = Project(120, 50, 20);
    const std::array<std::uint8_t, 3> white{255, 255, 255};
    EXPECT_EQ(white, Rgb(m)) << "the collision mesh's top";
    DrawScene(true);
    context.WritePng("scene-slots-blended.png");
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

// The target in front of the stock shows its own colour under the light;
// a section plane through the stock's middle closes the cut with its cap,
// whose translucent red blends with what lies behind it.
TEST_P(EngineDraw, TheTargetAndTheSectionCapShowTheirColours)
{
    MakeScene(GetParam());
    ASSERT_EQ(0, engine->SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(
                                       targetmeshtest::MakeBox({20, -40, 0}, {40, -20, 15}, 2))),
                                   false));
    engine->SetTargetVisibility(true, -1);
    engine->SetTargetColor(0.0f, 0.0f, 1.0f, 1.0f, -1);
    DrawScene();
    // The top faces the light: full blue.
    const std::array<std::uint8_t, 3> blue{0, 0, 255};
    EXPECT_EQ(blue, Rgb(Project(30, -30, 15)));
    EXPECT_EQ(blue, Rgb(Project(22, -38, 15)));
    engine->SetTargetVisibility(false, -1);
    DrawScene();
    EXPECT_TRUE(IsClear(int(Project(30, -30, 15)[0]), int(Project(30, -30, 15)[1])));

    // The plane keeps y >= 50: the cut face at y = 50 looks at the eye.
    engine->SetSectionPlane(Point(0, 1, 0), -50.0f, true);
    std::vector<std::array<double, 3>> face;
    for (const float x : {10.0f, 50.0f, 90.0f})
        for (const float z : {4.0f, 10.0f, 16.0f})
            face.push_back(Project(x, 50, z));
    engine->SetSectionOutput(Point(230.0f / 255, 51.0f / 255, 51.0f / 255), 128.0f / 255, false, true);
    DrawScene(true);
    std::vector<std::array<std::uint8_t, 3>> open;
    for (const auto& w : face)
        open.push_back(Rgb(w));
    engine->SetSectionOutput(Point(230.0f / 255, 51.0f / 255, 51.0f / 255), 128.0f / 255, true, true);
    DrawScene(true);
    context.WritePng("scene-cap.png");
    for (std::size_t k = 0; k < face.size(); ++k)
    {
        const std::array<std::uint8_t, 3> c = Rgb(face[k]);
        SCOPED_TRACE(std::to_string(k) + ": " + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
                     std::to_string(c[2]) + " over " + std::to_string(open[k][0]) + ", " +
                     std::to_string(open[k][1]) + ", " + std::to_string(open[k][2]));
        // Red over what lies behind, half and half: red rises, green and blue
        // fall from the open face's, and red leads by far.
        EXPECT_GT(int(c[0]), int(c[1]) + 40);
        EXPECT_LE(std::abs(int(c[1]) - int(c[2])), 20);
        EXPECT_NE(open[k], c);
    }
}

// The measurement points' and the distance's label boxes, the distance's
// dimension line and the zoom box being picked, found in the picture where
// their slots put them: a label box's lower left corner lies its leader's
// length from the projected anchor along the projected label direction,
// its size follows from its text's lines and longest line.
TEST_P(EngineDraw, LabelBoxesTheDimensionAndTheZoomBoxLieWhereTheirSlotsPutThem)
{
    MakeScene(GetParam());
    DrawScene();
    const Ardeval::qnvMeasurementZoomBox& box = PickMeasurementsAndZoomBox();
    ASSERT_EQ(2u, engine->GetMeasurementPoints().size());
    ASSERT_EQ(1u, engine->GetMeasurementDistances().size());
    ASSERT_NE(Ardeval::qnvMeasurementZoomBox::kUnset, box.rightTop.x);

    // Opaque boxes of colours of their own, no shadow.
    Ardeval::qnvDrawLabelsHandler& labels = engine->GetLabelsHandler();
    const auto opaque = [&](int kind, std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        Ardeval::qnvLabelStyle style = labels.GetStyle(kind);
        const std::uint8_t back[4] = {r, g, b, 0}, text[4] = {250, 250, 0, 0};
        std::copy(back, back + 4, style.backgroundColor);
        std::copy(text, text + 4, style.textColor);
        style.blend = false;
        style.shadow = false;
        labels.SetStyle(kind, style);
        return style;
    };
    const Ardeval::qnvLabelStyle pointStyle = opaque(Ardeval::qnvDrawLabelsHandler::kSurfacePointStyle, 40, 200, 90);
    const Ardeval::qnvLabelStyle distanceStyle = opaque(Ardeval::qnvDrawLabelsHandler::kDistanceStyle, 200, 60, 160);
    engine->SetSelectionMode(1);
    DrawScene();
    const std::vector<std::uint8_t> withoutBox = image;
    engine->SetSelectionMode(3);
    DrawScene();
    context.WritePng("scene-labels.png");

    const auto is = [&](double x, double y, const std::uint8_t* c)
    {
        const std::uint8_t* p = Pixel(int(x), int(y));
        return p[0] == c[0] && p[1] == c[1] && p[2] == c[2];
    };
    // The box from its lower left corner in the window and its text: lines
    // end at ';', 8 pixels a character, 13 a line, the margin all round.
    const auto expectBox = [&](const std::array<double, 3>& lowerLeft, const std::wstring& text,
                               const Ardeval::qnvLabelStyle& style, const std::string& what)
    {
        SCOPED_TRACE(what);
        const std::array<double, 4> rect = LabelRect(lowerLeft, text, style);
        ASSERT_GT(rect[2], rect[0]);
        const double x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
        const std::uint8_t* back = style.backgroundColor;
        // The four corners inside the margin, and outside the box beyond them.
        EXPECT_TRUE(is(x0 + 3, y0 + 3, back));
        EXPECT_TRUE(is(x1 - 3, y0 + 3, back));
        EXPECT_TRUE(is(x0 + 3, y1 - 3, back));
        EXPECT_TRUE(is(x1 - 3, y1 - 3, back));
        EXPECT_FALSE(is(x1 + 4, y1 + 4, back));
        EXPECT_FALSE(is(x0 - 4, y1 + 4, back));
        EXPECT_FALSE(is(x1 + 4, y0 + 4, back));
        // Its text inside.
        const std::uint8_t* ink = style.textColor;
        int inked = 0;
        for (double y = y0 + style.margin; y < y1 - style.margin; y += 1.0)
            for (double x = x0 + style.margin; x < x1 - style.margin; x += 1.0)
                inked += is(x, y, ink);
        EXPECT_GT(inked, 20);
    };
    const auto along = [&](const Point& anchor, const Point& direction, double pixels)
    { return Along(anchor, direction, pixels); };
    int k = 0;
    for (const Ardeval::qnvMeasurementPoint& point : engine->GetMeasurementPoints())
        expectBox(along(point.vertex, point.labelDirection, pointStyle.leaderLength),
                  labels.BuildSurfacePointLabel(point, engine->GetSimulationList()), pointStyle,
                  "point " + std::to_string(k++));

    // The distance: both ends lifted by the leader along the mean normal,
    // the dimension line between them, the box centred on its middle.
    const Ardeval::qnvMeasurementDistance& distance = engine->GetMeasurementDistances()[0];
    const std::array<double, 3> w1 = along(distance.firstVertex, distance.labelDirection, distanceStyle.leaderLength);
    const std::array<double, 3> w2 = along(distance.secondVertex, distance.labelDirection, distanceStyle.leaderLength);
    const std::array<double, 3> q1 = Unproject(w1[0], w1[1], w1[2]), q2 = Unproject(w2[0], w2[1], w2[2]);
    const std::array<double, 3> middle = Project(0.5 * (q1[0] + q2[0]), 0.5 * (q1[1] + q2[1]), 0.5 * (q1[2] + q2[2]));
    const Point a = distance.firstVertex, b = distance.secondVertex;
    const std::wstring text = labels.BuildDistanceLabel(
        std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)));
    std::size_t longest = 0, start = 0;
    for (std::size_t end = text.find(L';'); end != std::wstring::npos; end = text.find(L';', start))
    {
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    expectBox({middle[0] - double(longest) * 4.0, middle[1], middle[2]}, text, distanceStyle, "distance");
    const auto inkNear = [&](const std::array<double, 3>& w)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (is(w[0] + dx, w[1] + dy, distanceStyle.textColor))
                    return true;
        return false;
    };
    for (const double t : {0.1, 0.25, 0.75, 0.9})
    {
        EXPECT_TRUE(inkNear({w1[0] + t * (w2[0] - w1[0]), w1[1] + t * (w2[1] - w1[1]), 0.0})) << "dimension at " << t;
        const std::array<double, 3> p1 = along(distance.firstVertex, distance.labelDirection, 3.0 + t * 27.0);
        EXPECT_TRUE(inkNear(p1)) << "first extension line at " << t;
    }

    // The zoom box's edges, drawn in mode 3 only.
    EXPECT_EQ(4, ExpectZoomBoxEdges(box, withoutBox));
}

// The whole scene in one picture, set up through the public interface: two
// slots of two tools in two operations; one target shown, a box before the
// stock and twenty blocks across the slots' floors, each a gouge of its own
// with its label; a collision mesh with its drawing on; a section plane
// with its cap; two measurement points, a distance and a zoom box being
// picked. Drawn without and with blending and in draw modes 0, 2 and 3,
// each element shows where it belongs, and the caller's state comes back
// (DrawScene).
TEST_P(EngineDraw, TheWholeSceneInOnePicture)
{
    MakeScene(GetParam());
    misc::qnAutoPointer<cadcam::qnTMesh<float>> target(new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Millimeters));
    targetmeshtest::AddBox(*target, {20, -40, 0}, {40, -20, 15}, 2);
    // The slots' floors lie at 15 and 12: each block reaches a millimetre above.
    for (int k = 0; k < 10; ++k)
    {
        const double x = 1.0 + 10.0 * k;
        targetmeshtest::AddBox(*target, {x, 27, 5}, {x + 3, 33, 16}, 1);
        targetmeshtest::AddBox(*target, {x, 67, 5}, {x + 3, 73, 13}, 1);
    }
    target->RecalculateNormals();
    ASSERT_EQ(0, engine->SetTarget(target, false));
    engine->SetTargetVisibility(true, -1);
    engine->SetTargetColor(0.0f, 0.0f, 1.0f, 1.0f, -1);
    std::vector<ArdevalUtil::GougeReport> gouges;
    engine->GetGougeList(gouges);
    ASSERT_EQ(20u, gouges.size());
    misc::qnAutoPointer<cadcam::qnTMesh<float>> obstacle(
        new cadcam::qnTMesh<float>(targetmeshtest::MakeBox({110, 40, 0}, {130, 60, 20}, 4)));
    engine->AddCollisionMesh(obstacle, 0.0f, MATH::Frame<float>());
    engine->SetDrawCollisionMeshes(true);
    engine->SetToolColor(Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Point(1, 1, 0), 1.0f);
    // The plane keeps x <= 97: its cap faces the eye on the right.
    engine->SetSectionPlane(Point(-1, 0, 0), 97.0f, true);
    engine->SetSectionOutput(Point(230.0f / 255, 51.0f / 255, 51.0f / 255), 128.0f / 255, true, true);
    Ardeval::qnvDrawLabelsHandler& labels = engine->GetLabelsHandler();
    Ardeval::qnvLabelStyle gougeStyle = labels.GetStyle(Ardeval::qnvDrawLabelsHandler::kGougeStyle);
    const std::uint8_t back[4] = {30, 210, 190, 0}, ink[4] = {250, 250, 0, 0};
    std::copy(back, back + 4, gougeStyle.backgroundColor);
    std::copy(ink, ink + 4, gougeStyle.textColor);
    gougeStyle.blend = false;
    gougeStyle.shadow = false;
    labels.SetStyle(Ardeval::qnvDrawLabelsHandler::kGougeStyle, gougeStyle);

    DrawScene();
    // The gouge labels' boxes, each above its gouge; a later box hides an
    // earlier one, so only the corners no later box covers are looked at.
    std::vector<std::array<double, 4>> rects;
    for (const ArdevalUtil::GougeReport& g : gouges)
        rects.push_back(LabelRect(Along(Point(g.position[0], g.position[1], g.position[2]), Point(0, 0, 1),
                                        gougeStyle.leaderLength),
                                  labels.BuildGougeLabel(g, 0.0f), gougeStyle));
    const auto inside = [](const std::array<double, 4>& r, double x, double y)
    { return x >= r[0] - 1 && x <= r[2] + 1 && y >= r[1] - 1 && y <= r[3] + 1; };
    const auto coveredAfter = [&](std::size_t k, double x, double y)
    {
        for (std::size_t m = k + 1; m < rects.size(); ++m)
            if (inside(rects[m], x, y))
                return true;
        return false;
    };
    const auto coveredByAny = [&](double x, double y)
    {
        for (const auto& r : rects)
            if (inside(r, x, y))
                return true;
        return false;
    };
    const Ardeval::qnvMeasurementZoomBox& box = PickMeasurementsAndZoomBox();
    ASSERT_EQ(2u, engine->GetMeasurementPoints().size());
    ASSERT_EQ(1u, engine->GetMeasurementDistances().size());
    ASSERT_NE(Ardeval::qnvMeasurementZoomBox::kUnset, box.rightTop.x);
    // The labels and the tool go on once the picks are made: the labels'
    // boxes and the holder would hide the stock from a pick.
    engine->SetShowGougeLabels(true);
    engine->SetToolVisibility(true);
    engine->SetSelectionMode(1);
    DrawScene();
    const std::vector<std::uint8_t> withoutBox = image;
    engine->SetSelectionMode(3);
    DrawScene();
    context.WritePng(GetParam() == 1 ? "scene-3axis.png" : "scene-3dir.png");

    const auto is = [&](double x, double y, const std::uint8_t* c)
    {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return false;
        const std::uint8_t* p = Pixel(int(x), int(y));
        return p[0] == c[0] && p[1] == c[1] && p[2] == c[2];
    };
    int corners = 0, labelled = 0;
    for (std::size_t k = 0; k < rects.size(); ++k)
    {
        const std::array<double, 4>& r = rects[k];
        ASSERT_GT(r[2], r[0]);
        int seen = 0;
        for (const double x : {r[0] + 3, r[2] - 3})
            for (const double y : {r[1] + 3, r[3] - 3})
                if (!coveredAfter(k, x, y) && x >= 0 && y >= 0 && x < kWidth && y < kHeight)
                {
                    EXPECT_TRUE(is(x, y, back)) << "gouge label " << k << " at " << x << ", " << y;
                    ++seen;
                }
        corners += seen;
        labelled += seen > 0;
    }
    EXPECT_GE(labelled, 10) << "labels with a corner in sight";
    EXPECT_GE(corners, 20);
    // The last label, on top of all: its text inside.
    {
        const std::array<double, 4>& r = rects.back();
        int inked = 0;
        for (double y = r[1] + gougeStyle.margin; y < r[3] - gougeStyle.margin; y += 1.0)
            for (double x = r[0] + gougeStyle.margin; x < r[2] - gougeStyle.margin; x += 1.0)
                inked += is(x, y, ink);
        EXPECT_GT(inked, 20);
    }

    // The target's box before the stock, its top full blue; the collision
    // mesh's top white; the tool's flute, shaft and holder in their colours
    // at the bull mill's last position, x 110.
    const std::array<std::uint8_t, 3> blue{0, 0, 255}, white{255, 255, 255};
    EXPECT_EQ(blue, Rgb(Project(30, -30, 15)));
    EXPECT_EQ(white, Rgb(Project(120, 50, 20)));
    const double ex = 170.0 - 110.0, ey = -70.0 - 70.0, el = std::sqrt(ex * ex + ey * ey);
    struct Part
    {
        double z;
        bool red, green, blue;
    };
    for (const Part& part : {Part{20, true, false, false}, Part{38, false, true, false}, Part{90, true, true, false}})
    {
        const std::array<double, 3> w = Project(110.0 + 4.0 * ex / el, 70.0 + 4.0 * ey / el, part.z);
        if (coveredByAny(w[0], w[1]))
            continue;
        const std::array<std::uint8_t, 3> rgb = Rgb(w);
        const bool on[3] = {part.red, part.green, part.blue};
        for (int c = 0; c < 3; ++c)
            if (on[c])
                EXPECT_GT(int(rgb[c]), 100) << "tool at z " << part.z;
            else
                EXPECT_EQ(0, int(rgb[c])) << "tool at z " << part.z;
    }
    // The zoom box's edges that no label hides.
    EXPECT_GE(ExpectZoomBoxEdges(box, withoutBox, coveredByAny), 1);

    // Draw mode 2: the two slots' floors in two tool colours, between the
    // blocks; mode 3 the same by operation.
    const auto floors = [&]
    {
        const std::array<std::uint8_t, 3> a = Rgb(Project(50, 33, 15)), b = Rgb(Project(50, 73, 12));
        int most = 0;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(a[c]) - int(b[c])));
        return most;
    };
    engine->SetDrawMode(2);
    DrawScene();
    EXPECT_GT(floors(), 20) << "each tool's cut in its own colour";
    if (GetParam() == 1)
        context.WritePng("scene-tool-colours.png");
    engine->SetDrawMode(3);
    DrawScene();
    EXPECT_GT(floors(), 60) << "each operation's cut in its own colour";
    engine->SetDrawMode(0);

    // Blended: the cap at x = 97 turns its face redder than the open cut;
    // the collision mesh is left out.
    std::vector<std::array<double, 3>> face;
    for (const float y : {5.0f, 12.0f, 20.0f})
        for (const float z : {4.0f, 8.0f, 14.0f})
        {
            const std::array<double, 3> w = Project(97, y, z);
            if (!coveredByAny(w[0], w[1]))
                face.push_back(w);
        }
    engine->SetSectionOutput(Point(230.0f / 255, 51.0f / 255, 51.0f / 255), 128.0f / 255, false, true);
    DrawScene(true);
    std::vector<std::array<std::uint8_t, 3>> open;
    for (const auto& w : face)
        open.push_back(Rgb(w));
    engine->SetSectionOutput(Point(230.0f / 255, 51.0f / 255, 51.0f / 255), 128.0f / 255, true, true);
    DrawScene(true);
    if (GetParam() == 1)
        context.WritePng("scene-blended.png");
    EXPECT_FALSE(Rgb(Project(120, 50, 20)) == white) << "no collision mesh under blending";
    int caps = 0;
    for (std::size_t k = 0; k < face.size(); ++k)
    {
        const std::array<std::uint8_t, 3> c = Rgb(face[k]), o = open[k];
        EXPECT_GT(int(c[0]) - int(c[1]), int(o[0]) - int(o[1]) + 20) << "cap at point " << k;
        EXPECT_LE(std::abs(int(c[1]) - int(c[2])), 20) << "cap at point " << k;
        ++caps;
    }
    EXPECT_GE(caps, 3);
}

INSTANTIATE_TEST_SUITE_P(Models, EngineDraw, ::testing::Values(1, 3));

using EngineSelection = EngineDraw;

// A fresh engine places markers; with the point-matching diagnostic on it
// starts in mode 0, which only reports.
TEST_F(EngineSelection, AFreshEngineIsInMode1OrWithPointMatchingDebugInMode0)
{
    MakeEngine("", false, false);
    EXPECT_EQ(1, engine->GetSelectionMode());
    MakeEngine("PointMatchingDebug=1\n", false, false);
    EXPECT_EQ(0, engine->GetSelectionMode());
}

// The picking oracle on the 3-axis stock: under 50 pixels that see a flat
// nail top, the ray through the pixel's window point (its lower left
// corner, where the pick unprojects its depth) first meets material in one
// nail's column at its top (brute force along the ray over the nails it
// passes); the selected vertex is that nail's top point, within one pixel's
// size there. The pick snaps to the nail nearest its point, so the eye
// stands back until a pixel spans more than a nail. The three-direction stock's surface points mix the ends of
// nails of three directions; its picks are checked against the ray cast in
// TheCutStockDrawsWhereTheRayCastFindsItAndSelectPicksIt.
TEST_F(EngineSelection, TheSelectedVertexIsTheTopOfTheNailTheRayMeetsWithinAPixel)
{
    MakeScene(1);
    eyeDistance = 3.5;
    DrawScene();
    engine->SetSelectionMode(0);
    int picked = 0;
    for (int py = 300; py < 470 && picked < 50; py += 9)
        for (int px = 430; px < 600 && picked < 50; px += 11)
        {
            std::array<double, 3> hit{};
            if (!RayCast(px, py, hit))
                continue;
            const int i = int(std::lround(hit[0] / kSpacing)), j = int(std::lround(hit[1] / kSpacing));
            float top = 0.0f;
            // A top crossing (not a wall) amid nails of the same height.
            bool flat = NailTop(i, j, top) && hit[2] >= top - 0.03;
            for (int dj = -1; dj <= 1 && flat; ++dj)
                for (int di = -1; di <= 1 && flat; ++di)
                {
                    float other = 0.0f;
                    flat = NailTop(i + di, j + dj, other) && std::fabs(other - top) < 1e-3f;
                }
            if (!flat)
                continue;
            const std::array<double, 3> nail{i * double(kSpacing), j * double(kSpacing), double(top)};
            // One pixel's size there: the step to the next pixel at its depth.
            const std::array<double, 3> w = Project(nail[0], nail[1], nail[2]);
            const std::array<double, 3> next = Unproject(w[0] + 1.0, w[1], w[2]);
            const double pixel = std::sqrt((next[0] - nail[0]) * (next[0] - nail[0]) +
                                           (next[1] - nail[1]) * (next[1] - nail[1]) +
                                           (next[2] - nail[2]) * (next[2] - nail[2]));
            Point vertex;
            float deviation = 0, moveId = 0;
            ASSERT_TRUE(engine->Select(px, kHeight - 1 - py, vertex, deviation, moveId, nullptr)) << px << ", " << py;
            const double dx = vertex.x - nail[0], dy = vertex.y - nail[1], dz = vertex.z - nail[2];
            EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), pixel)
                << "pixel " << px << ", " << py << " nail (" << nail[0] << ", " << nail[1] << ", " << nail[2]
                << ") vertex (" << vertex.x << ", " << vertex.y << ", " << vertex.z << ")";
            EXPECT_GT(pixel, double(kSpacing));
            ++picked;
        }
    EXPECT_EQ(50, picked);
}

// The uncut top reports no move and no tool; the outputs a caller leaves
// null are not written; SelectSurfaceInfo3d without outputs answers whether
// a surface point lies within the radius.
TEST_P(EngineSelection, SurfaceInfoOfTheInitialSurfaceAndWithoutOutputs)
{
    MakeScene(GetParam());
    DrawScene();
    const std::array<double, 3> top = Project(50, 50, 20), floor = Project(50, 73, 12);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Point vertex, normal;
    float moveId = 5, deviation = 5;
    std::int32_t chunk = 5, tool = 5;
    ASSERT_TRUE(engine->SelectSurfaceInfo(int(top[0]), kHeight - 1 - int(top[1]), identity, &vertex, &normal,
                                          &moveId, &deviation, &chunk, &tool));
    EXPECT_FLOAT_EQ(-1.0f, moveId);
    EXPECT_EQ(-1, tool);
    EXPECT_NEAR(20.0f, vertex.z, 0.05f);
    EXPECT_NEAR(1.0f, normal.z, 1e-4f);
    EXPECT_GE(chunk, 0);
    ASSERT_TRUE(engine->SelectSurfaceInfo(int(floor[0]), kHeight - 1 - int(floor[1]), identity, &vertex,
                                          nullptr, &moveId, nullptr, nullptr, &tool));
    EXPECT_EQ(1, tool) << "the bull mill cut the second slot";
    EXPECT_GE(moveId, 0.0f);
    EXPECT_TRUE(engine->SelectSurfaceInfo(int(top[0]), kHeight - 1 - int(top[1]), nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(engine->SelectSurfaceInfo3d(Point(50, 50, 20.5f), nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0f));
    EXPECT_FALSE(engine->SelectSurfaceInfo3d(Point(-20.0f, 50, 10), nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0f));
}

// Select logs its call with the matrix's rows at five digits; a refused
// mode names the operation and leaves the mode.
TEST_F(EngineSelection, TheCallIsLoggedAndAModeWithoutCutHistoryRefused)
{
    MakeScene(1);
    DrawScene();
    const std::array<double, 3> top = Project(50, 50, 20);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 1.0f / 3.0f, 7, 1};
    Point vertex;
    float deviation = 0, moveId = 0;
    engine->SetSelectionMode(0);
    {
        settingstest::DebugCapture capture;
        ASSERT_TRUE(engine->Select(int(top[0]), kHeight - 1 - int(top[1]), vertex, deviation, moveId, matrix));
        const std::string head = "qnvEngine::Select x=" + std::to_string(int(top[0])) + " y = ";
        const std::string tail = " matrix = [(1.00000, 0.00000, 0.00000, 0.00000) (0.00000, 1.00000, 0.00000, "
                                 "0.00000) (0.00000, 0.00000, 1.00000, 0.00000) (0.25000, 0.33333, 7.00000, "
                                 "1.00000)]";
        int found = 0;
        for (const std::string& line : diagtest::DebugLineTexts(capture.Text()))
            found += line.compare(0, head.size(), head) == 0 && line.size() > tail.size() &&
                     line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        EXPECT_EQ(1, found) << capture.Text().substr(0, 600);
    }
    engine->SetNoCutHistory(true);
    for (const std::int32_t mode : {3, 6})
    {
        const std::string text = recordingtest::ThrownText([&] { engine->SetSelectionMode(mode); });
        const std::string end = "Ardeval::qnvEngine::SetSelectionMode";
        ASSERT_GT(text.size(), end.size()) << mode;
        EXPECT_EQ(end, text.substr(text.size() - end.size())) << mode;
        EXPECT_EQ(0, engine->GetSelectionMode());
    }
}

// A first end picked on one engine completes on another engine of the same
// thread: the pending distance belongs to the thread.
TEST_F(EngineSelection, ADistanceBegunOnOneEngineEndsOnAnother)
{
    MakeScene(1);
    DrawScene();
    Ardeval::GetPendingDistance().state = 0;
    const std::array<double, 3> a = Project(20, 50, 20), b = Project(80, 50, 20);
    Point vertex;
    float deviation = 0, moveId = 0;
    engine->SetSelectionMode(2);
    ASSERT_TRUE(engine->Select(int(a[0]), kHeight - 1 - int(a[1]), vertex, deviation, moveId, nullptr));
    std::unique_ptr<Ardeval::qnvEngine> first = std::move(engine);
    MakeScene(1);
    DrawScene();
    engine->SetSelectionMode(2);
    ASSERT_TRUE(engine->Select(int(b[0]), kHeight - 1 - int(b[1]), vertex, deviation, moveId, nullptr));
    ASSERT_EQ(1u, engine->GetMeasurementDistances().size());
    EXPECT_NEAR(20.0f, engine->GetMeasurementDistances()[0].firstVertex.x, 0.5f);
    EXPECT_NEAR(80.0f, engine->GetMeasurementDistances()[0].secondVertex.x, 0.5f);
    EXPECT_TRUE(first->GetMeasurementDistances().empty());
}

// Mode 3 twice sets both zoom corners; mode 6 zooms onto the visible stock.
TEST_P(EngineSelection, ZoomCornersAndTheZoomOntoTheVisibleStock)
{
    MakeScene(GetParam());
    DrawScene();
    Ardeval::qnvZooming& zoom = *engine->GetZooming();
    const auto& box = zoom.GetZoomBoxes()[zoom.GetLevelCount()];
    const std::array<double, 3> a = Project(30, 20, 20), b = Project(70, 90, 20);
    Point vertex;
    float deviation = 0, moveId = 0;
    engine->SetSelectionMode(3);
    ASSERT_TRUE(engine->Select(int(a[0]), kHeight - 1 - int(a[1]), vertex, deviation, moveId, nullptr));
    EXPECT_NEAR(30.0f, box.leftBottom.x, 0.5f);
    EXPECT_NEAR(20.0f, box.leftBottom.y, 0.5f);
    EXPECT_EQ(Ardeval::qnvMeasurementZoomBox::kUnset, box.rightTop.x);
    ASSERT_TRUE(engine->Select(int(b[0]), kHeight - 1 - int(b[1]), vertex, deviation, moveId, nullptr));
    EXPECT_NEAR(70.0f, std::max(box.leftBottom.x, box.rightTop.x), 0.5f);
    EXPECT_NEAR(90.0f, std::max(box.leftBottom.y, box.rightTop.y), 0.5f);
    EXPECT_FALSE(engine->IsZoomedIn());

    engine->SetSelectionMode(6);
    DrawScene();
    const std::array<double, 3> c = Project(50, 50, 20);
    ASSERT_TRUE(engine->Select(int(c[0]), kHeight - 1 - int(c[1]), vertex, deviation, moveId, nullptr));
    EXPECT_TRUE(engine->IsZoomedIn());
    EXPECT_EQ(2u, zoom.GetLevelCount());
}

// A stock cut through at x = 50 is two chunks: mode 4 keeps the one at the
// pick and deletes the other, mode 5 deletes the one at the pick. Both wait
// for the engine lock another thread (a refinement's place) holds.
TEST_P(EngineSelection, Modes4And5DeleteTheChunksAtThePickUnderTheEngineLock)
{
    for (const std::int32_t mode : {4, 5})
    {
        SCOPED_TRACE(mode);
        MakeEngine("", false, false);
        PlaceStock(GetParam(), 100.0f, 10.0f, kSpacing);
        engine->SetTool(enginetooltest::EndMill(), 1);
        engine->Cut(At(50, -10, -1), At(50, 110, -1));
        engine->OnSimulationEnded();
        ASSERT_EQ(2, engine->GetNumberOfChunks());
        DrawScene();
        engine->SetSelectionMode(mode);
        const std::array<double, 3> left = Project(25, 50, 10);
        // A worker makes the lock a real one.
        enginetest::StartIdleWorker(*engine->GetStockRefine());
        Point vertex;
        float deviation = 0, moveId = 0;
        bool picked = false;
        {
            enginetest::EngineLockHolder holder(*engine->GetStockRefine(), std::chrono::milliseconds(300));
            picked = engine->Select(int(left[0]), kHeight - 1 - int(left[1]), vertex, deviation, moveId, nullptr);
            EXPECT_TRUE(holder.Released()) << "Select went on while the lock was held";
        }
        engine->GetStockRefine()->StopAutoRefine();
        ASSERT_TRUE(picked);
        EXPECT_EQ(1, engine->GetNumberOfChunks());
        Point lo, hi;
        engine->GetCurrentStockBoundingBox(lo, hi);
        if (mode == 4)
            EXPECT_LT(hi.x, 50.0f) << "the left piece is kept";
        else
            EXPECT_GT(lo.x, 50.0f) << "the left piece is gone";
    }
}

// A running refinement pass (of the three-direction stock, the one that is
// refined) pauses once per pick: the pick's chunk-id update takes the engine
// lock, and the chunk deletion of modes 4 and 5 runs under it too, before
// any new pass, so it is complete when Select returns. The drawing takes
// the lock only when it is free and never pauses the pass.
TEST_F(EngineSelection, APickPausesARunningRefinementOnceTheDrawingNever)
{
    using refinetest::WaitFor;
    for (const std::int32_t mode : {1, 4, 5})
    {
        SCOPED_TRACE(mode);
        MakeEngine("", false, false);
        PlaceStock(3, 100.0f, 10.0f, kSpacing);
        engine->SetTool(enginetooltest::EndMill(), 1);
        engine->Cut(At(50, -10, -1), At(50, 110, -1));
        engine->OnSimulationEnded();
        ASSERT_EQ(2, engine->GetNumberOfChunks());
        engine->SetSelectionMode(mode);
        DrawScene();
        const std::array<double, 3> left = Project(25, 50, 10);
        Ardeval::StockRefine& refine = *engine->GetStockRefine();
        refinetest::PassDouble pass(refine);
        ASSERT_TRUE(refinetest::StartLongPass(refine, pass));
        const std::int32_t before = refine.GetPauseCount();
        DrawScene();
        DrawScene();
        EXPECT_EQ(before, refine.GetPauseCount()) << "a Draw paused the pass";
        EXPECT_TRUE(pass.running.load());
        EXPECT_FALSE(IsClear(int(left[0]), int(left[1]))) << "the stock is drawn beside the pass";
        Point vertex;
        float deviation = 0, moveId = 0;
        const bool picked =
            engine->Select(int(left[0]), kHeight - 1 - int(left[1]), vertex, deviation, moveId, nullptr);
        const std::int32_t pauses = refine.GetPauseCount() - before;
        const int started = pass.started.load();
        // The pass lets go of the lock before it throws: it ends just after.
        EXPECT_TRUE(WaitFor([&] { return pass.aborted.load() == 1; })) << "the pass gave way";
        refine.StopWorker();
        ASSERT_TRUE(picked);
        EXPECT_EQ(1, pauses);
        EXPECT_EQ(1, started) << "no pass ran again before the pick returned";
        EXPECT_EQ(mode == 1 ? 2 : 1, engine->GetNumberOfChunks());
    }
}

// A pass held between its steps leaves the lock free: the draw takes it and
// updates the stock, and the pass is not asked to give way.
TEST_F(EngineSelection, ADrawThatFindsTheLockFreeLeavesThePassRunning)
{
    MakeEngine("", false, false);
    PlaceStock(3, 100.0f, 10.0f, kSpacing);
    engine->SetTool(enginetooltest::EndMill(), 1);
    engine->Cut(At(50, -10, -1), At(50, 110, -1));
    engine->OnSimulationEnded();
    DrawScene();
    Ardeval::StockRefine& refine = *engine->GetStockRefine();
    refinetest::PassDouble pass(refine);
    pass.Close();
    ASSERT_TRUE(refinetest::StartLongPass(refine, pass));
    ASSERT_TRUE(refinetest::WaitFor([&] { return pass.IsHeldAtGate(); }));
    const std::int32_t before = refine.GetPauseCount();
    DrawScene();
    EXPECT_EQ(before, refine.GetPauseCount()) << "a Draw paused the pass";
    EXPECT_FALSE(refine.IsAbortRequested());
    pass.Open();
    refine.StopWorker();
}

// While a pass holds the lock, the draw shows what is built and leaves the
// shared visualiser (which the pass copies) alone; the next draw with the
// lock refreshes it.
TEST_F(EngineSelection, ADrawWithoutTheLockLeavesTheSharedVisualiserAlone)
{
    MakeEngine("", false, false);
    PlaceStock(3, 100.0f, 10.0f, kSpacing);
    DrawScene();
    const Ardeval::qnvVertexDataVisualizer& shared = *engine->GetParameters()->GetVertexDataVisualizer();
    const float drawn = shared.GetEdgesThreshold();
    Ardeval::StockRefine& refine = *engine->GetStockRefine();
    refinetest::PassDouble pass(refine);
    std::atomic<bool> inStep{false}, release{false};
    pass.work = [&]
    {
        inStep = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ASSERT_TRUE(refinetest::StartLongPass(refine, pass));
    ASSERT_TRUE(refinetest::WaitFor([&] { return inStep.load(); }));
    {
        const ScopedSetting<float> edges(&Ardeval::qnvEngineDebug::m_EdgesThreshold, drawn + 0.25f);
        DrawScene();
        EXPECT_EQ(drawn, shared.GetEdgesThreshold()) << "a draw without the lock wrote the visualiser";
        EXPECT_FALSE(IsClear(kWidth / 2, kHeight / 2)) << "the built stock is shown";
        release = true;
        refine.StopWorker();
        DrawScene();
        EXPECT_EQ(drawn + 0.25f, shared.GetEdgesThreshold());
    }
}

// The chunk id a pick reports is the global one (the id the chunk queries
// give at the picked vertex), each piece of a stock cut through its own;
// with SelectPointReturnsLocalChunkId on, the stock's local id instead.
TEST_P(EngineSelection, APickReportsTheGlobalChunkIdOfItsPiece)
{
    MakeEngine("", false, false);
    PlaceStock(GetParam(), 100.0f, 10.0f, kSpacing);
    engine->SetTool(enginetooltest::EndMill(), 1);
    engine->Cut(At(50, -10, -1), At(50, 110, -1));
    engine->OnSimulationEnded();
    ASSERT_EQ(2, engine->GetNumberOfChunks());
    DrawScene();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<std::int32_t> picked;
    for (const float x : {25.0f, 75.0f})
    {
        const std::array<double, 3> w = Project(x, 50, 10);
        Point vertex;
        std::int32_t chunk = -7;
        ASSERT_TRUE(engine->SelectSurfaceInfo(int(w[0]), kHeight - 1 - int(w[1]), identity, &vertex, nullptr,
                                              nullptr, nullptr, &chunk, nullptr));
        std::vector<std::int32_t> there;
        ASSERT_EQ(1, engine->FindChunksAtPositions({vertex}, 0.3f, there)) << x;
        EXPECT_EQ(there[0], chunk) << x;
        EXPECT_GE(chunk, 1);
        picked.push_back(chunk);
        ScopedSetting<bool> local(&Ardeval::qnvEngineDebug::m_SelectPointReturnsLocalChunkId, true);
        std::int32_t own = -7;
        ASSERT_TRUE(engine->SelectSurfaceInfo(int(w[0]), kHeight - 1 - int(w[1]), identity, &vertex, nullptr,
                                              nullptr, nullptr, &own, nullptr));
        EXPECT_NE(-7, own);
    }
    EXPECT_NE(picked[0], picked[1]);
}

// A surface point whose local chunk id has no global one (an id past the
// lookup, a negative id: both translate to -1) reports chunk 0; with
// SelectPointReturnsLocalChunkId on, the local id itself.
TEST_F(EngineSelection, AGlobalIdOfZeroOrLessIsReportedAsZero)
{
    MakeEngine("", false, false);
    PlaceStock(1, 100.0f, 10.0f, kSpacing);
    DrawScene();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::array<double, 3> w = Project(25, 50, 10);
    const int px = int(w[0]), py = kHeight - 1 - int(w[1]);
    Point vertex;
    std::int32_t chunk = -7;
    ASSERT_TRUE(engine->SelectSurfaceInfo(px, py, identity, &vertex, nullptr, nullptr, nullptr, &chunk, nullptr));
    EXPECT_GE(chunk, 1) << "the uncut stock's own chunk";
    auto& field = dynamic_cast<Ardeval::qnvFieldWorkpiece&>(*engine->GetWorkpiece());
    const int ci = int(std::lround(vertex.x / kSpacing)), cj = int(std::lround(vertex.y / kSpacing));
    for (const std::int32_t local : {999, -5})
    {
        SCOPED_TRACE(local);
        // The nails around the pick carry the id.
        for (int i = ci - 4; i <= ci + 4; ++i)
            for (int j = cj - 4; j <= cj + 4; ++j)
                field.GetNail(i, j).vertexData.chunkId = local;
        std::int32_t own = -7;
        {
            ScopedSetting<bool> localIds(&Ardeval::qnvEngineDebug::m_SelectPointReturnsLocalChunkId, true);
            ASSERT_TRUE(engine->SelectSurfaceInfo(px, py, identity, &vertex, nullptr, nullptr, nullptr, &own,
                                                  nullptr));
        }
        ASSERT_EQ(local, own);
        const Ardeval::GlobalChunkIdLookup lookup = field.GetChunkDetection().GetGlobalChunkIdLookup();
        ASSERT_EQ(-1, Ardeval::TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, own));
        chunk = -7;
        ASSERT_TRUE(
            engine->SelectSurfaceInfo(px, py, identity, &vertex, nullptr, nullptr, nullptr, &chunk, nullptr));
        EXPECT_EQ(0, chunk);
    }
    // Without the incremental detection the lookup's default id is 0: the
    // local id 0 translates to exactly 0, which is reported as 0 as well.
    for (int i = ci - 4; i <= ci + 4; ++i)
        for (int j = cj - 4; j <= cj + 4; ++j)
            field.GetNail(i, j).vertexData.chunkId = 0;
    const ScopedSetting<bool> older(&Ardeval::qnvEngineDebug::m_NewChunk, false);
    const Ardeval::GlobalChunkIdLookup lookup = field.GetChunkDetection().GetGlobalChunkIdLookup();
    ASSERT_EQ(0, Ardeval::TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, 0));
    chunk = -7;
    ASSERT_TRUE(engine->SelectSurfaceInfo(px, py, identity, &vertex, nullptr, nullptr, nullptr, &chunk, nullptr));
    EXPECT_EQ(0, chunk);
}

INSTANTIATE_TEST_SUITE_P(Models, EngineSelection, ::testing::Values(1, 3));

using EngineToolDisplay = EngineDraw;

// The tools at their last positions in their four colours: flute, shaft,
// arbor and holder pixels where those elements of the bull mill project
// (its flute from its tip at z = 12 to 27, the shaft to 42, the arbor, the
// holder above), lit from above: one channel or two, nothing of the others.
TEST_F(EngineToolDisplay, EachToolElementShowsItsColourAtTheLastPosition)
{
    MakeScene(1);
    engine->SetToolColor(Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Point(1, 1, 0), 1.0f);
    engine->SetToolVisibility(false);
    DrawScene();
    const std::vector<std::uint8_t> hidden = image;
    engine->SetToolVisibility(true);
    DrawScene();
    context.WritePng("scene-tool-parts.png");
    struct Case
    {
        double z;
        bool red, green, blue;
        const char* element;
    };
    const Case cases[] = {{15, true, false, false, "flute"},  {24, true, false, false, "flute"},
                          {35, false, true, false, "shaft"},  {40, false, true, false, "shaft"},
                          {50, false, false, true, "arbor"},  {60, false, false, true, "arbor"},
                          {80, true, true, false, "holder"}, {100, true, true, false, "holder"}};
    // Just inside the tool's side that faces the eye.
    const double ex = 170.0 - 110.0, ey = -70.0 - 70.0, el = std::sqrt(ex * ex + ey * ey);
    for (const Case& c : cases)
    {
        const std::array<double, 3> w = Project(110.0 + 4.0 * ex / el, 70.0 + 4.0 * ey / el, c.z);
        ASSERT_TRUE(w[0] >= 0 && w[1] >= 0 && w[0] < kWidth && w[1] < kHeight) << c.z;
        const std::array<std::uint8_t, 3> rgb = Rgb(w);
        SCOPED_TRACE(std::string(c.element) + " at z " + std::to_string(c.z) + ": " + std::to_string(rgb[0]) +
                     ", " + std::to_string(rgb[1]) + ", " + std::to_string(rgb[2]));
        const bool on[3] = {c.red, c.green, c.blue};
        for (int k = 0; k < 3; ++k)
            if (on[k])
                EXPECT_GT(int(rgb[k]), 100);
            else
                EXPECT_EQ(0, int(rgb[k]));
        const std::size_t at = (std::size_t(kHeight - 1 - int(w[1])) * kWidth + std::size_t(w[0])) * 4;
        EXPECT_FALSE(hidden[at] == rgb[0] && hidden[at + 1] == rgb[1] && hidden[at + 2] == rgb[2])
            << "the same without the tool";
    }
}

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
    void DrawMeasurementDistance(const Point&, const Point&, const Point&, const Ardeval::qnvLabelStyle&,
                                 const std::wstring&) override
    {
        ++distances;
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
    int workpieceDraws = 0, turningDraws = 0, labels = 0, distances = 0;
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

// The real output, with every list it compiles counted.
class CompileCountingOutput final : public Ardeval::qnvOpenGLOutput
{
public:
    CompileCountingOutput()
        : qnvOpenGLOutput(nullptr, misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations>())
    {
    }
    void CompileMeshList(const cadcam::qnTMesh<float>& mesh, ArdevalUtil::qnGLList& list) override
    {
        ++compiles;
        qnvOpenGLOutput::CompileMeshList(mesh, list);
    }
    int compiles = 0;
};

// A colour-scheme change redraws the whole stock in the new colour, but
// compiles neither the target's list nor the tool elements' lists again,
// simulates no move again and keeps the render sub-volume grid.
TEST_P(EngineDraw, ASchemeChangeRedrawsTheStockButCompilesNoListAgain)
{
    MakeScene(GetParam(), "ShowDebugMessages=1\n");
    ASSERT_EQ(0, engine->SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(
                                       targetmeshtest::MakeBox({20, -40, 0}, {40, -20, 15}, 2))),
                                   false));
    engine->SetTargetVisibility(true, -1);
    engine->SetToolVisibility(true);
    engine->SetDrawMode(2);
    auto* output = new CompileCountingOutput();
    engine->GetSceneOutputHolder() = misc::qnAutoPointer<Ardeval::qnv3DOutput>(output);
    DrawScene();
    const int first = output->compiles;
    // The target and at least the flute, shaft and holder of each tool.
    EXPECT_GE(first, 1 + 2 * 3);
    DrawScene();
    ASSERT_EQ(first, output->compiles) << "an unchanged scene compiles nothing";
    const std::vector<std::uint8_t> before = image;
    const std::array<double, 3> floor = Project(50, 33, 15);
    const std::array<std::uint8_t, 3> cut = Rgb(floor);

    const std::uint64_t simulated = engine->GetSimulationPlayer()->nextMoveToSimulate;
    const std::int32_t moves = engine->GetSimulationList()->moveList.GetMoveCount();
    auto* field = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(engine->GetWorkpiece());
    const std::size_t subVolumes = field != nullptr ? field->GetRenderManager().GetSubVolumeCount() : 0;
    qnDravikArdevalColorScheme* scheme = engine->GetColorScheme(2);
    ASSERT_NE(nullptr, scheme);
    settingstest::DebugCapture capture;
    for (int item = 0; item < scheme->GetItemCount(); ++item)
    {
        float value = 0, r = 0, g = 0, b = 0;
        scheme->GetItemData(item, value, r, g, b);
        scheme->SetItemData(item, value, 1.0f - r, 1.0f - g, 1.0f - b);
    }
    DrawScene();
    EXPECT_EQ(first, output->compiles) << "a list was compiled again";
    int full = 0;
    for (const std::string& line : diagtest::DebugLineTexts(capture.Text()))
        full += line == "Full stock redraw";
    EXPECT_EQ(1, full) << "the change redraws every sub-volume";
    EXPECT_NE(cut, Rgb(floor)) << "the cut floor takes the new tool colour";
    EXPECT_NE(before, image);
    EXPECT_EQ(simulated, engine->GetSimulationPlayer()->nextMoveToSimulate);
    EXPECT_EQ(moves, engine->GetSimulationList()->moveList.GetMoveCount());
    if (field != nullptr)
    {
        EXPECT_EQ(subVolumes, field->GetRenderManager().GetSubVolumeCount());
    }
}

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

// Every gouge region is listed, but at most a thousand get a label.
TEST_F(EngineDrawScene, FifteenHundredGougesDrawAThousandLabels)
{
    // The parameters read the setting before the engine reads its settings file.
    ScopedSetting<std::int32_t> most(&Ardeval::qnvEngineDebug::m_MaxNumberOfGougesToReport, 2000);
    MakeEngine("MaxNumberOfGougesToReport=2000\n", false, false);
    PlaceStock(1, 40.0f, 20.0f, kSpacing);
    ASSERT_EQ(0, engine->SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(
                                       targetmeshtest::MakeBox({-1, -1, -1}, {41, 41, 18}, 2))),
                                   false));
    // A pin of 0.6 mm takes one nail per plunge: every other nail in both
    // directions, so no two pits touch and each is a region of its own.
    engine->SetTool(enginetooltest::ToolPointer(new cadcam::qnEndMill(0.6, enginetooltest::Holder(), 30, 20,
                                                                      enginetooltest::Arbor(), enginetooltest::kMm)),
                    1);
    int pits = 0;
    for (int j = 0; j < 39 && pits < 1500; ++j)
        for (int i = 0; i < 39 && pits < 1500; ++i, ++pits)
            engine->Cut(At(i + 0.5f, j + 0.5f, 25), At(i + 0.5f, j + 0.5f, 17.5f));
    engine->OnSimulationEnded();
    std::vector<ArdevalUtil::GougeReport> gouges;
    engine->GetGougeList(gouges);
    ASSERT_EQ(1500u, gouges.size());
    engine->SetShowGougeLabels(true);
    auto* output = new CountingOutput();
    engine->GetSceneOutputHolder() = misc::qnAutoPointer<Ardeval::qnv3DOutput>(output);
    DrawScene();
    EXPECT_EQ(1000, output->labels);
    output->labels = 0;
    engine->SetShowGougeLabels(false);
    DrawScene();
    EXPECT_EQ(0, output->labels);
    // The setting goes back where it was set: to the built-in values, once
    // the engine has released the settings file.
    engine.reset();
}

// Each outermost Draw leaves one record; the Draw a Render without a
// renderer makes inside it leaves none.
TEST_F(EngineDrawScene, EachOutermostDrawIsRecordedOnce)
{
    MakeEngine("", false, false);
    PlaceStock(1, 20.0f, 10.0f, kSpacing);
    std::vector<std::string> traces;
    {
        recordingtest::FlushedRecording log(*engine, "draws");
        View(false);
        engine->Draw();
        engine->Draw();
        engine->Render(nullptr);
        engine->StopRecord();
        traces = recordingtest::BareTraces(recordingtest::ReplayTraces(log.Path()));
    }
    const std::vector<std::string> expected{"Draw()", "Draw()", "Render(0)"};
    EXPECT_EQ(expected, traces);
}

// Custom draw with neither a display tool nor a list says so and draws no
// tool; an empty list draws none either, and says nothing.
TEST_F(EngineDrawScene, CustomDrawWithoutADisplayToolDrawsNoTool)
{
    MakeScene(1, "ShowDebugMessages=1\n");
    engine->SetToolVisibility(true);
    DrawScene();
    const std::vector<std::uint8_t> withTools = image;
    engine->SetToolVisibility(false);
    DrawScene();
    const std::vector<std::uint8_t> plain = image;
    ASSERT_NE(plain, withTools);
    engine->SetToolVisibility(true);
    engine->EnableCustomToolDraw(true);
    const auto lines = [](const settingstest::DebugCapture& capture)
    {
        int n = 0;
        for (const std::string& line : diagtest::DebugLineTexts(capture.Text()))
            n += line == "No tool avail for custom draw! Aborting draw";
        return n;
    };
    {
        settingstest::DebugCapture capture;
        DrawScene();
        EXPECT_EQ(1, lines(capture));
        EXPECT_EQ(plain, image);
    }
    engine->SetDisplayTools({});
    {
        settingstest::DebugCapture capture;
        DrawScene();
        EXPECT_EQ(0, lines(capture));
        EXPECT_EQ(plain, image) << "an empty list draws nothing";
    }
}

// Without a stock the rest of the scene is drawn: the display tool and the
// pending distance, but no gouge or excess label. (Targets set before a
// stock wait for it, so none is in the map to draw.)
TEST_F(EngineDrawScene, WithoutAStockTheRestOfTheSceneIsDrawn)
{
    MakeEngine("", false, false);
    engine->SetToolVisibility(true);
    engine->EnableCustomToolDraw(true);
    engine->SetDisplayTool(enginetooltest::EndMill());
    engine->SetDisplayToolFrame(At(70, 60, 0));
    engine->SetShowGougeLabels(true);
    engine->SetShowExcessLabels(true);
    ASSERT_FALSE(engine->HasWorkpiece());
    DrawScene();
    EXPECT_FALSE(IsClear(int(Project(70, 60, 15)[0]), int(Project(70, 60, 15)[1]))) << "the display tool";

    Ardeval::qnvPendingDistance& pending = Ardeval::GetPendingDistance();
    pending.state = 1;
    pending.distance.firstVertex = Point(50, 50, 0);
    auto* output = new CountingOutput();
    engine->GetSceneOutputHolder() = misc::qnAutoPointer<Ardeval::qnv3DOutput>(output);
    DrawScene();
    pending.state = 0;
    EXPECT_EQ(1, output->distances) << "the distance being picked";
    EXPECT_EQ(0, output->labels) << "no gouge or excess labels without a stock";
    EXPECT_EQ(0, output->workpieceDraws);
}

// The OSMesa loader with glPopAttrib hidden, in a context of its own.
class PopAttribHidingPlatform final : public ArdevalUtil::qnGLPlatform
{
public:
    PopAttribHidingPlatform() : m_real(ArdevalUtil::qnGLPlatform::Current())
    {
        m_previous = ArdevalUtil::qnGLPlatform::Install(this);
    }
    ~PopAttribHidingPlatform() override
    {
        ArdevalUtil::qnGLPlatform::Install(m_previous);
        ArdevalUtil::qnGLContextIdentity::Retire(&m_context);
        ArdevalUtil::qnGLContextIdentity::Retire(&m_buffer);
    }
    PopAttribHidingPlatform(const PopAttribHidingPlatform&) = delete;
    PopAttribHidingPlatform& operator=(const PopAttribHidingPlatform&) = delete;
    bool HasCurrentContext() const override { return m_real.HasCurrentContext(); }
    const void* CurrentContext() const override { return &m_context; }
    const void* CurrentColorBuffer() const override { return &m_buffer; }
    Proc LoadAddress(const char* name) const override
    {
        return std::string(name) == "glPopAttrib" ? nullptr : m_real.LoadAddress(name);
    }

private:
    const ArdevalUtil::qnGLPlatform& m_real;
    const ArdevalUtil::qnGLPlatform* m_previous = nullptr;
    char m_context = 'c', m_buffer = 'b';
};

// The OSMesa loader, in a context of its own, with the colour, list, array
// draw and depth-mask calls written down in order before they go on.
class DrawOrderRecordingPlatform final : public ArdevalUtil::qnGLPlatform
{
public:
    DrawOrderRecordingPlatform() : m_real(ArdevalUtil::qnGLPlatform::Current())
    {
        s_active = this;
        s_color4ub = reinterpret_cast<Color4ub>(m_real.LoadAddress("glColor4ub"));
        s_callList = reinterpret_cast<CallList>(m_real.LoadAddress("glCallList"));
        s_depthMask = reinterpret_cast<DepthMask>(m_real.LoadAddress("glDepthMask"));
        s_drawArrays = reinterpret_cast<DrawArrays>(m_real.LoadAddress("glDrawArrays"));
        s_drawElements = reinterpret_cast<DrawElements>(m_real.LoadAddress("glDrawElements"));
        s_drawRangeElements = reinterpret_cast<DrawRangeElements>(m_real.LoadAddress("glDrawRangeElements"));
        m_previous = ArdevalUtil::qnGLPlatform::Install(this);
    }
    ~DrawOrderRecordingPlatform() override
    {
        ArdevalUtil::qnGLPlatform::Install(m_previous);
        ArdevalUtil::qnGLContextIdentity::Retire(&m_context);
        ArdevalUtil::qnGLContextIdentity::Retire(&m_buffer);
        s_active = nullptr;
    }
    DrawOrderRecordingPlatform(const DrawOrderRecordingPlatform&) = delete;
    DrawOrderRecordingPlatform& operator=(const DrawOrderRecordingPlatform&) = delete;
    bool HasCurrentContext() const override { return m_real.HasCurrentContext(); }
    const void* CurrentContext() const override { return &m_context; }
    const void* CurrentColorBuffer() const override { return &m_buffer; }
    Proc LoadAddress(const char* name) const override
    {
        const std::string n(name);
        if (n == "glColor4ub")
            return reinterpret_cast<Proc>(&RecColor4ub);
        if (n == "glCallList")
            return reinterpret_cast<Proc>(&RecCallList);
        if (n == "glDepthMask")
            return reinterpret_cast<Proc>(&RecDepthMask);
        if (n == "glDrawArrays")
            return reinterpret_cast<Proc>(&RecDrawArrays);
        if (n == "glDrawElements")
            return reinterpret_cast<Proc>(&RecDrawElements);
        if (n == "glDrawRangeElements")
            return reinterpret_cast<Proc>(&RecDrawRangeElements);
        return m_real.LoadAddress(name);
    }
    // One letter per call: a list called under the blue colour 'T', under
    // red 'K', any other list 'L', an array draw 'A'; "m0"/"m1" the mask.
    std::string calls;

private:
    using Color4ub = void (*)(unsigned char, unsigned char, unsigned char, unsigned char);
    using CallList = void (*)(unsigned int);
    using DepthMask = void (*)(unsigned char);
    using DrawArrays = void (*)(unsigned int, int, int);
    using DrawElements = void (*)(unsigned int, int, unsigned int, const void*);
    using DrawRangeElements = void (*)(unsigned int, unsigned int, unsigned int, int, unsigned int, const void*);
    static void RecColor4ub(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
    {
        s_colour = {r, g, b};
        s_color4ub(r, g, b, a);
    }
    static void RecCallList(unsigned int list)
    {
        const bool blue = s_colour == std::array<unsigned char, 3>{0, 0, 255};
        const bool red = s_colour == std::array<unsigned char, 3>{255, 0, 0};
        s_active->calls += blue ? 'T' : red ? 'K' : 'L';
        s_callList(list);
    }
    static void RecDepthMask(unsigned char on)
    {
        s_active->calls += on ? "m1" : "m0";
        s_depthMask(on);
    }
    static void RecDrawArrays(unsigned int mode, int first, int count)
    {
        s_active->calls += 'A';
        s_drawArrays(mode, first, count);
    }
    static void RecDrawElements(unsigned int mode, int count, unsigned int type, const void* indices)
    {
        s_active->calls += 'A';
        s_drawElements(mode, count, type, indices);
    }
    static void RecDrawRangeElements(unsigned int mode, unsigned int start, unsigned int end, int count,
                                     unsigned int type, const void* indices)
    {
        s_active->calls += 'A';
        s_drawRangeElements(mode, start, end, count, type, indices);
    }
    static inline DrawOrderRecordingPlatform* s_active = nullptr;
    static inline std::array<unsigned char, 3> s_colour{};
    static inline Color4ub s_color4ub = nullptr;
    static inline CallList s_callList = nullptr;
    static inline DepthMask s_depthMask = nullptr;
    static inline DrawArrays s_drawArrays = nullptr;
    static inline DrawElements s_drawElements = nullptr;
    static inline DrawRangeElements s_drawRangeElements = nullptr;
    const ArdevalUtil::qnGLPlatform& m_real;
    const ArdevalUtil::qnGLPlatform* m_previous = nullptr;
    char m_context = 'c', m_buffer = 'b';
};

// Seen by the GL calls themselves: under blending a stock of alpha 254 is
// drawn after the opaque target and tool lists, behind a glDepthMask(false);
// an opaque stock first, under depth writes.
TEST(EngineDrawOrder, AStockOfAlpha254FollowsTheOpaqueListsBehindADepthMaskOff)
{
    qnOffscreenGLContext context(128, 128);
    ASSERT_TRUE(context.MakeCurrent());
    DrawOrderRecordingPlatform platform;
    GL::ScopedLock lock;
    Ardeval::qnvEngine engine;
    engine.ForceDataModel(1);
    engine.SetPrecision(0.5f);
    engine.SetStockCube(Point(0, 0, 0), Point(20, 20, 5), enginetest::kNone, enginetest::kNoneMax);
    engine.SetTool(enginetooltest::EndMill(), 1);
    engine.Cut(enginecuttest::At(-10, 10, 3), enginecuttest::At(30, 10, 3));
    engine.OnSimulationEnded();
    ASSERT_EQ(0, engine.SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(
                                      targetmeshtest::MakeBox({2, 2, 0}, {18, 18, 4}, 2))),
                                  false));
    engine.SetTargetVisibility(true, -1);
    engine.SetTargetColor(0.0f, 0.0f, 1.0f, 1.0f, -1);
    engine.SetToolColor(Point(1, 0, 0), Point(1, 0, 0), Point(1, 0, 0), Point(1, 0, 0), 1.0f);
    engine.SetToolVisibility(true);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    GL::glOrtho(-20, 40, -20, 40, -200, 200);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::glEnable(GL::GL_DEPTH_TEST);
    struct Case
    {
        float alpha;
        bool blend;
        bool translucent;
    };
    // Without blending one pass draws the stock first whatever its alpha.
    const Case cases[] = {{254.0f / 255.0f, true, true}, {1.0f, true, false}, {254.0f / 255.0f, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.alpha) + (c.blend ? " blended" : " one pass"));
        engine.SetMeshColor(0.8f, 0.8f, 0.8f, c.alpha);
        if (c.blend)
            GL::glEnable(GL::GL_BLEND);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
        platform.calls.clear();
        engine.Draw();
        GL::glDisable(GL::GL_BLEND);
        const std::string& calls = platform.calls;
        const std::size_t mask = calls.find("m0"), firstArray = calls.find('A'), lastArray = calls.rfind('A');
        const std::size_t target = calls.find('T'), lastList = calls.find_last_of("TK");
        ASSERT_NE(std::string::npos, firstArray) << calls;
        ASSERT_NE(std::string::npos, target) << calls;
        ASSERT_NE(std::string::npos, calls.find('K')) << calls;
        if (c.translucent)
        {
            ASSERT_NE(std::string::npos, mask) << calls;
            EXPECT_LT(lastList, mask) << calls;
            EXPECT_LT(mask, firstArray) << calls;
        }
        else
        {
            EXPECT_LT(lastArray, target) << calls;
            EXPECT_TRUE(mask == std::string::npos || mask > lastArray) << calls;
        }
    }
}

// The missing function is reported through the global GL error handler,
// as its policy says: a debug line under policy 1, nothing under policy 0.
TEST(EngineDrawMissingFunction, AHiddenGlPopAttribIsReportedUnderTheGlobalPolicy)
{
    for (const std::int32_t policy : {1, 0})
    {
        SCOPED_TRACE(policy);
        qnOffscreenGLContext context(32, 32);
        ASSERT_TRUE(context.MakeCurrent());
        Ardeval::qnvEngine engine;
        engine.ForceDataModel(1);
        engine.SetPrecision(1.0f);
        engine.SetStockCube(Point(0, 0, 0), Point(10, 10, 5), enginetest::kNone, enginetest::kNoneMax);
        ScopedSetting<std::int32_t> setting(&Ardeval::qnvEngineDebug::m_GLFunctionsErrorPolicy, policy);
        PopAttribHidingPlatform platform;
        GL::ScopedLock lock;
        settingstest::DebugCapture capture;
        EXPECT_NO_THROW(engine.Draw());
        const std::string text = capture.Text();
        EXPECT_EQ(policy == 1, text.find("OpenGL function glPopAttrib is not available on this platform") !=
                                   std::string::npos)
            << text.substr(0, 400);
    }
}

// The stock draw throws: an abort ends Draw normally, any other exception
// is passed on; both with the caller's stacks and state as they were.
class ThrowingOutput final : public Ardeval::qnvOpenGLOutput
{
public:
    explicit ThrowingOutput(bool abort)
        : qnvOpenGLOutput(nullptr, misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations>()), m_abort(abort)
    {
    }
    bool DrawWorkpiece(misc::qnAutoPointer<Ardeval::qnvWorkpiece>&, RenderCells, qnIProgressHandlerBase*,
                       const Ardeval::qnvStockDrawOptions&) override
    {
        if (m_abort)
            throw Ardeval::qnAbortedOperationException();
        throw misc::qnException(0, L"the stock draw failed");
    }

private:
    bool m_abort;
};

TEST_F(EngineDrawScene, AnAbortReturnsAndAnyOtherExceptionIsPassedOnWithTheStacksBalanced)
{
    MakeScene(1);
    for (const bool abort : {true, false})
    {
        SCOPED_TRACE(abort ? "abort" : "failure");
        engine->GetSceneOutputHolder() = misc::qnAutoPointer<Ardeval::qnv3DOutput>(new ThrowingOutput(abort));
        View(false);
        const GLStateSnapshot before = GLStateSnapshot::Take();
        EXPECT_EQ(abort ? "" : "the stock draw failed", recordingtest::ThrownText([&] { engine->Draw(); }));
        EXPECT_TRUE(before == GLStateSnapshot::Take());
    }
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
