#include <misc/qnDebugWindow.h>
#include <misc/qnException.h>

#include <platform/SharedMemory.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <functional>

namespace debug_window_test
{
namespace
{
struct Received
{
    std::int32_t kind;
    std::int32_t phase;
    std::int32_t count;
    float firstX;
};

// Plays the external window: owns both sections, reports ready, and records
// every packet it is handed.
class FakeDebugWindow
{
public:
    explicit FakeDebugWindow(bool answer = true)
    {
        EXPECT_EQ(CreateWhenFree(m_data, misc::kDebugWindowDataName, misc::kDebugWindowMapSize),
                  platform::SharedMemory::Result::Ok);
        EXPECT_EQ(CreateWhenFree(m_flag, misc::kDebugWindowFlagName, misc::kDebugWindowFlagSize),
                  platform::SharedMemory::Result::Ok);
        SetStatus(answer ? misc::kDebugWindowReady : 0);
        if (answer)
            m_thread = std::thread([this] { Run(); });
    }

    ~FakeDebugWindow()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    std::vector<Received> Packets()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_packets;
    }

private:
    // The names are per user: another run of these tests may hold them for a while.
    static platform::SharedMemory::Result CreateWhenFree(platform::SharedMemory& shm, const char* name,
                                                         std::size_t size)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;)
        {
            const auto result = shm.Create(name, size);
            if (result != platform::SharedMemory::Result::Exists ||
                std::chrono::steady_clock::now() > deadline)
                return result;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::int32_t Status() const
    {
        std::int32_t v;
        std::memcpy(&v, m_flag.Data(), sizeof(v));
        return v;
    }
    void SetStatus(std::int32_t v) { std::memcpy(m_flag.Data(), &v, sizeof(v)); }

    void Run()
    {
        while (!m_stop)
        {
            if (Status() == misc::kDebugWindowPacketWaiting)
            {
                const auto* p = static_cast<const misc::DebugWindowPacket*>(m_data.Data());
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_packets.push_back({p->kind, p->phase, p->count, p->points[0][0]});
                }
                SetStatus(misc::kDebugWindowReady);
            }
            std::this_thread::yield();
        }
    }

    platform::SharedMemory m_data;
    platform::SharedMemory m_flag;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<Received> m_packets;
    std::thread m_thread;
};

std::wstring ErrorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 0);
        return e.GetMessage();
    }
    return L"<no exception>";
}
} // namespace

TEST(DebugWindow, WithoutWindowSendingFails)
{
    EXPECT_EQ(ErrorOf([] { misc::SendPointToDebugWindow(1, 2, 3); }), L"Could not open status mapping object");
    EXPECT_EQ(ErrorOf([] { misc::ReadDebugWindowStatus(); }), L"Could not open status mapping object");
}

TEST(DebugWindow, UnknownKindSendsNothingEvenWithoutWindow)
{
    auto* points = new std::vector<misc::DebugWindowPoint>(10, misc::DebugWindowPoint{1, 2, 3});
    EXPECT_NO_THROW(misc::SendPointsToDebugWindow(points, 3));
}

TEST(DebugWindow, SinglePointPacket)
{
    FakeDebugWindow window;
    misc::SendPointToDebugWindow(4.5f, 0, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (window.Packets().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const auto packets = window.Packets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].kind, 0);
    EXPECT_EQ(packets[0].phase, 0);
    EXPECT_EQ(packets[0].count, 1);
    EXPECT_EQ(packets[0].firstX, 4.5f);
}

TEST(DebugWindow, PointListIsSplitIntoFullPacketsAndAnEndPacket)
{
    struct Case
    {
        std::size_t points;
        std::vector<std::array<std::int32_t, 2>> phaseCount;
    };
    const Case cases[] = {
        {0, {{3, 0}}},
        {9999, {{1, 9999}, {3, 0}}},
        {10000, {{1, 9999}, {2, 1}, {3, 0}}},
        {20000, {{1, 9999}, {2, 9999}, {2, 2}, {3, 0}}},
    };
    for (const Case& c : cases)
    {
        FakeDebugWindow window;
        auto* points = new std::vector<misc::DebugWindowPoint>();
        for (std::size_t i = 0; i < c.points; ++i)
            points->push_back({static_cast<float>(i), 0, 0});
        misc::SendPointsToDebugWindow(points, 5);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (window.Packets().size() < c.phaseCount.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        const auto packets = window.Packets();
        ASSERT_EQ(packets.size(), c.phaseCount.size()) << c.points;
        for (std::size_t i = 0; i < packets.size(); ++i)
        {
            EXPECT_EQ(packets[i].kind, 5);
            EXPECT_EQ(packets[i].phase, c.phaseCount[i][0]) << c.points << " packet " << i;
            EXPECT_EQ(packets[i].count, c.phaseCount[i][1]) << c.points << " packet " << i;
        }
        if (c.points > misc::kDebugWindowMaxPoints)
        {
            EXPECT_EQ(packets[1].firstX, 9999.0f); // continuation starts at record 0 again
        }
    }
}

TEST(DebugWindow, AWindowThatNeverGetsReadyEndsTheWait)
{
    FakeDebugWindow silent(false);
    const auto saved = misc::GetDebugWindowTimeout();
    misc::SetDebugWindowTimeout(std::chrono::milliseconds(50));
    EXPECT_EQ(ErrorOf([] { misc::SendPointToDebugWindow(0, 0, 0); }), L"Debug window did not become ready");
    misc::SetDebugWindowTimeout(saved);
}

TEST(DebugWindow, SectionsArePrivateToTheUser)
{
    FakeDebugWindow window;
    const std::string name = platform::SharedMemory::PosixName(misc::kDebugWindowFlagName);
    EXPECT_NE(name.find(std::to_string(::getuid())), std::string::npos);
}
} // namespace debug_window_test
