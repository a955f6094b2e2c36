// The seeds of the persistence readers: files of the library's own block
// writer, with the options byte each target reads first.
#include "PersistenceSeeds.h"

#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Writes of the given sizes, a zero meaning a flush.
std::string BlockFile(const fs::path& work, const std::vector<std::uint64_t>& writes)
{
    const fs::path file = work / "seed.zlib";
    const std::string native = file.string();
    Ardeval::qnvCompressedOutputFileStream stream(std::wstring(native.begin(), native.end()));
    std::uint8_t value = 0;
    for (const std::uint64_t length : writes)
    {
        if (length == 0)
        {
            stream.Flush();
            continue;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(value++ / 7);
        stream.Write(bytes.data(), length);
    }
    stream.Close();
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}
} // namespace

std::vector<PersistenceSeed> PersistenceSeeds(const fs::path& work)
{
    return {
        {"zlib_block_file", 0, BlockFile(work, {})},
        {"zlib_block_file", 0, BlockFile(work, {37, 0, 74, 0, 37})},
        {"zlib_block_file", 3, BlockFile(work, {148, 148, 0, 148})},
        {"zlib_block_file", 255, BlockFile(work, {9472, 0, 9472})},
    };
}
