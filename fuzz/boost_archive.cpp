// The boost archive over any bytes, loading a drawing of every item kind.
// Options: bit 0 reads the header; without it the archive is one embedded in
// an old log, of the version bits 1 to 3 pick, with wide characters (bit 4)
// and 64-bit sizes (bit 5). A drawing loaded from a headed archive saves and
// loads back to the same bytes.
#include "ArchiveSample.h"
#include "FuzzSupport.h"

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>

#include <boost/archive/archive_exception.hpp>

#include <vector>

namespace
{
std::vector<std::uint8_t> Saved(const qnfuzz::Drawing& drawing)
{
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive out(&stream);
        out << drawing;
    }
    return qnfuzz::BytesOf(stream);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::int32_t kVersions[8] = {222, 300, 428, 429, 600, 848, 881, 882};
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    misc::qnMemoryIOStream stream;
    qnfuzz::Load(stream, input.data, input.size);
    const bool headed = (input.options & 1) != 0;
    qnfuzz::Drawing drawing;
    try
    {
        if (headed)
        {
            misc::qnBIBoostArchive in(&stream);
            in >> drawing;
        }
        else
        {
            misc::qnBIBoostArchive in(&stream, kVersions[(input.options >> 1) & 7], (input.options & 16) != 0,
                                      (input.options & 32) != 0);
            in >> drawing;
        }
    }
    catch (const misc::qnException&)
    {
        return 0;
    }
    catch (const boost::archive::archive_exception&)
    {
        return 0;
    }
    if (!headed)
        return 0;
    // What the writer makes of a loaded drawing, it reads back as it was.
    const std::vector<std::uint8_t> once = Saved(drawing);
    misc::qnMemoryIOStream again;
    qnfuzz::Load(again, once.data(), once.size());
    qnfuzz::Drawing back;
    {
        misc::qnBIBoostArchive in(&again);
        in >> back;
    }
    if (Saved(back) != once)
        qnfuzz::Broken("a saved drawing loads back to the same bytes");
    return 0;
}
