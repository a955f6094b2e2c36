// The binary tool reader over any bytes: tool records one after another until
// the data ends or a record is refused. Options: bits 0 to 2 pick the file
// version, bit 3 wide characters and 64-bit sizes, bit 4 the compact form,
// bit 5 the default units (millimetres, else none). A tool read from a
// current record writes a record that reads back to a tool writing the same
// bytes.
#include "FuzzSupport.h"

#include <moves/qnBinTools.h>
#include <tools/qnTool.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kMostRecords = 16;

std::vector<std::uint8_t> Written(const cadcam::qnTool& tool)
{
    misc::qnMemoryIOStream stream;
    cadcam::qnBOTools writer(&stream, 0);
    writer.WriteTool(tool);
    return qnfuzz::BytesOf(stream);
}

// A tool of the writer's own form: current version, wide characters, 64-bit sizes.
std::unique_ptr<cadcam::qnTool> ReadWritten(const std::vector<std::uint8_t>& bytes)
{
    misc::qnMemoryIOStream stream;
    qnfuzz::Load(stream, bytes.data(), bytes.size());
    std::vector<cadcam::qnLostDataNote> notes;
    cadcam::qnBITools reader(&stream, 882, false, &notes, true, true, 1);
    cadcam::qnTool* tool = nullptr;
    reader.ReadTool(tool);
    std::unique_ptr<cadcam::qnTool> owned(tool);
    if (!owned || stream.GetPosition() != stream.GetSize())
        qnfuzz::Broken("a written tool reads back whole");
    return owned;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::uint32_t kVersions[8] = {3, 24, 100, 302, 535, 697, 698, 882};
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    misc::qnMemoryIOStream stream;
    qnfuzz::Load(stream, input.data, input.size);
    const std::uint32_t version = kVersions[input.options & 7];
    const bool wide = (input.options & 8) != 0;
    const bool compact = (input.options & 16) != 0;
    std::vector<cadcam::qnLostDataNote> notes;
    std::vector<std::unique_ptr<cadcam::qnTool>> tools;
    try
    {
        cadcam::qnBITools reader(&stream, version, compact, &notes, wide, wide,
                                 (input.options & 32) != 0 ? 1 : 0);
        for (int i = 0; i < kMostRecords && stream.GetPosition() < stream.GetSize(); ++i)
        {
            cadcam::qnTool* tool = nullptr;
            reader.ReadTool(tool);
            tools.emplace_back(tool);
        }
    }
    catch (const misc::qnException&)
    {
    }
    if (version != 882 || compact || !wide)
        return 0;
    for (const std::unique_ptr<cadcam::qnTool>& tool : tools)
    {
        if (!tool)
            continue;
        std::vector<std::uint8_t> once;
        try
        {
            once = Written(*tool);
        }
        catch (const misc::qnException&)
        {
            // Kinds the writer refuses (an abstract tool) are not written.
            continue;
        }
        const std::unique_ptr<cadcam::qnTool> back = ReadWritten(once);
        if (Written(*back) != once)
            qnfuzz::Broken("a written tool reads back to the same bytes");
    }
    return 0;
}
