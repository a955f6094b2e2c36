/*
 * Follows nails from a stock to the consumers that receive them in batches. A Buffer collects
 * nails by direction and hands them to that direction's consumer, 0 to yz, 1 to zx and 2 to xy,
 * when a batch is full or on a flush. It is filled directly, by the callback that notes nails
 * during a cut and delivers them afterwards, or by PutAllNailsToBuffer for a whole stock. A
 * Recorder stands in as consumer and keeps copies, which the tests compare with the stock or with
 * known values.
 */
#include "EngineToolTestSupport.h"
#include "ExtFieldTestSupport.h"
#include "ToolTraceTestSupport.h"

#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnRawNailAccess.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace raw_nail_access_test
{
using namespace Ardeval;
using Ardeval::qnRawNailAccess::Buffer;
using Ardeval::qnRawNailAccess::RawNail;
using Ardeval::qnRawNailAccess::RawNailElement;
using Box = qnvExtFieldWorkpiece::Box;
using P = qnvExtFieldWorkpiece::Point;
using Scaling = qnvExtFieldWorkpiece::Scaling;

namespace
{
// Owns its elements, so it can be read after the batch call has returned. nullElements keeps what
// an empty vector can't tell: whether the pointer received was null.
struct CopiedNail
{
    std::int32_t i = 0;
    std::int32_t j = 0;
    std::vector<RawNailElement> elements;
    bool nullElements = false;
};

// Copies every batch it receives.
class Recorder final : public ArdevalUtil::qnRawNailAccess::Callback
{
public:
    std::vector<std::vector<CopiedNail>> batches;

    void ReceiveNails(const RawNail* nails, std::uint64_t count) override
    {
        std::vector<CopiedNail> batch;
        for (std::uint64_t n = 0; n < count; ++n)
        {
            CopiedNail c;
            c.i = nails[n].i;
            c.j = nails[n].j;
            c.nullElements = nails[n].elements == nullptr;
            // An empty nail may come with a null pointer, so its elements are left alone.
            if (nails[n].count != 0)
                c.elements.assign(nails[n].elements, nails[n].elements + nails[n].count);
            batch.push_back(std::move(c));
        }
        batches.push_back(std::move(batch));
    }
    std::vector<std::size_t> Sizes() const
    {
        std::vector<std::size_t> sizes;
        for (const auto& b : batches)
            sizes.push_back(b.size());
        return sizes;
    }
};

// Builds a nail with one element per height. The height is repeated in normal[2], so a test can
// tell that a normal arrived with its own element, and all elements share the stamp.
qnvSurfaceElementList Nail(std::vector<float> heights, std::int32_t stamp = 0)
{
    qnvSurfaceElementList nail;
    for (float h : heights)
    {
        qnvVertexData data;
        data.stamp = stamp;
        data.normal[0] = 0.25f;
        data.normal[2] = h;
        nail.emplace_back(h, data);
    }
    return nail;
}

// A stock of 10 x 10 nails per direction, filled by one box.
std::unique_ptr<qnvExtFieldWorkpiece> TenByTenStock()
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    // One scaling serves all three axes, so every direction gets the same 10 x 10 grid, which the
    // line by line test counts on.
    const Scaling axis(10, 1.0f, 9.0f, 0.0f);
    Box world;
    stock->InitializeWorldFromScaling(axis, axis, axis, world, 1.0f);
    stock->AddVolume(qnvInitStockCube(P(0.5f, 0.5f, 0.5f), P(8.5f, 8.5f, 8.5f)), 0.0f);
    return stock;
}

// A batch size of 0 must behave as 1: each AddNail delivers at once and leaves nothing pending, so
// no flush is needed.
TEST(RawNailAccess, BatchSizesOneAndZeroSendEveryNailAlone)
{
    for (std::uint64_t batch : {1u, 0u})
    {
        SCOPED_TRACE(batch);
        Recorder z;
        Buffer buffer(nullptr, &z, nullptr, nullptr, batch);
        for (int n = 0; n < 4; ++n)
            buffer.AddNail(2, n, 7, Nail({1.0f, 2.0f}), 0.5f);
        ASSERT_EQ(4u, z.batches.size());
        for (int n = 0; n < 4; ++n)
        {
            ASSERT_EQ(1u, z.batches[n].size());
            EXPECT_EQ(n, z.batches[n][0].i);
            EXPECT_EQ(7, z.batches[n][0].j);
            ASSERT_EQ(2u, z.batches[n][0].elements.size());
            // The last argument of AddNail is added to the heights alone: 1.0 + 0.5 gives 1.5
            // here, while normal[2] of the second element stays 2.0.
            EXPECT_EQ(1.5f, z.batches[n][0].elements[0].height);
            EXPECT_EQ(0.25f, z.batches[n][0].elements[0].normal[0]);
            EXPECT_EQ(2.0f, z.batches[n][0].elements[1].normal[2]);
        }
        EXPECT_EQ(0u, buffer.GetPendingNails(2));
    }
}

TEST(RawNailAccess, ConsumersFollowTheirGridsAndEmptyNailsHaveNoElements)
{
    Recorder xy, yz, zx;
    // The constructor takes the consumers in the order xy, yz, zx, which is not the order of the
    // direction numbers. Four nails don't fill a batch of 10, so they wait for FlushAll.
    Buffer buffer(nullptr, &xy, &yz, &zx, 10);
    buffer.AddNail(0, 1, 1, Nail({}), 0.0f);
    buffer.AddNail(1, 2, 2, Nail({3.0f, 4.0f}), 0.0f);
    buffer.AddNail(2, 3, 3, Nail({5.0f, 6.0f}), 0.0f);
    buffer.AddNail(2, 4, 4, Nail({}), 0.0f);
    buffer.FlushAll();
    ASSERT_EQ(1u, yz.batches.size());
    EXPECT_EQ(0u, yz.batches[0][0].elements.size());
    EXPECT_TRUE(yz.batches[0][0].nullElements);
    ASSERT_EQ(1u, zx.batches.size());
    EXPECT_EQ(3.0f, zx.batches[0][0].elements[0].height);
    ASSERT_EQ(1u, xy.batches.size());
    // Both nails of direction 2 share one batch in the order they were added, the empty one
    // second.
    ASSERT_EQ(2u, xy.batches[0].size());
    EXPECT_EQ(6.0f, xy.batches[0][0].elements[1].height);
    EXPECT_TRUE(xy.batches[0][1].nullElements);
    // A second flush of empty directions calls nobody.
    buffer.FlushAll();
    EXPECT_EQ(1u, xy.batches.size());
}

// Nails without a consumer are still counted until the batch is full, then discarded: one pending
// after the first, none after the second. They must not reach another direction's consumer either.
TEST(RawNailAccess, DirectionWithoutConsumerIsDropped)
{
    Recorder xy;
    Buffer buffer(nullptr, &xy, nullptr, nullptr, 2);
    buffer.AddNail(0, 0, 0, Nail({1.0f, 2.0f}), 0.0f);
    EXPECT_EQ(1u, buffer.GetPendingNails(0));
    buffer.AddNail(0, 0, 1, Nail({1.0f, 2.0f}), 0.0f);
    EXPECT_EQ(0u, buffer.GetPendingNails(0));
    EXPECT_TRUE(xy.batches.empty());
}

TEST(RawNailAccess, ElementsNameTheirMoveAndTool)
{
    qnvSimulationList list;
    for (int t = 0; t < 2; ++t)
    {
        qnvToolPointer tool(new qnvTool(enginetooltest::MakeGeneric(1, 0, 0, 1), t, 20));
        // The ids 40 and 41 differ from the tool indexes 0 and 1, so handing out an index in place
        // of an id would show.
        tool->id = 40 + t;
        list.AppendTool(tool);
    }
    for (int m = 0; m < 3; ++m)
    {
        qnvAdditionalMoveParameters parameters;
        parameters.toolIdx = m == 2 ? 1 : 0;
        list.AppendMove(qnvGeneralLinearToolTrace(tracetest::At(0, 0, 0), tracetest::At(1, 0, 0)),
                        parameters);
    }
    struct Case
    {
        std::int32_t stamp;
        std::int32_t moveIndex;
        std::int32_t toolId;
    };
    // The move index is stamp / 4 - 1 in whole numbers: 9 gives 1, and stamps below 4 give -1, no
    // move. Moves 0 and 1 use tool 40 and move 2 tool 41. Past the end of the list, as with 16 or
    // 400, the move index is still told but the tool is -1.
    const Case cases[] = {{0, -1, -1}, {3, -1, -1}, {4, 0, 40},  {7, 0, 40},
                          {9, 1, 40},  {12, 2, 41}, {16, 3, -1}, {400, 99, -1}};
    Recorder zx;
    // With batches of one, the last batch recorded is the nail just added.
    Buffer buffer(&list, nullptr, nullptr, &zx, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stamp);
        buffer.AddNail(1, 0, 0, Nail({1.0f}, c.stamp), 0.0f);
        ASSERT_FALSE(zx.batches.empty());
        const RawNailElement& e = zx.batches.back()[0].elements[0];
        EXPECT_EQ(c.moveIndex, e.moveIndex);
        EXPECT_EQ(c.toolId, e.toolId);
    }
}

