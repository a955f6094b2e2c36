// The display settings through the public interface: tool colours and
// display tools, mesh colour and render mode, the colour schemes and their
// extent over the moves, the visualiser's edge settings, the texture, the
// vertical synchronisation off-screen and the records of the recorded ones.
#include "DiagnosticsTestSupport.h"
#include "RecordingTestSupport.h"
#include "engine/EngineCutTestSupport.h"
#include "engine/RefinePassDouble.h"

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/rendering/qnvWorkpieceTexture.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace engine_display_settings_test
{
using namespace enginecuttest;
using recordingtest::RecordingRefusal;
using recordingtest::ThrownText;
namespace WDM = WorkpieceDrawModes;

class EngineDisplaySettings : public CutEngineTest
{
protected:
    Ardeval::qnvParameters& Params() { return *engine->GetParameters(); }
    static void ExpectColour(const Ardeval::qnvColorData& c, int r, int g, int b, int a)
    {
        EXPECT_EQ(r, c.red);
        EXPECT_EQ(g, c.green);
        EXPECT_EQ(b, c.blue);
        EXPECT_EQ(a, c.alpha);
    }
    // One simulated move from a to b, with move flag bit 0 set as the
    // extents want it.
    void AddMove(const Frame& a, const Frame& b)
    {
        const std::int32_t before = MoveCount();
        engine->Cut(a, b);
        engine->OnSimulationEnded();
        ASSERT_EQ(before + 1, MoveCount());
        List().moveList.GetMoveUnsafe(MoveCount() - 1).SetFlags(1u);
    }
};

TEST_F(EngineDisplaySettings, ToolColoursRoundHalfToEvenAndClamp)
{
    MakeEngine("", false, false);
    engine->SetToolColor(Point(1, 0.5f, 0), Point(1.3f, -0.2f, 0.25f), Point(0, 0, 1),
                         Point(0.5f, 0.5f, 0.5f), 1.0f);
    ExpectColour(Params().cuttingEdgeColor, 255, 128, 0, 255);
    ExpectColour(Params().nonCuttingEdgeColor, 255, 0, 64, 255);
    ExpectColour(Params().arborColor, 0, 0, 255, 255);
    ExpectColour(Params().holderColor, 128, 128, 128, 255);
    engine->SetToolColor(0.0f, 1.0f, 0.0f, 0.5f);
    ExpectColour(Params().cuttingEdgeColor, 0, 255, 0, 128);
    ExpectColour(Params().nonCuttingEdgeColor, 255, 0, 64, 255);
    ExpectColour(Params().holderColor, 128, 128, 128, 255);
}

TEST_F(EngineDisplaySettings, ToolDisplaySwitchesAndDisplayTools)
{
    MakeEngine("", false, false);
    engine->SetToolVisibility(true);
    EXPECT_TRUE(Params().toolShown);
    engine->EnableCustomToolDraw(true);
    EXPECT_EQ(1, Params().drawOption);
    Frame placement = At(1, 2, 3);
    engine->SetDisplayToolFrame(placement);
    EXPECT_FLOAT_EQ(2.0f, Params().toolDisplayFrame.position.y);
    engine->SetDisplayTool(enginetooltest::EndMill());
    ASSERT_FALSE(Params().displayTool.IsNull());
    const Ardeval::qnvTool* kept = Params().displayTool.Get();
    EXPECT_EQ("Can't create qnvTool for null-tool!",
              ThrownText([&] { engine->SetDisplayTool(qnDravikArdeval::ToolPointer()); }));
    EXPECT_EQ(kept, Params().displayTool.Get());
    std::vector<qnDravikArdeval::DisplayToolEntry> tools(2);
    tools[0].tool = enginetooltest::EndMill();
    tools[0].number = 4;
    tools[1].tool = enginetooltest::BullMill();
    tools[1].number = 9;
    tools[1].frame = At(5, 0, 0);
    engine->SetDisplayTools(tools);
    engine->SetDisplayTools(tools);
    ASSERT_TRUE(Params().displayTools != nullptr);
    ASSERT_EQ(2u, Params().displayTools->size()) << "a second call replaces the list";
    EXPECT_EQ(9, (*Params().displayTools)[1].index);
    EXPECT_FLOAT_EQ(5.0f, (*Params().displayTools)[1].position.position.x);
    engine->SetDisplayTools({});
    EXPECT_TRUE(Params().displayTools->empty());
}

TEST_F(EngineDisplaySettings, MeshColourAndRenderMode)
{
    MakeEngine("", false, false);
    float r = 9, g = 9, b = 9, a = 9;
    engine->GetMeshColor(r, g, b, a);
    EXPECT_EQ(0.0f, r + g + b + a) << "a new engine's mesh colour is all zero";
    engine->SetMeshColor(1.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(0xFF0080FFu, engine->GetMeshColorWord());
    engine->GetMeshColor(r, g, b, a);
    EXPECT_FLOAT_EQ(1.0f, r);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, g);
    EXPECT_FLOAT_EQ(0.0f, b);
    EXPECT_FLOAT_EQ(1.0f, a);
    // The same colour again asks for no redraw.
    Params().GetDrawModeState(0);
    engine->SetMeshColor(1.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(1u, engine->GetDrawModeStateValue());
    engine->SetMeshColor(1.0f, 0.5f, 0.0f, 0.5f);
    EXPECT_EQ(3u, engine->GetDrawModeStateValue());

    EXPECT_EQ(1, engine->SetMeshRenderMode(1));
    Params().GetDrawModeState(0);
    EXPECT_EQ(1, engine->SetMeshRenderMode(0));
    EXPECT_FALSE(engine->GetMeshRenderMode());
    EXPECT_FALSE(Params().renderOptions.meshRenderMode);
    EXPECT_EQ(3u, engine->GetDrawModeStateValue());
    engine->SetMeshRenderMode(1);
    EXPECT_EQ(-1, engine->SetMeshRenderMode(2));
    EXPECT_FALSE(engine->GetMeshRenderMode());

    EXPECT_EQ(0, engine->SetWorkpieceVisibility(false));
    EXPECT_FALSE(Params().workpieceShown);
    EXPECT_TRUE(engine->IsOpenGLOutputAvailable());
}

// A changed mesh colour stops a requested refinement (its triangles carry
// the old colour); the same colour again is recorded and leaves it waiting.
TEST_F(EngineDisplaySettings, OnlyAChangedMeshColourStopsARefinement)
{
    MakeEngine("", true, false);
    engine->SetMeshColor(1.0f, 0.5f, 0.0f, 1.0f);
    const recordingtest::RecordedCall same =
        recordingtest::RecordOneCall(*engine, [&] { engine->SetMeshColor(1.0f, 0.5f, 0.0f, 1.0f); });
    EXPECT_EQ("", same.thrown);
    EXPECT_FALSE(same.bytes.empty()) << "the same colour is recorded";
    constexpr std::int32_t kForeverDelay = 1 << 30;
    engine->StartRefine({refinetest::Box(1.0f)}, kForeverDelay);
    Ardeval::StockRefine& refine = *engine->GetStockRefine();
    ASSERT_TRUE(refine.IsRefineRequested());
    Params().GetDrawModeState(0);
    engine->SetMeshColor(1.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_TRUE(refine.IsRefineRequested());
    EXPECT_EQ(1u, engine->GetDrawModeStateValue()) << "and asks for no redraw";
    engine->SetMeshColor(0.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_FALSE(refine.IsRefineRequested());
    EXPECT_EQ(3u, engine->GetDrawModeStateValue());
    engine->StopRefine();
}

TEST_F(EngineDisplaySettings, ColourSchemesByMode)
{
    MakeEngine("", false, false);
    qnDravikArdevalColorScheme* tool = engine->GetColorScheme(2);
    ASSERT_NE(nullptr, tool);
    for (const int mode : {0, 8, 9, 10, 99, -3, 15})
        EXPECT_EQ(tool, engine->GetColorScheme(mode)) << mode;
    std::set<qnDravikArdevalColorScheme*> own{tool};
    for (const int mode : {1, 13, 3, 4, 5, 6, 7, 11, 12, 14})
    {
        qnDravikArdevalColorScheme* scheme = engine->GetColorScheme(mode);
        ASSERT_NE(nullptr, scheme) << mode;
        EXPECT_TRUE(own.insert(scheme).second) << "mode " << mode << " has a scheme of its own";
    }
    EXPECT_EQ(engine->GetColorScheme(1), engine->GetPrimaryColorScheme());
    EXPECT_EQ(tool, engine->GetDefaultColorScheme());
}

TEST_F(EngineDisplaySettings, SchemeExtentsOverTheMoves)
{
    MakeEngine();
    float lo = 1, hi = 1;
    engine->GetColorSchemeExtent(WDM::WDM_HEIGHT_CHANGE, lo, hi);
    EXPECT_EQ(3e38f, lo);
    EXPECT_EQ(-3e38f, hi);
    engine->GetColorSchemeExtent(WDM::WDM_SOLID, lo, hi);
    EXPECT_EQ(0.0f, lo);
    EXPECT_EQ(0.0f, hi);
    AddMove(At(5, 5, 9), At(6, 5, 8));
    engine->GetColorSchemeExtent(WDM::WDM_HEIGHT_CHANGE, lo, hi);
    EXPECT_NEAR(-60.0f, lo, 1e-3f);
    EXPECT_NEAR(-60.0f, hi, 1e-3f);
    engine->GetColorSchemeExtent(WDM::WDM_TOOL_PATH_SEGMENT_LENGTH, lo, hi);
    EXPECT_NEAR(std::sqrt(2.0f), lo, 1e-5f);
    // A move without flag bit 0 is not walked.
    engine->Cut(At(6, 5, 8), At(6, 5, 9));
    engine->OnSimulationEnded();
    ASSERT_GT(MoveCount(), 1);
    List().moveList.GetMoveUnsafe(MoveCount() - 1).SetFlags(0u);
    engine->GetColorSchemeExtent(WDM::WDM_HEIGHT_CHANGE, lo, hi);
    EXPECT_NEAR(-60.0f, hi, 1e-3f);
    // A horizontal move whose normalised direction squares above 1: no NaN.
    AddMove(At(6, 5, 8), At(8, 8, 8));
    engine->GetColorSchemeExtent(WDM::WDM_HEIGHT_CHANGE, lo, hi);
    EXPECT_FALSE(std::isnan(lo) || std::isnan(hi));
    EXPECT_NEAR(-60.0f, lo, 1e-3f);
    EXPECT_NEAR(0.0f, hi, 1e-3f);
    // Orientation change: a move whose ends coincide divides by 1e-4.
    Frame tilted = At(8, 8, 8);
    tilted.orientation =
        MATH::Quaternion<float>(std::cos(0.5f * 0.0698132f), std::sin(0.5f * 0.0698132f), 0, 0);
    AddMove(At(8, 8, 8), tilted);
    engine->GetColorSchemeExtent(WDM::WDM_ORIENTATION_CHANGE, lo, hi);
    EXPECT_FALSE(std::isnan(lo) || std::isnan(hi));
    EXPECT_NEAR(0.0f, lo, 1e-3f);
    EXPECT_NEAR(0.0698132f / 1e-4f, hi, 5.0f);
}

TEST_F(EngineDisplaySettings, DrawModeNeedsCutHistory)
{
    MakeEngine();
    engine->SetDrawMode(2);
    engine->SetNoCutHistory(true);
    const std::string text = ThrownText([&] { engine->SetDrawMode(3); });
    EXPECT_EQ(0u, text.find("This feature is not enabled without cut history. "));
    EXPECT_NE(std::string::npos, text.find("Ardeval::qnvEngine::SetDrawMode"));
    EXPECT_EQ(2, engine->GetDrawMode());
}

TEST_F(EngineDisplaySettings, VisualiserEdgeSettings)
{
    MakeEngine("", false, false);
    engine->SetSharpEdgeColor(0.0f, 0.5f, 1.0f, 1.0f);
    float r = 0, g = 0, b = 0, a = 0;
    engine->GetSharpEdgeColor(r, g, b, a);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, g);
    EXPECT_FLOAT_EQ(1.0f, b);
    bool show = true;
    engine->GetShowColorEdges(show);
    Params().GetDrawModeState(0);
    engine->SetShowColorEdges(show);
    EXPECT_EQ(1u, engine->GetDrawModeStateValue()) << "no change, no redraw";
    engine->SetShowColorEdges(!show);
    bool now = show;
    engine->GetShowColorEdges(now);
    EXPECT_EQ(!show, now);
    EXPECT_EQ(3u, engine->GetDrawModeStateValue());
    Params().SetVertexDataVisualizer(misc::qnAutoPointer<Ardeval::qnvVertexDataVisualizer>());
    EXPECT_FALSE(ThrownText([&] { engine->GetShowColorEdges(now); }).empty());
}

TEST_F(EngineDisplaySettings, TextureAndVerticalSyncOffScreen)
{
    MakeEngine("", false, false);
    ArdevalUtil::qnOffscreenGLContext context(16, 16);
    ASSERT_TRUE(context.MakeCurrent());
    ArdevalUtil::qnGLFunctions::ScopedLock lock;
    bool on = true;
    engine->SetVerticalSync(true);
    engine->GetVerticalSync(on);
    EXPECT_FALSE(on) << "an OSMesa context has no swap control";
    const Ardeval::qnvTextureParameters parameters(L"a.png", 2.0f, 3.0f, L"b.png", 4.0f, 5.0f);
    engine->SetTexture(&parameters);
    ASSERT_NE(nullptr, engine->GetTexture());
    EXPECT_FLOAT_EQ(4.0f, engine->GetTexture()->GetParameters().planarSizeX);
    // The output made later takes the engine's texture.
    engine->SetSectionPlane(Point(0, 0, 1), 0.0f, false);
    engine->SetTexture(&parameters);
    auto* output = dynamic_cast<Ardeval::qnvOpenGLOutput*>(engine->GetSceneOutputHolder().Get());
    ASSERT_NE(nullptr, output);
    EXPECT_EQ(engine->GetTexture(), output->GetTexture());
    engine->SetTexture(nullptr);
    EXPECT_EQ(nullptr, engine->GetTexture());
    EXPECT_EQ(nullptr, output->GetTexture());
}

namespace
{
int g_interval = 0;
int g_setterCalls = 0;
int FakeGetSwapInterval()
{
    return g_interval;
}
int FakeSwapInterval(int interval)
{
    ++g_setterCalls;
    g_interval = interval;
    return 1;
}
} // namespace

// Through the engine, with a loader that offers swap control by its
// extension's whole word and counting fake entry points.
TEST_F(EngineDisplaySettings, VerticalSyncThroughTheSwapControlExtension)
{
    MakeEngine("", false, false);
    diagtest::ScriptedGLPlatform gl;
    gl.entryPoints["wglGetSwapIntervalEXT"] = reinterpret_cast<ArdevalUtil::qnGLPlatform::Proc>(&FakeGetSwapInterval);
    gl.entryPoints["wglSwapIntervalEXT"] = reinterpret_cast<ArdevalUtil::qnGLPlatform::Proc>(&FakeSwapInterval);
    gl.SetString(ArdevalUtil::qnGLFunctions::GL_EXTENSIONS, "GL_A WGL_EXT_swap_control");
    g_interval = 0;
    g_setterCalls = 0;
    bool on = false;
    engine->SetVerticalSync(true);
    EXPECT_EQ(1, g_setterCalls);
    EXPECT_EQ(1, g_interval);
    engine->GetVerticalSync(on);
    EXPECT_TRUE(on);
    engine->SetVerticalSync(false);
    EXPECT_EQ(0, g_interval);
    engine->GetVerticalSync(on);
    EXPECT_FALSE(on);

    gl.SetString(ArdevalUtil::qnGLFunctions::GL_EXTENSIONS, "GL_A WGL_EXT_swap_control_tear");
    g_interval = 1;
    g_setterCalls = 0;
    engine->GetVerticalSync(on);
    EXPECT_FALSE(on) << "another extension's name";
    engine->SetVerticalSync(true);
    EXPECT_EQ(0, g_setterCalls);
}

TEST_F(EngineDisplaySettings, RecordedOperationsNameTheirRecords)
{
    MakeEngine("", false, false);
    // Draw's record 64 is checked with a GL context (the view and drawing records).
    const recordingtest::RecordedCall selection = recordingtest::RecordOneCall(*engine, [&] { engine->SetSelectionMode(0); });
    EXPECT_EQ("", selection.thrown);
    EXPECT_EQ(32, selection.Opcode());
    EXPECT_EQ(8u, selection.bytes.size());
    // Recorded with writers of their own, or not recorded.
    EXPECT_EQ("", RecordingRefusal(*engine, [&] { engine->SetToolColor(Point(), Point(), Point(), Point(), 1.0f); }));
    EXPECT_EQ("", RecordingRefusal(*engine, [&] { engine->SetToolColor(1, 1, 1, 1); }));
    EXPECT_EQ("", RecordingRefusal(*engine, [&] { engine->SetMeshColor(1, 1, 1, 1); }));
    EXPECT_EQ("", RecordingRefusal(*engine, [&] { engine->SetMeshRenderMode(1); }));
    EXPECT_EQ("", RecordingRefusal(*engine, [&] { engine->GetColorScheme(2); }));
    EXPECT_EQ("", RecordingRefusal(*engine, [&] { engine->SetToolVisibility(true); }));
    float r = 0, g = 0, b = 0, a = 0;
    EXPECT_EQ("", RecordingRefusal(*engine, [&] { engine->GetMeshColor(r, g, b, a); }));
}
} // namespace engine_display_settings_test
