// The cut 3-axis box stock drawn off-screen through its render manager:
// the outline of the top view, the depth of a slot cut through the engine,
// the notch of its side view, an incremental render against a full one
// pixel for pixel, and the picture written as a PNG and read back.
#include "engine/EngineCutTestSupport.h"
#include "../ScopedSettingSupport.h"

#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>

#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <SOIL/SOIL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

namespace height_field_picture_test
{
using namespace enginecuttest;
using Ardeval::qnvEngineDebug;
using Ardeval::qnvHeightFieldRenderManager;
using ArdevalUtil::qnOffscreenGLContext;
using settingstest::ScopedSetting;
using GL = ArdevalUtil::qnGLFunctions;

// Both views show 120 mm across these pixels, which makes 3.33 pixels to the millimetre and about
// 333 for the 100 mm box.
constexpr int kPixels = 400;
// At 0.5 mm precision the 100 mm box has 100 / 0.5 + 1 = 201 nails along a side, the number that
// SetUp checks.
constexpr float kBox = 100.0f, kHeight = 20.0f, kPrecision = 0.5f;
// The background is recognised by exact bytes, so the stock must not be drawn in this colour.
// Clear divides by 255 and relies on the 8-bit buffer giving the same bytes back.
const std::uint8_t kClear[4] = {26, 51, 77, 255};

// Takes the matrices and viewport current at construction, so it has to be built after TopView or
// SideView and does not follow a later change of view.
struct Projection
{
    double model[16];
    double projection[16];
    GL::GLint view[4];

