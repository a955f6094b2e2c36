// The setters the intersectors apply their intervals through: on the views
// of a three-direction stock's list surfaces and on the 3-axis stock's tops.
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace NailIntervalSettersTest
{
using namespace Ardeval;
using P = qnvWorkpiece::Point;
using Box = qnvWorkpiece::Box;

// The caller owns the stock. Its edges are all 6 long, so the same cell (2, 3) and the same
// heights 2 to 3 can be used in each of the three directions.
std::unique_ptr<qnvExtFieldWorkpiece> CubeStock()
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(6, 6, 6)), 0.0f, Box(), 1.0f, Box());
    return stock;
}

// Only the entry end gets chunkId, flag0 and auxId, and the two normals point opposite ways, so a
// check on these values shows which end was copied. The stamp is 33 at both ends and cannot tell
// them apart.
qnvNailIntervalRecord Interval(float start, float end)
{
    qnvNailIntervalRecord r;
    r.start = start;
    r.end = end;
    r.entry.normal[2] = 1.0f;
    r.entry.stamp = 4 * 8 + 1;
    r.entry.chunkId = 3;
    r.entry.flag0 = 9;
    r.entry.auxId = 77;
    r.exit.normal[2] = -1.0f;
    r.exit.stamp = 4 * 8 + 1;
    return r;
}

TEST(NailIntervalSetters, SubtractCopiesASharedNailAndReplaceNeverCopies)
{
    for (const int d : {0, 1, 2})
    {
        SCOPED_TRACE("direction " + std::to_string(d));
        // A new stock for each direction keeps the cut made in one pass out of the next.
        const auto stock = CubeStock();
        qnvListSurface& surface = stock->GetSurface(d);
        const qnvDexelFieldView view = qnvDexelFieldView::Create(surface);
        const qnvSurfaceElementList* shared = surface.GetNail(2, 3);
        ASSERT_TRUE(surface.IsSentinel(shared));
        // This is a copy by value. A reference would later compare the shared nail with itself and
        // could not show a change.
        const qnvSurfaceElementList before = *shared;
        const qnvIntervalContext tolerance(1e-4f, 0.0f);

        // Replace only reports: the cell keeps pointing at the shared nail.
        EXPECT_TRUE(qnvDexelFieldView::ReplaceNailInterval(view, 2, 3, Interval(2.0f, 3.0f), tolerance));
        // Must run before the subtraction below, which gives the cell a different nail.
        EXPECT_EQ(shared, surface.GetNail(2, 3));
        EXPECT_EQ(before.size(), shared->size());

        EXPECT_TRUE(qnvDexelFieldView::SubtractNailInterval(view, 2, 3, Interval(2.0f, 3.0f), tolerance));
        const qnvSurfaceElementList* own = surface.GetNail(2, 3);
        EXPECT_NE(shared, own) << "the cell got its own copy";
        EXPECT_FALSE(surface.IsSentinel(own));
        // Stops the test here on a wrong size, since the lines below index the list. Cutting 2 to
        // 3 out of the nail puts two new ends, at index 1 and 2, between the outer ones.
        ASSERT_EQ(4u, own->size());
        EXPECT_FLOAT_EQ(2.0f, (*own)[1].height);
        EXPECT_EQ(3, (*own)[1].vertexData.chunkId) << "the entry end's values";
        EXPECT_EQ(77, (*own)[1].vertexData.auxId);
        EXPECT_FLOAT_EQ(3.0f, (*own)[2].height);
        ASSERT_EQ(before.size(), shared->size()) << "the shared nail is unchanged";
        for (std::size_t k = 0; k < before.size(); ++k)
            EXPECT_EQ(before[k].height, (*shared)[k].height);
        EXPECT_EQ(shared, surface.GetNail(3, 3)) << "its neighbour still shares it";

        // Nothing left to take: false; outside the grid: false.
        EXPECT_FALSE(qnvDexelFieldView::SubtractNailInterval(view, 2, 3, Interval(2.2f, 2.8f), tolerance));
        EXPECT_FALSE(qnvDexelFieldView::SubtractNailInterval(view, 99, 3, Interval(2.0f, 3.0f), tolerance));
        EXPECT_FALSE(qnvDexelFieldView::ReplaceNailInterval(view, -1, 0, Interval(2.0f, 3.0f), tolerance));
    }
}

TEST(NailIntervalSetters, TheTopsOfTheThreeAxisStock)
{
    qnvFieldWorkpiece stock;
    stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(4, 4, 7)), 0.0f, Box(), 1.0f, Box());
    // Taken as a value, so it stays 7 when the nail is lowered later.
    const float top = stock.GetNail(1, 1).height;
    ASSERT_FLOAT_EQ(7.0f, top);

    struct InCase
    {
        float top;
        bool in;
    };
    // Both bounds belong to the range: 3.0 and 2.0 are in, while 3.0001 and 1.99 are out.
    for (const InCase& c : {InCase{3.0f, true}, InCase{3.0001f, false}, InCase{2.0f, true}, InCase{1.99f, false}})
    {
        SCOPED_TRACE(c.top);
        // Writes to nail (2, 2) only, leaving (1, 1) at 7 for the lowering checks.
        stock.GetNail(2, 2).height = c.top;
        EXPECT_EQ(c.in, IsTopInInterval(stock, 2, 2, RangeF(2.0f, 3.0f)));
    }
    // The range is wide enough for any height in this stock, so the false result comes from the
    // index 9.
    EXPECT_FALSE(IsTopInInterval(stock, 9, 2, RangeF(-1e9f, 1e9f)));

    const qnvNailIntervalRecord same = Interval(7.0f, 9.0f);
    EXPECT_FALSE(LowerTopToInterval(stock, 1, 1, same)) << "a start equal to the top changes nothing";
    EXPECT_EQ(7.0f, stock.GetNail(1, 1).height);
    // The end lies below the start here, and the call still succeeds: the new top is the start, 5,
    // with the entry end's values.
    const qnvNailIntervalRecord lower = Interval(5.0f, 1.0f);
    EXPECT_TRUE(LowerTopToInterval(stock, 1, 1, lower));
    const qnvSurfaceElement& lowered = stock.GetNail(1, 1);
    EXPECT_EQ(5.0f, lowered.height);
    EXPECT_EQ(lower.entry.stamp, lowered.vertexData.stamp);
    EXPECT_EQ(lower.entry.normal[2], lowered.vertexData.normal[2]);
    EXPECT_EQ(3, lowered.vertexData.chunkId);
    EXPECT_EQ(9, lowered.vertexData.flag0);
    EXPECT_EQ(77, lowered.vertexData.auxId);
    // Depends on the lowering before it: 6 is below the first top of 7 but above the present one
    // of 5.
    EXPECT_FALSE(LowerTopToInterval(stock, 1, 1, Interval(6.0f, 9.0f))) << "above the top now";
    EXPECT_FALSE(LowerTopToInterval(stock, -1, 1, lower));
}
} // namespace NailIntervalSettersTest
