// Storage handed to the background release is freed on another thread, in
// the order handed over, and WaitUntilReleased waits for all of it; a batch
// keeps what its thread releases until it ends; a 3-axis stock leaves its
// nails there, a three-direction stock the cells and private nails of its
// three nail directions, while its own destructor runs on the caller's thread.
#include <qnArdevalCore/stock/qnvBackgroundRelease.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <future>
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

// Holds the release thread in its destructor until Open: what is handed over
// after it stays in the queue meanwhile. Opens when it goes, so that a failed
// check never leaves the thread held.
class Gate
{
public:
    Gate() : m_open(m_opener.get_future().share()) {}
    ~Gate() { Open(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    void Open()
    {
        if (!m_opened)
            m_opener.set_value();
        m_opened = true;
    }
    // The part handed to the release thread.
    struct Latch
    {
        explicit Latch(std::shared_future<void> open) : m_open(std::move(open)) {}
        Latch(Latch&&) noexcept = default;
        ~Latch()
        {
            if (m_open.valid())
                m_open.wait();
        }
        std::shared_future<void> m_open;
    };
    Latch MakeLatch() const { return Latch(m_open); }

private:
    std::promise<void> m_opener;
    std::shared_future<void> m_open;
    bool m_opened = false;
};

// Bytes the process's heap has handed out; 0 where the allocator keeps no
// such count (a sanitiser's).
std::uint64_t AllocatedBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return std::uint64_t(info.uordblks) + std::uint64_t(info.hblkhd);
}

// A three-direction stock that notes where and when its destructor ran.
class NotedStock : public Ardeval::qnvExtFieldWorkpiece
{
public:
    NotedStock(std::thread::id& thread, std::uint64_t& bytes) : m_thread(thread), m_bytes(bytes) {}
    ~NotedStock() override
    {
        m_thread = std::this_thread::get_id();
        m_bytes = AllocatedBytes();
    }

private:
    std::thread::id& m_thread;
    std::uint64_t& m_bytes;
};

// Every cell of every nail direction gets a private nail of one interval.
std::uint64_t GivePrivateNails(Ardeval::qnvExtFieldWorkpiece& stock)
{
    std::uint64_t nails = 0;
    for (int direction = 0; direction < 3; ++direction)
    {
        Ardeval::qnvListSurface& surface = stock.GetSurface(direction);
        for (int j = 0; j < surface.GetCountV(); ++j)
            for (int i = 0; i < surface.GetCountU(); ++i)
            {
                Ardeval::qnvSurfaceElementList* nail = surface.GetNailForWrite(i, j);
                nail->resize(2);
                (*nail)[0].height = 1.0f;
                (*nail)[1].height = 2.0f;
                ++nails;
            }
    }
    return nails;
}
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

TEST(BackgroundRelease, AThreeDirectionStockGivesUpItsNailsAndIsDestroyedOnTheCallersThread)
{
    std::thread::id destroyedOn;
    std::uint64_t bytesAtDestruction = 0;
    auto stock = std::make_unique<NotedStock>(destroyedOn, bytesAtDestruction);
    stock->SetDirectionMode(true);
    stock->Initialize(Ardeval::qnvWorkpiece::Box(cadcam::qnTPoint3d<float>(0, 0, 0),
                                                  cadcam::qnTPoint3d<float>(30, 30, 30)),
                      0.1f, false);
    const std::uint64_t nails = GivePrivateNails(*stock);
    ASSERT_GT(nails, 3u * 250u * 250u);
    // A nail of one interval holds its two elements inside itself when its store has room for them.
    const std::uint64_t heapElements = Ardeval::qnvSurfaceElementStore::kInlineElements >= 2 ? 0 : 2;
    const std::uint64_t nailBytes =
        nails * (sizeof(Ardeval::qnvSurfaceElementList) + heapElements * sizeof(Ardeval::qnvSurfaceElement));
    const std::uint64_t before = AllocatedBytes();

    Gate gate;
    Ardeval::qnvBackgroundRelease::Release(gate.MakeLatch());
    Freed freed;
    Ardeval::ReleaseNailsInBackground(*stock);
    Ardeval::qnvBackgroundRelease::Release(Marker(freed, 1));
    for (int direction = 0; direction < 3; ++direction)
    {
        const Ardeval::qnvListSurface& surface = stock->GetSurface(direction);
        EXPECT_TRUE(surface.GetCells().empty()) << direction;
        EXPECT_EQ(nullptr, surface.GetNail(0, 0)) << direction;
    }
    stock.reset();
    EXPECT_EQ(std::this_thread::get_id(), destroyedOn);
    {
        const std::lock_guard<std::mutex> hold(freed.lock);
        EXPECT_TRUE(freed.order.empty()) << "the release thread is held at the gate";
    }

    gate.Open();
    Ardeval::qnvBackgroundRelease::WaitUntilReleased();
    const std::uint64_t after = AllocatedBytes();
    {
        const std::lock_guard<std::mutex> hold(freed.lock);
        ASSERT_EQ((std::vector<int>{1}), freed.order);
        EXPECT_NE(std::this_thread::get_id(), freed.threads[0]);
    }
    if (before == 0)
        return;
    // The nails were still held when the stock's destructor ran, and are
    // freed once WaitUntilReleased returns.
    EXPECT_GT(bytesAtDestruction + nailBytes / 2, before);
    EXPECT_LT(after + nailBytes, before);
}

TEST(BackgroundRelease, AThreeDirectionStockWithoutPrivateNailsGivesUpItsCells)
{
    Ardeval::qnvExtFieldWorkpiece stock;
    stock.SetDirectionMode(true);
    stock.Initialize(Ardeval::qnvWorkpiece::Box(cadcam::qnTPoint3d<float>(0, 0, 0),
                                                 cadcam::qnTPoint3d<float>(10, 10, 5)),
                     0.5f, false);
    ASSERT_FALSE(stock.GetSurface(2).GetCells().empty());
    const Ardeval::qnvSurfaceElementList* shared = stock.GetSurface(2).GetNail(1, 1);
    ASSERT_NE(nullptr, shared);
    ASSERT_TRUE(stock.GetSurface(2).IsSentinel(shared));
    const std::vector<Ardeval::qnvSurfaceElement> elements(shared->begin(), shared->end());
    Ardeval::ReleaseNailsInBackground(stock);
    Ardeval::qnvBackgroundRelease::WaitUntilReleased();
    for (int direction = 0; direction < 3; ++direction)
        EXPECT_TRUE(stock.GetSurface(direction).GetCells().empty()) << direction;
    // The shared nail the cells pointed at stays the surface's, whole.
    ASSERT_EQ(elements.size(), shared->size());
    for (std::size_t k = 0; k < elements.size(); ++k)
        EXPECT_EQ(elements[k].height, (*shared)[k].height) << k;
}
} // namespace background_release_test
