// The comparer factory and the target comparison handler: which comparer a
// stock gets, tolerances and offset, the cached, sorted and truncated report
// lists, their log lines, and the order in which the handler lets go.
#include "ComparerTestSupport.h"
#include "EngineToolTestSupport.h"
#include "RecordingWorkpiece.h"

#include <qnArdevalCore/comparison/qnvFieldWorkPieceComparerDistTool.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/comparison/qnvWorkpieceComparerFactory.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnstring.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace target_comparison_handler_test
{
using namespace comparertest;
using Ardeval::qnvFieldWorkpiece;
using Ardeval::qnvTargetComparisonHandler;
using ArdevalUtil::GougeReport;
using targetmeshtest::MakeBox;
using targetmeshtest::P3d;

namespace
{
std::unique_ptr<qnvFieldWorkpiece> FieldStock(int nx, int ny, float spacing, float top)
{
    // nx nails need nx - 1 gaps: 40 nails at 0.5 span 0 to 19.5, 5 nails span 0 to 2.
    auto stock = std::make_unique<qnvFieldWorkpiece>();
    const P3f hi(float(nx - 1) * spacing, float(ny - 1) * spacing, top);
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P3f(0, 0, 0), hi), 0.0f, qnvFieldWorkpiece::Box(),
                                  spacing, qnvFieldWorkpiece::Box());
    return stock;
}

// Counts the job types it is told.
class CountingProgress : public qnDravikArdevalProgressHandler
{
public:
    // Never aborts, so a list is built to its end. A job type arrives when a list is computed (3
    // for gouges, 4 for excess), so the length of jobTypes tells a test whether a list was
    // recomputed or served from the cache.
    bool IsAborted() override { return false; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t position) override { return position; }
    std::uint32_t Step(std::uint32_t count) override { return count; }
    void Reset() override {}
    void SetJobType(std::int32_t type) override { jobTypes.push_back(type); }
    std::vector<std::int32_t> jobTypes;
};

// A handler over a 3-axis stock of 40 x 40 nails whose top words the case
// sets after the first pass; moves 0, 1, 2 have the numbers 10, 21, 32.
struct HandlerJob
{
    HandlerJob() : stock(FieldStock(40, 40, 0.5f, 2.0f)), box(MakeBox(P3d(-1, -1, -1), P3d(21, 21, 2), 2))
    {
        using namespace Ardeval;
        Targets targets;
        targets[0] = Target(box, -0.1f, 0.1f);
        for (int m = 0; m < 3; ++m)
        {
            // The values 11, 22 and 33 differ from the move numbers 10, 21 and 32, so a report
            // that mixed up operationId and moveIndex would show.
            list.tools.AppendTool(qnvToolPointer(new qnvTool(enginetooltest::EndMill(), 11 * (m + 1), 1)));
            qnvAdditionalMoveParameters parameters;
            parameters.toolIdx = m;
            parameters.moveId = 10.0f * float(m + 1) + float(m) + 0.5f;
            parameters.text = L"move " + std::to_wstring(m);
            list.moveList.AppendMove(
                qnvGeneralLinearToolTrace(MATH::Frame<float>(P3f(float(m), 0, 0), MATH::Quaternion<float>()),
                                          MATH::Frame<float>(P3f(float(m) + 1.0f, 0, 0), MATH::Quaternion<float>())),
                parameters);
        }
        handler.InitPartComparer(targets, *stock, false);
        // The first pass runs here and Clear() wipes what it wrote, so the lists built later come
        // from the words a case sets.
        handler.CalculateDeviations(*stock, list, nullptr);
        Clear();
    }
    // Every word 0 (neither gouge nor excess), no move.
    void Clear()
    {
        // Touches the stock only. A list the handler has already cached stays as it is until
        // something invalidates it.
        for (Ardeval::qnvSurfaceElement& e : stock->GetHeightField().GetElements())
        {
            Ardeval::EncodeGougeExcessValue(e.vertexData.deviation, 0.0f, 0);
            e.vertexData.SetMoveIndex(-1);
        }
    }
    // Isolated nails: every other nail of every other row, row by row.
    void Set(int k, float deviation, std::int32_t move)
    {
        // k = 37 goes to nail (34, 2). The untouched nail between two set ones keeps each a region
        // of its own, hence one report per k; the 40 x 40 grid has room for k from 0 to 399.
        Ardeval::qnvVertexData& data = stock->GetNail(2 * (k % 20), 2 * (k / 20)).vertexData;
        Ardeval::EncodeGougeExcessValue(data.deviation, deviation, 0);
        data.SetMoveIndex(move);
    }
    std::vector<GougeReport> Gouges(std::int32_t max, std::int32_t mode, CountingProgress* progress = nullptr)
    {
        handler.maxGougeReportSize = max;
        handler.gougeReportMode = mode;
        return handler.GetGougeList(*stock, list, progress);
    }
    std::vector<GougeReport> Excess(std::int32_t max, std::int32_t mode, CountingProgress* progress = nullptr)
    {
        handler.maxExcessReportSize = max;
        handler.excessReportMode = mode;
        return handler.GetExcessList(*stock, list, progress);
    }

