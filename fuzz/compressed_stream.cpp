// The compressed input stream over any file: a "ZLIB" block, a bzip2 stream
// with or without its marker, or neither. Options: the read size (1 to 256 times 61).
#include "FuzzSupport.h"

#include <misc/qnCompressedFileStream.h>
#include <misc/qnException.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    const std::string path = qnfuzz::WriteScratchFile("input.pack", input.data, input.size);
    const std::uint64_t chunk = (static_cast<std::uint64_t>(input.options) + 1) * 61;
    std::vector<std::uint8_t> buffer(chunk);
    // Enough for every real block of a fuzzer-sized input, small enough to stay quick.
    constexpr std::uint64_t kMostRead = 64u << 20;
    try
    {
        pack::qnCompressedInputFileStream stream{misc::qnstring(path)};
        std::uint64_t total = 0;
        while (total < kMostRead)
        {
            std::uint64_t length = chunk;
            stream.Read(buffer.data(), length);
            if (length > chunk)
                qnfuzz::Broken("a read delivers at most what was asked");
            if (length == 0)
                break;
            total += length;
        }
    }
    catch (const misc::qnException&)
    {
    }
    return 0;
}
