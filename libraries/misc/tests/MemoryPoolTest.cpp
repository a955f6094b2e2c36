/*
 * Checks memory pools, private heaps, the registry that gives a thread its own heap, and a float
 * array that can draw on such a heap. Chunk, block and slot counts serve as evidence of when
 * memory is taken, kept or returned. Pool nodes are released together through ReleaseAll, whereas
 * heap blocks can also go back singly.
 */
#include <misc/qnException.h>
#include <misc/qnMemoryPool.h>
#include <misc/qnRangeException.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>

namespace memory_pool_test
{
TEST(MemoryPool, NodesComeFromChunksInAddressOrder)
{
    qnMemoryPool pool(104, 4);
    std::uint8_t* nodes[5];
    for (int i = 0; i < 4; ++i)
        nodes[i] = static_cast<std::uint8_t*>(pool.Alloc(104));
    EXPECT_EQ(1u, pool.GetChunkCount());
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(104, nodes[i] - nodes[i - 1]);
    // Four nodes fill the first chunk, so the fifth opens a second. Asking for 1 byte still yields
    // a whole node, which the memset over 104 bytes relies on.
    nodes[4] = static_cast<std::uint8_t*>(pool.Alloc(1));
    EXPECT_EQ(2u, pool.GetChunkCount());
    for (int i = 0; i < 5; ++i)
        std::memset(nodes[i], 0xAB, 104); // every node is writable in full
}

TEST(MemoryPool, OversizedRequestsAndRelease)
{
    qnMemoryPool pool(104, 4);
    try
    {
        pool.Alloc(105);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(L"Allocation request size too big", std::wstring(e.GetMessage()));
    }
    // The refusal comes without a chunk being allocated. After ReleaseAll the pool can be used
    // again.
    EXPECT_EQ(0u, pool.GetChunkCount());
    pool.Alloc(104);
    pool.ReleaseAll();
    EXPECT_EQ(0u, pool.GetChunkCount());
    EXPECT_NE(nullptr, pool.Alloc(8));
    EXPECT_EQ(1u, pool.GetChunkCount());
}

TEST(MemoryPool, ThreadsShareAPool)
{
    qnMemoryPool pool(16, 64);
    // A set per thread needs no lock, and the vector has its final size before the threads start.
    // Merging after the join gives 4 * 500 = 2000 only if no address repeats, within a thread or
    // between threads.
    std::vector<std::set<void*>> taken(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                taken[t].insert(pool.Alloc(16));
        });
    for (auto& th : threads)
        th.join();
    std::set<void*> all;
    for (const auto& s : taken)
        all.insert(s.begin(), s.end());
    EXPECT_EQ(2000u, all.size()) << "no node handed out twice";
}

TEST(PrivateHeap, AllocatesFreesAndRefusesForeignMemory)
{
    misc::qnPrivateHeap heap(0x20000);
    void* a = heap.Alloc(100);
    void* b = heap.Alloc(1);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(a) % 16);
    EXPECT_EQ(2u, heap.GetBlockCount());
    heap.Free(a);
    heap.Free(nullptr);
    EXPECT_EQ(1u, heap.GetBlockCount());
    misc::qnPrivateHeap other(16);
    void* foreign = other.Alloc(8);
    try
    {
        heap.Free(foreign);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(L"Failed to free memory", std::wstring(e.GetMessage()));
    }
    // The refused block is still valid and goes back to the heap that made it.
    other.Free(foreign);
    (void)b; // freed with the heap
}

TEST(ThreadHeapRegistry, OneHeapPerThread)
{
    auto& registry = misc::qnThreadHeapRegistry::Instance();
    const auto first = registry.GetThreadHeap();
    const auto second = registry.GetThreadHeap();
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(0x20000u, first->GetInitialSize());
    // Kept only for comparing addresses: the thread releases its slot before it ends, so this
    // pointer must not be dereferenced afterwards.
    misc::qnPrivateHeap* otherHeap = nullptr;
    std::size_t slotsSeen = 0;
    std::thread([&] {
        const auto heap = registry.GetThreadHeap();
        otherHeap = heap.Get();
        registry.AddThreadPool(misc::qnAutoPointer<qnMemoryPool>(new qnMemoryPool(104, 16)));
        EXPECT_EQ(1u, registry.GetThreadSlot().pools.size());
        // Counted while the thread's slot still exists, so the count after the release must be one
        // lower.
        slotsSeen = registry.GetSlotCount();
        registry.ReleaseThreadSlot();
    }).join();
    EXPECT_NE(first.Get(), otherHeap);
    EXPECT_EQ(slotsSeen - 1, registry.GetSlotCount());
}

TEST(HeapFloatArray, ValuesFromTheHeapOrTheGeneralAllocator)
{
    const auto heap = misc::qnThreadHeapRegistry::Instance().GetThreadHeap();
    // The heap is shared by whatever runs on this thread, so only the difference to this starting
    // count is checked.
    const std::uint64_t blocksBefore = heap->GetBlockCount();
    {
        misc::qnHeapFloatArray a(heap);
        // A null source fills the array with zeros, and a count of 0 further down frees the
        // storage.
        a.SetValues(3, nullptr);
        ASSERT_EQ(3, a.GetCount());
        EXPECT_EQ(0.0f, a[0]);
        EXPECT_EQ(0.0f, a[2]);
        const float* storage = a.GetValues();
        const float values[3] = {1, 2, 3};
        a.SetValues(3, values);
        EXPECT_EQ(storage, a.GetValues()) << "the same count keeps the storage";
        EXPECT_EQ(2.0f, a[1]);
        EXPECT_EQ(blocksBefore + 1, heap->GetBlockCount());
        a.SetValues(0, nullptr);
        EXPECT_EQ(nullptr, a.GetValues());
        EXPECT_EQ(blocksBefore, heap->GetBlockCount());
        a.SetValues(2, values);
    }
    EXPECT_EQ(blocksBefore, heap->GetBlockCount()) << "returned to its heap";

    misc::qnHeapFloatArray plain;
    const float v[2] = {5, 6};
    plain.SetValues(2, v);
    EXPECT_EQ(6.0f, plain[1]);
    EXPECT_TRUE(plain.GetHeap().IsNull());
}

TEST(HeapFloatArray, CountsBeyondSixteenBitsAreRefused)
{
    misc::qnHeapFloatArray a;
    const float v[1] = {9};
    a.SetValues(1, v);
    EXPECT_NO_THROW(a.SetValues(65535, nullptr));
    EXPECT_EQ(65535, a.GetCount());
    // 65535 is the largest 16-bit count. One more is refused and the old count stays.
    EXPECT_THROW(a.SetValues(65536, nullptr), misc::qnIdxRangeException<std::size_t>);
    EXPECT_EQ(65535, a.GetCount()) << "unchanged";
}
} // namespace memory_pool_test
