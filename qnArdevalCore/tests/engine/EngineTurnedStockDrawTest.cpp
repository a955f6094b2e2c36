// The turned bar through the facade: a cylinder about X turned with the
// spindle on by the facing and roughing job, drawn by Draw under a
// perspective view whole, cut open and in the debug view, the cylinders
// about Y and Z drawn beside it, and Render handing a caller's renderer one
// triangles and one lines group per block the profile crosses.
#include "../../../bench/TurningBenchJob.h"
#include "EngineToolTestSupport.h"
#include "ScopedSettingSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvRotationalFieldRenderer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>
#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <tools/qnTypedExtrudedTools.h>

#include <SOIL/SOIL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine_turned_stock_draw_test
{
using namespace Ardeval;
using ArdevalUtil::qnOffscreenGLContext;
using GL = ArdevalUtil::qnGLFunctions;
using settingstest::ScopedSetting;
using V3 = std::array<double, 3>;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
const std::uint8_t kClear[3] = {10, 20, 30};

// The stock's own profile (axial, radius) as segments of lines, from the
// rotational field's outline rather than from the renderer.
struct Profile
{
    std::vector<std::array<double, 4>> segments;

    static Profile Of(qnvEngine& engine)
    {
        Profile p;
        for (const auto& contour : engine.GetRotationalProfile(0.01f))
            for (const auto& member : contour)
            {
                const auto* line = dynamic_cast<const cadcam::qn2dLine<float>*>(member.Get());
                EXPECT_NE(nullptr, line);
                if (line != nullptr)
                    p.segments.push_back({line->GetStartPoint().x, line->GetStartPoint().y,
                                          line->GetEndPoint().x, line->GetEndPoint().y});
            }
        return p;
    }
    // The largest radius at the axial position; 0 outside.
    double Radius(double a) const
    {
        double r = 0.0;
        for (const auto& s : segments)
        {
            const double lo = std::min(s[0], s[2]), hi = std::max(s[0], s[2]);
            if (a < lo || a > hi)
                continue;
            r = std::max(r, hi - lo < 1e-9 ? std::max(s[1], s[3])
                                           : s[1] + (s[3] - s[1]) * (a - s[0]) / (s[2] - s[0]));
        }
        return r;
    }
};

struct Picture
{
    std::vector<std::uint8_t> colour;
    std::vector<float> depth;
    double model[16] = {}, projection[16] = {};
    GL::GLint view[4] = {};

    // Window position of a point; false off the picture.
    bool Project(const V3& p, int& px, int& py, double& wz) const
    {
        double wx = 0.0, wy = 0.0;
        GL::CallGluProject(p[0], p[1], p[2], model, projection, view, &wx, &wy, &wz);
        px = int(wx);
        py = int(wy);
        return px >= 0 && py >= 0 && px < kWidth && py < kHeight;
    }
    const std::uint8_t* Pixel(int px, int py) const
    {
        return &colour[(std::size_t(kHeight - 1 - py) * kWidth + std::size_t(px)) * 4];
    }
    bool Clear(int px, int py) const
    {
        const std::uint8_t* c = Pixel(px, py);
        return c[0] == kClear[0] && c[1] == kClear[1] && c[2] == kClear[2];
    }
    float Depth(int px, int py) const
    {
        return depth[std::size_t(kHeight - 1 - py) * kWidth + std::size_t(px)];
    }
    // Whether the pixel of p is covered.
    bool Covered(const V3& p) const
    {
        int px = 0, py = 0;
        double wz = 0.0;
        EXPECT_TRUE(Project(p, px, py, wz)) << p[0] << ", " << p[1] << ", " << p[2];
        return !Clear(px, py);
    }
    // Whether the surface under p's pixel lies between the depths of near and far.
    bool SurfaceBetween(const V3& p, const V3& nearer, const V3& farther) const
    {
        int px = 0, py = 0, qx = 0, qy = 0;
        double wz = 0.0, lo = 0.0, hi = 0.0;
        if (!Project(p, px, py, wz) || !Project(nearer, qx, qy, lo) || !Project(farther, qx, qy, hi))
            return false;
        const double d = Depth(px, py);

        return d >= lo && d <= hi;
    }
    std::size_t Count(bool (*pick)(const std::uint8_t*)) const
    {
        std::size_t n = 0;
        for (std::size_t p = 0; p < colour.size(); p += 4)
            n += pick(&colour[p]) ? 1 : 0;
        return n;
    }
};

// The point at axial position a, distance u along up and v along the eye's direction.
V3 Along(int axis, double a, double u, double v)
{
    V3 p{0.0, 0.0, 0.0};
    p[std::size_t(axis)] = a;
    p[std::size_t((axis + 2) % 3)] = u;
    p[std::size_t((axis + 1) % 3)] = v;
    return p;
}

class EngineTurnedStockDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.MakeCurrent());
        lock.reset(new GL::ScopedLock());
    }
    void TearDown() override
    {
        engine.reset();
        lock.reset();
    }
    // The cylinder of 100 mm diameter and 200 mm about the axis at 0.5 mm, the spindle on.
    void MakeCylinder(int axis)
    {
        engine.reset(new qnvEngine());
        engine->ForceDataModel(3);
        engine->SetPrecision(0.5f);
        const cadcam::qnTPoint3d<float> none(3e38f, 3e38f, 3e38f), noneMax(-3e38f, -3e38f, -3e38f);
        cadcam::qnTPoint3d<float> direction(0, 0, 0);
        direction[axis] = 1.0f;
        engine->SetStockCylinder(200.0f, 50.0f, cadcam::qnTPoint3d<float>(0, 0, 0), direction, none, noneMax);
        ASSERT_TRUE(engine->IsStockRotational());
        ASSERT_EQ(axis, engine->GetTurningRotaryAxis());
        engine->SetTurningSpindleMode(1);
        engine->SetTool(enginetooltest::ToolPointer(new cadcam::qnDiamondTurningTool(
                            cadcam::MakeTurningHolder(1, enginetooltest::kMm), 4.76, 5.0,
                            turningbench::kCorner, 12.7, 80.0)),
                        1);
    }
    void Turn()
    {
        for (const auto& move : turningbench::Job())
            engine->Cut(move.first, move.second);
        engine->OnSimulationEnded();
    }
    // From the side of the axis at 400 mm off the bar's middle, up along the
    // next-but-one axis; or from above along that axis.
    Picture Draw(int axis, bool fromAbove = false)
    {
        GL::glViewport(0, 0, kWidth, kHeight);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        GL::gluPerspective(40.0, double(kWidth) / kHeight, 50.0, 900.0);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        const V3 eye = fromAbove ? Along(axis, 100.0, 400.0, 0.0) : Along(axis, 100.0, 0.0, 400.0),
                 centre = Along(axis, 100.0, 0.0, 0.0),
                 up = fromAbove ? Along(axis, 0.0, 0.0, 1.0) : Along(axis, 0.0, 1.0, 0.0);
        GL::CallGluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], up[0], up[1], up[2]);
        GL::glEnable(GL::GL_DEPTH_TEST);
        GL::glEnable(GL::GL_LIGHTING);
        GL::glEnable(GL::GL_LIGHT0);
        GL::glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
        engine->Draw();
        EXPECT_EQ(GL::GL_NO_ERROR, GL::glGetError());
        Picture p;
        GL::glGetDoublev(0x0BA6, p.model);
        GL::glGetDoublev(0x0BA7, p.projection);
        GL::glGetIntegerv(0x0BA2, p.view);
        p.colour = context.ReadColor();
        p.depth = context.ReadDepth();
        return p;
    }
    // The outline and the front surface of a bar of the profile about the axis.
    void CheckSilhouette(const Picture& p, int axis, const std::function<double(double)>& radius)
    {
        for (const double a : {10.0, 60.0, 100.0, 150.0, 190.0})
        {
            const double r = radius(a);
            EXPECT_TRUE(p.Covered(Along(axis, a, 0.0, 0.0))) << a;
            EXPECT_TRUE(p.Covered(Along(axis, a, r - 2.0, 0.0))) << a;
            EXPECT_TRUE(p.Covered(Along(axis, a, -(r - 2.0), 0.0))) << a;
            EXPECT_FALSE(p.Covered(Along(axis, a, r + 2.0, 0.0))) << a;
            EXPECT_FALSE(p.Covered(Along(axis, a, -(r + 2.0), 0.0))) << a;
            EXPECT_TRUE(p.SurfaceBetween(Along(axis, a, 0.0, r), Along(axis, a, 0.0, r + 0.5),
                                         Along(axis, a, 0.0, r - 0.5)))
                << a;
        }
        // Nothing beyond the ends.
        EXPECT_FALSE(p.Covered(Along(axis, -60.0, 0.0, 0.0)));
        EXPECT_FALSE(p.Covered(Along(axis, 240.0, 0.0, 0.0)));
    }
    static void WriteAndReadBack(const qnOffscreenGLContext& context, const Picture& p,
                                 const std::string& name)
    {
        context.WritePng(name);
        int w = 0, h = 0, channels = 0;
        unsigned char* read = SOIL_load_image(name.c_str(), &w, &h, &channels, SOIL_LOAD_RGBA);
        ASSERT_NE(nullptr, read) << name;
        EXPECT_EQ(kWidth, w);
        EXPECT_EQ(kHeight, h);
        // Both top row first.
        std::size_t differing = 0;
        for (std::size_t k = 0; k < p.colour.size(); ++k)
            differing += k % 4 == 3 || read[k] == p.colour[k] ? 0 : 1;
        EXPECT_EQ(0u, differing) << name;
        SOIL_free_image_data(read);
    }

    qnOffscreenGLContext context{kWidth, kHeight};
    std::unique_ptr<GL::ScopedLock> lock;
    std::unique_ptr<qnvEngine> engine;
};