    // handler is declared last and so destroyed first, while the stock and the move list still
    // exist.
    std::unique_ptr<qnvFieldWorkpiece> stock;
    MeshF box;
    Ardeval::qnvSimulationList list;
    qnvTargetComparisonHandler handler;
};

float Packed(float deviation)
{
    // Packing a deviation into its word may alter it, so the tests expect the value after the
    // round trip, not the one they passed to Set().
    std::int32_t word = 0;
    Ardeval::EncodeGougeExcessValue(word, deviation, 0);
    return Ardeval::qnvDistToolComparer::DecodeDeviation(word);
}

std::string Eight(float value)
{
    std::ostringstream out;
    out << std::setprecision(8) << value;
    return out.str();
}

// A 3-axis comparer whose worker runs the test's body.
class BodyComparer : public Ardeval::qnvFieldWorkPieceComparerDistTool
{
public:
    BodyComparer(const Targets* targets, WorkerBody body)
        : Ardeval::qnvFieldWorkPieceComparerDistTool(targets, false, std::move(body))
    {
    }
};

class TargetComparisonHandler : public ComparerTest
{
};
class ComparerFactory : public ComparerTest
{
};
} // namespace

// A stock with no suitable comparer yields null, whereas an empty target map is an error and
// throws; the cases keep the two apart.
TEST_F(ComparerFactory, EachStockModelGetsItsComparerAndAnEmptyMapNone)
{
    const MeshF box = MakeBox(P3d(0, 0, 0), P3d(2, 2, 1), 2);
    Targets targets;
    targets[0] = Target(box);
    const auto ext = BoxStock(true, P3f(0, 0, 0), P3f(2, 2, 2), 0.5f);
    const auto field = FieldStock(5, 5, 0.5f, 2.0f);
    using Factory = Ardeval::qnvWorkpieceComparerFactory;
    std::unique_ptr<Ardeval::qnvWorkpieceComparer> a(Factory::CreateComparer(*ext, targets, true));
    EXPECT_NE(nullptr, dynamic_cast<Ardeval::qnvDistToolComparer*>(a.get()));
    for (const bool flag : {false, true})
    {
        std::unique_ptr<Ardeval::qnvWorkpieceComparer> b(Factory::CreateComparer(*field, targets, flag));
        auto* fieldComparer = dynamic_cast<Ardeval::qnvFieldWorkPieceComparerDistTool*>(b.get());
        ASSERT_NE(nullptr, fieldComparer);
        EXPECT_EQ(flag, fieldComparer->GetTryToCloseBorders());
        // The worker is joined before the meshes are counted, so the count is final: one target
        // gives one mesh with the flag set, none without it.
        fieldComparer->JoinWorker();
        EXPECT_EQ(flag ? 1u : 0u, fieldComparer->GetPulledDownMeshes().size());
        EXPECT_TRUE(Factory::IsRightComparerForStockType(*b, *field));
        EXPECT_FALSE(Factory::IsRightComparerForStockType(*b, *ext));
    }
    const Targets none;
    for (const Ardeval::qnvWorkpiece* stock : {static_cast<const Ardeval::qnvWorkpiece*>(ext.get()),
                                               static_cast<const Ardeval::qnvWorkpiece*>(field.get())})
    {
        try
        {
            delete Factory::CreateComparer(*stock, none, false);
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ("Ardeval::qnvWorkpieceComparerFactory::CreateComparer: No Target specified for comparer",
                      misc::WideToAnsi(e.GetMessage()));
        }
    }
    // Another stock kind: no comparer, and the handler's lists stay empty.
    stocktest::RecordingWorkpiece other;
    other.Initialize(Ardeval::qnvWorkpiece::Box(P3f(0, 0, 0), P3f(1, 1, 1)), 0.5f, false);
    EXPECT_EQ(nullptr, Factory::CreateComparer(other, targets, false));
    qnvTargetComparisonHandler handler;
    // Targets without a fitting comparer are accepted: no exception, a null comparer, and list
    // calls that have to cope with it.
    handler.InitPartComparer(targets, other, false);
    EXPECT_TRUE(handler.GetComparer().IsNull());
    Ardeval::qnvSimulationList list;
    EXPECT_TRUE(handler.GetGougeList(other, list, nullptr).empty());
    EXPECT_TRUE(handler.GetExcessList(other, list, nullptr).empty());
}

