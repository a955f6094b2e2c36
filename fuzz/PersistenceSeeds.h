#pragma once
// The first inputs of the persistence fuzz targets, made by the library's
// own writers in the given work folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct PersistenceSeed
{
    PersistenceSeed(const char* target_, std::uint8_t options_, std::string payload_, std::int32_t firstRecord_ = -1)
        : target(target_), options(options_), payload(std::move(payload_)), firstRecord(firstRecord_)
    {
    }

    const char* target;
    std::uint8_t options;
    std::string payload;
    // Where a call log's first record begins, when the seed is one of the
    // per-opcode logs (-1 otherwise).
    std::int32_t firstRecord;
};

// The per-opcode call logs reach one past the highest accepted opcode.
constexpr std::int32_t kHighestSeedOpcode = 274;

// The accepted opcodes of the player that no per-opcode seed starts with.
std::vector<std::int32_t> OpcodesWithoutSeed(const std::vector<PersistenceSeed>& seeds);

std::vector<PersistenceSeed> PersistenceSeeds(const std::filesystem::path& work);