double Uncut(double a)
{
    return a < 0.0 || a > 200.0 ? 0.0 : 50.0;
}

TEST_F(EngineTurnedStockDraw, TheTurnedBarShowsItsProfileWhole)
{
    MakeCylinder(0);
    Turn();
    const Profile profile = Profile::Of(*engine);
    // The job turned the shaft down and left the collar at the chuck.
    ASSERT_NEAR(50.0, profile.Radius(10.0), 0.1);
    ASSERT_LT(profile.Radius(100.0), 32.0);
    const Picture whole = Draw(0);
    CheckSilhouette(whole, 0, [&](double a) { return profile.Radius(a); });
    // The shoulder: the collar's rim stands out, the shaft's does not.
    EXPECT_TRUE(whole.Covered(Along(0, 20.0, 45.0, 0.0)));
    EXPECT_FALSE(whole.Covered(Along(0, 100.0, 45.0, 0.0)));
    WriteAndReadBack(context, whole, "turned-stock.png");
}

// The section's angle table is the renderer's from its making: the setting
// goes before the first drawing (and after the engine, which reads its settings).
TEST_F(EngineTurnedStockDraw, TheCutOpenBarShowsBothSectionFaces)
{
    MakeCylinder(0);
    Turn();
    const ScopedSetting<int> section(&qnvEngineDebug::m_TurningSection, 1);
    const Profile profile = Profile::Of(*engine);
    // The removed quarter is the one towards the eye and up: seen from the
    // side, the section face in the eye's plane above the axis and the outer
    // surface below it; seen from above, the face in the axis' plane on the
    // eye's side and the outer surface beyond.
    const Picture side = Draw(0);
    for (const double a : {60.0, 100.0, 150.0})
    {
        const double r = profile.Radius(a);
        for (const double u : {5.0, 15.0, 25.0})
        {
            EXPECT_TRUE(side.SurfaceBetween(Along(0, a, u, 0.0), Along(0, a, u, 0.5), Along(0, a, u, -0.5)))
                << a << ", " << u;
            const double v = std::sqrt(r * r - u * u);
            EXPECT_TRUE(
                side.SurfaceBetween(Along(0, a, -u, v), Along(0, a, -u, v + 0.5), Along(0, a, -u, v - 0.5)))
                << a << ", " << -u;
        }
    }
    WriteAndReadBack(context, side, "turned-section.png");
    const Picture above = Draw(0, true);
    for (const double a : {60.0, 100.0, 150.0})
    {
        const double r = profile.Radius(a);
        for (const double v : {5.0, 15.0, 25.0})
        {
            EXPECT_TRUE(above.SurfaceBetween(Along(0, a, 0.0, v), Along(0, a, 0.5, v), Along(0, a, -0.5, v)))
                << a << ", " << v;
            const double u = std::sqrt(r * r - v * v);
            EXPECT_TRUE(
                above.SurfaceBetween(Along(0, a, u, -v), Along(0, a, u + 0.5, -v), Along(0, a, u - 0.5, -v)))
                << a << ", " << -v;
        }
    }
}

