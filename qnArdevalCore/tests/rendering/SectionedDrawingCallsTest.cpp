// The GL calls of the sectioned stock drawing, replayed through the
// recording loader: the cap square of a plane, the clip-plane equations and
// the planes taken, the passes each switch asks for, the refusals with the
// state restored, and the OpenMP setting left alone.
#include "engine/EngineCutTestSupport.h"
#include "../ScopedSettingSupport.h"
#include "GLTestSupport.h"
#include "RecordingTestSupport.h"

#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace sectioned_drawing_calls_test
{
using namespace enginecuttest;
using Ardeval::qnvEngineDebug;
using Ardeval::qnvOpenGLOutput;
using settingstest::ScopedSetting;
using GL = ArdevalUtil::qnGLFunctions;

// GL_CLIP_PLANE0, 12288 in decimal, which is how it appears in the recorded call texts. Plane i is
// this value plus i.
constexpr unsigned kPlane0 = 0x3000;
// The default cap colour (230, 51, 51, 128) as the cap sends it.
const char* const kCapColor = "glColor4f 0.901961 0.2 0.2 0.501961";

// The numbers after the call's name.
std::vector<double> Numbers(const std::string& call)
{
    // Reading stops at the first token that is not a number, so "glClipPlane 12288 0 0 1 3" gives
    // five values with the plane's enum at index 0 and the equation at 1 to 4.
    std::istringstream in(call);
    std::string name;
    in >> name;
    std::vector<double> values;
    double v = 0.0;
    while (in >> v)
        values.push_back(v);
    return values;
}

// Runs the drawing code against a recorder in place of a GL driver. A test calls Stock first and
// Record second, then draws and reads the calls back from gl. The recorder also keeps the enabled
// capabilities and the attribute stack, so restored state can be checked without a context.
class SectionedDrawingCalls : public CutEngineTest
{
protected:
    void SetUp() override
    {
        CutEngineTest::SetUp();
        MakeEngine("", false, false);
    }
    void Stock(std::int32_t model, const Point& size, float precision)
    {
        engine->ForceDataModel(model);
        engine->SetPrecision(precision);
        engine->SetStockCube(Point(0, 0, 0), size, enginetest::kNone, enginetest::kNoneMax);
        Ardeval::qnvWorkpiece& w = *engine->GetWorkpiece();
        // The sectioned drawing is called here without the steps that would otherwise supply the
        // shared data, so a stock that has none gets a visualizer. One that is already there is
        // kept.
        if (w.GetEngineSharedData().IsNull())
            w.SetEngineSharedData(
                misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>(new Ardeval::qnvVertexDataVisualizer()));
    }
    void Record(bool drawingCalls = false)
    {
        gl = std::make_unique<gltest::RecordingGL>();
        gl->AddStateCalls();
        if (drawingCalls)
            gl->AddDrawingCalls();
        // The recorder has to exist before the lock is taken and the output is made, so that the
        // GL calls both may cause reach it. TearDown undoes the three in the reverse order.
        lock = std::make_unique<GL::ScopedLock>();
        output = std::make_unique<qnvOpenGLOutput>(
            nullptr,
            misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations>(new Ardeval::qnvDeferredRenderOperations()));
        output->SetResourceManager(&engine->GetGLResourceManager());
    }
    void TearDown() override
    {
        // The output holds a pointer to the engine's resource manager and may still issue GL calls
        // while it goes, so it is destroyed while the lock, the recorder and the engine are alive.
        output.reset();
        lock.reset();
        gl.reset();
        CutEngineTest::TearDown();
    }
    Ardeval::qnvSectionPlanePair& Planes() { return *output->GetSectionPlane(); }
    void DrawSectioned()
    {
        // This enters below DrawWorkpiece, so the recorded calls are those of the section drawing
        // and not of the outer entry, which the slot three test covers.
        Ardeval::WorpieceRenderData request(*engine->GetWorkpiece());
        output->DrawSectionedWorkpiece(request);
    }
    // The plane enums in call order, with repeats kept, so a test can compare both which planes
    // were set and in what sequence.
    std::vector<unsigned> ClipPlanesSet() const
    {
        std::vector<unsigned> planes;
        for (const std::string& call : gl->CallsOf("glClipPlane"))
            planes.push_back(unsigned(Numbers(call)[0]));
        return planes;
    }

    gltest::PolicyScope policy{0};
    std::unique_ptr<gltest::RecordingGL> gl;
    std::unique_ptr<GL::ScopedLock> lock;
    std::unique_ptr<qnvOpenGLOutput> output;
};

TEST_F(SectionedDrawingCalls, TheCapSquareLiesInThePlaneAroundTheStock)
{
    Stock(1, Point(100, 40, 30), 1.0f);
    Record();
    struct Case
    {
        Point normal;
        double centre[3];
        double u[3];
        double v[3];
    };
    // Half the diagonal of the stock's box: 0.5 * sqrt(10000 + 1600 + 900) = 55.9017. No point of
    // the box is farther than this from its centre, so a square reaching g to each side covers the
    // cut wherever the plane passes through the box.
    const double g = 0.5 * std::sqrt(100.0 * 100 + 40 * 40 + 30 * 30);
    // The centre is the box centre (50, 20, 15) dropped onto the plane, so y = 0 gives (50, 0,
    // 15). The first corner is centre - g * u - g * v, here (-5.9, 0, 70.9). In both rows u x v is
    // the reversed plane normal, which makes the corners run counterclockwise seen from the
    // removed side.
    const Case cases[] = {
        {Point(0, -1, 0), {50, 0, 15}, {1, 0, 0}, {0, 0, -1}},
        {Point(0, 0, 1), {50, 20, 0}, {0, -1, 0}, {-1, 0, 0}},
    };
    Ardeval::qnvWorkpiece& stock = *engine->GetWorkpiece();
    ASSERT_NEAR(100.0, stock.GetFieldBox().max.x, 1e-4);
    ASSERT_NEAR(30.0, stock.GetFieldBox().max.z, 1e-4);
    for (const Case& c : cases)
    {
        // The counts below are per cap, so the calls of the previous case have to go first.
        gl->ClearCalls();
        Ardeval::qnvSectionPlane plane(c.normal, Point(0, 0, 0), true);
        output->DrawSectionCap(stock, plane);
        const std::vector<std::string> normals = gl->CallsOf("glNormal3fv");
        ASSERT_EQ(1u, normals.size());
        const std::vector<double> n = Numbers(normals[0]);
        // A plane's normal points to the kept side, so the cap, seen from the removed side, is lit
        // with the opposite one. Indexing from x relies on x, y and z being adjacent members.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(-double((&c.normal.x)[k]), n[std::size_t(k)], 1e-6) << "the reversed plane normal";
        const std::vector<std::string> corners = gl->CallsOf("glVertex3fv");
        ASSERT_EQ(4u, corners.size());
        const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (std::size_t i = 0; i < 4; ++i)
        {
            const std::vector<double> p = Numbers(corners[i]);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(c.centre[k] + g * (signs[i][0] * c.u[k] + signs[i][1] * c.v[k]), p[std::size_t(k)],
                            1e-3)
                    << "corner " << i << " axis " << k;
        }
        ASSERT_EQ(1u, gl->CallsOf("glColor4f").size());
        const std::vector<double> color = Numbers(gl->CallsOf("glColor4f")[0]);
        EXPECT_NEAR(230.0 / 255.0, color[0], 1e-6);
        EXPECT_NEAR(128.0 / 255.0, color[3], 1e-6);
        EXPECT_EQ(1u, gl->CallsOf("glBegin 7").size()) << "one GL_QUADS";
    }
    EXPECT_NEAR(55.9017, g, 1e-4);

    // The plane here has a usable normal, so the empty call list comes from the enabled flag
    // alone.
    gl->ClearCalls();
    output->DrawSectionCap(stock, Ardeval::qnvSectionPlane(Point(0, 0, 1), Point(0, 0, 0), false));
    EXPECT_TRUE(gl->Calls().empty()) << "a disabled plane draws nothing";
    try
    {
        output->DrawSectionCap(stock, Ardeval::qnvSectionPlane(Point(0, 0, 0), Point(0, 0, 0), true));
        ADD_FAILURE() << "a zero normal throws";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(2189, e.GetCode());
    }
}

TEST_F(SectionedDrawingCalls, ClipEquationsAndThePlanesTaken)
{
    Stock(1, Point(20, 20, 10), 0.5f);
    Record();
    ScopedSetting<bool> buffers(&qnvEngineDebug::m_UseVBOs3Axis, true);
    Planes().primary.Set(Point(0, 0, 2), 3.0f, true);
    DrawSectioned();
    const std::vector<std::string> planes = gl->CallsOf("glClipPlane");
    // Both planes of the pair are sent with their opposites even though B is off, because one set
    // of equations serves the passes that follow. The order of the calls fixes the indexes used
    // below.
    ASSERT_EQ(5u, planes.size()) << "A, its opposite, B (disabled) and its opposite, the bottom";
    const std::vector<double> a = Numbers(planes[0]);
    EXPECT_EQ(kPlane0, unsigned(a[0]));
    EXPECT_DOUBLE_EQ(0.0, a[1]);
    EXPECT_DOUBLE_EQ(1.0, a[3]);
    // The normal (0, 0, 2) is sent at unit length and the distance 3 is moved out by 0.00001,
    // which keeps z >= -3.00001. The opposite equation is the exact negation, offset included, so
    // the two half spaces meet without a gap.
    EXPECT_NEAR(3.00001, a[4], 1e-6);
    const std::vector<double> opposite = Numbers(planes[1]);
    EXPECT_EQ(kPlane0 + 1, unsigned(opposite[0]));
    EXPECT_DOUBLE_EQ(-1.0, opposite[3]);
    EXPECT_NEAR(-3.00001, opposite[4], 1e-6);
    const std::vector<double> b = Numbers(planes[2]);
    EXPECT_DOUBLE_EQ(-1.0, b[3]) << "B's default normal (0, 0, -1)";
    const std::vector<double> bottom = Numbers(planes[4]);
    EXPECT_EQ(kPlane0 + 4, unsigned(bottom[0]));
    // The bottom equation has its own, larger offset of 0.001, which is why it is compared with a
    // tighter tolerance than the section planes.
    EXPECT_NEAR(0.001, bottom[4], 1e-9);
    EXPECT_TRUE(gl->enabled.empty()) << "every plane disabled again";
    EXPECT_TRUE(gl->attribStack.empty());

    // A caller's plane 0 is left alone.
    gl->ClearCalls();
    // Writing into the recorder's set stands for a caller that enabled the plane before the
    // drawing. The search then starts with plane 1, and the five equations take planes 1 to 5, the
    // last of the six.
    gl->enabled.insert(kPlane0);
    DrawSectioned();
    EXPECT_EQ((std::vector<unsigned>{kPlane0 + 1, kPlane0 + 2, kPlane0 + 3, kPlane0 + 4, kPlane0 + 5}),
              ClipPlanesSet());
    EXPECT_EQ(std::set<unsigned>{kPlane0}, gl->enabled);

    // Two of six taken: the fifth plane is refused, the state restored.
    gl->enabled.insert(kPlane0 + 3);
    // Taken after the second insert, so the comparison covers both of the caller's planes. Planes
    // 1, 2, 4 and 5 are left for five equations, and the throw comes when some of them may already
    // be in use.
    const std::set<unsigned> before = gl->enabled;
    const std::string text = recordingtest::ThrownText([&] { DrawSectioned(); });
    EXPECT_EQ("OpenGL Output - Draw - No more free clip planes available!", text);
    EXPECT_EQ(before, gl->enabled);
    EXPECT_TRUE(gl->attribStack.empty());
}

TEST_F(SectionedDrawingCalls, ThePassesFollowTheSwitches)
{
    Stock(1, Point(20, 20, 10), 0.5f);
    Record();
    {
        // A off on the buffer path: one full pass, no plane, no stencil, no push.
        ScopedSetting<bool> buffers(&qnvEngineDebug::m_UseVBOs3Axis, true);
        // No plane has been set yet, so the pair still has its defaults, with both planes disabled
        // and caps and unite on.
        DrawSectioned();
        EXPECT_TRUE(gl->CallsOf("glClipPlane").empty());
        EXPECT_TRUE(gl->CallsOf("glIsEnabled 1228").empty()) << "no clip plane searched";
        EXPECT_TRUE(gl->CallsOf("glStencil").empty());
        EXPECT_TRUE(gl->CallsOf("glPushAttrib 4294967295").empty()) << "no guard of the section drawing";
    }
    {
        // A off on the list path: the bottom plane and the bottom fill, no cap.
        ScopedSetting<bool> lists(&qnvEngineDebug::m_UseVBOs3Axis, false);
        gl->ClearCalls();
        DrawSectioned();
        // With both section planes off, the bottom equation is the one plane taken, and it gets
        // the first free number instead of the fifth.
        EXPECT_EQ(std::vector<unsigned>{kPlane0}, ClipPlanesSet());
        EXPECT_FALSE(gl->CallsOf("glEnable 12288").empty()) << "Pz enabled";
        EXPECT_FALSE(gl->CallsOf("glStencilFunc").empty()) << "the bottom fill";
        EXPECT_TRUE(gl->CallsOf(kCapColor).empty()) << "no cap";
    }
    {
        // A on, caps off, buffers: no stencil pass, culling off for the visible pass.
        ScopedSetting<bool> buffers(&qnvEngineDebug::m_UseVBOs3Axis, true);
        // Normal (-1, 0, 0) with distance 10 keeps -x + 10 >= 0, that is x up to 10 of a stock 20
        // wide, so there is a real cut to cap.
        Planes().primary.Set(Point(-1, 0, 0), 10.0f, true);
        Planes().caps = false;
        gl->ClearCalls();
        DrawSectioned();
        EXPECT_TRUE(gl->CallsOf("glStencilFunc").empty());
        EXPECT_TRUE(gl->CallsOf(kCapColor).empty());
        const std::vector<std::string> calls = gl->Calls();
        // 2884 is GL_CULL_FACE. The last call that touches it decides, so the flag follows every
        // change and ends true when culling was switched off and not on again by a call.
        bool cullOff = false;
        for (const std::string& call : calls)
        {
            if (call == "glDisable 2884")
                cullOff = true;
            if (call == "glEnable 2884")
                cullOff = false;
        }
        EXPECT_TRUE(cullOff) << "the inside of the cut stays visible";
        // Caps on: two stencil write passes and one cap.
        Planes().caps = true;
        gl->ClearCalls();
        DrawSectioned();
        EXPECT_EQ(1u, gl->CallsOf(kCapColor).size());
        // Negating (-1, 0, 0) gives negative zeros in y and z, and the recorder prints them as -0,
        // so the text has to carry the signs.
        EXPECT_EQ(1u, gl->CallsOf("glNormal3fv 1 -0 -0").size()) << "the cap faces the removed side";
        // No stencil buffer: no stencil pass and no cap, the cut stock still drawn.
        gl->stencilBits = 0;
        gl->ClearCalls();
        DrawSectioned();
        EXPECT_TRUE(gl->CallsOf("glStencilFunc").empty());
        EXPECT_TRUE(gl->CallsOf(kCapColor).empty());
        EXPECT_EQ(5u, gl->CallsOf("glClipPlane").size());
    }
}

TEST_F(SectionedDrawingCalls, SlotThreeRestoresTheCallersStateAndThreadCount)
{
    Stock(1, Point(20, 20, 10), 0.5f);
    Record();
    Planes().primary.Set(Point(-1, 0, 0), 10.0f, true);
    gl->enabled.insert(0x0B50); // GL_LIGHTING
    const std::set<unsigned> before = gl->enabled;
    const int threads = omp_get_max_threads();
    // A count chosen here makes a changed setting visible whatever the machine's default is. The
    // check after the drawing is an EXPECT, so a failure still reaches the line that puts the
    // saved count back.
    omp_set_num_threads(3);
    EXPECT_TRUE(output->DrawWorkpiece(engine->GetStockHolder(), qnvOpenGLOutput::RenderCells(), nullptr,
                                      Ardeval::qnvStockDrawOptions()));
    EXPECT_EQ(3, omp_get_max_threads()) << "the process setting is the caller's";
    omp_set_num_threads(threads);
    EXPECT_EQ(before, gl->enabled);
    EXPECT_TRUE(gl->attribStack.empty());
    EXPECT_TRUE(output->IsViewCaptured());

    // A throwing drawing restores as well: a zero secondary normal.
    Planes().secondary.normal = Point(0, 0, 0);
    EXPECT_EQ("Can't normalize null vector.", recordingtest::ThrownText([&] {
                  output->DrawWorkpiece(engine->GetStockHolder(), qnvOpenGLOutput::RenderCells(), nullptr,
                                        Ardeval::qnvStockDrawOptions());
              }));
    EXPECT_EQ(before, gl->enabled);
    EXPECT_TRUE(gl->attribStack.empty());
}

TEST_F(SectionedDrawingCalls, TheFirstFullPassOverAThreeDirectionStockTakesTheTexture)
{
    Stock(3, Point(10, 10, 5), 0.5f);
    Record();
    ScopedSetting<bool> buffers(&qnvEngineDebug::m_UseVBOs5Axis, false);
    struct Case
    {
        const char* name;
        bool drawOnly;
        bool decimate;
        bool cleared;
    };
    const Case cases[] = {
        {"draw only", true, false, false},
        {"decimated", false, true, false},
        {"full", false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Setting a texture, even null, raises the changed flag again, so each case starts from
        // the same state and their order does not matter.
        output->SetTexture(nullptr);
        ASSERT_TRUE(output->IsTextureChanged());
        Ardeval::qnvStockDrawOptions options;
        options.drawOnly = c.drawOnly;
        options.decimate = c.decimate;
        output->DrawWorkpiece(engine->GetStockHolder(), qnvOpenGLOutput::RenderCells(), nullptr, options);
        // The flag is consumed by the full pass alone. A draw-only or decimated pass leaves it up,
        // so the next full pass still takes the texture.
        EXPECT_EQ(!c.cleared, output->IsTextureChanged());
    }
}

// The full pass compiles the nail groups after a preparation that sent
// triangles: the X and Y directions turned into place, each in its colour.
TEST_F(SectionedDrawingCalls, AFullPassCompilesTheNailGroupsListWithItsSwitch)
{
    Stock(3, Point(10, 10, 5), 0.5f);
    Record(true);
    ScopedSetting<bool> buffers(&qnvEngineDebug::m_UseVBOs5Axis, false);
    struct Case
    {
        const char* name;
        bool groups;
        bool drawOnly;
        bool compiled;
    };
    // Each case but the last on a new stock; the last finds nothing changed.
    const Case cases[] = {
        {"switch off", false, false, false},
        {"draw only", true, true, false},
        {"full", true, false, true},
        {"nothing prepared", true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The comparison is by address, so c has to stay a reference into the array; a copy would
        // never match and the last case would get a new stock too.
        if (&c != &cases[3])
            Stock(3, Point(10, 10, 5), 0.5f);
        ScopedSetting<bool> groups(&qnvEngineDebug::m_ShowNailGroups, c.groups);
        Ardeval::qnvStockDrawOptions options;
        options.drawOnly = c.drawOnly;
        gl->ClearCalls();
        output->DrawWorkpiece(engine->GetStockHolder(), qnvOpenGLOutput::RenderCells(), nullptr, options);
        const std::vector<std::string> rotations = gl->CallsOf("glRotatef");
        // The four rotations belong to the X and Y directions; the Z nails already stand upright
        // and add none. When nothing is compiled the list has to be empty, since no other part of
        // the drawing turns the matrix.
        const std::vector<std::string> expected =
            c.compiled ? std::vector<std::string>{"glRotatef 90 0 0 1", "glRotatef 90 1 0 0", "glRotatef -90 0 1 0",
                                                  "glRotatef -90 1 0 0"}
                       : std::vector<std::string>{};
        EXPECT_EQ(expected, rotations);
        for (const char* colour : {"glColor4f 1 0 0 1", "glColor4f 0 1 0 1", "glColor4f 0 0 1 1"})
            EXPECT_EQ(c.compiled ? 1u : 0u, gl->CallsOf(colour).size()) << colour;
    }
}

TEST_F(SectionedDrawingCalls, TheThreeAxisEntryRefusesAThreeDirectionStock)
{
    Stock(3, Point(10, 10, 5), 0.5f);
    Record();
    Ardeval::qnvWorkpiece& stock = *engine->GetWorkpiece();
    const float origin[3] = {0, 0, 0}, cell[3] = {0.5f, 0.5f, 1.0f};
    // The remaining arguments are well formed, so the stock's kind is what brings the refusal.
    EXPECT_EQ("Ardeval::qnvOpenGLOutput::CallListsforWorkpiece: This code is supposed to be unreachable",
              recordingtest::ThrownText(
                  [&] { output->CallListsforWorkpiece(stock.GetSubVolumes(), stock, origin, cell, nullptr); }));
}
} // namespace sectioned_drawing_calls_test
