#pragma once
// Channel to the external debug window: two shared-memory sections created by
// the window ("Local\qnDebugExtWindow" for data, "Local\qnDebugExtWindowFlag"
// for the status word), a packet of up to 9999 points, and a hand-shake.
#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace misc
{
constexpr const char* kDebugWindowDataName = "Local\\qnDebugExtWindow";
constexpr const char* kDebugWindowFlagName = "Local\\qnDebugExtWindowFlag";
constexpr std::size_t kDebugWindowMapSize = 0x20000;
constexpr std::size_t kDebugWindowFlagSize = 8;
constexpr std::int32_t kDebugWindowMaxPoints = 9999;

constexpr std::int32_t kDebugWindowReady = 1;
constexpr std::int32_t kDebugWindowPacketWaiting = 2;

enum DebugWindowPhase : std::int32_t
{
    DebugWindowSinglePoint = 0,
    DebugWindowFirstPacket = 1,
    DebugWindowContinuation = 2,
    DebugWindowEnd = 3
};

#pragma pack(push, 4)
struct DebugWindowPacket
{
    float points[kDebugWindowMaxPoints][3] = {};
    std::int32_t kind = 0;
    std::int32_t phase = 0;
    std::int32_t count = 0;
};
#pragma pack(pop)
static_assert(sizeof(DebugWindowPacket) == 120000, "packet layout of the data section");

using DebugWindowPoint = std::array<float, 3>;

void SendPointToDebugWindow(float x, float y, float z);
// Sends the points in packets and an end packet when the kind is one of
// 1, 2, 5, 6, 10; otherwise nothing. Takes the sequence over and frees it.
void SendPointsToDebugWindow(std::vector<DebugWindowPoint>* points, std::int32_t kind);
// Waits until the window reports ready, then writes the packet.
void SendDebugWindowPacket(const DebugWindowPacket& packet);
std::int32_t ReadDebugWindowStatus();
void SetDebugWindowStatus(std::int32_t value);
void WriteDebugWindowPacket(const DebugWindowPacket& packet);

// How long a sender waits for the window to report ready before it gives up
// with "Debug window did not become ready". Default 5 s.
void SetDebugWindowTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds GetDebugWindowTimeout();
} // namespace misc
