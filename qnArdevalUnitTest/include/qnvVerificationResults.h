#pragma once
// The move reports of a buffered simulation under the names the test cases
// read (code, move id, material removal, relative tool index), and the
// constants the cases compare with or pass, which the engine itself takes
// as plain integers: the verification codes as its collision flags report
// them, the turning axis and the turning spindle modes.
#include <cstdint>
#include <vector>

namespace ArdevalUtil
{
constexpr std::int32_t VC_NO_ERROR = 0;
constexpr std::int32_t VC_RAPIDEDGE_CRASH = 1;
constexpr std::int32_t VC_FLUTE_SAFETY_DISTANCE_CRASH = 16;

constexpr std::int32_t X_AXIS = 0;

constexpr std::int32_t TURNING_SPINDLE_OFF = 0;
constexpr std::int32_t TURNING_SPINDLE_ON = 1;
} // namespace ArdevalUtil

namespace Ardeval
{
class qnvEngine;

// One buffered move's result; Code is the report's collision flags.
struct VerificationResult
{
    std::int32_t Code;
    float MoveID;
    bool DidRemoveMaterial;
    std::int64_t RelativeToolIdx;
};

// Simulates the engine's buffered moves and returns their results in order.
std::vector<VerificationResult> SimulateBufferedCuts(qnvEngine& engine);
// The same, appended to the list.
void SimulateBufferedCuts(qnvEngine& engine, std::vector<VerificationResult>& results);
} // namespace Ardeval
