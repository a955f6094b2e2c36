#pragma once
// A record that several threads read and whichever comes first makes, once:
// its stamp says for which use (a serial that only grows) it is being made
// (2s + 1) or made (2s + 2). A stamp left by an earlier use is smaller, so it
// never reads as made, and the record's memory is reused without resetting
// the stamps. A thread that finds the record being made by another waits for
// it: it spins, then gives its processor up, then sleeps, should the maker
// have lost its processor.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace Ardeval
{
namespace qnvRecordStamp
{
inline std::int64_t Made(std::int64_t serial)
{
    return 2 * serial + 2;
}

inline bool IsMade(const std::atomic<std::int64_t>& stamp, std::int64_t serial)
{
    return stamp.load(std::memory_order_acquire) == Made(serial);
}

inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Makes the record for use `serial` with make() unless a thread has claimed
// it for that use; with wait, returns only once it is made. make must not
// throw: the waiting threads would wait for ever.
template <class Make>
void MakeOnce(std::atomic<std::int64_t>& stamp, std::int64_t serial, bool wait, Make&& make)
{
    const std::int64_t made = Made(serial), claimed = made - 1;
    std::int64_t seen = stamp.load(std::memory_order_acquire);
    while (seen < claimed)
        if (stamp.compare_exchange_weak(seen, claimed, std::memory_order_acquire))
        {
            make();
            stamp.store(made, std::memory_order_release);
            return;
        }
    if (!wait)
        return;
    constexpr std::int32_t kSpins = 2000, kYields = 100;
    for (std::int32_t tries = 0; stamp.load(std::memory_order_acquire) != made; ++tries)
        if (tries < kSpins)
            Pause();
        else if (tries < kSpins + kYields)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(20));
}
} // namespace qnvRecordStamp
} // namespace Ardeval
