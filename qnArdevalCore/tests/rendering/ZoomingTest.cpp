// The zoom object through a real engine with a 3-axis stock of
// 100 x 100 x 20 mm at 0.5 mm: picks, the box and precision of a zoom-in,
// zoom-in while zoomed, the way back, an aborted re-simulation, the boxes
// that cannot be zoomed into and the drawing of the box being picked.
#include "SettingsTestSupport.h"
#include "rendering/ZoomSceneSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace zooming_test
{
using namespace zoomtest;

namespace
{
// Fixture for the zoom tests. Entry 0 of the zoom boxes is the full stock and entry 1 the box
// being picked or zoomed into, so level count 1 means not zoomed. Each test has to call
// MakeZoomEngine before Zoom(), Entry() or Stock(), as these go through the engine.
class Zooming : public ZoomEngineTest
{
protected:
    // Compares both corners axis by axis. A tolerance of 0 asks for the exact floats, which suits
    // entries that must stay untouched and the -3e38 value that marks a corner as not set.
    void ExpectBox(const Ardeval::qnvMeasurementZoomBox& box, const Point& lo, const Point& hi, float tolerance = 1e-4f)
    {
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(lo[k], box.leftBottom[k], tolerance) << "axis " << k;
            EXPECT_NEAR(hi[k], box.rightTop[k], tolerance) << "axis " << k;
        }
    }
    // Starts a new box only while entry 1 has no corners. If a box is still pending, the same two
    // picks move its nearer corners instead, so the result depends on what ran before.
    void PickAndZoom(const Point& a, const Point& b)
    {
        Zoom().SetZoomPoint(a);
        Zoom().SetZoomPoint(b);
        Zoom().IncreaseZoom();
    }
};
} // namespace

TEST_F(Zooming, WithoutCornersOnlyTheBeginLineIsLogged)
{
    MakeZoomEngine(1, "ShowDebugMessages=1\n");
    Ardeval::qnvWorkpiece* before = Stock();
    // The capture starts after the engine is made, so messages from the setup can't reach the
    // counts below.
    settingstest::DebugCapture capture;
    Zoom().IncreaseZoom();
    const std::string text = capture.Text();
    // One hit for the class prefix and one for the Begin line together prove that no other zoom
    // message was written.
    EXPECT_EQ(1, CountOf(text, "qnvZooming::")) << text;
    EXPECT_EQ(1, CountOf(text, "qnvZooming::IncreaseZoom() - Begin")) << text;
    EXPECT_EQ(1u, Zoom().GetLevelCount());
    EXPECT_EQ(before, Stock());
    EXPECT_FALSE(engine->HasWorkpieceBackup());
}

TEST_F(Zooming, OnePickLogsTheCautionAndChangesNothingElse)
{
    MakeZoomEngine(1, "ShowDebugMessages=1\n");
    Zoom().SetZoomPoint(Point(10, 10, 0));
    settingstest::DebugCapture capture;
    Zoom().IncreaseZoom();
    EXPECT_EQ(1, CountOf(capture.Text(), "qnvZooming::IncreaseZoom() - Caution: New box left bottom / right top is "
                                         "not set"))
        << capture.Text();
    EXPECT_EQ(1u, Zoom().GetLevelCount());
    EXPECT_FALSE(engine->HasWorkpieceBackup());
    EXPECT_FLOAT_EQ(0.5f, engine->GetPrecision());
    // The single pick stays as the lower corner and the upper one keeps its unset value, so a
    // later second pick can still complete the box.
    ExpectBox(Entry(1), Point(10, 10, 0), Point(-3e38f, -3e38f, -3e38f), 0.0f);
}

