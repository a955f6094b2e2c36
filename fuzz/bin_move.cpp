// The cadcam reader of move and tool-path records over any bytes: records of
// one kind, read one after another until the data ends or a record is
// refused. Options: bits 0 to 2 pick the file version, bit 3 wide characters
// and 64-bit sizes, bit 4 the compact form, bits 5 to 7 the record kind (a
// move, a tool path, a move attribute, a section fit, a section, a tool
// entry, an axis record list, a pass).
#include "FuzzSupport.h"

#include <moves/qnAxisRecord.h>
#include <moves/qnBinCadcamTypes.h>
#include <moves/qnCNCMove.h>
#include <moves/qnExtendedMoveAttributes.h>
#include <moves/qnTPHelixFit.h>
#include <moves/qnToolEntry.h>
#include <moves/qnToolpath.h>

#include <misc/qnAutoPointer.h>
#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>

#include <memory>
#include <vector>

namespace
{
// Enough records for any mix the mutations make, few enough to stay quick.
constexpr int kMostRecords = 64;

void ReadOne(cadcam::qnBICadcamTypes2& reader, int kind)
{
    switch (kind)
    {
    case 0:
    {
        cadcam::qnCNCMove* move = nullptr;
        reader.ReadMove(move);
        std::unique_ptr<cadcam::qnCNCMove> owned(move);
        break;
    }
    case 1:
    {
        cadcam::qnToolpath toolpath;
        reader.ReadToolpath(toolpath);
        break;
    }
    case 2:
    {
        cadcam::qnExtendedMoveAttribute* attribute = nullptr;
        reader.ReadMoveAttribute(attribute);
        std::unique_ptr<cadcam::qnExtendedMoveAttribute> owned(attribute);
        break;
    }
    case 3:
    {
        cadcam::qnTPSectionFit* fit = nullptr;
        reader.ReadSectionFit(fit);
        misc::qnAutoPointer<cadcam::qnTPSectionFit> owned(fit);
        break;
    }
    case 4:
    {
        cadcam::qnTPSection* section = nullptr;
        reader.ReadSection(section);
        misc::qnAutoPointer<cadcam::qnTPSection> owned(section);
        break;
    }
    case 5:
    {
        cadcam::qnToolEntry entry;
        reader.ReadToolEntry(entry);
        break;
    }
    case 6:
    {
        cadcam::qnAxisRecordList list;
        reader.ReadAxisRecordList(list);
        break;
    }
    default:
    {
        cadcam::qnTPPass pass;
        reader.ReadPass(pass);
        break;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::uint32_t kVersions[8] = {3, 6, 9, 100, 302, 535, 753, 882};
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    misc::qnMemoryIOStream stream;
    qnfuzz::Load(stream, input.data, input.size);
    const bool wide = (input.options & 8) != 0;
    std::vector<cadcam::qnLostDataNote> notes;
    try
    {
        cadcam::qnBICadcamTypes2 reader(&stream, kVersions[input.options & 7], (input.options & 16) != 0,
                                        &notes, wide, wide);
        for (int i = 0; i < kMostRecords && stream.GetPosition() < stream.GetSize(); ++i)
        {
            const std::uint64_t before = stream.GetPosition();
            ReadOne(reader, input.options >> 5);
            if (stream.GetPosition() == before)
                break;
        }
    }
    catch (const misc::qnException&)
    {
    }
    return 0;
}
