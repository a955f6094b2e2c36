#include "qnThreadSlots.h"

#include <functional>
#include <mutex>
#include <queue>

namespace distTool
{
namespace detail
{
namespace
{
constexpr std::uint32_t kNoIndex = ~std::uint32_t(0);

struct IndexPool
{
    std::mutex lock;
    // Smallest first, so that live threads keep to the premade slots.
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<std::uint32_t>> released;
    std::uint32_t next = 0;
};

// Never destroyed: threads may finish after the static objects are gone.
IndexPool& Pool()
{
    static IndexPool* pool = new IndexPool();
    return *pool;
}

thread_local std::uint32_t t_index = kNoIndex;

// Hands the index back when its thread finishes.
struct IndexHolder
{
    std::uint32_t index;
    IndexHolder()
    {
        IndexPool& pool = Pool();
        const std::lock_guard<std::mutex> hold(pool.lock);
        if (pool.released.empty())
        {
            index = pool.next++;
        }
        else
        {
            index = pool.released.top();
            pool.released.pop();
        }
    }
    ~IndexHolder()
    {
        t_index = kNoIndex;
        IndexPool& pool = Pool();
        const std::lock_guard<std::mutex> hold(pool.lock);
        pool.released.push(index);
    }
    IndexHolder(const IndexHolder&) = delete;
    IndexHolder& operator=(const IndexHolder&) = delete;
};

std::uint32_t AssignIndex()
{
    thread_local IndexHolder holder;
    t_index = holder.index;
    return holder.index;
}
} // namespace

std::uint32_t CurrentThreadIndex()
{
    const std::uint32_t index = t_index;
    return index != kNoIndex ? index : AssignIndex();
}
} // namespace detail
} // namespace distTool
