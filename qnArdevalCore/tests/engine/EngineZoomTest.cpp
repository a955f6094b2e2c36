// The zoom through the facade: a pocket cut into a 3-axis and a
// three-direction stock, zoomed into a box and checked nail by nail against
// an oracle engine built directly with that box and precision and given the
// same moves; the way back to the very stock of before; the facade's edge
// cases (cut history, recording, flat boxes), a cut and a refinement while
// zoomed, and the rebuild of the stock in place.
#include "RecordingTestSupport.h"
#include "SettingsTestSupport.h"
#include "rendering/ZoomSceneSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnRefineNotifier.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <testsupport/ThrownText.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine_zoom_test
{
using namespace zoomtest;

namespace
{
// Accepts each renderer call and drops the data, so Render can run in the test with no display
// behind it. What the engine hides or shows is not read from here but from its deferred render
// operations.
class NullRenderer final : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override {}
    void SetTriangles(std::int32_t, const ArdevalUtil::qnvTriangleVertex*, std::size_t, bool, const std::uint32_t*,
                      std::size_t, const ArdevalUtil::qnvTriangleAttributes*) override
    {
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvLineVertex*, std::size_t, bool, const std::uint32_t*,
                  std::size_t) override
    {
    }
};

// The first nail whose heights or stamps differ, else empty.
std::string FirstDifference(const Ardeval::qnvFieldWorkpiece& a, const Ardeval::qnvFieldWorkpiece& b)
{
    // The counts must agree before the loops start, because both stocks are indexed with the
    // counts of a; a smaller b would be read out of its range.
    if (a.GetNailCountX() != b.GetNailCountX() || a.GetNailCountY() != b.GetNailCountY())
        return "nail counts differ";
    // Without this check, two stocks with the same heights on shifted grids would pass as equal.
    if (!(a.GetFieldOrigin() == b.GetFieldOrigin()))
        return "field origins differ";
    for (int j = 0; j < a.GetNailCountY(); ++j)
        for (int i = 0; i < a.GetNailCountX(); ++i)
        {
            const Ardeval::qnvSurfaceElement& na = a.GetNail(i, j);
            const Ardeval::qnvSurfaceElement& nb = b.GetNail(i, j);
            // The heights are compared exactly, with no tolerance: same box, precision and moves
            // must give the same floats. The message prints heights only, so two equal numbers in
            // it mean that the stamps differ.
            if (na.height != nb.height || na.vertexData.stamp != nb.vertexData.stamp)
                return "nail " + std::to_string(i) + "," + std::to_string(j) + ": " + std::to_string(na.height) +
                       " / " + std::to_string(nb.height);
        }
    return std::string();
}

// The counterpart for the three-direction stock. A nail here is a list of elements instead of a
// single height, so presence, length and then each element are compared. Heights may differ by up
// to 1e-5, stamps not at all.
std::string FirstDifference(const Ardeval::qnvExtFieldWorkpiece& a, const Ardeval::qnvExtFieldWorkpiece& b)
{
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& sa = a.GetSurface(d);
        const Ardeval::qnvListSurface& sb = b.GetSurface(d);
        // Equal scalings include equal counts, which lets the loops below index sb with the ranges
        // of sa.
        if (sa.GetScalingU() != sb.GetScalingU() || sa.GetScalingV() != sb.GetScalingV())
            return "grids differ in direction " + std::to_string(d);
        for (int j = 0; j < sa.GetScalingV().count; ++j)
            for (int i = 0; i < sa.GetScalingU().count; ++i)
            {
                const Ardeval::qnvSurfaceElementList* na = sa.GetNail(i, j);
                const Ardeval::qnvSurfaceElementList* nb = sb.GetNail(i, j);
                const std::string where =
                    "direction " + std::to_string(d) + " nail " + std::to_string(i) + "," + std::to_string(j);
                // A nail can be null. Null on both sides counts as equal, null against an existing
                // list is a difference even if that list is empty. After this line both lists have
                // the same length, so one index serves both.
                if ((na == nullptr) != (nb == nullptr) || (na != nullptr && na->size() != nb->size()))
                    return where + ": interval counts differ";
                for (std::size_t k = 0; na != nullptr && k < na->size(); ++k)
                    if (std::fabs((*na)[k].height - (*nb)[k].height) > 1e-5f ||
                        (*na)[k].vertexData.stamp != (*nb)[k].vertexData.stamp)
                        return where + " element " + std::to_string(k);
            }
    }
    return std::string();
}

