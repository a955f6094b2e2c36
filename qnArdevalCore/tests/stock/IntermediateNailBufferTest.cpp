/*
 * Tests the buffers that collect the tool's crossing points per nail, combine them step by step
 * and cut the result out of a stock. A step adds points, runs ProcessTouchedNails, settles
 * conflicts with the buffers of the other two directions and ends with FinishStep; Flush then
 * writes the collected intervals to the stock. BufferRun drives these phases for three directions,
 * one thread per buffer if asked. The first tests cut one hand-made nail, the later ones a whole
 * stock, which is compared with intervals computed independently. The last test lets threads
 * compete for the shared block pool.
 */
#include "Oracles/NailIntervalOracle.h"
#include "StockTestSupport.h"

#include <qnArdevalCore/stock/IntermediateNailBuffer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <cadcam/qncadcamCodes.h>
#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace intermediate_nail_buffer_test
{
using Ardeval::FieldInterleaving;
using Ardeval::IntermediateNailBuffer;
using Ardeval::qnvExtFieldRenderUpdateProxy;
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvInitStockCube;
using Ardeval::qnvSurfaceElement;
using Ardeval::qnvSurfaceElementList;
using geometry_test::ExpectCadcamCode;
using geometry_test::ExpectRootMessage;
using stocktest::Heights;

namespace
{
using P = qnvExtFieldWorkpiece::Point;
using Buffers = std::vector<IntermediateNailBuffer*>;
// The normal given to a point that leaves the tool, and to tangent points. The opposite one goes
// with entries.
constexpr float kUp[3] = {0.0f, 0.0f, 1.0f};
constexpr float kDown[3] = {0.0f, 0.0f, -1.0f};

std::unique_ptr<qnvExtFieldWorkpiece> BoxStock(const P& a, const P& b, float precision)
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(qnvInitStockCube(a, b), 0.0f, qnvExtFieldWorkpiece::Box(), precision,
                                  qnvExtFieldWorkpiece::Box());
    return stock;
}

// An axis other than 0 or 1 yields z, so callers have to keep it within 0 to 2.
float AxisOf(const P& p, int axis)
{
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

// The buffers of one run: per direction `count` interleaved ones.
struct BufferRun
{
    // Owns the buffers, while the lists hold plain pointers to the same objects, because
    // ResolveConflictNails takes its partners as lists of pointers.
    std::vector<std::unique_ptr<IntermediateNailBuffer>> owned[3];
    Buffers lists[3];

    BufferRun(qnvExtFieldWorkpiece& stock, int count)
    {
        for (int d = 0; d < 3; ++d)
            for (int k = 0; k < count; ++k)
            {
                // Buffer k of count covers every count-th row starting at row k, so together the
                // buffers of one direction cover each nail once. They work on the stock passed in,
                // which has to outlive the run.
                owned[d].emplace_back(new IntermediateNailBuffer(stock, d, FieldInterleaving(count, k)));
                lists[d].push_back(owned[d].back().get());
            }
    }
    void SetStamp(const IntermediateNailBuffer::StampRecord& stamp)
    {
        for (const Buffers& list : lists)
            for (IntermediateNailBuffer* b : list)
                b->SetStampRecord(stamp);
    }
    // Each phase over every buffer, in one thread per buffer when parallel
    // (joining them is the barrier between phases).
    bool parallel = false;
    template <typename F> void ForAll(F&& f)
    {
        std::vector<std::thread> threads;
        for (int d = 0; d < 3; ++d)
            for (IntermediateNailBuffer* b : lists[d])
            {
                // The function is captured by reference, which is valid because the threads are
                // joined before this method returns. Direction and buffer change with the loop and
                // are therefore captured by value.
                if (parallel)
                    threads.emplace_back([&f, d, b] { f(d, *b); });
                else
                    f(d, *b);
            }
        for (std::thread& t : threads)
            t.join();
    }
    void Step()
    {
        // This phase has to be complete in all three directions before conflicts are resolved,
        // since resolving one direction reads the buffers of the other two.
        ForAll([](int, IntermediateNailBuffer& b) { b.ProcessTouchedNails(); });
        bool conflicts = false;
        for (const Buffers& list : lists)
            for (IntermediateNailBuffer* b : list)
                conflicts = conflicts || b->HasConflictNails();
        // Direction d gets the buffers of the two crossing directions in cyclic order: for Z these
        // are X and then Y.
        if (conflicts)
            ForAll([this](int d, IntermediateNailBuffer& b)
                   { b.ResolveConflictNails(lists[(d + 1) % 3], lists[(d + 2) % 3]); });
        // No buffer finishes its step before the conflicts of every direction are settled.
        ForAll([](int, IntermediateNailBuffer& b) { b.FinishStep(); });
    }
    bool Flush()
    {
        // Several threads may report a change at once, hence the atomic. It is only ever set to
        // true, so their order does not matter.
        std::atomic<bool> changed{false};
        ForAll(
            [&changed](int, IntermediateNailBuffer& b)
            {
                if (b.Flush(qnvExtFieldRenderUpdateProxy()).changed)
                    changed = true;
            });
        return changed;
    }
};

// ---------------------------------------------------------------- single nails

// A Z nail with hand-set material [1, 9] in a box stock, its buffers and a
// cell of it.
class SingleNail : public ::testing::Test
{
protected:
    // The run is built from the stock, so the member order matters: stock is declared first and is
    // destroyed after the buffers that refer to it.
    SingleNail() : stock(BoxStock(P(0, 0, 0), P(10, 10, 10), 1.0f)), run(*stock, 1)
    {
        *stock->GetSurface(2).GetNailForWrite(kI, kJ) = stocktest::Nail({1.0f, 9.0f});
        tol = z().GetMergeTolerance();
    }
    // With one buffer per direction, this one covers the whole Z field, so its rows equal the V
    // indices of the surface.
    IntermediateNailBuffer& z() { return *run.lists[2][0]; }
    // Reads the stock and not the buffer, so a cut shows up here only after Flush.
    std::vector<float> Nail() const { return Heights(*stock->GetSurface(2).GetNail(kI, kJ)); }
    // The second number is the point's code: -1 enters the tool, 1 leaves it and 0 merely touches
    // it. The results come back in the order in which the points were given.
    std::vector<int> Add(const std::vector<std::pair<float, float>>& points)
    {
        std::vector<int> results;
        for (const auto& p : points)
            results.push_back(z().AddNailPoint(kI, kJ, p.first, p.second < 0 ? kDown : kUp, p.second));
        return results;
    }

    static constexpr int kI = 4;
    static constexpr int kJ = 5;
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    BufferRun run;
    float tol = 0.0f;
};

TEST_F(SingleNail, OneStepCasesGiveTheExpectedNail)
{
    struct Case
    {
        const char* name;
        // Heights in merge tolerances above the integer part when marked so.
        std::vector<std::pair<float, float>> points;
        // Heights in the stock afterwards, read as pairs of start and end of material. An empty
        // list means that the nail was cut away completely.
        std::vector<float> nail;
    };
    const float t = tol;
    // The points are read like nested brackets. For "overlapping unite" the depth goes 1, 2, 1, 0
    // over the heights 2, 3, 4, 5, so the single interval 2 to 5 is removed from the material 1 to
    // 9. Points closer together than the tolerance t form a cluster: the pair 2 and 2 + t / 2
    // vanishes, while a pair exactly t apart still cuts.
    const std::vector<Case> cases = {
        {"strictly below", {{0.2f, -1}, {0.5f, 1}}, {1, 9}},
        {"strictly above", {{9.5f, -1}, {9.8f, 1}}, {1, 9}},
        {"entry at the lowest height counts", {{1.0f, -1}, {3.0f, 1}}, {3, 9}},
        {"exit at the lowest height is trimmed", {{0.5f, -1}, {1.0f, 1}}, {1, 9}},
        {"entry at the highest height is trimmed", {{9.0f, -1}, {9.5f, 1}}, {1, 9}},
        {"trims keep the middle", {{0.5f, -1}, {1.0f, 1}, {3, -1}, {4, 1}, {9, -1}, {9.5f, 1}}, {1, 3, 4, 9}},
        {"alternating", {{2, -1}, {3, 1}, {4, -1}, {5, 1}}, {1, 2, 3, 4, 5, 9}},
        {"alternating at the tolerance", {{2, -1}, {2 + t, 1}, {4, -1}, {5, 1}}, {1, 2, 2 + t, 4, 5, 9}},
        {"unsorted", {{5, 1}, {2, -1}, {4, -1}, {3, 1}}, {1, 2, 3, 4, 5, 9}},
        {"overlapping unite", {{2, -1}, {3, -1}, {4, 1}, {5, 1}}, {1, 2, 5, 9}},
        {"nested unite", {{2, -1}, {3, -1}, {4, 1}, {6, -1}, {7, 1}, {8, 1}}, {1, 2, 8, 9}},
        {"close cluster disappears", {{2, -1}, {2 + t / 2, 1}, {4, -1}, {5, 1}}, {1, 4, 5, 9}},
        {"close cluster alone", {{3, -1}, {3 + t / 4, 1}}, {1, 9}},
        {"cluster of entries keeps the first",
         {{2, -1}, {2 + t / 2, -1}, {5, 1}, {5 + t / 2, 1}},
         {1, 2, 5 + t / 2, 9}},
        {"reaching through", {{0.5f, -1}, {9.5f, 1}}, {}},
        {"many points",
         {{2, -1}, {2.5f, 1}, {3, -1}, {3.5f, 1}, {4, -1}, {4.5f, 1}, {5, -1}, {5.5f, 1}},
         {1, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        *stock->GetSurface(2).GetNailForWrite(kI, kJ) = stocktest::Nail({1.0f, 9.0f});
        // The three calls have to come in this order: points take effect in the buffer with the
        // step and in the stock with the flush. Since Flush also empties the buffer, the next case
        // starts clean.
        Add(c.points);
        run.Step();
        run.Flush();
        const std::vector<float> nail = Nail();
        // Ends the test on a different number of heights, so the loop below cannot read past the
        // end of either list.
        ASSERT_EQ(nail.size(), c.nail.size());
        for (std::size_t k = 0; k < nail.size(); ++k)
            EXPECT_NEAR(nail[k], c.nail[k], tol) << k;
    }
}

TEST_F(SingleNail, EveryOrderOfAStepGivesTheNailOfItsHeightOrder)
{
    const float t = tol;
    // Besides balanced lists these include one exit too many, a close cluster together with a
    // tangent point, and intervals that get trimmed, since those depend most on the sorting.
    const std::vector<std::vector<std::pair<float, float>>> cases = {
        {{2, -1}, {4, 1}, {6, 1}},
        {{2, -1}, {3, 1}, {4, -1}, {5, 1}},
        {{2, -1}, {3, -1}, {4, 1}, {5, 1}},
        {{2, -1}, {2 + t / 2, 1}, {4, -1}, {5, 1}, {7, 0}},
        {{0.5f, -1}, {1.0f, 1}, {3, -1}, {4, 1}, {9, -1}, {9.5f, 1}},
        {{2, -1}, {3, -1}, {4, 1}, {6, -1}, {7, 1}, {8, 1}},
    };
    for (const auto& sorted : cases)
    {
        SCOPED_TRACE(sorted.size());
        const auto cut = [this](const std::vector<std::pair<float, float>>& points)
        {
            *stock->GetSurface(2).GetNailForWrite(kI, kJ) = stocktest::Nail({1.0f, 9.0f});
            Add(points);
            run.Step();
            run.Flush();
            return Nail();
        };
        // The result for the height order is the reference; whether it is the right nail is the
        // concern of the test before.
        const std::vector<float> expected = cut(sorted);
        std::vector<std::size_t> order(sorted.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        int permutations = 0;
        // The indices start in ascending order, which is the first permutation, so the loop visits
        // the remaining ones: 5 for three points, 119 for five and 719 for six.
        while (std::next_permutation(order.begin(), order.end()))
        {
            std::vector<std::pair<float, float>> points;
            for (std::size_t k : order)
                points.push_back(sorted[k]);
            // Exact equality, without a tolerance: the order of adding must not even decide which
            // point of a cluster survives.
            ASSERT_EQ(cut(points), expected) << "permutation " << permutations;
            ++permutations;
        }
    }
}

TEST_F(SingleNail, EqualHeightsKeepTheOrderTheyCameIn)
{
    // Two entries at one height: the cluster keeps the one added first, its normal lands in the stock.
    const float left[3] = {0.6f, 0.0f, -0.8f}, right[3] = {-0.6f, 0.0f, -0.8f};
    // Runs both orders of the two entries, so a sort that happened to prefer one of the normals
    // would fail in one of the rounds.
    for (int first = 0; first < 2; ++first)
    {
        SCOPED_TRACE(first);
        *stock->GetSurface(2).GetNailForWrite(kI, kJ) = stocktest::Nail({1.0f, 9.0f});
        // The exits at 6 and 7 are added around the entries, so the points have to be sorted, and
        // the sort has to be stable to keep the entries at height 3 in their order.
        z().AddNailPoint(kI, kJ, 6.0f, kUp, 1.0f);
        z().AddNailPoint(kI, kJ, 3.0f, first == 0 ? left : right, -1.0f);
        z().AddNailPoint(kI, kJ, 7.0f, kUp, 1.0f);
        z().AddNailPoint(kI, kJ, 3.0f, first == 0 ? right : left, -1.0f);
        run.Step();
        run.Flush();
        const qnvSurfaceElementList& nail = *stock->GetSurface(2).GetNail(kI, kJ);
        ASSERT_EQ(Heights(nail), (std::vector<float>{1, 3, 7, 9}));
        // Flush turns the entry's normal to face up out of the stock below the cut.
        EXPECT_EQ(nail[1].vertexData.normal[0], first == 0 ? -0.6f : 0.6f);
    }
}

TEST_F(SingleNail, TrimsDropIntervalsEndingAtTheStockNailsEnds)
{
    // On the material 1 to 9 the interval 0.5 to 1 ends at the bottom and 9 to 9.5 starts at the
    // top. Neither removes anything, so just 3 to 4 is kept.
    Add({{0.5f, -1}, {1.0f, 1}, {3, -1}, {4, 1}, {9, -1}, {9.5f, 1}});
    run.Step();
    const IntermediateNailBuffer::BufferedNail* record = z().GetBufferedNail(kI, kJ);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Heights(qnvSurfaceElementList(record->points.begin(), record->points.end())),
              (std::vector<float>{3, 4}));
    Add({{0.5f, -1}, {1.0f, 1}, {9, -1}, {9.5f, 1}});
    run.Step();
    // The second step brings nothing but trimmed intervals and leaves the settled pair alone. The
    // record pointer stays usable because the buffer has not been flushed in between.
    EXPECT_EQ(record->points.size(), 2u);
}

TEST_F(SingleNail, AddNailPointReportsWhereThePointLies)
{
    // The result is 1 for a point outside the nail's material range and 2 for one within it. The
    // ends 1.0 and 9.0 themselves count as within.
    EXPECT_EQ(Add({{0.5f, -1}, {1.0f, 1}, {9.0f, -1}, {9.5f, 1}, {5.0f, 0}}),
              (std::vector<int>{1, 2, 2, 1, 2}));
    const IntermediateNailBuffer::BufferedNail* record = z().GetBufferedNail(kI, kJ);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->stockMin, 1.0f);
    EXPECT_EQ(record->stockMax, 9.0f);
    // Points outside the range are stored as well, since an interval that passes through the
    // material needs both of its ends.
    EXPECT_EQ(record->points.size(), 5u);
    // A side of 0 means that the points do not all lie beyond the same end of the material.
    EXPECT_EQ(record->side, 0);
    // The cell number counts along the rows: column plus row times the width.
    EXPECT_EQ(record->cell, kI + kJ * z().GetWidth());
}

TEST_F(SingleNail, OutsideOnBothSidesIsProcessed)
{
    // One point below and one above: no longer on one side, the tool passes through.
    Add({{0.5f, -1}, {9.5f, 1}});
    // The points lie beyond opposite ends, so the nail must not be skipped as one that the tool
    // merely passes by; the interval 0.5 to 9.5 removes all of it.
    EXPECT_EQ(z().GetBufferedNail(kI, kJ)->side, 0);
    run.Step();
    EXPECT_TRUE(run.Flush());
    EXPECT_TRUE(Nail().empty());
}

TEST_F(SingleNail, StepsMergeAndOnlyMergedEndsTakeTheNewStamp)
{
    *stock->GetSurface(2).GetNailForWrite(kI, kJ) = stocktest::Nail({0.5f, 9.0f});
    // The record holds the move index, the kind of tool element and three flags. The stamp is set
    // before the step whose points it should mark.
    run.SetStamp({7, 1, 0, 0, 0});
    Add({{1, -1}, {3, 1}});
    run.Step();
    run.SetStamp({8, 2, 5, 6, 7});
    // The interval 2 to 5 joins the earlier 1 to 3 into 1 to 5. The lower end comes from the first
    // step and keeps stamp 7, while the upper end is new and takes stamp 8 with its flags.
    Add({{2, -1}, {5, 1}});
    run.Step();
    const IntermediateNailBuffer::BufferedNail* record = z().GetBufferedNail(kI, kJ);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->points.size(), 2u);
    EXPECT_EQ(record->points[0].height, 1.0f);
    EXPECT_EQ(record->points[0].vertexData.GetMoveIndex(), 7);
    EXPECT_EQ(record->points[0].vertexData.GetToolElementKind(), 1);
    EXPECT_EQ(record->points[0].vertexData.flag0, 0);
    EXPECT_EQ(record->points[1].height, 5.0f);
    EXPECT_EQ(record->points[1].vertexData.GetMoveIndex(), 8);
    EXPECT_EQ(record->points[1].vertexData.GetToolElementKind(), 2);
    EXPECT_EQ(record->points[1].vertexData.flag0, 5);
    EXPECT_EQ(record->points[1].vertexData.flag2, 7);

    // A later step outside the settled interval adds its own pair.
    Add({{7, -1}, {8, 1}});
    run.Step();
    EXPECT_EQ(Heights(qnvSurfaceElementList(record->points.begin(), record->points.end())),
              (std::vector<float>{1, 5, 7, 8}));
    EXPECT_TRUE(run.Flush());
    // The material 0.5 to 9 loses 1 to 5 and 7 to 8, which leaves three pieces and six heights.
    EXPECT_EQ(Nail(), (std::vector<float>{0.5f, 1, 5, 7, 8, 9}));
    const qnvSurfaceElementList& nail = *stock->GetSurface(2).GetNail(kI, kJ);
    EXPECT_EQ(nail[1].vertexData.GetMoveIndex(), 7);
    EXPECT_EQ(nail[2].vertexData.GetMoveIndex(), 8);
    // The surface left faces out of the material: up below the cut, down above it.
    EXPECT_GE(nail[1].vertexData.normal[2], 0.0f);
    EXPECT_LE(nail[2].vertexData.normal[2], 0.0f);
    EXPECT_EQ(nail[1].vertexData.deviation, -1);
}

TEST_F(SingleNail, FlushTwiceAndUnchangedFlushGiveTheEmptyBox)
{
    // Both points lie below the material, so a record exists but nothing is cut.
    Add({{0.2f, -1}, {0.5f, 1}});
    run.Step();
    // The first round flushes a buffer that holds a record without effect, the second one an
    // already empty buffer. Both have to give the same answer.
    for (int k = 0; k < 2; ++k)
    {
        const IntermediateNailBuffer::FlushResult r = z().Flush(qnvExtFieldRenderUpdateProxy());
        EXPECT_FALSE(r.changed);
        for (int a = 0; a < 3; ++a)
        {
            // An inverted box, from the largest float down to its negative: uniting it with any
            // finite box returns that box, so callers can merge the results without a special
            // case.
            EXPECT_EQ(r.min[a], 3.4028235e38f);
            EXPECT_EQ(r.max[a], -3.4028235e38f);
        }
        // Flush gives the blocks back and forgets the records, even when the stock stays as it
        // was.
        EXPECT_EQ(z().GetHeldBlockCount(), 0u);
        EXPECT_EQ(z().GetGeneration(), 0);
        EXPECT_EQ(z().GetBufferedNail(kI, kJ), nullptr);
    }
}

TEST_F(SingleNail, FlushReturnsTheChangedRegion)
{
    Add({{2, -1}, {4, 1}});
    // A second nail two columns and one row further on, so that the region spans several cells.
    // Its exit at 20 lies far above the stock and must not enlarge the region to that height.
    z().AddNailPoint(kI + 2, kJ + 1, 3.0f, kDown, -1.0f);
    z().AddNailPoint(kI + 2, kJ + 1, 20.0f, kUp, 1.0f);
    run.Step();
    const IntermediateNailBuffer::FlushResult r = z().Flush(qnvExtFieldRenderUpdateProxy());
    ASSERT_TRUE(r.changed);
    const auto& u = stock->GetSurface(2).GetScalingU();
    const auto& v = stock->GetSurface(2).GetScalingV();
    // The region ends exactly at the coordinates of the outermost changed nails, with no margin of
    // a cell around them.
    EXPECT_EQ(r.min[0], u.GetCoordinate(kI));
    EXPECT_EQ(r.max[0], u.GetCoordinate(kI + 2));
    EXPECT_EQ(r.min[1], v.GetCoordinate(kJ));
    EXPECT_EQ(r.max[1], v.GetCoordinate(kJ + 1));
    // The lowest cut height of both nails, 2 against 3, measured from the nail origin.
    EXPECT_EQ(r.min[2], 2.0f);
    // Clamped to the stock nail's top, then to the world box.
    EXPECT_LE(r.max[2], stock->GetWorldBoxMax().z - z().GetNailOrigin() + 1e-5f);
    // The second nail was not set by hand and reaches above 9, so the region has to extend further
    // than the first nail's top.
    EXPECT_GT(r.max[2], 9.0f);
}

TEST_F(SingleNail, EmptyStockNailsBufferNothing)
{
    stock->GetSurface(2).ResetNail(kI, kJ);
    // Every call returns 0, the first one that finds the empty nail as well as the later ones on
    // the marked cell, and none of them creates a record.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(z().AddNailPoint(kI, kJ, 2.0f + k, kDown, -1.0f), 0);
    EXPECT_TRUE(z().IsEmptyNailCell(kI, kJ));
    EXPECT_EQ(z().GetBufferedNail(kI, kJ), nullptr);
    run.Step();
    EXPECT_FALSE(run.Flush());
    // The mark stays for the buffer's life.
    EXPECT_TRUE(z().IsEmptyNailCell(kI, kJ));
}

TEST_F(SingleNail, BadArgumentsThrow)
{
    ExpectCadcamCode([&] { IntermediateNailBuffer b(*stock, 3, FieldInterleaving()); },
                     cadcam::kCoordinateIndexIsOutOfBounds);
    ExpectCadcamCode([&] { IntermediateNailBuffer b(*stock, -1, FieldInterleaving()); },
                     cadcam::kCoordinateIndexIsOutOfBounds);
    // The width itself is the first invalid column, and -1 the first invalid row below.
    ExpectRootMessage([&] { z().AddNailPoint(z().GetWidth(), 0, 1.0f, kUp, 1.0f); },
                      L"Nail cell out of range in IntermediateNailBuffer::AddNailPoint!");
    ExpectRootMessage([&] { z().AddNailPoint(0, -1, 1.0f, kUp, 1.0f); },
                      L"Nail cell out of range in IntermediateNailBuffer::AddNailPoint!");
    // One above the largest move index allowed. Setting the stamp succeeds; FinishStep is what
    // refuses it.
    run.SetStamp({1073741823, 1, 0, 0, 0});
    Add({{2, -1}, {3, 1}});
    z().ProcessTouchedNails();
    ExpectRootMessage([&] { z().FinishStep(); }, L"Cannot handle more than 1073741822 moves!");
    // Nothing was merged or lost: the step finishes with a valid stamp.
    run.SetStamp({1073741822, 1, 0, 0, 0});
    // FinishStep alone is repeated, without adding or processing the points again, which shows
    // that the failed call left the processed points in place.
    z().FinishStep();
    EXPECT_TRUE(z().Flush(qnvExtFieldRenderUpdateProxy()).changed);
    // The nail is now 1, 2, 3, 9, so index 1 is the entry cut at height 2, and it carries the
    // largest allowed index.
    EXPECT_EQ(stock->GetSurface(2).GetNail(kI, kJ)->at(1).vertexData.GetMoveIndex(), 1073741822);
}

// Tangent points: the crossing X nails at (j, g) say whether the Z nail's
// position lies inside the tool at each Z index g.
class TangentNail : public SingleNail
{
protected:
    // Crossing X nails at Z indices [from, to) hold a tool interval around
    // this nail's X (inside) or beside it (outside).
    void Crossing(int from, int to, bool inside)
    {
        IntermediateNailBuffer& x = *run.lists[0][0];
        // This nail's X position, expressed as a height along the crossing X nails. The tool
        // interval then runs from 0.5 below to 0.5 above it when inside, and from 1.5 to 2.5
        // beyond it when outside.
        const float here = stock->GetSurface(2).GetScalingU().GetCoordinate(kI) - x.GetNailOrigin();
        const float lo = inside ? here - 0.5f : here + 1.5f;
        for (int g = from; g < to; ++g)
        {
            // An X nail is addressed by its Y index and then its Z index, so kJ selects the row of
            // nails that cross the tested one, and g is the height of the crossing.
            x.AddNailPoint(kJ, g, lo, kDown, -1.0f);
            x.AddNailPoint(kJ, g, lo + 1.0f, kUp, 1.0f);
        }
    }
};

TEST_F(TangentNail, TangentPointsAreDecidedFromTheCrossingNails)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<float, float>> points;
        // The crossing nails report inside for Z indices in the half-open range from insideFrom to
        // insideTo. For "tangent becomes an entry" indices 2 and 3 are inside and 4 is outside, so
        // the touch at 2 pairs with the exit at 4 and removes 2 to 4.
        int insideFrom, insideTo;
        std::vector<float> nail;
    };
    // Z indices run with the heights (field origin and nail origin coincide).
    const std::vector<Case> cases = {
        {"tangent inside on both sides dropped", {{2, -1}, {3.5f, 0}, {5, 1}}, 2, 5, {1, 2, 5, 9}},
        {"tangent becomes an entry", {{2, 0}, {4, 1}}, 2, 4, {1, 2, 4, 9}},
        {"tangent becomes an exit", {{2, -1}, {4, 0}}, 2, 4, {1, 2, 4, 9}},
        {"tangent outside on both sides dropped", {{2, -1}, {3, 1}, {6, 0}}, 2, 3, {1, 2, 3, 9}},
        {"ends inside the tool are dropped", {{2, -1}, {3, 1}, {4, -1}, {5, 0}, {6, 1}}, 2, 6, {1, 2, 6, 9}},
        {"undecided everywhere removes nothing", {{3, 0}, {6, 0}}, 0, 0, {1, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        *stock->GetSurface(2).GetNailForWrite(kI, kJ) = stocktest::Nail({1.0f, 9.0f});
        Add(c.points);
        Crossing(c.insideFrom, c.insideTo, true);
        Crossing(c.insideTo, 9, false);
        // The step below runs this phase on the same buffer once more, so a second pass over
        // processed points must not alter the outcome.
        z().ProcessTouchedNails();
        EXPECT_TRUE(z().HasConflictNails());
        run.Step();
        EXPECT_FALSE(z().HasConflictNails());
        // Flushing Z alone is enough to read the nail. The crossing buffers are emptied at the end
        // of the loop, so that their points do not leak into the next case.
        z().Flush(qnvExtFieldRenderUpdateProxy());
        const std::vector<float> nail = Nail();
        ASSERT_EQ(nail.size(), c.nail.size());
        for (std::size_t k = 0; k < nail.size(); ++k)
            EXPECT_NEAR(nail[k], c.nail[k], tol) << k;
        run.Flush();
    }
}

TEST_F(TangentNail, ConflictNailsAreNoWitnesses)
{
    // The same points and crossings that remove 2 to 4 in the table above.
    Add({{2, 0}, {4, 1}});
    Crossing(2, 4, true);
    // A tangent point far away makes every crossing nail a conflict nail too.
    IntermediateNailBuffer& x = *run.lists[0][0];
    // The touch at 9.5 gives the crossing nails an undecided point of their own. They can no
    // longer vouch for anything, so the tangent at 2 stays undecided and the nail is left whole.
    for (int g = 2; g < 4; ++g)
        x.AddNailPoint(kJ, g, 9.5f, kUp, 0.0f);
    run.Step();
    run.Flush();
    EXPECT_EQ(Nail(), (std::vector<float>{1, 9}));
}

TEST_F(TangentNail, UnbalancedNailsAreReducedAndPaired)
{
    // An exit without an entry before it, and a second entry: the crossing
    // nails say inside over [2, 6).
    Add({{2, -1}, {3, -1}, {6, 1}});
    Crossing(2, 6, true);
    Crossing(6, 9, false);
    run.Step();
    z().Flush(qnvExtFieldRenderUpdateProxy());
    EXPECT_EQ(Nail(), (std::vector<float>{1, 2, 6, 9}));
}

TEST(IntermediateNailBufferState, FindPointStateTable)
{
    std::vector<qnvSurfaceElement> p(4);
    const float heights[4] = {1, 2, 3, 4};
    const float codes[4] = {-1, 1, 0, 1};
    for (int k = 0; k < 4; ++k)
    {
        p[k].height = heights[k];
        // The code is stored as the raw bits of a float in the deviation field, hence the byte
        // copy in place of an assignment.
        std::memcpy(&p[k].vertexData.deviation, &codes[k], sizeof(float));
    }
    struct Case
    {
        float height;
        int count;
        int state;
    };
    // The points are an entry at 1, an exit at 2, a tangent at 3 and an exit at 4. The answer is 1
    // inside, -1 outside and 0 where a neighbouring tangent point leaves it open. A height equal
    // to a point belongs to the stretch above it: 1.0 is inside, 2.0 is undecided and 4.0 is
    // already outside.
    const Case cases[] = {{1.5f, 0, -1}, {0.5f, 4, -1}, {4.0f, 4, -1}, {9.0f, 4, -1}, {1.0f, 4, 1},
                          {1.5f, 4, 1},  {2.0f, 4, 0},  {2.5f, 4, 0},  {3.5f, 4, 0},  {1.5f, 2, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(IntermediateNailBuffer::FindPointState(p.data(), c.count, c.height), c.state)
            << c.height << " " << c.count;
    // Rearranges the first two points into an exit at 1 and an entry at 2, so that 1.5 lies in the
    // gap between two cuts.
    std::swap(p[0], p[1]);
    std::memcpy(&p[0].vertexData.deviation, &codes[1], sizeof(float));
    p[0].height = 1;
    p[1].height = 2;
    const float entry = -1.0f;
    std::memcpy(&p[1].vertexData.deviation, &entry, sizeof(float));
    // Above an exit: outside.
    EXPECT_EQ(IntermediateNailBuffer::FindPointState(p.data(), 2, 1.5f), -1);
}

// ---------------------------------------------------------------- whole stock

// A closed box tool at several positions of one move, its face crossings fed
// to the buffers of a run.
struct ToolBox
{
    P lo, hi;
};

std::vector<ToolBox> MoveSteps()
{
    const P size(2.3f, 1.7f, 2.9f);
    // The first box starts outside the stock in X and sticks out above it in Z, while the last one
    // ends within it, so nails are cut at their ends as well as in the middle.
    const P from(-1.1f, 2.13f, 4.47f), to(6.2f, 5.07f, 2.81f);
    std::vector<ToolBox> steps;
    // Seven positions with both end points included. Neighbouring boxes overlap: in X each step
    // moves by about 1.22 and the box is 2.3 wide, so later steps have to merge with earlier ones.
    for (int k = 0; k <= 6; ++k)
    {
        const float s = static_cast<float>(k) / 6.0f;
        const P at = from + (to - from) * s;
        steps.push_back({at, at + size});
    }
    return steps;
}

// Every nail strictly inside the box's cross-section gets the bottom face as
// an entry and the top face as an exit.
void FeedBox(IntermediateNailBuffer& buffer, int d, const qnvExtFieldWorkpiece& stock, const ToolBox& box)
{
    // The surface's U and V axes follow the nail direction cyclically: for X nails they are Y and
    // Z, for Y nails Z and X, for Z nails X and Y.
    const int a = (d + 1) % 3, b = (d + 2) % 3;
    const auto& su = stock.GetSurface(d).GetScalingU();
    const auto& sv = stock.GetSurface(d).GetScalingV();
    const FieldInterleaving& il = buffer.GetInterleaving();
    const float lo = AxisOf(box.lo, d) - buffer.GetNailOrigin();
    const float hi = AxisOf(box.hi, d) - buffer.GetNailOrigin();
    for (int row = 0; row < buffer.GetRows(); ++row)
    {
        // A buffer's row stands for every divisionCount-th V index: row 2 of division 1 out of 3
        // is index 7.
        const float v = sv.GetCoordinate(row * il.divisionCount + il.divisionNumber);
        // The comparison is strict, so a nail lying exactly on a side face gets no points.
        // ExpectedNails uses the same rule; changing one of them alone would make the results
        // differ.
        if (!(v > AxisOf(box.lo, b) && v < AxisOf(box.hi, b)))
            continue;
        for (int i = 0; i < buffer.GetWidth(); ++i)
        {
            const float u = su.GetCoordinate(i);
            if (!(u > AxisOf(box.lo, a) && u < AxisOf(box.hi, a)))
                continue;
            buffer.AddNailPoint(i, row, lo, kDown, -1.0f);
            buffer.AddNailPoint(i, row, hi, kUp, 1.0f);
        }
    }
}

// The analytic removal per nail: the stock's nails before the move minus each
// step's box along every nail inside its cross-section.
std::vector<oracle::NailIntervalOracle> ExpectedNails(const qnvExtFieldWorkpiece& stock, int d,
                                                      const std::vector<ToolBox>& steps)
{
    const Ardeval::qnvListSurface& s = stock.GetSurface(d);
    const float origin = AxisOf(stock.GetFieldOrigin(), d);
    const int a = (d + 1) % 3, b = (d + 2) % 3;
    std::vector<oracle::NailIntervalOracle> nails;
    for (int j = 0; j < s.GetCountV(); ++j)
        for (int i = 0; i < s.GetCountU(); ++i)
        {
            // Starts from the stock's present nail, so this function has to be called before the
            // stock is cut.
            nails.emplace_back(*s.GetNail(i, j));
            const float u = s.GetScalingU().GetCoordinate(i), v = s.GetScalingV().GetCoordinate(j);
            // Subtracts the boxes one after the other, independently of the merging of points that
            // is under test. The heights are relative to the field origin, as in the nails.
            for (const ToolBox& box : steps)
                if (u > AxisOf(box.lo, a) && u < AxisOf(box.hi, a) && v > AxisOf(box.lo, b) &&
                    v < AxisOf(box.hi, b))
                    nails.back().Subtract(AxisOf(box.lo, d) - origin, AxisOf(box.hi, d) - origin);
        }
    return nails;
}

std::unique_ptr<qnvExtFieldWorkpiece> CutWithBuffers(int count,
                                                     std::vector<oracle::NailIntervalOracle> (&expected)[3],
                                                     std::vector<oracle::NailIntervalOracle> (&before)[3],
                                                     bool parallel = false)
{
    auto stock = BoxStock(P(0, 0, 0), P(10, 8, 6), 0.5f);
    const std::vector<ToolBox> steps = MoveSteps();
    for (int d = 0; d < 3; ++d)
    {
        expected[d] = ExpectedNails(*stock, d, steps);
        // With no steps the function just records the nails as they are, which later tells old
        // ends from new ones.
        before[d] = ExpectedNails(*stock, d, {});
    }
    BufferRun run(*stock, count);
    run.parallel = parallel;
    run.SetStamp({41, 1, 0, 0, 0});
    for (const ToolBox& box : steps)
    {
        // In a parallel run each thread feeds its own buffer and merely reads the stock, so the
        // points need no lock.
        run.ForAll([&](int d, IntermediateNailBuffer& buffer) { FeedBox(buffer, d, *stock, box); });
        run.Step();
    }
    // A single flush after all seven steps, so the buffers have to carry and merge the intervals
    // across steps.
    EXPECT_TRUE(run.Flush());
    return stock;
}

TEST(IntermediateNailBufferStock, BoxMoveRemovesTheAnalyticVolumeInAllDirections)
{
    std::vector<oracle::NailIntervalOracle> expected[3], before[3];
    const auto stock = CutWithBuffers(1, expected, before);
    const float tol = stock->GetNailPointMergeTolerance();
    int changedNails = 0;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& s = stock->GetSurface(d);
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                const std::size_t k = static_cast<std::size_t>(i + j * s.GetCountU());
                const qnvSurfaceElementList& nail = *s.GetNail(i, j);
                // The oracle describes a difference as text, so an empty string means agreement
                // within the tolerance.
                ASSERT_EQ(expected[d][k].MaterialDiffersBeyond(nail, tol), "") << d << " " << i << " " << j;
                ASSERT_EQ(oracle::NailInvariantViolation(nail), "");
                if (expected[d][k].Intervals() != before[d][k].Intervals())
                    ++changedNails;
                // Every end the move made carries its stamp; the others none.
                for (const qnvSurfaceElement& e : nail)
                {
                    // An end counts as original if its height equals an earlier end exactly.
                    // Anything else was made by the move and has to carry its index.
                    bool original = false;
                    for (const auto& iv : before[d][k].Intervals())
                        original = original || e.height == iv.first || e.height == iv.second;
                    if (!original)
                        EXPECT_EQ(e.vertexData.GetMoveIndex(), 41) << d << " " << i << " " << j;
                    else
                        EXPECT_FALSE(e.vertexData.IsStampedByMove());
                }
            }
    }
    // Guards against a test without content: if the boxes missed the stock, the comparisons above
    // would pass with nothing cut.
    EXPECT_GT(changedNails, 100);
}

TEST(IntermediateNailBufferStock, InterleavedBuffersGiveTheSameStock)
{
    std::vector<oracle::NailIntervalOracle> expected[3], before[3];
    const auto single = CutWithBuffers(1, expected, before);
    // Two and three buffers per direction in one thread, then three again with nine threads at
    // work. The results must not depend on how rows are distributed or how threads are scheduled.
    for (int count : {2, 3, -3})
    {
        // Negative: the same count with every buffer in its own thread.
        SCOPED_TRACE(count);
        const auto interleaved = CutWithBuffers(std::abs(count), expected, before, count < 0);
        for (int d = 0; d < 3; ++d)
        {
            const Ardeval::qnvListSurface& a = single->GetSurface(d);
            const Ardeval::qnvListSurface& b = interleaved->GetSurface(d);
            for (int j = 0; j < a.GetCountV(); ++j)
                for (int i = 0; i < a.GetCountU(); ++i)
                {
                    const qnvSurfaceElementList& x = *a.GetNail(i, j);
                    const qnvSurfaceElementList& y = *b.GetNail(i, j);
                    // Compared exactly and not within a tolerance, because a nail receives the
                    // same points whichever buffer it belongs to.
                    ASSERT_EQ(Heights(x), Heights(y)) << d << " " << i << " " << j;
                    for (std::size_t k = 0; k < x.size(); ++k)
                        ASSERT_EQ(x[k].vertexData.stamp, y[k].vertexData.stamp);
                }
        }
    }
}

TEST(IntermediateNailBufferStock, ManyNailsSpanSeveralBlocks)
{
    auto stock = BoxStock(P(0, 0, 0), P(10, 5, 1), 0.05f);
    IntermediateNailBuffer z(*stock, 2, FieldInterleaving());
    // A precondition of the test: with fewer cells than one block holds, the count of several
    // blocks below would prove nothing.
    ASSERT_GT(z.GetWidth() * z.GetRows(), IntermediateNailBuffer::kBlockSize);
    const float top = stock->GetSurface(2).GetNail(1, 1)->back().height;
    for (int row = 0; row < z.GetRows(); ++row)
        for (int i = 0; i < z.GetWidth(); ++i)
        {
            // The entry lies 0.25 below the top and the exit above the material, so every nail
            // loses its upper quarter unit and no new piece arises above.
            z.AddNailPoint(i, row, top - 0.25f, kDown, -1.0f);
            z.AddNailPoint(i, row, top + 1.0f, kUp, 1.0f);
        }
    // Rounded up division, since a partly filled last block counts in full: 9 cells in blocks of 4
    // would need 3.
    EXPECT_EQ(z.GetHeldBlockCount(),
              static_cast<std::size_t>((z.GetWidth() * z.GetRows() + IntermediateNailBuffer::kBlockSize - 1) /
                                       IntermediateNailBuffer::kBlockSize));
    // The phases are called directly, without resolving conflicts, because no tangent points were
    // added.
    z.ProcessTouchedNails();
    z.FinishStep();
    EXPECT_TRUE(z.Flush(qnvExtFieldRenderUpdateProxy()).changed);
    EXPECT_EQ(z.GetHeldBlockCount(), 0u);
    for (int j = 0; j < stock->GetSurface(2).GetCountV(); j += 7)
        for (int i = 0; i < stock->GetSurface(2).GetCountU(); i += 11)
        {
            const qnvSurfaceElementList& nail = *stock->GetSurface(2).GetNail(i, j);
            if (!nail.empty())
            {
                EXPECT_NEAR(nail.back().height, top - 0.25f, 1e-5f);
            }
        }
}

TEST(IntermediateNailBufferPool, EightThreadsAcquireAndReleaseAtOnce)
{
    const auto& pool = IntermediateNailBuffer::CommonNailPool::GetInstance();
    // The pool is shared across the process and may hold blocks from earlier tests; emptying it
    // first makes the counts below meaningful.
    pool->FreeBlocks();
    constexpr int kThreads = 8, kRounds = 50, kHeld = 3;
    // One list per thread, so that failures can be noted without a lock. A null entry stands for
    // one failed check.
    std::vector<std::vector<IntermediateNailBuffer::NailBlock*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int r = 0; r < kRounds; ++r)
                {
                    std::vector<IntermediateNailBuffer::NailBlock*> held;
                    for (int k = 0; k < kHeld; ++k)
                    {
                        held.push_back(pool->AcquireBlock());
                        // A block held is this thread's alone.
                        held.back()->records[0].cell = t * 1000 + r;
                    }
                    // The mark t * 1000 + r differs for every thread and round, as there are fewer
                    // than 1000 rounds: thread 3 in round 7 writes 3007. Another value here means
                    // that a second thread got the same block.
                    for (IntermediateNailBuffer::NailBlock* b : held)
                        if (b->records[0].cell != t * 1000 + r)
                            seen[t].push_back(nullptr);
                    pool->ReleaseBlocks(held);
                }
            });
    for (std::thread& t : threads)
        t.join();
    for (const auto& s : seen)
        EXPECT_TRUE(s.empty());
    const std::size_t pooled = pool->GetPooledBlockCount();
    // Each thread released three blocks together, so at least those are pooled. More than 8 * 3 =
    // 24 would mean that new blocks were made although released ones were available.
    EXPECT_GE(pooled, static_cast<std::size_t>(kHeld));
    EXPECT_LE(pooled, static_cast<std::size_t>(kThreads * kHeld));
    // Distinct blocks only.
    std::set<IntermediateNailBuffer::NailBlock*> distinct;
    std::vector<IntermediateNailBuffer::NailBlock*> all;
    // Takes out exactly as many blocks as the pool reports. A block pooled twice would show up as
    // a smaller number of distinct pointers.
    for (std::size_t k = 0; k < pooled; ++k)
    {
        all.push_back(pool->AcquireBlock());
        distinct.insert(all.back());
    }
    EXPECT_EQ(distinct.size(), pooled);
    // The blocks go back first, so that releasing the pool's memory covers them too and the count
    // ends at zero.
    pool->ReleaseBlocks(all);
    Ardeval::ReleaseCommonNailPoolMemory();
    EXPECT_EQ(pool->GetPooledBlockCount(), 0u);
}
} // namespace
} // namespace intermediate_nail_buffer_test
