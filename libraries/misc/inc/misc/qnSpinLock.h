#pragma once
// Spin-lock primitives on one 32-bit word, shared by the auto pointer and the
// other spin flags of the library.
#include <cstdint>

namespace misc
{
// Interlocked compare-and-exchange; returns the value the word held before.
inline std::int32_t AtomicCompareExchange(volatile std::int32_t* word, std::int32_t newValue,
                                          std::int32_t expected)
{
    std::int32_t old = expected;
    __atomic_compare_exchange_n(word, &old, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return old;
}

// Interlocked exchange; returns the previous value.
inline std::int32_t AtomicExchange(volatile std::int32_t* word, std::int32_t value)
{
    return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}

// Gives up the rest of the calling thread's time slice.
void YieldThread();

// Spins (yielding after every failed attempt) until the word goes from 0 to 1.
inline void SpinLock(volatile std::int32_t* word)
{
    while (AtomicCompareExchange(word, 1, 0) != 0)
        YieldThread();
}

inline void SpinUnlock(volatile std::int32_t* word) { AtomicExchange(word, 0); }
} // namespace misc