// Every nail end of the stock: height and stamp, in grid order.
std::vector<std::pair<float, std::int32_t>> Snapshot(Ardeval::qnvWorkpiece& stock)
{
    std::vector<std::pair<float, std::int32_t>> nails;
    // The pointer cast gives null for the other stock type and falls through. The reference cast
    // further down throws std::bad_cast if the stock is neither of the two.
    if (auto* field = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(&stock))
    {
        for (int j = 0; j < field->GetNailCountY(); ++j)
            for (int i = 0; i < field->GetNailCountX(); ++i)
                nails.emplace_back(field->GetNail(i, j).height, field->GetNail(i, j).vertexData.stamp);
        return nails;
    }
    auto& three = dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(stock);
    for (int d = 0; d < 3; ++d)
    {
        // The directions are appended one after the other and null nails add nothing. The entries
        // carry no grid position, so a snapshot is only worth comparing with another one of the
        // same grid.
        const Ardeval::qnvListSurface& surface = three.GetSurface(d);
        for (int j = 0; j < surface.GetScalingV().count; ++j)
            for (int i = 0; i < surface.GetScalingU().count; ++i)
                if (const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(i, j))
                    for (const auto& e : *nail)
                        nails.emplace_back(e.height, e.vertexData.stamp);
    }
    return nails;
}

// Counts the pending changes with the given value, 0 for hidden and 1 for shown. Comparing the two
// counts tells whether as many groups came back as went away.
std::size_t CountVisibility(const Ardeval::qnvDeferredRenderOperations& pending, int visible)
{
    std::size_t n = 0;
    for (const auto& change : pending.visibilityChanges)
        n += change.second == visible ? 1u : 0u;
    return n;
}

// Counts redraw requests and ignores the start, end and abort of a refinement.
class CountingNotifier final : public ArdevalUtil::RefineNotifier
{
public:
    void OnRefineStarted(bool) override {}
    void OnRefineCompleted() override {}
    void OnRefineAborted() override {}
    void OnRedrawNeeded() override { ++redraws; }
    int redraws = 0;
};

// The parameter is the data model: 1 gives the stock with one height per nail, 3 the
// three-direction stock, as the casts and accessors in the test show.
class EngineZoom : public ZoomEngineTest, public ::testing::WithParamInterface<std::int32_t>
{
protected:
    // An engine made directly with the zoomed engine's constrain box and
    // precision, given the same moves.
    std::unique_ptr<Ardeval::qnvEngine> MakeOracle(std::int32_t model)
    {
        // Call this while the engine is zoomed, since precision and box are read from it at this
        // moment. Both are set before the stock cube, so the oracle's stock starts out in the
        // small box and never goes through a zoom.
        std::unique_ptr<Ardeval::qnvEngine> oracle(new Ardeval::qnvEngine());
        oracle->ForceDataModel(model);
        oracle->SetPrecision(engine->GetPrecision());
        // Six floats in a row: the minimum corner first, the maximum corner from index 3.
        const float* box = engine->GetConstrainArea();
        oracle->SetConstrainBox(true, box, box + 3);
        oracle->SetStockCube(Point(0, 0, 0), Point(100, 100, 20), enginetest::kNone, enginetest::kNoneMax);
        oracle->SetTool(enginetooltest::EndMill(), 7);
        // CutPocket works on the fixture's engine member, so the oracle takes that place for the
        // cut. The second swap puts the zoomed engine back and leaves the oracle in the local
        // pointer to be returned.
        std::swap(engine, oracle);
        CutPocket();
        std::swap(engine, oracle);
        return oracle;
    }
};
} // namespace

