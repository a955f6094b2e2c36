/*
 * Gathers, for a batch of moves, which stock chunks are hit by which kind of tool element.
 * StartCollecting opens the batch, OnNewMove names the move that the following OnNail calls belong
 * to, and ConvertResults sorts the collected keys into per-move lists. The end of the batch must
 * be set after StartCollecting and before the conversion, because it determines the length of the
 * result.
 */
#include <qnArdevalCore/collision/qnvChunkCollisionCollector.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/stock/qnvVertexData.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <misc/qnException.h>

#include <string>

namespace Ardeval
{
std::size_t CollidingChunkKeyHash::operator()(const CollidingChunkKey& key) const
{
    // Each step mixes in the hash built so far, so swapping the values of two fields normally
    // changes the result.
    std::size_t h = std::hash<std::uint64_t>()(key.move);
    h ^= std::hash<std::int32_t>()(key.elementType) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    h ^= std::hash<std::int32_t>()(key.chunkId) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

qnvChunkCollisionCollector::qnvChunkCollisionCollector()
{
    // The current move is held in one member that OnNail relies on; moves handled side by side
    // would book their hits under each other's numbers.
    needsImmediateResults = true;
    allowsParallelMoves = false;
}

void qnvChunkCollisionCollector::StartCollecting(std::uint64_t firstMove, qnvWorkpiece& stock)
{
    m_firstMove = firstMove;
    // A batch that fails before its end is set reports nothing stale.
    m_endMove = firstMove;
    m_collected.clear();
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    m_hasLookup = lookup.localToGlobal != nullptr;
    // The table is copied, so the ids of this batch do not follow later changes to the stock's
    // table. The flag keeps a table that is absent apart from one that is empty.
    m_localToGlobal = m_hasLookup ? *lookup.localToGlobal : std::vector<std::int32_t>();
    m_defaultGlobalId = lookup.defaultGlobalId;
}

void qnvChunkCollisionCollector::OnNewMove(const qnvToolMove& move)
{
    const std::int32_t index = move.GetParameters().sequenceNumber;
    // The number later becomes an unsigned key, where a negative value would turn into a huge
    // index.
    if (index < 0)
        throw misc::qnException(0, L"Expected move >= 0 in qnvCollidingChunksCallback::OnNewMove");
    m_currentMove = index;
}

void qnvChunkCollisionCollector::Record(const qnvVertexData* element)
{
    // A chunk id of -1 stands for no chunk and is not recorded.
    if (element == nullptr || element->chunkId == -1)
        return;
    const std::int32_t global =
        TranslateLocalChunkIdToGlobal(m_hasLookup ? &m_localToGlobal : nullptr, m_defaultGlobalId, element->chunkId);
    CollidingChunkKey key;
    key.move = static_cast<std::uint64_t>(static_cast<std::uint32_t>(m_currentMove));
    // The two lowest bits give 0 to 3, shifted here to 1 to 4. A stamp of 6 gives 2, then 3, which
    // ConvertResults files under arbor.
    key.elementType = (element->stamp & 3) + 1;
    key.chunkId = global;
    m_collected.insert(key);
}

void qnvChunkCollisionCollector::OnNail(std::int32_t, std::int32_t, float, float, const qnvVertexData*,
                                        const qnvVertexData*, std::int32_t, float from2, float to2,
                                        const qnvVertexData* fromData2, const qnvVertexData* toData2,
                                        std::int32_t kind2)
{
    // Only the second interval counts here; with both ends at zero it is skipped. The kind then
    // decides which end's data is recorded: 0 the start, 1 the end, 2 and 4 to 7 both, and other
    // values neither.
    if (from2 == 0.0f && to2 == 0.0f)
        return;
    switch (kind2)
    {
    case 0:
        Record(fromData2);
        break;
    case 1:
        Record(toData2);
        break;
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
        Record(fromData2);
        Record(toData2);
        break;
    default:
        break;
    }
}

void qnvChunkCollisionCollector::ConvertResults(std::vector<::MoveCollidingChunks>& out) const
{
    // Both bounds are unsigned, so an end before the start must give 0 rather than wrap round.
    const std::uint64_t count = m_endMove > m_firstMove ? m_endMove - m_firstMove : 0;
    out.resize(static_cast<std::size_t>(count));
    for (::MoveCollidingChunks& entry : out)
    {
        // Resizing keeps entries the caller passed in, so their old ids are removed first.
        entry.flute.clear();
        entry.shaft.clear();
        entry.arbor.clear();
        entry.holder.clear();
    }
    for (const CollidingChunkKey& key : m_collected)
    {
        if (key.move < m_firstMove || key.move >= m_endMove)
            throw misc::qnException(0, L"Invalid move index in qnvChunkCollisionCollector::ConvertResults!");
        ::MoveCollidingChunks& entry = out[static_cast<std::size_t>(key.move - m_firstMove)];
        std::vector<std::int32_t>& list = key.elementType == 1   ? entry.flute
                                          : key.elementType == 2 ? entry.shaft
                                          : key.elementType == 3 ? entry.arbor
                                                                 : entry.holder;
        // Ids arrive in the iteration order of m_collected; nothing here sorts them.
        list.push_back(key.chunkId);
    }
}

void qnvChunkCollisionCollector::GetCollidingChunkIds(qnvWorkpiece&, const qnvToolList*,
                                                      std::vector<::MoveCollidingChunks>& out)
{
    ConvertResults(out);
    if (!qnvEngineDebug::GetInstance()->m_DebugCollidingChunks.value)
        return;
    QNV_DEBUG_LINE(L"GetCollidingChunkIds returned " << out.size() << L" elements");
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        std::wstring text;
        for (const std::vector<std::int32_t>* list : {&out[i].flute, &out[i].shaft, &out[i].arbor, &out[i].holder})
            for (std::int32_t id : *list)
                text += L", " + std::to_wstring(id);
        // Each id is preceded by a comma and a space, and only the comma is erased: ids 4 and 7 in
        // entry 0 print as "0: 4, 7".
        if (!text.empty())
            text.erase(0, 1);
        QNV_DEBUG_LINE(i << L":" << text);
    }
}
} // namespace Ardeval
