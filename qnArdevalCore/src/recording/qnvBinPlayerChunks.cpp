// The replay of the chunk records, with the throwaway engines of split-off
// and merge and the two records an engine's log gets as the other engine.
#include <qnArdevalCore/recording/qnvBinPlayer.h>

#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnGeometryRecords.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>
#include <qnArdevalCore/recording/qnvReplayListeners.h>

#include <misc/qnException.h>
#include <moves/qnBinBasicTypes.h>
#include <moves/qnBoostArchives.h>

#include <boost/format.hpp>

#include <string>
#include <vector>

namespace Ardeval
{
namespace
{
using Point3 = cadcam::qnTPoint3d<float>;

// Logs older than this wrote the positions' archive of 95 and 96 headerless.
constexpr std::int32_t kFirstHeadedPositionsVersion = 439;

misc::qnstring ChunkTraceText(const boost::format& text)
{
    return misc::qnstring(text.str());
}
} // namespace

// Both values sit in one archive, positions first, so they have to be read through the same
// archive object and in this order.
void qnvBinPlayer::ReadPositionsArchive(std::vector<Point3f>& positions, float& value)
{
    misc::qnBIBoostArchive archive(m_raw);
    archive >> positions;
    archive >> value;
}

void qnvBinPlayer::DeleteChunksTouching_Deserialize(bool touching)
{
    float distance = 0;
    m_basic->ReadFloat(distance);
    std::vector<Point3> positions;
    if (GetVersion() < kFirstHeadedPositionsVersion)
    {
        // An archive without a header cannot tell its own layout, so the log supplies it: version,
        // wide-character and size settings. A version 438 log comes here, a version 439 log takes
        // the other branch.
        misc::qnBIBoostArchive archive(m_raw, GetVersion(), m_input->GetWideChars(), m_input->GetSizes64());
        archive >> positions;
    }
    else
    {
        misc::qnBIBoostArchive archive(m_raw);
        archive >> positions;
    }
    if (touching)
        m_engine.DeleteChunksTouching(positions, distance);
    else
        m_engine.DeleteChunksNotTouching(positions, distance);
    m_trace = ChunkTraceText(boost::format(touching ? "DeleteChunksTouching(%f) " : "DeleteChunksNotTouching(%f) ") %
                   distance);
}

void qnvBinPlayer::ChunkMovability_Deserialize()
{
    std::int32_t chunkId = 0;
    m_basic->ReadInt(chunkId);
    float direction[3] = {0, 0, 0};
    for (float& value : direction)
        m_basic->ReadFloat(value);
    // The log holds just the chunk id and the direction. The answer is computed afresh by the
    // engine and appears only in the trace.
    ArdevalUtil::qnChunkMovabilityEntry entry;
    m_engine.GetExperimentalMethods()->GetChunkMovabilityInDirection(entry, chunkId, direction);
    // A distance of exactly 3e38f stands for no obstacle; a result of 12.5 would print as
    // obstructed with that distance.
    m_trace = ChunkTraceText(boost::format("GetChunkMovabilityInDirection(%d, (%f,%f,%f)) => %s obstructedByChunk %d "
                                 "distance %f") %
                   chunkId % direction[0] % direction[1] % direction[2] %
                   (entry.distance == 3e38f ? "freely movable" : "obstructed") % entry.blockingChunk %
                   entry.distance);
}

// Returns true once the record is replayed. For a foreign code it returns false with the stream
// and the engine untouched, as the caller goes on to ask other groups.
bool qnvBinPlayer::DispatchChunks(std::uint32_t code)
{
    switch (code)
    {
    case 56:
        // The engine call sits inside the text expression, so removing the trace would remove the
        // replayed action too.
        m_trace = misc::qnstring(L"MarkChunks(): " + std::to_wstring(m_engine.MarkChunks()));
        return true;
    case 232:
    {
        std::vector<std::int32_t> ids;
        m_engine.GetChunks(ids);
        m_trace = L"GetChunks()";
        return true;
    }
    case 40:
    {
        std::int32_t id = 0;
        m_basic->ReadInt(id);
        m_engine.DeleteChunk(id);
        m_trace = ChunkTraceText(boost::format("DeleteChunk(%d)") % id);
        return true;
    }
    case 230:
    {
        std::vector<std::int32_t> ids;
        {
            // The inner block ends the archive before the engine is called, with the stream left
            // behind the id list.
            misc::qnBIBoostArchive archive(m_raw);
            archive >> ids;
        }
        const std::int64_t deleted = m_engine.DeleteChunks(ids);
        m_trace = ChunkTraceText(boost::format("DeleteChunks(...) %d chunks delted") % deleted);
        return true;
    }
    case 95:
    case 96:
        DeleteChunksTouching_Deserialize(code == 96);
        return true;
    case 250:
    {
        std::vector<Point3> positions;
        float tolerance = 0;
        ReadPositionsArchive(positions, tolerance);
        std::vector<std::int32_t> found;
        m_engine.FindChunksAtPositions(positions, tolerance, found);
        m_trace = misc::qnstring(L"FindChunksAtPositions() returned " + std::to_wstring(found.size()) + L" ids");
        return true;
    }
    case 103:
    {
        bool withHandler = false;
        m_basic->ReadBool(withHandler);
        // The log only says whether a handler was given, not which one. A debug handler takes its
        // place, owned by the smart pointer; without one, an empty pointer goes to the engine.
        misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler> handler;
        if (withHandler)
            handler = misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(new recording::DebugChunkHandler());
        m_engine.EnableIncrementalChunkDetection(handler);
        m_trace = misc::qnstring(std::wstring(L"EnableIncrementalChunkDetection, handler: ") +
                                 (withHandler ? L"1" : L"0"));
        return true;
    }
    case 104:
        m_engine.DisableIncrementalChunkDetection();
        m_trace = L"DisableIncrementalChunkDetection";
        return true;
    case 253:
        ChunkMovability_Deserialize();
        return true;
    case 254:
    {
        std::vector<ArdevalUtil::qnChunkMovability> list;
        m_engine.GetExperimentalMethods()->GetChunkMovabilityAlongAllMainAxes(list);
        m_trace = misc::qnstring(L"GetChunkMovabilityAlongAllMainAxes(): found data for numChunks: " +
                                 std::to_wstring(list.size()));
        return true;
    }
    case 204:
    {
        std::vector<std::int32_t> ids;
        {
            misc::qnBIBoostArchive archive(m_raw);
            archive >> ids;
        }
        // Made without recording or NC log, so a replay leaves no files behind.
        qnvEngine target(qnvEngine::ScratchEngine{});
        // The receiving engine is dropped at the end of the block; only what the call does to
        // m_engine lasts.
        m_engine.SplitOffChunksWithIds(target, ids);
        m_trace = L"SplitOffChunksWithIds(...)";
        return true;
    }
    case 203:
    {
        std::vector<Point3> positions;
        float tolerance = 0;
        ReadPositionsArchive(positions, tolerance);
        // The same throwaway receiver as for 204, though this engine call takes it last.
        qnvEngine target(qnvEngine::ScratchEngine{});
        m_engine.SplitOffClampedChunks(positions, tolerance, target);
        m_trace = L"SplitOffClampedChunks(...)";
        return true;
    }
    case 233:
    {
        // The other engine of the merge is not there at replay, so its simulation is part of the
        // record: it is loaded into a scratch engine first and merged from there.
        qnvEngine source(qnvEngine::ScratchEngine{});
        source.LoadSimulation(*m_raw);
        m_engine.MergeChunksAfterSplit(source);
        m_trace = L"MergeChunksAfterSplit(...)";
        return true;
    }
    // Here the engine was the receiving side of a split. The giving engine is not part of this
    // replay, so the record carries a snapshot that is loaded instead of repeating the call.
    case 205:
        m_engine.LoadEngineSnapshot(*m_raw);
        m_trace = L"Ardeval used as SplitOff target => deserializing";
        return true;
    case 235:
        // The counterpart for the source side of a merge; this record carries the stock alone.
        m_engine.LoadStockFromBinStream(*m_raw);
        m_trace = L"Ardeval used as MergeChunk source => deserializing resulting stock";
        return true;
    default:
        return false;
    }
}
} // namespace Ardeval
