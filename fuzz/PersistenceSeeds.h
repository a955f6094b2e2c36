#pragma once
// The first inputs of the persistence fuzz targets, made by the library's
// own writers in the given work folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct PersistenceSeed
{
    const char* target;
    std::uint8_t options;
    std::string payload;
};

std::vector<PersistenceSeed> PersistenceSeeds(const std::filesystem::path& work);
