#pragma once
// What the fuzz targets share: the framing of an input (one options byte,
// then the payload; the seed writer frames its seeds alike), a scratch folder
// private to the process for readers that take a file name, and the report of
// a broken property (an abort, which the fuzzer records as a crash), and
// memory streams over the bytes a reader gets or a writer made.
#include <misc/qnMemoryIOStream.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace qnfuzz
{
struct Input
{
    std::uint8_t options = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

inline Input Split(const std::uint8_t* data, std::size_t size)
{
    Input input;
    if (size == 0)
        return input;
    input.options = data[0];
    input.data = data + 1;
    input.size = size - 1;
    return input;
}

// Calls `run` with a double or a float zero, so that one generic body serves
// both precisions.
template <typename Run> void WithPrecision(bool asDouble, Run&& run)
{
    if (asDouble)
        run(0.0);
    else
        run(0.0f);
}

// Puts the bytes into the stream and its position at their start.
inline void Load(misc::qnMemoryIOStream& stream, const std::uint8_t* data, std::size_t size)
{
    if (size != 0)
        stream.Write(data, size);
    stream.SetPosition(0);
}

inline std::vector<std::uint8_t> BytesOf(misc::qnMemoryIOStream& stream)
{
    return std::vector<std::uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

[[noreturn]] inline void Broken(const char* property)
{
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// A fresh folder under TMPDIR (or /tmp), made once and removed at exit.
inline const std::string& ScratchFolder()
{
    struct Folder
    {
        std::string path;
        Folder()
        {
            const char* tmp = std::getenv("TMPDIR");
            std::string pattern =
                std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qn_fuzz_XXXXXX";
            if (::mkdtemp(&pattern[0]) == nullptr)
                Broken("a scratch folder can be made");
            path = pattern;
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

// Writes the bytes into the scratch file of that name and returns its path.
inline std::string WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = ScratchFolder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        Broken("the scratch file can be written");
    if (size != 0 && std::fwrite(data, 1, size, file) != size)
        Broken("the scratch file takes the input");
    if (std::fclose(file) != 0)
        Broken("the scratch file closes");
    return path;
}
} // namespace qnfuzz
