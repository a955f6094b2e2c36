// The stock cut by a pocket drawn through the scene output off-screen,
// whole and cut open by section planes with and without caps, checked
// pixel by pixel against a ray cast through the same matrices against the
// nails; the clip planes it takes, the GL state it leaves, and its refusals.
#include "engine/EngineCutTestSupport.h"
#include "../ScopedSettingSupport.h"
#include "RecordingTestSupport.h"

#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvClosestSurfacePoint.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>
#include <qnArdevalUtil/qnRefineHelpers.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace sectioned_drawing_test
{
using namespace enginecuttest;
using Ardeval::qnvEngineDebug;
using Ardeval::qnvOpenGLOutput;
using Ardeval::qnvSectionPlanePair;
using ArdevalUtil::qnOffscreenGLContext;
using settingstest::ScopedSetting;
using GL = ArdevalUtil::qnGLFunctions;

constexpr int kPixels = 512;
constexpr float kBox = 100.0f, kHeight = 20.0f, kPrecision = 0.5f;
// Whole byte values divided by 255 for glClearColor, so an untouched pixel reads back as exactly
// these bytes and Classify can compare for equality.
const std::uint8_t kClear[4] = {26, 51, 77, 255};

// The numeric values appear in the failure text of Compare: 0 is background, 1 stock and 2 cap.
enum Class : std::uint8_t
{
    kBackground,
    kStock,
    kCap
};

// The matrices and viewport as GL reports them after the view is set. The ray cast unprojects
// through these same numbers, so a picture and its expectation cannot differ by a rounding of the
// camera.
struct View
{
    double model[16];
    double projection[16];
    GL::GLint viewport[4];
};

// Tilted perspective from the +x, -y side above, with one light.
View SetView()
{
    GL::glViewport(0, 0, kPixels, kPixels);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    GL::gluPerspective(38.0, 1.0, 20.0, 600.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    // The eye is about 228 from the point looked at, which puts the stock well inside the near and
    // far distances of 20 and 600.
    GL::CallGluLookAt(190.0, -70.0, 140.0, 50.0, 50.0, 5.0, 0.0, 0.0, 1.0);
    const float light[4] = {0.3f, -0.5f, 1.0f, 0.0f};
    // GL transforms a light position by the modelview matrix of the moment, so this has to follow
    // the look-at for the light to be fixed in the stock's space. The fourth component 0 makes it
    // a direction.
    GL::glLightfv(GL::GL_LIGHT0, GL::GL_POSITION, light);
    GL::glEnable(GL::GL_LIGHTING);
    GL::glEnable(GL::GL_LIGHT0);
    GL::glEnable(GL::GL_NORMALIZE);
    GL::glEnable(GL::GL_DEPTH_TEST);
    GL::glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f);
    GL::glClearStencil(0);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT | GL::GL_STENCIL_BUFFER_BIT);
    View v;
    GL::glGetDoublev(GL::GL_MODELVIEW_MATRIX, v.model);
    GL::glGetDoublev(GL::GL_PROJECTION_MATRIX, v.projection);
    GL::glGetIntegerv(GL::GL_VIEWPORT, v.viewport);
    return v;
}

// By colour: the clear colour, the cap's red hue, anything else stock.
Class Classify(const std::vector<std::uint8_t>& image, int px, int py)
{
    // py counts from the bottom as GL window coordinates do, while the image has its top row
    // first: py = 0 reads row 511. Each pixel takes four bytes.
    const std::size_t at = (std::size_t(kPixels - 1 - py) * kPixels + std::size_t(px)) * 4;
    const int r = image[at], g = image[at + 1], b = image[at + 2];
    if (r == kClear[0] && g == kClear[1] && b == kClear[2])
        return kBackground;
    // Lighting scales all channels alike, so the test is on ratios. The cap's 230 to 51 is about
    // 4.5, above the 3.3 asked for here, and its equal green and blue may differ by a tenth of red
    // plus one. Very dark pixels are left out because rounding spoils their ratios.
    if (r > 20 && r * 10 > g * 33 && r * 10 > b * 33 && std::abs(g - b) * 10 <= r + 10)
        return kCap;
    return kStock;
}

