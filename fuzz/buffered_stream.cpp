// The read-ahead file stream and the plain file stream over any file, with
// any ring and page size and any sequence of read lengths and views: what
// comes back is the file, in order. Options: the ring and page sizes.
#include "FuzzSupport.h"

#include <misc/qnBufferedBinaryIFStream.h>
#include <misc/qnException.h>
#include <misc/qnStdStreams.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    const std::string path = qnfuzz::WriteScratchFile("input.bin", input.data, input.size);
    const std::uint32_t page = 1u + (input.options & 0x0F) * 37u;
    const std::uint32_t ring = page * (1u + (input.options >> 4));
    std::vector<std::uint8_t> back;
    std::vector<std::uint8_t> piece;
    try
    {
        misc::qnBufferedBinaryIFStream stream(misc::qnstring(path), ring, page);
        if (stream.GetFileSize() != input.size)
            qnfuzz::Broken("the stream knows the file's size");
        for (std::size_t i = 0;; ++i)
        {
            // Read lengths taken from the content itself: 0 to 511 bytes.
            const std::uint64_t wanted = i < input.size ? (input.data[i] * 2u + i) % 512u : 97u;
            if (wanted % 7 == 3)
            {
                // Now and then the bytes where they lie instead of a copy.
                const std::uint8_t* view = nullptr;
                const std::uint64_t got = stream.ReadView(view);
                // The look-ahead's view holds up to eight bytes, whatever the page.
                if (got > page && got > 8)
                    qnfuzz::Broken("a view stays within its page or the look-ahead");
                back.insert(back.end(), view, view + got);
                if (got == 0 || back.size() > input.size)
                    break;
                continue;
            }
            piece.assign(wanted, 0);
            const std::uint64_t got = stream.Read(piece.data(), wanted);
            if (got > wanted)
                qnfuzz::Broken("a read delivers at most what was asked");
            back.insert(back.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
            if (got < wanted || back.size() > input.size)
                break;
        }
    }
    catch (const misc::qnException&)
    {
        qnfuzz::Broken("a readable file reads without error");
    }
    if (back.size() != input.size ||
        (input.size != 0 && std::memcmp(back.data(), input.data, input.size) != 0))
        qnfuzz::Broken("the read-ahead stream gives the file back");

    try
    {
        misc::qnStdInputStream plain{misc::qnstring(path)};
        back.clear();
        for (;;)
        {
            std::uint64_t length = 1 + input.options;
            piece.assign(length, 0);
            plain.Read(piece.data(), length);
            back.insert(back.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(length));
        }
    }
    catch (const misc::qnException&)
    {
        // the end of the file
    }
    if (back.size() != input.size ||
        (input.size != 0 && std::memcmp(back.data(), input.data, input.size) != 0))
        qnfuzz::Broken("the plain file stream gives the file back");
    return 0;
}