TEST_F(TargetComparisonHandler, TolerancesComeFromTheDefaultOrTheTargetAndOnlyChangesInvalidate)
{
    qnvTargetComparisonHandler fresh;
    // -1 stands for the default; 7 names no target and falls back to the same value.
    EXPECT_EQ(-0.1f, fresh.GetGougeTolerance(-1));
    EXPECT_EQ(0.1f, fresh.GetExcessTolerance(-1));
    EXPECT_EQ(-0.1f, fresh.GetGougeTolerance(7));
    EXPECT_EQ(0.1f, fresh.GetExcessTolerance(7));

    HandlerJob job;
    job.Set(0, -0.5f, 0);
    job.Set(1, 0.5f, -1);
    ASSERT_EQ(1u, job.Gouges(100, 0).size());
    ASSERT_EQ(1u, job.Excess(100, 0).size());
    job.handler.SetGougeTolerance(-0.2f, 0);
    EXPECT_EQ(-0.2f, job.handler.GetGougeTolerance(0));
    EXPECT_FALSE(job.handler.IsGougeListValid());
    EXPECT_TRUE(job.handler.IsExcessListValid());
    // The default's own value changes nothing, not even the target set apart.
    job.Gouges(100, 0);
    // The new value is measured against the default, which is still -0.1, not against the target's
    // -0.2; hence no change, and the rebuilt list stays valid.
    job.handler.SetGougeTolerance(-0.1f, -1);
    EXPECT_EQ(-0.2f, job.handler.GetGougeTolerance(0));
    EXPECT_TRUE(job.handler.IsGougeListValid());
    job.handler.SetGougeTolerance(-0.3f, -1);
    EXPECT_EQ(-0.3f, job.handler.GetGougeTolerance(0));
    EXPECT_EQ(-0.3f, job.handler.GetGougeTolerance(-1));
    EXPECT_FALSE(job.handler.IsGougeListValid());
    EXPECT_TRUE(job.handler.IsExcessListValid());
    job.handler.SetExcessTolerance(0.2f, 5);
    EXPECT_TRUE(job.handler.IsExcessListValid()) << "no target 5";
    // An offset change empties both lists.
    job.handler.SetDeviationOffset(0.01f);
    EXPECT_FALSE(job.handler.IsExcessListValid());
}