TEST_F(Zooming, TwoPicksZoomIntoTheWidenedBoxAtTheFinerPrecision)
{
    MakeZoomEngine(1, "ShowDebugMessages=1\n");
    Ardeval::qnvWorkpiece* full = Stock();
    settingstest::DebugCapture capture;
    PickAndZoom(Point(10, 10, 0), Point(30, 20, 20));
    EXPECT_EQ(2u, Zoom().GetLevelCount());
    // The longest side of the picked box sets the precision: 20 mm of the stock's 100 mm gives 0.5
    // * 20 / 100 = 0.1, which is also the factor 5 in the log.
    EXPECT_NEAR(0.1f, engine->GetPrecision(), 1e-6f);
    // The box is widened on every side by one and a half of the new precision, 1.5 * 0.1 = 0.15,
    // and may reach past the stock, as z from -0.15 to 20.15 shows.
    ExpectBox(Entry(1), Point(9.85f, 9.85f, -0.15f), Point(30.15f, 20.15f, 20.15f));
    EXPECT_NEAR(0.1f, Entry(1).precision, 1e-6f);
    ExpectBox(Entry(0), Point(0, 0, 0), Point(100, 100, 20));
    EXPECT_FLOAT_EQ(0.5f, Entry(0).precision);
    ASSERT_TRUE(engine->HasWorkpieceBackup());
    // Pointer equality shows that the full stock itself was set aside, not a copy of it. Zooming
    // out relies on this to bring back the same object.
    EXPECT_EQ(full, engine->GetWorkpieceBackupHolder().Get()) << "the full stock is the backup";
    const float* constrain = engine->GetConstrainArea();
    for (int k = 0; k < 3; ++k)
    {
        // The constrain area is six floats, the lower corner in 0 to 2 and the upper corner in 3
        // to 5.
        EXPECT_FLOAT_EQ(Entry(1).leftBottom[k], constrain[k]);
        EXPECT_FLOAT_EQ(Entry(1).rightTop[k], constrain[3 + k]);
    }
    const std::string text = capture.Text();
    const std::string line = "(" + std::to_string(engine->GetEngineNumber()) + ") Zoom to [";
    EXPECT_EQ(1, CountOf(text, line)) << text;
    EXPECT_EQ(1, CountOf(text, "] with factor 5")) << text;
    EXPECT_EQ(1, CountOf(text, "][30.15")) << text;
}

TEST_F(Zooming, PicksMoveTheNearerCornerAndAreClampedFromTheSecondOn)
{
    MakeZoomEngine();
    Zoom().SetZoomPoint(Point(-10, 5, 5));
    // The first pick is stored as it is, even outside the stock. The second pick then clamps the
    // whole box, which turns x = -10 into 0, x = 150 into 100 and z = 30 into 20.
    ExpectBox(Entry(1), Point(-10, 5, 5), Point(-3e38f, -3e38f, -3e38f), 0.0f);
    Zoom().SetZoomPoint(Point(150, 40, 30));
    ExpectBox(Entry(1), Point(0, 5, 5), Point(100, 40, 20));
    // Per axis the nearer corner: x and z the lower, y the upper.
    Zoom().SetZoomPoint(Point(12, 38, 6));
    // On y the pick at 38 is 33 away from the lower corner at 5 but 2 away from the upper at 40,
    // so the upper one moves. On x, 12 is nearer to 0 than to 100.
    ExpectBox(Entry(1), Point(12, 5, 6), Point(100, 38, 20));
    // An axis thinner than one precision becomes exactly one wide.
    Zoom().Reset();
    Zoom().SetZoomPoint(Point(10, 10, 5));
    Zoom().SetZoomPoint(Point(30, 20, 5.2f));
    EXPECT_FLOAT_EQ(0.5f, Entry(1).rightTop.z - Entry(1).leftBottom.z);
    // The thin axis grows around its middle: 5 to 5.2 has its centre at 5.1 and becomes 4.85 to
    // 5.35.
    EXPECT_NEAR(5.1f, 0.5f * (Entry(1).rightTop.z + Entry(1).leftBottom.z), 1e-5f);
}

