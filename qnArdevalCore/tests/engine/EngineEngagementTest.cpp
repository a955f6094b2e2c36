// The engine's engagement operations on a real slot cut, the cut-step
// operations with their counts, and DebugCompareStock against stocks saved
// by the engine itself.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/comparison/qnvEngagementHandling.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <SOIL/SOIL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace engine_engagement_test
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using Lists = std::vector<qnDravikArdeval::EngagementIntervals>;
const float kPi = 3.14159265358979f;

// Adds nothing to the log fixture; it only gives the engagement tests their own suite name.
class EngineEngagement : public stocktest::StockLogTest
{
};

TEST_F(EngineEngagement, PrecisionZeroTakesTheSmallestSpacing)
{
    CutScene scene(3, Point(0, 0, 0), Point(10, 10, 5), 0.2f);
    qnvEngine& engine = *scene.engine;
    // A precision of 0 is replaced by the stock's smallest nail spacing, so the stock must exist
    // before tracking starts. The scene sets it up first.
    engine.StartEngagementTracking(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(engine.GetEngagementHandling().IsTracking());
    EXPECT_TRUE(engine.GetCutState().engagementTracking) << "the cutting-result callbacks are refused";
    EXPECT_FLOAT_EQ(engine.GetWorkpiece()->GetMinSpacing(), engine.GetEngagementPrecision());
    engine.StopEngagementTracking();
    EXPECT_FALSE(engine.GetEngagementHandling().IsTracking());
    EXPECT_FALSE(engine.GetCutState().engagementTracking);
}

TEST_F(EngineEngagement, WithoutAStockTrackingStaysOff)
{
    // A bare engine has no workpiece. The start request is then ignored rather than failing,
    // although its precision of 0.5 is valid.
    qnvEngine engine;
    engine.StartEngagementTracking(0.5f, 0.0f, 0.0f);
    EXPECT_FALSE(engine.GetEngagementHandling().IsTracking());
    EXPECT_FALSE(engine.GetCutState().engagementTracking);
    // Addresses are compared: with tracking off the engine must hand out the very callback object
    // that its cut state holds, not an equal one.
    EXPECT_EQ(&engine.GetCutState().nailCallbacks, engine.GetCuttingNailCallback()) << "internal operation 37";
}

// Oracle: a flat end mill of radius 2 cuts a full-width slot along +x, 2 mm
// deep in a 5 mm block. Once inside, every height level of the cut depth is
// engaged on the front half, from the left of the feed (0) to its right (pi).
TEST_F(EngineEngagement, SlotCutEngagesTheFrontHalf)
{
    ShowDebugMessages(false, "ShowEngagementMaps=1\nLogFilesLocation=" + m_folder.Path() + "/\n");
    CutScene scene(3, Point(0, 0, 0), Point(20, 10, 5), 0.2f);
    qnvEngine& engine = *scene.engine;
    const float precision = 0.25f;
    engine.StartEngagementTracking(precision, 0.0f, 0.0f);
    engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(2.0, 0.0, 20.0))), 1);
    // With radius 2 the cutter's leading edge starts at x = -1, clear of the block, and ends at x
    // = 12, so the slot already has its full width and front before the measured move.
    engine.Cut(FrameAt(-3.0f, 5.0f, 3.0f), FrameAt(10.0f, 5.0f, 3.0f));
    engine.Cut(FrameAt(10.0f, 5.0f, 3.0f), FrameAt(10.4f, 5.0f, 3.0f));
    float volume = 0.0f;
    Lists heights, radii;
    engine.GetEngagmentAngles(volume, heights, radii);
    ASSERT_TRUE(engine.GetEngagementHandling().IsActive());
    // Width 4, depth 5 - 3 = 2 and advance 0.4 give 3.2. The first move removes far more than the
    // tolerance of 0.6, so this also shows that the volume belongs to the last move alone.
    EXPECT_NEAR(4.0f * 2.0f * 0.4f, volume, 0.6f);
    int engaged = 0;
    // The lowest and topmost levels are left out. At 0.25 per level the second condition ends the
    // loop at level 6 (7 * 0.25 = 1.75), so at most levels 1 to 6 are checked.
    for (std::size_t level = 1; level + 1 < heights.size() && float(level + 1) * precision < 2.0f; ++level)
    {
        SCOPED_TRACE(level);
        ASSERT_FALSE(heights[level].empty());
        ++engaged;
        // Within a half nail width of the two ends, the wrap at 0 included.
        for (float angle = 0.0f; angle < 2.0f * kPi; angle += 0.01f)
        {
            bool in = false;
            for (const auto& interval : heights[level])
                in = in || (interval.first <= angle && angle <= interval.second);
            // Bands of 0.2 rad around 0, pi and 2 pi stay unchecked, since the interval ends are
            // only as exact as the nails.
            if (angle > 0.2f && angle < kPi - 0.2f)
            {
                EXPECT_TRUE(in) << angle;
            }
            else if (angle > kPi + 0.2f && angle < 2.0f * kPi - 0.2f)
            {
                EXPECT_FALSE(in) << angle;
            }
        }
    }
    // Guards against a pass without checks: with too few levels in the list the loop above would
    // hardly run.
    EXPECT_GE(engaged, 5);
    EXPECT_FLOAT_EQ(precision * float(heights.size()), engine.GetCutterDepth());
    // The map picture of that cut, in the log folder.
    int width = 0, height = 0, channels = 0;
    // SOIL returns null when the file is absent or unreadable, hence the assertion before the
    // sizes are used. The pixel buffer belongs to the caller and is released below.
    unsigned char* png = SOIL_load_image(m_folder.File("EngagementMap.png").c_str(), &width, &height, &channels,
                                         SOIL_LOAD_RGBA);
    ASSERT_NE(nullptr, png);
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);
    SOIL_free_image_data(png);
}