TEST_F(TargetComparisonHandler, ListsAreSortedCutShortAndShortenedWithoutRecomputing)
{
    HandlerJob job;
    // 250 isolated gouges of move 0 with distinct deviations, scrambled in scan order.
    const auto deviation = [](int k) { return -0.2f - float((k * 37) % 250) / 1000.0f; };
    // 37 and 250 share no factor, so k * 37 % 250 takes each value from 0 to 249 once: k = 1 gives
    // -0.237, k = 7 gives -0.209. The lowest deviation is -0.449.
    for (int k = 0; k < 250; ++k)
        job.Set(k, deviation(k), 0);
    // The offset moves the threshold to -0.1 + 0.05 = -0.05, which all 250 values pass, and is
    // also taken off the reported deviations.
    job.handler.SetDeviationOffset(0.05f);
    CountingProgress progress;
    ShowDebugMessages();
    const std::vector<GougeReport> first = job.Gouges(100, 1, &progress);
    ASSERT_EQ(100u, first.size());
    EXPECT_EQ(std::vector<std::int32_t>{3}, progress.jobTypes);
    EXPECT_TRUE(Logged("G&E output list is not displayed completely! 100 elements out of 250."));
    for (std::size_t k = 0; k < first.size(); ++k)
    {
        // Mode 1 starts at the lowest value. Entry 0 is about -0.449 - 0.05 = -0.499, entry 99
        // about -0.35 - 0.05 = -0.4.
        EXPECT_EQ(Packed(-0.2f - float(249 - k) / 1000.0f) - 0.05f, first[k].deviation) << k;
        EXPECT_EQ(10, first[k].moveIndex) << "the move's number";
        EXPECT_EQ(L"move 0", first[k].description);
        EXPECT_EQ(11, first[k].operationId);
    }
    // The 50 asked for are the front of the 100 held, so the list is cut without a new job type.
    // Were the offset applied on each call, these values would be 0.05 lower than the first ones.
    const std::vector<GougeReport> shorter = job.Gouges(50, 1, &progress);
    ASSERT_EQ(50u, shorter.size());
    EXPECT_EQ(1u, progress.jobTypes.size()) << "not recomputed";
    for (std::size_t k = 0; k < shorter.size(); ++k)
        EXPECT_EQ(first[k].deviation, shorter[k].deviation) << "the offset is subtracted once";
    // 150 matches were cut off, so 200 entries can come only from a new pass over the stock.
    EXPECT_EQ(200u, job.Gouges(200, 1, &progress).size());
    EXPECT_EQ(2u, progress.jobTypes.size()) << "more than the cut-short list held";
    // Descending, then unsorted and complete whatever the maximum; 0 empties modes 0 to 2.
    const std::vector<GougeReport> descending = job.Gouges(10, 2);
    ASSERT_EQ(10u, descending.size());
    // Before the offset, the 200 entries held ended at -0.25, so -0.2 was not among them: the
    // change of mode has to rebuild the list, not just reverse it.
    EXPECT_EQ(Packed(-0.2f) - 0.05f, descending[0].deviation);
    const std::vector<GougeReport> unsorted = job.Gouges(10, 3);
    ASSERT_EQ(250u, unsorted.size());
    // Set() fills the nails in the order the stock is scanned, so entry k belongs to Set(k).
    for (std::size_t k = 0; k < unsorted.size(); ++k)
        EXPECT_EQ(Packed(deviation(int(k))) - 0.05f, unsorted[k].deviation) << "scan order";
    for (const std::int32_t mode : {0, 1, 2})
        EXPECT_TRUE(job.Gouges(0, mode).empty()) << mode;
}

