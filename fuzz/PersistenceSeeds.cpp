// The seeds of the persistence readers, written by the library's own block
// writer into <folder>/<target>/persistence-<n>, framed as the targets read
// them (an options byte, then the file).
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

void SeedFile(const fs::path& out, const char* target, std::uint8_t options, const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string payload((std::istreambuf_iterator<char>(in)), {});
    const fs::path folder = out / target;
    fs::create_directories(folder);
    std::size_t n = 0;
    while (fs::exists(folder / ("persistence-" + std::to_string(n))))
        ++n;
    std::ofstream seed(folder / ("persistence-" + std::to_string(n)), std::ios::binary);
    seed.put(static_cast<char>(options));
    seed.write(payload.data(), static_cast<std::streamsize>(payload.size()));
    if (!seed)
        throw std::runtime_error("cannot write a seed into " + folder.string());
}

// Writes of the given sizes, a zero meaning a flush.
fs::path BlockFile(const fs::path& work, const std::vector<std::uint64_t>& writes)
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
    return file;
}
} // namespace

void WritePersistenceSeeds(const fs::path& out, const fs::path& work)
{
    SeedFile(out, "zlib_block_file", 0, BlockFile(work, {}));
    SeedFile(out, "zlib_block_file", 0, BlockFile(work, {37, 0, 74, 0, 37}));
    SeedFile(out, "zlib_block_file", 3, BlockFile(work, {148, 148, 0, 148}));
    SeedFile(out, "zlib_block_file", 255, BlockFile(work, {9472, 0, 9472}));
}
