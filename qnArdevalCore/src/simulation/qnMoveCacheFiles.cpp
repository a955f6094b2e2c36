// Cache files: blocks of archived moves, appended, read whole, deleted with
// their cache. A block is an archive of its own: the header, the move count,
// then each move as the archive's pointer record of a tool move, the same
// record the simulation list uses (a move twice in one block is written once).
#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/simulation/qnBufferedBinInputStream.h>

#include <qnArdevalCore/persistence/qnMoveRecords.h>
#include <qnArdevalCore/persistence/qnvTypeRegistry.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnException.h>
#include <misc/qnFileName.h>
#include <misc/qnStdStreams.h>
#include <misc/qnmiscException.h>
#include <moves/qnBinBasicTypes.h>
#include <moves/qnBoostArchives.h>
#include <platform/Files.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace Ardeval
{
namespace
{
bool IsEndOfData(const misc::qnException& e)
{
    return e.GetCode() == 10012 || e.GetCode() == 2018;
}
} // namespace

misc::qnstring MoveCache::NewTempFileName()
{
    misc::qnstring folder;
    if (const qnvEngineDebug* settings = qnvEngineDebug::GetInstance())
        folder = settings->m_MoveCacheTempFolder.value;
    if (folder.empty())
        folder = misc::qnFileSystem::GetTempFolder(0);
    // Exclusive creation: a name taken meanwhile, or planted, is never opened.
    const misc::qnstring name = misc::qnFileSystem::CreateThreadTaggedFile(folder, misc::qnstring(L".tmp"),
                                                                           misc::qnstring(L"qnArdevalCache"));
    if (!misc::qnFileSystem::FileExists(name))
        throw misc::qnException(
            0, misc::MakeErrorMessage("Ardeval::MoveCache::NewTempFileName",
                                      misc::qnstring(L"Cannot create the cache file ") + name));
    return name;
}

void MoveCache::WriteMoveBlock(misc::qnBinOutputStream& stream, const MoveRefs& moves)
{
    misc::qnBOBoostArchive ar(&stream);
    const int count = static_cast<int>(moves.size());
    ar << count;
    for (const qnvToolMoveRef& move : moves)
    {
        const qnvToolMove* pointer = move.Get();
        ar << pointer;
    }
}

void MoveCache::ReadMoveFile(const misc::qnstring& fileName, MoveRefs& moves)
{
    misc::qnStdInputStream file(fileName);
    BufferedBinInputStream input(&file, 0x100000);
    ReadMoveBlocks(input, moves);
}

void MoveCache::ReadMoveBlocks(misc::qnBinInputStream& stream, MoveRefs& moves)
{
    for (;;)
    {
        int count = 0;
        std::unique_ptr<misc::qnBIBoostArchive> ar;
        try
        {
            ar = std::make_unique<misc::qnBIBoostArchive>(&stream);
            *ar >> count;
        }
        catch (const misc::qnException& e)
        {
            if (IsEndOfData(e))
                return;
            throw;
        }
        if (count < 0)
            throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::MoveCache::ReadMoveBlocks",
                                                              L"Negative move count in a cache file."));
        // Every move takes its 2-byte class id at least; where the stream
        // cannot tell what it holds, reserve a few kilobytes' worth at most
        // and let the list grow as moves arrive.
        const std::uint64_t remaining = stream.GetRemainingBytes();
        if (remaining != misc::qnBinInputStream::kUnknownRemaining && std::uint64_t(count) > remaining / 2)
            throw qnmiscException(misc::kUnexpectedEndOfBinaryLogStream);
        moves.reserve(moves.size() + static_cast<std::size_t>(misc::BoundedReservation(
                                         static_cast<std::uint64_t>(count), sizeof(qnvToolMoveRef))));
        for (int i = 0; i < count; ++i)
        {
            qnvToolMove* move = nullptr;
            *ar >> move;
            moves.push_back(qnvToolMoveRef(move));
        }
    }
}
} // namespace Ardeval