TEST_F(TargetComparisonHandler, ModeZeroPutsUnmachinedAreasLastAndTheLogNamesThem)
{
    HandlerJob job;
    // The deviations rise with k while the moves are out of order, so the expected order can come
    // only from the move numbers: 0.7, 0.8, 0.5, then 0.6.
    job.Set(0, 0.5f, 2);
    job.Set(1, 0.6f, -1);
    job.Set(2, 0.7f, 0);
    job.Set(3, 0.8f, 1);
    ShowDebugMessages();
    CountingProgress progress;
    const std::vector<GougeReport> list = job.Excess(100, 0, &progress);
    EXPECT_EQ(std::vector<std::int32_t>{4}, progress.jobTypes);
    ASSERT_EQ(4u, list.size());
    // -1 is the lowest number here yet has to come last, so a plain ascending sort on the move
    // number would not do.
    const std::int32_t numbers[4] = {10, 21, 32, -1};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(numbers[k], list[k].moveIndex) << k;
    EXPECT_EQ(L"", list[3].description);
    EXPECT_EQ(Packed(0.6f), list[3].deviation);
    EXPECT_TRUE(Logged("G&E list (3) size: " + Eight(Packed(0.6f)) + " move: none - unmachined area  desc:  "));
    EXPECT_TRUE(Logged("G&E list (0) size: " + Eight(Packed(0.7f)) + " move: 10  desc: move 0 "));
    EXPECT_TRUE(Logged("Begin - GetExcessList Threshold : 0.1 Offset :0 )"));
    EXPECT_TRUE(Logged("Max excess report size = 100   |   gouge excess mode = 0"));
    // An empty list says so.
    job.Clear();
    job.handler.Reset();
    EXPECT_TRUE(job.Gouges(100, 0).empty());
    EXPECT_TRUE(Logged("Begin - GetGougeList Threshold : -0.1 Offset :0 )"));
    EXPECT_TRUE(Logged("Max gouge report size = 100   |   gouge report mode = 0"));
    EXPECT_TRUE(Logged("no gouges found !!!"));
    bool timed = false;
    // The time taken varies, so only the start and the end of the line are matched. rfind() with
    // position 0 can succeed only at the start, which makes it a prefix test.
    for (const std::string& line : LogLines())
        timed = timed || (line.rfind("GetGougeList( ) - Done in ", 0) == 0 && line.size() > 4 &&
                          line.compare(line.size() - 4, 4, "sec.") == 0);
    EXPECT_TRUE(timed);
}

TEST_F(TargetComparisonHandler, TheOffsetIsSubtractedFromFreshRecordsAndModeThreeIgnoresAMaximumOfZero)
{
    HandlerJob job;
    job.Set(0, -0.2f, 1);
    job.handler.SetDeviationOffset(0.05f);
    // -0.2 lies below the threshold of -0.1 + 0.05 = -0.05 and so is a gouge; it is reported as
    // about -0.25.
    const std::vector<GougeReport> list = job.Gouges(100, 0);
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(Packed(-0.2f) - 0.05f, list[0].deviation);
    EXPECT_EQ(21, list[0].moveIndex);
    EXPECT_EQ(L"move 1", list[0].description);
    // Mode 3 with maximum 0 after a tolerance change: recomputed and complete.
    job.Gouges(0, 3);
    // The threshold is now -0.3 + 0.05 = -0.25, which -0.2 does not reach; an old list served
    // again would still hold the gouge.
    job.handler.SetGougeTolerance(-0.3f, -1);
    EXPECT_TRUE(job.Gouges(0, 3).empty()) << "-0.2 is no gouge at -0.3 + 0.05";
    job.handler.SetGougeTolerance(-0.1f, -1);
    const std::vector<GougeReport> again = job.Gouges(0, 3);
    ASSERT_EQ(1u, again.size());
    // About -0.25 again, not -0.3: the offset is taken from a freshly read deviation, not from the
    // earlier report.
    EXPECT_EQ(Packed(-0.2f) - 0.05f, again[0].deviation);
    EXPECT_EQ(21, again[0].moveIndex);
}