TEST_F(EngineTurnedStockDraw, TheDebugViewShowsHalfTheBarAndTheTurningPlanesNails)
{
    MakeCylinder(0);
    Turn();
    const ScopedSetting<bool> debug(&qnvEngineDebug::m_RotationalDebugView, true);
    const Profile profile = Profile::Of(*engine);
    {
        // Half a revolution, the lower half, and the turning plane's nail
        // intervals in red and blue.
        const Picture half = Draw(0);
        for (const double a : {60.0, 100.0, 150.0})
        {
            const double r = profile.Radius(a), v = std::sqrt(r * r - 15.0 * 15.0);
            EXPECT_TRUE(half.SurfaceBetween(Along(0, a, -15.0, v), Along(0, a, -15.0, v + 0.5),
                                            Along(0, a, -15.0, v - 0.5)))
                << a;
            EXPECT_FALSE(half.SurfaceBetween(Along(0, a, 15.0, v), Along(0, a, 15.0, v + 0.5),
                                             Along(0, a, 15.0, v - 0.5)))
                << a;
        }
        // The turning plane holds the axis and faces the eye above: the
        // intervals lie on the open half.
        const Picture top = Draw(0, true);
        const std::size_t red =
            top.Count([](const std::uint8_t* c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; });
        const std::size_t blue =
            top.Count([](const std::uint8_t* c) { return c[2] > 200 && c[0] < 60 && c[1] < 60; });
        EXPECT_GT(red, 1000u);
        EXPECT_GT(blue, 1000u);
        WriteAndReadBack(context, top, "turned-debug.png");
    }
}

