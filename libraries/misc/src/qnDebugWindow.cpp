#include "misc/qnDebugWindow.h"

#include "misc/qnException.h"

#include <platform/SharedMemory.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace misc
{
namespace
{
std::atomic<std::int64_t> g_timeoutMs{5000};

[[noreturn]] void FailWindow(const wchar_t* text) { throw qnException(0, qnstring(text)); }

void OpenStatus(platform::SharedMemory& shm, bool writable)
{
    switch (shm.Open(kDebugWindowFlagName, kDebugWindowFlagSize, writable))
    {
    case platform::SharedMemory::Result::Ok:
        return;
    case platform::SharedMemory::Result::NotFound:
    case platform::SharedMemory::Result::Exists:
        FailWindow(L"Could not open status mapping object");
    case platform::SharedMemory::Result::MapFailed:
        FailWindow(L"Could not map view of status");
    }
}

bool IsPointListKind(std::int32_t kind)
{
    return kind == 1 || kind == 2 || kind == 5 || kind == 6 || kind == 10;
}
} // namespace

void SetDebugWindowTimeout(std::chrono::milliseconds timeout) { g_timeoutMs = timeout.count(); }

std::chrono::milliseconds GetDebugWindowTimeout() { return std::chrono::milliseconds(g_timeoutMs.load()); }

std::int32_t ReadDebugWindowStatus()
{
    platform::SharedMemory shm;
    OpenStatus(shm, false);
    std::int32_t value = 0;
    std::memcpy(&value, shm.Data(), sizeof(value));
    return value;
}

void SetDebugWindowStatus(std::int32_t value)
{
    platform::SharedMemory shm;
    OpenStatus(shm, true);
    std::memcpy(shm.Data(), &value, sizeof(value));
}

void WriteDebugWindowPacket(const DebugWindowPacket& packet)
{
    {
        platform::SharedMemory shm;
        switch (shm.Open(kDebugWindowDataName, kDebugWindowMapSize, true))
        {
        case platform::SharedMemory::Result::Ok:
            break;
        case platform::SharedMemory::Result::NotFound:
        case platform::SharedMemory::Result::Exists:
            FailWindow(L"Could not open file mapping object");
        case platform::SharedMemory::Result::MapFailed:
            FailWindow(L"Could not map view of file");
        }
        std::memcpy(shm.Data(), &packet, sizeof(packet));
    }
    SetDebugWindowStatus(kDebugWindowPacketWaiting);
}

void SendDebugWindowPacket(const DebugWindowPacket& packet)
{
    // The window may never answer; a sender must not hang the engine for it.
    const auto deadline = std::chrono::steady_clock::now() + GetDebugWindowTimeout();
    for (;;)
    {
        if (ReadDebugWindowStatus() == kDebugWindowReady)
        {
            WriteDebugWindowPacket(packet);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            FailWindow(L"Debug window did not become ready");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void SendPointToDebugWindow(float x, float y, float z)
{
    auto packet = std::make_unique<DebugWindowPacket>();
    packet->points[0][0] = x;
    packet->points[0][1] = y;
    packet->points[0][2] = z;
    packet->kind = 0;
    packet->phase = DebugWindowSinglePoint;
    packet->count = 1;
    SendDebugWindowPacket(*packet);
}

void SendPointsToDebugWindow(std::vector<DebugWindowPoint>* points, std::int32_t kind)
{
    std::unique_ptr<std::vector<DebugWindowPoint>> owned(points);
    if (!IsPointListKind(kind))
        return;
    auto packet = std::make_unique<DebugWindowPacket>();
    packet->kind = kind;
    packet->phase = DebugWindowFirstPacket;
    packet->count = 0;
    std::int32_t filled = 0;
    const std::size_t n = owned ? owned->size() : 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const DebugWindowPoint& p = (*owned)[i];
        packet->points[filled][0] = p[0];
        packet->points[filled][1] = p[1];
        packet->points[filled][2] = p[2];
        ++filled;
        if (filled == kDebugWindowMaxPoints || i + 1 == n)
        {
            packet->count = filled;
            SendDebugWindowPacket(*packet);
            packet->phase = DebugWindowContinuation;
            filled = 0;
        }
    }
    auto end = std::make_unique<DebugWindowPacket>();
    end->kind = kind;
    end->phase = DebugWindowEnd;
    end->count = 0;
    SendDebugWindowPacket(*end);
}
} // namespace misc