TEST_F(TargetComparisonHandler, ANullTargetIsRefusedBeforeAnythingChangesAndColoursAreStored)
{
    HandlerJob job;
    const auto comparer = job.handler.GetComparer();
    Targets bad;
    // Target 0 is valid and comes first, so a check made while the targets were being taken over
    // would already have changed the handler when it met the null one.
    bad[0] = Target(job.box);
    bad[1].target = SharedTarget(nullptr);
    try
    {
        job.handler.InitPartComparer(bad, *job.stock, true);
        FAIL() << "nothing thrown";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ("Ardeval::qnvTargetComparisonHandler::InitPartComparer: Cannot set null target!",
                  misc::WideToAnsi(e.GetMessage()));
    }
    EXPECT_EQ(comparer.Get(), job.handler.GetComparer().Get());
    EXPECT_EQ(1u, job.handler.GetTargets().size());
    EXPECT_FALSE(job.handler.GetTryToCloseBorders());
    const float rgba[4] = {1.0f, 0.5f, 0.5f, 1.0f};
    EXPECT_EQ(0xFF8080FFu, Ardeval::qnvPendingTargets::PackColor(rgba));
    const float odd[4] = {2.0f, -1.0f, 0.001f, 0.999f};
    // Values outside 0 to 1 are clamped, 2 to 0xFF and -1 to 0. In between they are scaled to 255
    // and rounded: 0.001 gives 0, 0.999 gives 254.7 and so 0xFF, and 0.5 above gives 127.5 and so
    // 0x80.
    EXPECT_EQ(0xFF0000FFu, Ardeval::qnvPendingTargets::PackColor(odd));
    job.handler.SetTargetColor(0x12345678u, 0);
    job.handler.SetTargetColor(0x1u, 3);
    EXPECT_EQ(0x12345678u, job.handler.GetTargets().at(0).color);
    // Clearing the targets also empties the lists: they held those targets' regions.
    job.Set(0, -0.5f, 0);
    ASSERT_EQ(1u, job.Gouges(100, 0).size());
    job.handler.ClearTargets();
    EXPECT_TRUE(job.handler.GetComparer().IsNull());
    EXPECT_FALSE(job.handler.IsGougeListValid());
    // The nail still holds -0.5, so the empty result comes from the handler having no comparer
    // left and not from the stock.
    EXPECT_TRUE(job.Gouges(100, 0).empty());
}

// The worker counts the entries of the handler's own map, so it has to end before that map is
// destroyed. The case holds the worker in a loop, starts the destructor on another thread, sees
// that it does not return, and then lets the worker go.
TEST_F(TargetComparisonHandler, TheDestructorJoinsTheComparersWorkerBeforeTheMapGoes)
{
    std::atomic<bool> release(false), destroyed(false), readAfterDestruction(false);
    std::atomic<std::size_t> seen(0);
    const MeshF box = MakeBox(P3d(0, 0, 0), P3d(1, 1, 1), 1);
    auto* handler = new qnvTargetComparisonHandler();
    handler->GetTargets()[0] = Target(box);
    handler->SetComparer(misc::qnAutoPointer<Ardeval::qnvWorkpieceComparer>(new BodyComparer(
        &handler->GetTargets(),
        [&](Ardeval::qnvWorkpieceComparer&, const Targets* targets)
        {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // True if delete had already returned at this point, in which case the map read on the
            // next line would be gone.
            readAfterDestruction = destroyed.load();
            seen = targets->size();
        })));
    std::thread destroyer(
        [&]
        {
            delete handler;
            destroyed = true;
        });
    // Gives a destructor that does not wait the time to finish. A slow start of the thread cannot
    // fail the test, since destroyed is then false as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(destroyed.load()) << "the destructor waits for the worker";
    release = true;
    destroyer.join();
    EXPECT_FALSE(readAfterDestruction.load());
    EXPECT_EQ(1u, seen.load());
}
} // namespace target_comparison_handler_test
