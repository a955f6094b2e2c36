#pragma once
// Shared by the persistence tests: a fresh folder under the system's temp
// folder, whole-file reads and writes, the message of a library exception,
// and an independent parser of block files (magic, then per block the two
// lengths and one zlib stream inflated with zlib's streaming API).
#include <misc/qnException.h>
#include <platform/Files.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace persistencetest
{
using Bytes = std::vector<std::uint8_t>;

class Folder
{
public:
    Folder()
    {
        std::random_device seed;
        m_path = platform::TempFolder() + "/qnv-persistence-" + std::to_string(seed()) + std::to_string(seed());
        std::filesystem::create_directories(m_path);
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string File(const std::string& name) const { return m_path + "/" + name; }
    std::wstring WFile(const std::string& name) const
    {
        const std::string narrow = File(name);
        return std::wstring(narrow.begin(), narrow.end());
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string m_path;
};

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The text of the library exception `action` throws, or "" when it throws none.
inline std::wstring MessageOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage();
    }
    return std::wstring();
}

inline std::uint32_t UInt32At(const Bytes& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

struct ParsedBlock
{
    std::uint32_t compressedLength;
    std::uint32_t rawLength;
    Bytes raw;
};

// Fails the test on anything but a well-formed block file.
inline std::vector<ParsedBlock> ParseBlockFile(const Bytes& file)
{
    std::vector<ParsedBlock> blocks;
    EXPECT_GE(file.size(), 4u);
    EXPECT_EQ(0, std::memcmp(file.data(), "ZLIB", 4));
    std::size_t at = 4;
    while (at < file.size())
    {
        EXPECT_LE(at + 8, file.size());
        if (at + 8 > file.size())
            break;
        ParsedBlock block{UInt32At(file, at), UInt32At(file, at + 4), {}};
        at += 8;
        EXPECT_LE(at + block.compressedLength, file.size());
        z_stream stream{};
        EXPECT_EQ(Z_OK, inflateInit(&stream));
        stream.next_in = const_cast<Bytef*>(file.data() + at);
        stream.avail_in = block.compressedLength;
        std::uint8_t chunk[16384];
        int result = Z_OK;
        while (result == Z_OK)
        {
            stream.next_out = chunk;
            stream.avail_out = sizeof chunk;
            result = inflate(&stream, Z_NO_FLUSH);
            block.raw.insert(block.raw.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
        }
        EXPECT_EQ(Z_STREAM_END, result);
        EXPECT_EQ(0u, stream.avail_in);
        inflateEnd(&stream);
        EXPECT_EQ(block.rawLength, block.raw.size());
        at += block.compressedLength;
        blocks.push_back(std::move(block));
    }
    return blocks;
}

inline Bytes Pattern(std::size_t size, std::uint32_t seed)
{
    Bytes bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // Half noise, half runs: compressible, but not trivially.
        bytes[i] = static_cast<std::uint8_t>((i / 64) % 2 == 0 ? state >> 24 : i / 4096);
    }
    return bytes;
}
} // namespace persistencetest
