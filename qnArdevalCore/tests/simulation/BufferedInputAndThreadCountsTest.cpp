/*
 * Pins down when a buffered reader goes to its source and how thread counts are limited. A
 * counting source hands out bytes whose values follow from their position and logs the length of
 * each request, so the stream tests can check the delivered data together with the exact requests
 * behind it. The thread-count test starts from given numbers, then goes on to the machine's own
 * cores and to engine settings changed for a scope.
 */
#include <qnArdevalCore/simulation/qnBufferedBinInputStream.h>
#include <qnArdevalCore/simulation/qnvThreadCounts.h>
#include "ScopedSettingSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace BufferedInputAndThreadCountsTest
{
// A source of the bytes 0, 1, 2, ... that records every request.
struct CountingSource final : misc::qnBinInputStream
{
    explicit CountingSource(std::uint64_t size_) : size(size_) {}
    void Read(std::uint8_t* buffer, std::uint64_t& length) override
    {
        // Logged before the clamp, so a request past the end shows the length asked for: with 5
        // bytes left, a request of 90 is logged as 90 and returns 5.
        requests.push_back(length);
        // position never passes size, so the unsigned difference cannot wrap; at the end it is 0
        // and the read returns length 0.
        const std::uint64_t n = std::min(length, size - position);
        for (std::uint64_t k = 0; k < n; ++k)
            buffer[k] = static_cast<std::uint8_t>(position + k);
        position += n;
        length = n;
    }
    std::uint64_t size;
    std::uint64_t position = 0;
    std::vector<std::uint64_t> requests;
};

TEST(BufferedBinInputStream, SmallReadsReachTheSourceInWholeBuffers)
{
    CountingSource source(3u << 20);
    Ardeval::BufferedBinInputStream stream(&source, 0x100000);
    std::uint8_t bytes[4];
    bool inOrder = true;
    // 262144 reads of 4 bytes are exactly 0x100000, one buffer. Draining it to the last byte must
    // not trigger a refill; only the read after the loop may.
    for (std::uint64_t k = 0; k < 262144; ++k)
    {
        std::uint64_t n = 4;
        stream.Read(bytes, n);
        inOrder = inOrder && n == 4 && bytes[0] == static_cast<std::uint8_t>(4 * k) &&
                  bytes[3] == static_cast<std::uint8_t>(4 * k + 3);
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(std::vector<std::uint64_t>{0x100000}, source.requests);
    std::uint64_t n = 4;
    stream.Read(bytes, n);
    EXPECT_EQ((std::vector<std::uint64_t>{0x100000, 0x100000}), source.requests);
}

TEST(BufferedBinInputStream, LargeAndStraddlingRequests)
{
    struct Case
    {
        std::uint64_t buffer, first, second, sourceSize;
        std::vector<std::uint64_t> requests;
        std::uint64_t delivered;
    } cases[] = {
        // Two thirds of the buffer with nothing buffered: straight through.
        {90, 0, 60, 1000, {60}, 60},
        {90, 0, 59, 1000, {90}, 59},
        // 40 buffered of 90, 100 asked: the 40 first, then 60 from the source directly.
        {90, 50, 100, 1000, {90, 60}, 100},
        // 40 buffered, 70 asked: the 40, then a refill serves 30.
        {90, 50, 70, 1000, {90, 90}, 70},
        // At the source's end the shorter length.
        {90, 50, 70, 95, {90, 90}, 45},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
        CountingSource source(c.sourceSize);
        Ardeval::BufferedBinInputStream stream(&source, c.buffer);
        std::vector<std::uint8_t> out(200, 0xff);
        std::uint64_t n = c.first;
        if (n != 0)
            stream.Read(out.data(), n);
        n = c.second;
        stream.Read(out.data(), n);
        EXPECT_EQ(c.requests, source.requests);
        EXPECT_EQ(c.delivered, n);
        bool continuous = true;
        // The second read writes from the start of out again, but its bytes follow those of the
        // first read, hence the offset c.first.
        for (std::uint64_t k = 0; k < n; ++k)
            continuous = continuous && out[k] == static_cast<std::uint8_t>(c.first + k);
        EXPECT_TRUE(continuous);
    }
}

TEST(ThreadCounts, ConfiguredAndCoreCounts)
{
    // The triangulation count is the least of the configured count, the cores and 4;
    // ClampThreadCount has no such cap of 4, so 16 on 8 cores stays 8.
    EXPECT_EQ(4, Ardeval::GetTriangulationThreadCount(16, 8));
    EXPECT_EQ(8, Ardeval::ClampThreadCount(16, 8));
    EXPECT_EQ(2, Ardeval::GetTriangulationThreadCount(2, 8));
    EXPECT_EQ(3, Ardeval::GetTriangulationThreadCount(16, 3));
    const std::int32_t cores = Ardeval::GetNumberOfProcessors();
    EXPECT_GE(cores, 1);
    EXPECT_EQ(cores, Ardeval::GetNumberOfProcessors());
    EXPECT_EQ(std::min(1000, cores), Ardeval::ClampThreadCount(1000));
    EXPECT_LE(Ardeval::GetTriangulationThreadCount(), 4);
    EXPECT_GE(Ardeval::GetConfiguredThreadCount(), 1);
    for (int value : {0, 3})
    {
        SCOPED_TRACE(value);
        settingstest::ScopedSetting<int> a(&Ardeval::qnvEngineDebug::m_ParallelSolidThreadCount, value);
        // A different value for each setting exposes a getter that reads the wrong one. Zero must
        // come back as 0, not raised to one thread.
        settingstest::ScopedSetting<int> b(&Ardeval::qnvEngineDebug::m_TriangulateOpenMPThreads, value + 1);
        EXPECT_EQ(value, Ardeval::GetParallelSolidThreadCount());
        EXPECT_EQ(value + 1, Ardeval::GetTriangulateOpenMPThreads());
    }
}
} // namespace BufferedInputAndThreadCountsTest
