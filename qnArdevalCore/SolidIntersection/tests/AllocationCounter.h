#pragma once
// Counts the calls of the global operator new made on the calling thread
// while a counter is alive (the test binary replaces operator new).
#include <cstddef>

namespace sitest
{
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t Count() const;

private:
    std::size_t m_start;
};
} // namespace sitest
