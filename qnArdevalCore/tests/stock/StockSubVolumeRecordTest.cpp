// The sub-volume record's two constructors, and the vertex ids of a small
// surface in the order the list surface uses its creator: refreshed with the
// grid, positional ids on the sentinels, one counter id per element however
// many threads ask at once.
#include "StockTestSupport.h"

#include <qnArdevalCore/meshcut/qnvStockSubVolume.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/stock/qnvVertexIdCreator.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace stock_sub_volume_record_test
{
using namespace Ardeval;

TEST(StockSubVolumeRecord, Constructors)
{
    const qnvStockSubVolume made(0, 0, 8, 8);
    EXPECT_TRUE(made.changed);
    EXPECT_FALSE(made.fastRenderOnly);
    EXPECT_EQ(0u, made.renderedCount);
    EXPECT_EQ(8, made.maxI);
    EXPECT_EQ(8, made.maxJ);
    const qnvStockSubVolume standard;
    EXPECT_EQ(-1, standard.minI);
    EXPECT_EQ(-1, standard.minJ);
    EXPECT_EQ(0, standard.maxI);
    EXPECT_EQ(0, standard.maxJ);
    EXPECT_EQ(40u, sizeof(qnvStockSubVolume));
}

TEST(StockSubVolumeRecord, VertexIdsOfAThreeByTwoSurface)
{
    qnvListSurface surface(qnvCoordinateSelector(2u));
    surface.Initialize(stocktest::Axis(3), stocktest::Axis(2), 0.0f, 10.0f);
    surface.SetAllToDefault(2.0f, 8.0f);
    qnvVertexIdCreator& ids = surface.GetVertexIdCreator();
    EXPECT_EQ(13u, ids.GetNextFreeId());
    const qnvSurfaceElementList* sentinel = surface.GetNail(2, 1);
    ASSERT_EQ(surface.GetDefaultNail(), sentinel);
    EXPECT_EQ(12u, ids.GetVertexId(sentinel, 2, 1, (*sentinel)[1]));
    EXPECT_EQ(13u, ids.GetNextFreeId());

    // Two threads at once on one element without id.
    qnvSurfaceElementList* nail = surface.GetNailForWrite(0, 0);
    std::atomic<bool> go{false};
    std::uint64_t got[2] = {0, 0};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread([&, t] {
            while (!go.load())
            {
            }
            got[t] = ids.GetVertexId(nail, 0, 0, (*nail)[0]);
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(13u, got[0]);
    EXPECT_EQ(14u, ids.GetNextFreeId());
}
} // namespace stock_sub_volume_record_test