// The group ids of every call, counted.
class GroupRecorder final : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t id) override { ++deleted[id]; }
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvTriangleVertex*, std::size_t vertices, bool,
                      const std::uint32_t*, std::size_t, const ArdevalUtil::qnvTriangleAttributes*) override
    {
        ++triangles[id];
        vertices_ += vertices;
    }
    void SetLines(std::int32_t id, const ArdevalUtil::qnvLineVertex*, std::size_t, bool, const std::uint32_t*,
                  std::size_t) override
    {
        ++lines[id];
    }
    std::map<std::int32_t, int> triangles, lines, deleted;
    std::size_t vertices_ = 0;
};

// The blocks (axial, radial) the profile's segments meet: each segment's box
// lengthened by `along` at both ends (shortened when negative) and widened by
// `across` to both sides; with `straightOnly` the slanted segments and the
// axis are left out.
std::set<std::pair<std::int32_t, std::int32_t>> MetBlocks(const qnvFieldRenderSubVolumes2d& grid,
                                                          const Profile& profile, double along, double across,
                                                          bool straightOnly)
{
    std::set<std::pair<std::int32_t, std::int32_t>> blocks;
    for (const auto& s : profile.segments)
    {
        const bool alongAxis = std::fabs(s[1] - s[3]) < 1e-4, acrossAxis = std::fabs(s[0] - s[2]) < 1e-4;
        // The axis itself revolves to nothing.
        if (straightOnly && ((!alongAxis && !acrossAxis) || std::max(s[1], s[3]) < 1e-3))
            continue;
        double a0 = std::min(s[0], s[2]), a1 = std::max(s[0], s[2]);
        double r0 = std::min(s[1], s[3]), r1 = std::max(s[1], s[3]);
        if (acrossAxis)
        {
            a0 -= across, a1 += across, r0 -= along, r1 += along;
        }
        else if (alongAxis)
        {
            a0 -= along, a1 += along, r0 -= across, r1 += across;
        }
        else
        {
            const double grow = std::max(along, across);
            a0 -= grow, a1 += grow, r0 -= grow, r1 += grow;
        }
        if (a0 >= a1 || r0 >= r1)
            continue;
        std::int32_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
        grid.axis1.GetRange(float(a0), float(a1), i0, i1);
        grid.axis2.GetRange(float(r0), float(r1), j0, j1);
        for (std::int32_t i = i0; i < i1; ++i)
            for (std::int32_t j = j0; j < j1; ++j)
                blocks.insert({i, j});
    }
    return blocks;
}