// A point is kept where n * p + d >= 0, the same sense as a GL clip plane equation.
struct Plane
{
    double n[3];
    double d;
};

// The material the nails describe, the planes that keep part of it, and a
// ray cast per pixel: the first kept material point; a cap when the point
// just before it was material removed by a plane.
struct Oracle
{
    std::function<bool(double, double, double)> material;
    std::vector<Plane> planes;
    bool unite = false;

    bool Kept(double x, double y, double z) const
    {
        // Without planes everything is kept. The loop cannot give that answer for a union, where
        // any would stay false.
        if (planes.empty())
            return true;
        bool all = true, any = false;
        for (const Plane& p : planes)
        {
            const bool in = p.n[0] * x + p.n[1] * y + p.n[2] * z + p.d >= 0.0;
            all = all && in;
            any = any || in;
        }
        // A union keeps what at least one plane keeps, an intersection what all of them keep. For
        // x <= 50 and y <= 40, the point (30, 60) stays in the union and goes in the intersection.
        return unite ? any : all;
    }

    // Class of the pixel and the world point hit.
    Class Cast(const View& v, double px, double py, double (&hit)[3]) const
    {
        double a[3], b[3];
        // Depth 0 and 1 unproject to the near and far plane, so the ray runs from a to b. With dir
        // brought to unit length below, t is a distance in the stock's units.
        GL::CallGluUnProject(px, py, 0.0, v.model, v.projection, v.viewport, &a[0], &a[1], &a[2]);
        GL::CallGluUnProject(px, py, 1.0, v.model, v.projection, v.viewport, &b[0], &b[1], &b[2]);
        double dir[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        for (double& c : dir)
            c /= length;
        // Clip the ray to the stock's box.
        const double lo[3] = {0, 0, 0}, hi[3] = {kBox, kBox, kHeight};
        // The range [t0, t1] is cut down by the pair of box faces of each axis in turn. What is
        // left is the part of the ray inside the box, and it is empty when t0 passes t1.
        double t0 = 0.0, t1 = length;
        for (int k = 0; k < 3; ++k)
        {
            // A ray parallel to the faces would divide by nearly zero. It either starts between
            // them, and this axis puts no limit on it, or misses the box altogether.
            if (std::fabs(dir[k]) < 1e-12)
            {
                if (a[k] < lo[k] || a[k] > hi[k])
                    return kBackground;
                continue;
            }
            double u = (lo[k] - a[k]) / dir[k], w = (hi[k] - a[k]) / dir[k];
            if (u > w)
                std::swap(u, w);
            t0 = std::max(t0, u);
            t1 = std::min(t1, w);
        }
        if (t0 > t1)
            return kBackground;
        // A tenth of the nail spacing. The hit is the first sample inside the material, so it may
        // lie up to 0.05 behind the true surface. The box diagonal of about 143 bounds a ray to
        // fewer than 2900 samples.
        constexpr double step = 0.05;
        bool previousRemoved = false;
        for (double t = t0 + 1e-6; t <= t1; t += step)
        {
            const double x = a[0] + t * dir[0], y = a[1] + t * dir[1], z = a[2] + t * dir[2];
            const bool inside = material(x, y, z);
            if (inside && Kept(x, y, z))
            {
                hit[0] = x;
                hit[1] = y;
                hit[2] = z;
                return previousRemoved ? kCap : kStock;
            }
            // Reaching this line with inside true means a plane removed that material. With x <=
            // 50 kept, a ray from the +x side that samples stock at 50.02 and then at 49.98
            // returns a cap; if the sample before the hit was air, the hit is plain stock.
            previousRemoved = inside;
        }
        return kBackground;
    }
};

// The nail height at (x, y), bilinear between the four nails around it.
double HeightAt(const Ardeval::qnvFieldWorkpiece& stock, double x, double y)
{
    const int n = stock.GetNailCountX();
    // The clamp stays just below the last nail, so i is at most n - 2 and the nail i + 1 exists.
    // The stock is square, so the one count serves both axes.
    const double fx = std::min(std::max(x / kPrecision, 0.0), double(n - 1) - 1e-9);
    const double fy = std::min(std::max(y / kPrecision, 0.0), double(n - 1) - 1e-9);
    const int i = int(fx), j = int(fy);
    // The fractions weight the four heights: x = 25.2 gives fx = 50.4, so nail 50 counts 0.6 and
    // nail 51 counts 0.4.
    const double u = fx - i, w = fy - j;
    const auto h = [&](int a, int b) { return double(stock.GetNailHeight(a, b)); };
    return (1 - u) * (1 - w) * h(i, j) + u * (1 - w) * h(i + 1, j) + (1 - u) * w * h(i, j + 1) +
           u * w * h(i + 1, j + 1);
}

// checked counts the pixels far enough from a class boundary to be judged. caps and stock count
// what was drawn at those pixels, not what was expected, and first describes the first mismatch.
struct Comparison
{
    int checked = 0;
    int wrong = 0;
    int caps = 0;
    int stock = 0;
    std::string first;
};

// Every pixel whose oracle class is the same within two pixels must show it.
Comparison Compare(const std::vector<Class>& expected, const std::vector<std::uint8_t>& image, bool capsShown)
{
    Comparison c;
    // The margin of two pixels keeps the 5 by 5 window inside the image.
    for (int py = 2; py < kPixels - 2; ++py)
        for (int px = 2; px < kPixels - 2; ++px)
        {
            const Class e = expected[std::size_t(py) * kPixels + std::size_t(px)];
            // Edges are left out because rasterization and the stepped ray may place them a pixel
            // apart. The flag also ends both window loops at the first neighbour of another class.
            bool uniform = true;
            for (int dy = -2; dy <= 2 && uniform; ++dy)
                for (int dx = -2; dx <= 2 && uniform; ++dx)
                    uniform = expected[std::size_t(py + dy) * kPixels + std::size_t(px + dx)] == e;
            if (!uniform)
                continue;
            ++c.checked;
            // With caps off the cut is open, and the eye meets the inner side of the stock where
            // the ray cast reports a cap.
            const Class want = e == kCap && !capsShown ? kStock : e;
            const Class got = Classify(image, px, py);
            c.caps += got == kCap ? 1 : 0;
            c.stock += got == kStock ? 1 : 0;
            if (got != want)
            {
                if (c.wrong == 0)
                    c.first = std::to_string(px) + ", " + std::to_string(py) + ": expected " +
                              std::to_string(int(want)) + ", drawn " + std::to_string(int(got));
                ++c.wrong;
            }
        }
    return c;
}

struct Case
{
    const char* name;
    bool primary;
    bool secondary;
    bool unite;
    bool caps;
};

// Index 1, the single capped plane, is also used by the tests without a stencil buffer and of
// buffers against lists, so its place matters.
const Case kCases[] = {
    {"whole", false, false, true, true},
    {"primary-capped", true, false, true, true},
    {"two-planes-intersection", true, true, false, true},
    {"two-planes-union", true, true, true, true},
    {"primary-uncapped", true, false, true, false},
};

// The parameter is the data model: 1 is the 3-axis stock with one height per nail, 3 the
// three-direction stock with nails along each axis. The tests draw the same cut stock in both, and
// Material hides the difference from the ray cast.
class SectionedDrawing : public CutEngineTest, public ::testing::WithParamInterface<std::int32_t>
{
protected:
    void SetUp() override
    {
        CutEngineTest::SetUp();
        MakeEngine("", false, true);
        MakeStock();
    }
    void MakeStock()
    {
        PlaceStock(GetParam(), kBox, kHeight, kPrecision);
        ASSERT_TRUE(engine->HasWorkpiece());
        Ardeval::qnvWorkpiece& w = *engine->GetWorkpiece();
        if (w.GetEngineSharedData().IsNull())
            w.SetEngineSharedData(
                misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>(new Ardeval::qnvVertexDataVisualizer()));
        // A pocket 5 deep from x 25 to 75, y 30 to 70, and a hole through.
        for (float y = 30.0f; y <= 70.0f; y += 8.0f)
            engine->Cut(At(25, y, 15), At(75, y, 15));
        // The rows run along x, so these two passes along y clean the scallops left between the
        // row ends.
        engine->Cut(At(25, 30, 15), At(25, 70, 15));
        engine->Cut(At(75, 30, 15), At(75, 70, 15));
        // The plunge goes to z = -5, below the bottom at 0, so the hole is open and background can
        // show through it.
        engine->Cut(At(50, 50, 15), At(50, 50, -5));
        engine->OnSimulationEnded();
    }