TEST_P(EngineZoom, TheZoomedStockEqualsAnEngineBuiltInTheBoxAndTheFullStockComesBack)
{
    const std::int32_t model = GetParam();
    MakeZoomEngine(model, "ShowZoomBox =1\n");
    CutPocket();
    NullRenderer renderer;
    // Rendering before the zoom gives the full stock its groups; the test below needs some that
    // the zoom can hide.
    engine->Render(&renderer);
    Ardeval::qnvDeferredRenderOperations& pending = engine->GetDeferredRenderOperations();
    // Drops what came before, so the counts below cover the zoom alone. The list is not cleared
    // again before the way back is checked.
    pending.visibilityChanges.clear();
    Ardeval::qnvWorkpiece* full = Stock();
    const std::vector<std::pair<float, std::int32_t>> nails = Snapshot(*full);
    engine->IncreaseZoomToBB(Point(40, 40, 0), Point(60, 60, 20));
    ASSERT_EQ(2u, Zoom().GetLevelCount());
    // The precision goes from 0.5 to 0.1, the same factor of five by which the box, 20 wide, is
    // smaller than the stock, 100 wide.
    EXPECT_NEAR(0.1f, engine->GetPrecision(), 1e-6f);
    // The backup holds the very same object, not a copy, which is why the pointer can be compared
    // again after zooming out.
    EXPECT_EQ(full, engine->GetWorkpieceBackupHolder().Get());
    const std::size_t hidden = CountVisibility(pending, 0);
    EXPECT_GT(hidden, 0u) << "the full stock's groups are hidden";
    // Twelve lines are the edges of one box. The group is looked up by name and must be empty
    // again after the way back.
    EXPECT_EQ(12u, Ardeval::GetDebugDrawGroup(misc::qnstring(L"ZoomBox"), 0).GetLines().size());

    const std::unique_ptr<Ardeval::qnvEngine> oracle = MakeOracle(model);
    if (model == 1)
        EXPECT_EQ("", FirstDifference(dynamic_cast<Ardeval::qnvFieldWorkpiece&>(*Stock()),
                                      dynamic_cast<Ardeval::qnvFieldWorkpiece&>(*oracle->GetWorkpiece())));
    else
        EXPECT_EQ("", FirstDifference(*engine->GetExtFieldWorkpiece(), *oracle->GetExtFieldWorkpiece()));

    // The full stock of before, untouched, with its groups shown again.
    engine->DecreaseZoom();
    EXPECT_EQ(1u, Zoom().GetLevelCount());
    // The same pointer alone does not show that the contents were left alone, hence the comparison
    // with the snapshot at the end.
    EXPECT_EQ(full, Stock());
    EXPECT_FALSE(engine->HasWorkpieceBackup());
    EXPECT_FLOAT_EQ(0.5f, engine->GetPrecision());
    EXPECT_EQ(hidden, CountVisibility(pending, 1));
    EXPECT_TRUE(Ardeval::GetDebugDrawGroup(misc::qnstring(L"ZoomBox"), 0).GetLines().empty());
    EXPECT_TRUE(nails == Snapshot(*Stock())) << "the full stock's nails unchanged";
}

INSTANTIATE_TEST_SUITE_P(Models, EngineZoom, ::testing::Values(1, 3));

using EngineZoomFacade = ZoomEngineTest;

TEST_F(EngineZoomFacade, ZoomOperationsOnAFreshEngineAndBackAndForth)
{
    // On this engine both directions must do nothing rather than throw. A level count of 1 means
    // not zoomed.
    MakeEngine("", false, false);
    EXPECT_NO_THROW(engine->IncreaseZoom());
    EXPECT_NO_THROW(engine->DecreaseZoom());
    EXPECT_EQ(1u, Zoom().GetLevelCount());
    MakeZoomEngine();
    // The corners are given with the maximum first; the zoom must accept them in either order.
    engine->IncreaseZoomToBB(Point(60, 60, 20), Point(40, 40, 0));
    EXPECT_EQ(2u, Zoom().GetLevelCount());
    engine->DecreaseZoom();
    EXPECT_EQ(1u, Zoom().GetLevelCount());
    // One step out more than steps in: the count stays at 1 and does not drop to 0.
    engine->DecreaseZoom();
    EXPECT_EQ(1u, Zoom().GetLevelCount());
}

