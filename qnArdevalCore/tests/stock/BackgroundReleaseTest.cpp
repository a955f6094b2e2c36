// Storage handed to the background release is freed on another thread, in
// the order handed over, and WaitUntilReleased waits for all of it; a batch
// keeps what its thread releases until it ends; a zoomed 3-axis stock leaves
// its nails there on the way back from the zoom.
#include <qnArdevalCore/stock/qnvBackgroundRelease.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace background_release_test
{
namespace
{
struct Freed
{
    std::mutex lock;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
};

// Notes its number and thread when the moved-to copy goes.
class Marker
{
public:
    Marker(Freed& freed, int number) : m_freed(&freed), m_number(number) {}
    Marker(Marker&& other) noexcept : m_freed(other.m_freed), m_number(other.m_number) { other.m_freed = nullptr; }
    Marker(const Marker&) = delete;
    Marker& operator=(const Marker&) = delete;
    Marker& operator=(Marker&&) = delete;
    ~Marker()
    {
        if (m_freed == nullptr)
            return;
        // Slow enough that a caller not waiting would see it unfinished.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_number == 0 ? 50 : 0));
        const std::lock_guard<std::mutex> hold(m_freed->lock);
        m_freed->order.push_back(m_number);
        m_freed->threads.push_back(std::this_thread::get_id());
    }

private:
    Freed* m_freed;
    int m_number;
};
} // namespace

TEST(BackgroundRelease, FreesInOrderOnAnotherThreadAndWaitsForAll)
{
    Freed freed;
    for (int k = 0; k < 5; ++k)
        Ardeval::qnvBackgroundRelease::Release(Marker(freed, k));
    Ardeval::qnvBackgroundRelease::WaitUntilReleased();
    const std::lock_guard<std::mutex> hold(freed.lock);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), freed.order);
    ASSERT_EQ(5u, freed.threads.size());
    for (const std::thread::id id : freed.threads)
        EXPECT_NE(std::this_thread::get_id(), id);
}

TEST(BackgroundRelease, ABatchHandsOverWhenItEndsAndANestedOneToItsOuter)
{
    Freed freed;
    const auto count = [&]
    {
        Ardeval::qnvBackgroundRelease::WaitUntilReleased();
        const std::lock_guard<std::mutex> hold(freed.lock);
        return freed.order.size();
    };
    {
        const Ardeval::qnvBackgroundRelease::Batch outer;
        Ardeval::qnvBackgroundRelease::Release(Marker(freed, 1));
        {
            const Ardeval::qnvBackgroundRelease::Batch inner;
            Ardeval::qnvBackgroundRelease::Release(Marker(freed, 2));
        }
        EXPECT_EQ(0u, count()) << "kept while the outer batch lives";
        Ardeval::qnvBackgroundRelease::Release(Marker(freed, 3));
    }
    EXPECT_EQ(3u, count());
    const std::lock_guard<std::mutex> hold(freed.lock);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), freed.order);
}

TEST(BackgroundRelease, WaitingWithNothingHandedOverReturns)
{
    Ardeval::qnvBackgroundRelease::WaitUntilReleased();
    Ardeval::qnvBackgroundRelease::WaitUntilReleased();
}

TEST(BackgroundRelease, AThreeAxisStockGivesUpItsNails)
{
    Ardeval::qnvFieldWorkpiece field;
    field.Initialize(Ardeval::qnvWorkpiece::Box(cadcam::qnTPoint3d<float>(0, 0, 0),
                                                 cadcam::qnTPoint3d<float>(10, 10, 5)),
                     0.5f, false);
    ASSERT_FALSE(field.GetHeightField().GetElements().empty());
    Ardeval::ReleaseNailsInBackground(field);
    EXPECT_TRUE(field.GetHeightField().GetElements().empty());
    Ardeval::qnvBackgroundRelease::WaitUntilReleased();
}
} // namespace background_release_test