    // The material of the stock's nails: the heights of the 3-axis stock,
    // the z nails' intervals of the three-direction stock.
    std::function<bool(double, double, double)> Material()
    {
        // The returned functions hold a plain pointer to the present stock, so they must not be
        // used after MakeStock has put another in its place.
        Ardeval::qnvWorkpiece* w = engine->GetWorkpiece();
        // No lower limit on z is needed, since the ray has already been clipped to the box.
        if (auto* field = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(w))
            return [field](double x, double y, double z) { return z <= HeightAt(*field, x, y); };
        auto* three = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(w);
        return [three](double x, double y, double z) {
            // Adding a half makes the whole part the nearest nail: x = 10.3 gives 21.1, and nail
            // 21 stands at 10.5.
            const Ardeval::qnvSurfaceElementList* nail =
                three->GetZNailAt(float(x / kPrecision + 0.5), float(y / kPrecision + 0.5));
            if (nail == nullptr)
                return false;
            // The elements are read in pairs, the bottom and the top of one piece of material. An
            // empty nail has no pair and so no material, and an element without a partner is
            // passed over.
            for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
                if (z >= (*nail)[k].height && z <= (*nail)[k + 1].height)
                    return true;
            return false;
        };
    }

    // How far the drawn surface may lie from the oracle's beyond a pixel: the
    // three-direction oracle's material is constant over each z nail's cell,
    // so its walls are known to half a spacing only.
    float Slack() const { return GetParam() == 1 ? 0.1f : 0.1f + 0.5f * kPrecision; }

