/*
 * Checks the counters that heals share across threads and the erasing of a run of elements from a
 * nail. The counter test resets the shared statistics, raises them from eight threads and compares
 * the formatted totals. The erase tests build a small surface whose nails start out as one shared
 * default list, then erase through a range that names the nail's slot, so a shared list can be
 * replaced by a private one.
 */
#include "StockTestSupport.h"

#include <qnArdevalCore/stock/qnvHealStatistics.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace heal_statistics_test
{
using namespace Ardeval;
using stocktest::Axis;
using stocktest::Heights;

TEST(HealStatistics, CountsFromEightThreadsAndResets)
{
    // The counters outlive a single test, so the totals below are exact only when counting starts
    // from zero.
    ResetHealStatistics();
    EXPECT_EQ(FormatHealStatistics(), L"nothing healed");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            []
            {
                qnvHealStatistics& s = GetHealStatistics();
                for (int i = 0; i < 10000; ++i)
                {
                    ++s.healAttempts;
                    ++s.healedCount;
                    // True for i = 0, 10, up to 9990, so 1000 times per thread and 8000 in all;
                    // the test for 100 below gives 100 per thread and 800 in all.
                    if (i % 10 == 0)
                        ++s.failedCount;
                    if (i % 100 == 0)
                    {
                        ++s.longAttempts;
                        ++s.normalAdjustAttempts;
                    }
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(FormatHealStatistics(), L"Heal: 80000/80000, failed: 8000, long: 0/800, normal-adjust: 0/800");
    ResetHealStatistics();
    EXPECT_EQ(FormatHealStatistics(), L"nothing healed");
}

namespace
{
class EraseNailElementsTest : public ::testing::Test
{
protected:
    EraseNailElementsTest() : surface(qnvCoordinateSelector(2u))
    {
        surface.Initialize(Axis(3), Axis(2), 0.0f, 10.0f);
        surface.SetAllToDefault(1.0f, 9.0f);
    }
    // Both first and last are included: 1 to 2 on heights 1, 2, 3, 4 leaves 1 and 4.
    qnvNailElementRange Range(int i, int j, std::size_t first, std::size_t last)
    {
        return qnvNailElementRange{first, last, &surface, surface.GetNailSlot(i, j)};
    }

    qnvListSurface surface;
};
} // namespace

TEST_F(EraseNailElementsTest, PrivateNails)
{
    qnvSurfaceElementList* nail = surface.GetNailForWrite(0, 0);
    *nail = stocktest::Nail({1, 2, 3, 4});
    qnvNailElementRange middle = Range(0, 0, 1, 2);
    EraseNailElements(middle);
    EXPECT_EQ(Heights(*surface.GetNail(0, 0)), (std::vector<float>{1, 4}));

    // Two elements are left after the first erase, so 0 to 1 now covers the whole nail.
    qnvNailElementRange all = Range(0, 0, 0, 1);
    EraseNailElements(all);
    EXPECT_TRUE(surface.GetNail(0, 0)->empty());

    *surface.GetNailForWrite(1, 0) = stocktest::Nail({1, 2, 3, 4});
    // The last valid index is 3. The range must be refused as a whole, so elements 2 and 3 stay
    // too.
    qnvNailElementRange beyond = Range(1, 0, 2, 4);
    EXPECT_THROW(EraseNailElements(beyond), std::out_of_range);
    EXPECT_EQ(Heights(*surface.GetNail(1, 0)).size(), 4u);
}

TEST_F(EraseNailElementsTest, SharedDefaultNailIsCopiedFirst)
{
    const qnvSurfaceElementList* shared = surface.GetDefaultNail();
    ASSERT_EQ(surface.GetNail(2, 1), shared);
    qnvNailElementRange top = Range(2, 1, 1, 1);
    EraseNailElements(top);
    EXPECT_EQ(Heights(*shared), (std::vector<float>{1, 9}));
    const qnvSurfaceElementList* own = surface.GetNail(2, 1);
    EXPECT_NE(own, shared);
    EXPECT_FALSE(surface.IsSentinel(own));
    EXPECT_EQ(Heights(*own), (std::vector<float>{1}));
    // The range's cell points at the slot, not at the list, so it sees the private copy after the
    // erase.
    EXPECT_EQ(*top.cell, own);
    // The neighbours still share the sentinel.
    EXPECT_EQ(surface.GetNail(1, 1), shared);
}
} // namespace heal_statistics_test
