// The local chunk id allocator: the order ids come back in, resets, the
// unused test and the attached in-use set, against a plain model of the
// free list.
#include <qnArdevalCore/chunks/qnvChunkIdAllocator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace ChunkIdAllocatorTest
{
using Ardeval::IdAllocator;

TEST(IdAllocator, ReleasedIdsComeBackLastInFirstOut)
{
    IdAllocator ids;
    for (std::int32_t expected = 1; expected <= 4; ++expected)
        EXPECT_EQ(expected, ids.AllocateId());
    ids.ReleaseId(1);
    ids.ReleaseId(4);
    EXPECT_EQ(4, ids.AllocateId());
    EXPECT_EQ(1, ids.AllocateId());
    EXPECT_EQ(5, ids.AllocateId());

    ids.Reset({2, 3, 4}, 6);
    const std::int32_t afterReset[] = {4, 3, 2, 6, 7};
    for (std::int32_t expected : afterReset)
        EXPECT_EQ(expected, ids.AllocateId());
}

TEST(IdAllocator, IsUnused)
{
    IdAllocator ids;
    EXPECT_TRUE(ids.IsUnused(1));
    ids.AllocateId();
    ids.AllocateId();
    ids.AllocateId();
    ids.ReleaseId(2);
    const struct
    {
        std::int32_t id;
        bool unused;
    } cases[] = {{1, false}, {2, true}, {3, false}, {4, true}, {100, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.unused, ids.IsUnused(c.id));
    }
}

TEST(IdAllocator, AttachedSetFollowsTheIdsInUse)
{
    std::set<std::int32_t> inUse = {99};
    IdAllocator ids;
    ids.AttachInUseSet(&inUse);
    ids.AllocateId();
    ids.AllocateId();
    ids.AllocateId();
    ids.ReleaseId(2);
    EXPECT_EQ((std::set<std::int32_t>{1, 3, 99}), inUse);
    ids.Reset({5}, 7);
    EXPECT_TRUE(inUse.empty());
    EXPECT_EQ(5, ids.AllocateId());
    EXPECT_EQ((std::set<std::int32_t>{5}), inUse);
}

TEST(IdAllocator, AgreesWithAModelOfInUseIds)
{
    // Random allocations and releases: the ids handed out are never in use
    // twice, and IsUnused is exactly "not in use".
    std::mt19937 random(5);
    IdAllocator ids;
    std::set<std::int32_t> inUse;
    for (int step = 0; step < 5000; ++step)
    {
        if (inUse.empty() || random() % 3 != 0)
        {
            const std::int32_t id = ids.AllocateId();
            ASSERT_GE(id, 1);
            ASSERT_TRUE(inUse.insert(id).second) << id;
        }
        else
        {
            auto it = inUse.begin();
            std::advance(it, static_cast<long>(random() % inUse.size()));
            ids.ReleaseId(*it);
            inUse.erase(it);
        }
        if (step % 97 == 0)
        {
            for (std::int32_t id = 1; id < ids.GetNextId() + 2; ++id)
                ASSERT_EQ(inUse.count(id) == 0, ids.IsUnused(id)) << id;
        }
    }
}
} // namespace ChunkIdAllocatorTest