    // Three-direction stock: any surface point. 3-axis stock: only on level
    // nails, as the search snaps to the nail under the point and to its top.
    bool OnFlatNails(const double (&hit)[3])
    {
        auto* field = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(engine->GetWorkpiece());
        if (field == nullptr)
            return true;
        const double h = HeightAt(*field, hit[0], hit[1]);
        // 49 samples up to 1.5 away, three nail spacings to each side, must share one height. One
        // slope or pocket wall in reach is enough to refuse the point.
        for (double dx = -1.5; dx <= 1.5; dx += 0.5)
            for (double dy = -1.5; dy <= 1.5; dy += 0.5)
                if (std::fabs(HeightAt(*field, hit[0] + dx, hit[1] + dy) - h) > 1e-3)
                    return false;
        // Level nails are not enough: the ray may have hit the side of the stock, below the top
        // the search would answer with.
        return std::fabs(hit[2] - h) < 0.1;
    }

    static void SetPlanes(qnvOpenGLOutput& output, const Case& c)
    {
        qnvSectionPlanePair& pair = *output.GetSectionPlane();
        // The primary plane keeps x <= 50 and the secondary y <= 40. Both are set in each case, so
        // a disabled plane still has a valid normal and nothing remains of the previous case.
        pair.primary.Set(Point(-1, 0, 0), 50.0f, c.primary);
        pair.secondary.Set(Point(0, -1, 0), 40.0f, c.secondary);
        pair.unite = c.unite;
        pair.caps = c.caps;
    }

    static Oracle OracleFor(const Case& c, std::function<bool(double, double, double)> material)
    {
        Oracle o;
        o.material = std::move(material);
        // The drawing moves its planes out by the same 0.00001, so points on the plane itself fall
        // on the same side in both.
        if (c.primary)
            o.planes.push_back(Plane{{-1, 0, 0}, 50.0 + 1e-5});
        // The secondary plane counts beside an enabled primary alone, as the drawing makes no
        // section while the primary is off.
        if (c.primary && c.secondary)
            o.planes.push_back(Plane{{0, -1, 0}, 40.0 + 1e-5});
        o.unite = c.unite;
        return o;
    }

    bool Draw(qnvOpenGLOutput& output)
    {
        misc::qnAutoPointer<Ardeval::qnvWorkpiece>& holder = engine->GetStockHolder();
        return output.DrawWorkpiece(holder, qnvOpenGLOutput::RenderCells(), nullptr, Ardeval::qnvStockDrawOptions());
    }