TEST_F(Zooming, ZoomInWhileZoomedKeepsTheLevelAndTheWayBack)
{
    MakeZoomEngine();
    Ardeval::qnvWorkpiece* full = Stock();
    PickAndZoom(Point(10, 10, 0), Point(30, 20, 20));
    // A copy, because Entry() returns a reference into the live list and the next zoom could
    // change what it shows.
    const Ardeval::qnvMeasurementZoomBox first = Entry(0);
    PickAndZoom(Point(12, 12, 2), Point(20, 18, 10));
    EXPECT_EQ(2u, Zoom().GetLevelCount());
    EXPECT_EQ(3u, Zoom().GetZoomBoxes().size());
    ExpectBox(Entry(0), first.leftBottom, first.rightTop, 0.0f);
    // The backup must remain the full stock and not be replaced by the zoomed one. That is why a
    // single DecreaseZoom below gets from the second zoom straight back to the start.
    EXPECT_EQ(full, engine->GetWorkpieceBackupHolder().Get());
    Zoom().DecreaseZoom();
    EXPECT_EQ(1u, Zoom().GetLevelCount());
    EXPECT_EQ(full, Stock());
    EXPECT_FLOAT_EQ(0.5f, engine->GetPrecision());
}

TEST_F(Zooming, DecreaseAtLevelOneDoesNothingAndZoomingBackReusesTheBoxLeft)
{
    MakeZoomEngine();
    Ardeval::qnvWorkpiece* full = Stock();
    Zoom().DecreaseZoom();
    EXPECT_EQ(full, Stock());
    EXPECT_EQ(1u, Zoom().GetLevelCount());
    PickAndZoom(Point(10, 10, 0), Point(30, 20, 20));
    const Ardeval::qnvMeasurementZoomBox left = Entry(1);
    Zoom().DecreaseZoom();
    EXPECT_EQ(1u, Zoom().GetLevelCount());
    EXPECT_FALSE(engine->HasWorkpieceBackup());
    ExpectBox(Entry(1), left.leftBottom, left.rightTop, 0.0f);
    Zoom().IncreaseZoom();
    EXPECT_EQ(2u, Zoom().GetLevelCount());
    // The box left behind is already widened, so its longest side is 20.3 mm and not 20. The new
    // precision is 0.5 * 20.3 / 100 = 0.1015, and the box grows again by 1.5 * 0.1015, about
    // 0.152, per side.
    const float precision = 0.5f * 20.3f / 100.0f;
    EXPECT_NEAR(precision, engine->GetPrecision(), 1e-5f);
    const float m = 1.5f * precision;
    ExpectBox(Entry(1), left.leftBottom - Point(m, m, m), left.rightTop + Point(m, m, m));
}

TEST_F(Zooming, APendingBoxEqualToTheFullBoxZoomsOut)
{
    MakeZoomEngine();
    Ardeval::qnvWorkpiece* full = Stock();
    PickAndZoom(Point(10, 10, 0), Point(30, 20, 20));
    // Exact equality with entry 0 turns the next IncreaseZoom into a way out, back to level 1 and
    // the original stock.
    Zoom().SetZoomBox(Entry(0).leftBottom, Entry(0).rightTop);
    Zoom().IncreaseZoom();
    EXPECT_EQ(1u, Zoom().GetLevelCount());
    EXPECT_EQ(full, Stock());
}

TEST_F(Zooming, AnAbortedResimulationEndsUnzoomed)
{
    MakeZoomEngine(1, "UseParallelSolidIntersection=0\n");
    CutPocket();
    // Progress is reported every ten moves.
    for (int k = 0; k < 30; ++k)
        engine->Cut(At(42.0f + 0.5f * float(k), 45, 17), At(42.0f + 0.5f * float(k), 55, 17));
    Ardeval::qnvWorkpiece* full = Stock();
    // IsAborted() turns true once the position reaches 10. The pocket's seven moves and the thirty
    // above, which run inside the zoom box from x = 42 to 56.5, give the re-simulation enough
    // moves to report progress.
    AbortingProgress progress(10);
    engine->SetProgressHandler(&progress);
    Zoom().SetZoomBox(Point(40, 40, 0), Point(60, 60, 20));
    Zoom().IncreaseZoom();
    // The handler is a local object while the engine belongs to the fixture, so it is detached
    // before it goes out of scope.
    engine->SetProgressHandler(nullptr);
    EXPECT_GT(progress.position, 0u) << "the run reported its progress";
    EXPECT_EQ(1u, Zoom().GetLevelCount());
    EXPECT_FLOAT_EQ(0.5f, engine->GetPrecision());
    EXPECT_EQ(full, Stock());
    EXPECT_FALSE(engine->HasWorkpieceBackup());
    // After an abort both corners are unset again, unlike after a normal DecreaseZoom, which
    // leaves the box for reuse.
    ExpectBox(Entry(1), Point(-3e38f, -3e38f, -3e38f), Point(-3e38f, -3e38f, -3e38f), 0.0f);
}

