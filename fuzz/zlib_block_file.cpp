// The block reader over any file. Options: the read size (1 to 256 times 37).
// A read never succeeds for more bytes than the stream said it still holds.
#include "FuzzSupport.h"

#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>

#include <misc/qnException.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    const std::string path = qnfuzz::WriteScratchFile("input.zlib", input.data, input.size);
    const std::uint64_t chunk = (static_cast<std::uint64_t>(input.options) + 1) * 37;
    std::vector<std::uint8_t> buffer(chunk);
    try
    {
        Ardeval::qnvCompressedInputFileStream stream{misc::qnstring(path)};
        for (;;)
        {
            const std::uint64_t before = stream.GetRemainingBytes();
            std::uint64_t length = chunk;
            stream.Read(buffer.data(), length);
            if (length != chunk)
                qnfuzz::Broken("a read delivers exactly what was asked");
            if (before < chunk || stream.GetRemainingBytes() > before - chunk)
                qnfuzz::Broken("the remaining bytes cover every read");
        }
    }
    catch (const misc::qnException&)
    {
    }
    return 0;
}