    std::string Png(const std::string& name) const
    {
        return "sectioned-" + std::string(GetParam() == 1 ? "3axis-" : "three-direction-") + name + ".png";
    }
};

misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations> Queue()
{
    return misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations>(new Ardeval::qnvDeferredRenderOperations());
}

TEST_P(SectionedDrawing, PicturesAgreeWithTheRayCastOfTheNails)
{
    qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    qnvOpenGLOutput output(nullptr, Queue());
    output.SetResourceManager(&engine->GetGLResourceManager());
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        SetPlanes(output, c);
        // Each case sets the whole view and clears the image, so the picture of the case before
        // cannot show through and the drawing captures the matrices the rays will use.
        const View v = SetView();
        // The two start values differ, so a query that writes nothing fails the comparison below.
        GL::GLint depthBefore = -1, depthAfter = -2;
        GL::glGetIntegerv(GL::GL_ATTRIB_STACK_DEPTH, &depthBefore);
        ASSERT_TRUE(Draw(output));
        GL::glGetIntegerv(GL::GL_ATTRIB_STACK_DEPTH, &depthAfter);
        EXPECT_EQ(depthBefore, depthAfter);
        EXPECT_TRUE(GL::glIsEnabled(GL::GL_LIGHTING));
        EXPECT_FALSE(GL::glIsEnabled(GL::GL_CLIP_PLANE0));
        EXPECT_FALSE(GL::glIsEnabled(GL::GL_STENCIL_TEST));
        // The colours are read before the depth image and visible box calls, so the comparison
        // sees the picture as DrawWorkpiece left it.
        const std::vector<std::uint8_t> image = context.ReadColor();
        context.WritePng(Png(c.name));

        const Oracle oracle = OracleFor(c, Material());
        std::vector<Class> expected(std::size_t(kPixels) * kPixels);
        int oracleCaps = 0;
        cadcam::qn3dBoundingBox<float> hits;
        for (int py = 0; py < kPixels; ++py)
            for (int px = 0; px < kPixels; ++px)
            {
                double hit[3];
                // The ray goes through the pixel's centre, where GL samples it.
                const Class k = oracle.Cast(v, px + 0.5, py + 0.5, hit);
                expected[std::size_t(py) * kPixels + std::size_t(px)] = k;
                oracleCaps += k == kCap ? 1 : 0;
                if (k != kBackground)
                    hits.AddPoint(Point(float(hit[0]), float(hit[1]), float(hit[2])));
            }
        // Only the "whole" case gets here, where the collected hits describe the uncut stock that
        // the depth image and the visible box are asked for.
        if (!c.primary)
        {
            // The depth image and the visible box under the captured view,
            // the caller's matrices and masks left as they were.
            GL::glMatrixMode(GL::GL_PROJECTION);
            Ardeval::qnvDepthImage depth;
            output.GetDepthImage(depth, *engine->GetWorkpiece(), false);
            EXPECT_EQ(kPixels, depth.width);
            EXPECT_EQ(kPixels, depth.height);
            EXPECT_EQ(24, depth.depthBits);
            EXPECT_EQ(std::size_t(kPixels) * kPixels, depth.depthBuffer.size());
            GL::GLint mode = 0;
            GL::glGetIntegerv(GL::GL_MATRIX_MODE, &mode);
            // The projection mode was selected just before the calls, since the usual modelview
            // mode would not show whether the caller's choice or a fixed one is put back.
            EXPECT_EQ(GL::GLint(GL::GL_PROJECTION), mode);
            GL::glMatrixMode(GL::GL_MODELVIEW);
            double model[16];
            GL::glGetDoublev(GL::GL_MODELVIEW_MATRIX, model);
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ(v.model[k], model[k]);
            GL::GLboolean colorMask[4] = {0, 0, 0, 0};
            GL::glGetBooleanv(0x0C23, colorMask);
            EXPECT_TRUE(colorMask[0] && colorMask[3]);
            EXPECT_TRUE(GL::glIsEnabled(GL::GL_DEPTH_TEST));
            const cadcam::qn3dBoundingBox<float> box = output.GetVisibleStockBox(*engine->GetWorkpiece(), false);
            // One pixel spans about 0.31 at the distance of the point looked at, so 1 covers two
            // pixels with room for the farther parts of the stock.
            constexpr float kTwoPixels = 1.0f;
            for (int k = 0; k < 3; ++k)
            {
                // The box has to contain the ray hits up to one ray step of 0.05, and may reach
                // beyond them by the pixel allowance at most.
                EXPECT_LE((&box.min.x)[k], (&hits.min.x)[k] + 0.05f) << "axis " << k;
                EXPECT_GE((&box.max.x)[k], (&hits.max.x)[k] - 0.05f) << "axis " << k;
                EXPECT_GE((&box.min.x)[k], (&hits.min.x)[k] - kTwoPixels) << "axis " << k;
                EXPECT_LE((&box.max.x)[k], (&hits.max.x)[k] + kTwoPixels) << "axis " << k;
            }
        }
        const Comparison result = Compare(expected, image, c.caps);
        EXPECT_EQ(0, result.wrong) << result.wrong << " of " << result.checked << " pixels; first " << result.first;
        // Without a lower limit the comparison would also pass on a picture where hardly a pixel
        // was judged. Half of the image is 131072 pixels.
        EXPECT_GT(result.checked, kPixels * kPixels / 2);
        EXPECT_GT(result.stock, 10000);
        // Picking: the world point under a pixel against the ray's hit.
        int picked = 0;
        // A grid of every fifth column and seventh row, starting far enough inside for the window
        // below, spreads the picks while keeping the searches to 200.
        for (int py = 7; py < kPixels && picked < 200; py += 7)
            for (int px = 5; px < kPixels && picked < 200; px += 5)
            {
                const std::size_t at = std::size_t(py) * kPixels + std::size_t(px);
                // Without caps the eye looks through the cut into the stock.
                bool uniform = expected[at] != kBackground && (c.caps || expected[at] != kCap);
                for (int dy = -2; dy <= 2 && uniform; ++dy)
                    for (int dx = -2; dx <= 2 && uniform; ++dx)
                        uniform = expected[at + std::size_t(dy * kPixels + dx)] == expected[at];
                if (!uniform)
                    continue;
                double hit[3];
                oracle.Cast(v, px + 0.5, py + 0.5, hit);
                Point point;
                float pixel = 0.0f;
                // The picking entry counts rows from the top, so the row is turned over: py = 7
                // becomes 504.
                ASSERT_TRUE(output.GetPointAtPixel(px, kPixels - 1 - py, point, pixel)) << px << ", " << py;
                const double d = std::sqrt((point.x - hit[0]) * (point.x - hit[0]) +
                                           (point.y - hit[1]) * (point.y - hit[1]) +
                                           (point.z - hit[2]) * (point.z - hit[2]));
                // The allowance is the pixel size the call itself returned, plus what the ray cast
                // cannot know about the surface.
                EXPECT_LE(d, pixel + Slack()) << px << ", " << py << " pixel " << pixel;
                // The nearest surface element lies within a nail spacing of a surface point.
                Ardeval::qnvSurfacePointSearch near;
                const bool found = Ardeval::FindClosestSurfacePoint(*engine->GetWorkpiece(), point, 1.0f, near);
                // A point on a cap lies inside the material and may have no surface within the
                // search distance of 1, so a result is asked for on the stock's own surface alone.
                if (expected[at] == kStock && OnFlatNails(hit))
                {
                    ASSERT_TRUE(found) << px << ", " << py;
                    const Point e(near.position.x - point.x, near.position.y - point.y, near.position.z - point.z);
                    EXPECT_LE(e.GetLength(), kPrecision * 1.5f) << px << ", " << py;
                }
                ++picked;
            }
        // The loops end at 200, so a lower count means too few pixels qualified and the picking
        // was hardly exercised.
        EXPECT_EQ(200, picked);
        // Both counts are needed: the first shows that the view has a cap to see, the second that
        // it was drawn in the cap's colour.
        if (c.primary && c.caps)
        {
            EXPECT_GT(oracleCaps, 2000);
            EXPECT_GT(result.caps, 2000);
        }
        else
            EXPECT_EQ(0, result.caps);
    }
}