// 250 Z nails reported, some several times and before they are cut: after
// the cut every nail arrives once, as it is then, in batches 100, 100, 50.
TEST(RawNailAccess, CutDeliversEachTouchedNailOnceAfterTheCut)
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(20, 20, 10)), 0.0f, Box(), 1.0f, Box());
    qnvListSurface& z = stock->GetSurface(2);
    ASSERT_GE(z.GetCountU() * z.GetCountV(), 250);
    Recorder xy;
    Buffer buffer(nullptr, &xy, nullptr, nullptr, 100);
    qnRawNailAccess::Callback callback(buffer, *stock);
    EXPECT_FALSE(callback.allowsParallelMoves);
    EXPECT_TRUE(callback.needsImmediateResults);
    callback.SetNailDirection(qnvCoordinateSelector(2u));
    std::vector<std::pair<int, int>> reported;
    // Runs along the first index and then on to the next row, which gives 250 different nails as
    // the grid has at least that many.
    for (int n = 0; n < 250; ++n)
        reported.emplace_back(n % z.GetCountU(), n / z.GetCountU());
    // Every nail is reported twice and lowered by 0.5 after each report, so heights copied at the
    // time of a report would differ from the final ones.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& r : reported)
        {
            callback.OnNail(r.first, r.second, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 0);
            // The cut after the report: the nail loses material from its top.
            qnvSurfaceElementList* nail = z.GetNailForWrite(r.first, r.second);
            if (!nail->empty())
                nail->back().height -= 0.5f;
        }
    EXPECT_TRUE(xy.batches.empty());
    // 500 reports count as 250 nails, and none has been sent although that is more than two full
    // batches.
    EXPECT_EQ(250u, callback.GetTouchedCount(2));
    callback.DeliverTouched();
    EXPECT_EQ((std::vector<std::size_t>{100, 100, 50}), xy.Sizes());
    std::set<std::pair<int, int>> seen;
    for (const auto& batch : xy.batches)
        for (const CopiedNail& c : batch)
        {
            EXPECT_TRUE(seen.insert({c.i, c.j}).second);
            const qnvSurfaceElementList* nail = z.GetNail(c.i, c.j);
            ASSERT_EQ(nail->size(), c.elements.size());
            // The stock stores heights relative to the surface's base offset; consumers get them
            // with the offset added.
            for (std::size_t k = 0; k < c.elements.size(); ++k)
                EXPECT_EQ((*nail)[k].height + z.GetBaseOffset(), c.elements[k].height);
        }
    EXPECT_EQ(250u, seen.size());
    // DeliverTouched sends the incomplete last batch of 50 too, without a separate flush.
    EXPECT_EQ(0u, buffer.GetPendingNails(2));

    // The next cut starts afresh: the same nail is delivered again.
    callback.OnNail(0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 0);
    callback.DeliverTouched();
    EXPECT_EQ((std::vector<std::size_t>{100, 100, 50, 1}), xy.Sizes());
}

