// The 2D geometry reader over any bytes: geometry records one after another
// until the data ends or a record is refused. Options: bit 0 doubles (else
// floats), bits 1 to 3 pick the file version, bit 4 64-bit sizes. A geometry
// read from a current record writes a record that reads back to the same
// bytes.
#include "FuzzSupport.h"

#include <moves/qnBin2dGeometry.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>

#include <vector>

namespace
{
constexpr int kMostRecords = 64;

template <typename T> std::vector<std::uint8_t> Written(const cadcam::qn2dGeometry<T>& geometry)
{
    misc::qnMemoryIOStream stream;
    cadcam::qnBO2dGeometry<T> writer(&stream);
    writer.WriteGeometry(geometry);
    return qnfuzz::BytesOf(stream);
}

template <typename T> void Run(const qnfuzz::Input& input, std::uint32_t version, bool sizes64)
{
    using Pointer = typename cadcam::qnBI2dGeometry<T>::GeometryPointer;
    misc::qnMemoryIOStream stream;
    qnfuzz::Load(stream, input.data, input.size);
    std::vector<Pointer> read;
    try
    {
        cadcam::qnBI2dGeometry<T> reader(&stream, version, sizes64);
        for (int i = 0; i < kMostRecords && stream.GetPosition() < stream.GetSize(); ++i)
        {
            Pointer geometry;
            reader.ReadGeometry(geometry);
            read.push_back(geometry);
        }
    }
    catch (const misc::qnException&)
    {
    }
    if (version != 882 || !sizes64)
        return;
    for (const Pointer& geometry : read)
    {
        if (!geometry)
            continue;
        std::vector<std::uint8_t> once;
        try
        {
            once = Written(*geometry);
        }
        catch (const misc::qnException&)
        {
            // A Bezier curve has no body the base writer can give.
            continue;
        }
        misc::qnMemoryIOStream again;
        qnfuzz::Load(again, once.data(), once.size());
        cadcam::qnBI2dGeometry<T> reader(&again, 882, true);
        Pointer back;
        reader.ReadGeometry(back);
        if (!back || again.GetPosition() != again.GetSize())
            qnfuzz::Broken("a written geometry reads back whole");
        if (Written(*back) != once)
            qnfuzz::Broken("a written geometry reads back to the same bytes");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::uint32_t kVersions[8] = {3, 9, 100, 302, 535, 753, 881, 882};
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    const std::uint32_t version = kVersions[(input.options >> 1) & 7];
    const bool sizes64 = (input.options & 16) != 0;
    if ((input.options & 1) != 0)
        Run<double>(input, version, sizes64);
    else
        Run<float>(input, version, sizes64);
    return 0;
}