TEST_F(EngineTurnedStockDraw, RenderHandsOneTrianglesAndOneLinesGroupPerCrossedBlock)
{
    MakeCylinder(0);
    Turn();
    GroupRecorder recorder;
    engine->Render(&recorder);
    const qnvExtFieldWorkpiece* three = engine->GetExtFieldWorkpiece();
    ASSERT_NE(nullptr, three);
    const qnvRotationalFieldRenderer* renderer = three->GetRotationalFieldInstance().GetRenderer();
    ASSERT_NE(nullptr, renderer);
    const qnvFieldRenderSubVolumes2d& grid = renderer->GetSubVolumes();
    ASSERT_GT(grid.GetCount1(), 1);
    ASSERT_GT(grid.GetCount2(), 1);
    ASSERT_FALSE(recorder.triangles.empty());
    EXPECT_GT(recorder.vertices_, 0u);
    // One of each per block, the lines group the triangles group plus the block count.
    std::set<std::pair<std::int32_t, std::int32_t>> sent;
    for (const auto& t : recorder.triangles)
    {
        EXPECT_EQ(1, t.second) << t.first;
        const std::int32_t k = t.first - renderer->GetGroupBase();
        ASSERT_TRUE(k >= 0 && std::size_t(k) < grid.records.size()) << t.first;
        const std::int32_t i = k % grid.GetCount1(), j = k / grid.GetCount1();
        EXPECT_EQ(t.first, renderer->GetTrianglesGroup(i, j));
        // Lines (the corner rings) or, without any, the group's deletion.
        const std::int32_t lines = renderer->GetLinesGroup(i, j);
        EXPECT_EQ(1, (recorder.lines.count(lines) ? recorder.lines.at(lines) : 0) +
                         (recorder.deleted.count(lines) ? recorder.deleted.at(lines) : 0))
            << i << ", " << j;
        EXPECT_EQ(0u, recorder.deleted.count(t.first));
        sent.insert({i, j});
    }
    for (const auto& l : recorder.lines)
        EXPECT_EQ(1u, recorder.triangles.count(l.first - std::int32_t(grid.records.size()))) << l.first;
    // Every block the outline crosses is sent; none away from it.
    const Profile profile = Profile::Of(*engine);
    ASSERT_FALSE(profile.segments.empty());
    const auto crossed = MetBlocks(grid, profile, -1.0, 0.01, true);
    EXPECT_GT(crossed.size(), 10u);
    for (const auto& b : crossed)
        EXPECT_EQ(1u, sent.count(b)) << b.first << ", " << b.second;
    const auto near = MetBlocks(grid, profile, 1.0, 1.0, false);
    for (const auto& b : sent)
        EXPECT_EQ(1u, near.count(b)) << b.first << ", " << b.second;
}

TEST_F(EngineTurnedStockDraw, TheBarsAboutYAndZAreDrawnAboutTheirAxes)
{
    for (const int axis : {1, 2})
    {
        SCOPED_TRACE(axis);
        MakeCylinder(axis);
        const Picture p = Draw(axis);
        CheckSilhouette(p, axis, Uncut);
    }
}
} // namespace engine_turned_stock_draw_test
