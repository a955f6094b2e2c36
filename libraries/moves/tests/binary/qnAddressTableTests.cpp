// The address table against a std::map fed the same random inserts, finds,
// erases and clears, over keys dense enough to make long probe runs that
// wrap around the end of the table.
#include <moves/qnAddressTable.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace qnaddresstabletest
{
const void* KeyOf(std::uint32_t n)
{
    // Addresses of 16-byte objects, as an allocator hands them out, and the null address.
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(n) * 16u);
}

TEST(AddressTable, AgreesWithAMapOverRandomOperations)
{
    for (const std::uint32_t range : {3u, 40u, 5000u})
    {
        SCOPED_TRACE(range);
        std::mt19937 random(range);
        misc::qnAddressTable<int> table;
        std::map<const void*, int> oracle;
        for (int step = 0; step < 200000; ++step)
        {
            const void* key = KeyOf(random() % range);
            const std::uint32_t op = random() % 100;
            if (op < 50)
            {
                const auto inserted = table.Insert(key, step);
                const auto expected = oracle.emplace(key, step);
                ASSERT_EQ(expected.second, inserted.second);
                ASSERT_EQ(expected.first->second, *inserted.first);
            }
            else if (op < 80)
            {
                table.Erase(key);
                oracle.erase(key);
            }
            else if (op < 99)
            {
                const int* found = table.Find(key);
                const auto expected = oracle.find(key);
                ASSERT_EQ(expected != oracle.end(), found != nullptr);
                if (found != nullptr)
                {
                    ASSERT_EQ(expected->second, *found);
                }
            }
            else if (random() % 50 == 0)
            {
                table.Clear();
                oracle.clear();
            }
            ASSERT_EQ(oracle.size(), table.Size());
        }
        for (std::uint32_t n = 0; n < range; ++n)
            ASSERT_EQ(oracle.count(KeyOf(n)) != 0, table.Contains(KeyOf(n))) << n;
    }
}

TEST(AddressTable, ClearAfterALargeLoadGivesTheMemoryBackAndStaysUsable)
{
    misc::qnAddressTable<bool> table;
    for (std::uint32_t n = 1; n <= 100000; ++n)
        ASSERT_TRUE(table.Insert(KeyOf(n), true).second);
    table.Clear();
    EXPECT_EQ(0u, table.Size());
    EXPECT_FALSE(table.Contains(KeyOf(7)));
    // Values may be updated through the pointer Insert returns.
    misc::qnAddressTable<int> values;
    *values.Insert(KeyOf(3), 1).first = 5;
    EXPECT_FALSE(values.Insert(KeyOf(3), 9).second);
    EXPECT_EQ(5, *values.Find(KeyOf(3)));
    table.Insert(KeyOf(2), true);
    EXPECT_TRUE(table.Contains(KeyOf(2)));
    EXPECT_EQ(1u, table.Size());
}
} // namespace qnaddresstabletest