TEST_P(SectionedDrawing, WithoutAStencilBufferNoCapsAreDrawn)
{
    // The third argument asks for a context with no stencil bits, and the query below confirms
    // that the driver kept to it before anything is concluded from the picture.
    qnOffscreenGLContext context(kPixels, kPixels, 0);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    GL::GLint bits = -1;
    GL::glGetIntegerv(0x0D57, &bits);
    ASSERT_EQ(0, bits);
    qnvOpenGLOutput output(nullptr, Queue());
    output.SetResourceManager(&engine->GetGLResourceManager());
    for (bool lists : {false, true})
    {
        ScopedSetting<bool> buffers(&qnvEngineDebug::m_UseVBOs3Axis, !lists);
        // Caps are on in this case, so a picture without them shows that the drawing gave them up
        // by itself and still drew the cut stock.
        SetPlanes(output, kCases[1]);
        SetView();
        ASSERT_NO_THROW(Draw(output));
        const std::vector<std::uint8_t> image = context.ReadColor();
        context.WritePng(Png(lists ? "no-stencil-lists" : "no-stencil"));
        int caps = 0, stockPixels = 0;
        for (int py = 0; py < kPixels; ++py)
            for (int px = 0; px < kPixels; ++px)
            {
                const Class k = Classify(image, px, py);
                caps += k == kCap ? 1 : 0;
                stockPixels += k == kStock ? 1 : 0;
            }
        EXPECT_EQ(0, caps);
        EXPECT_GT(stockPixels, 20000);
    }
}