    Projection()
    {
        GL::glGetDoublev(0x0BA6, model);
        GL::glGetDoublev(0x0BA7, projection);
        GL::glGetIntegerv(0x0BA2, view);
    }
    // Window x, y (pixels, y up) and depth.
    void Project(double x, double y, double z, double& wx, double& wy, double& wz) const
    {
        GL::CallGluProject(x, y, z, model, projection, view, &wx, &wy, &wz);
    }
};

void Clear()
{
    // Set on each clear, so the viewport is already right when a Projection reads it after the
    // view function.
    GL::glViewport(0, 0, kPixels, kPixels);
    GL::glEnable(GL::GL_DEPTH_TEST);
    GL::glEnable(0x4000);
    GL::glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
}

void TopView()
{
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    // Leaves a 10 mm margin round the box. Depth falls with height as (100 - z) / 200: the top at
    // 20 gets 0.4 and the slot floor at 15 gets 0.425.
    GL::glOrtho(-10.0, 110.0, -10.0, 110.0, -100.0, 100.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    Clear();
}

// From +X, looking at the slot's end.
void SideView()
{
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    // Around the viewed point (50, 50, 10) this shows y from -10 to 110 and z from -50 to 70, with
    // y growing to the right.
    GL::glOrtho(-60.0, 60.0, -60.0, 60.0, 1.0, 400.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::CallGluLookAt(200.0, 50.0, 10.0, 50.0, 50.0, 10.0, 0.0, 0.0, 1.0);
    Clear();
}

// The image starts with the top row while py counts from the bottom like the projected
// coordinates, so the row is flipped: pixel (0, 0) is found at the start of row 399. Alpha is not
// compared, and px and py must lie inside the image.
bool IsClear(const std::vector<std::uint8_t>& image, int px, int py)
{
    const std::size_t at = (std::size_t(kPixels - 1 - py) * kPixels + std::size_t(px)) * 4;
    return image[at] == kClear[0] && image[at + 1] == kClear[1] && image[at + 2] == kClear[2];
}

// Uses the same row flip as IsClear, with one float to a pixel instead of four bytes.
float DepthAt(const std::vector<float>& depth, int px, int py)
{
    return depth[std::size_t(kPixels - 1 - py) * kPixels + std::size_t(px)];
}

// The bool parameter selects vertex buffers (true) or display lists (false), and the same picture
// is demanded of both.
class HeightFieldPicture : public CutEngineTest, public ::testing::WithParamInterface<bool>
{
protected:
    // A fatal assertion here keeps the test body from running, so the tests can use the stock
    // without checking the pointer again.
    void SetUp() override
    {
        CutEngineTest::SetUp();
        MakeEngine("", false, true);
        PlaceStock(1, kBox, kHeight, kPrecision);
        ASSERT_NE(nullptr, stock);
        ASSERT_EQ(201, stock->GetNailCountX());
        // Visualiser data is supplied just when the stock has none, so data that is already there
        // is kept.
        if (stock->GetEngineSharedData().IsNull())
            stock->SetEngineSharedData(
                misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>(new Ardeval::qnvVertexDataVisualizer()));
    }
    // The slot along X, 20 mm wide and 5 deep, in two passes of the 10 mm end mill.
    void CutSlot()
    {
        // The passes at y = 45 and 55 clear 40 to 50 and 50 to 60, which meet in the middle. Both
        // start and end 10 mm outside the box, beyond the 5 mm tool radius, so the slot is open at
        // both ends.
        engine->Cut(At(-10, 45, 15), At(110, 45, 15));
        engine->Cut(At(-10, 55, 15), At(110, 55, 15));
        engine->OnSimulationEnded();
    }
    void Render(qnvHeightFieldRenderManager& manager, ArdevalUtil::qnvAbstractRendererBase* target)
    {
        Ardeval::qnvRenderProgressThrottle throttle;
        // Nail indices become millimetres through origin and spacing in x and y. Heights are in
        // millimetres already, so z keeps a scale of 1 and starts at the bottom of the field box.
        const auto& s = stock->GetXYScalings();
        const float origin[3] = {s[0].origin, s[1].origin, stock->GetFieldBox().min.z};
        const float scale[3] = {s[0].spacing, s[1].spacing, 1.0f};
        manager.Render(stock->GetSubVolumes(), *stock, origin, scale, throttle, target);
    }
};

TEST_P(HeightFieldPicture, TheTopViewFillsTheOutlineAndTheSlotLiesFiveDeep)
{
    // The setting has to be in place before the manager begins rendering, as the check after
    // BeginRender expects its choice of lists or buffers to follow it.
    ScopedSetting<bool> buffers(&qnvEngineDebug::m_UseVBOs3Axis, GetParam());
    qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    {
        // The nested blocks fix the order of teardown: the manager goes first, then the resources,
        // then the lock, all while the context is still current.
        GL::ScopedLock lock;
        ArdevalUtil::qnGLResourceManager resources;
        {
            qnvHeightFieldRenderManager manager;
            manager.SetGLResourceManager(&resources);
            manager.BeginRender(stock->GetSubVolumes()->size(), false);
            EXPECT_EQ(GetParam(), !manager.GetGLRenderers().UsesLists());
            TopView();
            Render(manager, nullptr);
            const Projection p;
            // z20 and z15 are window depths of the top face and the slot floor. They serve as
            // expected values, so the depth formula is not repeated in the test.
            double x0, y0, x1, y1, z20, z15, unused;
            p.Project(0, 0, kHeight, x0, y0, z20);
            p.Project(kBox, kBox, kHeight, x1, y1, unused);
            p.Project(50, 50, 15, unused, unused, z15);
            const std::vector<std::uint8_t> image = context.ReadColor();
            int inside = 0, outside = 0;
            for (int py = 0; py < kPixels; ++py)
                for (int px = 0; px < kPixels; ++px)
                {
                    const double cx = px + 0.5, cy = py + 0.5;
                    // Pixels are judged at their centres. A band of one pixel on either side of
                    // the outline is neither in nor out, because rounding in the rasteriser may
                    // decide it either way.
                    const bool in = cx >= x0 + 1 && cx <= x1 - 1 && cy >= y0 + 1 && cy <= y1 - 1;
                    const bool out = cx < x0 - 1 || cx > x1 + 1 || cy < y0 - 1 || cy > y1 + 1;
                    if (in)
                    {
                        ++inside;
                        ASSERT_FALSE(IsClear(image, px, py)) << px << ", " << py;
                    }
                    else if (out)
                    {
                        ++outside;
                        ASSERT_TRUE(IsClear(image, px, py)) << px << ", " << py;
                    }
                }
            // The inner square is about 332 pixels wide, some 110000 in all, and about 47000 lie
            // outside. The limits sit just below, so a wrong projection can't leave the loops with
            // little to check.
            EXPECT_GT(inside, 100000);
            EXPECT_GT(outside, 40000);
            // Measured before the slot is cut, so the lower depth found later in the middle must
            // come from the cut.
            const std::vector<float> flat = context.ReadDepth();
            EXPECT_NEAR(z20, DepthAt(flat, 200, 200), 1e-5);

            // The slot: only the sub-volumes it touched render again.
            CutSlot();
            // The flags are counted between the cut and the next render, since a render uses them
            // up.
            std::size_t changed = 0;
            for (const auto& record : *stock->GetSubVolumes())
            {
                changed += record.changed ? 1 : 0;
                EXPECT_FALSE(record.changed && record.fastRenderOnly) << "a cut record renders in full";
            }
            EXPECT_EQ(std::size_t(15 * 4), changed) << "four rows of fifteen sub-volumes";
            TopView();
            Render(manager, nullptr);
            const std::vector<float> depth = context.ReadDepth();
            // Pixels per millimetre, about 3.33, used to turn a window row back into y on the
            // stock.
            const double pixel = (x1 - x0) / kBox;
            int inSlot = 0, onTop = 0;
            for (int py = 0; py < kPixels; ++py)
                for (int px = 0; px < kPixels; ++px)
                {
                    const double cx = px + 0.5, cy = py + 0.5;
                    if (cx < x0 + 2 || cx > x1 - 2 || cy < y0 + 2 || cy > y1 - 2)
                        continue;
                    const double y = (cy - y0) / pixel;
                    // Two pixels are about 0.6 mm, so the floor is checked from 40.6 to 59.4 and
                    // the steep walls at 40 and 60 are left out. The tolerance of 1e-5 in depth
                    // equals 0.002 mm in height.
                    if (y > 40.0 + 2 / pixel && y < 60.0 - 2 / pixel)
                    {
                        ++inSlot;
                        ASSERT_NEAR(z15, DepthAt(depth, px, py), 1e-5) << px << ", " << py;
                    }
                    else if (y < 40.0 - 2 / pixel || y > 60.0 + 2 / pixel)
                    {
                        ++onTop;
                        ASSERT_NEAR(z20, DepthAt(depth, px, py), 1e-5) << px << ", " << py;
                    }
                }
            // About 20000 slot pixels and 85000 top pixels are expected. The top ones also cover
            // sub-volumes that the cut did not mark, so their earlier geometry must still be
            // drawn.
            EXPECT_GT(inSlot, 15000);
            EXPECT_GT(onTop, 50000);
            EXPECT_EQ(GL::GL_NO_ERROR, GL::glGetError());

            // The file round trip does not depend on the parameter, so it runs for one of the two
            // values.
            if (!GetParam())
            {
                const std::string path = "HeightFieldSlot.png";
                context.WritePng(path);
                int width = 0, height = 0, channels = 0;
                // Four channels are forced so that the loaded bytes line up with ReadColor. Both
                // start with the top row, which lets the comparison run straight through.
                unsigned char* data = SOIL_load_image(path.c_str(), &width, &height, &channels, SOIL_LOAD_RGBA);
                ASSERT_NE(nullptr, data) << SOIL_last_result();
                EXPECT_EQ(kPixels, width);
                EXPECT_EQ(kPixels, height);
                const std::vector<std::uint8_t> shown = context.ReadColor();
                EXPECT_TRUE(std::equal(shown.begin(), shown.end(), data));
                SOIL_free_image_data(data);
                std::remove(path.c_str());
            }

            // The side view: the slot is a notch in the silhouette.
            SideView();
            // Marks the whole stock, so this view is rendered afresh from all sub-volumes and not
            // just from those of the slot.
            stock->MarkAllSubVolumesChanged();
            Render(manager, nullptr);
            const Projection side;
            const std::vector<std::uint8_t> end = context.ReadColor();
            struct Probe
            {
                double y, z;
                bool stockShown;
            };
            // At y = 50 the notch shows background at z = 17.5, since the slot is open along all
            // of x, but stock at 12, below the floor at 15. The last two points lie beside and
            // above the box.
            const Probe probes[] = {{50, 17.5, false}, {45, 19, false}, {30, 17.5, true}, {70, 19, true},
                                    {50, 12, true},    {-5, 10, false}, {50, 22, false}};
            for (const Probe& probe : probes)
            {
                double wx, wy, wz;
                side.Project(100.0, probe.y, probe.z, wx, wy, wz);
                // The projection is orthographic, so the x of 100 does not affect the pixel.
                // Truncation picks the pixel that holds the point: y = 50, z = 17.5 falls in (200,
                // 225).
                EXPECT_EQ(!probe.stockShown, IsClear(end, int(wx), int(wy))) << probe.y << ", " << probe.z;
            }
            manager.EndRender();
        }
        // Runs after the manager is destroyed, so that what it gave up is included, and before the
        // context is released, because deleting GL objects needs a current context.
        resources.DeletePendingObjects();
    }
    context.Release();
}

INSTANTIATE_TEST_SUITE_P(Targets, HeightFieldPicture, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("VertexBuffers") : std::string("DisplayLists");
                         });

// A caller's vertex-buffer target that notes the groups it receives.
class NotingBuffers : public ArdevalUtil::qnGLBufferRenderer
{
public:
    using ArdevalUtil::qnGLBufferRenderer::SetTriangles;
    // Notes the group and passes everything on to the base class, so the target can still draw
    // what it received. The using declaration above keeps this override from hiding other
    // overloads of the name.
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvTriangleVertex* v, std::size_t count, bool indexed,
                      const std::uint32_t* indices, std::size_t indexCount,
                      const ArdevalUtil::qnvTriangleAttributes* attributes) override
    {
        received.insert(id);
        ArdevalUtil::qnGLBufferRenderer::SetTriangles(id, v, count, indexed, indices, indexCount, attributes);
    }
    // Draws all groups held, including those from earlier renders, which is what makes an
    // incremental picture complete. The caller sets the view and clears first.
    void Draw()
    {
        GL::glEnable(GL::GL_LIGHTING);
        GL::glEnable(GL::GL_COLOR_MATERIAL);
        EnableTriangleArrays();
        for (const auto& group : GetTriangleGroups())
            group.second.DrawTriangles(40, 16, 0, 28);
        DisableTriangleArrays();
    }
    // A set, so a group sent twice counts once. It gathers over several renders until a test
    // clears it.
    std::set<std::int32_t> received;
};

// Reuses the fixture without a parameter: its tests are plain TEST_F and must not call GetParam,
// which is valid only in parameterised tests.
class HeightFieldIncremental : public HeightFieldPicture
{
};

TEST_F(HeightFieldIncremental, OneMoreMoveRendersExactlyItsSubVolumesAndMatchesAFullRender)
{
    qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        ArdevalUtil::qnGLResourceManager resources;
        {
            // Declared before the manager that renders into it, so it is destroyed later, and
            // inside the block so that it goes before the resources.
            NotingBuffers target;
            target.SetResourceManager(&resources);
            qnvHeightFieldRenderManager manager;
            const std::size_t n = stock->GetSubVolumes()->size();
            manager.BeginRender(n, true);
            CutSlot();
            Render(manager, &target);
            // The first render delivers all groups, not just those of the slot, because nothing
            // has been rendered yet.
            EXPECT_EQ(n, target.received.size());

            // With the 10 mm tool this touches x from 15 to 35 and y from 15 to 25, clear of the
            // slot, so few sub-volumes should be marked.
            engine->Cut(At(20, 20, 12), At(30, 20, 12));
            engine->OnSimulationEnded();
            // Must be collected before the render, which resets the marks. A group id is the
            // manager's base plus the index of the sub-volume's record.
            std::set<std::int32_t> marked;
            for (std::size_t m = 0; m < n; ++m)
                if ((*stock->GetSubVolumes())[m].changed)
                    marked.insert(manager.GetGroupBase() + std::int32_t(m));
            EXPECT_FALSE(marked.empty());
            EXPECT_LT(marked.size(), std::size_t(12));
            target.received.clear();
            Render(manager, &target);
            // Equality of the sets catches both a marked sub-volume that was left out and an
            // unmarked one that was sent needlessly.
            EXPECT_EQ(marked, target.received);
            TopView();
            target.Draw();
            const std::vector<std::uint8_t> incremental = context.ReadColor();

            stock->MarkAllSubVolumesChanged();
            target.received.clear();
            Render(manager, &target);
            EXPECT_EQ(n, target.received.size());
            TopView();
            target.Draw();
            const std::vector<std::uint8_t> full = context.ReadColor();
            std::size_t differing = 0;
            // Counts differing bytes over all four channels, so one wrong shade at the seam
            // between old and new groups is enough to fail.
            for (std::size_t k = 0; k < full.size(); ++k)
                differing += full[k] != incremental[k] ? 1 : 0;
            EXPECT_EQ(0u, differing);
            int cut = 0;
            // Two blank pictures would match as well. Row 200 crosses the middle of the box, where
            // about 333 pixels should show stock, so more than 300 proves that something was
            // drawn.
            for (int px = 0; px < kPixels; ++px)
                cut += IsClear(full, px, 200) ? 0 : 1;
            EXPECT_GT(cut, 300);
            // Rendering is ended and the target emptied while the context is current and the
            // resource manager still exists.
            manager.EndRender();
            target.Clear();
        }
    }
    context.Release();
}
} // namespace height_field_picture_test
