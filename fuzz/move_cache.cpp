// The move cache's file reader over any bytes, as a cache file on disk:
// blocks of moves until the data ends or a block is refused. The moves of a
// file read whole write a block that reads back to the same bytes.
#include "FuzzSupport.h"

#include <qnArdevalCore/simulation/qnMoveCache.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>
#include <misc/qnstring.h>

#include <boost/archive/archive_exception.hpp>

#include <vector>

namespace
{
std::vector<std::uint8_t> Block(const Ardeval::MoveCache::MoveRefs& moves)
{
    misc::qnMemoryIOStream stream;
    Ardeval::MoveCache::WriteMoveBlock(stream, moves);
    return qnfuzz::BytesOf(stream);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    const std::string path = qnfuzz::WriteScratchFile("moves.tmp", input.data, input.size);
    Ardeval::MoveCache::MoveRefs moves;
    try
    {
        Ardeval::MoveCache::ReadMoveFile(misc::qnstring::FromStdString(path), moves);
    }
    catch (const misc::qnException&)
    {
        return 0;
    }
    catch (const boost::archive::archive_exception&)
    {
        return 0;
    }
    const std::vector<std::uint8_t> once = Block(moves);
    misc::qnMemoryIOStream again;
    qnfuzz::Load(again, once.data(), once.size());
    Ardeval::MoveCache::MoveRefs back;
    Ardeval::MoveCache::ReadMoveBlocks(again, back);
    if (back.size() != moves.size() || Block(back) != once)
        qnfuzz::Broken("the moves of a cache file write a block that reads back the same");
    return 0;
}