TEST_P(SectionedDrawing, BuffersAndListsDrawTheSamePicture)
{
    if (GetParam() != 1)
        GTEST_SKIP() << "the choice is the 3-axis stock's";
    qnOffscreenGLContext context(kPixels, kPixels);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    qnvOpenGLOutput output(nullptr, Queue());
    output.SetResourceManager(&engine->GetGLResourceManager());
    std::vector<std::uint8_t> pictures[2];
    for (int k = 0; k < 2; ++k)
    {
        // The setting has to be in place before the stock is made, and it lasts for this round of
        // the loop only.
        ScopedSetting<bool> buffers(&qnvEngineDebug::m_UseVBOs3Axis, k == 0);
        // A new stock: its render manager makes GL objects of the chosen kind.
        MakeStock();
        SetPlanes(output, kCases[1]);
        SetView();
        Draw(output);
        // Confirms that the two rounds really took different paths; otherwise the comparison would
        // match a path with itself.
        EXPECT_EQ(k == 0, !stock->GetRenderManager().GetGLRenderers().UsesLists());
        pictures[k] = context.ReadColor();
    }
    int differing = 0;
    for (int py = 0; py < kPixels; ++py)
        for (int px = 0; px < kPixels; ++px)
            differing += Classify(pictures[0], px, py) != Classify(pictures[1], px, py) ? 1 : 0;
    // 50 of 262144 pixels may change class, which leaves room for single pixels along edges.
    EXPECT_LE(differing, 50) << "pixels of another kind";
    std::size_t same = 0;
    // A byte may be off by 2 to count as the same, and one byte in a hundred may be off by more.
    for (std::size_t b = 0; b < pictures[0].size(); ++b)
        same += std::abs(int(pictures[0][b]) - int(pictures[1][b])) <= 2 ? 1 : 0;
    EXPECT_GE(double(same), 0.99 * double(pictures[0].size()));
}