class EngineCutSteps : public stocktest::StockLogTest
{
protected:
    // Counts the steps still to be handed out by the engine's active interpolation, consuming
    // them. It gives up at limit + 1, so a sequence that never ends shows up as a wrong count
    // instead of a hang. The target of last is left untouched if there is no step.
    std::uint64_t Walk(qnvEngine& engine, std::uint64_t limit, MATH::Frame<float>* last = nullptr)
    {
        MATH::Frame<float> a, b;
        std::uint64_t n = 0;
        while (n <= limit && engine.GetNextCutStep(a, b))
        {
            ++n;
            if (last != nullptr)
                *last = b;
        }
        return n;
    }
};

TEST_F(EngineCutSteps, LinearMoveOfLengthTenAtStepThree)
{
    qnvEngine engine;
    const MATH::Frame<float> start = FrameAt(1, 2, 3), end = FrameAt(11, 2, 3);
    // 10 / 3 is rounded up to 4 steps, which are made equal: 2.5 each, so the first one ends at x
    // = 3.5 and none exceeds the requested 3.
    EXPECT_EQ(4u, engine.InitLinearCutStepInterpolation(3.0f, start, end));
    MATH::Frame<float> a, b;
    ASSERT_TRUE(engine.GetNextCutStep(a, b));
    EXPECT_EQ(1.0f, a.position.x);
    EXPECT_FLOAT_EQ(3.5f, b.position.x);
    MATH::Frame<float> last;
    // One of the four steps was already taken above, and the walk continues from there.
    EXPECT_EQ(3u, Walk(engine, 10, &last));
    EXPECT_EQ(11.0f, last.position.x) << "exactly at the end";
    EXPECT_FALSE(engine.GetNextCutStep(a, b));
}