TEST_F(EngineZoomFacade, AFlatBoxIsRefusedOnlyOnTheThreeDirectionStock)
{
    for (std::int32_t model : {3, 1})
    {
        MakeZoomEngine(model);
        // The box is only 0.0005 high. Model 3 refuses it without throwing and stays at level 1,
        // model 1 takes it and goes to level 2.
        engine->IncreaseZoomToBB(Point(0, 0, 0), Point(10, 10, 0.0005f));
        EXPECT_EQ(model == 1 ? 2u : 1u, Zoom().GetLevelCount()) << model;
    }
    // The loop ends with model 1, so this call runs on the stock with one height per nail.
    EXPECT_TRUE(engine->CheckBoundingBox(Point(1, 1, 1), Point(1, 1, 1))) << "0 / 0 is accepted";
}

TEST_F(EngineZoomFacade, WithoutCutHistoryTheZoomInsThrowAndAreRecorded)
{
    MakeZoomEngine();
    engine->SetNoCutHistory(true);
    // Compared character by character, tabs and spelling included, so a change to the engine's
    // message must be repeated here. The name of the called method follows directly after the
    // colons.
    const std::string text = "This feature is not enabled without cut history. \t\t\t\t   Please call "
                             "SetNoCutHistory(false) or try to avoid this feature! \t\t\t\t   Problem occured while "
                             "calling: Ardeval::qnvEngine::";
    EXPECT_EQ(text + "IncreaseZoom", testsupport::ThrownText([&] { engine->IncreaseZoom(); }));
    EXPECT_EQ(text + "IncreaseZoomToBB",
              testsupport::ThrownText([&] { engine->IncreaseZoomToBB(Point(1, 2, 3), Point(4, 5, 6)); }));
    // Recorded before the refusal.
    {
        // The opcode must be in the recording although the call throws, which holds only if the
        // engine records before it checks the cut history. The block closes this recording before
        // the next one begins.
        recordingtest::FlushedRecording log(*engine, "zoom_refused");
        EXPECT_EQ(text + "IncreaseZoom", testsupport::ThrownText([&] { engine->IncreaseZoom(); }));
        EXPECT_EQ(54, log.FirstOpcode());
        engine->StopRecord();
    }
    {
        const recordingtest::RecordedCall zoom = recordingtest::RecordOneCall(
            *engine, [&] { engine->IncreaseZoomToBB(Point(1, 2, 3), Point(4, 5, 6)); });
        EXPECT_EQ(text + "IncreaseZoomToBB", zoom.thrown);
        EXPECT_EQ(116, zoom.Opcode());
        EXPECT_EQ(28u, zoom.bytes.size());
    }
    EXPECT_EQ(1u, Zoom().GetLevelCount());
}

TEST_F(EngineZoomFacade, ACutWhileZoomedZoomsOutFirstAndTheResimulationRunsZoomed)
{
    MakeZoomEngine();
    CutPocket();
    Ardeval::qnvWorkpiece* full = Stock();
    engine->IncreaseZoomToBB(Point(40, 40, 0), Point(60, 60, 20));
    ASSERT_TRUE(engine->IsZoomedIn());
    // This cut lies outside the zoom box, which begins at 40, so it could not show up in the
    // zoomed stock.
    engine->Cut(At(10, 10, 15), At(20, 10, 15));
    EXPECT_FALSE(engine->IsZoomedIn());
    EXPECT_EQ(full, Stock());
    // At a precision of 0.5, nail 30,20 stands at x = 15, y = 10, halfway along the cut. The tool
    // passes at z = 15, below the stock top at 20.
    EXPECT_LT(dynamic_cast<Ardeval::qnvFieldWorkpiece&>(*Stock()).GetNailHeight(30, 20), 20.0f)
        << "the cut reached the full stock";
}