// Asked while another context is current, slots 8, 12 and 13 answer from
// the context the stock was drawn in, as they do there, and leave the
// caller's context current.
TEST_P(SectionedDrawing, SlotsAnswerFromTheDrawnContextAndLeaveTheCallersCurrent)
{
    // The sizes differ so that the viewport at the end tells whose state is current.
    qnOffscreenGLContext drawn(kPixels, kPixels), other(32, 32);
    ASSERT_TRUE(drawn.MakeCurrent());
    // Declared after the contexts, so the output is destroyed before them.
    qnvOpenGLOutput output(nullptr, Queue());
    output.SetResourceManager(&engine->GetGLResourceManager());
    Ardeval::qnvWorkpiece& stock = *engine->GetWorkpiece();
    const int px = kPixels / 2, py = kPixels / 2;
    Point point(0, 0, 0);
    float pixel = 0.0f;
    Ardeval::qnvDepthImage depth;
    cadcam::qn3dBoundingBox<float> box;
    {
        GL::ScopedLock lock;
        SetView();
        ASSERT_TRUE(Draw(output));
        // The drawing has to be complete before another context becomes current, as the answers
        // are later read from this one's buffers.
        GL::glFinish();
        ASSERT_TRUE(output.GetPointAtPixel(px, py, point, pixel));
        output.GetDepthImage(depth, stock, false);
        box = output.GetVisibleStockBox(stock, false);
    }
    // The lock was dropped with the block above, so the context changes while no lock is held, and
    // the next block takes its own.
    drawn.Release();
    ASSERT_TRUE(other.MakeCurrent());
    {
        GL::ScopedLock lock;
        Point again(0, 0, 0);
        float againPixel = 0.0f;
        EXPECT_TRUE(output.GetPointAtPixel(px, py, again, againPixel));
        EXPECT_TRUE(other.IsCurrent()) << "slot 8";
        // Exact equality is right here: both answers come from the same stored depth and the same
        // captured matrices.
        EXPECT_EQ(point.x, again.x);
        EXPECT_EQ(point.y, again.y);
        EXPECT_EQ(point.z, again.z);
        EXPECT_EQ(pixel, againPixel);

        Ardeval::qnvDepthImage depthAgain;
        output.GetDepthImage(depthAgain, stock, false);
        EXPECT_TRUE(other.IsCurrent()) << "slot 12";
        EXPECT_EQ(kPixels, depthAgain.width);
        EXPECT_EQ(kPixels, depthAgain.height);
        EXPECT_TRUE(depth.depthBuffer == depthAgain.depthBuffer);

        const cadcam::qn3dBoundingBox<float> boxAgain = output.GetVisibleStockBox(stock, false);
        EXPECT_TRUE(other.IsCurrent()) << "slot 13";
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ((&box.min.x)[k], (&boxAgain.min.x)[k]) << "axis " << k;
            EXPECT_EQ((&box.max.x)[k], (&boxAgain.max.x)[k]) << "axis " << k;
        }
        int viewport[4] = {0, 0, 0, 0};
        GL::glGetIntegerv(0x0BA2, viewport);
        EXPECT_EQ(32, viewport[2]) << "the caller's own viewport";
    }
    other.Release();
}

TEST(Picking, SlotsAnswerForThePictureAndTheCurrentContext)
{
    // Width and height differ, so an exchange of the two would show in the viewport check.
    qnOffscreenGLContext context(64, 48);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    qnvOpenGLOutput output(nullptr, Queue());
    // Values a real pick would not produce by chance. They have to survive both refusals, which
    // shows that a failed call writes nothing to its outputs.
    Point point(7, 8, 9);
    float pixel = 5.0f;
    EXPECT_FALSE(output.GetPointAtPixel(10, 10, point, pixel)) << "nothing captured";
    Ardeval::qnvFieldWorkpiece none;
    Ardeval::qnvDepthImage image;
    EXPECT_EQ("Cannot get viewport from OpenGL! Please make sure, that Draw() was called with the right "
              "OpenGL-context before!",
              recordingtest::ThrownText([&] { output.GetDepthImage(image, none, false); }));
    GL::glViewport(0, 0, 64, 48);
    GL::glClear(GL::GL_DEPTH_BUFFER_BIT);
    output.CaptureViewState();
    // The view is now captured, so this refusal has another cause: a depth still at its cleared
    // value means no surface was drawn at the pixel.
    EXPECT_FALSE(output.GetPointAtPixel(10, 10, point, pixel)) << "cleared depth";
    EXPECT_EQ(7.0f, point.x);
    EXPECT_EQ(5.0f, pixel);
    int viewport[4] = {0, 0, 0, 0};
    output.GetViewport(viewport);
    EXPECT_EQ(64, viewport[2]);
    EXPECT_EQ(48, viewport[3]);
    GL::glEnable(GL::GL_BLEND);
    // The answer follows the current GL state and not the captured view, as it changes without
    // another capture.
    EXPECT_TRUE(output.IsBlendingEnabled());
    GL::glDisable(GL::GL_BLEND);
    EXPECT_FALSE(output.IsBlendingEnabled());
}

INSTANTIATE_TEST_SUITE_P(DataModels, SectionedDrawing, ::testing::Values(1, 3));
} // namespace sectioned_drawing_test