// Reports from this kind of stock are ignored without an error. The batch size of 1 makes the
// check strict: a single nail passed on would arrive at once.
TEST(RawNailAccess, CallbackOnAThreeAxisStockNotesNothing)
{
    qnvFieldWorkpiece field;
    field.Initialize(Box(P(0, 0, 0), P(4, 3, 2)), 1.0f, false);
    Recorder xy;
    Buffer buffer(nullptr, &xy, nullptr, nullptr, 1);
    qnRawNailAccess::Callback callback(buffer, field);
    callback.SetNailDirection(qnvCoordinateSelector(2u));
    callback.OnNail(0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 0);
    callback.DeliverTouched();
    EXPECT_TRUE(xy.batches.empty());
}

TEST(RawNailAccess, AllNailsArriveLineByLine)
{
    const auto stock = TenByTenStock();
    Recorder xy, yz, zx;
    // Far more than the 100 nails of a direction, so the batches of 10 expected below come from a
    // flush after each line, not from a full buffer.
    Buffer buffer(nullptr, &xy, &yz, &zx, 1000);
    qnRawNailAccess::PutAllNailsToBuffer(*stock, buffer);
    Recorder* byDirection[3] = {&yz, &zx, &xy};
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        const qnvListSurface& s = stock->GetSurface(d);
        ASSERT_EQ(10, s.GetCountU());
        ASSERT_EQ(10, s.GetCountV());
        EXPECT_EQ(std::vector<std::size_t>(10, 10), byDirection[d]->Sizes());
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
            {
                // The batch number is the first index and the place within the batch the second.
                const CopiedNail& c = byDirection[d]->batches[std::size_t(i)][std::size_t(j)];
                EXPECT_EQ(i, c.i);
                EXPECT_EQ(j, c.j);
                const qnvSurfaceElementList* nail = s.GetNail(i, j);
                ASSERT_EQ(nail->size(), c.elements.size());
                for (std::size_t k = 0; k < c.elements.size(); ++k)
                    EXPECT_EQ((*nail)[k].height + s.GetBaseOffset(), c.elements[k].height);
            }
    }
}

TEST(RawNailAccess, AllNailsOfAThreeAxisStockAreRefused)
{
    qnvFieldWorkpiece field;
    field.Initialize(Box(P(0, 0, 0), P(4, 3, 2)), 1.0f, false);
    Recorder xy;
    Buffer buffer(nullptr, &xy, nullptr, nullptr, 1);
    geometry_test::ExpectRootMessage([&] { qnRawNailAccess::PutAllNailsToBuffer(field, buffer); },
                                     L"Ardeval::qnRawNailAccess::PutAllNailsToBuffer::Dispatcher::Visit: Not "
                                     L"supported yet!");
    // The refusal must come before any nail is added: nothing is pending and nothing was sent.
    EXPECT_EQ(0u, buffer.GetPendingNails(2));
    EXPECT_TRUE(xy.batches.empty());
}
} // namespace
} // namespace raw_nail_access_test