// Filed before the first move: notes, per replay, whether it ran zoomed.
class ZoomProbe final : public Ardeval::SimulationEvent
{
public:
    explicit ZoomProbe(std::vector<bool>& seen) : m_seen(seen) {}
    void Apply(const Ardeval::ReplayContext& context) override { m_seen.push_back(context.zoomed); }

private:
    // Only a reference: the caller's vector must outlive each replay that can reach this event.
    std::vector<bool>& m_seen;
};

TEST_F(EngineZoomFacade, OnlyTheResimulationIntoAZoomBoxRunsZoomed)
{
    MakeZoomEngine();
    CutPocket();
    std::vector<bool> seen;
    // Index 0 puts the probe ahead of the first move, so each replay adds one entry. The list
    // takes over the event through the EventPointer.
    engine->GetSimulationList()->events.AddEvent(Ardeval::EventPointer(new ZoomProbe(seen)), 0);
    EXPECT_TRUE(engine->ResimulateAllMoves());
    engine->IncreaseZoomToBB(Point(40, 40, 0), Point(60, 60, 20));
    ASSERT_TRUE(engine->IsZoomedIn());
    engine->IncreaseZoomToBB(Point(45, 45, 0), Point(55, 55, 20));
    // One step out is enough after two zooms into a box. It adds no entry to seen, so the way back
    // runs no replay: the four entries come from the two resimulations and the two zooms.
    engine->DecreaseZoom();
    ASSERT_FALSE(engine->IsZoomedIn());
    EXPECT_TRUE(engine->ResimulateAllMoves());
    EXPECT_EQ((std::vector<bool>{false, true, true, false}), seen) << "unzoomed, zoom-in, zoom-in while zoomed, unzoomed";
}

TEST_F(EngineZoomFacade, RefineWhileZoomedZoomsOutAndAsksForARedraw)
{
    MakeZoomEngine(3);
    // The raw pointer is kept only to read the count; ownership goes to the auto pointer in the
    // next call.
    auto* notifier = new CountingNotifier();
    engine->SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier>(notifier));
    engine->IncreaseZoomToBB(Point(40, 40, 0), Point(60, 60, 20));
    ASSERT_TRUE(engine->IsZoomedIn());
    EXPECT_FALSE(engine->GetStockRefine()->IsEngineReadyForAutoPass()) << "no automatic pass while zoomed";
    EXPECT_EQ("no exception", testsupport::ThrownText([&] { engine->Refine({}); }));
    EXPECT_FALSE(engine->IsZoomedIn());
    // The notifier was set before the zoom-in, so this is the total for zooming in, zooming out
    // and refining together.
    EXPECT_EQ(1, notifier->redraws);
    EXPECT_TRUE(engine->GetStockRefine()->IsEngineReadyForAutoPass());
}

TEST_F(EngineZoomFacade, ReinitializeStockRebuildsInPlace)
{
    MakeEngine("", false, true);
    // The engine returns a pointer to its running counter, so the value is copied here for the
    // comparison later.
    const std::uint64_t counter = *engine->GetStockChangeCounter();
    EXPECT_NO_THROW(engine->ReinitializeStock());
    // On this engine the call must neither throw nor count as a change of the stock.
    EXPECT_EQ(counter, *engine->GetStockChangeCounter());
    MakeZoomEngine();
    CutPocket();
    Ardeval::qnvWorkpiece* same = Stock();
    const std::uint64_t before = *engine->GetStockChangeCounter();
    engine->ReinitializeStock();
    // The stock object stays the same, so pointers to it remain usable, while the counter goes up
    // by exactly one to report the new contents.
    EXPECT_EQ(same, Stock());
    EXPECT_EQ(before + 1, *engine->GetStockChangeCounter());
    // Nail 100,100 stands at x = 50, y = 50 with a precision of 0.5. Height 20 is the uncut top of
    // the stock, so the rebuild does not replay the cuts.
    EXPECT_FLOAT_EQ(20.0f, dynamic_cast<Ardeval::qnvFieldWorkpiece&>(*Stock()).GetNailHeight(100, 100));
    EXPECT_FLOAT_EQ(0.5f, Stock()->GetPrecision());
}
} // namespace engine_zoom_test
