// Room on huge pages: advice never changes what a vector holds, and a
// vector with room enough keeps its buffer.
#include <misc/qnHugePages.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace huge_pages_test
{
TEST(HugePages, ReserveKeepsTheContentsAndGivesTheRoom)
{
    // Small, at the huge-page size and well above it, empty and filled.
    for (const std::size_t n : {std::size_t(10), std::size_t(1) << 19, std::size_t(3) << 20})
        for (const std::size_t filled : {std::size_t(0), std::size_t(1000)})
        {
            std::vector<std::uint32_t> v;
            for (std::size_t i = 0; i < filled; ++i)
                v.push_back(std::uint32_t(i * 2654435761u));
            misc::ReserveOnHugePages(v, n);
            ASSERT_GE(v.capacity(), n) << n;
            ASSERT_EQ(v.size(), filled);
            for (std::size_t i = 0; i < filled; ++i)
                ASSERT_EQ(v[i], std::uint32_t(i * 2654435761u)) << i;
            // The advised room is written like any other.
            v.resize(n, 7u);
            if (filled < n)
            {
                EXPECT_EQ(v.back(), 7u);
            }
            const std::uint32_t* data = v.data();
            misc::ReserveOnHugePages(v, n / 2);
            EXPECT_EQ(v.data(), data) << "room enough: no new buffer";
        }
}

TEST(HugePages, AdviceOnSmallOrUnalignedRangesIsHarmless)
{
    std::vector<unsigned char> bytes(5 << 20, 0x5A);
    misc::AdviseHugePages(bytes.data() + 1, bytes.size() - 1);
    misc::AdviseHugePages(bytes.data(), 100);
    misc::AdviseHugePages(nullptr, 0);
    for (std::size_t i = 0; i < bytes.size(); i += 4093)
        ASSERT_EQ(bytes[i], 0x5A) << i;
}
} // namespace huge_pages_test