TEST_F(Zooming, BoxesWithoutExtentChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::int32_t model : {1, 3})
        for (const Point& second : {Point(20, 20, 10), Point(nan, 30, 10)})
        {
            SCOPED_TRACE(model);
            MakeZoomEngine(model, "ShowDebugMessages=1\n");
            Ardeval::qnvWorkpiece* full = Stock();
            // Copied into a vector because GetConstrainArea() gives a pointer to the engine's own
            // values, and comparing that pointer with itself later would prove nothing.
            const std::vector<float> constrain(engine->GetConstrainArea(), engine->GetConstrainArea() + 6);
            settingstest::DebugCapture capture;
            engine->IncreaseZoomToBB(Point(20, 20, 10), second);
            // False for the NaN corner, since NaN compares unequal to everything. For model 3 with
            // NaN the log text is therefore not checked, but the unchanged state below still is.
            const bool equalCorners = second.x == 20.0f;
            if (model == 1 || equalCorners)
            {
                EXPECT_EQ(1, CountOf(capture.Text(), "qnvZooming::IncreaseZoom() - Caution: New box has no extent"))
                    << capture.Text();
            }
            EXPECT_EQ(1u, Zoom().GetLevelCount());
            EXPECT_FALSE(engine->HasWorkpieceBackup());
            EXPECT_EQ(full, Stock());
            EXPECT_FLOAT_EQ(0.5f, engine->GetPrecision());
            EXPECT_EQ(constrain, std::vector<float>(engine->GetConstrainArea(), engine->GetConstrainArea() + 6));
            // The engine still zooms afterwards.
            engine->IncreaseZoomToBB(Point(20, 20, 5), Point(40, 40, 15));
            EXPECT_EQ(2u, Zoom().GetLevelCount());
        }
}

TEST_F(Zooming, AZoomIntoABoxNextToTheFullOneStillEndsUnzoomed)
{
    MakeZoomEngine();
    Ardeval::qnvWorkpiece* full = Stock();
    PickAndZoom(Point(10, 10, 0), Point(30, 20, 20));
    // Within 1e-6 of entry 0 but not equal to it.
    const Point lo = Entry(0).leftBottom, hi = Entry(0).rightTop;
    // One float step below the full height is enough to fail the equality that would zoom out, so
    // this box is zoomed into and level 2 is reached.
    Zoom().SetZoomBox(lo, Point(hi.x, hi.y, std::nextafter(hi.z, 0.0f)));
    Zoom().IncreaseZoom();
    ASSERT_EQ(2u, Zoom().GetLevelCount());
    EXPECT_NO_THROW(Zoom().DecreaseZoom());
    EXPECT_EQ(1u, Zoom().GetLevelCount());
    EXPECT_FALSE(engine->HasWorkpieceBackup());
    EXPECT_EQ(full, Stock());
    // Entry 1 may still hold the previous box, so these picks can move its corners; the check is
    // on the level alone.
    EXPECT_NO_THROW(PickAndZoom(Point(10, 10, 0), Point(30, 20, 20)));
    EXPECT_EQ(2u, Zoom().GetLevelCount());
}