// The count is the number of steps handed out, also where 1 / (1 / n) in
// single precision lies below n.
TEST_F(EngineCutSteps, CountEqualsTheStepsHandedOut)
{
    qnvEngine engine;
    for (int length : {7, 13, 14, 15, 26, 28, 30})
    {
        SCOPED_TRACE(length);
        EXPECT_EQ(std::uint64_t(length),
                  engine.InitLinearCutStepInterpolation(1.0f, FrameAt(0, 0, 0), FrameAt(float(length), 0, 0)));
        EXPECT_EQ(std::uint64_t(length), Walk(engine, 100));
    }
    // A move without length has no steps, and the first request already returns false.
    EXPECT_EQ(0u, engine.InitLinearCutStepInterpolation(1.0f, FrameAt(2, 2, 2), FrameAt(2, 2, 2)));
    MATH::Frame<float> a, b;
    EXPECT_FALSE(engine.GetNextCutStep(a, b));
    // Every length up to 10,000 at both steps, on one engine per worker: the
    // walk hands out about 185 million steps.
    constexpr int kWorkers = 4;
    // One slot per worker, sized before the threads start. Each thread writes only its own slot,
    // so no lock is needed.
    std::vector<std::string> failures(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([this, w, &failures] {
            // The interpolation position lives in the engine, so sharing one between threads would
            // mix up their sequences. Walk itself touches no fixture member and can be shared.
            qnvEngine own;
            for (float step : {1.0f, 0.37f})
                for (int length = 1 + w; length <= 10000 && failures[w].empty(); length += kWorkers)
                {
                    const std::uint64_t count =
                        own.InitLinearCutStepInterpolation(step, FrameAt(0, 0, 0), FrameAt(0, float(length), 0));
                    // The limit lies above the count so that surplus steps are noticed too; a
                    // limit below it would cut the walk short.
                    const std::uint64_t walked = Walk(own, count + 2);
                    if (count != walked)
                        failures[w] = "length " + std::to_string(length) + " step " + std::to_string(step) + ": " +
                                      std::to_string(count) + " != " + std::to_string(walked);
                }
        });
    // The slots may be read only after the join, and the threads hold a reference to them until
    // then.
    for (std::thread& worker : workers)
        worker.join();
    for (const std::string& failure : failures)
        EXPECT_EQ("", failure);
}

TEST_F(EngineCutSteps, ArcAndTheActiveInterpolator)
{
    qnvEngine engine;
    // A quarter circle of radius 5 is about 7.85 long, or some 16 steps of 0.5. Only a lower bound
    // is checked; the exact count is compared with the walk.
    const std::uint64_t arc = engine.InitArcCutStepInterpolation(0.5f, FrameAt(5, 0, 0), FrameAt(0, 5, 0),
                                                                 Point(0, 0, 0), Point(0, 0, 1), 123.0f);
    EXPECT_GT(arc, 10u);
    MATH::Frame<float> last;
    EXPECT_EQ(arc, Walk(engine, arc + 2, &last));
    // Exact equality on purpose: a single-precision cosine of pi / 2 is about -4e-8, so the last
    // step must deliver the given end point and not a computed one.
    EXPECT_EQ(0.0f, last.position.x);
    EXPECT_EQ(5.0f, last.position.y);
    // The linear one becomes active; the arc's sequence is left as it was.
    EXPECT_EQ(2u, engine.InitLinearCutStepInterpolation(1.0f, FrameAt(0, 0, 0), FrameAt(2, 0, 0)));
    EXPECT_EQ(2u, Walk(engine, 5));
}

class EngineDebugCompareStock : public stocktest::StockLogTest
{
protected:
    // Widens the path character by character, which is right for plain ASCII paths only.
    std::wstring File(const char* name) const
    {
        const std::string path = m_folder.File(name);
        return std::wstring(path.begin(), path.end());
    }
};

TEST_F(EngineDebugCompareStock, Verdicts)
{
    ShowDebugMessages();
    CutScene scene(3, Point(0, 0, 0), Point(10, 10, 5), 0.5f);
    scene.Cut(nailneighbourtest::Cutter::Flat, 1.5, {{FrameAt(2, 2, 3), FrameAt(8, 6, 3)}});
    qnvEngine& engine = *scene.engine;
    // Saved before the nail is changed below, so the file is the reference for the comparisons
    // that follow.
    engine.SerializeCurrentStock(misc::qnstring(File("saved.wp")));
    ArdevalUtil::DebugCompareStockSettings options;
    qnvStockCompareResult result;

    qnvEngine empty;
    empty.DebugCompareStock(result, File("saved.wp"), options, false);
    EXPECT_EQ(2, result.code);
    EXPECT_EQ(L"One stock is null!", result.message);

    // The result object still holds the message of the call before; an equal stock must give code
    // 0 and also clear that text.
    EXPECT_EQ(0, engine.DebugCompareStock(result, File("saved.wp"), options, false).code);
    EXPECT_TRUE(result.message.empty());

    auto& stock = dynamic_cast<qnvExtFieldWorkpiece&>(*engine.GetWorkpiece());
    qnvListSurface& z = stock.GetSurface(2);
    // Looks along the middle row for the first nail that has material, because the change below
    // needs an entry at index 0.
    int i = z.GetCountU() / 2, j = 0;
    while (j < z.GetCountV() && z.GetNail(i, j)->empty())
        ++j;
    ASSERT_LT(j, z.GetCountV());
    (*z.GetNailForWrite(i, j))[0].height += 1e-5f;
    // The height was moved by 1e-5, which survives in a float at heights up to 5 (spacing below
    // 5e-7). Within the tolerance that gives code 1: different, but acceptable.
    options.relativeTolerance = 1e-4f;
    EXPECT_EQ(1, engine.DebugCompareStock(result, File("saved.wp"), options, false).code);
    EXPECT_TRUE(result.message.empty());

    // Without tolerance the same change becomes a real difference, code 2, and is explained in the
    // message.
    options.relativeTolerance = 0.0f;
    // Emptied so that the line searched for below can only come from the next comparison.
    ClearLog();
    EXPECT_EQ(2, engine.DebugCompareStock(result, File("saved.wp"), options, false).code);
    const std::string message(result.message.begin(), result.message.end());
    // Position 0 means the message begins with this text and names exactly the changed nail; what
    // follows it is left open.
    EXPECT_EQ(0u, message.find("Z-Nails different: Nail at (" + std::to_string(i) + "," + std::to_string(j) + ")"))
        << message;
    bool logged = false;
    for (const std::string& line : LogLines())
        logged = logged || line == "Workpieces are different: " + message;
    EXPECT_TRUE(logged);

    // Drawn: the difference lands in the debug drawing.
    ClearDebugDrawGroup(L"StockCompare", 0);
    EXPECT_EQ(2, engine.DebugCompareStock(result, File("saved.wp"), options, true).code);
    EXPECT_TRUE(result.message.empty()) << "the drawing comparison explains by drawing";
    // One changed nail gives one point, which holds only because the group was cleared before the
    // call.
    EXPECT_EQ(1u, GetDebugDrawGroup(L"StockCompare", 0).GetPoints().size());

    // A 3-axis stock in the file.
    CutScene height(1, Point(0, 0, 0), Point(10, 10, 5), 0.5f);
    height.engine->SerializeCurrentStock(misc::qnstring(File("height.wp")));
    EXPECT_EQ(2, engine.DebugCompareStock(result, File("height.wp"), options, false).code);
    EXPECT_EQ(L"Different workpiece-types!", result.message);
}
} // namespace engine_engagement_test