TEST_F(Zooming, TheBoxBeingPickedIsDrawnInSelectionModeThree)
{
    MakeZoomEngine(1, "UseFrustumZoom=1\n");
    // The holder takes over the output, and the raw pointer is kept just to read the recorded
    // boxes.
    auto* output = new RecordingOutput();
    engine->GetSceneOutputHolder() = misc::qnAutoPointer<Ardeval::qnv3DOutput>(output);
    Zoom().SetZoomPoint(Point(10, 12, 3));
    Zoom().DrawZoomBox();
    EXPECT_TRUE(output->boxes.empty()) << "only in selection mode 3";
    engine->StoreSelectionMode(3);
    Zoom().DrawZoomBox();
    ASSERT_EQ(1u, output->boxes.size());
    EXPECT_EQ(Point(10, 12, 3), output->boxes[0].first);
    // The second corner is not set yet, so the first one is drawn twice instead of the -3e38
    // value.
    EXPECT_EQ(Point(10, 12, 3), output->boxes[0].second) << "a degenerate box at the corner";
    EXPECT_EQ(Point(0, 0, 1), output->boxes[0].offset);
    EXPECT_EQ(0.0f, output->boxes[0].pixels);
    // A pending box of precision 0.125: zoomed into 25 mm of 100 and back.
    Zoom().Reset();
    engine->IncreaseZoomToBB(Point(10, 10, 0), Point(35, 20, 20));
    engine->DecreaseZoom();
    // 0.5 * 25 / 100 = 0.125, kept in entry 1 after zooming out and then drawn as the label with
    // five decimals.
    ASSERT_FLOAT_EQ(0.125f, Entry(1).precision);
    Zoom().DrawZoomBox();
    ASSERT_EQ(2u, output->boxes.size());
    EXPECT_EQ(L"0.12500", output->boxes[1].text);
}

TEST_F(Zooming, TheVisibleStockBoxBecomesThePendingBoxInSelectionModeSix)
{
    MakeZoomEngine();
    auto* output = new RecordingOutput();
    engine->GetSceneOutputHolder() = misc::qnAutoPointer<Ardeval::qnv3DOutput>(output);
    EXPECT_FALSE(Zoom().SetZoomBoxToVisibleStock()) << "the empty box";
    output->visible.min = Point(20, 30, 0);
    output->visible.max = Point(40, 45, 20);
    engine->StoreSelectionMode(6);
    // Goes through the engine and not the zoom object: in mode 6 the engine's call takes the
    // visible box as the pending one first. Its 20 mm side gives precision 0.1 and the 0.15
    // margin.
    engine->IncreaseZoom();
    EXPECT_EQ(2u, Zoom().GetLevelCount());
    ExpectBox(Entry(1), Point(20, 30, 0) - Point(0.15f, 0.15f, 0.15f), Point(40, 45, 20) + Point(0.15f, 0.15f, 0.15f));
}

TEST_F(Zooming, TheZoomBoxGroupAndADrawingThreadDoNotRace)
{
    MakeZoomEngine(1, "ShowZoomBox =1\n");
    std::atomic<bool> done{false};
    std::thread drawer(
        [&]
        {
            // The context is created on the drawing thread because a GL context is current per
            // thread. If it can't be made current, the thread still reads the lines, so the group
            // is shared either way.
            ArdevalUtil::qnOffscreenGLContext context(64, 64);
            const bool current = context.MakeCurrent();
            ArdevalUtil::qnGLFunctions::ScopedLock lock;
            while (!done.load())
            {
                if (current)
                    Ardeval::DrawAllDebugDrawGroups();
                (void)Ardeval::GetDebugDrawGroup(misc::qnstring(L"ZoomBox"), 0).GetLines();
            }
        });
    for (int k = 0; k < 20; ++k)
    {
        engine->IncreaseZoomToBB(Point(10, 10, 0), Point(30, 20, 20));
        // Twelve lines are the edges of one box. EXPECT and not ASSERT matters here: an ASSERT
        // would return while the thread is joinable, and its destructor would end the program.
        EXPECT_EQ(12u, Ardeval::GetDebugDrawGroup(misc::qnstring(L"ZoomBox"), 0).GetLines().size());
        engine->DecreaseZoom();
        EXPECT_TRUE(Ardeval::GetDebugDrawGroup(misc::qnstring(L"ZoomBox"), 0).GetLines().empty());
    }
    // The flag must be set before the join or the loop never ends, and the join must come before
    // the function returns because the thread uses the flag by reference.
    done.store(true);
    drawer.join();
}
} // namespace zooming_test
